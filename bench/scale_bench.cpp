// Big files, long program output, many tabs and Replace All in the real main
// window (headless unless a display is asked for). Each case runs in a
// process of its own, so memory and state never carry over.
//
//   scale_bench [--quick] [--runs N] [--file D_SOURCE] [CASE...]
//          cases: open sizes output xterm run endless key keyoutline tabs replace
//
// open     a 10 MB D source opened until the window is idle; memory: the
//          process before and after (RSS), its peak while opening, the heap
//          it took, the syntax tree of the text alone and the outline's share
//          (--file: that file)
// sizes    the same for 1, 3, 5, 7, 10 and 14 MB
// output   100,000 program lines posted to the output pane as the run worker
//          does; the longest stall of the event loop while they arrive, and
//          the time from the last to idle (every line wrapped)
// xterm    the same lines printed by an xterm, for the comparison (needs a
//          display: DISPLAY=:N)
// run      Compile & Run (ldc2) of a program printing 100,000 lines
// endless  Compile & Run of a program that prints without end, for 20 s
//          (5 s --quick): memory each second, the longest stall, the lines
//          dropped, and how long the end of the program takes
// key      200 characters typed at the end of a 10 MB file (--file: that
//          file), through the window's key hook as at start-up
// keyoutline  the same with the outline in view
// tabs     10, 20, 40 and 80 documents of 20 KB opened, then closed
// replace  Replace All of 300 matches in 10 MB, then one undo
//
// The D text is the installed druntime and Phobos modules one after another
// (the open case takes --file instead when given).
// Times are wall clock (tabs, output and replace: the best of --runs, 3 by
// default); "cpu" is this process's CPU time.
#include "actionManager.h"
#include "benchWindow.h"
#include "completionEditor.h"
#include "corpusText.h"
#include "dialogs/searchDlg.h"
#include "global.h"
#include "images/imageData.h"
#include "layout.h"
#include "layouts/messagePanel.h"
#include "layouts/outlinePanel.h"
#include "main.h"
#include "measure.h"
#include "menu.h"
#include "navcache.h"
#include "parser/ast.h"
#include "platform/process.h"
#include "platform/workers.h"
#include "scintilla.h"
#include "toolkit/iup.h"
#include "toolkit/scintillaElement.h"
#include "wiring.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <Qsci/qsciscintillabase.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <malloc.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using SB = QsciScintillaBase;

