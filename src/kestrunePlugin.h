/* The interface of the IDE for plug-ins: shared libraries that a custom tool
 * runs inside the IDE's process (C, so any language can call it).
 *
 * A plug-in exports
 *     void kestrune_Dll_Go(const char* ownPath);   required, called at each run
 *     void kestrune_Dll_Release(void);             optional, called once before
 *                                                  the library is unloaded
 * and may call the functions below, on the thread that called its Go entry
 * (the IDE's GUI thread) only: from any other thread they do nothing and
 * return null or -1.
 *
 * To have the IDE run a command, set the VALUE of the element named
 * "KESTRUNE_COMMANDLINE" under the main dialog (handle "KESTRUNE_MAIN_DIALOG")
 * to a command word ("Compile", "Run", "SaveFile" ...), or to "FBCx64," or
 * "FBCx32," and a compiler path. kestrune_SendCommand does exactly that.
 */
#ifndef KESTRUNE_PLUGIN_H
#define KESTRUNE_PLUGIN_H

#ifdef __cplusplus
extern "C" {
#endif

typedef struct kestrune_Element kestrune_Element;

/* The element that holds a global handle name, or null. */
kestrune_Element* kestrune_GetHandle(const char* name);
/* The element of that NAME in the dialog of element, or null. */
kestrune_Element* kestrune_GetDialogChild(kestrune_Element* element, const char* name);
/* Sets an attribute (a null value unsets it): 0, or -1 when refused (no such
 * element, no name, or not called on the GUI thread). */
int kestrune_SetAttribute(kestrune_Element* element, const char* name, const char* value);
/* Writes text into the command channel: 0, or -1 when refused. */
int kestrune_SendCommand(const char* text);

#ifdef __cplusplus
}
#endif

#endif
