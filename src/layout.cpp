/*
 * Builds the inside of the main window from the innermost panels outwards, takes it down again,
 * and answers events on the empty document area and the bottom tabs. The document containers sit
 * in two nested splits, the left split puts the left tabs beside them, and the bottom split puts
 * the message tabs below both. The pieces are kept in shared handles, which the callbacks here and
 * the window toggles read later. The callbacks also depend on child positions fixed in
 * createLayout, so the order of children there is part of the contract.
 */
#include "layout.h"

#include "actionManager.h"
#include "dialogs/searchDlg.h"
#include "global.h"
#include "layouts/messagePanel.h"
#include "layouts/outlinePanel.h"
#include "layouts/projectPanel.h"
#include "layouts/statusBar.h"
#include "layouts/tabDocument.h"
#include "layouts/toolbar.h"
#include "menu.h"
#include "scintilla.h"
#include "toolkit/iup.h"

#include <QWidget>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>

namespace {

// With the option on, the grip gives way to a flat bar in the fold colour; with it off, the split
// keeps the look its caller gave it.
void colorBarLine(iup::Ihandle* split)
{
    if (!isOn(settings.ColorBarLine)) return;
    iup::SetAttribute(split, "SHOWGRIP", "NO");
    iup::SetAttribute(split, "COLOR", settings.colorSettings.fold);
}

// The dialog is only built here and stays hidden until layout::startAutoScroll shows it. The
// picture "icon_scroll" serves both as content and as the shape of the window, so it has to be
// registered under that name beforehand.
iup::Ihandle* createScrollIndicator()
{
    iup::Ihandle* image = iup::Label(nullptr);
    iup::SetAttribute(image, "IMAGE", "icon_scroll");
    iup::Ihandle* dialog = iup::Dialog(image);
    iup::SetAttribute(dialog, "OPACITYIMAGE", "icon_scroll");
    iup::SetAttributes(dialog, "RESIZE=NO,MAXBOX=NO,MINBOX=NO,MENUBOX=NO,BORDER=NO");
    iup::SetAttribute(dialog, "PARENTDIALOG", "KESTRUNE_MAIN_DIALOG");
    // A see-through marker that never takes the focus from the editor it
    // scrolls; set before its native window exists.
    if (QWidget* w = iup::widgetOf(dialog)) {
        w->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          Qt::WindowDoesNotAcceptFocus);
        w->setAttribute(Qt::WA_TranslucentBackground);
        w->setAttribute(Qt::WA_ShowWithoutActivating);
        w->setAutoFillBackground(false);
    }
    return dialog;
}

} // namespace

