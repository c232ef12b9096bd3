// The document editor's keys and typing: the user's shortcuts, bracket and
// quote pairing, the call-tip keys, the line-number margin that follows the
// line count, completion acceptance; and the window-level shortcuts and the
// key-release brace rules of the main window's key hook.
//
// GUI thread only; the variables below are GUI-thread state.
#pragma once

#include "toolkit/iup.h"

#include <string>
#include <string_view>

// Set when a completion entry was chosen: every text change is refused until
// the next key.
extern bool completionAccepted;

// 0 a tab, 1 a line feed, 2 a carriage return, 3 a blank, 4 ")" (each as the
// whole text), 5 anything else.
int insertedTextKind(std::string_view text);
// The character at the caret + offset of the control (null: the active
// editor) as text; empty when there is none.
std::string getCharAtCaret(int offset, iup::Ihandle* control = nullptr);

int CScintilla_keyAny_cb(iup::Ihandle* ih, int key);
int CScintilla_action_cb(iup::Ihandle* ih, int insert, int pos, int length, const char* text);
int CScintilla_autocSelection_cb(iup::Ihandle* ih, int pos, const char* text);

// The main dialog's own shortcuts (run, build, newtab, nexttab, prevtab,
// quickrun, findinfile, leftwindow, bottomwindow, messagewindow,
// outlinewindow): true when the key ran one.
bool runWindowShortcut(int key);
// The brace highlight and the "}" re-indent of a key released in the active
// document's editor (keys released in any other widget change nothing).
void braceRulesOnKeyRelease(int key);
