/*
 * Fills and serves the outline panel, which shows the parse tree of each D document as a tree of
 * items. Text is parsed into a module node, kept in parseTreeCache for completion and in
 * shownTrees for the items, whose user ids are raw pointers into it. Big files and re-parses run
 * on workers and come back through the GUI queue, where a generation number and an edit check
 * decide whether they are still wanted. Live parsing edits cached tree and items together, line by
 * line or block by block. Whoever frees nodes or moves item ids must first clear the search list
 * and completion state that refer to them.
 */
#include "layouts/outlinePanel.h"

#include "actionManager.h"
#include "global.h"
#include "layoutPanes.h"
#include "parser/ast.h"
#include "parser/autocompletion.h"
#include "parser/autocompletionD.h"
#include "parser/live.h"
#include "parser/parser.h"
#include "platform/expect.h"
#include "platform/fileio.h"
#include "platform/workers.h"
#include "scintilla.h"
#include "toolkit/iup.h"
#include "toolkit/scintillaCodes.h"
#include "toolkit/scintillaElement.h"
#include "tools.h"
#include "upcalls.h"
#include "windowParts.h"

#include <malloc.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

namespace {

// Goes through unsigned char because std::tolower is undefined for negative values, which plain
// char can hold for bytes above 127. Case changes byte by byte, so the length stays the same and
// positions found in the result also hold for the original string.
std::string lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

std::string iconSuffix()
{
    return isOn(settings.IconInvert) ? "_invert" : "";
}

// The mask keeps the index within the four names whatever mode comes in: 3 gives icon_show_nopr
// and 4 wraps round to icon_show_pr. The order of the names must follow the numbering of the
// display modes that nextPRMode steps through.
const char* modeImage(int mode)
{
    static const char* const images[] = {"icon_show_pr", "icon_show_p", "icon_show_r",
                                         "icon_show_nopr"};
    return images[mode & 3];
}

// Takes the sixth entry of the font list. A list of five entries or fewer gives an empty string
// instead of a read past the end.
std::string outlineFont()
{
    const auto& fonts = settings.fontList;
    return fonts.size() > 5 ? fonts[5].fontText : std::string();
}

// The pointer is borrowed. It stays good as long as shownTrees holds the module the tree was made
// from, so don't keep it past destroyTree or past a live parse that detaches nodes.
CASTnode* nodeOf(iup::Ihandle* tree, int id)
{
    return static_cast<CASTnode*>(iup::TreeGetUserId(tree, id));
}

// Item 0 carries the module node, and a module node keeps its full path in the type field; its
// name field is what the root item shows. A tree without a root node gives an empty path, which
// callers take as no match.
std::string treePath(iup::Ihandle* tree)
{
    const CASTnode* root = nodeOf(tree, 0);
    return root ? root->type : std::string();
}

void showError(const char* title, const std::exception& e)
{
    iup::Message(title, e.what());
}

// name: X, the " : " part only when X is not empty.
std::string withPart(const std::string& name, const std::string& x)
{
    return x.empty() ? name : name + " : " + x;
}

// The cache, the file records and openDocuments must agree on one spelling of a path, so the keys
// come from documentKey and never from the raw path.
std::string cacheKey(const std::string& fullPath)
{
    return documentKey(fullPath);
}

// Both hand back the tree that was there, to be freed outside the lock.
CASTtree storeTree(const std::string& fullPath, CASTtree tree)
{
    const std::string key = cacheKey(fullPath);
    // Indexing the map creates a null entry for a new key, so the first store of a path hands back
    // null and a later one hands back the tree it replaced.
    return parseTreeCache.with(
        [&](ParseTreeMap& trees) { return std::exchange(trees[key], std::move(tree)); });
}

CASTtree dropTree(const std::string& fullPath)
{
    const std::string key = cacheKey(fullPath);
    // Extracting takes the whole entry out, key included, so no null entry is left behind. An
    // unknown path gives null.
    return parseTreeCache.with([&](ParseTreeMap& trees) {
        auto node = trees.extract(key);
        return node ? std::move(node.mapped()) : nullptr;
    });
}

// GUI thread: the tree each file was last parsed into, from its text as on disk, and the file
// as it was then. A closed document's tree goes on standing for its file only while it is
// still that tree, untouched by live parsing, and the file has not changed since.
struct FileTree
{
    // Weak on purpose: the record must not keep a big tree alive. Once the tree is freed, lock()
    // gives null and the record no longer matches anything.
    std::weak_ptr<CASTnode> tree;
    platform::FileStamp file;
};
std::unordered_map<std::string, FileTree> fileTrees;

// Writes nothing for a null tree or a file that does not exist, and an earlier record then stays.
// Callers that want a clean state call forgetFileTree first.
void rememberFileTree(const std::string& fullPath, const CASTtree& tree,
                      const platform::FileStamp& file)
{
    if (tree && file.exists) fileTrees[cacheKey(fullPath)] = FileTree{tree, file};
}

void forgetFileTree(const std::string& fullPath)
{
    fileTrees.erase(cacheKey(fullPath));
}

// Compares the identity of the tree and the present stamp of the file. Edits made inside a tree
// leave its identity as it was, so code that changes nodes in place has to call forgetFileTree
// itself, as the live parse functions do.
bool isFileTree(const std::string& fullPath, const CASTtree& tree)
{
    const auto it = fileTrees.find(cacheKey(fullPath));
    return tree && it != fileTrees.end() && it->second.tree.lock() == tree &&
           platform::fileStamp(fullPath) == it->second.file;
}

// Freeing a big tree takes a while: on a worker, whose arena is handed back after.
void freeOnWorker(CASTtree tree)
{
    if (tree)
        platform::startWorker([old = std::move(tree)]() mutable {
            old.reset();
            malloc_trim(0);
        });
}

bool parserOn()
{
    return isOn(settings.enableparser);
}

// The parser's token list goes once a tree is made: it is ten times the
// size of the text and nothing reads it afterwards.
struct TokensReleased
{
    CParser& parser;
    ~TokensReleased() { parser.updateTokens({}); }
};

// Scans the text, hands the tokens to the shared parser and wraps what it makes. The result may be
// null, so callers test it before storing or showing it.
CASTtree parseWithGlobalParser(const std::string& fullPath, const std::string& text)
{
    CParser& parser = globalParser();
    // Has to be a named object: it must live until the tree is made and then clear the tokens on
    // each way out, an exception included. A temporary would clear them at once.
    TokensReleased released{parser};
    parser.updateTokens(scanner::scan(text));
    return CASTtree(parser.parse(fullPath));
}

} // namespace

// ---- shared helpers -------------------------------------------------------------------------

bool isDSourcePath(const std::string& fullPath)
{
    const std::string p = lower(fullPath);
    const auto slash = p.find_last_of('/');
    const auto dot = p.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
    const std::string ext = p.substr(dot);
    return ext == ".d" || ext == ".di";
}

// ---- building the panel ---------------------------------------------------------------------

COutline::~COutline()
{
    // The panel's elements belong to the layout; only the kept trees go here, and
    // with them what the items' titles are read from.
    for (const auto& [tree, module] : shownTrees)
        iup::TreeSetTitleSource(tree, nullptr);
    // Comes after the title sources are unhooked. They read the nodes these entries hold, and call
    // back into this object, so a tree that outlives the panel must not ask for a title any more.
    shownTrees.clear();
}

// Builds the widgets from the inside out: buttons and list first, then the row, the expander and
// the column around them. changeIcons comes at the end because it writes to each of the buttons.
// outlineZBox is made only when there is none yet, so trees already in it are kept.
void COutline::createLayout()
{
    if (!outlineZBox) {
        outlineZBox = iup::Zbox();
        iup::SetAttribute(outlineZBox, "NAME", "zbox_Outline");
    }
    auto button = [](const char* attrs, const char* tip) {
        iup::Ihandle* b = iup::Button(nullptr);
        iup::SetAttributes(b, attrs);
        iup::SetAttribute(b, "TIP", caption(tip));
        return b;
    };
    collapseButton =
        button("ALIGNMENT=ACENTER:ACENTER,FLAT=YES,CANFOCUS=NO,IMAGE=icon_collapse2,VISIBLE=NO",
               "collapse");
    iup::SetCallback(collapseButton, "ACTION", [this](iup::Ihandle*) {
        collapse();
        return iup::DEFAULT;
    });
    showPRButton = button("ALIGNMENT=ACENTER:ACENTER,FLAT=YES,CANFOCUS=NO,IMAGE=icon_show_pr,"
                          "VISIBLE=NO,NAME=button_OutlinePR",
                          "showpr");
    iup::SetAttribute(showPRButton, "TITLE", "PR");
    iup::SetCallback(showPRButton, "ACTION", [this](iup::Ihandle*) {
        nextPRMode();
        return iup::DEFAULT;
    });
    searchAnyWordToggle = iup::Toggle(nullptr);
    iup::SetAttributes(searchAnyWordToggle,
                       "ALIGNMENT=ACENTER:ACENTER,FLAT=YES,CANFOCUS=NO,IMAGE=icon_notwholeword,"
                       "IMPRESS=icon_wholeword,VALUE=OFF,VISIBLE=NO,NAME=button_OutlineWholeWord");
    iup::SetAttribute(searchAnyWordToggle, "TIP", caption("searchanyword"));
    showLineNumberToggle = iup::Toggle(nullptr);
    iup::SetAttributes(showLineNumberToggle,
                       "ALIGNMENT=ACENTER:ACENTER,FLAT=YES,CANFOCUS=NO,IMAGE=icon_show_linenum,"
                       "VALUE=OFF,VISIBLE=NO,NAME=button_OutlineShowLinenum");
    iup::SetAttribute(showLineNumberToggle, "TIP", caption("showln"));
    iup::SetCallback(showLineNumberToggle, "ACTION", [this](iup::Ihandle*, int) {
        // The switch is shared by all trees, so hidden ones are re-titled too. Otherwise a
        // document brought to the front later would still show titles from before the change.
        for (int i = 0; i < iup::GetChildCount(outlineZBox); ++i)
            changePR(iup::GetChild(outlineZBox, i));
        return iup::DEFAULT;
    });
    refreshButton = button("ALIGNMENT=ACENTER:ACENTER,FLAT=YES,CANFOCUS=NO,IMAGE=icon_refresh,"
                           "VISIBLE=NO,NAME=button_OutlineRefresh",
                           "sc_reparse");
    iup::SetCallback(refreshButton, "ACTION", [](iup::Ihandle* ih) { return reparse_cb(ih); });
    hideButton = button("ALIGNMENT=ALEFT,FLAT=YES,CANFOCUS=NO,IMAGE=icon_shift_l", "hide");
    // The same hide as the project panel's: the left window closes.
    iup::SetCallback(hideButton, "ACTION",
                     [](iup::Ihandle*) { return toggleOutlineWindow(outlineWindowMenuItem); });
    hideSearchButton =
        button("ALIGNMENT=ALEFT,FLAT=YES,CANFOCUS=NO,IMAGE=icon_outline", "hidesearch");
    iup::SetCallback(hideSearchButton, "ACTION", [this](iup::Ihandle*) {
        toggleSearchList();
        return iup::DEFAULT;
    });

    iup::Ihandle* row =
        iup::Hbox({hideSearchButton, iup::Fill(), collapseButton, showPRButton,
                   showLineNumberToggle, searchAnyWordToggle, refreshButton, hideButton});
    iup::SetAttributes(row, "ALIGNMENT=ACENTER");
    iup::SetAttribute(row, "SIZE", nullptr);

    // Starts hidden and inactive inside a closed expander. toggleSearchList opens both, and
    // showControls reads ACTIVE to tell whether the list may be shown again.
    searchList = iup::List();
    iup::SetAttributes(searchList, "ACTIVE=NO,VISIBLE=NO,DROPDOWN=YES,SHOWIMAGE=YES,EDITBOX=YES,"
                                   "EXPAND=YES,DROPEXPAND=NO,VISIBLEITEMS=8,VISIBLE=NO,"
                                   "NAME=list_Outline");
    iup::SetCallback(searchList, "DROPDOWN_CB", [this](iup::Ihandle*, int state) {
        try {
            if (state == 1)
                fillSearchList();
            else
                listClosed();
        } catch (const std::exception& e) {
            showError("COutline_List_DROPDOWN_CB() Error", e);
        }
        return iup::DEFAULT;
    });
    iup::SetCallback(searchList, "ACTION", [this](iup::Ihandle*, const char*, int item, int state) {
        // The callback also comes for the item that loses the selection, with state 0; acting on
        // that one would overwrite searchSelection with the item just left.
        if (state == 1) listAction(item);
        return iup::DEFAULT;
    });
    iup::SetCallback(searchList, "K_ANY", [this](iup::Ihandle*, int key) {
        listKey(key);
        return iup::DEFAULT;
    });
    // Typing puts the mouse pointer just under the edit box, 8 pixels in and 8 below. A list at
    // 100,50 with a height of 24 sends it to 108x82. If either the position or the size can't be
    // read, the pointer stays where it is.
    iup::SetCallback(searchList, "EDIT_CB", [](iup::Ihandle* list, int, const char*) {
        int x = 0, y = 0, w = 0, h = 0;
        if (iup::GetIntInt(list, "SCREENPOSITION", &x, &y) &&
            iup::GetIntInt(list, "RASTERSIZE", &w, &h))
            iup::SetGlobal("CURSORPOS", std::to_string(x + 8) + "x" + std::to_string(y + h + 8));
        return iup::DEFAULT;
    });

    expander = iup::Expander(searchList);
    iup::SetAttributes(expander, "BARSIZE=0,STATE=CLOSE,EXPAND=HORIZONTAL,NAME=Outline_Expander");
    iup::SetAttribute(expander, "BACKCOLOR", settings.colorSettings.dlgBack);
    iup::SetAttribute(iup::GetChild(expander, 0), "VISIBLE", "NO");

    buttonBox = iup::BackgroundBox(row);
    iup::SetAttribute(buttonBox, "BGCOLOR", settings.colorSettings.outlineBack);

    iup::Ihandle* column = iup::Vbox({buttonBox, expander, outlineZBox});
    iup::SetAttributes(column, "ALIGNMENT=ARIGHT,EXPANDCHILDREN=YES,GAP=2");
    outlineLayout = iup::BackgroundBox(column);
    changeIcons();

    // Completion finds the outline's trees through the engine's store.
    setParseTreeStore(std::make_shared<MapParseTreeStore>(parseTreeCache));
}

