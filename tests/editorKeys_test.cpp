// Keys typed into a real editor of the main window: pairing, the closing
// brace, Enter's indentation, Tab, the insert key, call-tip keys, completion
// acceptance, the shortcut walk and the window's own shortcuts.
#include "actionManager.h"
#include "editor_fixture.h"

#include "completionEditor.h"
#include "dialogs/searchDlg.h"
#include "editorKeys.h"
#include "layouts/commandChannel.h"
#include "layouts/outlinePanel.h"
#include "layouts/projectPanel.h"
#include "layouts/statusBar.h"
#include "layouts/toolbar.h"
#include "menu.h"
#include "platform/workers.h"

#include <QWheelEvent>

namespace {

// Sends real key events to an editor in the main window and compares the text, the caret and the
// surrounding state with what is expected. Most tests are tables: a document is opened with a
// given text and caret, the keys are sent, and the text is read back, each case in a file of its
// own so that nothing carries over between them. Settings are assigned before the keys that depend
// on them, and shortcuts are rebound directly in the settings table. Work done on a worker thread
// is joined and then flushed before its result is checked.
class Keys : public editor::NoCompletion
{
protected:
    void SetUp() override
    {
        editor::NoCompletion::SetUp();
        settings.EolType = "2";
    }
    // Binds a shortcut of the table to a key value.
    static void bind(const std::string& name, int keyValue)
    {
        // Goes through the whole table, so entries sharing a name would change together, and an
        // unknown name changes nothing without any notice. A key value of 0 is used below to take
        // a shortcut off its key.
        for (ShortKey& k : settings.shortKeyList)
            if (k.name == name) k.keyValue = keyValue;
    }
};

TEST_F(Keys, BracketsAndQuotesPair)
{
    struct Case
    {
        const char* before; // "|" marks the caret
        const char* keys;
        const char* after;
    };
    // Pairing applies before a word, within a string and in a comment alike. In the last case the
    // "x" typed after "(" has to land between the two brackets.
    const Case cases[] = {
        {"|", "(", "(|)"},
        {"|", "[", "[|]"},
        {"|", "{", "{|}"},
        {"|", "\"", "\"|\""},
        {"|word", "(", "(|)word"},
        {"s = \"in |string\";", "(", "s = \"in (|)string\";"},
        {"// note |", "[", "// note [|]"},
        {"f|", "(x", "f(x|)"},
    };
    settings.AutoClose = "ON";
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        std::string text = c.before;
        const auto at = text.find('|');
        // The mark is cut out and its index becomes the caret: "f|" opens as "f" with the caret at
        // 1.
        text.erase(at, 1);
        iup::Ihandle* s = open("pair" + std::to_string(n++) + ".d", text, static_cast<long>(at));
        type(s, c.keys);
        std::string got = this->text(s);
        // Putting the mark back at the caret lets one comparison check both the text and the
        // caret. With "()" and the caret at 1 it gives "(|)".
        got.insert(static_cast<std::size_t>(caret(s)), "|");
        EXPECT_EQ(got, c.after);
    }

    settings.AutoClose = "OFF";
    // A new document is opened after the change of setting, and the bracket must now stay single.
    iup::Ihandle* plain = open("plain.d", "");
    type(plain, "(");
    EXPECT_EQ(text(plain), "(");
}

