// The output and search panes of the bottom tab bar. The output pane is also
// where workers send what they want shown: they post to it, and its posted-
// message callback prints, marks, annotates and shows the result box on the
// GUI thread. Everything here runs on the GUI thread.
#pragma once

#include <string>

namespace iup {
class Ihandle;
}

// Posted-message codes of the output pane (the floating-point argument).
namespace outputPost {
inline constexpr int text = 0;       // i 0 append, 1 replace, 2 mark lines and caret to the end
inline constexpr int clearNotes = 1; // p: a document's control
inline constexpr int addNote = 2;    // p: a document's control; i: line, negated for a warning
inline constexpr int resultBox = 3;  // s: "error", "alarm" or "message"
inline constexpr int closeTip = 9;   // p: the "Compiling......" window
} // namespace outputPost

class CMessageAndSearch
{
public:
    CMessageAndSearch(); // builds both panes (createLayout)
    virtual ~CMessageAndSearch() = default;
    CMessageAndSearch(const CMessageAndSearch&) = delete;
    CMessageAndSearch& operator=(const CMessageAndSearch&) = delete;

    virtual void initScintilla();
    virtual void changeIcons();
    virtual void changeColor();
    virtual void printOutputPanel(const std::string& text, bool replace = false);
    virtual void printSearchPanel(const std::string& text, bool replace = false,
                                  bool caretToEnd = true);
    virtual void markOutputLines();
    virtual void markOutputLinesWhole();
    virtual void markSearchLines();
    virtual void setOutputCaret(int pos); // negative: the end
    virtual void setSearchCaret(int pos);
    virtual iup::Ihandle* getOutputPanelHandle() { return output_; }
    virtual iup::Ihandle* getSearchPanelHandle() { return search_; }

private:
    void createLayout();

    iup::Ihandle* output_ = nullptr;
    iup::Ihandle* search_ = nullptr;
};

int CMessageAndSearch_output_BUTTON_CB(iup::Ihandle* ih, int button, int pressed, int x, int y,
                                       const char* status);
int CMessageAndSearch_search_BUTTON_CB(iup::Ihandle* ih, int button, int pressed, int x, int y,
                                       const char* status);
int CMessageAndSearch_output_POSTMESSAGE_CB(iup::Ihandle* ih, const char* s, int i, double d,
                                            void* p);
void messagePanelPopupMenu(bool forOutput);
