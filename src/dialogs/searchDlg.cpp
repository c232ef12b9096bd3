/*
 * Builds the find and replace bar, runs its searches in the editor of the active tab, and searches
 * or rewrites a single file given by its path. The bar's callbacks reach it through the global
 * searchBar, and the edit boxes and toggles hold the search text, scope and direction, read when a
 * command runs. Searches from the bar use Scintilla's target range, and a found match becomes the
 * selection, where the next search or replacement starts. findInFile instead scans a copy of the
 * text itself, so open documents and files on disk follow the same matching rules; it edits
 * through the editor when there is one and otherwise writes the file.
 */
#include "dialogs/searchDlg.h"

#include "actionManager.h"
#include "darkmode/darkmode.h"
#include "global.h"
#include "layoutPanes.h"
#include "navcache.h"
#include "platform/codepage.h"
#include "platform/fileio.h"
#include "scintilla.h"
#include "toolkit/iup.h"
#include "toolkit/scintillaCodes.h"
#include "toolkit/scintillaElement.h"
#include "tools.h"
#include "upcalls.h"
#include "windowParts.h"

#include <QChar>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace {

// Entries kept in each dropdown list: addListHistory drops the last one before it inserts a new
// one into a full list.
constexpr int kHistoryMax = 15;
// Both values go to SCI_SETSEARCHFLAGS unchanged, so they must stay equal to Scintilla's
// SCFIND_WHOLEWORD and SCFIND_MATCHCASE.
constexpr int kWholeWord = 2;
constexpr int kMatchCase = 4;

std::intptr_t send(iup::Ihandle* sci, unsigned msg, std::uintptr_t w = 0, std::intptr_t l = 0)
{
    return iup::ScintillaSendMessage(sci, msg, w, l);
}

// The editor control of the current tab of the active container, or null.
iup::Ihandle* activeControl()
{
    // The tab container may be unset or hold no tabs; callers get null in both cases and must test
    // for it.
    if (!activeDocumentTabs || iup::GetInt(activeDocumentTabs, "COUNT") <= 0) return nullptr;
    const int pos = iup::GetInt(activeDocumentTabs, "VALUEPOS");
    if (pos < 0) return nullptr;
    return iup::GetChild(activeDocumentTabs, pos);
}

void focusDocument()
{
    if (iup::Ihandle* sci = activeControl()) iup::SetFocus(sci);
}

void setMessage(const std::string& text)
{
    if (mainStatusBar) mainStatusBar->setMessage(text);
}

void refreshStatus()
{
    if (searchBarStatusRefresh) searchBarStatusRefresh();
}

// The active document's path and caret line into the back/forward history.
void recordCurrentPlace()
{
    if (navigationCache) navigationCache->addCurrent();
}

// Caret to the end of the selection (so a downward search starts after it),
// or to its start (upwards); nothing without a selection.
void caretToSelectionEnd(iup::Ihandle* sci, bool end)
{
    // The attribute reads "start:end", and the position written last takes the caret. With
    // "10:14", writing the same text back puts the caret at 14, while writing "14:10" puts it at
    // 10 with the same text selected.
    const std::string pos = iup::GetAttribute(sci, "SELECTIONPOS");
    const auto colon = pos.find(':');
    if (colon == std::string::npos) return;
    if (end)
        iup::SetAttribute(sci, "SELECTIONPOS", pos);
    else
        iup::SetAttribute(sci, "SELECTIONPOS", pos.substr(colon + 1) + ":" + pos.substr(0, colon));
}

void ensureVisible(iup::Ihandle* sci, int pos)
{
    // The attribute works on lines, so the byte position is turned into its line first; a match
    // inside a folded block is unfolded by this.
    const auto line = send(sci, Sci::SCI_LINEFROMPOSITION, static_cast<std::uintptr_t>(pos));
    iup::SetAttributeId(sci, "ENSUREVISIBLE", static_cast<int>(line), "ENFORCEPOLICY");
}

std::string value(iup::Ihandle* list)
{
    return iup::GetAttribute(list, "VALUE");
}

bool isOn(iup::Ihandle* toggle)
{
    // The leading :: is needed: without it the name would find only this overload, which takes a
    // control and not the attribute's text.
    return ::isOn(iup::GetAttribute(toggle, "VALUE"));
}

std::string lowerAscii(std::string text)
{
    // Bytes outside A to Z stay as they are, so UTF-8 sequences are not damaged and the length in
    // bytes does not change.
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The shortcut of a command of the shortcut list, 0 when it has none.
int shortcutOf(std::string_view name)
{
    for (const ShortKey& k : settings.shortKeyList)
        if (k.name == name) return k.keyValue;
    return 0;
}

} // namespace

// The controls' callbacks, with access to the bar's fields.
struct SearchBarCallbacks
{
    // Null while no bar exists, so the callbacks test the result before they use it.
    static CSearchExpander* bar() { return searchBar.get(); }

