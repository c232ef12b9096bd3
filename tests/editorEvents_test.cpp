// The editor's events in the real main window: the caret (brace highlight,
// current word, indentation), the save point, the mouse (brace pairs, word
// selection, the context menus, go to definition) and zoom.
#include "actionManager.h"
#include "editor_fixture.h"

#include "dialogs/searchDlg.h"
#include "editorEvents.h"
#include "layouts/debugger.h"
#include "layouts/outlinePanel.h"
#include "layouts/statusBar.h"
#include "layouts/table.h"
#include "menu.h"
#include "parser/ast.h"
#include "platform/process.h"
#include "support/tempDir.h"
#include "windowParts.h"

#include <QAbstractScrollArea>
#include <QImage>

#include <deque>
#include <optional>

namespace {

// Drives the editor's callbacks in the main window, some called directly with a line, a column and
// a position, others reached through simulated clicks and keys. The fixture turns text positions
// into viewport pixels and flushes after a click, so a test reads the outcome back through
// Scintilla messages, element attributes or painted pixels. Settings are shared globals, mostly
// assigned before a document is opened; where MultiSelection changes later, setGlobalSetting is
// called on the open document. A derived fixture compiles a program once for its suite and ends
// the debugger before the rest is torn down.
class Events : public editor::NoCompletion
{
protected:
    void SetUp() override
    {
        editor::NoCompletion::SetUp();
        // Assigned before a test opens a document; the expected texts below count on line ends of
        // a single \n.
        settings.EolType = "2";
    }
    // Mouse events go to the viewport of a Qt scroll area, not to its frame, and the pixel
    // coordinates used here are relative to it. The cast is unchecked, so the handle must be an
    // editor's.
    static QWidget* viewport(iup::Ihandle* s)
    {
        return static_cast<QAbstractScrollArea*>(iup::widgetOf(s))->viewport();
    }
    // The middle of the character at pos, in the viewport.
    static QPoint pointOf(iup::Ihandle* s, long pos)
    {
        // Scintilla gives the top left corner of the character. Two pixels to the right keeps the
        // point off the boundary with the character before, and half a line height centres it
        // vertically. The position has to be scrolled into view for the point to be clickable.
        const int x = static_cast<int>(send(s, Sci::SCI_POINTXFROMPOSITION, 0, pos));
        const int y = static_cast<int>(send(s, Sci::SCI_POINTYFROMPOSITION, 0, pos));
        const int h = static_cast<int>(send(s, Sci::SCI_TEXTHEIGHT, 0));
        return {x + 2, y + h / 2};
    }
    static void click(iup::Ihandle* s, Qt::MouseButton b, Qt::KeyboardModifiers mods, QPoint at)
    {
        // QTest sends both the press and the release, so handlers of either one run; the flush
        // then lets queued work finish before the test looks at the result.
        QTest::mouseClick(viewport(s), b, mods, at);
        iup::Flush();
    }
    // Whether the character at pos is painted in the brace highlight's colour.
    static bool braceLit(iup::Ihandle* s, long pos)
    {
        QWidget* v = viewport(s);
        v->repaint();
        const QImage image = v->grab().toImage();
        const QPoint p = pointOf(s, pos);
        // Samples three pixels above the middle of the line, near the character's left edge, where
        // background is expected rather than a stroke of the bracket. The match is exact, so it
        // depends on braceBack being set to the same green, "0 255 0".
        return image.pixelColor(p.x(), p.y() - 3) == QColor(0, 255, 0);
    }
};

TEST_F(Events, CaretMovesLightTheBracePair)
{
    // Both settings have to be in place before the document is opened below.
    settings.BraceMatchHighlight = "ON";
    settings.colorSettings.braceBack = "0 255 0";
    // f(a) "(" /* ( */ x(
    const std::string src = "f(a) \"(\" /* ( */ x(";
    struct Case
    {
        long caret;
        std::vector<long> lit;
    };
    // The brackets of the text are at 1, 3, 6 (string), 12 (comment) and 18 (unmatched, the last
    // character). A caret at 4 has the ")" at 3 just before it, so 1 and 3 light up; a caret at 19
    // is the end of the text.
    const Case cases[] = {
        {4, {1, 3}}, // after ")": its pair
        {2, {1, 3}}, // between "(" and "a": the brace before wins
        {7, {}},     // in the string
        {13, {}},    // inside the comment
        {19, {}},    // after an unmatched "("
    };
    iup::Ihandle* s = open("braces.d", src);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caret);
        CScintilla_caret_cb(s, 0, static_cast<int>(c.caret), static_cast<int>(c.caret));
        // Checks the five brackets for each caret, so a highlight left over from the case before
        // fails as well as a missing one. The text is one line, which is why column and position
        // are the same number in the call above.
        for (long p : {1L, 3L, 6L, 12L, 18L})
            EXPECT_EQ(braceLit(s, p), std::count(c.lit.begin(), c.lit.end(), p) == 1) << p;
    }
    // Through the keyboard: the caret moved by an arrow key.
    send(s, Sci::SCI_GOTOPOS, 3);
    key(s, Qt::Key_Right);
    EXPECT_TRUE(braceLit(s, 1));
}

