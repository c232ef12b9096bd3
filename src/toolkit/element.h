// The inside of an element, for code that adds element kinds to the layer
// (the editor control and the tree come this way). Users of the layer need
// only iup.h.
//
// A kind is an ElementClass registered under its class name. It creates the
// native object (a widget, an action, a timer) of each element, places
// children, and lists its attributes in a table: for each name a setter, a
// getter for live state, flags and a default. The layer stores every value
// first and then calls the setter, so reading back gives what was set
// unless a getter reports live state.
//
// Input callbacks are the layer's own: K_ANY, BUTTON_CB (and FLAT_BUTTON_CB
// of flat kinds), MOTION_CB, WHEEL_CB, GETFOCUS_CB, KILLFOCUS_CB,
// ENTERWINDOW_CB, LEAVEWINDOW_CB and DROPFILES_CB (with DROPFILESTARGET)
// come from one application-wide filter for every bound widget and the
// inner widgets under it (viewports, a combo's line edit). A kind does not
// fire them again; it fires its own callbacks with fire() below.
#pragma once

#include "toolkit/iup.h"

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QPointer>
#include <QSize>
#include <QWidget>
#include <limits>
#include <map>
#include <memory>
#include <string_view>
#include <unordered_map>

namespace iup {

enum AttrFlag : unsigned {
    AttrNone = 0,
    AttrInherit = 1,   // passes to descendants without their own value
    AttrIndexed = 2,   // the name is followed by an index ("TABTITLE2")
    AttrReadOnly = 4,  // setting is ignored (the getter reports)
    AttrNoStore = 8,   // not kept in the element's table (an action: APPEND)
    AttrCreation = 16, // changes the native object (MULTILINE, DROPDOWN)
    AttrMinusOne = 32, // an explicit index -1 reaches the setter as IndexMinusOne
};

// The id a setter flagged AttrMinusOne gets for "NAME-1", told apart from a
// name without index (-1): a tree's ADDLEAF-1 is not ADDLEAF.
inline constexpr int IndexMinusOne = std::numeric_limits<int>::min();

struct AttrDef
{
    // value is null when the attribute is unset; for inherited attributes it
    // is the effective value (own, else inherited, else null). id is -1 for
    // names without index.
    std::function<void(Ihandle*, const char* value, int id)> set{};
    // Live state; nullopt falls back to the stored value.
    std::function<std::optional<std::string>(Ihandle*, int id)> get{};
    unsigned flags = AttrNone;
    const char* defaultValue = nullptr;
};

// Per-kind state of one element.
class ElementData
{
public:
    virtual ~ElementData() = default;
};

class ElementClass
{
public:
    enum class ChildPolicy { None, One, Many };

    ElementClass(std::string name, ChildPolicy children);
    virtual ~ElementClass();
    ElementClass(const ElementClass&) = delete;
    ElementClass& operator=(const ElementClass&) = delete;

    const std::string& name() const { return name_; }
    ChildPolicy childPolicy() const { return children_; }
    // Whether descendants belong to a dialog window (false for menus,
    // timers, images and the standalone dialogs).
    virtual bool isContainer() const { return children_ != ChildPolicy::None; }

    // Creates the native object and the per-kind data.
    virtual void create(Ihandle* ih) = 0;
    // Called before the element is freed (children are already gone).
    virtual void destroy(Ihandle*) {}
    // child is already at position pos of ih's children.
    virtual void childAdded(Ihandle* ih, Ihandle* child, int pos);
    // child has already left ih's children (it was at pos).
    virtual void childRemoved(Ihandle* ih, Ihandle* child, int pos);
    // A child's attribute changed (TABTITLE on a tab page ...).
    virtual void childAttributeChanged(Ihandle*, Ihandle*, std::string_view) {}
    // Modal run for Popup; returns ERROR when the kind cannot pop up.
    virtual int popup(Ihandle* ih, int x, int y);
    virtual int show(Ihandle* ih, int x, int y);
    virtual void hide(Ihandle* ih);
    // The widget that holds the children's widgets (default: the widget).
    virtual QWidget* childHost(Ihandle* ih);
    // Children the kind makes itself at the front (a split's bar): 0 or 1.
    virtual int fixedChildren() const { return 0; }
    // Whether the element is a top-level window (a dialog).
    virtual bool isDialog() const { return false; }
    // ConvertXYToPos for this kind (x, y in the element's widget).
    virtual int convertXYToPos(Ihandle*, int, int) { return -1; }
    // Replaces the native object after a creation attribute changed.
    void recreate(Ihandle* ih);

