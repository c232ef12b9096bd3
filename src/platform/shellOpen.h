// Opening a file the way a desktop does, and waiting for it.
#pragma once

#include <string>

namespace platform {

// An executable file is started with the parameters split into words (no
// shell) in the folder, and waited for. Any other existing file or folder is
// handed to xdg-open, which is waited for. Results: 1 done, -2 the file (or
// the folder) does not exist, -1 any other failure.
int shellOpen(const std::string& file, const std::string& parameters, const std::string& folder);

} // namespace platform
