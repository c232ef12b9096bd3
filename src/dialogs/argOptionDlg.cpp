/*
 * Runs one dialog in two shapes, chosen by the mode. Mode 0 edits the stored option sets: the
 * list, its buttons and the text fields change argOptionWorkingList, and nothing reaches the
 * settings until apply() copies it there. Other modes ask for compiler, options and arguments:
 * choosing a set just fills the fields, ok() records the histories, and showList hands the texts
 * back. Row n of the list stands for entry n - 1 of the working list, so every change of order or
 * number must be made in both.
 */
#include "dialogs/argOptionDlg.h"

#include "darkmode/darkmode.h"
#include "dialogs/fileDlg.h"
#include "dialogs/listEditDlg.h"
#include "dialogs/searchDlg.h"
#include "dialogs/singleTextDlg.h"
#include "global.h"
#include "tools.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>

// The edited copy of settings.customCompilerOptions, in stored form. createLayout refills it and
// the destructor empties it, so edits that were not applied vanish with the dialog.
std::vector<std::string> argOptionWorkingList;

namespace {

// Writes both separators even when a part is empty. With | for the separator, no compiler, options
// "-g" and name "Debug" give "|-g|Debug", which parseOptionSetEntry splits back into the same
// three parts.
std::string joinEntry(const std::string& compiler, const std::string& options,
                      const std::string& name)
{
    const std::string sep(kOptionSetSeparator);
    return compiler + sep + options + sep + name;
}

// The separator inside a part would split the entry elsewhere on the next read.
bool refuseSeparator(const std::string& text)
{
    // True means the text was rejected and the user has been told; callers store the text only on
    // false.
    if (text.find(kOptionSetSeparator) == std::string::npos) return false;
    messageDialog(caption("alarm"),
                  "\"" + std::string(kOptionSetSeparator) +
                      "\" separates the parts of an option set and cannot be part of one.",
                  "WARNING", "OK", iup::MOUSEPOS, iup::MOUSEPOS);
    return true;
}

// The fixed label size lines up the fields of the rows below each other; the button is optional.
iup::Ihandle* rowOf(const char* captionKey, iup::Ihandle* field, iup::Ihandle* button = nullptr)
{
    iup::Ihandle* label = iup::Label(caption(captionKey).c_str());
    iup::SetAttribute(label, "SIZE", "60x16");
    iup::Ihandle* row = button ? iup::Hbox({label, field, button}) : iup::Hbox({label, field});
    iup::SetAttributes(row, "ALIGNMENT=ACENTER,MARGIN=2x0");
    return row;
}

constexpr const char* kImageButton = "FLAT=YES,CANFOCUS=NO";

// A null field counts as inactive, so callers can pass over fields that the dialog's mode did not
// create.
bool isActive(iup::Ihandle* field)
{
    return field && iup::GetAttribute(field, "ACTIVE") != "NO";
}

// Items are addressed by attributes named "1", "2" and so on, hence the one-based index.
std::string itemText(iup::Ihandle* list, int item)
{
    return iup::GetAttribute(list, std::to_string(item));
}

} // namespace

// Splits at the first and the last separator. With | for the separator, "cc|-g|Debug" gives
// compiler "cc", options "-g" and name "Debug"; "-g|Debug" has no compiler; "Debug" alone is just
// a name. Further separators in between stay inside the options. The parts come back trimmed.
OptionSetEntry parseOptionSetEntry(std::string_view entry)
{
    OptionSetEntry e;
    const std::size_t last = entry.rfind(kOptionSetSeparator);
    if (last == std::string_view::npos) {
        e.name = trimSpace(entry);
        return e;
    }
    e.name = trimSpace(entry.substr(last + kOptionSetSeparator.size()));
    const std::size_t first = entry.find(kOptionSetSeparator);
    // Equal positions mean there is a single separator, so the text before it is the options.
    if (first != last) {
        e.compiler = trimSpace(entry.substr(0, first));
        e.options = trimSpace(entry.substr(first + kOptionSetSeparator.size(),
                                           last - first - kOptionSetSeparator.size()));
    } else {
        e.options = trimSpace(entry.substr(0, last));
    }
    return e;
}

