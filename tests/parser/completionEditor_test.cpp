// Completion in the running editor: typed triggers, the workers and their timer, call tips
// following the caret, the import list, show type and go to definition, on the real main
// window with druntime and Phobos as import paths.
#include "parser/completionFixture.h"

#include "actionManager.h"
#include "completionEditor.h"
#include "layouts/outlinePanel.h"
#include "main.h"
#include "platform/workers.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QScreen>
#include <QWidget>
#include <Qsci/qsciscintillabase.h>

#include <chrono>
#include <fstream>
#include <functional>

namespace {

// Tests depend on this directory being present and holding std/ as well:
// GoToDefinitionOnAnImportOpensTheModule builds its expected path from it, as this path plus
// "/std/stdio.d".
constexpr const char* kDruntime = "/usr/lib/ldc/x86_64-linux-gnu/include/d";

// The tests address this text by line number, counted from 0 as Scintilla does: Foo is on 3, obj
// on 7, count on 8, the writeln call on 9, Color on 12 and paint on 13. Adding or removing a line
// shifts these, so the numbers in the tests have to move with it.
constexpr std::string_view kApp = R"(module app;
import std.stdio;
class Base { int baseField; }
class Foo : Base { int alpha; void beta(int x,string y) {} }
int twice(int v) { return v * 2; }
void main()
{
    Foo obj;
    int count;
    writeln(count);

}
enum Color { red, green }
void paint() { auto c = Color.red; }
)";
constexpr int kTypingLine = 10; // the empty line in main

class Completion : public completion::Window
{
protected:
    // Computing on the GUI thread is the default here, which lets many tests look at the list or
    // tip right after type(). A test that sets completeatbackthread to "ON" has to wait with
    // waitFor before it looks.
    void SetUp() override
    {
        completion::Window::SetUp();
        settings.enablekeywordcomplete = "ON";
        settings.enableincludecomplete = "ON";
        settings.completeatbackthread = "OFF";
        initCompletionEngine(nullptr);
        // Assigned after the engine has started, so that this one path replaces whatever the start
        // put there.
        lookupSettings().importPaths = {kDruntime};
    }

    // Opens a D file, its tree cached as the documents' open does, the caret on a line.
    iup::Ihandle* open(const std::string& path, int line)
    {
        EXPECT_TRUE(openFile(path, -1));
        iup::Ihandle* s = sci(path);
        // Parses only if opening left no tree in the cache, so a tree that is already there keeps
        // its identity. AClosedModuleAnswersFromItsFile compares such trees after a close.
        if (!cachedParseTree(path)) parseModuleFile(path, true);
        EXPECT_TRUE(cachedParseTree(path));
        send(s, Sci::SCI_GOTOLINE, line);
        iup::SetFocus(s);
        iup::Flush();
        return s;
    }

    // Types the keys at the caret and tells whether the list that comes holds the entry; the
    // list is closed and the typed line emptied again.
    bool listsAfter(iup::Ihandle* s, const std::string& keys, const std::string& entry)
    {
        // False means either that no list opened or that the list lacks the entry. A caller that
        // expects false should therefore also show, with the same keys or nearby ones, that a list
        // does open.
        type(s, keys);
        // A result still under way could open a list after the cancel below and disturb the next
        // keys, so it is waited for first.
        EXPECT_TRUE(waitFor([&] { return collected(); }));
        // Read before the cancel, which closes the list. SCI_DELLINELEFT then removes only what
        // stands left of the caret; text to its right stays.
        const bool has = listOpen(s) && listHas(s, entry);
        send(s, Sci::SCI_AUTOCCANCEL);
        send(s, Sci::SCI_DELLINELEFT);
        return has;
    }
};

// ---- member lists from the GUI thread and from a worker --------------------------------

class MemberList : public Completion, public ::testing::WithParamInterface<const char*>
{
};

// Runs once with lists computed on the GUI thread and once on a worker. "baseField" comes from
// Base, so the list has to include inherited members in both runs.
TEST_P(MemberList, TypingDotOpensTheMembersOfTheVariable)
{
    settings.completeatbackthread = GetParam();
    settings.parsertrigger = 4; // only the "." opens a list
    iup::Ihandle* s = open(file("app.d", kApp), kTypingLine);
    type(s, "obj.");
    ASSERT_TRUE(waitFor([&] { return listOpen(s); }));
    EXPECT_TRUE(listHas(s, "alpha"));
    EXPECT_TRUE(listHas(s, "beta"));
    EXPECT_TRUE(listHas(s, "baseField"));
    // The worker must be done before more keys go in; otherwise the letters below could meet a
    // request still under way instead of an open list.
    ASSERT_TRUE(waitFor([&] { return collected(); }));

    // Narrowing by typed letters keeps the list; the member typed in full goes in.
    type(s, "al");
    EXPECT_TRUE(listOpen(s));
}

