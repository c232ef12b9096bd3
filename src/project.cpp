#include "project.h"

#include <filesystem>

std::map<std::string, PROJECT> projectTable;
thread_local FocusUnit activeFocusUnit;

bool PROJECT::saveFile()
{
    // The record is only ever read from its file here and nothing edits it,
    // so the file on disk already holds it: rewriting it could only lose
    // what this record does not carry.
    std::error_code ec;
    return !dir.empty() && std::filesystem::is_directory(dir, ec);
}
