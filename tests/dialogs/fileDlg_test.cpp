#include "dialogs/fileDlg.h"

#include "dialogs/dialogTest.h"
#include "support/tempDir.h"

#include <gtest/gtest.h>

using namespace dialogtest;

namespace {

// ---- the file dialog ------------------------------------------------------------

TEST(FileDlgValue, NameForms)
{
    using V = std::vector<std::string>;
    EXPECT_EQ(fileDlgNames("/a/b/c.d", false), V{"/a/b/c.d"});
    EXPECT_EQ(fileDlgNames("/a//b/./c.d", false), V{"/a/b/c.d"});
    EXPECT_EQ(fileDlgNames("/a/b|x.d|y.d|z.d|", true), (V{"/a/b/x.d", "/a/b/y.d", "/a/b/z.d"}));
    EXPECT_EQ(fileDlgNames("/a/b/one.d", true), V{"/a/b/one.d"});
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
        fs::create_directories(dir / "sub");
        for (const char* f : {"a.d", "b.d", "c d.d"})
            std::ofstream(dir / f) << "x";
        lastFileDlgDir.clear();
    }

    // Runs fn with a responder that answers file dialogs with `files`.
    template <class F> void answer(std::vector<std::string> files, F fn, int filter = 1)
    {
        iup::ScopedResponder r([&, files, filter](const iup::PopupRequest& req) {
            requests.push_back(req);
            iup::PopupAnswer a;
            a.files = files;
            a.filterUsed = filter;
            return a;
        });
        fn();
    }

    TempDir tmp;
    fs::path dir = tmp.path;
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
        answer({b}, [&] { dlg.rerun("", "", "OPEN", "NO"); });
        EXPECT_EQ(dlg.getFilesName(), (std::vector<std::string>{a, b}));
        answer({}, [&] { dlg.rerun("", "", "OPEN", "NO"); });
        EXPECT_TRUE(dlg.getFilesName().empty());
        EXPECT_EQ(dlg.getFileName(), "");
    });
}

} // namespace
