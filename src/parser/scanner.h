// The D scanner: source text to a flat token list.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "token.h"

namespace scanner {
// Scans a complete source text (UTF-8). No shared state: safe on any thread.
// A failure is reported to the engine's message sink as "Token Scanner Error"
// and the tokens collected so far are returned.
std::vector<TokenUnit> scan(std::string_view text);
} // namespace scanner

// Tokens of a file: the calling thread's open document when its document source has one,
// else the file read from disk; empty when nothing exists at the path.
std::vector<TokenUnit> scanFile(const std::string& fullPath);
