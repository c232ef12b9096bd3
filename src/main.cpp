#include "main.h"

#include "IDE.h"
#include "actionManager.h"
#include "completionEditor.h"
#include "darkmode/darkmode.h"
#include "dialogs/findFilesDlg.h"
#include "dialogs/helpDlg.h"
#include "dialogs/preferenceDlg.h"
#include "editorKeys.h"
#include "global.h"
#include "images/imageData.h"
#include "layout.h"
#include "layouts/debugger.h"
#include "layouts/messagePanel.h"
#include "layouts/outlinePanel.h"
#include "layouts/projectPanel.h"
#include "layouts/statusBar.h"
#include "navcache.h"
#include "parser/ast.h"
#include "parser/parserD.h"
#include "platform/expect.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/singleInstance.h"
#include "platform/workers.h"
#include "scintilla.h"
#include "toolkit/iup.h"
#include "tools.h"
#include "windowParts.h"
#include "wiring.h"

#include <QApplication>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>

extern char** environ;

namespace fs = std::filesystem;

namespace {

// GUI thread: what waits for the main loop, and whether it runs yet.
std::vector<std::function<void()>> loopStartQueue;
bool loopStarted = false;

std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool pathExists(const std::string& path)
{
    std::error_code ec;
    return !path.empty() && fs::exists(path, ec);
}

bool isProjectFile(const std::string& path)
{
    return fs::path(path).filename() == "D.kestrune";
}

std::string folderOf(const std::string& path)
{
    return fs::path(path).parent_path().string();
}

void showError(const std::string& title, const std::string& text)
{
    iup::Message(title.c_str(), text.c_str());
}

// The values that the window's first show and resize would overwrite.
struct SettingsAside
{
    std::vector<std::pair<std::string Settings::*, std::string>> texts;
    ColorSettings colors;

    void take()
    {
        texts.clear();
        for (const char* section : {"[toggle]", "[size]", "[opacity]"})
            for (const auto& key : settingKeys(section))
                if (key.text && std::string_view(key.key) != "Bit64")
                    texts.emplace_back(key.text, settings.*key.text);
        colors = settings.colorSettings;
    }
    void putBack() const
    {
        for (const auto& [member, value] : texts)
            settings.*member = value;
        settings.colorSettings = colors;
    }
};

void raiseMainWindow()
{
    QWidget* window = iup::widgetOf(mainDialog);
    if (!window) return;
    window = window->window();
    if (window->isMinimized()) {
        window->showNormal();
    } else {
        window->raise();
        window->activateWindow();
    }
}

void openFromCommandLine(const std::string& argument)
{
    std::string path = platform::absolutePath(argument);
    if (!pathExists(path)) return;
    if (isProjectFile(path)) {
        projectTree->openProject(folderOf(path));
        return;
    }
    std::string ext = lower(fs::path(path).extension().string());
    if (ext == ".d" || ext == ".di") openFile(path, -1);
}

void restorePreviousSession()
{
    for (const auto& folder : settings.prevProjects)
        projectTree->openProject(folder);
    int focusedPos = -1;
    bool remembered = false;
    for (const auto& entry : settings.prevDocuments) {
        if (entry.empty()) continue;
        if (entry.front() == '*') {
            openFile(entry.substr(1), -1);
            focusedPos = iup::GetInt(activeDocumentTabs, "VALUEPOS");
            remembered = true;
        } else {
            openFile(entry, -1);
        }
    }
    if (remembered && focusedPos >= 0) {
        selectDocumentTab(activeDocumentTabs, focusedPos);
        iup::SetInt(activeDocumentTabs, "VALUEPOS", focusedPos);
    }
}

void setFonts()
{
    auto font = [](std::size_t i) {
        return i < settings.fontList.size() ? settings.fontList[i].fontText : std::string();
    };
    iup::SetAttribute(mainDocumentTabs, "TABFONT", font(0));
    iup::SetAttribute(subDocumentTabs, "TABFONT", font(0));
    iup::SetAttribute(leftTabs, "FONT", font(2));
    iup::SetAttribute(bottomTabs, "FONT", font(6));
    iup::SetAttribute(mainMessagePanel->getOutputPanelHandle(), "FONT", font(7));
    iup::SetAttribute(mainMessagePanel->getSearchPanelHandle(), "FONT", font(8));
    iup::SetAttribute(mainStatusBar->getLayoutHandle(), "FONT", font(11));
    iup::SetAttribute(outlineView->getZBoxHandle(), "FONT", font(5));
    iup::Ihandle* tree = projectTree->getTreeHandle();
    iup::SetAttribute(tree, "FONT", font(4));
    iup::SetAttribute(tree, "TITLEFONT0", font(4));
    iup::SetAttribute(tree, "TITLEFONTSTYLE0", "Bold");
}

// The window the live settings writer copies split positions from.
LiveWindow liveWindow()
{
    return {outlineWindowMenuItem, messageWindowMenuItem, leftSplit, bottomSplit};
}

bool canOpenToolkit()
{
    // Without any display the toolkit would abort the process.
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        if (const char* v = std::getenv(name); v && *v) return true;
    return false;
}

} // namespace

