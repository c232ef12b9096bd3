// The dialog element: a top-level window with its own modal loop for Popup.
#include "toolkit/internal.h"
#include "toolkit/screens.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

namespace iup {

namespace {

// What a dialog remembers between calls. place() and the event handlers of DialogWidget work
// together through it: the one records how it placed the window, the others correct or report what
// came of it.
class DialogData : public ElementData
{
public:
    QVBoxLayout* layout = nullptr;
    QPointer<QMenuBar> menuBar;
    // Points at a local variable of popup(), so it is valid only while that call runs; popup()
    // clears it before returning. It also marks the dialog as modal.
    QEventLoop* popupLoop = nullptr; // the running Popup loop, if any
    // Set by place(). Until then CURRENT means centred on the parent, and changes of the size wait
    // for the first show.
    bool placed = false;
    bool shown = false;        // has been on the screen
    bool frameGuessed = false; // placed before its frame was known
    QPoint placedAt;           // the frame's top-left then
    Qt::WindowStates beforeFullScreen;
};

// The frame a window manager put around a shown dialog of ours, the guess for
// one not shown yet; GUI thread.
QMargins lastFrame;

// The widths of the four frame sides. A client area starting at (108, 130) inside a frame starting
// at (100, 100) gives 8 on the left and 30 at the top. All sides are zero while no frame is known,
// which callers test with isNull.
QMargins frameOf(const QWidget* w)
{
    const QRect f = w->frameGeometry();
    const QRect g = w->geometry();
    return {g.left() - f.left(), g.top() - f.top(), f.right() - g.right(), f.bottom() - g.bottom()};
}

// Such windows get no frame from the window manager, so no frame has to be guessed for them or
// learned from them. They are also refused as owners in ownerWindow.
bool frameless(const QWidget* w)
{
    return w->windowFlags() & Qt::FramelessWindowHint || w->windowType() == Qt::Popup ||
           w->windowType() == Qt::ToolTip;
}

void applyParent(Ihandle* ih);

// Turns Qt's window events into the element's callbacks. A callback may destroy the element, so
// the handlers ask IsAlive before they use it and again after a callback if they go on.
class DialogWidget : public QWidget
{
public:
    explicit DialogWidget(Ihandle* ih) : ih_(ih) {}
    // Opens QWidget's protected destroy() to place(). It frees the native window only; the widget
    // and its children stay.
    void unmake() { destroy(); }

protected:
    void closeEvent(QCloseEvent* e) override
    {
        if (!IsAlive(ih_)) return;
        // IGNORE keeps the window open. With other answers Qt hides the window, and hideEvent then
        // ends a running Popup. The widget itself survives, since WA_DeleteOnClose is off.
        int r = fire<int(Ihandle*)>(ih_, "CLOSE_CB", ih_);
        if (r == IGNORE) {
            e->ignore();
            return;
        }
        e->accept();
    }
    void showEvent(QShowEvent* e) override
    {
        // Sent before the native window is mapped: the owner set here is the one
        // the window manager learns, also when Qt made the native window anew.
        if (IsAlive(ih_) && !e->spontaneous()) {
            applyParent(ih_);
            if (auto* d = ih_->dataAs<DialogData>()) d->shown = true;
        }
        QWidget::showEvent(e);
        // Spontaneous events come from the window system, for instance when a minimised window is
        // restored; they are no show by the program. The element is tested again because the base
        // handler has run in between.
        if (IsAlive(ih_) && !e->spontaneous()) fire<int(Ihandle*, int)>(ih_, "SHOW_CB", ih_, 0);
    }
    void hideEvent(QHideEvent* e) override
    {
        QWidget::hideEvent(e);
        if (!IsAlive(ih_) || e->spontaneous()) return;
        fire<int(Ihandle*, int)>(ih_, "SHOW_CB", ih_, 4);
        // SHOW_CB may have destroyed the element, so its data is fetched only after this test.
        if (!IsAlive(ih_)) return;
        auto* d = ih_->dataAs<DialogData>();
        // A modal dialog that disappears ends its own Popup, which then does the rest of the work;
        // any other is reported as hidden here.
        if (d && d->popupLoop) {
            d->popupLoop->exit(0);
        } else {
            detail::dialogHidden(ih_);
        }
    }
    void changeEvent(QEvent* e) override
    {
        QWidget::changeEvent(e);
        if (e->type() == QEvent::ActivationChange && IsAlive(ih_)) {
            fire<int(Ihandle*, int)>(ih_, "FOCUS_CB", ih_, isActiveWindow() ? 1 : 0);
            return;
        }
        if (e->type() != QEvent::WindowStateChange || !IsAlive(ih_)) return;
        auto old = static_cast<QWindowStateChangeEvent*>(e)->oldState();
        // Full screen is no placement of its own: the one from before stays.
        if (windowState() & Qt::WindowFullScreen) return;
        // Leaving full screen is judged by what lay beneath it. From maximised full screen to
        // normal, the maximised bit remains in old and state 1 is reported; from plain full screen
        // to normal nothing remains and no callback is fired.
        if (old & Qt::WindowFullScreen) old &= ~Qt::WindowFullScreen;
        int state = -1;
        // Tested before maximised, because a minimised window can carry both bits and is then
        // reported as minimised.
        if (windowState() & Qt::WindowMinimized) {
            state = 2;
        } else if (windowState() & Qt::WindowMaximized) {
            state = 3;
        } else if (old & (Qt::WindowMinimized | Qt::WindowMaximized)) {
            state = 1;
        }
        if (state >= 0) fire<int(Ihandle*, int)>(ih_, "SHOW_CB", ih_, state);
    }
    void resizeEvent(QResizeEvent* e) override
    {
        QWidget::resizeEvent(e);
        // The size of a minimised window is not one the program has to lay itself out for, so
        // RESIZE_CB is skipped.
        if (!IsAlive(ih_) || (windowState() & Qt::WindowMinimized)) return;
        fire<int(Ihandle*, int, int)>(ih_, "RESIZE_CB", ih_, width(), height());
    }
    void moveEvent(QMoveEvent* e) override
    {
        QWidget::moveEvent(e);
        // Only an ordinary visible window shows the usual frame. What is measured on a maximised
        // or full-screen one would spoil the guess for the next dialog.
        if (!isVisible() || frameless(this) ||
            (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
            return;
        const QMargins m = frameOf(this);
        // The window manager has not added its frame yet. frameGuessed stays set, so a later move
        // event gets another chance to correct the place.
        if (m.isNull()) return;
        lastFrame = m;
        // Placed on a guessed frame: now that the frame is known, all of it is
        // brought onto the screen.
        auto* d = IsAlive(ih_) ? ih_->dataAs<DialogData>() : nullptr;
        if (!d || !d->frameGuessed) return;
        // Cleared before move() below, which can bring this handler up again; the correction is
        // made once only.
        d->frameGuessed = false;
        const QRect f = frameGeometry();
        if (f.topLeft() != d->placedAt) return; // moved since, by someone else
        const QRect area = screen() ? screen()->availableGeometry() : QRect();
        if (area.isEmpty() || area.contains(f)) return;
        // right() is the last pixel inside, hence the + 1: in an area from 0 to 1919 a frame 800
        // wide may start between 0 and 1120. For a frame wider than the area the inner max keeps
        // the upper bound from falling below the lower one, which std::clamp forbids; the top-left
        // corner then stays visible.
        move(std::clamp(f.x(), area.left(), std::max(area.left(), area.right() + 1 - f.width())),
             std::clamp(f.y(), area.top(), std::max(area.top(), area.bottom() + 1 - f.height())));
        if (IsAlive(ih_)) fire<int(Ihandle*, int, int)>(ih_, "MOVE_CB", ih_, x(), y());
    }
    void keyPressEvent(QKeyEvent* e) override
    {
        // Enter and Esc that no control took act through the named buttons.
        if (IsAlive(ih_)) {
            const char* which = nullptr;
            if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) which = "DEFAULTENTER";
            if (e->key() == Qt::Key_Escape) which = "DEFAULTESC";
            if (which && e->modifiers() == Qt::NoModifier) {
                // The attribute holds the name of an element. If it is unset, or names something
                // that is no Qt button, the key goes on to the base class.
                if (Ihandle* b = GetHandle(GetAttribute(ih_, which))) {
                    if (auto* btn = qobject_cast<QAbstractButton*>(objectOf(b))) {
                        // The click can run a callback that destroys this dialog, so nothing of it
                        // is touched afterwards.
                        btn->click();
                        return;
                    }
                }
            }
        }
        QWidget::keyPressEvent(e);
    }

private:
    // Not owned, and it may go before the widget does; hence the IsAlive tests.
    Ihandle* ih_;
};

// Changing a window flag makes Qt hide the window. The visibility is therefore read before the
// change, and a window that was visible is shown again.
void setFlag(Ihandle* ih, Qt::WindowType flag, bool on)
{
    QWidget* w = ih->widget();
    bool vis = w->isVisible();
    w->setWindowFlag(flag, on);
    if (vis) w->show();
}

// Sets the native owner of the dialog's window. It runs when PARENTDIALOG is set and again at each
// show by the program, so an owner that could not be set early is set in time.
void applyParent(Ihandle* ih)
{
    QWidget* w = ih->widget();
    // The native windows are made as soon as an owner is named (the toolkit's
    // windows have always been made then; made later, the menu bar's menus of
    // the main window were seen not to open under a window manager).
    if (!w->windowHandle()) {
        auto p = ih->stored("PARENTDIALOG");
        Ihandle* pd = p ? GetHandle(*p) : nullptr;
        // A parent inside this very window is no owner, and nothing is made for it.
        if (pd && pd->widget() && pd->widget()->window() != w) {
            pd->widget()->window()->winId();
            w->winId();
        }
    }
    // Without a native window there is nothing to attach an owner to yet; showEvent calls again
    // once there is one.
    QWindow* own = w->windowHandle();
    if (!own) return;
    QWidget* owner = detail::parentWindowFor(ih);
    // winId() is called for its effect: it makes the owner's native window, without which
    // windowHandle() could be null.
    QWindow* ownerWindow = owner ? (owner->winId(), owner->windowHandle()) : nullptr;
    // Never a ring of owners.
    if (ownerWindow && own->isAncestorOf(ownerWindow, QWindow::IncludeTransients)) return;
    // A null owner takes away the one set before.
    own->setTransientParent(ownerWindow);
}

// Fills the menu bar with the actions of the named menu. The actions still belong to that menu;
// the bar only shows them, as they are at this moment. A null value, or a name that is no menu,
// hides the bar but keeps it for later use.
void applyMenu(Ihandle* ih, const char* v)
{
    auto* d = ih->dataAs<DialogData>();
    Ihandle* m = v ? GetHandle(v) : nullptr;
    auto* menu = m ? qobject_cast<QMenu*>(objectOf(m)) : nullptr;
    if (!menu) {
        if (d->menuBar) d->menuBar->hide();
        return;
    }
    // The bar is made at the first menu and used again for later ones. It is handed to the layout
    // so that the child is placed below it.
    if (!d->menuBar) {
        d->menuBar = new QMenuBar(ih->widget());
        d->layout->setMenuBar(d->menuBar);
    }
    d->menuBar->clear();
    for (QAction* a : menu->actions())
        d->menuBar->addAction(a);
    d->menuBar->show();
}

// The size set by RASTERSIZE (pixels) or else SIZE (characters); a side that
// neither gives is the natural one, what the children ask for.
QSize givenOrNaturalSize(Ihandle* ih, QSize natural)
{
    QWidget* w = ih->widget();
    const std::string* raster = ih->stored("RASTERSIZE");
    const std::string* chars = ih->stored("SIZE");
    auto [rw, rh] = parseSize(raster ? *raster : std::string());
    auto [cw, ch] = parseSize(chars ? *chars : std::string());
    const QSize fromChars = charSizeToPixels(w->font(), cw, ch);
    // Each side is chosen by itself: with 300 and no height from RASTERSIZE, and a height of 120
    // pixels from SIZE, the result is 300x120.
    return {rw > 0                  ? rw
            : fromChars.width() > 0 ? fromChars.width()
                                    : natural.width(),
            rh > 0                   ? rh
            : fromChars.height() > 0 ? fromChars.height()
                                     : natural.height()};
}

void applySize(Ihandle* ih, QSize size, QMargins frame)
{
    QWidget* w = ih->widget();
    // A size from a file may exceed every screen; the frame has to fit as well.
    size = screens::fitSize(size.grownBy(frame)).shrunkBy(frame);
    // A fixed size makes the smallest and the largest size equal, which is what stops the user
    // from resizing. It is set here because the size is known only now.
    if (isNo(GetAttribute(ih, "RESIZE"))) {
        w->setFixedSize(size);
    } else {
        w->resize(size);
    }
}

// Gives the dialog its position and, the first time, its size. show() calls it before the window
// appears, so the frame may have to be guessed; moveEvent then puts the place right once the real
// frame is known.
void place(Ihandle* ih, int x, int y)
{
    QWidget* w = ih->widget();
    auto* d = ih->dataAs<DialogData>();
    // Shown before and no new place asked for: the window stays where the user left it.
    if (x == CURRENT && y == CURRENT && d->placed) return;
    if (x == CURRENT && !d->placed) x = CENTERPARENT;
    if (y == CURRENT && !d->placed) y = CENTERPARENT;
    // Applies the style first, since fonts and margins from it enter the size computed below.
    w->ensurePolished();
    // The window manager adds a frame: the whole of it, title bar included,
    // lies on the screen. Not shown yet, the frame is not known: the one seen
    // last on a dialog, else the owner's, stands for it.
    QWidget* owner = detail::parentWindowFor(ih);
    QMargins frame;
    if (!frameless(w)) {
        frame = frameOf(w);
        // Noted before the guess replaces the empty frame, because moveEvent corrects only windows
        // placed on a guess.
        d->frameGuessed = frame.isNull();
        if (frame.isNull()) frame = lastFrame;
        if (frame.isNull() && owner) frame = frameOf(owner);
    }
    if (!d->placed) {
        // The first show: the given size, else the natural one (a new window
        // would otherwise keep the platform's default of 640x480).
        if (auto* l = w->layout()) l->activate();
        applySize(ih, givenOrNaturalSize(ih, w->sizeHint().expandedTo(w->minimumSizeHint())),
                  frame);
    }
    QPoint p = detail::popupPosition(w, owner, x, y, frame);
    // A window not made yet takes the place as its frame's; a made one that
    // never showed would place its own area there, the title bar above it, so
    // it is made anew at its show.
    if (!d->shown && w->testAttribute(Qt::WA_WState_Created))
        static_cast<DialogWidget*>(w)->unmake();
    w->move(p);
    // moveEvent compares the real frame's corner with this point, to leave alone a window that was
    // moved by someone else in the meantime.
    d->placedAt = p;
    d->placed = true;
}

// Shows the window in the state the attributes ask for; each branch also makes it visible.
// FULLSCREEN wins over PLACEMENT, FULL is treated like MAXIMIZED, and any other text means a
// normal window.
void applyPlacement(Ihandle* ih)
{
    QWidget* w = ih->widget();
    std::string p = GetAttribute(ih, "PLACEMENT");
    if (GetAttribute(ih, "FULLSCREEN") == "YES") {
        w->showFullScreen();
    } else if (p == "MAXIMIZED") {
        w->showMaximized();
    } else if (p == "MINIMIZED") {
        w->showMinimized();
    } else if (p == "FULL") {
        w->showMaximized();
    } else {
        w->show();
    }
}

class DialogClass : public ElementClass
{
public:
    DialogClass() : ElementClass("dialog", ChildPolicy::One)
    {
        inherit(commonWidgetClass());
        attr("TITLE", {[](Ihandle* ih, const char* v, int) {
                 ih->widget()->setWindowTitle(QString::fromUtf8(v ? v : ""));
             }});
        attr("ICON", {[](Ihandle* ih, const char* v, int) {
                 ih->widget()->setWindowIcon(v ? QIcon(pixmapForName(v)) : QIcon());
             }});
        attr("MENU", {[](Ihandle* ih, const char* v, int) { applyMenu(ih, v); }});
        attr("PARENTDIALOG", {[](Ihandle* ih, const char*, int) { applyParent(ih); }});
        attr("SHRINK", {[](Ihandle* ih, const char* v, int) {
                 // The window may get smaller than what its children ask for.
                 bool shrink = v && isYes(v);
                 // The default constraint makes the layout impose its own minimum size on the
                 // window. Switching it off does not lift a minimum already imposed, so that is
                 // reset separately.
                 ih->dataAs<DialogData>()->layout->setSizeConstraint(
                     shrink ? QLayout::SetNoConstraint : QLayout::SetDefaultConstraint);
                 if (shrink) ih->widget()->setMinimumSize(0, 0);
             }});
        attr("RESIZE", {[](Ihandle* ih, const char* v, int) {
                 QWidget* w = ih->widget();
                 if (v && isNo(v)) {
                     // Before the first show its size is not known yet: the show fixes it.
                     if (ih->dataAs<DialogData>()->placed) w->setFixedSize(w->size());
                 } else {
                     // Undoes setFixedSize, which had set both bounds to the same size.
                     w->setMinimumSize(0, 0);
                     w->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
                 }
             }});
        // A null value counts as yes for the three title bar buttons: only an explicit no takes
        // one away.
        attr("MINBOX", {[](Ihandle* ih, const char* v, int) {
                 setFlag(ih, Qt::WindowMinimizeButtonHint, !(v && isNo(v)));
             }});
        attr("MAXBOX", {[](Ihandle* ih, const char* v, int) {
                 setFlag(ih, Qt::WindowMaximizeButtonHint, !(v && isNo(v)));
             }});
        attr("MENUBOX", {[](Ihandle* ih, const char* v, int) {
                 setFlag(ih, Qt::WindowSystemMenuHint, !(v && isNo(v)));
             }});
        // The flag is the reverse of the attribute: only an explicit no removes the frame, and a
        // null brings it back.
        attr("BORDER", {[](Ihandle* ih, const char* v, int) {
                 setFlag(ih, Qt::FramelessWindowHint, v && isNo(v));
             }});
        attr("TOPMOST", {[](Ihandle* ih, const char* v, int) {
                 setFlag(ih, Qt::WindowStaysOnTopHint, v && isYes(v));
             }});
        // The scale is 0 to 255, so 128 becomes about 0.5. A missing or unreadable number means
        // fully opaque, and numbers outside the scale are clamped.
        attr("OPACITY", {[](Ihandle* ih, const char* v, int) {
                 auto n = v ? parseInt(v) : std::nullopt;
                 ih->widget()->setWindowOpacity(std::clamp(n.value_or(255), 0, 255) / 255.0);
             }});
        // On a hidden window the setter does nothing, as show() applies the attribute later. The
        // getter reports the real state while the window is visible, which the user may have
        // changed, and has no answer of its own otherwise.
        attr("PLACEMENT", {[](Ihandle* ih, const char*, int) {
                               if (ih->widget()->isVisible()) applyPlacement(ih);
                           },
                           [](Ihandle* ih, int) -> std::optional<std::string> {
                               QWidget* w = ih->widget();
                               if (!w->isVisible()) return std::nullopt;
                               if (w->isMaximized()) return "MAXIMIZED";
                               if (w->isMinimized()) return "MINIMIZED";
                               return "NORMAL";
                           },
                           AttrNone, "NORMAL"});
        attr("FULLSCREEN", {[](Ihandle* ih, const char* v, int) {
                                QWidget* w = ih->widget();
                                auto* d = ih->dataAs<DialogData>();
                                if (v && isYes(v)) {
                                    // Remembered only on the way in. A second YES would otherwise
                                    // record full screen itself as the state to return to.
                                    if (!w->isFullScreen()) d->beforeFullScreen = w->windowState();
                                    w->showFullScreen();
                                } else if (w->isFullScreen()) {
                                    // Back to the state from before: a maximised window
                                    // is maximised again.
                                    const Qt::WindowStates back =
                                        d->beforeFullScreen & Qt::WindowMaximized;
                                    w->setWindowState(back);
                                    if (!back) w->showNormal();
                                }
                            },
                            [](Ihandle* ih, int) -> std::optional<std::string> {
                                return ih->widget()->isFullScreen() ? "YES" : "NO";
                            }});
        // Derived from the running loop rather than stored, so it cannot disagree with popup().
        attr("MODAL", {nullptr,
                       [](Ihandle* ih, int) -> std::optional<std::string> {
                           return ih->dataAs<DialogData>()->popupLoop ? "YES" : "NO";
                       },
                       AttrReadOnly});
        // An action and not a state, so nothing is stored.
        attr("BRINGFRONT", {[](Ihandle* ih, const char* v, int) {
                                if (v && isYes(v)) {
                                    ih->widget()->raise();
                                    ih->widget()->activateWindow();
                                }
                            },
                            nullptr, AttrNoStore});
        // These three need no handler: show() reads STARTFOCUS, and keyPressEvent reads the other
        // two when a key arrives.
        attr("STARTFOCUS", {});
        attr("DEFAULTENTER", {});
        attr("DEFAULTESC", {});
        attr("EXPAND", {nullptr, nullptr, AttrNone, "YES"});
        // The empty setter leaves the window itself untouched; the attribute is marked as
        // inherited.
        attr("ACTIVE", {[](Ihandle*, const char*, int) {}, nullptr, AttrInherit, "YES"});
        attr("BGCOLOR", {[](Ihandle* ih, const char*, int) { detail::applyColors(ih); }, nullptr,
                         AttrInherit});
    }
    bool isDialog() const override { return true; }
    void create(Ihandle* ih) override
    {
        auto* w = new DialogWidget(ih);
        // Closing a dialog must only hide it, because the element goes on using the widget and may
        // show it again.
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        w->setAutoFillBackground(true);
        auto d = std::make_unique<DialogData>();
        d->layout = new QVBoxLayout(w);
        d->layout->setContentsMargins(0, 0, 0, 0);
        d->layout->setSpacing(0);
        ih->data = std::move(d);
        bindNative(ih, w);
    }
    void destroy(Ihandle* ih) override
    {
        auto* d = ih->dataAs<DialogData>();
        // Tells a running popup() to end. That call finds through its Ref that the element is gone
        // and leaves it alone.
        if (d && d->popupLoop) d->popupLoop->exit(0);
    }
    void childAdded(Ihandle* ih, Ihandle* child, int) override
    {
        if (QWidget* w = child->widget()) {
            ih->dataAs<DialogData>()->layout->addWidget(w);
            auto vis = child->stored("VISIBLE");
            // Qt keeps a widget hidden when it is added to a window already on the screen, so the
            // visibility is set explicitly; an unset VISIBLE counts as yes.
            w->setVisible(!vis || !isNo(*vis));
        }
    }
    void childRemoved(Ihandle* ih, Ihandle* child, int pos) override
    {
        if (QWidget* w = child->widget()) ih->dataAs<DialogData>()->layout->removeWidget(w);
        ElementClass::childRemoved(ih, child, pos);
    }
    int show(Ihandle* ih, int x, int y) override
    {
        QWidget* w = ih->widget();
        // Taken before anything below can show the window. It decides whether the flags may
        // change, which would hide a visible window, and whether this is a repeated request.
        const bool wasVisible = w->isVisible();
        // Only a dialog's window names its owner to the window manager; the
        // main window owned by none stays a plain window.
        if (!wasVisible && w->windowType() == Qt::Window && detail::parentWindowFor(ih))
            w->setWindowFlags((w->windowFlags() & ~Qt::WindowType_Mask) | Qt::Dialog);
        // A visible window asked for with CURRENT twice keeps its place.
        if (!wasVisible || x != CURRENT || y != CURRENT) place(ih, x, y);
        applyPlacement(ih);
        if (wasVisible) {
            // Asked for again: the one window comes to the front with the focus.
            if (w->isMinimized() && GetAttribute(ih, "PLACEMENT") != "MINIMIZED")
                w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
            w->raise();
            w->activateWindow();
        }
        // Done last, when the window has been shown, and at each show, not just the first.
        if (auto f = ih->stored("STARTFOCUS")) {
            if (Ihandle* e = GetHandle(*f)) SetFocus(e);
        }
        return NOERROR;
    }
    void hide(Ihandle* ih) override { ih->widget()->hide(); }
    // Shows the dialog and returns only when it has been closed, running an event loop of its own
    // meanwhile. If a responder is set, it is asked first: it may let the real dialog run, answer
    // in its place, or supply a function that works on the shown dialog.
    int popup(Ihandle* ih, int x, int y) override
    {
        QWidget* w = ih->widget();
        auto* d = ih->dataAs<DialogData>();
        // popupLoop can hold one loop only, so a second Popup of the same dialog is refused.
        if (d->popupLoop) return ERROR; // already running
        std::function<int(Ihandle*)> run;
        if (const PopupResponder* r = detail::responder()) {
            PopupRequest req;
            req.kind = PopupKind::Dialog;
            req.element = ih;
            req.title = GetAttribute(ih, "TITLE");
            req.x = x;
            req.y = y;
            PopupAnswer a = (*r)(req);
            if (!a.real) {
                // Answered without a function to run: the dialog is never put on the screen.
                if (!a.run) return NOERROR;
                run = std::move(a.run);
            }
        }
        // The element may be destroyed while the loop runs. Whatever touches it after that goes
        // through resolve(ref), not through ih or d.
        Ref ref = refOf(ih);
        QEventLoop loop;
        d->popupLoop = &loop;
        // Set before the show, since Qt gives a new modality to a window only when it is shown.
        w->setWindowModality(Qt::ApplicationModal);
        show(ih, x, y);
        if (run) {
            // Runs at the first turn of the loop, when the dialog is up. With the loop as its
            // context, the call is dropped if the loop is gone by then.
            QTimer::singleShot(0, &loop, [ref, run] {
                Ihandle* e = resolve(ref);
                if (!e) return;
                detail::enterCallback();
                int r = run(e);
                // CLOSE is passed on as DEFAULT, because here it ends this popup only. Any answer
                // but CONTINUE ends it below.
                detail::leaveCallback(r == CLOSE ? DEFAULT : r);
                if (Ihandle* still = resolve(ref); still && r != CONTINUE) {
                    auto* dd = still->dataAs<DialogData>();
                    if (dd && dd->popupLoop) dd->popupLoop->exit(0);
                }
            });
        }
        detail::pushLoop(&loop);
        // A callback during show() may have hidden the dialog already. The exit() from hideEvent
        // then came before exec(), where it has no effect, and the loop would wait for an end that
        // has already passed.
        if (w->isVisible()) loop.exec();
        detail::popLoop(&loop);
        if (Ihandle* still = resolve(ref)) {
            auto* dd = still->dataAs<DialogData>();
            // Cleared before hide(), so that hideEvent does not call into a finished loop but
            // reports the dialog as hidden.
            dd->popupLoop = nullptr;
            still->widget()->hide();
            // A later plain Show of the same dialog must not block the other windows.
            still->widget()->setWindowModality(Qt::NonModal);
        }
        return NOERROR;
    }
};

} // namespace

// Picks the window a new one belongs to, in this order: the active modal window, the named one,
// the active dialog, the main window. It returns null if none of them is visible and fit to be an
// owner.
QWidget* detail::ownerWindow(QWidget* self, QWidget* named)
{
    auto fits = [self](QWidget* w) { return w && w != self && w->isVisible() && !frameless(w); };
    if (named) named = named->window();
    if (QWidget* modal = QApplication::activeModalWidget(); fits(modal)) {
        QWindow* m = modal->windowHandle();
        QWindow* n = fits(named) ? named->windowHandle() : nullptr;
        // The modal window gives way only to a named window that is itself or is owned by it. A
        // box owned by any other window could end up behind the modal one.
        if (!n || !m || (n != m && !m->isAncestorOf(n, QWindow::IncludeTransients))) return modal;
    }
    if (fits(named)) return named;
    // A box that names no parent belongs to the dialog of ours that has the focus.
    if (QWidget* active = QApplication::activeWindow();
        !self && !named && fits(active) && dynamic_cast<DialogWidget*>(active))
        return active;
    // The main window is taken to be the largest visible dialog that has no owner itself.
    QWidget* main = nullptr;
    auto area = [](QWidget* w) { return w->width() * w->height(); };
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!fits(w) || !dynamic_cast<DialogWidget*>(w)) continue;
        if (w->windowHandle() && w->windowHandle()->transientParent()) continue;
        if (!main || area(w) > area(main)) main = w;
    }
    return main;
}

