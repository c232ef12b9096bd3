// The document's editor control: what setGlobalSetting leaves in the
// control, the line-number margin, the lexer by extension, the modified
// mark, margins and renaming.
#include "actionManager.h"
#include "documents_fixture.h"

#include "toolkit/scintillaCodes.h"
#include "tools.h"
#include "windowParts.h"

#include <functional>

using namespace docs;

namespace {

// Drives a document's editor control inside the main window and reads the outcome back, largely by
// messages to the control itself, so a setting counts only once it has reached the engine. Tests
// change the shared settings, then either open a file, which applies them, or call reapply on a
// document already open. open records the path in last, through which reapply finds its document,
// so open has to come first and a second open moves the target. Margin clicks, zoom and file drops
// are simulated by calling their callbacks directly.
class Editor : public Window
{
protected:
    // A document opened from a file of the test's folder.
    iup::Ihandle* open(const std::string& name, std::string_view text = "module m;\n")
    {
        const std::string path = file(name, text);
        // EXPECT, because ASSERT returns without a value and cannot be used in a function that has
        // a result. A failed open is therefore reported and the helper carries on.
        EXPECT_TRUE(openFile(path));
        last = path;
        return sci(path);
    }
    void reapply() { doc(last)->setGlobalSetting(false); }
    std::string last;
};

// Each toggle, on and off, read back from the engine.
TEST_F(Editor, TogglesReachTheControl)
{
    struct Case
    {
        // A pointer to member lets each row name the settings field it switches; the loop assigns
        // through settings.*c.toggle.
        std::string Settings::*toggle;
        const char* value;
        unsigned msg;
        // First argument of the message: a margin number or a style number, and 0 where the
        // message takes none.
        std::uintptr_t w;
        std::intptr_t expected;
    };
    // Margin 0 holds line numbers, 1 bookmarks and 2 folds; styles 6 and 22 are keyword styles.
    // The fold mask uses the top bits of 32, so it is cast through int to get the same negative
    // value the control returns. TabUseingSpace is inverted: ON expects SCI_GETUSETABS to be 0.
    const Case cases[] = {
        {&Settings::BookmarkMargin, "ON", Sci::SCI_GETMARGINWIDTHN, 1, 16},
        {&Settings::BookmarkMargin, "ON", Sci::SCI_GETMARGINSENSITIVEN, 1, 1},
        {&Settings::BookmarkMargin, "OFF", Sci::SCI_GETMARGINWIDTHN, 1, 0},
        {&Settings::FoldMargin, "ON", Sci::SCI_GETMARGINWIDTHN, 2, 20},
        {&Settings::FoldMargin, "ON", Sci::SCI_GETMARGINMASKN, 2,
         static_cast<std::intptr_t>(static_cast<int>(Sci::SC_MASK_FOLDERS))},
        {&Settings::FoldMargin, "OFF", Sci::SCI_GETMARGINWIDTHN, 2, 0},
        {&Settings::FoldMargin, "OFF", Sci::SCI_GETMARGINSENSITIVEN, 2, 0},
        {&Settings::LineMargin, "OFF", Sci::SCI_GETMARGINWIDTHN, 0, 0},
        {&Settings::IndentGuide, "ON", Sci::SCI_GETINDENTATIONGUIDES, 0, Sci::SC_IV_LOOKBOTH},
        {&Settings::IndentGuide, "OFF", Sci::SCI_GETINDENTATIONGUIDES, 0, Sci::SC_IV_NONE},
        {&Settings::CaretLine, "ON", Sci::SCI_GETCARETLINEVISIBLE, 0, 1},
        {&Settings::CaretLine, "OFF", Sci::SCI_GETCARETLINEVISIBLE, 0, 0},
        {&Settings::WordWrap, "ON", Sci::SCI_GETWRAPMODE, 0, 1},
        {&Settings::WordWrap, "OFF", Sci::SCI_GETWRAPMODE, 0, 0},
        {&Settings::TabUseingSpace, "ON", Sci::SCI_GETUSETABS, 0, 0},
        {&Settings::TabUseingSpace, "ON", Sci::SCI_GETBACKSPACEUNINDENTS, 0, 1},
        {&Settings::TabUseingSpace, "OFF", Sci::SCI_GETUSETABS, 0, 1},
        {&Settings::ShowEOL, "ON", Sci::SCI_GETVIEWEOL, 0, 1},
        {&Settings::ShowEOL, "OFF", Sci::SCI_GETVIEWEOL, 0, 0},
        {&Settings::ShowSpace, "ON", Sci::SCI_GETVIEWWS, 0, 1},
        {&Settings::ShowSpace, "OFF", Sci::SCI_GETVIEWWS, 0, 0},
        {&Settings::MultiSelection, "ON", Sci::SCI_GETMULTIPLESELECTION, 0, 1},
        {&Settings::MultiSelection, "ON", Sci::SCI_GETADDITIONALSELECTIONTYPING, 0, 1},
        {&Settings::MultiSelection, "OFF", Sci::SCI_GETMULTIPLESELECTION, 0, 0},
        {&Settings::ignorecase, "ON", Sci::SCI_AUTOCGETIGNORECASE, 0, 1},
        {&Settings::ignorecase, "OFF", Sci::SCI_AUTOCGETIGNORECASE, 0, 0},
        {&Settings::caseinsensitive, "ON", Sci::SCI_AUTOCGETCASEINSENSITIVEBEHAVIOUR, 0, 1},
        {&Settings::BoldKeyword, "ON", Sci::SCI_STYLEGETBOLD, 6, 1},
        {&Settings::BoldKeyword, "ON", Sci::SCI_STYLEGETBOLD, 22, 1},
    };
    // One control serves all rows, so an OFF row also shows that reapplying undoes what an earlier
    // ON row left behind.
    iup::Ihandle* ed = open("t.d");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " message " << c.msg << " " << c.w);
        // Back to the defaults before each row, so that only the row's own toggle differs from
        // them.
        settings = Settings();
        settings.*c.toggle = c.value;
        reapply();
        EXPECT_EQ(send(ed, c.msg, c.w), c.expected);
    }
    settings = Settings();
    reapply();
    EXPECT_EQ(send(ed, Sci::SCI_GETMARGINWIDTHN, 1), 16); // on by default
}

