// Documents: the document record, the open documents and the two document
// containers, and the document lookups other modules use.
#pragma once

#include <map>
#include <memory>
#include <string>

namespace iup {
class Ihandle;
}

class CScintilla
{
public:
    // A document tab in the container, holding text read from fullPath.
    CScintilla(iup::Ihandle* tabs, const std::string& fullPath, const std::string& text);
    virtual ~CScintilla();
    CScintilla(const CScintilla&) = delete;
    CScintilla& operator=(const CScintilla&) = delete;

    virtual void setText(const std::string& text);
    virtual std::string getText();
    virtual iup::Ihandle* getIupScintilla() { return sci_; }
    virtual std::string getTitle() { return title_; }
    virtual std::string getFullPath() { return fullPath_; }

private:
    iup::Ihandle* sci_ = nullptr;
    std::string fullPath_;
    std::string title_;
};

// Open documents by path key. GUI thread only; workers never see it.
extern std::map<std::string, std::unique_ptr<CScintilla>> openDocuments;

// The key of a document path: normalised, '/' separators, letter case kept.
std::string documentKey(const std::string& fullPath);

// The two document containers and the one used last (GUI thread).
extern iup::Ihandle* mainDocumentTabs;
extern iup::Ihandle* subDocumentTabs;
extern iup::Ihandle* activeDocumentTabs;
iup::Ihandle* createMainDocumentTabs();
iup::Ihandle* createSubDocumentTabs();

// The document whose control is the given element, or null.
CScintilla* documentOfControl(iup::Ihandle* control);

// Opens (or brings forward) the document of the path; false when it could
// not be opened (reported).
bool openFile(const std::string& fullPath, int line = -1);
void selectDocumentTab(iup::Ihandle* tabs, int pos);
// Closes every document of the container (null: the active one); -1 when
// the user cancelled.
int closeAllDocuments(iup::Ihandle* tabs = nullptr);

// The folder of the active project (from the active document's project when
// fromDocument is set), or empty.
std::string getActiveProjectDir(bool fromDocument);
// The selected named compiler option set's options and compiler; false when
// none is selected.
bool findCustomCompiler(std::string& options, std::string& compiler);
