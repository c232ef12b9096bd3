/*
 * Builds the tool bar row and answers its clicks. A static table describes the push buttons; the
 * constructor walks it once to create them, adds two setting toggles, the function list and the
 * hidden command line, and packs them all into one box. Clicks either go by name to commands that
 * other modules own or land in the callbacks at the end, which flip a setting, move through
 * bookmarks or start a build or run. Buttons are matched to table rows by position alone, and
 * settings must be loaded before construction, as colours, fonts and toggle states are read then.
 */
#include "layouts/toolbar.h"

#include "actionManager.h"
#include "executer.h"
#include "global.h"
#include "layouts/commandChannel.h"
#include "layouts/statusBar.h"
#include "scintilla.h"
#include "toolkit/scintillaCodes.h"
#include "toolkit/scintillaElement.h"
#include "upcalls.h"
#include "windowParts.h"

#include <map>
#include <utility>

namespace {

// One row per push button. A row gives either command or callback; when both are set,
// createLayout() uses command and ignores callback.
struct ButtonDef
{
    // The key for button() and the tail of the element's NAME. The row built in createLayout()
    // looks buttons up by this text, so a rename here has to be made there too.
    const char* name;
    // The base image name; changeIcons() appends "_invert" to it when the icons are inverted.
    const char* image;
    const char* tipKey;
    const char* command;      // an ACTION command of another module, or
    iup::Callback callback;   // this module's own callback
    const char* callbackName; // ACTION or BUTTON_CB
    const char* handleName;   // global handle name, or null
    // Set for Undo, Redo, BackwardNav and ForwardNav, which start greyed out; CToolBar itself does
    // not enable them later.
    bool inactive;
};

// Hands the command's own result back to the toolkit as the callback result, whereas the
// navigation callbacks below drop it and return DEFAULT.
int issue(const char* name, iup::Ihandle* ih)
{
    return runWindowCommand(name, ih);
}

// The index of a row is also the button's index in buttons_, an array of kButtonCount (23)
// entries. Adding a row without raising that constant would make createLayout() write past the end
// of the array.
const std::vector<ButtonDef>& buttonDefs()
{
    static const std::vector<ButtonDef> defs = {
        {"New", "icon_newfile", "caption_new", "newFile_cb", {}, "ACTION", nullptr, false},
        {"Open",
         "icon_openfile",
         "caption_open",
         "openFileDialog_cb",
         {},
         "ACTION",
         nullptr,
         false},
        {"Save", "icon_save", "sc_save", "saveFile_cb", {}, "ACTION", nullptr, false},
        {"SaveAll", "icon_saveall", "sc_saveall", "saveAllFiles_cb", {}, "ACTION", nullptr, false},
        {"Undo", "icon_undo", "sc_undo", "undo_cb", {}, "ACTION", nullptr, true},
        {"Redo", "icon_redo", "sc_redo", "redo_cb", {}, "ACTION", nullptr, true},
        {"ClearUndoBuffer", "icon_clear", "clear", "clearUndo_cb", {}, "ACTION", nullptr, false},
        {"Cut", "icon_cut", "caption_cut", "cut_cb", {}, "ACTION", nullptr, false},
        {"Copy", "icon_copy", "caption_copy", "copy_cb", {}, "ACTION", nullptr, false},
        {"Paste", "icon_paste", "caption_paste", "paste_cb", {}, "ACTION", nullptr, false},
        {"BackwardNav", "icon_debug_left", "sc_backnav", nullptr, CToolBar_BackwardNav_cb, "ACTION",
         "toolbar_BackNav", true},
        {"ForwardNav", "icon_debug_right", "sc_forwardnav", nullptr, CToolBar_ForwardNav_cb,
         "ACTION", "toolbar_ForwardNav", true},
        {"ClearNav", "icon_clear", "clear", nullptr, CToolBar_ClearNav_cb, "ACTION",
         "toolbar_ClearNav", false},
        {"Mark", "icon_mark", "bookmark", "toggleBookmark_cb", {}, "ACTION", nullptr, false},
        {"MarkPrev", "icon_markprev", "bookmarkprev", nullptr, CToolBar_MarkPrev_cb, "ACTION",
         nullptr, false},
        {"MarkNext", "icon_marknext", "bookmarknext", nullptr, CToolBar_MarkNext_cb, "ACTION",
         nullptr, false},
        {"MarkClear", "icon_markclear", "bookmarkclear", nullptr, CToolBar_MarkClear_cb, "ACTION",
         nullptr, false},
        {"Compile", "icon_compile", "sc_compile", nullptr, CToolBar_Compile_BUTTON_CB, "BUTTON_CB",
         nullptr, false},
        {"CompileRun", "icon_buildrun", "sc_compilerun", nullptr, CToolBar_CompileRun_BUTTON_CB,
         "BUTTON_CB", nullptr, false},
        {"Run", "icon_run", "sc_run", nullptr, CToolBar_Run_BUTTON_CB, "BUTTON_CB", nullptr, false},
        {"Build", "icon_build", "sc_build", nullptr, CToolBar_Build_BUTTON_CB, "BUTTON_CB",
         "toolbar_BuildAll", false},
        {"ReBuild", "icon_rebuild", "rebuildprj", nullptr, CToolBar_ReBuild_BUTTON_CB, "BUTTON_CB",
         "toolbar_ReBuild", false},
        {"QuickRun", "icon_quickrun", "sc_quickrun", nullptr, CToolBar_QuickRun_BUTTON_CB,
         "BUTTON_CB", nullptr, false},
    };
    return defs;
}

iup::Ihandle* makeToggle(const char* tip, const std::string& setting)
{
    iup::Ihandle* toggle = iup::Toggle(nullptr);
    iup::SetAttributes(toggle, "CANFOCUS=NO,ALIGNMENT=ACENTER:ACENTER,FLAT=YES");
    iup::SetAttribute(toggle, "TIP", tip);
    // Whatever does not read as off shows as pressed, so a damaged setting comes up on. The
    // setting's text is left alone until the first click, when flipSetting() rewrites it.
    iup::SetAttribute(toggle, "VALUE", onOff(!isOff(setting)));
    return toggle;
}

// Null when no document is active; the bookmark callbacks then do nothing.
iup::Ihandle* activeEditor()
{
    CScintilla* doc = getActiveDocument();
    return doc ? doc->getIupScintilla() : nullptr;
}

// The bookmark search of MarkPrev and MarkNext: from the line beside the
// caret's, then once more from the far end of the document.
int jumpToBookmark(bool forward)
{
    iup::Ihandle* sci = activeEditor();
    if (!sci) return iup::DEFAULT;
    // The start line is computed signed and cast here, because the message parameter is unsigned.
    auto send = [sci](unsigned msg, std::intptr_t w = 0, std::intptr_t l = 0) {
        return iup::ScintillaSendMessage(sci, msg, static_cast<std::uintptr_t>(w), l);
    };
    const auto line = send(Sci::SCI_LINEFROMPOSITION, send(Sci::SCI_GETCURRENTPOS));
    const unsigned msg = forward ? Sci::SCI_MARKERNEXT : Sci::SCI_MARKERPREVIOUS;
    auto found = send(msg, forward ? line + 1 : line - 1, sciMarker::mask(sciMarker::bookmark));
    if (found < 0)
        found = send(msg, forward ? 0 : send(Sci::SCI_GETLINECOUNT),
                     sciMarker::mask(sciMarker::bookmark));
    // Reached only when no line has a bookmark, since the second search also covers the caret's
    // own line; a sole bookmark there is simply found again.
    if (found < 0) return iup::DEFAULT;
    iup::SetFocus(sci);
    // Unfolds the target line if it is hidden in a fold, before the caret is placed at its start.
    send(Sci::SCI_ENSUREVISIBLEENFORCEPOLICY, found);
    send(Sci::SCI_GOTOPOS, send(Sci::SCI_POSITIONFROMLINE, found));
    updateStatusBar();
    return iup::DEFAULT;
}

using Action = void (*)(const std::array<std::string, 3>& texts);

// A build button: a left release acts with the defaults, a right release
// asks for the texts first (only while the main container holds a document).
int buildButton(int button, int pressed, int mode, Action act)
{
    // BUTTON_CB fires for both press and release; acting on the release alone makes one click
    // start one action.
    if (pressed != 0) return iup::DEFAULT;
    if (button == iup::BUTTON1) {
        // Passes three empty strings, which leave the choice of options, arguments and compiler to
        // the action.
        act({});
    } else if (button == iup::BUTTON3) {
        // This check covers the right button only; a left release calls the action even with no
        // document in the main container.
        if (!mainDocumentTabs || iup::GetInt(mainDocumentTabs, "COUNT") <= 0) return iup::DEFAULT;
        if (!argOptionDialog) return iup::DEFAULT;
        // The texts come back in the order options, arguments, compiler. When the dialog yields
        // none, the action is not started.
        if (auto texts =
                argOptionDialog(mode, caption("caption_argtitle"), iup::MOUSEPOS, iup::MOUSEPOS))
            act(*texts);
    }
    return iup::DEFAULT;
}

// The build and run actions take their defaults in two shapes while the
// compiler module settles them; both are served.
template <class S> bool buildAction(const S& options, const S& compiler)
{
    // The test works only because S is a template parameter: the branch that does not fit is then
    // discarded, while in a plain function it would have to compile. The longer shape gets empty
    // strings for the two extra texts.
    if constexpr (requires { ExecuterAction::build(options, compiler); })
        return ExecuterAction::build(options, compiler);
    else
        return ExecuterAction::build(options, S(), compiler, S());
}
template <class S> bool runAction(const S& args)
{
    // Same selection as in buildAction(); the longer shape gets false as its second argument.
    if constexpr (requires { ExecuterAction::run(args); })
        return ExecuterAction::run(args);
    else
        return ExecuterAction::run(args, false);
}

int flipSetting(std::string& setting, int state)
{
    // The setting follows what the toggle now shows, so a damaged value
    // cannot leave the two disagreeing.
    setting = onOff(state);
    return iup::DEFAULT;
}

} // namespace

