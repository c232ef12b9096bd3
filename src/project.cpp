#include "project.h"

#include <filesystem>

std::map<std::string, PROJECT> projectTable;
thread_local FocusUnit activeFocusUnit;

bool PROJECT::saveFile()
{
    // Nothing edits a project yet, so its file on disk is up to date;
    // rewriting it from a record that carries only the name and folder could
    // only lose what the file holds.
    std::error_code ec;
    return !dir.empty() && std::filesystem::is_directory(dir, ec);
}
