// Import resolution on disk, the import walk and the background pre-parse.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <thread>

#include "lookupFixture.h"

namespace {

using Imports = LookupFixture;

// The fixture files overlap on purpose, so a result shows which candidate won: a/b.d stands beside
// a/b/package.d, a/c.di beside a/c/package.d, and both.d exists under P and under doc.
TEST_F(Imports, ResolutionOrderOfNamesAndFolders)
{
    write("P/a/b.d", "module a.b;");
    write("P/a/b/package.d", "module a.b;");
    write("P/a/c.di", "module a.c;");
    write("P/a/c/package.d", "module a.c;");
    write("P/a/e/package.d", "module a.e;");
    write("P/both.d", "module both;");
    write("doc/both.d", "module both;");
    write("doc/mine.d", "module mine;");
    write("doc/main.d", "import both;");
    lookupSettings().importPaths = {at("P")};

    struct Case
    {
        const char* module;
        std::string location;
        std::string expected;
    };
    const Case cases[] = {
        {"a.b", at("doc/main.d"), at("P/a/b.d")},
        {"a.c", at("doc/main.d"), at("P/a/c.di")},
        {"a.e", at("doc/main.d"), at("P/a/e/package.d")},
        {"both", at("doc/main.d"), at("P/both.d")},   // the import path before the own folder
        {"mine", at("doc/main.d"), at("doc/mine.d")}, // a file's location searches its folder
        {"mine", at("doc"), at("doc/mine.d")},        // a folder is searched itself
        {"missing", at("doc/main.d"), ""},
        {"", at("doc/main.d"), ""},
    };
    // The module name goes into the failure text because all the cases share this one expectation.
    // A name found nowhere and an empty name both give an empty path.
    for (const auto& c : cases)
        EXPECT_EQ(resolveModulePath(c.module, c.location), c.expected) << c.module;
}

TEST_F(Imports, NamesAreLookedForOnceUntilTheFilesOrImportPathsChange)
{
    write("P/here.d", "module here;");
    const std::string doc = write("doc/main.d", "import here;");
    lookupSettings().importPaths = {at("P")};
    // The file system counter keeps running, so the cost of one lookup is the difference around
    // the call. A second value of 0 means that the answer came from memory.
    auto resolveCounting = [&](const char* module) {
        const auto before = resolverFileSystemCalls();
        const std::string path = resolveModulePath(module, doc);
        return std::pair{path, resolverFileSystemCalls() - before};
    };
    EXPECT_GT(resolveCounting("here").second, 0u);
    EXPECT_EQ(resolveCounting("here"), std::pair(at("P/here.d"), std::uint64_t{0}));
    // A miss is remembered too, until a file is saved, opened or created.
    EXPECT_GT(resolveCounting("later").second, 0u);
    // Creating the file here does not tell the resolver anything, so the next lookup still returns
    // the remembered miss, with no file system call, although doc/later.d now exists.
    write("doc/later.d", "module later;");
    EXPECT_EQ(resolveCounting("later"), std::pair(std::string(), std::uint64_t{0}));
    forgetResolvedModules();
    EXPECT_EQ(resolveCounting("later").first, at("doc/later.d"));
    // Other import paths look again.
    write("Q/here.d", "module here;");
    // There is no forgetResolvedModules() here: the changed list alone must make the remembered
    // P/here.d give way. Both folders hold here.d, so the answer also shows that the list is
    // searched in order.
    lookupSettings().importPaths = {at("Q"), at("P")};
    EXPECT_EQ(resolveCounting("here").first, at("Q/here.d"));
}

// Covers when refreshChangedModules() drops a stored tree, with its return value as the number
// dropped: 0 for an untouched file, 1 after a change on disk, and 0 again for a tree put into the
// store directly.
TEST_F(Imports, ATreeReadFromDiskIsDroppedWhenItsFileChanges)
{
    const std::string path = write("P/m.d", "module m; int before;");
    CASTtree tree = parseModuleFile(path, true);
    ASSERT_TRUE(tree);
    EXPECT_EQ(refreshChangedModules(), 0);
    EXPECT_EQ(parseTreeStore()->find(modulePathKey(path)), tree);
    // The same size: the time tells (set apart, as the clock may not have moved yet).
    const auto time = std::filesystem::last_write_time(path);
    // Both texts are 21 characters long ("before" and "after1" have six letters each), so a
    // comparison of sizes would miss this change.
    write("P/m.d", "module m; int after1;");
    std::filesystem::last_write_time(path, time + std::chrono::seconds(2));
    EXPECT_EQ(refreshChangedModules(), 1);
    // The stale tree is removed, not parsed again on the spot; the store has nothing under this
    // key until someone parses the file.
    EXPECT_EQ(parseTreeStore()->find(modulePathKey(path)), nullptr);
    // A tree the documents stored (an open document's) is left alone whatever the disk says.
    auto open = std::make_shared<CASTnode>("m", D_MODULE, "", path, "", 1, 1);
    parseTreeStore()->replace(modulePathKey(path), open);
    // This text is longer than the last one, so the file differs in size as well, and the tree
    // must still stay.
    write("P/m.d", "module m; int changedAgain;");
    EXPECT_EQ(refreshChangedModules(), 0);
    EXPECT_EQ(parseTreeStore()->find(modulePathKey(path)), open);
}

// The extension decides, in either letter case: M.D is parsed, while m.txt is refused although its
// text is valid D. A D file that does not exist gives null as well.
TEST_F(Imports, ParsesOnlyDSourcesAndStoresWhenAsked)
{
    const std::string upper = write("M.D", "module M; int x;");
    const std::string text = write("m.txt", "module m; int x;");
    EXPECT_EQ(parseModuleFile(text, true), nullptr);
    EXPECT_EQ(parseModuleFile(at("none.d"), true), nullptr);

    // With false the caller gets a tree but the store stays untouched, which the lookup after it
    // checks.
    CASTtree once = parseModuleFile(upper, false);
    ASSERT_TRUE(once);
    EXPECT_EQ(once->name, "M");
    EXPECT_EQ(parseTreeStore()->find(modulePathKey(upper)), nullptr);
    CASTtree stored = parseModuleFile(upper, true);
    EXPECT_EQ(parseTreeStore()->find(modulePathKey(upper)), stored);
    // A second parse never replaces the stored tree.
    EXPECT_EQ(parseModuleFile(upper, true), stored);
}

// The imports form a cycle, as x and y import each other publicly, and main names x twice. The
// walk must end all the same and give x once.
TEST_F(Imports, WalkVisitsEachFileOnceAndFollowsOnlyPublicImportsBelow)
{
    write("src/x.d", "module x; public import y; private import z; import w; int fromX;");
    write("src/y.d", "module y; public import x; int fromY;");
    write("src/z.d", "module z; int fromZ;");
    write("src/w.d", "module w; int fromW;");
    CASTtree main = open("src/main.d", "module main; import x; import x : fromX; import z;");

    std::vector<std::string> names;
    // The order matters to the expectation: y, reached through x, comes before z, the next import
    // of main itself.
    for (const auto& tree : walkImports(main.get(), "", true, false))
        names.push_back(tree->name);
    // z comes in as main's own (private) import, never through x; w not at all.
    EXPECT_EQ(names, (std::vector<std::string>{"x", "y", "z"}));

    // A second walk parses nothing: the trees come from the store.
    CASTtree x = parseTreeStore()->find(modulePathKey(at("src/x.d")));
    ASSERT_TRUE(x);
    // x is main's first import, so it is at the front. The same pointer as in the store shows that
    // it was not parsed anew.
    EXPECT_EQ(walkImports(main.get(), "", true, false).front(), x);

    // A module that does not exist leaves an empty contribution.
    CASTtree broken = open("src/broken.d", "module broken; import nowhere; import x;");
    // The two trees are x and the y it imports publicly; the unresolved import adds no null entry
    // and does not stop the walk before x.
    EXPECT_EQ(walkImports(broken.get(), "", true, false).size(), 2u);
}

TEST_F(Imports, ImportsInsideActiveVersionBranchesCount)
{
    write("src/lin.d", "module lin; int l;");
    write("src/win.d", "module win; int w;");
    write("src/other.d", "module other; int o;");
    CASTtree main = open("src/main.d", "module main;\n"
                                       "version(Windows) { import win; }\n"
                                       "version(linux) { import lin; }\n"
                                       "version(Special) { import other; }\n");
    // Walks afresh on each call, so the same main tree can be asked again after the version
    // identifiers change.
    auto names = [&] {
        std::vector<std::string> out;
        for (const auto& tree : walkImports(main.get(), "", true, false))
            out.push_back(tree->name);
        return out;
    };
    EXPECT_EQ(names(), std::vector<std::string>{"lin"});
    setVersionIdentifiers({"Special"});
    // Setting Special adds to what the platform defines: the linux branch still counts, and the
    // Windows one still does not.
    EXPECT_EQ(names(), (std::vector<std::string>{"lin", "other"}));
}

// The root is the folder left when the module's package parts are taken off its path: a.b.c in
// src/a/b/c.d gives src. For a package.d the folder itself stands for the last part, whether or
// not the declaration ends in "package", and a file with no module declaration gives its own
// folder.
TEST_F(Imports, PackageRoot)
{
    CASTtree deep = open("src/a/b/c.d", "module a.b.c; void f() { int local; }");
    CASTtree package = open("src/a/b/package.d", "module a.b;");
    CASTtree packageNamed = open("src/q/package.d", "module q.package;");
    CASTtree bare = open("src/m.d", "int x;");
    EXPECT_EQ(getPackageRoot(deep.get(), true), at("src"));
    EXPECT_EQ(getPackageRoot(findDeep(deep.get(), "local"), true), at("src"));
    // With false the node must be the module itself; with true, as just above, the search climbs
    // from an inner node to its module.
    EXPECT_EQ(getPackageRoot(findDeep(deep.get(), "local"), false), "");
    EXPECT_EQ(getPackageRoot(package.get(), false), at("src"));
    EXPECT_EQ(getPackageRoot(packageNamed.get(), false), at("src"));
    EXPECT_EQ(getPackageRoot(bare.get(), false), at("src"));
    EXPECT_EQ(getPackageRoot(nullptr, true), "");
}

TEST_F(Imports, PreParseStoresOnlyTheDirectImports)
{
    write("src/x.d", "module x; public import y;");
    write("src/y.d", "module y;");
    write("src/other.d", "module other;");
    CASTtree main = open("src/main.d", "module main; import x;");
    CASTtree second = open("src/second.d", "module second; import other;");

    clearIncludedModules();
    startGetIncludesThread(main);
    // Waits for the worker, so the store can be checked without racing it.
    finishGetIncludesThread();
    EXPECT_TRUE(parseTreeStore()->find(modulePathKey(at("src/x.d"))));
    EXPECT_FALSE(parseTreeStore()->find(modulePathKey(at("src/y.d"))));

    // The worker reads the import paths of the settings it was created with.
    write("lib/other.d", "module other;");
    lookupSettings().importPaths = {at("lib")};
    clearIncludedModules();
    startGetIncludesThread(second);
    // Emptied after the start, perhaps while the worker still runs. With an empty list, other
    // would resolve to src/other.d beside second.d, so the two checks at the end tell which list
    // was used.
    lookupSettings().importPaths.clear();
    finishGetIncludesThread();
    EXPECT_TRUE(parseTreeStore()->find(modulePathKey(at("lib/other.d"))));
    EXPECT_FALSE(parseTreeStore()->find(modulePathKey(at("src/other.d"))));
}

TEST_F(Imports, OpeningWhileAPreParseRunsWaitsAndPreParsesNothingMore)
{
    write("src/slow.d", "module slow;");
    write("src/quick.d", "module quick;");
    CASTtree first = open("src/first.d", "module first; import slow;");
    CASTtree second = open("src/second.d", "module second; import quick;");
    const std::string slowPath = modulePathKey(at("src/slow.d"));

    // The worker's read of slow.d waits until the GUI side lets it go.
    std::atomic<bool> reading{false}, release{false};
    // The reader runs on the worker: it reports that slow.d has been reached, then holds there
    // until released. Other files are read straight away.
    setEngineFileReader([&](const std::string& path) {
        if (modulePathKey(path) == slowPath) {
            reading = true;
            while (!release)
                std::this_thread::yield();
        }
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    });
    startGetIncludesThread(first);
    // Without this wait the second start could come before the worker has reached slow.d, and the
    // overlap would not be certain.
    while (!reading)
        std::this_thread::yield();
    // The release has to come from another thread, because this one is about to block in the
    // second start. The pause gives that call time to begin waiting first.
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        release = true;
    });
    startGetIncludesThread(second); // blocks until the first pre-parse has ended
    // Had the call returned without waiting, the flag would still be false during the releaser's
    // pause.
    EXPECT_TRUE(release.load());
    releaser.join();
    finishGetIncludesThread();
    // The reader captures locals of this test by reference, so it is taken out after the worker
    // has finished and before they go out of scope.
    setEngineFileReader(nullptr);
    EXPECT_TRUE(parseTreeStore()->find(slowPath));
    EXPECT_FALSE(parseTreeStore()->find(modulePathKey(at("src/quick.d"))));
}

