/*
 * Checks the syntax tree node: how children are added, placed by line, closed, removed and handed
 * back. A parent owns its children through unique pointers, while a child only points back to its
 * father. Ownership is made visible by a node type that counts its own destructions.
 */
#include <gtest/gtest.h>

#include "parser/ast.h"

namespace {

std::unique_ptr<CASTnode> node(const std::string& name, int32_t line)
{
    return std::make_unique<CASTnode>(name, D_VARIABLE, "", "int", "", line);
}

// Joins the names of the direct children in order, so that one string shows both which are left
// and their sequence.
std::string names(const CASTnode& n)
{
    std::string out;
    for (const auto& c : n.children)
        out += c->name;
    return out;
}

TEST(CASTnode, ConstructionAndIndexing)
{
    CASTnode root("m", D_MODULE, "", "/m.d", "", 0, kRootClosedTail);
    EXPECT_EQ(root.endLineNumber, 0x7FFFFFFF);
    CASTnode* a = root.addNewChild("a", D_VARIABLE, "private", "int", "", 4);
    EXPECT_EQ(a->endLineNumber, 4); // a tail of -1 is the line itself
    EXPECT_EQ(a->father, &root);
    EXPECT_EQ(root.addChild(node("b", 5)), 1);
    EXPECT_EQ(root[0], a);
    EXPECT_EQ(root.getChild(1)->name, "b");
    // With two children the valid indexes are 0 and 1; these are the nearest values outside on
    // either side.
    for (int32_t bad : {-1, 2})
        EXPECT_EQ(root.getChild(bad), nullptr) << bad;
    EXPECT_EQ(CASTnode().getChild(0), nullptr);
    EXPECT_EQ(root.getChildrenCount(), 2);
    EXPECT_EQ(&root.getChildren(), &root.children);
}

TEST(CASTnode, InsertChildByLineNumber)
{
    struct Case
    {
        int32_t line;
        int32_t index;
    } cases[] = {{5, 3}, {1, 0}, {3, 1}, {4, 1}, {9, 4}, {12, 4}, {6, 3}};
    for (const auto& c : cases) {
        CASTnode parent;
        for (int32_t l : {3, 5, 5, 9})
            parent.addChild(node(std::to_string(l), l));
        EXPECT_EQ(parent.insertChildByLineNumber(node("n", c.line), c.line), c.index) << c.line;
        EXPECT_EQ(parent[c.index]->name, "n");
        EXPECT_EQ(parent[c.index]->father, &parent);
    }
    CASTnode empty;
    EXPECT_EQ(empty.insertChildByLineNumber(node("n", 7), 7), 0);

    // Random insertions keep the children in line order.
    CASTnode parent;
    // A fixed seed gives the same sequence on every run, so a failure can be repeated. The
    // unsigned product wraps by definition, and the shifted value is at most 65535, so the lines
    // lie between 0 and 59 and repeat often in 500 insertions.
    uint32_t seed = 12345;
    for (int i = 0; i < 500; ++i) {
        seed = seed * 1103515245u + 12345u;
        const int32_t line = static_cast<int32_t>(seed >> 16) % 60;
        parent.insertChildByLineNumber(node("x", line), line);
    }
    for (int32_t i = 1; i < parent.getChildrenCount(); ++i)
        ASSERT_LE(parent[i - 1]->lineNumber, parent[i]->lineNumber);
}

TEST(CASTnode, CloseAndGetFather)
{
    CASTnode root;
    CASTnode* f = root.addNewChild("f", D_FUNCTION, "", "void()", "", 10);
    // Neither 0 nor -1 changes the end line, which remains 10; a positive line such as 17 replaces
    // it.
    EXPECT_EQ(f->closeAndGetFather(0), &root);
    EXPECT_EQ(f->closeAndGetFather(-1), &root);
    EXPECT_EQ(f->endLineNumber, 10);
    f->closeAndGetFather(17);
    EXPECT_EQ(f->endLineNumber, 17);
    EXPECT_EQ(root.closeAndGetFather(-1), nullptr);
}

// The counter belongs to the test and has to outlive the node, since the destructor writes to it.
struct Tracked : CASTnode
{
    int* destroyed;
    explicit Tracked(int* d) : destroyed(d) {}
    ~Tracked() override { ++*destroyed; }
};

TEST(CASTnode, DelChildDestroysTheSubtreeOnly)
{
    int destroyed = 0;
    CASTnode root;
    for (const char* n : {"a", "b", "c"})
        root.addChild(node(n, 1));
    // Two counting nodes, one inside the other, hang below "b". Removing "b" must therefore raise
    // the count to exactly 2; "b" itself is a plain node and is not counted.
    auto tracked = std::make_unique<Tracked>(&destroyed);
    tracked->addChild(std::make_unique<Tracked>(&destroyed));
    root[1]->addChild(std::move(tracked));

    // An index outside the children removes nothing, which the unchanged "abc" shows.
    root.delChild(3);
    root.delChild(-1);
    EXPECT_EQ(names(root), "abc");
    root.delChild(1);
    EXPECT_EQ(names(root), "ac");
    EXPECT_EQ(destroyed, 2);
}

TEST(CASTnode, ZeroChildrenHandsThemBack)
{
    int destroyed = 0;
    CASTnodeList kept;
    {
        CASTnode root;
        root.addChild(std::make_unique<Tracked>(&destroyed));
        // The list now owns the child, so the count stays 0 when root dies at the end of the block
        // and rises only when the list is cleared.
        kept = root.zeroChildren();
        EXPECT_EQ(root.getChildrenCount(), 0);
    }
    EXPECT_EQ(destroyed, 0);
    ASSERT_EQ(kept.size(), 1u);
    kept.clear();
    EXPECT_EQ(destroyed, 1);
}

TEST(CASTnode, DeepTreeIsDestroyedWithoutOverflow)
{
    auto root = std::make_unique<CASTnode>();
    CASTnode* at = root.get();
    // Each node becomes the only child of the one before, a chain a million deep. Destruction that
    // recursed once per level would exhaust the stack, so reaching SUCCEED() is the whole check.
    for (int i = 0; i < 1000000; ++i)
        at = at->addNewChild("n", D_STRUCT, "", "", "", i);
    root.reset();
    SUCCEED();
}

} // namespace
