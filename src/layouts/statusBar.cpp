#include "layouts/statusBar.h"

#include "global.h"
#include "toolkit/iup.h"

CStatusBar::CStatusBar()
{
    message_ = iup::Label("");
    iup::SetAttribute(message_, "EXPAND", "HORIZONTAL");
    box_ = iup::Hbox({message_});
    iup::SetAttribute(box_, "EXPAND", "HORIZONTAL");
    setSavedTrigger(settings.parsertrigger);
}

void CStatusBar::resizePrjName(int /*width*/) {}

void CStatusBar::setMessage(const std::string& text)
{
    iup::SetAttribute(message_, "TITLE", text);
}
