#include "fixture.h"

#include <QScrollArea>
#include <QScrollBar>

using namespace iup;

// A layout refresh after the window is shown must keep the sizes that were
// set, not fix every widget at the size it has at that moment.
TEST_F(ToolkitTest, GeometryRefreshAfterShowKeepsSetSizes)
{
    Ihandle* tabs = FlatTabs(Vbox());
    Ihandle* scroll = ScrollBox(tabs);
    Ihandle* fixed = Label("fixed");
    SetAttribute(fixed, "RASTERSIZE", "80x");
    Ihandle* fill = Fill();
    Ihandle* right = Button("right");
    Ihandle* row = Hbox(fixed, fill, right);
    Ihandle* dlg = showDialog(Vbox(row, scroll), "600x400");
    ASSERT_GT(widgetOf(tabs)->width(), 300);

    // a page added while shown refreshes the geometry of the tabs and up
    Ihandle* page = Vbox();
    Append(tabs, page);
    Map(page);
    Refresh(dlg);
    Flush();
    EXPECT_LT(widgetOf(tabs)->minimumWidth(), 100);
    EXPECT_LT(widgetOf(tabs)->minimumHeight(), 100);
    // the live size still reads back while the set one rules the layout
    EXPECT_EQ(GetAttribute(fixed, "RASTERSIZE"), std::to_string(widgetOf(fixed)->width()) + "x" +
                                                     std::to_string(widgetOf(fixed)->height()));
    SetAttribute(fixed, "EXPAND", "NO"); // one more refresh of the row
    EXPECT_EQ(widgetOf(fixed)->minimumWidth(), 80);
    EXPECT_EQ(widgetOf(fixed)->maximumWidth(), 80);
    EXPECT_EQ(widgetOf(fixed)->maximumHeight(), QWIDGETSIZE_MAX);

    // the window shrinks again; the fill still takes the free space
    SetAttribute(dlg, "RASTERSIZE", "300x200");
    QTest::qWait(30);
    EXPECT_EQ(widgetOf(dlg)->size(), QSize(300, 200));
    auto* area = static_cast<QScrollArea*>(widgetOf(scroll));
    EXPECT_FALSE(area->horizontalScrollBar()->isVisible());
    EXPECT_FALSE(area->verticalScrollBar()->isVisible());
    QWidget* r = widgetOf(right);
    EXPECT_EQ(r->geometry().right(), widgetOf(row)->width() - 1);
}
