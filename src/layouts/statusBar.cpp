/*
 * Two kinds of traffic meet here. Clicks on the labels and buttons open popup menus or a small
 * input dialog, whose callbacks write to settings or to a project and then refresh the label
 * concerned. In the other direction, updateStatusBar reads the caret, modes and encoding from an
 * editor and pushes them into the fields through mainStatusBar. Both sides lean on shared globals
 * (settings, projectTable, activeProjectDir, mainStatusBar), so callbacks look their target up
 * again when they run instead of keeping pointers. Parsing and formatting of text sit in functions
 * that touch no widget.
 */
#include "layouts/statusBar.h"

#include "actionManager.h"
#include "dialogs/searchDlg.h"
#include "dialogs/singleTextDlg.h"
#include "global.h"
#include "layoutPanes.h"
#include "layouts/commandChannel.h"
#include "layouts/outlinePanel.h"
#include "layouts/projectPanel.h"
#include "parser/live.h"
#include "scintilla.h"
#include "toolkit/iup.h"
#include "toolkit/scintillaCodes.h"
#include "toolkit/scintillaElement.h"
#include "tools.h"
#include "upcalls.h"
#include "windowParts.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// The trailing space belongs to the separator: lookups match all five characters and skip past
// them by size().
constexpr std::string_view kOptionSeparator = "%::% ";
constexpr int kMaxFocusUnits = 100;

// The toolkit's status string carries one key or button flag per position, with the double click
// at index 5. The length test comes first so that a shorter string is never read past its end.
bool isDoubleClick(int button, const char* status)
{
    return button == iup::BUTTON1 && status && std::strlen(status) >= 6 && status[5] == 'D';
}

// The left double click that every label shares: opens or closes the bottom window.
bool doubleClickToggles(int button, const char* status)
{
    // A true result tells the caller that the click is used up. The handlers test this before
    // anything else and then return IGNORE.
    if (!isDoubleClick(button, status)) return false;
    toggleMessageWindow(messageWindowMenuItem);
    return true;
}

// The button callback runs for the press and again for the release. Acting on the release alone
// opens a menu once per click.
bool rightRelease(int button, int pressed)
{
    return button == iup::BUTTON3 && pressed == 0;
}

bool isBlank(std::string_view s)
{
    return s.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos;
}

// A whole decimal number with an optional sign; nothing for anything else.
std::optional<int64_t> toNumber(std::string_view s)
{
    s = trimmedView(s);
    // from_chars takes a leading minus but rejects a plus, so the plus is dropped by hand.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    int64_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The end check refuses trailing characters: "12a" parses as 12 but stops before the end, so
    // it yields nothing. A value too large for 64 bits sets ec and yields nothing too.
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

// Splits the toolkit's "XxY" text: "640x480" gives {640, 480}. Without an 'x' the result is {0,
// 0}, and a half that is not a number counts as 0.
std::pair<int, int> cursorPos()
{
    const std::string pos = iup::GetGlobal("CURSORPOS");
    const auto x = pos.find('x');
    if (x == std::string::npos) return {0, 0};
    return {static_cast<int>(toNumber(pos.substr(0, x)).value_or(0)),
            static_cast<int>(toNumber(pos.substr(x + 1)).value_or(0))};
}

void popupAndDestroy(iup::Ihandle* menu)
{
    // Popup returns once the menu has closed, so the chosen item's callback has run by the time
    // the menu and its items are destroyed.
    iup::Popup(menu, iup::MOUSEPOS, iup::MOUSEPOS);
    iup::Destroy(menu);
}

iup::Ihandle* menuItem(const std::string& title, iup::Callback action)
{
    iup::Ihandle* item = iup::Item(title.c_str());
    iup::SetCallback(item, "ACTION", std::move(action));
    return item;
}

// An item that issues a command another module owns.
iup::Ihandle* commandItem(const std::string& title, std::string name)
{
    // The name is moved into the callback because the item may be chosen long after the caller's
    // string is gone, as with the entries of the recent-files menu.
    return menuItem(
        title, [name = std::move(name)](iup::Ihandle* ih) { return runWindowCommand(name, ih); });
}

std::string joinPaths(const std::vector<std::string>& paths)
{
    std::string out;
    for (const auto& p : paths) {
        if (!out.empty()) out += "; ";
        out += p;
    }
    return out;
}

iup::Ihandle* treeHandle()
{
    return projectTree ? projectTree->getTreeHandle() : nullptr;
}

// Returns a pointer into projectTable, not a copy, so a change made through it (see
// focusUnitSelect_cb) changes the stored project. Null stands for an empty or unknown folder.
PROJECT* projectOf(const std::string& dir)
{
    if (dir.empty()) return nullptr;
    auto it = projectTable.find(dir);
    return it == projectTable.end() ? nullptr : &it->second;
}

// Project nodes sit at depth 1 of the tree, and their USERDATA holds the folder that keys
// projectTable. The result is empty without a tree or a selection.
std::string selectedProjectFolder()
{
    iup::Ihandle* tree = treeHandle();
    if (!tree) return {};
    const int node = getSelectedNodeAtDepth(tree, 1);
    return node < 0 ? std::string() : iup::GetAttributeId(tree, "USERDATA", node);
}

iup::Ihandle* optionLabel()
{
    return iup::GetHandle("compileOptionSelection");
}

} // namespace

