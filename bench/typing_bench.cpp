// Typing with completion on, in the real main window (headless unless a display is asked
// for), and the completion engine's own time.
//
//   typing_bench [--quick] [CASE...]      cases: type engine
//
// type     200 characters of code typed at the end of a 10 MB D file (the installed
//          druntime and Phobos modules one after another, so its imports reach most of
//          them) with completion on, each key's list worker collected before the next:
//          CPU per key, completion requests, and the resolver's file-system calls per
//          request once the imports were walked once
// engine   the lookups of a few typical requests (a module's member list, a prefix over
//          the imports, a call tip) over Phobos, computed on this thread: time per request
//
// Each case runs in a process of its own. "cpu" is this process's CPU time (all threads).
#include "actionManager.h"
#include "benchWindow.h"
#include "completionEditor.h"
#include "corpusText.h"
#include "global.h"
#include "images/imageData.h"
#include "layout.h"
#include "layouts/messagePanel.h"
#include "layouts/outlinePanel.h"
#include "main.h"
#include "measure.h"
#include "navcache.h"
#include "parser/autocompletionD.h"
#include "scintilla.h"
#include "toolkit/iup.h"
#include "toolkit/scintillaElement.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QTest>
#include <QWidget>
#include <Qsci/qsciscintillabase.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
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

bool quick = false;
const fs::path corpusRoot = "/usr/lib/ldc/x86_64-linux-gnu/include/d";
fs::path folder;

std::string writeFile(const std::string& name, const std::string& bytes)
{
    const fs::path p = folder / name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p.string();
}

bool collected()
{
    return !showListThread() && !callTipThread() &&
           iup::GetAttribute(autocompleteTimer, "RUN") == "NO";
}

void typeCase()
{
    // The compiler's own import paths, whatever the focus found.
    settings.enableparser = "ON";
    settings.completeatbackthread = "ON";
    const std::string path = writeFile("typing.d", corpusText(corpusRoot, 10u << 20));
    if (!openFile(path, -1)) return;
    settle();
    CScintilla* doc = getActiveDocument();
    iup::Ihandle* sci = doc->getIupScintilla();
    auto* editor = iup::scintillaWidget(sci);
    iup::ScintillaSendMessage(sci, SB::SCI_DOCUMENTEND);
    iup::SetFocus(sci);
    settle();
    lookupSettings().importPaths = {corpusRoot.string()};
    // Words long enough to ask for a list at every letter from the third on.
    const std::string typed = "auto total = format(counter) ~ value;\n";
    const int keys = quick ? 50 : 200;
    // The first request walks every import once; it is timed apart.
    auto typeKey = [&](char c) {
        if (c == '\n')
            QTest::keyClick(editor->viewport(), Qt::Key_Return);
        else
            QTest::keyClick(editor->viewport(), c);
        const auto end = Clock::now() + std::chrono::seconds(60);
        while (!collected() && Clock::now() < end) {
            QCoreApplication::sendPostedEvents();
            QAbstractEventDispatcher::instance()->processEvents(QEventLoop::AllEvents);
            if (!collected()) QTest::qWait(1);
        }
        if (iup::ScintillaSendMessage(sci, SB::SCI_AUTOCACTIVE))
            iup::ScintillaSendMessage(sci, SB::SCI_AUTOCCANCEL);
    };
    const double firstCpu = cpuMs();
    const auto firstWall = Clock::now();
    for (char c : std::string("aut"))
        typeKey(c);
    const double firstMs = ms(Clock::now() - firstWall), firstCpuMs = cpuMs() - firstCpu;
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(editor->viewport(), Qt::Key_Backspace);
    settle();

    const std::uint64_t calls0 = resolverFileSystemCalls();
    const std::uint64_t requests0 = completionRequestCount();
    const double c0 = cpuMs();
    const auto t0 = Clock::now();
    for (int i = 0; i < keys; ++i)
        typeKey(typed[static_cast<std::size_t>(i) % typed.size()]);
    const double wall = ms(Clock::now() - t0), cpu = cpuMs() - c0;
    const auto requests = completionRequestCount() - requests0;
    const auto calls = resolverFileSystemCalls() - calls0;
    std::printf("first list (every import walked): %.0f ms (cpu %.0f)\n", firstMs, firstCpuMs);
    std::printf("%d keys at the end of 10 MB with completion: %.2f ms per key (cpu %.2f), "
                "%llu requests, %.1f file-system calls per request (%llu)\n",
                keys, wall / keys, cpu / keys, static_cast<unsigned long long>(requests),
                requests ? static_cast<double>(calls) / static_cast<double>(requests) : 0.0,
                static_cast<unsigned long long>(calls));
}

void engineCase()
{
    lookupSettings().importPaths = {corpusRoot.string()};
    const std::string text = "module app;\nimport std.algorithm, std.stdio, std.range, "
                             "std.string, std.conv;\nvoid main()\n{\n    int count;\n\n}\n";
    const std::string path = writeFile("app.d", text);
    CASTtree tree = parseModuleFile(path, true);
    if (!tree) return;
    struct Request
    {
        std::vector<std::string> parts;
        bool member, tip;
    } requests[] = {
        {{"std", "algorithm", ""}, true, false}, // "std.algorithm."
        {{"wri"}, false, false},                 // a prefix over every import
        {{"format"}, false, true},               // "format("
        {{"std", "string", "str"}, false, false},
    };
    auto once = [&] {
        for (const auto& r : requests) {
            LookupPins pins;
            currentListRequest() = {tree.get(), 6};
            completeList().clear();
            CNode start = scopeNodeAtLine(tree.get(), 6);
            std::string result = analyseWordChain(start, r.parts, 6, r.member, r.tip, true);
            if (!completeList().empty()) result += buildListText();
        }
    };
    once(); // the modules parsed
    const int rounds = quick ? 10 : 50;
    const std::uint64_t calls0 = resolverFileSystemCalls();
    const auto t0 = Clock::now();
    for (int i = 0; i < rounds; ++i)
        once();
    const double each = ms(Clock::now() - t0) / (rounds * std::size(requests));
    std::printf("completion engine: %.2f ms per request, %.1f file-system calls per request\n",
                each,
                static_cast<double>(resolverFileSystemCalls() - calls0) /
                    static_cast<double>(rounds * std::size(requests)));
}

int runCaseHere(const std::string& name, int& argc, char** argv)
{
    char tmpl[] = "/tmp/kst-typingbench-XXXXXX";
    folder = ::mkdtemp(tmpl);
    int status = 0;
    if (name == "engine") {
        engineCase();
    } else if (name == "type") {
        startWindow(argc, argv);
        static iup::ScopedResponder r([](const iup::PopupRequest&) {
            iup::PopupAnswer a;
            a.button = 1;
            return a;
        });
        typeCase();
        std::fflush(stdout);
        closeAllDocuments(nullptr);
        stopWindow();
    } else {
        std::fprintf(stderr, "unknown case %s\n", name.c_str());
        status = 2;
    }
    std::fflush(stdout);
    fs::remove_all(folder);
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> cases;
    bool child = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--quick")
            quick = true;
        else if (a == "--child")
            child = true;
        else
            cases.push_back(a);
    }
    if (child) return runCaseHere(cases.at(0), argc, argv);
    if (cases.empty()) cases = {"engine", "type"};
    int failed = 0;
    for (const auto& c : cases) {
        std::vector<std::string> args{"--child", c};
        if (quick) args.push_back("--quick");
        if (!bench::runInChild(c, args)) ++failed;
    }
    return failed ? 1 : 0;
}
