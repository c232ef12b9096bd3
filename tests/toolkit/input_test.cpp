#include "fixture.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTabBar>
#include <QTabWidget>

using namespace iup;

// Values set from code run no callback; the same change by a user does.
TEST_F(ToolkitTest, CodeChangesRunNoCallbackUserChangesDo)
{
    Ihandle* toggle = Toggle("t");
    Ihandle* list = List();
    Ihandle* tabs = FlatTabs(Vbox(), Vbox());
    SetAttribute(tabs, "TABTITLE0", "zero");
    SetAttribute(tabs, "TABTITLE1", "one");
    Ihandle* text = Text();
    Ihandle* box = Vbox(toggle, list, tabs, text);
    SetAttribute(list, "EXPAND", "YES");
    showDialog(box, "500x500");

    std::vector<std::string> calls;
    SetCallback(toggle, "ACTION", [&](Ihandle*, int state) {
        calls.push_back("toggle " + std::to_string(state));
        return DEFAULT;
    });
    SetCallback(list, "ACTION", [&](Ihandle*, const char* t, int item, int state) {
        calls.push_back(std::string("list ") + t + " " + std::to_string(item) + " " +
                        std::to_string(state));
        return DEFAULT;
    });
    SetCallback(tabs, "TABCHANGEPOS_CB", [&](Ihandle*, int now, int old) {
        calls.push_back("tab " + std::to_string(now) + " " + std::to_string(old));
        return DEFAULT;
    });
    SetCallback(text, "VALUECHANGED_CB", [&](Ihandle*) {
        calls.push_back("text " + GetAttribute(text, "VALUE"));
        return DEFAULT;
    });

    SetAttribute(list, "1", "alpha");
    SetAttribute(list, "2", "beta");
    SetAttribute(list, "VALUE", "2");
    SetAttribute(toggle, "VALUE", "ON");
    SetAttribute(tabs, "VALUEPOS", "1");
    SetAttribute(text, "VALUE", "from code");
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(GetAttribute(list, "VALUE"), "2");
    EXPECT_EQ(GetAttribute(toggle, "VALUE"), "ON");
    EXPECT_EQ(GetAttribute(tabs, "VALUEPOS"), "1");

    QTest::mouseClick(widgetOf(toggle), Qt::LeftButton, {}, QPoint(5, 5));
    auto* lw = static_cast<QListWidget*>(widgetOf(list));
    QTest::mouseClick(lw->viewport(), Qt::LeftButton, {}, lw->visualItemRect(lw->item(0)).center());
    auto* bar = static_cast<QTabWidget*>(widgetOf(tabs))->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(0).center());
    auto* edit = static_cast<QLineEdit*>(widgetOf(text));
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_X);

    const std::vector<std::string> want = {"toggle 0", "list beta 2 0", "list alpha 1 1", "tab 0 1",
                                           "text from codex"};
    EXPECT_EQ(calls, want);
}

namespace {
struct KeyCase
{
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    const char* text; // what the window system types with it
    int code;
};
} // namespace