TEST_F(Editor, NumericSettingsAndTheirBounds)
{
    iup::Ihandle* ed = open("n.d");
    // 256 is Scintilla's SC_ALPHA_NOALPHA, an opaque selection. Both ends, 0 and 255, and the
    // out-of-range -5 become 256, while 100 passes through unchanged.
    for (auto [alpha, expected] : {std::pair{"0", 256}, {"255", 256}, {"100", 100}, {"-5", 256}}) {
        settings.colorSettings.selAlpha = alpha;
        reapply();
        EXPECT_EQ(send(ed, Sci::SCI_GETSELALPHA), expected) << alpha;
    }
    // The outline is the fill plus 64, capped at 255: 100 gives 164, and 200 would give 264 and so
    // ends at 255. Values outside the range, 300 and -1, give 255 for both.
    for (auto [alpha, fill, outline] :
         {std::tuple{"200", 200, 255}, {"100", 100, 164}, {"300", 255, 255}, {"-1", 255, 255}}) {
        settings.colorSettings.currentwordAlpha = alpha;
        reapply();
        EXPECT_EQ(send(ed, Sci::SCI_INDICGETALPHA, 8), fill) << alpha;
        EXPECT_EQ(send(ed, Sci::SCI_INDICGETOUTLINEALPHA, 8), outline) << alpha;
    }
    settings.ColumnEdge = "80";
    reapply();
    EXPECT_EQ(send(ed, Sci::SCI_GETEDGEMODE), Sci::EDGE_LINE);
    EXPECT_EQ(send(ed, Sci::SCI_GETEDGECOLUMN), 80);
    // Column 0 switches the edge line off instead of drawing it at the left border.
    settings.ColumnEdge = "0";
    reapply();
    EXPECT_EQ(send(ed, Sci::SCI_GETEDGEMODE), Sci::EDGE_NONE);
    settings.TabWidth = "8";
    reapply();
    EXPECT_EQ(send(ed, Sci::SCI_GETTABWIDTH), 8);
    EXPECT_EQ(send(ed, Sci::SCI_INDICGETSTYLE, 8), settings.indicatorStyle);
}

