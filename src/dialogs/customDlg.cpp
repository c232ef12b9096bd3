/*
 * Edits the user's custom tools and lists the loaded plugins, which can be unloaded from here. A
 * tool's position in the list is also its index in working_, and adding, removing and moving must
 * keep the two in step. Edits go into that working copy at once, and ok() alone copies it to the
 * settings, so closing in another way drops them. Unloading a plugin takes effect immediately and
 * is not undone by Cancel.
 */
#include "dialogs/customDlg.h"

#include "dialogs/fileDlg.h"
#include "dialogs/singleTextDlg.h"
#include "textTools.h"
#include "toolkit/iup.h"
#include "upcalls.h"

#include <algorithm>

const char* const kCustomToolArgsTip =
    "Special Parameters:\n%s% = Selected Text\n%f% = Active File Fullpath\n%fn% = Active File "
    "Name\n%fdir% = Active File Dir\n%pn% = Active Prj Name\n%p% = Active Prj Files\n%pdir% = "
    "Active Prj Dir";

namespace {

// Tools are numbered from 1 as list items are, so an array indexed by them needs kTools + 1
// elements; element 0 stays unused here.
constexpr int kTools = 12;
constexpr const char* kColumnButton = "FLAT=YES,CANFOCUS=NO";

// The settings file keeps a tool as fields joined by commas, the name first.
bool acceptableName(iup::Ihandle* parent, const std::string& name)
{
    if (name.find(',') == std::string::npos) return true;
    iup::MessageError(parent, ("\"" + name + "\": a tool's name cannot hold a comma").c_str());
    return false;
}

void colourText(iup::Ihandle* ih)
{
    iup::SetAttribute(ih, "FGCOLOR", settings.colorSettings.txtFore);
    iup::SetAttribute(ih, "BGCOLOR", settings.colorSettings.txtBack);
}

} // namespace

CCustomDialog::CCustomDialog(int width, int height, const std::string& title, bool resizable,
                             const std::string& parentName)
    : CListEditDialog(width, height, title, resizable, parentName, "icon_tools")
{
    // The copy has to be filled before createLayout, which builds the list and the first tool's
    // fields from it.
    for (int n = 1; n <= kTools; ++n)
        working_[n] = settings.customTools[n];
    createLayout();
    finishLayout(width, height, resizable);
    // btnOK exists only after createLayout has called createDlgButtons.
    buttons_[6] = btnOK;
}

