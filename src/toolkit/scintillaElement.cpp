// The editor element: attributes mapped onto Scintilla messages, Scintilla
// notifications and widget input turned into the layer's callbacks.
#include "toolkit/scintillaElement.h"

#include "toolkit/element.h"
#include "toolkit/internal.h"
#include "toolkit/screens.h"

#include <QAccessible>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QUrl>
#include <QWheelEvent>
#include <Qsci/qsciscintillabase.h>
#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

namespace iup {

namespace {

using SB = QsciScintillaBase;

// ---- value helpers -------------------------------------------------------------------
std::string upper(std::string_view s)
{
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // the bytes of UTF-8 characters would be where char is signed.
    std::string r(s);
    for (auto& c : r)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return r;
}

const char* str(const char* v)
{
    return v ? v : "";
}

// Scintilla keeps red in the lowest byte. Red 255, green 128, blue 0 gives 255 + 128 * 256 =
// 33023. Null or unreadable colours give no value, and most setters then leave the old colour
// alone.
std::optional<long> toBgr(const char* v)
{
    if (!v) return std::nullopt;
    auto c = parseColor(v);
    if (!c) return std::nullopt;
    return static_cast<long>(c->red() | (c->green() << 8) | (c->blue() << 16));
}

// The inverse of toBgr, as decimal red, green and blue: 33023 gives "255 128 0".
std::string fromBgr(long c)
{
    return std::to_string(c & 0xFF) + " " + std::to_string((c >> 8) & 0xFF) + " " +
           std::to_string((c >> 16) & 0xFF);
}

std::string yesNo(long b)
{
    return b ? "YES" : "NO";
}

// No value for null or for text that is not a number, so a setter can tell "nothing usable" from
// 0.
std::optional<long> toLong(const char* v)
{
    if (!v) return std::nullopt;
    auto n = parseInt(v);
    if (!n) return std::nullopt;
    return *n;
}

// "a:b", "a,b" or "a b".
std::optional<std::pair<long, long>> twoNumbers(const char* v)
{
    if (!v) return std::nullopt;
    std::string_view s(v);
    auto sep = s.find_first_of(":,");
    // Blanks are tried as the separator only when there is neither a colon nor a comma. The search
    // starts after leading blanks, so that they are not taken for the separator themselves.
    if (sep == std::string_view::npos) sep = s.find(' ', s.find_first_not_of(' '));
    if (sep == std::string_view::npos) return std::nullopt;
    auto a = parseInt(s.substr(0, sep));
    auto b = parseInt(s.substr(sep + 1));
    // Both halves must be numbers: "10:20" gives 10 and 20, while "10:" gives nothing.
    if (!a || !b) return std::nullopt;
    return std::pair<long, long>{*a, *b};
}

// One row of the tables that translate attribute words to engine values and back. Several names
// may share a value.
struct Named
{
    const char* name;
    long value;
};

// The names are compared in upper case, so the table must be written in upper case. A number is
// accepted as it is, even when the table does not list it, so engine values without a name stay
// reachable.
std::optional<long> lookup(const char* v, std::initializer_list<Named> table)
{
    if (!v) return std::nullopt;
    std::string u = upper(v);
    for (const Named& n : table)
        if (u == n.name) return n.value;
    if (auto n = parseInt(u)) return *n;
    return std::nullopt;
}

// The first row with the value wins, so the order of the rows decides which of several names is
// read back. A value without a name is given as a number, which lookup reads again.
std::string nameOf(long value, std::initializer_list<Named> table)
{
    for (const Named& n : table)
        if (n.value == value) return n.name;
    return std::to_string(value);
}

// At namespace scope the array behind an initializer_list lives as long as the list, so these
// tables can be handed around by value without copying the rows.
const std::initializer_list<Named> kMarkerSymbols = {
    {"CIRCLE", SB::SC_MARK_CIRCLE},
    {"ROUNDRECT", SB::SC_MARK_ROUNDRECT},
    {"ARROW", SB::SC_MARK_ARROW},
    {"SMALLRECT", SB::SC_MARK_SMALLRECT},
    {"SHORTARROW", SB::SC_MARK_SHORTARROW},
    {"EMPTY", SB::SC_MARK_EMPTY},
    {"ARROWDOWN", SB::SC_MARK_ARROWDOWN},
    {"MINUS", SB::SC_MARK_MINUS},
    {"PLUS", SB::SC_MARK_PLUS},
    {"VLINE", SB::SC_MARK_VLINE},
    {"LCORNER", SB::SC_MARK_LCORNER},
    {"TCORNER", SB::SC_MARK_TCORNER},
    {"BOXPLUS", SB::SC_MARK_BOXPLUS},
    {"BOXPLUSCONNECTED", SB::SC_MARK_BOXPLUSCONNECTED},
    {"BOXMINUS", SB::SC_MARK_BOXMINUS},
    {"BOXMINUSCONNECTED", SB::SC_MARK_BOXMINUSCONNECTED},
    {"LCORNERCURVE", SB::SC_MARK_LCORNERCURVE},
    {"TCORNERCURVE", SB::SC_MARK_TCORNERCURVE},
    {"CIRCLEPLUS", SB::SC_MARK_CIRCLEPLUS},
    {"CIRCLEPLUSCONNECTED", SB::SC_MARK_CIRCLEPLUSCONNECTED},
    {"CIRCLEMINUS", SB::SC_MARK_CIRCLEMINUS},
    {"CIRCLEMINUSCONNECTED", SB::SC_MARK_CIRCLEMINUSCONNECTED},
    {"BACKGROUND", SB::SC_MARK_BACKGROUND},
    {"DOTDOTDOT", SB::SC_MARK_DOTDOTDOT},
    {"ARROWS", SB::SC_MARK_ARROWS},
    {"PIXMAP", SB::SC_MARK_PIXMAP},
    {"FULLRECT", SB::SC_MARK_FULLRECT},
    {"LEFTRECT", SB::SC_MARK_LEFTRECT},
    {"AVAILABLE", SB::SC_MARK_AVAILABLE},
    {"UNDERLINE", SB::SC_MARK_UNDERLINE},
    {"RGBAIMAGE", SB::SC_MARK_RGBAIMAGE},
    {"BOOKMARK", SB::SC_MARK_BOOKMARK},
};

// The left side of MARKERDEFINE: names for the markers of the fold margin. A plain marker number
// works there too.
const std::initializer_list<Named> kMarkerNumbers = {
    {"FOLDEREND", SB::SC_MARKNUM_FOLDEREND},
    {"FOLDEROPENMID", SB::SC_MARKNUM_FOLDEROPENMID},
    {"FOLDERMIDTAIL", SB::SC_MARKNUM_FOLDERMIDTAIL},
    {"FOLDERTAIL", SB::SC_MARKNUM_FOLDERTAIL},
    {"FOLDERSUB", SB::SC_MARKNUM_FOLDERSUB},
    {"FOLDER", SB::SC_MARKNUM_FOLDER},
    {"FOLDEROPEN", SB::SC_MARKNUM_FOLDEROPEN},
};

const std::initializer_list<Named> kIndicatorStyles = {
    {"PLAIN", SB::INDIC_PLAIN},
    {"SQUIGGLE", SB::INDIC_SQUIGGLE},
    {"TT", SB::INDIC_TT},
    {"DIAGONAL", SB::INDIC_DIAGONAL},
    {"STRIKE", SB::INDIC_STRIKE},
    {"HIDDEN", SB::INDIC_HIDDEN},
    {"BOX", SB::INDIC_BOX},
    {"ROUNDBOX", SB::INDIC_ROUNDBOX},
    {"STRAIGHTBOX", SB::INDIC_STRAIGHTBOX},
    {"DASH", SB::INDIC_DASH},
    {"DOTS", SB::INDIC_DOTS},
    {"SQUIGGLELOW", SB::INDIC_SQUIGGLELOW},
    {"DOTBOX", SB::INDIC_DOTBOX},
    {"SQUIGGLEPIXMAP", SB::INDIC_SQUIGGLEPIXMAP},
    {"COMPOSITIONTHICK", SB::INDIC_COMPOSITIONTHICK},
    {"COMPOSITIONTHIN", SB::INDIC_COMPOSITIONTHIN},
    {"FULLBOX", SB::INDIC_FULLBOX},
    {"TEXTFORE", SB::INDIC_TEXTFORE},
    {"POINT", SB::INDIC_POINT},
    {"POINTCHARACTER", SB::INDIC_POINTCHARACTER},
    {"GRADIENT", SB::INDIC_GRADIENT},
    {"GRADIENTCENTRE", SB::INDIC_GRADIENTCENTRE},
};

const std::initializer_list<Named> kMarginTypes = {
    {"SYMBOL", SB::SC_MARGIN_SYMBOL},   {"NUMBER", SB::SC_MARGIN_NUMBER},
    {"BACKGROUND", SB::SC_MARGIN_BACK}, {"FOREGROUND", SB::SC_MARGIN_FORE},
    {"TEXT", SB::SC_MARGIN_TEXT},       {"RTEXT", SB::SC_MARGIN_RTEXT},
    {"COLOUR", SB::SC_MARGIN_COLOUR},
};

// "NONE" stands before "NO" and "WORD" before "YES" because nameOf returns the first match: a mode
// set as "YES" reads back as "WORD".
const std::initializer_list<Named> kWrapModes = {
    {"NONE", SB::SC_WRAP_NONE}, {"NO", SB::SC_WRAP_NONE},   {"WORD", SB::SC_WRAP_WORD},
    {"YES", SB::SC_WRAP_WORD},  {"CHAR", SB::SC_WRAP_CHAR}, {"WHITESPACE", SB::SC_WRAP_WHITESPACE},
};

const std::initializer_list<Named> kGuides = {
    {"NONE", SB::SC_IV_NONE},
    {"REAL", SB::SC_IV_REAL},
    {"LOOKFORWARD", SB::SC_IV_LOOKFORWARD},
    {"LOOKBOTH", SB::SC_IV_LOOKBOTH},
};

const std::initializer_list<Named> kAnnotationModes = {
    {"HIDDEN", SB::ANNOTATION_HIDDEN},
    {"STANDARD", SB::ANNOTATION_STANDARD},
    {"BOXED", SB::ANNOTATION_BOXED},
    {"INDENTED", SB::ANNOTATION_INDENTED},
};

const std::initializer_list<Named> kEolModes = {
    {"CRLF", SB::SC_EOL_CRLF},
    {"CR", SB::SC_EOL_CR},
    {"LF", SB::SC_EOL_LF},
};

const std::initializer_list<Named> kWhitespace = {
    {"INVISIBLE", SB::SCWS_INVISIBLE},
    {"VISIBLEALWAYS", SB::SCWS_VISIBLEALWAYS},
    {"VISIBLEAFTERINDENT", SB::SCWS_VISIBLEAFTERINDENT},
};

const std::initializer_list<Named> kEdgeModes = {
    {"NONE", SB::EDGE_NONE},
    {"LINE", SB::EDGE_LINE},
    {"BACKGROUND", SB::EDGE_BACKGROUND},
};

// Words separated by anything that is not a letter or an underscore.
long flagWords(const char* v, std::initializer_list<Named> table)
{
    // "MATCHCASE | WHOLEWORD" gives the two flag bits together. Digits and punctuation only
    // separate, words missing from the table are ignored, and null or empty text gives 0.
    long r = 0;
    std::string s = upper(str(v));
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && !(std::isalpha(static_cast<unsigned char>(s[i])) || s[i] == '_'))
            ++i;
        std::size_t j = i;
        while (j < s.size() && (std::isalpha(static_cast<unsigned char>(s[j])) || s[j] == '_'))
            ++j;
        // At the end of the text the word may be empty, which matches no row.
        std::string w = s.substr(i, j - i);
        for (const Named& n : table)
            if (w == n.name) r |= n.value;
        i = j;
    }
    return r;
}

// Used in both directions: the SEARCHFLAGS getter joins these names with " | ", and flagWords can
// read that form again.
const std::initializer_list<Named> kSearchFlags = {
    {"MATCHCASE", SB::SCFIND_MATCHCASE}, {"WHOLEWORD", SB::SCFIND_WHOLEWORD},
    {"WORDSTART", SB::SCFIND_WORDSTART}, {"REGEXP", SB::SCFIND_REGEXP},
    {"POSIX", SB::SCFIND_POSIX},
};

const std::initializer_list<Named> kFoldFlags = {
    {"LINEBEFORE_EXPANDED", SB::SC_FOLDFLAG_LINEBEFORE_EXPANDED},
    {"LINEBEFORE_CONTRACTED", SB::SC_FOLDFLAG_LINEBEFORE_CONTRACTED},
    {"LINEAFTER_EXPANDED", SB::SC_FOLDFLAG_LINEAFTER_EXPANDED},
    {"LINEAFTER_CONTRACTED", SB::SC_FOLDFLAG_LINEAFTER_CONTRACTED},
    {"LEVELNUMBERS", SB::SC_FOLDFLAG_LEVELNUMBERS},
    {"LINESTATE", SB::SC_FOLDFLAG_LINESTATE},
};

// ---- the element's state ---------------------------------------------------------------
class SciData : public ElementData
{
public:
    // The caret position last reported to CARET_CB or moved there by code.
    long lastCaret = 0;
    long lastTold = 0; // the caret last told to CARET_CB or CARETMOVED_CB
    // True while a caret check waits in the event loop, so that a burst of events leads to one
    // check.
    bool caretQueued = false;
    // The line found by the last MARKERNEXT or MARKERPREVIOUS, or -1. These are setters and cannot
    // return a result, so LASTMARKERFOUND reads it from here.
    long lastMarkerFound = -1;
    // SCI_RGBAIMAGESETWIDTH/HEIGHT, for the raw images that follow.
    int rgbaWidth = 0, rgbaHeight = 0;
};

class SciWidget;

SciWidget* widgetFor(Ihandle* ih);

// The modification events the callbacks are made from: only those sent
// before a change. For the ones sent after it this build of the control
// first counts the characters from the start of the text to the change (its
// accessibility report, made whether or not anyone listens), which makes
// every edit cost the length of the text before it.
constexpr unsigned long kModEvents =
    SB::SC_MOD_INSERTCHECK | SB::SC_MOD_BEFOREINSERT | SB::SC_MOD_BEFOREDELETE;

// Values the screens cannot show, before they reach the engine: a font or a
// line spacing taller than a screen, and a list or tip whose place lies on no
// screen (the engine reads the geometry of the screen there, and there is
// none). False: the message is dropped.
bool fitToScreens(const SB& w, unsigned msg, std::uintptr_t& wParam, std::intptr_t& lParam)
{
    switch (msg) {
    case SB::SCI_STYLESETSIZE:
        // The clamp comes before the cast, so that a huge value cannot wrap around when it is
        // narrowed to int.
        lParam =
            screens::fitFontPoints(static_cast<int>(std::clamp<std::intptr_t>(lParam, 1, 1 << 20)));
        return true;
    case SB::SCI_STYLESETSIZEFRACTIONAL:
        // This message counts in hundredths of a point. The size is fitted in whole points: 1250
        // becomes 12 and, if 12 points fit, goes on as 1200.
        lParam = 100L * screens::fitFontPoints(
                            static_cast<int>(std::clamp<std::intptr_t>(lParam / 100, 1, 1 << 20)));
        return true;
    case SB::SCI_SETEXTRAASCENT:
    case SB::SCI_SETEXTRADESCENT: {
        const std::intptr_t limit = screens::fontPixelLimit();
        // The value travels unsigned but may be negative, so it is read as signed and limited on
        // both sides.
        wParam = static_cast<std::uintptr_t>(
            std::clamp(static_cast<std::intptr_t>(wParam), -limit, limit));
        return true;
    }
    case SB::SCI_AUTOCSHOW:
    case SB::SCI_USERLISTSHOW:
    case SB::SCI_CALLTIPSHOW: {
        // A user list opens at the caret. A completion list opens where the typed part began: with
        // the caret at 100 and 3 bytes typed, at 97. A call tip names its own position.
        long pos = w.SendScintilla(SB::SCI_GETCURRENTPOS);
        if (msg == SB::SCI_AUTOCSHOW) pos -= static_cast<long>(wParam);
        if (msg == SB::SCI_CALLTIPSHOW) pos = static_cast<long>(wParam);
        // The position comes from the caller and may lie outside the text.
        pos = std::clamp(pos, 0L, w.SendScintilla(SB::SCI_GETLENGTH));
        const QPoint at(static_cast<int>(w.SendScintilla(SB::SCI_POINTXFROMPOSITION, 0UL, pos)),
                        static_cast<int>(w.SendScintilla(SB::SCI_POINTYFROMPOSITION, 0UL, pos)));
        return screens::holds(w.viewport()->mapToGlobal(at));
    }
    default:
        return true;
    }
}

