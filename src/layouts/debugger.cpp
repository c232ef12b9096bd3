/*
 * Drives gdb for the IDE: it builds the debug page, sends command lines and turns the replies into
 * views. Commands go through CDebugger::sendCommand, which runs one exchange, checks whether gdb
 * or the program has ended, and gives the reply to dispatch; that updates tables and trees, often
 * by sending further commands. Two states matter: gdb executing, which runDebug starts, and the
 * program running, which "r" or "run" sets. Stored frame titles decide whether a page asks gdb
 * again, and node colours record the current frame and changed values.
 */
#include "layouts/debugger.h"

#include "actionManager.h"
#include "dialogs/singleTextDlg.h"
#include "executer.h"
#include "global.h"
#include "layoutPanes.h"
#include "layouts/debuggerParts.h"
#include "layouts/messagePanel.h"
#include "layouts/projectPanel.h"
#include "layouts/table.h"
#include "platform/detached.h"
#include "platform/process.h"
#include "scintilla.h"
#include "toolkit/iup.h"
#include "toolkit/scintillaCodes.h"
#include "toolkit/scintillaElement.h"
#include "tools.h"

#include <QEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextBlock>
#include <QTextCursor>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <unistd.h>

namespace fs = std::filesystem;

using namespace debuggerParts;

