// Where the engine reads a text from and where its messages go: the two contacts the
// rest of the system fills. Any thread unless said otherwise.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

// Where a document's text comes from. The GUI thread installs one that knows its open
// documents; every other thread keeps the default, which reads the file from disk.
class EngineDocumentSource
{
public:
    virtual ~EngineDocumentSource();
    // The open document's current text when one is open under the path on this thread;
    // nullopt when none is. An entry that holds no document gives an empty text.
    virtual std::optional<std::string> openDocumentText(const std::string& fullPath);
    // The file's text converted to UTF-8: the installed file reader's result, else the
    // built-in reading (byte-order marks removed; UTF-16 and UTF-32 with a mark
    // converted). Empty when it cannot be read.
    virtual std::string readFileText(const std::string& fullPath);
};

// A message the engine shows the user ("Infinite Loop of parse() function", the scanner's
// failures). On the GUI side the sink posts it to the GUI thread; a parse never touches
// a widget itself.
struct EngineMessage
{
    std::string title;
    std::string text;
    std::string dialogType = "ERROR"; // "ERROR", "WARNING", "INFORMATION"
    std::string buttons = "OK";       // shown centred on the main dialog
};

class EngineMessageSink
{
public:
    virtual ~EngineMessageSink();
    // Called on the thread that parses; must be safe from any thread. Default: stderr.
    virtual void show(const EngineMessage& message);
};

// How the default source reads a file on every thread, workers included (so a module is
// decoded there as the editor decodes it). Process-wide, guarded by a mutex; the reader
// must be safe on any thread. Null restores the built-in reader.
using EngineFileReader = std::function<std::string(const std::string& fullPath)>;
void setEngineFileReader(EngineFileReader reader);

// The calling thread's document source (per thread; the default one unless set).
EngineDocumentSource& engineDocumentSource();
// Installs a source for the calling thread only; null restores the default.
void setEngineDocumentSource(std::shared_ptr<EngineDocumentSource> source);

// The process-wide message sink, guarded by a mutex; null restores the default.
void setEngineMessageSink(std::shared_ptr<EngineMessageSink> sink);
// Delivers a message to the current sink.
void engineMessage(const EngineMessage& message);
