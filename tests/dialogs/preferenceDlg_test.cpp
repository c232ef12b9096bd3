// The preferences dialog in the real main window, headless: opened from
// Options > Preference, driven through its controls and buttons, applied to
// open documents and written to a settings file in a temporary program folder.
#include "dialogs/preferenceDlg.h"

#include "actionManager.h"
#include "completionEditor.h"
#include "dialogs/shortcutDlg.h"
#include "documents_fixture.h"
#include "layouts/customMenu.h"
#include "layouts/table.h"
#include "parser/autocompletion.h"
#include "parser/autocompletionD.h"
#include "toolkit/scintillaCodes.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QFontDialog>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <deque>
#include <functional>

namespace {

namespace fs = std::filesystem;

// Answers every popup: colours and fonts from queues (cancel when empty),
// message boxes with the queued buttons (then `button`), modal dialogs by
// running `inside` in their loop.
struct Popups
{
    // The requests in the order they came. Tests clear it before a step so that messages(),
    // showed() and a size check speak of that step alone.
    std::vector<iup::PopupRequest> shown;
    // Each entry is used once. With one colour queued, the first colour popup gets it and a second
    // one is cancelled.
    std::deque<std::string> colors, fonts;
    std::deque<int> buttons;
    int button = 1;
    // Copied into the answer only when a dialog pops up, so a test may set or replace it after the
    // Popups object exists.
    std::function<int(iup::Ihandle*)> inside;
    // Declared last because the lambda reaches the other members through this: they are built
    // before the responder and destroyed after it. The captured this also means a Popups object
    // must stay where it was made.
    iup::ScopedResponder responder{[this](const iup::PopupRequest& r) {
        shown.push_back(r);
        iup::PopupAnswer a;
        auto next = [](std::deque<std::string>& q) {
            std::string v;
            // The comma keeps both steps under the if: the front is copied out first, then
            // dropped. With an empty queue v stays empty, which is the cancel.
            if (!q.empty()) v = q.front(), q.pop_front();
            return v;
        };
        switch (r.kind) {
        case iup::PopupKind::Color:
            a.value = next(colors);
            break;
        case iup::PopupKind::Font:
            a.value = next(fonts);
            break;
        case iup::PopupKind::Message:
            a.button = button;
            // A queued button wins over the fixed one for a single message. In the template tests
            // 1 confirms and 2 is No.
            if (!buttons.empty()) a.button = buttons.front(), buttons.pop_front();
            break;
        case iup::PopupKind::Dialog:
            a.run = inside;
            break;
        // Other kinds, such as file popups, get an untouched answer, so a test that needs files
        // brings its own responder.
        default:
            break;
        }
        return a;
    }};
    int messages() const
    {
        return static_cast<int>(std::count_if(shown.begin(), shown.end(), [](const auto& r) {
            return r.kind == iup::PopupKind::Message;
        }));
    }
    // Finds a part of the text, in requests of any kind, so callers can look for one word of a
    // longer message.
    bool showed(const std::string& text) const
    {
        return std::any_of(shown.begin(), shown.end(),
                           [&](const auto& r) { return r.text.find(text) != std::string::npos; });
    }
};

// Fixture for the dialog inside the main window that docs::Window sets up. The dialog, settings
// and programDir are globals, so SetUp and TearDown have to bring them back to a known state
// around each test.
class Preferences : public docs::Window
{
protected:
    void SetUp() override
    {
        docs::Window::SetUp();
        // Must point at the test's own folder before anything is applied, because Apply writes
        // settings/editorSettings.ini below it.
        programDir = root.string();
        fs::create_directories(root / "settings");
        initGlobalDefaults();
        // Drops whatever an earlier test stored, so the tests can count on default values such as
        // a tab width of 4.
        settings = Settings();
    }
    void TearDown() override
    {
        // The dialog is held by a global pointer and would outlive the test, so it goes first,
        // before the base class cleans up.
        preferenceDialog.reset();
        docs::Window::TearDown();
    }

