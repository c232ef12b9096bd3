// The find and replace bar on real documents inside the main layout: finding
// with its toggles and wrap, replacing, replacing and marking every match,
// the histories of its lists and its keys; and the per-file work of find in
// files.
#include "dialogs/searchDlg.h"

#include "actionManager.h"
#include "darkmode/darkmode.h"
#include "global.h"
#include "layout.h"
#include "layouts/messagePanel.h"
#include "layouts/statusBar.h"
#include "main.h"
#include "menu.h"
#include "navcache.h"
#include "scintilla.h"
#include "support/tempDir.h"
#include "toolkit/iup.h"
#include "toolkit/scintillaCodes.h"
#include "toolkit/scintillaElement.h"
#include "windowParts.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Keeps every message the bar writes into the status bar.
class RecordingStatusBar : public CStatusBar
{
public:
    // The text is kept and not passed on to the base class, so the tests see messages in the order
    // they were set.
    void setMessage(const std::string& text) override { messages.push_back(text); }
    std::string last() const { return messages.empty() ? "<none>" : messages.back(); }
    std::vector<std::string> messages;
};

// Builds the main layout anew for each test and works on the application's globals: settings,
// mainDialog, mainStatusBar, navigationCache and searchBar. The find in files tests derive from it
// for the same surroundings.
class FindBar : public ::testing::Test
{
protected:
    // Googletest calls this once per suite, and so again for FindInFile, which inherits it.
    static void SetUpTestSuite()
    {
        iup::Open();
        iup::ScintillaOpen();
    }

    void SetUp() override
    {
        // Settings are global; without the reset a test would start with the dark mode or icon
        // choice of an earlier one.
        settings = Settings();
        mainDialog = iup::Dialog();
        iup::SetHandle("KESTRUNE_MAIN_DIALOG", mainDialog);
        layout::createLayout();
        auto recorder = std::make_unique<RecordingStatusBar>();
        // The raw pointer is taken before the move, which leaves recorder empty. The status bar is
        // owned by mainStatusBar from then on.
        status = recorder.get();
        mainStatusBar = std::move(recorder);
        navigationCache = std::make_unique<CNavCache>();
        iup::SetAttribute(mainDialog, "RASTERSIZE", "900x700");
        iup::Show(mainDialog);
        // Clicks, keys and focus need a window that is really on the screen. A failed ASSERT in
        // SetUp also keeps the test body from running.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(iup::widgetOf(mainDialog)));
        iup::Flush();
        bar = searchBar.get();
        ASSERT_NE(bar, nullptr);
    }
    // The layout goes before the dialog that holds it. The pointers status and bar refer to
    // objects of this layout and must not be used after this.
    void TearDown() override
    {
        iup::setPopupResponder({});
        navigationCache.reset();
        layout::destroyLayout();
        iup::Destroy(mainDialog);
        mainDialog = nullptr;
        iup::Flush();
    }

    // A document holding text, active, with the caret at caret.
    iup::Ihandle* document(const std::string& text, int caret = 0)
    {
        // The counter gives each document its own path. The file itself is not written, which a
        // later test relies on to show that open documents are not saved.
        const std::string path = (root / ("doc" + std::to_string(++docs) + ".txt")).string();
        EXPECT_TRUE(newDocument(path, encoding::UTF8, false, text, false));
        iup::Ihandle* sci = getActiveDocument()->getIupScintilla();
        iup::ScintillaSetText(sci, text);
        iup::SetInt(sci, "CARETPOS", caret);
        return sci;
    }

    // Presses the real Qt button, so a toggle changes state and its action runs. A second click is
    // therefore how the tests put a toggle back.
    static void click(iup::Ihandle* ih)
    {
        auto* b = qobject_cast<QAbstractButton*>(iup::widgetOf(ih));
        ASSERT_NE(b, nullptr);
        b->click();
    }
    // Sets both boxes: leaving out the second argument also empties the replacement of an earlier
    // call.
    static void setFind(const std::string& find, const std::string& with = "")
    {
        iup::SetAttribute(searchBar->findList, "VALUE", find);
        iup::SetAttribute(searchBar->replaceList, "VALUE", with);
    }
    // The anchor is the fixed end of the selection and the caret the moving one. Together they
    // show the search direction, which SELECTIONPOS, given as start and end, does not.
    static long anchor(iup::Ihandle* sci)
    {
        return iup::ScintillaSendMessage(sci, Sci::SCI_GETANCHOR);
    }
    static long caret(iup::Ihandle* sci)
    {
        return iup::ScintillaSendMessage(sci, Sci::SCI_GETCURRENTPOS);
    }
    static std::vector<std::string> items(iup::Ihandle* list)
    {
        std::vector<std::string> out;
        for (int i = 1; i <= iup::GetInt(list, "COUNT"); ++i)
            out.push_back(iup::GetAttribute(list, std::to_string(i)));
        return out;
    }
    // A key typed into the edit box of a list, as the user does.
    static void key(iup::Ihandle* list, Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        auto* combo = qobject_cast<QComboBox*>(iup::widgetOf(list));
        ASSERT_NE(combo, nullptr);
        QWidget* edit = combo->lineEdit();
        // Qt gives keyboard focus to a widget only in the active window, so the main dialog is
        // made active first.
        QApplication::setActiveWindow(iup::widgetOf(mainDialog));
        edit->setFocus();
        QTest::keyClick(edit, k, mods);
        iup::Flush();
    }

