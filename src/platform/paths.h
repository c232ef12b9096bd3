// Where the program lives, and turning user paths into absolute ones.
#pragma once

#include <string>

namespace platform {

// The folder of the running executable (from /proc/self/exe), without a
// trailing '/'; empty when it cannot be read.
std::string executableFolder();

// The program folder: settings/ and icons/xpm/ are found there. It is the
// executable's folder unless setProgramFolder chose another (tests do).
// Process-wide, set before start-up and read on the GUI thread.
std::string programFolder();
void setProgramFolder(const std::string& folder);

// The path made absolute against base (empty: the current folder), with "."
// and ".." resolved lexically; an empty path stays empty.
std::string absolutePath(const std::string& path, const std::string& base = {});

} // namespace platform
