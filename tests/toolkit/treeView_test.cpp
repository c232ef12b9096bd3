// What the tree's view shows: nodes added are built off the view and shown
// together, in id order, with their looks and expansion.
#include "fixture.h"

#include <QAbstractItemModel>
#include <QAbstractItemModelTester>
#include <QIcon>
#include <QTreeView>

#include <functional>
#include <random>

using namespace iup;

namespace {

QTreeView* viewOf(Ihandle* t)
{
    return static_cast<QTreeView*>(widgetOf(t));
}

// "title@depth" for every node in id order.
std::string shape(Ihandle* t)
{
    std::string r;
    for (int i = 0; i < GetInt(t, "COUNT"); ++i) {
        if (!r.empty()) r += " ";
        r += GetAttributeId(t, "TITLE", i) + "@" + GetAttributeId(t, "DEPTH", i);
    }
    return r;
}

// The same, read from the view's rows depth-first.
void walk(const QAbstractItemModel* m, const QModelIndex& parent, int depth, std::string& r)
{
    for (int row = 0; row < m->rowCount(parent); ++row) {
        QModelIndex i = m->index(row, 0, parent);
        if (!r.empty()) r += " ";
        r += i.data().toString().toStdString() + "@" + std::to_string(depth);
        walk(m, i, depth + 1, r);
    }
}
std::string viewShape(Ihandle* t)
{
    std::string r;
    walk(viewOf(t)->model(), {}, 0, r);
    return r;
}

QModelIndex indexOfTitle(Ihandle* t, const QString& title)
{
    const QAbstractItemModel* m = viewOf(t)->model();
    QModelIndexList found =
        m->match(m->index(0, 0), Qt::DisplayRole, title, 1, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? QModelIndex() : found.first();
}

// A one-pixel image of one colour under a handle name.
void pixelImage(const char* name, const char* colour)
{
    const unsigned char pixel = 0;
    Ihandle* image = Image(1, 1, &pixel);
    SetAttribute(image, "0", colour);
    SetHandle(name, image);
}

QColor iconColour(const QModelIndex& i)
{
    return i.data(Qt::DecorationRole).value<QIcon>().pixmap(1, 1).toImage().pixelColor(0, 0);
}

class TreeView : public ToolkitTest
{
protected:
    void SetUp() override
    {
        ToolkitTest::SetUp();
        pixelImage("IMG_closed", "0 0 255");
        pixelImage("IMG_open", "0 255 0");
        t = Tree();
        SetAttribute(t, "TITLE", "module");
        showDialog(t);
        Flush();
        QObject::connect(viewOf(t)->model(), &QAbstractItemModel::rowsInserted,
                         [this] { ++insertions; });
    }
    Ihandle* t = nullptr;
    int insertions = 0;
};

} // namespace

// The outline's way of filling a tree: each declaration the first child of
// its parent, last one first. The view hears of all of it at once.
TEST_F(TreeView, FilledSubtreeReachesTheViewInOneInsertion)
{
    constexpr int decls = 300;
    for (int d = decls - 1; d >= 0; --d) {
        SetAttribute(t, "ADDBRANCH0", ("f" + std::to_string(d)).c_str());
        const int id = GetInt(t, "LASTADDNODE");
        SetAttributeId(t, "IMAGE", id, "IMG_closed");
        SetAttributeId(t, "IMAGEEXPANDED", id, "IMG_open");
        SetAttributeId(t, "COLOR", id, "255 0 0");
        for (int c = 1; c >= 0; --c)
            SetAttributeId(t, "ADDLEAF", id,
                           ("f" + std::to_string(d) + "." + std::to_string(c)).c_str());
    }
    // Ids, titles and looks are there at once; the view has not heard yet.
    EXPECT_EQ(GetInt(t, "COUNT"), 1 + decls * 3);
    EXPECT_EQ(GetAttributeId(t, "TITLE", 1), "f0");
    EXPECT_EQ(GetAttributeId(t, "TITLE", 2), "f0.0");
    EXPECT_EQ(GetAttributeId(t, "STATE", 1), "EXPANDED");
    EXPECT_EQ(insertions, 0);

    Flush();
    EXPECT_EQ(insertions, 1);
    EXPECT_EQ(viewShape(t), shape(t));
    QModelIndex f7 = indexOfTitle(t, "f7");
    ASSERT_TRUE(f7.isValid());
    EXPECT_TRUE(viewOf(t)->isExpanded(f7));
    EXPECT_TRUE(viewOf(t)->isExpanded(viewOf(t)->model()->index(0, 0)));
    EXPECT_EQ(f7.data(Qt::ForegroundRole).value<QColor>(), QColor(255, 0, 0));
    EXPECT_EQ(iconColour(f7), QColor(0, 255, 0));

    // Closed by the user: the state, the callback and the image follow.
    std::vector<int> closed;
    SetCallback(t, "BRANCHCLOSE_CB", [&](Ihandle*, int id) {
        closed.push_back(id);
        return DEFAULT;
    });
    viewOf(t)->collapse(f7);
    const int id7 = 1 + 7 * 3;
    EXPECT_EQ(closed, std::vector<int>{id7});
    EXPECT_EQ(GetAttributeId(t, "STATE", id7), "COLLAPSED");
    EXPECT_EQ(iconColour(f7), QColor(0, 0, 255));
}

// Nodes come and go, near shown ones and near new ones, before the view has
// heard of them; what it shows in the end is the tree by its ids.
TEST_F(TreeView, ChangesBeforeTheViewHearsEndInTheSameShape)
{
    SetAttribute(t, "ADDLEAF0", "c");
    SetAttribute(t, "ADDLEAF0", "a");
    Flush();
    ASSERT_EQ(viewShape(t), "module@0 a@1 c@1");
    SetAttribute(t, "ADDLEAF1", "b");        // between shown a and c
    SetAttribute(t, "INSERTBRANCH3", "d");   // after c
    SetAttribute(t, "ADDLEAF4", "d1");       // inside the new branch
    SetAttribute(t, "DELNODE3", "SELECTED"); // shown c goes
    SetAttribute(t, "ADDLEAF2", "gone");
    SetAttribute(t, "DELNODE3", "SELECTED"); // a new node goes before it is shown
    EXPECT_EQ(shape(t), "module@0 a@1 b@1 d@1 d1@2");
    Flush();
    EXPECT_EQ(viewShape(t), shape(t));
    SetAttribute(t, "DELNODE0", "CHILDREN");
    Flush();
    EXPECT_EQ(viewShape(t), "module@0");
}

// Attributes that work on the view show what is pending first.
TEST_F(TreeView, ViewAttributesSeeNodesAddedInTheSameTurn)
{
    SetAttribute(t, "ADDLEAF0", "x");
    SetAttribute(t, "ADDLEAF1", "y");
    SetAttribute(t, "VALUE", "2");
    EXPECT_EQ(viewOf(t)->currentIndex().data().toString(), "y");
    SetAttribute(t, "ADDLEAF2", "z");
    SetAttribute(t, "MARKED3", "YES");
    EXPECT_EQ(GetAttribute(t, "MARKED3"), "YES");
    EXPECT_EQ(viewShape(t), "module@0 x@1 y@1 z@1");
}

// A leaf taken out and a leaf put in its place in one turn (an edited line's
// declaration) keeps the row: the view hears of a changed row, not of a
// removal and an insertion. Anything else changes the rows.
TEST_F(TreeView, ALeafReplacedInPlaceKeepsItsRow)
{
    for (const char* n : {"c", "b", "a"})
        SetAttribute(t, "ADDLEAF0", n);
    SetAttribute(t, "ADDBRANCH3", "d");
    SetAttribute(t, "ADDLEAF4", "d1");
    Flush();
    ASSERT_EQ(viewShape(t), "module@0 a@1 b@1 c@1 d@1 d1@2");
    int removals = 0, changes = 0;
    QObject::connect(viewOf(t)->model(), &QAbstractItemModel::rowsRemoved, [&] { ++removals; });
    QObject::connect(viewOf(t)->model(), &QAbstractItemModel::dataChanged, [&] { ++changes; });
    const int inserted = insertions;

    SetAttribute(t, "DELNODE2", "SELECTED");
    SetAttribute(t, "ADDLEAF1", "b2");
    SetAttributeId(t, "COLOR", 2, "0 0 255");
    SetAttribute(t, "MARKED2", "YES");
    EXPECT_EQ(viewShape(t), "module@0 a@1 b2@1 c@1 d@1 d1@2");
    EXPECT_EQ(GetAttribute(t, "MARKED2"), "YES") << "the mark reaches the node put in place";
    EXPECT_EQ(removals, 0);
    EXPECT_EQ(insertions, inserted);
    EXPECT_GT(changes, 0);
    EXPECT_EQ(indexOfTitle(t, "b2").data(Qt::ForegroundRole).value<QColor>(), QColor(0, 0, 255));
    EXPECT_TRUE(viewOf(t)->isExpanded(indexOfTitle(t, "d")));

    // A branch in a leaf's place, and two leaves for one, change the rows.
    SetAttribute(t, "DELNODE3", "SELECTED");
    SetAttribute(t, "INSERTBRANCH2", "c2");
    SetAttribute(t, "DELNODE1", "SELECTED");
    SetAttribute(t, "ADDLEAF0", "a2");
    SetAttribute(t, "ADDLEAF1", "a3");
    Flush();
    EXPECT_EQ(viewShape(t), shape(t));
    EXPECT_EQ(shape(t), "module@0 a2@1 a3@1 b2@1 c2@1 d@1 d1@2");
    EXPECT_GT(removals, 0);
    EXPECT_GT(insertions, inserted);
}

// The outline swaps a line's nested declarations link by link, the innermost
// first, beside a run of siblings and a leaf put in a gone leaf's place. The
// chain leaves the view in one removal with its top, its links' indexes go,
// and the rows the view holds stay the model's all along.
TEST_F(TreeView, ANestedChainTakenOutLinkByLinkLeavesWithItsTop)
{
    QAbstractItemModelTester checked(viewOf(t)->model(),
                                     QAbstractItemModelTester::FailureReportingMode::Fatal);
    SetAttribute(t, "ADDBRANCH0", "a");
    SetAttribute(t, "ADDBRANCH1", "c0");
    for (int i = 1; i < 4; ++i)
        SetAttributeId(t, "ADDBRANCH", i + 1, ("c" + std::to_string(i)).c_str());
    SetAttribute(t, "INSERTLEAF1", "s1");
    SetAttribute(t, "INSERTLEAF6", "s2");
    SetAttribute(t, "INSERTLEAF7", "s3");
    SetAttribute(t, "INSERTLEAF8", "z");
    Flush();
    ASSERT_EQ(viewShape(t), "module@0 a@1 c0@2 c1@3 c2@4 c3@5 s1@1 s2@1 s3@1 z@1");
    const QPersistentModelIndex link(indexOfTitle(t, "c2"));
    const QPersistentModelIndex z(indexOfTitle(t, "z"));
    int removals = 0;
    QObject::connect(viewOf(t)->model(), &QAbstractItemModel::rowsRemoved, [&] { ++removals; });

    for (int id = 5; id >= 2; --id)
        SetAttributeId(t, "DELNODE", id, "SELECTED");
    for (int id = 4; id >= 2; --id)
        SetAttributeId(t, "DELNODE", id, "SELECTED");
    SetAttribute(t, "INSERTLEAF1", "t");
    SetAttribute(t, "ADDBRANCH1", "n0");
    SetAttribute(t, "ADDLEAF2", "n1");
    EXPECT_EQ(shape(t), "module@0 a@1 n0@2 n1@3 t@1 z@1");
    Flush();
    EXPECT_EQ(viewShape(t), shape(t));
    EXPECT_EQ(removals, 2) << "the chain's top and the run s2 s3; t takes s1's row";
    EXPECT_FALSE(link.isValid());
    ASSERT_TRUE(z.isValid());
    EXPECT_EQ(z.row(), 2);
    EXPECT_EQ(viewOf(t)->model()->parent(z), viewOf(t)->model()->index(0, 0));

    // The focused node taken out after a chain: the view hears of both at once.
    SetAttribute(t, "VALUE", "4");
    SetAttribute(t, "DELNODE3", "SELECTED");
    SetAttribute(t, "DELNODE2", "SELECTED");
    SetAttribute(t, "DELNODE2", "SELECTED");
    EXPECT_EQ(viewShape(t), "module@0 a@1 z@1");
    EXPECT_EQ(viewShape(t), shape(t));
}

// Random additions and deletions, a few per turn, sometimes with a look at
// the view in between: after each turn the view shows the tree by its ids,
// with every branch open as its STATE says.
TEST_F(TreeView, RandomEditsKeepTheViewInStep)
{
    std::mt19937 random(20240610);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    int made = 0;
    for (int turn = 0; turn < 300; ++turn) {
        for (int op = pick(6); op >= 0; --op) {
            const int count = GetInt(t, "COUNT");
            const int id = pick(count);
            const std::string title = "n" + std::to_string(made++);
            switch (pick(5)) {
            case 0:
                SetAttributeId(t, "ADDLEAF", id, title.c_str());
                break;
            case 1:
                SetAttributeId(t, "ADDBRANCH", id, title.c_str());
                break;
            case 2:
                if (id > 0) SetAttributeId(t, "INSERTLEAF", id, title.c_str());
                break;
            default:
                if (id > 0) SetAttributeId(t, "DELNODE", id, "SELECTED");
                break;
            }
            if (pick(10) == 0) SetAttributeId(t, "MARKED", pick(GetInt(t, "COUNT")), "YES");
        }
        Flush();
        ASSERT_EQ(viewShape(t), shape(t)) << "turn " << turn;
        const QAbstractItemModel* m = viewOf(t)->model();
        std::function<void(const QModelIndex&, int&)> expansions = [&](const QModelIndex& i,
                                                                       int& id) {
            if (i.isValid()) {
                if (GetAttributeId(t, "KIND", id) == "BRANCH" && m->rowCount(i) > 0) {
                    ASSERT_EQ(viewOf(t)->isExpanded(i),
                              GetAttributeId(t, "STATE", id) == "EXPANDED")
                        << "turn " << turn << " id " << id;
                }
                ++id;
            }
            for (int r = 0; r < m->rowCount(i); ++r)
                expansions(m->index(r, 0, i), id);
        };
        int id = 0;
        expansions({}, id);
    }
}

// Titles read through the title source: a node given none shows and reads the
// source's text for its user id, a title of its own wins until it is set back to
// the source's text, and a new user id is read again. Looks shared by nodes stay
// each node's own when one of them changes.
TEST_F(TreeView, TitlesReadThroughTheSourceUnlessANodeHasItsOwn)
{
    std::string names[] = {"alpha", "beta", "gamma"};
    TreeSetTitleSource(t, [](void* u) { return *static_cast<std::string*>(u) + "!"; });
    for (int i = 0; i < 3; ++i) {
        SetAttribute(t, "ADDLEAF0", "");
        TreeSetUserId(t, GetInt(t, "LASTADDNODE"), &names[i]);
        SetAttributeId(t, "COLOR", GetInt(t, "LASTADDNODE"), "255 0 0");
    }
    Flush();
    EXPECT_EQ(shape(t), "module@0 gamma!@1 beta!@1 alpha!@1");
    EXPECT_EQ(viewShape(t), shape(t));

    SetAttributeId(t, "TITLE", 2, "own");
    SetAttributeId(t, "COLOR", 2, "0 0 255");
    names[1] = "BETA";
    TreeSetUserId(t, 3, &names[1]); // alpha's node now shows BETA
    Flush();
    EXPECT_EQ(shape(t), "module@0 gamma!@1 own@1 BETA!@1");
    EXPECT_EQ(viewShape(t), shape(t));
    EXPECT_EQ(GetAttributeId(t, "COLOR", 1), "255 0 0");
    EXPECT_EQ(GetAttributeId(t, "COLOR", 2), "0 0 255");

    SetAttributeId(t, "TITLE", 2, "BETA!"); // the source's text: read again from it
    names[1] = "b";
    EXPECT_EQ(GetAttributeId(t, "TITLE", 2), "b!");
    TreeSetTitleSource(t, nullptr);
    EXPECT_EQ(GetAttributeId(t, "TITLE", 1), "");
}
