// The outline panel in the real main window: trees of real D sources, the
// search list, jumps, the cache kept in step with the documents, and live
// re-parsing of edited lines and blocks.
#include "actionManager.h"
#include "completionEditor.h"
#include "documents_fixture.h"

#include "layouts/outlinePanel.h"
#include "main.h"
#include "menu.h"
#include "parser/ast.h"
#include "parser/live.h"
#include "platform/workers.h"
#include "support/nestedSource.h"
#include "toolkit/scintillaCodes.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>

#include <algorithm>
#include <functional>
#include <random>

namespace {

using docs::Answers;
namespace fs = std::filesystem;

// Line numbers are part of what the tests check: keep this text's lines.
const char* const kFixture = "module fix;\n"                      // 1
                             "import std.stdio;\n"                // 2
                             "public import std.string;\n"        // 3
                             "private int[] hidden;\n"            // 4
                             "int[] arr;\n"                       // 5
                             "enum { A, B }\n"                    // 6
                             "class Foo\n"                        // 7
                             "{\n"                                // 8
                             "    private int x;\n"               // 9
                             "    protected void bar(int a) {}\n" // 10
                             "    this(int v) {}\n"               // 11
                             "    ~this() {}\n"                   // 12
                             "}\n"                                // 13
                             "int foo(int a)\n"                   // 14
                             "{\n"                                // 15
                             "    int local;\n"                   // 16
                             "\n"                                 // 17
                             "    return a;\n"                    // 18
                             "}\n"                                // 19
                             "void main() {}\n"                   // 20
                             "void format() {}\n"                 // 21
                             "alias Num = int;\n";                // 22

struct Item
{
    int depth;
    std::string title;
    std::string image;
    bool operator==(const Item&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Item& i)
{
    return os << "{" << i.depth << ", \"" << i.title << "\", \"" << i.image << "\"}";
}

class Outline : public docs::Window
{
protected:
    void SetUp() override
    {
        docs::Window::SetUp();
        settings.ColorOutline = "ON";
        settings.livelevel = 1;
    }

    COutline& panel() { return static_cast<COutline&>(*outlineView); }
    iup::Ihandle* tree(const std::string& path) { return panel().getTree(path); }

    static std::vector<Item> items(iup::Ihandle* t)
    {
        std::vector<Item> out;
        for (int id = 1; id < iup::GetInt(t, "COUNT"); ++id)
            out.push_back({iup::GetIntId(t, "DEPTH", id), iup::GetAttributeId(t, "TITLE", id),
                           iup::GetAttributeId(t, "IMAGE", id)});
        return out;
    }
    // A save re-parses on a worker: waits for it and for its result's arrival.
    static bool saveAndReparse(CScintilla* document)
    {
        const bool saved = saveDocument(document);
        platform::joinWorkers();
        iup::Flush();
        return saved;
    }
    static int idOf(iup::Ihandle* t, const std::string& title)
    {
        for (int id = 0; id < iup::GetInt(t, "COUNT"); ++id)
            if (iup::GetAttributeId(t, "TITLE", id) == title) return id;
        return -1;
    }
    static CASTnode* nodeAt(iup::Ihandle* t, int id)
    {
        return static_cast<CASTnode*>(iup::TreeGetUserId(t, id));
    }
    static int caretLine(const std::string& path)
    {
        return static_cast<int>(send(sci(path), Sci::SCI_LINEFROMPOSITION,
                                     send(sci(path), Sci::SCI_GETCURRENTPOS))) +
               1;
    }
    // Replaces the 1-based line's text (without its line end) and puts the
    // caret at the end of the new text, as typing there would.
    static void setLine(const std::string& path, int line, const std::string& text)
    {
        iup::Ihandle* s = sci(path);
        const auto start = send(s, Sci::SCI_POSITIONFROMLINE, line - 1);
        const auto end = send(s, Sci::SCI_GETLINEENDPOSITION, line - 1);
        send(s, Sci::SCI_SETTARGETSTART, start);
        send(s, Sci::SCI_SETTARGETEND, end);
        iup::ScintillaSendMessage(s, Sci::SCI_REPLACETARGET, text.size(), text.c_str());
        send(s, Sci::SCI_GOTOPOS, start + static_cast<std::intptr_t>(text.size()));
    }
    static CASTnode* child(CASTnode* n, const std::string& name)
    {
        for (auto& c : n->children)
            if (c->name == name) return c.get();
        return nullptr;
    }

