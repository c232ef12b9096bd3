/*
 * Edits the properties of one project on a working copy and, on OK, stores that copy in
 * projectTable and writes the project file. The constructor builds the controls and fills them;
 * the callbacks are free functions that find them again by global handle or by element name, so
 * the names given in createLayout must match those looked up elsewhere. Apply copies the controls
 * into the working copy, either into the project's own build values or into the focus unit named
 * in the focus list. OK runs Apply first, then takes over the file lists, saves, and updates the
 * tree and the project label. New and edited projects share this path; whether the folder text is
 * active tells them apart.
 */
#include "dialogs/prjPropertyDlg.h"

#include "darkmode/darkmode.h"
#include "dialogs/fileDlg.h"
#include "dialogs/helpDlg.h"
#include "dialogs/searchDlg.h"
#include "dialogs/singleTextDlg.h"
#include "global.h"
#include "layout.h"
#include "layouts/projectPanel.h"
#include "main.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <vector>

// The one record shared by the constructor and the callbacks, so only one properties dialog can be
// in use at a time. Focus units added or removed here reach projectTable only through OK.
PROJECT projectPropertiesWorkingCopy;

namespace {

namespace fs = std::filesystem;

// Looks up the handle that the constructor registers; the callbacks have no object pointer and
// start from here.
iup::Ihandle* dialog()
{
    return iup::GetHandle("PRJPROPERTY_DIALOG");
}

// Null when no dialog is registered under the handle.
iup::Ihandle* control(const char* name)
{
    iup::Ihandle* dlg = dialog();
    return dlg ? iup::GetDialogChild(dlg, name) : nullptr;
}

// The trimming makes a text of blanks count as empty in the tests of the callbacks.
std::string valueOf(const char* name)
{
    return trimSpace(iup::GetAttribute(control(name), "VALUE"));
}

std::string forwardSlashes(std::string s)
{
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
}

// The folder text is inactive while an existing project is edited.
bool editMode()
{
    return iup::GetAttribute(control("PRJPROPERTY_ProjectDir"), "ACTIVE") == "NO";
}

// The last component of a folder without its extension; a leading dot of
// the component is no extension.
std::string nameFromFolder(const std::string& folder)
{
    // "/work/app.v2/" loses its last slash, gives the component "app.v2" and then the name "app".
    std::string s = forwardSlashes(folder);
    // The size test keeps a lone "/" from being stripped to nothing; its name is then empty.
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    const std::size_t slash = s.find_last_of('/');
    std::string last = slash == std::string::npos ? s : s.substr(slash + 1);
    const std::size_t dot = last.find_last_of('.');
    // A dot at position 0 is kept, so ".config" stays whole instead of becoming an empty name.
    if (dot != std::string::npos && dot > 0) last.erase(dot);
    return last;
}

std::vector<std::string> itemsOf(iup::Ihandle* list)
{
    // List items count from 1, so item i of the list lands at index i - 1 of the result.
    std::vector<std::string> items;
    const int n = iup::GetInt(list, "COUNT");
    for (int i = 1; i <= n; ++i)
        items.push_back(iup::GetAttribute(list, std::to_string(i)));
    return items;
}

void fillList(iup::Ihandle* list, const std::vector<std::string>& items)
{
    // The old entries go first, so an empty vector leaves an empty list instead of the paths shown
    // before.
    iup::SetAttribute(list, "REMOVEITEM", "ALL");
    for (const auto& item : items)
        iup::SetAttribute(list, "APPENDITEM", item);
}

// Target, options, compiler and both path lists from the project's own
// values or from one build configuration.
void showValues(const std::string& target, const std::string& option, const std::string& compiler,
                const std::vector<std::string>& incdir, const std::vector<std::string>& libdir)
{
    // These five values are what a focus unit holds as well. Name, type, folder and arguments
    // belong to the project as a whole and are not touched when the focus changes.
    iup::SetAttribute(control("PRJPROPERTY_TargetName"), "VALUE", target);
    iup::SetAttribute(control("PRJPROPERTY_Options"), "VALUE", option);
    iup::SetAttribute(control("PRJPROPERTY_CompilerPath"), "VALUE", compiler);
    fillList(iup::GetHandle("listIncludePath_Handle"), incdir);
    fillList(iup::GetHandle("listLibPath_Handle"), libdir);
}

// Shows the values that apply when no focus unit is chosen.
void showOwnValues(const PROJECT& p)
{
    showValues(p.targetName, p.compilerOption, p.compilerPath, p.includeDirs, p.libDirs);
}

// The list a path button edits: the include list for the include buttons.
iup::Ihandle* pathListOf(iup::Ihandle* button, const char* includeButton)
{
    // The button is compared with the one registered under includeButton; a button that does not
    // match gets the library list. A caller must therefore name the include button of its own
    // action.
    return iup::GetHandle(includeButton) == button ? iup::GetHandle("listIncludePath_Handle")
                                                   : iup::GetHandle("listLibPath_Handle");
}

// The frame title of a path list, as the edit dialog's label.
std::string frameTitleOf(iup::Ihandle* list)
{
    // Relies on the nesting built in createLayout: the list sits in a box and the box in the
    // frame. Another container in between would make this read the wrong TITLE.
    iup::Ihandle* box = iup::GetParent(list);
    return iup::GetAttribute(iup::GetParent(box), "TITLE");
}

// A path asked in the one-line dialog with a folder button; empty when
// cancelled or left empty.
std::string askPath(iup::Ihandle* list, const std::string& initial)
{
    CSingleTextOpen ask(460, -1, caption("add") + "...", frameTitleOf(list), "", initial, false,
                        "PRJPROPERTY_DIALOG", "", true);
    return forwardSlashes(trimSpace(ask.show(iup::CENTERPARENT, iup::CENTERPARENT)));
}

int selectedItem(iup::Ihandle* list)
{
    // Gives the item number from 1, or 0 when nothing valid is selected, so callers can test the
    // result as a condition. A VALUE of 3 in a list of 2 gives 0.
    const int n = iup::GetInt(list, "VALUE");
    return n >= 1 && n <= iup::GetInt(list, "COUNT") ? n : 0;
}

// Shared by the double click and the Edit button. A cancelled or emptied path leaves the entry as
// it was.
int editItem(iup::Ihandle* list, int item)
{
    if (item < 1) return iup::DEFAULT;
    const std::string path = askPath(list, iup::GetAttribute(list, std::to_string(item)));
    // With an empty attribute name the id itself names the item, so this replaces the text of that
    // entry in place.
    if (!path.empty()) iup::SetAttributeId(list, "", item, path);
    iup::SetInt(list, "VALUE", item);
    iup::SetFocus(list);
    return iup::DEFAULT;
}

int swapWith(iup::Ihandle* list, int item, int other)
{
    // Both texts are read before either is written; otherwise the second write would put back a
    // text that was just overwritten.
    const std::string a = iup::GetAttribute(list, std::to_string(item));
    const std::string b = iup::GetAttribute(list, std::to_string(other));
    iup::SetAttributeId(list, "", item, b);
    iup::SetAttributeId(list, "", other, a);
    // The selection follows the moved entry, so pressing Up or Down again moves the same path
    // further.
    iup::SetInt(list, "VALUE", other);
    return iup::DEFAULT;
}

// Path entries are absolute in a project record, as the project file
// reader makes them.
std::vector<std::string> absoluteItems(iup::Ihandle* list, const std::string& dir)
{
    // Relative entries are resolved against dir, so the project folder must be settled before this
    // is called. Empty entries are passed on unresolved, and the order is kept.
    std::vector<std::string> items = itemsOf(list);
    for (auto& item : items)
        if (!item.empty()) item = makeAbsolutePath(item, dir);
    return items;
}

iup::Ihandle* labelOf(const IupString& text, const char* attributes)
{
    iup::Ihandle* label = iup::Label(text.toCString());
    iup::SetAttributes(label, attributes);
    return label;
}

iup::Ihandle* row(std::initializer_list<iup::Ihandle*> children)
{
    iup::Ihandle* r = iup::Hbox(children);
    iup::SetAttribute(r, "ALIGNMENT", "ACENTER");
    return r;
}

// NAME is the key by which control() finds the text under the dialog.
iup::Ihandle* namedText(const char* name, const char* size)
{
    iup::Ihandle* t = iup::Text();
    iup::SetAttribute(t, "NAME", name);
    iup::SetAttribute(t, "SIZE", size);
    return t;
}

iup::Ihandle* flatImageButton(const char* image, iup::Callback action)
{
    iup::Ihandle* b = iup::Button(nullptr);
    iup::SetAttribute(b, "IMAGE", image);
    iup::SetAttribute(b, "FLAT", "YES");
    iup::SetCallback(b, "ACTION", std::move(action));
    return b;
}

// The project node of a folder in the project tree, or -1.
int projectNodeOf(const std::string& dir)
{
    iup::Ihandle* tree = projectTree ? projectTree->getTreeHandle() : nullptr;
    const int count = iup::GetInt(tree, "COUNT");
    // Node 0 is the root, so the search starts at 1 and a found id is at least 1. The folder is
    // compared as exact text, so dir has to be in the form stored in USERDATA.
    for (int id = 1; id < count; ++id)
        if (iup::GetIntId(tree, "DEPTH", id) == 1 &&
            iup::GetAttributeId(tree, "USERDATA", id) == dir)
            return id;
    return -1;
}

// A new project over a folder that is open or holds a project file keeps
// that project's files, and only when the user agrees; nothing when not.
std::optional<PROJECT> existingProjectToReplace(const std::string& dir)
{
    // An open project's record is preferred to its file on disk. The caller uses only the file
    // lists of the result.
    auto open = projectTable.find(dir);
    std::error_code ec;
    const std::string file = dir + "/D.kestrune";
    // An empty PROJECT means that there is nothing to replace and lets OK go on with empty file
    // lists. It must stay distinct from nullopt, which stops OK.
    if (open == projectTable.end() && !fs::exists(file, ec)) return PROJECT{};
    const std::string what = open != projectTable.end() ? caption("opened") : caption("existed");
    // Any result other than 1 counts as a refusal.
    if (messageDialog(caption("alarm"),
                      "\"" + file + "\"\n" + what +
                          "\nReplace its properties with these? Its files stay in the project.",
                      "QUESTION", "YESNO", iup::CENTERPARENT, iup::CENTERPARENT) != 1)
        return std::nullopt;
    if (open != projectTable.end()) return open->second;
    PROJECT existing = PROJECT::loadFile(file);
    // A record without a folder is taken as a file that could not be read; the user is told and OK
    // stops before anything is overwritten.
    if (existing.dir.empty()) {
        iup::MessageError(nullptr, ("\"" + file + "\"\n" + caption(".kestrunebroken")).c_str());
        return std::nullopt;
    }
    return existing;
}

void takeFileLists(PROJECT& into, const PROJECT& from)
{
    // Only the four file lists are copied, so the properties just entered in the dialog stay as
    // they are.
    into.sources = from.sources;
    into.includes = from.includes;
    into.others = from.others;
    into.misc = from.misc;
}

} // namespace