namespace layout {

void createLayout()
{
    const ColorSettings& color = settings.colorSettings;
    const bool invert = isOn(settings.IconInvert);

    mainToolbar = std::make_unique<CToolBar>();
    projectTree = std::make_unique<CProjectTree>();
    outlineView = std::make_unique<COutline>();
    iup::Ihandle* outlineZbox = iup::Zbox();
    iup::SetAttribute(outlineZbox, "NAME", "zbox_Outline");
    // The outline gets its zbox before its own createLayout runs.
    outlineView->setZBox(outlineZbox);
    outlineView->createLayout();

    iup::Ihandle* projectPage = projectTree->getLayoutHandle();
    iup::Ihandle* outlinePage = outlineView->getLayoutHandle();
    iup::SetAttribute(projectPage, "TABTITLE", caption("prj"));
    iup::SetAttribute(projectPage, "TABIMAGE",
                      invert ? "icon_packageexplorer_invert" : "icon_packageexplorer");
    iup::SetAttribute(outlinePage, "TABTITLE", caption("outline"));
    iup::SetAttribute(outlinePage, "TABIMAGE", invert ? "icon_outline_invert" : "icon_outline");
    leftTabs = iup::FlatTabs(projectPage, outlinePage);
    iup::SetAttributes(leftTabs, "NAME=KESTRUNE_LEFT_TABS,TABTYPE=BOTTOM,TABSPADDING=3x2");
    iup::SetAttribute(leftTabs, "HIGHCOLOR", "255 0 0");
    colourTabBar(leftTabs, {.fore = color.outlineFore,
                            .back = color.outlineBack,
                            .tabsFore = color.outlineFore,
                            .tabsBack = color.outlineBack,
                            .line = color.linenumBack});

    iup::Ihandle* mainTabs = createMainDocumentTabs();
    iup::Ihandle* subTabs = createSubDocumentTabs();

    iup::Ihandle* emptyArea = iup::Label(nullptr);
    iup::SetAttributes(emptyArea, "EXPAND=YES,DROPFILESTARGET=YES");
    iup::SetCallback(emptyArea, "DROPFILES_CB", documentArea_DROPFILES_CB);
    iup::SetCallback(emptyArea, "BUTTON_CB", documentArea_BUTTON_CB);
    iup::Ihandle* background = iup::BackgroundBox(emptyArea);
    iup::SetAttribute(background, "BGCOLOR", color.dlgBack);
    // The order matters: position 0 is the empty area and position 1 the document tabs, and
    // documentArea_DROPFILES_CB switches from 0 to 1 by number.
    documentZbox = iup::Zbox(background, mainTabs);

    // The second container lies right of the first, or below it when rotated.
    const bool rotated = isOn(settings.RotateTabs);
    // Both splits exist in either mode, and only one of them receives the second container; the
    // other gets an empty side. Code that holds the two handles therefore need not ask for the
    // mode.
    documentSplitVertical = iup::Split(documentZbox, rotated ? nullptr : subTabs);
    // A split's VALUE runs from 0 to 1000, so 1000 gives all the room to the first side, and
    // BARSIZE=0 leaves no bar to drag while the second container is not in use.
    iup::SetAttributes(documentSplitVertical,
                       "ORIENTATION=VERTICAL,AUTOHIDE=YES,LAYOUTDRAG=NO,VALUE=1000,"
                       "SHOWGRIP=LINES,BARSIZE=0,ACTIVE=YES");
    colorBarLine(documentSplitVertical);
    documentSplitHorizontal = iup::Split(documentSplitVertical, rotated ? subTabs : nullptr);
    iup::SetAttributes(documentSplitHorizontal,
                       "ORIENTATION=HORIZONTAL,AUTOHIDE=YES,LAYOUTDRAG=NO,VALUE=1000,"
                       "SHOWGRIP=LINES,BARSIZE=0,ACTIVE=YES");
    colorBarLine(documentSplitHorizontal);

    // The find bar's expander goes below the document area.
    searchBar = std::make_unique<CSearchExpander>();
    iup::Ihandle* findBar = searchBar->getLayoutHandle();

    activeDocumentTabs = mainDocumentTabs;

    iup::Ihandle* documentColumn = iup::Vbox(documentSplitHorizontal);
    // The find bar may have no element of its own; the column then holds the documents alone.
    if (findBar) iup::Append(documentColumn, findBar);
    leftSplit = iup::Split(leftTabs, documentColumn);
    iup::SetAttributes(leftSplit, "ORIENTATION=VERTICAL,AUTOHIDE=YES,LAYOUTDRAG=NO,"
                                  "SHOWGRIP=LINES,NAME=KESTRUNE_LEFT_SPLIT");
    iup::SetAttribute(leftSplit, "BARSIZE", settings.BarSize);
    colorBarLine(leftSplit);

    mainMessagePanel = std::make_unique<CMessageAndSearch>();
    // Output is position 0 and search position 1, the numbers that bottomTabsClear_cb switches on.
    // Position 2 is the debugger's, and its tab starts hidden.
    bottomTabs = iup::FlatTabs(mainMessagePanel->getOutputPanelHandle(),
                               mainMessagePanel->getSearchPanelHandle());
    iup::SetAttributes(bottomTabs, "NAME=KESTRUNE_BOTTOM_TABS,TABSIMAGESPACING=3,"
                                   "TABSPADDING=6x2,TABTYPE=TOP,TABVISIBLE2=NO");
    iup::SetAttribute(bottomTabs, "HIGHCOLOR", "255 0 0");
    colourTabBar(bottomTabs, {.fore = color.outputFore,
                              .back = color.outputBack,
                              .tabsFore = color.outlineFore,
                              .tabsBack = color.outlineBack,
                              .line = color.linenumBack});
    iup::SetCallback(bottomTabs, "FLAT_BUTTON_CB", CStatusBar_label_BUTTON_CB);
    iup::SetCallback(bottomTabs, "RIGHTCLICK_CB", bottomTabs_RIGHTCLICK_CB);

    // The whole left split is the upper side, so the message tabs run under the left tabs as well
    // as under the documents. freezeBarOnly has to allow for this nesting.
    bottomSplit = iup::Split(leftSplit, iup::ScrollBox(bottomTabs));
    iup::SetAttributes(bottomSplit, "ORIENTATION=HORIZONTAL,AUTOHIDE=YES,SHOWGRIP=LINES,"
                                    "LAYOUTDRAG=NO,NAME=KESTRUNE_BOTTOM_SPLIT");
    // colorBarLine is not used for this split because it would put the fold colour in place of
    // this one.
    iup::SetAttribute(bottomSplit, "COLOR", color.linenumBack);
    iup::SetAttribute(bottomSplit, "BARSIZE", settings.BarSize);
    // A flat bar, but in its own colour.
    if (isOn(settings.ColorBarLine)) iup::SetAttribute(bottomSplit, "SHOWGRIP", "NO");

    mainStatusBar = std::make_unique<CStatusBar>();
    mainStatusBar->setSavedTrigger(settings.parsertrigger);

    iup::Ihandle* expander = iup::Expander(mainToolbar->getLayoutHandle());
    iup::SetAttributes(expander,
                       "BARSIZE=0,STATE=OPEN,EXPAND=HORIZONTAL,NAME=KESTRUNE_TOOLBAR_EXPANDER");
    // Child 0 of an expander is its own bar. It is hidden so that the toolbar shows without a
    // handle above it.
    iup::SetAttribute(iup::GetChild(expander, 0), "VISIBLE", "NO");

    iup::Ihandle* menuBox = createMenu();
    // The boxes stack from top to bottom: menu, toolbar, the panels, status bar. createMenu has to
    // run first, since the test below looks at what it put into the box and at the handle name of
    // the menu.
    iup::Append(mainDialog,
                iup::Vbox(menuBox, expander, bottomSplit, mainStatusBar->getLayoutHandle()));
    // While the custom menu bar's box is still empty the menus show in the
    // dialog's own bar.
    if (iup::GetChildCount(menuBox) == 0 && iup::GetHandle("KESTRUNE_MAIN_MENU"))
        iup::SetAttribute(mainDialog, "MENU", "KESTRUNE_MAIN_MENU");

    scrollIndicatorDialog = createScrollIndicator();
    scrollIndicatorTimer = iup::Timer();
    // Ticks every 200 ms, five times a second, once started. It is created stopped, and
    // startAutoScroll and stopAutoScroll switch it.
    iup::SetAttributes(scrollIndicatorTimer, "TIME=200,RUN=NO");
    iup::SetCallback(scrollIndicatorTimer, "ACTION_CB", scrollIndicator_ACTION_CB);
}

void destroyLayout()
{
    // The timer goes first because its callback reads the indicator dialog. Clearing both handles
    // makes a later startAutoScroll or autoScrolling see that there is no indicator.
    iup::Destroy(scrollIndicatorTimer);
    scrollIndicatorTimer = nullptr;
    iup::Destroy(scrollIndicatorDialog);
    scrollIndicatorDialog = nullptr;
    // These handles are only forgotten here, not destroyed. The window toggles test leftSplit and
    // bottomSplit for null and do nothing from now on.
    for (iup::Ihandle** handle : {&leftTabs, &bottomTabs, &documentZbox, &documentSplitVertical,
                                  &documentSplitHorizontal, &leftSplit, &bottomSplit})
        *handle = nullptr;
    openDocuments.clear();
    searchBar.reset();
    mainStatusBar.reset();
    mainMessagePanel.reset();
    outlineView.reset();
    projectTree.reset();
    mainToolbar.reset();
}

} // namespace layout

