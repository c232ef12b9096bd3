// Key codes, mouse status texts and the event filter that turns user input
// into callbacks.
#include "toolkit/internal.h"

#include <QApplication>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>
#include <mutex>
#include <unordered_map>

namespace iup {

// Input events reach an application-wide filter before the widgets they are meant for. The filter
// translates each into a key code or a status text, finds the element that owns the receiving Qt
// object and fires its callback; a true result keeps the event from the widget. Between events it
// remembers the last mouse or wheel event, to recognise copies passed on to parents, and the code
// of each held key, for its release. One slot owns the filter, which can be installed only once
// the application object exists. Clicks made by the program are sent as ordinary Qt events, so
// they take the same path.
int keyCode(int key, unsigned mods, std::u16string_view text)
{
    const bool shift = mods & Qt::ShiftModifier;
    const bool ctrl = mods & Qt::ControlModifier;
    const bool alt = mods & Qt::AltModifier;
    const bool meta = mods & Qt::MetaModifier;
    int bits = (shift ? K_SHIFT_BIT : 0) | (ctrl ? K_CTRL_BIT : 0) | (alt ? K_ALT_BIT : 0) |
               (meta ? K_SYS_BIT : 0);
    int special = 0;
    switch (key) {
    case Qt::Key_Escape:
        special = K_ESC;
        break;
    case Qt::Key_Tab:
        special = K_TAB;
        break;
    // Qt reports Shift+Tab as a key of its own. It is folded back onto K_TAB with the Shift bit
    // forced on, giving 0x10000009.
    case Qt::Key_Backtab:
        special = K_TAB;
        bits |= K_SHIFT_BIT;
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        special = K_CR;
        break;
    case Qt::Key_Backspace:
        special = K_BS;
        break;
    case Qt::Key_Delete:
        special = K_DEL;
        break;
    case Qt::Key_Insert:
        special = K_INS;
        break;
    case Qt::Key_Home:
        special = K_HOME;
        break;
    case Qt::Key_End:
        special = K_END;
        break;
    case Qt::Key_Left:
        special = K_LEFT;
        break;
    case Qt::Key_Right:
        special = K_RIGHT;
        break;
    case Qt::Key_Up:
        special = K_UP;
        break;
    case Qt::Key_Down:
        special = K_DOWN;
        break;
    case Qt::Key_PageUp:
        special = K_PGUP;
        break;
    case Qt::Key_PageDown:
        special = K_PGDN;
        break;
    case Qt::Key_Pause:
        special = K_PAUSE;
        break;
    case Qt::Key_Print:
        special = K_PRINT;
        break;
    case Qt::Key_Menu:
        special = K_MENU;
        break;
    case Qt::Key_ScrollLock:
        special = K_SCROLL;
        break;
    case Qt::Key_CapsLock:
        special = K_CAPS;
        break;
    case Qt::Key_NumLock:
        special = K_NUM;
        break;
    case Qt::Key_Clear:
        special = K_MIDDLE;
        break;
    // Modifier keys return at once, without modifier bits. InputFilter::key recognises them by the
    // range K_LSHIFT..K_RSYS, and a Shift press carrying its own bit would be 0x1000FFE1, outside
    // that range.
    case Qt::Key_Shift:
        return K_LSHIFT;
    case Qt::Key_Control:
        return K_LCTRL;
    case Qt::Key_Alt:
        return K_LALT;
    case Qt::Key_AltGr:
        return K_RALT;
    case Qt::Key_Meta:
        return K_LSYS;
    default:
        break;
    }
    // Both sets of function keys are consecutive, so the offset carries over: F5 gives 0xFFBE + 4
    // = 0xFFC2, and Ctrl+F5 then becomes 0x2000FFC2.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12) special = K_F1 + (key - Qt::Key_F1);
    if (special) return special | bits;

    // AltGr characters come as they are typed, never as Ctrl+Alt shortcuts.
    const bool altGr = mods & Qt::GroupSwitchModifier;
    if ((ctrl || alt) && !altGr) {
        int c = 0;
        // The key is tried before the text because Ctrl with a letter usually types a control
        // character: Ctrl+A brings text 0x01 but key 0x41. Ctrl+Shift+A therefore gives
        // 0x30000041. The text serves for keys outside ASCII.
        if (key >= 0x20 && key < 0x7F) {
            c = key; // Qt reports letters as capitals
        } else if (!text.empty() && text[0] >= 0x20 && text[0] != 0x7F) {
            c = text[0];
        }
        if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
        // With no usable character the result is 0 rather than bare modifier bits, since callers
        // take 0 to mean that there is no code.
        return c ? c | bits : 0;
    }
    // Control characters and DEL are refused here, so that they can't pass for typed text.
    if (!text.empty() && text[0] >= 0x20 && text[0] != 0x7F) return text[0]; // Shift folded in
    if (key == Qt::Key_Space) return ' ';
    // An event may come without text. Qt names letters by their capitals, so without Shift key
    // 0x41 is lowered to 'a' (0x61); digits and signs stay as they are.
    if (key >= 0x20 && key < 0x7F) {
        int c = key;
        if (c >= 'A' && c <= 'Z' && !shift) c += 'a' - 'A';
        return c;
    }
    return 0;
}

int keyCode(const QKeyEvent& e)
{
    QString t = e.text();
    // The text is copied as UTF-16 units while t is alive; utf16() points into t's own storage.
    std::u16string text(reinterpret_cast<const char16_t*>(t.utf16()),
                        static_cast<std::size_t>(t.size()));
    return keyCode(e.key(), static_cast<unsigned>(e.modifiers()), text);
}

std::string mouseStatus(unsigned buttons, unsigned mods, bool doubleClick)
{
    // Readers such as isDouble test fixed positions, so every unset place must hold a blank.
    // Control with the left button in a double click gives " C1  D    ".
    std::string s(10, ' ');
    if (mods & Qt::ShiftModifier) s[0] = 'S';
    if (mods & Qt::ControlModifier) s[1] = 'C';
    if (buttons & Qt::LeftButton) s[2] = '1';
    if (buttons & Qt::MiddleButton) s[3] = '2';
    if (buttons & Qt::RightButton) s[4] = '3';
    if (doubleClick) s[5] = 'D';
    if (mods & Qt::AltModifier) s[6] = 'A';
    if (mods & Qt::MetaModifier) s[7] = 'Y';
    if (buttons & Qt::XButton1) s[8] = '4';
    if (buttons & Qt::XButton2) s[9] = '5';
    return s;
}

namespace {

// The element that a Qt object belongs to: itself or its nearest ancestor
// widget bound to an element (the viewport of a list, a combo's line edit).
Ihandle* owner(QObject* o)
{
    for (QObject* p = o; p; p = p->parent()) {
        if (Ihandle* ih = handleOf(p)) return ih;
        // An unbound window ends the search. Its Qt parent may be a widget in another window, and
        // without this stop its input would be credited to that widget's element.
        if (auto* w = qobject_cast<QWidget*>(p); w && w->isWindow() && !handleOf(w)) return nullptr;
    }
    return nullptr;
}

bool isFlat(Ihandle* ih)
{
    const std::string& n = ih->cls.name();
    return n.rfind("flat", 0) == 0;
}

// Runs on the GUI thread. As it is installed on the application object, it can see one user action
// several times: at the QWindow, at the widget, and at each parent the event is handed on to. The
// handlers therefore check the receiver before they fire anything.
class InputFilter : public QObject
{
public:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            return key(o, static_cast<QKeyEvent*>(e));
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            return mouse(o, static_cast<QMouseEvent*>(e));
        case QEvent::MouseMove:
            return motion(o, static_cast<QMouseEvent*>(e));
        case QEvent::Wheel:
            return wheel(o, static_cast<QWheelEvent*>(e));
        case QEvent::Enter:
        case QEvent::Leave:
            return enterLeave(o, e);
        case QEvent::FocusIn:
        case QEvent::FocusOut:
            return focus(o, e);
        // Qt asks again on each move whether a drop is welcome, so moves get the same answer as
        // the entry. Both event classes derive from QDropEvent, which makes the one cast valid.
        case QEvent::DragEnter:
        case QEvent::DragMove:
            return dragEnter(o, static_cast<QDropEvent*>(e));
        case QEvent::Drop:
            return drop(o, static_cast<QDropEvent*>(e));
        default:
            return false;
        }
    }

private:
    // Qt hands a mouse event that a child ignored on to its parents, as a
    // copy with the same time and place: answer it once, at the deepest
    // widget. The same event arriving at that widget again is a new one.
    bool seen(QObject* o, QSinglePointEvent* e)
    {
        const QPointF g = e->globalPosition();
        bool same = e->type() == lastType_ && e->timestamp() == lastTime_ && g == lastPos_;
        if (same && lastReceiver_) {
            // The walk begins at the parent, so the same receiver counts as new. A recognised copy
            // isn't remembered: lastReceiver_ stays the deepest widget, and the copies for
            // grandparents are still found above it.
            for (QObject* p = lastReceiver_->parent(); p; p = p->parent())
                if (p == o) return true;
        }
        remember(o, e);
        return false;
    }
    void remember(QObject* o, QSinglePointEvent* e)
    {
        lastReceiver_ = o;
        lastType_ = e->type();
        lastTime_ = e->timestamp();
        lastPos_ = e->globalPosition();
    }

