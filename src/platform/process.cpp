/*
 * Splits command texts into words, keeps the tail of a program's output, and runs child processes
 * from start to reaping. start() builds the pipes and spawns the child under a process-wide lock,
 * which also records it in the set that endChildProcesses() kills. A collected child is then
 * drained by wait(); a piped one is driven through writeInput(), waitReadable() and readSome()
 * until closeAndWait(). Both ways end in reap(), which collects the status and takes the child out
 * of the set. Where both locks are held, the set's lock is taken before the child's own.
 */
#include "platform/process.h"
#include "platform/expect.h"
#include "platform/guarded.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <set>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace platform {

// A quote switches grouping on or off without ending the word, so a"b c" gives the one word "ab
// c", marked quoted. A quote left open groups up to the end of the text, blanks included.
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

// Only the first character counts: "-n" becomes "./-n", which names the same file, while "dir/-n"
// is left alone.
std::string pathArgument(const std::string& path)
{
    return !path.empty() && path.front() == '-' ? "./" + path : path;
}

// A longestLine_ of 0 would keep the breaking loop in add() running forever, hence the minimum of
// 1.
OutputTail::OutputTail(std::size_t maxLines, std::size_t maxBytes, std::size_t longestLine)
    : maxLines_(std::max<std::size_t>(maxLines, 1)), maxBytes_(maxBytes),
      longestLine_(std::max<std::size_t>(longestLine, 1))
{
}

// The extra byte per line stands for the line feed that take() puts between lines. The newest line
// stays even when it alone exceeds maxBytes_, so the tail is never emptied here. With maxLines_ 2,
// a third line drops the first and raises dropped_ to 1.
void OutputTail::push(std::string line)
{
    bytes_ += line.size() + 1;
    lines_.push_back(std::move(line));
    while (lines_.size() > 1 && (lines_.size() > maxLines_ || bytes_ > maxBytes_)) {
        bytes_ -= lines_.front().size() + 1;
        lines_.pop_front();
        ++dropped_;
    }
}

// Text after the last line end waits in the stream's partial_ for the next call. "ab\r" followed
// by "\ncd\n" gives "ab" and "cd": the first call sets afterCr_, and the second skips the line
// feed, which would otherwise add an empty line.
void OutputTail::add(int stream, std::string_view bytes)
{
    const int s = stream == 0 ? 0 : 1;
    std::string& part = partial_[s];
    std::size_t k = 0;
    if (afterCr_[s] && !bytes.empty() && bytes.front() == '\n') k = 1; // CR LF split by a read
    afterCr_[s] = false;
    while (k < bytes.size()) {
        const std::size_t end = bytes.find_first_of("\r\n", k);
        if (end == std::string_view::npos) {
            part.append(bytes.substr(k));
            break;
        }
        part.append(bytes.substr(k, end - k));
        push(std::exchange(part, {}));
        k = end + 1;
        if (bytes[end] == '\r') {
            if (k == bytes.size())
                afterCr_[s] = true;
            else if (bytes[k] == '\n')
                ++k;
        }
    }
    // Output without line ends (a program printing one endless line) is
    // broken into lines, as a terminal wraps it.
    while (part.size() >= longestLine_) {
        // With longestLine_ 4, an unended "abcdefghij" yields "abcd" and "efgh", and "ij" stays
        // partial.
        push(part.substr(0, longestLine_));
        part.erase(0, longestLine_);
    }
}

// Call it once the output has ended and before take(), which leaves partial text out.
void OutputTail::finish()
{
    for (std::string& part : partial_)
        if (!part.empty()) push(std::exchange(part, {}));
    afterCr_[0] = afterCr_[1] = false;
}

std::string OutputTail::take(std::size_t& dropped)
{
    std::string text;
    // bytes_ counts a line feed for each line, one more than the join needs, so the text does not
    // grow again.
    text.reserve(bytes_);
    for (const std::string& line : lines_) {
        // The address test matters when the first line is empty: "" and "b" must give "\nb",
        // though text is still empty at the second line.
        if (!text.empty() || &line != &lines_.front()) text += '\n';
        text += line;
    }
    dropped = std::exchange(dropped_, 0);
    lines_.clear();
    bytes_ = 0;
    return text;
}

// A child ended by SIGKILL (9) gives 137. A status that is neither an exit nor a death by signal
// gives -1.
int exitStatusOf(int waitStatus)
{
    if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
    if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
    return -1;
}

