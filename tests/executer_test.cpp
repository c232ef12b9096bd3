// Compile, build and run with the real compilers in the real main window.
#include "actionManager.h"
#include "documents_fixture.h"
#include "executer.h"
#include "layouts/messagePanel.h"
#include "layouts/projectPanel.h"
#include "menu.h"
#include "platform/workers.h"
#include "support/outputPane.h"

#include <chrono>
#include <mutex>
#include <thread>

namespace {

namespace fs = std::filesystem;
using docs::Answers;
using Words = std::vector<std::string>;

// The tests copy these inputs into their own folder first, because the compilers write programs
// and objects beside the sources.
const fs::path kData = fs::path(KESTRUNE_SOURCE_DIR) / "tests/data/build";

// Fixture for tests that start an action and then read its result from the output pane. Compiles
// run on a background worker here, so a test waits for a known line with waitFor before it checks
// files, annotations or sounds. Both compiler settings name ldc2, so the choice of 32 or 64 bit
// does not change which compiler runs.
struct Executer : docs::Window
{
    void SetUp() override
    {
        docs::Window::SetUp();
        settings.compilerpath = settings.x64compilerpath = "ldc2";
        settings.compileatbackthread = "ON";
        settings.annotation = "ON";
        settings.resultwindow = "OFF";
        settings.usesfx = "ON";
        // Sounds are recorded, not played. The player may be called from another thread than the
        // test's, hence the lock, and only the file name is kept, so expectations do not depend on
        // the program folder.
        setSoundPlayer([this](const std::string& wav) {
            std::lock_guard guard(lock);
            sounds.push_back(fs::path(wav).filename().string());
        });
    }
    void TearDown() override
    {
        // Work still running must end first: the sound player holds this fixture's address, and a
        // late call would reach a destroyed object.
        settle();
        setSoundPlayer(nullptr);
        docs::Window::TearDown();
    }

    static std::string outText() { return outputPane::text(); }
    // A count above one is for text that several stages print. A project build whose compile and
    // link stages both succeed is awaited with count 2, so that the checks that follow do not run
    // between the stages.
    static bool waitFor(const std::string& needle, int count = 1, int seconds = 90)
    {
        return outputPane::waitFor(needle, count, seconds);
    }
    static void settle() { outputPane::settle(); }
    // Gives the path of the copy, which the test may edit or compile while the original stays as
    // it is.
    std::string copy(const std::string& name) { return file(name, docs::readBytes(kData / name)); }
    // The project of tests/data/build/project with a configuration "rel".
    PROJECT project()
    {
        fs::copy(kData / "project", root / "prj", fs::copy_options::recursive);
        PROJECT p;
        p.name = "calc";
        p.type = "1";
        p.dir = (root / "prj").string();
        p.sources = {p.dir + "/src/app.d", p.dir + "/src/util.d"};
        p.includeDirs = {p.dir + "/src"};
        // The chosen configuration's target and options are the ones the build uses: the program
        // becomes prj/bin/calcrel, not prj/calc, and the relative -odobj puts the objects in
        // prj/obj.
        FocusUnit rel;
        rel.target = "bin/calcrel";
        rel.option = "-O -odobj";
        rel.incdir = p.includeDirs;
        p.focusUnits["rel"] = rel;
        p.focusOn = "rel";
        return p;
    }
    // Saves before opening, because the tree loads the project from its folder and not from p. The
    // ASSERT macros leave only this helper, so a failure here is recorded but the calling test
    // goes on.
    void openAndSelect(const PROJECT& p)
    {
        ASSERT_TRUE(p.saveFile());
        ASSERT_TRUE(projectTree->openProject(p.dir));
        iup::Ihandle* tree = projectTree->getTreeHandle();
        // Projects are the nodes at depth 1. Each one found is selected in turn and the last stays
        // selected, which is enough with one project open; the check below confirms the choice.
        for (int id = 0; id < iup::GetInt(tree, "COUNT"); ++id)
            if (iup::GetIntId(tree, "DEPTH", id) == 1) iup::SetInt(tree, "VALUE", id);
        ASSERT_EQ(selectedProjectDir(), p.dir);
    }

