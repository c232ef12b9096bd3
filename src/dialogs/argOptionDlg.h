// The dialog of the named compiler option sets and of the options,
// arguments and compiler asked before one build command.
//
// Mode 0 edits the sets (customCompilerOptions) on a working copy that OK
// (Apply) stores; modes 1 to 3 offer the sets and the three histories and
// give the texts of one call (mode bit 1: compiler and options, bit 2: run
// arguments). Handle names: "CArgOptionDialog_listTools_Handle",
// "CArgOptionDialog_textCompiler", "CArgOptionDialog_textOptions",
// "CArgOptionDialog_listArgs". GUI thread only.
#pragma once

#include "dialogs/baseDlg.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The five characters that separate the parts of an option set entry.
inline constexpr std::string_view kOptionSetSeparator = "%::% ";

// One entry "COMPILER%::% OPTIONS%::% NAME" or "OPTIONS%::% NAME", its
// parts trimmed; an entry without a separator has only a name.
struct OptionSetEntry
{
    std::string compiler, options, name;
};
OptionSetEntry parseOptionSetEntry(std::string_view entry);

// The sets the open dialog edits (GUI thread; empty while none is open).
extern std::vector<std::string> argOptionWorkingList;

class CArgOptionDialog : public CBaseDialog
{
public:
    CArgOptionDialog(int width, int height, const std::string& title, int mode, bool resizable,
                     const std::string& parentName);
    // Names cleared, the working list emptied; the status bar's option label
    // goes back to the "none" title when its set no longer exists.
    ~CArgOptionDialog() override;

    // Modal at x, y. Modes 1 to 3 after OK: options, run arguments and
    // compiler, trimmed; nothing after Cancel and always nothing in mode 0.
    std::vector<std::string> showList(int x, int y, int mode) override;

    iup::Ihandle* setList() const { return setList_; }
    iup::Ihandle* compilerField() const { return compiler_; }
    iup::Ihandle* optionsField() const { return options_; }
    iup::Ihandle* argsField() const { return args_; }
    iup::Ihandle* addButton() const { return add_; }
    iup::Ihandle* removeButton() const { return remove_; }
    iup::Ihandle* upButton() const { return up_; }
    iup::Ihandle* downButton() const { return down_; }
    iup::Ihandle* browseButton() const { return browse_; }

private:
    void createLayout();
    int selected() const; // the selected set's item, 0 for none
    void fillFields(int item);
    void selectSet(int item);
    int ok();
    int cancel();
    int apply();
    int addSet();
    int removeSet();
    int moveSet(int by);
    int renameSet(int item);
    int editField(iup::Ihandle* field, const std::string& text);
    int browse();
    int focusList() const;

    int mode_;
    bool accepted_ = false;
    iup::Ihandle* setList_ = nullptr;
    iup::Ihandle* compiler_ = nullptr;
    iup::Ihandle* options_ = nullptr;
    iup::Ihandle* args_ = nullptr;
    iup::Ihandle* browse_ = nullptr;
    iup::Ihandle* add_ = nullptr;
    iup::Ihandle* remove_ = nullptr;
    iup::Ihandle* up_ = nullptr;
    iup::Ihandle* down_ = nullptr;
    iup::Ihandle* compilerRow_ = nullptr;
    iup::Ihandle* optionsRow_ = nullptr;
    iup::Ihandle* argsRow_ = nullptr;
};

// Puts the dialog behind the build buttons' right click and the status
// bar's option-set menu.
void installArgOptionDialog();
