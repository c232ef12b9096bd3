// Token kinds and the token record of the D scanner.
#pragma once

#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <string_view>

// The numbering is fixed: keywords 0-118, operators 119-154, then the word classes.
enum TOK : int32_t {
    Tabstract = 0,
    Talias,
    Talign,
    Tasm,
    Tassert,
    Tauto,
    Tbody,
    Tbool,
    Tbreak,
    Tbyte,
    Tcase, // 10
    Tcast,
    Tcatch,
    Tcdouble,
    Tcent,
    Tcfloat,
    Tchar,
    Tclass,
    Tconst,
    Tcontinue,
    Tcreal, // 20
    Tdchar,
    Tdebug,
    Tdefault,
    Tdelegate,
    Tdelete,
    Tdeprecated,
    Tdo,
    Tdouble,
    Telse,
    Tenum, // 30
    Texport,
    Textern,
    Tfalse,
    Tfinal,
    Tfinally,
    Tfloat,
    Tfor,
    Tforeach,
    Tforeach_reverse,
    Tfunction, // 40
    Tgoto,
    Tidouble,
    Tif,
    Tifloat,
    Timmutable,
    Timport,
    Tin,
    Tinout,
    Tint,
    Tinterface, // 50
    Tinvariant,
    Tireal,
    Tis,
    Tlazy,
    Tlong,
    Tmixin,
    Tmodule,
    Tnew,
    Tnothrow,
    Tnull, // 60
    Tout,
    Toverride,
    Tpackage,
    Tpragma,
    Tprivate,
    TProperty,
    Tprotected,
    Tpublic,
    Tpure,
    TatProperty, // 70
    TatSafe,
    TatTrusted,
    TatSystem,
    TatDisable,
    TatNogc,
    TatLive,
    Treal, // 77
    Tref,
    Treturn,
    Tscope, // 80
    Tshared,
    Tshort,
    Tstatic,
    Tstruct,
    Tsuper,
    Tswitch,
    Tsynchronized, // 87
    Ttemplate,
    Tthis,
    Tthrow, // 90
    Ttrue,
    Ttry,
    Ttypedef,
    Ttypeid,
    Ttypeof,
    Tubyte,
    Tucent, // 97
    Tuint,
    Tulong,
    Tunion, // 100
    Tunittest,
    Tushort,
    Tversion,
    Tvoid,
    Tvolatile,
    Twchar,
    Twhile,
    Twith,
    T__FILE__, // 109
    T__FILE_FULL_PATH__,
    T__MODULE__,
    T__LINE__,
    T__FUNCTION__,
    T__PRETTY_FUNCTION__,
    T__gshared,
    T__traits,
    T__vector,
    T__parameters, // 118

    Tassign = 119,
    Tadd,
    Tmin,
    Tdiv,
    Tmul,
    Tmod,
    Tbackslash,
    Txor,
    Ttilde,
    Tequal, // 128
    Tgt,
    Tlt,
    Tquestion,
    Tdollar,
    Tnot,
    Tand,
    Tor,
    Tandand,
    Toror,
    Tdot, // 138
    Tcolon,
    Tsemicolon,
    Tcomma,
    Tbackquote,
    Tdquote,
    Tquote,
    Tunderscore,
    Tat,
    Topenparen, // 147
    Tcloseparen,
    Topenbracket,
    Tclosebracket,
    Topencurly,
    Tclosecurly,
    Tslice,
    Tdotdotdot, // 154

    Tidentifier = 157,
    Tstrings = 158,
    Tnumbers = 159,
    // What keywordToTOK gives for a text that is not a spelling; never carried by a token.
    Tnokeyword = 160,
};

