// The project tree in the real main window: its shape, selection and menus,
// opening, closing and recent projects, and the file and project actions on
// real folders.
#include "actionManager.h"
#include "documents_fixture.h"
#include "layouts/messagePanel.h"
#include "layouts/projectPanel.h"
#include "menu.h"
#include "parser/autocompletion.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using docs::readBytes;

// Records every popup. Message boxes take the queued buttons (then
// `button`), prompts the queued texts (then Cancel), file dialogs the queued
// lists of names (then Cancel), menus the item titled `menuItem` (searched
// through submenus), remembering the titles shown.
struct Popups
{
    // In the order they appeared. Tests clear it when they want to count from a certain step on.
    std::vector<iup::PopupRequest> shown;
    // Taken from the front. In the questions of these tests 1 agrees, 2 is No and 3 is Cancel.
    std::deque<int> buttons;
    int button = 1;
    // An empty string in the queue still counts as typed; it is the empty queue that presses
    // Cancel.
    std::deque<std::string> texts;
    std::deque<std::vector<std::string>> files;
    // Compared with the whole title. It keeps its value after a menu was answered, so a later
    // right click picks the same item unless it is set again.
    std::string menuItem;
    // Holds the last menu alone, because each menu popup clears it first. When no menu appears,
    // the titles of the one before stay.
    std::vector<std::string> menuTitles;

    // Walks the menu depth first and goes on after a match, since titles has to list the whole
    // menu. On one level the first matching item wins, but a match inside a submenu replaces one
    // found before it. Returns null when nothing matches.
    static iup::Ihandle* findItem(iup::Ihandle* menu, const std::string& title,
                                  std::vector<std::string>* titles)
    {
        iup::Ihandle* found = nullptr;
        for (int i = 0; i < iup::GetChildCount(menu); ++i) {
            iup::Ihandle* child = iup::GetChild(menu, i);
            const std::string cls = iup::GetClassName(child);
            // Separators have no caption, so they are noted as "-". A submenu's own title comes
            // before those of its items, which gives "New|New File|New Folder" for a submenu New
            // with two items.
            if (titles)
                titles->push_back(cls == "separator" ? "-" : iup::GetAttribute(child, "TITLE"));
            if (cls == "submenu") {
                if (iup::Ihandle* in = findItem(iup::GetChild(child, 0), title, titles)) found = in;
            } else if (!found && cls == "item" && iup::GetAttribute(child, "TITLE") == title) {
                found = child;
            }
        }
        return found;
    }

    // Declared last, so the fields its lambda uses are built before it and destroyed after it. The
    // lambda holds this, so a Popups has to stay where it was built.
    iup::ScopedResponder responder{[this](const iup::PopupRequest& r) {
        shown.push_back(r);
        iup::PopupAnswer a;
        switch (r.kind) {
        case iup::PopupKind::Message:
            a.button = button;
            // The queue goes before the fixed button, so a test can queue the answers that matter
            // and leave the rest to the default.
            if (!buttons.empty()) a.button = buttons.front(), buttons.pop_front();
            break;
        case iup::PopupKind::Dialog: {
            std::string t;
            bool typed = !texts.empty();
            if (typed) t = texts.front(), texts.pop_front();
            // The function runs after this case has ended, so it takes its own copies of the text
            // and the flag.
            a.run = [t, typed](iup::Ihandle*) {
                iup::Ihandle* text = iup::GetHandle("CSingleTextDialog_text");
                iup::SetAttribute(text, "VALUE", t);
                // Cancel goes through the button's own callback, so the dialog's real cancel code
                // runs and its result ends the dialog.
                if (!typed) {
                    iup::Ihandle* cancel = iup::GetHandle("btnCANCEL");
                    return iup::GetCallback(cancel, "FLAT_ACTION").call<int(iup::Ihandle*)>(cancel);
                }
                return iup::DEFAULT;
            };
            break;
        }
        case iup::PopupKind::File:
            // With an empty queue the list of names stays empty, which is how the dialog reports
            // Cancel.
            if (!files.empty()) a.files = files.front(), files.pop_front();
            break;
        case iup::PopupKind::Menu:
            menuTitles.clear();
            // A title that is not in the menu leaves the item null, so the menu closes without an
            // action.
            a.item = findItem(r.element, menuItem, &menuTitles);
            break;
        default:
            break;
        }
        return a;
    }};
    int count(iup::PopupKind kind) const
    {
        int n = 0;
        for (const auto& r : shown)
            n += r.kind == kind;
        return n;
    }
    // Looks for a part of the text in all recorded popups. An empty text is found in any of them,
    // so the answer is then true as soon as one popup was shown.
    bool showed(const std::string& text) const
    {
        for (const auto& r : shown)
            if (r.text.find(text) != std::string::npos) return true;
        return false;
    }
};

// Adds to the window fixture a way to write and open projects and to find nodes. Node ids are
// positions counted from the top, so they shift whenever nodes are added or removed; tests look
// them up again after such a step.
class ProjectTree : public docs::Window
{
protected:
    void SetUp() override
    {
        docs::Window::SetUp();
        // The settings outlive a single test, and some tests compare the whole list.
        settings.recentProjects.clear();
        tree = projectTree->getTreeHandle();
    }
    void TearDown() override
    {
        // The hooks may hold lambdas that refer to locals of the test body, which are gone by now.
        // They are reset before the window is taken down, so that nothing calls them on the way.
        projectPropertiesHook = nullptr;
        projectLabelHook = nullptr;
        docs::Window::TearDown();
    }

    // A project folder with its file; the folder's path.
    std::string project(const std::string& name, const std::string& body)
    {
        fs::path dir = root / name;
        fs::create_directories(dir);
        // The body follows the name directly, so lines before its first section header still
        // belong to [Project].
        docs::writeBytes(dir / "D.kestrune", "[Project]\nProjectName=" + name + "\n" + body);
        return dir.string();
    }
    std::string openNew(const std::string& name, const std::string& body)
    {
        std::string dir = project(name, body);
        // An EXPECT, because the ASSERT macros return without a value and do not compile in a
        // function that returns a string.
        EXPECT_TRUE(projectTree->openProject(dir));
        return dir;
    }

