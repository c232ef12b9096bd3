#include "dialogs/findFilesDlg.h"

#include "toolkit/iup.h"

CFindInFilesDialog::CFindInFilesDialog(int width, int height, const std::string& title,
                                       const std::string& findText, bool resizable,
                                       const std::string& parent)
    : CBaseDialog(width, height, title, resizable, parent)
{
    find_ = iup::Text();
    iup::SetAttribute(find_, "VALUE", findText);
    iup::SetAttribute(find_, "EXPAND", "HORIZONTAL");
    iup::Append(getIhandle(), iup::Vbox({find_}));
}

void CFindInFilesDialog::showFind(const std::string& text)
{
    if (!text.empty()) iup::SetAttribute(find_, "VALUE", text);
    iup::Show(getIhandle());
}