    std::string openFixture()
    {
        const std::string path = file("fix.d", kFixture);
        EXPECT_TRUE(openFile(path, -1));
        return path;
    }
};

TEST_F(Outline, TreeShowsDeclarationsWithTitlesImagesAndColours)
{
    const std::string path = openFixture();
    iup::Ihandle* t = tree(path);
    ASSERT_TRUE(t);
    EXPECT_EQ(panel().getActiveTree(), t);
    EXPECT_EQ(iup::GetAttributeId(t, "IMAGE", 0), "IUP_module");
    const std::vector<Item> want = {
        {1, "std.stdio", "IUP_import_private"},
        {1, "std.string", "IUP_import"},
        {1, "hidden : int[]", "IUP_variable_array_private"},
        {1, "arr : int[]", "IUP_variable_array"},
        {1, "-Anonymous-", "IUP_enum"},
        {2, "A", "IUP_enummember"},
        {2, "B", "IUP_enummember"},
        {1, "Foo", "IUP_class"},
        {2, "x : int", "IUP_variable_private"},
        {2, "bar(int a) : void", "IUP_function_protected"},
        {2, "this(int v)", "IUP_ctor"},
        {2, "~this()", "IUP_dtor"},
        {1, "foo(int a) : int", "IUP_function"},
        {2, "local : int", "IUP_variable"},
        {1, "main() : void", "IUP_function"},
        {1, "format() : void", "IUP_function"},
        {1, "Num : int", "IUP_alias"},
    };
    EXPECT_EQ(items(t), want);
    // Protection colours; a private import is red, a public one keeps the plain colour.
    const std::string fore = settings.colorSettings.outlineFore;
    EXPECT_EQ(iup::GetAttributeId(t, "COLOR", idOf(t, "std.stdio")), "255 0 0");
    EXPECT_EQ(iup::GetAttributeId(t, "COLOR", idOf(t, "std.string")), fore);
    EXPECT_EQ(iup::GetAttributeId(t, "COLOR", idOf(t, "bar(int a) : void")), "255 95 17");
    EXPECT_EQ(iup::GetAttributeId(t, "COLOR", idOf(t, "arr : int[]")), fore);
    EXPECT_EQ(iup::GetAttributeId(t, "TITLEFONTSTYLE", idOf(t, "std.string")), "Underline");
    // Every item points at its node.
    EXPECT_EQ(nodeAt(t, idOf(t, "foo(int a) : int"))->lineNumber, 14);
    EXPECT_EQ(nodeAt(t, 0), cachedParseTree(path).get());
}

TEST_F(Outline, TitleModesAndLineNumbers)
{
    const std::string path = openFixture();
    iup::Ihandle* t = tree(path);
    iup::Ihandle* lineToggle = iup::GetDialogChild(mainDialog, "button_OutlineShowLinenum");
    iup::Ihandle* prButton = iup::GetDialogChild(mainDialog, "button_OutlinePR");
    ASSERT_TRUE(lineToggle && prButton);
    iup::SetAttribute(lineToggle, "VALUE", "ON");
    const int alias = idOf(t, "Num : int");
    const int anon = idOf(t, "-Anonymous-");
    panel().changePR(t);
    const int foo = idOf(t, "foo(int a) : int .... [14]");
    ASSERT_GT(foo, 0);

    struct Case
    {
        std::string image, foo, cls, ctor, alias;
    } modes[] = {
        {"icon_show_p", "foo(int a)", "Foo", "this(int v)", "Num"},
        {"icon_show_r", "foo : int", "Foo", "this", "Num"},
        {"icon_show_nopr", "foo", "Foo", "this", "Num"},
        {"icon_show_pr", "foo(int a) : int", "Foo", "this(int v)", "Num"},
    };
    const int cls = idOf(t, "Foo .... [7]"), ctor = idOf(t, "this(int v) .... [11]");
    ASSERT_GT(cls, 0);
    ASSERT_GT(alias, 0);
    for (const auto& m : modes) {
        // Through the button, as the user asks for the next mode.
        QWidget* button = iup::widgetOf(prButton);
        ASSERT_TRUE(button);
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        EXPECT_EQ(iup::GetAttribute(prButton, "IMAGE"), m.image);
        EXPECT_EQ(iup::GetAttributeId(t, "TITLE", foo), m.foo + " .... [14]");
        EXPECT_EQ(iup::GetAttributeId(t, "TITLE", cls), m.cls + " .... [7]");
        EXPECT_EQ(iup::GetAttributeId(t, "TITLE", ctor), m.ctor + " .... [11]");
        // Re-titled aliases show their names only, an anonymous enum nothing.
        EXPECT_EQ(iup::GetAttributeId(t, "TITLE", alias), m.alias + " .... [22]");
        EXPECT_EQ(iup::GetAttributeId(t, "TITLE", anon), " .... [6]");
    }
    EXPECT_EQ(panel().getShowPRMode(), 0);

    // Without line numbers the items read their titles from their nodes: the view must
    // still hear that every title changed with the mode.
    iup::SetAttribute(lineToggle, "VALUE", "OFF");
    panel().changePR(t);
    QCoreApplication::processEvents(); // the items reach the view
    auto* view = qobject_cast<QTreeView*>(iup::widgetOf(t));
    ASSERT_TRUE(view && view->model());
    QSignalSpy changed(view->model(), &QAbstractItemModel::dataChanged);
    QWidget* button = iup::widgetOf(prButton);
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    QCoreApplication::processEvents();
    EXPECT_EQ(iup::GetAttributeId(t, "TITLE", foo), "foo(int a)");
    EXPECT_FALSE(changed.isEmpty());
}

TEST_F(Outline, SearchListFiltersAndJumpsToTheDeclaration)
{
    const std::string path = openFixture();
    iup::Ihandle* list = panel().getSearchList();
    iup::Ihandle* headToggle = iup::GetDialogChild(mainDialog, "button_OutlineWholeWord");
    auto names = [&] {
        std::vector<std::string> out;
        for (const CASTnode* n : panel().getSearchNodes())
            out.push_back(n->name);
        return out;
    };
    iup::SetAttribute(list, "VALUE", "  ");
    panel().fillSearchList();
    // Every named declaration: the anonymous enum, the constructor and the destructor have none.
    EXPECT_EQ(names().size(), 14u);
    EXPECT_EQ(iup::GetInt(list, "COUNT"), 14);

    iup::SetAttribute(list, "VALUE", "MA");
    panel().fillSearchList();
    EXPECT_EQ(names(), (std::vector<std::string>{"main", "format"}));
    EXPECT_EQ(iup::GetAttributeId(list, "IMAGE", 1), "IUP_function");
    iup::SetAttribute(headToggle, "VALUE", "ON");
    panel().fillSearchList();
    EXPECT_EQ(names(), (std::vector<std::string>{"main"}));
    EXPECT_EQ(iup::GetAttribute(list, "VALUE"), "main");

    // Chosen with the mouse: the declaration's line opens and its item is marked.
    lastKeyCode = -1;
    panel().listAction(1);
    EXPECT_EQ(caretLine(path), 20);
    iup::Ihandle* t = tree(path);
    EXPECT_EQ(iup::GetInt(t, "VALUE"), idOf(t, "main() : void"));

    // Esc as the list closes empties it.
    lastKeyCode = iup::K_ESC;
    panel().listClosed();
    EXPECT_TRUE(panel().getSearchNodes().empty());
    EXPECT_EQ(iup::GetAttribute(list, "VALUE"), "");
}

TEST_F(Outline, SearchListIsEmptiedWhenItsTreeIsRebuilt)
{
    const std::string path = openFixture();
    iup::SetAttribute(panel().getSearchList(), "VALUE", "local");
    panel().fillSearchList();
    ASSERT_EQ(panel().getSearchNodes().size(), 1u);
    edit(path, "// x\n");
    ASSERT_TRUE(saveAndReparse(doc(path)));
    EXPECT_TRUE(panel().getSearchNodes().empty());
    lastKeyCode = -1;
    panel().listAction(1); // nothing left to jump to
    panel().jumpToSelection();
}

TEST_F(Outline, DoubleClickOpensTheLine)
{
    const std::string path = openFixture();
    iup::Ihandle* t = tree(path);
    iup::SetInt(t, "VALUE", 0);
    send(sci(path), Sci::SCI_GOTOPOS, 0);
    iup::Flush();
    auto* view = qobject_cast<QTreeView*>(iup::widgetOf(t));
    ASSERT_TRUE(view);
    const int id = idOf(t, "foo(int a) : int");
    const QAbstractItemModel* m = view->model();
    const QModelIndex root = m->index(0, 0);
    QModelIndex item;
    for (int i = 0; i < m->rowCount(root); ++i)
        if (m->index(i, 0, root).data().toString() == "foo(int a) : int")
            item = m->index(i, 0, root);
    ASSERT_TRUE(item.isValid());
    view->scrollTo(item);
    const QPoint at = view->visualRect(item).center();
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
    iup::Flush();
    EXPECT_EQ(caretLine(path), 14);
    EXPECT_EQ(iup::GetAttributeId(t, "MARKED", id), "YES");
}

TEST_F(Outline, CollapseButtonFoldsTheSelectedDepth)
{
    const std::string path = openFixture();
    iup::Ihandle* t = tree(path);
    const int foo = idOf(t, "foo(int a) : int"), cls = idOf(t, "Foo");
    iup::SetInt(t, "VALUE", foo);
    panel().collapse();
    EXPECT_EQ(iup::GetAttributeId(t, "STATE", foo), "COLLAPSED");
    EXPECT_EQ(iup::GetAttributeId(t, "STATE", cls), "COLLAPSED");
    panel().collapse();
    EXPECT_EQ(iup::GetAttributeId(t, "STATE", cls), "EXPANDED");
    iup::SetInt(t, "VALUE", 0);
    panel().collapse(); // at the root: everything closes
    EXPECT_EQ(iup::GetAttributeId(t, "STATE", 0), "COLLAPSED");
}

// The re-parse after a save runs apart from the window: the save returns with
// the old tree in place, and only the newest parse of the text still shown
// replaces it.
TEST_F(Outline, ReparseAfterASaveArrivesLaterAndOnlyForTheTextShown)
{
    const std::string path = openFixture();
    edit(path, "int one;\n");
    ASSERT_TRUE(saveDocument(doc(path)));
    edit(path, "int two;\n");
    ASSERT_TRUE(saveAndReparse(doc(path)));
    EXPECT_EQ(idOf(tree(path), "two : int"), 1);
    EXPECT_EQ(idOf(tree(path), "one : int"), 2);
    EXPECT_EQ(nodeAt(tree(path), 0), cachedParseTree(path).get());
    EXPECT_EQ(iup::GetChildCount(panel().getZBoxHandle()), 1);

    // Typed into before the parse arrives: the tree that the edits moved stays.
    const CASTtree shown = cachedParseTree(path);
    iup::Ihandle* shownTree = tree(path);
    edit(path, "int three;\n");
    ASSERT_TRUE(saveDocument(doc(path)));
    edit(path, "int four;\n");
    platform::joinWorkers();
    iup::Flush();
    EXPECT_EQ(cachedParseTree(path), shown);
    EXPECT_EQ(tree(path), shownTree);

    // Closed before it arrives: nothing is shown for it, and the tree of the older text
    // does not stay as the file's.
    edit(path, "int five;\n");
    ASSERT_TRUE(saveDocument(doc(path)));
    Answers answers;
    answers.button = 2;
    closeDocument(path);
    platform::joinWorkers();
    iup::Flush();
    EXPECT_EQ(tree(path), nullptr);
    EXPECT_EQ(cachedParseTree(path), nullptr);
}

// The re-parse the user asks for (the outline's refresh button) runs apart from the window as
// the save's does, on the text as it stands, saved or not.
TEST_F(Outline, ReparseOnRequestArrivesLaterAndOnlyForTheTextShown)
{
    const std::string path = openFixture();
    QWidget* button = iup::widgetOf(iup::GetDialogChild(mainDialog, "button_OutlineRefresh"));
    ASSERT_TRUE(button);
    auto reparse = [&] { QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center()); };