    // "depth title" of every node below the root.
    std::vector<std::string> shape() const
    {
        std::vector<std::string> out;
        // Starts at 1 to leave out the root, so entry i of the result is node i + 1.
        for (int id = 1; id < iup::GetInt(tree, "COUNT"); ++id)
            out.push_back(std::to_string(iup::GetIntId(tree, "DEPTH", id)) + " " +
                          iup::GetAttributeId(tree, "TITLE", id));
        return out;
    }
    // The user data is the full path for a file and the project's folder for a project, so this
    // finds one node even when titles repeat. Gives -1 when there is none.
    int nodeOf(const std::string& userdata) const
    {
        for (int id = 0; id < iup::GetInt(tree, "COUNT"); ++id)
            if (iup::GetAttributeId(tree, "USERDATA", id) == userdata) return id;
        return -1;
    }
    // Gives the first match from the top. With several projects open, "Sources" is the group of
    // the one listed first, which is the newest.
    int nodeTitled(const std::string& title) const
    {
        for (int id = 0; id < iup::GetInt(tree, "COUNT"); ++id)
            if (iup::GetAttributeId(tree, "TITLE", id) == title) return id;
        return -1;
    }
    // Focus and marks are separate states of the tree. Some actions go by the focused node and
    // others by the marked ones, so tests set each on its own.
    void focus(int id) const { iup::SetInt(tree, "VALUE", id); }
    void mark(std::initializer_list<int> ids) const
    {
        // Without clearing first, the marks of an earlier step would stay beside the new ones.
        iup::SetAttribute(tree, "MARK", "CLEARALL");
        for (int id : ids)
            iup::SetAttributeId(tree, "MARKED", id, "YES");
    }
    // Right-clicks the node and picks the item with that caption.
    void choose(int id, const std::string& captionKey, Popups& popups) const
    {
        // Set before the click, since the menu is answered while the callback runs. The caption is
        // looked up because the items carry the text of the current language.
        popups.menuItem = caption(captionKey);
        CProjectTree_RIGHTCLICK_CB(tree, id);
    }

    iup::Ihandle* tree = nullptr;
};

// ---- the tree ------------------------------------------------------------------

TEST_F(ProjectTree, ShowsGroupsFoldersAndFilesInTheirOrder)
{
    // The entries are out of order on purpose: Sources come out sorted, b, c, a as a, b, c, while
    // Others come out reversed, x, y as y, x. Folders stand above the files of their level.
    const std::string dir = openNew("p", "[Sources]\nname=b.d\nname=c.d\nname=a.d\n"
                                         "name=src/ui/win.d\nname=src/main.d\n"
                                         "name=/usr/lib/x.d\nname=D:\\lib\\util.d\n"
                                         "[Others]\nname=x.txt\nname=y.txt\n"
                                         "[Misc]\nname=m/n.txt\n");
    const std::vector<std::string> expected = {"1 p",
                                               "2 Sources",
                                               "3 src",
                                               "4 ui",
                                               "5 win.d",
                                               "4 main.d",
                                               "3 usr",
                                               "4 lib",
                                               "5 x.d",
                                               "3 a.d",
                                               "3 b.d",
                                               "3 c.d",
                                               "3 D:\\lib\\util.d",
                                               "2 Includes",
                                               "2 Others",
                                               "3 y.txt",
                                               "3 x.txt",
                                               "2 Miscellaneous",
                                               "3 m",
                                               "4 n.txt"};
    EXPECT_EQ(shape(), expected);
    EXPECT_EQ(iup::GetAttributeId(tree, "USERDATA", 1), dir);
    // A folder node holds just its own name, not its path, so a path has to be put together from
    // the folders above it. A file leaf holds the full path.
    EXPECT_EQ(iup::GetAttributeId(tree, "USERDATA", nodeTitled("src")), "src");
    EXPECT_EQ(iup::GetAttributeId(tree, "USERDATA", nodeTitled("ui")), "ui");
    EXPECT_EQ(iup::GetAttributeId(tree, "USERDATA", nodeTitled("win.d")), dir + "/src/ui/win.d");
    // Folders that come from an absolute path outside the project hold a fixed word instead of
    // their name. ContextMenusByNode shows that they get no menu.
    EXPECT_EQ(iup::GetAttributeId(tree, "USERDATA", nodeTitled("usr")), "FIXED");
    EXPECT_EQ(iup::GetAttributeId(tree, "USERDATA", nodeTitled("lib")), "FIXED");
    EXPECT_EQ(iup::GetAttributeId(tree, "IMAGE", nodeTitled("win.d")), "icon_bas");
    EXPECT_EQ(iup::GetAttributeId(tree, "IMAGE", nodeTitled("x.txt")), "icon_txt");
    // Focused and the only one marked; the recent list has it.
    EXPECT_EQ(iup::GetInt(tree, "VALUE"), 1);
    EXPECT_EQ(getMarkedProjectNodes(), std::vector<int>{1});
    EXPECT_EQ(settings.recentProjects, std::vector<std::string>{dir + " : p"});
    EXPECT_EQ(activeProjectDir, dir);
}

TEST_F(ProjectTree, SameFolderNameDeeperDownIsAnotherFolder)
{
    // A folder has to be looked up among the children of its parent. A search by the title b alone
    // would find src/a/b first and put x.d there, at depth 6 instead of 5.
    openNew("p", "[Sources]\nname=src/a/b/y.d\nname=src/b/x.d\n");
    EXPECT_EQ(shape(),
              (std::vector<std::string>{"1 p", "2 Sources", "3 src", "4 a", "5 b", "6 y.d", "4 b",
                                        "5 x.d", "2 Includes", "2 Others", "2 Miscellaneous"}));
}

TEST_F(ProjectTree, SelectedNodeAtDepth)
{
    openNew("p", "[Sources]\nname=src/deep/er/f.d\n");
    // The path is a single chain: p is 1, Sources 2, src 3, deep 4, er 5 and f.d 6. Each id
    // therefore equals its depth, which makes the expected values easy to read.
    const int leaf = nodeTitled("f.d");
    ASSERT_EQ(iup::GetIntId(tree, "DEPTH", leaf), 6);
    struct Case
    {
        int focused, depth, expected;
    };
    // The search goes up from the focused node, itself included, and not down. The root has
    // nothing at depth 1 above it, and the project node nothing at depth 2, so both give -1.
    const Case cases[] = {{0, 1, -1}, {leaf, 1, 1}, {leaf, 2, 2},
                          {1, 2, -1}, {1, 1, 1},    {leaf, 6, leaf}};
    for (const auto& c : cases) {
        focus(c.focused);
        EXPECT_EQ(getSelectedNodeAtDepth(tree, c.depth), c.expected)
            << c.focused << " at " << c.depth;
    }
}