namespace {

// This colour is also state: the backtrace node that has it is the current frame, and
// getCurrentFrameIndex finds the frame by it. No other backtrace node may be painted with it.
constexpr const char* kCurrentFrameColor = "0 128 0";
// Marks a node whose value differs from the one shown before. resetNodeColors reads it back, so
// such nodes stay marked through a change of theme.
constexpr const char* kChangedColor = "255 0 0";
// More declarations than this in the shared view would mean as many
// exchanges on the GUI thread; the rest is left out.
constexpr int kSharedVariableLimit = 200;

using gdbText::findAfterFirst;
using gdbText::strip;

// The part compared is at most as long as the prefix, so a shorter text is just unequal and an
// empty prefix fits everything.
bool startsWith(std::string_view s, std::string_view p)
{
    return s.substr(0, p.size()) == p;
}
// The size test comes first because the unsigned subtraction would wrap for a shorter text and
// substr would then throw.
bool endsWith(std::string_view s, std::string_view p)
{
    return s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}

std::string lower(std::string s)
{
    // The cast matters for bytes above 127: tolower is undefined for a negative char.
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Reads a decimal number that must reach the end of the text: "12" gives 12, while "" and "12a"
// give the fallback.
int toInt(const std::string& s, int fallback)
{
    if (s.empty()) return fallback;
    char* end = nullptr;
    long v = std::strtol(s.c_str(), &end, 10);
    return end && *end == 0 ? static_cast<int>(v) : fallback;
}

// Index 9 needs a list of at least ten fonts; a shorter list gives the default font.
std::string debugFont()
{
    return settings.fontList.size() > 9 ? settings.fontList[9].fontText : kDefaultFontText;
}
// Puts the style behind each comma: "Monospace,10" becomes "Monospace,Bold 10". A font text
// without a comma comes back unchanged.
std::string boldFont(std::string font)
{
    std::string out;
    for (char c : font)
        out += c == ',' ? std::string(",Bold ") : std::string(1, c);
    return out;
}
const std::string& dlgFore()
{
    return settings.colorSettings.dlgFore;
}

// Tree helpers over node ids.
int nodeCount(iup::Ihandle* t)
{
    return iup::GetInt(t, "COUNT");
}
std::string nodeTitle(iup::Ihandle* t, int id)
{
    return iup::GetAttributeId(t, "TITLE", id);
}
// A node without a successor has no number here and reads as -1, which ends the loops over
// siblings.
int nodeNext(iup::Ihandle* t, int id)
{
    return toInt(iup::GetAttributeId(t, "NEXT", id), -1);
}
int nodeParent(iup::Ihandle* t, int id)
{
    return toInt(iup::GetAttributeId(t, "PARENT", id), -1);
}
int nodeDepth(iup::Ihandle* t, int id)
{
    return toInt(iup::GetAttributeId(t, "DEPTH", id), -1);
}
bool isBranch(iup::Ihandle* t, int id)
{
    return iup::GetAttributeId(t, "KIND", id) == "BRANCH";
}
int lastAdded(iup::Ihandle* t)
{
    return iup::GetInt(t, "LASTADDNODE");
}
// The node itself plus everything below it, which is the number of ids that disappear when it is
// deleted.
int subtreeSize(iup::Ihandle* t, int id)
{
    return iup::GetIntId(t, "TOTALCHILDCOUNT", id) + 1;
}
// A node added with ADD* (ref -1: a new first node) or INSERT* after ref.
int addNode(iup::Ihandle* t, const char* how, int ref, bool branch, const std::string& title)
{
    // The two halves make the attribute name, for example "INSERT" and "BRANCH" give INSERTBRANCH.
    // The new id must be read before another node is added, since LASTADDNODE knows only the
    // latest.
    std::string attr = std::string(how) + (branch ? "BRANCH" : "LEAF");
    iup::SetAttributeId(t, attr, ref, title);
    return lastAdded(t);
}
// Takes the subtree along and renumbers the nodes behind it. A caller that holds later ids has to
// lower them, as parseValueTree does, or delete from the end, as undisplayCase does.
void deleteNode(iup::Ihandle* t, int id)
{
    iup::SetAttributeId(t, "DELNODE", id, "SELECTED");
}
void deleteAll(iup::Ihandle* t)
{
    iup::SetAttribute(t, "DELNODE", "ALL");
}

iup::Ihandle* outputPane()
{
    return mainMessagePanel ? mainMessagePanel->getOutputPanelHandle() : nullptr;
}
void setOutput(const std::string& text)
{
    iup::SetAttribute(outputPane(), "VALUE", text);
}
// The automatic line break is off for this one append and the attribute is reset afterwards, so
// the text has to bring its own line breaks.
void appendOutput(const std::string& text)
{
    iup::Ihandle* pane = outputPane();
    iup::SetAttribute(pane, "APPENDNEWLINE", "NO");
    iup::SetAttribute(pane, "APPEND", text);
    iup::ResetAttribute(pane, "APPENDNEWLINE");
}

} // namespace

namespace debuggerParts {

std::string iconName(const char* name)
{
    return isOn(settings.IconInvert) ? std::string(name) + "_invert" : std::string(name);
}

// The debug page is addressed by its position, 2, among the bottom tabs; a change in their order
// has to be followed here.
void setTabVisible(bool visible)
{
    iup::SetAttribute(bottomTabs, "TABVISIBLE2", visible ? "YES" : "NO");
}

} // namespace debuggerParts

// ---------------------------------------------------------------------------
// The panel

namespace {

int ignoreConsoleChange(iup::Ihandle*)
{
    return iup::IGNORE;
}

// At the split's first size its console side is made as wide as the run
// buttons ask for (the set share would cut the row after a few of them),
// while the other side keeps at least a third. Once only: the user's drags
// and later sizes stay as they are.
class FirstSizeWidens : public QObject
{
public:
    // The split's widget is the Qt parent, so the filter goes with it. The row and the split are
    // held by weak references, because either may be gone when an event arrives.
    FirstSizeWidens(iup::Ihandle* split, QWidget* row, int least)
        : QObject(iup::widgetOf(split)), split_(iup::refOf(split)), row_(row), least_(least)
    {
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        // A hidden tab's split is sized before it shows: the show counts too.
        if ((e->type() != QEvent::Resize && e->type() != QEvent::Show) || !row_) return false;
        auto* w = static_cast<QWidget*>(o);
        iup::Ihandle* split = iup::resolve(split_);
        if (!split || w->width() <= 0 || !w->isVisible()) return false;
        const int need = row_->sizeHint().width() + 24; // the scroll box's bar and margins
        // The share is in thousandths of the width and rounded up: a need of 325 pixels in a width
        // of 900 gives (325000 + 899) / 900 = 362. It is then held between least and 666, and the
        // next line applies it only if it is larger than the present share.
        const int value = std::clamp((1000 * need + w->width() - 1) / w->width(), least_, 666);
        if (value > iup::GetInt(split, "VALUE")) iup::SetInt(split, "VALUE", value);
        // Reached only at the first usable size; events that came too early returned above and
        // left the filter installed. The deletion is deferred because the object is still inside
        // its own eventFilter.
        deleteLater();
        o->removeEventFilter(this);
        return false;
    }

private:
    iup::Ref split_;
    QPointer<QWidget> row_;
    int least_;
};

iup::Ihandle* runButton(const char* title, const char* image, const char* tipKey)
{
    iup::Ihandle* b = iup::Button(title);
    iup::SetAttributes(b, "ALIGNMENT=ACENTER:ACENTER,FLAT=YES");
    iup::SetAttribute(b, "IMAGE", image);
    iup::SetAttribute(b, "TIP", caption(tipKey));
    return b;
}

iup::Ihandle* variableTree(int (*cb)(iup::Ihandle*, int, int, int, int, const char*))
{
    iup::Ihandle* t = iup::Tree();
    iup::SetAttributes(t, "EXPAND=YES,ADDROOT=NO");
    iup::SetAttribute(t, "COLOR", dlgFore());
    iup::SetAttribute(t, "FGCOLOR", dlgFore());
    iup::SetAttribute(t, "BGCOLOR", settings.colorSettings.dlgBack);
    iup::SetCallback(t, "BUTTON_CB", cb);
    return t;
}

// The sixth character of the status text is D on a double click, hence the length test before it
// is read. The double click acts on the press and the context menu on the release of the right
// button.
int treeButton(iup::Ihandle* tree, int button, int pressed, int x, int y, const char* status)
{
    if (button == iup::BUTTON1 && pressed && status && std::strlen(status) > 5 && status[5] == 'D')
        return debuggerTreeDoubleClick(tree, iup::ConvertXYToPos(tree, x, y));
    if (button == iup::BUTTON3 && !pressed)
        return debuggerTreeContextMenu(tree, iup::ConvertXYToPos(tree, x, y));
    return iup::DEFAULT;
}

// A double click asks gdb to select the frame, whose number is the third part of the node's title.
// The tree is not changed here: frameCase moves the colour and refreshes the views when the reply
// is dispatched. Node 0 is the root and not a frame.
int backtraceButton(iup::Ihandle* tree, int button, int pressed, int x, int y, const char* status)
{
    if (!debugPanel || button != iup::BUTTON1 || !pressed || !status || std::strlen(status) < 6 ||
        status[5] != 'D' || !debugPanel->isRunning())
        return iup::DEFAULT;
    int id = iup::ConvertXYToPos(tree, x, y);
    if (id < 1) return iup::DEFAULT;
    auto parts = debugPanel->parseFrameTitle(nodeTitle(tree, id));
    if (parts.size() == 4) debugPanel->sendCommand("select-frame " + parts[2], false);
    return iup::IGNORE;
}

int variableTabsChanged(iup::Ihandle*, int pos, int)
{
    if (debugPanel) debugPanel->variablePageChanged(pos);
    return iup::DEFAULT;
}
int debugTabsChanged(iup::Ihandle*, int pos, int)
{
    if (debugPanel) debugPanel->debugPageChanged(pos);
    return iup::DEFAULT;
}

} // namespace

CDebugger::CDebugger()
{
    createLayout();
}

// terminate() empties the tables owned by this object, so it has to run here, before the members
// are destroyed.
CDebugger::~CDebugger()
{
    if (isExecuting() || isRunning()) terminate();
    debugThread.reset();
}

// Builds the page from the inside out and joins the parts with splits at the end. The tab order
// fixed here is used elsewhere by number: debugPageChanged takes 1 as variables, 2 as registers
// and 3 as disassembly, and variablePageChanged takes 0, 1 and 2 as locals, args and shared.
void CDebugger::createLayout()
{
    btnClear = runButton("Clear", "icon_debug_clear", "clear");
    btnResume = runButton("Resume", "icon_debug_resume", "runcontinue");
    btnStop = runButton("Stop", "icon_debug_stop", "stop");
    btnStep = runButton("Step", "icon_debug_step", "step");
    btnNext = runButton("Next", "icon_debug_next", "next");
    btnReturn = runButton("Return", "icon_debug_return", "return");
    btnUntil = runButton("Until", "icon_debug_until", "until");
    commandInput = iup::MultiLine();
    iup::SetAttributes(commandInput,
                       "EXPAND=HORIZONTAL,SCROLLBAR=NO,SIZE=x12,FONTSIZE=9,READONLY=NO");
    iup::SetCallback(commandInput, "ACTION", CDebugger_commandInput_cb);
    // Enter reaches the input as a key press; it runs the line instead of
    // breaking it.
    iup::SetCallback(commandInput, "K_ANY", [](iup::Ihandle* ih, int key) {
        if (key != 13) return iup::DEFAULT;
        const std::string text = iup::GetAttribute(ih, "VALUE");
        // The callback works on the text it is given and not on the widget, so the present value
        // goes along with 10, a key code it accepts as Enter.
        return CDebugger_commandInput_cb(ih, 10, text.c_str());
    });
    btnTerminate = runButton("Terminate", "icon_clear", "terminate");
    iup::SetCallback(btnClear, "ACTION", CDebugger_btnClear_cb);
    // Resume listens to BUTTON_CB instead of ACTION because it has to tell the left button from
    // the right one.
    iup::SetCallback(btnResume, "BUTTON_CB", CDebugger_btnResume_cb);
    iup::SetCallback(btnStop, "ACTION", CDebugger_btnStop_cb);
    iup::SetCallback(btnStep, "ACTION", CDebugger_btnStep_cb);
    iup::SetCallback(btnNext, "ACTION", CDebugger_btnNext_cb);
    iup::SetCallback(btnReturn, "ACTION", CDebugger_btnReturn_cb);
    iup::SetCallback(btnUntil, "ACTION", CDebugger_btnUntil_cb);
    iup::SetCallback(btnTerminate, "ACTION", CDebugger_btnTerminate_cb);
    iup::Ihandle* sep1 = iup::FlatSeparator();
    iup::Ihandle* sep2 = iup::FlatSeparator();
    iup::SetAttribute(sep1, "STYLE", "EMPTY");
    iup::SetAttribute(sep2, "STYLE", "EMPTY");
    iup::Ihandle* buttons = iup::Hbox({sep1, btnResume, btnStop, btnStep, btnNext, btnReturn,
                                       btnUntil, sep2, iup::Fill(), btnClear, btnTerminate});
    iup::SetAttributes(buttons, "ALIGNMENT=ALEFT,GAP=2");

    console = iup::MultiLine();
    iup::SetAttributes(console, "SCROLLBAR=YES,EXPAND=YES,READONLY=YES,WORDWRAP=YES");
    iup::SetAttribute(console, "FONT", debugFont());
    iup::SetCallback(console, "VALUECHANGED_CB", ignoreConsoleChange);
    iup::Ihandle* buttonRow = iup::BackgroundBox(buttons);
    iup::Ihandle* left = iup::Vbox({buttonRow, iup::BackgroundBox(commandInput), console});
    iup::SetAttributes(left, "GAP=2,EXPAND=YES,ALIGNMENT=ACENTER");
    consoleBox = iup::ScrollBox(left);

    backtraceTree = iup::Tree();
    iup::SetAttributes(backtraceTree, "ADDROOT=YES,EXPAND=YES,HIDEBUTTONS=YES");
    iup::SetCallback(backtraceTree, "BUTTON_CB", backtraceButton);

    btnAddToWatch = runButton("Left", "icon_debug_left", "addtowatch");
    iup::SetCallback(btnAddToWatch, "ACTION", CDebugger_btnAddToWatch_cb);
    btnRefreshVariables = runButton("Refresh", "icon_refresh", "refresh");
    iup::SetCallback(btnRefreshVariables, "ACTION", CDebugger_btnRefreshVariables_cb);
    iup::Ihandle* varButtons = iup::Hbox({btnAddToWatch, btnRefreshVariables});
    iup::SetAttributes(varButtons, "ALIGNMENT=ACENTER,GAP=2");

    watchTree = variableTree(treeButton);
    localsTree = variableTree(treeButton);
    argsTree = variableTree(treeButton);
    sharedTree = variableTree(treeButton);

    variableTabs = iup::FlatTabs({localsTree, argsTree, sharedTree});
    iup::SetAttributes(variableTabs, "TABTYPE=RIGHT,TABORIENTATION=VERTICAL,TABSPADDING=2x6");
    iup::SetCallback(variableTabs, "TABCHANGEPOS_CB", variableTabsChanged);
    iup::SetAttribute(variableTabs, "TABTITLE0", caption("locals"));
    iup::SetAttribute(variableTabs, "TABTITLE1", caption("args"));
    iup::SetAttribute(variableTabs, "TABTITLE2", caption("shared"));
    iup::SetAttribute(variableTabs, "HIGHCOLOR", "255 0 0");
    iup::SetAttribute(variableTabs, "TABSFORECOLOR", settings.colorSettings.txtFore);
    iup::SetAttribute(variableTabs, "FGCOLOR", dlgFore());
    iup::SetAttribute(variableTabs, "BGCOLOR", settings.colorSettings.dlgBack);
    iup::SetAttribute(variableTabs, "SHOWLINES", "NO");

    iup::Ihandle* varFrame = iup::Frame(iup::Vbox({varButtons, variableTabs}));
    iup::SetAttribute(varFrame, "TITLE", caption("variable"));
    iup::SetAttribute(varFrame, "EXPANDCHILDREN", "YES");
    iup::Ihandle* varBox = iup::ScrollBox(varFrame);

    btnAddWatch = runButton("Add", "icon_debug_add", "add");
    btnRemoveWatch = runButton("Del", "icon_delete", "remove");
    btnRemoveAllWatch = runButton("RemoveAll", "icon_deleteall", "removeall");
    btnRefreshWatch = runButton("WatchRefresh", "icon_refresh", "refresh");
    iup::SetCallback(btnAddWatch, "ACTION", CDebugger_btnAddWatch_cb);
    iup::SetCallback(btnRemoveWatch, "ACTION", CDebugger_btnRemoveWatch_cb);
    iup::SetCallback(btnRemoveAllWatch, "ACTION", CDebugger_btnRemoveAllWatch_cb);
    iup::SetCallback(btnRefreshWatch, "ACTION", CDebugger_btnRefreshWatch_cb);
    iup::Ihandle* watchButtons =
        iup::Hbox({iup::Fill(), btnAddWatch, btnRemoveWatch, btnRemoveAllWatch, btnRefreshWatch});
    iup::SetAttributes(watchButtons, "ALIGNMENT=ACENTER,GAP=2");
    iup::Ihandle* watchFrame = iup::Frame(iup::Vbox({watchButtons, watchTree}));
    iup::SetAttribute(watchFrame, "TITLE", caption("watchlist"));
    iup::SetAttribute(watchFrame, "EXPANDCHILDREN", "YES");
    iup::Ihandle* watchBox = iup::ScrollBox(watchFrame);

    watchSplit = iup::Split(watchBox, varBox);
    iup::SetAttributes(watchSplit, "ORIENTATION=VERTICAL,VALUE=500,LAYOUTDRAG=NO");
    iup::SetAttribute(watchSplit, "COLOR", settings.colorSettings.linenumBack);
    iup::SetAttribute(watchSplit, "BARSIZE", settings.BarSize);
    iup::Ihandle* variablesPage = iup::BackgroundBox(watchSplit);

    const std::string splitColor =
        isOn(settings.ColorBarLine) ? settings.colorSettings.fold : std::string();
    // Makes a table with one column per caption key. A split value belongs to the bar between two
    // columns, so the first is set only once the second column exists: three columns take two
    // values, here "500" and "100".
    auto table = [&](std::unique_ptr<CTable>& t, iup::Callback dblclick,
                     std::initializer_list<const char*> keys,
                     std::initializer_list<const char*> splitValues) {
        t = std::make_unique<CTable>();
        t->setDBLCLICK_CB(std::move(dblclick));
        auto value = splitValues.begin();
        int column = 0;
        for (const char* key : keys) {
            t->addColumn(caption(key), settings.colorSettings.txtFore, "", splitColor);
            t->setFrameAttribute("TITLEALIGNMENT", "ALEFT");
            if (++column >= 2 && value != splitValues.end())
                t->setSplitAttribute("VALUE", *value++);
        }
        return iup::ScrollBox(t->getMainHandle());
    };
    bpScrollBox =
        table(bpTable, CDebugger_breakpointTable_cb, {"id", "line", "fullpath"}, {"500", "100"});
    registerScrollBox = table(registerTable, CDebugger_registerTable_cb,
                              {"id", "name", "value", "value"}, {"500", "400", "300"});

    disasmText = iup::MultiLine();
    iup::SetAttribute(disasmText, "FGCOLOR", settings.colorSettings.txtFore);
    iup::SetAttribute(disasmText, "BGCOLOR", settings.colorSettings.txtBack);
    iup::SetAttributes(disasmText, "EXPAND=YES,READONLY=YES,FORMATTING=YES");
    // Walks the console and all four trees, so it can be called only after they have been created.
    changeFont();

    debugTabs = iup::FlatTabs({bpScrollBox, variablesPage, registerScrollBox, disasmText});
    iup::SetAttributes(debugTabs, "TABTYPE=BOTTOM,EXPAND=YES,TABSPADDING=6x2");
    iup::SetCallback(debugTabs, "TABCHANGEPOS_CB", debugTabsChanged);
    iup::SetAttribute(debugTabs, "TABTITLE0", caption("bp"));
    iup::SetAttribute(debugTabs, "TABTITLE1", caption("variable"));
    iup::SetAttribute(debugTabs, "TABTITLE2", caption("register"));
    iup::SetAttribute(debugTabs, "TABTITLE3", caption("disassemble"));
    iup::SetAttribute(debugTabs, "HIGHCOLOR", "255 0 0");
    iup::SetAttribute(debugTabs, "FGCOLOR", dlgFore());
    iup::SetAttribute(debugTabs, "BGCOLOR", settings.colorSettings.dlgBack);
    iup::SetAttribute(debugTabs, "TABSFORECOLOR", settings.colorSettings.txtFore);
    iup::SetAttribute(debugTabs, "SHOWLINES", "NO");

    backtraceSplit = iup::Split(backtraceTree, debugTabs);
    iup::SetAttributes(backtraceSplit, "ORIENTATION=HORIZONTAL,VALUE=150,LAYOUTDRAG=NO");
    mainSplit = iup::Split(consoleBox, backtraceSplit);
    iup::SetAttributes(mainSplit, "ORIENTATION=VERTICAL,VALUE=220,LAYOUTDRAG=NO");
    // The lower bound passed here equals the split's own VALUE of 220, so the filter can widen the
    // console side but not narrow it.
    if (QWidget* split = iup::widgetOf(mainSplit))
        split->installEventFilter(new FirstSizeWidens(mainSplit, iup::widgetOf(buttonRow), 220));
    for (auto* s : {backtraceSplit, mainSplit}) {
        iup::SetAttribute(s, "COLOR", settings.colorSettings.linenumBack);
        iup::SetAttribute(s, "BARSIZE", settings.BarSize);
    }
    debugLayout = iup::ScrollBox(mainSplit);
    iup::SetAttribute(debugLayout, "TABTITLE", caption("caption_debug"));
    iup::SetAttribute(debugLayout, "TABIMAGE", "icon_debug");
    // The buttons were created with the plain icon names; this puts in the inverted ones if the
    // setting asks for them.
    changeIcon();
}

void CDebugger::setBackgroundColor()
{
    iup::SetAttribute(debugLayout, "BGCOLOR", settings.colorSettings.dlgBack);
}

// Applies the present colour settings to the existing widgets. Since colours also carry state,
// changed values keep their mark and the current frame's node is left out.
void CDebugger::changeColor()
{
    for (auto* tabs : {variableTabs, debugTabs}) {
        iup::SetAttribute(tabs, "FGCOLOR", dlgFore());
        iup::SetAttribute(tabs, "BGCOLOR", settings.colorSettings.dlgBack);
        iup::SetAttribute(tabs, "TABSFORECOLOR", settings.colorSettings.txtFore);
    }
    const bool bars = isOn(settings.ColorBarLine);
    for (auto* t : {bpTable.get(), registerTable.get()})
        t->changeColor(settings.colorSettings.txtFore, bars ? settings.colorSettings.fold : "",
                       bars ? settings.colorSettings.fold : "-1");
    for (auto* s : {watchSplit, backtraceSplit, mainSplit}) {
        if (bars)
            iup::SetAttribute(s, "COLOR", settings.colorSettings.fold);
        else
            iup::SetAttribute(s, "SHOWGRIP", "LINES");
    }
    for (auto* t : {watchTree, localsTree, argsTree, sharedTree})
        resetNodeColors(t);
    for (int i = 0; i < nodeCount(backtraceTree); ++i)
        if (iup::GetAttributeId(backtraceTree, "COLOR", i) != kCurrentFrameColor)
            iup::SetAttributeId(backtraceTree, "COLOR", i, dlgFore());
}

// Nodes have their own TITLEFONT, so besides the widgets each existing node has to be set as well.
void CDebugger::changeFont()
{
    const std::string font = debugFont();
    for (auto* t : {console, watchTree, localsTree, argsTree, sharedTree})
        iup::SetAttribute(t, "FONT", font);
    for (auto* t : {watchTree, localsTree, argsTree, sharedTree})
        for (int i = 0; i < nodeCount(t); ++i)
            iup::SetAttributeId(t, "TITLEFONT", i, font);
}

void CDebugger::changeIcon()
{
    const std::pair<iup::Ihandle*, const char*> icons[] = {
        {btnClear, "icon_debug_clear"},     {btnResume, "icon_debug_resume"},
        {btnStop, "icon_debug_stop"},       {btnStep, "icon_debug_step"},
        {btnNext, "icon_debug_next"},       {btnReturn, "icon_debug_return"},
        {btnUntil, "icon_debug_until"},     {btnTerminate, "icon_clear"},
        {btnAddToWatch, "icon_debug_left"}, {btnRefreshVariables, "icon_refresh"},
        {btnAddWatch, "icon_debug_add"},    {btnRefreshWatch, "icon_refresh"}};
    for (auto [b, name] : icons)
        iup::SetAttribute(b, "IMAGE", iconName(name));
}

bool CDebugger::isStderrMode()
{
    return debugThread && debugThread->stderrMode;
}
// Tells whether the debugger is up; the flag lives on debugThread and reads as false without one.
// Whether the debugged program has been started is a separate state, programRunning.
bool CDebugger::isExecuting()
{
    return debugThread && debugThread->debuggerRunning;
}
void CDebugger::setExecuting(bool executing)
{
    if (debugThread) debugThread->debuggerRunning = executing;
}

// Ends the session and empties its views. During an exchange it can only kill the debugger and set
// terminatePending_: resetting debugThread here would destroy an object whose method is still on
// the stack. sendCommand sees the flag once its read returns and calls this method again.
void CDebugger::terminate()
{
    if (debugThread && debugThread->busy()) {
        // A reply is being read further up the stack: end the debugger so
        // that the read returns, and finish once it has.
        debugThread->kill();
        terminatePending_ = true;
        return;
    }
    terminatePending_ = false;
    programRunning = false;
    if (debugThread) {
        debugThread->debuggerRunning = false;
        debugThread.reset();
    }
    iup::SetAttribute(console, "VALUE", "");
    iup::SetAttribute(commandInput, "VALUE", "");
    localsFrame.clear();
    argsFrame.clear();
    sharedFrame.clear();
    registerFrame.clear();
    disasmFrame.clear();
    for (auto* t : {localsTree, argsTree, sharedTree, watchTree})
        deleteAll(t);
    // Deletes only what lies below node 0, so the root of the backtrace stays for the next
    // session.
    iup::SetAttributeId(backtraceTree, "DELNODE", 0, "CHILDREN");
    registerTable->removeAllRows();
    bpTable->removeAllRows();
    // The keys are breakpoint numbers of the session that ended. The next gdb counts from 1 again,
    // so old entries would be taken for its breakpoints.
    requestedLines_.clear();
    iup::SetAttribute(disasmText, "VALUE", "");
    setTabVisible(false);
}

namespace {

// The depth-1 node above the project tree's focused node: the selected
// project's node, or -1.
int selectedProjectNode(iup::Ihandle* tree)
{
    int id = iup::GetInt(tree, "VALUE");
    if (nodeCount(tree) == 0 || id < 0) return -1;
    // Climbs until depth 1, so a node at depth 3 takes two steps. A missing parent reads as -1 and
    // ends the walk.
    while (id >= 0 && nodeDepth(tree, id) > 1)
        id = nodeParent(tree, id);
    return id >= 0 && nodeDepth(tree, id) == 1 ? id : -1;
}

std::string projectTarget(const PROJECT& p)
{
    return p.dir + "/" + (p.targetName.empty() ? p.name : p.targetName);
}

} // namespace

// Finds the program and the debugger, starts gdb, and hands over the run arguments and the waiting
// breakpoints. False, with a message in the output pane, means a library project, a missing
// program or a missing debugger. True means only that a start was tried; isExecuting() tells
// whether gdb is up. The program itself is not started here: that takes the "r" command.
bool CDebugger::runDebug()
{
    iup::Ihandle* prjTree = projectTree ? projectTree->getTreeHandle() : nullptr;
    std::string projectKey;
    int prjNode = selectedProjectNode(prjTree);
    if (prjNode >= 1) projectKey = iup::GetAttributeId(prjTree, "USERDATA", prjNode);

    std::string target, runArgs;
    if (CScintilla* doc = getActiveDocument()) {
        // The messages below go to the output pane, so the bottom window is opened and its first
        // page is brought to the front beforehand.
        if (messageWindowMenuItem && isOff(iup::GetAttribute(messageWindowMenuItem, "VALUE")))
            toggleMessageWindow(messageWindowMenuItem);
        iup::SetAttribute(bottomTabs, "VALUEPOS", "0");
        const std::string path = doc->getFullPath();
        int found = -1;
        for (int i = 1; i < nodeCount(prjTree); ++i)
            if (iup::GetAttributeId(prjTree, "USERDATA", i) == path) {
                found = i;
                break;
            }
        if (found >= 1) {
            iup::SetAttributeId(prjTree, "MARKED", found, "YES");
            // Without a selected project, the project that holds the
            // document's node.
            if (projectKey.empty()) {
                int p = found;
                while (p >= 0 && nodeDepth(prjTree, p) > 1)
                    p = nodeParent(prjTree, p);
                if (p >= 1) projectKey = iup::GetAttributeId(prjTree, "USERDATA", p);
            }
            auto it = projectTable.find(projectKey);
            if (it != projectTable.end()) {
                // An empty type counts like "1". The other types are refused before a target is
                // formed.
                if (!it->second.type.empty() && it->second.type != "1") {
                    setOutput("Can't Debug Static / Dynamic Library directlly............Debug "
                              "Error!");
                    return false;
                }
                target = projectTarget(it->second);
                runArgs = it->second.args;
            }
        } else {
            // A document that is not in the project tree is debugged by itself: its target is
            // worked out from the source path, and there are no run arguments.
            target = programOfSource(path);
        }
    } else if (!projectKey.empty()) {
        auto it = projectTable.find(projectKey);
        if (it != projectTable.end()) {
            target = projectTarget(it->second);
            runArgs = it->second.args;
        }
    }

    setOutput("");
    std::error_code ec;
    // This also catches the paths above that found no project, since target is still empty then.
    if (target.empty() || !fs::is_regular_file(target, ec)) {
        setOutput("Execute file: " + target + "\nisn't exist......?\n\nRun Error!");
        return false;
    }

    std::string path = isOff(settings.Bit64) ? settings.debuggerpath : settings.x64debuggerpath;
    path = expandEnvironmentReferences(path, environmentTable);
    // No debugger named: the gdb on PATH, as an empty compiler path means the compiler there.
    if (path.find_first_not_of(" \t") == std::string::npos) path = "gdb";
    // A bare name such as "gdb" is looked up on PATH.
    if (path.find('/') == std::string::npos)
        if (std::string found = platform::findProgram(path); !found.empty())
            path = std::move(found);
    setOutput("Running " + target + "......");
    // A regular file without execute permission is treated like a missing debugger.
    if (path.empty() || !fs::is_regular_file(path, ec) || ::access(path.c_str(), X_OK) != 0) {
        appendOutput("\nDebugger: " + path + " isn't existed!\nRun Error!");
        iup::MessageError(mainDialog, "Debugger isn't existed!");
        return false;
    }
    // The program runs in its own folder, so that the files it opens by
    // relative names are found as when it is run outside the debugger.
    std::string work = fs::path(target).parent_path().string();
    if (work.empty()) work = ".";
    debugThread = std::make_unique<DebugThread>(path, "\"" + target + "\"", work);
    debugThread->console = console;
    debugThread->replyTimeLimitMs = replyTimeLimitMs;
    debugThread->start();
    // start() returns nothing; the running flag tells whether there is a debugger to take the
    // commands below.
    if (isExecuting()) {
        // The project's run arguments, as a normal run passes them: split into words by
        // the one splitter, each quoted so that the shell gdb starts the program with
        // expands nothing.
        std::string argsCommand = "set args";
        for (const std::string& word : platform::splitWords(runArgs)) {
            // A quote inside a word closes the quoting, adds an escaped quote and opens it again:
            // it's becomes 'it'\''s'. Without any words a bare "set args" is sent, which leaves
            // the program without arguments.
            std::string quoted = "'";
            for (char c : word)
                quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
            argsCommand += " " + quoted + "'";
        }
        sendCommand(argsCommand, false);
        // Breakpoints set in the editor before the start go to the debugger
        // now, so that they hold in this run.
        std::vector<std::pair<std::string, std::string>> pending;
        for (int row = bpTable->getRowCount(); row >= 1; --row) {
            auto v = bpTable->getRowValues(row);
            if (v.size() < 3 || v[0] != "-1") continue;
            pending.insert(pending.begin(), {v[2], v[1]});
            bpTable->removeRow(row);
        }
        for (auto& [file, line] : pending)
            addBreakpoint(file, line);
    }
    return true;
}

// The -g option makes the compiler write the debug information from which gdb knows source lines
// and variables.
void CDebugger::compileForDebug()
{
    ExecuterAction::compile("", "", "", "-g", false);
}
void CDebugger::buildForDebug()
{
    ExecuterAction::rebuild("", "", "-g");
}

// With gdb up the table is not touched here: dispatch adds the row from the reply, with the
// breakpoint's number and actual line. Otherwise the row waits under id -1 until runDebug sends
// it.
void CDebugger::addBreakpoint(const std::string& fullPath, const std::string& line)
{
    // Paths keep their letter case: the file system and gdb tell Foo.d
    // from foo.d.
    if (isExecuting() || isRunning())
        sendCommand("b " + fullPath + ":" + line, true);
    else
        bpTable->addRow({"-1", line, fullPath});
}

// Finds the row by its path and by either the line shown or the line once asked for, as the two
// can differ. Without a debugger the row is removed directly; with one it goes when dispatch
// handles the "delete" command. Only the first match is treated.
void CDebugger::removeBreakpoint(const std::string& fullPath, const std::string& line)
{
    const bool live = isExecuting() || isRunning();
    for (int row = bpTable->getRowCount(); row >= 1; --row) {
        auto v = bpTable->getRowValues(row);
        if (v.size() < 3 || v[2] != fullPath) continue;
        auto req = requestedLines_.find(v[0]);
        bool sameLine = v[1] == line || (req != requestedLines_.end() && req->second == line);
        if (!sameLine) continue;
        if (!live) {
            bpTable->removeRow(row);
            return;
        }
        // Only a row with a number from gdb can be deleted there; others are passed over and the
        // search goes on.
        if (toInt(v[0], 0) >= 1) {
            sendCommand("delete " + v[0], true);
            return;
        }
    }
}

// ---------------------------------------------------------------------------
// Reply interpretation

std::string CDebugger::print(const std::string& expression)
{
    // Callers take a result of "?" as meaning that there is no value.
    return valueOfReply(sendCommand("print " + expression, false));
}

// Cuts a display number off the front, so "1: x" is asked as "whatis x".
std::string CDebugger::whatis(std::string expression)
{
    auto c = findAfterFirst(expression, ": ");
    if (c != std::string::npos) expression = expression.substr(c + 2);
    return valueOfReply(sendCommand("whatis " + expression, false));
}

// An empty title stands for the current frame. The callers use part 0 as the file, part 1 as the
// line and part 2 as the frame number, and they have to test for exactly four parts first, since
// the result is empty without a running program or a current frame.
std::vector<std::string> CDebugger::parseFrameTitle(const std::string& title)
{
    if (!programRunning) return {};
    std::string t = title;
    if (t.empty()) {
        int cur = getCurrentFrameIndex();
        if (cur < 1) return {};
        t = nodeTitle(backtraceTree, cur);
    }
    return splitFrameTitle(t);
}

std::string CDebugger::getFrameNumber(int id)
{
    return frameNumberOf(nodeTitle(backtraceTree, id));
}

// Searches from the end because backtraceCase makes the last node current, so after a stop the
// first test already fits. The root at 0 is left out, and -1 means that no frame is current.
int CDebugger::getCurrentFrameIndex()
{
    for (int i = nodeCount(backtraceTree) - 1; i >= 1; --i)
        if (iup::GetAttributeId(backtraceTree, "COLOR", i) == kCurrentFrameColor) return i;
    return -1;
}

// Without whole, the text from the last colon on is cut off, so titles that differ only there
// compare as equal; refreshBacktrace relies on this. The full title serves as the key that tells a
// page whether its content is still valid. No current frame gives an empty text.
std::string CDebugger::getCurrentFrameTitle(bool whole)
{
    int cur = getCurrentFrameIndex();
    if (cur < 1) return {};
    std::string t = nodeTitle(backtraceTree, cur);
    if (whole) return t;
    auto c = t.rfind(':');
    return c == std::string::npos ? std::string() : t.substr(0, c);
}

// Removes the markers by their number throughout the document, so the line of the previous stop
// need not be known.
void CDebugger::clearCurrentLineMarkers(CScintilla* document)
{
    if (!document) return;
    for (int m : {sciMarker::debugArrow, sciMarker::debugLine})
        iup::ScintillaSendMessage(document->getIupScintilla(), Sci::SCI_MARKERDELETEALL,
                                  static_cast<std::uintptr_t>(m), std::intptr_t{0});
}

// The index is the code that dispatch tests: 0, 1, 4 and 5 are registers, 2 is args, 3 locals and
// 6 variables. A change in the order of the table needs the same change there. The match is exact,
// and a word such as "frame" gives -1 and updates no view.
int CDebugger::findInfoSubcommand(const std::string& word)
{
    static const char* const table[] = {"r",        "reg",       "args",     "locals",
                                        "register", "registers", "variables"};
    for (int i = 0; i < 7; ++i)
        if (word == table[i]) return i;
    return -1;
}

// Opens the current frame's source and moves the two debug markers to its line. If the frame has
// no usable line or its file is not there, the editor and the old markers stay as they are.
void CDebugger::showCurrentLine()
{
    auto parts = parseFrameTitle("");
    if (parts.size() != 4) return;
    int line = toInt(parts[1], -1);
    std::string file = parts[0];
    std::replace(file.begin(), file.end(), '\\', '/');
    // A file of a frame without a folder is looked for in the debugger's
    // working folder.
    if (!file.empty() && file[0] != '/' && debugThread)
        if (std::error_code ec; fs::exists(fs::path(debugThread->workDir) / file, ec))
            file = (fs::path(debugThread->workDir) / file).lexically_normal().string();
    std::error_code ec;
    if (line < 1 || !fs::is_regular_file(file, ec)) return;
    if (!openFile(file, line)) return;
    auto it = openDocuments.find(documentKey(file));
    if (it == openDocuments.end() || !it->second) return;
    iup::Ihandle* sci = it->second->getIupScintilla();
    clearCurrentLineMarkers(it->second.get());
    for (int m : {sciMarker::debugArrow, sciMarker::debugLine})
        iup::ScintillaSendMessage(sci, Sci::SCI_MARKERADD, static_cast<std::uintptr_t>(line - 1),
                                  std::intptr_t{m});
}

// The run and step commands call this after their refresh, so the views already show the place of
// the stop when the message box appears.
void CDebugger::checkSignal(const std::string& reply)
{
    const std::string reason = stopReason(reply, debugThread ? debugThread->lastError : "");
    if (!reason.empty()) iup::MessageError(mainDialog, reason.c_str());
}

// Sending "bt" rebuilds the tree by way of dispatch and backtraceCase, so the current title may
// change between the two reads. If it differs apart from its last part, the variable trees belong
// to another frame and are emptied. Otherwise they are kept, so that parseValueTree can compare
// the old values with the new ones and mark the changes.
void CDebugger::refreshBacktrace()
{
    if (!programRunning) return;
    const std::string before = getCurrentFrameTitle(false);
    std::string reply = sendCommand("bt", false);
    if (reply.size() > 5) showCurrentLine();
    if (getCurrentFrameTitle(false) != before)
        for (auto* t : {localsTree, argsTree, sharedTree})
            deleteAll(t);
    // Every stop asks the views again: a loop stops in the same frame with the
    // same title, and its values have changed all the same.
    for (std::string* frame :
         {&localsFrame, &argsFrame, &sharedFrame, &registerFrame, &disasmFrame})
        frame->clear();
}

// The order matters: the backtrace comes first because the pages compare their stored title with
// the current frame. Only the visible page asks gdb now; the others do so when they are opened.
// The state is tested again before "display", since the page's own commands may have found that
// the program or gdb has ended.
void CDebugger::refresh()
{
    if (!programRunning || !isExecuting()) return;
    refreshBacktrace();
    int pos = iup::GetInt(debugTabs, "VALUEPOS");
    if (pos >= 0) debugPageChanged(pos);
    if (programRunning && isExecuting()) sendCommand("display", false);
}

// Runs one exchange, updates the views from it and returns the reply. An empty result can mean
// that no exchange took place or that the session was ended. dispatch may call this method again
// for follow-up commands, which works because the outer exchange is finished by then. Callers have
// to expect that the session is gone when it returns.
std::string CDebugger::sendCommand(const std::string& command, bool echo)
{
    if (!debugThread) return {};
    // Only one exchange at a time: a command while a reply is still being
    // read would take that reply.
    if (debugThread->busy()) return {};
    // Taken before the exchange, so that a debugger that died during it is told from one that was
    // not running in the first place.
    const bool wasExecuting = isExecuting();
    std::string reply = debugThread->sendCommand(command, echo);
    if (terminatePending_) {
        terminate();
        return {};
    }
    if (wasExecuting && !debugThread->alive()) {
        // The debugger itself ended ("quit" typed another way, or a crash).
        terminate();
        return reply;
    }

    const std::optional<std::string> exit = programExitNotice(reply);
    const bool exited = exit.has_value();
    if (exited) {
        // Answer 1 is Yes and ends gdb too. With any other answer gdb stays up and only the
        // program's views are emptied, so "r" can start the program again.
        if (messageDialog("GDB", *exit + "\n" + caption("exitdebug1"), "QUESTION", "YESNO",
                          iup::CENTERPARENT, iup::CENTERPARENT) == 1) {
            terminate();
            return {};
        }
    }

    // Line ends count as separators too, which drops the one that the command input appends.
    auto w = splitByChars(command, " \t\r\n");
    if (w.empty()) return reply;
    if (!exited)
        dispatch(w, reply);
    else {
        // The program is gone: nothing of it is left to show.
        killCase();
    }
    return reply;
}

// Goes back to the state of a debugger without a started program: gdb and the breakpoint table
// stay, and the open documents lose their debug markers. The stored frame titles are cleared so
// that the pages ask again in the next run.
void CDebugger::killCase()
{
    programRunning = false;
    iup::SetAttributeId(backtraceTree, "DELNODE", 0, "CHILDREN");
    deleteAll(localsTree);
    deleteAll(watchTree);
    registerTable->removeAllRows();
    iup::SetAttribute(disasmText, "VALUE", "");
    localsFrame.clear();
    argsFrame.clear();
    sharedFrame.clear();
    registerFrame.clear();
    disasmFrame.clear();
    forEachDocument(clearCurrentLineMarkers);
}

// Chooses the view update by the command's first word, in lower case, after gdb has carried the
// command out. Typed commands and those sent by buttons therefore have the same effect on the
// views. A command that is not listed here changes none of them.
void CDebugger::dispatch(const std::vector<std::string>& w, const std::string& reply)
{
    const std::string first = lower(w[0]);
    const std::size_t n = w.size();
    if (first == "b" || first == "bre" || first == "break") {
        // A path with blanks is more than one word; it still set a breakpoint.
        if (n >= 2 && reply.size() >= 6) {
            // The row is made from gdb's reply and not from the command, because gdb may place the
            // breakpoint on a later line than the one asked for.
            BreakpointRow row = parseBreakpointReply(reply);
            bpTable->addRow({row.id, row.line, row.path});
            std::string loc = w[1];
            for (std::size_t i = 2; i < n; ++i)
                loc += " " + w[i];
            auto c = loc.rfind(':');
            if (!row.id.empty() && c != std::string::npos) {
                std::string asked = loc.substr(c + 1);
                if (asked != row.line) requestedLines_[row.id] = asked;
            }
            iup::Refresh(bpScrollBox);
        }
    } else if (first == "d" || first == "del" || first == "delete") {
        // Two words are either "delete display", which empties the watch list, or for example
        // "delete 3", which removes the row of breakpoint 3. "delete display 2" has three words
        // and is handled below.
        if (n == 2) {
            if (lower(w[1]) == "display") {
                deleteAll(watchTree);
            } else {
                for (int row = bpTable->getRowCount(); row >= 1; --row) {
                    auto v = bpTable->getRowValues(row);
                    if (!v.empty() && v[0] == w[1]) {
                        bpTable->removeRow(row);
                        requestedLines_.erase(w[1]);
                        break;
                    }
                }
                iup::Refresh(bpScrollBox);
            }
        } else if (n >= 3 && lower(w[1]) == "display") {
            undisplayCase(strip(w[2]), reply);
        }
    } else if (first == "i" || first == "info") {
        if (n >= 2) {
            int sub = findInfoSubcommand(w[1]);
            if (sub == 0 || sub == 1 || sub == 4 || sub == 5)
                registerCase(w, reply);
            else if (sub == 2)
                variablesCase(argsTree, reply);
            else if (sub == 3)
                variablesCase(localsTree, reply);
            else if (sub == 6)
                sharedCase(reply);
        }
    } else if (first == "k" || first == "kill") {
        if (n == 1 && reply != "#_NO_#") killCase();
    } else if (first == "n" || first == "s" || first == "next" || first == "step" ||
               first == "until" || first == "return") {
        if (n == 1) refresh();
        checkSignal(reply);
    } else if (first == "c" || first == "continue") {
        refresh();
        checkSignal(reply);
    } else if (first == "r" || first == "run") {
        // Has to be set before the refresh, because refreshBacktrace and the views do nothing
        // while it is false.
        programRunning = true;
        refreshBacktrace();
        int pos = iup::GetInt(debugTabs, "VALUEPOS");
        if (pos >= 0) debugPageChanged(pos);
        checkSignal(reply);
    } else if (first == "bt" || first == "where" || first == "backtrace") {
        if (programRunning) backtraceCase(reply);
    } else if (first == "up" || first == "down") {
        if (!programRunning || !isExecuting() || n > 2) return;
        int count = n == 1 ? 1 : toInt(w[1], 0);
        int cur = getCurrentFrameIndex();
        if (cur < 1) return;
        // After a stop the last node is current and its callers have lower ids. With three frames
        // and node 3 current, "up 2" leads to node 1, while "down" would lead to node 4, which
        // does not exist, and is ignored. A count that is no number reads as 0 and stays on the
        // same node.
        int target = first == "up" ? cur - count : cur + count;
        if (target < 1 || target >= nodeCount(backtraceTree)) return;
        std::string number = getFrameNumber(target);
        // Selecting by the absolute number leaves the recolouring and refreshing to frameCase, the
        // same way as a double click on the frame.
        if (!number.empty()) sendCommand("select-frame " + number, false);
    } else if (first == "frame" || first == "select-frame") {
        if (programRunning && isExecuting() && n == 2 && nodeCount(backtraceTree) >= 2)
            frameCase(w[1]);
    } else if (first == "display") {
        displayCase(w, reply);
    } else if (first == "undisplay") {
        if (n >= 2) undisplayCase(strip(w[1]), reply);
    }
}

// Each frame is added below the one before it, so the nodes form a chain with the ids 1, 2, 3 and
// so on, and the last becomes the current frame. A reply without lines leaves the old tree
// standing.
void CDebugger::backtraceCase(const std::string& reply)
{
    auto lines = debugReplyLines(reply);
    if (lines.empty()) return;
    iup::SetAttributeId(backtraceTree, "DELNODE", 0, "CHILDREN");
    int ref = 0;
    int last = -1;
    for (const std::string& frame : backtraceFrames(lines)) {
        last = addNode(backtraceTree, "ADD", ref, true, frame);
        iup::SetAttributeId(backtraceTree, "IMAGE", last, iconName("icon_debug_bt1"));
        iup::SetAttributeId(backtraceTree, "IMAGEEXPANDED", last, iconName("icon_debug_bt1"));
        ref = last;
    }
    if (last >= 1) {
        iup::SetAttributeId(backtraceTree, "COLOR", last, kCurrentFrameColor);
        iup::SetAttributeId(backtraceTree, "MARKED", last, "YES");
    }
}

// Moves the current-frame colour to the node with this number, then renews what depends on the
// frame: the visible page, the watch list and the marked source line. If that node is current
// already, nothing is asked again.
void CDebugger::frameCase(const std::string& number)
{
    bool changed = false;
    bool stop = false;
    for (int i = 1; i < nodeCount(backtraceTree); ++i) {
        auto parts = parseFrameTitle(nodeTitle(backtraceTree, i));
        if (!stop && parts.size() == 4 && parts[2] == number) {
            if (iup::GetAttributeId(backtraceTree, "COLOR", i) == kCurrentFrameColor) {
                stop = true;
                break;
            }
            iup::SetAttributeId(backtraceTree, "COLOR", i, kCurrentFrameColor);
            iup::SetAttributeId(backtraceTree, "MARKED", i, "YES");
            changed = true;
            continue;
        }
        iup::SetAttributeId(backtraceTree, "COLOR", i, "0 0 0");
    }
    if (!changed) return;
    int pos = iup::GetInt(debugTabs, "VALUEPOS");
    if (pos >= 0) debugPageChanged(pos);
    sendCommand("display", false);
    showCurrentLine();
}

// ---------------------------------------------------------------------------
// Variable, watch and register views

std::vector<VarObject> CDebugger::parseDisplayReply(const std::string& reply)
{
    if (!programRunning) return {};
    std::vector<VarObject> out = displayVariables(reply);
    // The reply supplies names and values only, so each variable costs one more exchange for its
    // type.
    for (VarObject& v : out)
        v.type = whatis(v.name);
    return out;
}

std::vector<VarObject> CDebugger::parseBraceValue(const std::string& value,
                                                  const std::string& parent)
{
    std::vector<VarObject> out;
    if (!programRunning || value == "?") return out;
    for (auto& e : splitBraceValue(value)) {
        VarObject v;
        if (e.hasEquals) {
            v.name = strip(e.rawName);
            v.value = strip(e.value);
            // A member is asked for through its parent: "x" of "p" as "whatis p.x". Elements with
            // an index, such as "[3]", get no type, which spares one exchange for each element of
            // an array.
            if (e.rawName.find('[') == std::string::npos) v.type = whatis(parent + "." + e.rawName);
        } else {
            v.name = e.rawName;
            v.value = e.value;
        }
        out.push_back(std::move(v));
    }
    return out;
}

// Walks from the node up to its root and puts each name in front: "x = 3" below "1: p = (Foo)
// {...}" gives "p.x", and "[2] = 7" below "a = {...}" gives "a[2]". A display number is cut off.
// An id below 0 means the selected node, and an empty result means that there is no usable node or
// no running program.
std::string CDebugger::getNodeExpression(iup::Ihandle* tree, int id, bool)
{
    if (!programRunning || !tree) return {};
    if (id < 0) id = iup::GetInt(tree, "VALUE");
    if (id < 0 || id >= nodeCount(tree) || nodeDepth(tree, id) < 0) return {};
    std::string acc;
    for (int n = id; n >= 0; n = nodeParent(tree, n)) {
        const std::string t = nodeTitle(tree, n);
        auto eq = findAfterFirst(t, " = ");
        if (eq != std::string::npos) {
            std::string name = t.substr(0, eq);
            auto c = findAfterFirst(t, ": ");
            if (c != std::string::npos && c < eq) name = t.substr(c + 2, eq - c - 2);
            if (!strip(acc).empty())
                acc = name + (startsWith(acc, "[") ? "" : ".") + acc;
            else
                acc = name;
        }
        if (nodeDepth(tree, n) <= 0) break;
    }
    // With the star kept, member x of "*p" would become "*p.x", which is what x points to and not
    // x itself. Callers that want the dereferenced value put the star back.
    std::size_t i = 0;
    while (i < acc.size() && acc[i] == '*')
        ++i;
    while (i < acc.size() && acc[i] == '&')
        ++i;
    acc = acc.substr(i);
    if (endsWith(acc, ".")) acc.pop_back();
    return acc;
}

std::string CDebugger::getDisplayNumber(int id)
{
    // A tree without a selection gives an id below 0; the empty text then makes the callers send
    // nothing.
    return id < 0 ? std::string() : displayNumberOf(nodeTitle(watchTree, id));
}

void CDebugger::resetNodeColors(iup::Ihandle* tree)
{
    for (int i = 0; i < nodeCount(tree); ++i)
        if (iup::GetAttributeId(tree, "COLOR", i) != kChangedColor)
            iup::SetAttributeId(tree, "COLOR", i, dlgFore());
}

// Brings the siblings from firstId on into line with the list, position by position, so that open
// branches stay open and changes can be marked. The first loop updates or replaces nodes, the
// second appends entries that have none, and the third deletes nodes left over. Nodes and list
// have to be in the same order. An empty list changes nothing: clearing the tree is the caller's
// task.
void CDebugger::parseValueTree(const std::vector<VarObject>& list, iup::Ihandle* tree, int firstId)
{
    if (!programRunning || list.empty() || !tree) return;
    int id = firstId < nodeCount(tree) ? firstId : -1;
    int last = -1;
    std::size_t i = 0;
    for (; i < list.size() && id >= 0; ++i) {
        const VarObject& e = list[i];
        std::string prefix, name = e.name;
        auto c = findAfterFirst(name, ": ");
        if (c != std::string::npos) {
            prefix = name.substr(0, c + 2);
            name = name.substr(c + 2);
        }
        // The title is read back into name, type and value: the tree itself is the memory of the
        // previous stop.
        const VarObject old = parseVarLine(nodeTitle(tree, id));
        const std::string title = prefix + variableTitle({e.type, name, e.value});
        const std::string font =
            tree == watchTree && !prefix.empty() ? boldFont(debugFont()) : debugFont();
        // Only the same name and type make it the same variable, which keeps its children and can
        // be marked as changed. Anything else is replaced by a fresh node without a mark.
        if (old.name == name && old.type == e.type) {
            iup::SetAttributeId(tree, "TITLE", id, title);
            iup::SetAttributeId(tree, "COLOR", id,
                                old.value != e.value ? kChangedColor : dlgFore());
            iup::SetAttributeId(tree, "TITLEFONT", id, font);
        } else {
            // The new node goes after the old one's subtree; once the old
            // one is deleted it stands at id.
            int added = addNode(tree, "INSERT", id, e.value == "{...}", title);
            iup::SetAttributeId(tree, "TITLEFONT", added, font);
            deleteNode(tree, id);
        }
        // Only a branch that shows members has children to update; a fresh
        // one shows none yet.
        if (isBranch(tree, id) && iup::GetAttributeId(tree, "STATE", id) == "EXPANDED" &&
            iup::GetIntId(tree, "CHILDCOUNT", id) > 0) {
            std::string expr = getNodeExpression(tree, id);
            if (startsWith(e.name, "*")) expr = "*" + expr;
            // The members are fetched with a single print and compared with the children, the
            // first of which stands at id + 1. This can add or remove nodes and so move the later
            // siblings, which is why nodeNext is asked only afterwards.
            auto members = parseBraceValue(print(expr), expr);
            if (!members.empty()) parseValueTree(members, tree, id + 1);
        }
        last = id;
        id = nodeNext(tree, id);
    }
    // Entries without a node yet, such as a variable that has come into scope since the last stop.
    // last is -1 only if there was no node to start from; the first entry then opens the tree.
    for (; i < list.size(); ++i) {
        const VarObject& e = list[i];
        int added = last >= 0 ? addNode(tree, "INSERT", last, e.value == "{...}", variableTitle(e))
                              : addNode(tree, "ADD", -1, e.value == "{...}", variableTitle(e));
        iup::SetAttributeId(tree, "TITLEFONT", added, debugFont());
        last = added;
    }
    while (id >= 0) {
        // Both numbers are read before the deletion, which moves the later ids down. Node 5 with
        // two nodes below it has size 3 and its sibling at 8; once it is deleted, that sibling
        // stands at 8 - 3 = 5.
        int next = nodeNext(tree, id);
        int size = subtreeSize(tree, id);
        deleteNode(tree, id);
        id = next >= 0 ? next - size : -1;
    }
}

void CDebugger::fillTree(iup::Ihandle* tree, const std::vector<VarObject>& list, bool bold)
{
    // New nodes follow the existing ones: gdb lists its displays oldest
    // first, and the next update matches the nodes in that order.
    int last = -1;
    // Follows the siblings of node 0 instead of taking the highest id, which could be a member
    // inside an open branch.
    for (int id = nodeCount(tree) > 0 ? 0 : -1; id >= 0; id = nodeNext(tree, id))
        last = id;
    const std::string font = bold ? boldFont(debugFont()) : debugFont();
    for (auto& e : list) {
        bool branch = e.value == "{...}";
        last = last < 0 ? addNode(tree, "ADD", -1, branch, variableTitle(e))
                        : addNode(tree, "INSERT", last, branch, variableTitle(e));
        iup::SetAttributeId(tree, "TITLEFONT", last, font);
    }
}

// "info reg" has two words and replaces the whole table, marking the registers whose value
// changed. With a register named there are three, and only that register's row is rewritten, with
// its id kept. A reply without lines empties the table.
void CDebugger::registerCase(const std::vector<std::string>& w, const std::string& reply)
{
    if (!programRunning) return;
    auto lines = answerLines(reply);
    if (lines.empty()) {
        registerTable->removeAllRows();
        return;
    }
    std::string name, value, natural;
    if (w.size() == 2) {
        // The old values are kept by position: table row 1 goes to old[0]. The comparison below
        // therefore relies on gdb listing the registers in the same order each time.
        std::vector<std::string> old;
        for (int r = 1; r <= registerTable->getRowCount(); ++r) {
            auto v = registerTable->getRowValues(r);
            old.push_back(v.size() > 2 ? v[2] : std::string());
        }
        registerTable->removeAllRows();
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (!parseRegisterLine(lines[i], name, value, natural)) continue;
            registerTable->addRow({std::to_string(i), name, value, natural});
            if (!old.empty() && i < old.size() && old[i] != value)
                registerTable->setRowImage("icon_debug_change", registerTable->getRowCount(), 4);
        }
        iup::Refresh(registerScrollBox);
    } else if (w.size() == 3 && lines.size() == 1) {
        // gdb 13 separates the columns by blanks: the same rule as a full read.
        if (!parseRegisterLine(lines[0], name, value, natural)) return;
        for (int r = registerTable->getRowCount(); r >= 1; --r) {
            auto v = registerTable->getRowValues(r);
            if (v.size() > 1 && v[1] == name) {
                registerTable->setRow({v[0], name, value, natural}, r, true);
                return;
            }
        }
    }
}

