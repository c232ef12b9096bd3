/*
 * Decides what a key press, an edit and a completion pick do in the document editor, and which
 * window shortcuts the main dialog shares with it. A key press goes through auto-close, the
 * shortcut list and the call tip keys in that order, and IGNORE from one of these steps keeps the
 * key from the control. An edit that does reach the control passes the action callback, which
 * adjusts the line number margin. Brace highlighting and re-indenting wait for the key release,
 * when the typed brace is already in the text. The steps share completionAccepted, set by a
 * completion pick and cleared by the next key press, and enterPressed, which the next caret move
 * reads.
 */
#include "editorKeys.h"
#include "upcalls.h"

#include "actionManager.h"
#include "completionEditor.h"
#include "editCommands.h"
#include "editorEvents.h"
#include "global.h"
#include "layoutPanes.h"
#include "navcache.h"
#include "platform/expect.h"
#include "scintilla.h"
#include "textTools.h"
#include "toolkit/scintillaCodes.h"
#include "toolkit/scintillaElement.h"
#include "windowParts.h"

#include <algorithm>
#include <functional>
#include <map>
#include <optional>

// True from the moment a completion entry is picked until the next key press. While it is true the
// action callback answers IGNORE, so the key that picked the entry does not also put its own
// character into the text.
bool completionAccepted = false;

