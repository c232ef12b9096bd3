#include "platform/workers.h"

#include <list>
#include <mutex>
#include <thread>

namespace platform {

namespace {
std::mutex lock; // guards workers; process-wide
std::list<std::thread> workers;
} // namespace

void startWorker(std::function<void()> body)
{
    std::lock_guard guard(lock);
    workers.emplace_back(std::move(body));
}

void joinWorkers()
{
    for (;;) {
        std::list<std::thread> batch;
        {
            std::lock_guard guard(lock);
            if (workers.empty()) return;
            batch.swap(workers);
        }
        for (auto& t : batch)
            t.join();
    }
}

std::size_t workerCount()
{
    std::lock_guard guard(lock);
    return workers.size();
}

} // namespace platform
