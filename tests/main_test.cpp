// Start-up and shut-down, run in this process as the program would run.
#include "main.h"
#include "tools.h"
#include "windowParts.h"

#include "actionManager.h"
#include "global.h"
#include "layout.h"
#include "layouts/projectPanel.h"
#include "parser/ast.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/singleInstance.h"
#include "platform/workers.h"
#include "project.h"
#include "scintilla.h"
#include "toolkit/iup.h"

#include "support/plainUser.h"
#include "support/startFolders.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QElapsedTimer>
#include <QProcess>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened reads as an empty string.
std::string readAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Runs the whole program in this process, as often as a test needs. Globals such as the settings
// and the project table live on between runs, so tests that start more than once reset them in
// between.
class Startup : public StartFolders
{
protected:
    // Replaces the whole file and writes the bytes as given, so a test can also store text in
    // another encoding.
    void writeSettings(const std::string& text)
    {
        std::ofstream(program / "settings/editorSettings.ini", std::ios::binary) << text;
    }

    // Runs the program with the arguments; `drive` runs once the main loop
    // has started.
    int run(std::vector<std::string> args, std::function<void()> drive)
    {
        // The name goes in before the pointers are taken: inserting moves the strings and would
        // leave earlier pointers dangling.
        args.insert(args.begin(), "kestrune");
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        // Must be registered before kestruneMain, which returns only when the program ends;
        // `drive` therefore has to close the window itself.
        atMainLoopStart(std::move(drive));
        return kestruneMain(static_cast<int>(args.size()), argv.data());
    }
};

// Answers the exit question as told and every other box with OK; records all.
struct Answers
{
    // 1 is Yes and 2 is No. The responder reads it at each question, so a test can change it
    // between two attempts to close.
    int exitAnswer = 1;
    std::vector<iup::PopupRequest> shown;
    // The callback holds `this`, so the object must stay where it was made. Declared last, the
    // responder is destroyed first and cannot be called once the list is gone.
    iup::ScopedResponder responder{[this](const iup::PopupRequest& r) {
        shown.push_back(r);
        iup::PopupAnswer a;
        a.button = r.text == "Are you sure exit kestrune?" ? exitAnswer : 1;
        return a;
    }};
    int questions() const
    {
        int n = 0;
        for (const auto& r : shown)
            n += r.text == "Are you sure exit kestrune?";
        return n;
    }
};

void closeWindow()
{
    iup::widgetOf(mainDialog)->window()->close();
}

// Turns the event loop until the condition holds; running out of time is not reported, so callers
// check the result themselves.
void spinUntil(const std::function<bool()>& done, int ms = 10000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        iup::LoopStep();
}

} // namespace

