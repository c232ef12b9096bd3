#include "platform/process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;
using platform::runProcess;
using platform::splitWords;

TEST(SplitWords, BlanksSeparateQuotesGroupNothingExpands)
{
    struct Case
    {
        const char* text;
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {"", {}},
        {"   \t ", {}},
        {"a b", {"a", "b"}},
        {"  a   b  ", {"a", "b"}},
        {"a\tb\nc", {"a", "b", "c"}},
        {"\"a b\" c", {"a b", "c"}},
        {"x\"a b\"y", {"xa by"}},
        {"\"\"", {""}},
        {"a \"\" b", {"a", "", "b"}},
        {"$HOME `id` *.d ~ ;|&", {"$HOME", "`id`", "*.d", "~", ";|&"}},
        {"\"unclosed quote", {"unclosed quote"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(splitWords(c.text), c.words) << c.text;
}

TEST(ChildProcess, CollectsBothOutputsAndTheExitCode)
{
    auto r = runProcess({"sh", "-c", "printf out; printf err >&2; exit 3"});
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.output, "out");
    EXPECT_EQ(r.errorOutput, "err");
    EXPECT_EQ(r.exitStatus, 3);
}

TEST(ChildProcess, LargeOutputOnBothPipesDoesNotBlock)
{
    // Each stream far beyond a pipe buffer; draining one at a time would hang.
    auto r = runProcess({"sh", "-c", "head -c 1000000 /dev/zero >&2; head -c 1000000 /dev/zero"});
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.output.size(), 1000000u);
    EXPECT_EQ(r.errorOutput.size(), 1000000u);
    EXPECT_EQ(r.exitStatus, 0);
}

TEST(ChildProcess, KilledChildReports128PlusSignal)
{
    auto r = runProcess({"sh", "-c", "kill -TERM $$"});
    EXPECT_EQ(r.exitStatus, 128 + 15);
}

TEST(ChildProcess, MissingProgramIsNotStarted)
{
    auto r = runProcess({"/nonexistent/program"});
    EXPECT_FALSE(r.started);
    EXPECT_EQ(r.errorNumber, ENOENT);
}

TEST(ChildProcess, RunsInTheGivenFolder)
{
    auto r = runProcess({"pwd"}, "/usr");
    EXPECT_EQ(r.output, "/usr\n");
}

TEST(ChildProcess, KillStopsTheWholeGroup)
{
    fs::path dir = fs::temp_directory_path() / ("kst-group-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    fs::path marker = dir / "late";
    // The grandchild would write the marker if it survived the kill.
    platform::ChildProcess child;
    ASSERT_TRUE(child.start({"sh", "-c", "(sleep 1; touch '" + marker.string() + "') & sleep 30"}));
    auto started = std::chrono::steady_clock::now();
    std::thread killer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        child.kill();
    });
    int status = child.wait();
    killer.join();
    EXPECT_EQ(status, 128 + 9);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(1300));
    EXPECT_FALSE(fs::exists(marker));
    child.kill(); // after reaping: does nothing
    fs::remove_all(dir);
}
