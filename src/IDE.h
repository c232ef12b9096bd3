// The settings file, the document-state file and the language files.
//
// Everything here runs on the GUI thread: it reads and writes that thread's
// `settings` and the process-wide caption table and keyword lists.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace iup {
class Ihandle;
}

// settings/editorSettings.ini in the program's folder: read once at start-up,
// written at exit and on every apply of the preferences. Both report their
// own failures in boxes and never throw.
void loadEditorSettings();
void saveEditorSettings();

// settings/language/<languageName>.lng: replaces caption texts. False when
// the file does not exist. A failure to read it is thrown.
bool loadLanguageFile();

// settings/docStatus.ini: documentViewStates between runs. Both silent.
void loadDocStatus();
void saveDocStatus();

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
