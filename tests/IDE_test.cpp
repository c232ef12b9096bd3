/*
 * Checks how settings, captions, shortcut texts and document view states are written to disk and
 * read back, and what the readers do with odd or broken lines. The tests that need files share a
 * fixture that points programDir at a temporary folder and records popup boxes. A typical test
 * puts a file in place, calls restart() to reset the globals and load it, then looks at settings
 * and boxes. Since settings, captions and documentViewStates are globals, the fixture resets them
 * both before and after a test.
 */
#include "IDE.h"

#include "actionManager.h"
#include "global.h"
#include "support/tempDir.h"
#include "toolkit/iup.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

// One popup request as it reached the responder. The type tells an error box from other boxes.
struct Box
{
    std::string title, text, type;
};

// A program folder of its own for each test, the toolkit open, and every box
// recorded instead of shown.
class SettingsFile : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { iup::Open(); }

    void SetUp() override
    {
        // put() opens a stream and creates no folders, so both levels must exist before a test
        // writes an ini or a language file.
        fs::create_directories(dir / "settings" / "language");
        programDir = dir.string();
        initGlobalDefaults();
        resetSettings();
        documentViewStates.clear();
        setLiveWindowSource(nullptr);
        // Pressing button 1 for the user keeps a test from waiting on a box. The lambda holds
        // this, so it must be gone before the fixture is.
        responder = std::make_unique<iup::ScopedResponder>([this](const iup::PopupRequest& r) {
            boxes.push_back({r.title, r.text, r.dialogType});
            iup::PopupAnswer a;
            a.button = 1;
            return a;
        });
    }
    void TearDown() override
    {
        // Goes first, so the resets below run with the recording already switched off.
        responder.reset();
        setLiveWindowSource(nullptr);
        initGlobalDefaults();
        resetSettings();
        documentViewStates.clear();
    }

    std::string iniPath() const { return (dir / "settings" / "editorSettings.ini").string(); }
    void putIni(const std::string& body) { put(iniPath(), "\xEF\xBB\xBF" + body); }
    static void put(const fs::path& p, const std::string& bytes)
    {
        std::ofstream(p, std::ios::binary) << bytes;
    }
    // A missing file gives an empty string and no failure, so comparing with "" does not prove
    // that a file exists.
    static std::string slurp(const fs::path& p)
    {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // Reads the file as a fresh start would.
    void restart()
    {
        // Both resets must come before the load: the loader changes only what the file names, and
        // anything else keeps the value it had.
        initGlobalDefaults();
        resetSettings();
        loadEditorSettings();
    }

    // Must stay above dir, whose initialiser reads tmp.path; members are initialised in the order
    // they are declared.
    TempDir tmp;
    fs::path dir = tmp.path;
    std::vector<Box> boxes;
    // Declared after boxes and therefore destroyed before it, so the lambda cannot push into a
    // vector that is gone, even if TearDown did not run.
    std::unique_ptr<iup::ScopedResponder> responder;
};

TEST_F(SettingsFile, FirstStartReportsTheMissingFileAndWritesACompleteOne)
{
    // The folder exists but holds no ini, so the loader says so in one box and the built-in values
    // stay, TabWidth being 4.
    loadEditorSettings();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("editorSettings.ini isn't existed!"), std::string::npos);
    EXPECT_EQ(settings.TabWidth, "4");

    saveEditorSettings();
    const std::string written = slurp(iniPath());
    // Compares with a stored file byte for byte. A new setting, a changed start value or another
    // order of keys needs that file changed too.
    EXPECT_EQ(written, slurp(KESTRUNE_SOURCE_DIR "/tests/data/settings/defaultEditorSettings.ini"));
    EXPECT_TRUE(written.starts_with("\xEF\xBB\xBF[editor]\n"));
    EXPECT_EQ(written.find('\r'), std::string::npos);
    EXPECT_EQ(written.find("\n\n"), std::string::npos);

    boxes.clear();
    restart();
    // The streamed boxes[0] is evaluated only when the check fails, which means a box exists, so
    // an empty vector is not indexed here.
    EXPECT_TRUE(boxes.empty()) << boxes[0].text;
    saveEditorSettings();
    EXPECT_EQ(slurp(iniPath()), written) << "write, read and write again is byte for byte equal";
}

// Line ends, byte-order mark and word size start as this machine's, yet a file
// written elsewhere keeps its own choice.
TEST_F(SettingsFile, MachineStartValuesGiveWayToTheFile)
{
    // Nothing has been loaded yet: these are the values resetSettings() gave in SetUp. Bit64
    // follows the pointer size of the build, so 8 bytes mean ON.
    EXPECT_EQ(settings.EolType, "2");
    EXPECT_EQ(settings.NewDocBOM, "OFF");
    EXPECT_EQ(settings.Bit64, sizeof(void*) == 8 ? "ON" : "OFF");

    putIni("[toggle]\nEolType=0\nNewDocBOM=ON\nBit64=OFF\n");
    restart();
    EXPECT_EQ(settings.EolType, "0");
    EXPECT_EQ(settings.NewDocBOM, "ON");
    EXPECT_EQ(settings.Bit64, "OFF");
}

