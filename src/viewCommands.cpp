/*
 * Carries out the menu commands that change how documents are shown and stored. The thirteen check
 * items share flipView, each passing its row in kViewToggles, so the table's order and those
 * numbers must agree. The rest act directly on the window handles or on the documents. Lasting
 * state is kept in the global settings and in the documents, not here. installViewCommands hands
 * every callback over by name.
 */
#include "viewCommands.h"

#include "actionManager.h"
#include "global.h"
#include "layouts/commandChannel.h"
#include "layouts/statusBar.h"
#include "layouts/tabDocument.h"
#include "layouts/toolbar.h"
#include "platform/codepage.h"
#include "scintilla.h"
#include "toolkit/iup.h"
#include "toolkit/scintillaCodes.h"
#include "toolkit/scintillaElement.h"
#include "tools.h"

#include <filesystem>
#include <string_view>

namespace {

// The follow-up flipView runs once the new value is stored. Nothing suits settings that need no
// immediate change on screen.
enum class Then { Reapply, FunctionList, Nothing };

struct ViewToggle
{
    const char* command;
    // A pointer to member, so the constant table can name a setting without holding the settings
    // object.
    std::string Settings::*setting;
    const char* preference; // the preferences dialog's toggle
    Then then;
};

// Rows are addressed by position: inserting one in the middle shifts every later callback onto the
// wrong setting. Append new rows, or renumber the callbacks.
constexpr ViewToggle kViewToggles[] = {
    {"menuLineMargin_cb", &Settings::LineMargin, "toggleLineMargin", Then::Reapply},
    {"menuBookmarkMargin_cb", &Settings::BookmarkMargin, "toggleBookmarkMargin", Then::Reapply},
    {"menuFoldMargin_cb", &Settings::FoldMargin, "toggleFoldMargin", Then::Reapply},
    {"menuIndentGuide_cb", &Settings::IndentGuide, "toggleIndentGuide", Then::Reapply},
    {"menuShowEOL_cb", &Settings::ShowEOL, "toggleShowEOL", Then::Reapply},
    {"menuShowSpace_cb", &Settings::ShowSpace, "toggleShowSpace", Then::Reapply},
    {"menuBraceMatch_cb", &Settings::BraceMatchHighlight, "toggleBraceMatch", Then::Reapply},
    {"menuBoldKeyword_cb", &Settings::BoldKeyword, "toggleBoldKeyword", Then::Reapply},
    {"menuCaretLine_cb", &Settings::CaretLine, "toggleCaretLine", Then::Reapply},
    {"menuHighlightCurrentWord_cb", &Settings::HighlightCurrentWord, "toggleCurrentWord",
     Then::Reapply},
    {"menuFunctionTitle_cb", &Settings::showfunctiontitle, "toggleFunctionTitle",
     Then::FunctionList},
    {"menuUseAnnotation_cb", &Settings::annotation, "toggleAnnotation", Then::Nothing},
    {"menuUseConsoleApp_cb", &Settings::consoleexe, "toggleConsoleExe", Then::Nothing},
};

// The row must be 0 to 12; it is not checked. The menu item is not passed in, so its check mark is
// not set here.
int flipView(std::size_t row)
{
    const ViewToggle& t = kViewToggles[row];
    // A reference, so the next line writes into settings itself and the later isOn(value) tests
    // see the new state. With "ON" stored, isOn gives true and onOff(false) is written.
    std::string& value = settings.*t.setting;
    value = onOff(!isOn(value));
    // The open preferences dialog shows the same state; without it there is
    // no element of that name.
    iup::SetAttribute(iup::GetHandle(t.preference), "VALUE", value);
    switch (t.then) {
    case Then::Reapply:
        applySettingsToDocument();
        break;
    case Then::FunctionList:
        // The owner is tested first because its arrow operator returns null while no tool bar
        // exists.
        if (iup::Ihandle* list = mainToolbar ? mainToolbar->getListHandle() : nullptr) {
            iup::SetAttribute(list, "VISIBLE", isOn(value) ? "YES" : "NO");
            if (isOn(value)) iup::Refresh(list);
        }
        break;
    case Then::Nothing:
        break;
    }
    return iup::DEFAULT;
}

// Affects line ends typed from now on; those already in the text stay until SCI_CONVERTEOLS. A
// null document is ignored.
void setEolMode(CScintilla* doc, int mode)
{
    if (doc) iup::ScintillaSendMessage(doc->getIupScintilla(), Sci::SCI_SETEOLMODE, mode);
}

// Type is the Scintilla mode as text: "0" CRLF, "1" CR, "2" LF. Nothing checks that visit sets the
// same mode, so each caller must pass a matching pair.
int setEolAll(const char* type, void (*visit)(CScintilla*))
{
    settings.EolType = type;
    for (auto& [key, doc] : openDocuments)
        visit(doc.get());
    updateStatusBar();
    return iup::DEFAULT;
}

// True when every character has a place in code page 1252, so empty text passes. The loop has no
// step of its own: nextUtf8 moves i past the character it reads. For example U+00E9 fits, while
// U+0416 does not and ends the scan.
bool fitsCodePage(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();)
        if (platform::unicodeToCp1252(platform::nextUtf8(text, i)) < 0) return false;
    return true;
}

} // namespace

