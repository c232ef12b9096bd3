// Module files in a temporary folder, a fresh parse-tree store per test, and the installed
// druntime and Phobos sources.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "parser/autocompletionD.h"
#include "parser/parser.h"
#include "support/tempDir.h"

inline const std::string kDruntimeImport = "/usr/lib/ldc/x86_64-linux-gnu/include/d";

class LookupFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setParseTreeStore(std::make_shared<ParseTreeStore>());
        lookupSettings() = LookupSettings{};
        setVersionIdentifiers({});
        resetLastResolvedChain();
        clearIncludedModules();
    }
    void TearDown() override
    {
        resetLastResolvedChain();
        clearIncludedModules();
        setParseTreeStore(nullptr);
        setObjectModuleTree(nullptr);
    }

    // Writes a file under the temporary root; returns its full path.
    std::string write(const std::string& relative, const std::string& text)
    {
        const auto path = std::filesystem::path(root) / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << text;
        return path.string();
    }
    // Writes, parses and stores a document, as opening it does.
    CASTtree open(const std::string& relative, const std::string& text)
    {
        const std::string path = write(relative, text);
        return parseModuleFile(path, true);
    }
    std::string at(const std::string& relative) const { return root + "/" + relative; }

    TempDir tmp;
    std::string root = tmp.path.string();
};

// Finds the first node of the name anywhere below the node.
inline CNode findDeep(CNode node, const std::string& name)
{
    if (!node) return nullptr;
    for (const auto& child : node->children) {
        if (child->name == name) return child.get();
        if (CNode found = findDeep(child.get(), name)) return found;
    }
    return nullptr;
}