// ---- pure parts ---------------------------------------------------------------

std::optional<GotoTarget> parseGotoText(std::string_view text)
{
    const std::string_view t = trimmedView(text);
    if (t.empty()) return std::nullopt;
    std::size_t n = t.rfind('x');
    if (n == std::string_view::npos) n = t.rfind(':');
    if (n == std::string_view::npos || n == 0) {
        if (t.front() == '-') {
            auto p = toNumber(t.substr(1));
            if (!p) return std::nullopt;
            return GotoTarget{GotoTarget::Position, *p, 0};
        }
        auto line = toNumber(t);
        if (!line) return std::nullopt;
        return GotoTarget{GotoTarget::Line, *line, 0};
    }
    auto line = toNumber(t.substr(0, n));
    auto column = toNumber(t.substr(n + 1));
    if (!line || !column) return std::nullopt;
    return GotoTarget{GotoTarget::LineColumn, *line, *column};
}

std::optional<std::string> customOptionName(std::string_view entry)
{
    const auto last = entry.rfind(kOptionSeparator);
    // A separator at index 0 would leave nothing in front of the name, so such an entry counts as
    // malformed. setCustomOption applies the same test, which keeps the menu and the tip in
    // agreement on which entries exist.
    if (last == std::string_view::npos || last == 0) return std::nullopt;
    return std::string(entry.substr(last + kOptionSeparator.size()));
}

std::string lineColText(int64_t line, int64_t column)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%-7sx%-5s", std::to_string(line).c_str(),
                  std::to_string(column).c_str());
    return buffer;
}

// The cases follow Scintilla's end-of-line modes: 0 is CR LF, 1 is CR, 2 is LF. The texts are
// padded on the left to seven characters so that the field keeps its width in the fixed-width
// font.
std::string eolText(int mode)
{
    switch (mode) {
    case 0:
        return "WINDOWS";
    case 1:
        return "    MAC";
    case 2:
        return "   UNIX";
    default:
        return " UNKNOW";
    }
}

// ---- CStatusBar ---------------------------------------------------------------

CStatusBar::CStatusBar()
{
    createLayout();
    setSavedTrigger(settings.parsertrigger);
    // The hook captures no object and goes through updateStatusBar, which checks mainStatusBar
    // itself, so it does not depend on this instance.
    searchBarStatusRefresh = [] { updateStatusBar(); };
}

