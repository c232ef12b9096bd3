// The main window's layout inside a real main dialog: named elements, the
// left and bottom windows, drops on the empty area, the bottom tabs' menu
// and middle-button auto-scroll.
#include "actionManager.h"
#include "layout.h"

#include "global.h"
#include "layouts/messagePanel.h"
#include "layouts/projectPanel.h"
#include "main.h"
#include "menu.h"
#include "project.h"
#include "scintilla.h"
#include "support/tempDir.h"
#include "toolkit/iup.h"
#include "toolkit/scintillaElement.h"
#include "tools.h"
#include "windowParts.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QUrl>

#include <filesystem>
#include <fstream>
#include <optional>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Gives null when the element's widget is no QSplitter. The callers dereference the result
// directly, so pass split elements only.
QSplitter* splitter(iup::Ihandle* split)
{
    return qobject_cast<QSplitter*>(iup::widgetOf(split));
}

QTabWidget* tabWidget(iup::Ihandle* tabs)
{
    return qobject_cast<QTabWidget*>(iup::widgetOf(tabs));
}

// Qt numbers a handle after the widget to its right or below, and handle 0 stays hidden. The bar
// between the two panes is therefore handle 1.
bool barEnabled(iup::Ihandle* split)
{
    return splitter(split)->handle(1)->isEnabled();
}

// Gives each test a freshly built main window on default settings. The layout's elements are
// globals, so a handle copied into a local variable is stale after rebuild().
class Layout : public ::testing::Test
{
protected:
    // The toolkit is opened once for all tests of the suite, while the dialog is made anew for
    // each of them.
    static void SetUpTestSuite()
    {
        iup::Open();
        iup::ScintillaOpen();
    }

    void SetUp() override
    {
        // This has to come before build(), because the layout takes settings such as RotateTabs
        // and ColorBarLine while it is being created.
        settings = Settings();
        leftSplitSavedValue = 300;
        bottomSplitSavedValue = 800;
        build();
    }
    void TearDown() override
    {
        // Popup answers are global state, so none may carry over into the next test.
        iup::setPopupResponder({});
        tearDownLayout();
        projectTable.clear();
        // The folder can be deleted only while its owner has access to it. The path is empty when
        // the test never called folder().
        if (!root.empty()) {
            fs::permissions(root, fs::perms::owner_all, fs::perm_options::add);
        }
    }

    // A temporary folder of the test's own, removed after the layout.
    std::optional<TempDir> tmp;
    // Stays empty until the first call of folder(), which TearDown() relies on.
    fs::path root;
    const fs::path& folder()
    {
        // Made on first use, so tests without files create no folder. Later calls return the same
        // path.
        if (!tmp) root = tmp.emplace().path;
        return root;
    }

    void build()
    {
        mainDialog = iup::Dialog();
        // The name is registered before the layout is created, so it can already be looked up
        // during that step.
        iup::SetHandle("KESTRUNE_MAIN_DIALOG", mainDialog);
        layout::createLayout();
        iup::SetAttribute(mainDialog, "RASTERSIZE", "900x700");
        iup::Show(mainDialog);
        // Sizes, visibility and mouse positions mean something only once the window is really
        // shown. If the wait fails inside SetUp(), gtest skips the test body.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(iup::widgetOf(mainDialog)));
        iup::Flush();
    }
    void tearDownLayout()
    {
        // The layout goes first, while the dialog that holds its elements still exists. Flushing
        // afterwards handles events still pending before another window is built.
        layout::destroyLayout();
        iup::Destroy(mainDialog);
        mainDialog = nullptr;
        iup::Flush();
    }
    // Applies settings changed inside a test. They survive the rebuild, since SetUp() alone resets
    // them.
    void rebuild()
    {
        tearDownLayout();
        build();
    }

    // The first page of documentZbox is the one in front while no document is open, and the area
    // is that page's first child.
    static iup::Ihandle* emptyArea() { return iup::GetChild(iup::GetChild(documentZbox, 0), 0); }

