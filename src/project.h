// Projects: the project file D.kestrune read and written, and the paths it holds
// (the record and the table of open projects are in projectTable.h).
#pragma once

#include "projectTable.h"

#include <string>

// A path value of a project file made absolute against the project folder:
// paths beginning with '/', drive paths ("C:/", "C:\") and network paths
// ("//host") are kept exactly; anything else is joined to dir and normalised.
std::string makeAbsolutePath(const std::string& value, const std::string& dir);

// A project folder as the record's dir and the projectTable key: made
// absolute against the current folder, "." and ".." resolved, repeated and
// trailing separators dropped, '\' made '/'. Empty for an empty text.
std::string projectFolderKey(const std::string& folder);
