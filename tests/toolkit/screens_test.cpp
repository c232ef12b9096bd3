// Sizes and places that no screen can show are limited before they reach a
// widget; an editor list or tip is never shown at a point on no screen.
#include "fixture.h"
#include "toolkit/scintillaElement.h"
#include "toolkit/screens.h"

#include <QFontInfo>
#include <QGuiApplication>
#include <QScreen>
#include <Qsci/qsciscintillabase.h>

namespace {

using SB = QsciScintillaBase;
namespace screens = iup::screens;

// Two screens side by side, the second one smaller and lower.
const std::vector<QRect> kTwo = {QRect(0, 0, 1920, 1080), QRect(1920, 200, 1280, 800)};

TEST(Screens, SizesAndPlacesAreKeptOnTheNearestScreen)
{
    EXPECT_EQ(screens::fitSize(kTwo, QSize(100000, 100000)), QSize(1920, 1080));
    EXPECT_EQ(screens::fitSize(kTwo, QSize(700, 500)), QSize(700, 500));
    EXPECT_EQ(screens::fitSize(kTwo, QSize(-1, 90000)), QSize(-1, 1080)); // a missing side stays

    struct Case
    {
        QPoint asked;
        QSize size;
        QPoint placed;
    } cases[] = {
        {{100, 100}, {700, 500}, {100, 100}},        // on a screen: unchanged
        {{1800, 100}, {700, 500}, {1800, 100}},      // over the edge: still reachable
        {{100000, 100000}, {700, 500}, {3136, 936}}, // far away: onto the nearest, 64 px shown
        {{-50000, 300}, {700, 500}, {-636, 300}},    // far left: its right part shows
        {{2500, -900}, {700, 500}, {1856, 0}},       // above both: the nearer one, title bar in
        {{3190, 250}, {40, 30}, {3160, 250}},        // small: wholly inside
        {{3300, 5000}, {40, 30}, {3160, 970}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(screens::fitPosition(kTwo, c.asked, c.size), c.placed)
            << c.asked.x() << "," << c.asked.y();
        QSize shown;
        for (const QRect& r : kTwo)
            shown = shown.expandedTo((r & QRect(c.placed, c.size)).size());
        EXPECT_GE(shown.width(), std::min(c.size.width(), screens::kVisible));
        EXPECT_GE(shown.height(), std::min(c.size.height(), screens::kVisible));
    }
    EXPECT_FALSE(screens::holds(kTwo, QPoint(1950, 100))); // the gap above the second screen
    EXPECT_EQ(screens::fontPixelLimit(kTwo), 1080 / screens::kFontShare);
}

TEST(Screens, FontSizesStayWithinOneLineOfAScreen)
{
    int argc = 0;
    iup::Open(&argc, nullptr);
    const int limit = screens::fontPixelLimit();
    for (const char* font :
         {"Courier New, 5000", "Courier New, -90000", "Courier New, 2147483647"}) {
        auto f = iup::parseFont(font);
        ASSERT_TRUE(f) << font;
        EXPECT_LE(QFontInfo(*f).pixelSize(), limit + 2) << font;
    }
    EXPECT_EQ(iup::parseFont("Courier New, 10")->pointSize(), 10);
}

class ScreensWidgets : public ToolkitTest
{
};

TEST_F(ScreensWidgets, AWindowOrDialogFromAFileFitsOnAScreen)
{
    const QRect first = screens::areas().front();
    iup::Ihandle* dlg = iup::Dialog(iup::Label("x"));
    iup::SetAttribute(dlg, "RASTERSIZE", "100000x100000");
    iup::ShowXY(dlg, 100000, 100000);
    QWidget* w = iup::widgetOf(dlg);
    EXPECT_LE(w->width(), first.width());
    EXPECT_LE(w->height(), first.height());
    EXPECT_TRUE(screens::holds(w->pos()));

    iup::SetAttribute(dlg, "SIZE", "90000x90000");
    EXPECT_LE(w->width(), first.width());
    iup::Destroy(dlg);

    // A part of a window fixed larger than the screen would force the window out.
    iup::Ihandle* label = iup::Label("wide");
    iup::SetAttribute(label, "RASTERSIZE", "50000x20");
    showDialog(iup::Vbox({label}));
    EXPECT_LE(iup::widgetOf(label)->minimumWidth(), first.width());
}

TEST_F(ScreensWidgets, EditorFontsAndLineSpacingAreLimited)
{
    iup::Ihandle* sci = iup::Scintilla();
    showDialog(sci);
    const int points = screens::fitFontPoints(1 << 20);
    iup::SetAttribute(sci, "FONT", "Courier New, 4000");
    EXPECT_EQ(iup::ScintillaSendMessage(sci, SB::SCI_STYLEGETSIZE, 0), points);
    iup::SetAttributeId(sci, "STYLEFONTSIZE", 32, "5000");
    EXPECT_EQ(iup::GetIntId(sci, "STYLEFONTSIZE", 32), points);
    iup::ScintillaSendMessage(sci, SB::SCI_STYLESETSIZE, 33, 90000);
    EXPECT_EQ(iup::ScintillaSendMessage(sci, SB::SCI_STYLEGETSIZE, 33), points);
    iup::ScintillaSendMessage(sci, SB::SCI_SETEXTRAASCENT, 100000);
    EXPECT_EQ(iup::ScintillaSendMessage(sci, SB::SCI_GETEXTRAASCENT), screens::fontPixelLimit());
}

// The engine reads the geometry of the screen under the list's place; with
// none there it crashed.
TEST_F(ScreensWidgets, NoListOrTipAtAPointOnNoScreen)
{
    iup::Ihandle* sci = iup::Scintilla();
    iup::Ihandle* dlg = showDialog(sci);
    iup::SetAttribute(sci, "VALUE", "wr");
    iup::SetAttribute(sci, "CARETPOS", "2");
    auto active = [&] {
        return iup::ScintillaSendMessage(sci, SB::SCI_AUTOCACTIVE) != 0 ||
               iup::ScintillaSendMessage(sci, SB::SCI_CALLTIPACTIVE) != 0;
    };

    // Dragged by the user beyond every screen (not through the toolkit).
    QWidget* window = iup::widgetOf(dlg);
    const QRect all = [] {
        QRect r;
        for (const QRect& a : screens::areas())
            r |= a;
        return r;
    }();
    window->move(all.right() + 5000, all.bottom() + 5000);
    iup::Flush();
    iup::SetAttribute(sci, "AUTOCSHOW2", "write writeln");
    iup::ScintillaSendMessage(sci, SB::SCI_AUTOCSHOW, 2, "write writeln");
    iup::ScintillaSendMessage(sci, SB::SCI_USERLISTSHOW, 1, "a b");
    iup::ScintillaSendMessage(sci, SB::SCI_CALLTIPSHOW, 0, "void write()");
    EXPECT_FALSE(active());

    window->move(all.topLeft() + QPoint(10, 10));
    iup::Flush();
    iup::SetAttribute(sci, "AUTOCSHOW2", "write writeln");
    EXPECT_TRUE(active());
    iup::SetAttribute(sci, "AUTOCCANCEL", "YES");
    iup::ScintillaSendMessage(sci, SB::SCI_CALLTIPSHOW, 0, "void write()");
    EXPECT_TRUE(active());
}

} // namespace
