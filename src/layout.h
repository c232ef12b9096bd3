// The main window's layout: panels, splits and tab bars inside the main
// dialog. Every handle and panel here is created once by createLayout and
// lives until the end of main (GUI thread).
#pragma once

#include <memory>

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
// Destroys the panel objects; after the main loop.
void destroyLayout();
} // namespace layout

extern std::unique_ptr<CToolBar> mainToolbar;
extern std::unique_ptr<CStatusBar> mainStatusBar;
extern std::unique_ptr<CMessageAndSearch> mainMessagePanel;
extern std::unique_ptr<COutline> outlineView;
extern std::unique_ptr<CProjectTree> projectTree;

extern iup::Ihandle* leftTabs;
extern iup::Ihandle* bottomTabs;
extern iup::Ihandle* documentZbox;
extern iup::Ihandle* documentSplitVertical;
extern iup::Ihandle* documentSplitHorizontal;
extern iup::Ihandle* leftSplit;
extern iup::Ihandle* bottomSplit;
extern iup::Ihandle* scrollIndicatorTimer;

// Open or close the left and bottom windows, keeping their split positions;
// item is the Windows-menu check item showing the state.
int toggleOutlineWindow(iup::Ihandle* item);
int toggleMessageWindow(iup::Ihandle* item);
