#include "platform/shellOpen.h"

#include "platform/detached.h"
#include "platform/process.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

int shellOpen(const std::string& file, const std::string& parameters, const std::string& folder)
{
    if (file.empty()) return -2;
    struct stat st
    {
    };
    if (!folder.empty() && (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) return -2;

    // A relative file is looked for in the folder it is opened in.
    std::string path = file;
    if (file.front() != '/' && !folder.empty()) path = folder + "/" + file;
    bool exists = ::stat(path.c_str(), &st) == 0;
    bool bareName = file.find('/') == std::string::npos;

    std::vector<std::string> argv;
    if (exists && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0) {
        // The file itself, never a program of that name on PATH.
        argv.push_back(bareName && path == file ? "./" + path : path);
        for (auto& w : splitWords(parameters))
            argv.push_back(std::move(w));
    } else if (exists) {
        argv = {"xdg-open", pathArgument(path)};
    } else if (bareName) {
        // A bare program name is found on PATH, as the desktop shell does.
        argv.push_back(file);
        for (auto& w : splitWords(parameters))
            argv.push_back(std::move(w));
    } else {
        return -2;
    }

    ChildProcess child;
    if (!child.start(argv, folder, false)) {
        int e = child.errorNumber();
        if (argv[0] == "xdg-open") return -1;
        return (e == ENOENT || e == ENOTDIR) ? -2 : -1;
    }
    int status = child.wait();
    if (argv[0] == "xdg-open" && status != 0) return -1;
    return 1;
}

bool openWithDesktop(const std::string& path, std::string& error)
{
    const std::string opener = findProgram("xdg-open");
    if (opener.empty()) {
        error = "xdg-open is not installed, so " + path +
                " cannot be opened with the program for its type.";
        return false;
    }
    // Detached: the handler may keep running for as long as the user likes.
    if (startDetached({opener, pathArgument(path)}) != 0) {
        error = "xdg-open could not be started for " + path + ".";
        return false;
    }
    return true;
}

} // namespace platform
