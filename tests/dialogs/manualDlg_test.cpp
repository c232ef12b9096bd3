// The manuals list in the real main window: the dialog's working list with
// entries it does not show, OK rebuilding the Options menu, and an item
// opening its manual through the desktop's opener (a stand-in on PATH that
// records what it was given).
#include "findtools_fixture.h"

#include "dialogs/manualDlg.h"

#include <QLineEdit>
#include <QListWidget>

#include <cstdlib>

namespace {

using docs::readBytes;
using findtools::fire;
using findtools::Typing;
namespace fs = std::filesystem;
using V = std::vector<std::string>;

// Works the dialog without running it modally, by firing its buttons: 0 adds, 1 removes, 2 moves
// up, 3 moves down, 4 browses and 5 is OK. Edits go to the dialog's working list, and
// settings.manualList changes only with OK.
class Manuals : public findtools::Window
{
protected:
    static std::unique_ptr<CManualDialog> open()
    {
        return std::make_unique<CManualDialog>(480, -1, caption("manual"), false,
                                               "KESTRUNE_MAIN_DIALOG");
    }
    // The dialog counts its items from 1 and Qt its rows from 0, so item 2 is row 1.
    static void choose(CManualDialog& d, int n)
    {
        auto* l = qobject_cast<QListWidget*>(iup::widgetOf(d.manualList()));
        ASSERT_NE(l, nullptr);
        l->setCurrentRow(n - 1);
        iup::Flush();
    }
    static void typePath(CManualDialog& d, const std::string& text)
    {
        auto* edit = qobject_cast<QLineEdit*>(iup::widgetOf(d.pathText()));
        ASSERT_NE(edit, nullptr);
        // With the old path selected, the first key typed replaces it.
        edit->selectAll();
        QTest::keyClicks(edit, QString::fromStdString(text));
    }
    static V items(const CManualDialog& d)
    {
        V out;
        for (int i = 1; i <= iup::GetInt(d.manualList(), "COUNT"); ++i)
            out.push_back(iup::GetAttributeId(d.manualList(), "", i));
        return out;
    }
    static iup::Ihandle* optionsMenu() { return iup::GetHandle("optionsMenu"); }
};

// Entries the dialog does not list keep their places, and each item edits
// and moves its own entry.
TEST_F(Manuals, ItemsStandForTheirOwnEntries)
{
    // The second entry has no comma and is not listed, yet it keeps its place. The menu numbers
    // follow the entries, so B is #3 although it is the second item shown.
    settings.manualList = {"A,/a.chm", "no comma", "B,/x,y.chm", "C,/c.chm"};
    rebuildManualItems();
    EXPECT_EQ(findtools::numberedItems(optionsMenu()), (V{"#1. A", "#3. B", "#4. C"}));
    auto d = open();
    EXPECT_EQ(items(*d), (V{"A", "B", "C"}));

    choose(*d, 2);
    EXPECT_EQ(iup::GetAttribute(d->pathText(), "VALUE"), "/x,y.chm") << "split at the first comma";
    choose(*d, 3);
    // The blanks at both ends are dropped and the one inside the name stays.
    typePath(*d, "  /docs/c v2.chm ");
    fire(d->button(2)); // C up
    EXPECT_EQ(items(*d), (V{"A", "C", "B"}));
    EXPECT_EQ(d->workingList(), (V{"A,/a.chm", "no comma", "C,/docs/c v2.chm", "B,/x,y.chm"}));
    choose(*d, 1);
    // A trades places with C, the next entry on show, and "no comma" stays second between them.
    fire(d->button(3)); // A down
    EXPECT_EQ(d->workingList(), (V{"C,/docs/c v2.chm", "no comma", "A,/a.chm", "B,/x,y.chm"}));
    // The selection has moved along with A, so the remove hits A without another choose().
    fire(d->button(1)); // remove A
    EXPECT_EQ(d->workingList(), (V{"C,/docs/c v2.chm", "no comma", "B,/x,y.chm"}));
    EXPECT_EQ(iup::GetInt(d->manualList(), "VALUE"), 0) << "nothing selected after a remove";
    EXPECT_EQ(iup::GetAttribute(d->pathText(), "VALUE"), "");

    // With nothing selected, moves, removes and edits change nothing.
    for (int b : {1, 2, 3})
        fire(d->button(b));
    // Typing with no item selected must not end up in the entry that was edited last.
    typePath(*d, "/lost");
    EXPECT_EQ(d->workingList(), (V{"C,/docs/c v2.chm", "no comma", "B,/x,y.chm"}));
    choose(*d, 1);
    fire(d->button(2)); // up at the top
    choose(*d, 2);
    fire(d->button(3)); // down at the bottom
    EXPECT_EQ(items(*d), (V{"C", "B"}));

    EXPECT_EQ(fire(d->button(5)), iup::CLOSE);
    EXPECT_EQ(settings.manualList, (V{"C,/docs/c v2.chm", "no comma", "B,/x,y.chm"}));
    EXPECT_EQ(findtools::numberedItems(optionsMenu()), (V{"#1. C", "#3. B"}));
}

TEST_F(Manuals, AddAndBrowseCancelKeepsTheList)
{
    settings.manualList = {"A,/a.chm"};
    rebuildManualItems();
    {
        auto d = open();
        Typing typing;
        // Used up in order, one text for each of the three presses of the add button.
        typing.texts = {"Phobos", "", "x,y"};
        fire(d->button(0));
        EXPECT_EQ(items(*d), (V{"A", "Phobos"}));
        EXPECT_EQ(iup::GetInt(d->manualList(), "VALUE"), 2);
        EXPECT_EQ(d->workingList().back(), "Phobos,");
        fire(d->button(0)); // empty: nothing
        fire(d->button(0)); // a comma would end the name: refused
        EXPECT_EQ(items(*d), (V{"A", "Phobos"}));
        // The one message is for the comma; the empty name is passed over silently.
        EXPECT_EQ(typing.count(iup::PopupKind::Message), 1);

        typing.files = {"/m/phobos.chm"};
        fire(d->button(4));
        EXPECT_EQ(typing.shown.back().extFilter, "CHM Files|*.chm|" + caption("allfile") + "|*.*");
        EXPECT_EQ(d->workingList().back(), "Phobos,/m/phobos.chm");
        // Cancel throws the working list away, so neither the settings nor the menu gain Phobos.
        fire(iup::GetHandle("btnCANCEL"));
    }
    EXPECT_EQ(settings.manualList, (V{"A,/a.chm"}));
    EXPECT_EQ(findtools::numberedItems(optionsMenu()), (V{"#1. A"}));

    // Through the Options menu's item, as the user opens it.
    iup::ScopedResponder inside([](const iup::PopupRequest& r) {
        iup::PopupAnswer a;
        if (r.kind == iup::PopupKind::Dialog)
            a.run = [](iup::Ihandle*) {
                // The menu item makes this dialog itself, so the test has no object to ask and
                // finds the controls by their global handles.
                iup::Ihandle* list = iup::GetHandle("listManuals_Handle");
                qobject_cast<QListWidget*>(iup::widgetOf(list))->setCurrentRow(0);
                iup::Flush();
                // The remove button is the second child, index 1, of the box that follows the
                // list.
                fire(iup::GetChild(iup::GetBrother(list), 1)); // remove
                return fire(iup::GetHandle("btnOK"));
            };
        return a;
    });
    findtools::trigger(findtools::menuItem(caption("manual")));
    EXPECT_TRUE(settings.manualList.empty());
    EXPECT_TRUE(findtools::numberedItems(optionsMenu()).empty());
}

TEST_F(Manuals, AnItemOpensAnExistingManualWithoutAShellOrAWait)
{
    const fs::path bin = root / "bin";
    fs::create_directories(bin);
    const fs::path out = root / "opened";
    // Each argument is written with a zero byte after it, so blanks and extra arguments would
    // show. The rename at the end means that a waiting test finds the file complete.
    docs::writeBytes(bin / "xdg-open", "#!/bin/sh\nprintf '%s\\0' \"$@\" > \"" + out.string() +
                                           ".part\"\nmv \"" + out.string() + ".part\" \"" +
                                           out.string() + "\"\n");
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    // Copied into a string, because the pointer from getenv may not outlive the setenv that
    // follows.
    const std::string path = std::getenv("PATH");
    ::setenv("PATH", (bin.string() + ":" + path).c_str(), 1);

    // The name holds a command substitution, a semicolon, blanks, a comma and an upper-case
    // extension. A shell would act on the first three, and a split at the last comma would cut the
    // path.
    const std::string manual = file("docs/the $(touch x); manual,v2.CHM", "ITSF");
    const std::string text = file("docs/notes.txt", "x");
    settings.manualList = {"Gone,/nowhere/m.chm", "Text," + text, "v2. the book," + manual};
    rebuildManualItems();
    // One path does not exist and the other is not a .chm file, so neither may reach the opener.
    for (const char* title : {"#1. Gone", "#2. Text"})
        findtools::trigger(findtools::menuItem(title));
    findtools::trigger(findtools::menuItem("#3. v2. the book"));
    // The menu item returns without waiting for the opener, so the test has to wait for its
    // output.
    ASSERT_TRUE(findtools::waitForFile(out));
    EXPECT_EQ(readBytes(out), manual + std::string(1, '\0')) << "only the manual, as one argument";
    // This file would be there if a shell in the manual's folder had run the "touch x" in the
    // name.
    EXPECT_FALSE(fs::exists(root / "docs" / "x"));
    ::setenv("PATH", path.c_str(), 1);
}

} // namespace