TEST_F(Keys, BackspaceAndDeleteTakeAnEmptyPairTogether)
{
    settings.AutoClose = "ON";
    struct Case
    {
        const char* text;
        long caret;
        Qt::Key key;
        const char* after;
    };
    // Backspace acts with the caret between the two characters, Delete with the caret in front of
    // the first. A pair with something in it loses only the one character, and Backspace at
    // position 0 does nothing.
    const Case cases[] = {
        {"a()", 2, Qt::Key_Backspace, "a"},  {"a[]", 1, Qt::Key_Delete, "a"},
        {"{}b", 1, Qt::Key_Backspace, "b"},  {"\"\"", 0, Qt::Key_Delete, ""},
        {"(x)", 1, Qt::Key_Backspace, "x)"}, {"()", 0, Qt::Key_Backspace, "()"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        iup::Ihandle* s = open("del" + std::to_string(n++) + ".d", c.text, c.caret);
        key(s, c.key);
        EXPECT_EQ(text(s), c.after);
    }
    // A selection goes as it is, even with the caret inside a pair.
    iup::Ihandle* s = open("sel.d", "(a)");
    // The anchor is at 2 and the caret at 1, so "a" is selected and the caret stands right behind
    // "(". Only the selection may go: "()" has to survive although it is an empty pair afterwards.
    send(s, Sci::SCI_SETSEL, 2, 1);
    key(s, Qt::Key_Backspace);
    EXPECT_EQ(text(s), "()");
}

TEST_F(Keys, ClosingBraceTakesTheIndentationOfItsOpener)
{
    settings.AutoIndent = "ON";
    settings.BraceMatchHighlight = "ON";
    struct Case
    {
        const char* before; // the caret at the end
        const char* after;
        long caretColumn; // after typing "}"
    };
    // In the first case the line has 8 spaces and the "if" that opened the block has 4, so the
    // line is cut back to 4 and the caret ends at column 5. Two tabs under a "{" at column 0
    // disappear altogether.
    const Case cases[] = {
        {"void f()\n{\n    if (a) {\n        b();\n        ",
         "void f()\n{\n    if (a) {\n"
         "        b();\n    }",
         5},
        {"{\n\t\t", "{\n}", 1},
        // A brace after code, in a string or in a comment stays where it was typed.
        {"{\n    b(); ", "{\n    b(); }", 10},
        {"{\n    s = \"", "{\n    s = \"}", 10},
        {"{\n    // ", "{\n    // }", 8},
        {"{\n    /* x */ ", "{\n    /* x */ }", 13},
    };
    // Keeps the rebuilt indentation as spaces; with tabs the expected four spaces would not match.
    settings.TabUseingSpace = "ON";
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        const std::string src = c.before;
        iup::Ihandle* s =
            open("brace" + std::to_string(n++) + ".d", src, static_cast<long>(src.size()));
        type(s, "}");
        EXPECT_EQ(text(s), c.after);
        // Compares the column and not the position, so the expected number does not depend on the
        // length of the lines above.
        EXPECT_EQ(send(s, Sci::SCI_GETCOLUMN, static_cast<std::uintptr_t>(caret(s))),
                  c.caretColumn);
    }
}

