#include "windowParts.h"

#include "dialogs/searchDlg.h"
#include "layouts/customMenu.h"
#include "layouts/debugger.h"
#include "layouts/messagePanel.h"
#include "layouts/outlinePanel.h"
#include "layouts/projectPanel.h"
#include "layouts/statusBar.h"
#include "layouts/toolbar.h"

std::unique_ptr<CToolBar> mainToolbar;
std::unique_ptr<CStatusBar> mainStatusBar;
std::unique_ptr<CMessageAndSearch> mainMessagePanel;
std::unique_ptr<COutline> outlineView;
std::unique_ptr<CProjectTree> projectTree;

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
std::map<std::string, std::string> environmentTable;
std::vector<Monitor> monitorList;
iup::Ihandle* autocompleteTimer = nullptr;
std::shared_ptr<const CASTnode> objectModuleTree;

std::unique_ptr<CCustomMenubar> mainMenubar;
iup::Ihandle* outlineWindowMenuItem = nullptr;
iup::Ihandle* messageWindowMenuItem = nullptr;
iup::Ihandle* rotateTabsMenuItem = nullptr;

std::unique_ptr<CDebugger> debugPanel;
std::string lastDebugCommand;

std::unique_ptr<CSearchExpander> searchBar;
std::function<void()> searchBarStatusRefresh;

ArgOptionDialog argOptionDialog;
