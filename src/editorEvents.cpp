/*
 * Answers the events of an editor control: mouse buttons and motion, margin clicks, caret moves,
 * zoom, focus, dwell and the save point. CScintilla_caret_cb does the work that follows a caret
 * move (brace marks, indent after Enter, word marks, status bar), and caretMovedByCommand runs it
 * by hand after a command. CScintilla_button_cb sorts clicks by modifier keys first, then by
 * button and margin, into navigation, lookups, brace selection, auto-scroll or popup menus. Two
 * states link the callbacks: enterPressed waits for the next caret move, and the auto-scroll state
 * of layout is switched by the button handler and read by the motion handler.
 */
#include "editorEvents.h"
#include "upcalls.h"

#include "actionManager.h"
#include "completionEditor.h"
#include "editCommands.h"
#include "global.h"
#include "layout.h"
#include "layouts/debugger.h"
#include "layouts/outlinePanel.h"
#include "layouts/projectPanel.h"
#include "layouts/statusBar.h"
#include "layouts/tabDocument.h"
#include "navcache.h"
#include "project.h"
#include "scintilla.h"
#include "toolkit/scintillaCodes.h"
#include "toolkit/scintillaElement.h"
#include "tools.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <map>
#include <utility>

// Used up by the next run of CScintilla_caret_cb, which indents only when it is set.
// caretMovedByCommand puts it aside and restores it, so that a command does not use it up.
bool enterPressed = false;

