/*
 * Checks the tool helpers on tables of inputs and expected results: colour texts, ini lines, split
 * texts, paths, an owning string holder, a stack, a message box, the kind of a compiler, its
 * import paths and the build fields in force for a project. The table tests print the input on
 * failure, so a new case is one more row. Later tests build small compiler installations in a
 * temporary folder or write to the global settings and projectTable, which the fixture resets.
 * Some of them expect a real ldc2 at /usr/bin.
 */
#include "tools.h"

#include "global.h"
#include "project.h"
#include "toolkit/iup.h"

#include "support/boxes.h"
#include "support/tempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// The tests write to global state, so the settings are reset on both sides of each one and no test
// sees what another left.
class Tools : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { iup::Open(); }
    void SetUp() override { resetSettings(); }
    void TearDown() override
    {
        // The table is emptied only here, not in SetUp, so a test relies on the one before it
        // having been torn down.
        projectTable.clear();
        resetSettings();
    }
};

} // namespace

// Red goes into the lowest byte, green into the second, blue into the third, while a text after #
// is read as one hex number. A wrong number of pieces gives 0xFFFFFF quietly; a piece that cannot
// be parsed gives the same colour and a message box.
TEST_F(Tools, ConvertIupColorPacksAndReportsBadTexts)
{
    struct Case
    {
        const char* text;
        std::uint32_t colour;
        // Whether the text must also be reported in a box. The colour alone cannot tell a quiet
        // fallback from a reported one.
        bool box;
    };
    // Values outside 0 to 255 spill into their neighbours: 256 as red gives 0x100, which is a
    // green of 1, and -1 sets all 32 bits.
    const Case cases[] = {
        {"255 0 0", 255, false},
        {"0 128 255", 128u << 8 | 255u << 16, false},
        {"#123456", 0x123456, false},   // written order, not reordered
        {"#FF0000zz", 0xFF0000, false}, // stops at the first non-digit
        {"0x1A", 26, false},
        {"#", 0xFFFFFF, false},
        {"", 0xFFFFFF, false},
        {"1 2", 0xFFFFFF, false},
        {"1  2 3", 0xFFFFFF, false}, // four pieces
        {" 1 2 3", 0xFFFFFF, false},
        {"+5 0 0", 5, false},
        {"-1 0 0", 0xFFFFFFFF, false}, // no range check, computed unsigned
        {"256 0 0", 0x100, false},
        {"0 0 255", 0xFF0000, false},
        {"a b c", 0xFFFFFF, true},
        {"#xyz", 0xFFFFFF, true},
        {"0x", 0xFFFFFF, true},
        {"0X1A", 0xFFFFFF, false},      // capital X is no hex prefix: one piece
        {"#FFFFFFFFF", 0xFFFFFF, true}, // more than 32 bits
        {"1 2 99999999999", 0xFFFFFF, true},
        {"1 2 3.5", 0xFFFFFF, true},
    };
    for (const auto& c : cases) {
        // Made anew for each case, so that the count below belongs to this text alone.
        Boxes boxes;
        EXPECT_EQ(convertIupColor(c.text), c.colour) << c.text;
        ASSERT_EQ(boxes.shown.size(), c.box ? 1u : 0u) << c.text;
        if (c.box) {
            EXPECT_EQ(boxes.shown[0].title, "convertIupColor");
            EXPECT_EQ(boxes.shown[0].text, "ISSUE #22");
        }
    }
}

// Kind 2 is a key with an equals sign, even when the value is empty. Kind 1 is a bracketed line or
// a text that yields no key; "[a] = b" still hands over its right side. Kind 0 is a quote in the
// first column, a blank line or a single character. The first equals sign splits, so "a=b=c" gives
// "a" and "b=c".
TEST_F(Tools, ParseIniLineClassifiesLines)
{
    struct Case
    {
        std::string line;
        int kind;
        std::string left, right;
    };
    const Case cases[] = {
        {"'comment = 1", 0, "", ""},
        {" 'not a comment", 1, "", ""},
        {"[toggle]", 1, "[toggle]", ""},
        {"  [toggle]  ", 1, "[toggle]", ""},
        {"  key  =  value  ", 2, "key", "value"},
        {"key=", 2, "key", ""},
        {"=value", 1, "", ""},
        {"x", 0, "", ""},
        {"", 0, "", ""},
        {"    ", 0, "", ""},
        {"[a] = b", 1, "[a]", "b"},
        {"[]", 1, "[]", ""},
        {"Key = Value With Case", 2, "Key", "Value With Case"},
        {"\xE3\x80\x80key\xC2\xA0=\xE3\x80\x80v\xC2\xA0", 2, "key", "v"}, // U+3000, U+00A0
        {"a=b=c", 2, "a", "b=c"},
        {"\tplain text\r", 1, "", ""},
    };
    for (const auto& c : cases) {
        // Filled beforehand, because lines of kind 0 must clear both outputs too and not leave the
        // caller the values of the previous line.
        std::string left = "stale", right = "stale";
        EXPECT_EQ(parseIniLine(c.line, left, right), c.kind) << c.line;
        EXPECT_EQ(left, c.left) << c.line;
        EXPECT_EQ(right, c.right) << c.line;
    }
}

