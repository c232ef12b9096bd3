// Reading and writing text files in their encodings.
//
// All text in memory is UTF-8. readFile decodes a file by its byte-order mark
// or, without one, by detection; writeFile encodes UTF-8 text back in a given
// kind, with or without the mark. Both keep no state and run on the calling
// thread (completion workers read files too).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using EncodingKind = int32_t;

namespace encoding {
inline constexpr EncodingKind Default = 0; // the ANSI code page
inline constexpr EncodingKind UTF32BE = 1;
inline constexpr EncodingKind UTF32LE = 2;
inline constexpr EncodingKind UTF7 = 3;
inline constexpr EncodingKind UTF1 = 8;
inline constexpr EncodingKind UTFEBCDIC = 9;
inline constexpr EncodingKind SCSU = 10;
inline constexpr EncodingKind BOCU1 = 11;
inline constexpr EncodingKind GB18030 = 12;
inline constexpr EncodingKind UTF8 = 13;
inline constexpr EncodingKind UTF16BE = 14;
inline constexpr EncodingKind UTF16LE = 15;
} // namespace encoding

// The file's content as UTF-8. encoding and withBOM receive the kind and
// whether a mark was found (and removed); an empty file gives empty text and
// leaves both as the caller set them.
//
// A missing path, a folder or anything else that is not a regular file gives
// no text (nullopt) and leaves both untouched; on the GUI thread the error
// box (the path, a line feed and the caption `filelost`) is shown, on any
// other thread nothing is shown. A file that exists but cannot be read throws
// std::system_error with the system's message.
std::optional<std::string> readFile(const std::string& path, EncodingKind& encoding, bool& withBOM);
// The same, and why writing the text back in the kind read would not give
// the file's bytes again (empty when it would): an odd UTF-16 byte count, an
// unpaired surrogate, a UTF-32 unit that is no character, bytes the code page
// does not hold. Those units were read as U+FFFD.
std::optional<std::string> readFile(const std::string& path, EncodingKind& encoding, bool& withBOM,
                                    std::string& lossyReason);
// The reason above for bytes and the text they were read as.
std::string lossyBytesReason(std::string_view bytes, std::string_view text, EncodingKind encoding,
                             bool withBOM);

// Replaces the file with the text in the given kind, with the mark when
// withBOM is set. The file is replaced atomically: a failure throws
// std::system_error and leaves the old file as it was. Returns false (and
// writes the UTF-8 text unchanged, without a mark) when withBOM is set for a
// kind that has no mark.
bool writeFile(const std::string& path, std::string_view text, EncodingKind encoding, bool withBOM);
// The bytes writeFile writes for the text.
std::string encodeText(std::string_view text, EncodingKind encoding, bool withBOM);
// The first character of the text that writeFile in that kind writes as '?'
// (the code page lacks it), as UTF-8; empty when every character is kept.
std::string firstUnencodable(std::string_view text, EncodingKind encoding, bool withBOM);
// Asks before such characters are written as '?' (Yes: true); true without asking
// when there are none.
bool mayWriteLacking(const std::string& path, std::string_view text, EncodingKind encoding,
                     bool withBOM);

// Detection of a file without a byte-order mark.
bool isValidUTF8(std::string_view bytes);
int detectUTF16(std::string_view bytes); // 0 none, 1 big-endian, 2 little-endian
int detectUTF32(std::string_view bytes); // 0 none, 1 big-endian, 2 little-endian
// Each unit of width bytes (2 or 4) reversed; empty when the length is zero
// or not a multiple of the width.
std::string swapByteOrder(std::string_view bytes, int width);

// The 11-character status-bar text of a kind and mark flag.
std::string encodingStatusText(EncodingKind encoding, bool withBOM);

// ---------------------------------------------------------------------------
// Document actions: opening, the active document, saving and closing. GUI
// thread only.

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
