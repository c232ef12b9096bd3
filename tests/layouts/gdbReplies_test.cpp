// Reply texts as gdb 13 prints them for programs built by ldc2 -g (replies
// as the reader hands them on: stripped, the prompt last).
#include "layouts/gdbReplies.h"

#include <gtest/gtest.h>

namespace {

TEST(DebugReply, LogicalLines)
{
    // The joined text is what remains after the reply is cut into lines and wrapped lines are put
    // back together.
    struct Case
    {
        const char* reply;
        const char* joined;
    };
    // A prompt after other text is dropped, but a reply that is nothing but the prompt comes back
    // as it is. CR LF, a lone CR and the UTF-8 line separator U+2028 count as line ends, and empty
    // lines vanish. An indented line belongs to the line before it, so one that opens the reply
    // has nothing to join and is discarded.
    const Case cases[] = {
        {"(gdb)", "(gdb)"},
        {"1: count = 7\n(gdb)", "1: count = 7"},
        {"a\r\n\r\nb\rc\n(gdb)", "a\nb\nc"},
        // A frame wrapped by the debugger: the continuation joins its line.
        {"#0  f (a=1,\n    b=2) at /s/x.d:3\n#1  0x1 in main () at /s/x.d:9\n(gdb)",
         "#0  f (a=1, b=2) at /s/x.d:3\n#1  0x1 in main () at /s/x.d:9"},
        {"   lost continuation\nfirst\n(gdb)", "first"},
        {"x\xE2\x80\xA8y", "x\ny"},
    };
    // The rows share one assertion, so the streamed reply is what tells which row failed.
    for (const auto& c : cases)
        EXPECT_EQ(splitDebugReply(c.reply), c.joined) << c.reply;
}

TEST(DebugReply, PromptEndsOnlyAtTheLastFiveCharacters)
{
    EXPECT_TRUE(endsWithPrompt("x\n(gdb)"));
    // The bracket and the letters are there, but a quote splits them and more text follows, so a
    // search for a part of the prompt would be fooled.
    EXPECT_FALSE(endsWithPrompt("print \"(gdb\") x"));
    // One trailing blank is enough to hide the prompt, so text has to be stripped before it is
    // tested.
    EXPECT_FALSE(endsWithPrompt("(gdb) "));
    // Four characters are shorter than the prompt; the check must answer false here and not look
    // before the start of the text.
    EXPECT_FALSE(endsWithPrompt("gdb)"));
}

TEST(DebugReply, FrameTitles)
{
    struct Case
    {
        const char* title;
        // An empty list means the title does not name a numbered frame with a source position.
        std::vector<std::string> parts; // file, line, number, function
    };
    const Case cases[] = {
        {"#1  0x000055555556765e in _Dmain (args=...) at /src/demo/app2.d:40",
         {"/src/demo/app2.d", "40", "1", "0x000055555556765e in _Dmain (args=...)"}},
        {"#0  _Dmain () at /w/app.d:15", {"/w/app.d", "15", "0", "_Dmain ()"}},
        // Numbers of two digits are followed by one blank only.
        {"#10 0x0000555555555177 in _D3rec4deepFiZi (n=10) at /src/demo/rec.d:6",
         {"/src/demo/rec.d", "6", "10", "0x0000555555555177 in _D3rec4deepFiZi (n=10)"}},
        {"#2  0x1 in f () at C:\\src\\a.d:3", {"C:/src/a.d", "3", "2", "0x1 in f ()"}},
        {"#0  0x00007ffff7a in __libc_start_call_main () from /lib/libc.so.6", {}},
        {"main () at x.d:3", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(splitFrameTitle(c.title), c.parts) << c.title;
    EXPECT_EQ(frameNumberOf("#13 0x1 in f"), "13");
    // The "#" has to be the first character; one further along does not start a frame number.
    EXPECT_EQ(frameNumberOf("x#1"), "");
}

TEST(DebugReply, BreakpointRows)
{
    struct Case
    {
        const char* reply;
        // These are compared as text, and an empty string stands for something the reply does not
        // give.
        const char *id, *line, *path;
    };
    // The id comes from the line that really sets the breakpoint, so the row with the note must
    // yield 3 and not the 2 mentioned earlier. A breakpoint with several locations is reported
    // without the "file ..., line ..." part: its id is filled while line and path stay empty, so a
    // filled id does not promise a position.
    const Case cases[] = {
        {"Breakpoint 1 at 0x23df: file /work/app.d, line 15.\n(gdb)", "1", "15", "/work/app.d"},
        {"Breakpoint 2 at 0x40c8: file C:\\src\\app.d, line 14.", "2", "14", "C:/src/app.d"},
        // A note before the breakpoint holds " at" first.
        {"Note: breakpoint 2 also set at pc 0x13534.\nBreakpoint 3 at 0x13534: file /s/a.d, "
         "line 17.\n(gdb)",
         "3", "17", "/s/a.d"},
        {"Breakpoint 2 at 0x13707: app2.d:13. (2 locations)\n(gdb)", "2", "", ""},
        {"No symbol table is loaded.", "", "", ""},
    };
    for (const auto& c : cases) {
        BreakpointRow r = parseBreakpointReply(c.reply);
        EXPECT_EQ(r.id, c.id) << c.reply;
        EXPECT_EQ(r.line, c.line) << c.reply;
        EXPECT_EQ(r.path, c.path) << c.reply;
    }
}

// Checks both directions: a line is taken apart into name, type and value, and the title built
// from these must equal the line again.
TEST(DebugReply, VariableTitlesReadBack)
{
    struct Case
    {
        const char* line;
        const char *name, *type, *value;
    };
    // The type is the bracketed text right after the equals sign and ends at the first ") ".
    // Without brackets it is empty, as for "[2] = 7". A line without an equals sign, or with no
    // name before it, leaves the three fields empty.
    const Case cases[] = {
        {"count = (int) 3", "count", "int", "3"},
        {"1: count = (int) 3", "count", "int", "3"},
        {"[2] = 7", "[2]", "", "7"},
        {"s = (app.S) {...}", "s", "app.S", "{...}"},
        {"p = (int *) 0x4d20", "p", "int *", "0x4d20"},
        // A value holding ") " does not move the type's end.
        {"name = (string) \"x) y\"", "name", "string", "\"x) y\""},
        {"no equals here", "", "", ""},
        {" = 3", "", "", ""},
    };
    for (const auto& c : cases) {
        VarObject v = parseVarLine(c.line);
        EXPECT_EQ(v.name, c.name) << c.line;
        EXPECT_EQ(v.type, c.type) << c.line;
        EXPECT_EQ(v.value, c.value) << c.line;
        // Two kinds of rows cannot be rebuilt: those that did not parse, and the one starting with
        // "1:", because the parser drops the display number and the title would be "count = (int)
        // 3".
        if (*c.name && std::string_view(c.line).substr(0, 2) != "1:") {
            EXPECT_EQ(variableTitle(v), c.line);
        }
    }
}

TEST(DebugReply, AggregateMembers)
{
    // Commas, braces and equals signs also occur here inside a string, a character literal and
    // nested records. Splitting must happen just at the commas of the outer level, which leaves
    // six members.
    auto els = splitBraceValue(
        "{x = 1, inner = {a = 2, d = nan(0x8000000000000)}, arr = {[0] = 0, [1] = 7}, "
        "name = \"a, b {x} = y\", c = 123 '{', [3] = 5}");
    // ASSERT ends the test on a wrong count, so the indexing below never reads past the end.
    ASSERT_EQ(els.size(), 6u);
    EXPECT_EQ(els[0].rawName, "x");
    EXPECT_EQ(els[0].value, "1");
    EXPECT_EQ(els[1].rawName, " inner"); // the blank after the comma stays
    // A nested record or array is reduced to this placeholder; its own members are not listed at
    // this level.
    EXPECT_EQ(els[1].value, "{...}");
    EXPECT_EQ(els[2].value, "{...}");
    EXPECT_EQ(els[3].rawName, " name");
    EXPECT_EQ(els[3].value, "\"a, b {x} = y\"");
    // The quoted brace must not count as an opening one, or the member after it would be
    // swallowed.
    EXPECT_EQ(els[4].value, "123 '{'");
    EXPECT_EQ(els[5].rawName, " [3]");

    // Array elements print without names, so hasEquals tells them from named members. The value
    // loses the blank after the comma, unlike rawName above.
    auto plain = splitBraceValue("{0, 7, {1, 2}}");
    ASSERT_EQ(plain.size(), 3u);
    EXPECT_FALSE(plain[0].hasEquals);
    EXPECT_EQ(plain[1].value, "7");
    EXPECT_EQ(plain[2].value, "{...}");

    // Empty braces give no element at all, not a single empty one.
    EXPECT_TRUE(splitBraceValue("{}").empty());
    // An unmatched brace is dropped, the rest still read.
    auto broken = splitBraceValue("{a = {1, b = 2}");
    // Just the survival of something is required here; how the damaged text is divided is left
    // open.
    ASSERT_FALSE(broken.empty());
}

TEST(DebugReply, RegisterLines)
{
    struct Case
    {
        const char* line;
        bool ok;
        const char *name, *value, *natural;
    };
    // A register line needs three columns, parted by blanks or tabs. The third runs to the end of
    // the line and keeps its inner blanks, as in "[ PF ZF IF ]". A line with two columns is
    // refused, like the prompt.
    const Case cases[] = {
        {"rax            0x555555555180      93824992235904", true, "rax", "0x555555555180",
         "93824992235904"},
        {"eflags         0x246               [ PF ZF IF ]", true, "eflags", "0x246",
         "[ PF ZF IF ]"},
        {"rip\t0x1\t0x1 <_Dmain+4>", true, "rip", "0x1", "0x1 <_Dmain+4>"},
        {"(gdb)", false, "", "", ""},
        {"fs_base        0x0", false, "", "", ""},
    };
    for (const auto& c : cases) {
        std::string n, v, nat;
        EXPECT_EQ(parseRegisterLine(c.line, n, v, nat), c.ok) << c.line;
        // After a refusal the output strings are not checked, so callers should not count on their
        // contents.
        if (!c.ok) continue;
        EXPECT_EQ(n, c.name);
        EXPECT_EQ(v, c.value);
        EXPECT_EQ(nat, c.natural);
    }
}

TEST(DebugReply, ValueAfterDisplayNumber)
{
    EXPECT_EQ(valueAfterColon("1: count = (int) 3"), "count = (int) 3");
    EXPECT_EQ(valueAfterColon("count = 3"), "count = 3");
    // A colon with nothing behind it does not cut the text, otherwise the result would be empty.
    EXPECT_EQ(valueAfterColon("File /a.d:"), "File /a.d:");
}

TEST(DebugReply, PrintAndWhatisValues)
{
    struct Case
    {
        const char *reply, *value;
    };
    // What stands before the first " = " is removed, whether "$1" or "type". The later equals
    // signs inside a record belong to the value. A reply without a value gives "?", so the result
    // is never empty in these rows.
    const Case cases[] = {
        {"$1 = 3\n(gdb)", "3"},
        {"type = app.S\n(gdb)", "app.S"},
        {"$5 = (int *) 0x7fffffffe1b4\n(gdb)", "(int *) 0x7fffffffe1b4"},
        {"$1 = {x = 1, inner = {a = 2}, arr = {[0] = 0, [1] = 7, [2] = 0}, name = \"a, b {x} = "
         "y\"}\n(gdb)",
         "{x = 1, inner = {a = 2}, arr = {[0] = 0, [1] = 7, [2] = 0}, name = \"a, b {x} = y\"}"},
        // A failure says so on the error stream only.
        {"(gdb)", "?"},
        {"No symbol table is loaded.\n(gdb)", "?"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(valueOfReply(c.reply), c.value) << c.reply;
}

TEST(DebugReply, TheProgramsEndAndItsStops)
{
    const char* exitedWithCode =
        "Starting program: /tmp/w/spin \n[Thread debugging using libthread_db enabled]\nUsing "
        "host libthread_db library \"/lib/x86_64-linux-gnu/libthread_db.so.1\".\n[Inferior 1 "
        "(process 21775) exited with code 03]\n(gdb)";
    // The thread notice above is bracketed too, so brackets alone do not mark the end of the
    // program.
    EXPECT_EQ(programExitNotice(exitedWithCode),
              "[Inferior 1 (process 21775) exited with code 03]");
    EXPECT_EQ(programExitNotice("Continuing.\n[Inferior 1 (process 4711) exited normally]\n(gdb)"),
              "[Inferior 1 (process 4711) exited normally]");
    // A killed program is not reported as an exit, although the line has the same shape.
    EXPECT_FALSE(programExitNotice("[Inferior 1 (process 4711) killed]\n(gdb)"));
    EXPECT_FALSE(programExitNotice("Breakpoint 1, _Dmain () at /w/app.d:15\n15\t    count = "
                                   "add(count, 4);\n(gdb)"));

    const char* segv =
        "Starting program: /tmp/w/spin crash\n[Thread debugging using libthread_db enabled]\n\n"
        "Program received signal SIGSEGV, Segmentation fault.\n0x00005555555551fb in _Dmain "
        "(args=...) at /tmp/w/spin.d:8\n8\t        *p = 1;\n(gdb)";
    // The reason starts after "Program received " and keeps the lines that follow, without the
    // prompt.
    EXPECT_EQ(stopReason(segv, ""), "signal SIGSEGV, Segmentation fault.\n0x00005555555551fb in "
                                    "_Dmain (args=...) at /tmp/w/spin.d:8\n8\t        *p = 1;");
    // gdb says this on its error stream; a fault comes first wherever it stands.
    EXPECT_EQ(stopReason("(gdb)", "The program is not being run."),
              "The program is not being run.");
    EXPECT_EQ(stopReason("The program is not being run.", "signal SIGABRT, Aborted."),
              "signal SIGABRT, Aborted.");
    // SIGINT is how a running program is interrupted, so it counts as a plain stop and gives no
    // reason.
    EXPECT_EQ(stopReason("Program received signal SIGINT, Interrupt.\n(gdb)", ""), "");
}

TEST(DebugReply, BannerAndErrorNotices)
{
    // The text stops in the middle of the last line so that the checks below can append a program
    // name and what gdb says about it.
    const std::string banner =
        "GNU gdb (Debian 13.1-3) 13.1\nCopyright (C) 2023 Free Software Foundation, Inc.\n"
        "For help, type \"help\".\nType \"apropos word\" to search for commands related to "
        "\"word\"...\nReading symbols from ./";
    EXPECT_FALSE(lacksDebuggingSymbols(banner + "app...\n(gdb)"));
    EXPECT_TRUE(
        lacksDebuggingSymbols(banner + "plain...\n(No debugging symbols found in ./plain)\n(gdb)"));
    // The notice is also recognised in lower case and on the same line as the file name.
    EXPECT_TRUE(lacksDebuggingSymbols("Reading symbols from a...(no debugging symbols found)"));

    // The dropped line starts with a line number and a tab. The next check has the same ending but
    // no number, so it is a real error and stays; it also gains a line end.
    EXPECT_EQ(withoutMissingSourceNotices(
                  "48\t../sysdeps/unix/sysv/linux/clock_nanosleep.c: No such file or directory.\n"
                  "No symbol \"nosuch\" in current context.\n"),
              "No symbol \"nosuch\" in current context.\n");
    EXPECT_EQ(withoutMissingSourceNotices("/w/gone.d: No such file or directory."),
              "/w/gone.d: No such file or directory.\n");
}

TEST(DebugReply, BacktraceFramesOutermostFirst)
{
    // Frames from #10 on are followed by one blank only.
    std::string reply = "#0  _D3rec4deepFiZi (n=0) at /tmp/w/rec.d:4\n";
    // Adds #1 to #12; with #0 before and #13 after, the reply holds 14 frames.
    for (int n = 1; n <= 12; ++n)
        reply += "#" + std::to_string(n) + (n < 10 ? "  " : " ") +
                 "0x000055555555517b in _D3rec4deepFiZi (n=" + std::to_string(n) +
                 ") at /tmp/w/rec.d:5\n";
    reply += "#13 0x000055555555519e in _Dmain () at /tmp/w/rec.d:9\n(gdb)";
    auto frames = backtraceFrames(debugReplyLines(reply));
    ASSERT_EQ(frames.size(), 14u);
    EXPECT_EQ(frames.front(), "#13 0x000055555555519e in _Dmain () at /tmp/w/rec.d:9");
    EXPECT_EQ(frames.back(), "#0  _D3rec4deepFiZi (n=0) at /tmp/w/rec.d:4");
    // The order is reversed, so index 3 counts down from #13 to #10, the first number with a
    // single blank. Part 2 of the title is the frame number.
    EXPECT_EQ(splitFrameTitle(frames[3])[2], "10");

    // A line that is no frame goes with the frame above it.
    EXPECT_EQ(backtraceFrames(debugReplyLines(
                  "#0  _D3rec4deepFiZi (n=0) at /tmp/w/rec.d:4\n(More stack frames follow...)\n"
                  "(gdb)")),
              std::vector<std::string>{
                  "#0  _D3rec4deepFiZi (n=0) at /tmp/w/rec.d:4 (More stack frames follow...)"});
    EXPECT_TRUE(backtraceFrames(debugReplyLines("No stack.")).empty());
}

TEST(DebugReply, LocalsAndDisplays)
{
    auto locals = displayVariables(
        "s = {x = 1, inner = {a = 2}, arr = {[0] = 0, [1] = 7, [2] = 0}, name = \"a, b {x} = "
        "y\"}\ncount = 3\nptr = 0x7fffffffe0f4\n(gdb)");
    ASSERT_EQ(locals.size(), 3u);
    // Without a type in the reply the title has no brackets, and a record shows as the
    // placeholder.
    EXPECT_EQ(variableTitle(locals[0]), "s = {...}");
    EXPECT_EQ(variableTitle(locals[1]), "count = 3");
    EXPECT_EQ(variableTitle(locals[2]), "ptr = 0x7fffffffe0f4");

    // A display keeps its number and format; a typed value loses its type.
    auto shown = displayVariables("1: ptr = (int *) 0x7fffffffe0f4\n2: /x count = 0x3\n(gdb)");
    ASSERT_EQ(shown.size(), 2u);
    // The number stays in the name here, whereas parseVarLine drops it.
    EXPECT_EQ(shown[0].name, "1: ptr");
    EXPECT_EQ(shown[0].value, "0x7fffffffe0f4");
    EXPECT_EQ(shown[1].name, "2: /x count");
    EXPECT_EQ(shown[1].value, "0x3");
    EXPECT_TRUE(displayVariables("No locals.\n(gdb)").empty());

    EXPECT_EQ(displayNumberOf("12: s = (app.S) {...}"), "12");
    EXPECT_EQ(displayNumberOf("x = (int) 1"), "");
    // Digits count as a display number when a colon follows them; here they are the name itself.
    EXPECT_EQ(displayNumberOf("12 = 3"), "");

    // undisplay answers with the prompt alone when it did its job.
    EXPECT_TRUE(answerLines("(gdb)").empty());
    EXPECT_EQ(answerLines("No display number 9.\n(gdb)"),
              std::vector<std::string>{"No display number 9."});
}

TEST(DebugReply, VariablesByFile)
{
    // The first file holds a declaration spread over several lines, and the closing section lists
    // symbols that belong to no file. That section must neither become a fourth file nor add to
    // the variables of the last one.
    const char* reply = "All defined variables:\n\nFile ./csu/../csu/abi-note.c:\n71:\tstatic "
                        "const struct {\n    Elf64_Nhdr nhdr;\n    char name[4];\n    int32_t "
                        "desc[4];\n} __abi_tag;\n\nFile ./inet/../nss/getXXbyYY.c:\n89:\tstatic "
                        "char *buffer;\n86:\tstatic __libc_lock_t lock;\n\nFile /tmp/w/rec.d:\n"
                        "1:\tint _D3rec8gcounteri;\n\nNon-debugging symbols:\n0x000055555555437c  "
                        "__abi_tag\n(gdb)";
    auto files = parseVariablesReply(reply);
    ASSERT_EQ(files.size(), 3u);
    // The title is what follows "File" without the final colon, so its leading blank remains.
    EXPECT_EQ(files[1].title, " ./inet/../nss/getXXbyYY.c");
    ASSERT_EQ(files[1].variables.size(), 2u);
    // Variables keep the order of the reply, 89 before 86. For "static char *buffer;" the storage
    // word is dropped and the star goes to the type, leaving "buffer" as the name.
    EXPECT_EQ(files[1].variables[0].name, "buffer");
    EXPECT_EQ(files[1].variables[0].type, "char *");
    EXPECT_EQ(files[1].variables[1].name, "lock");
    EXPECT_EQ(files[1].variables[1].type, "__libc_lock_t");
    EXPECT_EQ(files[2].title, " /tmp/w/rec.d");
    ASSERT_EQ(files[2].variables.size(), 1u);
    EXPECT_EQ(files[2].variables[0].name, "_D3rec8gcounteri");
    EXPECT_EQ(files[2].variables[0].type, "int");
    EXPECT_TRUE(parseVariablesReply("No symbol table is loaded.\n(gdb)").empty());
}

TEST(DebugReply, SourceLineAddresses)
{
    auto line = parseInfoLine("Line 15 of \"/tmp/w/app.d\" starts at address 0x5555555563df "
                              "<_Dmain+79> and ends at 0x5555555563ef <_Dmain+95>.\n(gdb)");
    ASSERT_TRUE(line);
    EXPECT_EQ(line->start, "0x5555555563df");
    EXPECT_EQ(line->end, "0x5555555563ef");
    // Searching backwards from position 0 can match only at the very start, so this tests the
    // prefix.
    EXPECT_EQ(line->text.rfind("Line 15 of", 0), 0u);
    // This reply does hold an address, but the line has no code and so no range; it must give no
    // result.
    EXPECT_FALSE(parseInfoLine("Line 3 of \"/tmp/w/rec.d\" is at address 0x55555555515b "
                               "<_D3rec4deepFiZi+11> but contains no code.\n(gdb)"));
    EXPECT_FALSE(parseInfoLine("(gdb)"));
}

} // namespace