    // Declared before root, which is initialised from it; members are set up in the order of
    // declaration.
    TempDir tmp;
    fs::path root = tmp.path;
    int docs = 0;
    RecordingStatusBar* status = nullptr;
    CSearchExpander* bar = nullptr;
};

TEST_F(FindBar, ControlsAreNamedUnderTheMainDialogAndFollowTheColours)
{
    for (const char* name :
         {"list_Find", "list_Replace", "btn_FindPrev", "btn_FindNext", "btn_ReplaceFind",
          "btn_Replace", "btn_ReplaceAll", "btn_MarkAll", "toggle_Case", "toggle_Whole",
          "toggle_Scope", "toggle_Direction", "btn_Close"})
        EXPECT_NE(iup::GetDialogChild(mainDialog, name), nullptr) << name;
    EXPECT_EQ(iup::GetAttribute(bar->getLayoutHandle(), "STATE"), "CLOSE");
    EXPECT_EQ(iup::GetAttribute(bar->findPrevButton, "TITLE"), caption("find") + " ^");

    std::vector<std::pair<iup::Ihandle*, std::string>> themes;
    // The call returns the observer that was in place, which is put back below. The list records
    // control and theme in order, so the comparison also shows that no other control was themed.
    auto old = setWindowThemeObserver(
        [&](iup::Ihandle* ih, std::string_view theme) { themes.emplace_back(ih, theme); });
    const bool wasUsable = darkModeUsable;
    darkModeUsable = true;
    settings.DarkMode = "ON";
    settings.colorSettings.txtFore = "1 2 3";
    bar->changeColor();
    darkModeUsable = wasUsable;
    setWindowThemeObserver(old);
    using Themes = std::vector<std::pair<iup::Ihandle*, std::string>>;
    EXPECT_EQ(themes,
              (Themes{{bar->findList, "DarkMode_CFD"}, {bar->replaceList, "DarkMode_CFD"}}));
    EXPECT_EQ(iup::GetAttribute(bar->replaceList, "FGCOLOR"), "1 2 3");

    // With every icon inverted the toggles' pressed images are the inverted ones.
    settings.IconInvert = "ALL";
    // A second bar, because the icon setting is read when the bar is built: the first one keeps
    // its plain image, as checked below.
    CSearchExpander inverted;
    EXPECT_EQ(iup::GetAttribute(inverted.wholeWordToggle, "IMPRESS"), "icon_notwholeword_invert");
    EXPECT_EQ(iup::GetAttribute(inverted.directionToggle, "IMPRESS"), "icon_downarrow_invert");
    EXPECT_EQ(iup::GetAttribute(bar->directionToggle, "IMPRESS"), "icon_downarrow");
    // This bar was not put into a dialog that would destroy it, so its controls are destroyed by
    // hand.
    iup::Destroy(inverted.getLayoutHandle());
}

// The matches are at 0, 8 and 16. Mode 2 searches downwards whatever the direction toggle says;
// mode 0 goes by the toggle.
TEST_F(FindBar, FindsDownAndUpWrappingWithTheCaretOnTheFarSide)
{
    iup::Ihandle* sci = document("foo bar foo baz foo");
    setFind("foo");
    // Starting with the caret at 0, the fourth search wraps from 16 back to 0.
    for (int expected : {0, 8, 16, 0}) {
        EXPECT_EQ(bar->findText(2), expected);
        EXPECT_EQ(anchor(sci), expected);
        EXPECT_EQ(caret(sci), expected + 3) << "downwards the caret ends after the match";
    }
    // Upwards from the first match: the previous button puts the caret at its
    // start, so the search wraps to the last one and leaves the caret there.
    for (int expected : {16, 8}) {
        click(bar->findPrevButton);
        EXPECT_EQ(status->last(), caption("foundword"));
        EXPECT_EQ(caret(sci), expected);
        EXPECT_EQ(anchor(sci), expected + 3);
    }
    // Mode 0 follows the direction toggle and first turns the selection so
    // that the current match is not found again.
    click(bar->directionToggle);
    // The match at 8 is selected and the toggle now points upwards, so 0 comes next. Turned back
    // down, the following search leaves the match at 0 and finds 8 again.
    EXPECT_EQ(bar->findText(0), 0);
    click(bar->directionToggle);
    EXPECT_EQ(bar->findText(0), 8);

    setFind("absent");
    // Selects "bar", so that a moved or collapsed selection would show after the failed search.
    iup::SetAttribute(sci, "SELECTIONPOS", "4:7");
    EXPECT_LT(bar->findText(2), 0);
    EXPECT_EQ(iup::GetAttribute(sci, "SELECTIONPOS"), "4:7") << "nothing found: selection kept";
}