    static int flagToggle(iup::Ihandle* ih, int state)
    {
        CSearchExpander* b = bar();
        if (!b) return iup::DEFAULT;
        // Switching a flag off keeps only the other flag's bit: from 6, whole word off gives 6 & 4
        // = 4. A third flag added to searchFlags would be lost here unless these masks change too.
        if (ih == b->wholeWordToggle)
            b->searchFlags = state == 1 ? b->searchFlags | kWholeWord : b->searchFlags & kMatchCase;
        else if (ih == b->caseToggle)
            b->searchFlags = state == 1 ? b->searchFlags | kMatchCase : b->searchFlags & kWholeWord;
        focusDocument();
        return iup::DEFAULT;
    }

    static int findButton(iup::Ihandle* ih)
    {
        CSearchExpander* b = bar();
        iup::Ihandle* sci = activeControl();
        if (!b || !sci) return iup::DEFAULT;
        // The place is recorded before the caret moves and again after a hit, so the history can
        // lead back to where the search began as well as to the match.
        recordCurrentPlace();
        const bool down = ih == b->findNextButton;
        // findText places the caret itself only in mode 0, so modes 1 and 2 need it done here.
        // Going up with 10:14 selected, a search from 14 would find the same match again; from 10
        // it finds the one before.
        caretToSelectionEnd(sci, down);
        if (b->findText(down ? 2 : 1) < 0) {
            setMessage(caption("foundnothing"));
        } else {
            recordCurrentPlace();
            setMessage(caption("foundword"));
            refreshStatus();
            focusDocument();
        }
        return iup::DEFAULT;
    }

    static int findListKey(iup::Ihandle*, int key)
    {
        CSearchExpander* b = bar();
        if (!b) return iup::DEFAULT;
        iup::Ihandle* sci = activeControl();
        // Handled before the test for an editor, so the bar can be closed with no document open.
        if (key == iup::K_ESC) {
            b->hide();
            focusDocument();
            return iup::IGNORE;
        }
        if (!sci) return iup::DEFAULT;
        if (key == iup::K_CR) {
            recordCurrentPlace();
            // Mode 0 takes its direction from the toggle. Unlike the find buttons, this leaves the
            // focus in the box, so pressing Enter again steps to the next match.
            if (b->findText(0) < 0) {
                setMessage(caption("foundnothing"));
            } else {
                recordCurrentPlace();
                setMessage(caption("foundword"));
                refreshStatus();
            }
            return iup::IGNORE;
        }
        const int next = shortcutOf("findnext");
        const int prev = shortcutOf("findprev");
        // shortcutOf gives 0 for a command without a shortcut, so a key of 0 must not count as a
        // match. If both commands share a key, the downward search wins.
        if (key != 0 && (key == next || key == prev)) {
            const bool down = key == next;
            caretToSelectionEnd(sci, down);
            b->findText(down ? 2 : 1);
            refreshStatus();
            return iup::IGNORE;
        }
        return iup::DEFAULT;
    }

    static int replaceListKey(iup::Ihandle*, int key)
    {
        CSearchExpander* b = bar();
        if (!b) return iup::DEFAULT;
        if (key == iup::K_ESC) {
            b->hide();
            focusDocument();
            return iup::IGNORE;
        }
        if (key == iup::K_CR) {
            // No test for an editor is needed here, as replaceAndFind returns by itself when there
            // is none.
            b->replaceAndFind();
            return iup::IGNORE;
        }
        return iup::DEFAULT;
    }

    static int replaceButton(iup::Ihandle*)
    {
        if (CSearchExpander* b = bar()) b->replace();
        return iup::DEFAULT;
    }
    static int replaceFindButton(iup::Ihandle*)
    {
        if (CSearchExpander* b = bar()) b->replaceAndFind();
        return iup::DEFAULT;
    }
    static int replaceAllButton(iup::Ihandle*)
    {
        // Mode 2 replaces and mode 1 sets bookmarks; both run through the same loop over the
        // range.
        if (CSearchExpander* b = bar()) b->replaceOrMarkAll(2);
        return iup::DEFAULT;
    }
    static int markAllButton(iup::Ihandle*)
    {
        if (CSearchExpander* b = bar()) b->replaceOrMarkAll(1);
        return iup::DEFAULT;
    }
    static int closeButton(iup::Ihandle*)
    {
        if (CSearchExpander* b = bar()) b->hide();
        focusDocument();
        return iup::DEFAULT;
    }
};

CSearchExpander::CSearchExpander()
{
    // The layout comes first because changeColor works on the list and button handles that it
    // creates.
    createLayout();
    changeColor();
}

