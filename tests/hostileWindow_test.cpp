// The program started on hostile and oversized inputs, as a new user would
// start it: each gives a usable window or a clear message, never a crash or
// a frozen window. Every fixture is generated here.
#include "main.h"

#include "actionManager.h"
#include "global.h"
#include "layout.h"
#include "layouts/projectPanel.h"
#include "platform/paths.h"
#include "project.h"
#include "scintilla.h"
#include "support/startFolders.h"
#include "toolkit/iup.h"
#include "toolkit/scintillaCodes.h"
#include "toolkit/scintillaElement.h"
#include "toolkit/screens.h"
#include "tools.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QElapsedTimer>
#include <QTest>
#include <QWidget>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

class Hostile : public StartFolders
{
protected:
    static void put(const fs::path& p, const std::string& bytes)
    {
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
    }
    void settingsFile(const std::string& text)
    {
        put(program / "settings/editorSettings.ini", "[toggle]\nLoadPrevDoc=OFF\n" + text);
    }
    // Runs the program; `drive` runs once its main loop has started and
    // ends by closing the window. Every box is answered with its first button.
    int run(std::vector<std::string> args, std::function<void()> drive)
    {
        args.insert(args.begin(), "kestrune");
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        atMainLoopStart([drive] {
            drive();
            iup::widgetOf(mainDialog)->window()->close();
        });
        return kestruneMain(static_cast<int>(args.size()), argv.data());
    }
    static void spinUntil(const std::function<bool()>& done, int ms = 5000)
    {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < ms)
            iup::LoopStep();
    }

    std::vector<iup::PopupRequest> boxes;
    iup::ScopedResponder responder{[this](const iup::PopupRequest& r) {
        boxes.push_back(r);
        iup::PopupAnswer a;
        a.button = 1;
        return a;
    }};
};

