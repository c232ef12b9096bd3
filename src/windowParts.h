// The main window's shared handles and panels, declared in the core: every subsystem reads
// them and links nothing above it. A panel's class lives with its own module; a lower
// library holds it by pointer only, or through upcalls.h.
//
// GUI-thread state: createLayout, createMenu and start-up set them, destroyLayout and the
// end of main release them (the elements themselves go with mainDialog), unless marked
// process-wide.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace iup {
class Ihandle;
}
class CASTnode;
class CScintilla;
class CDebugger;
class CSearchExpander;

// The owner of a panel whose class the core does not know. The module that makes the panel
// hands it over as a std::unique_ptr and the way to delete it comes along, so the core
// destroys it without seeing its class; used like that std::unique_ptr. Where the panel's
// class holds more than the others may use, face() is what they ask of it.
template <class T, class Face = T> class PanelOwner
{
public:
    PanelOwner() = default;
    PanelOwner(const PanelOwner&) = delete;
    PanelOwner& operator=(const PanelOwner&) = delete;
    ~PanelOwner() { reset(); }

    template <class U> PanelOwner& operator=(std::unique_ptr<U> panel)
    {
        reset();
        panel_ = panel.release();
        face_ = panel_;
        delete_ = [](T* p) { delete static_cast<U*>(p); };
        return *this;
    }
    PanelOwner& operator=(std::nullptr_t)
    {
        reset();
        return *this;
    }
    // Like std::unique_ptr, the owner is empty before the panel goes.
    void reset()
    {
        face_ = nullptr;
        if (T* p = std::exchange(panel_, nullptr)) delete_(p);
    }

    T* get() const { return panel_; }
    Face* face() const { return face_; }
    T* operator->() const { return panel_; }
    T& operator*() const { return *panel_; }
    explicit operator bool() const { return panel_ != nullptr; }
    friend bool operator==(const PanelOwner& owner, std::nullptr_t) { return !owner.panel_; }

private:
    T* panel_ = nullptr;
    Face* face_ = nullptr;
    void (*delete_)(T*) = nullptr;
};

// What the other subsystems ask of the tool bar, the status bar, the output and search panes
// and the project tree; the panels' own headers hold their classes.
class ToolBarPanel
{
public:
    virtual ~ToolBarPanel() = default;
    virtual iup::Ihandle* getLayoutHandle() = 0;
    virtual iup::Ihandle* getListHandle() = 0;
    virtual iup::Ihandle* getGuiButtonHandle() = 0;
    virtual iup::Ihandle* getBitButtonHandle() = 0;
    virtual bool checkGuiButtonStatus() = 0;
    virtual void showList(bool show) = 0;
    virtual void changeColor() = 0;
    virtual void changeIcons() = 0;
    virtual iup::Ihandle* button(std::string_view name) const = 0;
};

class StatusBarPanel
{
public:
    virtual ~StatusBarPanel() = default;
    virtual iup::Ihandle* getLayoutHandle() = 0;
    virtual void setSavedTrigger(int32_t count) = 0;
    virtual int32_t getSavedTrigger() = 0;
    virtual void resizePrjName(int width) = 0;
    virtual void setPrjName(const std::string& text, bool fromTree) = 0;
    virtual void setLineCol(const std::string& text) = 0;
    virtual void setInsOvr(const std::string& text) = 0;
    virtual void setEol(const std::string& text) = 0;
    virtual void setEncoding(const std::string& text) = 0;
    virtual void setCustomOption(const std::string& name) = 0;
    virtual void setCodecompleteIcon(bool on) = 0;
    virtual void setMessage(const std::string& text) = 0;
    virtual void changeColor() = 0;
    virtual iup::Ihandle* prjNameHandle() const = 0;
    virtual iup::Ihandle* lineColHandle() const = 0;
    virtual iup::Ihandle* insOvrHandle() const = 0;
    virtual iup::Ihandle* eolHandle() const = 0;
    virtual iup::Ihandle* encodingHandle() const = 0;
    virtual iup::Ihandle* customOptionButtonHandle() const = 0;
    virtual iup::Ihandle* customOptionHandle() const = 0;
    virtual iup::Ihandle* codecompleteHandle() const = 0;
    virtual iup::Ihandle* messageHandle() const = 0;
};

