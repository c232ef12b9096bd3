/*
 * Builds the main window's menus and runs many of the commands behind them. createMenu registers
 * commands by name, builds eight menus and hands them to a CCustomMenubar. Some items call their
 * function directly; others hold only a name, resolved through runWindowCommand when the item is
 * chosen, so another module can supply the command. The settings object fills the recent, custom
 * tool and manual lists, and names registered with iup::SetHandle let later code find those menus
 * and rebuild their tails. The command functions act on the active document, the selected project
 * or the executer, and typically return iup::DEFAULT so that the main loop goes on.
 */
#include "menu.h"

#include "actionManager.h"
#include "dialogs/argOptionDlg.h"
#include "dialogs/customDlg.h"
#include "dialogs/fileDlg.h"
#include "dialogs/findFilesDlg.h"
#include "dialogs/manualDlg.h"
#include "dialogs/preferenceDlg.h"
#include "dialogs/prjPropertyDlg.h"
#include "editCommands.h"
#include "executer.h"
#include "global.h"
#include "layoutPanes.h"
#include "layouts/commandChannel.h"
#include "layouts/customMenu.h"
#include "layouts/debugger.h"
#include "layouts/messagePanel.h"
#include "layouts/outlinePanel.h"
#include "layouts/projectPanel.h"
#include "layouts/statusBar.h"
#include "layouts/toolbar.h"
#include "parser/parser.h"
#include "parser/parserD.h"
#include "scintilla.h"
#include "toolkit/iup.h"
#include "tools.h"
#include "upcalls.h"
#include "viewCommands.h"
#include "windowParts.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <system_error>
#include <vector>

