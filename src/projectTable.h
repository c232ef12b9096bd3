// The project record and the table of open projects. They live in the core, which
// every subsystem reads; the project module above reads and writes the files.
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
    std::vector<std::string> incdir; // absolute
    std::vector<std::string> libdir; // absolute

    friend bool operator==(const FocusUnit&, const FocusUnit&) = default;
};

struct PROJECT
{
    std::string name;
    std::string type; // "1" console program, "2" static library, "3" shared library
    std::string dir; // the project folder, '/' separators, no trailing '/'; the key of projectTable
    std::string mainFile; // main module: relative to dir, without extension
    std::string passOneFile, targetName;
    std::string args; // run arguments of the built program (key CompilerArgs)
    std::string compilerOption, comment, compilerPath;
    // Every entry absolute in memory.
    std::vector<std::string> includeDirs, libDirs, sources, includes, others, misc;
    std::string focusOn; // title of the configuration in use; empty: none
    std::map<std::string, FocusUnit> focusUnits;

    friend bool operator==(const PROJECT&, const PROJECT&) = default;

    // Reads a project file (a full path ending in "/D.kestrune"). Never
    // throws: a failure is reported and gives a record whose dir is empty,
    // so a half-read file is never taken for the whole project.
    static PROJECT loadFile(const std::string& path);
    // Writes the record to dir + "/D.kestrune" (replacing the file in one
    // step); asks before creating a missing folder. False when the user
    // declined or the write failed (reported).
    bool saveFile() const;
    // The text saveFile writes.
    std::string fileText() const;
};

// Open projects by folder. Process-wide, used on the GUI thread only.
extern std::map<std::string, PROJECT> projectTable;

// The folder of the active project (GUI thread): set by the project tree and
// the status bar's project label.
extern std::string activeProjectDir;

// The active project's compiler context, per thread: the GUI thread's is
// set on focus changes, a worker's comes with its settings block.
extern thread_local FocusUnit activeFocusUnit;