CArgOptionDialog::CArgOptionDialog(int width, int height, const std::string& title, int mode,
                                   bool resizable, const std::string& parentName)
    : CBaseDialog(width, height, title, resizable, parentName), mode_(mode)
{
    iup::SetAttribute(_dlg, "ICON", "icon_tools");
    iup::SetAttribute(_dlg, "MINBOX", "NO");
    createLayout();
    const ColorSettings& c = settings.colorSettings;
    // Has to follow createLayout, which makes the controls. The null test covers the fields that
    // the mode leaves out.
    for (iup::Ihandle* ih : {setList_, compiler_, options_, args_}) {
        if (!ih) continue;
        iup::SetAttribute(ih, "FGCOLOR", c.txtFore);
        iup::SetAttribute(ih, "BGCOLOR", c.txtBack);
    }
}

// Drops the active option set if its name is gone, for instance after apply() saved a list in
// which it was removed or renamed. The label's title is compared with the saved settings, not with
// the working list, so removing a set and then cancelling leaves the active one in place.
CArgOptionDialog::~CArgOptionDialog()
{
    argOptionWorkingList.clear();
    iup::Ihandle* label = iup::GetHandle("compileOptionSelection");
    if (!label) return;
    const std::string title = iup::GetAttribute(label, "TITLE");
    const bool named =
        !title.empty() &&
        std::any_of(settings.customCompilerOptions.begin(), settings.customCompilerOptions.end(),
                    [&](const std::string& e) { return parseOptionSetEntry(e).name == title; });
    if (named) return;
    iup::SetAttribute(label, "TITLE", settings.noCustomOptionTitle);
    settings.currentCustomCompilerOption.clear();
    if (mainStatusBar) mainStatusBar->setCustomOption("");
}