namespace {

// Results are narrowed to long, which suits the positions, counts and flags read here. A message
// that returns a pointer does not belong here, since long has 32 bits on Windows.
long send(iup::Ihandle* sci, unsigned msg, std::uintptr_t w = 0, std::intptr_t l = 0)
{
    return static_cast<long>(iup::ScintillaSendMessage(sci, msg, w, l));
}

long caretOf(iup::Ihandle* sci)
{
    return send(sci, Sci::SCI_GETCURRENTPOS);
}

long lineOf(iup::Ihandle* sci, long pos)
{
    return send(sci, Sci::SCI_LINEFROMPOSITION, static_cast<std::uintptr_t>(pos));
}

// The step through unsigned char keeps bytes above 127 positive: 0xE9 comes back as 233, not -23,
// so it can be compared with character codes. The result is one byte, which in UTF-8 text may be a
// part of a character.
int charAt(iup::Ihandle* sci, long pos)
{
    return static_cast<int>(static_cast<unsigned char>(
        send(sci, Sci::SCI_GETCHARAT, static_cast<std::uintptr_t>(pos))));
}

// Decimal digits of n without its sign; 0 has one. For 1234 the loop divides three times (123, 12,
// 1), so d ends at 4.
int digits(long n)
{
    int d = 1;
    for (n = n < 0 ? -n : n; n >= 10; n /= 10)
        ++d;
    return d;
}

// The closing character for an opening one, or 0, which callers test as "no pair". Closing
// brackets give 0 as well, so typing ')' adds nothing; the quote is its own partner.
char partnerOf(int c)
{
    switch (c) {
    case '"':
        return '"';
    case '(':
        return ')';
    case '[':
        return ']';
    case '{':
        return '}';
    default:
        return 0;
    }
}

// The next (or previous) tab of the active container becomes current.
void stepTab(bool forward, bool focusDialog)
{
    iup::Ihandle* tabs = activeDocumentTabs;
    if (!tabs) return;
    const int count = iup::GetChildCount(tabs);
    if (count < 2) return;
    const int pos = iup::GetInt(tabs, "VALUEPOS");
    // Wraps at both ends. With three tabs, forward from 2 gives 0, and backward from 0 takes count
    // - 1, which is 2.
    const int n = forward ? (pos + 1 >= count ? 0 : pos + 1) : (pos >= 1 ? pos : count) - 1;
    iup::Ihandle* control = iup::GetChild(tabs, n);
    // The main dialog's shortcut sets the tab and the focus directly, while the editor's goes
    // through activateEditor. Both then finish with selectDocumentTab for the same index.
    if (focusDialog) {
        iup::SetAttributeHandle(tabs, "VALUE_HANDLE", control);
        iup::SetFocus(control);
    } else {
        activateEditor(control);
    }
    selectDocumentTab(tabs, n);
}

// A null editor also sends the focus to the main dialog, so the dialog's shortcuts can pass
// nullptr for it.
void focusAfter(iup::Ihandle* editor, bool focusDialog)
{
    if (focusDialog || !editor)
        iup::SetFocus(mainDialog);
    else
        iup::SetFocus(editor);
}

// Opens the side window when it is closed, then switches its first two tabs.
void switchSideWindow(iup::Ihandle* item, iup::Ihandle* split, int32_t saved, iup::Ihandle* tabs,
                      iup::Ihandle* editor, bool focusDialog)
{
    // Opening takes all four steps: the menu item is ticked, the split bar gets its width back,
    // the split returns to the saved position, and the bar can be dragged again. An open window
    // skips them and just changes tabs.
    if (item && split && isOff(iup::GetAttribute(item, "VALUE"))) {
        iup::SetAttribute(item, "VALUE", "ON");
        iup::SetAttribute(split, "BARSIZE", settings.BarSize);
        iup::SetInt(split, "VALUE", saved);
        iup::SetAttribute(split, "ACTIVE", "YES");
    }
    // Position 0 becomes 1 and any other position becomes 0. This also happens when the window has
    // just been opened, so the tab that was current before is not the one that appears.
    if (tabs) iup::SetInt(tabs, "VALUEPOS", iup::GetInt(tabs, "VALUEPOS") == 0 ? 1 : 0);
    focusAfter(editor, focusDialog);
}

// The actions both the editor's and the main dialog's shortcuts run.
bool windowAction(const std::string& name, iup::Ihandle* editor, bool focusDialog)
{
    if (name == "run") {
        upcall::run_cb(nullptr);
    } else if (name == "build") {
        upcall::buildProject_cb(nullptr);
    } else if (name == "quickrun") {
        upcall::quickRun_cb(nullptr);
    } else if (name == "newtab") {
        upcall::newFile_cb(nullptr);
    } else if (name == "nexttab" || name == "prevtab") {
        stepTab(name == "nexttab", focusDialog);
    } else if (name == "findinfile") {
        findReplaceInFiles(nullptr);
    } else if (name == "leftwindow") {
        switchSideWindow(outlineWindowMenuItem, leftSplit, leftSplitSavedValue, leftTabs, editor,
                         focusDialog);
    } else if (name == "bottomwindow") {
        switchSideWindow(messageWindowMenuItem, bottomSplit, bottomSplitSavedValue, bottomTabs,
                         editor, focusDialog);
    } else if (name == "outlinewindow") {
        toggleOutlineWindow(outlineWindowMenuItem);
        focusAfter(editor, focusDialog);
    } else if (name == "messagewindow") {
        toggleMessageWindow(messageWindowMenuItem);
        focusAfter(editor, focusDialog);
    } else {
        return false;
    }
    return true;
}

// Custom tools run through the Tools menu's own command, which takes the
// tool from an item titled "#n. name".
void runCustomToolNumber(int n)
{
    // Tools count from 1 and the number is used as the index as it stands. The check comes before
    // the array access because the number is read from a shortcut's name and may be 0 or negative.
    if (n < 1 || n > 12) return;
    const CustomTool& tool = settings.customTools[static_cast<std::size_t>(n)];
    if (tool.name.empty() || tool.dir.empty()) return;
    const std::string title = "#" + std::to_string(n) + ". " + tool.name;
    // The item exists just for this call: the command reads its title while it runs, and the item
    // is destroyed afterwards because no menu owns it.
    iup::Ihandle* item = iup::Item(title.c_str());
    upcall::runWindowCommand("runCustomToolItem_cb", item);
    iup::Destroy(item);
}

// One editor shortcut; false for a name no action has.
bool editorAction(const std::string& name, iup::Ihandle* sci)
{
    using Action = std::function<void(iup::Ihandle*)>;
    // Built on the first call and kept. The entries therefore take the editor as an argument
    // instead of capturing it: a captured handle would stay that of the first editor.
    static const std::map<std::string, Action, std::less<>> actions = {
        {"save", [](iup::Ihandle*) { upcall::saveFile_cb(nullptr); }},
        {"saveall", [](iup::Ihandle*) { upcall::saveAllFiles_cb(nullptr); }},
        {"close",
         [](iup::Ihandle*) {
             if (CScintilla* doc = getActiveDocument()) closeDocument(doc->getFullPath(), -1);
         }},
        {"dupdown", [](iup::Ihandle* e) { send(e, Sci::SCI_LINEDUPLICATE); }},
        {"dupup",
         [](iup::Ihandle* e) {
             // The caret keeps its column, now on the lower of the two lines.
             const long caret = caretOf(e);
             const long line = lineOf(e, caret);
             send(e, Sci::SCI_LINEDUPLICATE);
             // Both line starts are read after the duplication. With the line starting at 20, its
             // copy at 30 and the caret at 25, the new caret is 25 + 30 - 20 = 35, the same column
             // one line down.
             const long next =
                 send(e, Sci::SCI_POSITIONFROMLINE, static_cast<std::uintptr_t>(line + 1));
             const long start =
                 send(e, Sci::SCI_POSITIONFROMLINE, static_cast<std::uintptr_t>(line));
             send(e, Sci::SCI_GOTOPOS, static_cast<std::uintptr_t>(caret + next - start));
         }},
        {"delline", [](iup::Ihandle* e) { send(e, Sci::SCI_LINEDELETE); }},
        {"find", [](iup::Ihandle*) { findReplace_cb(nullptr); }},
        {"findnext", [](iup::Ihandle*) { findNext_cb(nullptr); }},
        {"findprev", [](iup::Ihandle*) { findPrevious_cb(nullptr); }},
        {"gotoline", [](iup::Ihandle*) { gotoLine_cb(nullptr); }},
        {"undo", [](iup::Ihandle*) { undo_cb(nullptr); }},
        {"redo", [](iup::Ihandle*) { redo_cb(nullptr); }},
        {"comment", [](iup::Ihandle*) { commentLine_cb(nullptr); }},
        {"uncomment", [](iup::Ihandle*) { uncommentLine_cb(nullptr); }},
        {"backnav", [](iup::Ihandle*) { navigateBack(); }},
        {"forwardnav", [](iup::Ihandle*) { navigateForward(); }},
        {"showtype", [](iup::Ihandle*) { toDefinitionAndType(CaretLookup::ShowType); }},
        // the settings' own spelling
        {"defintion", [](iup::Ihandle*) { toDefinitionAndType(CaretLookup::Definition); }},
        {"procedure", [](iup::Ihandle*) { toDefinitionAndType(CaretLookup::Procedure); }},
        {"autocomplete", [](iup::Ihandle* e) { completionShortcut(e); }},
        {"reparse", [](iup::Ihandle*) { upcall::reparse_cb(nullptr); }},
        {"compilerun", [](iup::Ihandle*) { upcall::compileRun_cb(nullptr); }},
    };
    if (auto it = actions.find(name); it != actions.end()) {
        it->second(sci);
        return true;
    }
    if (name.starts_with("customtool")) {
        int n = 0;
        // Reads the digits after the ten letters of "customtool", so "customtool12" gives 12. Any
        // other character makes n negative, and later digits keep it so: "1x2" goes 1, -1000,
        // -9998. No digits at all leave 0, and runCustomToolNumber turns both away.
        for (char c : name.substr(10))
            n = c >= '0' && c <= '9' ? n * 10 + (c - '0') : -1000;
        runCustomToolNumber(n);
        return true; // consumed even when the tool is empty
    }
    return windowAction(name, sci, false);
}

// The keys that act while a call tip is shown; nullopt lets the key go on.
std::optional<int> callTipKey(iup::Ihandle* sci, int c)
{
    const long caret = caretOf(sci);
    switch (c) {
    case iup::K_BS:
        // One whole character goes, and nothing at the start of the text.
        if (caret > 0) {
            const long before =
                send(sci, Sci::SCI_POSITIONBEFORE, static_cast<std::uintptr_t>(caret));
            send(sci, Sci::SCI_DELETERANGE, static_cast<std::uintptr_t>(before), caret - before);
        }
        callTipContext().clear();
        // The character has been deleted here, so the key must not reach the control, which would
        // delete a second one.
        return iup::IGNORE;
    case iup::K_CR:
    case iup::K_UP:
    case iup::K_DOWN:
        callTipStack.clear();
        callTipContext().clear();
        return std::nullopt;
    case iup::K_LEFT:
    case iup::K_RIGHT: {
        // The caret has not moved yet, so q is the character that will stand just before it
        // afterwards. From caret 10, Left leads to 9 and looks at 8, and Right leads to 11 and
        // looks at 10.
        const long q = c == iup::K_LEFT ? caret - 2 : caret;
        if (q < 0 || q >= send(sci, Sci::SCI_GETLENGTH)) return iup::DEFAULT;
        const int ch = charAt(sci, q);
        // Crossing a line break ends the call tip. On the same line the tip stays and its
        // highlighted argument follows the caret.
        if (ch == '\r' || ch == '\n') {
            send(sci, Sci::SCI_CALLTIPCANCEL);
            callTipContext().clear();
        } else {
            updateCallTipHighlight(sci, static_cast<int32_t>(q));
        }
        return iup::DEFAULT;
    }
    case iup::K_CTRL_BIT | iup::K_INS: {
        std::string& tip = showTypeText();
        // An annotation is drawn below its line, so attaching it to the previous line shows the
        // type text directly above the caret's line. On the first line there is no such place, and
        // the key goes on as usual.
        const long line = lineOf(sci, caret) - 1;
        if (tip.empty() || line < 0) return std::nullopt;
        send(sci, Sci::SCI_CALLTIPCANCEL);
        iup::SetAttributeId(sci, "ANNOTATIONTEXT", static_cast<int>(line), tip);
        iup::SetIntId(sci, "ANNOTATIONSTYLE", static_cast<int>(line), sciStyle::annotationWarning);
        iup::SetAttribute(sci, "ANNOTATIONVISIBLE", "BOXED");
        // tip refers to the shared text itself, so it is cleared after the annotation has taken
        // it. A second press then finds it empty and does nothing here.
        tip.clear();
        return iup::IGNORE;
    }
    default:
        return std::nullopt;
    }
}

// Returns IGNORE when the key has been dealt with, DEFAULT when the control should handle it too.
// The order matters: auto-close comes before the shortcuts, and the call tip sees just the keys
// that no shortcut has consumed.
int keyAny(iup::Ihandle* sci, int c)
{
    // The completion engine's key handler, which runs first, has ended the
    // last key's suppression (and keeps it for the control's own undo keys).
    completionAccepted = false;
    // Assigned on each key, not just on Enter, so an Enter that moved no caret cannot cause an
    // auto-indent at some later move.
    enterPressed = c == iup::K_CR;

    if (c == iup::K_INS) {
        // The key is about to switch the mode.
        if (mainStatusBar)
            mainStatusBar->setInsOvr(send(sci, Sci::SCI_GETOVERTYPE) ? "INS" : "OVR");
    } else if (c == iup::K_ESC) {
        if (iup::GetAttribute(sci, "AUTOCACTIVE") == "YES")
            iup::SetAttribute(sci, "AUTOCCANCEL", "YES");
        if (send(sci, Sci::SCI_CALLTIPACTIVE)) send(sci, Sci::SCI_CALLTIPCANCEL);
    }

    if (isOn(settings.AutoClose)) {
        if (char partner = partnerOf(c)) {
            // The partner goes in first and the caret stays before it; the key then continues and
            // the control types the opening character in front. Typing '(' thus gives "()" with
            // the caret between. The temporary string lives until the send call has returned.
            send(sci, Sci::SCI_INSERTTEXT, static_cast<std::uintptr_t>(caretOf(sci)),
                 reinterpret_cast<std::intptr_t>(std::string(1, partner).c_str()));
        } else if ((c == iup::K_BS || c == iup::K_DEL) && send(sci, Sci::SCI_GETSELECTIONEMPTY)) {
            // A selection is deleted as it is, even between a pair.
            const long p = caretOf(sci);
            // The first byte of a possible pair. With the caret at 5 inside "()", Backspace looks
            // at 4 and 5; Delete looks at the caret itself, so it removes a pair that starts
            // there.
            const long first = c == iup::K_DEL ? p : p - 1;
            if (first >= 0 && first + 1 < send(sci, Sci::SCI_GETLENGTH)) {
                const int a = charAt(sci, first);
                // partnerOf(a) has to be nonzero before the comparison, otherwise two zero bytes
                // would count as a pair.
                if (partnerOf(a) && charAt(sci, first + 1) == partnerOf(a)) {
                    iup::SetAttribute(sci, "DELETERANGE", std::to_string(first) + ",2");
                    return iup::IGNORE;
                }
            }
        }
    }

    for (const ShortKey& shortcut : settings.shortKeyList) {
        if (shortcut.keyValue == 0 || shortcut.keyValue != c) continue;
        // A shortcut whose name has no action does not consume the key, so a later entry with the
        // same key still gets its turn.
        if (!editorAction(shortcut.name, sci)) continue;
        // "reparse" is the exception that lets its key go on, both to later shortcuts and to the
        // control.
        if (shortcut.name != "reparse") return iup::IGNORE;
    }

    // The loop can get here after "reparse" has run, so the handle is checked before it is used
    // again. A result without a value from callTipKey continues to the Tab test below; any other
    // result ends the key here.
    if (iup::IsAlive(sci) && send(sci, Sci::SCI_CALLTIPACTIVE))
        if (auto r = callTipKey(sci, c)) return *r;

    // Masking the shift bit makes Shift+Tab count as Tab.
    if ((c & ~iup::K_SHIFT_BIT) == iup::K_TAB) completionSuppressed() = true;
    return iup::DEFAULT;
}

// The caret goes just behind the brace when its line took the match's indentation.
void reindentClosingBrace(iup::Ihandle* sci, long brace, long match)
{
    const long line = lineOf(sci, brace);
    const long matchLine = lineOf(sci, match);
    // A pair on one line, such as "{ }", keeps its indentation.
    if (matchLine >= line) return;
    // Only a brace that opens its line: after code the line keeps its place.
    const long start = send(sci, Sci::SCI_POSITIONFROMLINE, static_cast<std::uintptr_t>(line));
    const std::string before = iup::ScintillaGetTextRange(sci, start, brace);
    if (before.find_first_not_of(" \t") != std::string::npos) return;
    const long indent =
        send(sci, Sci::SCI_GETLINEINDENTATION, static_cast<std::uintptr_t>(matchLine));
    send(sci, Sci::SCI_SETLINEINDENTATION, static_cast<std::uintptr_t>(line), indent);
    // The brace is the first character on its line that is not blank, so the indent position is
    // the brace's own new position and at + 1 lies just behind it. The old position is no longer
    // valid after the indentation has changed.
    const long at = send(sci, Sci::SCI_GETLINEINDENTPOSITION, static_cast<std::uintptr_t>(line));
    send(sci, Sci::SCI_GOTOPOS, static_cast<std::uintptr_t>(at + 1));
    // The brace moved under its highlight, and the caret with it.
    caretMovedByCommand(sci);
}

} // namespace

