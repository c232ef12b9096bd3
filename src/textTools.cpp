// The pure text helpers of tools.h: paths and ini lines. They use no widget
// and no system service, so that the file readers build on their own.
#include "textTools.h"

#include <sstream>
#include <vector>

// Cuts, splits and joins text byte by byte for the code that reads settings lines and paths.
// Trimming comes in two forms: trimLine and trimSpace copy what trimmedView finds, while
// parseIniLine uses stripWhite, which decodes UTF-8 so that blanks outside ASCII go as well. The
// functions share no state. trimmedView, stripWhite and editorLines return views into the caller's
// text, so that text must outlive the result.
std::string_view trimmedView(std::string_view text, std::string_view blanks)
{
    const auto b = text.find_first_not_of(blanks);
    if (b == std::string_view::npos) return {};
    return text.substr(b, text.find_last_not_of(blanks) - b + 1);
}

std::string trimLine(std::string_view text)
{
    return std::string(trimmedView(text, " \t\r\n"));
}

std::string trimSpace(std::string_view text)
{
    return std::string(trimmedView(text));
}

std::size_t digitsAt(std::string_view text, std::size_t pos, int* value)
{
    std::size_t e = pos;
    long v = 0;
    while (e < text.size() && text[e] >= '0' && text[e] <= '9') {
        // At most nine significant digits enter the value, yet the position moves past the whole
        // run: "1234567890" gives 123456789 and position 10. Testing v before the multiplication
        // keeps it at 999999999 or less, which fits an int.
        if (v < 100000000) v = v * 10 + (text[e] - '0');
        ++e;
    }
    if (value) *value = static_cast<int>(v);
    return e;
}

std::string normalizeSlashPath(std::string_view path)
{
    std::string p(path);
    for (char& c : p)
        if (c == '\\') c = '/';
    if (p.empty()) return p;
    bool absolute = p.front() == '/';
    std::vector<std::string> parts;
    std::stringstream in(p);
    std::string part;
    while (std::getline(in, part, '/')) {
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            // ".." takes back the part before it, unless that part is itself a kept "..". At the
            // root it is dropped, so "/../a" becomes "/a", while the relative "../a" stays as it
            // is.
            if (!parts.empty() && parts.back() != "..")
                parts.pop_back();
            else if (!absolute)
                parts.push_back(part);
            continue;
        }
        parts.push_back(part);
    }
    std::string out = absolute ? "/" : "";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out += '/';
        out += parts[i];
    }
    // A relative path that cancels itself out, such as "a/..", names the current directory. The
    // empty path has already returned unchanged above.
    if (out.empty()) out = ".";
    return out;
}

std::vector<std::string> splitByChars(std::string_view text, std::string_view delimiters)
{
    std::vector<std::string> pieces;
    std::string current;
    for (char c : text) {
        if (delimiters.find(c) != std::string_view::npos) {
            if (!current.empty()) pieces.push_back(std::move(current));
            // A moved-from string has an unspecified value, so it is cleared before the next piece
            // is collected.
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty()) pieces.push_back(std::move(current));
    return pieces;
}

namespace {

bool isUnicodeWhite(char32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// Decodes the UTF-8 sequence of n bytes at s; false when it is not one.
bool decodeAt(std::string_view s, std::size_t pos, std::size_t n, char32_t& c)
{
    if (pos + n > s.size()) return false;
    auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[pos + i]); };
    if (n == 1) {
        if (b(0) >= 0x80) return false;
        c = b(0);
        return true;
    }
    static const unsigned char lead[] = {0, 0, 0xC0, 0xE0, 0xF0};
    static const unsigned char mask[] = {0, 0, 0x1F, 0x0F, 0x07};
    if ((b(0) & ~mask[n]) != lead[n]) return false;
    c = b(0) & mask[n];
    for (std::size_t i = 1; i < n; ++i) {
        if ((b(i) & 0xC0) != 0x80) return false;
        c = c << 6 | (b(i) & 0x3F);
    }
    return true;
}

// Strips Unicode white space at both ends of a UTF-8 text.
std::string_view stripWhite(std::string_view s)
{
    for (;;) {
        char32_t c = 0;
        std::size_t n = 0;
        for (std::size_t len = 1; len <= 4 && !n; ++len)
            if (decodeAt(s, 0, len, c)) n = len;
        if (!n || !isUnicodeWhite(c)) break;
        s.remove_prefix(n);
    }
    for (;;) {
        char32_t c = 0;
        std::size_t n = 0;
        // Tries the last one to four bytes as one whole sequence: E3 80 80 matches at length 3 and
        // gives U+3000. Bounding len by the size keeps s.size() - len from wrapping around.
        for (std::size_t len = 1; len <= 4 && len <= s.size() && !n; ++len)
            if (decodeAt(s, s.size() - len, len, c)) n = len;
        if (!n || !isUnicodeWhite(c)) break;
        s.remove_suffix(n);
    }
    return s;
}

bool isBracketed(std::string_view s)
{
    return s.size() >= 2 && s.front() == '[' && s.back() == ']';
}

} // namespace

int parseIniLine(std::string_view line, std::string& left, std::string& right)
{
    left.clear();
    right.clear();
    if (!line.empty() && line.front() == '\'') return 0;
    std::size_t eq = line.find('=');
    // An '=' in the first column separates nothing: "=x" falls through and returns 1 with left
    // empty. "[a]=b" returns 1 too, with "[a]" in left and "b" in right.
    if (eq != std::string_view::npos && eq >= 1) {
        left = stripWhite(line.substr(0, eq));
        right = stripWhite(line.substr(eq + 1));
        return isBracketed(left) ? 1 : 2;
    }
    if (line.size() < 2) return 0;
    std::string_view stripped = stripWhite(line);
    if (stripped.empty()) return 0;
    if (isBracketed(stripped)) left = stripped;
    return 1;
}

std::string oversizedValueText(std::size_t line, std::string_view key, std::size_t size,
                               std::size_t limit)
{
    return "line " + std::to_string(line) + ": the value of " + std::string(key.substr(0, 64)) +
           (key.size() > 64 ? "..." : "") + " is " + std::to_string(size) +
           " bytes long, more than the " + std::to_string(limit) +
           (limit == kMaxPathBytes ? " bytes a path may hold" : " bytes a value may hold") +
           "; it was not applied.";
}

std::vector<std::string_view> editorLines(std::string_view text, bool keepLastEmpty)
{
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n' && text[i] != '\r') continue;
        lines.push_back(text.substr(start, i - start));
        // CR LF is one break, so the LF is skipped: "a\r\nb" gives "a" and "b" with no empty line
        // between them.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (keepLastEmpty || start < text.size()) lines.push_back(text.substr(start));
    return lines;
}