void CStatusBar::createLayout()
{
    prjName_ = iup::Label(nullptr);
    iup::SetAttribute(prjName_, "SIZE", "150x");
    // The labels start with blanks as wide as their later contents, so the first layout already
    // reserves the room.
    lineCol_ = iup::Label(std::string(13, ' ').c_str());
    insOvr_ = iup::Label(std::string(3, ' ').c_str());
    eol_ = iup::Label(std::string(8, ' ').c_str());
    encoding_ = iup::Label(std::string(11, ' ').c_str());

    customOptionButton_ = iup::FlatButton(nullptr);
    iup::SetAttributes(customOptionButton_,
                       "IMAGE=icon_customoption,HASFOCUS=NO,SHOWBORDER=NO,BORDERWIDTH=0,SIZE=10x8");
    iup::ResetAttribute(customOptionButton_, "HLCOLOR");
    iup::SetAttribute(customOptionButton_, "TIP", caption("setcustomoption"));

    customOption_ = iup::Label(nullptr);
    // The name lets optionLabel find this label from the option callbacks without going through
    // the status bar object.
    iup::SetHandle("compileOptionSelection", customOption_);
    iup::SetAttribute(customOption_, "SIZE", "200x");
    if (!settings.currentCustomCompilerOption.empty()) {
        iup::SetAttribute(customOption_, "TITLE", settings.currentCustomCompilerOption);
        // setCustomOption sets the tip alone, which is why the title is written separately here
        // and in the callbacks.
        setCustomOption(settings.currentCustomCompilerOption);
    } else {
        iup::SetAttribute(customOption_, "TITLE", settings.noCustomOptionTitle);
    }

    codecomplete_ = iup::FlatButton(nullptr);
    // The image is more than decoration: the click handler reads it back to learn whether
    // completion is on, so it must agree with parsertrigger from the start.
    iup::SetAttribute(codecomplete_, "IMAGE",
                      settings.parsertrigger > 0 ? "icon_run" : "icon_debug_stop");
    // The click handler finds the button again by this NAME; the two strings must stay equal.
    iup::SetAttributes(codecomplete_,
                       "NAME=label_Codecomplete,SHOWBORDER=NO,BORDERWIDTH=0,SIZE=10x8");
    iup::SetAttribute(codecomplete_, "TIP", caption("codecompletiononoff"));

    message_ = iup::Label(nullptr);
    iup::SetAttribute(message_, "ELLIPSIS", "YES");
    iup::SetAttributes(message_, "EXPAND=HORIZONTAL,ALIGNMENT=ARIGHT");

    auto separator = [] {
        iup::Ihandle* s = iup::FlatSeparator();
        iup::SetAttribute(s, "STYLE", "EMPTY");
        return s;
    };
    iup::Ihandle* row =
        iup::Hbox({customOptionButton_, customOption_, separator(), prjName_, message_, iup::Fill(),
                   codecomplete_, separator(), lineCol_, separator(), insOvr_, separator(), eol_,
                   separator(), encoding_});
    iup::SetAttributes(row, "GAP=5,MARGIN=5,ALIGNMENT=ACENTER");

    box_ = iup::BackgroundBox(row);
    iup::SetAttribute(box_, "BGCOLOR", settings.colorSettings.dlgBack);
    iup::SetAttribute(box_, "FGCOLOR", settings.colorSettings.dlgFore);
    iup::SetAttribute(box_, "FONT", "Courier New,9");
    iup::SetAttribute(box_, "EXPAND", "HORIZONTAL");

    iup::SetCallback(prjName_, "BUTTON_CB", CStatusBar_prjName_BUTTON_CB);
    iup::SetCallback(lineCol_, "BUTTON_CB", CStatusBar_lineCol_BUTTON_CB);
    iup::SetCallback(eol_, "BUTTON_CB", CStatusBar_eol_BUTTON_CB);
    iup::SetCallback(encoding_, "BUTTON_CB", CStatusBar_encoding_BUTTON_CB);
    iup::SetCallback(customOptionButton_, "FLAT_BUTTON_CB", CStatusBar_customOption_FLAT_BUTTON_CB);
    iup::SetCallback(codecomplete_, "FLAT_BUTTON_CB", CStatusBar_codecomplete_FLAT_BUTTON_CB);
    // These elements have no action of their own beyond the shared double click.
    for (iup::Ihandle* ih : {insOvr_, customOption_, message_, box_})
        iup::SetCallback(ih, "BUTTON_CB", CStatusBar_label_BUTTON_CB);
}

void CStatusBar::resizePrjName(int width)
{
    // The division drops the remainder: a width of 1003 gives "200x". Nothing after the 'x' leaves
    // the height to the toolkit.
    iup::SetAttribute(prjName_, "SIZE", std::to_string(width / 5) + "x");
}

void CStatusBar::setPrjName(const std::string& text, bool fromTree)
{
    // The tip is cleared first because several paths below return without setting one, and the
    // previous project's tip would otherwise remain.
    iup::SetAttribute(prjName_, "TIP", "");
    if (!fromTree) {
        // Blank text also resets the active project. updateStatusBar relies on this when it writes
        // blanks after the last tab has closed; other text leaves activeProjectDir alone.
        if (isBlank(text)) activeProjectDir.clear();
        iup::SetAttribute(prjName_, "TITLE", text);
        return;
    }
    iup::Ihandle* tree = treeHandle();
    int node = -1;
    if (text.empty())
        node = tree ? getSelectedNodeAtDepth(tree, 1) : -1;
    else
        node = static_cast<int>(toNumber(text).value_or(-1));
    // A missing node reads as an empty title and folder.
    std::string title, dir;
    if (tree && node >= 0) {
        title = iup::GetAttributeId(tree, "TITLE", node);
        dir = iup::GetAttributeId(tree, "USERDATA", node);
    }
    // The active folder follows the node even when it is empty or has no entry in projectTable. In
    // that case the label is still written, but no tip is built.
    activeProjectDir = dir;
    PROJECT* project = projectOf(dir);
    std::string label = caption("caption_prj") + ": " + title;
    if (project && !project->focusOn.empty()) label += " [" + project->focusOn + "]";
    iup::SetAttribute(prjName_, "TITLE", label);
    if (!project) return;

    std::string compiler = project->compilerPath, options = project->compilerOption;
    std::vector<std::string> includes = project->includeDirs, libs = project->libDirs;
    // A focus unit replaces the project's compiler, options and both path lists as a whole, with
    // no merging. If focusOn names a unit that no longer exists, the project's own values are
    // shown.
    if (auto unit = project->focusUnits.find(project->focusOn);
        !project->focusOn.empty() && unit != project->focusUnits.end()) {
        compiler = unit->second.compiler;
        options = unit->second.option;
        includes = unit->second.incdir;
        libs = unit->second.libdir;
    }
    // trimmedView gives a view into the temporary text, so it is copied into a string within the
    // same expression. With all four parts empty there is nothing left to show, and "<null>"
    // stands in.
    std::string tip(trimmedView(compiler + "\n" + options + "\n" + joinPaths(includes) + "\n" +
                                joinPaths(libs)));
    iup::SetAttribute(prjName_, "TIP", tip.empty() ? std::string("<null>") : tip);
    iup::Refresh(prjName_);
}

