#include "layout.h"

#include "dialogs/searchDlg.h"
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
#include "toolkit/scintillaCodes.h"
#include "toolkit/scintillaElement.h"

#include "platform/paths.h"

#include <QWidget>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>

namespace {

void colorBarLine(iup::Ihandle* split)
{
    if (!isOn(settings.ColorBarLine)) return;
    iup::SetAttribute(split, "SHOWGRIP", "NO");
    iup::SetAttribute(split, "COLOR", settings.colorSettings.fold);
}

// A split whose own bar is frozen (its window closed).
bool barFrozen(iup::Ihandle* ih)
{
    return iup::GetClassName(ih) == "split" && iup::GetAttribute(ih, "ACTIVE") == "NO";
}

// ACTIVE=NO would reach both sides; they are made active again so that only
// the bar stops. A side that is itself a split with a closed window keeps
// its frozen bar, or closing the bottom window would free the left one's.
void freezeBarOnly(iup::Ihandle* split)
{
    iup::Ihandle* sides[] = {iup::GetChild(split, 1), iup::GetChild(split, 2)};
    bool keep[] = {barFrozen(sides[0]), barFrozen(sides[1])};
    iup::SetAttribute(split, "ACTIVE", "NO");
    for (int i = 0; i < 2; ++i)
        iup::SetAttribute(sides[i], "ACTIVE", keep[i] ? "NO" : "YES");
}

iup::Ihandle* currentTab(iup::Ihandle* tabs)
{
    if (!tabs || iup::GetInt(tabs, "COUNT") <= 0) return nullptr;
    return iup::GetChild(tabs, iup::GetInt(tabs, "VALUEPOS"));
}

// "x<sep>y" into two numbers; 0, 0 without the separator or with it first.
std::pair<int, int> splitPosition(std::string_view text, char sep)
{
    std::size_t at = text.find(sep);
    if (at == std::string_view::npos || at == 0) return {0, 0};
    auto number = [](std::string_view s) {
        int v = 0;
        std::from_chars(s.data(), s.data() + s.size(), v);
        return v;
    };
    return {number(text.substr(0, at)), number(text.substr(at + 1))};
}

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
    iup::SetAttribute(leftTabs, "FGCOLOR", color.outlineFore);
    iup::SetAttribute(leftTabs, "TABSFORECOLOR", color.outlineFore);
    iup::SetAttribute(leftTabs, "BGCOLOR", color.outlineBack);
    iup::SetAttribute(leftTabs, "TABSBACKCOLOR", color.outlineBack);
    iup::SetAttribute(leftTabs, "TABSLINECOLOR", color.linenumBack);

    iup::Ihandle* mainTabs = createMainDocumentTabs();
    iup::Ihandle* subTabs = createSubDocumentTabs();

    iup::Ihandle* emptyArea = iup::Label(nullptr);
    iup::SetAttributes(emptyArea, "EXPAND=YES,DROPFILESTARGET=YES");
    iup::SetCallback(emptyArea, "DROPFILES_CB", documentArea_DROPFILES_CB);
    iup::SetCallback(emptyArea, "BUTTON_CB", documentArea_BUTTON_CB);
    iup::Ihandle* background = iup::BackgroundBox(emptyArea);
    iup::SetAttribute(background, "BGCOLOR", color.dlgBack);
    documentZbox = iup::Zbox(background, mainTabs);

    // The second container lies right of the first, or below it when rotated.
    const bool rotated = isOn(settings.RotateTabs);
    documentSplitVertical = iup::Split(documentZbox, rotated ? nullptr : subTabs);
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
    if (findBar) iup::Append(documentColumn, findBar);
    leftSplit = iup::Split(leftTabs, documentColumn);
    iup::SetAttributes(leftSplit, "ORIENTATION=VERTICAL,AUTOHIDE=YES,LAYOUTDRAG=NO,"
                                  "SHOWGRIP=LINES,NAME=KESTRUNE_LEFT_SPLIT");
    iup::SetAttribute(leftSplit, "BARSIZE", settings.BarSize);
    colorBarLine(leftSplit);

