// Test programs that hold the window wire the upcalls as the program does before main runs
// its own start-up.
#include "wiring.h"

#include <gtest/gtest.h>

namespace {
class Wired : public ::testing::Environment
{
    void SetUp() override { wireUpcalls(); }
};
[[maybe_unused]] ::testing::Environment* const wired =
    ::testing::AddGlobalTestEnvironment(new Wired);
} // namespace