// The engine control with the layer's bookkeeping around it. Changes are recorded while the engine
// works and their callbacks run when no call into it is under way, APPEND texts are gathered for
// one insertion, and wrapping is kept from the engine until a line could need it. Callbacks may
// destroy the element or the widget, so code that runs after one checks again.
class SciWidget : public QsciScintillaBase
{
public:
    explicit SciWidget(Ihandle* ih) : ref_{ih->serial}
    {
        // With this code page positions and lengths are byte counts of UTF-8 text, which the rest
        // of the layer relies on.
        SendScintilla(SCI_SETCODEPAGE, SC_CP_UTF8);
        SendScintilla(SCI_USEPOPUP, 0L);
        // Text changes only: style, fold and marker changes would each be
        // a notification, hundreds of thousands while a big file is lexed.
        SendScintilla(SCI_SETMODEVENTMASK, kModEvents);
        // Without tracking Qt reports mouse moves only while a button is held.
        viewport()->setMouseTracking(true);
        connectNotifications();
        detail::installEditorAccessibility();
    }

    // Resolved from the serial each time instead of kept as a pointer, so an element that was
    // destroyed gives null and not a dangling address.
    Ihandle* element() const { return resolve(ref_); }
    // Text changes made so far, by the user or by code, undo and redo included.
    unsigned long edits() const { return edits_; }
    SciData* data() const
    {
        Ihandle* ih = element();
        return ih ? ih->dataAs<SciData>() : nullptr;
    }

    // Every call into the engine from the layer. The callbacks of a change
    // (and a save-point callback, which may change the text: the engine does
    // not survive that while it is still inside the change) wait until the
    // outermost call into this control has returned.
    template <class... A> long SendScintilla(A&&... a) const
    {
        // The wrap mode and the horizontal scroll bar belong to this class: wrapMessage answers
        // those messages and the engine does not see them. The other messages go on to the engine.
        if constexpr (sizeof...(A) > 0)
            if (auto r = wrapMessage(a...)) return *r;
        // While the depth is above 0 the engine is somewhere in the middle of a call. Callbacks
        // started then could change the text under it.
        ++engineDepth_;
        long r = SB::SendScintilla(std::forward<A>(a)...);
        // After the call, since it is the new fonts, tabs or margins that the next wrap check has
        // to measure.
        if constexpr (sizeof...(A) > 0) noteLayout(a...);
        // Calls made inside callbacks or notifications nest, and only the one that brings the
        // depth back to 0 delivers. This can run user callbacks, so the element may be gone when
        // the call returns.
        if (--engineDepth_ == 0) deliverChanges();
        return r;
    }
    long send(unsigned msg, unsigned long w = 0, long l = 0) const
    {
        return SendScintilla(msg, w, l);
    }
    long pos() const { return send(SCI_GETCURRENTPOS); }

    // A caret move that code made is not reported.
    void absorbCaretMove(long before)
    {
        // Only lastCaret is updated, not lastTold. With the caret moved by code from 10 to 40, the
        // next check finds 40 equal to lastCaret but not to lastTold and fires CARETMOVED_CB
        // instead of CARET_CB.
        long after = pos();
        if (after != before) {
            if (SciData* d = data()) d->lastCaret = after;
        }
    }

    // Runs the caret check from the event loop: never inside paint, and
    // after Scintilla has finished with the event that moved the caret.
    void queueCaretCheck()
    {
        SciData* d = data();
        if (!d || d->caretQueued) return;
        d->caretQueued = true;
        // The widget is the context of the queued call, so Qt drops the call if the widget is
        // deleted first.
        QMetaObject::invokeMethod(
            this, [this] { caretCheck(); }, Qt::QueuedConnection);
    }

    void caretCheck()
    {
        Ihandle* ih = element();
        SciData* d = data();
        if (!ih || !d) return;
        // Cleared before the callback, so that a caret move made inside it can queue a check of
        // its own.
        d->caretQueued = false;
        long p = pos();
        // Compared with what was told last, so moves that cancel out before the check runs are not
        // reported.
        if (p == d->lastTold) return;
        // A move made by code is told apart: CARETMOVED_CB, not CARET_CB.
        const char* cb = p == d->lastCaret ? "CARETMOVED_CB" : "CARET_CB";
        // Both are updated before the callback runs, because a check started from inside it would
        // otherwise report the same move again.
        d->lastCaret = d->lastTold = p;
        long line = send(SCI_LINEFROMPOSITION, static_cast<unsigned long>(p));
        long col = send(SCI_GETCOLUMN, static_cast<unsigned long>(p));
        fire<int(Ihandle*, int, int, int)>(ih, cb, ih, static_cast<int>(line),
                                           static_cast<int>(col), static_cast<int>(p));
    }

protected:
    // User input reaches the engine here (the viewport's events too).
    bool event(QEvent* e) override
    {
        // A deferred delete ends the widget inside SB::event.
        if (e->type() == QEvent::DeferredDelete) return SB::event(e);
        // Handling an event can run callbacks that delete this widget. The guarded pointer then
        // turns null, and no member is touched any more.
        QPointer<SciWidget> self(this);
        if (e->type() != QEvent::Paint) flushAppends(); // the next paint shows them
        ++engineDepth_;
        bool r = SB::event(e);
        // The order of the test matters: the depth is a member and may be lowered only if the
        // widget still exists.
        if (self && --engineDepth_ == 0) deliverChanges();
        return r;
    }
    bool viewportEvent(QEvent* e) override
    {
        QPointer<SciWidget> self(this);
        if (e->type() != QEvent::Paint) flushAppends();
        ++engineDepth_;
        bool r = SB::viewportEvent(e);
        // A new width can make lines too wide for the text area. This only marks the check as due;
        // it runs in deliverChanges, once the depth is back at 0.
        if (self && e->type() == QEvent::Resize) layoutChanged(false);
        if (self && --engineDepth_ == 0) deliverChanges();
        return r;
    }

    // K_ANY, BUTTON_CB, MOTION_CB, WHEEL_CB and the focus callbacks come
    // from the layer's input filter before these run; an IGNORE there never
    // gets here.
    void keyPressEvent(QKeyEvent* e) override
    {
        // The insert check of the engine does not carry the text, so what the key will insert is
        // worked out beforehand and left for modified to pick up.
        candidate_ = typedText(e);
        spaces_ = e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab;
        QsciScintillaBase::keyPressEvent(e);
        // Cleared straight away: a later insertion of the same length would otherwise be reported
        // with the text of this key.
        candidate_.reset();
        spaces_ = false;
        queueCaretCheck();
    }

    void inputMethodEvent(QInputMethodEvent* e) override
    {
        // Text composed by an input method arrives here and not as a key press. The committed
        // string is what the engine will insert.
        candidate_ = e->commitString().toStdString();
        QsciScintillaBase::inputMethodEvent(e);
        candidate_.reset();
        queueCaretCheck();
    }

    // The middle button never pastes the X selection.
    void mousePressEvent(QMouseEvent* e) override
    {
        // A click inserts nothing that was typed, so no earlier guess may survive into it.
        candidate_.reset();
        if (e->button() == Qt::MiddleButton) return e->accept();
        QsciScintillaBase::mousePressEvent(e);
        queueCaretCheck();
    }

    void mouseDoubleClickEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::MiddleButton) return e->accept();
        QsciScintillaBase::mouseDoubleClickEvent(e);
        queueCaretCheck();
    }

    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::MiddleButton) return e->accept();
        QsciScintillaBase::mouseReleaseEvent(e);
        queueCaretCheck();
    }

    // Ctrl and the wheel zoom, as on other platforms' editors; WHEEL_CB has
    // already seen the turn.
    void wheelEvent(QWheelEvent* e) override
    {
        if (e->modifiers() & Qt::ControlModifier) {
            // Qt counts 120 per notch of the wheel: 240 zooms in twice and -120 zooms out once.
            // The zoom goes through send, so the wrap check learns of the new glyph widths.
            int steps = e->angleDelta().y() / 120;
            for (; steps > 0; --steps)
                send(SCI_ZOOMIN);
            for (; steps < 0; ++steps)
                send(SCI_ZOOMOUT);
            e->accept();
            return;
        }
        QsciScintillaBase::wheelEvent(e);
    }

    // The editor's menus come from BUTTON_CB.
    void contextMenuEvent(QContextMenuEvent* e) override { e->accept(); }

    void dragEnterEvent(QDragEnterEvent* e) override
    {
        // A drag of local files is taken for DROPFILES_CB. Other drags, such as text, are left to
        // the engine.
        if (takesFiles(e->mimeData())) {
            e->acceptProposedAction();
            return;
        }
        QsciScintillaBase::dragEnterEvent(e);
    }

    void dragMoveEvent(QDragMoveEvent* e) override
    {
        // Qt asks again while the pointer moves, so the drag has to be accepted here on the same
        // terms as on entry.
        if (takesFiles(e->mimeData())) {
            e->acceptProposedAction();
            return;
        }
        QsciScintillaBase::dragMoveEvent(e);
    }

    void dropEvent(QDropEvent* e) override
    {
        Ihandle* ih = element();
        if (!ih || !takesFiles(e->mimeData())) {
            // Dropped text is inserted by the engine, so it serves as the guess for the insert
            // check, like typed text.
            if (e->mimeData()) candidate_ = e->mimeData()->text().toStdString();
            QsciScintillaBase::dropEvent(e);
            candidate_.reset();
            return;
        }
        e->acceptProposedAction();
        // The paths are copied out of the event before the first callback runs, since a callback
        // can do anything, including destroying the element.
        std::vector<std::string> files;
        for (const QUrl& u : e->mimeData()->urls())
            if (u.isLocalFile()) files.push_back(u.toLocalFile().toStdString());
        QPoint p = e->position().toPoint();
        // Tells the callback how many files are still to come: for three files it receives 2, 1
        // and 0, so 0 marks the last.
        int left = static_cast<int>(files.size());
        for (const std::string& f : files) {
            --left;
            int r = fire<int(Ihandle*, const char*, int, int, int)>(ih, "DROPFILES_CB", ih,
                                                                    f.c_str(), left, p.x(), p.y());
            // IGNORE skips the remaining files. So does the end of the element, which the next
            // call would need.
            if (r == IGNORE || !element()) break;
        }
    }

