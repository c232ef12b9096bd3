// Element registry, attributes, callbacks, the element tree, loops, handle
// names, globals and posted messages.
#include "platform/guarded.h"
#include "toolkit/internal.h"
#include "toolkit/screens.h"

#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <mutex>
#include <set>
#include <unordered_map>

namespace iup {

namespace {

// Upper-cases byte by byte for the word comparisons in isYes, isNo and parseFont. The cast to
// unsigned char is needed because std::toupper is undefined for negative values, which bytes of
// UTF-8 text can be where char is signed.
std::string upper(std::string_view s)
{
    std::string r(s);
    for (auto& c : r)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return r;
}

// Process-wide state of the layer, owned by the GUI thread. Only `shared` is
// touched from other threads, and only under its own lock.
struct State
{
    std::unique_ptr<QApplication> ownApp;
    // QApplication keeps a reference to argc and uses the argv array for as long as it exists, so
    // the fallback pair lives in State and not on Open's stack.
    int argc = 1;
    char arg0[16] = "kestrune";
    char* argvStore[2] = {arg0, nullptr};
    bool open = false;

    // Owns every element that has not been destroyed. Create takes serials from a rising counter,
    // so a serial kept after Destroy finds nothing here, even when a later element is allocated at
    // the same address.
    std::unordered_map<std::uint64_t, std::unique_ptr<Ihandle>> live;
    // Maps to a serial and not to a pointer, so handleOf has to go through resolve and gives null
    // for an element that has already left `live`.
    std::unordered_map<const QObject*, std::uint64_t> byNative;
    // Owns elements destroyed while a callback was running. They are gone from `live`, but their
    // memory stays valid until leaveCallback brings callbackDepth back to 0.
    std::vector<std::unique_ptr<Ihandle>> graveyard;
    std::map<std::string, std::uint64_t, std::less<>> handles;
    std::map<std::string, std::string, std::less<>> globals;
    std::map<std::string, Callback, std::less<>> functions;
    // Running loops, innermost at the back. The pointers are not owned: MainLoop pushes a loop on
    // its own stack and must pop it before returning.
    std::vector<QEventLoop*> loops;
    PopupResponder responder;
    int callbackDepth = 0;
    // A counter and not a flag, because FromCode guards nest: a setter run under one guard may set
    // another attribute, which opens a second.
    int fromCode = 0;
    std::uint64_t nextSerial = 1;

    // What posting reads from workers: the live elements' serials (written on the
    // GUI thread) and where posts are delivered.
    struct Shared
    {
        // Keys are compared as addresses and not followed. An element in the graveyard keeps its
        // entry until it is freed, which is why alive() can be true for something that resolve()
        // no longer finds.
        std::unordered_map<const Ihandle*, std::uint64_t> serialByPtr;
        std::unique_ptr<QObject> dispatcher;
        bool closed = false;
    };
    platform::Guarded<Shared> shared;