// ---- CToolBar ---------------------------------------------------------------------

CToolBar::CToolBar()
{
    // The handles are plain pointers and the destructor is defaulted, so ending a CToolBar does
    // not destroy the elements built here.
    createLayout();
}

// A linear search by name. createLayout() relies on it while composing the row, so the buttons
// must be stored before that point.
iup::Ihandle* CToolBar::button(std::string_view name) const
{
    const auto& defs = buttonDefs();
    for (std::size_t i = 0; i < defs.size(); ++i)
        if (name == defs[i].name) return buttons_[i];
    return nullptr;
}

void CToolBar::createLayout()
{
    const auto& defs = buttonDefs();
    for (std::size_t i = 0; i < defs.size(); ++i) {
        const ButtonDef& d = defs[i];
        iup::Ihandle* b = iup::Button(nullptr);
        iup::SetAttributes(b, "CANFOCUS=NO,ALIGNMENT=ACENTER:ACENTER,FLAT=YES");
        // Provisional: changeIcons() at the end of this method sets the image again with the right
        // suffix.
        iup::SetAttribute(b, "IMAGE", d.image);
        iup::SetAttribute(b, "NAME", std::string("KESTRUNE_TOOLBAR_") + d.name);
        iup::SetAttribute(b, "TIP", caption(d.tipKey));
        // The lambda captures a pointer to a string literal, which outlives the button. It accepts
        // only the handle, so a row with a command must use ACTION and not BUTTON_CB.
        if (d.command)
            iup::SetCallback(b, d.callbackName, [command = d.command](iup::Ihandle* ih) {
                return issue(command, ih);
            });
        else
            iup::SetCallback(b, d.callbackName, d.callback);
        if (d.handleName) iup::SetHandle(d.handleName, b);
        if (d.inactive) iup::SetAttribute(b, "ACTIVE", "NO");
        buttons_[i] = b;
    }

    // Makes a new element per call, because an element can have only one parent and so cannot fill
    // several gaps.
    auto separator = [] {
        iup::Ihandle* s = iup::FlatSeparator();
        iup::SetAttribute(s, "STYLE", "EMPTY");
        return s;
    };

    guiToggle_ = makeToggle("Console / GUI", settings.GUI);
    iup::SetAttribute(guiToggle_, "NAME", "KESTRUNE_TOOLBAR_Gui");
    iup::SetCallback(guiToggle_, "ACTION", CToolBar_Gui_cb);
    bitToggle_ = makeToggle("32 / 64 bit", settings.Bit64);
    iup::SetAttribute(bitToggle_, "NAME", "KESTRUNE_TOOLBAR_Bit");
    iup::SetCallback(bitToggle_, "ACTION", CToolBar_Bit_cb);

    functionList_ = iup::FlatList();
    // "x12" fixes the height only; the width comes from the horizontal EXPAND set below.
    iup::SetAttributes(functionList_, "SIZE=x12,ACTIVE=YES,SHOWIMAGE=YES,SCROLLBAR=NO,"
                                      "NAME=KESTRUNE_TOOLBAR_FunctionList");
    // front() on an empty list is undefined, so without configured fonts the list keeps the
    // toolkit's default.
    if (!settings.fontList.empty())
        iup::SetAttribute(functionList_, "FONT", settings.fontList.front().fontText);
    iup::SetAttribute(functionList_, "EXPAND", "HORIZONTAL");
    iup::SetAttribute(functionList_, "FGCOLOR", settings.colorSettings.txtFore);
    // Zero alpha makes the highlight fully transparent, so the selected item keeps the plain text
    // colours.
    iup::SetAttribute(functionList_, "HLCOLORALPHA", "0");
    iup::SetAttribute(functionList_, "BGCOLOR", settings.colorSettings.txtBack);
    iup::SetAttribute(functionList_, "VISIBLE", isOn(settings.showfunctiontitle) ? "YES" : "NO");

    // The command channel's control (layouts/commandChannel).
    iup::Ihandle* commandLine = iup::Scintilla();
    // Kept invisible and tiny but active, and placed in the row like any other control so that it
    // is created with the window.
    iup::SetAttributes(commandLine, "ACTIVE=YES,NAME=KESTRUNE_COMMANDLINE,VISIBLE=NO,SIZE=1x8");
    iup::SetCallback(commandLine, "SAVEPOINT_CB", CToolBar_commandLine_SAVEPOINT_CB);

    // A misspelt name would give a null handle in the row below. That list, not the table, decides
    // the order on screen.
    auto b = [this](const char* name) { return button(name); };
    iup::Ihandle* row = iup::Hbox({b("New"),        b("Open"),     separator(),
                                   b("Save"),       b("SaveAll"),  separator(),
                                   b("Undo"),       b("Redo"),     b("ClearUndoBuffer"),
                                   separator(),     b("Cut"),      b("Copy"),
                                   b("Paste"),      separator(),   b("BackwardNav"),
                                   b("ForwardNav"), b("ClearNav"), separator(),
                                   b("Mark"),       b("MarkPrev"), b("MarkNext"),
                                   b("MarkClear"),  separator(),   b("Compile"),
                                   b("CompileRun"), b("Run"),      b("Build"),
                                   b("ReBuild"),    b("QuickRun"), separator(),
                                   bitToggle_,      guiToggle_,    functionList_,
                                   commandLine});

    box_ = iup::BackgroundBox(row);
    iup::SetAttribute(box_, "BGCOLOR", settings.colorSettings.dlgBack);
    iup::SetAttributes(box_, "GAP=2,ALIGNMENT=ACENTER,NAME=KESTRUNE_TOOLBAR");
    iup::SetAttribute(box_, "EXPAND", "HORIZONTAL");
    iup::SetHandle("KESTRUNE_MAIN_TOOLBAR", box_);

    // Comes last because it touches every button and both toggles; the toggles have no image until
    // this call.
    changeIcons();
}

