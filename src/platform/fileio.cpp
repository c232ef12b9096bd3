#include "platform/fileio.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform {
namespace {

[[noreturn]] void fail(int err, const std::string& what)
{
    throw std::system_error(err, std::generic_category(), what);
}

std::string folderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Follows a chain of symbolic links to the path that is really written.
std::string resolveLinks(std::string path)
{
    for (int depth = 0; depth < 40; ++depth) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        std::string target(PATH_MAX, '\0');
        const ssize_t n = readlink(path.c_str(), target.data(), target.size());
        if (n < 0) fail(errno, "cannot read link " + path);
        target.resize(static_cast<size_t>(n));
        path = target.starts_with('/') ? target : folderOf(path) + "/" + target;
    }
    fail(ELOOP, path);
}

// The process umask, read without changing it (umask() would race with
// other threads creating files).
mode_t currentUmask()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("Umask:"))
            return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
    return 022;
}

class FileDescriptor
{
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

void writeAll(int fd, std::string_view data, off_t offset, const std::string& target)
{
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n =
            ::pwrite(fd, data.data() + done, data.size() - done, offset + static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(errno, "cannot write " + target);
        }
        done += static_cast<size_t>(n);
    }
}

// The new text goes into the file itself. Its room is taken first, so that a
// full disk or a size limit fails before any old byte is changed; touched
// tells whether the failure came after that.
void writeInPlace(int fd, std::string_view data, const std::string& target, bool& touched)
{
    touched = false;
    if (!data.empty()) {
        const int r = ::posix_fallocate(fd, 0, static_cast<off_t>(data.size()));
        if (r != 0 && r != EOPNOTSUPP && r != ENOSYS && r != EINVAL)
            fail(r, "cannot write " + target);
    }
    touched = true;
    writeAll(fd, data, 0, target);
    if (::ftruncate(fd, static_cast<off_t>(data.size())) != 0)
        fail(errno, "cannot write " + target);
    if (::fsync(fd) != 0) fail(errno, "cannot write " + target);
}

// Temporary files of a target are named "." + its name + ".kestrune-" + the
// writer's process id + "-" + six letters, so that ours are known again.
constexpr std::string_view kTempMark = ".kestrune-";
constexpr size_t kTempNameRoom = 200; // a long name still leaves room for the rest

std::string baseOf(const std::string& target)
{
    const auto slash = target.rfind('/');
    return slash == std::string::npos ? target : target.substr(slash + 1);
}

std::string tempPrefix(const std::string& target)
{
    return "." + baseOf(target).substr(0, kTempNameRoom) + std::string(kTempMark);
}

// Where a write in place keeps the whole new text while the file itself is
// half old, half new; beside the file, under a name the user can see.
std::string savedCopyOf(const std::string& target)
{
    return folderOf(target) + "/" + baseOf(target).substr(0, kTempNameRoom) + ".kestrune-saved";
}

void syncFolder(const std::string& folder)
{
    FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0) ::fsync(dir.get());
}

bool isPrivateFolder(const std::string& folder)
{
    struct stat st;
    return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 077) == 0;
}

// A folder of this user's that nobody else may enter, for the copy of a file
// whose own folder takes no new file; empty without one.
std::string privateFolder()
{
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        if (isPrivateFolder(runtime)) return runtime;
    const char* tmp = std::getenv("TMPDIR");
    const std::string folder =
        std::string(tmp && *tmp ? tmp : "/tmp") + "/kestrune-" + std::to_string(::geteuid());
    ::mkdir(folder.c_str(), 0700);
    return isPrivateFolder(folder) ? folder : std::string();
}

std::string privateCopyOf(const std::string& target)
{
    const std::string folder = privateFolder();
    if (folder.empty()) return {};
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : target)
        h = (h ^ c) * 1099511628211ull;
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(h));
    return folder + "/saved-" + hash + "-" + baseOf(target).substr(0, 100);
}

void removeStaleTemps(const std::string& folder, const std::string& prefix);