// Mode 0 builds the set editor. Otherwise the mode is a pair of bits: 1 adds the compiler and
// options rows, 2 adds the arguments row, and 3 adds them all.
void CArgOptionDialog::createLayout()
{
    const bool sets = mode_ == 0;
    setList_ = iup::List();
    iup::SetAttributes(setList_, "MULTIPLE=NO,EXPAND=YES");
    setHandleName("CArgOptionDialog_listTools_Handle", setList_);
    // State 1 marks the item that becomes selected; a report of an item losing its selection is
    // ignored, so it cannot refill the fields.
    iup::SetCallback(setList_, "ACTION", [this](iup::Ihandle*, const char*, int item, int state) {
        if (state == 1) selectSet(item);
        return iup::DEFAULT;
    });
    iup::Ihandle* frameContent = setList_;
    if (sets) {
        iup::SetCallback(setList_, "DBLCLICK_CB",
                         [this](iup::Ihandle*, int item, const char*) { return renameSet(item); });
        add_ = imageButton("icon_debug_add", "add", kImageButton);
        remove_ = imageButton("icon_delete", "remove", kImageButton);
        up_ = imageButton("icon_uparrow", nullptr, kImageButton);
        down_ = imageButton("icon_downarrow", nullptr, kImageButton);
        iup::SetCallback(add_, "ACTION", [this](iup::Ihandle*) { return addSet(); });
        iup::SetCallback(remove_, "ACTION", [this](iup::Ihandle*) { return removeSet(); });
        iup::SetCallback(up_, "ACTION", [this](iup::Ihandle*) { return moveSet(-1); });
        iup::SetCallback(down_, "ACTION", [this](iup::Ihandle*) { return moveSet(1); });
        frameContent = iup::Hbox({setList_, iup::Vbox({add_, remove_, up_, down_})});
    } else {
        iup::SetAttribute(setList_, "VISIBLELINES", "5");
    }
    iup::Ihandle* frame = iup::Frame(frameContent);
    iup::SetAttributes(frame, "ALIGNMENT=ACENTER,MARGIN=2x2");

    auto historyField = [](const std::vector<std::string>& history) {
        iup::Ihandle* f = iup::List();
        iup::SetAttributes(f, "SHOWIMAGE=NO,DROPDOWN=YES,EDITBOX=YES,SIZE=140x12,"
                              "VISIBLEITEMS=5,EXPAND=HORIZONTAL");
        // List items count from one, so history[0] becomes item 1, the one showList offers first.
        for (std::size_t i = 0; i < history.size(); ++i)
            iup::SetAttributeId(f, "", static_cast<int>(i + 1), history[i]);
        return f;
    };
    auto textField = [this]() {
        iup::Ihandle* f = iup::Text();
        iup::SetAttribute(f, "EXPAND", "HORIZONTAL");
        // Passes on the text the field is to have, which editField uses in place of reading that
        // field's VALUE.
        iup::SetCallback(f, "ACTION", [this](iup::Ihandle* ih, int, const char* text) {
            return editField(ih, text ? text : "");
        });
        return f;
    };

    std::vector<iup::Ihandle*> rows{frame};
    if (sets || (mode_ & 1)) {
        compiler_ = sets ? textField() : historyField(settings.recentCompilers);
        options_ = sets ? textField() : historyField(settings.recentOptions);
        setHandleName("CArgOptionDialog_textCompiler", compiler_);
        setHandleName("CArgOptionDialog_textOptions", options_);
        browse_ = imageButton("icon_openfile", nullptr, kImageButton);
        iup::SetCallback(browse_, "ACTION", [this](iup::Ihandle*) { return browse(); });
        compilerRow_ = rowOf("compiler", compiler_, browse_);
        optionsRow_ = rowOf("prjopts", options_);
        rows.push_back(compilerRow_);
        rows.push_back(optionsRow_);
    }
    if (!sets && (mode_ & 2)) {
        args_ = historyField(settings.recentArgs);
        setHandleName("CArgOptionDialog_listArgs", args_);
        argsRow_ = rowOf("prjargs", args_);
        rows.push_back(argsRow_);
    }
    iup::Ihandle* separator = iup::Label(nullptr);
    iup::SetAttribute(separator, "SEPARATOR", "HORIZONTAL");
    rows.push_back(separator);
    rows.push_back(createDlgButtons("40x12", "oc"));

    iup::Ihandle* box = iup::Vbox();
    for (iup::Ihandle* r : rows)
        iup::Append(box, r);
    iup::Append(_dlg, box);

    // The set editor rebinds just OK, since its edits stay in the working list until apply(). The
    // other modes also bind cancel and close, because cancel() has to clear accepted_ and switch
    // the fields off.
    if (sets) {
        iup::SetCallback(btnOK, "FLAT_ACTION", [this](iup::Ihandle*) { return apply(); });
        iup::SetCallback(btnHiddenOK, "ACTION", [this](iup::Ihandle*) { return apply(); });
    } else {
        iup::SetAttribute(btnOK, "TITLE", caption("go"));
        iup::SetCallback(btnOK, "FLAT_ACTION", [this](iup::Ihandle*) { return ok(); });
        iup::SetCallback(btnHiddenOK, "ACTION", [this](iup::Ihandle*) { return ok(); });
        auto onCancel = [this](iup::Ihandle*) { return cancel(); };
        iup::SetCallback(btnCANCEL, "FLAT_ACTION", onCancel);
        iup::SetCallback(btnHiddenCANCEL, "ACTION", onCancel);
        iup::SetCallback(_dlg, "CLOSE_CB", onCancel);
    }
    // Themed when shown, because setWindowTheme can colour a control only once it has a widget.
    if (!sets)
        iup::SetCallback(_dlg, "SHOW_CB", [this](iup::Ihandle*, int) {
            for (iup::Ihandle* f : {compiler_, options_, args_})
                if (f) applyComboTheme(f);
            return iup::DEFAULT;
        });

    // One pass fills the working list and the visible list, which makes row n and entry n - 1
    // belong together from the start. The rows show the name alone.
    argOptionWorkingList.clear();
    for (const std::string& entry : settings.customCompilerOptions) {
        argOptionWorkingList.push_back(entry);
        iup::SetAttribute(setList_, "APPENDITEM", parseOptionSetEntry(entry).name);
    }
}

