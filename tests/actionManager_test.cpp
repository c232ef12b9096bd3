/*
 * Checks how the bytes of a text file are recognised, decoded to UTF-8 and encoded again. The
 * fixture puts raw bytes into a temporary folder; readFile returns the text and reports kind and
 * mark through its reference arguments, and writeFile takes the same pair to produce the bytes,
 * which slurp reads back unconverted. The detectors and the byte swap are also called on their
 * own. The last tests cover paths that cannot be read, where a message box may appear only on the
 * GUI thread.
 */
#include "actionManager.h"

#include "global.h"
#include "support/tempDir.h"
#include "toolkit/iup.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <thread>

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

class Encodings : public ::testing::Test
{
protected:
    void SetUp() override {}

    std::string file(const std::string& bytes, const std::string& name = "f.txt")
    {
        const std::string p = dir / name;
        // The stream is a temporary, closed at the end of the statement, so the bytes are on disk
        // before the path is returned. Binary mode keeps line ends and zero bytes as given.
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }
    static std::string slurp(const std::string& p)
    {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    // Has to stay above dir: members are initialised in the order of their declaration, and dir
    // copies its path.
    TempDir tmp;
    fs::path dir = tmp.path;
};

// File bytes and what readFile must make of them. The kinds in these tables are 0 for the code
// page, 1 and 2 for UTF-32 big and little endian, 13 for UTF-8, 14 and 15 for UTF-16 big and
// little endian.
struct ReadCase
{
    const char* what;
    std::string bytes;
    EncodingKind kind;
    bool bom;
    std::string text;
};

TEST_F(Encodings, ReadsEveryMarkAndDetection)
{
    // The s suffix keeps the length of literals with zero bytes. FF FE 00 00 also begins with the
    // UTF-16LE mark, so the longer mark has to be tried first. The pair D83D DE00 gives 0x10000 +
    // 0xF400 + 0x200 = 0x1F600. Units that cannot be decoded, a cut-off tail included, become
    // U+FFFD.
    const ReadCase cases[] = {
        {"UTF-32BE mark", "\x00\x00\xFE\xFF\x00\x00\x00\x41\x00\x01\xF6\x00"s, 1, true,
         "A\xF0\x9F\x98\x80"},
        {"UTF-32LE mark beats UTF-16LE", "\xFF\xFE\x00\x00\x41\x00\x00\x00"s, 2, true, "A"},
        {"UTF-16LE mark", "\xFF\xFE\x41\x00"s, 15, true, "A"},
        {"UTF-16BE mark with pair", "\xFE\xFF\xD8\x3D\xDE\x00"s, 14, true, "\xF0\x9F\x98\x80"},
        {"UTF-8 mark, no validity test",
         "\xEF\xBB\xBF"
         "a\xFF"s,
         13, true, "a\xFF"},
        {"UTF-7 mark stays text",
         "\x2B\x2F\x76\x38"
         "abc"s,
         13, false, "+/v8abc"},
        {"GB18030 mark stays text", "\x84\x31\x95\x33"s, 0, false,
         "\xE2\x80\x9E"
         "1\xE2\x80\xA2"
         "3"},
        {"UTF-16LE by zeros at odd offsets", "\x61\x00\x62\x00"s, 15, false, "ab"},
        {"UTF-16LE by line ends", "\x61\x00\x0D\x00\x0A\x00"s, 15, false, "a\r\n"},
        {"UTF-16LE of two bytes", "\x41\x00"s, 15, false, "A"},
        {"UTF-16BE by line ends", "\x00\x61\x00\x0A"s, 14, false, "a\n"},
        {"UTF-16BE by zeros at even offsets", "\x00\x61\x00\x62\x00\x63"s, 14, false, "abc"},
        {"UTF-32LE detected", "\x41\x00\x00\x00\x42\x00\x00\x00"s, 2, false, "AB"},
        {"UTF-32BE detected", "\x00\x00\x00\x41\x00\x00\x00\x42"s, 1, false, "AB"},
        {"pure ASCII is UTF-8", "hello\n"s, 13, false, "hello\n"},
        {"valid UTF-8", "caf\xC3\xA9"s, 13, false, "caf\xC3\xA9"},
        {"overlong lead passes", "\xC0\x80"s, 13, false, "\xC0\x80"},
        {"invalid UTF-8 is the code page", "\x63\x61\x66\xE9"s, 0, false, "caf\xC3\xA9"},
        {"high controls of the code page", "\x80\x81\x9F"s, 0, false,
         "\xE2\x82\xAC\xC2\x81\xC5\xB8"},
        {"unpaired surrogate", "\xFF\xFE\x00\xD8\x41\x00"s, 15, true,
         "\xEF\xBF\xBD"
         "A"},
        {"32-bit value above the range", "\xFF\xFE\x00\x00\x00\x00\x11\x00"s, 2, true,
         "\xEF\xBF\xBD"},
        {"odd tail after a UTF-16 mark", "\xFE\xFF\x00\x41\x42"s, 14, true, "A\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        // Both start with values the row does not expect, so a reader that fails to set them is
        // noticed.
        EncodingKind kind = -7;
        bool bom = !c.bom;
        auto text = readFile(file(c.bytes), kind, bom);
        ASSERT_TRUE(text) << c.what;
        EXPECT_EQ(*text, c.text) << c.what;
        EXPECT_EQ(kind, c.kind) << c.what;
        EXPECT_EQ(bom, c.bom) << c.what;
    }
}

TEST_F(Encodings, DetectorsOnTheirOwn)
{
    EXPECT_EQ(detectUTF32("\x61\x00\x62\x00"s), 0) << "third byte above 0x10";
    EXPECT_EQ(detectUTF32("\x41\x00\x00\x00\x00\x00\x00\x41"s), 0) << "mixed orders";
    EXPECT_EQ(detectUTF16(""), 0);
    EXPECT_EQ(detectUTF16("abc"), 0);
    EXPECT_EQ(detectUTF16("\x0A\x00\x00\x0A"s), 0) << "both line ends, few zeros";
    // The line ends contradict each other, one in each byte order, so the zeros are counted: three
    // at even offsets against one at an odd offset. That means big endian, result 1.
    EXPECT_EQ(detectUTF16("\x0A\x00\x00\x0A\x00\x41\x00\x42"s), 1) << "then zeros decide";
    EXPECT_TRUE(isValidUTF8(""));
    EXPECT_FALSE(isValidUTF8("\xE9\x80"));
    EXPECT_FALSE(isValidUTF8("\x80"));
    EXPECT_FALSE(isValidUTF8("\xF8\x80\x80\x80"));
    // Only the pattern of lead and continuation bytes is tested, not the value, so this sequence
    // passes although it lies above U+10FFFF.
    EXPECT_TRUE(isValidUTF8("\xF7\xBF\xBF\xBF"));
    EXPECT_EQ(swapByteOrder("abcd", 2), "badc");
    EXPECT_EQ(swapByteOrder("abcd", 4), "dcba");
    // Three bytes do not divide into units of two, and the result is empty, not partly swapped.
    EXPECT_EQ(swapByteOrder("abc", 2), "");
    EXPECT_EQ(encodingStatusText(13, true), "UTF8.BOM   ");
    EXPECT_EQ(encodingStatusText(7, false), "UNKNOWN?   ");
    // The status text has the same width for each kind, with or without a mark, and also for 3,
    // which is not a known kind.
    for (EncodingKind k : {0, 1, 2, 13, 14, 15, 3})
        for (bool b : {false, true})
            EXPECT_EQ(encodingStatusText(k, b).size(), 11u);
}

// The bytes expected for one fixed text. Where result is false, a mark was requested for a kind
// that has none: the text is then written as plain UTF-8 and the call reports failure. The unknown
// kind 3 without a mark is written like the code page, where the emoji has no byte and becomes a
// question mark.
struct WriteCase
{
    EncodingKind kind;
    bool bom;
    std::string bytes; // of the text "A\u00e9\u20ac\U0001F600"
    bool result;
};

TEST_F(Encodings, WritesEachKindAndFlagAndReadsItBack)
{
    const std::string text = "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
    const WriteCase cases[] = {
        {1, true,
         "\x00\x00\xFE\xFF\x00\x00\x00\x41\x00\x00\x00\xE9\x00\x00\x20\xAC\x00\x01\xF6\x00"s, true},
        {1, false, "\x00\x00\x00\x41\x00\x00\x00\xE9\x00\x00\x20\xAC\x00\x01\xF6\x00"s, true},
        {2, true,
         "\xFF\xFE\x00\x00\x41\x00\x00\x00\xE9\x00\x00\x00\xAC\x20\x00\x00\x00\xF6\x01\x00"s, true},
        {13, true, "\xEF\xBB\xBF" + text, true},
        {13, false, text, true},
        {14, true, "\xFE\xFF\x00\x41\x00\xE9\x20\xAC\xD8\x3D\xDE\x00"s, true},
        {14, false, "\x00\x41\x00\xE9\x20\xAC\xD8\x3D\xDE\x00"s, true},
        {15, true, "\xFF\xFE\x41\x00\xE9\x00\xAC\x20\x3D\xD8\x00\xDE"s, true},
        {15, false, "\x41\x00\xE9\x00\xAC\x20\x3D\xD8\x00\xDE"s, true},
        {0, false, "A\xE9\x80?"s, true},
        {0, true, text, false},
        {5, true, text, false},
        {3, false, "A\xE9\x80?"s, true},
    };
    for (const auto& c : cases) {
        const std::string p = dir / "w.txt";
        EXPECT_EQ(writeFile(p, text, c.kind, c.bom), c.result) << c.kind << c.bom;
        EXPECT_EQ(slurp(p), c.bytes) << c.kind << c.bom;
    }
    // The stored kinds read back as they were written (without a mark the
    // detection decides, which holds for this text except UTF-32LE).
    for (const auto& c : cases) {
        if (!c.bom || !c.result) continue;
        const std::string p = dir / "r.txt";
        writeFile(p, text, c.kind, c.bom);
        // Neither preset matches a row that gets this far, so both values must come from the mark
        // in the file.
        EncodingKind kind = 0;
        bool bom = false;
        auto back = readFile(p, kind, bom);
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, text);
        EXPECT_EQ(kind, c.kind);
        EXPECT_TRUE(bom);
    }
}

TEST_F(Encodings, CodePageFileWithEveryByteIsWrittenBackTheSame)
{
    // The byte 80 follows 7F without a lead byte, so this is not UTF-8 and the code page applies.
    // Getting all 256 bytes back requires each of them to have a character of its own, 81
    // included, which reads as U+0081.
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    const std::string p = file(all);
    EncodingKind kind = 99;
    bool bom = true;
    auto text = readFile(p, kind, bom);
    ASSERT_TRUE(text);
    EXPECT_EQ(kind, 0);
    EXPECT_FALSE(bom);
    EXPECT_TRUE(writeFile(p, *text, kind, bom));
    EXPECT_EQ(slurp(p), all);
}

TEST_F(Encodings, EmptyFileKeepsTheCallersPresets)
{
    EncodingKind kind = 14;
    bool bom = true;
    // There are no bytes to judge by, so kind and mark stay as passed in. Callers therefore have
    // to set them to what an empty file should be.
    auto text = readFile(file(""), kind, bom);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "");
    EXPECT_EQ(kind, 14);
    EXPECT_TRUE(bom);
}

