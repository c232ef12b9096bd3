#include "platform/process.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <set>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform {

std::vector<Word> splitQuotedWords(std::string_view text)
{
    std::vector<Word> words;
    Word word;
    bool inWord = false;
    bool quoted = false;
    for (char c : text) {
        if (c == '"') {
            quoted = !quoted;
            inWord = true; // "" makes an empty word
            word.quoted = true;
        } else if (!quoted && (c == ' ' || c == '\t' || c == '\n' || c == '\r')) {
            if (inWord) words.push_back(std::move(word));
            word = Word();
            inWord = false;
        } else {
            word.text += c;
            inWord = true;
        }
    }
    if (inWord) words.push_back(std::move(word));
    return words;
}

std::vector<std::string> splitWords(std::string_view text)
{
    std::vector<std::string> words;
    for (Word& w : splitQuotedWords(text))
        words.push_back(std::move(w.text));
    return words;
}

int exitStatusOf(int waitStatus)
{
    if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
    if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
    return -1;
}

namespace {

void closeFd(int& fd)
{
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Process-wide: the children not yet reaped, and whether the program is
// ending. Guarded by childrenLock, which is taken before a child's own lock.
std::mutex childrenLock;
std::set<ChildProcess*> liveChildren;
bool childrenEnding = false;

void forget(ChildProcess* child)
{
    std::lock_guard guard(childrenLock);
    liveChildren.erase(child);
}

} // namespace

void keepOnlyStandardStreams(posix_spawn_file_actions_t* actions)
{
    posix_spawn_file_actions_addclosefrom_np(actions, 3);
}

void endChildProcesses()
{
    std::lock_guard guard(childrenLock);
    childrenEnding = true;
    for (ChildProcess* child : liveChildren)
        child->kill();
}

void resumeChildProcesses()
{
    std::lock_guard guard(childrenLock);
    childrenEnding = false;
}

ChildProcess::~ChildProcess()
{
    if (!reaped_) {
        kill();
        wait();
    }
    forget(this);
    closeFd(outFd_);
    closeFd(errFd_);
}

bool ChildProcess::start(const std::vector<std::string>& argv, const std::string& folder,
                         bool capture)
{
    errno_ = 0;
    out_.clear();
    err_.clear();
    if (argv.empty() || !reaped_) {
        errno_ = EINVAL;
        return false;
    }
    int outPipe[2] = {-1, -1};
    int errPipe[2] = {-1, -1};
    if (capture && (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0)) {
        errno_ = errno;
        for (int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1]})
            if (fd >= 0) ::close(fd);
        return false;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK |
                                        POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setpgroup(&attr, 0);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGCHLD);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    if (capture) {
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
        posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    }
    if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    keepOnlyStandardStreams(&actions);

    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    pid_t child = -1;
    // Started and recorded under the children's lock, so that the end of the
    // program either sees this child or keeps it from starting.
    std::unique_lock children(childrenLock);
    int rc = childrenEnding ? ECANCELED
                            : posix_spawnp(&child, args[0], &actions, &attr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (capture) {
        ::close(outPipe[1]);
        ::close(errPipe[1]);
    }
    if (rc != 0) {
        errno_ = rc;
        if (capture) {
            ::close(outPipe[0]);
            ::close(errPipe[0]);
        }
        return false;
    }
    std::lock_guard guard(lock_);
    pid_ = child;
    reaped_ = false;
    if (capture) {
        outFd_ = outPipe[0];
        errFd_ = errPipe[0];
    }
    liveChildren.insert(this);
    return true;
}

int ChildProcess::wait()
{
    if (pid_ < 0 || reaped_) return -1;
    // Both pipes are drained together, so a child that fills one while we
    // wait on the other never blocks.
    char buf[65536];
    while (outFd_ >= 0 || errFd_ >= 0) {
        pollfd fds[2];
        int n = 0;
        if (outFd_ >= 0) fds[n++] = {outFd_, POLLIN, 0};
        if (errFd_ >= 0) fds[n++] = {errFd_, POLLIN, 0};
        if (::poll(fds, n, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < n; ++i) {
            if (!fds[i].revents) continue;
            ssize_t got = ::read(fds[i].fd, buf, sizeof buf);
            if (got < 0 && errno == EINTR) continue;
            bool isOut = fds[i].fd == outFd_;
            if (got <= 0) {
                closeFd(isOut ? outFd_ : errFd_);
                continue;
            }
            (isOut ? out_ : err_).append(buf, static_cast<size_t>(got));
        }
    }
    closeFd(outFd_);
    closeFd(errFd_);

    // Wait without reaping first: until we reap, the pid cannot be reused,
    // so a kill() racing with us never hits a stranger.
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) != 0 &&
           errno == EINTR) {
    }
    int status = 0;
    {
        std::lock_guard guard(lock_);
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        reaped_ = true;
    }
    forget(this); // after our own lock: the children's lock comes first
    return exitStatusOf(status);
}

void ChildProcess::kill()
{
    std::lock_guard guard(lock_);
    if (pid_ > 0 && !reaped_) ::killpg(pid_, SIGKILL);
}

ProcessResult runProcess(const std::vector<std::string>& argv, const std::string& folder)
{
    ProcessResult result;
    ChildProcess child;
    if (!child.start(argv, folder)) {
        result.errorNumber = child.errorNumber();
        return result;
    }
    result.started = true;
    result.exitStatus = child.wait();
    result.output = child.output();
    result.errorOutput = child.errorOutput();
    return result;
}

} // namespace platform
