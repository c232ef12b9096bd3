// Compile, build and run actions.
#pragma once

#include <string>

namespace ExecuterAction {
// Each returns whether the action was started. The compiler subsystem
// reports its outcome in the output pane.
bool compile(const std::string& options, const std::string& args, const std::string& compiler,
             const std::string& unused, bool runAfter);
bool build(const std::string& options, const std::string& unused, const std::string& compiler,
           const std::string& unused2);
bool rebuild(const std::string& options, const std::string& compiler, const std::string& unused);
bool quickRun(const std::string& options, const std::string& args, const std::string& compiler);
bool run(const std::string& args, bool flag);
} // namespace ExecuterAction