void CStatusBar::setLineCol(const std::string& text)
{
    iup::SetAttribute(lineCol_, "TITLE", text);
}

void CStatusBar::setInsOvr(const std::string& text)
{
    iup::SetAttribute(insOvr_, "TITLE", text);
}

void CStatusBar::setEol(const std::string& text)
{
    iup::SetAttribute(eol_, "TITLE", text);
}

void CStatusBar::setEncoding(const std::string& text)
{
    iup::SetAttribute(encoding_, "TITLE", text);
}

// Searches the option sets for the name and takes the first match; an empty or unknown name leaves
// the tip empty. The title is the caller's business.
void CStatusBar::setCustomOption(const std::string& name)
{
    iup::SetAttribute(customOption_, "TIP", "");
    if (name.empty()) return;
    for (const std::string& entry : settings.customCompilerOptions) {
        const auto last = entry.rfind(kOptionSeparator);
        if (last == std::string::npos || last == 0) continue;
        if (entry.substr(last + kOptionSeparator.size()) != name) continue;
        const auto first = entry.find(kOptionSeparator);
        std::string tip;
        // An entry with two separators, "a%::% b%::% c", has first = 1 and last = 7: the name is
        // "c" and the tip shows "a" and "b" on two lines. With one separator, first equals last
        // and the whole text before it becomes the tip.
        if (first < last)
            tip = entry.substr(0, first) + "\n" +
                  entry.substr(first + kOptionSeparator.size(),
                               last - first - kOptionSeparator.size());
        else
            tip = entry.substr(0, last);
        iup::SetAttribute(customOption_, "TIP", tip);
        iup::Refresh(customOption_);
        return;
    }
}

void CStatusBar::setCodecompleteIcon(bool on)
{
    iup::SetAttribute(codecomplete_, "IMAGE", on ? "icon_run" : "icon_debug_stop");
}

void CStatusBar::setMessage(const std::string& text)
{
    iup::SetAttribute(message_, "TITLE", "");
    if (!text.empty()) iup::SetAttribute(message_, "TITLE", text);
}

void CStatusBar::changeColor()
{
    // Colours are read from settings at the time of the call, so new values must be stored there
    // before this runs.
    const ColorSettings& color = settings.colorSettings;
    for (iup::Ihandle* ih : {box_, prjName_, lineCol_, insOvr_, eol_, encoding_,
                             customOptionButton_, customOption_, codecomplete_, message_}) {
        iup::SetAttribute(ih, "FGCOLOR", color.dlgFore);
        iup::SetAttribute(ih, "BGCOLOR", color.dlgBack);
    }
    iup::SetAttribute(customOptionButton_, "HLCOLOR", "");
}

// ---- callbacks ------------------------------------------------------------------

int CStatusBar_label_BUTTON_CB(iup::Ihandle*, int button, int, int, int, const char* status)
{
    return doubleClickToggles(button, status) ? iup::IGNORE : iup::DEFAULT;
}

