/*
 * Gives the shared window handles, panel owners and GUI state their single definition, which all
 * modules link to. Handles start null and owners empty, so code that may run before the layout is
 * built has to test them.
 */
#include "windowParts.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

PanelOwner<ToolBarPanel> mainToolbar;
PanelOwner<StatusBarPanel> mainStatusBar;
PanelOwner<OutputPanes> mainMessagePanel;
PanelOwner<OutlinePanel> outlineView;
PanelOwner<ProjectTreePanel> projectTree;

iup::Ihandle* leftTabs = nullptr;
iup::Ihandle* bottomTabs = nullptr;
iup::Ihandle* documentZbox = nullptr;
iup::Ihandle* documentSplitVertical = nullptr;
iup::Ihandle* documentSplitHorizontal = nullptr;
iup::Ihandle* leftSplit = nullptr;
iup::Ihandle* bottomSplit = nullptr;
iup::Ihandle* scrollIndicatorDialog = nullptr;
iup::Ihandle* scrollIndicatorTimer = nullptr;

iup::Ihandle* mainDialog = nullptr;
iup::Ihandle* mainDocumentTabs = nullptr;
iup::Ihandle* subDocumentTabs = nullptr;
iup::Ihandle* activeDocumentTabs = nullptr;
std::map<std::string, std::string> environmentTable;
std::vector<Monitor> monitorList;
iup::Ihandle* autocompleteTimer = nullptr;
// Needs no complete CASTnode here, since a shared_ptr stores its deleter when it is created.
std::shared_ptr<const CASTnode> objectModuleTree;

PanelOwner<MenubarPanel> mainMenubar;
iup::Ihandle* outlineWindowMenuItem = nullptr;
iup::Ihandle* messageWindowMenuItem = nullptr;
iup::Ihandle* rotateTabsMenuItem = nullptr;

PanelOwner<CDebugger, DebuggerPanel> debugPanel;
std::string lastDebugCommand;

PanelOwner<CSearchExpander, SearchBarPanel> searchBar;
std::function<void()> searchBarStatusRefresh;

// Empty until installed; calling an empty std::function throws, so test it first.
ArgOptionDialog argOptionDialog;
