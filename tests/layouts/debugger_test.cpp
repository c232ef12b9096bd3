// The debugger panel inside a real main window: its views without a debug
// run, and sessions with the real gdb on a program built by ldc2 -g.
#include "layouts/debugger.h"

#include "actionManager.h"
#include "global.h"
#include "layout.h"
#include "layouts/messagePanel.h"
#include "layouts/table.h"
#include "main.h"
#include "platform/process.h"
#include "scintilla.h"
#include "toolkit/iup.h"
#include "toolkit/scintillaCodes.h"
#include "toolkit/scintillaElement.h"

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>

#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Records every popup; message boxes take the queued answers (default:
// the first button), prompts the queued texts.
struct Popups
{
    std::vector<iup::PopupRequest> shown;
    std::deque<int> buttons;
    std::deque<std::string> texts;
    std::string menuItem;                      // NAME of the item to choose
    std::map<std::string, std::string> active; // ACTIVE of the items by NAME
    // Declared last on purpose: members are built in order and destroyed in reverse, so the
    // containers the lambda uses exist for as long as it can be called. The lambda holds this, so
    // a Popups object must stay where it was made.
    iup::ScopedResponder responder{[this](const iup::PopupRequest& r) {
        shown.push_back(r);
        iup::PopupAnswer a;
        if (r.kind == iup::PopupKind::Menu) {
            // The ACTIVE state of each item is noted even when another item is chosen, so a test
            // can check greyed items afterwards. An empty menuItem chooses nothing, because
            // unnamed items are excluded from the match.
            for (int i = 0; i < iup::GetChildCount(r.element); ++i) {
                iup::Ihandle* item = iup::GetChild(r.element, i);
                const std::string name = iup::GetAttribute(item, "NAME");
                active[name] = iup::GetAttribute(item, "ACTIVE");
                if (!name.empty() && name == menuItem) a.item = item;
            }
        }
        if (r.kind == iup::PopupKind::Message) {
            // Buttons count from 1. The queue is checked before front() and pop_front(), which are
            // undefined on an empty deque.
            a.button = buttons.empty() ? 1 : buttons.front();
            if (!buttons.empty()) buttons.pop_front();
        } else if (r.kind == iup::PopupKind::Dialog) {
            // With no text queued, this marker is entered instead.
            std::string t = texts.empty() ? "#_close_#" : texts.front();
            if (!texts.empty()) texts.pop_front();
            // Takes the place of the user in the prompt: it finds the text field by its handle
            // name and fills it. The text is captured by value because the function runs after the
            // responder has returned.
            a.run = [t](iup::Ihandle*) {
                iup::SetAttribute(iup::GetHandle("CSingleTextDialog_text"), "VALUE", t);
                return iup::DEFAULT;
            };
        }
        return a;
    }};
    // Searches all popups since the list was last cleared, so a test that expects the same text
    // again has to clear shown first.
    bool showed(const std::string& text) const
    {
        for (auto& r : shown)
            if (r.text.find(text) != std::string::npos) return true;
        return false;
    }
};