void CCustomDialog::createLayout()
{
    iup::Ihandle* listFrame =
        createListFrame("listTools_Handle", std::span(buttons_).first<4>(), kColumnButton);
    colourText(list_);
    iup::SetCallback(list_, "DBLCLICK_CB", [this](iup::Ihandle*, int item, const char* text) {
        return listDoubleClick(item, text ? text : "");
    });

    toolsLabel_.assign(" " + caption("tools") + ":");
    argsLabel_.assign(" " + caption("args") + ":");
    argsTip_.assign(kCustomToolArgsTip);
    auto label = [](const IupString& text) {
        iup::Ihandle* l = iup::Label(text.toCString());
        iup::SetAttribute(l, "SIZE", "54x16");
        return l;
    };
    auto text = [this](const char* handle) {
        iup::Ihandle* t = iup::Text();
        iup::SetAttribute(t, "EXPAND", "HORIZONTAL");
        colourText(t);
        setHandleName(handle, t);
        // The toolkit calls ACTION before the field takes the change, so the handler works with
        // the passed new text; reading VALUE there would give the old one.
        iup::SetCallback(t, "ACTION", [this](iup::Ihandle* ih, int, const char* value) {
            return textEdited(ih, value ? value : "");
        });
        return t;
    };
    dirText_ = text("textToolsDir");
    argsText_ = text("textToolsArgs");
    buttons_[4] = imageButton("icon_openfile", "open", kColumnButton);
    // Takes back the CANFOCUS=NO that kColumnButton brought, so this button can be reached from
    // the keyboard.
    iup::SetAttribute(buttons_[4], "CANFOCUS", nullptr);
    iup::SetCallback(buttons_[4], "ACTION", [this](iup::Ihandle*) { return open(); });
    iup::Ihandle* dirRow = iup::Hbox(label(toolsLabel_), dirText_, buttons_[4]);
    iup::SetAttribute(dirRow, "ALIGNMENT", "ACENTER");
    iup::Ihandle* argsName = label(argsLabel_);
    iup::SetAttribute(argsName, "TIP", argsTip_.toCString());
    iup::Ihandle* argsRow = iup::Hbox(argsName, argsText_);
    iup::SetAttribute(argsRow, "ALIGNMENT", "ACENTER");
    console_ = iup::FlatToggle(caption("consoleexe").c_str());
    setHandleName("toggleUseConsole", console_);
    // The toolkit's flat toggle reports a change through FLAT_ACTION.
    iup::SetCallback(console_, "FLAT_ACTION",
                     [this](iup::Ihandle*, int) { return consoleChanged(); });
    iup::Ihandle* fields = iup::Vbox(dirRow, argsRow, console_);

    iup::Ihandle* separator = iup::Label(nullptr);
    iup::SetAttribute(separator, "SEPARATOR", "HORIZONTAL");
    iup::Ihandle* buttonRow = createDlgButtons("40x12", "oc");

    tree_ = iup::Tree();
    // Without an automatic root the tree starts empty, which addPluginNode relies on when it adds
    // the first leaf after node -1.
    iup::SetAttribute(tree_, "ADDROOT", "NO");
    colourText(tree_);
    setHandleName("treePluginStatus_Handle", tree_);
    buttons_[5] = iup::FlatButton(caption("unload").c_str());
    iup::SetAttribute(buttons_[5], "SIZE", "40x12");
    iup::SetAttribute(buttons_[5], "HLCOLOR", nullptr);
    iup::SetCallback(buttons_[5], "FLAT_ACTION", [this](iup::Ihandle*) { return unload(); });
    iup::Ihandle* plugins = iup::Frame(iup::Vbox(tree_, iup::Hbox(iup::Fill(), buttons_[5])));
    iup::SetAttribute(plugins, "TITLE", caption("pluginstatus"));

    iup::Append(_dlg, iup::Vbox(listFrame, fields, separator, buttonRow, plugins));
    // The list and the tree accept new items only once they are mapped, so the filling below has
    // to follow this call.
    iup::Map(_dlg);

    for (const auto& [name, plugin] : pluginTable)
        if (plugin) addPluginNode(name, plugin->getPath());
    // Stops at the first nameless record so that list positions equal indexes: with names in 1, 2
    // and 4, only the first two are listed.
    for (int n = 1; n <= kTools && !working_[n].name.empty(); ++n)
        iup::SetAttribute(list_, "APPENDITEM", working_[n].name);
    if (count() > 0) {
        iup::SetAttribute(list_, "VALUE", "1");
        // The console toggle too: a toggle left OFF beside a console tool
        // would tell the user wrong.
        showPosition(1);
    }
}

void CCustomDialog::addPluginNode(const std::string& name, const std::string& path)
{
    const int nodes = iup::GetInt(tree_, "COUNT");
    // A leaf is inserted after the node given by id. With three nodes, 0 to 2, the reference is 2
    // and the new leaf becomes node 3. The path stored with it lets remove() and unload() tell
    // plugins of the same name apart.
    iup::SetAttributeId(tree_, "ADDLEAF", nodes > 0 ? nodes - 1 : -1, name);
    iup::SetAttributeId(tree_, "USERDATA", iup::GetInt(tree_, "LASTADDNODE"), path);
}

