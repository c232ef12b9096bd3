// What the user sees and hears of a compile: the output pane, the
// "Compiling......" window, the result box and the sounds.
#include "executer.h"

#include "actionManager.h"
#include "executerParts.h"
#include "layoutPanes.h"
#include "layouts/messagePanel.h"
#include "onOff.h"
#include "platform/guarded.h"
#include "platform/process.h"
#include "platform/workers.h"
#include "scintilla.h"
#include "tools.h"
#include "windowParts.h"

#include <filesystem>
#include <set>

namespace fs = std::filesystem;

using namespace executerParts;

namespace {

// Process-wide: the open "Compiling......" windows (GUI thread only).
std::set<iup::Ihandle*>& openTips()
{
    // Built on the first call and guarded by no lock, so each insert and erase has to happen on
    // the GUI thread.
    static std::set<iup::Ihandle*> tips;
    return tips;
}

// Process-wide player seam (tests hear the sounds through it).
platform::Guarded<std::function<void(const std::string&)>> soundPlayer;

} // namespace

namespace executerParts {

void printOutput(const std::string& text, bool replace)
{
    if (mainMessagePanel) mainMessagePanel->printOutputPanel(text, replace);
}

void showOutput()
{
    // The toggle is called only when the menu item reads off; called on an open window it would
    // flip the state the wrong way.
    if (messageWindowMenuItem && isOff(iup::GetAttribute(messageWindowMenuItem, "VALUE")))
        toggleMessageWindow(messageWindowMenuItem);
    if (bottomTabs) iup::SetInt(bottomTabs, "VALUEPOS", 0);
}

void refocus()
{
    if (CScintilla* doc = getActiveDocument()) iup::SetFocus(doc->getIupScintilla());
}

void post(const WorkerSnapshot& s, OutputEvent event)
{
    postOutput(s.output, std::move(event));
}

void print(const WorkerSnapshot& s, std::string text)
{
    post(s, outputEvent::Print{std::move(text)});
}

// Setting tip to null in both branches makes a repeated call do nothing, which CompileThread::run
// and BuildThread::run rely on. The posted event holds its own copy of the handle, so clearing the
// caller's variable does not affect it.
void closeTip(const WorkerSnapshot& s, iup::Ihandle*& tip)
{
    if (!tip) return;
    if (iup::IsGuiThread())
        closeCompilingTip(tip);
    else
        post(s, outputEvent::CloseTip{tip, closeCompilingTip});
    tip = nullptr;
}

// The verdict line, then the result box or sound; a stage that goes on
// (the compile stage of a build) tells only a failure.
void announceCompileResult(const WorkerSnapshot& snapshot, bool success, bool last)
{
    // The result box takes precedence: a sound plays only when resultwindow is off and usesfx is
    // on. With last false, a success still prints its line and posts Finish, but shows no box and
    // plays nothing.
    const auto& s = snapshot.settings;
    if (!success) {
        print(snapshot, "\nCompile Error!!");
        post(snapshot, outputEvent::Finish{});
        if (isOn(s.resultwindow))
            post(snapshot, outputEvent::ResultBox{outputEvent::Verdict::error});
        else if (isOn(s.usesfx))
            playSound(snapshot.programDir, "error.wav");
    } else {
        print(snapshot, "Compile Success!!");
        post(snapshot, outputEvent::Finish{});
        if (last) {
            if (isOn(s.resultwindow))
                post(snapshot, outputEvent::ResultBox{outputEvent::Verdict::message});
            else if (isOn(s.usesfx))
                playSound(snapshot.programDir, "success.wav");
        }
    }
}

} // namespace executerParts

// Returns a handle that stays registered in openTips until closeCompilingTip destroys it; the
// caller must pass it there, usually through closeTip.
iup::Ihandle* showCompilingTip(const std::string& text)
{
    iup::Ihandle* label = iup::Label(text.c_str());
    iup::SetAttributes(label, "SIZE=96x12,ALIGNMENT=ACENTER:ACENTER,FGCOLOR=\"255 0 0\"");
    iup::SetAttribute(label, "FONT", "Monospace, Bold 14");
    iup::Ihandle* dlg = iup::Dialog(label);
    iup::SetAttributes(dlg, "RESIZE=NO,MAXBOX=NO,MINBOX=NO,MENUBOX=NO,BORDER=NO,OPACITY=180,"
                            "SHRINK=YES");
    iup::SetAttribute(dlg, "BGCOLOR", "219 238 243");
    // The parent is set only when the main dialog's name is registered, so the window can also be
    // shown without one.
    if (iup::GetHandle("KESTRUNE_MAIN_DIALOG"))
        iup::SetAttribute(dlg, "PARENTDIALOG", "KESTRUNE_MAIN_DIALOG");
    iup::ShowXY(dlg, iup::RIGHT, iup::BOTTOM);
    openTips().insert(dlg);
    return dlg;
}

void closeCompilingTip(iup::Ihandle* tip)
{
    // erase returns 0 for a handle that is unknown or already closed, so one window is never
    // destroyed twice, even if two close requests arrive.
    if (!tip || !openTips().erase(tip)) return;
    iup::Destroy(tip);
}

void setSoundPlayer(std::function<void(const std::string&)> player)
{
    // Passing an empty function takes the installed player away, and playSound goes back to
    // starting an external program.
    soundPlayer.with([&](auto& current) { current = std::move(player); });
}

void playSound(const std::string& dir, const std::string& name)
{
    const std::string wav = dir + "/settings/sound/" + name;
    const bool played = soundPlayer.with([&](auto& player) {
        if (player) player(wav);
        return static_cast<bool>(player);
    });
    // An installed player ends the matter here: the wav file need not exist and no process is
    // started.
    if (played) return;
    std::error_code ec;
    if (!fs::exists(wav, ec)) return;
    for (const char* player : {"pw-play", "paplay", "aplay"}) {
        std::string found = resolveCompilerPath(player);
        // A result without a slash counts as not found. The first usable player is the only one
        // started; if it then fails, the next is not tried.
        if (found.find('/') == std::string::npos || !isExecutableFile(found)) continue;
        // found and wav are captured by copy because the worker can outlive this call.
        platform::startWorker([found, wav] { platform::runProcess({found, wav}); });
        return;
    }
}