// Keys at full speed, no paint between them, and the styles read at every
// key: the document colours as the same text coloured afresh.
TEST_F(Keys, FastTypingColoursAsAFreshColouring)
{
    settings.BraceMatchHighlight = "ON";
    // Automatic pairs would add closing brackets next to the ones typed, and the text would no
    // longer be the listed one.
    settings.AutoClose = "OFF";
    const char* typed[] = {
        "void main() { int x = 1; return; }",
        "void f(string s) { voidx(); int y; }",
        "int a; /* (open) */ void g() {}",
    };
    // Turns the style of each byte into a letter, style 0 into "a", so that two colourings compare
    // as strings and a difference can be read in the failure message.
    auto styles = [](iup::Ihandle* s) {
        std::string r;
        const long n = send(s, Sci::SCI_GETLENGTH);
        for (long p = 0; p < n; ++p)
            r += static_cast<char>('a' +
                                   send(s, Sci::SCI_GETSTYLEAT, static_cast<std::uintptr_t>(p)));
        return r;
    };
    int n = 0;
    for (const char* keys : typed) {
        SCOPED_TRACE(keys);
        const std::string before = "int k;\n\nint m;\n";
        // Position 7 is the empty line between the two declarations, so the typed text has
        // coloured code both before and after it.
        iup::Ihandle* s = open("colour" + std::to_string(n++) + ".d", before, 7);
        // The caret callback (brace highlighting) after every key, as the
        // event loop runs it between keys, and no paint.
        for (const char* k = keys; *k; ++k) {
            QTest::keyClick(iup::widgetOf(s), *k);
            // Delivers only the queued calls, among them the caret callback. A full flush would
            // also paint, and painting makes the control style the text, hiding what this test is
            // after.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        }
        const std::string got = styles(s);
        // Setting the same text again makes the control colour it from the start, which gives the
        // reference to compare with.
        iup::ScintillaSetText(s, text(s));
        EXPECT_EQ(got, styles(s));
    }
}

TEST_F(Keys, BraceTypedElsewhereLeavesTheDocumentAlone)
{
    settings.AutoIndent = "ON";
    const std::string src = "{\n        ";
    iup::Ihandle* s = open("other.d", src, static_cast<long>(src.size()));
    // A "}" already on the line, deeper than its "{", with the caret behind it.
    send(s, Sci::SCI_ADDTEXT, 1, reinterpret_cast<std::intptr_t>("}"));
    const std::string before = text(s);
    const long at = caret(s);

    searchBar->showFind("");
    QWidget* field = iup::widgetOf(searchBar->findList);
    ASSERT_NE(field, nullptr);
    // A compound field passes its focus on to an inner edit, and that one has to receive the key.
    QWidget* edit = field->focusProxy() ? field->focusProxy() : field;
    edit->setFocus();
    iup::Flush();
    // The key must truly go elsewhere, otherwise the test would type a second brace into the
    // document.
    ASSERT_NE(iup::GetFocus(), s);
    QTest::keyClicks(QApplication::focusWidget(), "}");
    iup::Flush();
    EXPECT_EQ(text(s), before);
    EXPECT_EQ(caret(s), at);
}

TEST_F(Keys, EnterKeepsTheIndentationOfTheLineAbove)
{
    settings.AutoIndent = "ON";
    settings.TabUseingSpace = "ON";
    // Position 10 is the end of the first line: 4 spaces and 6 characters.
    iup::Ihandle* s = open("enter.d", "    int a;\nx", 10);
    key(s, Qt::Key_Return);
    EXPECT_EQ(text(s), "    int a;\n    \nx");
    // 10, plus 1 for the line end, plus 4 copied spaces.
    EXPECT_EQ(caret(s), 15);
    // Moving onto a line of another indentation changes nothing.
    key(s, Qt::Key_Down);
    // Comes back to the line made of 4 spaces from one with none, by caret moves without Enter, so
    // neither line may be touched.
    key(s, Qt::Key_Up);
    EXPECT_EQ(text(s), "    int a;\n    \nx");

    iup::Ihandle* flat = open("flat.d", "int a;", 6);
    key(flat, Qt::Key_Return);
    EXPECT_EQ(text(flat), "int a;\n");

    settings.AutoIndent = "OFF";
    // The line above has two spaces, and with the setting off they are not copied.
    iup::Ihandle* off = open("off.d", "  a", 3);
    key(off, Qt::Key_Return);
    EXPECT_EQ(text(off), "  a\n");
}

TEST_F(Keys, TabAndShiftTabIndentAndHoldCompletionBack)
{
    iup::Ihandle* s = open("tab.d", "x", 0);
    key(s, Qt::Key_Tab);
    EXPECT_EQ(text(s), "\tx");
    EXPECT_TRUE(completionSuppressed());
    type(s, "y");
    EXPECT_FALSE(completionSuppressed()); // for one key only
    // The text is now a tab followed by "yx"; position 1 is at the end of the indentation, where
    // Shift+Tab takes the tab away.
    send(s, Sci::SCI_GOTOPOS, 1);
    // Qt reports Shift+Tab as a key of its own, with the modifier still set.
    key(s, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(text(s), "yx");
    EXPECT_TRUE(completionSuppressed());
}

TEST_F(Keys, InsertKeyShowsTheNewModeAndEscapeClosesListAndTip)
{
    iup::Ihandle* s = open("ins.d", "abc");
    key(s, Qt::Key_Insert);
    EXPECT_EQ(send(s, Sci::SCI_GETOVERTYPE), 1);
    EXPECT_EQ(iup::GetAttribute(mainStatusBar->insOvrHandle(), "TITLE"), "OVR");
    key(s, Qt::Key_Insert);
    EXPECT_EQ(iup::GetAttribute(mainStatusBar->insOvrHandle(), "TITLE"), "INS");

    send(s, Sci::SCI_CALLTIPSHOW, 0, reinterpret_cast<std::intptr_t>("f(int a)"));
    // The entries are separated by "^". List and tip are open together, and a single Escape has to
    // close both.
    send(s, Sci::SCI_AUTOCSHOW, 0, reinterpret_cast<std::intptr_t>("abc^abd"));
    key(s, Qt::Key_Escape);
    EXPECT_EQ(send(s, Sci::SCI_AUTOCACTIVE), 0);
    EXPECT_EQ(send(s, Sci::SCI_CALLTIPACTIVE), 0);
}

TEST_F(Keys, CallTipKeys)
{
    // Backspace takes one whole character, and nothing at the very start.
    iup::Ihandle* s = open("tip.d", "f(\xC3\xA9", 4);
    send(s, Sci::SCI_CALLTIPSHOW, 0, reinterpret_cast<std::intptr_t>("f(int a)"));
    key(s, Qt::Key_Backspace);
    EXPECT_EQ(text(s), "f(");
    send(s, Sci::SCI_GOTOPOS, 0);
    send(s, Sci::SCI_CALLTIPSHOW, 0, reinterpret_cast<std::intptr_t>("f(int a)"));
    key(s, Qt::Key_Backspace);
    EXPECT_EQ(text(s), "f(");

    // Ctrl+Insert pins the type tip as a boxed note above the caret's line.
    iup::Ihandle* t = open("pin.d", "int x;\nx = 1;", 8);
    // Holds the text that will be pinned. It is set by hand because the tip is shown here without
    // asking for a type.
    showTypeText() = "int x";
    send(t, Sci::SCI_CALLTIPSHOW, 8, reinterpret_cast<std::intptr_t>("int x"));
    key(t, Qt::Key_Insert, Qt::ControlModifier);
    EXPECT_EQ(send(t, Sci::SCI_CALLTIPACTIVE), 0);
    EXPECT_EQ(iup::GetAttributeId(t, "ANNOTATIONTEXT", 0), "int x");
    EXPECT_EQ(send(t, Sci::SCI_ANNOTATIONGETSTYLE, 0), 41);
    EXPECT_EQ(send(t, Sci::SCI_ANNOTATIONGETVISIBLE), 2);
    // Emptied once the note is placed; the check at the end relies on this, where a text still
    // present shows that nothing was pinned.
    EXPECT_EQ(showTypeText(), "");
    // On the first line there is no line above: nothing happens.
    send(t, Sci::SCI_GOTOPOS, 1);
    showTypeText() = "int x";
    send(t, Sci::SCI_CALLTIPSHOW, 1, reinterpret_cast<std::intptr_t>("int x"));
    key(t, Qt::Key_Insert, Qt::ControlModifier);
    EXPECT_EQ(showTypeText(), "int x");
}

TEST_F(Keys, ChosenCompletionEntryInsertsItsName)
{
    struct Case
    {
        const char* entry;
        bool overwrite;
        const char* after;
    };
    // Only the name goes in: "count :: size_t" is cut before the type and "writeln(T...)(T args)"
    // at its first bracket. The blank entry leaves the typed "co" as it was.
    const Case cases[] = {
        {"count :: size_t", false, "x = count + counter;"},
        {"writeln(T...)(T args)", false, "x = writeln + counter;"},
        {"   ", false, "x = co + counter;"},
        {"count :: size_t", true, "x = count + counter;"},
    };
    const std::string list = "   ^count :: size_t^writeln(T...)(T args)";
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        settings.enableoverwrite = c.overwrite ? "ON" : "OFF";
        // "co" typed before the caret; with overwrite "co|unt2" loses its tail.
        const std::string src = c.overwrite ? "x = count2 + counter;" : "x = co + counter;";
        iup::Ihandle* s = open("list" + std::to_string(n++) + ".d", src, 6);
        // Entries contain spaces, and a space is Scintilla's default separator, which would break
        // them apart.
        send(s, Sci::SCI_AUTOCSETSEPARATOR, '^');
        // The 2 is the number of characters already typed, "co" at 4 and 5, which the chosen name
        // replaces.
        send(s, Sci::SCI_AUTOCSHOW, 2, reinterpret_cast<std::intptr_t>(list.c_str()));
        send(s, Sci::SCI_AUTOCSELECT, 0, reinterpret_cast<std::intptr_t>(c.entry));
        // With no list open, Return would break the line instead of accepting an entry.
        ASSERT_EQ(send(s, Sci::SCI_AUTOCACTIVE), 1);
        key(s, Qt::Key_Return);
        EXPECT_EQ(text(s), c.after);
        EXPECT_TRUE(completionAccepted);
    }
}

TEST_F(Keys, ShortcutsActOnTheEditor)
{
    bind("dupdown", iup::K_CTRL_BIT | 'D');
    bind("dupup", iup::K_CTRL_BIT | iup::K_SHIFT_BIT | 'D');
    bind("delline", iup::K_CTRL_BIT | 'L');
    iup::Ihandle* s = open("short.d", "one\ntwo\n", 5);
    key(s, Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(text(s), "one\ntwo\ntwo\n");
    // The copy went in below, so the caret stays in the original at column 1.
    EXPECT_EQ(caret(s), 5);
    // Up: the caret keeps its column on the lower copy.
    key(s, Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(text(s), "one\ntwo\ntwo\ntwo\n");
    // The caret's line now starts at 8, and column 1 makes it 9.
    EXPECT_EQ(caret(s), 9);
    key(s, Qt::Key_L, Qt::ControlModifier);
    EXPECT_EQ(text(s), "one\ntwo\ntwo\n");

    // Ctrl+S saves, Ctrl+W closes, Ctrl+Tab goes to the next tab.
    type(s, "!");
    key(s, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(docs::readBytes(root / "short.d"), text(s));
    iup::Ihandle* t = open("second.d", "2");
    ASSERT_EQ(getActiveDocument(), doc((root / "second.d").string()));
    key(t, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(getActiveDocument(), doc((root / "short.d").string()));
    // The document was saved above, so closing it has no changes to ask about. The lookup by path
    // then finds nothing.
    key(s, Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(doc((root / "short.d").string()), nullptr);
}

TEST_F(Keys, ReparseLetsTheWalkGoOn)
{
    settings.enableparser = "ON";
    iup::Ihandle* s = open("walk.d", "module walk;\n");
    ASSERT_TRUE(outlineView->reparse(getActiveDocument()));
    // The length is passed separately and must match the text: "void late(){" has 12 characters.
    // Appended by message, the function is in the text while the cached tree still lacks it.
    send(s, Sci::SCI_APPENDTEXT, 12, reinterpret_cast<std::intptr_t>("void late(){"));
    send(s, Sci::SCI_APPENDTEXT, 1, reinterpret_cast<std::intptr_t>("}"));
    // Looks in the cached tree and not in the text, so it turns true only after a re-parse has
    // delivered its result.
    auto hasLate = [&] {
        CASTtree tree = cachedParseTree((root / "walk.d").string());
        if (!tree) return false;
        for (const auto& child : tree->children)
            if (child->name == "late") return true;
        return false;
    };
    ASSERT_FALSE(hasLate());

    // A shortcut listed before reparse on the same key ends the walk there.
    bind("dupdown", iup::K_F2);
    key(s, Qt::Key_F2);
    // Waits for a re-parse that might have been started after all; without the wait the next check
    // could pass merely by being early.
    platform::joinWorkers();
    iup::Flush();
    EXPECT_FALSE(hasLate());
    // The text had two lines, and the duplicated one makes three, which shows that the first
    // shortcut did run.
    EXPECT_EQ(send(s, Sci::SCI_GETLINECOUNT), 3);

    // One listed after it runs as well.
    bind("dupdown", 0);
    bind("outlinewindow", iup::K_F2);
    ASSERT_EQ(iup::GetAttribute(outlineWindowMenuItem, "VALUE"), "ON");
    key(s, Qt::Key_F2);
    platform::joinWorkers(); // the re-parse runs on a worker
    // The worker has finished by now; the flush handles what it handed back to the main thread.
    iup::Flush();
    EXPECT_TRUE(hasLate());
    // The menu item was on before the key, so its change shows that the walk went past the
    // re-parse.
    EXPECT_EQ(iup::GetAttribute(outlineWindowMenuItem, "VALUE"), "OFF");
}

// Custom tools run through the Tools menu's command, with the item it makes.
TEST_F(Keys, CustomToolKeysRunTheToolsMenuCommand)
{
    std::vector<std::string> ran;
    // Replaces the real command with a recorder, so no program is started. The lambda refers to
    // the local list, which is why the command is removed again at the end of the test.
    setWindowCommand("runCustomToolItem_cb", [&](iup::Ihandle* item) {
        ran.push_back(iup::GetAttribute(item, "TITLE"));
        return iup::DEFAULT;
    });
    settings.customTools[1] = {"fmt", "/usr/bin/true", "%f%", "OFF"};
    settings.customTools[2] = {"nameonly", "", "", "OFF"};
    iup::Ihandle* s = open("tool.d", "x", 0);
    key(s, Qt::Key_F1, Qt::ControlModifier | Qt::ShiftModifier);
    key(s, Qt::Key_F2, Qt::ControlModifier | Qt::ShiftModifier);
    // Ctrl+Shift+F1 stands for entry 1 and F2 for entry 2; the second has just a name, and its key
    // must run nothing.
    EXPECT_EQ(ran, std::vector<std::string>{"#1. fmt"});
    EXPECT_EQ(text(s), "x"); // both keys consumed
    setWindowCommand("runCustomToolItem_cb", nullptr);
}

TEST_F(Keys, LineNumberMarginFollowsTheLineCount)
{
    settings.LineMargin = "ON";
    settings.FixedLineMargin = "OFF";
    std::string src;
    for (int i = 1; i < 99; ++i)
        src += "x\n";
    // 98 lines with an end and a last one without make 99, the largest count with two digits.
    src += "x";
    iup::Ihandle* s = open("margin.d", src, static_cast<long>(src.size()));
    // The width is worked out as digits times the default font size plus one, so the expectation
    // holds for any font size.
    const long size = send(s, Sci::SCI_STYLEGETSIZE, Sci::STYLE_DEFAULT) + 1;
    ASSERT_EQ(send(s, Sci::SCI_GETMARGINWIDTHN, 0), 2 * size);
    // The hundredth line needs a third digit.
    key(s, Qt::Key_Return);
    EXPECT_EQ(send(s, Sci::SCI_GETMARGINWIDTHN, 0), 3 * size);
    key(s, Qt::Key_Backspace);
    key(s, Qt::Key_Backspace);
    EXPECT_EQ(send(s, Sci::SCI_GETMARGINWIDTHN, 0), 2 * size);
}

// The main dialog's own shortcuts, with the focus outside any editor.
TEST_F(Keys, WindowShortcutsWithoutAnEditor)
{
    open("win.d", "x");
    iup::Ihandle* tree = projectTree->getTreeHandle();
    iup::SetFocus(tree);
    iup::Flush();
    QWidget* w = QApplication::focusWidget();
    ASSERT_NE(w, nullptr);

    // F11 closes the left window, F8 opens it again and switches its tabs.
    ASSERT_EQ(iup::GetInt(leftTabs, "VALUEPOS"), 0);
    QTest::keyClick(w, Qt::Key_F11);
    iup::Flush();
    EXPECT_EQ(iup::GetAttribute(outlineWindowMenuItem, "VALUE"), "OFF");
    EXPECT_EQ(iup::GetInt(leftSplit, "VALUE"), 0);
    // The focus is looked up again, because closing the left window hides the tree that had it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F8);
    iup::Flush();
    EXPECT_EQ(iup::GetAttribute(outlineWindowMenuItem, "VALUE"), "ON");
    EXPECT_GT(iup::GetInt(leftSplit, "VALUE"), 0);
    EXPECT_EQ(iup::GetInt(leftTabs, "VALUEPOS"), 1);

    // Ctrl+N: a new untitled document.
    const std::size_t before = openDocuments.size();
    // IGNORE tells that the window consumed the key; Ctrl+Q below gets DEFAULT and is left to
    // further handling.
    EXPECT_EQ(mainDialog_K_ANY(mainDialog, iup::K_CTRL_BIT | 'N'), iup::IGNORE);
    EXPECT_EQ(openDocuments.size(), before + 1);
    EXPECT_EQ(mainDialog_K_ANY(mainDialog, iup::K_CTRL_BIT | 'Q'), iup::DEFAULT);
}

TEST_F(Keys, WheelEndsAutoScroll)
{
    settings.MiddleScroll = "ON";
    iup::Ihandle* s = open("wheel.d", "x");
    // Started directly, so the test does not depend on the middle button; the assertion makes sure
    // there is something to end.
    layout::startAutoScroll();
    ASSERT_TRUE(layout::autoScrolling());
    QWidget* w = iup::widgetOf(s);
    // An angle of 120 is one notch of an ordinary wheel.
    QWheelEvent wheel(QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &wheel);
    iup::Flush();
    EXPECT_FALSE(layout::autoScrolling());
}

} // namespace