class OutputPanes
{
public:
    virtual ~OutputPanes() = default;
    virtual void initScintilla() = 0;
    virtual void changeIcons() = 0;
    virtual void changeColor() = 0;
    virtual void printOutputPanel(const std::string& text, bool replace = false) = 0;
    virtual void appendProgramOutput(const std::string& text, std::size_t dropped) = 0;
    virtual void printSearchPanel(const std::string& text, bool replace = false,
                                  bool caretToEnd = true) = 0;
    virtual void markOutputLines() = 0;
    virtual void markOutputLinesWhole() = 0;
    virtual void markSearchLines() = 0;
    virtual void setOutputCaret(int pos) = 0;
    virtual void setSearchCaret(int pos) = 0;
    virtual iup::Ihandle* getOutputPanelHandle() = 0;
    virtual iup::Ihandle* getSearchPanelHandle() = 0;
};

class ProjectTreePanel
{
public:
    virtual ~ProjectTreePanel() = default;
    virtual iup::Ihandle* getLayoutHandle() = 0;
    virtual iup::Ihandle* getTreeHandle() = 0;
    virtual void changeColor() = 0;
    virtual void createProjectTree(const std::string& dir) = 0;
    virtual void createEmptyProjectTree(const std::string& name, const std::string& dir) = 0;
    virtual bool openProject(const std::string& folder, bool createIfMissing = false) = 0;
    virtual void closeProject() = 0;
    virtual bool closeAllProjects() = 0;
    virtual void updateRecentProjects(const std::string& folder, const std::string& name) = 0;
    virtual void changeIcons() = 0;
};

// What the others ask of the outline panel (layouts/outlinePanel.h); trees are by full path.
class OutlinePanel
{
public:
    virtual ~OutlinePanel() = default;
    virtual void createLayout() = 0;
    virtual void changeColor() = 0;
    virtual iup::Ihandle* getLayoutHandle() = 0;
    virtual iup::Ihandle* getActiveTree() = 0;
    virtual iup::Ihandle* createTree(const std::shared_ptr<CASTnode>& module) = 0;
    virtual void ChangeTree(const std::string& fullPath) = 0;
    virtual void cleanTree(const std::string& fullPath, bool destroy = true) = 0;
    virtual iup::Ihandle* getTree(const std::string& fullPath) = 0;
    virtual iup::Ihandle* getZBoxHandle() = 0;
    virtual std::shared_ptr<CASTnode> parseDocument(const std::string& fullPath,
                                                    const std::string& text) = 0;
    virtual std::shared_ptr<CASTnode> parseOpenDocument(const std::string& fullPath) = 0;
    virtual int insertRemoveTreeNode(int line) = 0;
    virtual void addTreeNodes(const std::vector<CASTnode*>& nodes, int position) = 0;
    virtual void addTreeNode(CASTnode* node, int position) = 0;
    virtual bool reparse(CScintilla* document) = 0;
    virtual std::unique_ptr<CASTnode> parserText(const std::string& text) = 0;
    virtual void removeItemsOf(const std::string& fullPath,
                               const std::unordered_set<const CASTnode*>& nodes) = 0;
    virtual void setZBox(iup::Ihandle* zbox) = 0;
};

// What the others ask of the menu bar (layouts/customMenu.h).
class MenubarPanel
{
public:
    struct ItemUnit
    {
        iup::Ihandle* button = nullptr;
        iup::Ihandle* menu = nullptr;
        std::string title;
        bool opened = false;
    };

    virtual ~MenubarPanel() = default;
    virtual std::vector<ItemUnit>& addItem(const std::string& title, iup::Ihandle* menu) = 0;
    virtual iup::Ihandle* getLayoutHandle() = 0;
    virtual std::vector<ItemUnit>& getItems() = 0;
    virtual void changeColor(const std::string& foreground, const std::string& background) = 0;
    virtual void setFont(const std::string& font) = 0;
    virtual void setHoverTime(int milliseconds) = 0;
    virtual iup::Ihandle* getTimer() = 0;
};

