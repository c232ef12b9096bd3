// What the debugger's text replies say, read into records: logical lines,
// values, frames, breakpoints, variables and aggregates, registers, source
// line addresses, the program's end and stop reasons, and the notices of the
// error stream. Pure text processing: no widget, no process, any thread.
// The shapes are those gdb 13 prints for programs built by ldc2 -g.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One variable shown by the panel.
struct VarObject
{
    std::string type;
    std::string name;
    std::string value; // "{...}": an aggregate whose members are not shown yet
};

// The rules by which replies, and the titles made from them, are read.
namespace gdbText {
// The text without the white space at its ends.
std::string strip(std::string_view text);
// The position of the first (last) occurrence of the piece when it lies after
// the text's first character; npos otherwise.
std::size_t findAfterFirst(std::string_view text, std::string_view piece);
std::size_t rfindAfterFirst(std::string_view text, std::string_view piece);
} // namespace gdbText

// ---------------------------------------------------------------------------
// Lines and values

// The reply's logical lines joined with "\n": empty lines dropped, lines
// that begin with a blank appended to the line before, a final prompt
// dropped when something else came before it.
std::string splitDebugReply(std::string_view reply);
std::vector<std::string> debugReplyLines(std::string_view reply);
// The logical lines of an answer; none when it is the prompt alone (the
// answer of a command that succeeded silently).
std::vector<std::string> answerLines(std::string_view reply);
// True when the text ends with the debugger's prompt.
bool endsWithPrompt(std::string_view text);
// The text less a final prompt.
std::string withoutPrompt(std::string_view text);
// The value of a "print" or "whatis" reply ("$1 = 42" -> "42", "type = int"
// -> "int"); "?" when the reply holds none.
std::string valueOfReply(std::string_view reply);

// ---------------------------------------------------------------------------
// The start, the program's end and stops

// True when the banner says the program carries no debugging symbols.
bool lacksDebuggingSymbols(std::string_view banner);
// "[Inferior 1 (process N) exited normally]" or "... exited with code NN]"
// when the reply says the program has ended; nothing otherwise.
std::optional<std::string> programExitNotice(std::string_view reply);
// The stop by a fault (SIGSEGV, SIGFPE, SIGABRT) or "The program is not being
// run.", from the reply or else the error text, up to the end less the
// prompt; empty when neither says so.
std::string stopReason(std::string_view reply, std::string_view errorText);
// The error text less gdb's notices that a library's source is not here
// ("71\t../sysdeps/...: No such file or directory."), one line each.
std::string withoutMissingSourceNotices(std::string_view errorText);

// ---------------------------------------------------------------------------
// Frames

// "file", "line", "number", "function" of a backtrace line such as
// "#1  0x40a0 in main (argc=1) at /src/app.d:12"; empty for anything else.
std::vector<std::string> splitFrameTitle(std::string_view title);
// The digits after the leading "#"; empty when there are none.
std::string frameNumberOf(std::string_view title);
// The frame titles of a backtrace's logical lines, outermost first (the
// order the tree is built in): each "#" line with the lines below it that
// continue it.
std::vector<std::string> backtraceFrames(const std::vector<std::string>& lines);

// ---------------------------------------------------------------------------
// Breakpoints

// A breakpoint reply's row: id, line, full path (each empty when missing).
struct BreakpointRow
{
    std::string id, line, path;
};
BreakpointRow parseBreakpointReply(std::string_view reply);

// ---------------------------------------------------------------------------
// Variables

// The text after the first ": " of a title that has " = " and ": " after its
// first character; the title itself otherwise.
std::string valueAfterColon(const std::string& title);
// name + " = " + ("(" + type + ") ") + value.
std::string variableTitle(const VarObject& v);
// A variable title read back (display number dropped).
VarObject parseVarLine(std::string_view line);
// The display number of a watch title ("12: s = ..." -> "12"); empty for a
// member's title.
std::string displayNumberOf(std::string_view title);
// The "name = value" lines of a locals, arguments or display reply, in its
// order, their types left empty (they take a question of their own); an
// aggregate's value is "{...}".
std::vector<VarObject> displayVariables(std::string_view reply);

// One element of an aggregate value "{a = 1, b = {...}, [0] = 3}" before its
// type is looked up: the text before " = " as it stands (blank after a comma
// kept), the value, and whether it was a nested aggregate.
struct BraceElement
{
    std::string rawName; // empty for an element without " = "
    std::string value;   // "{...}" for a nested aggregate
    bool hasEquals = false;
};
// Quoted texts ("..." and '...', with backslash escapes) are kept whole.
std::vector<BraceElement> splitBraceValue(std::string_view value);

// The variables of an "info variables" reply, by file.
struct DeclaredVariable
{
    std::string name;
    std::string type; // the word before the name, with its pointer stars
};
struct VariablesFile
{
    std::string title; // as gdb prints it after "File" (its leading blank kept)
    std::vector<DeclaredVariable> variables;
};
std::vector<VariablesFile> parseVariablesReply(std::string_view reply);

// ---------------------------------------------------------------------------
// Registers and disassembly

// One line of "info registers": name, value, natural value; false when the
// line does not have those columns.
bool parseRegisterLine(std::string_view line, std::string& name, std::string& value,
                       std::string& natural);

// An "info line" reply: its one line and the addresses where the line's code
// starts and ends.
struct LineAddresses
{
    std::string text, start, end;
};
std::optional<LineAddresses> parseInfoLine(std::string_view reply);
