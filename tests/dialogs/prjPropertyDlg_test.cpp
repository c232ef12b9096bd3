// The project properties dialog in the real main window, driven through its
// controls and buttons: new projects written to D.kestrune and read back,
// the properties of an open project, the folder rules, and the questions
// and failures around saving.
#include "dialogs/helpDlg.h"
#include "dialogs/prjPropertyDlg.h"

#include "documents_fixture.h"
#include "layouts/projectPanel.h"
#include "layouts/statusBar.h"
#include "menu.h"
#include "support/popupScript.h"

#include <QCursor>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using docs::Answers;
using docs::readBytes;

// The lookup goes through the given dialog, unlike press, which asks for a global handle name.
iup::Ihandle* child(iup::Ihandle* dlg, const char* name)
{
    return iup::GetDialogChild(dlg, name);
}
// Sets the text without calling a handler of the dialog; for the focus box, typeFocus adds that
// call by hand.
void type(iup::Ihandle* dlg, const char* name, const std::string& text)
{
    iup::SetAttribute(child(dlg, name), "VALUE", text);
}
std::string value(iup::Ihandle* dlg, const char* name)
{
    return iup::GetAttribute(child(dlg, name), "VALUE");
}
// List items are attributes named "1" to COUNT, so the loop starts at 1 and includes the last
// number. An empty list gives an empty vector.
std::vector<std::string> items(iup::Ihandle* list)
{
    std::vector<std::string> out;
    for (int i = 1; i <= iup::GetInt(list, "COUNT"); ++i)
        out.push_back(iup::GetAttribute(list, std::to_string(i)));
    return out;
}
// Hands back what the button's action returned, which is how the tests tell a refusal (IGNORE)
// from a dialog that stays open after storing (DEFAULT) and one that ends (CLOSE).
int press(const char* handleName)
{
    return pressButton(iup::GetHandle(handleName));
}
// The user types into the focus box (the box reports each change).
void typeFocus(iup::Ihandle* dlg, const std::string& text)
{
    // The handler is given the control and no text, so the new text must be in the box before the
    // call.
    type(dlg, "PRJPROPERTY_FocusList", text);
    CProjectPropertiesDialog_FocusList_cb(child(dlg, "PRJPROPERTY_FocusList"));
}

// Each test queues a lambda in a PopupScript and then opens the dialog. The lambda runs while the
// modal dialog is up and works its controls; the lines after the opening call run once the dialog
// has ended, and check the file, projectTable and the tree.
class PropertiesDialog : public docs::Window
{
protected:
    // The base goes first because the tree handle comes from the projectTree that has to exist by
    // then. The recent list is emptied so that a test can compare it whole with the one entry it
    // expects.
    void SetUp() override
    {
        docs::Window::SetUp();
        settings.recentProjects.clear();
        tree = projectTree->getTreeHandle();
    }

    // Gives one string per project, title and folder with a blank between, such as "demo
    // /tmp/x/demo". The scan skips node 0, the root, and takes depth 1, so the folders and files
    // below a project stay out. Comparing the whole vector also catches a doubled node.
    std::vector<std::string> projectNodes() const
    {
        std::vector<std::string> out;
        for (int id = 1; id < iup::GetInt(tree, "COUNT"); ++id)
            if (iup::GetIntId(tree, "DEPTH", id) == 1)
                out.push_back(iup::GetAttributeId(tree, "TITLE", id) + " " +
                              iup::GetAttributeId(tree, "USERDATA", id));
        return out;
    }
    // Chooses the project node whose USERDATA is the folder. When none matches, the selection
    // stays as it was, so dir must be spelled exactly as the tree stores it.
    void selectProject(const std::string& dir)
    {
        for (int id = 1; id < iup::GetInt(tree, "COUNT"); ++id)
            if (iup::GetIntId(tree, "DEPTH", id) == 1 &&
                iup::GetAttributeId(tree, "USERDATA", id) == dir)
                iup::SetInt(tree, "VALUE", id);
    }

    // Borrowed from projectTree in SetUp; the fixture does not destroy it.
    iup::Ihandle* tree = nullptr;
};

