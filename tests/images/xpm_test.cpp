/*
 * Feeds XPM texts to XPM::parse() and checks the result at three stages: the parsed file, the RGBA
 * buffer from rgbaFromXpm() and the indexed image from paletteFromXpm(). Short texts built in
 * memory show the reader's rules. Parsing and converting fail separately: a text can parse and
 * still give an empty buffer or no palette, so both are checked. The last test reads icons from
 * disk and takes Qt's XPM decoder as the reference.
 */
#include "images/xpm.h"

#include <QColor>
#include <QImage>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// The line end follows the last line too, so a text built here does not stop in the middle of a
// line.
std::string xpm(std::initializer_list<const char*> lines, const char* eol = "\n")
{
    std::string s;
    for (const char* l : lines)
        s += std::string(l) + eol;
    return s;
}

// Pixel i of an RGBA buffer as {r, g, b, a}.
std::array<int, 4> px(const RgbaImage& im, size_t i)
{
    // The index is not checked: the buffer must hold at least (i + 1) * 4 values. Pixel 3, for
    // example, reads values 12 to 15.
    return {im.pixels[i * 4], im.pixels[i * 4 + 1], im.pixels[i * 4 + 2], im.pixels[i * 4 + 3]};
}

// Comparing with this demands zero colour channels as well as zero alpha.
const std::array<int, 4> clear{0, 0, 0, 0};

TEST(XpmReader, SubsetRules)
{
    // mark followed by a blank: no image
    EXPECT_FALSE(XPM::parse(xpm({"/* XPM */ ", "\"1 1 1 1\",", "\"a c #ff0000\",", "\"a\"};"})));
    // mark not on the first line
    EXPECT_FALSE(XPM::parse(xpm({"", "/* XPM */", "\"1 1 1 1\",", "\"a c #ff0000\",", "\"a\""})));
    // a named colour is shorter than seven characters: the read fails
    EXPECT_FALSE(XPM::parse(xpm({"/* XPM */", "\"1 1 1 1\",", "\"a c black\",", "\"a\""})));
    // a pair that is not hexadecimal fails too
    EXPECT_FALSE(XPM::parse(xpm({"/* XPM */", "\"1 1 1 1\",", "\"a c #gg0000\",", "\"a\""})));

    // declaration, comments and indented lines are skipped; CRLF line ends
    auto f = XPM::parse(xpm({"/* XPM */", "static char *x[] = {", "/* columns rows colors */",
                             "\"3 1 2 1\",", "  \"not a colour line\",", "\"  c None\",",
                             "\"a c #FFa0c0\",", "/* pixels */", "\"a a\"};"},
                            "\r\n"));
    ASSERT_TRUE(f);
    EXPECT_EQ(f->width, 3);
    // The header promises two colours, and the indented line before them is skipped without using
    // up one of the two.
    ASSERT_EQ(f->colors.size(), 2u);
    EXPECT_EQ(f->colors[0].pixel, ' ');
    EXPECT_TRUE(f->colors[0].transparent);
    EXPECT_EQ(f->colors[0].iupColor(), "BGCOLOR");
    // Hex digits may mix cases: FF, a0 and c0 give 255, 160 and 192.
    EXPECT_EQ(f->colors[1].iupColor(), "255 160 192");
    RgbaImage im = rgbaFromXpm(*f);
    EXPECT_EQ(px(im, 0), (std::array<int, 4>{255, 160, 192, 255}));
    EXPECT_EQ(px(im, 1), clear);
    auto pal = paletteFromXpm(*f);
    ASSERT_TRUE(pal);
    // Indexes follow the order of the colour lines: the blank is 0 and 'a' is 1, so the row "a a"
    // becomes 1, 0, 1.
    EXPECT_EQ(pal->pixels, (std::vector<uint8_t>{1, 0, 1}));
    EXPECT_EQ(pal->colors, (std::vector<std::string>{"BGCOLOR", "255 160 192"}));
}

TEST(XpmReader, LowerAndUpperCaseHexAreOneColour)
{
    auto lower = XPM::parse(xpm({"/* XPM */", "\"1 1 1 1\",", "\"a c #a0b1cf\",", "\"a\""}));
    auto upper = XPM::parse(xpm({"/* XPM */", "\"1 1 1 1\",", "\"a c #A0B1CF\",", "\"a\""}));
    ASSERT_TRUE(lower && upper);
    EXPECT_EQ(rgbaFromXpm(*lower).pixels, rgbaFromXpm(*upper).pixels);
}