    edit(path, "int one;\n");
    const CASTtree before = cachedParseTree(path);
    iup::Ihandle* beforeTree = tree(path);
    reparse();
    EXPECT_EQ(cachedParseTree(path), before);
    EXPECT_EQ(tree(path), beforeTree);
    platform::joinWorkers();
    iup::Flush();
    EXPECT_EQ(idOf(tree(path), "one : int"), 1);
    EXPECT_EQ(nodeAt(tree(path), 0), cachedParseTree(path).get());
    EXPECT_EQ(panel().getActiveTree(), tree(path));
    EXPECT_EQ(iup::GetChildCount(panel().getZBoxHandle()), 1);
    EXPECT_TRUE(doc(path)->isModified());

    // Typed into before the parse arrives: the tree that the edits moved stays.
    const CASTtree shown = cachedParseTree(path);
    iup::Ihandle* shownTree = tree(path);
    reparse();
    edit(path, "int two;\n");
    platform::joinWorkers();
    iup::Flush();
    EXPECT_EQ(cachedParseTree(path), shown);
    EXPECT_EQ(tree(path), shownTree);

    // Closed before it arrives: nothing is shown for it.
    reparse();
    Answers answers;
    answers.button = 2;
    closeDocument(path);
    platform::joinWorkers();
    iup::Flush();
    EXPECT_EQ(tree(path), nullptr);
    EXPECT_EQ(iup::GetChildCount(panel().getZBoxHandle()), 0);
}

// A big outline fills over several turns of the event loop, hidden, while the
// old one stays shown; typing meanwhile drops the half-filled one.
TEST_F(Outline, BigReparsedOutlineFillsInSlicesBehindTheShownOne)
{
    std::string text = "module big;\n";
    for (int i = 0; i < 50000; ++i)
        text += "int f" + std::to_string(i) + "() { return " + std::to_string(i) + "; }\n";
    const std::string path = file("big.d", text);
    ASSERT_TRUE(openFile(path, -1));
    iup::Ihandle* zbox = panel().getZBoxHandle();
    for (bool typeMidway : {false, true}) {
        SCOPED_TRACE(typeMidway ? "typed into midway" : "left alone");
        iup::Ihandle* shown = tree(path);
        const CASTtree before = cachedParseTree(path);
        edit(path, "int g;\n");
        ASSERT_TRUE(saveDocument(doc(path)));
        platform::joinWorkers();
        QCoreApplication::processEvents(); // the parse arrives, the first slice goes in
        ASSERT_EQ(iup::GetChildCount(zbox), 2) << "filled in one go";
        EXPECT_EQ(panel().getActiveTree(), shown);
        EXPECT_EQ(cachedParseTree(path), before);
        if (typeMidway) edit(path, "int h;\n");
        for (int turn = 0; turn < 1000 && iup::GetChildCount(zbox) == 2; ++turn)
            QCoreApplication::processEvents();
        ASSERT_EQ(iup::GetChildCount(zbox), 1);
        if (typeMidway) {
            EXPECT_EQ(tree(path), shown);
            EXPECT_EQ(cachedParseTree(path), before);
        } else {
            EXPECT_NE(tree(path), shown);
            EXPECT_EQ(panel().getActiveTree(), tree(path));
            EXPECT_EQ(nodeAt(tree(path), 0), cachedParseTree(path).get());
            EXPECT_EQ(iup::GetInt(tree(path), "COUNT"), 50002);
        }
    }
}

// A file big enough opens at once with an empty outline tree; its tree comes from a worker
// and stands for the document only while the document holds the text it was read from.
TEST_F(Outline, ABigFileOpensBeforeItsTreeWhichArrivesLater)
{
    // A small file still has its tree the moment it opens.
    const std::string small = openFixture();
    ASSERT_TRUE(cachedParseTree(small));
    EXPECT_EQ(nodeAt(tree(small), 0), cachedParseTree(small).get());

    std::string text = "module big;\nint caller() { return f7(); }\n";
    int functions = 0;
    for (; text.size() < kParseOpenOnWorkerBytes; ++functions) {
        const std::string n = std::to_string(functions);
        text += "int f" + n + "() { return " + n + "; }\n";
    }
    const std::string path = file("big.d", text);
    iup::Ihandle* zbox = panel().getZBoxHandle();
    auto settle = [](const std::function<bool()>& done) {
        for (int turn = 0; turn < 5000 && !done(); ++turn) {
            platform::joinWorkers();
            QCoreApplication::processEvents();
        }
    };
    auto openedWithoutTree = [&] {
        ASSERT_TRUE(openFile(path, -1));
        EXPECT_EQ(cachedParseTree(path), nullptr);
        ASSERT_TRUE(tree(path));
        EXPECT_EQ(iup::GetInt(tree(path), "COUNT"), 1);
        EXPECT_EQ(panel().getActiveTree(), tree(path));
    };
    Answers answers;
    answers.button = 2; // no save at a close

    // Closed before the tree arrives: nothing shows for it and no tree stays.
    openedWithoutTree();
    closeDocument(path);
    settle([] { return false; });
    EXPECT_EQ(tree(path), nullptr);
    EXPECT_EQ(cachedParseTree(path), nullptr);
    EXPECT_EQ(iup::GetChildCount(zbox), 1);

    // Meanwhile the lookups and the outline's commands find nothing to work on; the tree
    // that arrives is the cache's and the outline's, and stands for the file at the close.
    openedWithoutTree();
    const auto caretAtCall = static_cast<std::intptr_t>(text.find("f7()") + 1);
    send(sci(path), Sci::SCI_GOTOPOS, caretAtCall);
    toDefinitionAndType(CaretLookup::Definition);
    EXPECT_EQ(caretLine(path), 2);
    panel().collapse();
    for (int mode = 0; mode < 4; ++mode)
        panel().nextPRMode(); // round to where it was
    panel().fillSearchList();
    settle([&] { return cachedParseTree(path) != nullptr; });
    ASSERT_TRUE(cachedParseTree(path));
    EXPECT_EQ(nodeAt(tree(path), 0), cachedParseTree(path).get());
    EXPECT_EQ(iup::GetInt(tree(path), "COUNT"), functions + 2);
    EXPECT_EQ(panel().getActiveTree(), tree(path));
    EXPECT_EQ(iup::GetChildCount(zbox), 2);
    send(sci(path), Sci::SCI_GOTOPOS, caretAtCall);
    toDefinitionAndType(CaretLookup::Definition);
    EXPECT_EQ(caretLine(path), 10);
    const CASTtree read = cachedParseTree(path);
    closeDocument(path);
    EXPECT_EQ(cachedParseTree(path), read);

    // Typed into before the tree arrives: the text as typed is parsed, and its tree, no
    // file's, goes at the close. (The file changed on disk, so the kept tree is not used.)
    docs::writeBytes(path, text + "int more;\n");
    openedWithoutTree();
    edit(path, "int typed;\n");
    settle([&] { return cachedParseTree(path) != nullptr; });
    ASSERT_TRUE(cachedParseTree(path));
    EXPECT_EQ(nodeAt(tree(path), 0), cachedParseTree(path).get());
    EXPECT_EQ(idOf(tree(path), "typed : int"), 1);
    EXPECT_EQ(iup::GetInt(tree(path), "COUNT"), functions + 4);
    closeDocument(path);
    EXPECT_EQ(cachedParseTree(path), nullptr);

    // Typed into again while the text as typed is parsed: that parse is dropped and the text as
    // it stands now is parsed in turn, so the tree still comes.
    openedWithoutTree();
    edit(path, "int typed;\n");
    platform::joinWorkers();
    QCoreApplication::processEvents(); // the open's parse lands and the typed text's starts
    edit(path, "int again;\n");
    settle([&] { return cachedParseTree(path) != nullptr; });
    ASSERT_TRUE(cachedParseTree(path));
    EXPECT_EQ(nodeAt(tree(path), 0), cachedParseTree(path).get());
    EXPECT_GT(idOf(tree(path), "again : int"), 0);
    closeDocument(path);
}

TEST_F(Outline, DocumentActionsKeepTheCacheAndTheOutlineInStep)
{
    const std::string path = openFixture();
    CASTtree first = cachedParseTree(path);
    ASSERT_TRUE(first);
    iup::Ihandle* oldTree = tree(path);

    // Saving re-parses: a new tree in the cache and a new outline tree, shown.
    edit(path, "int added;\n");
    ASSERT_TRUE(saveAndReparse(doc(path)));
    CASTtree second = cachedParseTree(path);
    EXPECT_NE(second, first);
    EXPECT_FALSE(iup::IsAlive(oldTree));
    EXPECT_EQ(panel().getActiveTree(), tree(path));
    EXPECT_EQ(idOf(tree(path), "added : int"), 1);
    EXPECT_EQ(iup::GetChildCount(panel().getZBoxHandle()), 1);

    // A second document gets its own tree; switching tabs shows each one.
    const std::string other = file("other.d", "module other;\nint o;\n");
    ASSERT_TRUE(openFile(other, -1));
    EXPECT_EQ(panel().getActiveTree(), tree(other));
    // Saving a document in the background keeps the active one's tree shown.
    edit(path, "int more;\n");
    ASSERT_TRUE(saveAndReparse(doc(path)));
    EXPECT_EQ(panel().getActiveTree(), tree(other));
    EXPECT_EQ(idOf(tree(path), "more : int"), 1);
    ASSERT_TRUE(openFile(path, -1));
    EXPECT_EQ(panel().getActiveTree(), tree(path));

    // Closing a named file drops its outline tree but keeps its parse tree.
    Answers answers;
    answers.button = 2;
    closeDocument(other);
    EXPECT_EQ(tree(other), nullptr);
    EXPECT_TRUE(cachedParseTree(other));

    // A renamed document is parsed and shown under its new path only.
    const std::string moved = (root / "moved.d").string();
    fs::rename(path, moved);
    ASSERT_TRUE(doc(path)->rename(moved));
    EXPECT_EQ(tree(path), nullptr);
    EXPECT_EQ(cachedParseTree(path), nullptr);
    ASSERT_TRUE(tree(moved));
    EXPECT_EQ(panel().getActiveTree(), tree(moved));

    // An untitled document's tree leaves the cache with it.
    ASSERT_TRUE(newDocument("NONAME#3.d", encoding::UTF8, false, "int u;\n", false));
    EXPECT_TRUE(cachedParseTree("NONAME#3.d"));
    EXPECT_EQ(panel().getActiveTree(), tree("NONAME#3.d"));
    closeDocument("NONAME#3.d");
    EXPECT_EQ(cachedParseTree("NONAME#3.d"), nullptr);
    EXPECT_EQ(tree("NONAME#3.d"), nullptr);

    closeDocument(moved);
    EXPECT_EQ(iup::GetChildCount(panel().getZBoxHandle()), 0);
    EXPECT_EQ(iup::GetAttribute(iup::GetDialogChild(mainDialog, "button_OutlinePR"), "VISIBLE"),
              "NO");
}

TEST_F(Outline, ParserOffAndNonDFilesLeaveEverythingAlone)
{
    struct Case
    {
        const char* name;
        bool d;
    } cases[] = {{"notes.txt", false},
                 {"x.D.bak", false},
                 {"Main.D", true},
                 {"a.di", true},
                 {"dir.d/readme", false}};
    for (const auto& c : cases)
        EXPECT_EQ(isDSourcePath(std::string("/p/") + c.name), c.d) << c.name;

    // A file that is not open is read, parsed and cached, with no outline tree.
    const std::string lib = file("lib.d", "module lib;\nint v;\n");
    CASTtree loaded = panel().loadParserTree(lib);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(cachedParseTree(lib), loaded);
    EXPECT_EQ(panel().loadParserTree(lib), loaded);
    EXPECT_EQ(tree(lib), nullptr);

    const std::string txt = file("notes.txt", "int x;\n");
    ASSERT_TRUE(openFile(txt, -1));
    EXPECT_EQ(cachedParseTree(txt), nullptr);
    EXPECT_EQ(tree(txt), nullptr);

    settings.enableparser = "OFF";
    const std::string path = openFixture();
    EXPECT_EQ(cachedParseTree(path), nullptr);
    EXPECT_EQ(tree(path), nullptr);
    EXPECT_FALSE(panel().reparse(doc(path)));
    EXPECT_EQ(panel().parseDocument(path, "int x;"), nullptr);

    // Back on, a document that is open without an outline tree is not re-parsed.
    settings.enableparser = "ON";
    EXPECT_TRUE(panel().reparse(doc(path)));
    EXPECT_EQ(cachedParseTree(path), nullptr);
    EXPECT_EQ(tree(path), nullptr);
}

TEST_F(Outline, ParserTextAndItemPositionsOfALine)
{
    EXPECT_EQ(panel().parserText(""), nullptr);
    auto blank = panel().parserText("   ");
    ASSERT_TRUE(blank);
    EXPECT_TRUE(blank->children.empty());

    const std::string path = openFixture();
    iup::Ihandle* t = tree(path);
    struct Case
    {
        int line;
        std::string itemTitle; // the id it names; empty: 0
        bool inside;
    } cases[] = {
        {15, "foo(int a) : int", true}, // the brace line of foo's body
        {9, "Foo", true},               // a member line of the class
        {20, "main() : void", false},   // removes main, follows the one before it
        {1, "", false},                 // above every declaration
    };
    for (const auto& c : cases) {
        const int before = c.itemTitle.empty() ? 0 : idOf(t, c.itemTitle);
        const int position = panel().insertRemoveTreeNode(c.line);
        if (c.itemTitle.empty())
            EXPECT_EQ(position, 0) << c.line;
        else if (c.inside)
            EXPECT_EQ(position, -before) << c.line;
        else
            EXPECT_EQ(position, idOf(t, "foo(int a) : int")) << c.line;
    }
    EXPECT_EQ(idOf(t, "main() : void"), -1);
    EXPECT_EQ(idOf(t, "x : int"), -1); // line 9's item went with the call above
}

TEST_F(Outline, LiveLineParsingUpdatesTreeAndOutline)
{
    const std::string path = openFixture();
    CASTnode* foo = child(cachedParseTree(path).get(), "foo");
    ASSERT_TRUE(foo);
    auto outlineTitles = [&] {
        std::vector<std::string> out;
        for (const auto& i : items(tree(path)))
            out.push_back(i.title);
        return out;
    };
    auto has = [&](const std::string& title) {
        auto all = outlineTitles();
        return std::find(all.begin(), all.end(), title) != all.end();
    };

    setLine(path, 17, "    int w;");
    liveParseOnKeyRelease(';');
    ASSERT_TRUE(child(foo, "w"));
    EXPECT_EQ(child(foo, "w")->lineNumber, 17);
    iup::Ihandle* t = tree(path);
    const int xItem = idOf(t, "w : int");
    ASSERT_GT(xItem, 0);
    EXPECT_EQ(iup::GetIntId(t, "PARENT", xItem), idOf(t, "foo(int a) : int"));

    // A one-line function with a local: both on the edited line.
    iup::SetAttribute(iup::GetDialogChild(mainDialog, "button_OutlineShowLinenum"), "VALUE", "ON");
    setLine(path, 17, "    void f() { int y; }");
    parseCurrentLine(-1);
    CASTnode* f = child(foo, "f");
    ASSERT_TRUE(f);
    EXPECT_EQ(child(foo, "w"), nullptr);
    EXPECT_EQ(f->endLineNumber, 17);
    ASSERT_TRUE(child(f, "y"));
    EXPECT_EQ(child(f, "y")->lineNumber, 17);
    EXPECT_TRUE(has("f() : void .... [17]"));
    EXPECT_TRUE(has("y : int .... [17]"));
    iup::SetAttribute(iup::GetDialogChild(mainDialog, "button_OutlineShowLinenum"), "VALUE", "OFF");

    // A statement declares nothing: the item goes, the node stays.
    setLine(path, 17, "    x = 2;");
    parseCurrentLine(-1);
    EXPECT_FALSE(has("f() : void .... [17]"));
    EXPECT_TRUE(child(foo, "f"));

    // Blanks only: nothing to parse into; the emptied line removes node and item.
    setLine(path, 17, "    int z;");
    parseCurrentLine(-1);
    ASSERT_TRUE(has("z : int"));
    setLine(path, 17, "");
    parseCurrentLine(-1);
    EXPECT_FALSE(has("z : int"));
    EXPECT_EQ(child(foo, "z"), nullptr);

    // An unclosed function head changes nothing.
    const auto before = outlineTitles();
    setLine(path, 17, "    void g() {");
    parseCurrentLine(-1);
    EXPECT_EQ(outlineTitles(), before);
    EXPECT_EQ(child(foo, "g"), nullptr);
}

TEST_F(Outline, LiveEnterParsesTheSplitLinesOtherKeysNothing)
{
    const std::string path = openFixture();
    CASTnode* foo = child(cachedParseTree(path).get(), "foo");
    setLine(path, 16, "    int p;");
    setLine(path, 17, "    int q;");
    liveParseOnKeyRelease(iup::K_UP);
    EXPECT_TRUE(child(foo, "local"));
    EXPECT_EQ(child(foo, "q"), nullptr);
    liveParseOnKeyRelease(iup::K_CR);
    EXPECT_EQ(child(foo, "local"), nullptr);
    EXPECT_TRUE(child(foo, "p"));
    ASSERT_TRUE(child(foo, "q"));
    EXPECT_EQ(child(foo, "q")->lineNumber, 17);
    EXPECT_GT(idOf(tree(path), "q : int"), idOf(tree(path), "p : int"));

    settings.livelevel = 0;
    setLine(path, 17, "    int r;");
    liveParseOnKeyRelease(';');
    EXPECT_EQ(child(foo, "r"), nullptr);
}

// Real typing: the global key hook re-parses on the release after an edit,
// and a release without an edit leaves the tree alone.
TEST_F(Outline, TypingReparsesThroughTheGlobalKeyHook)
{
    iup::SetGlobal("INPUTCALLBACKS", "YES");
    iup::SetFunction("GLOBALKEYPRESS_CB", globalKeyPress_cb);
    settings.parsertrigger = 0; // no completion worker to wait for
    const std::string path = openFixture();
    CASTnode* foo = child(cachedParseTree(path).get(), "foo");
    ASSERT_TRUE(foo);
    iup::Ihandle* s = sci(path);
    send(s, Sci::SCI_GOTOPOS, send(s, Sci::SCI_POSITIONFROMLINE, 16));
    QWidget* w = iup::scintillaWidget(s);
    w->setFocus();
    QTest::keyClicks(w, "int w;");
    ASSERT_TRUE(child(foo, "w"));
    EXPECT_EQ(child(foo, "w")->lineNumber, 17);
    EXPECT_TRUE(liveParseHold);

    // A change made by code is no edit of the user's: the next release
    // re-parses nothing until a key really changes the text.
    setLine(path, 17, "    int v;");
    QTest::keyClick(w, Qt::Key_Left);
    EXPECT_EQ(child(foo, "v"), nullptr);
    send(s, Sci::SCI_LINEEND);
    QTest::keyClick(w, Qt::Key_Space);
    EXPECT_TRUE(child(foo, "v"));
    iup::SetFunction("GLOBALKEYPRESS_CB", iup::Callback{});
    iup::SetGlobal("INPUTCALLBACKS", "NO");
}

// An unfinished expression typed into a body and saved costs that body only: what
// follows it stays in the outline.
TEST_F(Outline, AnUnfinishedExpressionTypedAndSavedKeepsWhatFollows)
{
    iup::SetGlobal("INPUTCALLBACKS", "YES");
    iup::SetFunction("GLOBALKEYPRESS_CB", globalKeyPress_cb);
    iup::SetCallback(mainDialog, "K_ANY", mainDialog_K_ANY);
    settings.parsertrigger = 0; // no completion list over the typing
    const std::string path = openFixture();
    iup::Ihandle* s = sci(path);
    send(s, Sci::SCI_GOTOPOS, send(s, Sci::SCI_POSITIONFROMLINE, 16));
    QWidget* w = iup::scintillaWidget(s);
    w->setFocus();
    QTest::keyClicks(w, "    x.");
    QTest::keyClick(w, Qt::Key_S, Qt::ControlModifier);
    iup::Flush();
    EXPECT_NE(docs::readBytes(path).find("    x.\n"), std::string::npos);

    std::vector<Item> all = items(tree(path));
    const std::vector<Item> tail(all.end() - std::min<size_t>(all.size(), 5), all.end());
    const std::vector<Item> want = {
        {1, "foo(int a) : int", "IUP_function"}, {2, "local : int", "IUP_variable"},
        {1, "main() : void", "IUP_function"},    {1, "format() : void", "IUP_function"},
        {1, "Num : int", "IUP_alias"},
    };
    EXPECT_EQ(tail, want);
    EXPECT_EQ(nodeAt(tree(path), idOf(tree(path), "foo(int a) : int"))->endLineNumber, 19);
    iup::SetCallback(mainDialog, "K_ANY", iup::Callback{});
    iup::SetFunction("GLOBALKEYPRESS_CB", iup::Callback{});
    iup::SetGlobal("INPUTCALLBACKS", "NO");
}

TEST_F(Outline, AddedAndRemovedLinesMoveTheDeclarationsBelow)
{
    const std::string path = openFixture();
    CASTnode* rootNode = cachedParseTree(path).get();
    CASTnode* foo = child(rootNode, "foo");
    CASTnode* cls = child(rootNode, "Foo");
    iup::Ihandle* s = sci(path);
    // Two lines in front of foo's head: the emptied line moves with it.
    iup::ScintillaSendMessage(s, Sci::SCI_INSERTTEXT, send(s, Sci::SCI_POSITIONFROMLINE, 13),
                              "\n\n");
    EXPECT_EQ(foo->lineNumber, 16);
    EXPECT_EQ(foo->endLineNumber, 21);
    EXPECT_EQ(cls->endLineNumber, 13);
    // A line broken inside foo's body: foo grows, what follows moves.
    iup::ScintillaSendMessage(s, Sci::SCI_INSERTTEXT, send(s, Sci::SCI_GETLINEENDPOSITION, 17),
                              "\n");
    EXPECT_EQ(foo->lineNumber, 16);
    EXPECT_EQ(foo->endLineNumber, 22);
    EXPECT_EQ(child(foo, "local")->lineNumber, 18);
    EXPECT_EQ(child(rootNode, "main")->lineNumber, 23);
    // Removed again.
    send(s, Sci::SCI_DELETERANGE, send(s, Sci::SCI_POSITIONFROMLINE, 13), 2);
    EXPECT_EQ(foo->lineNumber, 14);
    EXPECT_EQ(child(rootNode, "main")->lineNumber, 21);
    EXPECT_EQ(rootNode->endLineNumber, kRootClosedTail);
}

TEST_F(Outline, LiveLineParsingWithoutOutlineUpdatesLeavesNoItemOnAFreedNode)
{
    settings.updateoutlinelive = "OFF";
    const std::string path = openFixture();
    iup::Ihandle* t = tree(path);
    ASSERT_GT(idOf(t, "local : int"), 0);
    setLine(path, 16, "    int renamed;");
    parseCurrentLine(16);
    CASTnode* foo = child(cachedParseTree(path).get(), "foo");
    EXPECT_TRUE(child(foo, "renamed"));
    EXPECT_EQ(child(foo, "local"), nullptr);
    // The old node is gone from the tree, and so is its item.
    EXPECT_EQ(idOf(t, "local : int"), -1);
    panel().nextPRMode(); // re-titles every item: reads every item's node
    const CASTnode* rootNode = cachedParseTree(path).get();
    for (int id = 1; id < iup::GetInt(t, "COUNT"); ++id) {
        const CASTnode* up = nodeAt(t, id);
        while (up->father)
            up = up->father;
        EXPECT_EQ(up, rootNode) << iup::GetAttributeId(t, "TITLE", id);
    }
}

TEST_F(Outline, LiveBlockParsingReplacesTheMethod)
{
    settings.livelevel = 2;
    const std::string path = openFixture();
    // Inside bar's body, a brace in a string after the caret is no block end.
    setLine(path, 10, "    protected void bar(int a) { int q; string s = \"}\"; }");
    send(sci(path), Sci::SCI_GOTOPOS,
         send(sci(path), Sci::SCI_POSITIONFROMLINE, 9) + 36); // after "int q;"
    liveParseOnKeyRelease(';');
    CASTnode* cls = child(cachedParseTree(path).get(), "Foo");
    ASSERT_TRUE(cls);
    CASTnode* bar = child(cls, "bar");
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->lineNumber, 10);
    EXPECT_TRUE(child(bar, "q"));
    EXPECT_TRUE(child(bar, "s"));
    int barCount = 0;
    for (auto& c : cls->children)
        barCount += c->name == "bar";
    EXPECT_EQ(barCount, 1);
    iup::Ihandle* t = tree(path);
    const int barItem = idOf(t, "bar(int a) : void");
    ASSERT_GT(barItem, 0);
    EXPECT_EQ(iup::GetIntId(t, "PARENT", barItem), idOf(t, "Foo"));
    EXPECT_GT(idOf(t, "q : int"), barItem);
}

