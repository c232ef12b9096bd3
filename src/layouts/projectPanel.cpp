/*
 * Fills the project tree on the left and carries out the commands of its menus. The tree has a
 * fixed shape: the root at depth 0, one node per open project at depth 1 with its folder in
 * USERDATA, four file groups at depth 2, then folders, and file leaves with their full path in
 * USERDATA. That folder is also the key of the project's record in projectTable, so commands climb
 * from the focused node to depth 1 to find the record, and callbacks set the focus (VALUE) before
 * they rely on it. A change of files goes into both the record's list and the tree; the record is
 * written when the project closes. Node ids are positions in display order, so adding or deleting
 * a node shifts the ids after it, and much of the ordering below exists for that reason.
 */
#include "layouts/projectPanel.h"

#include "actionManager.h"
#include "dialogs/fileDlg.h"
#include "dialogs/singleTextDlg.h"
#include "global.h"
#include "layoutPanes.h"
#include "layouts/tabDocument.h"
#include "parser/autocompletionD.h"
#include "platform/shellOpen.h"
#include "project.h"
#include "scintilla.h"
#include "toolkit/iup.h"
#include "tools.h"
#include "upcalls.h"
#include "windowParts.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <regex>
#include <stdexcept>
#include <unordered_map>

// Set from outside; setProjectLabel calls it with the label's title and tooltip. Both are empty
// when a node was asked for but none lies inside a project.
std::function<void(const std::string&, const std::string&)> projectLabelHook;
// Called with true and a folder to set up a new project (an empty folder when none is chosen yet),
// and with false and a project's folder to show the properties of an open one. The callers test
// that it is set first.
std::function<void(bool, const std::string&)> projectPropertiesHook;

namespace {

namespace fs = std::filesystem;

const char* const kGroups[] = {"Sources", "Includes", "Others", "Miscellaneous"};

iup::Ihandle* prjTree()
{
    return projectTree ? projectTree->getTreeHandle() : nullptr;
}

// A negative id gives an empty text without asking the tree, so the -1 of a failed node search can
// be passed straight in, as groupOf does.
std::string attr(iup::Ihandle* tree, const char* name, int id)
{
    return id < 0 ? std::string() : iup::GetAttributeId(tree, name, id);
}
int depthOf(iup::Ihandle* tree, int id)
{
    return iup::GetIntId(tree, "DEPTH", id);
}
// Gives -1 for a node without a parent, which is the root. Loops that climb with it therefore test
// the id as well as the depth.
int parentOf(iup::Ihandle* tree, int id)
{
    std::string p = attr(tree, "PARENT", id);
    return p.empty() ? -1 : std::stoi(p);
}
bool isLeaf(iup::Ihandle* tree, int id)
{
    return attr(tree, "KIND", id) == "LEAF";
}
// The focus is one node and is separate from the marks, which can cover several. Commands find
// their project and group from the focus and, where they work on several files, take those from
// the marks.
int focusedNode(iup::Ihandle* tree)
{
    return iup::GetInt(tree, "VALUE");
}

std::string lower(std::string s)
{
    // The cast matters for bytes above 127: where char is signed they would be negative, and
    // std::tolower is undefined for such values.
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}
std::string lowerExtension(const std::string& path)
{
    return lower(fs::path(path).extension().string());
}
bool isDSource(const std::string& path)
{
    std::string ext = lowerExtension(path);
    return ext == ".d" || ext == ".di";
}

const ColorSettings& colors()
{
    return settings.colorSettings;
}

// Inserts the weight after the comma of the configured font: "Sans,10" becomes "Sans,Bold 10".
// With fewer than five fonts configured, or no comma after the first character, the node keeps the
// tree's own font.
void setBold(iup::Ihandle* tree, int id)
{
    const std::string font = settings.fontList.size() > 4 ? settings.fontList[4].fontText : "";
    if (font.find(',', 1) == std::string::npos) return;
    std::string bold;
    for (char c : font)
        bold += c == ',' ? std::string(",Bold ") : std::string(1, c);
    iup::SetAttributeId(tree, "TITLEFONT", id, bold);
}

const char* leafImage(const std::string& group)
{
    if (group == "Sources") return "icon_bas";
    if (group == "Includes") return "icon_bi";
    return "icon_txt";
}

// The record's list for a group title; null for any other title.
std::vector<std::string>* groupList(PROJECT& p, const std::string& group)
{
    if (group == "Others") return &p.others;
    if (group == "Sources") return &p.sources;
    if (group == "Includes") return &p.includes;
    if (group == "Miscellaneous") return &p.misc;
    return nullptr;
}

// Sources takes .d, Includes takes .di, and the other groups refuse both, so a D file cannot land
// among them. Letter case of the extension does not matter: "A.D" fits Sources.
bool fitsGroup(const std::string& group, const std::string& path)
{
    std::string ext = lowerExtension(path);
    if (group == "Sources") return ext == ".d";
    if (group == "Includes") return ext == ".di";
    return ext != ".d" && ext != ".di";
}

// Null when the focus is on the root or the node's folder has no record. The pointer leads into
// projectTable and must not be used after that project is erased.
PROJECT* selectedProject(iup::Ihandle* tree)
{
    int id = getSelectedNodeAtDepth(tree, 1);
    if (id < 1) return nullptr;
    auto it = projectTable.find(attr(tree, "USERDATA", id));
    return it == projectTable.end() ? nullptr : &it->second;
}

// Empty when the focus is above the groups; groupList then answers null.
std::string groupOf(iup::Ihandle* tree)
{
    return attr(tree, "TITLE", getSelectedNodeAtDepth(tree, 2));
}

// A negative id just clears the marks. The focus is not meant to follow from this call: callers
// that need it moved set VALUE themselves.
void onlyMark(iup::Ihandle* tree, int id)
{
    iup::SetAttribute(tree, "MARK", "CLEARALL");
    if (id >= 0) iup::SetAttributeId(tree, "MARKED", id, "YES");
}

// A message box of the toolkit at the mouse; the button pressed.
int boxAtMouse(const std::string& type, const std::string& title, const std::string& text,
               const char* buttons = nullptr)
{
    iup::Ihandle* dlg = iup::MessageDlg();
    iup::SetAttribute(dlg, "DIALOGTYPE", type);
    iup::SetAttribute(dlg, "TITLE", title);
    iup::SetAttribute(dlg, "VALUE", text);
    if (buttons) iup::SetAttribute(dlg, "BUTTONS", buttons);
    iup::Popup(dlg, iup::MOUSEPOS, iup::MOUSEPOS);
    // Read before the dialog is destroyed, as the answer lives in the dialog. Buttons count from
    // 1, so callers compare with 1 for OK.
    int button = iup::GetInt(dlg, "BUTTONRESPONSE");
    iup::Destroy(dlg);
    return button;
}

void fileLost(const std::string& path)
{
    iup::MessageError(nullptr, (path + "\n" + caption("filelost")).c_str());
}

// The desktop opens it with the program for its type; the tree never runs
// a file itself, nor waits for that program.
void openThroughDesktop(const std::string& path)
{
    std::string error;
    if (!platform::openWithDesktop(path, error)) iup::MessageError(nullptr, error.c_str());
}

// One line of text asked at the mouse; empty when cancelled.
std::string askName(const std::string& titleKey, const std::string& labelKey,
                    const std::string& icon = "", const std::string& opacity = "")
{
    CSingleTextDialog dlg(-1, -1, caption(titleKey), caption(labelKey) + ":", "120x", "", false,
                          "KESTRUNE_MAIN_DIALOG", icon);
    if (!opacity.empty()) iup::SetAttribute(dlg.getIhandle(), "OPACITY", opacity);
    std::string answer = dlg.show(iup::MOUSEPOS, iup::MOUSEPOS);
    // The project file keeps one name a line: a pasted line break would split it.
    if (answer.find_first_of("\r\n") != std::string::npos) {
        boxAtMouse("ERROR", caption("error"), "A name cannot hold a line break.");
        // Callers take an empty name as a cancel and stop before they touch the tree or the disk.
        return {};
    }
    return answer;
}

// ADDLEAF puts the leaf first below the parent, which is why its id is parent + 1. Files added one
// after another to the same parent thus end up in reverse order, and the ids of all nodes that
// follow grow by one.
void addFileLeaf(iup::Ihandle* tree, int parent, const std::string& title, const std::string& path,
                 const std::string& group)
{
    iup::SetAttributeId(tree, "ADDLEAF", parent, title);
    int leaf = parent + 1;
    iup::SetAttributeId(tree, "COLOR", leaf, colors().projectFore);
    iup::SetAttributeId(tree, "USERDATA", leaf, path);
    iup::SetAttributeId(tree, "IMAGE", leaf, leafImage(group));
}

iup::Ihandle* outputPane()
{
    return mainMessagePanel ? mainMessagePanel->getOutputPanelHandle() : nullptr;
}
void appendOutput(const std::string& text)
{
    iup::SetAttribute(outputPane(), "APPEND", text);
}

// The quick-run copies that compiling an unsaved document leaves beside it.
bool isQuickRunLeftover(const std::string& name)
{
    // Built once and kept, since the import walk asks for each matching file. The whole name has
    // to match: "kestruneTemp0421.d" does, "kestruneTemp42.d" and "mykestruneTemp0421.d" do not.
    static const std::regex pattern("kestruneTemp[0-9]{4}\\.d");
    return std::regex_match(name, pattern);
}

bool versionActive(const std::string& name)
{
    return builtinVersionIdentifiers().count(name) || versionIdentifiers()->count(name);
}

// Looks at direct children and goes deeper just into version blocks that apply, so imports inside
// functions or types are not collected.
void collectImports(const CASTnode* node, std::vector<const CASTnode*>& out)
{
    for (const auto& child : node->children) {
        if (child->kind == D_VERSION) {
            // The else part is a node of its own named "-else-" that carries the version's name in
            // base. With version X active, the node X is followed and the else node with base X is
            // skipped; with X inactive it is the other way round.
            bool follow =
                child->name == "-else-" ? !versionActive(child->base) : versionActive(child->name);
            if (follow) collectImports(child.get(), out);
        } else if (child->kind == D_IMPORT) {
            out.push_back(child.get());
        }
    }
}

// Deletes the first depth-1 node, in the given direction, whose folder is dir.
void deleteProjectNode(iup::Ihandle* tree, const std::string& dir, bool fromTop)
{
    int count = iup::GetInt(tree, "COUNT");
    // Visits the ids 1 to count - 1 and leaves out the root. With a count of 5 the order is 1, 2,
    // 3, 4 from the top and 4, 3, 2, 1 from the bottom. The search ends at the first deletion,
    // because the ids and the count read before it no longer hold.
    for (int i = 0; i < count - 1; ++i) {
        int id = fromTop ? i + 1 : count - 1 - i;
        if (depthOf(tree, id) == 1 && attr(tree, "USERDATA", id) == dir) {
            iup::SetAttributeId(tree, "DELNODE", id, "SELECTED");
            return;
        }
    }
}

// Closes the documents of the project's files; false when a save question
// was cancelled.
bool closeProjectDocuments(const PROJECT& p)
{
    // Documents closed before the cancelled question stay closed; a false result just tells the
    // caller to keep the project.
    for (const auto* list : {&p.sources, &p.includes, &p.others, &p.misc})
        for (const auto& file : *list)
            if (closeDocument(file, -1) == iup::IGNORE) return false;
    return true;
}

// The folder pieces and the file name of a group entry: relative to the
// project folder when it lies inside, else the path as written.
struct EntryPieces
{
    std::vector<std::string> pieces; // folders (empty ones included), then the name
    bool inside = false;
};

// The prefix is the project folder with its closing slash. For "/p/", the path "/p/a/b.d" gives
// "a", "b.d" and inside; "/q/x.d" gives "", "q", "x.d" and not inside. The path has to be longer
// than the prefix, so the folder itself never counts as an entry inside.
EntryPieces entryPieces(const std::string& prefix, const std::string& path)
{
    EntryPieces e;
    const std::string full = normalizeSlashPath(path);
    // Letter case counts in file names here.
    e.inside = full.size() > prefix.size() && full.compare(0, prefix.size(), prefix) == 0;
    const std::string rel = e.inside ? full.substr(prefix.size()) : path;
    for (std::size_t start = 0;;) {
        std::size_t at = rel.find('/', start);
        // Without a further slash, at is npos and the length is huge; substr cuts it at the end of
        // the text, so the last piece is the whole rest. At least one piece is always stored,
        // which lets callers use pieces.back() even for an empty path.
        e.pieces.push_back(rel.substr(start, at - start));
        if (at == std::string::npos) break;
        start = at + 1;
    }
    return e;
}

// The folders and files of one group as the tree shows them, built in
// memory first, so that filling the tree takes one pass in node order.
// The order is the one that adding folders as first children (entries from
// the last to the first) and then leaves after them gives.
struct GroupFolder
{
    std::string title;
    bool inside = true; // USERDATA the title, else "FIXED"
    std::vector<std::unique_ptr<GroupFolder>> folders;
    // Finds a subfolder without scanning the list. The pointers aim at objects held by unique_ptr,
    // so they stay valid while the vector grows, is reversed, or moves with its owner.
    std::unordered_map<std::string, GroupFolder*> byTitle;
    // The path pointers lead into the list given to groupFolders, which must outlive this
    // structure and stay unchanged until the tree is filled.
    std::vector<std::pair<std::string, const std::string*>> files; // title, full path

