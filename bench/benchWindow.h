// The main window as the program shows it at start-up, for the benchmarks that
// type, open and run in it: the key hook, completion with its timer and the
// navigation cache, as typing reaches them.
#pragma once

#include "completionEditor.h"
#include "global.h"
#include "images/imageData.h"
#include "layout.h"
#include "layouts/messagePanel.h"
#include "main.h"
#include "navcache.h"
#include "parser/autocompletionD.h"
#include "toolkit/iup.h"
#include "toolkit/scintillaElement.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace bench {

// Every posted event handled and the window painted.
inline void settle()
{
    auto* dispatcher = QAbstractEventDispatcher::instance();
    for (int i = 0; i < 100000; ++i) {
        QCoreApplication::sendPostedEvents();
        if (!dispatcher->processEvents(QEventLoop::AllEvents)) break;
    }
    iup::widgetOf(mainDialog)->repaint();
    QCoreApplication::sendPostedEvents();
    dispatcher->processEvents(QEventLoop::AllEvents);
}

// A bare main window over a program folder of its own in /tmp (no settings file, so the
// built-in defaults), for the cases that time the outline and the documents alone.
// configure runs after the defaults are set and before the layout is made.
inline std::filesystem::path startBareWindow(int& argc, char** argv, const char* name,
                                             const std::function<void()>& configure = {})
{
    if (!std::getenv("DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
    std::string tmpl = std::string("/tmp/kst-") + name + "-XXXXXX";
    const std::filesystem::path folder = ::mkdtemp(tmpl.data());
    programDir = folder.string();
    std::filesystem::create_directories(folder / "settings");
    iup::Open(&argc, &argv);
    iup::ScintillaOpen();
    initGlobalDefaults();
    if (configure) configure();
    mainDialog = iup::Dialog();
    iup::SetHandle("KESTRUNE_MAIN_DIALOG", mainDialog);
    layout::createLayout();
    iup::SetAttribute(mainDialog, "RASTERSIZE", "1200x800");
    iup::Show(mainDialog);
    return folder;
}

inline void startWindow(int& argc, char** argv)
{
    if (!std::getenv("DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
    iup::Open(&argc, &argv);
    iup::ScintillaOpen();
    initGlobalDefaults();
    programDir = KESTRUNE_APP_DIR;
    loadImages();
    mainDialog = iup::Dialog();
    iup::SetHandle("KESTRUNE_MAIN_DIALOG", mainDialog);
    layout::createLayout();
    iup::SetAttribute(mainDialog, "RASTERSIZE", "1200x800");
    iup::Show(mainDialog);
    mainMessagePanel->initScintilla();
    // What start-up adds that typing reaches: the key hook (live outline),
    // completion and its timer, the navigation cache.
    iup::SetGlobal("INPUTCALLBACKS", "YES");
    iup::SetFunction("GLOBALKEYPRESS_CB", globalKeyPress_cb);
    iup::SetFunction("GLOBALWHEEL_CB", globalWheel_cb);
    objectModuleTree = loadObjectModuleJson();
    initCompletionEngine(objectModuleTree);
    navigationCache = std::make_unique<CNavCache>();
    autocompleteTimer = iup::Timer();
    iup::SetAttributes(autocompleteTimer, "TIME=50,RUN=NO");
    iup::SetCallback(autocompleteTimer, "ACTION_CB", completionTimer_ACTION_CB);
    iup::SetInt(autocompleteTimer, "TIME", completionTimerTime(settings.triggerdelay));
    setCompletionTimer(autocompleteTimer);
    settle();
}

inline void stopWindow()
{
    setCompletionTimer(nullptr);
    iup::Destroy(autocompleteTimer);
    autocompleteTimer = nullptr;
    navigationCache.reset();
    layout::destroyLayout();
    iup::Destroy(mainDialog);
    iup::Close();
}

// Runs this benchmark again in a process of its own with the given arguments
// (after argv[0]), so that memory and state never carry over; false, and a line
// saying so, when it did not end with 0.
inline bool runInChild(const std::string& name, const std::vector<std::string>& arguments)
{
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> args{const_cast<char*>("/proc/self/exe")};
        for (const auto& a : arguments)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv("/proc/self/exe", args.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
    std::printf("%s: failed (status %d)\n", name.c_str(), status);
    return false;
}

} // namespace bench
