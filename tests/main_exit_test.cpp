// The end of the program while programs and compilers it started still run: the whole
// program, started and closed in this process as a user would.
#include "main.h"

#include "actionManager.h"
#include "executer.h"
#include "global.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "support/tempDir.h"
#include "toolkit/iup.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QWidget>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Gives a test its own folder tree, which serves as program folder, runtime folder and working
// directory. The scripts write their process ids beside themselves, so a test can ask the system
// whether they still run after kestruneMain has returned.
class Exit : public ::testing::Test
{
protected:
    TempDir tmp;
    // Initialised from tmp, so it has to stay declared after it.
    fs::path root = tmp.path;
    std::string oldCwd;

    void SetUp() override
    {
        fs::create_directories(root / "app/settings");
        fs::create_directories(root / "run");
        // The runtime directory must belong to its user alone, with mode 0700, by the XDG rules.
        fs::permissions(root / "run", fs::perms::owner_all);
        resetSettings();
        ::setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
        platform::setProgramFolder((root / "app").string());
        // The working directory belongs to the whole process, so TearDown has to put it back for
        // the tests that follow.
        oldCwd = fs::current_path().string();
        fs::current_path(root);
    }
    void TearDown() override { fs::current_path(oldCwd); }
    // A script that records its process id and then sleeps for long.
    std::string sleeper(const std::string& name)
    {
        const fs::path p = root / name;
        // The shell's $0 is the script's path, so "long" writes "long.pid". The temporary stream
        // closes at the end of the statement, so the script is complete before anything starts it.
        std::ofstream(p) << "#!/bin/sh\necho $$ > \"$0.pid\"\nsleep 60\n";
        fs::permissions(p, fs::perms::owner_all);
        return p.string();
    }
    // Gives 0 while the file is missing or still empty, which alive() takes as not running.
    static pid_t pidOf(const std::string& script)
    {
        std::ifstream in(script + ".pid");
        pid_t pid = 0;
        in >> pid;
        return pid;
    }
    // Signal 0 only tests whether the process exists. The check for a positive id matters because
    // kill(0, 0) addresses the caller's own group and would succeed. A child that has ended but
    // was not reaped still counts as alive.
    static bool alive(pid_t pid) { return pid > 0 && ::kill(pid, 0) == 0; }
    // Keeps the event loop turning while it waits and gives up silently after the time limit, so
    // callers test the condition again afterwards.
    static void spinUntil(const std::function<bool()>& done, int ms = 20000)
    {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < ms)
            iup::LoopStep();
    }
};

TEST_F(Exit, ClosingTheWindowEndsRunningProgramsAndCompilers)
{
    const std::string program = sleeper("long");
    const std::string compiler = sleeper("slowc");
    std::ofstream(root / "long.d") << "void main() {}\n";
    iup::ScopedResponder yes([](const iup::PopupRequest&) {
        iup::PopupAnswer a;
        a.button = 1; // the exit question: Yes
        return a;
    });
    std::vector<std::string> args = {"kestrune", (root / "long.d").string()};
    // The pointers lead into the strings of args, which must not change from here on. The closing
    // null is not counted in the size passed on.
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    QElapsedTimer sinceClose;
    atMainLoopStart([&] {
        settings.consoleexe = "OFF";
        settings.compileatbackthread = "ON";
        settings.delexistexe = "OFF"; // the compile below must leave the program there
        EXPECT_TRUE(ExecuterAction::run());
        ExecuterAction::compile("", "", compiler);
        // Both ids must be there before the window closes, or the exit could come before the
        // scripts are running.
        spinUntil([&] { return alive(pidOf(program)) && alive(pidOf(compiler)); });
        EXPECT_TRUE(alive(pidOf(program)));
        EXPECT_TRUE(alive(pidOf(compiler)));
        sinceClose.start();
        iup::widgetOf(mainDialog)->window()->close();
    });
    EXPECT_EQ(kestruneMain(static_cast<int>(args.size()), argv.data()), 0);
    // The scripts sleep for 60 seconds, so a shorter end means they were stopped and not waited
    // for.
    EXPECT_LT(sinceClose.elapsed(), 15000);
    EXPECT_FALSE(alive(pidOf(program)));
    EXPECT_FALSE(alive(pidOf(compiler)));

    // A later start in this process runs programs again.
    platform::ProcessResult again = platform::runProcess({"true"});
    EXPECT_TRUE(again.started);
}

TEST_F(Exit, ExitEndsAtOnceWhenTheProgramsChildLeftItsGroupHoldingTheOutput)
{
    // The child leaves the group, keeps the output pipes open and sleeps on.
    const fs::path program = root / "escape";
    // The Perl child gets "$0" as its argument and so writes "escape.pid", where pidOf() looks. It
    // closes that file before sleeping; otherwise the id could stay in the buffer for the whole
    // minute.
    std::ofstream(program)
        << "#!/bin/sh\nperl -e 'setpgrp(0,0); open(my $f, \">\", \"$ARGV[0].pid\");"
           " print $f \"$$\\n\"; close $f; sleep 60' \"$0\" &\nsleep 60\n";
    fs::permissions(program, fs::perms::owner_all);
    std::ofstream(root / "escape.d") << "void main() {}\n";
    iup::ScopedResponder yes([](const iup::PopupRequest&) {
        iup::PopupAnswer a;
        a.button = 1;
        return a;
    });
    std::vector<std::string> args = {"kestrune", (root / "escape.d").string()};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    QElapsedTimer sinceClose;
    pid_t escaped = 0;
    atMainLoopStart([&] {
        settings.consoleexe = "OFF";
        EXPECT_TRUE(ExecuterAction::run());
        // The condition also stores the id, so the last one read is there for the checks after the
        // exit.
        spinUntil([&] { return alive(escaped = pidOf(program.string())); });
        sinceClose.start();
        iup::widgetOf(mainDialog)->window()->close();
    });
    EXPECT_EQ(kestruneMain(static_cast<int>(args.size()), argv.data()), 0);
    // The pipes reach their end only when the child stops sleeping, so an exit that waited for
    // that would take about a minute.
    EXPECT_LT(sinceClose.elapsed(), 2000);
    // The assertion also guards the kill below: with an id of 0 the signal would go to the test's
    // own process group.
    ASSERT_TRUE(alive(escaped)); // out of reach of the IDE: it left the group
    ::kill(escaped, SIGKILL);
}

} // namespace
