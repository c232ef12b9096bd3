/*
 * Builds, edits and tears down trees of syntax nodes in which a parent owns its children and a
 * child merely points back at its father. Nodes enter through addChild or insertChildByLineNumber,
 * which set that back pointer, and leave through delChild, which destroys them, or zeroChildren,
 * which hands them out. Insertion by line relies on the children already being in line order.
 */
#include "ast.h"

#include <utility>

CASTnode::CASTnode(std::string name_, int32_t kind_, std::string prot_, std::string type_,
                   std::string base_, int32_t line, int32_t tail)
    : name(std::move(name_)), kind(kind_), prot(std::move(prot_)), type(std::move(type_)),
      base(std::move(base_)), lineNumber(line), endLineNumber(tail == -1 ? line : tail)
{
}

CASTnode::~CASTnode()
{
    // Deep trees (a long text form, say) must not overflow the stack: move every
    // descendant into one work list and destroy them leaf-free.
    if (children.empty()) return;
    CASTnodeList pending = std::move(children);
    while (!pending.empty()) {
        std::unique_ptr<CASTnode> node = std::move(pending.back());
        pending.pop_back();
        for (auto& child : node->children)
            pending.push_back(std::move(child));
        // The moved-out slots are still there as null pointers. With an empty list the node's own
        // destructor returns at once; with these left in, it would dereference them.
        node->children.clear();
    }
}

CASTnode* CASTnode::operator[](int32_t index) const noexcept
{
    if (index < 0 || static_cast<size_t>(index) >= children.size()) return nullptr;
    return children[static_cast<size_t>(index)].get();
}

int32_t CASTnode::addChild(std::unique_ptr<CASTnode> node)
{
    node->father = this;
    if (children.capacity() == 0) children.reserve(4); // skips the first regrowths
    children.push_back(std::move(node));
    return static_cast<int32_t>(children.size()) - 1;
}

CASTnode* CASTnode::addNewChild(std::string name_, int32_t kind_, std::string prot_,
                                std::string type_, std::string base_, int32_t line, int32_t tail)
{
    auto node = std::make_unique<CASTnode>(std::move(name_), kind_, std::move(prot_),
                                           std::move(type_), std::move(base_), line, tail);
    // Taken before the move, which leaves node null.
    CASTnode* raw = node.get();
    addChild(std::move(node));
    return raw;
}

int32_t CASTnode::insertChildByLineNumber(std::unique_ptr<CASTnode> node, int32_t line)
{
    const int32_t count = static_cast<int32_t>(children.size());
    if (count == 0 || line >= children.back()->lineNumber) return addChild(std::move(node));
    int32_t low = 0;
    if (line >= children.front()->lineNumber) {
        int32_t high = count - 1;
        while (low <= high) {
            const int32_t middle = (low + high) / 2;
            const int32_t l = children[static_cast<size_t>(middle)]->lineNumber;
            if (l < line) {
                low = middle + 1;
            } else if (l > line) {
                high = middle - 1;
            } else {
                int32_t i = low + 1;
                while (i < count && children[static_cast<size_t>(i)]->lineNumber <= line)
                    ++i;
                low = i;
            }
        }
    }
    node->father = this;
    children.insert(children.begin() + low, std::move(node));
    return low;
}

CASTnode* CASTnode::getChild(int32_t index) const noexcept
{
    return (*this)[index];
}

CASTnode* CASTnode::closeAndGetFather(int32_t tail) noexcept
{
    // Zero or a negative tail leaves the end line as it was.
    if (tail > 0) endLineNumber = tail;
    return father;
}

CASTnodeList& CASTnode::getChildren() noexcept
{
    return children;
}

int32_t CASTnode::getChildrenCount() const noexcept
{
    return static_cast<int32_t>(children.size());
}

void CASTnode::delChild(int32_t index)
{
    if (index < 0 || static_cast<size_t>(index) >= children.size()) return;
    children.erase(children.begin() + index);
}

CASTnodeList CASTnode::zeroChildren() noexcept
{
    // The children handed out keep their old father pointer until they are added to another node.
    CASTnodeList out = std::move(children);
    children.clear();
    return out;
}