namespace {

long send(iup::Ihandle* sci, unsigned msg, std::uintptr_t w = 0, std::intptr_t l = 0)
{
    return static_cast<long>(iup::ScintillaSendMessage(sci, msg, w, l));
}

long styleAt(iup::Ihandle* sci, long pos)
{
    return send(sci, Sci::SCI_GETSTYLEAT, static_cast<std::uintptr_t>(pos));
}

// Callers may pass the position before the caret, which is -1 at the start of the text; cast to
// unsigned it would become a huge position, so it is answered here as no match.
long braceMatch(iup::Ihandle* sci, long pos)
{
    if (pos < 0) return -1;
    return send(sci, Sci::SCI_BRACEMATCH, static_cast<std::uintptr_t>(pos));
}

// Passing -1 for both ends removes the highlight.
void braceHighlight(iup::Ihandle* sci, long a, long b)
{
    send(sci, Sci::SCI_BRACEHIGHLIGHT, static_cast<std::uintptr_t>(a), b);
}

void focus(iup::Ihandle* sci)
{
    iup::SetFocus(sci);
}

// The item belongs to the menu it is put into and goes when popup destroys that menu. A null image
// leaves the item without one.
iup::Ihandle* item(const char* key, const char* image, iup::Callback action)
{
    iup::Ihandle* it = iup::Item(caption(key).c_str());
    if (image) iup::SetAttribute(it, "IMAGE", image);
    iup::SetCallback(it, "ACTION", std::move(action));
    return it;
}

iup::Ihandle* submenu(const std::string& title, const char* image, iup::Ihandle* menu)
{
    iup::Ihandle* sub = iup::Submenu(title.c_str(), menu);
    if (image) iup::SetAttribute(sub, "IMAGE", image);
    return sub;
}

// Popup returns only after the menu is closed and the chosen action has run, so the menu can be
// destroyed right away, and its items with it. The handles must not be used after this call.
void popup(iup::Ihandle* menu)
{
    iup::Popup(menu, iup::MOUSEPOS, iup::MOUSEPOS);
    iup::Destroy(menu);
}

bool debuggerExecuting()
{
    return debugPanel && debugPanel->isExecuting();
}

void showMarginMenu()
{
    iup::Ihandle* menu = iup::Menu({item("bookmark", "icon_mark", toggleBookmark_cb)});
    if (debugPanel) {
        iup::Ihandle* bp = item("bp", "IUP_variable_private", toggleBreakpoint_cb);
        // Greyed under the same condition that toggleBreakpoint_cb tests, so the entry is never
        // active without effect.
        if (!debugPanel->isExecuting()) iup::SetAttribute(bp, "ACTIVE", "NO");
        iup::Append(menu, bp);
    }
    popup(menu);
}

void showFoldMenu()
{
    popup(iup::Menu({item("expandall", "icon_collapse1", expandAllFolds_cb),
                     item("contractall", "icon_collapse", contractAllFolds_cb)}));
}

// Built afresh at each opening, so the greyed entries reflect the editor's state at that moment.
void showEditorMenu(iup::Ihandle* sci)
{
    iup::Ihandle* undo = item("sc_undo", "icon_undo", undo_cb);
    // The same attribute that undoOrRedo tests before it acts.
    if (iup::GetAttribute(sci, "UNDO") != "YES") iup::SetAttribute(undo, "ACTIVE", "NO");
    iup::Ihandle* redo = item("sc_redo", "icon_redo", redo_cb);
    if (iup::GetAttribute(sci, "REDO") != "YES") iup::SetAttribute(redo, "ACTIVE", "NO");

    iup::Ihandle* keywords = submenu(caption("setkeyword"), "icon_wholeword",
                                     iup::Menu(item("keyword4", nullptr, addUserKeyword4_cb),
                                               item("keyword5", nullptr, addUserKeyword5_cb)));
    // Only a single word can become a keyword, because the lists are separated by blanks; a
    // selection with a space, tab or line break greys the submenu.
    const std::string selected = iup::GetAttribute(sci, "SELECTEDTEXT");
    if (selected.empty() || selected.find_first_of(" \t\n") != std::string::npos)
        iup::SetAttribute(keywords, "ACTIVE", "NO");

    iup::Ihandle* annotations = submenu(
        caption("annotation"), "icon_annotation",
        iup::Menu({item("showannotation", "icon_annotation", showAnnotations_cb),
                   item("hideannotation", "icon_annotation_hide", hideAnnotations_cb),
                   item("removeannotation", "icon_annotation_remove", removeAnnotations_cb)}));

    iup::Ihandle* menu = iup::Menu({
        undo,
        redo,
        item("clear", "icon_clear", clearUndo_cb),
        iup::Separator(),
        item("caption_cut", "icon_cut", cut_cb),
        item("caption_copy", "icon_copy", copy_cb),
        item("caption_paste", "icon_paste", paste_cb),
        item("delete", "icon_clear", deleteSelection_cb),
        iup::Separator(),
        item("selectall", "icon_selectall", selectAll_cb),
        iup::Separator(),
        keywords,
        iup::Separator(),
        annotations,
        iup::Separator(),
        item("sc_reparse", "icon_refresh", upcall::reparse_cb),
        item("sc_gotodef", "icon_uparrow", gotoDefinition_cb),
        item("sc_procedure", "icon_goto", gotoProcedure_cb),
        item("sc_showtype", "icon_type", showType_cb),
    });
    // Tests isRunning, not isExecuting as the margin menu does, and so binds
    // toggleBreakpointDebug_cb, which has no test for executing.
    if (debugPanel && debugPanel->isRunning()) {
        iup::Ihandle* watch = iup::Item((caption("watchlist") + " " + caption("add")).c_str());
        iup::SetAttribute(watch, "IMAGE", "icon_debug_add");
        iup::SetCallback(watch, "ACTION", addDisplayVariable_cb);
        iup::Append(menu, iup::Separator());
        iup::Append(menu, watch);
        iup::Append(menu, item("bp", "IUP_variable_private", toggleBreakpointDebug_cb));
    }
    popup(menu);
}

// Every whole-word occurrence of the word becomes a selection, in order from
// the start (the caret at the start of each, the anchor at its end).
void selectEveryOccurrence(iup::Ihandle* sci, const std::string& word)
{
    const long length = send(sci, Sci::SCI_GETLENGTH);
    send(sci, Sci::SCI_SETSEARCHFLAGS, Sci::SCFIND_WHOLEWORD);
    long from = 0;
    bool first = true;
    while (from <= length) {
        // The target is set again in each pass, because a successful search shrinks it to the hit.
        send(sci, Sci::SCI_SETTARGETRANGE, static_cast<std::uintptr_t>(from), length);
        const long hit = send(sci, Sci::SCI_SEARCHINTARGET, word.size(),
                              reinterpret_cast<std::intptr_t>(word.c_str()));
        if (hit < 0) break;
        const long end = send(sci, Sci::SCI_GETTARGETEND);
        // The first hit replaces the old selection and the later ones add to it. In "ab ab" the
        // word "ab" gives 0 to 2 and then 3 to 5; the search from 5 finds nothing and ends the
        // loop.
        send(sci, first ? Sci::SCI_SETSELECTION : Sci::SCI_ADDSELECTION,
             static_cast<std::uintptr_t>(hit), end);
        first = false;
        // Steps on by at least one position, so that even an empty hit cannot repeat the loop for
        // ever.
        from = std::max(end, hit + 1);
    }
}

void middleReleaseSelectsWord(iup::Ihandle* sci, int x, int y)
{
    const long p = send(sci, Sci::SCI_POSITIONFROMPOINT, static_cast<std::uintptr_t>(x), y);
    if (p < 0) return;
    // The caret moves first, also when the click lands on a blank and no word is selected.
    send(sci, Sci::SCI_GOTOPOS, static_cast<std::uintptr_t>(p));
    focus(sci);
    const int c = static_cast<int>(send(sci, Sci::SCI_GETCHARAT, static_cast<std::uintptr_t>(p)));
    // 0 is what the control gives at the end of the text.
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == 0) return;
    iup::SetAttribute(sci, "SELECTIONPOS", "NONE");
    std::string w = reverseWord(getWordAroundPos(EditorCaretText(sci), p));
    // Only the last part of a member chain is searched for: "a.b->c" is cut to "b->c" at the dot
    // and then to "c" at the arrow. A chain that ends in a dot leaves nothing, and no selection is
    // made.
    if (auto dot = w.rfind('.'); dot != std::string::npos) w = w.substr(dot + 1);
    if (auto arrow = w.rfind("->"); arrow != std::string::npos) w = w.substr(arrow + 2);
    if (!w.empty()) selectEveryOccurrence(sci, w);
}

