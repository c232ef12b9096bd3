/*
 * Runs the two tab containers that hold the open documents and the split between them. createTabs
 * wires both containers to the same callbacks, which make the event's container active through
 * setActiveTabPane, because the close commands and updateTabTips work on the active one. A drag
 * starts at a left press in documentTabs_flatButton_cb, waits in tabDragIndex, tabDragSource and
 * tabDragControl, and ends at the release, where dropDocumentTab moves the control. Moves by drag
 * and by menu reparent the control first, then refresh the tabs and the selection, and hide the
 * second container when it was left empty.
 */
#include "layouts/tabDocument.h"

#include "actionManager.h"
#include "global.h"
#include "layoutPanes.h"
#include "scintilla.h"
#include "toolkit/iup.h"
#include "toolkit/scintillaCodes.h"
#include "toolkit/scintillaElement.h"
#include "tools.h"
#include "windowParts.h"

#include "platform/shellOpen.h"

#include <QTabBar>
#include <QTabWidget>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

// GUI-thread state of the containers (see the header).
int32_t tabDragIndex = -1;
iup::Ihandle* tabDragSource = nullptr;
// On the split's scale of 0 to 1000, 500 gives both containers the same share until
// hideSecondContainer saves another one.
int32_t documentSplitVerticalSavedValue = 500;
int32_t documentSplitHorizontalSavedValue = 500;

void colourTabBar(iup::Ihandle* tabs, const TabBarColours& colours)
{
    iup::SetAttribute(tabs, "FGCOLOR", colours.fore);
    iup::SetAttribute(tabs, "BGCOLOR", colours.back);
    iup::SetAttribute(tabs, "TABSFORECOLOR", colours.tabsFore);
    iup::SetAttribute(tabs, "TABSBACKCOLOR", colours.tabsBack);
    iup::SetAttribute(tabs, "TABSLINECOLOR", colours.line);
}

