// Completion in the editor: the engine's lookups run on an editor control. The triggers of
// its text-change, key, focus and list-selection callbacks, the list and call-tip workers
// with the timer that collects them, and show type, go to definition and go to procedure.
//
// Everything here runs on the GUI thread, except CShowListThread::run, which runs on a
// worker and touches no widget, no document and no GUI-thread variable.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "parser/autocompletionD.h"

namespace iup {
class Ihandle;
}

// What an editor held when a list or tip was asked for; the result is shown only while
// the editor still holds it.
struct EditorState
{
    std::uint64_t edits = 0; // the user's text changes in any editor so far
    int32_t caret = -1, length = -1;
    friend bool operator==(const EditorState&, const EditorState&) = default;
};
// The state a request made now is for: inside a text change, the state once the change
// is in; otherwise the editor's current one.
EditorState requestedEditorState(iup::Ihandle* editor);

// The caret readers over an editor control. Styles are colourised before they are read.
class EditorCaretText : public CaretText
{
public:
    explicit EditorCaretText(iup::Ihandle* control) : control_(control) {}
    int32_t length() const override;
    int charAt(int32_t position) const override;
    int styleAt(int32_t position) const override;
    int32_t lineFromPosition(int32_t position) const override;
    int32_t positionFromLine(int32_t line) const override;
    int32_t caretPosition() const override;
    // The control is the current document of the active document tabs.
    bool isCurrentDocument() const override;
    bool listActive() const override;
    void cancelList() override;
    CASTtree documentTree() const override;
    iup::Ihandle* control() const { return control_; }

private:
    iup::Ihandle* control_;
};

namespace AutoComplete {
// One list or call-tip computation off the GUI thread. Shared by the GUI thread, which
// collects it, and the running worker, so an abandoned request ends on its own and the
// document tree it reads stays alive until then.
class CShowListThread : public std::enable_shared_from_this<CShowListThread>
{
public:
    CShowListThread(CNode scope, CASTtree tree, int32_t position, int32_t line, bool memberMode,
                    bool callTipMode, std::vector<std::string> wordParts, std::string typedText,
                    int32_t paramIndex, std::string functionName);
    // Runs on a worker that the program's exit joins.
    void start();
    bool isRunning() const;
    // Waits for the end (without limit: the computation never waits on the GUI thread).
    void join();
    void run();
    std::string getResult() const;

    int32_t paramIndex;
    std::string typedText, functionName;
    int32_t position, line;
    bool memberMode, callTipMode;
    std::vector<std::string> wordParts;
    // The editor the request came from; a result for another editor is not shown.
    iup::Ihandle* editor = nullptr;
    EditorState asked;

private:
    std::string result_;
    CNode scope_;
    CASTtree tree_; // holds scope_
    std::string moduleKey_;
    LookupSettings lookup_;
    int32_t parsertrigger_;
    std::string enablekeywordcomplete_;
    std::shared_ptr<void> settingsBlock_; // the GUI thread's worker settings, copied
    mutable std::mutex doneLock_;
    std::condition_variable doneSignal_;
    bool started_ = false, done_ = false;
};
} // namespace AutoComplete

// The GUI thread's outstanding workers (null when none).
std::shared_ptr<AutoComplete::CShowListThread>& showListThread();
std::shared_ptr<AutoComplete::CShowListThread>& callTipThread();
// The position of the "(" of the last call found without a tip, ";" and its name.
std::string& callTipContext();
// Set while key presses must not open completion (Tab, undo, redo, one call-tip update
// per key). GUI thread.
bool& completionSuppressed();
// The text of the last show-type tip; emptied by any text change. GUI thread.
std::string& showTypeText();
// The timer that collects workers; main creates it. Null in tests that make their own.
void setCompletionTimer(iup::Ihandle* timer);
iup::Ihandle* completionTimer();
// Waits for both completion workers and drops them (before the GUI thread walks trees).
void joinCompletionWorkers();

// Forgets the cached lists and tips (re-parse).
void clearCompletionCaches();

std::string buildCompleteText(iup::Ihandle* editor, int32_t position, std::string typedText);
int completionTimer_ACTION_CB(iup::Ihandle* timer);
void callAutocomplete(iup::Ihandle* editor, int32_t position, std::string typedText,
                      const std::string& word, bool synchronous);

// The trigger of the editor's text-change callback (before the change).
int completionTextChange(iup::Ihandle* editor, int insert, int position, int length,
                         const char* text);
// The completion shortcut.
void completionShortcut(iup::Ihandle* editor);
std::string showImportModuleList(iup::Ihandle* editor, int32_t position, std::string& typedText);
bool updateCallTip(iup::Ihandle* editor, int32_t position, const std::string& text);
bool updateCallTipHighlight(iup::Ihandle* editor, int32_t position);
// The list entry chosen: replaces the identifier at the caret.
int completionSelection(iup::Ihandle* editor, int position, const char* text);
// The key handler's part: clears the suppression, Tab and Enter, caret keys.
void completionKeyPress(iup::Ihandle* editor, int key);
// The shortcuts "autocomplete", "showtype", "defintion" and "procedure"; true when the key
// was one of them.
bool completionShortcutKey(iup::Ihandle* editor, int key);
// The focus callback's part: version identifiers and import paths of the active options.
void completionFocus(iup::Ihandle* editor);
// Installs the text-change, key, focus and list-selection callbacks on an editor control,
// keeping (and calling first) those it already has.
void installCompletionCallbacks(iup::Ihandle* editor);
// What start-up gives the engine: the tree store, object module, keyword lists, and the
// re-parse reset.
void initCompletionEngine(std::shared_ptr<const CASTnode> objectModule);

// The nested call tips of the active editor (GUI thread).
extern std::vector<std::string> callTipStack;

// On the active document's caret.
enum DefinitionMode : int { showType = 0, goToDefinition = 1, goToProcedure = 2 };
void toDefinitionAndType(int mode);
