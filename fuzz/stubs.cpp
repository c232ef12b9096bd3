// Stand-ins for what the readers' sources call beyond what they read: boxes
// show nothing, a file holds what the target sets (none by default), and a
// written file is kept in memory. Only
// the fuzz targets link this.
#include "fuzz/readers.h"

#include "actionManager.h"
#include "platform/fileio.h"
#include "toolkit/iup.h"

#include <optional>
#include <stdexcept>
#include <utility>

namespace {
// The fuzzer runs one input at a time, on one thread.
std::string written;
std::optional<std::string> fileText;
} // namespace

const std::string& fuzz::lastWritten()
{
    return written;
}

void fuzz::setFileText(std::string text)
{
    fileText = std::move(text);
}

std::optional<std::string> readFile(const std::string&, EncodingKind& kind, bool& bom)
{
    kind = encoding::UTF8;
    bom = false;
    return fileText;
}

bool writeFile(const std::string&, std::string_view text, EncodingKind, bool)
{
    written = text;
    return true;
}

namespace platform {
bool isRegularFile(const std::string&)
{
    return false;
}
std::string readRegularFile(const std::string& path)
{
    throw std::runtime_error("no file in the fuzz target: " + path);
}
void writeFileAtomic(const std::string&, std::string_view data)
{
    written = data;
}
} // namespace platform

namespace iup {
bool IsGuiThread()
{
    return false;
}
void MessageError(Ihandle*, const char*) {}
void Message(const char*, const char*) {}
Ihandle* GetHandle(std::string_view)
{
    return nullptr;
}
std::string GetAttribute(Ihandle*, std::string_view)
{
    return {};
}
} // namespace iup
