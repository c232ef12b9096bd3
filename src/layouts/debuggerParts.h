// What the debugger panel and its gdb session share and nothing else uses.
// GUI thread.
#pragma once

#include "scintilla.h"

#include <string>

namespace debuggerParts {

// The icon's name, with "_invert" when the icons are inverted.
std::string iconName(const char* name);
// The debugger's page of the bottom tabs shown or hidden.
void setTabVisible(bool visible);

// The editor control of every open document.
template <class F> void forEachDocument(F f)
{
    for (auto& [key, doc] : openDocuments)
        if (doc) f(doc.get());
}

} // namespace debuggerParts