// The D sources shipped with the compiler read as UTF-8 and are written back
// byte for byte.
TEST_F(Encodings, RealSourcesRoundTrip)
{
    const fs::path root = "/usr/lib/ldc/x86_64-linux-gnu/include/d";
    ASSERT_TRUE(fs::exists(root / "object.d"));
    int files = 0;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        if (!e.is_regular_file()) continue;
        const auto ext = e.path().extension();
        if (ext != ".d" && ext != ".di") continue;
        EncodingKind kind = 0;
        bool bom = false;
        auto text = readFile(e.path(), kind, bom);
        ASSERT_TRUE(text) << e.path();
        const std::string out = dir / "copy.d";
        writeFile(out, *text, kind, bom);
        ASSERT_EQ(slurp(out), slurp(e.path())) << e.path();
        ++files;
    }
    // Guards against a walk that finds hardly any sources and so passes without having tested
    // much.
    EXPECT_GT(files, 600);
}

// Not a regular file: no text, presets untouched, no box off the GUI thread,
// and a pipe does not hang the reader.
TEST_F(Encodings, WhatIsNotAFileGivesNoTextAndNoBoxOffTheGuiThread)
{
    // Opening a pipe for reading waits until a writer appears, and here none does. The reader must
    // look at the file type first, or the join below would not return.
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    int boxes = 0;
    iup::ScopedResponder responder([&](const iup::PopupRequest&) {
        ++boxes;
        return iup::PopupAnswer{};
    });
    for (const std::string& p : {(dir / "none").string(), dir.string(), (dir / "pipe").string()}) {
        // Starts with a value, so an empty result can only come from the call.
        std::optional<std::string> text = "x";
        EncodingKind kind = 42;
        bool bom = true;
        std::thread([&] { text = readFile(p, kind, bom); }).join();
        EXPECT_FALSE(text) << p;
        EXPECT_EQ(kind, 42);
        EXPECT_TRUE(bom);
    }
    EXPECT_EQ(boxes, 0);
}

TEST_F(Encodings, OnTheGuiThreadAMissingFileShowsTheBox)
{
    // Makes the calling thread the GUI thread, which the next check confirms. Otherwise the reader
    // would stay silent, as in the test before.
    iup::Open();
    ASSERT_TRUE(iup::IsGuiThread());
    std::vector<std::string> texts;
    iup::ScopedResponder responder([&](const iup::PopupRequest& r) {
        texts.push_back(r.text);
        return iup::PopupAnswer{};
    });
    EncodingKind kind = 42;
    bool bom = true;
    const std::string missing = (dir / "none.d").string();
    EXPECT_FALSE(readFile(missing, kind, bom));
    EXPECT_FALSE(readFile(dir.string(), kind, bom));
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    EXPECT_FALSE(readFile((dir / "pipe").string(), kind, bom)) << "refused, not waited on";
    // One box each for the missing file, the folder and the pipe.
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0], missing + "\nisn't existed!");
    EXPECT_EQ(kind, 42);
}

} // namespace