    // Guards sounds, which the player fills and the tests read.
    std::mutex lock;
    std::vector<std::string> sounds;
};

// Only argument lists are compared here and no compiler runs. The project stays the same, and each
// case changes its type, target, options or build stage.
TEST_F(Executer, ProjectCommandLines)
{
    PROJECT p;
    p.name = "tool";
    p.type = "1";
    p.dir = "/w/p";
    p.sources = {"/w/p/src/a.d", "/w/p/b.d"};
    p.includeDirs = {"/w/inc"};
    // The space checks that a folder stays one argument: the command is a list of words, so
    // "-L-L/w/lib dir" needs no quotes.
    p.libDirs = {"/w/lib dir"};
    // Of these two only x.a reaches the command; the text file is left out.
    p.others = {"/w/p/readme.txt", "/w/p/x.a"};
    struct Case
    {
        // Type 1 makes a program, 2 a static library with -lib, 3 a shared one with -shared.
        // Without a target name, a project "tool" gives tool, libtool.a or libtool.so; a given
        // "out/t.exe" loses its .exe and becomes /w/p/out/t.
        const char *type, *target, *options;
        // The compile stage passes -c and neither an output name nor library folders. The link
        // stage names object files in place of the sources, so it has to work out where the
        // compile stage put them.
        BuildMode mode;
        // For /w/p/src/a.d the link cases expect /w/p/build/a.o with -odbuild, which is taken from
        // the project folder and drops src; /w/p/src/a.o with -op, which keeps the source's path;
        // and /abs/o/a.o with "-od /abs/o", written as two words.
        Words expected;
    } cases[] = {
        {"1",
         "",
         "",
         BuildMode::all,
         {"-of/w/p/tool", "--m64", "/w/p/src/a.d", "/w/p/b.d", "/w/p/x.a", "-I/w/inc",
          "-L-L/w/lib dir"}},
        {"1",
         "out/t.exe",
         "-release",
         BuildMode::all,
         {"-of/w/p/out/t", "--m64", "/w/p/src/a.d", "/w/p/b.d", "/w/p/x.a", "-I/w/inc",
          "-L-L/w/lib dir", "-release"}},
        {"2",
         "",
         "",
         BuildMode::all,
         {"-lib", "-of/w/p/libtool.a", "--m64", "/w/p/src/a.d", "/w/p/b.d", "/w/p/x.a", "-I/w/inc",
          "-L-L/w/lib dir"}},
        {"3",
         "",
         "",
         BuildMode::all,
         {"-shared", "-of/w/p/libtool.so", "--m64", "/w/p/src/a.d", "/w/p/b.d", "/w/p/x.a",
          "-I/w/inc", "-L-L/w/lib dir"}},
        {"1",
         "",
         "",
         BuildMode::compile,
         {"--m64", "-c", "/w/p/src/a.d", "/w/p/b.d", "/w/p/x.a", "-I/w/inc"}},
        {"1",
         "",
         "-odbuild -release",
         BuildMode::link,
         {"-of/w/p/tool", "--m64", "/w/p/build/a.o", "/w/p/build/b.o", "/w/p/x.a", "-I/w/inc",
          "-L-L/w/lib dir", "-odbuild", "-release"}},
        {"1",
         "",
         "-op",
         BuildMode::link,
         {"-of/w/p/tool", "--m64", "/w/p/src/a.o", "/w/p/b.o", "/w/p/x.a", "-I/w/inc",
          "-L-L/w/lib dir", "-op"}},
        {"1",
         "",
         "-od /abs/o",
         BuildMode::link,
         {"-of/w/p/tool", "--m64", "/abs/o/a.o", "/abs/o/b.o", "/w/p/x.a", "-I/w/inc",
          "-L-L/w/lib dir", "-od", "/abs/o"}},
    };
    for (const auto& c : cases) {
        p.type = c.type;
        p.targetName = c.target;
        // Compiler and command are made anew for each case, so no case sees what the one before
        // left in them.
        std::string compiler = "ldc2";
        Words command;
        ASSERT_TRUE(makeBuildCommand(p, compiler, command, c.options, c.mode)) << c.options;
        EXPECT_EQ(command, c.expected)
            << c.type << " " << c.target << " " << static_cast<int>(c.mode);
    }
    // The project folder's own files become relative to it.
    // A file named like an option stays a path.
    Words command = {"-of/w/p/tool",    "/w/p/src/a.d", "-I/w/p/src", "/w/other.d",
                     "/w/p/-Xf=keep.d", "-o",           "/w/p/-t"};
    // The folder is also cut where it follows a switch inside a word: -I/w/p/src becomes -Isrc.
    // /w/other.d lies outside /w/p and keeps its full path, while -Xf=keep.d and -t gain "./"
    // because their bare names would read as options.
    makeRelativeToProject(command, "/w/p");
    EXPECT_EQ(command,
              (Words{"-oftool", "src/a.d", "-Isrc", "/w/other.d", "./-Xf=keep.d", "-o", "./-t"}));

    // A target outside the project folder is refused.
    for (const char* bad : {"../../.bashrc", "/etc/passwd", "a/../../x"}) {
        // The three names leave the folder in different ways: by climbing, by an absolute path,
        // and by a path that starts inside, since a/../../x comes down to ../x. projectProgram
        // gives an empty path for them as well, so a run has no program to start.
        p.type = "1";
        p.targetName = bad;
        std::string compiler = "ldc2";
        EXPECT_FALSE(makeBuildCommand(p, compiler, command, "", BuildMode::all)) << bad;
        EXPECT_EQ(projectProgram(p), "") << bad;
    }
    // The target is made valid again first, so that the refusal below can only come from the empty
    // source list.
    p.targetName = "";
    p.sources.clear();
    std::string compiler = "ldc2";
    EXPECT_FALSE(makeBuildCommand(p, compiler, command, "", BuildMode::all));
    EXPECT_NE(outText().find("Without source files......?"), std::string::npos);
}

// Composing a command saves, prints and makes nothing; makeBuildCommand does
// all three around it.
TEST_F(Executer, ComposedBuildCommandLeavesFilesAlone)
{
    PROJECT p;
    p.name = "tool";
    p.type = "1";
    p.dir = root.string();
    const std::string source = file("a.d", "void main() {}\n");
    p.sources = {source};
    p.targetName = "out/bin/t";
    ASSERT_TRUE(openFile(source));
    // The edit stays in the editor while the file on disk keeps its old text, so a save by either
    // function would show in isModified and in the file's bytes.
    edit(source, "// edited\n");
    const std::string before = outText();

    BuildCommand built = composeBuildCommand(p, "ldc2", "", BuildMode::all);
    EXPECT_EQ(built.failure, "");
    EXPECT_EQ(built.arguments, (Words{"-of" + p.dir + "/out/bin/t", "--m64", source}));
    // The folder the target needs is only reported here; the next check shows that it has not been
    // made.
    EXPECT_EQ(built.targetFolder, p.dir + "/out/bin");
    EXPECT_FALSE(fs::exists(root / "out"));
    EXPECT_TRUE(doc(source)->isModified());
    // gdc's compile stage has nothing to do: no command and no failure.
    built = composeBuildCommand(p, "gdc", "", BuildMode::compile);
    EXPECT_EQ(built.arguments, Words{});
    EXPECT_EQ(built.failure, "");
    p.targetName = "../t";
    EXPECT_NE(composeBuildCommand(p, "ldc2", "", BuildMode::link).failure.find("lies outside"),
              std::string::npos);
    EXPECT_EQ(outText(), before);

    p.targetName = "out/bin/t";
    std::string compiler = "ldc2";
    Words command;
    // The same project now has its effects: out/bin exists, the edited document is saved and the
    // arguments equal the composed ones.
    ASSERT_TRUE(makeBuildCommand(p, compiler, command, "", BuildMode::all));
    EXPECT_EQ(command, (Words{"-of" + p.dir + "/out/bin/t", "--m64", source}));
    EXPECT_TRUE(fs::is_directory(root / "out/bin"));
    EXPECT_FALSE(doc(source)->isModified());
    EXPECT_EQ(docs::readBytes(source), "// edited\nvoid main() {}\n");
}

TEST_F(Executer, SingleFileArgumentsAndCompilerChoice)
{
    // The switch for the word size follows this setting unless the options already name one: with
    // ON a given --m32 stands alone, and with OFF so does a given --m64.
    settings.Bit64 = "ON";
    EXPECT_EQ(singleFileArguments(CompilerFlavour::Ldc, "/a/x.d", {"-g"}),
              (Words{"--m64", "/a/x.d", "-g"}));
    // Compile and run builds the program, which runs on its own afterwards.
    EXPECT_EQ(singleFileArguments(CompilerFlavour::Ldc, "/a/x.d", {"--m32"}, "/a/x"),
              (Words{"/a/x.d", "--m32", "-of/a/x"}));
    // OFF builds 32-bit, whether or not the 32-bit libraries are there.
    settings.Bit64 = "OFF";
    EXPECT_EQ(singleFileArguments(CompilerFlavour::Dmd, "/a/x.d", {}, "/t/x", "/t"),
              (Words{"-m32", "/a/x.d", "-of/t/x", "-od/t"}));
    EXPECT_EQ(singleFileArguments(CompilerFlavour::Ldc, "/a/x.d", {}, "/t/x", "/t"),
              (Words{"--m32", "/a/x.d", "-of/t/x", "--od=/t"}));
    EXPECT_EQ(singleFileArguments(CompilerFlavour::Ldc, "/a/x.d", {"--m64"}),
              (Words{"/a/x.d", "--m64"}));
    // For gdc the output is named even when the caller gives none, by taking the extension off the
    // source: /a/x.d builds /a/x. The caret switch keeps gdc from printing the source line under
    // each message.
    EXPECT_EQ(singleFileArguments(CompilerFlavour::Gdc, "/a/x.d", {"-O"}),
              (Words{"-m32", "/a/x.d", "-o", "/a/x", "-fno-diagnostics-show-caret", "-O"}));
    EXPECT_EQ(singleFileArguments(CompilerFlavour::Ldc, "-x.d", {}), (Words{"--m32", "./-x.d"}));
    EXPECT_EQ(singleFileArguments(CompilerFlavour::Gdc, "-x.d", {}),
              (Words{"-m32", "./-x.d", "-o", "./-x", "-fno-diagnostics-show-caret"}));

    // With no compiler given, Bit64 picks between the two settings. A given name wins over both
    // and loses its surrounding spaces.
    settings.compilerpath = "/c32/ldc2";
    settings.x64compilerpath = "/c64/ldc2";
    EXPECT_EQ(chooseCompiler(""), "/c32/ldc2");
    settings.Bit64 = "ON";
    EXPECT_EQ(chooseCompiler(""), "/c64/ldc2");
    EXPECT_EQ(chooseCompiler(" given "), "given");
    ::setenv("KST_TOOLS", "/opt/Tools", 1);
    // The variable is found whatever the case of its letters: %kst_tools% matches KST_TOOLS. A
    // variable that is not set stays in the text as written.
    EXPECT_EQ(expandEnvironment("%kst_tools%/LDC2/bin/ldc2"), "/opt/Tools/LDC2/bin/ldc2");
    EXPECT_EQ(expandEnvironment("%KST_UNSET_X%/ldc2"), "%KST_UNSET_X%/ldc2");
    // The flavour comes from the program's file name, so a folder or a version suffix such as -12
    // does not matter. ldmd2 counts as dmd because it takes dmd's switches.
    EXPECT_EQ(compilerFlavour("%KST_TOOLS%/ldc2"), CompilerFlavour::Ldc);
    EXPECT_EQ(compilerFlavour("/usr/bin/gdc-12"), CompilerFlavour::Gdc);
    EXPECT_EQ(compilerFlavour("ldmd2"), CompilerFlavour::Dmd);

    // Relative file names are joined to the folder the compiler ran in and then simplified: ../b.d
    // from /work/sub is /work/b.d. Both the file(line) and the file:line:column forms are handled,
    // a "warning - " prefix is kept, and a line that names no file is unchanged.
    EXPECT_EQ(absoluteMessageLine("src/app.d(5): Error: x", "/work"),
              "/work/src/app.d(5): Error: x");
    EXPECT_EQ(absoluteMessageLine("/abs/app.d(5): Error: x", "/work"), "/abs/app.d(5): Error: x");
    EXPECT_EQ(absoluteMessageLine("warning - ../b.d(5): w", "/work/sub"),
              "warning - /work/b.d(5): w");
    EXPECT_EQ(absoluteMessageLine("e.d:4:13: error: y", "/w"), "/w/e.d:4:13: error: y");
    EXPECT_EQ(absoluteMessageLine("Error: no file", "/w"), "Error: no file");
}

TEST_F(Executer, CompileSuccessErrorAndWarning)
{
    const std::string ok = copy("ok.d");
    ASSERT_TRUE(openFile(ok));
    ExecuterAction::compile();
    ASSERT_TRUE(waitFor("Compile Success!!")) << outText();
    // rfind with position 0 tests only the start of the text, so this requires the pane to begin
    // with the compile line; the tests below use the same form.
    EXPECT_EQ(outText().rfind("Compile \"" + ok + "\"......\n", 0), 0u) << outText();
    EXPECT_TRUE(fs::exists(root / "ok"));
    {
        std::lock_guard guard(lock);
        EXPECT_EQ(sounds, Words{"success.wav"});
    }

    const std::string err = copy("err.d");
    ASSERT_TRUE(openFile(err));
    ExecuterAction::compile();
    ASSERT_TRUE(waitFor("Compile Error!!")) << outText();
    EXPECT_NE(outText().find(err + "(5): Error: "), std::string::npos) << outText();
    iup::Ihandle* s = sci(err);
    EXPECT_EQ(iup::GetAttributeId(s, "ANNOTATIONTEXT", 4).rfind("[1] Error: ", 0), 0u);
    EXPECT_EQ(iup::GetIntId(s, "ANNOTATIONSTYLE", 4), 40);
    // The message goes only to the document it names, so the other open file has nothing on the
    // same line.
    EXPECT_EQ(iup::GetAttributeId(sci(ok), "ANNOTATIONTEXT", 4), "");

    const std::string warn = copy("warn.d");
    ASSERT_TRUE(openFile(warn));
    settings.resultwindow = "ON";
    // Catches the message box that the result window setting asks for; it must exist before the
    // compile that opens the box.
    Answers answers;
    ExecuterAction::compile();
    // A deprecation is shown and annotated; the compiler's exit status says it built.
    ASSERT_TRUE(waitFor("Compile Success!!")) << outText();
    EXPECT_NE(outText().find(warn + "(4): Deprecation: "), std::string::npos) << outText();
    EXPECT_EQ(iup::GetIntId(sci(warn), "ANNOTATIONSTYLE", 3), 41);
    ASSERT_EQ(answers.count(iup::PopupKind::Message), 1);
    EXPECT_EQ(answers.shown[0].text, "Compile Success!");

    // A warning on the first line is still a warning.
    const std::string first = file("first.d", "deprecated void f() {} void main() { f(); }\n");
    ASSERT_TRUE(openFile(first));
    ExecuterAction::compile();
    ASSERT_TRUE(waitFor("Compile Success!!")) << outText();
    EXPECT_EQ(iup::GetAttributeId(sci(first), "ANNOTATIONTEXT", 0).rfind("[1] Deprecation: ", 0),
              0u)
        << outText();
    EXPECT_EQ(iup::GetIntId(sci(first), "ANNOTATIONSTYLE", 0), 41);
}

TEST_F(Executer, SilentFailureAndMissingCompiler)
{
    // It fails without a word, so an error can only be reported from its exit status and not by
    // searching its output.
    const std::string fake = file("fakec", "#!/bin/sh\nexit 1\n");
    fs::permissions(fake, fs::perms::owner_all);
    const std::string ok = copy("ok.d");
    ASSERT_TRUE(openFile(ok));
    ExecuterAction::compile("", "", fake);
    ASSERT_TRUE(waitFor("Compile Error!!")) << outText();

    // A compiler that prints more than the pane keeps: its last lines stay.
    const std::string chatty = file("chattyc", "#!/bin/sh\nseq 150000\nexit 1\n");
    // seq prints 1 to 150000. With 50001 lines dropped, the first number left is 50002, and the
    // check that 50001 is gone fixes that border exactly.
    fs::permissions(chatty, fs::perms::owner_all);
    ExecuterAction::compile("", "", chatty);
    ASSERT_TRUE(waitFor("Compile Error!!")) << outText().substr(0, 1000);
    EXPECT_NE(outText().find("\n[50001 earlier lines dropped]\n50002\n"), std::string::npos)
        << outText().substr(0, 400);
    EXPECT_EQ(outText().find("\n50001\n"), std::string::npos);

    Answers answers;
    // Both settings name a file that does not exist, so the choice by word size cannot find a
    // working compiler. The pane and one message box report it.
    settings.compilerpath = settings.x64compilerpath = (root / "no-ldc2").string();
    ExecuterAction::compile();
    settle();
    EXPECT_EQ(outText(), "Compiler isn't existed......?\n\nCompiler Path = " +
                             (root / "no-ldc2").string() + " ?");
    ASSERT_EQ(answers.count(iup::PopupKind::Message), 1);
    EXPECT_EQ(answers.shown[0].text, "Compiler isn't Existed!");
}

TEST_F(Executer, GdcMessagesAndCompileAndRun)
{
    // gdc need not be installed, so the test is skipped without it instead of failing.
    if (compilerExecutable("gdc").empty()) GTEST_SKIP() << "no gdc";
    settings.compilerpath = settings.x64compilerpath = "gdc";
    const std::string err = copy("err.d");
    ASSERT_TRUE(openFile(err));
    ExecuterAction::compile();
    ASSERT_TRUE(waitFor("Compile Error!!")) << outText();
    EXPECT_NE(outText().find(err + ":5:13: error: "), std::string::npos) << outText();
    EXPECT_EQ(iup::GetAttributeId(sci(err), "ANNOTATIONTEXT", 4).rfind("[1] error: ", 0), 0u);

    // gdc cannot run what it builds: the program runs after the compile.
    const std::string hello = copy("hello.d");
    ASSERT_TRUE(openFile(hello));
    ExecuterAction::compile("", "a b", "", "", true);
    ASSERT_TRUE(waitFor("hello 3")) << outText();
    EXPECT_TRUE(fs::exists(root / "hello"));
}

TEST_F(Executer, DeletingTheOldProgramTakesOnlyWhatACompilerMade)
{
    const std::string fake = file("fakec", "#!/bin/sh\nexit 0\n");
    fs::permissions(fake, fs::perms::owner_all);
    // With this setting on, a compile first deletes the program left by an earlier one. The
    // program's path is the document's without its extension, which is why the cases below use
    // files that merely share that path.
    settings.delexistexe = "ON";
    // A document without an extension would be its own "program".
    const std::string script = file("build", "#!/bin/sh\necho hi\n");
    fs::permissions(script, fs::perms::owner_all);
    ASSERT_TRUE(openFile(script));
    ExecuterAction::compile("", "", fake);
    ASSERT_TRUE(waitFor("Compile Success!!")) << outText();
    EXPECT_TRUE(fs::exists(script));

    // A script that only has the program's name stays, also when the compile fails.
    const std::string err = copy("err.d");
    // This is the path err.d would build to, but the content is a shell script. The compile fails,
    // so nothing could put the file back if it were deleted.
    const std::string mine = file("err", "#!/bin/sh\necho mine\n");
    fs::permissions(mine, fs::perms::owner_all);
    ASSERT_TRUE(openFile(err));
    compile_cb(nullptr);
    ASSERT_TRUE(waitFor("Compile Error!!")) << outText();
    EXPECT_EQ(docs::readBytes(mine), "#!/bin/sh\necho mine\n");

    // The program a compile made goes before the next compile, even one that fails.
    const std::string src = copy("ok.d");
    ASSERT_TRUE(openFile(src));
    compile_cb(nullptr);
    ASSERT_TRUE(waitFor("Compile Success!!")) << outText();
    ASSERT_TRUE(fs::exists(root / "ok"));
    // The added word breaks the source, so this compile makes no new program and a missing file
    // shows that the old one was deleted.
    edit(src, "broken ");
    compile_cb(nullptr);
    ASSERT_TRUE(waitFor("Compile Error!!")) << outText();
    EXPECT_FALSE(fs::exists(root / "ok"));
}

TEST_F(Executer, PreconditionTexts)
{
    // Answers the dialogs the actions open; the Save As of the untitled document below counts as
    // cancelled.
    Answers answers;
    ExecuterAction::compile();
    // The whole pane is compared each time, so every refusal must replace the text of the one
    // before and not add to it.
    EXPECT_EQ(outText(), "Without any source file has been selected......?\n\nCompile Error!");
    EXPECT_FALSE(ExecuterAction::quickRun());
    EXPECT_EQ(outText(), "Without any source file has been selected......?\n\nQuick Run Error!");
    EXPECT_FALSE(ExecuterAction::build());
    EXPECT_EQ(outText(), "No Project has been selected......?\n\nBuild Error!");
    EXPECT_FALSE(ExecuterAction::rebuild());
    EXPECT_EQ(outText(), "No Project has been selected......?\n\nBuild Error!");

    // An untitled document whose Save As is cancelled runs no compiler.
    ASSERT_TRUE(newDocument("NONAME#1.d", encoding::UTF8, false, "void main(){}", false));
    ExecuterAction::compile();
    EXPECT_EQ(outText(), "Compile Cancel By User.\n\nCompile Cancel!");

    // A document without the program beside it.
    const std::string src = copy("hello.d");
    ASSERT_TRUE(openFile(src));
    EXPECT_FALSE(ExecuterAction::run());
    // The expected program is the source path without its last two characters, the ".d".
    EXPECT_EQ(outText(), "Execute file: " + src.substr(0, src.size() - 2) +
                             "\nisn't exist......?\n\nRun Error!");
}

TEST_F(Executer, QuickRunCompilesTheUnsavedText)
{
    const std::string src = copy("ok.d");
    ASSERT_TRUE(openFile(src));
    iup::Ihandle* s = sci(src);
    // The error is only in the editor, not on disk.
    iup::ScintillaSetText(s, "module ok;\nimport std.stdio;\nvoid main(string[] a)\n{\n"
                             "    writeln(\"quick \", a[1]);\n    undefinedThing();\n}\n");
    // Adds no text but marks the document as modified, as typing would have done.
    edit(src, "");
    doc(src)->setTitle("*ok.d");
    // True means only that the quick run was started: this compile fails, and its result appears
    // in the pane later.
    EXPECT_TRUE(ExecuterAction::quickRun("", "arg1"));
    ASSERT_TRUE(waitFor("Compile Error!!")) << outText();
    EXPECT_NE(outText().find("Error: undefined identifier `undefinedThing`"), std::string::npos)
        << outText();
    // Annotated on the document's line, whatever the copy's name.
    EXPECT_EQ(iup::GetAttributeId(s, "ANNOTATIONTEXT", 5).rfind("[1] Error: undefined", 0), 0u);
    EXPECT_TRUE(doc(src)->isModified());
    EXPECT_EQ(docs::readBytes(src), docs::readBytes(kData / "ok.d"));
    // The temporary copy is made under the kestruneTemp prefix, and none may stay beside the
    // document, even after a failed compile.
    for (auto& e : fs::directory_iterator(root))
        EXPECT_EQ(e.path().filename().string().rfind("kestruneTemp", 0), std::string::npos);

    iup::ScintillaSetText(s, "import std.stdio;\nint main(string[] a)\n{\n"
                             "    writeln(\"quick \", a[1]);\n    return 0;\n}\n");
    EXPECT_TRUE(ExecuterAction::quickRun("", "arg1"));
    ASSERT_TRUE(waitFor("quick arg1")) << outText();
    // What the program printed is its own: the compile succeeded.
    EXPECT_NE(outText().find("Compile Success!!"), std::string::npos) << outText();
    EXPECT_EQ(outText().find("Compile Error!!"), std::string::npos) << outText();
}

TEST_F(Executer, BuildRebuildAndRunAProject)
{
    PROJECT p = project();
    openAndSelect(p);
    ASSERT_TRUE(ExecuterAction::build());
    ASSERT_TRUE(waitFor("Compile Success!!", 2)) << outText();
    EXPECT_NE(outText().find("Continue Link Project: [calc]......"), std::string::npos);
    EXPECT_TRUE(fs::exists(root / "prj/obj/app.o"));
    EXPECT_TRUE(fs::exists(root / "prj/obj/util.o"));
    ASSERT_TRUE(fs::exists(root / "prj/bin/calcrel"));

    // Nothing changed: only the link stage runs.
    std::string compiler = "ldc2";
    Words compileStage;
    // An empty command with a true result means that every object is up to date. It is not a
    // failure, and the build goes on to link.
    ASSERT_TRUE(
        makeBuildCommand(projectTable.at(p.dir), compiler, compileStage, "", BuildMode::compile));
    EXPECT_TRUE(compileStage.empty());

    // Removed so that finding it again proves the rebuild made it.
    fs::remove(root / "prj/bin/calcrel");
    ASSERT_TRUE(ExecuterAction::rebuild());
    ASSERT_TRUE(waitFor("Compile Success!!")) << outText();
    // A rebuild compiles and links in one command, which starts with the output name, so a single
    // success line ends it. The target is relative to the project folder.
    EXPECT_EQ(outText().rfind("Building Project: calc......\n\nldc2 -ofbin/calcrel", 0), 0u)
        << outText();
    ASSERT_TRUE(fs::exists(root / "prj/bin/calcrel"));

    ASSERT_TRUE(ExecuterAction::run());
    // The program ends with 5 on purpose: its exit code is reported as it is and does not count as
    // a failed run.
    ASSERT_TRUE(waitFor("Exit Code = 5")) << outText();
    EXPECT_NE(outText().find("sum 5"), std::string::npos) << outText();

    projectTable.at(p.dir).type = "2";
    EXPECT_FALSE(ExecuterAction::run());
    EXPECT_EQ(outText(), "Can't Run Static / Dynamic Library............Run Error!");
}

TEST_F(Executer, ASourceNamedLikeAnOptionIsCompiledAsAFile)
{
    // Read as an option, the name would have the compiler write over keep.d.
    const std::string keep = "// keep me\n";
    file("dash/keep.d", keep);
    file("dash/app.d", "module app;\nimport dashed;\nint main() { return value; }\n");
    // The module statement is needed because the file's name is no valid module name. The import
    // in app.d is resolved because both files are on the command line.
    file("dash/-Xf=keep.d", "module dashed;\nenum value = 3;\n");
    PROJECT p;
    p.name = "dash";
    p.type = "1";
    p.dir = (root / "dash").string();
    p.sources = {p.dir + "/-Xf=keep.d", p.dir + "/app.d"};
    openAndSelect(p);

    ASSERT_TRUE(ExecuterAction::build());
    ASSERT_TRUE(waitFor("Compile Success!!", 2)) << outText();
    EXPECT_NE(outText().find(" ./-Xf=keep.d"), std::string::npos) << outText();
    EXPECT_TRUE(fs::exists(root / "dash/-Xf=keep.o"));
    ASSERT_TRUE(ExecuterAction::rebuild());
    ASSERT_TRUE(waitFor("Compile Success!!")) << outText();
    EXPECT_EQ(docs::readBytes(root / "dash/keep.d"), keep);
    ASSERT_TRUE(ExecuterAction::run());
    // The 3 is the enum from the oddly named file, so that file was really compiled and linked in.
    EXPECT_TRUE(waitFor("Exit Code = 3")) << outText();
}

TEST_F(Executer, ABrokenCompileStageStopsTheBuild)
{
    PROJECT p = project();
    docs::writeBytes(fs::path(p.dir) / "src/util.d",
                     "module util;\nint add(int a, int b) { return a + ; }\n");
    openAndSelect(p);
    // The build starts and returns true; the broken source shows only once the compile stage has
    // run. The link stage must then not begin, or it could use missing or old objects.
    ASSERT_TRUE(ExecuterAction::build());
    ASSERT_TRUE(waitFor("Compile Error!!")) << outText();
    EXPECT_EQ(outText().find("Continue Link Project"), std::string::npos) << outText();
    EXPECT_FALSE(fs::exists(root / "prj/bin/calcrel"));
}

// The result sounds ship in the program folder where a build's end looks for
// them, as PCM wave files any of the players accepts.
TEST_F(Executer, ResultSoundsShipWhereTheBuildLooksForThem)
{
    programDir = KESTRUNE_APP_DIR;
    // Replaces the recorder from SetUp to keep the full path, since here the folder is what
    // matters.
    setSoundPlayer([this](const std::string& wav) {
        std::lock_guard guard(lock);
        sounds.push_back(wav);
    });
    ASSERT_TRUE(openFile(copy("ok.d")));
    ExecuterAction::compile();
    ASSERT_TRUE(waitFor("Compile Success!!")) << outText();
    settle();
    // Copies the list under the lock, so the comparison below does not hold it.
    const Words heard = [&] {
        std::lock_guard guard(lock);
        return sounds;
    }();
    ASSERT_EQ(heard, Words{std::string(KESTRUNE_APP_DIR) + "/settings/sound/success.wav"});
    for (const std::string name : {"success.wav", "error.wav"}) {
        SCOPED_TRACE(name);
        const std::string bytes =
            docs::readBytes(std::string(KESTRUNE_APP_DIR) + "/settings/sound/" + name);
        // 44 bytes is the size of a plain wave header, so this asks for more than 2000 bytes of
        // data after it.
        ASSERT_GT(bytes.size(), 44u + 2000u);
        EXPECT_EQ(bytes.substr(0, 4), "RIFF");
        EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
        // Byte 20 is the low byte of the format tag in a plain header, where 1 stands for
        // uncompressed PCM.
        EXPECT_EQ(bytes[20], 1) << "PCM";
    }
}

TEST_F(Executer, RunWorkerCommandAndLauncher)
{
    programDir = KESTRUNE_APP_DIR;
    // With one monitor in the list, console 0 gets the set position and size, while console 3 does
    // not exist and the launcher receives zeros for them.
    monitorList = {Monitor{0, 0, 1920, 1080, 0}};
    settings.consolex = 10;
    settings.consoley = 20;
    settings.consolew = 800;
    settings.consoleh = 600;
    struct Case
    {
        const char* consoleexe;
        int consoleid;
        Words expected;
    } cases[] = {
        {"OFF", 0, {"/p/my prog", "a b", "c"}},
        {"ON",
         0,
         {programDir + "/consoleLauncher", "0", "10", "20", "800", "600", "0", "/p/my prog", "a b",
          "c"}},
        {"ON",
         3,
         {programDir + "/consoleLauncher", "0", "0", "0", "0", "0", "0", "/p/my prog", "a b", "c"}},
    };
    for (const auto& c : cases) {
        settings.consoleexe = c.consoleexe;
        settings.consoleid = c.consoleid;
        // Spaces around the program are trimmed but the one inside its name stays, and the quotes
        // make "a b" a single argument.
        ExecuterThread worker(" /p/my prog ", "\"a b\" c", "");
        EXPECT_EQ(worker.commandWords(), c.expected) << c.consoleexe << c.consoleid;
    }
    // A program named like an option, or without a folder, is the file itself.
    settings.consoleexe = "OFF";
    EXPECT_EQ(ExecuterThread("-prog", "", "").commandWords(), (Words{"./-prog"}));
    EXPECT_EQ(ExecuterThread("prog", "", "").commandWords(), (Words{"./prog"}));
    settings.consoleexe = "ON";
    EXPECT_EQ(ExecuterThread("-prog", "", "").commandWords().back(), "./-prog");

    // Without a terminal the launcher runs the program itself and passes on its code.
    const std::string script = file("prog.sh", "#!/bin/sh\necho \"ran $1\"\nexit 4\n");
    fs::permissions(script, fs::perms::owner_all);
    settings.consoleexe = "ON";
    settings.consoleid = 0;
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ExecuterThread worker(script, "x", "");
    // Runs on the test's own thread, so the exit status is ready on return. The flush after it
    // lets the printed lines reach the pane.
    worker.run();
    EXPECT_EQ(worker.exitStatus(), 4);
    iup::Flush();
    EXPECT_NE(outText().find("ran x"), std::string::npos) << outText();

    // With a display the program runs inside the terminal (here one that runs
    // its -e command with no keyboard), and its code still comes back.
    const fs::path bin = root / "bin";
    // This terminal skips its arguments up to -e, leaves a mark and then becomes the command that
    // follows. The command's output is thrown away, so the mark is the proof that it ran in here.
    const std::string terminal =
        file("bin/x-terminal-emulator", "#!/bin/sh\nwhile [ \"$1\" != -e ]; do shift; done\n"
                                        "shift\necho \"in terminal\" > \"$KST_MARK\"\n"
                                        "exec \"$@\" < /dev/null > /dev/null\n");
    fs::permissions(terminal, fs::perms::owner_all);
    // Kept as a copy, because setenv may invalidate the pointer getenv returned, and the old value
    // is needed to restore PATH.
    const std::string path = std::getenv("PATH");
    ::setenv("PATH", (bin.string() + ":" + path).c_str(), 1);
    ::setenv("DISPLAY", ":kst-none", 1);
    ::setenv("KST_MARK", (root / "mark").c_str(), 1);
    ExecuterThread inTerminal(script, "y", "");
    inTerminal.run();
    ::setenv("PATH", path.c_str(), 1);
    ::unsetenv("DISPLAY");
    EXPECT_EQ(inTerminal.exitStatus(), 4);
    EXPECT_EQ(docs::readBytes(root / "mark"), "in terminal\n");
}

TEST_F(Executer, InlineCompileWithoutAWorker)
{
    // With the worker off, the compile runs inside the action itself, so one flush must be enough
    // and the test does not use waitFor.
    settings.compileatbackthread = "OFF";
    const std::string ok = copy("ok.d");
    ASSERT_TRUE(openFile(ok));
    ExecuterAction::compile();
    // The compiler has finished when the action returns; its lines follow.
    iup::Flush();
    EXPECT_NE(outText().find("Compile Success!!"), std::string::npos) << outText();
}

} // namespace
