/*
 * Runs the shared-library cache and the plugin objects built on it against real libraries,
 * checking them by what the loader, the cache and a log file report. The fixture names the log
 * file through KESTRUNE_PLUGIN_LOG before a test body runs, and the tests read it back to learn
 * which plugin entries ran and in what order. The cache and the plugin table outlive a single
 * test, so a test has to give back what it loads, and the teardown checks that it did.
 */
#include "tools.h"

#include "toolkit/iup.h"

#include "support/boxes.h"
#include "support/tempDir.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The loader itself says whether a library is still mapped.
bool mapped(const std::string& path)
{
    // RTLD_NOLOAD maps nothing, but a hit still takes a loader reference, so it is closed at once;
    // kept open, it would hold the library in memory and spoil later checks.
    void* h = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (h) ::dlclose(h);
    return h != nullptr;
}

class Plugins : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { iup::Open(); }
    void SetUp() override
    {
        log = dir / "log.txt";
        ::setenv("KESTRUNE_PLUGIN_LOG", log.c_str(), 1);
    }
    void TearDown() override
    {
        // Plugins left in the table are destroyed while the log variable is still set, and before
        // the cache check, which would otherwise count their libraries.
        pluginTable.clear();
        ::unsetenv("KESTRUNE_PLUGIN_LOG");
        EXPECT_TRUE(SharedLib::cached().empty()) << "a test left a library in the cache";
    }
    std::string logText() const
    {
        std::ifstream in(log);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    TempDir tmp;
    // dir copies tmp's path, so tmp has to be declared first.
    fs::path dir = tmp.path, log;
};

TEST_F(Plugins, OneLoadPerPathCountedAndFreedAtZero)
{
    auto a = SharedLib::get(TEST_PLUGIN, true);
    auto b = SharedLib::get(TEST_PLUGIN, true);
    ASSERT_TRUE(a);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->refCount(), 2);
    EXPECT_EQ(SharedLib::cached().size(), 1u);
    EXPECT_NE(a->getSymbol("kestrune_Dll_Go", true), nullptr);

    a->release(true);
    EXPECT_TRUE(mapped(TEST_PLUGIN));
    EXPECT_EQ(SharedLib::cached().front().second, 1);
    b->release(true);
    EXPECT_FALSE(b->isLoaded());
    EXPECT_FALSE(mapped(TEST_PLUGIN));
    EXPECT_TRUE(SharedLib::cached().empty());
    b->release(true); // a release too many changes nothing
    EXPECT_EQ(b->refCount(), 0);
}

TEST_F(Plugins, PathTextIsTheKeyAsGiven)
{
    const fs::path p(TEST_PLUGIN);
    // Puts a "." step in the path, as in /x/lib.so and /x/./lib.so: one file, two texts.
    const std::string other = (p.parent_path() / "." / p.filename()).string();
    auto a = SharedLib::get(TEST_PLUGIN, true);
    auto b = SharedLib::get(other, true);
    EXPECT_NE(a, b);
    EXPECT_EQ(SharedLib::cached().size(), 2u);
    a->release(true);
    b->release(true);
}

TEST_F(Plugins, LoadAndEntryFailures)
{
    const std::string missing = (dir / "none.so").string();
    for (const std::string& path : {missing, std::string()}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(SharedLib::get(path, false), nullptr);
        try {
            SharedLib::get(path, true);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            // rfind from position 0 can match only there, so this tests the prefix and leaves the
            // loader's own wording after the colon open.
            EXPECT_EQ(
                std::string(e.what()).rfind("Couldn't load shared library '" + path + "' : ", 0),
                0u)
                << e.what();
        }
        EXPECT_TRUE(SharedLib::cached().empty());
    }

    // This library loads but lacks the entry. A failed lookup does not drop the reference, so the
    // release below is still needed.
    auto lib = SharedLib::get(TEST_PLUGIN_NOGO, true);
    EXPECT_EQ(lib->getSymbol("kestrune_Dll_Go", false), nullptr);
    try {
        lib->getSymbol("kestrune_Dll_Go", true);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()).rfind(std::string("Couldn't load symbol 'kestrune_Dll_Go' "
                                                          "from shared library '") +
                                                  TEST_PLUGIN_NOGO + "' : ",
                                              0),
                  0u)
            << e.what();
    }
    lib->release(true);
}

