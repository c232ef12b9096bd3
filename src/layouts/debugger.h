// The debugger panel: a page of the bottom tabs that drives an outside
// gdb-style debugger over its standard streams, and the views it fills from
// the replies (backtrace, breakpoints, variables, watches, registers,
// disassembly).
//
// Threads: everything here runs on the GUI thread. A command blocks its
// caller until the debugger's prompt is back; while a reply is slow the
// toolkit's events keep running, and the panel refuses new commands until
// the reply is complete (Stop then interrupts the debugged program).
#pragma once

#include "layouts/gdbReplies.h"
#include "platform/process.h"
#include "windowParts.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace iup {
class Ihandle;
}
class CScintilla;
class CTable;

// The reply texts (VarObject, splitDebugReply, valueAfterColon and the
// records the views are filled from) are read by layouts/gdbReplies.h.

// ---------------------------------------------------------------------------
// Where a debug run's debugger and program come from

// Every "%NAME%" of a variable of the table replaced by its value.
std::string expandEnvironmentReferences(std::string path,
                                        const std::map<std::string, std::string>& table);
// The program a source file builds: the path less the extension of its file
// name (a leading "." of the name is no extension).
std::string programOfSource(const std::string& sourcePath);

// ---------------------------------------------------------------------------

// One debugger process and its pipes (despite its name not a thread); its
// session with the debugger is in layouts/gdbSession.cpp.
class DebugThread
{
public:
    DebugThread(std::string debuggerPath, std::string executable, std::string workDir);
    virtual ~DebugThread();
    DebugThread(const DebugThread&) = delete;
    DebugThread& operator=(const DebugThread&) = delete;

    // Starts the process, reads the banner and sends the set-up commands.
    virtual bool start();
    // Writes one command (line ends in it are dropped; one is added) and
    // reads its reply. With echo both are shown in the console. "kill"/"k"
    // asks first; refused, nothing is written and the reply is "#_NO_#".
    virtual std::string sendCommand(const std::string& command, bool echo);
    // One reply, up to and including the prompt, stripped.
    std::string readReply();
    // Deletes markers 2, 3 and 4 of a document.
    static void clearMarkers(CScintilla* document);

    // Stops the debugged program (an interrupt to the debugger).
    void interrupt();
    // Ends the debugger; a reply being read ends at once.
    void kill();
    bool busy() const { return busy_; }
    bool alive() const;
    // The debugger's process id; -1 once it has ended.
    pid_t pid() const;

    std::string debuggerPath;
    std::string executable; // in double quotes
    std::string workDir;
    std::string lastError;
    bool stderrMode = false;
    int consoleCaret = 0;
    int savedSplitValue = 0;
    bool stderrNonBlocking = false;
    bool debuggerRunning = false;

    // 0: wait for a reply as long as it takes (the GUI keeps running). Above
    // 0: after that many milliseconds the program is interrupted, and a
    // debugger that still gives no prompt is ended.
    int replyTimeLimitMs = 0;
    // Where the debugged program's output goes (it has a terminal of its own).
    iup::Ihandle* console = nullptr;

private:
    bool readProgramOutput(); // false when nothing could be read
    void showProgramOutput();

    // The debugger process, its three streams and the debugged program's
    // terminal.
    platform::ChildProcess pipes_;
    std::string pending_; // read after the last prompt
    std::string programOutput_;
    bool busy_ = false;
    bool quiet_ = false; // no Alarm box for the reply being read
};

class CDebugger : public DebuggerPanel
{
public:
    CDebugger();
    virtual ~CDebugger();
    CDebugger(const CDebugger&) = delete;
    CDebugger& operator=(const CDebugger&) = delete;

    virtual void setBackgroundColor();
    virtual void changeColor();
    virtual void changeFont();
    virtual void changeIcon();
    virtual iup::Ihandle* getLayoutHandle() { return debugLayout; }
    virtual iup::Ihandle* getConsoleHandle() { return console; }
    virtual iup::Ihandle* getBacktraceHandle() { return backtraceTree; }
    virtual CTable* getBreakpointTable() { return bpTable.get(); }
    virtual iup::Ihandle* getCommandInputHandle() { return commandInput; }
    virtual iup::Ihandle* getVariableTabs() { return variableTabs; }
    virtual std::string evaluate(const std::string& expression, const std::string& context,
                                 std::string& type, std::string& value);
    virtual std::string getNodeExpression(iup::Ihandle* tree, int id, bool flag = false);
    virtual std::string sendCommand(const std::string& command, bool echo);
    virtual bool isStderrMode();
    virtual bool isExecuting();
    virtual bool isRunning() { return programRunning; }
    virtual void setRunning(bool running) { programRunning = running; }
    virtual void setExecuting(bool executing);
    // Ends the debug run and empties every view.
    virtual void terminate();
    virtual bool runDebug();
    virtual void compileForDebug();
    virtual void buildForDebug();
    virtual void refreshBacktrace();
    virtual void addBreakpoint(const std::string& fullPath, const std::string& line);
    virtual void removeBreakpoint(const std::string& fullPath, const std::string& line);

    // Reply interpretation.
    std::string print(const std::string& expression);
    std::string whatis(std::string expression);
    std::vector<std::string> parseFrameTitle(const std::string& title);
    std::string getFrameNumber(int id);
    int getCurrentFrameIndex();
    std::string getCurrentFrameTitle(bool whole);
    void showCurrentLine();
    void checkSignal(const std::string& reply);
    static void clearCurrentLineMarkers(CScintilla* document);
    static int findInfoSubcommand(const std::string& word);

