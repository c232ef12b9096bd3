/*
 * Asks the user for one line of text in modal IUP dialogs: a labelled field, a bare field without
 * buttons, a field with a folder chooser, and a variant that reports cancelling with a marker. In
 * each, show() maps the dialog, blocks in Popup until a callback returns CLOSE, then reads the
 * outcome from the controls. The callbacks are free functions that reach the controls by handle
 * name, so the constructors must register those names before the popup runs. The buttoned dialogs
 * signal Cancel by overwriting the field's text.
 */
#include "dialogs/singleTextDlg.h"

#include "dialogs/fileDlg.h"
#include "global.h"

namespace {

// front() on an empty vector is undefined, so an empty font list yields an empty font text.
std::string defaultFontText()
{
    return settings.fontList.empty() ? std::string() : settings.fontList.front().fontText;
}

iup::Ihandle* makeText(const std::string& textSize)
{
    iup::Ihandle* text = iup::Text();
    // Without a size the field keeps the toolkit's own and grows through EXPAND.
    if (!textSize.empty()) iup::SetAttribute(text, "SIZE", textSize);
    iup::SetAttribute(text, "EXPAND", "YES");
    iup::SetAttribute(text, "FONT", defaultFontText());
    iup::SetAttribute(text, "FGCOLOR", settings.colorSettings.txtFore);
    iup::SetAttribute(text, "BGCOLOR", settings.colorSettings.txtBack);
    return text;
}

// Shared cancel step: show() reads VALUE after the popup ends, so emptying it here makes show()
// return an empty string.
int emptyNamedText(const char* handleName)
{
    iup::SetAttribute(iup::GetHandle(handleName), "VALUE", "");
    return iup::CLOSE;
}

} // namespace

// ---- CSingleTextDialog --------------------------------------------------------

CSingleTextDialog::CSingleTextDialog(int width, int height, const std::string& title,
                                     const std::string& label, const std::string& textSize,
                                     const std::string& initialValue, bool resizable,
                                     const std::string& parentName, const std::string& iconName,
                                     bool map)
    : CBaseDialog(width, height, title, resizable, parentName), labelText(label)
{
    iup::SetAttribute(_dlg, "MINBOX", "NO");
    if (!iconName.empty()) iup::SetAttribute(_dlg, "ICON", iconName);

    iup::Ihandle* buttons = createDlgButtons("40x12", "oc");
    labelHandle = iup::Label(labelText.c_str());
    textHandle = makeText(textSize);
    // CSingleTextDialog_btnCANCEL_cb and closeVarDlg both find the field under this name, so a
    // rename must reach them too.
    setHandleName("CSingleTextDialog_text", textHandle);
    iup::Ihandle* row = iup::Hbox({labelHandle, textHandle});
    iup::SetAttribute(row, "ALIGNMENT", "ACENTER");
    iup::Ihandle* column = iup::Vbox({row, buttons});
    iup::SetAttributes(column, "ALIGNMENT=ALEFT,MARGIN=5x5,GAP=2,EXPAND=YES");
    iup::Append(_dlg, column);

    // With map set, the native controls exist before the value and selection are applied;
    // otherwise show() creates them. Mapping again in show() is allowed by IUP.
    if (map) iup::Map(_dlg);
    iup::SetAttribute(textHandle, "VALUE", initialValue);
    if (!initialValue.empty()) iup::SetAttribute(textHandle, "SELECTION", "ALL");

    // The flat buttons report through FLAT_ACTION and the hidden ones through ACTION. Each pair
    // shares a callback, so both routes end the same way.
    iup::SetCallback(btnOK, "FLAT_ACTION", CBaseDialog_close_cb);
    iup::SetCallback(btnHiddenOK, "ACTION", CBaseDialog_close_cb);
    iup::SetCallback(btnCANCEL, "FLAT_ACTION", CSingleTextDialog_btnCANCEL_cb);
    iup::SetCallback(btnHiddenCANCEL, "ACTION", CSingleTextDialog_btnCANCEL_cb);
}

CSingleTextDialog::~CSingleTextDialog() = default;

// After this, show() returns the same empty string as OK on an empty field; callers that must tell
// them apart can use CVarDlg.
int CSingleTextDialog_btnCANCEL_cb(iup::Ihandle*)
{
    return emptyNamedText("CSingleTextDialog_text");
}

std::string CSingleTextDialog::show(int x, int y)
{
    iup::Map(_dlg);
    // Popup returns once a callback gives CLOSE, which hides the dialog without destroying it, so
    // the field can still be read.
    iup::Popup(_dlg, x, y);
    return iup::GetAttribute(textHandle, "VALUE");
}

