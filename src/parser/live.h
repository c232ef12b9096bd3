// Tree walks of live re-parsing: the innermost scope of a line, shifting line
// numbers when lines come and go, and removing the declarations of one line.
// Pure tree operations on the calling thread; the editor side that drives
// them lives with the outline panel.
#pragma once

#include <cstdint>

#include "ast.h"

// Function, struct, class, constructor, destructor, union, enum, template,
// interface, version, module and function literal.
inline constexpr int32_t kDefaultScopeMask = 0x2216FE;

// The innermost node of the mask (-1: the default mask) whose lines, both
// ends included, hold the line; null when the node itself does not.
CASTnode* getScopeNodeByLine(CASTnode* node, int32_t line, int32_t mask = -1);

// Lines after `from` move by n (negative when removed); a node that starts at
// or before `from` and ends after it only grows or shrinks. The root keeps
// its numbers.
void lineNumberAdd(CASTnode* node, int32_t from, int32_t n);

// Removes, from the innermost node that holds the line before its last line,
// the children that start on the line, and returns that node; null when the
// line lies outside the node. The removed children go to `removed` instead of
// being destroyed, so the caller can let go of what still points at them.
CASTnode* detachChildrenByLineNum(CASTnode* node, int32_t line, CASTnodeList& removed);
// The same, destroying the removed children.
CASTnode* delChildrenByLineNum(CASTnode* node, int32_t line);