// Sets each image again with the present suffix, so it can be called whenever the inversion
// setting changes. The mode button's image also depends on showPRMode, so nextPRMode has to add
// the same suffix when it changes that image.
void COutline::changeIcons()
{
    const std::string s = iconSuffix();
    iup::SetAttribute(hideSearchButton, "IMAGE", "icon_outline" + s);
    iup::SetAttribute(collapseButton, "IMAGE", "icon_collapse2" + s);
    iup::SetAttribute(showPRButton, "IMAGE", modeImage(showPRMode) + s);
    iup::SetAttribute(searchAnyWordToggle, "IMPRESS", "icon_wholeword" + s);
    iup::SetAttribute(searchAnyWordToggle, "IMAGE", "icon_notwholeword" + s);
    iup::SetAttribute(showLineNumberToggle, "IMAGE", "icon_show_linenum" + s);
    iup::SetAttribute(refreshButton, "IMAGE", "icon_refresh" + s);
    iup::SetAttribute(hideButton, "IMAGE", "icon_shift_l" + s);
}

// Recolours the list, the tabs and each tree, hidden ones included. Item 0 is handled apart
// because the module title has its own colour and a bold font.
void COutline::changeColor()
{
    try {
        const ColorSettings& c = settings.colorSettings;
        iup::SetAttribute(searchList, "FGCOLOR", c.txtFore);
        iup::SetAttribute(searchList, "BGCOLOR", c.txtBack);
        iup::SetAttribute(buttonBox, "BGCOLOR", c.outlineBack);
        if (leftTabs) {
            iup::SetAttribute(leftTabs, "FGCOLOR", c.outlineFore);
            iup::SetAttribute(leftTabs, "BGCOLOR", c.outlineBack);
            iup::SetAttribute(leftTabs, "TABSLINECOLOR", c.linenumBack);
        }
        const std::string font = outlineFont();
        for (int i = 0; i < iup::GetChildCount(outlineZBox); ++i) {
            iup::Ihandle* tree = iup::GetChild(outlineZBox, i);
            iup::SetAttribute(tree, "FGCOLOR", c.outlineFore);
            iup::SetAttribute(tree, "BGCOLOR", c.outlineBack);
            if (!c.prjViewHLT.empty()) iup::SetAttribute(tree, "HLCOLOR", c.prjViewHLT);
            iup::SetAttributeId(tree, "COLOR", 0, c.prjTitle);
            iup::SetAttributeId(tree, "TITLEFONT", 0, font);
            iup::SetAttributeId(tree, "TITLEFONTSTYLE", 0, "Bold");
            const int count = iup::GetInt(tree, "COUNT");
            for (int id = 1; id < count; ++id) {
                const CASTnode* node = nodeOf(tree, id);
                if (!node) continue;
                const std::string prot = lower(node->prot);
                // Private and protected items are left out because setNodeImage may have given
                // them a warning colour, which the plain foreground would wipe away.
                if (prot != "private" && prot != "protected")
                    iup::SetAttributeId(tree, "COLOR", id, c.outlineFore);
                if (node->kind == D_IMPORT) {
                    iup::SetAttributeId(tree, "TITLEFONT", id, font);
                    iup::SetAttributeId(tree, "TITLEFONTSTYLE", id, "Underline");
                }
            }
        }
    } catch (const std::exception& e) {
        showError("changeColor() Error", e);
    }
}

// Gives the tree the Zbox has in front, or null when there is no box, no child or no chosen
// position. It may belong to a document other than the one a caller has in mind; showDocumentTree
// and getTree serve those who need a certain one.
iup::Ihandle* COutline::getActiveTree()
{
    if (!outlineZBox || iup::GetChildCount(outlineZBox) == 0) return nullptr;
    const int pos = iup::GetInt(outlineZBox, "VALUEPOS");
    return pos < 0 ? nullptr : iup::GetChild(outlineZBox, pos);
}

void COutline::showControls(bool show)
{
    const char* v = show ? "YES" : "NO";
    iup::SetAttribute(outlineZBox, "VISIBLE", v);
    if (show) {
        // Showing the panel must not bring up a search list the user has closed, so the list
        // returns only while toggleSearchList has left it active. Hiding needs no such check.
        if (iup::GetInt(searchList, "ACTIVE")) iup::SetAttribute(searchList, "VISIBLE", "YES");
    } else {
        iup::SetAttribute(searchList, "VISIBLE", "NO");
    }
    for (iup::Ihandle* b :
         {collapseButton, showPRButton, searchAnyWordToggle, showLineNumberToggle, refreshButton})
        iup::SetAttribute(b, "VISIBLE", v);
    iup::SetAttribute(outlineLayout, "BGCOLOR", settings.colorSettings.outlineBack);
    if (projectTree)
        iup::SetAttribute(projectTree->getLayoutHandle(), "BGCOLOR",
                          settings.colorSettings.projectBack);
    if (debugPanel) debugPanel.face()->setBackgroundColor();
}

// ---- trees and items ------------------------------------------------------------------------

iup::Ihandle* COutline::createTree(const CASTtree& module)
{
    // Builds a whole tree in one go. showReparsedTreeInSlices uses the same beginTree and
    // finishTree but spreads the filling between them over several turns of the event loop.
    iup::Ihandle* tree = beginTree(module);
    if (!tree) return nullptr;
    const auto& children = module->children;
    // Each node goes in as the first child of item 0, so the order is reversed here to come out
    // right. For A, B, C the calls add C, then B above it, then A above both.
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        addNodesRecursive(tree, it->get(), 0, false);
    finishTree(tree);
    return tree;
}

// Makes the tree with its root item alone and adds it to the Zbox, where it stays hidden while
// another child is in front. Gives null for a missing module, for a node that is not a module and
// when there is no Zbox, so callers must check.
iup::Ihandle* COutline::beginTree(const CASTtree& module)
{
    if (!module || module->kind != D_MODULE || !outlineZBox) return nullptr;
    const ColorSettings& c = settings.colorSettings;
    iup::Ihandle* tree = iup::Tree();
    iup::SetAttributes(tree, "ADDROOT=YES,EXPAND=YES,BORDER=NO");
    iup::SetAttribute(tree, "TITLE", module->name);
    iup::SetCallback(tree, "BUTTON_CB", COutline_BUTTON_CB);
    if (!c.prjViewHLT.empty()) iup::SetAttribute(tree, "HLCOLOR", c.prjViewHLT);
    iup::SetAttributeId(tree, "COLOR", 0, c.prjTitle);
    iup::SetAttributeId(tree, "TITLEFONTSTYLE", 0, "Bold");
    iup::SetAttributeId(tree, "IMAGE", 0, "IUP_module");
    iup::SetAttributeId(tree, "IMAGEEXPANDED", 0, "IUP_module");
    iup::TreeSetUserId(tree, 0, module.get());
    // Holds the module for as long as the items point into it. The cache may replace or drop its
    // own reference at any time, for example on a re-parse, and the items must survive that until
    // destroyTree.
    shownTrees[tree] = module;
    // Items read their titles from their nodes (which the kept module holds) instead
    // of keeping copies; a title that differs from that reading is kept by its item.
    iup::TreeSetTitleSource(
        tree, [this](void* node) { return itemTitle(static_cast<const CASTnode*>(node), true); });

    iup::Append(outlineZBox, tree);
    iup::Map(tree);
    iup::Refresh(outlineZBox);
    return tree;
}