// The whole text under the name saved, in saved's folder: written to a
// temporary file first, so that the name only ever holds a whole copy.
void keepWholeCopy(const std::string& saved, std::string_view data, mode_t mode,
                   const std::string& target)
{
    const std::string folder = folderOf(saved);
    removeStaleTemps(folder, tempPrefix(saved));
    std::string temp = folder + "/" + tempPrefix(saved) + std::to_string(::getpid()) + "-XXXXXX";
    FileDescriptor fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (fd.get() < 0) fail(errno, "cannot keep a copy of " + target + " in " + folder);
    try {
        if (::fchmod(fd.get(), mode) != 0) fail(errno, "cannot set permissions of " + temp);
        writeAll(fd.get(), data, 0, target);
        if (::fsync(fd.get()) != 0) fail(errno, "cannot write " + temp);
        if (::close(fd.release()) != 0) fail(errno, "cannot write " + temp);
        if (::rename(temp.c_str(), saved.c_str()) != 0)
            fail(errno, "cannot keep a copy of " + target + " in " + folder);
    } catch (...) {
        ::unlink(temp.c_str());
        throw;
    }
    syncFolder(folder);
}

// The text written into the file itself, while a whole copy under the name
// saved stands for it; the copy goes once the file holds the text.
void writeInPlaceBehindCopy(int fd, std::string_view data, const std::string& target,
                            const std::string& saved)
{
    bool touched = false;
    try {
        writeInPlace(fd, data, target, touched);
    } catch (const std::system_error& e) {
        if (!touched) {
            ::unlink(saved.c_str());
            throw;
        }
        throw std::system_error(e.code(), std::string(e.what()) +
                                              "; the text being saved is kept whole in " + saved);
    }
}

void removeCopy(const std::string& saved);

// A write in place with a whole copy beside the file, or where this user may
// write when the file's folder takes no new file, or with none when neither
// can be had.
void writeInPlaceSafely(int fd, std::string_view data, mode_t mode, const std::string& target)
{
    std::string saved = savedCopyOf(target);
    try {
        keepWholeCopy(saved, data, mode, target);
    } catch (const std::system_error& e) {
        if (e.code().value() != EACCES && e.code().value() != EPERM) throw;
        saved = privateCopyOf(target);
        try {
            if (!saved.empty()) keepWholeCopy(saved, data, mode, target);
        } catch (const std::system_error&) {
            saved.clear();
        }
    }
    if (saved.empty()) {
        bool touched = false;
        writeInPlace(fd, data, target, touched);
        return;
    }
    writeInPlaceBehindCopy(fd, data, target, saved);
    removeCopy(saved);
}

// Removes the copy an interrupted write in place left, now outdated.
void removeCopy(const std::string& saved)
{
    struct stat copy;
    if (!saved.empty() && ::lstat(saved.c_str(), &copy) == 0 && S_ISREG(copy.st_mode) &&
        copy.st_uid == ::geteuid() && ::unlink(saved.c_str()) == 0)
        syncFolder(folderOf(saved));
}

// Removes what a write killed midway left beside the target: our temporary
// files whose writer no longer runs.
void removeStaleTemps(const std::string& folder, const std::string& prefix)
{
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    const pid_t self = ::getpid();
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (!name.starts_with(prefix)) continue;
        const std::string_view rest = name.substr(prefix.size());
        const size_t dash = rest.find('-');
        if (dash == 0 || dash == std::string_view::npos || rest.size() != dash + 7) continue;
        pid_t pid = 0;
        const auto [end, ec] = std::from_chars(rest.data(), rest.data() + dash, pid);
        if (ec != std::errc() || end != rest.data() + dash || pid <= 0 || pid == self) continue;
        if (::kill(pid, 0) == 0 || errno != ESRCH) continue; // its writer may still be at work
        const std::string full = folder + "/" + std::string(name);
        struct stat st;
        if (::lstat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid())
            ::unlink(full.c_str());
    }
    ::closedir(dir);
}

} // namespace