// Gives each test a new main window with a debugger panel in its bottom tabs, while the compiled
// programs are shared by the suite. A test that needs a program checks its build flag first and
// skips when ldc2 failed. Tests without a debug run set the running flag by hand to reach code
// that is otherwise inert.
class Debugger : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        iup::Open();
        iup::ScintillaOpen();
        // mkdtemp writes the final name into this array, so it can't be a pointer to a literal.
        char tmpl[] = "/tmp/kst-debugger-XXXXXX";
        root = ::mkdtemp(tmpl);
        source = (root / "app.d").string();
        fs::copy_file(fs::path(KESTRUNE_SOURCE_DIR) / "tests/data/debugger/app.d", source);
        // The sources are compiled from their copies in the temporary directory, so the paths gdb
        // reports are the ones the tests compare with.
        auto r = platform::runProcess({"ldc2", "-g", "-of=" + (root / "app").string(), source},
                                      root.string());
        built = r.started && r.exitStatus == 0;
        // The same source without -g gives a program that has no debug symbols. Its object file
        // goes to a directory of its own, apart from the first build.
        auto n = platform::runProcess(
            {"ldc2", "-of=" + (root / "plain").string(), source, "-od=" + (root / "o").string()},
            root.string());
        plainBuilt = n.started && n.exitStatus == 0;
        fs::copy_file(fs::path(KESTRUNE_SOURCE_DIR) / "tests/data/debugger/spin.d",
                      root / "spin.d");
        auto p = platform::runProcess({"ldc2", "-g", "-of=" + (root / "spin").string(),
                                       (root / "spin.d").string(), "-od=" + (root / "o").string()},
                                      root.string());
        spinBuilt = p.started && p.exitStatus == 0;
    }
    static void TearDownTestSuite() { fs::remove_all(root); }

    void SetUp() override
    {
        // The settings are global, so whatever an earlier test changed is reset here before the
        // panel is made.
        settings = Settings();
        settings.debuggerpath = settings.x64debuggerpath = "/usr/bin/gdb";
        mainDialog = iup::Dialog();
        iup::SetHandle("KESTRUNE_MAIN_DIALOG", mainDialog);
        // The layout comes before the panel, which is appended to bottomTabs further down.
        layout::createLayout();
        iup::SetAttribute(mainDialog, "RASTERSIZE", "1000x800");
        debugPanel = std::make_unique<CDebugger>();
        debugPanel->replyTimeLimitMs = 20000;
        iup::Append(bottomTabs, debugPanel->getLayoutHandle());
        iup::Show(mainDialog);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(iup::widgetOf(mainDialog)));
        // Hides the debugger's tab. Later checks read this attribute to tell whether a debug run
        // has the tab on show.
        iup::SetAttribute(bottomTabs, "TABVISIBLE2", "NO");
        iup::Flush();
    }
    void TearDown() override
    {
        // A debugger still running is ended first; then the panel, the documents and the layout
        // go, and the dialog that held them last.
        if (debugPanel) debugPanel->terminate();
        debugPanel.reset();
        openDocuments.clear();
        layout::destroyLayout();
        iup::Destroy(mainDialog);
        mainDialog = nullptr;
        iup::Flush();
    }

    // This is the output pane of the message panel, where start errors are written; consoleText()
    // reads the debugger's own console.
    static std::string output()
    {
        return iup::GetAttribute(mainMessagePanel->getOutputPanelHandle(), "VALUE");
    }
    static std::string title(iup::Ihandle* tree, int id)
    {
        return iup::GetAttributeId(tree, "TITLE", id);
    }
    // Returns the id of the first node whose title starts with the prefix, or -1. Since 0 is a
    // valid id, callers must compare with >= 0.
    static int find(iup::Ihandle* tree, const std::string& prefix)
    {
        for (int i = 0; i < iup::GetInt(tree, "COUNT"); ++i)
            if (title(tree, i).rfind(prefix, 0) == 0) return i;
        return -1;
    }
    static bool hasMarker(CScintilla* doc, int line, int marker)
    {
        auto mask = iup::ScintillaSendMessage(doc->getIupScintilla(), Sci::SCI_MARKERGET,
                                              static_cast<std::uintptr_t>(line), std::intptr_t{0});
        return (mask >> marker) & 1;
    }
    static std::string consoleText()
    {
        return iup::GetAttribute(debugPanel->getConsoleHandle(), "VALUE");
    }

    static inline fs::path root;
    static inline std::string source;
    static inline bool built = false, plainBuilt = false, spinBuilt = false;
};

// ---- without a debug run ----------------------------------------------------

TEST_F(Debugger, BreakpointsWithoutARunArePendingRows)
{
    // Rows count from 1 while the values inside a row count from 0. The id -1 stands for a
    // breakpoint gdb has not numbered yet.
    CTable* bp = debugPanel->getBreakpointTable();
    debugPanel->addBreakpoint("/w/Src/App.d", "12");
    debugPanel->addBreakpoint("/w/Src/App.d", "20");
    ASSERT_EQ(bp->getRowCount(), 2);
    // The path keeps its letter case.
    EXPECT_EQ(bp->getRowValues(1), (std::vector<std::string>{"-1", "12", "/w/Src/App.d"}));
    debugPanel->removeBreakpoint("/w/src/app.d", "12");
    // The path with other letter case matched no row, so both are still there.
    EXPECT_EQ(bp->getRowCount(), 2);
    debugPanel->removeBreakpoint("/w/Src/App.d", "12");
    // The remaining row moves up to 1.
    ASSERT_EQ(bp->getRowCount(), 1);
    EXPECT_EQ(bp->getRowValues(1)[1], "20");
}

TEST_F(Debugger, ControlsAreInertWithoutARun)
{
    Popups popups;
    // Without a debugger the command returns an empty reply at once instead of waiting for one.
    EXPECT_EQ(debugPanel->sendCommand("bt", true), "");
    CDebugger_btnClear_cb(debugPanel->btnClear);
    CDebugger_btnResume_cb(debugPanel->btnResume, iup::BUTTON1, 0, 0, 0, "");
    CDebugger_btnStep_cb(debugPanel->btnStep);
    CDebugger_btnAddWatch_cb(debugPanel->btnAddWatch);
    // The key code 10 is Enter. The command is remembered even though it could not be sent, and
    // nothing is echoed to the console.
    EXPECT_EQ(CDebugger_commandInput_cb(debugPanel->getCommandInputHandle(), 10, "bt"),
              iup::IGNORE);
    EXPECT_EQ(lastDebugCommand, "bt");
    EXPECT_EQ(consoleText(), "");
    // The watch button asks for no expression while there is no run to evaluate it.
    EXPECT_TRUE(popups.shown.empty());
    EXPECT_FALSE(debugPanel->isExecuting());
}

TEST_F(Debugger, IconsInvertOnlyForOn)
{
    for (auto [mode, image] :
         {std::pair{"ON", "icon_debug_step_invert"}, std::pair{"ALL", "icon_debug_step"},
          std::pair{"OFF", "icon_debug_step"}}) {
        settings.IconInvert = mode;
        debugPanel->changeIcon();
        EXPECT_EQ(iup::GetAttribute(debugPanel->btnStep, "IMAGE"), image) << mode;
    }
    EXPECT_EQ(iup::GetAttribute(debugPanel->btnRemoveWatch, "IMAGE"), "icon_delete");
}

