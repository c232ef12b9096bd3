// Oversized values in the settings, document-state, language and project
// files: each is refused where it is read, in the file's own box, and the
// rest of the file is still read. Fixtures are generated, never committed.
#include "IDE.h"

#include "global.h"
#include "project.h"
#include "support/tempDir.h"
#include "toolkit/iup.h"
#include "tools.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace fs = std::filesystem;

namespace {

const std::string kHuge(10 * 1024 * 1024, 'N'); // a 10 MB value
const std::string kJustFits(kMaxIniValue, 'k'); // the longest accepted
// One byte over the limit, next to the value that just fits, pins the limit to the exact byte.
const std::string kJustOver(kMaxIniValue + 1, 'k');

class Limits : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { iup::Open(); }
    void SetUp() override
    {
        fs::create_directories(dir / "settings" / "language");
        // The loaders look under programDir for their settings folder, so the tests read and write
        // only inside the temporary folder.
        programDir = dir.string();
        initGlobalDefaults();
        resetSettings();
        documentViewStates.clear();
    }
    // The settings and view states are globals that outlive the fixture. They are reset here as
    // well, so that no test in the same program inherits a huge value.
    void TearDown() override
    {
        initGlobalDefaults();
        resetSettings();
        documentViewStates.clear();
    }
    // Binary mode keeps line ends as given, which the byte-for-byte comparison of the backup
    // needs. The stream is a temporary, so the file is written and closed before a reader opens
    // it.
    static void put(const fs::path& p, const std::string& bytes)
    {
        std::ofstream(p, std::ios::binary) << bytes;
    }
    static std::string slurp(const fs::path& p)
    {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    TempDir tmp;
    // Members are initialised in the order of their declaration, so tmp has to stay above dir. The
    // same goes for boxes and responder: the responder appends to boxes and is destroyed first.
    fs::path dir = tmp.path;
    std::vector<iup::PopupRequest> boxes;
    // Answers each box with a default answer and keeps the request, so that no popup waits for
    // input and the tests can count the boxes and read their text.
    iup::ScopedResponder responder{[this](const iup::PopupRequest& r) {
        boxes.push_back(r);
        return iup::PopupAnswer{};
    }};
};

// One table over the four readers: a value over the limit between two good
// lines. The good lines are applied, the long one is not, and the file's own
// box (none for the silent document-state file) names the line.
TEST_F(Limits, AValueOverTheLimitIsRefusedAndTheRestOfTheFileRead)
{
    struct Case
    {
        const char* name;
        // read writes a file holding the value and loads it; check is told whether the value
        // should have been applied.
        std::function<void(const std::string& value)> read;
        std::function<void(bool applied)> check;
        const char* box; // the start of the file's own box; null: silent
    };
    const std::string projectDir = (dir / "p").string();
    PROJECT project;
    const Case cases[] = {
        {"settings",
         [&](const std::string& v) {
             put(dir / "settings/editorSettings.ini",
                 "[toggle]\nWordWrap=ON\n[editor]\nkeyword3=" + v + "\n[toggle]\nTabWidth=8\n");
             loadEditorSettings();
         },
         [](bool applied) {
             EXPECT_EQ(settings.WordWrap, "ON");
             EXPECT_EQ(settings.TabWidth, "8") << "the lines after it are read";
             EXPECT_EQ((*keywordLists())[3].size() == kJustFits.size(), applied);
         },
         "loadEditorSettings: line 4: the value of keyword3"},
        {"language",
         [&](const std::string& v) {
             settings.languageName = "big";
             put(dir / "settings/language/big.lng", "open=Ouvrir\nsave=" + v + "\nexit=Quitter\n");
             loadLanguageFile();
         },
         [](bool applied) {
             EXPECT_EQ(caption("open"), "Ouvrir");
             EXPECT_EQ(caption("exit"), "Quitter");
             // When the line is refused, the caption keeps its default, "Save".
             EXPECT_EQ(caption("save") != "Save", applied);
         },
         "loadLanguageFile: "},
        {"project",
         [&](const std::string& v) {
             fs::create_directories(projectDir);
             put(projectDir + "/D.kestrune",
                 "[Project]\nType=2\nProjectName=" + v + "\n[Sources]\nname=a.d\n");
             project = PROJECT::loadFile(projectDir + "/D.kestrune");
         },
         [&](bool applied) {
             EXPECT_EQ(project.dir, projectDir) << "the project still opens";
             EXPECT_EQ(project.type, "2");
             // Sources come back as full paths under the project folder, although the file names
             // them relative to it.
             EXPECT_EQ(project.sources, std::vector<std::string>{projectDir + "/a.d"});
             EXPECT_EQ(project.name.size() == kJustFits.size(), applied);
         },
         "loadFile() in project.d Error!"},
        {"document state",
         [&](const std::string& v) {
             // A key as long as the value, and a fold list that makes the
             // value after "=" that long.
             const std::string key = "/" + std::string(v.size() - 1, 'k');
             // The value after "=" is "(3)" and then this list: 3 + (size - 4) + 1 for the comma
             // gives exactly size. The limit is thus met or passed by the key on one line and by
             // the value on another.
             const std::string folds = std::string(v.size() - 4, '0') + ",";
             put(dir / "settings/docStatus.ini", "[kestruneDocStatus]\n/a.d=(1)\n" + key +
                                                     "=(2)\n/b.d=(3)" + folds + "\n/c.d=(4)\n");
             loadDocStatus();
         },
         [](bool applied) {
             EXPECT_EQ(documentViewStates.count("/a.d"), 1u);
             EXPECT_EQ(documentViewStates.count("/c.d"), 1u);
             // The file has four entries. When the size is over the limit, both the one with the
             // long key and /b.d with its long folds are dropped, which leaves two.
             EXPECT_EQ(documentViewStates.size(), applied ? 4u : 2u);
         },
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string* value : {&kHuge, &kJustOver, &kJustFits}) {
            SCOPED_TRACE(value->size());
            // Each round starts from the defaults, or a value applied in an earlier round could
            // pass for one read in this one.
            initGlobalDefaults();
            resetSettings();
            documentViewStates.clear();
            boxes.clear();
            c.read(*value);
            // This compares addresses, not contents, which is why the loop runs over pointers to
            // the constants.
            const bool fits = value == &kJustFits;
            c.check(fits);
            if (fits || !c.box) {
                EXPECT_TRUE(boxes.empty()) << boxes.front().text;
            } else {
                // Fatal, because boxes[0] is read on the lines below.
                ASSERT_EQ(boxes.size(), 1u);
                EXPECT_TRUE(boxes[0].text.starts_with(c.box)) << boxes[0].text.substr(0, 200);
                EXPECT_NE(boxes[0].text.find("it was not applied"), std::string::npos);
                EXPECT_NE(boxes[0].text.find("The rest of the file was read."), std::string::npos);
                EXPECT_LT(boxes[0].text.size(), 1000u) << "the value itself is not shown";
            }
        }
    }
}

// A source nested 20,000 folders deep crashed the tree view drawing it.
TEST_F(Limits, ProjectPathsLongerThanAnySystemTakesAreRefused)
{
    // The path comes to 40,000 characters of folders before the file name.
    std::string deep;
    for (int i = 0; i < 20000; ++i)
        deep += "a/";
    const std::string dirPath = (dir / "p").string();
    fs::create_directories(dirPath);
    // Three paths are too long: the second source, the second part of incdir and the compiler. The
    // semicolon splits incdir, so its good first part must survive the refusal of the second.
    put(dirPath + "/D.kestrune", "[Sources]\nname=a.d\nname=" + deep + "x.d\n[Focus]\ntitle=t\n" +
                                     "incdir=inc;" + std::string(5000, 'i') + "\ncompiler=/" +
                                     std::string(5000, 'c') + "\n");
    const PROJECT p = PROJECT::loadFile(dirPath + "/D.kestrune");
    EXPECT_EQ(p.sources, std::vector<std::string>{dirPath + "/a.d"});
    ASSERT_EQ(p.focusUnits.count("t"), 1u);
    EXPECT_EQ(p.focusUnits.at("t").incdir, std::vector<std::string>{dirPath + "/inc"});
    EXPECT_EQ(p.focusUnits.at("t").compiler, "");
    ASSERT_EQ(boxes.size(), 1u);
    size_t paths = 0;
    // Counts the reports: a hit leaves at on its first character, and the ++at moves past it so
    // that the next search does not find it again. All three must stand in the one box.
    for (size_t at = 0; (at = boxes[0].text.find("a path may hold", at)) != std::string::npos; ++at)
        ++paths;
    EXPECT_EQ(paths, 3u) << boxes[0].text;
}

TEST_F(Limits, RefusedSettingsAreKeptInTheBackupBeforeTheNextSave)
{
    const std::string file = "[editor]\nkeyword0=" + kJustOver + "\n[toggle]\nTabWidth=6\n";
    put(dir / "settings/editorSettings.ini", file);
    loadEditorSettings();
    // The box must already name the backup at loading time, before a save has written over the
    // file.
    EXPECT_NE(boxes.at(0).text.find("editorSettings.ini.bak"), std::string::npos);
    saveEditorSettings();
    // The backup holds the original bytes, refused value included, so what was not applied is not
    // lost when the settings are saved.
    EXPECT_EQ(slurp(dir / "settings/editorSettings.ini.bak"), file);
    EXPECT_NE(slurp(dir / "settings/editorSettings.ini").find("TabWidth=6"), std::string::npos);
}

// 100,000 entries once took seconds and hundreds of megabytes to start.
TEST_F(Limits, RecentListsKeepTheEntriesTheirMenusAndDialogsShow)
{
    std::string ini;
    for (const char* section : {"[recentFiles]", "[recentProjects]", "[recentOptions]",
                                "[recentArgs]", "[recentCompilers]"}) {
        // An entry's text is its position in its section, so the checks below show which end of
        // the file was kept as well as how many entries.
        ini += std::string(section) + "\n";
        for (int i = 0; i < 100000; ++i)
            ini += "name=" + std::to_string(i) + "\n";
    }
    SettingsReading r = readEditorSettingsText(ini);
    EXPECT_FALSE(r.failure);
    // The end is not included: range(99992, 100000) gives the eight entries 99992 to 99999.
    auto range = [](int from, int to) {
        std::vector<std::string> v;
        for (int i = from; i < to; ++i)
            v.push_back(std::to_string(i));
        return v;
    };
    // Oldest first: the newest are the last lines.
    EXPECT_EQ(settings.recentFiles, range(99992, 100000));
    EXPECT_EQ(settings.recentProjects, range(99992, 100000));
    // Newest first.
    EXPECT_EQ(settings.recentOptions, range(0, 15));
    // These lists have the newest entry first in the file, so the first 15 lines are kept and the
    // rest dropped.
    EXPECT_EQ(settings.recentArgs, range(0, 15));
    EXPECT_EQ(settings.recentCompilers, range(0, 8));
}

TEST_F(Limits, DocumentStatesAreWrittenWithinTheLimitAndReadBack)
{
    // The first number is the caret and the rest are folded lines. With 100,000 of them the entry
    // is too long to be written whole.
    std::vector<int32_t> state = {1234};
    for (int32_t line = 0; line < 100000; ++line)
        state.push_back(line);
    documentViewStates["/p/big.d"] = state;
    documentViewStates["/p/small.d"] = {7, 1, 2};
    // A relative key whose first folder ".." took away would come back stripped.
    documentViewStates[" rel.d"] = {3};
    saveDocStatus();
    EXPECT_EQ(slurp(dir / "settings/docStatus.ini").find(" rel.d"), std::string::npos);
    documentViewStates.clear();
    loadDocStatus();
    ASSERT_EQ(documentViewStates.count("/p/big.d"), 1u) << "the caret survives a long fold list";
    const auto& big = documentViewStates["/p/big.d"];
    EXPECT_EQ(big.front(), 1234);
    EXPECT_GT(big.size(), 1000u);
    // What comes back must be an exact beginning of what was saved. A list cut in the middle of a
    // number would end in a different value, such as 123 for 12345, and fail here.
    EXPECT_EQ(big, std::vector<int32_t>(state.begin(), state.begin() + big.size()));
    // The entry after the long one must be complete too, so shortening one document's list does
    // not harm the others.
    EXPECT_EQ(documentViewStates["/p/small.d"], (std::vector<int32_t>{7, 1, 2}));
}

} // namespace
