/*
 * Feeds small pieces of D source to a parser and checks the tree that comes back. Most checks go
 * one way: the source text is scanned into tokens, the parser walks them into a tree of nodes, the
 * tree is printed as indented text, and that text is compared with a literal. Tables of source and
 * expected text keep each rule next to its example, so a change in spacing or line numbers shows
 * up as a plain text difference. Other tests drive a parser object by hand: tokens must be loaded
 * before a parse, and the failure text and line are read after it. The last groups use very long,
 * very deep, multi-threaded and installed sources, and walk those trees with explicit stacks or
 * direct child access where the print helper is not used.
 */
#include <gtest/gtest.h>

#include <thread>

#include "parser/parser.h"
#include "support/nestedSource.h"

namespace {

// Short words for node kinds, used as the second part of a dumped line. A kind without a case here
// prints as "?", so a dump still completes and the odd line shows up in the comparison.
const char* kindName(int32_t k)
{
    switch (k) {
    case D_VARIABLE:
        return "var";
    case D_FUNCTION:
        return "func";
    case D_STRUCT:
        return "struct";
    case D_CLASS:
        return "class";
    case D_CTOR:
        return "ctor";
    case D_DTOR:
        return "dtor";
    case D_UNION:
        return "union";
    case D_ENUM:
        return "enum";
    case D_ENUMMEMBER:
        return "member";
    case D_TEMPLATE:
        return "template";
    case D_INTERFACE:
        return "interface";
    case D_ALIAS:
        return "alias";
    case D_VERSION:
        return "version";
    case D_DEBUG:
        return "debug";
    case D_IMPORT:
        return "import";
    case D_PARAM:
        return "param";
    case D_FUNCTIONLITERALS:
        return "literal";
    case D_FUNCTIONPTR:
        return "fnptr";
    default:
        return "?";
    }
}

// One line per node below the root: indent, kind, name|prot|type|base|line-tail.
void dump(const CASTnode& n, int depth, std::string& out)
{
    // The root is not printed, so its name, type and end marker need checks of their own. The
    // function calls itself once per level, which suits the small trees given to it; the deep
    // nesting tests measure with treeDepth instead, which does not recurse.
    for (const auto& c : n.children) {
        out += std::string(static_cast<size_t>(depth) * 2, ' ') + kindName(c->kind) + ' ' +
               c->name + '|' + c->prot + '|' + c->type + '|' + c->base + '|' +
               std::to_string(c->lineNumber) + '-' + std::to_string(c->endLineNumber) + '\n';
        dump(*c, depth + 1, out);
    }
}

// Parses under one fixed path. The path matters to the tests: it becomes the type of the root, and
// also its name when the source has no module declaration.
std::unique_ptr<CASTnode> parseSource(const std::string& text)
{
    return parseText(text, "/src/m.d");
}

// Gives the dump of a whole source. A null root and a root without children both give an empty
// string, so an expected "" says that nothing was declared but not which of the two happened;
// tests that care look at the root itself.
std::string tree(const std::string& text)
{
    auto root = parseSource(text);
    std::string out;
    if (root) dump(*root, 0, out);
    return out;
}

// One table row: the source to parse and the exact dump it must give, newlines included.
struct Case
{
    const char* source;
    const char* tree;
};

// Uses EXPECT rather than ASSERT, so one wrong row does not hide the rows after it. The source is
// added to the message because the failing line number is the same for the whole table.
void runCases(const std::vector<Case>& cases)
{
    for (const auto& c : cases)
        EXPECT_EQ(tree(c.source), c.tree) << c.source;
}

// ---- frame and main loop ----------------------------------------------------------------

TEST(Parser, RootAndItsEndMarker)
{
    auto root = parseSource("void f() { int x; }");
    ASSERT_TRUE(root);
    EXPECT_EQ(root->name, "/src/m.d");
    EXPECT_EQ(root->type, "/src/m.d");
    EXPECT_EQ(root->kind, D_MODULE);
    EXPECT_EQ(root->lineNumber, 0);
    EXPECT_EQ(root->endLineNumber, kRootClosedTail);
    // The brace of f is missing here, so the root must carry the open marker although the local
    // before the end was read.
    EXPECT_EQ(parseSource("void f() {\n int x;\n")->endLineNumber, kRootOpenTail);
    // An empty path is refused with a null result, even for source that is otherwise fine. The
    // parser object below does the same in its parse call.
    EXPECT_EQ(parseText("int x;", ""), nullptr);

    CParser parser;
    // An empty token list is reported as false and a filled one as true, so a caller can tell that
    // there is nothing to parse.
    EXPECT_FALSE(parser.updateTokens({}));
    EXPECT_TRUE(parser.updateTokens(scanner::scan("int a;")));
    EXPECT_EQ(parser.parse(""), nullptr);
}

// The text stops inside a parameter list. The unfinished function leaves no node, while S, whose
// brace never came, stays with its end equal to its start, 2-2. The open root marker and a failure
// text both tell the caller that the tree is partial.
TEST(Parser, TruncatedSourceKeepsWhatCameBefore)
{
    CParser parser;
    parser.updateTokens(scanner::scan("int a;\nstruct S {\n int b;\n void f(int"));
    auto root = parser.parse("/t.d");
    std::string out;
    dump(*root, 0, out);
    EXPECT_EQ(out, "var a||int||1-1\nstruct S||||2-2\n  var b||int||3-3\n");
    EXPECT_EQ(root->endLineNumber, kRootOpenTail);
    EXPECT_FALSE(parser.lastParseFailure().empty());
}

// Two marks end a D source early: the __EOF__ token and the character 0x1A. The text behind them
// is broken on purpose, so any attempt to parse it would leave a failure text or an extra node.
// Stopping at a mark counts as a normal end, hence the closed root.
TEST(Parser, EndOfSourceTokensEndTheWalkWithoutAFailure)
{
    for (const char* text : {"int a;\n__EOF__\nvoid f( { x.\n", "int a;\n\x1A void f( { x.\n"}) {
        CParser parser;
        parser.updateTokens(scanner::scan(text));
        auto root = parser.parse("/m.d");
        std::string out;
        dump(*root, 0, out);
        EXPECT_EQ(out, "var a||int||1-1\n");
        EXPECT_EQ(parser.lastParseFailure(), "");
        EXPECT_EQ(root->endLineNumber, kRootClosedTail);
    }
}

// A label such as "private:" holds until the next label or the end of its scope, a braced block
// gives back the earlier protection, and a prefix touches one declaration. In the first row d is
// private again after "public int c". In the third, members of C start without protection although
// C is private, and c after the class is private again.
TEST(Parser, Protection)
{
    runCases({
        {"int a; private: int b; public int c; int d;",
         "var a||int||1-1\nvar b|private|int||1-1\nvar c|public|int||1-1\nvar "
         "d|private|int||1-1\n"},
        {"class C { private { int a; } int b; }",
         "class C||||1-1\n  var a|private|int||1-1\n  var b||int||1-1\n"},
        {"private:\nclass C {\n int a;\n protected:\n int b;\n}\nint c;",
         "class C|private|||2-6\n  var a||int||3-3\n  var b|protected|int||5-5\nvar "
         "c|private|int||7-7\n"},
        {"public: private: int a; protected { int b; } int c;",
         "var a|private|int||1-1\nvar b|protected|int||1-1\nvar c|private|int||1-1\n"},
    });
}

// A version or a named debug becomes a node holding what it governs, and its else becomes a
// sibling called -else-. The base of that sibling names the condition when the first branch had
// braces, and is empty when it had none. "else version(B)" gives a B node directly. A plain debug
// and a static if add no node, so their contents land in the enclosing scope, and unittest and
// invariant bodies are left out.
TEST(Parser, Conditions)
{
    runCases({
        {"version(Windows) {\n int a;\n} else {\n int b;\n}",
         "version Windows||||1-3\n  var a||int||2-2\nversion -else-|||Windows|3-5\n  var "
         "b||int||4-4\n"},
        {"version(X) int a;\nelse int b;",
         "version X||||1-1\n  var a||int||1-1\nversion -else-||||2-2\n  var b||int||2-2\n"},
        {"debug(X) int a; else int b;",
         "debug X||||1-1\n  var a||int||1-1\ndebug -else-||||1-1\n  var b||int||1-1\n"},
        {"version(A) { int a; }\nelse version(B) { int b; }\nelse { int c; }",
         "version A||||1-1\n  var a||int||1-1\nversion B||||2-2\n  var b||int||2-2\n"
         "version -else-|||B|3-3\n  var c||int||3-3\n"},
        {"version = Foo;", "version Foo||Foo||1-1\n"},
        {"debug = 2; int a;", "debug 2||2||1-1\nvar a||int||1-1\n"},
        {"debug writeln(1);", ""},
        {"debug { int a; }", "var a||int||1-1\n"},
        {"static if (x) { int a; } else { int b; }", "var a||int||1-1\nvar b||int||1-1\n"},
        {"version(unittest) unittest { int a; }\nint b;", "var b||int||2-2\n"},
        {"unittest { int a; } invariant { int b; } int c;", "var c||int||1-1\n"},
        {"version(Windows) void f() {\n int a;\n int b;\n}",
         "version Windows||||1-4\n  func f||void()||1-4\n    var a||int||2-2\n    var "
         "b||int||3-3\n"},
        {"version(X) enum E { a }\nint b;",
         "version X||||1-1\n  enum E||||1-1\n    member a||||1-1\nvar b||int||2-2\n"},
        {"private version(X) { int a; }", "version X|private|||1-1\n  var a||int||1-1\n"},
    });
}

// A condition without braces governs the one declaration that follows, body included.
TEST(Parser, ConditionsWithoutBracesHoldOneWholeDeclaration)
{
    runCases({
        {"version (X) struct S {\n int a;\n int b;\n}\nint c;",
         "version X||||1-4\n  struct S||||1-4\n    var a||int||2-2\n    var b||int||3-3\n"
         "var c||int||5-5\n"},
        {"version (X) void f() {\n int a;\n}\nelse void g() {\n int b;\n}\nint c;",
         "version X||||1-3\n  func f||void()||1-3\n    var a||int||2-2\n"
         "version -else-||||4-6\n  func g||void()||4-6\n    var b||int||5-5\nvar c||int||7-7\n"},
        {"version (X) extern (C) {\n int a;\n int b;\n}\nint c;",
         "version X||||1-4\n  var a||int||2-2\n  var b||int||3-3\nvar c||int||5-5\n"},
        {"version (A) version (B) int a;\nint b;",
         "version A||||1-1\n  version B||||1-1\n    var a||int||1-1\nvar b||int||2-2\n"},
        {"version (A) version (B) int a;\nelse int b;\nint c;",
         "version A||||1-2\n  version B||||1-1\n    var a||int||1-1\n  version -else-||||2-2\n"
         "    var b||int||2-2\nvar c||int||3-3\n"},
        {"struct S {\n debug (X) this(int a) {\n int b;\n }\n int c;\n}",
         "struct S||||1-6\n  debug X||||2-4\n    ctor ||(int a)||2-4\n      param a||int||2-2\n"
         "      var b||int||3-3\n  var c||int||5-5\n"},
        {"void f() {\n version (X) int a;\n int b;\n}",
         "func f||void()||1-4\n  version X||||2-2\n    var a||int||2-2\n  var b||int||3-3\n"},
        // The braces of an initialiser are not the declaration's end: its ";" is.
        {"version (X) S s = { 1 };\nelse S t = { 2 };\nint c;",
         "version X||||1-1\n  var s||S||1-1\nversion -else-||||2-2\n  var t||S||2-2\n"
         "var c||int||3-3\n"},
        // A unittest or an enum inside the governed block does not end the condition.
        {"version (A) int a; else static if (B) {\n class C { }\n unittest { }\n enum E { e }\n"
         " int d;\n}\nint z;\nversion (X) unittest { }\nint y;",
         "version A||||1-1\n  var a||int||1-1\nversion -else-||||1-6\n  class C||||2-2\n"
         "  enum E||||4-4\n    member e||||4-4\n  var d||int||5-5\nvar z||int||7-7\nvar "
         "y||int||9-9\n"},
    });
}

// "version (X):" and "else:" hold the rest of their brace level, the file's at the top.
TEST(Parser, LabelConditionsHoldTheRestOfTheirLevel)
{
    runCases({
        {"version (X):\nint a;\nint b;",
         "version X||||1-3\n  var a||int||2-2\n  var b||int||3-3\n"},
        {"debug (X):\nint a;", "debug X||||1-2\n  var a||int||2-2\n"},
        {"struct S {\n version (X):\n int a;\n}\nint b;",
         "struct S||||1-4\n  version X||||2-4\n    var a||int||3-3\nvar b||int||5-5\n"},
        {"version (A)\n{\n    version (B) {}\n    else:\n    version (C) version = D;\n}\n"
         "void f()\n{\n    int a;\n    int b;\n}",
         "version A||||1-6\n  version B||||3-3\n  version -else-|||B|4-6\n    version C||||5-5\n"
         "      version D||D||5-5\nfunc f||void()||7-11\n  var a||int||9-9\n  var b||int||10-10\n"},
        {"version (X) int a;\nelse:\nint b;\nint c;",
         "version X||||1-1\n  var a||int||1-1\nversion -else-||||2-4\n  var b||int||3-3\n"
         "  var c||int||4-4\n"},
    });
    // A label still in force at the end of the file does not count as an open block, so the first
    // source is closed. In the second, f lacks its brace, and the label around it must not hide
    // that.
    EXPECT_EQ(parseSource("version (X):\nvoid f() {\n int a;\n}")->endLineNumber, kRootClosedTail);
    EXPECT_EQ(parseSource("version (X):\nvoid f() {\n int a;\n")->endLineNumber, kRootOpenTail);
}

TEST(Parser, Blocks)
{
    // Covers what inside a body counts as a declaration. "Foo * p;" standing alone declares p with
    // type Foo*, whereas "x = a * b;" gives nothing. Plain blocks add no level, so a local inside
    // an if becomes a child of the function. A delegate passed as an argument gets a literal node
    // with its parameters, but one used as an initialiser is kept as text in the base of the
    // variable.
    runCases({
        {"void f() {\n int x;\n}", "func f||void()||1-3\n  var x||int||2-2\n"},
        {"x = a * b;\nFoo * p;", "var p||Foo*||2-2\n"},
        {"if (a < b) { Foo * p; }", "var p||Foo*||1-1\n"},
        {"void f() { if (x) { int a; } int b; }",
         "func f||void()||1-1\n  var a||int||1-1\n  var b||int||1-1\n"},
        {"auto dg = delegate(int a) { int b; };", "var dg|||delegate(int a){int b ;}|1-1\n"},
        {"g(delegate(int a) { int b; });",
         "literal -Anonymous-|private|(int a)||1-1\n  param a||int||1-1\n  var b||int||1-1\n"},
        {"void f() { foo(function(int a) { return a; }); }",
         "func f||void()||1-1\n  literal -Anonymous-|private|(int a)||1-1\n    param "
         "a||int||1-1\n"},
        {"void f() { catch (Exception e) {} }", "func f||void()||1-1\n"},
    });
}

// The main loop has to notice a cursor that makes no progress, tell the user once, and still hand
// back the tree. The test forces that state with a subclass, because ordinary input moves the
// cursor.
TEST(Parser, LoopGuardReportsOnceAndKeepsTheTree)
{
    // Keeps each message it is given, so that both the number of reports and their wording can be
    // checked.
    struct Sink : EngineMessageSink
    {
        std::vector<EngineMessage> shown;
        void show(const EngineMessage& m) override { shown.push_back(m); }
    };
    // A cursor that never moves: a parser whose parseToken does nothing.
    struct Stuck : CParser
    {
        void parseToken(TOK) override {}
    };
    auto sink = std::make_shared<Sink>();
    // The sink is set for the whole program and not for one parser, so it has to be taken out
    // again before other tests run.
    setEngineMessageSink(sink);
    // "catch" skips through the virtual parseToken; nothing else moves the cursor.
    Stuck parser;
    parser.updateTokens(scanner::scan("catch"));
    auto root = parser.parse("/s.d");
    // Taken out before the first ASSERT, since a failing ASSERT returns at once and would leave
    // the sink installed. The messages stay readable because the test holds its own shared
    // pointer.
    setEngineMessageSink(nullptr);
    ASSERT_TRUE(root);
    ASSERT_EQ(sink->shown.size(), 1u);
    EXPECT_EQ(sink->shown[0].title, "Error");
    EXPECT_EQ(sink->shown[0].text, "Infinite Loop of parse() function");
    EXPECT_EQ(sink->shown[0].dialogType, "ERROR");
}

// ---- shared operations and type texts --------------------------------------------------

std::string typeOf(const std::string& text, int32_t* endIndex = nullptr)
{
    // Reads one type from the start of the text. A ParseError passes straight through to the
    // caller, which the failure table relies on. The optional index tells where the cursor
    // stopped, that is, how many tokens the type took up.
    CParser p;
    p.updateTokens(scanner::scan(text));
    std::string t = p.parseType();
    if (endIndex) *endIndex = p.getTokenIndex();
    return t;
}

// The result is a normalised text and not a copy of the source. Qualifiers vanish, so
// const(char)[] becomes char[]. A template given a single basic type or literal turns into that
// argument's type, as Foo!int becomes int, while Foo!(int, string) and Foo!Bar stay whole. typeof
// of a lone literal gives the literal's type, and a longer expression keeps its parentheses and
// text.
TEST(TypeText, ParseType)
{
    struct
    {
        const char* source;
        const char* type;
    } cases[] = {
        {"int", "int"},
        {"int*", "int*"},
        {"char[]", "char[]"},
        {"int[string]", "int[string]"},
        {"string[int][]", "string[int][]"},
        {"int[5]", "int[5]"},
        {"std.stdio.File", "std.stdio.File"},
        {".Foo", ".Foo"},
        {"const(char)[]", "char[]"},
        {"immutable(int)*", "int*"},
        {"shared const(int)", "int"},
        {"shared(inout char)*", "char*"},
        {"const(shared inout(int))", "int"},
        {"const x", ""},
        {"Foo!(int, string)", "Foo!(int, string)"},
        {"Foo!int", "int"},
        {"Foo!Bar", "Foo!Bar"},
        {"Foo!\"x\"", "char[]"},
        {"Foo!3", "int"},
        {"Foo!null", "null"},
        {"A!B!int", "A!int"},
        {"Foo!(T).Bar", "Foo!(T).Bar"},
        {"Foo!;", "Foo!"},
        {"a[i].b", "a[i].b"},
        {"int function(int a) nothrow", "int function(int a)"},
        {"void delegate() dg", "void delegate()"},
        {"typeof(x)", "(x)"},
        {"typeof(this)", "this"},
        {"typeof(return)", "return"},
        {"typeof(3)", "int"},
        {"typeof(1 + 2)", "(1 + 2)"},
        {"typeof(this.tupleof)", "(this. tupleof)"},
        {"typeof(a).b", "(a).b"},
        {"__traits(getMember, T, \"x\")", "__traits(getMember, T, x)"},
        {"__vector(int[4])", "int[4]"},
        {"mixin(\"int\")", "mixin(int)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(typeOf(c.source), c.type) << c.source;
    // Counting from 0, the tokens int, function, (, int, a, ) and nothrow are 0 to 6, so index 7
    // is x. The attribute is missing from the returned text but must still be consumed, or the
    // next reader would take nothing as the variable's name.
    int32_t end = 0;
    typeOf("int function(int a) nothrow x", &end);
    EXPECT_EQ(end, 7); // after "nothrow"
}

// Each text names the reader that gave up, and lastParseFailure hands such texts on, so the exact
// words are part of what is tested. The vector form without parentheses reports the same text as
// typeof.
TEST(TypeText, Failures)
{
    struct
    {
        const char* source;
        const char* failure;
    } cases[] = {
        {"5", "BasicType Parse Error!"},          {"const(int", "BasicType Parse Error!"},
        {"__traits x", "BasicType Parse Error!"}, {"a.5", "getIdentifierList Parse Error!"},
        {"typeof x", "Typeof Parse Error!"},      {"__vector int", "Typeof Parse Error!"},
    };
    for (const auto& c : cases) {
        // Caught by hand because EXPECT_THROW would check the type of the exception but not its
        // text. Reaching the ADD_FAILURE line means that the bad source was accepted.
        try {
            typeOf(c.source);
            ADD_FAILURE() << c.source;
        } catch (const ParseError& e) {
            EXPECT_STREQ(e.what(), c.failure) << c.source;
        }
    }
}

// Fixes how tokens are joined again, since the spaces of the source are gone after scanning. These
// spacings reappear in the types of functions and aliases, so changing one of them changes
// expected dumps in other tables too. Quotes are lost, a leading return is dropped, and text that
// does not start with the opening token gives the bare pair "()".
TEST(SharedOperations, DelimitedString)
{
    struct
    {
        const char* source;
        const char* text;
    } cases[] = {
        {"( int a , char [ ] b )", "(int a, char[] b)"},
        {"(a.b)", "(a. b)"},
        {"(x = 5)", "(x= 5)"},
        {"(Foo!int)", "(Foo ! int)"},
        {"(ref int a, const char* b)", "(ref int a,const char* b)"},
        {"(return ref int a)", "(ref int a)"},
        {"(f(g(x)), \"s\")", "(f(g(x)), s)"},
        {"()", "()"},
        {"x", "()"},
    };
    for (const auto& c : cases) {
        CParser p;
        p.updateTokens(scanner::scan(c.source));
        EXPECT_EQ(p.getDelimitedString(Topenparen, Tcloseparen), c.text) << c.source;
    }
    CParser p;
    // The inner pair must not end the outer one. After the call the cursor stands behind the
    // matching bracket, on z, ready for whatever follows.
    p.updateTokens(scanner::scan("[ 1 , [ 2 ] ] z"));
    EXPECT_EQ(p.getDelimitedString(Topenbracket, Tclosebracket), "[1,[2]]");
    EXPECT_EQ(p.getToken().identifier, "z");
}

// Both functions here look ahead: they answer with a token index instead of reading text. Callers
// use that index to decide what kind of declaration they have before consuming it.
TEST(SharedOperations, TailIndexAndFunctionDeclare)
{
    CParser p;
    p.updateTokens(scanner::scan("( a ( b ) c ) d"));
    EXPECT_EQ(p.getDelimitedTailIndex(Topenparen, Tcloseparen), 7); // "d"
    // Starting at d, which opens no pair, the answer is one past it; a start beyond the tokens is
    // an error and not an empty result.
    EXPECT_EQ(p.getDelimitedTailIndex(Topenparen, Tcloseparen, 7), 8);
    EXPECT_THROW(p.getDelimitedTailIndex(Topenparen, Tcloseparen, 99), ParseError);
    // With the last argument set, a semicolon inside the pair is an error, which stops a search
    // that has run out of a broken list. Without it the same tokens give 5, the index of c, so the
    // throw has not disturbed the parser.
    p.updateTokens(scanner::scan("( a ; b ) c"));
    try {
        p.getDelimitedTailIndex(Topenparen, Tcloseparen, -1, true);
        ADD_FAILURE();
    } catch (const ParseError& e) {
        EXPECT_STREQ(e.what(), "getDelimitedTailIndex Break Error!");
    }
    EXPECT_EQ(p.getDelimitedTailIndex(Topenparen, Tcloseparen), 5);

    // The column "at" is the first token behind the parameters, their attributes and any
    // constraint. It tells the forms apart: "{" or "in" starts a body or contract, ";" ends a
    // declaration, "=" follows something else, and a second "(" means that the first list held
    // template parameters.
    struct
    {
        const char* source;
        const char* at;
    } cases[] = {
        {"(int a) {", "{"},  {"(int a);", ";"},           {"(int a) const nothrow @safe = 1;", "="},
        {"(T)(T a) {", "("}, {"(T a) if (isX!T) {", "{"}, {"(T a) pure if (x) in {", "in"},
    };
    for (const auto& c : cases) {
        p.updateTokens(scanner::scan(c.source));
        const int32_t e = p.isFunctionDeclare();
        // An ASSERT, because the next line uses the index to read the token list. The check after
        // it makes sure that looking ahead left the cursor at 0.
        ASSERT_LT(e, static_cast<int32_t>(p.getTokens().size())) << c.source;
        EXPECT_EQ(p.getTokens()[static_cast<size_t>(e)].identifier, c.at) << c.source;
        EXPECT_EQ(p.getTokenIndex(), 0);
    }
    // A semicolon between the parentheses cannot belong to a parameter list, so the look-ahead
    // gives up with an error instead of returning an index.
    p.updateTokens(scanner::scan("(int a; b) {"));
    EXPECT_THROW(p.isFunctionDeclare(), ParseError);
}

TEST(SharedOperations, SmallReaders)
{
    CParser p;
    // A dot is taken only when a name follows it, so the cursor stays on the last dot, before 5.
    // Text that does not start with a name gives an empty result without an error. Loading new
    // tokens puts the cursor back at the start, which is why one parser can serve all the steps
    // here.
    p.updateTokens(scanner::scan("a.b.c.5"));
    EXPECT_EQ(p.getDottedName(), "a.b.c");
    EXPECT_EQ(p.getToken().identifier, ".");
    p.updateTokens(scanner::scan("5"));
    EXPECT_EQ(p.getDottedName(), "");

    // Semicolons inside parentheses or brackets do not stop the reading; the first one outside
    // does, and it is left for the caller. Tokens are joined without spaces.
    p.updateTokens(scanner::scan("f(a; b) [c;] x; y"));
    EXPECT_EQ(p.getTextUntil({Tsemicolon}), "f(a;b)[c;]x");
    EXPECT_EQ(p.getToken().identifier, ";");

    // Storage classes are skipped up to const, which is followed by a parenthesis here and so is
    // part of the type. Consuming it would leave "(int)" without its qualifier.
    p.updateTokens(scanner::scan("extern(C) static pure const(int) x"));
    p.parseStorageClass();
    EXPECT_EQ(p.getToken().identifier, "const");
}

// ---- module, imports, variables, functions -----------------------------------------------

TEST(Declarations, Module)
{
    // A module declaration moves onto the root: its name and line replace the path and 0, and
    // deprecated goes into the protection field. The path stays available as the type. Without a
    // usable name, as in "module ;", the root keeps the path as its name.
    auto root = parseSource("deprecated module a.b;\nint x;");
    EXPECT_EQ(root->name, "a.b");
    EXPECT_EQ(root->prot, "deprecated");
    EXPECT_EQ(root->type, "/src/m.d");
    EXPECT_EQ(root->lineNumber, 1);
    root = parseSource("\nmodule a.b;");
    EXPECT_EQ(root->name, "a.b");
    EXPECT_EQ(root->prot, "");
    EXPECT_EQ(root->lineNumber, 2);
    EXPECT_EQ(parseSource("module ;")->name, "/src/m.d");
}

// Each imported item gets its own node and its own line. For a selective import the node is named
// after the symbol, with the module as its type and the original symbol as its base, so "g = f"
// from a.b gives g, a.b and f. After "x = a.b : f" the type of f is the new name x. A statement
// that does not parse adds no node.
TEST(Declarations, Imports)
{
    runCases({
        {"import std.stdio, std.file;", "import std.stdio||||1-1\nimport std.file||||1-1\n"},
        {"public import std.conv;", "import std.conv|public|||1-1\n"},
        {"import std.stdio : writeln, File;",
         "import writeln||std.stdio|writeln|1-1\nimport File||std.stdio|File|1-1\n"},
        {"import a.b : g = f;", "import g||a.b|f|1-1\n"},
        {"import x = a.b.c;", "import x||a.b.c||1-1\n"},
        {"import x = a.b : f;", "import x||a.b||1-1\nimport f||x|f|1-1\n"},
        {"import a,\n b,\n c;", "import a||||1-1\nimport b||||2-2\nimport c||||3-3\n"},
        {"static import core.stdc.stdio;", "import core.stdc.stdio||||1-1\n"},
        {"private import a; import b;", "import a|private|||1-1\nimport b||||1-1\n"},
        {"import a b;", ""},
    });
}

// Names separated by commas share one type, and an initialiser is skipped even when it contains
// commas, as [1, 2] does. Function and delegate types get their own kind, with the return type
// written directly before the parameters: "int delegate(int x) dg" has the type int(int x).
TEST(Declarations, Variables)
{
    runCases({
        {"int a, b = 5, c;", "var a||int||1-1\nvar b||int||1-1\nvar c||int||1-1\n"},
        {"int delegate(int x) dg;", "fnptr dg||int(int x)||1-1\n"},
        {"void function() nothrow fp;", "fnptr fp||void()||1-1\n"},
        {"int[] a = [1, 2], b;", "var a||int[]||1-1\nvar b||int[]||1-1\n"},
        {"Foo!int x;", "var x||int||1-1\n"},
        {"static immutable string s = \"a\";", "var s||string||1-1\n"},
        {"const(char)* p;", "var p||char*||1-1\n"},
        {"a.b.C c;", "var c||a.b.C||1-1\n"},
        {"__gshared int g;", "var g||int||1-1\n"},
    });
}

// Without a written type, the type is taken from the start of the initialiser and the rest of the
// text goes into the base: "a" ~ b gives char[] with ~b left over. When the start shows no type,
// as with foo(1) + 2, the type stays empty and the base holds the whole expression.
TEST(Declarations, InferredVariables)
{
    runCases({
        {"auto s = \"a\"w;", "var s||wchar[]||1-1\n"},
        {"auto s = \"a\"d;", "var s||dchar[]||1-1\n"},
        {"auto s = \"a\"c;", "var s||char[]||1-1\n"},
        {"auto s = \"a\" ~ b;", "var s||char[]|~b|1-1\n"},
        {"auto n = 10UL;", "var n||ulong||1-1\n"},
        {"auto f = 1.5fi;", "var f||ifloat||1-1\n"},
        {"auto p = new Foo!int(3);", "var p||int|(3)|1-1\n"},
        {"auto p = new Foo(1);", "var p||Foo|(1)|1-1\n"},
        {"auto c = cast(int) x;", "var c||int|x|1-1\n"},
        {"auto q = foo(1) + 2;", "var q|||foo(1)+2|1-1\n"},
        // Variable templates with a type, and function types with suffixes.
        {"private enum bool isX(T) = is(T == int) && {\n return true; }();\nint z;",
         "var isX(T)|private|bool||1-1\nvar z||int||3-3\n"},
        {"__gshared E function()[string] s;\nX function(int)* p;",
         "fnptr s||E()[string]||1-1\nfnptr p||X(int)*||2-2\n"},
        {"auto a = 1, b = 2.0;", "var a||int||1-1\nvar b||float||1-1\n"},
        {"const x = 5;", "var x||int||1-1\n"},
        {"enum e = [1, 2];", "var e|||[1, 2]|1-1\n"},
        {"enum isX(T) = is(T == int);", "var isX(T)|||is(T == int)|1-1\n"},
        {"private auto z = -1;", "var z|private|int||1-1\n"},
    });
    // The type is read from the form of the literal: 1.5 gives float, 1.5L gives real, 2L gives
    // long and 2U gives uint. A trailing i picks the imaginary counterpart, so 1.5fi gives ifloat.
    struct
    {
        const char* number;
        const char* type;
    } numbers[] = {
        {"1", "int"},        {"1.5", "float"},    {"1.5L", "real"},   {"1.5i", "idouble"},
        {"1.5fi", "ifloat"}, {"1.5Fi", "ifloat"}, {"1.5Li", "ireal"}, {"2f", "float"},
        {"2F", "float"},     {"2L", "long"},      {"2U", "uint"},     {"2i", "idouble"},
        {"2UL", "ulong"},    {"2LU", "uint"},     {"1e10", "int"},    {"0x1F", "float"},
    };
    for (const auto& n : numbers)
        EXPECT_EQ(tree(std::string("auto v = ") + n.number + ";"),
                  std::string("var v||") + n.type + "||1-1\n")
            << n.number;
}

TEST(Declarations, Functions)
{
    runCases({
        {"int sum(int a, int b = 2) {\n return a + b;\n}",
         "func sum||int(int a,int b)||1-3\n  param a||int||1-1\n  param b||int||1-1\n"},
        {"T max(T)(T a, T b) {\n return a;\n}",
         "template max||(T)||1-3\n  func max||T(T a,T b)||1-3\n    param a||T||1-1\n"
         "    param b||T||1-1\n"},
        {"void f(int a, int b);", "func f||void(int a, int b)||1-1\n"},
        {"T g(T)(T a);\nint x;", "template g||(T)||1-1\n  func g||T(T a)||1-1\nvar x||int||2-2\n"},
        {"auto g() {\n}", "func g||AUTO()||1-2\n"},
        {"auto ref h(ref int a) { }", "func h||AUTO(ref int a)||1-1\n  param a||ref int||1-1\n"},
        {"static opCall() { }", "func opCall||AUTO()||1-1\n"},
        {"void f(int, ...);", "func f||void(int,...)||1-1\n"},
        {"void f(int) { }", "func f||void(int )||1-1\n  param ||int||0-0\n"},
        {"void f(...) { }", "func f||void(...)||1-1\n  param ||||0-0\n"},
        {"void f(T...)(T args) { }",
         "template f||(T...)||1-1\n  func f||void(T args)||1-1\n    param args||T||1-1\n"},
        {"void f(return scope int* p, const(char)[] s, lazy int n) { }",
         "func f||void(scope int* p,char[] s,lazy int n)||1-1\n  param p||scope int*||1-1\n"
         "  param s||char[]||1-1\n  param n||lazy int||1-1\n"},
        {"void f(int delegate(int) dg, int[] function() fp) { }",
         "func f||void(int delegate(int) dg,int[] function() fp)||1-1\n"
         "  param dg||int delegate(int)||1-1\n  param fp||int[] function()||1-1\n"},
        {"void f(int a = g(1, 2), int b) { }",
         "func f||void(int a,int b)||1-1\n  param a||int||1-1\n  param b||int||1-1\n"},
        {"private int f() const nothrow { }", "func f|private|int()||1-1\n"},
        {"int f(T)(T a) if (isX!T) {\n}",
         "template f||(T)||1-2\n  func f||int(T a)||1-2\n    param a||T||1-1\n"},
        {"string[] f() { }", "func f||string[]()||1-1\n"},
        {"void f() in { } do { }", "func f||void()||1-1\n"},
    });
}

// A function with neither a body nor a ";" where one is expected: closed where it ends.
TEST(Declarations, FunctionsWithoutPlainBodies)
{
    runCases({
        {"T f(T)(T a) => a;\nint x;",
         "template f||(T)||1-1\n  func f||T(T a)||1-1\n    param a||T||1-1\nvar x||int||2-2\n"},
        {"int g(int a) => a * 2;\nint x;",
         "func g||int(int a)||1-1\n  param a||int||1-1\nvar x||int||2-2\n"},
        {"int h() => (() { return 1; })();\nint x;", "func h||int()||1-1\nvar x||int||2-2\n"},
        {"struct S {\n int k() const => 1;\n int y;\n}",
         "struct S||||1-4\n  func k||int()||2-2\n  var y||int||3-3\n"},
        {"T f(T)(T a)\nin (a > 0)\ndo {\n int y;\n}\nint x;",
         "template f||(T)||1-5\n  func f||T(T a)||1-5\n    param a||T||1-1\n    var y||int||4-4\n"
         "var x||int||6-6\n"},
        {"int f(int a)\nin (a > 0)\nout (r; r > 0)\ndo {\n Foo * p;\n}\nint x;",
         "func f||int(int a)||1-6\n  param a||int||1-1\n  var p||Foo*||5-5\nvar x||int||7-7\n"},
        {"T f(T)(T a) nonsense;\nint x;", "template f||(T)||1-1\nvar a||T||1-1\nvar x||int||2-2\n"},
        // Block contracts: their locals and braces belong to no scope of the tree.
        {"void f(int n)\nin { int left; }\nout (r) { int right; }\ndo {\n int mid;\n}\nint x;",
         "func f||void(int n)||1-6\n  param n||int||1-1\n  var mid||int||5-5\nvar x||int||7-7\n"},
        {"void f()\nin { } out { }\nbody { int mid; }\nint x;",
         "func f||void()||1-3\n  var mid||int||3-3\nvar x||int||4-4\n"},
        {"interface I {\n void f() in { int c; }\n void g();\n}",
         "interface I||||1-4\n  func f||void()||2-2\n    var c||int||2-2\n  func g||void()||3-3\n"},
        {"struct S {\n invariant() { int inv; }\n int y;\n}",
         "struct S||||1-4\n  var y||int||3-3\n"},
    });
    EXPECT_EQ(parseSource("T f(T)(T a) => a;\nint x;")->endLineNumber, kRootClosedTail);
}

// Valid forms that would otherwise end the walk or let one declaration swallow the end
// of its enclosing scope.
TEST(Declarations, ScopesSurviveUnusualForms)
{
    // Each form is followed by something outside its scope, usually z, which would sink into the
    // wrong node if a brace were miscounted. A member with static or ref but no type becomes AUTO.
    // A trailing comma stays in the function's type but adds no parameter, and the contents of asm
    // blocks are not read as declarations.
    runCases({
        {"struct S {\n static f(int a) { int b; }\n ref g(T)(T x) { }\n}\nint z;",
         "struct S||||1-4\n  func f||AUTO(int a)||2-2\n    param a||int||2-2\n    var b||int||2-2\n"
         "  template g||(T)||3-3\n    func g||AUTO(T x)||3-3\n      param x||T||3-3\nvar "
         "z||int||5-5\n"},
        {"void f(int a) nothrow @nogc @naked @attr(1) @(2) {\n int b;\n}\nint z;",
         "func f||void(int a)||1-3\n  param a||int||1-1\n  var b||int||2-2\nvar z||int||4-4\n"},
        {"struct S {\n typeof(this) f(int a) { int b; }\n}\nint z;",
         "struct S||||1-3\n  func f||this(int a)||2-2\n    param a||int||2-2\n    var "
         "b||int||2-2\nvar z||int||4-4\n"},
        {"typeof(x + 1) g();\n@property typeof(this).Range* h(T)(T a) { }",
         "func g||(x + 1)()||1-1\ntemplate h||(T)||2-2\n  func h||this.Range*(T a)||2-2\n"
         "    param a||T||2-2\n"},
        {"void f() {\n auto a = typeof(b).max;\n typeof(b) c;\n typeof(b)(d);\n}",
         "func f||void()||1-5\n  var a|||typeof(b).max|2-2\n  var c||(b)||3-3\n"},
        {"alias g = align(8) int[4];\nint z;", "alias g||int[4]||1-1\nvar z||int||2-2\n"},
        {"alias p = this.q;\nint z;", "alias p||||1-1\nvar z||int||2-2\n"},
        {"void f(\n int a,\n int b,\n) { }\nint z;",
         "func f||void(int a,int b,)||1-4\n  param a||int||2-2\n  param b||int||3-3\nvar "
         "z||int||5-5\n"},
        {"void f() {\n version (X) asm pure nothrow { call foo; }\n else asm { mov EAX, dword ptr "
         "[EBX]; }\n int z;\n}",
         "func f||void()||1-5\n  version X||||2-2\n  version -else-||||3-3\n  var z||int||4-4\n"},
        {"version (linux):\nenum : uint {\n A = 1,\n}\nint z;",
         "version linux||||1-5\n  enum |||uint|2-4\n    member A||uint||3-3\n  var z||int||5-5\n"},
    });
    // Two labels are in force when the enum opens and closes its braces. That brace must end the
    // enum alone, and the end of the file then has to settle the labels, or the root would be
    // marked as open.
    EXPECT_EQ(
        parseSource("version (X):\n@system:\nenum : int { a }\nint b;\nint c;")->endLineNumber,
        kRootClosedTail);
}

// Valid D that once ended the walk or dropped what followed. Each form is followed by
// declarations that must all reach the tree, the form's own names with them.
TEST(Parser, ValidFormsLeaveTheWalkWhole)
{
    // The forms differ in what they declare, so the rows do not spell out a whole tree. Each one
    // names a single node that must turn up somewhere, and the shared checks below do the rest.
    struct
    {
        const char* source;
        const char* name; // declared by the form itself; empty when it declares nothing
    } cases[] = {
        {"void mark(@A int p, @(\"x\") @B.C!1(2) ref int q, scope return int* r) { }", "r"},
        {"enum E { @(\"uda\") a, mark }", "mark"},
        {"@(\"uda\")\nS* mark() { return null; }", "mark"},
        {"struct S { @A @B(1)\n S* mark(); }", "mark"},
        {"@((a) => a < 1) S mark() { return S(); }", "mark"},
        {"typeof(0 ? a : b) mark() { return a; }", "mark"},
        {"alias mark = typeof(1 + 2);", "mark"},
        {"void f(typeof(this.tupleof) mark) { }", "mark"},
        {"struct S { int m; alias this = m; int mark; }", "mark"},
        {"shared(inout char)* mark;", "mark"},
        {"static assert(is(inout(const S) U == const U));\nint mark;", "mark"},
        {"__vector(int[4]) mark(__vector(float[4]) v) { return v; }", "v"},
        {"auto mark = new class () I { void m() { } };", "mark"},
        {"void f() { auto o = new class (1) Base, I { int q; }; int mark; }", "mark"},
        {"void f() { auto i = outer.new Inner!(x); outer.new Inner(1); int mark; }", "mark"},
        {"alias mark = _ => {}();", "mark"},
        {"void f(int _, int mark) { foreach (_; 0 .. 3) { } }\nalias a = _;", "mark"},
        {"alias mark = auto ref (int x) => x;", "mark"},
        {"alias mark = (a, b) => a + b;", "mark"},
        {"alias f = x => x * 2, mark = int;", "mark"},
        {"alias f = (int x) => g(x, [1, 2]), mark = int;", "mark"},
        {"void f(int delegate(int, int) mark = (a, b) => a + b) { }", "mark"},
        {"void f() { g!((a, b) => a + b)(1); int mark; }", "mark"},
        {"enum { deprecated a = 0, mark }", "mark"},
        {"void f() { rt_options!(); int mark; }", "mark"},
        {"enum S : string { mark = \"x\" }", "mark"},
        {"enum E { a = { return 1; }(), b = f(() { return 2; }), mark }", "mark"},
        {"void f(int delegate() mark = { return 1; }) { }", "mark"},
        {"#!/usr/bin/env rdmd\nint mark;", "mark"},
        {"void f() {\n#line 20 \"x.d\"\n int mark;\n}", "mark"},
    };
    // Probes added behind every form. If the form swallows too much, one of them goes missing or
    // lands in the wrong place, and the body of later shows that braces are still counted
    // correctly.
    const std::string later = "\nint after;\nvoid later() { int local; }\n";
    for (const auto& c : cases) {
        CParser parser;
        parser.updateTokens(scanner::scan(c.source + later));
        auto root = parser.parse("/m.d");
        EXPECT_EQ(parser.lastParseFailure(), "") << c.source;
        EXPECT_EQ(root->endLineNumber, kRootClosedTail) << c.source;
        const int32_t n = root->getChildrenCount();
        // An ASSERT, as the lines below ask for the last two children by index and fewer than two
        // would make that index negative.
        ASSERT_GE(n, 2) << c.source;
        EXPECT_EQ(root->getChild(n - 2)->name, "after") << c.source;
        EXPECT_EQ(root->getChild(n - 1)->name, "later") << c.source;
        EXPECT_EQ(root->getChild(n - 1)->getChildrenCount(), 1) << c.source;
        // Looks through the whole tree, since the wanted name may be a parameter, a member or a
        // local at any depth. The order of the visit does not matter because one match is enough.
        std::vector<const CASTnode*> todo{root.get()};
        bool found = false;
        while (!todo.empty() && !found) {
            const CASTnode* node = todo.back();
            todo.pop_back();
            found = node->name == c.name;
            for (const auto& child : node->children)
                todo.push_back(child.get());
        }
        EXPECT_TRUE(found) << c.source;
    }
}

// A syntax error inside a body costs the rest of that block; at declaration level, that
// one declaration. The first failure is the one reported.
TEST(Parser, ASyntaxErrorCostsOneBody)
{
    runCases({
        {"void f() {\n int a;\n x.\n int b;\n}\nvoid g() { int c; }",
         "func f||void()||1-5\n  var a||int||2-2\nfunc g||void()||6-6\n  var c||int||6-6\n"},
        {"void f() {\n if (a) {\n  g(x.);\n  int b;\n }\n int c;\n}\nint d;",
         "func f||void()||1-7\n  var c||int||6-6\nvar d||int||8-8\n"},
        {"class C {\n void m() {\n  x.\n }\n int after;\n}\nint d;",
         "class C||||1-6\n  func m||void()||2-4\n  var after||int||5-5\nvar d||int||7-7\n"},
        {"struct S {\n int a;\n T.;\n int c;\n}\nint d;",
         "struct S||||1-5\n  var a||int||2-2\n  var c||int||4-4\nvar d||int||6-6\n"},
        {"void f(int a, x.) {\n int b;\n}\nvoid g() { }",
         "func f||void||1-1\n  param a||int||1-1\nfunc g||void()||4-4\n"},
        {"version (X) void f(x.) { int b; }\nint z;",
         "version X||||1-1\n  func f||void||1-1\nvar z||int||2-2\n"},
        {"void f() {\n run(delegate(int a) {\n  x.\n });\n int b;\n}\nint z;",
         "func f||void()||1-6\n  literal -Anonymous-|private|(int a)||2-4\n    param "
         "a||int||2-2\n  var b||int||5-5\nvar z||int||7-7\n"},
    });

    CParser parser;
    parser.updateTokens(scanner::scan("int a;\nvoid f() {\n x.\n}\nvoid g() {\n y.(\n}\nint z;"));
    auto root = parser.parse("/m.d");
    EXPECT_EQ(parser.lastParseFailure(), "getIdentifierList Parse Error!");
    EXPECT_EQ(parser.lastParseFailureLine(), 3);
    EXPECT_EQ(root->getChildrenCount(), 4);
    EXPECT_EQ(root->endLineNumber, kRootClosedTail);
    parser.updateTokens(scanner::scan("int a;"));
    parser.parse("/m.d");
    EXPECT_EQ(parser.lastParseFailure(), "");
    EXPECT_EQ(parser.lastParseFailureLine(), 0);
}

// ---- aggregates, templates, enums, aliases, constructors ----------------------------------

TEST(Declarations, Aggregates)
{
    // Base types are joined with commas into the base field, with protection words removed. With
    // template parameters the base appears on both the wrapping template node and the aggregate
    // inside it. A struct or union without a name is called -Anonymous-, whereas a class without a
    // name gives no node.
    runCases({
        {"class A : B, C {\n int x;\n}", "class A|||B,C|1-3\n  var x||int||2-2\n"},
        {"class D(T) : B, I1, I2 {\n}", "template D|||B,I1,I2|1-2\n  class D|||B,I1,I2|1-2\n"},
        {"class D(T) if (isX!T) : B {\n}", "template D|||B|1-2\n  class D|||B|1-2\n"},
        {"class D(T) : B if (isX!T) {\n}", "template D|||B|1-2\n  class D|||B|1-2\n"},
        {"private class E;", "class E|private|||1-1\n"},
        {"class F : public Base!int, std.I {}", "class F|||int,std.I|1-1\n"},
        {"interface I { void f(); }", "interface I||||1-1\n  func f||void()||1-1\n"},
        {"struct { int a; }", "struct -Anonymous-||||1-1\n  var a||int||1-1\n"},
        {"private union { int a; }", "union -Anonymous-||||1-1\n  var a||int||1-1\n"},
        {"struct S;", "struct S||||1-1\n"},
        {"private struct\nS { }", "struct S|private|||1-2\n"},
        {"struct S(T) if (x) {\n T t;\n}",
         "template S||||1-3\n  struct S||||1-3\n    var t||T||2-2\n"},
        {"class G(T);", ""},
        {"class { }", ""},
    });
}

// A constraint is read and dropped, and a mixin template looks just like an ordinary one. Without
// a parameter list nothing is added.
TEST(Declarations, Templates)
{
    runCases({
        {"template Foo(T) if (isIntegral!T) { }", "template Foo||(T)||1-1\n"},
        {"template Bar(T, int n) {\n int x;\n}",
         "template Bar||(T, int n)||1-3\n  var x||int||2-2\n"},
        {"mixin template M() { int y; }", "template M||()||1-1\n  var y||int||1-1\n"},
        {"template Baz;", ""},
    });
}

// Members take the type of their enum, except where an anonymous enum gives a member a type of its
// own, which does not pass to the next: in "int a = 1, b" only a is an int. A comma inside
// parentheses or brackets belongs to the value, so "a = f(1, 2), b" has two members. Attributes in
// front of a member are skipped.
TEST(Declarations, Enums)
{
    runCases({
        {"enum Color : ubyte { red, green = 2, blue }",
         "enum Color|||ubyte|1-1\n  member red||ubyte||1-1\n  member green||ubyte||1-1\n"
         "  member blue||ubyte||1-1\n"},
        {"enum { int a = 1, b }", "enum ||||1-1\n  member a||int||1-1\n  member b||||1-1\n"},
        {"enum : uint { x = 1 << 2, y, }",
         "enum |||uint|1-1\n  member x||uint||1-1\n  member y||uint||1-1\n"},
        {"enum E;", "enum E||||1-1\n"},
        {"enum E {\n a = f(1, 2),\n b\n}\nint x;",
         "enum E||||1-4\n  member a||||2-2\n  member b||||3-3\nvar x||int||5-5\n"},
        {"enum E { a = [1, 2], b }", "enum E||||1-1\n  member a||||1-1\n  member b||||1-1\n"},
        {"enum E {\n a,\n deprecated b,\n @(\"uda\") @A.B!1(2) c\n}\nint x;",
         "enum E||||1-5\n  member a||||2-2\n  member b||||3-3\n  member c||||4-4\nvar "
         "x||int||6-6\n"},
        {"enum { deprecated(\"x\") a = 0, @A int b }",
         "enum ||||1-1\n  member a||||1-1\n  member b||int||1-1\n"},
        {"enum A : void* { a = null }", "enum A|||void*|1-1\n  member a||void*||1-1\n"},
        {"enum P : const(Point)[] { a }", "enum P|||Point[]|1-1\n  member a||Point[]||1-1\n"},
        {"enum E { a = (1; 2) }", "enum E||||1-1\n"},
    });
}

// These nodes have no name; the kind tells them apart. A constructor carries its parameter text as
// its type and a destructor carries none. Unlike a function, a templated constructor gets no
// wrapping template node. Contracts are passed over as they are for functions.
TEST(Declarations, ConstructorsAndDestructors)
{
    runCases({
        {"this(int a) {\n}", "ctor ||(int a)||1-2\n  param a||int||1-1\n"},
        {"~this() {\n}", "dtor ||||1-2\n"},
        {"this(int a);", "ctor ||(int a)||1-1\n"},
        {"~this();", "dtor ||||1-1\n"},
        {"this(this) { }", "ctor ||(this)||1-1\n"},
        {"this(T)(T a) { }", "ctor ||(T a)||1-1\n  param a||T||1-1\n"},
        {"@disable this();", "ctor ||()||1-1\n"},
        {"shared static this() { }", "ctor ||()||1-1\n"},
        {"this(int a) in { } do { }", "ctor ||(int a)||1-1\n  param a||int||1-1\n"},
        {"this(int a) in (a > 0) do {\n}\nint z;",
         "ctor ||(int a)||1-2\n  param a||int||1-1\nvar z||int||3-3\n"},
        {"~this() in (x) do {\n}\nint z;", "dtor ||||1-2\nvar z||int||3-3\n"},
        {"this(int a) = 1;", "var a||int||1-1\n"},
    });
}

// Both spellings give the same node: the newer one with "=" and the older one with the type first.
// Qualifiers disappear as in other types. A lambda has no type text, so the field is empty, and
// "alias foo this" declares no new name and adds nothing.
TEST(Declarations, Aliases)
{
    runCases({
        {"alias Str = immutable(char)[];", "alias Str||char[]||1-1\n"},
        {"alias int myint;", "alias myint||int||1-1\n"},
        {"alias F = (a) => a;", "alias F||||1-1\n"},
        {"alias A = int, B = Foo!string;", "alias A||int||1-1\nalias B||Foo!string||1-1\n"},
        {"alias T(U) = U[];", "alias T(U)||U[]||1-1\n"},
        {"alias void function(int) Fp;", "alias Fp||void(int)||1-1\n"},
        {"alias int a, b;", "var a||int||1-1\nalias b||int||1-1\n"},
        {"private alias X = const int;", "alias X|private|int||1-1\n"},
        {"alias foo this;", ""},
    });
}

TEST(Parser, ListsRunAsLoops)
{
    // Lists of this length would overflow the stack if each item cost a recursion.
    const int n = 200000;
    // Three kinds of list are built together: imports, parameters and the parts of a dotted name.
    // Item 0 is written here because it has no separator before it, which is why the loop starts
    // at 1.
    std::string imports = "import a0";
    std::string params = "void f(int p0";
    std::string chain = "a0";
    for (int i = 1; i < n; ++i) {
        imports += ", a" + std::to_string(i);
        params += ", int p" + std::to_string(i);
        chain += ".a" + std::to_string(i);
    }
    auto root = parseSource(imports + ";\n" + params + ") { }\n" + chain + " x;\n");
    ASSERT_TRUE(root);
    // The n imports take the indexes 0 to n - 1, so the function is child n and the variable child
    // n + 1, making n + 2 in all. For the variable's type, comparing the length with the source is
    // enough to show that no part was dropped.
    ASSERT_EQ(root->getChildrenCount(), n + 2);
    EXPECT_EQ(root->getChild(n)->getChildrenCount(), n);
    EXPECT_EQ(root->getChild(n + 1)->type.size(), chain.size());
    EXPECT_EQ(root->endLineNumber, kRootClosedTail);
}

// Nesting, unlike a list, really does need a level per step, so the parser must stop by itself. It
// has to return a tree and a failure text, and the process must survive.
TEST(Parser, HostileNestingEndsTheWalkInsteadOfTheStack)
{
    const int n = 100000;
    std::string types = "int a;\n";
    std::string params = "int b;\nvoid f(";
    for (int i = 0; i < n; ++i) {
        types += "const(";
        params += "int (x)(";
    }
    // Each round leaves one parenthesis open and the function itself another, hence n + 1 closing
    // ones. This text is balanced and fails because of its depth, while the const text is also
    // never closed.
    params += std::string(n + 1, ')') + " { }";
    for (const std::string& text : {types, params}) {
        CParser parser;
        parser.updateTokens(scanner::scan(text));
        auto root = parser.parse("/deep.d");
        ASSERT_TRUE(root);
        EXPECT_EQ(root->getChild(0)->type, "int"); // what came before is kept
        EXPECT_FALSE(parser.lastParseFailure().empty());
    }
}

// Levels of the deepest branch, counted without recursion.
int treeDepth(const CASTnode& root)
{
    // The root counts as level 0, so a root without children gives 0 and its direct children give
    // 1. Each entry carries its own level because the stack mixes nodes from different branches.
    int deepest = 0;
    std::vector<std::pair<const CASTnode*, int>> stack{{&root, 0}};
    while (!stack.empty()) {
        // Copied by value on purpose: a reference into the vector would be invalid after the pop
        // on the next line.
        const auto [n, depth] = stack.back();
        stack.pop_back();
        deepest = std::max(deepest, depth);
        for (const auto& c : n->children)
            stack.push_back({c.get(), depth + 1});
    }
    return deepest;
}

// Declarations nested past the limit end the walk with a failure; what came before
// stays, and no branch of the tree goes deeper than the limit. Real depths parse whole.
TEST(Parser, DeclarationsNestedPastTheLimitEndTheWalk)
{
    using nested::Kind;
    // Runs the same two checks for several ways of nesting, since each must respect the limit. The
    // trace adds the kind to any failure message.
    for (Kind kind : {Kind::Struct, Kind::Function, Kind::Version, Kind::BareVersion}) {
        SCOPED_TRACE(std::string(nested::name(kind)));
        CParser parser;
        parser.updateTokens(scanner::scan("int before;\n" + nested::source(kind, 30000)));
        auto root = parser.parse("/deep.d");
        ASSERT_TRUE(root);
        EXPECT_EQ(parser.lastParseFailure(), "Block Nesting Too Deep!");
        EXPECT_EQ(root->endLineNumber, kRootOpenTail);
        EXPECT_EQ(root->getChild(0)->name, "before");
        // The upper bound is the promise made to code that walks the tree. The lower bound makes
        // sure that a good part of the nesting was really built, so a parser that gave up early or
        // threw the tree away would fail too.
        EXPECT_LE(treeDepth(*root), kMaxTreeDepth);
        EXPECT_GT(treeDepth(*root), kMaxTreeDepth / 3);

        // The same parser goes on with 1000 levels, which must parse whole. This also shows that
        // neither the failure nor any depth count survives from the walk before.
        parser.updateTokens(scanner::scan(nested::source(kind, 1000)));
        root = parser.parse("/deep.d");
        EXPECT_EQ(parser.lastParseFailure(), "");
        EXPECT_EQ(root->getChildrenCount(), 2); // "after" too
        EXPECT_GE(treeDepth(*root), 1000);
    }
}

// Each thread asks for the global parser and uses it many times at once. State shared between them
// would mix up tokens or trees and change a dump.
TEST(Parser, EachThreadHasItsOwnParser)
{
    const std::string expected = tree("class A { int x; }\nvoid f(int a) { }");
    // Both vectors get their full size before any thread starts. Each thread then writes only its
    // own element, so no lock is needed and nothing moves in memory.
    std::vector<std::string> results(4);
    std::vector<CParser*> parsers(4);
    std::vector<std::thread> threads;
    // The index is captured by value because the loop goes on counting while the threads start;
    // the rest is captured by reference and stays alive until the joins.
    for (size_t t = 0; t < results.size(); ++t)
        threads.emplace_back([&, t] {
            CParser& parser = globalParser();
            parsers[t] = &parser;
            for (int i = 0; i < 200; ++i) {
                parser.updateTokens(scanner::scan("class A { int x; }\nvoid f(int a) { }"));
                auto root = parser.parse("/src/m.d");
                std::string out;
                dump(*root, 0, out);
                // The wrong text is stored instead of being checked here, so the main thread can
                // report it after the joins and the message shows what differed.
                if (out != expected) {
                    results[t] = out;
                    return;
                }
            }
            results[t] = expected;
        });
    for (auto& th : threads)
        th.join();
    // The stored parser pointers are compared but not followed, since the threads that supplied
    // them have ended.
    for (size_t t = 0; t < results.size(); ++t) {
        EXPECT_EQ(results[t], expected);
        EXPECT_NE(parsers[t], &globalParser());
    }
}

// Conditions in real modules: label forms and conditions without braces in front of
// bodies once closed unrelated nodes further down.
TEST(Parser, ConditionsInInstalledModules)
{
    // File, kind, name and start line together pick out one node; the end line is the value under
    // test.
    struct Want
    {
        const char* file;
        int32_t kind;
        const char* name;
        int line;
        int end;
    };
    // The directory is set by the build. The lines in the table belong to the text of the files
    // found there, so another copy of the runtime with different text needs new numbers.
    const std::string root = KESTRUNE_DRUNTIME_DIR;
    for (const Want& w : {
             Want{"core/vararg.d", D_FUNCTION, "va_arg", 54, 141},
             Want{"core/sys/linux/sys/time.d", D_VERSION, "linux", 19, 67},
             Want{"core/sys/linux/sys/time.d", D_FUNCTION, "timeradd", 26, 36},
             Want{"core/sys/linux/sys/time.d", D_FUNCTION, "timersub", 38, 47},
         }) {
        // This local hides the helper function of the same name for the rest of the loop.
        auto tree = parseFile(root + "/" + w.file);
        ASSERT_TRUE(tree) << w.file;
        EXPECT_EQ(tree->endLineNumber, kRootClosedTail) << w.file;
        std::vector<const CASTnode*> todo{tree.get()};
        const CASTnode* hit = nullptr;
        while (!todo.empty() && !hit) {
            const CASTnode* n = todo.back();
            todo.pop_back();
            // The start line is part of the match because the same name can occur more than once
            // in a file, as happens when several conditions each declare it.
            if (n->kind == w.kind && n->name == w.name && n->lineNumber == w.line) hit = n;
            for (const auto& c : n->children)
                todo.push_back(c.get());
        }
        // Has to be an ASSERT, as the next line reads through the pointer. It also ends the test,
        // so the rows after a missing node are not tried.
        ASSERT_TRUE(hit) << w.file << ' ' << w.name;
        EXPECT_EQ(hit->endLineNumber, w.end) << w.file << ' ' << w.name;
    }
}

} // namespace
