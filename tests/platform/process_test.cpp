/*
 * Tests splitting of command lines, the bounded tail of a program's output, and child processes,
 * both run to their end and talked to while they run. The children are mostly small shell scripts
 * whose output or exit status shows what reached them. A child ended by a signal is expected to
 * report 128 plus the signal number. Tests that could hang work with deadlines, and processes
 * meant to outlive their group are killed by hand.
 */
#include "platform/process.h"

#include "support/tempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <unistd.h>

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
    // Quotes group but do not separate, so x"a b"y is the single word "xa by". A pair of quotes
    // with nothing between them still makes an empty word, and a missing closing quote takes the
    // rest of the text.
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

TEST(OutputTail, KeepsTheLastLinesWithinBothLimitsAndCountsTheRest)
{
    struct Case
    {
        const char* what;
        // The limits are lines kept, bytes kept, and the length at which a line without an end is
        // broken.
        std::size_t maxLines, maxBytes, longest;
        std::vector<std::pair<int, std::string>> reads; // stream, bytes
        std::string kept;
        std::size_t dropped;
    };
    // In the first case a CR ends one read and an LF starts the next, and together they count as
    // one line end. In the second, "err" is complete before "out-put" and so comes first. For the
    // byte limit, the three lines joined take 11 bytes; dropping "aaa" leaves 7, which fits in 8.
    const Case cases[] = {
        {"line ends of every kind, CR LF split by a read",
         10,
         1000,
         100,
         {{0, "a\nb\r\nc\r"}, {0, "\nd\re"}},
         "a\nb\nc\nd\ne",
         0},
        {"the streams' lines never mix",
         10,
         1000,
         100,
         {{0, "out-"}, {1, "err\n"}, {0, "put\n"}},
         "err\nout-put",
         0},
        {"over the line limit the oldest go", 3, 1000, 100, {{0, "1\n2\n3\n4\n5\n"}}, "3\n4\n5", 2},
        {"over the byte limit the oldest go", 100, 8, 100, {{1, "aaa\nbbb\nccc\n"}}, "bbb\nccc", 1},
        {"an endless line is broken", 100, 1000, 4, {{0, "abcdefghij"}}, "abcd\nefgh\nij", 0},
        {"nothing", 10, 10, 10, {{0, ""}}, "", 0},
    };
    for (const Case& c : cases) {
        platform::OutputTail tail(c.maxLines, c.maxBytes, c.longest);
        for (const auto& [stream, bytes] : c.reads)
            tail.add(stream, bytes);
        // Passes on a last line that has no line end, such as the "e" of the first case.
        tail.finish();
        // None of the cases expects 99, so a count that take() left unset would show.
        std::size_t dropped = 99;
        EXPECT_EQ(tail.take(dropped), c.kept) << c.what;
        EXPECT_EQ(dropped, c.dropped) << c.what;
        EXPECT_TRUE(tail.empty()) << c.what;
    }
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
    // The shell signals itself; SIGTERM is 15, so the status is 143.
    auto r = runProcess({"sh", "-c", "kill -TERM $$"});
    EXPECT_EQ(r.exitStatus, 128 + 15);
}

TEST(ChildProcess, MissingProgramIsNotStarted)
{
    auto r = runProcess({"/nonexistent/program"});
    // A program that cannot be run is told apart from one that ran and failed: started is false
    // and the system's error number is kept.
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
    const TempDir dir;
    const fs::path marker = dir.path / "late";
    // The grandchild would write the marker if it survived the kill.
    platform::ChildProcess child;
    // A shell that is not interactive leaves its background jobs in its own process group, so a
    // kill of the group reaches the subshell too.
    ASSERT_TRUE(child.start({"sh", "-c", "(sleep 1; touch '" + marker.string() + "') & sleep 30"}));
    auto started = std::chrono::steady_clock::now();
    // wait() blocks this thread, so the kill has to come from another one.
    std::thread killer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        child.kill();
    });
    int status = child.wait();
    killer.join();
    EXPECT_EQ(status, 128 + 9);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    // The marker would be due about 1 s after the start. The kill came at about 200 ms, and this
    // pause runs well past the due time.
    std::this_thread::sleep_for(std::chrono::milliseconds(1300));
    EXPECT_FALSE(fs::exists(marker));
    child.kill(); // after reaping: does nothing
}

