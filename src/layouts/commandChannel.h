// The window's commands by name, and the hidden command channel that runs them: code inside the
// IDE's process (a plug-in run as a custom tool) writes a command word into the invisible editor
// control KESTRUNE_COMMANDLINE of the tool bar, and the control's save-point callback runs the
// command before the write returns. Also home of the C interface of kestrunePlugin.h. GUI thread
// only.
#pragma once

#include "toolkit/iup.h"

#include <string_view>

// Commands of other modules, by their callback names ("undo_cb",
// "setEolUnix_cb", "openRecentFile_cb" ...). The owning module installs its
// callback once at start-up; until then issuing the command does nothing.
// The table is GUI-thread state, owned by this module.
void setWindowCommand(std::string_view name, iup::Callback command);
iup::Callback windowCommand(std::string_view name);
// Runs an installed int(Ihandle*) command with ih; DEFAULT when none.
int runWindowCommand(std::string_view name, iup::Ihandle* ih);

// Status 0: the control's text left its save point. Runs "FBCx64,path" or
// "FBCx32,path" (the compiler path, also with no document open) or, while a
// document is active, one of the twenty command words, exactly as written.
// Anything else is ignored. Always DEFAULT.
int CToolBar_commandLine_SAVEPOINT_CB(iup::Ihandle* control, int status);
