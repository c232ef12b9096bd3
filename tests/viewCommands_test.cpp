// The View, Windows and format commands in the real main window: every open
// document follows a View item, the second container moves with its
// dividers, line ends and encodings reach the file's bytes.
#include "actionManager.h"
#include "editor_fixture.h"

#include "layouts/customMenu.h"
#include "layouts/statusBar.h"
#include "layouts/tabDocument.h"
#include "layouts/toolbar.h"
#include "menu.h"
#include "viewCommands.h"

#include <QAction>

#include <cstdio>

namespace {

using docs::readBytes;

// Drives the commands through the QAction of their menu items, so the wiring from menu to command
// is tested along with the command's effect.
class Views : public editor::NoCompletion
{
protected:
    static void trigger(iup::Ihandle* item)
    {
        // ASSERT returns only from this helper. After a failed lookup the test itself goes on,
        // with the failure recorded.
        ASSERT_NE(item, nullptr);
        qobject_cast<QAction*>(iup::objectOf(item))->trigger();
        // Gives the toolkit the chance to handle pending events before the caller looks at the
        // result.
        iup::Flush();
    }
    // The item of a submenu of Options > Tools by the submenu's and item's titles.
    static iup::Ihandle* toolsItem(const std::string& sub, const std::string& title)
    {
        iup::Ihandle* tools = iup::GetHandle("toolsSubMenu");
        for (int i = 0; i < iup::GetChildCount(tools); ++i) {
            iup::Ihandle* s = iup::GetChild(tools, i);
            if (iup::GetAttribute(s, "TITLE") != sub) continue;
            // The titled entry holds its menu as child 0, and the items are the children of that
            // menu.
            iup::Ihandle* menu = iup::GetChild(s, 0);
            for (int j = 0; j < iup::GetChildCount(menu); ++j)
                if (iup::GetAttribute(iup::GetChild(menu, j), "TITLE") == title)
                    return iup::GetChild(menu, j);
        }
        // A title that is not found gives null, which trigger() reports as a failure.
        return nullptr;
    }
    static iup::Ihandle* windowsItem(const std::string& title)
    {
        // The menu is taken by its fixed place in the menu bar, so a menu added before it means
        // changing this index. at() throws when there are too few menus.
        iup::Ihandle* m = menubarItems.at(6).menu;
        for (int i = 0; i < iup::GetChildCount(m); ++i)
            if (iup::GetAttribute(iup::GetChild(m, i), "TITLE") == title)
                return iup::GetChild(m, i);
        return nullptr;
    }
    // What iconv makes of the text.
    std::string iconv(const std::string& text, const char* to) const
    {
        // The text travels through a file and needs no shell quoting. The path itself stands
        // unquoted in the command, so root must contain no blanks.
        const std::string in = (root / "iconv.in").string();
        docs::writeBytes(in, text);
        const std::string command = std::string("iconv -f UTF-8 -t ") + to + " " + in;
        // Stays empty when the command cannot be started, and the caller's comparison then fails.
        std::string out;
        if (FILE* p = ::popen(command.c_str(), "r")) {
            char buf[4096];
            std::size_t n;
            // Appends by count, not as a C string, because UTF-16 and UTF-32 output contains zero
            // bytes.
            while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
                out.append(buf, n);
            ::pclose(p);
        }
        return out;
    }
};

// Each row switches one item on and off again. After both steps the setting, the preference toggle
// and the editor state of each open document have to agree.
TEST_F(Views, EachViewItemChangesEveryOpenDocument)
{
    struct Row
    {
        const char* handle;
        // A pointer to member lets the one loop read and write a different setting for each row.
        std::string Settings::*setting;
        const char* preference;
        // The Scintilla query that shows the effect, with w as its first argument: the margin's
        // number for SCI_GETMARGINWIDTHN, the style's number for SCI_STYLEGETBOLD.
        unsigned msg;
        std::uintptr_t w;
        // The expected answers. A negative on means that a value above 0 is enough, used for the
        // line number margin, whose width is not pinned to a number here.
        std::intptr_t on, off;
    };
    const Row rows[] = {
        {"menuLineMargin", &Settings::LineMargin, "toggleLineMargin", Sci::SCI_GETMARGINWIDTHN, 0,
         -1, 0},
        {"menuBookmarkMargin", &Settings::BookmarkMargin, "toggleBookmarkMargin",
         Sci::SCI_GETMARGINWIDTHN, 1, 16, 0},
        {"menuFoldMargin", &Settings::FoldMargin, "toggleFoldMargin", Sci::SCI_GETMARGINWIDTHN, 2,
         20, 0},
        {"menuIndentGuide", &Settings::IndentGuide, "toggleIndentGuide",
         Sci::SCI_GETINDENTATIONGUIDES, 0, Sci::SC_IV_LOOKBOTH, Sci::SC_IV_NONE},
        {"menuShowEOL", &Settings::ShowEOL, "toggleShowEOL", Sci::SCI_GETVIEWEOL, 0, 1, 0},
        {"menuShowSpace", &Settings::ShowSpace, "toggleShowSpace", Sci::SCI_GETVIEWWS, 0, 1, 0},
        {"menuBoldKeyword", &Settings::BoldKeyword, "toggleBoldKeyword", Sci::SCI_STYLEGETBOLD, 6,
         1, 0},
        {"menuCaretLine", &Settings::CaretLine, "toggleCaretLine", Sci::SCI_GETCARETLINEVISIBLE, 0,
         1, 0},
    };
    // With three documents open, a command that reached only the active one would fail for the
    // others.
    std::vector<iup::Ihandle*> docs;
    for (const char* name : {"a.d", "b.d", "c.d"})
        docs.push_back(open(name, "module m;\n"));
    for (const Row& r : rows) {
        SCOPED_TRACE(r.handle);
        // The command has to find this toggle by its handle name and keep it in step with the menu
        // item.
        iup::Ihandle* toggle = iup::Toggle();
        iup::SetHandle(r.preference, toggle);
        // Starting from "on" in small letters, the first trigger must end at "ON"; a comparison
        // that ignored case would switch it off instead.
        settings.*r.setting = "on"; // only exactly ON counts as on
        iup::Ihandle* item = iup::GetHandle(r.handle);
        iup::SetAttribute(item, "VALUE", "OFF");
        trigger(item);
        EXPECT_EQ(settings.*r.setting, "ON");
        EXPECT_EQ(iup::GetAttribute(item, "VALUE"), "ON");
        EXPECT_EQ(iup::GetAttribute(toggle, "VALUE"), "ON");
        for (iup::Ihandle* s : docs) {
            const auto got = send(s, r.msg, r.w);
            if (r.on < 0)
                EXPECT_GT(got, 0);
            else
                EXPECT_EQ(got, r.on);
        }
        trigger(item);
        EXPECT_EQ(settings.*r.setting, "OFF");
        EXPECT_EQ(iup::GetAttribute(toggle, "VALUE"), "OFF");
        for (iup::Ihandle* s : docs)
            EXPECT_EQ(send(s, r.msg, r.w), r.off);
        iup::Destroy(toggle);
    }

    // The function title shows and hides the tool bar's list; the build
    // toggles only change their settings.
    iup::Ihandle* list = mainToolbar->getListHandle();
    settings.showfunctiontitle = "OFF";
    trigger(iup::GetHandle("menuFunctionTitle"));
    EXPECT_EQ(iup::GetAttribute(list, "VISIBLE"), "YES");
    trigger(iup::GetHandle("menuFunctionTitle"));
    EXPECT_EQ(iup::GetAttribute(list, "VISIBLE"), "NO");
    settings.annotation = "ON";
    settings.consoleexe = "OFF";
    trigger(iup::GetHandle("menuUseAnnotation"));
    trigger(iup::GetHandle("menuUseConsoleApp"));
    EXPECT_EQ(settings.annotation, "OFF");
    EXPECT_EQ(settings.consoleexe, "ON");
}

TEST_F(Views, EndOfLineModeThenConversionInTheBytes)
{
    // Starts from another mode than the one chosen below, so the "2" expected afterwards can only
    // come from the command.
    settings.EolType = "0";
    const std::string path = file("eol.d", "a\r\nb\r\n");
    ASSERT_TRUE(openFile(path));
    iup::Ihandle* s = sci(path);
    focus(s);
    trigger(toolsItem("Set Eol Character", "Unix"));
    EXPECT_EQ(settings.EolType, "2");
    EXPECT_EQ(iup::GetAttribute(mainStatusBar->eolHandle(), "TITLE"), "   UNIX");
    // Return is typed after the last line end, so the new line end is the only one made in the new
    // mode.
    send(s, Sci::SCI_DOCUMENTEND);
    key(s, Qt::Key_Return);
    type(s, "c");
    saveFile_cb(nullptr);
    // Setting the mode does not touch existing text: both old line ends are still CR LF, and only
    // the typed one is a lone LF.
    EXPECT_EQ(readBytes(path), "a\r\nb\r\n\nc");
    trigger(toolsItem("Convert Eol Character", "Unix"));
    saveFile_cb(nullptr);
    // Converting rewrites the line ends already there, so all three are now LF.
    EXPECT_EQ(readBytes(path), "a\nb\n\nc");
    trigger(toolsItem("Convert Eol Character", "Windows"));
    saveFile_cb(nullptr);
    EXPECT_EQ(readBytes(path), "a\r\nb\r\n\r\nc");
    EXPECT_EQ(settings.EolType, "2"); // conversion leaves the mode
}

// The same document goes through all rows in turn, so each conversion starts from the encoding of
// the row before and a character lost on the way would show in later rows. Both é and € exist in
// Windows-1252, so the first row loses nothing.
TEST_F(Views, EncodingConversionMatchesIconv)
{
    const std::string text = "caf\xC3\xA9 \xE2\x82\xAC\n"; // café €
    struct Case
    {
        const char* item;
        const char* iconvName;
        // A string_view with its length, because the UTF-32 marks contain zero bytes; as a C
        // string the big-endian one would be empty.
        std::string_view bom;
        // The status texts are padded with blanks to 11 characters, the length of "UTF16BE.BOM".
        const char* status;
    };
    using namespace std::string_view_literals;
    const Case cases[] = {
        {"Default", "WINDOWS-1252", ""sv, "DEFAULT    "},
        {"UTF8", "UTF-8", ""sv, "UTF8       "},
        {"UTF8.BOM", "UTF-8", "\xEF\xBB\xBF"sv, "UTF8.BOM   "},
        {"UTF16BE.BOM", "UTF-16BE", "\xFE\xFF"sv, "UTF16BE.BOM"},
        {"UTF16LE.BOM", "UTF-16LE", "\xFF\xFE"sv, "UTF16LE.BOM"},
        {"UTF32BE.BOM", "UTF-32BE", "\x00\x00\xFE\xFF"sv, "UTF32BE.BOM"},
        {"UTF32LE.BOM", "UTF-32LE", "\xFF\xFE\x00\x00"sv, "UTF32LE.BOM"},
    };
    const std::string path = file("enc.d", text);
    ASSERT_TRUE(openFile(path));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        trigger(toolsItem("Convert Encoding", c.item));
        // Read without saving first, since converting a document that has a file writes it at
        // once. With the byte order spelled out in its name, iconv writes no mark, so the mark is
        // put in front here.
        EXPECT_EQ(readBytes(path), std::string(c.bom) + iconv(text, c.iconvName));
        EXPECT_EQ(iup::GetAttribute(mainStatusBar->encodingHandle(), "TITLE"), c.status);
    }
    // An untitled document is written only when it is saved.
    newFile_cb(nullptr);
    trigger(toolsItem("Convert Encoding", "UTF16LE.BOM"));
    // The choice is held by the document in the meantime, although no file exists yet.
    EXPECT_EQ(getActiveDocument()->getEncoding(), encoding::UTF16LE);
    EXPECT_FALSE(docs::fs::exists(root / "NONAME#0.d"));
}

