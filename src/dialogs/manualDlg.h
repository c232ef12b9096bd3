// The manuals list: named help files, each an entry "name,path" (split at
// its first comma, so a path may hold commas; an entry without a comma is
// kept but neither listed nor given a menu item). The dialog edits a working
// copy; OK stores it in manualList and rebuilds the Options menu's
// "#n. name" items, Cancel, Esc and the close box drop it.
//
// Handle names: "listManuals_Handle", "textManualDir" (given back when the
// dialog ends). GUI thread only; modal, one per use.
#pragma once

#include "dialogs/listEditDlg.h"
#include "tools.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

// The name and path of a usable entry; nothing for any other.
std::optional<std::pair<std::string, std::string>> splitManualEntry(const std::string& entry);

class CManualDialog : public CListEditDialog
{
public:
    CManualDialog(int width, int height, const std::string& title, bool resizable = false,
                  const std::string& parentName = "");
    ~CManualDialog() override = default;

    const std::vector<std::string>& workingList() const { return working_; }
    iup::Ihandle* manualList() const { return list_; }
    iup::Ihandle* pathText() const { return pathText_; }
    // 0 add, 1 remove, 2 up, 3 down, 4 open (the path's file dialog), 5 OK.
    iup::Ihandle* button(int which) const { return buttons_[which]; }

    int listAction(int item) override;
    int add() override;
    int remove() override;
    int up() override;
    int down() override;
    int pathEdited(const std::string& value);
    int open();
    int ok() override;

private:
    void createLayout();
    void setPath(int item, const std::string& path);
    void swapEntries(int a, int b) override;

    std::vector<std::string> working_;
    std::vector<std::size_t> entryOfItem_; // list item N stands for working_[entryOfItem_[N - 1]]
    iup::Ihandle* pathText_ = nullptr;
    iup::Ihandle* buttons_[6] = {};
    IupString pathLabel_;
};

// Options > Manual: the manuals dialog.
int manual_cb(iup::Ihandle* ih);
// An Options-menu item "#n. name": opens the first usable entry of that name
// in the desktop's program for it, when its file exists and ends in ".chm";
// the IDE does not wait for the program.
int openManualItem_cb(iup::Ihandle* item);