TEST_F(FindBar, CaseAndWholeWordTogglesSteerTheSearch)
{
    // The flags are Scintilla's: 2 for whole word plus 4 for match case.
    EXPECT_EQ(bar->getSearchFlags(), 6) << "both toggles start ON";
    struct Case
    {
        bool matchCase, wholeWord;
        int flags;
        std::vector<int> hits; // successive downward finds of "foo" from 0
    };
    // The words start at 0 (Foo), 4 (food), 9 (Fool) and 14 (foo). With both toggles on, just the
    // last one fits, so the second search wraps round to the same place.
    const Case cases[] = {
        {true, true, 6, {14, 14}},
        {false, true, 2, {0, 14, 0}},
        {true, false, 4, {4, 14, 4}},
        {false, false, 0, {0, 4, 9, 14, 0}},
    };
    for (const Case& c : cases) {
        iup::Ihandle* sci = document("Foo food Fool foo");
        setFind("foo");
        if (!c.matchCase) click(bar->caseToggle);
        if (!c.wholeWord) click(bar->wholeWordToggle);
        EXPECT_EQ(bar->getSearchFlags(), c.flags);
        for (int hit : c.hits)
            EXPECT_EQ(bar->findText(2), hit) << c.flags;
        EXPECT_EQ(iup::GetFocus(), sci) << "a toggle gives the focus back to the document";
        // The bar is shared by the rows, so each row clicks back what it switched off.
        if (!c.matchCase) click(bar->caseToggle);
        if (!c.wholeWord) click(bar->wholeWordToggle);
    }
    EXPECT_EQ(bar->getSearchFlags(), 6);
}

// Finding follows the case toggle, but replacing wants the selected text to equal the find text
// letter for letter. A match that differs in case is skipped, not changed.
TEST_F(FindBar, ReplaceComparesTheSelectionExactly)
{
    iup::Ihandle* sci = document("Foo x foo");
    click(bar->caseToggle);
    setFind("foo", "bar");
    ASSERT_EQ(bar->findText(2), 0) << "case off: Foo is a match";
    click(bar->replaceButton);
    EXPECT_EQ(iup::ScintillaGetText(sci), "Foo x foo") << "Foo is not exactly foo";

    click(bar->replaceFindButton);
    EXPECT_EQ(iup::ScintillaGetText(sci), "Foo x foo");
    EXPECT_EQ(iup::GetAttribute(sci, "SELECTIONPOS"), "6:9") << "moved on to the next match";
    // Now the selection is exactly "foo": it becomes "bar", and the search for the next match
    // wraps to the Foo at 0.
    click(bar->replaceFindButton);
    EXPECT_EQ(iup::ScintillaGetText(sci), "Foo x bar");
    EXPECT_EQ(iup::GetAttribute(sci, "SELECTIONPOS"), "0:3") << "wrapped to Foo";
    // The replacement was used several times but stands in the history once.
    EXPECT_EQ(items(bar->replaceList), std::vector<std::string>{"bar"});
}

// After replacing upwards, the search goes on from the start of the inserted text: the match at 6
// grows to four letters, and the next one selected is 3:5.
TEST_F(FindBar, ReplaceAndFindUpwardsStartsBeforeTheReplacement)
{
    iup::Ihandle* sci = document("ab ab ab", 8);
    click(bar->directionToggle); // upwards
    setFind("ab", "abab");
    ASSERT_EQ(bar->findText(0), 6);
    bar->replaceAndFind();
    EXPECT_EQ(iup::ScintillaGetText(sci), "ab ab abab");
    EXPECT_EQ(iup::GetAttribute(sci, "SELECTIONPOS"), "3:5");
    bar->replaceAndFind();
    EXPECT_EQ(iup::ScintillaGetText(sci), "ab abab abab");
    EXPECT_EQ(iup::GetAttribute(sci, "SELECTIONPOS"), "0:2");

    // An empty replacement deletes the match.
    setFind("ab", "");
    bar->replace();
    EXPECT_EQ(iup::ScintillaGetText(sci), " abab abab");
}

