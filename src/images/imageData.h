// The image registry: every picture of the interface under its handle name,
// and the completion-list images that each editor registers.
//
// Threads: GUI thread only. completionImageData is written once by
// loadImages (start-up) and only read afterwards.
#pragma once

#include "images/xpm.h"

#include <array>
#include <memory>
#include <span>
#include <string>

namespace iup {
class Ihandle;
}

// The folder of the icon files: icons/xpm/ under the program's folder (the
// current folder while no program folder is known), ending in "/".
std::string iconFolder();

// The 40 completion images in load order; an entry is null when its file was
// not read. Each buffer holds exactly width * height * 4 bytes.
inline constexpr size_t completionImageCount = 40;
extern std::array<std::shared_ptr<const RgbaImage>, completionImageCount> completionImageData;
// The files of those images, relative to iconFolder(), in the same order.
std::span<const char* const> completionImageFiles();
// The entry of completionImageData read from outline/<name>.xpm or <name>.xpm
// (for instance "fun_public", "d"); null when unknown or not read.
std::shared_ptr<const RgbaImage> completionImage(std::string_view name);

// How a registry name is made from its file.
enum class ImageKind {
    Twin,   // registerXpmImage with its "_invert" twin
    Single, // registerXpmImage without a twin
    Plain   // palette image, never inverted
};

struct RegistryEntry
{
    const char* name; // handle name
    const char* file; // relative to iconFolder()
    ImageKind kind;
};

// The 141 names that come from files, in registration order.
std::span<const RegistryEntry> imageRegistry();

void loadCompletionImages();
// The 16 x 16 RGBA program icon and the 32 x 32 auto-scroll mark (AUTOSCALE "1").
iup::Ihandle* makeProgramIcon();
iup::Ihandle* makeScrollIcon();
// Reads the completion images, registers every name of the registry, then
// "icon_kestruneFB" and "icon_scroll". Missing or unreadable files are
// skipped: their names refer to no image.
void loadImages();