TEST_F(ProjectTree, NewestProjectComesFirstAndBoldTitlesFollowTheFont)
{
    // The bold font is made when a project opens, so each project keeps the one of its time. Bold
    // goes in front of the size, "Courier New,10" becoming "Courier New,Bold 10"; a font without a
    // comma, as Mono, gives no title font.
    settings.fontList[4].fontText = "Courier New,10";
    openNew("one", "");
    settings.fontList[4].fontText = "Mono";
    const std::string two = openNew("two", "");
    // The five nodes of the new project go in at the top, which moves the project one from id 1 to
    // id 6.
    EXPECT_EQ(iup::GetAttributeId(tree, "USERDATA", 1), two);
    EXPECT_EQ(iup::GetInt(tree, "VALUE"), 1);
    EXPECT_EQ(iup::GetAttributeId(tree, "TITLEFONT", 1), "");
    EXPECT_EQ(iup::GetAttributeId(tree, "TITLEFONT", nodeTitled("one")), "Courier New,Bold 10");
}

TEST_F(ProjectTree, RecolouringCollapsingAndAnEmptyProject)
{
    const std::string dir = openNew("p", "[Sources]\nname=sub/a.d\n[Others]\nname=o.d\n");
    // Builds just the nodes; the folder named here does not exist on disk.
    projectTree->createEmptyProjectTree("fresh", (root / "fresh").string());
    EXPECT_EQ(shape(),
              (std::vector<std::string>{"1 fresh", "2 Sources", "2 Includes", "2 Others",
                                        "2 Miscellaneous", "1 p", "2 Sources", "3 sub", "4 a.d",
                                        "2 Includes", "2 Others", "3 o.d", "2 Miscellaneous"}));
    EXPECT_EQ(iup::GetAttributeId(tree, "COLOR", 1), "128 0 0");
    EXPECT_EQ(iup::GetAttributeId(tree, "IMAGE", 1), "");

    const int otherD = nodeOf(dir + "/o.d");
    // A file under Others first gets the text icon whatever its extension is. Recolouring chooses
    // the icons anew, which is why the same leaf differs below.
    EXPECT_EQ(iup::GetAttributeId(tree, "IMAGE", otherD), "icon_txt");
    settings.colorSettings.prjTitle = "1 2 3";
    projectTree->changeColor();
    EXPECT_EQ(iup::GetAttributeId(tree, "IMAGE", otherD), "icon_bas"); // by its extension now
    EXPECT_EQ(iup::GetAttributeId(tree, "COLOR", 1), "1 2 3");
    EXPECT_EQ(iup::GetAttributeId(tree, "IMAGE", nodeOf(dir)), "icon_prj");
    EXPECT_EQ(iup::GetAttributeId(tree, "IMAGE", nodeTitled("sub")), "icon_folder");

    // Every branch at the focused node's depth follows the opposite of its state.
    focus(nodeTitled("sub") - 1); // Sources of p, expanded
    // The focused group is expanded, so the branches at depth 2 are collapsed, whatever project
    // they belong to.
    CProjectTree_collapse_cb(nullptr);
    // Empty groups have no state worth checking and are skipped. What remains are Sources and
    // Others of p.
    for (int id = 1; id < iup::GetInt(tree, "COUNT"); ++id)
        if (iup::GetIntId(tree, "DEPTH", id) == 2 && iup::GetIntId(tree, "CHILDCOUNT", id) > 0) {
            EXPECT_EQ(iup::GetAttributeId(tree, "STATE", id), "COLLAPSED") << id;
        }
    EXPECT_EQ(iup::GetAttributeId(tree, "STATE", 1), "EXPANDED");

    // A double click opens the marked files.
    file("p/sub/a.d");
    mark({nodeOf(dir + "/sub/a.d")});
    // The focus is still on a group, so opening a.d shows that the double click goes by the marks.
    EXPECT_EQ(CProjectTree_BUTTON_CB(tree, iup::BUTTON1, 1, 0, 0, "  1  D    "), iup::IGNORE);
    EXPECT_NE(doc(dir + "/sub/a.d"), nullptr);
}

TEST_F(ProjectTree, ContextMenusByNode)
{
    const std::string dir = openNew("p", "[Sources]\nname=a.d\nname=notes.txt\nname=sub/b.d\n"
                                         "name=/usr/lib/x.d\n[Others]\nname=o.d\n");
    Popups popups;
    // Gives the titles of the node's menu joined by "|". The titles are cleared and the menus
    // counted before the click, because without a menu the responder is not called and old titles
    // would pass for new ones.
    auto titles = [&](int id) {
        popups.menuTitles.clear();
        int menus = popups.count(iup::PopupKind::Menu);
        // No menu item is set, so nothing is chosen and the tree stays as it is. That keeps the
        // ids in the table below valid for the whole loop.
        CProjectTree_RIGHTCLICK_CB(tree, id);
        std::string joined = popups.count(iup::PopupKind::Menu) == menus ? "(none)" : "";
        for (const auto& t : popups.menuTitles)
            joined += (joined.empty() ? "" : "|") + t;
        return joined;
    };
    struct Case
    {
        int id;
        const char* expected;
    };
    const Case cases[] = {
        {0, "New Project|Open Project|-|Close All Projects"},
        {1, "Import All Files|Properties...|-|Open In Explorer|-|Close Project"},
        {nodeTitled("Sources"), "New|New File|New Folder|Add file(s)"},
        {nodeTitled("sub"), "New|New File|New Folder"},
        {nodeTitled("usr"), "(none)"},
        {nodeOf(dir + "/a.d"),
         "Open|Remove From Project|-|Delete|Rename File|-|Set As Main Module"},
        {nodeOf(dir + "/notes.txt"), "Open|Remove From Project|-|Delete|Rename File"},
        {nodeOf(dir + "/o.d"), "Open|Open In Kestrune|Remove From Project|-|Delete|Rename File"},
    };
    // The file menus depend on both group and extension. A .d file under Sources can become the
    // main module, notes.txt there cannot, and a .d file under Others gets an extra item to open
    // it in the IDE.
    for (const auto& c : cases)
        EXPECT_EQ(titles(c.id), c.expected) << c.id;
}