// ---- the dialog ------------------------------------------------------------------

CProjectPropertiesDialog::CProjectPropertiesDialog(int width, int height, const std::string& title,
                                                   bool resizable, bool newProject,
                                                   const std::string& folder)
    : CBaseDialog(width, height, title, resizable, "KESTRUNE_MAIN_DIALOG"), newProject_(newProject)
{
    iup::SetAttributes(_dlg, "MINBOX=NO,MAXBOX=NO,ICON=icon_properties");
    // Must come before loadSelectedProject, since showValues reaches its texts through this
    // handle.
    iup::SetHandle("PRJPROPERTY_DIALOG", _dlg);
    // Drops what an earlier dialog left behind; its focus units would otherwise end up in a new
    // project.
    projectPropertiesWorkingCopy = PROJECT{};
    createLayout();

    const ColorSettings& c = settings.colorSettings;
    // Runs after createLayout, which sets these pointers, and before the code below that gives the
    // folder text a different background.
    for (iup::Ihandle* ih : {name_, dir_, target_, args_, options_, compiler_, includeList_,
                             libList_, typeList_, focusList_}) {
        iup::SetAttribute(ih, "FGCOLOR", c.txtFore);
        iup::SetAttribute(ih, "BGCOLOR", c.txtBack);
    }
    if (newProject_) {
        iup::SetAttribute(dir_, "ACTIVE", "YES");
        iup::SetAttribute(dirButton_, "ACTIVE", "YES");
        if (!folder.empty())
            iup::SetAttribute(dir_, "VALUE", folder);
        else
            iup::SetAttribute(dir_, "BGCOLOR", iup::GetGlobal("TXTBGCOLOR"));
        iup::SetAttribute(typeList_, "VALUE", "1");
    } else {
        // This is more than display: editMode() reads the inactive state, and Apply and OK use it
        // to tell an edited project from a new one.
        iup::SetAttribute(dir_, "ACTIVE", "NO");
        iup::SetAttribute(dirButton_, "ACTIVE", "NO");
        iup::SetAttribute(dir_, "BGCOLOR", iup::GetGlobal("DLGBGCOLOR"));
        loadSelectedProject();
    }
    iup::SetAttribute(_dlg, "OPACITY", settings.projectdlg);
    iup::SetCallback(_dlg, "SHOW_CB", CProjectPropertiesDialog_SHOW_CB);
    iup::Map(_dlg);
}

