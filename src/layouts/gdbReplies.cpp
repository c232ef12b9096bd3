/*
 * Turns the text gdb prints into strings, rows and lists the debugger panel can show, and keeps no
 * state between calls. Most parsers that read whole listings first pass the reply through
 * debugReplyLines, which drops the closing prompt and joins wrapped lines, and then search each
 * line for gdb's fixed wording. Others work on one line or frame title, or search the raw reply
 * directly. Text that doesn't fit the expected wording gives an empty result, an unset optional,
 * false or "?" rather than an exception, so callers have to test for these.
 */
#include "layouts/gdbReplies.h"

#include "textTools.h"

#include <algorithm>
#include <cctype>

namespace gdbText {

std::string strip(std::string_view s)
{
    const char* ws = " \t\r\n\v\f";
    auto a = s.find_first_not_of(ws);
    if (a == std::string_view::npos) return {};
    auto b = s.find_last_not_of(ws);
    return std::string(s.substr(a, b - a + 1));
}

// Only the first match counts: when it lies at position 0 the result is npos, even if the text
// occurs again later. Callers use this to demand something in front of a separator, so " = 5" has
// no name and counts as having no separator.
std::size_t findAfterFirst(std::string_view s, std::string_view p)
{
    auto i = s.find(p);
    return i != std::string_view::npos && i > 0 ? i : std::string_view::npos;
}

// The same rule applied to the last match, for texts where an earlier occurrence may belong to a
// path or a function's arguments.
std::size_t rfindAfterFirst(std::string_view s, std::string_view p)
{
    auto i = s.rfind(p);
    return i != std::string_view::npos && i > 0 ? i : std::string_view::npos;
}

} // namespace gdbText

using gdbText::findAfterFirst;
using gdbText::rfindAfterFirst;
using gdbText::strip;

namespace {

bool startsWith(std::string_view s, std::string_view p)
{
    return s.starts_with(p);
}
bool endsWith(std::string_view s, std::string_view p)
{
    return s.ends_with(p);
}

} // namespace

// ---------------------------------------------------------------------------
// Lines and values

std::vector<std::string> debugReplyLines(std::string_view reply)
{
    // Works in two passes: the first cuts the reply at line ends, the second drops empty lines and
    // joins wrapped ones.
    std::vector<std::string> lines;
    std::string cur;
    for (std::size_t i = 0; i < reply.size(); ++i) {
        char c = reply[i];
        if (c == '\n' || c == '\r') {
            lines.push_back(std::move(cur));
            cur.clear();
            // A CR LF pair is one line end, so the LF is skipped here.
            if (c == '\r' && i + 1 < reply.size() && reply[i + 1] == '\n') ++i;
        } else if (reply.substr(i, 3) == "\xE2\x80\xA8" || reply.substr(i, 3) == "\xE2\x80\xA9") {
            // These three bytes are the UTF-8 forms of U+2028 and U+2029, the Unicode line and
            // paragraph separators. The loop's own step passes the first byte and the addition
            // below the other two.
            lines.push_back(std::move(cur));
            cur.clear();
            i += 2;
        } else {
            cur += c;
        }
    }
    lines.push_back(std::move(cur));
    // The prompt is removed only when another line precedes it. A reply that is nothing but the
    // prompt keeps it, and answerLines handles that case.
    if (lines.size() >= 2 && lines.back() == "(gdb)") lines.pop_back();

    std::vector<std::string> out;
    for (auto& line : lines) {
        if (line.empty()) continue;
        // A line that starts with a blank continues the line before it: "x = {a = 1," followed by
        // "  b = 2}" becomes "x = {a = 1, b = 2}". With no earlier line to join, it is dropped. A
        // leading tab doesn't mark a continuation.
        if (line[0] == ' ') {
            std::string s = strip(line);
            if (!out.empty() && !s.empty()) out.back() += " " + s;
            continue;
        }
        out.push_back(line);
    }
    return out;
}

std::string splitDebugReply(std::string_view reply)
{
    std::string joined;
    for (auto& line : debugReplyLines(reply)) {
        if (!joined.empty()) joined += '\n';
        joined += line;
    }
    return joined;
}

// Unlike debugReplyLines, gives an empty list for a bare prompt, so an empty result means gdb had
// nothing to say.
std::vector<std::string> answerLines(std::string_view reply)
{
    auto lines = debugReplyLines(reply);
    if (lines.size() == 1 && lines[0] == "(gdb)") lines.clear();
    return lines;
}