INSTANTIATE_TEST_SUITE_P(BothThreads, MemberList, ::testing::Values("OFF", "ON"));

// Computes the list for "obj" plus a "." that is passed as the trigger but not typed, first
// directly and then through the worker class, and compares the texts. The direct result is checked
// to be non-empty, since two empty results would agree as well.
TEST_F(Completion, WorkerAndGuiThreadComputeTheSameList)
{
    const std::string path = file("app.d", kApp);
    iup::Ihandle* s = open(path, kTypingLine);
    type(s, "obj");
    const int32_t caret = static_cast<int32_t>(send(s, Sci::SCI_GETCURRENTPOS));
    const std::string direct = buildCompleteText(s, caret, ".");
    ASSERT_NE(direct, "");
    send(s, Sci::SCI_AUTOCCANCEL);

    EditorCaretText text(s);
    // The context is gathered here on the GUI thread, and the worker is handed its parts: scope,
    // tree, line and modes. Both workers get the same values, so the second makes the same request
    // as the first.
    CompletionContext c = getCompletionContext(text, ".", caret);
    auto worker = std::make_shared<AutoComplete::CShowListThread>(
        c.scope, c.tree, caret, c.line, c.memberMode, c.callTipMode, c.parts, ".", -1, "");
    worker->start();
    // The result is read only after join, when the thread has finished writing it.
    worker->join();
    EXPECT_EQ(worker->getResult(), direct);
    // The second request on the line comes from the cache: the same text again.
    auto again = std::make_shared<AutoComplete::CShowListThread>(
        c.scope, c.tree, caret, c.line, c.memberMode, c.callTipMode, c.parts, ".", -1, "");
    again->start();
    again->join();
    EXPECT_EQ(again->getResult(), direct);
}

TEST_F(Completion, WorkerResultIsDroppedWhenAbandonedOrAnotherEditorIsCurrent)
{
    settings.completeatbackthread = "ON";
    const std::string a = file("app.d", kApp);
    const std::string b = file("other.d", "module other;\nvoid f()\n{\n\n}\n");
    // b is opened first so that a is the current document when the requests start.
    iup::Ihandle* sb = open(b, 3);
    iup::Ihandle* sa = open(a, kTypingLine);

    // "," while the worker computes abandons the request.
    type(sa, "obj");
    const int32_t caret = static_cast<int32_t>(send(sa, Sci::SCI_GETCURRENTPOS));
    callAutocomplete(sa, caret, ".", "obj.", false);
    ASSERT_TRUE(showListThread());
    callAutocomplete(sa, caret, ",", "obj,", false);
    EXPECT_FALSE(showListThread());
    // Runs the event loop for a while, so that a result of the abandoned request would have the
    // chance to open a list before the check.
    QTest::qWait(100);
    EXPECT_FALSE(listOpen(sa));

    // A list computed for document a while b became current is not shown in b.
    callAutocomplete(sa, caret, ".", "obj.", false);
    ASSERT_TRUE(showListThread());
    // Opening b makes it current while the request made for a is pending. After the result has
    // been collected neither editor may show a list: not b, whose text it does not fit, and not a,
    // which is no longer current.
    ASSERT_TRUE(openFile(b, -1));
    ASSERT_TRUE(waitFor([&] { return collected(); }));
    EXPECT_FALSE(listOpen(sb));
    EXPECT_FALSE(listOpen(sa));
}

TEST_F(Completion, CachedListIsKeptApartPerDocument)
{
    // The same word on the same line of two documents names two different types.
    const std::string a =
        file("a.d", "module a;\nstruct S { int inA; }\nvoid f()\n{\n    S v;\n\n}\n");
    const std::string b =
        file("b.d", "module b;\nstruct S { int inB; }\nvoid f()\n{\n    S v;\n\n}\n");
    auto listAt = [&](const std::string& path) {
        iup::Ihandle* s = open(path, 5);
        type(s, "v");
        EditorCaretText text(s);
        const int32_t caret = text.caretPosition();
        CompletionContext c = getCompletionContext(text, ".", caret);
        auto worker = std::make_shared<AutoComplete::CShowListThread>(
            c.scope, c.tree, caret, c.line, c.memberMode, c.callTipMode, c.parts, ".", -1, "");
        worker->start();
        worker->join();
        return worker->getResult();
    };
    EXPECT_NE(listAt(a).find("inA"), std::string::npos);
    // The list for a is already cached at this point. If the cache went by word and line alone,
    // this call would return a's "inA" instead of "inB".
    const std::string second = listAt(b);
    EXPECT_NE(second.find("inB"), std::string::npos) << second;
    EXPECT_EQ(second.find("inA"), std::string::npos) << second;
}

