// The main window's layout: panels, splits and tab bars inside the main
// dialog, the left and bottom windows, drops on the empty document area and
// middle-button auto-scroll. Every handle and panel here is created once by
// createLayout and lives until the end of main (GUI thread).
#pragma once

#include "layoutPanes.h"
#include "windowParts.h"

#include <memory>
#include <string_view>

namespace iup {
class Ihandle;
}
class CToolBar;
class CStatusBar;
class CMessageAndSearch;
class COutline;
class CProjectTree;

namespace layout {
// Builds everything inside mainDialog; once, before it is shown.
void createLayout();
// Destroys the panel objects and the scroll indicator; after the main loop.
void destroyLayout();
} // namespace layout

int documentArea_DROPFILES_CB(iup::Ihandle* ih, const char* file, int num, int x, int y);
int documentArea_BUTTON_CB(iup::Ihandle* ih, int button, int pressed, int x, int y,
                           const char* status);
int bottomTabs_RIGHTCLICK_CB(iup::Ihandle* tabs, int pos);
int bottomTabsClear_cb(iup::Ihandle* item);