    // Drops one local path on the empty document area, as a file manager does.
    static void drop(const fs::path& path)
    {
        QWidget* target = iup::widgetOf(emptyArea());
        QMimeData mime;
        // sendEvent() returns after the event is handled, so mime data on the stack outlives both
        // events.
        mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(path.string()))});
        // Qt delivers the drop only to a widget that accepted the drag's entry.
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QDropEvent event(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    }
};

// Records every popup and answers menus with their first item.
struct Popups
{
    // Declared before the responder, so it is built first and destroyed last, and the responder
    // has a list to write to for its whole life.
    std::vector<iup::PopupRequest> shown;
    // The lambda keeps the address of this object, so a Popups must stay where it was created.
    iup::ScopedResponder responder{[this](const iup::PopupRequest& r) {
        shown.push_back(r);
        iup::PopupAnswer a;
        // Boxes are answered with button 1. A menu additionally needs the chosen item, taken from
        // the request's own element.
        a.button = 1;
        if (r.kind == iup::PopupKind::Menu) a.item = iup::GetChild(r.element, 0);
        return a;
    }};
};

} // namespace

TEST_F(Layout, NamedElementsStandInTheirPlaces)
{
    struct Named
    {
        const char* name;
        const char* kind;
    };
    for (auto [name, kind] :
         {Named{"KESTRUNE_MAIN_TABS", "flattabs"}, Named{"KESTRUNE_SUB_TABS", "flattabs"},
          Named{"KESTRUNE_LEFT_TABS", "flattabs"}, Named{"KESTRUNE_BOTTOM_TABS", "flattabs"},
          Named{"KESTRUNE_LEFT_SPLIT", "split"}, Named{"KESTRUNE_BOTTOM_SPLIT", "split"},
          Named{"KESTRUNE_TOOLBAR_EXPANDER", "expander"}, Named{"zbox_Outline", "zbox"}}) {
        iup::Ihandle* found = iup::GetDialogChild(mainDialog, name);
        // Stops here on a missing name, because the class name is read from the element next.
        ASSERT_NE(found, nullptr) << name;
        EXPECT_EQ(iup::GetClassName(found), kind) << name;
    }

    // Top to bottom: menu bar box, tool bar expander, bottom split, status bar.
    iup::Ihandle* column = iup::GetChild(mainDialog, 0);
    // Asserted before the children are fetched by index, so an added box fails here and not in a
    // misleading comparison below.
    ASSERT_EQ(iup::GetChildCount(column), 4);
    iup::Ihandle* expander = iup::GetChild(column, 1);
    EXPECT_EQ(expander, iup::GetDialogChild(mainDialog, "KESTRUNE_TOOLBAR_EXPANDER"));
    EXPECT_EQ(iup::GetChild(column, 2), bottomSplit);
    // Child 0 of an IUP expander is its own bar, which stays hidden. The content is child 1.
    EXPECT_FALSE(iup::widgetOf(iup::GetChild(expander, 0))->isVisible());
    EXPECT_TRUE(iup::widgetOf(iup::GetChild(expander, 1))->isVisible());

    // A split keeps its bar as child 0 as well, so its two panes are children 1 and 2.
    EXPECT_EQ(iup::GetChild(bottomSplit, 1), leftSplit);
    // The bottom tabs sit inside a scroll box, which makes the split their grandparent.
    EXPECT_EQ(iup::GetParent(iup::GetParent(bottomTabs)), bottomSplit);
    EXPECT_EQ(iup::GetClassName(iup::GetParent(bottomTabs)), "scrollbox");
    EXPECT_EQ(iup::GetChild(leftSplit, 1), leftTabs);
    EXPECT_EQ(iup::GetChild(documentZbox, 1), mainDocumentTabs);
    // Page 0 is the empty area and page 1 the document tabs, so the window starts without a
    // document in front.
    EXPECT_EQ(iup::GetInt(documentZbox, "VALUEPOS"), 0);
    EXPECT_EQ(activeDocumentTabs, mainDocumentTabs);

    QTabWidget* left = tabWidget(leftTabs);
    ASSERT_EQ(left->count(), 2);
    EXPECT_EQ(left->tabText(0).toStdString(), "Project");
    EXPECT_EQ(left->tabText(1).toStdString(), "Outline");
    EXPECT_EQ(left->tabPosition(), QTabWidget::South);

    // The debugger's page, when it comes, arrives hidden.
    iup::Append(bottomTabs, iup::Vbox());
    // The dialog is already mapped, so an element appended now gets its widget only through an
    // explicit Map. Two pages exist before it, hence index 2.
    iup::Map(iup::GetChild(bottomTabs, 2));
    QTabWidget* bottom = tabWidget(bottomTabs);
    ASSERT_EQ(bottom->count(), 3);
    EXPECT_FALSE(bottom->isTabVisible(2));
    // Hiding must touch the new page alone.
    EXPECT_TRUE(bottom->isTabVisible(1));

    // The timer and the indicator exist from the start but stay idle until auto-scroll begins.
    ASSERT_NE(scrollIndicatorTimer, nullptr);
    EXPECT_EQ(iup::GetAttribute(scrollIndicatorTimer, "RUN"), "NO");
    EXPECT_EQ(iup::GetAttribute(scrollIndicatorDialog, "VISIBLE"), "NO");
}