TEST_F(Completion, WorkerOutlivesItsClosedDocument)
{
    settings.completeatbackthread = "ON";
    const std::string path = file("app.d", kApp);
    iup::Ihandle* s = open(path, kTypingLine);
    type(s, "obj");
    const int32_t caret = static_cast<int32_t>(send(s, Sci::SCI_GETCURRENTPOS));
    callAutocomplete(s, caret, ".", "obj.", false);
    ASSERT_TRUE(showListThread());
    docs::Answers answers;
    answers.button = 2; // do not save
    EXPECT_EQ(closeDocument(path, -1), -2);
    // The tree is taken out of the store as well, so that with both the editor and the stored tree
    // gone the worker has to finish on what it was given at its start.
    parseTreeStore()->remove(modulePathKey(path));
    ASSERT_TRUE(waitFor([&] { return collected(); }));
    // Order matters: the result is collected first, then the worker is released, then its thread
    // is joined, so that nothing of this request runs on into the next test.
    releaseCompletionWorker();
    platform::joinWorkers();
    for (const auto& shown : answers.shown)
        EXPECT_NE(shown.title, "ERROR") << shown.text; // only the save question was asked
}

// ---- call tips -------------------------------------------------------------------------

class CallTip : public Completion, public ::testing::WithParamInterface<const char*>
{
};

// Opens the tip with "(", moves to the second argument with "1," and ends the call with ")". Each
// step is typed slowly, and the opening also waits for the worker, so the same steps hold for both
// threads.
TEST_P(CallTip, FollowsTheParameterAtTheCaret)
{
    settings.completeatbackthread = GetParam();
    settings.parsertrigger = 6;
    iup::Ihandle* s = open(file("app.d", kApp), kTypingLine);
    typeSlowly(s, "obj.beta");
    // Closes the member list left by "beta", so that the "(" goes to the text and not to an open
    // list.
    send(s, Sci::SCI_AUTOCCANCEL);
    typeSlowly(s, "(");
    ASSERT_TRUE(waitFor([&] { return tipOpen(s) && collected(); }));
    ASSERT_FALSE(callTipStack.empty());
    // An entry on the stack has a prefix up to the first ";" and the tip's text after it. Without
    // a ";" find gives npos, and npos + 1 wraps to 0, so the whole entry would be kept.
    const std::string tip = callTipStack.back().substr(callTipStack.back().find(';') + 1);
    EXPECT_NE(tip.find("beta(int x,string y)"), std::string::npos) << tip;

    typeSlowly(s, "1,");
    EXPECT_TRUE(tipOpen(s));
    const int32_t caret = static_cast<int32_t>(send(s, Sci::SCI_GETCURRENTPOS));
    EXPECT_TRUE(updateCallTipHighlight(s, caret));
    // Parameters count from 1 and the range's end is exclusive: for 2 in "beta(int x,string y)"
    // the range covers "string y" without the comma or the bracket.
    const ParamRange second = getParamHighlightRange(tip, 2);
    EXPECT_EQ(tip.substr(second.start, second.end - second.start), "string y");

    // Closing the call takes the tip away.
    typeSlowly(s, "\"a\")");
    EXPECT_FALSE(tipOpen(s));
}

INSTANTIATE_TEST_SUITE_P(BothThreads, CallTip, ::testing::Values("OFF", "ON"));

// The innermost open call is at the back of callTipStack. After "twice(" that is twice; the ")" in
// "2)," ends it and the "," belongs to beta, whose tip has to be at the back again.
TEST_F(Completion, NestedCallShowsTheOuterTipAgainAfterItCloses)
{
    iup::Ihandle* s = open(file("app.d", kApp), kTypingLine);
    type(s, "obj.beta(twice(");
    ASSERT_TRUE(tipOpen(s));
    EXPECT_NE(callTipStack.back().find("twice(int v)"), std::string::npos);
    type(s, "2),");
    ASSERT_TRUE(tipOpen(s));
    EXPECT_NE(callTipStack.back().find("beta(int x,string y)"), std::string::npos);
}

// A call with no tip is still remembered in the context, here as ";nothing". While the context
// stays the same, a further "," in that call gives no reason to look again. Return leaves the line
// and empties the context.
TEST_F(Completion, CallWithoutTipIsNotAskedForAgain)
{
    iup::Ihandle* s = open(file("app.d", kApp), kTypingLine);
    type(s, "nothing(");
    EXPECT_FALSE(tipOpen(s));
    EXPECT_NE(callTipContext().find(";nothing"), std::string::npos);
    const std::string context = callTipContext();
    type(s, "1,");
    EXPECT_EQ(callTipContext(), context);
    QTest::keyClick(iup::widgetOf(s), Qt::Key_Return);
    iup::Flush();
    EXPECT_EQ(callTipContext(), "");
}

