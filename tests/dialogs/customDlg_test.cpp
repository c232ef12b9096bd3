// The custom tools dialog in the real main window: the list operations on its
// working copy, OK rebuilding the Tools menu, Cancel keeping the tools, and
// the plug-in list with its Unload.
#include "actionManager.h"
#include "findtools_fixture.h"

#include "dialogs/customDlg.h"

#include <QLineEdit>
#include <QListWidget>

#include <sstream>

namespace {

using findtools::fire;
using findtools::Typing;
namespace fs = std::filesystem;

// Adds a log file that the plug-in finds through the environment, and helpers that read the
// visible list and the working copy separately, so a test notices when the two disagree.
class ToolsDialog : public findtools::Window
{
protected:
    void SetUp() override
    {
        findtools::Window::SetUp();
        log = root / "plugin.log";
        ::setenv("KESTRUNE_PLUGIN_LOG", log.c_str(), 1);
    }
    void TearDown() override
    {
        ::unsetenv("KESTRUNE_PLUGIN_LOG");
        findtools::Window::TearDown();
    }
    // Stores the tools from slot 1 upwards, since n is raised before it is used; slot 0 is not
    // written. Slots past the given list keep what they held before.
    static void tools(std::initializer_list<CustomTool> list)
    {
        int n = 0;
        for (const CustomTool& t : list)
            settings.customTools[static_cast<std::size_t>(++n)] = t;
        rebuildCustomToolItems();
    }
    // Constructs the dialog without running a popup loop, so the tests fire its buttons directly.
    // The caller owns it, and the handle names last as long as it does.
    static std::unique_ptr<CCustomDialog> open()
    {
        return std::make_unique<CCustomDialog>(480, -1, caption("setcustomtool"), false,
                                               "KESTRUNE_MAIN_DIALOG");
    }
    // The user picks item n (1-based) of the list.
    static void choose(CCustomDialog& d, int n)
    {
        auto* l = qobject_cast<QListWidget*>(iup::widgetOf(d.toolList()));
        ASSERT_NE(l, nullptr);
        // Goes through the Qt list so that the dialog sees a change of selection as from a user.
        // Rows count from 0, so item 2 is row 1.
        l->setCurrentRow(n - 1);
        iup::Flush();
    }
    static std::vector<std::string> items(const CCustomDialog& d)
    {
        std::vector<std::string> out;
        for (int i = 1; i <= iup::GetInt(d.toolList(), "COUNT"); ++i)
            out.push_back(iup::GetAttributeId(d.toolList(), "", i));
        return out;
    }
    // Reads the names from the records, not from the list. Empty names are cut from the end alone,
    // so a gap stays visible: a, an empty slot and c give three entries.
    static std::vector<std::string> names(const CCustomDialog& d)
    {
        std::vector<std::string> out;
        for (int n = 1; n <= 12; ++n)
            out.push_back(d.workingCopy()[static_cast<std::size_t>(n)].name);
        while (!out.empty() && out.back().empty())
            out.pop_back();
        return out;
    }
    static std::string shown(iup::Ihandle* text) { return iup::GetAttribute(text, "VALUE"); }
    // Counts the lines that are exactly R, one for each run of the plug-in's release entry; the
    // paths logged by its Go entry do not match. A log that does not exist yet gives 0, because
    // getline fails at once.
    int releases() const
    {
        std::ifstream in(log);
        int n = 0;
        for (std::string l; std::getline(in, l);)
            n += l == "R";
        return n;
    }

