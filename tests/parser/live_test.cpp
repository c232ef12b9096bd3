// Tree walks of live re-parsing on hand-built and parsed trees.
#include "parser/live.h"
#include "parser/parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Exercises the tree walks behind live re-parsing: finding the innermost scope of a line, shifting
// line numbers after an edit, and removing the children that start on a line. The first test
// parses real text, while the others build small trees with addNewChild, so their line numbers
// stand for no actual source. Tests keep raw pointers to nodes, which are valid only while the
// tree, or the list that receives detached nodes, still owns them.
std::unique_ptr<CASTnode> moduleRoot()
{
    return std::make_unique<CASTnode>("m", D_MODULE, "", "/m.d", "", 0, kRootClosedTail);
}

std::vector<int> childLines(const CASTnode& n)
{
    std::vector<int> lines;
    for (const auto& c : n.children)
        lines.push_back(c->lineNumber);
    return lines;
}

TEST(ScopeNodeByLine, InnermostScopeWithBothEndsIncluded)
{
    auto root = parseText("module m;\n"       // 1
                          "int g;\n"          // 2
                          "void f()\n"        // 3
                          "{\n"               // 4
                          "    debug {\n"     // 5
                          "        int d;\n"  // 6
                          "    }\n"           // 7
                          "    int local;\n"  // 8
                          "}\n"               // 9
                          "class C\n"         // 10
                          "{\n"               // 11
                          "    void m() {}\n" // 12
                          "    int field;\n"  // 13
                          "}\n",              // 14
                          "/m.d");
    ASSERT_TRUE(root);
    struct Case
    {
        int line;
        std::string name;
    } cases[] = {{2, "m"}, {3, "f"}, {6, "f"}, {9, "f"}, {10, "C"}, {13, "C"}, {14, "C"}};
    for (const auto& c : cases) {
        CASTnode* scope = getScopeNodeByLine(root.get(), c.line);
        ASSERT_TRUE(scope) << c.line;
        EXPECT_EQ(scope->name, c.name) << "line " << c.line;
    }
    // A one-line function is never a scope: its class is.
    EXPECT_EQ(getScopeNodeByLine(root.get(), 12)->name, "C");
    // Outside the node, or a node whose kind the mask leaves out.
    CASTnode* f = getScopeNodeByLine(root.get(), 6);
    EXPECT_EQ(getScopeNodeByLine(f, 10), nullptr);
    EXPECT_EQ(getScopeNodeByLine(root.get(), 6, D_CLASS), nullptr);
    EXPECT_EQ(getScopeNodeByLine(nullptr, 1), nullptr);
}

TEST(LineNumberAdd, ShiftsLaterNodesAndStretchesEnclosingOnes)
{
    auto root = moduleRoot();
    CASTnode* f = root->addNewChild("f", D_FUNCTION, "", "void()", "", 5, 20);
    CASTnode* v = f->addNewChild("v", D_VARIABLE, "", "int", "", 12);
    CASTnode* early = f->addNewChild("e", D_VARIABLE, "", "int", "", 6);
    CASTnode* after = root->addNewChild("g", D_VARIABLE, "", "int", "", 30);
    // With threshold 10 and shift 2, f (5 to 20) starts before the threshold and ends after it, so
    // only its end moves, to 22. The child on 12 moves to 14, and the one on 6 stays.
    lineNumberAdd(root.get(), 10, 2);
    EXPECT_EQ(f->lineNumber, 5);
    EXPECT_EQ(f->endLineNumber, 22);
    EXPECT_EQ(v->lineNumber, 14);
    EXPECT_EQ(v->endLineNumber, 14);
    EXPECT_EQ(early->lineNumber, 6);
    EXPECT_EQ(after->lineNumber, 32);
    EXPECT_EQ(root->lineNumber, 0);
    // The root's end is a marker and must survive the shift unchanged.
    EXPECT_EQ(root->endLineNumber, kRootClosedTail);

    lineNumberAdd(root.get(), 10, -2); // the lines removed again
    EXPECT_EQ(f->endLineNumber, 20);
    EXPECT_EQ(v->lineNumber, 12);
    EXPECT_EQ(after->lineNumber, 30);
    // There is nothing to compare here: a null root has to return without a crash.
    lineNumberAdd(nullptr, 1, 1);
}

TEST(DelChildrenByLineNum, RemovesTheLinesChildrenOfTheInnermostHolder)
{
    auto root = moduleRoot();
    CASTnode* f = root->addNewChild("f", D_FUNCTION, "", "void()", "", 10, 20);
    for (int line : {11, 12, 12, 15})
        f->addNewChild("v" + std::to_string(line), D_VARIABLE, "", "int", "", line);
    EXPECT_EQ(delChildrenByLineNum(f, 12), f);
    EXPECT_EQ(childLines(*f), (std::vector<int>{11, 15}));
    EXPECT_EQ(f->children[0]->father, f);
    EXPECT_EQ(delChildrenByLineNum(f, 20), nullptr);
    EXPECT_EQ(delChildrenByLineNum(f, 9), nullptr);

    // From the root the search goes into the function that holds the line.
    EXPECT_EQ(delChildrenByLineNum(root.get(), 15), f);
    EXPECT_EQ(childLines(*f), (std::vector<int>{11}));
    // Nothing on the line: the holder comes back unchanged.
    EXPECT_EQ(delChildrenByLineNum(root.get(), 13), f);
    EXPECT_EQ(childLines(*f), (std::vector<int>{11}));
}

TEST(DelChildrenByLineNum, DetachedChildrenStayAliveForTheCaller)
{
    auto root = moduleRoot();
    CASTnode* a = root->addNewChild("a", D_VARIABLE, "", "int", "", 3);
    CASTnode* b = root->addNewChild("b", D_FUNCTION, "", "void()", "", 3);
    b->addNewChild("inner", D_VARIABLE, "", "int", "", 3);
    root->addNewChild("c", D_VARIABLE, "", "int", "", 4);
    // The list takes over ownership, which keeps a and b valid after they leave the root.
    CASTnodeList removed;
    EXPECT_EQ(detachChildrenByLineNum(root.get(), 3, removed), root.get());
    ASSERT_EQ(removed.size(), 2u);
    EXPECT_EQ(removed[0].get(), a); // in source order
    EXPECT_EQ(removed[1].get(), b);
    EXPECT_EQ(b->children[0]->name, "inner");
    // The link to the old father is cleared, while b keeps its own children.
    EXPECT_EQ(b->father, nullptr);
    ASSERT_EQ(root->children.size(), 1u);
    EXPECT_EQ(root->children[0]->name, "c");
}

} // namespace
