// The main menu and the File commands in the real main window, headless,
// on real files in a temporary folder.
#include "actionManager.h"
#include "layouts/tabDocument.h"
#include "menu.h"

#include "documents_fixture.h"
#include "layouts/customMenu.h"
#include "layouts/debugger.h"
#include "layouts/outlinePanel.h"
#include "parser/parser.h"
#include "platform/paths.h"

#include <QAction>
#include <QApplication>
#include <QTimer>
#include <QToolButton>

namespace {

using docs::Answers;
using docs::readBytes;
namespace fs = std::filesystem;

// "title [image] =value" per item, "-" per separator, "title >" per submenu.
std::vector<std::string> dump(iup::Ihandle* menu)
{
    // Just the direct children are read: a submenu gives its title line, and its items need a
    // further dump of inner(). Attributes that come back empty add nothing, so a plain item is its
    // title alone.
    std::vector<std::string> out;
    for (int i = 0; i < iup::GetChildCount(menu); ++i) {
        iup::Ihandle* c = iup::GetChild(menu, i);
        const std::string kind = iup::GetClassName(c);
        if (kind == "separator") {
            out.push_back("-");
            continue;
        }
        std::string line = iup::GetAttribute(c, "TITLE");
        if (std::string image = iup::GetAttribute(c, "IMAGE"); !image.empty())
            line += " [" + image + "]";
        if (kind == "submenu") {
            line += " >";
        } else if (std::string value = iup::GetAttribute(c, "VALUE"); !value.empty()) {
            line += " =" + value;
        }
        out.push_back(line);
    }
    return out;
}

iup::Ihandle* topMenu(int i)
{
    return menubarItems.at(static_cast<std::size_t>(i)).menu;
}

iup::Ihandle* inner(iup::Ihandle* sub)
{
    // A submenu element holds its menu as its first child, and the items sit below that menu, so
    // this step is needed before dump() or GetChild().
    return iup::GetChild(sub, 0);
}

iup::Ihandle* recentFilesMenu()
{
    // Looked up at each call, because rebuild() destroys the window with its menus and a pointer
    // kept from before would be stale.
    return iup::GetHandle("recentFilesSubMenu");
}

void trigger(iup::Ihandle* item)
{
    // The action runs as if the user had chosen it, callbacks included. The flush lets work put
    // off by the callback finish, so that the tests read the menu as it ends up. The element has
    // to be a plain or check item, as the cast gives null for an object that is not a QAction.
    qobject_cast<QAction*>(iup::objectOf(item))->trigger();
    iup::Flush();
}

class Menus : public docs::Window
{
protected:
    void rebuild()
    {
        {
            // The menus take their items and marks from the settings while they are built, so a
            // test changes the settings and then calls this. Popups that the teardown may raise
            // are answered by quiet, whose block ends before the new window is built. The flush
            // lets the old window's pending events run out first.
            Answers quiet;
            layout::destroyLayout();
            iup::Destroy(mainDialog);
            iup::Flush();
        }
        build();
    }
};

TEST_F(Menus, EightMenusHoldTheirItemsIconsAndCheckMarks)
{
    settings.RotateTabs = "ON";
    settings.USEFULLSCREEN = "OFF";
    settings.LineMargin = "ON";
    settings.ShowEOL = "OFF";
    settings.consoleexe = "on"; // only exactly ON counts
    rebuild();
    // An ASSERT, because the loop below indexes the items unchecked. The button titles carry a
    // blank on each side, as in " File ".
    ASSERT_EQ(menubarItems.size(), 8u);
    const char* titles[] = {"File",    "Edit",  "Search",  "View",
                            "Project", "Build", "Windows", "Options"};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(iup::GetAttribute(menubarItems[i].button, "TITLE"),
                  std::string(" ") + titles[i] + " ");

    using V = std::vector<std::string>;
    EXPECT_EQ(dump(topMenu(0)),
              (V{"New [icon_newfile]", "Open [icon_openfile]", "-", "Save [icon_save]",
                 "Save As [icon_saveas]", "Save All [icon_saveall]", "-", "Export Json...", "-",
                 "Close [icon_delete]", "Close All Tabs [icon_deleteall]", "-", "Recent Files >",
                 "Recent Projects >", "-", "Exit"}));
    EXPECT_EQ(dump(topMenu(1)),
              (V{"Redo [icon_redo]", "Undo [icon_undo]", "-", "Cut [icon_cut]", "Copy [icon_copy]",
                 "Paste [icon_paste]", "-", "Comment Line [icon_comment]",
                 "UnComment Line [icon_uncomment]", "-", "Select All [icon_selectall]"}));
    EXPECT_EQ(dump(topMenu(2)),
              (V{"Find/Replace [icon_search]", "Find Next [icon_findnext]",
                 "Find Previous [icon_findprev]", "-", "Find/Replace In Files [icon_findfiles]",
                 "-", "Goto Line [icon_shift_l]"}));
    EXPECT_EQ(dump(topMenu(4)),
              (V{"New Project [icon_packageexplorer]", "Open Project [icon_openprj]", "-",
                 "Save Project", "Save All Projects", "-", "Close Project [icon_delete]",
                 "Close All Projects [icon_deleteall]", "-", "Properties... [icon_properties]"}));
    EXPECT_EQ(dump(topMenu(5)),
              (V{"Compile File [icon_compile]", "Compile File And Run [icon_buildrun]", "-",
                 "Run [icon_run]", "Build Project [icon_build]", "ReBuild Project [icon_rebuild]",
                 "Clear All [icon_clear]", "-", "Quick Run [icon_quickrun]", "-", "Debug >"}));
    // Counted from 0 with the separators, Debug is child 10 of the Build menu, and inner() leads
    // from it to the three items.
    EXPECT_EQ(
        dump(inner(iup::GetChild(topMenu(5), 10))),
        (V{"Run Debug [icon_debug_right]", "Compile With Debug", "Build Project With Debug"}));
    EXPECT_EQ(dump(topMenu(6)),
              (V{"Toolbar =ON", "Outline =ON", "Message =ON", "Split Views Horizontally =ON", "-",
                 "Fullscreen [icon_fullscreen] =OFF"}));
    // These global pointers must be set anew by each build: after rebuild() they have to name the
    // items of the new window, at places 1 to 3 of the Windows menu.
    EXPECT_EQ(iup::GetChild(topMenu(6), 1), outlineWindowMenuItem);
    EXPECT_EQ(iup::GetChild(topMenu(6), 2), messageWindowMenuItem);
    EXPECT_EQ(iup::GetChild(topMenu(6), 3), rotateTabsMenuItem);
    EXPECT_EQ(dump(topMenu(7)),
              (V{"Tools [icon_tools] >", "Language >", "Preference [icon_preference]", "-",
                 "About [icon_information]", "-", "Manual [icon_fbmanual]"}));
    EXPECT_EQ(iup::GetHandle("optionsMenu"), topMenu(7));
    EXPECT_EQ(dump(iup::GetHandle("toolsSubMenu")),
              (V{"Set Eol Character >", "Convert Eol Character >", "Convert Encoding >", "-",
                 "Set Custom Tools... [icon_toolitem]"}));
    EXPECT_EQ(dump(inner(iup::GetChild(iup::GetHandle("toolsSubMenu"), 2))),
              (V{"Default", "UTF8", "UTF8.BOM", "UTF16LE.BOM", "UTF16BE.BOM", "UTF32LE.BOM",
                 "UTF32BE.BOM"}));

    // View: check items that flip themselves, each by its handle.
    struct View
    {
        const char* handle;
        const char* title;
        // A reference, so each row reads the live setting and not a copy made when the table was
        // set up.
        const std::string& setting;
    } views[] = {
        {"menuLineMargin", "Show Linenumber Margin", settings.LineMargin},
        {"menuBookmarkMargin", "Show Bookmark Margin", settings.BookmarkMargin},
        {"menuFoldMargin", "Show Folding Margin", settings.FoldMargin},
        {"menuIndentGuide", "Show Indentation Guide", settings.IndentGuide},
        {"menuShowEOL", "Show EOL Sign", settings.ShowEOL},
        {"menuShowSpace", "Show Space/Tab", settings.ShowSpace},
        {"menuBraceMatch", "Show Brace Match Highlight", settings.BraceMatchHighlight},
        {"menuBoldKeyword", "Bold Keywords", settings.BoldKeyword},
        {"menuCaretLine", "Highlight Caret Line", settings.CaretLine},
        {"menuHighlightCurrentWord", "Current Word Indicator", settings.HighlightCurrentWord},
        {"menuFunctionTitle", "Show Function Title", settings.showfunctiontitle},
        {"menuUseAnnotation", "Show Compiler Errors/Warnings Using Annotation",
         settings.annotation},
        {"menuUseConsoleApp", "Use Console Launcher To Run Program", settings.consoleexe},
    };
    // Separators and submenus are left out of the count. 13 is also the number of rows in views,
    // so an item added to the menu without a row of its own fails here.
    int items = 0;
    for (int i = 0; i < iup::GetChildCount(topMenu(3)); ++i)
        items += iup::GetClassName(iup::GetChild(topMenu(3), i)) == "item";
    EXPECT_EQ(items, 13);
    for (const View& v : views) {
        iup::Ihandle* it = iup::GetHandle(v.handle);
        ASSERT_NE(it, nullptr) << v.handle;
        EXPECT_EQ(iup::GetParent(it), topMenu(3)) << v.handle;
        EXPECT_EQ(iup::GetAttribute(it, "TITLE"), v.title);
        // A value other than exactly ON is expected to show as OFF; consoleexe = "on" is the row
        // that tells this apart from a comparison that ignores case.
        EXPECT_EQ(iup::GetAttribute(it, "VALUE"), v.setting == "ON" ? "ON" : "OFF") << v.handle;
    }
    EXPECT_EQ(iup::GetAttribute(iup::GetHandle("menuUseConsoleApp"), "VALUE"), "OFF");
    EXPECT_EQ(iup::GetAttribute(iup::GetHandle("menuFunctionTitle"), "NAME"), "function_title");

    // A View item flips its own mark; a Windows item's mark is set by its command.
    iup::Ihandle* eol = iup::GetHandle("menuShowEOL");
    trigger(eol);
    EXPECT_EQ(iup::GetAttribute(eol, "VALUE"), "ON");
    // RotateTabs started as ON, so choosing the item once has to turn both the mark and the
    // setting to OFF.
    iup::Ihandle* rotate = rotateTabsMenuItem;
    trigger(rotate);
    EXPECT_EQ(iup::GetAttribute(rotate, "VALUE"), "OFF");
    EXPECT_EQ(settings.RotateTabs, "OFF");
}

TEST_F(Menus, ListSubmenusFollowTheSettings)
{
    for (int i = 1; i <= 8; ++i)
        settings.recentFiles.push_back("/src/f" + std::to_string(i) + ".d");
    settings.recentProjects = {"/p/one : one", "/p/two : two"};
    // The number in a tool's title is its slot in customTools, and slots without a name are passed
    // over, so the numbers may jump: #1, #3, #12.
    settings.customTools[1].name = "fmt";
    settings.customTools[3].name = "lint";
    settings.customTools[12].name = "last";
    // Manuals are numbered by their place in the list, from 1. The entry without a comma gets no
    // item but keeps its number, so Lang is #3 and not #2.
    settings.manualList = {"Phobos,/m/phobos.chm", "no comma", "Lang,/m/lang.chm", "a,b,c"};
    // The value 2 marks Unix; the 5 used further down fits none of the three items and leaves
    // their marks OFF.
    settings.EolType = "2";
    settings.languageName = "";
    rebuild();

    using V = std::vector<std::string>;
    V files = dump(recentFilesMenu());
    ASSERT_EQ(files.size(), 10u);
    EXPECT_EQ(files.front(), "/src/f8.d");
    EXPECT_EQ(files[7], "/src/f1.d");
    EXPECT_EQ(files[8], "-");
    EXPECT_EQ(files[9], "Clear All [icon_deleteall]");
    EXPECT_EQ(dump(iup::GetHandle("recentPrjsSubMenu")),
              (V{"/p/two : two", "/p/one : one", "-", "Clear All [icon_deleteall]"}));

    V tools = dump(iup::GetHandle("toolsSubMenu"));
    EXPECT_EQ(V(tools.end() - 3, tools.end()), (V{"#1. fmt", "#3. lint", "#12. last"}));
    V options = dump(topMenu(7));
    // An entry splits at its first comma: "a,b,c" is the manual a at b,c.
    EXPECT_EQ(V(options.end() - 4, options.end()),
              (V{"Manual [icon_fbmanual]", "#1. Phobos", "#3. Lang", "#4. a"}));
    EXPECT_EQ(dump(inner(iup::GetChild(iup::GetHandle("toolsSubMenu"), 0))),
              (V{"Windows =OFF", "Mac =OFF", "Unix =ON"}));
    EXPECT_EQ(dump(inner(iup::GetChild(topMenu(7), 1))),
              (V{"Default", "-", "Choose Language... [icon_openfile]"}));
    EXPECT_EQ(iup::GetHandle("_lng"), iup::GetChild(inner(iup::GetChild(topMenu(7), 1)), 0));

    // The rebuild of the custom tools replaces only the numbered items.
    settings.customTools[3].name.clear();
    // Slot 3 has just lost its name, so its item has to leave the live menu without a rebuild() of
    // the window, while the fixed item before the numbers stays.
    rebuildCustomToolItems();
    tools = dump(iup::GetHandle("toolsSubMenu"));
    EXPECT_EQ(V(tools.end() - 3, tools.end()),
              (V{"Set Custom Tools... [icon_toolitem]", "#1. fmt", "#12. last"}));

    settings.EolType = "5";
    settings.recentFiles.clear();
    settings.languageName = "Deutsch";
    ASSERT_TRUE(setCaption("file", "Datei"));
    rebuild();
    // The captions outlive the window, so File is put back for the tests that follow. The check
    // below still finds " Datei ", as the button keeps the text it was built with.
    setCaption("file", "File");
    EXPECT_EQ(dump(inner(iup::GetChild(iup::GetHandle("toolsSubMenu"), 0))),
              (V{"Windows =OFF", "Mac =OFF", "Unix =OFF"}));
    EXPECT_EQ(dump(recentFilesMenu()), (V{"-", "Clear All [icon_deleteall]"}));
    EXPECT_EQ(iup::GetAttribute(iup::GetHandle("_lng"), "TITLE"), "Deutsch");
    EXPECT_EQ(iup::GetAttribute(menubarItems[0].button, "TITLE"), " Datei ");
}

TEST_F(Menus, RecentFilesOpenClearAndAFileThatIsGone)
{
    const std::string a = file("a.d"), b = file("b.d"), gone = file("gone.d");
    // Stored oldest first, this shows as b, a, gone, so child 1 below is a. Opening a moves it to
    // the end of the list, {gone, b, a}, and to the top of the menu.
    settings.recentFiles = {gone, a, b};
    rebuild();
    fs::remove(gone);
    Answers answers;

    // a moves to the newest place; its own item went inside its callback.
    trigger(iup::GetChild(recentFilesMenu(), 1));
    ASSERT_NE(doc(a), nullptr);
    EXPECT_EQ(settings.recentFiles, (std::vector<std::string>{gone, b, a}));
    EXPECT_EQ(dump(recentFilesMenu()),
              (std::vector<std::string>{a, b, gone, "-", "Clear All [icon_deleteall]"}));

    // The element is kept to ask IsAlive() about it later: choosing a file that is gone has to
    // destroy its item and drop the path from the settings, not just report the error.
    iup::Ihandle* goneItem = iup::GetChild(recentFilesMenu(), 2);
    trigger(goneItem);
    ASSERT_EQ(answers.count(iup::PopupKind::Message), 1);
    EXPECT_EQ(answers.shown.back().dialogType, "ERROR");
    EXPECT_EQ(answers.shown.back().text, "\"" + gone + "\"\nisn't existed!");
    EXPECT_EQ(answers.shown.back().title, "Error");
    EXPECT_FALSE(iup::IsAlive(goneItem));
    EXPECT_EQ(dump(recentFilesMenu()),
              (std::vector<std::string>{a, b, "-", "Clear All [icon_deleteall]"}));
    EXPECT_EQ(settings.recentFiles, (std::vector<std::string>{b, a}));

    trigger(iup::GetChild(recentFilesMenu(), 3)); // Clear All
    EXPECT_TRUE(settings.recentFiles.empty());
    EXPECT_EQ(dump(recentFilesMenu()),
              (std::vector<std::string>{"-", "Clear All [icon_deleteall]"}));
}

TEST_F(Menus, NewDocumentTakesTheSmallestFreeNumber)
{
    struct Case
    {
        std::vector<int> open;
        std::string next;
    } cases[] = {
        {{}, "NONAME#0.d"}, {{0, 2}, "NONAME#1.d"}, {{0, 1, 3}, "NONAME#2.d"}, {{1}, "NONAME#0.d"}};
    for (const Case& c : cases) {
        // The untitled documents get the row's numbers, and the file on disk gets the row's count
        // as its number. In the first row that is noname#0.d, and NONAME#0.d is still the next
        // free name.
        for (int n : c.open)
            ASSERT_TRUE(newDocument("NONAME#" + std::to_string(n) + ".d", 13, false, "", false));
        // A saved file of that form is no untitled document.
        ASSERT_TRUE(openFile(file("noname#" + std::to_string(c.open.size()) + ".d")));
        EXPECT_EQ(nextUntitledName(), c.next);
        Answers quiet;
        // Closing may raise questions; button 2 lets it go on, and the next row needs an empty
        // document list.
        quiet.button = 2;
        closeAllDocuments(mainDocumentTabs);
        ASSERT_TRUE(openDocuments.empty());
    }
    // With 0 and 2 taken, two new documents fill the gap with 1 and then go on to 3. They exist in
    // memory alone, so no file of that name appears in the working folder.
    settings.NewDocBOM = "ON";
    ASSERT_TRUE(newDocument("NONAME#0.d", 13, false, "", false));
    ASSERT_TRUE(newDocument("NONAME#2.d", 13, false, "", false));
    newFile_cb(nullptr);
    newFile_cb(nullptr);
    ASSERT_NE(doc("NONAME#1.d"), nullptr);
    ASSERT_NE(doc("NONAME#3.d"), nullptr);
    EXPECT_EQ(doc("NONAME#3.d")->getEncoding(), 13);
    EXPECT_TRUE(doc("NONAME#3.d")->getBOM());
    EXPECT_FALSE(fs::exists("NONAME#3.d"));
    EXPECT_EQ(getActiveDocument(), doc("NONAME#3.d"));
}

TEST_F(Menus, OpenDialogOpensEveryChosenFileInItsOrder)
{
    const std::string a = file("a.d"), b = file("b.di"), c = file("c.txt");
    std::vector<iup::PopupRequest> shown;
    iup::ScopedResponder r([&](const iup::PopupRequest& req) {
        shown.push_back(req);
        iup::PopupAnswer answer;
        if (req.kind == iup::PopupKind::File && shown.size() == 1) answer.files = {a, b, c};
        return answer;
    });
    openFileDialog_cb(nullptr);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "Open...");
    EXPECT_EQ(shown[0].dialogType, "OPEN");
    EXPECT_TRUE(shown[0].multipleFiles);
    EXPECT_EQ(shown[0].extFilter,
              "All Supported Files|*.d;*.di|D Sources|*.d|D Includes|*.di|All Files|*.*");
    EXPECT_EQ(openDocuments.size(), 3u);
    // The last file opened is the newest, so c ends the stored list and heads the menu. c.txt is
    // opened although just the All Files filter covers it.
    EXPECT_EQ(settings.recentFiles, (std::vector<std::string>{a, b, c}));
    EXPECT_EQ(iup::GetAttribute(iup::GetChild(recentFilesMenu(), 0), "TITLE"), c);

