// libFuzzer target for the document-state file's reader (docStatus.ini).
//
// Any input is the text of the file. Its entries are read; what the writer
// then writes must read back to the same entries (a fold list the writer
// cut to the value limit comes back as its first part), every absolute key
// at least.
#include "IDE.h"
#include "fuzz/readers.h"
#include "global.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    documentViewStates.clear();
    readDocStatusText(std::string_view(reinterpret_cast<const char*>(data), size));
    const auto first = documentViewStates;
    saveDocStatus();
    documentViewStates.clear();
    readDocStatusText(fuzz::lastWritten());
    for (const auto& [key, list] : first) {
        auto back = documentViewStates.find(key);
        // An empty list is written as the key and "=" alone, which reads as
        // nothing; the writer leaves out a key that would come back otherwise
        // (a relative one whose first folder ".." took away): every real key
        // is an absolute path.
        if (list.empty() || !key.starts_with('/')) continue;
        if (back == documentViewStates.end() || back->second.empty() ||
            back->second.size() > list.size() ||
            !std::equal(back->second.begin(), back->second.end(), list.begin())) {
            std::fprintf(stderr, "the entry of \"%s\" does not read back\n", key.c_str());
            std::abort();
        }
    }
    return 0;
}