    // The folder of an entry's pieces, made when missing.
    GroupFolder* folderOf(const EntryPieces& e)
    {
        GroupFolder* at = this;
        for (std::size_t i = 0; i + 1 < e.pieces.size(); ++i) {
            const std::string& piece = e.pieces[i];
            // Empty pieces come from a leading or doubled slash; they make no folder, so "/q/x.d"
            // shows as q with x.d in it.
            if (piece.empty()) continue;
            auto found = at->byTitle.find(piece);
            if (found != at->byTitle.end()) {
                at = found->second;
                continue;
            }
            auto folder = std::make_unique<GroupFolder>();
            folder->title = piece;
            // The flag comes from the entry that makes the folder first; later entries with the
            // same pieces join it and leave the flag alone.
            folder->inside = e.inside;
            GroupFolder* next = folder.get();
            at->byTitle.emplace(piece, next);
            at->folders.push_back(std::move(folder)); // made last, shown first: reversed below
            at = next;
        }
        return at;
    }
    void reverseFolders()
    {
        std::reverse(folders.begin(), folders.end());
        for (auto& f : folders)
            f->reverseFolders();
    }
};

GroupFolder groupFolders(const std::string& prefix, const std::vector<std::string>& files,
                         bool reversedLeaves)
{
    GroupFolder root;
    std::vector<EntryPieces> pieces;
    pieces.reserve(files.size());
    for (const std::string& f : files)
        pieces.push_back(entryPieces(prefix, f));
    // Folders are made from the last entry to the first and then reversed. For x/1.d, y/2.d, x/3.d
    // the pass makes x, then y, then finds x again; reversed, the tree shows y before x. The i-- >
    // 0 form counts down to 0 without wrapping the unsigned index.
    for (std::size_t i = pieces.size(); i-- > 0;)
        root.folderOf(pieces[i]);
    root.reverseFolders();
    // The first pass has made every folder already, so folderOf just finds them here. That is why
    // the leaves can be added after the reversal without disturbing the folder order.
    auto leaf = [&](std::size_t i) {
        root.folderOf(pieces[i])->files.emplace_back(pieces[i].pieces.back(), &files[i]);
    };
    if (reversedLeaves)
        for (std::size_t i = files.size(); i-- > 0;)
            leaf(i);
    else
        for (std::size_t i = 0; i < files.size(); ++i)
            leaf(i);
    // The path pointers aim into the caller's files and byTitle at heap objects, so neither breaks
    // when the result is handed back by value.
    return root;
}

// Adds the folder's contents below the branch `id` in node order; `next` is
// the id the next node gets and moves past the added ones.
void addGroupFolder(iup::Ihandle* tree, const GroupFolder& folder, int id, int& next,
                    const char* leafImageName)
{
    const ColorSettings& c = colors();
    int previous = -1; // the last child added: the next one goes after its subtree
    for (const auto& sub : folder.folders) {
        // The id is known before the node exists because nodes are added strictly in display
        // order. Below branch 2 with next at 3, a folder with one file takes 3 and 4, and the next
        // folder, inserted after node 3 and its subtree, becomes 5. Ids already given do not
        // shift, since every new node comes after them.
        const int at = next++;
        if (previous < 0)
            iup::SetAttributeId(tree, "ADDBRANCH", id, sub->title);
        else
            iup::SetAttributeId(tree, "INSERTBRANCH", previous, sub->title);
        iup::SetAttributeId(tree, "IMAGE", at, "icon_folder");
        iup::SetAttributeId(tree, "IMAGEEXPANDED", at, "icon_folder_open");
        iup::SetAttributeId(tree, "COLOR", at, c.projectFore);
        // "FIXED" marks a folder that lies outside the project. The context menu checks for it and
        // offers nothing there, because new files are created below the project folder.
        iup::SetAttributeId(tree, "USERDATA", at, sub->inside ? sub->title : "FIXED");
        // The call moves next past the whole subtree, so it must finish before the next sibling
        // takes its id.
        addGroupFolder(tree, *sub, at, next, leafImageName);
        previous = at;
    }
    for (const auto& [title, path] : folder.files) {
        const int at = next++;
        if (previous < 0)
            iup::SetAttributeId(tree, "ADDLEAF", id, title);
        else
            iup::SetAttributeId(tree, "INSERTLEAF", previous, title);
        iup::SetAttributeId(tree, "COLOR", at, c.projectFore);
        iup::SetAttributeId(tree, "IMAGE", at, leafImageName);
        iup::SetAttributeId(tree, "USERDATA", at, *path);
        previous = at;
    }
}

void preParse(const PROJECT& p)
{
    // The progress lines go to the output pane, so the message window is opened if it is off and
    // its first tab is chosen before parsing starts.
    if (messageWindowMenuItem && isOff(iup::GetAttribute(messageWindowMenuItem, "VALUE")))
        toggleMessageWindow(messageWindowMenuItem);
    iup::SetInt(bottomTabs, "VALUEPOS", 0);
    setProjectLabel("Pre-Parse Project...", false);
    iup::SetAttribute(outputPane(), "VALUE", "Project { " + p.name + " } Files Pre-Loading...");
    std::vector<std::string> files;
    std::error_code ec;
    for (const auto* list : {&p.sources, &p.includes, &p.misc, &p.others})
        for (const auto& file : *list)
            if (fs::exists(file, ec)) files.push_back(file);
    // Pass 0 parses the project's own files, and each further pass the modules imported by files
    // newly parsed in the pass before. A level of 2 means three passes; once a pass returns an
    // empty list the remaining ones do nothing.
    for (int level = 0; level <= settings.preparselevel; ++level)
        files = preParseProject(files, level);
    appendOutput("Project { " + p.name + " } Pre-Loading Finished.");
}

} // namespace