CProjectPropertiesDialog::~CProjectPropertiesDialog() = default;

// Fills the dialog from the project selected in the tree. Without a selected project, or without a
// record for its folder, the working copy and the texts stay empty.
void CProjectPropertiesDialog::loadSelectedProject()
{
    iup::Ihandle* tree = projectTree ? projectTree->getTreeHandle() : nullptr;
    const int node = getSelectedNodeAtDepth(tree, 1);
    const std::string dir = node < 1 ? std::string() : iup::GetAttributeId(tree, "USERDATA", node);
    auto it = projectTable.find(dir);
    if (it == projectTable.end()) return;
    // The record is copied and p refers to the copy, so the callbacks do not alter the open
    // project's record before OK.
    PROJECT& p = projectPropertiesWorkingCopy = it->second;

    iup::SetAttribute(name_, "VALUE", p.name);
    iup::SetAttribute(typeList_, "VALUE", p.type);
    iup::SetAttribute(dir_, "VALUE", p.dir);
    iup::SetAttribute(args_, "VALUE", p.args);
    if (!p.focusUnits.empty()) {
        // The blank first item is the way back to the project's own values; the focus callback
        // reads an empty text as that choice.
        iup::SetAttribute(focusList_, "APPENDITEM", "");
        for (const auto& [title, unit] : p.focusUnits)
            iup::SetAttribute(focusList_, "APPENDITEM", title);
    }
    if (!p.focusOn.empty()) iup::SetAttribute(focusList_, "VALUE", p.focusOn);
    auto focus = p.focusUnits.find(p.focusOn);
    // A remembered focus name that has no unit is still shown in the list, but the values beside
    // it are the project's own.
    if (!p.focusOn.empty() && focus != p.focusUnits.end()) {
        const FocusUnit& u = focus->second;
        showValues(u.target, u.option, u.compiler, u.incdir, u.libdir);
    } else {
        showOwnValues(p);
    }
}