int CStatusBar_prjName_BUTTON_CB(iup::Ihandle*, int button, int pressed, int, int,
                                 const char* status)
{
    if (doubleClickToggles(button, status)) return iup::IGNORE;
    if (!rightRelease(button, pressed)) return iup::DEFAULT;
    // The menu belongs to the project selected in the tree, which need not be the one in
    // activeProjectDir. Without a project or focus units there is nothing to choose, so no menu
    // opens.
    PROJECT* project = projectOf(selectedProjectFolder());
    if (!project || project->focusUnits.empty()) return iup::DEFAULT;

    iup::Ihandle* none = menuItem("<null>", focusUnitSelect_cb);
    if (project->focusOn.empty()) iup::SetAttribute(none, "VALUE", "ON");
    iup::Ihandle* menu = iup::Menu({none});
    // Past the hundredth unit the menu ends; the rest stays reachable
    // through the project's properties.
    int count = 0;
    for (const auto& [name, unit] : project->focusUnits) {
        if (++count > kMaxFocusUnits) break;
        iup::Ihandle* item = menuItem(name, focusUnitSelect_cb);
        if (name == project->focusOn) iup::SetAttribute(item, "VALUE", "ON");
        iup::Append(menu, item);
    }
    popupAndDestroy(menu);
    return iup::DEFAULT;
}

// The item carries no project or unit, just its title, so both are looked up anew. "<null>" or a
// title that is not among the units clears the focus.
int focusUnitSelect_cb(iup::Ihandle* item)
{
    if (PROJECT* project = projectOf(selectedProjectFolder())) {
        const std::string title = iup::GetAttribute(item, "TITLE");
        if (title == "<null>" || !project->focusUnits.count(title))
            project->focusOn.clear();
        else
            project->focusOn = title;
    }
    iup::SetAttribute(item, "VALUE", "ON");
    // The empty text with fromTree set makes setPrjName read the selected node again, which brings
    // the new focus unit into both label and tip.
    if (mainStatusBar) mainStatusBar->setPrjName("", true);
    return iup::DEFAULT;
}

int CStatusBar_lineCol_BUTTON_CB(iup::Ihandle*, int button, int pressed, int, int,
                                 const char* status)
{
    if (doubleClickToggles(button, status)) return iup::IGNORE;
    if (!rightRelease(button, pressed)) return iup::DEFAULT;
    CScintilla* doc = getActiveDocument();
    if (!doc) return iup::DEFAULT;

    // The mouse position is taken before the dialog opens, so the dialog appears near the click,
    // 60 pixels above it.
    auto [x, y] = cursorPos();
    // Declared outside the block so that the text outlives the dialog object, which is gone before
    // the editor is moved and given focus.
    std::string typed;
    {
        CSingleTextDialog input(-1, -1, caption("sc_goto") + "...", caption("line") + ":", "", "",
                                false, "KESTRUNE_MAIN_DIALOG");
        iup::Ihandle* dlg = input.getIhandle();
        iup::SetAttributes(dlg, "BORDER=NO,RESIZE=NO,MAXBOX=NO,MINBOX=NO,MENUBOX=NO,OPACITY=198");
        iup::ResetAttribute(dlg, "TITLE");
        typed = input.show(x, y - 60);
    }
    const auto target = parseGotoText(typed);
    if (!target) return iup::DEFAULT;
    // The document may have gone while the input was open.
    doc = getActiveDocument();
    if (!doc) return iup::DEFAULT;
    iup::Ihandle* sci = doc->getIupScintilla();
    switch (target->kind) {
    case GotoTarget::Position: {
        // Typed positions count from 1 and Scintilla's from 0: "-300" goes to 299, and "-0" is
        // held at 0.
        const int64_t pos = std::max<int64_t>(target->first - 1, 0);
        iup::ScintillaSendMessage(sci, Sci::SCI_GOTOPOS, static_cast<std::uintptr_t>(pos));
        updateStatusBar();
        iup::SetFocus(sci);
        break;
    }
    case GotoTarget::Line:
        // The line goes through openFile as typed, counted from 1, unlike the two other cases,
        // which convert to Scintilla's counting and move the caret directly.
        openFile(doc->getFullPath(), static_cast<int>(target->first));
        updateStatusBar();
        break;
    case GotoTarget::LineColumn: {
        const int64_t lines = iup::ScintillaSendMessage(sci, Sci::SCI_GETLINECOUNT);
        // A line past the end goes to the last one: in a document of 100 lines, "500x3" becomes
        // line index 99, column index 2. A column past the end of the line is brought back to the
        // line's end by SCI_FINDCOLUMN.
        const int64_t line =
            std::clamp<int64_t>(target->first - 1, 0, std::max<int64_t>(lines - 1, 0));
        const int64_t column = std::max<int64_t>(target->second - 1, 0);
        // The column as the status bar counts it (tabs reach the next stop).
        const auto pos =
            iup::ScintillaSendMessage(sci, Sci::SCI_FINDCOLUMN, static_cast<std::uintptr_t>(line),
                                      static_cast<std::intptr_t>(column));
        iup::ScintillaSendMessage(sci, Sci::SCI_GOTOPOS, static_cast<std::uintptr_t>(pos));
        // Runs after the caret has moved, so that the line and column field shows the new place.
        updateStatusBar();
        iup::SetFocus(sci);
        break;
    }
    }
    return iup::DEFAULT;
}

