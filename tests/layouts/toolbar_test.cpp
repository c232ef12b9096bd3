// The tool bar: its buttons and images, the two toggles that mirror their
// settings, the bookmark buttons, the build buttons' argument dialog, and
// the Undo/Redo buttons and declaration list that follow the active document.
#include "actionManager.h"
#include "layouts/toolbar.h"

#include "documents_fixture.h"
#include "layouts/commandChannel.h"
#include "layouts/messagePanel.h"
#include "layouts/outlinePanel.h"
#include "layouts/statusBar.h"
#include "toolkit/scintillaCodes.h"

#include <QWidget>

namespace {

// Each name is both the key for button() and the end of the element's NAME, after
// KESTRUNE_TOOLBAR_.
const char* const kButtons[] = {
    "New",      "Open",     "Save",      "SaveAll",     "Undo",       "Redo",     "ClearUndoBuffer",
    "Cut",      "Copy",     "Paste",     "BackwardNav", "ForwardNav", "ClearNav", "Mark",
    "MarkPrev", "MarkNext", "MarkClear", "Compile",     "CompileRun", "Run",      "Build",
    "ReBuild",  "QuickRun"};

// The point lies just inside the corner, so the helper needs no size. Flush handles pending events
// before the caller looks at the result. Qt drops the click when the widget is disabled, which the
// Undo test relies on.
void click(iup::Ihandle* ih, Qt::MouseButton button = Qt::LeftButton)
{
    QTest::mouseClick(iup::widgetOf(ih), button, {}, QPoint(3, 3));
    iup::Flush();
}

// A tool bar of its own in a shown dialog, built from the settings as they
// are when it is made.
class LoneToolbar : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        iup::Open();
        iup::ScintillaOpen();
        initGlobalDefaults();
    }
    // Tests change the global settings, so each starts from a fresh set. A test must make its own
    // changes before it calls make().
    void SetUp() override { settings = Settings(); }
    // Two tests also call this at the start of each round to replace the tool bar, the first time
    // before anything was made. It must therefore work with no bar and a null dialog.
    void TearDown() override
    {
        bar.reset();
        iup::Destroy(dialog);
        iup::Flush();
    }
    // The ASSERT leaves only this function, so a test goes on after a failed wait.
    void make()
    {
        bar = std::make_unique<CToolBar>();
        dialog = iup::Dialog(bar->getLayoutHandle());
        iup::Show(dialog);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(iup::widgetOf(dialog)));
    }
    std::unique_ptr<CToolBar> bar;
    iup::Ihandle* dialog = nullptr;
};

TEST_F(LoneToolbar, ButtonsCarryTheirNamesTipsAndStartStates)
{
    make();
    iup::Ihandle* box = bar->getLayoutHandle();
    EXPECT_EQ(iup::GetHandle("KESTRUNE_MAIN_TOOLBAR"), box);
    EXPECT_EQ(iup::GetAttribute(box, "NAME"), "KESTRUNE_TOOLBAR");
    for (const char* name : kButtons) {
        SCOPED_TRACE(name);
        iup::Ihandle* b = iup::GetDialogChild(box, std::string("KESTRUNE_TOOLBAR_") + name);
        ASSERT_NE(b, nullptr);
        // The search by NAME through the dialog and the tool bar's own lookup must end at the same
        // element.
        EXPECT_EQ(b, bar->button(name));
        EXPECT_FALSE(iup::GetAttribute(b, "TIP").empty());
        // These four start disabled: a new tool bar has nothing to undo or redo and no place to go
        // back or forward to.
        const bool inactive =
            std::string_view(name) == "Undo" || std::string_view(name) == "Redo" ||
            std::string_view(name) == "BackwardNav" || std::string_view(name) == "ForwardNav";
        EXPECT_EQ(iup::widgetOf(b)->isEnabled(), !inactive);
        // With NoFocus a click on a button does not take the keyboard focus away from the widget
        // that has it.
        EXPECT_EQ(iup::widgetOf(b)->focusPolicy(), Qt::NoFocus);
    }
    // Some buttons also have a global handle name, which does not always match the key:
    // BackwardNav is toolbar_BackNav and Build is toolbar_BuildAll.
    EXPECT_EQ(iup::GetHandle("toolbar_BackNav"), bar->button("BackwardNav"));
    EXPECT_EQ(iup::GetHandle("toolbar_ForwardNav"), bar->button("ForwardNav"));
    EXPECT_EQ(iup::GetHandle("toolbar_ClearNav"), bar->button("ClearNav"));
    EXPECT_EQ(iup::GetHandle("toolbar_BuildAll"), bar->button("Build"));
    EXPECT_EQ(iup::GetHandle("toolbar_ReBuild"), bar->button("ReBuild"));
    EXPECT_NE(iup::GetDialogChild(box, "KESTRUNE_COMMANDLINE"), nullptr);
    EXPECT_EQ(iup::GetDialogChild(box, "KESTRUNE_TOOLBAR_FunctionList"), bar->getListHandle());
    // showfunctiontitle is OFF by default.
    EXPECT_FALSE(iup::widgetOf(bar->getListHandle())->isVisible());
    bar->showList(true);
    EXPECT_TRUE(iup::widgetOf(bar->getListHandle())->isVisible());
}

