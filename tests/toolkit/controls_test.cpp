/*
 * Checks the toolkit's input controls from both sides: attributes are set and read by name, while
 * the Qt widget behind an element is clicked, typed at or inspected. The tests build a small
 * element tree, show it through the fixture where a live widget is needed, and compare attribute
 * values, widget state and the arguments handed to callbacks. Callbacks are attached after the
 * initial values are set, so their records begin with the simulated user input. The font and
 * colour choosers are answered by a scoped responder in place of a user.
 */
#include "fixture.h"

#include <QComboBox>
#include <QGridLayout>
#include <QRadioButton>
#include <QSpinBox>

using namespace iup;

// Toggles in a radio exclude each other; VALUE names the set one.
TEST_F(ToolkitTest, RadioTogglesExcludeEachOther)
{
    Ihandle* a = Toggle("a");
    Ihandle* b = Toggle("b");
    Ihandle* radio = Radio(Vbox(a, b));
    showDialog(radio);
    SetHandle("test_b", b);
    SetAttribute(radio, "VALUE", "test_b");
    EXPECT_EQ(GetAttribute(b, "VALUE"), "ON");
    EXPECT_EQ(GetAttribute(a, "VALUE"), "OFF");
    std::vector<std::string> calls;
    for (Ihandle* t : {a, b})
        SetCallback(t, "ACTION", [&](Ihandle* self, int state) {
            calls.push_back(GetAttribute(self, "TITLE") + std::to_string(state));
            return DEFAULT;
        });
    // A Qt radio button reacts only to clicks on its indicator and label, so the click goes near
    // the left edge; the centre of a stretched toggle could miss both.
    QTest::mouseClick(widgetOf(a), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(GetAttributeHandle(radio, "VALUE"), a);
    EXPECT_EQ(GetAttribute(b, "VALUE"), "OFF");
    // One click reports to both toggles, a with state 1 and b with 0. Sorting leaves the order of
    // the two reports open.
    std::sort(calls.begin(), calls.end());
    EXPECT_EQ(calls, (std::vector<std::string>{"a1", "b0"}));
}

TEST_F(ToolkitTest, DropDownEditableAndSpin)
{
    Ihandle* drop = List();
    SetAttributes(drop, "DROPDOWN=YES, 1=one, 2=two, 3=three, VALUE=2");
    Ihandle* edit = List();
    SetAttributes(edit, "DROPDOWN=YES, EDITBOX=YES, 1=alpha");
    SetAttribute(edit, "VALUE", "typed text");
    Ihandle* spin = Text();
    SetAttributes(spin, "SPIN=YES, SPINMIN=1, SPINMAX=9, SPINVALUE=4");
    showDialog(Vbox(drop, edit, spin));

    // Take the widget pointer only after the attributes are set: DROPDOWN=YES replaces the widget,
    // so an earlier pointer would be stale.
    auto* combo = qobject_cast<QComboBox*>(widgetOf(drop));
    ASSERT_NE(combo, nullptr); // made again as a drop-down after DROPDOWN=YES
    EXPECT_FALSE(combo->isEditable());
    EXPECT_EQ(GetAttribute(drop, "VALUE"), "2");
    EXPECT_EQ(GetAttribute(drop, "COUNT"), "3");
    EXPECT_EQ(GetAttribute(drop, "3"), "three");
    std::vector<std::string> calls;
    SetCallback(drop, "ACTION", [&](Ihandle*, const char* t, int item, int state) {
        calls.push_back(std::string(t) + std::to_string(item) + std::to_string(state));
        return DEFAULT;
    });
    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_Down); // a user's choice
    EXPECT_EQ(GetAttribute(drop, "VALUE"), "3");
    // Text, item and state run together: leaving item 2 gives "two" 2 0, then entering item 3
    // gives "three" 3 1. Items count from 1.
    EXPECT_EQ(calls, (std::vector<std::string>{"two20", "three31"}));
    // Later items move up: one, two, three becomes two, three, so the cut at item 2 below leaves a
    // count of 1.
    SetAttribute(drop, "REMOVEITEM", "1");
    EXPECT_EQ(GetAttribute(drop, "1"), "two");
    SetAttribute(drop, "2", nullptr); // cuts the list from item 2
    EXPECT_EQ(GetInt(drop, "COUNT"), 1);

    EXPECT_TRUE(qobject_cast<QComboBox*>(widgetOf(edit))->isEditable());
    EXPECT_EQ(GetAttribute(edit, "VALUE"), "typed text");

    auto* sb = qobject_cast<QSpinBox*>(widgetOf(spin));
    ASSERT_NE(sb, nullptr);
    EXPECT_EQ(GetInt(spin, "SPINVALUE"), 4);
    SetAttribute(spin, "SPINVALUE", "20");
    // 20 is held to SPINMAX, so one step down below reports 8.
    EXPECT_EQ(GetInt(spin, "VALUE"), 9);
    int spun = 0;
    SetCallback(spin, "SPIN_CB", [&](Ihandle*, int v) {
        spun = v;
        return DEFAULT;
    });
    sb->setFocus();
    QTest::keyClick(sb, Qt::Key_Down);
    EXPECT_EQ(spun, 8);
}

