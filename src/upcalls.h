// Calls from a lower library into a module above it (the documents into the outline, the
// status bar, the tool bar, the menu, the search bar and the project tree; the dialogs into
// the menu). The module above sets its entries while the program starts (static
// initialisation of its own file), so a library never links one that links it back. Until
// then, or in a program without that module, an entry does what the module would do with
// nothing to show: nothing, DEFAULT, no tree node, no target.
//
// Set once before main and only read afterwards, from the GUI thread.
#pragma once

#include "layouts/statusBar.h" // GotoTarget
#include "toolkit/iup.h"

#include <optional>
#include <string>
#include <string_view>

class CScintilla;

namespace upcall {

// ---- set by layouts/outlinePanel --------------------------------------------------------
inline void (*outlineDocumentOpened)(const std::string& fullPath, const std::string& text) =
    [](const std::string&, const std::string&) {};
inline void (*outlineDocumentCreated)(const std::string& fullPath) = [](const std::string&) {};
inline void (*outlineDocumentClosed)(const std::string& fullPath) = [](const std::string&) {};
inline void (*outlineDocumentSaved)(CScintilla* document) = [](CScintilla*) {};
inline void (*outlineDocumentMoved)(const std::string& oldPath) = [](const std::string&) {};
inline int (*outlineLinesChanged_cb)(iup::Ihandle* sci, int line, int added) =
    [](iup::Ihandle*, int, int) { return iup::DEFAULT; };
inline int (*reparse_cb)(iup::Ihandle* ih) = [](iup::Ihandle*) { return iup::DEFAULT; };

// ---- set by layouts/statusBar ----------------------------------------------------------
inline void (*updateStatusBar)(iup::Ihandle* control) = [](iup::Ihandle*) {};
// The line and column field alone (0-based line and column given).
inline void (*showCaretPosition)(int line, int column) = [](int, int) {};
inline void (*updateRecentFiles)(const std::string& path) = [](const std::string&) {};
inline std::optional<GotoTarget> (*parseGotoText)(std::string_view text) = [](std::string_view) {
    return std::optional<GotoTarget>();
};

// ---- set by layouts/toolbar -------------------------------------------------------------
inline void (*setWindowCommand)(std::string_view name,
                                iup::Callback command) = [](std::string_view, iup::Callback) {};
inline int (*runWindowCommand)(std::string_view name, iup::Ihandle* ih) =
    [](std::string_view, iup::Ihandle*) { return iup::DEFAULT; };

// ---- set by menu -------------------------------------------------------------------------
inline int (*newFile_cb)(iup::Ihandle* item) = [](iup::Ihandle*) { return iup::DEFAULT; };
inline int (*saveFile_cb)(iup::Ihandle* item) = [](iup::Ihandle*) { return iup::DEFAULT; };
inline int (*saveAllFiles_cb)(iup::Ihandle* item) = [](iup::Ihandle*) { return iup::DEFAULT; };
inline int (*compileRun_cb)(iup::Ihandle* item) = [](iup::Ihandle*) { return iup::DEFAULT; };
inline int (*run_cb)(iup::Ihandle* item) = [](iup::Ihandle*) { return iup::DEFAULT; };
inline int (*buildProject_cb)(iup::Ihandle* item) = [](iup::Ihandle*) { return iup::DEFAULT; };
inline int (*quickRun_cb)(iup::Ihandle* item) = [](iup::Ihandle*) { return iup::DEFAULT; };
inline void (*rebuildCustomToolItems)() = [] {};
inline void (*rebuildManualItems)() = [] {};

// ---- set by dialogs/searchDlg ------------------------------------------------------------
inline int (*searchAndSelect)(iup::Ihandle* control, const std::string& text, int flags,
                              bool forward) = [](iup::Ihandle*, const std::string&, int, bool) {
    return -1;
};

// ---- set by layouts/projectPanel ---------------------------------------------------------
inline int (*getSelectedNodeAtDepth)(iup::Ihandle* tree, int depth) = [](iup::Ihandle*, int) {
    return -1;
};

} // namespace upcall