// A font and a window far beyond any screen put the caret's point on no
// screen, and the first completion list crashed the program.
TEST_F(Hostile, FontAndWindowSizesBeyondTheScreensStillGiveACompletionList)
{
    settingsFile("[size]\nPLACEMENT=NORMAL\nRASTERSIZE=100000x100000\n"
                 "[font]\nDocument=Courier New,5000\n");
    const std::string source = (root / "a.d").string();
    put(source, "module a;\nvoid main()\n{\n}\n");
    bool listed = false, listedOffScreen = true;
    QSize windowSize, screen;
    const int code = run({source}, [&] {
        QWidget* window = iup::widgetOf(mainDialog)->window();
        windowSize = window->size();
        screen = iup::screens::fitSize(QSize(100000, 100000));
        CScintilla* doc = getActiveDocument();
        ASSERT_NE(doc, nullptr);
        iup::Ihandle* sci = doc->getIupScintilla();
        QWidget* editor = iup::widgetOf(sci);
        auto listOpen = [&] { return iup::ScintillaSendMessage(sci, Sci::SCI_AUTOCACTIVE) != 0; };
        iup::SetInt(sci, "CARETPOS", 24);
        QTest::keyClicks(editor, "retu");
        spinUntil(listOpen);
        listed = listOpen();
        iup::SetAttribute(sci, "AUTOCCANCEL", "YES");

        // Dragged by the user beyond every screen: no list, no crash.
        window->move(100000, 100000);
        iup::Flush();
        QTest::keyClick(editor, Qt::Key_Return);
        QTest::keyClicks(editor, "retu");
        spinUntil(listOpen, 1000);
        listedOffScreen = listOpen();
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(listed);
    EXPECT_FALSE(listedOffScreen);
    EXPECT_LE(windowSize.width(), screen.width());
    EXPECT_LE(windowSize.height(), screen.height());
}

TEST_F(Hostile, AProjectWithATenMegabyteNameLineOpensWithTheRestOfItsFile)
{
    settingsFile("");
    const fs::path dir = root / "big";
    put(dir / "D.kestrune", "[Project]\nProjectName=" + std::string(10 << 20, 'N') +
                                "\nTargetName=t\n[Sources]\nname=a.d\n");
    std::string title, target;
    run({(dir / "D.kestrune").string()}, [&] {
        title = iup::GetAttributeId(projectTree->getTreeHandle(), "TITLE", 1);
        if (auto it = projectTable.find(dir.string()); it != projectTable.end())
            target = it->second.targetName;
    });
    EXPECT_EQ(target, "t");
    EXPECT_LT(title.size(), kMaxIniValue);
    int refused = 0;
    for (const auto& b : boxes)
        refused += b.text.starts_with("loadFile() in project.d Error!") &&
                   b.text.find("line 2: the value of ProjectName") != std::string::npos;
    EXPECT_EQ(refused, 1);
}

TEST_F(Hostile, AProjectOfTwentyThousandFilesOpensWithEveryFile)
{
    settingsFile("");
    const fs::path dir = root / "many";
    std::string file = "[Project]\nProjectName=many\n[Sources]\n";
    for (int i = 0; i < 20000; ++i)
        file += "name=src/m" + std::to_string(i / 100) + "/f" + std::to_string(i) + ".d\n";
    put(dir / "D.kestrune", file);
    int count = 0;
    std::string first, last;
    run({(dir / "D.kestrune").string()}, [&] {
        iup::Ihandle* tree = projectTree->getTreeHandle();
        count = iup::GetInt(tree, "COUNT");
        first = iup::GetAttributeId(tree, "USERDATA", 5);
        last = iup::GetAttributeId(tree, "USERDATA", 3 + 1 + 200 + 20000 - 1);
    });
    // Root, project, Sources, src, 200 folders, 20,000 files, three groups.
    EXPECT_EQ(count, 1 + 1 + 1 + 1 + 200 + 20000 + 3);
    EXPECT_EQ(first, (dir / "src/m0/f0.d").string()); // sorted: m0, m1, m10 ...
    EXPECT_EQ(last, (dir / "src/m99/f9999.d").string());
}

// A big source once kept the window busy for minutes, and the program did
// not end when asked. (Its speed is the benchmark's: bench/oversized_bench.)
TEST_F(Hostile, ABigSourceOpensAndTheProgramEndsWhenAsked)
{
    settingsFile("");
    const fs::path source = root / "big.d";
    {
        std::ofstream out(source, std::ios::binary);
        out << "module big;\n";
        for (int i = 0; i < 40000; ++i)
            out << "int function" << i << "(int a, int b) { return a + b * " << i << "; }\n";
    }
    bool opened = false;
    const int code = run({source.string()}, [&] {
        CScintilla* doc = getActiveDocument();
        opened = doc && doc->getFullPath() == source.string();
        auto* exitItem = qobject_cast<QAction*>(iup::objectOf(iup::GetHandle("menu_exit")));
        ASSERT_NE(exitItem, nullptr);
        exitItem->trigger(); // the question is answered with Yes: the loop ends
    });
    EXPECT_TRUE(opened);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(openDocuments.empty());
}

TEST_F(Hostile, AHundredThousandRecentFilesStartWithTheNewestEightInTheMenu)
{
    std::string ini = "[recentFiles]\n";
    for (int i = 0; i < 100000; ++i)
        ini += "name=/p/f" + std::to_string(i) + ".d\n";
    settingsFile(ini);
    int items = 0;
    std::string newest;
    run({}, [&] {
        iup::Ihandle* menu = iup::GetHandle("recentFilesSubMenu");
        if (iup::GetClassName(menu) == "submenu") menu = iup::GetChild(menu, 0);
        items = iup::GetChildCount(menu);
        newest = iup::GetAttribute(iup::GetChild(menu, 0), "TITLE");
    });
    EXPECT_EQ(items, 8 + 2); // the entries, a separator and "Clear All"
    EXPECT_EQ(newest, "/p/f99999.d");
    for (const auto& b : boxes)
        EXPECT_FALSE(b.text.starts_with("loadEditorSettings")) << b.text.substr(0, 300);
}

} // namespace
