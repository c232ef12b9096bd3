// The find/replace in files dialog: one non-modal window, made at start-up
// and kept to the end, that finds, replaces, counts or bookmarks a text in
// the active document, in every open document, in the selected project or
// in every open project, and reports in the search pane.
//
// GUI thread only. The combos' histories and the chosen options and scope
// live as long as the dialog.
#pragma once

#include "dialogs/baseDlg.h"
#include "tools.h"

#include <memory>
#include <string>
#include <vector>

class CFindInFilesDialog : public CBaseDialog
{
public:
    // Width or height -1 means the natural size.
    CFindInFilesDialog(int width, int height, const std::string& title, const std::string& findText,
                       bool resizable, const std::string& parent);
    ~CFindInFilesDialog() override = default;

    // Not modal: shows the window at x, y and returns at once.
    std::string show(int x, int y) override;
    // Puts a non-empty text into the find combo, then shows the dialog where
    // it was last.
    virtual void showFind(const std::string& text);
    virtual void setTitle(const std::string& title);
    // The colours of the settings (also after the preferences are applied).
    virtual void changeColor();

    iup::Ihandle* findList() const { return listFind_; }
    iup::Ihandle* replaceList() const { return listReplace_; }
    // 0 btn_Find, 1 btn_Replace, 2 btn_Count, 3 btn_Mark.
    iup::Ihandle* actionButton(int action) const { return buttons_[action]; }

private:
    void createLayout();

    iup::Ihandle* listFind_ = nullptr;
    iup::Ihandle* listReplace_ = nullptr;
    iup::Ihandle* buttons_[4] = {};
    IupString findLabel_, replaceLabel_;
};

// One file of a search run: the path searched, and the project folder it
// came from (empty for the document scopes).
struct SearchFile
{
    std::string path;
    std::string projectDir;
};

// Where a run searches, numbered as the scope toggles stand.
enum class SearchScope {
    document = 1,     // the active document
    allDocuments = 2, // every open document
    project = 3,      // the selected project's sources and includes
    allProjects = 4,  // those of every open project
};

// The files of a scope, each once: a file listed twice, or under two
// spellings of one path, is searched under its first; a file open as a
// document is searched under the document's own path. noProject is set when a project scope has no
// project to search.
std::vector<SearchFile> searchScopeFiles(SearchScope scope, bool& noProject);

// Runs findInFile over the files with the flags (2 whole word, 4 match case)
// and the action (0 find, 1 replace, 2 count, 3 mark) and returns the sum.
// Replace writes only open documents and files inside their project folder
// (links resolved); every file not replaced for that or for a read or write
// failure gets a line in the search pane, and the run goes on.
int searchFiles(const std::vector<SearchFile>& files, const std::string& find,
                const std::string& replace, int flags, int action);

int CFindInFilesDialog_btnCancel_cb(iup::Ihandle* ih);
int CFindInFilesDialog_listFind_cb(iup::Ihandle* ih, int key);
int CFindInFilesDialog_toggleScope_cb(iup::Ihandle* ih, int state);
int CFindInFilesDialog_action_cb(iup::Ihandle* ih);
int CFindInFilesDialog_show_cb(iup::Ihandle* ih, int state);

// The Search menu's Find in Files (also its shortcut): the dialog with the
// active document's selected text.
int findReplaceInFiles_cb(iup::Ihandle* ih);

// Created at start-up, lives until the end of main (GUI thread).
extern std::unique_ptr<CFindInFilesDialog> findInFilesDialog;