// The one-based row, or 0 when nothing valid is selected. Callers test for 0 before they subtract
// one to index the working list.
int CArgOptionDialog::selected() const
{
    const int n = iup::GetInt(setList_, "VALUE");
    return n >= 1 && n <= static_cast<int>(argOptionWorkingList.size()) ? n : 0;
}

// An item out of range leaves the parsed entry empty and so blanks both fields.
void CArgOptionDialog::fillFields(int item)
{
    OptionSetEntry e;
    if (item >= 1 && item <= static_cast<int>(argOptionWorkingList.size()))
        e = parseOptionSetEntry(argOptionWorkingList[static_cast<std::size_t>(item - 1)]);
    iup::SetAttribute(options_, "VALUE", e.options);
    iup::SetAttribute(compiler_, "VALUE", e.compiler);
}

void CArgOptionDialog::selectSet(int item)
{
    fillFields(item);
    if (mode_ == 0) focusList();
}

// Shows the dialog until a callback returns CLOSE. The result is options, arguments and compiler,
// in that order, which installArgOptionDialog relies on. It is empty after a cancel and in mode 0,
// whose outcome is stored by apply().
std::vector<std::string> CArgOptionDialog::showList(int x, int y, int mode)
{
    if (mode != 0) {
        const bool build = mode & 1, run = mode & 2;
        for (iup::Ihandle* row : {compilerRow_, optionsRow_})
            iup::SetAttribute(row, "ACTIVE", build ? "YES" : "NO");
        iup::SetAttribute(argsRow_, "ACTIVE", run ? "YES" : "NO");
        for (iup::Ihandle* f : {options_, args_, compiler_}) {
            if (!f || !isActive(f) || iup::GetInt(f, "COUNT") < 1) continue;
            const std::string first = itemText(f, 1);
            // ok() stores an empty choice as one blank; here that blank becomes an empty field
            // again.
            iup::SetAttribute(f, "VALUE", trimSpace(first).empty() ? std::string() : first);
        }
    }
    // Cleared before each showing, so just a run through ok() makes the texts count.
    accepted_ = false;
    iup::Popup(_dlg, x, y);
    if (mode == 0 || mode_ == 0 || !accepted_) return {};
    auto value = [](iup::Ihandle* f) {
        return f ? trimSpace(iup::GetAttribute(f, "VALUE")) : std::string();
    };
    return {value(options_), value(args_), value(compiler_)};
}

// Puts the active fields' texts into their histories and accepts the dialog. Inactive fields are
// skipped, so their stored histories stay as they were.
int CArgOptionDialog::ok()
{
    struct Field
    {
        iup::Ihandle* field;
        // A reference, so clearing and filling it through the loop's copy of Field changes the
        // settings themselves.
        std::vector<std::string>& history;
        int maximum;
    };
    for (Field f :
         {Field{options_, settings.recentOptions, 15}, Field{args_, settings.recentArgs, 15},
          Field{compiler_, settings.recentCompilers, 8}}) {
        if (!isActive(f.field)) continue;
        std::string v = trimSpace(iup::GetAttribute(f.field, "VALUE"));
        // An empty choice is remembered too, as one blank.
        if (v.empty()) v = " ";
        addListHistory(f.field, v, f.maximum);
        // Rebuilt from the drop-down after addListHistory has worked on it, so that settings and
        // control hold the same items in the same order.
        f.history.clear();
        for (int i = 1; i <= iup::GetInt(f.field, "COUNT"); ++i)
            f.history.push_back(itemText(f.field, i));
        iup::SetAttribute(f.field, "VALUE", itemText(f.field, 1));
    }
    accepted_ = true;
    return iup::CLOSE;
}

