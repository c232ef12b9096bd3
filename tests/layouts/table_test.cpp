// The table widget, built from real toolkit elements in a shown dialog and
// driven by real clicks.
#include "layouts/table.h"

#include "toolkit/iup.h"

#include <QApplication>
#include <QListWidget>
#include <QScrollBar>
#include <QSplitter>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Row = std::vector<std::string>;

// The result is null when the element's widget is not a QListWidget. click() checks for that; the
// other callers use the pointer at once, so pass only handles that lists() found.
QListWidget* listOf(iup::Ihandle* list)
{
    return qobject_cast<QListWidget*>(iup::widgetOf(list));
}

// The fixture owns both the tables and the dialogs that show them. A test that builds its CTable
// by hand and shows it moves it into tables at the end, so that it lives until TearDown.
class Table : public ::testing::Test
{
protected:
    void SetUp() override { iup::Open(); }
    void TearDown() override
    {
        // Tables go before the dialogs, so no table outlives the elements it holds handles to.
        // Keep this order.
        tables.clear();
        for (iup::Ihandle* d : dialogs)
            iup::Destroy(d);
        iup::Flush();
    }

    // The reference stays valid when a later call grows the vector, since the vector moves only
    // the owning pointers and the CTable itself stays where it is on the heap.
    CTable& makeTable(std::vector<std::string> titles)
    {
        tables.push_back(std::make_unique<CTable>());
        for (const auto& t : titles)
            tables.back()->addColumn(t);
        return *tables.back();
    }
    // Size is width by height in pixels. The call returns once the window is exposed, because
    // clicks, item rectangles and widths mean something only after the layout has been done. The
    // dialog is recorded so that TearDown destroys it.
    iup::Ihandle* show(iup::Ihandle* content, const char* size = "400x300")
    {
        iup::Ihandle* d = iup::Dialog(content);
        iup::SetAttribute(d, "RASTERSIZE", size);
        iup::ShowXY(d, iup::CENTER, iup::CENTER);
        // This has to be an EXPECT: the fatal ASSERT macros return without a value and so compile
        // only in functions returning void.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(iup::widgetOf(d)));
        dialogs.push_back(d);
        return d;
    }
    // The column lists of a table, in column order, found through its tree.
    static std::vector<iup::Ihandle*> lists(CTable& t)
    {
        // The walk takes an element before its children and the children in order. A split holds
        // the earlier columns on its left side, so the lists come out in column order.
        std::vector<iup::Ihandle*> out;
        collect(t.getMainHandle(), out);
        return out;
    }
    static void collect(iup::Ihandle* e, std::vector<iup::Ihandle*>& out)
    {
        if (iup::GetClassName(e) == "list") out.push_back(e);
        for (iup::Ihandle* c = iup::GetNextChild(e, nullptr); c; c = iup::GetNextChild(e, c))
            collect(c, out);
    }
    // Items count from 1, as in the toolkit, while Qt rows count from 0, hence the item - 1 below.
    // A failed ASSERT leaves only this function, not the test that called it, and an item below 1
    // is not checked.
    static void click(iup::Ihandle* list, int item, bool twice = false)
    {
        QListWidget* w = listOf(list);
        ASSERT_NE(w, nullptr);
        ASSERT_LE(item, w->count());
        // visualItemRect gives viewport coordinates, so an item scrolled out of view would have
        // its centre outside the viewport and the click would miss it. Scroll first, then measure.
        w->scrollToItem(w->item(item - 1));
        const QPoint at = w->visualItemRect(w->item(item - 1)).center();
        QTest::mouseClick(w->viewport(), Qt::LeftButton, {}, at);
        if (twice) {
            // what a window system sends for the second press
            QTest::mouseDClick(w->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseRelease(w->viewport(), Qt::LeftButton, {}, at);
        }
    }
    // Gives the chosen item of each column, counted from 1 and in column order, with 0 for a
    // column where nothing is chosen. A row chosen throughout a three-column table reads as {4, 4,
    // 4}.
    static std::vector<int> values(CTable& t)
    {
        std::vector<int> v;
        for (iup::Ihandle* l : lists(t))
            v.push_back(iup::GetInt(l, "VALUE"));
        return v;
    }
    // A cell's text names its own place, with the row counted from 1 and the column from 0: row 4
    // of a three-column table is r4c0, r4c1, r4c2. A cell that lands elsewhere can be told by its
    // text.
    void fill(CTable& t, int rows)
    {
        for (int r = 1; r <= rows; ++r) {
            Row row;
            for (std::size_t c = 0; c < t.getColumnCount(); ++c) {
                std::string cell = "r";
                cell += std::to_string(r);
                cell += 'c';
                cell += std::to_string(c);
                row.push_back(cell);
            }
            t.addRow(row);
        }
    }

    std::vector<std::unique_ptr<CTable>> tables;
    std::vector<iup::Ihandle*> dialogs;
};

// Split k joins split k-1 (or frame 1) and frame k+1; the main handle is the
// outermost element.
TEST_F(Table, ColumnsAreChainedBySplits)
{
    // Without columns there is no element at all, so the main handle is null, and the queries must
    // answer with their empty values instead of reaching into a list.
    CTable empty;
    EXPECT_EQ(empty.getMainHandle(), nullptr);
    EXPECT_EQ(empty.getColumnCount(), 0u);
    EXPECT_EQ(empty.getRowCount(), 0);
    EXPECT_EQ(empty.getSelectedRow(), -1);
    EXPECT_TRUE(empty.getRowValues(1).empty());

    for (int n = 1; n <= 4; ++n) {
        SCOPED_TRACE(n);
        CTable t;
        for (int c = 1; c <= n; ++c)
            t.addColumn("col" + std::to_string(c));
        EXPECT_EQ(t.getColumnCount(), static_cast<std::size_t>(n));
        iup::Ihandle* main = t.getMainHandle();
        ASSERT_NE(main, nullptr);
        // A single column needs no split, so the main handle is the frame itself and there is no
        // chain to walk.
        if (n == 1) {
            EXPECT_EQ(iup::GetClassName(main), "flatframe");
            EXPECT_EQ(iup::GetAttribute(main, "TITLE"), "col1");
            continue;
        }
        // Walk down the left sides: split n-1, ..., split 1, frame 1.
        iup::Ihandle* e = main;
        // With n = 4 the main handle is split 3, whose right side is the frame of col4 and whose
        // left side is split 2. Three steps down, e is the frame of col1.
        for (int k = n - 1; k >= 1; --k) {
            ASSERT_EQ(iup::GetClassName(e), "split");
            EXPECT_EQ(iup::GetAttribute(e, "NAME"), "TABLESPLIT");
            EXPECT_EQ(iup::GetAttribute(e, "BARSIZE"), "2");
            // Child 0 is neither of the two sides: the left side is child 1 and the right side is
            // child 2.
            EXPECT_EQ(iup::GetAttribute(iup::GetChild(e, 0), "STYLE"), "FILL");
            iup::Ihandle* right = iup::GetChild(e, 2);
            EXPECT_EQ(iup::GetAttribute(right, "TITLE"), "col" + std::to_string(k + 1));
            e = iup::GetChild(e, 1);
        }
        EXPECT_EQ(iup::GetAttribute(e, "TITLE"), "col1");
        auto ls = lists(t);
        ASSERT_EQ(ls.size(), static_cast<std::size_t>(n));
        for (iup::Ihandle* l : ls) {
            EXPECT_EQ(iup::GetAttribute(l, "NAME"), "TABLEITEM");
            // Dragging never moves an item.
            auto drag = iup::GetCallback(l, "DRAGDROP_CB");
            // The callback is fetched and called directly, as if item 1 were dropped on item 2.
            // IGNORE is the answer that refuses the move.
            EXPECT_EQ((drag.call<int(iup::Ihandle*, int, int, int, int)>(l, 1, 2, 0, 0)),
                      iup::IGNORE);
        }
    }
}

TEST_F(Table, RowOperations)
{
    CTable& t = makeTable({"a", "b", "c"});
    // A row with too many texts is refused whole, not cut to the three columns, so the count stays
    // 0.
    t.addRow({"1", "2", "3", "4"}); // more texts than columns
    EXPECT_EQ(t.getRowCount(), 0);
    t.addRow({"x1", "y1", "z1"});
    // Column c gets no item for this row, not even an empty one, so the lists now differ in
    // length. Reading the row fills the gap with an empty string.
    t.addRow({"x2", "y2"}); // a short row
    EXPECT_EQ(t.getRowCount(), 2);
    // The parentheses around Row{...} are needed: braces do not keep the preprocessor from
    // splitting macro arguments at the commas.
    EXPECT_EQ(t.getRowValues(1), (Row{"x1", "y1", "z1"}));
    EXPECT_EQ(t.getRowValues(2), (Row{"x2", "y2", ""}));
    EXPECT_TRUE(t.getRowValues(3).empty());
    EXPECT_TRUE(t.getRowValues(0).empty()); // nothing selected

    // Two texts for three columns change only the first two, and the final true also chooses the
    // row.
    t.setRow({"X2", "Y2"}, 2, true);
    EXPECT_EQ(t.getRowValues(2), (Row{"X2", "Y2", ""}));
    EXPECT_EQ(values(t), (std::vector<int>{2, 2, 0})); // c has no second item
    // For reading, row 0 means the chosen row, which is now row 2; it gave an empty result above
    // because nothing was chosen yet. Row -1 reads the same row.
    EXPECT_EQ(t.getRowValues(0), (Row{"X2", "Y2", ""}));
    EXPECT_EQ(t.getRowValues(-1), t.getRowValues(2));
    // For writing, 0 and -1 do not mean the chosen row, and 3 lies past the two rows. Row 1 is
    // checked here; that the chosen row 2 also kept its X2 shows further down.
    for (int bad : {0, -1, 3}) {
        t.setRow({"no"}, bad, true);
        EXPECT_EQ(t.getRowValues(1), (Row{"x1", "y1", "z1"})) << bad;
    }
    t.setRow({"1", "2", "3", "4"}, 1, false);
    EXPECT_EQ(t.getRowValues(1), (Row{"x1", "y1", "z1"}));

    t.addRow({"x3", "y3", "z3"}); // column c now holds z1, z3
    // Row 0 does not stand for the chosen row here either: although row 2 is chosen, all three
    // rows remain.
    t.removeRow(0);
    EXPECT_EQ(t.getRowCount(), 3);
    // Columns a and b lose x3 and y3, while c has no third item to lose. Its z3 therefore stays as
    // item 2 and reads as part of row 2.
    t.removeRow(3); // c has only two items and keeps them
    EXPECT_EQ(t.getRowValues(1), (Row{"x1", "y1", "z1"}));
    EXPECT_EQ(t.getRowValues(2), (Row{"X2", "Y2", "z3"}));
    t.removeRow(1);
    EXPECT_EQ(t.getRowValues(1), (Row{"X2", "Y2", "z3"}));
    t.removeAllRows();
    EXPECT_EQ(t.getRowCount(), 0);
    // The lists can differ in length, so each is checked on its own besides the row count.
    for (iup::Ihandle* l : lists(t))
        EXPECT_EQ(iup::GetInt(l, "COUNT"), 0);
}

// A real click in any column chooses that row in every column; a double
// click reaches the callback; rows chosen from code fire nothing.
TEST_F(Table, ClickChoosesTheRowInEveryColumn)
{
    // Built by hand because makeTable adds the columns at once, and the double-click callback
    // reaches only columns added after it is set.
    auto t = std::make_unique<CTable>();
    std::vector<int> doubleClicks;
    t->setDBLCLICK_CB([&](iup::Ihandle*, int item, const char*) {
        doubleClicks.push_back(item);
        return iup::DEFAULT;
    });
    t->addColumn("a");
    t->addColumn("b");
    t->addColumn("c");
    fill(*t, 6);
    show(t->getMainHandle(), "500x400");
    auto ls = lists(*t);

    // The clicks below go to the third, first and second column in turn, so each column leads the
    // others once.
    click(ls[2], 4);
    EXPECT_EQ(values(*t), (std::vector<int>{4, 4, 4}));
    EXPECT_EQ(t->getSelectedRow(), 4);
    click(ls[0], 2);
    EXPECT_EQ(values(*t), (std::vector<int>{2, 2, 2}));
    // Moving with the keyboard counts like a click: Down takes the first column from row 2 to row
    // 3 and the others follow.
    QTest::keyClick(listOf(ls[0]), Qt::Key_Down);
    EXPECT_EQ(values(*t), (std::vector<int>{3, 3, 3}));
    click(ls[1], 6, true);
    EXPECT_EQ(values(*t), (std::vector<int>{6, 6, 6}));
    // One entry only: neither the plain click before it nor the choice passed on to the other two
    // columns calls the callback.
    EXPECT_EQ(doubleClicks, (std::vector<int>{6}));
    // Rows keep their order.
    EXPECT_EQ(t->getRowValues(4), (Row{"r4c0", "r4c1", "r4c2"}));

    t->selectRow(3);
    // One text replaces only the cell in column a, yet the choice moves from row 3 to row 5 in all
    // three columns.
    t->setRow({"new"}, 5, true);
    EXPECT_EQ(values(*t), (std::vector<int>{5, 5, 5}));
    EXPECT_EQ(doubleClicks.size(), 1u);
    tables.push_back(std::move(t));
}

// A one-column table beside a three-column one in the same box: a click in
// either leaves the other as it was.
TEST_F(Table, TablesInOneBoxStayApart)
{
    // A one-column table has no split, so its frame sits directly in the shared box, next to the
    // other table's outermost split. Passing on a choice must stop at the table's own lists and
    // not go on to its neighbours in the box.
    CTable& single = makeTable({"only"});
    CTable& triple = makeTable({"a", "b", "c"});
    fill(single, 5);
    fill(triple, 5);
    show(iup::Vbox(single.getMainHandle(), triple.getMainHandle()), "400x500");

    click(lists(single)[0], 3);
    EXPECT_EQ(values(single), (std::vector<int>{3}));
    EXPECT_EQ(values(triple), (std::vector<int>{0, 0, 0}));
    click(lists(triple)[1], 5);
    EXPECT_EQ(values(triple), (std::vector<int>{5, 5, 5}));
    EXPECT_EQ(values(single), (std::vector<int>{3}));
}

// Scrolling one column scrolls the others, also when a column is shorter.
TEST_F(Table, ColumnsScrollTogether)
{
    CTable& t = makeTable({"a", "b", "c"});
    fill(t, 60);
    t.addRow({"extra"}); // column a is one item longer
    show(t.getMainHandle(), "300x150");
    auto ls = lists(t);
    QScrollBar* first = listOf(ls[0])->verticalScrollBar();
    QScrollBar* last = listOf(ls[2])->verticalScrollBar();
    // Scroll bars clamp to their range, so setting 10 below proves something only if the range
    // goes further than that.
    ASSERT_GT(last->maximum(), 10);

    last->setValue(10);
    for (iup::Ihandle* l : ls)
        EXPECT_EQ(listOf(l)->verticalScrollBar()->value(), 10);
    first->setValue(first->maximum()); // past the end of b and c
    // Column a has 61 items and the others 60, so its end lies beyond theirs. They stop at their
    // own maximum, and that must not pull column a back.
    EXPECT_EQ(first->value(), first->maximum());
    EXPECT_EQ(last->value(), last->maximum());

    // Choosing a row far down brings every column to it.
    t.selectRow(1);
    // Row 1 is at the top, so the bars have to come back from their ends to 0.
    click(ls[1], 1);
    for (iup::Ihandle* l : ls)
        EXPECT_EQ(listOf(l)->verticalScrollBar()->value(), 0);
}

TEST_F(Table, ImagesByColumnMask)
{
    // Each byte is a colour index for one pixel of the 2 by 2 image, and attribute "1" below makes
    // that index red.
    unsigned char pixels[4] = {1, 1, 1, 1};
    iup::Ihandle* img = iup::Image(2, 2, pixels);
    iup::SetAttribute(img, "1", "255 0 0");
    iup::SetHandle("tableTestImage", img);
    CTable& t = makeTable({"a", "b", "c", "d"});
    fill(t, 2);
    auto ls = lists(t);

    // The last argument is a bit mask over the columns, with bit 0 for the first. 5 is binary 101,
    // so columns a and c get the image and b and d do not.
    t.setRowImage("tableTestImage", 2, 5);
    for (int c = 0; c < 4; ++c) {
        const bool set = c == 0 || c == 2;
        EXPECT_EQ(iup::GetAttributeId(ls[c], "IMAGE", 2), set ? "tableTestImage" : "") << c;
        EXPECT_EQ(listOf(ls[c])->item(1)->icon().isNull(), !set) << c;
        EXPECT_TRUE(listOf(ls[c])->item(0)->icon().isNull()) << c;
    }
    // Rows line up whether a cell shows an image or not.
    show(t.getMainHandle());
    // Gives the top and height of a cell, with the row counted from 1. Column a serves as the
    // measure for the others, since it has an image in row 2 and none in row 1.
    auto rowSpan = [&](int c, int row) {
        QRect r = listOf(ls[c])->visualItemRect(listOf(ls[c])->item(row - 1));
        return std::pair(r.top(), r.height());
    };
    for (int c = 1; c < 4; ++c)
        for (int row = 1; row <= 2; ++row)
            EXPECT_EQ(rowSpan(c, row), rowSpan(0, row)) << c << " " << row;
    t.setRowImage("tableTestImage", 1, -1); // every bit
    // An empty name takes the image away. Mask 1 touches only column a, so column c keeps its
    // image in the same row.
    t.setRowImage("", 2, 1);
    EXPECT_TRUE(listOf(ls[0])->item(1)->icon().isNull());
    EXPECT_FALSE(listOf(ls[2])->item(1)->icon().isNull());
    for (iup::Ihandle* l : ls)
        EXPECT_FALSE(listOf(l)->item(0)->icon().isNull());
    t.setRowImage("tableTestImage", 0, -1); // no row: nothing
    // The name is released before the image is destroyed, so it never refers to an element that is
    // gone.
    iup::SetHandle("tableTestImage", nullptr);
    iup::Destroy(img);
}

TEST_F(Table, ColoursAndAttributes)
{
    auto t = std::make_unique<CTable>();
    t->addColumn("a", "10 20 30", "", "");
    // The fourth argument colours the split that joins the new column to those before it. For b
    // that is the inner split; the outer one comes with c, which gives no colour.
    t->addColumn("b", "", "", "1 2 3");
    t->addColumn("c", "", "", "");
    iup::Ihandle* outer = t->getMainHandle();
    iup::Ihandle* inner = iup::GetChild(outer, 1);
    // The lists are looked up anew on each call, and a list's parent is the frame of its column.
    auto frameOf = [&](int c) { return iup::GetParent(lists(*t)[c]); };
    EXPECT_EQ(iup::GetAttribute(frameOf(0), "TITLECOLOR"), "10 20 30");
    // A split with a colour of its own shows no grip. Without one it shows the lines grip and is
    // white, as the outer split does.
    EXPECT_EQ(iup::GetAttribute(inner, "SHOWGRIP"), "NO");
    EXPECT_EQ(iup::GetAttribute(inner, "COLOR"), "1 2 3");
    EXPECT_EQ(iup::GetAttribute(outer, "SHOWGRIP"), "LINES");
    EXPECT_EQ(iup::GetAttribute(outer, "COLOR"), "255 255 255");

    t->changeColor("", "", ""); // nothing given: nothing changes
    EXPECT_EQ(iup::GetAttribute(frameOf(0), "TITLECOLOR"), "10 20 30");
    EXPECT_EQ(iup::GetAttribute(inner, "SHOWGRIP"), "NO");
    // Unlike an empty string, which leaves a split as it is, "-1" takes its colour back: the inner
    // split shows lines again.
    t->changeColor("1 1 1", "2 2 2", "-1");
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(iup::GetAttribute(frameOf(c), "TITLECOLOR"), "1 1 1");
        EXPECT_EQ(iup::GetAttribute(frameOf(c), "TITLELINECOLOR"), "2 2 2");
    }
    EXPECT_EQ(iup::GetAttribute(inner, "SHOWGRIP"), "LINES");
    EXPECT_EQ(iup::GetAttribute(outer, "SHOWGRIP"), "LINES");
    t->changeColor("", "", "9 9 9");
    for (iup::Ihandle* s : {inner, outer}) {
        EXPECT_EQ(iup::GetAttribute(s, "SHOWGRIP"), "NO");
        EXPECT_EQ(iup::GetAttribute(s, "COLOR"), "9 9 9");
    }