// Existing nodes are compared with the new list so that changes show; an empty tree is simply
// filled, and nothing is marked. An empty list means that the frame has no such variables, so the
// tree is emptied.
void CDebugger::variablesCase(iup::Ihandle* tree, const std::string& reply)
{
    if (!programRunning) return;
    auto list = parseDisplayReply(reply);
    if (list.empty())
        deleteAll(tree);
    else if (nodeCount(tree) > 0)
        parseValueTree(list, tree, 0);
    else
        fillTree(tree, list, false);
}

// Builds two levels, source files with their variables below. The tree is made anew on each call,
// so open branches close and no change is marked. Each variable costs a print of its own. At
// kSharedVariableLimit the method returns, and the files after that point do not appear.
void CDebugger::sharedCase(const std::string& reply)
{
    if (!programRunning) return;
    deleteAll(sharedTree);
    // Only the program's own files: the system's libraries bring thousands
    // of declarations, each a separate exchange.
    std::vector<std::string> roots;
    if (debugThread && !debugThread->workDir.empty()) roots.push_back(debugThread->workDir);
    for (auto& [key, p] : projectTable)
        roots.push_back(key);
    auto ownFile = [&](const std::string& path) {
        // The slash at the end of the root keeps "/work/app2/a.d" from passing as a file of
        // "/work/app".
        for (auto& r : roots)
            if (startsWith(path, r.back() == '/' ? r : r + "/")) return true;
        return false;
    };
    int fileNode = -1, declared = 0;
    for (const VariablesFile& file : parseVariablesReply(reply)) {
        if (!ownFile(strip(file.title))) continue;
        // The first file opens the tree; each later one becomes a sibling behind the previous file
        // and its variables.
        fileNode = fileNode < 0 ? addNode(sharedTree, "ADD", -1, true, file.title)
                                : addNode(sharedTree, "INSERT", fileNode, true, file.title);
        iup::SetAttributeId(sharedTree, "IMAGE", fileNode, "icon_txt");
        iup::SetAttributeId(sharedTree, "IMAGEEXPANDED", fileNode, "icon_txt");
        int declNode = -1;
        for (const DeclaredVariable& v : file.variables) {
            if (declared >= kSharedVariableLimit) return;
            std::string value = print(v.name);
            // A value in braces is shown as a branch with "{...}" and no children. Its members are
            // fetched when the node is double-clicked.
            bool branch = startsWith(value, "{");
            std::string title =
                branch ? v.name + " = (" + v.type + ") {...}" : v.name + " = " + value;
            declNode = declNode < 0 ? addNode(sharedTree, "ADD", fileNode, branch, title)
                                    : addNode(sharedTree, "INSERT", declNode, branch, title);
            iup::SetAttributeId(sharedTree, "TITLEFONT", declNode, debugFont());
            // The file node's id is unchanged: everything added lies below it.
            ++declared;
        }
    }
}