TEST_F(Outline, LiveBlockParsingAtModuleLevelReparsesTheDocument)
{
    settings.livelevel = 2;
    const std::string path = openFixture();
    CASTtree before = cachedParseTree(path);
    // After the last block: no brace block holds the caret.
    setLine(path, 22, "alias Num = int; int between;");
    liveParseOnKeyRelease(';');
    CASTtree after = cachedParseTree(path);
    EXPECT_NE(after, before);
    EXPECT_TRUE(child(after.get(), "between"));
    EXPECT_GT(idOf(tree(path), "between : int"), 0);
}

TEST_F(Outline, RealLibraryModule)
{
    const std::string path = "/usr/lib/ldc/x86_64-linux-gnu/include/d/std/array.d";
    ASSERT_TRUE(fs::exists(path));
    ASSERT_TRUE(openFile(path, -1));
    iup::Ihandle* t = tree(path);
    ASSERT_TRUE(t);
    EXPECT_EQ(iup::GetAttributeId(t, "TITLE", 0), "std.array");
    EXPECT_GT(iup::GetInt(t, "COUNT"), 100);
    // Every item points at a node of the cached tree, at the line it shows.
    const CASTnode* rootNode = cachedParseTree(path).get();
    for (int id = 1; id < iup::GetInt(t, "COUNT"); ++id) {
        const CASTnode* n = nodeAt(t, id);
        ASSERT_TRUE(n);
        const CASTnode* up = n;
        while (up->father)
            up = up->father;
        ASSERT_EQ(up, rootNode);
    }
    iup::SetAttribute(panel().getSearchList(), "VALUE", "split");
    iup::SetAttribute(iup::GetDialogChild(mainDialog, "button_OutlineWholeWord"), "VALUE", "ON");
    panel().fillSearchList();
    ASSERT_FALSE(panel().getSearchNodes().empty());
    for (const CASTnode* n : panel().getSearchNodes())
        EXPECT_EQ(n->name.rfind("split", 0), 0u) << n->name;
    const int line = panel().getSearchNodes().front()->lineNumber;
    lastKeyCode = -1;
    panel().listAction(1);
    EXPECT_EQ(caretLine(path), line);
}

} // namespace

