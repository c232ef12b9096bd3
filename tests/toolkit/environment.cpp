// Closes the toolkit after the last test, as the program does at exit.
#include "toolkit/iup.h"

#include <gtest/gtest.h>

namespace {
class ToolkitEnvironment : public ::testing::Environment
{
public:
    void TearDown() override { iup::Close(); }
};
const auto* const environment = ::testing::AddGlobalTestEnvironment(new ToolkitEnvironment);
} // namespace