TEST_F(LoneToolbar, IconsFollowTheInvertSetting)
{
    for (const char* invert : {"ON", "ALL", "OFF"}) {
        SCOPED_TRACE(invert);
        TearDown();
        // TearDown resets bar but leaves the old handle in dialog, so it is cleared here before
        // make() sets the new one.
        dialog = nullptr;
        settings.IconInvert = invert;
        make();
        // Only "ON" selects the inverted tool bar icons. "ALL" gives the same plain names as
        // "OFF".
        const std::string suffix = std::string_view(invert) == "ON" ? "_invert" : "";
        EXPECT_EQ(iup::GetAttribute(bar->button("Undo"), "IMAGE"), "icon_undo" + suffix);
        EXPECT_EQ(iup::GetAttribute(bar->button("BackwardNav"), "IMAGE"),
                  "icon_debug_left" + suffix);
        EXPECT_EQ(iup::GetAttribute(bar->button("QuickRun"), "IMAGE"), "icon_quickrun" + suffix);
        EXPECT_EQ(iup::GetAttribute(bar->getGuiButtonHandle(), "IMPRESS"), "icon_gui" + suffix);
        EXPECT_EQ(iup::GetAttribute(bar->getBitButtonHandle(), "IMAGE"), "icon_32" + suffix);
        for (const char* name : kButtons) {
            const std::string image = iup::GetAttribute(bar->button(name), "IMAGE");
            // The checks above pin down exact names for a few elements; this one makes sure that
            // no button in the list misses the suffix or has it when it should not.
            EXPECT_EQ(image.ends_with("_invert"), !suffix.empty()) << name;
        }
    }
}

TEST_F(LoneToolbar, TogglesMirrorTheirSettings)
{
    struct Case
    {
        const char* start;
        bool pressed;
    };
    // The third case is neither ON nor OFF, and a toggle shows it as pressed. The first click then
    // writes OFF and the second ON, so "x" does not come back.
    for (const Case c : {Case{"OFF", false}, Case{"ON", true}, Case{"x", true}}) {
        SCOPED_TRACE(c.start);
        TearDown();
        dialog = nullptr;
        settings.GUI = c.start;
        settings.Bit64 = c.start;
        make();
        // Pairing each toggle with a pointer to its setting runs the same steps on both and would
        // show if one wrote to the other's setting.
        for (auto [toggle, setting] : {std::pair{bar->getGuiButtonHandle(), &settings.GUI},
                                       std::pair{bar->getBitButtonHandle(), &settings.Bit64}}) {
            EXPECT_EQ(iup::GetAttribute(toggle, "VALUE"), c.pressed ? "ON" : "OFF");
            click(toggle);
            // The setting always says what the toggle shows.
            EXPECT_EQ(*setting, iup::GetAttribute(toggle, "VALUE"));
            EXPECT_EQ(*setting, c.pressed ? "OFF" : "ON");
            click(toggle);
            EXPECT_EQ(*setting, c.pressed ? "ON" : "OFF");
        }
        // Two clicks bring the toggle back to its start state, so the status must agree with the
        // case again.
        EXPECT_EQ(bar->checkGuiButtonStatus(), c.pressed);
    }
}