std::string baseName(const std::string& path)
{
    return std::filesystem::path(path).filename().string();
}

} // namespace

// ---- brace rules and the current word -----------------------------------------------------

bool braceRulesSkip(iup::Ihandle* sci, long pos)
{
    // True when the position itself has one of these styles, or when a position before it on the
    // same line has style 1. The second test walks back to the line start, so its cost grows with
    // the distance from there.
    const long style = styleAt(sci, pos);
    if ((style >= 1 && style <= 4) || style == 10) return true;
    const long line = send(sci, Sci::SCI_LINEFROMPOSITION, static_cast<std::uintptr_t>(pos));
    const long start = send(sci, Sci::SCI_POSITIONFROMLINE, static_cast<std::uintptr_t>(line));
    for (long p = pos - 1; p >= start; --p)
        if (styleAt(sci, p) == 1) return true;
    return false;
}

void highlightBraces(iup::Ihandle* sci, long pos)
{
    // Old marks are removed here too, or a pair lit by the previous caret move would stay.
    if (braceRulesSkip(sci, pos)) {
        braceHighlight(sci, -1, -1);
        return;
    }
    // The brace before the caret wins over the one behind it: with the caret at 5 and a brace at
    // both 4 and 5, the pair of 4 is shown.
    if (long m = braceMatch(sci, pos - 1); m >= 0) {
        braceHighlight(sci, pos - 1, m);
    } else if (long n = braceMatch(sci, pos); n >= 0) {
        braceHighlight(sci, pos, n);
    } else {
        braceHighlight(sci, -1, -1);
    }
}