    // Options > Preference, as the user chooses it.
    static void chooseMenuItem()
    {
        // The menu is picked by position: a menu added in front of Options shifts the index. The
        // item below is found by its caption instead, so its place in the menu does not matter.
        iup::Ihandle* options = menubarItems.at(7).menu;
        for (int i = 0; i < iup::GetChildCount(options); ++i) {
            iup::Ihandle* item = iup::GetChild(options, i);
            if (iup::GetAttribute(item, "TITLE") == caption("preference")) {
                // Triggering the action runs the handlers a real choice would run. The flush then
                // lets pending events through before the caller looks at the result.
                qobject_cast<QAction*>(iup::objectOf(item))->trigger();
                iup::Flush();
                return;
            }
        }
        // A fatal failure leaves only this helper, not the test that called it, so the first test
        // still asserts that the dialog exists.
        FAIL() << "no Preference item";
    }
    static iup::Ihandle* dlg()
    {
        return preferenceDialog ? preferenceDialog->getIhandle() : nullptr;
    }
    // Looks inside the dialog first and falls back to the global name table, so a name known in
    // both places means the dialog's control.
    static iup::Ihandle* named(const char* name)
    {
        if (iup::Ihandle* c = iup::GetDialogChild(dlg(), name)) return c;
        return iup::GetHandle(name);
    }
    static void click(iup::Ihandle* button)
    {
        auto* b = qobject_cast<QAbstractButton*>(iup::widgetOf(button));
        ASSERT_NE(b, nullptr);
        // Qt ignores click() on a disabled button, so a test cannot press something the user could
        // not.
        b->click();
        iup::Flush();
    }
    // Changes only the control, as typing would. The settings stay as they are until Apply, OK or
    // Enter.
    static void set(const char* name, const std::string& value)
    {
        iup::SetAttribute(named(name), "VALUE", value);
    }
    static std::string value(const char* name) { return iup::GetAttribute(named(name), "VALUE"); }
    // The name is looked up at the moment of the call. While the shortcut editor is open, btnAPPLY
    // is its Clear button, so this must not be called from inside that editor.
    static void apply() { click(iup::GetHandle("btnAPPLY")); }
    std::string settingsFile() const
    {
        return docs::readBytes(root / "settings/editorSettings.ini");
    }
    static bool visible() { return iup::widgetOf(dlg()) && iup::widgetOf(dlg())->isVisible(); }
    // The first column list of the font table, and a double click on a row of it.
    static iup::Ihandle* firstList(iup::Ihandle* e)
    {
        // Searches depth first in child order, which is why the first column is the list that
        // comes back.
        if (iup::GetClassName(e) == "list") return e;
        for (int i = 0; i < iup::GetChildCount(e); ++i)
            if (iup::Ihandle* l = firstList(iup::GetChild(e, i))) return l;
        return nullptr;
    }
    // Rows count from 1. The table leaves out fontList[3], so row 2 is fontList[1] but row 4 is
    // fontList[4].
    static void doubleClickFontRow(int row)
    {
        iup::Ihandle* list = firstList(preferenceFontTable->getMainHandle());
        ASSERT_NE(list, nullptr);
        // Kept in a local string so that the pointer handed to the callback stays valid for the
        // whole call.
        const std::string text = iup::GetAttributeId(list, "", row);
        iup::GetCallback(list, "DBLCLICK_CB")
            .call<int(iup::Ihandle*, int, const char*)>(list, row, text.c_str());
        iup::Flush();
    }
    // The template bar: the list, then the default, remove and save buttons.
    static iup::Ihandle* templateList() { return named("Color-colorTemplateList"); }
    static iup::Ihandle* templateButton(int i)
    {
        // Index 0 is the list itself, so 1 is default, 2 is remove and 3 is save.
        return iup::GetChild(iup::GetParent(templateList()), i);
    }
    static void openTemplateList()
    {
        auto* combo = qobject_cast<QComboBox*>(iup::widgetOf(templateList()));
        // The items are refreshed when the list opens, so opening and closing it at once is enough
        // to pick up a newly saved template.
        combo->showPopup();
        combo->hidePopup();
        iup::Flush();
    }
    static std::vector<std::string> templateItems()
    {
        std::vector<std::string> items;
        // List items are numbered from 1, and COUNT is the last valid number.
        for (int i = 1; i <= iup::GetInt(templateList(), "COUNT"); ++i)
            items.push_back(iup::GetAttributeId(templateList(), "", i));
        return items;
    }
};

// ---- opening and hiding --------------------------------------------------------------------

TEST_F(Preferences, TheMenuItemMakesOneDialogThatKeepsUnappliedEditsWhileHidden)
{
    chooseMenuItem();
    ASSERT_TRUE(preferenceDialog);
    // Kept to compare addresses later: the same pointer after closing and choosing the menu item
    // again shows that the dialog was hidden and not rebuilt.
    CPreferenceDialog* first = preferenceDialog.get();
    EXPECT_TRUE(visible());
    EXPECT_EQ(iup::GetAttribute(dlg(), "TITLE"), "Preference");
    // The View menu keeps these in step by their names.
    for (const char* toggle :
         {"toggleLineMargin", "toggleBookmarkMargin", "toggleFoldMargin", "toggleIndentGuide",
          "toggleShowEOL", "toggleShowSpace", "toggleBraceMatch", "toggleBoldKeyword",
          "toggleCaretLine", "toggleCurrentWord", "toggleFunctionTitle", "toggleAnnotation",
          "toggleConsoleExe"})
        EXPECT_EQ(iup::GetDialog(iup::GetHandle(toggle)), dlg()) << toggle;
    EXPECT_EQ(value("Compiler-compilerPath"), "");

    set("Compiler-compilerPath", "/opt/dmd");
    click(iup::GetHandle("btnCANCEL")); // "Close"
    EXPECT_FALSE(visible());
    EXPECT_EQ(settings.compilerpath, "");

    chooseMenuItem();
    EXPECT_EQ(preferenceDialog.get(), first);
    EXPECT_TRUE(visible());
    EXPECT_EQ(value("Compiler-compilerPath"), "/opt/dmd");

    // The close box and Esc only hide it too.
    iup::widgetOf(dlg())->close();
    // Closing the widget goes through the window's close event, a different path from the Close
    // button, and it must neither destroy the dialog nor copy the edit.
    iup::Flush();
    EXPECT_FALSE(visible());
    EXPECT_TRUE(preferenceDialog);
    chooseMenuItem();
    click(iup::GetHandle("Preference_btnHiddenCANCEL"));
    EXPECT_FALSE(visible());
    EXPECT_EQ(settings.compilerpath, "");
}

TEST_F(Preferences, ItOpensAtTheMainWindowsRightEdgeAndTop)
{
    chooseMenuItem();
    // The frame geometry includes the title bar and borders, so the outer edges are compared and
    // not the client areas.
    const QRect main = iup::widgetOf(mainDialog)->frameGeometry();
    const QRect own = iup::widgetOf(dlg())->frameGeometry();
    // (Kept whole on the screen, which the test's main window overhangs.)
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // With the main window ending at x = 1099 and the screen at 799, the dialog has to end at 799.
    // QRect::right() is left + width - 1 on both sides, so the odd pixel cancels out.
    EXPECT_EQ(own.right(), std::min(main.right(), screen.right()));
    EXPECT_EQ(own.top(), main.top());
}

TEST_F(Preferences, BrowseOffersProgramsAndAllFilesAndKeepsThePathOnCancel)
{
    chooseMenuItem();
    const std::string gdc = file("bin/gdc", "");
    fs::permissions(gdc, fs::perms::owner_all);
    std::vector<iup::PopupRequest> asked;
    int executableFilter = 0;
    // One answer for each of the two clicks: a file, then an empty list, which means cancel. The
    // responder takes the front without asking whether one is left, so another click needs another
    // entry.
    std::deque<std::vector<std::string>> answers = {{gdc}, {}};
    iup::ScopedResponder r([&](const iup::PopupRequest& req) {
        asked.push_back(req);
        // Read while the popup is being answered, so the check does not depend on the element
        // outliving it.
        executableFilter = iup::GetInt(req.element, "EXECUTABLEFILTER");
        iup::PopupAnswer a;
        a.files = answers.front();
        answers.pop_front();
        return a;
    });
    // The browse button is the second child of the box that holds the path field.
    iup::Ihandle* browse = iup::GetChild(iup::GetParent(named("Compiler-compilerPath")), 1);
    click(browse);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].kind, iup::PopupKind::File);
    EXPECT_EQ(asked[0].title, "Open...");
    // Names and patterns alternate. Both patterns are *, so the two choices differ only through
    // EXECUTABLEFILTER.
    EXPECT_EQ(asked[0].extFilter, "Execute Files|*|All Files|*");
    EXPECT_EQ(executableFilter, 1); // the first lists only what may run
    EXPECT_EQ(value("Compiler-compilerPath"), gdc);
    click(browse);
    EXPECT_EQ(value("Compiler-compilerPath"), gdc);
}

