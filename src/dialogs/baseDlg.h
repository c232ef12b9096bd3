// The common ground of the IDE's dialogs: the colours, the font, the button
// row with its hidden Enter and Esc buttons.
//
// Buttons and texts are also found through global handle names ("btnOK",
// "btnCANCEL", "btnAPPLY", "btnHiddenOK", "btnHiddenCANCEL"), so at most one
// dialog of a kind is open at a time. A dialog object ends its toolkit dialog
// and gives each name it took back to the element that held it before (when
// that one still lives), so no name points at an ended dialog's control and a
// long-lived dialog keeps its own buttons. Enter and Esc reach this dialog's
// own hidden buttons, whatever another dialog registers later.
//
// GUI thread only.
#pragma once

#include "toolkit/iup.h"

#include <string>
#include <string_view>
#include <vector>

// The close action of every dialog's Cancel and close box, and of the OK
// buttons of the single-text dialogs.
int CBaseDialog_close_cb(iup::Ihandle* ih);

// Names a control under a global handle name and remembers the name's former
// holder, to give it back when the owner ends (see the header comment).
class HandleNames
{
public:
    HandleNames() = default;
    HandleNames(const HandleNames&) = delete;
    HandleNames& operator=(const HandleNames&) = delete;
    ~HandleNames() { releaseAll(); }

    void set(std::string_view name, iup::Ihandle* control);
    // The name goes back to its former holder if it still points at ours.
    void release(std::string_view name);
    void releaseAll();

private:
    struct Entry
    {
        std::string name;
        iup::Ref control, previous;
    };
    std::vector<Entry> entries_;
};

class CBaseDialog
{
public:
    // width and height in pixels (negative: natural size on that side); an
    // empty title sets none; an empty parent name sets no parent dialog.
    CBaseDialog(int width, int height, const std::string& title, bool resizable = true,
                const std::string& parentName = "");
    virtual ~CBaseDialog();
    CBaseDialog(const CBaseDialog&) = delete;
    CBaseDialog& operator=(const CBaseDialog&) = delete;

    // The button row: Apply, OK and Cancel for the letters 'a', 'o' and 'c'
    // found in `letters`, after the hidden OK and Cancel and a fill.
    virtual iup::Ihandle* createDlgButtons(const std::string& buttonSize = "40x12",
                                           const std::string& letters = "aoc");
    // Pops the dialog up modally; dialogs that return data override these.
    virtual std::string show(int x, int y);
    virtual std::vector<std::string> showList(int x, int y, int mode = 0);
    virtual iup::Ihandle* getIhandle();

protected:
    // Registers a global handle name for one of this dialog's controls.
    void setHandleName(std::string_view name, iup::Ihandle* control);
    // For a dialog that may not be resized, once its controls exist: fixed at the size
    // they ask for, or on a side given above 0, at that many pixels.
    void fixSize(int width = -1, int height = -1);

    iup::Ihandle* _dlg = nullptr;
    iup::Ihandle* btnAPPLY = nullptr;
    iup::Ihandle* btnOK = nullptr;
    iup::Ihandle* btnCANCEL = nullptr;
    iup::Ihandle* btnHiddenOK = nullptr;
    iup::Ihandle* btnHiddenCANCEL = nullptr;

private:
    HandleNames names_;
    iup::Ref dialogRef_;
};

// The RASTERSIZE values the constructor sets, in order ("NULL" first for the
// partial forms): {"400x300"}, {"NULL", "400x"}, {"NULL", "x300"}, {"NULL"}.
std::vector<std::string> dialogRasterSizes(int width, int height);