// A conversion that would lose characters first asks. Refusing must leave file, document and
// status bar untouched, and only agreeing writes the file.
TEST_F(Views, CodePageLossIsAskedFirst)
{
    const std::string text = "\xD0\xB6 \xC3\xA9\n"; // ж é: the page has é only
    const std::string path = file("loss.d", text);
    ASSERT_TRUE(openFile(path));
    CScintilla* d = getActiveDocument();
    docs::Answers answers;
    // Button 2 refuses the conversion.
    answers.button = 2;
    trigger(toolsItem("Convert Encoding", "Default"));
    // Has to stop here when no box appeared, as the next line reads the first one.
    ASSERT_EQ(answers.count(iup::PopupKind::Message), 1);
    EXPECT_NE(answers.shown[0].text.find("\"?\""), std::string::npos);
    EXPECT_EQ(readBytes(path), text);
    EXPECT_EQ(d->getEncoding(), encoding::UTF8);
    EXPECT_EQ(iup::GetAttribute(mainStatusBar->encodingHandle(), "TITLE"), "UTF8       ");
    // Button 1 agrees to the loss.
    answers.button = 1;
    trigger(toolsItem("Convert Encoding", "Default"));
    // ж becomes a question mark and é the single byte E9, so the two-byte sequences shrink to one
    // byte each.
    EXPECT_EQ(readBytes(path), "? \xE9\n");
    EXPECT_EQ(d->getEncoding(), encoding::Default);
}