// A setting that is no number would stop every document from opening: the
// control gets the built-in value instead, and the bad value is reported.
TEST_F(Editor, ABadNumberFallsBackToTheBuiltInValue)
{
    settings.TabWidth = "four";
    settings.EXTRAASCENT = "";
    // Size 0 is a number but no usable size: it becomes 10 without a message, so the count below
    // covers only the other two settings.
    settings.fontList[1].fontText = "Courier New,0";
    // Has to exist before the document opens, since the messages appear while the settings are
    // being applied.
    Answers answers;
    iup::Ihandle* ed = open("bad.d");
    ASSERT_NE(ed, nullptr);
    EXPECT_EQ(iup::GetChildCount(mainDocumentTabs), 1);
    EXPECT_EQ(send(ed, Sci::SCI_GETTABWIDTH), 4);
    EXPECT_EQ(send(ed, Sci::SCI_GETEXTRAASCENT), 0);
    EXPECT_EQ(send(ed, Sci::SCI_STYLEGETSIZE, 32), 10);
    EXPECT_EQ(answers.count(iup::PopupKind::Message), 2); // TabWidth and EXTRAASCENT
    open("bad2.d");
    EXPECT_EQ(answers.count(iup::PopupKind::Message), 2); // each once per run
}

TEST_F(Editor, StyleColoursAndFonts)
{
    // Entry 1 is the document font, which reaches style 32, Scintilla's default style; entry 10 is
    // the font of styles 40 and 41. Both are set before opening, so no reapply is needed.
    settings.fontList[1].fontText = "Liberation Mono,13 Bold";
    settings.fontList[10].fontText = "Liberation Serif,7";
    iup::Ihandle* ed = open("s.d");
    const ColorSettings& c = settings.colorSettings;
    auto fore = [&](int style) { return send(ed, Sci::SCI_STYLEGETFORE, style); };
    auto back = [&](int style) { return send(ed, Sci::SCI_STYLEGETBACK, style); };
    // Converts a colour setting's text to the number the control reports, so both sides of a
    // comparison have the same form.
    auto rgb = [](const std::string& t) { return static_cast<std::intptr_t>(convertIupColor(t)); };
    EXPECT_EQ(send(ed, Sci::SCI_STYLEGETSIZE, 32), 13);
    EXPECT_EQ(send(ed, Sci::SCI_STYLEGETBOLD, 32), 1);
    EXPECT_EQ(send(ed, Sci::SCI_STYLEGETSIZE, 14), 13); // every style starts as the default
    EXPECT_EQ(send(ed, Sci::SCI_STYLEGETSIZE, 40), 7);
    EXPECT_EQ(send(ed, Sci::SCI_STYLEGETSIZE, 41), 7);
    for (int style : {1, 2, 3}) {
        EXPECT_EQ(fore(style), rgb(c.SCE_B_COMMENT_Fore));
        EXPECT_EQ(back(style), rgb(c.SCE_B_COMMENT_Back));
    }
    EXPECT_EQ(fore(4), rgb(c.SCE_B_COMMENTBLOCK_Fore));
    EXPECT_EQ(fore(10), rgb(c.SCE_B_STRING_Fore));
    EXPECT_EQ(fore(12), rgb(c.SCE_B_PREPROCESSOR_Fore));
    EXPECT_EQ(fore(6), rgb(c.keyword0));
    EXPECT_EQ(fore(22), rgb(c.keyword5));
    EXPECT_EQ(back(22), rgb(c.scintillaBack));
    EXPECT_EQ(fore(33), rgb(c.linenumFore));
    EXPECT_EQ(back(33), rgb(c.linenumBack));
    // Style 35 is Scintilla's unmatched brace. Its yellow on magenta is constant and does not come
    // from the colour settings.
    EXPECT_EQ(fore(35), rgb("255 255 0"));
    EXPECT_EQ(back(35), rgb("255 0 255"));
    EXPECT_EQ(send(ed, Sci::SCI_STYLEGETBOLD, 34), 1);
    EXPECT_EQ(fore(40), rgb(c.errorFore));
    EXPECT_EQ(back(41), rgb(c.warningBack));
    EXPECT_EQ(send(ed, Sci::SCI_GETCARETLINEBACK), rgb(c.caretLine));
}