TEST_F(Debugger, RecolouringFollowsTheBarLineSetting)
{
    // Node 0 is already in the tree. The first frame goes below it as id 1 and the second below
    // that as id 2.
    iup::Ihandle* bt = debugPanel->backtraceTree;
    iup::SetAttributeId(bt, "ADDBRANCH", 0, "#1  0x1 in main () at /a.d:3");
    iup::SetAttributeId(bt, "ADDBRANCH", 1, "#0  f () at /a.d:9");
    iup::SetAttributeId(bt, "COLOR", 2, "0 128 0");
    settings.colorSettings.dlgFore = "1 2 3";
    settings.colorSettings.fold = "9 9 9";
    settings.ColorBarLine = "ON";
    // Nodes take the dialog's foreground colour except those in "0 128 0", the colour that marks
    // the current frame. A recolouring that painted all nodes would lose the mark.
    debugPanel->changeColor();
    EXPECT_EQ(iup::GetAttribute(debugPanel->mainSplit, "COLOR"), "9 9 9");
    EXPECT_EQ(iup::GetAttributeId(bt, "COLOR", 1), "1 2 3");
    EXPECT_EQ(iup::GetAttributeId(bt, "COLOR", 2), "0 128 0"); // the current frame stays
    settings.ColorBarLine = "OFF";
    debugPanel->changeColor();
    EXPECT_EQ(iup::GetAttribute(debugPanel->watchSplit, "SHOWGRIP"), "LINES");
}

TEST_F(Debugger, ValueTreeUpdatesInPlace)
{
    // The watch tree as the display reply left it; gdb is not needed for
    // matching old and new values (types are given).
    debugPanel->setRunning(true);
    iup::Ihandle* tree = debugPanel->watchTree;
    // The id -1 adds the first node, and each INSERT puts a sibling after the node it names, so
    // the four watches get the ids 0 to 3 on one level.
    iup::SetAttributeId(tree, "ADDLEAF", -1, "1: count = (int) 3");
    iup::SetAttributeId(tree, "INSERTBRANCH", 0, "2: s = (S) {...}");
    iup::SetAttributeId(tree, "INSERTLEAF", 1, "3: n = (int) 1");
    iup::SetAttributeId(tree, "INSERTLEAF", 2, "4: gone = (int) 0");
    ASSERT_EQ(iup::GetInt(tree, "COUNT"), 4);

    // Each entry is type, name and value. Against the old nodes, count goes from 3 to 4 and turns
    // red and bold, s is unchanged, n changes its type, and the node "4: gone" has no entry left
    // and is removed, so four nodes become three.
    debugPanel->parseValueTree(
        {{"int", "1: count", "4"}, {"S", "2: s", "{...}"}, {"long", "3: n", "1"}}, tree, 0);
    ASSERT_EQ(iup::GetInt(tree, "COUNT"), 3);
    EXPECT_EQ(title(tree, 0), "1: count = (int) 4");
    EXPECT_EQ(iup::GetAttributeId(tree, "COLOR", 0), "255 0 0");
    EXPECT_EQ(iup::GetAttributeId(tree, "TITLEFONT", 0), "Courier New,Bold 10");
    EXPECT_NE(iup::GetAttributeId(tree, "COLOR", 1), "255 0 0");
    // A changed type makes a new node in the same place.
    EXPECT_EQ(title(tree, 2), "3: n = (long) 1");
    // Replacing node 2 must not disturb the branch before it.
    EXPECT_EQ(iup::GetAttributeId(tree, "KIND", 1), "BRANCH");

    // A longer list appends; an expanded branch without members keeps its
    // following siblings.
    iup::SetAttributeId(tree, "STATE", 1, "EXPANDED");
    debugPanel->parseValueTree({{"int", "1: count", "4"},
                                {"S", "2: s", "{...}"},
                                {"long", "3: n", "1"},
                                {"int", "5: m", "9"}},
                               tree, 0);
    ASSERT_EQ(iup::GetInt(tree, "COUNT"), 4);
    EXPECT_EQ(title(tree, 2), "3: n = (long) 1");
    EXPECT_EQ(title(tree, 3), "5: m = (int) 9");
}