TEST_F(ProjectTree, MarksKeepOnlyLeaves)
{
    const std::string dir = openNew("p", "[Sources]\nname=a.d\nname=b.d\nname=c.d\nname=d.d\n");
    const int a = nodeOf(dir + "/a.d"), b = nodeOf(dir + "/b.d"), c = nodeOf(dir + "/c.d"),
              d = nodeOf(dir + "/d.d");
    Popups popups;
    // A right click on a marked leaf keeps the others, on an unmarked one not.
    mark({a, b, c});
    // The click leaves the marks alone here, so an action from the menu can work on several files
    // at once.
    CProjectTree_RIGHTCLICK_CB(tree, b);
    EXPECT_EQ(getMarkedProjectNodes(), (std::vector<int>{a, b, c}));
    CProjectTree_RIGHTCLICK_CB(tree, d);
    EXPECT_EQ(getMarkedProjectNodes(), std::vector<int>{d});
    EXPECT_EQ(iup::GetInt(tree, "VALUE"), d);

    // Nodes 1 and 2 are the project and its Sources group, which the callback has to unmark.
    mark({1, 2, a, b});
    // The callback is given no ids, so it has to take the marks from the tree itself.
    CProjectTree_MULTISELECTION_CB(tree, nullptr, 0);
    EXPECT_EQ(getMarkedProjectNodes(), (std::vector<int>{a, b}));
}

TEST_F(ProjectTree, SelectingALeafBringsItsDocumentForward)
{
    const std::string dir = openNew("p", "[Sources]\nname=a.d\nname=b.d\n");
    file("p/a.d");
    file("p/b.d");
    ASSERT_TRUE(openFile(dir + "/a.d"));
    ASSERT_TRUE(openFile(dir + "/b.d"));
    std::vector<std::string> labels;
    // Collects the titles reported for the project label, so the test sees whether a selection
    // changed it.
    projectLabelHook = [&](const std::string& title, const std::string&) {
        labels.push_back(title);
    };
    // b.d was opened last and is the active document. IGNORE tells that the selection was dealt
    // with by bringing a.d forward.
    EXPECT_EQ(CProjectTree_Selection_cb(tree, nodeOf(dir + "/a.d"), 1), iup::IGNORE);
    EXPECT_EQ(getActiveDocument()->getFullPath(), dir + "/a.d");
    EXPECT_TRUE(labels.empty());

    // With neither a document nor a file behind it the leaf has nothing to bring forward, so the
    // selection goes on as usual and the label names the project.
    fs::remove(dir + "/b.d");
    closeDocument(dir + "/b.d");
    EXPECT_EQ(CProjectTree_Selection_cb(tree, nodeOf(dir + "/b.d"), 1), iup::DEFAULT);
    EXPECT_EQ(labels, std::vector<std::string>{"Project: p"});
    // The root belongs to no project, so selecting it leaves no project active.
    EXPECT_EQ(CProjectTree_Selection_cb(tree, 0, 1), iup::DEFAULT);
    EXPECT_TRUE(activeProjectDir.empty());
}

// ---- opening, closing and recent projects -----------------------------------------

TEST_F(ProjectTree, OpeningTwiceMissingOrBrokenFiles)
{
    Popups popups;
    const std::string dir = openNew("p", "");
    // The folder is the key of an open project, so the slash at the end must be dropped first.
    // Otherwise the same project would be opened a second time.
    EXPECT_TRUE(projectTree->openProject(dir + "/"));
    ASSERT_EQ(popups.shown.size(), 1u);
    EXPECT_EQ(popups.shown[0].dialogType, "WARNING");
    EXPECT_EQ(popups.shown[0].text, "\"" + dir + "\"\n" + caption("opened"));
    // The root, the project and its four groups: no second project was added.
    EXPECT_EQ(iup::GetInt(tree, "COUNT"), 6);

    // A folder without a project file: reported; offered only on request.
    fs::create_directories(root / "empty");
    const std::string empty = (root / "empty").string();
    std::vector<std::string> offered;
    projectPropertiesHook = [&](bool isNew, const std::string& f) {
        if (isNew) offered.push_back(f);
    };
    popups.shown.clear();
    // With false the missing file is reported and nothing is asked, so one popup is all there is.
    EXPECT_FALSE(projectTree->openProject(empty, false));
    EXPECT_TRUE(popups.showed(caption(".kestrunelost")));
    EXPECT_EQ(popups.shown.size(), 1u);
    popups.buttons = {1, 2}; // the box, then No
    EXPECT_FALSE(projectTree->openProject(empty, true));
    popups.buttons = {1, 1};
    // Yes hands the folder to the properties hook as a new project. The call then gives true
    // although no project was opened, which the table size further down confirms.
    EXPECT_TRUE(projectTree->openProject(empty, true));
    EXPECT_EQ(offered, std::vector<std::string>{empty});
    // The queue is empty by now, so any box would be answered with 1. A folder that does not exist
    // still gives false.
    EXPECT_FALSE(projectTree->openProject((root / "gone").string(), true));

    // A project file that cannot be read: two messages, nothing opened.
    fs::create_directories(root / "broken/D.kestrune");
    // The project file is a folder here, so it is found but cannot be read, whatever rights the
    // user has.
    popups.shown.clear();
    EXPECT_FALSE(projectTree->openProject((root / "broken").string()));
    EXPECT_TRUE(popups.showed("loadFile() in project.d Error!"));
    EXPECT_TRUE(popups.showed(caption(".kestrunebroken")));
    EXPECT_EQ(projectTable.size(), 1u);

    // Open through the folder dialog; Cancel opens nothing.
    project("q", "");
    // One answer for two calls: the first takes the folder, the second finds the queue empty and
    // is cancelled.
    popups.files = {{(root / "q").string()}};
    EXPECT_TRUE(projectTree->openProject(""));
    EXPECT_FALSE(projectTree->openProject(""));
    EXPECT_EQ(projectTable.size(), 2u);
}

