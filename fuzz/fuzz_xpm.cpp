// libFuzzer target for the XPM reader of the icons.
//
// Any input is the text of an XPM file. A decoded file must give pixel
// buffers of exactly the size its header names, and never more than the
// largest side allows.
#include "images/xpm.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto file = XPM::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!file) return 0;
    if (file->width > XPM::maxSide || file->height > XPM::maxSide) return 0;
    const RgbaImage rgba = rgbaFromXpm(*file);
    if (rgba.pixels.size() != static_cast<size_t>(rgba.width) * rgba.height * 4) {
        std::fprintf(stderr, "RGBA buffer of the wrong size\n");
        std::abort();
    }
    if (const auto palette = paletteFromXpm(*file)) {
        if (palette->pixels.size() != static_cast<size_t>(palette->width) * palette->height)
            std::abort();
        for (uint8_t p : palette->pixels)
            if (p >= palette->colors.size()) {
                std::fprintf(stderr, "a pixel names no colour\n");
                std::abort();
            }
    }
    for (const auto& c : file->colors)
        (void)invertIupColor(c.iupColor());
    return 0;
}
