#include "fixture.h"

#include <QSplitter>

using namespace iup;

namespace {

QSplitter* splitter(Ihandle* s)
{
    return static_cast<QSplitter*>(widgetOf(s));
}

double firstShare(Ihandle* s)
{
    auto sizes = splitter(s)->sizes();
    return double(sizes[0]) / (sizes[0] + sizes[1]);
}

void drag(QSplitter* sp, int by)
{
    QWidget* h = sp->handle(1);
    QPoint c = h->rect().center();
    QTest::mousePress(h, Qt::LeftButton, {}, c);
    for (int i = 1; i <= 4; ++i)
        QTest::mouseMove(h, c + QPoint(by * i / 4, 0));
    QTest::mouseRelease(h, Qt::LeftButton, {}, c + QPoint(by, 0));
}

} // namespace

// VALUE is the split's own per-mille state: resizes keep the share, and it
// reads back exactly what was set.
TEST_F(ToolkitTest, SplitValueSurvivesResizesAndRoundTrips)
{
    Ihandle* s = Split(Vbox(), Vbox());
    SetAttribute(s, "VALUE", "333"); // before the window exists
    Ihandle* dlg = showDialog(s, "600x300");
    EXPECT_EQ(splitter(s)->orientation(), Qt::Horizontal); // VERTICAL bar: sides left/right
    for (const char* size : {"900x300", "301x200", "1200x500", "600x300"}) {
        SetAttribute(dlg, "RASTERSIZE", size);
        QTest::qWait(20);
        EXPECT_EQ(GetAttribute(s, "VALUE"), "333") << size;
        EXPECT_NEAR(firstShare(s), 0.333, 0.01) << size;
    }
    for (const char* v : {"0", "1", "999", "1000", "500"}) {
        SetAttribute(s, "VALUE", v);
        EXPECT_EQ(GetAttribute(s, "VALUE"), v);
    }
    SetAttribute(s, "VALUE", "0");
    EXPECT_EQ(splitter(s)->sizes()[0], 0);
}

TEST_F(ToolkitTest, SplitBarDragAndZeroBar)
{
    Ihandle* s = Split(Vbox(), Vbox());
    showDialog(s, "600x300");
    int changed = 0;
    SetCallback(s, "VALUECHANGED_CB", [&](Ihandle*) {
        ++changed;
        return DEFAULT;
    });
    drag(splitter(s), 60);
    EXPECT_GT(changed, 0);
    int dragged = GetInt(s, "VALUE");
    EXPECT_GT(dragged, 560);
    EXPECT_NEAR(firstShare(s), dragged / 1000.0, 0.005);

    // BARSIZE=0 cannot be dragged; ACTIVE=NO freezes the bar but not the sides
    SetAttribute(s, "BARSIZE", "0");
    changed = 0;
    auto before = splitter(s)->sizes();
    drag(splitter(s), -120);
    EXPECT_EQ(splitter(s)->sizes(), before);
    EXPECT_EQ(changed, 0);

    SetAttribute(s, "BARSIZE", "5");
    SetAttribute(s, "ACTIVE", "NO");
    SetAttribute(GetChild(s, 1), "ACTIVE", "YES");
    drag(splitter(s), -120);
    EXPECT_EQ(changed, 0);
    Ihandle* b = Button("inside");
    Append(GetChild(s, 2), b);
    SetAttribute(GetChild(s, 2), "ACTIVE", "YES");
    EXPECT_TRUE(widgetOf(b)->isEnabled());
    EXPECT_TRUE(widgetOf(GetChild(s, 1))->isEnabled());
}

// A split's bar goes with the split, however many sides it holds; the
// destroy must return at once (it once looped on the bar).
TEST_F(ToolkitTest, SplitDestroyedWithAnyNumberOfSides)
{
    for (int sides : {0, 1, 2}) {
        Ihandle* s = sides == 0 ? Split() : sides == 1 ? Split(Vbox()) : Split(Vbox(), Vbox());
        ASSERT_EQ(GetChildCount(s), 1 + sides);
        Ihandle* bar = GetChild(s, 0);
        Destroy(s);
        EXPECT_FALSE(IsAlive(s)) << sides;
        EXPECT_FALSE(IsAlive(bar)) << sides;
    }
    // inside a shown dialog, and from the dialog down
    Ihandle* empty = Split();
    Ihandle* box = Vbox(empty);
    showDialog(box);
    Destroy(empty);
    EXPECT_FALSE(IsAlive(empty));
    EXPECT_EQ(GetChildCount(box), 0);
    Ihandle* d = Dialog(Split());
    Destroy(d);
    EXPECT_FALSE(IsAlive(d));

    // a side destroyed inside a callback joins no split again, so the
    // split stays empty and goes at once
    Ihandle* button = Button("go");
    Append(box, button);
    Map(button);
    Ihandle* s = Split();
    Ihandle* side = Vbox();
    Ihandle* appended = s;
    SetCallback(button, "ACTION", [&](Ihandle*) {
        Destroy(side);
        appended = Append(s, side);
        return DEFAULT;
    });
    QTest::mouseClick(widgetOf(button), Qt::LeftButton);
    EXPECT_EQ(appended, nullptr);
    EXPECT_EQ(GetChildCount(s), 1);
    Destroy(s);
    EXPECT_FALSE(IsAlive(s));
}
