/*
 * Turns the text of an icon file into pixels in two steps: XPM::parse decodes the lines into an
 * XPM::File, then rgbaFromXpm or paletteFromXpm builds one of the two pixel forms from it. The
 * functions that take a path chain reading, parsing and conversion, and the palette form can go on
 * into the toolkit through makeIupImage and registerXpmImage. During parsing the lines are views
 * into the text, but a File owns its strings and may outlive that text. Refused input comes back
 * as an empty optional or, from rgbaFromXpm, as an image of 0 x 0.
 */
#include "images/xpm.h"

#include "global.h"
#include "toolkit/iup.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {

// Accepts LF, CR LF and a lone CR as line ends. "a\r\nb\n" gives "a" and "b": the pair counts as
// one end, and no empty line follows the last one. The views are valid only as long as the text
// is.
std::vector<std::string_view> splitLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' || text[i] == '\r') {
            lines.push_back(text.substr(start, i - start));
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            start = i + 1;
        }
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

bool isQuoted(std::string_view line)
{
    // Three characters are the least that parse can handle: it subtracts 3 from the header's
    // length, which would wrap below zero on a shorter line, and reads line[1] of a colour line.
    return line.size() >= 3 && line[0] == '"';
}

// The characters after the opening quote up to the last double quote (the
// rest of the line when there is no closing quote).
std::string_view insideQuotes(std::string_view line, size_t from = 1)
{
    // The search runs from the back so that a double quote used as a pixel character stays in its
    // row.
    size_t q = line.rfind('"');
    if (q == std::string_view::npos || q < from) return line.substr(std::min(from, line.size()));
    return line.substr(from, q - from);
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<std::string> readBytes(const std::string& path)
{
    std::error_code ec;
    // The error_code overload reports a bad path as false instead of throwing. An empty file
    // passes and gives an empty string, which parse then refuses.
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return std::move(out).str();
}

} // namespace

std::string XPM::ColorUnit::iupColor() const
{
    if (transparent) return "BGCOLOR";
    return std::to_string(red) + " " + std::to_string(green) + " " + std::to_string(blue);
}

// A state machine over the quoted lines: the header sets how many colour lines and rows to expect,
// and each count that is reached moves on to the next stage. Text that ends early still gives a
// File with what was read so far, so the readers must cope with too few pixels.
std::optional<XPM::File> XPM::parse(std::string_view text)
{
    auto lines = splitLines(text);
    if (lines.empty() || lines[0] != "/* XPM */") return std::nullopt;

    File file;
    enum { Header, Colors, Rows, Done } stage = Header;
    int32_t colorLines = 0, rows = 0;
    for (size_t li = 1; li < lines.size() && stage != Done; ++li) {
        std::string_view line = lines[li];
        if (!isQuoted(line)) continue;
        switch (stage) {
        case Header: {
            // Drops the opening quote and the last two characters: "16 16 3 1", is 12 characters
            // long, and the 9 kept are 16 16 3 1.
            std::string_view body = line.substr(1, line.size() - 3);
            std::vector<int32_t> numbers;
            for (size_t i = 0; i < body.size();) {
                // Whatever is not a digit only separates numbers, a minus sign included, so no
                // number here can be negative.
                if (body[i] < '0' || body[i] > '9') {
                    ++i;
                    continue;
                }
                size_t j = i;
                while (j < body.size() && body[j] >= '0' && body[j] <= '9')
                    ++j;
                int32_t n = 0;
                auto [p, ec] = std::from_chars(body.data() + i, body.data() + j, n);
                if (ec != std::errc()) return std::nullopt;
                numbers.push_back(n);
                i = j;
            }
            // With fewer than four numbers the sizes stay 0, the stage becomes Done, and both
            // readers refuse the result.
            if (numbers.size() >= 4) {
                file.width = numbers[0];
                file.height = numbers[1];
                file.colorCount = numbers[2];
            }
            stage = file.colorCount > 0 ? Colors : (file.height > 0 ? Rows : Done);
            break;
        }
        case Colors: {
            ColorUnit unit;
            // Taken before the line is split into words, because the pixel character may itself be
            // a space or tab, as in "  c None",.
            unit.pixel = line[1];
            std::vector<std::string_view> pieces;
            std::string_view rest = insideQuotes(line, 2);
            for (size_t i = 0; i < rest.size();) {
                if (rest[i] == ' ' || rest[i] == '\t') {
                    ++i;
                    continue;
                }
                size_t j = i;
                while (j < rest.size() && rest[j] != ' ' && rest[j] != '\t')
                    ++j;
                pieces.push_back(rest.substr(i, j - i));
                i = j;
            }
            // A line with another number of words defines no colour, yet it is counted below, so
            // the rows still start at the right line.
            if (pieces.size() == 2) {
                unit.key = std::string(pieces[0]);
                std::string_view value = pieces[1];
                if (value == "None") {
                    unit.transparent = true;
                } else {
                    if (value.size() < 7) return std::nullopt;
                    uint8_t rgb[3];
                    for (int k = 0; k < 3; ++k) {
                        // Pair k sits at 1 + 2k and 2 + 2k, after the leading character: in
                        // #FF8000 the pairs FF, 80 and 00 give 255, 128 and 0.
                        int hi = hexDigit(value[1 + 2 * k]), lo = hexDigit(value[2 + 2 * k]);
                        if (hi < 0 || lo < 0) return std::nullopt;
                        rgb[k] = static_cast<uint8_t>(hi * 16 + lo);
                    }
                    unit.red = rgb[0];
                    unit.green = rgb[1];
                    unit.blue = rgb[2];
                }
                // The index equals the position in file.colors even after skipped lines;
                // paletteFromXpm uses it directly as a palette index.
                unit.index = static_cast<int32_t>(file.colors.size());
                file.colors.push_back(std::move(unit));
            }
            if (++colorLines == file.colorCount) stage = file.height > 0 ? Rows : Done;
            break;
        }
        case Rows:
            file.pixels += insideQuotes(line);
            if (++rows == file.height) stage = Done;
            break;
        case Done:
            break;
        }
    }
    return file;
}

