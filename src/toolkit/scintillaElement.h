// The editor element of the toolkit layer ("scintilla"), on the Scintilla
// engine of QsciScintillaBase. Text goes in and out as bytes (UTF-8 is the
// code page, invalid bytes and NULs survive); positions are byte offsets.
//
// Attributes (id = the number after the name; colours "r g b"; booleans
// YES/NO). Live attributes read the control; the others read back as set.
//
//  text        VALUE (get/set; set stops at a NUL: use ScintillaSetText for
//              any bytes) APPEND (after a line feed unless the control is
//              empty or APPENDNEWLINE is NO; the appends of one turn of the
//              event loop reach the engine as one insertion, and every other
//              attribute, message, text call and input takes them first)
//              APPENDNEWLINE INSERTid (id -1 or
//              none: at the caret) DELETERANGE ("pos,len") CLEARALL COUNT
//              (bytes, read) LINECOUNT (read) LINEVALUE (caret line, read)
//              LINEid (read) CHARid (the byte, read) READONLY OVERWRITE
//              SAVEDSTATE (YES at the save point; set YES marks it)
//              EOLMODE (CRLF CR LF) EDITCOUNT (text changes so far, read)
//  selection   SELECTEDTEXT (set replaces) SELECTIONPOS ("a:b", set "NONE")
//              SELECTION ("l1,c1:l2,c2", set "ALL" "NONE") CARET ("l,c";
//              columns count a tab to its stop, here and in the callbacks)
//              CARETPOS (clamped) ENSUREVISIBLEid ("ENFORCEPOLICY" or any)
//              FIRSTVISIBLELINE
//  editing     UNDO REDO (read YES/NO; set YES undoes/redoes, UNDO=NO empties
//              the undo buffer) CLIPBOARD (CUT COPY PASTE CLEAR)
//              USETABS TABSIZE WORDWRAP (NONE WORD CHAR WHITESPACE; the
//              engine wraps once a line could be wider than the text area)
//              INDENTATIONGUIDES (NONE REAL LOOKFORWARD LOOKBOTH)
//              CARETLINEVISIBLE CARETLINEBACKCOLOR ZOOM ZOOMIN ZOOMOUT
//              WHITESPACEVIEW (INVISIBLE VISIBLEALWAYS VISIBLEAFTERINDENT)
//              EOLVISIBLE EDGEMODE (NONE LINE BACKGROUND) EDGECOLUMN
//              EDGECOLOR USEPOPUP (stored: the control's own menu is always
//              off) MOUSEDWELLTIME SCROLLWIDTH SCROLLBAR (YES NO VERTICAL
//              HORIZONTAL) BORDER
//  lexer       LEXERLANGUAGE ("d"; empty: none) KEYWORDSid PROPERTY
//              ("name=value") BRACEMATCHid (-1 when none, read)
//              BRACEHIGHLIGHT ("a:b") BRACEBADLIGHT (pos)
//  styles      FONT (inherited: the default style's font and that of every
//              style still following it) STYLEFONTid STYLEFONTSIZEid (a
//              size below 1 is ignored)
//              STYLEFGCOLORid STYLEBGCOLORid STYLEBOLDid STYLEITALICid
//              STYLEUNDERLINEid STYLEEOLFILLEDid STYLEHOTSPOTid STYLECLEARALL
//              STYLERESET
//  margins     MARGINWIDTHid MARGINTYPEid (SYMBOL NUMBER TEXT RTEXT
//              BACKGROUND FOREGROUND) MARGINMASKFOLDERSid MARGINSENSITIVEid
//              FOLDMARGINCOLOR FOLDMARGINHICOLOR
//  markers     MARKERDEFINE ("n=SYMBOL" or "FOLDER=PLUS" ...) MARKERSYMBOLid
//              MARKERFGCOLORid MARKERBGCOLORid MARKERALPHAid MARKERGETid
//              (bit n = marker n, read) MARKERADDid MARKERDELETEid (value: the
//              marker) MARKERDELETEALL (marker, -1 all) MARKERNEXTid
//              MARKERPREVIOUSid (value: the mask; result in LASTMARKERFOUND)
//  folding     FOLDFLAGS (LINEBEFORE_EXPANDED ... LINEAFTER_CONTRACTED
//              LEVELNUMBERS) FOLDTOGGLE (line) FOLDALL (CONTRACT EXPAND
//              TOGGLE) FOLDLEVELid (read) FOLDEXPANDEDid (set YES/NO unfolds
//              or folds the line)
//  annotations ANNOTATIONTEXTid ANNOTATIONSTYLEid ANNOTATIONVISIBLE (HIDDEN
//              STANDARD BOXED INDENTED) ANNOTATIONCLEARALL
//  indicators  INDICATORCURRENT INDICATORSTYLEid (PLAIN SQUIGGLE ... DOTBOX
//              ... FULLBOX, or a number) INDICATORFGCOLORid INDICATORALPHAid
//              INDICATOROUTLINEALPHAid INDICATORUNDERid INDICATORFILLRANGE
//              INDICATORCLEARRANGE ("start,len"; on the current indicator)
//  search      SEARCHFLAGS (MATCHCASE WHOLEWORD WORDSTART REGEXP POSIX, any
//              separator) TARGETSTART TARGETEND (-1: the end of the text)
//              TARGETFROMSELECTION TARGETWHOLEDOCUMENT REPLACETARGET (the
//              new text) SEARCHINTARGET (the text; a match becomes the target)
//  completion  AUTOCSHOWid (the list; id: the length typed) AUTOCACTIVE
//              (read) AUTOCCANCEL AUTOCSELECT AUTOCSELECTEDINDEX (read)
//              AUTOCPOSSTART (read) AUTOCMAXHEIGHT AUTOCMAXWIDTH
//  stored      KEYSUNICODE (keys are always Unicode)
//
// Callbacks. SAVEPOINT_CB and LINESCHANGED_CB follow the document whatever
// changed it; all others run on user actions only: a change or a caret move
// made through an attribute or ScintillaSendMessage runs none of them. What
// a change did (SAVEPOINT_CB, LINESCHANGED_CB, VALUECHANGED_CB, the ACTION
// of a text told only once done) is reported in order once the call into the
// control that made it has returned.
//
//  ACTION            int(Ihandle*, int insert, int pos, int length,
//                        const char* text): before a change (the text is not
//                    in yet); text is null on a deletion; IGNORE refuses an
//                    insertion. Deletions cannot be refused. Insertions of
//                    undo and redo steps, and those whose text the input did
//                    not tell beforehand (anything but typing, pasting,
//                    dropping and choosing from a list), are reported once
//                    done and cannot be refused either. Must not change the
//                    text.
//  VALUECHANGED_CB   int(Ihandle*): after a change by the user
//  LINESCHANGED_CB   int(Ihandle*, int line, int added): lines added (or
//                    removed, negative) at 0-based line; must not change text
//  CARET_CB          int(Ihandle*, int line, int col, int pos): the caret
//                    moved; dispatched from the event loop, never from paint
//  CARETMOVED_CB     the same for a move that code made (not a CARET_CB)
//  SAVEPOINT_CB      int(Ihandle*, int reached): 1 at the save point, 0 left
//  MARGINCLICK_CB    int(Ihandle*, int margin, int line, const char* status)
//  HOTSPOTCLICK_CB   int(Ihandle*, int pos, int line, int col,
//                        const char* status)
//  BUTTON_CB         int(Ihandle*, int button, int pressed, int x, int y,
//                        const char* status): before the control; IGNORE
//                    consumes; x, y from the control's corner (margins
//                    included; with BORDER=NO the text area's). A middle
//                    click never pastes.
//  MOTION_CB         int(Ihandle*, int x, int y, const char* status)
//  WHEEL_CB          int(Ihandle*, float delta, int x, int y,
//                        const char* status): IGNORE consumes
//  K_ANY             int(Ihandle*, int key): before the control; IGNORE
//                    consumes; CONTINUE asks the ancestors' K_ANY (the
//                    layer's input filter runs it, as for every element)
//  AUTOCSELECTION_CB int(Ihandle*, int pos, const char* text): pos is the
//                    start of the word; AUTOCCANCEL inside stops the insertion
//  AUTOCCANCELLED_CB, AUTOCCHARDELETED_CB  int(Ihandle*)
//  DWELL_CB          int(Ihandle*, int state, int pos, int x, int y): state 1
//                    start, 0 end
//  ZOOM_CB           int(Ihandle*, int zoom): zoom in points (Ctrl with the
//                    wheel or the keypad's + and - zoom)
//  DROPFILES_CB      int(Ihandle*, const char* file, int num, int x, int y):
//                    with DROPFILESTARGET=YES, once per file, num counting
//                    down to 0; IGNORE skips the rest. Text drags still work.
//  GETFOCUS_CB, KILLFOCUS_CB  int(Ihandle*)
//
// Styles are lexed lazily: messages and attributes that read styles or fold
// levels (SCI_GETSTYLEAT, SCI_BRACEMATCH, BRACEMATCH, the fold messages)
// colourise as far as they need first. Colouring (SCI_COLOURISE included)
// starts at the start of the first line changed since it was last styled.
//
// The engine is asked for the notifications sent before a text change
// only: after a change this build of the control counts the characters from
// the start of the text to it. A SCI_SETMODEVENTMASK sent by code keeps that
// mask. The control's accessible text is the layer's own, in UTF-16 offsets
// through the engine's line index, made when an assistive tool first asks.
//
// GUI thread only, like the rest of the layer.
#pragma once