TEST_F(Completion, ANameTypedWholeAndAcceptedWithReturnStaysThatName)
{
    iup::Ihandle* s =
        open(file("app.d", "module app;\nimport std.algorithm;\nvoid main()\n{\n\n}\n"), 4);
    typeSlowly(s, "std.algorithm.sort");
    ASSERT_TRUE(listOpen(s));
    // With the list open, Return accepts the selected entry instead of breaking the line. The
    // accepted entry must leave the typed path as it was, not replace "sort" with a longer name or
    // repeat part of the path.
    QTest::keyClick(iup::widgetOf(s), Qt::Key_Return);
    iup::Flush();
    const auto line = send(s, Sci::SCI_LINEFROMPOSITION, send(s, Sci::SCI_GETCURRENTPOS));
    // Zeroed because SCI_GETLINE writes no terminating null. It also copies the line end, which is
    // trimmed before the comparison. The line has to stay shorter than these 128 bytes.
    char text[128] = {};
    send(s, Sci::SCI_GETLINE, static_cast<std::uintptr_t>(line),
         reinterpret_cast<std::intptr_t>(text));
    EXPECT_EQ(trimBlanks(text), "std.algorithm.sort");
}

TEST_F(Completion, ANegatingExclamationMarkEndsTheWord)
{
    // Three letters are enough to open a list, so "!cou" opens one only if the word is taken as
    // "cou".
    settings.parsertrigger = 3;
    iup::Ihandle* s = open(file("app.d", kApp), kTypingLine);
    type(s, "if (!obj.");
    ASSERT_TRUE(waitFor([&] { return listOpen(s); }));
    EXPECT_TRUE(listHas(s, "alpha"));
    send(s, Sci::SCI_AUTOCCANCEL);
    send(s, Sci::SCI_DELLINELEFT);
    type(s, "!cou");
    ASSERT_TRUE(listOpen(s));
    EXPECT_TRUE(listHas(s, "count"));
    send(s, Sci::SCI_AUTOCCANCEL);
    send(s, Sci::SCI_DELLINELEFT);

    // Go to definition on "!obj.beta" finds the method.
    type(s, "!obj.beta");
    send(s, Sci::SCI_AUTOCCANCEL);
    // The caret stands right after "beta", where no word is found, as the caret 24 case in
    // WordAroundPos shows. One step left puts it on the last letter.
    send(s, Sci::SCI_CHARLEFT);
    toDefinitionAndType(CaretLookup::Definition);
    EXPECT_EQ(send(s, Sci::SCI_LINEFROMPOSITION, send(s, Sci::SCI_GETCURRENTPOS)), 3);
}

TEST_F(Completion, ThisAndSuperListTheEnclosingAggregateAndItsBase)
{
    constexpr std::string_view kShapes = R"(module shapes;
class Base { int baseField; void baseMethod() {} }
class Foo : Base
{
    int alpha;
    void beta()
    {

    }
}
struct Point
{
    int px;
    void move()
    {

    }
}
)";
    struct Case
    {
        // Counted from 0 in kShapes: 7 is the blank line in Foo's beta and 15 the blank line in
        // Point's move.
        int line;
        const char* keys;
        // "super." must leave out alpha, which Foo declares itself, while "this." has to offer
        // Foo's own members together with those of Base.
        std::vector<const char*> listed, absent;
    } cases[] = {
        {7, "this.", {"alpha", "beta", "baseField", "baseMethod"}, {}},
        {7, "super.", {"baseField", "baseMethod"}, {"alpha"}},
        {7, "this.al", {"alpha"}, {}},
        {15, "this.", {"px", "move"}, {}},
    };
    const std::string path = file("shapes.d", std::string(kShapes));
    for (const auto& c : cases) {
        iup::Ihandle* s = open(path, c.line);
        type(s, c.keys);
        ASSERT_TRUE(waitFor([&] { return listOpen(s); }, 3000)) << c.keys;
        for (const char* entry : c.listed)
            EXPECT_TRUE(listHas(s, entry)) << c.keys << " " << entry;
        for (const char* entry : c.absent)
            EXPECT_FALSE(listHas(s, entry)) << c.keys << " " << entry;
        send(s, Sci::SCI_AUTOCCANCEL);
        // A request still running would otherwise finish after the line has been emptied and fall
        // into the next case.
        ASSERT_TRUE(waitFor([&] { return collected(); }));
        send(s, Sci::SCI_DELLINELEFT);
    }
}

TEST_F(Completion, LocalsOfContractBodiesStayInsideTheirFunction)
{
    constexpr std::string_view kContracts = R"(module app;
import std.algorithm;
size_t pick(size_t n)
in { assert(n > 0); }
out (r) { assert(r < n); }
do
{
    size_t leftmost = 0;

    return leftmost;
}
void main()
{

}
)";
    const std::string path = file("app.d", std::string(kContracts));
    auto listed = [&](int line, const std::string& keys, const std::string& entry) {
        return listsAfter(open(path, line), keys, entry);
    };
    EXPECT_TRUE(listed(8, "leftm", "leftmost"));
    EXPECT_FALSE(listed(14, "leftm", "leftmost"));
    // Phobos' own contract functions keep theirs too.
    EXPECT_TRUE(listed(14, "std.algorithm.", "sort"));
    EXPECT_FALSE(listed(14, "std.algorithm.", "left "));
}