// What the documents and the preferences ask of the debugger panel and the search bar, whose
// classes hold their controls for their own modules.
class DebuggerPanel
{
public:
    virtual ~DebuggerPanel() = default;
    virtual void setBackgroundColor() = 0;
    virtual void changeColor() = 0;
    virtual std::string sendCommand(const std::string& command, bool echo) = 0;
    virtual bool isStderrMode() = 0;
    virtual bool isExecuting() = 0;
    virtual bool isRunning() = 0;
    virtual void addBreakpoint(const std::string& fullPath, const std::string& line) = 0;
    virtual void removeBreakpoint(const std::string& fullPath, const std::string& line) = 0;
};

class SearchBarPanel
{
public:
    virtual ~SearchBarPanel() = default;
    virtual void showFind(const std::string& text) = 0;
    virtual int getSearchFlags() const = 0;
};

struct Monitor
{
    int32_t x = 0, y = 0, width = 0, height = 0, index = 0;
};

extern iup::Ihandle* mainDialog; // handle name KESTRUNE_MAIN_DIALOG
// The document tab containers (layouts/tabDocument): created by the layout, live to the end.
extern iup::Ihandle* mainDocumentTabs;   // NAME KESTRUNE_MAIN_TABS, page 1 of documentZbox
extern iup::Ihandle* subDocumentTabs;    // NAME KESTRUNE_SUB_TABS, second side of a document split
extern iup::Ihandle* activeDocumentTabs; // the container used last
// Its title, also the name a second start looks for the first one by.
inline constexpr const char* kMainTitle = "kestruneD - D Programming Language IDE";
extern std::map<std::string, std::string> environmentTable;
extern std::vector<Monitor> monitorList;
extern iup::Ihandle* autocompleteTimer;
// Process-wide: written once at start-up, read by completion workers.
extern std::shared_ptr<const CASTnode> objectModuleTree;

// The panels; each is created once by createLayout and lives until the end of main.
extern PanelOwner<ToolBarPanel> mainToolbar;
extern PanelOwner<StatusBarPanel> mainStatusBar;
extern PanelOwner<OutputPanes> mainMessagePanel;
extern PanelOwner<OutlinePanel> outlineView;
extern PanelOwner<ProjectTreePanel> projectTree;

extern iup::Ihandle* leftTabs;     // NAME KESTRUNE_LEFT_TABS: project, outline
extern iup::Ihandle* bottomTabs;   // NAME KESTRUNE_BOTTOM_TABS: output, search, (debugger)
extern iup::Ihandle* documentZbox; // page 0 the empty area, page 1 mainDocumentTabs
extern iup::Ihandle* documentSplitVertical;
extern iup::Ihandle* documentSplitHorizontal;
extern iup::Ihandle* leftSplit;   // NAME KESTRUNE_LEFT_SPLIT; VALUE 0: left window closed
extern iup::Ihandle* bottomSplit; // NAME KESTRUNE_BOTTOM_SPLIT; VALUE 1000: bottom closed
extern iup::Ihandle* scrollIndicatorDialog;
extern iup::Ihandle* scrollIndicatorTimer;

// Set by createMenu, living as long as the menu bar's box.
extern PanelOwner<MenubarPanel> mainMenubar;
// The Windows-menu check items of the left and bottom windows, created ON,
// and of the split direction of the two document containers.
extern iup::Ihandle* outlineWindowMenuItem;
extern iup::Ihandle* messageWindowMenuItem;
extern iup::Ihandle* rotateTabsMenuItem;

// Null while no debugger panel exists.
extern PanelOwner<CDebugger, DebuggerPanel> debugPanel;
// The last non-empty line entered in the command input.
extern std::string lastDebugCommand;

// Created by the main layout at start-up, released with it.
extern PanelOwner<CSearchExpander, SearchBarPanel> searchBar;
// Refreshes the status bar from the active document after the bar moved the
// caret. Installed by whoever owns that refresh; none: nothing happens.
extern std::function<void()> searchBarStatusRefresh;

// The argument dialog of the build buttons and the option-set menu: asks
// with the mode (0 the sets only, 1 options and compiler, 2 arguments, 3 all
// three) under the given title at x, y. Gives options, arguments and
// compiler, or nothing when cancelled. Installed by the module that owns the
// dialog; while none is installed the dialog counts as cancelled.
using ArgOptionDialog = std::function<std::optional<std::array<std::string, 3>>(
    int mode, const std::string& title, int x, int y)>;
extern ArgOptionDialog argOptionDialog;
