// The gdb session of a debug run: the debugger process, its commands and
// replies, and the debugged program's terminal.
#include "layouts/debugger.h"

#include "global.h"
#include "layouts/debuggerParts.h"
#include "platform/expect.h"
#include "platform/process.h"
#include "toolkit/scintillaCodes.h"
#include "toolkit/scintillaElement.h"
#include "tools.h"
#include "windowParts.h"

#include <QCoreApplication>
#include <QPlainTextEdit>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>

using namespace debuggerParts;

namespace {

using gdbText::strip;

} // namespace

// ---------------------------------------------------------------------------
// Where a debug run's debugger and program come from

std::string expandEnvironmentReferences(std::string path,
                                        const std::map<std::string, std::string>& table)
{
    for (auto& [name, val] : table) {
        const std::string ref = "%" + name + "%";
        for (std::size_t i = path.find(ref); i != std::string::npos;
             i = path.find(ref, i + val.size()))
            path.replace(i, ref.size(), val);
    }
    return path;
}

std::string programOfSource(const std::string& sourcePath)
{
    auto slash = sourcePath.find_last_of('/');
    std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    auto dot = sourcePath.rfind('.');
    if (dot == std::string::npos || dot <= nameStart) return sourcePath;
    return sourcePath.substr(0, dot);
}

// ---------------------------------------------------------------------------
// DebugThread

DebugThread::DebugThread(std::string debuggerPath_, std::string executable_, std::string workDir_)
    : debuggerPath(std::move(debuggerPath_)), executable(std::move(executable_)),
      workDir(std::move(workDir_))
{
}

DebugThread::~DebugThread()
{
    kill();
    forEachDocument([](CScintilla* d) { clearMarkers(d); });
}

void DebugThread::clearMarkers(CScintilla* document)
{
    if (!document) return;
    for (int m : {sciMarker::breakpoint, sciMarker::debugArrow, sciMarker::debugLine})
        iup::ScintillaSendMessage(document->getIupScintilla(), Sci::SCI_MARKERDELETEALL,
                                  static_cast<std::uintptr_t>(m), std::intptr_t{0});
}

bool DebugThread::alive() const
{
    return pipes_.running();
}

pid_t DebugThread::pid() const
{
    return pipes_.running() ? pipes_.pid() : -1;
}

void DebugThread::kill()
{
    // The debugger leads its own process group; the debugged program dies
    // with it.
    pipes_.kill();
    pipes_.closeAndWait();
    debuggerRunning = false;
}

void DebugThread::interrupt()
{
    pipes_.signal(SIGINT);
}

bool DebugThread::start()
{
    if (debuggerRunning) return true;
    try {
        iup::SetAttribute(bottomTabs, "TABVISIBLE2", "YES");
        iup::SetAttribute(bottomTabs, "VALUEPOS", "2");

        std::string program = executable;
        if (program.size() >= 2 && program.front() == '"' && program.back() == '"')
            program = program.substr(1, program.size() - 2);
        program = platform::pathArgument(program);
        // No shell: the paths go to the debugger as they are. The prompt is
        // fixed so that no start-up file of the user can change it.
        platform::StartOptions options;
        options.folder = workDir;
        options.streams = platform::Streams::Piped;
        options.searchPath = false;
        // The debugged program gets a terminal of its own: it must not read
        // our commands as its input, and its output is shown apart from the
        // replies.
        options.terminal = true;
        if (pipes_.start({debuggerPath, "-ex", "set prompt (gdb) ", program}, options))
            stderrNonBlocking = true;
        else
            lastError =
                std::string("Debugger running fail: ") + std::strerror(pipes_.errorNumber());

        std::string banner;
        if (pipes_.running()) {
            quiet_ = true;
            banner = readReply();
            quiet_ = false;
            if (lastError.empty() && !endsWithPrompt(banner))
                lastError = "The debugger ended before its prompt.";
        }
        auto fail = [&](const std::string& message) {
            iup::MessageError(mainDialog, message.c_str());
            kill();
            iup::SetAttribute(console, "VALUE", "");
            setTabVisible(false);
            return false;
        };
        if (!lastError.empty()) return fail("Debugger running fail, exit!");
        iup::SetAttribute(console, "APPEND", banner);
        if (lacksDebuggingSymbols(banner)) return fail(caption("exitdebug2"));

        consoleCaret = iup::GetInt(console, "CARETPOS");
        if (auto* edit = qobject_cast<QPlainTextEdit*>(iup::widgetOf(console)))
            consoleCaret = edit->document()->characterCount() - 1;
        debuggerRunning = true;
        if (debugPanel && debugPanel->backtraceTree) {
            iup::Ihandle* bt = debugPanel->backtraceTree;
            iup::SetAttributeId(bt, "TITLE", 0, executable);
            iup::SetAttributeId(bt, "IMAGE", 0, iconName("icon_debug_bt0"));
            iup::SetAttributeId(bt, "IMAGEEXPANDED", 0, iconName("icon_debug_bt0"));
        }
        savedSplitValue = iup::GetInt(bottomSplit, "VALUE");
        iup::SetAttribute(bottomSplit, "VALUE", "500");
        // The set-up for gdb on this system: no confirmation or paging,
        // absolute file names in replies, the collector's signals passed
        // through, no downloads of debug data while the GUI waits, and the
        // program's own terminal.
        std::vector<std::string> setup = {
            "set confirm off",
            "set print array-indexes on",
            "set width 0",
            "set height 0",
            "set pagination off",
            "set filename-display absolute",
            "handle SIGUSR1 SIGUSR2 nostop noprint pass",
            "set debuginfod enabled off",
        };
        if (!pipes_.terminalName().empty())
            setup.push_back("set inferior-tty " + pipes_.terminalName());
        for (auto& cmd : setup)
            sendCommand(cmd, false);
        return true;
    } catch (...) {
        platform::logCaught("starting the debugger");
        return false;
    }
}