void highlightWordAt(iup::Ihandle* sci, long pos)
{
    // The last argument limits the search to word characters, so on a blank start and end coincide
    // and nothing is marked. In "foo bar" position 5 gives 4 to 7.
    const long s = send(sci, Sci::SCI_WORDSTARTPOSITION, static_cast<std::uintptr_t>(pos), 1);
    const long e = send(sci, Sci::SCI_WORDENDPOSITION, static_cast<std::uintptr_t>(pos), 1);
    if (s >= e) return;
    const std::string word = iup::ScintillaGetTextRange(sci, s, e);
    if (!word.empty()) highlightCurrentWord(sci, word);
}

// Only adds marks. The caller has to clear the old ones first, as CScintilla_caret_cb does, or the
// marks of several words pile up.
void highlightCurrentWord(iup::Ihandle* sci, const std::string& word)
{
    send(sci, Sci::SCI_SETINDICATORCURRENT, sciIndicator::currentWord);
    send(sci, Sci::SCI_SETSEARCHFLAGS, Sci::SCFIND_WHOLEWORD);
    const long length = send(sci, Sci::SCI_GETLENGTH);
    long from = 0;
    while (from < length) {
        send(sci, Sci::SCI_SETTARGETRANGE, static_cast<std::uintptr_t>(from), length);
        const long hit = send(sci, Sci::SCI_SEARCHINTARGET, word.size(),
                              reinterpret_cast<std::intptr_t>(word.c_str()));
        if (hit < 0) break;
        const long end = send(sci, Sci::SCI_GETTARGETEND);
        // The fill takes a start and a length, not an end, and goes to the indicator chosen at the
        // top of the function.
        send(sci, Sci::SCI_INDICATORFILLRANGE, static_cast<std::uintptr_t>(hit), end - hit);
        from = std::max(end, hit + 1);
    }
}

// Selects the text inside the innermost pair of braces around the position, without the braces.
// One pass to the right notes how far closers outweigh openers, then a walk to the left looks for
// an opener that this surplus can close. In "f(a, g(b))", position 7 selects 7 to 8, "b", while
// position 4 selects 2 to 9, "a, g(b)". Returns false, with the selection unchanged, if no pair
// encloses the position.
bool selectInsideBraces(iup::Ihandle* sci, long pos)
{
    const long length = send(sci, Sci::SCI_GETLENGTH);
    if (pos < 0 || pos >= length) return false;
    const std::string text = iup::ScintillaGetText(sci);
    // Styles the whole text first, since Scintilla styles on demand and both passes compare the
    // styles of braces that may lie far off screen.
    send(sci, Sci::SCI_COLOURISE, 0, -1);
    // A brace pairs only with its partner of the same style, as the engine's
    // brace match does. For each kind and style: the balance of closers over
    // openers from a position to pos, and its least value so far.
    auto kind = [](char c) -> int {
        switch (c) {
        case '(':
        case ')':
            return 0;
        case '[':
        case ']':
            return 1;
        case '{':
        case '}':
            return 2;
        case '<':
        case '>':
            return 3;
        default:
            return -1;
        }
    };
    auto opener = [](char c) { return c == '(' || c == '[' || c == '{' || c == '<'; };
    struct Balance
    {
        long sum = 0, least = 0;
    };
    std::map<std::pair<int, long>, Balance> back;
    // Holds the lowest running balance, not the final one: in "b) (c" the closer takes it to -1,
    // and the later opener must not hide that.
    std::map<std::pair<int, long>, long> aheadLeast; // openers less closers after pos
    {
        std::map<std::pair<int, long>, long> ahead;
        // Starts behind pos, as the walk to the left handles the character at pos. A click on an
        // opener therefore selects the inside of its own pair.
        for (long q = pos + 1; q < length; ++q) {
            const int k = kind(text[static_cast<std::size_t>(q)]);
            if (k < 0) continue;
            const auto key = std::make_pair(k, styleAt(sci, q));
            long& g = ahead[key];
            g += opener(text[static_cast<std::size_t>(q)]) ? 1 : -1;
            long& least = aheadLeast[key];
            least = std::min(least, g);
        }
    }
    for (long h = pos; h >= 0; --h) {
        const char c = text[static_cast<std::size_t>(h)];
        const int k = kind(c);
        if (k < 0) continue;
        const auto key = std::make_pair(k, styleAt(sci, h));
        Balance& b = back[key];
        // An opener whose depth stays above zero up to pos and which closes
        // after it encloses pos.
        if (opener(c) && b.sum <= b.least) {
            auto it = aheadLeast.find(key);
            // The number of closers needed to the right: one for this opener and one for each
            // opener still unclosed between it and pos. With a sum of -1 the depth is 2, and the
            // balance ahead has to reach -2.
            const long depth = 1 - b.sum;
            if (it != aheadLeast.end() && it->second <= -depth) {
                // The counts only spare a brace match for hopeless openers; the engine's own match
                // decides, and it must lie behind pos.
                const long m = braceMatch(sci, h);
                if (m > pos) {
                    iup::SetAttribute(sci, "SELECTIONPOS",
                                      std::to_string(h + 1) + ":" + std::to_string(m));
                    return true;
                }
            }
        }
        // The least value is taken before this brace is counted. In "(a(b)c)" from position 5, the
        // closer at 4 raises the sum to 1, so the opener at 2 is above the least value 0 and is
        // passed over; it brings the sum back to 0, and the opener at 0 is accepted.
        b.least = std::min(b.least, b.sum);
        b.sum += opener(c) ? -1 : 1;
    }
    return false;
}

