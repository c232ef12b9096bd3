/*
 * Runs loadImages() on a temporary copy of the shipped icons and checks the registered names, the
 * completion images and the effect of IconInvert. The fixture points programDir at the copy and
 * moves the current folder to "/", so a path taken relative to the current folder would not find
 * the icons. Tests change files or settings first, then load, then look images up by name; colours
 * are compared with those read straight from the icon files.
 */
#include "images/imageData.h"

#include "global.h"
#include "support/tempDir.h"
#include "toolkit/iup.h"

#include <QImage>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A program folder of its own in a temporary place, holding a copy of the
// shipped icons, with the current folder somewhere else.
class ImageRegistry : public ::testing::Test
{
protected:
    void SetUp() override
    {
        iup::Open();
        resetSettings();
        fs::create_directories(dir / "icons");
        // Recursive, because the completion images lie in the outline subfolder.
        fs::copy(KESTRUNE_SOURCE_DIR "/data/icons/xpm", dir / "icons" / "xpm",
                 fs::copy_options::recursive);
        oldCwd = fs::current_path();
        fs::current_path("/");
        oldProgramDir = programDir;
        programDir = dir.string();
        // Handles outlast a test, so one left by an earlier load would hide an image that failed
        // to load now. The _invert name is cleared for each entry, with or without a twin, because
        // the tests also check that some twins are absent.
        for (const auto& e : imageRegistry()) {
            iup::SetHandle(e.name, nullptr);
            iup::SetHandle(std::string(e.name) + "_invert", nullptr);
        }
    }
    // The current folder, programDir and the settings outlive the fixture, so each is put back
    // here; resetSettings() also undoes a changed IconInvert.
    void TearDown() override
    {
        fs::current_path(oldCwd);
        programDir = oldProgramDir;
        resetSettings();
    }

    // The colours of an image, pixel by pixel, transparent ones as 0.
    static std::vector<QRgb> colours(const QImage& im)
    {
        // Converting to one format first makes palette images and raw RGBA data comparable. Fully
        // transparent pixels become 0, since the colour stored beneath them doesn't show. Width
        // and height are not part of the result, only the pixels row by row.
        std::vector<QRgb> out;
        QImage c = im.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < c.height(); ++y)
            for (int x = 0; x < c.width(); ++x) {
                QRgb p = c.pixel(x, y);
                out.push_back(qAlpha(p) == 0 ? 0 : p);
            }
        return out;
    }
    static std::vector<QRgb> inverted(std::vector<QRgb> v)
    {
        // Skips the 0 entries, so transparent pixels stay transparent. Opaque black is 0xFF000000,
        // not 0, and does turn white; (10, 20, 30) becomes (245, 235, 225) with its alpha kept.
        for (auto& p : v)
            if (p) p = qRgba(255 - qRed(p), 255 - qGreen(p), 255 - qBlue(p), qAlpha(p));
        return v;
    }

    // Must stay declared before dir, which is initialised from tmp.path.
    TempDir tmp;
    fs::path dir = tmp.path, oldCwd;
    std::string oldProgramDir;
};

TEST_F(ImageRegistry, EveryNameResolvesFromTheProgramFolder)
{
    std::vector<iup::PopupRequest> boxes;
    // Records each box raised during loading and answers it with the defaults, so the test can
    // check afterwards that there was none.
    iup::ScopedResponder responder([&](const iup::PopupRequest& r) {
        boxes.push_back(r);
        return iup::PopupAnswer{};
    });
    loadImages();
    EXPECT_TRUE(boxes.empty());

    std::set<std::string> names;
    int twins = 0;
    for (const auto& e : imageRegistry()) {
        SCOPED_TRACE(e.name);
        names.insert(e.name);
        EXPECT_NE(iup::GetHandle(e.name), nullptr);
        EXPECT_FALSE(iup::imageByName(e.name).isNull());
        const bool hasTwin = iup::GetHandle(std::string(e.name) + "_invert") != nullptr;
        // Checks both directions: a Twin entry without its _invert handle fails, and so does
        // another kind that has one.
        EXPECT_EQ(hasTwin, e.kind == ImageKind::Twin);
        twins += hasTwin;
    }
    EXPECT_EQ(names.size(), 141u);
    EXPECT_EQ(twins, 55);

    for (size_t i = 0; i < completionImageCount; ++i) {
        SCOPED_TRACE(completionImageFiles()[i]);
        ASSERT_NE(completionImageData[i], nullptr);
        EXPECT_EQ(completionImageData[i]->width, 16);
        // 16 x 16 pixels at 4 bytes each.
        EXPECT_EQ(completionImageData[i]->pixels.size(), 1024u);
    }
    // Compares pointers, not pixels: the lookup by name has to return the very entry the table
    // holds at that index.
    EXPECT_EQ(completionImage("fun_public"), completionImageData[2]);
    EXPECT_EQ(completionImage("bookmark"), completionImageData[39]);

    QImage program = iup::imageByName("icon_kestruneFB");
    EXPECT_EQ(program.size(), QSize(16, 16));
    QImage scroll = iup::imageByName("icon_scroll");
    EXPECT_EQ(scroll.size(), QSize(32, 32));
    EXPECT_EQ(qAlpha(scroll.pixel(0, 0)), 0); // transparent surround
    EXPECT_EQ(iup::GetAttribute(iup::GetHandle("icon_scroll"), "AUTOSCALE"), "1");
}