bool DebugThread::readProgramOutput()
{
    std::string got;
    while (pipes_.readSome(platform::ChildStream::Terminal, got) > 0) {
    }
    for (char c : got)
        if (c != '\r') programOutput_ += c;
    return !got.empty();
}

void DebugThread::showProgramOutput()
{
    readProgramOutput();
    if (programOutput_.empty() || !console) return;
    iup::SetAttribute(console, "CARETPOS", std::to_string(consoleCaret));
    iup::SetAttribute(console, "INSERT", programOutput_);
    consoleCaret = iup::GetInt(console, "CARETPOS");
    programOutput_.clear();
}

std::string DebugThread::readReply()
{
    std::string text;
    std::string errText;
    busy_ = true;
    auto consume = [&](std::string_view bytes) {
        // One character at a time: the reply ends right after its prompt,
        // and what follows belongs to the next one.
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            text += bytes[i];
            if (bytes[i] == ')' && endsWithPrompt(text)) {
                pending_.insert(0, bytes.substr(i + 1));
                return true;
            }
        }
        return false;
    };
    bool done = false;
    if (!pending_.empty()) {
        std::string p = std::move(pending_);
        pending_.clear();
        done = consume(p);
    }
    using clock = std::chrono::steady_clock;
    const auto begun = clock::now();
    bool interrupted = false;
    bool outClosed = !pipes_.running();
    // The terminal reports a hang-up while no program holds it open; it is
    // then left out of this wait.
    bool ptyOpen = !pipes_.terminalName().empty();
    using platform::ChildStream;
    while (!done && !outClosed && pipes_.running()) {
        platform::ChildReadiness ready;
        if (!pipes_.waitReadable(20, ptyOpen, ready)) break;
        if (ready.terminalGone) ptyOpen = false;
        if (ready.error) pipes_.readSome(ChildStream::Error, errText);
        if (ready.terminal && !readProgramOutput()) ptyOpen = false;
        if (ready.output) {
            std::string got;
            long n = pipes_.readSome(ChildStream::Output, got);
            if (n > 0)
                done = consume(got);
            else if (n == 0 || (errno != EAGAIN && errno != EINTR))
                outClosed = true;
        }
        if (outClosed) {
            // The debugger has gone: what it said last is kept, then it is
            // reaped.
            while (pipes_.readSome(ChildStream::Error, errText) > 0) {
            }
            kill();
            break;
        }
        if (done) break;
        const auto waited =
            std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - begun).count();
        // A slow reply (the program runs) keeps the GUI alive; the panel
        // refuses other commands meanwhile.
        if (waited > 200 && QCoreApplication::instance()) QCoreApplication::processEvents();
        if (replyTimeLimitMs > 0 && waited > replyTimeLimitMs) {
            if (!interrupted) {
                interrupt();
                interrupted = true;
            } else if (waited > replyTimeLimitMs + 5000) {
                errText += "\nThe debugger gave no answer and was ended.";
                kill();
                break;
            }
        }
    }
    // The error pipe is drained at the end of every reply.
    while (pipes_.readSome(ChildStream::Error, errText) > 0) {
    }
    readProgramOutput();
    busy_ = false;
    errText = strip(withoutMissingSourceNotices(errText));
    lastError = errText;
    if (!errText.empty() && !quiet_)
        messageDialog("Alarm", errText, "WARNING", "OK", iup::CENTERPARENT, iup::CENTERPARENT);
    return strip(text);
}

std::string DebugThread::sendCommand(const std::string& command, bool echo)
{
    // One command per line: a line end inside it would desynchronise every
    // later reply.
    std::string cmd;
    for (char c : command)
        if (c != '\n' && c != '\r') cmd += c;
    if (cmd == "kill" || cmd == "k") {
        if (messageDialog("GDB", "Kill the program being debugged?", "QUESTION", "YESNO",
                          iup::CENTERPARENT, iup::CENTERPARENT) == 2)
            return "#_NO_#";
    }
    if (!pipes_.running()) {
        lastError = "The debugger is not running.";
        return {};
    }
    std::string line = cmd + "\n";
    if (!pipes_.writeInput(line)) {
        lastError = std::strerror(pipes_.errorNumber());
        return {};
    }
    if (!echo) {
        quiet_ = true;
        std::string reply = readReply();
        quiet_ = false;
        return reply;
    }
    iup::SetAttribute(console, "CARETPOS", std::to_string(consoleCaret));
    iup::SetAttribute(console, "INSERT", line);
    consoleCaret = iup::GetInt(console, "CARETPOS");
    std::string reply = readReply();
    showProgramOutput();
    iup::SetAttribute(console, "CARETPOS", std::to_string(consoleCaret));
    iup::SetAttribute(console, "INSERT", reply);
    consoleCaret = iup::GetInt(console, "CARETPOS");
    return reply;
}