TEST_F(Editor, LexerAndTabImageFollowTheExtension)
{
    struct Case
    {
        const char* name;
        int lexer;
        const char* image;
    };
    // The first line takes offsets 0 to 7, so "class" starts at 8 and offset 9 is inside it. The
    // third line starts at 19, which puts the opening quote at 30.
    const std::string text = "// note\nclass m {}\nstring s = \"x\";\n";
    // "B.D" shows that the case of the extension does not matter.
    for (const Case& c :
         {Case{"a.d", Sci::SCLEX_D, "icon_bas"}, Case{"B.D", Sci::SCLEX_D, "icon_bas"},
          Case{"c.di", Sci::SCLEX_D, "icon_bi"}, Case{"d.txt", Sci::SCLEX_NULL, "icon_txt"}}) {
        SCOPED_TRACE(c.name);
        iup::Ihandle* ed = open(c.name, text);
        EXPECT_EQ(send(ed, Sci::SCI_GETLEXER), c.lexer);
        const int pos = iup::GetChildPos(mainDocumentTabs, ed);
        EXPECT_EQ(iup::GetAttributeId(mainDocumentTabs, "TABIMAGE", pos), c.image);
        EXPECT_EQ(iup::GetAttributeId(mainDocumentTabs, "TABTIP", pos), last);
        // Styles the whole text at once (-1 means to the end). The control otherwise styles only
        // as needed, and the offsets read below might not have a style yet.
        send(ed, Sci::SCI_COLOURISE, 0, -1);
        const bool d = c.lexer == Sci::SCLEX_D;
        EXPECT_EQ(send(ed, Sci::SCI_GETSTYLEAT, 1), d ? 2 : 0);   // line comment
        EXPECT_EQ(send(ed, Sci::SCI_GETSTYLEAT, 9), d ? 6 : 0);   // "class", keyword set 0
        EXPECT_EQ(send(ed, Sci::SCI_GETSTYLEAT, 30), d ? 10 : 0); // the string
    }
}

// (style size + 1) pixels per digit, at least five unless FixedLineMargin is OFF.
TEST_F(Editor, LineNumberMarginWidth)
{
    struct Case
    {
        const char* fixed;
        int lines;
        int digits;
    };
    // 12345 just fills the five-digit minimum and 123456 is the first to exceed it. At size 10
    // they need 11 * 5 = 55 and 11 * 6 = 66 pixels.
    for (const Case& c :
         {Case{"ON", 12, 5}, Case{"ON", 12345, 5}, Case{"ON", 123456, 6}, Case{"OFF", 12, 2}}) {
        SCOPED_TRACE(testing::Message() << c.fixed << " " << c.lines);
        settings.FixedLineMargin = c.fixed;
        // One newline fewer than the wanted count, because the text after the last newline is a
        // line too. The name holds both the count and the setting, so the two 12-line cases get
        // separate files.
        iup::Ihandle* ed =
            open("m" + std::to_string(c.lines) + c.fixed + ".d", std::string(c.lines - 1, '\n'));
        const int size = static_cast<int>(send(ed, Sci::SCI_STYLEGETSIZE, 32));
        EXPECT_EQ(send(ed, Sci::SCI_GETMARGINWIDTHN, 0), (size + 1) * c.digits);
    }
}

TEST_F(Editor, EolModeComesFromTheSettingNotTheFile)
{
    for (auto [type, mode] :
         {std::pair{"0", Sci::SC_EOL_CRLF}, {"1", Sci::SC_EOL_CR}, {"2", Sci::SC_EOL_LF}}) {
        settings.EolType = type;
        // Each file uses plain "\n", yet settings "0" and "1" still give CRLF and CR.
        iup::Ihandle* ed = open(std::string("e") + type + ".d", "a\nb\n");
        EXPECT_EQ(send(ed, Sci::SCI_GETEOLMODE), mode) << type;
    }
}

