// The main window's layout: panels, splits and tab bars inside the main
// dialog, the left and bottom windows, drops on the empty document area and
// middle-button auto-scroll. Every handle and panel here is created once by
// createLayout and lives until the end of main (GUI thread).
#pragma once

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

// One auto-scroll tick: the lines and columns to scroll for the cursor
// position ("XxY") and the indicator's screen position ("x,y"). A text
// without its separator, or with it first, reads as 0, 0.
struct AutoScroll
{
    int lines = 0;
    int columns = 0;
};
AutoScroll autoScrollAmount(std::string_view cursorPos, std::string_view indicatorPos);

// Shows the indicator centred on the mouse and starts the timer, or hides
// it and stops the timer (the editor's middle button, the status refresh and
// the wheel hook use these).
void startAutoScroll();
void stopAutoScroll();
bool autoScrolling();
} // namespace layout

extern std::unique_ptr<CToolBar> mainToolbar;
extern std::unique_ptr<CStatusBar> mainStatusBar;
extern std::unique_ptr<CMessageAndSearch> mainMessagePanel;
extern std::unique_ptr<COutline> outlineView;
extern std::unique_ptr<CProjectTree> projectTree;

extern iup::Ihandle* leftTabs;     // NAME KESTRUNE_LEFT_TABS: project, outline
extern iup::Ihandle* bottomTabs;   // NAME KESTRUNE_BOTTOM_TABS: output, search, (debugger)
extern iup::Ihandle* documentZbox; // page 0 the empty area, page 1 mainDocumentTabs
extern iup::Ihandle* documentSplitVertical;
extern iup::Ihandle* documentSplitHorizontal;
extern iup::Ihandle* leftSplit;   // NAME KESTRUNE_LEFT_SPLIT; VALUE 0: left window closed
extern iup::Ihandle* bottomSplit; // NAME KESTRUNE_BOTTOM_SPLIT; VALUE 1000: bottom closed
extern iup::Ihandle* scrollIndicatorDialog;
extern iup::Ihandle* scrollIndicatorTimer;

// Open or close the left and bottom windows, keeping their split positions;
// item is the Windows-menu check item showing the state.
int toggleOutlineWindow(iup::Ihandle* item);
int toggleMessageWindow(iup::Ihandle* item);

int documentArea_DROPFILES_CB(iup::Ihandle* ih, const char* file, int num, int x, int y);
int documentArea_BUTTON_CB(iup::Ihandle* ih, int button, int pressed, int x, int y,
                           const char* status);
int bottomTabs_RIGHTCLICK_CB(iup::Ihandle* tabs, int pos);
int bottomTabsClear_cb(iup::Ihandle* item);
int scrollIndicator_ACTION_CB(iup::Ihandle* timer);