// ---- the panel ---------------------------------------------------------------

CProjectTree::CProjectTree()
{
    createLayout();
}

void CProjectTree::createLayout()
{
    const ColorSettings& c = colors();
    collapseButton_ = iup::Button();
    // Hidden at first, as an empty tree has nothing to collapse; showCollapseButton shows it when
    // the first project arrives.
    iup::SetAttributes(collapseButton_,
                       "ALIGNMENT=ACENTER:ACENTER,FLAT=YES,IMAGE=icon_collapse2,VISIBLE=NO");
    iup::SetAttribute(collapseButton_, "TIP", caption("collapse"));
    iup::SetCallback(collapseButton_, "ACTION", CProjectTree_collapse_cb);
    hideButton_ = iup::Button();
    iup::SetAttributes(hideButton_, "ALIGNMENT=ACENTER:ACENTER,FLAT=YES,IMAGE=icon_shift_l");
    iup::SetAttribute(hideButton_, "TIP", caption("hide"));
    iup::SetCallback(hideButton_, "ACTION", CProjectTree_hide_cb);
    label_ = iup::Label();
    iup::SetAttribute(label_, "ALIGNMENT", "ACENTER:ALEFT");
    iup::Ihandle* row = iup::Hbox({label_, iup::Fill(), collapseButton_, hideButton_});
    iup::SetAttributes(row, "ALIGNMENT=ACENTER");
    headerBox_ = iup::BackgroundBox(row);
    iup::SetAttribute(headerBox_, "BGCOLOR", c.projectBack);

    tree_ = iup::Tree();
    // Multiple marking lets one command open or remove several files; the selection callbacks keep
    // branches out of such a set.
    iup::SetAttributes(tree_, "ADDROOT=YES,EXPAND=YES,TITLE=Projects,BORDER=NO,MARKMODE=MULTIPLE,"
                              "NAME=KESTRUNE_PROJECT_Tree");
    if (!c.prjViewHLT.empty()) iup::SetAttribute(tree_, "HLCOLOR", c.prjViewHLT);
    iup::SetAttribute(tree_, "FGCOLOR", c.projectFore);
    iup::SetAttribute(tree_, "BGCOLOR", c.projectBack);
    iup::SetAttribute(tree_, "TITLE0", "Projects");
    iup::SetCallback(tree_, "BUTTON_CB", CProjectTree_BUTTON_CB);
    iup::SetCallback(tree_, "RIGHTCLICK_CB", CProjectTree_RIGHTCLICK_CB);
    iup::SetCallback(tree_, "SELECTION_CB", CProjectTree_Selection_cb);
    iup::SetCallback(tree_, "NODEREMOVED_CB", CProjectTree_NODEREMOVED_CB);
    iup::SetCallback(tree_, "MULTISELECTION_CB", CProjectTree_MULTISELECTION_CB);
    iup::SetAttribute(tree_, "IMAGE0", "icon_prj");
    iup::SetAttribute(tree_, "IMAGEEXPANDED0", "icon_prj");

    iup::Ihandle* column = iup::Vbox({headerBox_, tree_});
    iup::SetAttributes(column, "ALIGNMENT=ARIGHT,GAP=2");
    layout_ = iup::BackgroundBox(column);
    // Has to come last, as it sets images on the label and both buttons made above.
    changeIcons();
}

void CProjectTree::changeIcons()
{
    const std::string suffix = isOn(settings.IconInvert) ? "_invert" : "";
    iup::SetAttribute(label_, "IMAGE", "icon_packageexplorer" + suffix);
    iup::SetAttribute(collapseButton_, "IMAGE", "icon_collapse2" + suffix);
    iup::SetAttribute(hideButton_, "IMAGE", "icon_shift_l" + suffix);
}

void CProjectTree::showCollapseButton()
{
    // The count includes the root, so 2 means that at least one project is open.
    iup::SetAttribute(collapseButton_, "VISIBLE", iup::GetInt(tree_, "COUNT") >= 2 ? "YES" : "NO");
}

void CProjectTree::changeColor()
{
    const ColorSettings& c = colors();
    iup::SetAttribute(headerBox_, "BGCOLOR", c.projectBack);
    iup::SetAttributeId(tree_, "COLOR", 0, c.projectFore);
    iup::SetAttribute(tree_, "FGCOLOR", c.projectFore);
    iup::SetAttribute(tree_, "BGCOLOR", c.projectBack);
    iup::SetAttribute(tree_, "HLCOLOR", c.prjViewHLT);
    int count = iup::GetInt(tree_, "COUNT");
    // Nodes already in the tree keep the colours they were given when added, so a change of theme
    // has to visit each one. The depth tells what a node is: 1 a project, 2 a group, deeper a
    // folder or file.
    for (int id = 1; id < count; ++id) {
        int d = depthOf(tree_, id);
        if (d == 1) {
            iup::SetAttributeId(tree_, "COLOR", id, c.prjTitle);
            iup::SetAttributeId(tree_, "IMAGE", id, "icon_prj");
            iup::SetAttributeId(tree_, "IMAGEEXPANDED", id, "icon_prj_open");
        } else if (d == 2) {
            iup::SetAttributeId(tree_, "COLOR", id, c.prjSourceType);
            iup::SetAttributeId(tree_, "IMAGE", id, "icon_door");
            iup::SetAttributeId(tree_, "IMAGEEXPANDED", id, "icon_dooropen");
        } else {
            iup::SetAttributeId(tree_, "COLOR", id, c.projectFore);
            if (isLeaf(tree_, id)) {
                // The icon comes from the title's extension here, not from the group, because the
                // walk does not keep track of which group it is in.
                std::string ext = lowerExtension(attr(tree_, "TITLE", id));
                iup::SetAttributeId(tree_, "IMAGE", id,
                                    ext == ".di"  ? "icon_bi"
                                    : ext == ".d" ? "icon_bas"
                                                  : "icon_txt");
            }
        }
    }
}

