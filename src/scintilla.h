// Documents: one open document (CScintilla) with its editor control, the
// table of open documents, and the editor configuration.
//
// Everything here runs on the GUI thread: documents, their controls and
// openDocuments are never touched by a worker.
#pragma once

#include "platform/fileio.h"
#include "textFile.h"

#include <array>
#include <map>
#include <memory>
#include <string>

namespace iup {
class Ihandle;
}
class CASTnode;

class CScintilla
{
public:
    // A document in a new tab of activeDocumentTabs: appended for insertPos
    // -1, else before the tab at insertPos. A failure while the document is
    // built removes its control again and is thrown on.
    CScintilla(const std::string& fullPath, const std::string& text, EncodingKind encoding,
               bool withBOM, int insertPos = -1);
    // The same in a given container, for callers that hold one.
    CScintilla(iup::Ihandle* tabs, const std::string& fullPath, const std::string& text);
    // Records the caret and contracted folds (SaveDocStatus ON) and destroys
    // the control. Does not touch openDocuments: the close actions take the
    // document out of the table before destroying it.
    virtual ~CScintilla();
    CScintilla(const CScintilla&) = delete;
    CScintilla& operator=(const CScintilla&) = delete;

    // A freshly set text counts as not modified and cannot be undone.
    virtual void setText(const std::string& text);
    virtual std::string getText();
    virtual void setEncoding(EncodingKind encoding) { encoding_ = encoding; }
    virtual iup::Ihandle* getIupScintilla() { return sci_; }
    virtual std::string getTitle() { return title_; }
    virtual std::string getFullPath() { return fullPath_; }
    // Follows a rename of the file on disk: new key, tab title, tip and image.
    virtual bool rename(const std::string& newPath);
    // Writes the text in the document's encoding. False (reported with the
    // system's reason) when the file could not be written, or when it was
    // changed on disk since it was read or written here and the user chose
    // not to write over it, or chose not to change bytes it could not read
    // as they stand (setLossyBytes); the document then stays modified.
    virtual bool saveFile();
    // Remembers the file on disk as the one the text was read from.
    void rememberDiskFile(const platform::FileStamp& stamp) { diskStamp_ = stamp; }
    // Applies the editor configuration; skipLineMargin leaves margin 0 alone.
    virtual void setGlobalSetting(bool skipLineMargin);

    EncodingKind getEncoding() const { return encoding_; }
    bool getBOM() const { return withBOM_; }
    void setBOM(bool withBOM) { withBOM_ = withBOM; }
    // The control's own flag: a file name may begin with "*".
    bool isModified() const;
    // The title as the save-point callback changes it.
    void setTitle(const std::string& title) { title_ = title; }
    // The file held bytes that writing cannot give back (lossyBytesReason):
    // the first save asks before it changes them.
    void setLossyBytes(std::string reason) { lossyBytes_ = std::move(reason); }

private:
    CScintilla(iup::Ihandle* tabs, const std::string& fullPath, const std::string& text,
               EncodingKind encoding, bool withBOM, int insertPos);
    void build(iup::Ihandle* tabs, const std::string& text, int insertPos);
    void attachToTabs(iup::Ihandle* tabs, const std::string& path, int insertPos);
    void registerCallbacks();
    bool mayWriteOverDisk();

    iup::Ihandle* sci_ = nullptr;
    std::string fullPath_;
    std::string title_;
    EncodingKind encoding_ = encoding::UTF8;
    bool withBOM_ = false;
    platform::FileStamp diskStamp_;
    std::string lossyBytes_;
};

// Open documents by document key. GUI thread only; workers never see it.
extern std::map<std::string, std::unique_ptr<CScintilla>> openDocuments;

// The document whose control is the given element, or null.
CScintilla* documentOfControl(iup::Ihandle* control);

// A named font entry of fontList: face, size, bold, italic, underline,
// strikeout. A size that is no positive number reads as "10".
std::array<std::string, 6> parseFontSetting(std::size_t index);
// setGlobalSetting(false) on every open document.
void applySettingsToDocument();
// The line-number margin width for a control and line count, as the
// LineMargin and FixedLineMargin toggles ask.
int lineMarginWidth(iup::Ihandle* sci);

// Lookups for the language engine, the build and the tools. Off the GUI
// thread the ones that read documents, the tree or widgets give nothing.
//
// The cached tree of the active document; never parses.
std::shared_ptr<CASTnode> getActiveDocumentTree();
// The tree of a .d or .di file: the cached one, else parsed (the open
// document's text when it is open) and, with store, cached. Null for other
// files, a path where nothing exists, or a parse that gives no tree.
std::shared_ptr<CASTnode> loadParseTree(const std::string& fullPath, bool store);
// The folder of the active project: with fromDocument and an active
// document, the first project that lists the document (empty when none
// does); otherwise the project selected in the project tree. Empty for none.
std::string getActiveProjectDir(bool fromDocument);
// The folder of the first project that lists the active document, or empty.
std::string getProjectOfActiveDocument();
// A call tip with line feeds so that it fits width columns; width -1 takes
// the room between the caret and the main window's right edge in the
// document font's size, and leaves the text as it is when that is unknown.
std::string wrapCallTip(const std::string& text, int width);

// The editor callbacks that documents install.
int CScintilla_savePoint_cb(iup::Ihandle* ih, int reached);
int CScintilla_marginClick_cb(iup::Ihandle* ih, int margin, int line, const char* status);
int CScintilla_button_cb(iup::Ihandle* ih, int button, int pressed, int x, int y,
                         const char* status);
int CScintilla_dropFiles_cb(iup::Ihandle* ih, const char* file, int num, int x, int y);
int CScintilla_zoom_cb(iup::Ihandle* ih, int zoom);
