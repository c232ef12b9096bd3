#include "live.h"

#include <vector>

CASTnode* getScopeNodeByLine(CASTnode* node, int32_t line, int32_t mask)
{
    if (mask == -1) mask = kDefaultScopeMask;
    auto holds = [&](const CASTnode* n) {
        return n && (n->kind & mask) && n->lineNumber < n->endLineNumber && line >= n->lineNumber &&
               line <= n->endLineNumber;
    };
    if (!holds(node)) return nullptr;
    // Down through the last child that holds the line, as deep as the tree goes.
    for (;;) {
        CASTnode* inner = nullptr;
        for (auto it = node->children.rbegin(); it != node->children.rend() && !inner; ++it)
            if (holds(it->get())) inner = it->get();
        if (!inner) return node;
        node = inner;
    }
}

void lineNumberAdd(CASTnode* node, int32_t from, int32_t n)
{
    if (!node) return;
    // An explicit stack: trees of large modules nest deeply enough to matter.
    std::vector<CASTnode*> stack{node};
    while (!stack.empty()) {
        CASTnode* x = stack.back();
        stack.pop_back();
        for (auto& child : x->children)
            stack.push_back(child.get());
        if (!x->father) continue;
        if (x->lineNumber > from) {
            x->lineNumber += n;
            x->endLineNumber += n;
        } else if (x->endLineNumber > from) {
            x->endLineNumber += n;
        }
    }
}

CASTnode* detachChildrenByLineNum(CASTnode* node, int32_t line, CASTnodeList& removed)
{
    if (!node || node->lineNumber > line || node->endLineNumber <= line) return nullptr;
    std::vector<size_t> drop;
    // A loop in place of one recursion per level: the innermost holder of the line is
    // the first child, from the last, that spans it with children of its own.
    for (;;) {
        auto& children = node->children;
        drop.clear();
        bool found = false;
        CASTnode* inner = nullptr;
        for (size_t i = children.size(); i-- > 0;) {
            CASTnode* child = children[i].get();
            if (!child->children.empty() && child->lineNumber < line &&
                child->endLineNumber > line) {
                inner = child;
                break;
            }
            if (child->lineNumber == line) {
                drop.push_back(i);
                found = true;
            } else if (child->endLineNumber >= line) {
                // kept
            } else if (!found) {
                return node;
            }
        }
        if (inner) {
            node = inner;
            continue;
        }
        if (!found) return node;
        // The line's children leave in their order; the others stay where they
        // are (a module's tens of thousands are not moved on every key).
        for (auto i = drop.rbegin(); i != drop.rend();
             ++i) { // drop holds indexes in descending order
            children[*i]->father = nullptr;
            removed.push_back(std::move(children[*i]));
        }
        std::erase_if(children, [](const std::unique_ptr<CASTnode>& c) { return !c; });
        return node;
    }
}

CASTnode* delChildrenByLineNum(CASTnode* node, int32_t line)
{
    CASTnodeList removed;
    return detachChildrenByLineNum(node, line, removed);
}