private:
    // The line end the engine inserts for Enter in its present mode. The guess has to match it
    // byte for byte, because modified compares lengths.
    std::string eol() const
    {
        switch (send(SCI_GETEOLMODE)) {
        case SC_EOL_CRLF:
            return "\r\n";
        case SC_EOL_CR:
            return "\r";
        default:
            return "\n";
        }
    }

    // What a key inserts, as far as it can be told before the engine acts.
    std::optional<std::string> typedText(QKeyEvent* e) const
    {
        if (e->matches(QKeySequence::Paste)) {
            std::string t = QGuiApplication::clipboard()->text().toStdString();
            // With this option on, the engine rewrites pasted line ends to its own mode. The same
            // is done here, or the length of the guess would differ from that of the real
            // insertion.
            if (!send(SCI_GETPASTECONVERTENDINGS)) return t;
            std::string r, nl = eol();
            for (std::size_t i = 0; i < t.size(); ++i) {
                if (t[i] == '\r' || t[i] == '\n') {
                    // A carriage return with a line feed is one line end, not two: "a\r\nb" in LF
                    // mode becomes "a\nb", 3 bytes long.
                    if (t[i] == '\r' && i + 1 < t.size() && t[i + 1] == '\n') ++i;
                    r += nl;
                } else {
                    r += t[i];
                }
            }
            return r;
        }
        switch (e->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return eol();
        case Qt::Key_Tab:
            // Where the engine inserts several blanks instead, the length does not match this
            // guess and modified falls back on spaces_.
            return std::string("\t");
        default:
            break;
        }
        // With these held a key is a command, not a character.
        if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
            return std::nullopt;
        QString t = e->text();
        // Keys such as Backspace carry a control character or no text at all, and insert nothing.
        if (t.isEmpty() || !t[0].isPrint()) return std::nullopt;
        return t.toStdString();
    }

    bool takesFiles(const QMimeData* m) const
    {
        Ihandle* ih = element();
        if (!ih || !m || !m->hasUrls()) return false;
        // Files are taken only when the element asks for them. Otherwise, and for links without a
        // local file among them, the drag goes to the engine.
        if (!isYes(GetAttribute(ih, "DROPFILESTARGET"))) return false;
        const auto urls = m->urls();
        return std::any_of(urls.begin(), urls.end(), [](const QUrl& u) { return u.isLocalFile(); });
    }

    // The notification does not name a button, so the status is built for the left one, with the
    // engine's modifier bits translated to Qt's.
    std::string status(int scmod) const
    {
        unsigned mods = 0;
        if (scmod & SCMOD_SHIFT) mods |= Qt::ShiftModifier;
        if (scmod & SCMOD_CTRL) mods |= Qt::ControlModifier;
        if (scmod & SCMOD_ALT) mods |= Qt::AltModifier;
        return mouseStatus(Qt::LeftButton, mods, false);
    }

    // The signals are emitted from inside the engine, often in the middle of a call. Changes, save
    // points and caret moves are therefore only recorded or queued here, while clicks, dwelling,
    // zoom and list events fire at once, and only when code did not cause them.
    void connectNotifications()
    {
        connect(this, &SB::SCN_MODIFIED, this,
                [this](int position, int type, const char*, int length, int, int, int, int, int,
                       int) { modified(position, type, length); });
        connect(this, &SB::SCN_SAVEPOINTREACHED, this, [this] { savePoint(1); });
        connect(this, &SB::SCN_SAVEPOINTLEFT, this, [this] { savePoint(0); });
        connect(this, &SB::SCN_UPDATEUI, this, [this](int) {
            // An assistive tool is told at once. The callback waits for the event loop, because
            // this notification also comes while the control is painting.
            detail::editorCaretMoved(this);
            queueCaretCheck();
        });
        connect(this, &SB::SCN_MARGINCLICK, this, [this](int position, int mods, int margin) {
            Ihandle* ih = userElement();
            if (!ih) return;
            long line = send(SCI_LINEFROMPOSITION, static_cast<unsigned long>(position));
            std::string s = status(mods);
            fire<int(Ihandle*, int, int, const char*)>(ih, "MARGINCLICK_CB", ih, margin,
                                                       static_cast<int>(line), s.c_str());
        });
        connect(this, &SB::SCN_HOTSPOTCLICK, this, [this](int position, int mods) {
            Ihandle* ih = userElement();
            if (!ih) return;
            long line = send(SCI_LINEFROMPOSITION, static_cast<unsigned long>(position));
            long col = send(SCI_GETCOLUMN, static_cast<unsigned long>(position));
            std::string s = status(mods);
            fire<int(Ihandle*, int, int, int, const char*)>(ih, "HOTSPOTCLICK_CB", ih, position,
                                                            static_cast<int>(line),
                                                            static_cast<int>(col), s.c_str());
        });
        // The first number tells the two dwell events apart: 1 when the mouse comes to rest, 0
        // when the rest ends.
        connect(this, &SB::SCN_DWELLSTART, this, [this](int position, int x, int y) {
            if (Ihandle* ih = userElement())
                fire<int(Ihandle*, int, int, int, int)>(ih, "DWELL_CB", ih, 1, position, x, y);
        });
        connect(this, &SB::SCN_DWELLEND, this, [this](int position, int x, int y) {
            if (Ihandle* ih = userElement())
                fire<int(Ihandle*, int, int, int, int)>(ih, "DWELL_CB", ih, 0, position, x, y);
        });
        connect(this, &SB::SCN_ZOOM, this, [this] {
            // The glyph widths change whoever zoomed, so this stands outside the test for user
            // input.
            layoutChanged(true);
            if (Ihandle* ih = userElement())
                fire<int(Ihandle*, int)>(ih, "ZOOM_CB", ih, static_cast<int>(send(SCI_GETZOOM)));
        });
        // The signal has several overloads, and the one with text and position has to be picked by
        // its signature.
        connect(this, qOverload<const char*, int>(&SB::SCN_AUTOCSELECTION), this,
                [this](const char* text, int position) {
                    if (Ihandle* ih = userElement())
                        fire<int(Ihandle*, int, const char*)>(ih, "AUTOCSELECTION_CB", ih, position,
                                                              text ? text : "");
                });
        connect(this, &SB::SCN_AUTOCCANCELLED, this, [this] {
            if (Ihandle* ih = userElement()) fire<int(Ihandle*)>(ih, "AUTOCCANCELLED_CB", ih);
        });
        connect(this, &SB::SCN_AUTOCCHARDELETED, this, [this] {
            if (Ihandle* ih = userElement()) fire<int(Ihandle*)>(ih, "AUTOCCHARDELETED_CB", ih);
        });
    }

    // The element when the notification comes from the user, else null.
    Ihandle* userElement() const { return detail::applyingFromCode() ? nullptr : element(); }

    // A question to the engine from inside one of its notifications: the
    // layer's own accounting (and the deliveries it triggers) stays out.
    long query(unsigned msg, unsigned long w = 0, long l = 0) const
    {
        return SB::SendScintilla(msg, w, l);
    }

    // Every change is told before it is made; what it did (the lines it
    // added, the text it inserted) is read once it is over: at the next
    // change, at a save point, or when the deliveries start.
    void modified(int position, int type, int length)
    {
        Ihandle* ih = element();
        if (!ih) return;
        // Code that wraps its changes in detail::FromCode gets no ACTION or VALUECHANGED_CB, but
        // its changes are still tracked for line counts, save points and wrapping.
        const bool user = !detail::applyingFromCode();
        const bool undoStep = (type & (SC_PERFORMED_UNDO | SC_PERFORMED_REDO)) != 0;
        using Action = int(Ihandle*, int, int, int, const char*);
        if (type & SC_MOD_INSERTCHECK) {
            if (!user) return;
            // Sent before every insertion except undo and redo steps: the
            // only moment an insertion can still be refused. The engine
            // does not pass the text on here, so it comes from the input
            // that causes it; when that is not known the callback runs
            // once the text is in (and cannot refuse it).
            deferred_.reset();
            std::optional<std::string> t;
            // The length is the only check that the guess belongs to this insertion. Text the
            // engine inserts by itself during the same key press normally fails it and is reported
            // later.
            if (candidate_ && candidate_->size() == static_cast<std::size_t>(length)) {
                t = *candidate_;
            } else if (spaces_ && length > 0) {
                // A Tab key that yields blanks: with a length of 4 the text must be four of them.
                t = std::string(static_cast<std::size_t>(length), ' ');
            }
            if (t) {
                int r = fire<Action>(ih, "ACTION", ih, 1, position, length, t->c_str());
                // Replacing the text about to go in with an empty one is how an insertion is
                // refused. The engine allows it only during this notification, so the callback has
                // to be answered right here.
                if (r == IGNORE && element())
                    send(SCI_CHANGEINSERTION, 0, reinterpret_cast<long>(""));
            } else {
                // The text is not known yet. The position is kept so that the insertion that
                // follows there is reported with its text once it is in.
                deferred_ = position;
            }
            return;
        }
        const bool insert = (type & SC_MOD_BEFOREINSERT) != 0;
        if (!insert && !(type & SC_MOD_BEFOREDELETE)) return;
        // Counted here, where insertions, deletions, undo and redo steps all pass, whether the
        // user or code made them.
        ++edits_;
        // One engine call can make several changes. The previous one is complete by now and must
        // be read before this one overwrites the record.
        closeChange();
        // This notification comes before the deletion, so the text can still be read from the
        // engine.
        if (!insert) detail::editorTextRemoved(this, position, length);
        if (!insert && user) {
            // The result is ignored: a deletion is announced but cannot be refused. It has no
            // text, only position and length.
            fire<Action>(ih, "ACTION", ih, 0, position, length, nullptr);
            if (!element()) return;
        }
        // What has to be known from before the change. closeChange compares it with the state
        // afterwards.
        Open o;
        o.insert = insert;
        o.position = position;
        o.length = length;
        o.user = user;
        o.linesBefore = query(SCI_GETLINECOUNT);
        o.line = query(SCI_LINEFROMPOSITION, static_cast<unsigned long>(position));
        // True for a user insertion whose text was not told at the insert check: undo and redo
        // steps get no such check, and for the others deferred_ holds the position.
        o.reportText = insert && user && (undoStep || deferred_ == position);
        if (o.reportText) deferred_.reset();
        open_ = o;
        // At depth 0 the engine acted on its own, and no returning call of this class will deliver
        // the change. The event loop does it then.
        if (engineDepth_ == 0) queueDelivery();
    }

    // The change under way is over: its callbacks join the queue.
    void closeChange() const
    {
        if (!open_) return;
        const Open o = *open_;
        // The record is cleared before anything else, because calls further down may lead back
        // here and must not report the same change twice.
        open_.reset();
        if (wrapMode_ != SC_WRAP_NONE) {
            // Only the lines the change touched are measured: the inserted stretch, or after a
            // deletion the line where both ends met.
            if (!engineWraps_) noteLines(o.position, o.insert ? o.position + o.length : o.position);
            // Set even when the engine already wraps, because a change that empties the text must
            // switch the engine back.
            wrapCheck_ = true;
        }
        // The inserted text is copied only when a callback or an assistive tool will read it, so
        // loading a big file does not pay for it.
        if (o.insert && (o.reportText || QAccessible::isActive())) {
            std::string t(static_cast<std::size_t>(std::max(o.length, 0L)) + 1, '\0');
            SB::SendScintilla(SCI_GETTEXTRANGE, o.position, o.position + o.length, t.data());
            t.resize(static_cast<std::size_t>(std::max(o.length, 0L)));
            detail::editorTextInserted(const_cast<SciWidget*>(this), o.position, t);
            if (o.reportText)
                changes_.push_back({Change::Inserted, static_cast<int>(o.position),
                                    static_cast<int>(o.length), std::move(t)});
        }
        // Negative when lines were removed: deleting a stretch with three line ends gives -3. A
        // change within a line reports nothing. The callbacks of a change keep this order: text,
        // lines, then VALUECHANGED_CB.
        const long added = query(SCI_GETLINECOUNT) - o.linesBefore;
        if (added != 0)
            changes_.push_back(
                {Change::Lines, static_cast<int>(o.line), static_cast<int>(added), {}});
        if (o.user && o.length > 0) changes_.push_back({Change::Edited, 0, 0, {}});
    }

    // Ends the running change first, so that its callbacks are queued ahead of the save point it
    // caused.
    void savePoint(int reached) const
    {
        closeChange();
        changes_.push_back({Change::SavePoint, reached, 0, {}});
        // Reported by an engine path the layer does not enter itself (a
        // completion list): from the event loop, still in order.
        if (engineDepth_ == 0) queueDelivery();
    }

    void queueDelivery() const
    {
        if (deliveryQueued_) return;
        deliveryQueued_ = true;
        QMetaObject::invokeMethod(
            const_cast<SciWidget*>(this),
            [this] {
                deliveryQueued_ = false;
                // If an engine call is running when this comes up, nothing is lost: that call
                // delivers when it returns.
                if (engineDepth_ == 0) deliverChanges();
            },
            Qt::QueuedConnection);
    }

    // Empties the queue of recorded changes into callbacks, oldest first. It runs only when no
    // engine call is under way, and a callback may edit the text again: what that adds goes to the
    // end of the same queue.
    void deliverChanges() const
    {
        closeChange();
        // Stands before the test for a running delivery, so that a change made inside a callback
        // gets its wrapping decided at once.
        if (wrapCheck_) checkWrap();
        if (delivering_) return; // the running loop takes what its callbacks add
        delivering_ = true;
        // Resets the flag on each way out of the function. It holds the widget by a guarded
        // pointer, because a callback may have deleted it by then.
        struct Done
        {
            QPointer<const SciWidget> w;
            ~Done()
            {
                if (w) w->delivering_ = false;
            }
        } done{this};
        QPointer<const SciWidget> self(this);
        closeChange();
        // The widget is tested before its queue is touched. The entry is taken out before its
        // callback runs, since the callback may add to the queue or delete it.
        while (self && !changes_.empty()) {
            Change c = std::move(changes_.front());
            changes_.pop_front();
            Ihandle* ih = element();
            // The widget can outlive its element for a while. Nobody is left to call, so the rest
            // is dropped.
            if (!ih) {
                changes_.clear();
                break;
            }
            switch (c.kind) {
            case Change::SavePoint:
                fire<int(Ihandle*, int)>(ih, "SAVEPOINT_CB", ih, c.a);
                break;
            case Change::Inserted:
                fire<int(Ihandle*, int, int, int, const char*)>(ih, "ACTION", ih, 1, c.a, c.b,
                                                                c.text.c_str());
                break;
            case Change::Lines:
                fire<int(Ihandle*, int, int)>(ih, "LINESCHANGED_CB", ih, c.a, c.b);
                break;
            case Change::Edited:
                fire<int(Ihandle*)>(ih, "VALUECHANGED_CB", ih);
                break;
            }
            if (self) closeChange(); // a callback's own change
        }
    }

public:
    // APPEND texts not yet given to the engine (one insertion per turn of the
    // event loop); anything that reads or changes the control takes them
    // first.
    void queueAppend(std::string_view text)
    {
        // Only the first text of a turn queues a flush: later ones find the buffer filled and just
        // join it.
        if (pendingAppend_.empty())
            QMetaObject::invokeMethod(
                this, [this] { flushAppends(); }, Qt::QueuedConnection);
        pendingAppend_ += text;
    }
    bool appendPending() const { return !pendingAppend_.empty(); }
    void flushAppends()
    {
        if (pendingAppend_.empty()) return;
        // The buffer is emptied before the engine is called, because the call can run callbacks
        // that append again or flush.
        std::string t = std::move(pendingAppend_);
        pendingAppend_.clear();
        // Appending counts as code, so the user callbacks stay quiet, and a caret move it causes
        // is absorbed below.
        detail::FromCode code;
        long before = pos();
        SendScintilla(SCI_APPENDTEXT, static_cast<unsigned long>(t.size()), t.data());
        absorbCaretMove(before);
    }

public:
    // Colours to `to` (-1: the end) from the start of the line of `from` or,
    // when earlier, of the first line changed since it was last styled: the
    // lexer starts where it is told, in the style of the byte before (from
    // inside a word it would take the rest for a word of its own, the "d"
    // of "void"), and the engine takes every byte before the end it styled
    // as styled, so a gap left would keep its colours for good.
    //
    // A colouring outside a paint makes the engine repaint the whole view
    // that colours, so a second view of the same document that is never
    // shown does it: the views repaint what changed style, as the engine's
    // own colouring for a paint does.
    void colourise(long from, long to) const
    {
        const long len = query(SCI_GETLENGTH);
        // A negative end means the whole text, and an end beyond the text is cut back to it.
        to = to < 0 ? len : std::min(to, len);
        // Starting no later than the end of the styled part avoids a gap. Asked for 500 with
        // styling done up to 320, it starts from 320, and the next step goes back to the start of
        // that line, say 300.
        from = std::min(std::clamp(from, 0L, len), query(SCI_GETENDSTYLED));
        from = query(SCI_POSITIONFROMLINE,
                     static_cast<unsigned long>(
                         query(SCI_LINEFROMPOSITION, static_cast<unsigned long>(from))));
        if (to <= from) return;
        colourer().SendScintilla(SCI_COLOURISE, static_cast<unsigned long>(from), to);
    }