// "display x" answers with the new entry, which is appended. A bare "display" answers with the
// whole list, which is compared with the existing nodes or fills an empty tree. An empty list
// clears the tree only while the program runs, because without one parseDisplayReply returns
// nothing, whatever gdb said.
void CDebugger::displayCase(const std::vector<std::string>& w, const std::string& reply)
{
    if (w.size() >= 2) {
        auto list = parseDisplayReply(reply);
        fillTree(watchTree, list, true);
        return;
    }
    auto list = parseDisplayReply(reply);
    if (list.empty()) {
        if (programRunning) deleteAll(watchTree);
    } else if (nodeCount(watchTree) > 0) {
        parseValueTree(list, watchTree, 0);
    } else {
        fillTree(watchTree, list, true);
    }
}

void CDebugger::undisplayCase(const std::string& number, const std::string& reply)
{
    if (!programRunning || number.empty()) return;
    // Success answers with the prompt alone; anything more is a refusal.
    if (!answerLines(reply).empty()) return;
    // Goes from the end because a deletion takes the node's subtree and moves only higher ids;
    // those still to be visited remain valid.
    for (int i = nodeCount(watchTree) - 1; i >= 0; --i)
        if (getDisplayNumber(i) == number) deleteNode(watchTree, i);
}

// Takes two exchanges: "info line" turns the frame's line into a start and an end address, and
// "disassemble /m" lists that range with its source lines mixed in. If either gives nothing
// usable, the previous text stays.
void CDebugger::showDisassembly()
{
    if (!programRunning || !isExecuting()) return;
    auto parts = parseFrameTitle("");
    if (parts.size() != 4) return;
    const auto addresses = parseInfoLine(sendCommand("info line " + parts[1], false));
    if (!addresses) return;
    std::string dis =
        sendCommand("disassemble /m " + addresses->start + "," + addresses->end, false);
    if (dis.size() < 6) return;
    iup::SetAttribute(disasmText, "VALUE", addresses->text + "\n\n" + withoutPrompt(dis));
    iup::SetAttribute(disasmText, "CARETPOS", "0");
    // The source line and the first instruction line stand out.
    auto* edit = qobject_cast<QPlainTextEdit*>(iup::widgetOf(disasmText));
    if (!edit) return;
    auto color = [](const std::string& rgb) {
        int r = 0, g = 0, bl = 0;
        std::sscanf(rgb.c_str(), "%d %d %d", &r, &g, &bl);
        return QColor(r, g, bl);
    };
    QTextCursor all(edit->document());
    all.select(QTextCursor::Document);
    QTextCharFormat base;
    base.setForeground(color(settings.colorSettings.txtFore));
    // Merging changes only the properties that are set, so the base colour goes over the whole
    // text first and the two special lines are painted on top of it.
    all.mergeCharFormat(base);
    // n counts from 1 while Qt's blocks count from 0. A number past the end gives an invalid block
    // and is skipped, so a short listing does no harm.
    auto line = [&](int n, const char* rgb, bool underline) {
        QTextBlock block = edit->document()->findBlockByNumber(n - 1);
        if (!block.isValid()) return;
        QTextCursor c(block);
        c.select(QTextCursor::LineUnderCursor);
        QTextCharFormat f;
        f.setForeground(color(rgb));
        f.setFontWeight(QFont::DemiBold);
        if (underline) f.setFontUnderline(true);
        c.mergeCharFormat(f);
    };
    line(1, "99 37 35", true);
    line(4, "45 117 27", false);
}

