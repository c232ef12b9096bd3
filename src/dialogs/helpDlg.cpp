#include "dialogs/helpDlg.h"

#include "global.h"
#include "toolkit/iup.h"

#include <fstream>
#include <sstream>

void CCompilerHelpDialog::createLayout()
{
    std::ifstream in(programDir + "/settings/compilerOptionsD.txt", std::ios::binary);
    std::string text = "Error";
    if (in) {
        std::ostringstream all;
        all << in.rdbuf();
        text = all.str();
    }
    iup::Ihandle* view = iup::MultiLine();
    iup::SetAttributes(view, "READONLY=YES,EXPAND=YES");
    iup::SetAttribute(view, "VALUE", text);
    iup::Append(getIhandle(), view);
}
