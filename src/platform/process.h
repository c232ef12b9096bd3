// Starting programs without a shell: an argument vector, both pipes drained,
// the child in its own process group so that stopping it stops its children.
#pragma once

#include <mutex>
#include <spawn.h>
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

// Exit status as a shell reports it: the exit code, or 128 + signal.
int exitStatusOf(int waitStatus);

class ChildProcess
{
public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    // A child still running when its owner goes is killed and reaped.
    ~ChildProcess();

    // Starts argv[0] (searched on PATH when it holds no '/') in the folder
    // (empty: the current one). With capture the child's output and error
    // output are collected; without it they go where ours go. Returns false
    // with errorNumber() set when the program could not be started.
    bool start(const std::vector<std::string>& argv, const std::string& folder = {},
               bool capture = true);

    // Drains the pipes until both close, then reaps the child. Returns the
    // exit status (see exitStatusOf); -1 when nothing was started.
    int wait();

    // Kills the whole process group; safe from another thread while wait()
    // runs, and a no-op once the child was reaped.
    void kill();

    pid_t pid() const { return pid_; }
    int errorNumber() const { return errno_; }
    const std::string& output() const { return out_; }
    const std::string& errorOutput() const { return err_; }

private:
    std::mutex lock_; // guards pid_/reaped_ between wait() and kill()
    pid_t pid_ = -1;
    bool reaped_ = true;
    int errno_ = 0;
    int outFd_ = -1;
    int errFd_ = -1;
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
// The file actions that every start adds last: the child keeps only its
// standard streams, whatever else this process has open (descriptors that a
// library opened without close-on-exec, or that we inherited).
void keepOnlyStandardStreams(posix_spawn_file_actions_t* actions);

} // namespace platform