void COutline::finishTree(iup::Ihandle* tree)
{
    const ColorSettings& c = settings.colorSettings;
    iup::SetAttribute(outlineZBox, "FONT", outlineFont());
    iup::SetAttribute(tree, "FGCOLOR", c.outlineFore);
    iup::SetAttribute(tree, "BGCOLOR", c.outlineBack);
    if (iup::GetChildCount(outlineZBox) > 0) showControls(true);
}

std::string COutline::lineSuffix(const CASTnode* node) const
{
    if (!isOn(iup::GetAttribute(showLineNumberToggle, "VALUE"))) return {};
    return " .... [" + std::to_string(node->lineNumber) + "]";
}

// The title of an item in the current mode; `building` marks the titles given
// when the item is made, which differ from re-titled ones in three kinds.
std::string COutline::itemTitle(const CASTnode* node, bool building) const
{
    const bool withParams = showPRMode == ParamsAndResult || showPRMode == ParamsOnly;
    const bool withResult = showPRMode == ParamsAndResult || showPRMode == ResultOnly;
    const std::string& name = node->name;
    const std::string params = getParamsOfType(node->type);
    const std::string result = getTypeWithoutParams(node->type);
    // The mask drops the bits above the lowest 23, so flags kept up there do not change which
    // title a node gets.
    switch (node->kind & 0x7FFFFF) {
    case D_VARIABLE: {
        if (!withResult) return name;
        // A variable without a declared type shows its base instead, but only while building. The
        // parts of the member chain are joined by dots, so the parts a and b turn x into "x :
        // a.b".
        if (node->type.empty()) {
            if (!building || node->base.empty()) return name;
            std::string joined;
            for (const auto& part : splitMemberChain(node->base))
                joined += (joined.empty() ? "" : ".") + part;
            return withPart(name, joined);
        }
        return withPart(name, node->type);
    }
    case D_FUNCTION:
    case D_FUNCTIONLITERALS:
    case D_FUNCTIONPTR:
        return withResult ? withPart(withParams ? name + params : name, result)
                          : (withParams ? name + params : name);
    case D_STRUCT:
    case D_UNION:
    case D_VERSION:
    case D_DEBUG:
    case D_ENUMMEMBER:
        return name;
    case D_CLASS:
    case D_INTERFACE:
        return withResult ? withPart(name, node->base) : name;
    case D_CTOR:
        // A constructor's type is appended as it stands, without being split, since there is no
        // result to show: the type "(int x)" gives "this(int x)".
        return withParams ? "this" + node->type : "this";
    case D_DTOR:
        return withParams ? "~this()" : "~this";
    case D_ENUM:
        return building && name.empty() ? "-Anonymous-" : name;
    case D_TEMPLATE:
        return withResult ? withPart(withParams ? name + node->type : name, node->base)
                          : (withParams ? name + node->type : name);
    // Re-titling gives an alias its bare name in each mode. While building, its type is added when
    // the mode shows results.
    case D_ALIAS:
        if (!building) return name;
        return withResult ? withPart(name, node->type) : name;
    case D_IMPORT:
        return withPart(name, node->type);
    default:
        return name;
    }
}

namespace {

// The gate for what gets an item. addNodesRecursive skips a node of another kind before it looks
// at the children, so the whole subtree below such a node stays out of the outline too.
bool isShownKind(int32_t kind)
{
    switch (kind & 0x7FFFFF) {
    case D_VARIABLE:
    case D_FUNCTION:
    case D_FUNCTIONLITERALS:
    case D_FUNCTIONPTR:
    case D_STRUCT:
    case D_UNION:
    case D_CLASS:
    case D_INTERFACE:
    case D_CTOR:
    case D_DTOR:
    case D_ENUM:
    case D_ENUMMEMBER:
    case D_TEMPLATE:
    case D_ALIAS:
    case D_VERSION:
    case D_DEBUG:
    case D_IMPORT:
        return true;
    default:
        return false;
    }
}

// Decides between a leaf and a branch item. Kinds that can hold declarations must be branches even
// while empty, because a live parse may later add a child item under them.
bool isLeafKind(int32_t kind)
{
    switch (kind & 0x7FFFFF) {
    case D_VARIABLE:
    case D_FUNCTIONPTR:
    case D_ENUMMEMBER:
    case D_ALIAS:
    case D_IMPORT:
        return true;
    default:
        return false;
    }
}

// Turns "private" into "_private" to pick the matching icon. Public, shared and unmarked nodes use
// the icon without a suffix.
std::string protSuffix(const CASTnode* node)
{
    const std::string& p = node->prot;
    return p.empty() || p == "public" || p == "shared" ? std::string() : "_" + p;
}

// Picks the array icon: types such as "int[]" and "int[string]" end in a bracket, "int" does not.
bool endsWithBracket(const std::string& s)
{
    return !s.empty() && s.back() == ']';
}

} // namespace

// With insert set, the node goes in after the reference item on the same level; without it, as the
// reference's first child. The flag holds for the first node only: its descendants are always
// added below their own parent's item.
void COutline::addNodesRecursive(iup::Ihandle* tree, CASTnode* node, int reference, bool insert)
{
    if (!tree) return;
    // A work list in place of recursion: trees nest as deep as their source.
    // Each node's children go in last to first as the first child of its
    // item, whose id stays put while its subtree fills below it.
    struct Work
    {
        CASTnode* node;
        int reference;
        bool insert;
    };
    std::vector<Work> work{{node, reference, insert}};
    while (!work.empty()) {
        const Work w = work.back();
        work.pop_back();
        if (!w.node || !isShownKind(w.node->kind)) continue;
        const bool leaf = isLeafKind(w.node->kind);
        const char* how =
            w.insert ? (leaf ? "INSERTLEAF" : "INSERTBRANCH") : (leaf ? "ADDLEAF" : "ADDBRANCH");
        // Without line numbers the item gets an empty title and reads it from its node through the
        // title source, which saves a copy per item. With them the title differs from that
        // reading, so it is built here and stored.
        const std::string suffix = lineSuffix(w.node);
        iup::SetAttributeId(tree, how, w.reference,
                            suffix.empty() ? std::string() : itemTitle(w.node, true) + suffix);
        // Read straight after the insertion, because the next one changes it. The colour, image
        // and user id below, and the references of the children, all rely on this id.
        const int id = iup::GetInt(tree, "LASTADDNODE");
        iup::SetAttributeId(tree, "COLOR", id, settings.colorSettings.outlineFore);
        if (w.node->kind == D_IMPORT) iup::SetAttributeId(tree, "TITLEFONTSTYLE", id, "Underline");
        // Comes after the plain colour was set, since it may replace that colour for private and
        // protected nodes.
        setNodeImage(tree, id, w.node);
        iup::TreeSetUserId(tree, id, w.node);
        // Children are pushed in source order and popped from the end, so the last child is added
        // first and the first one ends up on top.
        for (const auto& child : w.node->children)
            work.push_back({child.get(), id, false});
    }
}

// Sets the image and, for kinds that open and close, the image of the expanded state as well. It
// switches on the whole kind, without the mask itemTitle uses. A variable without a type gets no
// image here and keeps the tree's own.
void COutline::setNodeImage(iup::Ihandle* tree, int id, const CASTnode* node)
{
    const std::string s = protSuffix(node);
    std::string image, expanded;
    switch (node->kind) {
    case D_VARIABLE:
        if (!node->type.empty())
            image = (endsWithBracket(node->type) ? "IUP_variable_array" : "IUP_variable") + s;
        break;
    case D_FUNCTION:
        image = expanded = "IUP_function" + s;
        break;
    case D_FUNCTIONPTR:
        image = "IUP_funptr" + s;
        break;
    case D_STRUCT:
        image = expanded = "IUP_struct";
        break;
    case D_CLASS:
        image = expanded = "IUP_class";
        break;
    case D_CTOR:
        image = expanded = "IUP_ctor";
        break;
    case D_DTOR:
        image = expanded = "IUP_dtor";
        break;
    case D_UNION:
        image = expanded = "IUP_union";
        break;
    case D_ENUM:
        image = expanded = "IUP_enum";
        break;
    case D_TEMPLATE:
        image = expanded = "IUP_template";
        break;
    case D_INTERFACE:
        image = expanded = "IUP_interface";
        break;
    case D_FUNCTIONLITERALS:
        image = expanded = "IUP_anonymous";
        break;
    case D_ENUMMEMBER:
        image = "IUP_enummember";
        break;
    case D_ALIAS:
        image = "IUP_alias";
        break;
    case D_VERSION:
        if (!node->type.empty())
            image = "IUP_versionspec";
        else
            image = expanded = "IUP_version";
        break;
    case D_DEBUG:
        if (!node->type.empty())
            image = "IUP_debugspec";
        else
            image = expanded = "IUP_debug";
        break;
    case D_IMPORT:
        image = node->prot == "public" ? "IUP_import" : "IUP_import_private";
        break;
    default:
        image = "IUP_variable";
    }
    if (!image.empty()) iup::SetAttributeId(tree, "IMAGE", id, image);
    if (!expanded.empty()) iup::SetAttributeId(tree, "IMAGEEXPANDED", id, expanded);
    if (isOn(settings.ColorOutline)) {
        // An import without a protection word counts as private, which is D's default for imports,
        // and is coloured like one.
        if (node->prot == "private" || (node->kind == D_IMPORT && node->prot.empty()))
            iup::SetAttributeId(tree, "COLOR", id, "255 0 0");
        else if (node->prot == "protected")
            iup::SetAttributeId(tree, "COLOR", id, "255 95 17");
    }
}

// Gives the one icon the search list shows beside a match. Unlike setNodeImage it returns a name
// for a variable without a type too, because each list row needs an image. Null gives an empty
// name.
std::string COutline::getImageName(const CASTnode* node)
{
    if (!node) return {};
    const std::string s = protSuffix(node);
    switch (node->kind) {
    case D_VARIABLE:
        if (node->type.empty()) return "IUP_variable";
        return (endsWithBracket(node->type) ? "IUP_variable_array" : "IUP_variable") + s;
    case D_FUNCTION:
        return "IUP_function" + s;
    case D_STRUCT:
        return "IUP_struct";
    case D_CLASS:
        return "IUP_class";
    case D_CTOR:
        return "IUP_ctor";
    case D_DTOR:
        return "IUP_dtor";
    case D_UNION:
        return "IUP_union";
    case D_ENUM:
        return "IUP_enum";
    case D_TEMPLATE:
        return "IUP_template";
    case D_INTERFACE:
        return "IUP_interface";
    case D_ENUMMEMBER:
        return "IUP_enummember";
    case D_ALIAS:
        return "IUP_alias";
    case D_VERSION:
        return node->type.empty() ? "IUP_version" : "IUP_versionspec";
    case D_DEBUG:
        return node->type.empty() ? "IUP_debug" : "IUP_debugspec";
    case D_IMPORT:
        return node->prot == "public" ? "IUP_import" : "IUP_import_private";
    default:
        return "IUP_variable";
    }
}