    bool key(QObject* o, QKeyEvent* e)
    {
        // An unaccepted key event climbs from the focus widget through its parents. While some
        // widget has the focus, the other widgets are turned away, so one key press isn't reported
        // again at each level.
        if (o != QApplication::focusObject() && !qobject_cast<QWidget*>(o)) return false;
        if (auto* w = qobject_cast<QWidget*>(o);
            w && w != QApplication::focusWidget() && QApplication::focusWidget())
            return false;
        const bool press = e->type() == QEvent::KeyPress;
        // Some platforms send a release and a press for each repeat of a held key. Dropping those
        // releases keeps the entry in pressedCodes_ until the key really comes up; repeated
        // presses still go through.
        if (!press && e->isAutoRepeat()) return false;
        int code = keyCode(*e);
        // A release tells the key as it was pressed: Shift let go first
        // would make "}" come up as "]".
        const quint32 physical = e->nativeScanCode() ? e->nativeScanCode() : e->key();
        if (press) {
            // A repeat overwrites its own entry. A release with no entry keeps the code worked out
            // from its own event.
            if (code) pressedCodes_[physical] = code;
        } else if (auto it = pressedCodes_.find(physical); it != pressedCodes_.end()) {
            code = it->second;
            pressedCodes_.erase(it);
        }
        if (!code) return false;
        if (globalInput) {
            // g is a copy, so a callback that replaces itself through SetFunction doesn't destroy
            // the function being run. There is no element to fire on, so the enter and leave calls
            // are made here by hand.
            Callback g = GetFunction("GLOBALKEYPRESS_CB");
            if (g) {
                detail::enterCallback();
                int r = g.call<int(int, int)>(code, press ? 1 : 0);
                detail::leaveCallback(r);
                if (r == IGNORE) return true;
            }
        }
        if (!press) return false;
        // A modifier alone is no key of its own for K_ANY.
        if (code >= K_LSHIFT && code <= K_RSYS) return false;
        // K_ANY: the focused element first; a missing callback or CONTINUE
        // passes it to the parent, up to the dialog.
        for (Ihandle* ih = owner(o); ih; ih = GetParent(ih)) {
            if (!detail::findCallback(ih, "K_ANY")) continue;
            // The callback may destroy its element, so a weak reference is taken first. After
            // CONTINUE the climb goes on only if the element still resolves; otherwise GetParent
            // would be given a dead handle.
            Ref ref = refOf(ih);
            int r = fire<int(Ihandle*, int)>(ih, "K_ANY", ih, code);
            if (r == CONTINUE && resolve(ref)) continue;
            // Here CLOSE also keeps the key from the control, unlike in the mouse handlers.
            // DEFAULT ends the climb and leaves the key to textAction.
            if (r == IGNORE || r == CLOSE) return true;
            break;
        }
        return textAction(o, e, code);
    }

