#include "menu.h"

#include "global.h"
#include "layout.h"
#include "main.h"
#include "toolkit/iup.h"

iup::Ihandle* outlineWindowMenuItem = nullptr;
iup::Ihandle* messageWindowMenuItem = nullptr;

int exit_cb(iup::Ihandle*)
{
    return mainDialog_CLOSE_CB(mainDialog);
}

int outlineWindow_cb(iup::Ihandle*)
{
    return toggleOutlineWindow(outlineWindowMenuItem);
}

int messageWindow_cb(iup::Ihandle*)
{
    return toggleMessageWindow(messageWindowMenuItem);
}

namespace {

iup::Ihandle* item(const char* captionKey, iup::Callback action)
{
    iup::Ihandle* it = iup::Item(caption(captionKey).c_str());
    iup::SetCallback(it, "ACTION", std::move(action));
    return it;
}

} // namespace

iup::Ihandle* createMenu()
{
    iup::Ihandle* exitItem = item("exit", exit_cb);
    iup::SetHandle("menu_exit", exitItem);
    outlineWindowMenuItem = item("outline", outlineWindow_cb);
    messageWindowMenuItem = item("message", messageWindow_cb);
    for (iup::Ihandle* check : {outlineWindowMenuItem, messageWindowMenuItem})
        iup::SetAttributes(check, "VALUE=ON,AUTOTOGGLE=NO");

    iup::Ihandle* menu =
        iup::Menu({iup::Submenu(caption("file").c_str(), iup::Menu({exitItem})),
                   iup::Submenu(caption("windows").c_str(),
                                iup::Menu({outlineWindowMenuItem, messageWindowMenuItem}))});
    iup::SetHandle("KESTRUNE_MAIN_MENU", menu);
    iup::Ihandle* bar = iup::Hbox();
    iup::SetAttribute(bar, "EXPAND", "HORIZONTAL");
    return bar;
}
