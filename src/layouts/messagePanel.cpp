#include "layouts/messagePanel.h"

#include "global.h"
#include "toolkit/iup.h"

namespace {

iup::Ihandle* pane(const char* captionKey)
{
    iup::Ihandle* text = iup::MultiLine();
    iup::SetAttributes(text, "READONLY=YES,EXPAND=YES,BORDER=NO");
    iup::SetAttribute(text, "TABTITLE", caption(captionKey));
    return text;
}

} // namespace

CMessageAndSearch::CMessageAndSearch()
{
    output_ = pane("output");
    search_ = pane("search");
}
