/*
 * Opens, saves and closes editor documents, keeps the tabs, outline, project tree and status bar
 * in step with them, and runs the user's custom tools. The shared state is openDocuments, which
 * owns the documents under their normalised path, and activeDocumentTabs, the pane that tab
 * positions refer to. Opening and creating put a document into the table first and then select its
 * tab, because the tree lookups go through the table. Closing moves the selection away, takes the
 * entry out of the table and then destroys it. Custom tools gather facts from the active document,
 * turn them into arguments, and start a process or call a loaded plug-in.
 */
#include "actionManager.h"

#include "IDE.h"
#include "dialogs/fileDlg.h"
#include "global.h"
#include "layouts/tabDocument.h"
#include "platform/detached.h"
#include "platform/expect.h"
#include "platform/fileio.h"
#include "platform/process.h"
#include "scintilla.h"
#include "toolkit/iup.h"
#include "toolkit/scintillaCodes.h"
#include "toolkit/scintillaElement.h"
#include "tools.h"
#include "upcalls.h"
#include "windowParts.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <set>
#include <string_view>
#include <sys/stat.h>
#include <system_error>

// ---------------------------------------------------------------------------
// Document actions

namespace {

namespace fs = std::filesystem;

// Gives whichever of the two panes has the control as a direct child, or null for a null control
// or one that sits elsewhere. Callers treat null as "no tab to select".
iup::Ihandle* containerOf(iup::Ihandle* control)
{
    for (iup::Ihandle* tabs : {mainDocumentTabs, subDocumentTabs})
        if (tabs && control && iup::GetChildPos(tabs, control) >= 0) return tabs;
    return nullptr;
}

void clearProjectMarks()
{
    if (projectTree)
        if (iup::Ihandle* tree = projectTree->getTreeHandle())
            iup::SetAttribute(tree, "MARK", "CLEARALL");
}

void showCaretLine(iup::Ihandle* sci, int line)
{
    iup::SetAttributeId(sci, "ENSUREVISIBLE", line - 1, "ENFORCEPOLICY");
    iup::SetAttribute(sci, "CARET", std::to_string(line - 1) + ",0");
}

// Besides the toolkit focus, Scintilla's own focus flag is set, which governs whether it draws
// itself as focused.
void focusEditor(iup::Ihandle* sci)
{
    iup::SetFocus(sci);
    iup::ScintillaSendMessage(sci, Sci::SCI_SETFOCUS, 1);
}

// Takes the document out of openDocuments, then destroys it: its destructor
// never runs while the table is being changed.
void destroyDocument(CScintilla* doc)
{
    // Matches by address, so a pointer that is not in the table is ignored. The loop must return
    // after extract, as the iterator no longer belongs to the table.
    for (auto it = openDocuments.begin(); it != openDocuments.end(); ++it) {
        if (it->second.get() != doc) continue;
        auto node = openDocuments.extract(it);
        // The document dies here, with its entry already out of the table, so code reached from
        // its destructor can look into openDocuments and will not find it.
        node.mapped().reset();
        return;
    }
}

// The open document of a key, or null; a snapshot entry may have gone.
CScintilla* stillOpen(const std::string& key, const CScintilla* doc)
{
    // The passed pointer is compared but not dereferenced, so it may point to a document already
    // destroyed. Both key and address have to match.
    auto it = openDocuments.find(key);
    return it != openDocuments.end() && it->second.get() == doc ? it->second.get() : nullptr;
}

// The documents of a container (null: all), in the table's order.
std::vector<std::pair<std::string, CScintilla*>> snapshot(iup::Ihandle* tabs)
{
    // The pointers own nothing. After a step that can close documents, such as a Save As, pass
    // each entry through stillOpen before using it.
    std::vector<std::pair<std::string, CScintilla*>> docs;
    for (auto& [key, doc] : openDocuments)
        if (doc && (!tabs || iup::GetParent(doc->getIupScintilla()) == tabs))
            docs.emplace_back(key, doc.get());
    return docs;
}

// The tab before the current one becomes current (the second for the first).
void moveSelection()
{
    if (!activeDocumentTabs) return;
    // Position 3 gives 2, and position 0 gives 1. With a single tab, position 1 holds no document,
    // and selectDocumentTab then does nothing.
    const int p = iup::GetInt(activeDocumentTabs, "VALUEPOS");
    const int next = p <= 0 ? 1 : p - 1;
    iup::SetInt(activeDocumentTabs, "VALUEPOS", next);
    selectDocumentTab(activeDocumentTabs, next);
}

// The pane is activated before its tab is chosen, so that a caller can read the document's
// position from activeDocumentTabs straight afterwards.
void makeCurrent(CScintilla* doc)
{
    iup::Ihandle* sci = doc->getIupScintilla();
    if (iup::Ihandle* tabs = containerOf(sci)) {
        setActiveTabPane(tabs);
        iup::SetAttributeHandle(tabs, "VALUE_HANDLE", sci);
    }
}

// Undoes the page switch of a failed open. It acts only when that call did the switching and no
// document is open; otherwise the page with the tabs has to stay.
void showEmptyPageWhenNothingOpen(bool pageWasShown)
{
    if (pageWasShown && openDocuments.empty() && documentZbox)
        iup::SetInt(documentZbox, "VALUEPOS", 0);
}

bool endsWith(const std::string& s, std::string_view tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The outline and the project tree follow the document; without a project
// node the project label is blanked.
void followDocument(const std::string& path)
{
    // The result also lacks the project bit when the path is not open or there is no tree, so the
    // label is blanked in those cases too.
    if (!(selectInProjectTree(path, kSelectEverywhere) & kSelectProjectNode) && mainStatusBar)
        mainStatusBar->setPrjName(std::string(44, ' '), false);
}

} // namespace

CScintilla* getDocumentByHandle(iup::Ihandle* control)
{
    return documentOfControl(control);
}

// Null when there is no active pane, when no tab is selected (a negative position), or when the
// selected child is no document.
CScintilla* getActiveDocument()
{
    if (!activeDocumentTabs) return nullptr;
    const int pos = iup::GetInt(activeDocumentTabs, "VALUEPOS");
    if (pos < 0) return nullptr;
    return getDocumentByHandle(iup::GetChild(activeDocumentTabs, pos));
}

// A handle that is neither of the two panes is ignored. SHOWLINES is switched on for the active
// pane and off for the other, so the user can see which one commands apply to.
void setActiveTabPane(iup::Ihandle* tabs)
{
    if (tabs != mainDocumentTabs && tabs != subDocumentTabs) return;
    activeDocumentTabs = tabs;
    iup::SetAttribute(mainDocumentTabs, "SHOWLINES", tabs == mainDocumentTabs ? "YES" : "NO");
    iup::SetAttribute(subDocumentTabs, "SHOWLINES", tabs == subDocumentTabs ? "YES" : "NO");
}

int selectDocumentTab(iup::Ihandle* tabs, int pos)
{
    iup::Ihandle* control = tabs ? iup::GetChild(tabs, pos) : nullptr;
    if (CScintilla* doc = getDocumentByHandle(control)) {
        upcall::updateStatusBar(control);
        focusEditor(control);
        // The old marks go before followDocument sets the new one; the other way round, the node
        // just marked would be cleared again.
        clearProjectMarks();
        followDocument(doc->getFullPath());
    }
    return iup::DEFAULT;
}

// Returns the flags of the parts that were updated, or 0 when the path is not open. The outline
// flag says that the outline was told to change, while the project flag says that a node was
// found.
int selectInProjectTree(const std::string& fullPath, int flags)
{
    const std::string key = documentKey(fullPath);
    if (!openDocuments.count(key)) return 0;
    int result = 0;
    if ((flags & kSelectOutlineTree) && outlineView) {
        outlineView->ChangeTree(fullPath);
        result |= kSelectOutlineTree;
    }
    iup::Ihandle* tree = projectTree ? projectTree->getTreeHandle() : nullptr;
    if ((flags & kSelectProjectNode) && tree) {
        const int count = iup::GetInt(tree, "COUNT");
        // Starts at 1, passing over the node with id 0. Both paths are normalised before
        // comparing, so differently spelled separators still match, and the first match ends the
        // search.
        for (int id = 1; id < count; ++id) {
            const std::string data = iup::GetAttributeId(tree, "USERDATA", id);
            if (data.empty() || documentKey(data) != key) continue;
            iup::SetAttributeId(tree, "MARKED", id, "YES");
            iup::SetInt(tree, "VALUE", id);
            if (mainStatusBar) mainStatusBar->setPrjName("", true);
            result |= kSelectProjectNode;
            break;
        }
    }
    return result;
}

void moveAllDocumentTabs(iup::Ihandle* from, iup::Ihandle* to)
{
    if (!from || !to) return;
    // Walking from the last tab to the first while inserting at the front keeps the order: A, B, C
    // go over as C, then B before C, then A before B. It also keeps the remaining positions valid
    // as children leave.
    for (int pos = iup::GetChildCount(from) - 1; pos >= 0; --pos) {
        iup::Ihandle* control = iup::GetChild(from, pos);
        if (!getDocumentByHandle(control)) continue;
        iup::Reparent(control, to, iup::GetChild(to, 0));
        updateDocumentTab(control);
    }
    iup::Refresh(to);
}

namespace {

// The whole text of a write in place that was killed, when the user takes it
// in place of the file's. A copy equal to the file is only outdated.
std::optional<std::string> takeInterruptedSave(const std::string& path)
{
    // An empty path means there is no interrupted save to offer.
    const std::string copy = platform::interruptedSaveCopy(path);
    if (copy.empty()) return std::nullopt;
    try {
        if (platform::readRegularFile(copy) == platform::readRegularFile(path)) {
            ::unlink(copy.c_str());
            return std::nullopt;
        }
    } catch (const std::exception&) {
        // If either file cannot be read, the question is skipped and the caller opens the file as
        // usual.
        return std::nullopt;
    }
    if (messageDialog(caption("quest"),
                      path +
                          "\nA save of this file was interrupted; the text being saved is kept "
                          "whole in\n" +
                          copy +
                          "\nOpen that text in place of the file's? The file changes only when "
                          "the document is saved.",
                      "QUESTION", "YESNO", iup::CENTERPARENT, iup::CENTERPARENT) != 1)
        return std::nullopt;
    // The encoding found in the copy is dropped: the caller keeps the one read from the file
    // itself. The copy stays on disk here, whatever the user answers.
    EncodingKind kind = encoding::UTF8;
    bool withBOM = false;
    return readFile(copy, kind, withBOM);
}

} // namespace

// True when the document is open at the end, whether it was already or has just been read. A line
// below 1 means that no line was asked for, and a remembered caret may then be used.
bool openFile(const std::string& rawPath, int line)
{
    const std::string path = documentKey(rawPath);
    const std::string& key = path;
    // An open document is brought to the front without reading the disk, so its unsaved text is
    // kept.
    if (auto it = openDocuments.find(key); it != openDocuments.end()) {
        iup::Ihandle* sci = it->second->getIupScintilla();
        iup::Ihandle* tabs = containerOf(sci);
        if (!tabs) return false;
        setActiveTabPane(tabs);
        clearProjectMarks();
        iup::SetAttributeHandle(tabs, "VALUE_HANDLE", sci);
        iup::SetFocus(sci);
        if (line >= 1) showCaretLine(sci, line);
        upcall::updateStatusBar(nullptr);
        followDocument(path);
        return true;
    }

    // Remembers whether this call left the empty page, so that each failure path below can return
    // to it.
    bool pageShown = false;
    if (documentZbox && iup::GetInt(documentZbox, "VALUEPOS") == 0) {
        iup::SetInt(documentZbox, "VALUEPOS", 1);
        pageShown = true;
    }
    std::error_code ec;
    // The error_code form does not throw; a path that cannot be examined counts as not existing.
    if (path.empty() || !fs::exists(path, ec)) {
        showEmptyPageWhenNothingOpen(pageShown);
        return false;
    }
    try {
        // An empty file keeps the preset: UTF-8, so that nothing typed into
        // it is lost to the code page on save.
        EncodingKind kind = encoding::UTF8;
        bool withBOM = false;
        // Taken before the read: a change while it reads is noticed at the save.
        const platform::FileStamp stamp = platform::fileStamp(path);
        std::string lossy;
        auto text = readFile(path, kind, withBOM, lossy);
        if (!text) {
            showEmptyPageWhenNothingOpen(pageShown);
            return false;
        }
        const std::optional<std::string> interrupted = takeInterruptedSave(path);
        upcall::outlineDocumentOpened(path, *text);
        auto made = std::make_unique<CScintilla>(path, *text, kind, withBOM, -1);
        made->rememberDiskFile(stamp);
        // Kept as a plain pointer because made is empty after the move into the table. The entry
        // has to be there before followDocument, since selectInProjectTree gives up on a path that
        // is not open.
        CScintilla* doc = made.get();
        openDocuments[key] = std::move(made);
        if (!lossy.empty()) {
            doc->setLossyBytes(lossy);
            if (mainMessagePanel)
                mainMessagePanel->printOutputPanel(
                    path + ": holds " + lossy +
                    ", read as U+FFFD; saving it changes those bytes (" +
                    encodingStatusText(kind, withBOM) + ").");
        }
        iup::Ihandle* sci = doc->getIupScintilla();
        if (interrupted) {
            // An edit, so that the document is modified and the file changes only when saved.
            iup::ScintillaSendMessage(sci, Sci::SCI_SETTARGETRANGE, 0,
                                      iup::ScintillaSendMessage(sci, Sci::SCI_GETLENGTH));
            // The length goes along with the text, so Scintilla does not stop at a zero byte
            // inside it.
            iup::ScintillaSendMessage(sci, Sci::SCI_REPLACETARGET, interrupted->size(),
                                      reinterpret_cast<std::intptr_t>(interrupted->c_str()));
        }
        updateDocumentTab(sci);
        if (iup::GetChildCount(mainDocumentTabs) == 1)
            iup::SetAttribute(mainDocumentTabs, "VISIBLE", "YES");
        clearProjectMarks();
        if (iup::Ihandle* tabs = containerOf(sci))
            iup::SetAttributeHandle(tabs, "VALUE_HANDLE", sci);
        focusEditor(sci);

        auto state = documentViewStates.find(documentStateKey(path));
        if (isOn(settings.SaveDocStatus) && state != documentViewStates.end() &&
            !state->second.empty()) {
            // Fold points exist only once the lexer has run.
            iup::ScintillaSendMessage(sci, Sci::SCI_COLOURISE, 0, -1);
            for (std::size_t i = 1; i < state->second.size(); ++i)
                iup::SetInt(sci, "FOLDTOGGLE", state->second[i]);
            // A requested line wins over the remembered caret. Both come after the folding, so
            // that ENSUREVISIBLE can unfold a block that hides the target line.
            if (line >= 1) {
                showCaretLine(sci, line);
            } else {
                const int caret = state->second.front();
                const long caretLine =
                    iup::ScintillaSendMessage(sci, Sci::SCI_LINEFROMPOSITION, std::max(caret, 0));
                iup::SetAttributeId(sci, "ENSUREVISIBLE", static_cast<int>(caretLine),
                                    "ENFORCEPOLICY");
                iup::SetInt(sci, "CARETPOS", caret);
            }
        } else if (line >= 1) {
            showCaretLine(sci, line);
        }
        followDocument(path);
        upcall::updateStatusBar(nullptr);
        return true;
    } catch (const std::exception& e) {
        const std::string text = std::string("openFile() Error:\n") + e.what();
        iup::Message("Bug", text.c_str());
        // The failure may have come before or after the document entered the table, hence the
        // lookup. Removal comes before the page is restored, because that step checks whether the
        // table is empty.
        if (auto it = openDocuments.find(key); it != openDocuments.end())
            destroyDocument(it->second.get());
        showEmptyPageWhenNothingOpen(pageShown);
        return false;
    }
}

// Creates a document that is not read from disk, and fails when its path is already open. With
// createFile, a titled path that does not exist is first created as an empty file; if that fails,
// the exception leads to the box below and no document is made.
bool newDocument(const std::string& rawPath, EncodingKind encoding, bool withBOM,
                 const std::string& text, bool createFile, int insertPos)
{
    const std::string path = documentKey(rawPath);
    if (openDocuments.count(path)) {
        const std::string message = rawPath + "\n has already exist!";
        iup::Message("Waring!!", message.c_str());
        return false;
    }
    try {
        if (createFile && !isUntitled(path)) {
            std::error_code ec;
            // With a text given, an existing file is left as it is on disk and the new document
            // holds the given text.
            if (fs::exists(path, ec)) {
                // An existing file is never emptied: it opens as it is.
                if (text.empty()) return openFile(path, -1);
            } else {
                platform::writeFileAtomic(path, "");
            }
        }
        auto made = std::make_unique<CScintilla>(path, std::string(), encoding, withBOM, insertPos);
        if (!text.empty()) made->setText(text);
        // Taken after the file may have been created above, so that creating it does not count as
        // a later change on disk. Untitled documents have no file to stamp.
        if (!isUntitled(path)) made->rememberDiskFile(platform::fileStamp(path));
        CScintilla* doc = made.get();
        openDocuments[path] = std::move(made);
        iup::Ihandle* sci = doc->getIupScintilla();
        updateDocumentTab(sci);
        if (iup::GetChildCount(mainDocumentTabs) == 1)
            iup::SetAttribute(mainDocumentTabs, "VISIBLE", "YES");
        if (iup::Ihandle* tabs = containerOf(sci))
            iup::SetAttributeHandle(tabs, "VALUE_HANDLE", sci);
        iup::SetFocus(sci);
        upcall::outlineDocumentCreated(path);
        // The page is switched only once the document exists, so unlike in openFile there is
        // nothing to undo on failure.
        if (documentZbox && iup::GetInt(documentZbox, "VALUEPOS") == 0)
            iup::SetInt(documentZbox, "VALUEPOS", 1);
        upcall::updateStatusBar(nullptr);
        followDocument(path);
        return true;
    } catch (const std::exception& e) {
        const std::string message = std::string("newDocument() Error:\n") + e.what();
        iup::Message("Bug", message.c_str());
        return false;
    }
}

// An unmodified document counts as saved without being written, unless force is set. An untitled
// one goes through Save As, which on success normally replaces it with a new document, so callers
// must not use doc afterwards.
bool saveDocument(CScintilla* doc, bool force)
{
    if (!doc) return false;
    try {
        if (isUntitled(doc->getFullPath())) {
            // Made current first, so that VALUEPOS is this document's position and the replacement
            // tab can take its place.
            makeCurrent(doc);
            return saveDocumentAs(doc, true, true, iup::GetInt(activeDocumentTabs, "VALUEPOS"));
        }
        bool ok = true;
        if (doc->isModified() || force) {
            ok = doc->saveFile();
            if (ok) upcall::outlineDocumentSaved(doc);
        }
        iup::SetFocus(doc->getIupScintilla());
        return ok;
    } catch (...) {
        platform::logCaught("saveDocument");
        return false;
    }
}

// Writes the text under a chosen name. With reopen, a new document is made for that name; with
// closeOld, doc is destroyed and the caller's pointer becomes invalid. Closing a single tab passes
// true and false, while the close walks pass false twice and destroy the document later.
bool saveDocumentAs(CScintilla* doc, bool closeOld, bool reopen, int insertPos)
{
    if (!doc) return false;
    try {
        const std::string filter = caption("basfile") + "|*.d|" + caption("bifile") + "|*.di|" +
                                   caption("allfile") + "|*.*";
        CFileDlg dialog(caption("saveas") + "...", filter, "SAVE", "NO", doc->getFullPath());
        std::string name = dialog.getFileName();
        if (name.empty()) return false;
        name = documentKey(name);
        // The number is the 1-based place in the filter list: 1 is *.d and 2 is *.di. With filter
        // 1, "main" becomes "main.d" and "main.d" stays; with filter 2, "main.d" becomes
        // "main.d.di".
        const std::string used = dialog.getFilterUsed();
        bool extended = false;
        if (used == "1" && !endsWith(name, ".d")) name += ".d", extended = true;
        if (used == "2" && !endsWith(name, ".di")) name += ".di", extended = true;

        // A name that is already open is not written to. The document is saved under its own path
        // instead, which for an untitled one brings up the dialog again.
        if (openDocuments.count(name)) return saveDocument(doc, false);
        // The dialog asked about the name typed, not about the one with the
        // extension added.
        std::error_code ec;
        if (extended && fs::exists(name, ec)) {
            const std::string question = "\"" + name + "\"\n" + caption("existed");
            if (messageDialog(caption("quest"), question, "QUESTION", "YESNO", iup::CENTERPARENT,
                              iup::CENTERPARENT) != 1)
                return false;
        }

        const std::string text = doc->getText();
        if (!mayWriteLacking(name, text, doc->getEncoding(), doc->getBOM())) return false;
        try {
            writeFile(name, text, doc->getEncoding(), doc->getBOM());
        } catch (const std::exception& e) {
            const std::string message = std::string("ERROR\n") + name + "\n" + e.what();
            iup::Message("Scintilla.saveFile", message.c_str());
            return false;
        }
        // Only a written file gets a tab under its name.
        if (reopen) {
            // The old document's pane becomes active first, because saveDocument and
            // saveTabsDocuments take insertPos from that pane.
            if (iup::Ihandle* tabs = containerOf(doc->getIupScintilla())) setActiveTabPane(tabs);
            newDocument(name, doc->getEncoding(), doc->getBOM(), text, false, insertPos);
        }
        // Comes last, since newDocument above still reads the encoding from doc. When the text was
        // reopened, the selection is left alone so that the new tab stays current.
        if (closeOld) closeDocumentNoAsk(doc, reopen);
        return true;
    } catch (...) {
        platform::logCaught("saveDocumentAs");
        return false;
    }
}

// Saves the modified documents of the active pane in two passes. Untitled ones wait for the
// second, because Save As adds and removes tabs and would shift the positions the first loop
// counts by. The result is true even if a save failed or was cancelled.
bool saveTabsDocuments()
{
    iup::Ihandle* tabs = activeDocumentTabs;
    if (!tabs) return true;
    std::vector<std::pair<std::string, CScintilla*>> untitled;
    for (int pos = 0; pos < iup::GetChildCount(tabs); ++pos) {
        CScintilla* doc = getDocumentByHandle(iup::GetChild(tabs, pos));
        if (!doc || !doc->isModified()) continue;
        if (isUntitled(doc->getFullPath()))
            untitled.emplace_back(documentKey(doc->getFullPath()), doc);
        else if (doc->saveFile())
            upcall::outlineDocumentSaved(doc);
    }
    for (auto& [key, doc] : untitled) {
        if (!stillOpen(key, doc)) continue;
        makeCurrent(doc);
        saveDocumentAs(doc, true, true, iup::GetInt(activeDocumentTabs, "VALUEPOS"));
    }
    return true;
}

int saveTabsDocuments_cb(iup::Ihandle*)
{
    saveTabsDocuments();
    return iup::DEFAULT;
}

// 1 is yes, 2 is no and 3 is cancel. Any other response, such as 0, is turned into 3, so an
// unclear answer does not discard text.
int askSaveQuestion(const std::string& fullPath)
{
    iup::Ihandle* box = iup::MessageDlg();
    iup::SetAttributes(box, "DIALOGTYPE=QUESTION,BUTTONDEFAULT=3,BUTTONS=YESNOCANCEL");
    iup::SetAttribute(box, "TITLE", caption("quest"));
    iup::SetAttribute(box, "VALUE", "\"" + fullPath + "\"\n" + caption("bechange"));
    iup::Popup(box, iup::CENTER, iup::CENTER);
    const int answer = iup::GetInt(box, "BUTTONRESPONSE");
    iup::Destroy(box);
    return answer >= 1 && answer <= 3 ? answer : 3;
}

// Closes without asking, so unsaved changes are lost. Unless keepSelection is set, the selection
// moves first, while the old tab still exists; doc is invalid afterwards.
void closeDocumentNoAsk(CScintilla* doc, bool keepSelection)
{
    if (!doc) return;
    if (!keepSelection) moveSelection();
    destroyDocument(doc);
    iup::Refresh(activeDocumentTabs);
    relayoutDocumentTabs();
}

// IGNORE means that the user cancelled or the save did not succeed. DEFAULT is also the answer for
// a path that is not open.
int closeDocument(const std::string& fullPath, int pos)
{
    const std::string key = documentKey(fullPath);
    if (auto it = openDocuments.find(key); it != openDocuments.end()) {
        CScintilla* doc = it->second.get();
        if (doc->isModified()) {
            // Shows the tab the question is about; a negative position leaves the selection as it
            // is.
            if (pos >= 0) iup::SetInt(activeDocumentTabs, "VALUEPOS", pos);
            switch (askSaveQuestion(fullPath)) {
            case 1:
                // Returns at once, because a successful Save As with closeOld has already
                // destroyed the document and the steps below would use it again.
                if (isUntitled(doc->getFullPath()))
                    return saveDocumentAs(doc, true, false, -1) ? iup::DEFAULT : iup::IGNORE;
                // A document whose save failed stays open with its text.
                if (!doc->saveFile()) return iup::IGNORE;
                break;
            case 2:
                break;
            default:
                iup::SetFocus(doc->getIupScintilla());
                return iup::IGNORE;
            }
        }
        moveSelection();
        destroyDocument(doc);
        iup::Refresh(activeDocumentTabs);
        relayoutDocumentTabs();
    }
    updateTabTips();
    return iup::DEFAULT;
}

namespace {

// The close walks: every document of the list is asked about first, and
// only then are the listed ones closed, so Cancel (or a failed save) closes
// nothing. The walk goes over a snapshot: a Save As inside it changes the
// table.
bool askSaveForWalk(const std::vector<std::pair<std::string, CScintilla*>>& docs,
                    iup::Ihandle* tabs, std::vector<std::pair<std::string, CScintilla*>>& close)
{
    // Collects in close the documents that may go: unmodified, saved, or given up by the user. An
    // untitled document whose Save As returns false is left out of the list and the walk goes on.
    // False tells the caller to close nothing.
    for (auto& [key, doc] : docs) {
        if (!stillOpen(key, doc)) continue;
        if (!doc->isModified()) {
            close.emplace_back(key, doc);
            continue;
        }
        iup::SetAttributeHandle(tabs, "VALUE_HANDLE", doc->getIupScintilla());
        switch (askSaveQuestion(doc->getFullPath())) {
        case 1:
            if (isUntitled(doc->getFullPath())) {
                // closeOld is false, so the document survives until destroyListed and the list
                // holds a live pointer.
                if (saveDocumentAs(doc, false, false, -1)) close.emplace_back(key, doc);
            } else {
                if (!doc->saveFile()) return false;
                close.emplace_back(key, doc);
            }
            break;
        case 2:
            close.emplace_back(key, doc);
            break;
        default:
            if (stillOpen(key, doc)) iup::SetFocus(doc->getIupScintilla());
            return false;
        }
    }
    return true;
}

void destroyListed(const std::vector<std::pair<std::string, CScintilla*>>& close)
{
    for (auto& [key, doc] : close)
        if (CScintilla* open = stillOpen(key, doc)) destroyDocument(open);
}

} // namespace

// Closes the documents of one pane, the active one when tabs is null. IGNORE means that nothing
// was closed.
int closeAllDocuments(iup::Ihandle* tabs)
{
    if (!tabs) tabs = activeDocumentTabs;
    if (!tabs) return iup::IGNORE;
    std::vector<std::pair<std::string, CScintilla*>> close;
    if (!askSaveForWalk(snapshot(tabs), tabs, close)) return iup::IGNORE;
    destroyListed(close);
    relayoutDocumentTabs();
    updateTabTips();
    return iup::DEFAULT;
}

int closeOtherDocuments(const std::string& fullPath)
{
    iup::Ihandle* tabs = activeDocumentTabs;
    if (!tabs) return iup::DEFAULT;
    const std::string keep = documentKey(fullPath);
    auto docs = snapshot(tabs);
    // Entries carry normalised keys, so fullPath is normalised too before comparing. The kept
    // document is dropped before the walk, so the user is not asked about it.
    std::erase_if(docs, [&](const auto& entry) { return entry.first == keep; });
    std::vector<std::pair<std::string, CScintilla*>> close;
    if (!askSaveForWalk(docs, tabs, close)) return iup::DEFAULT;
    destroyListed(close);
    updateTabTips();
    return iup::DEFAULT;
}

// ---------------------------------------------------------------------------
// Custom tools

namespace {

// Joins with single spaces and adds no quotes, so a file name containing a space cannot be told
// apart in the result.
std::string joined(const std::vector<std::string>& words)
{
    std::string text;
    for (const std::string& w : words) {
        if (!text.empty()) text += ' ';
        text += w;
    }
    return text;
}

// The word with every placeholder replaced, left to right in one pass.
std::string substitute(const std::string& word, const ToolFacts& f)
{
    const std::string files = joined(f.projectFiles);
    // Longer names first where one begins another (%fdir% before %f%).
    const std::pair<std::string_view, const std::string*> names[] = {
        {"%s%", &f.selection}, {"%fdir%", &f.folder},     {"%fn%", &f.stem},
        {"%f%", &f.fullPath},  {"%pdir%", &f.projectDir}, {"%pn%", &f.projectTarget},
        {"%p%", &files},
    };
    // An inserted value is not scanned again: if the selection is itself "%f%", it stays that way.
    // With the stem /p/a, "-of%fn%.o" becomes "-of/p/a.o". A percent sign that begins no known
    // name is copied as it is.
    std::string out;
    for (std::size_t i = 0; i < word.size();) {
        bool replaced = false;
        if (word[i] == '%')
            for (const auto& [name, value] : names)
                if (word.compare(i, name.size(), name) == 0) {
                    out += *value;
                    i += name.size();
                    replaced = true;
                    break;
                }
        if (!replaced) out += word[i++];
    }
    return out;
}

// Changes only A to Z, so the bytes of UTF-8 characters are untouched and the locale plays no
// part.
std::string lowerAscii(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

void showToolError(const std::string& text)
{
    iup::MessageError(iup::GetHandle("KESTRUNE_MAIN_DIALOG"), text.c_str());
}

// A plug-in stays in pluginTable under its tool's name and is used again by later runs with the
// same path. An empty entry is reported and erased, so that the next run can load it anew.
// Exceptions from loading or running pass to runCustomTool.
void runPlugin(const CustomTool& tool, const std::string& path)
{
    auto it = pluginTable.find(tool.name);
    if (it != pluginTable.end() && !it->second) {
        pluginTable.erase(it);
        showToolError(tool.name + " Is Null");
        return;
    }
    if (it != pluginTable.end() && it->second->getPath() != path) {
        // Another library under the tool's name: the old one goes first.
        retirePlugin(std::move(it->second));
        pluginTable.erase(it);
        it = pluginTable.end();
    }
    if (it == pluginTable.end())
        it = pluginTable.emplace(tool.name, std::make_unique<CPLUGIN>(tool.name, path)).first;
    CPLUGIN* plugin = it->second.get();
    plugin->go();
    collectRetiredPlugins();
}

} // namespace

// Without an active document the facts stay at their defaults, with document false. For an
// untitled one the path fields stay empty, but the selection and the project are still filled in.
ToolFacts activeToolFacts()
{
    ToolFacts f;
    CScintilla* doc = getActiveDocument();
    if (!doc) return f;
    f.document = true;
    f.selection = iup::GetAttribute(doc->getIupScintilla(), "SELECTEDTEXT");
    const std::string path = doc->getFullPath();
    if (!isUntitled(path)) {
        f.fullPath = path;
        // The stem keeps its folder: /p/src/a.d gives the stem /p/src/a and the folder /p/src.
        f.stem = pathWithoutExtension(path);
        const std::size_t slash = path.find_last_of('/');
        f.folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
    }
    if (auto it = projectTable.find(getProjectOfActiveDocument()); it != projectTable.end()) {
        const PROJECT* p = &it->second;
        f.project = true;
        f.projectDir = p->dir;
        // The project's own name stands in when no target name is set.
        f.projectTarget = p->dir + "/" + (p->targetName.empty() ? p->name : p->targetName);
        f.projectFiles = p->sources;
        f.projectFiles.insert(f.projectFiles.end(), p->includes.begin(), p->includes.end());
    }
    return f;
}

// The text is split into words before the placeholders are filled in, so a path with spaces stays
// one argument. Without a document the result is empty, even for words that hold no placeholder.
std::vector<std::string> customToolArguments(const std::string& args, const ToolFacts& facts)
{
    std::vector<std::string> out;
    if (!facts.document) return out;
    for (const platform::Word& w : platform::splitQuotedWords(args)) {
        // Unquoted, %p% gives one argument per project file; in quotes it falls through to
        // substitute and gives one argument with the files joined by spaces.
        if (!w.quoted && w.text == "%p%") {
            for (const std::string& file : facts.projectFiles)
                out.push_back(platform::pathArgument(file));
            continue;
        }
        std::string value = substitute(w.text, facts);
        // An unquoted word that comes out empty, such as %s% with nothing selected, is dropped; a
        // quoted one is kept as an empty argument.
        if (value.empty() && !w.quoted) continue;
        // A word that is a path placeholder alone is a path, never an option.
        static const std::set<std::string_view> paths = {"%f%",    "%fn%", "%fdir%",
                                                         "%pdir%", "%pn%", "%p%"};
        // Tests the word as it was before substitution. "%fdir%" alone qualifies, but "-I%fdir%"
        // does not and keeps its leading dash.
        if (paths.count(w.text)) value = platform::pathArgument(value);
        out.push_back(std::move(value));
    }
    return out;
}

std::vector<std::string> customToolCommand(const CustomTool& tool, const std::string& program,
                                           const std::vector<std::string>& arguments)
{
    std::vector<std::string> command;
    // With the toggle on, the launcher comes first and receives the window's place and size ahead
    // of the program. On a monitor at 1920,0 with offsets 10 and 20 and size 800 by 600, the four
    // values are 1930, 20, 800 and 600.
    if (isOn(tool.toggle)) {
        command = {programDir + "/consoleLauncher", "0"};
        const int id = settings.consoleid;
        // The sign is checked before the cast, which would turn a negative id into a huge index.
        // An id outside the list gives four zeros.
        if (id >= 0 && static_cast<std::size_t>(id) < monitorList.size()) {
            const Monitor& m = monitorList[static_cast<std::size_t>(id)];
            for (int v : {m.x + settings.consolex, m.y + settings.consoley, settings.consolew,
                          settings.consoleh})
                command.push_back(std::to_string(v));
        } else {
            command.insert(command.end(), {"0", "0", "0", "0"});
        }
        command.push_back("1");
    }
    command.push_back(program);
    command.insert(command.end(), arguments.begin(), arguments.end());
    return command;
}

void runCustomTool(const CustomTool& tool)
{
    const std::string program = platform::findProgram(tool.dir);
    if (program.empty()) {
        const std::string text = tool.dir + "\n" + caption("filelost");
        iup::MessageError(nullptr, text.c_str());
        return;
    }
    try {
        // A shared library is loaded into this process as a plug-in, and the tool's arguments are
        // not used for it.
        if (lowerAscii(std::filesystem::path(program).extension().string()) == ".so") {
            runPlugin(tool, program);
            return;
        }
        const auto command =
            customToolCommand(tool, program, customToolArguments(tool.args, activeToolFacts()));
        // A non-zero result is an error number; thrown as an exception, it reaches the same error
        // box as the other failures.
        if (const int e = platform::startDetached(command))
            throw std::system_error(e, std::generic_category(), "cannot start " + command[0]);
    } catch (const std::exception& e) {
        showToolError(e.what());
        // A plug-in that threw is retired and its entry removed, so the next run loads it again
        // instead of calling into one left in an unknown state.
        if (auto it = pluginTable.find(tool.name); it != pluginTable.end()) {
            retirePlugin(std::move(it->second));
            pluginTable.erase(it);
        }
    } catch (...) {
        // Catches what is not derived from std::exception, which a plug-in may throw; there is no
        // message to show, so the box names the tool.
        showToolError(tool.name + ": the plug-in failed");
        if (auto it = pluginTable.find(tool.name); it != pluginTable.end()) {
            retirePlugin(std::move(it->second));
            pluginTable.erase(it);
        }
    }
}

int runCustomToolItem_cb(iup::Ihandle* item)
{
    const std::string title = iup::GetAttribute(item, "TITLE");
    // Cuts the title after its first ". ": "3. build" gives "build", and "3. a. b" gives "a. b". A
    // title without that mark is taken whole.
    const std::size_t dot = title.find(". ");
    const std::string name = dot == std::string::npos ? title : title.substr(dot + 2);
    // Slots 1 to 12 are searched, and the first one with this name and a program set is run. Of
    // two tools with the same name, the lower slot therefore wins.
    for (int n = 1; n <= 12; ++n) {
        const CustomTool& t = settings.customTools[static_cast<std::size_t>(n)];
        if (t.name == name && !t.dir.empty()) {
            runCustomTool(CustomTool(t)); // a copy: the run may change the table
            break;
        }
    }
    return iup::DEFAULT;
}