// Sorts inserted text into fixed codes. Only a single character gets one of the first five; an
// empty text, "\r\n" or a longer piece gives 5.
int insertedTextKind(std::string_view text)
{
    if (text == "\t") return 0;
    if (text == "\n") return 1;
    if (text == "\r") return 2;
    if (text == " ") return 3;
    if (text == ")") return 4;
    return 5;
}

// Offset 0 is the byte after the caret and -1 the one before it. The result is empty when there is
// no editor or the position lies outside the text, so callers need no range check of their own.
std::string getCharAtCaret(int offset, iup::Ihandle* control)
{
    if (!control) control = getActiveEditor();
    if (!control) return {};
    const long at = caretOf(control) + offset;
    if (at < 0 || at >= send(control, Sci::SCI_GETLENGTH)) return {};
    return std::string(1, static_cast<char>(charAt(control, at)));
}

int CScintilla_keyAny_cb(iup::Ihandle* ih, int key)
{
    try {
        // Exceptions stop here so that none passes through the toolkit's callback. The key then
        // keeps its normal effect, and whatever keyAny had already done stays done.
        return keyAny(ih, key);
    } catch (...) {
        platform::logCaught("key"); // a key never ends in a box
    }
    return iup::DEFAULT;
}

int CScintilla_action_cb(iup::Ihandle* ih, int insert, int pos, int, const char* text)
{
    // While this holds, the edit goes through with nothing else touched: the type text, the margin
    // and liveParseHold stay as they are, and completionAccepted is not consulted.
    if (showListThread()) return iup::DEFAULT;
    showTypeText().clear();
    if (isOff(settings.FixedLineMargin) && isOn(settings.LineMargin)) {
        try {
            // The width of one digit is taken as the font size plus one. At size 10, going from
            // 999 to 1000 lines changes the margin from 11 * 3 = 33 to 11 * 4 = 44.
            const long size = send(ih, Sci::SCI_STYLEGETSIZE, Sci::STYLE_DEFAULT) + 1;
            const long lines = send(ih, Sci::SCI_GETLINECOUNT);
            const std::string_view t = insert && text ? std::string_view(text) : std::string_view();
            // The edit has not been made yet, so the new number of lines is predicted from the
            // text coming in or going out. -1 means the number does not change and the margin is
            // left alone.
            long count = -1;
            if (insert && t.size() >= 3 && t.find('\n') != std::string_view::npos) {
                count = lines + static_cast<long>(std::count(t.begin(), t.end(), '\n'));
            } else if (insert && (t == "\r\n" || t == "\n")) {
                count = lines + 1;
            } else if (!insert) {
                long k = 0;
                if (!send(ih, Sci::SCI_GETSELECTIONEMPTY)) {
                    const std::string selected = iup::GetAttribute(ih, "SELECTEDTEXT");
                    k = static_cast<long>(std::count(selected.begin(), selected.end(), '\n'));
                } else if (int c = charAt(ih, pos); c == '\r' || c == '\n') {
                    k = 1;
                }
                if (k >= 1) count = lines - k;
            }
            if (count >= 0) iup::SetInt(ih, "MARGINWIDTH0", static_cast<int>(size * digits(count)));
        } catch (const std::exception& e) {
            const std::string message = std::string("LiveParser lineNumberAdd() Error:\n") +
                                        e.what() + "\n" + __FILE__ + " : " +
                                        std::to_string(__LINE__);
            iup::MessageError(nullptr, message.c_str());
        }
    }
    liveParseHold = false;
    if (completionAccepted) return iup::IGNORE;
    return iup::DEFAULT;
}