TEST_F(Events, CaretMovesMarkTheCurrentWordWithoutTakingTheFocus)
{
    settings.HighlightCurrentWord = "ON";
    iup::Ihandle* s = open("word.d", "count = counter + count;", 0);
    key(s, Qt::Key_Right);
    // Indicator 8 carries the current-word marks. Asking for its value at one position tells
    // whether the occurrence covering that position is marked.
    auto marked = [&](long pos) { return send(s, Sci::SCI_INDICATORVALUEAT, 8, pos) != 0; };
    EXPECT_TRUE(marked(0));
    EXPECT_TRUE(marked(18));
    EXPECT_FALSE(marked(8)); // counter is another word
    // The status bar counts from 1: the Right key took the caret from column 0 to 1, shown as 2.
    EXPECT_EQ(iup::GetAttribute(mainStatusBar->lineColHandle(), "TITLE"), "1      x2    ");

    // A caret moved from the find bar leaves the focus there.
    searchBar->showFind("");
    iup::SetFocus(searchBar->findList);
    iup::Flush();
    iup::Ihandle* focused = iup::GetFocus();
    // Without this the comparison further down would prove nothing, since the editor would already
    // have the focus.
    ASSERT_NE(focused, s);
    // Position 9 lies inside "counter" (8 to 14), so the marks must leave both occurrences of
    // "count" and move there. SCI_GOTOPOS moves the caret without taking the focus.
    send(s, Sci::SCI_GOTOPOS, 9);
    CScintilla_caret_cb(s, 0, 9, 9);
    EXPECT_EQ(iup::GetFocus(), focused);
    EXPECT_TRUE(marked(8));
    EXPECT_FALSE(marked(0));
}

TEST_F(Events, OnlyTheCaretMoveAfterEnterIndents)
{
    settings.AutoIndent = "ON";
    iup::Ihandle* s = open("indent.d", "    a;\nb;", 7);
    // The flag is a global shared with the key handling, so it is put into a known state first.
    enterPressed = false;
    CScintilla_caret_cb(s, 1, 0, 7); // a click
    EXPECT_EQ(text(s), "    a;\nb;");
    enterPressed = true;
    CScintilla_caret_cb(s, 1, 0, 7);
    EXPECT_EQ(text(s), "    a;\n\tb;");
    // The callback uses the flag up; were it to stay set, the next plain caret move would indent
    // too.
    EXPECT_FALSE(enterPressed);
}

