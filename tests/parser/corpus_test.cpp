#include "support/tempDir.h"
// The engine over every D source of the installed druntime and Phobos: no loop guard, no
// hang, and every tree reads back from its text form; plus the trees and the tool that the
// build makes from the same sources.
#include <parser/parser.h>

#include <gtest/gtest.h>

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const fs::path kDruntime = KESTRUNE_DRUNTIME_DIR;

std::vector<std::string> corpusFiles()
{
    std::vector<std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(kDruntime)) {
        const auto ext = e.path().extension();
        if (e.is_regular_file() && (ext == ".d" || ext == ".di"))
            files.push_back(e.path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::string readAll(const fs::path& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Records what the engine would show the user. Process-wide: installed by the test that
// parses, read on the test's thread after each file.
class RecordingSink : public EngineMessageSink
{
public:
    void show(const EngineMessage& m) override
    {
        std::lock_guard lock(mutex);
        shown.push_back(m.title + ": " + m.text);
    }
    std::vector<std::string> take()
    {
        std::lock_guard lock(mutex);
        return std::exchange(shown, {});
    }

private:
    std::mutex mutex;
    std::vector<std::string> shown;
};

// A parse that hangs must name its file, not leave ctest to time out on the suite.
class Watchdog
{
public:
    explicit Watchdog(std::chrono::seconds limit) : limit(limit), thread([this] { watch(); }) {}
    ~Watchdog()
    {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        thread.join();
    }
    void arm(const std::string& file)
    {
        std::lock_guard lock(mutex);
        current = file;
        deadline = std::chrono::steady_clock::now() + limit;
        ++generation;
        wake.notify_all();
    }

private:
    void watch()
    {
        std::unique_lock lock(mutex);
        while (!stopping) {
            if (current.empty()) {
                wake.wait(lock);
                continue;
            }
            const auto seen = generation;
            if (!wake.wait_until(lock, deadline, [&] { return stopping || generation != seen; })) {
                std::cerr << "no progress for " << limit.count() << " s parsing " << current
                          << '\n';
                std::abort();
            }
        }
    }

    const std::chrono::seconds limit;
    std::mutex mutex;
    std::condition_variable wake;
    std::string current;
    std::chrono::steady_clock::time_point deadline;
    unsigned generation = 0;
    bool stopping = false;
    std::thread thread; // last: starts after the state above exists
};

struct Parsed
{
    std::string file;
    std::unique_ptr<CASTnode> tree;
};

// Parses the whole corpus once for the tests below, through the entry the IDE uses.
class Corpus : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        sink = std::make_shared<RecordingSink>();
        setEngineMessageSink(sink);
        Watchdog watchdog(std::chrono::seconds(20));
        for (const std::string& file : corpusFiles()) {
            watchdog.arm(file);
            parsed.push_back({file, parseFile(file)});
            for (std::string& m : sink->take())
                messages.push_back(file + ": " + m);
        }
        setEngineMessageSink(nullptr);
    }
    static void TearDownTestSuite()
    {
        parsed.clear();
        messages.clear();
        sink.reset();
    }

    static inline std::shared_ptr<RecordingSink> sink;
    static inline std::vector<Parsed> parsed;
    static inline std::vector<std::string> messages;
};

TEST_F(Corpus, EveryFileParsesWholeWithoutAMessage)
{
    ASSERT_GE(parsed.size(), 600u) << "druntime and Phobos not found under " << kDruntime;
    EXPECT_TRUE(messages.empty()) << messages.size() << " messages, first: " << messages[0];
    std::vector<std::string> missing, open;
    for (const auto& p : parsed) {
        if (!p.tree)
            missing.push_back(p.file);
        else if (p.tree->endLineNumber != kRootClosedTail)
            open.push_back(p.file);
    }
    EXPECT_TRUE(missing.empty()) << "no tree for " << missing.size() << " files, first "
                                 << missing[0];
    // Every module of the corpus is valid D, so a root left open means that some
    // declaration form swallowed or lost a brace.
    std::string list;
    for (const auto& f : open)
        list += "  " + f + "\n";
    EXPECT_TRUE(open.empty()) << open.size() << " roots end inside an open block:\n" << list;
}

// The text form has no escapes: a text holding a line break or ": ", or edged with
// double quotes, cannot come back; a line break can even change the tree's shape.
bool representable(const std::string& s)
{
    return s.find_first_of("\r\n") == std::string::npos && s.find(": ") == std::string::npos &&
           (s.empty() || (s.front() != '"' && s.back() != '"' && s.back() != ','));
}

const CASTnode* firstWithLineBreak(const CASTnode& root)
{
    std::vector<const CASTnode*> todo{&root};
    while (!todo.empty()) {
        const CASTnode* n = todo.back();
        todo.pop_back();
        for (const std::string* t : {&n->name, &n->prot, &n->type, &n->base})
            if (t->find_first_of("\r\n") != std::string::npos) return n;
        for (const auto& c : n->children)
            todo.push_back(c.get());
    }
    return nullptr;
}

// Empty when `back` has the shape, kinds and lines of `tree` and the same texts wherever
// the form can carry them (where it cannot, `back` must hold a text it can); else where
// they differ.
std::string difference(const CASTnode& tree, const CASTnode& back)
{
    auto same = [](const std::string& x, const std::string& y) {
        return x == y || (!representable(x) && representable(y));
    };
    std::vector<std::pair<const CASTnode*, const CASTnode*>> todo{{&tree, &back}};
    while (!todo.empty()) {
        auto [x, y] = todo.back();
        todo.pop_back();
        if (!same(x->name, y->name) || x->kind != y->kind || !same(x->prot, y->prot) ||
            !same(x->type, y->type) || !same(x->base, y->base) || x->lineNumber != y->lineNumber ||
            x->endLineNumber != y->endLineNumber || x->children.size() != y->children.size())
            return "node '" + x->name + "' (line " + std::to_string(x->lineNumber) + ", type '" +
                   x->type + "') reads back as '" + y->name + "' (line " +
                   std::to_string(y->lineNumber) + ", type '" + y->type + "', " +
                   std::to_string(y->children.size()) + " children for " +
                   std::to_string(x->children.size()) + ")";
        for (size_t i = 0; i < x->children.size(); ++i) {
            if (y->children[i]->father != y)
                return "a child of '" + y->name + "' has the wrong father";
            todo.push_back({x->children[i].get(), y->children[i].get()});
        }
    }
    return {};
}

TEST_F(Corpus, EveryTreeReadsBackFromItsText)
{
    ASSERT_FALSE(parsed.empty());
    size_t compared = 0;
    std::vector<std::string> skipped;
    for (const auto& p : parsed) {
        if (!p.tree) continue;
        if (const CASTnode* bad = firstWithLineBreak(*p.tree)) {
            skipped.push_back(p.file + " (line " + std::to_string(bad->lineNumber) + ")");
            continue;
        }
        const std::string text = treeToJsonText(*p.tree);
        std::unique_ptr<CASTnode> back;
        ASSERT_NO_THROW(back = treeFromJsonText(text)) << p.file;
        ASSERT_TRUE(back) << p.file;
        EXPECT_EQ(difference(*p.tree, *back), "") << p.file;
        EXPECT_EQ(back->father, nullptr) << p.file;
        // Read back once, the text is stable: writing it again gives the same bytes.
        const std::string once = treeToJsonText(*back);
        std::unique_ptr<CASTnode> again = treeFromJsonText(once);
        ASSERT_TRUE(again) << p.file;
        EXPECT_EQ(treeToJsonText(*again), once) << p.file;
        ++compared;
    }
    std::cout << compared << " trees compared; " << skipped.size()
              << " hold a text with a line break\n";
    for (const auto& s : skipped)
        std::cout << "  " << s << '\n';
    // Literals with line breaks in initialiser texts are rare; most of the corpus must be
    // checked for the test to mean anything.
    EXPECT_GT(compared, parsed.size() * 9 / 10);
}

// What the build made from object.d is the engine's tree of it, in both files, with the
// texts the form cannot carry fitted to it.
TEST(ObjectModuleTrees, AreTheTreeOfTheInstalledObjectModule)
{
    const fs::path json = fs::path(KESTRUNE_APP_DIR) / "settings" / "json";
    const std::string d2 = readAll(json / "ObjectD2.json");
    ASSERT_FALSE(d2.empty()) << "missing " << (json / "ObjectD2.json");
    EXPECT_EQ(readAll(json / "ObjectD1.json"), d2);

    std::unique_ptr<CASTnode> tree = parseFile((kDruntime / "object.d").string());
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->name, "object");
    EXPECT_EQ(tree->endLineNumber, kRootClosedTail);

    std::unique_ptr<CASTnode> loaded = treeFromJsonText(d2);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(difference(*tree, *loaded), "");
    EXPECT_EQ(treeToJsonText(*loaded), d2);
    // What completion looks for first in the implicit module.
    std::vector<std::string> names;
    for (const auto& c : loaded->children)
        names.push_back(c->name);
    for (const char* want : {"Object", "Throwable", "Exception", "Error", "TypeInfo"})
        EXPECT_NE(std::find(names.begin(), names.end(), want), names.end()) << want;
}