void CProjectPropertiesDialog::createLayout()
{
    // The order must match the indices used in the rows below, where labels_[4] for example stands
    // beside the focus list. There must be at least as many keys as labels_ has elements.
    const char* keys[] = {"prjname", "prjtype", "prjdir", "prjtarget", "prjfocus", "prjcompiler"};
    for (std::size_t i = 0; i < labels_.size(); ++i)
        labels_[i] = IupString(caption(keys[i]) + ":");

    name_ = namedText("PRJPROPERTY_ProjectName", "130x12");
    typeList_ = iup::List();
    iup::SetAttributes(typeList_, "SHOWIMAGE=NO,DROPDOWN=YES,VISIBLEITEMS=3,SIZE=106x,"
                                  "NAME=PRJPROPERTY_TypeList");
    // The item numbers are data: Apply stores "1", "2" or "3" as the project's type. Reordering
    // these entries would change the meaning of types already saved.
    iup::SetAttribute(typeList_, "1", caption("console"));
    iup::SetAttribute(typeList_, "2", caption("static"));
    iup::SetAttribute(typeList_, "3", caption("dynamic"));
    iup::SetAttribute(typeList_, "VALUE", "1");
    dir_ = namedText("PRJPROPERTY_ProjectDir", "276x12");
    dirButton_ = flatImageButton("icon_openfile", CProjectPropertiesDialog_btnProjectDir_cb);
    target_ = namedText("PRJPROPERTY_TargetName", "130x12");
    focusList_ = iup::List();
    // With EDITBOX the VALUE is the text itself, not an item number, so a new focus name can be
    // typed as well as chosen.
    iup::SetAttributes(focusList_, "SHOWIMAGE=NO,EDITBOX=YES,DROPDOWN=YES,VISIBLEITEMS=5,"
                                   "SIZE=106x12,NAME=PRJPROPERTY_FocusList");
    iup::SetCallback(focusList_, "VALUECHANGED_CB", CProjectPropertiesDialog_FocusList_cb);
    args_ = namedText("PRJPROPERTY_Args", "276x12");
    options_ = namedText("PRJPROPERTY_Options", "276x12");
    compiler_ = namedText("PRJPROPERTY_CompilerPath", "276x12");

    iup::Ihandle* general = iup::Vbox({
        row({labelOf(labels_[0], "SIZE=60x20"), name_,
             labelOf(labels_[1], "SIZE=40x20,ALIGNMENT=ACENTER"), typeList_}),
        row({labelOf(labels_[2], "SIZE=60x20"), dir_, dirButton_}),
        row({labelOf(labels_[3], "SIZE=60x20"), target_,
             labelOf(labels_[4], "SIZE=40x12,ALIGNMENT=ACENTER"), focusList_,
             flatImageButton("icon_debug_clear", CProjectPropertiesDialog_btnFocusRemove_cb)}),
        row({labelOf(IupString(caption("prjargs")), "SIZE=60x20"), args_}),
        row({labelOf(IupString(caption("prjopts")), "SIZE=60x20"), options_,
             flatImageButton("icon_help", CProjectPropertiesDialog_btnOptionsHelp_cb)}),
        row({labelOf(labels_[5], "SIZE=60x12"), compiler_,
             flatImageButton("icon_openfile", CProjectPropertiesDialog_btnCompilerPath_cb)}),
    });
    iup::SetAttributes(general, "ALIGNMENT=ALEFT,MARGIN=2x0,GAP=0");
    iup::SetAttribute(general, "TABTITLE", caption("general"));

    // Builds one framed path list with its column of five buttons and hands the list back through
    // the last parameter, which is a member of the dialog. The prefix must be different for each
    // list, because the global handle names are made from it.
    auto pathFrame = [this](const char* titleKey, const char* listName, const char* listSize,
                            const char* prefix, bool noFocus, iup::Ihandle*& list) {
        list = iup::List();
        iup::SetAttribute(list, "MULTIPLE", "NO");
        iup::SetAttribute(list, "SIZE", listSize);
        iup::SetAttribute(list, "NAME", listName);
        iup::SetCallback(list, "DBLCLICK_CB", CProjectPropertiesDialog_listPath_DBLCLICK_CB);
        // The prefix "IncludePath" gives "listIncludePath_Handle" here and
        // "btnIncludePathAdd_Handle" for the first button below. The callbacks spell these names
        // out, so a changed prefix or suffix must be changed there too.
        setHandleName(std::string("list") + prefix + "_Handle", list);
        struct Def
        {
            const char* image;
            const char* suffix;
            int (*action)(iup::Ihandle*);
        };
        const Def defs[] = {{"icon_debug_add", "Add", CProjectPropertiesDialog_btnPathAdd_cb},
                            {"icon_delete", "Erase", CProjectPropertiesDialog_btnPathErase_cb},
                            {"icon_Write", "Edit", CProjectPropertiesDialog_btnPathEdit_cb},
                            {"icon_uparrow", "Up", CProjectPropertiesDialog_btnPathUp_cb},
                            {"icon_downarrow", "Down", CProjectPropertiesDialog_btnPathDown_cb}};
        iup::Ihandle* buttons = iup::Vbox();
        // Both lists share the same five actions; the callback finds out from the pressed button
        // which list is meant.
        for (const Def& d : defs) {
            iup::Ihandle* b = iup::FlatButton(nullptr);
            iup::SetAttribute(b, "IMAGE", d.image);
            if (noFocus) iup::SetAttribute(b, "CANFOCUS", "NO");
            iup::SetCallback(b, "FLAT_ACTION", d.action);
            setHandleName(std::string("btn") + prefix + d.suffix + "_Handle", b);
            iup::Append(buttons, b);
        }
        iup::Ihandle* box = iup::Hbox({list, buttons});
        iup::SetAttribute(box, "NORMALIZESIZE", "VERTICAL");
        iup::Ihandle* frame = iup::Frame(box);
        iup::SetAttributes(frame, "ALIGNMENT=ACENTER,MARGIN=2x2");
        iup::SetAttribute(frame, "TITLE", caption(titleKey));
        return frame;
    };
    iup::Ihandle* paths = iup::Vbox(
        {pathFrame("includepath", "PRJPROPERTY_IncludePaths", "326x64", "IncludePath", true,
                   includeList_),
         pathFrame("librarypath", "PRJPROPERTY_LibPaths", "328x64", "LibPath", false, libList_)});
    iup::SetAttributes(paths, "ALIGNMENT=ALEFT,MARGIN=2x0,GAP=0");
    iup::SetAttribute(paths, "TABTITLE", caption("include"));

    iup::Ihandle* tabs = iup::FlatTabs({general, paths});
    iup::SetAttribute(tabs, "BGCOLOR", settings.colorSettings.dlgBack);
    iup::SetAttributes(tabs, "TABTYPE=TOP,EXPAND=YES");
    iup::Ihandle* box = iup::Vbox({tabs, createDlgButtons("40x12", "aoc")});
    iup::SetAttributes(box, "ALIGNMENT=ACENTER,MARGIN=2x2,GAP=2,EXPAND=YES");
    iup::Append(_dlg, box);
    iup::SetCallback(btnOK, "FLAT_ACTION", CProjectPropertiesDialog_btnOK_cb);
    iup::SetCallback(btnAPPLY, "FLAT_ACTION", CProjectPropertiesDialog_btnAPPLY_cb);
}

