// The parse-tree cache and the completion state that goes with its trees, kept with the
// documents that fill and read them.
#pragma once

#include "platform/guarded.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

class CASTnode;
using CASTtree = std::shared_ptr<CASTnode>;

// Syntax trees by document key (documentKey). Process-wide, reached only under
// its lock; shared ownership, so a reader's tree stays alive while the GUI thread
// replaces or frees it.
using ParseTreeMap = std::map<std::string, std::shared_ptr<CASTnode>>;
extern platform::Guarded<ParseTreeMap> parseTreeCache;

// The cached tree of a path, or null (takes the lock).
CASTtree cachedParseTree(const std::string& fullPath);

// What completion remembers of the trees (call-tip cache, last word chain,
// result caches' caret line) is forgotten when a tree changes under it. The
// completion side installs its own reset here (GUI thread).
void setCompletionStateReset(std::function<void()> reset);
void resetCompletionState();
