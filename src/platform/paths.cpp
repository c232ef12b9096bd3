#include "platform/paths.h"

#include <filesystem>
#include <mutex>

namespace fs = std::filesystem;

namespace platform {

namespace {
std::mutex folderLock; // guards chosenFolder
std::string chosenFolder;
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
    {
        std::lock_guard guard(folderLock);
        if (!chosenFolder.empty()) return chosenFolder;
    }
    return executableFolder();
}

void setProgramFolder(const std::string& folder)
{
    std::lock_guard guard(folderLock);
    chosenFolder = folder;
    while (chosenFolder.size() > 1 && chosenFolder.back() == '/')
        chosenFolder.pop_back();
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
    std::string s = p.lexically_normal().string();
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return s;
}

} // namespace platform