// ---- callbacks ---------------------------------------------------------------------

int CProjectPropertiesDialog_btnProjectDir_cb(iup::Ihandle*)
{
    CFileDlg dlg("", "", "DIR", "NO");
    const std::string folder = dlg.getFileName();
    if (folder.empty()) return iup::DEFAULT;
    iup::SetAttribute(control("PRJPROPERTY_ProjectDir"), "VALUE", folder);
    // A name is proposed only while the name text is empty, so one already typed is kept. Choosing
    // "/work/demo" proposes "demo".
    if (valueOf("PRJPROPERTY_ProjectName").empty())
        iup::SetAttribute(control("PRJPROPERTY_ProjectName"), "VALUE", nameFromFolder(folder));
    return iup::DEFAULT;
}

// Runs while the user types as well as on a choice from the list. An empty text shows the
// project's own values and a known name shows its unit; any other text leaves the fields alone, so
// a new focus starts from the values on show. Showing values replaces edits that were not applied.
int CProjectPropertiesDialog_FocusList_cb(iup::Ihandle*)
{
    const std::string f = valueOf("PRJPROPERTY_FocusList");
    const PROJECT& p = projectPropertiesWorkingCopy;
    if (f.empty()) {
        showOwnValues(p);
    } else if (auto it = p.focusUnits.find(f); it != p.focusUnits.end()) {
        const FocusUnit& u = it->second;
        showValues(u.target, u.option, u.compiler, u.incdir, u.libdir);
    }
    return iup::DEFAULT;
}