TEST_F(Layout, SecondContainerSitsRightOrBelowByRotateTabs)
{
    for (const char* rotate : {"OFF", "ON"}) {
        settings.RotateTabs = rotate;
        rebuild();
        // Chosen after the rebuild, since the earlier handles were destroyed with the old layout.
        // ON puts the second container into the horizontal split, OFF into the vertical one.
        iup::Ihandle* holder =
            std::string(rotate) == "ON" ? documentSplitHorizontal : documentSplitVertical;
        EXPECT_EQ(iup::GetParent(subDocumentTabs), holder) << rotate;
        EXPECT_EQ(iup::GetChild(holder, 2), subDocumentTabs) << rotate;
        // The nesting is the same for both settings: the vertical split lies inside the horizontal
        // one. Only the place of the second container changes.
        EXPECT_EQ(iup::GetChild(documentSplitVertical, 1), documentZbox) << rotate;
        EXPECT_EQ(iup::GetChild(documentSplitHorizontal, 1), documentSplitVertical) << rotate;
        // Collapsed until a document goes there.
        EXPECT_EQ(iup::GetAttribute(holder, "VALUE"), "1000") << rotate;
    }
}

TEST_F(Layout, ColorBarLineGivesFlatBarsTheBottomOneInItsOwnColour)
{
    settings.ColorBarLine = "ON";
    // The two colours differ, so the checks can tell which setting a bar took.
    settings.colorSettings.fold = "10 20 30";
    settings.colorSettings.linenumBack = "40 50 60";
    rebuild();
    for (iup::Ihandle* split : {documentSplitVertical, documentSplitHorizontal, leftSplit}) {
        EXPECT_EQ(iup::GetAttribute(split, "SHOWGRIP"), "NO");
        EXPECT_EQ(iup::GetAttribute(split, "COLOR"), "10 20 30");
    }
    EXPECT_EQ(iup::GetAttribute(bottomSplit, "SHOWGRIP"), "NO");
    EXPECT_EQ(iup::GetAttribute(bottomSplit, "COLOR"), "40 50 60");
}