// A token's text in 16 bytes: up to 15 bytes held in place (nearly every token), a
// longer text on the heap. A source holds about one token per four bytes, so this
// halves what its token list weighs against a std::string. Reads as a string.
class TokenText
{
public:
    TokenText() noexcept { small[kLast] = kCapacity; }
    TokenText(std::string_view text) { assign(text); }
    TokenText(const char* text) : TokenText(std::string_view(text)) {}
    TokenText(const TokenText& other) : TokenText(other.view()) {}
    TokenText(TokenText&& other) noexcept
    {
        std::memcpy(small, other.small, sizeof small);
        other.small[kLast] = kCapacity;
    }
    TokenText& operator=(const TokenText& other)
    {
        if (this != &other) {
            const std::string copy(other.view()); // other may be this one's text
            release();
            assign(copy);
        }
        return *this;
    }
    TokenText& operator=(TokenText&& other) noexcept
    {
        if (this != &other) {
            release();
            std::memcpy(small, other.small, sizeof small);
            other.small[kLast] = kCapacity;
        }
        return *this;
    }
    ~TokenText() { release(); }

    const char* data() const noexcept { return onHeap() ? heapData() : small; }
    size_t size() const noexcept { return onHeap() ? heapSize() : kCapacity - small[kLast]; }
    bool empty() const noexcept { return size() == 0; }
    char operator[](size_t i) const noexcept { return data()[i]; }
    std::string_view view() const noexcept { return {data(), size()}; }
    operator std::string_view() const noexcept { return view(); }
    operator std::string() const { return std::string(view()); }
    bool starts_with(char c) const noexcept { return view().starts_with(c); }
    bool starts_with(std::string_view s) const noexcept { return view().starts_with(s); }

    friend bool operator==(const TokenText& a, const TokenText& b) noexcept
    {
        return a.view() == b.view();
    }
    friend bool operator==(const TokenText& a, std::string_view b) noexcept
    {
        return a.view() == b;
    }
    friend bool operator==(const TokenText& a, const char* b) noexcept { return a.view() == b; }
    friend std::string operator+(std::string a, const TokenText& b)
    {
        return std::move(a.append(b.view()));
    }
    friend std::string operator+(const TokenText& a, std::string_view b)
    {
        return std::string(a.view()).append(b);
    }

private:
    static constexpr size_t kLast = 15;
    static constexpr char kCapacity = 15;
    static constexpr char kHeap = -1;
    // In place: the bytes, then in the last byte the room left (0 for 15 bytes, so
    // that byte is also the text's terminator). On the heap: pointer, size, kHeap.
    char small[16];

    bool onHeap() const noexcept { return small[kLast] == kHeap; }
    const char* heapData() const noexcept
    {
        const char* p;
        std::memcpy(&p, small, sizeof p);
        return p;
    }
    size_t heapSize() const noexcept
    {
        uint32_t n;
        std::memcpy(&n, small + sizeof(char*), sizeof n);
        return n;
    }
    void assign(std::string_view text)
    {
        if (text.size() <= static_cast<size_t>(kCapacity)) {
            if (!text.empty()) std::memcpy(small, text.data(), text.size()); // data() may be null
            small[text.size()] = '\0';
            small[kLast] = static_cast<char>(kCapacity - static_cast<char>(text.size()));
            return;
        }
        char* p = new char[text.size() + 1];
        std::memcpy(p, text.data(), text.size());
        p[text.size()] = '\0';
        const auto n = static_cast<uint32_t>(text.size());
        std::memcpy(small, &p, sizeof p);
        std::memcpy(small + sizeof(char*), &n, sizeof n);
        small[kLast] = kHeap;
    }
    void release() noexcept
    {
        if (onHeap()) delete[] heapData();
        small[kLast] = kCapacity;
    }
};

inline std::ostream& operator<<(std::ostream& os, const TokenText& t)
{
    return os << t.view();
}

// One token; compared field by field.
struct TokenUnit
{
    TOK tok = Tnokeyword;
    int32_t lineNumber = 0;
    TokenText identifier;

    TokenUnit() = default;
    TokenUnit(TOK tok_, TokenText text, int32_t line)
        : tok(tok_), lineNumber(line), identifier(std::move(text))
    {
    }
    bool operator==(const TokenUnit&) const = default;
};

// Exact, case-sensitive lookup of the 155 keyword and operator spellings; 160 otherwise.
TOK keywordToTOK(std::string_view text) noexcept;

// The spelling of a keyword or operator kind (0-154); empty for any other kind.
std::string_view tokSpelling(TOK tok) noexcept;