// Before the first placement nothing is done, as place() will read the size then. Afterwards the
// current size stands for the natural one, so a side that is not given stays: a 300x200 window
// given only a width of 400 becomes 400x200.
void detail::dialogSizeChanged(Ihandle* ih)
{
    auto* d = ih->dataAs<DialogData>();
    if (!d || !d->placed) return;
    applySize(ih, givenOrNaturalSize(ih, ih->widget()->size()), frameOf(ih->widget()));
}

void detail::registerDialogWindow()
{
    registerClass(std::make_unique<DialogClass>());
}

Ihandle* Dialog(Ihandle* child)
{
    Ihandle* ih = Create("dialog");
    if (child) Append(ih, child);
    return ih;
}

// ---- showing -------------------------------------------------------------------------
int Map(Ihandle* ih)
{
    if (!IsAlive(ih)) return ERROR;
    // Marks the tree from the parent down and fires MAP_CB for each element not mapped yet. The
    // flag is set before the callback, so a nested Map does not fire it twice.
    std::function<void(Ihandle*)> mapAll = [&](Ihandle* e) {
        if (!e->mapped) {
            e->mapped = true;
            fire<int(Ihandle*)>(e, "MAP_CB", e);
        }
        // Goes through a copy, because a callback may add or remove children; those destroyed
        // meanwhile are skipped.
        for (Ihandle* c : std::vector<Ihandle*>(e->children))
            if (IsAlive(c)) mapAll(c);
    };
    // The layout is settled before the callbacks, so that they find computed sizes.
    if (QWidget* w = ih->widget(); w && ih->cls.isDialog()) {
        w->ensurePolished();
        if (auto* l = w->layout()) l->activate();
    }
    mapAll(ih);
    return NOERROR;
}

