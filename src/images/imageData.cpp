#include "images/imageData.h"

#include "global.h"
#include "platform/paths.h"
#include "toolkit/iup.h"

#include <algorithm>
#include <cmath>

std::array<std::shared_ptr<const RgbaImage>, completionImageCount> completionImageData;

namespace {

constexpr const char* completionFiles[completionImageCount] = {
    "outline/fun_private.xpm",
    "outline/fun_protected.xpm",
    "outline/fun_public.xpm",
    "outline/sub_private.xpm",
    "outline/sub_protected.xpm",
    "outline/sub_public.xpm",
    "outline/variable_array_private.xpm",
    "outline/variable_array_protected.xpm",
    "outline/variable_array.xpm",
    "outline/variable_private.xpm",
    "outline/variable_protected.xpm",
    "outline/variable.xpm",
    "outline/class_private.xpm",
    "outline/class_protected.xpm",
    "outline/class.xpm",
    "outline/struct_private.xpm",
    "outline/struct_protected.xpm",
    "outline/struct.xpm",
    "outline/union_private.xpm",
    "outline/union_protected.xpm",
    "outline/union.xpm",
    "outline/enum_private.xpm",
    "outline/enum_protected.xpm",
    "outline/enum.xpm",
    "outline/normal.xpm",
    "outline/import.xpm",
    "outline/template.xpm",
    "outline/parameter.xpm",
    "outline/enum_member.xpm",
    "outline/alias.xpm",
    "outline/interface.xpm",
    "outline/namespace.xpm",
    "outline/property.xpm",
    "outline/property_var.xpm",
    "outline/define_var.xpm",
    "outline/define_fun.xpm",
    "d.xpm",
    "bi.xpm",
    "folder.xpm",
    "bookmark.xpm",
};

using K = ImageKind;

constexpr RegistryEntry registry[] = {
    // icon_<W> from <W>.xpm
    {"icon_txt", "txt.xpm", K::Plain},
    {"icon_bi", "bi.xpm", K::Plain},
    {"icon_colormark", "colormark.xpm", K::Plain},
    {"icon_outline", "outline.xpm", K::Twin},
    {"icon_openprj", "openprj.xpm", K::Single},
    {"icon_saveas", "saveas.xpm", K::Single},
    {"icon_savetabs", "savetabs.xpm", K::Single},
    {"icon_goto", "goto.xpm", K::Single},
    {"icon_search", "search.xpm", K::Twin},
    {"icon_message", "message.xpm", K::Twin},
    {"icon_help", "help.xpm", K::Single},
    {"icon_tools", "tools.xpm", K::Single},
    {"icon_toolitem", "toolitem.xpm", K::Single},
    {"icon_properties", "properties.xpm", K::Single},
    {"icon_preference", "preference.xpm", K::Single},
    {"icon_information", "information.xpm", K::Single},
    {"icon_findnext", "findnext.xpm", K::Single},
    {"icon_findprev", "findprev.xpm", K::Single},
    {"icon_findfiles", "findfiles.xpm", K::Single},
    {"icon_door", "door.xpm", K::Single},
    {"icon_type", "type.xpm", K::Single},
    {"icon_comment", "comment.xpm", K::Single},
    {"icon_uncomment", "uncomment.xpm", K::Single},
    {"icon_fullscreen", "fullscreen.xpm", K::Single},
    {"icon_folder", "folder.xpm", K::Twin},
    {"icon_folder_open", "folder_open.xpm", K::Twin},
    {"icon_collapse", "collapse.xpm", K::Single},
    {"icon_collapse1", "collapse1.xpm", K::Single},
    {"icon_importall", "importall.xpm", K::Single},
    {"icon_manual", "manual.xpm", K::Single},
    {"icon_casesensitive", "casesensitive.xpm", K::Twin},
    {"icon_close", "close.xpm", K::Single},
    {"icon_selectall", "selectall.xpm", K::Twin},
    {"icon_newfile", "newfile.xpm", K::Twin},
    {"icon_openfile", "openfile.xpm", K::Twin},
    {"icon_save", "save.xpm", K::Twin},
    {"icon_saveall", "saveall.xpm", K::Twin},
    {"icon_undo", "undo.xpm", K::Twin},
    {"icon_redo", "redo.xpm", K::Twin},
    {"icon_clear", "clear.xpm", K::Twin},
    {"icon_cut", "cut.xpm", K::Twin},
    {"icon_copy", "copy.xpm", K::Twin},
    {"icon_paste", "paste.xpm", K::Twin},
    {"icon_compile", "compile.xpm", K::Twin},
    {"icon_buildrun", "buildrun.xpm", K::Twin},
    {"icon_run", "run.xpm", K::Twin},
    {"icon_build", "build.xpm", K::Twin},
    {"icon_rebuild", "rebuild.xpm", K::Twin},
    {"icon_quickrun", "quickrun.xpm", K::Twin},
    {"icon_32", "32.xpm", K::Twin},
    {"icon_64", "64.xpm", K::Twin},
    {"icon_console", "console.xpm", K::Twin},
    {"icon_gui", "gui.xpm", K::Twin},
    {"icon_collapse2", "collapse2.xpm", K::Twin},
    {"icon_show_pr", "show_pr.xpm", K::Twin},
    {"icon_show_p", "show_p.xpm", K::Twin},
    {"icon_show_r", "show_r.xpm", K::Twin},
    {"icon_show_nopr", "show_nopr.xpm", K::Twin},
    {"icon_wholeword", "wholeword.xpm", K::Twin},
    {"icon_notwholeword", "notwholeword.xpm", K::Twin},
    {"icon_show_linenum", "show_linenum.xpm", K::Twin},
    {"icon_refresh", "refresh.xpm", K::Twin},
    // icon_debug_<W> from debug/<W>.xpm
    {"icon_debug_left", "debug/left.xpm", K::Twin},
    {"icon_debug_right", "debug/right.xpm", K::Twin},
    {"icon_debug_until", "debug/until.xpm", K::Twin},
    {"icon_debug_step", "debug/step.xpm", K::Twin},
    {"icon_debug_bt0", "debug/bt0.xpm", K::Twin},
    {"icon_debug_bt1", "debug/bt1.xpm", K::Twin},
    {"icon_debug_stop", "debug/stop.xpm", K::Twin},
    {"icon_debug_resume", "debug/resume.xpm", K::Twin},
    {"icon_debug_add", "debug/add.xpm", K::Twin},
    {"icon_debug_return", "debug/return.xpm", K::Twin},
    {"icon_debug_clear", "debug/clear.xpm", K::Twin},
    {"icon_debug_at", "debug/at.xpm", K::Single},
    {"icon_debug_star", "debug/star.xpm", K::Single},
    {"icon_debug_change", "debug/change.xpm", K::Plain},
    // IUP_<W> from outline/<W>.xpm
    {"IUP_sub_protected", "outline/sub_protected.xpm", K::Plain},
    {"IUP_sub_private", "outline/sub_private.xpm", K::Plain},
    {"IUP_variable", "outline/variable.xpm", K::Plain},
    {"IUP_debug", "outline/debug.xpm", K::Plain},
    {"IUP_version", "outline/version.xpm", K::Plain},
    {"IUP_module", "outline/module.xpm", K::Plain},
    {"IUP_template", "outline/template.xpm", K::Plain},
    {"IUP_ctor", "outline/ctor.xpm", K::Plain},
    {"IUP_dtor", "outline/dtor.xpm", K::Plain},
    {"IUP_class", "outline/class.xpm", K::Plain},
    {"IUP_struct", "outline/struct.xpm", K::Plain},
    {"IUP_property", "outline/property.xpm", K::Plain},
    {"IUP_property_var", "outline/property_var.xpm", K::Plain},
    {"IUP_operator", "outline/operator.xpm", K::Plain},
    {"IUP_variable_protected", "outline/variable_protected.xpm", K::Plain},
    {"IUP_variable_private", "outline/variable_private.xpm", K::Plain},
    {"IUP_enum", "outline/enum.xpm", K::Plain},
    {"IUP_alias", "outline/alias.xpm", K::Plain},
    {"IUP_union", "outline/union.xpm", K::Plain},
    {"IUP_scope", "outline/scope.xpm", K::Plain},
    {"IUP_import", "outline/import.xpm", K::Plain},
    {"IUP_import_private", "outline/import_private.xpm", K::Plain},
    {"IUP_interface", "outline/interface.xpm", K::Plain},
    {"IUP_anonymous", "outline/anonymous.xpm", K::Plain},
    {"IUP_funptr_private", "outline/funptr_private.xpm", K::Plain},
    {"IUP_funptr_protected", "outline/funptr_protected.xpm", K::Plain},
    // names with files of their own
    {"icon_bas", "d.xpm", K::Plain},
    {"icon_importprj", "fbedit.xpm", K::Plain},
    {"icon_packageexplorer", "prjexplorer.xpm", K::Twin},
    {"icon_downarrow", "down.xpm", K::Twin},
    {"icon_uparrow", "up.xpm", K::Single},
    {"icon_fbmanual", "manual.xpm", K::Single},
    {"icon_gotomember", "goto_member.xpm", K::Single},
    {"icon_delete", "remove.xpm", K::Single},
    {"icon_Write", "write.xpm", K::Single},
    {"icon_deleteothers", "removeothers.xpm", K::Single},
    {"icon_deleteright", "removeright.xpm", K::Single},
    {"icon_deleteall", "removeall.xpm", K::Single},
    {"icon_annotation", "annotate.xpm", K::Single},
    {"icon_annotation_hide", "annotatehide.xpm", K::Single},
    {"icon_annotation_remove", "annotate_removeall.xpm", K::Single},
    {"icon_dooropen", "door_open.xpm", K::Single},
    {"icon_customoption", "custom_option.xpm", K::Single},
    {"icon_prj_open", "prjfolderopen.xpm", K::Single},
    {"icon_prj", "prjfolder.xpm", K::Single},
    {"icon_mark", "mark_toggle.xpm", K::Twin},
    {"icon_marknext", "mark_next.xpm", K::Twin},
    {"icon_markprev", "mark_prev.xpm", K::Twin},
    {"icon_markclear", "mark_clear.xpm", K::Twin},
    {"icon_shift_l", "shift_l_edit.xpm", K::Twin},
    {"icon_debug_next", "debug/over.xpm", K::Twin},
    {"icon_debug", "debug/debug.xpm", K::Single},
    {"icon_debugrun", "debug/debug_run.xpm", K::Single},
    {"icon_debugbuild", "debug/debug_build.xpm", K::Single},
    {"IUP_function", "outline/fun_public.xpm", K::Plain},
    {"IUP_function_protected", "outline/fun_protected.xpm", K::Plain},
    {"IUP_function_private", "outline/fun_private.xpm", K::Plain},
    {"IUP_sub", "outline/sub_public.xpm", K::Plain},
    {"IUP_variable_array", "outline/variable_array_D.xpm", K::Plain},
    {"IUP_variable_array_protected", "outline/variable_array_protected_D.xpm", K::Plain},
    {"IUP_variable_array_private", "outline/variable_array_private_D.xpm", K::Plain},
    {"IUP_debugspec", "outline/debug_spec.xpm", K::Plain},
    {"IUP_versionspec", "outline/version_spec.xpm", K::Plain},
    {"IUP_enummember", "outline/enum_member.xpm", K::Plain},
    {"IUP_funptr", "outline/funptr_public.xpm", K::Plain},
};
static_assert(std::size(registry) == 141);

// ---- the two pictures drawn in code ------------------------------------------

struct Rgba
{
    uint8_t r, g, b, a;
};

void putPixel(std::vector<uint8_t>& px, int side, int x, int y, Rgba c)
{
    if (x < 0 || y < 0 || x >= side || y >= side) return;
    auto* p = &px[(size_t(y) * side + x) * 4];
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
    p[3] = c.a;
}

// A white "D" on a blue rounded square with a red dot in its bowl.
std::vector<uint8_t> programIconPixels()
{
    constexpr int side = 16;
    std::vector<uint8_t> px(side * side * 4, 0);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            bool corner = (x == 0 || x == 15) && (y == 0 || y == 15);
            if (corner) continue;
            bool edge = x == 0 || y == 0 || x == 15 || y == 15;
            uint8_t shade = static_cast<uint8_t>(y < 8 ? 0x65 + 6 * (8 - y) : 0x65);
            putPixel(px, side, x, y,
                     edge ? Rgba{0x20, 0x4a, 0x87, 255} : Rgba{0x34, shade, 0xa4, 255});
        }
    // the letter: a vertical bar and a half ring
    for (int y = 3; y <= 12; ++y) {
        putPixel(px, side, 4, y, {255, 255, 255, 255});
        putPixel(px, side, 5, y, {255, 255, 255, 255});
    }
    for (int y = 3; y <= 12; ++y)
        for (int x = 6; x <= 12; ++x) {
            double dx = x - 6.0, dy = y - 7.5;
            double d = std::sqrt(dx * dx * 0.55 + dy * dy);
            if (d >= 3.6 && d <= 5.1) putPixel(px, side, x, y, {255, 255, 255, 255});
        }
    for (int y = 7; y <= 8; ++y)
        for (int x = 7; x <= 8; ++x)
            putPixel(px, side, x, y, {0xef, 0x29, 0x29, 255});
    return px;
}

