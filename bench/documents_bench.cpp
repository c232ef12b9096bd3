// Open and save times of D documents of 1 MB and 10 MB in the real main
// window (headless unless a display is asked for).
//
//   documents_bench [--runs N] [ROOT]
//
// The sources are real D: the installed druntime and Phobos modules (ROOT,
// by default the ldc include folder) put one after the other up to the size.
// "open" is openFile until the editor has painted its first screen (the
// lexer runs for what is shown); "save" is saveDocument of the edited text.
// Each figure is the best of N runs, wall time.
#include "actionManager.h"
#include "corpusText.h"
#include "global.h"
#include "layout.h"
#include "main.h"
#include "measure.h"
#include "scintilla.h"
#include "toolkit/iup.h"
#include "toolkit/scintillaElement.h"
#include "tools.h"
#include "wiring.h"

#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

using bench::ms;

} // namespace

int main(int argc, char** argv)
{
    wireUpcalls();
    int runs = 5;
    fs::path root = "/usr/lib/ldc/x86_64-linux-gnu/include/d";
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else
            root = a;
    }
    if (!std::getenv("DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
    iup::Open(&argc, &argv);
    iup::ScintillaOpen();
    initGlobalDefaults();
    mainDialog = iup::Dialog();
    layout::createLayout();
    iup::SetAttribute(mainDialog, "RASTERSIZE", "1200x800");
    iup::Show(mainDialog);
    iup::Flush();

    char tmpl[] = "/tmp/kst-docbench-XXXXXX";
    const fs::path folder = ::mkdtemp(tmpl);
    std::printf("%-8s %12s %12s\n", "size", "open (ms)", "save (ms)");
    for (std::size_t mb : {1, 10}) {
        const std::string path = (folder / ("bench" + std::to_string(mb) + ".d")).string();
        std::ofstream(path, std::ios::binary) << corpusText(root, mb << 20);
        double bestOpen = 1e30, bestSave = 1e30;
        for (int r = 0; r < runs; ++r) {
            auto t0 = Clock::now();
            if (!openFile(path, -1)) {
                std::fprintf(stderr, "%s did not open\n", path.c_str());
                return 1;
            }
            CScintilla* doc = openDocuments.at(documentKey(path)).get();
            QWidget* editor = iup::widgetOf(doc->getIupScintilla());
            editor->repaint();
            iup::Flush();
            bestOpen = std::min(bestOpen, ms(Clock::now() - t0));

            iup::SetAttributeId(doc->getIupScintilla(), "INSERT", 0, "// edited\n");
            t0 = Clock::now();
            if (!saveDocument(doc, true)) return 1;
            bestSave = std::min(bestSave, ms(Clock::now() - t0));
            closeDocument(path, -1);
            iup::Flush();
        }
        std::printf("%3zu MB   %12.1f %12.1f\n", mb, bestOpen, bestSave);
    }
    fs::remove_all(folder);
    layout::destroyLayout();
    iup::Destroy(mainDialog);
    iup::Close();
    return 0;
}