TEST_F(Events, TheModifiedMarkFollowsTheControl)
{
    // The file name itself starts with a star, which separates the mark from the name: a modified
    // document shows two stars, and removing the mark must take just one.
    iup::Ihandle* s = open("*star.d", "x");
    const int pos = iup::GetChildPos(mainDocumentTabs, s);
    auto title = [&] { return iup::GetAttributeId(mainDocumentTabs, "TABTITLE", pos); };
    EXPECT_EQ(title(), "*star.d");
    EXPECT_FALSE(doc((root / "*star.d").string())->isModified());
    type(s, "y");
    EXPECT_EQ(title(), "**star.d");
    EXPECT_TRUE(doc((root / "*star.d").string())->isModified());
    ASSERT_TRUE(doc((root / "*star.d").string())->saveFile());
    iup::Flush();
    EXPECT_EQ(title(), "*star.d"); // the file's own star stays
    type(s, "z");
    // Saving made "y" the save point. Typing "z" leaves it and the undo returns to it, so the mark
    // disappears without a second save.
    key(s, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(title(), "*star.d");
    EXPECT_EQ(getActiveDocument()->getTitle(), "*star.d");
}

TEST_F(Events, InsideTheInnermostBracePair)
{
    struct Case
    {
        const char* text;
        long pos;
        const char* selected; // null: nothing
    };
    // In the first text the brackets are at 1, 6, 8 and 9. Position 7 is within the inner pair and
    // 2 only within the outer one, while 6, on the inner "(" itself, already counts as inside. The
    // later cases step over a closed pair and over a brace in a string.
    const Case cases[] = {
        {"g(x, h(y))", 7, "y"},  {"g(x, h(y))", 2, "x, h(y)"}, {"g(x, h(y))", 6, "y"},
        {"a (b) c", 6, nullptr}, {"{ (b) c }", 6, " (b) c "},  {"{ \"}\" x }", 6, " \"}\" x "},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        iup::Ihandle* s = open("pair" + std::to_string(n++) + ".d", c.text);
        // Clears the selection first, so that a refused call can be told from a successful one by
        // the empty selected text.
        send(s, Sci::SCI_SETEMPTYSELECTION, 0);
        EXPECT_EQ(selectInsideBraces(s, c.pos), c.selected != nullptr);
        EXPECT_EQ(iup::GetAttribute(s, "SELECTEDTEXT"), c.selected ? c.selected : "");
    }

    // Unbalanced braces by the hundred thousand take one pass, not one per brace.
    const std::string big = "{" + std::string(200000, '(') + "x}";
    // The text is 200003 characters long and the "x" is at size - 2, or 200001. The unmatched "("
    // are passed over until the "{" at 0 answers the final "}", giving a selection from 1 to
    // 200002.
    iup::Ihandle* s = open("big.d", big);
    ASSERT_TRUE(selectInsideBraces(s, static_cast<long>(big.size()) - 2));
    EXPECT_EQ(iup::GetAttribute(s, "SELECTIONPOS"), "1:" + std::to_string(big.size() - 1));

    // Ctrl and the middle button do it where the mouse is.
    iup::Ihandle* m = open("mouse.d", "g(x, h(y))");
    click(m, Qt::MiddleButton, Qt::ControlModifier, pointOf(m, 2));
    EXPECT_EQ(iup::GetAttribute(m, "SELECTEDTEXT"), "x, h(y)");
    // A middle click can also paste, so the text is compared too.
    EXPECT_EQ(text(m), "g(x, h(y))");
}

TEST_F(Events, MiddleReleaseSelectsEveryOccurrenceOfTheWord)
{
    settings.MultiSelection = "ON";
    iup::Ihandle* s = open("multi.d", "foo bar foo foobar obj.foo");
    getActiveDocument()->setGlobalSetting(false);
    // Position 9 is in the second "foo". The three selections are those at 0, 8 and 23: "foobar"
    // is a different word, while the dot in "obj.foo" ends one.
    click(s, Qt::MiddleButton, Qt::NoModifier, pointOf(s, 9));
    EXPECT_EQ(send(s, Sci::SCI_GETSELECTIONS), 3);
    EXPECT_EQ(text(s), "foo bar foo foobar obj.foo"); // nothing pasted
}

// The three menus by where the right button was released.
TEST_F(Events, ContextMenusByZone)
{
    settings.BookmarkMargin = settings.FoldMargin = settings.LineMargin = "ON";
    iup::Ihandle* s = open("menus.d", "void f()\n{\n}\n");
    // Margin 0 holds the line numbers, 1 the bookmarks and 2 the folds. The click positions are
    // built from these widths, so they hold for any font size.
    const int w0 = static_cast<int>(send(s, Sci::SCI_GETMARGINWIDTHN, 0));
    const int w1 = static_cast<int>(send(s, Sci::SCI_GETMARGINWIDTHN, 1));
    const int w2 = static_cast<int>(send(s, Sci::SCI_GETMARGINWIDTHN, 2));
    struct Menu
    {
        std::vector<std::string> titles, inactive;
    };
    std::vector<Menu> shown;
    std::string choose;
    // Answers popups in place of a user: it records the titles, and the disabled ones separately,
    // then picks the item whose title equals choose. Separators are skipped, as they carry no
    // title worth comparing.
    iup::ScopedResponder responder([&](const iup::PopupRequest& r) {
        iup::PopupAnswer a;
        if (r.kind != iup::PopupKind::Menu) return a;
        Menu m;
        for (int i = 0; i < iup::GetChildCount(r.element); ++i) {
            iup::Ihandle* item = iup::GetChild(r.element, i);
            if (iup::GetClassName(item) == "separator") continue;
            const std::string t = iup::GetAttribute(item, "TITLE");
            m.titles.push_back(t);
            if (iup::GetAttribute(item, "ACTIVE") == "NO") m.inactive.push_back(t);
            if (t == choose) a.item = item;
        }
        shown.push_back(m);
        return a;
    });
    using V = std::vector<std::string>;
    const int y = 5;
    click(s, Qt::RightButton, {}, {w0 / 2, y});
    EXPECT_TRUE(shown.empty());
    click(s, Qt::RightButton, {}, {w0 + w1 / 2, y});
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].titles, V{"Bookmark"});
    // The pixel where the bookmark margin ends and the fold margin starts belongs to neither zone,
    // so the count of menus stays at 1.
    click(s, Qt::RightButton, {}, {w0 + w1, y}); // the boundary
    EXPECT_EQ(shown.size(), 1u);
    click(s, Qt::RightButton, {}, {w0 + w1 + w2 / 2, y});
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].titles, (V{"Expand All", "Contract All"}));
    choose = "Select All";
    click(s, Qt::RightButton, {}, {w0 + w1 + w2 + 20, y});
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[2].titles, (V{"Undo", "Redo", "Clear", "Cut", "Copy", "Paste", "Delete",
                                  "Select All", "Selected Text To...", "Annotation", "Reparse",
                                  "Goto Definition", "Goto Top Definition", "Show Type"}));
    // The titles are recorded while the menu is open, before the chosen item acts. A fresh
    // document has nothing to undo or redo, and at that moment no text is selected.
    EXPECT_EQ(shown[2].inactive, (V{"Undo", "Redo", "Selected Text To..."}));
    EXPECT_EQ(iup::GetAttribute(s, "SELECTEDTEXT"), text(s));

    // The fold menu acts on the document's folds.
    choose = "Contract All";
    click(s, Qt::RightButton, {}, {w0 + w1 + w2 / 2, y});
    EXPECT_EQ(send(s, Sci::SCI_GETFOLDEXPANDED, 1), 0);
}