void writeFileAtomic(const std::string& path, std::string_view data)
{
    if (path.empty()) fail(ENOENT, "empty path");
    const std::string target = resolveLinks(path);
    struct stat old;
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode))
        fail(S_ISDIR(old.st_mode) ? EISDIR : EINVAL, target + " is not a regular file");
    const std::string folder = folderOf(target);
    const std::string prefix = tempPrefix(target);
    removeStaleTemps(folder, prefix);
    // What a plain write would refuse (no write permission, a read-only
    // mount) is refused here too, though the rename alone would pass.
    FileDescriptor file(
        exists ? ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK) : -1);
    if (exists && file.get() < 0) fail(errno, "cannot write " + target);
    // Every name of a hard-linked file must see the new text.
    const bool inPlace = exists && old.st_nlink > 1;

    const mode_t mode = exists ? (old.st_mode & 07777) : (0666 & ~currentUmask());
    if (inPlace) {
        writeInPlaceSafely(file.get(), data, mode, target);
        return;
    }

    std::string temp = folder + "/" + prefix + std::to_string(::getpid()) + "-XXXXXX";
    FileDescriptor fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (fd.get() < 0) {
        const int err = errno;
        // A folder that takes no new file still lets its files be written.
        if (exists && (err == EACCES || err == EPERM)) {
            writeInPlaceSafely(file.get(), data, mode, target);
            return;
        }
        fail(err, "cannot create a file beside " + target);
    }

    try {
        if (exists && ::fchown(fd.get(), old.st_uid, old.st_gid) != 0) {
            // Keeping the owner needs privileges; the permissions still hold.
        }
        if (::fchmod(fd.get(), mode) != 0) fail(errno, "cannot set permissions of " + temp);
        writeAll(fd.get(), data, 0, target);
        if (::fsync(fd.get()) != 0) fail(errno, "cannot write " + target);
        if (::close(fd.release()) != 0) fail(errno, "cannot write " + target);
        if (::rename(temp.c_str(), target.c_str()) != 0) fail(errno, "cannot replace " + target);
    } catch (...) {
        ::unlink(temp.c_str());
        throw;
    }
    // Make the rename itself durable; a failure here loses nothing.
    syncFolder(folder);
    removeCopy(savedCopyOf(target));
    removeCopy(privateCopyOf(target));
}

std::string interruptedSaveCopy(const std::string& path)
{
    try {
        if (path.empty()) return {};
        const std::string target = resolveLinks(path);
        for (const std::string& saved : {savedCopyOf(target), privateCopyOf(target)})
            if (!saved.empty() && isRegularFile(saved)) return saved;
        return {};
    } catch (const std::exception&) {
        return {};
    }
}

bool writeFileAtomic(const std::string& path, std::string_view data, std::string& error) noexcept
{
    try {
        writeFileAtomic(path, data);
        return true;
    } catch (const std::exception& e) {
        error = e.what();
    } catch (...) {
        error = "cannot write " + path;
    }
    return false;
}

bool isRegularFile(const std::string& path)
{
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string readRegularFile(const std::string& path)
{
    // Non-blocking open so that a pipe without a writer cannot hang us.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) fail(errno, "cannot open " + path);
    struct stat st;
    if (::fstat(fd.get(), &st) != 0) fail(errno, "cannot read " + path);
    if (!S_ISREG(st.st_mode))
        fail(S_ISDIR(st.st_mode) ? EISDIR : EINVAL, path + " is not a regular file");
    std::string data;
    data.reserve(static_cast<size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(errno, "cannot read " + path);
        }
        if (n == 0) break;
        data.append(buffer, static_cast<size_t>(n));
    }
    return data;
}

FileStamp fileStamp(const std::string& path)
{
    FileStamp stamp;
    struct stat st;
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return stamp;
    stamp.exists = true;
    stamp.device = st.st_dev;
    stamp.inode = st.st_ino;
    stamp.size = st.st_size;
    stamp.modified = st.st_mtim;
    stamp.changed = st.st_ctim;
    return stamp;
}

} // namespace platform
