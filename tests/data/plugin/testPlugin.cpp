// A plug-in for the tests. C only (stdio, getenv), so that dlclose really
// unloads it. Each entry appends a line to the file named by
// KESTRUNE_PLUGIN_LOG: Go its argument, Release "R".
#include <stdio.h>
#include <stdlib.h>

namespace {
void logLine(const char* text)
{
    const char* log = getenv("KESTRUNE_PLUGIN_LOG");
    if (!log) return;
    if (FILE* f = fopen(log, "a")) {
        fprintf(f, "%s\n", text);
        fclose(f);
    }
}
} // namespace

#ifndef PLUGIN_NO_GO
extern "C" __attribute__((visibility("default"))) int kestrune_Dll_Go(const char* path)
{
    logLine(path ? path : "(null)");
    return 7;
}
#endif

#ifndef PLUGIN_NO_RELEASE
extern "C" __attribute__((visibility("default"))) void kestrune_Dll_Release()
{
    logLine("R");
}
#endif