    // A typed character is offered to a text's ACTION before it lands.
    bool textAction(QObject* o, QKeyEvent* e, int code)
    {
        Ihandle* ih = owner(o);
        if (!ih || ih->cls.name() != "text" || !detail::findCallback(ih, "ACTION")) return false;
        // Ctrl+A masks down to 0x41, which is printable, so the modifier tests are needed as well.
        // Enter (13) and arrows (0xFF51 and on) fail isPrint, and so does a letter such as 0xE9.
        if (e->text().isEmpty() || !isPrint(code & 0xFFFF) || isCtrlXkey(code) || isAltXkey(code))
            return false;
        QString now;
        if (auto* l = qobject_cast<QLineEdit*>(ih->widget())) {
            now = l->text();
            // selectionStart() is -1 when nothing is selected, hence the cursor position in that
            // case. With "bc" selected in "abcd", typing x replaces 2 characters at 1 and offers
            // "axd".
            int a = l->hasSelectedText() ? l->selectionStart() : l->cursorPosition();
            int n = l->hasSelectedText() ? static_cast<int>(l->selectedText().size()) : 0;
            now.replace(a, n, e->text());
        } else if (auto* p = qobject_cast<QPlainTextEdit*>(ih->widget())) {
            now = p->toPlainText();
            QTextCursor c = p->textCursor();
            // Without a selection the cursor's start and end are equal, so the length is 0 and
            // this is a plain insertion.
            now.replace(c.selectionStart(), c.selectionEnd() - c.selectionStart(), e->text());
        } else {
            return false;
        }
        std::string v = now.toStdString();
        int r = fire<int(Ihandle*, int, const char*)>(ih, "ACTION", ih, code & 0xFFFF, v.c_str());
        if (r == IGNORE) return true;
        // Mark so the change signal does not offer the same edit again.
        detail::markTextAction(ih);
        return false;
    }