// Re-titles the given tree, or the active one for null. It starts at item 1, so the root keeps the
// module name. Since each item is given a text here, line number changes and mode changes both
// have to come through this method.
void COutline::changePR(iup::Ihandle* tree)
{
    try {
        if (!tree) tree = getActiveTree();
        if (!tree) return;
        const int count = iup::GetInt(tree, "COUNT");
        for (int id = 1; id < count; ++id)
            if (const CASTnode* node = nodeOf(tree, id))
                iup::SetAttributeId(tree, "TITLE", id, itemTitle(node, false) + lineSuffix(node));
    } catch (const std::exception& e) {
        showError("changePR() Error", e);
    }
}

// ---- buttons --------------------------------------------------------------------------------

void COutline::nextPRMode()
{
    // Steps to the next mode and goes back to ParamsAndResult after NameOnly. The mode is shared
    // by the trees, which is why the loop below re-titles hidden ones too.
    showPRMode = showPRMode >= NameOnly ? ParamsAndResult : showPRMode + 1;
    iup::Ihandle* button = iup::GetDialogChild(outlineLayout, "button_OutlinePR");
    if (!button) button = showPRButton;
    iup::SetAttribute(button, "IMAGE", modeImage(showPRMode) + iconSuffix());
    for (int i = 0; i < iup::GetChildCount(outlineZBox); ++i)
        changePR(iup::GetChild(outlineZBox, i));
}

// With the root or nothing selected, the whole tree opens or closes, depending on the root's
// state. Otherwise the items on the selected item's level follow it: with an open class at depth 1
// selected, the depth 1 branches that have children all close, and a second call opens them again.
void COutline::collapse()
{
    iup::Ihandle* tree = getActiveTree();
    if (!tree) return;
    const int selected = iup::GetInt(tree, "VALUE");
    if (selected <= 0) {
        const bool open = iup::GetAttributeId(tree, "STATE", 0) == "EXPANDED";
        iup::SetAttribute(tree, "EXPANDALL", open ? "NO" : "YES");
        return;
    }
    const std::string depth = iup::GetAttributeId(tree, "DEPTH", selected);
    const bool open = iup::GetAttributeId(tree, "STATE", selected) == "EXPANDED";
    for (int id = iup::GetInt(tree, "COUNT") - 1; id >= 1; --id)
        if (iup::GetAttributeId(tree, "DEPTH", id) == depth &&
            iup::GetIntId(tree, "CHILDCOUNT", id) > 0 &&
            iup::GetAttributeId(tree, "KIND", id) == "BRANCH")
            iup::SetAttributeId(tree, "STATE", id, open ? "COLLAPSED" : "EXPANDED");
}

// The expander's state decides which way to go. ACTIVE is changed along with VISIBLE because
// showControls uses it to remember whether the list was open while the panel was hidden.
void COutline::toggleSearchList()
{
    if (iup::GetAttribute(expander, "STATE") == "OPEN") {
        iup::SetAttribute(expander, "STATE", "CLOSE");
        iup::SetAttributes(searchList, "VISIBLE=NO,ACTIVE=NO");
    } else {
        iup::SetAttribute(expander, "STATE", "OPEN");
        iup::SetAttributes(searchList, "VISIBLE=YES,ACTIVE=YES");
    }
}

// ---- the search list ------------------------------------------------------------------------

void COutline::clearSearchList()
{
    // The rows, searchNodes and searchItemIds run in parallel: row n belongs to index n - 1 of
    // both vectors. They hold raw nodes and item ids of searchTree, so this has to run whenever
    // that tree goes away or its ids shift.
    iup::SetAttribute(searchList, "REMOVEITEM", "ALL");
    searchNodes.clear();
    searchItemIds.clear();
    searchTree = nullptr;
    searchSelection = 0;
}

// Matches names by lower-cased substring. With "get" typed, getTree matches at 0 and forgetFile at
// 3, so the second one drops out once the toggle asks for a match at the start. An empty word is
// found at 0 in any name and lists each named node.
void COutline::fillSearchList()
{
    if (!outlineZBox || iup::GetChildCount(outlineZBox) == 0) return;
    iup::Ihandle* tree = getActiveTree();
    // Read before clearSearchList runs, so that removing the rows can't affect the typed word.
    const std::string word = trimBlanks(iup::GetAttribute(searchList, "VALUE"));
    clearSearchList();
    if (!tree) return;
    const bool prefix = !isOff(iup::GetAttribute(searchAnyWordToggle, "VALUE"));
    const std::string w = lower(word);
    const int count = iup::GetInt(tree, "COUNT");
    for (int id = 1; id < count; ++id) {
        CASTnode* node = nodeOf(tree, id);
        if (!node || node->name.empty()) continue;
        const auto at = lower(node->name).find(w);
        if (at == std::string::npos || (prefix && at != 0)) continue;
        iup::SetAttribute(searchList, "APPENDITEM", node->name);
        searchNodes.push_back(node);
        searchItemIds.push_back(id);
        // List rows count from 1, so the size after the push is the number of the row just
        // appended.
        iup::SetAttributeId(searchList, "IMAGE", static_cast<int>(searchNodes.size()),
                            getImageName(node));
    }
    searchTree = tree;
    if (!searchNodes.empty()) {
        searchSelection = 1;
        iup::SetAttribute(searchList, "VALUE", searchNodes.front()->name);
    }
}

// The ids in searchItemIds mean something only in the tree they were read from, so nothing is
// marked while another tree is in front. Row numbers outside 1 to the number of matches are
// ignored, which covers an emptied list.
void COutline::markSelection()
{
    if (searchSelection < 1 || searchSelection > static_cast<int>(searchNodes.size())) return;
    iup::Ihandle* tree = getActiveTree();
    if (!tree || tree != searchTree) return;
    const int id = searchItemIds[searchSelection - 1];
    iup::SetAttributeId(tree, "MARKED", id, "YES");
    iup::SetInt(tree, "VALUE", id);
}

void COutline::jumpToSelection()
{
    if (searchSelection < 1 || searchSelection > static_cast<int>(searchNodes.size())) return;
    // The list belongs to the tree it was filled from, which may not be the
    // active document's: its own module path is the file to open.
    if (!searchTree || !iup::IsAlive(searchTree)) return;
    const std::string path = treePath(searchTree);
    // Path and line are copied before openFile. Bringing another document to the front can reach
    // ChangeTree, which empties searchNodes; markSelection afterwards checks the range again for
    // the same reason.
    const int line = searchNodes[searchSelection - 1]->lineNumber;
    if (path.empty()) return;
    openFile(path, line);
    iup::SetFocus(searchList);
    iup::SetAttribute(searchList, "SELECTIONPOS", "ALL");
    markSelection();
    // The focus goes to the list first so that its text can be selected for the next search, and
    // ends on the document in front.
    if (activeDocumentTabs) {
        const int pos = iup::GetInt(activeDocumentTabs, "VALUEPOS");
        if (pos >= 0) iup::SetFocus(iup::GetChild(activeDocumentTabs, pos));
    }
}

namespace {
bool blank(const std::string& s)
{
    return s.find_first_not_of(" \t\r\n") == std::string::npos;
}
} // namespace

// With lastKeyCode at -1 the chosen row opens its file at once. With any other value it only marks
// the item in the tree, so that moving through the rows by key does not jump about in the source.
void COutline::listAction(int item)
{
    searchSelection = item;
    if (lastKeyCode == -1)
        jumpToSelection();
    else
        markSelection();
}

// Esc throws away both matches and text. Enter jumps, provided there are matches and the text is
// not blank. Closing the list in another way leaves the matches as they are for later.
void COutline::listClosed()
{
    if (lastKeyCode == iup::K_ESC) {
        clearSearchList();
        iup::SetAttribute(searchList, "VALUE", "");
    } else if (lastKeyCode == iup::K_CR && !searchNodes.empty() &&
               !blank(iup::GetAttribute(searchList, "VALUE"))) {
        jumpToSelection();
    }
}

void COutline::listKey(int key)
{
    if (!outlineZBox || iup::GetChildCount(outlineZBox) == 0) return;
    if (key == iup::K_CR) {
        if (!searchNodes.empty() && !blank(iup::GetAttribute(searchList, "VALUE")))
            jumpToSelection();
    } else if (lastKeyCode == iup::K_ESC) {
        clearSearchList();
        iup::SetAttribute(searchList, "VALUE", "");
    }
}

// Acts on a double click with the left button on an item below the root. Exceptions are caught
// here so that none passes through the toolkit's callback.
int COutline_BUTTON_CB(iup::Ihandle* tree, int button, int pressed, int x, int y,
                       const char* status)
{
    (void)pressed;
    try {
        const int id = iup::ConvertXYToPos(tree, x, y);
        if (button == iup::BUTTON1 && iup::isDouble(status) && id >= 1) {
            if (const CASTnode* node = nodeOf(tree, id)) {
                // Path and line are taken first, since opening the file can replace this tree and
                // free the node. The tree is tested with IsAlive afterwards for the same reason.
                const std::string path = treePath(tree);
                const int line = node->lineNumber;
                openFile(path, line);
                if (iup::IsAlive(tree)) iup::SetAttributeId(tree, "MARKED", id, "YES");
                // Keeps the tree from also handling the double click itself.
                return iup::IGNORE;
            }
        }
    } catch (const std::exception& e) {
        const std::string text = std::string("COutline_BUTTON_CB() Error:\n") + e.what();
        iup::Message("ERROR", text.c_str());
    }
    return iup::DEFAULT;
}

// ---- trees by path --------------------------------------------------------------------------

iup::Ihandle* COutline::getTree(const std::string& fullPath)
{
    // Goes through the trees in the order they were added and gives the first whose path has the
    // same key. While a re-parse fills a second tree for the same path, that is the older one;
    // fillSlice depends on this.
    if (!outlineZBox) return nullptr;
    const std::string key = documentKey(fullPath);
    for (int i = 0; i < iup::GetChildCount(outlineZBox); ++i) {
        iup::Ihandle* tree = iup::GetChild(outlineZBox, i);
        const std::string path = treePath(tree);
        if (!path.empty() && documentKey(path) == key) return tree;
    }
    return nullptr;
}

// Brings the document's tree to the front. A document without one, such as a file that is not D,
// hides the whole set of controls rather than leave another document's outline on view.
void COutline::ChangeTree(const std::string& fullPath)
{
    try {
        if (iup::Ihandle* tree = getTree(fullPath)) {
            // Another document's tree: the list named this one's items.
            if (searchTree && tree != searchTree) clearSearchList();
            iup::SetInt(outlineZBox, "VALUEPOS", iup::GetChildPos(outlineZBox, tree));
            showControls(true);
        } else {
            showControls(false);
        }
    } catch (const std::exception& e) {
        showError("ChangeTree() Error", e);
    }
}