private:
    // Wrapping. The engine measures every line it wraps, in the background,
    // however far off screen: a long program output costs seconds of it.
    // While no line could be wider than the text area no line would wrap,
    // and the engine is left unwrapped (and without the horizontal scroll
    // bar that wrapping hides); it wraps from the first line that could,
    // until the text is emptied. "Could": a bound of the line's width, each
    // printable ASCII byte as wide as its glyph is in the widest of the
    // styles' fonts, any other byte (a tab, a control character drawn as a
    // mark, a byte of another character) as wide as a tab or a mark can be.
    template <class M, class W = unsigned long, class... R>
    std::optional<long> wrapMessage(M msg, W w = {}, R&&...) const
    {
        // Calls whose message or first argument is not an integer, such as those passing two
        // strings, cannot be one of the four handled here.
        if constexpr ((std::is_integral_v<M> || std::is_enum_v<M>)&&std::is_integral_v<W>) {
            auto self = const_cast<SciWidget*>(this);
            switch (msg) {
            case SCI_SETWRAPMODE:
                // Setting the mode it already has must not measure the whole text again.
                if (static_cast<int>(w) != wrapMode_) {
                    self->wrapMode_ = static_cast<int>(w);
                    // Starts undecided, with the engine unwrapped, and then measures the text
                    // already there: checkWrap turns wrapping on if a line could need it.
                    engineWraps_ = false;
                    widest_ = 0;
                    noteLines(0, query(SCI_GETLENGTH));
                    layoutChanged(false);
                    checkWrap();
                    // checkWrap applies only a decision to wrap, so this is needed for the other
                    // outcomes, such as turning wrapping off.
                    applyWrap();
                }
                return 0;
            case SCI_GETWRAPMODE:
                // The mode that was asked for, even while the engine is held unwrapped, so callers
                // do not notice the delay.
                return wrapMode_;
            case SCI_SETHSCROLLBAR:
                self->hScrollBar_ = w != 0;
                applyWrap();
                return 0;
            case SCI_GETHSCROLLBAR:
                return hScrollBar_ ? 1 : 0;
            default:
                break;
            }
        }
        return std::nullopt;
    }
    template <class M, class... R> void noteLayout(M msg, R&&...) const
    {
        if constexpr (std::is_integral_v<M> || std::is_enum_v<M>) {
            switch (msg) {
            case SCI_STYLECLEARALL:
            case SCI_STYLESETSIZE:
            case SCI_STYLESETSIZEFRACTIONAL:
            case SCI_STYLESETFONT:
            case SCI_STYLESETBOLD:
            case SCI_STYLESETWEIGHT:
            case SCI_STYLESETITALIC:
            case SCI_STYLERESETDEFAULT:
            case SCI_SETZOOM:
            case SCI_ZOOMIN:
            case SCI_ZOOMOUT:
            case SCI_SETTABWIDTH:
                // These change how wide glyphs or tabs are, so the text has to be measured again.
                // The margins below only change the room for it, and the measured width stays
                // good.
                layoutChanged(true);
                break;
            case SCI_SETMARGINWIDTHN:
            case SCI_SETMARGINLEFT:
            case SCI_SETMARGINRIGHT:
                layoutChanged(false);
                break;
            default:
                break;
            }
        }
    }
    void layoutChanged(bool fonts) const
    {
        // Without wrapping nothing depends on the width, and once the engine wraps it follows such
        // changes by itself.
        if (wrapMode_ == SC_WRAP_NONE || engineWraps_) return;
        // Below any measured width, so the next check compares again even if the text did not
        // grow.
        decidedWidest_ = -1;
        wrapCheck_ = true;
        // Only noted here: a run of style messages leads to one measurement, at the next check
        // that needs it.
        if (fonts) fontsChanged_ = true;
    }
    // The lines from the line of `from` to that of `to`, as they are now.
    void noteLines(long from, long to) const
    {
        if (wrapMode_ == SC_WRAP_NONE || engineWraps_) return;
        const long len = query(SCI_GETLENGTH);
        if (len == 0) {
            widest_ = 0;
            return;
        }
        // Whole lines are measured even when the change is in the middle of one, since it is the
        // full line that may have become too wide.
        const long a = query(SCI_POSITIONFROMLINE,
                             static_cast<unsigned long>(
                                 query(SCI_LINEFROMPOSITION, static_cast<unsigned long>(from))));
        const long b = query(SCI_GETLINEENDPOSITION,
                             static_cast<unsigned long>(
                                 query(SCI_LINEFROMPOSITION, static_cast<unsigned long>(to))));
        if (b <= a) return;
        // A pointer straight into the engine's text, not a copy. It stays good because the loop
        // below and glyphWidths only ask questions and change nothing.
        const auto* p = reinterpret_cast<const unsigned char*>(
            query(SCI_GETRANGEPOINTER, static_cast<unsigned long>(a), b - a));
        if (!p) return;
        const auto& w = glyphWidths();
        double width = 0;
        for (const unsigned char* e = p + (b - a); p != e; ++p) {
            if (*p == '\n' || *p == '\r') {
                // The bound only grows here: removing the longest line does not lower it. That can
                // bring wrapping on earlier than needed, but does not miss a line that needs it.
                widest_ = std::max(widest_, width);
                width = 0;
            } else {
                // Bytes from 128 up share the last entry, so a 2-byte letter counts twice at the
                // width of a tab. The result is an upper bound, not a width.
                width += w[std::min<unsigned>(*p, 128)];
            }
        }
        // The last line has no line end to close it in the loop.
        widest_ = std::max(widest_, width);
    }
    // Per byte below 128, the widest its glyph is in the styles' fonts
    // (zoom included); at 128, what any other byte may take: a tab, a
    // control character's mark, a byte of another character.
    const std::array<double, 129>& glyphWidths() const
    {
        // The last entry is 0 until the fonts were measured, and checkWrap sets it back to 0 when
        // they changed.
        if (glyphWidths_[128] > 0) return glyphWidths_;
        std::array<double, 129> w{};
        const long zoom = query(SCI_GETZOOM);
        std::vector<QString> seen;
        for (int style = 0; style <= STYLE_LASTPREDEFINED; ++style) {
            char name[256] = {};
            // Asked for the length first: only a name that fits the 256-byte buffer with its
            // terminator is fetched.
            if (query(SCI_STYLEGETFONT, static_cast<unsigned long>(style), 0) < 255)
                query(SCI_STYLEGETFONT, static_cast<unsigned long>(style),
                      reinterpret_cast<long>(name));
            QFont f(QString::fromUtf8(name));
            // The engine keeps sizes in hundredths of a point and adds the zoom in points: 1050
            // with zoom 2 gives 12.5. The size does not go below 2.
            f.setPointSizeF(std::max(
                2.0, query(SCI_STYLEGETSIZEFRACTIONAL, static_cast<unsigned long>(style)) / 100.0 +
                         static_cast<double>(zoom)));
            f.setBold(query(SCI_STYLEGETBOLD, static_cast<unsigned long>(style)) != 0);
            f.setItalic(query(SCI_STYLEGETITALIC, static_cast<unsigned long>(style)) != 0);
            // Many styles share a font, and measuring is the costly part, so each distinct font is
            // measured once.
            if (std::find(seen.begin(), seen.end(), f.key()) != seen.end()) continue;
            seen.push_back(f.key());
            const QFontMetricsF m(f);
            for (int c = ' '; c < 0x7f; ++c)
                w[static_cast<std::size_t>(c)] =
                    std::max(w[static_cast<std::size_t>(c)], m.horizontalAdvance(QChar(c)));
        }
        const double widest = *std::max_element(w.begin() + ' ', w.begin() + 0x7f);
        // With a widest glyph of 8 pixels, a tab width of 4 gives 8 * 5 = 40 and a tab width of 8
        // gives 64.
        const double other = widest * static_cast<double>(std::max(5L, query(SCI_GETTABWIDTH)));
        for (int c = 0; c < 129; ++c)
            if (c < ' ' || c >= 0x7f) w[static_cast<std::size_t>(c)] = other;
        glyphWidths_ = w;
        return glyphWidths_;
    }
    void checkWrap() const
    {
        wrapCheck_ = false;
        if (wrapMode_ == SC_WRAP_NONE) return;
        // An empty text is the one point where the engine goes back to unwrapped. The width starts
        // from 0 again, and the next long line decides anew.
        if (query(SCI_GETLENGTH) == 0) {
            widest_ = 0;
            if (engineWraps_) {
                engineWraps_ = false;
                decidedWidest_ = -1;
                applyWrap();
            }
            return;
        }
        // Once the engine wraps it keeps doing so while there is text, so nothing is measured any
        // more.
        if (engineWraps_) return;
        if (fontsChanged_) {
            fontsChanged_ = false;
            // Marks the glyph table as stale, so that noteLines measures the new fonts before it
            // goes through the text again.
            glyphWidths_[128] = 0;
            widest_ = 0;
            noteLines(0, query(SCI_GETLENGTH));
        }
        // A width already judged against this text area needs no second look. Most edits end here.
        if (widest_ <= decidedWidest_) return;
        decidedWidest_ = widest_;
        const auto& w = glyphWidths();
        long textStart = query(SCI_GETMARGINLEFT);
        for (unsigned long m = 0; m < 5; ++m) // the engine's five margins
            textStart += query(SCI_GETMARGINWIDTHN, m);
        // The engine keeps room for the end-of-line wrap mark.
        const double room = viewport()->width() - textStart - query(SCI_GETMARGINRIGHT) -
                            2 * *std::max_element(w.begin() + ' ', w.begin() + 0x7f);
        if (widest_ > room) {
            engineWraps_ = true;
            applyWrap();
        }
    }
    void applyWrap() const
    {
        // The engine gets the requested mode only after the decision to wrap. These calls go to
        // the base class, because wrapMessage would catch them otherwise.
        const bool wraps = wrapMode_ != SC_WRAP_NONE && engineWraps_;
        SB::SendScintilla(SCI_SETWRAPMODE, wraps ? wrapMode_ : SC_WRAP_NONE);
        // While wrapping is asked for but withheld, the bar stays hidden whatever was requested,
        // as the user expects wrapped text.
        SB::SendScintilla(SCI_SETHSCROLLBAR,
                          (wrapMode_ == SC_WRAP_NONE || wraps) && hScrollBar_ ? 1UL : 0UL);
    }

private:
    QsciScintillaBase& colourer() const
    {
        if (!colourer_) {
            // A child that stays hidden; Qt deletes it with this.
            colourer_ = new QsciScintillaBase(const_cast<SciWidget*>(this));
            colourer_->hide();
            // This view shares the document and would otherwise send notifications of its own for
            // the same changes.
            colourer_->SendScintilla(SCI_SETMODEVENTMASK, 0UL);
        }
        // Compared on each use, because the editor may have been given another document since the
        // last time.
        const long doc = query(SCI_GETDOCPOINTER);
        if (colourer_->SendScintilla(SCI_GETDOCPOINTER) != doc)
            colourer_->SendScintilla(SCI_SETDOCPOINTER, 0UL, doc);
        return *colourer_;
    }

    // One callback waiting to be made. The meaning of the numbers depends on the kind, and Edited
    // uses none.
    struct Change
    {
        enum Kind { SavePoint, Inserted, Lines, Edited } kind;
        int a = 0, b = 0; // reached; position, length; line, lines added
        std::string text;
    };
    // A change announced by the engine but not yet finished. There is at most one at a time.
    struct Open
    {
        bool insert = false, user = false, reportText = false;
        long position = 0, length = 0, linesBefore = 0, line = 0;
    };

    Ref ref_;
    unsigned long edits_ = 0;
    // Engine calls under way, the change they are making, and the callbacks
    // of the changes and save points they made, delivered once the outermost
    // returns.
    mutable int engineDepth_ = 0;
    mutable std::optional<Open> open_;
    mutable std::deque<Change> changes_;
    mutable bool delivering_ = false;
    mutable bool deliveryQueued_ = false;
    // Texts of APPEND waiting for the next flush, already joined with their line breaks.
    std::string pendingAppend_;
    // The text the user input under way inserts, when known.
    std::optional<std::string> candidate_;
    bool spaces_ = false; // a Tab key may insert blanks
    // Where an insertion was announced whose text could not be told in advance. Reset by the next
    // insert check or once the text is reported.
    std::optional<long> deferred_;
    mutable QsciScintillaBase* colourer_ = nullptr; // see colourise
    // Wrapping as set, the engine's, and the bound of the widest line (see
    // wrapMessage); decidedWidest_: the bound last checked against the
    // text area (-1: the area or the fonts changed since).
    int wrapMode_ = SC_WRAP_NONE;
    bool hScrollBar_ = true;
    mutable bool engineWraps_ = false;
    mutable bool wrapCheck_ = false;
    mutable bool fontsChanged_ = false;
    mutable double widest_ = 0;
    mutable double decidedWidest_ = -1;
    mutable std::array<double, 129> glyphWidths_{}; // [128] 0: to measure
};

// Null for a dead element or one of another kind, so callers need one test. Setters call it a
// second time afterwards to see whether the widget survived the callbacks.
SciWidget* widgetFor(Ihandle* ih)
{
    if (!IsAlive(ih) || ih->cls.name() != "scintilla") return nullptr;
    return dynamic_cast<SciWidget*>(ih->widget());
}

// Messages whose answer depends on styles or fold levels; Scintilla lexes
// only what it paints, and headless nothing is painted.
void styleFor(const SciWidget& w, unsigned msg, std::uintptr_t wParam)
{
    // Does nothing when the text is styled far enough. Passing pos as both ends is enough, because
    // colourise moves the start back to the first unstyled line.
    auto styleTo = [&](long pos) {
        if (w.SB::SendScintilla(SB::SCI_GETENDSTYLED) < pos) w.colourise(pos, pos);
    };
    switch (msg) {
    case SB::SCI_GETSTYLEAT:
    case SB::SCI_BRACEMATCH: {
        // To the end of the line: a word cut by the end of the range would
        // not be taken for a keyword.
        long line =
            w.SB::SendScintilla(SB::SCI_LINEFROMPOSITION, static_cast<unsigned long>(wParam));
        long next =
            w.SB::SendScintilla(SB::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line + 1));
        // The last line has no next one, so there the styling runs to the end of the text.
        styleTo(next < 0 ? w.SB::SendScintilla(SB::SCI_GETLENGTH) : next);
        break;
    }
    case SB::SCI_GETFOLDLEVEL:
    case SB::SCI_GETFOLDEXPANDED:
    case SB::SCI_GETLASTCHILD:
    case SB::SCI_GETFOLDPARENT:
    case SB::SCI_TOGGLEFOLD:
    case SB::SCI_FOLDLINE:
    case SB::SCI_FOLDCHILDREN:
    case SB::SCI_FOLDALL:
    case SB::SCI_EXPANDCHILDREN:
    case SB::SCI_CONTRACTEDFOLDNEXT:
        // Fold levels build on the lines before them, and the extent of a fold on the lines after
        // it, so the whole text is styled first.
        styleTo(w.SB::SendScintilla(SB::SCI_GETLENGTH));
        break;
    default:
        break;
    }
}

// ---- attribute table ---------------------------------------------------------------------
using SetFn = void (*)(SciWidget& w, Ihandle* ih, const char* v, int id);
using GetFn = std::optional<std::string> (*)(SciWidget& w, Ihandle* ih, int id);

// The attribute table of the editor. Most values live in the engine and are marked AttrNoStore, so
// reading one asks the engine and gives the present state. Out-of-range ids and unreadable values
// are mostly ignored instead of reported.
class ScintillaClass : public ElementClass
{
public:
    ScintillaClass() : ElementClass("scintilla", ChildPolicy::None)
    {
        defineText();
        defineSelection();
        defineEditing();
        defineStyles();
        defineMarkers();
        defineSearchAndCompletion();
        inherit(commonWidgetClass());
    }

    void create(Ihandle* ih) override
    {
        // The caret and marker bookkeeping goes in before the widget exists, so it is there for
        // the first notification that looks for it.
        ih->data = std::make_unique<SciData>();
        auto* w = new SciWidget(ih);
        bindNative(ih, w);
    }

    bool isContainer() const override { return false; }

private:
    // Every setter absorbs the caret move it makes; a getter never moves it.
    void def(const char* name, unsigned flags, SetFn set, GetFn get = nullptr,
             const char* defaultValue = nullptr)
    {
        AttrDef d;
        if (set) {
            d.set = [set](Ihandle* ih, const char* v, int id) {
                SciWidget* w = widgetFor(ih);
                if (!w) return;
                // Texts still waiting from APPEND are part of the content as the caller sees it,
                // so they go in before the setter acts. Getters do the same.
                w->flushAppends();
                long before = w->pos();
                set(*w, ih, v, id);
                // The setter may have run callbacks that destroyed the element or its widget. Only
                // the same, living widget is touched again.
                if (widgetFor(ih) == w) w->absorbCaretMove(before);
            };
        } else {
            // An attribute without a setter is read-only by definition, so callers of def need not
            // say so.
            flags |= AttrReadOnly;
        }
        if (get) {
            d.get = [get](Ihandle* ih, int id) -> std::optional<std::string> {
                SciWidget* w = widgetFor(ih);
                if (!w) return std::nullopt;
                w->flushAppends();
                return get(*w, ih, id);
            };
        }
        d.flags = flags;
        d.defaultValue = defaultValue;
        attr(name, std::move(d));
    }

    static long send(SciWidget& w, unsigned msg, unsigned long wp = 0, long lp = 0)
    {
        return w.send(msg, wp, lp);
    }
    static long len(SciWidget& w) { return w.send(SB::SCI_GETLENGTH); }
    static long clampPos(SciWidget& w, long p) { return std::clamp(p, 0L, len(w)); }

    static std::string range(SciWidget& w, long a, long b)
    {
        // Both ends are limited to the text, and an empty or reversed range gives an empty string.
        // One extra byte takes the terminator and is cut off again.
        a = clampPos(w, a);
        b = clampPos(w, b);
        if (b <= a) return {};
        std::string r(static_cast<std::size_t>(b - a) + 1, '\0');
        w.SendScintilla(SB::SCI_GETTEXTRANGE, a, b, r.data());
        r.resize(static_cast<std::size_t>(b - a));
        return r;
    }

