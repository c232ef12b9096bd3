// The common ground of the dialogs that edit a list of named entries on a
// working copy: the list beside a column of add, remove, up and down image
// buttons in a frame, and the moves that keep the list and the entries in step.
//
// GUI thread only.
#pragma once

#include "dialogs/baseDlg.h"

#include <span>
#include <string>
#include <string_view>

// A flat button showing an image, with the caption of tipKey (if any) as its
// tip; attributes are set on it as they stand.
iup::Ihandle* imageButton(const char* image, const char* tipKey, std::string_view attributes);

class CListEditDialog : public CBaseDialog
{
public:
    // A dialog without a minimize box, showing icon.
    CListEditDialog(int width, int height, const std::string& title, bool resizable,
                    const std::string& parentName, const char* icon);

    // The list's and the column's callbacks, and OK's.
    virtual int listAction(int item) = 0;
    virtual int add() = 0;
    virtual int remove() = 0;
    virtual int up() = 0;
    virtual int down() = 0;
    virtual int ok() = 0;

protected:
    // Once the dialog's controls exist: its size (fixed unless resizable) and
    // the OK and Close buttons, OK reaching ok().
    void finishLayout(int width, int height, bool resizable);
    // Makes list_ under handleName and the column's buttons (add, remove, up,
    // down into buttons, each given buttonAttributes); returns their frame.
    iup::Ihandle* createListFrame(std::string_view handleName, std::span<iup::Ihandle*, 4> buttons,
                                  std::string_view buttonAttributes);
    int selected() const; // the selected item, 0 when none
    int count() const;
    // The selected item changes places with the one `step` away, in the list
    // and through swapEntries; returns where it went, 0 when it cannot move.
    int moveSelected(int step);
    virtual void swapEntries(int a, int b) = 0;

    iup::Ihandle* list_ = nullptr;
};
