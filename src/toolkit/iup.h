// The toolkit layer: elements, attributes and callbacks on Qt 6 widgets.
//
// Threads: every function here runs on the GUI thread only, except
// PostMessage (any thread), Message/MessageError/MessageAlarm/Alarm (off
// the GUI thread the box is posted to it; the caller does not wait and gets
// the negative answer) and keyCode/mouseStatus (pure). Any other call from
// another thread does nothing and returns the empty value (with one
// warning), so a worker can never touch a widget. The layer's state (element registry, handle
// names, globals, loop stack, responder) is process-wide and owned by the GUI thread; the part that
// PostMessage reads from workers (live element serials, the closed flag) is
// kept with its own lock inside core.cpp.
//
// Ownership: Ihandle* is a non-owning handle. The layer owns every element
// from its creation until Destroy (a dialog owns its children; destroying a
// parent destroys its subtree; Close destroys what is left). Names of
// destroyed elements resolve to null, and every call on a null handle does
// nothing and returns the empty value.
//
// Attributes are strings. What is set is stored and read back as given,
// unless the kind reads live state (VALUE of a text after typing, VALUE of a
// split after a drag ...). Unknown attributes are stored and read back.
// FONT, FGCOLOR, BGCOLOR and ACTIVE are inherited: a value set on a box
// reaches every descendant that has no value of its own; unsetting (a null
// value, or ResetAttribute) inherits again. Per-index attributes are the name
// followed by the index ("TABTITLE2"); they may be set before the index
// exists and are applied when it appears. Boolean values accept YES/NO,
// ON/OFF, TRUE/FALSE and 1/0 in any letter case.
//
// Callbacks run only on user actions, never because code set an attribute.
// They return DEFAULT, IGNORE, CLOSE or CONTINUE. CLOSE ends the innermost
// toolkit loop (a dialog shown with Popup, else MainLoop), also when returned
// from inside a popup menu. Hiding the last visible dialog ends MainLoop.
// K_ANY goes to the focused element, else to the nearest parent that has
// one, up to the dialog; CONTINUE passes the key on to the next parent;
// IGNORE keeps it from the control. A modifier key alone is not reported
// (GLOBALKEYPRESS_CB sees it). IGNORE from BUTTON_CB keeps the click from
// the control.
//
// ---------------------------------------------------------------------------
// Callback names and their one signature (the Callback type below checks the
// signature at compile time against this list of shapes):
//
//   int(Ihandle*)                          ACTION (item, button), FLAT_ACTION
//                                          (flat button), ACTION_CB (timer),
//                                          CLOSE_CB, MAP_CB, DESTROY_CB,
//                                          GETFOCUS_CB, KILLFOCUS_CB,
//                                          ENTERWINDOW_CB, LEAVEWINDOW_CB,
//                                          VALUECHANGED_CB, MENUCLOSE_CB,
//                                          OPEN_CB (menu), HIGHLIGHT_CB (item),
//                                          ACTION (expander, after a toggle)
//   int(Ihandle*, int)                     K_ANY (key code), SHOW_CB (state:
//                                          0 show 1 restore 2 minimize
//                                          3 maximize 4 hide), ACTION (toggle,
//                                          state), FLAT_ACTION (flat toggle,
//                                          state), RIGHTCLICK_CB (flat tabs,
//                                          tab position), TABCLOSE_CB (pos),
//                                          FOCUS_CB (dialog, 1/0), SPIN_CB
//                                          (text, new value), DROPDOWN_CB
//                                          (list, 1 open / 0 closed)
//   int(Ihandle*, int, int)                RESIZE_CB (w, h), MOVE_CB (x, y),
//                                          TABCHANGEPOS_CB (new pos, old pos)
//   int(Ihandle*, Ihandle*, Ihandle*)      TABCHANGE_CB (new page, old page)
//   int(Ihandle*, int button, int pressed, int x, int y, const char* status)
//                                          BUTTON_CB, FLAT_BUTTON_CB
//   int(Ihandle*, int x, int y, const char* status)
//                                          MOTION_CB, FLAT_MOTION_CB
//   int(Ihandle*, float delta, int x, int y, const char* status)
//                                          WHEEL_CB
//   int(Ihandle*, const char* text, int item, int state)
//                                          ACTION (list), FLAT_ACTION (flat
//                                          list): state 1 selected, 0 not
//   int(Ihandle*, int, const char*)        DBLCLICK_CB (list: item, text),
//                                          ACTION (text: typed char or 0, new
//                                          value), EDIT_CB (editable list)
//   int(Ihandle*, int, int, int, int)      DRAGDROP_CB (list: drag id, drop
//                                          id, shift, control), DWELL_CB
//                                          (editor: state 1 start / 0 end,
//                                          pos, x, y)
//   int(Ihandle*, const char* s, int i, double d, void* p)
//                                          POSTMESSAGE_CB
//   int(Ihandle*, const char* file, int num, int x, int y)
//                                          DROPFILES_CB (num counts down to 0)
//   int(Ihandle*, const char* text, int size)
//                                          COPYDATA_CB
//   int(int key, int pressed)              GLOBALKEYPRESS_CB (SetFunction)
//   int(float delta, int x, int y, const char* status)
//                                          GLOBALWHEEL_CB (SetFunction)
// Further shapes for element kinds added later (editor, tree):
//   int(Ihandle*, int, int, int)           e.g. CARET_CB (line, col, pos)
//   int(Ihandle*, int, int, const char*)   e.g. MARGINCLICK_CB
//   int(Ihandle*, int, int, int, const char*)
//                                          e.g. ACTION (editor), HOTSPOTCLICK_CB
//   int(Ihandle*, int, int, int, int, int) (no kind fires it yet)
//   int(Ihandle*, const char*)             e.g. a text-only notification
//   int(Ihandle*, int*, int)               MULTISELECTION_CB (tree: ids, count)
//   int(Ihandle*, void*)                   NODEREMOVED_CB (tree: the node's user id)
//
// ---------------------------------------------------------------------------
// Element kinds (class name), their own attributes and the callbacks they
// fire. Common to every element with a widget: ACTIVE, VISIBLE, FONT,
// FGCOLOR, BGCOLOR (inherited; colours "r g b" or "#rrggbb"; fonts
// "Face, Bold Italic 10"), NAME, TIP, EXPAND (YES/NO/HORIZONTAL/VERTICAL,
// default YES for containers), SIZE ("WxH" in character units: a quarter
// of the average character width, an eighth of its height), RASTERSIZE
// ("WxH" pixels; either side may be missing: "200x", "x100"),
// USERSIZE, MINSIZE, MAXSIZE, CANFOCUS, FLOATING, CURSOR, X, Y (read),
// SCREENPOSITION ("x,y", read), POSITION ("x,y"), CLIENTSIZE ("WxH", read),
// NATURALSIZE (read), WID (read), and the callbacks MAP_CB, DESTROY_CB,
// GETFOCUS_CB, KILLFOCUS_CB, ENTERWINDOW_CB, LEAVEWINDOW_CB, K_ANY,
// BUTTON_CB, MOTION_CB, WHEEL_CB, DROPFILES_CB (with DROPFILESTARGET=YES).
//
//  dialog      TITLE ICON MENU (handle name of a menu) PLACEMENT (NORMAL
//              MAXIMIZED MINIMIZED FULL) FULLSCREEN SHRINK RESIZE MINBOX
//              MAXBOX MENUBOX BORDER OPACITY PARENTDIALOG DEFAULTENTER
//              DEFAULTESC (handle names of buttons) STARTFOCUS TOPMOST
//              MODAL (read) BRINGFRONT; CLOSE_CB SHOW_CB RESIZE_CB MOVE_CB
//              FOCUS_CB K_ANY COPYDATA_CB (stored; delivered by start-up)
//  vbox hbox   GAP NGAP ("-1" or "0" = none) MARGIN NMARGIN ("WxH")
//              ALIGNMENT (vbox ALEFT ACENTER ARIGHT; hbox ATOP ACENTER
//              ABOTTOM) HOMOGENEOUS NORMALIZESIZE (stored)
//  fill        takes the free space along its box; SIZE/RASTERSIZE fix it
//  zbox        VALUE (handle name of the shown child) VALUE_HANDLE VALUEPOS
//              (hidden children take no space)
//  split       ORIENTATION (VERTICAL: vertical bar, sides left and right;
//              HORIZONTAL: sides top and bottom) VALUE (per mille of the
//              first side, kept and re-applied on resize) BARSIZE (0 also
//              stops dragging) AUTOHIDE SHOWGRIP COLOR LAYOUTDRAG MINMAX
//              ("min:max" per mille); ACTIVE=NO freezes only the bar.
//              Child 0 is the bar, children 1 and 2 the sides.
//              VALUECHANGED_CB after a drag
//  expander    TITLE STATE (OPEN/CLOSE) BARSIZE (0 = no bar) BARPOSITION
//              (TOP only) FORECOLOR; child 0 is the bar, child 1 the content;
//              ACTION after the user toggles
//  flattabs    VALUE (handle name) VALUE_HANDLE VALUEPOS COUNT TABTYPE (TOP
//              BOTTOM) TABTITLEn TABIMAGEn TABVISIBLEn TABTIPn SHOWCLOSE
//              TABSFORECOLOR TABSBACKCOLOR TABSLINECOLOR HIGHCOLOR TABFONT
//              TABSPADDING TABSIMAGESPACING; children may carry TABTITLE and
//              TABIMAGE themselves. A tab's TABTITLEn TABIMAGEn TABTIPn
//              TABVISIBLEn TABACTIVEn are kept by its child: they move with
//              it when tabs come and go, and a value for an index not there
//              yet waits for it. A tab is made with what its child carries;
//              setting the value a tab shows changes nothing (every change
//              lays the whole bar out). TABCHANGE_CB TABCHANGEPOS_CB
//              TABCLOSE_CB RIGHTCLICK_CB FLAT_BUTTON_CB (on the tab bar)
//  scrollbox   one child; SCROLLBAR (YES/NO)
//  backgroundbox  one child; BGCOLOR
//  frame       one child; TITLE
//  flatframe   one child; TITLE TITLECOLOR TITLEBGCOLOR TITLELINE
//              TITLELINECOLOR FRAME FRAMECOLOR FRAMEWIDTH FRAMESPACE
//  gridbox     NUMDIV ORIENTATION (HORIZONTAL fills rows) GAPLIN GAPCOL
//              NGAPLIN NGAPCOL MARGIN NMARGIN ALIGNMENTLIN ALIGNMENTCOL
//  radio       one child holding toggles; VALUE (handle name of the set
//              toggle) VALUE_HANDLE
//  label       TITLE IMAGE SEPARATOR (HORIZONTAL/VERTICAL, at creation)
//              ALIGNMENT WORDWRAP ELLIPSIS; BUTTON_CB DROPFILES_CB
//  button      TITLE IMAGE FLAT PADDING IMPRESS; ACTION
//  flatbutton  TITLE IMAGE HLCOLOR PSCOLOR TOGGLE VALUE PADDING ALIGNMENT
//              IMAGEPOSITION BORDER; FLAT_ACTION FLAT_BUTTON_CB
//  toggle      TITLE IMAGE IMPRESS (with an image: no check box, IMAGE
//              off and IMPRESS on) VALUE (ON OFF NOTDEF) 3STATE; ACTION (state)
//  flattoggle  TITLE IMAGE VALUE; FLAT_ACTION (state)
//  text        at creation MULTILINE SPIN; VALUE READONLY SELECTION ("ALL",
//              "NONE", "a:b") SELECTIONPOS SELECTEDTEXT CARET ("lin,col")
//              CARETPOS INSERT APPEND APPENDNEWLINE LINECOUNT NC COUNT
//              SPINVALUE SPINMIN SPINMAX SPININC WORDWRAP BORDER FILTER
//              (NUMBER) CUEBANNER PASSWORD; ACTION VALUECHANGED_CB
//              SPIN_CB K_ANY
//  list        at creation DROPDOWN EDITBOX MULTIPLE; items "1" "2" ...
//              VALUE (1-based item; the text with EDITBOX; "+-+" marks with
//              MULTIPLE) VALUESTRING COUNT APPENDITEM INSERTITEMn
//              REMOVEITEM ("ALL" or n) TOPITEM VISIBLEITEMS VISIBLELINES
//              IMAGEn SHOWDROPDOWN SHOWDRAGDROP; ACTION DBLCLICK_CB
//              VALUECHANGED_CB DRAGDROP_CB DROPDOWN_CB EDIT_CB
//  flatlist    as list (plain only); FLAT_ACTION DBLCLICK_CB
//  flatseparator  ORIENTATION (VERTICAL/HORIZONTAL) COLOR
//  menu        RADIO; children item submenu separator; OPEN_CB MENUCLOSE_CB
//  item        TITLE ("\t" before the shortcut text) VALUE (ON/OFF)
//              AUTOTOGGLE IMAGE TITLEIMAGE ACTIVE; ACTION HIGHLIGHT_CB
//  submenu     TITLE IMAGE; its child is a menu
//  separator   (menu separator)
//  val         slider: MIN MAX (default 0 and 1) VALUE (a number kept
//              inside MIN..MAX) STEP PAGESTEP (shares of the range)
//              ORIENTATION (HORIZONTAL VERTICAL); VALUECHANGED_CB after the
//              user moved it
//  timer       TIME (ms, at least 10) RUN (YES/NO) WID; ACTION_CB
//  image       built from palette indices (colours "0".."255" as "r g b",
//              "BGCOLOR" for transparent) or from RGB/RGBA bytes; WIDTH
//              HEIGHT BPP; used by IMAGE attributes through its handle name
//  tree        nodes numbered depth-first from 0 (ids shift on every insert
//              and delete). ADDROOT (YES: node 0 is a root branch titled
//              TITLE) ADDLEAFn ADDBRANCHn (first child of branch n, or after
//              leaf n; without n the focused node, a new first node when
//              none is focused; ADDLEAF-1 a new first node at the root
//              level, before all others)
//              INSERTLEAFn INSERTBRANCHn (after n's subtree, at n's depth)
//              LASTADDNODE COUNT TITLEn KINDn (fixed at creation) DEPTHn
//              PARENTn NEXTn PREVIOUSn FIRSTn LASTn CHILDCOUNTn
//              TOTALCHILDCOUNTn STATEn (EXPANDED COLLAPSED) EXPANDALL
//              COLORn TITLEFONTn TITLEFONTSTYLEn IMAGEn IMAGEEXPANDEDn
//              IMAGELEAF IMAGEBRANCHCOLLAPSED IMAGEBRANCHEXPANDED USERDATAn
//              (a text; TreeSetUserId keeps a pointer) MARKMODE (SINGLE
//              MULTIPLE) MARKEDn MARKEDNODES ("+-" per id) MARK (CLEARALL
//              MARKALL INVERTALL) VALUE (focused id; also ROOT LAST NEXT
//              PREVIOUS) TOPITEM DELNODEn (SELECTED CHILDREN; DELNODE ALL,
//              MARKED) ADDEXPANDED HIDEBUTTONS BORDER HLCOLOR INDENTATION;
//              SELECTION_CB (id, 1/0) MULTISELECTION_CB EXECUTELEAF_CB
//              EXECUTEBRANCH_CB BRANCHOPEN_CB BRANCHCLOSE_CB RIGHTCLICK_CB
//              NODEREMOVED_CB BUTTON_CB (ConvertXYToPos gives the node)
//              Nodes are built off the view: ids, titles and every node
//              attribute hold at once, but the view hears of new and deleted
//              nodes once per turn of the event loop, each parent taking its
//              new children in one insertion per run and losing its gone
//              ones in one removal per run (filling a tree of n nodes costs
//              O(n), not O(n²)); a leaf added where a leaf was deleted in the
//              same turn keeps that row. Deleting the focused node, VALUE,
//              MARKED, MARKEDNODES, MARK, TOPITEM, EXPANDALL and
//              ConvertXYToPos bring the view up to date first. Setting a
//              node attribute to its value changes nothing.
//              Every row is as high as the first (a TITLEFONT may change the
//              face and style, not the height).
//  messagedlg  DIALOGTYPE (MESSAGE ERROR WARNING QUESTION INFORMATION)
//              TITLE VALUE BUTTONS (OK OKCANCEL RETRYCANCEL YESNO
//              YESNOCANCEL) BUTTONDEFAULT (1..3) PARENTDIALOG;
//              after Popup: BUTTONRESPONSE ("1".."3")
//  filedlg     DIALOGTYPE (OPEN SAVE DIR) TITLE DIRECTORY FILE EXTFILTER
//              ("Text|*.d;*.di|All|*.*|") FILTER MULTIPLEFILES
//              EXECUTABLEFILTER (1-based entry of EXTFILTER that lists only
//              files with an execute permission); after
//              Popup: STATUS (-1 cancel, 0 existing, 1 new) VALUE (one path,
//              or "dir|name1|name2|" for several) FILTERUSED (1-based)
//  fontdlg     TITLE VALUE (font text) COLOR; after Popup: STATUS ("1", or
//              empty when cancelled) VALUE
//  colordlg    TITLE VALUE ("r g b"); after Popup: STATUS VALUE
//
// Global attributes (SetGlobal/GetGlobal): DEFAULTFONT, UTF8MODE,
// UTF8MODE_FILE (texts are UTF-8 always; stored), DLGFGCOLOR, DLGBGCOLOR,
// TXTFGCOLOR, TXTBGCOLOR, MONITORSINFO ("x y w h\n" per screen; a value
// set stands in for the screens, for tests),
// SCREENSIZE ("WxH", read), CURSORPOS ("XxY"), MOUSEBUTTON ("XxY b p": a
// click made by the program; an open popup menu closes first, the events
// reach the widget under the point after the menu returned),
// INPUTCALLBACKS (YES routes
// every key press/release and wheel turn to GLOBALKEYPRESS_CB and
// GLOBALWHEEL_CB first; IGNORE from them swallows the event), SYSTEM,
// DRIVER, VERSION (read). Unknown globals are stored and read back.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