class Toolbar : public docs::Window
{
protected:
    void TearDown() override
    {
        // The tests set both of these to lambdas that hold references to their local variables.
        // They are cleared before the window is torn down, so that nothing can call them once
        // those variables are gone.
        argOptionDialog = nullptr;
        setWindowCommand("undo_cb", nullptr);
        docs::Window::TearDown();
    }
    // The cast is unchecked and relies on mainToolbar holding a CToolBar.
    static CToolBar& bar() { return static_cast<CToolBar&>(*mainToolbar); }
    // Gives the line counted from 0, as Scintilla counts, while the status bar shows it counted
    // from 1.
    static long caretLine(iup::Ihandle* s)
    {
        return send(s, Sci::SCI_LINEFROMPOSITION, send(s, Sci::SCI_GETCURRENTPOS));
    }
};

TEST_F(Toolbar, UndoAndRedoFollowTheDocumentAndRunTheirCommand)
{
    const std::string a = file("a.d");
    ASSERT_TRUE(openFile(a, -1));
    // Called by hand here and after each later change, so that the buttons are brought up to date
    // with the document before they are looked at.
    updateStatusBar();
    iup::Ihandle* undo = bar().button("Undo");
    iup::Ihandle* redo = bar().button("Redo");
    EXPECT_FALSE(iup::widgetOf(undo)->isEnabled());
    EXPECT_FALSE(iup::widgetOf(redo)->isEnabled());

    int undone = 0;
    // The command does the undo itself besides counting. Without that, the document would keep its
    // one undo step and the button states checked at the end would not come about.
    setWindowCommand("undo_cb", [&](iup::Ihandle*) {
        ++undone;
        send(sci(a), Sci::SCI_UNDO);
        return iup::DEFAULT;
    });
    click(undo); // inactive: nothing runs
    EXPECT_EQ(undone, 0);

    edit(a, "x");
    updateStatusBar();
    EXPECT_TRUE(iup::widgetOf(undo)->isEnabled());
    EXPECT_FALSE(iup::widgetOf(redo)->isEnabled());
    click(undo);
    EXPECT_EQ(undone, 1);
    updateStatusBar();
    // The single edit is undone, so there is nothing left to undo and one step to redo: the two
    // buttons have changed places.
    EXPECT_FALSE(iup::widgetOf(undo)->isEnabled());
    EXPECT_TRUE(iup::widgetOf(redo)->isEnabled());
}

TEST_F(Toolbar, BookmarkButtonsWrapAroundTheDocument)
{
    std::string text;
    for (int i = 0; i < 12; ++i)
        text += "int v" + std::to_string(i) + ";\n";
    const std::string a = file("a.d", text);
    ASSERT_TRUE(openFile(a, -1));
    iup::Ihandle* s = sci(a);

    // No bookmark: the caret stays.
    send(s, Sci::SCI_GOTOLINE, 5);
    click(bar().button("MarkNext"));
    click(bar().button("MarkPrev"));
    EXPECT_EQ(caretLine(s), 5);

    // Marker number 1 is the bookmark. The lines count from 0, so these are the third and the
    // tenth line.
    send(s, Sci::SCI_MARKERADD, 2, 1);
    send(s, Sci::SCI_MARKERADD, 9, 1);
    struct Case
    {
        long from;
        const char* button;
        long to;
    };
    // The search starts beyond the caret's own line: from 9, MarkNext goes to 2 and does not stay
    // on 9. From 11 nothing follows and from 0 nothing comes before, so both wrap around to the
    // other end.
    const Case cases[] = {{5, "MarkNext", 9}, {9, "MarkNext", 2}, {11, "MarkNext", 2},
                          {5, "MarkPrev", 2}, {2, "MarkPrev", 9}, {0, "MarkPrev", 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.button) + " from " + std::to_string(c.from));
        send(s, Sci::SCI_GOTOLINE, static_cast<std::uintptr_t>(c.from));
        click(bar().button(c.button));
        EXPECT_EQ(caretLine(s), c.to);
    }
    EXPECT_EQ(iup::GetAttribute(mainStatusBar->lineColHandle(), "TITLE").substr(0, 2), "10");

    click(bar().button("MarkClear"));
    // MARKERGET returns a bit mask with one bit per marker number, so marker 1 is tested with 1 <<
    // 1 = 2.
    EXPECT_EQ(send(s, Sci::SCI_MARKERGET, 2) & 2, 0);
    EXPECT_EQ(send(s, Sci::SCI_MARKERGET, 9) & 2, 0);
}

