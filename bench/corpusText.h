// A D text of a given size: the .d files under a folder one after another, in
// name order, repeated until the size is reached and cut there.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

inline std::string corpusText(const std::filesystem::path& root, std::size_t size)
{
    std::vector<std::filesystem::path> files;
    for (auto& e : std::filesystem::recursive_directory_iterator(root))
        if (e.is_regular_file() && e.path().extension() == ".d") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    std::string text;
    while (text.size() < size && !files.empty()) {
        for (const auto& f : files) {
            std::ifstream in(f, std::ios::binary);
            text.append(std::istreambuf_iterator<char>(in), {});
            if (text.size() >= size) break;
        }
    }
    text.resize(std::min(text.size(), size));
    return text;
}
