// Entry point of the IDE. Everything else lives in the libraries so that
// tests can drive it in-process.
#include "toolkit/iup.h"

int main(int argc, char** argv)
{
    iup::Open(&argc, &argv);
    iup::Ihandle* dlg = iup::Dialog(iup::Vbox());
    iup::SetAttribute(dlg, "TITLE", "kestruneD - D Programming Language IDE");
    iup::SetAttribute(dlg, "RASTERSIZE", "800x600");
    iup::ShowXY(dlg, iup::CENTER, iup::CENTER);
    iup::MainLoop();
    iup::Close();
    return 0;
}
