// The main menu.
#pragma once

namespace iup {
class Ihandle;
}

// Builds the menus (handle name "KESTRUNE_MAIN_MENU") and returns the menu
// bar's box for the top of the main window.
iup::Ihandle* createMenu();

// The Windows-menu check items of the left and bottom windows, created ON.
extern iup::Ihandle* outlineWindowMenuItem;
extern iup::Ihandle* messageWindowMenuItem;

// File > Exit: the main dialog's close question and shut-down.
int exit_cb(iup::Ihandle* item);
int outlineWindow_cb(iup::Ihandle* item);
int messageWindow_cb(iup::Ihandle* item);