// Each row runs on a new document, and one undo must bring back the whole original text. Searching
// goes on behind each replacement: "aaa" with a to aa gives six letters and a count of 3, where
// looking into the output would not end.
TEST_F(FindBar, ReplaceAllCountsAndNeverSearchesItsOwnOutput)
{
    struct Case
    {
        const char* what;
        std::string text, find, with;
        bool wholeWord;
        std::string result;
        int count;
    };
    // Some literals are split because a hex escape takes all hex digits that follow: in "\xA4a"
    // the letter a would become part of the number. The whole word toggle starts ON, so rows with
    // false click it off and on again.
    const Case cases[] = {
        {"replacement holds the text", "aaa", "a", "aa", false, "aaaaaa", 3},
        {"multi-byte text", "\xC3\xA9x\xC3\xA9", "\xC3\xA9", "\xC3\xA9\xC3\xA9", false,
         "\xC3\xA9\xC3\xA9x\xC3\xA9\xC3\xA9", 2},
        {"multi-byte replacement before the text", "a-a", "a",
         "\xC3\xA4"
         "a",
         false,
         "\xC3\xA4"
         "a-\xC3\xA4"
         "a",
         2},
        {"whole words only", "a aa a", "a", "b", true, "b aa b", 2},
        {"empty replacement deletes", "xaxa", "a", "", false, "xx", 2},
    };
    for (const Case& c : cases) {
        iup::Ihandle* sci = document(c.text);
        if (!c.wholeWord) click(bar->wholeWordToggle);
        setFind(c.find, c.with);
        click(bar->replaceAllButton);
        EXPECT_EQ(iup::ScintillaGetText(sci), c.result) << c.what;
        // The number counts replaced matches, not lines.
        EXPECT_EQ(status->last(), "Replace total = " + std::to_string(c.count) + " words.")
            << c.what;
        iup::SetAttribute(sci, "UNDO", "YES");
        EXPECT_EQ(iup::ScintillaGetText(sci), c.text) << c.what << ": one undo step";
        if (!c.wholeWord) click(bar->wholeWordToggle);
    }
}

TEST_F(FindBar, ReplaceAllInTheSelectionStaysInside)
{
    click(bar->wholeWordToggle);
    click(bar->scopeToggle); // the selection
    setFind("a", "aa");
    iup::Ihandle* sci = document("a xa a");
    // The first replacement moves the end of the selection from 4 to 5. The second match, now at
    // 4, still lies inside and has to be replaced, while the last a stays outside.
    iup::SetAttribute(sci, "SELECTIONPOS", "0:4"); // "a xa": a match ends the selection
    click(bar->replaceAllButton);
    EXPECT_EQ(iup::ScintillaGetText(sci), "aa xaa a");
    EXPECT_EQ(status->last(), "Replace total = 2 words.");
}

TEST_F(FindBar, MarkAllBookmarksEachLineOnce)
{
    iup::Ihandle* sci = document("x foo foo\nbar\nfoo\nfoo\n");
    // Marker 1 is the bookmark. Scintilla would stack a second one on the same line, so marking
    // must leave this line alone.
    iup::ScintillaSendMessage(sci, Sci::SCI_MARKERADD, 3, 1); // already bookmarked
    setFind("foo");
    click(bar->markAllButton);
    EXPECT_EQ(status->last(), "Mark total = 4 words.");
    // MARKERGET returns a bit mask in which marker 1 is the bit 1 << 1, which is 2.
    for (int line = 0; line < 4; ++line)
        EXPECT_EQ(iup::ScintillaSendMessage(sci, Sci::SCI_MARKERGET, line) & 2, line == 1 ? 0 : 2)
            << line;
    // One marker per line: deleting it once leaves none.
    for (int line : {0, 3}) {
        iup::ScintillaSendMessage(sci, Sci::SCI_MARKERDELETE, line, 1);
        EXPECT_EQ(iup::ScintillaSendMessage(sci, Sci::SCI_MARKERGET, line) & 2, 0) << line;
    }
    EXPECT_EQ(iup::ScintillaGetText(sci), "x foo foo\nbar\nfoo\nfoo\n");

    // In the selection only the lines inside it.
    iup::Ihandle* second = document("foo\nfoo\nfoo\n");
    click(bar->scopeToggle);
    // The range 4:11 covers the second and third foo. The first line lies before it and must stay
    // without a bookmark.
    iup::SetAttribute(second, "SELECTIONPOS", "4:11");
    click(bar->markAllButton);
    EXPECT_EQ(status->last(), "Mark total = 2 words.");
    EXPECT_EQ(iup::ScintillaSendMessage(second, Sci::SCI_MARKERGET, 0) & 2, 0);
    EXPECT_EQ(iup::ScintillaSendMessage(second, Sci::SCI_MARKERGET, 2) & 2, 2);
}

