// Sources nested deep in the real main window (headless unless a display is asked
// for), made here:
//
//   nesting_bench [LEVELS...]          (default 2000 5000 30000)
//   nesting_bench --chain [LEVELS...]  (default 2900)
//
// For structs, functions and "version(){" blocks nested LEVELS deep, one a line:
// the open until the window is idle (the outline filled), a key at the start and
// an Enter with block parsing on, a key at the end of a line 2,000 levels down
// (or half way), a save, and the close. Wall times in ms; every
// step should grow no faster than the depth (compare the rows of two depths).
//
// With --chain: structs nested LEVELS deep, one a line, around a line that
// holds 200 more nested in one another; a key at the end of that line with
// line parsing on, so the outline swaps the whole chain at that depth.
#include "IDE.h"
#include "actionManager.h"
#include "benchWindow.h"
#include "global.h"
#include "layout.h"
#include "main.h"
#include "measure.h"
#include "menu.h"
#include "platform/workers.h"
#include "scintilla.h"
#include "toolkit/iup.h"
#include "toolkit/scintillaCodes.h"
#include "toolkit/scintillaElement.h"
#include "windowParts.h"
#include "wiring.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QTest>
#include <Qsci/qsciscintillabase.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

using bench::ms;

void idle()
{
    for (;;) {
        while (QCoreApplication::eventDispatcher()->processEvents(QEventLoop::AllEvents)) {
        }
        if (platform::workerCount() == 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    QCoreApplication::eventDispatcher()->processEvents(QEventLoop::AllEvents);
}

std::string nestedSource(int kind, int levels)
{
    std::string text;
    for (int i = 0; i < levels; ++i) {
        const std::string n = std::to_string(i);
        text += kind == 0   ? "struct S" + n + " {\n"
                : kind == 1 ? "void f" + n + "() {\n"
                            : "version(V" + n + "){ int v" + n + ";\n";
    }
    text += "int inner;\n";
    for (int i = 0; i < levels; ++i)
        text += "}\n";
    return text + "int after;\n";
}

constexpr int kChain = 200;

std::string chainSource(int levels)
{
    std::string text;
    for (int i = 0; i < levels; ++i)
        text += "struct S" + std::to_string(i) + " {\n";
    for (int i = 0; i < kChain; ++i)
        text += "struct C" + std::to_string(i) + " { ";
    text += "int c;";
    for (int i = 0; i < kChain; ++i)
        text += " }";
    text += "\n";
    for (int i = 0; i < levels; ++i)
        text += "}\n";
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    wireUpcalls();
    std::vector<int> depths;
    const bool chain = argc > 1 && std::string(argv[1]) == "--chain";
    for (int i = chain ? 2 : 1; i < argc; ++i)
        depths.push_back(std::atoi(argv[i]));
    if (depths.empty())
        depths = chain ? std::vector<int>{2900} : std::vector<int>{2000, 5000, 30000};
    const fs::path folder = bench::startBareWindow(argc, argv, "nesting", [] {
        settings.livelevel = 2;
        settings.parsertrigger = 0;
    });
    iup::SetGlobal("INPUTCALLBACKS", "YES");
    iup::SetFunction("GLOBALKEYPRESS_CB", globalKeyPress_cb);
    idle();
    iup::ScopedResponder yes([](const iup::PopupRequest&) {
        iup::PopupAnswer a;
        a.button = 1;
        return a;
    });

    if (chain) {
        settings.livelevel = 1;
        std::printf("%-10s %7s %10s %10s %10s %10s\n", "kind", "levels", "open ms", "edit ms",
                    "items", "close ms");
        for (int levels : depths) {
            const std::string path = (folder / ("chain" + std::to_string(levels) + ".d")).string();
            std::ofstream(path, std::ios::binary) << chainSource(levels);
            auto t = Clock::now();
            if (!openFile(path, -1)) return 1;
            idle();
            const double open = ms(t);
            iup::Ihandle* sci = getActiveDocument()->getIupScintilla();
            iup::ScintillaSendMessage(sci, Sci::SCI_GOTOLINE, static_cast<std::uintptr_t>(levels));
            iup::ScintillaSendMessage(sci, Sci::SCI_LINEEND);
            QWidget* w = iup::scintillaWidget(sci);
            w->setFocus();
            t = Clock::now();
            QTest::keyClick(w, Qt::Key_Space);
            idle();
            const double edit = ms(t);
            // The outline still holds every struct: the chain went and came back.
            const int items = iup::GetInt(outlineView->getActiveTree(), "COUNT");
            t = Clock::now();
            closeAllDocuments();
            idle();
            std::printf("%-10s %7d %10.1f %10.1f %10d %10.1f\n", "chain", levels, open, edit, items,
                        ms(t));
            std::fflush(stdout);
        }
        depths.clear();
    }
    if (!depths.empty())
        std::printf("%-10s %7s %10s %10s %10s %10s %10s %10s\n", "kind", "levels", "open ms",
                    "key ms", "enter ms", "deep ms", "save ms", "close ms");
    const char* kinds[] = {"struct", "function", "version"};
    for (int kind = 0; kind < 3; ++kind) {
        for (int levels : depths) {
            const std::string path =
                (folder / (std::string(kinds[kind]) + std::to_string(levels) + ".d")).string();
            std::ofstream(path, std::ios::binary) << nestedSource(kind, levels);
            auto t = Clock::now();
            if (!openFile(path, -1)) return 1;
            idle();
            const double open = ms(t);
            iup::Ihandle* sci = getActiveDocument()->getIupScintilla();
            iup::ScintillaSendMessage(sci, Sci::SCI_GOTOPOS, 0);
            QWidget* w = iup::scintillaWidget(sci);
            w->setFocus();
            t = Clock::now();
            QTest::keyClick(w, Qt::Key_X);
            idle();
            const double key = ms(t);
            t = Clock::now();
            QTest::keyClick(w, Qt::Key_Return);
            idle();
            const double enter = ms(t);
            const int line = std::min(levels / 2, 2000);
            iup::ScintillaSendMessage(sci, Sci::SCI_GOTOLINE, static_cast<std::uintptr_t>(line));
            iup::ScintillaSendMessage(sci, Sci::SCI_LINEEND);
            t = Clock::now();
            QTest::keyClick(w, Qt::Key_Space);
            idle();
            const double deep = ms(t);
            t = Clock::now();
            saveFile_cb(nullptr);
            idle();
            const double save = ms(t);
            t = Clock::now();
            closeAllDocuments();
            idle();
            std::printf("%-10s %7d %10.1f %10.1f %10.1f %10.1f %10.1f %10.1f\n", kinds[kind],
                        levels, open, key, enter, deep, save, ms(t));
            std::fflush(stdout);
        }
    }

    iup::SetFunction("GLOBALKEYPRESS_CB", iup::Callback{});
    layout::destroyLayout();
    iup::Destroy(mainDialog);
    iup::Close();
    platform::joinWorkers();
    fs::remove_all(folder);
    return 0;
}