// A grey disc with four arrow heads and a centre dot; transparent around.
std::vector<uint8_t> scrollIconPixels()
{
    constexpr int side = 32;
    std::vector<uint8_t> px(side * side * 4, 0);
    const double c = 15.5;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            double d = std::hypot(x - c, y - c);
            if (d <= 13.5) putPixel(px, side, x, y, {0xee, 0xee, 0xec, 230});
            if (d > 12.0 && d <= 13.5) putPixel(px, side, x, y, {0x88, 0x8a, 0x85, 255});
            if (d <= 2.0) putPixel(px, side, x, y, {0x55, 0x57, 0x53, 255});
        }
    const Rgba dark{0x55, 0x57, 0x53, 255};
    for (int i = 0; i < 5; ++i)
        for (int j = -i; j <= i; ++j) {
            int a = 4 + i, b = 15 + j, b2 = 16 + j;
            for (int bb : {b, b2}) {
                putPixel(px, side, bb, a, dark);      // up
                putPixel(px, side, bb, 31 - a, dark); // down
                putPixel(px, side, a, bb, dark);      // left
                putPixel(px, side, 31 - a, bb, dark); // right
            }
        }
    return px;
}

} // namespace

std::string iconFolder()
{
    std::string base = programDir.empty() ? platform::programFolder() : programDir;
    if (base.empty()) return "icons/xpm/";
    if (base.back() != '/') base += '/';
    return base + "icons/xpm/";
}