TEST_F(Toolbar, BuildButtonsAskForTextsOnlyWithADocument)
{
    struct Ask
    {
        int mode;
        std::string title;
    };
    std::vector<Ask> asked;
    // Takes the place of the argument dialog: it records what was asked and returns an empty
    // optional, which means cancelled. No window opens that would wait for input.
    argOptionDialog = [&](int mode, const std::string& title, int, int) {
        asked.push_back({mode, title});
        return std::optional<std::array<std::string, 3>>(); // cancelled
    };
    // A right click asks for the texts, but there is no document yet, so the dialog must not be
    // reached.
    click(bar().button("Compile"), Qt::RightButton);
    EXPECT_TRUE(asked.empty());

    ASSERT_TRUE(openFile(file("a.d"), -1));
    // The mode depends on the button: Run asks with 2, CompileRun and QuickRun with 3, and the
    // other three with 1.
    const std::pair<const char*, int> modes[] = {{"Compile", 1}, {"CompileRun", 3},
                                                 {"Run", 2},     {"Build", 1},
                                                 {"ReBuild", 1}, {"QuickRun", 3}};
    for (auto [name, mode] : modes) {
        SCOPED_TRACE(name);
        asked.clear();
        click(bar().button(name), Qt::RightButton);
        // Fatal, because asked[0] is read next and would not exist if the click had asked nothing.
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].mode, mode);
        EXPECT_EQ(asked[0].title, caption("caption_argtitle"));
    }
    // Cancelled dialogs ran nothing: the output pane stayed empty.
    EXPECT_EQ(iup::GetAttribute(mainMessagePanel->getOutputPanelHandle(), "VALUE"), "");
}

TEST_F(Toolbar, DeclarationListFollowsTheCaret)
{
    // Both settings are made before the file is opened, since the list draws on the parse tree
    // that opening leaves in the cache.
    settings.showfunctiontitle = "ON";
    settings.enableparser = "ON";
    const std::string a = file("a.d", "module a;\n"      // 1
                                      "class C\n"        // 2
                                      "{\n"              // 3
                                      "    this() {\n"   // 4
                                      "    }\n"          // 5
                                      "    ~this() {\n"  // 6
                                      "    }\n"          // 7
                                      "    void f() {\n" // 8
                                      "        int x;\n" // 9
                                      "    }\n"          // 10
                                      "}\n");            // 11
    ASSERT_TRUE(openFile(a, -1));
    ASSERT_NE(cachedParseTree(a), nullptr);
    iup::Ihandle* s = sci(a);
    iup::Ihandle* list = bar().getListHandle();
    struct Case
    {
        long line; // 0-based
        const char* item;
        const char* image;
    };
    const Case cases[] = {{4, "this", "IUP_ctor"},
                          {5, "~this", "IUP_dtor"},
                          {8, "f", "IUP_function"},
                          {2, "C", "IUP_class"},
                          {0, "a", "IUP_module"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        send(s, Sci::SCI_GOTOLINE, static_cast<std::uintptr_t>(c.line));
        updateStatusBar();
        // Item 1 of the list is the declaration around the caret, and IMAGE1 is the image of that
        // item.
        EXPECT_EQ(iup::GetAttribute(list, "1"), c.item);
        EXPECT_EQ(iup::GetAttribute(list, "IMAGE1"), c.image);
    }

    // Without the setting the list is left alone.
    settings.showfunctiontitle = "OFF";
    send(s, Sci::SCI_GOTOLINE, 4);
    updateStatusBar();
    EXPECT_EQ(iup::GetAttribute(list, "1"), "a");
}

} // namespace