// What the tree's view shows is the tree: the same rows in the same order,
// every branch with children open, also after the live edits of a line.
TEST_F(Outline, TheViewShowsTheItemsOpenAndInOrder)
{
    const std::string path = openFixture();
    iup::Ihandle* t = tree(path);
    auto* view = qobject_cast<QTreeView*>(iup::widgetOf(t));
    ASSERT_TRUE(view);
    auto rows = [&] {
        std::vector<std::string> out;
        std::function<void(const QModelIndex&, int)> walk = [&](const QModelIndex& parent,
                                                                int depth) {
            for (int r = 0; r < view->model()->rowCount(parent); ++r) {
                const QModelIndex i = view->model()->index(r, 0, parent);
                out.push_back(std::to_string(depth) + " " + i.data().toString().toStdString() +
                              (view->model()->rowCount(i) > 0 && !view->isExpanded(i) ? " +" : ""));
                walk(i, depth + 1);
            }
        };
        walk({}, 0);
        return out;
    };
    auto byIds = [&] {
        std::vector<std::string> out;
        for (int id = 0; id < iup::GetInt(t, "COUNT"); ++id)
            out.push_back(iup::GetAttributeId(t, "DEPTH", id) + " " +
                          iup::GetAttributeId(t, "TITLE", id) +
                          (iup::GetIntId(t, "CHILDCOUNT", id) > 0 &&
                                   iup::GetAttributeId(t, "STATE", id) != "EXPANDED"
                               ? " +"
                               : ""));
        return out;
    };
    iup::Flush();
    const auto shown = rows();
    EXPECT_EQ(shown, byIds());
    EXPECT_EQ(std::count_if(shown.begin(), shown.end(),
                            [](const std::string& r) { return r.ends_with(" +"); }),
              0); // everything open
    EXPECT_EQ(shown[0], "0 fix");
    EXPECT_EQ(shown[8], "1 Foo");
    EXPECT_EQ(shown[9], "2 x : int");

    // A declaration edited in its place, one added on an empty line.
    setLine(path, 16, "    long renamed;");
    parseCurrentLine(-1);
    setLine(path, 17, "    int w;");
    parseCurrentLine(-1);
    iup::Flush();
    EXPECT_EQ(rows(), byIds());
    const int foo = idOf(t, "foo(int a) : int");
    EXPECT_EQ(iup::GetAttributeId(t, "TITLE", foo + 1), "renamed : long");
    EXPECT_EQ(iup::GetAttributeId(t, "TITLE", foo + 2), "w : int");
    EXPECT_EQ(iup::GetAttributeId(t, "STATE", foo), "EXPANDED");
}

