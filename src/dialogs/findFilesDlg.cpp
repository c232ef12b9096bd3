/*
 * Builds the find in files window and runs its four actions over the files of the chosen scope. A
 * button press, or Enter in the find combo, reaches CFindInFilesDialog_action_cb, which reads the
 * options from the controls, gets the file list from searchScopeFiles and hands it to searchFiles,
 * which calls findInFile for each file and sums the results. The callbacks receive only a control
 * handle and find the others by NAME, so the names set in createLayout must match those looked up
 * here. The window is hidden rather than destroyed, which keeps its histories and options between
 * uses.
 */
#include "dialogs/findFilesDlg.h"

#include "actionManager.h"
#include "darkmode/darkmode.h"
#include "dialogs/searchDlg.h"
#include "global.h"
#include "layoutPanes.h"
#include "scintilla.h"
#include "toolkit/iup.h"

#include <filesystem>
#include <map>
#include <set>
#include <system_error>

std::unique_ptr<CFindInFilesDialog> findInFilesDialog;

namespace fs = std::filesystem;

namespace {

constexpr int kHistory = 15;
// The index is the action number given to searchFiles; kHeaders, buttons_ and the captions in
// createLayout follow the same order, so a change to one needs the others changed too.
constexpr const char* kButtonNames[4] = {"btn_Find", "btn_Replace", "btn_Count", "btn_Mark"};
// The index plus 1 is the SearchScope value, as chosenScope relies on.
constexpr const char* kScopeNames[4] = {"toggle_Document", "toggle_AllDocuments", "toggle_Project",
                                        "toggle_AllProjects"};
constexpr const char* kHeaders[4] = {"Seraching......", "Replace......", "Counting......",
                                     "Marking......"};

iup::Ihandle* child(iup::Ihandle* ih, const char* name)
{
    return iup::GetDialogChild(ih, name);
}

bool isOn(iup::Ihandle* toggle)
{
    // The leading :: reaches the global isOn that takes the attribute's text; a plain call would
    // find only this function, which takes a handle.
    return ::isOn(iup::GetAttribute(toggle, "VALUE"));
}

void printSearch(const std::string& text, bool replace = false)
{
    if (mainMessagePanel) mainMessagePanel->printSearchPanel(text, replace, true);
}

// The same file under another spelling (links, "..") has one key.
std::string fileKey(const std::string& path)
{
    std::error_code ec;
    // weakly_canonical resolves the part of the path that exists and tidies the rest, so a missing
    // file still gets a key. On an error the key is only the normalised spelling.
    fs::path canonical = fs::weakly_canonical(path, ec);
    return ec ? normalizeSlashPath(path) : canonical.string();
}

bool isInside(const std::string& file, const std::string& folder)
{
    if (folder.empty()) return false;
    const std::string f = fileKey(file);
    std::string d = fileKey(folder);
    if (d.empty()) return false;
    // The closing slash stops a sibling with the same prefix from matching: with "/p/app/",
    // "/p/app/x.d" is inside and "/p/app2/x.d" is not. The size test below also rules out the
    // folder itself.
    if (d.back() != '/') d += '/';
    return f.size() > d.size() && f.compare(0, d.size(), d) == 0;
}

// The scope whose toggle is on (the project scope when none reads on); the
// toggles stand in the scopes' order.
SearchScope chosenScope(iup::Ihandle* ih)
{
    for (int i = 0; i < 4; ++i)
        if (isOn(child(ih, kScopeNames[i]))) return static_cast<SearchScope>(i + 1);
    return SearchScope::project;
}

} // namespace

