// The project properties dialog: a new project, or the properties of the
// project selected in the project tree, edited on a working copy.
//
// Apply copies the controls into the working copy (the project's own
// values, or those of the build configuration named in the focus box); OK
// also stores the record in projectTable, writes its D.kestrune at once and
// updates the tree, the recent projects and the status bar. Controls are
// found by their NAMEs ("PRJPROPERTY_ProjectName" ...) under the dialog
// (handle name "PRJPROPERTY_DIALOG"), the path lists and their buttons by
// the handle names "listIncludePath_Handle", "btnIncludePathAdd_Handle" ...
// "listLibPath_Handle", "btnLibPathAdd_Handle" ... GUI thread only.
#pragma once

#include "dialogs/baseDlg.h"
#include "project.h"
#include "tools.h"

#include <array>
#include <string>

// The record the open dialog edits; cleared by each new dialog, kept after
// it ends (GUI thread).
extern PROJECT projectPropertiesWorkingCopy;

class CProjectPropertiesDialog : public CBaseDialog
{
public:
    // newProject: an empty project, in folder when one is given; otherwise
    // the project selected in the project tree.
    CProjectPropertiesDialog(int width, int height, const std::string& title, bool resizable,
                             bool newProject, const std::string& folder = "");
    ~CProjectPropertiesDialog() override;

    virtual iup::Ihandle* getDialogHandle() { return _dlg; }

private:
    void createLayout();
    void loadSelectedProject();

    bool newProject_;
    iup::Ihandle* name_ = nullptr;
    iup::Ihandle* typeList_ = nullptr;
    iup::Ihandle* dir_ = nullptr;
    iup::Ihandle* target_ = nullptr;
    iup::Ihandle* args_ = nullptr;
    iup::Ihandle* options_ = nullptr;
    iup::Ihandle* compiler_ = nullptr;
    iup::Ihandle* focusList_ = nullptr;
    iup::Ihandle* dirButton_ = nullptr;
    iup::Ihandle* includeList_ = nullptr;
    iup::Ihandle* libList_ = nullptr;
    // Labels made of a caption and ":".
    std::array<IupString, 6> labels_;
};

// Runs the dialog for one command (centred on its parent) and ends it.
void showProjectProperties(bool newProject, const std::string& folder, bool resizable);
// Puts the dialog behind the project tree's new-project and properties
// requests (the menus' and openProject's).
void installProjectPropertiesDialog();

int CProjectPropertiesDialog_btnProjectDir_cb(iup::Ihandle* ih);
int CProjectPropertiesDialog_FocusList_cb(iup::Ihandle* ih);
int CProjectPropertiesDialog_btnFocusRemove_cb(iup::Ihandle* ih);
int CProjectPropertiesDialog_btnOptionsHelp_cb(iup::Ihandle* ih);
int CProjectPropertiesDialog_btnCompilerPath_cb(iup::Ihandle* ih);
int CProjectPropertiesDialog_listPath_DBLCLICK_CB(iup::Ihandle* ih, int item, const char* text);
int CProjectPropertiesDialog_btnPathAdd_cb(iup::Ihandle* ih);
int CProjectPropertiesDialog_btnPathErase_cb(iup::Ihandle* ih);
int CProjectPropertiesDialog_btnPathEdit_cb(iup::Ihandle* ih);
int CProjectPropertiesDialog_btnPathUp_cb(iup::Ihandle* ih);
int CProjectPropertiesDialog_btnPathDown_cb(iup::Ihandle* ih);
int CProjectPropertiesDialog_btnAPPLY_cb(iup::Ihandle* ih);
int CProjectPropertiesDialog_btnOK_cb(iup::Ihandle* ih);
int CProjectPropertiesDialog_SHOW_CB(iup::Ihandle* ih, int state);