TEST_F(Startup, RefusedExitChangesNothingConfirmedExitSaves)
{
    writeSettings("[toggle]\nLoadPrevDoc=ON\nSaveDocStatus=ON\n");
    fs::create_directories(root / "src");
    std::ofstream(root / "src/a.d") << "module a;\n";
    fs::create_directories(root / "prj");
    std::ofstream(root / "prj/D.kestrune") << "[Project]\n";
    // Kept to show that a refused exit leaves the settings file unchanged to the byte.
    std::string before = readAll(program / "settings/editorSettings.ini");

    Answers answers;
    bool sawWindow = false;
    int code = run({"src/a.d"}, [&] {
        sawWindow = iup::widgetOf(mainDialog)->window()->isVisible() &&
                    iup::GetAttribute(mainDialog, "TITLE") == kMainTitle;
        // The relative command-line path opened as an absolute one.
        EXPECT_EQ(openDocuments.count((root / "src/a.d").string()), 1u);
        EXPECT_TRUE(projectTree->openProject((root / "prj").string()));

        // The refusal has to leave the window, the document, the project and both files on disk as
        // they were; only then does the same run go on to the confirmed exit.
        answers.exitAnswer = 2;
        closeWindow();
        EXPECT_EQ(answers.questions(), 1);
        EXPECT_TRUE(iup::widgetOf(mainDialog)->window()->isVisible());
        EXPECT_EQ(openDocuments.size(), 1u);
        EXPECT_EQ(projectTable.size(), 1u);
        EXPECT_EQ(readAll(program / "settings/editorSettings.ini"), before);
        EXPECT_FALSE(fs::exists(program / "settings/docStatus.ini"));

        answers.exitAnswer = 1;
        closeWindow();
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(sawWindow);
    EXPECT_EQ(answers.questions(), 2);
    EXPECT_TRUE(openDocuments.empty());

    std::string saved = readAll(program / "settings/editorSettings.ini");
    // The positions of the section headers serve as starting points for the searches below, so a
    // path counts only if it comes after its own header.
    auto docs = saved.find("[prevDocs]");
    auto prjs = saved.find("[prevPrjs]");
    ASSERT_NE(docs, std::string::npos);
    ASSERT_NE(prjs, std::string::npos);
    std::string focused = (root / "src/a.d").string();
    // A star before the path marks the document that had the focus.
    focused.insert(0, 1, '*');
    EXPECT_NE(saved.find(focused, docs), std::string::npos);
    EXPECT_NE(saved.find((root / "prj").string(), prjs), std::string::npos);
    // Searching backwards from position 0 can match only at the start, so this tests how the file
    // begins.
    EXPECT_EQ(readAll(program / "settings/docStatus.ini").rfind("[kestruneDocStatus]", 0), 0u);
}

TEST_F(Startup, LastSessionReopensWithTheFocusedDocumentSelected)
{
    fs::create_directories(root / "src");
    for (const char* name : {"a.d", "b.d", "c.d"})
        std::ofstream(root / "src" / name) << "module x;\n";
    std::string a = (root / "src/a.d").string(), b = (root / "src/b.d").string(),
                c = (root / "src/c.d").string();
    // Two focus marks: the one read last wins.
    writeSettings("[toggle]\nLoadPrevDoc=ON\n[prevDocs]\nname=*" + a + "\nname=*" + b +
                  "\nname=" + root.string() + "/src/missing.d\nname=" + c + "\n");
    Answers answers;
    run({}, [&] {
        // Four names are listed, but missing.d does not exist and is passed over.
        EXPECT_EQ(openDocuments.size(), 3u);
        // The tabs follow the list from 0: a, b, c. Both a and b carry the mark, and b at position
        // 1 comes later.
        EXPECT_EQ(iup::GetInt(activeDocumentTabs, "VALUEPOS"), 1);
        closeWindow();
    });
    std::string saved = readAll(program / "settings/editorSettings.ini");
    EXPECT_NE(saved.find("name=*" + b), std::string::npos) << saved;
}

TEST_F(Startup, CommandLineOpensDSourcesAndProjectFilesOnly)
{
    fs::create_directories(root / "c/prj");
    fs::create_directories(root / "c/low");
    // The files share the same content, so only their names can decide what opens.
    for (const char* name : {"a.D", "b.di", "n.txt", "prj/D.kestrune", "low/d.kestrune"})
        std::ofstream(root / "c" / name) << "[Project]\n";
    struct Case
    {
        const char* arg;
        std::size_t documents, projects;
    };
    // Upper case is accepted in a source's extension, as a.D shows, while the project file must be
    // called D.kestrune exactly: d.kestrune opens nothing.
    const Case cases[] = {
        {"c/a.D", 1, 0},
        {"c/b.di", 1, 0},
        {"c/n.txt", 0, 0},
        {"c/prj/D.kestrune", 0, 1},
        {"c/low/d.kestrune", 0, 0},
        {"c/missing.d", 0, 0},
    };
    for (const auto& c : cases) {
        Answers answers;
        // No case expects 99, so a run that never reached the lambda cannot pass by chance.
        std::size_t documents = 99, projects = 99;
        run({c.arg}, [&] {
            documents = openDocuments.size();
            projects = projectTable.size();
            closeWindow();
        });
        EXPECT_EQ(documents, c.documents) << c.arg;
        EXPECT_EQ(projects, c.projects) << c.arg;
        // The exit empties the open documents but not this table, and a project left in it would
        // be counted in the next case.
        projectTable.clear();
        resetSettings();
    }
}

TEST_F(Startup, WindowSizeSurvivesARestart)
{
    writeSettings("[size]\nPLACEMENT=NORMAL\nRASTERSIZE=640x480\n");
    // The second start reads what the first one wrote at its exit. The settings are reset in
    // between, so the size can come only from the file.
    for (int start = 0; start < 2; ++start) {
        Answers answers;
        std::string shown;
        run({}, [&] {
            shown = iup::GetAttribute(mainDialog, "RASTERSIZE");
            closeWindow();
        });
        EXPECT_EQ(shown, "640x480") << start;
        resetSettings();
    }
    std::string saved = readAll(program / "settings/editorSettings.ini");
    EXPECT_NE(saved.find("RASTERSIZE=640x480"), std::string::npos) << saved;
    EXPECT_NE(saved.find("PLACEMENT=NORMAL"), std::string::npos);
}

TEST_F(Startup, ExitAsksAboutTheSecondContainerFirstAndCancelKeepsRunning)
{
    fs::create_directories(root / "src");
    std::string a = (root / "src/a.d").string(), b = (root / "src/b.d").string();
    std::ofstream(a) << "module a;\n";
    std::ofstream(b) << "module b;\n";
    std::vector<std::string> asked; // the quoted path of each save question
    std::map<std::string, int> answerFor;
    iup::ScopedResponder responder([&](const iup::PopupRequest& r) {
        iup::PopupAnswer answer;
        answer.button = 1;
        // Only the questions about saving offer these three buttons; the exit question and other
        // boxes get button 1.
        if (r.buttons == "YESNOCANCEL") {
            // Cuts out what stands between the first two quotes. For a text that begins with
            // "/b.d" in quotes, the second quote is at index 5, so four characters are taken from
            // index 1.
            std::string path = r.text.substr(1, r.text.find('"', 1) - 1);
            asked.push_back(path);
            // A path missing from the map would yield button 0, so each document that may be asked
            // about needs an entry.
            answer.button = answerFor[path];
        }
        return answer;
    });
    auto edit = [](const std::string& path) {
        iup::Ihandle* sci = openDocuments.at(documentKey(path))->getIupScintilla();
        iup::SetAttributeId(sci, "INSERT", 0, "// edited\n");
        iup::Flush();
    };
    int code = run({}, [&] {
        ASSERT_TRUE(openFile(a, -1));
        // New documents open in the active container, so switching it here puts b into the second
        // one; the assertion below confirms that.
        activeDocumentTabs = subDocumentTabs;
        ASSERT_TRUE(openFile(b, -1));
        ASSERT_EQ(iup::GetParent(openDocuments.at(documentKey(b))->getIupScintilla()),
                  subDocumentTabs);
        edit(a);
        edit(b);

        answerFor = {{a, 3}, {b, 3}}; // Cancel at the second container's document
        closeWindow();
        // The Cancel at b ends the attempt at once: a is not asked about, and both documents stay
        // open.
        EXPECT_EQ(asked, std::vector<std::string>{b});
        EXPECT_EQ(openDocuments.size(), 2u);

        asked.clear();
        answerFor = {{a, 3}, {b, 2}}; // No there, then Cancel at the main container's
        closeWindow();
        EXPECT_EQ(asked, (std::vector<std::string>{b, a}));
        // The No for b took effect although the exit was cancelled afterwards: b is closed and a
        // remains. The last attempt therefore needs an answer for a only.
        EXPECT_EQ(openDocuments.count(documentKey(b)), 0u);
        EXPECT_EQ(openDocuments.count(documentKey(a)), 1u);
        EXPECT_TRUE(iup::widgetOf(mainDialog)->window()->isVisible());

        answerFor = {{a, 2}};
        closeWindow();
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(readAll(a), "module a;\n"); // answered No: not saved
}

// A document whose path cannot be taken: the exit must not go on without it.
class BrokenDocument : public CScintilla
{
public:
    using CScintilla::CScintilla;
    // The exception's text is what the test later expects in the box shown to the user.
    std::string getFullPath() override { throw std::runtime_error("no path"); }
};

TEST_F(Startup, FailureWhileDocumentsCloseKeepsTheIdeOpen)
{
    writeSettings("[toggle]\nLoadPrevDoc=ON\n");
    Answers answers;
    bool stillOpen = false;
    int code = run({}, [&] {
        openDocuments["/broken.d"] =
            std::make_unique<BrokenDocument>(mainDocumentTabs, "/broken.d", "text");
        closeWindow();
        stillOpen = iup::widgetOf(mainDialog)->window()->isVisible() &&
                    openDocuments.count("/broken.d") == 1;
        EXPECT_FALSE(answers.shown.empty());
        EXPECT_EQ(answers.shown.back().text, "no path");
        // The broken document has to go before the second attempt, or the exit would fail again
        // and the main loop would not end.
        openDocuments.erase("/broken.d");
        closeWindow();
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(stillOpen);
}

TEST_F(Startup, SettingsFileThatCannotBeWrittenShowsItsBoxAndStillEnds)
{
    // A folder where the file should be: it can be neither read nor replaced.
    fs::create_directories(program / "settings/editorSettings.ini");
    Answers answers;
    std::size_t boxesBeforeExit = 0;
    int code = run({}, [&] {
        // The unreadable settings may already have caused boxes at the start. Their number is also
        // the index of the first box that belongs to the exit.
        boxesBeforeExit = answers.shown.size();
        closeWindow();
    });
    EXPECT_EQ(code, 0);
    // At least two more boxes are required, and the assertion keeps the index used below within
    // the list.
    ASSERT_GT(answers.shown.size(), boxesBeforeExit + 1); // the question, then the failure
    EXPECT_EQ(answers.shown[boxesBeforeExit].text, "Are you sure exit kestrune?");
    EXPECT_TRUE(fs::is_directory(program / "settings/editorSettings.ini"));
}

TEST_F(Startup, FilesThatCannotBeReadAreKeptAtExit)
{
    // UTF-16 without a mark and of odd length reads as no text of ours.
    auto oddUtf16 = [](const std::string& text) {
        std::string bytes;
        for (char c : text)
            bytes += std::string{c, '\0'};
        // The extra byte makes the length odd: "ab" becomes 61 00 62 00 78, five bytes.
        return bytes + 'x';
    };
    const std::string settingsBytes = oddUtf16("[toggle]\nTabWidth=3\n");
    struct Case
    {
        const char* name;
        mode_t mode;
        std::string bytes;
        const char* says;
    };
    // Mode 0200 lets the owner write but not read, so the first case fails on access and the
    // second on content.
    const Case cases[] = {
        {"no read permission", 0200, "\xEF\xBB\xBF[toggle]\nTabWidth=3\n", "Permission denied"},
        {"odd UTF-16", 0644, settingsBytes, "no settings could be read"},
    };
    const fs::path ini = program / "settings/editorSettings.ini";
    for (const auto& c : cases) {
        // A copy left by the previous case could otherwise be taken for the one this run must
        // make.
        fs::remove(ini.string() + ".bak");
        writeSettings(c.bytes);
        ::chmod(ini.c_str(), c.mode);
        fs::create_directories(root / "prj");
        const std::string project = oddUtf16("[Project]\nProjectName=p\n[Sources]\nname=a.d\n");
        std::ofstream(root / "prj/D.kestrune", std::ios::binary) << project;
        Answers answers;
        std::size_t projects = 99;
        int code = 0;
        {
            // Root can read a file whatever its mode says, so the 0200 case needs an ordinary
            // user. The inner scope ends this before the checks read the kept copy.
            PlainUser plain;
            code = run({"prj/D.kestrune"}, [&] {
                projects = projectTable.size();
                closeWindow();
            });
        }
        EXPECT_EQ(code, 0) << c.name;
        ASSERT_FALSE(answers.shown.empty()) << c.name;
        // The settings box has to come first, ahead of any box about the project file.
        EXPECT_NE(answers.shown[0].text.find(c.says), std::string::npos) << answers.shown[0].text;
        EXPECT_NE(answers.shown[0].text.find("editorSettings.ini.bak"), std::string::npos);
        // The file is kept as it was; the settings of this run are written anew.
        EXPECT_EQ(readAll(ini.string() + ".bak"), c.bytes) << c.name;
        // The copy keeps the mode as well as the bytes, so an unreadable file stays 0200.
        EXPECT_EQ(fs::status(ini.string() + ".bak").permissions(), static_cast<fs::perms>(c.mode));
        // The new file starts with the UTF-8 mark followed directly by the [editor] section.
        EXPECT_EQ(readAll(ini).rfind("\xEF\xBB\xBF[editor]\n", 0), 0u) << c.name;
        // A project file that reads as nothing is not opened, nor saved over.
        EXPECT_EQ(projects, 0u) << c.name;
        EXPECT_EQ(readAll(root / "prj/D.kestrune"), project) << c.name;
        projectTable.clear();
        resetSettings();
    }
}

TEST_F(Startup, SecondStartHandsItsAbsolutePathOverAndEnds)
{
    // A socket left by a crashed instance does not stop this start.
    std::string socketPath = platform::singleInstanceSocketPath(kMainTitle);
    // Binding creates the socket's file and closing the descriptor does not remove it. What
    // remains is a name on which nobody listens, just as after a crash.
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socketPath.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);

    fs::create_directories(root / "work/sub");
    std::ofstream(root / "work/sub/x.d") << "module x;\n";
    std::ofstream(root / "work/notes.txt") << "notes\n";
    fs::create_directories(root / "work/prj");
    std::ofstream(root / "work/prj/D.kestrune") << "[Project]\n";
    // Starts the real program from the work folder with a relative path, so the documents can be
    // found under their absolute paths only if one side completes them.
    auto secondStart = [&](const std::string& arg) {
        QProcess second;
        second.setWorkingDirectory(QString::fromStdString((root / "work").string()));
        second.start(KESTRUNE_APP_DIR "/kestrune", {QString::fromStdString(arg)});
        // The first instance runs in this very thread. The wait goes in slices of 5 ms with loop
        // steps in between, so that it can take the hand-over while the second process is still
        // running.
        spinUntil([&] { return second.waitForFinished(5); });
        EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
        return second.exitCode();
    };

    Answers answers;
    int code = run({}, [&] {
        EXPECT_EQ(secondStart("sub/x.d"), 0);
        // The second process may end before its file is open here, so its exit code alone does not
        // show that the document has arrived.
        spinUntil([&] { return openDocuments.count((root / "work/sub/x.d").string()) == 1; });
        EXPECT_EQ(openDocuments.count((root / "work/sub/x.d").string()), 1u);
        // No extension rule for a hand-over; a missing path opens nothing.
        EXPECT_EQ(secondStart("notes.txt"), 0);
        EXPECT_EQ(secondStart("gone.d"), 0);
        EXPECT_EQ(secondStart(""), 0); // nothing to open, the window still comes forward
        EXPECT_EQ(secondStart("prj/D.kestrune"), 0);
        spinUntil([&] { return projectTable.size() == 1; }, 2000);
        EXPECT_EQ(projectTable.count((root / "work/prj").string()), 1u);
        iup::Ihandle* tree = projectTree->getTreeHandle();
        EXPECT_EQ(iup::GetInt(tree, "COUNT"), 6); // the root, the project, its four groups
        // Node 0 is the root, so the data with number 1 belongs to the project.
        EXPECT_EQ(iup::GetAttribute(tree, "USERDATA1"), (root / "work/prj").string());
        spinUntil([&] { return openDocuments.size() == 2; }, 2000);
        // Of the five starts only x.d and notes.txt add a document; the project goes into its own
        // table.
        EXPECT_EQ(openDocuments.size(), 2u);
        EXPECT_EQ(openDocuments.count((root / "work/notes.txt").string()), 1u);
        closeWindow();
    });
    EXPECT_EQ(code, 0);
}

TEST_F(Startup, ManyFilesHandedOverAtOnceAllOpen)
{
    // Five files fall to each lane: lane 3, for example, takes 3, 11, 19, 27 and 35, so no file is
    // started twice.
    constexpr int files = 40, lanes = 8;
    fs::create_directories(root / "many");
    for (int i = 0; i < files; ++i)
        std::ofstream(root / "many" / ("f" + std::to_string(i) + ".d")) << "module f;\n";
    Answers answers;
    std::atomic<int> failed{0};
    int code = run({}, [&] {
        // Real second starts, several at a time, each with one file.
        std::vector<std::thread> threads;
        // The lane number is captured by value because the loop variable moves on while the
        // threads run.
        for (int lane = 0; lane < lanes; ++lane)
            threads.emplace_back([&, lane] {
                for (int i = lane; i < files; i += lanes) {
                    auto r = platform::runProcess(
                        {KESTRUNE_APP_DIR "/kestrune", "f" + std::to_string(i) + ".d"},
                        (root / "many").string());
                    // Eight threads may count here at once, hence the atomic.
                    if (r.exitStatus != 0) ++failed;
                }
            });
        // This has to come before the joins: they block the thread that runs the event loop, and
        // the second starts need that loop to take their files.
        spinUntil([&] { return openDocuments.size() == files; }, 120000);
        for (auto& t : threads)
            t.join();
        EXPECT_EQ(openDocuments.size(), static_cast<std::size_t>(files));
        closeWindow();
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(failed, 0);
}

TEST_F(Startup, FileExitAsksAndEnds)
{
    Answers answers;
    int code = run({}, [&] {
        // The cast gives null if the object behind the menu entry is not an action.
        auto* exitAction = qobject_cast<QAction*>(iup::objectOf(iup::GetHandle("menu_exit")));
        ASSERT_NE(exitAction, nullptr);
        answers.exitAnswer = 2;
        // Triggering the action takes the same way as a click on the menu entry, and the question
        // is already answered when it returns.
        exitAction->trigger();
        EXPECT_EQ(answers.questions(), 1);
        answers.exitAnswer = 1;
        exitAction->trigger();
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(answers.questions(), 2);
}

TEST_F(Startup, WorkersAreJoinedBeforeTheProgramEnds)
{
    std::atomic<bool> finished{false};
    Answers answers;
    int code = run({}, [&] {
        // The worker is still asleep when the window closes. Its flag can be true after the run
        // only if the exit waited for it, and that wait also keeps the captured reference valid.
        platform::startWorker([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            finished = true;
        });
        closeWindow();
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(finished);
}

TEST_F(Startup, ObjectModuleTreeIsLoadedOrLeftNull)
{
    fs::create_directories(program / "settings/json");
    fs::copy_file(KESTRUNE_APP_DIR "/settings/json/ObjectD2.json",
                  program / "settings/json/ObjectD2.json");
    Answers answers;
    std::string rootName;
    run({}, [&] {
        // The name is copied while the program runs. Without a tree it stays empty, and the
        // comparison after the run fails.
        if (objectModuleTree) rootName = objectModuleTree->name;
        closeWindow();
    });
    EXPECT_EQ(rootName, "object");
    for (const auto& box : answers.shown)
        EXPECT_FALSE(box.title.empty()) << "the tree file's box: " << box.text;

    // A malformed tree file gives one box and no tree; a missing one neither.
    std::ofstream(program / "settings/json/ObjectD2.json") << "{\n\"line\": \"not a number\"\n}\n";
    // The loader is called outside a run here, so the test sets the program folder and opens the
    // toolkit itself.
    programDir = program.string();
    iup::Open();
    {
        // The scope removes this responder before the next one is made, so the boxes of the two
        // calls are counted apart.
        Answers boxes;
        EXPECT_EQ(loadObjectModuleJson(), nullptr);
        EXPECT_EQ(boxes.shown.size(), 1u);
    }
    fs::remove(program / "settings/json/ObjectD2.json");
    Answers none;
    EXPECT_EQ(loadObjectModuleJson(), nullptr);
    EXPECT_TRUE(none.shown.empty());
    iup::Close();
}

TEST(StartupPieces, MonitorLinesOfFourFieldsOnly)
{
    monitorList.clear();
    // Only the first and fourth lines have exactly four numbers; those with three, none or five
    // are dropped. The second call has no line end, and its line still counts, which makes three
    // entries.
    appendMonitors("0 0 1920 1080\n1 2 3\n\n1920 0 1280 1024\n1 2 3 4 5\n");
    appendMonitors("10 20 30 40");
    ASSERT_EQ(monitorList.size(), 3u);
    EXPECT_EQ(monitorList[1].x, 1920);
    EXPECT_EQ(monitorList[1].width, 1280);
    // The index counts accepted entries, not lines of text: the dropped lines leave no gaps.
    EXPECT_EQ(monitorList[1].index, 1);
    EXPECT_EQ(monitorList[2].index, 2); // extended, not replaced
    EXPECT_EQ(monitorList[2].height, 40);
    monitorList.clear();
}

TEST(StartupPieces, CompletionTimerPeriod)
{
    struct Case
    {
        const char* delay;
        int time;
    };
    // Delays from 100 to 1000 come back as they are. The larger 5000 is cut to 1000, and negative,
    // non-numeric or empty text gives 1000 too.
    const Case cases[] = {{"5000", 1000}, {"-1", 1000},  {"100", 100}, {"999", 999},
                          {"1000", 1000}, {"abc", 1000}, {"", 1000}};
    for (const auto& c : cases)
        EXPECT_EQ(completionTimerTime(c.delay), c.time) << c.delay;
}

TEST(StartupPieces, PlacementFollowsTheWindowState)
{
    resetSettings();
    // Only 1 and 2 have placements of their own; 3 and the values on either side of the range, 0
    // and 4, come out as MAXIMIZED.
    const std::pair<int, const char*> cases[] = {
        {1, "NORMAL"}, {2, "MINIMIZED"}, {3, "MAXIMIZED"}, {0, "MAXIMIZED"}, {4, "MAXIMIZED"}};
    for (const auto& [state, placement] : cases) {
        mainDialog_SHOW_CB(nullptr, state);
        EXPECT_EQ(settings.PLACEMENT, placement) << state;
    }
    // The handler writes into the global settings, so they are reset for the tests that follow.
    resetSettings();
}
