// The output and search panes of the bottom tab bar.
#pragma once

namespace iup {
class Ihandle;
}

class CMessageAndSearch
{
public:
    CMessageAndSearch(); // builds both panes
    virtual ~CMessageAndSearch() = default;
    virtual void initScintilla() {}
    virtual void changeColor() {}
    virtual iup::Ihandle* getOutputPanelHandle() { return output_; }
    virtual iup::Ihandle* getSearchPanelHandle() { return search_; }

private:
    iup::Ihandle* output_ = nullptr;
    iup::Ihandle* search_ = nullptr;
};
