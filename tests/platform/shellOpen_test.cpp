/*
 * Tests opening files the way a desktop shell does: executables are run, other files go to
 * xdg-open. Small scripts stand in for the tools and write what they received into files, which
 * are then compared. PATH and the current folder belong to the whole process, so the tests that
 * change them put them back.
 */
#include "platform/shellOpen.h"

#include "support/tempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

// The kernel needs the first line and the execute permission to run the file by itself.
void writeScript(const fs::path& p, const std::string& body)
{
    std::ofstream(p) << "#!/bin/sh\n" << body;
    fs::permissions(p, fs::perms::owner_all);
}

std::string readAll(const fs::path& p)
{
    std::ifstream in(p);
    return {std::istreambuf_iterator<char>(in), {}};
}

} // namespace

TEST(ShellOpen, StartsAnExecutableWithSplitWordsAndWaits)
{
    TempDir t;
    fs::path out = t.path / "args";
    // The sleep proves the call waits: the file is complete when it returns.
    writeScript(t.path / "tool", "sleep 0.3\nfor a in \"$@\"; do echo \"[$a]\"; done > '" +
                                     out.string() + "'\npwd >> '" + out.string() + "'\n");
    // The tool is found in the given folder, which is also where it runs, as its last output line
    // shows. "$HOME" arrives unexpanded.
    EXPECT_EQ(platform::shellOpen("tool", "\"a b\" $HOME c/d", t.path.string()), 1);
    EXPECT_EQ(readAll(out), "[a b]\n[$HOME]\n[c/d]\n" + t.path.string() + "\n");
}

TEST(ShellOpen, MissingFileOrFolderGivesMinusTwo)
{
    TempDir t;
    EXPECT_EQ(platform::shellOpen((t.path / "none").string(), "", ""), -2);
    // The folder is missing here, and no program is looked for instead.
    EXPECT_EQ(platform::shellOpen("tool", "", (t.path / "nofolder").string()), -2);
    EXPECT_EQ(platform::shellOpen("kst-no-such-program-anywhere", "", ""), -2);
}

TEST(ShellOpen, OtherFilesGoThroughXdgOpen)
{
    TempDir t;
    fs::path bin = t.path / "bin";
    fs::create_directories(bin);
    fs::path seen = t.path / "seen";
    writeScript(bin / "xdg-open", "echo \"$@\" > '" + seen.string() + "'\n");
    std::ofstream(t.path / "notes.txt") << "x";
    // The script's folder goes in front of PATH, so it is found before an installed xdg-open.
    std::string oldPath = std::getenv("PATH");
    ::setenv("PATH", (bin.string() + ":" + oldPath).c_str(), 1);
    int r = platform::shellOpen("notes.txt", "ignored", t.path.string());
    // The same call now meets a failing opener, and its exit code 4 comes back as -1.
    writeScript(bin / "xdg-open", "exit 4\n");
    int failed = platform::shellOpen("notes.txt", "", t.path.string());
    ::setenv("PATH", oldPath.c_str(), 1);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(readAll(seen), (t.path / "notes.txt").string() + "\n");
    EXPECT_EQ(failed, -1);
}

TEST(ShellOpen, NamesStartingWithADashArriveAsPaths)
{
    TempDir t;
    fs::path bin = t.path / "bin";
    fs::create_directories(bin);
    fs::path seen = t.path / "seen";
    writeScript(bin / "xdg-open", "echo \"$@\" > '" + seen.string() + "'\n");
    writeScript(t.path / "-tool", "echo ran > '" + (t.path / "ran").string() + "'\n");
    std::ofstream(t.path / "-notes.txt") << "x";
    const std::string oldPath = std::getenv("PATH");
    const fs::path oldCwd = fs::current_path();
    ::setenv("PATH", (bin.string() + ":" + oldPath).c_str(), 1);
    // The calls below give no folder, so their names count from here.
    fs::current_path(t.path);

    EXPECT_EQ(platform::shellOpen("-notes.txt", "", ""), 1);
    // Without the "./" the opener would take the name for an option.
    EXPECT_EQ(readAll(seen), "./-notes.txt\n");
    EXPECT_EQ(platform::shellOpen("-tool", "", ""), 1); // the file here, not a program on PATH
    EXPECT_EQ(readAll(t.path / "ran"), "ran\n");

    // Otherwise the loop below would find the text of the first call.
    fs::remove(seen);
    std::string error;
    EXPECT_TRUE(platform::openWithDesktop("-notes.txt", error)) << error;
    // The call may return before the script has written, so the file is polled for up to 2 s.
    for (int i = 0; i < 200 && readAll(seen).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(readAll(seen), "./-notes.txt\n");

    fs::current_path(oldCwd);
    ::setenv("PATH", oldPath.c_str(), 1);
}
