// D completion: imports on disk, symbol lookup, word chains, module paths, list entries
// and call tips, and the text around the caret.
//
// Threads: lookups run on the GUI thread and on completion workers. Trees come from the
// parse-tree store by shared ownership. A worker's body runs inside a LookupPins scope:
// every tree its walks reach is then held until the scope ends, so the nodes a lookup
// returns stay valid while the GUI thread replaces trees in the store. The GUI thread,
// the only one that replaces trees, needs no pins.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "autocompletion.h"

using CNode = const CASTnode*;

// Kind masks.
inline constexpr int32_t symbolKinds = 0x640ECF;
inline constexpr int32_t listKinds = 0x640FCF;
inline constexpr int32_t typedKinds = 0x440803;
inline constexpr int32_t eponymousKinds = 0x44E;
inline constexpr int32_t baseKinds = 0x608;
// The scopes that scopeNodeAtLine looks for by default.
inline constexpr int32_t defaultScopeKinds = 0x2216FE;
inline constexpr int32_t kNoLineLimit = 0x7FFFFFFF;

// ---- imports and module loading --------------------------------------------------------

// The file of a dotted module name: the import paths first, then `location` (a file's
// folder, or a folder); ".d", ".di", "/package.d" in that order. Empty when none exists.
std::string resolveModulePath(std::string_view moduleName, std::string_view location);
// A .d or .di file parsed with a parser of its own; stored in the parse-tree store when asked.
CASTtree parseModuleFile(const std::string& path, bool store);
// The trees an import of the module makes visible (itself, then what its public imports
// bring), skipping files already visited by this walk.
std::vector<CASTtree> importModule(std::string_view moduleName, std::string_view folder,
                                   bool noRecurse);
// The trees of the modules imported by the import members of the tree.
std::vector<CASTtree> getIncludes(CNode tree, std::string_view documentPath, bool all,
                                  bool noRecurse);
// The folder from which the tree's dotted module name is resolved.
std::string getPackageRoot(CNode tree, bool toRoot);
// Prefix matches over every module reachable from the tree.
std::vector<CNode> searchIncludedModules(CNode tree, std::string_view word, bool caseSensitive,
                                         int32_t mask);

// The visited set of the last import walk (key: module path key; value: its tree, null
// for a file found but not parsed). Process-wide, guarded by one lock that a walk holds
// from its clearing to the snapshot of its trees, so walks on two threads never mix.
void clearIncludedModules();
// The trees of the last walk on any thread, in visiting order.
std::vector<CASTtree> includedModuleTrees();
// One whole walk: clear, getIncludes, snapshot. What lookups use.
std::vector<CASTtree> walkImports(CNode tree, std::string_view documentPath, bool all,
                                  bool noRecurse);
// Holds every tree that the calling thread's lookups reach until the outermost scope ends
// (per thread; scopes nest).
class LookupPins
{
public:
    LookupPins();
    ~LookupPins();
    LookupPins(const LookupPins&) = delete;
    LookupPins& operator=(const LookupPins&) = delete;
};

namespace AutoComplete {
// The background pre-parse of a freshly opened document's direct imports.
class CGetIncludes
{
public:
    // Takes the tree and a copy of the calling thread's lookup settings.
    CGetIncludes(CASTtree tree, std::string documentPath);
    ~CGetIncludes(); // joins
    CGetIncludes(const CGetIncludes&) = delete;
    CGetIncludes& operator=(const CGetIncludes&) = delete;
    void start();
    bool isRunning() const;
    // Waits for the end; rethrows what the worker ended with.
    void join();
    void run();

private:
    CASTtree tree_;
    std::string documentPath_;
    LookupSettings settings_;
    std::thread thread_;
    std::exception_ptr failure_;
    std::shared_ptr<std::atomic<bool>> done_;
};
} // namespace AutoComplete

// Starts the pre-parse (GUI thread). While the previous one still runs, waits for it and
// starts nothing. The document path is the tree's own when empty.
void startGetIncludesThread(CASTtree tree, std::string documentPath = {});
// The last pre-parse worker of the GUI thread: waits for a running one and discards it.
void finishGetIncludesThread();

// ---- symbol lookup ---------------------------------------------------------------------

bool isVersionActive(const CASTnode& versionNode);
std::vector<CNode> getMembersWithBases(CNode node);
std::vector<CNode> getBaseClassNodes(CNode node);
CNode findNodeInScopeChain(CNode node, std::string_view name, int32_t mask);
CNode findMemberByName(CNode node, std::string_view name, int32_t mask);
std::vector<CNode> searchMembersMatch(CNode node, std::string_view word, int32_t mask, int32_t line,
                                      bool exact, bool caseSensitive);