TEST_F(Preferences, EnterAppliesAndHidesAndTheSplitsTakeTheBarColours)
{
    chooseMenuItem();
    // The three values are set in the controls only, so finding them in the settings and on the
    // splits below proves that Enter went through an apply.
    iup::SetAttribute(named("toggleColorBarLine"), "VALUE", "ON");
    iup::SetAttribute(named("Color-btnFoldingColor"), "FGCOLOR", "1 2 3");
    iup::SetAttribute(named("Color-btnLinenumBack"), "FGCOLOR", "4 5 6");
    QTest::keyClick(iup::widgetOf(dlg()), Qt::Key_Return);
    iup::Flush();
    EXPECT_FALSE(visible());
    EXPECT_EQ(settings.ColorBarLine, "ON");
    // The folding colour goes to the two splits between documents, the line number background to
    // the left and bottom splits.
    for (iup::Ihandle* split : {documentSplitVertical, documentSplitHorizontal})
        EXPECT_EQ(iup::GetAttribute(split, "COLOR"), "1 2 3");
    for (iup::Ihandle* split : {leftSplit, bottomSplit})
        EXPECT_EQ(iup::GetAttribute(split, "COLOR"), "4 5 6");
    for (iup::Ihandle* split : {documentSplitVertical, leftSplit})
        EXPECT_EQ(iup::GetAttribute(split, "SHOWGRIP"), "NO");
    EXPECT_TRUE(fs::exists(root / "settings/editorSettings.ini"));
}

// ---- Apply: one value of each kind ---------------------------------------------------------

TEST_F(Preferences, ApplyReachesTheSettingsEveryOpenDocumentAndTheFile)
{
    const std::string a = file("a.d", "module a;\nvoid main() {}\n");
    const std::string b = file("b.d", "module b;\n");
    ASSERT_TRUE(openFile(a));
    ASSERT_TRUE(openFile(b));
    // Makes sure the margin is showing to begin with. Otherwise the check for width 0 after Apply
    // would prove nothing.
    ASSERT_GT(iup::GetInt(sci(a), "MARGINWIDTH0"), 0);
    Popups popups;
    chooseMenuItem();

    click(iup::GetHandle("toggleLineMargin")); // toggle: ON -> OFF
    set("textTabWidth", "8");                  // number
    set("Compiler-compilerPath", "gdc");       // text
    // Queued before the click because the colour popup is answered during it.
    popups.colors = {"10 20 30"};
    click(named("Color-btnKeyWord0Color")); // colour
    set("keyWordText4", "  alpha beta\n");  // keyword group
    popups.fonts = {"Consolas, Bold 11"};   // font: the row of "document" is row 2
    doubleClickFontRow(2);
    // The style cell keeps the blanks around it, as splitFontText leaves them, so that joining the
    // cells gives the text back.
    EXPECT_EQ(preferenceFontTable->getRowValues(2),
              (std::vector<std::string>{"Document", "Consolas", " Bold ", "11"}));

    apply();
    EXPECT_TRUE(visible()); // Apply keeps it open

    // In memory.
    EXPECT_EQ(settings.LineMargin, "OFF");
    EXPECT_EQ(settings.TabWidth, "8");
    EXPECT_EQ(settings.compilerpath, "gdc");
    EXPECT_EQ(settings.colorSettings.keyword0, "10 20 30");
    // The text was entered as "  alpha beta" with a line break after it: the ends are trimmed and
    // the blank between the words stays.
    EXPECT_EQ((*keywordLists())[4], "alpha beta");
    // Completion reads its keywords through its own accessor, so it is checked apart from the
    // lists used for colouring.
    EXPECT_EQ((*completionKeywords())[4], "alpha beta");
    EXPECT_EQ(settings.fontList[1].fontText, "Consolas, Bold 11");
    EXPECT_EQ(iup::GetAttribute(iup::GetHandle("menuLineMargin"), "VALUE"), "OFF");
    // In every open document.
    for (const std::string& path : {a, b}) {
        iup::Ihandle* s = sci(path);
        // Both files are checked because b.d, opened last, is not the only one that must follow:
        // Apply goes through the open documents, not just the active one.
        EXPECT_EQ(iup::GetInt(s, "MARGINWIDTH0"), 0) << path;
        EXPECT_EQ(send(s, Sci::SCI_GETTABWIDTH), 8) << path;
    }
    // Scintilla packs a colour with red in the lowest byte: "10 20 30" becomes 10 + 20 * 256 + 30
    // * 65536 = 1971210. The shifts bind tighter than the bars, so no brackets are needed.
    EXPECT_EQ(send(sci(a), Sci::SCI_STYLEGETFORE, 6), 10 | 20 << 8 | 30 << 16);
    // In the file.
    const std::string ini = settingsFile();
    // The line break at the end of each text matters: "TabWidth=8" alone would also match a width
    // of 80.
    for (const char* line : {"LineMargin=OFF\n", "TabWidth=8\n", "compilerpath=gdc\n",
                             "keyword0=10 20 30\n", "keyword4=alpha beta\n", "Consolas, Bold 11\n"})
        EXPECT_NE(ini.find(line), std::string::npos) << line;

    // Close drops nothing and copies nothing.
    set("textTabWidth", "3");
    click(iup::GetHandle("btnCANCEL"));
    EXPECT_EQ(settings.TabWidth, "8");
    EXPECT_EQ(send(sci(a), Sci::SCI_GETTABWIDTH), 8);
    EXPECT_EQ(settingsFile(), ini);
    chooseMenuItem();
    // The field still holds the 3 that was typed before Close, and the OK below picks it up
    // without typing it again.
    EXPECT_EQ(value("textTabWidth"), "3");

    // OK applies and hides.
    click(iup::GetHandle("btnOK"));
    EXPECT_FALSE(visible());
    EXPECT_EQ(settings.TabWidth, "3");
    EXPECT_NE(settingsFile().find("TabWidth=3\n"), std::string::npos);
}