// The block around a position: braces in strings and comments do not count, and
// the walk out of inner blocks stops at the head line asked for.
TEST_F(Outline, BraceBlockRangeOfAHeadLine)
{
    const std::string text = "struct A {\n"                       // 1
                             "  void f() {\n"                     // 2
                             "    string s = \"{\"; // {\n"       // 3
                             "    if (x) { string t = \"}\"; }\n" // 4
                             "  }\n"                              // 5
                             "}\n";                               // 6
    const std::string path = file("range.d", text);
    ASSERT_TRUE(openFile(path, -1));
    iup::Ihandle* s = sci(path);
    send(s, Sci::SCI_COLOURISE, 0, -1);
    const auto at = [&](int line, const std::string& piece) {
        const auto start = send(s, Sci::SCI_POSITIONFROMLINE, line - 1);
        const std::string lineText = iup::GetAttributeId(s, "LINE", line - 1);
        return static_cast<int>(start) + static_cast<int>(lineText.find(piece));
    };
    const int inY = at(4, "string t");
    struct Case
    {
        int head;
        bool found;
        int open, close;
    };
    const int end = static_cast<int>(text.size()) - 1;
    for (const Case& c :
         {Case{2, true, at(2, "{"), at(5, "}")}, Case{1, true, at(1, "{"), at(6, "}")},
          Case{4, true, at(4, "{"), at(4, "; }") + 2}, Case{3, false, 0, end}}) {
        int open = -1, close = -1;
        EXPECT_EQ(getBraceBlockRange(s, inY, c.head, open, close), c.found) << c.head;
        EXPECT_EQ(open, c.open) << c.head;
        EXPECT_EQ(close, c.close) << c.head;
    }
}