namespace {

// The dragged tab's control, taken at the press: a drop never moves a tab
// that came to the index since.
iup::Ihandle* tabDragControl = nullptr;

// Both containers come from here, so each callback must tell them apart by the handle it receives.
iup::Ihandle* createTabs(const char* name)
{
    const ColorSettings& color = settings.colorSettings;
    iup::Ihandle* tabs = iup::FlatTabs();
    iup::SetAttribute(tabs, "SHOWCLOSE", "YES");
    iup::SetAttribute(tabs, "TABSIMAGESPACING", "1");
    iup::SetAttribute(tabs, "CLOSEIMAGE", "icon_clear");
    iup::SetAttribute(tabs, "CLOSEIMAGEPRESS", "icon_clear");
    iup::SetAttribute(tabs, "TABSPADDING", "3x2");
    iup::SetAttribute(tabs, "SIZE", "NULL");
    iup::SetAttribute(tabs, "NAME", name);
    iup::SetAttribute(tabs, "EXPAND", "YES");
    iup::SetAttribute(tabs, "HIGHCOLOR", "0 0 255");
    iup::SetAttribute(tabs, "TABSHIGHCOLOR", "240 255 240");
    colourTabBar(tabs, {.fore = color.SCE_B_IDENTIFIER_Fore,
                        .back = color.SCE_B_IDENTIFIER_Back,
                        .tabsFore = color.dlgFore,
                        .tabsBack = color.dlgBack,
                        .line = color.linenumBack});
    iup::SetCallback(tabs, "FLAT_BUTTON_CB", documentTabs_flatButton_cb);
    iup::SetCallback(tabs, "TABCLOSE_CB", documentTabs_tabClose_cb);
    iup::SetCallback(tabs, "TABCHANGEPOS_CB", documentTabs_tabChangePos_cb);
    return tabs;
}

// Null when there is no container. Callers pass the result to getDocumentByHandle and stop when no
// document comes back.
iup::Ihandle* currentControl(iup::Ihandle* tabs)
{
    if (!tabs) return nullptr;
    return iup::GetChild(tabs, iup::GetInt(tabs, "VALUEPOS"));
}

bool rotated()
{
    return !isOff(settings.RotateTabs);
}

// Returned by reference, so that showing and hiding use the same variable. The choice follows
// RotateTabs at the time of the call, and each orientation keeps its own share.
int32_t& savedSplitValue()
{
    return rotated() ? documentSplitHorizontalSavedValue : documentSplitVerticalSavedValue;
}

// The layer keeps a shown container at least as large as it was when a tab
// came in; the document split could then not give the second container its
// share. The containers and the document page may shrink again.
void releaseMinimumSizes()
{
    for (iup::Ihandle* e : {mainDocumentTabs, subDocumentTabs, documentZbox})
        if (QWidget* w = iup::widgetOf(e)) w->setMinimumSize(0, 0);
}

// The minimum sizes must go before VALUE is set, or the first container could refuse to shrink to
// the saved share.
void showSecondContainer()
{
    iup::Ihandle* split = documentSplit();
    if (!split) return;
    releaseMinimumSizes();
    iup::SetAttribute(split, "BARSIZE", settings.BarSize);
    iup::SetInt(split, "VALUE", savedSplitValue());
}

void hideSecondContainer()
{
    iup::Ihandle* split = documentSplit();
    // A BARSIZE of 0 means already hidden. Without this test a second call would save the 1000 set
    // below as the share, and the next show would leave the second container no room.
    if (!split || iup::GetInt(split, "BARSIZE") <= 0) return;
    savedSplitValue() = iup::GetInt(split, "VALUE");
    releaseMinimumSizes();
    iup::SetAttributes(split, "VALUE=1000,BARSIZE=0");
}

// The re-selection of a container's current document on a click.
void reselectCurrent(iup::Ihandle* tabs)
{
    iup::Ihandle* control = currentControl(tabs);
    CScintilla* doc = getDocumentByHandle(control);
    if (!doc) return;
    iup::SetFocus(control);
    selectInProjectTree(doc->getFullPath(), kSelectEverywhere);
}

bool isDoubleClick(const char* status)
{
    // The double-click mark is the sixth character of the status, so shorter strings are turned
    // away before it is read.
    return status && std::strlen(status) >= 6 && status[5] == 'D';
}

// Gives -1 when the element has no QTabWidget behind it; dropDocumentTab then gives up the drop.
int tabBarHeight(iup::Ihandle* tabs)
{
    auto* w = qobject_cast<QTabWidget*>(iup::widgetOf(tabs));
    return w ? w->tabBar()->height() : -1;
}

// True only when both numbers were read: "800x600" with "%dx%d" gives 800 and 600. On failure a
// and b may keep the caller's values, so callers set them beforehand.
bool readPair(const std::string& text, const char* format, int& a, int& b)
{
    return std::sscanf(text.c_str(), format, &a, &b) == 2;
}

// Moves the control to the other container's end (the menu's moves).
void moveCurrentTo(iup::Ihandle* from, iup::Ihandle* to)
{
    iup::Ihandle* control = currentControl(from);
    if (!getDocumentByHandle(control) || !to) return;
    // The null reference appends the control at the end. Both menu moves count on this when they
    // select the last position afterwards.
    iup::Reparent(control, to, nullptr);
    iup::Refresh(to);
    // Must come before updateTabTips, which works on activeDocumentTabs.
    setActiveTabPane(to);
    updateTabTips();
    refreshDocumentTabs(from);
    refreshDocumentTabs(to);
    // The control can be chosen by handle only now that it is a child of this container.
    iup::SetAttributeHandle(to, "VALUE_HANDLE", control);
}

// The item belongs to the caller until it is appended to a menu; showDocumentTabMenu destroys the
// one it doesn't append.
iup::Ihandle* menuItem(const char* key, const char* image, iup::Callback action)
{
    iup::Ihandle* item = iup::Item(caption(key).c_str());
    iup::SetAttribute(item, "IMAGE", image);
    iup::SetCallback(item, "ACTION", std::move(action));
    return item;
}

// The tab menu's own save and close commands, on the clicked (current) tab.
int saveTab_cb(iup::Ihandle*)
{
    saveDocument(getActiveDocument(), false);
    return iup::DEFAULT;
}

int closeTab_cb(iup::Ihandle*)
{
    if (CScintilla* doc = getActiveDocument()) closeDocument(doc->getFullPath(), -1);
    return iup::DEFAULT;
}

int closeAllTabs_cb(iup::Ihandle*)
{
    closeAllDocuments(nullptr);
    return iup::DEFAULT;
}

} // namespace

