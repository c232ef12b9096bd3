// The custom tools dialog: edits the twelve custom tools on a working copy
// (add, rename, remove, move, path, arguments, console flag) and lists the
// loaded plug-ins with a button that unloads one at once. OK stores the
// tools and rebuilds the Tools submenu's "#n. name" items; Cancel, Esc and
// the close box drop the copy.
//
// Handle names: "listTools_Handle", "textToolsDir", "textToolsArgs",
// "toggleUseConsole", "treePluginStatus_Handle" (given back when the dialog
// ends). GUI thread only; modal, one per use.
#pragma once

#include "dialogs/listEditDlg.h"
#include "global.h"
#include "tools.h"

#include <array>
#include <string>

class CCustomDialog : public CListEditDialog
{
public:
    CCustomDialog(int width, int height, const std::string& title, bool resizable = false,
                  const std::string& parentName = "");
    ~CCustomDialog() override = default;

    // Positions 1 to 12 as the dialog holds them.
    const std::array<CustomTool, 13>& workingCopy() const { return working_; }

    iup::Ihandle* toolList() const { return list_; }
    iup::Ihandle* pathText() const { return dirText_; }
    iup::Ihandle* argsText() const { return argsText_; }
    iup::Ihandle* consoleToggle() const { return console_; }
    iup::Ihandle* pluginTree() const { return tree_; }
    // 0 add, 1 remove, 2 up, 3 down, 4 open (the path's file dialog),
    // 5 unload, 6 OK.
    iup::Ihandle* button(int which) const { return buttons_[which]; }

    // The callbacks' work, on this dialog.
    int listAction(int item) override;
    int listDoubleClick(int item, const std::string& text);
    int add() override;
    int remove() override;
    int up() override;
    int down() override;
    int textEdited(iup::Ihandle* text, const std::string& value);
    int open();
    int consoleChanged();
    int unload();
    int ok() override;

private:
    void createLayout();
    void addPluginNode(const std::string& name, const std::string& path);
    void showPosition(int pos);
    void swapEntries(int a, int b) override;

    std::array<CustomTool, 13> working_{};
    iup::Ihandle* dirText_ = nullptr;
    iup::Ihandle* argsText_ = nullptr;
    iup::Ihandle* console_ = nullptr;
    iup::Ihandle* tree_ = nullptr;
    iup::Ihandle* buttons_[7] = {};
    IupString toolsLabel_, argsLabel_;
    IupString argsTip_;
};

// The arguments tip: the placeholders and what they stand for.
extern const char* const kCustomToolArgsTip;

// Options > Tools > Set Custom Tools...
int customToolSetting_cb(iup::Ihandle* ih);