int documentArea_DROPFILES_CB(iup::Ihandle*, const char* file, int, int, int)
{
    namespace fs = std::filesystem;
    std::string path = file ? file : "";
    if (path.empty()) return iup::DEFAULT;
    std::error_code ec;
    // A dropped folder stands for the project file in it: "/work/demo/" becomes
    // "/work/demo/D.kestrune". The size test keeps a lone "/" from being emptied.
    if (fs::is_directory(path, ec)) {
        while (path.size() > 1 && path.back() == '/')
            path.pop_back();
        path += "/D.kestrune";
    }
    // Also ends the case of a folder without a project file: nothing happens when it is dropped.
    if (!fs::exists(path, ec)) return iup::DEFAULT;
    fs::path p(path);
    // Reached by a dropped folder and by the project file itself. openProject is given the folder,
    // not the file.
    if (p.filename() == "D.kestrune") {
        if (projectTree) projectTree->openProject(p.parent_path().string());
        return iup::DEFAULT;
    }
    // A file that did not open stays out of the recent list and leaves the
    // empty area in place; openFile has reported why.
    if (!openFile(path, 1)) return iup::DEFAULT;
    updateRecentFiles(path);
    // Position 0 means the empty area is still in front; the document tabs replace it now that a
    // file is open.
    if (iup::GetInt(documentZbox, "VALUEPOS") == 0) iup::SetInt(documentZbox, "VALUEPOS", 1);
    return iup::DEFAULT;
}