int CStatusBar_eol_BUTTON_CB(iup::Ihandle*, int button, int pressed, int, int, const char* status)
{
    if (doubleClickToggles(button, status)) return iup::IGNORE;
    if (!rightRelease(button, pressed)) return iup::DEFAULT;
    // The order matters: the index is compared with settings.EolType below and matches the
    // numbering in eolText. Moving an entry would mark the wrong item.
    static constexpr std::pair<const char*, const char*> items[] = {
        {"Windows", "setEolWindows_cb"}, {"Mac", "setEolMac_cb"}, {"Unix", "setEolUnix_cb"}};
    iup::Ihandle* menu = iup::Menu();
    iup::SetAttribute(menu, "RADIO", "YES");
    for (int i = 0; i < 3; ++i) {
        iup::Ihandle* item = commandItem(items[i].first, items[i].second);
        // EolType is kept as text, hence the comparison with "0", "1" or "2". The mark follows
        // this setting, not the text of the label.
        if (settings.EolType == std::to_string(i)) iup::SetAttribute(item, "VALUE", "ON");
        iup::Append(menu, item);
    }
    popupAndDestroy(menu);
    return iup::DEFAULT;
}

int CStatusBar_encoding_BUTTON_CB(iup::Ihandle* ih, int button, int pressed, int, int,
                                  const char* status)
{
    if (doubleClickToggles(button, status)) return iup::IGNORE;
    if (!rightRelease(button, pressed)) return iup::DEFAULT;
    // A blank title means that no document is open (updateStatusBar writes blanks then), so there
    // is nothing to convert.
    if (isBlank(iup::GetAttribute(ih, "TITLE"))) return iup::DEFAULT;
    iup::Ihandle* menu = iup::Menu();
    // All the items issue the same command. What tells them apart is the item handle that
    // commandItem passes along, so the titles are part of the contract with that command.
    for (const char* title : {"Default", "UTF8", "UTF8.BOM", "UTF16BE.BOM", "UTF16LE.BOM",
                              "UTF32BE.BOM", "UTF32LE.BOM"})
        iup::Append(menu, commandItem(title, "convertEncoding_cb"));
    popupAndDestroy(menu);
    return iup::DEFAULT;
}

int CStatusBar_customOption_FLAT_BUTTON_CB(iup::Ihandle*, int button, int pressed, int, int,
                                           const char* status)
{
    if (doubleClickToggles(button, status)) return iup::IGNORE;
    // Unlike the labels, this button opens its menu on a left release as well as a right one.
    if (pressed != 0 || (button != iup::BUTTON1 && button != iup::BUTTON3)) return iup::DEFAULT;
    iup::Ihandle* menu = iup::Menu();
    // Entries without a usable name are left out. The separator and the two fixed items are added
    // even when no set is listed, so the configuration can still be reached.
    for (const std::string& entry : settings.customCompilerOptions)
        if (auto name = customOptionName(entry))
            iup::Append(menu, menuItem(*name, customOptionSelect_cb));
    iup::Append(menu, iup::Separator());
    iup::Ihandle* none = menuItem(caption("none"), customOptionNone_cb);
    iup::SetAttribute(none, "IMAGE", "icon_clear");
    iup::Ihandle* configure = menuItem(caption("configuration"), customOptionConfigure_cb);
    iup::SetAttribute(configure, "IMAGE", "icon_tools");
    iup::Append(menu, none);
    iup::Append(menu, configure);
    popupAndDestroy(menu);
    return iup::DEFAULT;
}

// The item's title is the set's name as customOptionName cut it. The setting is stored first,
// since the label and the tip are both filled from it.
int customOptionSelect_cb(iup::Ihandle* item)
{
    settings.currentCustomCompilerOption = iup::GetAttribute(item, "TITLE");
    iup::SetAttribute(optionLabel(), "TITLE", settings.currentCustomCompilerOption);
    if (mainStatusBar) mainStatusBar->setCustomOption(settings.currentCustomCompilerOption);
    return iup::DEFAULT;
}