struct ToolRun
{
    int exitCode;
    std::string out;
    std::string err;
};

ToolRun runTool(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral(KESTRUNE_TOOLS_DIR "/kestrune-tree"), args);
    if (!p.waitForFinished(60000)) return {-1, {}, "did not finish"};
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            p.readAllStandardOutput().toStdString(), p.readAllStandardError().toStdString()};
}

class KestruneTreeTool : public ::testing::Test
{
protected:
    void SetUp() override {}
    fs::path write(const std::string& name, const std::string& text)
    {
        std::ofstream(dir / name, std::ios::binary) << text;
        return dir / name;
    }
    TempDir tmp;
    fs::path dir = tmp.path;
};

TEST_F(KestruneTreeTool, PrintsEachTreeInTheTextForm)
{
    const fs::path a = write("a.d", "module a;\nint x;\nvoid f() { int y; }\n");
    const fs::path b = write("b.d", "struct S { int m; }\n");
    ToolRun r = runTool({QString::fromStdString(a.string()), QString::fromStdString(b.string())});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string want = treeToJsonText(*parseFile(a.string())) + "\n" +
                             treeToJsonText(*parseFile(b.string())) + "\n";
    EXPECT_EQ(r.out, want);
    EXPECT_NE(r.out.find("\"name\": \"a\",\n\"kind\": \"131072\""), std::string::npos);
}

