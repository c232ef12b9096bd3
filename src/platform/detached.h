// Starting a program that the IDE does not wait for: it runs on after the
// IDE ends and never stays behind as an unreaped child.
#pragma once

#include <string>
#include <vector>

namespace platform {

// Starts argv[0] (searched on PATH when it holds no '/') with the arguments,
// in the folder (empty: the current one), detached into a session of its
// own; its output goes where ours goes. Returns 0 once the program runs, or
// the errno that kept it from starting. Any thread.
int startDetached(const std::vector<std::string>& argv, const std::string& folder = {});

// The program a command names: a path holding '/' as it is when it exists,
// a bare name found on PATH; empty when there is none.
std::string findProgram(const std::string& command);

} // namespace platform
