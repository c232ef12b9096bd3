// The outline panel: one tree of declarations per parsed D module, stacked in
// a zbox so that only the active document's tree shows, with a button row and
// a search list above them; and the operations through which the GUI thread
// parses documents into parseTreeCache and keeps the trees in step with it.
//
// Everything in COutline runs on the GUI thread. Tree items point into the
// syntax trees they show (TreeSetUserId); the panel holds each shown tree by
// shared ownership, so an item never outlives its node even when someone else
// drops the tree from the cache.
#pragma once

#include "parseTreeStore.h"
#include "platform/guarded.h"
#include "windowParts.h"

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

class CASTnode;
class CScintilla;
namespace iup {
class Ihandle;
}

class COutline : public OutlinePanel
{
public:
    COutline() = default;
    virtual ~COutline();
    COutline(const COutline&) = delete;
    COutline& operator=(const COutline&) = delete;

    // Builds the controls; the zbox set beforehand with setZBox is used, else
    // a new one named zbox_Outline.
    virtual void createLayout();
    virtual void changeIcons();
    virtual void changeColor();
    virtual iup::Ihandle* getLayoutHandle() { return outlineLayout; }
    // The visible tree, or null.
    virtual iup::Ihandle* getActiveTree();
    // A new tree for a module root, appended to the zbox; null unless the node is a module.
    virtual iup::Ihandle* createTree(const CASTtree& module);
    virtual void showControls(bool show);
    // Shows the tree of the path (controls hidden when there is none).
    virtual void ChangeTree(const std::string& fullPath);
    // Removes the tree of the path; an untitled document's parse tree goes too.
    virtual void cleanTree(const std::string& fullPath, bool destroy = true);
    virtual iup::Ihandle* getTree(const std::string& fullPath);
    virtual iup::Ihandle* getZBoxHandle() { return outlineZBox; }
    // Parses the text under the path, caches the tree and rebuilds its outline tree.
    virtual CASTtree parseDocument(const std::string& fullPath, const std::string& text);
    // An open document's cached tree and outline tree, made when missing, and shown.
    virtual CASTtree parseOpenDocument(const std::string& fullPath);
    // The cached tree of a file, else the file parsed and cached (no outline tree).
    virtual CASTtree loadParserTree(const std::string& fullPath);
    virtual std::string getImageName(const CASTnode* node);
    // Removes the visible tree's items of the line; where new items of the line go:
    // 0 first children of the root, -id first children of item id, +id after item id.
    virtual int insertRemoveTreeNode(int line);
    virtual void addTreeNodes(const std::vector<CASTnode*>& nodes, int position);
    virtual void addTreeNode(CASTnode* node, int position);
    // An outline tree with the module's root only, holding a document's place until its
    // tree is parsed elsewhere; its node is not cached.
    void showEmptyTree(const std::string& fullPath);
    // Re-parses a document whose outline tree exists; false when the parser is off,
    // there is no document or it is no D source.
    virtual bool reparse(CScintilla* document);
    // Puts a fresh tree of the document at fullPath in place of its outline
    // tree, when it has one; at once, or filled over several turns of the event
    // loop for as long as stillWanted says yes.
    void showReparsedTree(const std::string& fullPath, CASTtree tree);
    void showReparsedTreeInSlices(const std::string& fullPath, CASTtree tree,
                                  std::function<bool()> stillWanted);
    // A piece of text parsed apart from any file; null when it has no tokens.
    virtual std::unique_ptr<CASTnode> parserText(const std::string& text);
    virtual void clearSearchList();

    // Re-titles every item of the tree (null: the visible one) in the current mode.
    void changePR(iup::Ihandle* tree);
    void addNodesRecursive(iup::Ihandle* tree, CASTnode* node, int reference, bool insert);
    // Removes from the tree of the path every item that shows one of the nodes.
    void removeItemsOf(const std::string& fullPath,
                       const std::unordered_set<const CASTnode*>& nodes);
    void setZBox(iup::Ihandle* zbox) { outlineZBox = zbox; }

    // The search list's state, for the list callbacks.
    int getShowPRMode() const { return showPRMode; }
    const std::vector<CASTnode*>& getSearchNodes() const { return searchNodes; }
    iup::Ihandle* getSearchList() { return searchList; }
    // The list's callbacks (public for the toolkit's lambdas).
    void nextPRMode();
    void collapse();
    void toggleSearchList();
    void fillSearchList();
    void jumpToSelection();
    void markSelection();
    void listAction(int item);
    void listClosed();
    void listKey(int key);

private:
    std::string itemTitle(const CASTnode* node, bool building) const;
    std::string lineSuffix(const CASTnode* node) const;
    void setNodeImage(iup::Ihandle* tree, int id, const CASTnode* node);
    void destroyTree(iup::Ihandle* tree);
    // A tree with its root only, in the zbox; finishTree sets what follows its items.
    iup::Ihandle* beginTree(const CASTtree& module);
    void finishTree(iup::Ihandle* tree);
    struct ReparsedFill;
    void fillSlice(const std::shared_ptr<ReparsedFill>& fill);
    void swapTrees(const std::string& fullPath, iup::Ihandle* oldTree, iup::Ihandle* fresh,
                   CASTtree tree);