    // Here the last argument is a column index from 0, not a bit mask as in setRowImage. -1 means
    // all columns, 1 is column b, and 3 lies past the last column, so that TIP goes nowhere.
    t->setListAttribute("FGCOLOR", "5 5 5", -1);
    t->setListAttribute("BGCOLOR", "6 6 6", 1);
    t->setListAttribute("TIP", "never", 3);
    for (int c = 0; c < 3; ++c) {
        iup::Ihandle* l = lists(*t)[c];
        EXPECT_EQ(iup::GetAttribute(l, "FGCOLOR"), "5 5 5");
        EXPECT_EQ(iup::GetAttributeOpt(l, "BGCOLOR").value_or("") == "6 6 6", c == 1);
        EXPECT_EQ(iup::GetAttribute(l, "TIP"), "");
    }
    // Without a column argument the call reaches the frame of the last column only.
    // setSplitAttribute likewise reaches only the last split, which is the outermost one.
    t->setFrameAttribute("TITLE", "C");
    EXPECT_EQ(iup::GetAttribute(frameOf(2), "TITLE"), "C");
    EXPECT_EQ(iup::GetAttribute(frameOf(1), "TITLE"), "b");
    t->setSplitAttribute("VALUE", "920");
    EXPECT_EQ(iup::GetAttribute(outer, "VALUE"), "920");
    EXPECT_NE(iup::GetAttribute(inner, "VALUE"), "920");
    tables.push_back(std::move(t));
}

