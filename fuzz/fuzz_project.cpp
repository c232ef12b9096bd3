// libFuzzer target for the project file's reader (D.kestrune).
//
// Any input is the text of the project file /p/D.kestrune. The record read
// is written and read again, twice: from the second round on, no entry and
// no configuration may be lost or gained. (Values cannot keep white space at
// their ends, which normalising a path may bring there; such a value may
// lose it round by round, so the texts themselves are not compared.)
#include "fuzz/readers.h"
#include "project.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::vector<size_t> shape(const PROJECT& p)
{
    std::vector<size_t> s = {p.includeDirs.size(), p.libDirs.size(), p.sources.size(),
                             p.includes.size(),    p.others.size(),  p.misc.size(),
                             p.focusUnits.size()};
    for (const auto& [title, unit] : p.focusUnits) {
        s.push_back(unit.incdir.size());
        s.push_back(unit.libdir.size());
    }
    for (const std::string* v :
         {&p.name, &p.type, &p.mainFile, &p.passOneFile, &p.targetName, &p.focusOn, &p.args,
          &p.compilerOption, &p.comment, &p.compilerPath})
        s.push_back(v->empty());
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto read = [](std::string text) {
        fuzz::setFileText(std::move(text));
        return PROJECT::loadFile("/p/D.kestrune");
    };
    const PROJECT first = read(std::string(reinterpret_cast<const char*>(data), size));
    const PROJECT second = read(first.fileText());
    const PROJECT third = read(second.fileText());
    if (shape(second) != shape(third)) {
        std::fprintf(stderr, "a written project file does not read back whole\n");
        std::abort();
    }
    return 0;
}