// Names are rebuilt from the table on each call, so switching back and forth never stacks
// suffixes: "icon_save" becomes "icon_save_invert" and then "icon_save" again.
void CToolBar::changeIcons()
{
    const std::string suffix = isOn(settings.IconInvert) ? "_invert" : "";
    const auto& defs = buttonDefs();
    for (std::size_t i = 0; i < defs.size(); ++i)
        iup::SetAttribute(buttons_[i], "IMAGE", defs[i].image + suffix);
    // IMAGE shows while the toggle is released and IMPRESS while it is pressed, so the picture
    // tells the current choice: console or GUI here, 32 or 64 bit below.
    iup::SetAttribute(guiToggle_, "IMAGE", "icon_console" + suffix);
    iup::SetAttribute(guiToggle_, "IMPRESS", "icon_gui" + suffix);
    iup::SetAttribute(bitToggle_, "IMAGE", "icon_32" + suffix);
    iup::SetAttribute(bitToggle_, "IMPRESS", "icon_64" + suffix);
}

// Reads the toggle, not settings.GUI. A click keeps the two equal through flipSetting(), but
// assigning the setting directly would not change this answer.
bool CToolBar::checkGuiButtonStatus()
{
    return isOn(iup::GetAttribute(guiToggle_, "VALUE"));
}

