// Parse speed and memory of the D engine over the installed druntime and Phobos, with
// ctags on the same files in the same run as the yardstick.
//
//   parse_corpus [--runs N] [ROOT]
//
// Speed: the best of N passes, one core, each file scanned and parsed and its tree
// dropped; once with the texts already in memory, once reading each file from disk as
// ctags must (the ratio to ctags uses that one). Figures are CPU time, wall time beside. Memory:
// every heap block is counted (its usable size) by the replaced global allocator, so "trees" is the
// heap that all the corpus' trees hold at once, and "peak" the most the heap held while one file
// was parsed.
#include <parser/parser.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include <malloc.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

// Process-wide heap counters. Only the main thread turns counting on and off, and only
// between passes, so the timed passes run on the plain allocator; a block freed while
// counting that was taken before is counted out, which can only make the figures smaller.
namespace heap {
std::atomic<bool> counting{false};
std::atomic<int64_t> live{0};
std::atomic<int64_t> peak{0};

void* take(size_t n)
{
    void* p = std::malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    if (counting.load(std::memory_order_relaxed)) {
        const auto size = static_cast<int64_t>(malloc_usable_size(p));
        const int64_t now = live.fetch_add(size, std::memory_order_relaxed) + size;
        int64_t top = peak.load(std::memory_order_relaxed);
        while (now > top && !peak.compare_exchange_weak(top, now, std::memory_order_relaxed)) {
        }
    }
    return p;
}

void give(void* p) noexcept
{
    if (!p) return;
    if (counting.load(std::memory_order_relaxed))
        live.fetch_sub(static_cast<int64_t>(malloc_usable_size(p)), std::memory_order_relaxed);
    std::free(p);
}

void resetPeak()
{
    peak.store(live.load(std::memory_order_relaxed), std::memory_order_relaxed);
}
} // namespace heap

void* operator new(size_t n)
{
    return heap::take(n);
}
void* operator new[](size_t n)
{
    return heap::take(n);
}
void operator delete(void* p) noexcept
{
    heap::give(p);
}
void operator delete[](void* p) noexcept
{
    heap::give(p);
}
void operator delete(void* p, size_t) noexcept
{
    heap::give(p);
}
void operator delete[](void* p, size_t) noexcept
{
    heap::give(p);
}

namespace {

using Clock = std::chrono::steady_clock;

struct Source
{
    std::string path;
    std::string text;
};

std::string readAll(const std::string& path)
{
    std::ifstream f(path, std::ios::binary | std::ios::ate);
    std::string text(static_cast<size_t>(std::max<std::streamoff>(f.tellg(), 0)), '\0');
    f.seekg(0);
    f.read(text.data(), static_cast<std::streamsize>(text.size()));
    return text;
}

std::vector<Source> listCorpus(const fs::path& root)
{
    std::vector<Source> files;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        const auto ext = e.path().extension();
        if (e.is_regular_file() && (ext == ".d" || ext == ".di"))
            files.push_back({e.path().string(), {}});
    }
    std::sort(files.begin(), files.end(),
              [](const Source& a, const Source& b) { return a.path < b.path; });
    for (auto& f : files)
        f.text = readAll(f.path);
    return files;
}

std::unique_ptr<CASTnode> parseOne(const std::string& text, const std::string& path)
{
    CParser parser;
    if (!parser.updateTokens(scanner::scan(text))) return nullptr;
    return parser.parse(path);
}

size_t countNodes(const CASTnode& root)
{
    size_t n = 0;
    std::vector<const CASTnode*> todo{&root};
    while (!todo.empty()) {
        const CASTnode* node = todo.back();
        todo.pop_back();
        ++n;
        for (const auto& c : node->children)
            todo.push_back(c.get());
    }
    return n;
}

double cpuNow()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Best wall and best CPU seconds of a pass. The targets use CPU time: other work on a
// busy machine stretches the wall time of both sides, and not alike.
struct Timing
{
    double wall = 1e30;
    double cpu = 1e30;
    void add(double w, double c)
    {
        wall = std::min(wall, w);
        cpu = std::min(cpu, c);
    }
};

template <class F> Timing best(int runs, F&& pass)
{
    Timing t;
    for (int i = 0; i < runs; ++i) {
        const auto w0 = Clock::now();
        const double c0 = cpuNow();
        pass();
        t.add(std::chrono::duration<double>(Clock::now() - w0).count(), cpuNow() - c0);
    }
    return t;
}

