/*
 * Builds the list-and-buttons half of a list editing dialog and keeps the list control in step
 * with entries that a derived class owns. The column's buttons and the list's selection reach the
 * derived class through its virtual methods, and a move comes back to it through swapEntries. A
 * derived constructor makes its controls first and calls finishLayout last, because that call
 * needs btnOK and btnCANCEL. Item numbers count from 1, and 0 stands for no item.
 */
#include "dialogs/listEditDlg.h"

#include "global.h"

iup::Ihandle* imageButton(const char* image, const char* tipKey, std::string_view attributes)
{
    iup::Ihandle* b = iup::Button(nullptr);
    iup::SetAttribute(b, "IMAGE", image);
    iup::SetAttributes(b, attributes);
    if (tipKey) iup::SetAttribute(b, "TIP", caption(tipKey));
    return b;
}

CListEditDialog::CListEditDialog(int width, int height, const std::string& title, bool resizable,
                                 const std::string& parentName, const char* icon)
    : CBaseDialog(width, height, title, resizable, parentName)
{
    iup::SetAttribute(_dlg, "ICON", icon);
    iup::SetAttribute(_dlg, "MINBOX", "NO");
}

void CListEditDialog::finishLayout(int width, int height, bool resizable)
{
    if (!resizable) fixSize(width, height);
    iup::SetAttribute(btnCANCEL, "TITLE", caption("close"));
    iup::SetAttribute(btnOK, "TITLE", caption("ok"));
    iup::SetCallback(btnOK, "FLAT_ACTION", [this](iup::Ihandle*) { return ok(); });
}

iup::Ihandle* CListEditDialog::createListFrame(std::string_view handleName,
                                               std::span<iup::Ihandle*, 4> buttons,
                                               std::string_view buttonAttributes)
{
    list_ = iup::List();
    iup::SetAttribute(list_, "EXPAND", "HORIZONTAL");
    setHandleName(handleName, list_);
    iup::SetCallback(list_, "ACTION", [this](iup::Ihandle*, const char*, int item, int state) {
        // A change of selection also reports the item that lost it, with state 0; only the newly
        // selected item goes on to listAction.
        return state == 1 ? listAction(item) : iup::DEFAULT;
    });

    const std::pair<const char*, const char*> images[4] = {{"icon_debug_add", "add"},
                                                           {"icon_delete", "remove"},
                                                           {"icon_uparrow", nullptr},
                                                           {"icon_downarrow", nullptr}};
    // Runs parallel to images, so slot i of both describes one button. The calls stay virtual
    // through these pointers and reach the derived overrides.
    int (CListEditDialog::*actions[4])() = {&CListEditDialog::add, &CListEditDialog::remove,
                                            &CListEditDialog::up, &CListEditDialog::down};
    iup::Ihandle* column = iup::Vbox();
    for (int i = 0; i < 4; ++i) {
        buttons[i] = imageButton(images[i].first, images[i].second, buttonAttributes);
        iup::SetCallback(buttons[i], "ACTION",
                         [this, a = actions[i]](iup::Ihandle*) { return (this->*a)(); });
        iup::Append(column, buttons[i]);
    }
    iup::Ihandle* listRow = iup::Hbox(list_, column);
    iup::SetAttribute(listRow, "NORMALIZESIZE", "VERTICAL");
    iup::Ihandle* listFrame = iup::Frame(listRow);
    iup::SetAttributes(listFrame, "ALIGNMENT=ACENTER,MARGIN=2x2");
    return listFrame;
}

int CListEditDialog::selected() const
{
    const int v = iup::GetInt(list_, "VALUE");
    return v >= 1 && v <= count() ? v : 0;
}

int CListEditDialog::count() const
{
    return iup::GetInt(list_, "COUNT");
}

int CListEditDialog::moveSelected(int step)
{
    const int pos = selected();
    const int to = pos + step;
    // The test for 0 is needed on its own: with nothing selected and step 1, `to` would be 1 and
    // pass the range test.
    if (pos == 0 || to < 1 || to > count()) return 0;
    // A copy, because the next line overwrites this item. Moving item 3 by -1 saves item 2's text,
    // writes 3's text there, then puts the saved one at 3.
    const std::string text = iup::GetAttributeId(list_, "", to);
    iup::SetAttributeId(list_, "", to, iup::GetAttributeId(list_, "", pos));
    iup::SetAttributeId(list_, "", pos, text);
    swapEntries(pos, to);
    // The selection follows the moved entry, so repeated presses keep moving the same one.
    iup::SetInt(list_, "VALUE", to);
    return to;
}