    openFileDialog_cb(nullptr); // cancelled
    EXPECT_EQ(openDocuments.size(), 3u);
    EXPECT_EQ(settings.recentFiles.size(), 3u);
}

TEST_F(Menus, ExportWritesTheTreeAsJsonWithItsMark)
{
    const std::string path = file("mod.d", "module mod;\nint answer() { return 42; }\n");
    ASSERT_TRUE(openFile(path));
    std::vector<iup::PopupRequest> shown;
    std::string typed;
    // typed is captured by reference, so each later assignment to it decides what the next file
    // dialog returns.
    iup::ScopedResponder r([&](const iup::PopupRequest& req) {
        shown.push_back(req);
        iup::PopupAnswer answer;
        if (req.kind == iup::PopupKind::File) answer.files = {typed};
        return answer;
    });

    // Never parsed: nothing at all, not even the dialog.
    parseTreeCache.with([](ParseTreeMap& trees) { trees.clear(); });
    exportJson_cb(nullptr);
    EXPECT_TRUE(shown.empty());

    ASSERT_NE(outlineView->parseOpenDocument(path), nullptr);
    struct Case
    {
        const char* typed;
        // The ending is compared with its case: "tree.json" stays, while "out" and "t.JSON" both
        // get ".json" added.
        const char* written;
    } cases[] = {{"out", "out.json"}, {"tree.json", "tree.json"}, {"t.JSON", "t.JSON.json"}};
    for (const Case& c : cases) {
        typed = (root / c.typed).string();
        shown.clear();
        exportJson_cb(nullptr);
        ASSERT_EQ(shown.size(), 1u) << c.typed;
        EXPECT_EQ(shown[0].dialogType, "SAVE");
        EXPECT_EQ(shown[0].file, (root / "mod").string());
        EXPECT_EQ(shown[0].extFilter, "JSON|*.json|All Files|*.*");
        const std::string bytes = readBytes(root / c.written);
        ASSERT_GT(bytes.size(), 3u) << c.written;
        // The file starts with the three bytes of the UTF-8 byte order mark, which are cut off
        // before parsing. Writing the parsed tree again must give the same text, so the file can
        // be read back without loss.
        EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
        auto tree = treeFromJsonText(std::string_view(bytes).substr(3));
        ASSERT_NE(tree, nullptr) << c.written;
        EXPECT_EQ(treeToJsonText(*tree), bytes.substr(3));
    }

    // A name completed with ".json" that exists asks first; Cancel keeps it.
    docs::writeBytes(root / "old.json", "kept");
    typed = (root / "old").string();
    // Button 2 has to run first: 1 overwrites the file, and "kept" would be gone for the other
    // check. The responder made in the loop takes over from the outer one until the end of each
    // pass.
    for (int button : {2, 1}) {
        shown.clear();
        iup::ScopedResponder answer([&](const iup::PopupRequest& req) {
            shown.push_back(req);
            iup::PopupAnswer a;
            a.button = button;
            if (req.kind == iup::PopupKind::File) a.files = {typed};
            return a;
        });
        exportJson_cb(nullptr);
        ASSERT_EQ(shown.size(), 2u);
        EXPECT_EQ(shown[1].text, "\"" + (root / "old.json").string() + "\"\nhad already existed!");
        EXPECT_EQ(readBytes(root / "old.json") == "kept", button == 2);
    }

    // A folder that cannot be written to is reported.
    typed = (root / "missing/out").string();
    shown.clear();
    exportJson_cb(nullptr);
    // The file dialog and then the error message; the outer responder answers both again now that
    // the loop is over.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].kind, iup::PopupKind::Message);
    EXPECT_FALSE(fs::exists(root / "missing/out.json"));
}

