// Reading and replacing whole files.
//
// Every module that writes a file uses writeFileAtomic: the data goes to a
// temporary file in the same folder, which is then renamed over the old one,
// so a failed or interrupted write leaves the old file as it was. A symbolic
// link is written through to its target, and an existing file keeps its
// permissions. Pure functions, safe from any thread.
#pragma once

#include <string>
#include <string_view>
#include <system_error>

namespace platform {

// Replaces (or creates) the file at path with data. Throws std::system_error
// with the system's message; the old file is then untouched. A path that
// exists as something other than a regular file (or a link to one) is refused.
void writeFileAtomic(const std::string& path, std::string_view data);
// The same, reporting instead of throwing: false and the message in error.
bool writeFileAtomic(const std::string& path, std::string_view data, std::string& error) noexcept;

// True when path names a regular file (also through links).
bool isRegularFile(const std::string& path);

// The whole content of a regular file. Throws std::system_error; a folder, a
// pipe or a device is refused at once instead of being read.
std::string readRegularFile(const std::string& path);

} // namespace platform
