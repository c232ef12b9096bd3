// The lookups the documents offer the language engine, the build and the
// tools, in the real main window: the active document's tree, parse trees
// of any D file, the active project, the current option set and call-tip
// wrapping.
#include "actionManager.h"
#include "scintilla.h"

#include "documents_fixture.h"
#include "layouts/outlinePanel.h"
#include "layouts/projectPanel.h"
#include "parser/ast.h"
#include "tools.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

namespace fs = std::filesystem;

// Puts the main window through successive states (nothing open, a project open, a document active)
// and repeats the same lookups after each step. Two tests also ask from a second thread and expect
// an empty answer there. Option sets and call-tip wrapping run through tables of cases. The path
// names a library module outside the test folder, so the tree test needs that file installed.
const std::string kPhobos = "/usr/lib/ldc/x86_64-linux-gnu/include/d/std/ascii.d";

class Lookups : public docs::Window
{
};

TEST_F(Lookups, TreesOfTheActiveDocumentAndOfAnyDFile)
{
    EXPECT_EQ(getActiveDocumentTree(), nullptr);
    const std::string a = file("a.d", "module a;\nint x;\n");
    ASSERT_TRUE(openFile(a, -1));
    const auto tree = getActiveDocumentTree();
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->name, "a");
    EXPECT_EQ(loadParseTree(a, false), tree); // the cached one
    // A worker finds no active document.
    std::shared_ptr<CASTnode> fromWorker = tree;
    // The variable starts as the real tree, so a null afterwards must have come from the thread.
    // The join precedes the read, so the two threads never touch it at once.
    std::thread([&] { fromWorker = getActiveDocumentTree(); }).join();
    EXPECT_EQ(fromWorker, nullptr);

    ASSERT_TRUE(fs::exists(kPhobos));
    const auto fresh = loadParseTree(kPhobos, false);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->name, "std.ascii");
    // Loading with false left the cache alone. Loading with true stores the tree, and a later load
    // with false then returns that same object.
    EXPECT_EQ(cachedParseTree(kPhobos), nullptr);
    const auto stored = loadParseTree(kPhobos, true);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(cachedParseTree(kPhobos), stored);
    EXPECT_EQ(loadParseTree(kPhobos, false), stored);

    // Valid D text under another extension gives no tree, and neither does a missing file.
    EXPECT_EQ(loadParseTree(file("notes.txt", "int y;\n"), true), nullptr);
    EXPECT_EQ(loadParseTree((root / "gone.d").string(), true), nullptr);
}

TEST_F(Lookups, TheActiveProjectFromTheDocumentOrTheTree)
{
    const fs::path dir = root / "p";
    fs::create_directories(dir);
    const std::string a = file("p/a.d", "module a;\n");
    const std::string b = file("p/b.d", "module b;\n");
    // Only a.d is listed. b.d lies in the same folder, so the folder alone cannot make it part of
    // the project.
    docs::writeBytes(dir / "D.kestrune", "[Project]\nProjectName=p\n[Sources]\nname=a.d\n");
    EXPECT_EQ(getActiveProjectDir(false), "");
    ASSERT_TRUE(projectTree->openProject(dir.string()));
    EXPECT_EQ(getActiveProjectDir(false), dir.string());
    EXPECT_EQ(getActiveProjectDir(true), dir.string()); // no document: the tree's

    ASSERT_TRUE(openFile(b, -1));
    EXPECT_EQ(getProjectOfActiveDocument(), "");
    EXPECT_EQ(getActiveProjectDir(true), "") << "a document no project lists";
    // With false the open project still answers; with true an active document decides, even when
    // it belongs to none.
    EXPECT_EQ(getActiveProjectDir(false), dir.string());
    ASSERT_TRUE(openFile(a, -1));
    EXPECT_EQ(getProjectOfActiveDocument(), dir.string());
    EXPECT_EQ(getActiveProjectDir(true), dir.string());
    std::string fromWorker = "unset";
    std::thread([&] { fromWorker = getActiveProjectDir(true); }).join();
    EXPECT_EQ(fromWorker, "");
}

TEST_F(Lookups, TheCurrentOptionSet)
{
    struct Case
    {
        const char* what;
        std::vector<std::string> sets;
        std::string current;
        bool found;
        std::string options, compiler; // the compiler starts as "given"
    };
    // Parts are split at "%::%" and trimmed; the last is the name, before it the options, and in
    // front of those an optional compiler. "fas" must not match "fast" as a prefix.
    const Case cases[] = {
        {"three parts",
         {"x%::% -g%::% other", "C:/tools/dc.exe%::% -O3%::% fast"},
         "fast",
         true,
         "-O3",
         "C:/tools/dc.exe"},
        {"two parts keep the compiler", {"-O%::% fast"}, "fast", true, "-O", "given"},
        {"no set current", {"-O%::% fast"}, "", false, "", "given"},
        {"no set of that name", {"-O%::% fast"}, "fas", false, "", "given"},
        {"no separator", {"fast"}, "fast", false, "", "given"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        settings.customCompilerOptions = c.sets;
        settings.currentCustomCompilerOption = c.current;
        std::string options, compiler = "given";
        EXPECT_EQ(findCustomCompiler(options, compiler), c.found);
        EXPECT_EQ(options, c.options);
        EXPECT_EQ(compiler, c.compiler);
    }
}

TEST_F(Lookups, CallTipsWrapToAWidthOrTheRoomRightOfTheCaret)
{
    struct Case
    {
        const char* text;
        int width;
        const char* wrapped;
    };
    const Case cases[] = {
        {"void foo(int a, int b)", 10, "void\nfoo(int\na, int\nb)"},
        {"int f()", 40, "int f()"},
        {"", 10, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Breaks replace spaces only, and lines can end short of the width: "a, int b)" has nine
        // characters and is still split at 10.
        EXPECT_EQ(wrapCallTip(c.text, c.width), c.wrapped);
    }

    const std::string longTip(300, 'x');
    const std::string tip = "void f(" + longTip + ", int y)";
    EXPECT_EQ(wrapCallTip(tip, -1), tip) << "no active document";
    ASSERT_TRUE(openFile(file("a.d", "void main() {}\n"), -1));
    EXPECT_NE(wrapCallTip(tip, -1), tip) << "a 1000 pixel window has room for less";
    EXPECT_EQ(wrapCallTip("int f()", -1), "int f()");
    // A document font whose size cannot be read, or is below 7, leaves the tip.
    for (const char* font : {"Courier New 10", "Courier New,5", "a,b,10"}) {
        SCOPED_TRACE(font);
        // The first entry lacks a comma, the second has size 5, the third has one comma too many.
        // No reapply is needed, since wrapping reads the setting when called.
        settings.fontList[1].fontText = font;
        EXPECT_EQ(wrapCallTip(tip, -1), tip);
    }
}

} // namespace