const char* documentTabImage(std::string_view path)
{
    std::string ext = std::filesystem::path(path).extension().string();
    // Lower case first, so "Main.D" gets the same image as "main.d". The unsigned char parameter
    // keeps std::tolower defined for bytes above 127.
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (ext == ".d") return "icon_bas";
    if (ext == ".di") return "icon_bi";
    return "icon_txt";
}

namespace {

// The title, image and tip of the tab at pos, from its document.
void setDocumentTab(iup::Ihandle* tabs, int pos)
{
    iup::Ihandle* control = iup::GetChild(tabs, pos);
    CScintilla* doc = getDocumentByHandle(control);
    // During construction the document is not in the table yet: its
    // control's NAME is its path.
    const std::string path = doc ? doc->getFullPath() : iup::GetAttribute(control, "NAME");
    // Without a path there is nothing to derive from, and the tab keeps what it has.
    if (path.empty()) return;
    const std::string title =
        doc ? doc->getTitle() : std::filesystem::path(path).filename().string();
    iup::SetAttributeId(tabs, "TABTITLE", pos, title);
    iup::SetAttributeId(tabs, "TABIMAGE", pos, documentTabImage(path));
    iup::SetAttributeId(tabs, "TABTIP", pos, path);
}

} // namespace

// These attributes carry no position because the control has no place in a container yet;
// setDocumentTab writes the same three by position later.
void presetDocumentTab(iup::Ihandle* control, const std::string& path, const std::string& title)
{
    iup::SetAttribute(control, "TABTITLE", title);
    iup::SetAttribute(control, "TABIMAGE", documentTabImage(path));
    iup::SetAttribute(control, "TABTIP", path);
}

void updateDocumentTab(iup::Ihandle* control)
{
    // A tab keeps its attributes when others come or go: only this one.
    iup::Ihandle* tabs = iup::GetParent(control);
    // A control that sits in neither container has no document tab to update.
    if (tabs != mainDocumentTabs && tabs != subDocumentTabs) return;
    setDocumentTab(tabs, iup::GetChildPos(tabs, control));
}

void refreshDocumentTabs(iup::Ihandle* tabs)
{
    if (tabs != mainDocumentTabs && tabs != subDocumentTabs) return;
    const int count = iup::GetChildCount(tabs);
    for (int pos = 0; pos < count; ++pos)
        setDocumentTab(tabs, pos);
}

iup::Ihandle* createMainDocumentTabs()
{
    mainDocumentTabs = createTabs("KESTRUNE_MAIN_TABS");
    // The main container starts as the active one, so commands that use activeDocumentTabs have a
    // container before the first click.
    activeDocumentTabs = mainDocumentTabs;
    iup::SetAttribute(mainDocumentTabs, "SHOWLINES", "YES");
    return mainDocumentTabs;
}

iup::Ihandle* createSubDocumentTabs()
{
    subDocumentTabs = createTabs("KESTRUNE_SUB_TABS");
    iup::SetAttribute(subDocumentTabs, "SHOWLINES", "NO");
    return subDocumentTabs;
}

iup::Ihandle* documentSplit()
{
    return rotated() ? documentSplitHorizontal : documentSplitVertical;
}

bool secondContainerShown()
{
    iup::Ihandle* split = documentSplit();
    // The split's BARSIZE is the only record of whether the second container shows; no separate
    // flag has to be kept in step.
    return split && iup::GetInt(split, "BARSIZE") > 0;
}