void CSearchExpander::createLayout()
{
    using CB = SearchBarCallbacks;
    // Puts a blank before the caption and a colon after it, so a caption "Find" becomes " Find:".
    auto labelTitle = [](const char* key) {
        std::string title(" ");
        title += caption(key);
        title += ':';
        return title;
    };
    findWhatText.assign(labelTitle("findwhat"));
    replaceWithText.assign(labelTitle("replacewith"));
    findPrevText.assign(caption("find") + " ^");
    findNextText.assign(caption("find") + " v");

    iup::Ihandle* findLabel = iup::Label(findWhatText.toCString());
    iup::SetAttribute(findLabel, "SIZE", "x12");
    iup::Ihandle* replaceLabel = iup::Label(replaceWithText.toCString());
    iup::SetAttribute(replaceLabel, "SIZE", "x12");
    iup::Ihandle* labels = iup::Vbox(findLabel, replaceLabel);

    findList = iup::List();
    iup::SetAttribute(findList, "EXPAND", "HORIZONTAL");
    iup::SetAttributes(findList, "DROPDOWN=YES,EDITBOX=YES,BORDER=NO,NAME=list_Find");
    iup::SetCallback(findList, "K_ANY", CB::findListKey);
    replaceList = iup::List();
    iup::SetAttribute(replaceList, "EXPAND", "HORIZONTAL");
    iup::SetAttributes(replaceList, "DROPDOWN=YES,EDITBOX=YES,BORDER=NO,NAME=list_Replace");
    iup::SetCallback(replaceList, "K_ANY", CB::replaceListKey);
    iup::Ihandle* lists = iup::Vbox(findList, replaceList);

    auto flatButton = [](const char* title, const char* name, int (*action)(iup::Ihandle*)) {
        iup::Ihandle* b = iup::FlatButton(title);
        iup::SetAttributes(b, "SIZE=x12,FLAT=YES,FONTSTYLE=Underline");
        iup::SetAttribute(b, "NAME", name);
        iup::SetCallback(b, "FLAT_ACTION", action);
        return b;
    };
    // Both find buttons share one callback, which tells them apart by comparing the handle with
    // findNextButton.
    findPrevButton = flatButton(findPrevText.toCString(), "btn_FindPrev", CB::findButton);
    findNextButton = flatButton(findNextText.toCString(), "btn_FindNext", CB::findButton);
    replaceFindButton =
        flatButton(caption("replacefind").c_str(), "btn_ReplaceFind", CB::replaceFindButton);
    replaceButton = flatButton(caption("replace").c_str(), "btn_Replace", CB::replaceButton);
    replaceAllButton =
        flatButton(caption("replaceall").c_str(), "btn_ReplaceAll", CB::replaceAllButton);
    markAllButton = flatButton(caption("bookmarkall").c_str(), "btn_MarkAll", CB::markAllButton);

    constexpr const char* gridAttrs =
        "EXPAND=YES,NUMDIV=3,ALIGNMENTLIN=ACENTER,ALIGNMENTCOL=ARIGHT,NORMALIZESIZE=HORIZONTAL,"
        "HOMOGENEOUSCOL=YES,GAPLIN=2,GAPCOL=1,MARGIN=0x0,SIZELIN=-1";
    // With NUMDIV=3 the order of the arguments is the layout: previous, next and mark all in the
    // first row, the three replace buttons in the second.
    iup::Ihandle* buttons = iup::GridBox(findPrevButton, findNextButton, markAllButton,
                                         replaceButton, replaceFindButton, replaceAllButton);
    iup::SetAttributes(buttons, gridAttrs);

    const bool invertAll = settings.IconInvert == "ALL";
    // The toggles start ON, which means whole document for the scope and downwards for the
    // direction. Setting VALUE here does not run flagToggle, so the starting value of searchFlags
    // has to agree with the case and whole-word toggles.
    auto toggle = [](const char* attrs, const char* tip) {
        iup::Ihandle* t = iup::Toggle();
        iup::SetAttributes(t, attrs);
        iup::SetAttribute(t, "VALUE", "ON");
        iup::SetAttribute(t, "TIP", caption(tip));
        return t;
    };
    caseToggle = toggle("IMAGE=icon_casesensitive,FLAT=YES,NAME=toggle_Case,SIZE=x12,CANFOCUS=NO",
                        "casesensitive");
    iup::SetCallback(caseToggle, "ACTION", CB::flagToggle);
    wholeWordToggle = toggle("IMAGE=icon_notwholeword,IMPRESS=icon_wholeword,FLAT=YES,VALUE=ON,"
                             "NAME=toggle_Whole,SIZE=x12,CANFOCUS=NO",
                             "wholeword");
    iup::SetCallback(wholeWordToggle, "ACTION", CB::flagToggle);
    // The scope and direction toggles have no callback: the search functions read their state at
    // the moment they run.
    scopeToggle = toggle("IMAGE=icon_selectall,FLAT=YES,VALUE=ON,NAME=toggle_Scope,SIZE=x12,"
                         "CANFOCUS=NO",
                         "scope");
    directionToggle = toggle("IMPRESS=icon_downarrow,IMAGE=icon_uparrow,FLAT=YES,VALUE=ON,"
                             "NAME=toggle_Direction,SIZE=x12,CANFOCUS=NO",
                             "direction");
    if (invertAll) {
        iup::SetAttribute(caseToggle, "IMPRESS", "icon_casesensitive_invert");
        iup::SetAttribute(wholeWordToggle, "IMPRESS", "icon_notwholeword_invert");
        iup::SetAttribute(scopeToggle, "IMPRESS", "icon_selectall_invert");
        iup::SetAttribute(directionToggle, "IMPRESS", "icon_downarrow_invert");
    }

    closeButton = iup::Button();
    iup::SetAttributes(closeButton,
                       "IMAGE=icon_close,FLAT=YES,NAME=btn_Close,SIZE=x12,CANFOCUS=NO");
    iup::SetCallback(closeButton, "ACTION", CB::closeButton);

    // The Fill takes the sixth cell, so that the second row of the three-column grid is complete.
    iup::Ihandle* options = iup::GridBox(caseToggle, scopeToggle, closeButton, wholeWordToggle,
                                         directionToggle, iup::Fill());
    iup::SetAttributes(options, gridAttrs);

    searchExpander = iup::Expander(iup::Hbox(labels, lists, buttons, options));
    // The bar starts closed, and BARSIZE=0 leaves no handle to click, so it is opened by show()
    // and closed by hide().
    iup::SetAttributes(searchExpander, "BARSIZE=0,STATE=CLOSE,BARPOSITION=BOTTOM");
    iup::SetAttribute(iup::GetChild(searchExpander, 0), "VISIBLE", "NO");
}

