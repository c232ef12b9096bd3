// The shortcut editor: one shortcut of the preferences' shortcut list, its
// three modifiers and its key, with a check against the keys the other
// shortcuts hold. Clear and OK change settings.shortKeyList at once; the
// settings file gets it at the next save. GUI thread only.
#pragma once

#include "dialogs/baseDlg.h"

#include <cstdint>
#include <string>

class CShortCutDialog : public CBaseDialog
{
public:
    // row and rowText: the shortcut list's row (1-based, headers counted)
    // and its text; the dialog is shown modally with show().
    CShortCutDialog(int width, int height, int row, const std::string& rowText, bool resizable,
                    const std::string& parentName);

private:
    void createLayout(int row, const std::string& rowText);
};

int CShortCutDialog_btnClear_cb(iup::Ihandle* ih);
int CShortCutDialog_btnOK_cb(iup::Ihandle* ih);

// The shortcut list of the preferences: six group headers, each before the
// first shortcut of its group, then one row per shortcut.
inline constexpr int kShortcutGroupStarts[6] = {0, 6, 20, 25, 29, 33};
// The row (1-based) of the shortcut at position (0-based) in shortKeyList.
int shortcutListRow(int position);
// The position of the shortcut shown in a row; -1 for a header or no row.
int shortcutListPosition(int row);
// A shortcut's row text: " %-5s + %-5s + %-5s + %-5s %-40s" of Ctrl, Shift,
// Alt, the key and the title; characters 26 to 30 (from 1) hold the key.
std::string shortcutRowText(int32_t keyValue, const std::string& title);
