// The tree element: nodes numbered depth-first from 0, served to a QTreeView
// by a model of the element's own.
//
// Nodes are kept in a preorder gap buffer, so ids stay O(1) and a run of
// insertions near one place (a subtree being filled) costs what it moves.
// A new node is built off the view: the model does not announce it until the
// element shows what is pending, once per turn of the event loop or at once
// when an attribute needs the view. Each parent then takes its new children
// in one insertion per run, which keeps Qt from walking its persistent
// indexes for every single node.
#include "toolkit/internal.h"

#include "platform/expect.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QHeaderView>
#include <QIcon>
#include <QItemSelectionModel>
#include <QPointer>
#include <QTreeView>

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace iup {

namespace {

// Attributes that only change a node's look; their texts repeat from node to
// node and are kept once per tree.
enum LookAttr : unsigned char { Color, TitleFont, TitleFontStyle, Image, ImageExpanded, LookCount };
constexpr const char* kLookNames[LookCount] = {"COLOR", "TITLEFONT", "TITLEFONTSTYLE", "IMAGE",
                                               "IMAGEEXPANDED"};

// The look attributes of a node, kept once per tree for each combination in use.
using LookSet = std::array<const std::string*, LookCount>;

struct Node
{
    Node* parent = nullptr;      // set once shown
    std::vector<Node*> children; // what the view knows of, in order
    // Null while the tree's title source gives the title (see TreeSetTitleSource).
    std::unique_ptr<std::string> title;
    const LookSet* looks = nullptr; // interned; null when none is set
    std::unique_ptr<std::map<std::string, std::string, std::less<>>> own; // USERDATA, TIP
    void* userId = nullptr;
    int depth = 0;
    int row = 0; // in parent->children, valid unless the parent's rowsDirty
    bool branch = false;
    bool expanded = false;
    bool shown = false; // announced to the view
    bool rowsDirty = false;

    const std::string* look(LookAttr which) const { return looks ? (*looks)[which] : nullptr; }
};

// A vector with a movable gap: inserting and erasing cost the distance from
// the previous edit, not the distance to the end.
template <class T> class GapVector
{
public:
    std::size_t size() const { return buf_.size() - (gapEnd_ - gapStart_); }
    bool empty() const { return size() == 0; }
    T& operator[](std::size_t i) { return i < gapStart_ ? buf_[i] : buf_[i + gapEnd_ - gapStart_]; }
    void insert(std::size_t pos, T v)
    {
        if (gapStart_ == gapEnd_) grow();
        moveGap(pos);
        buf_[gapStart_++] = std::move(v);
    }
    void erase(std::size_t from, std::size_t to)
    {
        moveGap(from);
        for (std::size_t i = gapEnd_; i < gapEnd_ + (to - from); ++i)
            buf_[i] = T();
        gapEnd_ += to - from;
    }

private:
    void moveGap(std::size_t pos)
    {
        if (pos < gapStart_) {
            const std::size_t n = gapStart_ - pos;
            std::move_backward(buf_.begin() + static_cast<long>(pos),
                               buf_.begin() + static_cast<long>(gapStart_),
                               buf_.begin() + static_cast<long>(gapEnd_));
            gapStart_ -= n;
            gapEnd_ -= n;
        } else if (pos > gapStart_) {
            const std::size_t n = pos - gapStart_;
            std::move(buf_.begin() + static_cast<long>(gapEnd_),
                      buf_.begin() + static_cast<long>(gapEnd_ + n),
                      buf_.begin() + static_cast<long>(gapStart_));
            gapStart_ += n;
            gapEnd_ += n;
        }
    }
    void grow()
    {
        const std::size_t old = buf_.size();
        const std::size_t add = std::max<std::size_t>(16, old);
        buf_.resize(old + add);
        std::move_backward(buf_.begin() + static_cast<long>(gapEnd_),
                           buf_.begin() + static_cast<long>(old), buf_.end());
        gapEnd_ += add;
    }

    std::vector<T> buf_;
    std::size_t gapStart_ = 0, gapEnd_ = 0;
};

// A tree's nodes and state, kept by its model: the view may outlive the element
// for a moment and still ask.
class TreeState
{
public:
    GapVector<std::unique_ptr<Node>> nodes; // preorder
    // Beside them, for the walks by depth and the searches by pointer.
    GapVector<int> depths;
    GapVector<void*> users;
    // Shown nodes taken out but not yet out of the view (the tops of their
    // subtrees), kept alive until the view hears of it.
    std::vector<Node*> leaving;
    std::vector<std::unique_ptr<Node>> graveyard;
    Node top; // the invisible parent of depth-0 nodes
    int lastAdded = -1;
    int current = -1;
    int pending = 0;         // nodes the view does not know of yet
    int firstPending = 0;    // no pending node has a lower id
    bool showQueued = false; // a show is posted for the end of this turn
    struct TextHash
    {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const noexcept
        {
            return std::hash<std::string_view>{}(s);
        }
    };
    std::unordered_set<std::string, TextHash, std::equal_to<>> looks;
    struct LookSetLess
    {
        bool operator()(const LookSet& a, const LookSet& b) const
        {
            return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                                std::less<const std::string*>());
        }
    };
    std::set<LookSet, LookSetLess> lookSets;
    std::function<std::string(void*)> titleSource;
    std::unordered_map<std::string, std::pair<Ihandle*, QIcon>> icons;

    std::string defaultImage[3]; // IMAGELEAF, IMAGEBRANCHCOLLAPSED, IMAGEBRANCHEXPANDED

    TreeState() { top.shown = true, top.depth = -1, top.branch = true; }
    Node* at(int id)
    {
        return id >= 0 && id < static_cast<int>(nodes.size()) ? nodes[id].get() : nullptr;
    }
    int count() { return static_cast<int>(nodes.size()); }
    const std::string* intern(std::string_view v)
    {
        auto it = looks.find(v);
        return it != looks.end() ? &*it : &*looks.emplace(v).first;
    }
    // The node's looks with one of them changed.
    const LookSet* withLook(const LookSet* from, LookAttr which, const std::string* v)
    {
        LookSet set = from ? *from : LookSet{};
        set[which] = v;
        if (std::all_of(set.begin(), set.end(), [](const std::string* x) { return !x; }))
            return nullptr;
        return &*lookSets.insert(set).first;
    }
    // What the title source gives for the node; empty without a source or user id.
    std::string sourceTitle(const Node* n) const
    {
        return titleSource && n->userId ? titleSource(n->userId) : std::string();
    }
    std::string title(const Node* n) const { return n->title ? *n->title : sourceTitle(n); }
    // The icon of an image name, made once while the name keeps its image.
    QIcon icon(const std::string& name)
    {
        Ihandle* image = GetHandle(name);
        auto it = icons.find(name);
        if (it != icons.end() && it->second.first == image) return it->second.second;
        QIcon made(pixmapForName(name));
        icons[name] = {image, made};
        return made;
    }
};

class TreeModel;

class TreeData : public ElementData
{
public:
    TreeModel* model = nullptr; // a child of the view
};

TreeState* data(Ihandle* ih);
QTreeView* view(Ihandle* ih)
{
    return static_cast<QTreeView*>(ih->widget());
}

class TreeModel : public QAbstractItemModel
{
public:
    explicit TreeModel(QTreeView* view) : QAbstractItemModel(view), view_(view) {}
    TreeState state;

    static Node* nodeOf(const QModelIndex& i) { return static_cast<Node*>(i.internalPointer()); }
    Node* parentNode(const QModelIndex& p) const { return p.isValid() ? nodeOf(p) : &d()->top; }

    int rowOf(Node* n) const
    {
        Node* p = n->parent;
        if (p->rowsDirty) {
            for (std::size_t i = 0; i < p->children.size(); ++i)
                p->children[i]->row = static_cast<int>(i);
            p->rowsDirty = false;
        }
        return n->row;
    }
    QModelIndex indexOf(Node* n) const
    {
        if (!n || n == &d()->top || !n->shown) return {};
        return createIndex(rowOf(n), 0, n);
    }

    QModelIndex index(int row, int column, const QModelIndex& parent) const override
    {
        Node* p = parentNode(parent);
        if (column != 0 || row < 0 || row >= static_cast<int>(p->children.size())) return {};
        return createIndex(row, 0, p->children[static_cast<std::size_t>(row)]);
    }
    QModelIndex parent(const QModelIndex& child) const override
    {
        if (!child.isValid()) return {};
        Node* p = nodeOf(child)->parent;
        return p == &d()->top ? QModelIndex() : createIndex(rowOf(p), 0, p);
    }
    int rowCount(const QModelIndex& parent) const override
    {
        if (parent.column() > 0) return 0;
        return static_cast<int>(parentNode(parent)->children.size());
    }
    int columnCount(const QModelIndex&) const override { return 1; }
    bool hasChildren(const QModelIndex& parent) const override
    {
        Node* p = parentNode(parent);
        return p->branch || !p->children.empty();
    }
    Qt::ItemFlags flags(const QModelIndex& i) const override
    {
        return i.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }

    QVariant data(const QModelIndex& i, int role) const override
    {
        if (!i.isValid()) return {};
        Node* n = nodeOf(i);
        switch (role) {
        case Qt::DisplayRole:
            return QString::fromStdString(d()->title(n));
        case Qt::ForegroundRole:
            if (n->look(Color))
                if (auto c = parseColor(*n->look(Color))) return *c;
            return {};
        case Qt::FontRole: {
            if (!n->look(TitleFont) && !n->look(TitleFontStyle)) return {};
            QFont f = view_->font();
            if (n->look(TitleFont))
                if (auto pf = parseFont(*n->look(TitleFont))) f = *pf;
            if (const std::string* st = n->look(TitleFontStyle)) {
                f.setBold(st->find("Bold") != std::string::npos);
                f.setItalic(st->find("Italic") != std::string::npos);
            }
            return f;
        }
        case Qt::DecorationRole: {
            std::string image;
            if (n->look(ImageExpanded) && n->branch && n->expanded) {
                image = *n->look(ImageExpanded);
            } else if (n->look(Image)) {
                image = *n->look(Image);
            } else {
                image = d()->defaultImage[!n->branch ? 0 : n->expanded ? 2 : 1];
            }
            if (image.empty()) return {};
            return d()->icon(image);
        }
        default:
            return {};
        }
    }

    void changed(Node* n)
    {
        if (QModelIndex i = indexOf(n); i.isValid()) emit dataChanged(i, i);
    }

    // Tells the view what changed since it last heard. One preorder walk,
    // from the first to the last pending node, gives each its parent and its
    // place; leaves that take the place of as many leaves gone keep those
    // rows (an edit of a line's declarations changes rows, not the tree's
    // shape: Qt walks every persistent index on each insertion and removal);
    // the other nodes gone leave, one removal per run of siblings; each
    // shown parent then takes its new children one run at a time, their
    // subtrees complete.
    void showPending()
    {
        TreeState* td = d();
        if (td->leaving.empty() && td->pending == 0) return;
        detail::FromCode guard;
        // The rows the nodes gone hold now, per parent: the others' rows once
        // they are out.
        std::unordered_map<Node*, std::vector<int>> goneRows;
        for (Node* x : td->leaving)
            goneRows[x->parent].push_back(rowOf(x));
        for (auto& [p, rows] : goneRows)
            std::sort(rows.begin(), rows.end());
        auto liveRow = [&](Node* x) {
            const int r = rowOf(x);
            auto g = goneRows.find(x->parent);
            if (g == goneRows.end()) return r;
            return r - static_cast<int>(std::lower_bound(g->second.begin(), g->second.end(), r) -
                                        g->second.begin());
        };

        struct Arrival
        {
            int index;  // among the parent's children once everything is in
            Node* node; // null once it took the row of a leaf gone
            int pos;    // its id
        };
        std::vector<std::pair<Node*, std::vector<Arrival>>> arrivals; // per shown parent
        std::vector<Node*> fresh, toExpand;
        int left = td->pending;
        td->pending = 0;
        // The walk starts at the first pending node, with the parents and
        // child counts that the nodes before it (all shown) leave.
        int first = std::min(td->firstPending, td->count());
        td->firstPending = td->count();
        while (left > 0 && first < td->count() && td->nodes[first]->shown)
            ++first;
        std::vector<Node*> parents{&td->top};
        std::vector<int> next{0};
        if (left > 0 && first > 0 && first < td->count()) {
            std::vector<Node*> chain; // the shown node before, up to a depth-0 node
            for (Node* n = td->nodes[first - 1].get(); n != &td->top; n = n->parent)
                chain.push_back(n);
            std::reverse(chain.begin(), chain.end());
            const std::size_t level = static_cast<std::size_t>(td->nodes[first]->depth);
            for (std::size_t l = 0; l < level; ++l) {
                parents.push_back(chain[l]);
                next.back() = liveRow(chain[l]) + 1;
                next.push_back(0);
            }
            if (level < chain.size()) next.back() = liveRow(chain[level]) + 1;
        }
        std::unordered_map<Node*, std::size_t> slot;
        for (int i = first; i < td->count() && left > 0; ++i) {
            Node* x = td->nodes[i].get();
            const auto level = static_cast<std::size_t>(x->depth);
            parents.resize(level + 1);
            next.resize(level + 1);
            Node* p = parents[level];
            const int index = next[level]++;
            if (!x->shown) {
                --left;
                x->parent = p;
                fresh.push_back(x);
                if (p->shown) {
                    auto [it, added] = slot.try_emplace(p, arrivals.size());
                    if (added) arrivals.push_back({p, {}});
                    arrivals[it->second].second.push_back({index, x, i});
                } else {
                    p->children.push_back(x);
                    p->rowsDirty = true;
                }
                if (x->branch && x->expanded) toExpand.push_back(x);
            }
            parents.push_back(x);
            next.push_back(0);
        }

        // Leaves in the place of leaves gone: a pair shares its place when as
        // many of the parent's staying children come before each.
        std::unordered_set<Node*> kept, adopted;
        for (auto& [p, list] : arrivals) {
            auto g = goneRows.find(p);
            if (g == goneRows.end()) continue;
            const std::vector<int>& rows = g->second;
            std::size_t j = 0;
            for (std::size_t a = 0; a < rows.size(); ++a) {
                const int staying = rows[a] - static_cast<int>(a);
                while (j < list.size() && list[j].index - static_cast<int>(j) < staying)
                    ++j;
                if (j == list.size()) break;
                if (list[j].index - static_cast<int>(j) != staying) continue;
                Node* old = p->children[static_cast<std::size_t>(rows[a])];
                Node* now = list[j].node;
                if (old->children.empty() && !old->expanded && now->children.empty() &&
                    old->branch == now->branch) {
                    adopt(old, now, list[j].pos);
                    kept.insert(old);
                    adopted.insert(now);
                    list[j].node = nullptr;
                }
                ++j;
            }
        }
        removeLeaving(kept);
        for (Node* old : kept) {
            const QModelIndex i = indexOf(old);
            if (view_->selectionModel()->isSelected(i))
                view_->selectionModel()->select(i, QItemSelectionModel::Deselect);
            emit dataChanged(i, i);
        }

        for (auto& [p, list] : arrivals) {
            const QModelIndex parentIndex = indexOf(p);
            for (std::size_t a = 0; a < list.size();) {
                if (!list[a].node) {
                    ++a;
                    continue;
                }
                std::size_t b = a + 1;
                while (b < list.size() && list[b].node && list[b].index == list[b - 1].index + 1)
                    ++b;
                const int at = list[a].index;
                beginInsertRows(parentIndex, at, at + static_cast<int>(b - a) - 1);
                std::vector<Node*> run;
                for (std::size_t k = a; k < b; ++k)
                    run.push_back(list[k].node);
                p->children.insert(p->children.begin() + at, run.begin(), run.end());
                p->rowsDirty = true;
                endInsertRows();
                a = b;
            }
        }
        for (Node* x : fresh)
            if (!adopted.count(x)) x->shown = true;
        for (Node* x : toExpand)
            view_->setExpanded(indexOf(x), true);
    }

    // The leaf gone keeps its row and takes what the new one holds; the new
    // one goes.
    void adopt(Node* old, Node* now, int pos)
    {
        TreeState* td = d();
        old->title = std::move(now->title);
        old->looks = now->looks;
        old->own = std::move(now->own);
        old->userId = now->userId;
        auto g = std::find_if(td->graveyard.begin(), td->graveyard.end(),
                              [old](const std::unique_ptr<Node>& u) { return u.get() == old; });
        if (!KESTRUNE_EXPECT(g != td->graveyard.end())) return; // only a removed leaf is adopted
        std::unique_ptr<Node> keep = std::move(*g);
        td->graveyard.erase(g);
        td->nodes[static_cast<std::size_t>(pos)] = std::move(keep); // the new one goes
    }

    // Tells the view of the shown nodes taken out since it last heard (but
    // those kept): one removal per run of siblings, the deepest parents
    // first so that every row still holds when it goes. A node whose parent
    // went too leaves with it: Qt walks every persistent index up to the top
    // on each removal, and a chain taken out link by link deep in the tree
    // would cost the chain's length times the depth times the expanded nodes.
    void removeLeaving(const std::unordered_set<Node*>& kept = {})
    {
        TreeState* td = d();
        if (td->leaving.empty()) return;
        // Every shown node taken out is here (a kept one is a leaf of a
        // staying parent), so a parent gone is one of them.
        std::unordered_set<const Node*> gone;
        for (const auto& g : td->graveyard)
            gone.insert(g.get());
        std::map<Node*, std::vector<Node*>> byParent;
        for (Node* x : td->leaving)
            if (!kept.count(x) && !gone.count(x->parent)) byParent[x->parent].push_back(x);
        std::vector<Node*> parents;
        for (auto& [p, kids] : byParent)
            parents.push_back(p);
        std::stable_sort(parents.begin(), parents.end(),
                         [](const Node* a, const Node* b) { return a->depth > b->depth; });
        for (Node* p : parents) {
            std::vector<int> rows;
            for (Node* x : byParent[p])
                rows.push_back(rowOf(x));
            std::sort(rows.begin(), rows.end());
            for (std::size_t b = rows.size(); b > 0;) {
                std::size_t a = b - 1;
                while (a > 0 && rows[a - 1] == rows[a] - 1)
                    --a;
                beginRemoveRows(indexOf(p), rows[a], rows[b - 1]);
                p->children.erase(p->children.begin() + rows[a],
                                  p->children.begin() + rows[b - 1] + 1);
                p->rowsDirty = true;
                endRemoveRows();
                b = a;
            }
        }
        td->leaving.clear();
        td->graveyard.clear();
    }

    // Takes the nodes [from, to) of a preorder range made of whole sibling
    // subtrees out of the view.
    void removeShown(int from, int to)
    {
        TreeState* td = d();
        int minDepth = td->nodes[from]->depth;
        Node* p = nullptr;
        int first = -1, last = -1;
        for (int i = from; i < to; ++i) {
            Node* x = td->nodes[i].get();
            if (x->depth != minDepth || !x->shown) continue;
            p = x->parent;
            const int r = rowOf(x);
            if (first < 0) first = r;
            last = r;
        }
        if (!p) return;
        beginRemoveRows(indexOf(p), first, last);
        p->children.erase(p->children.begin() + first, p->children.begin() + last + 1);
        p->rowsDirty = true;
        endRemoveRows();
    }

private:
    TreeState* d() const { return const_cast<TreeState*>(&state); }
    QTreeView* view_;
};

TreeModel* model(Ihandle* ih)
{
    return ih->dataAs<TreeData>()->model;
}
TreeState* data(Ihandle* ih)
{
    return &model(ih)->state;
}
int count(Ihandle* ih)
{
    return data(ih)->count();
}
Node* node(Ihandle* ih, int id)
{
    return data(ih)->at(id);
}

int idOfNode(Ihandle* ih, const Node* n)
{
    auto* d = data(ih);
    for (int i = 0; i < d->count(); ++i)
        if (d->nodes[i].get() == n) return i;
    return -1;
}

// What an attribute about the view needs: every node known to it.
void showPending(Ihandle* ih)
{
    model(ih)->showPending();
}

// The end (exclusive) of id's subtree.
int subtreeEnd(Ihandle* ih, int id)
{
    auto& depths = data(ih)->depths;
    const int n = static_cast<int>(depths.size());
    const int depth = depths[static_cast<std::size_t>(id)];
    int e = id + 1;
    while (e < n && depths[static_cast<std::size_t>(e)] > depth)
        ++e;
    return e;
}

int parentOf(Ihandle* ih, int id)
{
    auto& depths = data(ih)->depths;
    if (id <= 0 || id >= static_cast<int>(depths.size())) return -1;
    const int depth = depths[static_cast<std::size_t>(id)];
    for (int i = id - 1; i >= 0; --i)
        if (depths[static_cast<std::size_t>(i)] < depth) return i;
    return -1;
}

std::vector<int> childrenOf(Ihandle* ih, int id)
{
    std::vector<int> r;
    auto* d = data(ih);
    int end = subtreeEnd(ih, id);
    for (int i = id + 1; i < end; ++i)
        if (d->at(i)->depth == d->at(id)->depth + 1) r.push_back(i);
    return r;
}

void queueShow(Ihandle* ih)
{
    auto* d = data(ih);
    if (d->showQueued) return;
    d->showQueued = true;
    // The model is the context: a view gone drops the call.
    TreeModel* m = model(ih);
    QMetaObject::invokeMethod(
        m,
        [m] {
            m->state.showQueued = false;
            m->showPending();
        },
        Qt::QueuedConnection);
}

void setExpanded(Ihandle* ih, Node* n, bool open)
{
    if (!n->branch || n->expanded == open) return;
    n->expanded = open;
    if (!n->shown) return;
    detail::FromCode guard;
    view(ih)->setExpanded(model(ih)->indexOf(n), open);
    model(ih)->changed(n);
}

// Inserts a node at preorder position pos with the given depth under parent
// (the id of the parent, -1 for the root level).
int insertNode(Ihandle* ih, int pos, int depth, int parent, bool branch, const char* title)
{
    auto* d = data(ih);
    auto n = std::make_unique<Node>();
    if (title && *title) n->title = std::make_unique<std::string>(title);
    n->branch = branch;
    n->depth = depth;
    d->nodes.insert(static_cast<std::size_t>(pos), std::move(n));
    d->depths.insert(static_cast<std::size_t>(pos), depth);
    d->users.insert(static_cast<std::size_t>(pos), nullptr);
    d->firstPending = d->pending++ == 0 ? pos : std::min(d->firstPending, pos);
    if (Node* p = d->at(parent)) {
        auto ae = ih->stored("ADDEXPANDED");
        if (!ae || isYes(*ae)) setExpanded(ih, p, true);
    }
    queueShow(ih);
    d->lastAdded = pos;
    if (d->current >= pos) ++d->current;
    return pos;
}

// ADDLEAF/ADDBRANCH: the first child of a branch, or after a leaf;
// INSERT*: after the reference's subtree at its depth. Reference -1: a new
// first node at the root level, before all others.
void addNode(Ihandle* ih, int ref, bool branch, bool insert, const char* title)
{
    auto* d = data(ih);
    if (ref < 0 || d->nodes.empty()) {
        if (ref == -1 || d->nodes.empty()) insertNode(ih, 0, 0, -1, branch, title);
        return;
    }
    Node* r = node(ih, ref);
    if (!r) return;
    if (insert) {
        insertNode(ih, subtreeEnd(ih, ref), r->depth, parentOf(ih, ref), branch, title);
    } else if (r->branch) {
        insertNode(ih, ref + 1, r->depth + 1, ref, branch, title);
    } else {
        insertNode(ih, ref + 1, r->depth, parentOf(ih, ref), branch, title);
    }
}

void removeRange(Ihandle* ih, int from, int to)
{
    auto* d = data(ih);
    if (from >= to) return;
    std::vector<void*> removed;
    // The focused node going: the view picks the next one at once, as it
    // always has. Otherwise the view hears of it with what is pending.
    const bool now = d->current >= from && d->current < to;
    {
        detail::FromCode guard;
        const int minDepth = d->at(from)->depth;
        for (int i = to - 1; i >= from; --i) {
            Node* x = d->at(i);
            removed.push_back(x->userId);
            if (!x->shown) --d->pending;
            if (!now && x->shown && x->depth == minDepth) d->leaving.push_back(x);
        }
        if (now) {
            model(ih)->removeLeaving(); // their parents may go now
            model(ih)->removeShown(from, to);
        } else {
            for (int i = from; i < to; ++i)
                if (auto& x = d->nodes[static_cast<std::size_t>(i)]; x->shown) {
                    // What the user id pointed at may go before the view hears.
                    x->userId = nullptr;
                    d->graveyard.push_back(std::move(x));
                }
            queueShow(ih);
        }
        d->nodes.erase(static_cast<std::size_t>(from), static_cast<std::size_t>(to));
        d->depths.erase(static_cast<std::size_t>(from), static_cast<std::size_t>(to));
        d->users.erase(static_cast<std::size_t>(from), static_cast<std::size_t>(to));
        if (d->firstPending >= to)
            d->firstPending -= to - from;
        else if (d->firstPending > from)
            d->firstPending = from;
    }
    if (d->current >= to) {
        d->current -= to - from;
    } else if (now) {
        QModelIndex at = view(ih)->currentIndex();
        d->current = at.isValid() ? idOfNode(ih, TreeModel::nodeOf(at)) : -1;
    }
    Ref ref = refOf(ih);
    for (void* u : removed) {
        Ihandle* still = resolve(ref);
        if (!still) break;
        fire<int(Ihandle*, void*)>(still, "NODEREMOVED_CB", still, u);
    }
}

int idArg(Ihandle* ih, int id)
{
    return id >= 0 ? id : data(ih)->current;
}

// An attribute that changes how a node looks.
AttrDef lookAttr(LookAttr which)
{
    return AttrDef{[which](Ihandle* ih, const char* v, int id) {
                       Node* n = node(ih, idArg(ih, id));
                       if (!n) return;
                       const std::string* now = v ? data(ih)->intern(v) : nullptr;
                       if (n->look(which) == now) return;
                       n->looks = data(ih)->withLook(n->looks, which, now);
                       model(ih)->changed(n);
                   },
                   [which](Ihandle* ih, int id) -> std::optional<std::string> {
                       Node* n = node(ih, idArg(ih, id));
                       return n && n->look(which) ? *n->look(which) : std::string();
                   },
                   AttrIndexed | AttrNoStore};
}

// A text kept with its node (moves with it).
AttrDef ownAttr(const char* name)
{
    std::string key = name;
    return AttrDef{[key](Ihandle* ih, const char* v, int id) {
                       Node* n = node(ih, idArg(ih, id));
                       if (!n) return;
                       if (v) {
                           if (!n->own) n->own = std::make_unique<decltype(n->own)::element_type>();
                           (*n->own)[key] = v;
                       } else if (n->own) {
                           n->own->erase(key);
                       }
                   },
                   [key](Ihandle* ih, int id) -> std::optional<std::string> {
                       Node* n = node(ih, idArg(ih, id));
                       if (!n || !n->own) return std::string();
                       auto f = n->own->find(key);
                       return f == n->own->end() ? std::string() : f->second;
                   },
                   AttrIndexed | AttrNoStore};
}

AttrDef readNode(std::function<std::string(Ihandle*, int)> f)
{
    return AttrDef{nullptr,
                   [f](Ihandle* ih, int id) -> std::optional<std::string> {
                       int i = idArg(ih, id);
                       if (!node(ih, i)) return std::string();
                       return f(ih, i);
                   },
                   AttrIndexed | AttrReadOnly};
}

bool isMarked(Ihandle* ih, Node* n)
{
    QModelIndex i = model(ih)->indexOf(n);
    return i.isValid() && view(ih)->selectionModel()->isSelected(i);
}

// Marks exactly the nodes want says (shown first).
void markOnly(Ihandle* ih, const std::function<bool(int, Node*)>& want)
{
    showPending(ih);
    QItemSelection s;
    for (int i = 0; i < count(ih); ++i) {
        Node* n = node(ih, i);
        if (!want(i, n)) continue;
        QModelIndex x = model(ih)->indexOf(n);
        s.select(x, x);
    }
    view(ih)->selectionModel()->select(s, QItemSelectionModel::ClearAndSelect);
}

// Showing what is pending may put a new node in place of an old one: nodes are
// looked up after it.
void setMarked(Ihandle* ih, int id, bool on)
{
    if (!node(ih, id)) return;
    showPending(ih);
    Node* n = node(ih, id);
    if (!KESTRUNE_EXPECT(n)) return;
    QModelIndex i = model(ih)->indexOf(n);
    view(ih)->selectionModel()->select(i, on ? QItemSelectionModel::Select
                                             : QItemSelectionModel::Deselect);
}

class TreeWidget : public QTreeView
{
public:
    using QTreeView::QTreeView;
};

class TreeClass : public ElementClass
{
public:
    TreeClass() : ElementClass("tree", ChildPolicy::None)
    {
        inherit(commonWidgetClass());
        attr("EXPAND", {[](Ihandle* ih, const char*, int) {
                            commonWidgetClass().findAttr("EXPAND", nullptr)->set(ih, nullptr, -1);
                        },
                        nullptr, AttrNone, "YES"});
        attr("ADDROOT",
             {[](Ihandle* ih, const char* v, int) {
                  bool want = !v || isYes(v);
                  if (!want && count(ih) == 1) removeRange(ih, 0, 1);
                  if (want && count(ih) == 0)
                      insertNode(ih, 0, 0, -1, true,
                                 ih->stored("TITLE") ? ih->stored("TITLE")->c_str() : "");
              },
              nullptr, AttrNone, "YES"});
        auto add = [](bool branch, bool insert) {
            // ADDLEAF-1 is a new first node; without index the focused node
            // is the reference (none focused: a new first node too).
            unsigned flags = AttrIndexed | AttrNoStore | (insert ? AttrNone : AttrMinusOne);
            return AttrDef{
                [branch, insert](Ihandle* ih, const char* v, int id) {
                    int ref = id == IndexMinusOne ? -1 : id >= 0 ? id : data(ih)->current;
                    addNode(ih, ref, branch, insert, v);
                },
                nullptr, flags};
        };
        attr("ADDLEAF", add(false, false));
        attr("ADDBRANCH", add(true, false));
        attr("INSERTLEAF", add(false, true));
        attr("INSERTBRANCH", add(true, true));
        attr("TITLE", {[](Ihandle* ih, const char* v, int id) {
                           Node* n = node(ih, id < 0 ? 0 : id);
                           if (!n) return;
                           std::string t = v ? v : "";
                           TreeState* td = data(ih);
                           if (td->title(n) == t) {
                               // The source may read otherwise than when the item was drawn.
                               if (!n->title && td->titleSource) model(ih)->changed(n);
                               return;
                           }
                           // A title the source gives anyway is not kept twice.
                           if (td->titleSource && n->userId && td->sourceTitle(n) == t)
                               n->title.reset();
                           else
                               n->title = std::make_unique<std::string>(std::move(t));
                           model(ih)->changed(n);
                       },
                       [](Ihandle* ih, int id) -> std::optional<std::string> {
                           Node* n = node(ih, id < 0 ? 0 : id);
                           if (!n) return std::string();
                           return data(ih)->title(n);
                       },
                       AttrIndexed | AttrNoStore});
        for (int i = 0; i < LookCount; ++i)
            attr(kLookNames[i], lookAttr(static_cast<LookAttr>(i)));
        for (const char* n : {"USERDATA", "TIP"})
            attr(n, ownAttr(n));
        attr("COUNT", {nullptr,
                       [](Ihandle* ih, int) -> std::optional<std::string> {
                           return std::to_string(count(ih));
                       },
                       AttrReadOnly});
        attr("LASTADDNODE", {nullptr,
                             [](Ihandle* ih, int) -> std::optional<std::string> {
                                 return std::to_string(data(ih)->lastAdded);
                             },
                             AttrReadOnly});
        attr("DEPTH",
             readNode([](Ihandle* ih, int id) { return std::to_string(node(ih, id)->depth); }));
        attr("KIND", readNode([](Ihandle* ih, int id) {
                 return std::string(node(ih, id)->branch ? "BRANCH" : "LEAF");
             }));
        attr("PARENT", readNode([](Ihandle* ih, int id) {
                 int p = parentOf(ih, id);
                 return p < 0 ? std::string() : std::to_string(p);
             }));
        attr("CHILDCOUNT", readNode([](Ihandle* ih, int id) {
                 return std::to_string(childrenOf(ih, id).size());
             }));
        attr("TOTALCHILDCOUNT", readNode([](Ihandle* ih, int id) {
                 return std::to_string(subtreeEnd(ih, id) - id - 1);
             }));
        attr("NEXT", readNode([](Ihandle* ih, int id) {
                 int e = subtreeEnd(ih, id);
                 Node* n = node(ih, e);
                 return n && n->depth == node(ih, id)->depth ? std::to_string(e) : std::string();
             }));
        attr("PREVIOUS", readNode([](Ihandle* ih, int id) {
                 int p = parentOf(ih, id);
                 auto sib = p < 0 ? std::vector<int>{} : childrenOf(ih, p);
                 if (p < 0)
                     for (int i = 0; i < count(ih); ++i)
                         if (node(ih, i)->depth == 0) sib.push_back(i);
                 auto it = std::find(sib.begin(), sib.end(), id);
                 return it == sib.begin() || it == sib.end() ? std::string()
                                                             : std::to_string(*(it - 1));
             }));
        attr("FIRST", readNode([](Ihandle* ih, int id) {
                 int p = parentOf(ih, id);
                 return std::to_string(p < 0 ? 0 : p + 1);
             }));
        attr("LAST", readNode([](Ihandle* ih, int id) {
                 int p = parentOf(ih, id);
                 int last = id;
                 if (p >= 0) {
                     last = childrenOf(ih, p).back();
                 } else {
                     for (int i = 0; i < count(ih); ++i)
                         if (node(ih, i)->depth == 0) last = i;
                 }
                 return std::to_string(last);
             }));
        attr("STATE", {[](Ihandle* ih, const char* v, int id) {
                           if (Node* n = node(ih, idArg(ih, id)))
                               setExpanded(ih, n, v && std::string_view(v) == "EXPANDED");
                       },
                       [](Ihandle* ih, int id) -> std::optional<std::string> {
                           Node* n = node(ih, idArg(ih, id));
                           if (!n || !n->branch) return std::string();
                           return n->expanded ? "EXPANDED" : "COLLAPSED";
                       },
                       AttrIndexed | AttrNoStore});
        attr("EXPANDALL", {[](Ihandle* ih, const char* v, int) {
                               bool open = v && isYes(v);
                               showPending(ih);
                               for (int i = 0; i < count(ih); ++i)
                                   if (Node* n = node(ih, i); n->branch) n->expanded = open;
                               detail::FromCode guard;
                               if (open)
                                   view(ih)->expandAll();
                               else
                                   view(ih)->collapseAll();
                               view(ih)->viewport()->update();
                           },
                           nullptr, AttrNoStore});
        attr("MARKMODE", {[](Ihandle* ih, const char* v, int) {
                 bool multi = v && std::string_view(v) == "MULTIPLE";
                 view(ih)->setSelectionMode(multi ? QAbstractItemView::ExtendedSelection
                                                  : QAbstractItemView::SingleSelection);
             }});
        attr("MARKED", {[](Ihandle* ih, const char* v, int id) {
                            setMarked(ih, idArg(ih, id), v && isYes(v));
                        },
                        [](Ihandle* ih, int id) -> std::optional<std::string> {
                            Node* n = node(ih, idArg(ih, id));
                            return n && isMarked(ih, n) ? "YES" : "NO";
                        },
                        AttrIndexed | AttrNoStore});
        attr("MARKEDNODES", {[](Ihandle* ih, const char* v, int) {
                                 std::string s = v ? v : "";
                                 markOnly(ih, [&](int i, Node*) {
                                     return i < static_cast<int>(s.size()) && s[i] == '+';
                                 });
                             },
                             [](Ihandle* ih, int) -> std::optional<std::string> {
                                 std::string s;
                                 for (int i = 0; i < count(ih); ++i)
                                     s += isMarked(ih, node(ih, i)) ? '+' : '-';
                                 return s;
                             },
                             AttrNoStore});
        attr("MARK", {[](Ihandle* ih, const char* v, int) {
                          std::string s = v ? v : "";
                          if (s == "CLEARALL") markOnly(ih, [](int, Node*) { return false; });
                          if (s == "MARKALL") markOnly(ih, [](int, Node*) { return true; });
                          if (s == "INVERTALL")
                              markOnly(ih, [ih](int, Node* n) { return !isMarked(ih, n); });
                      },
                      nullptr, AttrNoStore});
        attr("VALUE", {[](Ihandle* ih, const char* v, int) {
                           std::string s = v ? v : "";
                           int cur = data(ih)->current;
                           int id = -1;
                           if (s == "ROOT" || s == "FIRST")
                               id = 0;
                           else if (s == "LAST")
                               id = count(ih) - 1;
                           else if (s == "NEXT")
                               id = cur + 1;
                           else if (s == "PREVIOUS")
                               id = cur - 1;
                           else
                               id = parseInt(s).value_or(-1);
                           if (!node(ih, id)) return;
                           showPending(ih);
                           Node* n = node(ih, id);
                           data(ih)->current = id;
                           auto* t = view(ih);
                           QModelIndex i = model(ih)->indexOf(n);
                           // Focusing a node does not change the marks of others.
                           if (t->selectionMode() == QAbstractItemView::SingleSelection) {
                               t->setCurrentIndex(i);
                           } else {
                               t->selectionModel()->setCurrentIndex(i,
                                                                    QItemSelectionModel::NoUpdate);
                           }
                           t->scrollTo(i);
                       },
                       [](Ihandle* ih, int) -> std::optional<std::string> {
                           return std::to_string(data(ih)->current);
                       },
                       AttrNoStore});
        attr("TOPITEM", {[](Ihandle* ih, const char* v, int) {
                             const int id = v ? parseInt(v).value_or(-1) : -1;
                             if (node(ih, id)) {
                                 showPending(ih);
                                 view(ih)->scrollTo(model(ih)->indexOf(node(ih, id)),
                                                    QAbstractItemView::PositionAtTop);
                             }
                         },
                         nullptr, AttrNoStore});
        attr("DELNODE", {[](Ihandle* ih, const char* v, int id) {
                             std::string s = v ? v : "";
                             if (s == "ALL") {
                                 removeRange(ih, 0, count(ih));
                                 return;
                             }
                             if (s == "MARKED") {
                                 for (int i = count(ih) - 1; i >= 0; --i)
                                     if (node(ih, i) && isMarked(ih, node(ih, i)))
                                         removeRange(ih, i, subtreeEnd(ih, i));
                                 return;
                             }
                             int ref = idArg(ih, id);
                             if (!node(ih, ref)) return;
                             if (s == "SELECTED") removeRange(ih, ref, subtreeEnd(ih, ref));
                             if (s == "CHILDREN") removeRange(ih, ref + 1, subtreeEnd(ih, ref));
                         },
                         nullptr, AttrIndexed | AttrNoStore});
        auto images = [](int which) {
            return AttrDef{[which](Ihandle* ih, const char* v, int) {
                data(ih)->defaultImage[which] = v ? v : "";
                view(ih)->viewport()->update();
            }};
        };
        attr("IMAGELEAF", images(0));
        attr("IMAGEBRANCHCOLLAPSED", images(1));
        attr("IMAGEBRANCHEXPANDED", images(2));
        attr("HIDEBUTTONS", {[](Ihandle* ih, const char* v, int) {
                 view(ih)->setRootIsDecorated(!(v && isYes(v)));
             }});
        attr("HIDELINES", {});
        attr("BORDER", {[](Ihandle* ih, const char* v, int) {
                 view(ih)->setFrameShape(v && isNo(v) ? QFrame::NoFrame : QFrame::StyledPanel);
             }});
        attr("HLCOLOR", {[](Ihandle* ih, const char* v, int) {
                 auto c = v ? parseColor(v) : std::nullopt;
                 QPalette p = view(ih)->palette();
                 p.setColor(QPalette::Highlight,
                            c ? *c : QApplication::palette().color(QPalette::Highlight));
                 view(ih)->setPalette(p);
             }});
        attr("ADDEXPANDED", {nullptr, nullptr, AttrNone, "YES"});
        attr("SHOWDRAGDROP", {});
        attr("INDENTATION", {[](Ihandle* ih, const char* v, int) {
                 if (auto n = v ? parseInt(v) : std::nullopt) view(ih)->setIndentation(*n);
             }});
    }
    int convertXYToPos(Ihandle* ih, int x, int y) override
    {
        showPending(ih);
        auto* t = view(ih);
        QPoint p = t->viewport()->mapFrom(t, QPoint(x, y));
        QModelIndex i = t->indexAt(p);
        return i.isValid() ? idOfNode(ih, TreeModel::nodeOf(i)) : -1;
    }
    void create(Ihandle* ih) override
    {
        auto* t = new TreeWidget;
        t->setHeaderHidden(true);
        t->setSelectionMode(QAbstractItemView::SingleSelection);
        t->setExpandsOnDoubleClick(true);
        t->setEditTriggers(QAbstractItemView::NoEditTriggers);
        // Rows share one height: placing a row then needs no measure of
        // every title above it.
        t->setUniformRowHeights(true);
        auto d = std::make_unique<TreeData>();
        auto* m = new TreeModel(t);
        d->model = m;
        ih->data = std::move(d);
        t->setModel(m);
        bindNative(ih, t);
        commonWidgetClass().findAttr("EXPAND", nullptr)->set(ih, nullptr, -1);
        insertNode(ih, 0, 0, -1, true, "");
        data(ih)->lastAdded = -1;

        auto idOf = [ih](const QModelIndex& i) {
            return i.isValid() ? idOfNode(ih, TreeModel::nodeOf(i)) : -1;
        };
        QObject::connect(t->selectionModel(), &QItemSelectionModel::currentChanged, t,
                         [ih, idOf](const QModelIndex& now, const QModelIndex& old) {
                             if (!IsAlive(ih) || detail::applyingFromCode()) return;
                             int n = idOf(now);
                             int o = idOf(old);
                             data(ih)->current = n;
                             using Sig = int(Ihandle*, int, int);
                             if (o >= 0) fire<Sig>(ih, "SELECTION_CB", ih, o, 0);
                             if (n >= 0 && IsAlive(ih)) fire<Sig>(ih, "SELECTION_CB", ih, n, 1);
                         });
        QObject::connect(t->selectionModel(), &QItemSelectionModel::selectionChanged, t, [ih, t] {
            if (!IsAlive(ih) || detail::applyingFromCode()) return;
            if (t->selectionMode() != QAbstractItemView::ExtendedSelection) return;
            std::unordered_set<const Node*> marked;
            for (const QModelIndex& i : t->selectionModel()->selectedIndexes())
                marked.insert(TreeModel::nodeOf(i));
            std::vector<int> ids;
            for (int i = 0; i < count(ih) && ids.size() < marked.size(); ++i)
                if (marked.count(node(ih, i))) ids.push_back(i);
            if (ids.size() > 1)
                fire<int(Ihandle*, int*, int)>(ih, "MULTISELECTION_CB", ih, ids.data(),
                                               static_cast<int>(ids.size()));
        });
        QObject::connect(t, &QAbstractItemView::activated, t, [ih, idOf](const QModelIndex& i) {
            if (!IsAlive(ih)) return;
            int id = idOf(i);
            Node* n = node(ih, id);
            if (!n) return;
            fire<int(Ihandle*, int)>(ih, n->branch ? "EXECUTEBRANCH_CB" : "EXECUTELEAF_CB", ih, id);
        });
        auto toggled = [ih, idOf](bool open) {
            return [ih, idOf, open](const QModelIndex& i) {
                if (!IsAlive(ih) || !i.isValid()) return;
                Node* n = TreeModel::nodeOf(i);
                if (n->expanded != open) {
                    n->expanded = open;
                    model(ih)->changed(n);
                }
                if (detail::applyingFromCode()) return;
                fire<int(Ihandle*, int)>(ih, open ? "BRANCHOPEN_CB" : "BRANCHCLOSE_CB", ih,
                                         idOf(i));
            };
        };
        QObject::connect(t, &QTreeView::expanded, t, toggled(true));
        QObject::connect(t, &QTreeView::collapsed, t, toggled(false));
        t->setContextMenuPolicy(Qt::CustomContextMenu);
        QObject::connect(t, &QWidget::customContextMenuRequested, t,
                         [ih, t, idOf](const QPoint& p) {
                             if (!IsAlive(ih)) return;
                             QModelIndex i = t->indexAt(p);
                             if (i.isValid())
                                 fire<int(Ihandle*, int)>(ih, "RIGHTCLICK_CB", ih, idOf(i));
                         });
    }
};

} // namespace