namespace {

using bench::cpuMs;
using bench::ms;

using bench::settle;
using bench::startWindow;
using bench::stopWindow;

// The longest turn of the event loop while it runs: a 10 ms timer notes the
// gap between its ticks.
class StallWatch
{
public:
    StallWatch()
    {
        QObject::connect(&timer_, &QTimer::timeout,
                         [this] { longest_ = std::max(longest_, beat_.restart()); });
    }
    void start()
    {
        beat_.start();
        timer_.start(10);
    }
    void stop() { timer_.stop(); }
    long long longest() const { return longest_; }

private:
    QElapsedTimer beat_;
    qint64 longest_ = 0;
    QTimer timer_;
};

bool quick = false;
int runs = 3;          // the cheaper cases keep their best of this many
std::string givenFile; // --file: the open case opens this file instead
const fs::path corpusRoot = "/usr/lib/ldc/x86_64-linux-gnu/include/d";

long statusKb(const char* field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::size_t n = std::strlen(field);
    while (std::getline(in, line))
        if (line.compare(0, n, field) == 0) return std::atol(line.c_str() + n);
    return 0;
}

long rssKb()
{
    return statusKb("VmRSS:");
}

// The peak RSS since the last resetPeak (the process's own peak where the
// kernel cannot reset it).
long peakKb()
{
    return statusKb("VmHWM:");
}

void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

double heapMb()
{
    const auto m = mallinfo2();
    return static_cast<double>(m.uordblks + m.hblkhd) / (1 << 20);
}

std::string corpusText(std::size_t size)
{
    std::string text = ::corpusText(corpusRoot, size);
    // A whole last line.
    if (auto nl = text.rfind('\n'); nl != std::string::npos) text.resize(nl + 1);
    return text;
}

fs::path folder;

std::string writeFile(const std::string& name, const std::string& bytes)
{
    const fs::path p = folder / name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p.string();
}

// Runs the event loop until nothing is left to do, then paints the window.
// Boxes are answered "OK" and counted.
int boxes = 0;
iup::ScopedResponder* responder = nullptr;
void answerBoxes()
{
    static iup::ScopedResponder r([](const iup::PopupRequest&) {
        ++boxes;
        iup::PopupAnswer a;
        a.button = 1;
        return a;
    });
    responder = &r;
}

CScintilla* documentOf(const std::string& path)
{
    auto it = openDocuments.find(documentKey(path));
    return it == openDocuments.end() ? nullptr : it->second.get();
}

int outlineItems(const std::string& path)
{
    iup::Ihandle* tree = outlineView ? outlineView->getTree(path) : nullptr;
    return tree ? iup::GetInt(tree, "COUNT") : 0;
}

// ---- cases -----------------------------------------------------------------------------------

// The D text of a case: --file, else the library sources up to the size.
std::string openText(std::size_t mb);

void openCase(std::size_t mb, bool header)
{
    const std::string text = openText(mb);
    if (!givenFile.empty()) mb = text.size() >> 20;
    const std::string path = writeFile("open.d", text);
    if (header)
        std::printf("%-6s %9s %9s %8s %9s %9s %9s %9s %9s %9s\n", "size", "open (ms)", "cpu (ms)",
                    "items", "RSS0 (MB)", "RSS (MB)", "peak (MB)", "heap+", "tree", "outline");
    malloc_trim(0);
    resetPeak();
    const long rss0 = rssKb();
    const double heap0 = heapMb();
    const double cpu0 = cpuMs();
    const auto t0 = Clock::now();
    if (!openFile(path, -1)) {
        std::printf("%s did not open\n", path.c_str());
        return;
    }
    settle();
    const double wall = ms(Clock::now() - t0);
    const double cpu = cpuMs() - cpu0;
    const long rss1 = rssKb();
    const long peak = peakKb();
    const double heap1 = heapMb();
    const int items = outlineItems(path);
    // The outline's own share: its tree taken away and made again.
    iup::Ihandle* tree = outlineView->getTree(path);
    double outlineMb = 0;
    if (tree) {
        auto module = cachedParseTree(path);
        const double before = heapMb();
        outlineView->cleanTree(path, false);
        settle();
        outlineMb = before - heapMb();
        outlineView->createTree(module);
        settle();
    }
    // The engine's share: the syntax tree of the same text made again.
    const double beforeParse = heapMb();
    auto again = outlineView->parserText(text);
    const double treeMb = heapMb() - beforeParse;
    again.reset();
    std::printf("%3zu MB %9.0f %9.0f %8d %9.0f %9.0f %9.0f %9.0f %9.0f %9.0f\n", mb, wall, cpu,
                items, rss0 / 1024.0, rss1 / 1024.0, peak / 1024.0, heap1 - heap0, treeMb,
                outlineMb);
}

// Lines posted one by one from a worker, as the run worker does; a 10 ms
// heartbeat measures how long the window went without an event-loop turn.
[[gnu::noinline]] void outputCase()
{
    const int lines = quick ? 10000 : 100000;
    iup::Ihandle* pane = mainMessagePanel->getOutputPanelHandle();
    struct Figures
    {
        double toShown = 1e30, shownAfterPosts = 0, idleAfterPosts = 0;
        qint64 stall = 0;
    } best;
    for (int r = 0; r < runs; ++r) {
        iup::ScintillaSetText(pane, "");
        settle();
        StallWatch stalls;
        const iup::Ref ref = iup::refOf(pane);
        bool posted = false;
        Clock::time_point postedAt;
        const auto t0 = Clock::now();
        std::thread worker([&] {
            for (int i = 0; i < lines; ++i)
                iup::PostMessage(ref,
                                 ("line " + std::to_string(i) + " of the program's output").c_str(),
                                 0, 0, nullptr);
            iup::PostMessage(ref, "\nExit Code = 0", 0, 0, nullptr);
            iup::PostMessage(ref, "", 2, 0, nullptr);
            iup::PostToGui([&] {
                postedAt = Clock::now();
                posted = true;
            });
        });
        stalls.start();
        // Shown: the last line is in and the window painted; idle: the
        // engine has also wrapped every line in the background.
        while (!posted || iup::GetInt(pane, "LINECOUNT") < lines + 2)
            iup::LoopStepWait();
        iup::widgetOf(mainDialog)->repaint();
        const auto shown = Clock::now();
        settle();
        const auto idle = Clock::now();
        stalls.stop();
        worker.join();
        if (ms(shown - t0) < best.toShown)
            best = {ms(shown - t0), ms(shown - postedAt), ms(idle - postedAt), stalls.longest()};
    }
    std::printf("%d lines: shown %.0f ms after the first post, %.0f ms after the last; "
                "wrapped in the background %.0f ms after the last; longest stall %lld ms; "
                "%d lines in the pane\n",
                lines, best.toShown, best.shownAfterPosts, best.idleAfterPosts,
                static_cast<long long>(best.stall), iup::GetInt(pane, "LINECOUNT"));
}

void runCase()
{
    const int lines = quick ? 10000 : 100000;
    const std::string path =
        writeFile("printer.d", "import std.stdio;\nvoid main()\n{\n    foreach (i; 0 .. " +
                                   std::to_string(lines) +
                                   ")\n        writeln(\"line \", i, \" of the program's "
                                   "output\");\n}\n");
    // The same compile and run without the window, for the program's own time.
    const auto c0 = Clock::now();
    const std::string cmd =
        "cd " + folder.string() + " && ldc2 printer.d -of=alone && ./alone > /dev/null";
    if (std::system(cmd.c_str()) != 0) {
        std::printf("ldc2 failed\n");
        return;
    }
    const double alone = ms(Clock::now() - c0);

    if (!openFile(path, -1)) return;
    settle();
    iup::Ihandle* pane = mainMessagePanel->getOutputPanelHandle();
    StallWatch stalls;
    const auto t0 = Clock::now();
    stalls.start();
    compileRun_cb(nullptr);
    // Done when the program's last line is in.
    const std::string lastLine = "line " + std::to_string(lines - 1) + " of the program's output";
    auto done = [&] {
        const int n = iup::GetInt(pane, "LINECOUNT");
        if (n <= lines) return false;
        for (int i = n - 1; i >= std::max(0, n - 8); --i)
            if (iup::GetAttributeId(pane, "LINE", i).find(lastLine) != std::string::npos)
                return true;
        return false;
    };
    const auto limit = Clock::now() + std::chrono::minutes(20);
    while (!done() && Clock::now() < limit)
        iup::LoopStepWait();
    iup::widgetOf(mainDialog)->repaint();
    const double shown = ms(Clock::now() - t0);
    settle();
    const double idle = ms(Clock::now() - t0);
    stalls.stop();
    std::printf("Compile & Run of %d lines: shown %.0f ms after the start (the same compile and "
                "run alone: %.0f ms, so %.0f ms more); wrapped in the background at %.0f ms; "
                "longest stall %lld ms; %d lines in the pane\n",
                lines, shown, alone, shown - alone, idle, stalls.longest(),
                iup::GetInt(pane, "LINECOUNT"));
}

void endlessCase()
{
    const int seconds = quick ? 5 : 20;
    const std::string path = writeFile(
        "endless.d", "import std.stdio;\nvoid main()\n{\n    for (ulong i = 0;; ++i)\n"
                     "        writeln(\"line \", i, \" of a program that never stops\");\n}\n");
    if (!openFile(path, -1)) return;
    settle();
    iup::Ihandle* pane = mainMessagePanel->getOutputPanelHandle();
    StallWatch stalls;
    const long rss0 = rssKb();
    compileRun_cb(nullptr);
    // The compile first: the stalls count from the program's first line on.
    const auto compileLimit = Clock::now() + std::chrono::minutes(2);
    while (iup::GetAttributeId(pane, "LINE", 0).find("line ") == std::string::npos &&
           iup::GetAttributeId(pane, "LINE", 0).find("dropped") == std::string::npos &&
           Clock::now() < compileLimit)
        iup::LoopStepWait();
    stalls.start();
    std::string samples;
    long peak = 0;
    for (int s = 1; s <= seconds; ++s) {
        const auto until = Clock::now() + std::chrono::seconds(1);
        while (Clock::now() < until)
            iup::LoopStepWait();
        const long rss = rssKb();
        peak = std::max(peak, rss);
        samples += (samples.empty() ? "" : " ") + std::to_string(rss / 1024);
    }
    stalls.stop();
    const std::string head = iup::GetAttributeId(pane, "LINE", 0);
    const int lines = iup::GetInt(pane, "LINECOUNT");
    const auto t0 = Clock::now();
    platform::endChildProcesses();
    platform::joinWorkers();
    platform::resumeChildProcesses();
    const double ended = ms(Clock::now() - t0);
    std::printf("Endless output for %d s: RSS before %ld MB, each second %s MB, peak %ld MB; "
                "longest stall %lld ms; pane %d lines, headed \"%s\"; the program and its "
                "worker ended in %.0f ms\n",
                seconds, rss0 / 1024, samples.c_str(), peak / 1024, stalls.longest(), lines,
                head.c_str(), ended);
}

std::string openText(std::size_t mb)
{
    if (givenFile.empty()) return corpusText(mb << 20);
    std::ifstream in(givenFile, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

struct KeyFigures
{
    double worst = 0, sumWall = 0, sumCpu = 0;
};

// The keys alone (a profiler can collect this function only:
// --toggle-collect=*typeKeys*).
[[gnu::noinline]] KeyFigures typeKeys(QsciScintillaBase* editor, int keys)
{
    KeyFigures f;
    // Code that the live outline parses at every key; names too short to
    // open a completion list (a list cannot be placed on the offscreen
    // screen).
    const std::string typed = "int a = 1; b = a + 2;\n";
    for (int i = 0; i < keys; ++i) {
        const double c0 = cpuMs();
        const auto t0 = Clock::now();
        const char c = typed[static_cast<std::size_t>(i) % typed.size()];
        if (c == '\n')
            QTest::keyClick(editor->viewport(), Qt::Key_Return);
        else
            QTest::keyClick(editor->viewport(), c);
        // What the key made dirty, painted (the next character waits for it).
        QCoreApplication::sendPostedEvents();
        QAbstractEventDispatcher::instance()->processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        const double wall = ms(Clock::now() - t0);
        f.sumWall += wall;
        f.sumCpu += cpuMs() - c0;
        f.worst = std::max(f.worst, wall);
    }
    return f;
}

void keyCase(bool outlineShown)
{
    const std::string path = writeFile("typing.d", openText(10));
    if (!openFile(path, -1)) return;
    settle();
    iup::Ihandle* sci = documentOf(path)->getIupScintilla();
    auto* editor = iup::scintillaWidget(sci);
    iup::ScintillaSendMessage(sci, SB::SCI_DOCUMENTEND);
    // The left panel shows the project tree at start; the outline in view
    // follows the typing.
    iup::SetInt(leftTabs, "VALUEPOS", outlineShown ? 1 : 0);
    iup::SetFocus(sci);
    settle();
    const int keys = quick ? 50 : 200;
    const KeyFigures f = typeKeys(editor, keys);
    settle();
    std::printf("%d keys at the end of 10 MB, outline %s: %.2f ms per key (cpu %.2f), worst "
                "%.1f ms\n",
                keys, outlineShown ? "shown" : "behind the project tree", f.sumWall / keys,
                f.sumCpu / keys, f.worst);
}

void tabsCase()
{
    const std::string text = corpusText(20u << 10);
    std::printf("%-6s %10s %10s\n", "docs", "open (ms)", "close (ms)");
    std::vector<int> counts = quick ? std::vector<int>{10, 20} : std::vector<int>{10, 20, 40, 80};
    for (int n : counts) {
        std::vector<std::string> paths;
        for (int i = 0; i < n; ++i)
            paths.push_back(writeFile("doc" + std::to_string(i) + ".d", text));
        double open = 1e30, close = 1e30;
        for (int r = 0; r < runs; ++r) {
            const auto t0 = Clock::now();
            // One after another, as a session or a multiple choice opens them.
            for (const auto& p : paths)
                openFile(p, -1);
            settle();
            open = std::min(open, ms(Clock::now() - t0));
            const auto t1 = Clock::now();
            closeAllDocuments(nullptr);
            settle();
            close = std::min(close, ms(Clock::now() - t1));
        }
        std::printf("%6d %10.0f %10.0f\n", n, open, close);
    }
}

void replaceCase()
{
    std::string text = corpusText(10u << 20);
    // 300 matches spread over the text, each at a line end.
    const int matches = 300;
    const std::string word = "kstBenchWord";
    std::size_t at = 0;
    for (int i = 0; i < matches; ++i) {
        at = text.find('\n', (text.size() / matches) * i + 1);
        if (at == std::string::npos) break;
        text.insert(at, " // " + word);
    }
    const std::string path = writeFile("replace.d", text);
    if (!openFile(path, -1)) return;
    settle();
    iup::Ihandle* sci = documentOf(path)->getIupScintilla();
    iup::ScintillaSendMessage(sci, SB::SCI_DOCUMENTSTART);
    searchBar->show();
    iup::SetAttribute(searchBar->findList, "VALUE", word.c_str());
    iup::SetAttribute(searchBar->replaceList, "VALUE", "kstReplaced");
    settle();
    const auto action = iup::GetCallback(searchBar->replaceAllButton, "FLAT_ACTION");
    double wall = 1e30, cpu = 1e30;
    int replaced = 0;
    bool oneUndo = true;
    for (int r = 0; r < runs; ++r) {
        iup::ScintillaSendMessage(sci, SB::SCI_DOCUMENTSTART);
        settle();
        const double c0 = cpuMs();
        const auto t0 = Clock::now();
        action.call<int(iup::Ihandle*)>(searchBar->replaceAllButton);
        settle();
        wall = std::min(wall, ms(Clock::now() - t0));
        cpu = std::min(cpu, cpuMs() - c0);
        const std::string after = iup::ScintillaGetText(sci);
        replaced = 0;
        for (std::size_t p = after.find("kstReplaced"); p != std::string::npos;
             p = after.find("kstReplaced", p + 1))
            ++replaced;
        iup::ScintillaSendMessage(sci, SB::SCI_UNDO);
        oneUndo = oneUndo && iup::ScintillaGetText(sci) == text;
        settle();
    }
    std::printf("Replace All of %d matches in 10 MB: %.0f ms (cpu %.0f), %d replaced, "
                "one undo restores the text: %s\n",
                matches, wall, cpu, replaced, oneUndo ? "yes" : "no");
}

// The output case's lines printed by an xterm on the display, for the
// comparison: the xterm's whole run, and its start and exit alone.
void xtermCase()
{
    const int lines = quick ? 10000 : 100000;
    if (!std::getenv("DISPLAY") || std::system("command -v xterm > /dev/null") != 0) {
        std::printf("xterm: skipped (it needs DISPLAY and an xterm)\n");
        return;
    }
    const std::string script =
        writeFile("lines.awk", "BEGIN { for (i = 0; i < " + std::to_string(lines) +
                                   "; ++i) print \"line \" i \" of the program's output\" }\n");
    auto best = [](const std::string& cmd) {
        double t = 1e30;
        for (int r = 0; r < runs; ++r) {
            const auto t0 = Clock::now();
            if (std::system(cmd.c_str()) != 0) return -1.0;
            t = std::min(t, ms(Clock::now() - t0));
        }
        return t;
    };
    const double run = best("xterm -e awk -f " + script);
    const double alone = best("xterm -e true");
    std::printf("xterm printing %d lines: %.0f ms (its start and exit alone: %.0f ms)\n", lines,
                run, alone);
}

int runCaseHere(const std::string& name, int& argc, char** argv)
{
    char tmpl[] = "/tmp/kst-scalebench-XXXXXX";
    folder = ::mkdtemp(tmpl);
    if (name == "xterm") {
        xtermCase();
        fs::remove_all(folder);
        return 0;
    }
    startWindow(argc, argv);
    answerBoxes();
    if (name == "open") {
        openCase(10, true);
    } else if (name.rfind("size", 0) == 0) {
        openCase(std::strtoul(name.c_str() + 4, nullptr, 10), name == "size1");
    } else if (name == "output") {
        outputCase();
    } else if (name == "run") {
        runCase();
    } else if (name == "endless") {
        endlessCase();
    } else if (name == "key") {
        keyCase(false);
    } else if (name == "keyoutline") {
        keyCase(true);
    } else if (name == "tabs") {
        tabsCase();
    } else if (name == "replace") {
        replaceCase();
    } else {
        std::fprintf(stderr, "unknown case %s\n", name.c_str());
        return 2;
    }
    std::fflush(stdout);
    closeAllDocuments(nullptr);
    stopWindow();
    fs::remove_all(folder);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    wireUpcalls();
    std::vector<std::string> cases;
    bool child = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--quick")
            quick = true;
        else if (a == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (a == "--file" && i + 1 < argc)
            givenFile = argv[++i];
        else if (a == "--child")
            child = true;
        else
            cases.push_back(a);
    }
    if (child) return runCaseHere(cases.at(0), argc, argv);
    if (cases.empty())
        cases = {"open",    "sizes", "output",     "xterm", "run",
                 "endless", "key",   "keyoutline", "tabs",  "replace"};
    int failed = 0;
    for (const auto& c : cases) {
        std::vector<std::string> children{c};
        if (c == "sizes")
            children = quick ? std::vector<std::string>{"size1", "size3"}
                             : std::vector<std::string>{"size1", "size3",  "size5",
                                                        "size7", "size10", "size14"};
        if (c == "open" || c == "sizes") std::printf("-- %s\n", c.c_str());
        for (const auto& r : children) {
            std::vector<std::string> args{"--child", r};
            if (quick) args.push_back("--quick");
            args.insert(args.end(), {"--runs", std::to_string(runs)});
            if (!givenFile.empty()) args.insert(args.end(), {"--file", givenFile});
            if (!bench::runInChild(r, args)) ++failed;
        }
    }
    return failed ? 1 : 0;
}
