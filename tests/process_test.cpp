// The command runner with real programs.
#include "tools.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

using namespace std::chrono_literals;

namespace {

// What a finished command leaves behind. In flags, 1 stands for text on stdout and 2 for text on
// stderr, so a command that writes to both gives 3.
struct Ran
{
    int flags;
    int status;
    std::string out, err;
};

Ran runToEnd(const std::string& command, const std::string& dir = "/tmp")
{
    Process p(command, dir, 4500);
    p.start();
    // EXPECT, since ASSERT cannot be used in a function that returns a value. The results are read
    // only after join.
    EXPECT_TRUE(p.waitDone(20s)) << command;
    p.join();
    EXPECT_TRUE(p.terminated());
    return {p.outputFlags(), p.status(), p.stdoutText(), p.stderrText()};
}

TEST(Process, OutputFlagsAndStatus)
{
    struct Case
    {
        const char* command;
        int flags, status;
        const char *out, *err;
    } cases[] = {
        {"true", 0, 0, "", ""},
        {"sh -c \"echo e >&2\"", 2, 0, "", "e\n"},
        {"sh -c \"echo o; echo e >&2; exit 3\"", 3, 3, "o\n", "e\n"},
        // written right before the end is still collected
        {"sh -c \"printf x; exit 5\"", 1, 5, "x", ""},
        // no expansion: the words reach the program as typed
        {"echo \"a  b\" $HOME `x` *", 1, 0, "a  b $HOME `x` *\n", ""},
    };
    for (const auto& c : cases) {
        Ran r = runToEnd(c.command);
        EXPECT_EQ(r.flags, c.flags) << c.command;
        EXPECT_EQ(r.status, c.status) << c.command;
        EXPECT_EQ(r.out, c.out) << c.command;
        EXPECT_EQ(r.err, c.err) << c.command;
    }
}

TEST(Process, LargeOutputAndWorkingFolder)
{
    // more than a pipe holds, zeros included
    Ran big = runToEnd("head -c 200000 /dev/zero");
    // If the output were read only after the program's exit, head would block on the full pipe and
    // never end.
    EXPECT_EQ(big.out, std::string(200000, '\0'));
    auto dir = std::filesystem::temp_directory_path().string();
    EXPECT_EQ(runToEnd("pwd", dir).out, std::filesystem::canonical(dir).string() + "\n");
}

TEST(Process, OutputWithoutEndKeepsItsLastLines)
{
    // 100 MB of two-byte lines: the last 32 MB stay, from a line start.
    Process p(std::vector<std::string>{"sh", "-c", "yes | head -c 100000000"}, "/tmp", 4500);
    p.start();
    p.join();
    const std::string& out = p.stdoutText();
    EXPECT_LE(out.size(), platform::outputLimits::bytes);
    EXPECT_GT(out.size(), platform::outputLimits::bytes / 2);
    EXPECT_EQ(out.substr(0, 4), "y\ny\n");
    // Lines of two bytes make 50000000 in 100 MB: with 30000000 bytes kept, 15000000 lines remain
    // and 35000000 must be counted as dropped.
    EXPECT_EQ(p.droppedLines() + out.size() / 2, 50000000u);
}

TEST(Process, MissingProgramIsReportedLikeAShell)
{
    Ran r = runToEnd("no-such-program-kst arg");
    EXPECT_EQ(r.status, 127);
    EXPECT_EQ(r.flags, 2);
    EXPECT_NE(r.err.find("no-such-program-kst: command not found"), std::string::npos);
}

TEST(Process, StopEndsTheWholeGroup)
{
    Process p("sh -c \"sleep 100 & echo $! > bg.pid; sleep 100\"", "/tmp", 4500);
    auto pidFile = std::filesystem::path("/tmp/bg.pid");
    // A file left by an earlier run would end the wait below too soon and name a stale process.
    std::filesystem::remove(pidFile);
    p.start();
    for (int i = 0; i < 400 && !std::filesystem::exists(pidFile); ++i)
        std::this_thread::sleep_for(5ms);
    // The shell creates the file before echo writes the number into it, so its existence alone is
    // not enough.
    std::this_thread::sleep_for(20ms);
    p.stop();
    ASSERT_TRUE(p.waitDone(10s));
    EXPECT_TRUE(p.terminated());
    EXPECT_EQ(p.status(), 128 + SIGKILL);
    std::ifstream in(pidFile);
    pid_t bg = 0;
    in >> bg;
    // With 0 the check below would look for /proc/0, find nothing and pass without testing
    // anything.
    ASSERT_GT(bg, 0);
    // Gone, or a zombie waiting for whoever adopted it.
    auto alive = [bg] {
        // The line starts with number, name and state. For a process that is gone the file does
        // not open, the reads fail and the result is false.
        std::ifstream stat("/proc/" + std::to_string(bg) + "/stat");
        std::string pid, name, state;
        return stat >> pid >> name >> state && state != "Z" && state != "X";
    };
    for (int i = 0; i < 200 && alive(); ++i)
        std::this_thread::sleep_for(5ms);
    EXPECT_FALSE(alive()) << "the background child survived";
    std::filesystem::remove(pidFile);
}

TEST(Process, BodyFailureStillSetsDoneAndJoinRethrows)
{
    Process p("true", "/no/such/folder/kst", 4500);
    p.start();
    // Done is reported for a failed run too; otherwise a waiter would sit out its whole timeout.
    // The error itself comes out of join.
    ASSERT_TRUE(p.waitDone(10s));
    try {
        p.join();
        FAIL() << "join did not pass the failure on";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Process Class Exception: ", 0), 0u);
    }
}

TEST(Process, DestroyingARunningCommandStopsIt)
{
    auto start = std::chrono::steady_clock::now();
    {
        Process p("sleep 100", "/tmp", 4500);
        p.start();
        std::this_thread::sleep_for(20ms);
    }
    // Had the destructor waited for the command to end by itself, this would take 100 seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

} // namespace