int customOptionNone_cb(iup::Ihandle*)
{
    // An empty setting is the stored form of "no set"; the title shown for it comes from
    // noCustomOptionTitle, as in createLayout. Passing an empty name below clears the tip.
    iup::SetAttribute(optionLabel(), "TITLE", settings.noCustomOptionTitle);
    settings.currentCustomCompilerOption.clear();
    if (mainStatusBar) mainStatusBar->setCustomOption("");
    return iup::DEFAULT;
}

int customOptionConfigure_cb(iup::Ihandle*)
{
    auto [x, y] = cursorPos();
    if (argOptionDialog) argOptionDialog(0, caption("setcustomoption"), x, y - 220);
    return iup::DEFAULT;
}

int CStatusBar_codecomplete_FLAT_BUTTON_CB(iup::Ihandle*, int, int pressed, int, int, const char*)
{
    if (pressed != 0 || !mainStatusBar) return iup::DEFAULT;
    iup::Ihandle* button =
        iup::GetDialogChild(mainStatusBar->getLayoutHandle(), "label_Codecomplete");
    if (!button) return iup::DEFAULT;
    // The current image is the switch's state. Turning completion off sets parsertrigger to 0 but
    // leaves the saved trigger alone, so turning it on restores the count: with 5 saved, the
    // clicks alternate between 0 and 5.
    if (iup::GetAttribute(button, "IMAGE") == "icon_run") {
        mainStatusBar->setCodecompleteIcon(false);
        settings.parsertrigger = 0;
    } else {
        mainStatusBar->setCodecompleteIcon(true);
        // A count of 0 kept from the settings would show the switch on with
        // completion still off: the built-in count stands in.
        const int32_t saved = mainStatusBar->getSavedTrigger();
        settings.parsertrigger = saved > 0 ? saved : 3;
    }
    // Keeps an input field registered under this name in step with the switch; without such a
    // field nothing more is done.
    if (iup::Ihandle* field = iup::GetHandle("textTrigger"))
        iup::SetAttribute(field, "VALUE", std::to_string(settings.parsertrigger));
    return iup::DEFAULT;
}

// ---- status refresh ---------------------------------------------------------------

namespace {

struct KindImage
{
    // A mask tested against the node's kind with a bitwise and.
    int32_t bit;
    const char* image;
    const char* name; // null: the node's own name
};
// Order is priority: showDeclaration stops at the first row whose bit is set, so a node with
// several bits takes the earliest one's image.
constexpr KindImage kKindImages[] = {
    {0x20000, "IUP_module", nullptr},
    {2, "IUP_function", nullptr},
    {0x1000, "IUP_version", nullptr},
    {4, "IUP_struct", nullptr},
    {0x80, "IUP_enum", nullptr},
    {0x40, "IUP_union", nullptr},
    {8, "IUP_class", nullptr},
    {0x400, "IUP_interface", nullptr},
    {0x200000, "IUP_anonymous", nullptr},
    {0x10, "IUP_ctor", "this"},
    {0x20, "IUP_dtor", "~this"},
};

void showDeclaration(CScintilla* doc, int64_t line)
{
    if (!mainToolbar || !isOn(settings.showfunctiontitle) || !isOn(settings.enableparser)) return;
    // The tree is held in a local for the whole function because node points into it.
    CASTtree tree = cachedParseTree(doc->getFullPath());
    if (!tree) return;
    iup::Ihandle* list = mainToolbar->getListHandle();
    CASTnode* node = getScopeNodeByLine(tree.get(), static_cast<int32_t>(line));
    // A line outside any scope node empties the entry, so the last declaration does not linger
    // there.
    if (!node) {
        iup::SetAttribute(list, "1", "");
        return;
    }
    for (const KindImage& k : kKindImages)
        if (node->kind & k.bit) {
            iup::SetAttribute(list, "IMAGE1", k.image);
            iup::SetAttribute(list, "1", k.name ? k.name : node->name.c_str());
            return;
        }
    // A kind that is not in the table still shows its name; the image is left as it was.
    iup::SetAttribute(list, "1", node->name);
}

} // namespace