    fs::path log;
};

using V = std::vector<std::string>;

TEST_F(ToolsDialog, ListOperationsMoveWholeRecords)
{
    // The paths repeat the tool names, so comparing dir with /bin/ plus the name shows whether a
    // record moved as a whole.
    const CustomTool a{"a", "/bin/a", "-a", "OFF"}, b{"b", "/bin/b", "-b", "ON"},
        c{"c", "/bin/c", "-c", "OFF"};
    enum Op { Remove, Up, Down, Nothing };
    struct Case
    {
        const char* what;
        int select; // 0: nothing selected
        Op op;
        V names;
        int selectedAfter;
        // Null where the case does not check the path field.
        const char* pathShown;
    };
    // Removing item 2 of a, b, c keeps the selection at 2, which is now c. Removing item 3 leaves
    // nothing at 3, so the selection falls back to 2, now b. A move carries the selection along: c
    // going up from 3 ends at 2. At either end, or with nothing selected, the order stays as it
    // was.
    const Case cases[] = {
        {"remove the middle", 2, Remove, {"a", "c"}, 2, "/bin/c"},
        {"remove the last", 3, Remove, {"a", "b"}, 2, "/bin/b"},
        {"up", 3, Up, {"a", "c", "b"}, 2, nullptr},
        {"up at the top", 1, Up, {"a", "b", "c"}, 1, nullptr},
        {"down", 1, Down, {"b", "a", "c"}, 2, nullptr},
        {"down at the bottom", 3, Down, {"a", "b", "c"}, 3, nullptr},
        {"remove with nothing selected", 0, Remove, {"a", "b", "c"}, 0, nullptr},
        {"up with nothing selected", 0, Up, {"a", "b", "c"}, 0, nullptr},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        tools({a, b, c});
        auto d = open();
        EXPECT_EQ(items(*d), (V{"a", "b", "c"}));
        EXPECT_EQ(iup::GetInt(d->toolList(), "VALUE"), 1) << "item 1 selected at first";
        EXPECT_EQ(shown(d->pathText()), "/bin/a");
        EXPECT_EQ(shown(d->argsText()), "-a");
        if (k.select)
            choose(*d, k.select);
        else
            iup::SetAttribute(d->toolList(), "VALUE", "0");
        // Button 1 removes, 2 moves up and 3 moves down. The other tests also use 0 to add, 4 to
        // pick a file and 5 to unload a plug-in.
        fire(d->button(k.op == Remove ? 1 : k.op == Up ? 2 : 3));
        EXPECT_EQ(items(*d), k.names);
        EXPECT_EQ(names(*d), k.names) << "the records follow the items";
        EXPECT_EQ(iup::GetInt(d->toolList(), "VALUE"), k.selectedAfter);
        if (k.pathShown) {
            EXPECT_EQ(shown(d->pathText()), k.pathShown);
        }
        for (int n = 1; n <= static_cast<int>(k.names.size()); ++n) {
            const CustomTool& t = d->workingCopy()[static_cast<std::size_t>(n)];
            EXPECT_EQ(t.dir, "/bin/" + t.name) << t.name;
        }
        // Slot 2 is the telling one: removing the middle tool puts c there in the working copy,
        // while the settings must still hold b.
        EXPECT_EQ(settings.customTools[2].name, "b") << "nothing stored before OK";
    }
}

TEST_F(ToolsDialog, RemovingTheOnlyToolClearsEverything)
{
    // The toggle starts as ON so that the OFF expected after the removal shows a real reset.
    tools({{"a", "/bin/a", "-a", "ON"}});
    auto d = open();
    EXPECT_EQ(iup::GetAttribute(d->consoleToggle(), "VALUE"), "ON") << "as the first tool has it";
    fire(d->button(1));
    EXPECT_TRUE(items(*d).empty());
    EXPECT_EQ(shown(d->pathText()), "");
    EXPECT_EQ(shown(d->argsText()), "");
    EXPECT_EQ(iup::GetAttribute(d->consoleToggle(), "VALUE"), "OFF");
    // The list alone would not reveal a record left behind, so the slots themselves are checked.
    for (int n = 1; n <= 12; ++n)
        EXPECT_EQ(d->workingCopy()[static_cast<std::size_t>(n)].dir, "") << n;
}

TEST_F(ToolsDialog, AddStartsANewToolFromNothing)
{
    tools({{"a", "/bin/a", "", "OFF"}});
    // A hand-edited file may leave a nameless record past the tools.
    settings.customTools[2] = {"", "/bin/rm", "-rf /", "ON"};
    // The nameless record is not listed, yet the new tool lands in its slot 2. Its path, arguments
    // and ON must therefore be wiped, or the new tool would inherit them.
    auto d = open();
    Typing typing;
    // The answers are used in order, one for each press of the add button. The two refused names
    // together bring up a single message.
    typing.texts = {"new", "", "x,y"};
    fire(d->button(0));
    EXPECT_EQ(items(*d), (V{"a", "new"}));
    EXPECT_EQ(iup::GetInt(d->toolList(), "VALUE"), 2);
    const CustomTool& t = d->workingCopy()[2];
    EXPECT_EQ(t.dir, "");
    EXPECT_EQ(t.args, "");
    EXPECT_EQ(t.toggle, "OFF");
    EXPECT_EQ(shown(d->pathText()), "");

    fire(d->button(0)); // an empty name adds nothing
    fire(d->button(0)); // nor does one the settings file could not keep
    EXPECT_EQ(items(*d), (V{"a", "new"}));
    EXPECT_EQ(typing.count(iup::PopupKind::Message), 1);

    // Slot 1 still holds a, so filling 2 to 12 takes all 12 places. The tool added in the first
    // dialog was not stored, as OK was not pressed there.
    for (int n = 2; n <= 12; ++n)
        settings.customTools[static_cast<std::size_t>(n)] = {"t" + std::to_string(n), "/bin/t", "",
                                                             "OFF"};
    auto full = open();
    typing.shown.clear();
    fire(full->button(0));
    // A single popup means that a full list is refused without asking for a name first.
    ASSERT_EQ(typing.shown.size(), 1u);
    EXPECT_EQ(typing.shown[0].text, caption("onlytools"));
    EXPECT_EQ(iup::GetInt(full->toolList(), "COUNT"), 12);
}

TEST_F(ToolsDialog, EditsReachOnlyTheSelectedTool)
{
    tools({{"a", "/bin/a", "-a", "OFF"}, {"b", "/bin/b", "-b", "OFF"}});
    auto d = open();
    choose(*d, 2);
    auto* path = qobject_cast<QLineEdit*>(iup::widgetOf(d->pathText()));
    ASSERT_NE(path, nullptr);
    path->clear();
    // Key clicks reach the field as typing does, so the record is updated by the edits themselves,
    // with no OK needed. Blanks at both ends check that both are cut.
    QTest::keyClicks(path, "  /usr/bin/b2 ");
    auto* args = qobject_cast<QLineEdit*>(iup::widgetOf(d->argsText()));
    args->selectAll();
    QTest::keyClicks(args, "-l \"%f%\"");
    findtools::click(d->consoleToggle());
    EXPECT_EQ(d->workingCopy()[2].dir, "/usr/bin/b2") << "stripped";
    EXPECT_EQ(d->workingCopy()[2].args, "-l \"%f%\"");
    EXPECT_EQ(d->workingCopy()[2].toggle, "ON");
    EXPECT_EQ(d->workingCopy()[1].dir, "/bin/a");

    Typing typing;
    // This is the answer given to the file dialog; the chosen path must reach both the field and
    // the record.
    typing.files = {"/opt/tool"};
    fire(d->button(4));
    EXPECT_EQ(shown(d->pathText()), "/opt/tool");
    EXPECT_EQ(d->workingCopy()[2].dir, "/opt/tool");
    EXPECT_EQ(typing.shown.back().title, caption("compilerpath") + "...");

    // Renaming by a double click; an empty answer keeps the name.
    typing.texts = {"bee", ""};
    // The handler is called directly with an item number and its text. Item 2 takes bee, then item
    // 1 gets the empty answer and stays a.
    iup::GetCallback(d->toolList(), "DBLCLICK_CB")
        .call<int(iup::Ihandle*, int, const char*)>(d->toolList(), 2, "b");
    iup::GetCallback(d->toolList(), "DBLCLICK_CB")
        .call<int(iup::Ihandle*, int, const char*)>(d->toolList(), 1, "a");
    EXPECT_EQ(items(*d), (V{"a", "bee"}));
    EXPECT_EQ(d->workingCopy()[2].name, "bee");
}

TEST_F(ToolsDialog, OkStoresAndRebuildsTheMenuCancelDrops)
{
    tools({{"a", "/bin/a", "", "OFF"}, {"b", "/bin/b", "", "OFF"}, {"c", "/bin/c", "", "OFF"}});
    iup::Ihandle* menu = iup::GetHandle("toolsSubMenu");
    EXPECT_EQ(findtools::numberedItems(menu), (V{"#1. a", "#2. b", "#3. c"}));
    {
        // The block destroys this dialog before the menu opens another one, which registers the
        // same handle names.
        auto d = open();
        choose(*d, 1);
        fire(d->button(1));
        // Close: nothing is kept.
        EXPECT_EQ(fire(iup::GetHandle("btnCANCEL")), iup::CLOSE);
    }
    EXPECT_EQ(settings.customTools[1].name, "a");
    EXPECT_EQ(findtools::numberedItems(menu), (V{"#1. a", "#2. b", "#3. c"}));

    // Through the menu's own item, as the user opens it.
    Typing typing;
    iup::Ihandle* item = findtools::menuItem(caption("setcustomtool"));
    ASSERT_NE(item, nullptr);
    // The menu item runs the dialog's loop inside trigger, so the steps have to be in place
    // beforehand. Requests that are not for a dialog get a default answer.
    iup::ScopedResponder inside([&](const iup::PopupRequest& r) {
        iup::PopupAnswer a;
        if (r.kind != iup::PopupKind::Dialog) return a;
        a.run = [](iup::Ihandle* dlg) {
            iup::Ihandle* list = iup::GetHandle("listTools_Handle");
            EXPECT_EQ(iup::GetDialog(list), dlg);
            // Row 1 is the second tool, b; moving it up turns a, b, c into b, a, c.
            qobject_cast<QListWidget*>(iup::widgetOf(list))->setCurrentRow(1);
            iup::Flush();
            // The dialog object is out of reach here, so the up button is found as child 2 of the
            // box beside the list.
            iup::Ihandle* up = iup::GetChild(iup::GetBrother(list), 2);
            fire(up);
            // The result of the OK handler is passed on, so that it decides whether the loop ends.
            return fire(iup::GetHandle("btnOK"));
        };
        return a;
    });
    findtools::trigger(item);
    EXPECT_EQ(settings.customTools[1].name, "b");
    EXPECT_EQ(settings.customTools[2].name, "a");
    EXPECT_EQ(settings.customTools[2].dir, "/bin/a");
    EXPECT_EQ(findtools::numberedItems(menu), (V{"#1. b", "#2. a", "#3. c"}));
    EXPECT_EQ(iup::GetHandle("listTools_Handle"), nullptr) << "the names go with the dialog";
}

TEST_F(ToolsDialog, UnloadActsAtOnceAndStaysAfterCancel)
{
    ASSERT_TRUE(openFile(file("a.d")));
    tools({{"plug", TOOL_PLUGIN, "", "OFF"}, {"other", TOOL_PLUGIN, "", "OFF"}});
    runCustomTool(settings.customTools[1]);
    runCustomTool(settings.customTools[2]);
    // Both tools name the same library file, yet the table keeps one entry per tool name, so one
    // can be unloaded while the other stays.
    ASSERT_EQ(pluginTable.size(), 2u);
    {
        auto d = open();
        EXPECT_EQ(iup::GetInt(d->pluginTree(), "COUNT"), 2);
        // Tree nodes count from 0, unlike the list items, and USERDATA carries the library path.
        EXPECT_EQ(iup::GetAttributeId(d->pluginTree(), "USERDATA", 0), TOOL_PLUGIN);

        // Remove of a running plug-in asks; No keeps it loaded.
        Typing typing;
        // 2 answers No to the first question and 1 answers Yes to the second.
        typing.buttons = {2, 1};
        choose(*d, 2);
        fire(d->button(1));
        EXPECT_EQ(typing.shown.at(0).text, caption("pluginrunningunload"));
        EXPECT_EQ(pluginTable.count("other"), 1u);
        // Yes unloads it at once.
        choose(*d, 1);
        fire(d->button(1));
        EXPECT_EQ(pluginTable.count("plug"), 0u);
        EXPECT_EQ(iup::GetInt(d->pluginTree(), "COUNT"), 1);
        fire(iup::GetHandle("btnCANCEL"));
    }
    EXPECT_EQ(settings.customTools[1].name, "plug") << "the tools stay";
    EXPECT_EQ(pluginTable.count("plug"), 0u) << "the unload stays";

    // One release so far: plug was unloaded, while the No kept other running.
    EXPECT_EQ(releases(), 1);

    auto d = open();
    // Node 0 is now other, the last entry left, so unloading it empties the table and brings the
    // releases to 2.
    iup::SetInt(d->pluginTree(), "VALUE", 0);
    fire(d->button(5));
    EXPECT_TRUE(pluginTable.empty());
    EXPECT_EQ(iup::GetInt(d->pluginTree(), "COUNT"), 0);
    EXPECT_EQ(releases(), 2);
    // The cache is checked after the second unload because both tools used the same library file.
    EXPECT_TRUE(SharedLib::cached().empty());
}

} // namespace