namespace {

// Setting -1 makes a second call harmless; otherwise it could close an unrelated descriptor that
// has since been given the same number.
void closeFd(int& fd)
{
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Process-wide: the children not yet reaped, and whether the program is
// ending. Their lock is taken before a child's own lock.
struct Children
{
    // Not owned: a child enters in start() and leaves in reap() or its destructor.
    std::set<ChildProcess*> live;
    bool ending = false;
};
// Never destroyed: a static elsewhere (the debugger's panel) may still hold a
// running child when exit() runs the destructors, as Qt calls it when the
// display goes away.
Guarded<Children>& children()
{
    static auto* all = new Guarded<Children>;
    return *all;
}

void forget(ChildProcess* child)
{
    children().with([&](Children& c) { c.live.erase(child); });
}

} // namespace

// The lock is held through the loop, so a child being destroyed on another thread waits in
// forget() and its pointer stays valid here. The children are killed but not reaped; that is left
// to their owners.
void endChildProcesses()
{
    const auto c = children().lock();
    c->ending = true;
    for (ChildProcess* child : c->live)
        child->kill();
}

void resumeChildProcesses()
{
    children().with([](Children& c) { c.ending = false; });
}

// Killing comes first, or the wait would last as long as the child cares to run.
ChildProcess::~ChildProcess()
{
    if (!reaped_) {
        kill();
        closeAndWait();
    }
    forget(this);
    for (int* fd : {&inFd_, &outFd_, &errFd_, &terminalFd_, &wakeFd_})
        closeFd(*fd);
}

bool ChildProcess::start(const std::vector<std::string>& argv, const std::string& folder,
                         bool capture)
{
    StartOptions options;
    options.folder = folder;
    options.streams = capture ? Streams::Collected : Streams::Inherited;
    return start(argv, options);
}

namespace {

// A pseudo-terminal's master side, read without waiting; -1 when none could
// be opened.
int openTerminal(std::string& name)
{
    name.clear();
    // O_NOCTTY keeps the new terminal from becoming this process's controlling terminal.
    int fd = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    char path[128];
    if (::grantpt(fd) != 0 || ::unlockpt(fd) != 0 || ::ptsname_r(fd, path, sizeof path) != 0 ||
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK) != 0) {
        ::close(fd);
        return -1;
    }
    name = path;
    return fd;
}

// The present flags are read first, because F_SETFL replaces them all.
bool setNonBlocking(int fd)
{
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

} // namespace

bool ChildProcess::start(const std::vector<std::string>& argv, const StartOptions& options)
{
    errno_ = 0;
    out_.clear();
    err_.clear();
    // reaped_ starts out true, so a first start passes; afterwards the object can be used again
    // once its child has been reaped.
    if (argv.empty() || !KESTRUNE_EXPECT(reaped_)) { // one child at a time
        errno_ = EINVAL;
        return false;
    }
    for (int* fd : {&inFd_, &outFd_, &errFd_, &terminalFd_, &wakeFd_})
        closeFd(*fd);
    terminalName_.clear();
    streams_ = options.streams;

    // With -1 marking what is not open, closePipes() can be called at any stage, even when only
    // some of the pipes were made.
    int inPipe[2] = {-1, -1};
    int outPipe[2] = {-1, -1};
    int errPipe[2] = {-1, -1};
    auto closePipes = [&] {
        for (int* fd : {&inPipe[0], &inPipe[1], &outPipe[0], &outPipe[1], &errPipe[0], &errPipe[1]})
            closeFd(*fd);
    };
    const bool piped = streams_ == Streams::Piped;
    if ((streams_ != Streams::Inherited &&
         (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0)) ||
        (piped && ::pipe2(inPipe, O_CLOEXEC) != 0)) {
        errno_ = errno;
        closePipes();
        return false;
    }
    // A failure here does not stop the start: the name stays empty and the descriptor -1.
    if (options.terminal) terminalFd_ = openTerminal(terminalName_);
    // Only the draining loop of wait() listens to this descriptor, so other modes need none.
    // Should it fail to open, -1 keeps it out of the poll.
    int wake = streams_ == Streams::Collected ? ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK) : -1;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK |
                                        POSIX_SPAWN_SETSIGDEF);
    // Group 0 means a new group numbered by the child's own pid, which is why kill() can pass pid_
    // to killpg().
    posix_spawnattr_setpgroup(&attr, 0);
    sigset_t none;
    sigemptyset(&none);
    // Blocked and ignored signals outlast an exec. The empty mask and the defaults below keep this
    // process's settings, such as the SIGPIPE block in writeInput(), from reaching the child.
    posix_spawnattr_setsigmask(&attr, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGCHLD);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    if (piped)
        posix_spawn_file_actions_adddup2(&actions, inPipe[0], 0);
    else if (streams_ == Streams::Collected)
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (streams_ != Streams::Inherited) {
        // The copies at 1 and 2 do not carry the close-on-exec flag of the pipe ends, so they
        // survive into the program.
        posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
        posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    }
    if (!options.folder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, options.folder.c_str());
    // Whatever else this process has open (descriptors that a library opened
    // without close-on-exec, or that we inherited) stays out of the child.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);

    // The pointers refer to argv's own strings, which outlive the spawn call; the list must end
    // with a null pointer.
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    pid_t child = -1;
    // Started and recorded under the children's lock, so that the end of the
    // program either sees this child or keeps it from starting.
    const auto known = children().lock();
    // What errorNumber() reports when the program is ending and no spawn is tried.
    int rc = ECANCELED;
    if (!known->ending)
        rc = options.searchPath
                 ? posix_spawnp(&child, args[0], &actions, &attr, args.data(), environ)
                 : posix_spawn(&child, args[0], &actions, &attr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // The child's ends are its own now.
    closeFd(inPipe[0]);
    // A write end left open here would keep the pipe from ever reporting its end, and wait() would
    // not return after the child has gone.
    closeFd(outPipe[1]);
    closeFd(errPipe[1]);
    // The spawn functions return the error number itself instead of setting errno.
    if (rc != 0) {
        errno_ = rc;
        closePipes();
        closeFd(terminalFd_);
        closeFd(wake);
        terminalName_.clear();
        return false;
    }
    // Taken while the children's lock is still held; a kill() from another thread sees either no
    // child or the complete new state.
    std::lock_guard guard(lock_);
    wakeFd_ = wake;
    pid_ = child;
    reaped_ = false;
    inFd_ = inPipe[1];
    outFd_ = outPipe[0];
    errFd_ = errPipe[0];
    // Reads of a child talked to never wait; its input is written whole.
    if (piped) {
        setNonBlocking(outFd_);
        setNonBlocking(errFd_);
    }
    known->live.insert(this);
    return true;
}

