// The named compiler option sets of scintilla.h, read from the settings alone, so that the
// core's tools reach them without the documents.
#include "global.h"
#include "tools.h"

bool findCustomCompiler(std::string& options, std::string& compiler)
{
    const std::string& selected = settings.currentCustomCompilerOption;
    if (selected.empty()) return false;
    static const std::string separator = "%::% ";
    for (const auto& set : settings.customCompilerOptions) {
        std::size_t last = set.rfind(separator);
        if (last == std::string::npos || set.substr(last + separator.size()) != selected) continue;
        std::size_t first = set.find(separator);
        if (first != last) {
            options = set.substr(first + separator.size(), last - first - separator.size());
            compiler = set.substr(0, first);
        } else {
            options = set.substr(0, last);
        }
        return true;
    }
    return false;
}