    // A process that ends without Close leaves Qt's objects to the system:
    // tearing widgets down after Qt's own statics are gone would crash.
    ~State()
    {
        // After Close the containers are already empty and the application is gone, so the normal
        // member destructors can run.
        if (!open) return;
        shared.with([](Shared& x) {
            x.closed = true;
            (void)x.dispatcher.release();
        });
        for (auto& [serial, e] : live)
            (void)e.release();
        for (auto& e : graveyard)
            (void)e.release();
        (void)ownApp.release();
    }
};

// A function-local static is built on first use, so code running during static initialisation
// finds a constructed State whatever the order of the translation units.
State& st()
{
    static State s;
    return s;
}

// Registration may come from static initialisers.
using ClassRegistry = std::map<std::string, std::unique_ptr<ElementClass>, std::less<>>;

platform::Guarded<ClassRegistry>& classes()
{
    static platform::Guarded<ClassRegistry> r;
    return r;
}

// Widgets belong to the GUI thread: a worker reaching for an element gets
// the null answer (and one warning) instead of a data race.
bool onGuiThread()
{
    auto* app = QCoreApplication::instance();
    // With no application yet there is no GUI thread to compare with, so the call is let through.
    // This is what lets SetGlobal store values before Open, which then applies some of them.
    if (!app || QThread::currentThread() == app->thread()) return true;
    static std::atomic<bool> told{false};
    // exchange hands the old false to exactly one caller, so the warning appears once even when
    // several workers arrive together.
    if (!told.exchange(true))
        qWarning("toolkit: an element was used off the GUI thread; the call does nothing");
    return false;
}

// True for elements in `live` and also for those in the graveyard. Code that must tell the two
// apart, such as Destroy and canTake, looks the serial up in `live` as well. Null, and any element
// asked about from a worker, gives false.
bool alive(const Ihandle* ih)
{
    if (ih && !onGuiThread()) return false;
    // By address only: a stale pointer is never dereferenced.
    return ih && st().shared.with([ih](const State::Shared& x) { return x.serialByPtr.count(ih); });
}

} // namespace

// ---- ElementClass -------------------------------------------------------------
ElementClass::ElementClass(std::string name, ChildPolicy children)
    : name_(std::move(name)), children_(children)
{
}
ElementClass::~ElementClass() = default;

QWidget* ElementClass::childHost(Ihandle* ih)
{
    return ih->widget();
}

void ElementClass::childAdded(Ihandle* ih, Ihandle* child, int)
{
    QWidget* host = childHost(ih);
    QWidget* w = child->widget();
    if (host && w) {
        w->setParent(host);
        // Qt hides a widget when its parent changes, so it has to be shown again here. A child
        // whose stored VISIBLE is a "no" word stays hidden; one with no stored value is shown.
        if (child->stored("VISIBLE") == nullptr || !isNo(*child->stored("VISIBLE"))) w->show();
    }
}

void ElementClass::childRemoved(Ihandle*, Ihandle* child, int)
{
    if (QWidget* w = child->widget()) {
        w->hide();
        // Taken out of a styled window a widget is styled again; one about to
        // be deleted is left where it is.
        if (!child->dying) w->setParent(nullptr);
    }
}

int ElementClass::popup(Ihandle*, int, int)
{
    return ERROR;
}

int ElementClass::show(Ihandle* ih, int, int)
{
    if (QWidget* w = ih->widget()) w->show();
    return NOERROR;
}

void ElementClass::hide(Ihandle* ih)
{
    if (QWidget* w = ih->widget()) w->hide();
}

void ElementClass::attr(std::string name, AttrDef def)
{
    attrs_[std::move(name)] = std::move(def);
}

// Tries the whole name first, then the name without its trailing digits, which succeeds only for
// AttrIndexed definitions. For "ADDLEAF-1" the digit scan stops after the dash, the dash is
// dropped too, "ADDLEAF" is looked up and "-1" is parsed as the index. The name "1" has an empty
// base, so it matches a definition registered under "".
const AttrDef* ElementClass::findAttr(std::string_view name, int* id) const
{
    // -1 means "no index given" and stays in place for an exact match. That is why a written index
    // of -1 is turned into IndexMinusOne below for definitions with AttrMinusOne: the setter could
    // not tell the two apart otherwise.
    if (id) *id = -1;
    if (auto it = attrs_.find(name); it != attrs_.end()) return &it->second;
    std::size_t end = name.size();
    while (end > 0 && std::isdigit(static_cast<unsigned char>(name[end - 1])))
        --end;
    if (end == name.size()) return nullptr;     // an empty base: list items "1", "2" ...
    if (end > 1 && name[end - 1] == '-') --end; // ADDLEAF-1
    auto it = attrs_.find(name.substr(0, end));
    if (it == attrs_.end() || !(it->second.flags & AttrIndexed)) return nullptr;
    if (id) {
        int v = 0;
        std::from_chars(name.data() + end, name.data() + name.size(), v);
        *id = v == -1 && (it->second.flags & AttrMinusOne) ? IndexMinusOne : v;
    }
    return &it->second;
}

// emplace leaves existing entries alone, so definitions this class already has win over the
// inherited ones. The definitions are copied: an attribute added to `other` later does not show up
// here.
void ElementClass::inherit(const ElementClass& other)
{
    for (auto& [k, v] : other.attrs_)
        attrs_.emplace(k, v);
}

// Replaces the native object while the element itself, its serial, its callbacks and its stored
// attributes stay. The element leaves its parent, gets a new object from create, has stored
// attributes applied again and returns to the same position, so siblings keep their order.
void ElementClass::recreate(Ihandle* ih)
{
    Ihandle* parent = ih->parent;
    int pos = parent ? GetChildPos(parent, ih) : -1;
    if (parent) {
        parent->children.erase(parent->children.begin() + pos);
        parent->cls.childRemoved(parent, ih, pos);
        ih->parent = nullptr;
    }
    // A QPointer turns null if create already got rid of the old object, so the delete below
    // cannot hit it a second time. The test against ih->native covers a create that kept the same
    // object.
    QPointer<QObject> old = ih->native;
    st().byNative.erase(old.data());
    create(ih);
    if (old && old != ih->native) delete old.data();
    detail::FromCode guard;
    // Iterates over a copy, because a setter may store or erase attributes of this element and
    // would invalidate an iterator into ih->attrs.
    for (auto& [name, value] : std::map<std::string, std::string, std::less<>>(ih->attrs)) {
        int id = -1;
        const AttrDef* def = findAttr(name, &id);
        if (def && def->set && !(def->flags & (AttrCreation | AttrInherit))) {
            def->set(ih, value.c_str(), id);
        }
    }
    if (parent) {
        parent->children.insert(parent->children.begin() + pos, ih);
        ih->parent = parent;
        parent->cls.childAdded(parent, ih, pos);
    }
    applyInherited(ih);
}

// Registering a name again destroys the class object held before, while elements keep using the
// class they were created with. A replacement is therefore only possible before elements of that
// class exist. The returned reference stays valid until then, since the object is on the heap.
ElementClass& registerClass(std::unique_ptr<ElementClass> cls)
{
    return *classes().with([&](ClassRegistry& r) {
        auto& slot = r[cls->name()];
        slot = std::move(cls);
        return slot.get();
    });
}

ElementClass* findClass(std::string_view name)
{
    // Runs before the registry lock is taken, because registerClass enters the same lock.
    detail::registerBuiltins();
    return classes().with([name](const ClassRegistry& r) {
        auto it = r.find(name);
        return it == r.end() ? nullptr : it->second.get();
    });
}

// ---- Ihandle ------------------------------------------------------------------
Ihandle::Ihandle(ElementClass& c, std::uint64_t s) : cls(c), serial(s) {}

Ihandle::~Ihandle()
{
    // A native object still bound here is deleted at once. leaveCallback clears `native` after
    // deleteLater, so elements freed from the graveyard do not delete their object twice.
    if (native) delete native.data();
}

// Keeps `native` and byNative in step: the entry of the previous object is removed before the new
// one is entered, so handleOf cannot map an old object to this element. A null object just
// unbinds.
void bindNative(Ihandle* ih, QObject* object)
{
    if (!ih) return;
    if (ih->native && ih->native != object) st().byNative.erase(ih->native.data());
    ih->native = object;
    if (object) st().byNative[object] = ih->serial;
}

Ihandle* handleOf(const QObject* object)
{
    if (!onGuiThread()) return nullptr;
    if (!object) return nullptr;
    auto it = st().byNative.find(object);
    if (it == st().byNative.end()) return nullptr;
    return resolve(Ref{it->second});
}

QWidget* widgetOf(Ihandle* ih)
{
    return alive(ih) ? ih->widget() : nullptr;
}
QObject* objectOf(Ihandle* ih)
{
    return alive(ih) ? ih->native.data() : nullptr;
}

// ---- callbacks ----------------------------------------------------------------
namespace detail {

void enterCallback()
{
    ++st().callbackDepth;
}

// Must be paired with enterCallback. A result of CLOSE ends the innermost loop first; then, if
// this was the outermost callback, the elements destroyed meanwhile are freed. At a nested return
// nothing is freed, since an outer callback may still be using one of them.
void leaveCallback(int result)
{
    auto& s = st();
    --s.callbackDepth;
    if (result == CLOSE) ExitLoop();
    if (s.callbackDepth == 0 && !s.graveyard.empty()) {
        // The list is moved to a local first, so an element that gets parked while this batch is
        // being released lands in the empty graveyard and not in the vector being iterated.
        auto dead = std::move(s.graveyard);
        s.graveyard.clear();
        // The addresses are taken out before the memory goes, otherwise alive() would say yes to a
        // freed element when `dead` ends its scope.
        s.shared.with([&](State::Shared& x) {
            for (auto& ih : dead)
                x.serialByPtr.erase(ih.get());
        });
        for (auto& ih : dead) {
            // The widget may still be inside its own signal: let Qt delete it.
            if (ih->native) {
                // deleteLater acts only when control is back in the event loop, so the widget is
                // hidden now to disappear at once.
                if (auto* w = qobject_cast<QWidget*>(ih->native.data())) w->hide();
                ih->native->deleteLater();
                ih->native = nullptr;
            }
        }
    }
}

// The pointer refers to the entry inside ih->callbacks, so replacing or removing that callback
// with SetCallback makes it invalid. A caller that runs the callback needs a copy if the callback
// can change itself; GetCallback returns one.
const Callback* findCallback(Ihandle* ih, std::string_view name)
{
    if (!alive(ih)) {
        // An element destroyed inside its own callback still answers until
        // the callback returns.
        auto& g = st().graveyard;
        if (!ih || std::none_of(g.begin(), g.end(), [&](auto& p) { return p.get() == ih; }))
            return nullptr;
    }
    auto it = ih->callbacks.find(name);
    return it == ih->callbacks.end() ? nullptr : &it->second;
}

void wrongShape(Ihandle* ih, std::string_view name)
{
    static std::set<std::string, std::less<>> told; // GUI thread only
    std::string key = ih->cls.name() + "." + std::string(name);
    // insert reports false for a key already present, so each pair of class and callback name is
    // reported once however many elements share it.
    if (!told.insert(key).second) return;
    qWarning("toolkit: %s callback %.*s has another signature; it is not called",
             ih->cls.name().c_str(), static_cast<int>(name.size()), name.data());
}

bool applyingFromCode()
{
    return st().fromCode > 0;
}
FromCode::FromCode()
{
    ++st().fromCode;
}
FromCode::~FromCode()
{
    --st().fromCode;
}

void pushLoop(QEventLoop* loop)
{
    st().loops.push_back(loop);
}
void popLoop(QEventLoop* loop)
{
    auto& l = st().loops;
    // Removes by identity and not from the back, so the list stays right even if a loop ends out
    // of order.
    l.erase(std::remove(l.begin(), l.end(), loop), l.end());
}
bool anyLoop()
{
    return !st().loops.empty();
}

// Ends the main loop once no dialog in `live` is visible. It looks at the widgets' present state,
// so the hiding must have happened before the call. With two loops on the stack, say the main loop
// and a popup's, it does nothing.
void dialogHidden(Ihandle*)
{
    auto& s = st();
    if (s.loops.empty()) return;
    for (auto& [serial, e] : s.live) {
        if (e->cls.isDialog() && e->widget() && e->widget()->isVisible()) return;
    }
    // The main loop is the bottom one; a popup loop ends by its own rule.
    if (s.loops.size() == 1) s.loops.front()->exit(0);
}

const PopupResponder* responder()
{
    return st().responder ? &st().responder : nullptr;
}

} // namespace detail

// Returns the callback that was set before, or an empty one, so a caller can put it back. An empty
// `cb` removes the entry.
Callback SetCallback(Ihandle* ih, std::string_view name, Callback cb)
{
    if (!alive(ih)) return {};
    auto& m = ih->callbacks;
    Callback old;
    if (auto it = m.find(name); it != m.end()) {
        old = std::move(it->second);
        m.erase(it);
    }
    const bool set = static_cast<bool>(cb);
    if (set) m.emplace(std::string(name), std::move(cb));
    if (QWidget* w = ih->widget()) {
        // Without mouse tracking Qt delivers move events only while a button is held. The children
        // that exist at this moment are switched on too. Removing the callback leaves tracking as
        // it is.
        if (name == "MOTION_CB" || name == "FLAT_MOTION_CB") {
            // scroll areas take the mouse in their viewport
            if (set) {
                w->setMouseTracking(true);
                for (QWidget* c : w->findChildren<QWidget*>())
                    c->setMouseTracking(true);
            }
        }
    }
    return old;
}

Callback GetCallback(Ihandle* ih, std::string_view name)
{
    const Callback* cb = detail::findCallback(ih, name);
    return cb ? *cb : Callback{};
}

Callback SetFunction(std::string_view name, Callback cb)
{
    if (!onGuiThread()) return {};
    auto& f = st().functions;
    Callback old;
    if (auto it = f.find(name); it != f.end()) {
        old = std::move(it->second);
        f.erase(it);
    }
    if (cb) f.emplace(std::string(name), std::move(cb));
    return old;
}

Callback GetFunction(std::string_view name)
{
    if (!onGuiThread()) return {};
    auto& f = st().functions;
    auto it = f.find(name);
    return it == f.end() ? Callback{} : it->second;
}

// ---- open, close, loops -------------------------------------------------------
int Open(int* argc, char*** argv)
{
    auto& s = st();
    // A second call changes nothing and says so with OPENED, so one Close undoes any number of
    // Opens.
    if (s.open) return OPENED;
    // If the host program already has an application object it is used as it is. ownApp then stays
    // null, and Close leaves the application running.
    if (!QCoreApplication::instance()) {
        if (argc && argv && *argv) {
            s.ownApp = std::make_unique<QApplication>(*argc, *argv);
        } else {
            s.ownApp = std::make_unique<QApplication>(s.argc, s.argvStore);
        }
    }
    // Qt would otherwise quit by itself when the last window closes. Here dialogHidden and
    // ExitLoop decide when a loop ends.
    QApplication::setQuitOnLastWindowClosed(false);
    detail::registerBuiltins();
    s.shared.with([](State::Shared& x) {
        x.dispatcher = std::make_unique<QObject>();
        x.closed = false;
    });
    s.open = true;
    detail::installInputFilter();
    // Globals set before the application existed take effect now.
    for (const char* g : {"DEFAULTFONT", "DLGFGCOLOR", "INPUTCALLBACKS"}) {
        auto it = s.globals.find(g);
        // A copy is passed because SetGlobal writes to the very map entry the text comes from.
        if (it != s.globals.end()) SetGlobal(g, std::string(it->second));
    }
    return NOERROR;
}

bool IsOpen()
{
    return st().open;
}

void Close()
{
    auto& s = st();
    if (!s.open) return;
    // Posting is shut first, so workers that are still running cannot queue calls for elements
    // that are about to go. Destroying the dispatcher also drops the calls already queued for it.
    s.shared.with([](State::Shared& x) {
        x.closed = true;
        x.dispatcher.reset();
    });
    detail::removeInputFilter();
    // Roots first; each takes its subtree.
    std::vector<Ihandle*> roots;
    // The roots are collected beforehand because Destroy removes entries from `live`, which would
    // break this iteration. A root destroyed meanwhile by another one's DESTROY_CB is harmless:
    // Destroy checks the address with alive() before reading from it.
    for (auto& [serial, e] : s.live)
        if (!e->parent) roots.push_back(e.get());
    for (Ihandle* r : roots)
        Destroy(r);
    s.graveyard.clear();
    s.handles.clear();
    s.functions.clear();
    s.globals.clear();
    s.open = false;
    if (s.ownApp) {
        // Objects handed to deleteLater wait for an event loop that will not run again, so their
        // deletion is forced while the application still exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        s.ownApp.reset();
    }
}

// The loop is registered for as long as it runs, which is how ExitLoop and dialogHidden find it.
// Calls may nest: each adds a level to MainLoopLevel, and ExitLoop ends the innermost.
int MainLoop()
{
    QEventLoop loop;
    detail::pushLoop(&loop);
    loop.exec();
    detail::popLoop(&loop);
    return NOERROR;
}

int MainLoopLevel()
{
    return static_cast<int>(st().loops.size());
}

int LoopStep()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    return DEFAULT;
}