    // Views.
    std::vector<VarObject> parseDisplayReply(const std::string& reply);
    std::vector<VarObject> parseBraceValue(const std::string& value, const std::string& parent);
    void parseValueTree(const std::vector<VarObject>& list, iup::Ihandle* tree, int firstId);
    std::string getDisplayNumber(int id);
    void resetNodeColors(iup::Ihandle* tree);
    void showDisassembly();
    // Page changes of variableTabs and debugTabs.
    void variablePageChanged(int pos);
    void debugPageChanged(int pos);

    // The open debug run; null when none.
    DebugThread* thread() { return debugThread.get(); }
    // Set on a run started by runDebug before it starts (tests bound waits).
    int replyTimeLimitMs = 0;

    iup::Ihandle* commandInput = nullptr;
    iup::Ihandle* debugLayout = nullptr;
    iup::Ihandle* console = nullptr;
    iup::Ihandle* backtraceTree = nullptr;
    iup::Ihandle* debugTabs = nullptr;
    iup::Ihandle* disasmText = nullptr;
    iup::Ihandle* watchTree = nullptr;
    iup::Ihandle* localsTree = nullptr;
    iup::Ihandle* argsTree = nullptr;
    iup::Ihandle* sharedTree = nullptr;
    iup::Ihandle* variableTabs = nullptr;
    iup::Ihandle* consoleBox = nullptr;
    iup::Ihandle* bpScrollBox = nullptr;
    iup::Ihandle* registerScrollBox = nullptr;
    iup::Ihandle* watchSplit = nullptr;
    iup::Ihandle* backtraceSplit = nullptr;
    iup::Ihandle* mainSplit = nullptr;
    std::unique_ptr<CTable> bpTable, registerTable;
    iup::Ihandle *btnClear = nullptr, *btnResume = nullptr, *btnStop = nullptr, *btnStep = nullptr,
                 *btnNext = nullptr, *btnReturn = nullptr, *btnUntil = nullptr,
                 *btnTerminate = nullptr;
    iup::Ihandle *btnAddToWatch = nullptr, *btnRefreshVariables = nullptr;
    iup::Ihandle *btnAddWatch = nullptr, *btnRemoveWatch = nullptr, *btnRemoveAllWatch = nullptr,
                 *btnRefreshWatch = nullptr;
    std::unique_ptr<DebugThread> debugThread;
    bool programRunning = false;
    std::string localsFrame, argsFrame, sharedFrame, registerFrame, disasmFrame;

private:
    void createLayout();
    void dispatch(const std::vector<std::string>& words, const std::string& reply);
    void refresh();
    void backtraceCase(const std::string& reply);
    void frameCase(const std::string& number);
    void registerCase(const std::vector<std::string>& words, const std::string& reply);
    void variablesCase(iup::Ihandle* tree, const std::string& reply);
    void sharedCase(const std::string& reply);
    void displayCase(const std::vector<std::string>& words, const std::string& reply);
    void undisplayCase(const std::string& number, const std::string& reply);
    void fillTree(iup::Ihandle* tree, const std::vector<VarObject>& list, bool bold);
    void killCase();

    // gdb's id -> the line asked for, when gdb moved the breakpoint.
    std::map<std::string, std::string> requestedLines_;
    bool terminatePending_ = false;
};

// The prompt of the view actions; show answers "#_close_#" when cancelled.
std::string askDebugValue(const std::string& title, const std::string& label, int width);

// Handlers of the panel's controls (also reached by tests).
int CDebugger_commandInput_cb(iup::Ihandle* ih, int key, const char* newText);
int CDebugger_btnClear_cb(iup::Ihandle* ih);
int CDebugger_btnResume_cb(iup::Ihandle* ih, int button, int pressed, int x, int y,
                           const char* status);
int CDebugger_btnStop_cb(iup::Ihandle* ih);
int CDebugger_btnStep_cb(iup::Ihandle* ih);
int CDebugger_btnNext_cb(iup::Ihandle* ih);
int CDebugger_btnReturn_cb(iup::Ihandle* ih);
int CDebugger_btnUntil_cb(iup::Ihandle* ih);
int CDebugger_btnTerminate_cb(iup::Ihandle* ih);
int CDebugger_breakpointTable_cb(iup::Ihandle* ih, int row, const char* text);
int CDebugger_registerTable_cb(iup::Ihandle* ih, int row, const char* text);
int CDebugger_btnAddWatch_cb(iup::Ihandle* ih);
int CDebugger_btnRemoveWatch_cb(iup::Ihandle* ih);
int CDebugger_btnRemoveAllWatch_cb(iup::Ihandle* ih);
int CDebugger_btnRefreshWatch_cb(iup::Ihandle* ih);
int CDebugger_btnAddToWatch_cb(iup::Ihandle* ih);
int CDebugger_btnRefreshVariables_cb(iup::Ihandle* ih);
int CDebugger_showValue_cb(iup::Ihandle* item);
int CDebugger_addToWatch_cb(iup::Ihandle* item);
// The tree actions for a node: expand or change (double click), or the
// context menu (right button released).
int debuggerTreeDoubleClick(iup::Ihandle* tree, int id);
int debuggerTreeContextMenu(iup::Ihandle* tree, int id);
