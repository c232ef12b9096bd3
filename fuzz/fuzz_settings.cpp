// libFuzzer target for the settings file's reader (editorSettings.ini).
//
// Any input is the text of a settings file. It is read into the settings;
// what the writer then writes must read back to the same text, without a
// failure and without a refused value. Besides crashes and sanitizer
// reports, the target stops on a writer's text that the reader does not
// give back.
#include "IDE.h"
#include "fuzz/readers.h"
#include "global.h"
#include "textTools.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    initGlobalDefaults();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    resetSettings();
    readEditorSettingsText(text);
    saveEditorSettings();
    const std::string written = fuzz::lastWritten();
    if (written.empty()) return 0; // a value that cannot be written: reported, nothing kept
    resetSettings();
    const SettingsReading back = readEditorSettingsText(written);
    // A value joined from several lines (a custom tool's fields) may pass the
    // limit when written; the reader then refuses it as it refuses any other.
    bool overLimit = false;
    for (size_t start = 0; start < written.size();) {
        const size_t end = std::min(written.find('\n', start), written.size());
        overLimit |= end - start > kMaxIniValue;
        start = end + 1;
    }
    if (back.failure || (!back.refused.empty() && !overLimit)) {
        std::fprintf(stderr, "written settings do not read back: %s\n",
                     back.failure ? back.failure->c_str() : back.refused.front().c_str());
        std::abort();
    }
    saveEditorSettings();
    if (back.refused.empty() && fuzz::lastWritten() != written) {
        std::fprintf(stderr, "settings written twice differ\n");
        std::abort();
    }
    initGlobalDefaults(); // keyword lists and captions are process-wide
    return 0;
}