// Unlike LoopStep, this blocks when nothing is pending, so a program that runs its own loop does
// not spin.
int LoopStepWait()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    return DEFAULT;
}

void ExitLoop()
{
    auto& s = st();
    // A popup menu's own loop would keep running: close it first.
    while (QWidget* p = QApplication::activePopupWidget()) {
        p->close();
        // A popup that refuses to close is still the active one afterwards; without this test the
        // loop would never end.
        if (QApplication::activePopupWidget() == p) break;
    }
    if (!s.loops.empty()) s.loops.back()->exit(0);
}

void Flush()
{
    QCoreApplication::processEvents();
}

bool IsGuiThread()
{
    auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// ---- creation and destruction -------------------------------------------------
Ihandle* Create(std::string_view className)
{
    if (!onGuiThread()) return nullptr;
    ElementClass* cls = findClass(className);
    if (!cls) return nullptr;
    auto& s = st();
    // The serial is used up even if creation goes no further, so no two elements share one within
    // the life of the process.
    auto owned = std::make_unique<Ihandle>(*cls, s.nextSerial++);
    Ihandle* ih = owned.get();
    // Entered in both tables before cls->create runs, so that alive(), resolve() and bindNative
    // already work for the element while its native object is being built. The table owns the
    // element; the pointer returned to the caller is valid until Destroy.
    s.live.emplace(ih->serial, std::move(owned));
    s.shared.with([ih](State::Shared& x) { x.serialByPtr[ih] = ih->serial; });
    detail::FromCode guard;
    cls->create(ih);
    return ih;
}

bool IsAlive(Ihandle* ih)
{
    return alive(ih);
}

// Takes an element and its subtree down: DESTROY_CB first, while everything still works, then
// children, the link to the parent, names, the native side and the tables. Inside a callback the
// memory is parked in the graveyard. A null, stale or already destroyed element is ignored, so
// calling twice does no harm.
void Destroy(Ihandle* ih)
{
    if (!alive(ih)) return;
    auto& s = st();
    if (!s.live.count(ih->serial)) return; // already destroyed, freed on return
    fire<int(Ihandle*)>(ih, "DESTROY_CB", ih);
    // Both tests are needed. If the callback destroyed the element, it was either freed, so
    // alive() is false, or parked in the graveyard, where alive() is still true but the serial has
    // left `live`.
    if (!alive(ih) || !s.live.count(ih->serial)) return; // its callback destroyed it
    // Set before the children and the parent link are handled: childRemoved then leaves the widget
    // under its old parent, and Detach does not apply inherited values to something about to
    // vanish.
    ih->dying = true;
    while (!ih->children.empty()) {
        Ihandle* child = ih->children.back();
        Destroy(child);
        // A child that stays (already destroyed, or a bar that would not go)
        // must not keep this loop running.
        if (!ih->children.empty() && ih->children.back() == child) {
            ih->children.pop_back();
            child->parent = nullptr;
        }
    }
    if (Ihandle* p = ih->parent) {
        // Detach refuses the first fixedChildren() children, so during destruction such a child is
        // unlinked by hand.
        if (GetChildPos(p, ih) < p->cls.fixedChildren()) {
            // a container's own bar goes only with the container
            auto& c = p->children;
            c.erase(std::remove(c.begin(), c.end(), ih), c.end());
            ih->parent = nullptr;
        } else {
            Detach(ih);
        }
    }
    // One element can be registered under several names, so the whole table is scanned rather than
    // just handleName.
    for (auto it = s.handles.begin(); it != s.handles.end();) {
        if (it->second == ih->serial) {
            it = s.handles.erase(it);
        } else {
            ++it;
        }
    }
    ih->cls.destroy(ih);
    if (ih->native) s.byNative.erase(ih->native.data());
    // The node now owns the element. On the path without a running callback it is freed when the
    // node goes out of scope at the end of the function, after its address has been removed from
    // serialByPtr.
    auto node = s.live.extract(ih->serial);
    if (s.callbackDepth > 0) {
        // Still answers set/get until the running callback returns; posts
        // and lookups already miss it.
        if (QWidget* w = ih->widget()) w->hide();
        s.graveyard.push_back(std::move(node.mapped()));
        return;
    }
    s.shared.with([ih](State::Shared& x) { x.serialByPtr.erase(ih); });
    // Otherwise the element and its native object go now.
}

// ---- tree -----------------------------------------------------------------------
Ihandle* GetParent(Ihandle* ih)
{
    return alive(ih) ? ih->parent : nullptr;
}

// Climbing to the root is enough, since canTake refuses a dialog as a child. An element whose tree
// is not yet in a dialog gives null.
Ihandle* GetDialog(Ihandle* ih)
{
    if (!alive(ih)) return nullptr;
    while (ih->parent)
        ih = ih->parent;
    return ih->cls.isDialog() ? ih : nullptr;
}

Ihandle* GetChild(Ihandle* ih, int pos)
{
    if (!alive(ih) || pos < 0 || pos >= static_cast<int>(ih->children.size())) return nullptr;
    return ih->children[pos];
}

int GetChildPos(Ihandle* ih, Ihandle* child)
{
    if (!alive(ih) || !child) return -1;
    auto& c = ih->children;
    auto it = std::find(c.begin(), c.end(), child);
    return it == c.end() ? -1 : static_cast<int>(it - c.begin());
}

// A null `child` starts the walk with the first child. The last child and one that does not belong
// to `ih` both give null, so a loop over the children ends in either case.
Ihandle* GetNextChild(Ihandle* ih, Ihandle* child)
{
    if (!alive(ih)) return nullptr;
    if (!child) return GetChild(ih, 0);
    int pos = GetChildPos(ih, child);
    return pos < 0 ? nullptr : GetChild(ih, pos + 1);
}

Ihandle* GetBrother(Ihandle* ih)
{
    if (!alive(ih) || !ih->parent) return nullptr;
    return GetNextChild(ih->parent, ih);
}

int GetChildCount(Ihandle* ih)
{
    return alive(ih) ? static_cast<int>(ih->children.size()) : 0;
}

namespace {

// Decides, before anything is changed, whether `child` may join `parent`. The child must have no
// parent yet: moving it takes Detach first, which is what Reparent does.
bool canTake(Ihandle* parent, Ihandle* child)
{
    if (!alive(parent) || !alive(child) || child->parent || parent == child) return false;
    // Destroyed inside a running callback: still answers, but joins no tree.
    if (!st().live.count(parent->serial) || !st().live.count(child->serial)) return false;
    if (child->cls.isDialog()) return false;
    // Walking up from the parent finds the case where the child is one of its ancestors. Linking
    // them would close a ring, and the climbs to the root would not end.
    for (Ihandle* p = parent; p; p = p->parent)
        if (p == child) return false;
    auto policy = parent->cls.childPolicy();
    // Fixed children do not count against the limit. With fixedChildren() of 1 and three entries
    // in the list, own is 2, and a "split" takes no more.
    int own = static_cast<int>(parent->children.size()) - parent->cls.fixedChildren();
    if (policy == ElementClass::ChildPolicy::None) return false;
    if (policy == ElementClass::ChildPolicy::One && own >= 1) return false;
    if (parent->cls.name() == "split" && own >= 2) return false;
    return true;
}

// Expects a pair that canTake accepted and a `pos` from 0 to the number of children. Both links
// are set before childAdded, so the class sees a consistent tree, and inherited values come last
// because they are looked up through the new parent.
void place(Ihandle* parent, Ihandle* child, int pos)
{
    parent->children.insert(parent->children.begin() + pos, child);
    child->parent = parent;
    {
        detail::FromCode guard;
        parent->cls.childAdded(parent, child, pos);
    }
    applyInherited(child);
}

} // namespace

Ihandle* Append(Ihandle* parent, Ihandle* child)
{
    if (!canTake(parent, child)) return nullptr;
    place(parent, child, static_cast<int>(parent->children.size()));
    return parent;
}

// Puts the child before refChild, or first when refChild is null, but not ahead of the fixed
// children. With fixedChildren() of 1, a refChild at position 0 gives max(0, 1) = 1. A refChild
// that is not in `parent` changes nothing and returns null.
Ihandle* Insert(Ihandle* parent, Ihandle* refChild, Ihandle* child)
{
    if (!canTake(parent, child)) return nullptr;
    int pos = parent->cls.fixedChildren();
    if (refChild) {
        int r = GetChildPos(parent, refChild);
        if (r < 0) return nullptr;
        pos = std::max(r, pos);
    }
    place(parent, child, pos);
    return parent;
}

// Leaves the child alive as the root of its own tree; the caller then has to destroy it or attach
// it again. Nothing owns it but `live`.
void Detach(Ihandle* child)
{
    if (!alive(child) || !child->parent) return;
    Ihandle* parent = child->parent;
    int pos = GetChildPos(parent, child);
    if (pos < parent->cls.fixedChildren()) return; // a split's own bar stays
    parent->children.erase(parent->children.begin() + pos);
    child->parent = nullptr;
    {
        detail::FromCode guard;
        parent->cls.childRemoved(parent, child, pos);
    }
    // Values that came from the old ancestors no longer apply, so the child and its descendants
    // are given what they inherit now.
    if (!child->dying) applyInherited(child);
}

int Reparent(Ihandle* child, Ihandle* newParent, Ihandle* refChild)
{
    // These checks come before Detach, so whatever they refuse leaves the child in its old place.
    if (!alive(child) || !alive(newParent)) return ERROR;
    if (refChild && GetChildPos(newParent, refChild) < 0) return ERROR;
    for (Ihandle* p = newParent; p; p = p->parent)
        if (p == child) return ERROR;
    Ihandle* old = child->parent;
    if (old && GetChildPos(old, child) < old->cls.fixedChildren()) return ERROR;
    Detach(child);
    Ihandle* ok = nullptr;
    if (refChild) {
        ok = Insert(newParent, refChild, child);
    } else {
        ok = Append(newParent, child);
    }
    return ok ? NOERROR : ERROR;
}

// ---- names ------------------------------------------------------------------------
Ihandle* SetHandle(std::string_view name, Ihandle* ih)
{
    if (!onGuiThread()) return nullptr;
    auto& h = st().handles;
    // Read before the table is changed, because the element that held the name until now is the
    // return value.
    Ihandle* old = GetHandle(name);
    if (!ih) {
        if (auto it = h.find(name); it != h.end()) h.erase(it);
        return old;
    }
    if (!alive(ih)) return old;
    h[std::string(name)] = ih->serial;
    // Several names may lead to one element; handleName remembers the latest, which is the one
    // GetName offers.
    ih->handleName = std::string(name);
    return old;
}

Ihandle* GetHandle(std::string_view name)
{
    if (!onGuiThread()) return nullptr;
    auto& h = st().handles;
    auto it = h.find(name);
    if (it == h.end()) return nullptr;
    Ihandle* ih = resolve(Ref{it->second});
    // A name whose element has gone is dropped on the first lookup that meets it.
    if (!ih) h.erase(it);
    return ih;
}

std::string GetName(Ihandle* ih)
{
    if (!alive(ih) || ih->handleName.empty()) return {};
    // The remembered name is checked against the table, because it may have been removed or given
    // to another element since. In that case the result is empty.
    return GetHandle(ih->handleName) == ih ? ih->handleName : std::string{};
}

namespace {
// Depth first, parent before children, so with duplicate NAMEs the first in tree order wins. The
// depth limit bounds the recursion.
Ihandle* findNamed(Ihandle* ih, std::string_view name, int depth)
{
    if (depth > 200) return nullptr;
    if (auto v = ih->stored("NAME"); v && *v == name) return ih;
    for (Ihandle* c : ih->children)
        if (Ihandle* r = findNamed(c, name, depth + 1)) return r;
    return nullptr;
}
} // namespace

Ihandle* GetDialogChild(Ihandle* ih, std::string_view name)
{
    if (!alive(ih)) return nullptr;
    // Starts from the root, so any element of the dialog can be asked and siblings are found as
    // well. The menu is not part of this tree: the root's MENU attribute holds its handle name,
    // and it is searched second.
    Ihandle* root = ih;
    while (root->parent)
        root = root->parent;
    if (Ihandle* r = findNamed(root, name, 0)) return r;
    if (auto m = root->stored("MENU")) {
        if (Ihandle* menu = GetHandle(*m)) return findNamed(menu, name, 0);
    }
    return nullptr;
}

// ---- attributes -------------------------------------------------------------------
namespace {

// Gives the setter the value in force: for AttrInherit the nearest one up the tree, otherwise the
// element's own. A null pointer tells the setter that there is none.
void applyOne(Ihandle* ih, const AttrDef* def, std::string_view name, int id)
{
    if (!def || !def->set) return;
    if (def->flags & AttrInherit) {
        auto v = inheritedValue(ih, name);
        def->set(ih, v ? v->c_str() : nullptr, id);
    } else {
        // A copy: the setter may run callbacks that set the attribute again.
        auto v = ih->stored(name) ? std::optional<std::string>(*ih->stored(name)) : std::nullopt;
        def->set(ih, v ? v->c_str() : nullptr, id);
    }
}

void propagate(Ihandle* ih, const std::string& name)
{
    for (Ihandle* c : ih->children) {
        // A child with its own value shields its whole subtree, since everything below inherits
        // from it and not from further up. A child whose class does not know the attribute is
        // still passed through.
        if (c->stored(name)) continue;
        int id = -1;
        applyOne(c, c->cls.findAttr(name, &id), name, id);
        propagate(c, name);
    }
}

// name: the attribute's own text, moved in (the Id forms build it anyway).
void setNamedAttr(Ihandle* ih, std::string name, const char* value)
{
    if (!alive(ih)) return;
    int id = -1;
    const AttrDef* def = ih->cls.findAttr(name, &id);
    if (def && (def->flags & AttrReadOnly)) return;
    // An attribute the class does not know is stored as well, so programs can keep their own data
    // on an element and read it back with GetAttribute.
    const bool store = !def || !(def->flags & AttrNoStore);
    if (store) {
        if (value) {
            ih->attrs[name] = value;
        } else {
            ih->attrs.erase(name);
        }
    }
    {
        detail::FromCode guard;
        if (def && def->set) {
            if (def->flags & AttrInherit) {
                // Reads the value back through the tree rather than using `value`: when null has
                // just erased the element's own text, an ancestor's value takes over and has to
                // reach the setter and the descendants.
                applyOne(ih, def, name, id);
                propagate(ih, name);
            } else {
                // The setter gets its own copy: callbacks it runs may set the
                // attribute again and replace the stored text.
                std::optional<std::string> v;
                if (value) v = value;
                def->set(ih, v ? v->c_str() : nullptr, id);
            }
        }
        if (ih->parent && alive(ih)) ih->parent->cls.childAttributeChanged(ih->parent, ih, name);
    }
}

void setAttr(Ihandle* ih, std::string_view name, const char* value)
{
    setNamedAttr(ih, std::string(name), value);
}

} // namespace

// The search begins with the element itself, so its own value wins over any ancestor's.
std::optional<std::string> inheritedValue(Ihandle* ih, std::string_view name)
{
    for (Ihandle* p = ih; p; p = p->parent)
        if (auto v = p->stored(name)) return *v;
    return std::nullopt;
}

// Brings an element and its descendants in line with their present ancestors after the tree has
// changed. place and Detach call it once the links are final.
void applyInherited(Ihandle* ih)
{
    if (!alive(ih)) return;
    detail::FromCode guard;
    for (const char* name : {"FONT", "FGCOLOR", "BGCOLOR", "ACTIVE"}) {
        if (ih->stored(name)) {
            // own value: already applied, but its descendants may be new
        } else {
            int id = -1;
            applyOne(ih, ih->cls.findAttr(name, &id), name, id);
        }
        // Goes on below a descendant that has its own value, unlike propagate: that descendant's
        // children may be new to the tree and not yet have the value applied.
        std::function<void(Ihandle*)> down = [&](Ihandle* e) {
            for (Ihandle* c : e->children) {
                if (!c->stored(name)) {
                    int cid = -1;
                    applyOne(c, c->cls.findAttr(name, &cid), name, cid);
                }
                down(c);
            }
        };
        down(ih);
    }
}

// Attributes hold text, so the link is stored as a handle name, which GetAttributeHandle turns
// back into an element. An unnamed element with serial 12 is registered as "_IUP_NAME#12". Passing
// null or a destroyed element clears the attribute.
void SetAttributeHandle(Ihandle* ih, std::string_view name, Ihandle* value)
{
    if (!alive(ih)) return;
    if (!alive(value)) {
        setAttr(ih, name, nullptr);
        return;
    }
    std::string n = GetName(value);
    if (n.empty()) {
        n = "_IUP_NAME#" + std::to_string(value->serial);
        SetHandle(n, value);
    }
    setAttr(ih, name, n.c_str());
}

Ihandle* GetAttributeHandle(Ihandle* ih, std::string_view name)
{
    std::string n = GetAttribute(ih, name);
    return n.empty() ? nullptr : GetHandle(n);
}

void SetAttribute(Ihandle* ih, std::string_view name, const char* value)
{
    setAttr(ih, name, value);
}
void SetAttribute(Ihandle* ih, std::string_view name, const std::string& value)
{
    setAttr(ih, name, value.c_str());
}
void SetStrAttribute(Ihandle* ih, std::string_view name, const char* value)
{
    setAttr(ih, name, value);
}
void SetStrAttribute(Ihandle* ih, std::string_view name, const std::string& value)
{
    setAttr(ih, name, value.c_str());
}
void SetInt(Ihandle* ih, std::string_view name, int value)
{
    setAttr(ih, name, std::to_string(value).c_str());
}
void SetDouble(Ihandle* ih, std::string_view name, double value)
{
    char buf[64];
    // Ten significant digits, without trailing zeros: 0.5 is stored as "0.5" and 3.0 as "3".
    std::snprintf(buf, sizeof buf, "%.10g", value);
    setAttr(ih, name, buf);
}
void SetRGB(Ihandle* ih, std::string_view name, unsigned char r, unsigned char g, unsigned char b)
{
    // std::to_string takes the bytes as integers, so 255, 0, 10 becomes "255 0 10", the form that
    // parseColor reads.
    setAttr(ih, name,
            (std::to_string(r) + " " + std::to_string(g) + " " + std::to_string(b)).c_str());
}
void SetAttributeId(Ihandle* ih, std::string_view name, int id, const char* value)
{
    // The index becomes part of the stored name: "ADDLEAF" with -1 is "ADDLEAF-1", which findAttr
    // takes apart again. Each index is thus stored as an attribute of its own.
    setNamedAttr(ih, std::string(name) + std::to_string(id), value);
}
void SetAttributeId(Ihandle* ih, std::string_view name, int id, const std::string& value)
{
    setNamedAttr(ih, std::string(name) + std::to_string(id), value.c_str());
}
void SetStrAttributeId(Ihandle* ih, std::string_view name, int id, const char* value)
{
    setNamedAttr(ih, std::string(name) + std::to_string(id), value);
}
void SetIntId(Ihandle* ih, std::string_view name, int id, int value)
{
    setNamedAttr(ih, std::string(name) + std::to_string(id), std::to_string(value).c_str());
}
void ResetAttribute(Ihandle* ih, std::string_view name)
{
    setAttr(ih, name, nullptr);
}

// Reads NAME=value pairs separated by commas and sets them from left to right, so a later
// duplicate wins. From TITLE="a, b", FLAG, SIZE=100x20 it sets TITLE to a, b with the comma kept,
// skips FLAG because a comma comes before any equals sign, and sets SIZE to 100x20.
Ihandle* SetAttributes(Ihandle* ih, std::string_view list)
{
    if (!alive(ih)) return ih;
    std::size_t i = 0;
    auto trim = [](std::string_view s) {
        while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
            s.remove_prefix(1);
        while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
            s.remove_suffix(1);
        return s;
    };
    while (i < list.size()) {
        std::size_t eq = list.find_first_of("=,", i);
        if (eq == std::string_view::npos || list[eq] == ',') {
            // a name without value: skip it
            if (eq == std::string_view::npos) break;
            i = eq + 1;
            continue;
        }
        std::string name(trim(list.substr(i, eq - i)));
        std::size_t v = eq + 1;
        while (v < list.size() && list[v] == ' ')
            ++v;
        std::string value;
        if (v < list.size() && list[v] == '"') {
            std::size_t close = list.find('"', v + 1);
            // A missing closing quote makes the rest of the list the value, and the loop ends
            // there.
            if (close == std::string_view::npos) close = list.size();
            value = std::string(list.substr(v + 1, close - v - 1));
            // Whatever stands between the closing quote and the next comma is passed over.
            i = list.find(',', close);
            i = i == std::string_view::npos ? list.size() : i + 1;
        } else {
            std::size_t comma = list.find(',', v);
            if (comma == std::string_view::npos) comma = list.size();
            value = std::string(trim(list.substr(v, comma - v)));
            i = comma + 1;
        }
        if (!name.empty()) setAttr(ih, name, value.c_str());
    }
    return ih;
}

// Four sources in order: the class getter, the element's own text, an ancestor's text for
// AttrInherit, and the class default. A getter that returns nothing lets the next source answer.
// nullopt means that none had a value, which GetAttribute turns into an empty string.
std::optional<std::string> GetAttributeOpt(Ihandle* ih, std::string_view name)
{
    if (!alive(ih)) return std::nullopt;
    int id = -1;
    const AttrDef* def = ih->cls.findAttr(name, &id);
    if (def && def->get) {
        if (auto v = def->get(ih, id)) return v;
    }
    if (auto v = ih->stored(name)) return *v;
    if (def && (def->flags & AttrInherit)) {
        if (auto v = inheritedValue(ih, name)) return v;
    }
    if (def && def->defaultValue) return std::string(def->defaultValue);
    return std::nullopt;
}

std::string GetAttribute(Ihandle* ih, std::string_view name)
{
    return GetAttributeOpt(ih, name).value_or(std::string{});
}

std::string GetAttributeId(Ihandle* ih, std::string_view name, int id)
{
    return GetAttribute(ih, std::string(name) + std::to_string(id));
}

namespace {
std::pair<int, int> twoInts(const std::string& v, int* count)
{
    *count = 0;
    if (v.empty()) return {0, 0};
    // The whole text must be one of the yes or no words, so "1" ends here while "1x5" goes on to
    // the number parsing.
    if (isYes(v)) {
        *count = 1;
        return {1, 0};
    }
    if (isNo(v)) {
        *count = 1;
        return {0, 0};
    }
    const char* p = v.c_str();
    char* end = nullptr;
    long a = std::strtol(p, &end, 10);
    if (end == p) return {0, 0};
    *count = 1;
    // The dash is consumed as a separator, so "10-5" gives 10 and 5, not 10 and -5. "100x20" gives
    // 100 and 20 with a count of 2; "100x" gives 100 and 0 with a count of 1.
    if (*end == 'x' || *end == 'X' || *end == ':' || *end == ',' || *end == '-') {
        const char* q = end + 1;
        char* end2 = nullptr;
        long b = std::strtol(q, &end2, 10);
        if (end2 != q) {
            *count = 2;
            return {static_cast<int>(a), static_cast<int>(b)};
        }
    }
    return {static_cast<int>(a), 0};
}
} // namespace

int GetInt(Ihandle* ih, std::string_view name)
{
    int n = 0;
    return twoInts(GetAttribute(ih, name), &n).first;
}
int GetInt2(Ihandle* ih, std::string_view name)
{
    int n = 0;
    return twoInts(GetAttribute(ih, name), &n).second;
}
// Both outputs are written even when the result is false, with 0 for a part that was not there.
// True means that two numbers were read.
bool GetIntInt(Ihandle* ih, std::string_view name, int* a, int* b)
{
    int n = 0;
    auto [x, y] = twoInts(GetAttribute(ih, name), &n);
    if (a) *a = x;
    if (b) *b = y;
    return n == 2;
}
int GetIntId(Ihandle* ih, std::string_view name, int id)
{
    return GetInt(ih, std::string(name) + std::to_string(id));
}
double GetDouble(Ihandle* ih, std::string_view name)
{
    std::string v = GetAttribute(ih, name);
    if (isYes(v)) return 1;
    return std::strtod(v.c_str(), nullptr);
}
float GetFloat(Ihandle* ih, std::string_view name)
{
    return static_cast<float>(GetDouble(ih, name));
}

// Lists what is stored on the element itself; getter results, inherited values and defaults do not
// appear.
std::vector<std::string> GetAllAttributes(Ihandle* ih)
{
    std::vector<std::string> r;
    if (!alive(ih)) return r;
    for (auto& [k, v] : ih->attrs)
        r.push_back(k);
    return r;
}

int ConvertXYToPos(Ihandle* ih, int x, int y)
{
    return alive(ih) ? ih->cls.convertXYToPos(ih, x, y) : -1;
}

std::string GetClassName(Ihandle* ih)
{
    return alive(ih) ? ih->cls.name() : std::string{};
}

// ---- globals ----------------------------------------------------------------------
namespace {

QPalette paletteFromGlobals()
{
    auto& g = st().globals;
    // Starts from the palette in use, so a colour global that is unset or cannot be parsed leaves
    // its roles as they are.
    QPalette p = QApplication::palette();
    auto setRoles = [&](const char* key, std::initializer_list<QPalette::ColorRole> roles) {
        auto it = g.find(key);
        if (it == g.end()) return;
        if (auto c = parseColor(it->second))
            for (auto r : roles)
                p.setColor(r, *c);
    };
    setRoles("DLGFGCOLOR", {QPalette::WindowText, QPalette::ButtonText});
    setRoles("DLGBGCOLOR", {QPalette::Window, QPalette::Button});
    setRoles("TXTFGCOLOR", {QPalette::Text});
    setRoles("TXTBGCOLOR", {QPalette::Base});
    // Inactive menu items and controls are drawn grey, whatever text colour is set.
    for (auto [text, back] : {std::pair{QPalette::WindowText, QPalette::Window},
                              std::pair{QPalette::ButtonText, QPalette::Button},
                              std::pair{QPalette::Text, QPalette::Base}})
        p.setColor(
            QPalette::Disabled, text,
            detail::inactiveText(p.color(QPalette::Active, text), p.color(QPalette::Active, back)));
    return p;
}

std::string monitorsInfo()
{
    std::string r;
    for (QScreen* s : QGuiApplication::screens()) {
        QRect g = s->geometry();
        // One line per screen, as x, y, width and height. A single 1920 by 1080 screen at the
        // origin gives "0 0 1920 1080" and a newline.
        r += std::to_string(g.x()) + " " + std::to_string(g.y()) + " " + std::to_string(g.width()) +
             " " + std::to_string(g.height()) + "\n";
    }
    return r;
}

} // namespace

namespace {

bool haveWidgets()
{
    // The host may have created a plain QCoreApplication, or none yet. Fonts and palettes need the
    // widget application, so the setters skip their work in both cases.
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

// A global with behaviour of its own. set runs after the value is stored
// (unless the global is an action, store false); get, when it gives a
// value, wins over the stored one.
struct GlobalDef
{
    std::function<void(const char* value)> set{};
    std::function<std::optional<std::string>()> get{};
    bool store = true;
};

const std::map<std::string, GlobalDef, std::less<>>& globalTable()
{
    auto applyPalette = [](const char*) {
        // Rebuilds from all four colour globals, so the order in which they are set does not
        // matter. It depends on SetGlobal storing the new value before running the setter.
        if (haveWidgets()) QApplication::setPalette(paletteFromGlobals());
    };
    auto fixed = [](const char* v) {
        // With store false and no setter, writing to such a global has no effect. Only the pointer
        // is captured, so the text must outlive the table; the uses below pass literals.
        return GlobalDef{nullptr, [v]() -> std::optional<std::string> { return v; }, false};
    };
    static const std::map<std::string, GlobalDef, std::less<>> table = {
        {"MOUSEBUTTON",
         {[](const char* v) {
              if (v) detail::synthesizeMouse(v);
          },
          nullptr, false}},
        {"CURSORPOS",
         {[](const char* v) {
              auto [x, y] = parseSize(v ? v : "");
              // parseSize gives -1 for a part that is missing or not a number, so "100" alone does
              // not move the pointer.
              if (x >= 0 && y >= 0) QCursor::setPos(x, y);
          },
          [] {
              QPoint p = QCursor::pos();
              return std::optional<std::string>(std::to_string(p.x()) + "x" +
                                                std::to_string(p.y()));
          },
          false}},
        {"INPUTCALLBACKS", {[](const char* v) { detail::setGlobalInput(v && isYes(v)); }}},
        {"DEFAULTFONT",
         {[](const char* v) {
              if (!haveWidgets() || !v) return;
              if (auto f = parseFont(v)) QApplication::setFont(*f);
          },
          [] {
              auto& g = st().globals;
              // An empty result makes GetGlobal fall back to the stored text, so a font that was
              // set is returned as written. Only otherwise is the application's font reported.
              if (g.count("DEFAULTFONT") || !haveWidgets()) return std::optional<std::string>();
              return std::optional<std::string>(formatFont(QApplication::font()));
          }}},
        {"DLGFGCOLOR", {applyPalette}},
        {"DLGBGCOLOR", {applyPalette}},
        {"TXTFGCOLOR", {applyPalette}},
        {"TXTBGCOLOR", {applyPalette}},
        // a value set stands in for the real screens (tests)
        {"MONITORSINFO",
         {nullptr,
          [] {
              if (st().globals.count("MONITORSINFO")) return std::optional<std::string>();
              return std::optional<std::string>(monitorsInfo());
          }}},
        {"SCREENSIZE",
         {nullptr,
          []() -> std::optional<std::string> {
              QScreen* s = QGuiApplication::primaryScreen();
              if (!s) return std::string();
              return std::to_string(s->size().width()) + "x" + std::to_string(s->size().height());
          },
          false}},
        {"UTF8MODE",
         {nullptr,
          [] {
              return st().globals.count("UTF8MODE") ? std::optional<std::string>()
                                                    : std::optional<std::string>("YES");
          }}},
        {"UTF8MODE_FILE",
         {nullptr,
          [] {
              return st().globals.count("UTF8MODE_FILE") ? std::optional<std::string>()
                                                         : std::optional<std::string>("YES");
          }}},
        {"SYSTEM", fixed("Linux")},
        {"DRIVER", fixed("Qt")},
        {"VERSION", fixed("3.30")},
    };
    return table;
}

} // namespace

// Stores first and then runs the setter, because the palette setter reads the stored map. Names
// without an entry in the table are simply stored. Null removes the stored value and still reaches
// the setter.
void SetGlobal(std::string_view name, const char* value)
{
    if (!onGuiThread()) return;
    auto& table = globalTable();
    auto def = table.find(name);
    if (def == table.end() || def->second.store) {
        auto& g = st().globals;
        if (value) {
            g[std::string(name)] = value;
        } else if (auto it = g.find(name); it != g.end()) {
            g.erase(it);
        }
    }
    if (def != table.end() && def->second.set) def->second.set(value);
}

void SetGlobal(std::string_view name, const std::string& value)
{
    SetGlobal(name, value.c_str());
}
void SetStrGlobal(std::string_view name, const char* value)
{
    SetGlobal(name, value);
}

std::string GetGlobal(std::string_view name)
{
    if (!onGuiThread()) return {};
    auto& table = globalTable();
    if (auto def = table.find(name); def != table.end() && def->second.get) {
        if (auto v = def->second.get()) return *v;
    }
    auto& g = st().globals;
    auto it = g.find(name);
    return it == g.end() ? std::string() : it->second;
}

int GetIntGlobal(std::string_view name)
{
    std::string v = GetGlobal(name);
    if (isYes(v)) return 1;
    return std::atoi(v.c_str());
}

// ---- posted messages ----------------------------------------------------------------
Ref refOf(Ihandle* ih)
{
    // Needs nothing but the shared table, so a worker may call it. The pointer is only compared,
    // so a stale one gives an empty Ref.
    return st().shared.with([ih](const State::Shared& x) {
        auto it = x.serialByPtr.find(ih);
        return it == x.serialByPtr.end() ? Ref{} : Ref{it->second};
    });
}

// Turns a Ref into an element if it still exists. Elements parked in the graveyard are not found,
// so a queued message does not reach an element that was destroyed after it was posted.
Ihandle* resolve(Ref r)
{
    if (!onGuiThread()) return nullptr;
    if (!r) return nullptr;
    auto& l = st().live;
    auto it = l.find(r.serial);
    return it == l.end() ? nullptr : it->second.get();
}

// May be called from any thread. The function runs later from the GUI thread's event loop, outside
// the lock, even when the caller is on the GUI thread. After Close, or before Open, it is dropped
// without notice.
void PostToGui(std::function<void()> fn)
{
    st().shared.with([&](State::Shared& x) {
        if (x.closed || !x.dispatcher) return;
        // Posted while the lock is held, so Close cannot delete the dispatcher between the check
        // and the use.
        QMetaObject::invokeMethod(x.dispatcher.get(), std::move(fn), Qt::QueuedConnection);
    });
}

void PostMessage(Ref ref, const char* s, int i, double d, void* p)
{
    if (!ref) return;
    std::optional<std::string> text;
    // The text is copied because the caller's buffer may be gone when the message is delivered;
    // null stays distinct from an empty string. `p` is passed on as it is, so its target must live
    // until the callback, and nothing here frees it if the element has gone.
    if (s) text = s;
    PostToGui([ref, text = std::move(text), i, d, p] {
        Ihandle* ih = resolve(ref);
        if (!ih) return;
        fire<int(Ihandle*, const char*, int, double, void*)>(
            ih, "POSTMESSAGE_CB", ih, text ? text->c_str() : nullptr, i, d, p);
    });
}

void PostMessage(Ihandle* ih, const char* s, int i, double d, void* p)
{
    PostMessage(refOf(ih), s, i, d, p);
}

// ---- responder --------------------------------------------------------------------------
PopupResponder setPopupResponder(PopupResponder responder)
{
    // The previous responder is handed back so that a caller can restore it afterwards.
    auto old = std::move(st().responder);
    st().responder = std::move(responder);
    return old;
}

// ---- value parsers ------------------------------------------------------------------------
bool isYes(std::string_view v)
{
    std::string u = upper(v);
    return u == "YES" || u == "ON" || u == "TRUE" || u == "1";
}

// Not the opposite of isYes: an empty or unknown word is neither, and each caller decides what
// that means.
bool isNo(std::string_view v)
{
    std::string u = upper(v);
    return u == "NO" || u == "OFF" || u == "FALSE" || u == "0";
}

// Reads a number at the start and ignores what follows, so "12pt" gives 12. Text without a number,
// a leading plus sign and a value too large for int give nullopt.
std::optional<int> parseInt(std::string_view v)
{
    while (!v.empty() && v.front() == ' ')
        v.remove_prefix(1);
    int r = 0;
    auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), r);
    if (ec != std::errc() || p == v.data()) return std::nullopt;
    return r;
}