TEST_F(Layout, WindowTogglesCloseAndReopenAtTheirSplitPositions)
{
    // Both values differ from the 300 and 800 set in SetUp(), so the saved positions checked below
    // can only come from the splits.
    iup::SetAttribute(leftSplit, "VALUE", "250");
    iup::SetAttribute(bottomSplit, "VALUE", "700");
    iup::Flush();

    toggleOutlineWindow(outlineWindowMenuItem);
    iup::Flush();
    EXPECT_EQ(iup::GetAttribute(outlineWindowMenuItem, "VALUE"), "OFF");
    // A split's VALUE runs from 0 to 1000 and is the share of its first pane. The left window is a
    // first pane and closes at 0, while the bottom one is a second pane and closes at 1000.
    EXPECT_EQ(iup::GetInt(leftSplit, "VALUE"), 0);
    EXPECT_EQ(leftSplitSavedValue, 250);
    // The attribute could say 0 while the pane still shows, so the real width in pixels is checked
    // too.
    EXPECT_EQ(splitter(leftSplit)->sizes().value(0), 0);
    // Only the bar is frozen: both sides still take input.
    EXPECT_FALSE(barEnabled(leftSplit));
    EXPECT_TRUE(iup::widgetOf(leftTabs)->isEnabled());
    EXPECT_TRUE(iup::widgetOf(mainDocumentTabs)->isEnabled());

    // A resize keeps the window closed.
    iup::SetAttribute(mainDialog, "RASTERSIZE", "1000x760");
    iup::Flush();
    EXPECT_EQ(splitter(leftSplit)->sizes().value(0), 0);

    toggleMessageWindow(messageWindowMenuItem);
    iup::Flush();
    EXPECT_EQ(iup::GetAttribute(messageWindowMenuItem, "VALUE"), "OFF");
    EXPECT_EQ(iup::GetInt(bottomSplit, "VALUE"), 1000);
    EXPECT_EQ(bottomSplitSavedValue, 700);
    EXPECT_FALSE(barEnabled(bottomSplit));
    EXPECT_TRUE(iup::widgetOf(bottomTabs)->isEnabled());
    // Closing the bottom window does not free the closed left window's bar.
    EXPECT_FALSE(barEnabled(leftSplit));
    EXPECT_TRUE(iup::widgetOf(leftTabs)->isEnabled());

    // Reopening the left window gives its bar back its size.
    iup::SetAttribute(leftSplit, "BARSIZE", "0");
    toggleOutlineWindow(outlineWindowMenuItem);
    toggleMessageWindow(messageWindowMenuItem);
    iup::Flush();
    EXPECT_EQ(iup::GetAttribute(outlineWindowMenuItem, "VALUE"), "ON");
    EXPECT_EQ(iup::GetAttribute(messageWindowMenuItem, "VALUE"), "ON");
    // The positions saved at closing come back, not the defaults.
    EXPECT_EQ(iup::GetInt(leftSplit, "VALUE"), 250);
    EXPECT_EQ(iup::GetInt(bottomSplit, "VALUE"), 700);
    EXPECT_EQ(iup::GetAttribute(leftSplit, "BARSIZE"), settings.BarSize);
    EXPECT_TRUE(barEnabled(leftSplit));
    EXPECT_TRUE(barEnabled(bottomSplit));
    EXPECT_GT(splitter(leftSplit)->sizes().value(0), 0);
}