int CScintilla_autocSelection_cb(iup::Ihandle* ih, int start, const char* entry)
{
    // Enter may be the key that picked the entry; without this the next caret move would
    // auto-indent as if a new line had been started.
    enterPressed = false;
    completionAccepted = true;
    send(ih, Sci::SCI_AUTOCCANCEL); // the control inserts nothing itself
    std::string name = entry ? entry : "";
    // What follows "::" in an entry is not inserted. "foo(int)::void" becomes "foo(int)" here and
    // "foo" below; the cut comes first so that the closing parenthesis is the last character when
    // it is tested.
    if (auto cut = name.find("::"); cut != std::string::npos) name.resize(cut);
    name = trimLine(name);
    if (name.empty()) return iup::DEFAULT;
    // A function entry inserts its bare name.
    if (name.back() == ')') name.resize(name.find('('));
    if (name.empty()) return iup::DEFAULT;

    if (!isOn(settings.enableoverwrite)) {
        // With the anchor at the start of the word and the caret at its end, the typed part
        // becomes the selection: after "wri", picking "writeln" replaces those three letters. An
        // empty selection means nothing was typed, and the name is simply added.
        send(ih, Sci::SCI_SETANCHOR, static_cast<std::uintptr_t>(start));
        if (send(ih, Sci::SCI_GETSELECTIONEMPTY))
            send(ih, Sci::SCI_ADDTEXT, name.size(), reinterpret_cast<std::intptr_t>(name.c_str()));
        else
            iup::SetAttribute(ih, "SELECTEDTEXT", name);
        return iup::DEFAULT;
    }
    // In overwrite mode the rest of the identifier behind the caret is replaced too. If it runs
    // from 10 to 15, those five characters give way to the name; equal positions mean a plain
    // insertion, and an end before start inserts nothing.
    const long end = getIdentifierEndPos(EditorCaretText(ih), start);
    if (start < end) {
        send(ih, Sci::SCI_SETSEL, static_cast<std::uintptr_t>(start), end);
        iup::SetAttribute(ih, "SELECTEDTEXT", name);
    } else if (start == end) {
        send(ih, Sci::SCI_ADDTEXT, name.size(), reinterpret_cast<std::intptr_t>(name.c_str()));
    }
    return iup::DEFAULT;
}