// Changes only what is on screen; settings.showfunctiontitle, which decides the state at
// construction, is not updated.
void CToolBar::showList(bool show)
{
    iup::SetAttribute(functionList_, "VISIBLE", show ? "YES" : "NO");
}

// Applies the current colour settings again with the same attributes as createLayout(), so a
// colour added in one place belongs in the other. Icons are not touched; changeIcons() does that.
void CToolBar::changeColor()
{
    iup::SetAttribute(box_, "BGCOLOR", settings.colorSettings.dlgBack);
    iup::SetAttribute(functionList_, "FGCOLOR", settings.colorSettings.txtFore);
    iup::SetAttribute(functionList_, "HLCOLORALPHA", "0");
    iup::SetAttribute(functionList_, "BGCOLOR", settings.colorSettings.txtBack);
}

// ---- callbacks ------------------------------------------------------------------------

int CToolBar_Gui_cb(iup::Ihandle*, int state)
{
    return flipSetting(settings.GUI, state);
}

int CToolBar_Bit_cb(iup::Ihandle*, int state)
{
    return flipSetting(settings.Bit64, state);
}

// The navigation history installs "CNavCache.back", "CNavCache.forward" and
// "CNavCache.clear", which move through it and open the position reached.
int CToolBar_BackwardNav_cb(iup::Ihandle* ih)
{
    runWindowCommand("CNavCache.back", ih);
    return iup::DEFAULT;
}