void CSearchExpander::changeColor()
{
    const ColorSettings& color = settings.colorSettings;
    for (iup::Ihandle* list : {findList, replaceList}) {
        applyComboTheme(list);
        iup::SetAttribute(list, "FGCOLOR", color.txtFore);
        iup::SetAttribute(list, "BGCOLOR", color.txtBack);
    }
    for (iup::Ihandle* b : {findPrevButton, findNextButton, replaceFindButton, replaceButton,
                            replaceAllButton, markAllButton})
        iup::ResetAttribute(b, "HLCOLOR");
}

void CSearchExpander::show()
{
    iup::SetAttribute(searchExpander, "STATE", "OPEN");
}

void CSearchExpander::hide()
{
    iup::SetAttribute(searchExpander, "STATE", "CLOSE");
    // Clears the status text, so that the result of the last search does not outlive the bar.
    setMessage("");
}

bool CSearchExpander::isShown()
{
    // The expander's own state is the only record of visibility, so there is no separate flag to
    // keep in step.
    return iup::GetAttribute(searchExpander, "STATE") == "OPEN";
}

// With the whole document as scope, an empty text leaves the last search word in the box. The bar
// is opened before the focus is set, so the box is already visible when it receives the keyboard.
void CSearchExpander::showFind(const std::string& text)
{
    if (findList) {
        // Searching in the selection: the selection is the range, not the word.
        if (!isOn(scopeToggle))
            iup::SetAttribute(findList, "VALUE", "");
        else if (!text.empty())
            iup::SetAttribute(findList, "VALUE", text);
    }
    show();
    if (findList) iup::SetFocus(findList);
}

// Mode 0 goes where the direction toggle points, 1 goes up and 2 goes down. Returns the byte
// position of the match, or -1 when nothing is found, the box is empty or there is no editor.
int CSearchExpander::findText(int mode)
{
    iup::Ihandle* sci = activeControl();
    if (!sci || !findList) return -1;
    const std::string find = value(findList);
    if (find.empty()) return -1;

    bool down = mode == 2;
    if (mode == 0) {
        if (!directionToggle) return -1;
        down = isOn(directionToggle);
        caretToSelectionEnd(sci, down);
    }
    // The word enters the history before the search, so words that are not found are remembered
    // too.
    addListHistory(findList, find, kHistoryMax);

    const int pos = searchAndSelect(sci, find, searchFlags, down);
    if (pos < 0) return pos;
    ensureVisible(sci, pos);
    return pos;
}

void CSearchExpander::replace()
{
    setMessage("");
    iup::Ihandle* sci = activeControl();
    if (!sci) return;
    const std::string find = value(findList);
    const std::string with = value(replaceList);
    if (find.empty()) return;
    if (!with.empty()) addListHistory(replaceList, with, kHistoryMax);
    // Only a selection equal to the find text is replaced, so a selection of something else is
    // left untouched. This command does not search for the next match.
    if (iup::GetAttribute(sci, "SELECTEDTEXT") == find) {
        iup::SetAttribute(sci, "SELECTEDTEXT", with);
        iup::SetAttributeHandle(activeDocumentTabs, "VALUE_HANDLE", sci);
        iup::SetFocus(sci);
    }
}