TEST_F(ProjectTree, ClosingAsksForEachDocumentAndCancelStops)
{
    const std::string dir = openNew("p", "[Sources]\nname=a.d\nname=b.d\n[Others]\nname=c.txt\n");
    file("p/a.d");
    file("p/b.d");
    ASSERT_TRUE(openFile(dir + "/a.d"));
    ASSERT_TRUE(openFile(dir + "/b.d"));
    // Without a change the documents would close without a question, and the queued buttons would
    // not be used.
    edit(dir + "/a.d", "// x\n");
    edit(dir + "/b.d", "// y\n");
    Popups popups;
    popups.buttons = {2, 3}; // No for a.d, Cancel for b.d
    // The project to close is the one the focused node belongs to, so any node inside it will do.
    focus(nodeTitled("c.txt"));
    projectTree->closeProject();
    // Cancel stops the closing but does not undo it: a.d, answered before, stays closed, while b.d
    // and the project stay open.
    EXPECT_EQ(openDocuments.count(dir + "/a.d"), 0u);
    EXPECT_EQ(openDocuments.count(dir + "/b.d"), 1u);
    EXPECT_EQ(projectTable.count(dir), 1u);
    EXPECT_EQ(nodeOf(dir), 1);

    // Only b.d is left to ask about, so one button is enough. The default of 1 would save it.
    popups.buttons = {2};
    projectTree->closeProject();
    EXPECT_TRUE(openDocuments.empty());
    EXPECT_TRUE(projectTable.empty());
    EXPECT_EQ(iup::GetInt(tree, "COUNT"), 1);
    // Nothing changed in the IDE: the project file stays as it was.
    EXPECT_EQ(readBytes(dir + "/D.kestrune"),
              "[Project]\nProjectName=p\n[Sources]\nname=a.d\nname=b.d\n[Others]\nname=c.txt\n");
}

TEST_F(ProjectTree, ClosingWritesAChangedProjectAndKeepsAFileNotReadWhole)
{
    // Each holds something the record does not keep.
    const std::string bodies[] = {
        "' a comment\n[Sources]\nname=a.d\n",
        "[Sources]\nname=a.d\na stray line\nname=b.d\n",
        "Unknown=1\n[Sources]\nname=a.d\n[Mine]\nx=1\n",
        "[Sources]\nname=a.d\nname=" + std::string(5000, 'x') + "\n",
    };
    Popups popups;
    for (const std::string& body : bodies) {
        // Cut to 40 characters, so the line of 5000 letters does not fill the trace.
        SCOPED_TRACE(body.substr(0, 40));
        const std::string dir = project("p", body);
        const std::string original = readBytes(dir + "/D.kestrune");
        ASSERT_TRUE(projectTree->openProject(dir));
        focus(nodeTitled("Sources"));
        projectTree->closeProject();
        // First round: the project was not changed, so closing must not write it, or what the
        // record does not hold would be lost.
        EXPECT_EQ(readBytes(dir + "/D.kestrune"), original);
        EXPECT_FALSE(fs::exists(dir + "/D.kestrune.bak"));

        // Second round: a new file changes the project, so closing has to write it. The copy
        // beside it then keeps the lines that the new text no longer has.
        ASSERT_TRUE(projectTree->openProject(dir));
        popups.texts = {"new.d"};
        choose(nodeTitled("Sources"), "newfile", popups);
        // The new document takes the focus to its own leaf. The focus is set back and the
        // documents are closed, so that closing the project has nothing to ask.
        focus(nodeTitled("Sources"));
        closeAllDocuments();
        projectTree->closeProject();
        EXPECT_NE(readBytes(dir + "/D.kestrune").find("name=new.d\n"), std::string::npos);
        EXPECT_EQ(readBytes(dir + "/D.kestrune.bak"), original);
        // All bodies use the same folder. A copy or a new.d left from one round would spoil the
        // checks of the next.
        fs::remove_all(dir);
    }
    // A file read whole gets no copy.
    const std::string dir = openNew("q", "[Sources]\nname=a.d\n");
    popups.texts = {"new.d"};
    choose(nodeTitled("Sources"), "newfile", popups);
    closeAllDocuments();
    focus(nodeTitled("Sources"));
    projectTree->closeProject();
    EXPECT_NE(readBytes(dir + "/D.kestrune").find("name=new.d\n"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir + "/D.kestrune.bak"));
}

TEST_F(ProjectTree, CloseAllStopsAtCancel)
{
    const std::string one = openNew("one", "[Sources]\nname=a.d\n");
    const std::string two = openNew("two", "[Sources]\nname=b.d\n");
    file("two/b.d");
    ASSERT_TRUE(openFile(two + "/b.d"));
    // Just b.d is changed, so closing all projects asks once, and the single Cancel is meant for
    // it.
    edit(two + "/b.d", "// y\n");
    Popups popups;
    popups.buttons = {3};
    EXPECT_FALSE(projectTree->closeAllProjects());
    // "one" comes first in the table and was closed; "two" stays.
    EXPECT_EQ(projectTable.count(one), 0u);
    EXPECT_EQ(projectTable.count(two), 1u);
    EXPECT_EQ(shape().front(), "1 two");
    // No drops the edit in b.d, after which nothing holds the project back.
    popups.buttons = {2};
    EXPECT_TRUE(projectTree->closeAllProjects());
    EXPECT_TRUE(projectTable.empty());
    EXPECT_EQ(iup::GetInt(tree, "COUNT"), 1);
}

