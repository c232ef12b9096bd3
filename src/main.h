// Start-up and shut-down: the program's main function and the main dialog's
// own callbacks. Everything here runs on the GUI thread; the variables are
// GUI-thread state unless marked process-wide.
#pragma once

#include "windowParts.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace iup {
class Ihandle;
}
class CASTnode;
struct PROJECT;

// The program: start-up, the main loop, shut-down. Returns the exit code: 0,
// or 1 when a running instance did not confirm a hand-over.
int kestruneMain(int argc, char** argv);

int mainDialog_CLOSE_CB(iup::Ihandle* dialog);
int mainDialog_SHOW_CB(iup::Ihandle* dialog, int state);
int mainDialog_K_ANY(iup::Ihandle* dialog, int key);
int mainDialog_RESIZE_CB(iup::Ihandle* dialog, int width, int height);
// A later start's command line (its program first, then absolute paths).
int mainDialog_COPYDATA_CB(iup::Ihandle* dialog, const std::vector<std::string>& args);
int globalKeyPress_cb(int key, int pressed);
int globalWheel_cb(float delta, int x, int y, const char* status);

void createSharedDialogs();
std::shared_ptr<const CASTnode> loadObjectModuleJson();
void saveProjectAtExit(PROJECT& project);

// The monitors of a MONITORSINFO text appended to monitorList.
void appendMonitors(const std::string& monitorsInfo);
// The completion timer's period for a triggerdelay text.
int completionTimerTime(const std::string& triggerdelay);

// Runs fn once the main loop has started (after start-up is complete).
// For code that must not run inside start-up's own modal boxes.
void atMainLoopStart(std::function<void()> fn);