// The search list is cleared first, as its nodes belong to this tree. Erasing the entry gives up
// the panel's hold on the module; the nodes live on if the cache or a caller still has a
// reference.
void COutline::destroyTree(iup::Ihandle* tree)
{
    if (tree == searchTree) clearSearchList();
    shownTrees.erase(tree);
    iup::Destroy(tree);
}

// Empties the document's tree, and destroys it too when asked. The cached parse tree stays for
// completion to use.
void COutline::cleanTree(const std::string& fullPath, bool destroy)
{
    try {
        if (iup::Ihandle* tree = getTree(fullPath)) {
            if (tree == searchTree) clearSearchList();
            iup::SetAttribute(tree, "DELNODE", "ALL");
            if (destroy) destroyTree(tree);
        }
        // The path of an untitled document names no file, so its cached tree would stand for
        // nothing once it is closed. The first 7 characters are compared, which "NONAME#1" passes.
        if (fullPath.size() >= 7 && fullPath.compare(0, 7, "NONAME#") == 0) dropTree(fullPath);
        if (outlineZBox && iup::GetChildCount(outlineZBox) == 0) {
            iup::SetAttribute(searchList, "VALUE", "");
            showControls(false);
        }
    } catch (const std::exception& e) {
        showError("cleanTree() Error", e);
    }
}

// ---- parsing --------------------------------------------------------------------------------

CASTtree COutline::parseDocument(const std::string& fullPath, const std::string& text)
{
    // Parses the given text at once, caches the tree and puts a new outline tree in place of an
    // old one. Null means the parser is off, the path is not a D source or no tree came out; the
    // last case leaves the earlier outline as it was.
    if (!parserOn() || !isDSourcePath(fullPath)) return nullptr;
    CASTtree tree = parseWithGlobalParser(fullPath, text);
    if (!tree) return nullptr;
    storeTree(fullPath, tree);
    // Only the old outline tree goes: an untitled path's new entry stays.
    if (iup::Ihandle* old = getTree(fullPath)) destroyTree(old);
    createTree(tree);
    return tree;
}

CASTtree COutline::parseOpenDocument(const std::string& fullPath)
{
    // Uses what is there already: the text is parsed only when the cache has no tree, and items
    // are made only when the outline has none. The text comes from the open document rather than
    // the disk, so unsaved edits are included. The document must be in openDocuments.
    if (!parserOn() || !isDSourcePath(fullPath)) return nullptr;
    auto doc = openDocuments.find(documentKey(fullPath));
    if (doc == openDocuments.end() || !doc->second) return nullptr;
    CASTtree tree = cachedParseTree(fullPath);
    if (!tree) {
        tree = parseWithGlobalParser(doc->second->getFullPath(), doc->second->getText());
        if (!tree) return nullptr;
        storeTree(fullPath, tree);
        if (iup::Ihandle* old = getTree(fullPath)) destroyTree(old);
        createTree(tree);
    } else if (!getTree(fullPath)) {
        createTree(tree);
    }
    ChangeTree(fullPath);
    return tree;
}

CASTtree COutline::loadParserTree(const std::string& fullPath)
{
    // For modules that need not be open: reads the file from disk and caches the tree without
    // making any items. A cached tree is given back as it is, without a look at the file.
    if (!parserOn() || !isDSourcePath(fullPath)) return nullptr;
    if (CASTtree tree = cachedParseTree(fullPath)) return tree;
    std::vector<TokenUnit> tokens = scanFile(fullPath);
    CParser& parser = globalParser();
    TokensReleased released{parser};
    if (!parser.updateTokens(std::move(tokens))) return nullptr;
    CASTtree tree(parser.parse(fullPath));
    if (tree) storeTree(fullPath, tree);
    return tree;
}

void COutline::showEmptyTree(const std::string& fullPath)
{
    if (iup::Ihandle* old = getTree(fullPath)) destroyTree(old);
    createTree(
        std::make_shared<CASTnode>(fullPath, D_MODULE, "", fullPath, "", 0, kRootClosedTail));
}

// Parses on the calling thread, so it holds the window until it is done; the live parse falls back
// on it. True means the document is one the parser handles, not that something was replaced: with
// no cached tree or no outline tree it returns true and does nothing.
bool COutline::reparse(CScintilla* document)
{
    if (!parserOn() || !document) return false;
    const std::string path = document->getFullPath();
    if (!isDSourcePath(path)) return false;
    if (!cachedParseTree(path) || !getTree(path)) return true;
    if (CASTtree tree = parseWithGlobalParser(path, document->getText()))
        showReparsedTree(path, std::move(tree));
    return true;
}

// The new tree is made before the old one goes, so if createTree gives null the document keeps its
// outline.
void COutline::showReparsedTree(const std::string& fullPath, CASTtree tree)
{
    iup::Ihandle* oldTree = getTree(fullPath);
    if (!oldTree || !tree) return;
    if (iup::Ihandle* fresh = createTree(tree))
        swapTrees(fullPath, oldTree, fresh, std::move(tree));
}

struct COutline::ReparsedFill
{
    // What one slice leaves for the next. It is shared by the posted calls, and the last of them
    // to go frees it.
    COutline* outline;
    std::string path;
    CASTtree tree;
    // A reference instead of a plain handle, because the tree can be destroyed between two slices,
    // for example when its document closes; resolve then gives null.
    iup::Ref fresh;
    std::size_t left; // top-level nodes still to add, from the last one down
    // Asked at the start of each slice. Once it says no, the half-filled tree is thrown away and
    // the old one stays.
    std::function<bool()> wanted;
};

void COutline::showReparsedTreeInSlices(const std::string& fullPath, CASTtree tree,
                                        std::function<bool()> stillWanted)
{
    if (!tree || !getTree(fullPath)) return;
    iup::Ihandle* fresh = beginTree(tree);
    if (!fresh) return;
    // Counted before the tree is moved into the fill; after the move the pointer is empty.
    const std::size_t count = tree->children.size();
    fillSlice(std::make_shared<ReparsedFill>(ReparsedFill{
        this, fullPath, std::move(tree), iup::refOf(fresh), count, std::move(stillWanted)}));
}

// The new tree fills hidden, a slice per turn of the event loop, while the old
// one stays shown and in use; it takes the old one's place once whole.
void COutline::fillSlice(const std::shared_ptr<ReparsedFill>& fill)
{
    // Null when the new tree was destroyed between two turns. There is nothing left to fill then,
    // and the shared state goes with the last call that holds it.
    iup::Ihandle* fresh = iup::resolve(fill->fresh);
    if (!fresh) return;
    iup::Ihandle* oldTree = getTree(fill->path);
    // If the old tree is gone, getTree finds the half-filled one itself. That means the document
    // was closed or its outline replaced, so the new tree is dropped just as when it is no longer
    // wanted.
    if (!oldTree || oldTree == fresh || !fill->wanted()) {
        destroyTree(fresh);
        freeOnWorker(std::move(fill->tree));
        return;
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
    const auto& children = fill->tree->children;
    // Runs for about 20 ms and then gives the event loop a turn. With left at 3 it adds children
    // 2, 1 and 0, each as first child, so they end in source order. The clock is read between
    // top-level nodes, so one big node goes in whole even when that takes longer.
    while (fill->left > 0 && std::chrono::steady_clock::now() < until)
        addNodesRecursive(fresh, children[--fill->left].get(), 0, false);
    if (fill->left > 0) {
        // The shared pointer in the lambda keeps the state alive until the next turn. The panel
        // may have been replaced by then, so it is compared with outlineView before it is used.
        iup::PostToGui([fill] {
            if (outlineView.get() == fill->outline) fill->outline->fillSlice(fill);
        });
        return;
    }
    finishTree(fresh);
    swapTrees(fill->path, oldTree, fresh, std::move(fill->tree));
}

void COutline::swapTrees(const std::string& fullPath, iup::Ihandle* oldTree, iup::Ihandle* fresh,
                         CASTtree tree)
{
    // The new tree goes into the cache first, so completion finds it from here on, while the local
    // variable keeps the old one alive. Destroying the old items and resetting completion come
    // next, because both still point into the old nodes; only then may it be freed.
    CASTtree old = storeTree(fullPath, std::move(tree));
    // Asked before the old tree is destroyed, since that changes which child the Zbox has in
    // front. A document in the background is swapped without being brought to the front.
    const bool wasVisible = getActiveTree() == oldTree;
    if (wasVisible || !getActiveTree() || getActiveTree() == oldTree)
        iup::SetAttributeHandle(outlineZBox, "VALUE_HANDLE", fresh);
    destroyTree(oldTree);
    resetCompletionState();
    // Nothing on this thread points into the old tree now.
    freeOnWorker(std::move(old));
}

// Parses a piece of source under a made-up D file name and caches nothing; the caller owns the
// nodes. Errors are reported to the user here and come back as null, the same as text that gives
// no tokens.
std::unique_ptr<CASTnode> COutline::parserText(const std::string& text)
{
    try {
        CParser& parser = globalParser();
        TokensReleased released{parser};
        if (!parser.updateTokens(scanner::scan(text))) return nullptr;
        return parser.parse("_.d");
    } catch (const std::exception& e) {
        const std::string message = std::string("parserText() Error:\n") + e.what();
        iup::Message("ERROR", message.c_str());
        return nullptr;
    }
}

// ---- items of one line ----------------------------------------------------------------------

int COutline::insertRemoveTreeNode(int line)
{
    iup::Ihandle* tree = getActiveTree();
    if (!tree) return 0;
    bool removed = false;
    int result = 0;
    // Read once: a deletion moves only the ids above it, which are behind.
    const std::vector<void*> nodes = iup::TreeGetUserIds(tree);
    for (int i = static_cast<int>(nodes.size()) - 1; i >= 1; --i) {
        const auto* node = static_cast<const CASTnode*>(nodes[static_cast<std::size_t>(i)]);
        if (!node) continue;
        if (node->lineNumber == line) {
            iup::SetAttributeId(tree, "DELNODE", i, "SELECTED");
            removed = true;
            continue;
        }
        // Items further down the source say nothing about the place, so the search goes on upwards
        // to the nearest one that starts before the line.
        if (node->lineNumber > line) continue;
        if (line < node->endLineNumber) {
            result = -i;
            break;
        }
        int current = i;
        for (int p = iup::GetIntId(tree, "PARENT", current); p > 0;
             p = iup::GetIntId(tree, "PARENT", current)) {
            const CASTnode* parent = nodeOf(tree, p);
            if (!parent) {
                iup::Message("Error", "Insert & Remove Outline Tree Node Error!");
                throw std::runtime_error("Insert & Remove Outline Tree Node Error!");
            }
            if (parent->endLineNumber >= line) break;
            current = p;
        }
        result = current;
        break;
    }
    // Item ids have moved: the list's ids and nodes are no longer the tree's.
    if (removed && tree == searchTree) clearSearchList();
    return result;
}

void COutline::addTreeNodes(const std::vector<CASTnode*>& nodes, int position)
{
    iup::Ihandle* tree = getActiveTree();
    if (!tree || nodes.empty()) return;
    // Each node goes to the same spot, directly after or below the reference item, so they are
    // added from the last to the first. With nodes a and b and position 4, b lands after item 4
    // and then a between them.
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
        if (position <= 0)
            addNodesRecursive(tree, *it, -position, false);
        else
            addNodesRecursive(tree, *it, position, true);
    }
    const int id = iup::GetInt(tree, "LASTADDNODE") + static_cast<int>(nodes.size()) - 1;
    iup::SetAttributeId(tree, "MARKED", id, "YES");
    if (tree == searchTree) clearSearchList();
}

