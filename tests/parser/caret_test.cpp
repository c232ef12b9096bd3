// The readers of the text around the caret, on a real editor control styled by the D lexer.
#include "parser/autocompletionD.h"
#include "parser/parser.h"

#include <QApplication>
#include <Qsci/qsciscintillabase.h>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Widgets need a living QApplication. GoogleTest runs SetUp() before the first test and TearDown()
// after the last, so the application outlives each editor a test creates.
class QtEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // QApplication keeps a reference to argc and uses argv for its whole life, so these must
        // not be locals that end with this function.
        static int argc = 1;
        static char name[] = "caret_tests";
        static char* argv[] = {name, nullptr};
        app = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override { app.reset(); }
    std::unique_ptr<QApplication> app;
};
// Registration happens while globals are initialised, before the tests are run; GoogleTest takes
// ownership of the object.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// The control as the readers see it.
class EditorText : public CaretText
{
public:
    explicit EditorText(const std::string& text)
    {
        // The lexer has to be set and the text loaded before styling is requested. The explicit
        // request, from 0 to -1 for the end, is needed because the control is never shown and the
        // readers depend on its styles.
        editor.SendScintilla(QsciScintillaBase::SCI_SETLEXERLANGUAGE, 0UL, "d");
        editor.SendScintilla(QsciScintillaBase::SCI_SETTEXT, 0UL, text.c_str());
        editor.SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0UL, -1L);
    }
    int32_t length() const override { return send(QsciScintillaBase::SCI_GETLENGTH); }
    int charAt(int32_t p) const override
    {
        // The mask keeps the value between 0 and 255, so a byte of a multi-byte character never
        // comes back negative.
        return send(QsciScintillaBase::SCI_GETCHARAT, p) & 0xFF;
    }
    int styleAt(int32_t p) const override { return send(QsciScintillaBase::SCI_GETSTYLEAT, p); }
    int32_t lineFromPosition(int32_t p) const override
    {
        return send(QsciScintillaBase::SCI_LINEFROMPOSITION, p);
    }
    int32_t positionFromLine(int32_t l) const override
    {
        return send(QsciScintillaBase::SCI_POSITIONFROMLINE, l);
    }
    int32_t caretPosition() const override { return caret; }
    bool listActive() const override { return listShown; }
    void cancelList() override { listShown = false; }
    CASTtree documentTree() const override { return tree; }

    // Stands for the completion list: a test raises it, and cancelList() lowers it.
    bool listShown = false;
    // Set by the tests directly; the control's own caret is not consulted.
    int32_t caret = 0;
    CASTtree tree;

private:
    int32_t send(unsigned int message, long arg = 0) const
    {
        // SendScintilla() is not const, though the messages sent through here only ask for values;
        // the cast lets the const readers use it.
        return static_cast<int32_t>(const_cast<QsciScintillaBase&>(editor).SendScintilla(
            message, static_cast<unsigned long>(arg), 0L));
    }
    QsciScintillaBase editor;
};

// The text with "|" marking the caret, and the caret's position.
std::pair<std::string, int32_t> caretText(std::string marked)
{
    // Without a mark the caret is at the end of the text. With one, removing it leaves everything
    // before unchanged, so its index is the caret: "foo(bar|" gives 7.
    const size_t bar = marked.find('|');
    if (bar == std::string::npos) return {marked, static_cast<int32_t>(marked.size())};
    marked.erase(bar, 1);
    return {marked, static_cast<int32_t>(bar)};
}

TEST(Caret, LexerStylesAreTheOnesReadersExpect)
{
    EditorText e("/* b */ // l\nx = \"s\";");
    // Position 0 is in the block comment, 9 in the line comment and 18 on the "s" inside the
    // quotes. The readers tell comments and strings by these style numbers, so another numbering
    // would mislead them.
    EXPECT_EQ(e.styleAt(0), 1);
    EXPECT_EQ(e.styleAt(9), 2);
    EXPECT_EQ(e.styleAt(18), 10);
}

TEST(Caret, WordBeforeThePosition)
{
    // Reading goes backwards from the caret and stops at an open parenthesis, an operator or the
    // line's start. Index brackets remain as an empty pair, while a call's parentheses disappear:
    // "a[i + 1].b(x, y).c" becomes "a[].b.c".
    const std::pair<const char*, const char*> cases[] = {
        {"foo(bar|", "bar"},
        {"x = a.b|", "a.b"},
        {"arr[i].len|", "arr[].len"},
        {"y = a[i + 1].b(x, y).c|", "a[].b.c"},
        {"first.\nsecond.x|", "second.x"},
        {"/* note */ a.|", ""},            // after a block comment the line is shadowed
        {"if (!obj.|", "obj."},            // a negating "!" ends the word
        {"x = to!int.max|", "to!int.max"}, // a template's does not
        {"call(\"a.b\", c.|", "c."},       // strings are skipped
        {"m[k[0]].v|", "m[].v"},           // nested brackets collapse
        {"abc|.def", "abc"},
        {"|", ""},
    };
    for (const auto& [marked, word] : cases) {
        const auto [text, caret] = caretText(marked);
        EditorText e(text);
        EXPECT_EQ(getWordBeforePos(e, caret).word, word) << marked;
    }
}

