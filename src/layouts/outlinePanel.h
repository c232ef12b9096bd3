// The outline panel, and the engine's shared state that start-up and
// shut-down touch.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CASTnode;
namespace iup {
class Ihandle;
}

class COutline
{
public:
    COutline() = default;
    virtual ~COutline() = default;
    // Builds the panel into the zbox set beforehand with setZBox.
    virtual void createLayout();
    virtual iup::Ihandle* getLayoutHandle() { return layout_; }
    virtual iup::Ihandle* getZBoxHandle() { return zbox_; }
    virtual void changeColor() {}
    void setZBox(iup::Ihandle* zbox) { zbox_ = zbox; }

private:
    iup::Ihandle* zbox_ = nullptr;
    iup::Ihandle* layout_ = nullptr;
};

// Syntax trees by path key. Process-wide, guarded by parseTreeCacheLock;
// shared ownership, so a reader's tree stays alive while the GUI thread
// replaces or frees it.
extern std::map<std::string, std::shared_ptr<CASTnode>> parseTreeCache;
extern std::mutex parseTreeCacheLock;

// The nested call tips of the active editor (GUI thread).
extern std::vector<std::string> callTipStack;

// The completion timer's body: collects finished completion workers.
int autocompleteTimer_ACTION_CB(iup::Ihandle* timer);
