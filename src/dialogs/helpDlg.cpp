#include "dialogs/helpDlg.h"

#include "global.h"
#include "toolkit/iup.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

std::unique_ptr<CCompilerHelpDialog> compilerHelpDialog;

namespace {

// The whole file, or the reason it could not be read. A folder in the
// file's place opens but fails on reading, so read errors count too.
bool readWhole(const std::string& path, std::string& text, std::string& error)
{
    auto fail = [&](const char* what) {
        error = std::string(what) + " " + path + ": " + std::strerror(errno);
        return false;
    };
    errno = 0;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(path.c_str(), "rbe"),
                                                       &std::fclose);
    if (!in) return fail("Cannot open");
    std::string all;
    char buffer[16384];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, in.get())) > 0)
        all.append(buffer, got);
    if (std::ferror(in.get())) return fail("Cannot read");
    // A byte-order mark is no part of the text shown.
    if (all.rfind("\xEF\xBB\xBF", 0) == 0) all.erase(0, 3);
    text = std::move(all);
    return true;
}

} // namespace

std::string CCompilerHelpDialog::textPath()
{
    // Beside the program, not the current directory: the IDE is often
    // started from elsewhere.
    return programDir + "/settings/compilerOptionsD.txt";
}

void CCompilerHelpDialog::createLayout()
{
    iup::Ihandle* text = iup::Text();
    iup::SetAttributes(text, "EXPAND=YES,MULTILINE=YES,READONLY=YES");

    std::string content, error;
    if (!readWhole(textPath(), content, error)) {
        iup::Message("Error", error.c_str());
        content.clear();
    }
    iup::SetAttribute(text, "VALUE", content);

    iup::Ihandle* box = iup::Vbox({iup::ScrollBox(text)});
    iup::SetAttributes(box, "ALIGNMENT=ARIGHT,MARGIN=5x5,GAP=2,EXPAND=YES");
    iup::Append(_dlg, box);
}

std::string CCompilerHelpDialog::show(int x, int y)
{
    iup::ShowXY(_dlg, x, y);
    return "";
}