// ---- the callbacks ----------------------------------------------------------------------------

int CScintilla_savePoint_cb(iup::Ihandle* ih, int)
{
    // Looks for the container that really holds the control, as the event may come from an editor
    // outside the active one.
    iup::Ihandle* tabs = nullptr;
    for (iup::Ihandle* t : {mainDocumentTabs, subDocumentTabs})
        if (t && iup::GetChildPos(t, ih) >= 0) tabs = t;
    if (!tabs) return iup::CONTINUE;
    CScintilla* doc = getDocumentByHandle(ih);
    if (!doc) return iup::DEFAULT;
    // The mark follows the control's own flag: a file name may begin with "*".
    const std::string title = (doc->isModified() ? "*" : "") + baseName(doc->getFullPath());
    // Writes the tab only when the text differs; the document's own title is the copy compared
    // next time, so both are set together.
    if (title == doc->getTitle()) return iup::DEFAULT;
    iup::SetAttributeId(tabs, "TABTITLE", iup::GetChildPos(tabs, ih), title);
    doc->setTitle(title);
    return iup::DEFAULT;
}

// Margin 2 folds. Margin 1 toggles a bookmark on a plain click and, with Ctrl, a breakpoint while
// the debugger executes; otherwise a Ctrl click there does nothing.
int CScintilla_marginClick_cb(iup::Ihandle* ih, int margin, int line, const char* status)
{
    const bool ctrl = iup::isControl(status);
    if (margin == 2) {
        iup::SetInt(ih, "FOLDTOGGLE", line);
    } else if (margin == 1 && !ctrl) {
        if (iup::GetIntId(ih, "MARKERGET", line) & sciMarker::mask(sciMarker::bookmark))
            iup::SetIntId(ih, "MARKERDELETE", line, sciMarker::bookmark);
        else
            iup::SetIntId(ih, "MARKERADD", line, sciMarker::bookmark);
    } else if (margin == 1 && debuggerExecuting()) {
        CScintilla* doc = getActiveDocument();
        if (!doc) return iup::DEFAULT;
        // Uses the clicked line, unlike the menu command, which takes the caret's. The marker
        // counts from 0 and the debugger from 1.
        const std::string at = std::to_string(line + 1);
        if (send(ih, Sci::SCI_MARKERGET, static_cast<std::uintptr_t>(line)) &
            sciMarker::mask(sciMarker::breakpoint)) {
            send(ih, Sci::SCI_MARKERDELETE, static_cast<std::uintptr_t>(line),
                 sciMarker::breakpoint);
            debugPanel->removeBreakpoint(doc->getFullPath(), at);
        } else {
            send(ih, Sci::SCI_MARKERADD, static_cast<std::uintptr_t>(line), sciMarker::breakpoint);
            debugPanel->addBreakpoint(doc->getFullPath(), at);
        }
    }
    return iup::DEFAULT;
}

