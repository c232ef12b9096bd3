// Reading and writing text files in their encodings, in the core so that every layer reads
// and writes files without the documents.
#include "textFile.h"

#include "global.h"
#include "platform/codepage.h"
#include "platform/fileio.h"
#include "toolkit/iup.h"
#include "tools.h"

#include <array>
#include <sys/stat.h>

namespace {

// Turns a file's bytes into UTF-8 and back, and finds out what such a round trip would lose.
// Reading checks that the path names a regular file, decodes its bytes by mark or by detection,
// then encodes the result again and compares it with the bytes. Writing builds the complete bytes
// in memory before the file is replaced. The mark table, markOf and the switches in decodeBytes
// and encodeText have to agree on the five kinds that are read and written with a mark.
struct Mark
{
    // Filled from sv literals because some marks hold zero bytes, at which a plain C string would
    // end.
    std::string_view bytes;
    EncodingKind kind;
};

using namespace std::string_view_literals;

// Tried in this order; the first whose bytes begin the file wins.
const std::array<Mark, 15> kMarks = {{
    {"\x00\x00\xFE\xFF"sv, encoding::UTF32BE},
    {"\xFF\xFE\x00\x00"sv, encoding::UTF32LE},
    {"\x2B\x2F\x76\x39"sv, encoding::UTF7},
    {"\x2B\x2F\x76\x2B"sv, encoding::UTF7},
    {"\x2B\x2F\x76\x2F"sv, encoding::UTF7},
    {"\x2B\x2F\x76\x38\x2D"sv, encoding::UTF7},
    {"\x2B\x2F\x76\x38"sv, encoding::UTF7},
    {"\xF7\x64\x4C"sv, encoding::UTF1},
    {"\xDD\x73\x66\x73"sv, encoding::UTFEBCDIC},
    {"\x0E\xFE\xFF"sv, encoding::SCSU},
    {"\xFB\xEE\x28"sv, encoding::BOCU1},
    {"\x84\x31\x95\x33"sv, encoding::GB18030},
    {"\xEF\xBB\xBF"sv, encoding::UTF8},
    {"\xFE\xFF"sv, encoding::UTF16BE},
    {"\xFF\xFE"sv, encoding::UTF16LE},
}};

// An empty result means that the kind is never written with a mark; isMarkKind rests on that.
// lossyBytesReason also uses the length to skip the mark in a file's bytes.
std::string_view markOf(EncodingKind kind)
{
    switch (kind) {
    case encoding::UTF32BE:
        return "\x00\x00\xFE\xFF"sv;
    case encoding::UTF32LE:
        return "\xFF\xFE\x00\x00"sv;
    case encoding::UTF8:
        return "\xEF\xBB\xBF"sv;
    case encoding::UTF16BE:
        return "\xFE\xFF"sv;
    case encoding::UTF16LE:
        return "\xFF\xFE"sv;
    default:
        return {};
    }
}

constexpr char32_t kReplacement = 0xFFFD;

using platform::appendUtf8;

unsigned byteAt(std::string_view s, size_t i)
{
    return static_cast<unsigned char>(s[i]);
}

// Little-endian 32-bit units; an incomplete last unit becomes U+FFFD.
std::string decodeUtf32LE(std::string_view b)
{
    std::string out;
    out.reserve(b.size());
    size_t i = 0;
    for (; i + 4 <= b.size(); i += 4)
        appendUtf8(out, char32_t(byteAt(b, i)) | char32_t(byteAt(b, i + 1)) << 8 |
                            char32_t(byteAt(b, i + 2)) << 16 | char32_t(byteAt(b, i + 3)) << 24);
    // Five bytes, for example, give one character from the first four and one U+FFFD for the byte
    // left over.
    if (i < b.size()) appendUtf8(out, kReplacement);
    return out;
}

// Little-endian 16-bit units; unpaired surrogates and an incomplete last unit
// become U+FFFD.
std::string decodeUtf16LE(std::string_view b)
{
    std::string out;
    // Only a starting size: a two-byte unit can need three bytes in UTF-8, so the string may still
    // grow.
    out.reserve(b.size());
    const size_t units = b.size() / 2;
    auto unit = [&](size_t k) {
        return char32_t(byteAt(b, 2 * k)) | char32_t(byteAt(b, 2 * k + 1)) << 8;
    };
    for (size_t k = 0; k < units; ++k) {
        const char32_t u = unit(k);
        // The test on k + 1 keeps a high surrogate in the last unit from reading past the end; it
        // is then handled as unpaired below.
        if (u >= 0xD800 && u <= 0xDBFF && k + 1 < units) {
            const char32_t v = unit(k + 1);
            if (v >= 0xDC00 && v <= 0xDFFF) {
                // Each surrogate carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200
                // = U+1F600.
                appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00));
                // Skips the low surrogate, which is already used; the loop's own step moves past
                // the high one.
                ++k;
                continue;
            }
        }
        appendUtf8(out, u);
    }
    if (b.size() % 2) appendUtf8(out, kReplacement);
    return out;
}