    // The results are the characters '1' to '5', so the left button is 49, not 1. Other buttons
    // give 0, and the callback still fires for them.
    static int buttonOf(Qt::MouseButton b)
    {
        switch (b) {
        case Qt::LeftButton:
            return BUTTON1;
        case Qt::MiddleButton:
            return BUTTON2;
        case Qt::RightButton:
            return BUTTON3;
        case Qt::XButton1:
            return BUTTON4;
        case Qt::XButton2:
            return BUTTON5;
        default:
            return 0;
        }
    }

    bool mouse(QObject* o, QMouseEvent* e)
    {
        // The receiver type is tested first so that the QWindow's copy of an event never reaches
        // seen() and can't displace the remembered one.
        if (!qobject_cast<QWidget*>(o) || seen(o, e)) return false;
        Ihandle* ih = owner(o);
        if (!ih) return false;
        const char* name = "BUTTON_CB";
        if (!detail::findCallback(ih, name)) {
            // The flat name is a fallback for flat kinds only; an element with both callbacks gets
            // BUTTON_CB alone.
            if (!isFlat(ih) || !detail::findCallback(ih, "FLAT_BUTTON_CB")) return false;
            name = "FLAT_BUTTON_CB";
        }
        const bool press = e->type() != QEvent::MouseButtonRelease;
        Qt::MouseButtons held = e->buttons();
        // A press counts its own button as held. A release doesn't, so letting go of the left
        // button reports BUTTON1 with no '1' in the status.
        if (press) held |= e->button();
        // The second press of a double click is a press marked 'D'.
        std::string status =
            mouseStatus(static_cast<unsigned>(held), static_cast<unsigned>(e->modifiers()),
                        e->type() == QEvent::MouseButtonDblClick);
        QWidget* w = ih->widget();
        // The receiver may be an inner widget such as a list's viewport, whose own coordinates
        // would be off. Going through the global point gives the element's coordinates: if the
        // viewport starts 2 pixels in, its corner arrives as (2, 2).
        QPoint p = w ? w->mapFromGlobal(e->globalPosition().toPoint()) : e->position().toPoint();
        int r = fire<int(Ihandle*, int, int, int, int, const char*)>(
            ih, name, ih, buttonOf(e->button()), press ? 1 : 0, p.x(), p.y(), status.c_str());
        // A callback that ran a loop of its own (a popup menu) saw other events
        // meanwhile: this one is remembered again, so that its copy on the way to
        // the parents is not taken for a new click.
        remember(o, e);
        return r == IGNORE;
    }

    bool motion(QObject* o, QMouseEvent* e)
    {
        if (!qobject_cast<QWidget*>(o) || seen(o, e)) return false;
        Ihandle* ih = owner(o);
        if (!ih) return false;
        // MOTION_CB wins when both are set; unlike for buttons, the fallback isn't limited to flat
        // kinds. Qt reports moves with no button held only for widgets that track the mouse.
        const char* name = detail::findCallback(ih, "MOTION_CB") ? "MOTION_CB" : "FLAT_MOTION_CB";
        if (!detail::findCallback(ih, name)) return false;
        std::string status = mouseStatus(static_cast<unsigned>(e->buttons()),
                                         static_cast<unsigned>(e->modifiers()), false);
        QWidget* w = ih->widget();
        QPoint p = w ? w->mapFromGlobal(e->globalPosition().toPoint()) : e->position().toPoint();
        int r =
            fire<int(Ihandle*, int, int, const char*)>(ih, name, ih, p.x(), p.y(), status.c_str());
        return r == IGNORE;
    }

