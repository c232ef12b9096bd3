// The custom menu bar in a shown dialog, headless.
#include "layouts/customMenu.h"

#include "toolkit/iup.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <string>
#include <vector>

namespace {

// Drives the custom menu bar in a shown dialog and checks how it reads size texts, labels its
// buttons, places its popups and follows the mouse. The fixture adds three menus to a bar, and the
// tests reach the resulting buttons through the global menubarItems. A scoped responder catches
// each popup request, so a test can look at the bar while a menu counts as open and decide whether
// the menu really opens. The dialog must be on screen before a test starts, because the expected
// popup and mouse positions come from the buttons' screen coordinates.
TEST(MenubarSplitXY, TwoNumbersJoinedByXElseUnchanged)
{
    struct Case
    {
        const char* text;
        int first, second;
    } cases[] = {
        {"120x30", 120, 30}, {"0x0", 0, 0},   {"x30", -1, -1}, {"120", -1, -1},
        {"", -1, -1},        {"ax3", -1, -1}, {"3x", -1, -1},
    };
    for (const Case& c : cases) {
        // Both start at -1, so the failing cases also prove that nothing is half stored: "3x" must
        // leave the first number at -1 too.
        int a = -1, b = -1;
        splitXY(c.text, a, b);
        EXPECT_EQ(a, c.first) << c.text;
        EXPECT_EQ(b, c.second) << c.text;
    }
}

// Lets Qt handle events in slices of 10 ms until done() holds. It returns silently when the time
// is over, so the caller has to check the condition itself.
void spinUntil(const std::function<bool()>& done, int ms = 3000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QTest::qWait(10);
}

class Menubar : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { iup::Open(); }

    void SetUp() override
    {
        bar = std::make_unique<CCustomMenubar>();
        // Menus are stored in the order of the buttons, so menus[i] belongs to button i.
        for (const char* title : {"File", "Edit", "Search"}) {
            iup::Ihandle* menu = iup::Menu({iup::Item(title)});
            menus.push_back(menu);
            bar->addItem(title, menu);
        }
        dialog = iup::Dialog(iup::Vbox(bar->getLayoutHandle(), iup::Fill()));
        iup::SetAttribute(dialog, "RASTERSIZE", "400x200");
        iup::ShowXY(dialog, 100, 100);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(iup::widgetOf(dialog)));
        iup::Flush();
    }
    void TearDown() override
    {
        // The dialog holding the bar's layout goes first, then the bar object.
        iup::Destroy(dialog);
        bar.reset();
        iup::Flush();
    }

    // at() throws on a bad index, where operator[] would read past the end.
    iup::Ihandle* button(int i) { return menubarItems.at(static_cast<std::size_t>(i)).button; }
    // The screen point inside button i at (dx, dy) from its corner.
    std::string point(int i, int dx, int dy)
    {
        return std::to_string(iup::GetInt(button(i), "X") + dx) + "x" +
               std::to_string(iup::GetInt(button(i), "Y") + dy);
    }
    // An unknown menu gives -1, the same value the hover cases use for no menu.
    int menuIndex(iup::Ihandle* menu)
    {
        for (std::size_t i = 0; i < menus.size(); ++i)
            if (menus[i] == menu) return static_cast<int>(i);
        return -1;
    }
    void click(int i) { static_cast<QToolButton*>(iup::widgetOf(button(i)))->click(); }

    std::unique_ptr<CCustomMenubar> bar;
    std::vector<iup::Ihandle*> menus;
    iup::Ihandle* dialog = nullptr;
};

TEST_F(Menubar, ButtonsTouchAndCarryTheirTitlesWithBlanks)
{
    ASSERT_EQ(menubarItems.size(), 3u);
    EXPECT_EQ(iup::GetAttribute(button(1), "TITLE"), " Edit ");
    EXPECT_EQ(menubarItems[1].title, "Edit");
    EXPECT_EQ(iup::GetAttribute(button(0), "CANFOCUS"), "NO");
    // The left edge plus the width must be exactly the next button's left edge; one pixel of gap
    // or overlap fails.
    int w = 0, h = 0;
    splitXY(iup::GetAttribute(button(0), "RASTERSIZE"), w, h);
    EXPECT_EQ(iup::GetInt(button(0), "X") + w, iup::GetInt(button(1), "X"));
}

