// The preferences dialog: seven pages that show every setting of the
// settings file, Apply/OK that copy them back, re-apply them to the window
// and every open document and write the file, and the colour templates.
//
// The dialog is made by the first preferences command and kept until the
// end; hiding it (close box, Close, Esc, OK) keeps every control as it is,
// so edits that were not applied are still there when it shows again.
// Controls are found by global handle names (toggles, texts the View menu
// and others reach: "toggleLineMargin", "textTrigger", "keyWordText0" ...)
// or by element names under the dialog ("Compiler-compilerPath",
// "Color-btnCaretLine" ...).
//
// GUI thread only.
#pragma once

#include "dialogs/baseDlg.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

class CTable;

class CPreferenceDialog : public CBaseDialog
{
public:
    // Builds every page from the settings and maps the dialog (not shown).
    CPreferenceDialog(int width, int height, const std::string& title, bool resizable);
    ~CPreferenceDialog() override;

    // Shows the dialog without making it modal; "OK".
    std::string show(int x, int y) override;
    // The open-file, reset, remove and save images for IconInvert.
    virtual void changeIcon();
    // The dialog's and its texts' colours from the colour settings.
    virtual void changeColor();

private:
    void createLayout();
    iup::Ihandle* compilerPage();
    iup::Ihandle* parserPage();
    iup::Ihandle* editorGrid();
    iup::Ihandle* fontPage();
    iup::Ihandle* colorPage();
    iup::Ihandle* shortcutPage();
    iup::Ihandle* keywordPage();
    iup::Ihandle* toggle(const char* handle, const char* captionKey, const std::string& value);

    iup::Ihandle* btnCompilerPath = nullptr;
    iup::Ihandle* btnX64CompilerPath = nullptr;
    iup::Ihandle* btnDefaultColor = nullptr;
    iup::Ihandle* btnRemoveTemplate = nullptr;
    iup::Ihandle* btnSaveTemplate = nullptr;
};

// Null until the preferences command first makes it.
extern std::unique_ptr<CPreferenceDialog> preferenceDialog;
// The font page's table; lives with preferenceDialog.
extern std::unique_ptr<CTable> preferenceFontTable;

// Options > Preferences: makes the dialog once (at the main window's right
// edge and top), afterwards shows the kept one where it was.
int preference_cb(iup::Ihandle* ih);

// Apply, OK (and Enter), Close (and Esc).
int CPreferenceDialog_btnOK_cb(iup::Ihandle* ih);
int CPreferenceDialog_btnOKHide_cb(iup::Ihandle* ih);
int CPreferenceDialog_btnCancel_cb(iup::Ihandle* ih);

// One font text as the font page shows it: the face, the style words with a
// blank on either side (a single blank when there are none) and the size, so
// that face + "," + style + size gives the text again. A second part without
// a blank is the size alone ("Courier New,10"). Nothing for a text that is
// not two parts around one comma.
struct FontCells
{
    std::string face, style, size;
    friend bool operator==(const FontCells&, const FontCells&) = default;
};
std::optional<FontCells> splitFontText(std::string_view fontText);
// face + "," + style (trimmed, then wrapped in blanks, or one blank) + size.
std::string joinFontCells(const FontCells& cells);

// The numeric test of the number fields: an optional sign, digits with an
// optional decimal point, an optional exponent.
bool isNumericText(std::string_view text);