namespace {

// A command that another module installs under its name; until it does,
// the item does nothing.
iup::Callback command(std::string name)
{
    // The lambda owns a copy of the name and looks it up at each click. Menus may therefore be
    // built before the command is installed, and a command installed later under the same name
    // takes effect without touching the item.
    return [name = std::move(name)](iup::Ihandle* ih) { return runWindowCommand(name, ih); };
}
// Joins its pieces into one command name: command("setEol", "Mac", "_cb") looks up "setEolMac_cb".
// A single literal also lands here, with an empty pack, and is then passed as a std::string to the
// overload above, so the call does not recurse.
template <class... T> iup::Callback command(const char* first, T... rest)
{
    return command((std::string(first) + ... + std::string(rest)));
}

// An item titled by a caption text (or a fixed text), with its image.
iup::Ihandle* item(const std::string& title, const char* image, iup::Callback action)
{
    iup::Ihandle* it = iup::Item(title.c_str());
    if (image) iup::SetAttribute(it, "IMAGE", image);
    // An empty action leaves the item without an ACTION callback, and a null image leaves it
    // without an IMAGE.
    if (action) iup::SetCallback(it, "ACTION", std::move(action));
    return it;
}

iup::Ihandle* captioned(const char* key, const char* image, iup::Callback action)
{
    return item(caption(key), image, std::move(action));
}

// A View check item: IUP flips the mark itself before the command runs.
iup::Ihandle* viewItem(const char* key, const std::string& setting, const char* handle)
{
    // The command has the handle's name: "menuLineMargin" runs "menuLineMargin_cb".
    iup::Ihandle* it = captioned(key, nullptr, command(handle, "_cb"));
    iup::SetAttribute(it, "AUTOTOGGLE", "YES");
    // The starting mark comes from the setting as it stands when the menu is built; later changes
    // go through the item's command or through code that finds the item by its handle.
    iup::SetAttribute(it, "VALUE", onOff(isOn(setting)));
    iup::SetHandle(handle, it);
    return it;
}

// A Windows check item: its command sets the mark.
iup::Ihandle* windowItem(const char* key, const std::string& value, iup::Callback action)
{
    iup::Ihandle* it = captioned(key, nullptr, std::move(action));
    // No AUTOTOGGLE here, unlike viewItem: IUP leaves the mark alone, so a command that changes
    // the state must also write VALUE, or the mark shows the old state.
    iup::SetAttribute(it, "VALUE", value);
    return it;
}

iup::Ihandle* submenu(const char* key, iup::Ihandle* menu, const char* image = nullptr)
{
    iup::Ihandle* sub = iup::Submenu(caption(key).c_str(), menu);
    if (image) iup::SetAttribute(sub, "IMAGE", image);
    return sub;
}

// The menu of a list submenu registered under a handle name (some owners
// register the submenu element, this module the menu inside it).
iup::Ihandle* listMenu(const char* handle)
{
    // Accepts either kind of registration: for a submenu element it steps down to the first child,
    // which is the menu holding the items. Null when nothing is registered under the name, so
    // callers must check.
    iup::Ihandle* menu = iup::GetHandle(handle);
    if (menu && iup::GetClassName(menu) == "submenu") menu = iup::GetChild(menu, 0);
    return menu;
}

// Declared ahead because fillRecentFiles binds it as a callback before its definition further
// down.
int clearRecentFiles_cb(iup::Ihandle*);

// Fills an empty menu from the bottom up. Inserting with a null reference child puts the new
// element first, so the clear item, added first, ends at the bottom with the separator above it.
void fillRecentFiles(iup::Ihandle* menu)
{
    iup::Ihandle* clear = captioned("clearall", "icon_deleteall", clearRecentFiles_cb);
    iup::Insert(menu, nullptr, clear);
    iup::Map(clear);
    iup::Ihandle* separator = iup::Separator();
    iup::Insert(menu, nullptr, separator);
    iup::Map(separator);
    // Each path goes on top of the one before, so the list shows in reverse: settings holding a,
    // b, c give c, b, a, the separator, then the clear item. The title is the bare path, and
    // openRecentFile_cb reads it back from there, so it must not be decorated.
    for (const std::string& path : settings.recentFiles) {
        iup::Ihandle* entry = item(path, nullptr, openRecentFile_cb);
        iup::Insert(menu, nullptr, entry);
        iup::Map(entry);
    }
    iup::Refresh(menu);
}

// Works bottom-up like fillRecentFiles: the last entry of settings.recentProjects comes out on top
// and the clear item at the bottom. The stored text is used unchanged as the item's title.
void fillRecentProjects(iup::Ihandle* menu)
{
    iup::Ihandle* clear = captioned("clearall", "icon_deleteall", clearRecentProjects_cb);
    iup::Insert(menu, nullptr, clear);
    iup::Map(clear);
    iup::Ihandle* separator = iup::Separator();
    iup::Insert(menu, nullptr, separator);
    iup::Map(separator);
    for (const std::string& text : settings.recentProjects) {
        iup::Ihandle* entry = item(text, nullptr, openRecentProject_cb);
        iup::Insert(menu, nullptr, entry);
        iup::Map(entry);
    }
    iup::Refresh(menu);
}

// "#", the number, ". " and the name.
std::string numbered(int n, const std::string& name)
{
    std::string title = "#";
    title += std::to_string(n);
    title += ". ";
    title += name;
    return title;
}

// Removes the trailing items whose titles begin with "#".
void dropNumberedItems(iup::Ihandle* menu)
{
    // Goes from the end and stops at the first child that is not a numbered item, so the numbered
    // entries must form an unbroken tail of the menu. Destroying a child removes it from the menu,
    // and counting down keeps n - 1 the index of the last one left.
    for (int n = iup::GetChildCount(menu); n > 0; --n) {
        iup::Ihandle* last = iup::GetChild(menu, n - 1);
        // The class is tested first, so a separator or submenu ends the loop before its title is
        // looked at. A fixed item placed directly before the tail must not have a title that
        // starts with "#", or it would be removed too.
        if (iup::GetClassName(last) != "item" ||
            iup::GetAttribute(last, "TITLE").rfind("#", 0) != 0)
            break;
        iup::Destroy(last);
    }
}

void appendCustomTools(iup::Ihandle* menu)
{
    // Slots 1 to 12 are shown; slot 0 is not, so customTools needs at least 13 elements.
    for (int n = 1; n <= 12; ++n) {
        const std::string& name = settings.customTools[static_cast<std::size_t>(n)].name;
        // An unnamed slot is skipped but keeps its number: with only slots 1 and 3 named, the
        // items read "#1. " and "#3. " before their names. The number in a title is thus the slot,
        // not the position in the menu.
        if (name.empty()) continue;
        iup::Ihandle* it = item(numbered(n, name), nullptr, command("runCustomToolItem_cb"));
        iup::Append(menu, it);
        iup::Map(it);
    }
    iup::Refresh(menu);
}

void appendManuals(iup::Ihandle* menu)
{
    int i = 0;
    for (const std::string& entry : settings.manualList) {
        // Counted before the entry is checked, so the number stays the entry's one-based place in
        // settings.manualList. If the second of three entries cannot be split, the menu shows #1
        // and #3.
        ++i;
        const auto manual = splitManualEntry(entry);
        if (!manual) continue;
        iup::Ihandle* it = item(numbered(i, manual->first), nullptr, command("openManualItem_cb"));
        iup::Append(menu, it);
        iup::Map(it);
    }
    iup::Refresh(menu);
}

iup::Ihandle* eolItem(const char* title, const char* type)
{
    // The title is also the middle of the command name, so "Unix" runs "setEolUnix_cb". Changing
    // or translating a title here would make the item look up a different command.
    iup::Ihandle* it = item(title, nullptr, command("setEol", title, "_cb"));
    // At most one of the three items starts marked: the one whose type text equals
    // settings.EolType.
    iup::SetAttribute(it, "VALUE", onOff(settings.EolType == type));
    return it;
}

// All the items share one command, which receives the chosen item as its argument; that item's
// title is what sets one choice apart from another.
iup::Ihandle* fixedItems(std::initializer_list<const char*> titles, const char* name)
{
    iup::Ihandle* menu = iup::Menu();
    for (const char* t : titles)
        iup::Append(menu, item(t, nullptr, command(name)));
    return menu;
}

iup::Ihandle* fileMenu()
{
    iup::Ihandle* exitItem = captioned("exit", nullptr, exit_cb);
    iup::SetHandle("menu_exit", exitItem);

    iup::Ihandle* recentFiles = iup::Menu();
    // The handle names the inner menu, not the submenu element around it. Code that looks it up
    // gets the element whose children are the entries.
    iup::SetHandle("recentFilesSubMenu", recentFiles);
    iup::Ihandle* recentProjects = iup::Menu();
    iup::SetHandle("recentPrjsSubMenu", recentProjects);
    iup::Ihandle* menu = iup::Menu({
        captioned("new", "icon_newfile", newFile_cb),
        captioned("open", "icon_openfile", openFileDialog_cb),
        iup::Separator(),
        captioned("save", "icon_save", saveFile_cb),
        captioned("saveas", "icon_saveas", saveAsFile_cb),
        captioned("saveall", "icon_saveall", saveAllFiles_cb),
        iup::Separator(),
        item("Export Json...", nullptr, exportJson_cb),
        iup::Separator(),
        captioned("close", "icon_delete", closeFile_cb),
        captioned("closealltabs", "icon_deleteall", closeAllDocumentTabs_cb),
        iup::Separator(),
        submenu("recentfiles", recentFiles),
        submenu("recentprjs", recentProjects),
        iup::Separator(),
        exitItem,
    });
    // The lists are filled once their menus hang in the File menu. Both fill functions expect an
    // empty menu, since they add a clear item and a separator each time they run.
    fillRecentFiles(recentFiles);
    fillRecentProjects(recentProjects);
    return menu;
}

iup::Ihandle* editMenu()
{
    return iup::Menu({
        captioned("redo", "icon_redo", command("redo_cb")),
        captioned("undo", "icon_undo", command("undo_cb")),
        iup::Separator(),
        captioned("cut", "icon_cut", command("cut_cb")),
        captioned("copy", "icon_copy", command("copy_cb")),
        captioned("paste", "icon_paste", command("paste_cb")),
        iup::Separator(),
        captioned("commentline", "icon_comment", command("commentLine_cb")),
        captioned("uncommentline", "icon_uncomment", command("uncommentLine_cb")),
        iup::Separator(),
        captioned("selectall", "icon_selectall", command("selectAll_cb")),
    });
}

iup::Ihandle* searchMenu()
{
    return iup::Menu({
        captioned("findreplace", "icon_search", command("findReplace_cb")),
        captioned("findnext", "icon_findnext", command("findNext_cb")),
        captioned("findprev", "icon_findprev", command("findPrevious_cb")),
        iup::Separator(),
        captioned("findreplacefiles", "icon_findfiles", command("findReplaceInFiles_cb")),
        iup::Separator(),
        captioned("goto", "icon_shift_l", command("gotoLine_cb")),
    });
}

iup::Ihandle* viewMenu()
{
    const Settings& s = settings;
    // Built ahead of the menu because it needs a NAME attribute besides the handle that viewItem
    // registers.
    iup::Ihandle* functionTitle = viewItem("showtitle", s.showfunctiontitle, "menuFunctionTitle");
    iup::SetAttribute(functionTitle, "NAME", "function_title");
    return iup::Menu({
        viewItem("lnmargin", s.LineMargin, "menuLineMargin"),
        viewItem("bkmargin", s.BookmarkMargin, "menuBookmarkMargin"),
        viewItem("fdmargin", s.FoldMargin, "menuFoldMargin"),
        iup::Separator(),
        viewItem("indentguide", s.IndentGuide, "menuIndentGuide"),
        viewItem("showeol", s.ShowEOL, "menuShowEOL"),
        viewItem("showspacetab", s.ShowSpace, "menuShowSpace"),
        viewItem("bracematchhighlight", s.BraceMatchHighlight, "menuBraceMatch"),
        viewItem("boldkeyword", s.BoldKeyword, "menuBoldKeyword"),
        iup::Separator(),
        viewItem("showcaretline", s.CaretLine, "menuCaretLine"),
        viewItem("hlcurrentword", s.HighlightCurrentWord, "menuHighlightCurrentWord"),
        iup::Separator(),
        functionTitle,
        iup::Separator(),
        viewItem("errorannotation", s.annotation, "menuUseAnnotation"),
        viewItem("consoleexe", s.consoleexe, "menuUseConsoleApp"),
    });
}

iup::Ihandle* projectMenu()
{
    return iup::Menu({
        captioned("newprj", "icon_packageexplorer", newProject_cb),
        captioned("openprj", "icon_openprj", openProject_cb),
        iup::Separator(),
        captioned("saveprj", nullptr, command("saveProject_cb")),
        captioned("saveallprj", nullptr, command("saveAllProjects_cb")),
        iup::Separator(),
        captioned("closeprj", "icon_delete", closeProject_cb),
        captioned("closeallprj", "icon_deleteall", closeAllProjects_cb),
        iup::Separator(),
        captioned("properties", "icon_properties", projectProperties_cb),
    });
}

// The items given a function directly do not pass through the command table, so installing another
// function under "compile_cb" would not change the Compile item. The clean item does go by name,
// and it shares the "clearall" caption with the clear items of the recent lists.
iup::Ihandle* buildMenu()
{
    return iup::Menu({
        captioned("compile", "icon_compile", compile_cb),
        captioned("compilerun", "icon_buildrun", compileRun_cb),
        iup::Separator(),
        captioned("run", "icon_run", run_cb),
        captioned("buildprj", "icon_build", buildProject_cb),
        captioned("rebuildprj", "icon_rebuild", rebuildProject_cb),
        captioned("clearall", "icon_clear", command("cleanProject_cb")),
        iup::Separator(),
        captioned("quickrun", "icon_quickrun", quickRun_cb),
        iup::Separator(),
        submenu("debug", iup::Menu({
                             captioned("rundebug", "icon_debug_right", runDebug_cb),
                             captioned("compiledebug", nullptr, compileDebug_cb),
                             captioned("builddebug", nullptr, buildDebug_cb),
                         })),
    });
}

iup::Ihandle* windowsMenu()
{
    // The item is kept in a shared variable so that outlineWindow_cb can hand it to the toggle
    // function, whichever caller issued the command. The message item is kept for the same reason.
    // Both start marked, whatever the settings say.
    outlineWindowMenuItem = windowItem("outline", "ON", outlineWindow_cb);
    messageWindowMenuItem = windowItem("message", "ON", messageWindow_cb);
    rotateTabsMenuItem = windowItem("rotatetabs", settings.RotateTabs, command("rotateTabs_cb"));
    iup::Ihandle* fullScreen =
        windowItem("fullscreen", settings.USEFULLSCREEN, command("fullScreen_cb"));
    iup::SetAttribute(fullScreen, "IMAGE", "icon_fullscreen");
    return iup::Menu({
        windowItem("toolbar", "ON", command("showToolbar_cb")),
        outlineWindowMenuItem,
        messageWindowMenuItem,
        rotateTabsMenuItem,
        iup::Separator(),
        fullScreen,
    });
}

iup::Ihandle* optionsMenu()
{
    iup::Ihandle* eol =
        iup::Menu({eolItem("Windows", "0"), eolItem("Mac", "1"), eolItem("Unix", "2")});
    // RADIO makes IUP treat the three items as one group, so marking one clears the others.
    iup::SetAttribute(eol, "RADIO", "YES");
    iup::Ihandle* tools = iup::Menu({
        submenu("seteol", eol),
        submenu("converteol", fixedItems({"Windows", "Mac", "Unix"}, "convertEol_cb")),
        submenu("convertencoding", fixedItems({"Default", "UTF8", "UTF8.BOM", "UTF16LE.BOM",
                                               "UTF16BE.BOM", "UTF32LE.BOM", "UTF32BE.BOM"},
                                              "convertEncoding_cb")),
        iup::Separator(),
        captioned("setcustomtool", "icon_toolitem", command("customToolSetting_cb")),
    });
    // Registers the inner menu, the form that listMenu returns as it is; rebuildCustomToolItems
    // finds it under this name.
    iup::SetHandle("toolsSubMenu", tools);
    // Appended after the fixed entries, which puts the numbered items at the tail, where
    // dropNumberedItems looks for them. A fixed item added behind them would stop the removal, and
    // a rebuild would then add the tools a second time.
    appendCustomTools(tools);

    // Filled bottom-up by inserting at the front, so the finished menu reads: current language,
    // separator, open command.
    iup::Ihandle* language = iup::Menu();
    iup::Insert(language, nullptr,
                captioned("openlanguage", "icon_openfile", command("openLanguage_cb")));
    iup::Insert(language, nullptr, iup::Separator());
    // Shows the stored language name, or the "default" caption when none is stored. The item has
    // no action; it only displays the name, and openLanguage_cb finds it by the handle "_lng" to
    // retitle it.
    iup::Ihandle* current = iup::Item(
        (settings.languageName.empty() ? caption("default") : settings.languageName).c_str());
    iup::SetHandle("_lng", current);
    iup::Insert(language, nullptr, current);

    iup::Ihandle* menu = iup::Menu({
        submenu("tools", tools, "icon_tools"),
        submenu("language", language),
        captioned("preference", "icon_preference", preference_cb),
        iup::Separator(),
        captioned("about", "icon_information", command("about_cb")),
        iup::Separator(),
        captioned("manual", "icon_fbmanual", command("manual_cb")),
    });
    iup::SetHandle("optionsMenu", menu);
    // The manuals come last, behind the fixed manual item, for the same reason as the custom
    // tools: rebuildManualItems strips the numbered tail and appends it afresh.
    appendManuals(menu);
    return menu;
}

// May be null when no document is active, so each command that uses it tests the result first.
CScintilla* activeDocument()
{
    return getActiveDocument();
}

int clearRecentFiles_cb(iup::Ihandle*)
{
    updateRecentFiles("");
    return iup::DEFAULT;
}

// This module's commands, for the tool bar, the status bar and the other
// callers that issue them by name.
void installCommands()
{
    // Functions bound directly to menu items are listed too, because callers that know only the
    // name must reach the same code. A new command here needs a row before such a caller can run
    // it.
    const std::pair<const char*, int (*)(iup::Ihandle*)> commands[] = {
        {"newFile_cb", newFile_cb},
        {"openFileDialog_cb", openFileDialog_cb},
        {"saveFile_cb", saveFile_cb},
        {"saveAsFile_cb", saveAsFile_cb},
        {"saveAllFiles_cb", saveAllFiles_cb},
        {"exportJson_cb", exportJson_cb},
        {"closeFile_cb", closeFile_cb},
        {"closeAllFiles_cb", closeAllFiles_cb},
        {"closeAllTabs_cb", closeAllDocumentTabs_cb},
        {"openRecentFile_cb", openRecentFile_cb},
        {"clearRecentFiles_cb", clearRecentFiles_cb},
        {"exit_cb", exit_cb},
        {"outlineWindow_cb", outlineWindow_cb},
        {"messageWindow_cb", messageWindow_cb},
        {"compile_cb", compile_cb},
        {"compileRun_cb", compileRun_cb},
        {"run_cb", run_cb},
        {"buildProject_cb", buildProject_cb},
        {"rebuildProject_cb", rebuildProject_cb},
        {"quickRun_cb", quickRun_cb},
        {"findReplaceInFiles_cb", findReplaceInFiles_cb},
        {"customToolSetting_cb", customToolSetting_cb},
        {"runCustomToolItem_cb", runCustomToolItem_cb},
        {"manual_cb", manual_cb},
        {"openManualItem_cb", openManualItem_cb},
    };
    for (const auto& [name, cb] : commands)
        setWindowCommand(name, cb);
}

} // namespace

