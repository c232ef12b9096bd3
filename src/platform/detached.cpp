/*
 * Forks twice so that the started program is no child of the caller: the middle process opens a
 * new session, forks the program and exits at once, and the caller reaps the middle. A pipe
 * carries the errno of a failed chdir or exec, while a failed second fork shows in the middle's
 * exit status. findProgram is a separate PATH lookup that startDetached does not use.
 */
#include "platform/detached.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform {

int startDetached(const std::vector<std::string>& argv, const std::string& folder)
{
    if (argv.empty() || argv[0].empty()) return EINVAL;
    std::vector<char*> args;
    // Built before the fork, since allocating in the child is not async-signal-safe; the pointers
    // borrow argv's strings.
    args.reserve(argv.size() + 1);
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    // The program reports through this pipe why it could not start; a
    // successful exec closes it unwritten.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return errno;
    const pid_t middle = ::fork();
    if (middle < 0) {
        const int e = errno;
        ::close(report[0]);
        ::close(report[1]);
        return e;
    }
    if (middle == 0) {
        // Only async-signal-safe calls from here on.
        ::setsid();
        const pid_t program = ::fork();
        if (program != 0) ::_exit(program < 0 ? 1 : 0);
        // Blocked and ignored signals would otherwise stay so across exec.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::signal(SIGPIPE, SIG_DFL);
        ::signal(SIGCHLD, SIG_DFL);
        const int devnull = ::open("/dev/null", O_RDONLY);
        // With descriptor 0 closed, open may return 0 itself, which must then stay open.
        if (devnull > 0) {
            ::dup2(devnull, 0);
            ::close(devnull);
        }
        int e = 0;
        // Done before exec, so a relative argv[0] holding '/' is resolved from folder.
        if (!folder.empty() && ::chdir(folder.c_str()) != 0) e = errno;
        if (e == 0) {
            ::execvp(args[0], args.data());
            e = errno;
        }
        [[maybe_unused]] ssize_t n = ::write(report[1], &e, sizeof e);
        ::_exit(127);
    }
    ::close(report[1]);
    int status = 0;
    while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    int e = 0;
    ssize_t got = 0;
    // Blocks until exec or a report; our write end had to be closed first, or end of file would
    // never come.
    while ((got = ::read(report[0], &e, sizeof e)) < 0 && errno == EINTR) {
    }
    ::close(report[0]);
    if (got == static_cast<ssize_t>(sizeof e)) return e;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return ECHILD;
    return 0;
}

std::string findProgram(const std::string& command)
{
    struct stat st;
    auto runnable = [&](const std::string& p) {
        return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
    };
    if (command.empty()) return {};
    if (command.find('/') != std::string::npos)
        return ::stat(command.c_str(), &st) == 0 ? command : "";
    const char* path = std::getenv("PATH");
    const std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    // The <= lets a trailing empty entry count as the current folder: "/bin:" has size 5 and start
    // reaches 5.
    for (std::size_t start = 0; start <= dirs.size();) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        const std::string dir = end > start ? dirs.substr(start, end - start) : ".";
        const std::string candidate = dir + "/" + command;
        if (runnable(candidate)) return candidate;
        start = end + 1;
    }
    return {};
}

} // namespace platform