TEST_F(Debugger, NodeExpressions)
{
    // Node expressions are empty unless the program counts as running, so the flag is set here
    // with no debugger behind it.
    debugPanel->setRunning(true);
    iup::Ihandle* t = debugPanel->localsTree;
    iup::SetAttributeId(t, "ADDBRANCH", -1, "s = (S) {...}");          // 0
    iup::SetAttributeId(t, "ADDBRANCH", 0, "inner = (Inner) {...}");   // 1
    iup::SetAttributeId(t, "ADDLEAF", 1, "a = (int) 2");               // 2
    iup::SetAttributeId(t, "INSERTBRANCH", 1, "arr = (int[3]) {...}"); // 3
    iup::SetAttributeId(t, "ADDLEAF", 3, "[2] = 7");                   // 4
    iup::SetAttributeId(t, "INSERTLEAF", 0, "*p = 5");                 // 5
    iup::SetAttributeId(t, "INSERTLEAF", 5, "&x = (int *) 0x10");      // 6
    ASSERT_EQ(title(t, 4), "[2] = 7");
    // The names are joined from the root down: node 2 lies in node 1, which lies in node 0, so s,
    // inner and a give s.inner.a. An index such as [2] is attached without a dot, and a leading *
    // or & is dropped.
    EXPECT_EQ(debugPanel->getNodeExpression(t, 2), "s.inner.a");
    EXPECT_EQ(debugPanel->getNodeExpression(t, 4), "s.arr[2]");
    EXPECT_EQ(debugPanel->getNodeExpression(t, 5), "p");
    EXPECT_EQ(debugPanel->getNodeExpression(t, 6), "x");
    iup::Ihandle* w = debugPanel->watchTree;
    iup::SetAttributeId(w, "ADDBRANCH", -1, "12: s = (S) {...}");
    iup::SetAttributeId(w, "ADDLEAF", 0, "x = (int) 1");
    // The display number is removed from the root's title before joining; otherwise gdb would be
    // asked for "12: s.x".
    EXPECT_EQ(debugPanel->getNodeExpression(w, 1), "s.x");
    EXPECT_EQ(debugPanel->getDisplayNumber(0), "12");
    // Only the watch itself has a number; its member gives an empty text.
    EXPECT_EQ(debugPanel->getDisplayNumber(1), "");

    debugPanel->setRunning(false);
    // The same node gave s.inner.a while the flag was set.
    EXPECT_EQ(debugPanel->getNodeExpression(t, 2), "");
}

// These helpers work on plain texts, so the test needs neither the window nor the fixture.
TEST(DebugReply, DebuggerPathAndTarget)
{
    const std::map<std::string, std::string> env = {{"TOOLS", "/opt/t"}, {"X", "%TOOLS%"}};
    EXPECT_EQ(expandEnvironmentReferences("%TOOLS%/gdb:%TOOLS%", {{"TOOLS", "/opt/t"}}),
              "/opt/t/gdb:/opt/t");
    EXPECT_EQ(expandEnvironmentReferences("%NONE%/gdb", env), "%NONE%/gdb");
    EXPECT_EQ(expandEnvironmentReferences("%tools%/gdb", env), "%tools%/gdb");

    EXPECT_EQ(programOfSource("/a/b.c.d"), "/a/b.c");
    // The only dot stands before the last slash, so there is no extension to remove.
    EXPECT_EQ(programOfSource("/a.x/b"), "/a.x/b");
    EXPECT_EQ(programOfSource("/a/.hidden"), "/a/.hidden");
}

// ---- starting the debugger ----------------------------------------------------

TEST_F(Debugger, MissingOrFailingDebuggerLeavesThePanelUsable)
{
    if (!built) GTEST_SKIP() << "ldc2 could not build the fixture";
    ASSERT_TRUE(openFile(source, -1));
    {
        // Each block has its own Popups, so the boxes of the first failure can't satisfy the
        // checks of the second.
        Popups popups;
        // Both debugger settings get the same path, so the result doesn't depend on which of the
        // two is read.
        settings.debuggerpath = settings.x64debuggerpath = (root / "no-such-gdb").string();
        // A missing file is noticed before anything is started, hence false and no thread.
        EXPECT_FALSE(debugPanel->runDebug());
        EXPECT_NE(output().find("isn't existed!\nRun Error!"), std::string::npos);
        EXPECT_TRUE(popups.showed("Debugger isn't existed!"));
        EXPECT_EQ(debugPanel->thread(), nullptr);
    }
    {
        // A debugger that ends at once.
        Popups popups;
        settings.debuggerpath = settings.x64debuggerpath = "/bin/false";
        // The start itself succeeds here, so the result is true. That the debugger ended at once
        // shows only in isExecuting(), which is why callers have to check both.
        EXPECT_TRUE(debugPanel->runDebug());
        EXPECT_TRUE(popups.showed("Debugger running fail, exit!"));
        EXPECT_FALSE(debugPanel->isExecuting());
        EXPECT_EQ(iup::GetAttribute(bottomTabs, "TABVISIBLE2"), "NO");
        EXPECT_EQ(debugPanel->sendCommand("bt", true), "");
        debugPanel->terminate();
        EXPECT_EQ(debugPanel->thread(), nullptr);
    }
}

TEST_F(Debugger, MissingProgramIsReported)
{
    Popups popups;
    const std::string lone = (root / "lone.d").string();
    {
        // The temporary stream is closed at the end of this statement, so the file is complete
        // when it is opened below.
        std::ofstream(lone) << "void main() {}\n";
    }
    ASSERT_TRUE(openFile(lone, -1));
    EXPECT_FALSE(debugPanel->runDebug());
    // The program looked for is the source path without .d; it was never compiled.
    EXPECT_EQ(output(),
              "Execute file: " + (root / "lone").string() + "\nisn't exist......?\n\nRun Error!");
    EXPECT_EQ(debugPanel->thread(), nullptr);
}