TEST_F(Preferences, TheFirstApplyWithoutEditsChangesNothingInTheFile)
{
    // The first spelling has no blank after the comma, and joining its cells would give "Courier
    // New, 10". The file stays the same only if an untouched row keeps its own text.
    for (const char* fonts : {"Courier New,10", "Consolas, Bold Italic 11"}) {
        SCOPED_TRACE(fonts);
        for (auto& f : settings.fontList)
            f.fontText = fonts;
        // The starting file is written by the same writer that Apply uses, so a difference can
        // come only from a changed value.
        saveEditorSettings();
        const std::string before = settingsFile();
        // A hidden dialog keeps its old fields, so it is dropped to have the next one filled from
        // the fonts just set.
        preferenceDialog.reset();
        chooseMenuItem();
        apply();
        EXPECT_EQ(settingsFile(), before);
        for (const auto& f : settings.fontList)
            EXPECT_EQ(f.fontText, fonts);
    }
}

// Whole numbers inside their ranges only; anything else keeps the old value,
// and the field keeps showing what was typed.
TEST_F(Preferences, EditorNumbersOutsideTheirRangeKeepTheOldValue)
{
    struct Case
    {
        const char* field;
        // A pointer to a member lets one table cover different settings: settings.*c.setting reads
        // the one the row names.
        std::string Settings::*setting;
        const char* typed;
        const char* stored;
    };
    // For refused input, stored is the default: 4, 0 or 32. The tab width takes 32 but not 0 or
    // 33. The control character takes 0 and 255, while 31 and 256 are refused, so 0 stands apart
    // from the range that begins above 31.
    const Case cases[] = {
        {"textTabWidth", &Settings::TabWidth, "2.5", "4"},
        {"textTabWidth", &Settings::TabWidth, "abc", "4"},
        {"textTabWidth", &Settings::TabWidth, "0", "4"},
        {"textTabWidth", &Settings::TabWidth, "33", "4"},
        {"textTabWidth", &Settings::TabWidth, "1e1", "4"},
        {"textTabWidth", &Settings::TabWidth, "32", "32"},
        {"textColumnEdge", &Settings::ColumnEdge, "-1", "0"},
        {"textColumnEdge", &Settings::ColumnEdge, "80", "80"},
        {"textSetControlCharSymbol", &Settings::ControlCharSymbol, "31", "32"},
        {"textSetControlCharSymbol", &Settings::ControlCharSymbol, "256", "32"},
        {"textSetControlCharSymbol", &Settings::ControlCharSymbol, "0", "0"},
        {"textSetControlCharSymbol", &Settings::ControlCharSymbol, "255", "255"},
    };
    const std::string path = file("a.d");
    ASSERT_TRUE(openFile(path));
    Popups popups;
    chooseMenuItem();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.typed);
        // Without this a refused value would be compared with what the row before stored. The
        // dialog's other fields keep their earlier text and are applied again, but only the row's
        // own setting is checked.
        settings = Settings();
        set(c.field, c.typed);
        apply();
        EXPECT_EQ(settings.*c.setting, c.stored);
        EXPECT_EQ(value(c.field), c.typed);
    }
    EXPECT_EQ(popups.messages(), 0); // nothing reported, no document refused its settings
}

TEST_F(Preferences, ConsoleAndDelayFieldsFollowTheirRules)
{
    iup::SetGlobal("MONITORSINFO", "0 0 800 600\n800 0 800 600\n");
    // appendMonitors adds to the list, so it is emptied first. This comes before the menu choice
    // because the dialog must find two monitors when it is made.
    monitorList.clear();
    appendMonitors(iup::GetGlobal("MONITORSINFO"));
    chooseMenuItem();
    EXPECT_EQ(iup::GetAttribute(named("textMonitorID"), "ACTIVE"), "YES");

    set("textMonitorID", "2");
    set("textConsoleX", "40");
    apply();
    // The field counts monitors from 1 and the setting from 0, so "2" is stored as 1.
    EXPECT_EQ(settings.consoleid, 1);
    EXPECT_EQ(settings.consolex, 40);
    // Both lie outside 1 to 2. Unlike the editor numbers these do not keep the old value: the
    // first monitor is stored, and the field is rewritten to 1.
    for (const char* id : {"0", "3"}) {
        set("textMonitorID", id);
        apply();
        EXPECT_EQ(settings.consoleid, 0) << id;
        EXPECT_EQ(value("textMonitorID"), "1") << id;
    }
    // A fraction resets the whole placement.
    set("textMonitorID", "2");
    set("textConsoleW", "12.5");
    apply();
    // The bad value was in the width, yet the x of 40 and monitor 2 are gone as well.
    EXPECT_EQ(settings.consolex, 0);
    EXPECT_EQ(settings.consoleid, 0);
    EXPECT_EQ(value("textMonitorID"), "1");

    // The delays: the dwell down to hundreds, the trigger at least 50, which
    // the completion timer takes.
    autocompleteTimer = iup::Timer();
    // Close below 2200 on purpose: rounding to the nearest hundred would give 2200, cutting down
    // gives 2100. The trigger's 5 is raised to its minimum of 50.
    iup::SetAttribute(named("valDWELL"), "VALUE", "2199.99");
    iup::SetAttribute(named("valTriggerDelay"), "VALUE", "5");
    apply();
    EXPECT_EQ(settings.dwelldelay, "2100");
    // The corrected number is written back to the slider, so the dialog shows what was stored.
    EXPECT_EQ(value("valDWELL"), "2100");
    EXPECT_EQ(settings.triggerdelay, "50");
    EXPECT_EQ(iup::GetInt(autocompleteTimer, "TIME"), 50);
    iup::SetAttribute(named("valTriggerDelay"), "VALUE", "1000");
    apply();
    EXPECT_EQ(settings.triggerdelay, "1000");
    EXPECT_EQ(iup::GetInt(autocompleteTimer, "TIME"), 1000);
    iup::Destroy(autocompleteTimer);
    // The timer is a global, and later code must not find a handle to a destroyed one.
    autocompleteTimer = nullptr;

    // The live level from its radio.
    iup::SetAttribute(named("toggleLiveFull"), "VALUE", "ON");
    apply();
    EXPECT_EQ(settings.livelevel, 2);
    // The monitor data is global too and is not part of what SetUp resets, so it is taken back
    // here.
    iup::SetGlobal("MONITORSINFO", nullptr);
    monitorList.clear();
}

