/*
 * Drives three one-line text dialogs through their blocking show(), without a user. Each test
 * installs a responder first. When show() raises its popup, the responder's answer carries a run
 * function that edits the text and then ends the dialog by a button callback, a key or a close.
 * Only then does show() return the value under test, so the responder has to be alive before the
 * call and until it returns.
 */
#include "dialogs/fileDlg.h"
#include "dialogs/singleTextDlg.h"

#include "dialogs/dialogTest.h"

#include <gtest/gtest.h>

using namespace dialogtest;

namespace {

TEST_F(Dialogs, SingleTextOutcomes)
{
    // Closing by the box counts as accepting: it yields "typed" like OK and Enter, while Cancel
    // and Esc yield an empty string.
    enum Act { OkButton, Enter, CancelButton, Esc, CloseBox };
    struct Case
    {
        const char* what;
        Act act;
        std::string expected;
    };
    for (const auto& c : {Case{"OK", OkButton, "typed"}, Case{"Enter", Enter, "typed"},
                          Case{"Cancel", CancelButton, ""}, Case{"Esc", Esc, ""},
                          Case{"close box", CloseBox, "typed"}}) {
        SCOPED_TRACE(c.what);
        CSingleTextDialog d(-1, -1, "Title", "Name:", "120x", "start");
        iup::Ihandle* text = d.getTextHandle();
        EXPECT_EQ(iup::GetHandle("CSingleTextDialog_text"), text);
        EXPECT_EQ(iup::GetAttribute(text, "VALUE"), "start");
        auto r = iup::ScopedResponder([&](const iup::PopupRequest&) {
            iup::PopupAnswer a;
            a.run = [&](iup::Ihandle* dlg) {
                // Changing the text before acting separates the outcomes: "typed" was accepted, ""
                // was cancelled, and "start" would mean that the edit was lost.
                iup::SetAttribute(text, "VALUE", "typed");
                switch (c.act) {
                case OkButton:
                    // A button's callback result is passed on as the result of run. The key and
                    // close cases return CONTINUE instead, leaving the end of the dialog to the
                    // event they set off.
                    return iup::GetCallback(iup::GetHandle("btnOK"), "FLAT_ACTION")
                        .call<int(iup::Ihandle*)>(iup::GetHandle("btnOK"));
                case CancelButton:
                    return iup::GetCallback(iup::GetHandle("btnCANCEL"), "FLAT_ACTION")
                        .call<int(iup::Ihandle*)>(iup::GetHandle("btnCANCEL"));
                case Enter:
                    press(text, Qt::Key_Return, "\r");
                    break;
                case Esc:
                    press(text, Qt::Key_Escape, "\x1b");
                    break;
                case CloseBox:
                    iup::widgetOf(dlg)->close();
                    break;
                }
                return iup::CONTINUE;
            };
            return a;
        });
        EXPECT_EQ(d.show(iup::CENTER, iup::CENTER), c.expected);
    }
}

TEST_F(Dialogs, SingleTextInputTellsEscFromAnEmptyText)
{
    {
        // The inner block destroys this dialog before the lookup after it, which expects the
        // global handle name to be gone, and before a second dialog is made.
        CSingleTextInput in(200, -1, "old", "255 255 204", 220, 1);
        EXPECT_EQ(iup::GetHandle("CSingleTextInput_dlg"), in.getIhandle());
        auto r = inside([&](iup::Ihandle*) { press(in.getTextHandle(), Qt::Key_Escape, "\x1b"); });
        EXPECT_EQ(in.show(10, 10), std::nullopt);
    }
    EXPECT_EQ(iup::GetHandle("CSingleTextInput_dlg"), nullptr);
    CSingleTextInput in(200, -1, "old", "255 255 204", 220, 0);
    auto r = inside([&](iup::Ihandle*) {
        iup::SetAttribute(in.getTextHandle(), "VALUE", "");
        press(in.getTextHandle(), Qt::Key_Return, "\r");
    });
    // An accepted empty text is an optional holding "", unlike the nullopt that Esc gives above.
    EXPECT_EQ(in.show(10, 10), std::optional<std::string>(""));
}

TEST_F(Dialogs, SingleTextOpenChoosesAFolder)
{
    const fs::path tmp = fs::temp_directory_path();
    // Shared between dialogs, so it is emptied here; the start folder checked at the end must then
    // come from the text.
    lastFileDlgDir.clear();
    CSingleTextOpen d(460, -1, "Add...", "Folder", "", "", false, "", "", true);
    EXPECT_EQ(iup::GetClassName(d.getLabelHandle()), "frame");
    std::string shownDirectory;
    // Answers two nested popups. show() takes the else branch, whose run calls the button's
    // ACTION; that raises the File request, answered by the first branch while the outer dialog is
    // still open.
    auto r = iup::ScopedResponder([&](const iup::PopupRequest& req) {
        iup::PopupAnswer a;
        if (req.kind == iup::PopupKind::File) {
            shownDirectory = req.directory;
            a.files = {tmp.string()};
        } else {
            a.run = [&](iup::Ihandle*) {
                iup::SetAttribute(d.getTextHandle(), "VALUE", tmp.string());
                iup::Ihandle* open = iup::GetChild(iup::GetParent(d.getTextHandle()), 1);
                EXPECT_EQ(iup::GetCallback(open, "ACTION").call<int(iup::Ihandle*)>(open),
                          iup::DEFAULT);
                press(d.getTextHandle(), Qt::Key_Return, "\r");
                return iup::CONTINUE;
            };
        }
        return a;
    });
    EXPECT_EQ(d.show(iup::CENTER, iup::CENTER), tmp.string());
    EXPECT_EQ(shownDirectory, tmp.string()); // the text's folder is where the chooser starts
}

} // namespace
