// The XPM subset that the icon files are written in, and its three readers.
//
// The subset: first line exactly "/* XPM */"; only lines that begin with a
// double quote and hold at least 3 characters count; the first is the header
// "W H N 1" (its last two characters, the closing quote and comma, are cut),
// then N colour lines "<char> <key> <#rrggbb | None>", then H pixel rows of
// one character per pixel. Anything else in the file is skipped.
//
// All functions keep no state and may run on any thread, except
// xpmToIupImage and registerXpmImage, which make toolkit images (GUI thread).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace iup {
class Ihandle;
}

namespace XPM {

// One accepted colour line.
struct ColorUnit
{
    char pixel = ' ';   // the pixel character
    std::string key;    // the word before the value ("c")
    bool transparent{}; // the value was "None"
    uint8_t red{}, green{}, blue{};
    int32_t index{}; // 0, 1, 2 ... in the order of the accepted colour lines

    // "BGCOLOR" for a transparent colour, else "r g b" in decimal.
    std::string iupColor() const;
};

// A file's text decoded by the subset's rules, before any reader makes pixels.
struct File
{
    int32_t width = 0, height = 0, colorCount = 0;
    std::vector<ColorUnit> colors; // accepted colour lines only
    std::string pixels;            // the pixel rows, appended as they stand
};

// Decodes the text; nothing when the first line is not the mark or the read
// fails (a header number out of range, a colour value shorter than seven
// characters or with a pair that is not hexadecimal).
std::optional<File> parse(std::string_view text);

// Images larger than this on either side are refused before allocating.
inline constexpr int32_t maxSide = 1024;

} // namespace XPM

// Completion-list pixels: 4 bytes (red, green, blue, alpha) per pixel, row by row.
struct RgbaImage
{
    int32_t width = 0, height = 0;
    std::vector<uint8_t> pixels; // always width * height * 4 bytes
};

// A palette image: one byte per pixel indexing `colors` ("r g b" or "BGCOLOR").
struct PaletteImage
{
    int32_t width = 0, height = 0;
    std::vector<uint8_t> pixels; // always width * height bytes
    std::vector<std::string> colors;
};

// The RGBA pixels of a decoded file. Pixel characters that no colour defines
// and rows missing at the end are transparent, and data past width * height
// is dropped, so the buffer always holds exactly width * height * 4 bytes.
RgbaImage rgbaFromXpm(const XPM::File& file);

// The palette image of a decoded file; nothing for an empty or oversized
// image or one with more than 256 colours. A pixel character that no colour
// defines, and missing pixels at the end, take a transparent entry.
std::optional<PaletteImage> paletteFromXpm(const XPM::File& file);

// "255 128 0" -> "0 127 255"; "BGCOLOR" and texts that are no colour stay.
std::string invertIupColor(std::string_view color);

// Reads a file for the completion images: nothing when the file is missing
// (reported by the error box of the file reader), is not XPM or the read fails.
std::optional<RgbaImage> xpmToRGBA(const std::string& path);

// The palette image of a file; nothing when the file is missing, is not XPM
// or the read fails. Never inverted.
std::optional<PaletteImage> xpmToPalette(const std::string& path);

// Registers the file's palette image under the handle name, its colours
// inverted when `IconInvert` is "ALL"; with `invert`, also the inversion of
// those colours under the name followed by "_invert". Registers nothing when
// the file is missing, is not XPM or the read fails. GUI thread.
void registerXpmImage(const std::string& path, const std::string& name, bool invert);

// The toolkit palette image of a file, not registered; null when there is
// no image. GUI thread.
iup::Ihandle* xpmToIupImage(const std::string& path);
// The toolkit image of palette data (the caller names or destroys it).
iup::Ihandle* makeIupImage(const PaletteImage& image);
