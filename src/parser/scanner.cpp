#include "scanner.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <exception>
#include <filesystem>

#include <emmintrin.h> // SSE2, part of every x86-64

#include "engineContact.h"

namespace {

inline bool isTrailingSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

inline bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The tables below are built before main and only read afterwards, by any thread.

// The single-character tokens that end a word.
constexpr auto kPunctuation = [] {
    std::array<bool, 256> t{};
    for (unsigned char c : std::string_view("!&()*+,/:;<=>[]^{|}~"))
        t[c] = true;
    return t;
}();

// Bytes that continue a plain word without any special handling.
constexpr auto kWordBytes = [] {
    std::array<bool, 256> t{};
    for (int c = '0'; c <= '9'; ++c)
        t[c] = true;
    for (int c = 'a'; c <= 'z'; ++c)
        t[c] = true;
    for (int c = 'A'; c <= 'Z'; ++c)
        t[c] = true;
    t['_'] = true;
    return t;
}();

// Bytes after which a word is always complete: blanks, line feeds and punctuation.
constexpr auto kEndsWord = [] {
    std::array<bool, 256> t = kPunctuation;
    t[' '] = t['\t'] = t['\n'] = true;
    return t;
}();

// What each byte starts; bytes of no other class join the word being collected.
enum ByteClass : uint8_t {
    kWord,
    kHigh,
    kSlash,
    kPunct,
    kCR,
    kBlank,
    kNewline,
    kMinus,
    kDot,
    kQuote
};
constexpr auto kByteClass = [] {
    std::array<ByteClass, 256> t{};
    for (int c = 0x80; c < 0x100; ++c)
        t[c] = kHigh;
    for (unsigned char c : std::string_view("!&()*+,:;<=>[]^{|}~"))
        t[c] = kPunct;
    t['/'] = kSlash;
    t['\r'] = kCR;
    t[' '] = t['\t'] = kBlank;
    t['\n'] = kNewline;
    t['-'] = kMinus;
    t['.'] = kDot;
    t['"'] = t['`'] = t['\''] = kQuote;
    return t;
}();

// Kinds of the one-byte punctuation tokens.
const auto kPunctuationKind = [] {
    std::array<TOK, 256> t{};
    t.fill(Tnokeyword);
    for (unsigned char c : std::string_view("!&()*+,/:;<=>[]^{|}~"))
        t[c] = keywordToTOK(std::string_view(reinterpret_cast<const char*>(&c), 1));
    return t;
}();

class Scanner
{
public:
    explicit Scanner(std::vector<TokenUnit>& out) : tokens(out) {}

    void run(std::string_view src);

private:
    std::vector<TokenUnit>& tokens;
    std::string_view src;
    // The word being collected: a span of the source while its bytes are contiguous
    // (nearly always), copied into `spill` once a skipped byte splits it.
    size_t wordStart = 0;
    size_t wordEnd = 0;
    bool spilled = false;
    std::string spill;
    int32_t line = 1;

    // A spilled word is never empty: it began as a span and grew.
    bool wordEmpty() const { return !spilled && wordStart == wordEnd; }
    std::string_view word() const
    {
        return spilled ? std::string_view(spill) : src.substr(wordStart, wordEnd - wordStart);
    }
    void clearWord()
    {
        wordStart = wordEnd = 0;
        spilled = false;
        spill.clear();
    }
    // Adds src[i, i + len) to the word.
    [[gnu::always_inline]] void addToWord(size_t i, size_t len = 1)
    {
        if (!spilled) {
            if (wordStart == wordEnd) {
                wordStart = i;
                wordEnd = i + len;
                return;
            }
            if (i == wordEnd) {
                wordEnd += len;
                return;
            }
            spill.assign(src.substr(wordStart, wordEnd - wordStart));
            spilled = true;
        }
        spill.append(src.substr(i, len));
    }