TEST_F(FindBar, NothingToFindIsReported)
{
    iup::Ihandle* sci = document("some text");
    setFind("");
    for (iup::Ihandle* b : {bar->findNextButton, bar->replaceAllButton, bar->markAllButton}) {
        // Emptied for each button, so that the message found afterwards cannot be left over from
        // the one before.
        status->messages.clear();
        click(b);
        EXPECT_EQ(status->last(), caption("foundnothing"));
    }
    setFind("zzz", "y");
    // The same message as for an empty find text, this time for a text that does not occur.
    click(bar->replaceAllButton);
    EXPECT_EQ(status->last(), caption("foundnothing"));
    EXPECT_EQ(iup::ScintillaGetText(sci), "some text");

    setFind("text");
    click(bar->findNextButton);
    EXPECT_EQ(status->last(), caption("foundword"));
    EXPECT_EQ(iup::GetAttribute(sci, "SELECTIONPOS"), "5:9");
    // The empty try, and before and after the find: all on line 1, one place.
    ASSERT_EQ(navigationCache->entries().size(), 1u);
    EXPECT_EQ(navigationCache->entries().back().fullPath, getActiveDocument()->getFullPath());
}

TEST_F(FindBar, HistoryIsNewestFirstDistinctAndBounded)
{
    iup::Ihandle* list = bar->findList;
    // Sixteen texts into a list limited to 15: t1, the first one added, drops off the end.
    for (int i = 1; i <= 16; ++i) {
        std::string text("t");
        text += std::to_string(i);
        addListHistory(list, text, 15);
    }
    std::vector<std::string> got = items(list);
    ASSERT_EQ(got.size(), 15u);
    EXPECT_EQ(got.front(), "t16");
    EXPECT_EQ(got.back(), "t2") << "the oldest fell out";

    // The text is in the list already, so it moves to the front, and the length stays 15 without
    // t2 being lost.
    addListHistory(list, "t9", 15);
    got = items(list);
    ASSERT_EQ(got.size(), 15u) << "a repeat replaces its old entry";
    EXPECT_EQ(got[0], "t9");
    EXPECT_EQ(got[1], "t16");
    EXPECT_EQ(std::count(got.begin(), got.end(), "t9"), 1);

    // An empty text may stand at the front, but the next text added removes it.
    addListHistory(list, "", 15);
    EXPECT_EQ(items(list).front(), "");
    addListHistory(list, "x", 15);
    got = items(list);
    EXPECT_EQ(got.front(), "x");
    EXPECT_EQ(std::count(got.begin(), got.end(), ""), 0) << "the empty entry went again";

    // Reordering the items must not disturb what the user has typed into the box.
    iup::SetAttribute(list, "VALUE", "typed");
    addListHistory(list, "x", 15);
    EXPECT_EQ(iup::GetAttribute(list, "VALUE"), "typed") << "the edit box keeps its text";
    // Without a list the call does nothing.
    addListHistory(nullptr, "x", 15);

    // Searching records the find text; case matters.
    document("Foo foo");
    setFind("t2");
    // The document holds no "t2": a search is recorded even when it finds nothing.
    bar->findText(2);
    EXPECT_EQ(items(list).front(), "t2");
    setFind("X");
    bar->findText(2);
    got = items(list);
    EXPECT_EQ(got[0], "X");
    EXPECT_EQ(std::count(got.begin(), got.end(), "x"), 1) << "x and X are two texts";
}

// A text given to showFind goes into the find box, and an empty one leaves the box alone. With the
// scope set to the selection, the box is emptied instead, since the selected text is then the
// place to search.
TEST_F(FindBar, ShowFindFillsOrEmptiesTheFindText)
{
    EXPECT_FALSE(bar->isShown()) << "closed at start";
    document("abc");
    bar->showFind("abc");
    EXPECT_TRUE(bar->isShown());
    EXPECT_EQ(iup::GetAttribute(bar->findList, "VALUE"), "abc");
    bar->showFind("");
    EXPECT_EQ(iup::GetAttribute(bar->findList, "VALUE"), "abc") << "an empty text keeps the old";

    click(bar->scopeToggle);
    bar->showFind("abc");
    EXPECT_EQ(iup::GetAttribute(bar->findList, "VALUE"), "");

    status->messages.clear();
    click(bar->closeButton);
    EXPECT_FALSE(bar->isShown());
    EXPECT_EQ(status->last(), "") << "hiding empties the message";
}

