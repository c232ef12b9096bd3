#include "layouts/debugger.h"

std::unique_ptr<CDebugger> debugPanel;
