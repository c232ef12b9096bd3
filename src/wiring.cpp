/*
 * Fills the function pointers in upcall and two separate hooks with functions and lambdas from the
 * dialogs, panels, menu, status bar and tools. Code that calls through these pointers reaches the
 * window side without including its headers. wireUpcalls only stores addresses and calls none of
 * the targets.
 */
#include "wiring.h"

#include "IDE.h"
#include "dialogs/preferenceDlg.h"
#include "dialogs/searchDlg.h"
#include "layouts/commandChannel.h"
#include "layouts/outlinePanel.h"
#include "layouts/projectPanel.h"
#include "layouts/statusBar.h"
#include "layouts/toolbar.h"
#include "menu.h"
#include "scintilla.h"
#include "tools.h"
#include "upcalls.h"

void wireUpcalls()
{
    upcall::outlineDocumentOpened = &outlineDocumentOpened;
    upcall::outlineDocumentCreated = &outlineDocumentCreated;
    upcall::outlineDocumentClosed = &outlineDocumentClosed;
    upcall::outlineDocumentSaved = &outlineDocumentSaved;
    upcall::outlineDocumentMoved = &outlineDocumentMoved;
    upcall::outlineLinesChanged_cb = &outlineLinesChanged_cb;
    upcall::reparse_cb = &reparse_cb;

    upcall::updateStatusBar = &updateStatusBar;
    // Line and column arrive counted from zero and are shown from one, so 0 and 4 become 1 and 5.
    // Without a status bar the call does nothing.
    upcall::showCaretPosition = [](int line, int column) {
        if (mainStatusBar) mainStatusBar->setLineCol(lineColText(line + 1, column + 1));
    };
    upcall::updateRecentFiles = &updateRecentFiles;
    upcall::parseGotoText = &parseGotoText;

    upcall::setWindowCommand = &setWindowCommand;
    upcall::runWindowCommand = &runWindowCommand;

    upcall::newFile_cb = &newFile_cb;
    upcall::saveFile_cb = &saveFile_cb;
    upcall::saveAllFiles_cb = &saveAllFiles_cb;
    upcall::compileRun_cb = &compileRun_cb;
    upcall::run_cb = &run_cb;
    upcall::buildProject_cb = &buildProject_cb;
    upcall::quickRun_cb = &quickRun_cb;
    upcall::rebuildCustomToolItems = &rebuildCustomToolItems;
    upcall::rebuildManualItems = &rebuildManualItems;

    upcall::searchAndSelect = &searchAndSelect;
    upcall::getSelectedNodeAtDepth = &getSelectedNodeAtDepth;

    activeProjectDirHook = &getActiveProjectDir;
    // Reads preferenceDialog at each call, so the hook returns whatever the pointer holds then,
    // null included.
    preferenceDialogHook = [] { return static_cast<CBaseDialog*>(preferenceDialog.get()); };
}