// The three values describe one drag and are cleared together. It has to run after
// dropDocumentTab, which reads them.
void endTabDrag()
{
    tabDragIndex = -1;
    tabDragSource = nullptr;
    tabDragControl = nullptr;
}

// Gets both the press and the release of each button. A left press on a tab arms a drag, and the
// left release drops it; the menu and the middle-button close wait for the release.
int documentTabs_flatButton_cb(iup::Ihandle* c, int button, int pressed, int x, int y,
                               const char* status)
{
    setActiveTabPane(c);
    const int pos = iup::ConvertXYToPos(c, x, y);
    // With a single tab, or a click beside the tabs, the current tab doesn't change, so focus and
    // project tree are brought back to it here instead of by documentTabs_tabChangePos_cb.
    if (iup::GetChildCount(c) == 1 || pos == -1) reselectCurrent(c);
    // A new press discards a drag whose release didn't arrive, so that an old tab cannot be
    // dropped by this click.
    if (pressed) endTabDrag();

    if (button == iup::BUTTON1 && isDoubleClick(status)) {
        int width = 0, height = 0;
        readPair(iup::GetAttribute(c, "RASTERSIZE"), "%dx%d", width, height);
        // Beside the tabs, a double click counts only more than 12 pixels from either edge: for a
        // width of 400, x from 13 to 387. If the size can't be read, width stays 0 and no x
        // passes.
        if (pos != -1 || (12 < x && x < width - 12)) {
            toggleOutlineWindow(outlineWindowMenuItem);
            return iup::DEFAULT;
        }
    }
    if (button == iup::BUTTON3 && !pressed && pos != -1) return showDocumentTabMenu(c, pos);
    if (pressed) {
        if (pos == -1 || button != iup::BUTTON1) return iup::DEFAULT;
        // The main container's last tab cannot be dragged away.
        if (c == mainDocumentTabs && iup::GetChildCount(c) == 1) return iup::DEFAULT;
        tabDragIndex = pos;
        tabDragSource = c;
        tabDragControl = iup::GetChild(c, pos);
        // The HAND cursor also marks the armed drag: the release below looks for it before it
        // drops anything.
        iup::SetAttribute(c, "CURSOR", "HAND");
        return iup::DEFAULT;
    }
    if (button == iup::BUTTON2) {
        documentTabs_tabClose_cb(c, pos);
        return iup::IGNORE;
    }
    if (button == iup::BUTTON1 && iup::GetAttribute(c, "CURSOR") == "HAND") {
        iup::SetAttribute(c, "CURSOR", "ARROW");
        if (tabDragSource) {
            int cx = 0, cy = 0;
            // The drop point is read as a screen position, because x and y are relative to c while
            // the target may be the other container.
            if (readPair(iup::GetGlobal("CURSORPOS"), "%dx%d", cx, cy)) dropDocumentTab(cx, cy);
        }
        endTabDrag();
    }
    return iup::DEFAULT;
}