bool endsWithPrompt(std::string_view text)
{
    return text.size() >= 5 && endsWith(text, "(gdb)");
}

std::string withoutPrompt(std::string_view text)
{
    if (endsWith(text, "(gdb)")) text.remove_suffix(5);
    return std::string(text);
}

std::string valueOfReply(std::string_view reply)
{
    // Five characters are just the prompt, so anything shorter than six can't hold a value.
    if (reply.size() < 6) return "?";
    std::string text(reply);
    if (endsWith(text, "(gdb)")) text = strip(text.substr(0, text.size() - 5));
    // Cuts at the first " = ", so "$1 = 42" gives "42" and a value with an " = " of its own, as in
    // a structure, stays whole.
    auto eq = findAfterFirst(text, " = ");
    return eq == std::string::npos ? "?" : text.substr(eq + 3);
}

// ---------------------------------------------------------------------------
// The start, the program's end and stops

bool lacksDebuggingSymbols(std::string_view banner)
{
    // gdb 13 writes "(No debugging symbols found in ./app)", older ones
    // "(no debugging symbols found)".
    static constexpr std::string_view notice = "no debugging symbols found";
    // Only the banner's character is lowered, so the notice constant must stay in lower case.
    auto same = [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == static_cast<unsigned char>(b);
    };
    return std::search(banner.begin(), banner.end(), notice.begin(), notice.end(), same) !=
           banner.end();
}

std::optional<std::string> programExitNotice(std::string_view reply)
{
    // The program's end, with status 0 or another.
    auto inf = rfindAfterFirst(reply, "[Inferior");
    // The last matches are taken, so with several notices in one reply the latest is reported.
    auto normal = rfindAfterFirst(reply, "exited normally]");
    auto code = rfindAfterFirst(reply, "exited with code ");
    if (inf == std::string::npos || (normal == std::string::npos && code == std::string::npos))
        return std::nullopt;
    // "exited normally]" is 16 characters long, bracket included. The other form has a status of
    // varying length, so its closing bracket is searched for and then included by the increment
    // below; without a bracket the notice runs to the end of the reply.
    std::size_t end = normal != std::string::npos ? normal + 16 : reply.find(']', code);
    if (end == std::string::npos)
        end = reply.size();
    else if (normal == std::string::npos)
        ++end;
    return std::string(reply.substr(inf, end > inf ? end - inf : 0));
}

// Returns the text from the matched phrase to the end of its source, less a closing prompt, or an
// empty string when no phrase is found. The phrases are tried in list order, and for each the
// reply is searched before the error text.
std::string stopReason(std::string_view reply, std::string_view errorText)
{
    // "The program is not being run." comes on the error stream.
    for (const char* s : {"signal SIGSEGV,", "signal SIGFPE,", "signal SIGABRT,",
                          "The program is not being run."}) {
        for (std::string_view src : {reply, errorText}) {
            auto i = src.find(s);
            if (i != std::string_view::npos) return strip(withoutPrompt(src.substr(i)));
        }
    }
    return {};
}

std::string withoutMissingSourceNotices(std::string_view errText)
{
    // "71\t../sysdeps/unix/sysv/linux/clock_nanosleep.c: No such file or directory."
    // comes when a stop lands in a library built elsewhere: gdb only says it has no
    // source to show, which is nothing the user did wrong.
    static const std::string_view tail = ": No such file or directory.";
    std::string kept;
    std::size_t start = 0;
    while (start < errText.size()) {
        std::size_t end = errText.find('\n', start);
        if (end == std::string::npos) end = errText.size();
        std::string_view line(errText.data() + start, end - start);
        // The carriage return is removed only for the test; a line that is kept is copied with it.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // The index of the first non-digit is also the count of leading digits, so a notice needs
        // at least one digit, then a tab, then the fixed ending. Other errors with the same
        // ending, such as one for a mistyped file name, are kept.
        const std::size_t digits = line.find_first_not_of("0123456789");
        const bool notice = digits > 0 && digits != std::string_view::npos &&
                            line[digits] == '\t' && line.ends_with(tail);
        // Each kept line gets a newline, even a last line that had none.
        if (!notice) kept.append(errText.substr(start, end - start)).append("\n");
        start = end + 1;
    }
    return kept;
}

// ---------------------------------------------------------------------------
// Frames