// The block range agrees with the walk done by the control's own brace match, on
// nested and sibling blocks whose braces carry mixed styles and lie partly beyond
// the styled text, as they do after an edit.
TEST_F(Outline, BraceBlockRangeAgreesWithTheControlsBraceMatch)
{
    std::mt19937 random(7);
    std::string text;
    for (int i = 0; i < 300; ++i) {
        const int r = static_cast<int>(random() % 6);
        text += r < 2 ? "void f() {\n" : r < 4 ? "}\n" : r == 4 ? "int x;\n" : "{ }\n";
    }
    const std::string path = file("mixed.d", text);
    ASSERT_TRUE(openFile(path, -1));
    iup::Ihandle* s = sci(path);
    const int length = static_cast<int>(text.size());
    const auto headLine = [&](int pos) {
        int p = pos - 1;
        while (p >= 0 && std::string(" \t\r\n").find(text[p]) != std::string::npos)
            --p;
        return static_cast<int>(send(s, Sci::SCI_LINEFROMPOSITION, std::max(p, 0))) + 1;
    };
    const auto reference = [&](int pos, int head, int& open, int& close) {
        const auto match = [&](int at) {
            return static_cast<int>(send(s, Sci::SCI_BRACEMATCH, at, 0));
        };
        open = 0;
        close = searchTextSkipComments(s, pos, "}", true, Sci::SCFIND_WHOLEWORD);
        if (close >= 0) open = match(close);
        if (close >= 0 && open >= 0 && open < close) {
            int h = headLine(open);
            while (head < h) {
                const int o =
                    searchTextSkipComments(s, open - 1, "{", false, Sci::SCFIND_WHOLEWORD);
                if (o < 0) break;
                const int c = match(o);
                if (c < 0) break;
                open = o;
                close = c;
                h = headLine(open);
            }
            if (h == head) return true;
        }
        open = 0;
        close = length - 1;
        return false;
    };
    for (int round = 0; round < 300; ++round) {
        // Styles on every byte up to a point, none after it; one brace in eight differs.
        const int styled = static_cast<int>(random() % static_cast<unsigned>(length));
        send(s, Sci::SCI_STARTSTYLING, 0, 0);
        for (int p = 0; p < styled; ++p) {
            const int style = text[p] != '{' && text[p] != '}' ? 0 : random() % 8 == 0 ? 5 : 13;
            send(s, Sci::SCI_SETSTYLING, 1, style);
        }
        const int pos = static_cast<int>(random() % static_cast<unsigned>(length));
        const int head = 1 + static_cast<int>(random() % 300);
        int open = -1, close = -1, wantOpen = -1, wantClose = -1;
        const bool want = reference(pos, head, wantOpen, wantClose);
        EXPECT_EQ(getBraceBlockRange(s, pos, head, open, close), want) << round;
        EXPECT_EQ(open, wantOpen) << round;
        EXPECT_EQ(close, wantClose) << round;
    }
}