// Asks gdb only if the page was last filled for another frame title, so switching between tabs
// costs no exchange. refreshBacktrace clears the stored titles at each stop, which forces a new
// query. Without a current frame the title is empty and equal to a cleared one, so nothing is
// sent.
void CDebugger::variablePageChanged(int pos)
{
    const std::string title = getCurrentFrameTitle(true);
    struct Page
    {
        std::string* frame;
        const char* command;
    };
    const Page pages[] = {
        {&localsFrame, "info locals"}, {&argsFrame, "info args"}, {&sharedFrame, "info variables"}};
    if (pos < 0 || pos > 2) return;
    if (title == *pages[pos].frame) return;
    *pages[pos].frame = title;
    sendCommand(pages[pos].command, false);
}

// Page 0 needs no query, because the breakpoint table follows the breakpoint commands. The other
// pages are filled when they are shown or refreshed, and only if the frame's title differs from
// the stored one.
void CDebugger::debugPageChanged(int pos)
{
    const std::string title = getCurrentFrameTitle(true);
    if (pos == 1) {
        variablePageChanged(iup::GetInt(variableTabs, "VALUEPOS"));
    } else if (pos == 2) {
        if (title != registerFrame) {
            registerFrame = title;
            sendCommand("info reg", false);
        }
    } else if (pos == 3) {
        if (title != disasmFrame) {
            disasmFrame = title;
            showDisassembly();
        }
    }
}