bool dropDocumentTab(int cx, int cy)
{
    iup::Ihandle* source = tabDragSource;
    iup::Ihandle* dragged = tabDragControl;
    const int dragIndex = tabDragIndex;
    // The control must still be at the index where it was pressed. If tabs were closed or moved in
    // between, the drop is abandoned.
    if (!source || !dragged || iup::GetChildPos(source, dragged) != dragIndex) return false;
    int mx = 0, my = 0, sx = 0, sy = 0;
    if (!readPair(iup::GetAttribute(mainDocumentTabs, "SCREENPOSITION"), "%d,%d", mx, my) ||
        !readPair(iup::GetAttribute(subDocumentTabs, "SCREENPOSITION"), "%d,%d", sx, sy)) {
        iup::SetFocus(dragged);
        return false;
    }
    iup::Ihandle* target = nullptr;
    iup::Ihandle* reference = nullptr;
    int refPos = -1;
    // ConvertXYToPos wants coordinates inside the container, so its screen origin is subtracted:
    // cx 500 with mx 420 gives 80. A result of 0 or more is the tab under the pointer.
    if (int p = iup::ConvertXYToPos(mainDocumentTabs, cx - mx, cy - my); p >= 0) {
        target = mainDocumentTabs;
        refPos = p;
    } else {
        int mw = 0, mh = 0, sw = 0, sh = 0;
        readPair(iup::GetAttribute(mainDocumentTabs, "RASTERSIZE"), "%dx%d", mw, mh);
        readPair(iup::GetAttribute(subDocumentTabs, "RASTERSIZE"), "%dx%d", sw, sh);
        // The main container's bar height serves for both containers.
        const int bar = tabBarHeight(mainDocumentTabs);
        if (bar < 0 || mw < 0 || mh < 0) {
            iup::SetFocus(dragged);
            return false;
        }
        // The free part of a tab bar is a target too. refPos stays -1 there, so no reference is
        // found and the tab goes to the end.
        if (mx < cx && cx < mx + mw && my < cy && cy < my + bar) {
            target = mainDocumentTabs;
        } else if (int q = secondContainerShown()
                               ? iup::ConvertXYToPos(subDocumentTabs, cx - sx, cy - sy)
                               : -1;
                   q >= 0) {
            target = subDocumentTabs;
            refPos = q;
        } else if (secondContainerShown() && sx < cx && cx < sx + sw && sy < cy && cy < sy + bar) {
            target = subDocumentTabs;
        }
    }
    if (target && refPos >= 0) reference = iup::GetChild(target, refPos);
    // A drop outside both bars, or of a tab on itself, changes nothing but the focus.
    if (!target || dragged == reference) {
        iup::SetFocus(dragged);
        return false;
    }
    // A tab takes the place of the one it is dropped on. With A B C D, C dropped on A goes before
    // A, giving C A B D. B dropped on C must go before D, giving A C B D, since inserting before C
    // would leave the order as it was.
    iup::Ihandle* before = reference;
    if (target == source && reference && dragIndex <= refPos)
        before = iup::GetChild(target, refPos + 1); // after the reference (the end when last)
    iup::Reparent(dragged, target, before);
    releaseMinimumSizes();
    // activeDocumentTabs may still be the source container here, so the dragged tab gets its own
    // update in its new place below.
    updateTabTips();
    iup::Refresh(target);
    updateDocumentTab(dragged);
    setActiveTabPane(target);
    iup::SetAttributeHandle(target, "VALUE_HANDLE", dragged);
    // Hides the second container, or refills the main one, when the drag took its last tab. It
    // reads the selection of the main container, so VALUE_HANDLE is set before it.
    relayoutDocumentTabs();
    iup::SetFocus(dragged);
    return true;
}

// Every path returns IGNORE, because closeDocument does the closing and the tab control must not
// remove or hide the tab itself.
int documentTabs_tabClose_cb(iup::Ihandle* c, int pos)
{
    iup::Ihandle* control = iup::GetChild(c, pos);
    CScintilla* doc = getDocumentByHandle(control);
    iup::Ihandle* current = currentControl(c);
    if (!doc || !current) return iup::IGNORE;
    // The close moves the selection of the active container: this one.
    setActiveTabPane(c);
    // Compared before the close, since the control may no longer exist afterwards.
    const bool wasCurrent = current == control;
    const int r = closeDocument(doc->getFullPath(), pos);
    // Closing a background tab leaves the user on the tab that was current. It may have been
    // destroyed or moved to the other container by the close, so both are checked before it is
    // selected again.
    if (!wasCurrent && r == iup::DEFAULT && iup::IsAlive(current) && iup::GetParent(current) == c)
        iup::SetAttributeHandle(c, "VALUE_HANDLE", current);
    return iup::IGNORE;
}