TEST_F(Editor, FontEntriesAreParsed)
{
    struct Case
    {
        const char* text;
        std::array<std::string, 6> parts;
    };
    // The parts are name, size, bold, italic, underline and strikeout. Without a comma all six
    // stay empty; a missing or zero size becomes "10". Style words may come without a size,
    // doubled spaces are skipped, and lower-case "bold" does not count, though the 9 after it is
    // still read.
    const Case cases[] = {
        {"Consolas,11 Bold Italic", {"Consolas", "11", "YES", "YES", "NO", "NO"}},
        {"Consolas,Bold", {"Consolas", "10", "YES", "NO", "NO", "NO"}},
        {"Consolas 11", {"", "", "", "", "", ""}},
        {"Consolas,11  Underline", {"Consolas", "11", "NO", "NO", "YES", "NO"}},
        {"Consolas,0", {"Consolas", "10", "NO", "NO", "NO", "NO"}},
        {"Consolas,bold 9 Strikeout", {"Consolas", "9", "NO", "NO", "NO", "YES"}},
    };
    for (const Case& c : cases) {
        settings.fontList[1].fontText = c.text;
        EXPECT_EQ(parseFontSetting(1), c.parts) << c.text;
    }
}

// The modified mark follows the save point in the title and the tab alike.
TEST_F(Editor, TheModifiedMarkFollowsTheSavePoint)
{
    iup::Ihandle* ed = open("mark.d");
    // Looks the tab's position up on every call, so the title read belongs to this control
    // wherever its tab stands.
    auto tabTitle = [&] {
        return iup::GetAttributeId(mainDocumentTabs, "TABTITLE",
                                   iup::GetChildPos(mainDocumentTabs, ed));
    };
    EXPECT_EQ(tabTitle(), "mark.d");
    edit(last, "x");
    EXPECT_EQ(tabTitle(), "*mark.d");
    EXPECT_EQ(doc(last)->getTitle(), "*mark.d");
    // Undoing the only edit returns the text to its save point, which clears the mark without
    // saving. Flush lets pending events run before the title is read.
    send(ed, Sci::SCI_UNDO);
    iup::Flush();
    EXPECT_EQ(tabTitle(), "mark.d");
    EXPECT_FALSE(doc(last)->isModified());

    // A saved clean document stays as it is.
    EXPECT_TRUE(doc(last)->saveFile());
    EXPECT_EQ(tabTitle(), "mark.d");
    // A freshly set text is clean and cannot be undone.
    doc(last)->setText("new text");
    EXPECT_FALSE(doc(last)->isModified());
    EXPECT_EQ(send(ed, Sci::SCI_CANUNDO), 0);
}

TEST_F(Editor, MarginClicksToggleBookmarksAndFolds)
{
    iup::Ihandle* ed = open("fold.d", "void f()\n{\n    int a;\n}\n");
    // The status string of a click with no modifier keys; a "C" in its second place stands for
    // Ctrl.
    const char* plain = "          ";
    CScintilla_marginClick_cb(ed, 1, 2, plain);
    // The control returns a bit mask of the line's markers, so the bookmark, marker 1, is the bit
    // of value 2.
    EXPECT_EQ(send(ed, Sci::SCI_MARKERGET, 2) & 2, 2);
    CScintilla_marginClick_cb(ed, 1, 2, plain);
    EXPECT_EQ(send(ed, Sci::SCI_MARKERGET, 2) & 2, 0);
    CScintilla_marginClick_cb(ed, 1, 2, " C        ");
    EXPECT_EQ(send(ed, Sci::SCI_MARKERGET, 2), 0); // Ctrl is for breakpoints while debugging

    send(ed, Sci::SCI_COLOURISE, 0, -1);
    ASSERT_TRUE(send(ed, Sci::SCI_GETFOLDLEVEL, 1) & Sci::SC_FOLDLEVELHEADERFLAG);
    CScintilla_marginClick_cb(ed, 2, 1, plain);
    // The first click folds the block and the second opens it again.
    EXPECT_EQ(send(ed, Sci::SCI_GETFOLDEXPANDED, 1), 0);
    CScintilla_marginClick_cb(ed, 2, 1, plain);
    EXPECT_EQ(send(ed, Sci::SCI_GETFOLDEXPANDED, 1), 1);
}

