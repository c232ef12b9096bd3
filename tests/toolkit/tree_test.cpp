#include "fixture.h"

#include <QTreeView>

using namespace iup;

namespace {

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

} // namespace

// Ids are depth-first positions: ADDBRANCH makes the first child of a
// branch, ADDLEAF after a leaf goes beside it, INSERT goes after the
// reference's subtree; ids shift after every insert.
TEST_F(ToolkitTest, TreeNodeIdsFollowDepthFirstOrder)
{
    Ihandle* t = Tree();
    SetAttribute(t, "TITLE", "Projects");
    SetAttribute(t, "ADDBRANCH0", "prj"); // 1
    for (const char* g : {"Misc", "Others", "Includes", "Sources"})
        SetAttribute(t, "ADDBRANCH1", g); // each becomes node 2
    EXPECT_EQ(shape(t), "Projects@0 prj@1 Sources@2 Includes@2 Others@2 Misc@2");
    SetAttribute(t, "ADDLEAF2", "a.d"); // first child of Sources: 3
    SetAttribute(t, "ADDLEAF3", "b.d"); // after the leaf: 4
    EXPECT_EQ(GetInt(t, "LASTADDNODE"), 4);
    SetAttribute(t, "INSERTLEAF3", "a2.d");    // after a.d at its depth
    SetAttribute(t, "INSERTBRANCH2", "Extra"); // after Sources' subtree
    EXPECT_EQ(shape(t), "Projects@0 prj@1 Sources@2 a.d@3 a2.d@3 b.d@3 Extra@2 Includes@2 "
                        "Others@2 Misc@2");
    EXPECT_EQ(GetAttribute(t, "PARENT5"), "2");
    EXPECT_EQ(GetAttribute(t, "PARENT0"), "");
    EXPECT_EQ(GetInt(t, "CHILDCOUNT2"), 3);
    EXPECT_EQ(GetInt(t, "TOTALCHILDCOUNT1"), 8);
    EXPECT_EQ(GetAttribute(t, "NEXT2"), "6");
    EXPECT_EQ(GetAttribute(t, "LAST3"), "5");
    EXPECT_EQ(GetAttribute(t, "KIND6"), "BRANCH"); // an empty branch stays a branch
    EXPECT_EQ(GetAttribute(t, "KIND3"), "LEAF");

    // per-node attributes move with their node when ids shift
    SetAttribute(t, "USERDATA5", "/p/b.d");
    int payload = 7;
    TreeSetUserId(t, 5, &payload);
    SetAttribute(t, "ADDLEAF2", "first.d");
    EXPECT_EQ(GetAttribute(t, "TITLE6"), "b.d");
    EXPECT_EQ(GetAttribute(t, "USERDATA6"), "/p/b.d");
    EXPECT_EQ(TreeGetId(t, &payload), 6);

    // deleting children reports each removed node's user id
    std::vector<void*> removed;
    SetCallback(t, "NODEREMOVED_CB", [&](Ihandle*, void* u) {
        removed.push_back(u);
        return DEFAULT;
    });
    SetAttribute(t, "DELNODE2", "CHILDREN");
    EXPECT_EQ(removed.size(), 4u);
    EXPECT_NE(std::find(removed.begin(), removed.end(), &payload), removed.end());
    EXPECT_EQ(shape(t), "Projects@0 prj@1 Sources@2 Extra@2 Includes@2 Others@2 Misc@2");
    SetAttribute(t, "DELNODE", "ALL");
    EXPECT_EQ(GetInt(t, "COUNT"), 0);
    SetAttribute(t, "ADDLEAF-1", "alone");
    EXPECT_EQ(shape(t), "alone@0");
    Destroy(t);
}

TEST_F(ToolkitTest, TreeMarksAndUserSelection)
{
    Ihandle* t = Tree();
    SetAttributes(t, "ADDROOT=YES, MARKMODE=MULTIPLE, TITLE=root");
    SetAttribute(t, "ADDLEAF0", "x");
    SetAttribute(t, "ADDLEAF1", "y");
    SetAttribute(t, "ADDLEAF2", "z");
    showDialog(t);
    std::vector<std::string> calls;
    SetCallback(t, "SELECTION_CB", [&](Ihandle*, int id, int on) {
        calls.push_back(std::to_string(id) + ":" + std::to_string(on));
        return DEFAULT;
    });
    SetAttribute(t, "MARKEDNODES", "-+-+");
    SetAttribute(t, "VALUE", "2");
    EXPECT_EQ(GetAttribute(t, "MARKEDNODES"), "-+-+");
    EXPECT_EQ(GetAttribute(t, "MARKED3"), "YES");
    EXPECT_EQ(GetInt(t, "VALUE"), 2);
    EXPECT_TRUE(calls.empty());
    SetAttribute(t, "MARK", "CLEARALL");
    EXPECT_EQ(GetAttribute(t, "MARKEDNODES"), "----");

    // a click on a node: the old one leaves, the new one arrives
    auto* w = static_cast<QTreeView*>(widgetOf(t));
    QRect r = w->visualRect(w->model()->index(2, 0, w->model()->index(0, 0)));
    QTest::mouseClick(w->viewport(), Qt::LeftButton, {}, r.center());
    EXPECT_EQ(calls, (std::vector<std::string>{"2:0", "3:1"}));
    QPoint inWidget = w->viewport()->mapTo(w, r.center());
    EXPECT_EQ(ConvertXYToPos(t, inWidget.x(), inWidget.y()), 3);
}

// Reference -1 adds a new first node at the root level whatever is focused;
// no index takes the focused node (a new first node when none is).
TEST_F(ToolkitTest, TreeAddWithoutReferenceNode)
{
    struct Case
    {
        const char* attr;
        const char* focus; // VALUE before the add, or null
        const char* want;
    };
    for (const Case& c : {
             Case{"ADDLEAF-1", "2", "new@0 a@0 a1@1 b@0"},
             Case{"ADDBRANCH-1", "1", "new@0 a@0 a1@1 b@0"},
             Case{"ADDLEAF-1", nullptr, "new@0 a@0 a1@1 b@0"},
             Case{"ADDLEAF", "1", "a@0 a1@1 new@1 b@0"},   // after the focused leaf
             Case{"ADDBRANCH", "0", "a@0 new@1 a1@1 b@0"}, // first child of the branch
             Case{"INSERTLEAF", "0", "a@0 a1@1 new@0 b@0"},
         }) {
        Ihandle* t = Tree();
        SetAttribute(t, "ADDROOT", "NO");
        SetAttribute(t, "ADDBRANCH-1", "b");
        SetAttribute(t, "ADDBRANCH-1", "a");
        SetAttribute(t, "ADDLEAF0", "a1");
        ASSERT_EQ(shape(t), "a@0 a1@1 b@0");
        if (c.focus) SetAttribute(t, "VALUE", c.focus);
        SetAttribute(t, c.attr, "new");
        EXPECT_EQ(shape(t), c.want) << c.attr << " " << (c.focus ? c.focus : "-");
        int added = GetInt(t, "LASTADDNODE");
        EXPECT_EQ(GetAttributeId(t, "TITLE", added), "new") << c.attr;
        Destroy(t);
    }
}
