// The tree element: nodes numbered depth-first from 0, kept in a preorder
// vector beside the Qt items so that id lookups stay O(1).
#include "toolkit/internal.h"

#include <QApplication>
#include <QHeaderView>
#include <QTreeWidget>

namespace iup {

namespace {

struct Node
{
    std::string title;
    bool branch = false;
    int depth = 0;
    void* userId = nullptr;
    std::map<std::string, std::string, std::less<>> attrs; // COLOR, IMAGE, USERDATA ...
    QTreeWidgetItem* item = nullptr;                       // owned by the Qt tree
};

class TreeData : public ElementData
{
public:
    std::vector<std::unique_ptr<Node>> nodes; // preorder
    int lastAdded = -1;
    int current = -1;
};

class TreeWidget : public QTreeWidget
{
public:
    using QTreeWidget::QTreeWidget;
};

TreeData* data(Ihandle* ih)
{
    return ih->dataAs<TreeData>();
}
QTreeWidget* view(Ihandle* ih)
{
    return static_cast<QTreeWidget*>(ih->widget());
}
int count(Ihandle* ih)
{
    return static_cast<int>(data(ih)->nodes.size());
}
Node* node(Ihandle* ih, int id)
{
    auto& n = data(ih)->nodes;
    return id >= 0 && id < static_cast<int>(n.size()) ? n[id].get() : nullptr;
}

int idOfItem(Ihandle* ih, const QTreeWidgetItem* item)
{
    auto& n = data(ih)->nodes;
    for (std::size_t i = 0; i < n.size(); ++i)
        if (n[i]->item == item) return static_cast<int>(i);
    return -1;
}

// The end (exclusive) of id's subtree.
int subtreeEnd(Ihandle* ih, int id)
{
    auto& n = data(ih)->nodes;
    int d = n[id]->depth;
    int e = id + 1;
    while (e < static_cast<int>(n.size()) && n[e]->depth > d)
        ++e;
    return e;
}

int parentOf(Ihandle* ih, int id)
{
    auto& n = data(ih)->nodes;
    if (id <= 0 || id >= static_cast<int>(n.size())) return -1;
    int d = n[id]->depth;
    for (int i = id - 1; i >= 0; --i)
        if (n[i]->depth < d) return i;
    return -1;
}

std::vector<int> childrenOf(Ihandle* ih, int id)
{
    std::vector<int> r;
    auto& n = data(ih)->nodes;
    int end = subtreeEnd(ih, id);
    for (int i = id + 1; i < end; ++i)
        if (n[i]->depth == n[id]->depth + 1) r.push_back(i);
    return r;
}

void look(Ihandle* ih, int id)
{
    Node* n = node(ih, id);
    if (!n || !n->item) return;
    QTreeWidgetItem* it = n->item;
    it->setText(0, QString::fromStdString(n->title));
    auto get = [&](const char* name) -> const std::string* {
        auto f = n->attrs.find(name);
        return f == n->attrs.end() ? nullptr : &f->second;
    };
    if (auto c = get("COLOR")) {
        if (auto col = parseColor(*c)) it->setForeground(0, *col);
    } else {
        it->setData(0, Qt::ForegroundRole, QVariant());
    }
    QFont f = view(ih)->font();
    if (auto tf = get("TITLEFONT")) {
        if (auto pf = parseFont(*tf)) f = *pf;
    }
    if (auto st = get("TITLEFONTSTYLE")) {
        f.setBold(st->find("Bold") != std::string::npos);
        f.setItalic(st->find("Italic") != std::string::npos);
    }
    if (get("TITLEFONT") || get("TITLEFONTSTYLE")) {
        it->setFont(0, f);
    } else {
        it->setData(0, Qt::FontRole, QVariant());
    }
    std::string image;
    bool open = it->isExpanded();
    if (auto e = get("IMAGEEXPANDED"); e && n->branch && open) {
        image = *e;
    } else if (auto i = get("IMAGE")) {
        image = *i;
    } else {
        const char* def = !n->branch ? "IMAGELEAF"
                          : open     ? "IMAGEBRANCHEXPANDED"
                                     : "IMAGEBRANCHCOLLAPSED";
        if (auto d = ih->stored(def)) image = *d;
    }
    it->setIcon(0, image.empty() ? QIcon() : QIcon(pixmapForName(image)));
    if (n->branch) it->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
}

// Inserts a node at preorder position pos with the given depth.
int insertNode(Ihandle* ih, int pos, int depth, bool branch, const char* title)
{
    auto* d = data(ih);
    auto n = std::make_unique<Node>();
    n->title = title ? title : "";
    n->branch = branch;
    n->depth = depth;
    n->item = new QTreeWidgetItem;
    Node* raw = n.get();
    d->nodes.insert(d->nodes.begin() + pos, std::move(n));
    // its Qt place: the index among the parent's children
    int parent = parentOf(ih, pos);
    int index = 0;
    for (int i = (parent < 0 ? 0 : parent + 1); i < pos; ++i)
        if (d->nodes[i]->depth == depth) ++index;
    {
        detail::FromCode guard;
        if (parent < 0) {
            view(ih)->insertTopLevelItem(index, raw->item);
        } else {
            d->nodes[parent]->item->insertChild(index, raw->item);
            auto ae = ih->stored("ADDEXPANDED");
            if (!ae || isYes(*ae)) d->nodes[parent]->item->setExpanded(true);
            look(ih, parent);
        }
    }
    look(ih, pos);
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
        if (ref == -1 || d->nodes.empty()) insertNode(ih, 0, 0, branch, title);
        return;
    }
    Node* r = node(ih, ref);
    if (!r) return;
    if (insert) {
        insertNode(ih, subtreeEnd(ih, ref), r->depth, branch, title);
    } else if (r->branch) {
        insertNode(ih, ref + 1, r->depth + 1, branch, title);
    } else {
        insertNode(ih, ref + 1, r->depth, branch, title);
    }
}

void removeRange(Ihandle* ih, int from, int to)
{
    auto* d = data(ih);
    if (from >= to) return;
    std::vector<void*> removed;
    {
        detail::FromCode guard;
        // top nodes of the range take their subtrees with them
        for (int i = to - 1; i >= from; --i)
            removed.push_back(d->nodes[i]->userId);
        int minDepth = d->nodes[from]->depth;
        for (int i = from; i < to; ++i)
            if (d->nodes[i]->depth == minDepth) delete d->nodes[i]->item;
        d->nodes.erase(d->nodes.begin() + from, d->nodes.begin() + to);
    }
    if (d->current >= to) {
        d->current -= to - from;
    } else if (d->current >= from) {
        d->current = view(ih)->currentItem() ? idOfItem(ih, view(ih)->currentItem()) : -1;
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

// A node attribute kept per node (moves with it).
AttrDef nodeAttr(const char* name)
{
    std::string n = name;
    return AttrDef{[n](Ihandle* ih, const char* v, int id) {
                       Node* nd = node(ih, idArg(ih, id));
                       if (!nd) return;
                       if (v) {
                           nd->attrs[n] = v;
                       } else {
                           nd->attrs.erase(n);
                       }
                       look(ih, idArg(ih, id));
                   },
                   [n](Ihandle* ih, int id) -> std::optional<std::string> {
                       Node* nd = node(ih, idArg(ih, id));
                       if (!nd) return std::string();
                       auto f = nd->attrs.find(n);
                       return f == nd->attrs.end() ? std::string() : f->second;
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

void setMarked(Ihandle* ih, int id, bool on)
{
    if (Node* n = node(ih, id)) n->item->setSelected(on);
}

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
                  auto& n = data(ih)->nodes;
                  if (!want && n.size() == 1) removeRange(ih, 0, 1);
                  if (want && n.empty())
                      insertNode(ih, 0, 0, true,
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
                           n->title = v ? v : "";
                           look(ih, id < 0 ? 0 : id);
                       },
                       [](Ihandle* ih, int id) -> std::optional<std::string> {
                           Node* n = node(ih, id < 0 ? 0 : id);
                           if (!n) return std::string();
                           return n->title;
                       },
                       AttrIndexed | AttrNoStore});
        for (const char* n :
             {"COLOR", "TITLEFONT", "TITLEFONTSTYLE", "IMAGE", "IMAGEEXPANDED", "USERDATA", "TIP"})
            attr(n, nodeAttr(n));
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
                           Node* n = node(ih, idArg(ih, id));
                           if (!n || !n->branch) return;
                           n->item->setExpanded(v && std::string_view(v) == "EXPANDED");
                           look(ih, idArg(ih, id));
                       },
                       [](Ihandle* ih, int id) -> std::optional<std::string> {
                           Node* n = node(ih, idArg(ih, id));
                           if (!n || !n->branch) return std::string();
                           return n->item->isExpanded() ? "EXPANDED" : "COLLAPSED";
                       },
                       AttrIndexed | AttrNoStore});
        attr("EXPANDALL", {[](Ihandle* ih, const char* v, int) {
                               bool open = v && isYes(v);
                               for (int i = 0; i < count(ih); ++i) {
                                   Node* n = node(ih, i);
                                   if (n->branch) n->item->setExpanded(open);
                                   look(ih, i);
                               }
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
                            return n && n->item->isSelected() ? "YES" : "NO";
                        },
                        AttrIndexed | AttrNoStore});
        attr("MARKEDNODES", {[](Ihandle* ih, const char* v, int) {
                                 std::string s = v ? v : "";
                                 for (int i = 0; i < count(ih); ++i)
                                     setMarked(ih, i,
                                               i < static_cast<int>(s.size()) && s[i] == '+');
                             },
                             [](Ihandle* ih, int) -> std::optional<std::string> {
                                 std::string s;
                                 for (int i = 0; i < count(ih); ++i)
                                     s += node(ih, i)->item->isSelected() ? '+' : '-';
                                 return s;
                             },
                             AttrNoStore});
        attr("MARK", {[](Ihandle* ih, const char* v, int) {
                          std::string s = v ? v : "";
                          for (int i = 0; i < count(ih); ++i) {
                              QTreeWidgetItem* it = node(ih, i)->item;
                              if (s == "CLEARALL") it->setSelected(false);
                              if (s == "MARKALL") it->setSelected(true);
                              if (s == "INVERTALL") it->setSelected(!it->isSelected());
                          }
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
                           Node* n = node(ih, id);
                           if (!n) return;
                           data(ih)->current = id;
                           auto* t = view(ih);
                           auto mode = t->selectionMode();
                           // Focusing a node does not change the marks of others.
                           if (mode == QAbstractItemView::SingleSelection) {
                               t->setCurrentItem(n->item);
                           } else {
                               t->setCurrentItem(n->item, 0, QItemSelectionModel::NoUpdate);
                           }
                           t->scrollToItem(n->item);
                       },
                       [](Ihandle* ih, int) -> std::optional<std::string> {
                           return std::to_string(data(ih)->current);
                       },
                       AttrNoStore});
        attr("TOPITEM", {[](Ihandle* ih, const char* v, int) {
                             if (Node* n = node(ih, v ? parseInt(v).value_or(-1) : -1))
                                 view(ih)->scrollToItem(n->item, QAbstractItemView::PositionAtTop);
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
                                     if (node(ih, i) && node(ih, i)->item->isSelected())
                                         removeRange(ih, i, subtreeEnd(ih, i));
                                 return;
                             }
                             int ref = idArg(ih, id);
                             if (!node(ih, ref)) return;
                             if (s == "SELECTED") removeRange(ih, ref, subtreeEnd(ih, ref));
                             if (s == "CHILDREN") removeRange(ih, ref + 1, subtreeEnd(ih, ref));
                         },
                         nullptr, AttrIndexed | AttrNoStore});
        auto images = [](Ihandle* ih, const char*, int) {
            for (int i = 0; i < count(ih); ++i)
                look(ih, i);
        };
        attr("IMAGELEAF", {images});
        attr("IMAGEBRANCHCOLLAPSED", {images});
        attr("IMAGEBRANCHEXPANDED", {images});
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
        auto* t = view(ih);
        QPoint p = t->viewport()->mapFrom(t, QPoint(x, y));
        QTreeWidgetItem* it = t->itemAt(p);
        return it ? idOfItem(ih, it) : -1;
    }
    void create(Ihandle* ih) override
    {
        auto* t = new TreeWidget;
        t->setHeaderHidden(true);
        t->setColumnCount(1);
        t->setSelectionMode(QAbstractItemView::SingleSelection);
        t->setExpandsOnDoubleClick(true);
        ih->data = std::make_unique<TreeData>();
        bindNative(ih, t);
        commonWidgetClass().findAttr("EXPAND", nullptr)->set(ih, nullptr, -1);
        insertNode(ih, 0, 0, true, "");
        data(ih)->lastAdded = -1;

        QObject::connect(t, &QTreeWidget::currentItemChanged, t,
                         [ih](QTreeWidgetItem* now, QTreeWidgetItem* old) {
                             if (!IsAlive(ih) || detail::applyingFromCode()) return;
                             int n = now ? idOfItem(ih, now) : -1;
                             int o = old ? idOfItem(ih, old) : -1;
                             data(ih)->current = n;
                             using Sig = int(Ihandle*, int, int);
                             if (o >= 0) fire<Sig>(ih, "SELECTION_CB", ih, o, 0);
                             if (n >= 0 && IsAlive(ih)) fire<Sig>(ih, "SELECTION_CB", ih, n, 1);
                         });
        QObject::connect(t, &QTreeWidget::itemSelectionChanged, t, [ih, t] {
            if (!IsAlive(ih) || detail::applyingFromCode()) return;
            if (t->selectionMode() != QAbstractItemView::ExtendedSelection) return;
            std::vector<int> ids;
            for (int i = 0; i < count(ih); ++i)
                if (node(ih, i)->item->isSelected()) ids.push_back(i);
            if (ids.size() > 1)
                fire<int(Ihandle*, int*, int)>(ih, "MULTISELECTION_CB", ih, ids.data(),
                                               static_cast<int>(ids.size()));
        });
        QObject::connect(t, &QTreeWidget::itemActivated, t, [ih](QTreeWidgetItem* it, int) {
            if (!IsAlive(ih)) return;
            int id = idOfItem(ih, it);
            Node* n = node(ih, id);
            if (!n) return;
            fire<int(Ihandle*, int)>(ih, n->branch ? "EXECUTEBRANCH_CB" : "EXECUTELEAF_CB", ih, id);
        });
        QObject::connect(t, &QTreeWidget::itemExpanded, t, [ih](QTreeWidgetItem* it) {
            if (!IsAlive(ih)) return;
            int id = idOfItem(ih, it);
            look(ih, id);
            if (!detail::applyingFromCode()) fire<int(Ihandle*, int)>(ih, "BRANCHOPEN_CB", ih, id);
        });
        QObject::connect(t, &QTreeWidget::itemCollapsed, t, [ih](QTreeWidgetItem* it) {
            if (!IsAlive(ih)) return;
            int id = idOfItem(ih, it);
            look(ih, id);
            if (!detail::applyingFromCode()) fire<int(Ihandle*, int)>(ih, "BRANCHCLOSE_CB", ih, id);
        });
        t->setContextMenuPolicy(Qt::CustomContextMenu);
        QObject::connect(t, &QWidget::customContextMenuRequested, t, [ih, t](const QPoint& p) {
            if (!IsAlive(ih)) return;
            QTreeWidgetItem* it = t->itemAt(p);
            if (it) fire<int(Ihandle*, int)>(ih, "RIGHTCLICK_CB", ih, idOfItem(ih, it));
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
    n->userId = userid;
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
    for (int i = 0; i < count(ih); ++i)
        if (node(ih, i)->userId == userid) return i;
    return -1;
}

} // namespace iup