// Only this element's flag is cleared. Its children keep theirs, so a new Map fires MAP_CB for
// this element alone, and nothing is hidden.
void Unmap(Ihandle* ih)
{
    if (!IsAlive(ih)) return;
    ih->mapped = false;
}

// Lays out the whole tree from its root, whichever element is given, since a change in one child
// can move all the others.
void Refresh(Ihandle* ih)
{
    if (!IsAlive(ih)) return;
    Ihandle* top = ih;
    while (top->parent)
        top = top->parent;
    if (QWidget* w = top->widget()) {
        if (auto* l = w->layout()) {
            l->invalidate();
            l->activate();
        }
        w->updateGeometry();
    }
}

void RefreshChildren(Ihandle* ih)
{
    Refresh(ih);
}

// Asks for a repaint that Qt does later, joining several requests; Redraw paints at once.
void Update(Ihandle* ih)
{
    if (QWidget* w = widgetOf(ih)) w->update();
}

// Reaches the direct children only, while Redraw goes down the whole tree.
void UpdateChildren(Ihandle* ih)
{
    if (!IsAlive(ih)) return;
    for (Ihandle* c : ih->children)
        Update(c);
}

void Redraw(Ihandle* ih, int children)
{
    if (QWidget* w = widgetOf(ih)) w->repaint();
    if (children && IsAlive(ih))
        for (Ihandle* c : ih->children)
            Redraw(c, 1);
}