TEST_F(PropertiesDialog, NewProjectFromTheMenuIsWrittenAndShown)
{
    const std::string dir = (root / "demo").string();
    fs::create_directories(dir);
    PopupScript script;
    // This lambda queues further answers itself: each text box is opened by a press that returns
    // after the box has ended, so its answer has to be in the queue before the press.
    script.dialogs.push_back([&](iup::Ihandle* dlg) {
        // A new project may still choose its folder; for an open one the same field is inactive,
        // as the editing test checks.
        EXPECT_EQ(iup::GetAttribute(child(dlg, "PRJPROPERTY_ProjectDir"), "ACTIVE"), "YES");
        EXPECT_EQ(value(dlg, "PRJPROPERTY_TypeList"), "1");
        // The blanks around the name are there to be trimmed: the file must read back "demo".
        type(dlg, "PRJPROPERTY_ProjectName", " demo ");
        // The type is the position in the list, counted from 1, and is stored as that text, "2".
        iup::SetAttribute(child(dlg, "PRJPROPERTY_TypeList"), "VALUE", "2");
        type(dlg, "PRJPROPERTY_ProjectDir", dir);
        type(dlg, "PRJPROPERTY_TargetName", "app");
        type(dlg, "PRJPROPERTY_Args", "-v input.txt");
        type(dlg, "PRJPROPERTY_Options", "-O -release");
        type(dlg, "PRJPROPERTY_CompilerPath", "/usr/bin/ldc2");
        // Add: a relative folder (typed with a back-slash) and an absolute one.
        script.dialogs.push_back([](iup::Ihandle*) {
            iup::SetAttribute(iup::GetHandle("CSingleTextOpen_text"), "VALUE", "src\\inc");
        });
        press("btnIncludePathAdd_Handle");
        script.dialogs.push_back([](iup::Ihandle*) {
            iup::SetAttribute(iup::GetHandle("CSingleTextOpen_text"), "VALUE", "/usr/lib/x");
        });
        press("btnLibPathAdd_Handle");
        // The back-slash is already turned in the list, but the path is still relative here. It
        // becomes dir + "/src/inc" in the record that is read back.
        EXPECT_EQ(items(iup::GetHandle("listIncludePath_Handle")),
                  std::vector<std::string>{"src/inc"});
        EXPECT_EQ(press("btnOK"), iup::CLOSE);
    });
    chooseMenuItem(menuItemTitled(4, "New Project"));
    // Three dialogs: the properties and the two text boxes behind the Add buttons. It is an ASSERT
    // because the next line indexes shown.
    ASSERT_EQ(script.count(iup::PopupKind::Dialog), 3);
    EXPECT_EQ(script.shown[0].title, "Project Properties");

    // Reading the file again checks what was written; the comparison with projectTable further
    // down then shows that memory and disk agree.
    const PROJECT read = PROJECT::loadFile(dir + "/D.kestrune");
    EXPECT_EQ(read.name, "demo");
    EXPECT_EQ(read.type, "2");
    EXPECT_EQ(read.dir, dir);
    EXPECT_EQ(read.targetName, "app");
    EXPECT_EQ(read.args, "-v input.txt");
    EXPECT_EQ(read.compilerOption, "-O -release");
    EXPECT_EQ(read.compilerPath, "/usr/bin/ldc2");
    // A relative folder is resolved against the project folder, while the absolute /usr/lib/x
    // comes back unchanged.
    EXPECT_EQ(read.includeDirs, std::vector<std::string>{dir + "/src/inc"});
    EXPECT_EQ(read.libDirs, std::vector<std::string>{"/usr/lib/x"});
    EXPECT_TRUE(read.focusUnits.empty());
    // Without the entry, at() below would throw, so the test stops here instead.
    ASSERT_TRUE(projectTable.count(dir));
    EXPECT_EQ(projectTable.at(dir), read);

    EXPECT_EQ(projectNodes(), std::vector<std::string>{"demo " + dir});
    EXPECT_EQ(settings.recentProjects, std::vector<std::string>{dir + " : demo"});
    EXPECT_EQ(iup::GetAttribute(mainStatusBar->prjNameHandle(), "TITLE"), "Project: demo");
    // The dialog has ended, its names with it.
    EXPECT_EQ(iup::GetHandle("PRJPROPERTY_DIALOG"), nullptr);
    EXPECT_EQ(iup::GetHandle("listIncludePath_Handle"), nullptr);

    // The new node is the chosen one: Properties opens on it at once.
    EXPECT_EQ(iup::GetAttributeId(tree, "MARKED", 1), "YES");
    // Lives outside the lambda so that it also proves the dialog opened: if no dialog ran, it
    // stays empty and the last check fails.
    std::string shownName;
    script.dialogs.push_back([&](iup::Ihandle* dlg) {
        shownName = value(dlg, "PRJPROPERTY_ProjectName");
        press("btnCANCEL");
    });
    chooseMenuItem(menuItemTitled(4, "Properties..."));
    EXPECT_EQ(shownName, "demo");
}