TEST_F(Events, CtrlClickGoesToTheDefinition)
{
    settings.enableparser = "ON";
    iup::Ihandle* s = open("def.d", "module def;\nint value;\nvoid f()\n{\n    value = 1;\n}\n");
    const long use = static_cast<long>(std::string_view(text(s)).rfind("value")) + 1;
    click(s, Qt::LeftButton, Qt::ControlModifier, pointOf(s, use));
    EXPECT_EQ(send(s, Sci::SCI_LINEFROMPOSITION, static_cast<std::uintptr_t>(caret(s))), 1);
    // Scintilla can add a selection on Ctrl+click; a jump must leave just one.
    EXPECT_EQ(send(s, Sci::SCI_GETSELECTIONS), 1);

    // With several selections on, Ctrl+click is the control's own: no jump.
    settings.MultiSelection = "ON";
    getActiveDocument()->setGlobalSetting(false);
    send(s, Sci::SCI_GOTOPOS, 0);
    click(s, Qt::LeftButton, Qt::ControlModifier, pointOf(s, use));
    EXPECT_EQ(send(s, Sci::SCI_LINEFROMPOSITION, static_cast<std::uintptr_t>(caret(s))), 4);
}

TEST_F(Events, ZoomKeepsEveryShownMarginAtLeastOnePixel)
{
    settings.LineMargin = settings.BookmarkMargin = settings.FoldMargin = "ON";
    iup::Ihandle* s = open("zoom.d", "x");
    // The zoom level is handed straight to the callback. With so strong a reduction the number
    // margin ends at 5 pixels and the other two stop at 1, since a width of 0 would hide them.
    CScintilla_zoom_cb(s, -40);
    EXPECT_EQ(send(s, Sci::SCI_GETMARGINWIDTHN, 0), 5);
    EXPECT_EQ(send(s, Sci::SCI_GETMARGINWIDTHN, 1), 1);
    EXPECT_EQ(send(s, Sci::SCI_GETMARGINWIDTHN, 2), 1);

    // A dwell that ends takes its tip with it.
    settings.enabledwell = "ON";
    send(s, Sci::SCI_CALLTIPSHOW, 0, reinterpret_cast<std::intptr_t>("int x"));
    // The second argument, 0, reports the end of a dwell. The tip was put up by hand just before,
    // so no real hovering is needed.
    CScintilla_dwell_cb(s, 0, 0, 1, 1);
    EXPECT_EQ(send(s, Sci::SCI_CALLTIPACTIVE), 0);
}

