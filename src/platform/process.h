// Starting programs without a shell: an argument vector, the child in its own
// process group so that stopping it stops its children. A child's output is
// either collected to its end or, for a program talked to while it runs (a
// debugger), read and written piece by piece.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace platform {

// The one word splitter for command texts: blanks (space, tab, line ends)
// separate words, double quotes group and are removed, "" is an empty word.
// Nothing is expanded: `$`, backquotes and glob characters stay as typed.
std::vector<std::string> splitWords(std::string_view text);
// The same words, each telling whether any part of it was quoted.
struct Word
{
    std::string text;
    bool quoted = false;
};
std::vector<Word> splitQuotedWords(std::string_view text);

// A path as a word of a command line: a name that starts with '-' gets "./"
// before it, so that no program takes it for an option.
std::string pathArgument(const std::string& path);

// What is kept of a program's output, as a terminal's scrollback keeps it:
// the last lines within both limits. A line longer than longestLine is
// broken there.
namespace outputLimits {
inline constexpr std::size_t lines = 100000;
inline constexpr std::size_t bytes = std::size_t(32) << 20;
inline constexpr std::size_t longestLine = std::size_t(1) << 20;
} // namespace outputLimits

// The last lines of a program's output and error output within the limits;
// the older ones are only counted. Each stream's line ends (LF, CR LF, CR)
// are found apart, so lines of the two never mix. Not thread-safe.
class OutputTail
{
public:
    explicit OutputTail(std::size_t maxLines = outputLimits::lines,
                        std::size_t maxBytes = outputLimits::bytes,
                        std::size_t longestLine = outputLimits::longestLine);
    void add(int stream, std::string_view bytes); // stream 0 output, 1 error output
    void finish();                                // the streams' unended lines count as lines
    bool empty() const { return lines_.empty(); }
    // The lines kept, joined by line feeds, and how many were dropped before
    // them; both start again.
    std::string take(std::size_t& dropped);

private:
    void push(std::string line);
    std::size_t maxLines_, maxBytes_, longestLine_;
    std::deque<std::string> lines_;
    std::size_t bytes_ = 0, dropped_ = 0;
    std::string partial_[2];
    bool afterCr_[2] = {false, false};
};

// Exit status as a shell reports it: the exit code, or 128 + signal.
int exitStatusOf(int waitStatus);

// How a child's standard streams are joined to this process.
enum class Streams {
    Inherited, // where ours go
    Collected, // input from /dev/null; output and error output collected by wait()
    Piped,     // input, output and error output on pipes of ours, written and read
               // while the child runs; reads never wait
};

struct StartOptions
{
    std::string folder; // the child's working folder; empty: the current one
    Streams streams = Streams::Collected;
    bool searchPath = true; // argv[0] without '/' is looked up on PATH
    // A pseudo-terminal of its own for a program that the child starts (the
    // child is told its name, see terminalName()). Without one the child
    // still starts, and terminalName() is empty.
    bool terminal = false;
};

// Which of a piped child's streams a read takes.
enum class ChildStream {
    Output,
    Error,
    Terminal,
};

// What a wait on a piped child found.
struct ChildReadiness
{
    bool output = false;       // something to read, or the end of the output
    bool error = false;        // something to read on the error output
    bool terminal = false;     // something to read on the terminal
    bool terminalGone = false; // no program holds the terminal open, nothing left in it
};

class ChildProcess
{
public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    // A child still running when its owner goes is killed and reaped.
    ~ChildProcess();

    // Starts argv[0] in its own process group, keeping none of our
    // descriptors but its standard streams. Returns false with errorNumber()
    // set when the program could not be started.
    bool start(const std::vector<std::string>& argv, const StartOptions& options);
    // The same in the folder (empty: the current one), searched on PATH,
    // with the output collected (capture) or where ours goes.
    bool start(const std::vector<std::string>& argv, const std::string& folder = {},
               bool capture = true);

    // Collected: drains the pipes until both close, then reaps the child.
    // Piped: as closeAndWait(). Returns the exit status (see exitStatusOf);
    // -1 when nothing was started. Once kill() was called the pipes are
    // closed without waiting for their end: a program that left the group
    // may hold them open for as long as it likes.
    int wait();
    // The same, what each read takes handed to the sink as it comes (output() and
    // errorOutput() stay empty). The sink runs on the waiting thread.
    using OutputSink = std::function<void(ChildStream, std::string_view)>;
    int wait(const OutputSink& sink);
    // Closes our ends of the child's streams and its terminal (what is unread
    // is dropped), then waits for the child to end and reaps it.
    int closeAndWait();

    // Kills the whole process group; safe from another thread while wait()
    // runs, and a no-op once the child was reaped.
    void kill();
    // Sends the signal to the child alone, not its group; a no-op once reaped.
    void signal(int signalNumber);
    // Started and not yet reaped.
    bool running() const;

    // Piped: writes all the bytes to the child's input. False with
    // errorNumber() set when it could not (EPIPE once the child stopped
    // reading; that raises no SIGPIPE here).
    bool writeInput(std::string_view bytes);
    // Piped: waits up to timeoutMs (-1: as long as it takes) until one of the
    // streams has something; the terminal only withTerminal. False when the
    // wait itself failed.
    bool waitReadable(int timeoutMs, bool withTerminal, ChildReadiness& ready);
    // Piped: one read of what is there now, appended: the byte count, 0 at the
    // end of the stream, -1 when nothing is there or the stream is not open
    // (errno tells which).
    long readSome(ChildStream stream, std::string& into);
    // The pseudo-terminal's device path; empty without one.
    const std::string& terminalName() const { return terminalName_; }

    pid_t pid() const { return pid_; }
    int errorNumber() const { return errno_; }
    const std::string& output() const { return out_; }
    const std::string& errorOutput() const { return err_; }

private:
    int reap();
    int fdOf(ChildStream stream) const;

    mutable std::mutex lock_; // guards pid_/reaped_ between wait() and kill()
    pid_t pid_ = -1;
    bool reaped_ = true;
    int errno_ = 0;
    Streams streams_ = Streams::Collected;
    int inFd_ = -1;
    int outFd_ = -1;
    int errFd_ = -1;
    int terminalFd_ = -1;
    int wakeFd_ = -1; // written by kill(): a wait for the pipes' end gives up
    std::string terminalName_;
    std::string out_;
    std::string err_;
};

struct ProcessResult
{
    bool started = false;
    int errorNumber = 0; // errno when not started
    int exitStatus = -1;
    std::string output;
    std::string errorOutput;
};

// Runs a program to its end and collects everything it printed.
ProcessResult runProcess(const std::vector<std::string>& argv, const std::string& folder = {});

// At exit: kills the process group of every child still running and refuses
// to start new ones, so that no worker waits on a program once the window has
// gone. Any thread.
void endChildProcesses();
// Lets children start again once every worker has ended (the program run a
// second time in one process, as tests do).
void resumeChildProcesses();

} // namespace platform
