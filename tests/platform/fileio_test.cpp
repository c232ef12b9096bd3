/*
 * Exercises whole-file saving and regular-file reading on a real file system. Tests based on the
 * fixture start in an empty temporary folder, so a count of its entries shows whether a save left
 * a temporary file behind. Saves are pushed into failure by file size limits, permission bits and
 * SIGKILL, and afterwards the contents, mode, inode and neighbouring files are compared. Resource
 * limits and signal handlers belong to the whole process, so they are put back before the checks
 * run, or are changed only in a forked child.
 */
#include "platform/fileio.h"

#include "support/plainUser.h"
#include "support/tempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

namespace fs = std::filesystem;

namespace {

class FileIo : public ::testing::Test
{
protected:
    void SetUp() override {}

    // Reads raw bytes, so embedded zeros and line ends survive the comparison. A file that cannot
    // be opened gives an empty string, the same as an empty file.
    static std::string slurp(const fs::path& p)
    {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // Truncates and rewrites an existing file in place, so its inode, mode and hard links stay.
    // The unnamed stream is closed at the end of the statement, so the bytes are out before the
    // next line runs.
    static void put(const fs::path& p, const std::string& s)
    {
        std::ofstream(p, std::ios::binary) << s;
    }
    // Counts direct children only: a subfolder counts as one, whatever it holds.
    size_t entries() const
    {
        return std::distance(fs::directory_iterator(dir), fs::directory_iterator());
    }
    static mode_t modeOf(const fs::path& p)
    {
        // stat follows symbolic links. The mask drops the file type bits and keeps the permission,
        // set-id and sticky bits.
        struct stat st;
        ::stat(p.c_str(), &st);
        return st.st_mode & 07777;
    }

    TempDir tmp;
    // Must stay below tmp, because members are initialised in the order they are declared.
    fs::path dir = tmp.path;
};

TEST_F(FileIo, CreatesAndReplacesKeepingPermissions)
{
    const fs::path f = dir / "a.ini";
    // The explicit length keeps the zero byte; built from the bare literal, the string would end
    // after "one".
    platform::writeFileAtomic(f, std::string("one\0two", 7));
    EXPECT_EQ(slurp(f), std::string("one\0two", 7));
    // The mask can only be read by setting it, so it is swapped and put straight back. With a mask
    // of 022 a new file is expected to have 0666 & ~022 = 0644.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    EXPECT_EQ(modeOf(f), 0666 & ~mask);

    ::chmod(f.c_str(), 0640);
    // The old mode 0640 is not what a mask of 022 gives a new file, so finding it again shows that
    // the replacement took over the mode of the file it replaced.
    platform::writeFileAtomic(f, "new");
    EXPECT_EQ(slurp(f), "new");
    EXPECT_EQ(modeOf(f), 0640u);
    EXPECT_EQ(entries(), 1u) << "no temporary file left behind";
}

TEST_F(FileIo, WritesThroughSymbolicLinks)
{
    fs::create_directories(dir / "real");
    put(dir / "real" / "t.ini", "old");
    // This target is relative and counts from the link's own folder, while link2 below is
    // absolute. Saving through link2 therefore has to follow two links of different kinds.
    fs::create_symlink("real/t.ini", dir / "link1");
    fs::create_symlink(dir / "link1", dir / "link2");
    platform::writeFileAtomic(dir / "link2", "new");
    EXPECT_TRUE(fs::is_symlink(dir / "link2"));
    EXPECT_TRUE(fs::is_symlink(dir / "link1"));
    EXPECT_EQ(slurp(dir / "real" / "t.ini"), "new");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "real"), fs::directory_iterator()), 1);
}

TEST_F(FileIo, FailuresAreReportedAndLeaveTheOldFile)
{
    std::string error;
    // This overload answers false and fills in the text; the one without an error argument throws
    // std::system_error.
    EXPECT_FALSE(platform::writeFileAtomic(dir / "missing" / "x.ini", "x", error));
    EXPECT_FALSE(error.empty());

    fs::create_directories(dir / "folder");
    EXPECT_THROW(platform::writeFileAtomic(dir / "folder", "x"), std::system_error);
    EXPECT_TRUE(fs::is_directory(dir / "folder"));

    // A write that runs out of room half-way (file size limit, works as root too).
    const fs::path f = dir / "keep.ini";
    put(f, "precious contents");
    // By default SIGXFSZ ends the process. Ignored, it lets the write past the limit fail with an
    // error that can be reported.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old;
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    // Only the soft limit is lowered, because an ordinary user could not raise a lowered hard
    // limit again. Of the 1000 bytes written below, 8 fit.
    small.rlim_cur = 8;
    ::setrlimit(RLIMIT_FSIZE, &small);
    const bool ok = platform::writeFileAtomic(f, std::string(1000, 'x'), error);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(ok);
    EXPECT_EQ(slurp(f), "precious contents");
    EXPECT_EQ(entries(), 2u) << "only keep.ini and folder";
}