    // The text of one line without its line end, or empty for a line that does not exist.
    static std::string lineText(SciWidget& w, long line)
    {
        long a = send(w, SB::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
        long b = send(w, SB::SCI_GETLINEENDPOSITION, static_cast<unsigned long>(line));
        if (a < 0) return {};
        return range(w, a, b);
    }

    static long lineCount(SciWidget& w) { return send(w, SB::SCI_GETLINECOUNT); }

    // "l,c" to a position, clamped to the text.
    static long linCol(SciWidget& w, long l, long c)
    {
        // A line beyond the text means the last line. The column counts a tab as the blanks it
        // shows and stops at the end of the line, which matches the columns posLinCol gives.
        l = std::clamp(l, 0L, lineCount(w) - 1);
        return send(w, SB::SCI_FINDCOLUMN, static_cast<unsigned long>(l), std::max(c, 0L));
    }

    static std::string posLinCol(SciWidget& w, long p)
    {
        long l = send(w, SB::SCI_LINEFROMPOSITION, static_cast<unsigned long>(p));
        long c = send(w, SB::SCI_GETCOLUMN, static_cast<unsigned long>(p));
        return std::to_string(l) + "," + std::to_string(c);
    }

    void defineText()
    {
        def(
            "VALUE", AttrNoStore,
            [](SciWidget&, Ihandle* ih, const char* v, int) { ScintillaSetText(ih, str(v)); },
            [](SciWidget&, Ihandle* ih, int) -> std::optional<std::string> {
                return ScintillaGetText(ih);
            });
        // Coalesced: the engine takes what was appended in one turn of the
        // event loop in one insertion.
        attr("APPEND", {[](Ihandle* ih, const char* v, int) {
                            SciWidget* w = widgetFor(ih);
                            if (!w) return;
                            // Nothing in the text and nothing waiting: only then is there no line
                            // to break from. "a", "b" and "c" appended to an empty editor in one
                            // turn become a single insertion of "a\nb\nc".
                            const bool empty = !w->appendPending() && len(*w) == 0;
                            std::string t =
                                !empty && !isNo(GetAttribute(ih, "APPENDNEWLINE")) ? "\n" : "";
                            t += str(v);
                            w->queueAppend(t);
                        },
                        nullptr, AttrNoStore});
        def(
            "APPENDNEWLINE", AttrNone, [](SciWidget&, Ihandle*, const char*, int) {}, nullptr,
            "YES");
        auto insert = [](SciWidget& w, Ihandle*, const char* v, int id) {
            std::string t = str(v);
            // A negative id means the caret, any other id a byte position limited to the text.
            long p = id < 0 ? w.pos() : clampPos(w, id);
            w.SendScintilla(SB::SCI_INSERTTEXT, static_cast<unsigned long>(p), t.c_str());
        };
        def("INSERT", AttrNoStore | AttrIndexed, insert);
        // SetAttributeId(ih, "INSERT", -1, ...) spells the name "INSERT-1".
        def("INSERT-", AttrNoStore | AttrIndexed, [](SciWidget& w, Ihandle*, const char* v, int) {
            w.SendScintilla(SB::SCI_INSERTTEXT, static_cast<unsigned long>(w.pos()), str(v));
        });
        // The value is a start and a length, not two positions: "8,5" in a text of 10 bytes
        // removes bytes 8 and 9. A negative length removes nothing.
        def("DELETERANGE", AttrNoStore, [](SciWidget& w, Ihandle*, const char* v, int) {
            auto n = twoNumbers(v);
            if (!n) return;
            long a = clampPos(w, n->first);
            long b = clampPos(w, a + std::max(n->second, 0L));
            if (b > a) send(w, SB::SCI_DELETERANGE, static_cast<unsigned long>(a), b - a);
        });
        def("CLEARALL", AttrNoStore,
            [](SciWidget& w, Ihandle*, const char*, int) { send(w, SB::SCI_CLEARALL); });
        def("COUNT", AttrNoStore, nullptr,
            [](SciWidget& w, Ihandle*, int) -> std::optional<std::string> {
                return std::to_string(len(w));
            });
        // Changes when the text does: a result computed from a copy of the text is still its own
        // while this has not moved.
        def("EDITCOUNT", AttrNoStore, nullptr,
            [](SciWidget& w, Ihandle*, int) -> std::optional<std::string> {
                return std::to_string(w.edits());
            });
        def("LINECOUNT", AttrNoStore, nullptr,
            [](SciWidget& w, Ihandle*, int) -> std::optional<std::string> {
                return std::to_string(lineCount(w));
            });
        def("LINEVALUE", AttrNoStore, nullptr,
            [](SciWidget& w, Ihandle*, int) -> std::optional<std::string> {
                return lineText(
                    w, send(w, SB::SCI_LINEFROMPOSITION, static_cast<unsigned long>(w.pos())));
            });
        def("LINE", AttrNoStore | AttrIndexed, nullptr,
            [](SciWidget& w, Ihandle*, int id) -> std::optional<std::string> {
                if (id < 0 || id >= lineCount(w)) return std::string();
                return lineText(w, id);
            });
        def("CHAR", AttrNoStore | AttrIndexed, nullptr,
            [](SciWidget& w, Ihandle*, int id) -> std::optional<std::string> {
                // The id is a byte position and the answer is one byte, so a character beyond
                // ASCII comes out in parts.
                if (id < 0 || id >= len(w)) return std::string();
                return range(w, id, id + 1);
            });
        def(
            "READONLY", AttrNoStore,
            [](SciWidget& w, Ihandle*, const char* v, int) {
                send(w, SB::SCI_SETREADONLY, isYes(str(v)));
            },
            [](SciWidget& w, Ihandle*, int) -> std::optional<std::string> {
                return yesNo(send(w, SB::SCI_GETREADONLY));
            });
        def(
            "OVERWRITE", AttrNoStore,
            [](SciWidget& w, Ihandle*, const char* v, int) {
                send(w, SB::SCI_SETOVERTYPE, isYes(str(v)));
            },
            [](SciWidget& w, Ihandle*, int) -> std::optional<std::string> {
                return yesNo(send(w, SB::SCI_GETOVERTYPE));
            });
        def(
            "SAVEDSTATE", AttrNoStore,
            [](SciWidget& w, Ihandle*, const char* v, int) {
                // Only "yes" does something: it marks the present text as saved. There is no way
                // to ask for "unsaved" here.
                if (isYes(str(v))) send(w, SB::SCI_SETSAVEPOINT);
            },
            [](SciWidget& w, Ihandle*, int) -> std::optional<std::string> {
                return yesNo(!send(w, SB::SCI_GETMODIFY));
            });
        // The mode governs line ends inserted from now on. Those already in the text stay as they
        // are.
        def(
            "EOLMODE", AttrNoStore,
            [](SciWidget& w, Ihandle*, const char* v, int) {
                if (auto m = lookup(v, kEolModes)) send(w, SB::SCI_SETEOLMODE, *m);
            },
            [](SciWidget& w, Ihandle*, int) -> std::optional<std::string> {
                return nameOf(send(w, SB::SCI_GETEOLMODE), kEolModes);
            });
    }

    void defineSelection()
    {
        def(
            "SELECTEDTEXT", AttrNoStore,
            [](SciWidget& w, Ihandle*, const char* v, int) {
                w.SendScintilla(SB::SCI_REPLACESEL, static_cast<uintptr_t>(0), str(v));
            },
            [](SciWidget& w, Ihandle*, int) -> std::optional<std::string> {
                if (send(w, SB::SCI_GETSELECTIONS) <= 1)
                    return range(w, send(w, SB::SCI_GETSELECTIONSTART),
                                 send(w, SB::SCI_GETSELECTIONEND));
                // Several selections: Scintilla joins them.
                long n = send(w, SB::SCI_GETSELTEXT);
                std::string r(static_cast<std::size_t>(std::max(n, 0L)) + 1, '\0');
                w.SendScintilla(SB::SCI_GETSELTEXT, 0UL, static_cast<void*>(r.data()));
                // The terminator and the spare byte are trimmed from the end, so the result is
                // right whether or not the reported length includes the terminator.
                while (!r.empty() && r.back() == '\0')
                    r.pop_back();
                return r;
            });
        // Byte positions as "start:end". Without a selection the getter gives an empty string,
        // while "NONE" as a value drops the selection and leaves the caret where it is.
        def(
            "SELECTIONPOS", AttrNoStore,
            [](SciWidget& w, Ihandle*, const char* v, int) {
                if (upper(str(v)) == "NONE") {
                    send(w, SB::SCI_SETEMPTYSELECTION, static_cast<unsigned long>(w.pos()));
                } else if (auto n = twoNumbers(v)) {
                    send(w, SB::SCI_SETSEL, static_cast<unsigned long>(clampPos(w, n->first)),
                         clampPos(w, n->second));
                }
            },
            [](SciWidget& w, Ihandle*, int) -> std::optional<std::string> {
                long a = send(w, SB::SCI_GETSELECTIONSTART);
                long b = send(w, SB::SCI_GETSELECTIONEND);
                if (a == b) return std::string();
                return std::to_string(a) + ":" + std::to_string(b);
            });
        def(
            "SELECTION", AttrNoStore,
            [](SciWidget& w, Ihandle*, const char* v, int) {
                std::string s = upper(str(v));
                if (s == "ALL") {
                    send(w, SB::SCI_SELECTALL);
                } else if (s == "NONE") {
                    // Reached for the form "0,0:2,5" only when this word does not match. The colon
                    // is split off first, since twoNumbers would otherwise take it as the
                    // separator between two numbers.
                    send(w, SB::SCI_SETEMPTYSELECTION, static_cast<unsigned long>(w.pos()));
                } else if (auto colon = s.find(':'); colon != std::string::npos) {
                    auto a = twoNumbers(s.substr(0, colon).c_str());
                    auto b = twoNumbers(s.substr(colon + 1).c_str());
                    if (!a || !b) return;
                    send(w, SB::SCI_SETSEL,
                         static_cast<unsigned long>(linCol(w, a->first, a->second)),
                         linCol(w, b->first, b->second));
                }
            },
            [](SciWidget& w, Ihandle*, int) -> std::optional<std::string> {
                long a = send(w, SB::SCI_GETSELECTIONSTART);
                long b = send(w, SB::SCI_GETSELECTIONEND);
                if (a == b) return std::string();
                return posLinCol(w, a) + ":" + posLinCol(w, b);
            });
        def(
            "CARET", AttrNoStore,
            [](SciWidget& w, Ihandle*, const char* v, int) {
                // GOTOPOS also drops the selection and scrolls the caret into view. The move
                // counts as made by code, because def absorbs it.
                if (auto n = twoNumbers(v))
                    send(w, SB::SCI_GOTOPOS,
                         static_cast<unsigned long>(linCol(w, n->first, n->second)));
            },
            [](SciWidget& w, Ihandle*, int) -> std::optional<std::string> {
                return posLinCol(w, w.pos());
            });
        def(
            "CARETPOS", AttrNoStore,
            [](SciWidget& w, Ihandle*, const char* v, int) {
                if (auto n = toLong(v))
                    send(w, SB::SCI_GOTOPOS, static_cast<unsigned long>(clampPos(w, *n)));
            },
            [](SciWidget& w, Ihandle*, int) -> std::optional<std::string> {
                return std::to_string(w.pos());
            });
        // The id is a line, and folds that hide it are opened. "ENFORCEPOLICY" also scrolls it
        // into view by the caret policy of the engine.
        def("ENSUREVISIBLE", AttrNoStore | AttrIndexed,
            [](SciWidget& w, Ihandle*, const char* v, int id) {
                if (id < 0) return;
                send(w,
                     upper(str(v)) == "ENFORCEPOLICY" ? SB::SCI_ENSUREVISIBLEENFORCEPOLICY
                                                      : SB::SCI_ENSUREVISIBLE,
                     static_cast<unsigned long>(id));
            });
        def(
            "FIRSTVISIBLELINE", AttrNoStore,
            [](SciWidget& w, Ihandle*, const char* v, int) {
                // The number counts lines as displayed, so folded lines are left out and wrapped
                // lines count more than once.
                if (auto n = toLong(v)) send(w, SB::SCI_SETFIRSTVISIBLELINE, std::max(*n, 0L));
            },
            [](SciWidget& w, Ihandle*, int) -> std::optional<std::string> {
                return std::to_string(send(w, SB::SCI_GETFIRSTVISIBLELINE));
            });
    }

    void defineEditing()
    {
        // Setting has two meanings: "yes" undoes one step and "no" forgets the whole history.
        // Reading tells whether there is something to undo.
        def(
            "UNDO", AttrNoStore,
            [](SciWidget& w, Ihandle*, const char* v, int) {
                if (isYes(str(v))) {
                    send(w, SB::SCI_UNDO);
                } else if (isNo(str(v))) {
                    send(w, SB::SCI_EMPTYUNDOBUFFER);
                }
            },
            [](SciWidget& w, Ihandle*, int) -> std::optional<std::string> {
                return yesNo(send(w, SB::SCI_CANUNDO));
            });
        def(
            "REDO", AttrNoStore,
            [](SciWidget& w, Ihandle*, const char* v, int) {
                if (isYes(str(v))) send(w, SB::SCI_REDO);
            },
            [](SciWidget& w, Ihandle*, int) -> std::optional<std::string> {
                return yesNo(send(w, SB::SCI_CANREDO));
            });
        def("CLIPBOARD", AttrNoStore, [](SciWidget& w, Ihandle*, const char* v, int) {
            std::string s = upper(str(v));
            if (s == "CUT") send(w, SB::SCI_CUT);
            if (s == "COPY") send(w, SB::SCI_COPY);
            if (s == "PASTE") send(w, SB::SCI_PASTE);
            if (s == "CLEAR") send(w, SB::SCI_CLEAR);
        });
        def(
            "USETABS", AttrNoStore,
            [](SciWidget& w, Ihandle*, const char* v, int) {
                send(w, SB::SCI_SETUSETABS, isYes(str(v)));
            },
            [](SciWidget& w, Ihandle*, int) -> std::optional<std::string> {
                return yesNo(send(w, SB::SCI_GETUSETABS));
            });
        def(
            "TABSIZE", AttrNoStore,
            [](SciWidget& w, Ihandle*, const char* v, int) {
                // A tab width must be positive, so 0, negative numbers and text are ignored.
                if (auto n = toLong(v); n && *n > 0) send(w, SB::SCI_SETTABWIDTH, *n);
            },
            [](SciWidget& w, Ihandle*, int) -> std::optional<std::string> {
                return std::to_string(send(w, SB::SCI_GETTABWIDTH));
            });
        def(
            "WORDWRAP", AttrNoStore,
            [](SciWidget& w, Ihandle*, const char* v, int) {
                // The message is caught by SciWidget::wrapMessage, so the engine may stay
                // unwrapped for now. The getter still reports the mode set here.
                if (auto m = lookup(v, kWrapModes)) send(w, SB::SCI_SETWRAPMODE, *m);
            },
            [](SciWidget& w, Ihandle*, int) -> std::optional<std::string> {
                long m = send(w, SB::SCI_GETWRAPMODE);
                return m == SB::SC_WRAP_NONE ? std::string("NONE") : nameOf(m, kWrapModes);
            });
        def(
            "INDENTATIONGUIDES", AttrNoStore,
            [](SciWidget& w, Ihandle*, const char* v, int) {
                if (auto m = lookup(v, kGuides)) send(w, SB::SCI_SETINDENTATIONGUIDES, *m);
            },
            [](SciWidget& w, Ihandle*, int) -> std::optional<std::string> {
                return nameOf(send(w, SB::SCI_GETINDENTATIONGUIDES), kGuides);
            });
        def(
            "CARETLINEVISIBLE", AttrNoStore,
            [](SciWidget& w, Ihandle*, const char* v, int) {
                send(w, SB::SCI_SETCARETLINEVISIBLE, isYes(str(v)));
            },
            [](SciWidget& w, Ihandle*, int) -> std::optional<std::string> {
                return yesNo(send(w, SB::SCI_GETCARETLINEVISIBLE));
            });
        def(
            "CARETLINEBACKCOLOR", AttrNoStore,
            [](SciWidget& w, Ihandle*, const char* v, int) {
                if (auto c = toBgr(v))
                    send(w, SB::SCI_SETCARETLINEBACK, static_cast<unsigned long>(*c));
            },
            [](SciWidget& w, Ihandle*, int) -> std::optional<std::string> {
                return fromBgr(send(w, SB::SCI_GETCARETLINEBACK));
            });
        def(
            "ZOOM", AttrNoStore,
            [](SciWidget& w, Ihandle*, const char* v, int) {
                if (auto n = toLong(v)) send(w, SB::SCI_SETZOOM, std::clamp(*n, -10L, 20L));
            },
            [](SciWidget& w, Ihandle*, int) -> std::optional<std::string> {
                return std::to_string(send(w, SB::SCI_GETZOOM));
            });
        def("ZOOMIN", AttrNoStore,
            [](SciWidget& w, Ihandle*, const char*, int) { send(w, SB::SCI_ZOOMIN); });
        def("ZOOMOUT", AttrNoStore,
            [](SciWidget& w, Ihandle*, const char*, int) { send(w, SB::SCI_ZOOMOUT); });
        def(
            "WHITESPACEVIEW", AttrNoStore,
            [](SciWidget& w, Ihandle*, const char* v, int) {
                if (auto m = lookup(v, kWhitespace)) send(w, SB::SCI_SETVIEWWS, *m);
            },
            [](SciWidget& w, Ihandle*, int) -> std::optional<std::string> {
                return nameOf(send(w, SB::SCI_GETVIEWWS), kWhitespace);
            });
        def(
            "EOLVISIBLE", AttrNoStore,
            [](SciWidget& w, Ihandle*, const char* v, int) {
                send(w, SB::SCI_SETVIEWEOL, isYes(str(v)));
            },
            [](SciWidget& w, Ihandle*, int) -> std::optional<std::string> {
                return yesNo(send(w, SB::SCI_GETVIEWEOL));
            });
        def(
            "EDGEMODE", AttrNoStore,
            [](SciWidget& w, Ihandle*, const char* v, int) {
                if (auto m = lookup(v, kEdgeModes)) send(w, SB::SCI_SETEDGEMODE, *m);
            },
            [](SciWidget& w, Ihandle*, int) -> std::optional<std::string> {
                return nameOf(send(w, SB::SCI_GETEDGEMODE), kEdgeModes);
            });
        def(
            "EDGECOLUMN", AttrNoStore,
            [](SciWidget& w, Ihandle*, const char* v, int) {
                if (auto n = toLong(v); n && *n >= 0) send(w, SB::SCI_SETEDGECOLUMN, *n);
            },
            [](SciWidget& w, Ihandle*, int) -> std::optional<std::string> {
                return std::to_string(send(w, SB::SCI_GETEDGECOLUMN));
            });
        def(
            "EDGECOLOR", AttrNoStore,
            [](SciWidget& w, Ihandle*, const char* v, int) {
                if (auto c = toBgr(v))
                    send(w, SB::SCI_SETEDGECOLOUR, static_cast<unsigned long>(*c));
            },
            [](SciWidget& w, Ihandle*, int) -> std::optional<std::string> {
                return fromBgr(send(w, SB::SCI_GETEDGECOLOUR));
            });
        // The control's own menu stays off whatever is asked: the editor's
        // menus come from BUTTON_CB.
        def(
            "USEPOPUP", AttrNone,
            [](SciWidget& w, Ihandle*, const char*, int) { send(w, SB::SCI_USEPOPUP, 0L); },
            nullptr, "NO");
        def(
            "MOUSEDWELLTIME", AttrNoStore,
            [](SciWidget& w, Ihandle*, const char* v, int) {
                // At least 1 ms, so neither 0 nor a negative time reaches the engine.
                if (auto n = toLong(v)) send(w, SB::SCI_SETMOUSEDWELLTIME, std::max(*n, 1L));
            },
            [](SciWidget& w, Ihandle*, int) -> std::optional<std::string> {
                return std::to_string(send(w, SB::SCI_GETMOUSEDWELLTIME));
            });
        def(
            "SCROLLWIDTH", AttrNoStore,
            [](SciWidget& w, Ihandle*, const char* v, int) {
                if (auto n = toLong(v); n && *n > 0) send(w, SB::SCI_SETSCROLLWIDTH, *n);
            },
            [](SciWidget& w, Ihandle*, int) -> std::optional<std::string> {
                return std::to_string(send(w, SB::SCI_GETSCROLLWIDTH));
            });
        def("SCROLLBAR", AttrNone, [](SciWidget& w, Ihandle*, const char* v, int) {
            std::string s = upper(str(v));
            // "YES" means both bars, and anything that is neither "yes" nor one of the two names
            // turns both off. The horizontal bar also depends on the wrapping state, see
            // applyWrap.
            bool h = isYes(s) || s == "HORIZONTAL";
            bool vert = isYes(s) || s == "VERTICAL";
            send(w, SB::SCI_SETHSCROLLBAR, h);
            send(w, SB::SCI_SETVSCROLLBAR, vert);
        });
        def("BORDER", AttrNone, [](SciWidget& w, Ihandle*, const char* v, int) {
            w.setFrameShape(isNo(str(v)) ? QFrame::NoFrame : QFrame::StyledPanel);
        });
        def("KEYSUNICODE", AttrNone, [](SciWidget&, Ihandle*, const char*, int) {});
        def("DROPFILESTARGET", AttrNone, [](SciWidget& w, Ihandle*, const char* v, int) {
            // Text drags need drops on anyway.
            if (isYes(str(v))) w.viewport()->setAcceptDrops(true);
        });
    }

    // FONT (inherited like everywhere) is the font of the default style and
    // of every style that still follows it, property by property: styles
    // given a font of their own keep it, and no colour changes.
    static void applyFont(SciWidget& w, const char* v)
    {
        // Without a usable font nothing changes. The styles keep what they have instead of falling
        // back to a default.
        auto f = v ? parseFont(v) : std::nullopt;
        if (!f) return;
        const unsigned long def = SB::STYLE_DEFAULT;
        auto face = [&](unsigned long s) {
            char buf[256] = {};
            w.SendScintilla(SB::SCI_STYLEGETFONT, s, static_cast<void*>(buf));
            return std::string(buf);
        };
        // The old values are read before the loop, because the default style is itself changed
        // partway through. Later styles compared with its new values would no longer count as
        // following it.
        const std::string oldFace = face(def);
        const long oldSize = send(w, SB::SCI_STYLEGETSIZE, def);
        const long oldBold = send(w, SB::SCI_STYLEGETBOLD, def);
        const long oldItalic = send(w, SB::SCI_STYLEGETITALIC, def);
        const long oldUnderline = send(w, SB::SCI_STYLEGETUNDERLINE, def);
        const std::string newFace = f->family().toStdString();
        // A font given in pixels has no point size and answers -1, so the old size is kept then.
        const long newSize = f->pointSize() > 0 ? f->pointSize() : oldSize;
        for (unsigned long s = 0; s <= SB::STYLE_MAX; ++s) {
            const bool all = s == def;
            const std::string own = face(s); // empty: never given one
            if (all || own.empty() || own == oldFace)
                w.SendScintilla(SB::SCI_STYLESETFONT, static_cast<uintptr_t>(s), newFace.c_str());
            // With the default at 10, one style at 10 and another at 14, a new size of 12 moves
            // the first to 12 and leaves the second at 14.
            if (all || send(w, SB::SCI_STYLEGETSIZE, s) == oldSize)
                send(w, SB::SCI_STYLESETSIZE, s, newSize);
            if (all || send(w, SB::SCI_STYLEGETBOLD, s) == oldBold)
                send(w, SB::SCI_STYLESETBOLD, s, f->bold());
            if (all || send(w, SB::SCI_STYLEGETITALIC, s) == oldItalic)
                send(w, SB::SCI_STYLESETITALIC, s, f->italic());
            if (all || send(w, SB::SCI_STYLEGETUNDERLINE, s) == oldUnderline)
                send(w, SB::SCI_STYLESETUNDERLINE, s, f->underline());
        }
    }

    void defineStyles()
    {
        def("FONT", AttrInherit,
            [](SciWidget& w, Ihandle*, const char* v, int) { applyFont(w, v); });
        def(
            "LEXERLANGUAGE", AttrNoStore,
            [](SciWidget& w, Ihandle*, const char* v, int) {
                if (!v || !*v) {
                    // An empty name means plain text: the null lexer colours nothing.
                    send(w, SB::SCI_SETLEXER, SB::SCLEX_NULL);
                } else {
                    w.SendScintilla(SB::SCI_SETLEXERLANGUAGE, static_cast<uintptr_t>(0), v);
                }
            },
            [](SciWidget& w, Ihandle*, int) -> std::optional<std::string> {
                // The first call asks only for the length, and the second fills a buffer of that
                // size. The name of the null lexer is turned back into the empty string the setter
                // takes.
                long n =
                    w.SendScintilla(SB::SCI_GETLEXERLANGUAGE, 0UL, static_cast<void*>(nullptr));
                std::string r(static_cast<std::size_t>(std::max(n, 0L)) + 1, '\0');
                w.SendScintilla(SB::SCI_GETLEXERLANGUAGE, 0UL, static_cast<void*>(r.data()));
                r.resize(std::strlen(r.c_str()));
                return r == "null" ? std::string() : r;
            });
        def("KEYWORDS", AttrIndexed, [](SciWidget& w, Ihandle*, const char* v, int id) {
            if (id >= 0 && id <= 8)
                w.SendScintilla(SB::SCI_SETKEYWORDS, static_cast<uintptr_t>(id), str(v));
        });
        def("PROPERTY", AttrNoStore, [](SciWidget& w, Ihandle*, const char* v, int) {
            std::string s = str(v);
            auto eq = s.find('=');
            // Needs a key before the first equals sign: "fold=1" sets fold to 1. Later equals
            // signs belong to the value.
            if (eq == std::string::npos || eq == 0) return;
            std::string key = s.substr(0, eq), value = s.substr(eq + 1);
            w.SendScintilla(SB::SCI_SETPROPERTY, key.c_str(), value.c_str());
        });
        def("BRACEMATCH", AttrNoStore | AttrIndexed, nullptr,
            [](SciWidget& w, Ihandle*, int id) -> std::optional<std::string> {
                if (id < 0 || id >= len(w)) return std::string("-1");
                // The engine matches only braces of the same style, so the text has to be styled
                // first or one in a comment could be taken for a partner.
                styleFor(w, SB::SCI_BRACEMATCH, static_cast<std::uintptr_t>(id));
                return std::to_string(
                    send(w, SB::SCI_BRACEMATCH, static_cast<unsigned long>(id), 0));
            });
        def("BRACEHIGHLIGHT", AttrNoStore, [](SciWidget& w, Ihandle*, const char* v, int) {
            if (auto n = twoNumbers(v))
                send(w, SB::SCI_BRACEHIGHLIGHT, static_cast<unsigned long>(n->first), n->second);
        });
        def("BRACEBADLIGHT", AttrNoStore, [](SciWidget& w, Ihandle*, const char* v, int) {
            if (auto n = toLong(v)) send(w, SB::SCI_BRACEBADLIGHT, static_cast<unsigned long>(*n));
        });

        def(
            "STYLEFONT", AttrNoStore | AttrIndexed,
            [](SciWidget& w, Ihandle*, const char* v, int id) {
                if (id >= 0 && v && *v)
                    w.SendScintilla(SB::SCI_STYLESETFONT, static_cast<uintptr_t>(id), v);
            },
            [](SciWidget& w, Ihandle*, int id) -> std::optional<std::string> {
                if (id < 0) return std::nullopt;
                char buf[256] = {};
                w.SendScintilla(SB::SCI_STYLEGETFONT, static_cast<unsigned long>(id),
                                static_cast<void*>(buf));
                return std::string(buf);
            });
        def(
            "STYLEFONTSIZE", AttrNoStore | AttrIndexed,
            [](SciWidget& w, Ihandle*, const char* v, int id) {
                // Size 0 would make the text invisible.
                if (auto n = toLong(v); id >= 0 && n && *n > 0)
                    send(w, SB::SCI_STYLESETSIZE, static_cast<unsigned long>(id),
                         screens::fitFontPoints(static_cast<int>(std::min(*n, 1L << 20))));
            },
            [](SciWidget& w, Ihandle*, int id) -> std::optional<std::string> {
                if (id < 0) return std::nullopt;
                return std::to_string(
                    send(w, SB::SCI_STYLEGETSIZE, static_cast<unsigned long>(id)));
            });
        styleColour("STYLEFGCOLOR", SB::SCI_STYLESETFORE, SB::SCI_STYLEGETFORE);
        styleColour("STYLEBGCOLOR", SB::SCI_STYLESETBACK, SB::SCI_STYLEGETBACK);
        styleFlag("STYLEBOLD", SB::SCI_STYLESETBOLD, SB::SCI_STYLEGETBOLD);
        styleFlag("STYLEITALIC", SB::SCI_STYLESETITALIC, SB::SCI_STYLEGETITALIC);
        styleFlag("STYLEUNDERLINE", SB::SCI_STYLESETUNDERLINE, SB::SCI_STYLEGETUNDERLINE);
        styleFlag("STYLEEOLFILLED", SB::SCI_STYLESETEOLFILLED, SB::SCI_STYLEGETEOLFILLED);
        styleFlag("STYLEHOTSPOT", SB::SCI_STYLESETHOTSPOT, SB::SCI_STYLEGETHOTSPOT);
        // Copies the default style to all others, so it belongs after the setup of the default
        // style and before that of the individual ones.
        def("STYLECLEARALL", AttrNoStore,
            [](SciWidget& w, Ihandle*, const char*, int) { send(w, SB::SCI_STYLECLEARALL); });
        def("STYLERESET", AttrNoStore,
            [](SciWidget& w, Ihandle*, const char*, int) { send(w, SB::SCI_STYLERESETDEFAULT); });

        def(
            "MARGINWIDTH", AttrNoStore | AttrIndexed,
            [](SciWidget& w, Ihandle*, const char* v, int id) {
                if (auto n = toLong(v); id >= 0 && n)
                    send(w, SB::SCI_SETMARGINWIDTHN, static_cast<unsigned long>(id),
                         std::max(*n, 0L));
            },
            [](SciWidget& w, Ihandle*, int id) -> std::optional<std::string> {
                if (id < 0) return std::nullopt;
                return std::to_string(
                    send(w, SB::SCI_GETMARGINWIDTHN, static_cast<unsigned long>(id)));
            });
        def(
            "MARGINTYPE", AttrNoStore | AttrIndexed,
            [](SciWidget& w, Ihandle*, const char* v, int id) {
                if (auto m = lookup(v, kMarginTypes); id >= 0 && m)
                    send(w, SB::SCI_SETMARGINTYPEN, static_cast<unsigned long>(id), *m);
            },
            [](SciWidget& w, Ihandle*, int id) -> std::optional<std::string> {
                if (id < 0) return std::nullopt;
                return nameOf(send(w, SB::SCI_GETMARGINTYPEN, static_cast<unsigned long>(id)),
                              kMarginTypes);
            });
        def(
            "MARGINMASKFOLDERS", AttrNoStore | AttrIndexed,
            [](SciWidget& w, Ihandle*, const char* v, int id) {
                if (id < 0) return;
                // The mask uses the top bit of an int. Passing it through int here and in the
                // getter gives both sides the same sign when long is wider, so the comparison
                // holds.
                long mask = static_cast<long>(static_cast<int>(SB::SC_MASK_FOLDERS));
                send(w, SB::SCI_SETMARGINMASKN, static_cast<unsigned long>(id),
                     isYes(str(v)) ? mask : ~mask);
            },
            [](SciWidget& w, Ihandle*, int id) -> std::optional<std::string> {
                if (id < 0) return std::nullopt;
                long m = send(w, SB::SCI_GETMARGINMASKN, static_cast<unsigned long>(id));
                return yesNo(static_cast<int>(m) == static_cast<int>(SB::SC_MASK_FOLDERS));
            });
        def(
            "MARGINSENSITIVE", AttrNoStore | AttrIndexed,
            [](SciWidget& w, Ihandle*, const char* v, int id) {
                if (id >= 0)
                    send(w, SB::SCI_SETMARGINSENSITIVEN, static_cast<unsigned long>(id),
                         isYes(str(v)));
            },
            [](SciWidget& w, Ihandle*, int id) -> std::optional<std::string> {
                if (id < 0) return std::nullopt;
                return yesNo(send(w, SB::SCI_GETMARGINSENSITIVEN, static_cast<unsigned long>(id)));
            });
        def("FOLDMARGINCOLOR", AttrNone, [](SciWidget& w, Ihandle*, const char* v, int) {
            auto c = toBgr(v);
            // The first argument says whether to use the colour at all: null or unreadable text
            // returns the margin to the colour of the engine.
            send(w, SB::SCI_SETFOLDMARGINCOLOUR, c.has_value(), c.value_or(0));
        });
        def("FOLDMARGINHICOLOR", AttrNone, [](SciWidget& w, Ihandle*, const char* v, int) {
            auto c = toBgr(v);
            send(w, SB::SCI_SETFOLDMARGINHICOLOUR, c.has_value(), c.value_or(0));
        });
        def("FOLDFLAGS", AttrNone, [](SciWidget& w, Ihandle*, const char* v, int) {
            send(w, SB::SCI_SETFOLDFLAGS, static_cast<unsigned long>(flagWords(v, kFoldFlags)));
        });
        def("FOLDTOGGLE", AttrNoStore, [](SciWidget& w, Ihandle*, const char* v, int) {
            auto n = toLong(v);
            if (!n || *n < 0 || *n >= lineCount(w)) return;
            // Folding works on levels the lexer sets while styling, so the text is styled before
            // the fold is switched.
            styleFor(w, SB::SCI_TOGGLEFOLD, 0);
            send(w, SB::SCI_TOGGLEFOLD, static_cast<unsigned long>(*n));
        });
        def("FOLDALL", AttrNoStore, [](SciWidget& w, Ihandle*, const char* v, int) {
            auto a = lookup(v, {{"CONTRACT", SB::SC_FOLDACTION_CONTRACT},
                                {"EXPAND", SB::SC_FOLDACTION_EXPAND},
                                {"TOGGLE", SB::SC_FOLDACTION_TOGGLE}});
            if (!a) return;
            styleFor(w, SB::SCI_FOLDALL, 0);
            send(w, SB::SCI_FOLDALL, static_cast<unsigned long>(*a));
        });
        // The raw number of the engine, in which the flag bits for blank lines and fold headers
        // are combined with the level.
        def("FOLDLEVEL", AttrNoStore | AttrIndexed, nullptr,
            [](SciWidget& w, Ihandle*, int id) -> std::optional<std::string> {
                if (id < 0 || id >= lineCount(w)) return std::string();
                styleFor(w, SB::SCI_GETFOLDLEVEL, 0);
                return std::to_string(
                    send(w, SB::SCI_GETFOLDLEVEL, static_cast<unsigned long>(id)));
            });
        def(
            "FOLDEXPANDED", AttrNoStore | AttrIndexed,
            [](SciWidget& w, Ihandle*, const char* v, int id) {
                if (id < 0 || id >= lineCount(w)) return;
                styleFor(w, SB::SCI_FOLDLINE, 0);
                send(w, SB::SCI_FOLDLINE, static_cast<unsigned long>(id),
                     isYes(str(v)) ? SB::SC_FOLDACTION_EXPAND : SB::SC_FOLDACTION_CONTRACT);
            },
            [](SciWidget& w, Ihandle*, int id) -> std::optional<std::string> {
                if (id < 0 || id >= lineCount(w)) return std::string();
                styleFor(w, SB::SCI_GETFOLDEXPANDED, 0);
                return yesNo(send(w, SB::SCI_GETFOLDEXPANDED, static_cast<unsigned long>(id)));
            });
    }

    // Built on attr directly and not on def, because a setter for def is a plain function pointer
    // and cannot carry the two message numbers. Setting a style moves no caret, so there is
    // nothing to absorb.
    void styleColour(const char* name, unsigned setMsg, unsigned getMsg)
    {
        AttrDef d;
        d.flags = AttrNoStore | AttrIndexed;
        d.set = [setMsg](Ihandle* ih, const char* v, int id) {
            SciWidget* w = widgetFor(ih);
            if (auto c = toBgr(v); w && c && id >= 0)
                w->send(setMsg, static_cast<unsigned long>(id), *c);
        };
        d.get = [getMsg](Ihandle* ih, int id) -> std::optional<std::string> {
            SciWidget* w = widgetFor(ih);
            if (!w || id < 0) return std::nullopt;
            return fromBgr(w->send(getMsg, static_cast<unsigned long>(id)));
        };
        attr(name, std::move(d));
    }

    // The yes/no counterpart of styleColour. A null value counts as "no".
    void styleFlag(const char* name, unsigned setMsg, unsigned getMsg)
    {
        AttrDef d;
        d.flags = AttrNoStore | AttrIndexed;
        d.set = [setMsg](Ihandle* ih, const char* v, int id) {
            SciWidget* w = widgetFor(ih);
            if (w && id >= 0) w->send(setMsg, static_cast<unsigned long>(id), isYes(str(v)));
        };
        d.get = [getMsg](Ihandle* ih, int id) -> std::optional<std::string> {
            SciWidget* w = widgetFor(ih);
            if (!w || id < 0) return std::nullopt;
            return yesNo(w->send(getMsg, static_cast<unsigned long>(id)));
        };
        attr(name, std::move(d));
    }

    void defineMarkers()
    {
        def("MARKERDEFINE", AttrNoStore, [](SciWidget& w, Ihandle*, const char* v, int) {
            std::string s = str(v);
            auto eq = s.find('=');
            if (eq == std::string::npos) return;
            // Either side may be a name or a number, as in "FOLDER=BOXPLUS". If one side is
            // unknown or the marker is outside 0 to 31, nothing is defined.
            auto n = lookup(s.substr(0, eq).c_str(), kMarkerNumbers);
            auto sym = lookup(s.substr(eq + 1).c_str(), kMarkerSymbols);
            if (n && sym && *n >= 0 && *n <= 31)
                send(w, SB::SCI_MARKERDEFINE, static_cast<unsigned long>(*n), *sym);
        });
        def(
            "MARKERSYMBOL", AttrNoStore | AttrIndexed,
            [](SciWidget& w, Ihandle*, const char* v, int id) {
                if (auto sym = lookup(v, kMarkerSymbols); sym && id >= 0 && id <= 31)
                    send(w, SB::SCI_MARKERDEFINE, static_cast<unsigned long>(id), *sym);
            },
            [](SciWidget& w, Ihandle*, int id) -> std::optional<std::string> {
                if (id < 0 || id > 31) return std::nullopt;
                return nameOf(send(w, SB::SCI_MARKERSYMBOLDEFINED, static_cast<unsigned long>(id)),
                              kMarkerSymbols);
            });
        def("MARKERFGCOLOR", AttrIndexed, [](SciWidget& w, Ihandle*, const char* v, int id) {
            if (auto c = toBgr(v); c && id >= 0 && id <= 31)
                send(w, SB::SCI_MARKERSETFORE, static_cast<unsigned long>(id), *c);
        });
        def("MARKERBGCOLOR", AttrIndexed, [](SciWidget& w, Ihandle*, const char* v, int id) {
            if (auto c = toBgr(v); c && id >= 0 && id <= 31)
                send(w, SB::SCI_MARKERSETBACK, static_cast<unsigned long>(id), *c);
        });
        def("MARKERALPHA", AttrIndexed, [](SciWidget& w, Ihandle*, const char* v, int id) {
            if (auto n = toLong(v); n && id >= 0 && id <= 31)
                send(w, SB::SCI_MARKERSETALPHA, static_cast<unsigned long>(id),
                     std::clamp(*n, 0L, 256L));
        });
        // A bit mask of the markers on the line, with bit n for marker n: markers 1 and 3 together
        // give 10. A line outside the text has none.
        def("MARKERGET", AttrNoStore | AttrIndexed, nullptr,
            [](SciWidget& w, Ihandle*, int id) -> std::optional<std::string> {
                if (id < 0 || id >= lineCount(w)) return std::string("0");
                return std::to_string(send(w, SB::SCI_MARKERGET, static_cast<unsigned long>(id)));
            });
        def("MARKERADD", AttrNoStore | AttrIndexed,
            [](SciWidget& w, Ihandle*, const char* v, int id) {
                if (auto n = toLong(v); n && id >= 0 && id < lineCount(w) && *n >= 0 && *n <= 31)
                    send(w, SB::SCI_MARKERADD, static_cast<unsigned long>(id), *n);
            });
        def("MARKERDELETE", AttrNoStore | AttrIndexed,
            [](SciWidget& w, Ihandle*, const char* v, int id) {
                if (auto n = toLong(v); n && id >= 0 && id < lineCount(w))
                    send(w, SB::SCI_MARKERDELETE, static_cast<unsigned long>(id), *n);
            });
        def("MARKERDELETEALL", AttrNoStore, [](SciWidget& w, Ihandle*, const char* v, int) {
            // Without a number -1 is sent, which removes the markers of every kind.
            send(w, SB::SCI_MARKERDELETEALL, static_cast<unsigned long>(toLong(v).value_or(-1)));
        });
        // Builds the setter for one search direction. The id is the line to start from and the
        // value a mask of markers, as MARKERGET gives it. A missing mask resets the result to -1,
        // so an old hit is not taken for a new one.
        auto find = [](unsigned msg) {
            return [msg](Ihandle* ih, const char* v, int id) {
                SciWidget* w = widgetFor(ih);
                auto* d = ih->dataAs<SciData>();
                if (!w || !d) return;
                auto mask = toLong(v);
                d->lastMarkerFound =
                    mask ? w->send(msg, static_cast<unsigned long>(std::max(id, 0)), *mask) : -1;
            };
        };
        attr("MARKERNEXT", {find(SB::SCI_MARKERNEXT), nullptr, AttrNoStore | AttrIndexed});
        attr("MARKERPREVIOUS", {find(SB::SCI_MARKERPREVIOUS), nullptr, AttrNoStore | AttrIndexed});
        def("LASTMARKERFOUND", AttrNoStore, nullptr,
            [](SciWidget&, Ihandle* ih, int) -> std::optional<std::string> {
                auto* d = ih->dataAs<SciData>();
                return std::to_string(d ? d->lastMarkerFound : -1);
            });

        def(
            "ANNOTATIONTEXT", AttrNoStore | AttrIndexed,
            [](SciWidget& w, Ihandle*, const char* v, int id) {
                if (id < 0 || id >= lineCount(w)) return;
                // An empty text removes the annotation.
                w.SendScintilla(SB::SCI_ANNOTATIONSETTEXT, static_cast<uintptr_t>(id),
                                v && *v ? v : nullptr);
            },
            [](SciWidget& w, Ihandle*, int id) -> std::optional<std::string> {
                if (id < 0 || id >= lineCount(w)) return std::string();
                // Asked twice: with a null buffer for the length, then for the text itself.
                long n = w.SendScintilla(SB::SCI_ANNOTATIONGETTEXT, static_cast<unsigned long>(id),
                                         static_cast<void*>(nullptr));
                std::string r(static_cast<std::size_t>(std::max(n, 0L)) + 1, '\0');
                w.SendScintilla(SB::SCI_ANNOTATIONGETTEXT, static_cast<unsigned long>(id),
                                static_cast<void*>(r.data()));
                r.resize(static_cast<std::size_t>(std::max(n, 0L)));
                return r;
            });
        def(
            "ANNOTATIONSTYLE", AttrNoStore | AttrIndexed,
            [](SciWidget& w, Ihandle*, const char* v, int id) {
                if (auto n = toLong(v); n && id >= 0 && id < lineCount(w))
                    send(w, SB::SCI_ANNOTATIONSETSTYLE, static_cast<unsigned long>(id), *n);
            },
            [](SciWidget& w, Ihandle*, int id) -> std::optional<std::string> {
                if (id < 0 || id >= lineCount(w)) return std::string();
                return std::to_string(
                    send(w, SB::SCI_ANNOTATIONGETSTYLE, static_cast<unsigned long>(id)));
            });
        def(
            "ANNOTATIONVISIBLE", AttrNoStore,
            [](SciWidget& w, Ihandle*, const char* v, int) {
                if (auto m = lookup(v, kAnnotationModes))
                    send(w, SB::SCI_ANNOTATIONSETVISIBLE, static_cast<unsigned long>(*m));
            },
            [](SciWidget& w, Ihandle*, int) -> std::optional<std::string> {
                return nameOf(send(w, SB::SCI_ANNOTATIONGETVISIBLE), kAnnotationModes);
            });
        def("ANNOTATIONCLEARALL", AttrNoStore,
            [](SciWidget& w, Ihandle*, const char*, int) { send(w, SB::SCI_ANNOTATIONCLEARALL); });

        // Chooses the indicator that INDICATORFILLRANGE and INDICATORCLEARRANGE work on, so it has
        // to be set before them.
        def(
            "INDICATORCURRENT", AttrNoStore,
            [](SciWidget& w, Ihandle*, const char* v, int) {
                if (auto n = toLong(v); n && *n >= 0 && *n <= SB::INDIC_MAX)
                    send(w, SB::SCI_SETINDICATORCURRENT, static_cast<unsigned long>(*n));
            },
            [](SciWidget& w, Ihandle*, int) -> std::optional<std::string> {
                return std::to_string(send(w, SB::SCI_GETINDICATORCURRENT));
            });
        def(
            "INDICATORSTYLE", AttrNoStore | AttrIndexed,
            [](SciWidget& w, Ihandle*, const char* v, int id) {
                if (auto s = lookup(v, kIndicatorStyles); s && id >= 0 && id <= SB::INDIC_MAX)
                    send(w, SB::SCI_INDICSETSTYLE, static_cast<unsigned long>(id), *s);
            },
            [](SciWidget& w, Ihandle*, int id) -> std::optional<std::string> {
                if (id < 0 || id > SB::INDIC_MAX) return std::nullopt;
                return nameOf(send(w, SB::SCI_INDICGETSTYLE, static_cast<unsigned long>(id)),
                              kIndicatorStyles);
            });
        def(
            "INDICATORFGCOLOR", AttrNoStore | AttrIndexed,
            [](SciWidget& w, Ihandle*, const char* v, int id) {
                if (auto c = toBgr(v); c && id >= 0 && id <= SB::INDIC_MAX)
                    send(w, SB::SCI_INDICSETFORE, static_cast<unsigned long>(id), *c);
            },
            [](SciWidget& w, Ihandle*, int id) -> std::optional<std::string> {
                if (id < 0 || id > SB::INDIC_MAX) return std::nullopt;
                return fromBgr(send(w, SB::SCI_INDICGETFORE, static_cast<unsigned long>(id)));
            });
        def(
            "INDICATORALPHA", AttrNoStore | AttrIndexed,
            [](SciWidget& w, Ihandle*, const char* v, int id) {
                if (auto n = toLong(v); n && id >= 0 && id <= SB::INDIC_MAX)
                    send(w, SB::SCI_INDICSETALPHA, static_cast<unsigned long>(id),
                         std::clamp(*n, 0L, 255L));
            },
            [](SciWidget& w, Ihandle*, int id) -> std::optional<std::string> {
                if (id < 0 || id > SB::INDIC_MAX) return std::nullopt;
                return std::to_string(
                    send(w, SB::SCI_INDICGETALPHA, static_cast<unsigned long>(id)));
            });
        def(
            "INDICATOROUTLINEALPHA", AttrNoStore | AttrIndexed,
            [](SciWidget& w, Ihandle*, const char* v, int id) {
                if (auto n = toLong(v); n && id >= 0 && id <= SB::INDIC_MAX)
                    send(w, SB::SCI_INDICSETOUTLINEALPHA, static_cast<unsigned long>(id),
                         std::clamp(*n, 0L, 255L));
            },
            [](SciWidget& w, Ihandle*, int id) -> std::optional<std::string> {
                if (id < 0 || id > SB::INDIC_MAX) return std::nullopt;
                return std::to_string(
                    send(w, SB::SCI_INDICGETOUTLINEALPHA, static_cast<unsigned long>(id)));
            });
        def(
            "INDICATORUNDER", AttrNoStore | AttrIndexed,
            [](SciWidget& w, Ihandle*, const char* v, int id) {
                if (id >= 0 && id <= SB::INDIC_MAX)
                    send(w, SB::SCI_INDICSETUNDER, static_cast<unsigned long>(id), isYes(str(v)));
            },
            [](SciWidget& w, Ihandle*, int id) -> std::optional<std::string> {
                if (id < 0 || id > SB::INDIC_MAX) return std::nullopt;
                return yesNo(send(w, SB::SCI_INDICGETUNDER, static_cast<unsigned long>(id)));
            });
        // Shared by filling and clearing. The value is a start and a length, limited to the text,
        // and an empty stretch is skipped.
        auto fill = [](unsigned msg) {
            return [msg](Ihandle* ih, const char* v, int) {
                SciWidget* w = widgetFor(ih);
                auto n = twoNumbers(v);
                if (!w || !n) return;
                long a = clampPos(*w, n->first);
                long b = clampPos(*w, a + std::max(n->second, 0L));
                if (b > a) w->send(msg, static_cast<unsigned long>(a), b - a);
            };
        };
        attr("INDICATORFILLRANGE", {fill(SB::SCI_INDICATORFILLRANGE), nullptr, AttrNoStore});
        attr("INDICATORCLEARRANGE", {fill(SB::SCI_INDICATORCLEARRANGE), nullptr, AttrNoStore});
    }

    void defineSearchAndCompletion()
    {
        def(
            "SEARCHFLAGS", AttrNoStore,
            [](SciWidget& w, Ihandle*, const char* v, int) {
                send(w, SB::SCI_SETSEARCHFLAGS,
                     static_cast<unsigned long>(flagWords(v, kSearchFlags)));
            },
            [](SciWidget& w, Ihandle*, int) -> std::optional<std::string> {
                long f = send(w, SB::SCI_GETSEARCHFLAGS);
                std::string r;
                for (const Named& n : kSearchFlags) {
                    if (!(f & n.value)) continue;
                    if (!r.empty()) r += " | ";
                    r += n.name;
                }
                return r;
            });
        // The target is the range that SEARCHINTARGET looks through and REPLACETARGET replaces. It
        // is independent of the selection, so a search need not disturb what the user sees.
        def(
            "TARGETSTART", AttrNoStore,
            [](SciWidget& w, Ihandle*, const char* v, int) {
                if (auto n = toLong(v))
                    send(w, SB::SCI_SETTARGETSTART, static_cast<unsigned long>(clampPos(w, *n)));
            },
            [](SciWidget& w, Ihandle*, int) -> std::optional<std::string> {
                return std::to_string(send(w, SB::SCI_GETTARGETSTART));
            });
        def(
            "TARGETEND", AttrNoStore,
            [](SciWidget& w, Ihandle*, const char* v, int) {
                // -1 is the end of the text: a raw -1 would search backwards.
                if (auto n = toLong(v))
                    send(w, SB::SCI_SETTARGETEND,
                         static_cast<unsigned long>(*n < 0 ? len(w) : clampPos(w, *n)));
            },
            [](SciWidget& w, Ihandle*, int) -> std::optional<std::string> {
                return std::to_string(send(w, SB::SCI_GETTARGETEND));
            });
        def("TARGETWHOLEDOCUMENT", AttrNoStore,
            [](SciWidget& w, Ihandle*, const char*, int) { send(w, SB::SCI_TARGETWHOLEDOCUMENT); });
        def("REPLACETARGET", AttrNoStore, [](SciWidget& w, Ihandle*, const char* v, int) {
            std::string t = str(v);
            // The length is passed along, so the engine does not look for a terminator itself.
            w.SendScintilla(SB::SCI_REPLACETARGET, static_cast<uintptr_t>(t.size()), t.c_str());
        });
        // The target becomes the match; nothing changes when there is none.
        def("SEARCHINTARGET", AttrNoStore, [](SciWidget& w, Ihandle*, const char* v, int) {
            std::string t = str(v);
            // An empty search text is not sent, so the target stays as it was.
            if (!t.empty())
                w.SendScintilla(SB::SCI_SEARCHINTARGET, static_cast<uintptr_t>(t.size()),
                                t.c_str());
        });
        def("TARGETFROMSELECTION", AttrNoStore,
            [](SciWidget& w, Ihandle*, const char*, int) { send(w, SB::SCI_TARGETFROMSELECTION); });

        def("AUTOCSHOW", AttrNoStore | AttrIndexed,
            [](SciWidget& w, Ihandle*, const char* v, int id) {
                if (!v || !*v) return;
                // The id is the number of bytes already typed before the caret, which the engine
                // uses to place the list and to choose its first entry. A negative id counts as 0.
                std::uintptr_t typed = static_cast<uintptr_t>(std::max(id, 0));
                std::intptr_t list = reinterpret_cast<std::intptr_t>(v);
                // A list whose place lies on no screen is not shown at all, and AUTOCACTIVE then
                // tells the caller so.
                if (!fitToScreens(w, SB::SCI_AUTOCSHOW, typed, list)) return;
                w.SendScintilla(SB::SCI_AUTOCSHOW, typed, v);
            });
        def("AUTOCACTIVE", AttrNoStore, nullptr,
            [](SciWidget& w, Ihandle*, int) -> std::optional<std::string> {
                return yesNo(send(w, SB::SCI_AUTOCACTIVE));
            });
        def("AUTOCCANCEL", AttrNoStore,
            [](SciWidget& w, Ihandle*, const char*, int) { send(w, SB::SCI_AUTOCCANCEL); });
        def("AUTOCSELECT", AttrNoStore, [](SciWidget& w, Ihandle*, const char* v, int) {
            w.SendScintilla(SB::SCI_AUTOCSELECT, static_cast<uintptr_t>(0), str(v));
        });
        def("AUTOCSELECTEDINDEX", AttrNoStore, nullptr,
            [](SciWidget& w, Ihandle*, int) -> std::optional<std::string> {
                return std::to_string(send(w, SB::SCI_AUTOCGETCURRENT));
            });
        def("AUTOCPOSSTART", AttrNoStore, nullptr,
            [](SciWidget& w, Ihandle*, int) -> std::optional<std::string> {
                return std::to_string(send(w, SB::SCI_AUTOCPOSSTART));
            });
        def(
            "AUTOCMAXHEIGHT", AttrNoStore,
            [](SciWidget& w, Ihandle*, const char* v, int) {
                if (auto n = toLong(v); n && *n > 0) send(w, SB::SCI_AUTOCSETMAXHEIGHT, *n);
            },
            [](SciWidget& w, Ihandle*, int) -> std::optional<std::string> {
                return std::to_string(send(w, SB::SCI_AUTOCGETMAXHEIGHT));
            });
        def(
            "AUTOCMAXWIDTH", AttrNoStore,
            [](SciWidget& w, Ihandle*, const char* v, int) {
                if (auto n = toLong(v); n && *n >= 0) send(w, SB::SCI_AUTOCSETMAXWIDTH, *n);
            },
            [](SciWidget& w, Ihandle*, int) -> std::optional<std::string> {
                return std::to_string(send(w, SB::SCI_AUTOCGETMAXWIDTH));
            });
    }
};

// The kind is registered once per process; the layer's registry owns it.
void registerOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { registerClass(std::make_unique<ScintillaClass>()); });
}

} // namespace