// Runs for the press and the release of a button. Alt and Ctrl combinations are handled first; a
// plain press goes back to the control, and the rest of the function sees only releases.
int CScintilla_button_cb(iup::Ihandle* ih, int button, int pressed, int x, int y,
                         const char* status)
{
    endTabDrag();
    iup::Ihandle* parent = iup::GetParent(ih);
    if (parent == activeDocumentTabs) {
        // The tree's old marks are cleared before the document of this editor is selected, so that
        // just one entry stays marked.
        if (projectTree)
            if (iup::Ihandle* tree = projectTree->getTreeHandle())
                iup::SetAttribute(tree, "MARK", "CLEARALL");
        if (CScintilla* doc = getDocumentByHandle(ih)) selectInProjectTree(doc->getFullPath(), 2);
    } else if (parent && (parent == mainDocumentTabs || parent == subDocumentTabs)) {
        // A click in the other container's editor makes that container active.
        selectDocumentTab(parent, iup::GetInt(parent, "VALUEPOS"));
        setActiveTabPane(parent);
    }

    const bool shift = iup::isShift(status), ctrl = iup::isControl(status),
               alt = iup::isAlt(status);
    if (alt && !ctrl && !shift && !pressed) {
        // An Alt drag selects text, so only a release without a selection counts as a click that
        // navigates. With a selection the release goes on to the plain handling below.
        if (send(ih, Sci::SCI_GETSELECTIONEMPTY)) {
            if (button == iup::BUTTON1) navigateBack();
            if (button == iup::BUTTON3) navigateForward();
            return iup::DEFAULT;
        }
    } else if (ctrl && !alt && !shift) {
        const long w0 = send(ih, Sci::SCI_GETMARGINWIDTHN, 0);
        const long w1 = send(ih, Sci::SCI_GETMARGINWIDTHN, 1);
        const long w2 = send(ih, Sci::SCI_GETMARGINWIDTHN, 2);
        const bool inMargins = x <= w0 + w1 + w2;
        const long p = send(ih, Sci::SCI_POSITIONFROMPOINT, static_cast<std::uintptr_t>(x), y);
        if (button == iup::BUTTON1 || button == iup::BUTTON3) {
            // With multiple selection on, Ctrl and the left button belong to the control, which
            // adds a selection with them.
            if (button == iup::BUTTON1 && isOn(settings.MultiSelection)) return iup::DEFAULT;
            if (inMargins) return iup::DEFAULT;
            // The jump happens on the press, but the release is ignored too, so that the control
            // does not see half a click. The caret is moved first because the lookup starts from
            // it.
            if (pressed) {
                send(ih, Sci::SCI_GOTOPOS, static_cast<std::uintptr_t>(std::max(p, 0L)));
                toDefinitionAndType(button == iup::BUTTON1 ? 1 : 2);
            }
            return iup::IGNORE;
        }
        if (button == iup::BUTTON2) {
            // No clamp is needed here: selectInsideBraces refuses a negative position.
            if (pressed) selectInsideBraces(ih, p);
            return iup::IGNORE;
        }
    } else if (pressed) {
        return iup::DEFAULT;
    }
    // Still needed after the branches above: a Ctrl press of some other button falls through to
    // this point.
    if (pressed) return iup::DEFAULT;

    // A release.
    if (isOn(settings.MiddleScroll) && layout::autoScrolling()) {
        layout::stopAutoScroll();
        return iup::DEFAULT;
    }
    if (button == iup::BUTTON2) {
        const std::string cursor = iup::GetGlobal("CURSORPOS");
        const auto xAt = cursor.find('x');
        // Scrolling takes the middle button over: while MiddleScroll is on, the word selection
        // below is not reached.
        if (isOn(settings.MiddleScroll) && !layout::autoScrolling()) {
            if (xAt != std::string::npos && xAt >= 1) {
                layout::startAutoScroll();
                focus(ih);
            }
            return iup::DEFAULT;
        }
        if (isOn(settings.MultiSelection)) middleReleaseSelectsWord(ih, x, y);
        return iup::DEFAULT;
    }
    if (button == iup::BUTTON3) {
        const long w0 = send(ih, Sci::SCI_GETMARGINWIDTHN, 0);
        const long w1 = send(ih, Sci::SCI_GETMARGINWIDTHN, 1);
        const long w2 = send(ih, Sci::SCI_GETMARGINWIDTHN, 2);
        // The comparisons are strict, so a click on a border opens no menu. With widths 40, 16 and
        // 16, x from 41 to 55 gives the bookmark menu, 57 to 71 the fold menu and from 73 the
        // editor menu.
        if (isOn(settings.BookmarkMargin) && w0 < x && x < w0 + w1)
            showMarginMenu();
        else if (isOn(settings.FoldMargin) && w0 + w1 < x && x < w0 + w1 + w2)
            showFoldMenu();
        else if (x > w0 + w1 + w2)
            showEditorMenu(ih);
    }
    return iup::DEFAULT;
}