// Accepts "#" forms known to QColor, or three or four numbers separated by spaces, commas or tabs.
// "255 0 300" gives 255, 0, 255 after clamping, with alpha 255. Two numbers, or a word among them,
// give nullopt.
std::optional<QColor> parseColor(std::string_view v)
{
    while (!v.empty() && v.front() == ' ')
        v.remove_prefix(1);
    if (v.empty()) return std::nullopt;
    if (v.front() == '#') {
        QColor c(QString::fromUtf8(v.data(), static_cast<qsizetype>(v.size())));
        if (!c.isValid()) return std::nullopt;
        return c;
    }
    int comp[4] = {0, 0, 0, 255};
    int n = 0;
    std::size_t i = 0;
    while (i < v.size() && n < 4) {
        while (i < v.size() && (v[i] == ' ' || v[i] == ',' || v[i] == '\t'))
            ++i;
        if (i >= v.size()) break;
        int x = 0;
        auto [p, ec] = std::from_chars(v.data() + i, v.data() + v.size(), x);
        if (ec != std::errc()) return std::nullopt;
        comp[n++] = std::clamp(x, 0, 255);
        i = static_cast<std::size_t>(p - v.data());
    }
    if (n < 3) return std::nullopt;
    return QColor(comp[0], comp[1], comp[2], comp[3]);
}