// Takes one node and a position as insertRemoveTreeNode returns it: above zero for an insertion
// after that item, otherwise the negated id of the parent. Ids after the new item shift, so a
// search list filled from this tree is cleared.
void COutline::addTreeNode(CASTnode* node, int position)
{
    iup::Ihandle* tree = getActiveTree();
    if (!tree) return;
    if (position > 0)
        addNodesRecursive(tree, node, position, true);
    else
        addNodesRecursive(tree, node, -position, false);
    const int id = iup::GetInt(tree, "LASTADDNODE");
    iup::SetAttributeId(tree, "MARKED", id, "YES");
    iup::SetInt(tree, "VALUE", id);
    if (tree == searchTree) clearSearchList();
}

// Works on the tree of the given path, which need not be the one in front. The root item is never
// deleted, since only ids from 1 up are collected.
void COutline::removeItemsOf(const std::string& fullPath,
                             const std::unordered_set<const CASTnode*>& nodes)
{
    iup::Ihandle* tree = getTree(fullPath);
    if (!tree || nodes.empty()) return;
    // The items from the last up: a deletion moves only the ids above it.
    std::vector<int> ids;
    // A few nodes are looked up one by one. For more than 16, one pass over the items with a set
    // test costs less than a lookup for each. The set has no order, so the first way has to sort
    // its ids, while the second collects them from the top down already.
    if (nodes.size() <= 16) {
        for (const CASTnode* n : nodes)
            if (int id = iup::TreeGetId(tree, const_cast<CASTnode*>(n)); id >= 1) ids.push_back(id);
        std::sort(ids.begin(), ids.end(), std::greater<>());
    } else {
        const std::vector<void*> items = iup::TreeGetUserIds(tree);
        for (int id = static_cast<int>(items.size()) - 1; id >= 1; --id)
            if (nodes.count(static_cast<const CASTnode*>(items[static_cast<std::size_t>(id)])))
                ids.push_back(id);
    }
    for (int id : ids)
        iup::SetAttributeId(tree, "DELNODE", id, "SELECTED");
    if (!ids.empty() && tree == searchTree) clearSearchList();
}

// ---- document actions' hooks ----------------------------------------------------------------

namespace {
void parseOpenedOnWorker(const std::string& fullPath, const std::string& text);

void preparseImportsOnce(const CASTtree& tree, const std::string& fullPath)
{
    // GUI thread: the documents whose imports were pre-parsed once already.
    static std::unordered_set<std::string> preparsedDocuments;
    // insert reports true only the first time a key comes in, so the import scan runs once per
    // document, even if it is closed and opened again. A null tree ends the test before the
    // insertion and so does not use up that one time.
    if (tree && preparsedDocuments.insert(documentKey(fullPath)).second) {
        clearIncludedModules();
        startGetIncludesThread(tree, fullPath);
    }
}
} // namespace

// Takes one of three ways: a cached tree only needs its items, a small text is parsed at once, and
// a text of kParseOpenOnWorkerBytes or more gets an empty outline while a worker parses it.
void outlineDocumentOpened(const std::string& fullPath, const std::string& text)
{
    moduleFileOpened(fullPath); // a module may now be found elsewhere
    if (!outlineView) return;
    CASTtree tree = cachedParseTree(fullPath);
    if (!tree && text.size() >= kParseOpenOnWorkerBytes && parserOn() && isDSourcePath(fullPath)) {
        forgetFileTree(fullPath);
        parseOpenedOnWorker(fullPath, text);
        return;
    }
    if (tree) {
        if (!outlineView->getTree(fullPath)) outlineView->createTree(tree);
    } else {
        tree = outlineView->parseDocument(fullPath, text);
    }
    // The text was read from the file just now; a cached tree was checked against it above.
    forgetFileTree(fullPath);
    // The record was dropped just above because this call writes nothing for a null tree or a
    // missing file, and an old record would then remain.
    rememberFileTree(fullPath, tree, platform::fileStamp(fullPath));
    preparseImportsOnce(tree, fullPath);
}

// The document must be registered in openDocuments before this is called, or parseOpenDocument
// finds no text to parse. No file record is written, since the text did not come from a file.
void outlineDocumentCreated(const std::string& fullPath)
{
    moduleFileOpened(fullPath);
    forgetFileTree(fullPath);
    if (outlineView && isDSourcePath(fullPath)) outlineView->parseOpenDocument(fullPath);
}

// Removes the outline and then decides whether the cached tree may stay for completion. It stays
// if it is still the very tree recorded for the file and the file has not changed.
void outlineDocumentClosed(const std::string& fullPath)
{
    if (outlineView) outlineView->cleanTree(fullPath, true);
    // Unsaved edits, a save not parsed yet or another program's write: the next use reads
    // the file rather than answer from a text the file no longer holds.
    CASTtree tree = cachedParseTree(fullPath);
    // Has to be asked before forgetFileTree, which removes the record it compares with.
    const bool standsForFile = isFileTree(fullPath, tree);
    forgetFileTree(fullPath);
    if (tree && !standsForFile) {
        // The local reference goes first, so that the one handed to the worker can be the last and
        // the nodes are freed there instead of on this thread.
        tree.reset();
        freeOnWorker(dropTree(fullPath));
        resetCompletionState();
    }
    moduleFileClosed(fullPath);
}

namespace {
// GUI thread: the newest re-parse on a worker, per document key.
std::unordered_map<std::string, std::uint64_t> workerReparses;

// The newest parse of the document at the path, open there still; else null.
CScintilla* documentAwaiting(const std::string& path, const std::string& key,
                             std::uint64_t generation)
{
    // A newer re-parse of the same document has raised the stored number, which makes this one
    // stale. The path is compared as well, because the document now under the key must be the one
    // the parse was started for.
    auto newest = workerReparses.find(key);
    auto doc = openDocuments.find(key);
    if (newest == workerReparses.end() || newest->second != generation ||
        doc == openDocuments.end() || !doc->second || doc->second->getFullPath() != path)
        return nullptr;
    return doc->second.get();
}

void reparseOnWorker(CScintilla* document, std::optional<platform::FileStamp> saved);

// A big file's outline stands in for its tree until a parse lands. A parse dropped because the
// document was typed into meanwhile is followed by one of the text as it stands, so typing
// while the first tree is on its way never leaves the document without one.
void retryStandIn(const std::string& path, const std::string& key, std::uint64_t generation)
{
    CScintilla* doc = outlineView ? documentAwaiting(path, key, generation) : nullptr;
    if (doc && parserOn() && !cachedParseTree(path) && outlineView->getTree(path))
        reparseOnWorker(doc, std::nullopt);
}

// The fill's check, which also starts that parse when the fill is dropped.
std::function<bool()> orRetry(std::function<bool()> wanted, const std::string& path,
                              const std::string& key, std::uint64_t generation)
{
    // The values are captured by copy because the check runs in later turns of the event loop,
    // after the function that made it has returned.
    return [wanted = std::move(wanted), path, key, generation] {
        if (wanted()) return true;
        retryStandIn(path, key, generation);
        return false;
    };
}

// The document's text is parsed on a worker, so that a big source never holds the window. Only
// the newest re-parse of a document is shown, and only while the document still holds the text
// it was started on: edits made since moved the old tree. After a save (saved: the file as
// written) any edit leaves the saved text; a re-parse on request may start from unsaved text,
// so there the count of edits tells.
void reparseOnWorker(CScintilla* document, std::optional<platform::FileStamp> saved)
{
    const std::string path = document->getFullPath();
    // An outline tree without a cached tree stands in for a big file's tree still being parsed.
    if (!isDSourcePath(path) || !outlineView->getTree(path)) return;
    const std::string key = documentKey(path);
    // A new key starts at 0, so the first parse is number 1. Raising it here makes any parse still
    // on its way stale, the one from the opening included.
    const std::uint64_t generation = ++workerReparses[key];
    // The edit count and the text are both taken here on the GUI thread, before the worker starts,
    // so they belong together and the worker never touches the document.
    const std::string edits = iup::GetAttribute(document->getIupScintilla(), "EDITCOUNT");
    platform::startWorker([path, key, generation, saved, edits, text = document->getText()] {
        CASTtree tree;
        // Nothing may escape from the worker's function. After a failure the tree is null, and the
        // posted step below then changes nothing.
        try {
            tree = parseWithGlobalParser(path, text);
        } catch (...) {
            platform::logCaught("the re-parse on a worker");
        }
        // Widgets, openDocuments and the file records belong to the GUI thread, so the finished
        // tree is sent back there before anything is compared or shown.
        iup::PostToGui([path, key, generation, saved, edits, tree = std::move(tree)]() mutable {
            auto wanted = [path, key, generation, edits, afterSave = saved.has_value()] {
                CScintilla* doc = documentAwaiting(path, key, generation);
                if (!doc) return false;
                return afterSave ? !doc->isModified()
                                 : iup::GetAttribute(doc->getIupScintilla(), "EDITCOUNT") == edits;
            };
            if (tree && outlineView && wanted()) {
                // Recorded before the tree is moved away in the next call. The stamp is the one
                // taken at the save, so a file written by another program since then will not
                // match it.
                if (saved) rememberFileTree(path, tree, *saved);
                static_cast<COutline*>(outlineView.get())
                    ->showReparsedTreeInSlices(path, std::move(tree),
                                               orRetry(std::move(wanted), path, key, generation));
            } else if (tree) {
                retryStandIn(path, key, generation);
            }
            // After a handover the pointer is empty and this does nothing. A tree nobody wanted is
            // freed on a worker instead of holding up the window.
            freeOnWorker(std::move(tree));
        });
    });
}

// A big file's text read at its open, parsed on a worker while an empty outline tree holds
// its place. Its tree is the file's, and the document's while the document holds that text:
// unmodified, and no save or re-parse started since (those parse the text of their time).
void parseOpenedOnWorker(const std::string& fullPath, const std::string& text)
{
    // Gives the document an outline tree at once. Without one, showReparsedTreeInSlices would find
    // nothing to replace and drop the parsed tree.
    static_cast<COutline*>(outlineView.get())->showEmptyTree(fullPath);
    const std::string key = documentKey(fullPath);
    const std::uint64_t generation = ++workerReparses[key];
    // Taken before the worker starts, so that a write to the file during the parse makes the
    // stamps differ and the tree does not pass for the newer content.
    const platform::FileStamp file = platform::fileStamp(fullPath);
    platform::startWorker([path = fullPath, key, generation, file, text] {
        CASTtree tree;
        try {
            tree = parseWithGlobalParser(path, text);
        } catch (...) {
            platform::logCaught("the parse of an opened file on a worker");
        }
        iup::PostToGui([path, key, generation, file, tree = std::move(tree)]() mutable {
            auto wanted = [path, key, generation] {
                CScintilla* doc = documentAwaiting(path, key, generation);
                return doc && !doc->isModified();
            };
            // Looked up even when the parse gave no tree, because the branch for a modified
            // document below needs it too.
            CScintilla* doc = outlineView ? documentAwaiting(path, key, generation) : nullptr;
            if (tree && doc && wanted()) {
                // The record and the import scan use the tree while it is still held here; the
                // next call moves it into the fill.
                rememberFileTree(path, tree, file);
                preparseImportsOnce(tree, path);
                static_cast<COutline*>(outlineView.get())
                    ->showReparsedTreeInSlices(path, std::move(tree),
                                               orRetry(std::move(wanted), path, key, generation));
            } else if (doc && doc->isModified() && parserOn()) {
                // Typed into before the tree came: the text as it stands now.
                reparseOnWorker(doc, std::nullopt);
            }
            freeOnWorker(std::move(tree));
        });
    });
}
} // namespace

