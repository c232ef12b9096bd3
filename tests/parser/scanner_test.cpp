/*
 * Checks the tokens that the scanner makes from text and where scanFile gets that text. One table
 * compares rendered token lists for literal inputs. The ScanFile tests write files into a
 * temporary folder and scan them by path, so encodings, missing paths and overrides go through the
 * real reading path. A document source applies to the thread that set it, while a file reader
 * serves other threads too; both outlive a single call and are reset with nullptr.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "parser/parser.h"
#include "parser/scanner.h"
#include "support/tempDir.h"

namespace {

// Tokens as "kind:text:line" separated by blanks.
std::string show(const std::vector<TokenUnit>& tokens)
{
    std::string out;
    for (const auto& t : tokens) {
        // The blank is added only after earlier output, so an empty token list renders as "", the
        // result the table expects for unfinished comments.
        if (!out.empty()) out += ' ';
        out += std::to_string(t.tok) + ':' + t.identifier + ':' + std::to_string(t.lineNumber);
    }
    return out;
}

TEST(Scanner, Tokens)
{
    struct Case
    {
        std::string text;
        std::string tokens;
    } cases[] = {
        {"int a = -5;", "49:int:1 157:a:1 119:=:1 159:-5:1 140:;:1 140:;:1"},
        {"a != b", "157:a:1 133:!:1 119:=:1 157:b:1 140:;:1"},
        {"x==y", "157:x:1 128:==:1 157:y:1 140:;:1"},
        {"a=b-c;", "157:a:1 119:=:1 157:b-c:1 140:;:1 140:;:1"},
        {"a - b", "157:a:1 121:-:1 157:b:1 140:;:1"},
        {"a&&b||c+=1", "157:a:1 134:&:1 134:&:1 157:b:1 135:|:1 135:|:1 157:c:1 120:+:1 "
                       "119:=:1 159:1:1 140:;:1"},
        {"foo.bar", "157:foo:1 138:.:1 157:bar:1 140:;:1"},
        {"1.5", "159:1.5:1 140:;:1"},
        {"0..5", "159:0..5:1 140:;:1"},
        {"a..b", "157:a:1 153:..:1 157:b:1 140:;:1"},
        {"(...)", "147:(:1 154:...:1 148:):1 140:;:1"},
        {"int.max", "49:int:1 138:.:1 157:max:1 140:;:1"},
        {"@property int x", "70:@property:1 49:int:1 157:x:1 140:;:1"},
        {"Property property", "66:Property:1 157:property:1 140:;:1"},
        {"_ $ @ @safe", "145:_:1 132:$:1 146:@:1 71:@safe:1 140:;:1"},
        {"/+ a /+ b +/ c +/ d", "157:d:1 140:;:1"},
        {"/* a /* b */ c */ d", "157:d:1 140:;:1"},
        {"a/*x\ny*/b", "157:a:1 157:b:2 140:;:2"},
        {"x // note", "157:x:1"},
        {"x // note\ny", "157:x:1 157:y:2 140:;:2"},
        {"\"a\\\"b\"", "158:a\\\"b:1 140:;:1"},
        {"'c' \"\" `r\\`", "158:c:1 158::1 158:r\\:1 140:;:1"},
        {"r\"ab\"", "158:\"ab:1 140:;:1"},
        {"\"s\"w", "158:s:1 157:w:1 140:;:1"},
        {"\n\nx = \"a\nb\nc\" y", "157:x:3 119:=:3 158:a\nb\nc:5 157:y:5 140:;:5"},
        {"\"a\\\nb\" c", "158:a\\\nb:1 157:c:1 140:;:1"},
        {"caf\xC3\xA9 \"\xC3\xA9t\xC3\xA9\"", "157:caf:1 158:t:1 140:;:1"},
        {"a\r\nb\rc", "157:a:1 157:bc:2 140:;:2"},
        {"x \"open", "157:x:1"},
        {"/* open", ""},
        {"", ""},
        {" \n\t\n ", "140:;:1"},
        {"~this()", "127:~:1 89:this:1 147:(:1 148:):1 140:;:1"},
        {"a[1]{}", "157:a:1 149:[:1 159:1:1 150:]:1 151:{:1 152:}:1 140:;:1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(show(scanner::scan(c.text)), c.tokens) << c.text;
}