// The options help ("?") opens beside the modal properties dialog, owned by it
// so that it takes the mouse and keys, and leaves its buttons in sight.
TEST_F(PropertiesDialog, TheOptionsHelpOpensBesideTheDialogAndCanBeUsed)
{
    PopupScript script;
    // The script above must exist by now, since building the help brings up a message box that
    // needs an answer.
    compilerHelpDialog = std::make_unique<CCompilerHelpDialog>(500, 400, "Compiler Options", true,
                                                               "KESTRUNE_MAIN_DIALOG");
    compilerHelpDialog->createLayout(); // (its text file is not there: a box says so)
    script.dialogs.push_back([&](iup::Ihandle* dlg) {
        QWidget* window = iup::widgetOf(dlg);
        // Clicked: the pointer is on the button.
        iup::Ihandle* helpButton = iup::GetBrother(child(dlg, "PRJPROPERTY_Options"));
        QWidget* b = iup::widgetOf(helpButton);
        QCursor::setPos(b->mapToGlobal(b->rect().center()));
        pressButton(helpButton);
        QWidget* help = iup::widgetOf(compilerHelpDialog->getIhandle());
        // An ASSERT inside a lambda leaves just the lambda, so on failure the hiding and the
        // Cancel press below are skipped while the test goes on after the menu call.
        ASSERT_TRUE(help->isVisible());
        // Qt gives a widget a window handle once its native window is created; the parent check
        // below reads through this pointer.
        ASSERT_NE(help->windowHandle(), nullptr);
        EXPECT_EQ(help->windowHandle()->transientParent(), window->windowHandle());
        // Button positions are relative to their parent widget, whereas the help's frame is in
        // screen coordinates. Both must be in the same system before they can be tested for
        // overlap.
        auto globalRect = [](iup::Ihandle* e) {
            QWidget* w = iup::widgetOf(e);
            return QRect(w->mapToGlobal(QPoint()), w->size());
        };
        // The frame geometry includes title bar and borders, which would cover a button just as
        // the contents do.
        const QRect over = help->frameGeometry();
        // The controls to be kept in sight are Cancel and the buttons that follow the folder and
        // compiler path fields.
        for (iup::Ihandle* b :
             {iup::GetHandle("btnCANCEL"), iup::GetBrother(child(dlg, "PRJPROPERTY_ProjectDir")),
              iup::GetBrother(child(dlg, "PRJPROPERTY_CompilerPath"))})
            EXPECT_FALSE(over.intersects(globalRect(b))) << iup::GetAttribute(b, "TITLE");
        // The help is put away while the dialog that owns its window still exists.
        iup::Hide(compilerHelpDialog->getIhandle());
        press("btnCANCEL");
    });
    chooseMenuItem(menuItemTitled(4, "New Project"));
    // The help does not add to the count: it is a plain window, not a modal popup.
    EXPECT_EQ(script.count(iup::PopupKind::Dialog), 1);
    // The pointer is global and would carry the help into the next test.
    compilerHelpDialog.reset();
}

