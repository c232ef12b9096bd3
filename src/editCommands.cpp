/*
 * Carries out editing, search and debugger commands on the editor of the current tab. A command
 * fetches its control anew through getActiveEditor or currentTab and drives it with Scintilla
 * messages or IUP attributes. The undo, clipboard, find, go-to-line and comment commands then hand
 * the control to caretMovedByCommand, so that the brace and word marks and the status bar follow.
 * Scintilla counts lines from 0, while the debugger, the navigation history and the user count
 * from 1, so watch which side a number comes from. installEditCommands publishes a part of the
 * commands by name; the editor's popup menus bind functions directly.
 */
#include "editCommands.h"
#include "upcalls.h"

#include "actionManager.h"
#include "completionEditor.h"
#include "dialogs/singleTextDlg.h"
#include "editorEvents.h"
#include "global.h"
#include "navcache.h"
#include "parser/autocompletion.h"
#include "scintilla.h"
#include "toolkit/scintillaCodes.h"
#include "toolkit/scintillaElement.h"
#include "windowParts.h"

#include <algorithm>
#include <charconv>

namespace {

long send(iup::Ihandle* sci, unsigned msg, std::uintptr_t w = 0, std::intptr_t l = 0)
{
    return static_cast<long>(iup::ScintillaSendMessage(sci, msg, w, l));
}

// The control of the current tab, also when it is no document (the find
// commands need only the control).
iup::Ihandle* currentTab()
{
    // The count is tested first because VALUEPOS means nothing in a container without tabs.
    if (!activeDocumentTabs || iup::GetInt(activeDocumentTabs, "COUNT") <= 0) return nullptr;
    return iup::GetChild(activeDocumentTabs, iup::GetInt(activeDocumentTabs, "VALUEPOS"));
}

// Counts from 0, as the marker messages and attributes expect; getCaretLine adds the 1 for users.
long caretLine0(iup::Ihandle* sci)
{
    return send(sci, Sci::SCI_LINEFROMPOSITION,
                static_cast<std::uintptr_t>(send(sci, Sci::SCI_GETCURRENTPOS)));
}

// Breakpoints follow the caret's line, not the line that was clicked.
void toggleBreakpointAtCaret()
{
    CScintilla* doc = getActiveDocument();
    if (!doc || !debugPanel) return;
    iup::Ihandle* sci = doc->getIupScintilla();
    const long line = caretLine0(sci);
    // The marker takes the line from 0 and the debugger takes it as text from 1: with the caret on
    // line index 41, the marker goes to 41 and the debugger gets "42".
    const std::string at = std::to_string(line + 1);
    // MARKERGET gives one bit for each marker on the line, so the mask is needed: a bookmark on
    // the same line must not count as a breakpoint.
    if (send(sci, Sci::SCI_MARKERGET, static_cast<std::uintptr_t>(line)) &
        sciMarker::mask(sciMarker::breakpoint)) {
        send(sci, Sci::SCI_MARKERDELETE, static_cast<std::uintptr_t>(line), sciMarker::breakpoint);
        debugPanel.face()->removeBreakpoint(doc->getFullPath(), at);
    } else {
        // Marker and debugger entry change together in both branches; the marker is what the next
        // toggle reads to decide its direction.
        send(sci, Sci::SCI_MARKERADD, static_cast<std::uintptr_t>(line), sciMarker::breakpoint);
        debugPanel.face()->addBreakpoint(doc->getFullPath(), at);
    }
}

// The same attribute serves twice: reading it tells whether a step is available, and writing YES
// to it performs the step.
int undoOrRedo(const char* attribute)
{
    iup::Ihandle* sci = getActiveEditor();
    if (!sci) return iup::DEFAULT;
    if (iup::GetAttribute(sci, attribute) == "YES") {
        // Raised before the write, because the text changes while the attribute is being set.
        completionSuppressed() = true;
        iup::SetAttribute(sci, attribute, "YES");
        caretMovedByCommand(sci); // the tool bar's Undo and Redo follow
    }
    // The focus goes to the editor even when there was nothing to undo, so a click on a button or
    // menu does not take the keyboard away from the text.
    iup::SetFocus(sci);
    return iup::DEFAULT;
}

// Takes a plain function pointer, so the lambdas passed in can capture nothing and get the control
// as their argument. The caret report comes after the act, since it reads the position the act
// left behind.
int onEditor(void (*act)(iup::Ihandle*))
{
    if (iup::Ihandle* sci = getActiveEditor()) {
        act(sci);
        caretMovedByCommand(sci);
    }
    return iup::DEFAULT;
}

// The group number is used unchanged as the index into the keyword lists and as the suffix of the
// text field's handle name, so group 4 is element 4 and "keyWordText4". The three must stay in
// step.
int addUserKeyword(int group)
{
    iup::Ihandle* sci = getActiveEditor();
    if (!sci) return iup::DEFAULT;
    std::string word = iup::GetAttribute(sci, "SELECTEDTEXT");
    std::transform(word.begin(), word.end(), word.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (word.empty()) return iup::DEFAULT;
    // Without lists the current text counts as empty, and the new list is then the word alone.
    auto lists = keywordLists();
    const std::string current = lists ? (*lists)[static_cast<std::size_t>(group)] : std::string();
    // Whole parts are compared, not substrings: "int" is still added to a list that holds "uint",
    // but not to one that holds "int".
    for (const std::string& part : splitByChars(current, " "))
        if (part == word) return iup::DEFAULT;
    const std::string kept = trimLine(current);
    const std::string next = kept.empty() ? word : kept + " " + word;
    setKeywordList(group, next);
    // The lists are fetched again because the ones above were taken before setKeywordList;
    // completion has to get the list with the new word.
    if (auto updated = keywordLists()) setCompletionKeywords(updated);
    iup::SetAttribute(iup::GetHandle("keyWordText" + std::to_string(group)), "VALUE", next);
    applySettingsToDocument();
    return iup::DEFAULT;
}

// The line range of a selection "l1,c1:l2,c2", smaller line first.
std::optional<std::pair<long, long>> selectedLines(iup::Ihandle* sci)
{
    const std::string s = iup::GetAttribute(sci, "SELECTION");
    const auto comma = s.find(','), last = s.rfind(','), colon = s.find(':');
    if (comma == std::string::npos || comma >= last || colon == std::string::npos || colon > last)
        return std::nullopt;
    long a = 0, b = 0;
    auto number = [](std::string_view t, long& v) {
        // The number must fill the whole piece, so "12x" is refused and no line is touched on a
        // half-read value.
        auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
        return ec == std::errc() && end == t.data() + t.size();
    };
    const std::string_view v(s);
    if (!number(v.substr(0, comma), a) || !number(v.substr(colon + 1, last - colon - 1), b))
        return std::nullopt;
    return std::make_pair(std::min(a, b), std::max(a, b));
}

long lineStart(iup::Ihandle* sci, long line)
{
    return send(sci, Sci::SCI_POSITIONFROMLINE, static_cast<std::uintptr_t>(line));
}

// The line edits of one comment command: one undo step, and the selection
// kept over the lines it covered (the control drops it at an insertion).
class LineEdits
{
public:
    // Anchor and caret are recorded before any edit and then kept up to date by insertMark and
    // removeMark. Edits made past those two methods would leave the positions stale.
    explicit LineEdits(iup::Ihandle* sci)
        : sci_(sci), anchor_(send(sci, Sci::SCI_GETANCHOR)),
          caret_(send(sci, Sci::SCI_GETCURRENTPOS))
    {
        send(sci_, Sci::SCI_BEGINUNDOACTION);
    }
    // The undo step is closed before the selection is restored, and the caret is reported last,
    // when it stands in its final place. As this happens in the destructor, an early return cannot
    // leave the undo step open.
    ~LineEdits()
    {
        send(sci_, Sci::SCI_ENDUNDOACTION);
        send(sci_, Sci::SCI_SETSEL, static_cast<std::uintptr_t>(anchor_), caret_);
        caretMovedByCommand(sci_);
    }
    // A copy would end the undo step a second time.
    LineEdits(const LineEdits&) = delete;
    LineEdits& operator=(const LineEdits&) = delete;

    void insertMark(long line)
    {
        // Asked anew for each line, because marks on earlier lines have already shifted the later
        // ones.
        const long at = lineStart(sci_, line);
        send(sci_, Sci::SCI_INSERTTEXT, static_cast<std::uintptr_t>(at),
             reinterpret_cast<std::intptr_t>("//"));
        // Only ends behind the insertion point move. With a selection from 10 to 25 and lines
        // starting at 10 and 20, the first mark leaves the anchor at 10 and moves the caret to 27;
        // the second line then starts at 22, and its mark moves the caret to 29. The marks so end
        // up inside the selection.
        for (long* p : {&anchor_, &caret_})
            if (*p > at) *p += 2;
    }
    // Deletes two characters without looking at them, so the caller must have seen "//" at the
    // start of the line.
    void removeMark(long line)
    {
        const long at = lineStart(sci_, line);
        iup::SetAttribute(sci_, "DELETERANGE", std::to_string(at) + ",2");
        // With the line at 20, an end at 25 goes to 23, an end at 21, inside the mark, falls back
        // to 20, and an end at 10 stays.
        for (long* p : {&anchor_, &caret_})
            *p = *p >= at + 2 ? *p - 2 : std::min(*p, at);
    }

private:
    iup::Ihandle* sci_;
    long anchor_, caret_;
};

// Searches for the selected text, so without a selection there is nothing to look for and nothing
// moves.
int findAgain(bool forward)
{
    iup::Ihandle* sci = currentTab();
    if (!sci) return iup::DEFAULT;
    const std::string text = iup::GetAttribute(sci, "SELECTEDTEXT");
    if (text.empty()) return iup::DEFAULT;
    const std::string at = iup::GetAttribute(sci, "SELECTIONPOS");
    // The selection is written back before the search, with its ends swapped when going backward:
    // "12:18" becomes "18:12".
    if (forward) {
        iup::SetAttribute(sci, "SELECTIONPOS", at);
    } else if (auto colon = at.find(':'); colon != std::string::npos) {
        iup::SetAttribute(sci, "SELECTIONPOS", at.substr(colon + 1) + ":" + at.substr(0, colon));
    }
    const int flags = searchBar ? searchBar.face()->getSearchFlags() : 6;
    const int pos = upcall::searchAndSelect(sci, text, flags, forward);
    if (pos != -1) {
        // The hit is a position but ENSUREVISIBLE takes a line, hence the conversion. It unfolds
        // the line if it is hidden in a fold.
        iup::SetAttributeId(sci, "ENSUREVISIBLE",
                            static_cast<int>(send(sci, Sci::SCI_LINEFROMPOSITION,
                                                  static_cast<std::uintptr_t>(pos))),
                            "ENFORCEPOLICY");
        caretMovedByCommand(sci);
    }
    return iup::DEFAULT;
}

} // namespace

// ---- the active editor ----------------------------------------------------------------------

iup::Ihandle* getActiveEditor()
{
    // Stricter than currentTab: a tab that holds no document gives null here, while currentTab
    // would still return its control.
    CScintilla* doc = getActiveDocument();
    return doc ? doc->getIupScintilla() : nullptr;
}

int getCaretLine(iup::Ihandle* control)
{
    if (!control) return -1;
    return static_cast<int>(caretLine0(control)) + 1;
}

int activateEditor(iup::Ihandle* control)
{
    if (!control) return iup::DEFAULT;
    iup::SetAttributeHandle(activeDocumentTabs, "VALUE_HANDLE", control);
    iup::SetFocus(control);
    return iup::CONTINUE;
}

// ---- editing commands -----------------------------------------------------------------------

int toggleBookmark_cb(iup::Ihandle*)
{
    iup::Ihandle* sci = getActiveEditor();
    if (!sci) return iup::DEFAULT;
    const int line = static_cast<int>(caretLine0(sci));
    if (iup::GetIntId(sci, "MARKERGET", line) & sciMarker::mask(sciMarker::bookmark))
        iup::SetIntId(sci, "MARKERDELETE", line, sciMarker::bookmark);
    else
        iup::SetIntId(sci, "MARKERADD", line, sciMarker::bookmark);
    return iup::DEFAULT;
}

int toggleBreakpoint_cb(iup::Ihandle*)
{
    // The test is made here and not in toggleBreakpointAtCaret, because toggleBreakpointDebug_cb
    // shares that function and must work without it.
    if (debugPanel && debugPanel.face()->isExecuting()) toggleBreakpointAtCaret();
    return iup::DEFAULT;
}

int toggleBreakpointDebug_cb(iup::Ihandle*)
{
    toggleBreakpointAtCaret();
    return iup::DEFAULT;
}

int expandAllFolds_cb(iup::Ihandle*)
{
    iup::SetAttribute(getActiveEditor(), "FOLDALL", "EXPAND");
    return iup::DEFAULT;
}

int contractAllFolds_cb(iup::Ihandle*)
{
    iup::SetAttribute(getActiveEditor(), "FOLDALL", "CONTRACT");
    return iup::DEFAULT;
}

int undo_cb(iup::Ihandle*)
{
    return undoOrRedo("UNDO");
}

int redo_cb(iup::Ihandle*)
{
    return undoOrRedo("REDO");
}

// Emptying the buffer moves no caret, so the two buttons are greyed by hand instead of through
// caretMovedByCommand.
int clearUndo_cb(iup::Ihandle*)
{
    iup::Ihandle* sci = getActiveEditor();
    if (sci) send(sci, Sci::SCI_EMPTYUNDOBUFFER);
    if (mainToolbar) {
        iup::Ihandle* bar = mainToolbar->getLayoutHandle();
        iup::SetAttribute(iup::GetDialogChild(bar, "KESTRUNE_TOOLBAR_Undo"), "ACTIVE", "NO");
        iup::SetAttribute(iup::GetDialogChild(bar, "KESTRUNE_TOOLBAR_Redo"), "ACTIVE", "NO");
    }
    if (sci) activateEditor(sci);
    return iup::DEFAULT;
}

int cut_cb(iup::Ihandle*)
{
    return onEditor([](iup::Ihandle* sci) { iup::SetAttribute(sci, "CLIPBOARD", "CUT"); });
}

int copy_cb(iup::Ihandle*)
{
    return onEditor([](iup::Ihandle* sci) { iup::SetAttribute(sci, "CLIPBOARD", "COPY"); });
}

int paste_cb(iup::Ihandle*)
{
    return onEditor([](iup::Ihandle* sci) { iup::SetAttribute(sci, "CLIPBOARD", "PASTE"); });
}

int deleteSelection_cb(iup::Ihandle*)
{
    return onEditor([](iup::Ihandle* sci) { iup::SetAttribute(sci, "SELECTEDTEXT", ""); });
}

int selectAll_cb(iup::Ihandle*)
{
    return onEditor([](iup::Ihandle* sci) { iup::SetAttribute(sci, "SELECTION", "ALL"); });
}

int addUserKeyword4_cb(iup::Ihandle*)
{
    return addUserKeyword(4);
}

int addUserKeyword5_cb(iup::Ihandle*)
{
    return addUserKeyword(5);
}

int showAnnotations_cb(iup::Ihandle*)
{
    iup::SetAttribute(getActiveEditor(), "ANNOTATIONVISIBLE", "BOXED");
    return iup::DEFAULT;
}

int hideAnnotations_cb(iup::Ihandle*)
{
    iup::SetAttribute(getActiveEditor(), "ANNOTATIONVISIBLE", "HIDDEN");
    return iup::DEFAULT;
}

int removeAnnotations_cb(iup::Ihandle*)
{
    iup::SetAttribute(getActiveEditor(), "ANNOTATIONCLEARALL", "YES");
    return iup::DEFAULT;
}

// This and the next two commands share one lookup at the caret and differ only in the mode they
// pass.
int gotoDefinition_cb(iup::Ihandle*)
{
    toDefinitionAndType(CaretLookup::Definition);
    return iup::DEFAULT;
}

int gotoProcedure_cb(iup::Ihandle*)
{
    toDefinitionAndType(CaretLookup::Procedure);
    return iup::DEFAULT;
}

int showType_cb(iup::Ihandle*)
{
    toDefinitionAndType(CaretLookup::ShowType);
    return iup::DEFAULT;
}

// The control is used only to fill in the first value; after the modal dialog the name goes to the
// debugger alone. The inner block ends the dialog before the command is sent.
int addDisplayVariable_cb(iup::Ihandle*)
{
    iup::Ihandle* sci = getActiveEditor();
    if (!sci || !debugPanel) return iup::DEFAULT;
    std::string answer;
    {
        // Asks for a name to display, the selection first.
        CVarDlg dialog(260, "Add Display Variable...",
                       "Var Name:", trimLine(iup::GetAttribute(sci, "SELECTEDTEXT")));
        answer = dialog.show(iup::MOUSEPOS, iup::MOUSEPOS);
    }
    // CVarDlg leaves this marker after Cancel, Esc or closing, which keeps a dismissed dialog
    // apart from a typed name.
    if (answer == "#_close_#") return iup::DEFAULT;
    // D names are case-sensitive: the name goes as typed.
    debugPanel.face()->sendCommand("display " + trimLine(answer) + "\n", false);
    return iup::IGNORE;
}

// ---- Edit and Search menu commands -----------------------------------------------------------

int findReplace_cb(iup::Ihandle*)
{
    iup::Ihandle* sci = currentTab();
    if (sci && searchBar) searchBar.face()->showFind(iup::GetAttribute(sci, "SELECTEDTEXT"));
    return iup::DEFAULT;
}

int findReplaceInFiles(iup::Ihandle* ih)
{
    return upcall::runWindowCommand("findReplaceInFiles_cb", ih);
}

int findNext_cb(iup::Ihandle*)
{
    return findAgain(true);
}

int findPrevious_cb(iup::Ihandle*)
{
    return findAgain(false);
}

// Asks for a target, parses it whole, then moves by line and column, by position or by line. Only
// a plain line goes through openFile and is recorded in the navigation history.
int gotoLine_cb(iup::Ihandle*)
{
    CScintilla* doc = getActiveDocument();
    if (!doc) return iup::DEFAULT;
    std::string typed;
    {
        CSingleTextDialog dialog(-1, -1, caption("sc_goto") + "...", caption("line") + ":", "", "",
                                 false, "KESTRUNE_MAIN_DIALOG", "icon_shift_l");
        // Set before show, which does not return until the dialog is closed.
        iup::SetAttribute(dialog.getIhandle(), "OPACITY", settings.gotodlg);
        typed = dialog.show(iup::CENTERPARENT, iup::CENTERPARENT);
    }
    // Every number is read before anything moves: "12abc" moves nothing.
    const auto target = upcall::parseGotoText(typed);
    if (!target) return iup::DEFAULT;
    doc = getActiveDocument(); // the dialog's loop may have closed it
    if (!doc) return iup::DEFAULT;
    iup::Ihandle* sci = doc->getIupScintilla();
    const long lines = send(sci, Sci::SCI_GETLINECOUNT);
    // Clamps in 64 bits, before any narrowing: in a text of 200 lines, 0 becomes 1 and 5000
    // becomes 200. The inner max keeps the upper bound from falling below the lower one, which
    // std::clamp requires.
    auto clampLine = [&](int64_t line) {
        return std::clamp<int64_t>(line, 1, std::max(lines, 1L));
    };
    switch (target->kind) {
    case GotoTarget::LineColumn: {
        const int64_t line = clampLine(target->first) - 1;
        const int64_t column = std::max<int64_t>(target->second - 1, 0);
        send(sci, Sci::SCI_ENSUREVISIBLEENFORCEPOLICY, static_cast<std::uintptr_t>(line));
        iup::SetAttribute(sci, "CARET", std::to_string(line) + "," + std::to_string(column));
        caretMovedByCommand(sci);
        iup::SetFocus(sci);
        break;
    }
    case GotoTarget::Position: {
        // The length itself is allowed, as it is the place behind the last character.
        const int64_t pos =
            std::clamp<int64_t>(target->first - 1, 0, send(sci, Sci::SCI_GETLENGTH));
        send(sci, Sci::SCI_ENSUREVISIBLEENFORCEPOLICY,
             static_cast<std::uintptr_t>(
                 send(sci, Sci::SCI_LINEFROMPOSITION, static_cast<std::uintptr_t>(pos))));
        iup::SetAttribute(sci, "CARETPOS", std::to_string(pos));
        caretMovedByCommand(sci);
        iup::SetFocus(sci);
        break;
    }
    case GotoTarget::Line: {
        const int line = static_cast<int>(clampLine(target->first));
        const std::string path = doc->getFullPath();
        // Recorded under the number counted from 1, the same one that openFile gets.
        if (navigationCache) navigationCache->add(path, line);
        openFile(path, line);
        caretMovedByCommand(sci);
        break;
    }
    }
    return iup::DEFAULT;
}

int commentLine_cb(iup::Ihandle*)
{
    iup::Ihandle* sci = currentTab();
    if (!sci) return iup::DEFAULT;
    // An empty SELECTION means that nothing is selected, and the caret's line is taken. The
    // temporary LineEdits ends with its statement, so the undo step is closed before the return.
    if (iup::GetAttribute(sci, "SELECTION").empty()) {
        if (!iup::GetAttribute(sci, "LINEVALUE").empty())
            LineEdits(sci).insertMark(caretLine0(sci));
        return iup::DEFAULT;
    }
    const auto range = selectedLines(sci);
    if (!range) return iup::DEFAULT;
    // Created after the range is known, so that a failure opens no undo step, and once for all
    // lines, so that a single undo takes all marks back. The marks add no line breaks, so the line
    // numbers of the loop stay valid. Lines with only blanks get no mark.
    LineEdits edits(sci);
    for (long line = range->first; line <= range->second; ++line)
        if (!trimLine(iup::GetAttributeId(sci, "LINE", static_cast<int>(line))).empty())
            edits.insertMark(line);
    return iup::DEFAULT;
}

// Undoes commentLine_cb, which writes its mark at the very start of the line; a "//" behind an
// indent is therefore left alone. One mark goes at a time: "////x" becomes "//x".
int uncommentLine_cb(iup::Ihandle*)
{
    iup::Ihandle* sci = currentTab();
    if (!sci) return iup::DEFAULT;
    if (iup::GetAttribute(sci, "SELECTION").empty()) {
        const std::string text = iup::GetAttribute(sci, "LINEVALUE");
        if (text.size() >= 2 && text.starts_with("//")) LineEdits(sci).removeMark(caretLine0(sci));
        return iup::DEFAULT;
    }
    const auto range = selectedLines(sci);
    if (!range) return iup::DEFAULT;
    LineEdits edits(sci);
    for (long line = range->first; line <= range->second; ++line)
        if (iup::GetAttributeId(sci, "LINE", static_cast<int>(line)).starts_with("//"))
            edits.removeMark(line);
    return iup::DEFAULT;
}

// The names are the keys by which a command is looked up, so renaming one here cuts off whoever
// asks for it. Fold, annotation, keyword and delete commands are not in the table; the popup menus
// in editorEvents.cpp bind those functions themselves.
void installEditCommands()
{
    const std::pair<const char*, int (*)(iup::Ihandle*)> commands[] = {
        {"undo_cb", undo_cb},
        {"redo_cb", redo_cb},
        {"clearUndo_cb", clearUndo_cb},
        {"cut_cb", cut_cb},
        {"copy_cb", copy_cb},
        {"paste_cb", paste_cb},
        {"selectAll_cb", selectAll_cb},
        {"toggleBookmark_cb", toggleBookmark_cb},
        {"commentLine_cb", commentLine_cb},
        {"uncommentLine_cb", uncommentLine_cb},
        {"findReplace_cb", findReplace_cb},
        {"findNext_cb", findNext_cb},
        {"findPrevious_cb", findPrevious_cb},
        {"gotoLine_cb", gotoLine_cb},
    };
    for (const auto& [name, cb] : commands)
        upcall::setWindowCommand(name, cb);
}
