// Completion texts that do not depend on D: type texts, list and call-tip texts.
#include "parser/autocompletion.h"

#include <gtest/gtest.h>

namespace {

TEST(TypeTexts, BareNamesParamsAndChains)
{
    struct Case
    {
        const char* type;
        const char* bare;
        const char* withoutParams;
        const char* params;
    };
    // Only the last parenthesis group counts as parameters, and not when it follows "!":
    // "Foo!(int)" has none, while "Foo!(int)(T x)" has "(T x)". The bare name loses template
    // arguments, array brackets and a trailing star, but leading stars and a plain parameter list
    // stay. An unclosed "Foo!(T" yields no parameters.
    const Case cases[] = {
        {"int", "int", "int", ""},
        {"int[]", "int", "int[]", ""},
        {"**char*", "**char", "**char*", ""},
        {"Foo!(int)", "Foo", "Foo!(int)", ""},
        {"void(int a,int b)", "void(int a,int b)", "void", "(int a,int b)"},
        {"Foo!(int)(T x)", "Foo", "Foo!(int)", "(T x)"},
        {"Foo!(Bar!(int))(T x)", "Foo", "Foo!(Bar!(int))", "(T x)"},
        {"Foo!(T", "Foo", "Foo!(T", ""},
        {"", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(getBareTypeName(c.type), c.bare);
        EXPECT_EQ(getTypeWithoutParams(c.type), c.withoutParams);
        EXPECT_EQ(getParamsOfType(c.type), c.params);
    }
    // With the second argument true the template arguments go as well as the parameters.
    EXPECT_EQ(getTypeWithoutParams("Foo!(int)(T x)", true), "Foo");

    // Dots inside a bracket group separate nothing, and the group itself is dropped, so "b(x.y)"
    // becomes the single part "b".
    EXPECT_EQ(splitMemberChain("a.b(x.y).c[i.j].d"),
              (std::vector<std::string>{"a", "b", "c", "d"}));
    // An empty text gives one empty part, not an empty list.
    EXPECT_EQ(splitMemberChain(""), std::vector<std::string>{""});
    EXPECT_EQ(splitMemberChain("foo!(int).bar"), (std::vector<std::string>{"foo", "bar"}));
    // An unclosed bracket goes alone; a group of the other kind does not close it.
    EXPECT_EQ(splitMemberChain("a(b.c"), (std::vector<std::string>{"ab", "c"}));
    EXPECT_EQ(splitMemberChain("a[(].b"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(stripTypeGroups("Foo!(a.b).Bar[3]"), "Foo.Bar");
    // Here empty parts are kept, so a trailing dot shows as an empty last part.
    EXPECT_EQ(splitDottedWord("a..b"), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(splitDottedWord("a."), (std::vector<std::string>{"a", ""}));
    EXPECT_EQ(splitDottedWord(""), std::vector<std::string>{""});
}

TEST(ListText, SortsAlignsAndDropsAdjacentDuplicates)
{
    // An entry is a name, an optional type after "#" and an image number after "?". Names with a
    // type are padded to a common column, eight spaces after "x" and one after "longName"; "Foo"
    // has no type and gets no padding.
    completeList() = {"x#int?5", "longName#string?3", "Foo?8"};
    EXPECT_EQ(buildListText(), "Foo?8^longName :: string?3^x        :: int?5");

    // Equal sort keys keep their order; equal entries appear once.
    completeList() = {"foo?8", "Foo?8", "bar?3", "foo?8", "", "bar?3"};
    EXPECT_EQ(buildListText(), "bar?3^foo?8^Foo?8^foo?8");
    // A prefix sorts before its extension.
    completeList() = {"abc?1", "ab?1"};
    EXPECT_EQ(buildListText(), "ab?1^abc?1");
    // The name orders first, the image not at all: an exact name leads its longer names.
    completeList() = {"sort5?23", "sort#int?28", "sort?23"};
    // Comparing whole entries would put "sort5?23" before "sort?23", because "5" is a smaller
    // character than "?". For the same name, the entry without a type comes first.
    EXPECT_EQ(buildListText(), "sort?23^sort     :: int?28^sort5?23");
    completeList().clear();
    EXPECT_EQ(buildListText(), "");
}

TEST(ListText, ArrayPropertiesOnlyForUnindexedArrays)
{
    EXPECT_EQ(kArrayPropertyList.size(), 68u);
    // A leftover entry shows that the call empties the shared list as well as returning its text.
    completeList() = {"stale?1"};
    EXPECT_EQ(getArrayPropertyList("int[]", false), kArrayPropertyList);
    EXPECT_TRUE(completeList().empty());
    for (const char* type : {"string", "wstring", "dstring", "int[string]"})
        EXPECT_EQ(getArrayPropertyList(type, false), kArrayPropertyList) << type;
    EXPECT_EQ(getArrayPropertyList("int[]", true), "");
    EXPECT_EQ(getArrayPropertyList("int", false), "");
    EXPECT_EQ(getArrayPropertyList("", false), "");
}

TEST(ListText, KeywordsInListOrderWithPrefix)
{
    // An entry may hold several words separated by blanks. Empty entries and double blanks must
    // not produce empty keywords, and the words keep their order instead of being sorted.
    setCompletionKeywords(std::make_shared<const CompletionKeywords>(
        CompletionKeywords{"while write", "", "alias  wref", "with", "", "abstract"}));
    EXPECT_EQ(getKeywordList("", true), "while?21^write?21^alias?21^wref?21^with?21^abstract?21");
    EXPECT_EQ(getKeywordList("w", true), "while?21^write?21^wref?21^with?21");
    // Without clearing, what was there stays in front; the prefix is case-sensitive.
    completeList() = {"x?3"};
    EXPECT_EQ(getKeywordList("W", false), "x?3");
    // The keywords are shared beyond this test, so they are taken away again.
    setCompletionKeywords(nullptr);
}

TEST(CallTip, ParameterHighlightRanges)
{
    const std::string tip = "void f(int a, int b)";
    struct Case
    {
        int n;
        int start;
        int end;
    };
    // The end is exclusive: in this tip "int a" covers 7 to 12, where the comma stands, and the
    // second range starts right behind it, so it includes the blank. An end of -1 means there is
    // no such parameter.
    for (const Case c : {Case{1, 7, 12}, Case{2, 13, 19}, Case{3, 0, -1}}) {
        const auto r = getParamHighlightRange(tip, c.n);
        EXPECT_EQ(r.end, c.end) << c.n;
        if (c.end >= 0) {
            EXPECT_EQ(tip.substr(r.start, r.end - r.start), c.n == 1 ? "int a" : " int b");
        }
    }
    EXPECT_EQ(getParamHighlightRange("no parens", 1).end, -1);
    EXPECT_EQ(getParamHighlightRange("void g()", 1).end, -1);

    // Nested parentheses hold no separator; the first line that fits wins, offsets count
    // from the start of the whole text.
    const std::string two = "void h(int x)\r\nvoid h(int delegate(int, int) d, bool b)";
    // The first line has only one parameter, so the second is searched. That line starts at offset
    // 15, 13 characters plus the line break, and " bool b" at 32 within it, which gives 47 to 54.
    const auto second = getParamHighlightRange(two, 2);
    EXPECT_EQ(two.substr(second.start, second.end - second.start), " bool b");
    const auto first = getParamHighlightRange(two, 1);
    EXPECT_EQ(two.substr(first.start, first.end - first.start), "int x");
}

TEST(Settings, VersionOptionsAndPathKeys)
{
    // Both spellings of the option count, blanks and tabs separate options, and the set returns
    // the names sorted.
    EXPECT_EQ(versionIdentifiersFromOptions("-O -version=Foo -d-version=Bar\t-version=Baz -g"),
              (VersionSet{"Bar", "Baz", "Foo"}));
    EXPECT_TRUE(versionIdentifiersFromOptions("-version=").empty());

    // Doubled slashes, "." and ".." steps, backslashes and a trailing slash are all reduced, so
    // different spellings of one path share a key. Upper and lower case stay distinct.
    EXPECT_EQ(modulePathKey("/a//b/../C/x.d"), "/a/C/x.d");
    EXPECT_EQ(modulePathKey("/a/./B\\x.d"), "/a/B/x.d");
    EXPECT_EQ(modulePathKey("/import/"), "/import");
    EXPECT_EQ(modulePathKey(""), "");
}

// Runs the same steps on any store and removes its only entry at the end, so the caller can expect
// an empty store afterwards.
void checkStore(ParseTreeStore& store)
{
    auto a = std::make_shared<CASTnode>("a", D_MODULE, "", "/x/a.d", "", 1);
    // Both trees carry the same path, so only the pointer tells which one the store holds.
    auto b = std::make_shared<CASTnode>("b", D_MODULE, "", "/x/a.d", "", 1);
    EXPECT_EQ(store.addIfAbsent("/x/a.d", a), a);
    EXPECT_EQ(store.find("/x/a.d"), a);
    EXPECT_EQ(store.addIfAbsent("/x/a.d", b), a);
    store.replace("/x/a.d", b);
    EXPECT_EQ(store.find("/x/a.d"), b);
    store.remove("/x/a.d");
    EXPECT_EQ(store.find("/x/a.d"), nullptr);
}

TEST(Store, AddIfAbsentKeepsTheFirstTree)
{
    platform::Guarded<MapParseTreeStore::Map> outside;
    ParseTreeStore own;
    MapParseTreeStore shared(outside);
    checkStore(own);
    checkStore(shared);
    // The map is read under its guard; it must be empty because checkStore() removed what it had
    // put in.
    EXPECT_TRUE(outside.with([](const auto& trees) { return trees.empty(); }));
}

} // namespace
