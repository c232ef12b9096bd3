// The menu bar of the main window: a row of flat buttons, each popping up
// its menu just below itself, with a hover timer that moves an open menu to
// the button the mouse comes to rest on, as a native menu bar does.
//
// GUI thread only. menubarItems is GUI-thread state (one bar per program).
#pragma once

#include "windowParts.h"

#include <string>
#include <string_view>
#include <vector>

namespace iup {
class Ihandle;
}

class CCustomMenubar : public MenubarPanel
{
public:
    // The box (no gap between the buttons) and the hover timer, running.
    // The timer and the items' menus go when the box is destroyed.
    CCustomMenubar();
    virtual ~CCustomMenubar() = default;
    CCustomMenubar(const CCustomMenubar&) = delete;
    CCustomMenubar& operator=(const CCustomMenubar&) = delete;

    virtual std::vector<ItemUnit>& addItem(const std::string& title, iup::Ihandle* menu);
    virtual iup::Ihandle* getLayoutHandle() { return box_; }
    virtual std::vector<ItemUnit>& getItems();
    virtual void changeColor(const std::string& foreground, const std::string& background);
    virtual void setFont(const std::string& font);
    virtual void setHoverTime(int milliseconds);

    iup::Ihandle* getTimer() { return timer_; }

private:
    iup::Ihandle* box_ = nullptr;
    iup::Ihandle* timer_ = nullptr;
};

extern std::vector<CCustomMenubar::ItemUnit> menubarItems;

// "WxH" into w and h; both stay as they were without an x, with the x
// first, or when a side is no number.
void splitXY(std::string_view text, int& first, int& second);

int CCustomMenubar_button_FLAT_ACTION(iup::Ihandle* button);
int CCustomMenubar_menu_MENUCLOSE_CB(iup::Ihandle* menu);
int CCustomMenubar_timer_ACTION_CB(iup::Ihandle* timer);
