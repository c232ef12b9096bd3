// Files on disk as the File menu meets them: changed by another program,
// read-only, hard-linked, left half-written, or no file at all.
#include "actionManager.h"
#include "documents_fixture.h"
#include "menu.h"
#include "support/plainUser.h"

#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;
using docs::Answers;
using docs::readBytes;
using docs::writeBytes;

// Adds the edit-and-save path to the window fixture. The tests count message boxes to tell a
// silent save from one that asked or failed.
class DiskFiles : public docs::Window
{
protected:
    // Opens the file, types in front of its text and saves with File > Save.
    void editAndSave(const std::string& path, const std::string& typed)
    {
        // An ASSERT in a helper leaves only the helper, so the checks in the calling test still
        // run after a failed open.
        ASSERT_TRUE(openFile(path));
        edit(path, typed);
        saveFile_cb(nullptr);
    }
    // Only for a document that is open, as the result of doc() is used without a null check.
    static bool modified(const std::string& path) { return doc(path)->isModified(); }
};

TEST_F(DiskFiles, SaveAsksBeforeWritingOverAFileChangedSinceItWasRead)
{
    const std::string path = file("a.d", "one\n");
    ASSERT_TRUE(openFile(path));
    // Another program rewrites it in place, then replaces it by a file of the same size.
    writeBytes(path, "theirs\n");
    edit(path, "x");
    Answers answers;
    // Button 2 is No and button 1 is Yes. Counts of boxes grow over the whole test, as answers is
    // never replaced.
    answers.buttons = {2};
    saveFile_cb(nullptr);
    ASSERT_EQ(answers.count(iup::PopupKind::Message), 1);
    EXPECT_NE(answers.shown[0].text.find("\"" + path + "\"\nhas been changed on disk"),
              std::string::npos)
        << answers.shown[0].text;
    EXPECT_EQ(readBytes(path), "theirs\n") << "No writes nothing";
    EXPECT_TRUE(modified(path));

    answers.buttons = {1};
    saveFile_cb(nullptr);
    EXPECT_EQ(readBytes(path), "xone\n");
    EXPECT_FALSE(modified(path));
    // Our own write is no change by another program.
    edit(path, "y");
    saveFile_cb(nullptr);
    EXPECT_EQ(readBytes(path), "yxone\n");
    EXPECT_EQ(answers.count(iup::PopupKind::Message), 2);

    // The rename puts another file under the same path. It holds exactly the text the editor has
    // once z is typed, and the question still comes.
    writeBytes(root / "other", "zyxone\n");
    fs::rename(root / "other", path);
    edit(path, "z");
    answers.buttons = {2};
    saveFile_cb(nullptr);
    EXPECT_EQ(answers.count(iup::PopupKind::Message), 3);
    EXPECT_TRUE(modified(path));

    // Rewritten in place at the same size, with the modification time put back.
    answers.buttons = {1};
    // The fourth question, answered Yes, writes zyxone and brings file and document into step for
    // the next round.
    saveFile_cb(nullptr);
    struct stat before;
    ::stat(path.c_str(), &before);
    // Opening for both reading and writing does not empty the file, so only the first byte changes
    // and zyxone becomes Zyxone.
    std::fstream(path, std::ios::in | std::ios::out | std::ios::binary) << "Z";
    // Puts both times back, so neither size nor modification time shows the change. The inode's
    // change time cannot be set this way and moves on.
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
    edit(path, "w");
    answers.buttons = {2};
    saveFile_cb(nullptr);
    EXPECT_EQ(answers.count(iup::PopupKind::Message), 5);
    EXPECT_TRUE(modified(path));
    EXPECT_EQ(readBytes(path), "Zyxone\n");

    // A close that saves, answered No at that question, keeps the document open.
    answers.buttons = {1, 2};
    // The first answer agrees to save on closing, the second refuses to overwrite. IGNORE reports
    // that the document was not closed.
    EXPECT_EQ(closeDocument(path, -1), iup::IGNORE);
    EXPECT_NE(doc(path), nullptr);
    EXPECT_EQ(readBytes(path), "Zyxone\n");
}

TEST_F(DiskFiles, SaveRefusesAFileWithoutWritePermission)
{
    const std::string path = file("ro.d", "mine\n");
    ::chmod(path.c_str(), 0444);
    // Root may write whatever the mode bits say, so the refusal can only be seen as an ordinary
    // user. The file is prepared before this.
    PlainUser plain;
    Answers answers;
    editAndSave(path, "x");
    ASSERT_EQ(answers.count(iup::PopupKind::Message), 1);
    EXPECT_EQ(answers.shown[0].title, "Scintilla.saveFile");
    EXPECT_NE(answers.shown[0].text.find("Permission denied"), std::string::npos)
        << answers.shown[0].text;
    EXPECT_EQ(readBytes(path), "mine\n");
    EXPECT_TRUE(modified(path));
}