// The compiler's own resolution of the installed modules agrees with ours.
TEST_F(Imports, InstalledModulesResolveAsTheCompilerFindsThem)
{
    const std::string source = write("probe.d", "import std.stdio;\nimport std.algorithm;\n"
                                                "import core.atomic;\nimport std.range;\n"
                                                "void main() {}\n");
    const std::string command = "ldc2 -v -o- " + source + " 2>/dev/null";
    // The -v switch makes the compiler list each import with the file it chose, and -o- keeps it
    // from writing an object file.
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::map<std::string, std::string> compiler;
    char line[4096];
    while (fgets(line, sizeof line, pipe)) {
        std::string text(line);
        if (!text.starts_with("import ")) continue;
        const size_t open = text.find('(');
        const size_t close = text.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        // "import", blanks, the module name, a tab, the path in parentheses.
        const size_t name = text.find_first_not_of(' ', 6);
        // The search for the name starts at 6, the length of "import". If no name is found, this
        // search starts at npos and fails too, so the one check below covers both.
        const size_t tab = text.find('\t', name);
        if (name == std::string::npos || tab == std::string::npos) continue;
        compiler[text.substr(name, tab - name)] = text.substr(open + 1, close - open - 1);
    }
    pclose(pipe);
    // Five modules are compared below, so at least five must have been listed. This also catches a
    // compiler that is not installed: popen still succeeds then, as it only starts the shell, and
    // the output is empty.
    ASSERT_GT(compiler.size(), 4u);

    lookupSettings().importPaths = {kDruntimeImport};
    for (const char* module :
         {"std.stdio", "std.algorithm", "core.atomic", "std.range", "object"}) {
        // Checked before the lookup with [], which would quietly insert an empty path for an
        // absent name. The probe does not import object; the compiler brings it in by itself.
        ASSERT_TRUE(compiler.count(module)) << module;
        EXPECT_EQ(resolveModulePath(module, source), modulePathKey(compiler[module])) << module;
    }
}

