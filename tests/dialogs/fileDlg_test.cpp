/*
 * Checks how CFileDlg turns the answer of a file dialog into file names and how it picks the
 * folder the next dialog starts in. The fixture makes a small temporary folder, and answer()
 * replies to each request with fixed paths while recording it, so a test sees both what was asked
 * and what came back. One test lets the real Qt dialog run and reads it from a timer.
 * lastFileDlgDir is a global that outlives each dialog, so the order of dialogs within a test
 * matters.
 */
#include "dialogs/fileDlg.h"

#include "dialogs/dialogTest.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QTimer>
#include <gtest/gtest.h>

#include <set>

using namespace dialogtest;

namespace {

// ---- the file dialog ------------------------------------------------------------

TEST(FileDlgValue, NameForms)
{
    using V = std::vector<std::string>;
    EXPECT_EQ(fileDlgNames("/a/b/c.d", false), V{"/a/b/c.d"});
    EXPECT_EQ(fileDlgNames("/a//b/./c.d", false), V{"/a/b/c.d"});
    // The form for several files is a folder and then names, each ended by '|'. The last '|' adds
    // no empty name, so three names give three paths.
    EXPECT_EQ(fileDlgNames("/a/b|x.d|y.d|z.d|", true), (V{"/a/b/x.d", "/a/b/y.d", "/a/b/z.d"}));
    EXPECT_EQ(fileDlgNames("/a/b/one.d", true), V{"/a/b/one.d"});
    // The root already ends in a slash, so the join must not give "//x.d".
    EXPECT_EQ(fileDlgNames("/|x.d|", true), V{"/x.d"});
    // blanks belong to Linux file names; only line ends go
    EXPECT_EQ(fileDlgNames(" /a/notes.d \n", false), V{" /a/notes.d "});
    EXPECT_EQ(fileDlgNames("/a| b.d |c.d|", true), (V{"/a/ b.d ", "/a/c.d"}));
    EXPECT_EQ(fileDlgNames("", false), V{});
}

class FileDialog : public Dialogs
{
protected:
    void SetUp() override
    {
        Dialogs::SetUp();
        // The process id keeps test programs running at the same time out of each other's folder.
        dir = fs::temp_directory_path() / ("kestrune-filedlg-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "sub");
        for (const char* f : {"a.d", "b.d", "c d.d"})
            std::ofstream(dir / f) << "x";
        // Without this, the folder remembered by an earlier test would turn up in the requests of
        // this one.
        lastFileDlgDir.clear();
    }
    void TearDown() override { fs::remove_all(dir); }

    // Runs fn with a responder that answers file dialogs with `files`.
    template <class F> void answer(std::vector<std::string> files, F fn, int filter = 1)
    {
        // The answer is copied but requests is held by reference, so the records can be checked
        // after fn returns and the responder is gone.
        iup::ScopedResponder r([&, files, filter](const iup::PopupRequest& req) {
            requests.push_back(req);
            iup::PopupAnswer a;
            a.files = files;
            a.filterUsed = filter;
            return a;
        });
        fn();
    }

    fs::path dir;
    std::vector<iup::PopupRequest> requests;
};

TEST_F(FileDialog, OpenSeveralFiles)
{
    const std::string a = (dir / "a.d").string(), b = (dir / "b.d").string(),
                      c = (dir / "c d.d").string();
    answer({a, b, c}, [&] {
        CFileDlg dlg("Open...", "D|*.d|All|*.*", "OPEN", "YES", a);
        EXPECT_EQ(dlg.getFilesName(), (std::vector<std::string>{a, b, c}));
        EXPECT_EQ(dlg.getFilterUsed(), "1");
    });
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].multipleFiles);
    EXPECT_EQ(requests[0].directory, ""); // the path is not used for several files
    EXPECT_EQ(requests[0].extFilter, "D|*.d|All|*.*");
    EXPECT_EQ(lastFileDlgDir, dir.string());

    answer({b}, [&] {
        CFileDlg dlg("Open...", "", "OPEN", "YES");
        EXPECT_EQ(dlg.getFilesName(), std::vector<std::string>{b});
    });
}

