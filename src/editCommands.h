// The editing commands on the active document's editor (bookmarks,
// breakpoints, folds, undo and redo, the clipboard, user keywords,
// annotations, the lookups, the debugger's watch), and the Edit and Search
// menu commands (find bar, find next and previous, go to line, comments).
//
// Each command finds the active editor itself, does nothing without one and
// returns DEFAULT unless said otherwise. GUI thread only.
#pragma once

#include "toolkit/iup.h"

// The control of the current tab of activeDocumentTabs, or null.
iup::Ihandle* getActiveEditor();
// The 1-based line of the caret; -1 for a null control.
int getCaretLine(iup::Ihandle* control);
// Makes the control the current tab of activeDocumentTabs and focuses it;
// CONTINUE, or DEFAULT for a null control.
int activateEditor(iup::Ihandle* control);

int toggleBookmark_cb(iup::Ihandle* ih);
int toggleBreakpoint_cb(iup::Ihandle* ih);      // only while the debugger executes
int toggleBreakpointDebug_cb(iup::Ihandle* ih); // from the menu of a debugged program
int expandAllFolds_cb(iup::Ihandle* ih);
int contractAllFolds_cb(iup::Ihandle* ih);
int undo_cb(iup::Ihandle* ih);
int redo_cb(iup::Ihandle* ih);
// Greys the tool bar's Undo and Redo even without an editor.
int clearUndo_cb(iup::Ihandle* ih);
int cut_cb(iup::Ihandle* ih);
int copy_cb(iup::Ihandle* ih);
int paste_cb(iup::Ihandle* ih);
int deleteSelection_cb(iup::Ihandle* ih);
int selectAll_cb(iup::Ihandle* ih);
// The selected word, lower-cased, joins user keyword group 4 or 5.
int addUserKeyword4_cb(iup::Ihandle* ih);
int addUserKeyword5_cb(iup::Ihandle* ih);
int showAnnotations_cb(iup::Ihandle* ih);
int hideAnnotations_cb(iup::Ihandle* ih);
int removeAnnotations_cb(iup::Ihandle* ih);
int gotoDefinition_cb(iup::Ihandle* ih);
int gotoProcedure_cb(iup::Ihandle* ih);
int showType_cb(iup::Ihandle* ih);
// Asks for a name (the selection first) and has the debugger display it;
// IGNORE when it was sent.
int addDisplayVariable_cb(iup::Ihandle* ih);

int findReplace_cb(iup::Ihandle* ih);
int findNext_cb(iup::Ihandle* ih);
int findPrevious_cb(iup::Ihandle* ih);
int gotoLine_cb(iup::Ihandle* ih);
int commentLine_cb(iup::Ihandle* ih);
int uncommentLine_cb(iup::Ihandle* ih);
// Find in files with the selection: the command "findReplaceInFiles_cb"
// that the find-in-files dialog's module installs (nothing until it does).
int findReplaceInFiles(iup::Ihandle* ih);

// Installs the commands above by their names for the menus, the tool bar
// and the status bar.
void installEditCommands();