// ---- the font page -------------------------------------------------------------------------

TEST(FontTexts, SplitAndJoinKeepWhatTheyShow)
{
    struct Case
    {
        const char* text;
        FontCells cells;
        const char* joined;
    };
    // The middle cell holds what lies between the comma and the size, blanks included. Without a
    // style it is one blank, so "Courier New,10" is joined as "Courier New, 10". A missing size
    // gives an empty last cell, not a failure.
    const Case cases[] = {
        {"Consolas, Bold Italic 11",
         {"Consolas", " Bold Italic ", "11"},
         "Consolas, Bold Italic 11"},
        {"Courier New, 10", {"Courier New", " ", "10"}, "Courier New, 10"},
        {"Courier New,10", {"Courier New", " ", "10"}, "Courier New, 10"},
        {"Face,", {"Face", " ", ""}, "Face, "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto cells = splitFontText(c.text);
        // Fatal, because the result is dereferenced next.
        ASSERT_TRUE(cells);
        EXPECT_EQ(*cells, c.cells);
        EXPECT_EQ(joinFontCells(*cells), c.joined);
    }
    // Exactly one comma is needed. With none, or with two, there is no result at all rather than
    // half-filled cells.
    EXPECT_FALSE(splitFontText("Courier New 10"));
    EXPECT_FALSE(splitFontText("a,b,c"));
}

TEST_F(Preferences, TheFontTableShowsElevenFontsAndNotTheFileList)
{
    // Given a text of its own so that Apply can be seen to leave the entry without a row
    // untouched.
    settings.fontList[3].fontText = "Hidden, 9";
    settings.fontList[4].fontText = "Consolas, Bold 12";
    chooseMenuItem();
    ASSERT_EQ(preferenceFontTable->getRowCount(), 11);
    EXPECT_EQ(preferenceFontTable->getRowValues(4),
              (std::vector<std::string>{caption("caption_prj"), "Consolas", " Bold ", "12"}));
    // A font dialog closed without OK changes nothing.
    Popups popups;
    doubleClickFontRow(4);
    // Shows that the popup really opened, so the unchanged fonts below come from the cancel and
    // not from a double click that did nothing.
    EXPECT_EQ(popups.shown.size(), 1u);
    apply();
    EXPECT_EQ(settings.fontList[3].fontText, "Hidden, 9");
    EXPECT_EQ(settings.fontList[4].fontText, "Consolas, Bold 12");
}

// The real font dialog: it opens at the row's size and style, and OK without a
// change keeps the row's text, also for a face that is not installed.
TEST_F(Preferences, TheFontDialogOpensOnTheRowsFontAndOkWithoutAChangeKeepsIt)
{
    settings.fontList[1].fontText = "Courier New,10";
    settings.fontList[4].fontText = "Courier New, Bold 12";
    chooseMenuItem();
    ASSERT_EQ(preferenceFontTable->getRowValues(2),
              (std::vector<std::string>{"Document", "Courier New", " ", "10"}));
    // Declared before the responder because its lambda refers to both, and it may run as long as
    // the responder exists.
    QFont opened;
    std::function<void(QFontDialog*)> choose;
    iup::ScopedResponder responder{[&](const iup::PopupRequest&) {
        iup::PopupAnswer a;
        a.real = true;
        // The double click does not return until the real dialog closes. The timer fires once that
        // dialog's own event loop runs, so the code inside can look at the dialog and accept it.
        QTimer::singleShot(0, [&] {
            auto* d = qobject_cast<QFontDialog*>(QApplication::activeModalWidget());
            if (!d) return;
            opened = d->currentFont();
            // Empty for the first two rows, where OK is pressed without a change.
            if (choose) choose(d);
            d->accept();
        });
        return a;
    }};
    // Each pass overwrites opened, so the checks below describe row 4, the bold one at 12 points.
    for (int row : {2, 4})
        doubleClickFontRow(row);
    EXPECT_EQ(opened.pointSize(), 12);
    EXPECT_TRUE(opened.bold());
    EXPECT_FALSE(opened.italic());
    apply();
    // The missing blank after the comma is the point: text rebuilt from the cells would have
    // gained one.
    EXPECT_EQ(settings.fontList[1].fontText, "Courier New,10");
    EXPECT_EQ(settings.fontList[4].fontText, "Courier New, Bold 12");

    // A change made in it is taken.
    choose = [](QFontDialog* d) {
        QFont f = d->currentFont();
        f.setPointSize(14);
        d->setCurrentFont(f);
    };
    doubleClickFontRow(2);
    // Read before choose ran, so it is the size the dialog opened with, while the row's last cell
    // below shows the new 14.
    EXPECT_EQ(opened.pointSize(), 10);
    EXPECT_FALSE(opened.bold());
    EXPECT_EQ(preferenceFontTable->getRowValues(2).at(3), "14");
}

// ---- colour templates ----------------------------------------------------------------------

TEST_F(Preferences, TemplatesAreSavedListedLoadedAndRemoved)
{
    Popups popups;
    chooseMenuItem();
    iup::Ihandle* keyword = named("Color-btnKeyWord0Color");
    // The template's name becomes the file name with .ini added. The test does not make the
    // folder, so saving has to.
    const fs::path mine = root / "settings/colorTemplates/Mine.ini";

    iup::SetAttribute(keyword, "FGCOLOR", "1 2 3");
    set("Color-colorTemplateList", "Mine");
    click(templateButton(3)); // save
    ASSERT_TRUE(fs::exists(mine));
    EXPECT_TRUE(popups.showed("Save OK"));
    EXPECT_NE(docs::readBytes(mine).find("keyword0=1 2 3\n"), std::string::npos);
    EXPECT_TRUE(templateItems().empty()); // listed once the list opens again
    openTemplateList();
    EXPECT_EQ(templateItems(), std::vector<std::string>{"Mine"});

    // Saving over it asks; No keeps the file.
    iup::SetAttribute(keyword, "FGCOLOR", "9 9 9");
    set("Color-colorTemplateList", "Mine");
    // Answers the overwrite question with No. The colour 9 9 9 must then not appear in the file.
    popups.buttons = {2};
    click(templateButton(3));
    EXPECT_TRUE(popups.showed("Overwrite"));
    EXPECT_NE(docs::readBytes(mine).find("keyword0=1 2 3\n"), std::string::npos);

    // Choosing it loads it into the buttons; Apply takes it.
    iup::GetCallback(templateList(), "ACTION")
        .call<int(iup::Ihandle*, const char*, int, int)>(templateList(), "Mine", 1, 1);
    EXPECT_EQ(iup::GetAttribute(keyword, "FGCOLOR"), "1 2 3");
    apply();
    EXPECT_EQ(settings.colorSettings.keyword0, "1 2 3");

    // Chosen in the list while its name is in the box, it loads again.
    auto* combo = qobject_cast<QComboBox*>(iup::widgetOf(templateList()));
    // Two rounds, because in the second the item is surely the current one already and choosing it
    // must still load the file.
    for (const char* edited : {"4 5 6", "7 8 9"}) {
        iup::SetAttribute(keyword, "FGCOLOR", edited);
        combo->setCurrentIndex(0);
        // Qt sends activated only for a user's choice and not for setCurrentIndex, so it is sent
        // by hand.
        emit combo->activated(0);
        iup::Flush();
        EXPECT_EQ(iup::GetAttribute(keyword, "FGCOLOR"), "1 2 3") << "after " << edited;
    }

    // Remove asks, deletes, drops the item and shows the built-in colours.
    set("Color-colorTemplateList", "Mine");
    popups.buttons = {1};
    click(templateButton(2));
    EXPECT_TRUE(popups.showed(caption("suredelete")));
    EXPECT_FALSE(fs::exists(mine));
    EXPECT_TRUE(templateItems().empty());
    // Removing the template does not leave its colours in the dialog: the button goes back to the
    // value from resetColorSettings().
    EXPECT_EQ(iup::GetAttribute(keyword, "FGCOLOR"), resetColorSettings().keyword0);
    EXPECT_EQ(value("Color-colorTemplateList"), "");
}

TEST_F(Preferences, TemplateNamesThatLeaveTheFolderAreRefused)
{
    Popups popups;
    chooseMenuItem();
    // With .ini added, "../editorSettings" would land exactly on this file, so known content is
    // put there to show any write.
    const std::string before = "[editor]\n";
    docs::writeBytes(root / "settings/editorSettings.ini", before);
    for (const char* name : {"../editorSettings", "..", "a/b"}) {
        SCOPED_TRACE(name);
        set("Color-colorTemplateList", name);
        // Cleared for each name so that the count of one covers this name alone.
        popups.shown.clear();
        click(templateButton(3));
        EXPECT_EQ(popups.messages(), 1); // the refusal, not "Save OK"
        EXPECT_FALSE(popups.showed("Save OK"));
    }
    EXPECT_EQ(settingsFile(), before);
    // Saving "a/b" would have needed this folder, so its absence shows that the refusal came
    // before anything was created.
    EXPECT_FALSE(fs::exists(root / "settings/colorTemplates/a"));

    // Empty names, and a remove that matches no item even though its file exists.
    set("Color-colorTemplateList", "  ");
    // Two blanks count as an empty name. Save and remove each answer that with a message of their
    // own.
    popups.shown.clear();
    click(templateButton(3));
    EXPECT_TRUE(popups.showed("Color Template Name Is Empty!"));
    click(templateButton(2));
    EXPECT_TRUE(popups.showed("No Items be Selected!"));
    fs::create_directories(root / "settings/colorTemplates");
    docs::writeBytes(root / "settings/colorTemplates/Typed.ini", "[color]\n");
    set("Color-colorTemplateList", "Typed");
    // The list was not opened again after the file was written, so it has no such item. Remove
    // goes by the items: it asks nothing and leaves the file alone.
    popups.shown.clear();
    click(templateButton(2));
    EXPECT_TRUE(popups.shown.empty());
    EXPECT_TRUE(fs::exists(root / "settings/colorTemplates/Typed.ini"));
}

TEST_F(Preferences, TheDefaultButtonSetsTheSecondColourSetAndLeavesOpacities)
{
    // Values set apart from the defaults, so that what the button resets can be told from what it
    // leaves.
    settings.colorSettings.fold = "1 1 1";
    settings.findfilesdlg = "200";
    settings.IconInvert = "ON";
    settings.DarkMode = "ON";
    chooseMenuItem();
    click(templateButton(1));
    const ColorSettings reset = resetColorSettings();
    // Walks the template's own key table, so a key added there is checked too. Opacity entries are
    // compared through SPINVALUE, colours through FGCOLOR.
    for (const ColorTemplateKey& k : colorTemplateKeys()) {
        SCOPED_TRACE(k.control);
        const char* attribute = k.alpha ? "SPINVALUE" : "FGCOLOR";
        EXPECT_EQ(iup::GetAttribute(named(k.control), attribute), *reset.find(k.settingsKey));
    }
    EXPECT_EQ(value("Color-textSelAlpha"), "64");
    EXPECT_EQ(value("Color-textFindInFilesDlg"), "200");
    // The button turns only dark mode off and the icon toggle still reads ON. Yet after Apply,
    // with dark mode off, IconInvert is stored as OFF, so the toggle is not copied as it stands.
    EXPECT_EQ(value("Color-toggleIcon"), "ON");
    EXPECT_EQ(value("Color-toggleDarkMode"), "OFF");
    apply();
    EXPECT_EQ(settings.colorSettings.fold, "241 243 243");
    EXPECT_EQ(settings.IconInvert, "OFF");
    EXPECT_EQ(settings.DarkMode, "OFF");
    EXPECT_EQ(settings.findfilesdlg, "200");
}

TEST_F(Preferences, TheScintillaColourGoesToTheSyntaxButtonsOnlyOnYes)
{
    Popups popups;
    chooseMenuItem();
    const char* syntax[] = {"COMMENT",  "NUMBER",     "STRING",      "PREPROCESSOR",
                            "OPERATOR", "IDENTIFIER", "COMMENTBLOCK"};
    // Reads one side of the seven syntax buttons by building their names, for example
    // Color-btnSCE_B_NUMBER_FG.
    auto side = [&](const char* suffix) {
        std::vector<std::string> out;
        for (const char* s : syntax)
            out.push_back(iup::GetAttribute(
                named(("Color-btnSCE_B_" + std::string(s) + suffix).c_str()), "FGCOLOR"));
        return out;
    };
    const auto foreBefore = side("_FG");
    popups.colors = {"7 7 7"};
    // The colour is chosen but the question is answered with No: the button itself takes 7 7 7 and
    // the syntax buttons keep their colours.
    popups.buttons = {2};
    click(named("Color-btn_Scintilla_FG"));
    EXPECT_EQ(value("Color-btn_Scintilla_FG"), "");
    EXPECT_EQ(iup::GetAttribute(named("Color-btn_Scintilla_FG"), "FGCOLOR"), "7 7 7");
    EXPECT_EQ(side("_FG"), foreBefore);

    popups.colors = {"8 8 8"};
    popups.buttons = {1};
    click(named("Color-btn_Scintilla_BG"));
    // Yes spreads the colour to the seven buttons of the same side only. The foregrounds still
    // equal the snapshot taken at the start.
    EXPECT_EQ(side("_BG"), std::vector<std::string>(7, "8 8 8"));
    EXPECT_EQ(side("_FG"), foreBefore);

    // Cancelled: no colour, no question.
    popups.shown.clear();
    // The colour queue is empty by now, so this popup is cancelled and the earlier 8 8 8 stays.
    click(named("Color-btn_Scintilla_BG"));
    EXPECT_EQ(popups.messages(), 0);
    EXPECT_EQ(iup::GetAttribute(named("Color-btn_Scintilla_BG"), "FGCOLOR"), "8 8 8");
}

// ---- the shortcut page and its editor -----------------------------------------------------

TEST(ShortcutRows, RowsAndPositionsAroundTheGroupHeaders)
{
    // The row is the position plus 1 plus the number of headers up to that row. Position 5 has one
    // header above it: 5 + 1 + 1 = 7. Position 6 comes after the header in row 8: 6 + 1 + 2 = 9.
    // Position 44 has all six: 44 + 1 + 6 = 51.
    const std::pair<int, int> positionRow[] = {{0, 2},   {5, 7},   {6, 9},   {19, 22},
                                               {20, 24}, {24, 28}, {25, 30}, {28, 33},
                                               {29, 35}, {32, 38}, {33, 40}, {44, 51}};
    for (auto [p, r] : positionRow) {
        EXPECT_EQ(shortcutListRow(p), r) << p;
        EXPECT_EQ(shortcutListPosition(r), p) << r;
    }
    // A header belongs to no shortcut, and -1 cannot be mistaken for a position because those
    // start at 0.
    for (int header : {1, 8, 23, 29, 34, 39})
        EXPECT_EQ(shortcutListPosition(header), -1) << header;

    // Four cells of seven characters are joined by plus signs, 31 characters in all, with the name
    // after them. An absent modifier leaves its cell blank so that the columns line up.
    EXPECT_EQ(shortcutRowText(kShortcutCtrl | kShortcutShift | 'S', "Save All"),
              " Ctrl  + Shift +       + S     Save All                                ");
    EXPECT_EQ(shortcutRowText(0, "Delete Line").substr(0, 31), "       +       +       +       ");
    // The key's cell starts at 24 with a blank, so its name stands at 25 to 29, filled up with
    // blanks. Keys without a printable character are shown by name.
    EXPECT_EQ(shortcutRowText(kShortcutAlt | 9, "x").substr(25, 5), "TAB  ");
    EXPECT_EQ(shortcutRowText(0xFFC9, "x").substr(25, 5), "F12  ");
}

// Adds the shortcut list and its editor to the dialog fixture. The editor is modal, so a test sets
// popups.inside first, and the double click comes back only after that function has run.
class ShortcutEditor : public Preferences
{
protected:
    static iup::Ihandle* list() { return iup::GetHandle("shortCutList"); }
    static std::string row(int r) { return iup::GetAttributeId(list(), "", r); }
    static int keyOf(const char* name)
    {
        for (const ShortKey& k : settings.shortKeyList)
            if (k.name == name) return k.keyValue;
        // Separates an unknown name from a shortcut without a key, which is stored as 0.
        return -1;
    }
    // A double click on a row of the shortcut list.
    static void doubleClick(int r)
    {
        // Copied before the call because the callback may rewrite this very row.
        const std::string text = row(r);
        iup::GetCallback(list(), "DBLCLICK_CB")
            .call<int(iup::Ihandle*, int, const char*)>(list(), r, text.c_str());
        iup::Flush();
    }
    // Sets all three modifiers on each call, so nothing of the key the editor opened with is left
    // over.
    static void choose(bool ctrl, bool shift, bool alt, const char* key)
    {
        iup::SetAttribute(iup::GetHandle("toggleCtrl"), "VALUE", ctrl ? "ON" : "OFF");
        iup::SetAttribute(iup::GetHandle("toggleShift"), "VALUE", shift ? "ON" : "OFF");
        iup::SetAttribute(iup::GetHandle("toggleAlt"), "VALUE", alt ? "ON" : "OFF");
        // No key is what Clear leaves: nothing chosen in the list.
        if (*key)
            iup::SetAttribute(iup::GetHandle("keyList"), "VALUESTRING", key);
        else
            iup::SetAttribute(iup::GetHandle("keyList"), "VALUE", "");
    }
};

TEST_F(ShortcutEditor, AKeyOfAnotherShortcutIsRefusedAndTheDialogStays)
{
    Popups popups;
    chooseMenuItem();
    const int saveAll = shortcutListRow(1);
    const std::string before = row(saveAll);
    bool stillOpen = false;
    popups.inside = [&](iup::Ihandle* editor) {
        // The editor opens on the shortcut's present key, shown both as text and as the selected
        // list entry.
        EXPECT_EQ(iup::GetAttribute(iup::GetHandle("labelKeyValue"), "TITLE"),
                  caption("shortcutkey") + ": Ctrl + Shift + S");
        EXPECT_EQ(iup::GetAttribute(iup::GetHandle("keyList"), "VALUESTRING"), "S");
        // Ctrl + S is the key of "save", so OK has to refuse it for "saveall".
        choose(true, false, false, "S");
        click(iup::GetHandle("btnOK"));
        // Looked up while the editor's function is still running: afterwards the window is gone
        // whether the key was taken or not.
        stillOpen = iup::widgetOf(editor)->isVisible();
        return iup::DEFAULT;
    };
    doubleClick(saveAll);
    EXPECT_TRUE(popups.showed(caption("samekey") + " \"save\""));
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(keyOf("saveall"), kShortcutCtrl | kShortcutShift | 'S');
    EXPECT_EQ(row(saveAll), before);
    // A header row opens nothing.
    popups.shown.clear();
    doubleClick(1);
    EXPECT_TRUE(popups.shown.empty());
}

TEST_F(ShortcutEditor, ANewKeyIsStoredShownAndWorksInAnEditor)
{
    // With the parser off and keyword completion on, the list that opens for "whi" does not depend
    // on parsed code. Both are set before the engine is started.
    settings.enableparser = "OFF";
    settings.enablekeywordcomplete = "ON";
    initCompletionEngine(nullptr);
    // The text stops right after "whi", so moving to the end of the document puts the caret behind
    // a word that can be completed.
    const std::string path = file("a.d", "module a;\nvoid f() { whi");
    ASSERT_TRUE(openFile(path));
    Popups popups;
    chooseMenuItem();
    // Position 23 has three headers above it, which gives row 27.
    const int autocomplete = shortcutListRow(23);
    popups.inside = [&](iup::Ihandle*) {
        choose(true, false, false, "J");
        click(iup::GetHandle("btnOK"));
        return iup::DEFAULT;
    };
    doubleClick(autocomplete);
    EXPECT_EQ(keyOf("autocomplete"), kShortcutCtrl | 'J');
    EXPECT_EQ(row(autocomplete), shortcutRowText(kShortcutCtrl | 'J', "Autocomplete"));
    EXPECT_EQ(iup::GetInt(list(), "VALUE"), autocomplete);

    iup::Ihandle* s = sci(path);
    send(s, Sci::SCI_DOCUMENTEND);
    iup::SetFocus(s);
    QTest::keyClick(iup::widgetOf(s), Qt::Key_J, Qt::ControlModifier);
    iup::Flush();
    EXPECT_NE(send(s, Sci::SCI_AUTOCACTIVE), 0);
    // Closes the list so that the check after Ctrl + Q starts with none open.
    send(s, Sci::SCI_AUTOCCANCEL);
    QTest::keyClick(iup::widgetOf(s), Qt::Key_Q, Qt::ControlModifier);
    iup::Flush();
    EXPECT_EQ(send(s, Sci::SCI_AUTOCACTIVE), 0); // the old key no longer completes

    // The settings file gets it at the next save.
    apply();
    // The parts for Ctrl, Shift, Alt and the key are joined by plus signs, and an unset modifier
    // leaves its part empty: C, nothing, nothing, J gives C+++J.
    EXPECT_NE(settingsFile().find("autocomplete=C+++J\n"), std::string::npos);
}

TEST_F(ShortcutEditor, ClearAndModifierOnlyKeys)
{
    Popups popups;
    chooseMenuItem();
    const int close = shortcutListRow(2);
    const std::string before = row(close);
    // Clear stores no key at once; Cancel after it leaves the row as it was.
    popups.inside = [&](iup::Ihandle*) {
        // While the editor is open this name means its button and not the Apply button of the
        // preferences dialog.
        click(iup::GetHandle("btnAPPLY")); // "Clear"
        EXPECT_EQ(iup::GetAttribute(iup::GetHandle("toggleCtrl"), "VALUE"), "OFF");
        click(iup::GetHandle("btnCANCEL"));
        return iup::DEFAULT;
    };
    doubleClick(close);
    // Clear has already written the 0 to the settings, but the row is rewritten only by OK. After
    // Cancel the two therefore differ.
    EXPECT_EQ(keyOf("close"), 0);
    EXPECT_EQ(row(close), before);

    // OK also takes a modifier without a key, stored as the bare flag, and nothing at all, stored
    // as 0. In both cases the row is rebuilt from the stored number.
    for (auto [ctrl, expected] : {std::pair{true, kShortcutCtrl}, std::pair{false, 0}}) {
        // The copy under the same name is needed because before C++20 a lambda cannot capture a
        // structured binding directly.
        popups.inside = [ctrl = ctrl](iup::Ihandle*) {
            choose(ctrl, false, false, "");
            click(iup::GetHandle("btnOK"));
            return iup::DEFAULT;
        };
        doubleClick(close);
        EXPECT_EQ(keyOf("close"), expected);
        EXPECT_EQ(row(close), shortcutRowText(expected, "Close File"));
    }
}

} // namespace