TEST_F(Views, SecondContainerMovesWithItsDividers)
{
    // Has to be set before build(), so that the window made there starts with the second container
    // in the vertical split. That is why the fixture's window is torn down first.
    settings.RotateTabs = "OFF";
    {
        // Answers whatever the teardown might ask, and ends with this block before the new window
        // is built.
        docs::Answers quiet;
        layout::destroyLayout();
        iup::Destroy(mainDialog);
        iup::Flush();
    }
    build();
    iup::Ihandle* rotate = windowsItem("Split Views Horizontally");
    ASSERT_EQ(rotate, rotateTabsMenuItem);
    ASSERT_EQ(iup::GetParent(subDocumentTabs), documentSplitVertical);

    // With nothing in it the container moves and no divider changes.
    trigger(rotate);
    EXPECT_EQ(settings.RotateTabs, "ON");
    EXPECT_EQ(iup::GetAttribute(rotate, "VALUE"), "ON");
    EXPECT_EQ(iup::GetParent(subDocumentTabs), documentSplitHorizontal);
    // 1000 is the end of the divider's range, which leaves the second side no room.
    EXPECT_EQ(iup::GetInt(documentSplitHorizontal, "VALUE"), 1000);
    EXPECT_EQ(iup::GetInt(documentSplitVertical, "VALUE"), 1000);
    trigger(rotate);
    EXPECT_EQ(iup::GetParent(subDocumentTabs), documentSplitVertical);

    // With a document in it: the divider the user left comes back.
    open("left.d", "1");
    open("right.d", "2");
    moveToRightTabs_cb(nullptr);
    // Without a document on the right the command would take the same path as above, and the
    // checks on saved dividers would mean nothing.
    ASSERT_GT(iup::GetInt(subDocumentTabs, "COUNT"), 0);
    // A position other than 1000, so that its return can be recognised after two moves.
    iup::SetInt(documentSplitVertical, "VALUE", 650);
    trigger(rotate);
    EXPECT_EQ(iup::GetParent(subDocumentTabs), documentSplitHorizontal);
    // The split that lost the container gives all its room to the first side and hides its bar,
    // while the other one opens at its saved value.
    EXPECT_EQ(iup::GetInt(documentSplitVertical, "VALUE"), 1000);
    EXPECT_EQ(iup::GetInt(documentSplitVertical, "BARSIZE"), 0);
    EXPECT_GT(iup::GetInt(documentSplitHorizontal, "BARSIZE"), 0);
    EXPECT_EQ(iup::GetInt(documentSplitHorizontal, "VALUE"), documentSplitHorizontalSavedValue);
    trigger(rotate);
    EXPECT_EQ(iup::GetParent(subDocumentTabs), documentSplitVertical);
    // The way back restores the 650 set above, not a default.
    EXPECT_EQ(iup::GetInt(documentSplitVertical, "VALUE"), 650);
    EXPECT_EQ(iup::GetInt(documentSplitHorizontal, "VALUE"), 1000);
}