void ScintillaOpen()
{
    registerOnce();
}

Ihandle* Scintilla()
{
    // Registers the kind if ScintillaOpen was not called before, so either function may come
    // first.
    registerOnce();
    return Create("scintilla");
}

// For callers that talk to the control directly. Waiting texts are put in first, so they see the
// full content. Calls through this pointer pass by the overlay of SciWidget, and changes made so
// are reported from the event loop.
QsciScintillaBase* scintillaWidget(Ihandle* ih)
{
    SciWidget* w = widgetFor(ih);
    if (w) w->flushAppends();
    return w;
}

namespace {

// This port of the engine takes a QImage or QPixmap where the others take
// raw RGBA bytes or XPM data; the messages keep the engine's usual meaning.
bool sendImage(Ihandle* ih, SciWidget& w, unsigned int msg, std::uintptr_t wParam,
               std::intptr_t lParam)
{
    auto* d = ih->dataAs<SciData>();
    switch (msg) {
    case SB::SCI_RGBAIMAGESETWIDTH:
        if (d) d->rgbaWidth = static_cast<int>(wParam);
        // The size is noted for the images that follow, and false lets the message go on to the
        // engine as well.
        return false;
    case SB::SCI_RGBAIMAGESETHEIGHT:
        if (d) d->rgbaHeight = static_cast<int>(wParam);
        return false;
    case SB::SCI_REGISTERRGBAIMAGE:
    case SB::SCI_MARKERDEFINERGBAIMAGE: {
        const auto* bytes = reinterpret_cast<const uchar*>(lParam);
        // Without bytes or without a size set beforehand there is no image to build. True still
        // counts the message as dealt with, so the raw pointer does not reach the engine.
        if (!d || !bytes || d->rgbaWidth <= 0 || d->rgbaHeight <= 0) return true;
        // Four bytes per pixel, row after row. The QImage made from the pointer only borrows the
        // caller's bytes, so it is copied before it is passed on.
        QImage image =
            QImage(bytes, d->rgbaWidth, d->rgbaHeight, d->rgbaWidth * 4, QImage::Format_RGBA8888)
                .copy();
        w.SendScintilla(msg, static_cast<unsigned long>(wParam), image);
        return true;
    }
    case SB::SCI_REGISTERIMAGE:
    case SB::SCI_MARKERDEFINEPIXMAP: {
        const char* text = reinterpret_cast<const char*>(lParam);
        if (!text) return true;
        QPixmap pixmap;
        // XPM comes in two forms: the text of a file, known by its opening comment, and an array
        // of strings as compiled into a program. The same pointer argument can be either.
        if (std::strncmp(text, "/* XPM */", 9) == 0) {
            pixmap.loadFromData(reinterpret_cast<const uchar*>(text),
                                static_cast<uint>(std::strlen(text)), "XPM");
        } else {
            pixmap = QPixmap::fromImage(QImage(reinterpret_cast<const char* const*>(lParam)));
        }
        if (!pixmap.isNull()) w.SendScintilla(msg, static_cast<unsigned long>(wParam), pixmap);
        return true;
    }
    default:
        return false;
    }
}

} // namespace