void CProjectTree::createProjectTree(const std::string& dir)
{
    auto it = projectTable.find(dir);
    // The record has to be in projectTable before the tree is built; without it nothing is added.
    if (it == projectTable.end()) return;
    const PROJECT& p = it->second;
    const ColorSettings& c = colors();
    const std::string prefix = dir + "/";

    // The new project becomes the first child of the root, so its id is 1 throughout this method
    // and the projects already shown move down.
    iup::SetAttributeId(tree_, "ADDBRANCH", 0, p.name);
    iup::SetAttributeId(tree_, "IMAGE", 1, "icon_packageexplorer");
    iup::SetAttributeId(tree_, "IMAGEEXPANDED", 1, "icon_prj_open");
    iup::SetAttributeId(tree_, "USERDATA", 1, dir);
    iup::SetAttributeId(tree_, "COLOR", 1, c.prjTitle);
    setBold(tree_, 1);

    struct Group
    {
        const char* title;
        // References into the record, not copies: the lists must stay as they are until the groups
        // have been filled.
        const std::vector<std::string>& files;
        bool reversed; // leaves added from the last entry
    };
    // Listed from last to first: each group is added as the first child of the project, so the
    // finished tree shows Sources, Includes, Others, Miscellaneous. For the same reason the group
    // being filled always has id 2 and its contents start at 3. CProjectTree_importall counts on
    // Sources and Includes coming first.
    const Group groups[] = {{"Miscellaneous", p.misc, true},
                            {"Others", p.others, true},
                            {"Includes", p.includes, false},
                            {"Sources", p.sources, false}};
    for (const Group& g : groups) {
        iup::SetAttributeId(tree_, "ADDBRANCH", 1, g.title);
        iup::SetAttributeId(tree_, "COLOR", 2, c.prjSourceType);
        iup::SetAttributeId(tree_, "IMAGE", 2, "icon_door");
        iup::SetAttributeId(tree_, "IMAGEEXPANDED", 2, "icon_dooropen");
        setBold(tree_, 2);
        int next = 3;
        addGroupFolder(tree_, groupFolders(prefix, g.files, g.reversed), 2, next,
                       leafImage(g.title));
    }

    iup::SetAttribute(leftTabs, "VALUEPOS", "0");
    onlyMark(tree_, 1);
    // The focus must be on the project before setProjectLabel runs: with an empty text it takes
    // the project from the focused node and makes it the active one.
    iup::SetInt(tree_, "VALUE", 1);
    updateRecentProjects(dir, p.name);
    setProjectLabel("", true);
    showCollapseButton();
}

// Takes name and folder from the caller and does not look at projectTable. Commands on the node
// find a project just when a record is stored under the same folder.
void CProjectTree::createEmptyProjectTree(const std::string& name, const std::string& dir)
{
    iup::SetAttributeId(tree_, "ADDBRANCH", 0, name);
    // Marked and focused: the project menu's items act on the chosen node.
    onlyMark(tree_, 1);
    iup::SetInt(tree_, "VALUE", 1);
    iup::SetAttributeId(tree_, "USERDATA", 1, dir);
    iup::SetAttributeId(tree_, "COLOR", 1, "128 0 0");
    setBold(tree_, 1);
    for (const char* group : {"Miscellaneous", "Others", "Includes", "Sources"}) {
        iup::SetAttributeId(tree_, "ADDBRANCH", 1, group);
        iup::SetAttributeId(tree_, "COLOR", 2, "0 0 255");
        iup::SetAttributeId(tree_, "IMAGE", 2, "icon_door");
        iup::SetAttributeId(tree_, "IMAGEEXPANDED", 2, "icon_dooropen");
        setBold(tree_, 2);
    }
    iup::SetAttribute(leftTabs, "VALUEPOS", "0");
    showCollapseButton();
}

// True when the project is open afterwards or the properties hook had its turn; false for a
// cancelled dialog, an unreadable project file, or a missing one that is not to be created.
// openRecentProject_cb drops its entry on false.
bool CProjectTree::openProject(const std::string& folderIn, bool createIfMissing)
{
    std::string folder = folderIn;
    if (folder.empty()) {
        CFileDlg dlg(caption("caption_openprj") + "...", "", "DIR");
        folder = dlg.getFileName();
        if (folder.empty()) return false;
    }
    // From here on the folder is used in this one form as table key, node USERDATA and active
    // project, since these are compared as plain text.
    folder = projectFolderKey(folder);

    if (projectTable.count(folder)) {
        boxAtMouse("WARNING", caption("alarm"), "\"" + folder + "\"\n" + caption("opened"));
        return true;
    }

    std::error_code ec;
    const std::string file = folder + "/D.kestrune";
    if (fs::exists(file, ec)) {
        PROJECT record = PROJECT::loadFile(file);
        // An empty dir in the loaded record stands for a project file that could not be used.
        if (record.dir.empty()) {
            boxAtMouse("ERROR", caption("error"), caption(".kestrunebroken"));
            return false;
        }
        // The folder that was opened wins over whatever dir the loaded record holds, so the record
        // and its key always agree.
        record.dir = folder;
        const PROJECT& p = projectTable[folder] = std::move(record);
        createProjectTree(folder);
        if (isOn(settings.enableparser) && settings.preparselevel > 0) {
            // Set before getFocusUnit and the pre-parse, so that import paths of this project are
            // in place when its modules are resolved. If the focus unit throws, the message is
            // shown and the pre-parse still goes on.
            activeProjectDir = folder;
            try {
                activeFocusUnit = getFocusUnit(folder);
                lookupSettings().importPaths = activeFocusUnit.incdir;
            } catch (const std::exception& e) {
                iup::MessageError(nullptr, e.what());
            }
            if (isOn(settings.togglepreloadprj)) preParse(p);
            iup::SetInt(outputPane(), "CARETPOS", iup::TEXT_END);
        }
        return true;
    }

    iup::MessageError(nullptr, ("\"" + folder + "\"\n" + caption(".kestrunelost")).c_str());
    if (!createIfMissing || !fs::is_directory(folder, ec)) return false;
    // 1 is the first button, Yes. After it the method returns true whatever is then done in the
    // properties dialog.
    if (messageDialog(caption("alarm"), caption("createnewone"), "QUESTION", "YESNO",
                      iup::CENTERPARENT, iup::CENTERPARENT) != 1)
        return false;
    if (projectPropertiesHook) projectPropertiesHook(true, folder);
    return true;
}

void CProjectTree::closeProject()
{
    int id = getSelectedNodeAtDepth(tree_, 1);
    if (id < 1) return;
    const std::string folder = attr(tree_, "USERDATA", id);
    if (folder.empty()) return;
    auto it = projectTable.find(folder);
    if (it != projectTable.end()) {
        // A cancelled save question leaves the project open, its record untouched and its node in
        // place.
        if (!closeProjectDocuments(it->second)) return;
        relayoutDocumentTabs();
        // The file is written while the record still exists; erasing it makes the iterator
        // useless, and the node is then found again by its folder text.
        it->second.saveFile();
        projectTable.erase(it);
    }
    deleteProjectNode(tree_, folder, true);
    // With other projects left, the label follows the node that now has the focus; with just the
    // root left it is cleared and the collapse button is hidden.
    if (iup::GetInt(tree_, "COUNT") > 1) {
        setProjectLabel("", true);
    } else {
        setProjectLabel("", false);
        showCollapseButton();
    }
}

bool CProjectTree::closeAllProjects()
{
    // Folders are gathered here and erased after the loop, since erasing an entry during the walk
    // over projectTable would invalidate the iterator in use.
    std::vector<std::string> closed;
    bool complete = true;
    for (const auto& [folder, record] : projectTable) {
        PROJECT copy = record;
        if (!closeProjectDocuments(copy)) {
            complete = false;
            break;
        }
        relayoutDocumentTabs();
        closed.push_back(folder);
        copy.saveFile();
        deleteProjectNode(tree_, folder, false);
    }
    for (const auto& folder : closed)
        projectTable.erase(folder);
    // After a cancel, the projects handled before it are closed and saved, the rest stay open, and
    // no project is active until a node is chosen again.
    if (!complete) {
        setProjectLabel("", false);
        return false;
    }
    if (iup::GetInt(tree_, "COUNT") <= 1) {
        setProjectLabel("", false);
        showCollapseButton();
    }
    return true;
}