// Four spellings of one folder must all give the same key in projectTable. The name field stays
// empty, so the project is named after the folder: "tool.beta" gives "tool", without the part from
// the dot on.
TEST_F(PropertiesDialog, FolderIsStoredAbsoluteAndTidyAndNamesAnUnnamedProject)
{
    const std::string dir = (root / "tool.beta").string();
    fs::create_directories(dir);
    const fs::path before = fs::current_path();
    // The relative row "tool.beta" means root/tool.beta only while root is the working directory.
    // That directory belongs to the whole process, so it is put back at the end.
    fs::current_path(root);
    struct Case
    {
        const char* what;
        std::string typed;
    };
    // The folder sub is not created, yet "/./sub/.." must still reduce to dir.
    for (const Case& c : {Case{"relative", "tool.beta"}, Case{"trailing separator", dir + "/"},
                          Case{"dot and dot-dot", dir + "/./sub/.."},
                          Case{"back-slashes", root.string() + "\\tool.beta"}}) {
        SCOPED_TRACE(c.what);
        // Each row needs a fresh start: a project file left by the row before would bring up the
        // question about replacing it.
        projectTable.clear();
        fs::remove(dir + "/D.kestrune");
        PopupScript script;
        script.dialogs.push_back([&](iup::Ihandle* dlg) {
            type(dlg, "PRJPROPERTY_ProjectDir", c.typed);
            press("btnOK");
            // Read inside the lambda, because the controls are gone once the dialog has ended.
            EXPECT_EQ(value(dlg, "PRJPROPERTY_ProjectName"), "tool");
        });
        newProject_cb(nullptr);
        ASSERT_EQ(projectTable.size(), 1u);
        EXPECT_EQ(projectTable.begin()->first, dir);
        EXPECT_EQ(projectTable.begin()->second.dir, dir);
        EXPECT_EQ(projectTable.begin()->second.name, "tool");
        EXPECT_TRUE(fs::exists(dir + "/D.kestrune"));
        // Closing leaves the tree for the next row.
        selectProject(dir);
        Answers quiet;
        // closeProject takes no folder; it works on the node selected just above.
        projectTree->closeProject();
    }
    fs::current_path(before);
}

// Blanks count as no folder. Apply and OK both refuse, but the expected list holds one message for
// the two presses. Cancel closes without checking the field.
TEST_F(PropertiesDialog, FolderOfBlanksIsRefusedAndTheDialogStays)
{
    PopupScript script;
    script.dialogs.push_back([&](iup::Ihandle* dlg) {
        type(dlg, "PRJPROPERTY_ProjectDir", "   ");
        EXPECT_EQ(press("btnAPPLY"), iup::IGNORE);
        EXPECT_EQ(press("btnOK"), iup::IGNORE);
        EXPECT_EQ(press("btnCANCEL"), iup::CLOSE);
    });
    newProject_cb(nullptr);
    EXPECT_EQ(script.messages(), std::vector<std::string>{"Alarm: Without Project Dir!!"});
    EXPECT_TRUE(projectTable.empty());
    EXPECT_TRUE(projectNodes().empty());
}

// The project file holds one key=value per line, so the name "a\nType=2" would put a Type line of
// its own into it. A lone carriage return is refused in the same way.
TEST_F(PropertiesDialog, APastedLineBreakIsRefusedAndTheDialogStays)
{
    const std::string dir = (root / "lb").string();
    PopupScript script;
    script.dialogs.push_back([&](iup::Ihandle* dlg) {
        type(dlg, "PRJPROPERTY_ProjectDir", dir);
        type(dlg, "PRJPROPERTY_ProjectName", "a\nType=2");
        EXPECT_EQ(press("btnOK"), iup::IGNORE);
        // With the name made valid again, the second refusal can come from the arguments alone.
        type(dlg, "PRJPROPERTY_ProjectName", "a");
        type(dlg, "PRJPROPERTY_Args", "x\ry");
        EXPECT_EQ(press("btnOK"), iup::IGNORE);
        EXPECT_EQ(press("btnCANCEL"), iup::CLOSE);
    });
    newProject_cb(nullptr);
    EXPECT_EQ(script.messages().size(), 2u);
    EXPECT_TRUE(projectTable.empty());
    EXPECT_FALSE(fs::exists(dir + "/D.kestrune"));
}