TEST_F(Completion, AListIsNeverWiderOrTallerThanItsScreen)
{
    settings.autocmaxheight = 400;
    std::string text = "module big;\n";
    for (int i = 0; i < 300; ++i)
        text += "int item" + std::to_string(i) + std::string(200, 'x') + ";\n";
    text += "void main()\n{\n\n}\n";
    iup::Ihandle* s = open(file("big.d", text), 303);
    type(s, "ite");
    ASSERT_TRUE(waitFor([&] { return collected(); }));
    ASSERT_TRUE(listOpen(s));
    auto* editor = iup::scintillaWidget(s);
    const QRect screen = editor->screen()->availableGeometry();
    const auto caret = send(s, Sci::SCI_GETCURRENTPOS);
    // Scintilla gives the caret's place relative to the viewport. It is turned into global
    // coordinates because the screen's geometry and the list's frame are compared in those.
    const QPoint at = editor->viewport()->mapToGlobal(
        QPoint(static_cast<int>(send(s, Sci::SCI_POINTXFROMPOSITION, 0, caret)),
               static_cast<int>(send(s, Sci::SCI_POINTYFROMPOSITION, 0, caret))));
    // A strip as wide as the screen and as high as one text line, so a list that touches the
    // caret's line anywhere from left to right is noticed.
    const QRect caretLine(screen.left(), at.y(), screen.width(),
                          static_cast<int>(send(s, Sci::SCI_TEXTHEIGHT, 302)));
    int lists = 0;
    for (QWidget* w : editor->findChildren<QWidget*>()) {
        // The popup is found as a child of the editor but is a window of its own. Child widgets
        // that are no windows, and hidden lists, are passed over.
        if (!w->isWindow() || !w->isVisible() || !w->inherits("QListWidget")) continue;
        ++lists;
        EXPECT_TRUE(screen.contains(w->frameGeometry())) << w->frameGeometry().height();
        EXPECT_FALSE(w->frameGeometry().intersects(caretLine)); // the typed word stays in view
    }
    // Without this count the checks in the loop would also pass if no list had been found.
    EXPECT_EQ(lists, 1);
}

// ---- what opens nothing ----------------------------------------------------------------

TEST_F(Completion, NoListInCommentsBeforeTheTriggerLengthOrAfterTab)
{
    // At a length of 3, "co" opens nothing and the "u" that makes it "cou" does. The comment case
    // uses a ".", which opens the member list in code, so the comment alone must hold it back.
    settings.parsertrigger = 3;
    iup::Ihandle* s = open(file("app.d", kApp), kTypingLine);
    type(s, "// obj.");
    EXPECT_FALSE(listOpen(s));
    send(s, Sci::SCI_DELLINELEFT);
    type(s, "co");
    EXPECT_FALSE(listOpen(s));
    type(s, "u");
    EXPECT_TRUE(listOpen(s));
    EXPECT_TRUE(listHas(s, "count"));
    send(s, Sci::SCI_AUTOCCANCEL);
    // The list was cancelled just before, so this checks that the Tab key itself does not bring
    // one up again.
    QTest::keyClick(iup::widgetOf(s), Qt::Key_Tab);
    iup::Flush();
    EXPECT_FALSE(listOpen(s));
}

TEST_F(Completion, KeywordOnlyListFollowsTheTriggerLength)
{
    // With the parser off, names from the code are not offered and only keywords are left, which
    // is why "while" is the entry looked for.
    settings.enableparser = "OFF";
    struct Case
    {
        // The number of letters needed. In these cases 0 acts like 2: "w" opens nothing and "wh"
        // opens the list.
        int trigger;
        const char* keys;
        bool opens;
    } cases[] = {
        {1, "w", true}, {2, "w", false}, {2, "wh", true}, {0, "w", false}, {0, "wh", true}};
    iup::Ihandle* s = open(file("app.d", kApp), kTypingLine);
    for (const auto& c : cases) {
        settings.parsertrigger = c.trigger;
        type(s, c.keys);
        EXPECT_EQ(listOpen(s), c.opens) << c.trigger << " " << c.keys;
        if (c.opens) {
            EXPECT_TRUE(listHas(s, "while"));
        }
        send(s, Sci::SCI_AUTOCCANCEL);
        send(s, Sci::SCI_DELLINELEFT);
    }
}

// ---- import statements -----------------------------------------------------------------

