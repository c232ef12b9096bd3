// The left and bottom windows' toggles and the middle-button auto-scroll, apart from building
// the layout so that the documents, which use them, need no window above (GUI thread).
#pragma once

#include <string_view>

namespace iup {
class Ihandle;
}

namespace layout {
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

// Open or close the left and bottom windows, keeping their split positions;
// item is the Windows-menu check item showing the state.
int toggleOutlineWindow(iup::Ihandle* item);
int toggleMessageWindow(iup::Ihandle* item);

int scrollIndicator_ACTION_CB(iup::Ihandle* timer);
