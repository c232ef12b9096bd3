// The Project, Build and Options commands of the menus in the real main
// window: Clean after a real ldc2 build and what it must leave alone, the
// project saves, the language choice and the About box.
#include "actionManager.h"
#include "menu.h"

#include "documents_fixture.h"
#include "executer.h"
#include "layouts/messagePanel.h"
#include "layouts/projectPanel.h"
#include "support/menuItem.h"
#include "support/outputPane.h"
#include "support/popupScript.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <set>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using docs::readBytes;
using docs::writeBytes;

// Every regular file and link below the folder, relative to it.
std::set<std::string> filesBelow(const fs::path& dir)
{
    // is_directory() follows links, so a link to a folder needs the is_symlink() test to get into
    // the set. By default the iterator does not step into linked folders: the link is one entry
    // and what lies behind it stays out. Empty folders leave no trace in the result.
    std::set<std::string> out;
    for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator();
         ++it)
        if (!it->is_directory() || it->is_symlink())
            out.insert(it->path().lexically_relative(dir).string());
    return out;
}

// A file that even its owner cannot delete while the guard lives (the
// immutable flag for root, a read-only folder for others); nothing when
// neither can be had here.
class Undeletable
{
public:
    explicit Undeletable(const fs::path& file) : file_(file)
    {
        // Root passes permission checks, so root needs the immutable flag. For others, deleting
        // takes write permission on the parent folder, not on the file, so the folder keeps just
        // read and execute.
        if (::geteuid() != 0) {
            fs::permissions(file.parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
            folderLocked_ = true;
            return;
        }
        int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        int flags = 0;
        // The flags are read first so that others set on the file survive. The file has to exist,
        // and ioctl fails where the file system has no such flags or the process may not set them;
        // flagged_ then stays false and held() tells the test.
        if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags |= FS_IMMUTABLE_FL;
            flagged_ = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        if (fd >= 0) ::close(fd);
    }
    ~Undeletable()
    {
        // The lock has to go even when a test leaves early through an ASSERT, or the folder could
        // not be emptied afterwards. An immutable file can still be opened for reading, which is
        // enough to clear the flag.
        if (folderLocked_) fs::permissions(file_.parent_path(), fs::perms::owner_all);
        if (!flagged_) return;
        int fd = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC);
        int flags = 0;
        if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags &= ~FS_IMMUTABLE_FL;
            ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
        }
        if (fd >= 0) ::close(fd);
    }
    bool held() const { return flagged_ || folderLocked_; }

private:
    fs::path file_;
    bool flagged_ = false, folderLocked_ = false;
};

class ProjectCommands : public docs::Window
{
protected:
    void SetUp() override
    {
        docs::Window::SetUp();
        // The first test reads the output as soon as build() returns, without waiting, so it
        // counts on a build that is finished inside the call.
        settings.compileatbackthread = "OFF";
        settings.Bit64 = "ON";
        settings.compilerpath = "/usr/bin/ldc2";
    }
    std::string project(const std::string& name, const std::string& body)
    {
        // The body follows the ProjectName line, so its first lines still belong to [Project] and
        // later ones may open [Sources] or [Focus]. The returned folder is what openProject()
        // takes and also the key of projectTable.
        const fs::path dir = root / name;
        fs::create_directories(dir);
        writeBytes(dir / "D.kestrune", "[Project]\nProjectName=" + name + "\n" + body);
        return dir.string();
    }
    static std::string output()
    {
        iup::Flush();
        return iup::GetAttribute(mainMessagePanel->getOutputPanelHandle(), "VALUE");
    }
    // The title alone would be ambiguous, as the recent lists under File end in a Clear All too; 5
    // is the Build menu, counted from 0.
    static void clean() { chooseMenuItem(menuItemTitled(5, "Clear All")); }
};