// Sends a raw message with the preparations the layer needs: waiting text goes in, images are
// converted, lazy styling is caught up and values no screen can show are dropped. A message dealt
// with or dropped here answers 0.
std::intptr_t ScintillaSendMessage(Ihandle* ih, unsigned int msg, std::uintptr_t wParam,
                                   std::intptr_t lParam)
{
    SciWidget* w = widgetFor(ih);
    if (!w) return 0;
    w->flushAppends();
    if (sendImage(ih, *w, msg, wParam, lParam)) return 0;
    // From here to the end of the function changes count as made by code, so the callbacks for
    // user input stay quiet.
    detail::FromCode code;
    styleFor(*w, msg, wParam);
    // Not passed on: colourise picks a start that leaves no gap and works through the hidden view.
    if (msg == SB::SCI_COLOURISE) {
        w->colourise(static_cast<long>(wParam), static_cast<long>(lParam));
        return 0;
    }
    if (!fitToScreens(*w, msg, wParam, lParam)) return 0;
    // ACTION and the rest are made from these; the after-change events stay
    // off (see kModEvents).
    if (msg == SB::SCI_SETMODEVENTMASK) wParam = kModEvents;
    long before = w->pos();
    long r = w->SendScintilla(msg, static_cast<unsigned long>(wParam), static_cast<long>(lParam));
    // The message may have run callbacks that ended the element, so the widget is touched only if
    // it is still the one belonging to it.
    if (widgetFor(ih) == w) w->absorbCaretMove(before);
    return r;
}