// ---------------------------------------------------------------------------
// View actions

namespace {

iup::Ihandle* visibleVariableTree()
{
    if (!debugPanel) return nullptr;
    switch (iup::GetInt(debugPanel->variableTabs, "VALUEPOS")) {
    case 1:
        return debugPanel->argsTree;
    case 2:
        return debugPanel->sharedTree;
    default:
        return debugPanel->localsTree;
    }
}

// getNodeExpression drops a leading star, so a title such as "*p = 5" gets it back here and is
// asked for as "*p". The callers have to make sure that debugPanel exists.
std::string selectedExpression(iup::Ihandle* tree)
{
    int id = iup::GetInt(tree, "VALUE");
    std::string expr = debugPanel->getNodeExpression(tree, id);
    if (!expr.empty() && startsWith(nodeTitle(tree, id), "*")) expr = "*" + expr;
    return expr;
}

bool running()
{
    return debugPanel && debugPanel->isRunning();
}

} // namespace

// Shows the input dialog at the mouse and returns its text. The callers stop without sending
// anything when that is "#_close_#".
std::string askDebugValue(const std::string& title, const std::string& label, int width)
{
    CVarDlg dlg(width, title, label);
    return dlg.show(iup::MOUSEPOS, iup::MOUSEPOS);
}