void detail::registerTree()
{
    registerClass(std::make_unique<TreeClass>());
}

Ihandle* Tree()
{
    return Create("tree");
}

int TreeSetUserId(Ihandle* ih, int id, void* userid)
{
    if (!IsAlive(ih) || ih->cls.name() != "tree") return 0;
    Node* n = node(ih, id);
    if (!n) return 0;
    if (n->userId == userid) return 1;
    n->userId = userid;
    data(ih)->users[static_cast<std::size_t>(id)] = userid;
    if (!n->title && data(ih)->titleSource) model(ih)->changed(n);
    return 1;
}

void* TreeGetUserId(Ihandle* ih, int id)
{
    if (!IsAlive(ih) || ih->cls.name() != "tree") return nullptr;
    Node* n = node(ih, id);
    return n ? n->userId : nullptr;
}

int TreeGetId(Ihandle* ih, void* userid)
{
    if (!IsAlive(ih) || ih->cls.name() != "tree" || !userid) return -1;
    auto& users = data(ih)->users;
    for (std::size_t i = 0; i < users.size(); ++i)
        if (users[i] == userid) return static_cast<int>(i);
    return -1;
}

void TreeSetTitleSource(Ihandle* ih, std::function<std::string(void*)> source)
{
    if (!IsAlive(ih) || ih->cls.name() != "tree") return;
    data(ih)->titleSource = std::move(source);
}

std::vector<void*> TreeGetUserIds(Ihandle* ih)
{
    if (!IsAlive(ih) || ih->cls.name() != "tree") return {};
    auto& users = data(ih)->users;
    std::vector<void*> ids(users.size());
    for (std::size_t i = 0; i < ids.size(); ++i)
        ids[i] = users[i];
    return ids;
}

} // namespace iup