int documentArea_BUTTON_CB(iup::Ihandle*, int button, int, int, int, const char* status)
{
    // In the toolkit's status text the character at index 5 is 'D' for a double click, so a
    // shorter text cannot be one. A double click with the left button shows or hides the left
    // window; the menu item is passed along because its VALUE holds the open state.
    if (button == iup::BUTTON1 && status && std::strlen(status) >= 6 && status[5] == 'D')
        toggleOutlineWindow(outlineWindowMenuItem);
    return iup::DEFAULT;
}

int bottomTabs_RIGHTCLICK_CB(iup::Ihandle* tabs, int pos)
{
    // Selects the clicked tab before the menu opens, because bottomTabsClear_cb learns which page
    // to clear from VALUEPOS alone.
    iup::SetInt(tabs, "VALUEPOS", pos);
    if (pos == 2) return iup::DEFAULT; // the debugger's page has no menu
    iup::Ihandle* item = iup::Item(caption("clear").c_str());
    iup::SetAttribute(item, "IMAGE", "icon_debug_clear");
    iup::SetCallback(item, "ACTION", bottomTabsClear_cb);
    iup::Ihandle* menu = iup::Menu(item);
    iup::Popup(menu, iup::MOUSEPOS, iup::MOUSEPOS);
    // The menu is built anew for each click, so it is destroyed as soon as Popup returns; its item
    // goes with it.
    iup::Destroy(menu);
    return iup::DEFAULT;
}

int bottomTabsClear_cb(iup::Ihandle*)
{
    // The panel is gone after destroyLayout.
    if (!mainMessagePanel) return iup::DEFAULT;
    switch (iup::GetInt(bottomTabs, "VALUEPOS")) {
    case 0:
        mainMessagePanel->printOutputPanel("", true);
        break;
    case 1:
        mainMessagePanel->printSearchPanel("", true);
        break;
    default:
        break;
    }
    return iup::DEFAULT;
}
