// libFuzzer target for the syntax tree's text form, read on its own (the
// parser's target reads it after writing a parsed tree).
//
// Any input is a tree text. The tree read is written and read again: the
// second tree has the same nodes, kinds and lines (a name holding what the
// form cannot carry may come back shortened).
#include "parser/_parser.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace {

void shape(const CASTnode& root, std::vector<int64_t>& out)
{
    std::vector<const CASTnode*> stack{&root};
    while (!stack.empty()) {
        const CASTnode* n = stack.back();
        stack.pop_back();
        out.push_back(n->kind);
        out.push_back(n->lineNumber);
        out.push_back(n->endLineNumber);
        out.push_back(static_cast<int64_t>(n->children.size()));
        for (const auto& c : n->children)
            stack.push_back(c.get());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    _PARSER reader;
    std::unique_ptr<CASTnode> tree;
    try {
        tree = reader.treeFromJsonText(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const ParseError&) {
        return 0; // a bad number: a clean failure
    }
    if (!tree) return 0;
    if (tree->father) std::abort();
    const std::string text = reader.treeToJsonText(*tree);
    std::unique_ptr<CASTnode> back = reader.treeFromJsonText(text);
    std::vector<int64_t> a, b;
    shape(*tree, a);
    if (back) shape(*back, b);
    if (a != b) {
        std::fprintf(stderr, "a written tree does not read back with the same nodes\n");
        std::abort();
    }
    return 0;
}