TEST_F(ImageRegistry, MissingFilesAreSkipped)
{
    // The three removals stand for three ways of loading and must come before loadImages().
    fs::remove(dir / "icons/xpm/save.xpm");           // a registry file with a twin
    fs::remove(dir / "icons/xpm/outline/normal.xpm"); // a completion file
    fs::remove(dir / "icons/xpm/outline/ctor.xpm");   // a plain image
    std::vector<iup::PopupRequest> boxes;
    iup::ScopedResponder responder([&](const iup::PopupRequest& r) {
        boxes.push_back(r);
        return iup::PopupAnswer{};
    });
    loadImages();
    EXPECT_EQ(iup::GetHandle("icon_save"), nullptr);
    EXPECT_EQ(iup::GetHandle("icon_save_invert"), nullptr);
    EXPECT_EQ(iup::GetHandle("IUP_ctor"), nullptr);
    // The neighbours of the removed files still load, so one missing file does not end the
    // loading.
    EXPECT_NE(iup::GetHandle("icon_saveas"), nullptr);
    EXPECT_EQ(completionImage("normal"), nullptr);
    EXPECT_NE(completionImage("import"), nullptr);
    // only the completion file is reported, as the file reader reports it
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("normal.xpm"), std::string::npos);
    EXPECT_NE(boxes[0].text.find(caption("filelost")), std::string::npos);
}

TEST_F(ImageRegistry, InvertAllTurnsThePlainNamesOfRegisteredImages)
{
    // File names are appended without a separator, so the folder has to end with one.
    const std::string folder = iconFolder();
    auto fileColours = [&](const char* file) {
        return colours(QImage(QString::fromStdString(folder + file), "XPM"));
    };
    // Set before loadImages(), which applies the inversion as it registers the images.
    settings.IconInvert = "ALL";
    loadImages();
    // a twin: the plain name inverted, the twin as the file is
    EXPECT_EQ(colours(iup::imageByName("icon_save")), inverted(fileColours("save.xpm")));
    EXPECT_EQ(colours(iup::imageByName("icon_save_invert")), fileColours("save.xpm"));
    // one without a twin
    EXPECT_EQ(colours(iup::imageByName("icon_saveas")), inverted(fileColours("saveas.xpm")));
    // plain palette images and completion images keep the file's colours
    EXPECT_EQ(colours(iup::imageByName("IUP_class")), fileColours("outline/class.xpm"));
    EXPECT_EQ(colours(iup::imageByName("icon_bas")), fileColours("d.xpm"));
    auto rgba = completionImage("class");
    ASSERT_NE(rgba, nullptr);
    // This constructor copies nothing: the image reads the buffer of rgba, which must live as long
    // as fromData. Rows are 16 x 4 = 64 bytes, so they need no padding.
    QImage fromData(rgba->pixels.data(), 16, 16, QImage::Format_RGBA8888);
    EXPECT_EQ(colours(fromData), fileColours("outline/class.xpm"));

    // Loading again under the same names replaces the images of the first load, and the plain name
    // and its twin swap colours.
    settings.IconInvert = "OFF";
    loadImages();
    EXPECT_EQ(colours(iup::imageByName("icon_save")), fileColours("save.xpm"));
    EXPECT_EQ(colours(iup::imageByName("icon_save_invert")), inverted(fileColours("save.xpm")));
}

} // namespace
