// The status bar at the bottom of the main window.
#pragma once

#include <cstdint>
#include <string>

namespace iup {
class Ihandle;
}

class CStatusBar
{
public:
    CStatusBar(); // keeps parsertrigger as the saved trigger count
    virtual ~CStatusBar() = default;
    virtual iup::Ihandle* getLayoutHandle() { return box_; }
    virtual void setSavedTrigger(int32_t count) { savedTrigger_ = count; }
    virtual int32_t getSavedTrigger() { return savedTrigger_; }
    virtual void resizePrjName(int width);
    virtual void setMessage(const std::string& text);
    virtual void changeColor() {}

private:
    iup::Ihandle* box_ = nullptr;
    iup::Ihandle* message_ = nullptr;
    int32_t savedTrigger_ = 0;
};
