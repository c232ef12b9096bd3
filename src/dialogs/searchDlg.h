// The find and replace bar under the document area, the history rule of the
// dialogs' edit lists, the search of one editor control from its caret and
// the per-file work of find in files.
//
// GUI thread only. The bar's histories and toggles live in its controls and
// are never saved.
#pragma once

#include "tools.h"
#include "windowParts.h"

#include <functional>
#include <memory>
#include <string>

namespace iup {
class Ihandle;
}

class CSearchExpander : public SearchBarPanel
{
public:
    // Builds the controls inside a closed expander and colours them.
    CSearchExpander();
    virtual ~CSearchExpander() = default;
    CSearchExpander(const CSearchExpander&) = delete;
    CSearchExpander& operator=(const CSearchExpander&) = delete;

    // Dark-mode theme and text colours of both lists; the buttons' highlight
    // colour back to the toolkit's.
    virtual void changeColor();
    virtual iup::Ihandle* getLayoutHandle() { return searchExpander; }
    virtual void show();
    // Also empties the status bar's message.
    virtual void hide();
    virtual bool isShown();
    // Opens the bar with the text in the find list (emptied instead while the
    // bar searches in the selection) and focuses the list.
    virtual void showFind(const std::string& text);

    // mode 0 by the direction toggle, 1 upwards, 2 downwards: the match's
    // position, or a negative value when nothing was searched or found.
    int findText(int mode);
    // mode 2 replaces every match, 1 bookmarks the line of every match; in
    // the whole document or in the selection, as the scope toggle says.
    void replaceOrMarkAll(int mode);
    // The current match replaced (when the selection is exactly the find
    // text), then the next one searched for.
    void replace();
    void replaceAndFind();

    // Scintilla search flags: 2 whole word, 4 match case.
    int getSearchFlags() const { return searchFlags; }

    iup::Ihandle* findList = nullptr;
    iup::Ihandle* replaceList = nullptr;
    iup::Ihandle* findPrevButton = nullptr;
    iup::Ihandle* findNextButton = nullptr;
    iup::Ihandle* replaceFindButton = nullptr;
    iup::Ihandle* replaceButton = nullptr;
    iup::Ihandle* replaceAllButton = nullptr;
    iup::Ihandle* markAllButton = nullptr;
    iup::Ihandle* caseToggle = nullptr;
    iup::Ihandle* scopeToggle = nullptr;
    iup::Ihandle* closeButton = nullptr;
    iup::Ihandle* wholeWordToggle = nullptr;
    iup::Ihandle* directionToggle = nullptr;
    iup::Ihandle* searchExpander = nullptr;

private:
    friend struct SearchBarCallbacks;
    void createLayout();

    IupString findWhatText, replaceWithText, findPrevText, findNextText;
    int searchFlags = 6;
};

// The most-recent-first history of an edit list: empty items and items equal
// to text go, the last item goes when the list then holds maximum items, and
// text becomes item 1. Nothing for a null list.
void addListHistory(iup::Ihandle* list, const std::string& text, int maximum);

// Searches text in the control from the caret to the end (forward) or to the
// start, then once more from the other end up to the caret, with the
// editor's search flags (4 match case; other bits passed on). The match is
// selected with the caret on its far side in the search direction. Returns
// its start, or -1 (the selection unchanged) for an empty text or no match.
int searchAndSelect(iup::Ihandle* control, const std::string& text, int flags, bool forward);

// One file's part of find in files, for an open document (looked up by its
// exact key) or a file on disk. flags: 2 whole word (ASCII letters, digits
// and "_" are word characters), 4 match case; mode 0 lists each line holding the text in
// the search pane ("path(line): text"), 1 replaces every occurrence, 2 counts
// the lines, 3 bookmarks them in an open document. Returns the lines found,
// or the replacements made in mode 1. A file is written back, or a document
// changed (as one undo step), only when something was replaced. Read and
// write failures of files are thrown (std::system_error), as is a file that
// would not be written back byte for byte but for the replacements (one read
// with replacement characters, or a code-page file given characters the page
// lacks): it is left as it was.
int findInFile(const std::string& path, const std::string& find, const std::string& replace,
               int flags, int mode);