int menuLineMargin_cb(iup::Ihandle*)
{
    return flipView(0);
}
int menuBookmarkMargin_cb(iup::Ihandle*)
{
    return flipView(1);
}
int menuFoldMargin_cb(iup::Ihandle*)
{
    return flipView(2);
}
int menuIndentGuide_cb(iup::Ihandle*)
{
    return flipView(3);
}
int menuShowEOL_cb(iup::Ihandle*)
{
    return flipView(4);
}
int menuShowSpace_cb(iup::Ihandle*)
{
    return flipView(5);
}
int menuBraceMatch_cb(iup::Ihandle*)
{
    return flipView(6);
}
int menuBoldKeyword_cb(iup::Ihandle*)
{
    return flipView(7);
}
int menuCaretLine_cb(iup::Ihandle*)
{
    return flipView(8);
}
int menuHighlightCurrentWord_cb(iup::Ihandle*)
{
    return flipView(9);
}
// Row 10 is the one row that uses Then::FunctionList.
int menuFunctionTitle_cb(iup::Ihandle*)
{
    return flipView(10);
}
int menuUseAnnotation_cb(iup::Ihandle*)
{
    return flipView(11);
}
int menuUseConsoleApp_cb(iup::Ihandle*)
{
    return flipView(12);
}

// The expander's STATE decides the direction, not a setting or the item's check mark, so the item
// follows what is really on screen.
int showToolbar_cb(iup::Ihandle* item)
{
    iup::Ihandle* expander = iup::GetDialogChild(mainDialog, "KESTRUNE_TOOLBAR_EXPANDER");
    if (!expander) return iup::DEFAULT;
    iup::Ihandle* bar = iup::GetChild(expander, 1);
    if (iup::GetAttribute(expander, "STATE") == "OPEN") {
        iup::SetAttribute(expander, "STATE", "CLOSE");
        iup::SetAttributes(bar, "VISIBLE=NO,ACTIVE=NO");
        iup::SetAttribute(item, "VALUE", "OFF");
    } else {
        iup::SetAttribute(expander, "STATE", "OPEN");
        iup::SetAttributes(bar, "VISIBLE=YES,ACTIVE=YES");
        iup::SetAttribute(item, "VALUE", "ON");
    }
    return iup::DEFAULT;
}