int Show(Ihandle* ih)
{
    return ShowXY(ih, CURRENT, CURRENT);
}

int ShowXY(Ihandle* ih, int x, int y)
{
    if (!IsAlive(ih)) return ERROR;
    if (!ih->mapped) Map(ih);
    // MAP_CB may have destroyed the element.
    if (!IsAlive(ih)) return ERROR;
    if (ih->cls.isDialog()) return ih->cls.show(ih, x, y);
    // Elements inside a dialog: show makes them visible again.
    SetAttribute(ih, "VISIBLE", "YES");
    return NOERROR;
}

// Hiding a dialog that runs in Popup also ends that Popup, through hideEvent.
int Hide(Ihandle* ih)
{
    if (!IsAlive(ih)) return ERROR;
    if (ih->cls.isDialog()) {
        ih->cls.hide(ih);
    } else {
        SetAttribute(ih, "VISIBLE", "NO");
    }
    return NOERROR;
}

int Popup(Ihandle* ih, int x, int y)
{
    if (!IsAlive(ih)) return ERROR;
    if (!ih->mapped && ih->cls.isDialog()) Map(ih);
    return ih->cls.popup(ih, x, y);
}

// Returns the element that had the focus before, or null, so that the caller can give it back.
Ihandle* SetFocus(Ihandle* ih)
{
    Ihandle* old = GetFocus();
    if (QWidget* w = widgetOf(ih)) w->setFocus(Qt::OtherFocusReason);
    return old;
}

Ihandle* GetFocus()
{
    // Qt's focus widget can be an inner part of a control that has no element of its own, so the
    // search climbs to the nearest parent that has one.
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
        if (Ihandle* ih = handleOf(w)) return ih;
    return nullptr;
}

} // namespace iup
