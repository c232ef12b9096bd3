// The tool bar row under the menus.
#pragma once

namespace iup {
class Ihandle;
}

class CToolBar
{
public:
    CToolBar();
    virtual ~CToolBar() = default;
    virtual iup::Ihandle* getLayoutHandle() { return box_; }
    // The GUI-program toggle; off while the tool bar has no buttons.
    virtual bool checkGuiButtonStatus() { return false; }
    virtual void changeColor() {}

private:
    iup::Ihandle* box_ = nullptr;
};