// The matches are at 0, 8 and 16, and each key is sent to the edit box inside the combo box, where
// a user's typing arrives.
TEST_F(FindBar, KeysOfTheLists)
{
    iup::Ihandle* sci = document("one two one two one");
    bar->showFind("one");
    // Enter steps through the matches and leaves the focus in the list.
    for (int expected : {0, 8, 16, 0}) {
        key(bar->findList, Qt::Key_Return);
        EXPECT_EQ(iup::GetAttribute(sci, "SELECTIONPOS"),
                  std::to_string(expected) + ":" + std::to_string(expected + 3));
        EXPECT_EQ(status->last(), caption("foundword"));
    }
    EXPECT_EQ(iup::GetFocus(), bar->findList);

    // The find-previous shortcut (Ctrl+F3) searches upwards from the match.
    key(bar->findList, Qt::Key_F3, Qt::ControlModifier);
    // Upwards from the match at 0 the search wraps to the last one, and the plain F3 after it
    // wraps downwards again.
    EXPECT_EQ(iup::GetAttribute(sci, "SELECTIONPOS"), "16:19");
    key(bar->findList, Qt::Key_F3);
    EXPECT_EQ(iup::GetAttribute(sci, "SELECTIONPOS"), "0:3");

    // Enter in the replace list replaces and finds.
    iup::SetAttribute(bar->replaceList, "VALUE", "1");
    key(bar->replaceList, Qt::Key_Return);
    // The selected match at 0:3 shrinks from three letters to one, so the next one moves from 8 to
    // 6.
    EXPECT_EQ(iup::ScintillaGetText(sci), "1 two one two one");
    EXPECT_EQ(iup::GetAttribute(sci, "SELECTIONPOS"), "6:9");

    key(bar->replaceList, Qt::Key_Escape);
    EXPECT_FALSE(bar->isShown());
    // Esc closes the bar from either list and hands the focus back to the document.
    EXPECT_EQ(iup::GetFocus(), sci);
}

TEST_F(FindBar, SearchAndSelectPassesPatternsThrough)
{
    iup::Ihandle* sci = document("  ab 123 x");
    // A lower-cased \S would be \s and find the blanks.
    EXPECT_EQ(searchAndSelect(sci, "\\S+", Sci::SCFIND_REGEXP | Sci::SCFIND_CXX11REGEX, true), 2);
    // The pattern is three characters long and the match two. Selecting by the length of the
    // pattern would give 2:5.
    EXPECT_EQ(iup::GetAttribute(sci, "SELECTIONPOS"), "2:4") << "the match's own length";
    EXPECT_EQ(searchAndSelect(sci, "[0-9]+", Sci::SCFIND_REGEXP | Sci::SCFIND_CXX11REGEX, true), 5);
    EXPECT_EQ(iup::GetAttribute(sci, "SELECTIONPOS"), "5:8");
    EXPECT_EQ(searchAndSelect(sci, "AB", 0, true), 2) << "no match case: wrapped, any case";
    // Flag 4 is match case, so "AB" does not fit "ab". The failed search returns -1 and leaves the
    // earlier selection in place.
    EXPECT_EQ(searchAndSelect(sci, "AB", 4, true), -1);
    EXPECT_EQ(iup::GetAttribute(sci, "SELECTIONPOS"), "2:4");
    // An empty text and a missing editor both count as not found.
    EXPECT_EQ(searchAndSelect(sci, "", 0, true), -1);
    EXPECT_EQ(searchAndSelect(nullptr, "x", 0, true), -1);
}

TEST_F(FindBar, WithoutADocumentOnlyEscActs)
{
    setFind("x", "y");
    bar->show();
    // With no active document a search reports a negative position, and the buttons below must get
    // by without an editor.
    EXPECT_LT(bar->findText(0), 0);
    click(bar->findNextButton);
    click(bar->replaceAllButton);
    bar->replace();
    bar->replaceAndFind();
    EXPECT_TRUE(status->messages.empty() || status->last() == "");
    key(bar->findList, Qt::Key_Escape);
    EXPECT_FALSE(bar->isShown());
}

// ---------------------------------------------------------------------------
// One file's part of find in files.

