/*
 * Keeps a table of named callbacks and runs them, either from inside the program or on a text
 * written into a hidden editor control. Modules install callbacks with setWindowCommand, and
 * runWindowCommand looks one up by name. Plug-ins reach the same table through the C functions at
 * the end: kestrune_SendCommand sets the control's VALUE, the control reports that its save point
 * was left, and CToolBar_commandLine_SAVEPOINT_CB parses the text and either runs the matching
 * entry or stores a compiler path.
 */
#include "layouts/commandChannel.h"

#include "actionManager.h"
#include "dialogs/preferenceDlg.h"
#include "global.h"
#include "kestrunePlugin.h"
#include "textTools.h"
#include "toolkit/iup.h"
#include "toolkit/scintillaCodes.h"
#include "toolkit/scintillaElement.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The commands installed by their modules (see the header); GUI thread.
std::map<std::string, iup::Callback, std::less<>>& commandTable()
{
    // Built at the first call, so a module may install a command before the other globals of the
    // program are set up.
    static std::map<std::string, iup::Callback, std::less<>> table;
    return table;
}

} // namespace

// ---- the command table ---------------------------------------------------------

void setWindowCommand(std::string_view name, iup::Callback command)
{
    auto& table = commandTable();
    if (command)
        table.insert_or_assign(std::string(name), std::move(command));
    else if (auto it = table.find(name); it != table.end())
        table.erase(it);
}

// Returns a copy, so a command that replaces or removes its own entry while it runs does not
// destroy the callback being called.
iup::Callback windowCommand(std::string_view name)
{
    auto& table = commandTable();
    auto it = table.find(name);
    return it == table.end() ? iup::Callback() : it->second;
}

int runWindowCommand(std::string_view name, iup::Ihandle* ih)
{
    return windowCommand(name).call<int(iup::Ihandle*)>(ih);
}

namespace {

struct Word
{
    std::string_view word;
    const char* command; // the window command it runs
};

// The second column has to equal the name under which a module installs its callback.
constexpr Word kWords[] = {
    {"Run", "run_cb"},
    {"Build", "buildProject_cb"},
    {"SaveAs", "saveAsFile_cb"},
    {"Comment", "commentLine_cb"},
    {"Compile", "compile_cb"},
    {"NewFile", "newFile_cb"},
    {"ReBuild", "rebuildProject_cb"},
    {"OpenFile", "openFileDialog_cb"},
    {"QuickRun", "quickRun_cb"},
    {"SaveFile", "saveFile_cb"},
    {"CloseFile", "closeFile_cb"},
    {"UnComment", "uncommentLine_cb"},
    {"CompileRun", "compileRun_cb"},
    {"NewProject", "newProject_cb"},
    {"OpenProject", "openProject_cb"},
    {"SaveProject", "saveProject_cb"},
    {"CloseProject", "closeProject_cb"},
    {"SaveAllProject", "saveAllProjects_cb"},
    {"CloseAllProject", "closeAllProjects_cb"},
    {"ProjectProperties", "projectProperties_cb"},
};

// The preferences' field shows the new path: found by its handle name, or
// by its element name under the dialog.
void setCompilerPath(std::string& setting, const char* handle, const char* element,
                     std::string path)
{
    // The setting is stored first, so the new path holds even when the preferences dialog does not
    // exist.
    setting = std::move(path);
    if (!preferenceDialog) return;
    iup::Ihandle* field = iup::GetHandle(handle);
    if (!field) field = iup::GetDialogChild(preferenceDialog->getIhandle(), element);
    iup::SetAttribute(field, "VALUE", setting);
}

iup::Ihandle* toElement(kestrune_Element* e)
{
    return reinterpret_cast<iup::Ihandle*>(e);
}

kestrune_Element* fromElement(iup::Ihandle* ih)
{
    return reinterpret_cast<kestrune_Element*>(ih);
}

} // namespace

// The text is cut at commas: "FBCx64, /opt/fbc" gives two parts, and blanks around each are
// trimmed. A path that itself contains a comma gives three parts and is ignored. A single word is
// compared untrimmed, so "Build " with a trailing blank runs nothing.
int CToolBar_commandLine_SAVEPOINT_CB(iup::Ihandle* control, int status)
{
    if (status != 0) return iup::DEFAULT;
    // Makes this text the save point, so the next write reaches us again.
    iup::ScintillaSendMessage(control, Sci::SCI_EMPTYUNDOBUFFER);
    const std::string text = iup::ScintillaGetText(control);
    if (text.empty()) return iup::DEFAULT;

    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t comma = text.find(',', start);
        // In the last round comma is npos; the count is then larger than the rest of the text, and
        // substr cuts it to what is left.
        parts.push_back(std::string_view(text).substr(start, comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    if (parts.size() == 2) {
        const std::string key = trimSpace(parts[0]);
        if (key == "FBCx64")
            setCompilerPath(settings.x64compilerpath, "x64compilerPath_Handle",
                            "Compiler-x64compilerPath", trimSpace(parts[1]));
        else if (key == "FBCx32")
            setCompilerPath(settings.compilerpath, "compilerPath_Handle", "Compiler-compilerPath",
                            trimSpace(parts[1]));
        return iup::DEFAULT;
    }
    if (parts.size() != 1 || !getActiveDocument()) return iup::DEFAULT;
    for (const Word& w : kWords) {
        if (w.word != text) continue;
        runWindowCommand(w.command, control);
        break;
    }
    return iup::DEFAULT;
}

// ---- the C interface for plug-ins ---------------------------------------------------------

extern "C" {

kestrune_Element* kestrune_GetHandle(const char* name)
{
    if (!name || !iup::IsGuiThread()) return nullptr;
    return fromElement(iup::GetHandle(name));
}

kestrune_Element* kestrune_GetDialogChild(kestrune_Element* element, const char* name)
{
    iup::Ihandle* ih = toElement(element);
    if (!name || !iup::IsGuiThread() || !iup::IsAlive(ih)) return nullptr;
    return fromElement(iup::GetDialogChild(ih, name));
}

int kestrune_SetAttribute(kestrune_Element* element, const char* name, const char* value)
{
    iup::Ihandle* ih = toElement(element);
    if (!name || !iup::IsGuiThread() || !iup::IsAlive(ih)) return -1;
    iup::SetStrAttribute(ih, name, value);
    return 0;
}

// The result tells only whether the text was written: 0 also comes back for a word that no command
// matches. A null text is sent as an empty one, which the callback ignores.
int kestrune_SendCommand(const char* text)
{
    kestrune_Element* main = kestrune_GetHandle("KESTRUNE_MAIN_DIALOG");
    kestrune_Element* channel = kestrune_GetDialogChild(main, "KESTRUNE_COMMANDLINE");
    return kestrune_SetAttribute(channel, "VALUE", text ? text : "");
}

} // extern "C"
