// Dialogs that ask for one line of text.
//
// Handle names: "CSingleTextDialog_text", "CSingleTextOpen_text",
// "CSingleTextInput_dlg" (given back when the object ends, as in baseDlg.h).
// GUI thread only.
#pragma once

#include "dialogs/baseDlg.h"
#include "tools.h"

#include <optional>
#include <string>

// A modal dialog with a label, one line of text, OK and Cancel. show gives
// the typed text after OK, Enter or the close box, the empty text after
// Cancel or Esc.
class CSingleTextDialog : public CBaseDialog
{
public:
    CSingleTextDialog(int width, int height, const std::string& title, const std::string& labelText,
                      const std::string& textSize = "", const std::string& initialValue = "",
                      bool resizable = false, const std::string& parentName = "",
                      const std::string& iconName = "", bool map = false);
    ~CSingleTextDialog() override;

    std::string show(int x, int y) override;
    virtual iup::Ihandle* getTextHandle();
    virtual iup::Ihandle* getLabelHandle();

protected:
    iup::Ihandle* labelHandle = nullptr;
    iup::Ihandle* textHandle = nullptr;
    std::string labelText;
};

int CSingleTextDialog_btnCANCEL_cb(iup::Ihandle* ih);

// A one-line prompt on the main dialog; Cancel, Esc and closing it leave "#_close_#"
// as its text.
class CVarDlg : public CSingleTextDialog
{
public:
    CVarDlg(int width, const std::string& title, const std::string& label,
            const std::string& initial = "");
};

// A borderless one-line input box. show gives nothing after Esc, else the
// text (also the empty text, after Enter on an empty box).
class CSingleTextInput
{
public:
    CSingleTextInput(int width, int height, const std::string& initialValue,
                     const std::string& backColor, int opacity, int border);
    virtual ~CSingleTextInput();
    CSingleTextInput(const CSingleTextInput&) = delete;
    CSingleTextInput& operator=(const CSingleTextInput&) = delete;

    virtual std::optional<std::string> show(int x, int y);
    iup::Ihandle* getIhandle() { return _dlg; }
    iup::Ihandle* getTextHandle() { return textHandle; }

protected:
    iup::Ihandle* textHandle = nullptr;
    iup::Ihandle* _dlg = nullptr;

private:
    HandleNames names_;
    iup::Ref dialogRef_;
};

int CSingleTextInput_K_ANY_CB(iup::Ihandle* ih, int key);

// A dialog with one line of text and a button that chooses a folder; framed,
// the label is the title of a frame around text and button.
class CSingleTextOpen : public CBaseDialog
{
public:
    CSingleTextOpen(int width, int height, const std::string& title, const std::string& labelText,
                    const std::string& textSize = "", const std::string& initialValue = "",
                    bool resizable = false, const std::string& parentName = "",
                    const std::string& iconName = "", bool framed = false);
    ~CSingleTextOpen() override;

    std::string show(int x, int y) override;
    virtual iup::Ihandle* getTextHandle();
    virtual iup::Ihandle* getLabelHandle(); // the label, or the frame when framed

protected:
    iup::Ihandle* labelHandle = nullptr; // or the frame
    iup::Ihandle* hBox = nullptr;
    iup::Ihandle* vBox = nullptr;
    iup::Ihandle* textHandle = nullptr;
    iup::Ihandle* btnOpen = nullptr;
    IupString labelText;
};

int CSingleTextOpen_btnCANCEL_cb(iup::Ihandle* ih);
int CSingleTextOpen_btnOpen_cb(iup::Ihandle* ih);
