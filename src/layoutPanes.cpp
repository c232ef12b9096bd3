/*
 * Opens and closes the left and bottom windows and drives auto-scroll. A window is closed by
 * moving its split to one end and freezing the bar, after saving the position for the next
 * opening; the menu item's VALUE records which state it is in. Auto-scroll has no flag of its own:
 * it is on while the indicator dialog is visible, and each timer tick turns the cursor's distance
 * from the indicator into a scroll step for the current tab.
 */
#include "layoutPanes.h"

#include "global.h"
#include "toolkit/iup.h"
#include "toolkit/scintillaCodes.h"
#include "toolkit/scintillaElement.h"
#include "windowParts.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string>
#include <utility>

namespace {

// A split whose own bar is frozen (its window closed).
bool barFrozen(iup::Ihandle* ih)
{
    return iup::GetClassName(ih) == "split" && iup::GetAttribute(ih, "ACTIVE") == "NO";
}

// ACTIVE=NO would reach both sides; they are made active again so that only
// the bar stops. A side that is itself a split with a closed window keeps
// its frozen bar, or closing the bottom window would free the left one's.
void freezeBarOnly(iup::Ihandle* split)
{
    // Child 0 of a split is its bar, so the two sides are children 1 and 2.
    iup::Ihandle* sides[] = {iup::GetChild(split, 1), iup::GetChild(split, 2)};
    // Read before the split is made inactive; afterwards both sides could report NO and an open
    // left window would stay frozen.
    bool keep[] = {barFrozen(sides[0]), barFrozen(sides[1])};
    iup::SetAttribute(split, "ACTIVE", "NO");
    for (int i = 0; i < 2; ++i)
        iup::SetAttribute(sides[i], "ACTIVE", keep[i] ? "NO" : "YES");
}

iup::Ihandle* currentTab(iup::Ihandle* tabs)
{
    // Without tabs there is no valid position to ask for, so callers have to handle null.
    if (!tabs || iup::GetInt(tabs, "COUNT") <= 0) return nullptr;
    return iup::GetChild(tabs, iup::GetInt(tabs, "VALUEPOS"));
}

// "x<sep>y" into two numbers; 0, 0 without the separator or with it first.
std::pair<int, int> splitPosition(std::string_view text, char sep)
{
    std::size_t at = text.find(sep);
    if (at == std::string_view::npos || at == 0) return {0, 0};
    // Text that is no number leaves 0, and a minus sign is accepted, as in "-20,5".
    auto number = [](std::string_view s) {
        int v = 0;
        std::from_chars(s.data(), s.data() + s.size(), v);
        return v;
    };
    return {number(text.substr(0, at)), number(text.substr(at + 1))};
}

} // namespace

namespace layout {

AutoScroll autoScrollAmount(std::string_view cursorPos, std::string_view indicatorPos)
{
    auto [cx, cy] = splitPosition(cursorPos, 'x');
    auto [ix, iy] = splitPosition(indicatorPos, ',');
    // The indicator is 32 pixels square: its centre is 16 in.
    const int dy = cy - (iy + 16);
    const int dx = cx - (ix + 16);
    AutoScroll step;
    // The extra 1 makes the smallest offset scroll. With the indicator at "484,300" the centre is
    // 500, 316: a cursor at 500x340 is 24 below it and gives 24 / 5 + 1 = 5 lines, and one 24
    // above gives -5.
    if (dy > 0) step.lines = dy / 5 + 1;
    if (dy < 0) step.lines = dy / 5 - 1;
    // Division cuts towards zero, so up to 99 pixels to either side cause no sideways movement;
    // 250 gives 2 columns.
    step.columns = dx / 100;
    return step;
}

void startAutoScroll()
{
    if (!scrollIndicatorDialog) return;
    auto [x, y] = splitPosition(iup::GetGlobal("CURSORPOS"), 'x');
    // Centres the 32-pixel indicator on the cursor, but never at a negative position. It is shown
    // before the timer starts because a tick does nothing while it is hidden.
    iup::ShowXY(scrollIndicatorDialog, std::max(0, x - 16), std::max(0, y - 16));
    iup::SetAttribute(scrollIndicatorTimer, "RUN", "YES");
}

void stopAutoScroll()
{
    iup::SetAttribute(scrollIndicatorTimer, "RUN", "NO");
    iup::Hide(scrollIndicatorDialog);
}

bool autoScrolling()
{
    return scrollIndicatorDialog && iup::GetAttribute(scrollIndicatorDialog, "VISIBLE") == "YES";
}

} // namespace layout

int toggleOutlineWindow(iup::Ihandle* item)
{
    if (!leftSplit) return iup::DEFAULT;
    if (iup::GetInt(item, "VALUE") == 1) {
        iup::SetAttribute(item, "VALUE", "OFF");
        // The position has to be saved before VALUE becomes 0, or reopening would restore a closed
        // window.
        leftSplitSavedValue = iup::GetInt(leftSplit, "VALUE");
        iup::SetAttribute(leftSplit, "VALUE", "0");
        freezeBarOnly(leftSplit);
    } else {
        iup::SetAttribute(item, "VALUE", "ON");
        iup::SetAttribute(leftSplit, "BARSIZE", settings.BarSize);
        iup::SetInt(leftSplit, "VALUE", leftSplitSavedValue);
        iup::SetAttribute(leftSplit, "ACTIVE", "YES");
    }
    // Hands the focus to the current document, or to the main dialog when no tab is open, so that
    // it does not stay in the left window.
    if (iup::Ihandle* tab = currentTab(activeDocumentTabs))
        iup::SetFocus(tab);
    else
        iup::SetFocus(mainDialog);
    return iup::DEFAULT;
}

int toggleMessageWindow(iup::Ihandle* item)
{
    if (!bottomSplit) return iup::DEFAULT;
    if (iup::GetInt(item, "VALUE") == 1) {
        iup::SetAttribute(item, "VALUE", "OFF");
        bottomSplitSavedValue = iup::GetInt(bottomSplit, "VALUE");
        // The message tabs are the second side, so they close at 1000, where the left window
        // closes at 0.
        iup::SetAttribute(bottomSplit, "VALUE", "1000");
        freezeBarOnly(bottomSplit);
    } else {
        iup::SetAttribute(item, "VALUE", "ON");
        iup::SetInt(bottomSplit, "VALUE", bottomSplitSavedValue);
        iup::SetAttribute(bottomSplit, "ACTIVE", "YES");
    }
    return iup::DEFAULT;
}

int scrollIndicator_ACTION_CB(iup::Ihandle*)
{
    if (!isOn(settings.MiddleScroll) || !layout::autoScrolling()) return iup::DEFAULT;
    iup::Ihandle* control = currentTab(activeDocumentTabs);
    if (!control) return iup::DEFAULT;
    layout::AutoScroll step = layout::autoScrollAmount(
        iup::GetGlobal("CURSORPOS"), iup::GetAttribute(scrollIndicatorDialog, "SCREENPOSITION"));
    // SCI_LINESCROLL takes columns first and lines second, so each direction is sent as its own
    // message with 0 for the other.
    if (step.lines != 0) iup::ScintillaSendMessage(control, Sci::SCI_LINESCROLL, 0, step.lines);
    if (step.columns != 0)
        iup::ScintillaSendMessage(control, Sci::SCI_LINESCROLL,
                                  static_cast<std::uintptr_t>(step.columns), std::intptr_t{0});
    return iup::DEFAULT;
}