// Replaces the current match if one is selected, then selects the next. With no match selected the
// first call only searches, and the second one replaces what was found.
void CSearchExpander::replaceAndFind()
{
    iup::Ihandle* sci = activeControl();
    if (!sci || !findList || !replaceList) return;
    const std::string find = value(findList);
    const std::string with = value(replaceList);
    if (find.empty()) return;
    addListHistory(findList, find, kHistoryMax);
    if (!with.empty()) addListHistory(replaceList, with, kHistoryMax);
    if (!directionToggle) return;
    const bool down = isOn(directionToggle);

    if (iup::GetAttribute(sci, "SELECTEDTEXT") == find) {
        // Read before the replacement. After an upward search the caret stands at the start of the
        // match, but inserting the new text moves it behind that text; going back to the saved
        // position keeps the next upward search from finding a match inside the insertion.
        const auto caret = send(sci, Sci::SCI_GETCURRENTPOS);
        iup::SetAttribute(sci, "SELECTEDTEXT", with);
        // Going up, the next search starts before the replaced text.
        if (!down && !with.empty()) send(sci, Sci::SCI_GOTOPOS, static_cast<std::uintptr_t>(caret));
        iup::SetAttributeHandle(activeDocumentTabs, "VALUE_HANDLE", sci);
        iup::SetFocus(sci);
    }
    // Runs whether or not anything was replaced. Going down, the caret now stands after the
    // inserted text, so that text is not searched again until the search wraps round.
    const int pos = searchAndSelect(sci, find, searchFlags, down);
    if (pos >= 0) ensureVisible(sci, pos);
    refreshStatus();
}

// Works through the range with Scintilla's target and does not move from match to match by
// selection. Mode 2 replaces each match; any other mode puts a bookmark on its line.
void CSearchExpander::replaceOrMarkAll(int mode)
{
    iup::Ihandle* sci = activeControl();
    if (!sci || !findList || !replaceList) return;
    const std::string find = value(findList);
    const std::string with = value(replaceList);
    if (find.empty()) {
        setMessage(caption("foundnothing"));
        return;
    }
    const bool wholeDocument = isOn(scopeToggle);
    send(sci, wholeDocument ? Sci::SCI_TARGETWHOLEDOCUMENT : Sci::SCI_TARGETFROMSELECTION);
    send(sci, Sci::SCI_SETSEARCHFLAGS, static_cast<std::uintptr_t>(searchFlags));
    addListHistory(findList, find, kHistoryMax);
    if (mode == 2 && !with.empty()) addListHistory(replaceList, with, kHistoryMax);

    // The range end as positions move under the replacements: the document's
    // end, or the selection's end (which Scintilla moves with the text).
    auto rangeEnd = [&] {
        // Asked again after each match instead of being stored, since each replacement can change
        // the length of the text.
        return wholeDocument ? send(sci, Sci::SCI_GETLENGTH) : send(sci, Sci::SCI_GETSELECTIONEND);
    };
    int count = 0;
    // Groups all the replacements into one undo step. The loop is left only by break, so the
    // closing call below it is always reached.
    if (mode == 2) send(sci, Sci::SCI_BEGINUNDOACTION);
    for (;;) {
        // On a hit Scintilla sets the target to the match, which is what SCI_REPLACETARGET then
        // overwrites; a negative result ends the loop.
        const auto p = send(sci, Sci::SCI_SEARCHINTARGET, find.size(),
                            reinterpret_cast<std::intptr_t>(find.c_str()));
        if (p < 0) break;
        // Counts matches, not lines: two matches on one line add 2 to the total but set a single
        // bookmark.
        ++count;
        if (mode == 2) {
            send(sci, Sci::SCI_REPLACETARGET, with.size(),
                 reinterpret_cast<std::intptr_t>(with.c_str()));
        } else {
            const auto line = send(sci, Sci::SCI_LINEFROMPOSITION, static_cast<std::uintptr_t>(p));
            // Scintilla stacks a marker that is added twice to a line, and one delete would then
            // remove only one copy, so a line that already has the bookmark is skipped.
            if (!(send(sci, Sci::SCI_MARKERGET, static_cast<std::uintptr_t>(line)) &
                  sciMarker::mask(sciMarker::bookmark)))
                send(sci, Sci::SCI_MARKERADD, static_cast<std::uintptr_t>(line),
                     sciMarker::bookmark);
        }
        // Byte positions: the search goes on after the match or the inserted
        // text, never inside it, and never backwards.
        const auto next = send(sci, Sci::SCI_GETTARGETEND);
        // Replacing "a" by "bb" in "a a": after the first match the text is "bb a", the target
        // ends at 2 and the range end has moved from 3 to 4, so the search goes on in 2 to 4 and
        // finds the second "a" at 3.
        const auto end = rangeEnd();
        // Scintilla searches backwards when a target's start lies after its end, so the loop has
        // to stop before it sets such a range.
        if (next > end) break;
        send(sci, Sci::SCI_SETTARGETRANGE, static_cast<std::uintptr_t>(next), end);
    }
    if (mode == 2) send(sci, Sci::SCI_ENDUNDOACTION);

    if (count == 0) {
        setMessage(caption("foundnothing"));
        return;
    }
    setMessage((mode == 2 ? "Replace total = " : "Mark total = ") + std::to_string(count) +
               " words.");
    focusDocument();
}

