/*
 * Edits the list of manuals on a working copy and opens a chosen manual from the menu. The
 * constructor copies settings.manualList into working_ and lists the entries that split into name
 * and path; entryOfItem_ links each list item to its place in working_. Each edit changes the
 * working copy and the controls together, and ok() alone writes the copy back and has the menu
 * items rebuilt. The menu callback works on the stored settings and needs no dialog.
 */
#include "dialogs/manualDlg.h"

#include "dialogs/fileDlg.h"
#include "dialogs/singleTextDlg.h"
#include "global.h"
#include "platform/detached.h"
#include "textTools.h"
#include "toolkit/iup.h"
#include "upcalls.h"

#include <filesystem>
#include <system_error>

std::optional<std::pair<std::string, std::string>> splitManualEntry(const std::string& entry)
{
    // Only the first comma divides: "GTK,/doc/a,b.chm" gives "GTK" and "/doc/a,b.chm", while
    // "GTK," gives an empty path.
    const std::size_t comma = entry.find(',');
    if (comma == std::string::npos) return std::nullopt;
    return std::pair{entry.substr(0, comma), entry.substr(comma + 1)};
}

CManualDialog::CManualDialog(int width, int height, const std::string& title, bool resizable,
                             const std::string& parentName)
    : CListEditDialog(width, height, title, resizable, parentName, "icon_fbmanual")
{
    // The layout comes first, since finishLayout and the line after it use the OK button made
    // there.
    createLayout();
    finishLayout(width, height, resizable);
    buttons_[5] = btnOK;
}

void CManualDialog::createLayout()
{
    iup::Ihandle* listFrame =
        createListFrame("listManuals_Handle", std::span(buttons_).first<4>(), "FLAT=YES");

    pathLabel_.assign(" " + caption("manualpath") + ":");
    iup::Ihandle* label = iup::Label(pathLabel_.toCString());
    iup::SetAttribute(label, "ALIGNMENT", "ARIGHT");
    pathText_ = iup::Text();
    iup::SetAttribute(pathText_, "EXPAND", "HORIZONTAL");
    setHandleName("textManualDir", pathText_);
    iup::SetCallback(pathText_, "ACTION", [this](iup::Ihandle*, int, const char* value) {
        return pathEdited(value ? value : "");
    });
    buttons_[4] = imageButton("icon_openfile", "open", "FLAT=YES");
    iup::SetCallback(buttons_[4], "ACTION", [this](iup::Ihandle*) { return open(); });
    iup::Ihandle* pathRow = iup::Hbox(label, pathText_, buttons_[4]);
    iup::SetAttribute(pathRow, "ALIGNMENT", "ACENTER");

    iup::Ihandle* separator = iup::Label(nullptr);
    iup::SetAttribute(separator, "SEPARATOR", "HORIZONTAL");
    iup::Append(_dlg, iup::Vbox(listFrame, pathRow, separator, createDlgButtons("40x12", "oc")));
    // The list is mapped before it is filled, because IUP ignores APPENDITEM on an element that is
    // not mapped.
    iup::Map(_dlg);

    working_ = settings.manualList;
    // Entries that do not split keep their index but get no item: with "A,x", "bad", "B,y" the
    // list shows A and B, and entryOfItem_ becomes 0, 2.
    for (std::size_t i = 0; i < working_.size(); ++i)
        if (auto e = splitManualEntry(working_[i])) {
            iup::SetAttribute(list_, "APPENDITEM", e->first);
            entryOfItem_.push_back(i);
        }
}

void CManualDialog::setPath(int item, const std::string& path)
{
    // The item must be between 1 and the size of entryOfItem_; callers pass selected() only after
    // testing it for 0.
    std::string& entry = working_[entryOfItem_[static_cast<std::size_t>(item - 1)]];
    if (auto e = splitManualEntry(entry)) entry = e->first + "," + path;
}

void CManualDialog::swapEntries(int a, int b)
{
    // The entries change places; entries that are not listed keep theirs.
    std::swap(working_[entryOfItem_[static_cast<std::size_t>(a - 1)]],
              working_[entryOfItem_[static_cast<std::size_t>(b - 1)]]);
}

int CManualDialog::listAction(int item)
{
    // The range test comes before the lookup, as item - 1 is used as an index.
    if (item < 1 || item > static_cast<int>(entryOfItem_.size())) return iup::DEFAULT;
    if (auto e = splitManualEntry(working_[entryOfItem_[static_cast<std::size_t>(item - 1)]]))
        iup::SetAttribute(pathText_, "VALUE", e->second);
    return iup::DEFAULT;
}

