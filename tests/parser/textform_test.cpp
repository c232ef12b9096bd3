/*
 * Pins the text form of a syntax tree: the exact bytes treeToJsonText writes and what
 * treeFromJsonText accepts. Trees are built by hand or by parseText, written, read back and
 * compared node by node. The reader is line-based and forgiving about layout and missing ends, but
 * throws ParseError on numbers it cannot convert. The caller owns the returned root, and each
 * child points back to its parent through father.
 */
#include <gtest/gtest.h>

#include "parser/parser.h"

namespace {

// Walks both trees in step and recurses once per level, so it suits shallow trees only. The father
// links are checked in b, the tree that was read back.
void expectSameTree(const CASTnode& a, const CASTnode& b)
{
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.kind, b.kind);
    EXPECT_EQ(a.prot, b.prot);
    EXPECT_EQ(a.type, b.type);
    EXPECT_EQ(a.base, b.base);
    EXPECT_EQ(a.lineNumber, b.lineNumber);
    EXPECT_EQ(a.endLineNumber, b.endLineNumber);
    // Has to be an ASSERT: with differing counts the loop would index past the children of b. It
    // leaves only the current call, so outer levels carry on comparing.
    ASSERT_EQ(a.getChildrenCount(), b.getChildrenCount()) << a.name;
    for (int32_t i = 0; i < a.getChildrenCount(); ++i) {
        EXPECT_EQ(b[i]->father, &b);
        expectSameTree(*a[i], *b[i]);
    }
}

// Numbers are quoted like any other value, a node without children ends in "sons": [], and no line
// break follows the last brace.
const char* const kExample = "{\n"
                             "\"line\": \"0\",\n"
                             "\"tail\": \"2147483647\",\n"
                             "\"name\": \"object\",\n"
                             "\"kind\": \"131072\",\n"
                             "\"prot\": \"\",\n"
                             "\"type\": \"C:/d/import/object.d\",\n"
                             "\"base\": \"\",\n"
                             "\"sons\": [\n"
                             "{\n"
                             "\"line\": \"5\",\n"
                             "\"tail\": \"5\",\n"
                             "\"name\": \"x\",\n"
                             "\"kind\": \"1\",\n"
                             "\"prot\": \"\",\n"
                             "\"type\": \"int\",\n"
                             "\"base\": \"\",\n"
                             "\"sons\": []\n"
                             "}]\n"
                             "}";

TEST(TreeText, WritesTheExactBytes)
{
    CASTnode root("object", D_MODULE, "", "C:/d/import/object.d", "", 0, kRootClosedTail);
    // No end line is passed, so it equals the start line: 5 gives both "line" and "tail" as 5 in
    // kExample.
    root.addNewChild("x", D_VARIABLE, "", "int", "", 5);
    EXPECT_EQ(treeToJsonText(root), kExample);

    CASTnode leaf("p", D_FUNCTIONPTR, "private", "int(int a)", "b", -3, 7);
    EXPECT_EQ(treeToJsonText(leaf), "{\n\"line\": \"-3\",\n\"tail\": \"7\",\n\"name\": \"p\",\n"
                                    "\"kind\": \"4194304\",\n\"prot\": \"private\",\n"
                                    "\"type\": \"int(int a)\",\n\"base\": \"b\",\n\"sons\": []\n}");
}

TEST(TreeText, SiblingsAreSeparatedByCommaLines)
{
    CASTnode root;
    CASTnode* a = root.addNewChild("a", D_STRUCT, "", "", "", 1);
    a->addNewChild("a1", D_VARIABLE, "", "", "", 2);
    root.addNewChild("b", D_VARIABLE, "", "", "", 3);
    const std::string text = treeToJsonText(root);
    // Reading the pattern in order: "}]" closes a1 and the list of a, "}," closes a, and "{" opens
    // b on a line of its own.
    EXPECT_NE(text.find("\"sons\": []\n}]\n},\n{\n\"line\": \"3\""), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with("\"sons\": []\n}]\n}"));
}