// Spares callers with a text argument the cast. The pointer has to stay valid only for the call.
std::intptr_t ScintillaSendMessage(Ihandle* ih, unsigned int msg, std::uintptr_t wParam,
                                   const char* lParam)
{
    return ScintillaSendMessage(ih, msg, wParam, reinterpret_cast<std::intptr_t>(lParam));
}

void ScintillaSetText(Ihandle* ih, std::string_view bytes)
{
    SciWidget* w = widgetFor(ih);
    if (!w) return;
    // Waiting texts are put in before the text is cleared. Left in the queue they would turn up
    // after the new content.
    w->flushAppends();
    detail::FromCode code;
    long before = w->pos();
    // One undo step, as a set of the whole text is.
    w->send(SB::SCI_BEGINUNDOACTION);
    w->send(SB::SCI_CLEARALL);
    if (!bytes.empty())
        w->SendScintilla(SB::SCI_APPENDTEXT, static_cast<unsigned long>(bytes.size()),
                         bytes.data());
    w->send(SB::SCI_ENDUNDOACTION);
    w->absorbCaretMove(before);
}

std::string ScintillaGetText(Ihandle* ih)
{
    SciWidget* w = widgetFor(ih);
    if (!w) return {};
    w->flushAppends();
    long n = w->send(SB::SCI_GETLENGTH);
    if (n <= 0) return {};
    // The engine hands out its own buffer, which is good only until the next change. It is copied
    // at once, with the length, so zero bytes in the text survive.
    const char* p =
        static_cast<const char*>(w->SendScintillaPtrResult(SB::SCI_GETCHARACTERPOINTER));
    return p ? std::string(p, static_cast<std::size_t>(n)) : std::string();
}

std::string ScintillaGetTextRange(Ihandle* ih, long start, long end)
{
    SciWidget* w = widgetFor(ih);
    if (!w) return {};
    w->flushAppends();
    long n = w->send(SB::SCI_GETLENGTH);
    // Both ends are limited to the text, so a caller may pass a generous end. A range that is
    // empty or reversed after that gives an empty string.
    start = std::clamp(start, 0L, n);
    end = std::clamp(end, 0L, n);
    if (end <= start) return {};
    std::string r(static_cast<std::size_t>(end - start) + 1, '\0');
    w->SendScintilla(SB::SCI_GETTEXTRANGE, start, end, r.data());
    r.resize(static_cast<std::size_t>(end - start));
    return r;
}

} // namespace iup