// One ctags run over the folder, adding its wall and CPU time; false when it cannot run.
bool timeCtags(const std::string& ctags, const std::string& root, const std::string& tags,
               Timing& t)
{
    std::vector<std::string> args{ctags, "-R", "--languages=D", "-f", tags, root};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const auto w0 = Clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, ctags.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    auto secs = [](const timeval& v) {
        return static_cast<double>(v.tv_sec) + static_cast<double>(v.tv_usec) / 1e6;
    };
    t.add(std::chrono::duration<double>(Clock::now() - w0).count(),
          secs(usage.ru_utime) + secs(usage.ru_stime));
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    int runs = 5;
    std::string root = KESTRUNE_DRUNTIME_DIR;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else
            root = a;
    }

    // The loop guard must stay silent over the corpus; count what it says.
    struct Sink : EngineMessageSink
    {
        std::atomic<int> count{0};
        void show(const EngineMessage& m) override
        {
            ++count;
            std::cerr << "engine message: " << m.title << ": " << m.text << '\n';
        }
    };
    auto sink = std::make_shared<Sink>();
    setEngineMessageSink(sink);

    std::vector<Source> files = listCorpus(root);
    size_t bytes = 0;
    for (const auto& f : files)
        bytes += f.text.size();
    const double mb = static_cast<double>(bytes) / 1e6;
    std::printf("corpus: %zu files, %.2f MB under %s\n", files.size(), mb, root.c_str());
    if (files.empty()) return 1;

    // Warm the caches (and the page cache for the disk passes and ctags).
    size_t openRoots = 0;
    for (const auto& f : files)
        if (auto t = parseOne(f.text, f.path); !t || t->endLineNumber != kRootClosedTail)
            ++openRoots;

    const Timing scanOnly = best(runs, [&] {
        for (const auto& f : files)
            scanner::scan(f.text);
    });
    const Timing inMemory = best(runs, [&] {
        for (const auto& f : files)
            parseOne(f.text, f.path);
    });
    const Timing fromDisk = best(runs, [&] {
        for (const auto& f : files)
            parseFile(f.path); // as the IDE reads a module that is not open
    });

    // Memory: every tree kept at once; the peak while each one is made.
    heap::counting = true;
    size_t nodes = 0;
    int64_t peakOne = 0;
    std::vector<std::unique_ptr<CASTnode>> trees;
    trees.reserve(files.size());
    const int64_t afterReserve = heap::live.load();
    for (const auto& f : files) {
        const int64_t start = heap::live.load();
        heap::resetPeak();
        trees.push_back(parseOne(f.text, f.path));
        peakOne = std::max(peakOne, heap::peak.load() - start);
        if (trees.back()) nodes += countNodes(*trees.back());
    }
    const auto treeBytes = static_cast<double>(heap::live.load() - afterReserve);
    heap::counting = false;
    trees.clear();

    Timing ctagsTime;
    bool ctagsRan = false;
    const std::string ctags = KESTRUNE_CTAGS;
    if (!ctags.empty()) {
        const std::string tags =
            (fs::temp_directory_path() / ("kestrune-bench-tags-" + std::to_string(::getpid())))
                .string();
        for (int i = 0; i < runs; ++i)
            ctagsRan = timeCtags(ctags, root, tags, ctagsTime) || ctagsRan;
        std::error_code ec;
        fs::remove(tags, ec);
    }

    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);

    auto line = [&](const char* what, const Timing& t) {
        std::printf("%-24s %.3f s CPU, %6.1f MB/s (wall %.3f s, %6.1f MB/s)\n", what, t.cpu,
                    mb / t.cpu, t.wall, mb / t.wall);
    };
    const double treeRatio = treeBytes / static_cast<double>(bytes);
    line("scan only:", scanOnly);
    line("scan + parse:", inMemory);
    line("read + scan + parse:", fromDisk);
    std::printf("trees of all files:      %.1f MB heap, %.2f x source, %zu nodes\n",
                treeBytes / 1e6, treeRatio, nodes);
    std::printf("peak heap for one file:  %.1f MB (tokens and tree)\n",
                static_cast<double>(peakOne) / 1e6);
    std::printf("peak resident size:      %.1f MB (whole run, corpus texts included)\n",
                ru.ru_maxrss / 1024.0);
    std::printf("roots left open:         %zu; engine messages: %d\n", openRoots,
                sink->count.load());
    bool ok = mb / inMemory.cpu >= 100 && treeRatio <= 5 && sink->count.load() == 0;
    if (ctagsRan) {
        line("ctags -R --languages=D:", ctagsTime);
        const double ratio = ctagsTime.cpu / fromDisk.cpu;
        std::printf("read + scan + parse is %.2f x the speed of ctags (CPU; wall %.2f x)\n", ratio,
                    ctagsTime.wall / fromDisk.wall);
        ok = ok && ratio >= 2;
    } else {
        std::printf("ctags: not run (%s)\n", ctags.empty() ? "not found" : "failed");
    }
    std::printf("targets (>= 100 MB/s, trees <= 5 x source, >= 2 x ctags, no message): %s\n",
                ok ? "met" : "MISSED");
    return ok ? 0 : 1;
}