TEST(TreeText, ReadsBackWhatItWrites)
{
    auto tree = parseText("module a.b;\nimport std.stdio : writeln;\nclass C : B {\n  int x;\n"
                          "  private void f(int a) { int y; }\n}\nenum E { a, b }\n",
                          "/src/a/b.d");
    ASSERT_TRUE(tree);
    auto back = treeFromJsonText(treeToJsonText(*tree));
    ASSERT_TRUE(back);
    expectSameTree(*tree, *back);
    EXPECT_EQ(back->father, nullptr);
    // The opposite direction: text to tree to text must give the same bytes.
    auto example = treeFromJsonText(kExample);
    ASSERT_TRUE(example);
    EXPECT_EQ(treeToJsonText(*example), kExample);
}

TEST(TreeText, TolerantReader)
{
    // Indented and blank lines, CRLF ends, a key line before the first "{", a line without
    // ": ", unknown keys, and values with trailing commas and quotes.
    auto tree = treeFromJsonText("\"name\": \"ignored\",\r\n\r\n   {  \r\n"
                                 "foo\n"
                                 "\"name\": \"root\",,\n"
                                 "\t\"kind\": \"-5\"\n"
                                 "\"line\": 12,\n"
                                 "\"extra\": \"x\",\n"
                                 "\"type\": \"a: b\",\n"
                                 "\"sons\": [\n"
                                 "{\n\"name\": \"child\",\n}]\n"
                                 "}\n");
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->name, "root");
    EXPECT_EQ(tree->kind, -5);
    EXPECT_EQ(tree->lineNumber, 12);
    EXPECT_EQ(tree->type, "a"); // ": " cannot be expressed in a value
    ASSERT_EQ(tree->getChildrenCount(), 1);
    EXPECT_EQ(tree->getChild(0)->name, "child");
    // The child has no "kind" line, so the field keeps its default of 0.
    EXPECT_EQ(tree->getChild(0)->kind, 0);

    // Without a "{" line there is no node to return, so the result is null rather than an empty
    // tree.
    EXPECT_EQ(treeFromJsonText(""), nullptr);
    EXPECT_EQ(treeFromJsonText("\"name\": \"x\",\nfoo\n"), nullptr);
}

TEST(TreeText, InputCutShortStillGivesTheWholeTree)
{
    const std::string full = kExample;
    // Missing only the final "}": the root.
    auto root = treeFromJsonText(full.substr(0, full.size() - 1));
    ASSERT_TRUE(root);
    EXPECT_EQ(root->name, "object");
    EXPECT_EQ(root->getChildrenCount(), 1);
    // Stopping inside the child: the caller still gets (and owns) the root with the child.
    auto cut = treeFromJsonText(full.substr(0, full.find("\"kind\": \"1\"")));
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->name, "object");
    ASSERT_EQ(cut->getChildrenCount(), 1);
    EXPECT_EQ(cut->getChild(0)->name, "x");
}

TEST(TreeText, NonIntegerNumbersFail)
{
    // Covers letters, trailing characters, an empty value and a number too large for 32 bits.
    for (const char* bad : {"\"kind\": \"abc\",", "\"line\": \"1x\",", "\"tail\": \"\",",
                            "\"line\": \"99999999999\","}) {
        const std::string text = std::string("{\n") + bad + "\n}";
        EXPECT_THROW(treeFromJsonText(text), ParseError) << bad;
    }
    // A kind may also be written as an unsigned 32-bit value: 4294967295 is 2^32 - 1, which reads
    // as -1.
    auto unsignedKind = treeFromJsonText("{\n\"kind\": \"4294967295\",\n}");
    ASSERT_TRUE(unsignedKind);
    EXPECT_EQ(unsignedKind->kind, -1);
}

TEST(TreeText, DeepTreesNeedNoDeepRecursion)
{
    std::string text;
    const int depth = 200000;
    // The levels are never closed, so this also relies on the reader accepting input that is cut
    // short.
    for (int i = 0; i < depth; ++i)
        text += "{\n\"name\": \"n\",\n\"sons\": [\n";
    auto tree = treeFromJsonText(text);
    ASSERT_TRUE(tree);
    const std::string written = treeToJsonText(*tree);
    // Each node writes one "{" and the names contain none, so the count equals the number of
    // nodes. Destroying the tree at the end of the test must cope with the same depth.
    EXPECT_EQ(std::count(written.begin(), written.end(), '{'), depth);
}

} // namespace
