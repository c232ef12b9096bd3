/*
 * Gives the engine its texts and takes its messages, with a working default for each. The document
 * source is held per thread: engineDocumentSource() returns the thread's own or one shared
 * default, whose readFileText asks the installed reader first and otherwise reads the file and
 * converts it by its byte-order mark. Reader and sink sit in process-wide slots and are taken out
 * as shared copies, so one that is replaced during a call lives until that call returns. With no
 * sink set, a message goes to stderr.
 */
#include "engineContact.h"

#include "platform/codepage.h"
#include "platform/guarded.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>
#include <utility>

// ---- document source ------------------------------------------------------------------

EngineDocumentSource::~EngineDocumentSource() = default;

// The default knows no open documents; nullopt keeps that case apart from an open document whose
// text is empty.
std::optional<std::string> EngineDocumentSource::openDocumentText(const std::string&)
{
    return std::nullopt;
}

namespace {

// The bytes come without their mark. A surrogate pair becomes one code point: D83D DE00 gives
// 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. An odd last byte is dropped, since each unit needs
// two.
std::string fromUtf16(std::string_view bytes, bool bigEndian)
{
    std::string out;
    out.reserve(bytes.size());
    auto unit = [&](size_t i) -> uint32_t {
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(bytes[i + 1]);
        return bigEndian ? (a << 8 | b) : (b << 8 | a);
    };
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        uint32_t cp = unit(i);
        if (cp >= 0xD800 && cp < 0xDC00 && i + 3 < bytes.size()) {
            const uint32_t low = unit(i + 2);
            if (low >= 0xDC00 && low < 0xE000) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        platform::appendUtf8(out, static_cast<char32_t>(cp));
    }
    return out;
}

std::string fromUtf32(std::string_view bytes, bool bigEndian)
{
    std::string out;
    out.reserve(bytes.size() / 2);
    for (size_t i = 0; i + 3 < bytes.size(); i += 4) {
        uint32_t cp = 0;
        for (int k = 0; k < 4; ++k) {
            // k runs from the most significant byte down in both orders: for little-endian input
            // it reads bytes i + 3, i + 2, i + 1, i.
            const auto b = static_cast<unsigned char>(bytes[i + (bigEndian ? k : 3 - k)]);
            cp = cp << 8 | b;
        }
        platform::appendUtf8(out, static_cast<char32_t>(cp));
    }
    return out;
}

} // namespace

namespace {
// Process-wide; called outside its lock through a copy.
platform::Slot<const EngineFileReader> fileReader;
} // namespace

void setEngineFileReader(EngineFileReader reader)
{
    // An empty function is stored as null, so readFileText tests just the pointer and does not
    // call an empty std::function.
    fileReader.set(reader ? std::make_shared<const EngineFileReader>(std::move(reader)) : nullptr);
}

std::string EngineDocumentSource::readFileText(const std::string& fullPath)
{
    if (const auto reader = fileReader.get()) return (*reader)(fullPath);

    // Close-on-exec: workers read here while other threads start programs.
    const int fd = ::open(fullPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            ::close(fd);
            // A failure midway gives up what was read, so the caller gets a whole text or none.
            return {};
        }
        if (got == 0) break;
        bytes.append(buffer, static_cast<size_t>(got));
    }
    ::close(fd);
    std::string_view v = bytes;
    if (v.starts_with("\xEF\xBB\xBF")) return bytes.substr(3);
    // The UTF-32 little-endian mark begins with the UTF-16 one, so it is tested first. The lengths
    // are given because these marks hold zero bytes.
    if (v.starts_with(std::string_view("\xFF\xFE\0\0", 4))) return fromUtf32(v.substr(4), false);
    if (v.starts_with(std::string_view("\0\0\xFE\xFF", 4))) return fromUtf32(v.substr(4), true);
    if (v.starts_with("\xFF\xFE")) return fromUtf16(v.substr(2), false);
    if (v.starts_with("\xFE\xFF")) return fromUtf16(v.substr(2), true);
    return bytes;
}

namespace {
// Per thread: the GUI thread installs the source that knows its open documents; workers
// keep the default. The default instance holds no state, so all threads share it.
thread_local std::shared_ptr<EngineDocumentSource> threadDocumentSource;

EngineDocumentSource& defaultDocumentSource()
{
    static EngineDocumentSource source;
    return source;
}
} // namespace

EngineDocumentSource& engineDocumentSource()
{
    return threadDocumentSource ? *threadDocumentSource : defaultDocumentSource();
}

void setEngineDocumentSource(std::shared_ptr<EngineDocumentSource> source)
{
    threadDocumentSource = std::move(source);
}

// ---- message sink ---------------------------------------------------------------------

EngineMessageSink::~EngineMessageSink() = default;

void EngineMessageSink::show(const EngineMessage& message)
{
    std::fprintf(stderr, "%s: %s\n", message.title.c_str(), message.text.c_str());
}

namespace {
// Process-wide; a sink is called outside its lock through a copy.
platform::Slot<EngineMessageSink> messageSink;
} // namespace

void setEngineMessageSink(std::shared_ptr<EngineMessageSink> sink)
{
    messageSink.set(std::move(sink));
}

void engineMessage(const EngineMessage& message)
{
    if (const auto sink = messageSink.get()) {
        sink->show(message);
    } else {
        EngineMessageSink fallback;
        fallback.show(message);
    }
}