// Resolved modules are forgotten even without a document. The old file record goes at once: until
// the new parse lands, the cached tree describes the text from before the save.
void outlineDocumentSaved(CScintilla* document)
{
    forgetResolvedModules();
    if (!document) return;
    const std::string path = document->getFullPath();
    forgetFileTree(path);
    if (outlineView && parserOn()) reparseOnWorker(document, platform::fileStamp(path));
}

// Passes no file stamp, so the document may hold unsaved text. The result is then judged by the
// edit count rather than by whether the document is modified, and no file record is written.
int reparse_cb(iup::Ihandle*)
{
    CScintilla* document = getActiveDocument();
    if (outlineView && document && parserOn()) reparseOnWorker(document, std::nullopt);
    return iup::DEFAULT;
}

// The old path no longer names the document, so its record, its cached tree and its outline all
// go.
void outlineDocumentMoved(const std::string& oldPath)
{
    forgetResolvedModules();
    forgetFileTree(oldPath);
    dropTree(oldPath);
    if (outlineView) outlineView->cleanTree(oldPath, true);
}

// ---- live re-parsing ------------------------------------------------------------------------

namespace {

std::intptr_t send(iup::Ihandle* sci, unsigned msg, std::uintptr_t w = 0, std::intptr_t l = 0)
{
    return iup::ScintillaSendMessage(sci, msg, w, l);
}

// Comment and string styles of the D lexer: block, line, doc and nested
// comments, strings, unclosed strings, characters, line doc comments, doc
// comment keywords, backquote and raw strings.
bool isCommentOrStringStyle(int style)
{
    switch (style) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 10:
    case 11:
    case 12:
    case 15:
    case 16:
    case 17:
    case 18:
    case 19:
        return true;
    default:
        return false;
    }
}

int styleAt(iup::Ihandle* sci, int pos)
{
    return static_cast<int>(send(sci, Sci::SCI_GETSTYLEAT, static_cast<std::uintptr_t>(pos)));
}

// The cast keeps bytes above 127 positive: 0xC3 comes back as 195, not as a negative number.
int charAt(iup::Ihandle* sci, int pos)
{
    return static_cast<int>(static_cast<unsigned char>(
        send(sci, Sci::SCI_GETCHARAT, static_cast<std::uintptr_t>(pos))));
}

int lineOf(iup::Ihandle* sci, int pos)
{
    return static_cast<int>(send(sci, Sci::SCI_LINEFROMPOSITION, static_cast<std::uintptr_t>(pos)));
}

// The 1-based line of the last character before pos that is no white space.
int headLineBefore(iup::Ihandle* sci, int pos)
{
    int p = pos - 1;
    while (p >= 0) {
        const int c = charAt(sci, p);
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
        --p;
    }
    return lineOf(sci, std::max(p, 0)) + 1;
}

// Gives -1 when the brace has no partner, which callers test for.
int braceMatch(iup::Ihandle* sci, int pos)
{
    return static_cast<int>(send(sci, Sci::SCI_BRACEMATCH, static_cast<std::uintptr_t>(pos), 0));
}

// The control's brace match of the "{" at `open`, found without scanning again
// through the matched pair [inner, innerClose] it is known to hold (matched
// counting the braces of style `innerStyle`): walking out of deep nesting then
// costs the outer block once, not once per level. Braces count when they have
// the opener's style or lie beyond the styled text, as the control counts them.
int braceMatchAround(iup::Ihandle* sci, int open, int inner, int innerClose, int innerStyle)
{
    const int length = static_cast<int>(send(sci, Sci::SCI_GETLENGTH));
    const int styled = static_cast<int>(send(sci, Sci::SCI_GETENDSTYLED));
    if (open < 0 || open >= length) return -1;
    const auto* text = reinterpret_cast<const char*>(send(sci, Sci::SCI_GETCHARACTERPOINTER));
    // Anything but an opening brace here, or no direct access to the text, is left to the
    // control's own search.
    if (!text || text[open] != '{') return braceMatch(sci, open);
    const int style = styleAt(sci, open);
    // The pair holds what this one counts when both count the same style, or when
    // it lies wholly beyond the styled text (an edit leaves the rest unstyled).
    const bool skip = inner > open && innerClose > inner && (inner > styled || innerStyle == style);
    // With open at 10 and a known pair from 40 to 90, positions 11 to 39 are read, then p jumps to
    // 90 and the loop goes on at 91. The pair is balanced, so the depth is the same on both sides
    // of it. A close brace that takes the depth to 0 is the match.
    int depth = 1;
    for (int p = open + 1; p < length; ++p) {
        if (skip && p == inner) {
            p = innerClose;
            continue;
        }
        const char c = text[p];
        if (c != '{' && c != '}') continue;
        if (p <= styled && styleAt(sci, p) != style) continue;
        depth += c == '{' ? 1 : -1;
        if (depth == 0) return p;
    }
    return -1;
}

// Every node below the roots, for dropping what still points at them.
std::unordered_set<const CASTnode*> subtreeNodes(const CASTnodeList& roots)
{
    // The roots themselves are in the set as well, since their items have to go too. A stack of
    // its own replaces recursion, because trees nest as deep as their source.
    std::unordered_set<const CASTnode*> all;
    std::vector<const CASTnode*> stack;
    for (const auto& r : roots)
        stack.push_back(r.get());
    while (!stack.empty()) {
        const CASTnode* n = stack.back();
        stack.pop_back();
        all.insert(n);
        for (const auto& c : n->children)
            stack.push_back(c.get());
    }
    return all;
}

bool outlineLive()
{
    return isOn(settings.updateoutlinelive);
}

// The outline's item operations work on the visible tree: make it the
// document's own when it has one.
void showDocumentTree(const std::string& path)
{
    if (!outlineView) return;
    iup::Ihandle* own = outlineView->getTree(path);
    if (own && outlineView->getActiveTree() != own) outlineView->ChangeTree(path);
}

// Without a panel the text is parsed directly, so live parsing can keep the cached tree up to date
// even when there is no outline.
std::unique_ptr<CASTnode> parseLoose(const std::string& text)
{
    if (outlineView) return outlineView->parserText(text);
    return parseText(text, "_.d");
}

int insertRemove(int line)
{
    return outlineView ? outlineView->insertRemoveTreeNode(line) : 0;
}

// Lets go of detached nodes: the outline items that show them first.
void dropDetached(const std::string& path, CASTnodeList& removed)
{
    if (removed.empty()) return;
    // Runs while the nodes still exist, because the items are found through their node pointers.
    // The clear below then frees the nodes.
    if (outlineView) outlineView->removeItemsOf(path, subtreeNodes(removed));
    removed.clear();
    resetCompletionState();
}

// Levels from the root down to the node.
int depthOf(const CASTnode* node)
{
    // The root has depth 0 and its children depth 1. Together with heightOf this tells how deep an
    // insertion would reach before it is made.
    int depth = 0;
    for (; node && node->father; node = node->father)
        ++depth;
    return depth;
}

// Levels of the node's subtree, the node's own included.
int heightOf(const CASTnode* node)
{
    int height = 0;
    std::vector<std::pair<const CASTnode*, int>> stack{{node, 1}};
    while (!stack.empty()) {
        const auto [n, level] = stack.back();
        stack.pop_back();
        height = std::max(height, level);
        for (const auto& child : n->children)
            stack.push_back({child.get(), level + 1});
    }
    return height;
}

bool blankText(const std::string& s)
{
    return s.find_first_not_of(" \t\r\n") == std::string::npos;
}

} // namespace

// Gives the position of the first match that is not in a comment or string, or -1. Searching
// backwards works by a target whose end lies before its start, which the control takes as a
// request to search in reverse.
int searchTextSkipComments(iup::Ihandle* sci, int start, const std::string& text, bool forward,
                           int flags)
{
    if (!sci || text.empty()) return -1;
    const int length = static_cast<int>(send(sci, Sci::SCI_GETLENGTH));
    send(sci, Sci::SCI_SETSEARCHFLAGS, static_cast<std::uintptr_t>(flags));
    auto search = [&](int from, int to) {
        send(sci, Sci::SCI_SETTARGETSTART, static_cast<std::uintptr_t>(from));
        send(sci, Sci::SCI_SETTARGETEND, static_cast<std::uintptr_t>(to));
        return static_cast<int>(
            iup::ScintillaSendMessage(sci, Sci::SCI_SEARCHINTARGET, text.size(), text.c_str()));
    };
    // Forward searches run to the document's end, so a last character counts.
    int pos = search(start, forward ? length : 0);
    // The style of the match's first character decides. A "}" found inside a string at 30 is
    // passed over and the forward search goes on at 31, behind the whole match.
    while (pos >= 0 && isCommentOrStringStyle(styleAt(sci, pos))) {
        if (forward) {
            const int from = pos + static_cast<int>(text.size());
            if (from >= length) return -1;
            pos = search(from, length);
        } else {
            if (pos - 1 < 0) return -1;
            pos = search(pos - 1, 0);
        }
    }
    return pos;
}

bool getBraceBlockRange(iup::Ihandle* sci, int pos, int headLine, int& open, int& close)
{
    open = close = 0;
    close = searchTextSkipComments(sci, pos, "}", true, Sci::SCFIND_WHOLEWORD);
    if (close >= 0) open = braceMatch(sci, close);
    int pairStyle = close >= 0 ? styleAt(sci, close) : 0; // what the control matched by
    if (close >= 0 && open >= 0 && open < close) {
        int h = headLineBefore(sci, open);
        if (headLine < h) {
            while (true) {
                const int o =
                    searchTextSkipComments(sci, open - 1, "{", false, Sci::SCFIND_WHOLEWORD);
                if (o < 0) break;
                // Each step hands over the pair already matched, so the inner text is not read
                // again. The style goes along because braces only pair up with braces of the same
                // style.
                const int c = braceMatchAround(sci, o, open, close, pairStyle);
                if (c < 0) break;
                open = o;
                close = c;
                pairStyle = styleAt(sci, o);
                h = headLineBefore(sci, open);
                if (h <= headLine) break;
            }
        }
        if (h == headLine) return true;
    }
    open = 0;
    close = static_cast<int>(send(sci, Sci::SCI_GETLENGTH)) - 1;
    return false;
}