CFindInFilesDialog::CFindInFilesDialog(int width, int height, const std::string& title,
                                       const std::string& findText, bool resizable,
                                       const std::string& parent)
    : CBaseDialog(width, height, title, resizable, parent)
{
    iup::SetAttribute(_dlg, "ICON", "icon_findfiles");
    iup::SetAttribute(_dlg, "MINBOX", "NO");
    // Must come before the lines below: listFind_ is null until the layout is made.
    createLayout();
    if (!resizable) fixSize();
    iup::SetAttribute(listFind_, "VALUE", findText);
    iup::SetCallback(btnCANCEL, "FLAT_ACTION", CFindInFilesDialog_btnCancel_cb);
    // A kept window only hides: closing it must not end any loop.
    iup::SetCallback(_dlg, "CLOSE_CB", CFindInFilesDialog_btnCancel_cb);
    // Esc works through a named button, so this must be the handle name createLayout gives the
    // hidden one.
    iup::SetAttribute(_dlg, "DEFAULTESC", "FindFiles_btnHiddenCANCEL");
    iup::SetAttribute(_dlg, "OPACITY", settings.findfilesdlg);
    iup::SetCallback(_dlg, "SHOW_CB", CFindInFilesDialog_show_cb);
    // Creates the native window without showing it; show or showFind does that later.
    iup::Map(_dlg);
}

void CFindInFilesDialog::createLayout()
{
    findLabel_.assign(caption("findwhat") + ":");
    replaceLabel_.assign(caption("replacewith") + ":");

    auto label = [](const IupString& text) {
        iup::Ihandle* l = iup::Label(text.toCString());
        iup::SetAttribute(l, "SIZE", "60x12");
        return l;
    };
    auto combo = [](const char* name) {
        iup::Ihandle* list = iup::List();
        iup::SetAttributes(list, "SHOWIMAGE=NO,DROPDOWN=YES,EDITBOX=YES,SIZE=160x12,"
                                 "VISIBLE_ITEMS=3");
        iup::SetAttribute(list, "NAME", name);
        return list;
    };
    listFind_ = combo("CFindInFilesDialog-list_Find");
    // K_ANY sees every key typed in the combo; the callback acts on Enter alone.
    iup::SetCallback(listFind_, "K_ANY", CFindInFilesDialog_listFind_cb);
    listReplace_ = combo("CFindInFilesDialog-list_Replace");
    iup::Ihandle* findRow = iup::Hbox(label(findLabel_), listFind_);
    iup::SetAttribute(findRow, "ALIGNMENT", "ACENTER");
    iup::Ihandle* replaceRow = iup::Hbox(label(replaceLabel_), listReplace_);
    iup::SetAttribute(replaceRow, "ALIGNMENT", "ACENTER");

    auto toggle = [](const char* key, const char* name) {
        iup::Ihandle* t = iup::FlatToggle(caption(key).c_str());
        iup::SetAttributes(t, "EXPAND=YES,ALIGNMENT=ALEFT:ACENTER");
        iup::SetAttribute(t, "NAME", name);
        return t;
    };
    iup::Ihandle* caseToggle = toggle("casesensitive", "toggle_CaseSensitive");
    iup::SetAttribute(caseToggle, "VALUE", "ON");
    iup::Ihandle* wordToggle = toggle("wholeword", "toggle_WholeWord");
    iup::SetAttribute(wordToggle, "VALUE", "ON");
    iup::Ihandle* optionRow = iup::Hbox(caseToggle, wordToggle);
    iup::SetAttributes(optionRow, "ALIGNMENT=ACENTER,EXPAND=YES,MARGIN=0x0,GAP=0,HOMOGENEOUS=YES");
    iup::Ihandle* options = iup::Frame(optionRow);
    iup::SetAttribute(options, "TITLE", caption("options"));

    const char* scopeKeys[4] = {"document", "alldocument", "prj", "allproject"};
    iup::Ihandle* scopeBox = iup::Vbox();
    iup::SetAttributes(scopeBox, "EXPANDCHILDREN=YES,GAP=0");
    for (int i = 0; i < 4; ++i) {
        iup::Ihandle* t = iup::FlatToggle(caption(scopeKeys[i]).c_str());
        iup::SetAttribute(t, "NAME", kScopeNames[i]);
        iup::SetAttribute(t, "ALIGNMENT", "ALEFT:ACENTER");
        iup::SetCallback(t, "FLAT_ACTION", CFindInFilesDialog_toggleScope_cb);
        iup::Append(scopeBox, t);
    }
    // The radio keeps one scope on at a time, which lets chosenScope stop at the first toggle that
    // reads on.
    iup::Ihandle* radio = iup::Radio(scopeBox);
    // The project is the scope a new run starts with.
    iup::SetAttribute(child(scopeBox, "toggle_Project"), "VALUE", "ON");
    iup::Ihandle* scope = iup::Frame(radio);
    iup::SetAttribute(scope, "TITLE", caption("scope"));

    const char* buttonKeys[4] = {"findall", "replaceall", "countall", "bookmarkall"};
    iup::Ihandle* buttonBox = iup::Vbox();
    for (int i = 0; i < 4; ++i) {
        buttons_[i] = iup::FlatButton(caption(buttonKeys[i]).c_str());
        iup::SetAttributes(buttons_[i], "EXPAND=YES,CANFOCUS=NO");
        iup::SetAttribute(buttons_[i], "NAME", kButtonNames[i]);
        iup::SetCallback(buttons_[i], "FLAT_ACTION", CFindInFilesDialog_action_cb);
        iup::Append(buttonBox, buttons_[i]);
    }
    // Marks need open documents, which the first scope is not.
    iup::SetAttribute(buttons_[3], "ACTIVE", "NO");
    iup::Ihandle* scopeRow = iup::Hbox(scope, buttonBox);
    iup::SetAttributes(scopeRow, "EXPAND=YES,HOMOGENEOUS=YES,EXPANDCHILDREN=YES");

    iup::Ihandle* hiddenCancel = iup::Button(nullptr);
    iup::SetAttribute(hiddenCancel, "VISIBLE", "NO");
    iup::SetCallback(hiddenCancel, "ACTION", CFindInFilesDialog_btnCancel_cb);
    setHandleName("FindFiles_btnHiddenCANCEL", hiddenCancel);
    iup::Ihandle* buttonRow = iup::Hbox(hiddenCancel, createDlgButtons("40x16", "c"));

    iup::Ihandle* box = iup::Vbox(findRow, replaceRow, options, scopeRow, buttonRow);
    iup::SetAttributes(box, "ALIGNMENT=ACENTER,MARGIN=5x5,GAP=0,EXPANDCHILDREN=YES");
    iup::Append(_dlg, box);
    // Last, because it colours the combos and buttons made above.
    changeColor();
}

