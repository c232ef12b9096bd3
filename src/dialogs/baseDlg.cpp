/*
 * Builds a toolkit dialog with the shared colours and font, gives derived dialogs a ready button
 * row, and takes everything down again in the destructor. Each control named through setHandleName
 * is recorded together with the name's former holder, and those records are unwound before the
 * toolkit dialog is destroyed. A derived class creates its controls after the constructor has run,
 * calls createDlgButtons while building its layout, and then pops the dialog up.
 */
#include "dialogs/baseDlg.h"

#include "global.h"

#include <algorithm>

int CBaseDialog_close_cb(iup::Ihandle*)
{
    return iup::CLOSE;
}

void HandleNames::set(std::string_view name, iup::Ihandle* control)
{
    // Dropping an earlier entry first keeps one entry per name, and it puts the former holder back
    // so that SetHandle reports that one and not our own old control.
    release(name);
    iup::Ihandle* previous = iup::SetHandle(name, control);
    // A control that already held the name is not its own predecessor; recorded as such, release
    // would hand the name straight back to it.
    if (previous == control) previous = nullptr;
    entries_.push_back({std::string(name), iup::refOf(control), iup::refOf(previous)});
}

void HandleNames::release(std::string_view name)
{
    auto it = std::find_if(entries_.begin(), entries_.end(),
                           [&](const Entry& e) { return e.name == name; });
    if (it == entries_.end()) return;
    iup::Ihandle* current = iup::GetHandle(it->name);
    iup::Ihandle* ours = iup::resolve(it->control);
    // Only a name that is still ours (or that went with our control) goes
    // back; a name a later dialog took stays with it.
    if (!current || current == ours) iup::SetHandle(it->name, iup::resolve(it->previous));
    // The name passed in may be a view into this very entry, as in releaseAll, so it must not be
    // read after the erase.
    entries_.erase(it);
}

void HandleNames::releaseAll()
{
    // Names are unique in the list, so each pass removes exactly the last entry and the loop ends.
    while (!entries_.empty())
        release(entries_.back().name);
}

std::vector<std::string> dialogRasterSizes(int width, int height)
{
    // Zero counts as a given size here, but a zero beside a negative side gives only "NULL".
    if (width >= 0 && height >= 0) return {std::to_string(width) + "x" + std::to_string(height)};
    std::vector<std::string> sizes{"NULL"};
    if (width < 0 && height > 0)
        sizes.push_back(std::string("x").append(std::to_string(height)));
    else if (width > 0 && height < 0)
        sizes.push_back(std::to_string(width) + "x");
    return sizes;
}

CBaseDialog::CBaseDialog(int width, int height, const std::string& title, bool resizable,
                         const std::string& parentName)
{
    _dlg = iup::Dialog(nullptr);
    dialogRef_ = iup::refOf(_dlg);
    if (!title.empty()) iup::SetAttribute(_dlg, "TITLE", title);
    iup::SetAttribute(_dlg, "FGCOLOR", settings.colorSettings.dlgFore);
    iup::SetAttribute(_dlg, "BGCOLOR", settings.colorSettings.dlgBack);
    for (const auto& size : dialogRasterSizes(width, height))
        iup::SetAttribute(_dlg, "RASTERSIZE", size == "NULL" ? nullptr : size.c_str());
    if (!parentName.empty()) iup::SetAttribute(_dlg, "PARENTDIALOG", parentName);
    if (!resizable) iup::SetAttribute(_dlg, "RESIZE", "NO");
    iup::SetAttribute(_dlg, "FONT", iup::GetGlobal("DEFAULTFONT"));
}

CBaseDialog::~CBaseDialog()
{
    // This must come before Destroy: release compares the name's current holder with our control,
    // which has to be alive for that. The member's own destructor would run too late.
    names_.releaseAll();
    // The toolkit drops every other name of the dialog's controls with them.
    if (iup::Ihandle* dlg = iup::resolve(dialogRef_)) iup::Destroy(dlg);
}

void CBaseDialog::setHandleName(std::string_view name, iup::Ihandle* control)
{
    names_.set(name, control);
}