TEST_F(Debugger, ProgramWithoutSymbolsIsRefused)
{
    if (!plainBuilt) GTEST_SKIP() << "ldc2 could not build the fixture";
    Popups popups;
    // The document's program is found by its name: plain.d -> plain.
    const std::string plainSource = (root / "plain.d").string();
    fs::copy_file(source, plainSource, fs::copy_options::overwrite_existing);
    ASSERT_TRUE(openFile(plainSource, -1));
    // True again means only that gdb was started; the run is given up after its answer about the
    // symbols.
    EXPECT_TRUE(debugPanel->runDebug());
    EXPECT_TRUE(popups.showed("No debugging symbols found!! Exit debug!"));
    EXPECT_FALSE(debugPanel->isExecuting());
    EXPECT_EQ(consoleText(), "");
}

// ---- a session ---------------------------------------------------------------

TEST_F(Debugger, SessionFromBreakpointToTheEnd)
{
    if (!built) GTEST_SKIP() << "ldc2 could not build the fixture";
    // This one object answers all boxes of the session. Each queued text or button must be used up
    // by the step right after it, because a leftover would answer the next box instead.
    Popups popups;
    ASSERT_TRUE(openFile(source, -1));
    CScintilla* doc = getActiveDocument();
    ASSERT_NE(doc, nullptr);

    // A breakpoint set before the start is sent once the debugger is up.
    debugPanel->addBreakpoint(source, "15");
    ASSERT_TRUE(debugPanel->runDebug());
    // Executing means that the debugger is up, running that the program has been started in it.
    // After runDebug() only the first holds.
    ASSERT_TRUE(debugPanel->isExecuting()) << consoleText();
    EXPECT_FALSE(debugPanel->isRunning());
    // The message is evaluated only when the check fails, and then the list has a front element.
    EXPECT_TRUE(popups.shown.empty()) << popups.shown.front().text;
    EXPECT_EQ(iup::GetAttribute(bottomTabs, "TABVISIBLE2"), "YES");
    EXPECT_EQ(title(debugPanel->backtraceTree, 0), "\"" + (root / "app").string() + "\"");

    CTable* bp = debugPanel->getBreakpointTable();
    ASSERT_EQ(bp->getRowCount(), 1);
    // The pending row has received gdb's number 1 in place of -1.
    EXPECT_EQ(bp->getRowValues(1), (std::vector<std::string>{"1", "15", source}));
    // The first echoed command follows the banner's prompt.
    EXPECT_NE(consoleText().find("(gdb)b " + source + ":15\nBreakpoint 1 at"), std::string::npos)
        << consoleText();

    // On a line without code gdb moves the breakpoint; removing the marker
    // of the line asked for still deletes it.
    debugPanel->addBreakpoint(source, "5");
    ASSERT_EQ(bp->getRowCount(), 2);
    // The row shows the line gdb answered with, not the one asked for.
    EXPECT_EQ(bp->getRowValues(2)[1], "6");
    debugPanel->removeBreakpoint(source, "5");
    EXPECT_EQ(bp->getRowCount(), 1);

    // Run to the breakpoint: the frame is current and the editor shows it.
    CDebugger_btnResume_cb(debugPanel->btnResume, iup::BUTTON1, 0, 0, 0, "");
    ASSERT_TRUE(debugPanel->isRunning());
    iup::Ihandle* bt = debugPanel->backtraceTree;
    // Node 0 is the program, so one frame makes two nodes.
    ASSERT_EQ(iup::GetInt(bt, "COUNT"), 2) << consoleText();
    EXPECT_NE(title(bt, 1).find("_Dmain"), std::string::npos);
    EXPECT_EQ(iup::GetAttributeId(bt, "COLOR", 1), "0 128 0");
    // Marker 3 follows the line of the selected frame, as the checks after later stops show.
    EXPECT_TRUE(hasMarker(doc, 14, 3));
    EXPECT_TRUE(hasMarker(doc, 14, 4));

    // Locals with their types; the aggregate opens into its members, a
    // string holding commas and braces stays one member.
    iup::SetAttribute(debugPanel->debugTabs, "VALUEPOS", "1");
    // The page handler is called directly after the page is set, so the test doesn't depend on the
    // tabs reporting a change made by code.
    debugPanel->debugPageChanged(1);
    iup::Ihandle* locals = debugPanel->localsTree;
    EXPECT_GE(find(locals, "count = (int) 3"), 0);
    int s = find(locals, "s = (app.S) {...}");
    ASSERT_GE(s, 0) << title(locals, 0);
    // Double-clicking an aggregate reads its members and places them right behind it, so the first
    // member has the id s + 1.
    EXPECT_EQ(debuggerTreeDoubleClick(locals, s), iup::IGNORE);
    EXPECT_EQ(title(locals, s + 1), "x = (int) 1");
    EXPECT_EQ(title(locals, s + 2), "inner = (app.Inner) {...}");
    // A nested aggregate is a branch, so it can be opened in its turn.
    EXPECT_EQ(iup::GetAttributeId(locals, "KIND", s + 2), "BRANCH");
    EXPECT_EQ(title(locals, s + 4), "name = (string) \"a, b {x} = y\"");
    EXPECT_EQ(iup::GetIntId(locals, "CHILDCOUNT", s), 4);

    // Show Value behind a pointer; its address is no choice.
    int ptr = find(locals, "ptr = (int *) 0x");
    ASSERT_GE(ptr, 0);
    popups.menuItem = "VARIABLES_VALUE";
    debuggerTreeContextMenu(locals, ptr);
    // The states come from the menu that was just shown. For a pointer the value is on offer and
    // the address is not; for the plain int watched below it is the other way round.
    EXPECT_EQ(popups.active["VARIABLES_ADDRESS"], "NO");
    EXPECT_NE(popups.active["VARIABLES_VALUE"], "NO");
    // The result is a new node right after the pointer, with a star before the name.
    EXPECT_EQ(title(locals, ptr + 1), "*ptr = (int) 3");
    EXPECT_EQ(iup::GetAttributeId(locals, "COLOR", ptr + 1), "0 128 0");

    // A watch, then a step into add and back up the stack.
    popups.texts.push_back("count");
    CDebugger_btnAddWatch_cb(debugPanel->btnAddWatch);
    iup::Ihandle* watch = debugPanel->watchTree;
    // The count is asserted before titles are read, so a missing watch stops the test here.
    ASSERT_EQ(iup::GetInt(watch, "COUNT"), 1);
    EXPECT_EQ(title(watch, 0), "1: count = (int) 3");

    CDebugger_btnStep_cb(debugPanel->btnStep);
    ASSERT_EQ(iup::GetInt(bt, "COUNT"), 3) << consoleText();
    // Frames are listed from the outermost to the innermost, so the called function comes last and
    // takes the green colour with id 2.
    EXPECT_EQ(iup::GetAttributeId(bt, "COLOR", 2), "0 128 0");
    // An empty title asks for the current frame. The parts are file, line, number and function, so
    // index 3 is the function.
    auto frame = debugPanel->parseFrameTitle("");
    ASSERT_EQ(frame.size(), 4u);
    EXPECT_NE(frame[3].find("add"), std::string::npos) << frame[3];
    EXPECT_EQ(iup::GetInt(locals, "COUNT") > 0, true); // the frame's own locals
    EXPECT_GE(find(locals, "r = (int)"), 0);
    iup::SetAttribute(debugPanel->variableTabs, "VALUEPOS", "1");
    debugPanel->variablePageChanged(1);
    // Only the start of the title is compared, so the values passed to add are left open.
    EXPECT_EQ(title(debugPanel->argsTree, 0).rfind("p = (int) ", 0), 0u);
    EXPECT_EQ(title(debugPanel->argsTree, 1).rfind("q = (int) ", 0), 0u);
    // The shared page: only the program's own files, each declaration below its file.
    iup::SetAttribute(debugPanel->variableTabs, "VALUEPOS", "2");
    debugPanel->variablePageChanged(2);
    iup::Ihandle* shared = debugPanel->sharedTree;
    ASSERT_EQ(iup::GetInt(shared, "COUNT"), 2);
    EXPECT_EQ(title(shared, 0), " " + source);
    EXPECT_EQ(title(shared, 1).rfind("_D3app11sharedTotali = ", 0), 0u) << title(shared, 1);
    EXPECT_EQ(iup::GetIntId(shared, "DEPTH", 1), 1);
    iup::SetAttribute(debugPanel->variableTabs, "VALUEPOS", "0");
    debugPanel->sendCommand("up", true);
    EXPECT_EQ(iup::GetAttributeId(bt, "COLOR", 1), "0 128 0");
    // The colour has to leave the inner frame as well; two green nodes would make the current
    // frame ambiguous.
    EXPECT_NE(iup::GetAttributeId(bt, "COLOR", 2), "0 128 0");
    // Going up also moves the editor back to the calling line, although the program itself has not
    // moved.
    EXPECT_TRUE(hasMarker(doc, 14, 3));
    debugPanel->sendCommand("down", true);
    EXPECT_EQ(iup::GetAttributeId(bt, "COLOR", 2), "0 128 0");
    debugPanel->sendCommand("up 5", true); // beyond the outermost frame: nothing
    EXPECT_EQ(iup::GetAttributeId(bt, "COLOR", 2), "0 128 0");

    // Back in main at the next line, then one line further: the watch
    // turns red.
    debugPanel->addBreakpoint(source, "16");
    ASSERT_EQ(bp->getRowCount(), 2);
    debugPanel->sendCommand("c", true);
    EXPECT_TRUE(hasMarker(doc, 15, 3));
    // The marker must leave the old line, so that only one line is shown as current.
    EXPECT_FALSE(hasMarker(doc, 14, 3));
    // The count stays at 1 after another stop because values are matched to their nodes and not
    // appended again.
    ASSERT_EQ(iup::GetInt(watch, "COUNT"), 1);
    EXPECT_EQ(title(watch, 0), "1: count = (int) 7");
    CDebugger_btnNext_cb(debugPanel->btnNext);
    ASSERT_EQ(iup::GetInt(watch, "COUNT"), 1);
    EXPECT_EQ(title(watch, 0), "1: count = (int) 8");
    EXPECT_EQ(iup::GetAttributeId(watch, "COLOR", 0), "255 0 0");
    EXPECT_EQ(iup::GetAttributeId(watch, "TITLEFONT", 0), "Courier New,Bold 10");

    // Registers: a full read, then one register set from the table.
    iup::SetAttribute(debugPanel->debugTabs, "VALUEPOS", "2");
    debugPanel->debugPageChanged(2);
    CTable* regs = debugPanel->registerTable.get();
    ASSERT_GT(regs->getRowCount(), 10);
    // The row is searched by name, column 1 of a row, since the order is gdb's. The name rax ties
    // this part to x86-64.
    int raxRow = -1;
    for (int r = 1; r <= regs->getRowCount(); ++r)
        if (regs->getRowValues(r)[1] == "rax") raxRow = r;
    ASSERT_GE(raxRow, 1);
    popups.texts.push_back("0");
    CDebugger_registerTable_cb(nullptr, raxRow, "");
    // The table shows the value in hexadecimal, not the text that was typed.
    EXPECT_EQ(regs->getRowValues(raxRow)[2], "0x0");

    // Changing a watched value: the title follows the answer.
    popups.texts.push_back("41");
    // A double click on a plain value asks for a new one, where on an aggregate it opens the
    // members.
    debuggerTreeDoubleClick(watch, 0);
    EXPECT_EQ(title(watch, 0), "1: count = (int) 41");
    // Asking gdb shows that the variable itself changed and not just the title. The reply is the
    // bare value, without type or number.
    EXPECT_EQ(debugPanel->print("count"), "41");

    // Disassembly of the current line.
    debugPanel->showDisassembly();
    std::string dis = iup::GetAttribute(debugPanel->disasmText, "VALUE");
    EXPECT_EQ(dis.rfind("Line 17 of \"" + source + "\" starts at address", 0), 0u) << dis;
    auto* disEdit = qobject_cast<QPlainTextEdit*>(iup::widgetOf(debugPanel->disasmText));
    ASSERT_NE(disEdit, nullptr);
    QTextCursor head(disEdit->document()->firstBlock());
    // charFormat() describes the character before the cursor, so the cursor steps over the first
    // one to read its format.
    head.movePosition(QTextCursor::NextCharacter);
    EXPECT_TRUE(head.charFormat().fontUnderline());
    EXPECT_EQ(head.charFormat().foreground().color(), QColor(99, 37, 35));

    // Show Address of a watch, then taken as a watch of its own.
    popups.menuItem = "WATCHLIST_ADDRESS";
    popups.buttons.push_back(1);
    debuggerTreeContextMenu(watch, 0);
    EXPECT_EQ(popups.active["WATCHLIST_VALUE"], "NO");
    // The address becomes a watch with a display number of its own, and the watch it came from
    // keeps its title.
    ASSERT_EQ(iup::GetInt(watch, "COUNT"), 2);
    EXPECT_EQ(title(watch, 0), "1: count = (int) 41");
    EXPECT_EQ(title(watch, 1).rfind("2: &count = (int *) 0x", 0), 0u) << title(watch, 1);
    EXPECT_EQ(iup::GetAttributeId(watch, "TITLEFONT", 1), "Courier New,Bold 10");

    // Removing a watch by its display number.
    iup::SetInt(watch, "VALUE", 1);
    // The button acts on the selected node, which is why VALUE is set first. Node 1 has the
    // display number 2, and that number is what gdb needs.
    CDebugger_btnRemoveWatch_cb(debugPanel->btnRemoveWatch);
    ASSERT_EQ(iup::GetInt(watch, "COUNT"), 1);
    EXPECT_EQ(title(watch, 0), "1: count = (int) 41");

    // The command input: Enter on an empty line repeats the last command.
    iup::Ihandle* input = debugPanel->getCommandInputHandle();
    CDebugger_commandInput_cb(input, 10, "print count + 1");
    // The empty line sends "print count + 1" again. With count at 41 both give 42, so the text
    // must occur twice.
    CDebugger_commandInput_cb(input, 10, "");
    const std::string text = consoleText();
    auto first = text.find(" = 42");
    ASSERT_NE(first, std::string::npos) << text;
    // The second search starts one character later, or it would find the same place again.
    EXPECT_NE(text.find(" = 42", first + 1), std::string::npos) << text;

    // Kill refused: nothing is written.
    popups.buttons.push_back(2);
    // A refused command returns this marker instead of a reply, so a caller can tell it from an
    // empty answer.
    EXPECT_EQ(debugPanel->sendCommand("kill", true), "#_NO_#");
    EXPECT_TRUE(debugPanel->isRunning());

    // Removing the breakpoint marker deletes gdb's breakpoint.
    debugPanel->removeBreakpoint(source, "15");
    EXPECT_EQ(bp->getRowCount(), 1);

    // To the end: the exit question, answered Yes, ends the debug run.
    popups.shown.clear();
    popups.buttons.push_back(1);
    // The run is closed while the command is still being handled, so no reply is left to return.
    EXPECT_EQ(debugPanel->sendCommand("c", true), "");
    EXPECT_TRUE(popups.showed("exited normally]\nExit debug right now?"));
    EXPECT_FALSE(debugPanel->isExecuting());
    EXPECT_FALSE(debugPanel->isRunning());
    EXPECT_EQ(bp->getRowCount(), 0);
    // The frames are gone and one node is left in the tree.
    EXPECT_EQ(iup::GetInt(bt, "COUNT"), 1);
    EXPECT_EQ(iup::GetAttribute(bottomTabs, "TABVISIBLE2"), "NO");
    // Ending the run also clears the current line from the editor, which still has the document
    // open.
    EXPECT_FALSE(hasMarker(doc, 15, 3));
}

