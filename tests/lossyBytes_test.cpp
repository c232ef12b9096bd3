// Files whose bytes cannot be written back as they were read: one line in
// the output panel when opened, and a question before the first save
// changes those bytes.
#include "documents_fixture.h"

#include "actionManager.h"
#include "layouts/messagePanel.h"
#include "menu.h"
#include "platform/codepage.h"
#include "windowParts.h"

#include <string_view>

namespace {

using namespace std::string_view_literals;

// The expected reason also decides the round trip: an empty one means the written file must equal
// these bytes, and a reason means it must differ.
struct Case
{
    const char* name;
    // A view made with the sv suffix takes the literal's full length; a plain C string would end
    // at the first zero byte, which UTF-16 and UTF-32 text is full of.
    std::string_view bytes;
    const char* reason; // empty: written back byte for byte
};

// The first row is the mark FF FE, the unit 0041 and a stray 42. The pair 3D D8 00 DE is D83D
// DE00, which is U+1F600, the same character the UTF-32BE row holds as 0001F600. The last five
// bytes of the code page row are those that Windows-1252 leaves undefined.
const Case kCases[] = {
    {"UTF-16LE, odd count", "\xFF\xFE\x41\x00\x42"sv, "an odd number of bytes"},
    {"UTF-16BE, odd count", "\xFE\xFF\x00\x41\x00"sv, "an odd number of bytes"},
    {"UTF-16LE, lone high surrogate", "\xFF\xFE\x00\xD8\x41\x00"sv, "an unpaired surrogate"},
    {"UTF-16BE, lone low surrogate", "\xFE\xFF\xDC\x00\x00\x41"sv, "an unpaired surrogate"},
    {"UTF-16LE without mark, surrogate at the end", "a\0\r\0\n\0\x00\xD8"sv,
     "an unpaired surrogate"},
    {"UTF-32LE, past U+10FFFF", "\xFF\xFE\x00\x00\x41\x00\x00\x00\x00\x00\x11\x00"sv,
     "a unit that is no character"},
    {"UTF-32LE, count past the units", "\xFF\xFE\x00\x00\x41\x00\x00\x00\x42"sv,
     "a byte count that is no multiple of four"},
    {"UTF-16LE, a pair", "\xFF\xFE\x3D\xD8\x00\xDE\x0A\x00"sv, ""},
    {"UTF-32BE", "\x00\x00\xFE\xFF\x00\x00\x00\x41\x00\x01\xF6\x00"sv, ""},
    {"UTF-8 mark before bytes that are no UTF-8", "\xEF\xBB\xBF\xFF\xC0 x"sv, ""},
    {"code page", "caf\xE9\r\n\x81\x8D\x8F\x90\x9D"sv, ""},
    {"ASCII", "module m;\n"sv, ""},
};

TEST(LossyBytes, EachEncodingTellsWhetherItsBytesComeBack)
{
    const std::string dir = ::testing::TempDir();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir + "/lossy-case.txt";
        docs::writeBytes(path, c.bytes);
        EncodingKind kind = encoding::UTF8;
        bool bom = false;
        // A start value that no case expects shows that readFile also sets the reason when nothing
        // is lost.
        std::string reason = "unset";
        auto text = readFile(path, kind, bom, reason);
        ASSERT_TRUE(text);
        EXPECT_EQ(reason, c.reason);
        // The file is emptied first; otherwise a writeFile that did nothing would leave the
        // original bytes and pass as a perfect round trip.
        docs::writeBytes(path, "");
        writeFile(path, *text, kind, bom);
        // The comparison works both ways: a reason for bytes that do come back fails just as a
        // missing reason for bytes that don't.
        EXPECT_EQ(docs::readBytes(path) == c.bytes, reason.empty()) << "the reason is the truth";
    }
    // Every byte of the code page comes back.
    std::string all;
    // The counter is an int because a char could not reach the end value 0x100.
    for (int b = 0x80; b < 0x100; ++b)
        all += static_cast<char>(b);
    const std::string text = platform::cp1252ToUtf8(all);
    EXPECT_EQ(lossyBytesReason(all, text, encoding::Default, false), "");
}

class LossyDocument : public docs::Window
{
protected:
    std::string output() { return iup::ScintillaGetText(mainMessagePanel->getOutputPanelHandle()); }
    // Counts over everything recorded so far, so the expected value grows through the test: 1
    // after No, 2 after Yes, and still 2 after a save that asked nothing.
    int questions(const docs::Answers& a, const std::string& path)
    {
        int n = 0;
        for (const auto& r : a.shown)
            n += r.kind == iup::PopupKind::Message && r.text.starts_with(path + "\n") &&
                 r.text.find("U+FFFD") != std::string::npos;
        return n;
    }
};