// Swaps the complete units and keeps an incomplete tail as it is, so that it
// still decodes to U+FFFD instead of losing the whole text.
std::string swapUnits(std::string_view b, int width)
{
    // With 7 bytes and width 4, the first 4 are swapped and 3 are kept as the tail. swapByteOrder
    // would return nothing for all 7.
    const size_t whole = b.size() - b.size() % width;
    std::string out = swapByteOrder(b.substr(0, whole), width);
    out.append(b.substr(whole));
    return out;
}

// Code points of UTF-8 text; a byte that starts no valid sequence gives U+FFFD.
template <class F> void forEachCodePoint(std::string_view s, F f)
{
    // nextUtf8 takes i by reference and moves it past the sequence it read, so the loop has no
    // step of its own.
    for (size_t i = 0; i < s.size();)
        f(platform::nextUtf8(s, i));
}

std::string encodeUtf32LE(std::string_view text)
{
    std::string out;
    // An upper bound: a code point takes at least one byte in UTF-8 and exactly four here.
    out.reserve(text.size() * 4);
    forEachCodePoint(text, [&](char32_t c) {
        for (int k = 0; k < 4; ++k)
            out += static_cast<char>((c >> (8 * k)) & 0xFF);
    });
    return out;
}

std::string encodeUtf16LE(std::string_view text)
{
    std::string out;
    out.reserve(text.size() * 2);
    auto put = [&](char32_t u) {
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>(u >> 8);
    };
    forEachCodePoint(text, [&](char32_t c) {
        if (c >= 0x10000) {
            // Leaves 20 bits to split over two units: U+1F600 becomes 0xF600, whose upper ten bits
            // 0x3D give D83D and whose lower ten bits 0x200 give DE00.
            c -= 0x10000;
            put(0xD800 + (c >> 10));
            put(0xDC00 + (c & 0x3FF));
        } else {
            put(c);
        }
    });
    return out;
}

bool isMarkKind(EncodingKind kind)
{
    return !markOf(kind).empty();
}

// What a path names when it is no file to read, in words; the caption
// `filelost` when nothing is there.
std::string notAFileText(const std::string& path)
{
    // stat follows symbolic links, so a link is described by what it points to.
    struct stat st;
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return caption("filelost");
    if (S_ISDIR(st.st_mode)) return "is a folder, not a file.";
    if (S_ISFIFO(st.st_mode)) return "is a named pipe (FIFO), not a file: it is not read.";
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        return "is a device, not a file: it is not read.";
    if (S_ISSOCK(st.st_mode)) return "is a socket, not a file: it is not read.";
    return caption("filelost");
}

void showFileLost(const std::string& path)
{
    if (!iup::IsGuiThread()) return; // the caller on a worker gets the failure as no text
    const std::string text = path + "\n" + notAFileText(path);
    iup::MessageError(nullptr, text.c_str());
}

} // namespace

// The lead byte sets how many bytes in the range 80 to BF must follow: E2 82 AC passes because E2
// asks for two. A continuation byte in lead position fails, and empty input counts as valid.
bool isValidUTF8(std::string_view b)
{
    size_t i = 0;
    while (i < b.size()) {
        const unsigned c = byteAt(b, i);
        size_t follow = 0;
        if (c < 0x80)
            follow = 0;
        else if (c >= 0xC0 && c <= 0xDF)
            follow = 1;
        else if (c >= 0xE0 && c <= 0xEF)
            follow = 2;
        else if (c >= 0xF0 && c <= 0xF7)
            follow = 3;
        else
            return false;
        // The sequence is cut off by the end of the data: for E2 82 alone, 0 + 2 >= 2 fails before
        // the missing byte is read.
        if (i + follow >= b.size()) return false;
        for (size_t k = 1; k <= follow; ++k) {
            const unsigned f = byteAt(b, i + k);
            if (f < 0x80 || f > 0xBF) return false;
        }
        i += follow + 1;
    }
    return true;
}