std::span<const char* const> completionImageFiles()
{
    return completionFiles;
}

std::shared_ptr<const RgbaImage> completionImage(std::string_view name)
{
    for (size_t i = 0; i < completionImageCount; ++i) {
        std::string_view f = completionFiles[i];
        if (f.starts_with("outline/")) f.remove_prefix(8);
        f.remove_suffix(4);
        if (f == name) return completionImageData[i];
    }
    return nullptr;
}

std::span<const RegistryEntry> imageRegistry()
{
    return registry;
}

void loadCompletionImages()
{
    const std::string folder = iconFolder();
    for (size_t i = 0; i < completionImageCount; ++i) {
        auto image = xpmToRGBA(folder + completionFiles[i]);
        completionImageData[i] =
            image ? std::make_shared<const RgbaImage>(std::move(*image)) : nullptr;
    }
}

iup::Ihandle* makeProgramIcon()
{
    auto px = programIconPixels();
    return iup::ImageRGBA(16, 16, px.data());
}

iup::Ihandle* makeScrollIcon()
{
    auto px = scrollIconPixels();
    iup::Ihandle* ih = iup::ImageRGBA(32, 32, px.data());
    iup::SetAttribute(ih, "AUTOSCALE", "1");
    return ih;
}

void loadImages()
{
    loadCompletionImages();
    const std::string folder = iconFolder();
    for (const auto& e : registry) {
        const std::string path = folder + e.file;
        switch (e.kind) {
        case ImageKind::Twin:
            registerXpmImage(path, e.name, true);
            break;
        case ImageKind::Single:
            registerXpmImage(path, e.name, false);
            break;
        case ImageKind::Plain:
            if (iup::Ihandle* ih = xpmToIupImage(path)) iup::SetHandle(e.name, ih);
            break;
        }
    }
    iup::SetHandle("icon_kestruneFB", makeProgramIcon());
    iup::SetHandle("icon_scroll", makeScrollIcon());
}