void CProjectTree::updateRecentProjects(const std::string& folder, const std::string& name)
{
    auto& recent = settings.recentProjects;
    // An empty folder is the request to clear the list; the menu is then rebuilt with just the
    // separator and the clear item.
    if (folder.empty()) {
        recent.clear();
    } else {
        const std::string entry = folder + " : " + name;
        // Removing an equal entry before adding it moves a reopened project to the newest place
        // instead of listing it twice. The list runs from oldest to newest and keeps eight: a
        // ninth entry pushes out the first.
        std::erase(recent, entry);
        recent.push_back(entry);
        if (recent.size() > 8) recent.erase(recent.begin(), recent.end() - 8);
    }

    iup::Ihandle* menu = iup::GetHandle("recentPrjsSubMenu");
    if (!menu) return;
    // The handle may name the submenu or the menu inside it; the items belong to the inner menu.
    if (iup::GetClassName(menu) == "submenu") menu = iup::GetChild(menu, 0);
    if (!menu) return;
    // Always takes child 0, because destroying a child moves the next one into its place.
    while (iup::Ihandle* child = iup::GetChild(menu, 0))
        iup::Destroy(child);
    for (auto e = recent.rbegin(); e != recent.rend(); ++e) {
        iup::Ihandle* item = iup::Item(e->c_str());
        iup::SetCallback(item, "ACTION", openRecentProject_cb);
        iup::Append(menu, item);
    }
    iup::Append(menu, iup::Separator());
    iup::Ihandle* clear = iup::Item(caption("clearall").c_str());
    iup::SetAttribute(clear, "IMAGE", "icon_deleteall");
    iup::SetCallback(clear, "ACTION", clearRecentProjects_cb);
    iup::Append(menu, clear);
    // Items added to a menu that is already on screen have to be mapped before they appear, hence
    // the Map calls and then the Refresh.
    for (int i = 0; i < iup::GetChildCount(menu); ++i)
        iup::Map(iup::GetChild(menu, i));
    iup::Refresh(menu);
}

// ---- shared helpers -----------------------------------------------------------

int getSelectedNodeAtDepth(iup::Ihandle* tree, int depth)
{
    // Climbs from the focused node and never descends. With the focus on a file at depth 4, depth
    // 1 gives its project and depth 2 its group; with the focus on the project, depth 2 gives -1.
    // A null tree means the project tree.
    if (!tree) tree = prjTree();
    if (!tree) return -1;
    int id = focusedNode(tree);
    if (id < 0) return -1;
    int d = depthOf(tree, id);
    while (d > depth && id > 0) {
        id = parentOf(tree, id);
        d = depthOf(tree, id);
    }
    return d == depth ? id : -1;
}

int getSelectedNodeAtDepth(int depth)
{
    return getSelectedNodeAtDepth(nullptr, depth);
}

std::vector<int> getMarkedProjectNodes()
{
    std::vector<int> ids;
    // One character per node in id order: "--+-+" gives 2 and 4. The ids come out ascending, which
    // CProjectTree_remove needs when it works from the back.
    const std::string marks = iup::GetAttribute(prjTree(), "MARKEDNODES");
    for (std::size_t i = 0; i < marks.size(); ++i)
        if (marks[i] == '+') ids.push_back(static_cast<int>(i));
    return ids;
}

// Returns the branch that a file belongs under, making missing folders on the way, and cuts path
// down to the file name. Callers must keep the full path elsewhere. With prefix "/p/" and path
// "/p/a/b.d" the result is folder a below the group, and path becomes "b.d".
int findFileBranch(iup::Ihandle* tree, const std::string& prefix, std::string& path, int groupId)
{
    const EntryPieces entry = entryPieces(prefix, path);
    const std::vector<std::string>& pieces = entry.pieces;
    const bool inside = entry.inside;
    int result = groupId;
    for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
        const std::string& piece = pieces[i];
        if (piece.empty()) continue;
        // Only the folder's own sub-folders: a folder of the same name deeper
        // down is another folder.
        int found = -1;
        // A node's descendants follow it directly, so they are exactly the ids from result + 1 to
        // end; the depth test then picks its direct children.
        int end = result + iup::GetIntId(tree, "TOTALCHILDCOUNT", result);
        const int childDepth = depthOf(tree, result) + 1;
        for (int id = result + 1; id <= end; ++id)
            if (depthOf(tree, id) == childDepth && !isLeaf(tree, id) &&
                attr(tree, "TITLE", id) == piece) {
                found = id;
                break;
            }
        if (found >= 0) {
            result = found;
            continue;
        }
        iup::SetAttributeId(tree, "ADDBRANCH", result, piece);
        // ADDBRANCH makes the folder the first child, so its id is one more. The ids after it
        // shift, while groupId and the folders above it stay valid, which lets callers reuse the
        // group id for the next file.
        ++result;
        iup::SetAttributeId(tree, "IMAGE", result, "icon_folder");
        iup::SetAttributeId(tree, "IMAGEEXPANDED", result, "icon_folder_open");
        iup::SetAttributeId(tree, "COLOR", result, colors().projectFore);
        iup::SetAttributeId(tree, "USERDATA", result, inside ? piece : "FIXED");
    }
    path = pieces.back();
    return result;
}

// With nodeFlag, text is a node id, or empty for the project of the focused node; without it, text
// is the label itself. Besides the label this sets activeProjectDir, so choosing a node also
// chooses the project that other commands work on.
void setProjectLabel(const std::string& text, bool nodeFlag)
{
    std::string title = text, tip;
    if (!nodeFlag) {
        // A blank text, spaces included, means that no project is active. Any other text, such as
        // the pre-parse notice, leaves the active project alone.
        if (text.find_first_not_of(" \t\r\n") == std::string::npos) activeProjectDir.clear();
    } else {
        iup::Ihandle* tree = prjTree();
        int id = -1;
        if (text.empty()) {
            id = getSelectedNodeAtDepth(tree, 1);
        } else {
            try {
                id = std::stoi(text);
            } catch (const std::logic_error&) {
                id = -1; // not a number: no node
            }
        }
        if (id < 1 || !tree) {
            title.clear();
            activeProjectDir.clear();
        } else {
            const std::string dir = attr(tree, "USERDATA", id);
            title = caption("caption_prj") + ": " + attr(tree, "TITLE", id);
            if (auto p = projectTable.find(dir);
                p != projectTable.end() && !p->second.focusOn.empty())
                title += " [" + p->second.focusOn + "]";
            tip = dir;
            activeProjectDir = dir;
        }
    }
    // The status bar gets the raw text and flag, while the hook gets the title worked out above.
    if (mainStatusBar) mainStatusBar->setPrjName(text, nodeFlag);
    if (projectLabelHook) projectLabelHook(title, tip);
}

std::vector<std::string> preParseProject(const std::vector<std::string>& files, int level)
{
    std::vector<std::string> next;
    // Indents the output by depth: level 2 writes "++" before the path. The max keeps a negative
    // level from turning into an enormous length.
    const std::string marker(static_cast<std::size_t>(std::max(level, 0)), '+');
    for (const auto& path : files) {
        // Asked before the load, to learn whether the tree was there earlier. A module already
        // known passes on no imports, so modules that import each other are not followed round and
        // round.
        const bool known = parseTreeStore()->find(modulePathKey(path)) != nullptr;
        CASTtree tree = loadParseTree(path, true);
        if (!tree || known) continue;
        appendOutput("  " + marker + "[ " + path + " ]...Parsed");
        // The import nodes belong to the tree; the local tree keeps them alive during the loop.
        for (const CASTnode* import : collectProjectImports(tree.get())) {
            // The module's name is in type when that is set, otherwise in name. It is resolved
            // relative to the importing file, and imports without a known file are dropped.
            const std::string& module = import->type.empty() ? import->name : import->type;
            std::string resolved = resolveModulePath(module, path);
            if (!resolved.empty()) next.push_back(std::move(resolved));
        }
    }
    return next;
}

