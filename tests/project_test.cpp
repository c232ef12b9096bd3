// The project record and its project file, on real files in a temporary folder.
#include "actionManager.h"
#include "global.h"
#include "project.h"
#include "toolkit/iup.h"

#include "support/boxes.h"
#include "support/tempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::string readBytes(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    // The empty braces are the end-of-stream iterator. A file that cannot be opened gives an empty
    // string, not an error.
    return {std::istreambuf_iterator<char>(in), {}};
}

void writeBytes(const fs::path& p, std::string_view bytes)
{
    fs::create_directories(p.parent_path());
    // The unnamed stream closes at the end of this statement, so the bytes are in the file before
    // the caller goes on.
    std::ofstream(p, std::ios::binary) << bytes;
}

class ProjectFile : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        iup::Open();
        initGlobalDefaults();
    }

    TempDir tmp;
    fs::path root = tmp.path;
};

TEST(MakeAbsolutePath, KeepsAbsoluteFormsAndResolvesTheRest)
{
    struct Case
    {
        const char* value;
        const char* expected;
    };
    // Relative values are joined to /p/q and tidied, with '\' read as '/': "..\shared\x.d" becomes
    // /p/q/../shared/x.d and then /p/shared/x.d. Drive paths and backslash shares come back
    // untouched; joined like the rest, "D:\lib\a.d" would end up under /p/q. An empty value gives
    // the folder itself.
    const Case cases[] = {
        {"/usr/include/d", "/usr/include/d"},
        {"/usr/./x//y", "/usr/./x//y"}, // absolute: kept exactly as written
        {"src/a.d", "/p/q/src/a.d"},
        {"./src//a.d", "/p/q/src/a.d"},
        {"../x.d", "/p/x.d"},
        {"..\\shared\\x.d", "/p/shared/x.d"},
        {"D:\\lib\\a.d", "D:\\lib\\a.d"},
        {"C:/dlibs/gui", "C:/dlibs/gui"},
        {"\\\\server\\share", "\\\\server\\share"},
        {"//server/share", "//server/share"},
        {"a", "/p/q/a"},
        {"ab", "/p/q/ab"},
        {"C:", "/p/q/C:"}, // too short for a drive path
        {"", "/p/q"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(makeAbsolutePath(c.value, "/p/q"), c.expected) << c.value;
}

TEST_F(ProjectFile, WriteThenReadGivesTheRecordBack)
{
    const std::string dir = (root / "hello").string();
    fs::create_directories(dir);
    PROJECT p;
    p.name = "hello";
    p.type = "1";
    p.dir = dir;
    p.mainFile = "src/main";
    p.targetName = "hello";
    p.focusOn = "release";
    p.args = "-v";
    p.compilerOption = "-g";
    p.comment = "kept";
    p.includeDirs = {dir + "/import", "/opt/dlibs/gui/source", "D:\\lib"};
    p.libDirs = {};
    p.sources = {dir + "/src/util.d", dir + "/src/main.d", dir + "/Zed.d"};
    p.others = {dir + "/readme.txt", dir}; // the folder itself stays absolute
    p.misc = {"/elsewhere/notes.md"};
    // Entered before "debug" but written after it: the file does not follow the order of entry. An
    // empty folder list leaves out its incdir or libdir line, while an empty compiler is still
    // written as "compiler=".
    p.focusUnits["release"] = {"hello_rel",
                               "-O -release",
                               "/usr/bin/ldc2",
                               {dir + "/import", "/opt/dlibs/gui/source"},
                               {}};
    p.focusUnits["debug"] = {"hello_dbg", "-g", "", {}, {"/usr/lib/x"}};

    ASSERT_TRUE(p.saveFile());
    // Paths below the project folder are written without it, so dir + "/src/util.d" becomes
    // src/util.d; a path elsewhere, or the folder itself, is written in full. The folders of a
    // focus unit are not shortened and share one line, joined by ';'. Sections without entries
    // still get their heading, and the file starts with the UTF-8 byte-order mark.
    const std::string expected = "\xEF\xBB\xBF"
                                 "[Project]\n"
                                 "ProjectName=hello\n"
                                 "Type=1\n"
                                 "MainFile=src/main\n"
                                 "PassOneFile=\n"
                                 "TargetName=hello\n"
                                 "FocusOn=release\n"
                                 "CompilerArgs=-v\n"
                                 "CompilerOption=-g\n"
                                 "Comment=kept\n"
                                 "CompilerPath=\n"
                                 "[IncludeDirs]\n"
                                 "name=import\n"
                                 "name=/opt/dlibs/gui/source\n"
                                 "name=D:/lib\n"
                                 "[LibDirs]\n"
                                 "[Sources]\n"
                                 "name=src/util.d\n"
                                 "name=src/main.d\n"
                                 "name=Zed.d\n"
                                 "[Includes]\n"
                                 "[Others]\n"
                                 "name=readme.txt\n"
                                 "name=" +
                                 dir +
                                 "\n"
                                 "[Misc]\n"
                                 "name=/elsewhere/notes.md\n"
                                 "[Focus]\n"
                                 "title=debug\n"
                                 "target=hello_dbg\n"
                                 "option=-g\n"
                                 "compiler=\n"
                                 "libdir=/usr/lib/x\n"
                                 "title=release\n"
                                 "target=hello_rel\n"
                                 "option=-O -release\n"
                                 "compiler=/usr/bin/ldc2\n"
                                 "incdir=" +
                                 dir + "/import;/opt/dlibs/gui/source\n";
    EXPECT_EQ(readBytes(dir + "/D.kestrune"), expected);

    // The file has no key for dir, so the reader has to take it from the place of the file.
    PROJECT back = PROJECT::loadFile(dir + "/D.kestrune");
    PROJECT wanted = p;
    wanted.includeDirs[2] = "D:/lib"; // written with '/', read back as written
    wanted.sources = {dir + "/Zed.d", dir + "/src/main.d", dir + "/src/util.d"}; // sorted
    wanted.others = {dir, dir + "/readme.txt"};
    EXPECT_EQ(back, wanted);
}

TEST_F(ProjectFile, OtherLetterCaseIsAnotherFolder)
{
    const std::string dir = (root / "prj").string();
    fs::create_directories(dir);
    PROJECT p;
    p.dir = dir;
    // The first path differs from the project folder only in letter case. Both are already in
    // sorted order, 'P' before 'p', so the lists can be compared as they are at the end.
    p.sources = {(root / "PRJ/src/a.d").string(), dir + "/src/b.d"};
    ASSERT_TRUE(p.saveFile());
    const std::string text = readBytes(dir + "/D.kestrune");
    // Written in full: cut to src/a.d, it would be read back as a file in prj.
    EXPECT_NE(text.find("name=" + (root / "PRJ/src/a.d").string() + "\n"), std::string::npos);
    EXPECT_NE(text.find("name=src/b.d\n"), std::string::npos);
    EXPECT_EQ(PROJECT::loadFile(dir + "/D.kestrune").sources, p.sources);
}

TEST_F(ProjectFile, ReaderToleratesHandWrittenAndWindowsFiles)
{
    const fs::path file = root / "w/D.kestrune";
    const std::string dir = (root / "w").string();
    // CR LF and lone CR line ends, no byte-order mark, comments, stray lines.
    writeBytes(file, "' a comment\r\n"
                     "[Project]\r\n"
                     "  ProjectName = win app  \r\n"
                     "Type=\r\n"
                     "TargetName=a\rTargetName=b\r"
                     "Unknown=1\n"
                     "[Sources]\n"
                     "name=..\\shared\\x.d\n"
                     "name=D:\\lib\\a.d\n"
                     "name=b.d\n"
                     "name=a.d\n"
                     "other=ignored.d\n"
                     "this line ends the section\n"
                     "name=lost.d\n"
                     "[Strange]\n"
                     "name=also_lost.d\n"
                     "[Includes]\n"
                     "n\n"
                     "name=x.di\n"
                     "[Focus]\n"
                     "target=before_any_title\n"
                     "title=t\n"
                     "target=first\n"
                     "title=t\n"
                     "target=again\n"
                     "compiler=C:\\D\\dmd.exe\n"
                     "incdir=a;;b\n"
                     "incdir=/abs\n"
                     "libdir=\n");
    PROJECT p = PROJECT::loadFile(file.string());
    EXPECT_EQ(p.dir, dir);
    EXPECT_EQ(p.name, "win app");
    EXPECT_EQ(p.type, "");
    // The last of two equal keys wins, and the lone CR between them counts as a line end.
    EXPECT_EQ(p.targetName, "b");
    // Sorted by code unit: '/' before 'D'.
    EXPECT_EQ(p.sources, (std::vector<std::string>{(root / "shared/x.d").string(), dir + "/a.d",
                                                   dir + "/b.d", "D:\\lib\\a.d"}));
    // The short line "n" does not end [Includes], whereas the longer stray line in [Sources] does
    // end its section, which is why lost.d is missing above.
    EXPECT_EQ(p.includes, std::vector<std::string>{dir + "/x.di"});
    // The target before any title makes no unit, and the two titles "t" make one. The count is
    // checked first because the lookup below would add a missing "t".
    ASSERT_EQ(p.focusUnits.size(), 1u);
    const FocusUnit& t = p.focusUnits["t"];
    EXPECT_EQ(t.target, "again"); // a repeated title starts afresh
    EXPECT_EQ(t.option, "");
    EXPECT_EQ(t.compiler, "C:/D/dmd.exe");
    // Each incdir line adds to the list. "a;;b" splits into a, an empty part and b, and the empty
    // part resolves to the project folder, giving three entries before /abs.
    EXPECT_EQ(t.incdir, (std::vector<std::string>{dir + "/a", dir, dir + "/b", "/abs"}));
    // An empty value as a whole adds nothing, unlike the empty part above.
    EXPECT_TRUE(t.libdir.empty());

    // Unchanged, the file is left as it is. Changed, the Windows path is written back
    // with '/', an empty key as "Type=", and the file as read, which held lines the
    // record does not keep, is kept beside it first.
    const std::string original = readBytes(file);
    // Nothing has changed since loading, so success here means that no write was needed.
    ASSERT_TRUE(p.saveFile());
    EXPECT_EQ(readBytes(file), original);
    EXPECT_FALSE(fs::exists(file.string() + ".bak"));
    p.comment = "changed";
    ASSERT_TRUE(p.saveFile());
    EXPECT_EQ(readBytes(file.string() + ".bak"), original);
    const std::string text = readBytes(file);
    EXPECT_NE(text.find("\nType=\n"), std::string::npos);
    EXPECT_NE(text.find("\nname=D:/lib/a.d\n"), std::string::npos);
    // The file lies outside w, so the relative ..\shared\x.d comes back as a full path.
    EXPECT_NE(text.find("\nname=" + (root / "shared/x.d").string() + "\n"), std::string::npos);
}

TEST_F(ProjectFile, UnreadableFileIsNoProject)
{
    Boxes boxes;
    // A folder where the file should be, and a missing file.
    fs::create_directories(root / "a/D.kestrune");
    for (const fs::path& file : {root / "a/D.kestrune", root / "b/D.kestrune"}) {
        boxes.shown.clear();
        PROJECT p = PROJECT::loadFile(file.string());
        // Failure is told by an empty dir, not by an exception, so a caller has to look at it.
        EXPECT_TRUE(p.dir.empty()) << file;
        EXPECT_TRUE(boxes.showed("loadFile() in project.d Error!")) << file;
    }
    // An empty file is an empty project of its folder.
    writeBytes(root / "c/D.kestrune", "");
    EXPECT_EQ(PROJECT::loadFile((root / "c/D.kestrune").string()).dir, (root / "c").string());
}

TEST_F(ProjectFile, MissingFolderIsCreatedOnlyWhenTheUserAgrees)
{
    Boxes boxes;
    PROJECT p;
    p.dir = (root / "new/deep").string();
    // Button 2 is the No of the YESNO box. Not even the parent folder "new" may appear then.
    boxes.button = 2;
    EXPECT_FALSE(p.saveFile());
    EXPECT_FALSE(fs::exists(root / "new"));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].dialogType, "WARNING");
    EXPECT_EQ(boxes.shown[0].buttons, "YESNO");
    EXPECT_EQ(boxes.shown[0].text, p.dir + "\n" + caption("nodirandcreate"));

    boxes.button = 1;
    // The same record can be saved again after a refusal, and both missing levels are created.
    EXPECT_TRUE(p.saveFile());
    EXPECT_TRUE(fs::is_regular_file(root / "new/deep/D.kestrune"));
}

