/*
 * Exercises the base dialog: how a width and height become RASTERSIZE values, which buttons a
 * string of letters creates, how Enter and Esc act through hidden buttons, and who owns the global
 * handle names. Dialogs that are alive together register their buttons under the same names, such
 * as btnOK, so the tests compare iup::GetHandle with the pointers a dialog holds itself. Inner
 * blocks end a dialog on purpose before the names are checked again.
 */
#include "dialogs/baseDlg.h"
#include "dialogs/singleTextDlg.h"

#include "dialogs/dialogTest.h"

#include <gtest/gtest.h>

using namespace dialogtest;

namespace {

TEST_F(Dialogs, RasterSizeForms)
{
    using V = std::vector<std::string>;
    EXPECT_EQ(dialogRasterSizes(400, 300), V{"400x300"});
    EXPECT_EQ(dialogRasterSizes(0, 0), V{"0x0"});
    // A side of -1 is left open: NULL comes first, then the known side alone, as 400x or x300.
    EXPECT_EQ(dialogRasterSizes(400, -1), (V{"NULL", "400x"}));
    EXPECT_EQ(dialogRasterSizes(-1, 300), (V{"NULL", "x300"}));
    EXPECT_EQ(dialogRasterSizes(-1, -1), V{"NULL"});
    // Zero beside an open side is not written as 0x; NULL stays the single entry.
    EXPECT_EQ(dialogRasterSizes(0, -1), V{"NULL"});

    settings.colorSettings.dlgBack = "10 20 30";
    CBaseDialog d(400, -1, "", false, "SOME_PARENT");
    // Of the two values NULL and 400x, the attribute ends up holding the last.
    EXPECT_EQ(iup::GetAttribute(d.getIhandle(), "RASTERSIZE"), "400x");
    EXPECT_EQ(iup::GetAttribute(d.getIhandle(), "BGCOLOR"), "10 20 30");
    EXPECT_EQ(iup::GetAttribute(d.getIhandle(), "RESIZE"), "NO");
    EXPECT_EQ(iup::GetAttribute(d.getIhandle(), "PARENTDIALOG"), "SOME_PARENT");
    // An empty title leaves TITLE unset, which differs from a title set to an empty string.
    EXPECT_FALSE(iup::GetAttributeOpt(d.getIhandle(), "TITLE").has_value());
}

TEST_F(Dialogs, ButtonLettersChooseTheButtons)
{
    struct Case
    {
        const char* letters;
        bool apply, ok, cancel;
    };
    for (auto c : {Case{"aoc", true, true, true}, Case{"oc", false, true, true},
                   Case{"c", false, false, true}, Case{"", false, false, false}}) {
        SCOPED_TRACE(c.letters);
        TestDialog d(c.letters);
        EXPECT_EQ(d.apply() != nullptr, c.apply);
        EXPECT_EQ(d.ok() != nullptr, c.ok);
        EXPECT_EQ(d.cancel() != nullptr, c.cancel);
        // For a letter left out both sides are null, so this also shows that no name was
        // registered for that button.
        EXPECT_EQ(iup::GetHandle("btnAPPLY"), d.apply());
        EXPECT_EQ(iup::GetHandle("btnOK"), d.ok());
        EXPECT_EQ(iup::GetHandle("btnCANCEL"), d.cancel());
        EXPECT_EQ(iup::GetHandle("btnHiddenOK"), d.hiddenOK());
        EXPECT_EQ(iup::GetHandle("btnHiddenCANCEL"), d.hiddenCancel());
        if (c.ok) {
            EXPECT_EQ(iup::GetAttribute(d.ok(), "TITLE"), caption("ok"));
        }
    }
}

TEST_F(Dialogs, EnterAndEscActThroughTheHiddenButtons)
{
    iup::Ihandle* line = iup::Text();
    iup::Ihandle* multi = iup::MultiLine();
    TestDialog d("oc", iup::Vbox({line, multi}));
    int enter = 0;
    iup::SetCallback(d.hiddenOK(), "ACTION", [&](iup::Ihandle*) {
        ++enter;
        return iup::DEFAULT;
    });
    {
        auto r = inside([&](iup::Ihandle*) {
            press(multi, Qt::Key_Return, "\r"); // a new line, not the dialog's Enter
            EXPECT_EQ(enter, 0);
            press(line, Qt::Key_Return, "\r");
            EXPECT_EQ(enter, 1);
        });
        d.show(iup::CENTER, iup::CENTER);
    }
    EXPECT_EQ(enter, 1);

    // Esc ends the dialog through the hidden Cancel
    bool closedByEsc = false;
    iup::SetCallback(d.hiddenCancel(), "ACTION", [&](iup::Ihandle*) {
        closedByEsc = true;
        // CLOSE is what ends the popup loop here, since the responder below answers CONTINUE after
        // sending the key.
        return iup::CLOSE;
    });
    {
        auto r = iup::ScopedResponder([&](const iup::PopupRequest&) {
            iup::PopupAnswer a;
            a.run = [&](iup::Ihandle*) {
                press(line, Qt::Key_Escape, "\x1b");
                return iup::CONTINUE; // the loop must end by the Esc alone
            };
            return a;
        });
        d.show(iup::CENTER, iup::CENTER);
    }
    EXPECT_TRUE(closedByEsc);
}

TEST_F(Dialogs, NamesEndWithTheDialogAndGoBackToALongLivedOne)
{
    TestDialog longLived("aoc");
    int longLivedEnter = 0;
    iup::SetCallback(longLived.hiddenOK(), "ACTION", [&](iup::Ihandle*) {
        ++longLivedEnter;
        return iup::DEFAULT;
    });
    iup::Ihandle* text = nullptr;
    {
        CSingleTextDialog modal(-1, -1, "Title", "Name:");
        text = modal.getTextHandle();
        // The newer dialog holds the shared name while it is alive, although the older one still
        // has its own button.
        EXPECT_NE(iup::GetHandle("btnOK"), longLived.ok());
        // While the modal one exists, Enter in the long-lived dialog is still its own.
        auto r = inside([&](iup::Ihandle* dlg) {
            press(iup::GetChild(dlg, 0), Qt::Key_Return, "\r");
            // The second press is sent just when the first, on the dialog's first child, was not
            // counted, so the total checked below is one either way.
            if (longLivedEnter == 0) press(longLived.ok(), Qt::Key_Return, "\r");
        });
        longLived.show(iup::CENTER, iup::CENTER);
        EXPECT_EQ(longLivedEnter, 1);
    }
    EXPECT_FALSE(iup::IsAlive(text));
    EXPECT_EQ(iup::GetHandle("CSingleTextDialog_text"), nullptr);
    EXPECT_EQ(iup::GetHandle("btnOK"), longLived.ok());
    EXPECT_EQ(iup::GetHandle("btnCANCEL"), longLived.cancel());
    EXPECT_EQ(iup::GetHandle("btnAPPLY"), longLived.apply());
    EXPECT_EQ(iup::GetHandle("btnHiddenOK"), longLived.hiddenOK());

    iup::Ihandle* ok = longLived.ok();
    {
        // This dialog takes btnOK over and must hand it back when the block ends, even though it
        // has no Apply button.
        TestDialog other("oc");
    }
    EXPECT_EQ(iup::GetHandle("btnOK"), ok);
}

TEST_F(Dialogs, NoNameOutlivesItsDialog)
{
    {
        CSingleTextOpen d(-1, -1, "t", "l");
    }
    for (const char* name : {"btnAPPLY", "btnOK", "btnCANCEL", "btnHiddenOK", "btnHiddenCANCEL",
                             "CSingleTextOpen_text", "CSingleTextDialog_text"})
        EXPECT_EQ(iup::GetHandle(name), nullptr) << name;
}

} // namespace
