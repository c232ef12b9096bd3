// What compile, build and run report, from the Build menu of the real main window with
// the real compilers: the compiler's exit status decides, a program's own output is never
// the compiler's, debug builds keep their options, and what a started program inherits.
#include "actionManager.h"
#include "documents_fixture.h"
#include "executer.h"
#include "layouts/messagePanel.h"
#include "layouts/projectPanel.h"
#include "platform/workers.h"
#include "support/menuItem.h"
#include "support/outputPane.h"

#include <chrono>
#include <fcntl.h>
#include <thread>

namespace {

namespace fs = std::filesystem;

struct Results : docs::Window
{
    void SetUp() override
    {
        docs::Window::SetUp();
        // As a fresh install has it: no compiler named, the first one on PATH.
        settings.compilerpath = settings.x64compilerpath = "";
        settings.compileatbackthread = "ON";
        settings.annotation = "ON";
        settings.resultwindow = "OFF";
        settings.usesfx = "OFF";
        settings.consoleexe = "OFF";
    }
    void TearDown() override
    {
        settle();
        docs::Window::TearDown();
    }

    static std::string outText() { return outputPane::text(); }
    static bool waitFor(const std::string& needle) { return outputPane::waitFor(needle); }
    static void settle() { outputPane::settle(); }
    static void choose(const std::string& title) { ASSERT_TRUE(chooseMenuItem(title)) << title; }
    // A console project in prj/ whose sources compile only with its own options.
    PROJECT project(const std::string& utilText)
    {
        file("prj/src/app.d", "module app;\nimport util;\nimport std.stdio;\n"
                              "void main() { writeln(\"sum \", add(2, 3)); }\n");
        file("prj/src/util.d", utilText);
        PROJECT p;
        p.name = "calc";
        p.type = "1";
        p.dir = (root / "prj").string();
        p.sources = {p.dir + "/src/app.d", p.dir + "/src/util.d"};
        p.includeDirs = {p.dir + "/src"};
        p.compilerOption = "-d-version=Needed";
        return p;
    }
    void openAndSelect(const PROJECT& p)
    {
        ASSERT_TRUE(p.saveFile());
        ASSERT_TRUE(projectTree->openProject(p.dir));
        iup::Ihandle* tree = projectTree->getTreeHandle();
        for (int id = 0; id < iup::GetInt(tree, "COUNT"); ++id)
            if (iup::GetIntId(tree, "DEPTH", id) == 1) iup::SetInt(tree, "VALUE", id);
        ASSERT_EQ(selectedProjectDir(), p.dir);
    }
};

constexpr const char* kNeedsItsOptions =
    "module util;\nversion (Needed) {} else static assert(0, \"built without its options\");\n"
    "int add(int a, int b) { return a + b; }\n";

// 32-bit is asked for, never quietly swapped for a native build: where the
// 32-bit libraries are missing the linker's own words are what the pane shows.
TEST_F(Results, ThirtyTwoBitCompileAsksForItAndShowsTheCompilersVerdict)
{
    settings.Bit64 = "OFF";
    const std::string hello = file("hello.d", "void main() {}\n");
    ASSERT_TRUE(openFile(hello));
    choose("Compile File");
    ASSERT_TRUE(waitFor("Compile ")) << outText();
    ASSERT_TRUE(waitFor("!!")) << outText();
    const std::string text = outText();
    EXPECT_NE(text.find(" --m32 " + hello), std::string::npos) << text;
    if (text.find("Compile Success!!") == std::string::npos) {
        EXPECT_NE(text.find("Compile Error!!"), std::string::npos) << text;
        EXPECT_NE(text.find("ld returned"), std::string::npos) << text;
    }
}

TEST_F(Results, ProgramThatPrintsRunsAfterASuccessfulCompile)
{
    const std::string hello = file("hello.d", "import std.stdio;\nint main()\n{\n"
                                              "    writeln(\"hello\");\n    return 1;\n}\n");
    ASSERT_TRUE(openFile(hello));
    choose("Compile File And Run");
    ASSERT_TRUE(waitFor("\nhello")) << outText();
    const std::string text = outText();
    EXPECT_NE(text.find("Compile Success!!"), std::string::npos) << text;
    EXPECT_EQ(text.find("Compile Error!!"), std::string::npos) << text;
    // The echoed command names the compiler that ran, though the setting is empty.
    const std::string ldc2 = compilerExecutable("");
    ASSERT_FALSE(ldc2.empty());
    EXPECT_NE(text.find("\n" + ldc2 + " --m64 " + hello), std::string::npos) << text;

    // Quick run: the same, and nothing of it stays beside the document.
    const auto before = std::distance(fs::directory_iterator(root), fs::directory_iterator());
    choose("Quick Run");
    ASSERT_TRUE(waitFor("\nhello")) << outText();
    EXPECT_NE(outText().find("Compile Success!!"), std::string::npos) << outText();
    EXPECT_EQ(std::distance(fs::directory_iterator(root), fs::directory_iterator()), before);
}

TEST_F(Results, StartedProgramsInheritNoDescriptorOfTheIde)
{
    // A descriptor opened without close-on-exec, as a library might open one.
    const int fd = ::open(file("held.txt", "x").c_str(), O_RDONLY);
    ASSERT_GE(fd, 3);
    const std::string probe =
        file("probe.d",
             "import std.file, std.stdio;\nvoid main()\n{\n    writeln(exists(\"/proc/self/fd/" +
                 std::to_string(fd) + "\") ? \"inherited\" : \"not inherited\");\n}\n");
    ASSERT_TRUE(openFile(probe));
    choose("Compile File And Run");
    ASSERT_TRUE(waitFor("inherited")) << outText();
    EXPECT_NE(outText().find("not inherited"), std::string::npos) << outText();

    choose("Run"); // the program built above, started by the run worker
    ASSERT_TRUE(waitFor("Exit Code = 0")) << outText();
    EXPECT_NE(outText().find("not inherited"), std::string::npos) << outText();
    ::close(fd);
}

TEST_F(Results, BuildWhoseCompileStagePrintsADeprecationLinks)
{
    PROJECT p = project(std::string(kNeedsItsOptions) +
                        "deprecated int old() { return 0; }\nint use() { return old(); }\n");
    openAndSelect(p);
    choose("Build Project");
    ASSERT_TRUE(waitFor("Continue Link Project")) << outText();
    ASSERT_TRUE(waitFor("Compile Success!!")) << outText();
    EXPECT_NE(outText().find("Deprecation: "), std::string::npos) << outText();
    EXPECT_EQ(outText().find("Compile Error!!"), std::string::npos) << outText();
    EXPECT_TRUE(fs::exists(root / "prj/calc"));
}

TEST_F(Results, DebugBuildsAddTheDebugSwitchToTheirOptions)
{
    PROJECT p = project(kNeedsItsOptions);
    openAndSelect(p);
    choose("Build Project With Debug");
    ASSERT_TRUE(waitFor("Compile Success!!")) << outText();
    const std::string echo = outText().substr(0, outText().find('\n', outText().find("\n\n") + 2));
    EXPECT_NE(echo.find("-d-version=Needed"), std::string::npos) << echo;
    EXPECT_NE(echo.find(" -g"), std::string::npos) << echo;
    EXPECT_TRUE(fs::exists(root / "prj/calc"));

    // A single file takes the options of the current option set, and -g besides.
    settings.customCompilerOptions = {"-d-version=Needed%::% needs"};
    settings.currentCustomCompilerOption = "needs";
    ASSERT_TRUE(openFile(file("single.d", std::string(kNeedsItsOptions) + "void main() {}\n")));
    choose("Compile With Debug");
    ASSERT_TRUE(waitFor("Compile Success!!")) << outText();
    EXPECT_NE(outText().find("-d-version=Needed -g"), std::string::npos) << outText();
}

TEST_F(Results, AProgramPrintingMoreThanThePaneKeepsShowsItsLastLines)
{
    const std::string lines = std::to_string(outputLimits::lines + 30000);
    const std::string chatty = file("chatty.d", "import std.stdio;\nvoid main()\n{\n"
                                                "    foreach (n; 1 .. " +
                                                    lines +
                                                    " + 1)\n"
                                                    "        writeln(n);\n}\n");
    ASSERT_TRUE(openFile(chatty));
    choose("Compile File And Run");
    ASSERT_TRUE(waitFor("\n" + lines)) << outText().substr(0, 2000);
    iup::Ihandle* pane = mainMessagePanel->getOutputPanelHandle();
    const std::string head = iup::GetAttributeId(pane, "LINE", 0);
    EXPECT_EQ(head.rfind('[', 0), 0u) << head;
    EXPECT_NE(head.find(" earlier lines dropped]"), std::string::npos) << head;
    EXPECT_EQ(iup::GetAttributeId(pane, "LINE", 1), "30001");
    EXPECT_EQ(iup::GetInt(pane, "LINECOUNT"), static_cast<int>(outputLimits::lines) + 1);
}

} // namespace