int CScintilla_zoom_cb(iup::Ihandle* ih, int zoom)
{
    // At the deepest zoom-out of a small font the sum can fall below 1.
    const int c =
        std::max(1, zoom + iup::GetIntId(ih, "STYLEFONTSIZE", sciStyle::defaultStyle) + 1);
    // The margins grow with the text: size 10 at zoom 2 makes c 13, so the line numbers get 65 and
    // the other two 13 each. A margin that is switched off is not touched, or zooming would bring
    // it back.
    if (isOn(settings.LineMargin)) iup::SetInt(ih, "MARGINWIDTH0", 5 * c);
    if (isOn(settings.BookmarkMargin)) iup::SetInt(ih, "MARGINWIDTH1", c);
    if (isOn(settings.FoldMargin)) iup::SetInt(ih, "MARGINWIDTH2", c);
    return iup::DEFAULT;
}

int CScintilla_caret_cb(iup::Ihandle* ih, int line, int, int pos)
{
    try {
        if (isOn(settings.BraceMatchHighlight)) highlightBraces(ih, pos);
        // Only the caret move that follows Enter indents: a click or an
        // arrow key never touches the line.
        if (enterPressed) {
            // Cleared before the edits below, which move the caret themselves, and also when
            // AutoIndent is off, so that a later click cannot find it still set.
            enterPressed = false;
            const long indent = line > 0 ? send(ih, Sci::SCI_GETLINEINDENTATION,
                                                static_cast<std::uintptr_t>(line - 1))
                                         : 0;
            if (isOn(settings.AutoIndent) && indent != 0) {
                send(ih, Sci::SCI_SETLINEINDENTATION, static_cast<std::uintptr_t>(line), indent);
                // The caret goes behind the new indent, where typing goes on.
                send(ih, Sci::SCI_GOTOPOS,
                     static_cast<std::uintptr_t>(send(ih, Sci::SCI_GETLINEINDENTPOSITION,
                                                      static_cast<std::uintptr_t>(line))));
            }
        }
        if (isOn(settings.HighlightCurrentWord)) {
            // The clear works on the current indicator, so this one has to be chosen first. All
            // old marks go before the word at the new position is marked.
            send(ih, Sci::SCI_SETINDICATORCURRENT, sciIndicator::currentWord);
            send(ih, Sci::SCI_INDICATORCLEARRANGE, 0, send(ih, Sci::SCI_GETLENGTH));
            highlightWordAt(ih, pos);
        }
        upcall::updateStatusBar(nullptr);
    } catch (const std::exception& e) {
        const std::string text = std::string("CScintilla_caret_cb Error:\n") + e.what() + "\n" +
                                 __FILE__ + " : " + std::to_string(__LINE__);
        // Errors are shown here and go no further, because the caller is the toolkit's event loop.
        iup::MessageError(nullptr, text.c_str());
    }
    return iup::DEFAULT;
}