iup::Ihandle* CSingleTextDialog::getTextHandle()
{
    return textHandle;
}

iup::Ihandle* CSingleTextDialog::getLabelHandle()
{
    return labelHandle;
}

// ---- CSingleTextInput ---------------------------------------------------------

CSingleTextInput::CSingleTextInput(int width, int height, const std::string& initialValue,
                                   const std::string& backColor, int opacity, int border)
{
    textHandle = iup::Text();
    iup::SetAttribute(textHandle, "SIZE", std::to_string(width) + "x" + std::to_string(height));
    iup::SetAttribute(textHandle, "BGCOLOR", backColor);
    // There are no buttons here, so the key callback is what confirms or cancels the input.
    iup::SetCallback(textHandle, "K_ANY", CSingleTextInput_K_ANY_CB);
    iup::SetAttribute(textHandle, "FGCOLOR", settings.colorSettings.txtFore);
    iup::SetAttribute(textHandle, "BGCOLOR", settings.colorSettings.txtBack);

    _dlg = iup::Dialog(textHandle);
    // The destructor goes through this reference instead of _dlg, so a dialog that has already
    // been destroyed is not destroyed twice.
    dialogRef_ = iup::refOf(_dlg);
    iup::SetAttributes(_dlg, "RESIZE=NO,MAXBOX=NO,MINBOX=NO,MENUBOX=NO");
    iup::SetInt(_dlg, "BORDER", border);
    iup::SetInt(_dlg, "OPACITY", opacity);

    iup::SetAttribute(textHandle, "VALUE", initialValue);
    // With everything selected, the first typed character replaces the initial value.
    iup::SetAttribute(textHandle, "SELECTION", "ALL");
    // Lets CSingleTextInput_K_ANY_CB reach the dialog, since the callback is handed the text
    // control.
    names_.set("CSingleTextInput_dlg", _dlg);
}

CSingleTextInput::~CSingleTextInput()
{
    // Names go first, so none is left referring to a destroyed dialog. Destroying the dialog takes
    // its child text control along.
    names_.releaseAll();
    if (iup::Ihandle* dlg = iup::resolve(dialogRef_)) iup::Destroy(dlg);
}

// Enter closes with the text as it stands. Esc first writes ACTIVE on the dialog, the attribute
// show() tests, and leaves the text alone. DEFAULT hands other keys on to the field for normal
// typing.
int CSingleTextInput_K_ANY_CB(iup::Ihandle*, int key)
{
    if (key == iup::K_CR) return iup::CLOSE;
    if (key == iup::K_ESC) {
        // A dialog whose name is gone still closes; only the mark is lost.
        iup::SetAttribute(iup::GetHandle("CSingleTextInput_dlg"), "ACTIVE", "0");
        return iup::CLOSE;
    }
    return iup::DEFAULT;
}

std::optional<std::string> CSingleTextInput::show(int x, int y)
{
    iup::Map(_dlg);
    iup::Popup(_dlg, x, y);
    // The test comes before the text is read and does not depend on it, so an empty entry is
    // returned as an empty string and not as nullopt.
    if (iup::GetAttribute(_dlg, "ACTIVE") == "0") return std::nullopt;
    return iup::GetAttribute(textHandle, "VALUE");
}

// ---- CSingleTextOpen ----------------------------------------------------------

