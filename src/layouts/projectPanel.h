// The project tree panel: every open project with its files in four groups,
// opening and closing projects, the recent-projects list, and the actions of
// the tree's context menus. GUI thread only.
//
// Node layout: 0 the root "Projects"; depth 1 a project (USERDATA its folder,
// the key of projectTable); depth 2 the groups "Sources", "Includes", "Others",
// "Miscellaneous"; below them folder branches (USERDATA the folder name, or
// "FIXED" for a folder of a path outside the project) and file leaves
// (USERDATA the file's full path).
#pragma once

#include "windowParts.h"

#include <functional>
#include <string>
#include <vector>

namespace iup {
class Ihandle;
}
class CASTnode;

class CProjectTree : public ProjectTreePanel
{
public:
    CProjectTree(); // builds the panel
    virtual ~CProjectTree() = default;
    CProjectTree(const CProjectTree&) = delete;
    CProjectTree& operator=(const CProjectTree&) = delete;

    virtual iup::Ihandle* getLayoutHandle() { return layout_; }
    virtual iup::Ihandle* getTreeHandle() { return tree_; }
    // Colours and images of the whole tree from the settings.
    virtual void changeColor();
    // The branch of the project projectTable holds for dir, as the first
    // project, focused; also the recent list and the project label.
    virtual void createProjectTree(const std::string& dir);
    // The branch of a new project without files.
    virtual void createEmptyProjectTree(const std::string& name, const std::string& dir);
    // True when the project is open afterwards (or was open already, or the
    // new-project dialog was offered). An empty folder asks for one.
    virtual bool openProject(const std::string& folder, bool createIfMissing = false);
    // Closes the project selected in the tree: its documents (Cancel in a
    // save question stops), then saves and removes it.
    virtual void closeProject();
    // Closes every project; false when a save question was cancelled.
    virtual bool closeAllProjects();
    // Moves "folder : name" to the end of the recent list (at most 8) and
    // rebuilds the submenu "recentPrjsSubMenu"; an empty folder clears it.
    virtual void updateRecentProjects(const std::string& folder, const std::string& name);

    void changeIcons();

private:
    void createLayout();
    void showCollapseButton();

    iup::Ihandle* label_ = nullptr;
    iup::Ihandle* collapseButton_ = nullptr;
    iup::Ihandle* hideButton_ = nullptr;
    iup::Ihandle* layout_ = nullptr;
    iup::Ihandle* tree_ = nullptr;
    iup::Ihandle* headerBox_ = nullptr;
};

// The node at the given depth on the path from the root to the focused node
// of the tree (the project tree when tree is null); -1 when the focused node
// lies above that depth. Depth 1 is the selected project, 2 its group.
int getSelectedNodeAtDepth(iup::Ihandle* tree, int depth);
int getSelectedNodeAtDepth(int depth);

// The ids of the project tree's marked nodes, ascending.
std::vector<int> getMarkedProjectNodes();

// The branch below groupId that receives the file's leaf, creating folder
// branches on the way; path becomes the file name.
int findFileBranch(iup::Ihandle* tree, const std::string& prefix, std::string& path, int groupId);

// The status bar's project label. Without nodeFlag the label shows the text
// and a blank text clears activeProjectDir; with it the text is a node id
// (empty: the selected project) and the label names that project, whose
// folder becomes activeProjectDir.
void setProjectLabel(const std::string& text, bool nodeFlag);

// The label goes to the status bar (CStatusBar::setPrjName). Seams filled
// by other modules (GUI thread; empty until then): an observer of the label's
// title and tip;
extern std::function<void(const std::string& title, const std::string& tip)> projectLabelHook;
// the project properties dialog, for a new project (folder: where it goes,
// empty to choose) or for the selected project.
extern std::function<void(bool newProject, const std::string& folder)> projectPropertiesHook;

// The pre-parse of a project: each level's files parsed into the parse-tree
// store, giving the files their imports resolve to.
std::vector<std::string> preParseProject(const std::vector<std::string>& files, int level);
std::vector<const CASTnode*> collectProjectImports(const CASTnode* node);

// Project menu actions (also the tree's root and project menus).
int newProject_cb(iup::Ihandle* item);
int openProject_cb(iup::Ihandle* item);
int closeProject_cb(iup::Ihandle* item);
int closeAllProjects_cb(iup::Ihandle* item);
int projectProperties_cb(iup::Ihandle* item);
// Items of the recent-projects submenu: opens the folder before " : " in
// the item's title (dropping the entry when that fails); clears the list.
int openRecentProject_cb(iup::Ihandle* item);
int clearRecentProjects_cb(iup::Ihandle* item);

// Tree callbacks.
int CProjectTree_collapse_cb(iup::Ihandle* ih);
int CProjectTree_hide_cb(iup::Ihandle* ih);
int CProjectTree_BUTTON_CB(iup::Ihandle* ih, int button, int pressed, int x, int y,
                           const char* status);
int CProjectTree_RIGHTCLICK_CB(iup::Ihandle* ih, int id);
int CProjectTree_Selection_cb(iup::Ihandle* ih, int id, int status);
int CProjectTree_NODEREMOVED_CB(iup::Ihandle* ih, void* userdata);
int CProjectTree_MULTISELECTION_CB(iup::Ihandle* ih, int* ids, int n);

// File leaf actions (the marked or focused leaves).
int CProjectTree_open(iup::Ihandle* ih);
int CProjectTree_openin(iup::Ihandle* ih);
int CProjectTree_setmainmodule(iup::Ihandle* ih);
int CProjectTree_remove(iup::Ihandle* ih);
int CProjectTree_delete(iup::Ihandle* ih);
int CProjectTree_rename(iup::Ihandle* ih);

// Project, group and folder actions.
int CProjectTree_importall(iup::Ihandle* ih);
int CProjectTree_openinexplorer(iup::Ihandle* ih);
int CProjectTree_newfile(iup::Ihandle* ih);
int CProjectTree_newfolder(iup::Ihandle* ih);
int CProjectTree_addfile(iup::Ihandle* ih);