void installProjectCommands();

// Builds the whole bar anew from the current captions and settings, and may be called again.
// Storing the new bar in mainMenubar releases the previous one, so layout handles from an earlier
// call must not be used afterwards.
iup::Ihandle* createMenu()
{
    installCommands();
    installProjectCommands();
    installEditCommands();
    installViewCommands();
    // The items of an earlier bar go with its box; this is the new one.
    iup::Ihandle* menus[] = {fileMenu(),    editMenu(),  searchMenu(),  viewMenu(),
                             projectMenu(), buildMenu(), windowsMenu(), optionsMenu()};
    mainMenubar = std::make_unique<CCustomMenubar>();
    // Runs parallel to menus: the two arrays must have the same order and length, and the loop's 8
    // must match them, or a menu appears under the wrong caption.
    const char* keys[] = {"file", "edit", "search", "view", "prj", "build", "windows", "options"};
    for (int i = 0; i < 8; ++i)
        mainMenubar->addItem(caption(keys[i]), menus[i]);
    // The first font entry is used for the bar; with an empty list the bar keeps its own font.
    if (!settings.fontList.empty()) mainMenubar->setFont(settings.fontList[0].fontText);
    return mainMenubar->getLayoutHandle();
}

// To be called after settings.customTools has changed. Drops the numbered tail and writes it again
// from the settings, leaving the fixed entries alone; does nothing before the menu has been built.
void rebuildCustomToolItems()
{
    iup::Ihandle* menu = listMenu("toolsSubMenu");
    if (!menu) return;
    dropNumberedItems(menu);
    appendCustomTools(menu);
}