#include "toolkit/iup.h"

#include <cstdint>
#include <string>
#include <string_view>

class QsciScintillaBase;

namespace iup {

// Registers the kind (idempotent); Create("scintilla") works after it.
void ScintillaOpen();
// A new editor element (registers the kind when needed).
Ihandle* Scintilla();

// A Scintilla message to the element's control; 0 for anything else. The
// message counts as code, not as a user action. Images keep the engine's
// usual arguments: SCI_REGISTERRGBAIMAGE and SCI_MARKERDEFINERGBAIMAGE take
// RGBA bytes of the size given by SCI_RGBAIMAGESETWIDTH/HEIGHT,
// SCI_REGISTERIMAGE and SCI_MARKERDEFINEPIXMAP XPM text or lines.
std::intptr_t ScintillaSendMessage(Ihandle* ih, unsigned int msg, std::uintptr_t wParam = 0,
                                   std::intptr_t lParam = 0);
std::intptr_t ScintillaSendMessage(Ihandle* ih, unsigned int msg, std::uintptr_t wParam,
                                   const char* lParam);

// The document text as bytes, NULs included.
void ScintillaSetText(Ihandle* ih, std::string_view bytes);
std::string ScintillaGetText(Ihandle* ih);
// The bytes from start to end (clamped).
std::string ScintillaGetTextRange(Ihandle* ih, long start, long end);

// The control of an editor element, or null. Messages sent to it directly
// count as the user's: code sends them through ScintillaSendMessage.
QsciScintillaBase* scintillaWidget(Ihandle* ih);

} // namespace iup
