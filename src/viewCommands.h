// The View menu's check items, the Windows menu (tool bar, the second
// document container's place, full screen) and the format items of the
// Tools submenu and the status bar (end-of-line mode, line-end conversion,
// encoding conversion). Each returns DEFAULT. GUI thread only.
#pragma once

namespace iup {
class Ihandle;
}
class CScintilla;

// Each flips its setting, sets the preferences dialog's toggle of the same
// row (by its handle name, when it exists) and re-applies the editor
// configuration to every open document (the last three do something else).
int menuLineMargin_cb(iup::Ihandle* item);
int menuBookmarkMargin_cb(iup::Ihandle* item);
int menuFoldMargin_cb(iup::Ihandle* item);
int menuIndentGuide_cb(iup::Ihandle* item);
int menuShowEOL_cb(iup::Ihandle* item);
int menuShowSpace_cb(iup::Ihandle* item);
int menuBraceMatch_cb(iup::Ihandle* item);
int menuBoldKeyword_cb(iup::Ihandle* item);
int menuCaretLine_cb(iup::Ihandle* item);
int menuHighlightCurrentWord_cb(iup::Ihandle* item);
int menuFunctionTitle_cb(iup::Ihandle* item); // shows or hides the tool bar's function list
int menuUseAnnotation_cb(iup::Ihandle* item);
int menuUseConsoleApp_cb(iup::Ihandle* item);

int showToolbar_cb(iup::Ihandle* item);
// Moves the second document container between the side and the bottom of
// the first; the divider of each place is kept for when it comes back.
int rotateTabs_cb(iup::Ihandle* item);
int fullScreen_cb(iup::Ihandle* item);

// The line end of new lines in every document, and the setting.
int setEolWindows_cb(iup::Ihandle* item);
int setEolMac_cb(iup::Ihandle* item);
int setEolUnix_cb(iup::Ihandle* item);
void setEolModeCRLF(CScintilla* doc);
void setEolModeCR(CScintilla* doc);
void setEolModeLF(CScintilla* doc);
// The active document's existing line ends, by the item's title.
int convertEol_cb(iup::Ihandle* item);
// The active document's encoding and mark by the item's title, saved at once
// (an untitled document when it is saved). Text that the ANSI code page
// cannot hold is asked about before it is written.
int convertEncoding_cb(iup::Ihandle* item);

// Installs the commands above by their names for the menus and the status bar.
void installViewCommands();