TEST_F(Completion, ImportListsPackagesAndModulesUnderTheImportPaths)
{
    const std::string path = file("app.d", kApp);
    // Creates the folder "mine" beside app.d, which the last check expects to be offered as a
    // package.
    file("mine/tools.d", "module mine.tools;\n");
    iup::Ihandle* s = open(path, kTypingLine);
    type(s, "import std.");
    ASSERT_TRUE(listOpen(s));
    EXPECT_TRUE(listHas(s, "stdio"));
    EXPECT_TRUE(listHas(s, "datetime")); // a package folder
    send(s, Sci::SCI_AUTOCCANCEL);

    std::string typed = "t";
    // The line still reads "import std.", and the "t" is passed in without being typed. The result
    // is narrowed to names in std that begin with it, so traits and typecons are there and stdio
    // is not. The number after "?" is the entry's image: 35 for these modules, 37 for the folder
    // below.
    const std::string list =
        showImportModuleList(s, static_cast<int32_t>(send(s, Sci::SCI_GETCURRENTPOS)), typed);
    EXPECT_EQ(typed, "t");
    EXPECT_NE(list.find("traits?35"), std::string::npos);
    EXPECT_NE(list.find("typecons?35"), std::string::npos);
    EXPECT_EQ(list.find("stdio"), std::string::npos);

    // The document's own folder counts too, folders with their image.
    send(s, Sci::SCI_DELLINELEFT);
    type(s, "import ");
    typed = "m";
    EXPECT_NE(showImportModuleList(s, static_cast<int32_t>(send(s, Sci::SCI_GETCURRENTPOS)), typed)
                  .find("mine?37"),
              std::string::npos);
}

// ---- modules on disk -------------------------------------------------------------------

