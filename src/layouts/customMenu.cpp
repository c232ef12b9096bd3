/*
 * Runs a menu bar made of flat buttons, with the state of its menus in the shared vector
 * menubarItems. A click sets the item's opened flag and pops up its menu, and closing the menu
 * clears the flag. In between, the timer compares the mouse position with the buttons and, over a
 * different one, simulates a click there, which goes through the same click callback. The
 * constructor clears the vector, so the bar has to exist before addItem is called.
 */
#include "layouts/customMenu.h"

#include "toolkit/iup.h"

#include <charconv>

// GUI-thread state: the items of the one bar, in the order they were added.
std::vector<CCustomMenubar::ItemUnit> menubarItems;

namespace {

// Accepts a number only if it fills the whole text: "12" and "-5" pass, while "12px", " 12" and a
// number too large for int fail.
bool parseInt(std::string_view s, int& out)
{
    if (s.empty()) return false;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size();
}

// Drops the items of a bar whose box is going, with their menus and timer.
void releaseBar(iup::Ihandle* box, iup::Ihandle* timer)
{
    // Only this box's buttons and dead ones are dropped: a new bar may already have put its own
    // items into the vector.
    for (auto it = menubarItems.begin(); it != menubarItems.end();) {
        if (iup::GetParent(it->button) == box || !iup::IsAlive(it->button)) {
            iup::Destroy(it->menu);
            it = menubarItems.erase(it);
        } else {
            ++it;
        }
    }
    iup::Destroy(timer);
}

} // namespace

void splitXY(std::string_view text, int& first, int& second)
{
    const std::size_t x = text.find('x');
    if (x == std::string_view::npos || x == 0) return;
    // A layer text that is no number leaves both alone rather than raising
    // inside a timer that fires every 120 ms.
    int a = 0, b = 0;
    // Both sides are parsed into temporaries first, so "24x" does not change first alone. "24x80"
    // gives 24 and 80.
    if (!parseInt(text.substr(0, x), a) || !parseInt(text.substr(x + 1), b)) return;
    first = a;
    second = b;
}

CCustomMenubar::CCustomMenubar()
{
    menubarItems.clear();
    box_ = iup::Hbox();
    iup::SetAttribute(box_, "NGAP", "-1");
    timer_ = iup::Timer();
    iup::SetAttribute(timer_, "TIME", "120");
    iup::SetCallback(timer_, "ACTION_CB", CCustomMenubar_timer_ACTION_CB);
    iup::SetAttribute(timer_, "RUN", "YES");
    iup::Ihandle* box = box_;
    iup::Ihandle* timer = timer_;
    // Captures the two handles instead of the object, so the clean-up does not need the
    // CCustomMenubar to be still there.
    iup::SetCallback(box_, "DESTROY_CB", [box, timer](iup::Ihandle*) {
        releaseBar(box, timer);
        return iup::DEFAULT;
    });
}

std::vector<CCustomMenubar::ItemUnit>& CCustomMenubar::addItem(const std::string& title,
                                                               iup::Ihandle* menu)
{
    iup::Ihandle* button = iup::FlatButton((" " + title + " ").c_str());
    iup::SetAttributes(button, "CANFOCUS=NO,PADDING=2x4,TEXTHLCOLOR=\"0 0 0\",BORDERWIDTH=0");
    iup::SetCallback(button, "FLAT_ACTION", CCustomMenubar_button_FLAT_ACTION);
    iup::SetCallback(menu, "MENUCLOSE_CB", CCustomMenubar_menu_MENUCLOSE_CB);
    iup::Append(box_, button);
    iup::Map(button);
    menubarItems.push_back({button, menu, title, false});
    return menubarItems;
}

std::vector<CCustomMenubar::ItemUnit>& CCustomMenubar::getItems()
{
    return menubarItems;
}

void CCustomMenubar::changeColor(const std::string& foreground, const std::string& background)
{
    iup::SetAttribute(box_, "FGCOLOR", foreground);
    iup::SetAttribute(box_, "BGCOLOR", background);
    for (auto& item : menubarItems) {
        iup::SetAttribute(item.button, "FGCOLOR", foreground);
        iup::SetAttribute(item.button, "BGCOLOR", background);
    }
}

void CCustomMenubar::setFont(const std::string& font)
{
    for (auto& item : menubarItems)
        iup::SetAttribute(item.button, "FONT", font);
}

void CCustomMenubar::setHoverTime(int milliseconds)
{
    iup::SetInt(timer_, "TIME", milliseconds);
}

int CCustomMenubar_button_FLAT_ACTION(iup::Ihandle* button)
{
    int w = 0, h = 0;
    splitXY(iup::GetAttribute(button, "RASTERSIZE"), w, h);
    const int x = iup::GetInt(button, "X");
    const int y = iup::GetInt(button, "Y");
    for (auto& item : menubarItems) {
        if (item.button != button) continue;
        item.opened = true;
        iup::SetAttribute(button, "FGCOLOR", "0 0 0");
        iup::SetAttribute(button, "BGCOLOR", "200 225 245");
        // The entry may go while the menu is open (a new bar): keep the menu.
        iup::Ihandle* menu = item.menu;
        iup::Popup(menu, x, y + h);
        // Leaves the loop at once, because the vector may have changed during Popup and neither
        // item nor the loop's iterators can be relied on.
        return iup::DEFAULT;
    }
    return iup::DEFAULT;
}

// Clears the highlight of all buttons, but the opened flag of this menu's item only, so another
// menu that has just been opened still counts as open.
int CCustomMenubar_menu_MENUCLOSE_CB(iup::Ihandle* menu)
{
    for (auto& item : menubarItems) {
        iup::SetAttribute(item.button, "FGCOLOR", nullptr);
        iup::SetAttribute(item.button, "BGCOLOR", nullptr);
        if (item.menu == menu) item.opened = false;
    }
    return iup::DEFAULT;
}

int CCustomMenubar_timer_ACTION_CB(iup::Ihandle*)
{
    const CCustomMenubar::ItemUnit* open = nullptr;
    for (const auto& item : menubarItems)
        if (item.opened) {
            open = &item;
            break;
        }
    // Without an open menu the bar does not react to hovering; the first menu takes a real click.
    if (!open || !iup::IsAlive(open->button)) return iup::DEFAULT;

    const std::string cursor = iup::GetGlobal("CURSORPOS");
    int mx = 0, my = 0;
    splitXY(cursor, mx, my);
    const CCustomMenubar::ItemUnit* under = nullptr;
    for (const auto& item : menubarItems) {
        int w = 0, h = 0;
        splitXY(iup::GetAttribute(item.button, "RASTERSIZE"), w, h);
        const int x = iup::GetInt(item.button, "X");
        const int y = iup::GetInt(item.button, "Y");
        // The borders are excluded, so a mouse exactly on the edge between two buttons selects
        // neither. A button at x 100 with width 40 takes 101 to 139.
        if (x < mx && mx < x + w && y < my && my < y + h) {
            under = &item;
            break;
        }
    }
    if (!under || under == open) return iup::DEFAULT;
    // Both halves reach the button through the event loop, in order, once this
    // returns: the GUI thread need not wait between them.
    iup::SetGlobal("MOUSEBUTTON", cursor + " 1 1");
    iup::SetGlobal("MOUSEBUTTON", cursor + " 1 0");
    return iup::DEFAULT;
}
