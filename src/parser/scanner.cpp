#include "scanner.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <exception>
#include <filesystem>

#include "parser.h"

namespace {

inline bool isTrailingSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

inline bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The single-character tokens that end a word.
constexpr auto kPunctuation = [] {
    std::array<bool, 256> t{};
    for (unsigned char c : std::string_view("!&()*+,/:;<=>[]^{|}~"))
        t[c] = true;
    return t;
}();

class Scanner
{
public:
    explicit Scanner(std::vector<TokenUnit>& out) : tokens(out) {}

    void run(std::string_view src);

private:
    std::vector<TokenUnit>& tokens;
    std::string word;
    int32_t line = 1;

    void emit(TOK tok, std::string_view text) { tokens.push_back({tok, std::string(text), line}); }

    void endWord()
    {
        if (word.empty()) return;
        TOK tok = keywordToTOK(word);
        if (tok == Tnokeyword) {
            if (isDigit(word[0]) || (word.size() >= 2 && word[0] == '-' && isDigit(word[1])))
                tok = Tnumbers;
            else
                tok = Tidentifier;
        }
        emit(tok, word);
        word.clear();
    }
};

void Scanner::run(std::string_view text)
{
    // The source without trailing white space and with one ";" appended, so the last word
    // of a source is always ended.
    while (!text.empty() && isTrailingSpace(text.back()))
        text.remove_suffix(1);
    std::string src;
    src.reserve(text.size() + 1);
    src.append(text);
    src += ';';
    tokens.reserve(src.size() / 5 + 16);

    const size_t n = src.size();
    size_t i = 0;
    while (i < n) {
        const char c = src[i];
        if (static_cast<unsigned char>(c) >= 0x80) {
            ++i;
            continue;
        }
        // Comments.
        if (c == '/' && i + 1 < n) {
            const char d = src[i + 1];
            if (d == '*' || d == '+') {
                endWord();
                const char closerFirst = d; // "*/" or "+/"
                int level = 1;
                i += 2;
                while (i < n && level > 0) {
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
                continue;
            }
            if (d == '/') {
                endWord();
                const size_t eol = src.find('\n', i + 2);
                if (eol == std::string::npos) {
                    i = n;
                } else {
                    ++line;
                    i = eol + 1;
                }
                continue;
            }
        }
        switch (c) {
        case '\r':
            ++i;
            continue;
        case '\t':
        case ' ':
            endWord();
            ++i;
            continue;
        case '\n':
            endWord();
            ++line;
            ++i;
            continue;
        case '-':
            if (!tokens.empty() && tokens.back().tok == Tassign) {
                word += c;
            } else {
                endWord();
                emit(Tmin, "-");
            }
            ++i;
            continue;
        case '.':
            if (!word.empty() && isDigit(word[0])) {
                word += c;
                ++i;
                continue;
            }
            if (!word.empty()) {
                TOK tok = keywordToTOK(word);
                emit(tok == Tnokeyword ? Tidentifier : tok, word);
                word.clear();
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
        case '"':
        case '`':
        case '\'': {
            // A literal: the quote joins the word being collected (a prefix such as r stays).
            const char quote = c;
            word += c;
            ++i;
            bool closed = false;
            while (i < n) {
                const char e = src[i];
                if (e == quote) {
                    word += e;
                    ++i;
                    closed = true;
                    break;
                }
                if (e == '\\' && quote != '`') {
                    word += e;
                    if (i + 1 < n) word += src[i + 1];
                    i += 2;
                    continue;
                }
                if (static_cast<unsigned char>(e) < 0x80) {
                    if (e == '\n') ++line;
                    word += e;
                }
                ++i;
            }
            if (!closed) return; // an unclosed literal swallows the rest and gives no token
            if (word.size() < 3)
                emit(Tstrings, {});
            else
                emit(Tstrings, std::string_view(word).substr(1, word.size() - 2));
            word.clear();
            continue;
        }
        default:
            break;
        }
        if (kPunctuation[static_cast<unsigned char>(c)]) {
            endWord();
            if (c == '=' && i + 1 < n && src[i + 1] == '=') {
                emit(Tequal, "==");
                i += 2;
            } else {
                emit(keywordToTOK(std::string_view(&src[i], 1)), std::string_view(&src[i], 1));
                ++i;
            }
            continue;
        }
        // Anything else belongs to the word; take a run of plain word bytes at once.
        size_t j = i + 1;
        while (j < n) {
            const auto u = static_cast<unsigned char>(src[j]);
            if (!(std::isalnum(u) || u == '_')) break;
            ++j;
        }
        word.append(src, i, j - i);
        i = j;
    }
    endWord();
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