void CBaseDialog::fixSize(int width, int height)
{
    std::string size = iup::GetAttribute(_dlg, "NATURALSIZE");
    // With a natural size of 310x120, a width of 480 and a height of -1 give "480x120". Zero keeps
    // the natural side, as a negative number does.
    if (const std::size_t x = size.find('x'); x != std::string::npos)
        size = (width > 0 ? std::to_string(width) : size.substr(0, x)) + "x" +
               (height > 0 ? std::to_string(height) : size.substr(x + 1));
    iup::SetAttribute(_dlg, "RESIZE", "YES");
    iup::SetAttribute(_dlg, "RASTERSIZE", size);
    iup::SetAttribute(_dlg, "RESIZE", "NO");
}

iup::Ihandle* CBaseDialog::createDlgButtons(const std::string& buttonSize,
                                            const std::string& letters)
{
    const std::string bg = iup::GetAttribute(_dlg, "BGCOLOR");
    auto flat = [&](const char* captionKey, const char* name) {
        iup::Ihandle* b = iup::FlatButton(caption(captionKey).c_str());
        iup::SetAttribute(b, "HLCOLOR", bg);
        iup::SetAttribute(b, "SIZE", buttonSize);
        setHandleName(name, b);
        return b;
    };
    btnAPPLY = flat("apply", "btnAPPLY");
    btnOK = flat("ok", "btnOK");
    btnCANCEL = flat("cancel", "btnCANCEL");
    // Only the two Cancel buttons and the close box get an action in this method; a dialog that
    // uses OK, the hidden OK or Apply has to set its own.
    iup::SetCallback(btnCANCEL, "FLAT_ACTION", CBaseDialog_close_cb);

    btnHiddenOK = iup::Button(nullptr);
    btnHiddenCANCEL = iup::Button(nullptr);
    for (auto [b, name] :
         {std::pair{btnHiddenOK, "btnHiddenOK"}, std::pair{btnHiddenCANCEL, "btnHiddenCANCEL"}}) {
        iup::SetAttribute(b, "VISIBLE", "NO");
        setHandleName(name, b);
    }
    iup::SetCallback(btnHiddenCANCEL, "ACTION", CBaseDialog_close_cb);

    iup::Ihandle* row =
        iup::Hbox({btnHiddenOK, btnHiddenCANCEL, iup::Fill(), btnAPPLY, btnOK, btnCANCEL});
    iup::SetAttributes(row, "ALIGNMENT=ABOTTOM,GAP=5,MARGIN=1x0");

    // Enter and Esc go to this dialog's own hidden buttons through names
    // that no other dialog shares.
    std::string own = "@";
    // DEFAULTENTER and DEFAULTESC take a handle name, not a handle, so a serial of 7 gives
    // "btnHiddenOK@7".
    own += std::to_string(dialogRef_.serial);
    iup::SetHandle("btnHiddenOK" + own, btnHiddenOK);
    iup::SetHandle("btnHiddenCANCEL" + own, btnHiddenCANCEL);
    iup::SetAttribute(_dlg, "DEFAULTENTER", "btnHiddenOK" + own);
    iup::SetAttribute(_dlg, "DEFAULTESC", "btnHiddenCANCEL" + own);
    iup::SetCallback(_dlg, "CLOSE_CB", CBaseDialog_close_cb);

    auto drop = [&](char letter, iup::Ihandle*& b, const char* name) {
        if (letters.find(letter) != std::string::npos) return;
        // The name is given back while the button still exists, and the pointer is cleared so that
        // derived code can test it. With "oc", btnAPPLY ends up null.
        names_.release(name);
        iup::Destroy(b);
        b = nullptr;
    };
    drop('a', btnAPPLY, "btnAPPLY");
    drop('o', btnOK, "btnOK");
    drop('c', btnCANCEL, "btnCANCEL");
    return row;
}

std::string CBaseDialog::show(int x, int y)
{
    iup::Popup(_dlg, x, y);
    return {};
}

std::vector<std::string> CBaseDialog::showList(int, int, int)
{
    return {};
}

iup::Ihandle* CBaseDialog::getIhandle()
{
    return _dlg;
}
