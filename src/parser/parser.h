// The D language engine's entry points and its contact with the rest of the system.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "_parser.h"
#include "ast.h"
#include "engineContact.h"
#include "parserD.h"
#include "scanner.h"
#include "token.h"

// The calling thread's parser (one per thread, made on first use).
CParser& globalParser();

// Scans and parses a text as the module at `fullPath` with a parser of its own.
std::unique_ptr<CASTnode> parseText(std::string_view text, std::string_view fullPath);
// Scans (through the calling thread's document source) and parses a file; null when
// nothing exists at the path or it gives no tokens.
std::unique_ptr<CASTnode> parseFile(const std::string& fullPath);

// The tree text form, as the parser's operations of the same names.
std::string treeToJsonText(const CASTnode& node);
std::unique_ptr<CASTnode> treeFromJsonText(std::string_view text);