// Keeps the list with the newest entry first and without duplicates. Callers pass a text that is
// not empty.
void addListHistory(iup::Ihandle* list, const std::string& text, int maximum)
{
    if (!list) return;
    // Removing the shown item must not change what the edit box holds.
    const bool editBox = iup::GetInt(list, "EDITBOX") == 1;
    const std::string typed = editBox ? iup::GetAttribute(list, "VALUE") : std::string();
    // Items are numbered from 1 and visited from the last one back, since a removal renumbers the
    // items after it.
    for (int i = iup::GetInt(list, "COUNT"); i >= 1; --i) {
        const std::string item = iup::GetAttribute(list, std::to_string(i));
        if (item.empty() || item == text) iup::SetAttribute(list, "REMOVEITEM", std::to_string(i));
    }
    // Checked after the duplicates are gone: in a full list of 15, a repeated word only moves to
    // the top, while a new word pushes out the fifteenth. The test is for equality, so the list
    // must not already be longer than the maximum.
    if (iup::GetInt(list, "COUNT") == maximum)
        iup::SetAttribute(list, "REMOVEITEM", std::to_string(maximum));
    iup::SetAttributeId(list, "INSERTITEM", 1, text);
    if (editBox) iup::SetAttribute(list, "VALUE", typed);
}

// Searches from the caret to the end of the text in the given direction, then wraps round once.
// Returns the byte position of the match, or -1 with the selection unchanged.
int searchAndSelect(iup::Ihandle* control, const std::string& text, int flags, bool forward)
{
    if (!control) return -1;
    // A pattern is no plain text: lower-casing would change its classes.
    const std::string find = (flags & (kMatchCase | Sci::SCFIND_REGEXP)) ? text : lowerAscii(text);
    const auto caret = send(control, Sci::SCI_GETCURRENTPOS);
    const auto length = send(control, Sci::SCI_GETLENGTH);
    send(control, Sci::SCI_SETSEARCHFLAGS, static_cast<std::uintptr_t>(flags));
    if (find.empty()) return -1;

    // A range whose start is greater than its end makes Scintilla search backwards, so one helper
    // serves both directions.
    auto search = [&](std::intptr_t from, std::intptr_t to) {
        send(control, Sci::SCI_SETTARGETRANGE, static_cast<std::uintptr_t>(from), to);
        return send(control, Sci::SCI_SEARCHINTARGET, find.size(),
                    reinterpret_cast<std::intptr_t>(find.c_str()));
    };
    auto pos = forward ? search(caret, length) : search(caret, 0);
    // The second pass covers the other side of the caret. With a length of 100 and the caret at
    // 40, a downward search tries 40 to 100 and then 0 to 40; an upward one tries 40 to 0 and then
    // 100 to 40. A single match that is already selected is therefore found again.
    if (pos < 0) pos = forward ? search(0, caret) : search(length, caret);
    if (pos < 0) return -1;
    const auto end = send(control, Sci::SCI_GETTARGETEND);
    // SCI_SETSEL takes the anchor first and the caret second. The caret ends up on the far side of
    // the match in the search direction, so a repeated search starts beyond it.
    if (forward)
        send(control, Sci::SCI_SETSEL, static_cast<std::uintptr_t>(pos), end);
    else
        send(control, Sci::SCI_SETSEL, static_cast<std::uintptr_t>(end), pos);
    return static_cast<int>(pos);
}

namespace {

// As the editor's own whole-word search: D identifiers hold underscores.
bool isWordByte(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// The result points into the caller's text and is valid only as long as that text is.
std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

using platform::appendUtf8;

// Lower case of the UTF-8 text, character by character, keeping every
// character whose lower case is longer or shorter in bytes (the Kelvin sign,
// for one) and every byte that is no valid UTF-8: positions found in the
// folded copy are then positions in the text itself.
std::string foldCase(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            out += static_cast<char>(b >= 'A' && b <= 'Z' ? b - 'A' + 'a' : b);
            ++i;
            continue;
        }
        // The lead byte gives the length of the sequence. A stray continuation byte, 0x80 to 0xBF,
        // gets length 1 and is then treated as invalid, as is a sequence cut off by the end of the
        // text.
        const std::size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        bool valid = n > 1 && i + n <= s.size();
        // The shift leaves just the payload bits of the lead byte: 0x1F for two bytes, 0x0F for
        // three and 0x07 for four. For C3 89 this gives 3, and the loop makes it (3 << 6) | 9 =
        // 0xC9, whose lower case 0xE9 is again two bytes long.
        char32_t c = b & (0x7F >> n);
        for (std::size_t k = 1; valid && k < n; ++k) {
            const auto cb = static_cast<unsigned char>(s[i + k]);
            valid = (cb & 0xC0) == 0x80;
            c = (c << 6) | (cb & 0x3F);
        }
        if (!valid) {
            // Only one byte is copied, so decoding starts afresh at the next byte and a valid
            // character after a broken one is still folded.
            out += s[i++];
            continue;
        }
        std::string lower;
        appendUtf8(lower, QChar::toLower(c));
        out += lower.size() == n ? lower : std::string(s.substr(i, n));
        i += n;
    }
    return out;
}

