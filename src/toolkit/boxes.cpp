// Common widget attributes, the dialog and the containers.
#include "toolkit/internal.h"
#include "toolkit/screens.h"

#include <QApplication>
#include <QBoxLayout>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QCursor>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <cmath>

namespace iup {

namespace {

// Builds the container elements of the toolkit on Qt widgets and gives widgets their common
// attributes. An element class registers attribute setters and getters in its constructor, makes
// the Qt widget in create, and places or takes out child widgets in childAdded and childRemoved.
// Stored attributes and the per-element data object are the state these share, so create sets the
// data before it binds the widget. Changes to size, visibility or children run through
// applyGeometry and updateGeometryUp, which recompute size policies from the element towards the
// root. registerBoxes registers the classes under the names that the factory functions at the end
// ask for.
std::string sizeText(QSize s)
{
    return std::to_string(s.width()) + "x" + std::to_string(s.height());
}

// Compares the class name, and a null element counts as no match, so a parent pointer can be
// passed unchecked.
bool isBox(Ihandle* ih, const char* kind)
{
    return ih && ih->cls.name() == kind;
}

// The size set on the element, never the live one its getter reports once
// shown: the layout would otherwise fix every widget at its current size.
std::pair<int, int> storedSize(Ihandle* ih, std::string_view name)
{
    // Callers treat a negative side as not set, so width and height can be given independently of
    // each other.
    const std::string* v = ih->stored(name);
    return parseSize(v ? *v : std::string());
}

// Expansion per direction: a container expands where its own EXPAND allows
// and some child expands; a fill expands along its box.
struct Expand
{
    // h is the horizontal and v the vertical direction; both start as not expanding.
    bool h = false, v = false;
};

// Matches the value without regard to case. Text that is none of the five known words gives no
// expansion in either direction, and the FREE variants count the same as the plain ones.
Expand ownExpand(Ihandle* ih)
{
    std::string e = GetAttribute(ih, "EXPAND");
    // toupper is undefined for negative values, which a plain char may hold for bytes above 127,
    // hence the cast to unsigned char first.
    for (auto& c : e)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    Expand r;
    if (e == "YES") r = {true, true};
    if (e == "HORIZONTAL" || e == "HORIZONTALFREE") r.h = true;
    if (e == "VERTICAL" || e == "VERTICALFREE") r.v = true;
    return r;
}

// Combines an element's own EXPAND with that of its children, recursively. A vbox with EXPAND=YES
// whose one child has EXPAND=HORIZONTAL gives h true and v false: the box allows both directions,
// but nothing inside it wants height.
Expand effectiveExpand(Ihandle* ih)
{
    // A fill ignores EXPAND and stretches along the box it stands in. Outside an hbox or vbox it
    // stretches in neither direction, so its answer is meaningful once it has a parent.
    if (ih->cls.name() == "fill") {
        Expand r;
        if (ih->parent && isBox(ih->parent, "hbox")) r.h = true;
        if (ih->parent && isBox(ih->parent, "vbox")) r.v = true;
        auto [w, h] = storedSize(ih, "RASTERSIZE");
        auto [cw, ch] = storedSize(ih, "SIZE");
        // A size set along the box turns the fill into a gap of fixed length: with width 20 in an
        // hbox it stays 20 pixels wide instead of taking the slack.
        if (r.h && (w >= 0 || cw >= 0)) r.h = false;
        if (r.v && (h >= 0 || ch >= 0)) r.v = false;
        return r;
    }
    Expand own = ownExpand(ih);
    if (!ih->cls.isContainer() || ih->cls.isDialog()) return own;
    // A container without children keeps its own flags (an empty area).
    if (ih->children.size() <= static_cast<std::size_t>(ih->cls.fixedChildren())) return own;
    // With both own directions off, the children cannot change the result, so the subtree is not
    // walked.
    if (!own.h && !own.v) return own;
    // The first child that settles both directions ends the walk: the
    // subtrees below are not visited on every geometry update.
    Expand any;
    for (Ihandle* c : ih->children) {
        // The bars that split and expander create for themselves are not content, so their flags
        // must not make the container grow.
        if (!c->widget() || c->cls.name() == "splitbar" || c->cls.name() == "expanderbar") continue;
        // A hidden child asks for no room. In a zbox the stored VISIBLE is not considered, so a
        // page marked NO still counts towards the expansion of the stack.
        if (auto v = c->stored("VISIBLE"); v && isNo(*v) && ih->cls.name() != "zbox") continue;
        Expand e = effectiveExpand(c);
        any.h |= e.h;
        any.v |= e.v;
        if ((any.h || !own.h) && (any.v || !own.v)) break;
    }
    return {own.h && any.h, own.v && any.v};
}

// Declared ahead because updateGeometryUp calls it, while its body needs BoxData, which is defined
// further down.
void alignChildren(Ihandle* box);

// Turns the stored size attributes and the expansion into Qt's size policy, minimum and maximum.
// It recomputes the limits from scratch on each run, so it may be called again after a change.
// Dialogs are left out, as their SIZE and RASTERSIZE go to dialogSizeChanged.
void applyGeometry(Ihandle* ih)
{
    QWidget* w = ih->widget();
    if (!w || ih->cls.isDialog()) return;
    Expand e = effectiveExpand(ih);
    QSize fixed(-1, -1);
    auto [rw, rh] = storedSize(ih, "RASTERSIZE");
    auto [cw, ch] = storedSize(ih, "SIZE");
    // SIZE is counted in characters of the widget's current font, so a new font has to be set on
    // the widget before this runs, as applyFont does.
    QSize fromChars = charSizeToPixels(w->font(), cw, ch);
    // RASTERSIZE wins over SIZE for each side separately: a width from RASTERSIZE can stand beside
    // a height from SIZE.
    fixed.setWidth(rw >= 0 ? rw : fromChars.width());
    fixed.setHeight(rh >= 0 ? rh : fromChars.height());
    fixed = screens::fitSize(fixed); // a part larger than any screen cannot be shown
    // Expansion comes before a set size. With neither, Maximum lets the widget shrink but not grow
    // beyond its size hint.
    auto policy = [](bool expand, int fixedSide) {
        if (expand) return QSizePolicy::Expanding;
        return fixedSide >= 0 ? QSizePolicy::Fixed : QSizePolicy::Maximum;
    };
    QSizePolicy p(policy(e.h, fixed.width()), policy(e.v, fixed.height()));
    // A split's sides fill their part whatever they hold.
    if (ih->parent && ih->parent->cls.name() == "split") {
        // The splitter shares out the room between its sides. A fixed size taken from a side's own
        // attributes would hold the bar in place, so it is dropped; MINSIZE and MAXSIZE below
        // still apply.
        p = QSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        fixed = QSize(-1, -1);
    }
    w->setSizePolicy(p);
    // A set size is a minimum even for an expanding widget: width 100 with horizontal expansion
    // starts at 100 and may grow, and without expansion the maximum below makes it exactly 100. An
    // unset side goes back to 0.
    w->setMinimumSize(fixed.width() >= 0 ? fixed.width() : 0,
                      fixed.height() >= 0 ? fixed.height() : 0);
    if (fixed.width() >= 0 && !e.h) {
        w->setMaximumWidth(fixed.width());
    } else {
        // The maximum has to be lifted explicitly, or a limit from an earlier size would remain
        // after SIZE is removed or EXPAND is turned on.
        w->setMaximumWidth(QWIDGETSIZE_MAX);
    }
    if (fixed.height() >= 0 && !e.v) {
        w->setMaximumHeight(fixed.height());
    } else {
        w->setMaximumHeight(QWIDGETSIZE_MAX);
    }
    if (auto m = ih->stored("MINSIZE")) {
        auto [a, b] = parseSize(*m);
        // MINSIZE can raise the minimum set above but not lower it: 50 against a set width of 100
        // leaves 100.
        w->setMinimumSize(std::max(a, w->minimumWidth()), std::max(b, w->minimumHeight()));
    }
    // Runs last, so a side given here replaces the maximum computed from size and expansion. A
    // negative side leaves that maximum alone.
    if (auto m = ih->stored("MAXSIZE")) {
        auto [a, b] = parseSize(*m);
        if (a >= 0) w->setMaximumWidth(a);
        if (b >= 0) w->setMaximumHeight(b);
    }
}

// Re-applies geometry of ih and of every ancestor (their expansion depends
// on their children).
void updateGeometryUp(Ihandle* ih)
{
    // Goes from the element to the root, child before parent. A box is also re-aligned on the way,
    // because a child that starts or stops expanding changes both its alignment across the box and
    // who takes the slack along it.
    for (Ihandle* p = ih; p; p = p->parent) {
        applyGeometry(p);
        if (isBox(p, "vbox") || isBox(p, "hbox")) alignChildren(p);
    }
}

// Compares exact upper-case names and falls back to the arrow. The splitter names describe the
// bar: SPLITTER_VERT is an upright bar, which is dragged sideways and so gets the horizontal
// arrows.
Qt::CursorShape cursorShape(std::string_view v)
{
    if (v == "BUSY") return Qt::BusyCursor;
    if (v == "CROSS") return Qt::CrossCursor;
    if (v == "HAND") return Qt::PointingHandCursor;
    if (v == "MOVE") return Qt::SizeAllCursor;
    if (v == "RESIZE_W" || v == "RESIZE_E" || v == "SPLITTER_VERT") return Qt::SizeHorCursor;
    if (v == "RESIZE_N" || v == "RESIZE_S" || v == "SPLITTER_HORIZ") return Qt::SizeVerCursor;
    if (v == "TEXT") return Qt::IBeamCursor;
    if (v == "NONE") return Qt::BlankCursor;
    if (v == "UPARROW") return Qt::UpArrowCursor;
    if (v == "HELP") return Qt::WhatsThisCursor;
    return Qt::ArrowCursor;
}

} // namespace

namespace detail {

// Puts the element's own or inherited FONT on its widget or menu action. A missing or unreadable
// font sets a default QFont, which drops the earlier choice and lets Qt's own font apply again.
void applyFont(Ihandle* ih)
{
    auto v = inheritedValue(ih, "FONT");
    QObject* o = ih->native.data();
    std::optional<QFont> f = v ? parseFont(*v) : std::nullopt;
    if (auto* w = qobject_cast<QWidget*>(o)) {
        w->setFont(f ? *f : QFont());
        // Must follow setFont, since the pixel size of a SIZE in characters is computed from the
        // widget's font.
        applyGeometry(ih); // SIZE is measured in the font
    } else if (auto* a = qobject_cast<QAction*>(o)) {
        a->setFont(f ? *f : QFont());
    }
}

// Builds a fresh palette on each call, so a colour that was removed disappears instead of
// lingering from the last call. With neither colour set, an empty palette hands the widget back to
// the inherited one.
void applyColors(Ihandle* ih)
{
    QWidget* w = ih->widget();
    if (!w) return;
    auto fg = inheritedValue(ih, "FGCOLOR");
    auto bg = inheritedValue(ih, "BGCOLOR");
    // Only the roles set here become the widget's own; the rest keep
    // following the application palette (dark mode, dialog colours).
    QPalette p;
    // The background goes first because the grey for inactive text below is derived from the
    // Window colour of this same palette.
    if (auto c = bg ? parseColor(*bg) : std::nullopt) {
        for (auto r : {QPalette::Window, QPalette::Base, QPalette::Button})
            p.setColor(r, *c);
    }
    if (auto c = fg ? parseColor(*fg) : std::nullopt) {
        // The text of an inactive control stays grey.
        const QColor off = inactiveText(*c, p.color(QPalette::Window));
        for (auto r : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
            p.setColor(r, *c);
            // setColor without a group writes the colour into all groups, so the Disabled entry
            // has to be written after it or it would be overwritten.
            p.setColor(QPalette::Disabled, r, off);
        }
    }
    w->setPalette(p);
}

// Enables the widget or action unless the inherited ACTIVE says no; a missing value counts as
// active.
void applyActive(Ihandle* ih)
{
    auto v = inheritedValue(ih, "ACTIVE");
    bool on = !v || !isNo(*v);
    QObject* o = ih->native.data();
    // Qt disables whatever lies inside a disabled widget, so disabling a container here would
    // override children that set ACTIVE=YES themselves.
    if (ih->cls.isContainer()) return; // children carry their own state
    if (auto* w = qobject_cast<QWidget*>(o)) w->setEnabled(on);
    if (auto* a = qobject_cast<QAction*>(o)) a->setEnabled(on);
}

// Finds the window that a dialog or popup of ih should belong to. The element named by
// PARENTDIALOG counts if it exists and has a widget, and window() leads from a widget inside a
// dialog to the dialog itself. ownerWindow chooses from that and the dialog's own widget.
QWidget* parentWindowFor(Ihandle* ih)
{
    QWidget* named = nullptr;
    if (auto p = ih->stored("PARENTDIALOG")) {
        if (Ihandle* d = GetHandle(*p); d && d->widget()) named = d->widget()->window();
    }
    QWidget* self = ih->cls.isDialog() ? ih->widget() : nullptr;
    return ownerWindow(self, named);
}

// Turns x and y, which are either coordinates or placement codes such as CENTER and MOUSEPOS, into
// the top left corner for w. It works in order: the outer size, the screen, the area to place in,
// the position, and last the shift back onto the screen.
QPoint popupPosition(QWidget* w, QWidget* parent, int x, int y, QMargins frame)
{
    // A menu keeps the default window size of 640x480 until it first shows:
    // what it will take is its size hint.
    QSize size = qobject_cast<QMenu*>(w) ? w->sizeHint() : w->size();
    if (size.isEmpty()) size = w->sizeHint();
    // Positions refer to the outer edge, so the frame counts: a 200x100 window with margins of 1
    // left and right, 30 above and 1 below is placed as 202x131.
    size = size.grownBy(frame);
    auto parentCode = [](int v) {
        return v == CENTERPARENT || v == LEFTPARENT || v == RIGHTPARENT;
    };
    const bool byParent = parent && (parentCode(x) || parentCode(y));
    // Placed by its parent, a window stays on the parent's screen; else on the pointer's.
    QRect screen;
    if (QScreen* s = QGuiApplication::screenAt(byParent ? parent->frameGeometry().center()
                                                        : QCursor::pos())) {
        // The available area leaves out task bars and panels, so a window is not placed beneath
        // them.
        screen = s->availableGeometry();
    } else if (QScreen* s2 = byParent ? parent->screen() : QGuiApplication::primaryScreen()) {
        screen = s2->availableGeometry();
    }
    QRect area = screen;
    // Places a span of length own inside the len pixels that start at lo. With lo 0, len 1920 and
    // own 400, CENTER gives 760 and RIGHT gives 1520. A value that is no code is taken as a
    // coordinate.
    auto along = [&](int v, int lo, int len, int own, bool horizontal) {
        QPoint m = QCursor::pos();
        switch (v) {
        case CENTER:
            return lo + (len - own) / 2;
        case LEFT:
            return lo;
        case RIGHT:
            return lo + len - own;
        case MOUSEPOS:
            return horizontal ? m.x() : m.y();
        default:
            return v;
        }
    };
    // One parent code moves both axes to the parent's frame: x CENTERPARENT with y CENTER centres
    // in the parent both ways. Without a parent the area stays the screen and the codes act like
    // their screen counterparts.
    if (parentCode(x) || parentCode(y)) {
        if (parent) area = parent->frameGeometry();
        auto screenCode = [](int v) {
            return v == CENTERPARENT  ? CENTER
                   : v == LEFTPARENT  ? LEFT
                   : v == RIGHTPARENT ? RIGHT
                                      : v;
        };
        // The parent codes must be mapped before along sees them, since it would take an unmapped
        // code for a plain coordinate.
        x = screenCode(x);
        y = screenCode(y);
    }
    // CURRENT keeps a visible window where it is. A hidden one has no position worth keeping and
    // is centred.
    if (x == CURRENT) x = w->isVisible() ? w->x() : CENTER;
    if (y == CURRENT) y = w->isVisible() ? w->y() : CENTER;
    QPoint p(along(x, area.x(), area.width(), size.width(), true),
             along(y, area.y(), area.height(), size.height(), false));
    // Whole on the screen where it can be: a window shown at the mouse near the
    // bottom opens upwards instead of running off it.
    if (!screen.isEmpty()) {
        // right() is the last pixel inside a QRect, hence the + 1. On a screen from 0 to 1919, a
        // 400 pixel window asked for at 1800 moves to 1520. The outer max wins for a window wider
        // than the screen, so its left edge stays visible.
        p.setX(std::max(screen.left(), std::min(p.x(), screen.right() + 1 - size.width())));
        p.setY(std::max(screen.top(), std::min(p.y(), screen.bottom() + 1 - size.height())));
    }
    // Without any screen to hold it (none reported), the nearest place that one would.
    return screen.isEmpty() ? screens::fitPosition(p, size) : p;
}

} // namespace detail

// ---- the common widget class ------------------------------------------------------
namespace {

// Holds the attributes that widgets have in common; other classes copy them in with inherit and
// then replace single entries, as the boxes do with EXPAND. An entry lists setter, getter, flags
// and default in that order. Setters here are written to accept a null value, meaning the
// attribute was taken away.
class CommonClass : public ElementClass
{
public:
    CommonClass() : ElementClass("_common", ChildPolicy::None)
    {
        attr("ACTIVE", {[](Ihandle* ih, const char*, int) { detail::applyActive(ih); }, nullptr,
                        AttrInherit, "YES"});
        attr("FONT", {[](Ihandle* ih, const char*, int) { detail::applyFont(ih); },
                      [](Ihandle* ih, int) -> std::optional<std::string> {
                          // The nearest FONT set on the element or inherited comes first, then the
                          // global default, so code that edits a font has a text to start from.
                          if (auto v = inheritedValue(ih, "FONT")) return v;
                          return GetGlobal("DEFAULTFONT");
                      },
                      AttrInherit});
        attr("FGCOLOR", {[](Ihandle* ih, const char*, int) { detail::applyColors(ih); }, nullptr,
                         AttrInherit});
        attr("BGCOLOR", {[](Ihandle* ih, const char*, int) { detail::applyColors(ih); }, nullptr,
                         AttrInherit});
        // Dialogs go through Show and Hide; other widgets are switched directly. The getter
        // reports the live state for dialogs and gives no answer of its own for the rest.
        attr("VISIBLE", {[](Ihandle* ih, const char* v, int) {
                             QWidget* w = ih->widget();
                             if (!w) return;
                             bool on = !v || !isNo(v);
                             if (ih->cls.isDialog()) {
                                 if (on) {
                                     Show(ih);
                                 } else {
                                     Hide(ih);
                                 }
                                 return;
                             }
                             // A widget without parent would become a window.
                             if (w->parentWidget() || !on) w->setVisible(on);
                             // A hidden child no longer counts in effectiveExpand, so the
                             // ancestors' policies have to be worked out again.
                             if (ih->parent) updateGeometryUp(ih->parent);
                         },
                         [](Ihandle* ih, int) -> std::optional<std::string> {
                             QWidget* w = ih->widget();
                             if (w && ih->cls.isDialog()) return w->isVisible() ? "YES" : "NO";
                             return std::nullopt;
                         },
                         AttrNone, "YES"});
        // The element itself comes first, then its ancestors, whose expansion is derived from it.
        auto geometry = [](Ihandle* ih, const char*, int) {
            applyGeometry(ih);
            if (ih->parent) updateGeometryUp(ih->parent);
        };
        attr("EXPAND", {geometry, nullptr, AttrNone, "NO"});
        // For ordinary elements the value feeds applyGeometry. While the widget is visible,
        // reading gives its live size in character units instead of the text that was set, which
        // is why storedSize bypasses this getter.
        attr("SIZE", {[](Ihandle* ih, const char*, int) {
                          if (!ih->cls.isDialog()) {
                              applyGeometry(ih);
                              if (ih->parent) updateGeometryUp(ih->parent);
                              return;
                          }
                          detail::dialogSizeChanged(ih);
                      },
                      [](Ihandle* ih, int) -> std::optional<std::string> {
                          QWidget* w = ih->widget();
                          if (!w || !w->isVisible()) return std::nullopt;
                          return sizeText(pixelsToCharSize(w->font(), w->size()));
                      }});
        // The pixel counterpart of SIZE, with the same split between dialogs and other elements. A
        // hidden widget reports no live size.
        attr("RASTERSIZE", {[](Ihandle* ih, const char*, int) {
                                if (!ih->cls.isDialog()) {
                                    applyGeometry(ih);
                                    if (ih->parent) updateGeometryUp(ih->parent);
                                    return;
                                }
                                detail::dialogSizeChanged(ih);
                            },
                            [](Ihandle* ih, int) -> std::optional<std::string> {
                                QWidget* w = ih->widget();
                                if (!w || !w->isVisible()) return std::nullopt;
                                return sizeText(w->size());
                            }});
        // Forwards to RASTERSIZE and keeps nothing itself, so the two names cannot hold different
        // values.
        attr("USERSIZE",
             {[](Ihandle* ih, const char* v, int) { SetAttribute(ih, "RASTERSIZE", v); }, nullptr,
              AttrNoStore});
        attr("MINSIZE", {geometry});
        attr("MAXSIZE", {geometry});
        attr("TIP", {[](Ihandle* ih, const char* v, int) {
                 if (QWidget* w = ih->widget()) w->setToolTip(QString::fromUtf8(v ? v : ""));
             }});
        // Only a widget that refuses focus is given StrongFocus. One that already takes focus in
        // its own way, for instance by the wheel, keeps its policy.
        attr("CANFOCUS", {[](Ihandle* ih, const char* v, int) {
                 if (QWidget* w = ih->widget()) {
                     if (v && isNo(v)) {
                         w->setFocusPolicy(Qt::NoFocus);
                     } else if (w->focusPolicy() == Qt::NoFocus) {
                         w->setFocusPolicy(Qt::StrongFocus);
                     }
                 }
             }});
        attr("CURSOR", {[](Ihandle* ih, const char* v, int) {
                 if (QWidget* w = ih->widget()) {
                     if (v) {
                         w->setCursor(cursorShape(v));
                     } else {
                         // Without a cursor of its own the widget shows its parent's again, which
                         // setting an arrow would prevent.
                         w->unsetCursor();
                     }
                 }
             }});
        attr("DROPFILESTARGET", {[](Ihandle* ih, const char* v, int) {
                 if (QWidget* w = ih->widget()) w->setAcceptDrops(v && isYes(v));
             }});
        // Wraps a function of the widget into a getter without a setter. The null check sits here,
        // so the functions passed in may use the widget directly. f is captured by copy because
        // the getter outlives this call.
        auto readOnly = [](std::function<std::optional<std::string>(QWidget*)> f) {
            return AttrDef{nullptr,
                           [f](Ihandle* ih, int) -> std::optional<std::string> {
                               QWidget* w = ih->widget();
                               if (!w) return std::nullopt;
                               return f(w);
                           },
                           AttrReadOnly};
        };
        attr("X",
             readOnly([](QWidget* w) { return std::to_string(w->mapToGlobal(QPoint()).x()); }));
        attr("Y",
             readOnly([](QWidget* w) { return std::to_string(w->mapToGlobal(QPoint()).y()); }));
        attr("SCREENPOSITION", readOnly([](QWidget* w) {
                 // For a window this is the corner of the outer frame, while X and Y give the
                 // corner inside the frame. For a window with a title bar the two therefore
                 // differ.
                 QPoint p = w->isWindow() ? w->frameGeometry().topLeft() : w->mapToGlobal(QPoint());
                 return std::to_string(p.x()) + "," + std::to_string(p.y());
             }));
        attr("CLIENTSIZE", readOnly([](QWidget* w) { return sizeText(w->size()); }));
        attr("NATURALSIZE", readOnly([](QWidget* w) { return sizeText(w->sizeHint()); }));
        attr("WID", readOnly([](QWidget* w) {
                 char buf[32];
                 // Prints the address of the QWidget object, which identifies it within this
                 // process; it is not a window handle of the system.
                 std::snprintf(buf, sizeof buf, "%p", static_cast<void*>(w));
                 return std::string(buf);
             }));
        attr("POSITION", {nullptr, [](Ihandle* ih, int) -> std::optional<std::string> {
                              QWidget* w = ih->widget();
                              if (!w) return std::nullopt;
                              // Relative to the parent widget, unlike X and Y, which are on the
                              // screen.
                              return std::to_string(w->x()) + "," + std::to_string(w->y());
                          }});
        // The FONT parts are edited in place: read the font in effect, change one property, write
        // the whole font back. Nothing is stored under the part's own name. As the font read may
        // be inherited, setting just the face also fixes its size and style on this element.
        attr("FONTFACE", {[](Ihandle* ih, const char* v, int) {
                              QFont f = parseFont(GetAttribute(ih, "FONT")).value_or(QFont());
                              if (v) f.setFamily(QString::fromUtf8(v));
                              SetAttribute(ih, "FONT", formatFont(f));
                          },
                          [](Ihandle* ih, int) -> std::optional<std::string> {
                              auto f = parseFont(GetAttribute(ih, "FONT"));
                              return f ? f->family().toStdString() : std::string();
                          },
                          AttrNoStore});
        attr("FONTSIZE", {[](Ihandle* ih, const char* v, int) {
                              QFont f = parseFont(GetAttribute(ih, "FONT")).value_or(QFont());
                              // Zero, negative or unreadable sizes leave the point size as it was;
                              // the font is written back all the same.
                              if (auto n = v ? parseInt(v) : std::nullopt; n && *n > 0)
                                  f.setPointSize(*n);
                              SetAttribute(ih, "FONT", formatFont(f));
                          },
                          [](Ihandle* ih, int) -> std::optional<std::string> {
                              auto f = parseFont(GetAttribute(ih, "FONT"));
                              return f ? std::to_string(f->pointSize()) : std::string();
                          },
                          AttrNoStore});
        attr("FONTSTYLE", {[](Ihandle* ih, const char* v, int) {
                               QFont f = parseFont(GetAttribute(ih, "FONT")).value_or(QFont());
                               std::string s = v ? v : "";
                               // Each of the four styles is set from the text, so one that is not
                               // named is switched off: "Bold" on an italic font gives bold
                               // without italic. The words are matched with their exact case.
                               f.setBold(s.find("Bold") != std::string::npos);
                               f.setItalic(s.find("Italic") != std::string::npos);
                               f.setUnderline(s.find("Underline") != std::string::npos);
                               f.setStrikeOut(s.find("Strikeout") != std::string::npos);
                               SetAttribute(ih, "FONT", formatFont(f));
                           },
                           [](Ihandle* ih, int) -> std::optional<std::string> {
                               auto f = parseFont(GetAttribute(ih, "FONT"));
                               if (!f) return std::string();
                               std::string s;
                               // Joins the active styles with single spaces in a fixed order, so
                               // bold and italic read as "Bold Italic" whatever order they were
                               // set in.
                               auto add = [&](bool on, const char* w) {
                                   if (!on) return;
                                   if (!s.empty()) s += " ";
                                   s += w;
                               };
                               add(f->bold(), "Bold");
                               add(f->italic(), "Italic");
                               add(f->underline(), "Underline");
                               add(f->strikeOut(), "Strikeout");
                               return s;
                           },
                           AttrNoStore});
    }
    void create(Ihandle*) override {}
};

} // namespace

// Built at the first call, so it exists whenever a class constructor inherits from it, whatever
// order the classes are made in.
const ElementClass& commonWidgetClass()
{
    static CommonClass c;
    return c;
}

// ---- containers -----------------------------------------------------------------
namespace {

// A plain container whose children stand in a box layout.
class BoxData : public ElementData
{
public:
    QBoxLayout* layout = nullptr; // owned by its widget
    QSpacerItem* tail = nullptr;  // owned by the layout; takes the slack
};

// Missing or unreadable text gives 0 as well, so a layout is never handed a negative spacing.
int gapValue(const char* v)
{
    auto n = v ? parseInt(v) : std::nullopt;
    return n && *n > 0 ? *n : 0; // "-1" means no gap, unlike Qt's style default
}

// The value is width x height: "10x5" leaves 10 pixels left and right and 5 above and below.
// Negative sides become 0, and a null value removes the margins.
void setMargins(QLayout* l, const char* v)
{
    auto [a, b] = parseSize(v ? v : "0x0");
    a = std::max(a, 0);
    b = std::max(b, 0);
    l->setContentsMargins(a, b, a, b);
}

// Sets how each child sits across the box and who takes the slack along it. It returns early when
// the element has no box data. updateGeometryUp runs it after every change that may alter a
// child's expansion.
void alignChildren(Ihandle* box)
{
    auto* d = box->dataAs<BoxData>();
    if (!d || !d->layout) return;
    bool vertical = box->cls.name() == "vbox";
    std::string a = GetAttribute(box, "ALIGNMENT");
    Qt::Alignment al;
    if (vertical) {
        al = a == "ACENTER" ? Qt::AlignHCenter : a == "ARIGHT" ? Qt::AlignRight : Qt::AlignLeft;
    } else {
        al = a == "ACENTER" ? Qt::AlignVCenter : a == "ABOTTOM" ? Qt::AlignBottom : Qt::AlignTop;
    }
    for (Ihandle* c : box->children) {
        QWidget* w = c->widget();
        if (!w) continue;
        Expand e = effectiveExpand(c);
        bool cross = vertical ? e.h : e.v;
        // A widget with an alignment is held at its preferred size by a Qt layout. A child that
        // expands across the box, or a fill, therefore gets none, so that it covers the full width
        // or height.
        d->layout->setAlignment(w, cross || c->cls.name() == "fill" ? Qt::Alignment() : al);
    }
    // Children stand from the start; space nobody takes stays at the end.
    bool along = false;
    for (Ihandle* c : box->children) {
        // isVisibleTo asks whether the child would show if the box did. The result is thus right
        // even before the window is on screen, when isVisible is still false.
        if (!c->widget() || !c->widget()->isVisibleTo(box->widget())) continue;
        Expand e = effectiveExpand(c);
        along |= vertical ? e.v : e.h;
    }
    // The tail grows only when no visible child does. In a 300 pixel hbox with two fixed buttons
    // of 80 it takes 140 and keeps them at the start; once a fill joins them, the fill takes the
    // 140.
    auto grow = along ? QSizePolicy::Fixed : QSizePolicy::Expanding;
    if (vertical) {
        d->tail->changeSize(0, 0, QSizePolicy::Fixed, grow);
    } else {
        d->tail->changeSize(0, 0, grow, QSizePolicy::Fixed);
    }
    // changeSize does not tell the layout about the new size, so the cached sizes have to be
    // dropped here.
    d->layout->invalidate();
}

// Serves both vbox and hbox; the class name decides the direction in create and in alignChildren.
class BoxClass : public ElementClass
{
public:
    explicit BoxClass(std::string name) : ElementClass(std::move(name), ChildPolicy::Many)
    {
        inherit(commonWidgetClass());
        // Replaces the common entry: a box expands by default, and the walk begins at the box
        // itself, so that its children are re-aligned too.
        attr("EXPAND", {[](Ihandle* ih, const char*, int) { updateGeometryUp(ih); }, nullptr,
                        AttrNone, "YES"});
        // The four gap names write the same layout spacing, so whichever was set last decides. The
        // margin names below work the same way.
        auto gap = [](Ihandle* ih, const char* v, int) {
            if (auto* d = ih->dataAs<BoxData>()) d->layout->setSpacing(gapValue(v));
        };
        attr("GAP", {gap});
        attr("NGAP", {gap});
        auto margin = [](Ihandle* ih, const char* v, int) {
            if (auto* d = ih->dataAs<BoxData>()) setMargins(d->layout, v);
        };
        attr("MARGIN", {margin});
        attr("NMARGIN", {margin});
        attr("CMARGIN", {margin});
        attr("NCMARGIN", {margin});
        attr("CGAP", {gap});
        attr("NCGAP", {gap});
        attr("ALIGNMENT", {[](Ihandle* ih, const char*, int) { alignChildren(ih); }});
    }
    bool horizontal() const { return name() == "hbox"; }
    void create(Ihandle* ih) override
    {
        auto w = new QWidget; // owned by the element until placed
        auto d = std::make_unique<BoxData>();
        d->layout =
            new QBoxLayout(horizontal() ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom, w);
        d->layout->setContentsMargins(0, 0, 0, 0);
        d->layout->setSpacing(0);
        // The spacer is the first item in the layout, and children are inserted ahead of it, so it
        // stays last.
        d->tail = new QSpacerItem(0, 0);
        d->layout->addSpacerItem(d->tail);
        // alignChildren and the attribute setters reach the layout through this data, so it has to
        // be in place before they run.
        ih->data = std::move(d);
        bindNative(ih, w);
        applyGeometry(ih);
        alignChildren(ih);
    }
    void childAdded(Ihandle* ih, Ihandle* child, int pos) override
    {
        auto* d = ih->dataAs<BoxData>();
        QWidget* w = child->widget();
        if (!d || !w) return;
        // The layout knows only children with widgets, so the position is recounted: with one
        // widgetless child ahead, child 2 goes to layout index 1. The count also stays below the
        // index of the tail.
        int index = 0;
        for (int i = 0; i < pos; ++i)
            if (ih->children[i]->widget()) ++index;
        d->layout->insertWidget(index, w);
        auto vis = child->stored("VISIBLE");
        // The VISIBLE setter does not show a widget that has no parent, so the stored wish is
        // carried out here, once the layout has given it one.
        w->setVisible(!vis || !isNo(*vis));
        applyGeometry(child);
        updateGeometryUp(ih);
        alignChildren(ih);
    }
    void childRemoved(Ihandle* ih, Ihandle* child, int pos) override
    {
        auto* d = ih->dataAs<BoxData>();
        // Qt only takes the widget out of the layout here; it neither deletes nor reparents it,
        // and the base class call that follows handles the removal further.
        if (QWidget* w = child->widget(); d && w) d->layout->removeWidget(w);
        ElementClass::childRemoved(ih, child, pos);
        updateGeometryUp(ih);
    }
};

// An empty widget that stands for stretchable space. Its geometry is not applied in create,
// because its direction depends on the parent; the box's childAdded does that.
class FillClass : public ElementClass
{
public:
    FillClass() : ElementClass("fill", ChildPolicy::None) { inherit(commonWidgetClass()); }
    void create(Ihandle* ih) override
    {
        auto w = new QWidget;
        // Mouse events pass through to the widget beneath, so the space behaves like bare
        // background.
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
        bindNative(ih, w);
    }
    bool isContainer() const override { return false; }
};

// One child filling a frame-like widget.
class SingleData : public ElementData
{
public:
    QBoxLayout* layout = nullptr;
};

// One class for four elements with a single child: backgroundbox, frame, flatframe and radio.
// look_ selects the Qt widget in create, and the setters act where the chosen widget has the part
// concerned.
class SingleClass : public ElementClass
{
public:
    enum class Look { Background, Frame, FlatFrame, Radio };
    SingleClass(std::string name, Look look)
        : ElementClass(std::move(name), ChildPolicy::One), look_(look)
    {
        inherit(commonWidgetClass());
        attr("EXPAND", {[](Ihandle* ih, const char*, int) { updateGeometryUp(ih); }, nullptr,
                        AttrNone, "YES"});
        // The title goes to the group box of a frame or to the label of a flatframe. An empty
        // title hides the label, so that it leaves no blank strip above the content.
        attr("TITLE", {[this](Ihandle* ih, const char* v, int) {
                 QString t = QString::fromUtf8(v ? v : "");
                 if (auto* g = qobject_cast<QGroupBox*>(ih->native)) g->setTitle(t);
                 if (look_ == Look::FlatFrame) {
                     if (auto* l = ih->widget()->findChild<QLabel*>("title")) {
                         l->setText(t);
                         l->setVisible(!t.isEmpty());
                     }
                 }
             }});
        auto margin = [](Ihandle* ih, const char* v, int) {
            if (auto* d = ih->dataAs<SingleData>()) setMargins(d->layout, v);
        };
        attr("MARGIN", {margin});
        attr("NMARGIN", {margin});
        attr("FRAMESPACE", {[](Ihandle* ih, const char* v, int) {
                 if (auto* d = ih->dataAs<SingleData>()) d->layout->setSpacing(gapValue(v));
             }});
        // Rebuilds the whole sheet from the stored attributes on each change, because
        // setStyleSheet replaces the earlier text. The #title selector keeps the colours away from
        // other labels inside the frame.
        auto style = [](Ihandle* ih, const char*, int) {
            QWidget* w = ih->widget();
            QString s;
            if (auto c = parseColor(GetAttribute(ih, "TITLECOLOR")))
                s += QString("QLabel#title { color: %1; }").arg(c->name());
            if (auto c = parseColor(GetAttribute(ih, "TITLEBGCOLOR")))
                s += QString("QLabel#title { background: %1; }").arg(c->name());
            // Found by the object name given in create; other looks have no such line, so the
            // pointer may be null.
            if (auto* line = w->findChild<QFrame*>("titleline")) {
                line->setVisible(!isNo(GetAttribute(ih, "TITLELINE")));
                if (auto c = parseColor(GetAttribute(ih, "TITLELINECOLOR")))
                    line->setStyleSheet(QString("background: %1;").arg(c->name()));
            }
            w->setStyleSheet(s);
        };
        attr("TITLECOLOR", {style});
        attr("TITLEBGCOLOR", {style});
        attr("TITLELINE", {style, nullptr, AttrNone, "YES"});
        attr("TITLELINECOLOR", {style});
        // For a radio the value is the name of the chosen toggle. Setting it switches that toggle
        // on and leaves it to the exclusive button group to switch off the others. An unknown name
        // changes nothing.
        attr("VALUE", {[](Ihandle* ih, const char* v, int) {
                           if (ih->cls.name() != "radio" || !v) return;
                           if (Ihandle* t = GetHandle(v)) SetAttribute(t, "VALUE", "ON");
                       },
                       [](Ihandle* ih, int) -> std::optional<std::string> {
                           if (ih->cls.name() != "radio") return std::nullopt;
                           auto* g = ih->widget()->findChild<QButtonGroup*>();
                           if (!g || !g->checkedButton()) return std::string();
                           Ihandle* t = handleOf(g->checkedButton());
                           if (!t) return std::string();
                           std::string n = GetName(t);
                           // A toggle without a name gets one made from its serial, such as
                           // "_IUP_NAME#12" for serial 12, and is registered under it. The text
                           // returned can then be passed back to the setter.
                           if (n.empty()) {
                               n = "_IUP_NAME#" + std::to_string(t->serial);
                               SetHandle(n, t);
                           }
                           return n;
                       }});
        attr("VALUE_HANDLE", {[](Ihandle* ih, const char* v, int) { SetAttribute(ih, "VALUE", v); },
                              [](Ihandle* ih, int) -> std::optional<std::string> {
                                  return GetAttribute(ih, "VALUE");
                              },
                              AttrNoStore});
    }
    void create(Ihandle* ih) override
    {
        QWidget* w = nullptr;
        auto d = std::make_unique<SingleData>();
        switch (look_) {
        case Look::Frame:
            w = new QGroupBox;
            break;
        case Look::Background:
            w = new QWidget;
            w->setAutoFillBackground(true);
            break;
        case Look::Radio:
            w = new QWidget;
            (new QButtonGroup(w))->setExclusive(true);
            break;
        case Look::FlatFrame:
            w = new QFrame;
            break;
        }
        d->layout = new QVBoxLayout(w);
        d->layout->setContentsMargins(0, 0, 0, 0);
        d->layout->setSpacing(0);
        // Title and line enter the layout before any child. childAdded appends, so the content
        // ends up below them.
        if (look_ == Look::FlatFrame) {
            auto* title = new QLabel(w);
            title->setObjectName("title");
            title->hide();
            d->layout->addWidget(title);
            auto* line = new QFrame(w);
            line->setObjectName("titleline");
            line->setFixedHeight(1);
            line->setFrameShape(QFrame::HLine);
            d->layout->addWidget(line);
            static_cast<QFrame*>(w)->setFrameShape(QFrame::Box);
        }
        ih->data = std::move(d);
        bindNative(ih, w);
        applyGeometry(ih);
    }
    void childAdded(Ihandle* ih, Ihandle* child, int) override
    {
        auto* d = ih->dataAs<SingleData>();
        if (QWidget* w = child->widget(); d && w) {
            d->layout->addWidget(w);
            auto vis = child->stored("VISIBLE");
            w->setVisible(!vis || !isNo(*vis));
        }
        // Grouping waits until the child is attached, since the walk starts at the radio and
        // follows the children lists.
        if (look_ == Look::Radio) collectToggles(ih);
        updateGeometryUp(ih);
    }
    void childRemoved(Ihandle* ih, Ihandle* child, int pos) override
    {
        auto* d = ih->dataAs<SingleData>();
        if (QWidget* w = child->widget(); d && w) d->layout->removeWidget(w);
        ElementClass::childRemoved(ih, child, pos);
        updateGeometryUp(ih);
    }
    // Walks the whole subtree, so toggles nested in boxes inside the radio exclude each other too.
    // Buttons already in the group are skipped, which lets the walk be repeated.
    static void collectToggles(Ihandle* radio)
    {
        auto* g = radio->widget()->findChild<QButtonGroup*>();
        if (!g) return;
        // A std::function held by name, because a lambda cannot otherwise call itself for the
        // children.
        std::function<void(Ihandle*)> walk = [&](Ihandle* e) {
            if (e->cls.name() == "toggle" || e->cls.name() == "flattoggle") {
                if (auto* b = qobject_cast<QAbstractButton*>(e->native)) {
                    if (!g->buttons().contains(b)) g->addButton(b);
                }
            }
            for (Ihandle* c : e->children)
                walk(c);
        };
        walk(radio);
    }

private:
    Look look_;
};

// Shows one child through a QScrollArea, which scrolls when the child needs more room than the
// area has.
class ScrollBoxClass : public ElementClass
{
public:
    ScrollBoxClass() : ElementClass("scrollbox", ChildPolicy::One)
    {
        inherit(commonWidgetClass());
        attr("EXPAND", {[](Ihandle* ih, const char*, int) { updateGeometryUp(ih); }, nullptr,
                        AttrNone, "YES"});
        attr("SCROLLBAR", {[](Ihandle* ih, const char* v, int) {
                 auto* s = qobject_cast<QScrollArea*>(ih->native);
                 // NO switches both bars off; other values, and null, show a bar when the content
                 // does not fit.
                 auto p = v && isNo(v) ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded;
                 s->setHorizontalScrollBarPolicy(p);
                 s->setVerticalScrollBarPolicy(p);
             }});
    }
    void create(Ihandle* ih) override
    {
        auto* s = new QScrollArea;
        // Lets the child grow with the viewport. Without it the child would keep its own size and
        // EXPAND inside the scroll box would have no room to act on.
        s->setWidgetResizable(true);
        s->setFrameShape(QFrame::NoFrame);
        bindNative(ih, s);
        applyGeometry(ih);
    }
    void childAdded(Ihandle* ih, Ihandle* child, int) override
    {
        if (QWidget* w = child->widget()) {
            qobject_cast<QScrollArea*>(ih->native)->setWidget(w);
            // A widget handed to a scroll area that is already on screen stays hidden until it is
            // shown explicitly.
            w->show();
        }
        updateGeometryUp(ih);
    }
    void childRemoved(Ihandle* ih, Ihandle* child, int pos) override
    {
        // takeWidget gives up the area's ownership; otherwise the child would be deleted together
        // with the scroll area after leaving it.
        if (auto* s = qobject_cast<QScrollArea*>(ih->native); s && child->widget()) s->takeWidget();
        ElementClass::childRemoved(ih, child, pos);
    }
};

// ---- zbox -------------------------------------------------------------------------
class ZStack : public QStackedWidget
{
public:
    // Hidden pages take no space.
    QSize sizeHint() const override
    {
        // A QStackedWidget asks for room for its largest page. Here pages of 100x50 and 400x300
        // need 100x50 while the first is current. With no page the stack needs nothing.
        return currentWidget() ? currentWidget()->sizeHint() : QSize(0, 0);
    }
    QSize minimumSizeHint() const override
    {
        return currentWidget() ? currentWidget()->minimumSizeHint() : QSize(0, 0);
    }
};

// Makes sure an element can be found by name, registering one made from its serial if it has none.
// The VALUE getters of zbox and tabs return this name, and their setters look it up with
// GetHandle.
std::string autoName(Ihandle* e)
{
    std::string n = GetName(e);
    if (n.empty()) {
        n = "_IUP_NAME#" + std::to_string(e->serial);
        SetHandle(n, e);
    }
    return n;
}

// Shows one child at a time. The current page is kept by the QStackedWidget alone: VALUE and
// VALUEPOS are not stored but read from it, as a name and as a position.
class ZboxClass : public ElementClass
{
public:
    ZboxClass() : ElementClass("zbox", ChildPolicy::Many)
    {
        inherit(commonWidgetClass());
        attr("EXPAND", {[](Ihandle* ih, const char*, int) { updateGeometryUp(ih); }, nullptr,
                        AttrNone, "YES"});
        attr("VALUE", {[](Ihandle* ih, const char* v, int) {
                           if (Ihandle* c = v ? GetHandle(v) : nullptr) select(ih, c);
                       },
                       [](Ihandle* ih, int) -> std::optional<std::string> {
                           auto* s = static_cast<QStackedWidget*>(ih->widget());
                           Ihandle* c = handleOf(s->currentWidget());
                           return c ? autoName(c) : std::string();
                       },
                       AttrNoStore});
        attr("VALUE_HANDLE", {[](Ihandle* ih, const char* v, int) { SetAttribute(ih, "VALUE", v); },
                              [](Ihandle* ih, int) -> std::optional<std::string> {
                                  return GetAttribute(ih, "VALUE");
                              },
                              AttrNoStore});
        attr("VALUEPOS", {[](Ihandle* ih, const char* v, int) {
                              // Text that is not a number, or a position without a child, leaves
                              // the current page as it is. Reading gives -1 when there is no page.
                              if (auto n = v ? parseInt(v) : std::nullopt)
                                  if (Ihandle* c = GetChild(ih, *n)) select(ih, c);
                          },
                          [](Ihandle* ih, int) -> std::optional<std::string> {
                              auto* s = static_cast<QStackedWidget*>(ih->widget());
                              Ihandle* c = handleOf(s->currentWidget());
                              return std::to_string(c ? GetChildPos(ih, c) : -1);
                          },
                          AttrNoStore});
    }
    static void select(Ihandle* ih, Ihandle* c)
    {
        auto* s = static_cast<QStackedWidget*>(ih->widget());
        // indexOf guards against an element that exists but is no page of this stack; the page
        // then stays unchanged.
        if (QWidget* w = c->widget(); w && s->indexOf(w) >= 0) s->setCurrentWidget(w);
        s->updateGeometry();
    }
    void create(Ihandle* ih) override
    {
        auto* s = new ZStack;
        // The size hint depends on the current page, so the surrounding layout must ask again
        // after each switch, including one Qt makes itself when the current page is removed.
        QObject::connect(s, &QStackedWidget::currentChanged, s, [s] { s->updateGeometry(); });
        bindNative(ih, s);
        applyGeometry(ih);
    }
    void childAdded(Ihandle* ih, Ihandle* child, int pos) override
    {
        auto* s = static_cast<QStackedWidget*>(ih->widget());
        if (QWidget* w = child->widget()) s->insertWidget(pos, w);
        updateGeometryUp(ih);
    }
    void childRemoved(Ihandle* ih, Ihandle* child, int pos) override
    {
        auto* s = static_cast<QStackedWidget*>(ih->widget());
        if (QWidget* w = child->widget()) s->removeWidget(w);
        ElementClass::childRemoved(ih, child, pos);
        updateGeometryUp(ih);
    }
};

// ---- grid box -------------------------------------------------------------------------
class GridData : public ElementData
{
public:
    QGridLayout* layout = nullptr;
};

// Lays its children out in rows or columns of NUMDIV cells. Positions are not stored: arrange
// recomputes them from the order of the children after an insertion, a removal or a change of
// these attributes.
class GridClass : public ElementClass
{
public:
    GridClass() : ElementClass("gridbox", ChildPolicy::Many)
    {
        inherit(commonWidgetClass());
        attr("EXPAND", {[](Ihandle* ih, const char*, int) { updateGeometryUp(ih); }, nullptr,
                        AttrNone, "YES"});
        auto relayout = [](Ihandle* ih, const char*, int) { arrange(ih); };
        attr("NUMDIV", {relayout, nullptr, AttrNone, "1"});
        attr("ORIENTATION", {relayout, nullptr, AttrNone, "HORIZONTAL"});
        auto gapl = [](Ihandle* ih, const char* v, int) {
            ih->dataAs<GridData>()->layout->setVerticalSpacing(gapValue(v));
        };
        auto gapc = [](Ihandle* ih, const char* v, int) {
            ih->dataAs<GridData>()->layout->setHorizontalSpacing(gapValue(v));
        };
        attr("GAPLIN", {gapl});
        attr("NGAPLIN", {gapl});
        attr("GAPCOL", {gapc});
        attr("NGAPCOL", {gapc});
        auto margin = [](Ihandle* ih, const char* v, int) {
            setMargins(ih->dataAs<GridData>()->layout, v);
        };
        attr("MARGIN", {margin});
        attr("NMARGIN", {margin});
    }
    // Takes the widgets out before placing them again, since one child more or less shifts those
    // behind it. With NUMDIV 3, the child at index 5 has a = 1 and b = 2: row 1, column 2 when
    // filled by rows, row 2, column 1 when filled by columns.
    static void arrange(Ihandle* ih)
    {
        auto* d = ih->dataAs<GridData>();
        for (Ihandle* c : ih->children)
            if (QWidget* w = c->widget()) d->layout->removeWidget(w);
        // At least 1, because the division and remainder below would fail with zero.
        int div = std::max(1, GetInt(ih, "NUMDIV"));
        bool byRows = GetAttribute(ih, "ORIENTATION") != "VERTICAL";
        int i = 0;
        for (Ihandle* c : ih->children) {
            QWidget* w = c->widget();
            // Children without a widget do not advance i, so they leave no hole in the grid.
            if (!w) continue;
            int a = i / div, b = i % div;
            if (byRows) {
                d->layout->addWidget(w, a, b);
            } else {
                d->layout->addWidget(w, b, a);
            }
            w->show();
            ++i;
        }
    }
    void create(Ihandle* ih) override
    {
        auto* w = new QWidget;
        auto d = std::make_unique<GridData>();
        d->layout = new QGridLayout(w);
        d->layout->setContentsMargins(0, 0, 0, 0);
        d->layout->setSpacing(0);
        ih->data = std::move(d);
        bindNative(ih, w);
        applyGeometry(ih);
    }
    void childAdded(Ihandle* ih, Ihandle*, int) override
    {
        arrange(ih);
        updateGeometryUp(ih);
    }
    void childRemoved(Ihandle* ih, Ihandle* child, int pos) override
    {
        // The widget leaves the layout before the base class detaches the child; arrange then
        // closes the gap.
        if (QWidget* w = child->widget()) ih->dataAs<GridData>()->layout->removeWidget(w);
        ElementClass::childRemoved(ih, child, pos);
        arrange(ih);
    }
};

// ---- split ------------------------------------------------------------------------------
class SplitWidget;

class SplitData : public ElementData
{
public:
    // A share instead of pixels, so the proportion survives a change of window size. 500 puts the
    // bar in the middle.
    int value = 500; // per mille of the first side
    // Limits in the same unit, applied when the user drags the bar.
    int minValue = 0, maxValue = 1000;
    bool barFrozen = false; // ACTIVE=NO
    int barSize = 5;
};

// A QSplitter that keeps its sides at the share stored in SplitData. Qt would redistribute the
// room by its own rules on a resize; here the stored share is applied again each time.
class SplitWidget : public QSplitter
{
public:
    explicit SplitWidget(Ihandle* ih) : ih_(ih) {}
    // Gives the first side its share of the room without the bar. At width 805 with a bar of 5 and
    // value 250, total is 800 and the sides get 200 and 600. It does nothing with fewer than two
    // sides, without room, or while a side is hidden.
    void applyValue()
    {
        auto* d = data();
        if (!d || count() < 2) return;
        int total = (orientation() == Qt::Horizontal ? width() : height()) - handleWidth();
        if (total <= 0) return;
        if (!widget(0)->isVisibleTo(this) || !widget(1)->isVisibleTo(this)) return;
        int first = static_cast<int>(std::lround(total * (d->value / 1000.0)));
        // Blocks the splitter's signals while sizes are set from code, so that this cannot be
        // taken for a drag by the user.
        QSignalBlocker block(this);
        setSizes({first, total - first});
    }
    void updateBar()
    {
        auto* d = data();
        if (!d || count() < 2) return;
        // handle(1) is the bar between the two sides; Qt also keeps a handle 0 in front of the
        // first side, which stays hidden.
        QSplitterHandle* h = handle(1);
        // A zero bar must not be draggable either.
        h->setEnabled(!d->barFrozen && d->barSize > 0);
    }

protected:
    void resizeEvent(QResizeEvent* e) override
    {
        // Qt distributes the new room first, then the share replaces the result. The stored value
        // is not changed, so rounding errors do not add up over many resizes.
        QSplitter::resizeEvent(e);
        applyValue();
    }
    void showEvent(QShowEvent* e) override
    {
        QSplitter::showEvent(e);
        // An earlier call may have found no usable size, so the share is applied once more when
        // the splitter appears.
        applyValue();
    }

private:
    SplitData* data() const { return Ihandle_data(); }
    // The widget can still receive events after its element is gone. A null result then makes
    // applyValue and updateBar return at once.
    SplitData* Ihandle_data() const { return IsAlive(ih_) ? ih_->dataAs<SplitData>() : nullptr; }
    Ihandle* ih_;
};

// Takes child position 0 of a split without having a widget, so the two sides are children 1 and
// 2.
class SplitBarClass : public ElementClass
{
public:
    SplitBarClass() : ElementClass("splitbar", ChildPolicy::None) {}
    void create(Ihandle*) override {}
    bool isContainer() const override { return false; }
};

// Two sides with a movable bar. The position lives in SplitData::value: the VALUE setter and the
// drag handler write it, and applyValue turns it into pixels.
class SplitClass : public ElementClass
{
public:
    SplitClass() : ElementClass("split", ChildPolicy::Many)
    {
        inherit(commonWidgetClass());
        attr("EXPAND", {[](Ihandle* ih, const char*, int) { updateGeometryUp(ih); }, nullptr,
                        AttrNone, "YES"});
        attr("ORIENTATION", {[](Ihandle* ih, const char* v, int) {
                                 // VERTICAL names the bar: sides left and right.
                                 bool horiz = v && std::string_view(v) == "HORIZONTAL";
                                 split(ih)->setOrientation(horiz ? Qt::Vertical : Qt::Horizontal);
                                 // The room is now measured along the other axis, so the share has
                                 // to be converted again.
                                 split(ih)->applyValue();
                             },
                             nullptr, AttrNone, "VERTICAL"});
        attr("VALUE", {[](Ihandle* ih, const char* v, int) {
                           auto* d = ih->dataAs<SplitData>();
                           auto n = v ? parseInt(v) : std::nullopt;
                           // Missing or unreadable text means the middle, and values outside the
                           // range are held at its ends: 3000 becomes 1000.
                           d->value = std::clamp(n.value_or(500), 0, 1000);
                           split(ih)->applyValue();
                       },
                       nullptr, AttrNone, "500"});
        attr("BARSIZE", {[](Ihandle* ih, const char* v, int) {
                             auto* d = ih->dataAs<SplitData>();
                             d->barSize = std::max(0, v ? parseInt(v).value_or(5) : 5);
                             // The new width must be set before applyValue, which subtracts it
                             // from the room. updateBar runs as well, because a width of 0
                             // disables the bar.
                             split(ih)->setHandleWidth(d->barSize);
                             split(ih)->updateBar();
                             split(ih)->applyValue();
                         },
                         nullptr, AttrNone, "5"});
        attr("ACTIVE", {[](Ihandle* ih, const char*, int) {
                            // Only the bar freezes; the sides keep their own state.
                            auto v = inheritedValue(ih, "ACTIVE");
                            ih->dataAs<SplitData>()->barFrozen = v && isNo(*v);
                            split(ih)->updateBar();
                        },
                        nullptr, AttrInherit, "YES"});
        // Reads "min:max" in per mille: "200:800" keeps a dragged bar between one fifth and four
        // fifths. Without a colon, or with a null value, the full range applies again.
        attr("MINMAX", {[](Ihandle* ih, const char* v, int) {
                 auto* d = ih->dataAs<SplitData>();
                 d->minValue = 0;
                 d->maxValue = 1000;
                 if (v) {
                     std::string s = v;
                     auto colon = s.find(':');
                     if (colon != std::string::npos) {
                         d->minValue =
                             std::clamp(parseInt(s.substr(0, colon)).value_or(0), 0, 1000);
                         d->maxValue =
                             std::clamp(parseInt(s.substr(colon + 1)).value_or(1000), 0, 1000);
                     }
                 }
             }});
        attr("LAYOUTDRAG", {[](Ihandle* ih, const char* v, int) {
                 // With NO the sides keep their size during a drag and change when the mouse is
                 // released.
                 split(ih)->setOpaqueResize(!(v && isNo(v)));
             }});
        auto style = [](Ihandle* ih, const char*, int) {
            QString s;
            auto c = parseColor(GetAttribute(ih, "COLOR"));
            if (c) s = QString("QSplitter::handle { background: %1; }").arg(c->name());
            split(ih)->setStyleSheet(s);
        };
        attr("COLOR", {style});
        attr("SHOWGRIP", {style});
        attr("AUTOHIDE", {});
    }
    static SplitWidget* split(Ihandle* ih) { return static_cast<SplitWidget*>(ih->widget()); }
    // Child 0 is the bar, so effectiveExpand treats a split that holds just the bar as empty.
    int fixedChildren() const override { return 1; }
    void create(Ihandle* ih) override
    {
        auto* s = new SplitWidget(ih);
        // A collapsible side can shrink to nothing, which the shares 0 and 1000 need.
        s->setChildrenCollapsible(true);
        s->setHandleWidth(5);
        ih->data = std::make_unique<SplitData>();
        bindNative(ih, s);
        // Turns a drag back into a share: sides of 300 and 500 give 375. Moves caused by code are
        // ignored, as they already come from the stored value.
        QObject::connect(s, &QSplitter::splitterMoved, s, [ih, s](int, int) {
            if (!IsAlive(ih) || detail::applyingFromCode()) return;
            auto* d = ih->dataAs<SplitData>();
            auto sizes = s->sizes();
            int total = sizes.value(0) + sizes.value(1);
            if (total <= 0) return;
            int v = static_cast<int>(std::lround(1000.0 * sizes.value(0) / total));
            int clamped = std::clamp(v, d->minValue, d->maxValue);
            d->value = clamped;
            // Written straight into the store, since SetAttribute would run the setter and move
            // the bar again under the user's hand.
            ih->attrs["VALUE"] = std::to_string(clamped);
            // A bar dragged past a limit is put back to it: with a minimum of 200, a drag to 100
            // stores 200 and moves the bar there.
            if (clamped != v) s->applyValue();
            // Comes last, so the callback reads the new VALUE, and nothing here touches the
            // element after the caller's code has run.
            fire<int(Ihandle*)>(ih, "VALUECHANGED_CB", ih);
        });
        applyGeometry(ih);
        // child 0: the bar
        Ihandle* bar = Create("splitbar");
        // Attached by hand instead of through Append, so childAdded does not run for the bar and
        // does not count it as a side.
        ih->children.push_back(bar);
        bar->parent = ih;
    }
    void childAdded(Ihandle* ih, Ihandle* child, int pos) override
    {
        if (QWidget* w = child->widget()) {
            // The splitter does not know the bar element, so positions shift by one: child 1
            // becomes its widget 0 and child 2 its widget 1.
            split(ih)->insertWidget(std::max(0, pos - 1), w);
            split(ih)->setCollapsible(std::max(0, pos - 1), true);
            auto vis = child->stored("VISIBLE");
            w->setVisible(!vis || !isNo(*vis));
        }
        split(ih)->updateBar();
        split(ih)->applyValue();
        updateGeometryUp(ih);
    }
    void childRemoved(Ihandle* ih, Ihandle* child, int pos) override
    {
        ElementClass::childRemoved(ih, child, pos);
        updateGeometryUp(ih);
    }
    void childAttributeChanged(Ihandle* ih, Ihandle*, std::string_view name) override
    {
        // A side shown again gets the stored share once the splitter has
        // taken it back.
        if (name != "VISIBLE") return;
        Ref ref = refOf(ih);
        // Waits for the next turn of the event loop, by when the splitter has laid out the side
        // again. The element may be destroyed in between, so it is found again through the
        // reference instead of a captured pointer.
        QTimer::singleShot(0, split(ih), [ref] {
            if (Ihandle* e = resolve(ref)) split(e)->applyValue();
        });
    }
};

// ---- expander -----------------------------------------------------------------------------
class ExpanderData : public ElementData
{
public:
    QVBoxLayout* layout = nullptr;
    // Becomes null by itself if the button is destroyed before this data.
    QPointer<QToolButton> bar;
};

// Stands for the title bar as child 0 of an expander. Unlike the split's bar it is bound to a real
// widget, the tool button, so the common attributes act on that button.
class ExpanderBarClass : public ElementClass
{
public:
    ExpanderBarClass() : ElementClass("expanderbar", ChildPolicy::None)
    {
        inherit(commonWidgetClass());
    }
    void create(Ihandle*) override {}
    bool isContainer() const override { return false; }
};

// A title bar that folds its content away. STATE, a click on the bar and the arrival of the
// content meet in setOpen, which brings the arrow, the checked state and the content's visibility
// into line.
class ExpanderClass : public ElementClass
{
public:
    ExpanderClass() : ElementClass("expander", ChildPolicy::Many)
    {
        inherit(commonWidgetClass());
        attr("EXPAND", {[](Ihandle* ih, const char*, int) { updateGeometryUp(ih); }, nullptr,
                        AttrNone, "YES"});
        attr("TITLE", {[](Ihandle* ih, const char* v, int) {
                 if (auto* d = ih->dataAs<ExpanderData>())
                     d->bar->setText(QString::fromUtf8(v ? v : ""));
             }});
        attr("STATE", {[](Ihandle* ih, const char* v, int) {
                           // Just the exact word CLOSE folds it; another value or null opens it.
                           setOpen(ih, !v || std::string_view(v) != "CLOSE");
                       },
                       nullptr, AttrNone, "OPEN"});
        attr("BARSIZE", {[](Ihandle* ih, const char* v, int) {
                 auto* d = ih->dataAs<ExpanderData>();
                 // Three cases: 0 hides the bar, a positive number fixes its height, and a
                 // negative or missing one leaves the height alone. VISIBLE=NO stored on the bar
                 // element hides it whatever the size.
                 int n = v ? parseInt(v).value_or(-1) : -1;
                 Ihandle* barEl = ih->children.empty() ? nullptr : ih->children[0];
                 auto vis = barEl ? barEl->stored("VISIBLE") : nullptr;
                 d->bar->setVisible(n != 0 && !(vis && isNo(*vis)));
                 if (n > 0) d->bar->setFixedHeight(n);
             }});
        attr("BARPOSITION", {});
    }
    int fixedChildren() const override { return 1; }
    static void setOpen(Ihandle* ih, bool open)
    {
        auto* d = ih->dataAs<ExpanderData>();
        d->bar->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        d->bar->setChecked(open);
        // Child 0 is the bar, so the content is child 1; without content only the bar changes.
        if (Ihandle* c = GetChild(ih, 1))
            if (QWidget* w = c->widget()) {
                auto vis = c->stored("VISIBLE");
                // Opening does not reveal content that is hidden by its own VISIBLE=NO.
                w->setVisible(open && !(vis && isNo(*vis)));
            }
        updateGeometryUp(ih);
    }
    void create(Ihandle* ih) override
    {
        auto* w = new QWidget;
        auto d = std::make_unique<ExpanderData>();
        d->layout = new QVBoxLayout(w);
        d->layout->setContentsMargins(0, 0, 0, 0);
        d->layout->setSpacing(0);
        auto* bar = new QToolButton(w);
        bar->setCheckable(true);
        bar->setChecked(true);
        bar->setAutoRaise(true);
        bar->setArrowType(Qt::DownArrow);
        bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        bar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        d->layout->addWidget(bar);
        d->bar = bar;
        ih->data = std::move(d);
        bindNative(ih, w);
        applyGeometry(ih);
        // The bar element is bound to the button made above and attached directly, so childAdded
        // does not place it a second time as content.
        Ihandle* barEl = Create("expanderbar");
        bindNative(barEl, bar);
        ih->children.push_back(barEl);
        barEl->parent = ih;
        // clicked comes from the user alone, and setChecked in setOpen does not emit it, so the
        // two cannot call each other in a loop. STATE is stored before ACTION fires, so the
        // callback sees the new state.
        QObject::connect(bar, &QToolButton::clicked, bar, [ih](bool checked) {
            if (!IsAlive(ih)) return;
            ih->attrs["STATE"] = checked ? "OPEN" : "CLOSE";
            setOpen(ih, checked);
            fire<int(Ihandle*)>(ih, "ACTION", ih);
        });
    }
    void childAdded(Ihandle* ih, Ihandle* child, int) override
    {
        auto* d = ih->dataAs<ExpanderData>();
        if (QWidget* w = child->widget()) d->layout->addWidget(w);
        // STATE may have been set before there was content to hide, so it is applied again now.
        setOpen(ih, GetAttribute(ih, "STATE") != "CLOSE");
    }
    void childRemoved(Ihandle* ih, Ihandle* child, int pos) override
    {
        auto* d = ih->dataAs<ExpanderData>();
        if (QWidget* w = child->widget()) d->layout->removeWidget(w);
        ElementClass::childRemoved(ih, child, pos);
        updateGeometryUp(ih);
    }
};

// ---- flat tabs ------------------------------------------------------------------------------
constexpr const char* kTabAttrs[] = {"TABTITLE", "TABIMAGE", "TABVISIBLE", "TABTIP", "TABACTIVE"};

class TabsData : public ElementData
{
public:
    // The tab last known to be selected. The change handler needs it as the old position, since Qt
    // reports just the new one.
    int current = -1;
    // Owned here and not by the tab bar; a QObject that is destroyed drops out of the event
    // filters by itself.
    std::unique_ptr<QObject> barFilter;
};

class TabsWidget : public QTabWidget
{
public:
    using QTabWidget::QTabWidget;
    using QTabWidget::tabBar;
};

// RIGHTCLICK_CB with the tab under the mouse. FLAT_BUTTON_CB comes from the
// layer's input filter like every BUTTON_CB, so it runs first and its
// IGNORE keeps the click from here too.
class TabBarFilter : public QObject
{
public:
    explicit TabBarFilter(Ihandle* ih) : ih_(ih) {}
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (!IsAlive(ih_) || e->type() != QEvent::MouseButtonPress) return false;
        auto* me = static_cast<QMouseEvent*>(e);
        if (me->button() != Qt::RightButton) return false;
        // The filter is installed on the tab bar alone, which makes the cast valid. tabAt gives -1
        // beside the tabs, and then no callback fires.
        int pos = static_cast<QTabBar*>(o)->tabAt(me->position().toPoint());
        if (pos >= 0) fire<int(Ihandle*, int)>(ih_, "RIGHTCLICK_CB", ih_, pos);
        // The event goes on to the bar in either case, as this filter only reports the click.
        return false;
    }

private:
    Ihandle* ih_;
};

// Pages behind a row of tabs, where tab i shows child i. The tab texts and flags are stored on the
// pages, and updateTab copies them to the bar, so they follow a page whose position changes.
class TabsClass : public ElementClass
{
public:
    TabsClass() : ElementClass("flattabs", ChildPolicy::Many)
    {
        inherit(commonWidgetClass());
        attr("EXPAND", {[](Ihandle* ih, const char*, int) { updateGeometryUp(ih); }, nullptr,
                        AttrNone, "YES"});
        attr("VALUE", {[](Ihandle* ih, const char* v, int) {
                           if (Ihandle* c = v ? GetHandle(v) : nullptr) selectChild(ih, c);
                       },
                       [](Ihandle* ih, int) -> std::optional<std::string> {
                           Ihandle* c = GetChild(ih, tabs(ih)->currentIndex());
                           return c ? autoName(c) : std::string();
                       },
                       AttrNoStore});
        attr("VALUE_HANDLE", {[](Ihandle* ih, const char* v, int) { SetAttribute(ih, "VALUE", v); },
                              [](Ihandle* ih, int) -> std::optional<std::string> {
                                  return GetAttribute(ih, "VALUE");
                              },
                              AttrNoStore});
        attr("VALUEPOS", {[](Ihandle* ih, const char* v, int) {
                              if (auto n = v ? parseInt(v) : std::nullopt)
                                  if (Ihandle* c = GetChild(ih, *n)) selectChild(ih, c);
                          },
                          [](Ihandle* ih, int) -> std::optional<std::string> {
                              return std::to_string(tabs(ih)->currentIndex());
                          },
                          AttrNoStore});
        attr("COUNT", {nullptr,
                       [](Ihandle* ih, int) -> std::optional<std::string> {
                           return std::to_string(tabs(ih)->count());
                       },
                       AttrReadOnly});
        attr("TABTYPE", {[](Ihandle* ih, const char* v, int) {
                 std::string_view s = v ? v : "TOP";
                 tabs(ih)->setTabPosition(s == "BOTTOM"  ? QTabWidget::South
                                          : s == "LEFT"  ? QTabWidget::West
                                          : s == "RIGHT" ? QTabWidget::East
                                                         : QTabWidget::North);
             }});
        for (const char* n : kTabAttrs)
            attr(n, tabAttr(n));
        attr("SHOWCLOSE",
             {[](Ihandle* ih, const char* v, int) { tabs(ih)->setTabsClosable(v && isYes(v)); }});
        auto style = [](Ihandle* ih, const char*, int) { restyle(ih); };
        for (const char* n :
             {"TABSFORECOLOR", "TABSBACKCOLOR", "TABSLINECOLOR", "HIGHCOLOR", "TABSHIGHCOLOR",
              "TABSPADDING", "TABSIMAGESPACING", "FORECOLOR", "BGCOLOR_TABS"})
            attr(n, {style});
        // Sets the font of the tab bar and leaves the pages alone; null or unreadable text goes
        // back to the default.
        attr("TABFONT", {[](Ihandle* ih, const char* v, int) {
                 if (auto f = v ? parseFont(v) : std::nullopt) {
                     tabs(ih)->tabBar()->setFont(*f);
                 } else {
                     tabs(ih)->tabBar()->setFont(QFont());
                 }
             }});
    }
    static TabsWidget* tabs(Ihandle* ih) { return static_cast<TabsWidget*>(ih->widget()); }
    int convertXYToPos(Ihandle* ih, int x, int y) override
    {
        QTabBar* bar = tabs(ih)->tabBar();
        // The point is relative to the whole widget, while tabAt expects the bar's coordinates,
        // which differ when the tabs are at the bottom or the right. The answer is -1 outside the
        // tabs.
        return bar->tabAt(bar->mapFrom(tabs(ih), QPoint(x, y)));
    }
    static void selectChild(Ihandle* ih, Ihandle* c)
    {
        int i = GetChildPos(ih, c);
        if (i < 0) return;
        // Recorded before the switch, so the currentChanged handler finds old equal to now and
        // calls no TABCHANGE callback for a change made by code.
        ih->dataAs<TabsData>()->current = i;
        tabs(ih)->setCurrentIndex(i);
    }
    // Collects the colours and the padding into one sheet for the bar, since setting a sheet
    // replaces the previous one. It goes on the bar itself, not on the tabs widget with its pages.
    static void restyle(Ihandle* ih)
    {
        QString s;
        if (auto c = parseColor(GetAttribute(ih, "TABSFORECOLOR")))
            s += QString("QTabBar::tab { color: %1; }").arg(c->name());
        if (auto c = parseColor(GetAttribute(ih, "TABSBACKCOLOR")))
            s += QString("QTabBar::tab { background: %1; }").arg(c->name());
        if (auto c = parseColor(GetAttribute(ih, "HIGHCOLOR")))
            s += QString("QTabBar::tab:selected { color: %1; }").arg(c->name());
        if (auto p = ih->stored("TABSPADDING")) {
            // TABSPADDING is width x height, while a style sheet names the vertical padding first:
            // "8x3" becomes "padding: 3px 8px". A negative side drops the rule.
            auto [a, b] = parseSize(*p);
            if (a >= 0 && b >= 0)
                s += QString("QTabBar::tab { padding: %1px %2px; }").arg(b).arg(a);
        }
        tabs(ih)->tabBar()->setStyleSheet(s);
    }
    // A tab's own attributes are kept by its page, so they move with it when
    // tabs come and go; a value for an index not there yet waits on the
    // container until a page takes that index.
    static AttrDef tabAttr(const char* name)
    {
        std::string n = name;
        // Three cases by id. A negative one means the element is itself a page and keeps the value
        // as its own. With a page at id the value goes there, and childAttributeChanged then
        // updates the tab. Otherwise it waits here under name plus index, such as "TABTITLE2".
        return AttrDef{[n](Ihandle* ih, const char* v, int id) {
                           if (id < 0) { // its own, as a page of other tabs
                               if (v)
                                   ih->attrs[n] = v;
                               else
                                   ih->attrs.erase(n);
                           } else if (Ihandle* page = GetChild(ih, id)) {
                               SetAttribute(page, n, v); // updates the tab
                           } else {
                               const std::string key = n + std::to_string(id);
                               if (v)
                                   ih->attrs[key] = v;
                               else
                                   ih->attrs.erase(key);
                           }
                       },
                       [n](Ihandle* ih, int id) -> std::optional<std::string> {
                           // Looks in the same three places the setter writes to, and gives an
                           // empty text for what is not set.
                           if (id < 0) {
                               auto v = ih->stored(n);
                               return v ? *v : std::string();
                           }
                           if (Ihandle* page = GetChild(ih, id)) {
                               auto v = page->stored(n);
                               return v ? *v : std::string();
                           }
                           auto v = ih->stored(n + std::to_string(id));
                           return v ? *v : std::string();
                       },
                       AttrIndexed | AttrNoStore};
    }
    // Shows what the page of tab i holds; a Qt setter runs only for what
    // differs (each one lays the whole bar out again).
    static void updateTab(Ihandle* ih, int i)
    {
        Ihandle* page = GetChild(ih, i);
        auto* t = tabs(ih);
        // Children and tabs can differ in number while a page is being added, so the index is
        // checked against both.
        if (!page || i < 0 || i >= t->count()) return;
        auto pick = [&](const char* name) -> std::optional<std::string> {
            if (auto v = page->stored(name)) return *v;
            return std::nullopt;
        };
        QTabBar* bar = t->tabBar();
        const QString title = QString::fromUtf8(pick("TABTITLE").value_or("").c_str());
        if (t->tabText(i) != title) t->setTabText(i, title);
        const QString image = QString::fromUtf8(pick("TABIMAGE").value_or("").c_str());
        // The tab's data holds the image name, because an icon cannot be compared with a name. The
        // picture is loaded again only if the name changed or no name was recorded yet.
        if (bar->tabData(i).toString() != image || bar->tabData(i).isNull()) {
            bar->setTabData(i, image);
            t->setTabIcon(i, image.isEmpty() ? QIcon() : QIcon(pixmapForName(image.toStdString())));
        }
        auto vis = pick("TABVISIBLE");
        // An absent TABVISIBLE means shown, as an absent TABACTIVE below means enabled.
        const bool visible = !vis || !isNo(*vis);
        if (t->isTabVisible(i) != visible) t->setTabVisible(i, visible);
        const QString tip = QString::fromUtf8(pick("TABTIP").value_or("").c_str());
        if (t->tabToolTip(i) != tip) t->setTabToolTip(i, tip);
        auto act = pick("TABACTIVE");
        const bool enabled = !act || !isNo(*act);
        if (t->isTabEnabled(i) != enabled) t->setTabEnabled(i, enabled);
    }
    void childAttributeChanged(Ihandle* ih, Ihandle* child, std::string_view name) override
    {
        // Pages report changes of other attributes too; just the tab attributes lead to an update
        // of the bar.
        if (std::find(std::begin(kTabAttrs), std::end(kTabAttrs), name) != std::end(kTabAttrs))
            updateTab(ih, GetChildPos(ih, child));
    }
    void create(Ihandle* ih) override
    {
        auto* t = new TabsWidget;
        t->setDocumentMode(true);
        // Tabs dragged by the user would change places without the children list, and tab i would
        // no longer be child i.
        t->setMovable(false);
        auto d = std::make_unique<TabsData>();
        d->barFilter = std::make_unique<TabBarFilter>(ih);
        t->tabBar()->installEventFilter(d->barFilter.get());
        ih->data = std::move(d);
        bindNative(ih, t);
        applyGeometry(ih);
        QObject::connect(t, &QTabWidget::currentChanged, t, [ih](int now) {
            if (!IsAlive(ih)) return;
            auto* d = ih->dataAs<TabsData>();
            int old = d->current;
            // Updated even when the change comes from code, so that the next change by the user
            // reports the right old tab.
            d->current = now;
            if (detail::applyingFromCode() || now < 0 || old == now) return;
            Ihandle* nowEl = GetChild(ih, now);
            Ihandle* oldEl = GetChild(ih, old);
            // TABCHANGE_CB receives the pages as elements and takes precedence; TABCHANGEPOS_CB,
            // with positions, is the fallback when the first is not set.
            if (GetCallback(ih, "TABCHANGE_CB")) {
                fire<int(Ihandle*, Ihandle*, Ihandle*)>(ih, "TABCHANGE_CB", ih, nowEl, oldEl);
            } else {
                fire<int(Ihandle*, int, int)>(ih, "TABCHANGEPOS_CB", ih, now, old);
            }
        });
        QObject::connect(t, &QTabWidget::tabCloseRequested, t, [ih](int pos) {
            if (!IsAlive(ih)) return;
            int r = fire<int(Ihandle*, int)>(ih, "TABCLOSE_CB", ih, pos);
            // The callback may have destroyed the tabs, so the element is checked again before
            // use. IGNORE leaves the tab open.
            if (!IsAlive(ih) || r == IGNORE) return;
            Ihandle* page = GetChild(ih, pos);
            if (!page) return;
            // CONTINUE destroys the page for good. Another answer just hides its tab, so the page
            // can be brought back with TABVISIBLE.
            if (r == CONTINUE) {
                Destroy(page);
            } else {
                SetAttributeId(ih, "TABVISIBLE", pos, "NO");
            }
        });
    }
    void childAdded(Ihandle* ih, Ihandle* child, int pos) override
    {
        auto* t = tabs(ih);
        QWidget* w = child->widget();
        if (!w) return;
        auto* d = ih->dataAs<TabsData>();
        // Made with the title and image its page holds: one layout of the bar.
        const std::string* title = child->stored("TABTITLE");
        const std::string* image = child->stored("TABIMAGE");
        const QString imageName = QString::fromUtf8(image ? image->c_str() : "");
        t->insertTab(pos, w,
                     imageName.isEmpty() ? QIcon() : QIcon(pixmapForName(imageName.toStdString())),
                     QString::fromUtf8(title ? title->c_str() : ""));
        t->tabBar()->setTabData(pos, imageName);
        // Inserting ahead of the selected tab shifts its index, and the first tab is selected by
        // Qt itself, so the recorded position is read afresh.
        d->current = t->currentIndex();
        // The index that appeared takes what waited for it; the other tabs
        // moved with their pages and stay as they are.
        const int last = t->count() - 1;
        // With two tabs and "TABTITLE2" waiting, a page inserted at 0 makes index 2 appear, now
        // held by the page that was at 1, and that page takes the title. Once moved to a page, the
        // waiting entry is erased, so it is used once.
        if (Ihandle* page = GetChild(ih, last))
            for (const char* n : kTabAttrs)
                if (auto it = ih->attrs.find(n + std::to_string(last)); it != ih->attrs.end()) {
                    page->attrs[n] = it->second;
                    ih->attrs.erase(it);
                    // When the new page is itself the last, the update after the loop covers it.
                    if (last != pos) updateTab(ih, last);
                }
        updateTab(ih, pos);
        updateGeometryUp(ih);
    }
    void childRemoved(Ihandle* ih, Ihandle* child, int pos) override
    {
        auto* t = tabs(ih);
        if (QWidget* w = child->widget()) {
            // The index is asked from Qt by widget, and removeTab takes the page out without
            // deleting it.
            int i = t->indexOf(w);
            if (i >= 0) t->removeTab(i);
        }
        // Removing a tab may select another or shift the index, so the recorded position is
        // matched to the bar again.
        ih->dataAs<TabsData>()->current = t->currentIndex();
        ElementClass::childRemoved(ih, child, pos);
        updateGeometryUp(ih);
    }
};

} // namespace