int CArgOptionDialog::cancel()
{
    for (iup::Ihandle* f : {options_, args_, compiler_})
        if (f) iup::SetAttribute(f, "ACTIVE", "NO");
    accepted_ = false;
    return iup::CLOSE;
}

// Saves the whole working list first, whatever the answer to the question below. The question,
// asked when a set is selected and the label exists, only decides whether that set becomes the
// active one.
int CArgOptionDialog::apply()
{
    settings.customCompilerOptions = argOptionWorkingList;
    const int item = selected();
    iup::Ihandle* label = iup::GetHandle("compileOptionSelection");
    if (item && label) {
        const std::string name =
            parseOptionSetEntry(argOptionWorkingList[static_cast<std::size_t>(item - 1)]).name;
        if (messageDialog("Quest", caption("applythisone") + "\n" + name, "QUESTION", "YESNO",
                          iup::MOUSEPOS, iup::MOUSEPOS) == 1) {
            settings.currentCustomCompilerOption = name;
            iup::SetAttribute(label, "TITLE", name);
            if (mainStatusBar) mainStatusBar->setCustomOption(name);
        }
    }
    return iup::CLOSE;
}

// Returns DEFAULT so that the button handlers can end with it and keep the dialog open.
int CArgOptionDialog::focusList() const
{
    iup::SetFocus(setList_);
    return iup::DEFAULT;
}

// Appends a set that has a name and nothing else, then selects it. An empty answer or a name
// holding the separator changes nothing.
int CArgOptionDialog::addSet()
{
    CSingleTextDialog ask(-1, -1, caption("setcustomoption"), caption("prjtarget") + ":", "120x",
                          "", false, "KESTRUNE_MAIN_DIALOG");
    const std::string name = ask.show(iup::MOUSEPOS, iup::MOUSEPOS);
    if (!name.empty() && !refuseSeparator(name)) {
        iup::SetAttribute(setList_, "APPENDITEM", name);
        iup::SetInt(setList_, "VALUE", iup::GetInt(setList_, "COUNT"));
        // Nothing stands before the separator, so the entry parses to empty options and no
        // compiler, matching the fields blanked below.
        argOptionWorkingList.push_back(std::string(kOptionSetSeparator) + name);
        iup::SetAttribute(compiler_, "VALUE", "");
        iup::SetAttribute(options_, "VALUE", "");
    }
    return focusList();
}

int CArgOptionDialog::removeSet()
{
    const int item = selected();
    if (item) {
        iup::SetAttribute(setList_, "REMOVEITEM", std::to_string(item));
        argOptionWorkingList.erase(argOptionWorkingList.begin() + (item - 1));
        iup::SetAttribute(compiler_, "VALUE", "");
        iup::SetAttribute(options_, "VALUE", "");
        const int count = iup::GetInt(setList_, "COUNT");
        if (count == 0) {
            argOptionWorkingList.clear();
        } else {
            // Selects the row that moved into the gap, or the new last one. Removing row 2 of 3
            // selects row 2, the former third; removing row 3 of 3 selects row 2.
            const int now = std::min(item, count);
            iup::SetInt(setList_, "VALUE", now);
            fillFields(now);
        }
    }
    return focusList();
}

// Swaps the selected set with its neighbour, by being -1 for up and 1 for down. At either end
// other is 0 or COUNT + 1 and nothing moves. Without a selection item is 0, and moving down would
// reach row 1, hence the separate test of item.
int CArgOptionDialog::moveSet(int by)
{
    const int item = selected();
    const int other = item + by;
    if (item && other >= 1 && other <= iup::GetInt(setList_, "COUNT")) {
        const std::string a = itemText(setList_, item), b = itemText(setList_, other);
        iup::SetAttributeId(setList_, "", item, b);
        iup::SetAttributeId(setList_, "", other, a);
        std::swap(argOptionWorkingList[static_cast<std::size_t>(item - 1)],
                  argOptionWorkingList[static_cast<std::size_t>(other - 1)]);
        // The selection follows the moved set, so repeated clicks carry the same one further.
        iup::SetInt(setList_, "VALUE", other);
    }
    return focusList();
}