// Re-parses one line by itself and swaps its declarations in the cached tree and, if the outline
// follows live, its items. Line numbers count from 1, and -1 stands for the caret's line.
void parseCurrentLine(int line)
{
    try {
        CScintilla* doc = getActiveDocument();
        if (!doc) return;
        iup::Ihandle* sci = doc->getIupScintilla();
        const std::string path = doc->getFullPath();
        std::string text;
        if (line == -1) {
            line = lineOf(sci, static_cast<int>(send(sci, Sci::SCI_GETCURRENTPOS))) + 1;
            text = iup::GetAttribute(sci, "LINEVALUE");
        } else {
            // The control's LINE attribute counts from 0, hence the shift.
            text = iup::GetAttributeId(sci, "LINE", line - 1);
        }
        CASTtree tree = cachedParseTree(path);
        CASTnode* scope = getScopeNodeByLine(tree.get(), line, -1);
        if (!scope) return;
        forgetFileTree(path); // edited in place from here on
        showDocumentTree(path);
        std::unique_ptr<CASTnode> t = parseLoose(text);
        CASTnodeList removed;
        // When the line gives no tree, what was declared on it before is taken out of both the
        // outline and the parse tree.
        if (!t) {
            insertRemove(line);
            detachChildrenByLineNum(scope, line, removed);
            dropDetached(path, removed);
            return;
        }
        // Only a root that ends with kRootClosedTail is used. Any other result leaves the nodes
        // and items of the line as they were, for instance while a declaration is half typed.
        if (t->endLineNumber != kRootClosedTail) return;
        if (t->children.empty()) {
            if (outlineLive()) insertRemove(line);
            return;
        }
        // Plain pointers are collected now because the children are moved out of t further down.
        // Moving the owners leaves the nodes where they are, so the pointers still hold when
        // addTreeNodes uses them.
        std::vector<CASTnode*> collected;
        for (auto& child : t->children)
            collected.push_back(child.get());
        std::vector<CASTnode*> stack(collected);
        while (!stack.empty()) {
            CASTnode* n = stack.back();
            stack.pop_back();
            // The line was parsed on its own, so its nodes don't know their place in the document.
            // All of them get the real line number, nested ones too.
            n->lineNumber = n->endLineNumber = line;
            for (auto& c : n->children)
                stack.push_back(c.get());
        }
        // The node that takes the line's declarations is found first: without
        // one the tree and the outline both stay as they are.
        CASTnode* target = detachChildrenByLineNum(scope, line, removed);
        if (!target) return;
        // The root of t is counted by heightOf but not inserted, hence the minus 1. A target at
        // depth 4 and a t of height 2 put the deepest new node at depth 5.
        if (depthOf(target) + heightOf(t.get()) - 1 > kMaxTreeDepth) {
            // One line nested deep inside a deep scope would nest the tree past what a
            // parse makes: the whole document is parsed again, which stops at the limit.
            dropDetached(path, removed);
            if (outlineView) outlineView->reparse(doc);
            return;
        }
        // Deletes the old items and finds the place for new ones before the tree changes, since it
        // compares line numbers of the nodes the items still point to.
        const int position = outlineLive() ? insertRemove(line) : 0;
        for (auto& child : t->zeroChildren())
            target->insertChildByLineNumber(std::move(child), line);
        if (outlineLive() && outlineView) outlineView->addTreeNodes(collected, position);
        // Comes after the new nodes are in place. With the live outline off, the old items are
        // still there, and this removes them before their nodes are freed.
        dropDetached(path, removed);
        resetCompletionState();
    } catch (const std::exception& e) {
        const std::string message = std::string("parseCurrentLine() Error:\n") + e.what();
        iup::MessageError(nullptr, message.c_str());
    }
}

// Re-parses the whole block around the caret and puts its node in place of the old one. Falls back
// to parsing the document when no brace pair fits the scope's head line.
void parseCurrentBlock()
{
    try {
        CScintilla* doc = getActiveDocument();
        if (!doc) return;
        iup::Ihandle* sci = doc->getIupScintilla();
        const std::string path = doc->getFullPath();
        const int pos = static_cast<int>(send(sci, Sci::SCI_GETCURRENTPOS));
        const int line0 = lineOf(sci, pos);
        // Typing inside comments and strings declares nothing, so it costs no parse. Style 12 is
        // let through although it counts as a string style elsewhere.
        if (isCommentOrStringStyle(styleAt(sci, pos)) && styleAt(sci, pos) != 12) return;
        const int lineStart = static_cast<int>(
            send(sci, Sci::SCI_POSITIONFROMLINE, static_cast<std::uintptr_t>(line0)));
        for (int p = pos - 1; p >= lineStart; --p)
            if (styleAt(sci, p) == 1) return;
        CASTtree tree = cachedParseTree(path);
        CASTnode* scope = getScopeNodeByLine(tree.get(), line0 + 1, -1);
        if (!scope) return;
        forgetFileTree(path); // edited in place from here on
        showDocumentTree(path);

        int open = 0, close = 0;
        if (!getBraceBlockRange(sci, pos, scope->lineNumber, open, close)) {
            if (!outlineView) return;
            outlineView->reparse(doc);
            if (iup::Ihandle* visible = outlineView->getActiveTree()) {
                // The items follow the source, so the first one met from the end that starts at or
                // before the caret's line is the nearest above it. It is marked because the
                // re-parse has made a new tree without the old mark.
                for (int id = iup::GetInt(visible, "COUNT") - 1; id >= 1; --id) {
                    auto* node = static_cast<CASTnode*>(iup::TreeGetUserId(visible, id));
                    if (node && node->lineNumber <= line0 + 1) {
                        iup::SetAttributeId(visible, "MARKED", id, "YES");
                        break;
                    }
                }
            }
            return;
        }
        // Walks back from the brace to the end of the previous statement, so that the text
        // includes the block's head. In "int a; void f() {" it stops at the ";" at 5 and the text
        // starts at 6. Reaching the start of the document leaves p at -1, and the text starts at
        // 0.
        int p = open - 1;
        while (p >= 0) {
            const int c = charAt(sci, p);
            if (c == ';' || c == '{' || c == '}') break;
            --p;
        }
        const std::string text = iup::ScintillaGetTextRange(sci, p + 1, close + 1);
        std::unique_ptr<CASTnode> t = parseLoose(text);
        if (!t || t->children.empty() || t->endLineNumber != kRootClosedTail) return;
        const int L = scope->lineNumber;
        // The text starts on the line of the previous statement's end, which
        // may lie above the block's head: its first line is that line.
        lineNumberAdd(t.get(), 0, lineOf(sci, p + 1));
        CASTnode* father = scope->closeAndGetFather(-1);
        if (!father) return;
        // No minus 1 here, unlike in parseCurrentLine, because the height is that of the block's
        // own node and not of a root around it. A father at depth 3 and a block of height 2 reach
        // depth 5.
        if (depthOf(father) + heightOf(t->children.front().get()) > kMaxTreeDepth) {
            // Edits deep inside a deep block would nest the tree past what a parse makes.
            if (outlineView) outlineView->reparse(doc);
            return;
        }
        const int position = outlineLive() ? insertRemove(L) : 0;
        CASTnodeList removed;
        CASTnodeList kept;
        // Takes out all children and puts back those that start on another line, in their old
        // order. The ones on the block's head line are kept apart until their items are gone.
        for (auto& child : father->zeroChildren()) {
            if (child->lineNumber == L) {
                // A detached node must not point back into the tree it has left.
                child->father = nullptr;
                removed.push_back(std::move(child));
            } else {
                kept.push_back(std::move(child));
            }
        }
        for (auto& child : kept)
            father->addChild(std::move(child));
        CASTnodeList moved = t->zeroChildren();
        // Taken before the owner is moved into the father. The node itself stays at its address,
        // so the pointer still serves addTreeNode afterwards.
        CASTnode* first = moved.front().get();
        father->insertChildByLineNumber(std::move(moved.front()), L);
        if (outlineLive() && outlineView) outlineView->addTreeNode(first, position);
        dropDetached(path, removed);
        resetCompletionState();
    } catch (...) {
        // A failed live parse leaves the tree as it was; the next save re-parses.
        platform::logCaught("live parse");
    }
}

// Keeps the line numbers in the tree right when lines are added, or removed with a negative count,
// so that scopes can still be found by line before the next parse. Nothing happens without a
// cached tree.
int outlineLinesChanged_cb(iup::Ihandle* sci, int line, int added)
{
    CScintilla* doc = documentOfControl(sci);
    if (!doc || added == 0) return iup::DEFAULT;
    CASTtree tree = cachedParseTree(doc->getFullPath());
    if (!tree) return iup::DEFAULT;
    // A line that still holds text keeps its declarations; an emptied one
    // moved them down with the rest.
    const bool text = !blankText(iup::GetAttributeId(sci, "LINE", line));
    // The nodes are about to be renumbered in place, so the tree no longer equals the one parsed
    // from the file.
    forgetFileTree(doc->getFullPath());
    lineNumberAdd(tree.get(), line + (text ? 1 : 0), added);
    return iup::DEFAULT;
}

// Printable ASCII, Backspace, Tab and Del re-parse the block at level 2 and the caret's line at
// level 1. Enter is treated apart because it touches two lines. Other keys, and levels outside 1
// and 2, start no parse.
void liveParseOnKeyRelease(int key)
{
    if (!getActiveDocument() || !isOn(settings.enableparser) || settings.livelevel <= 0) return;
    const int level = settings.livelevel;
    if (key == iup::K_BS || key == iup::K_TAB || key == iup::K_DEL || (key >= 32 && key <= 126)) {
        if (level == 2)
            parseCurrentBlock();
        else if (level == 1)
            parseCurrentLine(-1);
    } else if (key == iup::K_CR || key == iup::K_LF) {
        if (level == 2) {
            parseCurrentBlock();
        } else if (level == 1) {
            iup::Ihandle* sci = getActiveDocument()->getIupScintilla();
            const int t = lineOf(sci, static_cast<int>(send(sci, Sci::SCI_GETCURRENTPOS))) + 1;
            if (t >= 2 && !blankText(iup::GetAttributeId(sci, "LINE", t - 2)) &&
                !blankText(iup::GetAttributeId(sci, "LINE", t - 1))) {
                parseCurrentLine(t - 1);
                parseCurrentLine(-1);
            }
        }
    }
}
