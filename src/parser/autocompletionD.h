// D completion: imports on disk, symbol lookup, word chains, module paths, list entries
// and call tips, and the text around the caret. Pure lookups over syntax trees and a
// CaretText; what runs them in an editor control is completionEditor.h.
//
// Threads: lookups run on the GUI thread and on completion workers. Trees come from the
// parse-tree store by shared ownership. A worker's body runs inside a LookupPins scope:
// every tree its walks reach is then held until the scope ends, so the nodes a lookup
// returns stay valid while the GUI thread replaces trees in the store. The GUI thread,
// the only one that replaces trees, needs no pins.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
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

// ---- small texts -----------------------------------------------------------------------

// ASCII letters lower-cased, every other byte kept.
std::string lowerAscii(std::string_view text);
// The first count parts joined with "." (the inverse of splitDottedWord).
std::string joinDottedWord(const std::vector<std::string>& parts, size_t count);
// The part before the last "/"; empty without one.
std::string folderOfPath(std::string_view path);

// ---- imports and module loading --------------------------------------------------------

// The file-system calls made so far by the module resolver and the module loader (any
// thread).
std::uint64_t resolverFileSystemCalls();
// The file of a dotted module name: the import paths first, then `location` (a file's
// folder, or a folder); ".d", ".di", "/package.d" in that order. Empty when none exists.
// Each name is looked for once per set of import paths (a miss too) until the paths change
// or forgetResolvedModules.
std::string resolveModulePath(std::string_view moduleName, std::string_view location);
// When a file was saved, opened, created or moved: a name may now resolve otherwise.
void forgetResolvedModules();
// A .d or .di file parsed with a parser of its own; stored in the parse-tree store when asked,
// with the file's time and size.
CASTtree parseModuleFile(const std::string& path, bool store);
// A document opened on the file: its tree is the editor's, never refreshed from disk (a tree read
// before the file changed is dropped first); names may now resolve otherwise.
void moduleFileOpened(const std::string& path);
// The document closed: the tree it left stays, read again from disk once the file changes.
void moduleFileClosed(const std::string& path);
// GUI thread, whose lookups hold no pins: drops from the store the trees read from disk whose
// files changed in time or size (or went) since, so the next walk reads them again. Trees the
// documents stored are left alone. Returns how many were dropped.
int refreshChangedModules();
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

// Which part of a dotted word is resolved against the imports, and how.
enum class ImportSearch {
    Exact = 0,      // parts[0] names an import or a renamed symbol exactly
    FirstPart = 1,  // parts[0] by prefix; partial module paths offer their next component
    MiddlePart = 2, // parts[index] after a module path marker
    BeforeDot = 3,  // the last part, followed by "."
    BeingTyped = 4, // the last part, still being typed: only offers entries
};
CNode searchInScopeChain(CNode scope, int32_t line, ImportSearch mode,
                         const std::vector<std::string>& parts, size_t index);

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
