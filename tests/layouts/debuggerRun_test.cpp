// Debug runs started from the Build menu of the real main window, with the default
// settings (no debugger named: gdb on PATH), the real ldc2 and gdb: the views at every
// stop, a stop inside a system call, and the project's run arguments.
#include "actionManager.h"
#include "documents_fixture.h"

#include "executer.h"
#include "layouts/debugger.h"
#include "layouts/messagePanel.h"
#include "layouts/projectPanel.h"
#include "platform/workers.h"
#include "support/menuItem.h"
#include "support/outputPane.h"

#include <QTimer>

#include <chrono>
#include <thread>

namespace {

namespace fs = std::filesystem;

constexpr const char* kLoop = R"(import core.thread, std.stdio;
int main(string[] args)
{
    int total = 0;
    foreach (k; 0 .. 4)
        total += k;
    if (args.length > 1 && args[1] == "sleep")
        Thread.sleep(60.seconds);
    writeln(total, " ", args.length);
    return 0;
}
)";
constexpr const char* kLoopLine = "6"; // total += k

struct DebugRun : docs::Window
{
    void SetUp() override
    {
        docs::Window::SetUp();
        settings.compileatbackthread = "ON";
        settings.resultwindow = settings.usesfx = "OFF";
        ASSERT_EQ(settings.debuggerpath, "");
        ASSERT_EQ(settings.x64debuggerpath, "");
    }
    void TearDown() override
    {
        if (debugPanel) debugPanel->terminate();
        debugPanel.reset();
        platform::joinWorkers();
        docs::Window::TearDown();
    }
    static std::string outText() { return outputPane::text(); }
    bool built()
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(90);
        while (std::chrono::steady_clock::now() < until) {
            iup::Flush();
            if (outText().find("Compile Success!!") != std::string::npos) break;
            if (outText().find("Compile Error!!") != std::string::npos) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        platform::joinWorkers();
        iup::Flush();
        return outText().find("Compile Success!!") != std::string::npos;
    }
    // The loop program opened alone and built with Compile With Debug.
    std::string buildAlone()
    {
        const std::string source = file("loop.d", kLoop);
        EXPECT_TRUE(openFile(source));
        EXPECT_TRUE(chooseMenuItem("Compile With Debug"));
        EXPECT_TRUE(built()) << outText();
        return source;
    }
    static std::string title(iup::Ihandle* tree, int id)
    {
        return iup::GetAttributeId(tree, "TITLE", id);
    }
    static bool shows(iup::Ihandle* tree, const std::string& prefix)
    {
        for (int i = 0; i < iup::GetInt(tree, "COUNT"); ++i)
            if (title(tree, i).rfind(prefix, 0) == 0) return true;
        return false;
    }
    // Runs the program from the start to its breakpoint, with the Locals in view.
    void runToTheBreakpoint(const std::string& source)
    {
        ASSERT_TRUE(chooseMenuItem("Run Debug"));
        ASSERT_TRUE(debugPanel);
        ASSERT_TRUE(debugPanel->isExecuting()) << outText();
        debugPanel->addBreakpoint(source, kLoopLine);
        iup::SetAttribute(debugPanel->debugTabs, "VALUEPOS", "1");
        iup::SetAttribute(debugPanel->variableTabs, "VALUEPOS", "0");
        CDebugger_btnResume_cb(debugPanel->btnResume, iup::BUTTON1, 0, 0, 0, "");
        ASSERT_TRUE(debugPanel->isRunning());
    }
};

TEST_F(DebugRun, LocalsFollowEveryStopOnTheSameLine)
{
    docs::Answers answers;
    const std::string source = buildAlone();
    runToTheBreakpoint(source);
    iup::Ihandle* locals = debugPanel->localsTree;
    EXPECT_TRUE(shows(locals, "k = (int) 0")) << title(locals, 0);
    // The breakpoint in the loop stops again on the same line.
    for (int k = 1; k <= 3; ++k) {
        CDebugger_btnResume_cb(debugPanel->btnResume, iup::BUTTON1, 0, 0, 0, "");
        EXPECT_TRUE(shows(locals, "k = (int) " + std::to_string(k))) << k;
    }
    EXPECT_TRUE(shows(locals, "total = (int) 3"));
    // Next: the loop's end, then the line after it; total has its last value.
    CDebugger_btnNext_cb(debugPanel->btnNext);
    CDebugger_btnNext_cb(debugPanel->btnNext);
    EXPECT_TRUE(shows(locals, "total = (int) 6")) << title(locals, 0) << " / " << title(locals, 1);
    for (const auto& shown : answers.shown)
        ADD_FAILURE() << "box: " << shown.text;
}