TEST_F(Menus, SaveCloseAndCloseAllTabs)
{
    const std::string a = file("a.d"), b = file("b.d"), c = file("c.d");
    for (const std::string& p : {a, b, c})
        ASSERT_TRUE(openFile(p));
    // c is made the selected page first, as the move takes the active document. Each container
    // then gets one changed document, which shows the order they are asked about.
    iup::SetAttributeHandle(mainDocumentTabs, "VALUE_HANDLE", sci(c));
    moveToRightTabs_cb(nullptr);
    ASSERT_EQ(iup::GetChildCount(subDocumentTabs), 1);
    edit(c, "// changed\n");
    edit(a, "// changed\n");

    // Cancel in the second container's question keeps everything open.
    Answers answers;
    answers.buttons = {3};
    closeAllDocumentTabs_cb(nullptr);
    // a in the first container is modified too, so a single question shows that the Cancel stopped
    // the closing before it got there.
    EXPECT_EQ(answers.count(iup::PopupKind::Message), 1);
    EXPECT_EQ(openDocuments.size(), 3u);

    // Save writes the active document only.
    setActiveTabPane(mainDocumentTabs);
    iup::SetAttributeHandle(mainDocumentTabs, "VALUE_HANDLE", sci(a));
    saveFile_cb(nullptr);
    EXPECT_EQ(readBytes(a), "// changed\nmodule m;\n");
    EXPECT_EQ(readBytes(c), "module m;\n");

    // Save All with an untitled document in the second container: it is
    // saved under its new name where it stands.
    settings.NewDocBOM = "OFF";
    // The new document opens in the active container, so the second one is made active for it.
    // Then the first becomes active again, which makes Save All reach a document outside the
    // active container.
    setActiveTabPane(subDocumentTabs);
    newFile_cb(nullptr);
    ASSERT_NE(doc("NONAME#0.d"), nullptr);
    edit("NONAME#0.d", "module n;\n");
    setActiveTabPane(mainDocumentTabs);
    answers.files = {{(root / "n.d").string(), 1}};
    saveAllFiles_cb(nullptr);
    EXPECT_EQ(readBytes(c), "// changed\nmodule m;\n");
    EXPECT_EQ(readBytes(root / "n.d"), "module n;\n");
    ASSERT_NE(doc((root / "n.d").string()), nullptr);
    EXPECT_EQ(iup::GetParent(sci((root / "n.d").string())), subDocumentTabs);

    // Close asks for a modified document; Close All Tabs ends both containers.
    edit(b, "x");
    setActiveTabPane(mainDocumentTabs);
    iup::SetAttributeHandle(mainDocumentTabs, "VALUE_HANDLE", sci(b));
    answers.buttons = {2};
    closeFile_cb(nullptr);
    EXPECT_EQ(doc(b), nullptr);
    closeAllDocumentTabs_cb(nullptr);
    EXPECT_TRUE(openDocuments.empty());
    // Nothing is active: the commands do nothing.
    saveFile_cb(nullptr);
    saveAsFile_cb(nullptr);
    closeFile_cb(nullptr);
    exportJson_cb(nullptr);
}