// Key events reach K_ANY as the toolkit's codes.
TEST_F(ToolkitTest, KeyEventsBecomeToolkitCodes)
{
    const Qt::KeyboardModifiers none;
    const KeyCase cases[] = {
        {Qt::Key_A, none, "a", 'a'},
        {Qt::Key_A, Qt::ShiftModifier, "A", 'A'},
        {Qt::Key_A, Qt::ControlModifier, "\x01", K_CTRL_BIT | 'A'},
        {Qt::Key_A, Qt::AltModifier, "a", K_ALT_BIT | 'A'},
        {Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier, "\x01",
         K_CTRL_BIT | K_SHIFT_BIT | 'A'},
        {Qt::Key_Tab, none, "\t", K_TAB},
        {Qt::Key_Backtab, Qt::ShiftModifier, "", K_SHIFT_BIT | K_TAB},
        {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, "",
         K_CTRL_BIT | K_SHIFT_BIT | K_TAB},
        {Qt::Key_Return, none, "\r", K_CR},
        {Qt::Key_Escape, none, "\x1b", K_ESC},
        {Qt::Key_F1, none, "", 0xFFBE},
        {Qt::Key_F12, none, "", 0xFFC9},
        {Qt::Key_F5, Qt::ControlModifier, "", K_CTRL_BIT | K_F5},
        {Qt::Key_1, Qt::ControlModifier, "1", K_CTRL_BIT | '1'},
        {Qt::Key_Exclam, Qt::ShiftModifier, "!", '!'},
    };
    Ihandle* text = Text();
    Ihandle* dlg = showDialog(Vbox(text));
    // The text has no K_ANY: the dialog's gets every key.
    std::vector<int> got;
    SetCallback(dlg, "K_ANY", [&](Ihandle*, int c) {
        got.push_back(c);
        return IGNORE;
    });
    QWidget* w = widgetOf(text);
    w->setFocus();
    for (const auto& c : cases)
        QTest::sendKeyEvent(QTest::Click, w, c.key, QString(c.text), c.mods);
    ASSERT_EQ(got.size(), std::size(cases));
    for (std::size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(got[i], cases[i].code) << "case " << i << " key " << std::hex << cases[i].key;
    // IGNORE swallowed the letters
    EXPECT_EQ(static_cast<QLineEdit*>(w)->text(), "");

    // CONTINUE from the element passes the key on; DEFAULT lets it land.
    int own = 0;
    SetCallback(text, "K_ANY", [&](Ihandle*, int c) {
        ++own;
        return c == 'b' ? CONTINUE : DEFAULT;
    });
    got.clear();
    QTest::keyClick(w, Qt::Key_B);
    QTest::keyClick(w, Qt::Key_C);
    EXPECT_EQ(own, 2);
    EXPECT_EQ(got, std::vector<int>{'b'});
    EXPECT_EQ(static_cast<QLineEdit*>(w)->text(), "c");
}

// BUTTON_CB's status has 'D' at index 5 on the second press only.
TEST_F(ToolkitTest, DoubleClickStatusText)
{
    Ihandle* label = Label("click me");
    SetAttribute(label, "RASTERSIZE", "100x40");
    showDialog(Vbox(label));
    std::vector<std::string> seen;
    SetCallback(label, "BUTTON_CB", [&](Ihandle*, int b, int pressed, int, int, const char* s) {
        EXPECT_EQ(b, BUTTON1);
        EXPECT_EQ(std::strlen(s), 10u);
        seen.push_back(std::to_string(pressed) + (isDouble(s) ? "D" : "-") +
                       (isButton1(s) ? "1" : "-") + (isControl(s) ? "C" : "-"));
        return DEFAULT;
    });
    // what a window system sends for a double click
    QWidget* w = widgetOf(label);
    QTest::mousePress(w, Qt::LeftButton, Qt::ControlModifier, QPoint(10, 10));
    QTest::mouseRelease(w, Qt::LeftButton, Qt::ControlModifier, QPoint(10, 10));
    QTest::mouseDClick(w, Qt::LeftButton, Qt::ControlModifier, QPoint(10, 10));
    QTest::mouseRelease(w, Qt::LeftButton, Qt::ControlModifier, QPoint(10, 10));
    // press, release, second press (double), release
    const std::vector<std::string> want = {"1-1C", "0--C", "1D1C", "0--C"};
    EXPECT_EQ(seen, want);
}

TEST_F(ToolkitTest, MouseStatusLayout)
{
    EXPECT_EQ(
        mouseStatus(Qt::LeftButton | Qt::RightButton, Qt::ShiftModifier | Qt::AltModifier, true),
        "S 1 3DA   ");
    EXPECT_EQ(mouseStatus(0, 0, false), "          ");
}