// Creating a project where a D.kestrune exists asks first. Button 2 (No) changes nothing; button 1
// (Yes) replaces the properties and keeps the list of sources.
TEST_F(PropertiesDialog, NewProjectOverAnExistingOneAsksAndKeepsItsFiles)
{
    const std::string dir = (root / "old").string();
    fs::create_directories(dir);
    const std::string text = "[Project]\nProjectName=old\nTargetName=prog\n[Sources]\nname=a.d\n";
    docs::writeBytes(dir + "/D.kestrune", text);
    docs::writeBytes(dir + "/a.d", "void main(){}\n");

    // No: the file stays byte for byte and the dialog stays open.
    {
        PopupScript script;
        script.buttons = {2};
        script.dialogs.push_back([&](iup::Ihandle* dlg) {
            type(dlg, "PRJPROPERTY_ProjectDir", dir);
            type(dlg, "PRJPROPERTY_ProjectName", "fresh");
            EXPECT_EQ(press("btnOK"), iup::IGNORE);
        });
        newProject_cb(nullptr);
        ASSERT_EQ(script.count(iup::PopupKind::Message), 1);
        // Entry 0 is the properties dialog and entry 1 the question on top of it, which has to
        // name the file at stake.
        EXPECT_NE(script.shown[1].text.find(dir + "/D.kestrune"), std::string::npos);
    }
    EXPECT_EQ(readBytes(dir + "/D.kestrune"), text);
    EXPECT_TRUE(projectTable.empty());

    // Open, then Yes: new properties, the files kept, still one node.
    ASSERT_TRUE(projectTree->openProject(dir));
    {
        PopupScript script;
        script.buttons = {1};
        script.dialogs.push_back([&](iup::Ihandle* dlg) {
            type(dlg, "PRJPROPERTY_ProjectDir", dir);
            type(dlg, "PRJPROPERTY_ProjectName", "fresh");
            type(dlg, "PRJPROPERTY_TargetName", "tool");
            EXPECT_EQ(press("btnOK"), iup::CLOSE);
        });
        newProject_cb(nullptr);
    }
    const PROJECT read = PROJECT::loadFile(dir + "/D.kestrune");
    EXPECT_EQ(read.name, "fresh");
    EXPECT_EQ(read.targetName, "tool");
    // The source came from the old file, where it stood as "a.d"; loading makes it absolute.
    EXPECT_EQ(read.sources, std::vector<std::string>{dir + "/a.d"});
    EXPECT_EQ(projectNodes(), std::vector<std::string>{"fresh " + dir});
}