TEST_F(ProjectTree, RecentProjectsKeepEightNewestFirstInTheSubmenu)
{
    iup::Ihandle* menu = iup::Menu();
    // The code finds the submenu under this name. It has to be there before the first project
    // opens, since each opening brings its items up to date.
    iup::SetHandle("recentPrjsSubMenu", menu);
    std::vector<std::string> dirs;
    for (int i = 1; i <= 9; ++i)
        dirs.push_back(openNew("p" + std::to_string(i), ""));
    ASSERT_EQ(settings.recentProjects.size(), 8u);
    // Nine were opened and eight are kept, so p1 fell out. The settings hold the oldest first; the
    // menu shows them the other way round.
    EXPECT_EQ(settings.recentProjects.front(), dirs[1] + " : p2");
    // Reopening moves the entry to the end; another name is another entry.
    focus(nodeOf(dirs[2]));
    projectTree->closeProject();
    EXPECT_TRUE(projectTree->openProject(dirs[2]));
    EXPECT_EQ(settings.recentProjects.back(), dirs[2] + " : p3");
    // Entries are compared as a whole, folder and name. The renamed one is therefore new and
    // pushes out p2; p4 to p9 fill places 0 to 5, p3 is at 6 and the new one at 7.
    projectTree->updateRecentProjects(dirs[2], "renamed");
    EXPECT_EQ(settings.recentProjects.size(), 8u);
    EXPECT_EQ(settings.recentProjects[6], dirs[2] + " : p3");

    // Eight entries, a separator and the item that clears the list.
    ASSERT_EQ(iup::GetChildCount(menu), 10);
    EXPECT_EQ(iup::GetAttribute(iup::GetChild(menu, 0), "TITLE"), dirs[2] + " : renamed");
    EXPECT_EQ(iup::GetAttribute(iup::GetChild(menu, 1), "TITLE"), dirs[2] + " : p3");
    EXPECT_EQ(iup::GetClassName(iup::GetChild(menu, 8)), "separator");
    EXPECT_EQ(iup::GetAttribute(iup::GetChild(menu, 9), "TITLE"), caption("clearall"));

    // An entry that no longer opens is dropped with its item.
    Popups popups;
    focus(nodeOf(dirs[3]));
    projectTree->closeProject();
    // The entry stays in the list when its folder goes; it is noticed when the user picks it.
    fs::remove_all(dirs[3]);
    iup::Ihandle* stale = nullptr;
    for (int i = 0; i < iup::GetChildCount(menu); ++i)
        if (iup::GetAttribute(iup::GetChild(menu, i), "TITLE") == dirs[3] + " : p4")
            stale = iup::GetChild(menu, i);
    ASSERT_NE(stale, nullptr);
    openRecentProject_cb(stale);
    EXPECT_EQ(std::count(settings.recentProjects.begin(), settings.recentProjects.end(),
                         dirs[3] + " : p4"),
              0);
    // Seven entries are left, with the separator and the clearing item.
    EXPECT_EQ(iup::GetChildCount(menu), 9);

    clearRecentProjects_cb(nullptr);
    EXPECT_TRUE(settings.recentProjects.empty());
    // Clearing takes the entries out but leaves the separator and the clearing item.
    EXPECT_EQ(iup::GetChildCount(menu), 2);
    iup::Destroy(menu);
}

TEST_F(ProjectTree, PreParseFollowsImportsLevelByLevel)
{
    settings.enableparser = "ON";
    settings.togglepreloadprj = "ON";
    settings.preparselevel = 3;
    // On Linux the imports to follow are b and l. Those of the other version branches, w and nl,
    // and the one inside the function body are not.
    file("pp/a.d", "module a;\nimport b;\nversion (Windows) { import w; }\n"
                   "version (linux) { import l; } else { import nl; }\n"
                   "void f() { import inner; }\n");
    // All five modules exist on disk, so those absent from the output were left out by choice and
    // not because a file was missing.
    for (const char* m : {"b", "w", "l", "nl", "inner"})
        file(std::string("pp/") + m + ".d", std::string("module ") + m + ";\n");
    const std::string dir = openNew("pp", "[Sources]\nname=a.d\n[Others]\nname=readme.txt\n");
    const std::string out = iup::GetAttribute(mainMessagePanel->getOutputPanelHandle(), "VALUE");
    // A line with "+" is a file reached through an import. readme.txt is no D source and is not
    // listed.
    EXPECT_EQ(out, "Project { pp } Files Pre-Loading...\n"
                   "  [ " +
                       dir +
                       "/a.d ]...Parsed\n"
                       "  +[ " +
                       dir +
                       "/b.d ]...Parsed\n"
                       "  +[ " +
                       dir +
                       "/l.d ]...Parsed\n"
                       "Project { pp } Pre-Loading Finished.");
    EXPECT_EQ(activeProjectDir, dir);

    // Files already parsed print nothing.
    focus(1);
    // Closing the project does not drop what was parsed, so the second opening has nothing to
    // load. The panel is also emptied before, as the earlier lines are gone.
    projectTree->closeProject();
    EXPECT_TRUE(projectTree->openProject(dir));
    EXPECT_EQ(iup::GetAttribute(mainMessagePanel->getOutputPanelHandle(), "VALUE"),
              "Project { pp } Files Pre-Loading...\nProject { pp } Pre-Loading Finished.");
}

// ---- file leaf actions -------------------------------------------------------------

TEST_F(ProjectTree, OpenStopsAtAMissingFileOpenInGoesOn)
{
    const std::string dir = openNew("p", "[Sources]\nname=a.d\nname=b.d\nname=c.d\n");
    file("p/a.d");
    file("p/c.d");
    // b.d is listed in the project but has no file on disk; it stands between two that do.
    const int a = nodeOf(dir + "/a.d"), b = nodeOf(dir + "/b.d"), c = nodeOf(dir + "/c.d");
    Popups popups;
    mark({a, b, c});
    focus(c);
    CProjectTree_open(nullptr);
    // The marked files are taken in tree order: a.d opens, b.d is missing and ends the run, and
    // c.d is not reached.
    EXPECT_EQ(openDocuments.size(), 1u);
    EXPECT_NE(doc(dir + "/a.d"), nullptr);
    EXPECT_TRUE(popups.showed(dir + "/b.d\n" + caption("filelost")));
    // Only the focused node stays marked (opening a document focuses its leaf).
    EXPECT_EQ(getMarkedProjectNodes(), std::vector<int>{iup::GetInt(tree, "VALUE")});

    popups.shown.clear();
    mark({a, b, c});
    CProjectTree_openin(nullptr);
    // This action reports b.d and goes on to c.d. a.d was open already and is not opened twice.
    EXPECT_EQ(openDocuments.size(), 2u);
    EXPECT_NE(doc(dir + "/c.d"), nullptr);
    EXPECT_EQ(popups.count(iup::PopupKind::Message), 1);
    EXPECT_EQ(getMarkedProjectNodes(), std::vector<int>{iup::GetInt(tree, "VALUE")});
}

