// The two document tab containers in the real window: dragging tabs,
// moving them between the containers, the second container's split, the
// close button, the middle button and the context menu.
#include "documents_fixture.h"

#include "actionManager.h"
#include "layouts/tabDocument.h"
#include "menu.h"

#include <QTabBar>
#include <QTabWidget>

#include <functional>
#include <map>

using namespace docs;

namespace {

class Tabs : public Window
{
protected:
    // Documents named by letters, opened in the active container in order.
    void openAll(const std::string& letters)
    {
        for (char c : letters) {
            paths[c] = file(std::string(1, c) + ".d");
            ASSERT_TRUE(openFile(paths[c]));
        }
    }
    static std::string order(iup::Ihandle* tabs)
    {
        std::string out;
        for (const std::string& t : titles(tabs))
            out += t.substr(t.starts_with("*") ? 1 : 0, 1);
        return out;
    }
    static QTabWidget* widget(iup::Ihandle* tabs)
    {
        return qobject_cast<QTabWidget*>(iup::widgetOf(tabs));
    }
    // The centre of tab i in the container's own coordinates.
    static QPoint tabCentre(iup::Ihandle* tabs, int i)
    {
        QTabBar* bar = widget(tabs)->tabBar();
        return bar->mapTo(widget(tabs), bar->tabRect(i).center());
    }
    static QPoint screen(iup::Ihandle* tabs, QPoint p) { return widget(tabs)->mapToGlobal(p); }
    static const char* plain() { return "          "; }

    // A left press on tab i, then the drop at a screen point.
    static bool drag(iup::Ihandle* tabs, int i, QPoint screenPoint)
    {
        QPoint p = tabCentre(tabs, i);
        documentTabs_flatButton_cb(tabs, iup::BUTTON1, 1, p.x(), p.y(), plain());
        if (tabDragIndex != i) return false;
        bool moved = dropDocumentTab(screenPoint.x(), screenPoint.y());
        endTabDrag();
        return moved;
    }
    void moveRight(char c)
    {
        iup::SetAttributeHandle(mainDocumentTabs, "VALUE_HANDLE", sci(paths[c]));
        setActiveTabPane(mainDocumentTabs);
        moveToRightTabs_cb(nullptr);
        iup::Flush();
    }