// Removes the focus unit from the working copy and the list. A typed name that is not an item of
// the list changes nothing.
int CProjectPropertiesDialog_btnFocusRemove_cb(iup::Ihandle*)
{
    iup::Ihandle* list = control("PRJPROPERTY_FocusList");
    const std::string f = valueOf("PRJPROPERTY_FocusList");
    if (f.empty()) return iup::DEFAULT;
    PROJECT& p = projectPropertiesWorkingCopy;
    for (int i = iup::GetInt(list, "COUNT"); i >= 1; --i) {
        if (iup::GetAttribute(list, std::to_string(i)) != f) continue;
        p.focusUnits.erase(f);
        iup::SetAttribute(list, "REMOVEITEM", std::to_string(i));
        p.focusOn.clear();
        iup::SetAttribute(list, "VALUE", "");
        // VALUECHANGED_CB is called for changes made by the user, not for the VALUE set above, so
        // the own values have to be shown from here.
        showOwnValues(p);
        break;
    }
    return iup::DEFAULT;
}

int CProjectPropertiesDialog_btnOptionsHelp_cb(iup::Ihandle* ih)
{
    if (!compilerHelpDialog) return iup::DEFAULT;
    // Beside the properties dialog, to its right where it fits whole, else to
    // its left: the dialog's path buttons and its button row stay in sight.
    iup::Ihandle* dlg = iup::GetDialog(ih);
    iup::Ihandle* help = compilerHelpDialog->getIhandle();
    int x = iup::MOUSEPOS, y = iup::MOUSEPOS;
    int dx = 0, dy = 0, dw = 0, dh = 0, hw = 0, hh = 0, sw = 0, sh = 0;
    // The position is computed only when all four texts parse; otherwise x and y keep MOUSEPOS and
    // the help opens at the pointer.
    if (dlg &&
        std::sscanf(iup::GetAttribute(dlg, "SCREENPOSITION").c_str(), "%d,%d", &dx, &dy) == 2 &&
        std::sscanf(iup::GetAttribute(dlg, "RASTERSIZE").c_str(), "%dx%d", &dw, &dh) == 2 &&
        std::sscanf(iup::GetAttribute(help, "RASTERSIZE").c_str(), "%dx%d", &hw, &hh) == 2 &&
        std::sscanf(iup::GetGlobal("SCREENSIZE").c_str(), "%dx%d", &sw, &sh) == 2) {
        const int gap = 4;
        // With dx 100, dw 600, hw 500 and a screen 1920 wide, the right edge would be 1204, so x
        // is 704. With dx 1000 it would be 2104, so the help goes to the left at 496. The max
        // keeps its left edge on the screen when neither side has room.
        x = dx + dw + gap + hw <= sw ? dx + dw + gap : std::max(0, dx - hw - gap);
        y = dy;
    }
    compilerHelpDialog->show(x, y);
    return iup::DEFAULT;
}

int CProjectPropertiesDialog_btnCompilerPath_cb(iup::Ihandle* ih)
{
    // Child 0 of the row is the label and child 1 the text, so the order in the compiler row of
    // createLayout must be kept.
    iup::Ihandle* text = iup::GetChild(iup::GetParent(ih), 1);
    // Programs here have no extension: every file is offered.
    CFileDlg dlg(caption("compilerpath") + "...", caption("exefile") + "|*", "OPEN", "NO",
                 iup::GetAttribute(text, "VALUE"));
    const std::string file = dlg.getFileName();
    // An empty result leaves the present compiler path alone.
    if (!file.empty()) iup::SetAttribute(text, "VALUE", forwardSlashes(file));
    return iup::DEFAULT;
}

int CProjectPropertiesDialog_listPath_DBLCLICK_CB(iup::Ihandle* ih, int item, const char*)
{
    return editItem(ih, item);
}

int CProjectPropertiesDialog_btnPathAdd_cb(iup::Ihandle* ih)
{
    // The name has to be the Add button's own handle. With that of another action the include
    // button would not match and its path would go to the library list; the same holds for the
    // four callbacks below.
    iup::Ihandle* list = pathListOf(ih, "btnIncludePathAdd_Handle");
    const std::string path = askPath(list, "");
    if (!path.empty()) {
        iup::SetAttribute(list, "APPENDITEM", path);
        // The new entry is the last one, so COUNT is its number and it becomes the selection.
        iup::SetInt(list, "VALUE", iup::GetInt(list, "COUNT"));
    }
    iup::SetFocus(list);
    return iup::DEFAULT;
}

int CProjectPropertiesDialog_btnPathErase_cb(iup::Ihandle* ih)
{
    iup::Ihandle* list = pathListOf(ih, "btnIncludePathErase_Handle");
    if (const int item = selectedItem(list)) {
        iup::SetAttribute(list, "REMOVEITEM", std::to_string(item));
        const int count = iup::GetInt(list, "COUNT");
        // Keeps a selection near the removed entry so that Erase can be pressed repeatedly.
        // Removing item 2 of 3 selects the former third, now number 2; removing item 3 of 3
        // selects number 2.
        if (count > 0) iup::SetInt(list, "VALUE", std::min(item, count));
    }
    iup::SetFocus(list);
    return iup::DEFAULT;
}

