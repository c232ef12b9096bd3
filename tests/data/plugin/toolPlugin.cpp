// A plug-in for the custom-tool and command-channel tests. Go appends its
// argument to the file named by KESTRUNE_PLUGIN_LOG, then acts as
// KESTRUNE_PLUGIN_MODE says: "throw" fails; "channel" writes each text of
// the file KESTRUNE_CHANNEL_FILE (texts end with a zero byte; "@raw:" before
// one goes through the element functions instead of the shorthand) into the
// IDE's command channel and logs "sent" and the result; "thread" sends "Run"
// from a thread of its own and logs the result. Release appends "R".
#include "kestrunePlugin.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

void logLine(const std::string& text)
{
    const char* log = std::getenv("KESTRUNE_PLUGIN_LOG");
    if (!log) return;
    if (FILE* f = std::fopen(log, "a")) {
        std::fprintf(f, "%s\n", text.c_str());
        std::fclose(f);
    }
}

int send(const std::string& text)
{
    const std::string raw = "@raw:";
    if (text.compare(0, raw.size(), raw) != 0) return kestrune_SendCommand(text.c_str());
    kestrune_Element* main = kestrune_GetHandle("KESTRUNE_MAIN_DIALOG");
    kestrune_Element* channel = kestrune_GetDialogChild(main, "KESTRUNE_COMMANDLINE");
    return kestrune_SetAttribute(channel, "VALUE", text.substr(raw.size()).c_str());
}

} // namespace

extern "C" __attribute__((visibility("default"))) void kestrune_Dll_Go(const char* path)
{
    logLine(path ? path : "(null)");
    const char* m = std::getenv("KESTRUNE_PLUGIN_MODE");
    const std::string mode = m ? m : "";
    if (mode == "throw") throw std::runtime_error("the tool failed");
    if (mode == "thread") {
        int rc = 0;
        std::thread t([&rc] { rc = kestrune_SendCommand("Run"); });
        t.join();
        logLine("thread " + std::to_string(rc));
    }
    if (mode == "channel") {
        const char* file = std::getenv("KESTRUNE_CHANNEL_FILE");
        std::ifstream in(file ? file : "", std::ios::binary);
        const std::string all{std::istreambuf_iterator<char>(in), {}};
        for (std::size_t start = 0; start < all.size();) {
            std::size_t end = all.find('\0', start);
            if (end == std::string::npos) end = all.size();
            logLine("sent " + std::to_string(send(all.substr(start, end - start))));
            start = end + 1;
        }
    }
}

extern "C" __attribute__((visibility("default"))) void kestrune_Dll_Release()
{
    logLine("R");
}
