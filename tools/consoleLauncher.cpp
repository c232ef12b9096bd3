// consoleLauncher 0 X Y W H 0 PROGRAM [ARGS...]
// (also as one parameter text holding those words)
//
// Runs a program in a terminal window of its own at the given place and
// size (pixels; zeros: the terminal's own choice) and waits for a key once
// it has ended. The terminal is the IDE's terminalpath setting (read from
// settings/editorSettings.ini beside this program), else
// x-terminal-emulator, else xterm. Without a terminal or a display the
// program runs here, without one. The exit code is the program's.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* kInside = "KESTRUNE_LAUNCHER_INSIDE";
constexpr const char* kStatusFile = "KESTRUNE_LAUNCHER_STATUS";

std::string onPath(const std::string& name)
{
    if (name.empty()) return {};
    if (name.find('/') != std::string::npos) return ::access(name.c_str(), X_OK) == 0 ? name : "";
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= dirs.size()) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string candidate = dirs.substr(start, end - start) + "/" + name;
        struct stat st
        {
        };
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return {};
}

// Runs argv to its end; the exit code, 128 + signal, or 127 when it could not start.
int runAndWait(const std::vector<std::string>& argv)
{
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = ::fork();
    if (pid < 0) return 127;
    if (pid == 0) {
        ::execvp(args[0], args.data());
        std::fprintf(stderr, "%s: %s\n", args[0], std::strerror(errno));
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return 1;
}

std::string trimmed(const std::string& s)
{
    auto b = s.find_first_not_of(" \t\r\n\xEF\xBB\xBF");
    if (b == std::string::npos) return {};
    auto e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// The terminalpath setting of the IDE beside this program.
std::string terminalSetting(const std::string& programFolder)
{
    std::ifstream in(programFolder + "/settings/editorSettings.ini");
    std::string line;
    while (std::getline(in, line)) {
        auto eq = line.find('=');
        if (eq != std::string::npos && trimmed(line.substr(0, eq)) == "terminalpath")
            return trimmed(line.substr(eq + 1));
    }
    return {};
}

int number(const char* text)
{
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    return end && *end == '\0' ? static_cast<int>(v) : 0;
}

} // namespace

// One parameter text holding every word: split at blanks, double quotes
// grouping, nothing expanded.
std::vector<std::string> splitWords(const std::string& text)
{
    std::vector<std::string> out;
    std::string word;
    bool inWord = false, quoted = false;
    for (char c : text) {
        if (c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if (!quoted && (c == ' ' || c == '\t')) {
            if (inWord) out.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) out.push_back(word);
    return out;
}

int main(int argc, char** argv)
{
    std::vector<std::string> given(argv, argv + argc);
    if (argc == 2) {
        given.resize(1);
        for (auto& w : splitWords(argv[1]))
            given.push_back(w);
    }
    std::vector<char*> pointers;
    for (auto& w : given)
        pointers.push_back(w.data());
    pointers.push_back(nullptr);
    argc = static_cast<int>(given.size());
    argv = pointers.data();
    if (argc < 8) {
        std::fprintf(stderr, "usage: consoleLauncher 0 X Y W H 0 PROGRAM [ARGS...]\n");
        return 2;
    }
    const int x = number(argv[2]), y = number(argv[3]), w = number(argv[4]), h = number(argv[5]);
    std::vector<std::string> program(argv + 7, argv + argc);

    if (std::getenv(kInside)) {
        const int code = runAndWait(program);
        if (const char* file = std::getenv(kStatusFile)) std::ofstream(file) << code << "\n";
        std::cout << "\n---- exit code " << code << ", press Enter to close ----" << std::flush;
        std::string line;
        std::getline(std::cin, line);
        return code;
    }

    char self[4096] = {};
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    const std::string selfPath = n > 0 ? std::string(self, static_cast<std::size_t>(n)) : argv[0];

    std::string terminal;
    if (std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY")) {
        terminal = onPath(terminalSetting(selfPath.substr(0, selfPath.find_last_of('/'))));
        if (terminal.empty()) terminal = onPath("x-terminal-emulator");
        if (terminal.empty()) terminal = onPath("xterm");
    }
    if (terminal.empty()) return runAndWait(program);

    char status[] = "/tmp/kestrune-launcher-XXXXXX";
    const int fd = ::mkstemp(status);
    if (fd >= 0) ::close(fd);
    std::vector<std::string> command{terminal};
    if (terminal.size() >= 5 && terminal.compare(terminal.size() - 5, 5, "xterm") == 0 && w > 0 &&
        h > 0)
        command.insert(command.end(),
                       {"-geometry", std::to_string(w / 8) + "x" + std::to_string(h / 16) + "+" +
                                         std::to_string(x) + "+" + std::to_string(y)});
    command.push_back("-e");
    command.push_back(selfPath);
    command.insert(command.end(), argv + 1, argv + argc);
    ::setenv(kInside, "1", 1);
    if (fd >= 0) ::setenv(kStatusFile, status, 1);
    int code = runAndWait(command);
    if (fd >= 0) {
        std::ifstream in(status);
        int inner = 0;
        if (in >> inner) code = inner;
        ::unlink(status);
    }
    return code;
}
