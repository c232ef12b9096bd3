/*
 * Wraps scanner and parser in single calls. parseText and parseFile use a fresh CParser each time,
 * so the thread's shared one keeps its state, and both return null when updateTokens refuses the
 * tokens.
 */
#include "parser.h"

CParser& globalParser()
{
    // One per thread, as every thread parses on its own.
    thread_local CParser parser;
    return parser;
}

std::unique_ptr<CASTnode> parseText(std::string_view text, std::string_view fullPath)
{
    CParser parser;
    if (!parser.updateTokens(scanner::scan(text))) return nullptr;
    return parser.parse(fullPath);
}

std::unique_ptr<CASTnode> parseFile(const std::string& fullPath)
{
    CParser parser;
    if (!parser.updateTokens(scanFile(fullPath))) return nullptr;
    return parser.parse(fullPath);
}

std::string treeToJsonText(const CASTnode& node)
{
    _PARSER p;
    return p.treeToJsonText(node);
}

std::unique_ptr<CASTnode> treeFromJsonText(std::string_view text)
{
    _PARSER p;
    return p.treeFromJsonText(text);
}
