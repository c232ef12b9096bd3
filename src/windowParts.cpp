// The main window's shared handles and panels (layout.h, main.h, menu.h and the panels'
// own headers), kept in the core: every subsystem reads them and links nothing above it.
// GUI-thread state: createLayout, createMenu and start-up set them, destroyLayout and the
// end of main release them (the elements themselves go with mainDialog).
#include "dialogs/findFilesDlg.h"
#include "dialogs/helpDlg.h"
#include "dialogs/searchDlg.h"
#include "layout.h"
#include "layouts/customMenu.h"
#include "layouts/debugger.h"
#include "layouts/messagePanel.h"
#include "layouts/outlinePanel.h"
#include "layouts/projectPanel.h"
#include "layouts/statusBar.h"
#include "layouts/toolbar.h"
#include "main.h"
#include "menu.h"
#include "navcache.h"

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
std::unique_ptr<CNavCache> navigationCache;
iup::Ihandle* autocompleteTimer = nullptr;
std::unique_ptr<CCompilerHelpDialog> compilerHelpDialog;
std::unique_ptr<CFindInFilesDialog> findInFilesDialog;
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