int rotateTabs_cb(iup::Ihandle*)
{
    if (!documentSplitVertical || !documentSplitHorizontal || !subDocumentTabs) return iup::DEFAULT;
    // The check mark tells where the container is now: OFF means at the side, so this click moves
    // it to the bottom.
    const bool toBottom = isOff(iup::GetAttribute(rotateTabsMenuItem, "VALUE"));
    iup::Ihandle* source = toBottom ? documentSplitVertical : documentSplitHorizontal;
    iup::Ihandle* target = toBottom ? documentSplitHorizontal : documentSplitVertical;
    // The child that stands just before the container in the source split. In the horizontal split
    // that is the whole vertical split, in the vertical one the document zbox.
    iup::Ihandle* before = toBottom ? documentZbox : documentSplitVertical;
    int32_t& sourceSaved =
        toBottom ? documentSplitVerticalSavedValue : documentSplitHorizontalSavedValue;
    int32_t& targetSaved =
        toBottom ? documentSplitHorizontalSavedValue : documentSplitVerticalSavedValue;
    const char* state = onOff(toBottom);

    // Moves only if the container really sits in the source split. Otherwise just the setting and
    // the check mark change.
    if (iup::GetNextChild(source, before) == subDocumentTabs) {
        const bool shown = iup::GetInt(subDocumentTabs, "COUNT") > 0;
        // The divider the user left here comes back with the container.
        if (shown) sourceSaved = iup::GetInt(source, "VALUE");
        iup::Reparent(subDocumentTabs, target, nullptr);
        iup::Refresh(target);
        if (shown) {
            iup::SetAttribute(target, "BARSIZE", settings.BarSize);
            iup::SetInt(target, "VALUE", targetSaved);
            // 1000 gives the first child all the room, and size 0 removes the bar. A divider at
            // 600 was therefore saved above, before this overwrites it, and is put back as
            // targetSaved on the way back.
            iup::SetAttributes(source, "VALUE=1000,BARSIZE=0");
        }
    }
    settings.RotateTabs = state;
    iup::SetAttribute(rotateTabsMenuItem, "VALUE", state);
    return iup::DEFAULT;
}

int fullScreen_cb(iup::Ihandle*)
{
    if (isOn(settings.USEFULLSCREEN)) {
        settings.USEFULLSCREEN = "OFF";
        iup::SetAttribute(mainDialog, "FULLSCREEN", "NO");
        // A second start finds this window by kMainTitle, so exactly that text is set again.
        iup::SetAttribute(mainDialog, "TITLE", kMainTitle);
    } else {
        settings.USEFULLSCREEN = "ON";
        iup::SetAttribute(mainDialog, "FULLSCREEN", "YES");
    }
    return iup::DEFAULT;
}

void setEolModeCRLF(CScintilla* doc)
{
    setEolMode(doc, Sci::SC_EOL_CRLF);
}
void setEolModeCR(CScintilla* doc)
{
    setEolMode(doc, Sci::SC_EOL_CR);
}
void setEolModeLF(CScintilla* doc)
{
    setEolMode(doc, Sci::SC_EOL_LF);
}

int setEolWindows_cb(iup::Ihandle*)
{
    return setEolAll("0", setEolModeCRLF);
}
int setEolMac_cb(iup::Ihandle*)
{
    return setEolAll("1", setEolModeCR);
}
int setEolUnix_cb(iup::Ihandle*)
{
    return setEolAll("2", setEolModeLF);
}

// Rewrites the line ends in the text but leaves the mode for new lines and settings.EolType alone.
int convertEol_cb(iup::Ihandle* item)
{
    CScintilla* doc = getActiveDocument();
    if (!doc) return iup::DEFAULT;
    const std::string title = iup::GetAttribute(item, "TITLE");
    // Cannot start at 0, which is SC_EOL_CRLF; -1 stays for an unknown title and nothing is sent.
    int mode = -1;
    if (title == "Windows") mode = Sci::SC_EOL_CRLF;
    if (title == "Mac") mode = Sci::SC_EOL_CR;
    if (title == "Unix") mode = Sci::SC_EOL_LF;
    if (mode >= 0) iup::ScintillaSendMessage(doc->getIupScintilla(), Sci::SCI_CONVERTEOLS, mode);
    return iup::DEFAULT;
}