void atMainLoopStart(std::function<void()> fn)
{
    if (loopStarted)
        iup::PostToGui(std::move(fn));
    else
        loopStartQueue.push_back(std::move(fn));
}

void appendMonitors(const std::string& monitorsInfo)
{
    for (const auto& line : splitByChars(monitorsInfo, "\n")) {
        std::vector<std::string> parts;
        std::size_t start = 0;
        for (;;) {
            std::size_t blank = line.find(' ', start);
            parts.push_back(line.substr(start, blank - start));
            if (blank == std::string::npos) break;
            start = blank + 1;
        }
        if (parts.size() != 4) continue;
        Monitor m;
        try {
            m.x = std::stoi(parts[0]);
            m.y = std::stoi(parts[1]);
            m.width = std::stoi(parts[2]);
            m.height = std::stoi(parts[3]);
        } catch (const std::exception&) {
            continue;
        }
        // The index counts accepted lines over the whole list.
        m.index = static_cast<int32_t>(monitorList.size());
        monitorList.push_back(m);
    }
}

int completionTimerTime(const std::string& triggerdelay)
{
    long long value = -1;
    try {
        std::size_t used = 0;
        value = std::stoll(triggerdelay, &used);
        if (used != triggerdelay.size()) value = -1;
    } catch (const std::exception&) {
        value = -1;
    }
    // Compared as unsigned: a negative delay is a large number.
    auto asUnsigned = static_cast<std::uint32_t>(value);
    return asUnsigned < 1000 ? static_cast<int>(asUnsigned) : 1000;
}

void createSharedDialogs()
{
    compilerHelpDialog = std::make_unique<CCompilerHelpDialog>(
        500, 400, caption("caption_optionhelp"), true, "KESTRUNE_MAIN_DIALOG");
    iup::SetAttribute(compilerHelpDialog->getIhandle(), "MINBOX", "NO");
    iup::SetAttribute(compilerHelpDialog->getIhandle(), "TOPMOST", "YES");
    compilerHelpDialog->createLayout();
    findInFilesDialog = std::make_unique<CFindInFilesDialog>(-1, -1, caption("sc_findreplacefiles"),
                                                             "", false, "KESTRUNE_MAIN_DIALOG");
}

std::shared_ptr<const CASTnode> loadObjectModuleJson()
{
    std::string path =
        programDir + "/settings/json/" +
        (getCompilerKind(settings.compilerpath) == 1 ? "ObjectD1.json" : "ObjectD2.json");
    if (!pathExists(path)) return nullptr;
    try {
        EncodingKind kind = encoding::UTF8;
        bool bom = false;
        auto text = readFile(path, kind, bom);
        if (!text) return nullptr;
        // A parser of its own for this one read.
        CParser parser;
        return std::shared_ptr<const CASTnode>(parser.treeFromJsonText(*text));
    } catch (const std::exception& e) {
        showError("", e.what());
        return nullptr;
    }
}

void saveProjectAtExit(PROJECT& project)
{
    try {
        if (project.saveFile() && isOn(settings.LoadPrevDoc))
            settings.prevProjects.push_back(project.dir);
    } catch (const std::exception& e) {
        showError("Project Save Fail!", e.what());
    }
}