std::vector<CNode> searchMatchNodes(CNode node, std::string_view word, int32_t mask, int32_t line,
                                    bool exact, bool caseSensitive);
void matchModuleExact(CNode module, std::string_view word, int32_t mask,
                      std::vector<CNode>& result);
void matchModulePrefix(CNode module, std::string_view word, int32_t mask, bool caseSensitive,
                       std::vector<CNode>& result);
std::vector<CNode> anonymousEnumMembers(CNode node, std::string_view prefix, bool caseSensitive);
std::vector<CNode> collectExactInScopeChain(CNode node, std::string_view name, int32_t line,
                                            int32_t mask);
std::vector<CNode> collectPrefixInScopeChain(CNode node, std::string_view prefix, int32_t line,
                                             int32_t mask);
std::vector<CNode> searchObjectModule(std::string_view word, int32_t mask, bool exact,
                                      bool caseSensitive);
CNode getTypeNode(CNode node, int32_t line);
bool isBasicTypeName(std::string_view text);
// The template's member of its own name and an eponymous kind, else null.
CNode eponymousMember(CNode templateNode);
// The module node at the top of the node's tree.
CNode moduleOf(CNode node);
// The innermost node of the mask whose lines hold the line (the tree itself when none does);
// a plain stand-in for the live re-parse module's scope search.
CNode scopeNodeAtLine(CNode tree, int32_t line, int32_t mask = defaultScopeKinds);

// ---- word chains -----------------------------------------------------------------------

// Resolves the parts from the start node; the start node ends as the node reached (or
// null). Returns the array property list or a call-tip text; list entries go to
// completeList.
std::string analyseWordChain(CNode& start, const std::vector<std::string>& parts, int32_t line,
                             bool memberMode, bool callTipMode, bool fill);
// Forgets the last member-mode resolution (on re-parse).
void resetLastResolvedChain();
std::string getShowTypeText(CNode node, bool showConstructors, int32_t maxDepth);

// ---- module paths ----------------------------------------------------------------------

CNode searchInScopeChain(CNode scope, int32_t line, int mode, const std::vector<std::string>& parts,
                         size_t index);

// ---- list entries and call tips --------------------------------------------------------

// The request's document tree and caret line, for the private-member test.
struct ListRequest
{
    CNode tree = nullptr;
    int32_t line = 0;
};
// Set by whoever starts a completion on this thread (per thread).
ListRequest& currentListRequest();
std::string getListEntry(CNode node);
bool isPrivateAccessible(CNode node, CNode tree, int32_t line);
std::string buildCallTipText(const std::vector<CNode>& candidates);

// ---- text around the caret -------------------------------------------------------------

bool isCommentOrStringPos(const CaretText& editor, int32_t position, bool withString);
struct WordBefore
{
    std::string word;
    int32_t stop = 0; // where reading stopped
};
WordBefore getWordBeforePos(const CaretText& editor, int32_t position);

struct CompletionContext
{
    std::vector<std::string> parts; // empty: no request
    int32_t line = 0;
    bool memberMode = false;
    bool callTipMode = false;
    CNode scope = nullptr;
    CASTtree tree; // keeps the scope alive
};
CompletionContext getCompletionContext(CaretText& editor, std::string_view typedText,
                                       int32_t position);

struct CallContext
{
    std::string name;
    int32_t paramNumber = 0; // 0: not inside a call on this line
    int32_t depth = 0;
    int32_t openPosition = -1;
};
CallContext findCallContextInText(const CaretText& editor, int32_t lineStart,
                                  std::string_view text);
CallContext findCallContextAtCaret(const CaretText& editor, int32_t position);
bool isImportStatement(const CaretText& editor, int32_t position);
int32_t getIdentifierEndPos(const CaretText& editor, int32_t position);
std::string getImportedModuleAtPos(const CaretText& editor, int32_t position);

// ---- completion in the editor (GUI thread) ---------------------------------------------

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

// ---- show type, definition, procedure --------------------------------------------------

// The dotted word around the position, read backwards: its characters in reverse order,
// each multi-byte character in its own byte order.
std::string getWordAroundPos(const CaretText& editor, int32_t position);
// Reverses a backward-read word by characters, UTF-8 sequences kept in their byte order.
std::string reverseWord(std::string_view backwards);
// The show-type text and where its highlight starts (-1: none).
struct ShowTypeResult
{
    std::string text;
    int32_t highlightStart = -1;
};
ShowTypeResult getShowTypeResult(CNode d, CNode t);
// 0 show type, 1 go to definition, 2 go to procedure; on the active document's caret.
void toDefinitionAndType(int mode);
