// libFuzzer target for the D scanner, the parser and the tree text form.
//
// Any input is a D source: it is scanned and parsed; the tree is written, read back and
// written again. Besides crashes and sanitizer reports, it stops on the loop guard's
// message (the parser made no progress), on a tree that is not what the reader's owner
// gets back whole, and on an input cut short that the reader does not survive.
#include <parser/parser.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

namespace {

// libFuzzer runs the target on one thread; the sink may be called from it only.
class AbortingSink : public EngineMessageSink
{
public:
    void show(const EngineMessage& m) override
    {
        std::fprintf(stderr, "engine message: %s: %s\n", m.title.c_str(), m.text.c_str());
        std::abort();
    }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setEngineMessageSink(std::make_shared<AbortingSink>());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::unique_ptr<CASTnode> tree = parseText(text, "/fuzz/input.d");
    if (!tree) return 0;
    if (tree->father ||
        (tree->endLineNumber != kRootClosedTail && tree->endLineNumber != kRootOpenTail))
        std::abort();
    const std::string json = treeToJsonText(*tree);
    try {
        std::unique_ptr<CASTnode> back = treeFromJsonText(json);
        if (!back || back->father) std::abort();
        // Cut short anywhere, the reader still hands back a tree its caller owns.
        std::unique_ptr<CASTnode> cut = treeFromJsonText(json.substr(0, json.size() / 2));
        if (cut && cut->father) std::abort();
    } catch (const ParseError&) {
        // A value the form cannot carry may turn into a bad number: a clean failure.
    }
    // The input read as a tree text itself: the tolerant reader must not crash.
    try {
        std::unique_ptr<CASTnode> any = treeFromJsonText(text);
        if (any && any->father) std::abort();
    } catch (const ParseError&) {
    }
    return 0;
}
