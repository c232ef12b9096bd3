// Menus, items, submenus, separators, timers and images.
#include "onOff.h"
#include "toolkit/internal.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QMenu>
#include <QPixmap>
#include <QTimer>

namespace iup {

namespace {

// Null counts as empty text, so clearing TITLE blanks the label instead of reading through a null
// pointer. The bytes are taken as UTF-8.
QString qs(const char* v)
{
    return QString::fromUtf8(v ? v : "");
}

// The cast gives null when the native object is not a QAction. The attribute setters below use the
// result unchecked, so they rely on create having bound the action before an attribute is applied.
QAction* action(Ihandle* ih)
{
    return qobject_cast<QAction*>(ih->native.data());
}
// Null for an element whose native object is not a QMenu. SubmenuClass::childAdded uses that to
// tell a menu child from anything else.
QMenu* menuOf(Ihandle* ih)
{
    return qobject_cast<QMenu*>(ih->native.data());
}

// The QAction that stands for a menu child.
QAction* childAction(Ihandle* child)
{
    return qobject_cast<QAction*>(child->native.data());
}

// The setters of an item and a submenu, both standing as a QAction.
void setActionIcon(Ihandle* ih, const char* v, int)
{
    // The value names an image element. A null value clears the icon, and a name that leads to no
    // image gives a null pixmap, which also shows as no icon.
    action(ih)->setIcon(v ? QIcon(pixmapForName(v)) : QIcon());
}
void setActionVisible(Ihandle* ih, const char* v, int)
{
    // Only an explicit "no" hides the action: a null value, or text that is not a "no", shows it.
    action(ih)->setVisible(!(v && isNo(v)));
}
void setActionFont(Ihandle* ih, const char*, int)
{
    detail::applyFont(ih);
}
// An attribute that is only kept and passed down, with no look of its own here.
void setNothing(Ihandle*, const char*, int) {}

class MenuData : public ElementData
{
public:
    // Present exactly while RADIO is on: childAdded and childRemoved take a non-null group as the
    // sign that items must join or leave it. It has no Qt parent, so this pointer is its sole
    // owner.
    std::unique_ptr<QActionGroup> group; // RADIO=YES
};

// A QMenu whose entries are the actions of the child elements. The menu does not own those
// actions: it inserts and removes them as children come and go, and keeps the order of the actions
// equal to the order of the children.
class MenuClass : public ElementClass
{
public:
    MenuClass() : ElementClass("menu", ChildPolicy::Many)
    {
        // Items already in the menu are grouped here, and items added later are grouped by
        // childAdded, so RADIO may be set before or after the children. The two places must treat
        // an item alike.
        attr("RADIO", {[](Ihandle* ih, const char* v, int) {
                 auto* d = ih->dataAs<MenuData>();
                 if (v && isYes(v)) {
                     if (!d->group) d->group = std::make_unique<QActionGroup>(nullptr);
                     d->group->setExclusive(true);
                     // Submenus and separators are QActions too, but they stay out of the group:
                     // only an "item" can carry a radio mark.
                     for (Ihandle* c : ih->children)
                         if (c->cls.name() == "item") {
                             action(c)->setCheckable(true);
                             d->group->addAction(action(c));
                         }
                 } else if (d->group) {
                     // The actions leave the group before it is destroyed, because the click
                     // handler of an item reads a non-null actionGroup() as "radio menu". They
                     // stay checkable afterwards.
                     for (QAction* a : d->group->actions())
                         d->group->removeAction(a);
                     d->group.reset();
                 }
             }});
        // The value passed in is ignored and the effective one looked up, so clearing the menu's
        // own FONT falls back to an ancestor's. Without a usable font the default QFont applies.
        attr("FONT", {[](Ihandle* ih, const char*, int) {
                          auto v = inheritedValue(ih, "FONT");
                          auto f = v ? parseFont(*v) : std::nullopt;
                          menuOf(ih)->setFont(f ? *f : QFont());
                      },
                      nullptr, AttrInherit});
        attr("ACTIVE", {setNothing, nullptr, AttrInherit, "YES"});
        attr("FGCOLOR", {setNothing, nullptr, AttrInherit});
        attr("BGCOLOR", {setNothing, nullptr, AttrInherit});
    }
    bool isContainer() const override { return true; }
    void create(Ihandle* ih) override
    {
        auto* m = new QMenu;
        // The RADIO setter and the child hooks dereference this data without a check, so it has to
        // exist before they can run.
        ih->data = std::make_unique<MenuData>();
        bindNative(ih, m);
        // The menu is the context object, so the connection ends with it. IsAlive covers the other
        // order, an element that is gone while its QMenu can still emit. The same holds for the
        // close signal below.
        QObject::connect(m, &QMenu::aboutToShow, m, [ih] {
            if (IsAlive(ih)) fire<int(Ihandle*)>(ih, "OPEN_CB", ih);
        });
        QObject::connect(m, &QMenu::aboutToHide, m, [ih] {
            if (IsAlive(ih)) fire<int(Ihandle*)>(ih, "MENUCLOSE_CB", ih);
        });
    }
    void childAdded(Ihandle* ih, Ihandle* child, int pos) override
    {
        QAction* a = childAction(child);
        if (!a) return;
        QMenu* m = menuOf(ih);
        // The new action goes in front of the next sibling that has an action. With children A, B,
        // C and B just added at pos 1, the scan starts at index 2 and finds C. When no later
        // sibling has one, before stays null and insertAction appends.
        QAction* before = nullptr;
        for (int i = pos + 1; i < static_cast<int>(ih->children.size()) && !before; ++i)
            before = childAction(ih->children[i]);
        m->insertAction(before, a);
        auto* d = ih->dataAs<MenuData>();
        if (d->group && child->cls.name() == "item") {
            a->setCheckable(true);
            d->group->addAction(a);
        }
    }
    void childRemoved(Ihandle* ih, Ihandle* child, int) override
    {
        QAction* a = childAction(child);
        if (!a) return;
        menuOf(ih)->removeAction(a);
        auto* d = ih->dataAs<MenuData>();
        // Leaving the group matters as much as leaving the menu: an item still grouped would go on
        // excluding its former siblings and would count as a radio item when clicked.
        if (d->group) d->group->removeAction(a);
    }
    // Shows the menu at x, y and returns when it has closed. The return value does not tell what
    // was chosen: the item reports that itself through ACTION.
    int popup(Ihandle* ih, int x, int y) override
    {
        QMenu* m = menuOf(ih);
        // A responder can answer in place of the screen. Unless its answer asks for the real menu,
        // the open and close callbacks run as if the menu had been shown, and the chosen item, if
        // there is one, is triggered.
        if (const PopupResponder* r = detail::responder()) {
            PopupRequest req;
            req.kind = PopupKind::Menu;
            req.element = ih;
            req.x = x;
            req.y = y;
            PopupAnswer a = (*r)(req);
            if (!a.real) {
                fire<int(Ihandle*)>(ih, "OPEN_CB", ih);
                // Callbacks may destroy elements, so the menu is checked again after OPEN_CB, and
                // the chosen item after both.
                if (IsAlive(ih)) fire<int(Ihandle*)>(ih, "MENUCLOSE_CB", ih);
                if (a.item && IsAlive(a.item)) {
                    // trigger() emits the same signal as a click, so the toggle rules and the
                    // ACTION callback of the item apply unchanged.
                    if (QAction* act = childAction(a.item)) act->trigger();
                }
                return NOERROR;
            }
        }
        // The style is applied before the position is worked out, since polishing can still change
        // the size the menu will have.
        m->ensurePolished();
        QPoint p = detail::popupPosition(m, QApplication::activeWindow(), x, y);
        // exec runs its own event loop until the menu closes, so OPEN_CB, MENUCLOSE_CB and the
        // item callbacks happen inside this call.
        m->exec(p);
        return NOERROR;
    }
};

class ItemClass : public ElementClass
{
public:
    ItemClass() : ElementClass("item", ChildPolicy::None)
    {
        attr("TITLE", {[](Ihandle* ih, const char* v, int) { action(ih)->setText(qs(v)); }});
        // Having a value at all is what makes an item checkable: "NO" gives an empty check box,
        // while null only clears the mark. The getter mirrors this and gives no value for an item
        // that is not checkable.
        attr("VALUE", {[](Ihandle* ih, const char* v, int) {
                           QAction* a = action(ih);
                           if (v) a->setCheckable(true);
                           a->setChecked(v && isYes(v));
                       },
                       [](Ihandle* ih, int) -> std::optional<std::string> {
                           QAction* a = action(ih);
                           if (!a->isCheckable()) return std::nullopt;
                           return onOff(a->isChecked());
                       }});
        // This only makes the item checkable. Whether a click keeps its toggle is decided in the
        // triggered handler, which reads the stored AUTOTOGGLE at that moment.
        attr("AUTOTOGGLE", {[](Ihandle* ih, const char* v, int) {
                 if (v && isYes(v)) action(ih)->setCheckable(true);
             }});
        attr("IMAGE", {setActionIcon});
        attr("TITLEIMAGE", {setActionIcon});
        attr("ACTIVE", {[](Ihandle* ih, const char*, int) { detail::applyActive(ih); }, nullptr,
                        AttrInherit, "YES"});
        attr("FONT", {setActionFont, nullptr, AttrInherit});
        attr("VISIBLE", {setActionVisible, nullptr, AttrNone, "YES"});
        attr("FGCOLOR", {setNothing, nullptr, AttrInherit});
        attr("BGCOLOR", {setNothing, nullptr, AttrInherit});
    }
    void create(Ihandle* ih) override
    {
        auto* a = new QAction(nullptr);
        bindNative(ih, a);
        QObject::connect(a, &QAction::triggered, a, [ih, a](bool) {
            if (!IsAlive(ih)) return;
            // IUP toggles only with AUTOTOGGLE (or in a radio menu); Qt
            // toggled the check already, so undo it otherwise.
            bool radio = a->actionGroup() != nullptr;
            auto at = ih->stored("AUTOTOGGLE");
            // The check state is settled before ACTION fires, so the callback reads the right
            // VALUE. An item with VALUE=YES and no AUTOTOGGLE is switched to NO by Qt, put back to
            // YES here, and then it is up to the callback to change it.
            if (a->isCheckable() && !radio && !(at && isYes(*at))) {
                // With signals blocked the restoring setChecked is not announced as a toggle of
                // its own.
                QSignalBlocker b(a);
                a->setChecked(!a->isChecked());
            }
            fire<int(Ihandle*)>(ih, "ACTION", ih);
        });
        QObject::connect(a, &QAction::hovered, a, [ih] {
            if (IsAlive(ih)) fire<int(Ihandle*)>(ih, "HIGHLIGHT_CB", ih);
        });
    }
};

// A QAction that opens the QMenu of its one child. The action stands in the parent menu as an
// item's does, so the parent needs no special case for it.
class SubmenuClass : public ElementClass
{
public:
    SubmenuClass() : ElementClass("submenu", ChildPolicy::One)
    {
        attr("TITLE", {[](Ihandle* ih, const char* v, int) { action(ih)->setText(qs(v)); }});
        attr("IMAGE", {setActionIcon});
        attr("ACTIVE", {[](Ihandle* ih, const char*, int) {
                            auto v = inheritedValue(ih, "ACTIVE");
                            // The effective value is used, not the one passed in, so a submenu
                            // without an ACTIVE of its own follows its ancestors. Only a "no"
                            // disables it.
                            action(ih)->setEnabled(!v || !isNo(*v));
                        },
                        nullptr, AttrInherit, "YES"});
        attr("FONT", {setActionFont, nullptr, AttrInherit});
        attr("VISIBLE", {setActionVisible, nullptr, AttrNone, "YES"});
        attr("FGCOLOR", {setNothing, nullptr, AttrInherit});
        attr("BGCOLOR", {setNothing, nullptr, AttrInherit});
    }
    bool isContainer() const override { return true; }
    void create(Ihandle* ih) override { bindNative(ih, new QAction(nullptr)); }
    void childAdded(Ihandle* ih, Ihandle* child, int) override
    {
        if (QMenu* m = menuOf(child)) action(ih)->setMenu(m);
    }
    // This only breaks the link: setMenu(nullptr) does not delete the child's QMenu.
    void childRemoved(Ihandle* ih, Ihandle*, int) override { action(ih)->setMenu(nullptr); }
};

class SeparatorClass : public ElementClass
{
public:
    SeparatorClass() : ElementClass("separator", ChildPolicy::None) {}
    void create(Ihandle* ih) override
    {
        auto* a = new QAction(nullptr);
        a->setSeparator(true);
        bindNative(ih, a);
    }
};

// ---- timer --------------------------------------------------------------------------
class TimerClass : public ElementClass
{
public:
    TimerClass() : ElementClass("timer", ChildPolicy::None)
    {
        // Missing or unreadable text means 1000 ms, and 10 ms is the floor: "5" runs at 10 and
        // "abc" at 1000. The getter returns the text as it was set, so "5" reads back as "5".
        attr("TIME", {[](Ihandle* ih, const char* v, int) {
                          // 0 ms would spin the GUI thread.
                          int ms = std::max(10, v ? parseInt(v).value_or(1000) : 1000);
                          timer(ih)->setInterval(ms);
                      },
                      [](Ihandle* ih, int) -> std::optional<std::string> {
                          if (!ih->stored("TIME")) return std::nullopt;
                          return *ih->stored("TIME");
                      }});
        // The state is read from the QTimer itself and not stored. Setting YES on a running timer
        // starts its interval afresh.
        attr("RUN", {[](Ihandle* ih, const char* v, int) {
                         if (v && isYes(v)) {
                             timer(ih)->start();
                         } else {
                             timer(ih)->stop();
                         }
                     },
                     [](Ihandle* ih, int) -> std::optional<std::string> {
                         return timer(ih)->isActive() ? "YES" : "NO";
                     },
                     AttrNoStore});
    }
    static QTimer* timer(Ihandle* ih) { return qobject_cast<QTimer*>(ih->native.data()); }
    void create(Ihandle* ih) override
    {
        auto* t = new QTimer;
        t->setInterval(1000);
        bindNative(ih, t);
        QObject::connect(t, &QTimer::timeout, t, [ih] {
            if (IsAlive(ih)) fire<int(Ihandle*)>(ih, "ACTION_CB", ih);
        });
    }
};

// ---- images ------------------------------------------------------------------------------
class ImageData : public ElementData
{
public:
    int width = 0, height = 0, bpp = 8;
    // Rows from the top, without padding: one palette index per byte at 8 bits, otherwise red,
    // green, blue and, at 32 bits, alpha.
    std::vector<unsigned char> pixels;
    QImage cache;
    QPixmap pixmap; // made from cache on first use
    // Set by a change of a palette colour or BGCOLOR. build clears it once cache is up to date.
    bool dirty = true;
};

class ImageClass : public ElementClass
{
public:
    ImageClass() : ElementClass("image", ChildPolicy::None)
    {
        // palette colours "0".."255"
        attr("", {[](Ihandle* ih, const char*, int) { ih->dataAs<ImageData>()->dirty = true; },
                  nullptr, AttrIndexed});
        attr("BGCOLOR",
             {[](Ihandle* ih, const char*, int) { ih->dataAs<ImageData>()->dirty = true; }});
        auto num = [](int ImageData::*m) {
            return AttrDef{nullptr,
                           [m](Ihandle* ih, int) -> std::optional<std::string> {
                               return std::to_string(ih->dataAs<ImageData>()->*m);
                           },
                           AttrReadOnly};
        };
        attr("WIDTH", num(&ImageData::width));
        attr("HEIGHT", num(&ImageData::height));
        attr("BPP", num(&ImageData::bpp));
    }
    void create(Ihandle* ih) override { ih->data = std::make_unique<ImageData>(); }
};

// Turns the pixel bytes into a QImage, working only when something changed since the last call. A
// rebuild also drops the pixmap, so that pixmapForName cannot hand out one made from the old
// colours.
QImage build(Ihandle* ih)
{
    auto* d = ih->dataAs<ImageData>();
    if (!d) return {};
    if (!d->dirty) return d->cache;
    QImage img(d->width, d->height, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    const std::size_t n = static_cast<std::size_t>(d->width) * static_cast<std::size_t>(d->height);
    if (d->bpp == 8) {
        // An index without a colour attribute, or with one that cannot be parsed, stays fully
        // transparent.
        QRgb palette[256];
        for (int i = 0; i < 256; ++i) {
            palette[i] = qRgba(0, 0, 0, 0);
            auto v = ih->stored(std::to_string(i));
            if (!v) continue;
            if (*v == "BGCOLOR") continue; // transparent
            if (auto c = parseColor(*v)) palette[i] = c->rgba();
        }
        // Pixels run row by row: with width 16, pixel 35 lands at x 3, y 2. With width 0 the count
        // n is 0 too, so the divisions are not reached.
        for (std::size_t p = 0; p < n && p < d->pixels.size(); ++p)
            img.setPixel(static_cast<int>(p % d->width), static_cast<int>(p / d->width),
                         palette[d->pixels[p]]);
    } else {
        // 3 bytes per pixel at 24 bits and 4 at 32. Without a fourth byte the pixel is opaque.
        const int step = d->bpp / 8;
        for (std::size_t p = 0; p < n; ++p) {
            std::size_t o = p * step;
            if (o + step > d->pixels.size()) break;
            int a = step == 4 ? d->pixels[o + 3] : 255;
            img.setPixel(static_cast<int>(p % d->width), static_cast<int>(p / d->width),
                         qRgba(d->pixels[o], d->pixels[o + 1], d->pixels[o + 2], a));
        }
    }
    d->cache = img;
    d->pixmap = QPixmap();
    d->dirty = false;
    return img;
}

// Copies the pixels, so the caller may free its buffer afterwards. The buffer must hold w * h *
// (bpp / 8) bytes: 768 for a 16 by 16 image at 24 bits. Negative sizes count as 0.
Ihandle* makeImage(int w, int h, const unsigned char* pixels, int bpp)
{
    Ihandle* ih = Create("image");
    auto* d = ih->dataAs<ImageData>();
    d->width = std::max(0, w);
    d->height = std::max(0, h);
    d->bpp = bpp;
    std::size_t size = static_cast<std::size_t>(d->width) * d->height * (bpp / 8);
    if (pixels) d->pixels.assign(pixels, pixels + size);
    d->pixels.resize(size, 0); // short data reads as index 0 / transparent
    return ih;
}

} // namespace

void detail::registerMenus()
{
    registerClass(std::make_unique<MenuClass>());
    registerClass(std::make_unique<ItemClass>());
    registerClass(std::make_unique<SubmenuClass>());
    registerClass(std::make_unique<SeparatorClass>());
    registerClass(std::make_unique<TimerClass>());
    registerClass(std::make_unique<ImageClass>());
}

// Appends in the order given and skips null entries.
Ihandle* Menu(std::initializer_list<Ihandle*> children)
{
    Ihandle* ih = Create("menu");
    for (Ihandle* c : children)
        if (c) Append(ih, c);
    return ih;
}

Ihandle* Item(const char* title)
{
    Ihandle* ih = Create("item");
    if (title) SetAttribute(ih, "TITLE", title);
    return ih;
}

Ihandle* Submenu(const char* title, Ihandle* menu)
{
    Ihandle* ih = Create("submenu");
    if (title) SetAttribute(ih, "TITLE", title);
    if (menu) Append(ih, menu);
    return ih;
}

Ihandle* Separator()
{
    return Create("separator");
}
Ihandle* Timer()
{
    return Create("timer");
}
Ihandle* Image(int w, int h, const unsigned char* p)
{
    return makeImage(w, h, p, 8);
}
Ihandle* ImageRGB(int w, int h, const unsigned char* p)
{
    return makeImage(w, h, p, 24);
}
Ihandle* ImageRGBA(int w, int h, const unsigned char* p)
{
    return makeImage(w, h, p, 32);
}

QImage imageOf(Ihandle* ih)
{
    if (!IsAlive(ih) || ih->cls.name() != "image") return {};
    return build(ih);
}

QImage imageByName(std::string_view name)
{
    return imageOf(GetHandle(name));
}

QPixmap pixmapForName(std::string_view name)
{
    Ihandle* ih = GetHandle(name);
    if (!IsAlive(ih) || ih->cls.name() != "image") return {};
    // build comes before the look at the pixmap, because a rebuild clears it. The conversion then
    // happens once and is kept until the next rebuild.
    QImage img = build(ih);
    auto* d = ih->dataAs<ImageData>();
    if (d->pixmap.isNull() && !img.isNull()) d->pixmap = QPixmap::fromImage(img);
    return d->pixmap;
}

} // namespace iup