int documentTabs_tabChangePos_cb(iup::Ihandle* c, int now, int old)
{
    if (iup::Ihandle* oldControl = iup::GetChild(c, old); getDocumentByHandle(oldControl)) {
        // The completion list and the call tip belong to the editor being left and would otherwise
        // stay open over the new one.
        if (iup::GetAttribute(oldControl, "AUTOCACTIVE") == "YES")
            iup::SetAttribute(oldControl, "AUTOCCANCEL", "YES");
        if (iup::ScintillaSendMessage(oldControl, Sci::SCI_CALLTIPACTIVE) == 1)
            iup::ScintillaSendMessage(oldControl, Sci::SCI_CALLTIPCANCEL);
    }
    setActiveTabPane(c);
    selectDocumentTab(c, now);
    return iup::DEFAULT;
}

int showDocumentTabMenu(iup::Ihandle* c, int pos)
{
    // The clicked tab becomes the current one before the menu opens, since the commands find their
    // document through the active container and carry no position.
    setActiveTabPane(c);
    iup::SetInt(c, "VALUEPOS", pos);
    selectDocumentTab(c, pos);

    iup::Ihandle* move = nullptr;
    if (c == mainDocumentTabs) {
        move = menuItem("torighttabs", rotated() ? "icon_downarrow" : "icon_debug_right",
                        moveToRightTabs_cb);
        // Moving the only tab would empty the main container. The inactive item then serves just
        // as a flag and is destroyed below instead of being appended.
        if (iup::GetChildCount(c) == 1) iup::SetAttribute(move, "ACTIVE", "NO");
    } else {
        move = menuItem("tolefttabs", rotated() ? "icon_uparrow" : "icon_debug_left",
                        moveToLeftTabs_cb);
    }
    const bool moveActive = iup::GetAttribute(move, "ACTIVE") != "NO";
    iup::Ihandle* menu = iup::Menu();
    iup::Append(menu, menuItem("close", "icon_delete", closeTab_cb));
    // The last tab has nothing to its right: with four tabs, the item appears for positions 0 to
    // 2.
    if (moveActive && pos < iup::GetChildCount(c) - 1)
        iup::Append(menu, menuItem("closeright", "icon_deleteright", closeRightTabs_cb));
    iup::Append(menu, menuItem("closeothers", "icon_deleteothers", closeOtherTabs_cb));
    iup::Append(menu, menuItem("closeall", "icon_deleteall", closeAllTabs_cb));
    iup::Append(menu, iup::Separator());
    iup::Append(menu, menuItem("save", "icon_save", saveTab_cb));
    iup::Append(menu, menuItem("savetabs", "icon_savetabs", saveTabsDocuments_cb));
    iup::Append(menu, menuItem("openinexplorer", "icon_openfile", openInExplorer_cb));
    if (moveActive) {
        iup::Append(menu, iup::Separator());
        iup::Append(menu, move);
    } else {
        iup::Destroy(move);
    }
    iup::Popup(menu, iup::MOUSEPOS, iup::MOUSEPOS);
    // The menu is built anew for each click. Destroying it also frees the items appended to it.
    iup::Destroy(menu);
    return iup::DEFAULT;
}

int openInExplorer_cb(iup::Ihandle*)
{
    CScintilla* doc = getActiveDocument();
    // An untitled document has no folder to open.
    if (!doc || isUntitled(doc->getFullPath())) return iup::DEFAULT;
    // The folder goes to the desktop's opener as one argument, never
    // through a shell.
    const std::string folder = std::filesystem::path(doc->getFullPath()).parent_path().string();
    std::string error;
    if (!platform::openWithDesktop(folder, error)) iup::MessageError(nullptr, error.c_str());
    return iup::DEFAULT;
}

int closeRightTabs_cb(iup::Ihandle*)
{
    iup::Ihandle* tabs = activeDocumentTabs;
    if (!tabs) return iup::DEFAULT;
    const int a = iup::GetInt(tabs, "VALUEPOS");
    // Runs from the end down, so a close doesn't shift the positions still to come: with five tabs
    // and a = 1 it closes 4, 3 and 2. An IGNORE from closeDocument ends the loop and keeps the
    // remaining tabs.
    for (int n = iup::GetChildCount(tabs) - 1; n > a; --n) {
        CScintilla* doc = getDocumentByHandle(iup::GetChild(tabs, n));
        if (!doc) continue;
        if (closeDocument(doc->getFullPath(), n) == iup::IGNORE) break;
    }
    // The closes may have switched or emptied the container, so the tab is selected again only if
    // its position still exists in the active one.
    if (activeDocumentTabs == tabs && a < iup::GetChildCount(tabs)) {
        selectDocumentTab(tabs, a);
        iup::SetInt(tabs, "VALUEPOS", a);
    }
    return iup::DEFAULT;
}