// Opens a small input over the double-clicked row and replaces the name in both lists. No result,
// an empty name or one holding the separator keeps the old name.
int CArgOptionDialog::renameSet(int item)
{
    if (item < 1 || item > static_cast<int>(argOptionWorkingList.size())) return iup::DEFAULT;
    CSingleTextInput input(200, -1, itemText(setList_, item), "255 255 204", 220, 0);
    int x = 0, y = 0;
    std::sscanf(iup::GetAttribute(setList_, "SCREENPOSITION").c_str(), "%d,%d", &x, &y);
    int mouseX = 0, mouseY = 0;
    std::sscanf(iup::GetGlobal("CURSORPOS").c_str(), "%dx%d", &mouseX, &mouseY);
    // Placed 30 to the right of the list's left edge and at the height of the mouse, which is on
    // the row just double-clicked.
    const auto name = input.show(x + 30, mouseY);
    if (name && !name->empty() && !refuseSeparator(*name)) {
        iup::SetAttributeId(setList_, "", item, *name);
        iup::SetInt(setList_, "VALUE", item);
        std::string& entry = argOptionWorkingList[static_cast<std::size_t>(item - 1)];
        const std::size_t last = entry.rfind(kOptionSetSeparator);
        // Keeps everything up to and including the last separator, so compiler and options survive
        // the new name. An entry without a separator was all name and is replaced whole.
        entry = (last == std::string::npos ? std::string(kOptionSetSeparator)
                                           : entry.substr(0, last + kOptionSetSeparator.size())) +
                *name;
    }
    return focusList();
}

// Writes each edit of the compiler or options field straight into the selected set's working
// entry. Without a selection the text stays in the field alone.
int CArgOptionDialog::editField(iup::Ihandle* field, const std::string& text)
{
    const int item = selected();
    if (!item) return iup::DEFAULT;
    std::string& entry = argOptionWorkingList[static_cast<std::size_t>(item - 1)];
    if (refuseSeparator(text)) {
        // A paste has landed already: the field shows the stored part again.
        const OptionSetEntry e = parseOptionSetEntry(entry);
        iup::SetAttribute(field, "VALUE", field == compiler_ ? e.compiler : e.options);
        return iup::IGNORE;
    }
    // The edited field's part comes from the text passed in, the other part from its control, and
    // the name from the list row.
    const std::string compiler =
        field == compiler_ ? trimSpace(text) : iup::GetAttribute(compiler_, "VALUE");
    const std::string options =
        field == options_ ? trimSpace(text) : iup::GetAttribute(options_, "VALUE");
    entry = joinEntry(compiler, options, itemText(setList_, item));
    return iup::DEFAULT;
}

int CArgOptionDialog::browse()
{
    // Programs here have no extension: every file is offered.
    CFileDlg dlg(caption("compilerpath") + "...", caption("exefile") + "|*", "OPEN", "NO");
    const std::string file = dlg.getFileName();
    if (!file.empty()) {
        iup::SetAttribute(compiler_, "VALUE", file);
        // Stores the chosen path in the selected set. In the other modes the compiler field is a
        // choice for this run, and the sets must not change.
        if (mode_ == 0) editField(compiler_, file);
    }
    return iup::DEFAULT;
}

// Hooks the dialog up as argOptionDialog. Each call builds a new dialog and destroys it on return,
// which also runs the destructor's check of the active set. A cancel and mode 0 both give nullopt,
// as showList then returns no texts.
void installArgOptionDialog()
{
    argOptionDialog = [](int mode, const std::string& title, int x,
                         int y) -> std::optional<std::array<std::string, 3>> {
        CArgOptionDialog dlg(480, -1, title, mode, false, "KESTRUNE_MAIN_DIALOG");
        const std::vector<std::string> texts = dlg.showList(x, y, mode);
        if (texts.size() != 3) return std::nullopt;
        return std::array<std::string, 3>{texts[0], texts[1], texts[2]};
    };
}