    // The first index from i on that holds a line feed, a "/" or `closer`, or the end.
    size_t findCommentStop(size_t i, char closer) const
    {
        const size_t n = src.size();
        const char* p = src.data();
        const __m128i lf = _mm_set1_epi8('\n');
        const __m128i slash = _mm_set1_epi8('/');
        const __m128i other = _mm_set1_epi8(closer);
        for (; i + 16 <= n; i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            const __m128i hit =
                _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, slash)),
                             _mm_cmpeq_epi8(v, other));
            if (const int mask = _mm_movemask_epi8(hit))
                return i + static_cast<size_t>(__builtin_ctz(mask));
        }
        while (i < n && p[i] != '\n' && p[i] != '/' && p[i] != closer)
            ++i;
        return i;
    }

    // Past a run of blanks eight at a time (indentation); the caller ends it byte by byte.
    size_t skipSpaces(size_t i) const
    {
        constexpr uint64_t blanks = 0x2020202020202020ull;
        while (i + 8 <= src.size()) {
            uint64_t v;
            std::memcpy(&v, src.data() + i, 8);
            if (const uint64_t x = v ^ blanks)
                return i + static_cast<size_t>(__builtin_ctzll(x) / 8);
            i += 8;
        }
        return i;
    }

    [[gnu::always_inline]] void emit(TOK tok, std::string_view text)
    {
        tokens.emplace_back(tok, TokenText(text), line);
    }

    [[gnu::always_inline]] void emitWord(std::string_view w)
    {
        TOK tok = keywordToTOK(w);
        if (tok == Tnokeyword) {
            if (isDigit(w[0]) || (w.size() >= 2 && w[0] == '-' && isDigit(w[1])))
                tok = Tnumbers;
            else
                tok = Tidentifier;
        }
        emit(tok, w);
    }

    [[gnu::always_inline]] void endWord()
    {
        if (wordEmpty()) return;
        emitWord(word());
        clearWord();
    }
};

