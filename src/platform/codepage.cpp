/*
 * Text crosses between the single-byte page and UTF-8 one code point at a time. Decoding looks
 * each byte up and hands the result to appendUtf8; encoding pulls code points with nextUtf8 and
 * searches the same table backwards, so one table serves both directions. Undecodable input
 * travels as U+FFFD until the encoder finds no byte for it.
 */
#include "platform/codepage.h"

#include <array>

namespace platform {
namespace {

// 0x80..0x9F; every other byte is its own code point.
constexpr std::array<char32_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

} // namespace

char32_t cp1252ToUnicode(unsigned char byte)
{
    return byte >= 0x80 && byte <= 0x9F ? kHigh[byte - 0x80] : byte;
}

int unicodeToCp1252(char32_t c)
{
    // U+0080..U+009F must go through the table: U+0081 is in it and keeps its value, but U+0080 is
    // not and gives -1.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<int>(c);
    for (size_t i = 0; i < kHigh.size(); ++i)
        if (kHigh[i] == c) return static_cast<int>(0x80 + i);
    return -1;
}

std::string cp1252ToUtf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (unsigned char b : bytes)
        appendUtf8(out, cp1252ToUnicode(b));
    return out;
}

std::string utf8ToCp1252(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    // No step here: nextUtf8 moves i by at least one byte, which ends the loop.
    for (size_t i = 0; i < s.size();) {
        const int mapped = unicodeToCp1252(nextUtf8(s, i));
        out += mapped < 0 ? '?' : static_cast<char>(mapped);
    }
    return out;
}

// s[i] is read unchecked, so i must be below s.size().
char32_t nextUtf8(std::string_view s, size_t& i)
{
    constexpr char32_t replacement = 0xFFFD;
    const auto b = static_cast<unsigned char>(s[i]);
    int len = 0;
    char32_t c = 0;
    if (b < 0x80) {
        len = 1;
        c = b;
    } else if (b >= 0xC2 && b <= 0xDF) {
        len = 2;
        c = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        len = 3;
        c = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4;
        c = b & 0x07;
    }
    bool ok = len > 0 && i + len <= s.size();
    for (int k = 1; ok && k < len; ++k) {
        const auto cb = static_cast<unsigned char>(s[i + k]);
        ok = (cb & 0xC0) == 0x80;
        // E2 82 AC grows c from 0x2 to 0x82 to 0x20AC.
        c = (c << 6) | (cb & 0x3F);
    }
    if (!ok) {
        // One byte only, so E2 41 gives U+FFFD and the next call still yields 'A'.
        ++i;
        return replacement;
    }
    i += len;
    // i is already past the whole sequence, so ED A0 80 gives one U+FFFD, not three.
    return c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF) ? replacement : c;
}

void appendUtf8(std::string& out, char32_t c)
{
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace platform