int detectUTF16(std::string_view b)
{
    if (b.empty() || b.size() % 2) return 0;
    size_t le = 0, be = 0;
    for (size_t i = 0; i < b.size(); i += 2) {
        const unsigned b0 = byteAt(b, i), b1 = byteAt(b, i + 1);
        // Line ends are the strongest hint: 0A 00 is a little-endian line feed, 00 0A a big-endian
        // one. They decide only when all that were found point the same way.
        if (b1 == 0 && (b0 == 0x0D || b0 == 0x0A)) ++le;
        if (b0 == 0 && (b1 == 0x0D || b1 == 0x0A)) ++be;
    }
    if (be && !le) return 1;
    if (le && !be) return 2;
    // Without a clear vote, the zero bytes decide. Mostly ASCII text has its zeros at even offsets
    // in big-endian order and at odd ones in little-endian: 00 48 00 69 has two even zeros, more
    // than 4 / 3 = 1, and gives 1.
    size_t even = 0, odd = 0;
    for (size_t i = 0; i < b.size(); ++i)
        (i % 2 ? odd : even) += b[i] == 0;
    if (even > b.size() / 3) return 1;
    if (odd > b.size() / 3) return 2;
    return 0;
}

int detectUTF32(std::string_view b)
{
    if (b.size() < 4 || b.size() % 4) return 0;
    // 0 while undecided, then 1 or 2 as in the result. One unit that contradicts the order found
    // so far, or that fits neither, ends the detection with 0.
    int state = 0;
    for (size_t i = 0; i < b.size(); i += 4) {
        const unsigned b0 = byteAt(b, i), b1 = byteAt(b, i + 1), b2 = byteAt(b, i + 2),
                       b3 = byteAt(b, i + 3);
        if (b0 != 0) {
            // No code point lies above 10FFFF, so a little-endian unit has a zero top byte and at
            // most 10 in the next: 41 00 00 00 passes as "A".
            if (b3 != 0 || b2 > 0x10 || state == 1) return 0;
            state = 2;
        } else {
            if (b1 > 0x10 || state == 2) return 0;
            state = 1;
        }
    }
    return state;
}

std::string swapByteOrder(std::string_view b, int width)
{
    if (width <= 0 || b.empty() || b.size() % static_cast<size_t>(width)) return {};
    std::string out(b);
    for (size_t i = 0; i < out.size(); i += width)
        std::reverse(out.begin() + i, out.begin() + i + width);
    return out;
}