// The last split's share gives the third column against the first two.
TEST_F(Table, LastSplitSizesTheLastColumn)
{
    CTable& t = makeTable({"a", "b", "c"});
    // VALUE is the left side's share in thousandths. 800 gives a and b together about four times
    // the width of c; the check asks for three, which leaves room for the bars.
    t.setSplitAttribute("VALUE", "800");
    show(t.getMainHandle(), "500x300");
    auto ls = lists(t);
    auto width = [&](int c) { return iup::widgetOf(iup::GetParent(ls[c]))->width(); };
    EXPECT_GT(width(0) + width(1), 3 * width(2));
    // Set while the dialog is shown, the share must take effect at once, with no new call to show.
    t.setSplitAttribute("VALUE", "200");
    EXPECT_LT(width(0) + width(1), width(2));

    // Dragging the last bar to the right narrows only the third column.
    auto* splitter = qobject_cast<QSplitter*>(iup::widgetOf(t.getMainHandle()));
    ASSERT_NE(splitter, nullptr);
    // A QSplitter's handle 0 is always hidden. Handle 1 is the bar between the first and second
    // widget.
    QWidget* bar = splitter->handle(1);
    const int a = width(0), b = width(1), c = width(2);
    const QPoint from = bar->rect().center();
    QTest::mousePress(bar, Qt::LeftButton, {}, from);
    QTest::mouseMove(bar, from + QPoint(120, 0));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, from + QPoint(120, 0));
    // The bar is dragged by 120 pixels and half of that is asked for, so the check does not hang
    // on the exact pixel.
    EXPECT_LT(width(2), c - 60);
    EXPECT_GT(width(0) + width(1), a + b + 60);
    // The drag is written back to the attribute, so VALUE has grown from the 200 set above.
    EXPECT_GT(iup::GetInt(t.getMainHandle(), "VALUE"), 200);
}