void CCustomDialog::showPosition(int pos)
{
    const CustomTool empty;
    // A position outside 1 to kTools shows an empty tool; remove() passes 0 to clear the fields
    // once the list is empty.
    const CustomTool& t = pos >= 1 && pos <= kTools ? working_[pos] : empty;
    iup::SetAttribute(dirText_, "VALUE", t.dir);
    iup::SetAttribute(argsText_, "VALUE", t.args);
    iup::SetAttribute(console_, "VALUE", onOff(isOn(t.toggle)));
}

int CCustomDialog::listAction(int item)
{
    if (item >= 1 && item <= kTools && !working_[item].name.empty()) showPosition(item);
    return iup::DEFAULT;
}

int CCustomDialog::listDoubleClick(int item, const std::string& text)
{
    if (item < 1 || item > kTools) return iup::DEFAULT;
    const int x = iup::GetInt(list_, "SCREENPOSITION") + 30;
    CSingleTextInput input(200, -1, text, "255 255 204", 220, 1);
    const std::optional<std::string> name = input.show(x, iup::MOUSEPOS);
    // No result, an empty text or a name with a comma leaves both the list item and the record as
    // they were.
    if (name && !name->empty() && acceptableName(list_, *name)) {
        iup::SetAttributeId(list_, "", item, *name);
        working_[item].name = *name;
        iup::SetInt(list_, "VALUE", item);
    }
    return iup::DEFAULT;
}

int CCustomDialog::add()
{
    // This limit also keeps the index used below inside the array, whose last tool is kTools.
    if (count() >= kTools) {
        iup::MessageError(list_, caption("onlytools").c_str());
        return iup::DEFAULT;
    }
    const int x = iup::GetInt(list_, "SCREENPOSITION");
    CSingleTextDialog ask(-1, -1, caption("setcustomtool"), caption("tools") + ":", "120x", "",
                          false, "KESTRUNE_MAIN_DIALOG", "icon_newfile");
    const std::string name = ask.show(x, iup::MOUSEPOS);
    if (!name.empty() && acceptableName(list_, name)) {
        iup::SetAttribute(list_, "APPENDITEM", name);
        // Counted after the append, so it is the new item's own position: with two tools listed
        // before, it gives 3.
        const int pos = count();
        // A position past the listed tools may still hold a hand-edited
        // record; the new tool starts from nothing.
        working_[pos] = CustomTool();
        working_[pos].name = name;
        iup::SetInt(list_, "VALUE", pos);
        showPosition(pos);
    }
    iup::SetFocus(list_);
    return iup::DEFAULT;
}

int CCustomDialog::remove()
{
    const int pos = selected();
    if (pos == 0) return iup::DEFAULT;
    const std::string name = iup::GetAttributeId(list_, "", pos);
    const std::string path = iup::GetAttribute(dirText_, "VALUE");
    // The tool counts as a running plugin only if both its name and the path in the field match.
    // Answering no keeps the plugin loaded, yet the tool is still removed from the list.
    auto it = pluginTable.find(name);
    if (it != pluginTable.end() && it->second && it->second->getPath() == path &&
        messageDialog(caption("alarm"), caption("pluginrunningunload"), "QUESTION", "YESNO",
                      iup::MOUSEPOS, iup::MOUSEPOS) == 1) {
        for (int id = 0; id < iup::GetInt(tree_, "COUNT"); ++id)
            if (iup::GetAttributeId(tree_, "TITLE", id) == name &&
                iup::GetAttributeId(tree_, "USERDATA", id) == path) {
                iup::SetAttributeId(tree_, "DELNODE", id, "SELECTED");
                // Deleting a node renumbers those after it, so the search must not go on with the
                // old ids.
                break;
            }
        retirePlugin(std::move(it->second));
        pluginTable.erase(it);
    }
    iup::SetInt(list_, "REMOVEITEM", pos);

    const int left = count();
    if (left == 0) {
        // Clears the whole array, including records behind a gap that were never listed and would
        // otherwise be stored by ok().
        for (int n = 1; n <= kTools; ++n)
            working_[n] = CustomTool();
        showPosition(0);
        return iup::DEFAULT;
    }
    // Closes the gap to match the list: removing tool 2 moves records 3 to 12 down to 2 to 11, and
    // the last one is then emptied.
    for (int n = pos; n < kTools; ++n)
        working_[n] = working_[n + 1];
    working_[kTools] = CustomTool();
    // The selection stays at the same position, now the next tool, or falls back to the new last
    // one: removing 5 of 5 leaves 4, so item 4 is selected.
    const int now = std::min(pos, left);
    iup::SetInt(list_, "VALUE", now);
    showPosition(now);
    iup::SetFocus(list_);
    return iup::DEFAULT;
}