namespace {

// Tries the marks first, then UTF-32, UTF-16 and UTF-8 by detection, and falls back to the code
// page, which takes whatever is left. The order of these steps decides the result for bytes that
// fit several kinds.
std::string decodeBytes(const std::string& data, EncodingKind& kind, bool& withBOM)
{
    if (data.empty()) return std::string();
    const std::string_view all(data);
    // The table lists FF FE 00 00 before FF FE. The other way round, a UTF-32 little-endian file
    // would be taken for UTF-16.
    for (const Mark& m : kMarks) {
        if (!all.starts_with(m.bytes)) continue;
        const std::string_view rest = all.substr(m.bytes.size());
        switch (m.kind) {
        case encoding::UTF32BE:
            kind = m.kind, withBOM = true;
            // The length of a marked file is unchecked, hence swapUnits, which copes with an
            // incomplete tail. The detected kinds below can use swapByteOrder directly, as
            // detection has already required whole units.
            return decodeUtf32LE(swapUnits(rest, 4));
        case encoding::UTF32LE:
            kind = m.kind, withBOM = true;
            return decodeUtf32LE(rest);
        case encoding::UTF8:
            kind = m.kind, withBOM = true;
            return std::string(rest);
        case encoding::UTF16BE:
            kind = m.kind, withBOM = true;
            return decodeUtf16LE(swapUnits(rest, 2));
        case encoding::UTF16LE:
            kind = m.kind, withBOM = true;
            return decodeUtf16LE(rest);
        default:
            break; // other marks stay part of the text
        }
        // A mark of another kind ends the search, and the whole data, mark included, goes through
        // detection.
        break;
    }

    withBOM = false;
    // Has to come before the UTF-16 test: 41 00 00 00 has two zeros at odd offsets, more than 4 /
    // 3 = 1, and would pass there as little-endian UTF-16.
    switch (detectUTF32(all)) {
    case 2:
        kind = encoding::UTF32LE;
        return decodeUtf32LE(all);
    case 1:
        kind = encoding::UTF32BE;
        return decodeUtf32LE(swapByteOrder(all, 4));
    }
    switch (detectUTF16(all)) {
    case 2:
        kind = encoding::UTF16LE;
        return decodeUtf16LE(all);
    case 1:
        kind = encoding::UTF16BE;
        return decodeUtf16LE(swapByteOrder(all, 2));
    }
    // Comes after the UTF-16 test because ASCII text in UTF-16, such as 48 00 69 00, consists of
    // bytes below 80 and is valid UTF-8 as well.
    if (isValidUTF8(all)) {
        kind = encoding::UTF8;
        return data;
    }
    kind = encoding::Default;
    return platform::cp1252ToUtf8(all);
}

} // namespace

std::string encodeText(std::string_view text, EncodingKind kind, bool withBOM)
{
    std::string bytes;
    if (withBOM && !isMarkKind(kind)) return std::string(text); // no mark exists for this kind
    if (withBOM) bytes = markOf(kind);
    switch (kind) {
    case encoding::UTF32BE:
        bytes += swapByteOrder(encodeUtf32LE(text), 4);
        break;
    case encoding::UTF32LE:
        bytes += encodeUtf32LE(text);
        break;
    case encoding::UTF8:
        bytes += text;
        break;
    case encoding::UTF16BE:
        bytes += swapByteOrder(encodeUtf16LE(text), 2);
        break;
    case encoding::UTF16LE:
        bytes += encodeUtf16LE(text);
        break;
    default:
        // Takes Default and also the kinds without a case of their own, such as UTF7 or GB18030,
        // when no mark is asked for.
        bytes += platform::utf8ToCp1252(text);
        break;
    }
    return bytes;
}

std::string firstUnencodable(std::string_view text, EncodingKind kind, bool withBOM)
{
    // Written as UTF-8 when no mark exists for the kind (see encodeText).
    if (isMarkKind(kind) || withBOM) return {};
    for (size_t i = 0; i < text.size();) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        const size_t at = i;
        // Moves i to the next character, so the bytes from at to i are the character as it stands
        // in the text.
        const char32_t c = platform::nextUtf8(text, i);
        if (platform::unicodeToCp1252(c) < 0) return std::string(text.substr(at, i - at));
    }
    return {};
}

bool mayWriteLacking(const std::string& path, std::string_view text, EncodingKind kind,
                     bool withBOM)
{
    const std::string lacking = firstUnencodable(text, kind, withBOM);
    if (lacking.empty()) return true;
    const std::string question = path + "\nThe text holds characters such as \"" + lacking +
                                 "\" that the file's code page cannot hold. Saving writes \"?\" "
                                 "in their place.\nSave it anyway?";
    // Only the answer 1 allows the write; any other result of the dialog counts as a refusal.
    return messageDialog(caption("quest"), question, "QUESTION", "YESNO", iup::CENTERPARENT,
                         iup::CENTERPARENT) == 1;
}

