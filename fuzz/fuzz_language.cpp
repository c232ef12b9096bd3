// libFuzzer target for the language file's reader (settings/language/*.lng).
//
// Any input is the text of a language file; its captions are applied to the
// caption table. Crashes and sanitizer reports are what it looks for.
#include "IDE.h"
#include "global.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    initGlobalDefaults();
    readLanguageText(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