// The fields show either the project's own values or those of the configuration named in the focus
// box. The test switches between them and checks that each edit lands in the record that was
// showing when Apply or OK was pressed.
TEST_F(PropertiesDialog, PropertiesEditTheTargetAndABuildConfiguration)
{
    const std::string dir = (root / "ed").string();
    fs::create_directories(dir);
    docs::writeBytes(dir + "/D.kestrune", "[Project]\nProjectName=ed\nType=1\nTargetName=app\n"
                                          "CompilerOption=-g\n[IncludeDirs]\nname=inc\n"
                                          "[Sources]\nname=a.d\n[Focus]\ntitle=release\n"
                                          "target=rel\noption=-O\n");
    ASSERT_TRUE(projectTree->openProject(dir));
    selectProject(dir);

    PopupScript script;
    script.dialogs.push_back([&](iup::Ihandle* dlg) {
        iup::Ihandle* focus = child(dlg, "PRJPROPERTY_FocusList");
        // The folder is the key of projectTable and of the tree node, so it cannot be edited for
        // an open project.
        EXPECT_EQ(iup::GetAttribute(child(dlg, "PRJPROPERTY_ProjectDir"), "ACTIVE"), "NO");
        EXPECT_EQ(value(dlg, "PRJPROPERTY_ProjectDir"), dir);
        EXPECT_EQ(value(dlg, "PRJPROPERTY_ProjectName"), "ed");
        EXPECT_EQ(value(dlg, "PRJPROPERTY_TargetName"), "app");
        // The empty first item stands for the project itself.
        EXPECT_EQ(items(focus), (std::vector<std::string>{"", "release"}));
        EXPECT_EQ(items(iup::GetHandle("listIncludePath_Handle")),
                  std::vector<std::string>{dir + "/inc"});

        // The project's own target.
        type(dlg, "PRJPROPERTY_TargetName", "app2");
        // Apply stores the target "app2" for the project and leaves the dialog open, hence DEFAULT
        // and not CLOSE.
        EXPECT_EQ(press("btnAPPLY"), iup::DEFAULT);
        // The configuration's values replace the project's in the fields.
        typeFocus(dlg, "release");
        EXPECT_EQ(value(dlg, "PRJPROPERTY_TargetName"), "rel");
        EXPECT_EQ(value(dlg, "PRJPROPERTY_Options"), "-O");
        // The [Focus] entry has no include folders, and the project's "inc" is not mixed in.
        EXPECT_TRUE(items(iup::GetHandle("listIncludePath_Handle")).empty());
        // Typed while release is showing but not applied to it: the -O3 ends up in the new
        // configuration "fast".
        type(dlg, "PRJPROPERTY_Options", "-O3");
        // A new name stores what the fields show under it.
        typeFocus(dlg, "fast");
        EXPECT_EQ(value(dlg, "PRJPROPERTY_Options"), "-O3");
        EXPECT_EQ(press("btnAPPLY"), iup::DEFAULT);
        // The new name goes in by alphabet, before "release", not at the end.
        EXPECT_EQ(items(focus), (std::vector<std::string>{"", "fast", "release"}));
        EXPECT_EQ(value(dlg, "PRJPROPERTY_FocusList"), "fast");
        // The empty item shows the project's own values again.
        typeFocus(dlg, "");
        EXPECT_EQ(value(dlg, "PRJPROPERTY_TargetName"), "app2");
        typeFocus(dlg, "release");
        type(dlg, "PRJPROPERTY_Options", "-O2");
        // OK stores -O2 under release and also makes it the chosen configuration, because the box
        // names it at that moment.
        EXPECT_EQ(press("btnOK"), iup::CLOSE);
    });
    chooseMenuItem(menuItemTitled(4, "Properties..."));
    ASSERT_EQ(script.count(iup::PopupKind::Dialog), 1);

    const PROJECT read = PROJECT::loadFile(dir + "/D.kestrune");
    EXPECT_EQ(read.targetName, "app2");
    // The project's own option is still the -g from the file, although the field showed -O, -O3
    // and -O2 in between.
    EXPECT_EQ(read.compilerOption, "-g");
    EXPECT_EQ(read.focusOn, "release");
    ASSERT_EQ(read.focusUnits.size(), 2u);
    EXPECT_EQ(read.focusUnits.at("release").option, "-O2");
    EXPECT_EQ(read.focusUnits.at("release").target, "rel");
    EXPECT_EQ(read.focusUnits.at("fast").option, "-O3");
    EXPECT_EQ(read.sources, std::vector<std::string>{dir + "/a.d"});
    EXPECT_EQ(read.includeDirs, std::vector<std::string>{dir + "/inc"});
    EXPECT_EQ(iup::GetAttribute(mainStatusBar->prjNameHandle(), "TITLE"), "Project: ed [release]");
    EXPECT_EQ(projectNodes(), std::vector<std::string>{"ed " + dir});
}

// A configuration is removed and the project renamed, but the save fails. The record in
// projectTable must then equal the copy taken before the dialog, old name and dbg included.
TEST_F(PropertiesDialog, RemovingAConfigurationAndFailedSavesKeepTheRecord)
{
    const std::string dir = (root / "rm").string();
    fs::create_directories(dir);
    docs::writeBytes(dir + "/D.kestrune", "[Project]\nProjectName=rm\nTargetName=app\n"
                                          "FocusOn=dbg\n[Focus]\ntitle=dbg\ntarget=d\n");
    ASSERT_TRUE(projectTree->openProject(dir));
    selectProject(dir);
    const PROJECT before = projectTable.at(dir);

    // Remove the configuration; then the file cannot be written.
    fs::remove(dir + "/D.kestrune");
    // A folder with the file's name makes opening it for writing fail whatever the user's rights
    // are; permission bits would not stop root.
    fs::create_directories(dir + "/D.kestrune");
    PopupScript script;
    script.dialogs.push_back([&](iup::Ihandle* dlg) {
        // FocusOn=dbg in the file makes the dialog open on that configuration, so the target is
        // "d" and not "app".
        EXPECT_EQ(value(dlg, "PRJPROPERTY_TargetName"), "d");
        // The button beside the focus box removes the configuration it names.
        iup::Ihandle* remove = iup::GetBrother(child(dlg, "PRJPROPERTY_FocusList"));
        // A name that is not in the list: the remove button must leave the list as it is.
        typeFocus(dlg, "nothing");
        pressButton(remove);
        EXPECT_EQ(items(child(dlg, "PRJPROPERTY_FocusList")),
                  (std::vector<std::string>{"", "dbg"}));
        typeFocus(dlg, "dbg");
        pressButton(remove);
        EXPECT_EQ(items(child(dlg, "PRJPROPERTY_FocusList")), std::vector<std::string>{""});
        EXPECT_EQ(value(dlg, "PRJPROPERTY_TargetName"), "app");
        type(dlg, "PRJPROPERTY_ProjectName", "renamed");
        // The dialog ends even though the write fails; the failure shows in the messages and in
        // the unchanged record.
        EXPECT_EQ(press("btnOK"), iup::CLOSE);
    });
    projectProperties_cb(nullptr);
    EXPECT_FALSE(script.messages().empty()); // the failed write was reported
    // The node keeps its record, the one before the dialog.
    ASSERT_TRUE(projectTable.count(dir));
    EXPECT_EQ(projectTable.at(dir), before);
}

