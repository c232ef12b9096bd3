#include "platform/workers.h"

#include "platform/guarded.h"

#include <atomic>
#include <list>
#include <memory>
#include <thread>
#include <utility>

namespace platform {

namespace {

struct Worker
{
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
};

// Joins the workers that have finished, so a long session does not keep a
// thread per file it ever opened.
void reapFinished(std::list<Worker>& list)
{
    for (auto it = list.begin(); it != list.end();) {
        if (it->done->load()) {
            it->thread.join();
            it = list.erase(it);
        } else {
            ++it;
        }
    }
}

// Process-wide; any thread may start workers. A worker still running when
// the process winds down without joinWorkers is waited for here rather than
// left to end the process through std::terminate.
struct Workers : Guarded<std::list<Worker>>
{
    ~Workers() { joinWorkers(); }
};

Workers& workers()
{
    static Workers w;
    return w;
}

} // namespace

void startWorker(std::function<void()> body)
{
    auto done = std::make_shared<std::atomic<bool>>(false);
    workers().with([&](std::list<Worker>& list) {
        reapFinished(list);
        list.push_back({std::thread([body = std::move(body), done] {
                            struct Mark
                            {
                                std::atomic<bool>& d;
                                ~Mark() { d = true; }
                            } mark{*done};
                            body();
                        }),
                        done});
    });
}

void joinWorkers()
{
    for (;;) {
        std::list<Worker> batch =
            workers().with([](std::list<Worker>& list) { return std::exchange(list, {}); });
        if (batch.empty()) return;
        for (auto& t : batch)
            t.thread.join();
    }
}

std::size_t workerCount()
{
    return workers().with([](std::list<Worker>& list) {
        reapFinished(list);
        return list.size();
    });
}

} // namespace platform
