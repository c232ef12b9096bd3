// Completion for a file opened alone, as after a fresh start: no project, the default
// compiler settings, druntime and Phobos found through the compiler on PATH. Also what a
// module's member list holds, and lists typed past before they arrive.
#include "parser/completionFixture.h"

#include "actionManager.h"
#include "completionEditor.h"
#include "layouts/outlinePanel.h"
#include "platform/workers.h"

#include <Qsci/qsciscintillabase.h>

#include <chrono>
#include <functional>

namespace {

constexpr std::string_view kApp = R"(module app;
import std.stdio;
import std.algorithm;
import std.range;
void main()
{
    int[] arr;

}
)";
constexpr int kTypingLine = 7;

class FreshStart : public completion::Window
{
protected:
    // Whether lists are computed on a worker.
    virtual const char* background() const { return "ON"; }
    void SetUp() override
    {
        completion::Window::SetUp();
        settings.completeatbackthread = background();
        // What a fresh start has: nothing known of import paths until the engine starts.
        lookupSettings() = LookupSettings();
        activeFocusUnit = FocusUnit();
        initCompletionEngine(nullptr);
    }

    iup::Ihandle* open(const std::string& path, int line)
    {
        EXPECT_TRUE(openFile(path, -1));
        finishGetIncludesThread();
        iup::Ihandle* s = sci(path);
        send(s, Sci::SCI_GOTOLINE, line);
        iup::Flush();
        return s;
    }
    // The text of the caret's line plus offset, without its line end.
    static std::string lineText(iup::Ihandle* s, int offset = 0)
    {
        const auto line = send(s, Sci::SCI_LINEFROMPOSITION, send(s, Sci::SCI_GETCURRENTPOS));
        std::string text = iup::GetAttributeId(s, "LINE", static_cast<int>(line) + offset);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        return text;
    }
};

class Alone : public FreshStart, public ::testing::WithParamInterface<const char*>
{
protected:
    const char* background() const override { return GetParam(); }
};

TEST_P(Alone, PhobosIsFoundWithoutAProject)
{
    struct Case
    {
        const char* typed;
        std::vector<const char*> offered;
    } cases[] = {
        {"wri", {"write", "writef", "writefln", "writeln"}},
        // Public imports are members of the module that makes them.
        {"std.stdio.", {"writeln", "File", "printf", "fopen"}},
        {"std.algorithm.", {"sort", "map", "canFind"}},
        {"std.range.", {"iota", "isInputRange", "Flag"}},
    };
    iup::Ihandle* s = open(file("app.d", kApp), kTypingLine);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        typeSlowly(s, c.typed);
        ASSERT_TRUE(waitFor([&] { return listOpen(s); }));
        for (const char* entry : c.offered)
            EXPECT_TRUE(listHas(s, entry)) << entry;
        send(s, Sci::SCI_AUTOCCANCEL);
        send(s, Sci::SCI_DELLINELEFT);
    }

    // Go to definition (its default key, Alt+G) opens the Phobos module.
    type(s, "writeln");
    send(s, Sci::SCI_AUTOCCANCEL);
    send(s, Sci::SCI_CHARLEFT);
    QTest::keyClick(iup::widgetOf(s), Qt::Key_G, Qt::AltModifier);
    iup::Flush();
    ASSERT_TRUE(getActiveDocument());
    EXPECT_TRUE(getActiveDocument()->getFullPath().ends_with("/std/stdio.d"))
        << getActiveDocument()->getFullPath();
}

TEST_P(Alone, ModuleMembersFollowPublicImportsOnceAndSelectiveOnesByName)
{
    // a and b import each other publicly; b brings only `picked` of c.
    file("lib/a.d", "module lib.a;\npublic import lib.b;\nint fromA;\n");
    file("lib/b.d", "module lib.b;\npublic import lib.a;\npublic import lib.c : picked, "
                    "renamed = original;\nprivate import lib.d;\nint fromB;\n");
    file("lib/c.d", "module lib.c;\nint picked;\nint original;\nint leftOut;\n");
    file("lib/d.d", "module lib.d;\nint privatelyImported;\n");
    iup::Ihandle* s = open(file("main.d", "module main;\nimport lib.a;\nvoid f()\n{\n\n}\n"), 4);
    typeSlowly(s, "lib.a.");
    ASSERT_TRUE(waitFor([&] { return listOpen(s); }));
    for (const char* entry : {"fromA", "fromB", "picked", "renamed"})
        EXPECT_TRUE(listHas(s, entry)) << entry;
    for (const char* entry : {"leftOut", "original", "privatelyImported"})
        EXPECT_FALSE(listHas(s, entry)) << entry;
}

TEST_F(FreshStart, ListTypedPastBeforeItArrivesIsNotShown)
{
    iup::Ihandle* s = open(file("app.d", kApp), kTypingLine);
    // All four keys before the event loop runs again: the list asked for the first letter
    // no longer fits the text; the text as it stands is asked for instead.
    type(s, "arr.");
    ASSERT_TRUE(waitFor([&] { return collected(); }));
    ASSERT_TRUE(listOpen(s));
    EXPECT_TRUE(listHas(s, "length"));
    QTest::keyClick(iup::widgetOf(s), Qt::Key_Return);
    iup::Flush();
    const std::string text = iup::ScintillaGetText(s);
    EXPECT_NE(text.find("arr.length"), std::string::npos) << text; // the entry selected above
    EXPECT_EQ(text.find("arr.arr"), std::string::npos) << text;

    // Typed one key at a time the list comes as before.
    send(s, Sci::SCI_DELLINELEFT);
    typeSlowly(s, "arr.");
    ASSERT_TRUE(waitFor([&] { return listOpen(s); }));
    EXPECT_TRUE(listHas(s, "length"));
}

INSTANTIATE_TEST_SUITE_P(BothThreads, Alone, ::testing::Values("OFF", "ON"));

} // namespace