    std::map<char, std::string> paths;
};

TEST_F(Tabs, DraggingWithinAContainer)
{
    openAll("abcde");
    // The third onto the fifth goes after it; the fifth onto the second before it.
    EXPECT_TRUE(
        drag(mainDocumentTabs, 2, screen(mainDocumentTabs, tabCentre(mainDocumentTabs, 4))));
    EXPECT_EQ(order(mainDocumentTabs), "abdec");
    EXPECT_EQ(getActiveDocument(), doc(paths['c']));
    EXPECT_TRUE(
        drag(mainDocumentTabs, 4, screen(mainDocumentTabs, tabCentre(mainDocumentTabs, 1))));
    EXPECT_EQ(order(mainDocumentTabs), "acbde");
    // Onto itself and outside both bars nothing moves.
    EXPECT_FALSE(
        drag(mainDocumentTabs, 1, screen(mainDocumentTabs, tabCentre(mainDocumentTabs, 1))));
    EXPECT_FALSE(drag(mainDocumentTabs, 1, screen(mainDocumentTabs, QPoint(200, 300))));
    EXPECT_EQ(order(mainDocumentTabs), "acbde");
    for (int i = 0; i < 5; ++i) // every tip still names its document
        EXPECT_EQ(iup::GetAttributeId(mainDocumentTabs, "TABTIP", i),
                  paths[order(mainDocumentTabs)[i]]);
}

TEST_F(Tabs, TheMainContainersLastTabCannotBeDragged)
{
    openAll("a");
    QPoint p = tabCentre(mainDocumentTabs, 0);
    documentTabs_flatButton_cb(mainDocumentTabs, iup::BUTTON1, 1, p.x(), p.y(), plain());
    EXPECT_EQ(tabDragIndex, -1);
    EXPECT_NE(iup::GetAttribute(mainDocumentTabs, "CURSOR"), "HAND");
}

// A tab that changed under a pending drag is not moved.
TEST_F(Tabs, ADropAfterTheTabsChangedMovesNothing)
{
    openAll("abc");
    QPoint p = tabCentre(mainDocumentTabs, 1);
    documentTabs_flatButton_cb(mainDocumentTabs, iup::BUTTON1, 1, p.x(), p.y(), plain());
    ASSERT_EQ(tabDragIndex, 1);
    closeDocument(paths['a']);
    EXPECT_FALSE(dropDocumentTab(screen(mainDocumentTabs, tabCentre(mainDocumentTabs, 1)).x(),
                                 screen(mainDocumentTabs, tabCentre(mainDocumentTabs, 1)).y()));
    EXPECT_EQ(order(mainDocumentTabs), "bc");
    endTabDrag();
}

TEST_F(Tabs, MovingToTheSecondContainerAndBackKeepsTheSplitShare)
{
    openAll("abc");
    iup::Ihandle* split = documentSplit();
    EXPECT_EQ(split, documentSplitVertical);
    EXPECT_FALSE(secondContainerShown());

    moveRight('c');
    EXPECT_TRUE(secondContainerShown());
    EXPECT_EQ(iup::GetInt(split, "VALUE"), 500);
    EXPECT_EQ(order(subDocumentTabs), "c");
    EXPECT_EQ(activeDocumentTabs, subDocumentTabs);
    EXPECT_EQ(iup::GetAttribute(subDocumentTabs, "SHOWLINES"), "YES");
    EXPECT_EQ(iup::GetAttribute(mainDocumentTabs, "SHOWLINES"), "NO");
    EXPECT_EQ(getActiveDocument(), doc(paths['c']));
    EXPECT_EQ(iup::GetAttributeId(subDocumentTabs, "TABIMAGE", 0), "icon_bas");

    iup::SetInt(split, "VALUE", 300); // as the user drags the bar
    moveToLeftTabs_cb(nullptr);
    EXPECT_FALSE(secondContainerShown());
    EXPECT_EQ(iup::GetInt(split, "VALUE"), 1000);
    EXPECT_EQ(order(mainDocumentTabs), "abc");
    EXPECT_EQ(activeDocumentTabs, mainDocumentTabs);

    moveRight('a');
    EXPECT_EQ(iup::GetInt(split, "VALUE"), 300);
    EXPECT_EQ(order(mainDocumentTabs), "bc");
}

// A drop on the empty part of the other container's bar appends the tab
// there; the last tab dragged out of the second container hides it.
TEST_F(Tabs, DraggingBetweenTheContainers)
{
    openAll("abc");
    moveRight('c');
    QWidget* sub = widget(subDocumentTabs);
    const int bar = widget(mainDocumentTabs)->tabBar()->height();
    const QPoint emptyBar = sub->mapToGlobal(QPoint(sub->width() - 10, bar / 2));
    EXPECT_TRUE(drag(mainDocumentTabs, 0, emptyBar));
    EXPECT_EQ(order(subDocumentTabs), "ca");
    EXPECT_EQ(order(mainDocumentTabs), "b");
    EXPECT_EQ(activeDocumentTabs, subDocumentTabs);

    iup::SetInt(documentSplit(), "VALUE", 400);
    EXPECT_TRUE(drag(subDocumentTabs, 0, screen(mainDocumentTabs, tabCentre(mainDocumentTabs, 0))));
    EXPECT_EQ(order(mainDocumentTabs), "cb");
    EXPECT_TRUE(drag(subDocumentTabs, 0, screen(mainDocumentTabs, tabCentre(mainDocumentTabs, 1))));
    EXPECT_EQ(order(mainDocumentTabs), "cab");
    EXPECT_FALSE(secondContainerShown());
    EXPECT_EQ(documentSplitVerticalSavedValue, 400);
    EXPECT_EQ(activeDocumentTabs, mainDocumentTabs);
}

TEST_F(Tabs, AnEmptiedMainContainerTakesTheSecondOnesTabs)
{
    openAll("abcd");
    moveRight('c');
    moveRight('d');
    EXPECT_EQ(order(subDocumentTabs), "cd");
    Answers answers;
    closeDocument(paths['a']);
    closeDocument(paths['b']);
    EXPECT_EQ(order(mainDocumentTabs), "cd");
    EXPECT_EQ(iup::GetChildCount(subDocumentTabs), 0);
    EXPECT_FALSE(secondContainerShown());
    EXPECT_EQ(iup::GetAttributeId(mainDocumentTabs, "TABTIP", 1), paths['d']);
    closeDocument(paths['c']);
    closeDocument(paths['d']);
    EXPECT_EQ(iup::GetInt(documentZbox, "VALUEPOS"), 0);
    EXPECT_TRUE(answers.shown.empty());
}

TEST_F(Tabs, CloseButtonAndMiddleButtonClose)
{
    openAll("abc");
    iup::SetInt(mainDocumentTabs, "VALUEPOS", 2);
    // The close button of a tab that is not current keeps the current one.
    EXPECT_EQ(documentTabs_tabClose_cb(mainDocumentTabs, 0), iup::IGNORE);
    EXPECT_EQ(order(mainDocumentTabs), "bc");
    EXPECT_EQ(getActiveDocument(), doc(paths['c']));

    QPoint p = tabCentre(mainDocumentTabs, 0);
    EXPECT_EQ(documentTabs_flatButton_cb(mainDocumentTabs, iup::BUTTON2, 0, p.x(), p.y(), plain()),
              iup::IGNORE);
    EXPECT_EQ(order(mainDocumentTabs), "c");
    // Over no tab the middle button closes nothing.
    documentTabs_flatButton_cb(mainDocumentTabs, iup::BUTTON2, 0, 900, 5, plain());
    EXPECT_EQ(order(mainDocumentTabs), "c");
}

// Close right walks from the rightmost tab; a Cancel stops the walk.
TEST_F(Tabs, CloseRightStopsAtCancel)
{
    openAll("abcde");
    for (char c : std::string("cde"))
        edit(paths[c], "x");
    iup::SetInt(mainDocumentTabs, "VALUEPOS", 1);
    Answers answers;
    answers.buttons = {2, 3};
    closeRightTabs_cb(nullptr);
    EXPECT_EQ(order(mainDocumentTabs), "abcd");
    EXPECT_EQ(answers.count(iup::PopupKind::Message), 2);
    EXPECT_EQ(answers.shown[0].text.find("\"" + paths['e'] + "\""), 0u);

    iup::SetInt(mainDocumentTabs, "VALUEPOS", 3);
    closeRightTabs_cb(nullptr); // on the last tab: nothing
    EXPECT_EQ(order(mainDocumentTabs), "abcd");
}

TEST_F(Tabs, TheContextMenuOffersTheMoveOnlyWithMoreThanOneTab)
{
    openAll("a");
    Answers answers;
    showDocumentTabMenu(mainDocumentTabs, 0);
    ASSERT_EQ(answers.menus.size(), 1u);
    EXPECT_EQ(answers.menus.back(),
              (std::vector<std::string>{caption("close"), caption("closeothers"),
                                        caption("closeall"), "-", caption("save"),
                                        caption("savetabs"), caption("openinexplorer")}));

    openAll("b");
    showDocumentTabMenu(mainDocumentTabs, 0);
    EXPECT_EQ(
        answers.menus.back(),
        (std::vector<std::string>{caption("close"), caption("closeright"), caption("closeothers"),
                                  caption("closeall"), "-", caption("save"), caption("savetabs"),
                                  caption("openinexplorer"), "-", caption("torighttabs")}));

    // Choosing the move item moves the clicked tab.
    answers.menuItem = caption("torighttabs");
    showDocumentTabMenu(mainDocumentTabs, 0);
    EXPECT_EQ(order(subDocumentTabs), "a");
    EXPECT_EQ(order(mainDocumentTabs), "b");
}

// A press in the editor of the other container makes that one active and
// ends a pending tab drag.
TEST_F(Tabs, APressInAnEditorActivatesItsContainer)
{
    openAll("ab");
    moveRight('b');
    setActiveTabPane(mainDocumentTabs);
    QPoint p = tabCentre(mainDocumentTabs, 0);
    openAll("c");
    documentTabs_flatButton_cb(mainDocumentTabs, iup::BUTTON1, 1, p.x(), p.y(), plain());
    ASSERT_EQ(tabDragIndex, 0);
    CScintilla_button_cb(sci(paths['b']), iup::BUTTON1, 1, 10, 10, plain());
    EXPECT_EQ(tabDragIndex, -1);
    EXPECT_EQ(activeDocumentTabs, subDocumentTabs);
    EXPECT_EQ(iup::GetAttribute(subDocumentTabs, "SHOWLINES"), "YES");
    EXPECT_EQ(getActiveDocument(), doc(paths['b']));
}

// A double click on a tab, or on the empty bar away from its ends, opens
// or closes the left window.
TEST_F(Tabs, DoubleClicksToggleTheLeftWindow)
{
    openAll("ab");
    const int y = tabCentre(mainDocumentTabs, 0).y();
    const char* twice = "  1  D    ";
    // x from the container's width at the time: the left window's toggle
    // changes it.
    struct Case
    {
        std::function<int(int)> x;
        bool toggles;
    };
    const Case cases[] = {{[](int) { return tabCentre(mainDocumentTabs, 1).x(); }, true},
                          {[](int w) { return w - 100; }, true},
                          {[](int w) { return w - 5; }, false},
                          {[](int w) { return w - 12; }, false}};
    for (const Case& c : cases) {
        const int x = c.x(widget(mainDocumentTabs)->width());
        SCOPED_TRACE(x);
        const int before = iup::GetInt(outlineWindowMenuItem, "VALUE");
        documentTabs_flatButton_cb(mainDocumentTabs, iup::BUTTON1, 1, x, y, twice);
        iup::Flush();
        EXPECT_EQ(iup::GetInt(outlineWindowMenuItem, "VALUE") != before, c.toggles);
    }
}

} // namespace