class ScanFile : public ::testing::Test
{
protected:
    // Must stay declared before dir, which is initialised from tmp.path; members are built in
    // declaration order.
    TempDir tmp;
    std::filesystem::path dir = tmp.path;
    void SetUp() override {}
    // Runs even after a failed check, so a source installed by one test cannot answer for the
    // next. The file reader is not reset here.
    void TearDown() override { setEngineDocumentSource(nullptr); }
    std::string write(const std::string& name, const std::string& bytes)
    {
        const auto path = dir / name;
        // The temporary stream is destroyed at the end of this statement, which closes the file
        // before the caller scans it. Binary mode keeps line ends and encoding marks as given.
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }
};

TEST_F(ScanFile, ReadsDiskAndConvertsMarkedEncodings)
{
    EXPECT_EQ(show(scanFile(write("a.d", "int x;"))), "49:int:1 157:x:1 140:;:1 140:;:1");
    EXPECT_EQ(show(scanFile(write("b.d", "\xEF\xBB\xBFy"))), "157:y:1 140:;:1");
    // The explicit length keeps the embedded zero bytes: a two-byte mark and three two-byte units
    // make 8. The literal is split because "\0" followed by "1" would be read as a single octal
    // escape.
    EXPECT_EQ(show(scanFile(write("c.d", std::string("\xFF\xFEz\0=\0"
                                                     "1\0",
                                                     8)))),
              "157:z:1 119:=:1 159:1:1 140:;:1");
    EXPECT_EQ(show(scanFile(write("d.d", std::string("\xFE\xFF\0q", 4)))), "157:q:1 140:;:1");
}

TEST_F(ScanFile, UnpairedSurrogatesReadAsReplacementCharacters)
{
    // UTF-16LE "a", a high surrogate with no low one, "b": the text stays valid UTF-8.
    const std::string path = write("e.d", std::string("\xFF\xFE"
                                                      "a\0\0\xD8"
                                                      "b\0",
                                                      8));
    // Compares the text itself, since the scanner drops non-ASCII bytes and the tokens would not
    // show the replacement character.
    EXPECT_EQ(engineDocumentSource().readFileText(path), "a\xEF\xBF\xBD"
                                                         "b");
}

TEST_F(ScanFile, NothingForMissingPathsAndFolders)
{
    EXPECT_TRUE(scanFile((dir / "missing.d").string()).empty());
    EXPECT_TRUE(scanFile(dir.string()).empty());
    EXPECT_TRUE(scanFile("").empty());
}

TEST_F(ScanFile, OpenDocumentWinsOverDiskOnItsThreadOnly)
{
    struct Source : EngineDocumentSource
    {
        std::string path;
        std::optional<std::string> openDocumentText(const std::string& p) override
        {
            if (p == path) return std::string("unsaved edit");
            return std::nullopt;
        }
    };
    const std::string path = write("open.d", "on disk");
    auto source = std::make_shared<Source>();
    source->path = path;
    setEngineDocumentSource(source);
    EXPECT_EQ(show(scanFile(path)), "157:unsaved:1 157:edit:1 140:;:1");

    std::string onWorker;
    // The worker has no source of its own and so reads the disk. Joining first makes it safe to
    // read onWorker afterwards.
    std::thread([&] { onWorker = show(scanFile(path)); }).join();
    EXPECT_EQ(onWorker, "157:on:1 157:disk:1 140:;:1");

    setEngineDocumentSource(nullptr);
    EXPECT_EQ(show(scanFile(path)), "157:on:1 157:disk:1 140:;:1");
}

TEST_F(ScanFile, InstalledFileReaderServesEveryThread)
{
    const std::string path = write("r.d", "on disk");
    // The reader's result depends on the path: the third character from the end of ".../r.d" is
    // "r", giving "decoded r".
    setEngineFileReader(
        [](const std::string& p) { return "decoded " + p.substr(p.size() - 3, 1); });
    std::string onWorker;
    std::thread([&] { onWorker = show(scanFile(path)); }).join();
    EXPECT_EQ(onWorker, "157:decoded:1 157:r:1 140:;:1");
    EXPECT_EQ(show(scanFile(path)), onWorker);
    // TearDown leaves the reader installed, so without this reset later tests would read through
    // it.
    setEngineFileReader(nullptr);
    EXPECT_EQ(show(scanFile(path)), "157:on:1 157:disk:1 140:;:1");
}

} // namespace