void rebuildManualItems()
{
    iup::Ihandle* menu = iup::GetHandle("optionsMenu");
    if (!menu) return;
    dropNumberedItems(menu);
    appendManuals(menu);
}

// ---- File commands -------------------------------------------------------------------

std::string nextUntitledName()
{
    std::vector<long long> numbers;
    for (const auto& [key, doc] : openDocuments) {
        // "NONAME#" has 7 characters and ".d" has 2, so a key under 9 characters has no room for
        // both. The length test comes first and keeps the arithmetic below from running past the
        // key's ends.
        if (key.size() < 9 || !isUntitled(key) || key.compare(key.size() - 2, 2, ".d") != 0)
            continue;
        long long n = -1;
        const char* first = key.data() + 7;
        const char* last = key.data() + key.size() - 2;
        auto [end, ec] = std::from_chars(first, last, n);
        // Only names this command could have made take part.
        if (ec == std::errc() && end == last && n >= 0) numbers.push_back(n);
    }
    std::sort(numbers.begin(), numbers.end());
    // Needed for the search below, which compares each value with its index. With 0, 0, 1 left as
    // they are it would run on to 3, although 2 is free.
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    long long i = 0;
    // In a sorted list without duplicates a value equals its index until the first gap. For 0, 1,
    // 3 the loop passes 0 and 1, then stops at i = 2 because 3 is greater than 2, giving
    // "NONAME#2.d". With no numbers the result is "NONAME#0.d".
    while (i < static_cast<long long>(numbers.size()) && numbers[static_cast<std::size_t>(i)] <= i)
        ++i;
    return "NONAME#" + std::to_string(i) + ".d";
}