int CProjectPropertiesDialog_btnPathEdit_cb(iup::Ihandle* ih)
{
    iup::Ihandle* list = pathListOf(ih, "btnIncludePathEdit_Handle");
    // editItem puts the focus back on the list itself; the line below does so when nothing is
    // selected.
    if (const int item = selectedItem(list)) return editItem(list, item);
    iup::SetFocus(list);
    return iup::DEFAULT;
}

int CProjectPropertiesDialog_btnPathUp_cb(iup::Ihandle* ih)
{
    iup::Ihandle* list = pathListOf(ih, "btnIncludePathUp_Handle");
    // The test for 2 or more rules out both the first entry, which has nothing above it, and the 0
    // that means no selection.
    if (const int item = selectedItem(list); item >= 2) swapWith(list, item, item - 1);
    iup::SetFocus(list);
    return iup::DEFAULT;
}

int CProjectPropertiesDialog_btnPathDown_cb(iup::Ihandle* ih)
{
    iup::Ihandle* list = pathListOf(ih, "btnIncludePathDown_Handle");
    // Excludes the 0 for no selection and the last entry, which has nothing below it to change
    // places with.
    if (const int item = selectedItem(list); item && item < iup::GetInt(list, "COUNT"))
        swapWith(list, item, item + 1);
    iup::SetFocus(list);
    return iup::DEFAULT;
}

// Copies the controls into the working copy without touching projectTable or the project file.
// IGNORE is returned only for an empty folder, and OK relies on that to choose its message; a
// further failure would need a result of its own.
int CProjectPropertiesDialog_btnAPPLY_cb(iup::Ihandle*)
{
    const std::string typed = valueOf("PRJPROPERTY_ProjectDir");
    if (typed.empty()) return iup::IGNORE;
    PROJECT& p = projectPropertiesWorkingCopy;
    const bool editing = editMode();
    p.name = valueOf("PRJPROPERTY_ProjectName");
    // A relative or untidy folder would be another key for the same project.
    p.dir = editing && !p.dir.empty() ? p.dir : projectFolderKey(typed);
    const std::string type = iup::GetAttribute(control("PRJPROPERTY_TypeList"), "VALUE");
    // Any other VALUE keeps the type the working copy already has.
    if (type == "1" || type == "2" || type == "3") p.type = type;
    p.args = valueOf("PRJPROPERTY_Args");
    const std::string f = valueOf("PRJPROPERTY_FocusList");
    p.focusOn = f;

    if (editing && projectTree) {
        iup::Ihandle* tree = projectTree->getTreeHandle();
        // The node is found through the tree selection, as in loadSelectedProject, so the dialog
        // relies on that selection staying the same while it is open.
        const int node = getSelectedNodeAtDepth(tree, 1);
        if (node >= 1 && iup::GetAttributeId(tree, "TITLE", node) != p.name)
            iup::SetAttributeId(tree, "TITLE", node, p.name);
    }

    iup::Ihandle* includes = iup::GetHandle("listIncludePath_Handle");
    iup::Ihandle* libs = iup::GetHandle("listLibPath_Handle");
    if (!f.empty()) {
        // With a focus name the build values go to that unit, which is created or replaced, and
        // the project's own ones stay unchanged. The folder was set above because relative paths
        // are resolved against it.
        p.focusUnits[f] =
            FocusUnit{valueOf("PRJPROPERTY_TargetName"), valueOf("PRJPROPERTY_Options"),
                      valueOf("PRJPROPERTY_CompilerPath"), absoluteItems(includes, p.dir),
                      absoluteItems(libs, p.dir)};
        iup::Ihandle* focus = control("PRJPROPERTY_FocusList");
        addListHistory(focus, f, 100);
        iup::SetAttributeId(focus, "INSERTITEM", 1, "");
        iup::SetAttribute(focus, "VALUE", f);
    } else {
        p.targetName = valueOf("PRJPROPERTY_TargetName");
        p.compilerOption = valueOf("PRJPROPERTY_Options");
        p.compilerPath = valueOf("PRJPROPERTY_CompilerPath");
        p.includeDirs = absoluteItems(includes, p.dir);
        p.libDirs = absoluteItems(libs, p.dir);
    }
    return iup::DEFAULT;
}

