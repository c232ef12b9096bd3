// The program's wiring sets every upcall and hook: none is left doing what it does without
// the module above. The entries are read from upcalls.h, so a new one is checked too.
#include "IDE.h"
#include "layouts/commandChannel.h"
#include "tools.h"
#include "upcalls.h"
#include "wiring.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

// Lists the upcalls by name so that one list yields both a lookup key and a pointer read for each.
// The pointers are read twice, once into defaults during static initialization and once after
// wireUpcalls has run, and an entry passes when it is non-null and differs between the two. Names
// found in the header are checked against the same keys, so an upcall added there must be added
// here as well.
#define ENTRIES(X)                                                                                 \
    X(outlineDocumentOpened)                                                                       \
    X(outlineDocumentCreated)                                                                      \
    X(outlineDocumentClosed)                                                                       \
    X(outlineDocumentSaved)                                                                        \
    X(outlineDocumentMoved)                                                                        \
    X(outlineLinesChanged_cb)                                                                      \
    X(reparse_cb)                                                                                  \
    X(updateStatusBar)                                                                             \
    X(showCaretPosition)                                                                           \
    X(updateRecentFiles)                                                                           \
    X(parseGotoText)                                                                               \
    X(setWindowCommand)                                                                            \
    X(runWindowCommand)                                                                            \
    X(newFile_cb)                                                                                  \
    X(saveFile_cb)                                                                                 \
    X(saveAllFiles_cb)                                                                             \
    X(compileRun_cb)                                                                               \
    X(run_cb)                                                                                      \
    X(buildProject_cb)                                                                             \
    X(quickRun_cb)                                                                                 \
    X(rebuildCustomToolItems)                                                                      \
    X(rebuildManualItems)                                                                          \
    X(searchAndSelect)                                                                             \
    X(getSelectedNodeAtDepth)

using Entry = const void*;
// Builds a fresh snapshot on each call. The pointers have different signatures, so they are cast
// to one plain type that serves for comparing addresses and is never called through.
std::map<std::string, Entry> current()
{
    std::map<std::string, Entry> entries;
// Stringizing gives the key the exact spelling of the identifier, which is what lets names
// captured from the header match: run_cb is stored under "run_cb".
#define READ(name) entries[#name] = reinterpret_cast<Entry>(upcall::name);
    ENTRIES(READ)
#undef READ
    entries["activeProjectDirHook"] = reinterpret_cast<Entry>(activeProjectDirHook);
    entries["preferenceDialogHook"] = reinterpret_cast<Entry>(preferenceDialogHook);
    return entries;
}

// Taken before any test (and so before the test programs' own wiring) runs.
const std::map<std::string, Entry> defaults = current();

TEST(Wiring, SetsEveryUpcallAndHook)
{
    std::ifstream in(KESTRUNE_SOURCE_DIR "/src/upcalls.h");
    std::stringstream text;
    text << in.rdbuf();
    const std::string header = text.str();
    // Captures the name in a function pointer declaration: "inline void (*run_cb)(" gives run_cb.
    // Excluding semicolons keeps a match from starting at one declaration and ending in a later
    // one.
    const std::regex entry(R"(inline [^;]*?\(\*(\w+)\)\()");
    std::set<std::string> declared;
    for (std::sregex_iterator it(header.begin(), header.end(), entry), end; it != end; ++it)
        declared.insert((*it)[1]);
    // Guards against a vacuous pass: an unreadable header or a pattern that no longer matches
    // leaves the set empty, and the loop below would then check nothing.
    ASSERT_GT(declared.size(), 20u);
    for (const std::string& name : declared)
        EXPECT_TRUE(defaults.count(name)) << name << " is not checked here";

    // Changes process-wide pointers and does not put them back, so tests that run later see the
    // wired state.
    wireUpcalls();
    for (const auto& [name, value] : current()) {
        EXPECT_NE(value, nullptr) << name;
        // Both snapshots come from current() and hold the same keys, so at() finds each name.
        EXPECT_NE(value, defaults.at(name)) << name << " is not set by wireUpcalls";
    }
}

} // namespace