std::vector<const CASTnode*> collectProjectImports(const CASTnode* node)
{
    std::vector<const CASTnode*> out;
    if (node) collectImports(node, out);
    return out;
}

// ---- Project menu actions ------------------------------------------------------

int newProject_cb(iup::Ihandle*)
{
    if (projectPropertiesHook) projectPropertiesHook(true, "");
    return iup::DEFAULT;
}

int openProject_cb(iup::Ihandle*)
{
    if (projectTree) projectTree->openProject("", true);
    return iup::DEFAULT;
}

int closeProject_cb(iup::Ihandle*)
{
    if (projectTree) projectTree->closeProject();
    return iup::DEFAULT;
}

int closeAllProjects_cb(iup::Ihandle*)
{
    if (projectTree) projectTree->closeAllProjects();
    return iup::DEFAULT;
}

int projectProperties_cb(iup::Ihandle*)
{
    if (projectPropertiesHook && getSelectedNodeAtDepth(1) >= 1)
        projectPropertiesHook(false, attr(prjTree(), "USERDATA", getSelectedNodeAtDepth(1)));
    return iup::DEFAULT;
}

int openRecentProject_cb(iup::Ihandle* item)
{
    std::string title = iup::GetAttribute(item, "TITLE");
    const std::size_t separator = title.find(" : ");
    // A title that names no folder before " : " opens nothing: neither the whole
    // title as a folder nor, for an empty one, the folder dialog.
    if (separator == std::string::npos) return iup::DEFAULT;
    // For "/p/app : App" this is "/p/app", the form in which updateRecentProjects writes its
    // entries.
    const std::string folder(trimmedView(std::string_view(title).substr(0, separator), " \t"));
    if (folder.empty()) return iup::DEFAULT;
    // Passing false means that a recent project whose file is gone reports the loss without
    // offering to create a new one.
    if (projectTree && projectTree->openProject(folder, false)) return iup::DEFAULT;
    // The folder could not be opened as a project, so its entry leaves both the stored list and
    // the menu.
    std::erase(settings.recentProjects, title);
    iup::Destroy(item);
    return iup::DEFAULT;
}

int clearRecentProjects_cb(iup::Ihandle*)
{
    if (projectTree) projectTree->updateRecentProjects("", "");
    return iup::DEFAULT;
}

// ---- tree callbacks -------------------------------------------------------------

int CProjectTree_collapse_cb(iup::Ihandle*)
{
    iup::Ihandle* tree = prjTree();
    int id = focusedNode(tree);
    // With the focus on the root or nowhere, the button works on the whole tree.
    if (id <= 0) {
        if (attr(tree, "STATE", 0) == "EXPANDED") {
            iup::SetAttribute(tree, "EXPANDALL", "NO");
        } else {
            iup::SetAttribute(tree, "EXPANDALL", "YES");
            iup::SetAttribute(tree, "TOPITEM", "YES");
        }
        return iup::DEFAULT;
    }
    const int depth = depthOf(tree, id);
    // The focused node decides the new state, and every branch of its depth that has children
    // follows, in all projects. A focused file has no EXPANDED state, so the branches of its depth
    // are opened.
    const char* state = attr(tree, "STATE", id) == "EXPANDED" ? "COLLAPSED" : "EXPANDED";
    for (int i = iup::GetInt(tree, "COUNT") - 1; i >= 1; --i)
        if (depthOf(tree, i) == depth && iup::GetIntId(tree, "CHILDCOUNT", i) > 0 &&
            !isLeaf(tree, i))
            iup::SetAttributeId(tree, "STATE", i, state);
    return iup::DEFAULT;
}

int CProjectTree_hide_cb(iup::Ihandle*)
{
    toggleOutlineWindow(outlineWindowMenuItem);
    return iup::DEFAULT;
}

int CProjectTree_BUTTON_CB(iup::Ihandle* ih, int button, int pressed, int, int, const char* status)
{
    if (button == iup::BUTTON1 && pressed && iup::isDouble(status)) {
        // The first click of the pair has marked the node, and the open command works on the
        // marks. IGNORE then keeps the tree from handling the double click itself.
        CProjectTree_open(ih);
        return iup::IGNORE;
    }
    return iup::DEFAULT;
}

int CProjectTree_RIGHTCLICK_CB(iup::Ihandle* tree, int id)
{
    // A right click on a marked node keeps the whole set, so the menu can act on several files;
    // elsewhere the set is replaced by that node.
    if (attr(tree, "MARKED", id) != "YES") onlyMark(tree, id);
    // The menu's commands, and groupOf below, read the focused node, so the focus has to move
    // before the menu is built.
    iup::SetInt(tree, "VALUE", id);

    auto item = [](const char* key, iup::Callback action, const char* image = nullptr) {
        iup::Ihandle* it = iup::Item(caption(key).c_str());
        if (image) iup::SetAttribute(it, "IMAGE", image);
        iup::SetCallback(it, "ACTION", std::move(action));
        return it;
    };
    // A function rather than a ready menu, so that the controls are made just in the cases that
    // put them into a menu, which then destroys them.
    auto newSubmenu = [&] {
        return iup::Submenu(caption("new").c_str(),
                            iup::Menu({item("newfile", CProjectTree_newfile),
                                       item("newfolder", CProjectTree_newfolder)}));
    };

    const int depth = depthOf(tree, id);
    iup::Ihandle* menu = nullptr;
    if (!isLeaf(tree, id)) {
        if (depth == 0) {
            menu = iup::Menu({item("newprj", newProject_cb, "icon_packageexplorer"),
                              item("openprj", openProject_cb, "icon_openprj"), iup::Separator(),
                              item("closeallprj", closeAllProjects_cb, "icon_deleteall")});
        } else if (depth == 1) {
            menu = iup::Menu({item("importall", CProjectTree_importall, "icon_importall"),
                              item("properties", projectProperties_cb, "icon_properties"),
                              iup::Separator(), item("openinexplorer", CProjectTree_openinexplorer),
                              iup::Separator(), item("closeprj", closeProject_cb, "icon_clear")});
        } else if (depth == 2) {
            menu = iup::Menu({newSubmenu(), item("addfile", CProjectTree_addfile)});
        } else {
            if (attr(tree, "USERDATA", id) == "FIXED") return iup::DEFAULT;
            menu = iup::Menu({newSubmenu()});
        }
    } else {
        const std::string group = groupOf(tree);
        // These groups hold files that are no D sources: "open" hands them to the desktop, so a
        // second item opens them in the editor.
        if (group == "Miscellaneous" || group == "Others") {
            menu = iup::Menu(
                {item("open", CProjectTree_open), item("openinkestrune", CProjectTree_openin),
                 item("removefromprj", CProjectTree_remove), iup::Separator(),
                 item("delete", CProjectTree_delete), item("rename", CProjectTree_rename)});
        } else if (isDSource(attr(tree, "TITLE", id))) {
            menu =
                iup::Menu({item("open", CProjectTree_open),
                           item("removefromprj", CProjectTree_remove), iup::Separator(),
                           item("delete", CProjectTree_delete), item("rename", CProjectTree_rename),
                           iup::Separator(), item("setmainmodule", CProjectTree_setmainmodule)});
        } else {
            menu = iup::Menu({item("open", CProjectTree_open),
                              item("removefromprj", CProjectTree_remove), iup::Separator(),
                              item("delete", CProjectTree_delete),
                              item("rename", CProjectTree_rename)});
        }
    }
    iup::Popup(menu, iup::MOUSEPOS, iup::MOUSEPOS);
    // The popup returns after the chosen command has run, so the menu and its items can go.
    iup::Destroy(menu);
    return iup::DEFAULT;
}