    // The attribute table. Names are given without index.
    void attr(std::string name, AttrDef def);
    // Looks up name, splitting a trailing index for indexed entries.
    const AttrDef* findAttr(std::string_view name, int* id) const;
    // Copies the entries of another table (common attributes).
    void inherit(const ElementClass& other);

private:
    // Looked up on every set and get by a name that a string view holds.
    struct NameHash
    {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const noexcept
        {
            return std::hash<std::string_view>{}(s);
        }
    };
    std::string name_;
    ChildPolicy children_;
    std::unordered_map<std::string, AttrDef, NameHash, std::equal_to<>> attrs_;
};

// Registers a kind; the registry owns it for the life of the process.
ElementClass& registerClass(std::unique_ptr<ElementClass> cls);
ElementClass* findClass(std::string_view name);
// The attributes every widget element understands, for kinds to inherit.
const ElementClass& commonWidgetClass();

class Ihandle
{
public:
    Ihandle(ElementClass& cls, std::uint64_t serial);
    ~Ihandle();
    Ihandle(const Ihandle&) = delete;
    Ihandle& operator=(const Ihandle&) = delete;

    ElementClass& cls;
    const std::uint64_t serial;
    Ihandle* parent = nullptr;
    std::vector<Ihandle*> children;
    std::map<std::string, std::string, std::less<>> attrs;
    std::map<std::string, Callback, std::less<>> callbacks;
    // The native object; the element deletes it when destroyed unless Qt
    // already did with its parent.
    QPointer<QObject> native;
    std::unique_ptr<ElementData> data;
    std::string handleName;
    bool mapped = false;
    bool dying = false; // inside Destroy: its widget goes with it, not elsewhere

    QWidget* widget() const { return qobject_cast<QWidget*>(native.data()); }
    template <class T> T* dataAs() const { return dynamic_cast<T*>(data.get()); }
    const std::string* stored(std::string_view name) const
    {
        auto it = attrs.find(name);
        return it == attrs.end() ? nullptr : &it->second;
    }
};

// Binds a native object to its element (for handleOf and event filters).
void bindNative(Ihandle* ih, QObject* object);

// Runs a callback as a user action: the layer's callback depth is raised
// (so Destroy inside is deferred) and CLOSE ends the innermost loop.
template <class Sig, class... A> int fire(Ihandle* ih, std::string_view name, A&&... a);
namespace detail {
void enterCallback();
void leaveCallback(int result);
const Callback* findCallback(Ihandle* ih, std::string_view name);
// Reports once per name a callback stored with another signature than the
// kind calls it with (it is not run).
void wrongShape(Ihandle* ih, std::string_view name);
// True while the layer applies an attribute from code: native signals seen
// then are not user actions.
bool applyingFromCode();
class FromCode
{
public:
    FromCode();
    ~FromCode();
    FromCode(const FromCode&) = delete;
    FromCode& operator=(const FromCode&) = delete;
};
} // namespace detail

template <class Sig, class... A> int fire(Ihandle* ih, std::string_view name, A&&... a)
{
    const Callback* cb = detail::findCallback(ih, name);
    if (!cb) return DEFAULT;
    if (!cb->is<Sig>()) {
        detail::wrongShape(ih, name);
        return DEFAULT;
    }
    Callback copy = *cb; // the callback may replace itself
    detail::enterCallback();
    int r = DEFAULT;
    try {
        r = copy.call<Sig>(std::forward<A>(a)...);
    } catch (...) {
        detail::leaveCallback(DEFAULT);
        throw;
    }
    detail::leaveCallback(r);
    return r;
}

// Re-applies the effective inherited attributes of ih and its subtree.
void applyInherited(Ihandle* ih);
// The effective value of an inherited attribute (own, else an ancestor's).
std::optional<std::string> inheritedValue(Ihandle* ih, std::string_view name);

// ---- value parsers ---------------------------------------------------------
bool isYes(std::string_view v);                       // YES ON TRUE 1 (any case)
bool isNo(std::string_view v);                        // NO OFF FALSE 0
std::optional<QColor> parseColor(std::string_view v); // "r g b", "r g b a", "#rrggbb"
std::string formatColor(const QColor& c);             // "r g b"
// "Face, Bold Italic Underline Strikeout 10" (size in points; negative in
// pixels); also the "Face 10" form without comma.
std::optional<QFont> parseFont(std::string_view v);
std::string formatFont(const QFont& f);
// "WxH"; a missing side gives -1.
std::pair<int, int> parseSize(std::string_view v);
// Character units of a widget's font to pixels.
QSize charSizeToPixels(const QFont& font, int w, int h);
QSize pixelsToCharSize(const QFont& font, QSize pixels);
std::optional<int> parseInt(std::string_view v);
// The pixmap for an IMAGE attribute value (a handle name); null when none.
QPixmap pixmapForName(std::string_view name);

} // namespace iup