TEST_F(Editor, ZoomKeepsHiddenMarginsHidden)
{
    settings.BookmarkMargin = "OFF";
    iup::Ihandle* ed = open("z.d");
    // Taken before the zoom callback, as the base of the widths below.
    const int size = static_cast<int>(send(ed, Sci::SCI_STYLEGETSIZE, 32));
    CScintilla_zoom_cb(ed, 2);
    // Zoom 2 is added to the size before the usual extra pixel: at size 10 each digit takes 13
    // pixels, so five take 65. The fold margin is one such unit, 13, and the bookmark margin stays
    // at 0 because its setting is OFF.
    EXPECT_EQ(send(ed, Sci::SCI_GETMARGINWIDTHN, 0), 5 * (size + 3));
    EXPECT_EQ(send(ed, Sci::SCI_GETMARGINWIDTHN, 1), 0);
    EXPECT_EQ(send(ed, Sci::SCI_GETMARGINWIDTHN, 2), size + 3);
}

// Renaming moves the document's key and retitles its tab; a changed
// extension changes the lexer and the image too.
TEST_F(Editor, RenameFollowsTheNewPath)
{
    iup::Ihandle* ed = open("old.d");
    const std::string old = last;
    const std::string renamed = (root / "new.txt").string();
    // The file is moved on disk first, so the new path exists when the document takes it over.
    fs::rename(old, renamed);
    ASSERT_TRUE(doc(old)->rename(renamed));
    EXPECT_EQ(doc(old), nullptr);
    ASSERT_NE(doc(renamed), nullptr);
    // The control itself survives the rename, so the old handle still finds the tab.
    const int pos = iup::GetChildPos(mainDocumentTabs, ed);
    EXPECT_EQ(iup::GetAttributeId(mainDocumentTabs, "TABTITLE", pos), "new.txt");
    EXPECT_EQ(iup::GetAttributeId(mainDocumentTabs, "TABTIP", pos), renamed);
    EXPECT_EQ(iup::GetAttributeId(mainDocumentTabs, "TABIMAGE", pos), "icon_txt");
    EXPECT_EQ(send(ed, Sci::SCI_GETLEXER), Sci::SCLEX_NULL);

    // A rename onto another open document would lose it: refused.
    const std::string other = file("other.d");
    ASSERT_TRUE(openFile(other));
    EXPECT_FALSE(doc(renamed)->rename(other));
    // Both documents are still open after the refusal, neither having replaced the other.
    EXPECT_EQ(openDocuments.size(), 2u);
}

// Files dropped on an editor: a project folder opens its project, a file
// opens as a document and becomes a recent file, a missing path does nothing.
TEST_F(Editor, DroppedFilesOpen)
{
    iup::Ihandle* ed = open("target.d");
    const std::string dropped = file("dropped.d");
    fs::create_directories(root / "prj");
    // An empty project file is enough to make the folder count as a project.
    writeBytes(root / "prj/D.kestrune", "");
    Answers answers;
    // The 0 is the index of the dropped file and the two ones are the drop position.
    CScintilla_dropFiles_cb(ed, (root / "missing.d").c_str(), 0, 1, 1);
    EXPECT_EQ(openDocuments.size(), 1u);
    CScintilla_dropFiles_cb(ed, dropped.c_str(), 0, 1, 1);
    ASSERT_NE(doc(dropped), nullptr);
    EXPECT_EQ(getActiveDocument(), doc(dropped));
    ASSERT_FALSE(settings.recentFiles.empty());
    EXPECT_EQ(settings.recentFiles.back(), dropped);
    CScintilla_dropFiles_cb(ed, (root / "prj").c_str(), 0, 1, 1);
    // The folder went to the project table under its path; the open documents are still target.d
    // and dropped.d.
    EXPECT_EQ(openDocuments.size(), 2u);
    EXPECT_EQ(projectTable.count((root / "prj").string()), 1u);
}

} // namespace
