// Files of a project that are no D sources go to the desktop's program for
// their type: the tree neither runs them nor waits.
#include "documents_fixture.h"
#include "layouts/projectPanel.h"

#include <csignal>
#include <cstdlib>

namespace {

namespace fs = std::filesystem;
using docs::Answers;
using docs::readBytes;

// Each test works on a project folder p and a folder bin. With bin put first in PATH, a script
// named xdg-open in it stands in for the desktop's handler.
class DesktopOpen : public docs::Window
{
protected:
    void SetUp() override
    {
        docs::Window::SetUp();
        // Copied into a string, since a later setenv may invalidate the pointer getenv gives back.
        oldPath = std::getenv("PATH");
        fs::create_directories(root / "bin");
        fs::create_directories(root / "p");
        tree = projectTree->getTreeHandle();
    }
    // PATH belongs to the whole process, so a changed value would reach the tests that run after
    // this one.
    void TearDown() override
    {
        ::setenv("PATH", oldPath.c_str(), 1);
        docs::Window::TearDown();
    }
    void script(const fs::path& p, const std::string& body)
    {
        docs::writeBytes(p, "#!/bin/sh\n" + body);
        fs::permissions(p, fs::perms::owner_all);
    }
    int nodeOf(const std::string& userdata) const
    {
        for (int id = 0; id < iup::GetInt(tree, "COUNT"); ++id)
            if (iup::GetAttributeId(tree, "USERDATA", id) == userdata) return id;
        return -1;
    }
    // The callback gets no node id, so the node is marked and focused first. In the status string
    // the 1 is the button and the D the double click.
    void doubleClick(int id)
    {
        iup::SetAttribute(tree, "MARK", "CLEARALL");
        iup::SetAttributeId(tree, "MARKED", id, "YES");
        iup::SetInt(tree, "VALUE", id);
        EXPECT_EQ(CProjectTree_BUTTON_CB(tree, iup::BUTTON1, 1, 0, 0, "  1  D    "), iup::IGNORE);
    }

    std::string oldPath;
    iup::Ihandle* tree = nullptr;
};

TEST_F(DesktopOpen, AnExecutableOfOthersOpensThroughTheDesktopWithoutWaiting)
{
    const fs::path ran = root / "ran";
    script(root / "p/tool.sh", "touch '" + ran.string() + "'\n");
    // A desktop handler that takes its time.
    const fs::path seen = root / "seen", done = root / "done";
    // The shell runs a trap at once during wait but not during a foreground command, so sleep goes
    // to the background. The pid is written before the arguments, so it is there once seen has
    // content.
    script(root / "bin/xdg-open", "echo $$ > '" + (root / "pid").string() +
                                      "'\ntrap 'kill $!; exit' TERM\necho \"$@\" > '" +
                                      seen.string() + "'\nsleep 30 & wait $!\ntouch '" +
                                      done.string() + "'\n");
    docs::writeBytes(root / "p/D.kestrune", "[Project]\nProjectName=p\n[Others]\nname=tool.sh\n");
    ASSERT_TRUE(projectTree->openProject((root / "p").string()));
    ::setenv("PATH", ((root / "bin").string() + ":" + oldPath).c_str(), 1);

    Answers answers;
    doubleClick(nodeOf((root / "p/tool.sh").string()));
    // Waits up to 500 * 10 ms = 5 s, far below the handler's 30 s.
    for (int i = 0; i < 500 && readBytes(seen).empty(); ++i)
        QTest::qWait(10);
    EXPECT_EQ(readBytes(seen), (root / "p/tool.sh").string() + "\n");
    EXPECT_FALSE(fs::exists(done)) << "the tree waited for the handler";
    EXPECT_FALSE(fs::exists(ran)) << "the file was run";
    EXPECT_EQ(answers.count(iup::PopupKind::Message), 0);
    // SIGTERM sets off the trap, which ends the sleep too, so no process outlives the test.
    if (const std::string pid = readBytes(root / "pid"); !pid.empty())
        ::kill(std::stoi(pid), SIGTERM);

    // Without xdg-open the user is told, and still nothing runs.
    ::setenv("PATH", (root / "p").c_str(), 1);
    // PATH now names just the project folder, which holds no xdg-open.
    doubleClick(nodeOf((root / "p/tool.sh").string()));
    ASSERT_EQ(answers.count(iup::PopupKind::Message), 1);
    EXPECT_NE(answers.shown[0].text.find("xdg-open is not installed"), std::string::npos)
        << answers.shown[0].text;
    iup::SetInt(tree, "VALUE", nodeOf((root / "p").string()));
    CProjectTree_openinexplorer(nullptr);
    EXPECT_EQ(answers.count(iup::PopupKind::Message), 2);
    EXPECT_FALSE(fs::exists(ran));
}

} // namespace
