// The tool bar row under the menus, and the seams through which it and the
// status bar reach commands that other modules own.
//
// Everything here runs on the GUI thread.
#pragma once

#include "toolkit/iup.h"
#include "windowParts.h"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

class CToolBar : public ToolBarPanel
{
public:
    CToolBar(); // builds the row
    virtual ~CToolBar() = default;
    CToolBar(const CToolBar&) = delete;
    CToolBar& operator=(const CToolBar&) = delete;

    virtual iup::Ihandle* getLayoutHandle() { return box_; }
    virtual iup::Ihandle* getListHandle() { return functionList_; }
    virtual iup::Ihandle* getGuiButtonHandle() { return guiToggle_; }
    virtual iup::Ihandle* getBitButtonHandle() { return bitToggle_; }
    // Whether the GUI-program toggle is pressed.
    virtual bool checkGuiButtonStatus();
    virtual void showList(bool show);
    virtual void changeColor();
    // The buttons' images for the icon-invert setting.
    void changeIcons();

    // A button by its name ("Undo", "Compile" ...); null for an unknown name.
    iup::Ihandle* button(std::string_view name) const;

    static constexpr int kButtonCount = 23;

private:
    void createLayout();

    iup::Ihandle* box_ = nullptr;
    iup::Ihandle* functionList_ = nullptr;
    iup::Ihandle* guiToggle_ = nullptr;
    iup::Ihandle* bitToggle_ = nullptr;
    std::array<iup::Ihandle*, kButtonCount> buttons_{};
};

int CToolBar_Gui_cb(iup::Ihandle* ih, int state);
int CToolBar_Bit_cb(iup::Ihandle* ih, int state);
int CToolBar_BackwardNav_cb(iup::Ihandle* ih);
int CToolBar_ForwardNav_cb(iup::Ihandle* ih);
int CToolBar_ClearNav_cb(iup::Ihandle* ih);
int CToolBar_MarkPrev_cb(iup::Ihandle* ih);
int CToolBar_MarkNext_cb(iup::Ihandle* ih);
int CToolBar_MarkClear_cb(iup::Ihandle* ih);
int CToolBar_Compile_BUTTON_CB(iup::Ihandle* ih, int button, int pressed, int x, int y,
                               const char* status);
int CToolBar_CompileRun_BUTTON_CB(iup::Ihandle* ih, int button, int pressed, int x, int y,
                                  const char* status);
int CToolBar_Run_BUTTON_CB(iup::Ihandle* ih, int button, int pressed, int x, int y,
                           const char* status);
int CToolBar_Build_BUTTON_CB(iup::Ihandle* ih, int button, int pressed, int x, int y,
                             const char* status);
int CToolBar_ReBuild_BUTTON_CB(iup::Ihandle* ih, int button, int pressed, int x, int y,
                               const char* status);
int CToolBar_QuickRun_BUTTON_CB(iup::Ihandle* ih, int button, int pressed, int x, int y,
                                const char* status);