TEST_F(FileIo, ReadRefusesWhatIsNotARegularFile)
{
    put(dir / "f", "abc");
    EXPECT_EQ(platform::readRegularFile(dir / "f"), "abc");
    EXPECT_TRUE(platform::isRegularFile(dir / "f"));
    EXPECT_FALSE(platform::isRegularFile(dir));
    EXPECT_THROW(platform::readRegularFile(dir), std::system_error);
    EXPECT_THROW(platform::readRegularFile(dir / "none"), std::system_error);

    // A blocking open of a FIFO for reading waits for a writer, and here there is none. The read
    // has to refuse the pipe without waiting, which the time limit below checks.
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(platform::readRegularFile(dir / "pipe"), std::system_error);
    EXPECT_FALSE(platform::isRegularFile(dir / "pipe"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_THROW(platform::writeFileAtomic(dir / "pipe", "x"), std::system_error);
}

TEST_F(FileIo, FileWithoutWritePermissionIsRefusedWithTheSystemsReason)
{
    const fs::path f = dir / "ro.d";
    put(f, "kept");
    ::chmod(f.c_str(), 0444);
    // Permission bits do not stop root, so the refusal shows only when the save runs as an
    // ordinary user.
    PlainUser plain;
    try {
        platform::writeFileAtomic(f, "new");
        FAIL() << "written over a read-only file";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code().value(), EACCES);
        EXPECT_NE(std::string(e.what()).find("Permission denied"), std::string::npos) << e.what();
    }
    EXPECT_EQ(slurp(f), "kept");
    EXPECT_EQ(modeOf(f), 0444u);
    EXPECT_EQ(entries(), 1u);
}

TEST_F(FileIo, HardLinkedFileIsWrittenInPlaceAndAFailedWriteChangesNothing)
{
    const fs::path f = dir / "a.d", other = dir / "b.d";
    put(f, "old text");
    fs::create_hard_link(f, other);
    struct stat before;
    ::stat(f.c_str(), &before);

    platform::writeFileAtomic(f, "longer new text");
    EXPECT_EQ(slurp(other), "longer new text");
    // Saves through the other name with a shorter text. The 15 bytes there must be cut to 5;
    // without the truncation the file would read "shortr new text".
    platform::writeFileAtomic(other, "short");
    EXPECT_EQ(slurp(f), "short");
    struct stat after;
    ::stat(f.c_str(), &after);
    // Replacing the file by a rename would give this name a new inode and leave the other name
    // with the old text.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_nlink, 2u);
    EXPECT_EQ(entries(), 2u);

    // Too big for the room left: refused before any byte of the file changes.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old;
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 64;
    ::setrlimit(RLIMIT_FSIZE, &small);
    std::string error;
    const bool ok = platform::writeFileAtomic(f, std::string(1000, 'x'), error);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(ok);
    EXPECT_EQ(slurp(f), "short");
    EXPECT_EQ(slurp(other), "short");
}

// Kills a save in place at many moments. Afterwards the file must hold the whole old text or the
// whole new one, or else the saved copy must hold the whole new one.
TEST_F(FileIo, KilledWriteInPlaceAlwaysLeavesOneWholeText)
{
    // The texts differ in letter and in length, 8 MiB against 6 MiB, so a partly overwritten file
    // or one not yet truncated equals neither of them.
    const std::string oldText(8 << 20, 'o'), newText(6 << 20, 'n');
    // A hard-linked file (the copy beside it), and a file in a folder that
    // takes no new file (the copy where this user may write).
    for (const bool linked : {true, false}) {
        SCOPED_TRACE(linked ? "hard link" : "read-only folder");
        const fs::path sub = dir / (linked ? "linked" : "closed");
        fs::create_directories(sub);
        const fs::path f = sub / "a.d";
        put(f, oldText);
        // The link has to be made before the folder loses its write permission on the next line.
        if (linked) fs::create_hard_link(f, sub / "b.d");
        ::chmod(sub.c_str(), linked ? 0755 : 0555);
        PlainUser plain;
        auto copy = [&] { return platform::interruptedSaveCopy(f.string()); };
        // Killed after the delay, counted from the start or from the moment
        // the copy is there (the write in place begins); never killed without one.
        auto killedSave = [&](std::optional<std::chrono::microseconds> after, bool fromCopy) {
            const pid_t child = ::fork();
            if (child == 0) {
                // The child leaves through _exit, so it does not run the exit handlers or flush
                // the stdio buffers it inherited from the test.
                platform::writeFileAtomic(f, newText);
                ::_exit(0);
            }
            if (after) {
                const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
                // Polls until the copy appears. The five-second bound keeps the test from hanging
                // if the child ends without its copy ever being seen.
                while (fromCopy && copy().empty() && std::chrono::steady_clock::now() < giveUp)
                    std::this_thread::yield();
                std::this_thread::sleep_for(*after);
                ::kill(child, SIGKILL);
            }
            // Until it is reaped here, a child that has already ended keeps its pid, so the kill
            // above cannot hit another process.
            int status = 0;
            ::waitpid(child, &status, 0);
        };
        // How long one save takes here, to spread the kills over it.
        const auto start = std::chrono::steady_clock::now();
        // One uninterrupted save, fork and exit included, sets the scale for the delays below.
        killedSave(std::nullopt, false);
        const auto took = std::chrono::duration_cast<std::chrono::microseconds>(
            std::chrono::steady_clock::now() - start);
        EXPECT_EQ(slurp(f), newText);
        EXPECT_EQ(copy(), "");

        int kills = 0, mixed = 0;
        // An ASSERT that fails in here leaves only this lambda; the loop goes on with the next
        // kill.
        auto check = [&](std::chrono::microseconds after, bool fromCopy) {
            // Rewriting in place keeps the hard link and also works in the closed folder, where no
            // file could be created.
            put(f, oldText);
            // A copy left by the previous kill would end the wait for a copy at once, and the
            // delay would start too early.
            if (!copy().empty()) fs::remove(copy());
            killedSave(after, fromCopy);
            ++kills;
            const std::string now = slurp(f);
            if (now == oldText || now == newText) return;
            ++mixed;
            ASSERT_NE(copy(), "") << "neither text is whole";
            ASSERT_EQ(slurp(copy()), newText) << "neither text is whole";
            if (linked) {
                EXPECT_EQ(copy(), (sub / "a.d.kestrune-saved").string());
            }
        };
        // Makes 42 kills in 21 rounds. If a save takes 40000 us, round 5 kills one save 10000 us
        // after the start and another 1250 us after the copy appears.
        for (int i = 0; i <= 20; ++i) {
            SCOPED_TRACE(i);
            check(took * i / 20, false);
            check(std::chrono::microseconds(250 * i), true);
        }
        // The next save takes the place of the copy.
        platform::writeFileAtomic(f, "done");
        EXPECT_EQ(slurp(f), "done");
        EXPECT_EQ(copy(), "");
        std::printf("%s: a save takes %lld us; %d of %d kills left the file itself mixed\n",
                    linked ? "hard link" : "read-only folder", static_cast<long long>(took.count()),
                    mixed, kills);
        ::chmod(sub.c_str(), 0755);
    }
}

TEST_F(FileIo, FileInAFolderThatTakesNoNewFileIsWrittenInPlace)
{
    const fs::path f = dir / "w.d";
    put(f, "old");
    ::chmod(dir.c_str(), 0555);
    {
        PlainUser plain;
        // Replacing a file needs write permission on its folder, writing into it only on the file.
        // Mode 0555 on the folder leaves the second way open.
        EXPECT_NO_THROW(platform::writeFileAtomic(f, "new text"));
        // A new file there is still refused.
        EXPECT_THROW(platform::writeFileAtomic(dir / "n.d", "x"), std::system_error);
    }
    ::chmod(dir.c_str(), 0755);
    EXPECT_EQ(slurp(f), "new text");
    EXPECT_EQ(entries(), 1u);
}

TEST_F(FileIo, TemporaryFilesOfAKilledWriteGoWithTheNextWrite)
{
    const fs::path f = dir / "big.d";
    put(f, "old");
    // A writer killed halfway through (by the file size limit, as a crash would).
    const pid_t child = ::fork();
    if (child == 0) {
        // Both limits are 1 MiB, so the 8 MiB text below runs into them partway.
        rlimit limit{1 << 20, 1 << 20};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        // A handler or an ignored signal would let the write return with an error; the default
        // action kills the child with its temporary file still there.
        std::signal(SIGXFSZ, SIG_DFL);
        platform::writeFileAtomic(f, std::string(8 << 20, 'x'));
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    std::vector<fs::path> left;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path() != f) left.push_back(e.path());
    ASSERT_EQ(left.size(), 1u);
    // The writer's pid is part of the name, which lets a later save tell a dead writer's file from
    // a live one's.
    EXPECT_TRUE(left[0].filename().string().starts_with(".big.d.kestrune-" + std::to_string(child)))
        << left[0];
    EXPECT_EQ(slurp(f), "old");

    // Not ours, or its writer still runs: kept.
    const std::string live = ".big.d.kestrune-" + std::to_string(::getppid()) + "-abcdef";
    // The first name carries the pid of this test's parent, the second has no number where the pid
    // goes, and the third belongs to another target file.
    for (const std::string& name : {live, std::string(".big.d.kestrune-x-abcdef"),
                                    std::string(".other.d.kestrune-1999999-abcdef")})
        put(dir / name, "keep");
    platform::writeFileAtomic(f, "new");
    EXPECT_EQ(slurp(f), "new");
    EXPECT_FALSE(fs::exists(left[0]));
    // The saved file and the three kept ones; only the dead child's file is gone.
    EXPECT_EQ(entries(), 4u);
}

} // namespace