int CProjectTree_Selection_cb(iup::Ihandle* tree, int id, int status)
{
    // The callback also comes for nodes that lose their selection; those are passed over.
    if (status != 1) return iup::DEFAULT;
    try {
        if (isLeaf(tree, id)) {
            const std::string path = attr(tree, "USERDATA", id);
            // Selecting a file whose document is open switches to that document; the marks and the
            // project label are left alone here.
            if (openDocuments.count(documentKey(path))) {
                openFile(path, -1);
                return iup::IGNORE;
            }
            // Files and branches are never kept marked together: choosing a file unmarks the
            // branches, and choosing a branch below leaves it as the one marked node.
            for (int marked : getMarkedProjectNodes())
                if (!isLeaf(tree, marked)) iup::SetAttributeId(tree, "MARKED", marked, "NO");
        } else if (!getMarkedProjectNodes().empty()) {
            onlyMark(tree, id);
        }
        if (id == 0) {
            // Blank text without a node clears the active project; see setProjectLabel.
            setProjectLabel(std::string(44, ' '), false);
        } else {
            int p = id;
            // Climbs to the project node, so selecting a group, folder or closed file makes its
            // project the active one.
            while (p > 0 && depthOf(tree, p) > 1)
                p = parentOf(tree, p);
            setProjectLabel(std::to_string(p), true);
        }
    } catch (const std::exception& e) {
        iup::Message("CProjectTree_Selection_cb",
                     (std::string("CProjectTree_Selection_cb Error\n") + e.what()).c_str());
    }
    return iup::DEFAULT;
}

int CProjectTree_NODEREMOVED_CB(iup::Ihandle*, void*)
{
    // A node's USERDATA is a text the tree keeps itself: nothing to free.
    return iup::DEFAULT;
}

int CProjectTree_MULTISELECTION_CB(iup::Ihandle* tree, int*, int)
{
    const std::string marks = iup::GetAttribute(tree, "MARKEDNODES");
    // Marking a range sweeps up folders and groups that lie between the files; they are unmarked
    // so that commands on the set meet files.
    for (std::size_t i = 0; i < marks.size(); ++i)
        if (marks[i] == '+' && !isLeaf(tree, static_cast<int>(i)))
            iup::SetAttributeId(tree, "MARKED", static_cast<int>(i), "NO");
    return iup::DEFAULT;
}

// ---- file leaf actions ------------------------------------------------------------

int CProjectTree_open(iup::Ihandle*)
{
    iup::Ihandle* tree = prjTree();
    const std::vector<int> marked = getMarkedProjectNodes();
    if (marked.empty()) return iup::DEFAULT;
    std::error_code ec;
    for (int id : marked) {
        if (!isLeaf(tree, id)) continue;
        const std::string path = attr(tree, "USERDATA", id);
        // The first missing file is reported and ends the run, so files marked after it are not
        // opened; CProjectTree_openin reports each one and goes on.
        if (!fs::exists(path, ec)) {
            fileLost(path);
            break;
        }
        if (isDSource(path))
            openFile(path, -1);
        else
            openThroughDesktop(path);
    }
    onlyMark(tree, focusedNode(tree));
    return iup::DEFAULT;
}

int CProjectTree_openin(iup::Ihandle*)
{
    iup::Ihandle* tree = prjTree();
    std::error_code ec;
    for (int id : getMarkedProjectNodes()) {
        if (!isLeaf(tree, id)) continue;
        const std::string path = attr(tree, "USERDATA", id);
        if (fs::exists(path, ec))
            openFile(path, -1);
        else
            fileLost(path);
    }
    onlyMark(tree, focusedNode(tree));
    return iup::DEFAULT;
}

int CProjectTree_setmainmodule(iup::Ihandle*)
{
    iup::Ihandle* tree = prjTree();
    int id = focusedNode(tree);
    std::string path = attr(tree, "USERDATA", id);
    onlyMark(tree, id);
    PROJECT* p = selectedProject(tree);
    if (!p) return iup::DEFAULT;
    // The main file is kept without extension and relative to the project: "/p/src/app.d" in
    // project "/p" becomes "src/app".
    std::string module = fs::path(path).replace_extension().string();
    const std::string prefix = p->dir + "/";
    for (std::size_t at; (at = module.find(prefix)) != std::string::npos;)
        module.erase(at, prefix.size());
    p->mainFile = module;
    return iup::DEFAULT;
}

int CProjectTree_remove(iup::Ihandle*)
{
    iup::Ihandle* tree = prjTree();
    std::vector<int> marked = getMarkedProjectNodes();
    // From the last id to the first, so that deleting a node does not shift the marked ids still
    // to come.
    for (auto it = marked.rbegin(); it != marked.rend(); ++it) {
        int id = *it;
        if (!isLeaf(tree, id)) continue;
        // groupOf and selectedProject climb from the focused node, so the focus must sit on the
        // file being removed.
        iup::SetInt(tree, "VALUE", id);
        const std::string path = attr(tree, "USERDATA", id);
        const std::string group = groupOf(tree);
        // A cancelled save question stops here; files handled before it stay removed from the
        // project. The IGNORE also tells CProjectTree_delete to leave the file on disk.
        if (closeDocument(path, -1) == iup::IGNORE) return iup::IGNORE;
        if (PROJECT* p = selectedProject(tree))
            if (auto* list = groupList(*p, group)) std::erase(*list, path);
        // Read while the node still exists. The parent comes before the file in the tree, so its
        // id survives the deletion.
        int parent = parentOf(tree, id);
        iup::SetAttributeId(tree, "DELNODE", id, "SELECTED");
        // Takes away folders that became empty, going up until one still has children or the group
        // at depth 2 is reached. Removing the one file of a/b removes b and then, if nothing else
        // is in it, a.
        while (parent > 0 && depthOf(tree, parent) > 2 &&
               iup::GetIntId(tree, "CHILDCOUNT", parent) == 0) {
            int up = parentOf(tree, parent);
            iup::SetAttributeId(tree, "DELNODE", parent, "SELECTED");
            parent = up;
        }
    }
    return iup::DEFAULT;
}

int CProjectTree_delete(iup::Ihandle* ih)
{
    iup::Ihandle* tree = prjTree();
    int id = focusedNode(tree);
    // Kept in a local because the node that holds it is deleted before the file is.
    const std::string path = attr(tree, "USERDATA", id);
    // Leaves the focused file as the one marked node: CProjectTree_remove takes every marked file,
    // while only this path is deleted from disk.
    onlyMark(tree, id);
    if (boxAtMouse("WARNING", caption("alarm"), caption("suredelete"), "OKCANCEL") != 1 ||
        path.empty())
        return iup::DEFAULT;
    // Closing the document comes first, so a cancelled save question ends the command while the
    // file is still there.
    if (CProjectTree_remove(ih) == iup::IGNORE) return iup::IGNORE;
    std::error_code ec;
    // std::filesystem::remove returns false without an error when the file does not exist, hence
    // the second message text.
    if (!fs::remove(path, ec) || ec)
        iup::MessageError(mainDialog,
                          (path + "\n" + (ec ? ec.message() : std::string("not removed"))).c_str());
    return iup::DEFAULT;
}

int CProjectTree_rename(iup::Ihandle*)
{
    iup::Ihandle* tree = prjTree();
    int id = focusedNode(tree);
    const std::string old = attr(tree, "USERDATA", id);
    onlyMark(tree, id);
    if (old.empty()) return iup::DEFAULT;
    // The answer replaces just the name; folder and extension stay. "/p/a.d" with the answer "b"
    // becomes "/p/b.d", so the file still fits its group.
    const std::string ext = fs::path(old).extension().string();
    const std::string folder = fs::path(old).parent_path().string();
    const std::string answer = askName("rename", "filename");
    if (answer.empty()) return iup::DEFAULT;

    auto doc = openDocuments.find(documentKey(old));
    // Writes the open text under the old name first, so that the file being moved holds it.
    if (doc != openDocuments.end()) doc->second->saveFile();
    const std::string renamed = folder + "/" + answer + ext;
    // Never over another file; and nothing follows a rename that did not happen.
    std::error_code ec;
    if (fs::exists(renamed, ec)) {
        iup::MessageError(mainDialog, ("\"" + renamed + "\"\n" + caption("existed")).c_str());
        return iup::DEFAULT;
    }
    fs::rename(old, renamed, ec);
    if (ec) {
        iup::MessageError(mainDialog, (old + "\n" + ec.message()).c_str());
        return iup::DEFAULT;
    }
    // Searched again rather than reusing the iterator from before the save, which may not hold any
    // longer. From here on disk, document, node and record list all change to the new path.
    doc = openDocuments.find(documentKey(old));
    if (doc != openDocuments.end()) doc->second->rename(renamed);
    iup::SetAttributeId(tree, "USERDATA", id, renamed);
    iup::SetAttributeId(tree, "TITLE", id, fs::path(renamed).filename().string());
    if (PROJECT* p = selectedProject(tree))
        if (auto* list = groupList(*p, groupOf(tree)))
            std::replace(list->begin(), list->end(), old, renamed);
    return iup::DEFAULT;
}