TEST_F(ProjectCommands, CleanDeletesWhatARealBuildMadeAndNothingElse)
{
    const std::string dir = project("prog", "TargetName=prog\nCompilerOption=-g -odobj\n"
                                            "[Sources]\nname=src/app.d\nname=src/util.d\n");
    fs::create_directories(dir + "/src");
    writeBytes(dir + "/src/app.d", "import util;\nvoid main() { hello(); }\n");
    writeBytes(dir + "/src/util.d", "module util;\nvoid hello() {}\n");
    // Outside the project: a folder the project links to, a file it links to.
    const fs::path outside = root / "outside";
    fs::create_directories(outside);
    writeBytes(outside / "x.o", "keep");
    writeBytes(outside / "y.o", "keep");
    ASSERT_TRUE(projectTree->openProject(dir));

    ASSERT_TRUE(ExecuterAction::build());
    // The build must be seen to leave its program and object, or a clean with nothing to delete
    // would pass as well.
    const std::string built = output();
    ASSERT_NE(built.find("Compile Success!!"), std::string::npos) << built;
    ASSERT_TRUE(fs::exists(dir + "/prog")) << built;
    ASSERT_TRUE(fs::exists(dir + "/obj/app.o")) << output();
    // Added by hand: an .obj file one folder deeper, which has to go, and two links out of the
    // project, which have to stay. The name y.o ends like an object, so it is being a link that
    // spares it.
    fs::create_directories(dir + "/obj/deep");
    writeBytes(dir + "/obj/deep/old.obj", "");
    fs::create_directory_symlink(outside, dir + "/obj/linked");
    fs::create_symlink(outside / "y.o", dir + "/obj/y.o");
    writeBytes(dir + "/notes.txt", "mine");

    clean();
    EXPECT_EQ(output(), "Clean All Objs & Target In Project......\nDone.");
    // Comparing the whole set catches both a file left behind and one deleted too many.
    EXPECT_EQ(filesBelow(dir), (std::set<std::string>{"D.kestrune", "notes.txt", "obj/linked",
                                                      "obj/y.o", "src/app.d", "src/util.d"}));
    EXPECT_EQ(filesBelow(outside), (std::set<std::string>{"x.o", "y.o"}));
    EXPECT_EQ(readBytes(outside / "y.o"), "keep");
}

