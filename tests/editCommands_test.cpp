// The editing commands and the Edit and Search menu commands in the real main
// window, through their keys, menu items and tool buttons.
#include "actionManager.h"
#include "editor_fixture.h"

#include "completionEditor.h"
#include "dialogs/searchDlg.h"
#include "editCommands.h"
#include "layouts/customMenu.h"
#include "layouts/statusBar.h"
#include "layouts/toolbar.h"
#include "navcache.h"

#include <QAction>

namespace {

// Adds a navigation history to the editor fixture, along with helpers that reach commands the way
// a user does. The history is a global, made anew after the base set-up and released before the
// base tear-down, so no test sees places recorded by another.
class Commands : public editor::NoCompletion
{
protected:
    void SetUp() override
    {
        editor::NoCompletion::SetUp();
        settings.EolType = "2";
        navigationCache = std::make_unique<CNavCache>();
    }
    void TearDown() override
    {
        navigationCache.reset();
        editor::NoCompletion::TearDown();
    }
    // The menu item of a top menu by its title.
    static iup::Ihandle* menuItem(int menu, const std::string& title)
    {
        // The menu is given by its position in the menu bar, and at() throws when it is out of
        // range. An unknown title gives nullptr, which trigger() reports.
        iup::Ihandle* m = menubarItems.at(static_cast<std::size_t>(menu)).menu;
        for (int i = 0; i < iup::GetChildCount(m); ++i)
            if (iup::GetAttribute(iup::GetChild(m, i), "TITLE") == title)
                return iup::GetChild(m, i);
        return nullptr;
    }
    static void trigger(iup::Ihandle* item)
    {
        // A failed ASSERT leaves only this helper; the calling test goes on with its next
        // statement.
        ASSERT_NE(item, nullptr);
        qobject_cast<QAction*>(iup::objectOf(item))->trigger();
        iup::Flush();
    }
    static iup::Ihandle* toolButton(const char* name)
    {
        return iup::GetDialogChild(mainToolbar->getLayoutHandle(),
                                   std::string("KESTRUNE_TOOLBAR_") + name);
    }
    // Line and column both count from 0. SCI_GETCOLUMN counts a tab by its display width, so
    // column 5 can be reached on "\tx", which has just two characters.
    static long line(iup::Ihandle* s) { return send(s, Sci::SCI_LINEFROMPOSITION, caret(s)); }
    static long column(iup::Ihandle* s) { return send(s, Sci::SCI_GETCOLUMN, caret(s)); }
};

TEST_F(Commands, GotoLineInEveryForm)
{
    std::string src;
    for (int i = 1; i <= 30; ++i)
        src += (i == 12 ? "abcdef" : i == 13 ? "\tx" : "line" + std::to_string(i)) + "\n";
    const long length = static_cast<long>(src.size());
    struct Case
    {
        const char* typed;
        long line, column; // where the caret ends (0-based); -1: unmoved
        bool recorded;     // a place went into the history
    };
    const Case cases[] = {
        {"20", 19, 0, true},     {" 12 x 4 ", 11, 3, false}, {"120:8", 30, 0, false},
        {"13:6", 12, 5, false},  {"12X4", -1, 0, false},     {"12x", -1, 0, false},
        {"abc", -1, 0, false},   {"-", -1, 0, false},        {"-1", 0, 0, false},
        {"-3500", 30, 0, false}, {":5", -1, 0, false},       {"12abc", -1, 0, false},
        {"1e3", -1, 0, false},   {"0", 0, 0, true},          {"120", 30, 0, true},
        {"", -1, 0, false},
    };
    iup::Ihandle* s = open("goto.d", src);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.typed + "\"");
        send(s, Sci::SCI_GOTOPOS, 50);
        focus(s);
        const long before = caret(s);
        // The history lives through all the cases, so it is growth since this point that counts,
        // not the total.
        const std::size_t places = navigationCache->entries().size();
        bool asked = false;
        iup::ScopedResponder answer([&](const iup::PopupRequest& r) {
            iup::PopupAnswer a;
            if (r.kind != iup::PopupKind::Dialog) return a;
            asked = true;
            EXPECT_EQ(r.title, "Goto Line...");
            a.run = [&](iup::Ihandle*) {
                iup::SetAttribute(iup::GetHandle("CSingleTextDialog_text"), "VALUE", c.typed);
                return iup::DEFAULT;
            };
            return a;
        });
        key(s, Qt::Key_G, Qt::ControlModifier);
        EXPECT_TRUE(asked);
        if (c.line < 0) {
            EXPECT_EQ(caret(s), before);
        } else {
            EXPECT_EQ(line(s), c.line);
            EXPECT_EQ(column(s), c.column);
        }
        EXPECT_EQ(navigationCache->entries().size() > places, c.recorded);
    }
    EXPECT_LE(caret(s), length);
}

