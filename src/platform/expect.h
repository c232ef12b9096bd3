// A soft assertion for states that must not happen. KESTRUNE_EXPECT(cond) is true when
// the condition holds; when it does not, the file, line and condition go to stderr, in
// every build, and the caller goes on with its own way out:
//
//     if (!KESTRUNE_EXPECT(count > 0)) return;
//
// With KESTRUNE_EXPECT_ABORT set in the environment (to anything but "" or "0") a
// failed expectation aborts instead, to stop a debugging session or a test run there.
//
// logCaught(where), called inside a catch block, is for a failure the program goes on
// past without telling the user (a key press, a worker no one waits for): its text
// goes to stderr, in every build, so that it is not lost.
//
// Header only, so that every library may use it without linking platform.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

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

inline void logCaught(const char* where) noexcept
{
    const char* what = "nothing was caught";
    if (const std::exception_ptr failure = std::current_exception()) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            what = e.what();
        } catch (...) {
            what = "a failure that is not a standard exception";
        }
    }
    std::fprintf(stderr, "kestrune: %s: %s\n", where, what);
    std::fflush(stderr);
}

} // namespace platform

#define KESTRUNE_EXPECT(condition)                                                                 \
    (static_cast<bool>(condition) || ::platform::expectationFailed(#condition, __FILE__, __LINE__))