// Every object that the project's own commands make, wherever the compiler
// puts it, goes with the clean.
TEST_F(ProjectCommands, CleanFindsTheObjectsOfEveryKindOfBuild)
{
    struct Case
    {
        const char* what;
        std::string body;                  // project file lines after the name
        std::vector<std::string> commands; // menu items, in order
        // The text waited for after each command. "Success!!" is part of "Compile Success!!",
        // while the shorter "!!" accepts that and "Compile Error!!" alike, for a row whose
        // commands end differently.
        const char* verdict = "Success!!";
        const char* optionSet = ""; // the current option set's options
    };
    const std::string sources = "[Sources]\nname=src/main.d\nname=src/hello.d\n";
    // The rows differ in what may decide where the objects go: the target, the [Focus] entry, -op,
    // which keeps the source's folder, or -od. The last row has no CompilerOption of its own, so
    // its objs folder is known from the current option set alone.
    const Case cases[] = {
        {"rebuild without a target name", sources, {"ReBuild Project"}},
        {"rebuild into a folder", "TargetName=out/bin/prog\n" + sources, {"ReBuild Project"}},
        {"rebuild of the build configuration's target",
         "TargetName=prog\nFocusOn=two\n" + sources + "[Focus]\ntitle=two\ntarget=out/app2\n",
         {"ReBuild Project"}},
        {"rebuild of a shared library",
         "Type=3\nTargetName=lib/x\n" + sources,
         {"ReBuild Project"}},
        {"build with -op", "TargetName=prog\nCompilerOption=-op\n" + sources, {"Build Project"}},
        {"build and rebuild into -od",
         "TargetName=prog\nCompilerOption=-od=obj -g\n" + sources,
         {"Build Project", "ReBuild Project"}},
        // Linked alone it misses the other module, yet its object stays.
        {"compile of a project source",
         "TargetName=prog\n" + sources,
         {"Compile File"},
         "Compile Error!!"},
        {"option set's -od, for a project without options and a single file",
         "TargetName=prog\n" + sources,
         {"ReBuild Project", "Compile File"},
         "!!",
         "-od=objs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The entry holds the options, the mark %::% and the set's name: "-od=objs" gives
        // "-od=objs%::% set". Rows without options still get an entry, but the current name stays
        // empty, so no set is chosen.
        settings.customCompilerOptions = {std::string(c.optionSet) + "%::% set"};
        settings.currentCustomCompilerOption = *c.optionSet ? "set" : "";
        const std::string dir = project("app", c.body);
        fs::create_directories(dir + "/src");
        writeBytes(dir + "/src/hello.d", "module hello;\nvoid hi() {}\n");
        writeBytes(dir + "/src/main.d", "import hello;\nvoid main() { hi(); }\n");
        ASSERT_TRUE(projectTree->openProject(dir));
        ASSERT_TRUE(openFile(dir + "/src/main.d"));
        std::set<std::string> objects;
        for (const std::string& command : c.commands) {
            ASSERT_TRUE(chooseMenuItem(command)) << command;
            ASSERT_TRUE(outputPane::waitFor(c.verdict)) << output();
        }
        // What the commands made is looked up on disk rather than listed in the rows. An empty set
        // fails the row, because the clean would then have nothing to prove.
        for (const auto& f : filesBelow(dir))
            if (f.ends_with(".o")) objects.insert(f);
        ASSERT_FALSE(objects.empty()) << "the commands made no object";

        clean();
        EXPECT_EQ(output(), "Clean All Objs & Target In Project......\nDone.");
        for (const auto& f : filesBelow(dir))
            EXPECT_FALSE(f.ends_with(".o")) << f << " left behind";
        EXPECT_TRUE(fs::exists(dir + "/src/main.d"));
        EXPECT_TRUE(fs::exists(dir + "/src/hello.d"));
        // The rows share the folder app, so documents, project and files go before the next row
        // starts; a leftover object would count as made by the next commands.
        closeAllDocuments();
        projectTree->closeAllProjects();
        fs::remove_all(dir);
    }
}

TEST_F(ProjectCommands, CleanFollowsTheTargetAndObjectFolderRulesInsideTheProject)
{
    struct Case
    {
        const char* what;
        std::string body;               // project file lines after the name
        std::vector<std::string> files; // made before the clean, relative to the folder
        std::set<std::string> left;     // what stays, D.kestrune aside
    };
    // In "-I/x-odd/inc" the letters -od stand inside a path; read as an option they would name the
    // folder d/inc, so d/inc/a.o is there to show they are not. Library targets get their full
    // file name: with Type=2 mylib means libmylib.a and the plain file mylib stays, with Type=3
    // mylib.so means libmylib.so. With FocusOn=two the target is app2, and the project's own mylib
    // is spared.
    const Case cases[] = {
        {"static library",
         "Type=2\nTargetName=mylib\n",
         {"libmylib.a", "mylib.o", "mylib"},
         {"mylib"}},
        {"shared library", "Type=3\nTargetName=mylib.so\n", {"libmylib.so", "mylib.obj"}, {}},
        {"build configuration's target",
         "TargetName=mylib\nFocusOn=two\n[Focus]\ntitle=two\ntarget=app2\n",
         {"app2", "mylib"},
         {"mylib"}},
        {"ldc2's -od=",
         "TargetName=t\nCompilerOption=-release -od=out\n",
         {"out/a.o", "out/a.d"},
         {"out/a.d"}},
        {"-od and a blank", "TargetName=t\nCompilerOption=-od out -g\n", {"out/a.o"}, {}},
        {"-od inside another option",
         "TargetName=t\nCompilerOption=-I/x-odd/inc\n",
         {"d/inc/a.o"},
         {"d/inc/a.o"}},
        {"a target that is a source", "TargetName=a.d\n[Sources]\nname=a\n", {"a"}, {"a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = project("p", c.body);
        for (const auto& f : c.files)
            file("p/" + f, "x");
        // The clean runs directly on a record loaded from disk, with no project open and no
        // compiler: the files hold just "x", as names and places decide here.
        const PROJECT record = PROJECT::loadFile(dir + "/D.kestrune");
        const CleanReport report = cleanProjectFiles(record);
        EXPECT_TRUE(report.failed.empty());
        std::set<std::string> left = c.left;
        left.insert("D.kestrune");
        EXPECT_EQ(filesBelow(dir), left);
        fs::remove_all(dir);
    }

    // Folders and targets outside the project are not touched.
    const fs::path outside = root / "outside";
    fs::create_directories(outside);
    writeBytes(outside / "x.o", "");
    writeBytes(root / "victim", "");
    // Taken from root/p, ../victim is root/victim and -od../outside is root/outside. Both exist,
    // so the empty deleted list comes from the limit to the project folder and not from missing
    // files.
    const std::string dir = project("p", "TargetName=../victim\nCompilerOption=-od../outside\n");
    const CleanReport report = cleanProjectFiles(PROJECT::loadFile(dir + "/D.kestrune"));
    EXPECT_TRUE(report.deleted.empty());
    EXPECT_TRUE(fs::exists(outside / "x.o"));
    EXPECT_TRUE(fs::exists(root / "victim"));
}

TEST_F(ProjectCommands, CleanReportsWhatItCouldNotDeleteAndWithoutAProject)
{
    clean();
    EXPECT_EQ(output(),
              "Clean All Objs & Target In Project......\nNo Project has been selected......?");

    const std::string dir = project("p", "TargetName=t\n[Sources]\nname=a.d\n");
    writeBytes(dir + "/a.d", "void main(){}\n");
    fs::create_directories(dir + "/keep");
    writeBytes(dir + "/t", "program");
    writeBytes(dir + "/a.o", "object");
    ASSERT_TRUE(projectTree->openProject(dir));
    Undeletable stuck(dir + "/t");
    if (!stuck.held()) GTEST_SKIP() << "no file can be made undeletable here";
    clean();
    const std::string text = output();
    // What follows the colon is left open, so the test looks for the fixed part. One failure is
    // enough to withhold Done.
    EXPECT_NE(text.find("Can't delete " + dir + "/t : "), std::string::npos) << text;
    EXPECT_EQ(text.find("Done."), std::string::npos) << text;
    EXPECT_FALSE(fs::exists(dir + "/a.o"));
}

TEST_F(ProjectCommands, SaveProjectAndSaveAllWriteTheOpenProjects)
{
    const std::string a = project("a", "TargetName=x\n");
    const std::string b = project("b", "TargetName=y\n");
    ASSERT_TRUE(projectTree->openProject(a));
    ASSERT_TRUE(projectTree->openProject(b)); // b is selected
    // The names change in memory alone, so each file holds the old one until a save writes it.
    // at() throws for an unknown folder, where operator[] would add an empty record and upset the
    // count at the end.
    projectTable.at(a).targetName = "x2";
    projectTable.at(b).targetName = "y2";
    chooseMenuItem(menuItemTitled(4, "Save Project"));
    EXPECT_EQ(PROJECT::loadFile(b + "/D.kestrune").targetName, "y2");
    EXPECT_EQ(PROJECT::loadFile(a + "/D.kestrune").targetName, "x");
    chooseMenuItem(menuItemTitled(4, "Save All Projects"));
    EXPECT_EQ(PROJECT::loadFile(a + "/D.kestrune").targetName, "x2");

    // With the root selected nothing is saved, and no empty record is made.
    iup::SetInt(projectTree->getTreeHandle(), "VALUE", 0);
    // The name y3 has to stay in memory: y2 in the file shows that nothing was written, and the
    // size of 2 that looking up the root added no entry.
    projectTable.at(b).targetName = "y3";
    chooseMenuItem(menuItemTitled(4, "Save Project"));
    EXPECT_EQ(PROJECT::loadFile(b + "/D.kestrune").targetName, "y2");
    EXPECT_EQ(projectTable.size(), 2u);
}

TEST_F(ProjectCommands, LanguageChoiceAndAboutBox)
{
    const std::string lng = file("elsewhere/Deutsch.lng", "[language]\n");
    {
        PopupScript script;
        script.files = {lng};
        chooseMenuItem(menuItemTitled(7, "Choose Language..."));
        ASSERT_GE(script.shown.size(), 2u);
        EXPECT_EQ(script.shown[0].kind, iup::PopupKind::File);
        EXPECT_EQ(script.shown[0].directory, programDir + "/settings/language");
        EXPECT_EQ(script.shown[0].extFilter, "Language Files|*.lng|All Files|*.*");
        EXPECT_EQ(script.messages(),
                  std::vector<std::string>{"Message: Need Restart To Change Language"});
        // The name is that of the file without folder and extension, so elsewhere/Deutsch.lng
        // gives Deutsch. The menu item takes it at once, though the message asks for a restart.
        EXPECT_EQ(settings.languageName, "Deutsch");
        EXPECT_EQ(iup::GetAttribute(iup::GetHandle("_lng"), "TITLE"), "Deutsch");
    }
    {
        // Cancelled, or a file that is not there: nothing changes.
        PopupScript script;
        // One file is queued for two choices: the first gets the path that does not exist, the
        // second finds the queue empty and counts as cancelled.
        script.files = {(root / "gone.lng").string()};
        chooseMenuItem(menuItemTitled(7, "Choose Language..."));
        chooseMenuItem(menuItemTitled(7, "Choose Language..."));
        EXPECT_EQ(script.count(iup::PopupKind::Message), 0);
        EXPECT_EQ(settings.languageName, "Deutsch");
    }
    PopupScript script;
    chooseMenuItem(menuItemTitled(7, "About"));
    ASSERT_EQ(script.count(iup::PopupKind::Message), 1);
    const std::string text = script.shown[0].text;
    EXPECT_EQ(script.shown[0].title, "About");
    // rfind from position 0 can match at the very start only, which makes it a test for the
    // prefix; the text after the underscore is left open.
    EXPECT_EQ(text.rfind("D Programming IDE (x64)_", 0), 0u) << text;
    EXPECT_NE(text.find("\nKestruneD ("), std::string::npos) << text;
    EXPECT_EQ(text.back(), '\n');
}

} // namespace