TEST_F(Debugger, ProgramEndsWithAStatusOrIsInterrupted)
{
    if (!spinBuilt) GTEST_SKIP() << "ldc2 could not build the fixture";
    Popups popups;
    ASSERT_TRUE(openFile((root / "spin.d").string(), -1));
    ASSERT_TRUE(debugPanel->runDebug());
    ASSERT_TRUE(debugPanel->isExecuting());

    // An end with a status other than 0 asks too; the program is gone.
    popups.buttons.push_back(2);
    // The queued answer 2 declines to leave. The debugger therefore stays up with no program in
    // it, ready for another r.
    debugPanel->sendCommand("r", true);
    EXPECT_TRUE(popups.showed("exited with code 03]\nExit debug right now?"));
    EXPECT_FALSE(debugPanel->isRunning());
    EXPECT_TRUE(debugPanel->isExecuting());

    // A program that keeps running is interrupted when the wait is over.
    debugPanel->thread()->replyTimeLimitMs = 1000;
    const auto begun = std::chrono::steady_clock::now();
    std::string reply = debugPanel->sendCommand("r spin", true);
    // The program would spin without end, so a generous bound is enough to prove the interrupt
    // came. steady_clock is not affected by changes of the system time.
    EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(10));
    EXPECT_NE(reply.find("SIGINT"), std::string::npos) << reply;
    // An interrupted program is only stopped, so it still counts as running and could be
    // continued.
    EXPECT_TRUE(debugPanel->isRunning());
    // Where the interrupt lands is open, so only one frame at least is required.
    EXPECT_GE(iup::GetInt(debugPanel->backtraceTree, "COUNT"), 2);

    // The answer 1 agrees to the kill, and the tree falls back to a single node.
    popups.buttons.push_back(1);
    debugPanel->sendCommand("kill", true);
    EXPECT_FALSE(debugPanel->isRunning());
    EXPECT_EQ(iup::GetInt(debugPanel->backtraceTree, "COUNT"), 1);

    // While the panel waits the GUI runs: Stop interrupts the program, and
    // other commands are refused meanwhile.
    debugPanel->thread()->replyTimeLimitMs = 30000;
    // Starts with a text no reply would give, so an empty value afterwards proves that the timer
    // ran and the command was refused.
    std::string refused = "unset";
    // The timer fires inside the sendCommand() below, while that call waits for its reply. The
    // variable captured by reference is still alive then, because the test function has not gone
    // on.
    QTimer::singleShot(800, [&] {
        refused = debugPanel->sendCommand("info locals", false);
        CDebugger_btnStop_cb(debugPanel->btnStop);
    });
    reply = debugPanel->sendCommand("r spin", true);
    EXPECT_EQ(refused, "");
    // The limit of 30 seconds is far away, so the stop comes from the button.
    EXPECT_NE(reply.find("SIGINT"), std::string::npos) << reply;
    popups.buttons.push_back(1);
    debugPanel->sendCommand("kill", true);

    // A stop by a fault is shown in an error box.
    popups.shown.clear();
    debugPanel->sendCommand("r crash", true);
    EXPECT_TRUE(popups.showed("signal SIGSEGV, Segmentation fault.")) << consoleText();
    // After a fault gdb keeps the program stopped at the faulty place, so its frames and variables
    // can still be read.
    EXPECT_TRUE(debugPanel->isRunning());
}