void updateStatusBar(iup::Ihandle* control)
{
    // Comes before the early returns, so auto-scrolling stops even when there is no status bar or
    // no open document.
    if (isOn(settings.MiddleScroll) && layout::autoScrolling()) layout::stopAutoScroll();
    if (!mainStatusBar) return;
    // With no tab left, the fields get blanks of their usual widths, so the row keeps its shape.
    // The blank project text also clears the active project.
    if (!activeDocumentTabs || iup::GetInt(activeDocumentTabs, "COUNT") <= 0) {
        mainStatusBar->setPrjName(std::string(44, ' '), false);
        mainStatusBar->setLineCol(std::string(13, ' '));
        mainStatusBar->setInsOvr(std::string(3, ' '));
        mainStatusBar->setEol(std::string(8, ' '));
        mainStatusBar->setEncoding(std::string(11, ' '));
        if (searchBar) searchBar->hide();
        return;
    }
    CScintilla* doc = control ? getDocumentByHandle(control) : getActiveDocument();
    // Without a document for the handle, the fields keep their last values.
    if (!doc) return;
    iup::Ihandle* sci = doc->getIupScintilla();

    if (mainToolbar) {
        iup::Ihandle* bar = mainToolbar->getLayoutHandle();
        const bool canUndo = iup::ScintillaSendMessage(sci, Sci::SCI_CANUNDO) != 0;
        const bool canRedo = iup::ScintillaSendMessage(sci, Sci::SCI_CANREDO) != 0;
        iup::SetAttribute(iup::GetDialogChild(bar, "KESTRUNE_TOOLBAR_Undo"), "ACTIVE",
                          canUndo ? "YES" : "NO");
        iup::SetAttribute(iup::GetDialogChild(bar, "KESTRUNE_TOOLBAR_Redo"), "ACTIVE",
                          canRedo ? "YES" : "NO");
    }

    // Scintilla counts lines and columns from 0, the display from 1. SCI_GETCOLUMN counts tabs by
    // their width: behind one leading tab of width 4 the column is 4, shown as 5. Typing that 5
    // into the goto dialog leads back to the same place.
    const auto pos = iup::ScintillaSendMessage(sci, Sci::SCI_GETCURRENTPOS);
    const int64_t line = iup::ScintillaSendMessage(sci, Sci::SCI_LINEFROMPOSITION,
                                                   static_cast<std::uintptr_t>(pos)) +
                         1;
    const int64_t column =
        iup::ScintillaSendMessage(sci, Sci::SCI_GETCOLUMN, static_cast<std::uintptr_t>(pos)) + 1;
    mainStatusBar->setLineCol(lineColText(line, column));
    mainStatusBar->setInsOvr(iup::ScintillaSendMessage(sci, Sci::SCI_GETOVERTYPE) ? "OVR" : "INS");
    mainStatusBar->setEol(
        eolText(static_cast<int>(iup::ScintillaSendMessage(sci, Sci::SCI_GETEOLMODE))));
    mainStatusBar->setEncoding(encodingStatusText(doc->getEncoding(), doc->getBOM()));
    showDeclaration(doc, line);
}

// ---- recent files -------------------------------------------------------------------

void updateRecentFiles(const std::string& rawPath)
{
    auto& recent = settings.recentFiles;
    if (rawPath.empty()) {
        recent.clear();
    } else {
        // The path is normalised before the comparison, so the same file reached by differently
        // written paths is recognised as a duplicate.
        const std::string path = documentKey(rawPath);
        std::vector<std::string> next;
        for (const std::string& entry : recent)
            if (entry != path) next.push_back(entry);
        // The list is stored oldest first. Opening a again with {a, b} stored gives {b, a}; a
        // ninth path pushes out the one at the front.
        next.push_back(path);
        if (next.size() > 8) next.erase(next.begin(), next.end() - 8);
        recent = std::move(next);
    }

    iup::Ihandle* menu = iup::GetHandle("recentFilesSubMenu");
    // The name may be given to the submenu or to the menu inside it.
    if (iup::GetClassName(menu) == "submenu") menu = iup::GetChild(menu, 0);
    if (!menu) return;
    // The running item may be one of these: the toolkit frees it on return.
    while (iup::Ihandle* child = iup::GetChild(menu, 0))
        iup::Destroy(child);
    // Inserting with no reference child puts an element at the top, so the menu is built from the
    // bottom up: the clearing item first, then the separator, then the files from oldest to
    // newest. For {b, a} it reads a, b, separator, clear.
    iup::Ihandle* clearAll = menuItem(caption("clearall"), [](iup::Ihandle*) {
        updateRecentFiles("");
        return iup::DEFAULT;
    });
    iup::SetAttribute(clearAll, "IMAGE", "icon_deleteall");
    iup::Insert(menu, nullptr, clearAll);
    // The menu may already exist on screen, and a child added to a mapped menu has to be mapped by
    // hand before it appears.
    iup::Map(clearAll);
    iup::Ihandle* separator = iup::Separator();
    iup::Insert(menu, nullptr, separator);
    iup::Map(separator);
    for (const std::string& entry : recent) {
        iup::Ihandle* item = commandItem(entry, "openRecentFile_cb");
        iup::Insert(menu, nullptr, item);
        iup::Map(item);
    }
    iup::Refresh(menu);
}