TEST(ChildProcess, KillEndsTheWaitWhileAChildThatLeftTheGroupHoldsThePipes)
{
    // The grandchild leaves the group, keeps both pipes open and says its pid.
    platform::ChildProcess child;
    // setpgrp moves perl into a group of its own, out of reach of the group kill. $| = 1 turns off
    // output buffering, so the pid arrives at once and not when perl ends.
    ASSERT_TRUE(child.start({"sh", "-c",
                             "perl -e '$|=1; setpgrp(0,0); print \"$$\\n\"; sleep 60' & "
                             "sleep 60"}));
    std::string told;
    pid_t escaped = 0;
    std::thread killer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        child.kill();
    });
    const auto started = std::chrono::steady_clock::now();
    // The pid may arrive in pieces, so the text is collected and read again each time; atoi stops
    // at the line end.
    const int status = child.wait([&](platform::ChildStream, std::string_view bytes) {
        told.append(bytes);
        escaped = static_cast<pid_t>(std::atoi(told.c_str()));
    });
    const auto took = std::chrono::steady_clock::now() - started;
    killer.join();
    EXPECT_EQ(status, 128 + 9);
    // The escaped process keeps the pipes open for 60 s. A wait that insisted on the end of both
    // streams would last that long.
    EXPECT_LT(took, std::chrono::seconds(2));
    ASSERT_GT(escaped, 0) << told;
    EXPECT_EQ(::kill(escaped, 0), 0); // it still runs: it left the group
    ::kill(escaped, SIGKILL);
}

// ---- a child talked to while it runs ---------------------------------------

namespace {

using platform::ChildProcess;
using platform::ChildReadiness;
using platform::ChildStream;

platform::StartOptions piped(bool terminal = false)
{
    platform::StartOptions o;
    o.streams = platform::Streams::Piped;
    o.terminal = terminal;
    return o;
}

// Reads the stream until its text holds the wanted one (at most 5 s).
std::string readUntil(ChildProcess& child, ChildStream stream, const std::string& wanted)
{
    // On a timeout or at the end of the stream the text so far is returned, so the caller's
    // comparison shows what was missing.
    std::string got;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (got.find(wanted) == std::string::npos && std::chrono::steady_clock::now() < until) {
        ChildReadiness ready;
        // Waits in steps of 50 ms so that the deadline is checked in between. The terminal is
        // watched only when it is the stream being read.
        if (!child.waitReadable(50, stream == ChildStream::Terminal, ready)) break;
        // Zero means the end of the stream. -1 with nothing to read yet is no reason to stop, and
        // the loop waits again.
        if (child.readSome(stream, got) == 0) break;
    }
    return got;
}

// Alive and not a zombie.
bool runs(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The line has the form "42 (name) S ...", and the name may itself hold blanks and brackets.
    // The last ") " is therefore the one before the state letter. For a process that is gone the
    // text is empty and the answer is false.
    auto close = text.rfind(") ");
    return close != std::string::npos && text.size() > close + 2 && text[close + 2] != 'Z';
}

// The shell runs in the background and says its pid.
pid_t startSleeper(ChildProcess& shell)
{
    // The shell starts the job in its own group; $! is the pid of that job.
    EXPECT_TRUE(shell.writeInput("sleep 30 & echo $!\n"));
    std::string line = readUntil(shell, ChildStream::Output, "\n");
    return static_cast<pid_t>(std::atoi(line.c_str()));
}

} // namespace

TEST(PipedChild, InputOutputAndErrorWhileItRuns)
{
    ChildProcess sh;
    platform::StartOptions options = piped();
    options.folder = "/usr";
    ASSERT_TRUE(sh.start({"sh"}, options));
    EXPECT_TRUE(sh.running());
    // Nothing there yet: a read answers at once.
    std::string none;
    EXPECT_EQ(sh.readSome(ChildStream::Output, none), -1);
    EXPECT_EQ(errno, EAGAIN);
    EXPECT_TRUE(sh.terminalName().empty());

    ASSERT_TRUE(sh.writeInput("echo out; echo err >&2; pwd\n"));
    // The error text goes through its own pipe, so it does not appear between the two output
    // lines.
    EXPECT_EQ(readUntil(sh, ChildStream::Output, "/usr\n"), "out\n/usr\n");
    EXPECT_EQ(readUntil(sh, ChildStream::Error, "err\n"), "err\n");
    ASSERT_TRUE(sh.writeInput("exit 4\n"));
    EXPECT_EQ(sh.closeAndWait(), 4);
    EXPECT_FALSE(sh.running());
    EXPECT_FALSE(sh.writeInput("echo late\n"));
}

TEST(PipedChild, WritingToAChildThatHasEndedFailsWithoutASignal)
{
    ChildProcess child;
    ASSERT_TRUE(child.start({"true"}, piped()));
    // The wanted text never comes, so this reads to the end of the stream. By then the child has
    // closed its output.
    EXPECT_EQ(readUntil(child, ChildStream::Output, "never"), "");
    // Its input has no reader any more; this process lives on.
    EXPECT_FALSE(child.writeInput(std::string(100000, 'x')));
    EXPECT_EQ(child.errorNumber(), EPIPE);
    sigset_t pending;
    // Writing to a pipe without a reader raises SIGPIPE. Had the signal only been blocked, it
    // would still be pending here.
    sigpending(&pending);
    EXPECT_FALSE(sigismember(&pending, SIGPIPE));
    EXPECT_EQ(child.closeAndWait(), 0);
}