TEST_F(Debugger, QuitInTheCommandInputEndsTheRun)
{
    if (!built) GTEST_SKIP() << "ldc2 could not build the fixture";
    Popups popups;
    ASSERT_TRUE(openFile(source, -1));
    ASSERT_TRUE(debugPanel->runDebug());
    ASSERT_TRUE(debugPanel->isExecuting());
    // The process id is taken now because the thread object is gone after the quit.
    pid_t pid = debugPanel->thread()->pid();
    // Typed and sent with Enter.
    QWidget* input = iup::widgetOf(debugPanel->getCommandInputHandle());
    ASSERT_NE(input, nullptr);
    // Real key events go through the widget here, so the path from the keyboard to the command
    // callback is tested as well.
    input->setFocus();
    QTest::keyClicks(input, "q");
    QTest::keyClick(input, Qt::Key_Return);
    // The run has ended by the time the key press returns, with no further waiting.
    EXPECT_EQ(debugPanel->thread(), nullptr);
    EXPECT_EQ(consoleText(), "");
    // Signal 0 sends nothing and only asks whether the process exists. A child that ended but was
    // not waited for would still be found, so this also checks that it was reaped.
    EXPECT_NE(::kill(pid, 0), 0); // the debugger is gone

    // A debugger that ends by itself ends the run as well.
    ASSERT_TRUE(debugPanel->runDebug());
    ASSERT_TRUE(debugPanel->isExecuting());
    // The command bypasses the input field, so the panel has to notice from the debugger's own end
    // that the run is over and reach the same state as above.
    debugPanel->sendCommand("quit", false);
    EXPECT_EQ(debugPanel->thread(), nullptr);
    EXPECT_EQ(iup::GetAttribute(bottomTabs, "TABVISIBLE2"), "NO");
}

} // namespace