    iup::Ihandle* outlineLayout = nullptr;
    iup::Ihandle* outlineZBox = nullptr;
    iup::Ihandle* searchList = nullptr;
    iup::Ihandle* expander = nullptr;
    iup::Ihandle* buttonBox = nullptr;
    iup::Ihandle* hideSearchButton = nullptr;
    iup::Ihandle* collapseButton = nullptr;
    iup::Ihandle* showPRButton = nullptr;
    iup::Ihandle* showLineNumberToggle = nullptr;
    iup::Ihandle* searchAnyWordToggle = nullptr;
    iup::Ihandle* refreshButton = nullptr;
    iup::Ihandle* hideButton = nullptr;
    std::vector<CASTnode*> searchNodes;
    std::vector<int> searchItemIds;
    iup::Ihandle* searchTree = nullptr; // the tree the list was filled from
    int searchSelection = 0;
    // What item titles show besides the name, in the order the title-mode button steps.
    enum TitleMode { ParamsAndResult = 0, ParamsOnly = 1, ResultOnly = 2, NameOnly = 3 };
    int showPRMode = ParamsAndResult;
    std::map<iup::Ihandle*, CASTtree> shownTrees; // keeps every tree's nodes alive
};

// True for a path whose lower-cased extension is ".d" or ".di".
bool isDSourcePath(const std::string& fullPath);

// What completion remembers of the trees (call-tip cache, last word chain,
// result caches' caret line) is forgotten when a tree changes under it. The
// completion side installs its own reset here (GUI thread).
void setCompletionStateReset(std::function<void()> reset);
void resetCompletionState();

// Document actions' hooks (all do nothing while there is no outline panel).
// A D file opened for the first time: its outline tree from the cache or from
// the text, and the pre-parse of its imports. A text of kParseOpenOnWorkerBytes or
// more not cached is parsed on a worker as a save's re-parse is: the document shows
// at once with an empty outline tree, its tree and outline once the worker is done.
inline constexpr std::size_t kParseOpenOnWorkerBytes = std::size_t{4} << 20;
void outlineDocumentOpened(const std::string& fullPath, const std::string& text);
// A new document, or one under a new path: parsed and shown.
void outlineDocumentCreated(const std::string& fullPath);
// A document that leaves (closed, or renamed from this path). Its parse tree stays only
// while it is still the parse of the file as it is on disk.
void outlineDocumentClosed(const std::string& fullPath);
// A document written or re-parsed on request.
void outlineDocumentSaved(CScintilla* document);
// The re-parse command on the active document.
int reparse_cb(iup::Ihandle* ih);

// A document leaves its old path: its parse tree and outline tree there go.
void outlineDocumentMoved(const std::string& oldPath);

// ---- live re-parsing in the active editor (GUI thread) ---------------------------------------

// The first match of the text from start on (forward) or back to 0, passing
// over matches in comments and strings; -1 when none.
int searchTextSkipComments(iup::Ihandle* sci, int start, const std::string& text, bool forward,
                           int flags);
// The brace block around pos whose head (the text before its "{") ends on
// the 1-based line headLine; false, with open 0 and close the last position,
// when there is none.
bool getBraceBlockRange(iup::Ihandle* sci, int pos, int headLine, int& open, int& close);
// Parses one line (1-based; -1 the caret line) of the active document again
// and puts its declarations into the document's tree and outline.
void parseCurrentLine(int line = -1);
// Parses the brace block at the caret again (the whole document outside any).
void parseCurrentBlock();
// The global key callback's share on a key release: the live level's parse
// for the released key. The caller has checked that the text changed and
// that no completion worker runs.
void liveParseOnKeyRelease(int key);

// The editor's line-change callback: lines added (negative: removed) at the
// 0-based line move the declarations below them in the document's tree.
int outlineLinesChanged_cb(iup::Ihandle* sci, int line, int added);

// The double click on an outline item: opens the declaration's line.
int COutline_BUTTON_CB(iup::Ihandle* tree, int button, int pressed, int x, int y,
                       const char* status);