CSingleTextOpen::CSingleTextOpen(int width, int height, const std::string& title,
                                 const std::string& label, const std::string& textSize,
                                 const std::string& initialValue, bool resizable,
                                 const std::string& parentName, const std::string& iconName,
                                 bool framed)
    : CBaseDialog(width, height, title, resizable, parentName), labelText(label)
{
    iup::SetAttribute(_dlg, "MINBOX", "NO");
    iup::SetAttribute(_dlg, "ICON", iconName);

    iup::Ihandle* buttons = createDlgButtons("40x12", "oc");
    textHandle = makeText(textSize);
    // Both the Cancel and the folder button callbacks look the field up by this name.
    setHandleName("CSingleTextOpen_text", textHandle);
    btnOpen = iup::Button(nullptr);
    iup::SetAttributes(btnOpen, "IMAGE=icon_openfile,FLAT=YES,CANFOCUS=NO");

    iup::Ihandle* labelOrFrame;
    // Framed, the label text becomes the title of a frame around the field and button; unframed,
    // it is a label to the left of them in the same row. labelHandle is therefore a frame or a
    // label, which matters to users of getLabelHandle().
    if (framed) {
        hBox = iup::Hbox({textHandle, btnOpen});
        labelHandle = iup::Frame(hBox);
        iup::SetAttribute(labelHandle, "TITLE", labelText.toCString());
        labelOrFrame = labelHandle;
    } else {
        labelHandle = iup::Label(labelText.toCString());
        hBox = iup::Hbox({labelHandle, textHandle, btnOpen});
        // The outer box must receive the outermost element: the frame above, the row itself here.
        labelOrFrame = hBox;
    }
    iup::SetAttribute(hBox, "ALIGNMENT", "ACENTER");
    vBox = iup::Vbox({labelOrFrame, buttons});
    iup::SetAttributes(vBox, "ALIGNMENT=ALEFT,MARGIN=5x5,GAP=2,EXPAND=YES");
    iup::SetAttribute(btnOK, "SIZE", "40x12");
    iup::SetAttribute(btnCANCEL, "SIZE", "40x12");
    iup::Append(_dlg, vBox);

    iup::SetAttribute(textHandle, "VALUE", initialValue);
    iup::SetAttribute(textHandle, "SELECTION", "ALL");

    // Wired as in CSingleTextDialog, with visible and hidden buttons sharing callbacks.
    iup::SetCallback(btnOK, "FLAT_ACTION", CBaseDialog_close_cb);
    iup::SetCallback(btnHiddenOK, "ACTION", CBaseDialog_close_cb);
    iup::SetCallback(btnCANCEL, "FLAT_ACTION", CSingleTextOpen_btnCANCEL_cb);
    iup::SetCallback(btnHiddenCANCEL, "ACTION", CSingleTextOpen_btnCANCEL_cb);
    iup::SetCallback(btnOpen, "ACTION", CSingleTextOpen_btnOpen_cb);
}

CSingleTextOpen::~CSingleTextOpen() = default;

int CSingleTextOpen_btnCANCEL_cb(iup::Ihandle*)
{
    return emptyNamedText("CSingleTextOpen_text");
}

int CSingleTextOpen_btnOpen_cb(iup::Ihandle*)
{
    iup::Ihandle* text = iup::GetHandle("CSingleTextOpen_text");
    // The field's current text is passed on to the folder dialog.
    CFileDlg dlg("", "", "DIR", "NO", iup::GetAttribute(text, "VALUE"));
    std::string folder = dlg.getFileName();
    // An empty result means no folder was chosen, and the typed text then stays as it was.
    if (!folder.empty()) {
        iup::SetAttribute(text, "VALUE", folder);
        iup::SetAttribute(text, "SELECTIONPOS", "ALL");
    }
    // The prompt stays open, so the chosen folder can still be edited before OK.
    return iup::DEFAULT;
}

std::string CSingleTextOpen::show(int x, int y)
{
    iup::Map(_dlg);
    iup::Popup(_dlg, x, y);
    // Holds the typed or chosen folder after OK, and an empty string after Cancel.
    return iup::GetAttribute(textHandle, "VALUE");
}

iup::Ihandle* CSingleTextOpen::getTextHandle()
{
    return textHandle;
}

iup::Ihandle* CSingleTextOpen::getLabelHandle()
{
    return labelHandle;
}

namespace {
// Writes a marker where the base class would empty the field. With "5" as the initial text, OK
// returns "5", OK on a cleared field returns "", and Cancel returns "#_close_#". Callers compare
// with this exact text, so keep it unchanged.
int closeVarDlg(iup::Ihandle*)
{
    iup::SetAttribute(iup::GetHandle("CSingleTextDialog_text"), "VALUE", "#_close_#");
    return iup::CLOSE;
}
} // namespace

CVarDlg::CVarDlg(int width, const std::string& title, const std::string& label,
                 const std::string& initial)
    : CSingleTextDialog(width, -1, title, label, "", initial, false, "KESTRUNE_MAIN_DIALOG", "",
                        true)
{
    // The base constructor has already set its own Cancel callbacks, and setting them again
    // replaces those. OK keeps the base behaviour, and show() is inherited.
    iup::SetCallback(btnCANCEL, "FLAT_ACTION", closeVarDlg);
    iup::SetCallback(btnHiddenCANCEL, "ACTION", closeVarDlg);
    // Closing the window itself gives the same marker as Cancel.
    iup::SetCallback(_dlg, "CLOSE_CB", closeVarDlg);
}