// ---- project, group and folder actions -------------------------------------------

int CProjectTree_importall(iup::Ihandle*)
{
    iup::Ihandle* tree = prjTree();
    const int id = focusedNode(tree);
    const std::string folder = attr(tree, "USERDATA", id);
    // Relies on the group order of the tree: Sources is the project's first child, and the next
    // node on its level is Includes.
    const int sourcesGroup = id + 1;
    const std::string next = attr(tree, "NEXT", sourcesGroup);
    auto it = projectTable.find(folder);
    if (it == projectTable.end()) return iup::IGNORE;
    std::error_code ec;
    if (!fs::is_directory(folder, ec) || next.empty()) return iup::DEFAULT;
    const int includesGroup = std::stoi(next);
    PROJECT& p = it->second;

    // Links are not followed: a link to a parent folder would never end.
    auto walk = [&](const char* extension) {
        std::vector<std::string> found;
        fs::recursive_directory_iterator dirIt(folder,
                                               fs::directory_options::skip_permission_denied, ec);
        // The error-code forms do not throw; an error that is not a denied folder ends the walk,
        // and the files found so far are used.
        for (; !ec && dirIt != fs::recursive_directory_iterator(); dirIt.increment(ec)) {
            const auto& entry = *dirIt;
            if (!entry.is_regular_file(ec)) continue;
            const std::string name = entry.path().filename().string();
            if (lowerExtension(name) != extension || isQuickRunLeftover(name)) continue;
            found.push_back(normalizeSlashPath(entry.path().string()));
        }
        return found;
    };
    // Rebuilds a group from the disk: the list and the nodes are emptied together, then refilled
    // with the files found below the project folder. Entries for files elsewhere or no longer
    // there are not kept.
    auto fill = [&](int group, std::vector<std::string>& list, const char* extension,
                    const char* groupTitle) {
        list.clear();
        iup::SetAttributeId(tree, "DELNODE", group, "CHILDREN");
        for (const auto& path : walk(extension)) {
            // findFileBranch shortens its argument to the file name, so it gets a copy while path
            // goes into the record and the leaf.
            std::string name = path;
            int parent = findFileBranch(tree, folder + "/", name, group);
            list.push_back(path);
            addFileLeaf(tree, parent, name, path, groupTitle);
        }
    };
    // Includes first, since it comes after Sources in the tree: filling Sources shifts every id
    // below it, and includesGroup would then point at another node.
    fill(includesGroup, p.includes, ".di", "Includes");
    fill(sourcesGroup, p.sources, ".d", "Sources");
    return iup::DEFAULT;
}

int CProjectTree_openinexplorer(iup::Ihandle*)
{
    iup::Ihandle* tree = prjTree();
    const std::string folder = attr(tree, "USERDATA", getSelectedNodeAtDepth(tree, 1));
    if (!folder.empty()) openThroughDesktop(folder);
    return iup::DEFAULT;
}

int CProjectTree_newfile(iup::Ihandle*)
{
    iup::Ihandle* tree = prjTree();
    const std::string answer = askName("newfile", "filename", "icon_newfile", settings.newfiledlg);
    if (answer.empty()) return iup::DEFAULT;
    const int id = focusedNode(tree);
    PROJECT* p = selectedProject(tree);
    if (!p || depthOf(tree, id) < 2) return iup::DEFAULT;
    // Collected on the way up, each title put in front of the others, so the path reads from the
    // top down. With folder b inside a focused and the answer "m.d", the path is the project
    // folder followed by "/a/b/m.d".
    std::vector<std::string> folders;
    int group = id;
    while (depthOf(tree, group) > 2) {
        folders.insert(folders.begin(), attr(tree, "TITLE", group));
        group = parentOf(tree, group);
    }
    const std::string groupTitle = attr(tree, "TITLE", group);
    std::string path = p->dir + "/";
    for (const auto& f : folders)
        path += f + "/";
    path += answer;

    std::error_code ec;
    if (fs::exists(path, ec)) {
        boxAtMouse("WARNING", caption("alarm"), "\"" + answer + "\"\n" + caption("existed"));
        return iup::DEFAULT;
    }
    if (!fitsGroup(groupTitle, path)) {
        boxAtMouse("ERROR", caption("error"), caption("wrongext"));
        return iup::DEFAULT;
    }
    // Folders made by CProjectTree_newfolder exist just in the tree, so they are created on disk
    // here, when their first file needs them.
    fs::create_directories(fs::path(path).parent_path(), ec);
    if (ec) {
        iup::MessageError(mainDialog, (path + "\n" + ec.message()).c_str());
        return iup::DEFAULT;
    }
    // The leaf and the list entry follow only when the document was made, so the project does not
    // name a file that failed.
    if (!newDocument(path, encoding::UTF8, isOn(settings.NewDocBOM), "", true)) return iup::DEFAULT;
    auto* list = groupList(*p, groupTitle);
    addFileLeaf(tree, id, answer, path, list ? groupTitle : "Miscellaneous");
    (list ? *list : p->misc).push_back(path);
    return iup::DEFAULT;
}

int CProjectTree_newfolder(iup::Ihandle*)
{
    iup::Ihandle* tree = prjTree();
    const std::string answer = askName("newfolder", "foldername");
    const int id = focusedNode(tree);
    if (answer.empty() || id < 0 || isLeaf(tree, id)) return iup::DEFAULT;
    // Adds a node and nothing else: no folder on disk and no entry in the record. As the tree is
    // rebuilt from the file lists, a folder that stays empty is gone when the project is opened
    // again.
    iup::SetAttributeId(tree, "ADDBRANCH", id, answer);
    iup::SetAttributeId(tree, "COLOR", id + 1, colors().projectFore);
    return iup::DEFAULT;
}

int CProjectTree_addfile(iup::Ihandle*)
{
    iup::Ihandle* tree = prjTree();
    try {
        const int groupId = getSelectedNodeAtDepth(tree, 2);
        PROJECT* p = selectedProject(tree);
        if (groupId < 0 || !p) return iup::DEFAULT;
        const std::string group = attr(tree, "TITLE", groupId);
        std::string filter = caption("allfile") + "|*.*";
        if (group == "Includes") filter = caption("bifile") + "|*.di|" + filter;
        if (group == "Sources") filter = caption("basfile") + "|*.d|" + filter;
        CFileDlg dlg(caption("addfile") + "...", filter, "OPEN", "YES");
        const std::vector<std::string> chosen = dlg.getFilesName();
        std::error_code ec;
        // Each leaf becomes the first child of its parent, so going from the last choice to the
        // first leaves the files in the order they were chosen.
        for (auto it = chosen.rbegin(); it != chosen.rend(); ++it) {
            const std::string path = normalizeSlashPath(*it);
            if (path.find_first_of("\r\n") != std::string::npos) {
                boxAtMouse("ERROR", caption("error"), path + "\nA name cannot hold a line break.");
                continue;
            }
            if (!fs::exists(path, ec)) {
                boxAtMouse("WARNING", caption("alarm"), path + "\n" + caption("filelost"));
                break;
            }
            bool listed = false;
            // A file belongs to one group at most, so one listed in another group is skipped as
            // well.
            for (const auto* list : {&p->sources, &p->includes, &p->others, &p->misc})
                listed = listed || std::find(list->begin(), list->end(), path) != list->end();
            if (listed) continue;
            // The first file of the wrong kind ends the run; files added before it stay in the
            // project.
            if (!fitsGroup(group, path)) {
                boxAtMouse("ERROR", caption("error"), caption("wrongext"));
                break;
            }
            auto* list = groupList(*p, group);
            if (!list) break;
            list->push_back(path);
            std::string name = path;
            // groupId stays right through the loop, because folders and leaves are added after the
            // group's own node.
            int parent = findFileBranch(tree, p->dir + "/", name, groupId);
            addFileLeaf(tree, parent, name, path, group);
        }
    } catch (const std::exception& e) {
        iup::Message("Exception", e.what());
    }
    return iup::DEFAULT;
}