// Follows one list, a b c, through its buttons. The selection is part of what is checked, since
// each button acts on the item it names.
TEST_F(PropertiesDialog, PathListButtonsAtTheirEdges)
{
    PopupScript script;
    script.dialogs.push_back([&](iup::Ihandle*) {
        iup::Ihandle* list = iup::GetHandle("listLibPath_Handle");
        for (const char* p : {"a", "b", "c"})
            iup::SetAttribute(list, "APPENDITEM", p);
        // VALUE is the selected position counted from 1, and "0" means none.
        auto state = [&] { return iup::GetAttribute(list, "VALUE"); };
        // Nothing selected: nothing moves or goes.
        iup::SetAttribute(list, "VALUE", "0");
        for (const char* b : {"btnLibPathErase_Handle", "btnLibPathUp_Handle",
                              "btnLibPathDown_Handle", "btnLibPathEdit_Handle"})
            press(b);
        EXPECT_EQ(items(list), (std::vector<std::string>{"a", "b", "c"}));
        // Still just the properties dialog: Edit without a selection opened no text box.
        EXPECT_EQ(script.count(iup::PopupKind::Dialog), 1);

        iup::SetInt(list, "VALUE", 1);
        press("btnLibPathUp_Handle");
        EXPECT_EQ(items(list), (std::vector<std::string>{"a", "b", "c"}));
        // The item a trades places with b and the selection goes along from 1 to 2, so a further
        // press would move the same item on.
        press("btnLibPathDown_Handle");
        EXPECT_EQ(items(list), (std::vector<std::string>{"b", "a", "c"}));
        EXPECT_EQ(state(), "2");
        iup::SetInt(list, "VALUE", 3);
        press("btnLibPathDown_Handle");
        EXPECT_EQ(items(list), (std::vector<std::string>{"b", "a", "c"}));
        // Erasing the last item, c at 3, leaves no third place, so the selection falls back to 2.
        press("btnLibPathErase_Handle");
        EXPECT_EQ(items(list), (std::vector<std::string>{"b", "a"}));
        EXPECT_EQ(state(), "2");
        iup::SetInt(list, "VALUE", 1);
        // Erasing b at 1 keeps the selection at 1, where a has moved up. The Edit press below
        // relies on that.
        press("btnLibPathErase_Handle");
        EXPECT_EQ(items(list), std::vector<std::string>{"a"});
        EXPECT_EQ(state(), "1");

        // Edit, cancelled (the item stays, selected) and then typed.
        script.dialogs.push_back([](iup::Ihandle*) { pressButton(iup::GetHandle("btnCANCEL")); });
        press("btnLibPathEdit_Handle");
        EXPECT_EQ(items(list), std::vector<std::string>{"a"});
        script.dialogs.push_back([](iup::Ihandle*) {
            EXPECT_EQ(iup::GetAttribute(iup::GetHandle("CSingleTextOpen_text"), "VALUE"), "a");
            iup::SetAttribute(iup::GetHandle("CSingleTextOpen_text"), "VALUE", "x\\y");
        });
        // A double-click opens the same edit box with the item's text in it. The C++ literal
        // "x\\y" is a single back-slash, which is stored as a slash.
        CProjectPropertiesDialog_listPath_DBLCLICK_CB(list, 1, "a");
        EXPECT_EQ(items(list), std::vector<std::string>{"x/y"});
        // The include list was not touched.
        EXPECT_TRUE(items(iup::GetHandle("listIncludePath_Handle")).empty());
    });
    newProject_cb(nullptr);
}

} // namespace