int newFile_cb(iup::Ihandle*)
{
    newDocument(nextUntitledName(), encoding::UTF8, isOn(settings.NewDocBOM), "", false, -1);
    return iup::DEFAULT;
}

int openFileDialog_cb(iup::Ihandle*)
{
    // The filter text alternates a label and its patterns, separated by "|"; several patterns for
    // one label are joined with ";".
    const std::string filter = caption("supportfile") + "|*.d;*.di|" + caption("basfile") +
                               "|*.d|" + caption("bifile") + "|*.di|" + caption("allfile") + "|*.*";
    CFileDlg dlg(caption("caption_open") + "...", filter, "OPEN", "YES");
    // A path joins the recent list only after its file has opened, so a failed one leaves the list
    // as it was. Each chosen file is handled on its own, and one failure does not stop the rest.
    for (const std::string& path : dlg.getFilesName())
        if (!path.empty() && openFile(path, -1)) updateRecentFiles(path);
    return iup::DEFAULT;
}

int saveFile_cb(iup::Ihandle*)
{
    if (CScintilla* doc = activeDocument()) saveDocument(doc, false);
    return iup::DEFAULT;
}

int saveAsFile_cb(iup::Ihandle*)
{
    if (CScintilla* doc = activeDocument())
        saveDocumentAs(doc, true, true, iup::GetInt(activeDocumentTabs, "VALUEPOS"));
    return iup::DEFAULT;
}