// A worker walks imports while the GUI thread keeps replacing a tree in the store.
TEST_F(Imports, WorkerWalksWhileTheStoreIsReplaced)
{
    write("src/x.d", "module x; public import y; int fromX;");
    write("src/y.d", "module y; class Y { int member; }");
    CASTtree main = open("src/main.d", "module main; import x; void f() { Y y; }");
    const std::string yKey = modulePathKey(at("src/y.d"));
    // Puts x and y into the store before the threads start to compete.
    walkImports(main.get(), "", true, false);

    std::atomic<int> found{0};
    std::thread worker([&] {
        for (int i = 0; i < 200; ++i) {
            // Made anew in each round, ahead of the first lookup, and destroyed after the last use
            // of the nodes found, so no node is carried from one round to the next.
            LookupPins pins;
            CNode y = findNodeInScopeChain(findDeep(main.get(), "f"), "Y", baseKinds);
            if (y && findMemberByName(y, "member", symbolKinds)) ++found;
            CNode start = findDeep(main.get(), "f");
            completeList().clear();
            // The call moves start from f to the type of its variable y, which is why the name is
            // compared with "Y" afterwards. The list was emptied just before, because its whole
            // text is compared.
            analyseWordChain(start, {"y"}, 1, true, false, true);
            if (start && start->name == "Y" && buildListText() == "member :: int?5") ++found;
        }
    });
    for (int i = 0; i < 200; ++i) {
        auto fresh = parseText("module y; class Y { int member; }", at("src/y.d"));
        // The new tree has the same text as the old one, so the worker's answers must not depend
        // on which of the two it meets.
        parseTreeStore()->replace(yKey, CASTtree(std::move(fresh)));
        // The GUI thread's own walks clear and refill the visited set meanwhile.
        EXPECT_EQ(walkImports(main.get(), "", true, false).size(), 2u);
    }
    worker.join();
    // Two successes in each of the 200 rounds make 400; a single lookup that failed during a
    // replacement would lower the count.
    EXPECT_EQ(found.load(), 400);
}

} // namespace