    mainMessagePanel = std::make_unique<CMessageAndSearch>();
    bottomTabs = iup::FlatTabs(mainMessagePanel->getOutputPanelHandle(),
                               mainMessagePanel->getSearchPanelHandle());
    iup::SetAttributes(bottomTabs, "NAME=KESTRUNE_BOTTOM_TABS,TABSIMAGESPACING=3,"
                                   "TABSPADDING=6x2,TABTYPE=TOP,TABVISIBLE2=NO");
    iup::SetAttribute(bottomTabs, "HIGHCOLOR", "255 0 0");
    iup::SetAttribute(bottomTabs, "FGCOLOR", color.outputFore);
    iup::SetAttribute(bottomTabs, "BGCOLOR", color.outputBack);
    iup::SetAttribute(bottomTabs, "TABSFORECOLOR", color.outlineFore);
    iup::SetAttribute(bottomTabs, "TABSBACKCOLOR", color.outlineBack);
    iup::SetAttribute(bottomTabs, "TABSLINECOLOR", color.linenumBack);
    iup::SetCallback(bottomTabs, "FLAT_BUTTON_CB", CStatusBar_label_BUTTON_CB);
    iup::SetCallback(bottomTabs, "RIGHTCLICK_CB", bottomTabs_RIGHTCLICK_CB);

    bottomSplit = iup::Split(leftSplit, iup::ScrollBox(bottomTabs));
    iup::SetAttributes(bottomSplit, "ORIENTATION=HORIZONTAL,AUTOHIDE=YES,SHOWGRIP=LINES,"
                                    "LAYOUTDRAG=NO,NAME=KESTRUNE_BOTTOM_SPLIT");
    iup::SetAttribute(bottomSplit, "COLOR", color.linenumBack);
    iup::SetAttribute(bottomSplit, "BARSIZE", settings.BarSize);
    // A flat bar, but in its own colour.
    if (isOn(settings.ColorBarLine)) iup::SetAttribute(bottomSplit, "SHOWGRIP", "NO");

    mainStatusBar = std::make_unique<CStatusBar>();
    mainStatusBar->setSavedTrigger(settings.parsertrigger);

    iup::Ihandle* expander = iup::Expander(mainToolbar->getLayoutHandle());
    iup::SetAttributes(expander,
                       "BARSIZE=0,STATE=OPEN,EXPAND=HORIZONTAL,NAME=KESTRUNE_TOOLBAR_EXPANDER");
    iup::SetAttribute(iup::GetChild(expander, 0), "VISIBLE", "NO");

    iup::Ihandle* menuBox = createMenu();
    iup::Append(mainDialog,
                iup::Vbox(menuBox, expander, bottomSplit, mainStatusBar->getLayoutHandle()));
    // While the custom menu bar's box is still empty the menus show in the
    // dialog's own bar.
    if (iup::GetChildCount(menuBox) == 0 && iup::GetHandle("KESTRUNE_MAIN_MENU"))
        iup::SetAttribute(mainDialog, "MENU", "KESTRUNE_MAIN_MENU");

    scrollIndicatorDialog = createScrollIndicator();
    scrollIndicatorTimer = iup::Timer();
    iup::SetAttributes(scrollIndicatorTimer, "TIME=200,RUN=NO");
    iup::SetCallback(scrollIndicatorTimer, "ACTION_CB", scrollIndicator_ACTION_CB);
}

void destroyLayout()
{
    iup::Destroy(scrollIndicatorTimer);
    scrollIndicatorTimer = nullptr;
    iup::Destroy(scrollIndicatorDialog);
    scrollIndicatorDialog = nullptr;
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

AutoScroll autoScrollAmount(std::string_view cursorPos, std::string_view indicatorPos)
{
    auto [cx, cy] = splitPosition(cursorPos, 'x');
    auto [ix, iy] = splitPosition(indicatorPos, ',');
    // The indicator is 32 pixels square: its centre is 16 in.
    const int dy = cy - (iy + 16);
    const int dx = cx - (ix + 16);
    AutoScroll step;
    if (dy > 0) step.lines = dy / 5 + 1;
    if (dy < 0) step.lines = dy / 5 - 1;
    step.columns = dx / 100;
    return step;
}

void startAutoScroll()
{
    if (!scrollIndicatorDialog) return;
    auto [x, y] = splitPosition(iup::GetGlobal("CURSORPOS"), 'x');
    iup::ShowXY(scrollIndicatorDialog, std::max(0, x - 16), std::max(0, y - 16));
    iup::SetAttribute(scrollIndicatorTimer, "RUN", "YES");
}

void stopAutoScroll()
{
    iup::SetAttribute(scrollIndicatorTimer, "RUN", "NO");
    iup::Hide(scrollIndicatorDialog);
}

bool autoScrolling()
{
    return scrollIndicatorDialog && iup::GetAttribute(scrollIndicatorDialog, "VISIBLE") == "YES";
}

} // namespace layout

