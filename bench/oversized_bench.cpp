// Oversized inputs in the real main window (headless unless a display is
// asked for), each made here:
//
//   oversized_bench [--files N] [--mb M]
//
// - settings: a settings file with a 10 MB value line and 100,000 recent
//   files, read and its menus filled;
// - project: a project of N source files (default 20,000) in folders of a
//   hundred, opened until the window is idle;
// - source: a D source of M MB (default 50) of small functions, opened until
//   the window is idle (the outline filled, every posted event handled and
//   every worker ended), then edited and saved twice (Ctrl+S's path), then
//   re-parsed on request, then closed as the exit closes it.
// Wall times in ms, the longest time the event loop did not turn (the window
// frozen) and the resident memory after each step.
#include "IDE.h"
#include "actionManager.h"
#include "benchWindow.h"
#include "global.h"
#include "layout.h"
#include "layouts/projectPanel.h"
#include "layouts/statusBar.h"
#include "main.h"
#include "measure.h"
#include "menu.h"
#include "platform/workers.h"
#include "project.h"
#include "scintilla.h"
#include "toolkit/iup.h"
#include "toolkit/scintillaElement.h"
#include "upcalls.h"
#include "wiring.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

using bench::ms;
using bench::residentMB;

// The longest single turn of the event loop (or save call) since the last
// reset: how long the window stood frozen at most.
struct StallMeter
{
    double longest = 0;

    void add(Clock::time_point since)
    {
        longest = std::max(longest,
                           std::chrono::duration<double, std::milli>(Clock::now() - since).count());
    }
    void reset() { longest = 0; }
};
StallMeter* stalls = nullptr;

// Until nothing is left to do: no event pending, no worker running.
void idle()
{
    for (;;) {
        for (;;) {
            const auto turn = Clock::now();
            const bool worked =
                QCoreApplication::eventDispatcher()->processEvents(QEventLoop::AllEvents);
            if (stalls) stalls->add(turn);
            if (!worked) break;
        }
        if (platform::workerCount() == 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    QCoreApplication::eventDispatcher()->processEvents(QEventLoop::AllEvents);
}

void report(const char* what, Clock::time_point since)
{
    const double stall = stalls ? stalls->longest : 0;
    std::printf("%-44s %10.1f ms  frozen %8.1f ms %8ld MB\n", what, ms(since), stall, residentMB());
    if (stalls) stalls->reset();
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    wireUpcalls();
    int files = 20000;
    int mb = 50;
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--files") files = std::atoi(argv[++i]);
        if (a == "--mb") mb = std::atoi(argv[++i]);
    }
    const fs::path folder = bench::startBareWindow(argc, argv, "oversized");
    idle();
    StallMeter meter;
    stalls = &meter;
    // Boxes are answered at once.
    iup::ScopedResponder yes([](const iup::PopupRequest&) {
        iup::PopupAnswer a;
        a.button = 1;
        return a;
    });

    {
        std::string ini = "[editor]\nkeyword5=" + std::string(10 << 20, 'k') + "\n[recentFiles]\n";
        for (int i = 0; i < 100000; ++i)
            ini += "name=/p/f" + std::to_string(i) + ".d\n";
        std::ofstream(folder / "settings/editorSettings.ini", std::ios::binary) << ini;
        const auto t0 = Clock::now();
        loadEditorSettings();
        updateRecentFiles(settings.recentFiles.back());
        idle();
        report("settings: 10 MB line, 100,000 recent files", t0);
    }

    {
        const fs::path dir = folder / "project";
        fs::create_directories(dir);
        std::string text = "[Project]\nProjectName=big\n[Sources]\n";
        for (int i = 0; i < files; ++i)
            text += "name=src/m" + std::to_string(i / 100) + "/f" + std::to_string(i) + ".d\n";
        std::ofstream(dir / "D.kestrune", std::ios::binary) << text;
        const auto t0 = Clock::now();
        if (!projectTree->openProject(dir.string(), false)) return 1;
        idle();
        report(("project: " + std::to_string(files) + " files opened").c_str(), t0);
        const auto t1 = Clock::now();
        projectTree->closeAllProjects();
        idle();
        report("project: closed", t1);
    }

    {
        const std::string path = (folder / "big.d").string();
        {
            std::ofstream out(path, std::ios::binary);
            out << "module big;\n";
            std::size_t size = 12;
            for (int i = 0; size < static_cast<std::size_t>(mb) << 20; ++i) {
                const std::string line = "int function" + std::to_string(i) +
                                         "(int a, int b) { return a + b * " + std::to_string(i) +
                                         "; }\n";
                out << line;
                size += line.size();
            }
        }
        const auto t0 = Clock::now();
        if (!openFile(path, -1)) return 1;
        stalls->add(t0);
        idle();
        report(("source: " + std::to_string(mb) + " MB opened to idle").c_str(), t0);
        CScintilla* doc = getActiveDocument();
        if (!doc) return 1;
        for (int round = 1; round <= 2; ++round) {
            stalls->reset();
            iup::ScintillaSendMessage(doc->getIupScintilla(), 2003 /* SCI_INSERTTEXT */, 0,
                                      reinterpret_cast<std::intptr_t>("// edited\n"));
            const auto t = Clock::now();
            if (!saveDocument(doc, false)) return 1;
            stalls->add(t);
            std::printf("%-44s %10.1f ms\n", "source: save call returned", ms(t));
            idle();
            report(("source: saved to idle, round " + std::to_string(round)).c_str(), t);
        }
        {
            stalls->reset();
            const auto t = Clock::now();
            upcall::reparse_cb(nullptr);
            stalls->add(t);
            std::printf("%-44s %10.1f ms\n", "source: re-parse on request returned", ms(t));
            idle();
            report("source: re-parsed on request to idle", t);
        }
        const auto t1 = Clock::now();
        closeAllDocuments();
        idle();
        report("source: closed", t1);
    }

    const auto t2 = Clock::now();
    layout::destroyLayout();
    iup::Destroy(mainDialog);
    iup::Close();
    platform::joinWorkers();
    report("window destroyed, workers joined", t2);
    fs::remove_all(folder);
    return 0;
}