TEST_F(Layout, DoubleClicksToggleTheLeftAndBottomWindows)
{
    QWidget* area = iup::widgetOf(emptyArea());
    QTest::mouseDClick(area, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(iup::GetAttribute(outlineWindowMenuItem, "VALUE"), "OFF");
    EXPECT_EQ(iup::GetInt(leftSplit, "VALUE"), 0);
    // The window is closed by now, so a right double click that toggled as well would turn the
    // item back ON.
    QTest::mouseDClick(area, Qt::RightButton, {}, QPoint(20, 20));
    EXPECT_EQ(iup::GetAttribute(outlineWindowMenuItem, "VALUE"), "OFF");

    QTabBar* bar = tabWidget(bottomTabs)->tabBar();
    QTest::mouseDClick(bar, Qt::LeftButton, {}, bar->tabRect(0).center());
    EXPECT_EQ(iup::GetAttribute(messageWindowMenuItem, "VALUE"), "OFF");
    EXPECT_EQ(iup::GetInt(bottomSplit, "VALUE"), 1000);
}

TEST_F(Layout, DroppedPathsOpenWhatTheyName)
{
    const fs::path& root = folder();
    fs::create_directories(root / "prj");
    // An empty project file is enough to make "prj" a project folder. The folder "plain" has none.
    std::ofstream(root / "prj/D.kestrune") << "";
    fs::create_directories(root / "plain");
    std::ofstream(root / "a.d") << "module a;\n";
    Popups popups;

    // Nothing to open: no box, no project, no document.
    drop(root / "missing.d");
    drop(root / "plain");
    EXPECT_TRUE(popups.shown.empty());
    EXPECT_TRUE(openDocuments.empty());
    EXPECT_TRUE(projectTable.empty());

    drop(root / "prj");
    // The table is keyed by the folder, not by the project file inside it.
    EXPECT_EQ(projectTable.count((root / "prj").string()), 1u);
    EXPECT_TRUE(openDocuments.empty());
    // A project alone brings no document, so the empty area stays in front.
    EXPECT_EQ(iup::GetInt(documentZbox, "VALUEPOS"), 0);

    drop(root / "a.d");
    std::string path = (root / "a.d").string();
    EXPECT_EQ(openDocuments.count(documentKey(path)), 1u);
    EXPECT_EQ(iup::GetInt(documentZbox, "VALUEPOS"), 1);
    ASSERT_FALSE(settings.recentFiles.empty());
    // The newest file stands at the end of the list.
    EXPECT_EQ(settings.recentFiles.back(), path);
    EXPECT_TRUE(popups.shown.empty());
}

TEST_F(Layout, DroppedFileThatDoesNotOpenIsReportedAndNotRemembered)
{
    // File permissions do not stop root, so the file would open and the case could not arise.
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
    fs::path locked = folder() / "locked.d";
    std::ofstream(locked) << "module locked;\n";
    fs::permissions(locked, fs::perms::none);
    Popups popups;
    drop(locked);
    // The single request is the error box. It is answered by the responder, so the test does not
    // wait for a user.
    EXPECT_EQ(popups.shown.size(), 1u);
    EXPECT_TRUE(openDocuments.empty());
    EXPECT_TRUE(settings.recentFiles.empty());
    EXPECT_EQ(iup::GetInt(documentZbox, "VALUEPOS"), 0);
}

TEST_F(Layout, ClearMenuEmptiesOnlyThePaneOfTheTabClicked)
{
    // The order matches the tab indexes, output at 0 and search at 1, so panes[tab] is the clicked
    // tab's pane and panes[1 - tab] the other.
    iup::Ihandle* panes[] = {mainMessagePanel->getOutputPanelHandle(),
                             mainMessagePanel->getSearchPanelHandle()};
    QTabBar* bar = tabWidget(bottomTabs)->tabBar();
    // Tab 1 comes first, so the second round has to bring tab 0 back to the front by the right
    // click itself.
    for (int tab : {1, 0}) {
        // Both panes are refilled in each round, since the round before emptied one of them.
        iup::SetAttribute(panes[0], "VALUE", "compiler output");
        iup::SetAttribute(panes[1], "VALUE", "search hits");
        Popups popups;
        QTest::mousePress(bar, Qt::RightButton, {}, bar->tabRect(tab).center());
        QTest::mouseRelease(bar, Qt::RightButton, {}, bar->tabRect(tab).center());
        ASSERT_EQ(popups.shown.size(), 1u) << tab;
        EXPECT_EQ(popups.shown[0].kind, iup::PopupKind::Menu);
        EXPECT_EQ(iup::GetInt(bottomTabs, "VALUEPOS"), tab);
        EXPECT_EQ(iup::GetAttribute(panes[tab], "VALUE"), "") << tab;
        EXPECT_NE(iup::GetAttribute(panes[1 - tab], "VALUE"), "") << tab;
    }

    // The debugger's page offers no menu.
    iup::Append(bottomTabs, iup::Vbox());
    iup::Map(iup::GetChild(bottomTabs, 2));
    Popups popups;
    // The page's tab is hidden and offers nothing to click, so the callback is called directly.
    bottomTabs_RIGHTCLICK_CB(bottomTabs, 2);
    EXPECT_TRUE(popups.shown.empty());
}

TEST(AutoScrollAmount, LinesAndColumnsByCursorDistance)
{
    // The indicator at 100,200 has its centre at 116,216.
    struct Case
    {
        const char* cursor;
        int lines, columns;
    };
    // The rows fit |dy| / 5 + 1 in whole numbers with the sign of dy, and 0 for no distance: 10
    // gives 2 + 1 = 3, and -216 gives -(43 + 1) = -44. Columns fit dx / 100 cut toward zero, so 99
    // gives 0 and -150 gives -1.
    for (auto [cursor, lines, columns] : {
             Case{"116x220", 1, 0},     // dy 4
             Case{"116x226", 3, 0},     // dy 10
             Case{"116x206", -3, 0},    // dy -10
             Case{"116x212", -1, 0},    // dy -4
             Case{"116x216", 0, 0},     // dy 0
             Case{"215x216", 0, 0},     // dx 99
             Case{"216x216", 0, 1},     // dx 100
             Case{"-34x216", 0, -1},    // dx -150
             Case{"x216", -44, -1},     // no x before the separator: 0, 0
             Case{"nonsense", -44, -1}, // no separator: 0, 0
         }) {
        layout::AutoScroll step = layout::autoScrollAmount(cursor, "100,200");
        EXPECT_EQ(step.lines, lines) << cursor;
        EXPECT_EQ(step.columns, columns) << cursor;
    }
    // An empty indicator position counts as 0,0. The centre is then 16,16 and dy is 10.
    EXPECT_EQ(layout::autoScrollAmount("16x26", "").lines, 3);
}

TEST_F(Layout, AutoScrollTickScrollsTheActiveDocumentWhileTheIndicatorShows)
{
    iup::Ihandle* editor = iup::Scintilla();
    std::string text;
    // Far more lines than the window can show, so the ticks below are not stopped by the end of
    // the text.
    for (int i = 0; i < 500; ++i)
        text += "line " + std::to_string(i) + "\n";
    iup::ScintillaSetText(editor, text);
    iup::Append(mainDocumentTabs, editor);
    iup::Map(editor);
    // Brings the document tabs to the front, as the editor was added by hand and not through
    // opening a file.
    iup::SetInt(documentZbox, "VALUEPOS", 1);
    iup::Flush();
    auto firstLine = [&] { return iup::GetInt(editor, "FIRSTVISIBLELINE"); };

    settings.MiddleScroll = "ON";
    iup::SetGlobal("CURSORPOS", "300x300");
    layout::startAutoScroll();
    iup::Flush();
    ASSERT_TRUE(layout::autoScrolling());
    EXPECT_EQ(iup::GetAttribute(scrollIndicatorTimer, "RUN"), "YES");
    // The indicator is centred on the cursor, 16 pixels from its corner: 300 - 16 = 284.
    EXPECT_EQ(iup::GetAttribute(scrollIndicatorDialog, "SCREENPOSITION"), "284,284");

    // Ten pixels below the indicator's centre: three lines a tick.
    iup::SetGlobal("CURSORPOS", "300x310");
    // The callback is called by hand, so one call is one step and the result does not depend on
    // the timer's pace.
    scrollIndicator_ACTION_CB(scrollIndicatorTimer);
    EXPECT_EQ(firstLine(), 3);
    scrollIndicator_ACTION_CB(scrollIndicatorTimer);
    EXPECT_EQ(firstLine(), 6);

    settings.MiddleScroll = "OFF";
    // The indicator is still up here, so it is the setting alone that stops the scrolling.
    scrollIndicator_ACTION_CB(scrollIndicatorTimer);
    EXPECT_EQ(firstLine(), 6);

    // Switched on again, so that the next tick can be held back only by the stopped auto-scroll.
    settings.MiddleScroll = "ON";
    layout::stopAutoScroll();
    EXPECT_FALSE(layout::autoScrolling());
    EXPECT_EQ(iup::GetAttribute(scrollIndicatorTimer, "RUN"), "NO");
    // A tick that arrives after the stop must change nothing.
    scrollIndicator_ACTION_CB(scrollIndicatorTimer);
    EXPECT_EQ(firstLine(), 6);
}
