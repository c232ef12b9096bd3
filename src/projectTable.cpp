// The open projects and the focus in use, kept in the core: the core's tools
// and every subsystem read them, and the project module above fills them.
#include "projectTable.h"

std::map<std::string, PROJECT> projectTable;
std::string activeProjectDir;
thread_local FocusUnit activeFocusUnit;
