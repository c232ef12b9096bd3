// The status bar at the bottom of the main window, the status refresh that
// keeps it (and the Undo/Redo buttons and the declaration list of the tool
// bar) in line with the active document, and the recent-files list.
//
// Everything here runs on the GUI thread.
#pragma once

#include "upcalls.h"
#include "windowParts.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace iup {
class Ihandle;
}

class CStatusBar : public StatusBarPanel
{
public:
    CStatusBar(); // builds the row and keeps parsertrigger as the saved trigger
    virtual ~CStatusBar() = default;
    CStatusBar(const CStatusBar&) = delete;
    CStatusBar& operator=(const CStatusBar&) = delete;

    virtual iup::Ihandle* getLayoutHandle() { return box_; }
    virtual void setSavedTrigger(int32_t count) { savedTrigger_ = count; }
    virtual int32_t getSavedTrigger() { return savedTrigger_; }
    // The project label takes a fifth of the main dialog's width.
    virtual void resizePrjName(int width);
    // fromTree false: text is shown as it is (blank: no active project).
    // fromTree true: text is a project-tree node id, or empty for the
    // selected project; the label shows the project and its focus unit.
    virtual void setPrjName(const std::string& text, bool fromTree);
    virtual void setLineCol(const std::string& text);
    virtual void setInsOvr(const std::string& text);
    virtual void setEol(const std::string& text);
    virtual void setEncoding(const std::string& text);
    // The option-set label's tip: the named set's compiler and options.
    virtual void setCustomOption(const std::string& name);
    virtual void setCodecompleteIcon(bool on);
    virtual void setMessage(const std::string& text);
    virtual void changeColor();

    iup::Ihandle* prjNameHandle() const { return prjName_; }
    iup::Ihandle* lineColHandle() const { return lineCol_; }
    iup::Ihandle* insOvrHandle() const { return insOvr_; }
    iup::Ihandle* eolHandle() const { return eol_; }
    iup::Ihandle* encodingHandle() const { return encoding_; }
    iup::Ihandle* customOptionButtonHandle() const { return customOptionButton_; }
    iup::Ihandle* customOptionHandle() const { return customOption_; }
    iup::Ihandle* codecompleteHandle() const { return codecomplete_; }
    iup::Ihandle* messageHandle() const { return message_; }

private:
    void createLayout();

    iup::Ihandle* box_ = nullptr;
    iup::Ihandle* prjName_ = nullptr;
    iup::Ihandle* lineCol_ = nullptr;
    iup::Ihandle* insOvr_ = nullptr;
    iup::Ihandle* eol_ = nullptr;
    iup::Ihandle* encoding_ = nullptr;
    iup::Ihandle* customOptionButton_ = nullptr;
    iup::Ihandle* customOption_ = nullptr;
    iup::Ihandle* codecomplete_ = nullptr;
    iup::Ihandle* message_ = nullptr;
    int32_t savedTrigger_ = 0;
};

// Nothing for an empty text or one that is not such a number.
std::optional<GotoTarget> parseGotoText(std::string_view text);

// The option-set name of a customCompilerOptions entry (the text after its
// last "%::% "), or nothing when the separator is missing or comes first.
std::optional<std::string> customOptionName(std::string_view entry);

// The caret's line and column field: "%-7sx%-5s".
std::string lineColText(int64_t line, int64_t column);
// The end-of-line field of an editor's end-of-line mode.
std::string eolText(int mode);

// Brings the status bar, the Undo/Redo buttons and the declaration list in
// line with the document of control, or of the active tab without one.
void updateStatusBar(iup::Ihandle* control = nullptr);
// Moves the path (normalised, letter case kept) to the newest place of
// recentFiles, at most 8 and no two equal, and rebuilds the
// "recentFilesSubMenu" newest first; an empty path empties the list.
void updateRecentFiles(const std::string& path);

int CStatusBar_label_BUTTON_CB(iup::Ihandle* ih, int button, int pressed, int x, int y,
                               const char* status);
int CStatusBar_prjName_BUTTON_CB(iup::Ihandle* ih, int button, int pressed, int x, int y,
                                 const char* status);
int CStatusBar_lineCol_BUTTON_CB(iup::Ihandle* ih, int button, int pressed, int x, int y,
                                 const char* status);
int CStatusBar_eol_BUTTON_CB(iup::Ihandle* ih, int button, int pressed, int x, int y,
                             const char* status);
int CStatusBar_encoding_BUTTON_CB(iup::Ihandle* ih, int button, int pressed, int x, int y,
                                  const char* status);
int CStatusBar_customOption_FLAT_BUTTON_CB(iup::Ihandle* ih, int button, int pressed, int x, int y,
                                           const char* status);
int CStatusBar_codecomplete_FLAT_BUTTON_CB(iup::Ihandle* ih, int button, int pressed, int x, int y,
                                           const char* status);
int focusUnitSelect_cb(iup::Ihandle* item);
int customOptionSelect_cb(iup::Ihandle* item);
int customOptionNone_cb(iup::Ihandle* item);
int customOptionConfigure_cb(iup::Ihandle* item);