// The real dialog of the compiler's browse button: its first filter lists the
// folders and the programs, the second all files.
TEST_F(FileDialog, TheExecuteFilesFilterListsFoldersAndPrograms)
{
    // Only "tool" gets the execute permission. The .d files are made without it, so the first
    // filter has to leave them out.
    std::ofstream(dir / "tool") << "#!/bin/sh\n";
    fs::permissions(dir / "tool", fs::perms::owner_all);
    std::vector<std::set<std::string>> listed;
    iup::ScopedResponder r([&](const iup::PopupRequest&) {
        iup::PopupAnswer a;
        a.real = true;
        // Queued before the dialog opens, this runs inside its modal loop, the only time its
        // widgets can be read.
        QTimer::singleShot(0, [&] {
            auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!d) return;
            auto* view = d->findChild<QAbstractItemView*>("listView");
            auto* types = d->findChild<QComboBox*>("fileTypeCombo");
            auto names = [view] {
                std::set<std::string> out;
                QAbstractItemModel* m = view->model();
                for (int i = 0; i < m->rowCount(view->rootIndex()); ++i)
                    out.insert(m->index(i, 0, view->rootIndex()).data().toString().toStdString());
                return out;
            };
            // The folder is read in the background.
            auto waitFor = [](auto done) {
                QElapsedTimer t;
                t.start();
                // Sleeping would stall the listing, which needs the event loop. After 3 seconds
                // the wait gives up and the set comparisons fail instead.
                while (!done() && t.elapsed() < 3000)
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            };
            if (view && types) {
                waitFor([&] { return names().contains("tool"); });
                listed.push_back(names());
                types->setCurrentIndex(1);
                // Qt emits textActivated only for a choice made by the user, so a change of index
                // from code has to be followed by the signal.
                emit types->textActivated(types->currentText());
                waitFor([&] { return names().contains("a.d"); });
                listed.push_back(names());
            }
            // Ends the modal loop; until then the CFileDlg constructor below does not return.
            d->reject();
        });
        return a;
    });
    CFileDlg dlg("Compiler Path...", "Execute Files|*|All Files|*", "OPEN", "NO",
                 (dir / "a.d").string(), 1);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0], (std::set<std::string>{"sub", "tool"}));
    EXPECT_EQ(listed[1], (std::set<std::string>{"a.d", "b.d", "c d.d", "sub", "tool"}));
}

TEST_F(FileDialog, RemembersTheFolderLastUsed)
{
    const std::string a = (dir / "a.d").string(), sub = (dir / "sub").string();
    // an existing file: its folder; the next dialog starts there
    answer({a}, [&] { CFileDlg("", "", "OPEN", "NO"); });
    EXPECT_EQ(lastFileDlgDir, dir.string());
    answer({sub}, [&] { CFileDlg("", "", "DIR", "NO"); });
    EXPECT_EQ(requests.back().directory, dir.string());
    EXPECT_EQ(lastFileDlgDir, sub); // a folder: the folder itself

    // a new file under SAVE leaves it as it was
    const std::string fresh = (dir / "new.d").string();
    // new.d is not on disk, which sets this case apart from the existing file above.
    answer({fresh}, [&] {
        CFileDlg dlg("Save As...", "", "SAVE", "NO", a);
        EXPECT_EQ(dlg.getFileName(), fresh);
    });
    EXPECT_EQ(requests.back().file, a);
    EXPECT_EQ(lastFileDlgDir, sub);

    // an existing path given to OPEN decides where it starts
    answer({a}, [&] { CFileDlg("", "", "OPEN", "NO", a); });
    EXPECT_EQ(requests.back().directory, dir.string());

    // a remembered folder that is gone is not offered
    lastFileDlgDir = (dir / "gone").string();
    answer({}, [&] { CFileDlg("", "", "OPEN", "NO"); });
    EXPECT_EQ(requests.back().directory, "");
}

TEST_F(FileDialog, RerunAppendsAndCancelEmpties)
{
    const std::string a = (dir / "a.d").string(), b = (dir / "b.d").string();
    answer({a}, [&] {
        CFileDlg dlg("", "", "OPEN", "NO");
        // The inner responder answers while it lives. The rerun adds b behind the a already held,
        // giving {a, b}.
        answer({b}, [&] { dlg.rerun("", "", "OPEN", "NO"); });
        EXPECT_EQ(dlg.getFilesName(), (std::vector<std::string>{a, b}));
        // No files stands for a cancel, which also drops the names gathered by the earlier runs.
        answer({}, [&] { dlg.rerun("", "", "OPEN", "NO"); });
        EXPECT_TRUE(dlg.getFilesName().empty());
        EXPECT_EQ(dlg.getFileName(), "");
    });
}

} // namespace