// Registers one object per element name. vbox and hbox share BoxClass, and the last four names
// share SingleClass with different looks. The two bar classes are registered because split and
// expander create their bars by name.
void detail::registerBoxes()
{
    registerClass(std::make_unique<BoxClass>("vbox"));
    registerClass(std::make_unique<BoxClass>("hbox"));
    registerClass(std::make_unique<FillClass>());
    registerClass(std::make_unique<ZboxClass>());
    registerClass(std::make_unique<GridClass>());
    registerClass(std::make_unique<SplitBarClass>());
    registerClass(std::make_unique<SplitClass>());
    registerClass(std::make_unique<ExpanderBarClass>());
    registerClass(std::make_unique<ExpanderClass>());
    registerClass(std::make_unique<TabsClass>());
    registerClass(std::make_unique<ScrollBoxClass>());
    registerClass(std::make_unique<SingleClass>("backgroundbox", SingleClass::Look::Background));
    registerClass(std::make_unique<SingleClass>("frame", SingleClass::Look::Frame));
    registerClass(std::make_unique<SingleClass>("flatframe", SingleClass::Look::FlatFrame));
    registerClass(std::make_unique<SingleClass>("radio", SingleClass::Look::Radio));
}

namespace {
// Null entries are skipped, so an optional child can be written in place as nullptr. Children are
// appended in the order given, behind whatever the class attached in its own create.
Ihandle* withChildren(const char* kind, std::initializer_list<Ihandle*> children)
{
    Ihandle* ih = Create(kind);
    for (Ihandle* c : children)
        if (c) Append(ih, c);
    return ih;
}
} // namespace

