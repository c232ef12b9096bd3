// The main menu: the eight menus of the custom menu bar, the lists shown as
// submenus (recent files and projects, custom tools, manuals, language), and
// the File menu's commands. GUI thread only; the handles below are set by
// createMenu and live as long as the menu bar's box.
#pragma once

#include "windowParts.h"

#include <memory>
#include <string>

namespace iup {
class Ihandle;
}
class CCustomMenubar;
class CDebugger;

// Builds the menus and the menu bar and returns the bar's box for the top of
// the main window. Handle names: "recentFilesSubMenu", "recentPrjsSubMenu",
// "toolsSubMenu" (the menus inside those submenus), "optionsMenu", "_lng",
// the View check items "menuLineMargin" ... "menuUseConsoleApp", and
// "menu_exit" (File > Exit).
iup::Ihandle* createMenu();

// "NONAME#" and the smallest number no open untitled document uses, ".d".
std::string nextUntitledName();

// The custom-tool items of the Tools submenu and the manual items of the
// Options menu, appended again from the settings (the trailing items whose
// titles begin with "#" go first).
void rebuildCustomToolItems();
void rebuildManualItems();

// File menu commands (also the tool bar's, the tab menu's and the shortcuts').
int newFile_cb(iup::Ihandle* item);
int openFileDialog_cb(iup::Ihandle* item);
int saveFile_cb(iup::Ihandle* item);
int saveAsFile_cb(iup::Ihandle* item);
int saveAllFiles_cb(iup::Ihandle* item);
int exportJson_cb(iup::Ihandle* item);
int closeFile_cb(iup::Ihandle* item);
int closeAllFiles_cb(iup::Ihandle* item);
// File > Close All Tabs (both containers, the second first) is closeAllDocumentTabs_cb
// here, as the tab menu's module keeps a closeAllTabs_cb of its own.
int closeAllDocumentTabs_cb(iup::Ihandle* item);
// Opens the file the item names; a file that is gone is reported, and its
// item and entry are removed.
int openRecentFile_cb(iup::Ihandle* item);
// The main dialog's close question and shut-down; CLOSE ends the main loop.
int exit_cb(iup::Ihandle* item);

// Windows menu.
int outlineWindow_cb(iup::Ihandle* item);
int messageWindow_cb(iup::Ihandle* item);

// Build menu.
int compile_cb(iup::Ihandle* item);
int compileRun_cb(iup::Ihandle* item);
int run_cb(iup::Ihandle* item);
int buildProject_cb(iup::Ihandle* item);
int rebuildProject_cb(iup::Ihandle* item);
int quickRun_cb(iup::Ihandle* item);

// Project, Build and Options commands of this module (the others are the
// project tree's, projectPanel.h). Without a selected project the save and
// clean commands do nothing but say so (clean).
int saveProject_cb(iup::Ihandle* item);
int saveAllProjects_cb(iup::Ihandle* item);
// Deletes the selected project's objects and target (cleanProjectFiles),
// reporting in the output pane each file that could not go.
int cleanProject_cb(iup::Ihandle* item);
// Chooses the language file for the next start.
int openLanguage_cb(iup::Ihandle* item);
int about_cb(iup::Ihandle* item);
// The About box's text.
std::string aboutText();

// Build > Debug: the debugger panel is made by the first Run Debug, as page 2
// of the bottom tabs (hidden until a run starts), and lives until the end.
CDebugger* ensureDebugPanel();
int runDebug_cb(iup::Ihandle* item);
int compileDebug_cb(iup::Ihandle* item);
int buildDebug_cb(iup::Ihandle* item);