int saveAllFiles_cb(iup::Ihandle*)
{
    // Only the keys are collected here, because saving under a new name can change openDocuments
    // and would upset a loop still running over it. Both passes below look each key up again and
    // skip one that has gone.
    std::vector<std::string> untitled;
    std::vector<std::string> named;
    for (const auto& [key, doc] : openDocuments) {
        if (!doc->isModified()) continue;
        (isUntitled(doc->getFullPath()) ? untitled : named).push_back(key);
    }
    for (const std::string& key : named)
        if (auto it = openDocuments.find(key); it != openDocuments.end())
            saveDocument(it->second.get(), false);
    for (const std::string& key : untitled) {
        auto it = openDocuments.find(key);
        if (it == openDocuments.end()) continue;
        CScintilla* doc = it->second.get();
        iup::Ihandle* control = doc->getIupScintilla();
        // Its own container becomes the active one, so the document is
        // reopened where it stands, not in the other container.
        if (iup::Ihandle* tabs = iup::GetParent(control); tabs && tabs != activeDocumentTabs)
            setActiveTabPane(tabs);
        // Brings the document's own tab to the front, so that VALUEPOS in the next line is this
        // document's position and not that of the tab shown before.
        iup::SetAttributeHandle(activeDocumentTabs, "VALUE_HANDLE", control);
        saveDocumentAs(doc, true, true, iup::GetInt(activeDocumentTabs, "VALUEPOS"));
    }
    return iup::DEFAULT;
}

int exportJson_cb(iup::Ihandle*)
{
    CScintilla* doc = activeDocument();
    if (!doc) return iup::DEFAULT;
    // Exports the tree already cached for the document; nothing is parsed here. Without a cached
    // tree the command ends before any dialog appears.
    CASTtree tree = cachedParseTree(doc->getFullPath());
    if (!tree) return iup::DEFAULT;
    CFileDlg dlg(caption("saveas") + "...", "JSON|*.json|" + caption("allfile") + "|*.*", "SAVE",
                 "NO", pathWithoutExtension(doc->getFullPath()));
    std::string name = dlg.getFileName();
    if (name.empty()) return iup::DEFAULT;
    // At least 6 characters means something stands before the 5 of ".json". The ending is cut and
    // put back, so "a.json" stays as it is, while "a" becomes "a.json" and "a.txt" becomes
    // "a.txt.json".
    const bool chosenAsIs = name.size() >= 6 && name.ends_with(".json");
    if (chosenAsIs) name.resize(name.size() - 5);
    name += ".json";
    // The dialog asked about the name as typed; a file under the name
    // completed here would otherwise be replaced unasked.
    std::error_code ec;
    if (!chosenAsIs && std::filesystem::exists(name, ec) &&
        messageDialog(caption("quest"), "\"" + name + "\"\n" + caption("existed"), "QUESTION",
                      "OKCANCEL", iup::CENTERPARENT, iup::CENTERPARENT) != 1)
        return iup::DEFAULT;
    try {
        writeFile(name, globalParser().treeToJsonText(*tree), encoding::UTF8, true);
    } catch (const std::system_error& e) {
        // A tree that was not written is said so, not passed over.
        iup::MessageError(mainDialog, (name + "\n" + e.what()).c_str());
    }
    return iup::DEFAULT;
}

int closeFile_cb(iup::Ihandle*)
{
    if (CScintilla* doc = activeDocument()) closeDocument(doc->getFullPath(), -1);
    return iup::DEFAULT;
}

int closeAllFiles_cb(iup::Ihandle*)
{
    closeAllDocuments(nullptr);
    return iup::DEFAULT;
}

int closeAllDocumentTabs_cb(iup::Ihandle*)
{
    // The second container is closed first, and the main one only if that call returned
    // iup::DEFAULT. Any other result ends the command with the main container's documents still
    // open.
    if (closeAllDocuments(subDocumentTabs) == iup::DEFAULT) closeAllDocuments(mainDocumentTabs);
    return iup::DEFAULT;
}

