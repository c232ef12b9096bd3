// The hidden command channel: code inside the IDE's process (a plug-in run
// as a custom tool) writes a command word into the invisible editor control
// KESTRUNE_COMMANDLINE of the tool bar, and the control's save-point
// callback runs the command before the write returns. Also home of the C
// interface of kestrunePlugin.h. GUI thread only.
#pragma once

namespace iup {
class Ihandle;
}

// Status 0: the control's text left its save point. Runs "FBCx64,path" or
// "FBCx32,path" (the compiler path, also with no document open) or, while a
// document is active, one of the twenty command words, exactly as written.
// Anything else is ignored. Always DEFAULT.
int CToolBar_commandLine_SAVEPOINT_CB(iup::Ihandle* control, int status);