class QWidget;
class QObject;
class QKeyEvent;
class QImage;

namespace iup {

class Ihandle;

// ---- return codes, positions, buttons ------------------------------------
inline constexpr int NOERROR = 0;
inline constexpr int ERROR = 1;
inline constexpr int OPENED = -1;
inline constexpr int INVALID = -1;
inline constexpr int IGNORE = -1;
inline constexpr int DEFAULT = -2;
inline constexpr int CLOSE = -3;
inline constexpr int CONTINUE = -4;

inline constexpr int CENTER = 0xFFFF;       // 65535: centre of the screen
inline constexpr int LEFT = 0xFFFE;         // 65534
inline constexpr int RIGHT = 0xFFFD;        // 65533
inline constexpr int MOUSEPOS = 0xFFFC;     // 65532: at the mouse
inline constexpr int CURRENT = 0xFFFB;      // 65531: where it was / default
inline constexpr int CENTERPARENT = 0xFFFA; // 65530: centre of the parent
inline constexpr int LEFTPARENT = 0xFFF9;   // 65529: the parent's left (or top) edge
inline constexpr int RIGHTPARENT = 0xFFF8;  // 65528: the parent's right (or bottom) edge
inline constexpr int TOPPARENT = LEFTPARENT;
inline constexpr int BOTTOMPARENT = RIGHTPARENT;
inline constexpr int TOP = LEFT;
inline constexpr int BOTTOM = RIGHT;
inline constexpr int TEXT_END = 99999999; // a CARETPOS past any text: the control clamps it

inline constexpr int BUTTON1 = '1';
inline constexpr int BUTTON2 = '2';
inline constexpr int BUTTON3 = '3';
inline constexpr int BUTTON4 = '4';
inline constexpr int BUTTON5 = '5';

// ---- key codes -----------------------------------------------------------
// Printable keys are their character (Shift folded in). With Ctrl or Alt a
// letter is its capital plus the modifier bits, and Shift adds its bit too.
// Special keys carry every modifier bit that is down.
inline constexpr int K_BS = 8;
inline constexpr int K_TAB = 9;
inline constexpr int K_LF = 10;
inline constexpr int K_CR = 13;
inline constexpr int K_SP = ' ';
inline constexpr int K_ESC = 0xFF1B;
inline constexpr int K_PAUSE = 0xFF13;
inline constexpr int K_SCROLL = 0xFF14;
inline constexpr int K_HOME = 0xFF50;
inline constexpr int K_LEFT = 0xFF51;
inline constexpr int K_UP = 0xFF52;
inline constexpr int K_RIGHT = 0xFF53;
inline constexpr int K_DOWN = 0xFF54;
inline constexpr int K_PGUP = 0xFF55;
inline constexpr int K_PGDN = 0xFF56;
inline constexpr int K_END = 0xFF57;
inline constexpr int K_MIDDLE = 0xFF0B;
inline constexpr int K_PRINT = 0xFF61;
inline constexpr int K_INS = 0xFF63;
inline constexpr int K_MENU = 0xFF67;
inline constexpr int K_NUM = 0xFF7F;
inline constexpr int K_DEL = 0xFFFF;
inline constexpr int K_F1 = 0xFFBE;
inline constexpr int K_F2 = 0xFFBF;
inline constexpr int K_F3 = 0xFFC0;
inline constexpr int K_F4 = 0xFFC1;
inline constexpr int K_F5 = 0xFFC2;
inline constexpr int K_F6 = 0xFFC3;
inline constexpr int K_F7 = 0xFFC4;
inline constexpr int K_F8 = 0xFFC5;
inline constexpr int K_F9 = 0xFFC6;
inline constexpr int K_F10 = 0xFFC7;
inline constexpr int K_F11 = 0xFFC8;
inline constexpr int K_F12 = 0xFFC9;
inline constexpr int K_LSHIFT = 0xFFE1;
inline constexpr int K_RSHIFT = 0xFFE2;
inline constexpr int K_LCTRL = 0xFFE3;
inline constexpr int K_RCTRL = 0xFFE4;
inline constexpr int K_CAPS = 0xFFE5;
inline constexpr int K_LALT = 0xFFE9;
inline constexpr int K_RALT = 0xFFEA;
inline constexpr int K_LSYS = 0xFFEB;
inline constexpr int K_RSYS = 0xFFEC;

inline constexpr int K_SHIFT_BIT = 0x10000000;
inline constexpr int K_CTRL_BIT = 0x20000000;
inline constexpr int K_ALT_BIT = 0x40000000;
inline constexpr int K_SYS_BIT = static_cast<int>(0x80000000u);

constexpr int XkeyShift(int c)
{
    return c | K_SHIFT_BIT;
}
constexpr int XkeyCtrl(int c)
{
    return c | K_CTRL_BIT;
}
constexpr int XkeyAlt(int c)
{
    return c | K_ALT_BIT;
}
constexpr int XkeySys(int c)
{
    return c | K_SYS_BIT;
}
constexpr int XkeyBase(int c)
{
    return c & 0x0FFFFFFF;
}
constexpr bool isShiftXkey(int c)
{
    return (c & K_SHIFT_BIT) != 0;
}
constexpr bool isCtrlXkey(int c)
{
    return (c & K_CTRL_BIT) != 0;
}
constexpr bool isAltXkey(int c)
{
    return (c & K_ALT_BIT) != 0;
}
constexpr bool isSysXkey(int c)
{
    return (c & K_SYS_BIT) != 0;
}
constexpr bool isPrint(int c)
{
    return c > 31 && c < 127;
}

// The toolkit key code of a Qt key event (0 for a bare modifier key that
// has no code). One function for K_ANY, the global hook and shortcut editors.
int keyCode(const QKeyEvent& event);
// The code of a Qt key with modifiers and the text it typed.
int keyCode(int qtKey, unsigned qtModifiers, std::u16string_view text);

// Mouse status text, 10 characters: index 0 'S' shift, 1 'C' control, 2-4
// '1' '2' '3' buttons held, 5 'D' second press of a double click, 6 'A' alt,
// 7 'Y' system key, 8-9 '4' '5'; blanks elsewhere.
std::string mouseStatus(unsigned qtButtons, unsigned qtModifiers, bool doubleClick);
inline bool isShift(const char* s)
{
    return s && s[0] == 'S';
}
inline bool isControl(const char* s)
{
    return s && s[1] == 'C';
}
inline bool isButton1(const char* s)
{
    return s && s[2] == '1';
}
inline bool isButton2(const char* s)
{
    return s && s[3] == '2';
}
inline bool isButton3(const char* s)
{
    return s && s[4] == '3';
}
inline bool isDouble(const char* s)
{
    return s && s[5] == 'D';
}
inline bool isAlt(const char* s)
{
    return s && s[6] == 'A';
}
inline bool isSys(const char* s)
{
    return s && s[7] == 'Y';
}

// ---- callbacks -----------------------------------------------------------
namespace detail {
template <class F> struct SignatureOf : SignatureOf<decltype(&F::operator())>
{
};
template <class R, class... A> struct SignatureOf<R (*)(A...)>
{
    using type = R(A...);
};
template <class R, class... A> struct SignatureOf<R(A...)>
{
    using type = R(A...);
};
template <class C, class R, class... A> struct SignatureOf<R (C::*)(A...) const>
{
    using type = R(A...);
};
template <class C, class R, class... A> struct SignatureOf<R (C::*)(A...)>
{
    using type = R(A...);
};
template <class C, class R, class... A> struct SignatureOf<R (C::*)(A...) const noexcept>
{
    using type = R(A...);
};
template <class R, class... A> struct SignatureOf<R (*)(A...) noexcept>
{
    using type = R(A...);
};
} // namespace detail

// One stored callback. It holds a std::function of exactly one of the
// shapes listed at the top; anything else fails to compile.
class Callback
{
public:
    using Variant = std::variant<
        std::monostate, std::function<int(Ihandle*)>, std::function<int(Ihandle*, int)>,
        std::function<int(Ihandle*, int, int)>, std::function<int(Ihandle*, int, int, int)>,
        std::function<int(Ihandle*, int, int, int, int)>,
        std::function<int(Ihandle*, int, int, int, int, int)>,
        std::function<int(Ihandle*, int, int, int, int, const char*)>,
        std::function<int(Ihandle*, int, int, const char*)>,
        std::function<int(Ihandle*, int, int, int, const char*)>,
        std::function<int(Ihandle*, float, int, int, const char*)>,
        std::function<int(Ihandle*, const char*, int, int)>,
        std::function<int(Ihandle*, int, const char*)>,
        std::function<int(Ihandle*, const char*, int, double, void*)>,
        std::function<int(Ihandle*, const char*, int, int, int)>,
        std::function<int(Ihandle*, const char*, int)>, std::function<int(Ihandle*, const char*)>,
        std::function<int(Ihandle*, Ihandle*, Ihandle*)>, std::function<int(Ihandle*, int*, int)>,
        std::function<int(int, int)>, std::function<int(float, int, int, const char*)>,
        std::function<int(Ihandle*, void*)>>;