    bool wheel(QObject* o, QWheelEvent* e)
    {
        if (!qobject_cast<QWidget*>(o) || seen(o, e)) return false;
        // Qt counts 120 per notch of an ordinary wheel, so one notch is 1.0 and a fine step of 30
        // is 0.25; the sign gives the direction.
        float delta = static_cast<float>(e->angleDelta().y()) / 120.0f;
        std::string status = mouseStatus(static_cast<unsigned>(e->buttons()),
                                         static_cast<unsigned>(e->modifiers()), false);
        QPoint g = e->globalPosition().toPoint();
        // The global callback comes before the owner is looked up, so it also hears turns over
        // widgets of no element. It gets screen coordinates, WHEEL_CB the element's own.
        if (globalInput) {
            Callback cb = GetFunction("GLOBALWHEEL_CB");
            if (cb) {
                detail::enterCallback();
                int r =
                    cb.call<int(float, int, int, const char*)>(delta, g.x(), g.y(), status.c_str());
                detail::leaveCallback(r);
                if (r == IGNORE) return true;
            }
        }
        Ihandle* ih = owner(o);
        if (!ih || !detail::findCallback(ih, "WHEEL_CB")) return false;
        QWidget* w = ih->widget();
        QPoint p = w ? w->mapFromGlobal(g) : g;
        int r = fire<int(Ihandle*, float, int, int, const char*)>(ih, "WHEEL_CB", ih, delta, p.x(),
                                                                  p.y(), status.c_str());
        return r == IGNORE;
    }

    bool enterLeave(QObject* o, QEvent* e)
    {
        // Only the bound widget itself counts here, not its inner widgets; with owner() a move
        // between inner parts would report entering and leaving the element again. The callback's
        // result is not used.
        Ihandle* ih = handleOf(o);
        if (!ih) return false;
        fire<int(Ihandle*)>(ih, e->type() == QEvent::Enter ? "ENTERWINDOW_CB" : "LEAVEWINDOW_CB",
                            ih);
        return false;
    }

    bool focus(QObject* o, QEvent* e)
    {
        Ihandle* ih = owner(o);
        // An unbound widget can lead up to the dialog itself, which must not report GETFOCUS_CB
        // for it.
        if (!ih || ih->cls.isDialog()) return false;
        if (!qobject_cast<QWidget*>(o)) return false;
        // Inner widgets (a combo's line edit) report for their element once.
        if (handleOf(o) != ih && ih->widget() && ih->widget()->focusProxy() != o &&
            !qobject_cast<QLineEdit*>(o))
            return false;
        fire<int(Ihandle*)>(ih, e->type() == QEvent::FocusIn ? "GETFOCUS_CB" : "KILLFOCUS_CB", ih);
        return false;
    }

    bool dragEnter(QObject* o, QDropEvent* e)
    {
        Ihandle* ih = handleOf(o);
        if (!ih || !isYes(GetAttribute(ih, "DROPFILESTARGET")) || !e->mimeData()->hasUrls())
            return false;
        // Qt delivers a drop only where the drag was accepted. Returning true afterwards keeps the
        // widget's own handler from changing that answer.
        e->acceptProposedAction();
        return true;
    }

    bool drop(QObject* o, QDropEvent* e)
    {
        Ihandle* ih = handleOf(o);
        if (!ih || !isYes(GetAttribute(ih, "DROPFILESTARGET")) || !e->mimeData()->hasUrls())
            return false;
        QList<QUrl> urls = e->mimeData()->urls();
        // No mapping is needed: the receiver is the bound widget itself, so the position is
        // already in the element's coordinates.
        QPoint p = e->position().toPoint();
        Ref ref = refOf(ih);
        // num counts down to 0 for the last file; IGNORE stops the rest.
        for (int i = 0; i < urls.size(); ++i) {
            // A callback may destroy the element, so it is resolved afresh for each file and the
            // rest are dropped once it is gone. Three local files arrive with num 2, 1 and 0.
            Ihandle* el = resolve(ref);
            if (!el) break;
            std::string f = urls[i].toLocalFile().toStdString();
            // toLocalFile() is empty for a URL that names no local file, such as a web address;
            // these are passed over.
            if (f.empty()) continue;
            int r = fire<int(Ihandle*, const char*, int, int, int)>(
                el, "DROPFILES_CB", el, f.c_str(), static_cast<int>(urls.size()) - 1 - i, p.x(),
                p.y());
            if (r == IGNORE) break;
        }
        e->acceptProposedAction();
        return true;
    }