TEST_F(ToolkitTest, GridBoxFillsRowsByNumdiv)
{
    std::vector<Ihandle*> cells;
    for (int i = 0; i < 5; ++i)
        cells.push_back(Label(std::to_string(i).c_str()));
    Ihandle* grid = GridBox();
    SetAttribute(grid, "NUMDIV", "2");
    for (Ihandle* c : cells)
        Append(grid, c);
    showDialog(grid);
    auto* layout = static_cast<QGridLayout*>(widgetOf(grid)->layout());
    int row = -1, col = -1, rs = 0, cs = 0;
    // Filling rows of two, cell i sits at row i / 2, column i % 2, so cell 3 is at 1, 1.
    layout->getItemPosition(layout->indexOf(widgetOf(cells[3])), &row, &col, &rs, &cs);
    EXPECT_EQ(row, 1);
    EXPECT_EQ(col, 1);
    SetAttribute(grid, "ORIENTATION", "VERTICAL"); // fills columns instead
    layout->getItemPosition(layout->indexOf(widgetOf(cells[3])), &row, &col, &rs, &cs);
    EXPECT_EQ(row, 1);
    EXPECT_EQ(col, 1);
    // Cell 3 is at 1, 1 in both orientations; cell 2 tells them apart, at row 1, column 0 by rows
    // but row 0, column 1 by columns.
    layout->getItemPosition(layout->indexOf(widgetOf(cells[2])), &row, &col, &rs, &cs);
    EXPECT_EQ(row, 0);
    EXPECT_EQ(col, 1);
}

TEST_F(ToolkitTest, FontAndColorDialogsThroughResponder)
{
    std::string answer = "Liberation Mono, Bold 11";
    // The lambda reads answer by reference at each popup, so changing the string changes the next
    // reply. Keep answer declared before r so that it outlives the responder.
    ScopedResponder r([&](const PopupRequest& q) {
        PopupAnswer a;
        EXPECT_TRUE(q.kind == PopupKind::Font || q.kind == PopupKind::Color);
        a.value = q.kind == PopupKind::Font ? answer : "1 2 3";
        return a;
    });
    Ihandle* f = FontDlg();
    SetAttribute(f, "VALUE", "Courier New, 10");
    Popup(f, CENTER, CENTER);
    EXPECT_EQ(GetAttribute(f, "STATUS"), "1");
    EXPECT_EQ(GetAttribute(f, "VALUE"), answer);
    // An empty value from the responder counts as a cancel and leaves STATUS empty.
    answer.clear(); // cancelled
    Popup(f, CENTER, CENTER);
    EXPECT_EQ(GetAttribute(f, "STATUS"), "");
    Ihandle* c = ColorDlg();
    Popup(c, CENTER, CENTER);
    EXPECT_EQ(GetAttribute(c, "VALUE"), "1 2 3");
    Destroy(f);
    Destroy(c);
}

TEST_F(ToolkitTest, MultiLineTextSelectionAndCaret)
{
    Ihandle* m = MultiLine();
    showDialog(m);
    SetAttribute(m, "VALUE", "first\nsecond line");
    SetAttribute(m, "APPEND", "third");
    EXPECT_EQ(GetAttribute(m, "VALUE"), "first\nsecond line\nthird");
    SetAttribute(m, "CARET", "2,3");
    EXPECT_EQ(GetAttribute(m, "CARET"), "2,3");
    EXPECT_EQ(GetInt(m, "CARETPOS"), 8);
    SetAttribute(m, "SELECTIONPOS", "6:12");
    // The end offset is exclusive: 6 to 12 covers the six letters of "second".
    EXPECT_EQ(GetAttribute(m, "SELECTEDTEXT"), "second");
    EXPECT_EQ(GetAttribute(m, "SELECTIONPOS"), "6:12");
    SetAttribute(m, "SELECTION", "ALL");
    // 5 + 1 + 11 + 1 + 5 = 23, counting the newline that APPEND put before "third".
    EXPECT_EQ(GetAttribute(m, "SELECTIONPOS"), "0:23");
    SetAttribute(m, "APPENDNEWLINE", "NO");
    SetAttribute(m, "APPEND", "!");
    EXPECT_EQ(GetAttribute(m, "VALUE"), "first\nsecond line\nthird!");
    EXPECT_EQ(GetInt(m, "LINECOUNT"), 3);
}

// A colour set on a flat button is painted; removing it shows the box's
// colour again.
TEST_F(ToolkitTest, FlatButtonPaintsItsOwnBackground)
{
    Ihandle* b = FlatButton("Edit");
    SetAttribute(b, "RASTERSIZE", "60x24");
    Ihandle* bar = BackgroundBox(Hbox(b));
    SetAttribute(bar, "BGCOLOR", "10 10 10");
    showDialog(bar);
    // Renders the button afresh on each call, so a colour change shows without waiting for a
    // repaint.
    auto pixel = [&] { return QColor(widgetOf(b)->grab().toImage().pixel(3, 3)); };
    EXPECT_EQ(pixel(), QColor(10, 10, 10));
    SetAttribute(b, "BGCOLOR", "200 225 245");
    EXPECT_EQ(pixel(), QColor(200, 225, 245));
    ResetAttribute(b, "BGCOLOR");
    EXPECT_EQ(pixel(), QColor(10, 10, 10));
}
