/*
 * Runs the toolkit's file dialog modally and turns its raw answer into a list of names with '/'
 * separators. Constructing a CFileDlg already runs the dialog once through rerun, and the getters
 * then read what the latest run left behind. lastFileDlgDir carries the folder of one run to the
 * next, across all CFileDlg objects.
 */
#include "dialogs/fileDlg.h"

#include "toolkit/iup.h"
#include "tools.h"

#include <filesystem>

std::string lastFileDlgDir;

namespace {

namespace fs = std::filesystem;

bool isFolder(const std::string& path)
{
    // The error_code overload makes a failed lookup count as "no folder" instead of throwing.
    std::error_code ec;
    return !path.empty() && fs::is_directory(path, ec);
}

bool exists(const std::string& path)
{
    std::error_code ec;
    return !path.empty() && fs::exists(path, ec);
}

std::string folderOf(const std::string& path)
{
    return fs::path(path).parent_path().string();
}

// Only line ends go: blanks at either end are part of a Linux file name.
std::string stripLineEnds(std::string s)
{
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
        s.pop_back();
    size_t i = 0;
    while (i < s.size() && (s[i] == '\n' || s[i] == '\r'))
        ++i;
    return s.substr(i);
}

} // namespace

std::vector<std::string> fileDlgNames(const std::string& rawValue, bool multiple)
{
    const std::string value = stripLineEnds(rawValue);
    if (value.empty()) return {};
    // Without a closing bar the value is one plain name, even when several files were allowed.
    if (!multiple || value.back() != '|') return {normalizeSlashPath(value)};
    std::vector<std::string> pieces;
    size_t start = 0;
    // Each bar closes a piece: "/src|a.d|b.d|" gives "/src", "a.d" and "b.d", and so "/src/a.d"
    // and "/src/b.d". The closing bar checked above guarantees at least one piece, so front() is
    // valid.
    for (size_t bar; (bar = value.find('|', start)) != std::string::npos; start = bar + 1)
        pieces.push_back(value.substr(start, bar - start));
    std::string folder = normalizeSlashPath(pieces.front());
    if (folder.empty() || folder.back() != '/') folder += '/';
    std::vector<std::string> names;
    for (size_t i = 1; i < pieces.size(); ++i)
        if (!pieces[i].empty()) names.push_back(folder + pieces[i]);
    return names;
}

CFileDlg::CFileDlg(const std::string& title, const std::string& filter,
                   const std::string& dialogType, const std::string& multiple,
                   const std::string& path, int executableFilter)
{
    rerun(title, filter, dialogType, multiple, path, executableFilter);
}

std::vector<std::string> CFileDlg::rerun(const std::string& title, const std::string& filter,
                                         const std::string& dialogType, const std::string& multiple,
                                         const std::string& path, int executableFilter)
{
    iup::Ihandle* dlg = iup::FileDlg();
    iup::SetAttribute(dlg, "DIALOGTYPE", dialogType);
    iup::SetAttribute(dlg, "TITLE", title);
    if (isFolder(lastFileDlgDir)) iup::SetAttribute(dlg, "DIRECTORY", lastFileDlgDir);

    const bool many = dialogType == "OPEN" && multiple == "YES";
    // Set after the remembered folder, so an existing path wins over it.
    if ((dialogType == "DIR" || (dialogType == "OPEN" && !many)) && exists(path))
        iup::SetAttribute(dlg, "DIRECTORY", isFolder(path) ? path : folderOf(path));
    if (many) iup::SetAttribute(dlg, "MULTIPLEFILES", "YES");
    if (dialogType == "SAVE" && !path.empty()) iup::SetAttribute(dlg, "FILE", path);
    iup::SetAttribute(dlg, "EXTFILTER", filter);
    if (executableFilter > 0) iup::SetInt(dlg, "EXECUTABLEFILTER", executableFilter);

    iup::Popup(dlg, iup::CURRENT, iup::CURRENT);

    // -1 means cancelled; filterUsed then keeps its earlier value.
    if (iup::GetInt(dlg, "STATUS") == -1) {
        filesName.clear();
    } else {
        filterUsed = trimSpace(iup::GetAttribute(dlg, "FILTERUSED"));
        for (auto& name : fileDlgNames(iup::GetAttribute(dlg, "VALUE"), many))
            filesName.push_back(std::move(name));
    }
    // A SAVE name that does not exist yet leaves the remembered folder as it was.
    if (!filesName.empty() && exists(filesName.front()))
        lastFileDlgDir =
            isFolder(filesName.front()) ? filesName.front() : folderOf(filesName.front());
    // Only after STATUS, FILTERUSED and VALUE have been read from it.
    iup::Destroy(dlg);
    return filesName;
}

std::vector<std::string> CFileDlg::getFilesName()
{
    return filesName;
}

std::string CFileDlg::getFileName()
{
    return filesName.empty() ? std::string() : filesName.front();
}

std::string CFileDlg::getFilterUsed()
{
    return filterUsed;
}
