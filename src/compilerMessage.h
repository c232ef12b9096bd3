// The messages of the compilers, read from their output lines: what the
// output pane marks and jumps to, and what the documents show as notes under
// their lines. Keeps no state; any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the message's kind word says; a line without one is an error (the
// compilers' continuation lines carry none).
enum class MessageSeverity { error, warning, deprecation, note };

// One compiler message line: "path(line): text", "path(line,column): text"
// or "path:line[:column]: kind: text", optionally after "warning - ".
struct CompilerMessage
{
    std::string path; // as the line writes it
    int line = 0;     // 1-based
    int column = 0;   // 1-based; 0 when the line gives none
    MessageSeverity severity = MessageSeverity::error;
    std::string text; // from the kind word on ("Error: ...", "warning: ...")

    // Where the parts stand on the line read: the path is [pathStart,
    // pathEnd) (after the prefix), the text begins at textStart.
    std::size_t pathStart = 0, pathEnd = 0, textStart = 0;

    // Notes show all but errors in the warning style.
    bool warning() const { return severity != MessageSeverity::error; }
};

// The message a line holds, or nothing for any other line.
std::optional<CompilerMessage> parseCompilerMessage(std::string_view line);

// A note under a document's line: the message's text after its number.
struct MessageNote
{
    int line = 0; // 0-based
    std::string text;
    MessageSeverity severity = MessageSeverity::error;
    bool warning() const { return severity != MessageSeverity::error; }
};
// The notes of one document's messages, in their order: "[n] text", n
// counting the messages of one line as they come and starting again at 1
// when another line comes between. Messages without a line are left out.
std::vector<MessageNote> numberedNotes(const std::vector<CompilerMessage>& messages);