std::string formatColor(const QColor& c)
{
    // Alpha is left out, so a translucent colour comes back opaque when the text is parsed again.
    return std::to_string(c.red()) + " " + std::to_string(c.green()) + " " +
           std::to_string(c.blue());
}

// With a comma, the part before it is the face and the words after it are styles and size in any
// order: "Courier New, Bold -12" is that face in bold, 12 pixels high. Unknown words are ignored.
std::optional<QFont> parseFont(std::string_view v)
{
    std::string s(v);
    std::string face, rest;
    if (auto comma = s.find(','); comma != std::string::npos) {
        face = s.substr(0, comma);
        rest = s.substr(comma + 1);
    } else {
        // "Face 10" or "Face Bold 10": the last word is the size
        auto sp = s.find_last_of(' ');
        if (sp == std::string::npos) return std::nullopt;
        face = s.substr(0, sp);
        rest = s.substr(sp + 1);
    }
    while (!face.empty() && face.back() == ' ')
        face.pop_back();
    while (!face.empty() && face.front() == ' ')
        face.erase(0, 1);
    QFont f;
    if (!face.empty()) f.setFamily(QString::fromStdString(face));
    if (face == "Courier New" || face == "Consolas" || face == "Courier" || face == "Monospace" ||
        face == "Lucida Console") {
        // The hint steers Qt to another fixed-width font when the named face is not installed,
        // which keeps columns aligned.
        f.setStyleHint(QFont::TypeWriter);
        f.setFixedPitch(true);
    }
    bool sized = false;
    std::size_t i = 0;
    while (i < rest.size()) {
        while (i < rest.size() && rest[i] == ' ')
            ++i;
        std::size_t j = rest.find(' ', i);
        if (j == std::string::npos) j = rest.size();
        std::string word = rest.substr(i, j - i);
        i = j;
        if (word.empty()) continue;
        std::string u = upper(word);
        if (u == "BOLD") {
            f.setBold(true);
        } else if (u == "ITALIC") {
            f.setItalic(true);
        } else if (u == "UNDERLINE") {
            f.setUnderline(true);
        } else if (u == "STRIKEOUT") {
            f.setStrikeOut(true);
        } else if (auto n = parseInt(word)) {
            // A positive number is a size in points, a negative one a height in pixels. Zero is
            // ignored and does not count as a size.
            if (*n > 0) {
                f.setPointSize(screens::fitFontPoints(*n));
                sized = true;
            } else if (*n < 0) {
                f.setPixelSize(screens::fitFontPixels(-*n));
                sized = true;
            }
        }
    }
    // Styles alone are not enough: either a face or a size must be given. With just a size, the
    // default family is used.
    if (!sized && face.empty()) return std::nullopt;
    return f;
}