TEST_F(DebugRun, StopInsideASystemCallAsksNothing)
{
    docs::Answers answers;
    const std::string source = buildAlone();
    ASSERT_TRUE(chooseMenuItem("Run Debug"));
    ASSERT_TRUE(debugPanel && debugPanel->isExecuting()) << outText();
    // Stop while the program sleeps: it stands in the C library, whose sources are not here.
    QTimer::singleShot(1500, [] { CDebugger_btnStop_cb(debugPanel->btnStop); });
    const std::string reply = debugPanel->sendCommand("r sleep", true);
    EXPECT_NE(reply.find("SIGINT"), std::string::npos) << reply;
    EXPECT_TRUE(debugPanel->isRunning());
    for (const auto& shown : answers.shown)
        ADD_FAILURE() << "box: " << shown.text;
}

TEST_F(DebugRun, ProgramOutputGoesToTheConsoleNotIntoTheReplies)
{
    docs::Answers answers;
    answers.button = 2; // the exit question: stay in the debug run
    const std::string source = buildAlone();
    ASSERT_TRUE(chooseMenuItem("Run Debug"));
    ASSERT_TRUE(debugPanel && debugPanel->isExecuting()) << outText();
    const std::string reply = debugPanel->sendCommand("r", true);
    ASSERT_EQ(answers.count(iup::PopupKind::Message), 1);
    EXPECT_NE(answers.shown[0].text.find("exited normally]"), std::string::npos);
    EXPECT_EQ(reply.find("6 1"), std::string::npos) << reply;
    // The program wrote to its own terminal, shown before the debugger's reply.
    const std::string console = iup::GetAttribute(debugPanel->getConsoleHandle(), "VALUE");
    const auto shown = console.find("\n6 1\n");
    ASSERT_NE(shown, std::string::npos) << console;
    EXPECT_LT(shown, console.find("[Inferior 1")) << console;
    EXPECT_TRUE(debugPanel->isExecuting());
}

TEST_F(DebugRun, ProjectRunArgumentsReachTheProgram)
{
    docs::Answers answers;
    const std::string source = file("prj/loop.d", kLoop);
    PROJECT p;
    p.name = "loop";
    p.type = "1";
    p.dir = (root / "prj").string();
    p.sources = {source};
    p.args = "one \"two words\" '$HOME'";
    ASSERT_TRUE(p.saveFile());
    ASSERT_TRUE(projectTree->openProject(p.dir));
    iup::Ihandle* tree = projectTree->getTreeHandle();
    for (int id = 0; id < iup::GetInt(tree, "COUNT"); ++id)
        if (iup::GetIntId(tree, "DEPTH", id) == 1) iup::SetInt(tree, "VALUE", id);
    ASSERT_TRUE(chooseMenuItem("Build Project With Debug"));
    ASSERT_TRUE(built()) << outText();
    ASSERT_TRUE(openFile(source));

    runToTheBreakpoint(source);
    EXPECT_NE(debugPanel->sendCommand("print args.length", false).find(" = 4"), std::string::npos);
    EXPECT_NE(debugPanel->sendCommand("print args.ptr[2]", false).find("\"two words\""),
              std::string::npos);
    // Nothing of them is expanded on the way.
    EXPECT_NE(debugPanel->sendCommand("print args.ptr[3]", false).find("\"'$HOME'\""),
              std::string::npos);
}

} // namespace

namespace {

// At its first size the panel's console side holds the whole row of run
// buttons, as far as two thirds of the panel allow, and not a narrow strip.
TEST_F(DebugRun, TheFirstSizeShowsTheRunButtonsBesideTheConsole)
{
    docs::Answers answers;
    buildAlone();
    ASSERT_TRUE(chooseMenuItem("Run Debug"));
    ASSERT_TRUE(debugPanel && debugPanel->isExecuting()) << outText();
    iup::Flush();
    QWidget* split = iup::widgetOf(debugPanel->mainSplit);
    QWidget* console = iup::widgetOf(debugPanel->consoleBox);
    ASSERT_TRUE(split->isVisible());
    const int row =
        iup::widgetOf(iup::GetParent(iup::GetParent(debugPanel->btnResume)))->sizeHint().width();
    EXPECT_GE(console->width(), std::min(row, split->width() * 2 / 3 - 10))
        << "console side " << console->width() << " of " << split->width() << ", row " << row;
    QWidget* terminate = iup::widgetOf(debugPanel->btnTerminate);
    if (row + 24 <= split->width() * 2 / 3) {
        EXPECT_LE(terminate->mapTo(console, QPoint(terminate->width(), 0)).x(), console->width());
    }
}

} // namespace