int mainDialog_CLOSE_CB(iup::Ihandle*)
{
    if (messageDialog(caption("alarm"), caption("sureexit"), "QUESTION", "YESNO", iup::CENTERPARENT,
                      iup::CENTERPARENT) != 1)
        return iup::IGNORE;

    // Until every document is closed nothing is lost by staying open, so a
    // failure here keeps the IDE running.
    std::vector<std::string> documents;
    try {
        if (isOn(settings.LoadPrevDoc)) {
            iup::Ihandle* focused =
                iup::GetChild(activeDocumentTabs, iup::GetInt(activeDocumentTabs, "VALUEPOS"));
            for (iup::Ihandle* tabs : {mainDocumentTabs, subDocumentTabs}) {
                int count = iup::GetChildCount(tabs);
                for (int pos = 0; pos < count; ++pos) {
                    iup::Ihandle* control = iup::GetChild(tabs, pos);
                    CScintilla* doc = documentOfControl(control);
                    if (!doc) continue;
                    std::string entry = doc->getFullPath();
                    if (control == focused) entry.insert(0, 1, '*');
                    documents.push_back(std::move(entry));
                }
            }
        }
        if (closeAllDocuments(subDocumentTabs) == -1) return iup::IGNORE;
        if (closeAllDocuments(mainDocumentTabs) == -1) return iup::IGNORE;
    } catch (const std::exception& e) {
        iup::MessageError(mainDialog, e.what());
        return iup::IGNORE;
    }

    // From here on each step is reported on its own and the rest still run,
    // so one failure does not cost the settings or the document states.
    auto step = [](auto&& body) {
        try {
            body();
        } catch (const std::exception& e) {
            iup::MessageError(mainDialog, e.what());
        }
    };
    step([&] {
        settings.prevDocuments =
            isOn(settings.LoadPrevDoc) ? documents : std::vector<std::string>{};
        settings.prevProjects.clear();
    });
    for (auto& [dir, project] : projectTable)
        saveProjectAtExit(project);
    step([] { settings.parsertrigger = mainStatusBar->getSavedTrigger(); });
    step([] { saveEditorSettings(); });
    // Trees are shared with workers, which keep theirs alive while they run.
    step([] { parseTreeCache.with([](ParseTreeMap& trees) { trees.clear(); }); });
    step([] {
        if (isOn(settings.SaveDocStatus)) saveDocStatus();
    });
    // Stopped now, destroyed after the loop: events still queued may use it.
    step([] { iup::SetAttribute(scrollIndicatorTimer, "RUN", "NO"); });
    step([] { releaseAllPlugins(); });
    return iup::CLOSE;
}

int mainDialog_SHOW_CB(iup::Ihandle*, int state)
{
    switch (state) {
    case 1:
        settings.PLACEMENT = "NORMAL";
        break;
    case 2:
        settings.PLACEMENT = "MINIMIZED";
        break;
    case 3:
        settings.PLACEMENT = "MAXIMIZED";
        break;
    default:
        break;
    }
    return iup::DEFAULT;
}

int mainDialog_RESIZE_CB(iup::Ihandle* dialog, int width, int)
{
    if (isOn(settings.USEFULLSCREEN)) return iup::DEFAULT;
    if (settings.PLACEMENT != "MAXIMIZED")
        settings.RASTERSIZE = iup::GetAttribute(dialog, "RASTERSIZE");
    if (settings.PLACEMENT != "MINIMIZED" && mainStatusBar) mainStatusBar->resizePrjName(width);
    return iup::DEFAULT;
}

int mainDialog_K_ANY(iup::Ihandle*, int key)
{
    return runWindowShortcut(key) ? iup::IGNORE : iup::DEFAULT;
}

int globalKeyPress_cb(int key, int pressed)
{
    if (pressed) {
        lastKeyCode = key;
        return iup::DEFAULT;
    }
    // Shift let go before the key it shifted does not end that key.
    if (const int base = iup::XkeyBase(key); base >= iup::K_LSHIFT && base <= iup::K_RSYS)
        return iup::DEFAULT;
    try {
        braceRulesOnKeyRelease(key);
    } catch (...) {
        platform::logCaught("key release"); // typing must go on
    }
    // A release after an edit re-parses the edited place, unless a
    // completion worker may still be reading the tree.
    auto running = [](const auto& worker) { return worker && worker->isRunning(); };
    if (!liveParseHold && isOn(settings.enableparser) && settings.livelevel > 0 &&
        !running(showListThread()) && !running(callTipThread())) {
        try {
            liveParseOnKeyRelease(key);
        } catch (...) {
            platform::logCaught("live parse"); // typing must go on
        }
    }
    liveParseHold = true;
    lastKeyCode = -1;
    return iup::DEFAULT;
}

