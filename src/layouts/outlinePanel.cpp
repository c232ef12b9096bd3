#include "layouts/outlinePanel.h"

#include "parser/ast.h"
#include "toolkit/iup.h"

std::map<std::string, std::shared_ptr<CASTnode>> parseTreeCache;
std::mutex parseTreeCacheLock;
std::vector<std::string> callTipStack;

void COutline::createLayout()
{
    layout_ = iup::Vbox({zbox_});
    iup::SetAttribute(layout_, "EXPAND", "YES");
}

int autocompleteTimer_ACTION_CB(iup::Ihandle* timer)
{
    // No completion worker is ever started yet: nothing to collect.
    iup::SetAttribute(timer, "RUN", "NO");
    return iup::DEFAULT;
}