int toggleOutlineWindow(iup::Ihandle* item)
{
    if (!leftSplit) return iup::DEFAULT;
    if (iup::GetInt(item, "VALUE") == 1) {
        iup::SetAttribute(item, "VALUE", "OFF");
        leftSplitSavedValue = iup::GetInt(leftSplit, "VALUE");
        iup::SetAttribute(leftSplit, "VALUE", "0");
        freezeBarOnly(leftSplit);
    } else {
        iup::SetAttribute(item, "VALUE", "ON");
        iup::SetAttribute(leftSplit, "BARSIZE", settings.BarSize);
        iup::SetInt(leftSplit, "VALUE", leftSplitSavedValue);
        iup::SetAttribute(leftSplit, "ACTIVE", "YES");
    }
    if (iup::Ihandle* tab = currentTab(activeDocumentTabs))
        iup::SetFocus(tab);
    else
        iup::SetFocus(mainDialog);
    return iup::DEFAULT;
}

int toggleMessageWindow(iup::Ihandle* item)
{
    if (!bottomSplit) return iup::DEFAULT;
    if (iup::GetInt(item, "VALUE") == 1) {
        iup::SetAttribute(item, "VALUE", "OFF");
        bottomSplitSavedValue = iup::GetInt(bottomSplit, "VALUE");
        iup::SetAttribute(bottomSplit, "VALUE", "1000");
        freezeBarOnly(bottomSplit);
    } else {
        iup::SetAttribute(item, "VALUE", "ON");
        iup::SetInt(bottomSplit, "VALUE", bottomSplitSavedValue);
        iup::SetAttribute(bottomSplit, "ACTIVE", "YES");
    }
    return iup::DEFAULT;
}

int documentArea_DROPFILES_CB(iup::Ihandle*, const char* file, int, int, int)
{
    namespace fs = std::filesystem;
    std::string path = file ? file : "";
    if (path.empty()) return iup::DEFAULT;
    std::error_code ec;
    if (fs::is_directory(path, ec)) {
        while (path.size() > 1 && path.back() == '/')
            path.pop_back();
        path += "/D.kestrune";
    }
    if (!fs::exists(path, ec)) return iup::DEFAULT;
    fs::path p(path);
    if (p.filename() == "D.kestrune") {
        if (projectTree) projectTree->openProject(p.parent_path().string());
        return iup::DEFAULT;
    }
    // A file that did not open stays out of the recent list and leaves the
    // empty area in place; openFile has reported why.
    if (!openFile(path, 1)) return iup::DEFAULT;
    updateRecentFiles(path);
    if (iup::GetInt(documentZbox, "VALUEPOS") == 0) iup::SetInt(documentZbox, "VALUEPOS", 1);
    return iup::DEFAULT;
}

int documentArea_BUTTON_CB(iup::Ihandle*, int button, int, int, int, const char* status)
{
    if (button == iup::BUTTON1 && status && std::strlen(status) >= 6 && status[5] == 'D')
        toggleOutlineWindow(outlineWindowMenuItem);
    return iup::DEFAULT;
}

int bottomTabs_RIGHTCLICK_CB(iup::Ihandle* tabs, int pos)
{
    iup::SetInt(tabs, "VALUEPOS", pos);
    if (pos == 2) return iup::DEFAULT; // the debugger's page has no menu
    iup::Ihandle* item = iup::Item(caption("clear").c_str());
    iup::SetAttribute(item, "IMAGE", "icon_debug_clear");
    iup::SetCallback(item, "ACTION", bottomTabsClear_cb);
    iup::Ihandle* menu = iup::Menu(item);
    iup::Popup(menu, iup::MOUSEPOS, iup::MOUSEPOS);
    iup::Destroy(menu);
    return iup::DEFAULT;
}

int bottomTabsClear_cb(iup::Ihandle*)
{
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

int scrollIndicator_ACTION_CB(iup::Ihandle*)
{
    if (!isOn(settings.MiddleScroll) || !layout::autoScrolling()) return iup::DEFAULT;
    iup::Ihandle* control = currentTab(activeDocumentTabs);
    if (!control) return iup::DEFAULT;
    layout::AutoScroll step = layout::autoScrollAmount(
        iup::GetGlobal("CURSORPOS"), iup::GetAttribute(scrollIndicatorDialog, "SCREENPOSITION"));
    if (step.lines != 0) iup::ScintillaSendMessage(control, Sci::SCI_LINESCROLL, 0, step.lines);
    if (step.columns != 0)
        iup::ScintillaSendMessage(control, Sci::SCI_LINESCROLL,
                                  static_cast<std::uintptr_t>(step.columns), std::intptr_t{0});
    return iup::DEFAULT;
}