// Each character of the delimiters cuts on its own, so ",;" splits at either. Without delimiters
// the text comes back whole, but an empty text gives no pieces at all.
TEST_F(Tools, SplitByCharsDropsEmptyPieces)
{
    struct Case
    {
        const char* text;
        const char* delimiters;
        std::vector<std::string> pieces;
    };
    const Case cases[] = {
        {"a,,b", ",", {"a", "b"}}, {",a;b,", ",;", {"a", "b"}}, {"", ",", {}}, {"abc", "", {"abc"}},
        {",,,", ",", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(splitByChars(c.text, c.delimiters), c.pieces) << c.text;
}

// A ".." that climbs above a relative start is kept, as in "a/../../b" to "../b", but above the
// root it is dropped. A path that cancels out becomes ".", while an empty one stays empty.
// Backslashes count as separators and come out as slashes.
TEST_F(Tools, NormalizeSlashPath)
{
    struct Case
    {
        const char* path;
        const char* normal;
    };
    const Case cases[] = {
        {"a/./b", "a/b"},
        {"a//b", "a/b"},
        {"a/b/../c", "a/c"},
        {"/a/b/", "/a/b"},
        {"a/..", "."},
        {"a/../../b", "../b"},
        {"/..", "/"},
        {"//x//y", "/x/y"},
        {"", ""},
        {"a\\..\\b\\c", "b/c"},
        {"C:\\dmd\\bin\\..\\import", "C:/dmd/import"},
        {"/", "/"},
        {".", "."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(normalizeSlashPath(c.path), c.normal) << c.path;
}

TEST_F(Tools, IupStringOwnsItsCopyAndSurvivesSelfAssignment)
{
    IupString s;
    // Null marks a holder that was never assigned; assigning a null pointer further down gives an
    // empty string instead.
    EXPECT_EQ(s.toCString(), nullptr);
    EXPECT_EQ(s.toText(), "");
    s.assign("hello world");
    // The source is the buffer being replaced, so it has to be copied before the old one is
    // released or overwritten.
    s.assignC(s.toCString()); // from its own buffer
    EXPECT_STREQ(s.toCString(), "hello world");
    // Here the source starts inside the buffer: offset 6, length 5 is "world".
    s.assign(std::string_view(s.toCString() + 6, 5));
    EXPECT_EQ(s.toText(), "world");
    s.assignC(nullptr);
    EXPECT_STREQ(s.toCString(), "");

    const char rgba[] = {1, 0, 0, 0, 2};
    s.assign(std::string_view(rgba, 5));
    EXPECT_EQ(s.size(), 5u); // the zeros of pixel data stay
    EXPECT_EQ(s.view()[4], 2);
    // Read as text the data ends at its first zero, so only the first of the five bytes is left.
    EXPECT_EQ(s.toText(), "\x01");

    // The copy needs a buffer of its own: the change to s on the next line must not reach it.
    IupString copy = s;
    s.assign("changed");
    EXPECT_EQ(copy.size(), 5u);
    IupString moved = std::move(copy);
    EXPECT_EQ(moved.size(), 5u);
    EXPECT_EQ(copy.size(), 0u); // NOLINT: the moved-from holder is empty, not dangling
    EXPECT_TRUE(copy.view().empty());
    EXPECT_EQ(fromCString(nullptr), "");
}

// Popping an empty stack gives the same result as popping a pushed empty text; only empty() tells
// them apart.
TEST_F(Tools, StackPopsLastFirstAndEmptyGivesEmpty)
{
    Stack st;
    EXPECT_EQ(st.pop(), "");
    st.push("a");
    st.push("b");
    EXPECT_EQ(st.pop(), "b");
    EXPECT_EQ(st.pop(), "a");
    EXPECT_EQ(st.pop(), "");
    EXPECT_TRUE(st.empty());
}

TEST_F(Tools, MessageDialogAsksUnderTheMainDialogAndReturnsTheButton)
{
    std::vector<iup::PopupRequest> shown;
    // Answers in place of the user. Button 2 is not the first one, so a fixed return value of 1
    // would be noticed.
    iup::ScopedResponder responder([&](const iup::PopupRequest& r) {
        shown.push_back(r);
        iup::PopupAnswer a;
        a.button = 2;
        return a;
    });
    EXPECT_EQ(
        messageDialog("Alarm", "Sure?", "QUESTION", "YESNO", iup::CENTERPARENT, iup::CENTERPARENT),
        2);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "Alarm");
    EXPECT_EQ(shown[0].text, "Sure?");
    EXPECT_EQ(shown[0].dialogType, "QUESTION");
    EXPECT_EQ(shown[0].buttons, "YESNO");
}

// The name ldc2 or ldc2.exe alone decides for 4, and plain/ldc2 is never created. Otherwise a dub
// or dub.exe in the same folder gives 2, and its absence gives 1.
TEST_F(Tools, CompilerKind)
{
    TempDir t;
    t.file("plain/dmd");
    t.file("withdub/dmd");
    t.file("withdub/dub");
    t.file("windub/dmd.exe");
    t.file("windub/dub.exe");
    struct Case
    {
        std::string path;
        int kind;
    };
    const Case cases[] = {
        {(t.path / "plain/ldc2").string(), 4},
        {(t.path / "plain/ldc2.exe").string(), 4},
        {(t.path / "withdub/LDC2").string(), 2}, // the name is compared exactly
        {(t.path / "plain/LDC2.EXE").string(), 1},
        {(t.path / "plain/dmd").string(), 1},
        {(t.path / "withdub/dmd").string(), 2},
        {(t.path / "windub/dmd.exe").string(), 2},
        {"/usr/bin/ldc2", 4},
        {"ldc2", 4}, // found on PATH
    };
    for (const auto& c : cases)
        EXPECT_EQ(getCompilerKind(c.path), c.kind) << c.path;
}

TEST_F(Tools, DefaultImportPathsFromConfigurationFiles)
{
    TempDir t;
    std::string d = (t.path / "dmd2/windows/bin").string();
    // %@P% is the folder of the configuration file, so two levels up from dmd2/windows/bin is
    // dmd2. The DFLAGS lines add up, and a semicolon separates folders within one switch. The
    // indented line and the one with an open quote add nothing.
    t.file("dmd2/windows/bin/sc.ini",
           "[Environment]\r\n"
           "DFLAGS=\"-I%@P%\\..\\..\\src\\phobos\" \"-I%@P%/../../src/druntime/import\"\r\n"
           "LIB=x\r\n"
           " DFLAGS=-I/not/at/column0\r\n"
           "DFLAGS=-I/a;/b;;/c/./d -I/end\r\n"
           "DFLAGS=\"-I/unterminated\r\n");
    std::string root = t.path.string();
    EXPECT_EQ(
        getDefaultImportPaths(d + "/dmd.exe"),
        (std::vector<std::string>{root + "/dmd2/src/phobos", root + "/dmd2/src/druntime/import",
                                  "/a", "/b", "/c/d", "/end"}));

    // dmd.conf on Linux: same lines, blank-separated.
    t.file("linux/bin64/dmd.conf", "[Environment64]\nDFLAGS=-I%@P%/../../src/phobos "
                                   "-I%@P%/../../src/druntime/import -L-L%@P%/../lib64\n");
    // From linux/bin64 two levels up is the temporary root itself. The -L switch is no import path
    // and is left out.
    EXPECT_EQ(getDefaultImportPaths((t.path / "linux/bin64/dmd").string()),
              (std::vector<std::string>{root + "/src/phobos", root + "/src/druntime/import"}));

    // No configuration: the source folders two levels up, when they exist.
    t.file("bare/x/bin/dmd");
    EXPECT_TRUE(getDefaultImportPaths((t.path / "bare/x/bin/dmd").string()).empty());
    fs::create_directories(t.path / "bare/src/phobos");
    // Only src/phobos was created, so no druntime folder is listed.
    EXPECT_EQ(getDefaultImportPaths((t.path / "bare/x/bin/dmd").string()),
              (std::vector<std::string>{root + "/bare/src/phobos"}));

    // ldc2: ../import beside it wins, else the -I switches of ldc2.conf.
    t.file("ldc/bin/ldc2");
    // The file is looked up in ../etc beside the binary's folder, and %%ldcbinarypath%% is that
    // folder, so the switch gives ldc/inc. Neither the commented switch nor the one in the wasm
    // section may appear.
    t.file("ldc/etc/ldc2.conf",
           "// comment \"-I/commented\"\n"
           "default:\n{\n    post-switches = [\n        \"-I%%ldcbinarypath%%/../inc\",\n"
           "    ];\n};\n\"^wasm(32|64)-\":\n{\n    switches = [\"-I/wasm/only\"];\n};\n");
    EXPECT_EQ(getDefaultImportPaths((t.path / "ldc/bin/ldc2").string()),
              (std::vector<std::string>{root + "/ldc/inc"}));
    fs::create_directories(t.path / "ldc/import");
    EXPECT_EQ(getDefaultImportPaths((t.path / "ldc/bin/ldc2").string()),
              (std::vector<std::string>{root + "/ldc/import"}));

    // A configuration that exists but cannot be read is an error.
    fs::create_directories(t.path / "broken/bin/sc.ini");
    EXPECT_THROW(getDefaultImportPaths((t.path / "broken/bin/dmd").string()), std::runtime_error);
}

// Runs against the ldc2 installed on the machine, and the expected first path ties it to a 64-bit
// x86 Linux layout.
TEST_F(Tools, DefaultImportPathsOfTheInstalledCompilerHoldObjectModule)
{
    auto paths = getDefaultImportPaths("/usr/bin/ldc2");
    ASSERT_FALSE(paths.empty());
    EXPECT_EQ(paths[0], "/usr/lib/ldc/x86_64-linux-gnu/include/d");
    for (const auto& p : paths) {
        // A listed folder may be absent; the check for object.d covers those that exist.
        if (!fs::exists(p)) continue;
        EXPECT_TRUE(fs::exists(p + "/object.d")) << p;
    }
}

TEST_F(Tools, FocusUnitWithoutAProjectUsesTheSettingsCompiler)
{
    settings.compilerpath = "/usr/bin/ldc2";
    settings.x64compilerpath = "/nowhere/dmd";
    settings.Bit64 = "OFF";
    FocusUnit unit = getFocusUnit("");
    EXPECT_EQ(unit.compiler, "/usr/bin/ldc2");
    EXPECT_EQ(unit.incdir, getDefaultImportPaths("/usr/bin/ldc2"));
    EXPECT_TRUE(unit.target.empty());
    EXPECT_TRUE(unit.libdir.empty());

    settings.Bit64 = "on"; // anything but exactly OFF is 64-bit
    EXPECT_EQ(getFocusUnit("").compiler, "/nowhere/dmd");

    settings.currentCustomCompilerOption = "fast";
    // The title behind the last separator selects the entry, and compiler and option come before
    // it, with blanks trimmed. Its compiler wins over /nowhere/dmd, which the 64-bit setting would
    // still pick.
    settings.customCompilerOptions = {"/opt/dc%::% -O3%::% fast"};
    unit = getFocusUnit("");
    EXPECT_EQ(unit.compiler, "/opt/dc");
    EXPECT_EQ(unit.option, "-O3");
}

TEST_F(Tools, FocusUnitOfAProjectWorksOnCopies)
{
    settings.compilerpath = "/usr/bin/ldc2";
    settings.Bit64 = "OFF";
    settings.currentCustomCompilerOption = "dbg";
    // With two pieces the entry holds only an option and its title, so the compiler still comes
    // from the settings.
    settings.customCompilerOptions = {"-g%::% dbg"};
    PROJECT p;
    p.dir = "/p";
    p.targetName = "app";
    p.includeDirs = {"/p/src"};
    p.libDirs = {"/p/lib"};
    projectTable[p.dir] = p;

    FocusUnit unit = getFocusUnit("/p");
    EXPECT_EQ(unit.target, "app");
    EXPECT_EQ(unit.option, "-g"); // empty options take the option set's
    EXPECT_EQ(unit.compiler, "/usr/bin/ldc2");
    // The project's own folders come first and the compiler's import paths follow, so a second
    // entry needs the installed ldc2.
    ASSERT_GE(unit.incdir.size(), 2u);
    EXPECT_EQ(unit.incdir[0], "/p/src");
    EXPECT_EQ(unit.libdir, p.libDirs);
    // The result is dropped on purpose: had the call appended the compiler's paths to the stored
    // project, the list checked next would be longer.
    getFocusUnit("/p");
    EXPECT_EQ(projectTable["/p"].includeDirs, p.includeDirs); // never grows

    // The configuration named by focusOn replaces all five fields.
    FocusUnit release{"rel", "-O", "/nowhere/dmd", {"/r/inc"}, {"/r/lib"}};
    projectTable["/p"].focusUnits["Release"] = release;
    projectTable["/p"].focusOn = "Release";
    unit = getFocusUnit("/p");
    EXPECT_EQ(unit, release);
    EXPECT_EQ(projectTable["/p"].focusUnits["Release"], release);

    // A title that is not in the table keeps the project's fields, and the
    // option set is not consulted while a title is set.
    projectTable["/p"].focusOn = "Missing";
    unit = getFocusUnit("/p");
    EXPECT_EQ(unit.target, "app");
    EXPECT_EQ(unit.option, "");

    EXPECT_EQ(getFocusUnit("/not/open").compiler, "/usr/bin/ldc2");
    // Looking up an unknown folder must not add an empty project to the table, as operator[] on a
    // map would.
    EXPECT_EQ(projectTable.count("/not/open"), 0u);
}