class FindInFile : public FindBar
{
protected:
    // Binary mode keeps line ends, byte order marks and zero bytes as given. The temporary stream
    // is closed at the end of its statement, so the bytes are on disk before the path is returned.
    std::string file(const std::string& bytes, const std::string& name = "f.d")
    {
        const std::string p = (root / name).string();
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }
    static std::string slurp(const std::string& p)
    {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    static std::string searchPane()
    {
        return iup::GetAttribute(mainMessagePanel->getSearchPanelHandle(), "VALUE");
    }
    // The number grep prints for the arguments.
    static int grepCount(const std::string& args, const std::string& path)
    {
        // grep -c counts matching lines, not matches. The number is read from the output because
        // grep also reports a failing status when it prints 0. A result of -1 means grep gave no
        // number, and no count of findInFile equals it.
        const std::string cmd = "grep -c " + args + " -- '" + path + "'";
        FILE* pipe = ::popen(cmd.c_str(), "r");
        if (!pipe) return -1;
        int n = -1;
        if (std::fscanf(pipe, "%d", &n) != 1) n = -1;
        ::pclose(pipe);
        return n;
    }
};

TEST_F(FindInFile, CountsLinesAsGrepDoesOnTheLibrarySources)
{
    // The variable std does not get in the way of std::string below: in front of :: a name is
    // looked up among namespaces and types alone.
    const fs::path std = "/usr/lib/ldc/x86_64-linux-gnu/include/d/std";
    ASSERT_TRUE(fs::exists(std));
    struct Case
    {
        const char* file;
        const char* word;
    };
    const Case cases[] = {{"algorithm/searching.d", "return"},
                          {"array.d", "Range"},
                          {"stdio.d", "File"},
                          {"conv.d", "to!"},
                          {"string.d", "@safe"},
                          {"uni/package.d", "dchar"}};
    for (const Case& c : cases) {
        const std::string path = (std / c.file).string();
        const std::string word = std::string("'") + c.word + "'";
        // Mode 2 just counts. Flag 4 is compared with a plain grep and flag 0 with grep -i; the
        // whole word flag stays out because grep is not asked for words here.
        EXPECT_EQ(findInFile(path, c.word, "", 4, 2), grepCount("-F " + word, path)) << c.file;
        EXPECT_EQ(findInFile(path, c.word, "", 0, 2), grepCount("-i -F " + word, path)) << c.file;
    }
}

TEST_F(FindInFile, ListsEachLineOnceAndOpensTheSearchTab)
{
    // The message window starts switched off and another tab is in front, so the checks below show
    // that the search itself brings up the results.
    iup::SetAttribute(messageWindowMenuItem, "VALUE", "OFF");
    iup::SetInt(bottomTabs, "VALUEPOS", 0);
    const std::string path = file("x\n\n  foo = foo;  \r\nFOO\n");
    EXPECT_EQ(findInFile(path, "foo", "", 4, 0), 1);
    // Line numbers count from 1, and the line is shown without its blanks and carriage return. Two
    // matches on the line make one entry.
    EXPECT_EQ(searchPane(), path + "(3): foo = foo;");
    EXPECT_EQ(iup::GetAttribute(messageWindowMenuItem, "VALUE"), "ON");
    EXPECT_EQ(iup::GetInt(bottomTabs, "VALUEPOS"), 1);
    EXPECT_EQ(findInFile(path, "foo", "", 0, 0), 2);
    EXPECT_NE(searchPane().find(path + "(4): FOO"), std::string::npos);
}

TEST_F(FindInFile, WholeWordsAreBoundedAsInTheEditor)
{
    struct Case
    {
        const char* line;
        bool found;
    };
    // Letters, digits and the underscore continue a word, while brackets and blanks end it. In
    // "foofoo foo" the first hits are refused and the search must go on to the last one.
    const Case cases[] = {{"foo_bar", false}, {"_foo", false},      {"(foo)", true},
                          {"food", false},    {"foo1", false},      {"foo", true},
                          {"x foo", true},    {"foofoo foo", true}, {"afoo foob", false},
                          {"2foo", false}};
    for (const Case& c : cases) {
        const std::string path = file(std::string("first\n") + c.line + "\n");
        EXPECT_EQ(findInFile(path, "foo", "", 2 | 4, 2), c.found ? 1 : 0) << c.line;
    }
}

TEST_F(FindInFile, LineNumbersFollowTheEditor)
{
    // A form feed or a line separator is no line end in the editor.
    const std::string path = file("a\fb\nc \xE2\x80\xA8 d\nfoo\n");
    EXPECT_EQ(findInFile(path, "foo", "", 4, 0), 1);
    EXPECT_EQ(searchPane(), path + "(3): foo");
}

TEST_F(FindInFile, ReplacesFilesInTheirEncodingOnlyWhenSomethingMatched)
{
    struct Case
    {
        const char* what;
        std::string bytes, find, with;
        int flags;
        std::string result;
        int count;
    };
    using namespace std::string_literals;
    // The s suffix keeps the zero bytes of the UTF-16 texts; a plain literal would end at the
    // first one. The Kelvin sign takes three bytes in UTF-8 but its lower-case k takes one, so
    // positions found in a lower-cased copy would be two bytes off.
    const Case cases[] = {
        {"each search after the inserted text", "aaa", "a", "aa", 0, "aaaaaa", 3},
        {"Kelvin sign keeps later positions", "\xE2\x84\xAA ab Ab"s, "ab", "cd", 0,
         "\xE2\x84\xAA cd cd"s, 2},
        {"case kept", "ab Ab", "ab", "cd", 4, "cd Ab", 1},
        {"whole words", "a_a ab a-a", "a", "b", 2 | 4, "a_a ab b-b", 2},
        {"a replacement ending in a letter is a word before the next", "--", "-", "x", 2 | 4, "x-",
         1},
        {"UTF-16LE with its mark",
         "\xFF\xFE"
         "a\0b\0a\0"s,
         "a", "\xC3\xA9", 4, "\xFF\xFE\xE9\0b\0\xE9\0"s, 2},
        {"UTF-8 with its mark", "\xEF\xBB\xBFx y x", "x", "z", 4, "\xEF\xBB\xBFz y z", 2},
    };
    for (const Case& c : cases) {
        const std::string path = file(c.bytes);
        // In mode 1 the result counts matches, so "aaa" on a single line gives 3.
        EXPECT_EQ(findInFile(path, c.find, c.with, c.flags, 1), c.count) << c.what;
        EXPECT_EQ(slurp(path), c.result) << c.what;
    }

    // An unpaired surrogate reads as a replacement character: writing the
    // file back unchanged would lose it.
    const std::string lossy = "\xFF\xFE\x00\xD8x\0"s;
    const std::string path = file(lossy, "lossy.txt");
    // Comparing the bytes would miss a file rewritten with the same contents; the time of the last
    // write shows that too.
    const auto before = fs::last_write_time(path);
    EXPECT_EQ(findInFile(path, "zzz", "y", 4, 1), 0);
    EXPECT_EQ(slurp(path), lossy);
    EXPECT_EQ(fs::last_write_time(path), before);
}

TEST_F(FindInFile, OpenDocumentsKeepTheirMarksAndUndoInOneStep)
{
    iup::Ihandle* sci = document("one\nfoo foo\n\nfoo\n");
    const std::string path = getActiveDocument()->getFullPath();
    iup::ScintillaSendMessage(sci, Sci::SCI_MARKERADD, 3, 1);
    iup::ScintillaSendMessage(sci, Sci::SCI_MARKERADD, 0, 2); // a breakpoint

    EXPECT_EQ(findInFile(path, "foo", "", 4, 3), 2) << "the marked line still counts";
    EXPECT_EQ(iup::ScintillaSendMessage(sci, Sci::SCI_MARKERGET, 1) & 2, 2);
    // Removes a single bookmark. If mode 3 had added a second one to the line, the bit would still
    // be set.
    iup::ScintillaSendMessage(sci, Sci::SCI_MARKERDELETE, 3, 1);
    EXPECT_EQ(iup::ScintillaSendMessage(sci, Sci::SCI_MARKERGET, 3) & 2, 0) << "marked once";
    iup::ScintillaSendMessage(sci, Sci::SCI_MARKERADD, 3, 1);

    EXPECT_EQ(findInFile(path, "foo", "bar", 4, 1), 3);
    EXPECT_EQ(iup::ScintillaGetText(sci), "one\nbar bar\n\nbar\n");
    EXPECT_FALSE(fs::exists(path)) << "an open document's file is not written";
    // The breakpoint is marker 2, so its bit in the mask is 1 << 2, which is 4.
    EXPECT_EQ(iup::ScintillaSendMessage(sci, Sci::SCI_MARKERGET, 0) & 4, 4);
    EXPECT_EQ(iup::ScintillaSendMessage(sci, Sci::SCI_MARKERGET, 3) & 2, 2);
    // A single undo must take back all three replacements.
    iup::SetAttribute(sci, "UNDO", "YES");
    EXPECT_EQ(iup::ScintillaGetText(sci), "one\nfoo foo\n\nfoo\n");

    EXPECT_EQ(findInFile(path, "zzz", "y", 4, 1), 0);
    EXPECT_EQ(iup::GetAttribute(sci, "UNDO"), "YES") << "the undone step can be redone";
}

TEST_F(FindInFile, MissingFoldersAndClosedFiles)
{
    EXPECT_EQ(findInFile((root / "nothing.d").string(), "x", "", 0, 0), 0);
    EXPECT_EQ(findInFile(file("foo"), "foo", "", 0, 3), 0) << "marks need an open document";

    std::vector<std::string> shown;
    // Collects the text of each message box and answers it with button 1, so the failed reads
    // below do not wait for a user.
    iup::ScopedResponder answer([&](const iup::PopupRequest& r) {
        shown.push_back(r.text);
        iup::PopupAnswer a;
        a.button = 1;
        return a;
    });
    const fs::path folder = root / "sub";
    fs::create_directory(folder);
    // A folder in place of a file cannot be read. Listing, replacing and counting each return 0
    // and report once, which makes the three messages expected below.
    for (int mode : {0, 1, 2})
        EXPECT_EQ(findInFile(folder.string(), "x", "y", 0, mode), 0) << mode;
    EXPECT_EQ(shown.size(), 3u) << "the reader reports each failed read";
    EXPECT_TRUE(fs::is_directory(folder));
}

} // namespace