TEST_F(Commands, CommentThenUncommentRestoresTheText)
{
    const std::string src = "a0\na1\na2\n    a;\n\n \t\n  //x\n    b;\nend\n";
    iup::Ihandle* s = open("comment.d", src);
    const long from = send(s, Sci::SCI_POSITIONFROMLINE, 3);
    const long to = send(s, Sci::SCI_POSITIONFROMLINE, 7) + 2;
    send(s, Sci::SCI_SETSEL, static_cast<std::uintptr_t>(to), from); // right to left
    key(s, Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(text(s), "a0\na1\na2\n//    a;\n\n \t\n//  //x\n//    b;\nend\n");
    key(s, Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(text(s), src);

    // One undo step per command.
    key(s, Qt::Key_R, Qt::ControlModifier);
    // A single undo has to take back all three inserted marks.
    key(s, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(text(s), src);

    // The caret's line alone: a blank line gets the mark, an empty one not;
    // a mark after blanks is no mark of this command.
    send(s, Sci::SCI_GOTOLINE, 5);
    trigger(menuItem(1, "Comment Line"));
    EXPECT_EQ(iup::GetAttributeId(s, "LINE", 5), "// \t");
    send(s, Sci::SCI_GOTOLINE, 4);
    trigger(menuItem(1, "Comment Line"));
    EXPECT_EQ(iup::GetAttributeId(s, "LINE", 4), "");
    send(s, Sci::SCI_GOTOLINE, 6);
    trigger(menuItem(1, "UnComment Line"));
    EXPECT_EQ(iup::GetAttributeId(s, "LINE", 6), "  //x");
    send(s, Sci::SCI_GOTOLINE, 5);
    trigger(menuItem(1, "UnComment Line"));
    EXPECT_EQ(text(s), src);
}

TEST_F(Commands, FindNextAndPreviousWrap)
{
    iup::Ihandle* s = open("find.d", "foo bar foo baz foo");
    auto selection = [&] { return iup::GetAttribute(s, "SELECTIONPOS"); };
    // The caret is at 8, the start of the word, and the anchor at 11. A search forward from the
    // caret would find the same word again; the expected 16:19 needs it to start behind the
    // selection.
    send(s, Sci::SCI_SETSEL, 11, 8); // the middle one, right to left
    key(s, Qt::Key_F3);
    EXPECT_EQ(selection(), "16:19");
    key(s, Qt::Key_F3);
    EXPECT_EQ(selection(), "0:3"); // wrapped
    key(s, Qt::Key_F3, Qt::ControlModifier);
    EXPECT_EQ(selection(), "16:19"); // and back
    key(s, Qt::Key_F3, Qt::ControlModifier);
    EXPECT_EQ(selection(), "8:11");
    trigger(menuItem(2, "Find Previous"));
    EXPECT_EQ(selection(), "0:3");
    EXPECT_EQ(iup::GetAttribute(mainStatusBar->lineColHandle(), "TITLE"), "1      x1    ");

    // Nothing selected: nothing is searched, not even the find bar's text.
    searchBar->showFind("baz");
    // The bar's "baz" does occur in the text, at position 12, so a search that fell back on it
    // would move the caret away from 0.
    send(s, Sci::SCI_SETEMPTYSELECTION, 0);
    focus(s);
    key(s, Qt::Key_F3);
    EXPECT_EQ(selection(), "");
    EXPECT_EQ(caret(s), 0);
}

TEST_F(Commands, FindBarOpensWithTheSelection)
{
    iup::Ihandle* s = open("bar.d", "int count = 1;");
    ASSERT_FALSE(searchBar->isShown());
    send(s, Sci::SCI_SETSEL, 4, 9);
    key(s, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(searchBar->isShown());
    EXPECT_EQ(iup::GetAttribute(searchBar->findList, "VALUE"), "count");
    // Hidden again so that the menu item has to open the bar itself and replace "count" with the
    // new selection.
    searchBar->hide();
    send(s, Sci::SCI_SETSEL, 0, 3);
    trigger(menuItem(2, "Find/Replace"));
    EXPECT_TRUE(searchBar->isShown());
    EXPECT_EQ(iup::GetAttribute(searchBar->findList, "VALUE"), "int");
}

TEST_F(Commands, UndoAndRedoKeepTheToolBarInStep)
{
    iup::Ihandle* s = open("undo.d", "abc", 3);
    auto active = [](const char* name) { return iup::GetAttribute(toolButton(name), "ACTIVE"); };
    EXPECT_EQ(active("Undo"), "NO");
    type(s, "d");
    EXPECT_EQ(active("Undo"), "YES");
    key(s, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(text(s), "abc");
    EXPECT_EQ(active("Undo"), "NO");
    EXPECT_EQ(active("Redo"), "YES");
    EXPECT_TRUE(completionSuppressed());
    key(s, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(text(s), "abcd");
    trigger(menuItem(1, "Undo"));
    EXPECT_EQ(text(s), "abc");
    trigger(menuItem(1, "Redo"));
    EXPECT_EQ(text(s), "abcd");

    // Clearing the history greys both, also without any document.
    clearUndo_cb(nullptr);
    EXPECT_EQ(send(s, Sci::SCI_CANUNDO), 0);
    EXPECT_EQ(active("Undo"), "NO");
    closeAllDocuments(nullptr);
    // Both buttons are switched on by hand because they could still be grey from before; the
    // checks below then show that the command greys them with no document open.
    iup::SetAttribute(toolButton("Undo"), "ACTIVE", "YES");
    iup::SetAttribute(toolButton("Redo"), "ACTIVE", "YES");
    clearUndo_cb(nullptr);
    EXPECT_EQ(active("Undo"), "NO");
    EXPECT_EQ(active("Redo"), "NO");
}

TEST_F(Commands, ClipboardSelectionAndBookmarks)
{
    iup::Ihandle* s = open("clip.d", "one two", 0);
    // Takes "one " with its blank, leaving "two". Pasting at position 3, the new end, gives
    // "twoone ".
    send(s, Sci::SCI_SETSEL, 0, 4);
    trigger(menuItem(1, "Cut"));
    EXPECT_EQ(text(s), "two");
    send(s, Sci::SCI_GOTOPOS, 3);
    trigger(menuItem(1, "Paste"));
    EXPECT_EQ(text(s), "twoone ");
    trigger(menuItem(1, "Select All"));
    EXPECT_EQ(iup::GetAttribute(s, "SELECTEDTEXT"), "twoone ");
    trigger(menuItem(1, "Copy"));
    // Deleting must leave the clipboard alone, since the paste after it has to bring back the
    // copied text.
    deleteSelection_cb(nullptr);
    EXPECT_EQ(text(s), "");
    paste_cb(nullptr);
    EXPECT_EQ(text(s), "twoone ");

    // The tool bar's bookmark toggles the caret's line.
    QTest::mouseClick(iup::widgetOf(toolButton("Mark")), Qt::LeftButton);
    iup::Flush();
    // SCI_MARKERGET returns a mask with one bit per marker number. The 2 picks out marker 1, so
    // other markers on the line do not matter.
    EXPECT_EQ(send(s, Sci::SCI_MARKERGET, 0) & 2, 2);
    toggleBookmark_cb(nullptr);
    EXPECT_EQ(send(s, Sci::SCI_MARKERGET, 0) & 2, 0);
}

TEST_F(Commands, SelectedWordJoinsAUserKeywordGroup)
{
    // The blanks around "a" must be gone once a word is added: the list becomes "a foo", with a
    // single separator.
    setKeywordList(4, " a ");
    setKeywordList(5, "");
    iup::Ihandle* field4 = iup::Text();
    iup::Ihandle* field5 = iup::Text();
    // The commands are called without an element and find these fields by their global names, so
    // the names must be set before the first call.
    iup::SetHandle("keyWordText4", field4);
    iup::SetHandle("keyWordText5", field5);
    iup::Ihandle* s = open("kw.d", "Foo foo;\n");
    send(s, Sci::SCI_SETSEL, 0, 3);
    // The selected word is "Foo", yet the list receives it in lower case.
    addUserKeyword4_cb(nullptr);
    EXPECT_EQ((*keywordLists())[4], "a foo");
    EXPECT_EQ(iup::GetAttribute(field4, "VALUE"), "a foo");
    addUserKeyword4_cb(nullptr); // already there
    EXPECT_EQ((*keywordLists())[4], "a foo");
    addUserKeyword5_cb(nullptr);
    EXPECT_EQ((*keywordLists())[5], "foo");
    EXPECT_EQ(iup::GetAttribute(field5, "VALUE"), "foo");
    EXPECT_EQ(iup::GetAttribute(field4, "VALUE"), "a foo");
    // The open document shows the word in its group's colour at once.
    send(s, Sci::SCI_COLOURISE, 0, -1);
    // Position 4 is the first letter of the lower-case foo. The whole text is coloured just
    // before, since a style read earlier could be out of date.
    EXPECT_EQ(send(s, Sci::SCI_GETSTYLEAT, 4), 21);
    iup::Destroy(field4);
    iup::Destroy(field5);
    // The keyword lists outlive the test, so they are emptied for those that follow.
    setKeywordList(4, "");
    setKeywordList(5, "");
}

} // namespace
