// Scripted answers for nested modal popups: each dialog shown takes the next
// queued action (run inside its loop; none queued: the dialog returns at
// once), message boxes the queued buttons (then `button`), file dialogs the
// queued paths (then cancel). Everything shown is recorded. Also: the menu
// bar's items by title, and pressing a toolkit button as a click would.
#pragma once

#include "layouts/customMenu.h"
#include "toolkit/iup.h"

#include <QAction>

#include <deque>
#include <functional>
#include <string>
#include <vector>

inline iup::Ihandle* menuItemTitled(iup::Ihandle* menu, const std::string& title);

struct PopupScript
{
    std::vector<iup::PopupRequest> shown;
    std::deque<std::function<void(iup::Ihandle*)>> dialogs;
    std::deque<int> buttons;
    int button = 1;
    std::deque<std::string> files;
    std::deque<std::string> menuItems; // titles chosen in the next menus (then dismissed)

    iup::ScopedResponder responder{[this](const iup::PopupRequest& r) {
        shown.push_back(r);
        iup::PopupAnswer a;
        switch (r.kind) {
        case iup::PopupKind::Dialog:
            if (!dialogs.empty()) {
                auto act = std::move(dialogs.front());
                dialogs.pop_front();
                a.run = [act](iup::Ihandle* dlg) {
                    act(dlg);
                    return iup::DEFAULT;
                };
            }
            break;
        case iup::PopupKind::Message:
            a.button = button;
            if (!buttons.empty()) a.button = buttons.front(), buttons.pop_front();
            break;
        case iup::PopupKind::File:
            if (!files.empty()) a.files = {files.front()}, files.pop_front();
            break;
        case iup::PopupKind::Menu:
            if (!menuItems.empty()) {
                a.item = menuItemTitled(r.element, menuItems.front());
                menuItems.pop_front();
            }
            break;
        default:
            break;
        }
        return a;
    }};

    int count(iup::PopupKind kind) const
    {
        int n = 0;
        for (const auto& r : shown)
            n += r.kind == kind;
        return n;
    }
    // The messages shown, their title and text.
    std::vector<std::string> messages() const
    {
        std::vector<std::string> out;
        for (const auto& r : shown)
            if (r.kind == iup::PopupKind::Message) out.push_back(r.title + ": " + r.text);
        return out;
    }
};

// Runs the callback a click on the button runs (FLAT_ACTION of a flat
// button, ACTION of a button); its result.
inline int pressButton(iup::Ihandle* button)
{
    if (auto cb = iup::GetCallback(button, "FLAT_ACTION"))
        return cb.call<int(iup::Ihandle*)>(button);
    return iup::GetCallback(button, "ACTION").call<int(iup::Ihandle*)>(button);
}

// The item titled title in the menu bar's menu at position menu (0 File ...
// 7 Options), searched through submenus; null when none.
inline iup::Ihandle* menuItemTitled(iup::Ihandle* menu, const std::string& title)
{
    for (int i = 0; i < iup::GetChildCount(menu); ++i) {
        iup::Ihandle* c = iup::GetChild(menu, i);
        const std::string kind = iup::GetClassName(c);
        if (kind == "item" && iup::GetAttribute(c, "TITLE") == title) return c;
        if (kind == "submenu")
            if (iup::Ihandle* in = menuItemTitled(iup::GetChild(c, 0), title)) return in;
    }
    return nullptr;
}
inline iup::Ihandle* menuItemTitled(int menu, const std::string& title)
{
    return menuItemTitled(menubarItems.at(static_cast<std::size_t>(menu)).menu, title);
}

// Chooses the item as the user does.
inline void chooseMenuItem(iup::Ihandle* item)
{
    if (auto* action = qobject_cast<QAction*>(iup::objectOf(item))) action->trigger();
    iup::Flush();
}
