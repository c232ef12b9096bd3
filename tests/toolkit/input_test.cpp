/*
 * Sends synthetic Qt key and mouse events to shown widgets and checks which toolkit callbacks run,
 * with which arguments and in what order. A test builds elements, shows them through the fixture's
 * showDialog, sets callbacks that append to a local vector or counter, sends events to the widget
 * behind an element and compares the record with a literal list. Callback return codes are part of
 * what is tested: IGNORE stops a key or character, CONTINUE passes a key to the parent, DEFAULT
 * lets it take effect. The fixture destroys the shown dialogs after each test, but names and
 * globals set by a test outlive it.
 */
#include "fixture.h"

#include <QCheckBox>
#include <QKeyEvent>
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

    // Items are numbered from 1. These sets leave beta selected, the toggle on and tab 1 current,
    // so each user action further down is a real change from a known state.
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

    // The click goes near the left edge, where the check box is drawn, because the centre of a
    // stretched toggle can lie outside its clickable part.
    QTest::mouseClick(widgetOf(toggle), Qt::LeftButton, {}, QPoint(5, 5));
    auto* lw = static_cast<QListWidget*>(widgetOf(list));
    // An item view takes mouse events on its viewport, and visualItemRect is in viewport
    // coordinates. Qt's item 0 is the toolkit's item 1.
    QTest::mouseClick(lw->viewport(), Qt::LeftButton, {}, lw->visualItemRect(lw->item(0)).center());
    auto* bar = static_cast<QTabWidget*>(widgetOf(tabs))->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(0).center());
    auto* edit = static_cast<QLineEdit*>(widgetOf(text));
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_X);

    // One click on the list gives two calls, first the item that loses the selection (beta, 2,
    // state 0), then the one that gains it (alpha, 1, state 1). The tab call has the new position
    // before the old one. The x lands at the end because setting the value leaves the cursor
    // there.
    const std::vector<std::string> want = {"toggle 0", "list beta 2 0", "list alpha 1 1", "tab 0 1",
                                           "text from codex"};
    EXPECT_EQ(calls, want);
}