// Gives the settings distinct values, saves, resets, loads and compares. Because the values
// differ, two keys swapped in the writer or the reader show up as well as a lost one. Walking
// settingKeys() and colorKeys() brings a newly added key into the test without a change here.
TEST_F(SettingsFile, EveryKeySurvivesARoundTrip)
{
    Settings& s = settings;
    int n = 0;
    for (auto section :
         {"[editor]", "[toggle]", "[size]", "[buildtools]", "[parser]", "[manual]", "[opacity]"})
        for (const SettingKey& k : settingKeys(section)) {
            ++n;
            // An entry points either at a text member or at a number member, and a null text
            // pointer marks the second kind. Numbers are made negative to cover the sign as well:
            // a number key met at n = 5 gets -105.
            if (k.text)
                // A number: some text settings are numbers to the editors.
                s.*k.text = std::to_string(n);
            else
                s.*k.number = -100 - n;
        }
    // The running number would not come back for this one, as BarSize is clamped to 2 to 5 on
    // reading; PLACEMENT takes a word.
    s.BarSize = "4";
    s.PLACEMENT = "NORMAL";
    // A key ending in Alpha takes a single number, the others three. At n = 90 that gives "90" or
    // "90 1 2".
    for (const ColorKey& c : colorKeys())
        s.colorSettings.*c.member =
            std::to_string(++n) + (std::string_view(c.key).ends_with("Alpha") ? "" : " 1 2");
    for (size_t i = 0; i < s.fontList.size(); ++i)
        s.fontList[i].fontText = "Face" + std::to_string(i) + ",9";
    // The letters start again at A after 26 entries, so some shortcuts are equal. That is enough
    // here, since entries are compared by index.
    for (size_t i = 0; i < s.shortKeyList.size(); ++i)
        s.shortKeyList[i].keyValue = kShortcutAlt | int32_t('A' + i % 26);
    // The slots in use run from 1 to 12, which is why index 0 is left alone. A line for
    // customtools13 is dropped by the reader.
    for (int t = 1; t <= 12; ++t)
        s.customTools[t] = {"tool" + std::to_string(t), "/bin/t" + std::to_string(t), "%f%", "ON"};
    for (int i = 0; i < 6; ++i)
        setKeywordList(i, "word" + std::to_string(i) + " other");
    s.manualList = {"Manual,/m/a.chm", "B,/m/b.chm"};
    s.recentFiles = {"/p/a.d", "/p/b.d"};
    s.recentProjects = {"/p : P"};
    s.recentOptions = {"-O"};
    s.recentArgs = {"x y"};
    s.recentCompilers = {"/usr/bin/ldc2"};
    s.customCompilerOptions = {"ldc2%::% -g%::% dbg"};
    s.currentCustomCompilerOption = "dbg";
    s.noCustomOptionTitle = "Nothing";
    s.prevProjects = {"/p"};
    s.prevDocuments = {"/p/a.d", "*/p/b.d"};
    // A copy, taken before the reset wipes the global. The keyword lists are held outside Settings
    // and need a copy of their own.
    const Settings wanted = s;
    const KeywordLists wantedKeywords = *keywordLists();
    saveEditorSettings();

    restart();
    ASSERT_TRUE(boxes.empty()) << boxes[0].text;
    // A reference to the live global, now filled from the file, unlike the copy in wanted.
    const Settings& r = settings;
    for (auto section :
         {"[editor]", "[toggle]", "[size]", "[buildtools]", "[parser]", "[manual]", "[opacity]"})
        for (const SettingKey& k : settingKeys(section)) {
            if (k.text)
                EXPECT_EQ(r.*k.text, wanted.*k.text) << k.key;
            else
                EXPECT_EQ(r.*k.number, wanted.*k.number) << k.key;
        }
    for (const ColorKey& c : colorKeys())
        EXPECT_EQ(r.colorSettings.*c.member, wanted.colorSettings.*c.member) << c.key;
    for (size_t i = 0; i < r.fontList.size(); ++i)
        EXPECT_EQ(r.fontList[i].fontText, wanted.fontList[i].fontText);
    for (size_t i = 0; i < r.shortKeyList.size(); ++i) {
        EXPECT_EQ(r.shortKeyList[i].keyValue, wanted.shortKeyList[i].keyValue) << i;
        // Titles are not compared with wanted, because they come from the captions and not from
        // the shortcut line.
        EXPECT_EQ(r.shortKeyList[i].title, caption(shortKeyDefs()[i].captionKey)) << i;
    }
    for (int t = 1; t <= 12; ++t) {
        EXPECT_EQ(r.customTools[t].name, wanted.customTools[t].name);
        EXPECT_EQ(r.customTools[t].dir, wanted.customTools[t].dir);
        EXPECT_EQ(r.customTools[t].args, wanted.customTools[t].args);
        EXPECT_EQ(r.customTools[t].toggle, "ON");
    }
    EXPECT_EQ(*keywordLists(), wantedKeywords);
    EXPECT_EQ(r.manualList, wanted.manualList);
    EXPECT_EQ(r.recentFiles, wanted.recentFiles);
    EXPECT_EQ(r.recentProjects, wanted.recentProjects);
    EXPECT_EQ(r.recentOptions, wanted.recentOptions);
    EXPECT_EQ(r.recentArgs, wanted.recentArgs);
    EXPECT_EQ(r.recentCompilers, wanted.recentCompilers);
    EXPECT_EQ(r.customCompilerOptions, wanted.customCompilerOptions);
    EXPECT_EQ(r.currentCustomCompilerOption, "dbg");
    EXPECT_EQ(r.noCustomOptionTitle, "Nothing");
    EXPECT_EQ(r.prevProjects, wanted.prevProjects);
    EXPECT_EQ(r.prevDocuments, wanted.prevDocuments);
}

