/*
 * Opens the C library, a missing library and an empty name, and checks symbol lookup, error texts
 * and moving.
 */
#include "platform/sharedLibrary.h"

#include <gtest/gtest.h>

TEST(SharedLibrary, LoadsResolvesAndReportsFailures)
{
    platform::SharedLibrary none("");
    EXPECT_FALSE(none.isOpen());
    EXPECT_EQ(none.symbol("strlen"), nullptr);

    platform::SharedLibrary missing("/nonexistent/libnothing.so");
    EXPECT_FALSE(missing.isOpen());
    EXPECT_FALSE(missing.error().empty());

    platform::SharedLibrary libc("libc.so.6");
    ASSERT_TRUE(libc.isOpen()) << libc.error();
    auto strlenFn = reinterpret_cast<unsigned long (*)(const char*)>(libc.symbol("strlen"));
    ASSERT_NE(strlenFn, nullptr);
    EXPECT_EQ(strlenFn("four"), 4u);
    // An unknown name gives null and an error text, while the library stays open.
    EXPECT_EQ(libc.symbol("kestrune_Dll_Go"), nullptr);
    EXPECT_FALSE(libc.error().empty());

    // Moving hands the open library over and leaves the source closed.
    platform::SharedLibrary moved(std::move(libc));
    EXPECT_TRUE(moved.isOpen());
    EXPECT_FALSE(libc.isOpen());
    moved.close();
    EXPECT_FALSE(moved.isOpen());
}
