// libFuzzer target for the project file's reader (D.kestrune).
//
// Any input is the text of a project file in the folder /p. The record read
// is written and read again; from then on writing and reading must give the
// same text (the first round may sort lists anew and make paths absolute).
#include "fuzz/readers.h"
#include "project.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const PROJECT first = PROJECT::fromText(text, "/p");
    const std::string second = PROJECT::fromText(first.fileText(), "/p").fileText();
    const std::string third = PROJECT::fromText(second, "/p").fileText();
    if (second != third) {
        std::fprintf(stderr, "a written project file does not read back the same\n");
        std::abort();
    }
    return 0;
}
