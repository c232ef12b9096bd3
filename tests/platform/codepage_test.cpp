/*
 * Checks conversion between Windows-1252 bytes, Unicode code points and UTF-8. Bytes must survive
 * a round trip, while characters the code page lacks are replaced by "?".
 */
#include "platform/codepage.h"

#include <gtest/gtest.h>

namespace {

TEST(CodePage, EveryByteSurvivesDecodeAndEncode)
{
    std::string all;
    // The counter is an int because an unsigned char would wrap from 255 to 0 and never end the
    // loop.
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    const std::string utf8 = platform::cp1252ToUtf8(all);
    EXPECT_EQ(platform::utf8ToCp1252(utf8), all);
}

// Bytes with no assigned character, such as 0x81, map to the code point of the same value, which
// lets them round-trip.
TEST(CodePage, HighControlRange)
{
    struct Case
    {
        unsigned char byte;
        char32_t ch;
    } cases[] = {{0x80, 0x20AC}, {0x81, 0x0081}, {0x8D, 0x008D}, {0x8F, 0x008F}, {0x90, 0x0090},
                 {0x9D, 0x009D}, {0x9F, 0x0178}, {0x96, 0x2013}, {0xE9, 0x00E9}, {0x41, 0x41}};
    for (const auto& c : cases) {
        EXPECT_EQ(platform::cp1252ToUnicode(c.byte), c.ch) << int(c.byte);
        EXPECT_EQ(platform::unicodeToCp1252(c.ch), c.byte) << int(c.byte);
    }
    EXPECT_EQ(platform::cp1252ToUtf8("\x80"), "\xE2\x82\xAC");
}

TEST(CodePage, MissingCharactersAndBadBytesBecomeQuestionMarks)
{
    EXPECT_EQ(platform::utf8ToCp1252("\xE2\x82\xAC"), "\x80");  // euro sign
    EXPECT_EQ(platform::utf8ToCp1252("a\xC4\x81z"), "a?z");     // a with macron
    EXPECT_EQ(platform::utf8ToCp1252("a\xFFz"), "a?z");         // not UTF-8
    // Four bytes encode one character here, so one "?" comes out, not four.
    EXPECT_EQ(platform::utf8ToCp1252("\xF0\x9F\x98\x80"), "?"); // outside the BMP
    EXPECT_EQ(platform::utf8ToCp1252(std::string("a\0b", 3)), std::string("a\0b", 3));
}

} // namespace