TEST_F(Menubar, OpenMenuIsHighlightedBelowItsButtonAndBarColoursComeBack)
{
    bar->changeColor("10 20 30", "240 240 240");
    std::vector<iup::PopupRequest> shown;
    std::string bgWhileOpen;
    bool openedWhileOpen = false;
    // The colours and the opened flag are read inside the responder, because both are back to
    // normal once click() returns. The plain answer opens no real menu.
    iup::ScopedResponder r([&](const iup::PopupRequest& req) {
        shown.push_back(req);
        bgWhileOpen = iup::GetAttribute(button(1), "BGCOLOR");
        openedWhileOpen = menubarItems[1].opened;
        return iup::PopupAnswer{};
    });
    click(1);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].element, menus[1]);
    int w = 0, h = 0;
    splitXY(iup::GetAttribute(button(1), "RASTERSIZE"), w, h);
    EXPECT_EQ(shown[0].x, iup::GetInt(button(1), "X"));
    EXPECT_EQ(shown[0].y, iup::GetInt(button(1), "Y") + h);
    EXPECT_EQ(bgWhileOpen, "200 225 245");
    EXPECT_TRUE(openedWhileOpen);
    EXPECT_FALSE(menubarItems[1].opened);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(iup::GetAttribute(button(i), "BGCOLOR"), "240 240 240") << i;
        EXPECT_EQ(iup::GetAttribute(button(i), "FGCOLOR"), "10 20 30") << i;
    }
}

// The mouse resting on another button moves the open menu there; on the
// open menu's own button, or on a button's border column, nothing happens.
TEST_F(Menubar, HoverMovesTheOpenMenuToTheButtonUnderTheMouse)
{
    int w = 0, h = 0, lastW = 0;
    splitXY(iup::GetAttribute(button(1), "RASTERSIZE"), w, h);
    splitXY(iup::GetAttribute(button(2), "RASTERSIZE"), lastW, h);
    // The right edge is exclusive: with a last button 60 wide, an offset of 60 finds nothing while
    // 59 opens menu 2.
    struct Case
    {
        const char* what;
        std::string rest;
        int expected; // the menu opened next, -1 none
    } cases[] = {
        {"other button", point(1, w / 2, h / 2), 1},
        {"own button", point(0, 3, h / 2), -1},
        {"first column of the other button", point(1, 0, h / 2), -1},
        {"right edge of the last button", point(2, lastW, h / 2), -1},
        {"last button", point(2, lastW - 1, h / 2), 2},
    };
    for (const Case& c : cases) {
        std::vector<int> requested;
        // Only the first request opens a menu. The second one is just recorded, which ends the
        // chain.
        iup::ScopedResponder r([&](const iup::PopupRequest& req) {
            requested.push_back(menuIndex(req.element));
            iup::PopupAnswer a;
            a.real = requested.size() == 1; // the first one really opens
            return a;
        });
        // Opened for real, the menu runs its own loop; the test's clock closes
        // it when the bar did not.
        QTimer::singleShot(20, [&] { iup::SetGlobal("CURSORPOS", c.rest); });
        QTimer::singleShot(600, [] {
            while (QWidget* p = QApplication::activePopupWidget())
                p->close();
        });
        // The mouse starts on button 0 itself, so the move 20 ms later is the only reason for a
        // change of menu.
        iup::SetGlobal("CURSORPOS", point(0, 3, 3));
        click(0);
        // That nothing happens can only be shown by waiting, so those cases use up their 300 ms;
        // the others stop at the second request.
        spinUntil([&] { return requested.size() > 1; }, c.expected < 0 ? 300 : 2000);
        ASSERT_GE(requested.size(), 1u) << c.what;
        EXPECT_EQ(requested[0], 0) << c.what;
        EXPECT_EQ(requested.size() > 1 ? requested[1] : -1, c.expected) << c.what;
        spinUntil([] { return QApplication::activePopupWidget() == nullptr; });
    }
}

TEST(MenubarEmpty, TimerOfABarWithoutItemsDoesNothing)
{
    iup::Open();
    CCustomMenubar bar;
    EXPECT_EQ(CCustomMenubar_timer_ACTION_CB(bar.getTimer()), iup::DEFAULT);
    EXPECT_EQ(iup::GetAttribute(bar.getTimer(), "TIME"), "120");
    EXPECT_EQ(iup::GetAttribute(bar.getTimer(), "RUN"), "YES");
    // This layout was put in no dialog, so the test destroys it itself.
    iup::Destroy(bar.getLayoutHandle());
}

} // namespace