TEST(XpmReader, HeaderWithoutCommaLosesItsLastNumber)
{
    auto f = XPM::parse(xpm({"/* XPM */", "\"2 1 1 1\"", "\"a c #ff0000\",", "\"aa\""}));
    ASSERT_TRUE(f);
    // The parse succeeds but holds neither colours nor pixels, so a returned value alone does not
    // mean there is an image to draw.
    EXPECT_TRUE(f->colors.empty());
    EXPECT_TRUE(f->pixels.empty());
    EXPECT_TRUE(rgbaFromXpm(*f).pixels.empty());
    EXPECT_FALSE(paletteFromXpm(*f));
}

TEST(XpmReader, ReadsExactlyHeightRows)
{
    std::vector<std::string> lines{"/* XPM */", "\"16 8 2 1\",", "\". c None\",",
                                   "\"# c #000000\","};
    // Two rows more than the header's height of 8. The text offers 160 pixels, of which the first
    // 128 are kept.
    for (int i = 0; i < 10; ++i)
        lines.push_back("\"################\",");
    std::string text;
    for (auto& l : lines)
        text += l + "\n";
    auto f = XPM::parse(text);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->pixels.size(), 16u * 8u);
    EXPECT_EQ(rgbaFromXpm(*f).pixels.size(), 16u * 8u * 4u);
}

TEST(XpmReader, ColourLineWithOtherPieceCountDefinesNothingButCounts)
{
    // The third piece, "extra", keeps the first line from defining 'a', yet the line uses up one
    // of the two promised colours. The row "ab" is therefore still read as pixels, as the green
    // second pixel shows.
    auto f = XPM::parse(
        xpm({"/* XPM */", "\"2 1 2 1\",", "\"a c #ff0000 extra\",", "\"b c #00ff00\",", "\"ab\""}));
    ASSERT_TRUE(f);
    ASSERT_EQ(f->colors.size(), 1u);
    EXPECT_EQ(f->colors[0].pixel, 'b');
    RgbaImage im = rgbaFromXpm(*f);
    EXPECT_EQ(px(im, 0), clear); // 'a' is undefined
    EXPECT_EQ(px(im, 1), (std::array<int, 4>{0, 255, 0, 255}));
}