int CManualDialog::add()
{
    CSingleTextDialog ask(-1, -1, caption("manual"), caption("name") + ":", "120x", "", false,
                          "KESTRUNE_MAIN_DIALOG", "icon_newfile");
    const std::string name = ask.show(iup::MOUSEPOS, iup::MOUSEPOS);
    // An empty name, as from a cancelled question, adds nothing.
    if (name.empty()) return iup::DEFAULT;
    if (name.find(',') != std::string::npos) {
        // The entry's first comma ends its name.
        iup::MessageError(_dlg, ("\"" + name + "\": a manual's name cannot hold a comma").c_str());
        return iup::DEFAULT;
    }
    iup::SetAttribute(list_, "APPENDITEM", name);
    // The trailing comma makes the entry splittable at once, with an empty path for setPath to
    // fill in later.
    working_.push_back(name + ",");
    entryOfItem_.push_back(working_.size() - 1);
    // Selecting the new item directs the path typed next to this entry.
    iup::SetInt(list_, "VALUE", static_cast<int>(entryOfItem_.size()));
    iup::SetAttribute(pathText_, "VALUE", "");
    return iup::DEFAULT;
}

int CManualDialog::remove()
{
    const int item = selected();
    if (item == 0) return iup::DEFAULT;
    // Read before anything is erased: the number is needed for working_ and again for the
    // renumbering below.
    const std::size_t entry = entryOfItem_[static_cast<std::size_t>(item - 1)];
    iup::SetInt(list_, "REMOVEITEM", item);
    working_.erase(working_.begin() + static_cast<std::ptrdiff_t>(entry));
    entryOfItem_.erase(entryOfItem_.begin() + item - 1);
    // Entries behind the erased one moved down by one. With 0, 2, 3 and item 2 removed, entry 2
    // goes and the remaining 0, 3 become 0, 2.
    for (std::size_t& e : entryOfItem_)
        if (e > entry) --e;
    iup::SetAttribute(pathText_, "VALUE", "");
    // Nothing stays selected, so a path typed now changes no entry.
    iup::SetInt(list_, "VALUE", 0);
    return iup::DEFAULT;
}

int CManualDialog::up()
{
    moveSelected(-1);
    return iup::DEFAULT;
}

int CManualDialog::down()
{
    moveSelected(1);
    return iup::DEFAULT;
}

int CManualDialog::pathEdited(const std::string& value)
{
    // With no item selected, the typed text stays in the field and reaches no entry.
    if (const int item = selected()) setPath(item, trimLine(value));
    return iup::DEFAULT;
}

int CManualDialog::open()
{
    if (entryOfItem_.empty()) return iup::DEFAULT;
    CFileDlg dlg(caption("compilerpath") + "...", "CHM Files|*.chm|" + caption("allfile") + "|*.*",
                 "OPEN");
    const std::string file = dlg.getFileName();
    if (file.empty()) return iup::DEFAULT;
    iup::SetAttribute(pathText_, "VALUE", file);
    // The chosen file is written to the entry here too, since pathEdited serves edits made in the
    // text field.
    if (const int item = selected()) setPath(item, file);
    return iup::DEFAULT;
}

int CManualDialog::ok()
{
    // The whole copy is stored, so entries that were not listed survive an edit of the others.
    settings.manualList = working_;
    upcall::rebuildManualItems();
    return iup::CLOSE;
}

int manual_cb(iup::Ihandle*)
{
    CManualDialog dlg(480, -1, caption("manual"), false, "KESTRUNE_MAIN_DIALOG");
    dlg.show(iup::MOUSEPOS, iup::MOUSEPOS);
    return iup::DEFAULT;
}

int openManualItem_cb(iup::Ihandle* item)
{
    // "#2. GTK" has its ". " at position 2, so the name starts at 4. A title without that mark, or
    // with nothing after it, is taken whole as the name.
    const std::string title = iup::GetAttribute(item, "TITLE");
    const std::size_t dot = title.find(". ");
    const std::string name =
        dot != std::string::npos && dot + 2 < title.size() ? title.substr(dot + 2) : title;
    for (const std::string& entry : settings.manualList) {
        auto e = splitManualEntry(entry);
        if (!e || e->first != name) continue;
        const std::string& path = e->second;
        // The error-code overloads report a missing or unreadable path as a plain false instead of
        // throwing out of the callback.
        std::error_code ec;
        std::string ext = std::filesystem::path(path).extension().string();
        // Folds ASCII letters only, so ".CHM" matches as well.
        for (char& c : ext)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        // The viewer may stay open for long: the IDE does not wait for it.
        if (std::filesystem::is_regular_file(path, ec) && ext == ".chm")
            platform::startDetached({"xdg-open", std::filesystem::absolute(path, ec).string()});
        // The search ends at the first entry of that name, whether or not its file could be
        // opened.
        break;
    }
    return iup::DEFAULT;
}
