// The toolkit's file dialog, run at once, with the folder last used
// remembered for the next one. GUI thread only.
#pragma once

#include <string>
#include <vector>

// The folder of the last file-dialog result; empty at start. Shared by every
// file dialog of the run (GUI thread).
extern std::string lastFileDlgDir;

class CFileDlg
{
public:
    // dialogType "OPEN", "SAVE" or "DIR"; multiple "YES" lets OPEN choose
    // several files; filter in the toolkit's form "Text|*.d;*.di|All|*.*";
    // executableFilter, when not 0, is the 1-based entry of filter that lists
    // only files with an execute permission (programs have no extension).
    CFileDlg(const std::string& title, const std::string& filter, const std::string& dialogType,
             const std::string& multiple = "NO", const std::string& path = "",
             int executableFilter = 0);
    virtual ~CFileDlg() = default;

    // Runs the dialog again; new names come after the earlier ones, a
    // cancel empties the list.
    virtual std::vector<std::string> rerun(const std::string& title, const std::string& filter,
                                           const std::string& dialogType,
                                           const std::string& multiple = "NO",
                                           const std::string& path = "", int executableFilter = 0);
    virtual std::vector<std::string> getFilesName();
    // The first name; the empty text when there is none.
    virtual std::string getFileName();
    virtual std::string getFilterUsed();

private:
    std::vector<std::string> filesName;
    std::string filterUsed;
};

// The names a dialog's VALUE gives: one name, or for a multiple selection
// "folder|name1|name2|" the folder joined to each name; '/' separators,
// blanks kept (they may belong to a file name).
std::vector<std::string> fileDlgNames(const std::string& value, bool multiple);