// Bad pixel data never gives a buffer of another size than the image's.
TEST(XpmReader, PixelDataIsPaddedOrCutToTheImageSize)
{
    struct Case
    {
        const char* what;
        std::string text;
    };
    // Each text declares a 4 x 2 image, so the same sizes are expected for all of them: 8 indexes
    // and 32 RGBA bytes.
    const Case cases[] = {
        {"undefined pixel character",
         xpm({"/* XPM */", "\"4 2 1 1\",", "\"a c #102030\",", "\"azza\",", "\"aaaa\""})},
        {"short row",
         xpm({"/* XPM */", "\"4 2 1 1\",", "\"a c #102030\",", "\"aa\",", "\"aaaa\""})},
        {"missing rows", xpm({"/* XPM */", "\"4 2 1 1\",", "\"a c #102030\",", "\"aaaa\""})},
        {"long row",
         xpm({"/* XPM */", "\"4 2 1 1\",", "\"a c #102030\",", "\"aaaaaaa\",", "\"aaaaaaa\""})},
        {"character defined twice", xpm({"/* XPM */", "\"4 2 2 1\",", "\"a c #102030\",",
                                         "\"a c #405060\",", "\"aaaa\",", "\"aaaa\""})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto f = XPM::parse(c.text);
        ASSERT_TRUE(f);
        RgbaImage im = rgbaFromXpm(*f);
        EXPECT_EQ(im.pixels.size(), 4u * 2u * 4u);
        auto pal = paletteFromXpm(*f);
        ASSERT_TRUE(pal);
        EXPECT_EQ(pal->pixels.size(), 8u);
        // Padding and undefined characters need a valid index too, or a lookup in the palette
        // would run past its end.
        for (uint8_t i : pal->pixels)
            EXPECT_LT(i, pal->colors.size());
    }
    // the padding is transparent, in both forms
    auto f = XPM::parse(cases[0].text);
    // The loop above has already asserted that these texts parse, so the results are used without
    // another check.
    RgbaImage im = rgbaFromXpm(*f);
    EXPECT_EQ(px(im, 1), clear);
    // The row is "azza": the undefined characters keep their places, so the last 'a' is still
    // pixel 3.
    EXPECT_EQ(px(im, 3), (std::array<int, 4>{0x10, 0x20, 0x30, 255}));
    auto pal = paletteFromXpm(*f);
    // The file defines no transparent colour, so this entry was added for the padding.
    EXPECT_EQ(pal->colors[pal->pixels[1]], "BGCOLOR");
    auto shortRow = rgbaFromXpm(*XPM::parse(cases[1].text));
    // The rows "aa" and "aaaa" are joined before padding. Their six characters fill pixels 0 to 5,
    // and the gap falls at the end of the image, not at the end of the short row.
    EXPECT_EQ(px(shortRow, 7), clear);
}

TEST(XpmReader, RefusesImagesNoPaletteCanHold)
{
    // Parsing accepts the size because the text itself is tiny. The conversions refuse it, where a
    // padded RGBA buffer would take 100 million bytes.
    auto huge = XPM::parse(xpm({"/* XPM */", "\"5000 5000 1 1\",", "\"a c #000000\",", "\"a\""}));
    ASSERT_TRUE(huge);
    EXPECT_FALSE(paletteFromXpm(*huge));
    EXPECT_TRUE(rgbaFromXpm(*huge).pixels.empty());

    // One colour more than an 8-bit index can address. All lines define the same character, so it
    // is the number of definitions that counts, not the number of different characters.
    std::string many = "/* XPM */\n\"1 1 257 1\",\n";
    for (int i = 0; i < 257; ++i)
        many += "\"a c #000000\",\n";
    many += "\"a\"\n";
    auto f = XPM::parse(many);
    ASSERT_TRUE(f);
    EXPECT_FALSE(paletteFromXpm(*f));
}

TEST(XpmReader, InvertsColourTexts)
{
    // Each channel c becomes 255 - c, so 128 turns into 127. BGCOLOR holds no numbers and comes
    // back unchanged.
    EXPECT_EQ(invertIupColor("255 128 0"), "0 127 255");
    EXPECT_EQ(invertIupColor("0 0 0"), "255 255 255");
    EXPECT_EQ(invertIupColor("BGCOLOR"), "BGCOLOR");
}

TEST(XpmReader, MissingFileGivesNoPaletteImage)
{
    EXPECT_FALSE(xpmToPalette("/nonexistent/none.xpm"));
    // A folder exists but cannot be read as an image, so it must end like a missing file.
    EXPECT_FALSE(xpmToPalette(std::filesystem::temp_directory_path().string()));
}

// Every shipped icon is in the subset, 16 x 16, and our decoding equals Qt's.
TEST(ShippedIcons, DecodeAsQtDecodesThem)
{
    const std::filesystem::path root = KESTRUNE_SOURCE_DIR "/data/icons/xpm";
    int count = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.path().extension() != ".xpm") continue;
        ++count;
        const std::string path = entry.path().string();
        SCOPED_TRACE(path);
        // Binary mode hands the parser the line ends exactly as they are stored.
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        auto f = XPM::parse(ss.str());
        ASSERT_TRUE(f);
        EXPECT_EQ(f->width, 16);
        EXPECT_EQ(f->height, 16);
        // Equal numbers mean that no colour line was dropped for having an unexpected shape.
        EXPECT_EQ(int(f->colors.size()), f->colorCount);
        EXPECT_EQ(f->pixels.size(), 256u); // one character per pixel
        RgbaImage ours = rgbaFromXpm(*f);

        QImage qt(QString::fromStdString(path), "XPM");
        ASSERT_FALSE(qt.isNull());
        qt = qt.convertToFormat(QImage::Format_RGBA8888);
        ASSERT_EQ(qt.width(), 16);
        ASSERT_EQ(qt.height(), 16);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                QColor c = qt.pixelColor(x, y);
                // Pixels are stored row by row: x 3, y 2 is pixel 35.
                auto p = px(ours, size_t(y * 16 + x));
                // Qt's colour under a transparent pixel is ignored, while ours has to be all zero.
                if (c.alpha() == 0) {
                    EXPECT_EQ(p, clear) << x << "," << y;
                } else {
                    EXPECT_EQ(p, (std::array<int, 4>{c.red(), c.green(), c.blue(), 255}))
                        << x << "," << y;
                }
            }
    }
    // An exact count keeps the test from passing on an empty folder. It has to change whenever an
    // icon is added or removed.
    EXPECT_EQ(count, 157);
}

} // namespace