// Returns true when a shortcut ran. Names that need an editor, such as "save", are passed over, so
// a later entry with the same key can still match. A null editor and true for focusDialog leave
// the focus with the dialog's side.
bool runWindowShortcut(int key)
{
    static const std::string_view names[] = {
        "run",        "build",      "newtab",       "nexttab",       "prevtab",      "quickrun",
        "findinfile", "leftwindow", "bottomwindow", "messagewindow", "outlinewindow"};
    for (const ShortKey& shortcut : settings.shortKeyList) {
        if (shortcut.keyValue == 0 || shortcut.keyValue != key) continue;
        if (std::find(std::begin(names), std::end(names), shortcut.name) == std::end(names))
            continue;
        windowAction(shortcut.name, nullptr, true);
        return true;
    }
    return false;
}

void braceRulesOnKeyRelease(int key)
{
    CScintilla* doc = getActiveDocument();
    if (!doc) return;
    iup::Ihandle* sci = doc->getIupScintilla();
    // Keys typed into the find bar, the outline search or a dialog leave the
    // document alone.
    if (iup::GetFocus() != sci) return;
    const long p = caretOf(sci);
    const bool highlight = isOn(settings.BraceMatchHighlight);
    const bool indent = isOn(settings.AutoIndent);
    switch (key) {
    case '(':
    case ')':
    case '[':
    case ']':
    case '{':
    case '}': {
        if (!highlight && !(indent && key == '}')) return;
        if (braceRulesSkip(sci, p)) return;
        // The typed brace is already in the text, just before the caret. At position 0 there is
        // nothing before it, and -1 stands for "no match", as in the control's own answer.
        const long m =
            p > 0 ? send(sci, Sci::SCI_BRACEMATCH, static_cast<std::uintptr_t>(p - 1)) : -1;
        if (highlight) {
            if (m < 0) {
                send(sci, Sci::SCI_BRACEHIGHLIGHT, static_cast<std::uintptr_t>(-1), -1);
                return;
            }
            send(sci, Sci::SCI_BRACEHIGHLIGHT, static_cast<std::uintptr_t>(p - 1), m);
        }
        // m is tested again because with highlighting off an unmatched brace gets this far.
        // Re-indenting comes last since it moves the brace, after which p and m are out of date.
        if (indent && key == '}' && m >= 0) reindentClosingBrace(sci, p - 1, m);
        return;
    }
    case iup::K_BS:
    case iup::K_DEL: {
        if (!highlight || braceRulesSkip(sci, p)) return;
        // After a deletion either neighbour of the caret may be a brace. The one at the caret is
        // preferred, then the one before it; if neither has a match, the old highlight is removed.
        const long at = send(sci, Sci::SCI_BRACEMATCH, static_cast<std::uintptr_t>(p));
        const long before =
            p > 0 ? send(sci, Sci::SCI_BRACEMATCH, static_cast<std::uintptr_t>(p - 1)) : -1;
        if (at >= 0)
            send(sci, Sci::SCI_BRACEHIGHLIGHT, static_cast<std::uintptr_t>(p), at);
        else if (before >= 0)
            send(sci, Sci::SCI_BRACEHIGHLIGHT, static_cast<std::uintptr_t>(p - 1), before);
        else
            send(sci, Sci::SCI_BRACEHIGHLIGHT, static_cast<std::uintptr_t>(-1), -1);
        return;
    }
    default:
        return;
    }
}
