// Reading and writing text files in their encodings.
//
// All text in memory is UTF-8. readFile decodes a file by its byte-order mark
// or, without one, by detection; writeFile encodes UTF-8 text back in a given
// kind, with or without the mark. Both keep no state and run on the calling
// thread (completion workers read files too).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using EncodingKind = int32_t;

namespace encoding {
inline constexpr EncodingKind Default = 0; // the ANSI code page
inline constexpr EncodingKind UTF32BE = 1;
inline constexpr EncodingKind UTF32LE = 2;
inline constexpr EncodingKind UTF7 = 3;
inline constexpr EncodingKind UTF1 = 8;
inline constexpr EncodingKind UTFEBCDIC = 9;
inline constexpr EncodingKind SCSU = 10;
inline constexpr EncodingKind BOCU1 = 11;
inline constexpr EncodingKind GB18030 = 12;
inline constexpr EncodingKind UTF8 = 13;
inline constexpr EncodingKind UTF16BE = 14;
inline constexpr EncodingKind UTF16LE = 15;
} // namespace encoding

// The file's content as UTF-8. encoding and withBOM receive the kind and
// whether a mark was found (and removed); an empty file gives empty text and
// leaves both as the caller set them.
//
// A missing path, a folder or anything else that is not a regular file gives
// no text (nullopt) and leaves both untouched; on the GUI thread the error
// box (the path, a line feed and the caption `filelost`) is shown, on any
// other thread nothing is shown. A file that exists but cannot be read throws
// std::system_error with the system's message.
std::optional<std::string> readFile(const std::string& path, EncodingKind& encoding, bool& withBOM);
// The same, and why writing the text back in the kind read would not give
// the file's bytes again (empty when it would): an odd UTF-16 byte count, an
// unpaired surrogate, a UTF-32 unit that is no character, bytes the code page
// does not hold. Those units were read as U+FFFD.
std::optional<std::string> readFile(const std::string& path, EncodingKind& encoding, bool& withBOM,
                                    std::string& lossyReason);
// The reason above for bytes and the text they were read as.
std::string lossyBytesReason(std::string_view bytes, std::string_view text, EncodingKind encoding,
                             bool withBOM);

// Replaces the file with the text in the given kind, with the mark when
// withBOM is set. The file is replaced atomically: a failure throws
// std::system_error and leaves the old file as it was. Returns false (and
// writes the UTF-8 text unchanged, without a mark) when withBOM is set for a
// kind that has no mark.
bool writeFile(const std::string& path, std::string_view text, EncodingKind encoding, bool withBOM);
// The bytes writeFile writes for the text.
std::string encodeText(std::string_view text, EncodingKind encoding, bool withBOM);
// The first character of the text that writeFile in that kind writes as '?'
// (the code page lacks it), as UTF-8; empty when every character is kept.
std::string firstUnencodable(std::string_view text, EncodingKind encoding, bool withBOM);
// Asks before such characters are written as '?' (Yes: true); true without asking
// when there are none.
bool mayWriteLacking(const std::string& path, std::string_view text, EncodingKind encoding,
                     bool withBOM);

// Detection of a file without a byte-order mark.
bool isValidUTF8(std::string_view bytes);
int detectUTF16(std::string_view bytes); // 0 none, 1 big-endian, 2 little-endian
int detectUTF32(std::string_view bytes); // 0 none, 1 big-endian, 2 little-endian
// Each unit of width bytes (2 or 4) reversed; empty when the length is zero
// or not a multiple of the width.
std::string swapByteOrder(std::string_view bytes, int width);

// The 11-character status-bar text of a kind and mark flag.
std::string encodingStatusText(EncodingKind encoding, bool withBOM);
