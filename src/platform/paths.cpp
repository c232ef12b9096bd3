/*
 * Finds the program's folder and makes paths absolute. The folder set by setProgramFolder() wins
 * in programFolder(); while none is set, the link in /proc is read again on each call.
 */
#include "platform/paths.h"

#include "platform/guarded.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace platform {

namespace {
Guarded<std::string> chosenFolder; // set by tests and start-up, read by any thread
} // namespace

std::string executableFolder()
{
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    return exe.parent_path().string();
}

std::string programFolder()
{
    std::string chosen = chosenFolder.with([](const std::string& folder) { return folder; });
    return chosen.empty() ? executableFolder() : chosen;
}

void setProgramFolder(const std::string& folder)
{
    std::string trimmed = folder;
    // The size test keeps the root folder: "/opt/x//" becomes "/opt/x", while "/" stays.
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    chosenFolder.with([&](std::string& chosen) { chosen = std::move(trimmed); });
}

std::string absolutePath(const std::string& path, const std::string& base)
{
    if (path.empty()) return {};
    fs::path p(path);
    if (p.is_relative()) {
        std::error_code ec;
        fs::path root = base.empty() ? fs::current_path(ec) : fs::path(base);
        p = root / p;
    }
    // With base "/a/b", "../c/" joins to "/a/b/../c/" and ends as "/a/c"; symbolic links are not
    // followed.
    std::string s = p.lexically_normal().string();
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return s;
}

} // namespace platform