int convertEncoding_cb(iup::Ihandle* item)
{
    CScintilla* doc = getActiveDocument();
    if (!doc) return iup::DEFAULT;
    struct Kind
    {
        std::string_view title;
        EncodingKind encoding;
        bool bom;
    };
    // Titles must equal the menu items' text exactly, as an unmatched one ends the command. UTF8
    // has two rows that differ only in the mark.
    static constexpr Kind kinds[] = {
        {"Default", encoding::Default, false},    {"UTF8", encoding::UTF8, false},
        {"UTF8.BOM", encoding::UTF8, true},       {"UTF16BE.BOM", encoding::UTF16BE, true},
        {"UTF16LE.BOM", encoding::UTF16LE, true}, {"UTF32BE.BOM", encoding::UTF32BE, true},
        {"UTF32LE.BOM", encoding::UTF32LE, true},
    };
    const std::string title = iup::GetAttribute(item, "TITLE");
    const Kind* kind = nullptr;
    for (const Kind& k : kinds)
        if (k.title == title) kind = &k;
    if (!kind) return iup::DEFAULT;

    // Kept for the way back if the user answers No.
    const EncodingKind oldEncoding = doc->getEncoding();
    const bool oldBOM = doc->getBOM();
    // Set before saving because saveDocument receives only the document, not the encoding.
    doc->setEncoding(kind->encoding);
    doc->setBOM(kind->bom);
    const std::string name = std::filesystem::path(doc->getFullPath()).filename().string();
    if (!name.starts_with("NONAME#")) {
        // The code page would write "?" for what it lacks: asked first, and
        // a No leaves the document and its file as they were.
        bool save = true;
        // Only Default can lose characters; the other rows are Unicode encodings. The order of the
        // test also spares them the scan.
        if (kind->encoding == encoding::Default && !fitsCodePage(doc->getText())) {
            const std::string question =
                "\"" + doc->getFullPath() +
                "\"\nThe text holds characters that the ANSI code page cannot store; they "
                "would be written as \"?\".\nConvert and save anyway?";
            // Only 1, the Yes button, saves. Any other result restores the old encoding and mark.
            save = messageDialog(caption("quest"), question, "QUESTION", "YESNO", iup::CENTERPARENT,
                                 iup::CENTERPARENT) == 1;
        }
        if (save) {
            saveDocument(doc, true);
        } else {
            doc->setEncoding(oldEncoding);
            doc->setBOM(oldBOM);
        }
    }
    // Comes after the question, so the bar is refreshed with the encoding finally kept.
    updateStatusBar();
    return iup::DEFAULT;
}

void installViewCommands()
{
    // The compiler does not check these names against the functions or the menus. A new command
    // needs its own entry here.
    const std::pair<const char*, int (*)(iup::Ihandle*)> commands[] = {
        {"menuLineMargin_cb", menuLineMargin_cb},
        {"menuBookmarkMargin_cb", menuBookmarkMargin_cb},
        {"menuFoldMargin_cb", menuFoldMargin_cb},
        {"menuIndentGuide_cb", menuIndentGuide_cb},
        {"menuShowEOL_cb", menuShowEOL_cb},
        {"menuShowSpace_cb", menuShowSpace_cb},
        {"menuBraceMatch_cb", menuBraceMatch_cb},
        {"menuBoldKeyword_cb", menuBoldKeyword_cb},
        {"menuCaretLine_cb", menuCaretLine_cb},
        {"menuHighlightCurrentWord_cb", menuHighlightCurrentWord_cb},
        {"menuFunctionTitle_cb", menuFunctionTitle_cb},
        {"menuUseAnnotation_cb", menuUseAnnotation_cb},
        {"menuUseConsoleApp_cb", menuUseConsoleApp_cb},
        {"showToolbar_cb", showToolbar_cb},
        {"rotateTabs_cb", rotateTabs_cb},
        {"fullScreen_cb", fullScreen_cb},
        {"setEolWindows_cb", setEolWindows_cb},
        {"setEolMac_cb", setEolMac_cb},
        {"setEolUnix_cb", setEolUnix_cb},
        {"convertEol_cb", convertEol_cb},
        {"convertEncoding_cb", convertEncoding_cb},
    };
    for (const auto& [name, cb] : commands)
        setWindowCommand(name, cb);
}