RgbaImage rgbaFromXpm(const XPM::File& file)
{
    RgbaImage image;
    // Checked before the size is computed, which bounds the buffer at 1024 * 1024 * 4 bytes.
    if (file.width <= 0 || file.height <= 0 || file.width > XPM::maxSide ||
        file.height > XPM::maxSide)
        return image;
    image.width = file.width;
    image.height = file.height;
    const size_t size = size_t(file.width) * size_t(file.height) * 4;
    auto& out = image.pixels;
    out.reserve(size);
    for (char ch : file.pixels) {
        bool defined = false;
        // Every definition of the character adds its bytes, as the files
        // were always read; a character never defined is transparent.
        for (const auto& c : file.colors) {
            if (c.pixel != ch) continue;
            defined = true;
            if (c.transparent)
                out.insert(out.end(), {0, 0, 0, 0});
            else
                out.insert(out.end(), {c.red, c.green, c.blue, 255});
        }
        if (!defined) out.insert(out.end(), {0, 0, 0, 0});
        if (out.size() >= size) break;
    }
    // Fills up with transparent pixels when rows are missing, and cuts the excess when a character
    // with several definitions ran past the end.
    out.resize(size, 0);
    return image;
}

std::optional<PaletteImage> paletteFromXpm(const XPM::File& file)
{
    // More than 256 colours could not be addressed by the one byte that each pixel has.
    if (file.width <= 0 || file.height <= 0 || file.width > XPM::maxSide ||
        file.height > XPM::maxSide || file.colors.size() > 256)
        return std::nullopt;
    PaletteImage image;
    image.width = file.width;
    image.height = file.height;
    for (const auto& c : file.colors)
        image.colors.push_back(c.iupColor());

    // The index for pixels that no colour defines: the first transparent
    // colour, else an extra transparent entry when one is needed.
    int transparentIndex = -1;
    for (const auto& c : file.colors)
        if (c.transparent) {
            transparentIndex = c.index;
            break;
        }
    // The extra entry is added at most once, at the first pixel that needs it, and later calls
    // reuse its index. With three opaque colours it becomes entry 3. When all 256 entries are
    // taken by opaque colours, index 0 is used.
    auto fallback = [&]() -> uint8_t {
        if (transparentIndex < 0) {
            if (image.colors.size() >= 256) return 0;
            transparentIndex = static_cast<int>(image.colors.size());
            image.colors.push_back("BGCOLOR");
        }
        return static_cast<uint8_t>(transparentIndex);
    };

    // A table from pixel character to colour index, with -1 for undefined. The first definition of
    // a character wins. The casts to unsigned char keep characters above 127 from giving a
    // negative subscript where char is signed.
    int firstIndex[256];
    std::fill(std::begin(firstIndex), std::end(firstIndex), -1);
    for (const auto& c : file.colors) {
        auto& slot = firstIndex[static_cast<unsigned char>(c.pixel)];
        if (slot < 0) slot = c.index;
    }
    const size_t size = size_t(file.width) * size_t(file.height);
    image.pixels.reserve(size);
    for (size_t i = 0; i < size; ++i) {
        // Positions past the end of the text count as undefined, and text past width * height is
        // never looked at.
        int idx =
            i < file.pixels.size() ? firstIndex[static_cast<unsigned char>(file.pixels[i])] : -1;
        image.pixels.push_back(idx >= 0 ? static_cast<uint8_t>(idx) : fallback());
    }
    return image;
}

