// The find/replace in files dialog.
#pragma once

#include "dialogs/baseDlg.h"

#include <string>

class CFindInFilesDialog : public CBaseDialog
{
public:
    // Width or height -1 means the natural size.
    CFindInFilesDialog(int width, int height, const std::string& title, const std::string& findText,
                       bool resizable, const std::string& parent);

    // Puts a non-empty text into the find field, then shows the dialog
    // without making it modal.
    virtual void showFind(const std::string& text);

private:
    iup::Ihandle* find_ = nullptr;
};