// Sources nested far past any real one open, take a key at their start with block
// parsing on and save, with an outline no deeper than a parse goes.
TEST_F(Outline, DeepNestingOpensTypesAndSaves)
{
    using nested::Kind;
    iup::SetGlobal("INPUTCALLBACKS", "YES");
    iup::SetFunction("GLOBALKEYPRESS_CB", globalKeyPress_cb);
    settings.parsertrigger = 0; // no completion worker to wait for
    settings.livelevel = 2;
    const auto deepestItem = [](iup::Ihandle* t) {
        int deepest = 0;
        for (int id = 0; id < iup::GetInt(t, "COUNT"); ++id)
            deepest = std::max(deepest, iup::GetIntId(t, "DEPTH", id));
        return deepest;
    };
    for (Kind kind : {Kind::Struct, Kind::Function, Kind::Version}) {
        for (int levels : {30000, 5000}) {
            SCOPED_TRACE(std::string(nested::name(kind)) + " " + std::to_string(levels));
            const std::string path = file("deep" + std::to_string(static_cast<int>(kind)) + "_" +
                                              std::to_string(levels) + ".d",
                                          nested::source(kind, levels));
            ASSERT_TRUE(openFile(path, -1));
            iup::Flush();
            iup::Ihandle* t = tree(path);
            ASSERT_TRUE(t);
            EXPECT_GT(deepestItem(t), 1000);
            EXPECT_LE(deepestItem(t), kMaxTreeDepth);

            iup::Ihandle* s = sci(path);
            send(s, Sci::SCI_GOTOPOS, 0);
            QWidget* w = iup::scintillaWidget(s);
            w->setFocus();
            QTest::keyClicks(w, "x\r");
            iup::Flush();
            EXPECT_LE(deepestItem(tree(path)), kMaxTreeDepth);

            saveFile_cb(nullptr);
            iup::Flush();
            EXPECT_FALSE(doc(path)->isModified());
            const std::string saved = docs::readBytes(path);
            EXPECT_TRUE(saved.starts_with("x\r\n") || saved.starts_with("x\n"));
            EXPECT_TRUE(saved.ends_with("}\nint after;\n"));
        }
    }
    iup::SetFunction("GLOBALKEYPRESS_CB", iup::Callback{});
    iup::SetGlobal("INPUTCALLBACKS", "NO");
}

// One line nested nearly as deep as a parse goes, typed inside a deep type with line
// parsing on: the tree and its outline stay within the limit, while a shallow line
// still goes in live.
TEST_F(Outline, ADeepLineTypedIntoADeepScopeStaysWithinTheLimit)
{
    iup::SetGlobal("INPUTCALLBACKS", "YES");
    iup::SetFunction("GLOBALKEYPRESS_CB", globalKeyPress_cb);
    settings.parsertrigger = 0; // no completion worker to wait for
    const auto depth = [](const CASTnode* root) {
        int deepest = 0;
        std::vector<std::pair<const CASTnode*, int>> stack{{root, 0}};
        while (!stack.empty()) {
            const auto [n, d] = stack.back();
            stack.pop_back();
            deepest = std::max(deepest, d);
            for (const auto& c : n->children)
                stack.push_back({c.get(), d + 1});
        }
        return deepest;
    };
    const auto deepestItem = [](iup::Ihandle* t) {
        int deepest = 0;
        for (int id = 0; id < iup::GetInt(t, "COUNT"); ++id)
            deepest = std::max(deepest, iup::GetIntId(t, "DEPTH", id));
        return deepest;
    };
    const int levels = kMaxTreeDepth / 4;
    const int innerLine = levels + 1;
    const std::string path = file("deepline.d", nested::source(nested::Kind::Struct, levels));
    ASSERT_TRUE(openFile(path, -1));
    iup::Flush();
    ASSERT_EQ(depth(cachedParseTree(path).get()), levels + 1);
    QWidget* w = iup::scintillaWidget(sci(path));
    w->setFocus();

    setLine(path, innerLine, "struct Q { int q; ");
    QTest::keyClicks(w, "}");
    EXPECT_EQ(depth(cachedParseTree(path).get()), levels + 2);

    std::string line;
    for (int i = 0; i < kMaxTreeDepth - 1000; ++i)
        line += "version(W" + std::to_string(i) + ") ";
    setLine(path, innerLine, line + "int z");
    QTest::keyClicks(w, ";");
    iup::Flush();
    EXPECT_GT(depth(cachedParseTree(path).get()), levels + 2);
    EXPECT_LE(depth(cachedParseTree(path).get()), kMaxTreeDepth);
    EXPECT_LE(deepestItem(tree(path)), kMaxTreeDepth);
    iup::SetFunction("GLOBALKEYPRESS_CB", iup::Callback{});
    iup::SetGlobal("INPUTCALLBACKS", "NO");
}
