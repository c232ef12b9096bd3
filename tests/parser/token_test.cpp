/*
 * Pins the numbering of token kinds, the lookup between spellings and kinds, and the storage of
 * token text. One test walks the kinds that have a spelling in both directions, and another fixes
 * chosen numbers, which the scanner tests also use in their expected output. Inserting a kind in
 * the middle shifts the later numbers and breaks both.
 */
#include <gtest/gtest.h>

#include "parser/token.h"

namespace {

TEST(KeywordToTOK, EverySpellingMapsToItsKind)
{
    int count = 0;
    for (int k = 0; k <= Tdotdotdot; ++k) {
        const auto tok = static_cast<TOK>(k);
        const std::string_view s = tokSpelling(tok);
        ASSERT_FALSE(s.empty()) << k;
        EXPECT_EQ(keywordToTOK(s), tok) << s;
        ++count;
    }
    // Kinds run from 0 to 154 ("..."), which makes 155 spellings.
    EXPECT_EQ(count, 155);
}

// Text without a kind gives 160. Lookup is case-sensitive and needs the whole text to match: "Int"
// and "__PRETTY_FUNCTION__x" both miss.
TEST(KeywordToTOK, FixedNumbersAndMisses)
{
    struct Case
    {
        std::string_view text;
        int tok;
    } cases[] = {
        {"abstract", 0},
        {"Property", 66},
        {"@property", 70},
        {"@live", 76},
        {"real", 77},
        {"union", 100},
        {"with", 108},
        {"__FILE__", 109},
        {"__parameters", 118},
        {"=", 119},
        {"~", 127},
        {"==", 128},
        {"&&", 136},
        {"||", 137},
        {"_", 145},
        {"...", 154},
        {"property", 160},
        {"Int", 160},
        {"", 160},
        {"!=", 160},
        {"foo", 160},
        {"__PRETTY_FUNCTION__x", 160},
    };
    for (const auto& c : cases)
        EXPECT_EQ(keywordToTOK(c.text), c.tok) << c.text;
    EXPECT_EQ(Tidentifier, 157);
    EXPECT_EQ(Tstrings, 158);
    EXPECT_EQ(Tnumbers, 159);
    EXPECT_TRUE(tokSpelling(Tidentifier).empty());
}

// Texts held in place and on the heap read back whole through copies, moves and
// assignments, including the lengths at the border between the two.
TEST(TokenText, KeepsEveryLengthThroughCopiesAndMoves)
{
    for (size_t n : {0, 1, 14, 15, 16, 300}) {
        std::string text;
        for (size_t i = 0; i < n; ++i)
            text += static_cast<char>('a' + i % 26);
        SCOPED_TRACE(n);
        TokenText t(text);
        EXPECT_EQ(std::string(t), text);
        EXPECT_EQ(t.size(), n);
        EXPECT_EQ(t.data()[n], '\0');
        TokenText copy(t);
        TokenText moved(std::move(copy));
        EXPECT_EQ(moved, text);
        // The source of a move must end up empty at each length, wherever its text was held.
        EXPECT_TRUE(copy.empty());
        TokenText assigned("short");
        assigned = moved;
        EXPECT_EQ(assigned.view(), text);
        assigned = assigned; // self-assignment keeps the text
        EXPECT_EQ(assigned.view(), text);
        // Replaces a text of any tested length with a short one, so nothing of the old text may
        // remain.
        assigned = TokenText("x");
        EXPECT_EQ(assigned, "x");
        EXPECT_EQ(std::string("<") + moved, "<" + text);
    }
    // Limits the size of a whole token, so a new or wider field can fail here.
    EXPECT_LE(sizeof(TokenUnit), 24u);
}

} // namespace