TEST_F(Completion, ModulesChangedOrCreatedOnDiskAreReadAgain)
{
    settings.parsertrigger = 4;
    file("mine/tools.d", "module mine.tools;\nint oldName;\n");
    const std::string app = file(
        "user.d", "module user;\nimport mine.tools;\nimport mine.later;\nvoid main()\n{\n\n}\n");
    iup::Ihandle* s = open(app, 5);
    // Captures s by reference, so after each s = open(...) below the keys go to the editor opened
    // last.
    auto listAfter = [&](const std::string& keys, const std::string& entry) {
        return listsAfter(s, keys, entry);
    };
    EXPECT_TRUE(listAfter("mine.tools.", "oldName"));
    // mine.later is imported but has no file yet, so its name must be missing now and appear once
    // the file has been created and opened.
    EXPECT_FALSE(listAfter("laterN", "laterName"));

    // Another program rewrites one module and creates the other; coming back to the editor
    // reads the first again, opening the new one finds it.
    file("mine/tools.d", "module mine.tools;\nint freshName;\n");
    // Stands for the user returning from another program: the editor gets the focus because its
    // window became active. The same event is sent again in the later steps.
    QFocusEvent focusIn(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
    QCoreApplication::sendEvent(iup::widgetOf(s), &focusIn);
    EXPECT_TRUE(listAfter("mine.tools.", "freshName"));
    const std::string later = file("mine/later.d", "module mine.later;\nint laterName;\n");
    open(later, 1);
    s = open(app, 5);
    EXPECT_TRUE(listAfter("laterN", "laterName"));

    // An open document's tree is the editor's whatever the disk says; once it is closed,
    // changes to the file count again.
    const std::string tools = modulePathKey((root / "mine/tools.d").string());
    open(tools, 1);
    const CASTtree opened = cachedParseTree(tools);
    file("mine/tools.d", "module mine.tools;\nint outsideName;\n");
    s = open(app, 5);
    QCoreApplication::sendEvent(iup::widgetOf(s), &focusIn);
    // Compares the tree objects themselves, not their contents: the returning focus must leave the
    // open document's tree in place although its file has changed.
    EXPECT_EQ(cachedParseTree(tools), opened);
    docs::Answers answers;
    answers.button = 2; // do not save
    closeDocument(tools, -1);
    // Written after the close, so "afterClosing" can come only from a fresh reading of the file,
    // not from anything the editor held.
    file("mine/tools.d", "module mine.tools;\nint afterClosing;\n");
    s = open(app, 5);
    QCoreApplication::sendEvent(iup::widgetOf(s), &focusIn);
    EXPECT_TRUE(listAfter("mine.tools.", "afterClosing"));
}

// A module closed in the editor answers from its file: the tree the editor held stays only
// while nothing made it differ from the file.
TEST_F(Completion, AClosedModuleAnswersFromItsFile)
{
    settings.parsertrigger = 4;
    settings.livelevel = 1;
    struct Case
    {
        const char* name;
        // Runs between opening and closing the module and gets the module's path.
        std::function<void(const std::string& tools)> whileOpen;
        const char* listed;
        const char* notListed;
        // Whether the cache still holds the very same tree object after the close, as opposed to a
        // new one or none.
        bool treeKept;
    };
    const Case cases[] = {
        {"left alone", [](const std::string&) {}, "oldName", "", true},
        {"another program rewrote the file",
         [](const std::string& tools) {
             std::ofstream(tools, std::ios::binary | std::ios::trunc)
                 << "module mine.tools;\nint outsideName;\n";
         },
         "outsideName", "oldName", false},
        {"typed into and not saved",
         [&](const std::string& tools) {
             // The application's key handler is in place only while these keys are typed and is
             // taken out again afterwards, so typing in later steps does not reach it.
             iup::SetGlobal("INPUTCALLBACKS", "YES");
             iup::SetFunction("GLOBALKEYPRESS_CB", globalKeyPress_cb);
             type(sci(tools), "int typedName;");
             iup::SetFunction("GLOBALKEYPRESS_CB", iup::Callback{});
             iup::SetGlobal("INPUTCALLBACKS", "NO");
             ASSERT_TRUE(waitFor([&] { return collected(); }));
             send(sci(tools), Sci::SCI_AUTOCCANCEL);
             // Makes sure that the editor's tree really held the unsaved name before the close;
             // otherwise its absence later would prove nothing.
             ASSERT_TRUE(findMemberByName(cachedParseTree(tools).get(), "typedName", listKinds));
         },
         "oldName", "typedName", false},
        {"saved and closed before the save's re-parse came",
         [&](const std::string& tools) {
             // Saves and returns without running the event loop for the re-parse, so the close
             // finds a tree older than the saved file.
             edit(tools, "int savedName;\n");
             ASSERT_TRUE(saveDocument(doc(tools)));
         },
         "savedName", "", false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round gets its own folder, so the module of one case is a different file from that
        // of the others and cannot be answered by a tree cached earlier.
        const std::string folder = "case" + std::to_string(n++);
        const std::string tools =
            modulePathKey(file(folder + "/mine/tools.d", "module mine.tools;\nint oldName;\n"));
        const std::string app =
            file(folder + "/user.d", "module user;\nimport mine.tools;\nvoid main()\n{\n\n}\n");
        open(tools, 2);
        const CASTtree opened = cachedParseTree(tools);
        // An ASSERT that fails inside the case's function leaves only that function; the round
        // goes on, and the failure is still reported.
        c.whileOpen(tools);
        docs::Answers answers;
        answers.button = 2; // do not save
        closeDocument(tools, -1);
        EXPECT_EQ(cachedParseTree(tools) == opened, c.treeKept);

        iup::Ihandle* s = open(app, 4);
        type(s, "mine.tools.");
        ASSERT_TRUE(waitFor([&] { return collected(); }));
        ASSERT_TRUE(listOpen(s));
        EXPECT_TRUE(listHas(s, c.listed));
        // An empty string means that the case has no name to rule out.
        if (*c.notListed) {
            EXPECT_FALSE(listHas(s, c.notListed));
        }
        send(s, Sci::SCI_AUTOCCANCEL);
        // The typed line leaves this document modified too, and the answer set above is still in
        // force, so it is closed without saving. Joining the workers and flushing then ends the
        // round before the next one starts.
        closeDocument(app, -1);
        platform::joinWorkers();
        iup::Flush();
    }
    // The tree kept at the close is not taken up by a document opened after the file changed.
    const std::string kept =
        modulePathKey(file("case0/mine/tools.d", "module mine.tools;\nint reopenedName;\n"));
    open(kept, 1);
    EXPECT_TRUE(findMemberByName(cachedParseTree(kept).get(), "reopenedName", listKinds));
}

// ---- show type and go to definition ----------------------------------------------------

TEST_F(Completion, ShowTypeDescribesTheVariableAndItsClass)
{
    iup::Ihandle* s = open(file("app.d", kApp), 7);
    // The line ends in "obj;", so end - 1 is right after the word, where nothing would be found,
    // and end - 2 is in front of the "j".
    send(s, Sci::SCI_GOTOPOS, send(s, Sci::SCI_GETLINEENDPOSITION, 7) - 2); // inside "obj"
    toDefinitionAndType(CaretLookup::ShowType);
    const std::string& text = showTypeText();
    EXPECT_TRUE(text.starts_with("1st Layer = Foo obj\nTop Layer = \"CLASS\" Foo : Base")) << text;
    EXPECT_TRUE(tipOpen(s));

    // An int variable: one line, and go to procedure goes nowhere.
    send(s, Sci::SCI_GOTOPOS, send(s, Sci::SCI_GETLINEENDPOSITION, 8) - 2);
    toDefinitionAndType(CaretLookup::ShowType);
    EXPECT_EQ(showTypeText(), "1st Layer = int count");
    const CScintilla* before = getActiveDocument();
    toDefinitionAndType(CaretLookup::Procedure);
    EXPECT_EQ(getActiveDocument(), before);

    // The show-type shortcut in the editor does the same.
    settings.shortKeyList = {ShortKey{"showtype", "", 0xFFBE}}; // F1
    // Moves back to obj because the lookups before left the caret on count. The text must change
    // from the "int count" line, which shows that the key did the lookup.
    send(s, Sci::SCI_GOTOPOS, send(s, Sci::SCI_GETLINEENDPOSITION, 7) - 2);
    QTest::keyClick(iup::widgetOf(s), Qt::Key_F1);
    iup::Flush();
    EXPECT_TRUE(showTypeText().starts_with("1st Layer = Foo obj")) << showTypeText();

    // With the parser off nothing happens.
    settings.enableparser = "OFF";
    // Emptied first, because the text of the last lookup would otherwise still be there and hide
    // whether this call wrote anything.
    showTypeText().clear();
    toDefinitionAndType(CaretLookup::ShowType);
    EXPECT_EQ(showTypeText(), "");
}

TEST_F(Completion, GoToDefinitionOpensThePhobosModuleAtItsLine)
{
    iup::Ihandle* s = open(file("app.d", kApp), 9);
    // The line begins with four blanks, so offset 4 is the "w" and 6 is the "i", inside the word.
    send(s, Sci::SCI_GOTOPOS, send(s, Sci::SCI_POSITIONFROMLINE, 9) + 6); // "writeln"
    toDefinitionAndType(CaretLookup::Definition);
    CScintilla* opened = getActiveDocument();
    ASSERT_TRUE(opened);
    EXPECT_TRUE(opened->getFullPath().ends_with("std/stdio.d")) << opened->getFullPath();
    const CASTtree tree = cachedParseTree(opened->getFullPath());
    ASSERT_TRUE(tree);
    CNode writeln = findMemberByName(tree.get(), "writeln", listKinds);
    ASSERT_TRUE(writeln);
    // Scintilla counts lines from 0 and the tree's nodes from 1, hence the + 1.
    EXPECT_EQ(send(opened->getIupScintilla(), Sci::SCI_LINEFROMPOSITION,
                   send(opened->getIupScintilla(), Sci::SCI_GETCURRENTPOS)) +
                  1,
              writeln->lineNumber);
}

TEST_F(Completion, GoToProcedureOfAnEnumMemberJumpsToItsEnum)
{
    iup::Ihandle* s = open(file("app.d", kApp), 13);
    // The line ends in "red; }", so four back from the end is in front of the "d".
    send(s, Sci::SCI_GOTOPOS, send(s, Sci::SCI_GETLINEENDPOSITION, 13) - 4); // inside "red"
    toDefinitionAndType(CaretLookup::Procedure);
    EXPECT_EQ(send(s, Sci::SCI_LINEFROMPOSITION, send(s, Sci::SCI_GETCURRENTPOS)), 12);
}

TEST_F(Completion, GoToDefinitionOnAnImportOpensTheModule)
{
    iup::Ihandle* s = open(file("app.d", kApp), 1);
    // "import " takes seven characters, so offset 9 is on the "d" of "std". The whole dotted name
    // is looked up, not just the part under the caret, since the module's own file has to open.
    send(s, Sci::SCI_GOTOPOS, send(s, Sci::SCI_POSITIONFROMLINE, 1) + 9); // "std.stdio"
    toDefinitionAndType(CaretLookup::Definition);
    ASSERT_TRUE(getActiveDocument());
    EXPECT_EQ(getActiveDocument()->getFullPath(), std::string(kDruntime) + "/std/stdio.d");
}

// ---- the word around the caret ---------------------------------------------------------

TEST(WordAroundPos, ReadsTheDottedExpressionBackwards)
{
    struct Case
    {
        std::string text;
        // A byte offset, not a count of characters. In the accented case 10 is the second byte of
        // the first letter, and the whole word still comes back. In the first case 22 is on the
        // "a" of "baz", and the arguments and the index on the way back are skipped.
        int caret;
        std::string word; // in reading order
    } cases[] = {
        {"x = foo(1, 2).bar[i].baz;", 22, "foo.bar.baz"},
        {"x = foo(1, 2).bar[i].baz;", 24, ""}, // right after the word
        {"auto v = alpha.beta;", 9, "alpha"},  // on the first character
        {"auto v = \xC3\xA9t\xC3\xA9.x;", 10, "\xC3\xA9t\xC3\xA9"},
        {"ok = !obj.alpha;", 11, "obj.alpha"}, // a negating "!" ends the word
        {"a = S!int.x;", 10, "S!int.x"},       // a template's "!" does not
        {"a = (!S!int.x);", 12, "S!int.x"},
    };
    // This test has no fixture to set things up, so it starts the toolkit and the Scintilla
    // control itself.
    iup::Open();
    iup::ScintillaOpen();
    for (const auto& c : cases) {
        iup::Ihandle* s = iup::Scintilla();
        iup::SetAttribute(s, "LEXERLANGUAGE", "d");
        iup::ScintillaSetText(s, c.text);
        EditorCaretText text(s);
        // getWordAroundPos gathers the word from its end to its start, so it is turned round
        // before it is compared.
        EXPECT_EQ(reverseWord(getWordAroundPos(text, c.caret)), c.word) << c.text;
        iup::Destroy(s);
    }
}

} // namespace