int CDebugger_btnAddWatch_cb(iup::Ihandle*)
{
    if (!running()) return iup::DEFAULT;
    std::string answer = askDebugValue("Add Display Variable...", "Var Name:", 260);
    if (answer == "#_close_#") return iup::DEFAULT;
    // D names are case-sensitive: the expression goes as typed.
    answer = strip(answer);
    if (!answer.empty()) debugPanel->sendCommand("display " + answer, false);
    return iup::DEFAULT;
}

// The node is not deleted here: undisplayCase does that once gdb has accepted the command, so a
// refusal leaves the list as it is.
int CDebugger_btnRemoveWatch_cb(iup::Ihandle*)
{
    if (!debugPanel) return iup::DEFAULT;
    std::string n =
        strip(debugPanel->getDisplayNumber(iup::GetInt(debugPanel->watchTree, "VALUE")));
    if (!n.empty()) debugPanel->sendCommand("delete display " + n, false);
    return iup::DEFAULT;
}

int CDebugger_btnRemoveAllWatch_cb(iup::Ihandle*)
{
    if (debugPanel) debugPanel->sendCommand("delete display", false);
    return iup::DEFAULT;
}

// The tree is emptied first, so the reply fills it afresh instead of being compared with it: open
// branches close and no value is marked as changed.
int CDebugger_btnRefreshWatch_cb(iup::Ihandle*)
{
    if (!running()) return iup::DEFAULT;
    deleteAll(debugPanel->watchTree);
    debugPanel->sendCommand("display", false);
    return iup::DEFAULT;
}

int CDebugger_btnAddToWatch_cb(iup::Ihandle*)
{
    if (!running()) return iup::DEFAULT;
    std::string expr = selectedExpression(visibleVariableTree());
    if (!expr.empty()) debugPanel->sendCommand("display " + expr, false);
    return iup::DEFAULT;
}

// Sends the query itself, since variablePageChanged would do nothing while the frame's title is
// the same. Emptying the tree first means that no value is marked as changed.
int CDebugger_btnRefreshVariables_cb(iup::Ihandle*)
{
    if (!running()) return iup::DEFAULT;
    switch (iup::GetInt(debugPanel->variableTabs, "VALUEPOS")) {
    case 0:
        deleteAll(debugPanel->localsTree);
        debugPanel->sendCommand("info locals", false);
        break;
    case 1:
        deleteAll(debugPanel->argsTree);
        debugPanel->sendCommand("info args", false);
        break;
    case 2:
        deleteAll(debugPanel->sharedTree);
        debugPanel->sendCommand("info variables", false);
        break;
    default:
        break;
    }
    return iup::DEFAULT;
}

// On a branch it loads the members once; if there are children already, DEFAULT leaves the click
// to the tree. On a leaf it asks for a new value, sends it with "set var" and rewrites the title
// here, because dispatch has no case for that command. In the watch tree it works only while the
// program runs.
int debuggerTreeDoubleClick(iup::Ihandle* tree, int id)
{
    if (!debugPanel || id < 0 || id >= nodeCount(tree)) return iup::DEFAULT;
    const bool watch = tree == debugPanel->watchTree;
    if (watch && !debugPanel->isRunning()) return iup::DEFAULT;
    const std::string title = nodeTitle(tree, id);
    if (isBranch(tree, id)) {
        if (iup::GetIntId(tree, "CHILDCOUNT", id) > 0) return iup::DEFAULT;
        std::string expr = debugPanel->getNodeExpression(tree, id);
        // In the watch tree a star stands behind the display number, as in "1: *p = (Foo) {...}",
        // so the number has to be skipped before the test.
        if (startsWith(watch ? valueAfterColon(title) : title, "*")) expr = "*" + expr;
        auto members = debugPanel->parseBraceValue(debugPanel->print(expr), expr);
        int last = -1;
        for (auto& m : members) {
            bool branch = m.value == "{...}";
            last = last < 0 ? addNode(tree, "ADD", id, branch, variableTitle(m))
                            : addNode(tree, "INSERT", last, branch, variableTitle(m));
            iup::SetAttributeId(tree, "TITLEFONT", last, debugFont());
        }
        return iup::IGNORE;
    }
    std::string prefix, rest = title;
    // The number has to survive the edit, because getDisplayNumber reads it from the title: "2: n
    // = (int) 5" is split into "2: " and "n = (int) 5".
    if (watch && !title.empty() && std::isdigit(static_cast<unsigned char>(title[0]))) {
        auto c = findAfterFirst(title, ": ");
        if (c != std::string::npos) {
            prefix = title.substr(0, c + 2);
            rest = title.substr(c + 2);
        }
    }
    std::string expr = debugPanel->getNodeExpression(tree, id);
    if (expr.empty()) return iup::IGNORE;
    if (startsWith(rest, "*")) expr = "*" + expr;
    std::string answer = askDebugValue("Evaluate " + expr, "Value = ", 360);
    if (answer == "#_close_#") return iup::IGNORE;
    debugPanel->sendCommand("set var " + expr + " = " + answer, false);
    // Replaces only the value: "n = (int) 5" with the answer 8 becomes "n = (int) 8". A title
    // without a type keeps everything up to and including " = ".
    auto close = rest.find(") ");
    if (close != std::string::npos) {
        iup::SetAttributeId(tree, "TITLE", id, prefix + rest.substr(0, close + 2) + answer);
    } else if (auto eq = rest.find(" = "); eq != std::string::npos) {
        iup::SetAttributeId(tree, "TITLE", id, prefix + rest.substr(0, eq + 3) + answer);
    }
    return iup::IGNORE;
}

int debuggerTreeContextMenu(iup::Ihandle* tree, int id)
{
    if (!debugPanel || id < 0 || id >= nodeCount(tree)) return iup::DEFAULT;
    // The node under the mouse has to be selected first, because the menu's callbacks work on the
    // tree's selected node and not on an id of their own.
    iup::SetAttributeId(tree, "MARKED", id, "YES");
    iup::SetInt(tree, "VALUE", id);
    const std::string title = nodeTitle(tree, id);
    if (title.find('=') == std::string::npos) return iup::DEFAULT;
    const bool watch = tree == debugPanel->watchTree;
    const char* kind = watch ? "WATCHLIST" : "VARIABLES";
    iup::Ihandle* value = iup::Item(caption("showvalue").c_str());
    // The name carries the kind of tree and the mode, from which CDebugger_showValue_cb learns
    // what to do; one callback thus serves all four combinations.
    iup::SetAttribute(value, "NAME", std::string(kind) + "_VALUE");
    iup::SetAttribute(value, "IMAGE", "icon_debug_star");
    iup::SetCallback(value, "ACTION", CDebugger_showValue_cb);
    iup::Ihandle* address = iup::Item(caption("showaddress").c_str());
    iup::SetAttribute(address, "NAME", std::string(kind) + "_ADDRESS");
    iup::SetAttribute(address, "IMAGE", "icon_debug_at");
    iup::SetCallback(address, "ACTION", CDebugger_showValue_cb);
    bool valueOn = true, addressOn = true, addOn = true;
    std::string text = title;
    iup::Ihandle* add = nullptr;
    if (watch) {
        // A node with a number is a display already, so adding it is switched off. A member below
        // it has no number and can be added by itself.
        if (std::isdigit(static_cast<unsigned char>(title[0]))) {
            addOn = false;
            text = valueAfterColon(title);
        }
        if (startsWith(text, "&")) addressOn = false;
    }
    // A star before the last bracket means a pointer: for "p = (int*) 0x10" the value can be
    // followed and the address item is off. For "n = (int) 5" it is the other way round. A title
    // without a bracket leaves both on.
    auto close = text.rfind(')');
    if (close != std::string::npos && close > 0) {
        if (text[close - 1] == '*')
            addressOn = false;
        else
            valueOn = false;
    }
    iup::Ihandle* menu = nullptr;
    if (watch) {
        add = iup::Item(caption("addtowatch").c_str());
        iup::SetAttribute(add, "IMAGE", "icon_debug_add");
        iup::SetCallback(add, "ACTION", CDebugger_addToWatch_cb);
        if (!valueOn && !addressOn && !addOn) {
            // No menu has taken the items over yet, so each has to be destroyed here. On the
            // normal path they go with the menu.
            for (auto* i : {value, address, add})
                iup::Destroy(i);
            return iup::DEFAULT;
        }
        menu = iup::Menu({value, address, iup::Separator(), add});
        if (!addOn) iup::SetAttribute(add, "ACTIVE", "NO");
    } else {
        menu = iup::Menu({value, address});
    }
    if (!valueOn) iup::SetAttribute(value, "ACTIVE", "NO");
    if (!addressOn) iup::SetAttribute(address, "ACTIVE", "NO");
    iup::Popup(menu, iup::MOUSEPOS, iup::MOUSEPOS);
    iup::Destroy(menu);
    return iup::DEFAULT;
}

