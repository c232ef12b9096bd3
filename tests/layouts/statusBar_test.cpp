// The status bar in the real main window: its fields follow the active
// document, its popups and the go-to input act on it, the completion switch
// and the option-set menu keep their settings.
#include "actionManager.h"
#include "layouts/statusBar.h"

#include <QAbstractScrollArea>

#include "dialogs/searchDlg.h"
#include "documents_fixture.h"
#include "layouts/commandChannel.h"
#include "layouts/projectPanel.h"
#include "layouts/toolbar.h"
#include "menu.h"
#include "toolkit/scintillaCodes.h"

#include <QWidget>

namespace {

using docs::Answers;

// Each row pairs an input with the target parseGotoText must return. A plain number goes to a
// line, a number pair split by ":" or "x" to a line and column, and a leading "-" to a position.
TEST(StatusBarTexts, GotoInputForms)
{
    struct Case
    {
        const char* text;
        // An empty optional means that the input must be refused.
        std::optional<GotoTarget> want;
    };
    // The minus sign only selects the kind, so "-300" yields 300, not a negative number. Forms
    // that carry a single number leave second at 0.
    const Case cases[] = {
        {"120", GotoTarget{GotoTarget::Line, 120, 0}},
        {" 120 ", GotoTarget{GotoTarget::Line, 120, 0}},
        {"120:5", GotoTarget{GotoTarget::LineColumn, 120, 5}},
        {"120x5", GotoTarget{GotoTarget::LineColumn, 120, 5}},
        {"120 x 5", GotoTarget{GotoTarget::LineColumn, 120, 5}},
        {"1:2x3", std::nullopt}, // the last "x" splits: "1:2" is no number
        {"-300", GotoTarget{GotoTarget::Position, 300, 0}},
        {"abc", std::nullopt},
        {":5", std::nullopt},
        {"x5", std::nullopt},
        {"12:", std::nullopt},
        {"", std::nullopt},
        {"99999999999999999999", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto got = parseGotoText(c.text);
        // Presence is compared before the values, because the lines below dereference both
        // optionals. A mismatch here ends the test and skips the later rows.
        ASSERT_EQ(got.has_value(), c.want.has_value());
        // Both sides are empty at this point, so the refusal was expected.
        if (!got) continue;
        EXPECT_EQ(got->kind, c.want->kind);
        EXPECT_EQ(got->first, c.want->first);
        EXPECT_EQ(got->second, c.want->second);
    }
}

TEST(StatusBarTexts, FixedWidthFields)
{
    // The line is padded to 7 characters and the column to 5, which with the "x" makes 13, the
    // width of the blank field when no document is open.
    EXPECT_EQ(lineColText(1, 1), "1      x1    ");
    EXPECT_EQ(lineColText(12, 5), "12     x5    ");
    // The widths are minimums: 8 and 6 digits are shown in full and the text grows to 15
    // characters.
    EXPECT_EQ(lineColText(12345678, 123456), "12345678x123456");
    // The numbers are Scintilla's end-of-line modes: 0 is CRLF, 1 is CR and 2 is LF. Names are
    // right-aligned to 7 characters, and a number outside that range still gets a text.
    EXPECT_EQ(eolText(0), "WINDOWS");
    EXPECT_EQ(eolText(1), "    MAC");
    EXPECT_EQ(eolText(2), "   UNIX");
    EXPECT_EQ(eolText(7), " UNKNOW");
    // The name is what follows the last "%::%", without the space in front of it. An entry with no
    // separator, or with nothing before its only separator, has no name.
    EXPECT_EQ(customOptionName("C%::% O%::% fast"), "fast");
    EXPECT_EQ(customOptionName("O%::% two"), "two");
    EXPECT_EQ(customOptionName("nosep"), std::nullopt);
    EXPECT_EQ(customOptionName("%::% first"), std::nullopt);
}

// Drives the bar through real mouse events on its widgets and reads the results back from control
// attributes. Commands and dialogs that a test replaces are global to the window, so TearDown has
// to take them out again.
class StatusBar : public docs::Window
{
protected:
    static std::string title(iup::Ihandle* ih) { return iup::GetAttribute(ih, "TITLE"); }
    // The cast is unchecked, so mainStatusBar must point to a CStatusBar.
    CStatusBar& bar() { return static_cast<CStatusBar&>(*mainStatusBar); }

    // The flush handles pending events, so a caller can check the effects of the click as soon as
    // this returns.
    static void rightClick(iup::Ihandle* ih)
    {
        QTest::mouseClick(iup::widgetOf(ih), Qt::RightButton, {}, QPoint(2, 2));
        iup::Flush();
    }
    static void leftClick(iup::Ihandle* ih)
    {
        QTest::mouseClick(iup::widgetOf(ih), Qt::LeftButton, {}, QPoint(2, 2));
        iup::Flush();
    }
    // The position is a 0-based byte offset. The bar is refreshed explicitly, so the fields are
    // current without waiting for the editor to draw.
    static void caretTo(iup::Ihandle* sci, long pos)
    {
        send(sci, Sci::SCI_GOTOPOS, static_cast<std::uintptr_t>(pos));
        updateStatusBar();
    }
    // Both values are 0-based, while the bar shows them from 1. SCI_GETCOLUMN expands tabs, so the
    // column can exceed the number of characters before the caret.
    static std::pair<long, long> lineColumn(iup::Ihandle* sci)
    {
        auto pos = send(sci, Sci::SCI_GETCURRENTPOS);
        return {send(sci, Sci::SCI_LINEFROMPOSITION, pos), send(sci, Sci::SCI_GETCOLUMN, pos)};
    }

    // Commands the status bar issues, recorded with the item's title.
    std::vector<std::string> issued;
    // Puts a recorder in place of the named window command, so that a menu choice leaves a line
    // such as "setEolUnix_cb Unix" in issued instead of doing the work. The lambda keeps the name
    // pointer itself, so pass a string literal.
    void record(const char* name)
    {
        setWindowCommand(name, [this, name](iup::Ihandle* item) {
            issued.push_back(std::string(name) + " " + iup::GetAttribute(item, "TITLE"));
            return iup::DEFAULT;
        });
    }
    void TearDown() override
    {
        // The recorders hold a pointer to this fixture and must go before it is destroyed. The
        // list has to cover each name that a test passes to record().
        for (const char* name :
             {"setEolWindows_cb", "setEolMac_cb", "setEolUnix_cb", "convertEncoding_cb"})
            setWindowCommand(name, nullptr);
        // A test may have set this to a lambda that refers to its local variables, which are gone
        // by now.
        argOptionDialog = nullptr;
        docs::Window::TearDown();
    }
};

TEST_F(StatusBar, FieldsFollowTheActiveDocument)
{
    const std::string a = file("a.d", "module a;\n\tint x;\n");
    // The bytes are a UTF-16 little-endian mark followed by "m" and a newline. The explicit
    // lengths are needed because the text holds zero bytes, at which a plain literal would end.
    const std::string b = file("b.d", std::string("\xFF\xFE", 2) + std::string("m\0\n\0", 4));
    ASSERT_TRUE(openFile(a, -1));
    iup::Ihandle* sa = sci(a);
    // This changes the editor's mode, not the line ends already in the text, so the field is
    // expected to show the mode.
    send(sa, Sci::SCI_SETEOLMODE, 1);
    caretTo(sa, 12); // line 2, after the tab and "i": column 4 + 1 + 1
    EXPECT_EQ(title(bar().lineColHandle()), "2      x6    ");
    EXPECT_EQ(title(bar().insOvrHandle()), "INS");
    EXPECT_EQ(title(bar().eolHandle()), "    MAC");
    EXPECT_EQ(title(bar().encodingHandle()), "UTF8       ");

    // Overtype belongs to one editor. Setting it on the first document alone lets the later checks
    // tell the two documents apart.
    send(sa, Sci::SCI_SETOVERTYPE, 1);
    updateStatusBar(sa);
    EXPECT_EQ(title(bar().insOvrHandle()), "OVR");

    ASSERT_TRUE(openFile(b, -1));
    updateStatusBar();
    EXPECT_EQ(title(bar().lineColHandle()), "1      x1    ");
    EXPECT_EQ(title(bar().insOvrHandle()), "INS");
    EXPECT_EQ(title(bar().encodingHandle()), "UTF16LE.BOM");

    // Given a control, the refresh shows that document, not the active one.
    updateStatusBar(sa);
    // The second document is still in insert mode, so "OVR" can only have come from the editor
    // passed in.
    EXPECT_EQ(title(bar().insOvrHandle()), "OVR");
}

TEST_F(StatusBar, NoDocumentBlanksTheFieldsAndHidesTheFindBar)
{
    const std::string a = file("a.d");
    ASSERT_TRUE(openFile(a, -1));
    updateStatusBar();
    // Gives the project field a visible text first, so the blanks checked below must come from the
    // refresh. With false the text is shown as it is, not read as a tree node number.
    bar().setPrjName("Project: x", false);
    searchBar->show();
    ASSERT_TRUE(searchBar->isShown());
    closeDocumentNoAsk(doc(a), false);
    updateStatusBar();
    // Blanks keep each field's width instead of emptying it: 13 matches the padded line and
    // column, 11 the longest encoding name, "UTF16LE.BOM".
    EXPECT_EQ(title(bar().prjNameHandle()), std::string(44, ' '));
    EXPECT_EQ(title(bar().lineColHandle()), std::string(13, ' '));
    EXPECT_EQ(title(bar().insOvrHandle()), std::string(3, ' '));
    EXPECT_EQ(title(bar().eolHandle()), std::string(8, ' '));
    EXPECT_EQ(title(bar().encodingHandle()), std::string(11, ' '));
    EXPECT_FALSE(searchBar->isShown());
    EXPECT_TRUE(activeProjectDir.empty());
}

TEST_F(StatusBar, RefreshEndsAMiddleButtonAutoScroll)
{
    settings.MiddleScroll = "ON";
    layout::startAutoScroll();
    // Checked first, so the false below is known to be the work of the refresh.
    ASSERT_TRUE(layout::autoScrolling());
    updateStatusBar();
    EXPECT_FALSE(layout::autoScrolling());
    // Clearing the scrolling state is not enough; the timer has to stop as well.
    EXPECT_EQ(iup::GetAttribute(scrollIndicatorTimer, "RUN"), "NO");
}

TEST_F(StatusBar, EndOfLineMenuMarksTheModeAndIssuesTheChosenHandler)
{
    for (const char* name : {"setEolWindows_cb", "setEolMac_cb", "setEolUnix_cb"})
        record(name);
    // No document is opened in this test, so the mark in the menu has to come from this setting,
    // where "1" stands for Mac.
    settings.EolType = "1";
    Answers answers;
    answers.menuItem = "Unix";
    std::vector<std::string> marked;
    {
        // The item marked ON is read while the menu is up.
        iup::ScopedResponder peek([&](const iup::PopupRequest& r) {
            for (int i = 0; i < iup::GetChildCount(r.element); ++i) {
                iup::Ihandle* item = iup::GetChild(r.element, i);
                if (iup::GetAttribute(item, "VALUE") == "ON") marked.push_back(title(item));
            }
            iup::PopupAnswer a;
            for (int i = 0; i < iup::GetChildCount(r.element); ++i)
                if (title(iup::GetChild(r.element, i)) == "Unix")
                    a.item = iup::GetChild(r.element, i);
            // In a radio menu at most one item is marked at a time.
            EXPECT_EQ(iup::GetAttribute(r.element, "RADIO"), "YES");
            return a;
        });
        rightClick(bar().eolHandle());
    }
    EXPECT_EQ(marked, std::vector<std::string>{"Mac"});
    // The chosen item itself reaches the handler, which is why its title can be recorded with the
    // command name.
    EXPECT_EQ(issued, std::vector<std::string>{"setEolUnix_cb Unix"});
}

TEST_F(StatusBar, EncodingMenuOpensOnlyWithADocument)
{
    record("convertEncoding_cb");
    Answers answers;
    answers.menuItem = "UTF16BE.BOM";
    // No document is open yet, so this click must open no menu.
    rightClick(bar().encodingHandle());
    EXPECT_EQ(answers.count(iup::PopupKind::Menu), 0);

    ASSERT_TRUE(openFile(file("a.d"), -1));
    updateStatusBar();
    rightClick(bar().encodingHandle());
    ASSERT_EQ(answers.menus.size(), 1u);
    EXPECT_EQ(answers.menus[0],
              (std::vector<std::string>{"Default", "UTF8", "UTF8.BOM", "UTF16BE.BOM", "UTF16LE.BOM",
                                        "UTF32BE.BOM", "UTF32LE.BOM"}));
    // A single entry also shows that the click without a document issued nothing.
    EXPECT_EQ(issued, std::vector<std::string>{"convertEncoding_cb UTF16BE.BOM"});
}

TEST_F(StatusBar, GotoInputMovesTheCaret)
{
    std::string text;
    for (int i = 1; i <= 30; ++i)
        text += "line" + std::to_string(i) + "\t= 1;\n";
    const std::string a = file("a.d", text);
    ASSERT_TRUE(openFile(a, -1));
    iup::Ihandle* s = sci(a);

    struct Case
    {
        const char* typed;
        long line, column; // 0-based; where the caret ends
    };
    // The rows depend on their order. "-5" counts positions from 1 and puts the caret at offset 4;
    // the refused inputs after it must leave the caret there.
    const Case cases[] = {
        {"20", 19, 0}, {"12:3", 11, 2}, {"7x9", 6, 8}, // column 9 lies after the tab
        {"-5", 0, 4},  {"abc", 0, 4},   {":5", 0, 4},  {"", 0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        bool asked = false;
        iup::ScopedResponder typeIt([&](const iup::PopupRequest& r) {
            iup::PopupAnswer answer;
            if (r.kind != iup::PopupKind::Dialog) return answer;
            asked = true;
            // Runs while the dialog is up and fills its text field, found by its global name, as
            // if the user had typed the input.
            answer.run = [&](iup::Ihandle*) {
                iup::SetAttribute(iup::GetHandle("CSingleTextDialog_text"), "VALUE", c.typed);
                return iup::DEFAULT;
            };
            return answer;
        });
        rightClick(bar().lineColHandle());
        // Without this check the refused inputs would pass even if no dialog had opened, since
        // they expect an unmoved caret.
        EXPECT_TRUE(asked);
        EXPECT_EQ(lineColumn(s), std::make_pair(c.line, c.column));
    }
    EXPECT_EQ(title(bar().lineColHandle()), "1      x5    ");
}

TEST_F(StatusBar, CompletionSwitchKeepsTheTriggerCount)
{
    iup::Ihandle* sw = bar().codecompleteHandle();
    ASSERT_EQ(sw, iup::GetDialogChild(bar().getLayoutHandle(), "label_Codecomplete"));
    const int32_t count = settings.parsertrigger;
    // With a count of 0 the on and off states could not be told apart below.
    ASSERT_GT(count, 0);
    EXPECT_EQ(iup::GetAttribute(sw, "IMAGE"), "icon_run");
    leftClick(sw);
    // Off is stored as a count of 0 in the settings, so the switch must remember the old count
    // itself to restore it.
    EXPECT_EQ(settings.parsertrigger, 0);
    EXPECT_EQ(iup::GetAttribute(sw, "IMAGE"), "icon_debug_stop");
    leftClick(sw);
    EXPECT_EQ(settings.parsertrigger, count);
    EXPECT_EQ(iup::GetAttribute(sw, "IMAGE"), "icon_run");

    // The preferences' field follows when it exists.
    iup::Ihandle* field = iup::Text();
    iup::SetHandle("textTrigger", field);
    leftClick(sw);
    EXPECT_EQ(iup::GetAttribute(field, "VALUE"), "0");
    iup::Destroy(field);
    // The switch is off here and the setting is 0, yet the remembered count is unchanged.
    EXPECT_EQ(bar().getSavedTrigger(), count); // what exit writes back

    // A count of 0 in the settings cannot leave the switch on and completion off.
    bar().setSavedTrigger(0);
    // The switch was off, so this click turns it on. With 0 remembered it has to pick some
    // positive count instead.
    leftClick(sw);
    EXPECT_EQ(iup::GetAttribute(sw, "IMAGE"), "icon_run");
    EXPECT_GT(settings.parsertrigger, 0);
}

TEST_F(StatusBar, OptionSetMenuChoosesAndClearsTheSet)
{
    // Only the first and last entries have a name, so the menu must leave out the two in the
    // middle. The last has a compiler part but no options part.
    settings.customCompilerOptions = {"C%::% O%::% fast", "nosep", "%::% first", "D2%::% two"};
    Answers answers;
    answers.menuItem = "fast";
    leftClick(bar().customOptionButtonHandle());
    ASSERT_EQ(answers.menus.size(), 1u);
    EXPECT_EQ(answers.menus[0], (std::vector<std::string>{"fast", "two", "-", caption("none"),
                                                          caption("configuration")}));
    iup::Ihandle* label = iup::GetHandle("compileOptionSelection");
    EXPECT_EQ(settings.currentCustomCompilerOption, "fast");
    EXPECT_EQ(title(label), "fast");
    // The tip puts the compiler and the options on separate lines, without the spaces around them.
    EXPECT_EQ(iup::GetAttribute(label, "TIP"), "C\nO");

    // A set without options shows its compiler alone.
    bar().setCustomOption("two");
    EXPECT_EQ(iup::GetAttribute(label, "TIP"), "D2");

    answers.menuItem = caption("none");
    // The right button opens the same menu as the left one used above.
    rightClick(bar().customOptionButtonHandle());
    EXPECT_EQ(settings.currentCustomCompilerOption, "");
    EXPECT_EQ(title(label), settings.noCustomOptionTitle);
    EXPECT_EQ(iup::GetAttribute(label, "TIP"), "");

    // The start value -1 is not the expected mode, so the 0 checked below shows that the dialog
    // was really asked for.
    int modeAsked = -1;
    argOptionDialog = [&](int mode, const std::string&, int, int) {
        modeAsked = mode;
        return std::optional<std::array<std::string, 3>>();
    };
    answers.menuItem = caption("configuration");
    leftClick(bar().customOptionButtonHandle());
    EXPECT_EQ(modeAsked, 0);
}

TEST_F(StatusBar, DoubleClickOnAnyPartTogglesTheBottomWindow)
{
    ASSERT_TRUE(openFile(file("a.d"), -1));
    updateStatusBar();
    Answers quiet; // the single clicks' popups are dismissed
    for (iup::Ihandle* ih : {bar().prjNameHandle(), bar().lineColHandle(), bar().insOvrHandle(),
                             bar().eolHandle(), bar().encodingHandle(), bar().customOptionHandle(),
                             bar().messageHandle(), bar().getLayoutHandle()}) {
        SCOPED_TRACE(iup::GetClassName(ih));
        const int before = iup::GetInt(bottomSplit, "VALUE");
        leftClick(ih);
        // One click must not move the split; only the double click may.
        EXPECT_EQ(iup::GetInt(bottomSplit, "VALUE"), before);
        QTest::mouseDClick(iup::widgetOf(ih), Qt::LeftButton, {}, QPoint(2, 2));
        iup::Flush();
        EXPECT_NE(iup::GetInt(bottomSplit, "VALUE"), before);
        QTest::mouseDClick(iup::widgetOf(ih), Qt::LeftButton, {}, QPoint(2, 2));
        iup::Flush();
        // The second double click restores the exact earlier split, so each part in the list
        // starts from the same state.
        EXPECT_EQ(iup::GetInt(bottomSplit, "VALUE"), before);
    }
}

TEST_F(StatusBar, ProjectLabelShowsTheFocusUnitAndItsPaths)
{
    PROJECT p;
    p.name = "demo";
    p.dir = (root / "demo").string();
    p.compilerPath = "ldc2";
    p.compilerOption = "-O";
    p.focusOn = "debug";
    // The unit brings its own compiler, options and two path lists, so the tip can show whether
    // they replace the project's values.
    p.focusUnits["debug"] = FocusUnit{"t", "-g", "gdc", {"/i1", "/i2"}, {"/l"}};
    projectTable[p.dir] = p;
    iup::Ihandle* tree = projectTree->getTreeHandle();
    iup::SetAttribute(tree, "ADDBRANCH0", "demo");
    const int node = iup::GetInt(tree, "LASTADDNODE");
    // The node carries the project's directory, which is also the key in projectTable. That is how
    // a node number leads to the project.
    iup::SetAttributeId(tree, "USERDATA", node, p.dir);
    iup::SetInt(tree, "VALUE", node);

    // With true the text is a tree node number, and the label is built from the project found
    // there.
    bar().setPrjName(std::to_string(node), true);
    EXPECT_EQ(title(bar().prjNameHandle()), caption("caption_prj") + ": demo [debug]");
    // One line each for the compiler, the options and the two path lists, with the paths of a list
    // joined by "; ".
    EXPECT_EQ(iup::GetAttribute(bar().prjNameHandle(), "TIP"), "gdc\n-g\n/i1; /i2\n/l");
    EXPECT_EQ(activeProjectDir, p.dir);

    projectTable[p.dir].focusOn.clear();
    bar().setPrjName(std::to_string(node), true);
    EXPECT_EQ(title(bar().prjNameHandle()), caption("caption_prj") + ": demo");
    // With no unit in use the project's own compiler and options appear, and the empty path lists
    // add no lines.
    EXPECT_EQ(iup::GetAttribute(bar().prjNameHandle(), "TIP"), "ldc2\n-O");

    bar().setPrjName(std::string(44, ' '), false);
    EXPECT_TRUE(activeProjectDir.empty());

    // The focus-unit menu of the selected project: "<null>" first, the
    // unit in use marked; choosing "<null>" leaves no unit in use.
    projectTable[p.dir].focusOn = "debug";
    projectTable[p.dir].focusUnits["release"] = FocusUnit{};
    Answers answers;
    answers.menuItem = "<null>";
    rightClick(bar().prjNameHandle());
    ASSERT_EQ(answers.menus.size(), 1u);
    EXPECT_EQ(answers.menus[0], (std::vector<std::string>{"<null>", "debug", "release"}));
    // The "<null>" entry is stored as an empty name, not as its own text.
    EXPECT_EQ(projectTable[p.dir].focusOn, "");
    // The label changed through the menu choice alone; the test made no further call to
    // setPrjName.
    EXPECT_EQ(title(bar().prjNameHandle()), caption("caption_prj") + ": demo");

    answers.menuItem = "release";
    rightClick(bar().prjNameHandle());
    EXPECT_EQ(projectTable[p.dir].focusOn, "release");
    EXPECT_EQ(title(bar().prjNameHandle()), caption("caption_prj") + ": demo [release]");

    // A project without focus units has no menu.
    projectTable[p.dir].focusUnits.clear();
    rightClick(bar().prjNameHandle());
    // Still the two menus from the choices above, so this click opened none.
    EXPECT_EQ(answers.menus.size(), 2u);
}

} // namespace

namespace {

// Reads the recent files submenu back as a list of titles and runs its items without opening it,
// so that the menu can be compared with settings.recentFiles.
class RecentFiles : public docs::Window
{
protected:
    static iup::Ihandle* menu()
    {
        iup::Ihandle* m = iup::GetHandle("recentFilesSubMenu");
        // The registered name may stand for the submenu item or for the menu itself; for the
        // former the menu is its first child.
        return iup::GetClassName(m) == "submenu" ? iup::GetChild(m, 0) : m;
    }
    static std::vector<std::string> items()
    {
        std::vector<std::string> out;
        for (int i = 0; i < iup::GetChildCount(menu()); ++i) {
            iup::Ihandle* item = iup::GetChild(menu(), i);
            out.push_back(
                iup::GetClassName(item) == "separator" ? "-" : iup::GetAttribute(item, "TITLE"));
        }
        return out;
    }
    // Calls the item's ACTION callback directly, so the callback must be set on the item.
    static int activate(iup::Ihandle* item)
    {
        return iup::GetCallback(item, "ACTION").call<int(iup::Ihandle*)>(item);
    }
};

TEST_F(RecentFiles, NewestFirstAtMostEightNoTwoEqual)
{
    ASSERT_NE(menu(), nullptr);
    std::vector<std::string> paths;
    for (int i = 0; i < 9; ++i)
        paths.push_back(file("f" + std::to_string(i) + ".d"));
    for (const auto& p : paths)
        updateRecentFiles(p);
    // The settings keep the oldest file first and the menu shows the newest first. After nine
    // files f0 has dropped out, leaving f1 to f8 here and f8 down to f1 in the menu.
    EXPECT_EQ(settings.recentFiles, std::vector<std::string>(paths.begin() + 1, paths.end()));
    std::vector<std::string> shown(paths.rbegin(), paths.rend() - 1);
    shown.push_back("-");
    shown.push_back(caption("clearall"));
    EXPECT_EQ(items(), shown);

    // Reopening a listed file moves it up without growing the list; the
    // path is normalised, its letter case kept.
    updateRecentFiles((root / "sub" / ".." / "f3.d").string());
    EXPECT_EQ(settings.recentFiles.size(), 8u);
    EXPECT_EQ(settings.recentFiles.back(), paths[3]);
    EXPECT_EQ(items().front(), paths[3]);
    updateRecentFiles((root / "F3.d").string());
    EXPECT_EQ(settings.recentFiles.back(), (root / "F3.d").string());
    // A path that differs only in letter case is a separate entry, so f3.d stays in the list
    // beside F3.d.
    EXPECT_EQ(std::count(settings.recentFiles.begin(), settings.recentFiles.end(), paths[3]), 1);

    // Clear All empties both.
    activate(iup::GetChild(menu(), iup::GetChildCount(menu()) - 1));
    EXPECT_TRUE(settings.recentFiles.empty());
    EXPECT_EQ(items(), (std::vector<std::string>{"-", caption("clearall")}));
}

TEST_F(RecentFiles, AnItemOpensItsFileAndAVanishedOneLeavesTheList)
{
    const std::string a = file("a.d");
    const std::string b = file("b.d");
    updateRecentFiles(a);
    updateRecentFiles(b);
    activate(iup::GetChild(menu(), 1)); // a, below b
    EXPECT_NE(doc(a), nullptr);
    // Opening the file moved it to the newest place, which is the end in the settings and the top
    // in the menu. That puts b at index 1 for the next step.
    EXPECT_EQ(settings.recentFiles, (std::vector<std::string>{b, a}));
    EXPECT_EQ(items().front(), a);

    std::filesystem::remove(b);
    // Set up before the item runs, so that the message about the lost file is answered and
    // recorded.
    docs::Answers answers;
    activate(iup::GetChild(menu(), 1)); // b
    ASSERT_EQ(answers.count(iup::PopupKind::Message), 1);
    EXPECT_EQ(answers.shown[0].text, "\"" + b + "\"\n" + caption("filelost"));
    EXPECT_EQ(settings.recentFiles, std::vector<std::string>{a});
    EXPECT_EQ(items(), (std::vector<std::string>{a, "-", caption("clearall")}));
}

} // namespace

namespace {

// The line and column show the caret as it is also after the moves that code
// makes: Backspace taking an empty pair, a caret set by a command, a Ctrl+click
// that finds nothing to jump to.
TEST_F(StatusBar, TheCaretFieldFollowsMovesMadeByCode)
{
    // With this setting on, Backspace between an empty pair removes both characters, a move of the
    // caret that no key asks for directly.
    settings.AutoClose = "ON";
    const std::string a = file("a.d", "void f()\n{\n    int x;\n}\n");
    ASSERT_TRUE(openFile(a, -1));
    iup::Ihandle* s = sci(a);
    QWidget* w = iup::widgetOf(s);
    auto* area = qobject_cast<QAbstractScrollArea*>(w);
    ASSERT_NE(area, nullptr);
    // The editor reports its caret once it has drawn.
    auto shown = [&] {
        // Painting makes the editor send its update notice and the flush lets it arrive.
        // updateStatusBar is not called here, so the field must follow the notice.
        area->viewport()->repaint();
        iup::Flush();
        return title(bar().lineColHandle());
    };

    send(s, Sci::SCI_GOTOPOS, 7); // inside "()"
    iup::Flush();
    EXPECT_EQ(shown(), lineColText(1, 8));
    QTest::keyClick(w, Qt::Key_Backspace);
    iup::Flush();
    ASSERT_EQ(iup::ScintillaGetText(s), "void f\n{\n    int x;\n}\n");
    // Offset 7 lay between the parentheses; once both are gone the caret is at offset 6, shown as
    // column 7.
    EXPECT_EQ(shown(), lineColText(1, 7));

    iup::SetAttribute(s, "CARETPOS", "16");
    iup::Flush();
    EXPECT_EQ(shown(), lineColText(3, 8));

    const int x = static_cast<int>(send(s, Sci::SCI_POINTXFROMPOSITION, 0, 11));
    const int y = static_cast<int>(send(s, Sci::SCI_POINTYFROMPOSITION, 0, 11));
    QTest::mouseClick(area->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      QPoint(x + 1, y + static_cast<int>(send(s, Sci::SCI_TEXTHEIGHT, 0)) / 2));
    iup::Flush();
    EXPECT_EQ(send(s, Sci::SCI_GETCURRENTPOS), 11);
    EXPECT_EQ(shown(), lineColText(3, 3));
}

} // namespace