TEST_F(KestruneTreeTool, FailsClearlyOnWhatItCannotRead)
{
    const fs::path good = write("good.d", "int x;\n");
    const fs::path locked = write("locked.d", "int y;\n");
    fs::permissions(locked, fs::perms::none);
    const bool canLock = !std::ifstream(locked); // root reads anything
    struct Case
    {
        fs::path path;
        std::string says;
    };
    std::vector<Case> cases{{dir / "absent.d", "no such file"}, {dir, "not a regular file"}};
    if (canLock) cases.push_back({locked, "cannot read"});
    for (const Case& c : cases) {
        ToolRun r = runTool(
            {QString::fromStdString(good.string()), QString::fromStdString(c.path.string())});
        EXPECT_EQ(r.exitCode, 1) << c.path;
        EXPECT_NE(r.err.find(c.path.string() + ": " + c.says), std::string::npos) << r.err;
        // The readable file is still printed.
        EXPECT_EQ(r.out, treeToJsonText(*parseFile(good.string())) + "\n") << c.path;
    }
    EXPECT_EQ(runTool({}).exitCode, 2);
}

TEST_F(KestruneTreeTool, CheckedOutputIsWrittenOnlyWhenItReadsBack)
{
    const fs::path src = write("m.d", "module m;\nclass C { void f(int a) {} }\n");
    const fs::path out = dir / "m.json";
    ToolRun r = runTool({"--check", "-o", QString::fromStdString(out.string()),
                         QString::fromStdString(src.string())});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(readAll(out), treeToJsonText(*parseFile(src.string())));

    // A template parameter group holds ": ", which the form cannot carry: checked alone
    // it fails and the old output stays; fitted, it is written as "(T :Object)".
    const fs::path colon = write("colon.d", "template Foo(T : Object) { }\n");
    r = runTool({"--check", "-o", QString::fromStdString(out.string()),
                 QString::fromStdString(colon.string())});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("does not read back"), std::string::npos) << r.err;
    EXPECT_EQ(readAll(out), treeToJsonText(*parseFile(src.string())));

    r = runTool({"--check", "--fit-texts", "-o", QString::fromStdString(out.string()),
                 QString::fromStdString(colon.string())});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("1 texts changed"), std::string::npos) << r.err;
    const std::string fitted = readAll(out);
    EXPECT_NE(fitted.find("\"type\": \"(T :Object)\",\n"), std::string::npos) << fitted;
    EXPECT_EQ(treeToJsonText(*treeFromJsonText(fitted)), fitted);
}

TEST_F(KestruneTreeTool, CheckFailsOnAWalkThatStoppedNamingFileAndLine)
{
    const fs::path stop = write("stop.d", "int a;\nvoid f() {\n    x.\n}\nint b;\n");
    for (const QStringList& flags : {QStringList{"--check"}, {"--check", "--fit-texts"}}) {
        ToolRun r = runTool(flags + QStringList{QString::fromStdString(stop.string())});
        EXPECT_EQ(r.exitCode, 1) << flags.join(' ').toStdString();
        EXPECT_NE(
            r.err.find(stop.string() + ":3: the walk stopped: getIdentifierList Parse Error!"),
            std::string::npos)
            << r.err;
        EXPECT_EQ(r.out, "");
    }
    // Unchecked, the recovered tree is printed: b follows the broken body.
    ToolRun r = runTool({QString::fromStdString(stop.string())});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("\"name\": \"b\""), std::string::npos);
}

// Valid D never stops the walk: every installed runtime and library source passes.
TEST_F(KestruneTreeTool, CheckPassesOverTheInstalledSources)
{
    QStringList args{"--check", "--fit-texts"};
    for (const std::string& file : corpusFiles())
        args << QString::fromStdString(file);
    ToolRun r = runTool(args);
    EXPECT_EQ(r.exitCode, 0);
    std::string failures;
    size_t at = 0;
    for (size_t next; (next = r.err.find('\n', at)) != std::string::npos; at = next + 1)
        if (const std::string line = r.err.substr(at, next - at);
            line.find("texts changed") == std::string::npos)
            failures += line + '\n';
    EXPECT_EQ(failures, "");
}

} // namespace