std::string CFindInFilesDialog::show(int x, int y)
{
    iup::ShowXY(_dlg, x, y);
    return {};
}

void CFindInFilesDialog::showFind(const std::string& text)
{
    // With nothing selected the combo keeps the text of the previous search.
    if (!text.empty()) iup::SetAttribute(listFind_, "VALUE", text);
    iup::Show(_dlg);
}

void CFindInFilesDialog::setTitle(const std::string& title)
{
    iup::SetAttribute(_dlg, "TITLE", title);
}

void CFindInFilesDialog::changeColor()
{
    const ColorSettings& c = settings.colorSettings;
    iup::SetAttribute(_dlg, "FGCOLOR", c.dlgFore);
    iup::SetAttribute(_dlg, "BGCOLOR", c.dlgBack);
    for (iup::Ihandle* list : {listFind_, listReplace_}) {
        iup::SetAttribute(list, "FGCOLOR", c.txtFore);
        iup::SetAttribute(list, "BGCOLOR", c.txtBack);
    }
    // A null value removes the button's own highlight colour, so the toolkit's default applies.
    iup::SetAttribute(btnCANCEL, "HLCOLOR", nullptr);
    for (iup::Ihandle* b : buttons_)
        iup::SetAttribute(b, "HLCOLOR", nullptr);
}

// ---- the files of a scope and the run over them ------------------------------------------

