// The ANSI code page: Windows-1252 by a built-in table.
//
// The five bytes the page leaves unassigned (81 8D 8F 90 9D) map to the C1
// controls of the same value, so every byte survives a decode and an encode.
// Pure functions, safe from any thread.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The character of one byte of the page.
char32_t cp1252ToUnicode(unsigned char byte);
// The byte of a character, or -1 when the page lacks it.
int unicodeToCp1252(char32_t c);

// Bytes of the page to UTF-8. Never fails; a zero byte is carried as U+0000.
std::string cp1252ToUtf8(std::string_view bytes);
// UTF-8 to bytes of the page. Characters the page lacks, and bytes that are
// not valid UTF-8, become '?'.
std::string utf8ToCp1252(std::string_view utf8);

// The character at s[i] of UTF-8 text; moves i past it. A byte that starts no
// valid sequence is taken alone and gives U+FFFD, as do surrogates and values
// past U+10FFFF.
char32_t nextUtf8(std::string_view s, size_t& i);
// Appends c as UTF-8; a surrogate or a value past U+10FFFF becomes U+FFFD.
void appendUtf8(std::string& out, char32_t c);

} // namespace platform