TEST_F(Plugins, GoGetsThePathAndReleaseRunsOnceBeforeUnloading)
{
    {
        CPLUGIN plugin("tool", TEST_PLUGIN);
        EXPECT_TRUE(plugin.isLoaded());
        EXPECT_TRUE(plugin.hasRelease());
        EXPECT_EQ(plugin.getName(), "tool");
        EXPECT_EQ(plugin.getPath(), TEST_PLUGIN);
        plugin.go();
        plugin.go();
        plugin.unload();
        EXPECT_FALSE(plugin.isLoaded());
        EXPECT_FALSE(mapped(TEST_PLUGIN));
        // Neither this call nor the destructor at the closing brace may log a second R, which is
        // why the log is read after the block.
        plugin.unload();
        plugin.go(); // unloaded: nothing is called
    }
    EXPECT_EQ(logText(), std::string(TEST_PLUGIN) + "\n" + TEST_PLUGIN + "\nR\n");
}

TEST_F(Plugins, ToolsOnOnePathShareTheLibrary)
{
    auto first = std::make_unique<CPLUGIN>("one", TEST_PLUGIN);
    auto second = std::make_unique<CPLUGIN>("two", TEST_PLUGIN);
    ASSERT_EQ(SharedLib::cached().size(), 1u);
    EXPECT_EQ(SharedLib::cached().front().second, 2);
    first.reset();
    EXPECT_TRUE(mapped(TEST_PLUGIN));
    second->go();
    second.reset();
    EXPECT_FALSE(mapped(TEST_PLUGIN));
    // Release runs once per tool, not once per library: R from first, the path from second's go, R
    // from second.
    EXPECT_EQ(logText(), "R\n" + std::string(TEST_PLUGIN) + "\nR\n");
}

TEST_F(Plugins, ReleaseEntryIsOptional)
{
    CPLUGIN plugin("tool", TEST_PLUGIN_NORELEASE);
    EXPECT_TRUE(plugin.isLoaded());
    EXPECT_FALSE(plugin.hasRelease());
    plugin.go();
    plugin.unload();
    EXPECT_FALSE(mapped(TEST_PLUGIN_NORELEASE));
    EXPECT_EQ(logText(), std::string(TEST_PLUGIN_NORELEASE) + "\n");
}

TEST_F(Plugins, FailedPluginShowsTheBoxAndKeepsNothing)
{
    struct Case
    {
        std::string path, error;
    };
    const std::string missing = (dir / "none.so").string();
    const Case cases[] = {
        {missing, "Couldn't load shared library '" + missing + "' : "},
        {"", "Couldn't load shared library '' : "},
        {TEST_PLUGIN_NOGO, std::string("Couldn't load symbol 'kestrune_Dll_Go' from shared "
                                       "library '") +
                               TEST_PLUGIN_NOGO + "' : "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        Boxes boxes;
        std::string thrown;
        try {
            CPLUGIN plugin("mytool", c.path);
            ADD_FAILURE() << "constructed";
        } catch (const std::runtime_error& e) {
            thrown = e.what();
        }
        // Stops here on failure, because shown[0] is read next.
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].title, "Error");
        EXPECT_EQ(boxes.shown[0].text, thrown);
        EXPECT_EQ(thrown.rfind("Load mytool Error!\n", 0), 0u) << thrown;
        EXPECT_NE(thrown.find(c.error), std::string::npos) << thrown;
        EXPECT_TRUE(SharedLib::cached().empty());
    }
    // The library was open before its entry was found missing, so the failing constructor has to
    // give the reference back: the destructor of an object whose constructor throws does not run.
    EXPECT_FALSE(mapped(TEST_PLUGIN_NOGO));
    EXPECT_EQ(logText(), "");
}

TEST_F(Plugins, EndingTheTableTwiceReleasesOnce)
{
    pluginTable["a"] = std::make_unique<CPLUGIN>("a", TEST_PLUGIN);
    pluginTable["b"] = std::make_unique<CPLUGIN>("b", TEST_PLUGIN_NORELEASE);
    releaseAllPlugins();
    releaseAllPlugins();
    EXPECT_TRUE(pluginTable.empty());
    EXPECT_FALSE(mapped(TEST_PLUGIN));
    EXPECT_FALSE(mapped(TEST_PLUGIN_NORELEASE));
    // Two tools but one R: the library of "b" has no release entry, and the second call finds the
    // table empty.
    EXPECT_EQ(logText(), "R\n");
}

} // namespace