TEST_F(Menus, RunDebugMakesTheDebuggerPanelOnce)
{
    // The test has to start without a panel, or it could not see the command make one; the reset
    // at the end leaves the global pointer empty again.
    ASSERT_EQ(debugPanel, nullptr);
    Answers answers; // without a document or project the run only reports
    trigger(iup::GetChild(inner(iup::GetChild(topMenu(5), 10)), 0));
    ASSERT_NE(debugPanel, nullptr);
    CDebugger* panel = debugPanel.get();
    // Tab 2, counted from 0, is the panel, and TABVISIBLE2 speaks of that same tab: it is added
    // but stays hidden, as there was nothing to debug.
    EXPECT_EQ(iup::GetChild(bottomTabs, 2), panel->getLayoutHandle());
    EXPECT_EQ(iup::GetAttribute(bottomTabs, "TABVISIBLE2"), "NO");
    runDebug_cb(nullptr);
    // The second command must find the panel made by the first: the same pointer, and still three
    // tabs.
    EXPECT_EQ(debugPanel.get(), panel);
    EXPECT_EQ(iup::GetChildCount(bottomTabs), 3);
    debugPanel->terminate();
    debugPanel.reset();
}

// File > Exit chosen inside the File menu's own loop, opened from the menu
// bar, ends the main loop once the question is answered Yes.
TEST(MenuExit, ExitFromInsideTheOpenFileMenuEndsTheMainLoop)
{
    const TempDir tmp;
    const fs::path& root = tmp.path;
    fs::create_directories(root / "app/settings");
    fs::create_directories(root / "run");
    // The XDG rules ask for a runtime folder that its owner alone can enter, mode 0700, which
    // owner_all gives. The variable has to be set before kestruneMain() starts Qt.
    fs::permissions(root / "run", fs::perms::owner_all);
    ::setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
    resetSettings();
    platform::setProgramFolder((root / "app").string());

    int questions = 0;
    bool menuWasReal = false;
    iup::ScopedResponder r([&](const iup::PopupRequest& req) {
        iup::PopupAnswer a;
        // Setting real lets the File menu open with its own event loop instead of being answered
        // at once. topMenu(0) is read here, at popup time, as the menus do not exist yet when the
        // responder is made.
        if (req.kind == iup::PopupKind::Menu && req.element == topMenu(0)) {
            a.real = true;
            menuWasReal = true;
            // Started before the menu opens, the timer fires inside the menu's loop and chooses
            // Exit there. The check for a popup widget shows that the menu is truly open at that
            // moment.
            QTimer::singleShot(50, [] {
                ASSERT_NE(QApplication::activePopupWidget(), nullptr);
                qobject_cast<QAction*>(iup::objectOf(iup::GetHandle("menu_exit")))->trigger();
            });
        }
        if (req.text == "Are you sure exit kestrune?") {
            ++questions;
            a.button = 1;
        }
        return a;
    });
    // Registered beforehand, because kestruneMain() does not return until its main loop ends. The
    // click on the File button starts the chain: menu, timer, Exit, question, end of the loop.
    atMainLoopStart(
        [] { static_cast<QToolButton*>(iup::widgetOf(menubarItems.at(0).button))->click(); });
    char arg0[] = "kestrune";
    char* argv[] = {arg0, nullptr};
    // If Exit ended just the menu's loop, this call would not return and the test would hang.
    EXPECT_EQ(kestruneMain(1, argv), 0);
    EXPECT_TRUE(menuWasReal);
    EXPECT_EQ(questions, 1);
    EXPECT_TRUE(fs::exists(root / "app/settings/editorSettings.ini"));
}

} // namespace
