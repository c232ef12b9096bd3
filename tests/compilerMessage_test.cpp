// Compiler message lines as ldc2, ldmd2 and gdc print them here, and the
// lines around them that are no message.
#include "compilerMessage.h"

#include <gtest/gtest.h>

namespace {

using S = MessageSeverity;

// Feeds raw compiler lines to parseCompilerMessage and compares every part of the result, then
// passes parsed messages on to numberedNotes. In the first test a row holds a line and either its
// expected parts or just false for a line that is no message. The parser also gives offsets into
// the line, which have to cut out the same path and text. The second test depends on the order of
// the messages, because the numbering follows it.
TEST(CompilerMessage, MessageLineForms)
{
    struct Case
    {
        const char* line;
        bool ok;
        // The defaults let a row for a line that is no message stop after false.
        const char* path = "";
        // Column 0 means that the line gave none.
        int line_ = 0, column = 0;
        S severity = S::error;
        const char* text = "";
    } cases[] = {
        // ldc2 and ldmd2: no column by default, with -vcolumns one.
        {"err.d(4): Error: cannot implicitly convert expression `\"a\"` of type `string` to `int`",
         true, "err.d", 4, 0, S::error,
         "Error: cannot implicitly convert expression `\"a\"` of type `string` to `int`"},
        {"/tmp/cm/err.d(4,13): Error: cannot implicitly convert", true, "/tmp/cm/err.d", 4, 13,
         S::error, "Error: cannot implicitly convert"},
        {"warn.d(5,30): Warning: statement is not reachable", true, "warn.d", 5, 30, S::warning,
         "Warning: statement is not reachable"},
        {"warn.d(4,13): Deprecation: function `warn.g` is deprecated", true, "warn.d", 4, 13,
         S::deprecation, "Deprecation: function `warn.g` is deprecated"},
        {"tpl.d(3): Error: template instance `tpl.f!string` error instantiating", true, "tpl.d", 3,
         0, S::error, "Error: template instance `tpl.f!string` error instantiating"},
        // A continuation names the line and no kind: it counts as an error.
        {"imp.d(2):        Expected 'nothere.d' or 'nothere/package.d' in one of the following",
         true, "imp.d", 2, 0, S::error,
         "       Expected 'nothere.d' or 'nothere/package.d' in one of the following"},
        // A folder with parentheses in its name.
        {"p (2)/e.d(4): Error: y", true, "p (2)/e.d", 4, 0, S::error, "Error: y"},
        {"p (2)/e.d:4:13: error: cannot", true, "p (2)/e.d", 4, 13, S::error, "error: cannot"},
        // ldc2 --verror-style=gnu, and gdc.
        {"err.d:4: Error: cannot implicitly convert", true, "err.d", 4, 0, S::error,
         "Error: cannot implicitly convert"},
        {"err.d:4:13: error: cannot implicitly convert expression ‘\"a\"’ of type ‘string’", true,
         "err.d", 4, 13, S::error,
         "error: cannot implicitly convert expression ‘\"a\"’ of type ‘string’"},
        {"warn.d:4:13: warning: function ‘warn.g’ is deprecated [-Wdeprecated]", true, "warn.d", 4,
         13, S::warning, "warning: function ‘warn.g’ is deprecated [-Wdeprecated]"},
        {"imp.d:2:8: note: Expected 'nothere.d' or 'nothere/package.d'", true, "imp.d", 2, 8,
         S::note, "note: Expected 'nothere.d' or 'nothere/package.d'"},
        // The old prefix makes any message a warning.
        {"warning - /a/b.d(12): something", true, "/a/b.d", 12, 0, S::warning, "something"},
        {"warning - /a/b.d(12): Error: e", true, "/a/b.d", 12, 0, S::warning, "Error: e"},
        // No message: lines without a file, the linker's, and broken groups.
        {"Error: warnings are treated as errors", false},
        {"       Use -wi if you wish to treat warnings only as informational.", false},
        {"import path[0] = /usr/lib/ldc/x86_64-linux-gnu/include/d", false},
        {"/usr/bin/ld: undef.o: in function `_Dmain':", false},
        {"undef.d:(.text._Dmain+0x5): undefined reference to `_D5undef1fFZv'", false},
        {"collect2: error: ld returned 1 exit status", false},
        {"Error: /usr/bin/cc failed with status: 1", false},
        {"err.d:4:13: cannot, no kind", false},
        {"a.d): Error: no open", false},
        {"a.d(x): Error: no number", false},
        {"a.d(4,): Error: no column", false},
        {"(3): nothing before", false},
        {"", false},
    };
    for (const auto& c : cases) {
        const std::string l = c.line;
        const auto m = parseCompilerMessage(l);
        // Ends the test on a mismatch, because the checks below read the result.
        ASSERT_EQ(m.has_value(), c.ok) << l;
        if (!m) continue;
        EXPECT_EQ(m->path, c.path) << l;
        EXPECT_EQ(m->line, c.line_) << l;
        EXPECT_EQ(m->column, c.column) << l;
        EXPECT_EQ(m->severity, c.severity) << l;
        // Everything but an error counts as a warning here, so notes and deprecations do too.
        EXPECT_EQ(m->warning(), c.severity != S::error) << l;
        EXPECT_EQ(m->text, c.text) << l;
        // The spans point at the same parts of the line.
        EXPECT_EQ(l.substr(m->pathStart, m->pathEnd - m->pathStart), m->path) << l;
        // The text runs to the end of the line. For "warning - /a/b.d(12): something" the path
        // spans 10 to 16 and the text starts at 22, so the old prefix is skipped but still counted
        // in the offsets.
        EXPECT_EQ(l.substr(m->textStart), m->text) << l;
    }
}

TEST(CompilerMessage, NotesNumberTheMessagesOfOneLine)
{
    std::vector<CompilerMessage> messages;
    for (const char* l : {"m.d(3): Error: one", "m.d(3,4): Error: two", "m.d:3:1: note: three",
                          "m.d(7): Deprecation: old", "m.d(3): Error: back", "m.d(0): Error: none",
                          "warning - m.d(1): w"})
        messages.push_back(*parseCompilerMessage(l));
    const auto notes = numberedNotes(messages);
    struct Expected
    {
        // Notes count lines from 0 and compilers from 1: m.d(3) becomes 2 and m.d(1) becomes 0.
        int line;
        const char* text;
        bool warning;
    } expected[] = {
        {2, "[1] Error: one", false},  {2, "[2] Error: two", false},
        {2, "[3] note: three", true},  {6, "[1] Deprecation: old", true},
        {2, "[1] Error: back", false}, {0, "[1] w", true},
    };
    // The loop below runs over the notes and reads expected by the same index, so the sizes have
    // to agree first.
    ASSERT_EQ(notes.size(), std::size(expected));
    for (std::size_t i = 0; i < notes.size(); ++i) {
        EXPECT_EQ(notes[i].line, expected[i].line) << i;
        EXPECT_EQ(notes[i].text, expected[i].text) << i;
        // The note "three" counts as a warning although its line also carries two errors: the flag
        // belongs to the single message.
        EXPECT_EQ(notes[i].warning(), expected[i].warning) << i;
    }
}

} // namespace
