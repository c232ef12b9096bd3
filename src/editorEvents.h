// The document editor's events: the caret (brace match, auto-indent after
// Enter, the current-word indicator, the status refresh), the mouse (the
// other container, Alt+click history, Ctrl+click lookups, the inside of a
// brace pair, auto-scroll and word selection, the context menus), the save
// point, zoom, focus, auto-scroll motion and the dwell tip. The margin,
// button, save-point and zoom callbacks are declared with the document in
// scintilla.h.
//
// GUI thread only; the variables below are GUI-thread state.
#pragma once

#include "toolkit/iup.h"

#include <string>

// Set by the editor's key handler for Enter; read and cleared by the next
// caret move, which then auto-indents.
extern bool enterPressed;

// True when the position lies in a comment or string of the D lexer (styles
// 1 to 4 and 10), or a block comment (style 1) began earlier on its line:
// brace rules leave such places alone.
bool braceRulesSkip(iup::Ihandle* sci, long pos);
// The brace highlight of a caret at pos: the brace before it wins over the
// one after it; nothing in comments and strings.
void highlightBraces(iup::Ihandle* sci, long pos);
// The word at pos, marked with indicator 8 wherever it stands as a whole
// word. The focus stays where it is.
void highlightWordAt(iup::Ihandle* sci, long pos);
void highlightCurrentWord(iup::Ihandle* sci, const std::string& word);
// Selects the inside of the innermost brace pair around pos; false (nothing
// selected) when there is none. One pass over the text, whatever its braces.
bool selectInsideBraces(iup::Ihandle* sci, long pos);

int CScintilla_caret_cb(iup::Ihandle* ih, int line, int column, int pos);
// A caret move that code made: the status bar shows where the caret now is.
int CScintilla_caretMoved_cb(iup::Ihandle* ih, int line, int column, int pos);
// What the caret callback does, for a caret that a command moved (the
// control reports only the moves the user makes).
void caretMovedByCommand(iup::Ihandle* sci);
int CScintilla_getFocus_cb(iup::Ihandle* ih);
int CScintilla_motion_cb(iup::Ihandle* ih, int x, int y, const char* status);
int CScintilla_dwell_cb(iup::Ihandle* ih, int state, int pos, int x, int y);