TEST_F(Views, ToolBarAndFullScreen)
{
    iup::Ihandle* item = windowsItem("Toolbar");
    iup::Ihandle* expander = iup::GetDialogChild(mainDialog, "KESTRUNE_TOOLBAR_EXPANDER");
    trigger(item);
    EXPECT_EQ(iup::GetAttribute(expander, "STATE"), "CLOSE");
    // Child 1 is the content that folds away with the expander.
    EXPECT_EQ(iup::GetAttribute(iup::GetChild(expander, 1), "VISIBLE"), "NO");
    EXPECT_EQ(iup::GetAttribute(item, "VALUE"), "OFF");
    trigger(item);
    EXPECT_EQ(iup::GetAttribute(expander, "STATE"), "OPEN");
    EXPECT_EQ(iup::GetAttribute(iup::GetChild(expander, 1), "VISIBLE"), "YES");
    EXPECT_EQ(iup::GetAttribute(item, "VALUE"), "ON");

    settings.USEFULLSCREEN = "OFF";
    trigger(windowsItem("Fullscreen"));
    EXPECT_EQ(settings.USEFULLSCREEN, "ON");
    EXPECT_EQ(iup::GetAttribute(mainDialog, "FULLSCREEN"), "YES");
    trigger(windowsItem("Fullscreen"));
    EXPECT_EQ(settings.USEFULLSCREEN, "OFF");
    EXPECT_EQ(iup::GetAttribute(mainDialog, "TITLE"), kMainTitle);

    // A maximised window is maximised again after full screen, and that is
    // the placement kept for the next start, with the normal size from before.
    QWidget* window = iup::widgetOf(mainDialog);
    // showMaximized() also shows the window, so its visibility is remembered and put back at the
    // end.
    const bool shown = window->isVisible();
    window->showMaximized();
    iup::Flush();
    ASSERT_TRUE(window->isMaximized());
    // The rest compares with this state, so it must be in place before full screen is entered.
    ASSERT_EQ(settings.PLACEMENT, "MAXIMIZED");
    const std::string normalSize = settings.RASTERSIZE;
    // The first pass enters full screen and the second leaves it. The placement is checked in
    // both, so closing the program while in full screen would also keep "MAXIMIZED".
    for (int i = 0; i < 2; ++i) {
        trigger(windowsItem("Fullscreen"));
        iup::Flush();
        EXPECT_EQ(settings.PLACEMENT, "MAXIMIZED") << i;
    }
    EXPECT_FALSE(window->isFullScreen());
    EXPECT_TRUE(window->isMaximized());
    EXPECT_EQ(settings.PLACEMENT, "MAXIMIZED");
    // The stored size is still the one from before, not that of the maximised or full screen
    // window.
    EXPECT_EQ(settings.RASTERSIZE, normalSize);
    window->showNormal();
    window->setVisible(shown);
}

} // namespace
