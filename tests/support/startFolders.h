// A program folder, a runtime folder and a current folder of the test's own, with
// the settings and projects as a fresh process has them.
#pragma once

#include "global.h"
#include "platform/paths.h"
#include "project.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

class StartFolders : public ::testing::Test
{
protected:
    std::filesystem::path root;
    std::filesystem::path program;
    std::string oldCwd;

    void SetUp() override
    {
        namespace fs = std::filesystem;
        char tmpl[] = "/tmp/kst-start-XXXXXX";
        root = ::mkdtemp(tmpl);
        program = root / "app";
        fs::create_directories(program / "settings");
        fs::create_directories(root / "run");
        fs::permissions(root / "run", fs::perms::owner_all);
        resetSettings();
        projectTable.clear();
        ::setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
        platform::setProgramFolder(program.string());
        oldCwd = std::filesystem::current_path().string();
        std::filesystem::current_path(root);
    }
    void TearDown() override
    {
        namespace fs = std::filesystem;
        fs::current_path(oldCwd);
        // A test may have closed a folder to show an unreadable file.
        fs::permissions(root, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(root);
    }
};