std::vector<SearchFile> searchScopeFiles(SearchScope scope, bool& noProject)
{
    noProject = false;
    std::vector<SearchFile> files;
    if (scope == SearchScope::document) {
        // With no active document the list stays empty and noProject stays false, so the run
        // simply reports 0 results.
        if (CScintilla* doc = getActiveDocument()) files.push_back({doc->getFullPath(), {}});
        return files;
    }
    if (scope == SearchScope::allDocuments) {
        // The empty project folder makes searchFiles skip its folder check for these entries.
        for (const auto& [key, doc] : openDocuments)
            files.push_back({doc->getFullPath(), {}});
        return files;
    }

    // Points into projectTable, so the table must not change before the loops below are done.
    std::vector<const PROJECT*> projects;
    if (scope == SearchScope::project) {
        const std::string folder = getActiveProjectDir(false);
        if (folder.empty()) {
            noProject = true;
            return files;
        }
        auto it = projectTable.find(folder);
        // A selected folder that is not in the table gives an empty list, but not noProject.
        if (it != projectTable.end()) projects.push_back(&it->second);
    } else {
        if (projectTable.empty()) {
            noProject = true;
            return files;
        }
        for (const auto& [dir, project] : projectTable)
            projects.push_back(&project);
    }

    // An open document stands for its file under any spelling, so its
    // unsaved text is what is searched and changed.
    std::map<std::string, std::string> documents;
    // Untitled documents are left out, since no project file can correspond to them. If two
    // documents share a key, emplace keeps the first.
    for (const auto& [key, doc] : openDocuments)
        if (!isUntitled(doc->getFullPath()))
            documents.emplace(fileKey(doc->getFullPath()), doc->getFullPath());
    // One set for all projects: a file listed by two of them is kept once, with the folder of the
    // first, and that folder is the one searchFiles checks on a replace. Within a project,
    // "/p/a.d" in the sources and "/p/x/../a.d" in the includes normally share a key, so the
    // second is skipped.
    std::set<std::string> seen;
    for (const PROJECT* p : projects)
        for (const auto* list : {&p->sources, &p->includes})
            for (const std::string& path : *list) {
                const std::string key = fileKey(path);
                if (!seen.insert(key).second) continue;
                auto doc = documents.find(key);
                files.push_back({doc == documents.end() ? path : doc->second, p->dir});
            }
    return files;
}

int searchFiles(const std::vector<SearchFile>& files, const std::string& find,
                const std::string& replace, int flags, int action)
{
    int total = 0;
    for (const SearchFile& f : files) {
        // Only a replace is held to the project folder; find, count and mark go through for files
        // elsewhere. A file open as a document is exempt too, as are the document scopes with
        // their empty projectDir. isInside compares resolved paths, so a link inside the project
        // that leads out of it counts as outside.
        if (action == 1 && !f.projectDir.empty() &&
            openDocuments.find(documentKey(f.path)) == openDocuments.end() &&
            !isInside(f.path, f.projectDir)) {
            printSearch("Not replaced in " + f.path + ": outside the project folder " +
                        f.projectDir);
            continue;
        }
        // Caught per file, so a file that throws adds nothing to the total while the counts of the
        // earlier files stay.
        try {
            total += findInFile(f.path, find, replace, flags, action);
        } catch (const std::exception& e) {
            printSearch("Not replaced in " + f.path + ": " + e.what());
        }
    }
    return total;
}

// ---- callbacks ---------------------------------------------------------------------------

int CFindInFilesDialog_btnCancel_cb(iup::Ihandle* ih)
{
    // Also serves as CLOSE_CB and as the hidden Esc button's action, so all three ways out leave
    // the window ready for the next showFind.
    iup::Hide(iup::GetDialog(ih));
    return iup::DEFAULT;
}

int CFindInFilesDialog_listFind_cb(iup::Ihandle* ih, int key)
{
    // Passes the Find button rather than the combo, because the action is worked out from the
    // handle.
    if (key == iup::K_CR) CFindInFilesDialog_action_cb(child(ih, "btn_Find"));
    return iup::DEFAULT;
}

int CFindInFilesDialog_toggleScope_cb(iup::Ihandle* ih, int state)
{
    // A change of scope also reports the toggle going off, with state 0. Acting on that one too
    // could set the Mark button from the scope just left.
    if (state != 1) return iup::DEFAULT;
    const std::string name = iup::GetAttribute(ih, "NAME");
    const bool projects = name == "toggle_Project" || name == "toggle_AllProjects";
    iup::SetAttribute(child(ih, "btn_Mark"), "ACTIVE", projects ? "NO" : "YES");
    return iup::DEFAULT;
}