    // Becomes null when the receiver is destroyed, so seen() never walks up from a dead widget.
    QPointer<QObject> lastReceiver_;
    // The code of each key held down, by its physical key.
    std::unordered_map<quint32, int> pressedCodes_;
    QEvent::Type lastType_ = QEvent::None;
    quint64 lastTime_ = 0;
    QPointF lastPos_;

public:
    bool globalInput = false;
};

// The filter lives for the GUI thread's toolkit session (Open..Close).
std::unique_ptr<InputFilter>& filterSlot()
{
    static std::unique_ptr<InputFilter> f;
    return f;
}

} // namespace

namespace detail {

void installInputFilter()
{
    auto& f = filterSlot();
    // A repeated call keeps the present filter; a second one would fire callbacks twice.
    if (f || !QCoreApplication::instance()) return;
    f = std::make_unique<InputFilter>();
    // The application doesn't take ownership, so the filter must stay in the slot for as long as
    // it is installed.
    QCoreApplication::instance()->installEventFilter(f.get());
}

void removeInputFilter()
{
    auto& f = filterSlot();
    // The application may already be gone, in which case there is nothing to detach from and only
    // the filter is freed.
    if (f && QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(f.get());
    f.reset();
}

// MOUSEBUTTON "XxY button pressed": a click made by the program. An open
// popup menu closes first, as a click outside it would; the events go to
// the widget under the point after the menu's own loop has returned.
void synthesizeMouse(std::string_view value)
{
    auto sp = value.find(' ');
    if (sp == std::string_view::npos) return;
    auto [x, y] = parseSize(value.substr(0, sp));
    std::string rest(value.substr(sp + 1));
    int button = 1, pressed = 0;
    // Both numbers must be there: "120x80 3 1" presses the right button at (120, 80), while
    // "120x80 3" does nothing.
    if (std::sscanf(rest.c_str(), "%d %d", &button, &pressed) != 2 || x < 0 || y < 0) return;
    if (pressed) {
        while (QWidget* p = QApplication::activePopupWidget()) {
            p->close();
            // Closing one popup may uncover another, hence the loop. A popup that refuses to close
            // would stay active and keep it going for ever, so it ends there.
            if (QApplication::activePopupWidget() == p) break;
        }
    }
    const QPoint global(x, y);
    const Qt::MouseButton b = button == 2   ? Qt::MiddleButton
                              : button == 3 ? Qt::RightButton
                                            : Qt::LeftButton;
    QTimer::singleShot(0, [global, b, pressed] {
        // The target is looked up only now, because a popup may have covered the point when the
        // request was made. Everything captured is a plain value, as the caller's text may be gone
        // by then.
        QWidget* target = QApplication::widgetAt(global);
        if (!target) return;
        QPointF local = target->mapFromGlobal(QPointF(global));
        auto type = pressed ? QEvent::MouseButtonPress : QEvent::MouseButtonRelease;
        QMouseEvent e(type, local, QPointF(global), b, pressed ? b : Qt::NoButton, Qt::NoModifier);
        static quint64 clock = 0; // GUI thread only; tells repeated clicks apart
        e.setTimestamp(++clock);
        // sendEvent runs the application's filters and returns when the event is handled, so the
        // event can live on the stack.
        QApplication::sendEvent(target, &e);
    });
}

void setGlobalInput(bool on)
{
    // Has an effect only while a filter is installed; each new filter starts with global input
    // off.
    if (auto& f = filterSlot()) f->globalInput = on;
}

void registerBuiltins()
{
    static std::once_flag once;
    // The kinds stay registered for the whole process, so later calls register nothing twice.
    std::call_once(once, [] {
        registerBoxes();
        registerDialogWindow();
        registerControls();
        registerMenus();
        registerDialogs();
        registerTree();
    });
}

} // namespace detail

} // namespace iup
