#include "fixture.h"

#include <QLayout>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>

using namespace iup;

namespace {

struct InheritCase
{
    const char* name;
    const char* value;
    const char* other;                     // a different value of the same attribute
    std::function<bool(QWidget*)> applied; // value (not other) reached the widget
};

} // namespace

// FONT, FGCOLOR and ACTIVE on a box reach a button two levels down; unset
// inherits again from further up.
TEST_F(ToolkitTest, InheritedAttributesReachDescendantsAndUnsetInheritsAgain)
{
    const InheritCase cases[] = {
        {"FONT", "Serif, Bold 17", "Serif, 9",
         [](QWidget* w) { return w->font().pointSize() == 17 && w->font().bold(); }},
        {"FGCOLOR", "255 0 0", "0 0 255",
         [](QWidget* w) { return w->palette().color(QPalette::ButtonText) == QColor(255, 0, 0); }},
        {"ACTIVE", "NO", "YES", [](QWidget* w) { return !w->isEnabled(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Ihandle* button = Button("b");
        Ihandle* inner = Hbox(button);
        Ihandle* outer = Vbox(inner);
        showDialog(outer);
        QWidget* w = widgetOf(button);

        SetAttribute(outer, c.name, c.value);
        EXPECT_TRUE(c.applied(w));
        EXPECT_EQ(GetAttribute(button, c.name), c.value);

        // A value of its own on the middle box wins; unsetting it inherits
        // the outer value again.
        SetAttribute(inner, c.name, c.other);
        EXPECT_FALSE(c.applied(w));
        EXPECT_EQ(GetAttribute(button, c.name), c.other);
        ResetAttribute(inner, c.name);
        EXPECT_TRUE(c.applied(w));

        // Unset at the top: the button is back to its default.
        ResetAttribute(outer, c.name);
        EXPECT_FALSE(c.applied(w));
        EXPECT_NE(GetAttribute(button, c.name), c.value);

        // An element appended later takes the inherited value too.
        SetAttribute(outer, c.name, c.value);
        Ihandle* late = Button("late");
        Append(inner, late);
        Map(late);
        EXPECT_TRUE(c.applied(widgetOf(late)));
    }
}

TEST_F(ToolkitTest, AttributeStorageListsAndNumbers)
{
    Ihandle* b = Button("x");
    SetAttribute(b, "MY_OWN_THING", "kept");
    EXPECT_EQ(GetAttribute(b, "MY_OWN_THING"), "kept");
    EXPECT_FALSE(GetAttributeOpt(b, "NEVER_SET").has_value());

    // names trimmed after commas; a quoted value keeps its commas
    Ihandle* s = Split(Vbox(), Vbox());
    SetAttributes(s, "BARSIZE=2, EXPAND=YES,NAME=TABLESPLIT, TIP=\"a, b\"");
    EXPECT_EQ(GetAttribute(s, "BARSIZE"), "2");
    EXPECT_EQ(GetAttribute(s, "NAME"), "TABLESPLIT");
    EXPECT_EQ(GetAttribute(s, "TIP"), "a, b");

    const std::pair<const char*, int> numbers[] = {
        {"ON", 1}, {"yes", 1}, {"OFF", 0}, {"12x5", 12}, {"-3", -3}, {"junk", 0}, {"", 0}};
    for (auto [text, n] : numbers) {
        SetAttribute(b, "N", text);
        EXPECT_EQ(GetInt(b, "N"), n) << text;
    }
    SetAttribute(b, "N", "12x5");
    EXPECT_EQ(GetInt2(b, "N"), 5);

    // "-1" means no gap (Qt's -1 would be the style's default)
    Ihandle* row = Hbox();
    SetAttribute(row, "NGAP", "-1");
    EXPECT_EQ(widgetOf(row)->layout()->spacing(), 0);
    SetAttribute(row, "GAP", "5");
    EXPECT_EQ(widgetOf(row)->layout()->spacing(), 5);
    Destroy(row);

    // a null element does nothing and reads empty
    SetAttribute(nullptr, "TITLE", "x");
    EXPECT_EQ(GetAttribute(nullptr, "TITLE"), "");
    EXPECT_EQ(GetInt(nullptr, "VALUE"), 0);
    Destroy(s);
    Destroy(b);
}

// Per-index attributes set before their tab exists are applied when it
// appears; a page's own TABTITLE changes reach the bar.
TEST_F(ToolkitTest, TabIndexAttributesWaitForTheirTab)
{
    Ihandle* tabs = FlatTabs();
    SetAttribute(tabs, "TABVISIBLE2", "NO");
    SetAttribute(tabs, "TABTITLE1", "second");
    Ihandle* a = Vbox();
    SetAttribute(a, "TABTITLE", "first");
    Append(tabs, a);
    Append(tabs, Vbox());
    Append(tabs, Vbox());
    showDialog(tabs);
    auto* t = static_cast<QTabWidget*>(widgetOf(tabs));
    ASSERT_EQ(t->count(), 3);
    EXPECT_EQ(t->tabText(0), "first");
    EXPECT_EQ(t->tabText(1), "second");
    EXPECT_FALSE(t->isTabVisible(2));
    SetAttribute(a, "TABTITLE", "renamed");
    EXPECT_EQ(t->tabText(0), "renamed");
    EXPECT_EQ(GetAttribute(tabs, "COUNT"), "3");
}

TEST_F(ToolkitTest, TreeNavigationNamesAndDestroy)
{
    Ihandle* b1 = Button("1");
    Ihandle* b2 = Button("2");
    Ihandle* box = Hbox(b1, b2);
    SetAttribute(b2, "NAME", "second");
    Ihandle* left = Vbox();
    Ihandle* split = Split(left, box);
    Ihandle* dlg = showDialog(split);

    // a split's child 0 is its bar
    EXPECT_EQ(GetChildCount(split), 3);
    EXPECT_EQ(GetClassName(GetChild(split, 0)), "splitbar");
    EXPECT_EQ(GetChild(split, 1), left);
    EXPECT_EQ(GetNextChild(split, left), box);
    EXPECT_EQ(GetNextChild(box, nullptr), b1);
    EXPECT_EQ(GetBrother(b1), b2);
    EXPECT_EQ(GetChildPos(box, b2), 1);
    EXPECT_EQ(GetDialog(b2), dlg);
    EXPECT_EQ(GetDialogChild(b1, "second"), b2);

    // insert at the front, then move between boxes
    Ihandle* b0 = Button("0");
    Insert(box, nullptr, b0);
    EXPECT_EQ(GetChild(box, 0), b0);
    EXPECT_EQ(Reparent(b0, left, nullptr), NOERROR);
    EXPECT_EQ(GetParent(b0), left);
    EXPECT_EQ(GetChildCount(box), 2);
    EXPECT_EQ(Append(box, b1), nullptr); // already has a parent

    SetHandle("theButton", b2);
    EXPECT_EQ(GetHandle("theButton"), b2);
    EXPECT_EQ(GetName(b2), "theButton");
    Destroy(box);
    EXPECT_EQ(GetHandle("theButton"), nullptr);
    EXPECT_EQ(GetDialogChild(dlg, "second"), nullptr);
    EXPECT_EQ(GetChildCount(split), 2);
    EXPECT_FALSE(IsAlive(b2));
}

// An item's ACTION that destroys its own element (and its siblings, as a
// recent-files list rebuild does) keeps working until it returns.
TEST_F(ToolkitTest, DestroyInsideOwnCallbackIsDeferred)
{
    Ihandle* menu = Menu();
    Ihandle* first = Item("first");
    Ihandle* second = Item("second");
    Append(menu, first);
    Append(menu, second);
    std::string titleAfter;
    SetCallback(first, "ACTION", [&](Ihandle* self) {
        Destroy(GetChild(menu, 1));
        Destroy(self);
        titleAfter = GetAttribute(self, "TITLE"); // still answers
        EXPECT_EQ(GetChildCount(menu), 0);        // but left the tree at once
        return DEFAULT;
    });
    QPointer<QObject> action = objectOf(first);
    static_cast<QAction*>(action.data())->trigger();
    EXPECT_EQ(titleAfter, "first");
    EXPECT_FALSE(IsAlive(first));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(action.isNull());
    Destroy(menu);
}

TEST_F(ToolkitTest, ImagesFromPaletteAndRgba)
{
    const unsigned char idx[] = {0, 1, 1, 0};
    Ihandle* pal = Image(2, 2, idx);
    SetAttribute(pal, "0", "BGCOLOR");
    SetAttribute(pal, "1", "255 0 0");
    SetHandle("test_pal", pal);
    QImage a = imageByName("test_pal");
    ASSERT_EQ(a.size(), QSize(2, 2));
    EXPECT_EQ(qAlpha(a.pixel(0, 0)), 0);
    EXPECT_EQ(a.pixel(1, 0), qRgba(255, 0, 0, 255));

    const unsigned char rgba[] = {1, 2, 3, 4, 5, 6, 7, 8};
    Ihandle* px = ImageRGBA(2, 1, rgba);
    QImage b = imageOf(px);
    EXPECT_EQ(b.pixel(1, 0), qRgba(5, 6, 7, 8));
    EXPECT_EQ(GetInt(px, "WIDTH"), 2);

    // the handle name is what IMAGE attributes use
    Ihandle* btn = Button();
    SetAttribute(btn, "IMAGE", "test_pal");
    EXPECT_FALSE(static_cast<QPushButton*>(widgetOf(btn))->icon().isNull());
    Destroy(btn);
    Destroy(pal);
    EXPECT_TRUE(imageByName("test_pal").isNull());
    Destroy(px);
}

TEST_F(ToolkitTest, ZboxAndExpanderShowTheirChildren)
{
    Ihandle* a = Label("a");
    Ihandle* b = Label("b");
    Ihandle* z = Zbox(a, b);
    Ihandle* content = Vbox(Button("tool"));
    Ihandle* exp = Expander(content);
    showDialog(Vbox(z, exp));

    SetAttributeHandle(z, "VALUE_HANDLE", b);
    EXPECT_EQ(GetAttributeHandle(z, "VALUE_HANDLE"), b);
    EXPECT_EQ(GetInt(z, "VALUEPOS"), 1);
    EXPECT_TRUE(widgetOf(b)->isVisible());
    EXPECT_FALSE(widgetOf(a)->isVisible());

    // child 0 of an expander is its bar, child 1 the content
    Ihandle* bar = GetChild(exp, 0);
    EXPECT_EQ(GetChild(exp, 1), content);
    QWidget* barWidget = widgetOf(bar);
    int toggled = 0;
    SetCallback(exp, "ACTION", [&](Ihandle*) {
        ++toggled;
        return DEFAULT;
    });
    QTest::mouseClick(barWidget, Qt::LeftButton);
    EXPECT_EQ(toggled, 1);
    EXPECT_EQ(GetAttribute(exp, "STATE"), "CLOSE");
    EXPECT_FALSE(widgetOf(content)->isVisible());
    SetAttribute(exp, "STATE", "OPEN");
    EXPECT_TRUE(widgetOf(content)->isVisible());
    EXPECT_EQ(toggled, 1);
    SetAttribute(bar, "VISIBLE", "NO");
    EXPECT_FALSE(barWidget->isVisible());
    EXPECT_TRUE(widgetOf(content)->isVisible());
}

// A responder's menu answer runs the chosen item as a user click would,
// also inside a submenu; the whole menu tree goes with its root.
TEST_F(ToolkitTest, MenuResponderRunsChosenItem)
{
    Ihandle* deep = Item("deep");
    Ihandle* sub = Submenu("More", Menu(Item("x"), Separator(), deep));
    Ihandle* checked = Item("check");
    SetAttribute(checked, "AUTOTOGGLE", "YES");
    Ihandle* menu = Menu(checked, sub);
    SetHandle("test_deep", deep);
    std::vector<std::string> ran;
    SetCallback(deep, "ACTION", [&](Ihandle* self) {
        ran.push_back(GetAttribute(self, "TITLE"));
        return DEFAULT;
    });
    SetCallback(checked, "ACTION", [&](Ihandle* self) {
        ran.push_back(GetAttribute(self, "VALUE"));
        return DEFAULT;
    });
    Ihandle* choose = deep;
    ScopedResponder r([&](const PopupRequest& q) {
        EXPECT_EQ(q.kind, PopupKind::Menu);
        EXPECT_EQ(q.element, menu);
        PopupAnswer a;
        a.item = choose;
        return a;
    });
    Popup(menu, MOUSEPOS, MOUSEPOS);
    choose = checked;
    Popup(menu, 10, 10);
    EXPECT_EQ(ran, (std::vector<std::string>{"deep", "ON"}));

    // without AUTOTOGGLE a checked item keeps its mark; its command decides
    Ihandle* fixed = Item("fixed");
    SetAttribute(fixed, "VALUE", "ON");
    Insert(menu, nullptr, fixed);
    EXPECT_EQ(GetChild(menu, 0), fixed);
    EXPECT_EQ(static_cast<QMenu*>(objectOf(menu))->actions().front(), objectOf(fixed));
    choose = fixed;
    Popup(menu, 10, 10);
    EXPECT_EQ(GetAttribute(fixed, "VALUE"), "ON");
    EXPECT_EQ(GetDialogChild(deep, "nothing"), nullptr);
    Destroy(menu);
    EXPECT_EQ(GetHandle("test_deep"), nullptr);
    EXPECT_FALSE(IsAlive(sub));
}

TEST_F(ToolkitTest, GlobalAttributes)
{
    SetGlobal("CURSORPOS", "120x45");
    EXPECT_EQ(GetGlobal("CURSORPOS"), "120x45");
    QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(GetGlobal("MONITORSINFO"),
              std::to_string(screen.x()) + " " + std::to_string(screen.y()) + " " +
                  std::to_string(screen.width()) + " " + std::to_string(screen.height()) + "\n");
    SetGlobal("MONITORSINFO", "0 0 1920 1080\n1920 0 1280 1024\n");
    EXPECT_EQ(GetGlobal("MONITORSINFO"), "0 0 1920 1080\n1920 0 1280 1024\n");
    SetGlobal("MONITORSINFO", nullptr);

    SetGlobal("DEFAULTFONT", "Liberation Mono, 13");
    EXPECT_EQ(QApplication::font().pointSize(), 13);
    EXPECT_EQ(GetGlobal("DEFAULTFONT"), "Liberation Mono, 13");
    SetGlobal("DLGBGCOLOR", "10 20 30");
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(10, 20, 30));
    // a widget without colours of its own follows the application palette
    Ihandle* l = Label("x");
    showDialog(Vbox(l));
    SetGlobal("DLGBGCOLOR", "40 50 60");
    Flush(); // Qt hands palette changes to widgets by events
    EXPECT_EQ(widgetOf(l)->palette().color(QPalette::Window), QColor(40, 50, 60));
    EXPECT_EQ(GetGlobal("UTF8MODE"), "YES");
    SetGlobal("SOMETHING_ELSE", "kept");
    EXPECT_EQ(GetGlobal("SOMETHING_ELSE"), "kept");
}