TEST_F(ProjectTree, SetMainModuleGivesTheModulePath)
{
    const std::string dir = openNew("p", "[Sources]\nname=src/app.d\nname=/opt/lib/x.d\n");
    focus(nodeOf(dir + "/src/app.d"));
    CProjectTree_setmainmodule(nullptr);
    // Inside the project the path is taken relative to its folder, and the extension is cut off. A
    // file outside has no such path and keeps its absolute one, as the second case shows.
    EXPECT_EQ(projectTable[dir].mainFile, "src/app");
    focus(nodeOf("/opt/lib/x.d"));
    CProjectTree_setmainmodule(nullptr);
    EXPECT_EQ(projectTable[dir].mainFile, "/opt/lib/x");
}

TEST_F(ProjectTree, RemoveTakesEmptyFoldersAlongAndStopsAtCancel)
{
    const std::string dir = openNew("p", "[Sources]\nname=src/ui/win.d\nname=src/a.d\n");
    file("p/src/a.d");
    ASSERT_TRUE(openFile(dir + "/src/a.d"));
    edit(dir + "/src/a.d", "// x\n");
    Popups popups;
    popups.buttons = {3};
    // win.d has no open document, so the one question is about the edited a.d. Cancel there leaves
    // both entries in the project, win.d as well.
    mark({nodeOf(dir + "/src/ui/win.d"), nodeOf(dir + "/src/a.d")});
    EXPECT_EQ(CProjectTree_remove(nullptr), iup::IGNORE);
    EXPECT_EQ(projectTable[dir].sources.size(), 2u);

    mark({nodeOf(dir + "/src/ui/win.d")});
    EXPECT_EQ(CProjectTree_remove(nullptr), iup::DEFAULT);
    EXPECT_EQ(projectTable[dir].sources, std::vector<std::string>{dir + "/src/a.d"});
    // win.d was the last file in ui, so the folder node goes with it. src still holds a.d and
    // stays.
    EXPECT_EQ(nodeTitled("ui"), -1);
    EXPECT_NE(nodeTitled("src"), -1);
}

TEST_F(ProjectTree, DeleteAsksOnceAndRemovesTheFocusedFileOnly)
{
    const std::string dir = openNew("p", "[Others]\nname=a.txt\nname=b.txt\n");
    file("p/a.txt");
    file("p/b.txt");
    Popups popups;
    // The fixed button answers each box, so no queue is needed: No for the first try, agreement
    // for the second.
    popups.button = 2;
    mark({nodeOf(dir + "/a.txt"), nodeOf(dir + "/b.txt")});
    focus(nodeOf(dir + "/a.txt"));
    CProjectTree_delete(nullptr);
    EXPECT_TRUE(fs::exists(dir + "/a.txt"));

    popups.button = 1;
    mark({nodeOf(dir + "/a.txt"), nodeOf(dir + "/b.txt")});
    // Both files are marked but a.txt has the focus, and deleting goes by the focus. b.txt must
    // survive on disk and in the project.
    focus(nodeOf(dir + "/a.txt"));
    CProjectTree_delete(nullptr);
    // The count runs over both tries, so each asked exactly one question.
    EXPECT_EQ(popups.count(iup::PopupKind::Message), 2);
    EXPECT_FALSE(fs::exists(dir + "/a.txt"));
    EXPECT_TRUE(fs::exists(dir + "/b.txt"));
    EXPECT_EQ(projectTable[dir].others, std::vector<std::string>{dir + "/b.txt"});
    EXPECT_EQ(nodeOf(dir + "/a.txt"), -1);
}

TEST_F(ProjectTree, RenameKeepsTheExtensionAndNeverOverwrites)
{
    const std::string dir = openNew("p", "[Sources]\nname=main.d\nname=other.d\n");
    file("p/main.d", "module main;\n");
    file("p/other.d", "module other;\n");
    Popups popups;
    struct Case
    {
        const char* answer;
        const char* from;
        const char* to; // null: nothing renamed
    };
    // The cases build on each other, each starting from the name the last rename gave. The old
    // extension is added even when the answer has one, so start.d typed for start.d becomes
    // start.d.d.
    const Case cases[] = {
        {"start", "main.d", "start.d"},
        {"start.d", "start.d", "start.d.d"},
        {"other", "start.d.d", nullptr}, // other.d exists
        {"", "start.d.d", nullptr},      // cancelled
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        const std::string from = dir + "/" + c.from;
        // For an empty answer nothing is queued, so the prompt is cancelled instead of being
        // confirmed with an empty text.
        if (*c.answer) popups.texts = {c.answer};
        focus(nodeOf(from));
        CProjectTree_rename(nullptr);
        if (!c.to) {
            // After a refusal the old file is still there and other.d keeps its content, so
            // nothing was moved over it.
            EXPECT_TRUE(fs::exists(from));
            EXPECT_EQ(readBytes(dir + "/other.d"), "module other;\n");
            continue;
        }
        const std::string to = dir + "/" + c.to;
        EXPECT_FALSE(fs::exists(from));
        EXPECT_EQ(readBytes(to), "module main;\n");
        // The leaf's title and its path have to change together. Later actions find the file by
        // the path, while the user sees the title.
        EXPECT_EQ(nodeTitled(c.to), nodeOf(to));
        EXPECT_NE(std::find(projectTable[dir].sources.begin(), projectTable[dir].sources.end(), to),
                  projectTable[dir].sources.end());
    }
    // An open document is saved first and follows the new name.
    ASSERT_TRUE(openFile(dir + "/other.d"));
    edit(dir + "/other.d", "// edited\n");
    popups.texts = {"renamed"};
    focus(nodeOf(dir + "/other.d"));
    CProjectTree_rename(nullptr);
    // The edit was not saved by the test, so finding it under the new name shows that the rename
    // wrote the document first.
    EXPECT_EQ(readBytes(dir + "/renamed.d"), "// edited\nmodule other;\n");
    ASSERT_NE(doc(dir + "/renamed.d"), nullptr);
    EXPECT_EQ(doc(dir + "/renamed.d")->getTitle(), "renamed.d");
}

// ---- project, group and folder actions ------------------------------------------------