TEST_F(DiskFiles, SaveKeepsHardLinksAndClearsWhatAKilledSaveLeft)
{
    const std::string path = file("linked.d", "old\n");
    // A save that renamed a new file over the old one would leave alias.d with the old text and a
    // link count of 1.
    fs::create_hard_link(path, root / "alias.d");
    // What a save killed midway by an earlier run left beside it.
    const pid_t gone = ::fork();
    // The child ends at once and is waited for, which gives the number of a process that no longer
    // runs. _exit keeps it from running the test program's own clean-up.
    if (gone == 0) ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    const fs::path stale = root / (".linked.d.kestrune-" + std::to_string(gone) + "-Ab12Cd");
    writeBytes(stale, std::string(4096, 'x'));

    Answers answers;
    editAndSave(path, "new ");
    EXPECT_EQ(answers.count(iup::PopupKind::Message), 0);
    EXPECT_EQ(readBytes(root / "alias.d"), "new old\n");
    EXPECT_EQ(fs::hard_link_count(path), 2u);
    EXPECT_FALSE(fs::exists(stale));
}

TEST_F(DiskFiles, TheTextOfAnInterruptedSaveIsOfferedAtTheNextOpen)
{
    const std::string path = file("k.d", "half new, half old\n");
    const fs::path copy = root / "k.d.kestrune-saved";
    writeBytes(copy, "whole new\n");
    Answers answers;
    // No opens the file as it is on disk and keeps the copy for a later open.
    answers.buttons = {2};
    ASSERT_TRUE(openFile(path));
    ASSERT_EQ(answers.count(iup::PopupKind::Message), 1);
    EXPECT_NE(answers.shown[0].text.find(copy.string()), std::string::npos);
    EXPECT_EQ(doc(path)->getText(), "half new, half old\n");
    EXPECT_FALSE(modified(path));
    EXPECT_TRUE(fs::exists(copy)) << "No keeps the copy";
    closeDocument(path, -1);

    // Yes loads the copy as an unsaved change. The file keeps its old text until the save, which
    // also removes the copy.
    answers.buttons = {1};
    ASSERT_TRUE(openFile(path));
    EXPECT_EQ(doc(path)->getText(), "whole new\n");
    EXPECT_TRUE(modified(path));
    EXPECT_EQ(readBytes(path), "half new, half old\n");
    saveFile_cb(nullptr);
    EXPECT_EQ(readBytes(path), "whole new\n");
    EXPECT_FALSE(fs::exists(copy));
    closeDocument(path, -1);

    // Killed after the file was whole: the copy is only outdated.
    writeBytes(copy, "whole new\n");
    // Copy and file are equal now, so the copy goes without a question and the count stays at 2.
    ASSERT_TRUE(openFile(path));
    EXPECT_EQ(answers.count(iup::PopupKind::Message), 2);
    EXPECT_FALSE(fs::exists(copy));
}

TEST_F(DiskFiles, AFileInAFolderThatTakesNoNewFileIsSaved)
{
    // Mode 0555 on the folder forbids new entries but not writing to w.d itself, so the save has
    // to do without a helper file beside it.
    const std::string path = file("ro/w.d", "old\n");
    ::chmod((root / "ro").c_str(), 0555);
    {
        PlainUser plain;
        Answers answers;
        editAndSave(path, "new ");
        EXPECT_EQ(answers.count(iup::PopupKind::Message), 0);
        EXPECT_FALSE(modified(path));
    }
    ::chmod((root / "ro").c_str(), 0755);
    // Checked after the folder has its write bit back, which its removal needs too.
    EXPECT_EQ(readBytes(path), "new old\n");
}

TEST_F(DiskFiles, OpeningWhatIsNoFileSaysWhatItIs)
{
    fs::create_directories(root / "folder.d");
    // Opening a pipe for reading waits until someone writes to it, so a missing check would hang
    // the test instead of failing it.
    ASSERT_EQ(::mkfifo((root / "pipe.d").c_str(), 0600), 0);
    struct Case
    {
        std::string path;
        const char* says;
    };
    const Case cases[] = {
        {(root / "folder.d").string(), "is a folder, not a file."},
        {(root / "pipe.d").string(), "is a named pipe (FIFO), not a file"},
        {"/dev/null", "is a device, not a file"},
    };
    for (const auto& c : cases) {
        Answers answers;
        answers.files = {{c.path}};
        openFileDialog_cb(nullptr);
        ASSERT_EQ(answers.count(iup::PopupKind::Message), 1) << c.path;
        ASSERT_EQ(answers.shown.size(), 2u) << c.path; // the file dialog, then the box
        // rfind with position 0 looks only at the start, so the box must begin with the path and
        // then the reason.
        EXPECT_EQ(answers.shown[1].text.rfind(c.path + "\n" + c.says, 0), 0u)
            << answers.shown[1].text;
        EXPECT_TRUE(openDocuments.empty());
    }
}

} // namespace
