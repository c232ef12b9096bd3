#include "platform/workers.h"

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace platform {

namespace {

struct Worker
{
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
};

// Process-wide; any thread may start workers. A worker still running when
// the process winds down without joinWorkers is waited for here rather than
// left to end the process through std::terminate.
struct Workers
{
    std::mutex lock; // guards list
    std::list<Worker> list;
    ~Workers() { joinWorkers(); }
};

Workers& workers()
{
    static Workers w;
    return w;
}

// Joins the workers that have finished, so a long session does not keep a
// thread per file it ever opened. Called with the lock held.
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

} // namespace

void startWorker(std::function<void()> body)
{
    auto done = std::make_shared<std::atomic<bool>>(false);
    Workers& w = workers();
    std::lock_guard guard(w.lock);
    reapFinished(w.list);
    w.list.push_back({std::thread([body = std::move(body), done] {
                          struct Mark
                          {
                              std::atomic<bool>& d;
                              ~Mark() { d = true; }
                          } mark{*done};
                          body();
                      }),
                      done});
}

void joinWorkers()
{
    Workers& w = workers();
    for (;;) {
        std::list<Worker> batch;
        {
            std::lock_guard guard(w.lock);
            if (w.list.empty()) return;
            batch.swap(w.list);
        }
        for (auto& t : batch)
            t.thread.join();
    }
}

std::size_t workerCount()
{
    Workers& w = workers();
    std::lock_guard guard(w.lock);
    reapFinished(w.list);
    return w.list.size();
}

} // namespace platform