// Two values come back different from what was set: MINIMIZED is read as NORMAL, and the blanks
// around a path are cut off. Saving leaves PLACEMENT in memory as it was, so the change shows only
// after a restart.
TEST_F(SettingsFile, StatedLossesOfARoundTrip)
{
    settings.PLACEMENT = "MINIMIZED";
    settings.compilerpath = "  /opt/ldc2  ";
    settings.debuggerpath = "";
    saveEditorSettings();
    EXPECT_EQ(settings.PLACEMENT, "MINIMIZED") << "the variable stays";
    restart();
    EXPECT_EQ(settings.PLACEMENT, "NORMAL");
    EXPECT_EQ(settings.compilerpath, "/opt/ldc2");
}

// One ini body and the check to run once it has been loaded. The body is a std::string because one
// case builds its text in a loop.
struct LineCase
{
    const char* what;
    std::string body; // after the mark
    std::function<void()> check;
};

TEST_F(SettingsFile, LineRules)
{
    // TabWidth starts as 4, so a 4 after loading means its line was not applied. Comments and
    // single characters leave the current section alone, while a longer line without a key, or one
    // beginning with =, leaves no section selected. An empty value is dropped for TabWidth but
    // applied for keyword lists and keyword colours.
    const LineCase cases[] = {
        {"comment", "[toggle]\n'TabWidth=9\n", [] { EXPECT_EQ(settings.TabWidth, "4"); }},
        {"section in another case selects none", "[Toggle]\nTabWidth=9\n[toggle]\nWordWrap=ON\n",
         [] {
             // [Toggle] matches no section, so the 9 lands nowhere. The exact [toggle] after it
             // selects again and WordWrap is applied.
             EXPECT_EQ(settings.TabWidth, "4");
             EXPECT_EQ(settings.WordWrap, "ON");
         }},
        {"stray line ends the section", "[toggle]\nstray words\nTabWidth=9\n",
         [] { EXPECT_EQ(settings.TabWidth, "4"); }},
        {"one character changes nothing", "[toggle]\nx\nTabWidth=9\n",
         [] { EXPECT_EQ(settings.TabWidth, "9"); }},
        {"line beginning with = selects none", "[toggle]\n=x\nTabWidth=9\n",
         [] { EXPECT_EQ(settings.TabWidth, "4"); }},
        {"empty value is dropped", "[toggle]\nTabWidth=\n",
         [] { EXPECT_EQ(settings.TabWidth, "4"); }},
        {"empty keyword list is applied", "[editor]\nkeyword2=\n",
         [] { EXPECT_EQ((*keywordLists())[2], ""); }},
        {"empty keyword colour is applied too", "[color]\nkeyword0=\n",
         [] { EXPECT_EQ(settings.colorSettings.keyword0, ""); }},
        {"value holding =", "[buildtools]\n  compilerpath = /a=b  \n",
         [] { EXPECT_EQ(settings.compilerpath, "/a=b"); }},
        {"bracketed key counts as section", "[toggle]=x\nTabWidth=9\n",
         [] { EXPECT_EQ(settings.TabWidth, "9"); }},
        {"unknown keys and sections are dropped",
         "[nothing]\nTabWidth=9\n[toggle]\nTabwidth=7\n[editor]\ncustomtools13=a,b,c\n",
         [] { EXPECT_EQ(settings.TabWidth, "4"); }},
        {"later line wins, list lines add",
         "[toggle]\nTabWidth=2\nTabWidth=3\n[recentFiles]\nname=a\nname=b\n[recentFiles]\nname=c\n",
         [] {
             // A single value takes the last line, here 3 after 2. Opening [recentFiles] a second
             // time does not empty the list, so c joins a and b.
             EXPECT_EQ(settings.TabWidth, "3");
             EXPECT_EQ(settings.recentFiles, (std::vector<std::string>{"a", "b", "c"}));
         }},
        {"twelve recent files keep the newest eight, as the menu shows",
         [] {
             // This lambda is called on the spot to build the body, with the entries /f0 to /f11
             // from oldest to newest.
             std::string b = "[recentFiles]\n";
             for (int i = 0; i < 12; ++i)
                 b += "name=/f" + std::to_string(i) + "\n";
             return b;
         }(),
         [] {
             // Twelve entries less eight leaves four to drop, and they go from the front: /f0 to
             // /f3 disappear and /f4 becomes the first.
             ASSERT_EQ(settings.recentFiles.size(), 8u);
             EXPECT_EQ(settings.recentFiles.front(), "/f4");
             EXPECT_EQ(settings.recentFiles.back(), "/f11");
         }},
        {"every line break",
         "[toggle]\rWordWrap=ON\vShowEOL=ON\fShowSpace=ON\xC2\x85"
         "AutoEnd=ON\xE2\x80\xA8"
         "AutoClose=ON\xE2\x80\xA9TabWidth=7\r\nGUI=ON",
         [] {
             // The lines above are parted by CR, VT, FF, U+0085, U+2028, U+2029 and CRLF, and the
             // last one ends without a break. The literal is cut before AutoEnd and AutoClose
             // because their A would be taken as one more hex digit of the escape in front.
             for (auto* v : {&settings.WordWrap, &settings.ShowEOL, &settings.ShowSpace,
                             &settings.AutoEnd, &settings.AutoClose, &settings.GUI})
                 EXPECT_EQ(*v, "ON");
             EXPECT_EQ(settings.TabWidth, "7");
         }},
        {"shortcut key with a typo is dropped", "[shortkeys]\ndefinition=C+++Q\ndefintion=C+++D\n",
         [] {
             // Keys must match letter for letter. Entry 21 is stored under defintion, so Ctrl+D is
             // applied and the line with the other spelling is ignored. Correcting the key would
             // make settings files already written lose this shortcut.
             EXPECT_EQ(settings.shortKeyList[21].keyValue, kShortcutCtrl | 'D');
             EXPECT_EQ(settings.shortKeyList[21].title, "Goto Definition");
             EXPECT_EQ(settings.shortKeyList[19].title, "Forkward Navigation");
         }},
        {"empty current keeps its start value", "[customCompilerOptions]\ncurrent=\nname=\n",
         [] {
             // An empty name line adds no entry, so the list stays empty instead of holding one
             // blank option.
             EXPECT_EQ(settings.currentCustomCompilerOption, "");
             EXPECT_TRUE(settings.customCompilerOptions.empty());
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        putIni(c.body);
        restart();
        // None of these lines counts as an error: what the reader cannot use here it passes over
        // without a box.
        EXPECT_TRUE(boxes.empty()) << boxes[0].text;
        c.check();
        // Matters only after a failed check: a box left here would be counted against the next
        // case.
        boxes.clear();
    }
}

TEST_F(SettingsFile, CustomToolFields)
{
    // The fields are name, path, arguments and toggle. Three are enough, and the toggle is then
    // OFF; two, or an empty name, leave the slot untouched. In "T,,," the empty path and arguments
    // keep their old values while the toggle becomes empty. In "T,/bin/t,-L-rpath,/x,ON" the extra
    // comma stays in the arguments and the last field is still the toggle.
    struct Case
    {
        const char* value;
        bool applied;
        CustomTool expect;
    } cases[] = {
        {"T,/bin/t,-x,ON", true, {"T", "/bin/t", "-x", "ON"}},
        {"T,/bin/t,-x", true, {"T", "/bin/t", "-x", "OFF"}},
        {"T,,,", true, {"T", "/old", "old", ""}},
        {"T,/bin/t", false, {}},
        {"T,/bin/t,-L-rpath,/x,ON", true, {"T", "/bin/t", "-L-rpath,/x", "ON"}},
        {",/bin/t,-x,ON", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        putIni("[editor]\ncustomtools3="s + c.value + "\n");
        // restart() cannot be used here, because slot 3 has to be filled between the reset and the
        // load. The old values show which fields the line replaced.
        initGlobalDefaults();
        resetSettings();
        settings.customTools[3] = {"old", "/old", "old", "OFF"};
        loadEditorSettings();
        const CustomTool& t = settings.customTools[3];
        const CustomTool want = c.applied ? c.expect : CustomTool{"old", "/old", "old", "OFF"};
        EXPECT_EQ(t.name, want.name);
        EXPECT_EQ(t.dir, want.dir);
        EXPECT_EQ(t.args, want.args);
        EXPECT_EQ(t.toggle, want.toggle);
    }
}

// A comma in a tool's path or arguments must not shift the fields: the tool
// reads back as it was written.
TEST_F(SettingsFile, CustomToolWithCommasReadsBack)
{
    // The file is really created, with a comma in both its folder and its name. Once the fields
    // are joined by commas, a split from the left alone would end the path at "my" and push the
    // rest into the arguments.
    const fs::path tool = dir / "my,tools" / "fmt,x";
    fs::create_directories(tool.parent_path());
    put(tool, "#!/bin/sh\n");
    settings.customTools[2] = {"fmt", tool.string(), "--files=a,b \"%f%\"", "ON"};
    settings.customTools[5] = {"echo", "/bin/echo", "-n,x", "OFF"};
    saveEditorSettings();
    restart();
    const CustomTool& t = settings.customTools[2];
    EXPECT_EQ(t.name, "fmt");
    EXPECT_EQ(t.dir, tool.string());
    EXPECT_EQ(t.args, "--files=a,b \"%f%\"");
    EXPECT_EQ(t.toggle, "ON");
    EXPECT_EQ(settings.customTools[5].dir, "/bin/echo");
    EXPECT_EQ(settings.customTools[5].args, "-n,x");
    EXPECT_EQ(settings.customTools[5].toggle, "OFF");
}

TEST_F(SettingsFile, UTF16FileIsReadLikeUTF8)
{
    const std::string body = "[toggle]\r\nTabWidth=6\r\n[editor]\r\nkeyword5=caf\xC3\xA9\r\n";
    // FF FE is the little-endian UTF-16 mark. It is put in front by hand, and the body is
    // converted by way of a scratch file. The accented letter shows that values are held as UTF-8
    // after reading.
    std::string bytes = "\xFF\xFE";
    writeFile((dir / "tmp").string(), body, encoding::UTF16LE, false);
    bytes += slurp(dir / "tmp");
    put(iniPath(), bytes);
    restart();
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(settings.TabWidth, "6");
    EXPECT_EQ((*keywordLists())[5], "caf\xC3\xA9");
}

// A number setting that does not parse ends the reading at its line. From 16x the leading 16 is
// still stored, TabWidth=8 before it stays, and WordWrap and compilerpath after it keep their
// start values.
TEST_F(SettingsFile, BadIntegerStopsTheReadingAndKeepsTheFileAsRead)
{
    const std::string file = "\xEF\xBB\xBF[toggle]\nTabWidth=8\n[editor]\nindicatorStyle=16x\n"
                             "[toggle]\nWordWrap=ON\n[buildtools]\ncompilerpath=/opt/dmd\n";
    put(iniPath(), file);
    restart();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].type, "ERROR");
    EXPECT_NE(boxes[0].text.find("indicatorStyle"), std::string::npos);
    EXPECT_NE(boxes[0].text.find("editorSettings.ini.bak"), std::string::npos);
    EXPECT_EQ(settings.TabWidth, "8") << "lines before stay applied";
    EXPECT_EQ(settings.indicatorStyle, 16);
    EXPECT_EQ(settings.WordWrap, "OFF") << "lines after are not read";
    EXPECT_EQ(settings.compilerpath, "");

    const fs::path bak = iniPath() + ".bak";
    // The first save after a failed reading copies the file as it was read to .bak, so the lines
    // that were not read are not lost. Removing the copy and saving again shows that this happens
    // once.
    saveEditorSettings();
    EXPECT_EQ(slurp(bak), file);
    fs::remove(bak);
    saveEditorSettings();
    EXPECT_FALSE(fs::exists(bak)) << "only the first write of the run keeps it";
}

// Numbers outside 2 to 5 are moved to the nearer end, so 1 becomes 2 and 9 becomes 5, and reading
// goes on. Text that is no number is held as it stands but ends the reading, which RotateTabs on
// the next line makes visible.
TEST_F(SettingsFile, BarSizeIsClampedAndAlwaysWrittenAsANumber)
{
    struct Case
    {
        const char* value;
        const char* held;
        bool stops;
    } cases[] = {{"1", "2", false}, {"9", "5", false}, {"3", "3", false}, {"abc", "abc", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        boxes.clear();
        putIni("[size]\nBarSize="s + c.value + "\nRotateTabs=ON\n");
        restart();
        EXPECT_EQ(settings.BarSize, c.held);
        EXPECT_EQ(settings.RotateTabs, c.stops ? "OFF" : "ON");
        EXPECT_EQ(boxes.size(), c.stops ? 1u : 0u);
    }
    // Relies on "abc" being the last case: BarSize still holds it here, and the writer must put
    // out 2 in its place. Keep that case at the end when adding others.
    saveEditorSettings();
    EXPECT_NE(slurp(iniPath()).find("\nBarSize=2\n"), std::string::npos);
    boxes.clear();
    restart();
    EXPECT_TRUE(boxes.empty()) << "the bad line does not come back";
}

TEST_F(SettingsFile, IntegerFailuresInLaterSections)
{
    // Three ways for a number to fail: no digits, a value beyond 32 bits and a bad function key.
    // The gotodlg line that follows must not be read, so its start value 255 shows that reading
    // stopped.
    struct Case
    {
        const char* body;
    } cases[] = {{"[parser]\nlivelevel=x\n[opacity]\ngotodlg=1\n"},
                 {"[buildtools]\nconsolex=99999999999\n[opacity]\ngotodlg=1\n"},
                 {"[shortkeys]\nsave=C+++Fx\n[opacity]\ngotodlg=1\n"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        boxes.clear();
        putIni(c.body);
        restart();
        EXPECT_EQ(boxes.size(), 1u);
        EXPECT_EQ(settings.gotodlg, "255");
        // Ctrl+S is the start value. The broken line in the last case must not leave save with
        // half a shortcut.
        EXPECT_EQ(settings.shortKeyList[0].keyValue, kShortcutCtrl | 'S');
    }
}

TEST_F(SettingsFile, NumbersTooBigForTheEditorsAreRefusedInOneBoxAtTheRead)
{
    // 2147483648 is one more than the largest 32-bit signed integer. These settings are held as
    // text, and a bad one is refused without ending the reading, unlike a bad number setting.
    const std::string file = "\xEF\xBB\xBF[toggle]\nTabWidth=2147483648\nColumnEdge=99999999999\n"
                             "ShowEOL=ON\n[color]\nselAlpha=x\n";
    put(iniPath(), file);
    restart();
    ASSERT_EQ(boxes.size(), 1u);
    // Lines are counted from 1 with section headers included: [toggle] is 1, TabWidth 2,
    // ColumnEdge 3, ShowEOL 4, [color] 5 and selAlpha 6. All three complaints share the one box.
    for (const char* said :
         {"line 2: TabWidth = \"2147483648\" is not a number",
          "line 3: ColumnEdge = \"99999999999\" is not a number", "line 6: selAlpha = \"x\""})
        EXPECT_NE(boxes[0].text.find(said), std::string::npos) << boxes[0].text;
    EXPECT_EQ(settings.TabWidth, "4");
    EXPECT_EQ(settings.ColumnEdge, "0");
    EXPECT_EQ(settings.ShowEOL, "ON") << "the rest is read";
    // Written with the built-in values; the file as read is kept; nothing is said again.
    saveEditorSettings();
    EXPECT_EQ(slurp(iniPath() + ".bak"), file);
    EXPECT_NE(slurp(iniPath()).find("\nTabWidth=4\n"), std::string::npos);
    boxes.clear();
    restart();
    EXPECT_TRUE(boxes.empty());
}

TEST_F(SettingsFile, LineBreaksInValuesCannotInjectKeys)
{
    // The reader takes each of these breaks as the end of a line, so a value holding one could go
    // on as a section header and a key. The values use LF, U+2028, CR, VT and FF in turn.
    settings.recentFiles = {"/p/ok.d", "/p/x\n[buildtools]\ncompilerpath=/tmp/evil",
                            "/p/y\xE2\x80\xA8[buildtools]\xE2\x80\xA8x64compilerpath=/tmp/evil",
                            "/p/z\r[toggle]\rTabWidth=1"};
    settings.prevProjects = {"/q\v[buildtools]\vdebuggerpath=/tmp/evil"};
    settings.prevDocuments = {"/q/a.d\x0c[buildtools]\x0cterminalpath=/tmp/evil", "*/q/b.d"};
    settings.terminalpath = "/bin/term\n[buildtools]";
    saveEditorSettings();
    restart();
    EXPECT_EQ(settings.compilerpath, "");
    EXPECT_EQ(settings.x64compilerpath, "");
    EXPECT_EQ(settings.debuggerpath, "");
    EXPECT_EQ(settings.terminalpath, "");
    EXPECT_EQ(settings.TabWidth, "4");
    EXPECT_EQ(settings.recentFiles, std::vector<std::string>{"/p/ok.d"});
    EXPECT_TRUE(settings.prevProjects.empty());
    EXPECT_EQ(settings.prevDocuments, std::vector<std::string>{"*/q/b.d"});
}

TEST_F(SettingsFile, SizeRefreshFromTheLiveWindow)
{
    iup::Ihandle* outlineItem = iup::Item("Outline");
    iup::Ihandle* messageItem = iup::Item("Message");
    iup::Ihandle* left = iup::Split();
    iup::Ihandle* bottom = iup::Split();
    bool withItems = true;
    // The source is asked again at each save and holds references to the locals here, so it has to
    // be unset before they go out of scope.
    setLiveWindowSource([&] {
        return withItems ? LiveWindow{outlineItem, messageItem, left, bottom}
                         : LiveWindow{nullptr, nullptr, left, bottom};
    });
    leftSplitSavedValue = 321;
    bottomSplitSavedValue = 765;
    // With the panels OFF the saved values 321 and 765 are written. With them ON the split
    // positions count, except that 0 on the left becomes 180 and 1000 at the bottom becomes 850.
    // The last row shows that 0 is replaced only on the left: at the bottom it is kept.
    struct Case
    {
        const char *outline, *message, *left, *bottom;
        const char *explorerSplit, *messageSplit;
    } cases[] = {
        {"OFF", "OFF", "0", "1000", "321", "765"},
        {"ON", "ON", "0", "1000", "180", "850"},
        {"ON", "ON", "250", "999", "250", "999"},
        {"ON", "ON", "1", "0", "1", "0"},
    };
    for (const auto& c : cases) {
        iup::SetAttribute(outlineItem, "VALUE", c.outline);
        iup::SetAttribute(messageItem, "VALUE", c.message);
        iup::SetAttribute(left, "VALUE", c.left);
        iup::SetAttribute(bottom, "VALUE", c.bottom);
        saveEditorSettings();
        EXPECT_EQ(settings.ExplorerSplit, c.explorerSplit);
        EXPECT_EQ(settings.MessageSplit, c.messageSplit);
        EXPECT_EQ(settings.OutlineWindow, c.outline);
        EXPECT_EQ(settings.MessageWindow, c.message);
        EXPECT_NE(slurp(iniPath()).find("\nExplorerSplit="s + c.explorerSplit + "\n"),
                  std::string::npos);
    }
    // Without menu items the visibility is written empty. The reader drops an empty value here, so
    // the start value ON returns after the restart.
    withItems = false;
    saveEditorSettings();
    EXPECT_EQ(settings.OutlineWindow, "");
    EXPECT_NE(slurp(iniPath()).find("\nOutlineWindow=\n"), std::string::npos);
    restart();
    EXPECT_EQ(settings.OutlineWindow, "ON") << "the empty value is dropped when read";
    setLiveWindowSource(nullptr);
    for (auto* h : {outlineItem, messageItem})
        iup::Destroy(h);
    // Globals outlive the test, so the two changed above are set by hand to 300 and 800.
    leftSplitSavedValue = 300;
    bottomSplitSavedValue = 800;
}

TEST_F(SettingsFile, FailedWriteIsReportedAndKeepsTheVariables)
{
    // A plain file in place of the folder makes the path below it impossible to open, even for
    // root, whom permission bits would not stop.
    fs::remove_all(dir / "settings");
    put(dir / "settings", "not a folder");
    settings.TabWidth = "7";
    saveEditorSettings();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Save editorSettings.ini Error!");
    EXPECT_EQ(settings.TabWidth, "7");
    EXPECT_EQ(slurp(dir / "settings"), "not a folder");
}

TEST_F(SettingsFile, WriteThatFailsHalfWayKeepsTheOldFile)
{
    // With its mark this file is 23 bytes long, well under the limit set below, while the full
    // settings text is longer than 64 bytes and must break off.
    putIni("[toggle]\nTabWidth=8\n");
    const std::string before = slurp(iniPath());
    // Room for a few bytes only (a file size limit works as root too).
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    // Going over the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored the write returns an error that the code can report.
    rlimit old;
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    // Only the soft limit is lowered. The hard one stays, so the old value can be put back without
    // special rights.
    small.rlim_cur = 64;
    ::setrlimit(RLIMIT_FSIZE, &small);
    saveEditorSettings();
    ::setrlimit(RLIMIT_FSIZE, &old);
    // Limit and handler belong to the whole process, so both are put back before any check runs or
    // writes output.
    std::signal(SIGXFSZ, oldHandler);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Save editorSettings.ini Error!");
    EXPECT_EQ(slurp(iniPath()), before);
}

// ---------------------------------------------------------------------------

TEST(ShortcutText, Conversions)
{
    // A text has three modifier places, C, S and A in that order, then the key. C+S++F6 is
    // 0x20000000 for Ctrl, 0x10000000 for Shift and 0xFFC3, five above F1 at 0xFFBE. A wrong
    // letter in a place is ignored, so A+++S is a plain S, and a wrong number of places gives 0.
    struct Case
    {
        const char* text;
        int32_t value;
        const char* formatted; // null: formats back to text
    } cases[] = {
        {"C+++S", 0x20000053, nullptr},
        {"+++", 0, nullptr},
        {"C+S++F6", 0x3000FFC3, nullptr},
        {"A+++S", 0x53, "+++S"},
        {"C+++", kShortcutCtrl, nullptr},
        {"C++S", 0, "+++"},
        {"C+S+A+B+", 0, "+++"},
        {"C+++s", kShortcutCtrl, "C+++"},
        {"++A+TAB", kShortcutAlt | 9, nullptr},
        {"+S++F12", kShortcutShift | 0xFFC9, nullptr},
        {"+++F13", 0, "+++"},
        {"+++F0", 0, "+++"},
        {"+++F-3", 0, "+++"},
        {"+++F2147483647", 0, "+++"},
        {"C+++F99999999999999999999", kShortcutCtrl, "C+++"},
        {"+++F01", 0xFFBE, "+++F1"},
        {"+++TABX", 0, "+++"},
        {" C+++S", 0x53, "+++S"},
    };
    // Going back to text shows what was understood: C+++s keeps Ctrl but loses its lowercase key,
    // and F01 becomes F1.
    for (const auto& c : cases) {
        EXPECT_EQ(parseShortcutText(c.text), c.value) << c.text;
        EXPECT_EQ(formatShortcutText(c.value), c.formatted ? c.formatted : c.text) << c.text;
    }
    // After F something other than a whole number throws. Numbers outside 1 to 12, such as F0, F-3
    // or F13, merely give no key.
    for (const char* bad : {"+++Fx", "C+++F1a", "+++F 1", "+++F-"})
        EXPECT_THROW(parseShortcutText(bad), SettingsReadError) << bad;
}

TEST(ShortcutText, DefaultsFormatAsTheirTextForms)
{
    // Listed in the order of shortKeyDefs(), so a new definition needs its text at the same index.
    // +++ stands for an entry without a shortcut, whose value is 0.
    const char* forms[45] = {
        "C+++S",   "C+S++S",  "C+++W",    "C+++N",    "C+++TAB", "C+S++TAB", "+++",     "+++",
        "+++",     "C+++F",   "C+S++F",   "+++F3",    "C+++F3",  "C+++G",    "C+++Z",   "C+S++Z",
        "C+++R",   "C+S++R",  "C+++H",    "C+S++H",   "+++F1",   "++A+G",    "C+++P",   "C+++Q",
        "+++F2",   "C+++F5",  "+S++F5",   "+++F5",    "+++F6",   "+++F8",    "+++F9",   "+++F11",
        "+++F12",  "C+S++F1", "C+S++F2",  "C+S++F3",  "C+S++F4", "C+S++F5",  "C+S++F6", "C+S++F7",
        "C+S++F8", "C+S++F9", "C+S++F10", "C+S++F11", "C+S++F12"};
    const auto defs = shortKeyDefs();
    // Has to be an ASSERT: with more definitions than texts the loop would read past the end of
    // forms.
    ASSERT_EQ(defs.size(), 45u);
    for (size_t i = 0; i < defs.size(); ++i) {
        EXPECT_EQ(formatShortcutText(defs[i].keyValue), forms[i]) << defs[i].name;
        EXPECT_EQ(parseShortcutText(forms[i]), defs[i].keyValue) << defs[i].name;
    }
}

// ---------------------------------------------------------------------------

TEST_F(SettingsFile, LanguageFileLines)
{
    // Blanks around key and value are cut, the section line changes nothing, and a value runs from
    // the first = to the end, so ok becomes b=c. An empty value keeps the built-in caption, a
    // repeated key takes its last line, and an unknown key is dropped.
    put(dir / "settings" / "language" / "de.lng",
        "'comment\n  'open=x\n open = Offnen \n[section]\nsave=\nok=b=c\nnosuchkey=1\n"
        "close=Zu\nclose=Schliessen\nplain line\n");
    settings.languageName = "de";
    EXPECT_TRUE(loadLanguageFile());
    EXPECT_EQ(caption("open"), "Offnen");
    EXPECT_EQ(caption("save"), "Save");
    EXPECT_EQ(caption("ok"), "b=c");
    EXPECT_EQ(caption("close"), "Schliessen");
    EXPECT_FALSE(hasCaption("nosuchkey"));
    // An unknown key comes back as its own text, so a missing caption shows up as the key and not
    // as a blank.
    EXPECT_EQ(caption("nosuchkey"), "nosuchkey");

    // A language without a file is reported by the return value alone, with no box.
    settings.languageName = "none";
    EXPECT_FALSE(loadLanguageFile());
    EXPECT_TRUE(boxes.empty());
}

TEST_F(SettingsFile, LanguageFileInUTF16AndItsTitlesInShortcuts)
{
    const std::string lng = "sc_gotodef=Gehe zur Definition\r\nsc_save=Speichern\r\n";
    writeFile((dir / "settings" / "language" / "de.lng").string(), lng, encoding::UTF16LE, true);
    put(dir / "settings" / "language" / "fr.lng", "sc_save=Enregistrer\n");
    // A language line loads its file over the captions already there: de sets both, fr replaces
    // only sc_save, and the missing file takes nothing away though its name is kept. A shortcut
    // line gives its entry the title from the captions, which is why entry 21 is German.
    putIni("[editor]\nlanguage=de\n[shortkeys]\ndefintion=++A+G\n[editor]\nlanguage=fr\n"
           "language=missing\n");
    restart();
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(settings.languageName, "missing");
    EXPECT_EQ(caption("sc_save"), "Enregistrer") << "the second file wins for its keys";
    EXPECT_EQ(caption("sc_gotodef"), "Gehe zur Definition");
    EXPECT_EQ(settings.shortKeyList[21].title, "Gehe zur Definition");
    EXPECT_EQ(settings.shortKeyList[0].title, "Save File") << "not read, so the start title";
    // The captions are globals too, and this call puts the built-in ones back.
    initGlobalDefaults();
    EXPECT_EQ(caption("sc_save"), "Save File");
}

// ---------------------------------------------------------------------------

TEST_F(SettingsFile, DocStatusFormatAndRoundTrip)
{
    // The first number is the caret and goes in brackets; the rest are folds, each followed by a
    // comma. So {5, 3, 7} is written as (5)3,7, and an empty list leaves nothing after the =.
    documentViewStates["/p/A.d"] = {5, 3, 7};
    documentViewStates["/p/b.d"] = {-1};
    documentViewStates["/p/c.d"] = {};
    saveDocStatus();
    const std::string text = slurp(dir / "settings" / "docStatus.ini");
    EXPECT_EQ(text, "[kestruneDocStatus]\n/p/A.d=(5)3,7,\n/p/b.d=(-1)\n/p/c.d=\n");
    documentViewStates.clear();
    loadDocStatus();
    // The size must be checked before the lookups below, because operator[] on a map adds the key
    // it does not find.
    EXPECT_EQ(documentViewStates.size(), 2u) << "a key and = alone is skipped";
    EXPECT_EQ(documentViewStates["/p/A.d"], (std::vector<int32_t>{5, 3, 7}));
    EXPECT_EQ(documentViewStates["/p/b.d"], std::vector<int32_t>{-1});
}

// The header must be the very first line, without a mark or a blank line before it. A line lacking
// = or the closing bracket is skipped, but a caret or fold that is no number ends the whole
// reading; what was read up to there stays, so (1)2,x,3 leaves {1, 2}. A key met twice has its
// numbers joined.
TEST_F(SettingsFile, DocStatusReaderRules)
{
    struct Case
    {
        const char* what;
        std::string file;
        std::map<std::string, std::vector<int32_t>> expect;
    } cases[] = {
        {"mark before the header", "\xEF\xBB\xBF[kestruneDocStatus]\n/a=(1)\n", {}},
        {"empty first line", "\n[kestruneDocStatus]\n/a=(1)\n", {}},
        {"skipped lines", "[kestruneDocStatus]\nno equals\n/a=(1\n/b=(2)4,\n", {{"/b", {2, 4}}}},
        {"empty caret ends the reading",
         "[kestruneDocStatus]\n/a=(1)\n/b=()\n/c=(3)\n",
         {{"/a", {1}}}},
        {"caret right after =", "[kestruneDocStatus]\n/b=)\n/c=(3)\n", {}},
        {"bad fold ends the reading",
         "[kestruneDocStatus]\n/a=(1)2,x,3\n/c=(3)\n",
         {{"/a", {1, 2}}}},
        {"same key twice", "[kestruneDocStatus]\n/a=(1)2,\n/a=(3)4,\n", {{"/a", {1, 2, 3, 4}}}},
        {"keys are normalised", "[kestruneDocStatus]\n/p//q/../A.d=(9)\n", {{"/p/A.d", {9}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        put(dir / "settings" / "docStatus.ini", c.file);
        // Loading adds to the map, so the entries of the previous case have to be removed first.
        documentViewStates.clear();
        loadDocStatus();
        EXPECT_EQ(documentViewStates, c.expect);
    }
    // No file at all is a normal state: no entries and no box.
    fs::remove(dir / "settings" / "docStatus.ini");
    documentViewStates.clear();
    loadDocStatus();
    EXPECT_TRUE(documentViewStates.empty());
    EXPECT_TRUE(boxes.empty());
}

TEST_F(SettingsFile, DocStatusKeyWithEqualsDoesNotLoseTheOthers)
{
    // Keys holding = or a line break do not come back. The entry for z sorts after both, so it
    // would be lost if either of them ended the reading.
    documentViewStates["/p/a=b.d"] = {1};
    documentViewStates["/p/z.d"] = {2, 10};
    documentViewStates["/p/x\ny.d"] = {3};
    saveDocStatus();
    documentViewStates.clear();
    loadDocStatus();
    EXPECT_EQ(documentViewStates.size(), 1u);
    EXPECT_EQ(documentViewStates["/p/z.d"], (std::vector<int32_t>{2, 10}));
}

// Dots and doubled slashes are resolved on the text alone, as none of these paths need exist. Case
// is kept because Foo.d and foo.d may be two files.
TEST(DocumentStateKey, KeepsCaseAndNormalises)
{
    EXPECT_EQ(documentStateKey("/p/./q/../Foo.d"), "/p/Foo.d");
    EXPECT_EQ(documentStateKey("/p//Foo.d"), "/p/Foo.d");
    EXPECT_NE(documentStateKey("/p/Foo.d"), documentStateKey("/p/foo.d"));
}

} // namespace
