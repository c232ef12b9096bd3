// Projects: the project record and the process-wide table of open projects.
#pragma once

#include <map>
#include <string>
#include <vector>

// One named build configuration, or the resolved compiler context of the
// active project.
struct FocusUnit
{
    std::string target;
    std::string option;
    std::string compiler;
    std::vector<std::string> incdir;
    std::vector<std::string> libdir;

    friend bool operator==(const FocusUnit&, const FocusUnit&) = default;
};

struct PROJECT
{
    std::string name;
    std::string type; // "1" console program, "2" static library, "3" shared library
    std::string dir;  // the project folder; the key of projectTable
    std::string mainFile, passOneFile, targetName, args, compilerOption, comment, compilerPath;
    std::vector<std::string> includeDirs, libDirs, sources, includes, others, misc;
    std::string focusOn;
    std::map<std::string, FocusUnit> focusUnits;

    // Writes the record to dir + "/D.kestrune"; false when it was not written.
    bool saveFile();
};

// Open projects by folder. Process-wide, used on the GUI thread only.
extern std::map<std::string, PROJECT> projectTable;

// The active project's compiler context, per thread: the GUI thread's is
// set on focus changes, a worker's comes with its settings block.
extern thread_local FocusUnit activeFocusUnit;