TEST(Caret, CallContextAndParameterNumber)
{
    struct Case
    {
        const char* marked;
        const char* name;
        int param;
    };
    // The number is one more than the commas at the call's own level: in "f(a, g(b), c" there are
    // two, giving 3, and g is already closed. No open call gives an empty name and 0.
    const Case cases[] = {
        {"  f(a, g(b), c|", "f", 3}, {"x.call(1|", "call", 1}, {"run(a, |", "run", 2},
        {"nothing here|", "", 0},    {"done(a)|", "", 0},
    };
    for (const auto& c : cases) {
        const auto [text, caret] = caretText(c.marked);
        EditorText e("int before;\n" + text);
        // The line before has 12 characters with its line break. A start other than 0 exposes a
        // reader that confuses offsets in the line with positions in the document.
        const int32_t lineStart = 12;
        const auto atCaret = findCallContextAtCaret(e, lineStart + caret);
        EXPECT_EQ(atCaret.name, c.name) << c.marked;
        EXPECT_EQ(atCaret.paramNumber, c.param) << c.marked;
        const auto inText = findCallContextInText(e, lineStart, text.substr(0, caret));
        EXPECT_EQ(inText.name, c.name) << c.marked;
        EXPECT_EQ(inText.paramNumber, c.param) << c.marked;
        // Without a line start the caret's line is the one read.
        e.caret = lineStart + caret;
        EXPECT_EQ(findCallContextInText(e, -1, text.substr(0, caret)).openPosition,
                  inText.openPosition)
            << c.marked;
        // Only an open call has a parenthesis to point at; both readers must then name the same
        // position in the document.
        if (c.param) {
            EXPECT_EQ(e.charAt(atCaret.openPosition), '(') << c.marked;
            EXPECT_EQ(inText.openPosition, atCaret.openPosition) << c.marked;
        }
    }
}

TEST(Caret, ImportStatementsIdentifiersAndComments)
{
    // The keyword must be a whole word, so "imported" fails, and a semicolon before the caret has
    // ended the import. A tab after the keyword is as good as a blank.
    const std::pair<const char*, bool> imports[] = {
        {"import std.|", true}, {"static import std.|", true}, {"import std.stdio; x.|", false},
        {"imported.|", false},  {"/* import */ x.|", false},   {"import\tstd.|", true},
    };
    for (const auto& [marked, expected] : imports) {
        const auto [text, caret] = caretText(marked);
        EditorText e(text);
        EXPECT_EQ(isImportStatement(e, caret), expected) << marked;
    }

    EditorText ident("foo.bar(x) /* c */");
    EXPECT_EQ(getIdentifierEndPos(ident, 0), 3);
    EXPECT_EQ(getIdentifierEndPos(ident, 4), 7);
    // Position 11 is the "/" that opens the comment. No identifier starts there, so the end equals
    // the start.
    EXPECT_EQ(getIdentifierEndPos(ident, 11), 11);

    EditorText mixed("/* c */ x // y\n\"s\" z");
    EXPECT_TRUE(isCommentOrStringPos(mixed, 8, false)); // shadowed by the block comment
    EXPECT_TRUE(isCommentOrStringPos(mixed, 12, false));
    // The last argument decides whether strings count: position 16 lies inside the quotes and
    // changes with it. Position 19, behind the closed string, is false even with strings counted.
    EXPECT_TRUE(isCommentOrStringPos(mixed, 16, true));
    EXPECT_FALSE(isCommentOrStringPos(mixed, 16, false));
    EXPECT_FALSE(isCommentOrStringPos(mixed, 19, true));
}

TEST(Caret, ImportedModuleUnderTheCaret)
{
    // The caret selects one name from a comma list, and for "io = std.stdio" the module is the
    // right-hand side. A dotted name outside an import gives an empty text, and an import inside a
    // comment does not reach the next line.
    const std::pair<const char*, const char*> cases[] = {
        {"import std.stdio, std.str|ing;", "std.string"},
        {"import std.st|dio, std.string;", "std.stdio"},
        {"import |std.stdio;", "std.stdio"},
        {"static import core.mem|ory;", "core.memory"},
        {"import io = std.std|io;", "std.stdio"},
        {"int x = std.str|ing;", ""},
        {"// import a.b;\nint q = a.|b;", ""},
    };
    for (const auto& [marked, module] : cases) {
        const auto [text, caret] = caretText(marked);
        EditorText e(text);
        EXPECT_EQ(getImportedModuleAtPos(e, caret), module) << marked;
    }
}

TEST(Caret, CompletionContextOfATypedCharacter)
{
    const std::string text =
        "module m;\nclass K { int k; }\nvoid main() {\n    K obj;\n    obj\n}\n";
    EditorText e(text);
    e.tree = CASTtree(parseText(text, "/tmp/m.d"));
    const auto caret = static_cast<int32_t>(text.rfind("obj") + 3);

    // The typed character is passed separately and is not yet in the text. A dot therefore asks
    // for the members of "obj", while "x" below is joined to the word before the caret as "objx".
    auto member = getCompletionContext(e, ".", caret);
    EXPECT_TRUE(member.memberMode);
    EXPECT_EQ(member.parts, std::vector<std::string>{"obj"});
    EXPECT_EQ(member.line, 5);
    // Checked with ASSERT because the next line reads through the pointer.
    ASSERT_TRUE(member.scope);
    EXPECT_EQ(member.scope->name, "main");

    auto typing = getCompletionContext(e, "x", caret);
    EXPECT_FALSE(typing.memberMode);
    EXPECT_EQ(typing.parts, std::vector<std::string>{"objx"});

    // An open list stops a plain request, not a member request; "(" closes it.
    e.listShown = true;
    EXPECT_TRUE(getCompletionContext(e, "x", caret).parts.empty());
    EXPECT_FALSE(getCompletionContext(e, ".", caret).parts.empty());
    // Raised again so that the list found closed below was closed by this request and not by an
    // earlier one.
    e.listShown = true;
    auto tip = getCompletionContext(e, "(", caret);
    EXPECT_TRUE(tip.callTipMode);
    EXPECT_FALSE(e.listShown);
    EXPECT_EQ(tip.parts, std::vector<std::string>{"obj"});
}

} // namespace