int CCustomDialog::up()
{
    if (moveSelected(-1)) iup::SetFocus(list_);
    return iup::DEFAULT;
}

int CCustomDialog::down()
{
    if (moveSelected(1)) iup::SetFocus(list_);
    return iup::DEFAULT;
}

void CCustomDialog::swapEntries(int a, int b)
{
    // Exchanges whole records, so a tool's path, arguments and console flag travel with its name.
    std::swap(working_[a], working_[b]);
}

int CCustomDialog::textEdited(iup::Ihandle* text, const std::string& value)
{
    const int pos = selected();
    // Without a selected tool there is no record to write to, and the typed text stays in the
    // field only.
    if (pos == 0) return iup::DEFAULT;
    (text == dirText_ ? working_[pos].dir : working_[pos].args) = trimLine(value);
    return iup::DEFAULT;
}

int CCustomDialog::open()
{
    CFileDlg dlg(caption("compilerpath") + "...", caption("allfile") + "|*.*", "OPEN");
    const std::string file = dlg.getFileName();
    // An empty name means no file was chosen; the field and the record keep their old path.
    if (file.empty()) return iup::DEFAULT;
    iup::SetAttribute(dirText_, "VALUE", file);
    if (const int pos = selected()) working_[pos].dir = file;
    return iup::DEFAULT;
}

int CCustomDialog::consoleChanged()
{
    if (const int pos = selected())
        working_[pos].toggle = onOff(isOn(iup::GetAttribute(console_, "VALUE")));
    return iup::DEFAULT;
}

int CCustomDialog::unload()
{
    const int id = iup::GetInt(tree_, "VALUE");
    // The count is checked as well because an empty tree can still yield 0 as its selected id.
    if (id < 0 || iup::GetInt(tree_, "COUNT") == 0) return iup::DEFAULT;
    const std::string name = iup::GetAttributeId(tree_, "TITLE", id);
    const std::string path = iup::GetAttributeId(tree_, "USERDATA", id);
    auto it = pluginTable.find(name);
    if (it == pluginTable.end()) return iup::DEFAULT;
    // A differing path means that the name now belongs to another plugin than the one this node
    // was made for, so nothing is unloaded.
    if (it->second && it->second->getPath() != path) return iup::DEFAULT;
    iup::SetAttributeId(tree_, "DELNODE", id, "SELECTED");
    retirePlugin(std::move(it->second));
    pluginTable.erase(it);
    return iup::DEFAULT;
}

int CCustomDialog::ok()
{
    // Copies the empty records too, so that removed tools disappear from the settings. The menu
    // items are rebuilt only after all records are in place.
    for (int n = 1; n <= kTools; ++n)
        settings.customTools[n] = working_[n];
    upcall::rebuildCustomToolItems();
    return iup::CLOSE;
}

int customToolSetting_cb(iup::Ihandle*)
{
    // The height of -1 leaves that side to the controls. The dialog object lives on the stack,
    // which suffices because show() returns only after the popup has closed.
    CCustomDialog dlg(480, -1, caption("setcustomtool"), false, "KESTRUNE_MAIN_DIALOG");
    dlg.show(iup::MOUSEPOS, iup::MOUSEPOS);
    return iup::DEFAULT;
}