// Strict on purpose of recognition: three decimals from 0 to 255 with exactly one space between
// them and nothing after. Whatever fails a step is returned unchanged, which is how "BGCOLOR"
// keeps its meaning for the toolkit.
std::string invertIupColor(std::string_view color)
{
    int v[3];
    const char* p = color.data();
    const char* end = color.data() + color.size();
    for (int k = 0; k < 3; ++k) {
        if (k > 0) {
            if (p == end || *p != ' ') return std::string(color);
            ++p;
        }
        auto [q, ec] = std::from_chars(p, end, v[k]);
        if (ec != std::errc() || v[k] < 0 || v[k] > 255) return std::string(color);
        p = q;
    }
    if (p != end) return std::string(color);
    return std::to_string(255 - v[0]) + " " + std::to_string(255 - v[1]) + " " +
           std::to_string(255 - v[2]);
}

std::optional<RgbaImage> xpmToRGBA(const std::string& path)
{
    auto bytes = readBytes(path);
    if (!bytes) {
        // The file reader's report of a file that is not there.
        std::string message = path + "\n" + caption("filelost");
        iup::MessageError(nullptr, message.c_str());
        return std::nullopt;
    }
    std::string_view text = *bytes;
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3); // the reader drops a UTF-8 mark
    auto file = XPM::parse(text);
    if (!file) return std::nullopt;
    // An image refused for its size still gives a value here, one of 0 x 0 without pixels, so a
    // caller has to look at the size too.
    return rgbaFromXpm(*file);
}

std::optional<PaletteImage> xpmToPalette(const std::string& path)
{
    auto bytes = readBytes(path);
    if (!bytes) return std::nullopt;
    auto file = XPM::parse(*bytes);
    if (!file) return std::nullopt;
    return paletteFromXpm(*file);
}

iup::Ihandle* makeIupImage(const PaletteImage& image)
{
    iup::Ihandle* ih = iup::Image(image.width, image.height, image.pixels.data());
    // The attribute names "0", "1", "2" and so on are the values that the pixel bytes refer to, so
    // the order of the colours must not change.
    for (size_t i = 0; i < image.colors.size(); ++i)
        iup::SetAttribute(ih, std::to_string(i), image.colors[i]);
    return ih;
}

iup::Ihandle* xpmToIupImage(const std::string& path)
{
    auto image = xpmToPalette(path);
    return image ? makeIupImage(*image) : nullptr;
}

void registerXpmImage(const std::string& path, const std::string& name, bool invert)
{
    auto image = xpmToPalette(path);
    if (!image) return;
    if (settings.IconInvert == "ALL")
        for (auto& c : image->colors)
            c = invertIupColor(c);
    // Registering a name again replaces the image under it; the earlier
    // image stays alive (a control may still show it) until the toolkit closes.
    iup::SetHandle(name, makeIupImage(*image));
    // Inverts the colours as they now stand. Under "ALL" a red of 255 0 0 was registered as 0 255
    // 255, and this second inversion gives the twin 255 0 0 again.
    if (invert) {
        for (auto& c : image->colors)
            c = invertIupColor(c);
        iup::SetHandle(name + "_invert", makeIupImage(*image));
    }
}