TEST_F(Events, OpeningAndChangingTabsRefreshTheStatusBar)
{
    iup::Ihandle* a = open("a.d", "one\ntwo\n", 0);
    auto field = [](iup::Ihandle* h) { return iup::GetAttribute(h, "TITLE"); };
    EXPECT_EQ(field(mainStatusBar->lineColHandle()), "1      x1    ");
    EXPECT_EQ(field(mainStatusBar->encodingHandle()), "UTF8       ");
    EXPECT_EQ(field(mainStatusBar->prjNameHandle()), std::string(44, ' '));
    key(a, Qt::Key_Down);
    EXPECT_EQ(field(mainStatusBar->lineColHandle()), "2      x1    ");
    open("b.d", "x", 0);
    selectDocumentTab(mainDocumentTabs, 0);
    iup::SetInt(mainDocumentTabs, "VALUEPOS", 0);
    EXPECT_EQ(field(mainStatusBar->lineColHandle()), "2      x1    ");
}

// Lines added in one document move that document's tree, whichever is active.
TEST_F(Events, LineChangesMoveTheirOwnDocumentsTree)
{
    settings.enableparser = "ON";
    const std::string pa = file("pa.d", "module pa;\nvoid f()\n{\n}\n");
    const std::string pb = file("pb.d", "module pb;\nvoid g()\n{\n}\n");
    ASSERT_TRUE(openFile(pa));
    ASSERT_TRUE(openFile(pb));
    // Reads the last top-level node of the cached tree, which is the function in both files, or -1
    // when there is no tree or it is empty. Lines in the tree count from 1.
    auto lineOf = [](const std::string& path) {
        CASTtree tree = cachedParseTree(path);
        return tree && !tree->children.empty() ? tree->children.back()->lineNumber : -1;
    };
    ASSERT_EQ(lineOf(pa), 2);
    ASSERT_EQ(lineOf(pb), 2);
    // pb is active; two lines go in at the top of pa.
    send(sci(pa), Sci::SCI_INSERTTEXT, 0, reinterpret_cast<std::intptr_t>("\n\n"));
    iup::Flush();
    EXPECT_EQ(lineOf(pa), 4);
    EXPECT_EQ(lineOf(pb), 2);
}

