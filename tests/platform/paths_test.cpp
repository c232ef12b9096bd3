/*
 * Checks how the program folder is chosen and how relative paths are made absolute.
 */
#include "platform/paths.h"

#include <gtest/gtest.h>

#include <filesystem>

TEST(Paths, ProgramFolderIsTheExecutablesFolderUnlessChosen)
{
    std::string exe = std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
    EXPECT_EQ(platform::executableFolder(), exe);
    EXPECT_EQ(platform::programFolder(), exe);
    // The choice holds for the whole process, so the empty string below also restores the default
    // for later tests.
    platform::setProgramFolder("/tmp/elsewhere/");
    EXPECT_EQ(platform::programFolder(), "/tmp/elsewhere");
    platform::setProgramFolder("");
    EXPECT_EQ(platform::programFolder(), exe);
}

TEST(Paths, AbsolutePathResolvesAgainstTheBase)
{
    struct Case
    {
        const char* path;
        const char* base;
        const char* expected;
    };
    // "../x.d" against "/work/a" climbs to "/work/x.d". An absolute path ignores the base, and an
    // empty one stays empty instead of becoming the base.
    const Case cases[] = {
        {"x.d", "/work/a", "/work/a/x.d"},
        {"../x.d", "/work/a", "/work/x.d"},
        {"./sub//x.d", "/work/a/", "/work/a/sub/x.d"},
        {"/abs/x.d", "/work/a", "/abs/x.d"},
        {"dir/", "/w", "/w/dir"},
        {"", "/w", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::absolutePath(c.path, c.base), c.expected) << c.path;
    EXPECT_EQ(platform::absolutePath("x"), std::filesystem::current_path().string() + "/x");
}
