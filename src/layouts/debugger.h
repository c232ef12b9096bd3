// The debugger panel; nothing creates it yet, so every use tests debugPanel.
#pragma once

#include <memory>

class CDebugger
{
public:
    virtual ~CDebugger() = default;
    // Ends a debugging run.
    virtual void terminate() {}
};

// GUI thread; null while no debugger panel exists.
extern std::unique_ptr<CDebugger> debugPanel;