// A real debug run of a program built with -g: Ctrl and the bookmark margin
// set a breakpoint, the editor's menu adds a watch under the name as typed.
class Debugging : public Events
{
protected:
    static void SetUpTestSuite()
    {
        Events::SetUpTestSuite();
        folder = tmp.emplace().path;
        source = (folder / "app.d").string();
        // Works on a copy, so the program built from it lands beside it in the temporary folder
        // and not in the source tree.
        docs::fs::copy_file(docs::fs::path(KESTRUNE_SOURCE_DIR) / "tests/data/debugger/app.d",
                            source);
        auto r = platform::runProcess({"ldc2", "-g", "-of=" + (folder / "app").string(), source},
                                      folder.string());
        // The outcome is kept and not asserted, which lets the test skip itself where the compiler
        // is missing or fails.
        built = r.started && r.exitStatus == 0;
    }
    static void TearDownTestSuite() { tmp.reset(); }
    void TearDown() override
    {
        // The debugger has to end before its panel is destroyed, and the panel goes before the
        // base fixture tears down the rest.
        if (debugPanel) debugPanel->terminate();
        debugPanel.reset();
        Events::TearDown();
    }
    static inline std::optional<TempDir> tmp;
    static inline docs::fs::path folder;
    static inline std::string source;
    static inline bool built = false;
};

TEST_F(Debugging, BreakpointAndWatchFromTheEditor)
{
    if (!built) GTEST_SKIP() << "ldc2 could not build the program";
    settings.debuggerpath = settings.x64debuggerpath = "/usr/bin/gdb";
    settings.BookmarkMargin = "ON";
    ASSERT_TRUE(openFile(source));
    iup::Ihandle* s = sci(source);
    focus(s);
    ASSERT_NE(ensureDebugPanel(), nullptr);
    // In milliseconds, so 20 seconds for a reply from a real debugger.
    debugPanel->replyTimeLimitMs = 20000;
    ASSERT_TRUE(debugPanel->runDebug());
    ASSERT_TRUE(debugPanel->isExecuting());

    const int w0 = static_cast<int>(send(s, Sci::SCI_GETMARGINWIDTHN, 0));
    const int w1 = static_cast<int>(send(s, Sci::SCI_GETMARGINWIDTHN, 1));
    QPoint at = pointOf(s, send(s, Sci::SCI_POSITIONFROMLINE, 14));
    // Only the height of the line matters; x is replaced by the middle of the bookmark margin.
    at.setX(w0 + w1 / 2);
    click(s, Qt::LeftButton, Qt::ControlModifier, at);
    // SCI_MARKERGET returns a bit mask with one bit per marker number, so 4 stands for marker 2.
    EXPECT_EQ(send(s, Sci::SCI_MARKERGET, 14) & 4, 4);
    ASSERT_EQ(debugPanel->getBreakpointTable()->getRowCount(), 1);
    EXPECT_EQ(debugPanel->getBreakpointTable()->getRowValues(1)[1], "15");

    // A 0 after the button number means released, which is the half of a click that triggers the
    // button.
    CDebugger_btnResume_cb(debugPanel->btnResume, iup::BUTTON1, 0, 0, 0, "");
    ASSERT_TRUE(debugPanel->isRunning());
    bool asked = false;
    std::vector<std::string> titles;
    iup::ScopedResponder responder([&](const iup::PopupRequest& r) {
        iup::PopupAnswer a;
        if (r.kind == iup::PopupKind::Menu) {
            for (int i = 0; i < iup::GetChildCount(r.element); ++i) {
                iup::Ihandle* item = iup::GetChild(r.element, i);
                titles.push_back(iup::GetAttribute(item, "TITLE"));
                if (titles.back() == "Watch List Add") a.item = item;
            }
        } else if (r.kind == iup::PopupKind::Dialog) {
            asked = true;
            // Fills in the dialog's text field with blanks around the name; the watch list below
            // must show the name without them.
            a.run = [](iup::Ihandle*) {
                iup::SetAttribute(iup::GetHandle("CSingleTextDialog_text"), "VALUE", " count ");
                return iup::DEFAULT;
            };
        }
        return a;
    });
    click(s, Qt::RightButton, {}, pointOf(s, send(s, Sci::SCI_POSITIONFROMLINE, 12) + 6));
    EXPECT_TRUE(asked);
    ASSERT_GE(titles.size(), 2u);
    EXPECT_EQ(titles.back(), "Breakpoints");
    ASSERT_EQ(iup::GetInt(debugPanel->watchTree, "COUNT"), 1);
    EXPECT_EQ(iup::GetAttributeId(debugPanel->watchTree, "TITLE", 0), "1: count = (int) 3");
}

} // namespace