std::string formatFont(const QFont& f)
{
    std::string r = f.family().toStdString() + ",";
    if (f.bold()) r += " Bold";
    if (f.italic()) r += " Italic";
    if (f.underline()) r += " Underline";
    if (f.strikeOut()) r += " Strikeout";
    // A font set in pixels reports a point size of -1, so its pixel size is written as a negative
    // number, which parseFont reads back as pixels.
    int size = f.pointSize() > 0 ? f.pointSize() : -f.pixelSize();
    r += " " + std::to_string(size);
    return r;
}

// "100x50" gives 100 and 50, "x50" gives -1 and 50, and "100" gives 100 and -1. A part that is
// missing or unreadable is -1, which charSizeToPixels passes on as "not given".
std::pair<int, int> parseSize(std::string_view v)
{
    auto x = v.find_first_of("xX");
    if (x == std::string_view::npos) return {parseInt(v).value_or(-1), -1};
    auto a = parseInt(v.substr(0, x));
    auto b = parseInt(v.substr(x + 1));
    return {a.value_or(-1), b.value_or(-1)};
}

QSize charSizeToPixels(const QFont& font, int w, int h)
{
    QFontMetrics fm(font);
    int cw = std::max(1, fm.averageCharWidth());
    int ch = std::max(1, fm.height());
    // Widths are in quarters of the average character and heights in eighths of the line, rounded
    // to the nearest pixel. With a character of 7 by 16, 40 by 12 gives (280 + 2) / 4 = 70 and
    // (192 + 4) / 8 = 24.
    return {w < 0 ? -1 : (w * cw + 2) / 4, h < 0 ? -1 : (h * ch + 4) / 8};
}

QSize pixelsToCharSize(const QFont& font, QSize px)
{
    QFontMetrics fm(font);
    // At least 1, as the metrics are divisors here. The result is cut down, not rounded: with the
    // same 7 by 16 character, 70 by 24 pixels gives 40 by 12, and 69 pixels gives 39.
    int cw = std::max(1, fm.averageCharWidth());
    int ch = std::max(1, fm.height());
    return {px.width() * 4 / cw, px.height() * 8 / ch};
}

} // namespace iup