namespace {
// One key event and the code K_ANY must receive for it.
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
    // Without Ctrl or Alt the code is the typed character, and Shift adds no bit: Shift+A is 'A'
    // and Shift+1 is '!'. With Ctrl or Alt it is the upper-case key plus modifier bits, whatever
    // the text holds: Ctrl+A types \x01 but gives K_CTRL_BIT | 'A'. Qt's Backtab comes back as Tab
    // with the Shift bit.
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
    // This must stop the test on a mismatch, since the loop pairs the two lists by index. Each
    // Click sends a press and a release, so equal sizes also show that K_ANY runs for presses
    // only.
    ASSERT_EQ(got.size(), std::size(cases));
    for (std::size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(got[i], cases[i].code) << "case " << i << " key " << std::hex << cases[i].key;
    // IGNORE swallowed the letters
    EXPECT_EQ(static_cast<QLineEdit*>(w)->text(), "");

    // CONTINUE from the element passes the key on; DEFAULT lets it land.
    int own = 0;
    // For b, CONTINUE hands the key to the dialog's callback, whose IGNORE keeps it out of the
    // text. For c, DEFAULT ends the search at the text and the character lands. Hence two own
    // calls, one dialog call and the value "c".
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
    // The fixed size makes sure that the point (10, 10) used below lies inside the label.
    SetAttribute(label, "RASTERSIZE", "100x40");
    Ihandle* dlg = showDialog(Vbox(label));
    // the label's click is the label's alone, not its dialog's as well
    int dialogClicks = 0;
    SetCallback(dlg, "BUTTON_CB", [&](Ihandle*, int, int, int, int, const char*) {
        ++dialogClicks;
        return DEFAULT;
    });
    std::vector<std::string> seen;
    SetCallback(label, "BUTTON_CB", [&](Ihandle*, int b, int pressed, int, int, const char* s) {
        EXPECT_EQ(b, BUTTON1);
        EXPECT_EQ(std::strlen(s), 10u);
        // A record is the press flag followed by the double, button 1 and Ctrl flags, with '-' for
        // a flag that is off.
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
    // Button 1 is missing from the release records because the status tells which buttons are down
    // after the event. Ctrl is held throughout and shows in all four.
    EXPECT_EQ(seen, want);
    EXPECT_EQ(dialogClicks, 0);
}

// Checks the status builder directly, with no window. Flags have fixed places: S at 0, 1 at 2, 3
// at 4, D at 5 and A at 6. A flag that is off leaves a blank, so the length stays 10.
TEST_F(ToolkitTest, MouseStatusLayout)
{
    EXPECT_EQ(
        mouseStatus(Qt::LeftButton | Qt::RightButton, Qt::ShiftModifier | Qt::AltModifier, true),
        "S 1 3DA   ");
    EXPECT_EQ(mouseStatus(0, 0, false), "          ");
}

// Enter and Esc that no control takes press the dialog's named buttons,
// hidden ones included.
TEST_F(ToolkitTest, DefaultEnterAndEscPressNamedButtons)
{
    Ihandle* ok = Button("ok");
    Ihandle* cancel = Button("cancel");
    SetAttribute(ok, "VISIBLE", "NO");
    SetAttribute(cancel, "VISIBLE", "NO");
    SetHandle("test_hiddenOK", ok);
    SetHandle("test_hiddenCANCEL", cancel);
    Ihandle* text = Text();
    Ihandle* dlg = showDialog(Vbox(ok, cancel, text));
    // DEFAULTENTER and DEFAULTESC hold names registered with SetHandle, not elements, so the
    // buttons are looked up by name.
    SetAttribute(dlg, "DEFAULTENTER", "test_hiddenOK");
    SetAttribute(dlg, "DEFAULTESC", "test_hiddenCANCEL");
    std::string pressed;
    SetCallback(ok, "ACTION", [&](Ihandle*) {
        pressed += "ok ";
        return DEFAULT;
    });
    SetCallback(cancel, "ACTION", [&](Ihandle*) {
        pressed += "cancel ";
        return DEFAULT;
    });
    QWidget* w = widgetOf(text);
    w->setFocus();
    QTest::keyClick(w, Qt::Key_Return);
    QTest::keyClick(w, Qt::Key_Escape);
    EXPECT_EQ(pressed, "ok cancel ");
}

// A typed character is offered to a text's ACTION with the value it would
// give; IGNORE keeps it out.
TEST_F(ToolkitTest, TextActionSeesAndCanRefuseTypedCharacters)
{
    Ihandle* text = Text();
    showDialog(Vbox(text));
    std::vector<std::string> offered;
    // The third argument is the whole value with the new character already in it, not the present
    // value.
    SetCallback(text, "ACTION", [&](Ihandle*, int c, const char* now) {
        offered.push_back(std::string(1, static_cast<char>(c)) + ":" + now);
        return c == '7' ? IGNORE : DEFAULT;
    });
    QWidget* w = widgetOf(text);
    w->setFocus();
    QTest::keyClicks(w, "a7b");
    EXPECT_EQ(GetAttribute(text, "VALUE"), "ab");
    // After the refused 7 the next offer is "ab", not "a7b": each offer builds on the text that
    // was accepted.
    const std::vector<std::string> want = {"a:a", "7:a7", "b:ab"};
    EXPECT_EQ(offered, want);
}

// With INPUTCALLBACKS the global key hook sees presses and releases first
// and can swallow them.
TEST_F(ToolkitTest, GlobalKeyCallbackRunsFirst)
{
    Ihandle* text = Text();
    Ihandle* dlg = showDialog(Vbox(text));
    std::vector<std::string> order;
    // Returning IGNORE for x on both press and release lets the test tell a swallowed key from y,
    // which goes on to the dialog.
    SetFunction("GLOBALKEYPRESS_CB", [&](int c, int pressed) {
        order.push_back("global " + std::to_string(c) + " " + std::to_string(pressed));
        return c == 'x' ? IGNORE : DEFAULT;
    });
    SetCallback(dlg, "K_ANY", [&](Ihandle*, int c) {
        order.push_back("k_any " + std::to_string(c));
        return DEFAULT;
    });
    SetGlobal("INPUTCALLBACKS", "YES");
    QWidget* w = widgetOf(text);
    w->setFocus();
    QTest::keyClick(w, Qt::Key_X);
    QTest::keyClick(w, Qt::Key_Y);
    // a held key repeats its press; the repeat's release is not reported
    QKeyEvent repeatUp(QEvent::KeyRelease, Qt::Key_Y, Qt::NoModifier, "y", true);
    QApplication::sendEvent(w, &repeatUp);
    // The hook and its switch are global and would outlive this test, while the callback refers to
    // the local vector, so both are reset before the test ends.
    SetGlobal("INPUTCALLBACKS", "NO");
    SetFunction("GLOBALKEYPRESS_CB", nullptr);
    // 120 is 'x' and 121 is 'y'. The swallowed x never reaches K_ANY, yet its release is still
    // reported. For y the hook comes before K_ANY, and the repeat's release adds no entry.
    const std::vector<std::string> want = {"global 120 1", "global 120 0", "global 121 1",
                                           "k_any 121", "global 121 0"};
    EXPECT_EQ(order, want);
    EXPECT_EQ(GetAttribute(text, "VALUE"), "y");
}

// A click on the tab bar reaches FLAT_BUTTON_CB once per press and release;
// a right click names the tab.
TEST_F(ToolkitTest, FlatTabsButtonAndRightClick)
{
    Ihandle* tabs = FlatTabs(Vbox(), Vbox());
    SetAttribute(tabs, "TABTITLE0", "zero");
    SetAttribute(tabs, "TABTITLE1", "one");
    showDialog(tabs);
    std::vector<std::string> calls;
    SetCallback(tabs, "FLAT_BUTTON_CB", [&](Ihandle*, int b, int pressed, int, int, const char*) {
        calls.push_back(std::string(1, static_cast<char>(b)) + std::to_string(pressed));
        return DEFAULT;
    });
    SetCallback(tabs, "RIGHTCLICK_CB", [&](Ihandle*, int pos) {
        calls.push_back("right " + std::to_string(pos));
        return DEFAULT;
    });
    auto* bar = static_cast<QTabWidget*>(widgetOf(tabs))->tabBar();
    QTest::mouseClick(bar, Qt::RightButton, {}, bar->tabRect(1).center());
    // Button codes are characters, so '3' is the right button. RIGHTCLICK_CB runs at the press,
    // after the button callback and before the release.
    const std::vector<std::string> want = {"31", "right 1", "30"};
    EXPECT_EQ(calls, want);
    // ConvertXYToPos takes coordinates of the tabs element, so the tab bar's point is mapped
    // first. The answer counts tabs from 0.
    QPoint at = bar->mapTo(widgetOf(tabs), bar->tabRect(1).center());
    EXPECT_EQ(ConvertXYToPos(tabs, at.x(), at.y()), 1);
}
