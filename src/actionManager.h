// Document actions: opening, the active document, saving and closing. GUI
// thread only.
#pragma once

#include "textFile.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CScintilla;
namespace iup {
class Ihandle;
}

// Opens the file as a document, or brings its open document to the front;
// line (1-based, -1 none) gets the caret. False when it is not open and
// active afterwards (a missing path silently, other failures reported).
bool openFile(const std::string& path, int line = -1);
// A document for the path with the text; false when the path is open
// already ("Waring!!"). createFile makes an empty file when none exists (an
// existing file is never emptied: it is opened instead).
bool newDocument(const std::string& path, EncodingKind encoding, bool withBOM,
                 const std::string& text, bool createFile, int insertPos = -1);
// The document of the current tab of activeDocumentTabs, or null.
CScintilla* getActiveDocument();
CScintilla* getDocumentByHandle(iup::Ihandle* control);
// Follows the document of the tab at pos: focus and project tree.
int selectDocumentTab(iup::Ihandle* tabs, int pos);
// Makes the container the active one (its tab lines shown).
void setActiveTabPane(iup::Ihandle* tabs);
// selectInProjectTree's flags; a document being followed passes all of them.
inline constexpr int kSelectOutlineTree = 4;
inline constexpr int kSelectProjectNode = 2;
inline constexpr int kSelectEverywhere = 7;
// Returns the flags that took effect.
int selectInProjectTree(const std::string& fullPath, int flags);
// Every document tab of from moves in front of to's tabs, order kept.
void moveAllDocumentTabs(iup::Ihandle* from, iup::Ihandle* to);

// Saves a modified (or, with force, any) document; an untitled one asks
// for a name. False when nothing was written.
bool saveDocument(CScintilla* doc, bool force = false);
// Asks for a name and writes the document there. reopen replaces the tab
// by one for the new name at insertPos; closeOld closes the old document.
// The file is written before any tab changes; false when it was not.
bool saveDocumentAs(CScintilla* doc, bool closeOld, bool reopen, int insertPos);
// Saves the modified documents of the active container.
bool saveTabsDocuments();
int saveTabsDocuments_cb(iup::Ihandle* item);

// The save question for a closing document: 1 Yes, 2 No, 3 Cancel.
int askSaveQuestion(const std::string& fullPath);
// Closes the document of the path with the save question. IGNORE (-1) when
// the user cancelled or its save failed (it then stays open), else DEFAULT.
int closeDocument(const std::string& fullPath, int pos = -1);
void closeDocumentNoAsk(CScintilla* doc, bool keepSelection);
// Every document of the container (null: the active one); IGNORE (-1)
// when cancelled or a save failed: then nothing of the walk is closed.
int closeAllDocuments(iup::Ihandle* tabs = nullptr);
// Every other document of the active container.
int closeOtherDocuments(const std::string& fullPath);

// ---------------------------------------------------------------------------
// Custom tools: a program started with the active document's facts in its
// arguments, or a plug-in library called through the plug-in table. GUI
// thread only.

struct CustomTool;

// What the placeholders of a tool's arguments stand for.
struct ToolFacts
{
    bool document = false;                 // a document is active
    std::string selection;                 // %s%
    std::string fullPath, stem, folder;    // %f% %fn% %fdir% (empty: untitled)
    bool project = false;                  // the document belongs to a project
    std::string projectTarget, projectDir; // %pn% %pdir%
    std::vector<std::string> projectFiles; // %p%: sources, then includes
};
// The facts of the active document and its project.
ToolFacts activeToolFacts();

// The arguments of a tool: the template is split into words by its own
// quoting first, then each word gets its placeholders in one pass (a value
// put in is never looked at again). A word that is %p% alone, unquoted,
// gives one argument per project file; an unquoted word that comes out
// empty is dropped, a quoted one stays as an empty argument. Without a
// document there are no arguments at all.
std::vector<std::string> customToolArguments(const std::string& args, const ToolFacts& facts);

// What is started for a tool whose program is found at program: the program
// and its arguments, or with console "ON" the console launcher beside the
// IDE with the placement of monitor consoleid (0 0 0 0 when there is no such
// monitor), "1", the program and its arguments.
std::vector<std::string> customToolCommand(const CustomTool& tool, const std::string& program,
                                           const std::vector<std::string>& arguments);

// Runs a tool. A program that is missing shows the error box "filelost"; a
// library ending in ".so" runs as a plug-in, loaded once per tool name and
// reloaded when its path changes; anything else starts without a shell and
// is not waited for. Failures are shown, never returned; a plug-in that
// failed leaves the table and is released.
void runCustomTool(const CustomTool& tool);

// A Tools-menu item "#n. name" (also the custom tools' keys): the first tool
// of that name with a program.
int runCustomToolItem_cb(iup::Ihandle* item);