std::string frameNumberOf(std::string_view title)
{
    // "#12 0x1139 in main ()" gives "12". An empty result means the text isn't the start of a
    // frame.
    if (title.empty() || title[0] != '#') return {};
    std::size_t i = 1;
    while (i < title.size() && std::isdigit(static_cast<unsigned char>(title[i])))
        ++i;
    return std::string(title.substr(1, i - 1));
}

// Returns file, line, frame number and function text in that order, or an empty list for a frame
// without source. "#0  main () at src/a.c:12" gives "src/a.c", "12", "0" and "main ()".
std::vector<std::string> splitFrameTitle(std::string_view title)
{
    // gdb pads frame numbers below 10 with two blanks and larger ones with
    // one, so the number is read as the digits after "#".
    std::string number = frameNumberOf(title);
    auto a = rfindAfterFirst(title, " at ");
    auto c = rfindAfterFirst(title, ":");
    // The last colon is used so that a drive letter's colon stays in the file name. Since " at "
    // holds no colon, a colon after it lies at least four characters on, which keeps the length
    // below from wrapping round.
    if (number.empty() || a == std::string_view::npos || c == std::string_view::npos || c < a)
        return {};
    std::size_t g = 1 + number.size();
    if (g >= title.size() || title[g] != ' ' || g > a) return {};
    std::string file(title.substr(a + 4, c - a - 4));
    std::replace(file.begin(), file.end(), '\\', '/');
    return {file, std::string(title.substr(c + 1)), number, strip(title.substr(g, a - g))};
}

// Walks the lines from last to first, so the outermost frame comes first in the result, the
// reverse of gdb's order. The lines "#0 f", "x", "#1 main" give "#1 main", "#0 f x".
std::vector<std::string> backtraceFrames(const std::vector<std::string>& lines)
{
    std::vector<std::string> frames;
    std::string pending;
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        std::string s = strip(*it);
        if (s.empty()) continue;
        if (s[0] != '#') {
            // Going backwards, a continuation is met before its frame, so the pieces are put in
            // front of one another until the "#" line takes them. Text above the first frame is
            // never taken and is dropped.
            pending = " " + s + pending;
            continue;
        }
        frames.push_back(*it + pending);
        pending.clear();
    }
    return frames;
}

// ---------------------------------------------------------------------------
// Breakpoints

BreakpointRow parseBreakpointReply(std::string_view reply)
{
    BreakpointRow row;
    // "Note: breakpoint 2 also set at pc ..." may come first: the id is the
    // text after "Breakpoint " up to the " at" that follows it.
    auto b = reply.find("Breakpoint ");
    if (b != std::string_view::npos) {
        auto at = reply.find(" at", b + 11);
        if (at != std::string_view::npos) row.id = std::string(reply.substr(b + 11, at - b - 11));
    }
    auto f = rfindAfterFirst(reply, ": file ");
    auto l = reply.rfind(", line ");
    if (f != std::string_view::npos && l != std::string_view::npos && l > f)
        row.path = normalizeSlashPath(reply.substr(f + 7, l - f - 7));
    if (l != std::string_view::npos) {
        // The last full stop must come after at least one character of the line number; this also
        // keeps a dot in the file name from being taken as the end.
        auto dot = reply.rfind('.');
        if (dot != std::string_view::npos && dot > l + 7)
            row.line = std::string(reply.substr(l + 7, dot - l - 7));
    }
    return row;
}

// ---------------------------------------------------------------------------
// Variables

std::string valueAfterColon(const std::string& title)
{
    // Removes a display number: "1: x = 5" becomes "x = 5". Both separators are required, so a
    // title without a value is returned unchanged.
    auto c = findAfterFirst(title, ": ");
    if (findAfterFirst(title, " = ") != std::string::npos && c != std::string::npos)
        return title.substr(c + 2);
    return title;
}

// Builds "name = (type) value", the form parseVarLine takes apart again; the brackets are left out
// when the type is empty.
std::string variableTitle(const VarObject& v)
{
    return v.name + " = " + (v.type.empty() ? std::string() : "(" + v.type + ") ") + v.value;
}

