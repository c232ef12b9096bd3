// Worker threads that the program waits for before it ends, so that a
// compile or a run still going on is never cut off when the window closes.
#pragma once

#include <cstddef>
#include <functional>

namespace platform {

// Starts body on a new thread; any thread may start workers.
void startWorker(std::function<void()> body);
// Waits until every worker (also those started meanwhile) has ended.
void joinWorkers();
std::size_t workerCount();

} // namespace platform