// Whether a line holds the text with the whole-word rule: a rejected
// candidate lets the search go on just after its start.
bool lineHolds(std::string_view line, std::string_view find, bool wholeWord)
{
    // The search text must not be empty; findInFile returns early for that case. With whole words,
    // "cat" in "concat cat" is rejected at 3 because of the "n" before it and accepted at 7.
    for (std::size_t at = line.find(find); at != std::string_view::npos;
         at = line.find(find, at + 1)) {
        if (!wholeWord) return true;
        // The start and the end of the line count as word boundaries.
        const bool before = at == 0 || !isWordByte(line[at - 1]);
        const std::size_t end = at + find.size();
        const bool after = end >= line.size() || !isWordByte(line[end]);
        if (before && after) return true;
    }
    return false;
}

// The start of a match as a byte offset in the text before any replacement. The length is not
// stored, as each match is as long as the search text.
struct Hit
{
    std::size_t pos;
};

// Every occurrence replaced from left to right, the search going on after
// the inserted text. The whole-word test looks at the text as replaced so
// far: a candidate right after a replacement sees its last character.
std::vector<Hit> replaceHits(std::string_view text, std::string_view folded, std::string_view find,
                             std::string_view replace, bool wholeWord)
{
    std::vector<Hit> hits;
    std::size_t from = 0; // the new text matches the old one from here on
    char lastNew = ' ';   // the new text's last character before from; the start is blank
    for (std::size_t at = folded.find(find); at != std::string_view::npos;
         at = folded.find(find, from)) {
        // Replacing the whole word "-a" by "-" in "-a-a": after the hit at 0, from is 2 and
        // lastNew is "-", so the candidate at 2 counts as well. The old text has an "a" there,
        // which would have ruled it out.
        const char before = at > from ? text[at - 1] : lastNew;
        const std::size_t end = at + find.size();
        const bool counts =
            !wholeWord || (!isWordByte(before) && (end >= text.size() || !isWordByte(text[end])));
        if (counts) {
            hits.push_back({at});
            // An empty replacement leaves nothing behind, so the character before the match
            // becomes the neighbour of what follows.
            lastNew = replace.empty() ? before : replace.back();
            from = end;
        } else {
            // A rejected candidate stays in the text, so the search moves on by one byte and that
            // byte is the new left neighbour.
            lastNew = text[at];
            from = at + 1;
        }
    }
    return hits;
}

// Copies the stretches between the hits and puts the replacement in place of each hit. The hits
// must be in ascending order and must not overlap, as replaceHits delivers them.
std::string applyHits(std::string_view text, const std::vector<Hit>& hits, std::size_t findLength,
                      std::string_view replace)
{
    std::string out;
    std::size_t done = 0;
    for (const Hit& h : hits) {
        out.append(text.substr(done, h.pos - done));
        out.append(replace);
        done = h.pos + findLength;
    }
    out.append(text.substr(done));
    return out;
}

// A file that nobody may write (also when the super-user runs the IDE, who
// is never refused), or that this user may not write.
bool isReadOnly(const std::string& path)
{
    struct stat st;
    // A file that cannot be examined is not reported as read-only; the steps that follow deal with
    // it.
    if (::stat(path.c_str(), &st) != 0) return false;
    // The mask 0222 covers the write bits of owner, group and others. It is tested separately
    // because access() grants writing to the super-user even when none of them is set.
    return (st.st_mode & 0222) == 0 || ::access(path.c_str(), W_OK) != 0;
}

// Whether the file, read as text, would come back byte for byte, and the
// replaced text fits its encoding: a file read with replacement characters
// or a code-page file given characters the page lacks is left alone.
bool writesBackLosslessly(const std::string& path, const std::string& text,
                          const std::string& replaced, EncodingKind kind, bool withBOM)
{
    // Encodes the unchanged text again and compares it with the bytes now on disk. Besides
    // characters lost in decoding, this also catches a file that was changed after it was read.
    if (encodeText(text, kind, withBOM) != platform::readRegularFile(path)) return false;
    // Converting to the code page and back shows whether the new text survives: a character that
    // the page lacks comes back different.
    if (kind == encoding::Default)
        return platform::cp1252ToUtf8(platform::utf8ToCp1252(replaced)) == replaced;
    return true;
}