int CScintilla_caretMoved_cb(iup::Ihandle* ih, int line, int column, int)
{
    // Only a shown document's caret is in the status bar; only its place
    // changed (the rest follows the user's moves and the document's changes).
    if (CScintilla* doc = getActiveDocument(); doc && doc->getIupScintilla() == ih)
        upcall::showCaretPosition(line, column);
    return iup::DEFAULT;
}

// Rebuilds the arguments of the caret callback from the control's present state, so call it after
// the command has moved the caret or changed the text. A control that the command has closed is
// left alone.
void caretMovedByCommand(iup::Ihandle* sci)
{
    if (!iup::IsAlive(sci)) return;
    const long pos = send(sci, Sci::SCI_GETCURRENTPOS);
    const long line = send(sci, Sci::SCI_LINEFROMPOSITION, static_cast<std::uintptr_t>(pos));
    const long column = send(sci, Sci::SCI_GETCOLUMN, static_cast<std::uintptr_t>(pos));
    const bool enter = std::exchange(enterPressed, false); // no indenting here
    CScintilla_caret_cb(sci, static_cast<int>(line), static_cast<int>(column),
                        static_cast<int>(pos));
    // Given back, so that an Enter still waiting for its own caret move is indented then.
    enterPressed = enter;
}

int CScintilla_getFocus_cb(iup::Ihandle* ih)
{
    // The compiler context and its version identifiers, rebuilt at every focus.
    completionFocus(ih);
    return iup::DEFAULT;
}

int CScintilla_motion_cb(iup::Ihandle* ih, int, int, const char*)
{
    if (!isOn(settings.MiddleScroll) || !layout::autoScrolling()) return iup::DEFAULT;
    // Reads "640x480" or "640,480" into a pair; a missing separator, or one at the very start,
    // gives 0 and 0.
    auto twoNumbers = [](const std::string& text, char sep) {
        const auto at = text.find(sep);
        int a = 0, b = 0;
        if (at == std::string::npos || at == 0) return std::make_pair(0, 0);
        std::sscanf(text.c_str(), sep == 'x' ? "%dx%d" : "%d,%d", &a, &b);
        return std::make_pair(a, b);
    };
    const auto [cx, cy] = twoNumbers(iup::GetGlobal("CURSORPOS"), 'x');
    const auto [ix, iy] =
        twoNumbers(iup::GetAttribute(scrollIndicatorDialog, "SCREENPOSITION"), ',');
    // Measured from a point 16 pixels right of and below the corner of the scroll indicator.
    const int dy = cy - (iy + 16);
    const int dx = cx - (ix + 16);
    // The further the pointer is from that point, the more lines go by: 120 below gives 120 / 50 +
    // 1 = 3, 30 above gives -1, and level with it the text stands still.
    const int lines = dy > 0 ? dy / 50 + 1 : dy < 0 ? dy / 50 - 1 : 0;
    const int columns = dx > 0 ? dx / 20 + 1 : dx < 0 ? dx / 40 - 1 : 0;
    // LINESCROLL takes the columns first and the lines second.
    if (lines != 0) send(ih, Sci::SCI_LINESCROLL, 0, lines);
    if (columns != 0) send(ih, Sci::SCI_LINESCROLL, static_cast<std::uintptr_t>(columns), 0);
    return iup::DEFAULT;
}

int CScintilla_dwell_cb(iup::Ihandle* ih, int state, int pos, int, int)
{
    if (!isOn(settings.enabledwell)) return iup::DEFAULT;
    if (state == 1 && pos != -1) {
        // A tip that is already showing stays; a new lookup would only replace it.
        if (send(ih, Sci::SCI_CALLTIPACTIVE)) return iup::DEFAULT;
        const bool debugging = debugPanel && debugPanel->isRunning() && debugPanel->isExecuting() &&
                               !debugPanel->isStderrMode();
        // While the debugger executes and is not in stderr mode, resting the mouse looks nothing
        // up.
        if (!debugging) toDefinitionAndType(0);
    } else if (send(ih, Sci::SCI_CALLTIPACTIVE)) {
        // Reached when the dwell ends or the mouse rests off the text.
        send(ih, Sci::SCI_CALLTIPCANCEL);
    }
    return iup::DEFAULT;
}