// "1: p = (char *) 0x55" gives name "p", type "char *" and value "0x55". A line without " = "
// gives an object with empty name, type and value.
VarObject parseVarLine(std::string_view line)
{
    VarObject v;
    auto eq = findAfterFirst(line, " = ");
    if (eq == std::string_view::npos) return v;
    std::string name(line.substr(0, eq));
    auto colon = findAfterFirst(name, ": ");
    if (colon != std::string::npos) name = name.substr(colon + 2);
    v.name = name;
    std::string_view rest = line.substr(eq + 3);
    // The type is the bracket right after " = ", closed by its own ") "
    // (a value such as "x) y" holds one of its own).
    if (startsWith(rest, "(")) {
        // Depth counting keeps nested brackets inside the type: in "(void (*)(int)) 0x1139" only
        // the last bracket brings the depth back to zero.
        int depth = 0;
        for (std::size_t i = 0; i < rest.size(); ++i) {
            if (rest[i] == '(') ++depth;
            if (rest[i] == ')' && --depth == 0) {
                // The bracket counts as a type only if it isn't empty and a blank follows it.
                // Otherwise the whole rest, bracket included, becomes the value.
                if (i + 1 < rest.size() && rest[i + 1] == ' ' && i > 1) {
                    v.type = std::string(rest.substr(1, i - 1));
                    v.value = std::string(rest.substr(i + 2));
                    return v;
                }
                break;
            }
        }
    }
    v.value = strip(rest);
    return v;
}

// "3: x = 7" gives "3"; a title that doesn't begin with a digit gives an empty string.
std::string displayNumberOf(std::string_view title)
{
    auto c = findAfterFirst(title, ": ");
    if (title.empty() || !std::isdigit(static_cast<unsigned char>(title[0])) ||
        c == std::string::npos)
        return {};
    return std::string(title.substr(0, c));
}

std::vector<VarObject> displayVariables(std::string_view reply)
{
    std::vector<VarObject> out;
    for (auto& line : debugReplyLines(reply)) {
        auto eq = findAfterFirst(line, " = ");
        if (eq == std::string::npos) continue;
        VarObject v;
        // The name keeps its display number, as in "2: x", so displayNumberOf can still read it
        // from a title.
        v.name = strip(line.substr(0, eq));
        v.value = strip(line.substr(eq + 3));
        if (startsWith(v.value, "(")) {
            auto close = line.rfind(") ");
            if (close != std::string::npos && close > eq) v.value = strip(line.substr(close + 2));
        }
        // An aggregate is shown as a placeholder here; its members come from splitBraceValue.
        if (startsWith(v.value, "{")) v.value = "{...}";
        out.push_back(std::move(v));
    }
    return out;
}

// Splits one level only. "{a = 1, b = {c = 2}}" gives a with "1" and b with "{...}", so going
// deeper needs the inner value itself. Elements without " = ", as in "{1, 2}", have an empty raw
// name. Raw names keep the blank that followed the comma.
std::vector<BraceElement> splitBraceValue(std::string_view value)
{
    std::vector<BraceElement> out;
    std::string t = splitDebugReply(value);
    if (t.size() < 2) return out;
    std::string cur;
    bool aggregate = false;
    auto finish = [&] {
        // Nothing is pending after an aggregate or in "{}", so the final call adds no empty
        // element.
        if (cur.empty() && !aggregate) return;
        BraceElement e;
        auto eq = cur.find(" = ");
        if (eq != std::string::npos) {
            e.hasEquals = true;
            e.rawName = cur.substr(0, eq);
            e.value = aggregate ? "{...}" : cur.substr(eq + 3);
        } else {
            e.rawName = aggregate ? cur : std::string();
            e.value = aggregate ? "{...}" : strip(cur);
        }
        out.push_back(std::move(e));
        cur.clear();
        aggregate = false;
    };
    // The first and last characters are taken to be the outer braces and are left out of the scan.
    const std::size_t last = t.size() - 1;
    for (std::size_t i = 1; i < last; ++i) {
        char c = t[i];
        if (c == '"' || c == '\'') {
            // A quoted text is one piece, whatever it holds.
            std::size_t j = i + 1;
            while (j < last && t[j] != c)
                j += t[j] == '\\' ? 2 : 1;
            // Skipping an escaped character can carry j past the end, and an unclosed quote runs
            // up to it, so the piece is cut off before the outer brace.
            std::size_t end = std::min(j, last - 1);
            cur += t.substr(i, end - i + 1);
            i = end;
            continue;
        }
        if (c == ',') {
            finish();
            continue;
        }
        if (c == '{') {
            int depth = 0;
            std::size_t j = i;
            // Quotes are tracked here as well, so a brace inside a string or character, such as
            // '}', doesn't change the depth.
            bool quoted = false;
            char q = 0;
            for (; j < last; ++j) {
                char d = t[j];
                if (quoted) {
                    if (d == '\\')
                        ++j;
                    else if (d == q)
                        quoted = false;
                    continue;
                }
                if (d == '"' || d == '\'') {
                    quoted = true;
                    q = d;
                } else if (d == '{') {
                    ++depth;
                } else if (d == '}' && --depth == 0) {
                    break;
                }
            }
            // With a matching brace, the element is finished at once and its text skipped. Without
            // one, only the opening brace is skipped and what follows is read as elements of this
            // level.
            if (j < last) {
                aggregate = true;
                finish();
                i = j + 1; // the separator's comma
            }
            continue;
        }
        cur += c;
    }
    finish();
    return out;
}