// The search pane gets one more line and its caret goes to the end.
void printSearchLine(const std::string& line)
{
    // Without the message panel the line is dropped, but findInFile still counts it.
    if (!mainMessagePanel) return;
    iup::Ihandle* pane = mainMessagePanel->getSearchPanelHandle();
    iup::SetAttribute(pane, "APPEND", line);
    iup::SetInt(pane, "CARETPOS", iup::GetInt(pane, "COUNT"));
}

} // namespace

// Mode 0 lists the matching lines in the search pane, 1 replaces, and 3 bookmarks the lines of an
// open document. The result is the number of replacements in mode 1 and the number of matching
// lines otherwise. Throws std::system_error when a file on disk must not be rewritten.
int findInFile(const std::string& path, const std::string& find, const std::string& replace,
               int flags, int mode)
{
    if (find.empty()) return 0;
    CScintilla* doc = nullptr;
    // An open document is searched in its editor, so changes that are not yet saved are included
    // and the copy on disk is ignored.
    if (auto it = openDocuments.find(documentKey(path)); it != openDocuments.end())
        doc = it->second.get();
    std::error_code ec;
    if (!doc && !std::filesystem::exists(path, ec)) return 0;

    // The message window is switched on and its second tab chosen before the search, in each mode
    // and whether or not there will be a hit.
    if (messageWindowMenuItem && isOff(iup::GetAttribute(messageWindowMenuItem, "VALUE")))
        toggleMessageWindow(messageWindowMenuItem);
    if (bottomTabs) iup::SetInt(bottomTabs, "VALUEPOS", 1);

    iup::Ihandle* sci = doc ? doc->getIupScintilla() : nullptr;
    EncodingKind kind = encoding::UTF8;
    bool withBOM = false;
    std::string text;
    if (sci) {
        text = iup::ScintillaGetText(sci);
    } else {
        if (mode == 3) return 0; // bookmarks need an editor
        auto read = readFile(path, kind, withBOM);
        if (!read) return 0; // reported by the reader; nothing to write back
        text = std::move(*read);
    }

    const bool matchCase = (flags & kMatchCase) != 0;
    const bool wholeWord = (flags & kWholeWord) != 0;
    // Search text and document are folded by the same function, which keeps the byte length, so
    // find.size() is also the length of each match in the unfolded text.
    const std::string needle = matchCase ? find : foldCase(find);
    const std::string folded = matchCase ? std::string() : foldCase(text);
    // A view into text or folded, so neither string may be changed from here on.
    const std::string_view haystack = matchCase ? std::string_view(text) : folded;

    if (mode == 1) {
        const auto hits = replaceHits(text, haystack, needle, replace, wholeWord);
        if (hits.empty()) return 0;
        if (sci) {
            // From the last hit back, so earlier positions stay put; markers,
            // folds and the caret survive, and one undo takes it all back.
            send(sci, Sci::SCI_BEGINUNDOACTION);
            for (auto h = hits.rbegin(); h != hits.rend(); ++h) {
                send(sci, Sci::SCI_SETTARGETRANGE, h->pos,
                     static_cast<std::intptr_t>(h->pos + find.size()));
                send(sci, Sci::SCI_REPLACETARGET, replace.size(),
                     reinterpret_cast<std::intptr_t>(replace.c_str()));
            }
            send(sci, Sci::SCI_ENDUNDOACTION);
        } else {
            std::string replaced = applyHits(text, hits, find.size(), replace);
            // Both checks come before writeFile, so a file that is refused keeps its contents.
            if (isReadOnly(path))
                throw std::system_error(EACCES, std::generic_category(), "the file is read-only");
            if (!writesBackLosslessly(path, text, replaced, kind, withBOM))
                throw std::system_error(std::make_error_code(std::errc::illegal_byte_sequence),
                                        "cannot be written back in its encoding without loss");
            writeFile(path, replaced, kind, withBOM);
        }
        return static_cast<int>(hits.size());
    }

    int count = 0;
    // Folding moves no byte, so both copies split into the same lines: line i is tested in the
    // folded copy and printed from the original.
    const auto lines = editorLines(haystack, true);
    const auto original = editorLines(text, true);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].empty() || !lineHolds(lines[i], needle, wholeWord)) continue;
        // A line counts once, however many matches it holds.
        ++count;
        if (mode == 0) {
            // The index starts at 0 and the printed line number at 1, so a hit at index 11 of a.d
            // is shown as "a.d(12): " and the trimmed line.
            printSearchLine(path + "(" + std::to_string(i + 1) +
                            "): " + std::string(trimmed(original[i])));
        } else if (mode == 3 && sci) {
            // Scintilla numbers lines from 0, so the index is used as it is.
            if (!(send(sci, Sci::SCI_MARKERGET, i) & sciMarker::mask(sciMarker::bookmark)))
                send(sci, Sci::SCI_MARKERADD, i, sciMarker::bookmark);
        }
    }
    return count;
}
