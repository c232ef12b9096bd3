// The settings file, the document-state file and the language files.
//
// Everything here runs on the GUI thread: it reads and writes that thread's
// `settings` and the process-wide caption table and keyword lists.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace iup {
class Ihandle;
}

// settings/editorSettings.ini in the program's folder: read once at start-up,
// written at exit and on every apply of the preferences. Both report their
// own failures in boxes and never throw.
void loadEditorSettings();
void saveEditorSettings();

// What reading the settings text did, for loadEditorSettings' box. The
// reader itself shows nothing (the language file it loads may).
struct SettingsReading
{
    std::optional<std::string> failure; // what ended the reading early
    size_t failedLine = 0;              // 1-based; 0 before any line
    std::string lineText;               // the start of that line
    std::vector<std::string> refused;   // values longer than kMaxIniValue
    bool nothingRead = false;           // no section of ours: the text is no settings file
};
// Applies the text of a settings file to `settings`, line by line. The
// recent lists keep only as many entries as their menus and dialogs show.
SettingsReading readEditorSettingsText(std::string_view text);

// settings/language/<languageName>.lng: replaces caption texts. False when
// the file does not exist. A failure to read it is thrown.
bool loadLanguageFile();
// Applies the key=value lines of a language file's text to the caption
// table; gives the lines refused for a value longer than kMaxIniValue (the
// loader shows them in the error box).
std::vector<std::string> readLanguageText(std::string_view text);

// settings/docStatus.ini: documentViewStates between runs. Both silent.
void loadDocStatus();
void saveDocStatus();
// Adds the entries of a document-state file's text to documentViewStates.
void readDocStatusText(std::string_view text);

// The key of a document in documentViewStates, the same as its key in
// openDocuments: the path normalised ("." and ".." resolved, repeated
// separators merged, every backslash made '/'). Letter case is kept, since
// file systems here tell Foo.d from foo.d.
std::string documentStateKey(std::string_view fullPath);

// A shortcut's text form ("C+S++F6"). parseShortcutText throws
// SettingsReadError only for a key part of "F" and something that is no
// decimal number; F-numbers outside 1..12 add no key.
int32_t parseShortcutText(std::string_view text);
std::string formatShortcutText(int32_t keyValue);

// A conversion failure while the settings file is read.
class SettingsReadError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

std::string editorSettingsPath(); // programDir + "/settings/editorSettings.ini"
std::string docStatusPath();      // programDir + "/settings/docStatus.ini"

// The live window whose split positions and Windows-menu items the writer
// copies into the [size] settings. The window module installs it; without one
// (no window yet) those settings are written as they are.
struct LiveWindow
{
    iup::Ihandle* outlineWindowMenuItem = nullptr;
    iup::Ihandle* messageWindowMenuItem = nullptr;
    iup::Ihandle* leftSplit = nullptr;
    iup::Ihandle* bottomSplit = nullptr;
};
void setLiveWindowSource(std::function<LiveWindow()> source);

// ---------------------------------------------------------------------------
// Colour templates: settings/colorTemplates/<name>.ini in the program's
// folder, one set of the 65 colours of the preferences' colour page with its
// icon-invert and dark-mode choices. Saving reads the page's controls and
// loading sets them; the settings change only when the dialog is applied.
// GUI thread only.

#include <span>
#include <vector>

struct ColorTemplateKey
{
    const char* key;     // the template's [color] key
    const char* control; // element NAME of the colour page's control
    bool alpha; // a spin field (VALUE written, SPINVALUE read), else a colour button (FGCOLOR)
    const char* settingsKey; // the same colour's [color] key in editorSettings.ini
};
// In the order a template writes them (65 entries).
std::span<const ColorTemplateKey> colorTemplateKeys();

std::string colorTemplateFolder(); // programDir + "/settings/colorTemplates"
// A name becomes the file name as it stands, so one holding a path separator,
// "..", or a control character is refused.
bool isColorTemplateName(std::string_view name);
// The names of the templates in the folder (their .ini files without the
// extension), sorted regardless of letter case; empty when there is no folder.
std::vector<std::string> listColorTemplates();

// On the page of preferenceDialog (the controls under its toolkit dialog,
// CBaseDialog::getIhandle); without that dialog nothing happens and
// the result is false. Failures are shown in the toolkit's error box on the
// main dialog, except a failure while reading a template, which is silent.
// Save: whether the file was written (only the colorTemplates folder itself
// is created, not settings/). Load: whether the file existed and was read to
// its end.
bool saveColorTemplateINI(const std::string& name);
bool loadColorTemplateINI(const std::string& name);
// The preference dialog when one is open, set by wireUpcalls (the core links nothing above
// it).
class CBaseDialog;
inline CBaseDialog* (*preferenceDialogHook)() = nullptr;
// The same on the controls under a given dialog.
bool saveColorTemplateINI(iup::Ihandle* dialog, const std::string& name);
bool loadColorTemplateINI(iup::Ihandle* dialog, const std::string& name);
// Deletes the template's file; false when there was none or it stays.
bool removeColorTemplateINI(const std::string& name);