int openRecentFile_cb(iup::Ihandle* item)
{
    // Taken as a copy, since the item itself may be destroyed further down while the path is still
    // needed.
    const std::string path = iup::GetAttribute(item, "TITLE");
    if (path.empty()) return iup::DEFAULT;
    if (openFile(path, -1)) {
        updateRecentFiles(path);
        return iup::DEFAULT;
    }
    // A file that is there but failed to open has had its own box; its
    // entry stays for another try.
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) return iup::DEFAULT;
    iup::Ihandle* box = iup::MessageDlg();
    iup::SetAttribute(box, "DIALOGTYPE", "ERROR");
    iup::SetStrAttribute(box, "VALUE", "\"" + path + "\"\n" + caption("filelost"));
    iup::SetStrAttribute(box, "TITLE", caption("error"));
    iup::Popup(box, iup::MOUSEPOS, iup::MOUSEPOS);
    iup::Destroy(box);
    // The menu entry and the settings entry are removed together. Dropping only one would leave a
    // dead entry in the open menu or bring it back when the menu is next built.
    iup::Destroy(item);
    std::erase(settings.recentFiles, path);
    return iup::DEFAULT;
}

// The callback's answer is returned unchanged, so whatever the dialog decides about closing also
// decides what happens after the menu item.
int exit_cb(iup::Ihandle*)
{
    // The main dialog's own close callback, as its title bar's close button runs it.
    return iup::GetCallback(mainDialog, "CLOSE_CB").call<int(iup::Ihandle*)>(mainDialog);
}

// ---- Windows and Build commands ----------------------------------------------------------

int outlineWindow_cb(iup::Ihandle*)
{
    // The item is passed along because windowItem leaves the mark to the command.
    return toggleOutlineWindow(outlineWindowMenuItem);
}

int messageWindow_cb(iup::Ihandle*)
{
    return toggleMessageWindow(messageWindowMenuItem);
}

int compile_cb(iup::Ihandle*)
{
    // The fourth argument carries additional compiler options, as compileDebug_cb shows with "-g",
    // and the last one tells whether to run the result, the only difference from compileRun_cb.
    // The empty ones add nothing.
    ExecuterAction::compile({}, {}, {}, {}, false);
    return iup::DEFAULT;
}

int compileRun_cb(iup::Ihandle*)
{
    ExecuterAction::compile({}, {}, {}, {}, true);
    return iup::DEFAULT;
}

int run_cb(iup::Ihandle*)
{
    ExecuterAction::run({});
    return iup::DEFAULT;
}

int buildProject_cb(iup::Ihandle*)
{
    ExecuterAction::build({}, {});
    return iup::DEFAULT;
}

int rebuildProject_cb(iup::Ihandle*)
{
    ExecuterAction::rebuild({}, {}, {});
    return iup::DEFAULT;
}

int quickRun_cb(iup::Ihandle*)
{
    ExecuterAction::quickRun({}, {}, {});
    return iup::DEFAULT;
}

// ---- Debug commands --------------------------------------------------------------------

CDebugger* ensureDebugPanel()
{
    if (!debugPanel && bottomTabs) {
        debugPanel = std::make_unique<CDebugger>();
        iup::Append(bottomTabs, debugPanel->getLayoutHandle());
        iup::Map(debugPanel->getLayoutHandle());
        // The page shows once a debug run starts.
        iup::SetAttribute(bottomTabs, "TABVISIBLE2", "NO");
        iup::Refresh(bottomTabs);
    }
    return debugPanel.get();
}

int runDebug_cb(iup::Ihandle*)
{
    // The isExecuting test keeps a second click from starting another run while one is in
    // progress.
    if (CDebugger* panel = ensureDebugPanel(); panel && !panel->isExecuting()) panel->runDebug();
    return iup::DEFAULT;
}

int compileDebug_cb(iup::Ihandle*)
{
    ExecuterAction::compile({}, {}, {}, "-g", false); // added to the options, never instead
    return iup::DEFAULT;
}

int buildDebug_cb(iup::Ihandle*)
{
    // Here the options travel in the third argument of rebuild, whereas compile takes them in its
    // fourth.
    ExecuterAction::rebuild({}, {}, "-g");
    return iup::DEFAULT;
}

// ---- Project, Build and Options commands ------------------------------------------------

namespace {

// The folder of the project selected in the tree, or empty.
std::string selectedProjectFolder()
{
    iup::Ihandle* tree = projectTree ? projectTree->getTreeHandle() : nullptr;
    // Projects sit at depth 1 of the tree. Node 0 is the root and a negative number means no node,
    // so anything below 1 counts as no selection.
    const int node = getSelectedNodeAtDepth(tree, 1);
    // The node's USERDATA is the folder text, which saveProject_cb and cleanProject_cb use
    // unchanged as the key into projectTable.
    return node < 1 ? std::string() : iup::GetAttributeId(tree, "USERDATA", node);
}

void printOutput(const std::string& text, bool replace)
{
    if (mainMessagePanel) mainMessagePanel->printOutputPanel(text, replace);
}

} // namespace