TEST_F(ProjectFile, AValueWithALineBreakIsNeverWritten)
{
    const fs::path file = root / "p/D.kestrune";
    writeBytes(file, "[Project]\nProjectName=p\n");
    PROJECT p = PROJECT::loadFile(file.string());
    const std::string kept = readBytes(file);
    Boxes boxes;
    // Each change breaks the format in another place: a plain key, a path list and a focus unit.
    // Written out, the name "a\nType=2" would be read back as the name a and a second Type line.
    // The lambdas capture nothing, so they convert to plain function pointers and fit in one list.
    for (auto change : std::initializer_list<void (*)(PROJECT&)>{
             [](PROJECT& r) { r.name = "a\nType=2"; },
             [](PROJECT& r) { r.sources.push_back(r.dir + "/x\r[Others]"); },
             [](PROJECT& r) { r.focusUnits["t"].incdir.push_back("/i\n"); }}) {
        // Works on a copy, so that one change does not carry into the next case.
        PROJECT changed = p;
        change(changed);
        boxes.shown.clear();
        EXPECT_FALSE(changed.saveFile());
        EXPECT_TRUE(boxes.showed("holds a line break"));
        EXPECT_EQ(readBytes(file), kept);
    }
}

TEST_F(ProjectFile, FailedWriteIsReportedAndLeavesTheOldFile)
{
    Boxes boxes;
    // The project file's place is taken by a folder: the write must fail.
    fs::create_directories(root / "p/D.kestrune");
    PROJECT p;
    p.dir = (root / "p").string();
    EXPECT_FALSE(p.saveFile());
    // The failure is shown once, and the folder in the way is left alone.
    EXPECT_EQ(boxes.shown.size(), 1u);
    EXPECT_TRUE(fs::is_directory(root / "p/D.kestrune"));
}

} // namespace
