// Reading and replacing whole files.
//
// Every module that writes a file uses writeFileAtomic: the data goes to a
// temporary file in the same folder, which is then renamed over the old one,
// so a failed or interrupted write leaves the old file as it was. A symbolic
// link is written through to its target, and an existing file keeps its
// permissions. A file with more than one hard link, or in a folder that takes
// no new file, is written in place instead, so that every name keeps seeing it. Temporary files
// carry the writer's process id; those left by a writer that was killed are removed by the next
// write of the same target. Pure functions, safe from any thread.
#pragma once

#include <ctime>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <system_error>

namespace platform {

// Replaces (or creates) the file at path with data. Throws std::system_error
// with the system's message; the old file is then untouched. A path that
// exists as something other than a regular file (or a link to one) is
// refused, and so is a file that a plain write could not open (no write
// permission), though the folder would allow a rename.
void writeFileAtomic(const std::string& path, std::string_view data);
// The same, reporting instead of throwing: false and the message in error.
bool writeFileAtomic(const std::string& path, std::string_view data, std::string& error) noexcept;

// A write in place first keeps the whole new text beside the file (named
// after it, ".kestrune-saved" added), or in the user's private folder when
// the file's folder takes no new file, and removes that copy once the file
// holds it; a killed write leaves it behind. Its path for the file at path
// when one exists, else empty.
std::string interruptedSaveCopy(const std::string& path);

// True when path names a regular file (also through links).
bool isRegularFile(const std::string& path);

// The whole content of a regular file. Throws std::system_error; a folder, a
// pipe or a device is refused at once instead of being read.
std::string readRegularFile(const std::string& path);

// Which file a path names and when it last changed (links followed), to
// notice that another program replaced or changed it.
struct FileStamp
{
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    // No program can set it back: a change that restores the modification
    // time still shows here.
    timespec changed{};

    bool operator==(const FileStamp& o) const
    {
        return exists == o.exists && device == o.device && inode == o.inode && size == o.size &&
               modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec &&
               changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec;
    }
};
FileStamp fileStamp(const std::string& path);

} // namespace platform