void Scanner::run(std::string_view text)
{
    // The source is read as if trailing white space were removed and one ";" appended, so
    // the last word of a source is always ended. The ";" is not copied in: it is handled at
    // the end, where it is lost inside an open comment or literal as an appended byte is.
    while (!text.empty() && isTrailingSpace(text.back()))
        text.remove_suffix(1);
    src = text;
    // A quarter of the bytes covers nearly every real source, so the list rarely grows.
    tokens.reserve(src.size() / 4 + 16);

    const size_t n = src.size();
    bool endsInComment = false;
    size_t i = 0;
    while (i < n) {
        const char c = src[i];
        switch (kByteClass[static_cast<unsigned char>(c)]) {
        case kHigh:
            ++i;
            continue;
        case kSlash:
            // Comments; otherwise a division sign.
            if (i + 1 < n) {
                const char d = src[i + 1];
                if (d == '*' || d == '+') {
                    endWord();
                    const char closerFirst = d; // "*/" or "+/"
                    int level = 1;
                    i += 2;
                    while (i < n && level > 0) {
                        // Pass over the bytes that cannot end, open or count in the comment.
                        i = findCommentStop(i, closerFirst);
                        if (i >= n) break;
                        const char e = src[i];
                        if (e == '\n') {
                            ++line;
                            ++i;
                        } else if (e == '/' && i + 1 < n && src[i + 1] == closerFirst) {
                            ++level;
                            i += 2;
                        } else if (e == closerFirst && i + 1 < n && src[i + 1] == '/') {
                            --level;
                            i += 2;
                        } else {
                            ++i;
                        }
                    }
                    endsInComment = level > 0;
                    continue;
                }
                if (d == '/') {
                    endWord();
                    const size_t eol = src.find('\n', i + 2);
                    if (eol == std::string_view::npos) {
                        i = n;
                        endsInComment = true;
                    } else {
                        ++line;
                        i = eol + 1;
                    }
                    continue;
                }
            }
            [[fallthrough]];
        case kPunct:
            endWord();
            if (c == '=' && i + 1 < n && src[i + 1] == '=') {
                emit(Tequal, "==");
                i += 2;
            } else {
                emit(kPunctuationKind[static_cast<unsigned char>(c)], src.substr(i, 1));
                ++i;
            }
            continue;
        case kWord: {
            // Anything else belongs to the word; take a run of plain word bytes at once.
            size_t j = i + 1;
            while (j < n && kWordBytes[static_cast<unsigned char>(src[j])])
                ++j;
            if (wordEmpty() && (j == n || kEndsWord[static_cast<unsigned char>(src[j])])) {
                // The usual word: nothing before it, and the next byte ends it anyway.
                emitWord(src.substr(i, j - i));
            } else {
                addToWord(i, j - i);
            }
            i = j;
            continue;
        }
        case kCR:
            ++i;
            continue;
        case kBlank:
            endWord();
            i = skipSpaces(i + 1);
            while (i < n && (src[i] == ' ' || src[i] == '\t'))
                ++i;
            continue;
        case kNewline:
            endWord();
            ++line;
            ++i;
            continue;
        case kMinus:
            if (!tokens.empty() && tokens.back().tok == Tassign) {
                addToWord(i);
            } else {
                endWord();
                emit(Tmin, "-");
            }
            ++i;
            continue;
        case kDot:
            if (!wordEmpty() && isDigit(word()[0])) {
                addToWord(i);
                ++i;
                continue;
            }
            if (!wordEmpty()) {
                const TOK tok = keywordToTOK(word());
                emit(tok == Tnokeyword ? Tidentifier : tok, word());
                clearWord();
            }
            if (i + 2 < n && src[i + 1] == '.' && src[i + 2] == '.') {
                emit(Tdotdotdot, "...");
                i += 3;
            } else if (i + 1 < n && src[i + 1] == '.') {
                emit(Tslice, "..");
                i += 2;
            } else {
                emit(Tdot, ".");
                ++i;
            }
            continue;
        case kQuote: {
            // A literal: the quote joins the word being collected (a prefix such as r stays).
            const char quote = c;
            addToWord(i);
            ++i;
            bool closed = false;
            while (i < n) {
                const char e = src[i];
                if (e == quote) {
                    addToWord(i);
                    ++i;
                    closed = true;
                    break;
                }
                if (e == '\\' && quote != '`') {
                    // The escaped byte is taken unexamined.
                    addToWord(i, i + 1 < n ? 2 : 1);
                    i += 2;
                    continue;
                }
                if (static_cast<unsigned char>(e) < 0x80) {
                    if (e == '\n') ++line;
                    addToWord(i);
                }
                ++i;
            }
            if (!closed) return; // an unclosed literal swallows the rest and gives no token
            const std::string_view w = word();
            emit(Tstrings, w.size() < 3 ? std::string_view() : w.substr(1, w.size() - 2));
            clearWord();
            continue;
        }
        }
    }
    if (endsInComment) return;
    endWord();
    emit(Tsemicolon, ";");
}

bool isReservedDeviceName(const std::string& fullPath)
{
    std::string stem = std::filesystem::path(fullPath).stem().string();
    std::transform(stem.begin(), stem.end(), stem.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::toupper(ch)); });
    if (stem == "AUX" || stem == "CON" || stem == "NUL" || stem == "PRN" || stem == "CLOCK$")
        return true;
    return stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) &&
           stem[3] >= '1' && stem[3] <= '9';
}

} // namespace

namespace scanner {

std::vector<TokenUnit> scan(std::string_view text)
{
    std::vector<TokenUnit> tokens;
    if (text.empty()) return tokens;
    try {
        Scanner(tokens).run(text);
    } catch (const std::exception& e) {
        engineMessage({"Token Scanner Error", e.what(), "ERROR"});
    }
    return tokens;
}

} // namespace scanner

std::vector<TokenUnit> scanFile(const std::string& fullPath)
{
    try {
        std::error_code ec;
        if (fullPath.empty() || !std::filesystem::exists(fullPath, ec)) return {};
        EngineDocumentSource& source = engineDocumentSource();
        if (std::optional<std::string> open = source.openDocumentText(fullPath))
            return scanner::scan(*open);
        if (std::filesystem::is_directory(fullPath, ec)) return {};
        return scanner::scan(source.readFileText(fullPath));
    } catch (const std::exception& e) {
        if (!isReservedDeviceName(fullPath)) engineMessage({"scanFile BUG", e.what(), "ERROR"});
        return {};
    }
}