TEST_F(LossyDocument, OpenSaysSoOnceAndTheFirstSaveAsksBeforeChangingTheBytes)
{
    // The literal is split because a hex escape takes in as many hex digits as follow: the c after
    // \xD8 would otherwise become part of the number. The suffix on the last piece covers the
    // joined whole.
    const std::string_view bytes = "\xFF\xFE"
                                   "a\0b\0\r\0\n\0"
                                   "\x00\xD8"
                                   "c\0"sv;
    const std::string path = file("odd.d", bytes);
    const std::string fine = file("fine.d");
    docs::Answers answers;
    answers.files = {{path}, {fine}};
    openFileDialog_cb(nullptr);
    openFileDialog_cb(nullptr);
    const std::string out = output();
    EXPECT_NE(out.find(path + ": holds an unpaired surrogate"), std::string::npos) << out;
    EXPECT_EQ(out.find(fine), std::string::npos);
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 0) << "one line";

    // No: nothing is written, the document stays modified.
    iup::SetInt(activeDocumentTabs, "VALUEPOS", 0);
    edit(path, "x");
    answers.buttons = {2};
    // Saves the document of the selected tab, hence the move to position 0, where the file opened
    // first sits.
    saveFile_cb(nullptr);
    EXPECT_EQ(questions(answers, path), 1);
    EXPECT_EQ(docs::readBytes(path), bytes);
    EXPECT_TRUE(doc(path)->isModified());

    // Yes once; later saves do not ask again.
    answers.buttons = {1};
    saveFile_cb(nullptr);
    EXPECT_EQ(questions(answers, path), 2);
    // The lone D800 has become U+FFFD, stored low byte first as FD FF. The mark and the other
    // units are unchanged, with the typed x in front.
    EXPECT_EQ(docs::readBytes(path), "\xFF\xFE"
                                     "x\0a\0b\0\r\0\n\0"
                                     "\xFD\xFF"
                                     "c\0"sv);
    EXPECT_FALSE(doc(path)->isModified());
    edit(path, "y");
    saveFile_cb(nullptr);
    EXPECT_EQ(questions(answers, path), 2);

    // A file that comes back whole is never asked about.
    iup::SetInt(activeDocumentTabs, "VALUEPOS", 1);
    edit(fine, "z");
    saveFile_cb(nullptr);
    // Both messages of the whole test are the two questions about the first file, so this save
    // added none.
    EXPECT_EQ(answers.count(iup::PopupKind::Message), 2);
    EXPECT_EQ(docs::readBytes(fine), "zmodule m;\n");
}

TEST_F(LossyDocument, TypedCharactersTheCodePageLacksAreAskedAboutAtEachSave)
{
    // E9 opens a three-byte sequence in UTF-8, and a line feed cannot continue it.
    const std::string path = file("cp.d", "caf\xE9\n"); // not UTF-8: the code page
    ASSERT_TRUE(openFile(path));
    ASSERT_EQ(doc(path)->getEncoding(), encoding::Default);
    docs::Answers answers;
    // Looks for U+65E5 alone between quotes, the first of the two characters typed below.
    auto asked = [&] {
        int n = 0;
        for (const auto& r : answers.shown)
            n += r.text.starts_with(path + "\n") &&
                 r.text.find("\"\xE6\x97\xA5\"") != std::string::npos;
        return n;
    };
    // The code page's own characters are never asked about.
    edit(path, "\xE2\x82\xAC ");
    saveFile_cb(nullptr);
    EXPECT_EQ(answers.count(iup::PopupKind::Message), 0);
    // The typed E2 82 AC is U+20AC, which the code page holds as the single byte 80.
    EXPECT_EQ(docs::readBytes(path), "\x80 caf\xE9\n");

    edit(path, "\xE6\x97\xA5\xE6\x9C\xAC");
    answers.buttons = {2};
    saveFile_cb(nullptr);
    EXPECT_EQ(asked(), 1);
    EXPECT_EQ(docs::readBytes(path), "\x80 caf\xE9\n") << "No writes nothing";
    EXPECT_TRUE(doc(path)->isModified());

    answers.buttons = {1};
    saveFile_cb(nullptr);
    EXPECT_EQ(asked(), 2);
    // One question mark stands for one character, not for one byte: six typed UTF-8 bytes end as
    // two marks.
    EXPECT_EQ(docs::readBytes(path), "??\x80 caf\xE9\n");
    EXPECT_FALSE(doc(path)->isModified());

    // Save As asks too, under the new name.
    const std::string other = (root / "other.d").string();
    answers.files = {{other}};
    answers.buttons = {2};
    saveAsFile_cb(nullptr);
    // No must come before the file is created, so not even an empty one may be left under the new
    // name.
    EXPECT_FALSE(std::filesystem::exists(other));
    EXPECT_EQ(std::count_if(answers.shown.begin(), answers.shown.end(),
                            [&](const auto& r) { return r.text.starts_with(other + "\n"); }),
              1);
}

} // namespace