// IGNORE keeps the dialog open for correction and CLOSE ends it. The line breaks are checked
// before Apply runs, so such a text does not get into the working copy.
int CProjectPropertiesDialog_btnOK_cb(iup::Ihandle* ih)
{
    // Pasted line breaks would split the values in the project file.
    for (const char* name : {"PRJPROPERTY_ProjectName", "PRJPROPERTY_ProjectDir",
                             "PRJPROPERTY_TargetName", "PRJPROPERTY_Args", "PRJPROPERTY_Options",
                             "PRJPROPERTY_CompilerPath", "PRJPROPERTY_FocusList"})
        if (valueOf(name).find_first_of("\r\n") != std::string::npos) {
            iup::MessageError(iup::GetDialog(ih), "A name cannot hold a line break.");
            return iup::IGNORE;
        }
    if (CProjectPropertiesDialog_btnAPPLY_cb(ih) == iup::IGNORE) {
        iup::Ihandle* box = iup::MessageDlg();
        iup::SetAttribute(box, "DIALOGTYPE", "WARNING");
        iup::SetAttribute(box, "VALUE", caption("nodirmessage"));
        iup::SetAttribute(box, "TITLE", caption("alarm"));
        iup::Popup(box, iup::CENTER, iup::CENTER);
        iup::Destroy(box);
        return iup::IGNORE;
    }
    PROJECT& p = projectPropertiesWorkingCopy;
    // Done after Apply, which settles the folder that the name is derived from. The name is also
    // put into its text, because the next Apply reads it from there if OK stops further down.
    if (p.name.empty()) {
        p.name = nameFromFolder(p.dir);
        iup::SetAttribute(control("PRJPROPERTY_ProjectName"), "VALUE", p.name);
    }
    const bool editing = editMode();
    auto stored = projectTable.find(p.dir);
    const bool wasOpen = stored != projectTable.end();
    // An edited project takes its file lists from the stored record, not from the copy made when
    // the dialog opened.
    if (editing) {
        if (wasOpen) takeFileLists(p, stored->second);
    } else {
        // Nothing comes back when the user refuses or the existing file cannot be read; the dialog
        // then stays open and projectTable is still unchanged.
        auto existing = existingProjectToReplace(p.dir);
        if (!existing) return iup::IGNORE;
        takeFileLists(p, *existing);
    }

    // The old record has to be copied before the assignment below, which overwrites the very
    // element that stored points to. It is needed to undo the change when the save fails; a
    // project that was not open is erased from the table instead.
    std::optional<PROJECT> previous;
    if (wasOpen) previous = stored->second;
    PROJECT& record = projectTable[p.dir] = p;
    if (!record.saveFile()) {
        // The tree may hold a node of this project: it keeps its record.
        if (previous)
            projectTable[p.dir] = std::move(*previous);
        else
            projectTable.erase(p.dir);
        return iup::CLOSE;
    }
    if (projectTree) {
        // The recent projects are updated for new and edited projects alike, while the nodes below
        // concern only a new one. If its folder has no node yet, the file lists taken over decide
        // between an empty tree and one built for the existing files.
        projectTree->updateRecentProjects(record.dir, record.name);
        if (!editing) {
            // One node per folder: an open project only takes the new title.
            if (const int node = projectNodeOf(record.dir); node >= 1)
                iup::SetAttributeId(projectTree->getTreeHandle(), "TITLE", node, record.name);
            else if (record.sources.empty() && record.includes.empty() && record.others.empty() &&
                     record.misc.empty())
                projectTree->createEmptyProjectTree(record.name, record.dir);
            else
                projectTree->createProjectTree(record.dir);
        }
    }
    // For a project "demo" with the focus "Release" the label ends in "demo [Release]"; without a
    // focus the brackets are left out.
    std::string label = caption("caption_prj") + ": " + record.name;
    if (!record.focusOn.empty()) label += " [" + record.focusOn + "]";
    setProjectLabel(label, false);
    return iup::CLOSE;
}

int CProjectPropertiesDialog_SHOW_CB(iup::Ihandle*, int)
{
    iup::Ihandle* type = control("PRJPROPERTY_TypeList");
    iup::Ihandle* focus = control("PRJPROPERTY_FocusList");
    // The lists are looked up by name, as this callback has no dialog object, and are themed only
    // when both are found.
    if (type && focus) {
        applyComboTheme(type);
        applyComboTheme(focus);
    }
    return iup::DEFAULT;
}

// ---- callers ---------------------------------------------------------------------

void showProjectProperties(bool newProject, const std::string& folder, bool resizable)
{
    // The dialog object lives for this call only; results that must outlast it are in projectTable
    // and the project file.
    CProjectPropertiesDialog dlg(-1, -1, caption("caption_prjproperties"), resizable, newProject,
                                 folder);
    dlg.show(iup::CENTERPARENT, iup::CENTERPARENT);
}

void installProjectPropertiesDialog()
{
    // A folder counts only for a new project. An edited one is found through the tree selection,
    // so a folder passed for it is dropped. The hook must be installed before it is first called.
    projectPropertiesHook = [](bool newProject, const std::string& folder) {
        // Only openProject names a folder; its dialog may be resized.
        showProjectProperties(newProject, newProject ? folder : std::string(),
                              newProject && !folder.empty());
    };
}
