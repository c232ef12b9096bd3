// Symbol lookup, word chains, module paths, list entries, call tips and show type over a
// small project with stand-ins for two library modules.
#include <algorithm>

#include "lookupFixture.h"

namespace {

// Line numbers matter: the comments give them.
const char* const kApp = "module app;\n"                                              // 1
                         "import std.stdio;\n"                                        // 2
                         "import std.string;\n"                                       // 3
                         "import io = std.stdio;\n"                                   // 4
                         "import std.string : say = strip;\n"                         // 5
                         "class Base { private int hidden; protected int guarded; "   //
                         "int open; this(int a) {} }\n"                               // 6
                         "class Obj : Base {\n"                                       // 7
                         "    private int secret;\n"                                  // 8
                         "    int count;\n"                                           // 9
                         "    int[] items;\n"                                         // 10
                         "    void run() {\n"                                         // 11
                         "        int early;\n"                                       // 12
                         "\n"                                                         // 13
                         "        int late;\n"                                        // 14
                         "    }\n"                                                    // 15
                         "}\n"                                                        // 16
                         "enum { Red, Green }\n"                                      // 17
                         "version(Windows) { int winOnly; }\n"                        // 18
                         "version(linux) { int linuxOnly; } else { int elseOnly; }\n" // 19
                         "version(Extra) { int extraOnly; }\n"                        // 20
                         "alias T = T;\n"                                             // 21
                         "string s;\n"                                                // 22
                         "Obj obj;\n"                                                 // 23
                         "void foo(int a, int b) {}\n"                                // 24
                         "void foo(string s) {}\n"                                    // 25
                         "void main() {\n"                                            // 26
                         "    Obj local;\n"                                           // 27
                         "}\n"                                                        // 28
                         "class C2 : Obj {}\n"                                        // 29
                         "class Cyc : Cyc {}\n"                                       // 30
                         "alias A1 = A2; alias A2 = A1;\n"                            // 31
                         "void other() { Base obj; }\n"                               // 32
                         "import nodecl;\n"                                           // 33
                         "class D3 : C2 {}\n";                                        // 34

class Lookup : public LookupFixture
{
protected:
    void SetUp() override
    {
        // The base must run first, because it replaces the tree store and resets the settings,
        // which would wipe the import path set below.
        LookupFixture::SetUp();
        write("lib/std/stdio.d", "module std.stdio;\n"
                                 "void writeln(string s) {}\n"
                                 "void writeln(int i) {}\n"
                                 "void WriteLn() {}\n"
                                 "class File { this(string name) {} this(int fd, bool own) {} "
                                 "void close() {} }\n");
        write("lib/std/string.d", "module std.string;\n"
                                  "string strip(string s) { return s; }\n"
                                  "string stripLeft(string s) { return s; }\n");
        // It has no module declaration on purpose; ModulePaths and ListEntriesAndPrivateAccess
        // depend on that.
        write("lib/nodecl.d", "int undeclared;\n");
        lookupSettings().importPaths = {at("lib")};
        app = open("src/app.d", kApp);
        // A fatal failure in SetUp keeps the test body from running, so tests can use app without
        // a check.
        ASSERT_TRUE(app);
    }

    CNode node(const std::string& name) const { return findDeep(app.get(), name); }

    // The list text of a request at the scope of the line, as the completion worker builds it.
    std::string request(std::vector<std::string> parts, int32_t line, bool member, bool tip)
    {
        // The line picks the starting scope: 27 lies inside main, so names are looked up there
        // first and then outwards.
        CNode start = scopeNodeAtLine(app.get(), line);
        // The completion list is shared state, and entries left by an earlier request would
        // otherwise show up in this result.
        completeList().clear();
        std::string result = analyseWordChain(start, parts, line, member, tip, true);
        // Call tips come back as the return value, while list entries are gathered in completeList
        // and turned into text here. Neither gives an empty string.
        if (!completeList().empty()) result += buildListText();
        return result;
    }

    static bool hasEntry(const std::string& list, const std::string& entryStart)
    {
        // Entries are joined by '^', so putting one in front of both strings makes the first entry
        // match like the others. Only the start is compared: "write" would also match "writeln",
        // which is why some checks include the '?' and the number.
        return ("^" + list).find("^" + entryStart) != std::string::npos;
    }

