// The project tree panel.
#pragma once

#include <string>

namespace iup {
class Ihandle;
}

class CProjectTree
{
public:
    CProjectTree(); // builds the panel
    virtual ~CProjectTree() = default;
    virtual iup::Ihandle* getLayoutHandle() { return box_; }
    virtual iup::Ihandle* getTreeHandle() { return tree_; }
    // True when the project of the folder is open afterwards (reported
    // otherwise).
    virtual bool openProject(const std::string& folder, bool askToCreate = false);

private:
    iup::Ihandle* box_ = nullptr;
    iup::Ihandle* tree_ = nullptr;
};
