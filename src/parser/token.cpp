#include "token.h"

#include <array>
#include <cstddef>

namespace {

// Spellings indexed by kind, 0-154.
constexpr std::array<std::string_view, 155> kSpellings = {
    "abstract", "alias", "align", "asm", "assert", "auto", "body", "bool", "break", "byte", "case",
    "cast", "catch", "cdouble", "cent", "cfloat", "char", "class", "const", "continue", "creal",
    "dchar", "debug", "default", "delegate", "delete", "deprecated", "do", "double", "else", "enum",
    "export", "extern", "false", "final", "finally", "float", "for", "foreach", "foreach_reverse",
    "function", "goto", "idouble", "if", "ifloat", "immutable", "import", "in", "inout", "int",
    "interface", "invariant", "ireal", "is", "lazy", "long", "mixin", "module", "new", "nothrow",
    "null", "out", "override", "package", "pragma", "private", "Property", "protected", "public",
    "pure", "@property", "@safe", "@trusted", "@system", "@disable", "@nogc", "@live", "real",
    "ref", "return", "scope", "shared", "short", "static", "struct", "super", "switch",
    "synchronized", "template", "this", "throw", "true", "try", "typedef", "typeid", "typeof",
    "ubyte", "ucent", "uint", "ulong", "union", "unittest", "ushort", "version", "void", "volatile",
    "wchar", "while", "with", "__FILE__", "__FILE_FULL_PATH__", "__MODULE__", "__LINE__",
    "__FUNCTION__", "__PRETTY_FUNCTION__", "__gshared", "__traits", "__vector", "__parameters",
    // 119-154
    "=", "+", "-", "/", "*", "%", "\\", "^", "~", "==", ">", "<", "?", "$", "!", "&", "|", "&&",
    "||", ".", ":", ";", ",", "`", "\"", "'", "_", "@", "(", ")", "[", "]", "{", "}", "..", "..."};

static_assert(kSpellings[Tpure] == "pure" && kSpellings[TatLive] == "@live");
static_assert(kSpellings[Tunion] == "union" && kSpellings[T__parameters] == "__parameters");
static_assert(kSpellings[Tassign] == "=" && kSpellings[Tequal] == "==");
static_assert(kSpellings[Tdot] == "." && kSpellings[Tdotdotdot] == "...");

constexpr std::size_t kTableSize = 1024; // power of two, well above 155

// Cheap on purpose: it runs for every word of a source. Collisions are probed.
constexpr uint32_t hashText(std::string_view s) noexcept
{
    const auto at = [&](std::size_t i) {
        return static_cast<uint32_t>(static_cast<unsigned char>(s[i]));
    };
    const std::size_t n = s.size();
    return at(0) * 131u + at(n - 1) * 31u + at(n / 2) * 7u + static_cast<uint32_t>(n) * 17u;
}

// Per first byte, the lengths of the spellings that begin with it (bit n for length n):
// most identifiers are a quick miss here.
constexpr std::array<uint32_t, 256> kLengthsByFirstByte = [] {
    std::array<uint32_t, 256> t{};
    for (std::string_view s : kSpellings)
        t[static_cast<unsigned char>(s[0])] |= 1u << s.size();
    return t;
}();

// Open-addressed table of the spellings, built at compile time (immutable, so shared by
// every thread without a guard). Each slot holds a kind + 1, 0 for empty.
struct Table
{
    std::array<uint8_t, kTableSize> slot{};
    constexpr Table()
    {
        for (std::size_t k = 0; k < kSpellings.size(); ++k) {
            std::size_t i = hashText(kSpellings[k]) & (kTableSize - 1);
            while (slot[i] != 0)
                i = (i + 1) & (kTableSize - 1);
            slot[i] = static_cast<uint8_t>(k + 1);
        }
    }
};
constexpr Table kTable;

// Spellings are short: a byte loop beats a call to memcmp here.
inline bool sameBytes(std::string_view a, std::string_view b) noexcept
{
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return false;
    return true;
}

} // namespace

TOK keywordToTOK(std::string_view text) noexcept
{
    if (text.empty() || text.size() > 19 ||
        !(kLengthsByFirstByte[static_cast<unsigned char>(text[0])] >> text.size() & 1u))
        return Tnokeyword;
    std::size_t i = hashText(text) & (kTableSize - 1);
    while (uint8_t s = kTable.slot[i]) {
        const std::string_view k = kSpellings[s - 1];
        if (k.size() == text.size() && sameBytes(k, text)) return static_cast<TOK>(s - 1);
        i = (i + 1) & (kTableSize - 1);
    }
    return Tnokeyword;
}

std::string_view tokSpelling(TOK tok) noexcept
{
    if (tok < 0 || static_cast<std::size_t>(tok) >= kSpellings.size()) return {};
    return kSpellings[static_cast<std::size_t>(tok)];
}
