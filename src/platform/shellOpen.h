// Opening a file the way a desktop does: waited for, or handed over.
#pragma once

#include <string>

namespace platform {

// An executable file is started with the parameters split into words (no
// shell) in the folder, and waited for. Any other existing file or folder is
// handed to xdg-open, which is waited for. Results: 1 done, -2 the file (or
// the folder) does not exist, -1 any other failure.
int shellOpen(const std::string& file, const std::string& parameters, const std::string& folder);

// Hands an existing file or folder to the desktop's handler for its type
// (xdg-open) and returns at once: the caller never waits for the handler,
// and an executable file is opened, never run. False with the reason in
// error when xdg-open is not installed or could not be started.
bool openWithDesktop(const std::string& path, std::string& error);

} // namespace platform