int ChildProcess::wait()
{
    return wait([this](ChildStream stream, std::string_view bytes) {
        (stream == ChildStream::Output ? out_ : err_).append(bytes);
    });
}

int ChildProcess::wait(const OutputSink& sink)
{
    // A second wait returns -1 here, because the status can be collected only once.
    if (pid_ < 0 || reaped_) return -1;
    // Only collected output is drained; a piped child's unread output is dropped by reap().
    if (streams_ != Streams::Collected) return reap();
    // Both pipes are drained together, so a child that fills one while we
    // wait on the other never blocks.
    char buf[65536];
    bool killed = false;
    while (!killed && (outFd_ >= 0 || errFd_ >= 0)) {
        // Rebuilt each round, as a pipe that has ended is closed and must drop out. The wake
        // descriptor comes last, so pipes ready in the same round are still read once.
        pollfd fds[3];
        int n = 0;
        if (outFd_ >= 0) fds[n++] = {outFd_, POLLIN, 0};
        if (errFd_ >= 0) fds[n++] = {errFd_, POLLIN, 0};
        if (wakeFd_ >= 0) fds[n++] = {wakeFd_, POLLIN, 0};
        if (::poll(fds, n, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < n; ++i) {
            if (!fds[i].revents) continue;
            if (fds[i].fd == wakeFd_) {
                killed = true;
                continue;
            }
            ssize_t got = ::read(fds[i].fd, buf, sizeof buf);
            if (got < 0 && errno == EINTR) continue;
            bool isOut = fds[i].fd == outFd_;
            // An end or a read error closes this pipe alone; the loop goes on until the other one
            // ends too.
            if (got <= 0) {
                closeFd(isOut ? outFd_ : errFd_);
                continue;
            }
            sink(isOut ? ChildStream::Output : ChildStream::Error,
                 std::string_view(buf, static_cast<size_t>(got)));
        }
    }
    return reap();
}

int ChildProcess::closeAndWait()
{
    if (pid_ < 0 || reaped_) {
        for (int* fd : {&inFd_, &outFd_, &errFd_, &terminalFd_})
            closeFd(*fd);
        return -1;
    }
    return reap();
}

// Our ends are closed before waiting: a child blocked on a full output pipe gets a write error,
// and one reading its input sees the end, so neither holds up the wait.
int ChildProcess::reap()
{
    for (int* fd : {&inFd_, &outFd_, &errFd_, &terminalFd_})
        closeFd(*fd);
    // Wait without reaping first: until we reap, the pid cannot be reused,
    // so a kill() racing with us never hits a stranger.
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) != 0 &&
           errno == EINTR) {
    }
    int status = 0;
    {
        // The child has already ended, so waitpid() returns at once and a kill() on another thread
        // is not held up. reaped_ changes under the same lock, and from then on the pid is no
        // longer signalled.
        std::lock_guard guard(lock_);
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        reaped_ = true;
        closeFd(wakeFd_); // under the lock: kill() writes to it
    }
    forget(this); // after our own lock: the children's lock comes first
    return exitStatusOf(status);
}