TEST(PipedChild, ATerminalForWhatTheChildStarts)
{
    ChildProcess sh;
    ASSERT_TRUE(sh.start({"sh"}, piped(true)));
    const std::string tty = sh.terminalName();
    ASSERT_EQ(tty.rfind("/dev/pts/", 0), 0u) << tty;
    ChildReadiness ready;
    // No program has opened the terminal yet, and that must not be reported as the last one having
    // closed it.
    ASSERT_TRUE(sh.waitReadable(0, true, ready));
    EXPECT_FALSE(ready.terminal || ready.terminalGone);

    // exec without a command opens descriptor 3 in the shell itself, so the terminal stays open
    // until exec 3>&- closes it.
    ASSERT_TRUE(sh.writeInput("exec 3<>" + tty + "; test -t 3 && echo tty; echo shown >&3\n"));
    EXPECT_EQ(readUntil(sh, ChildStream::Output, "tty\n"), "tty\n");
    // The terminal turns line ends into CR LF.
    EXPECT_EQ(readUntil(sh, ChildStream::Terminal, "shown\r\n"), "shown\r\n");
    // Once the last program that held it has closed it, a wait says so.
    ASSERT_TRUE(sh.writeInput("exec 3>&-; echo closed\n"));
    EXPECT_EQ(readUntil(sh, ChildStream::Output, "closed\n"), "closed\n");
    ASSERT_TRUE(sh.waitReadable(1000, true, ready));
    EXPECT_TRUE(ready.terminalGone);
    EXPECT_FALSE(ready.terminal);
    sh.kill();
    EXPECT_EQ(sh.closeAndWait(), 128 + SIGKILL);
}

TEST(PipedChild, KeepsOnlyItsStandardStreams)
{
    // A descriptor opened without close-on-exec, as a library might.
    int leaked[2];
    ASSERT_EQ(::pipe(leaked), 0);
    ChildProcess sh;
    ASSERT_TRUE(sh.start({"sh"}, piped(true)));
    std::string probe;
    // The shell looks up each number in its own descriptor table and prints those that are open.
    // Only 0, 1 and 2 may be printed, not the two ends of the pipe above.
    for (int fd : {0, 1, 2, leaked[0], leaked[1]})
        probe +=
            "test -e /proc/$$/fd/" + std::to_string(fd) + " && echo " + std::to_string(fd) + "; ";
    ASSERT_TRUE(sh.writeInput(probe + "echo end\n"));
    EXPECT_EQ(readUntil(sh, ChildStream::Output, "end\n"), "0\n1\n2\nend\n");
    sh.kill();
    sh.closeAndWait();
    ::close(leaked[0]);
    ::close(leaked[1]);
}

TEST(PipedChild, KillEndsTheGroupASignalOnlyTheChild)
{
    {
        ChildProcess sh;
        ASSERT_TRUE(sh.start({"sh"}, piped()));
        const pid_t sleeper = startSleeper(sh);
        ASSERT_GT(sleeper, 0);
        sh.kill();
        EXPECT_EQ(sh.closeAndWait(), 128 + SIGKILL);
        // The sleeper is not this process's child and cannot be waited for, so its end is polled
        // for.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (runs(sleeper) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_FALSE(runs(sleeper));
    }
    {
        ChildProcess sh;
        ASSERT_TRUE(sh.start({"sh"}, piped()));
        const pid_t sleeper = startSleeper(sh);
        ASSERT_GT(sleeper, 0);
        sh.signal(SIGTERM);
        EXPECT_EQ(sh.closeAndWait(), 128 + SIGTERM);
        // Only the shell got the signal, so the sleeper lives on and has to be killed here.
        EXPECT_TRUE(runs(sleeper));
        ::kill(sleeper, SIGKILL);
    }
}

namespace {
// Defined before the platform's own statics are, so it is destroyed after them
// when the program ends through exit() (as Qt ends it when the display goes).
std::unique_ptr<platform::ChildProcess> heldUntilExit;
} // namespace

TEST(ChildProcessDeathTest, ARunningChildHeldByAStaticSurvivesExit)
{
    // The threadsafe style runs the test binary again for the statement below. Exit code 3 means
    // that the static was destroyed during exit() without a crash; 2 means that the child could
    // not be started.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            heldUntilExit = std::make_unique<platform::ChildProcess>();
            if (!heldUntilExit->start({"sleep", "30"})) std::_Exit(2);
            std::exit(3);
        },
        ::testing::ExitedWithCode(3), "");
}
