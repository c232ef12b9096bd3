/*
 * Looks up cached syntax trees by document key and clears what completion remembers of them,
 * through a reset function installed from outside.
 */
#include "parseTreeStore.h"

#include "parser/autocompletionD.h"
#include "tools.h"

platform::Guarded<ParseTreeMap> parseTreeCache;

namespace {
// GUI thread: installed by the completion side at start-up.
std::function<void()> completionReset;
} // namespace

CASTtree cachedParseTree(const std::string& fullPath)
{
    const std::string key = documentKey(fullPath);
    // The shared pointer is copied under the lock, keeping the tree alive afterwards.
    return parseTreeCache.with([&](const ParseTreeMap& trees) {
        auto it = trees.find(key);
        return it == trees.end() ? nullptr : it->second;
    });
}

void setCompletionStateReset(std::function<void()> reset)
{
    completionReset = std::move(reset);
}

void resetCompletionState()
{
    resetLastResolvedChain();
    if (completionReset) completionReset();
}