namespace {

// What in the units of a UTF-16 or UTF-32 payload does not come back.
std::string unitsReason(std::string_view b, int width, bool bigEndian)
{
    // Must come first: unit reads width bytes without a bounds check, so the loop below needs
    // whole units.
    if (b.size() % width)
        return width == 2 ? "an odd number of bytes" : "a byte count that is no multiple of four";
    // Builds the value from its lowest byte up. In big-endian order that byte is the last: for DC
    // 00, k = 0 reads 00 and k = 1 reads DC, giving DC00.
    auto unit = [&](size_t i) {
        char32_t u = 0;
        for (int k = 0; k < width; ++k)
            u |= char32_t(byteAt(b, i + (bigEndian ? width - 1 - k : k))) << (8 * k);
        return u;
    };
    for (size_t i = 0; i < b.size(); i += width) {
        const char32_t u = unit(i);
        if (width == 4) {
            if (u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF)) return "a unit that is no character";
            continue;
        }
        // Complete pairs are skipped together below, so a low surrogate met here has no high one
        // before it.
        if (u >= 0xDC00 && u <= 0xDFFF) return "an unpaired surrogate";
        if (u >= 0xD800 && u <= 0xDBFF) {
            // At the end of the data v is 0, which lies outside the low surrogates and so reports
            // the last unit as unpaired.
            const char32_t v = i + 2 < b.size() ? unit(i + 2) : 0;
            if (v < 0xDC00 || v > 0xDFFF) return "an unpaired surrogate";
            i += 2;
        }
    }
    // Reached when each unit is sound by itself but the caller still found a difference in the
    // bytes.
    return "bytes that cannot be written back as they were read";
}

} // namespace

std::string lossyBytesReason(std::string_view bytes, std::string_view text, EncodingKind kind,
                             bool withBOM)
{
    // UTF-8 is taken as it stands: it always comes back.
    if (kind == encoding::UTF8 || bytes.empty()) return {};
    // This comparison alone decides whether something is lost; the code after it only finds the
    // words for it.
    if (encodeText(text, kind, withBOM) == bytes) return {};
    // With withBOM set, the bytes must begin with the kind's mark, as they do after decodeBytes.
    const std::string_view payload = bytes.substr(withBOM ? markOf(kind).size() : 0);
    switch (kind) {
    case encoding::UTF16LE:
    case encoding::UTF16BE:
        return unitsReason(payload, 2, kind == encoding::UTF16BE);
    case encoding::UTF32LE:
    case encoding::UTF32BE:
        return unitsReason(payload, 4, kind == encoding::UTF32BE);
    default:
        return "bytes the code page does not hold";
    }
}

std::optional<std::string> readFile(const std::string& path, EncodingKind& kind, bool& withBOM)
{
    std::string lossy;
    return readFile(path, kind, withBOM, lossy);
}

std::optional<std::string> readFile(const std::string& path, EncodingKind& kind, bool& withBOM,
                                    std::string& lossyReason)
{
    // Cleared before the path is checked, so a failed read leaves no reason from an earlier file
    // behind.
    lossyReason.clear();
    struct stat st;
    // Reading goes ahead only for a regular file; opening a named pipe, for instance, could block
    // until something writes to it.
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        showFileLost(path);
        return std::nullopt;
    }
    const std::string data = platform::readRegularFile(path);
    std::string text = decodeBytes(data, kind, withBOM);
    // Needs the kind and mark flag that decodeBytes has just set, and the raw bytes beside the
    // decoded text.
    lossyReason = lossyBytesReason(data, text, kind, withBOM);
    return text;
}

bool writeFile(const std::string& path, std::string_view text, EncodingKind kind, bool withBOM)
{
    // The file is replaced before the result is worked out, so false does not mean that nothing
    // was written.
    platform::writeFileAtomic(path, encodeText(text, kind, withBOM));
    return !withBOM || isMarkKind(kind);
}

// The texts are padded with spaces to one width; a new one has to keep it. Default and unlisted
// kinds ignore the mark flag.
std::string encodingStatusText(EncodingKind kind, bool withBOM)
{
    switch (kind) {
    case encoding::Default:
        return "DEFAULT    ";
    case encoding::UTF32BE:
        return withBOM ? "UTF32BE.BOM" : "UTF32BE    ";
    case encoding::UTF32LE:
        return withBOM ? "UTF32LE.BOM" : "UTF32LE    ";
    case encoding::UTF8:
        return withBOM ? "UTF8.BOM   " : "UTF8       ";
    case encoding::UTF16BE:
        return withBOM ? "UTF16BE.BOM" : "UTF16BE    ";
    case encoding::UTF16LE:
        return withBOM ? "UTF16LE.BOM" : "UTF16LE    ";
    default:
        return "UNKNOWN?   ";
    }
}
