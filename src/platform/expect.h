// A soft assertion for states that must not happen. KESTRUNE_EXPECT(cond) is true when
// the condition holds; when it does not, the file, line and condition go to stderr, in
// every build, and the caller goes on with its own way out:
//
//     if (!KESTRUNE_EXPECT(count > 0)) return;
//
// With KESTRUNE_EXPECT_ABORT set in the environment (to anything but "" or "0") a
// failed expectation aborts instead, to stop a debugging session or a test run there.
//
// Header only, so that every library may use it without linking platform.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform {

[[gnu::cold, gnu::noinline]] inline bool expectationFailed(const char* condition, const char* file,
                                                           int line) noexcept
{
    const char* inTree = std::strstr(file, "/src/");
    std::fprintf(stderr, "kestrune: %s:%d: expected %s\n", inTree ? inTree + 1 : file, line,
                 condition);
    std::fflush(stderr);
    static const bool abortOnFailure = [] {
        const char* v = std::getenv("KESTRUNE_EXPECT_ABORT");
        return v && *v && std::strcmp(v, "0") != 0;
    }();
    if (abortOnFailure) std::abort();
    return false;
}

} // namespace platform

#define KESTRUNE_EXPECT(condition)                                                                 \
    (static_cast<bool>(condition) || ::platform::expectationFailed(#condition, __FILE__, __LINE__))