// The commands the other callers issue by name (the hidden command channel,
// the tool bar), and the dialogs behind the project tree and the tool bar.
void installProjectCommands()
{
    const std::pair<const char*, int (*)(iup::Ihandle*)> commands[] = {
        {"newProject_cb", newProject_cb},
        {"openProject_cb", openProject_cb},
        {"closeProject_cb", closeProject_cb},
        {"closeAllProjects_cb", closeAllProjects_cb},
        {"saveProject_cb", saveProject_cb},
        {"saveAllProjects_cb", saveAllProjects_cb},
        {"projectProperties_cb", projectProperties_cb},
        {"cleanProject_cb", cleanProject_cb},
        {"openLanguage_cb", openLanguage_cb},
        {"about_cb", about_cb},
    };
    for (const auto& [name, cb] : commands)
        setWindowCommand(name, cb);
    // Besides the names, two dialogs are hooked in here, so createMenu has to run before anything
    // opens them.
    installProjectPropertiesDialog();
    installArgOptionDialog();
}

int saveProject_cb(iup::Ihandle*)
{
    const std::string folder = selectedProjectFolder();
    if (folder.empty()) return iup::DEFAULT;
    // Only a project that is open: looking up another would make an empty one.
    if (auto it = projectTable.find(folder); it != projectTable.end()) it->second.saveFile();
    return iup::DEFAULT;
}

int saveAllProjects_cb(iup::Ihandle*)
{
    for (auto& [folder, project] : projectTable)
        project.saveFile();
    return iup::DEFAULT;
}

int cleanProject_cb(iup::Ihandle*)
{
    // This first line replaces the panel's text; the later calls pass false and add to it, so the
    // panel ends up holding the report of this run alone.
    printOutput("Clean All Objs & Target In Project......", true);
    const std::string folder = selectedProjectFolder();
    if (folder.empty()) {
        printOutput("No Project has been selected......?", false);
        return iup::DEFAULT;
    }
    auto it = projectTable.find(folder);
    if (it == projectTable.end()) return iup::DEFAULT;
    // The report lists what could not be deleted. Each failure gets its own line, and the closing
    // line depends only on whether that list is empty.
    const CleanReport report = cleanProjectFiles(it->second);
    for (const auto& failure : report.failed)
        printOutput("Can't delete " + failure, false);
    printOutput(report.failed.empty() ? "Done." : "Clean Not Complete!", false);
    return iup::DEFAULT;
}

int openLanguage_cb(iup::Ihandle*)
{
    iup::Ihandle* dlg = iup::FileDlg();
    iup::SetAttribute(dlg, "DIALOGTYPE", "OPEN");
    iup::SetAttribute(dlg, "TITLE", caption("openlanguage"));
    iup::SetAttribute(dlg, "DIRECTORY", programDir + "/settings/language");
    iup::SetAttribute(dlg, "EXTFILTER",
                      caption("lngfile") + "|*.lng|" + caption("allfile") + "|*.*");
    iup::Popup(dlg, iup::CURRENT, iup::CURRENT);
    // Status and path are copied into strings before the dialog is destroyed, as its attributes go
    // with it. Status "0" means an existing file was chosen; a cancelled dialog gives "-1".
    const std::string status = iup::GetAttribute(dlg, "STATUS");
    std::string path = iup::GetAttribute(dlg, "VALUE");
    iup::Destroy(dlg);
    if (status != "0") return iup::DEFAULT;
    path = trimmedView(path, " \t");
    std::error_code ec;
    if (path.empty() || !std::filesystem::exists(path, ec)) return iup::DEFAULT;
    // Without the menu item the command ends here and the stored language name is left unchanged.
    iup::Ihandle* item = iup::GetHandle("_lng");
    if (!item) return iup::DEFAULT;
    // The next start reads settings/language/<name>.lng.
    const std::string name = pathWithoutExtension(path.substr(path.find_last_of('/') + 1));
    iup::SetAttribute(item, "TITLE", name);
    // Only the stored name and the item's title change now. Captions already on screen stay in the
    // old language, which is why the box asks for a restart.
    settings.languageName = name;
    iup::Ihandle* box = iup::MessageDlg();
    iup::SetAttributes(box, "DIALOGTYPE=INFORMATION");
    iup::SetAttribute(box, "VALUE", caption("needrestart"));
    iup::SetAttribute(box, "TITLE", caption("message"));
    iup::Popup(box, iup::CENTER, iup::CENTER);
    iup::Destroy(box);
    return iup::DEFAULT;
}

std::string aboutText()
{
    // __DATE__ is filled in when this source is compiled, so the text shows the build day of this
    // module, not the current date.
    return std::string("D Programming IDE") + " (x64)" + "_" + "Linux" + "\n" +
           "KestruneD (0.1)  " + __DATE__ + "\n" + "Written by the kestrune developers\n" +
           "https://kestrune.invalid/\n" + "\n" +
           "Icons from the Tango Desktop Project (public domain)\n" +
           "http://tango.freedesktop.org/\n";
}

int about_cb(iup::Ihandle*)
{
    iup::Message(caption("about").c_str(), aboutText().c_str());
    return iup::DEFAULT;
}
