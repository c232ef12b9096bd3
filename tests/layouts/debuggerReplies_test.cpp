// Reply texts as gdb 13 prints them for programs built by ldc2 -g.
#include "layouts/debugger.h"

#include <gtest/gtest.h>

namespace {

// Feeds fixed reply texts to the functions that read gdb's answers and compares the results, with
// no debugger and no window. One function turns a raw reply into logical lines; others pick
// frames, breakpoints, variables, aggregate members and registers out of lines or whole replies.
// The remaining checks cover the helpers for environment references and program paths. Most tests
// walk a table whose rows hold an input and its expected parts, with empty texts where nothing can
// be read.
TEST(DebugReply, LogicalLines)
{
    struct Case
    {
        const char* reply;
        const char* joined;
    };
    // The prompt is dropped after other text but kept when it is the whole reply. CR LF and a lone
    // CR both end a line, and empty lines vanish, so "a\r\n\r\nb\rc" gives three lines. An
    // indented line with nothing before it to join is lost.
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
    for (const auto& c : cases)
        EXPECT_EQ(splitDebugReply(c.reply), c.joined) << c.reply;
}

TEST(DebugReply, PromptEndsOnlyAtTheLastFiveCharacters)
{
    EXPECT_TRUE(endsWithPrompt("x\n(gdb)"));
    EXPECT_FALSE(endsWithPrompt("print \"(gdb\") x"));
    // The last five characters here are "gdb) ", so a blank after the prompt is enough to fail.
    EXPECT_FALSE(endsWithPrompt("(gdb) "));
    // This text is shorter than the prompt, so the comparison must not start before its beginning.
    EXPECT_FALSE(endsWithPrompt("gdb)"));
}

TEST(DebugReply, FrameTitles)
{
    struct Case
    {
        const char* title;
        std::vector<std::string> parts; // file, line, number, function
    };
    // Backslashes in the file become slashes. A frame that names a library instead of a file and
    // line gives no parts at all, and neither does a title without a leading number.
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
    EXPECT_EQ(frameNumberOf("x#1"), "");
}

TEST(DebugReply, BreakpointRows)
{
    struct Case
    {
        const char* reply;
        const char *id, *line, *path;
    };
    // The number comes from the line that reports the new breakpoint, so the note about breakpoint
    // 2 still yields 3. A reply with several locations names no single file, which leaves only the
    // id.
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

TEST(DebugReply, VariableTitlesReadBack)
{
    struct Case
    {
        const char* line;
        const char *name, *type, *value;
    };
    // A display number such as "1: " is not part of the name. The type is optional, but without a
    // name the value is dropped as well, as in " = 3".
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
        // The title is rebuilt from name, type and value alone, so a line that began with a
        // display number can't come back unchanged; lines without a name are left out too.
        if (*c.name && std::string_view(c.line).substr(0, 2) != "1:") {
            EXPECT_EQ(variableTitle(v), c.line);
        }
    }
}

TEST(DebugReply, AggregateMembers)
{
    // Commas and braces split members only outside quotes and nested braces. The quoted text in
    // name and the character '{' in c would otherwise break the count of six.
    auto els = splitBraceValue(
        "{x = 1, inner = {a = 2, d = nan(0x8000000000000)}, arr = {[0] = 0, [1] = 7}, "
        "name = \"a, b {x} = y\", c = 123 '{', [3] = 5}");
    ASSERT_EQ(els.size(), 6u);
    EXPECT_EQ(els[0].rawName, "x");
    EXPECT_EQ(els[0].value, "1");
    EXPECT_EQ(els[1].rawName, " inner"); // the blank after the comma stays
    EXPECT_EQ(els[1].value, "{...}");
    EXPECT_EQ(els[2].value, "{...}");
    EXPECT_EQ(els[3].rawName, " name");
    EXPECT_EQ(els[3].value, "\"a, b {x} = y\"");
    EXPECT_EQ(els[4].value, "123 '{'");
    EXPECT_EQ(els[5].rawName, " [3]");

    auto plain = splitBraceValue("{0, 7, {1, 2}}");
    ASSERT_EQ(plain.size(), 3u);
    // hasEquals tells a plain array element from a named member.
    EXPECT_FALSE(plain[0].hasEquals);
    EXPECT_EQ(plain[1].value, "7");
    EXPECT_EQ(plain[2].value, "{...}");

    EXPECT_TRUE(splitBraceValue("{}").empty());
    // An unmatched brace is dropped, the rest still read.
    auto broken = splitBraceValue("{a = {1, b = 2}");
    // Only that something is returned is required here, not which members.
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
    // Blanks or a tab separate the columns, and the third takes the rest of the line with its
    // inner blanks. A line with just two columns is refused.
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
        if (!c.ok) continue;
        EXPECT_EQ(n, c.name);
        EXPECT_EQ(v, c.value);
        EXPECT_EQ(nat, c.natural);
    }
}

TEST(DebugReply, DebuggerPathAndTarget)
{
    const std::map<std::string, std::string> env = {{"TOOLS", "/opt/t"}, {"X", "%TOOLS%"}};
    EXPECT_EQ(expandEnvironmentReferences("%TOOLS%/gdb:%TOOLS%", {{"TOOLS", "/opt/t"}}),
              "/opt/t/gdb:/opt/t");
    // Unknown names keep their percent signs, and the lookup is case sensitive, so %tools% doesn't
    // find TOOLS.
    EXPECT_EQ(expandEnvironmentReferences("%NONE%/gdb", env), "%NONE%/gdb");
    EXPECT_EQ(expandEnvironmentReferences("%tools%/gdb", env), "%tools%/gdb");

    // Only the last extension goes. A dot in a directory name or at the start of the file name
    // doesn't count as one.
    EXPECT_EQ(programOfSource("/a/b.c.d"), "/a/b.c");
    EXPECT_EQ(programOfSource("/a.x/b"), "/a.x/b");
    EXPECT_EQ(programOfSource("/a/.hidden"), "/a/.hidden");
}

TEST(DebugReply, ValueAfterDisplayNumber)
{
    EXPECT_EQ(valueAfterColon("1: count = (int) 3"), "count = (int) 3");
    EXPECT_EQ(valueAfterColon("count = 3"), "count = 3");
    // A colon that ends the text has no value after it, so the whole text comes back.
    EXPECT_EQ(valueAfterColon("File /a.d:"), "File /a.d:");
}

} // namespace