Ihandle* Vbox(std::initializer_list<Ihandle*> c)
{
    return withChildren("vbox", c);
}
Ihandle* Hbox(std::initializer_list<Ihandle*> c)
{
    return withChildren("hbox", c);
}
// Has no direction yet; it gets one from the hbox or vbox it is put into.
Ihandle* Fill()
{
    return Create("fill");
}
Ihandle* Zbox(std::initializer_list<Ihandle*> c)
{
    return withChildren("zbox", c);
}
Ihandle* GridBox(std::initializer_list<Ihandle*> c)
{
    return withChildren("gridbox", c);
}
Ihandle* FlatTabs(std::initializer_list<Ihandle*> c)
{
    return withChildren("flattabs", c);
}
// The bar is already child 0, so a becomes child 1 and b child 2. If a is null, b takes the first
// side.
Ihandle* Split(Ihandle* a, Ihandle* b)
{
    return withChildren("split", {a, b});
}
// The content becomes child 1, behind the bar, which is where setOpen looks for it.
Ihandle* Expander(Ihandle* c)
{
    return withChildren("expander", {c});
}
Ihandle* ScrollBox(Ihandle* c)
{
    return withChildren("scrollbox", {c});
}
Ihandle* BackgroundBox(Ihandle* c)
{
    return withChildren("backgroundbox", {c});
}
Ihandle* Frame(Ihandle* c)
{
    return withChildren("frame", {c});
}
Ihandle* FlatFrame(Ihandle* c)
{
    return withChildren("flatframe", {c});
}
// c is usually a box of toggles. Those already inside it when it is appended are grouped by
// collectToggles.
Ihandle* Radio(Ihandle* c)
{
    return withChildren("radio", {c});
}

} // namespace iup
