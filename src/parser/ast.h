// The one node type of every D syntax tree.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Bit flags; the values are stored in the tree text form, so they are fixed.
enum NodeKind : int32_t {
    D_VARIABLE = 0x1,
    D_FUNCTION = 0x2,
    D_STRUCT = 0x4,
    D_CLASS = 0x8,
    D_CTOR = 0x10,
    D_DTOR = 0x20,
    D_UNION = 0x40,
    D_ENUM = 0x80,
    D_ENUMMEMBER = 0x100,
    D_TEMPLATE = 0x200,
    D_INTERFACE = 0x400,
    D_ALIAS = 0x800,
    D_VERSION = 0x1000,
    D_DEBUG = 0x2000,
    D_IMPORT = 0x8000,
    D_MODULE = 0x20000,
    D_PARAM = 0x40000,
    D_STATICIF = 0x80000,
    D_FUNCTIONLITERALS = 0x200000,
    D_FUNCTIONPTR = 0x400000,
};

// End line of a module root whose parse closed every block, and of one that ended inside one.
inline constexpr int32_t kRootClosedTail = 0x7FFFFFFF;
inline constexpr int32_t kRootOpenTail = 0x7FFFFFFE;

// The deepest a parse nests a tree (each open block or waiting condition is a level);
// whatever reads a tree may rely on it.
inline constexpr int32_t kMaxTreeDepth = 6000;

class CASTnode;
using CASTnodeList = std::vector<std::unique_ptr<CASTnode>>;
// Whole trees that several threads may read are held by shared ownership.
using CASTtree = std::shared_ptr<CASTnode>;

// A node owns its children; `father` is a plain back reference (null at the root).
class CASTnode
{
public:
    CASTnode* father = nullptr;
    CASTnodeList children;
    std::string name;
    int32_t kind = 0;
    std::string prot;
    std::string type;
    std::string base;
    int32_t lineNumber = 0;
    int32_t endLineNumber = 0;

    // An empty node: all texts empty, kind 0, both lines 0.
    CASTnode() = default;
    // A tail of -1 means the end line equals the line.
    CASTnode(std::string name, int32_t kind, std::string prot, std::string type, std::string base,
             int32_t line, int32_t tail = -1);
    CASTnode(const CASTnode&) = delete;
    CASTnode& operator=(const CASTnode&) = delete;
    // Destroys the whole subtree (without deep recursion).
    virtual ~CASTnode();

    // The child at the index; null when out of range.
    CASTnode* operator[](int32_t index) const noexcept;
    // Takes ownership, sets the father, appends; returns the new index.
    virtual int32_t addChild(std::unique_ptr<CASTnode> node);
    virtual CASTnode* addNewChild(std::string name, int32_t kind, std::string prot,
                                  std::string type, std::string base, int32_t line,
                                  int32_t tail = -1);
    // Inserts before the first child whose line is greater than `line`; returns the index used.
    virtual int32_t insertChildByLineNumber(std::unique_ptr<CASTnode> node, int32_t line);
    virtual CASTnode* getChild(int32_t index) const noexcept;
    // Sets the end line when tail > 0; returns the father (null at the root).
    virtual CASTnode* closeAndGetFather(int32_t tail) noexcept;
    virtual CASTnodeList& getChildren() noexcept;
    virtual int32_t getChildrenCount() const noexcept;
    // Removes and destroys the child at a valid index; does nothing otherwise.
    virtual void delChild(int32_t index);
    // Empties the list without destroying the children: their ownership goes to the caller.
    virtual CASTnodeList zeroChildren() noexcept;
};