    Callback() = default;
    Callback(std::nullptr_t) {}
    template <class F>
    requires(!std::is_same_v<std::decay_t<F>, Callback> &&
             !std::is_same_v<std::decay_t<F>, std::nullptr_t>) Callback(F&& f)
        : v_(std::function<typename detail::SignatureOf<std::decay_t<F>>::type>(std::forward<F>(f)))
    {
    }

    explicit operator bool() const { return v_.index() != 0; }
    template <class Sig> const std::function<Sig>* as() const
    {
        return std::get_if<std::function<Sig>>(&v_);
    }
    template <class Sig> bool is() const { return as<Sig>() != nullptr; }
    // Calls the callback when it has the shape Sig, else returns DEFAULT.
    template <class Sig, class... A> int call(A&&... a) const
    {
        auto f = as<Sig>();
        return f && *f ? (*f)(std::forward<A>(a)...) : DEFAULT;
    }

private:
    Variant v_;
};

// ---- the toolkit ---------------------------------------------------------
// Open makes the QApplication when there is none (argc/argv may be null)
// and returns NOERROR, or OPENED when already open.
int Open(int* argc = nullptr, char*** argv = nullptr);
// Destroys every element left, drops later posted messages.
void Close();
int MainLoop();
int MainLoopLevel();
int LoopStep();     // processes pending events once, without waiting
int LoopStepWait(); // waits for one event
void ExitLoop();    // ends the innermost toolkit loop
void Flush();       // processes pending events (posts may be delivered inside)

// ---- creation ------------------------------------------------------------
Ihandle* Create(std::string_view className); // any registered kind
Ihandle* Dialog(Ihandle* child = nullptr);
Ihandle* Vbox(std::initializer_list<Ihandle*> children = {});
Ihandle* Hbox(std::initializer_list<Ihandle*> children = {});
Ihandle* Fill();
Ihandle* Zbox(std::initializer_list<Ihandle*> children = {});
Ihandle* Split(Ihandle* first = nullptr, Ihandle* second = nullptr);
Ihandle* Expander(Ihandle* child = nullptr);
Ihandle* FlatTabs(std::initializer_list<Ihandle*> children = {});
Ihandle* ScrollBox(Ihandle* child = nullptr);
Ihandle* BackgroundBox(Ihandle* child = nullptr);
Ihandle* Frame(Ihandle* child = nullptr);
Ihandle* FlatFrame(Ihandle* child = nullptr);
Ihandle* GridBox(std::initializer_list<Ihandle*> children = {});
Ihandle* Radio(Ihandle* child = nullptr);
Ihandle* Label(const char* title = nullptr);
Ihandle* Button(const char* title = nullptr);
Ihandle* FlatButton(const char* title = nullptr);
Ihandle* Toggle(const char* title = nullptr);
Ihandle* FlatToggle(const char* title = nullptr);
Ihandle* Text();
Ihandle* MultiLine(); // a text with MULTILINE=YES
Ihandle* List();
Ihandle* FlatList();
Ihandle* FlatSeparator();
Ihandle* Val(const char* orientation = nullptr); // HORIZONTAL (default) or VERTICAL
Ihandle* Menu(std::initializer_list<Ihandle*> children = {});
Ihandle* Item(const char* title = nullptr);
Ihandle* Submenu(const char* title, Ihandle* menu);
Ihandle* Separator();
Ihandle* Timer();
Ihandle* Tree();
// Palette image: one byte per pixel, an index into the colours set as the
// attributes "0".."255". pixels holds width*height bytes (copied).
Ihandle* Image(int width, int height, const unsigned char* pixels);
Ihandle* ImageRGB(int width, int height, const unsigned char* pixels);
Ihandle* ImageRGBA(int width, int height, const unsigned char* pixels);
Ihandle* MessageDlg();
Ihandle* FileDlg();
Ihandle* FontDlg();
Ihandle* ColorDlg();

// Variadic forms: iup::Vbox(a, b, c).
template <class... T>
requires(sizeof...(T) > 0 && (std::is_convertible_v<T, Ihandle*> && ...)) Ihandle* Vbox(T... c)
{
    return Vbox({static_cast<Ihandle*>(c)...});
}
template <class... T>
requires(sizeof...(T) > 0 && (std::is_convertible_v<T, Ihandle*> && ...)) Ihandle* Hbox(T... c)
{
    return Hbox({static_cast<Ihandle*>(c)...});
}
template <class... T>
requires(sizeof...(T) > 0 && (std::is_convertible_v<T, Ihandle*> && ...)) Ihandle* Zbox(T... c)
{
    return Zbox({static_cast<Ihandle*>(c)...});
}
template <class... T>
requires(sizeof...(T) > 0 && (std::is_convertible_v<T, Ihandle*> && ...)) Ihandle* FlatTabs(T... c)
{
    return FlatTabs({static_cast<Ihandle*>(c)...});
}
template <class... T>
requires(sizeof...(T) > 0 && (std::is_convertible_v<T, Ihandle*> && ...)) Ihandle* GridBox(T... c)
{
    return GridBox({static_cast<Ihandle*>(c)...});
}
template <class... T>
requires(sizeof...(T) > 0 && (std::is_convertible_v<T, Ihandle*> && ...)) Ihandle* Menu(T... c)
{
    return Menu({static_cast<Ihandle*>(c)...});
}

// ---- simple boxes (modal) --------------------------------------------------
void Message(const char* title, const char* message);
void MessageError(Ihandle* parent, const char* message);
// Returns the chosen button (1..3), the last button when closed unchosen.
int MessageAlarm(Ihandle* parent, const char* title, const char* message, const char* buttons);
// Up to three buttons; returns 1..3, the last button given when closed.
int Alarm(const char* title, const char* message, const char* b1, const char* b2 = nullptr,
          const char* b3 = nullptr);

// ---- attributes ------------------------------------------------------------
// A null value unsets (and so inherits again).
void SetAttribute(Ihandle* ih, std::string_view name, const char* value);
void SetAttribute(Ihandle* ih, std::string_view name, const std::string& value);
void SetStrAttribute(Ihandle* ih, std::string_view name, const char* value);
void SetStrAttribute(Ihandle* ih, std::string_view name, const std::string& value);
void SetInt(Ihandle* ih, std::string_view name, int value);
void SetAttributeId(Ihandle* ih, std::string_view name, int id, const char* value);
void SetAttributeId(Ihandle* ih, std::string_view name, int id, const std::string& value);
void SetStrAttributeId(Ihandle* ih, std::string_view name, int id, const char* value);
void SetIntId(Ihandle* ih, std::string_view name, int id, int value);
// "A=1, B=2, C=\"x, y\"": names trimmed, a value may be quoted. Returns ih.
Ihandle* SetAttributes(Ihandle* ih, std::string_view list);
void ResetAttribute(Ihandle* ih, std::string_view name);
// Attributes that name an element (VALUE_HANDLE, PARENTDIALOG, MENU ...): the
// element gets a handle name when it has none and that name is stored.
void SetAttributeHandle(Ihandle* ih, std::string_view name, Ihandle* value);
Ihandle* GetAttributeHandle(Ihandle* ih, std::string_view name);

// The value, inherited or default when not set; "" when none.
std::string GetAttribute(Ihandle* ih, std::string_view name);
// As GetAttribute, but nullopt when nothing is set, inherited or default.
std::optional<std::string> GetAttributeOpt(Ihandle* ih, std::string_view name);
std::string GetAttributeId(Ihandle* ih, std::string_view name, int id);
// Numbers: YES/ON/TRUE read 1, NO/OFF/FALSE 0; "WxH", "a:b", "a,b" give
// the first number (GetInt2 the second); anything else 0.
int GetInt(Ihandle* ih, std::string_view name);
int GetInt2(Ihandle* ih, std::string_view name);
bool GetIntInt(Ihandle* ih, std::string_view name, int* a, int* b);
int GetIntId(Ihandle* ih, std::string_view name, int id);
double GetDouble(Ihandle* ih, std::string_view name);
std::string GetClassName(Ihandle* ih);

void SetGlobal(std::string_view name, const char* value);
void SetGlobal(std::string_view name, const std::string& value);
std::string GetGlobal(std::string_view name);

// ---- callbacks -------------------------------------------------------------
// Returns the previous callback. A null callback removes it.
Callback SetCallback(Ihandle* ih, std::string_view name, Callback cb);
Callback GetCallback(Ihandle* ih, std::string_view name);
// Global callbacks: GLOBALKEYPRESS_CB, GLOBALWHEEL_CB.
Callback SetFunction(std::string_view name, Callback cb);
Callback GetFunction(std::string_view name);

// ---- names and the element tree ------------------------------------------
// Handle names are global; a null ih removes the name. Returns the element
// that held the name before.
Ihandle* SetHandle(std::string_view name, Ihandle* ih);
Ihandle* GetHandle(std::string_view name);
std::string GetName(Ihandle* ih); // the last handle name given to ih
// The descendant of ih's dialog (or of ih when it has no dialog) whose NAME
// is name; also searches menus and the elements of a dialog's MENU.
Ihandle* GetDialogChild(Ihandle* ih, std::string_view name);
Ihandle* GetParent(Ihandle* ih);
Ihandle* GetDialog(Ihandle* ih);
Ihandle* GetChild(Ihandle* ih, int pos);
// The child after child; the first child when child is null.
Ihandle* GetNextChild(Ihandle* ih, Ihandle* child);
Ihandle* GetBrother(Ihandle* ih);
int GetChildPos(Ihandle* ih, Ihandle* child); // -1 when not a child
int GetChildCount(Ihandle* ih);
// Append returns parent, or null when the child cannot go there (a child
// that already has a parent, a full container, a null handle).
Ihandle* Append(Ihandle* parent, Ihandle* child);
// Inserts before refChild (at the start when refChild is null).
Ihandle* Insert(Ihandle* parent, Ihandle* refChild, Ihandle* child);
// Moves child under newParent before refChild (at the end when null).
int Reparent(Ihandle* child, Ihandle* newParent, Ihandle* refChild);
void Detach(Ihandle* child);
// Destroys ih and its subtree. Inside one of the subtree's own callbacks the
// element leaves the tree and its names at once and is freed when the
// callback returns.
void Destroy(Ihandle* ih);
bool IsAlive(Ihandle* ih);

// ---- showing -------------------------------------------------------------
int Map(Ihandle* ih);
void Unmap(Ihandle* ih);
void Refresh(Ihandle* ih);
void RefreshChildren(Ihandle* ih);
void Update(Ihandle* ih);
void UpdateChildren(Ihandle* ih);
void Redraw(Ihandle* ih, int children);
int Show(Ihandle* ih);
int ShowXY(Ihandle* ih, int x, int y);
int Hide(Ihandle* ih);
// Modal: a dialog runs its own loop until CLOSE or until it is hidden; a
// menu pops up and returns when closed; message/file/font/colour dialogs
// run and leave their results in attributes. All go through the responder.
int Popup(Ihandle* ih, int x, int y);
Ihandle* SetFocus(Ihandle* ih); // returns the element that had the focus
Ihandle* GetFocus();

// ---- posted messages -------------------------------------------------------
// A weak reference that any thread may hold; it never resolves to an element
// other than the one it was taken from.
struct Ref
{
    std::uint64_t serial = 0;
    explicit operator bool() const { return serial != 0; }
    friend bool operator==(Ref, Ref) = default;
};
Ref refOf(Ihandle* ih);  // any thread; an empty Ref for a dead element
Ihandle* resolve(Ref r); // GUI thread; null when destroyed
// Safe from any thread: s is copied now; delivered in order on the GUI
// thread to the element's POSTMESSAGE_CB; dropped when the element is gone
// or the toolkit closed.
void PostMessage(Ihandle* ih, const char* s, int i, double d, void* p);
void PostMessage(Ref ref, const char* s, int i, double d, void* p);
// Runs fn on the GUI thread in post order (for layer code and tests).
void PostToGui(std::function<void()> fn);
bool IsGuiThread();

// ---- the responder seam for modal popups -----------------------------------
enum class PopupKind { Message, File, Font, Color, Menu, Dialog };

// What would be shown.
struct PopupRequest
{
    PopupKind kind = PopupKind::Message;
    Ihandle* element = nullptr; // the dialog element or menu; null for boxes
    std::string title;
    std::string text;                      // message text
    std::string dialogType;                // DIALOGTYPE (message: ERROR ..., file: OPEN ...)
    std::string buttons;                   // BUTTONS of a message, "OK" for plain boxes
    std::vector<std::string> buttonTitles; // Alarm's own button texts
    int buttonDefault = 1;
    std::string directory, file, extFilter; // file dialogs
    bool multipleFiles = false;
    std::string value; // initial font text or colour
    int x = 0, y = 0;  // the position asked for
};

// The answer. Fields that do not belong to the request's kind are ignored.
struct PopupAnswer
{
    bool real = false;              // show the real modal instead of answering
    int button = 0;                 // message: 1..3; 0 = closed without choosing
    std::vector<std::string> files; // file dialog: full paths; empty = cancel
    int filterUsed = 1;
    std::string value;       // font text or "r g b"; empty = cancel
    Ihandle* item = nullptr; // menu: the item to activate; null = dismissed
    // Dialog: runs inside the dialog's modal loop once it is shown; the loop
    // then ends unless run returns CONTINUE (the test then ends it by a
    // callback returning CLOSE, by hiding the dialog, or by ExitLoop).
    // Without run (and without real) Popup returns at once, not shown.
    std::function<int(Ihandle*)> run;
};

using PopupResponder = std::function<PopupAnswer(const PopupRequest&)>;
// Installs the responder (an empty one restores the real modals); returns
// the previous one.
PopupResponder setPopupResponder(PopupResponder responder);

// Installs a responder for one scope.
class ScopedResponder
{
public:
    explicit ScopedResponder(PopupResponder r) : old_(setPopupResponder(std::move(r))) {}
    ~ScopedResponder() { setPopupResponder(std::move(old_)); }
    ScopedResponder(const ScopedResponder&) = delete;
    ScopedResponder& operator=(const ScopedResponder&) = delete;

private:
    PopupResponder old_;
};

// ---- positions and trees ----------------------------------------------------
// The item under x, y (the element's own coordinates, as BUTTON_CB gives
// them): a tree's node id, a list's 1-based item, a tab's position, a
// text's character position; -1 when none.
int ConvertXYToPos(Ihandle* ih, int x, int y);
// A pointer kept with a tree node (moves with it, given to NODEREMOVED_CB).
int TreeSetUserId(Ihandle* tree, int id, void* userid);
void* TreeGetUserId(Ihandle* tree, int id);
int TreeGetId(Ihandle* tree, void* userid); // -1 when no node holds it
// Every node's pointer in id order: one pass for code that looks for many.
std::vector<void*> TreeGetUserIds(Ihandle* tree);
// Titles read from what the user ids point at, in place of a copy in every node: a
// node given no title of its own (or the one the source gives) shows, and reads as
// TITLE, the source's text for its user id. The source must stay valid for every
// user id the tree holds.
void TreeSetTitleSource(Ihandle* tree, std::function<std::string(void* userid)> source);

// ---- access for layer extensions -------------------------------------------
QWidget* widgetOf(Ihandle* ih);           // null for elements without a widget
QObject* objectOf(Ihandle* ih);           // the widget, QAction or QTimer
Ihandle* handleOf(const QObject* object); // the element of a widget or action
// The pixels of an image element, or of the image with that handle name.
QImage imageOf(Ihandle* image);
QImage imageByName(std::string_view name);

} // namespace iup
