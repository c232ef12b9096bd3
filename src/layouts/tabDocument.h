// The two document tab containers: selecting, closing, the context menu,
// dragging tabs within a container and to the other one, and showing or
// hiding the second container. GUI thread only; the containers' handles
// (windowParts.h) live from createLayout to the end of main.
#pragma once

#include "windowParts.h"

#include <cstdint>
#include <string>
#include <string_view>

// The pending tab drag: the index and container of the pressed tab; -1 and
// null when none.
extern int32_t tabDragIndex;
extern iup::Ihandle* tabDragSource;
// The share of the document split before the second container was hidden.
extern int32_t documentSplitVerticalSavedValue;
extern int32_t documentSplitHorizontalSavedValue;

// A tab bar's colours: its pages', its tabs' and the line under the tabs.
struct TabBarColours
{
    const std::string &fore, &back, &tabsFore, &tabsBack, &line;
};
void colourTabBar(iup::Ihandle* tabs, const TabBarColours& colours);

iup::Ihandle* createMainDocumentTabs();
iup::Ihandle* createSubDocumentTabs();

int documentTabs_flatButton_cb(iup::Ihandle* tabs, int button, int pressed, int x, int y,
                               const char* status);
int documentTabs_tabClose_cb(iup::Ihandle* tabs, int pos);
int documentTabs_tabChangePos_cb(iup::Ihandle* tabs, int now, int old);
int showDocumentTabMenu(iup::Ihandle* tabs, int pos);

// Drops the pending tab at the screen point (cx, cy); true when it moved.
bool dropDocumentTab(int cx, int cy);
void endTabDrag();

int openInExplorer_cb(iup::Ihandle* item);
int closeRightTabs_cb(iup::Ihandle* item);
int closeOtherTabs_cb(iup::Ihandle* item);
int moveToRightTabs_cb(iup::Ihandle* item);
int moveToLeftTabs_cb(iup::Ihandle* item);

// TABTIP of every document tab of activeDocumentTabs; returns its tab count.
int updateTabTips();
// After tabs closed or moved: an empty main container takes the second
// one's tabs, an empty second container is hidden, and with no tab left the
// empty page shows.
void relayoutDocumentTabs();
// The split that holds subDocumentTabs (RotateTabs), and whether it shows.
iup::Ihandle* documentSplit();
bool secondContainerShown();
// TABTITLE, TABTIP and TABIMAGE of the control's tab from its document
// (a tab keeps them when others come or go); refreshDocumentTabs: of every
// tab of the container.
void updateDocumentTab(iup::Ihandle* control);
// The tab a control will show, set on the control before it joins a
// container: the tab is made with them in one step.
void presetDocumentTab(iup::Ihandle* control, const std::string& path, const std::string& title);
void refreshDocumentTabs(iup::Ihandle* tabs);
// "icon_bas", "icon_bi" or "icon_txt" by the path's extension.
const char* documentTabImage(std::string_view path);
