#include "layouts/toolbar.h"

#include "toolkit/iup.h"

CToolBar::CToolBar()
{
    box_ = iup::Hbox();
    iup::SetAttribute(box_, "NAME", "KESTRUNE_MAIN_TOOLBAR");
    iup::SetHandle("KESTRUNE_MAIN_TOOLBAR", box_);
}