void ChildProcess::kill()
{
    // The lock keeps the child from being reaped between the test and the signals, so pid_ still
    // belongs to it.
    std::lock_guard guard(lock_);
    if (pid_ <= 0 || reaped_) return;
    ::killpg(pid_, SIGKILL);
    // Also when it has left its group.
    ::kill(pid_, SIGKILL);
    // An eventfd takes an 8-byte number. Nothing reads it back, so it stays readable and wakes
    // wait() even when the kill came before the poll.
    if (wakeFd_ >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(wakeFd_, &one, sizeof one);
    }
}

void ChildProcess::signal(int signalNumber)
{
    std::lock_guard guard(lock_);
    if (pid_ > 0 && !reaped_) ::kill(pid_, signalNumber);
}

bool ChildProcess::running() const
{
    std::lock_guard guard(lock_);
    return pid_ > 0 && !reaped_;
}

// The input pipe is a blocking one, so this waits while the pipe is full. A write may take only
// part of the bytes; the loop sends the rest.
bool ChildProcess::writeInput(std::string_view bytes)
{
    if (inFd_ < 0) {
        errno_ = EBADF;
        return false;
    }
    // A child that stopped reading would end this process with SIGPIPE: the
    // signal is held back on this thread and one raised by the write taken.
    sigset_t pipeSignal, before, pending;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &pipeSignal, &before);
    sigpending(&pending);
    // A SIGPIPE that was pending before is not ours to take, so it is left for its receiver.
    const bool alreadyPending = sigismember(&pending, SIGPIPE) == 1;
    bool ok = true;
    std::size_t off = 0;
    while (off < bytes.size()) {
        ssize_t n = ::write(inFd_, bytes.data() + off, bytes.size() - off);
        if (n < 0) {
            if (errno == EINTR) continue;
            errno_ = errno;
            ok = false;
            break;
        }
        off += static_cast<std::size_t>(n);
    }
    // The signal must be taken before the old mask returns, or it would be delivered then. The
    // zero timeout keeps this from waiting when none is pending.
    if (!ok && errno_ == EPIPE && !alreadyPending) {
        const timespec now{0, 0};
        while (::sigtimedwait(&pipeSignal, nullptr, &now) < 0 && errno == EINTR) {
        }
    }
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return ok;
}

int ChildProcess::fdOf(ChildStream stream) const
{
    switch (stream) {
    case ChildStream::Output:
        return outFd_;
    case ChildStream::Error:
        return errFd_;
    case ChildStream::Terminal:
        return terminalFd_;
    }
    return -1;
}

// poll() skips negative descriptors, so closed streams simply stay not ready. A wait cut short by
// a signal returns true with nothing set, and the caller just waits again.
bool ChildProcess::waitReadable(int timeoutMs, bool withTerminal, ChildReadiness& ready)
{
    ready = ChildReadiness();
    pollfd fds[3] = {{outFd_, POLLIN, 0}, {errFd_, POLLIN, 0}, {terminalFd_, POLLIN, 0}};
    const int n = withTerminal ? 3 : 2;
    if (::poll(fds, n, timeoutMs) < 0) return errno == EINTR;
    // A hang-up counts as ready, so that the caller goes on to readSome() and gets the 0 that
    // marks the end.
    ready.output = fds[0].revents & (POLLIN | POLLHUP);
    ready.error = fds[1].revents & POLLIN;
    if (withTerminal) {
        ready.terminal = fds[2].revents & POLLIN;
        // The terminal reports a hang-up while no program holds it open.
        ready.terminalGone = (fds[2].revents & (POLLHUP | POLLERR | POLLNVAL)) && !ready.terminal;
    }
    return true;
}

// Takes at most 4096 bytes a call, and leaves the text untouched at the end or on an error.
long ChildProcess::readSome(ChildStream stream, std::string& into)
{
    const int fd = fdOf(stream);
    if (fd < 0) {
        errno = EBADF;
        return -1;
    }
    char buf[4096];
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) into.append(buf, static_cast<std::size_t>(n));
    return static_cast<long>(n);
}

// When the start fails, exitStatus keeps its -1 and errorNumber tells why.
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