int closeOtherTabs_cb(iup::Ihandle*)
{
    if (CScintilla* doc = getActiveDocument()) closeOtherDocuments(doc->getFullPath());
    return iup::DEFAULT;
}

int moveToRightTabs_cb(iup::Ihandle*)
{
    iup::Ihandle* control = currentControl(mainDocumentTabs);
    // At least one tab must stay in the main container.
    if (!getDocumentByHandle(control) || iup::GetChildCount(mainDocumentTabs) < 2)
        return iup::DEFAULT;
    moveCurrentTo(mainDocumentTabs, subDocumentTabs);
    // A count of 1 means the container was empty before this move and therefore hidden.
    if (iup::GetChildCount(subDocumentTabs) == 1) showSecondContainer();
    selectDocumentTab(subDocumentTabs, iup::GetChildCount(subDocumentTabs) - 1);
    iup::SetFocus(control);
    return iup::DEFAULT;
}

int moveToLeftTabs_cb(iup::Ihandle*)
{
    iup::Ihandle* control = currentControl(subDocumentTabs);
    if (!getDocumentByHandle(control)) return iup::DEFAULT;
    moveCurrentTo(subDocumentTabs, mainDocumentTabs);
    // Unlike the main container, the second one may give up its last tab; it is then hidden and
    // its share saved.
    if (iup::GetChildCount(subDocumentTabs) == 0) hideSecondContainer();
    selectDocumentTab(mainDocumentTabs, iup::GetChildCount(mainDocumentTabs) - 1);
    iup::SetFocus(control);
    return iup::DEFAULT;
}

int updateTabTips()
{
    if (!activeDocumentTabs) return 0;
    refreshDocumentTabs(activeDocumentTabs);
    const int count = iup::GetChildCount(activeDocumentTabs);
    for (int pos = 0; pos < count; ++pos)
        if (CScintilla* doc = getDocumentByHandle(iup::GetChild(activeDocumentTabs, pos)))
            iup::SetAttributeId(activeDocumentTabs, "TABTIP", pos, doc->getFullPath());
    return count;
}

void relayoutDocumentTabs()
{
    if (!mainDocumentTabs || !subDocumentTabs) return;
    refreshDocumentTabs(mainDocumentTabs);
    refreshDocumentTabs(subDocumentTabs);
    if (iup::GetChildCount(mainDocumentTabs) == 0) {
        if (iup::GetChildCount(subDocumentTabs) == 0) {
            if (documentZbox) iup::SetInt(documentZbox, "VALUEPOS", 0);
        } else {
            // Leaves the second container empty, so the block below hides it in the same call.
            moveAllDocumentTabs(subDocumentTabs, mainDocumentTabs);
        }
        setActiveTabPane(mainDocumentTabs);
    }
    // Also runs when the second container was empty all along; hideSecondContainer then returns at
    // once and keeps the saved share.
    if (iup::GetChildCount(subDocumentTabs) == 0) {
        setActiveTabPane(mainDocumentTabs);
        hideSecondContainer();
        selectDocumentTab(mainDocumentTabs, iup::GetInt(mainDocumentTabs, "VALUEPOS"));
    }
    // With no document open there is nothing to undo or redo. A toolbar without one of these
    // buttons is accepted.
    if (openDocuments.empty() && mainToolbar) {
        for (const char* name : {"KESTRUNE_TOOLBAR_Undo", "KESTRUNE_TOOLBAR_Redo"})
            if (iup::Ihandle* button = iup::GetDialogChild(mainToolbar->getLayoutHandle(), name))
                iup::SetAttribute(button, "ACTIVE", "NO");
    }
}