TEST_F(ProjectTree, ImportAllReplacesSourcesAndIncludes)
{
    // gone.d is listed without a file on disk. The import builds Sources anew from the folder, so
    // this entry has to disappear.
    const std::string dir = openNew("p", "[Sources]\nname=gone.d\n[Others]\nname=readme.txt\n");
    file("p/a.d");
    file("p/sub/b.d");
    // The extension in capitals shows that its case does not matter: the file goes to Includes and
    // gets their icon.
    file("p/x.DI");
    file("p/readme.txt", "r");
    // Files named like this one are left out of the import, though the extension is that of a
    // source.
    file("p/kestruneTemp0042.d");
    // The link leads back to the project folder. Following it would list the same files again
    // under loop, level after level.
    fs::create_directory_symlink(dir, dir + "/loop");
    Popups popups;
    choose(1, "importall", popups);
    PROJECT& p = projectTable[dir];
    // The order in which a folder's files are read is not fixed, so the list is sorted before it
    // is compared.
    std::sort(p.sources.begin(), p.sources.end());
    EXPECT_EQ(p.sources, (std::vector<std::string>{dir + "/a.d", dir + "/sub/b.d"}));
    EXPECT_EQ(p.includes, std::vector<std::string>{dir + "/x.DI"});
    // readme.txt was listed before and lies in the folder, yet it appears once.
    EXPECT_EQ(p.others, std::vector<std::string>{dir + "/readme.txt"});
    EXPECT_EQ(nodeOf(dir + "/gone.d"), -1);
    const int sub = nodeTitled("sub");
    ASSERT_GT(sub, 0);
    EXPECT_EQ(iup::GetAttributeId(tree, "TITLE", sub + 1), "b.d");
    EXPECT_EQ(iup::GetAttributeId(tree, "IMAGE", nodeOf(dir + "/x.DI")), "icon_bi");
    EXPECT_EQ(iup::GetAttributeId(tree, "PARENT", nodeOf(dir + "/x.DI")),
              std::to_string(nodeTitled("Includes")));
}

TEST_F(ProjectTree, NewFileChecksTheGroupAndCreatesTheFile)
{
    const std::string dir = openNew("p", "[Others]\nname=o.txt\n");
    Popups popups;
    struct Case
    {
        const char* group;
        const char* answer;
        const char* created; // null: refused with this text
        // Left empty, it fits any message, so such a case checks that there was one refusal and
        // not its words.
        std::string refusal{};
    };
    const Case cases[] = {
        {"Sources", "util.d", "util.d"},
        {"Others", "x.d", nullptr},
        {"Sources", "notes.txt", nullptr},
        {"Sources", "util.d", nullptr}, // exists now
        {"Others", "doc.md", "doc.md"},
        // Pasted line breaks would split the name in the project file.
        {"Sources", "a.d\nname=b.d", nullptr, "A name cannot hold a line break."},
        {"Sources", "c\r.d", nullptr, "A name cannot hold a line break."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        popups.texts = {c.answer};
        popups.shown.clear();
        // Looked up in each round, because every file created moves the groups below it.
        const int group = nodeTitled(c.group);
        popups.menuItem = caption("newfile");
        CProjectTree_RIGHTCLICK_CB(tree, group);
        if (!c.created) {
            EXPECT_EQ(popups.count(iup::PopupKind::Message), 1);
            EXPECT_TRUE(popups.showed(c.refusal));
            continue;
        }
        const std::string path = dir + "/" + c.created;
        EXPECT_TRUE(fs::is_regular_file(path));
        EXPECT_NE(doc(path), nullptr);
        // A new leaf goes in directly below its group, above the ones already there.
        EXPECT_EQ(iup::GetAttributeId(tree, "USERDATA", nodeTitled(c.group) + 1), path);
    }
    EXPECT_EQ(projectTable[dir].sources, std::vector<std::string>{dir + "/util.d"});
    // The project's list grows at the end while the tree grows at the top, so the two orders
    // differ.
    EXPECT_EQ(projectTable[dir].others,
              (std::vector<std::string>{dir + "/o.txt", dir + "/doc.md"}));

    // A new folder exists only in the tree until a file is made in it.
    popups.texts = {"lib"};
    choose(nodeTitled("Sources"), "newfolder", popups);
    const int lib = nodeTitled("lib");
    ASSERT_EQ(lib, nodeTitled("Sources") + 1);
    EXPECT_FALSE(fs::exists(dir + "/lib"));
    popups.texts = {"y.d"};
    // The path comes from the names of the folder nodes above the new leaf. Creating the file also
    // creates lib on disk.
    choose(lib, "newfile", popups);
    EXPECT_TRUE(fs::is_regular_file(dir + "/lib/y.d"));
    EXPECT_EQ(iup::GetAttributeId(tree, "USERDATA", lib + 1), dir + "/lib/y.d");
}

TEST_F(ProjectTree, AddFileSkipsListedFilesAndStopsAtAWrongOne)
{
    const std::string dir = openNew("p", "[Others]\nname=listed.d\n");
    // listed.d already belongs to Others, so choosing it for Sources must neither add it again nor
    // raise a message.
    const std::string a = file("p/a.d"), b = file("p/b.d"), listed = file("p/listed.d");
    // One dialog chooses in one folder.
    const std::string u = file("lib/u.d"), txt = file("lib/t.txt"), outside = file("lib/c.d");
    Popups popups;
    popups.files = {{a, b, listed}};
    choose(nodeTitled("Sources"), "addfile", popups);
    // The chosen files are handled from the last: listed.d is skipped, then b.d and a.d are added.
    // Each new leaf goes in at the top, so the tree shows a.d above b.d.
    EXPECT_EQ(projectTable[dir].sources, (std::vector<std::string>{b, a}));
    const int sources = nodeTitled("Sources");
    EXPECT_EQ(iup::GetAttributeId(tree, "USERDATA", sources + 1), a);
    EXPECT_EQ(iup::GetAttributeId(tree, "USERDATA", sources + 2), b);
    EXPECT_EQ(popups.count(iup::PopupKind::Message), 0);

    // Handled from the last: c.d is added, t.txt stops the rest.
    popups.files = {{u, txt, outside}};
    choose(nodeTitled("Sources"), "addfile", popups);
    // u.d would be a valid source, but it is first in the choice and so not reached. c.d, added
    // before the stop, is kept.
    EXPECT_EQ(projectTable[dir].sources, (std::vector<std::string>{b, a, outside}));
    EXPECT_TRUE(popups.showed(caption("wrongext")));
    EXPECT_EQ(iup::GetAttributeId(tree, "USERDATA", nodeTitled("c.d")), outside);
}

} // namespace
