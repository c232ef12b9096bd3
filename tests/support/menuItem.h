// Chooses an item of the main menu by its title, as a user would.
#pragma once

#include "layouts/customMenu.h"
#include "toolkit/iup.h"

#include <QAction>

#include <functional>
#include <string>

// The item of the main menu (also inside submenus) with that title; null when none.
inline iup::Ihandle* findMenuItem(const std::string& title)
{
    std::function<iup::Ihandle*(iup::Ihandle*)> find = [&](iup::Ihandle* menu) -> iup::Ihandle* {
        for (int i = 0; i < iup::GetChildCount(menu); ++i) {
            iup::Ihandle* c = iup::GetChild(menu, i);
            if (iup::GetClassName(c) == "submenu") {
                if (iup::Ihandle* inside = find(iup::GetChild(c, 0))) return inside;
            } else if (iup::GetAttribute(c, "TITLE") == title) {
                return c;
            }
        }
        return nullptr;
    };
    for (const auto& top : menubarItems)
        if (iup::Ihandle* item = find(top.menu)) return item;
    return nullptr;
}

// Triggers it; false when there is none.
inline bool chooseMenuItem(const std::string& title)
{
    iup::Ihandle* item = findMenuItem(title);
    if (!item) return false;
    qobject_cast<QAction*>(iup::objectOf(item))->trigger();
    iup::Flush();
    return true;
}
