/*
 * Turns one line of compiler output into a path, position, severity and text, and numbers the
 * messages that share a source line. parseCompilerMessage tries the parenthesised position first
 * and the colon form only when no such group fits. Both hand their offsets to made, which cuts out
 * the strings and takes the severity from kindOf. Offsets count from the start of the whole line,
 * warning prefix included.
 */
#include "compilerMessage.h"

#include "textTools.h"

namespace {

constexpr std::string_view kWarningPrefix = "warning - ";

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool startsWith(std::string_view s, std::string_view p)
{
    return s.substr(0, p.size()) == p;
}

// The kind words of the message text and what each says; both spellings of
// the compilers (ldc2 and dmd capitalise, gdc does not). "Note:" is not one.
struct Kind
{
    std::string_view word;
    MessageSeverity severity;
};
constexpr Kind kKinds[] = {
    {"Error:", MessageSeverity::error},
    {"error:", MessageSeverity::error},
    {"Warning:", MessageSeverity::warning},
    {"warning:", MessageSeverity::warning},
    {"Deprecation:", MessageSeverity::deprecation},
    {"deprecation:", MessageSeverity::deprecation},
    {"note:", MessageSeverity::note},
};

const Kind* kindOf(std::string_view text)
{
    for (const Kind& k : kKinds)
        if (startsWith(text, k.word)) return &k;
    return nullptr;
}

CompilerMessage made(std::string_view line, std::size_t pathStart, std::size_t pathEnd, int number,
                     int column, std::size_t textStart, bool prefixed)
{
    CompilerMessage m;
    m.path = std::string(line.substr(pathStart, pathEnd - pathStart));
    m.line = number;
    m.column = column;
    m.text = std::string(line.substr(textStart));
    m.pathStart = pathStart;
    m.pathEnd = pathEnd;
    m.textStart = textStart;
    const Kind* kind = kindOf(m.text);
    // Text that opens with no known kind word counts as an error.
    m.severity = kind ? kind->severity : MessageSeverity::error;
    // The old prefix marks a warning whatever the text says.
    if (prefixed && m.severity == MessageSeverity::error) m.severity = MessageSeverity::warning;
    return m;
}

} // namespace

std::optional<CompilerMessage> parseCompilerMessage(std::string_view line)
{
    const bool prefixed = startsWith(line, kWarningPrefix);
    const std::size_t begin = prefixed ? kWarningPrefix.size() : 0;
    // "path(line): " or "path(line,column): ": the first "(" that opens such
    // a group, so folders with parentheses in their names still work.
    for (std::size_t o = line.find('(', begin + 1); o != std::string_view::npos;
         o = line.find('(', o + 1)) {
        int number = 0, column = 0;
        std::size_t e = digitsAt(line, o + 1, &number);
        // No digits after the parenthesis, as in a folder "src(old)", so the search moves on to
        // the next one.
        if (e == o + 1) continue;
        if (e < line.size() && line[e] == ',') {
            const std::size_t e2 = digitsAt(line, e + 1, &column);
            if (e2 == e + 1) continue;
            e = e2;
        }
        // For "a.d(12,5): Error: x", e is 8 here and the text starts at 11.
        if (line.substr(e, 3) != "): ") continue;
        return made(line, begin, o, number, column, e + 3, prefixed);
    }
    // "path:line: kind: " or "path:line:column: kind: ".
    for (std::size_t c = line.find(':', begin + 1); c != std::string_view::npos;
         c = line.find(':', c + 1)) {
        int number = 0, column = 0;
        std::size_t e = digitsAt(line, c + 1, &number);
        if (e == c + 1) continue;
        // A colon counts as a column separator only before a digit; "a.d:12: error: x" keeps
        // column 0.
        if (e < line.size() && line[e] == ':' && e + 1 < line.size() && isDigit(line[e + 1]))
            e = digitsAt(line, e + 1, &column);
        // The kind word is required here because a clock time such as "12:30: " would otherwise
        // pass as a position.
        if (line.substr(e, 2) != ": " || !kindOf(line.substr(e + 2))) continue;
        return made(line, begin, c, number, column, e + 2, prefixed);
    }
    return std::nullopt;
}

std::vector<MessageNote> numberedNotes(const std::vector<CompilerMessage>& messages)
{
    std::vector<MessageNote> notes;
    int previous = -1, number = 1;
    for (const CompilerMessage& m : messages) {
        // Messages without a line are skipped and leave previous alone, so they don't break a run.
        if (m.line < 1) continue;
        const int index = m.line - 1;
        number = index == previous ? number + 1 : 1;
        previous = index;
        notes.push_back({index, "[" + std::to_string(number) + "] " + m.text, m.severity});
    }
    return notes;
}