// Evaluates what the selected node points to, or its address, and inserts the result as a new node
// behind it. In value mode "p" is asked for as "*p", and in address mode "n" as "&n". A pointer in
// address mode is printed as it is, since its value is an address already. A result of "?" adds
// nothing.
int CDebugger_showValue_cb(iup::Ihandle* item)
{
    if (!debugPanel) return iup::DEFAULT;
    const std::string name = iup::GetAttribute(item, "NAME");
    const bool variables = name.find("VARIABLES") != std::string::npos;
    const bool addressMode = name.find("ADDRESS") != std::string::npos;
    iup::Ihandle* tree = variables ? visibleVariableTree() : debugPanel->watchTree;
    int id = iup::GetInt(tree, "VALUE");
    if (id < 0 || id >= nodeCount(tree)) return iup::DEFAULT;
    std::string text = nodeTitle(tree, id);
    auto lastClose = text.rfind(") ");
    const bool pointer =
        lastClose != std::string::npos && lastClose > 0 && text[lastClose - 1] == '*';
    if (findAfterFirst(text, " = ") != std::string::npos &&
        findAfterFirst(text, ": ") != std::string::npos)
        text = text.substr(findAfterFirst(text, ": ") + 2);
    std::string expr = debugPanel->getNodeExpression(tree, id);
    if (expr.empty()) return iup::DEFAULT;
    if (addressMode) {
        if (!startsWith(text, "&") && !startsWith(text, "*") && !pointer) expr = "&" + expr;
    } else if (!startsWith(text, "*") && !startsWith(text, "&")) {
        expr = "*" + expr;
    }
    std::string value = debugPanel->print(expr);
    if (value == "?") return iup::DEFAULT;
    // Members are left out of the title; "{...}" makes the node a branch that a double click can
    // fill.
    if (auto b = value.find('{'); b != std::string::npos) value = value.substr(0, b) + "{...}";
    if (value.find(") ") == std::string::npos) {
        // A printed pointer brings its type along, as in "(int *) 0x10". A plain 5 does not, and
        // becomes "(int) 5".
        std::string type = debugPanel->whatis(expr);
        if (type != "?") value = "(" + type + ") " + value;
    }
    int added =
        addNode(tree, "INSERT", id, value.find("{...}") != std::string::npos, expr + " = " + value);
    iup::SetAttributeId(tree, "COLOR", added, kCurrentFrameColor);
    iup::SetAttributeId(tree, "TITLEFONT", added, debugFont());
    // On Yes the inserted node is exchanged for a real display: displayCase adds a numbered node,
    // which the following stops keep up to date.
    if (!variables && messageDialog("GDB", caption("addtowatch") + "?", "QUESTION", "YESNO",
                                    iup::MOUSEPOS, iup::MOUSEPOS) == 1) {
        deleteNode(tree, added);
        debugPanel->sendCommand("display " + expr, false);
    }
    return iup::DEFAULT;
}

int CDebugger_addToWatch_cb(iup::Ihandle*)
{
    if (!debugPanel) return iup::DEFAULT;
    std::string expr = selectedExpression(debugPanel->watchTree);
    if (!expr.empty()) debugPanel->sendCommand("display " + expr, false);
    return iup::DEFAULT;
}

// Sets the register and then reads it back. The reply to the second command goes through
// registerCase, so the row shows the value gdb reports and not the text that was typed.
int CDebugger_registerTable_cb(iup::Ihandle*, int row, const char*)
{
    if (!debugPanel) return iup::DEFAULT;
    auto v = debugPanel->registerTable->getRowValues(row);
    if (v.size() != 4) return iup::DEFAULT;
    std::string answer = askDebugValue("Evaluate " + v[1], "Value = ", 360);
    if (answer == "#_close_#") return iup::IGNORE;
    debugPanel->sendCommand("set $" + v[1] + "=" + answer, false);
    debugPanel->sendCommand("info registers " + v[1], false);
    return iup::IGNORE;
}

// Returns a line for display and passes type and value back separately. A value of 5 with type int
// gives "n = (int) 5"; "(int *) 0x10" already has its type, so the line is "p = (int *) 0x10" and
// value is cut to "0x10". If gdb cannot print the expression either way, all three are empty.
std::string CDebugger::evaluate(const std::string& expression, const std::string& context,
                                std::string& type, std::string& value)
{
    std::string contextName = context;
    if (auto eq = findAfterFirst(context, "="); eq != std::string::npos)
        contextName = strip(context.substr(0, eq));
    std::string prefix;
    value = print(expression);
    if (value == "?") {
        // D's own word for the object.
        value = print("this." + expression);
        // Needed again for whatis below; the name in the result stays without it.
        prefix = "this.";
        if (value == "?") {
            type.clear();
            value.clear();
            return {};
        }
    }
    type = whatis(prefix + expression);
    std::string name = contextName;
    // A context name with a dot is shown as it is. Otherwise the last member of the expression is
    // the name, so "a.b.c" is shown as "c".
    if (contextName.find('.') == std::string::npos) {
        auto dot = expression.rfind('.');
        name = dot != std::string::npos && dot > 0 ? expression.substr(dot + 1) : expression;
    }
    std::string result;
    // Tested before the search for a bracket, because the members between the braces may contain
    // brackets that would be taken for the end of the type.
    if (startsWith(value, "{")) {
        result = name + " = (" + type + ") " + value;
    } else if (auto close = value.rfind(')'); close != std::string::npos) {
        result = name + " = " + value;
        value = strip(value.substr(close + 1));
    } else {
        result = name + " = (" + type + ") " + value;
    }
    return strip(result);
}

// ---------------------------------------------------------------------------
// Command input and run buttons

int CDebugger_commandInput_cb(iup::Ihandle* ih, int key, const char* newText)
{
    // A line end that landed in the text also counts as Enter.
    const bool lineEnd = key == 0 && newText && std::strchr(newText, '\n');
    if (key != 10 && key != 13 && !lineEnd) return iup::DEFAULT;
    if (!debugPanel) return iup::IGNORE;
    std::string line;
    for (char c : strip(newText ? newText : ""))
        if (c != '\n' && c != '\r') line += c;
    // An empty line leaves the last command in place, so Enter alone repeats it, as at gdb's own
    // prompt.
    if (!line.empty()) lastDebugCommand = line;
    // Quitting does not go through gdb: terminate() ends the session and empties the views, the
    // input line included.
    if (lastDebugCommand == "quit" || lastDebugCommand == "q") {
        debugPanel->terminate();
        return iup::IGNORE;
    }
    if (!lastDebugCommand.empty()) debugPanel->sendCommand(lastDebugCommand + "\n", true);
    iup::SetAttribute(ih, "VALUE", "");
    // A command may have opened a source file, so the focus is put back here and the next command
    // can be typed at once.
    iup::SetFocus(ih);
    return iup::IGNORE;
}

int CDebugger_btnClear_cb(iup::Ihandle*)
{
    if (!debugPanel || !debugPanel->isExecuting()) return iup::DEFAULT;
    // The caret position set below is the length of this prompt; the two have to be changed
    // together.
    iup::SetAttribute(debugPanel->console, "VALUE", "(gdb)");
    // The next command goes after the new prompt, not past the old end.
    debugPanel->debugThread->consoleCaret = 5;
    return iup::DEFAULT;
}

// Acts when the button is released. The left button continues a started program or starts it. The
// right button works only before the start and asks for arguments, which replace in gdb those that
// runDebug set; an empty answer starts nothing.
int CDebugger_btnResume_cb(iup::Ihandle*, int button, int pressed, int, int, const char*)
{
    if (pressed || !debugPanel || !debugPanel->isExecuting()) return iup::DEFAULT;
    if (button == iup::BUTTON1) {
        debugPanel->sendCommand(debugPanel->isRunning() ? "continue" : "r", true);
    } else if (button == iup::BUTTON3 && !debugPanel->isRunning()) {
        CSingleTextDialog dlg(300, -1, "Args To Debugger Run", "Args:", "", "", false,
                              "KESTRUNE_MAIN_DIALOG");
        std::string args = dlg.show(iup::MOUSEPOS, iup::MOUSEPOS);
        if (!args.empty()) debugPanel->sendCommand("r " + args, true);
    }
    return iup::DEFAULT;
}

namespace {
// Stop has two effects: while a reply is awaited it interrupts the program, and once the program
// has stopped it kills it. The other commands are sent only if gdb is up and the program has been
// started.
int stepButton(const char* command)
{
    if (!debugPanel || !debugPanel->debugThread) return iup::DEFAULT;
    // Stop while the program runs (the panel waits for its prompt).
    if (std::string_view(command) == "kill" && debugPanel->debugThread->busy()) {
        // sendCommand would return at once here because an exchange is in progress, so the
        // interrupt goes past it straight to debugThread.
        debugPanel->debugThread->interrupt();
        return iup::DEFAULT;
    }
    if (debugPanel->isExecuting() && debugPanel->isRunning())
        debugPanel->sendCommand(command, true);
    return iup::DEFAULT;
}
} // namespace

int CDebugger_btnStop_cb(iup::Ihandle*)
{
    return stepButton("kill");
}
int CDebugger_btnStep_cb(iup::Ihandle*)
{
    return stepButton("step");
}
int CDebugger_btnNext_cb(iup::Ihandle*)
{
    return stepButton("next");
}
int CDebugger_btnReturn_cb(iup::Ihandle*)
{
    return stepButton("return");
}
int CDebugger_btnUntil_cb(iup::Ihandle*)
{
    return stepButton("until");
}
int CDebugger_btnTerminate_cb(iup::Ihandle*)
{
    if (debugPanel) debugPanel->terminate();
    return iup::DEFAULT;
}

// Opens the source at the breakpoint's line, taken from the second and third columns. A line that
// is no number reads as -1 and opens nothing.
int CDebugger_breakpointTable_cb(iup::Ihandle*, int row, const char*)
{
    if (!debugPanel) return iup::DEFAULT;
    auto v = debugPanel->bpTable->getRowValues(row);
    if (v.size() < 3) return iup::DEFAULT;
    int line = toInt(v[1], -1);
    if (line >= 0) openFile(v[2], line);
    return iup::DEFAULT;
}