int CFindInFilesDialog_action_cb(iup::Ihandle* ih)
{
    // Mark is the fallback: the loop tests the first three buttons, so a handle that matches none
    // of them runs as action 3.
    int action = 3;
    for (int i = 0; i < 3; ++i)
        if (ih == child(ih, kButtonNames[i])) action = i;

    iup::Ihandle* findList = child(ih, "CFindInFilesDialog-list_Find");
    iup::Ihandle* replaceList = child(ih, "CFindInFilesDialog-list_Replace");
    const std::string replace = iup::GetAttribute(replaceList, "VALUE");
    const std::string find = iup::GetAttribute(findList, "VALUE");
    // Nothing to search for: leaves before the history or the search pane is touched.
    if (find.empty()) return iup::DEFAULT;
    // Stored ahead of the replace warning, so the find text is remembered even if the user cancels
    // there.
    addListHistory(findList, find, kHistory);
    printSearch(kHeaders[action], true);

    const SearchScope scope = chosenScope(ih);
    // Bits that combine: both toggles on gives 2 + 4 = 6, neither gives 0.
    int flags = 0;
    if (isOn(child(ih, "toggle_WholeWord"))) flags |= 2;
    if (isOn(child(ih, "toggle_CaseSensitive"))) flags |= 4;

    if (action == 1) {
        iup::Ihandle* dlg = iup::GetDialog(ih);
        // The window is hidden while the warning is up and comes back whichever button is pressed.
        iup::SetAttribute(dlg, "VISIBLE", "NO");
        iup::Ihandle* box = iup::MessageDlg();
        iup::SetAttributes(box, "DIALOGTYPE=WARNING,BUTTONS=OKCANCEL");
        iup::SetAttribute(box, "TITLE", caption("findreplacefiles"));
        iup::SetAttribute(box, "VALUE", caption("cantundo"));
        iup::Popup(box, iup::CURRENT, iup::CURRENT);
        const int button = iup::GetInt(box, "BUTTONRESPONSE");
        iup::Destroy(box);
        iup::SetAttribute(dlg, "VISIBLE", "YES");
        // 1 is the OK button; any other answer returns before a file list is made, so no file is
        // changed.
        if (button != 1) return iup::DEFAULT;
        // An empty replacement is allowed and still runs; it is just not added to the history.
        if (!replace.empty()) addListHistory(replaceList, replace, kHistory);
    }

    bool noProject = false;
    const std::vector<SearchFile> files = searchScopeFiles(scope, noProject);
    int total = 0;
    // noProject is set only for the two project scopes, so the message below has just those two
    // cases to tell apart.
    if (noProject) {
        // Turns the message window on if it is off, so that the reason can be seen.
        if (messageWindowMenuItem && isOff(iup::GetAttribute(messageWindowMenuItem, "VALUE")))
            toggleMessageWindow(messageWindowMenuItem);
        addListHistory(findList, find, kHistory);
        printSearch(std::string("\nTotal found 0 Results.\n") +
                    (scope == SearchScope::project ? "No Active Project Be Selected.\n"
                                                   : "No Any Project Be Selected.\n"));
    } else {
        total = searchFiles(files, find, replace, flags, action);
        if (mainMessagePanel) mainMessagePanel->markSearchLines();
        addListHistory(findList, find, kHistory);
        printSearch("\nTotal found " + std::to_string(total) + " Results.");
    }
    // Positions count from 0, so this brings the second bottom tab to the front, with or without
    // results.
    if (bottomTabs) iup::SetAttribute(bottomTabs, "VALUEPOS", "1");
    return iup::DEFAULT;
}

// Runs whenever the toolkit reports the window shown, so the combos get their theme again each
// time, not just at creation.
int CFindInFilesDialog_show_cb(iup::Ihandle* ih, int)
{
    iup::Ihandle* findList = child(ih, "CFindInFilesDialog-list_Find");
    iup::Ihandle* replaceList = child(ih, "CFindInFilesDialog-list_Replace");
    if (findList && replaceList) {
        applyComboTheme(findList);
        applyComboTheme(replaceList);
    }
    return iup::DEFAULT;
}

int findReplaceInFiles_cb(iup::Ihandle*)
{
    if (!findInFilesDialog) return iup::DEFAULT;
    std::string selection;
    // With no active document the selection stays empty, and showFind then leaves the combo's text
    // alone.
    if (CScintilla* doc = getActiveDocument())
        selection = iup::GetAttribute(doc->getIupScintilla(), "SELECTEDTEXT");
    findInFilesDialog->showFind(selection);
    return iup::DEFAULT;
}
