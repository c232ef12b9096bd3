#include "scintilla.h"

#include "actionManager.h"
#include "global.h"
#include "project.h"
#include "toolkit/iup.h"
#include "tools.h"

#include "platform/paths.h"

#include <filesystem>

std::map<std::string, std::unique_ptr<CScintilla>> openDocuments;
iup::Ihandle* mainDocumentTabs = nullptr;
iup::Ihandle* subDocumentTabs = nullptr;
iup::Ihandle* activeDocumentTabs = nullptr;

CScintilla::CScintilla(iup::Ihandle* tabs, const std::string& fullPath, const std::string& text)
    : fullPath_(fullPath), title_(std::filesystem::path(fullPath).filename().string())
{
    sci_ = iup::MultiLine();
    // Without the editor's save path a change could not reach the file, so
    // the text is shown read-only.
    iup::SetAttribute(sci_, "READONLY", "YES");
    iup::SetAttribute(sci_, "EXPAND", "YES");
    iup::SetAttribute(sci_, "TABTITLE", title_);
    iup::SetAttribute(sci_, "VALUE", text);
    iup::Append(tabs, sci_);
    iup::Map(sci_);
    iup::Refresh(tabs);
}

CScintilla::~CScintilla()
{
    iup::Destroy(sci_);
}

void CScintilla::setText(const std::string& text)
{
    iup::SetAttribute(sci_, "VALUE", text);
}

std::string CScintilla::getText()
{
    return iup::GetAttribute(sci_, "VALUE");
}

std::string documentKey(const std::string& fullPath)
{
    return normalizeSlashPath(fullPath);
}

namespace {

iup::Ihandle* createTabs(const char* name)
{
    iup::Ihandle* tabs = iup::FlatTabs();
    iup::SetAttribute(tabs, "NAME", name);
    iup::SetAttribute(tabs, "EXPAND", "YES");
    return tabs;
}

// The document area's zbox holds the main container as its page 1.
void showDocumentPage(int page)
{
    if (iup::Ihandle* zbox = iup::GetParent(mainDocumentTabs))
        if (iup::GetClassName(zbox) == "zbox") iup::SetInt(zbox, "VALUEPOS", page);
}

} // namespace

iup::Ihandle* createMainDocumentTabs()
{
    mainDocumentTabs = createTabs("KESTRUNE_MAIN_TABS");
    activeDocumentTabs = mainDocumentTabs;
    return mainDocumentTabs;
}

iup::Ihandle* createSubDocumentTabs()
{
    subDocumentTabs = createTabs("KESTRUNE_SUB_TABS");
    return subDocumentTabs;
}

CScintilla* documentOfControl(iup::Ihandle* control)
{
    if (!control) return nullptr;
    for (auto& [key, doc] : openDocuments)
        if (doc->getIupScintilla() == control) return doc.get();
    return nullptr;
}

bool openFile(const std::string& fullPath, int /*line*/)
{
    std::string path = platform::absolutePath(fullPath);
    std::string key = documentKey(path);
    if (auto it = openDocuments.find(key); it != openDocuments.end()) {
        iup::Ihandle* sci = it->second->getIupScintilla();
        iup::Ihandle* tabs = iup::GetParent(sci);
        selectDocumentTab(tabs, iup::GetChildPos(tabs, sci));
        return true;
    }
    try {
        EncodingKind encoding = encoding::Default;
        bool withBOM = false;
        auto text = readFile(path, encoding, withBOM);
        if (!text) return false;
        if (!activeDocumentTabs) activeDocumentTabs = mainDocumentTabs;
        auto doc = std::make_unique<CScintilla>(activeDocumentTabs, documentKey(path), *text);
        iup::SetInt(activeDocumentTabs, "VALUEPOS", iup::GetChildCount(activeDocumentTabs) - 1);
        openDocuments[key] = std::move(doc);
        showDocumentPage(1);
        return true;
    } catch (const std::exception& e) {
        iup::Message("Bug", (std::string("openFile() Error:\n") + e.what()).c_str());
        return false;
    }
}

void selectDocumentTab(iup::Ihandle* tabs, int pos)
{
    if (!tabs || pos < 0 || pos >= iup::GetChildCount(tabs)) return;
    iup::SetInt(tabs, "VALUEPOS", pos);
    activeDocumentTabs = tabs;
}

int closeAllDocuments(iup::Ihandle* tabs)
{
    if (!tabs) tabs = activeDocumentTabs;
    if (!tabs) return 0;
    // The shown texts cannot be edited, so nothing here is ever modified
    // and nothing needs a save question.
    for (auto it = openDocuments.begin(); it != openDocuments.end();) {
        if (iup::GetParent(it->second->getIupScintilla()) == tabs)
            it = openDocuments.erase(it);
        else
            ++it;
    }
    if (iup::GetChildCount(mainDocumentTabs) == 0 && iup::GetChildCount(subDocumentTabs) == 0)
        showDocumentPage(0);
    return 0;
}

std::string getActiveProjectDir(bool /*fromDocument*/)
{
    return {};
}

bool findCustomCompiler(std::string& options, std::string& compiler)
{
    const std::string& selected = settings.currentCustomCompilerOption;
    if (selected.empty()) return false;
    static const std::string separator = "%::% ";
    for (const auto& set : settings.customCompilerOptions) {
        std::size_t last = set.rfind(separator);
        if (last == std::string::npos || set.substr(last + separator.size()) != selected) continue;
        std::size_t first = set.find(separator);
        if (first != last) {
            options = set.substr(first + separator.size(), last - first - separator.size());
            compiler = set.substr(0, first);
        } else {
            options = set.substr(0, last);
        }
        return true;
    }
    return false;
}