int CToolBar_ForwardNav_cb(iup::Ihandle* ih)
{
    runWindowCommand("CNavCache.forward", ih);
    return iup::DEFAULT;
}

int CToolBar_ClearNav_cb(iup::Ihandle* ih)
{
    runWindowCommand("CNavCache.clear", ih);
    return iup::DEFAULT;
}

int CToolBar_MarkPrev_cb(iup::Ihandle*)
{
    return jumpToBookmark(false);
}

int CToolBar_MarkNext_cb(iup::Ihandle*)
{
    return jumpToBookmark(true);
}

int CToolBar_MarkClear_cb(iup::Ihandle*)
{
    // This message takes the marker's number, while the searches in jumpToBookmark() take a bit
    // mask. Markers with other numbers stay.
    if (iup::Ihandle* sci = activeEditor())
        iup::ScintillaSendMessage(sci, Sci::SCI_MARKERDELETEALL, sciMarker::bookmark);
    return iup::DEFAULT;
}

int CToolBar_Compile_BUTTON_CB(iup::Ihandle*, int button, int pressed, int, int, const char*)
{
    // The mode passed to the dialog goes with the texts used afterwards: 1 where only options and
    // compiler are read, 2 for Run, which reads only the arguments, and 3 where all three are.
    return buildButton(button, pressed, 1, [](const std::array<std::string, 3>& t) {
        ExecuterAction::compile(t[0], {}, t[2], {}, false);
    });
}

int CToolBar_CompileRun_BUTTON_CB(iup::Ihandle*, int button, int pressed, int, int, const char*)
{
    return buildButton(button, pressed, 3, [](const std::array<std::string, 3>& t) {
        // Differs from Compile in passing the arguments text and true as the last argument.
        ExecuterAction::compile(t[0], t[1], t[2], {}, true);
    });
}

int CToolBar_Run_BUTTON_CB(iup::Ihandle*, int button, int pressed, int, int, const char*)
{
    return buildButton(button, pressed, 2,
                       [](const std::array<std::string, 3>& t) { runAction(t[1]); });
}

int CToolBar_Build_BUTTON_CB(iup::Ihandle*, int button, int pressed, int, int, const char*)
{
    return buildButton(button, pressed, 1,
                       [](const std::array<std::string, 3>& t) { buildAction(t[0], t[2]); });
}

int CToolBar_ReBuild_BUTTON_CB(iup::Ihandle*, int button, int pressed, int, int, const char*)
{
    return buildButton(button, pressed, 1, [](const std::array<std::string, 3>& t) {
        ExecuterAction::rebuild(t[0], t[2], {});
    });
}

int CToolBar_QuickRun_BUTTON_CB(iup::Ihandle*, int button, int pressed, int, int, const char*)
{
    return buildButton(button, pressed, 3, [](const std::array<std::string, 3>& t) {
        ExecuterAction::quickRun(t[0], t[1], t[2]);
    });
}
