// The output and search panes of the bottom tab bar. The output pane is also
// where workers send what they want shown: they post it events (postOutput),
// and on the GUI thread it prints, marks, annotates and shows the result box.
// A coded post to its POSTMESSAGE_CB is read as the same events. Everything
// else here runs on the GUI thread.
#pragma once

#include "compilerMessage.h"
#include "platform/process.h"
#include "toolkit/iup.h"
#include "windowParts.h"

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <variant>

// The codes of what is posted to the output pane's POSTMESSAGE_CB (the
// floating-point argument); the pane reads each as one of the events below.
namespace outputPost {
inline constexpr int text = 0;       // i 0 append, 1 replace, 2 mark lines and caret to the end
inline constexpr int clearNotes = 1; // p: a document's control
inline constexpr int addNote = 2;    // p: a document's control; i: line, negated for a warning
inline constexpr int resultBox = 3;  // s: "error", "alarm" or "message"
inline constexpr int feed = 4;       // i: an OutputFeed's number; takes what it holds
inline constexpr int closeTip = 9;   // p: the "Compiling......" window
} // namespace outputPost

// What workers send the window: each event is shown by the output pane, in the
// order sent, on the GUI thread. Controls and windows are only compared and
// handed back; one closed since is left alone.
namespace outputEvent {
struct Print
{
    std::string text;
    bool replace = false; // the whole pane, else appended
};
struct Finish // the message lines marked, the caret to the end
{
};
struct ClearNotes
{
    iup::Ihandle* document; // its control
};
struct Note // a compiler message under its line
{
    iup::Ihandle* document;
    MessageNote note;
};
enum class Verdict { error, alarm, message };
struct ResultBox
{
    Verdict verdict;
};
struct FeedReady // an OutputFeed has lines
{
    int feed;
};
struct CloseTip // the "Compiling......" window, closed by the module that opened it
{
    iup::Ihandle* tip;
    void (*close)(iup::Ihandle* tip);
};
} // namespace outputEvent
using OutputEvent = std::variant<outputEvent::Print, outputEvent::Finish, outputEvent::ClearNotes,
                                 outputEvent::Note, outputEvent::ResultBox, outputEvent::FeedReady,
                                 outputEvent::CloseTip>;

// Any thread; dropped when the pane is gone or the toolkit closed.
void postOutput(iup::Ref pane, OutputEvent event);
// GUI thread: what the pane does with one event.
void showOutputEvent(iup::Ihandle* pane, const OutputEvent& event);

// The output pane keeps a program's output as the platform's tail does.
using platform::OutputTail;
namespace outputLimits = platform::outputLimits;

// The line at the top of the output pane once lines were dropped.
std::string droppedLinesText(std::size_t dropped);

// A running program's output on its way to the output pane: the worker
// writes, and the pane takes what has come once per turn of the event loop
// (one post at a time is on its way), so neither the window nor the memory
// grows with the output.
class OutputFeed
{
public:
    // Any thread; the pane's handle is taken from the worker's snapshot.
    static std::shared_ptr<OutputFeed> open(iup::Ref pane);
    void write(int stream, std::string_view bytes); // any thread
    void close(); // any thread: nothing more comes; the unended lines go too
    // GUI thread, for the feed post: takes what feed number holds.
    static bool take(int number, std::string& text, std::size_t& dropped);

private:
    OutputFeed(iup::Ref pane, int number) : pane_(pane), number_(number) {}
    void postLocked();
    std::mutex lock_;
    OutputTail tail_;
    iup::Ref pane_;
    int number_;
    bool posted_ = false, closed_ = false;
};

class CMessageAndSearch : public OutputPanes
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
    // Appends a program's lines and keeps the pane within outputLimits; the
    // first line then says how many lines were dropped.
    void appendProgramOutput(const std::string& text, std::size_t dropped);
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
    std::size_t dropped_ = 0; // told by dropLine_ at the top of the output pane
    std::string dropLine_;
};

int CMessageAndSearch_output_BUTTON_CB(iup::Ihandle* ih, int button, int pressed, int x, int y,
                                       const char* status);
int CMessageAndSearch_search_BUTTON_CB(iup::Ihandle* ih, int button, int pressed, int x, int y,
                                       const char* status);
int CMessageAndSearch_output_POSTMESSAGE_CB(iup::Ihandle* ih, const char* s, int i, double d,
                                            void* p);
void messagePanelPopupMenu(bool forOutput);