    CASTtree app;
};

// Order and duplicates are kept, so comparing whole vectors checks both.
std::vector<std::string> names(const std::vector<CNode>& nodes)
{
    std::vector<std::string> out;
    for (CNode n : nodes)
        out.push_back(n->name);
    return out;
}

bool contains(const std::vector<std::string>& list, const std::string& name)
{
    return std::find(list.begin(), list.end(), name) != list.end();
}

TEST_F(Lookup, MembersWithBasesVersionsAndAnonymousEnums)
{
    const auto members = names(getMembersWithBases(node("Obj")));
    // secret is private but belongs to Obj itself, so it is listed; guarded and open come from
    // Base.
    for (const char* name : {"secret", "count", "items", "run", "guarded", "open"})
        EXPECT_TRUE(contains(members, name)) << name;
    EXPECT_FALSE(contains(members, "hidden")); // private in the base

    const auto top = names(getMembersWithBases(app.get()));
    // The fixture passes an empty identifier list, so linux must hold without being set, while
    // Extra does not.
    EXPECT_TRUE(contains(top, "linuxOnly"));
    EXPECT_TRUE(contains(top, "elseOnly")); // every else branch counts
    EXPECT_FALSE(contains(top, "winOnly"));
    EXPECT_FALSE(contains(top, "extraOnly"));
    // An anonymous enum has no name to qualify its members with, so they count as members of the
    // scope around it.
    EXPECT_TRUE(contains(top, "Red"));
    // The tree is not parsed again: version conditions are judged when members are queried.
    setVersionIdentifiers({"Extra"});
    EXPECT_TRUE(contains(names(getMembersWithBases(app.get())), "extraOnly"));

    // The search climbs from run through Obj to the module and finds Green inside the anonymous
    // enum.
    EXPECT_EQ(findNodeInScopeChain(node("run"), "Green", listKinds), node("Green"));
    // A class that names itself as its base ends the chain.
    EXPECT_TRUE(getMembersWithBases(node("Cyc")).empty());
}

TEST_F(Lookup, ScopeSearchesLinesImportsAndCase)
{
    CNode run = node("run");
    // The empty prefix matches every name, which leaves the line as the only filter. It is
    // inclusive: early is declared on 12 itself, and late appears once the line reaches 14.
    EXPECT_EQ(names(searchMembersMatch(run, "", symbolKinds, 12, false, true)),
              std::vector<std::string>{"early"});
    EXPECT_EQ(names(searchMembersMatch(run, "", symbolKinds, 14, false, true)),
              (std::vector<std::string>{"early", "late"}));

    // Through imports a prefix is matched without regard to case.
    const auto found = names(searchMatchNodes(run, "writeln", D_FUNCTION, 12, false, true));
    EXPECT_TRUE(contains(found, "WriteLn"));
    // std::count compares exactly, so it sees the two writeln overloads and not WriteLn.
    EXPECT_EQ(std::count(found.begin(), found.end(), "writeln"), 2);

    CNode writeln = findNodeInScopeChain(node("main"), "writeln", symbolKinds);
    ASSERT_TRUE(writeln);
    EXPECT_EQ(moduleOf(writeln)->name, "std.stdio");
    // A module's full dotted name is found as a name of its own and gives the same root node that
    // moduleOf reaches by climbing.
    EXPECT_EQ(findNodeInScopeChain(node("main"), "std.stdio", D_MODULE), moduleOf(writeln));
    EXPECT_EQ(findNodeInScopeChain(node("main"), "nothing", symbolKinds), nullptr);

    // Locals declared later in a function are not offered by a prefix collection.
    const auto collected = names(collectPrefixInScopeChain(run, "", 12, D_VARIABLE));
    EXPECT_TRUE(contains(collected, "early"));
    EXPECT_FALSE(contains(collected, "late"));
}

TEST_F(Lookup, TypeNodesAndSelfReferences)
{
    EXPECT_EQ(getTypeNode(node("local"), 27), node("Obj"));
    // The alias names itself, so the result must be null and not the alias node.
    EXPECT_EQ(getTypeNode(node("T"), 21), nullptr);
    // Aliases naming each other end the resolution instead of recursing without end.
    EXPECT_NE(getTypeNode(node("A1"), 31), node("A1"));
    // The type of count is int, a basic type with no declaration to point to.
    EXPECT_EQ(getTypeNode(node("count"), 9), nullptr);
    EXPECT_EQ(getTypeNode(node("Obj"), 9), nullptr); // not a typed kind
    EXPECT_TRUE(isBasicTypeName("dstring"));
    EXPECT_FALSE(isBasicTypeName("Obj"));
}

TEST_F(Lookup, ObjectModuleTopLevelOnly)
{
    // This holds in whatever order the tests run, because the fixture's TearDown sets the object
    // module tree back to null.
    EXPECT_TRUE(searchObjectModule("Object", D_CLASS, true, true).empty());
    CASTtree object(parseFile(kDruntimeImport + "/object.d"));
    ASSERT_TRUE(object);
    setObjectModuleTree(object);
    EXPECT_EQ(names(searchObjectModule("Object", D_CLASS, true, true)),
              std::vector<std::string>{"Object"});
    // toHash is declared inside Object, so a search of the top level must miss it.
    EXPECT_TRUE(searchObjectModule("toHash", symbolKinds, true, true).empty()); // a member
    // The two calls differ only in the last argument. With false, "obj" matches Object as a prefix
    // regardless of case; with true, the lower-case o no longer fits.
    EXPECT_FALSE(searchObjectModule("obj", D_CLASS, false, false).empty());
    EXPECT_TRUE(searchObjectModule("obj", D_CLASS, false, true).empty());
}

TEST_F(Lookup, MemberListsAndArrays)
{
    // main declares no obj, so the module's variable of type Obj is used. Names are padded to the
    // longest one: guarded has 7 letters, so run gets 4 spaces before the " :: ".
    const std::string members = request({"obj"}, 27, true, false);
    // Own members and the base's non-private ones, sorted and aligned; no constructors.
    EXPECT_EQ(members, "count   :: int?5^guarded :: int?4^items   :: int[]?2^"
                       "open    :: int?5^run     :: void?30");
    EXPECT_TRUE(hasEntry(members, "count"));
    EXPECT_TRUE(hasEntry(members, "guarded"));
    EXPECT_FALSE(hasEntry(members, "hidden"));
    EXPECT_FALSE(hasEntry(members, "secret")); // private, and the caret is outside Obj
    EXPECT_FALSE(hasEntry(members, "Obj"));    // no constructors or the class itself

    // This setting lifts the private filter, so the request that left secret out now lists it.
    lookupSettings().showallmember = "ON";
    EXPECT_TRUE(hasEntry(request({"obj"}, 27, true, false), "secret"));
    lookupSettings().showallmember = "OFF";

    // A string is an array as well, so s and the int[] member both give the fixed property list
    // instead of members of a class.
    EXPECT_EQ(request({"s"}, 27, true, false), kArrayPropertyList);
    EXPECT_EQ(request({"obj", "items"}, 27, true, false), kArrayPropertyList);
    // The index takes off one array level: items[] is an int and s[] a character, and neither has
    // members to list.
    EXPECT_EQ(request({"obj", "items[]"}, 27, true, false), "");
    EXPECT_EQ(request({"s[]"}, 27, true, false), "");

    // A word being typed after a member access: members by prefix, any case.
    const std::string typed = request({"obj", "CO"}, 27, false, false);
    EXPECT_TRUE(hasEntry(typed, "count"));
    EXPECT_FALSE(hasEntry(typed, "items"));
}

TEST_F(Lookup, IdentifierPrefixWithKeywords)
{
    // Keywords come as six strings, with the words inside a string split by spaces; only the first
    // is filled here.
    setCompletionKeywords(std::make_shared<const CompletionKeywords>(
        CompletionKeywords{"while write", "", "", "", "", ""}));
    const std::string list = request({"wri"}, 27, false, false);
    // The number is part of the check, because plain "write" would also be satisfied by writeln
    // and prove nothing about the keyword.
    EXPECT_TRUE(hasEntry(list, "write?21"));
    EXPECT_TRUE(hasEntry(list, "writeln"));
    EXPECT_TRUE(hasEntry(list, "WriteLn"));
    EXPECT_FALSE(hasEntry(list, "while"));
    lookupSettings().enablekeywordcomplete = "OFF";
    EXPECT_FALSE(hasEntry(request({"wri"}, 27, false, false), "write?21"));
    // Imports give their first name component.
    EXPECT_TRUE(hasEntry(request({"st"}, 27, false, false), "std?22"));
    // The fixture does not reset the keywords, so without this line they would stay set for later
    // tests.
    setCompletionKeywords(nullptr);
}

TEST_F(Lookup, CallTips)
{
    // Each overload gets its own line, and the space after the comma in the source is dropped.
    EXPECT_EQ(request({"foo"}, 27, false, true), "void foo(int a,int b)\nvoid foo(string s)");
    // A class name gives its constructors. The tips are sorted by text and not by source order:
    // File declares the string constructor first, yet the int one leads.
    EXPECT_EQ(request({"File"}, 27, false, true),
              "File::this(int fd,bool own)\nFile::this(string name)");
    // say is a renamed import, and the tip shows the function's declared name.
    EXPECT_EQ(request({"say"}, 27, false, true), "string strip(string s)");
    // The full module path and the renamed import io must lead to the same two overloads.
    EXPECT_EQ(request({"std", "stdio", "writeln"}, 27, false, true),
              "void writeln(int i)\nvoid writeln(string s)");
    EXPECT_EQ(request({"io", "writeln"}, 27, false, true),
              "void writeln(int i)\nvoid writeln(string s)");
    EXPECT_EQ(request({"nothing"}, 27, false, true), "");
}

TEST_F(Lookup, ModulePaths)
{
    // The text before the dot is only part of a module path, so the list holds the next component
    // of the modules that app imports below std.
    EXPECT_EQ(request({"std"}, 27, true, false), "stdio?22^string?22");
    EXPECT_EQ(request({"std", "st"}, 27, false, false), "stdio?22^string?22");

    CNode start = scopeNodeAtLine(app.get(), 27);
    // start is changed by the call: it goes in as the scope to search from and comes out as the
    // node that the last part resolved to.
    analyseWordChain(start, {"std", "stdio", "writeln"}, 27, true, false, false);
    ASSERT_TRUE(start);
    EXPECT_EQ(start->name, "writeln");

    CNode scope = scopeNodeAtLine(app.get(), 27);
    CNode io = searchInScopeChain(scope, 27, ImportSearch::Exact, {"io"}, 0);
    ASSERT_TRUE(io);
    // The renamed import yields the module node itself, still under its declared name.
    EXPECT_EQ(io->name, "std.stdio");
    CNode say = searchInScopeChain(scope, 27, ImportSearch::Exact, {"say"}, 0);
    ASSERT_TRUE(say);
    EXPECT_EQ(say->name, "strip");
    // For a renamed symbol the result is the original declaration in its own module, not the
    // import that introduced the new name.
    EXPECT_EQ(moduleOf(say)->name, "std.string");

    EXPECT_TRUE(hasEntry(request({"io"}, 27, true, false), "writeln"));
    // A module without a module declaration is never found by its dotted name.
    EXPECT_EQ(request({"nodecl"}, 27, true, false), "");
    EXPECT_TRUE(hasEntry(request({"std", "stdio"}, 27, true, false), "writeln"));
}

TEST_F(Lookup, LongerWordOnTheSameLineReusesTheLastChain)
{
    // "obj." at module level resolves the module's Obj; "obj.count." on the same line then
    // starts from it even in a scope whose own obj is a Base.
    CNode start = node("main");
    // main has no obj of its own, so this resolves to the module's variable and leaves the chain
    // that the next request builds on.
    analyseWordChain(start, {"obj"}, 32, true, false, true);
    EXPECT_EQ(start, node("Obj"));
    start = node("other");
    // The obj in other() is a Base, which has no count. Reaching count therefore proves that the
    // remembered chain was used and not a fresh lookup.
    analyseWordChain(start, {"obj", "count"}, 32, true, false, true);
    EXPECT_EQ(start, node("count"));

    // Only whole leading parts are reused, and a re-parse forgets the chain.
    start = node("other");
    // "objx" begins with the letters of the remembered "obj" but is a different part, so nothing
    // may be reused.
    analyseWordChain(start, {"objx", "count"}, 32, true, false, true);
    EXPECT_EQ(start, nullptr);
    resetLastResolvedChain();
    start = node("other");
    // This request succeeded above; after the reset it resolves obj inside other(), gets Base and
    // ends in null.
    analyseWordChain(start, {"obj", "count"}, 32, true, false, true);
    EXPECT_EQ(start, nullptr);
    // Another document's request on the same line does not start from this one's node.
    start = node("main");
    // The reset removed the chain, so it is built again to give the other document something it
    // could wrongly reuse.
    analyseWordChain(start, {"obj"}, 32, true, false, true);
    // The new module has neither obj nor imports, so only the remembered node from app could make
    // the next lookup succeed.
    CASTtree elsewhere = open("src/else.d", "module elsewhere;\nclass K { int kk; }\n");
    start = elsewhere.get();
    analyseWordChain(start, {"obj", "count"}, 32, true, false, true);
    EXPECT_EQ(start, nullptr);
}

TEST_F(Lookup, ListEntriesAndPrivateAccess)
{
    CASTtree other = open("src/entries.d", "module entries;\n"
                                           "int[] a;\n"
                                           "private int b;\n"
                                           "class K { protected int f(int x) { return x; } }\n"
                                           "void g(ref string r) {}\n"
                                           "struct St {} enum En { one } interface If {}\n"
                                           "template Tp(T) {} alias Al = int;\n"
                                           "union Un {} int name(int)() { return 0; }\n");
    // With private filtering off, b gets its entry wherever the caret is.
    lookupSettings().showallmember = "ON";
    const std::pair<const char*, const char*> cases[] = {
        {"a", "a#int[]?2"}, {"b", "b#int?3"}, {"f", "f#int?29"}, {"r", "r#string?18"},
        {"St", "St?11"},    {"En", "En?14"},  {"one", "one?19"}, {"If", "If?32"},
        {"Tp", "Tp?23"},    {"Al", "Al?31"},  {"Un", "Un?21"},
    };
    // A single entry separates name and type with '#'; the aligned " :: " appears only in the
    // finished list text. Types without a value, such as St, have no '#' part.
    for (const auto& [name, entry] : cases)
        EXPECT_EQ(getListEntry(findDeep(other.get(), name)), entry) << name;
    // Base declares its constructor last, so back() is this(). Its empty entry is what keeps
    // constructors out of member lists.
    EXPECT_EQ(getListEntry(findDeep(app.get(), "Base")->children.back().get()), ""); // this()
    EXPECT_EQ(getListEntry(moduleOf(node("count"))), "app?22");
    // Without a module declaration: the file's name, not its path.
    EXPECT_EQ(getListEntry(parseModuleFile(at("lib/nodecl.d"), true).get()), "nodecl?22");
    // The node stands alone, with no father and with parameters in its name. The entry cuts
    // "opCall(int)" to opCall and "int(int)" to its return type int.
    const CASTnode call("opCall(int)", D_FUNCTION, "", "int(int)", "", 1);
    EXPECT_EQ(getListEntry(&call), "opCall#int?30");

    // A private member is offered inside a method of its class only.
    lookupSettings().showallmember = "OFF";
    CNode secret = node("secret");
    EXPECT_TRUE(isPrivateAccessible(secret, app.get(), 12));
    EXPECT_FALSE(isPrivateAccessible(secret, app.get(), 9));
    EXPECT_FALSE(isPrivateAccessible(secret, other.get(), 2));
    currentListRequest() = {app.get(), 12};
    EXPECT_EQ(getListEntry(secret), "secret#int?3");
    currentListRequest() = {app.get(), 9};
    EXPECT_EQ(getListEntry(secret), "");
}

TEST_F(Lookup, ShowTypeTexts)
{
    // The class asked about counts as the first of the three levels, so two bases are printed,
    // each with two more dashes than the one before.
    EXPECT_EQ(getShowTypeText(node("C2"), false, 3),
              "\n--Base Layer = \"CLASS\" Obj : Base\n----Base Layer = \"CLASS\" Base");
    // Three levels at most.
    EXPECT_EQ(getShowTypeText(node("D3"), false, 3),
              "\n--Base Layer = \"CLASS\" C2 : Obj\n----Base Layer = \"CLASS\" Obj : Base");
    // With true the text lists the constructors instead of the base classes.
    EXPECT_EQ(getShowTypeText(node("Base"), true, 3), "\nthis(int a)");
    EXPECT_EQ(getShowTypeText(findDeep(app.get(), "foo"), false, 3), "\nvoid foo(int a,int b)");
    lookupSettings().showtypewithparams = "OFF";
    EXPECT_EQ(getShowTypeText(node("Base"), true, 3), "\nthis");
    // The limit would allow a second line, but the walk stops when Cyc turns out to be its own
    // base.
    EXPECT_EQ(getShowTypeText(node("Cyc"), false, 3), "\n--Base Layer = \"CLASS\" Cyc : Cyc");
}

TEST_F(Lookup, InstalledPhobosThroughImports)
{
    lookupSettings().importPaths = {kDruntimeImport};
    CASTtree doc = open("src/real.d", "module real;\nimport std.stdio;\nvoid main() {\n"
                                      "    File f;\n}\n");
    CNode start = scopeNodeAtLine(doc.get(), 4);
    // This test does not go through request(), so it clears the shared list itself before the
    // analysis fills it.
    completeList().clear();
    analyseWordChain(start, {"f"}, 4, true, false, true);
    ASSERT_TRUE(start);
    EXPECT_EQ(start->name, "File");
    const std::string list = buildListText();
    // On failure only the first 300 characters are printed, as the real list can be long.
    EXPECT_TRUE(hasEntry(list, "close")) << list.substr(0, 300);
    EXPECT_TRUE(hasEntry(list, "byLine")) << list.substr(0, 300);
}

} // namespace
