// The output pane as the build and run tests watch it.
#pragma once

#include "layouts/messagePanel.h"
#include "platform/workers.h"
#include "toolkit/iup.h"

#include <chrono>
#include <string>
#include <thread>

namespace outputPane {

inline std::string text()
{
    return iup::ScintillaGetText(mainMessagePanel->getOutputPanelHandle());
}

// Workers post and never wait for the window, so joining them is safe.
inline void settle()
{
    platform::joinWorkers();
    iup::Flush();
}

// Runs the loop until the needle is shown count times (the last post a worker
// makes for it), then lets the workers end.
inline bool waitFor(const std::string& needle, int count = 1, int seconds = 90)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < until) {
        iup::Flush();
        const std::string shown = text();
        int found = 0;
        for (auto at = shown.find(needle); at != std::string::npos; at = shown.find(needle, at + 1))
            ++found;
        if (found >= count) {
            settle();
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

} // namespace outputPane
