#include "layout.h"

#include "global.h"
#include "layouts/messagePanel.h"
#include "layouts/outlinePanel.h"
#include "layouts/projectPanel.h"
#include "layouts/statusBar.h"
#include "layouts/toolbar.h"
#include "main.h"
#include "menu.h"
#include "scintilla.h"
#include "toolkit/iup.h"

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
iup::Ihandle* scrollIndicatorTimer = nullptr;

namespace layout {

void createLayout()
{
    mainToolbar = std::make_unique<CToolBar>();
    projectTree = std::make_unique<CProjectTree>();
    outlineView = std::make_unique<COutline>();
    iup::Ihandle* outlineZbox = iup::Zbox();
    iup::SetAttribute(outlineZbox, "NAME", "zbox_Outline");
    outlineView->setZBox(outlineZbox);
    outlineView->createLayout();

    leftTabs = iup::FlatTabs({projectTree->getLayoutHandle(), outlineView->getLayoutHandle()});
    iup::SetAttribute(leftTabs, "NAME", "KESTRUNE_LEFT_TABS");
    iup::SetAttribute(leftTabs, "TABTYPE", "BOTTOM");
    iup::SetAttribute(outlineView->getLayoutHandle(), "TABTITLE", caption("outline"));

    iup::Ihandle* emptyArea = iup::Label(nullptr);
    iup::SetAttribute(emptyArea, "EXPAND", "YES");
    iup::Ihandle* background = iup::BackgroundBox(emptyArea);
    iup::SetAttribute(background, "BGCOLOR", settings.colorSettings.dlgBack);
    documentZbox = iup::Zbox({background, createMainDocumentTabs()});
    documentSplitVertical = iup::Split(documentZbox, createSubDocumentTabs());
    iup::SetAttributes(documentSplitVertical,
                       "ORIENTATION=VERTICAL,AUTOHIDE=YES,VALUE=1000,BARSIZE=0");
    documentSplitHorizontal = iup::Split(documentSplitVertical, nullptr);
    iup::SetAttributes(documentSplitHorizontal,
                       "ORIENTATION=HORIZONTAL,AUTOHIDE=YES,VALUE=1000,BARSIZE=0");

    leftSplit = iup::Split(leftTabs, iup::Vbox({documentSplitHorizontal}));
    iup::SetAttributes(leftSplit, "ORIENTATION=VERTICAL,AUTOHIDE=YES,NAME=KESTRUNE_LEFT_SPLIT");
    iup::SetAttribute(leftSplit, "BARSIZE", settings.BarSize);

    mainMessagePanel = std::make_unique<CMessageAndSearch>();
    bottomTabs = iup::FlatTabs(
        {mainMessagePanel->getOutputPanelHandle(), mainMessagePanel->getSearchPanelHandle()});
    iup::SetAttributes(bottomTabs, "NAME=KESTRUNE_BOTTOM_TABS,TABTYPE=TOP,TABVISIBLE2=NO");
    bottomSplit = iup::Split(leftSplit, iup::ScrollBox(bottomTabs));
    iup::SetAttributes(bottomSplit,
                       "ORIENTATION=HORIZONTAL,AUTOHIDE=YES,NAME=KESTRUNE_BOTTOM_SPLIT");
    iup::SetAttribute(bottomSplit, "BARSIZE", settings.BarSize);

    mainStatusBar = std::make_unique<CStatusBar>();

    iup::Ihandle* menuBox = createMenu();
    iup::Ihandle* expander = iup::Expander(mainToolbar->getLayoutHandle());
    iup::SetAttributes(expander,
                       "BARSIZE=0,STATE=OPEN,EXPAND=HORIZONTAL,NAME=KESTRUNE_TOOLBAR_EXPANDER");
    iup::Append(mainDialog,
                iup::Vbox({menuBox, expander, bottomSplit, mainStatusBar->getLayoutHandle()}));
    iup::SetAttribute(mainDialog, "MENU", "KESTRUNE_MAIN_MENU");

    scrollIndicatorTimer = iup::Timer();
    iup::SetAttributes(scrollIndicatorTimer, "TIME=200,RUN=NO");
}

void destroyLayout()
{
    iup::Destroy(scrollIndicatorTimer);
    scrollIndicatorTimer = nullptr;
    openDocuments.clear();
    mainStatusBar.reset();
    mainMessagePanel.reset();
    outlineView.reset();
    projectTree.reset();
    mainToolbar.reset();
}

} // namespace layout

int toggleOutlineWindow(iup::Ihandle* item)
{
    if (iup::GetAttribute(item, "VALUE") == "ON") {
        leftSplitSavedValue = iup::GetInt(leftSplit, "VALUE");
        iup::SetAttribute(leftSplit, "VALUE", "0");
        iup::SetAttribute(item, "VALUE", "OFF");
    } else {
        iup::SetInt(leftSplit, "VALUE", leftSplitSavedValue);
        iup::SetAttribute(item, "VALUE", "ON");
    }
    return iup::DEFAULT;
}

int toggleMessageWindow(iup::Ihandle* item)
{
    if (iup::GetAttribute(item, "VALUE") == "ON") {
        bottomSplitSavedValue = iup::GetInt(bottomSplit, "VALUE");
        iup::SetAttribute(bottomSplit, "VALUE", "1000");
        iup::SetAttribute(item, "VALUE", "OFF");
    } else {
        iup::SetInt(bottomSplit, "VALUE", bottomSplitSavedValue);
        iup::SetAttribute(item, "VALUE", "ON");
    }
    return iup::DEFAULT;
}