int globalWheel_cb(float, int, int, const char*)
{
    // Any wheel turn ends a middle-button auto-scroll.
    if (isOn(settings.MiddleScroll) && layout::autoScrolling()) layout::stopAutoScroll();
    return iup::DEFAULT;
}

int mainDialog_COPYDATA_CB(iup::Ihandle*, const std::vector<std::string>& args)
{
    std::vector<std::string> pieces;
    for (const auto& a : args)
        if (!a.empty()) pieces.push_back(a);
    if (pieces.size() >= 2 && pathExists(pieces[1])) {
        // The sender made the path absolute in its own folder.
        if (isProjectFile(pieces[1]))
            projectTree->openProject(folderOf(pieces[1]));
        else
            openFile(pieces[1], -1);
    }
    raiseMainWindow();
    return iup::DEFAULT;
}

int kestruneMain(int argc, char** argv)
{
    wireUpcalls();

    // 1. The toolkit.
    if (!canOpenToolkit()) {
        std::fprintf(stderr, "kestrune: no display to show the window on\n");
        return 0;
    }
    if (iup::Open(&argc, &argv) == iup::ERROR) return 0;

    // 2. One instance: a later start hands its command line over and ends.
    std::vector<std::string> args(argv, argv + argc);
    auto instance = std::make_unique<platform::SingleInstance>(kMainTitle);
    switch (instance->start(args, platform::absolutePath("."))) {
    case platform::SingleInstance::Outcome::HandedOver:
        iup::Close();
        return 0;
    case platform::SingleInstance::Outcome::NotAcknowledged:
        std::fprintf(stderr, "kestrune: the running instance did not answer\n");
        iup::Close();
        return 1;
    case platform::SingleInstance::Outcome::First:
        break;
    }
    // 3. The help library is not needed: manuals open in their own program.

    // 4. The program folder and the environment.
    programDir = platform::programFolder();
    environmentTable.clear();
    for (char** e = environ; e && *e; ++e) {
        std::string_view entry(*e);
        std::size_t eq = entry.find('=');
        if (eq != std::string_view::npos)
            environmentTable[std::string(entry.substr(0, eq))] = std::string(entry.substr(eq + 1));
    }

    // 5.-8. Settings, images, toolkit globals.
    loadEditorSettings();
    if (isOn(settings.SaveDocStatus)) loadDocStatus();
    loadImages();
    if (!settings.fontList.empty() && !settings.fontList[0].fontText.empty())
        iup::SetGlobal("DEFAULTFONT", settings.fontList[0].fontText);
    iup::SetGlobal("UTF8MODE", "YES");
    iup::SetGlobal("UTF8MODE_FILE", "YES");
    iup::SetGlobal("DLGFGCOLOR", settings.colorSettings.dlgFore);
    iup::SetGlobal("DLGBGCOLOR", settings.colorSettings.dlgBack);
    iup::SetGlobal("TXTFGCOLOR", settings.colorSettings.txtFore);
    iup::SetGlobal("TXTBGCOLOR", settings.colorSettings.txtBack);

    // 9.-11. The main dialog and its layout.
    mainDialog = iup::Dialog();
    iup::SetHandle("KESTRUNE_MAIN_DIALOG", mainDialog);
    iup::SetCallback(mainDialog, "CLOSE_CB", mainDialog_CLOSE_CB);
    iup::SetCallback(mainDialog, "SHOW_CB", mainDialog_SHOW_CB);
    iup::SetCallback(mainDialog, "K_ANY", mainDialog_K_ANY);
    iup::SetCallback(mainDialog, "RESIZE_CB", mainDialog_RESIZE_CB);
    iup::SetAttributes(mainDialog, "SHRINK=YES");
    instance->setReceiver(
        [](const std::vector<std::string>& a) { mainDialog_COPYDATA_CB(mainDialog, a); });
    // Opened inside a box's own loop, the files would land behind it.
    instance->setHoldWhile(
        [] { return QApplication::activeModalWidget() || QApplication::activePopupWidget(); });
    layout::createLayout();
    setLiveWindowSource(liveWindow);
    iup::SetAttribute(mainDialog, "TITLE", kMainTitle);
    iup::SetAttribute(mainDialog, "ICON", "icon_kestruneFB");
    iup::SetAttribute(mainDialog, "NAME", "kestruneD");
    iup::SetGlobal("INPUTCALLBACKS", "YES");
    iup::SetFunction("GLOBALKEYPRESS_CB", globalKeyPress_cb);
    iup::SetFunction("GLOBALWHEEL_CB", globalWheel_cb);

    // 12.-18. Placement, shown with the values read from the file kept.
    if (settings.PLACEMENT == "MAXIMIZED")
        iup::SetAttribute(mainDialog, "PLACEMENT", "MAXIMIZED");
    else
        iup::SetAttribute(mainDialog, "RASTERSIZE", settings.RASTERSIZE);
    iup::SetAttribute(leftSplit, "VALUE", settings.ExplorerSplit);
    SettingsAside aside;
    aside.take();
    if (isOn(settings.DarkMode)) darkModeUsable = setupDarkMode();
    iup::Show(mainDialog);
    aside.putBack();
    iup::SetAttribute(bottomSplit, "VALUE", settings.MessageSplit);

    // 19.-23. Windows, shared dialogs, fonts, panes.
    if (isOff(settings.OutlineWindow)) toggleOutlineWindow(outlineWindowMenuItem);
    if (isOff(settings.MessageWindow)) toggleMessageWindow(messageWindowMenuItem);
    createSharedDialogs();
    setFonts();
    mainMessagePanel->initScintilla();
    if (darkModeUsable && isOn(settings.DarkMode)) {
        // The find bar re-applies its colours here once it exists.
        outlineView->changeColor();
    }

    // 24.-26. The object module, the command line, the last session.
    objectModuleTree = loadObjectModuleJson();
    initCompletionEngine(objectModuleTree);
    if (argc >= 2) openFromCommandLine(argv[1]);
    if (isOn(settings.LoadPrevDoc)) restorePreviousSession();

    // 27. AutoKBLayout: keyboard layouts belong to the desktop session here.
    // 28.-32.
    if (isOn(settings.USEFULLSCREEN)) iup::SetAttribute(mainDialog, "FULLSCREEN", "YES");
    appendMonitors(iup::GetGlobal("MONITORSINFO"));
    navigationCache = std::make_unique<CNavCache>();
    if (!autocompleteTimer) {
        autocompleteTimer = iup::Timer();
        iup::SetAttributes(autocompleteTimer, "TIME=50,RUN=NO");
        iup::SetCallback(autocompleteTimer, "ACTION_CB", completionTimer_ACTION_CB);
        iup::SetInt(autocompleteTimer, "TIME", completionTimerTime(settings.triggerdelay));
    }
    setCompletionTimer(autocompleteTimer);
    callTipStack.clear();

    // 33. The main loop. Hand-overs that arrived during start-up are opened
    // only now, so they never run inside start-up's own boxes.
    iup::Refresh(mainDialog);
    iup::PostToGui([&instance] {
        loopStarted = true;
        instance->release();
        auto queued = std::move(loopStartQueue);
        loopStartQueue.clear();
        for (auto& fn : queued)
            fn();
    });
    iup::MainLoop();
    loopStarted = false;
    // The user chose to end: programs and compilers still running end too, so
    // that no worker keeps the process alive without a window.
    platform::endChildProcesses();

    // After the loop.
    compilerHelpDialog.reset();
    findInFilesDialog.reset();
    preferenceDialog.reset();
    if (debugPanel) debugPanel->terminate();
    debugPanel.reset();  // its controls must go before the toolkit closes
    releaseAllPlugins(); // again: an empty table does nothing
    setLiveWindowSource(nullptr);
    instance.reset();
    layout::destroyLayout();
    navigationCache.reset();
    setCompletionTimer(nullptr);
    iup::Destroy(autocompleteTimer);
    autocompleteTimer = nullptr;
    iup::Destroy(mainDialog);
    mainDialog = nullptr;
    iup::Close();
    // Compiles and runs still going keep the process alive, without a window.
    platform::joinWorkers();
    platform::resumeChildProcesses();
    return 0;
}
