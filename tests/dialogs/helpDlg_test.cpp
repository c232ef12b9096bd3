/*
 * Checks the window with the compiler options, whose text comes from settings/compilerOptionsD.txt
 * under programDir. The file is read while the window is made, in make(), and the tests then
 * change it on disk to show that later calls of show() neither read it again nor report anything.
 * The fixture points the global programDir at a temporary folder and puts it back afterwards.
 * Message boxes are recorded in boxes_, so a failed read can be counted.
 */
#include "dialogs/helpDlg.h"

#include "dialogTest.h"
#include "support/tempDir.h"

#include <QWidget>

namespace {

class CompilerHelp : public dialogtest::Dialogs
{
protected:
    void SetUp() override
    {
        Dialogs::SetUp();
        oldProgramDir_ = programDir;
        fs::create_directories(dir_ / "settings");
        programDir = dir_.string();
    }
    void TearDown() override { programDir = oldProgramDir_; }

    void writeText(const std::string& text)
    {
        std::ofstream(dir_ / "settings" / "compilerOptionsD.txt", std::ios::binary) << text;
    }

    // Made as start-up makes it, recording any box instead of blocking.
    std::unique_ptr<CCompilerHelpDialog> make()
    {
        // This responder lives only as long as make(). A test that expects boxes from a later
        // show() has to install its own.
        iup::ScopedResponder record([this](const iup::PopupRequest& r) {
            boxes_.push_back(r);
            return iup::PopupAnswer{};
        });
        auto dlg = std::make_unique<CCompilerHelpDialog>(500, 400, "Compiler Options", true);
        iup::SetAttribute(dlg->getIhandle(), "MINBOX", "NO");
        iup::SetAttribute(dlg->getIhandle(), "TOPMOST", "YES");
        dlg->createLayout();
        return dlg;
    }

    // Goes down by first children, from the dialog to its box, the scroll area and the text. A
    // missing level gives null, so a changed layout fails an assertion and does not crash.
    static iup::Ihandle* textOf(CCompilerHelpDialog& dlg)
    {
        iup::Ihandle* box = iup::GetChild(dlg.getIhandle(), 0);
        iup::Ihandle* scroll = box ? iup::GetChild(box, 0) : nullptr;
        return scroll ? iup::GetChild(scroll, 0) : nullptr;
    }

    // Must stay in front of dir_, which is initialised from tmp.path; members are built in the
    // order they are declared.
    TempDir tmp;
    fs::path dir_ = tmp.path;
    std::string oldProgramDir_;
    std::vector<iup::PopupRequest> boxes_;
};

TEST_F(CompilerHelp, ShowsTheWholeFileReadOnlyAndKeepsItWhenTheFileChanges)
{
    const std::string text = "-O\tOptimize.\n-g\tDebug information: \xC3\xA9\n\n-w\tWarnings.\n";
    // The file starts with a UTF-8 byte order mark, which must not reach the view; the accented
    // letter after it must come through unchanged.
    writeText(std::string("\xEF\xBB\xBF").append(text));
    auto dlg = make();
    EXPECT_TRUE(boxes_.empty());
    iup::Ihandle* view = textOf(*dlg);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(iup::GetAttribute(view, "VALUE"), text);
    EXPECT_EQ(iup::GetAttribute(view, "READONLY"), "YES");
    EXPECT_EQ(iup::GetAttribute(view, "MULTILINE"), "YES");

    writeText("changed");
    dlg->show(10, 10);
    EXPECT_EQ(iup::GetAttribute(view, "VALUE"), text);
}

TEST_F(CompilerHelp, UnreadableFileIsReportedOnceAndLeavesAnEmptyText)
{
    // No file at all, then a folder in its place: both cannot be read.
    for (bool folder : {false, true}) {
        SCOPED_TRACE(folder ? "folder" : "missing");
        boxes_.clear();
        // On Linux a folder can be opened for reading and fails only at the read, so this takes
        // another path than a missing file.
        if (folder) fs::create_directories(dir_ / "settings" / "compilerOptionsD.txt");
        auto dlg = make();
        ASSERT_EQ(boxes_.size(), 1u);
        EXPECT_EQ(boxes_[0].kind, iup::PopupKind::Message);
        EXPECT_EQ(boxes_[0].title, "Error");
        EXPECT_NE(boxes_[0].text.find("compilerOptionsD.txt"), std::string::npos);
        ASSERT_NE(textOf(*dlg), nullptr);
        EXPECT_EQ(iup::GetAttribute(textOf(*dlg), "VALUE"), "");

        // The file appearing later is not picked up, and nothing is asked again.
        fs::remove_all(dir_ / "settings" / "compilerOptionsD.txt");
        writeText("late");
        // The one in make() is gone by now; this catches a box raised by either show().
        iup::ScopedResponder record([this](const iup::PopupRequest& r) {
            boxes_.push_back(r);
            return iup::PopupAnswer{};
        });
        dlg->show(20, 20);
        dlg->show(30, 30);
        EXPECT_EQ(boxes_.size(), 1u);
        EXPECT_EQ(iup::GetAttribute(textOf(*dlg), "VALUE"), "");
        // Clears the path for the next round, where a folder could not be created over a file.
        fs::remove_all(dir_ / "settings" / "compilerOptionsD.txt");
    }
}

TEST_F(CompilerHelp, ShowIsNotModalMovesTheOneWindowAndCloseBoxHides)
{
    writeText("options");
    auto dlg = make();
    QWidget* window = iup::widgetOf(dlg->getIhandle());
    ASSERT_NE(window, nullptr);
    // Counted before the first show(), so a second window made by a later call would raise the
    // number.
    const int toplevels = QApplication::topLevelWidgets().size();

    // Returns at once with an empty result: no modal loop is entered.
    EXPECT_EQ(dlg->show(100, 120), "");
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->isModal());
    EXPECT_EQ(window->pos(), QPoint(100, 120));
    EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);

    EXPECT_EQ(dlg->show(200, 100), ""); // (the window stays whole on the 800x600 screen)
    EXPECT_EQ(window->pos(), QPoint(200, 100));
    EXPECT_EQ(QApplication::topLevelWidgets().size(), toplevels);

    // Closing must only hide the window: it is shown again below with its text still there.
    window->close();
    EXPECT_FALSE(window->isVisible());
    dlg->show(50, 60);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->pos(), QPoint(50, 60));
    EXPECT_EQ(iup::GetAttribute(textOf(*dlg), "VALUE"), "options");
}

TEST_F(CompilerHelp, ShippedTextIsFoundBesideTheProgram)
{
    programDir = std::string(KESTRUNE_SOURCE_DIR) + "/data";
    auto dlg = make();
    EXPECT_TRUE(boxes_.empty());
    const std::string text = iup::GetAttribute(textOf(*dlg), "VALUE");
    for (const char* option : {"ldc2", "gdc", "-of=", "-fversion="})
        EXPECT_NE(text.find(option), std::string::npos) << option;
}

} // namespace