TEST_F(Table, DoubleClickCallbackReachesOnlyLaterColumns)
{
    auto t = std::make_unique<CTable>();
    int calls = 0;
    t->addColumn("early");
    // The order matters here: addColumn hands the callback to the new list, and columns that
    // already exist are not given it afterwards.
    t->setDBLCLICK_CB([&](iup::Ihandle*, int, const char*) {
        ++calls;
        return iup::DEFAULT;
    });
    t->addColumn("late");
    fill(*t, 3);
    show(t->getMainHandle());
    auto ls = lists(*t);
    EXPECT_FALSE(iup::GetCallback(ls[0], "DBLCLICK_CB"));
    click(ls[0], 2, true);
    EXPECT_EQ(calls, 0);
    click(ls[1], 2, true);
    EXPECT_EQ(calls, 1);
    tables.push_back(std::move(t));
}

// A table never placed in a dialog takes its elements with it.
TEST_F(Table, UnplacedTableDestroysItsElements)
{
    // Declared outside the block so that it can be asked after the table is gone. Resolving it
    // then gives null, where a plain handle would dangle.
    iup::Ref main;
    {
        CTable t;
        t.addColumn("a");
        t.addColumn("b");
        main = iup::refOf(t.getMainHandle());
        ASSERT_NE(iup::resolve(main), nullptr);
    }
    EXPECT_EQ(iup::resolve(main), nullptr);
}

} // namespace