std::vector<VariablesFile> parseVariablesReply(std::string_view reply)
{
    std::vector<VariablesFile> files;
    bool reading = false;
    for (auto& line : debugReplyLines(reply)) {
        if (!reading) {
            // Everything before the heading is ignored, and reading ends at the symbols that have
            // no type information.
            reading = line == "All defined variables:";
            continue;
        }
        if (line == "Non-debugging symbols:") break;
        if (line.size() >= 5 && startsWith(line, "File") && endsWith(line, ":")) {
            // Removes "File" and the closing colon: "File a.c:" gives " a.c", still with its
            // leading blank.
            files.push_back({line.substr(4, line.size() - 5), {}});
            continue;
        }
        // Declarations belong to the latest file heading, so those before any heading are skipped.
        if (files.empty() || !endsWith(line, ";")) continue;
        // gdb 13 puts the declaration's line number and a tab first.
        std::string decl = line.substr(0, line.size() - 1);
        std::size_t d = 0;
        while (d < decl.size() && std::isdigit(static_cast<unsigned char>(decl[d])))
            ++d;
        if (d > 0 && d < decl.size() && decl[d] == ':') decl = strip(decl.substr(d + 1));
        auto w = splitByChars(decl, " \t\r\n");
        if (w.size() < 2) continue;
        std::string name = w.back();
        std::size_t stars = 0;
        // gdb writes the stars against the name, so they are moved to the type: "12:\tchar
        // **argv;" gives name "argv" and type "char **". Only the word before the name is used as
        // the type, so "static int n" gives "int".
        while (stars < name.size() && name[stars] == '*')
            ++stars;
        std::string type = w[w.size() - 2];
        if (stars) type += " " + std::string(stars, '*');
        files.back().variables.push_back({name.substr(stars), type});
    }
    return files;
}

// ---------------------------------------------------------------------------
// Registers and disassembly

bool parseRegisterLine(std::string_view line, std::string& name, std::string& value,
                       std::string& natural)
{
    // Splits "eflags 0x246 [ ZF PF ]" into "eflags", "0x246" and "[ ZF PF ]". The outputs may
    // already be partly filled when the result is false, so callers must not use them then.
    auto blank = line.find_first_of(" \t");
    if (blank == std::string_view::npos || blank == 0) return false;
    name = std::string(line.substr(0, blank));
    std::string rest = strip(line.substr(blank));
    auto tab = rest.find('\t');
    // A single tab after the name separates the two values. With no tab or several, the raw value
    // ends at the first blank, and the rest, blanks included, is the natural form.
    if (tab != std::string::npos && rest.find('\t', tab + 1) == std::string::npos) {
        value = strip(rest.substr(0, tab));
        natural = strip(rest.substr(tab + 1));
    } else {
        auto sp = rest.find_first_of(" \t");
        if (sp == std::string::npos || sp == 0) return false;
        value = rest.substr(0, sp);
        natural = strip(rest.substr(sp));
    }
    return !value.empty() && !natural.empty();
}

// Accepts only a one-line answer that names both a start and an end, in that order, so a source
// line without code gives no result.
std::optional<LineAddresses> parseInfoLine(std::string_view reply)
{
    auto lines = debugReplyLines(reply);
    if (lines.size() != 1) return std::nullopt;
    const std::string& info = lines[0];
    auto a = info.find("starts at address ");
    auto b = info.find("ends at ");
    if (a == std::string::npos || b == std::string::npos || b < a) return std::nullopt;
    auto word = [&](std::size_t from) {
        auto end = info.find(' ', from);
        return info.substr(from, end == std::string::npos ? std::string::npos : end - from);
    };
    // The offsets are the lengths of the two phrases. "starts at address 0x1139 <main> and ends at
    // 0x1140 <main+7>." gives "0x1139" and "0x1140", each address ending at the next blank.
    LineAddresses found{info, word(a + 18), word(b + 8)};
    if (found.start.empty() || found.end.empty()) return std::nullopt;
    return found;
}