// What each tab shows after others opened, changed, closed and moved: its own
// document's title, image and path, on the bar itself.
TEST_F(Tabs, EveryTabKeepsItsTitleImageAndTip)
{
    const std::string d = file("one.d"), di = file("two.di"), txt = file("three.txt");
    for (const auto& p : {d, di, txt})
        ASSERT_TRUE(openFile(p));
    edit(di, "x");
    auto shown = [](iup::Ihandle* tabs) {
        std::vector<std::string> out;
        QTabWidget* w = widget(tabs);
        for (int i = 0; i < w->count(); ++i)
            out.push_back(w->tabText(i).toStdString() + " " +
                          iup::GetAttributeId(tabs, "TABIMAGE", i) + " " +
                          w->tabToolTip(i).toStdString());
        return out;
    };
    EXPECT_EQ(shown(mainDocumentTabs),
              (std::vector<std::string>{"one.d icon_bas " + d, "*two.di icon_bi " + di,
                                        "three.txt icon_txt " + txt}));
    closeDocument(d);
    EXPECT_EQ(shown(mainDocumentTabs),
              (std::vector<std::string>{"*two.di icon_bi " + di, "three.txt icon_txt " + txt}));
    paths['t'] = txt;
    moveRight('t');
    EXPECT_EQ(shown(mainDocumentTabs), std::vector<std::string>{"*two.di icon_bi " + di});
    EXPECT_EQ(shown(subDocumentTabs), std::vector<std::string>{"three.txt icon_txt " + txt});
    ASSERT_TRUE(openFile(d));
    EXPECT_EQ(shown(subDocumentTabs),
              (std::vector<std::string>{"three.txt icon_txt " + txt, "one.d icon_bas " + d}));
}
