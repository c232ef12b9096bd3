/*
 * Builds the preferences dialog and carries its values into the global settings and the running
 * window. The tables below tie control names to settings, and both the page builders and Apply
 * walk them, so one row serves both directions. Controls are mostly found again by name through
 * control(). Apply reads the controls into the settings, then has the window's parts take the
 * settings up, then saves; that order matters because the second stage reads what the first has
 * stored. The dialog is made at first use and afterwards only hidden and shown.
 */
#include "dialogs/preferenceDlg.h"

#include "IDE.h"
#include "dialogs/fileDlg.h"
#include "dialogs/findFilesDlg.h"
#include "dialogs/searchDlg.h"
#include "dialogs/shortcutDlg.h"
#include "global.h"
#include "layouts/tabDocument.h"
#include "layouts/table.h"
#include "parser/autocompletion.h"
#include "platform/expect.h"
#include "scintilla.h"
#include "toolkit/iup.h"
#include "tools.h"
#include "windowParts.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <source_location>
#include <stdexcept>
#include <tuple>
#include <vector>

// Null until preference_cb first succeeds, and still null while the dialog's constructor runs, so
// code reached from there has to allow for that.
std::unique_ptr<CPreferenceDialog> preferenceDialog;
// Made by fontPage and released by the dialog's destructor. Apply and the double-click callback
// test it before use.
std::unique_ptr<CTable> preferenceFontTable;

namespace {

using SettingText = std::string Settings::*;
using SettingNumber = int32_t Settings::*;

// ---- the tables of the pages ------------------------------------------------------------------

struct ToggleDef
{
    // The global name given by setHandleName when the toggle is built; readToggle looks the
    // control up by the same name.
    const char* handle;
    const char* captionKey;
    // A pointer to member, so the same row can read the setting when the page is built and write
    // it in Apply.
    SettingText setting;
    const char* menuItem; // the View check item that shows the same setting, or null
};

// The compiler page's toggles, top to bottom.
const ToggleDef kCompilerToggles[] = {
    {"toggleAnnotation", "errorannotation", &Settings::annotation, "menuUseAnnotation"},
    {"toggleShowResultWindow", "showresultwindow", &Settings::resultwindow, nullptr},
    {"toggleSFX", "usesfx", &Settings::usesfx, nullptr},
    {"toggleDelPrevEXE", "delexistexe", &Settings::delexistexe, nullptr},
    {"toggleConsoleExe", "consoleexe", &Settings::consoleexe, "menuUseConsoleApp"},
    {"toggleCompileAtBackThread", "compileatbackthread", &Settings::compileatbackthread, nullptr},
};

// The parser page's toggles, in the order Apply copies them.
const ToggleDef kParserToggles[] = {
    {"toggleKeywordComplete", "enablekeyword", &Settings::enablekeywordcomplete, nullptr},
    {"toggleIncludeComplete", "enableinclude", &Settings::enableincludecomplete, nullptr},
    {"toggleUseParser", "enableparser", &Settings::enableparser, nullptr},
    {"togglePreLoadPrj", "preloadprj", &Settings::togglepreloadprj, nullptr},
    {"toggleFunctionTitle", "showtitle", &Settings::showfunctiontitle, "menuFunctionTitle"},
    {"toggleWithParams", "showtypeparam", &Settings::showtypewithparams, nullptr},
    {"toggleIGNORECASE", "sortignorecase", &Settings::ignorecase, nullptr},
    {"toggleCASEINSENSITIVE", "selectcase", &Settings::caseinsensitive, nullptr},
    {"toggleSHOWALLMEMBER", "showallmembers", &Settings::showallmember, nullptr},
    {"toggleDWELL", "enabledwell", &Settings::enabledwell, nullptr},
    {"toggleOverWrite", "enableoverwrite", &Settings::enableoverwrite, nullptr},
    {"toggleBackThread", "completeatbackthread", &Settings::completeatbackthread, nullptr},
    {"toggleUpdateOutline", "update", &Settings::updateoutlinelive, nullptr},
};

// The editor grid's 24 toggles, in cell order.
const ToggleDef kEditorToggles[] = {
    {"toggleLineMargin", "lnmargin", &Settings::LineMargin, "menuLineMargin"},
    {"toggleFixedLineMargin", "fixedlnmargin", &Settings::FixedLineMargin, nullptr},
    {"toggleBookmarkMargin", "bkmargin", &Settings::BookmarkMargin, "menuBookmarkMargin"},
    {"toggleFoldMargin", "fdmargin", &Settings::FoldMargin, "menuFoldMargin"},
    {"toggleIndentGuide", "indentguide", &Settings::IndentGuide, "menuIndentGuide"},
    {"toggleCaretLine", "showcaretline", &Settings::CaretLine, "menuCaretLine"},
    {"toggleWordWrap", "wordwarp", &Settings::WordWrap, nullptr},
    {"toggleTabUseingSpace", "tabtospace", &Settings::TabUseingSpace, nullptr},
    {"toggleShowEOL", "showeol", &Settings::ShowEOL, "menuShowEOL"},
    {"toggleShowSpace", "showspacetab", &Settings::ShowSpace, "menuShowSpace"},
    {"toggleAutoIndent", "autoindent", &Settings::AutoIndent, nullptr},
    {"toggleAutoClose", "autoclose", &Settings::AutoClose, nullptr},
    {"toggleColorOutline", "coloroutline", &Settings::ColorOutline, nullptr},
    {"toggleBoldKeyword", "boldkeyword", &Settings::BoldKeyword, "menuBoldKeyword"},
    {"toggleLoadprev", "loadprevdoc", &Settings::LoadPrevDoc, nullptr},
    {"toggleBraceMatch", "bracematchhighlight", &Settings::BraceMatchHighlight, "menuBraceMatch"},
    {"toggleMultiSelection", "multiselection", &Settings::MultiSelection, nullptr},
    {"toggleCurrentWord", "hlcurrentword", &Settings::HighlightCurrentWord,
     "menuHighlightCurrentWord"},
    {"toggleMiddleScroll", "middlescroll", &Settings::MiddleScroll, nullptr},
    {"toggleDocStatus", "savedocstatus", &Settings::SaveDocStatus, nullptr},
    {"toggleAutoKBLayout", "autokblayout", &Settings::AutoKBLayout, nullptr},
    {"toggleNewDocBOM", "newdocbom", &Settings::NewDocBOM, nullptr},
    {"toggleSaveAllModified", "saveallmodified", &Settings::SaveAllModified, nullptr},
    {"toggleColorBarLine", "colorbarline", &Settings::ColorBarLine, nullptr},
};

// The editor grid's six number cells.
struct NumberDef
{
    const char* handle;
    const char* captionKey;
    // Passed to IUP as it stands. Where it holds SPIN and READONLY, the value changes through the
    // arrows alone, within SPINMIN and SPINMAX.
    const char* attributes;
    // Null leaves the text without a tip.
    const char* tipKey;
    SettingText setting;
};
const NumberDef kEditorNumbers[] = {
    {"textTabWidth", "tabwidth", "SIZE=48x", nullptr, &Settings::TabWidth},
    {"textColumnEdge", "columnedge", "SIZE=48x", "triggertip", &Settings::ColumnEdge},
    {"textBarSize", "barsize", "SIZE=48x,MARGIN=0x0,SPIN=YES,SPINMAX=5,SPINMIN=2,READONLY=YES",
     "barsizetip", &Settings::BarSize},
    {"textSetControlCharSymbol", "controlcharsymbol", "SIZE=48x", nullptr,
     &Settings::ControlCharSymbol},
    {"textAscent", "ascent", "SIZE=48x,MARGIN=0x0,SPIN=YES,SPINMAX=5,SPINMIN=-5,READONLY=YES",
     nullptr, &Settings::EXTRAASCENT},
    {"textDescent", "descent", "SIZE=48x,MARGIN=0x0,SPIN=YES,SPINMAX=5,SPINMIN=-5,READONLY=YES",
     nullptr, &Settings::EXTRADESCENT},
};

// The console placement texts after the monitor number.
struct ConsoleDef
{
    // Shown as it stands, not looked up through caption().
    const char* label;
    // Used both as the element's NAME and as its handle name, so either way of searching in
    // control() finds it.
    const char* name;
    // These settings are integers, unlike the editor numbers, so reading them can end in
    // NotAnInteger.
    SettingNumber setting;
};
const ConsoleDef kConsoleTexts[] = {
    {"ConsoleX:", "textConsoleX", &Settings::consolex},
    {"ConsoleY:", "textConsoleY", &Settings::consoley},
    {"ConsoleW:", "textConsoleW", &Settings::consolew},
    {"ConsoleH:", "textConsoleH", &Settings::consoleh},
};

// The six dialog opacities, in grid order.
struct OpacityDef
{
    const char* captionKey;
    // Set as the element's NAME only; Apply finds it through the dialog's children, which needs
    // preferenceDialog to be set.
    const char* name;
    SettingText setting;
};
const OpacityDef kOpacities[] = {
    {"findreplacefiles", "Color-textFindInFilesDlg", &Settings::findfilesdlg},
    {"preference", "Color-textPreferenceDlg", &Settings::preferencedlg},
    {"prjproperties", "Color-textProjectDlg", &Settings::projectdlg},
    {"goto", "Color-textGotoDlg", &Settings::gotodlg},
    {"newfile", "Color-textNewFileDlg", &Settings::newfiledlg},
    {"autocomplete", "Color-textAutoCompleteDlg", &Settings::autocompletedlg},
};

// The colour page's middle grid: label caption, HLT label, first and second control.
struct ColorLineDef
{
    const char* captionKey;
    // Adds " HLT:" after the caption, which tells two rows with the same caption apart.
    bool hlt;
    const char* first;
    // Null stands for an empty cell. The row still takes three cells, which keeps the grid's
    // columns in line.
    const char* second;
};
// Two rows of this table fill one line of the grid, so the 28 rows make 14 lines. A control's name
// must also be a control name in colorTemplateKeys(), or it starts with an empty value and Apply
// does not read it.
const ColorLineDef kColorLines[] = {
    {"dlgcolor", false, "Color-btnDlg_FG", "Color-btnDlg_BG"},
    {"txtcolor", false, "Color-btnTxt_FG", "Color-btnTxt_BG"},
    {"caption_prj", false, "Color-btnPrj_FG", "Color-btnPrj_BG"},
    {"outline", false, "Color-btnOutline_FG", "Color-btnOutline_BG"},
    {"output", false, "Color-btnOutput_FG", "Color-btnOutput_BG"},
    {"caption_search", false, "Color-btnSearch_FG", "Color-btnSearch_BG"},
    {"sel", false, "Color-btnSelectFore", "Color-btnSelectBack"},
    {"ln", false, "Color-btnLinenumFore", "Color-btnLinenumBack"},
    {"hlcurrentword", false, "Color-btnIndicator", "Color-textIndicatorAlpha"},
    {"messageindicator", false, "Color-btnMessageIndicator", "Color-textMessageIndicatorAlpha"},
    {"bracehighlight", false, "Color-btnBrace_FG", "Color-btnBrace_BG"},
    {"manualerrorannotation", false, "Color-btnError_FG", "Color-btnError_BG"},
    {"manualwarningannotation", false, "Color-btnWarning_FG", "Color-btnWarning_BG"},
    {"leftview", true, "Color-btnLeftViewHLT", nullptr},
    {"showtype", false, "Color-btnShowType_FG", "Color-btnShowType_BG"},
    {"showtype", true, "Color-btnShowTypeHLT", nullptr},
    {"calltip", false, "Color-btnCallTip_FG", "Color-btnCallTip_BG"},
    {"calltip", true, "Color-btnCallTipHLT", nullptr},
    {"autocomplete", false, "Color-btnAutoComplete_FG", "Color-btnAutoComplete_BG"},
    {"autocomplete", true, "Color-btnAutoCompleteHLT_FG", "Color-btnAutoCompleteHLT_BG"},
    {"scintilla", false, "Color-btn_Scintilla_FG", "Color-btn_Scintilla_BG"},
    {"SCE_B_COMMENT", false, "Color-btnSCE_B_COMMENT_FG", "Color-btnSCE_B_COMMENT_BG"},
    {"SCE_B_NUMBER", false, "Color-btnSCE_B_NUMBER_FG", "Color-btnSCE_B_NUMBER_BG"},
    {"SCE_B_STRING", false, "Color-btnSCE_B_STRING_FG", "Color-btnSCE_B_STRING_BG"},
    {"SCE_B_PREPROCESSOR", false, "Color-btnSCE_B_PREPROCESSOR_FG",
     "Color-btnSCE_B_PREPROCESSOR_BG"},
    {"SCE_B_OPERATOR", false, "Color-btnSCE_B_OPERATOR_FG", "Color-btnSCE_B_OPERATOR_BG"},
    {"SCE_B_IDENTIFIER", false, "Color-btnSCE_B_IDENTIFIER_FG", "Color-btnSCE_B_IDENTIFIER_BG"},
    {"SCE_B_COMMENTBLOCK", false, "Color-btnSCE_B_COMMENTBLOCK_FG",
     "Color-btnSCE_B_COMMENTBLOCK_BG"},
};

// The syntax buttons the Scintilla buttons may pass their colour to.
const char* const kSyntaxButtons[] = {"SCE_B_COMMENT",      "SCE_B_NUMBER",   "SCE_B_STRING",
                                      "SCE_B_PREPROCESSOR", "SCE_B_OPERATOR", "SCE_B_IDENTIFIER",
                                      "SCE_B_COMMENTBLOCK"};

// The texts that changeColor paints with the text colours, in order.
const char* const kColoredTexts[] = {"Compiler-compilerPath",
                                     "Compiler-x64compilerPath",
                                     "textMaxHeight",
                                     "textTrigger",
                                     "textSetControlCharSymbol",
                                     "textTabWidth",
                                     "textColumnEdge",
                                     "textBarSize",
                                     "textAscent",
                                     "textDescent",
                                     "Color-textSelAlpha",
                                     "Color-textIndicatorAlpha",
                                     "Color-textMessageIndicatorAlpha",
                                     "textMonitorID",
                                     "textConsoleX",
                                     "textConsoleY",
                                     "textConsoleW",
                                     "textConsoleH",
                                     "keyWordText0",
                                     "keyWordText1",
                                     "keyWordText2",
                                     "keyWordText3",
                                     "keyWordText4",
                                     "keyWordText5",
                                     "shortCutList",
                                     "Color-textFindInFilesDlg",
                                     "Color-textPreferenceDlg",
                                     "Color-textProjectDlg",
                                     "Color-textGotoDlg",
                                     "Color-textNewFileDlg",
                                     "Color-textAutoCompleteDlg"};

// ---- small helpers ----------------------------------------------------------------------------

iup::Ihandle* dialogHandle()
{
    // Null during construction, because preferenceDialog is assigned only after the constructor
    // has returned.
    return preferenceDialog ? preferenceDialog->getIhandle() : nullptr;
}

// A control of the dialog by its element name, else by its handle name.
iup::Ihandle* control(std::string_view name)
{
    // The dialog's own children come first, so a NAME inside the dialog wins over a global handle
    // of the same name.
    if (iup::Ihandle* dlg = dialogHandle())
        if (iup::Ihandle* c = iup::GetDialogChild(dlg, name)) return c;
    return iup::GetHandle(name);
}

std::string valueOf(std::string_view name)
{
    return iup::GetAttribute(control(name), "VALUE");
}

// A whole decimal integer with an optional sign, or nothing.
std::optional<int32_t> wholeNumber(std::string_view text)
{
    // std::from_chars accepts a minus sign but no plus, so a leading plus is taken off here.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    int32_t v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // The whole text must be used up: "+7" gives 7, while "7 ", "3.5" and "" give nothing, and so
    // does "2147483648", which exceeds int32_t.
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return v;
}

// An integer read from a numeric text that holds none (a fraction, an
// exponent, too large); the one error the console block catches.
class NotAnInteger : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

int32_t integerOf(const std::string& text)
{
    // Callers test with isNumericText first, yet "1.5" and "1e3" pass that test and still throw
    // here. In the console step the throw resets the placement; from other steps it ends Apply in
    // CPreferenceDialog_btnOK_cb.
    if (auto v = wholeNumber(text)) return *v;
    throw NotAnInteger("\"" + text + "\" is not an integer");
}

// The numeric rule for a text setting: a text that fails the test is not stored.
void readNumericText(std::string_view name, std::string& setting)
{
    const std::string v = valueOf(name);
    // The text is stored as typed, so "1.5" or "2e1" may stand in the setting; a reader that needs
    // a whole number must check again.
    if (isNumericText(v)) setting = v;
}

// The same for an integer setting.
void readNumericInteger(std::string_view name, int32_t& setting)
{
    // A text that is not numeric leaves the setting alone, while a numeric one without a whole
    // value throws from integerOf.
    const std::string v = valueOf(name);
    if (isNumericText(v)) setting = integerOf(v);
}

// An integer setting kept as text that every document reads: only a whole
// number inside its range is stored, so no value can stop a later open.
void readRangedInteger(std::string_view name, std::string& setting, bool (*inRange)(int32_t))
{
    // The number is written back in plain form, so "+08" is stored as "8". Otherwise the former
    // setting stays.
    if (auto v = wholeNumber(valueOf(name)); v && inRange(*v)) setting = std::to_string(*v);
}

// The user's words of a toggle ("ON"/"OFF") into its setting and the View
// menu's check item when there is one.
void readToggle(const ToggleDef& def)
{
    // Stored word for word. The View item gets the same word, so menu and dialog agree after
    // Apply.
    const std::string v = valueOf(def.handle);
    settings.*def.setting = v;
    if (def.menuItem)
        if (iup::Ihandle* item = iup::GetHandle(def.menuItem)) iup::SetAttribute(item, "VALUE", v);
}

std::string fontTextAt(std::size_t i)
{
    // An index past the end gives an empty text, so callers need not know how long the list is.
    return i < settings.fontList.size() ? settings.fontList[i].fontText : std::string();
}

// The entry of fontList a font row (1-based) stands for: the row list has
// no row for entry 3 (the file list's font).
std::size_t fontEntryOfRow(int row)
{
    // Rows 1 to 3 give entries 0 to 2, and row 4 gives entry 4. This mirrors the entry that
    // fontPage skips.
    return static_cast<std::size_t>(row <= 3 ? row - 1 : row);
}

// Where a failed step of Apply was.
struct StepPlace
{
    // Each step of Apply assigns this anew, so the error box can name the step that was running.
    std::source_location at = std::source_location::current();
};

// ---- the steps of Apply -----------------------------------------------------------------------

void applyControls(StepPlace& place)
{
    // 1. Keyword lists.
    place.at = std::source_location::current();
    // Works on a copy, so the lists in use change only when the complete set is handed over below.
    KeywordLists lists = *keywordLists();
    for (int i = 0; i < 6; ++i)
        lists[static_cast<std::size_t>(i)] = trimSpace(valueOf("keyWordText" + std::to_string(i)));
    // Must come before the next line, which fetches the lists again to pass them to completion.
    setKeywordLists(lists);
    setCompletionKeywords(keywordLists()); // completion reads its own snapshot

    // 2. Editor toggles.
    place.at = std::source_location::current();
    // Comes before the splitter step, which reads ColorBarLine as set here.
    for (const ToggleDef& def : kEditorToggles)
        readToggle(def);

    // 3. Editor numbers; BarSize kept in 2..5.
    place.at = std::source_location::current();
    // Accepts 0 or 32 to 255. Typing 20 leaves the former symbol in place.
    readRangedInteger("textSetControlCharSymbol", settings.ControlCharSymbol,
                      [](int32_t v) { return v == 0 || (v >= 32 && v <= 255); });
    // At least 1 and at most 32 columns per tab.
    readRangedInteger("textTabWidth", settings.TabWidth,
                      [](int32_t v) { return v >= 1 && v <= 32; });
    // Any whole number from 0 up; a negative one is not stored.
    readRangedInteger("textColumnEdge", settings.ColumnEdge, [](int32_t v) { return v >= 0; });
    readNumericText("textAscent", settings.EXTRAASCENT);
    readNumericText("textDescent", settings.EXTRADESCENT);
    readNumericText("textBarSize", settings.BarSize);
    {
        // readNumericText lets "3.5" through, so the text is parsed once more. What leaves this
        // block is a whole number from 2 to 5, which the splitter code in steps 8 to 12 relies on.
        const auto bar = wholeNumber(settings.BarSize);
        // "3.5" and "1" become "2", "9" becomes "5", and "4" gives null, meaning no correction.
        const char* corrected = !bar ? "2" : *bar <= 1 ? "2" : *bar >= 6 ? "5" : nullptr;
        if (corrected) {
            settings.BarSize = corrected;
            // The corrected number is shown too, so the control and the setting do not differ.
            iup::SetAttribute(control("textBarSize"), "VALUE", corrected);
        }
    }

    // 4. Fonts: a row left as its font text shows keeps that text as it is.
    place.at = std::source_location::current();
    // The list is brought to the length of the definitions by index: 10 entries against 12
    // definitions get entries 10 and 11 with the default font, and surplus ones are cut off by the
    // resize.
    const auto defs = fontDefs();
    while (settings.fontList.size() < defs.size())
        settings.fontList.push_back({defs[settings.fontList.size()].name, kDefaultFontText});
    settings.fontList.resize(defs.size());
    if (preferenceFontTable) {
        for (int r = 1; r <= preferenceFontTable->getRowCount(); ++r) {
            // The cells are item, face, style and size. The first is only a caption and is not
            // stored.
            const auto texts = preferenceFontTable->getRowValues(r);
            if (texts.size() != 4) continue;
            const std::size_t entry = fontEntryOfRow(r);
            if (entry >= settings.fontList.size()) continue;
            const FontCells cells{texts[1], texts[2], texts[3]};
            std::string& fontText = settings.fontList[entry].fontText;
            const auto shown = splitFontText(fontText);
            // Compares cell by cell with blanks trimmed. A stored "Courier New,Bold 10" equals its
            // row and stays as written, where joining the cells again would turn it into "Courier
            // New, Bold 10".
            if (shown && shown->face == trimSpace(cells.face) &&
                trimSpace(shown->style) == trimSpace(cells.style) && shown->size == cells.size)
                continue;
            fontText = joinFontCells(cells);
        }
    }

    // 5. Colours and alpha values of the colour page.
    place.at = std::source_location::current();
    ColorSettings& colors = settings.colorSettings;
    for (const ColorTemplateKey& k : colorTemplateKeys()) {
        // Points into settings.colorSettings itself, so writing through it changes the live
        // colours.
        std::string* setting = colors.find(k.settingsKey);
        if (!setting) continue;
        // An alpha value is text that must pass the numeric rule. A colour is read from the
        // button's FGCOLOR, where the colour dialog and the templates leave it.
        if (k.alpha)
            readNumericText(k.control, *setting);
        else
            *setting = iup::GetAttribute(control(k.control), "FGCOLOR");
    }

    // 6. Dialog opacities.
    place.at = std::source_location::current();
    for (const OpacityDef& o : kOpacities)
        readNumericText(o.name, settings.*o.setting);
    // These two windows take their new opacity at once; for the other opacities this step only
    // stores the setting.
    if (findInFilesDialog)
        iup::SetAttribute(findInFilesDialog->getIhandle(), "OPACITY", settings.findfilesdlg);
    if (iup::Ihandle* dlg = dialogHandle())
        iup::SetAttribute(dlg, "OPACITY", settings.preferencedlg);

    // 7. Splitter bars.
    place.at = std::source_location::current();
    for (iup::Ihandle* split :
         {documentSplitVertical, documentSplitHorizontal, leftSplit, bottomSplit}) {
        // ColorBarLine was read in step 2. When it is on, the bar is a plain strip in the fold
        // colour; when off, it shows its grip lines.
        if (isOn(settings.ColorBarLine)) {
            iup::SetAttribute(split, "SHOWGRIP", "NO");
            iup::SetAttribute(split, "COLOR", colors.fold);
        } else {
            iup::SetAttribute(split, "SHOWGRIP", "LINES");
        }
    }

    // 8.-12. Toolkit globals, the main window, its tab bars and splits.
    place.at = std::source_location::current();
    // IUP takes these globals as the default colours of elements that have none of their own.
    iup::SetGlobal("DLGFGCOLOR", colors.dlgFore);
    iup::SetGlobal("DLGBGCOLOR", colors.dlgBack);
    iup::SetGlobal("TXTFGCOLOR", colors.txtFore);
    iup::SetGlobal("TXTBGCOLOR", colors.txtBack);
    iup::SetAttribute(mainDialog, "FGCOLOR", colors.dlgFore);
    iup::SetAttribute(mainDialog, "BGCOLOR", colors.dlgBack);
    // Both bars take their colours from the syntax identifier, dialog and line number settings,
    // all stored in step 5.
    for (iup::Ihandle* tabs : {mainDocumentTabs, subDocumentTabs})
        colourTabBar(tabs, {.fore = colors.SCE_B_IDENTIFIER_Fore,
                            .back = colors.SCE_B_IDENTIFIER_Back,
                            .tabsFore = colors.dlgFore,
                            .tabsBack = colors.dlgBack,
                            .line = colors.linenumBack});
    for (iup::Ihandle* split : {leftSplit, bottomSplit}) {
        // Comes after step 7, so on these two bars the line number background replaces the fold
        // colour set there.
        iup::SetAttribute(split, "COLOR", colors.linenumBack);
        // Cannot throw here, as step 3 left BarSize a whole number.
        iup::SetInt(split, "BARSIZE", integerOf(settings.BarSize));
    }
    // The zbox's first child takes the dialog background, and its own first child is then redrawn
    // so that the change shows.
    if (iup::Ihandle* empty = iup::GetChild(documentZbox, 0)) {
        iup::SetAttribute(empty, "BGCOLOR", colors.dlgBack);
        iup::Redraw(iup::GetChild(empty, 0), 0);
    }

    // 13. Keyword colours.
    place.at = std::source_location::current();
    // Pointers in index order, so keyword list i goes with the button "Color-btnKeyWord" + i +
    // "Color".
    std::string* keywordColors[6] = {&colors.keyword0, &colors.keyword1, &colors.keyword2,
                                     &colors.keyword3, &colors.keyword4, &colors.keyword5};
    for (int i = 0; i < 6; ++i)
        *keywordColors[i] =
            iup::GetAttribute(control("Color-btnKeyWord" + std::to_string(i) + "Color"), "FGCOLOR");

    // 14. Completion numbers.
    place.at = std::source_location::current();
    // READONLY keeps typed text out of both fields, so they normally hold what the spin arrows
    // set.
    readNumericInteger("textTrigger", settings.parsertrigger);
    readNumericInteger("textMaxHeight", settings.autocmaxheight);
    // Follows the read above, so the status bar gets the new trigger and not the former one.
    if (mainStatusBar) mainStatusBar->setSavedTrigger(settings.parsertrigger);

    // 15. The compiler page.
    place.at = std::source_location::current();
    // Both paths are stored as typed; whether the file exists is not looked at here.
    settings.compilerpath = valueOf("Compiler-compilerPath");
    settings.x64compilerpath = valueOf("Compiler-x64compilerPath");
    for (const ToggleDef& def : kCompilerToggles)
        readToggle(def);

    // 16. Console placement; a number that is no integer resets all of it.
    place.at = std::source_location::current();
    // The fields are stored one after another, so a bad third number is met when the first two are
    // already set. The handler therefore resets the whole group.
    try {
        const std::string id = valueOf("textMonitorID");
        // An ID that is not numeric at all leaves the stored monitor as it was.
        if (isNumericText(id)) {
            // The user counts from 1 and the setting from 0: "2" is stored as 1. With a single
            // monitor that is out of range, so the setting becomes 0 and the field shows "1".
            settings.consoleid = integerOf(id) - 1;
            if (settings.consoleid < 0 ||
                settings.consoleid >= static_cast<int32_t>(monitorList.size())) {
                settings.consoleid = 0;
                iup::SetAttribute(control("textMonitorID"), "VALUE", "1");
            }
        }
        for (const ConsoleDef& c : kConsoleTexts)
            readNumericInteger(c.name, settings.*c.setting);
    } catch (const NotAnInteger&) {
        // Reached by numeric texts without a whole value, such as "1.5" in the width field.
        settings.consolex = settings.consoley = settings.consolew = settings.consoleh = 0;
        settings.consoleid = 0;
        iup::SetAttribute(control("textMonitorID"), "VALUE", "1");
    }

    // 17. Parser toggles and the live level.
    place.at = std::source_location::current();
    for (const ToggleDef& def : kParserToggles) {
        // The three level buttons have no row in the table, so they are read along with their
        // neighbour on the page.
        if (std::string_view(def.handle) == "toggleUpdateOutline") {
            // Stores 0 for none, 1 for light and 2 for full, the numbers parserPage tests when it
            // picks the button to switch on.
            settings.livelevel = isOn(valueOf("toggleLiveNone"))    ? 0
                                 : isOn(valueOf("toggleLiveLight")) ? 1
                                 : isOn(valueOf("toggleLiveFull"))  ? 2
                                                                    : 0;
        }
        readToggle(def);
    }

    // 18. Icons and dark mode (both read at start-up).
    place.at = std::source_location::current();
    // The three buttons form a radio group stored as one word. If none of them reads as on, the
    // icons stay uninverted.
    settings.IconInvert = isOn(valueOf("Color-toggleIcon"))            ? "OFF"
                          : isOn(valueOf("Color-toggleIconInvert"))    ? "ON"
                          : isOn(valueOf("Color-toggleIconInvertAll")) ? "ALL"
                                                                       : "OFF";
    settings.DarkMode = valueOf("Color-toggleDarkMode");

    // 19. The tool bar's function-title list.
    place.at = std::source_location::current();
    if (mainToolbar) {
        iup::Ihandle* list = mainToolbar->getListHandle();
        // Reads the setting that step 17 has just stored, so this step has to follow it.
        if (isOn(settings.showfunctiontitle)) {
            iup::SetAttribute(list, "VISIBLE", "YES");
            // Lays the list out again now that it is visible.
            iup::Refresh(list);
        } else {
            iup::SetAttribute(list, "VISIBLE", "NO");
        }
    }

    // 20.-22. The two delays and the pre-parse level.
    place.at = std::source_location::current();
    if (iup::Ihandle* dwell = control("valDWELL")) {
        // Cuts down to full hundreds by integer division: 1234.5 becomes 1234, then 12, then 1200.
        const int v = static_cast<int>(iup::GetDouble(dwell, "VALUE")) / 100 * 100;
        // The slider is moved to the rounded value, so it shows what was stored.
        iup::SetInt(dwell, "VALUE", v);
        settings.dwelldelay = std::to_string(v);
    }
    if (iup::Ihandle* delay = control("valTriggerDelay")) {
        int v = static_cast<int>(iup::GetDouble(delay, "VALUE"));
        // Everything up to 50 becomes 50, although the slider goes down to 5.
        if (v < 51) v = 50;
        settings.triggerdelay = std::to_string(v);
        // The timer takes the new delay at once, capped at 1000 milliseconds.
        iup::SetInt(autocompleteTimer, "TIME", std::min(v, 1000));
    }
    if (control("textPreParseLevel"))
        readNumericInteger("textPreParseLevel", settings.preparselevel);
}

void applyToWindow(StepPlace& place)
{
    // 23.-24. The output and search panes, then every open document.
    place.at = std::source_location::current();
    // Runs after applyControls, because the panes and documents are to show the settings just
    // stored.
    if (mainMessagePanel) mainMessagePanel->initScintilla();
    applySettingsToDocument();

    // 25. Fonts on screen.
    place.at = std::source_location::current();
    // An empty text means the list has no such entry; the toolkit's default font is then left
    // alone.
    if (!fontTextAt(0).empty()) iup::SetGlobal("DEFAULTFONT", fontTextAt(0));
    iup::SetAttribute(mainDocumentTabs, "TABFONT", fontTextAt(0));
    iup::SetAttribute(subDocumentTabs, "TABFONT", fontTextAt(0));
    // The numbers are indexes into fontList, not rows of the font page; the two agree only from
    // row 4 on, as fontEntryOfRow shows.
    iup::SetAttribute(leftTabs, "FONT", fontTextAt(2));
    iup::SetAttribute(bottomTabs, "FONT", fontTextAt(6));
    if (mainMessagePanel) {
        iup::SetAttribute(mainMessagePanel->getOutputPanelHandle(), "FONT", fontTextAt(7));
        iup::SetAttribute(mainMessagePanel->getSearchPanelHandle(), "FONT", fontTextAt(8));
    }
    if (mainStatusBar) iup::SetAttribute(mainStatusBar->getLayoutHandle(), "FONT", fontTextAt(11));
    if (outlineView) iup::SetAttribute(outlineView->getZBoxHandle(), "FONT", fontTextAt(5));
    if (projectTree) {
        iup::Ihandle* tree = projectTree->getTreeHandle();
        iup::SetAttribute(tree, "FONT", fontTextAt(4));
        // Node 0 is the tree's root. Its font is set before its style, since setting the font
        // afterwards would drop the bold.
        iup::SetAttribute(tree, "TITLEFONT0", fontTextAt(4));
        iup::SetAttribute(tree, "TITLEFONTSTYLE0", "Bold");
    }
    if (mainMenubar) mainMenubar->setFont(fontTextAt(0));

    // 26.-28. Panel colours, the left tabs, the dialogs.
    place.at = std::source_location::current();
    // The panels' colours follow the stored settings, so this comes after step 5. Each panel is
    // tested first, as it may not exist.
    if (projectTree) projectTree->changeColor();
    if (outlineView) outlineView->changeColor();
    if (mainToolbar) mainToolbar->changeColor();
    if (mainStatusBar) mainStatusBar->changeColor();
    if (debugPanel) debugPanel.face()->changeColor();
    if (searchBar) searchBar->changeColor();
    if (mainMessagePanel) mainMessagePanel->changeColor();
    if (findInFilesDialog) findInFilesDialog->changeColor();
    const ColorSettings& colors = settings.colorSettings;
    // The left tabs share the outline's colours, with the line number background as their line.
    iup::SetAttribute(leftTabs, "TABSFORECOLOR", colors.outlineFore);
    iup::SetAttribute(leftTabs, "TABSBACKCOLOR", colors.outlineBack);
    iup::SetAttribute(leftTabs, "TABSLINECOLOR", colors.linenumBack);
    // The dialog itself comes last. Its icons depend on IconInvert, which step 18 has stored.
    if (preferenceDialog) {
        preferenceDialog->changeColor();
        preferenceDialog->changeIcon();
    }
}

// ---- page building ------------------------------------------------------------------------------

iup::Ihandle* frame(const char* captionKey, iup::Ihandle* child, const char* attributes = nullptr)
{
    iup::Ihandle* f = iup::Frame(child);
    iup::SetAttribute(f, "TITLE", caption(captionKey));
    // Set after the title, so attributes may also hold size and margin for the frame.
    if (attributes) iup::SetAttributes(f, attributes);
    return f;
}

iup::Ihandle* label(const std::string& text, const char* attributes = nullptr)
{
    iup::Ihandle* l = iup::Label(text.c_str());
    if (attributes) iup::SetAttributes(l, attributes);
    return l;
}

iup::Ihandle* text(const char* attributes, const std::string& value)
{
    iup::Ihandle* t = iup::Text();
    // The attributes, with any spin range, go on before the value.
    iup::SetAttributes(t, attributes);
    iup::SetAttribute(t, "VALUE", value);
    return t;
}

// Declared ahead so the default arguments stand in one place; the definition below may not repeat
// them.
iup::Ihandle* colorButton(const char* name, const std::string& color,
                          const char* size = "SIZE=16x8", int (*action)(iup::Ihandle*) = nullptr);

// These three are defined further down with the other callbacks, but the button builders already
// need their addresses.
int CPreferenceDialog_colorButton_cb(iup::Ihandle* ih);
int CPreferenceDialog_scintillaFore_cb(iup::Ihandle* ih);
int CPreferenceDialog_scintillaBack_cb(iup::Ihandle* ih);

iup::Ihandle* colorButton(const char* name, const std::string& color, const char* size,
                          int (*action)(iup::Ihandle*))
{
    iup::Ihandle* b = iup::FlatButton(nullptr);
    iup::SetAttributes(b, size);
    iup::SetAttribute(b, "NAME", name);
    // FGCOLOR is where a button keeps its colour: the colour dialog and the default colours write
    // it, and Apply reads it back.
    iup::SetAttribute(b, "FGCOLOR", color);
    // Without a callback of its own, a button gets the one that just picks a colour.
    iup::SetCallback(b, "FLAT_ACTION", action ? action : CPreferenceDialog_colorButton_cb);
    return b;
}

// The colour setting a colour-page control stands for.
std::string colorSettingOf(std::string_view controlName)
{
    // Searches from control name to settings key to value. A name without a row, or a row whose
    // key has no setting, ends in an empty text.
    for (const ColorTemplateKey& k : colorTemplateKeys())
        if (controlName == k.control)
            if (const std::string* v = settings.colorSettings.find(k.settingsKey)) return *v;
    return {};
}

iup::Ihandle* alphaText(const char* name, const char* size, const char* tipKey)
{
    iup::Ihandle* t = iup::Text();
    // The arrows stay within 50 to 255.
    iup::SetAttributes(t, "MARGIN=0x0,SPIN=YES,SPINMAX=255,SPINMIN=50");
    iup::SetAttribute(t, "SIZE", size);
    // The NAME is the link back: Apply finds this text by the control name in colorTemplateKeys().
    iup::SetAttribute(t, "NAME", name);
    if (tipKey) iup::SetAttribute(t, "TIP", caption(tipKey));
    iup::SetAttribute(t, "VALUE", colorSettingOf(name));
    return t;
}

// A control of the colour grids: an alpha text or a colour button.
iup::Ihandle* colorControl(const char* name)
{
    // A null name still yields an element, so the grid gets its cell and later cells do not shift.
    if (!name) return iup::Fill();
    const std::string_view n(name);
    // Three names are alpha values and get a number field; the other names become colour buttons.
    if (n == "Color-textIndicatorAlpha") return alphaText(name, "24x10", "alphatip");
    if (n == "Color-textMessageIndicatorAlpha") return alphaText(name, "24x10", nullptr);
    if (n == "Color-textSelAlpha") return alphaText(name, "24x10", "alphatip");
    // The two Scintilla buttons get callbacks that also offer to pass the colour on to the syntax
    // buttons.
    if (n == "Color-btn_Scintilla_FG")
        return colorButton(name, colorSettingOf(n), "SIZE=16x8",
                           CPreferenceDialog_scintillaFore_cb);
    if (n == "Color-btn_Scintilla_BG")
        return colorButton(name, colorSettingOf(n), "SIZE=16x8",
                           CPreferenceDialog_scintillaBack_cb);
    return colorButton(name, colorSettingOf(n));
}

// ---- callbacks of the pages -----------------------------------------------------------------

int CPreferenceDialog_close_cb(iup::Ihandle*)
{
    // With this answer IUP hides the window on the close box. The dialog object stays for the next
    // showing.
    return iup::DEFAULT;
}

int CPreferenceDialog_show_cb(iup::Ihandle*, int state)
{
    // State 0 means the window has just been shown; other states, such as minimizing or hiding,
    // need no repaint. The colours are set here because they may have changed while it was hidden.
    if (state == 0 && preferenceDialog) {
        preferenceDialog->changeColor();
        preferenceDialog->changeIcon();
    }
    return iup::DEFAULT;
}

int CPreferenceDialog_tabChange_cb(iup::Ihandle*, int, int)
{
    // Folds the template list up, so it does not stay open when its page is left.
    iup::SetAttribute(control("Color-colorTemplateList"), "SHOWDROPDOWN", "NO");
    return iup::DEFAULT;
}

int CPreferenceDialog_btnCompilerPath_cb(iup::Ihandle* ih)
{
    // The text is the first child of the button's row, so this one callback serves both compiler
    // paths. A change in the order of pathRow would break it.
    iup::Ihandle* pathText = iup::GetChild(iup::GetParent(ih), 0);
    // Programs here carry no extension: the first filter lists what may run.
    CFileDlg browse(caption("caption_open") + "...",
                    caption("exefile") + "|*|" + caption("allfile") + "|*", "OPEN", "NO",
                    iup::GetAttribute(pathText, "VALUE"), 1);
    const std::string file = browse.getFileName();
    // No chosen file leaves the path as it was. The setting itself changes only in Apply.
    if (!file.empty()) iup::SetAttribute(pathText, "VALUE", file);
    return iup::DEFAULT;
}

int CPreferenceDialog_valDwell_cb(iup::Ihandle* ih)
{
    // Rounds as Apply does, so the tip shows the value that would be stored: 1790 on the slider
    // reads 1700.
    const int v = static_cast<int>(iup::GetDouble(ih, "VALUE")) / 100 * 100;
    iup::SetAttribute(ih, "TIP", std::to_string(v));
    return iup::DEFAULT;
}

int CPreferenceDialog_valTriggerDelay_cb(iup::Ihandle* ih)
{
    // Shows the slider's value without its fraction; Apply raises anything below 50 to 50.
    iup::SetAttribute(ih, "TIP", std::to_string(static_cast<int>(iup::GetDouble(ih, "VALUE"))));
    return iup::DEFAULT;
}

// A colour dialog for a button; the chosen colour, or nothing.
std::optional<std::string> pickColor(iup::Ihandle* button)
{
    iup::Ihandle* dlg = iup::ColorDlg();
    // The dialog opens on the button's present colour.
    iup::SetAttribute(dlg, "VALUE", iup::GetAttribute(button, "FGCOLOR"));
    iup::SetAttribute(dlg, "SHOWHEX", "YES");
    iup::SetAttribute(dlg, "SHOWCOLORTABLE", "YES");
    iup::SetAttribute(dlg, "TITLE", caption("color"));
    iup::Popup(dlg, iup::CURRENT, iup::CURRENT);
    std::optional<std::string> chosen;
    // STATUS is 0 after a cancel. The value is copied out before the dialog that owns it is
    // destroyed.
    if (iup::GetInt(dlg, "STATUS") != 0) chosen = iup::GetAttribute(dlg, "VALUE");
    iup::Destroy(dlg);
    return chosen;
}

int CPreferenceDialog_colorButton_cb(iup::Ihandle* ih)
{
    if (auto c = pickColor(ih)) {
        // Only the button changes here; the colour reaches the settings when Apply reads FGCOLOR.
        iup::SetAttribute(ih, "FGCOLOR", *c);
        iup::UpdateChildren(dialogHandle());
    }
    return iup::DEFAULT;
}

int scintillaColor(iup::Ihandle* ih, bool fore)
{
    const auto c = pickColor(ih);
    // A cancelled pick asks no question and changes no button.
    if (!c) return iup::DEFAULT;
    // Set before the question, so answering No still leaves this button with its new colour.
    iup::SetAttribute(ih, "FGCOLOR", *c);
    iup::SetFocus(ih);
    iup::Ihandle* question = iup::MessageDlg();
    // The second button, No, is the default, so pressing Enter does not overwrite the syntax
    // colours.
    iup::SetAttributes(question, "DIALOGTYPE=QUESTION,BUTTONDEFAULT=2,BUTTONS=YESNO");
    iup::SetAttribute(question, "VALUE", caption(fore ? "applyfgcolor" : "applycolor"));
    iup::SetAttribute(question, "TITLE", caption("quest"));
    iup::Popup(question, iup::CENTER, iup::CENTER);
    const bool yes = iup::GetInt(question, "BUTTONRESPONSE") == 1;
    iup::Destroy(question);
    if (yes) {
        for (const char* syntax : kSyntaxButtons) {
            // Builds names such as "Color-btnSCE_B_COMMENT_FG"; the suffix keeps foreground and
            // background apart.
            iup::Ihandle* b = control(std::string("Color-btn") + syntax + (fore ? "_FG" : "_BG"));
            if (!b) continue;
            iup::SetAttribute(b, "FGCOLOR", *c);
            iup::SetFocus(b);
        }
    }
    iup::SetFocus(dialogHandle());
    return iup::DEFAULT;
}

int CPreferenceDialog_scintillaFore_cb(iup::Ihandle* ih)
{
    return scintillaColor(ih, true);
}

int CPreferenceDialog_scintillaBack_cb(iup::Ihandle* ih)
{
    return scintillaColor(ih, false);
}

int CPreferenceDialog_templateList_cb(iup::Ihandle* ih, int state)
{
    // State 1 means the list is opening; nothing is done when it closes.
    if (state != 1) return iup::DEFAULT;
    std::error_code ec;
    // Without the folder, the list keeps the items it has.
    if (!std::filesystem::is_directory(colorTemplateFolder(), ec)) return iup::DEFAULT;
    // Refilling the list would lose what the user has typed in its edit box, so the text is saved
    // here and put back at the end.
    const std::string typed = iup::GetAttribute(ih, "VALUE");
    // The list is read anew at each opening, so templates saved or removed since then show up.
    iup::SetAttribute(ih, "REMOVEITEM", "ALL");
    for (const std::string& name : listColorTemplates())
        iup::SetAttribute(ih, "APPENDITEM", name);
    iup::SetAttribute(ih, "VALUE", typed);
    return iup::DEFAULT;
}

int CPreferenceDialog_templateSelect_cb(iup::Ihandle*, const char* text, int, int state)
{
    // Only the newly selected item counts, and a blank one loads nothing.
    if (state == 1 && text && !trimSpace(text).empty()) loadColorTemplateINI(text);
    return iup::DEFAULT;
}

int CPreferenceDialog_btnDefaultColor_cb(iup::Ihandle*)
{
    // The defaults go into the controls only, and become settings at the next Apply.
    const ColorSettings reset = resetColorSettings();
    for (const ColorTemplateKey& k : colorTemplateKeys()) {
        const std::string* v = reset.find(k.settingsKey);
        if (!v) continue;
        // Alpha fields are spin texts and take the number as SPINVALUE; colour buttons take theirs
        // as FGCOLOR.
        iup::SetAttribute(control(k.control), k.alpha ? "SPINVALUE" : "FGCOLOR", *v);
    }
    iup::Ihandle* list = control("Color-colorTemplateList");
    // The template list has no row in colorTemplateKeys(), so its black on white is set by hand.
    iup::SetAttribute(list, "FGCOLOR", "0 0 0");
    iup::SetAttribute(list, "BGCOLOR", "255 255 255");
    // One button of a radio group; switching it on switches the other two off.
    iup::SetAttribute(control("Color-toggleIcon"), "VALUE", "ON");
    iup::SetAttribute(control("Color-toggleDarkMode"), "VALUE", "OFF");
    // The colours shown no longer belong to a named template, so the name is cleared.
    iup::SetAttribute(list, "VALUE", "");
    iup::UpdateChildren(dialogHandle());
    return iup::DEFAULT;
}

bool templateFileExists(const std::string& name)
{
    std::error_code ec;
    // The name is tested first, so one that fails is not joined to the folder's path at all.
    return isColorTemplateName(name) &&
           std::filesystem::is_regular_file(colorTemplateFolder() + "/" + name + ".ini", ec);
}

int CPreferenceDialog_btnRemoveTemplate_cb(iup::Ihandle*)
{
    iup::Ihandle* list = control("Color-colorTemplateList");
    const std::string name = trimSpace(iup::GetAttribute(list, "VALUE"));
    if (name.empty()) {
        iup::Message(caption("alarm").c_str(), "No Items be Selected!");
        return iup::DEFAULT;
    }
    // Looks for the item whose text equals the name. A name that is typed but not listed matches
    // nothing, and nothing happens.
    for (int n = iup::GetInt(list, "COUNT"); n >= 1; --n) {
        if (iup::GetAttributeId(list, "", n) != name) continue;
        if (templateFileExists(name)) {
            // 1 is the first button, Yes; any other answer keeps both the file and the item.
            if (messageDialog(caption("alarm"), caption("suredelete"), "QUESTION", "YESNO",
                              iup::MOUSEPOS, iup::MOUSEPOS) == 1) {
                removeColorTemplateINI(name);
                iup::SetInt(list, "REMOVEITEM", n);
                // The callback ignores its argument, so passing the list instead of the button
                // makes no difference.
                CPreferenceDialog_btnDefaultColor_cb(list);
            }
        } else {
            // There is no file to delete, so no question is asked and only the controls go back to
            // the defaults.
            CPreferenceDialog_btnDefaultColor_cb(list);
        }
        // Stops at the first match, so the count changed by REMOVEITEM is not used again.
        break;
    }
    return iup::DEFAULT;
}

int CPreferenceDialog_btnSaveTemplate_cb(iup::Ihandle*)
{
    // Blanks around the name are dropped, so " dark " and "dark" mean the same template.
    const std::string name = trimSpace(valueOf("Color-colorTemplateList"));
    if (name.empty()) {
        iup::Message(caption("alarm").c_str(), "Color Template Name Is Empty!");
        return iup::DEFAULT;
    }
    // Another set of colours under this name is only replaced when the user says so.
    if (templateFileExists(name) &&
        messageDialog(caption("alarm"), "The color template \"" + name + "\" exists. Overwrite it?",
                      "QUESTION", "YESNO", iup::MOUSEPOS, iup::MOUSEPOS) != 1)
        return iup::DEFAULT;
    // The confirmation appears only when the save reports success.
    if (saveColorTemplateINI(name))
        iup::Message(caption("colorfile").c_str(), (caption("save") + " " + caption("ok")).c_str());
    return iup::DEFAULT;
}

int CPreferenceDialog_fontList_cb(iup::Ihandle*, int item, const char*)
{
    // Exceptions are stopped here, so that none travels out through the toolkit's event loop.
    try {
        if (!preferenceFontTable) return iup::DEFAULT;
        const auto texts = preferenceFontTable->getRowValues(item);
        // A row without its four cells cannot be edited, and the indexes below rely on this test.
        if (texts.size() != 4) return iup::DEFAULT;
        iup::Ihandle* dlg = iup::FontDlg();
        if (!dlg) {
            iup::Message("Error", "IupFontDlg created fail!");
            return iup::IGNORE;
        }
        // The style cell brings its own blanks: "Courier New", " Bold " and "10" make "Courier
        // New, Bold 10".
        iup::SetAttribute(dlg, "VALUE", texts[1] + "," + texts[2] + texts[3]);
        iup::Popup(dlg, iup::CURRENT, iup::CURRENT);
        const bool chosen = iup::GetInt(dlg, "STATUS") == 1;
        // Copied before the dialog is destroyed; it is used only when a font was chosen.
        const std::string value = iup::GetAttribute(dlg, "VALUE");
        iup::Destroy(dlg);
        if (!chosen) return iup::DEFAULT;
        auto cells = splitFontText(value);
        // An answer that is not one face, one comma and a size leaves the row alone.
        if (!cells) return iup::DEFAULT;
        if (cells->face.empty()) cells->face = "Courier New";
        // The item caption is kept and the other three cells are replaced. Apply later turns the
        // row into a font text.
        preferenceFontTable->setRow({texts[0], cells->face, cells->style, cells->size}, item, true);
    } catch (...) {
        platform::logCaught("the font list"); // the row keeps its font
    }
    return iup::DEFAULT;
}

int CPreferenceDialog_shortCutList_cb(iup::Ihandle*, int item, const char* text)
{
    // Rows that begin with a bracket are the group headings made by shortcutPage and have no
    // shortcut to edit.
    if (!text || text[0] == '[') return iup::DEFAULT;
    // The item is the position in the list, headings included, and so differs from the index in
    // shortKeyList.
    CShortCutDialog editor(-1, -1, item, text, false, "");
    editor.show(iup::CENTERPARENT, iup::CENTERPARENT);
    return iup::DEFAULT;
}

} // namespace

// ---- font texts and numbers -----------------------------------------------------------------

std::optional<FontCells> splitFontText(std::string_view fontText)
{
    // Exactly one comma is allowed: "Arial" and "Arial,Bold,10" both give nothing.
    const auto comma = fontText.find(',');
    if (comma == std::string_view::npos || fontText.find(',', comma + 1) != std::string_view::npos)
        return std::nullopt;
    FontCells cells;
    cells.face = trimSpace(fontText.substr(0, comma));
    const std::string_view rest = fontText.substr(comma + 1);
    // The last blank divides style from size: in "Courier New, Bold 10" the part after the comma
    // is " Bold 10", which gives "Bold" and "10".
    const auto blank = rest.rfind(' ');
    if (blank == std::string_view::npos) {
        // "Courier New,10": the whole part is the size.
        cells.style = " ";
        cells.size = std::string(rest);
        return cells;
    }
    cells.size = std::string(rest.substr(blank + 1));
    const std::string style = trimSpace(rest.substr(0, blank));
    // The style always carries its blanks, a single one when empty, so the cells can be put
    // together without further separators.
    cells.style = style.empty() ? " " : " " + style + " ";
    return cells;
}

std::string joinFontCells(const FontCells& cells)
{
    // The reverse of splitFontText, but in one fixed spelling: "Courier New,10" comes back as
    // "Courier New, 10". Apply therefore leaves unchanged rows alone.
    const std::string style = trimSpace(cells.style);
    return cells.face + "," + (style.empty() ? " " : " " + style + " ") + cells.size;
}

bool isNumericText(std::string_view t)
{
    // Accepts an optional sign, digits with at most one point, and an optional exponent: "-5",
    // ".5", "5." and "1e3" pass, while "", ".", "1e" and " 5" fail.
    std::size_t i = 0;
    // Moves i past a run of digits and returns how many there were, so a caller can tell an empty
    // run.
    auto digits = [&] {
        const std::size_t from = i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9')
            ++i;
        return i - from;
    };
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    std::size_t mantissa = digits();
    if (i < t.size() && t[i] == '.') {
        ++i;
        // Digits on either side of the point count together, so one side may be empty but not
        // both.
        mantissa += digits();
    }
    if (mantissa == 0) return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        // An exponent mark must be followed by at least one digit.
        if (digits() == 0) return false;
    }
    // Anything left over, such as the unit in "5px", makes the text not numeric.
    return i == t.size();
}

// ---- the dialog -------------------------------------------------------------------------------

CPreferenceDialog::CPreferenceDialog(int width, int height, const std::string& title,
                                     bool resizable)
    : CBaseDialog(width, height, title, resizable, "KESTRUNE_MAIN_TOOLBAR")
{
    iup::SetAttribute(_dlg, "MINBOX", "NO");
    iup::SetAttribute(_dlg, "ICON", "icon_preference");
    iup::SetAttribute(_dlg, "FONT", iup::GetGlobal("DEFAULTFONT"));
    // CPreferenceDialog_btnOK_cb finds the window under this name for its final refresh.
    setHandleName("PreferenceHandle", _dlg);
    // Makes the buttons whose titles and callbacks are set below, so it has to come before them.
    createLayout();
    // The size is fixed only now, as it depends on the finished layout.
    if (!resizable) fixSize();
    iup::SetAttribute(_dlg, "OPACITY", settings.preferencedlg);
    iup::SetAttribute(btnCANCEL, "TITLE", caption("close"));
    // Apply keeps the window open; OK runs the same code and then hides it.
    iup::SetCallback(btnAPPLY, "FLAT_ACTION", CPreferenceDialog_btnOK_cb);
    iup::SetCallback(btnOK, "FLAT_ACTION", CPreferenceDialog_btnOKHide_cb);
    iup::SetCallback(btnCANCEL, "FLAT_ACTION", CPreferenceDialog_btnCancel_cb);
    iup::SetCallback(_dlg, "CLOSE_CB", CPreferenceDialog_close_cb);
    // Brings the colours and icons up to date at each showing, so the constructor does not have
    // to.
    iup::SetCallback(_dlg, "SHOW_CB", CPreferenceDialog_show_cb);
    iup::Map(_dlg);
}

CPreferenceDialog::~CPreferenceDialog()
{
    // The table is a global, so without this it would outlive the dialog whose page shows it.
    preferenceFontTable.reset();
}

std::string CPreferenceDialog::show(int x, int y)
{
    // Returns at once, as the window is not modal. The result is a constant and says nothing about
    // what the user does.
    iup::ShowXY(_dlg, x, y);
    return "OK";
}

iup::Ihandle* CPreferenceDialog::toggle(const char* handle, const char* captionKey,
                                        const std::string& value)
{
    iup::Ihandle* t = iup::FlatToggle(caption(captionKey).c_str());
    // Any stored word is reduced to a plain "ON" or "OFF" before the toggle sees it.
    iup::SetAttribute(t, "VALUE", onOff(isOn(value)));
    setHandleName(handle, t);
    return t;
}

void CPreferenceDialog::createLayout()
{
    iup::Ihandle* buttons = createDlgButtons("40x12", "aoc");

    iup::Ihandle* compiler = compilerPage();
    iup::Ihandle* parser = parserPage();
    iup::Ihandle* grid = editorGrid();
    iup::Ihandle* fonts = fontPage();
    iup::Ihandle* editor = iup::Vbox({grid});
    iup::SetAttributes(editor, "MARGIN=4x1,EXPANDCHILDREN=YES");
    iup::Ihandle* colors = colorPage();
    iup::Ihandle* shortcuts = shortcutPage();
    iup::Ihandle* keywords = keywordPage();

    // The order here is the order of the tabs, and each key is the caption on its tab.
    const std::pair<iup::Ihandle*, const char*> pages[] = {
        {compiler, "compiler"}, {parser, "parser"},      {editor, "editor"},    {fonts, "font"},
        {colors, "color"},      {shortcuts, "shortcut"}, {keywords, "keywords"}};
    iup::Ihandle* tabs = iup::FlatTabs();
    for (const auto& [page, key] : pages) {
        iup::SetAttribute(page, "TABTITLE", caption(key));
        iup::Append(tabs, page);
    }
    iup::SetAttribute(tabs, "BGCOLOR", settings.colorSettings.dlgBack);
    iup::SetCallback(tabs, "TABCHANGEPOS_CB", CPreferenceDialog_tabChange_cb);
    // changeColor looks the tabs up by this NAME, and does the same for the keyword tabs.
    iup::SetAttribute(tabs, "NAME", "preference-tabs");

    // Enter and Esc: the base's hidden buttons, under the names of this dialog.
    iup::SetCallback(btnHiddenOK, "ACTION", CPreferenceDialog_btnOKHide_cb);
    iup::SetCallback(btnHiddenCANCEL, "ACTION", CPreferenceDialog_btnCancel_cb);
    // The hidden buttons get names of their own, apart from those of other dialogs built on the
    // same base.
    setHandleName("Preference_btnHiddenOK", btnHiddenOK);
    setHandleName("Preference_btnHiddenCANCEL", btnHiddenCANCEL);

    iup::Ihandle* box = iup::Vbox({tabs, buttons});
    iup::SetAttributes(box, "ALIGNMENT=ACENTER,MARGIN=2x2,GAP=5,EXPAND=YES");
    iup::Append(_dlg, box);
}

iup::Ihandle* CPreferenceDialog::compilerPage()
{
    // Builds one path row. The button comes back through the reference, so that changeIcon can
    // swap its image later.
    auto pathRow = [&](const char* name, const std::string& value, iup::Ihandle*& button) {
        iup::Ihandle* t = iup::Text();
        iup::SetAttributes(t, std::string("SIZE=320x,NAME=") + name + ",BORDER=NO");
        iup::SetAttribute(t, "VALUE", value);
        button = iup::Button(nullptr);
        iup::SetAttributes(button, "IMAGE=icon_openfile,FLAT=YES");
        iup::SetCallback(button, "ACTION", CPreferenceDialog_btnCompilerPath_cb);
        // The text must stay the first child, because the browse callback takes child 0 as the
        // path.
        iup::Ihandle* row = iup::Hbox({t, button});
        iup::SetAttributes(row, "ALIGNMENT=ACENTER,MARGIN=5x0");
        return row;
    };
    iup::Ihandle* path = frame(
        "compilerpath", pathRow("Compiler-compilerPath", settings.compilerpath, btnCompilerPath),
        "EXPANDCHILDREN=YES,SIZE=346x");
    iup::Ihandle* x64 =
        frame("x64path",
              pathRow("Compiler-x64compilerPath", settings.x64compilerpath, btnX64CompilerPath),
              "EXPANDCHILDREN=YES,SIZE=346x");

    iup::Ihandle* toggles = iup::Vbox();
    iup::SetAttributes(toggles, "GAP=16,MARGIN=0x1,EXPANDCHILDREN=NO");
    // Walks the same table as step 15 of Apply, so a new row appears on the page and is stored
    // without further code.
    for (const ToggleDef& def : kCompilerToggles)
        iup::Append(toggles, toggle(def.handle, def.captionKey, settings.*def.setting));

    // The monitor number counts from 1 for the user.
    const bool oneMonitor = monitorList.size() == 1;
    iup::Ihandle* idLabel = label("ID:");
    // With a single monitor the field shows "1" and is switched off, whatever the setting holds;
    // otherwise a stored 1 is shown as 2.
    iup::Ihandle* id = text("SIZE=20x", oneMonitor ? "1" : std::to_string(settings.consoleid + 1));
    iup::SetAttribute(id, "NAME", "textMonitorID");
    setHandleName("textMonitorID", id);
    for (iup::Ihandle* e : {idLabel, id})
        iup::SetAttribute(e, "ACTIVE", oneMonitor ? "NO" : "YES");
    iup::Ihandle* console = iup::Hbox({idLabel, id});
    iup::SetAttribute(console, "ALIGNMENT", "ACENTER");
    for (const ConsoleDef& c : kConsoleTexts) {
        // The settings are integers and are turned into text here; readNumericInteger does the
        // reverse.
        iup::Ihandle* t = text("SIZE=20x", std::to_string(settings.*c.setting));
        iup::SetAttribute(t, "NAME", c.name);
        setHandleName(c.name, t);
        iup::Append(console, label(c.label));
        iup::Append(console, t);
    }
    iup::Append(toggles, console);
    iup::Ihandle* build = frame("compilersetting", toggles, "EXPANDCHILDREN=YES,SIZE=346x");

    iup::Ihandle* page = iup::Vbox({path, x64, build});
    iup::SetAttributes(page, "ALIGNMENT=ALEFT,MARGIN=2x5");
    iup::SetAttribute(page, "EXPANDCHILDREN", "YES");
    return page;
}

iup::Ihandle* CPreferenceDialog::parserPage()
{
    const Settings& s = settings;
    // Looks a toggle up by name, because the page's order differs from the table's. Apply reads
    // the whole table, so each row must be placed somewhere on this page.
    auto t = [&](const char* handle) -> iup::Ihandle* {
        for (const ToggleDef& def : kParserToggles)
            if (std::string_view(def.handle) == handle)
                return toggle(def.handle, def.captionKey, s.*def.setting);
        return nullptr;
    };
    // A number field under a handle name, which is how Apply finds it.
    auto spin = [&](const char* handle, const char* attributes, int32_t value) {
        iup::Ihandle* e = text(attributes, std::to_string(value));
        setHandleName(handle, e);
        return e;
    };
    auto slider = [&](const char* handle, const char* attributes, const std::string& value,
                      int (*cb)(iup::Ihandle*)) {
        iup::Ihandle* v = iup::Val("HORIZONTAL");
        iup::SetAttributes(v, attributes);
        iup::SetAttribute(v, "VALUE", value);
        // The same callback also runs when the mouse enters, so the tip is right before the slider
        // has been moved.
        iup::SetCallback(v, "VALUECHANGED_CB", cb);
        iup::SetCallback(v, "ENTERWINDOW_CB", cb);
        setHandleName(handle, v);
        return v;
    };
    // A line with a toggle on the left and its number on the right.
    auto pushed = [&](std::initializer_list<iup::Ihandle*> left,
                      std::initializer_list<iup::Ihandle*> right) {
        iup::Ihandle* row = iup::Hbox(left);
        // The filler takes the spare width and pushes the right-hand elements to the edge.
        iup::Append(row, iup::Fill());
        for (iup::Ihandle* e : right)
            iup::Append(row, e);
        iup::SetAttribute(row, "ALIGNMENT", "ACENTER");
        return row;
    };

    iup::Ihandle* lines = iup::Vbox();
    iup::SetAttributes(lines, "GAP=10,MARGIN=0x1,EXPANDCHILDREN=NO");
    iup::Append(lines,
                pushed({t("toggleUseParser")},
                       {label(caption("autocmaxheight"), "SIZE=120x12,ALIGNMENT=ARIGHT:ACENTER"),
                        spin("textMaxHeight",
                             "SIZE=48x,MARGIN=0x0,SPIN=YES,SPINMAX=20,SPINMIN=5,READONLY=YES",
                             s.autocmaxheight)}));
    for (const char* h : {"toggleKeywordComplete", "toggleIncludeComplete", "toggleWithParams",
                          "toggleIGNORECASE", "toggleCASEINSENSITIVE", "toggleSHOWALLMEMBER"})
        iup::Append(lines, t(h));
    // STEP is a share of the range: 0.05 of 2000 is 100 milliseconds, which fits the rounding to
    // hundreds.
    iup::Append(lines, pushed({t("toggleDWELL")},
                              {label(caption("dwelldelay")),
                               slider("valDWELL",
                                      "MIN=200,MAX=2200,RASTERSIZE=100x16,STEP=0.05,PAGESTEP=0.05",
                                      s.dwelldelay, CPreferenceDialog_valDwell_cb)}));
    iup::Append(lines, t("toggleOverWrite"));
    // A step here is 0.05265 of 995, about 52 milliseconds. Values below 50 can be shown but are
    // stored as 50.
    iup::Append(lines, pushed({t("toggleBackThread")},
                              {label(caption("completedelay")),
                               slider("valTriggerDelay",
                                      "MIN=5,MAX=1000,RASTERSIZE=100x16,STEP=0.05265,PAGESTEP=0.1",
                                      s.triggerdelay, CPreferenceDialog_valTriggerDelay_cb)}));
    iup::Append(lines, pushed({t("togglePreLoadPrj")},
                              {label(caption("preparselevel")),
                               spin("textPreParseLevel",
                                    "SIZE=48x,MARGIN=0x0,SPIN=YES,SPINMAX=5,SPINMIN=0,READONLY=YES",
                                    s.preparselevel)}));
    iup::Append(lines, t("toggleFunctionTitle"));
    iup::Ihandle* trigger =
        spin("textTrigger", "SIZE=48x,MARGIN=0x0,SPIN=YES,SPINMAX=6,SPINMIN=0,READONLY=YES",
             s.parsertrigger);
    iup::SetAttribute(trigger, "TIP", caption("triggertip"));
    iup::Append(lines, iup::Hbox({label(caption("trigger")), trigger}));
    iup::Ihandle* settingsFrame = frame("parsersetting", lines, "EXPANDCHILDREN=YES,SIZE=346x");

    // Any level other than 1 or 2 shows as none, the same choice Apply falls back on.
    const char* live = s.livelevel == 1   ? "toggleLiveLight"
                       : s.livelevel == 2 ? "toggleLiveFull"
                                          : "toggleLiveNone";
    iup::Ihandle* levels = iup::Hbox();
    iup::SetAttributes(levels, "ALIGNMENT=ACENTER,NORMALIZESIZE=HORIZONTAL,HOMOGENEOUS=YES");
    // Exactly one of the three names equals `live`, so the radio group starts with one button on.
    for (auto [handle, key] :
         {std::pair{"toggleLiveNone", "none"}, std::pair{"toggleLiveLight", "light"},
          std::pair{"toggleLiveFull", "full"}})
        iup::Append(levels, toggle(handle, key, onOff(std::string_view(handle) == live)));
    // Only the levels are inside the radio group; the outline toggle beside it switches
    // independently.
    iup::Ihandle* liveRow = iup::Hbox({iup::Radio(levels), t("toggleUpdateOutline")});
    iup::SetAttributes(liveRow, "GAP=30,MARGIN=10x,ALIGNMENT=ACENTER");
    iup::Ihandle* liveFrame = frame("parserlive", liveRow, "SIZE=346x");

    iup::Ihandle* page = iup::Vbox({settingsFrame, liveFrame});
    iup::SetAttributes(page, "ALIGNMENT=ALEFT,MARGIN=2x5");
    iup::SetAttribute(page, "EXPANDCHILDREN", "YES");
    return page;
}

iup::Ihandle* CPreferenceDialog::editorGrid()
{
    iup::Ihandle* grid = iup::GridBox();
    // Two cells per line: the 24 toggles fill 12 lines and the six numbers three more.
    iup::SetAttributes(grid, "NUMDIV=2,ALIGNMENTLIN=ACENTER,GAPLIN=10,EXPANDCHILDREN=HORIZONTAL,"
                             "MARGIN=0x0");
    for (const ToggleDef& def : kEditorToggles) {
        iup::Ihandle* t = toggle(def.handle, def.captionKey, settings.*def.setting);
        iup::SetAttribute(t, "ALIGNMENT", "ALEFT:ACENTER");
        iup::Append(grid, t);
    }
    for (const NumberDef& def : kEditorNumbers) {
        iup::Ihandle* t = text(def.attributes, settings.*def.setting);
        if (def.tipKey) iup::SetAttribute(t, "TIP", caption(def.tipKey));
        setHandleName(def.handle, t);
        // Label and text share one box, so together they count as a single cell of the grid.
        iup::Ihandle* cell = iup::Hbox({label(caption(def.captionKey)), t});
        iup::SetAttribute(cell, "ALIGNMENT", "ACENTER");
        iup::Append(grid, cell);
    }
    return grid;
}

iup::Ihandle* CPreferenceDialog::fontPage()
{
    // Held in the global pointer rather than the dialog, so that Apply and the double-click
    // callback can reach the rows.
    preferenceFontTable = std::make_unique<CTable>();
    CTable& table = *preferenceFontTable;
    table.setDBLCLICK_CB(CPreferenceDialog_fontList_cb);
    table.addColumn(caption("item"));
    table.addColumn(caption("face"));
    table.addColumn(caption("style"));
    table.setSplitAttribute("VALUE", "500");
    table.addColumn(caption("size"));
    table.setSplitAttribute("VALUE", "920");
    for (std::size_t i = 0; i < settings.fontList.size(); ++i) {
        // Rows after this one stand one place ahead of the plain count: entry 4 becomes row 4, not
        // row 5. fontEntryOfRow undoes this, so the two have to change together.
        if (i == 3) continue; // the file list's font has no row
        const fontUint& f = settings.fontList[i];
        if (auto cells = splitFontText(f.fontText))
            table.addRow({caption(f.name), cells->face, cells->style, cells->size});
    }
    iup::Ihandle* page = iup::ScrollBox(table.getMainHandle());
    iup::SetAttribute(page, "ALIGNMENT", "ACENTER");
    return page;
}

iup::Ihandle* CPreferenceDialog::colorPage()
{
    const ColorSettings& c = settings.colorSettings;

    // 1. The template bar.
    iup::Ihandle* list = iup::List();
    // EDITBOX lets the user type a name that is not in the list, which is how a new template gets
    // its name on saving.
    iup::SetAttributes(list, "NAME=Color-colorTemplateList,ACTIVE=YES,EDITBOX=YES,"
                             "EXPAND=HORIZONTAL,DROPDOWN=YES,VISIBLEITEMS=5");
    iup::SetAttribute(list, "FGCOLOR", c.txtFore);
    iup::SetAttribute(list, "BGCOLOR", c.txtBack);
    iup::SetCallback(list, "DROPDOWN_CB", CPreferenceDialog_templateList_cb);
    iup::SetCallback(list, "ACTION", CPreferenceDialog_templateSelect_cb);
    // A local helper for this page; inside this function it hides the free function of the same
    // name.
    auto imageButton = [](const char* image, const char* tipKey, int (*cb)(iup::Ihandle*)) {
        iup::Ihandle* b = iup::Button(nullptr);
        iup::SetAttributes(b, "FLAT=NO,FLAT=YES");
        iup::SetAttribute(b, "IMAGE", image);
        iup::SetAttribute(b, "TIP", caption(tipKey));
        iup::SetCallback(b, "ACTION", cb);
        return b;
    };
    // The three buttons are kept as members because changeIcon exchanges their images.
    btnDefaultColor = imageButton("icon_refresh", "default", CPreferenceDialog_btnDefaultColor_cb);
    btnRemoveTemplate =
        imageButton("icon_debug_clear", "remove", CPreferenceDialog_btnRemoveTemplate_cb);
    btnSaveTemplate = imageButton("icon_save", "save", CPreferenceDialog_btnSaveTemplate_cb);
    iup::Ihandle* bar = iup::Hbox({list, btnDefaultColor, btnRemoveTemplate, btnSaveTemplate});
    iup::SetAttributes(bar, "ALIGNMENT=ACENTER,MARGIN=0x0,EXPAND=HORIZONTAL,SIZE=x12");
    iup::Ihandle* templates = frame("colorfile", bar, "EXPANDCHILDREN=YES,SIZE=346x");

    // 2. Single colours.
    iup::Ihandle* single = iup::GridBox();
    // Four cells per line hold two label and control pairs, so the six entries below make three
    // lines.
    iup::SetAttributes(single, "EXPANDCHILDREN=HORIZONTAL,NUMDIV=4,ALIGNMENTLIN=ACENTER,"
                               "ALIGNMENTCOL=ALEFT,GAPLIN=6,GAPCOL=30,MARGIN=2x8,SIZELIN=-1");
    for (auto [key, name] :
         {std::pair{"caretline", "Color-btnCaretLine"}, std::pair{"cursor", "Color-btnCursor"},
          std::pair{"foldcolor", "Color-btnFoldingColor"},
          std::pair{"selalpha", "Color-textSelAlpha"}, std::pair{"prjtitle", "Color-btnPrjTitle"},
          std::pair{"sourcefolder", "Color-btnSourceTypeFolder"}}) {
        iup::Append(single, label(caption(key)));
        iup::Append(single, colorControl(name));
    }
    iup::Ihandle* singleFrame = frame("color", single, "MARGIN=0x0,EXPAND=YES,EXPAND=HORIZONTAL");
    iup::SetAttribute(singleFrame, "SIZE", "346x");

    // 3. Foreground and background pairs, two entries per line.
    iup::Ihandle* pairs = iup::GridBox();
    // Seven cells per line: three for one entry, a filler, and three for the next.
    iup::SetAttributes(pairs, "SIZELIN =-1,NUMDIV=7,ALIGNMENTLIN=ACENTER,ALIGNMENTCOL=ALEFT,"
                              "GAPLIN=8,GAPCOL=5,MARGIN=2x8,EXPANDCHILDREN=HORIZONTAL");
    bool lineStart = true;
    for (const ColorLineDef& line : kColorLines) {
        // Only the second entry of a line is preceded by the filler: 3 + 1 + 3 cells end the line,
        // and the third entry starts a new one.
        if (!lineStart) iup::Append(pairs, iup::Fill());
        const std::string title = caption(line.captionKey) + (line.hlt ? " HLT:" : "");
        iup::Append(pairs, label(title));
        iup::Append(pairs, colorControl(line.first));
        // A null second control becomes a filler, so each entry keeps its three cells.
        iup::Append(pairs, colorControl(line.second));
        lineStart = !lineStart;
    }
    iup::Ihandle* pairsFrame = frame("colorfgbg", pairs, "MARGIN=0x0,EXPAND=YES,EXPAND=HORIZONTAL");

    // 4. Icons and dark mode.
    iup::Ihandle* icons = iup::Hbox();
    iup::SetAttributes(icons, "ALIGNMENT=ACENTER,HOMOGENEOUS=YES,EXPANDCHILDREN=YES");
    const std::string& invert = settings.IconInvert;
    // The three conditions exclude one another: off, on, and anything else, such as the "ALL" that
    // Apply stores.
    for (auto [name, key, on] :
         {std::tuple{"Color-toggleIcon", "no", isOff(invert)},
          std::tuple{"Color-toggleIconInvert", "yes", isOn(invert)},
          std::tuple{"Color-toggleIconInvertAll", "all", !isOn(invert) && !isOff(invert)}}) {
        iup::Ihandle* t = iup::FlatToggle(caption(key).c_str());
        iup::SetAttribute(t, "NAME", name);
        iup::SetAttribute(t, "VALUE", onOff(on));
        iup::Append(icons, t);
    }
    iup::Ihandle* dark = iup::FlatToggle(caption("usedarkmode").c_str());
    iup::SetAttributes(dark, "NAME=Color-toggleDarkMode,ALIGNMENT=ALEFT:ACENTER");
    iup::SetAttribute(dark, "VALUE", onOff(isOn(settings.DarkMode)));
    // The radio group holds the icon buttons alone, so the dark mode toggle does not switch them
    // off.
    iup::Ihandle* iconRow = iup::Hbox({iup::Radio(icons), dark});
    iup::SetAttributes(iconRow, "ALIGNMENT=ACENTER,HOMOGENEOUS=YES,NORMALIZESIZE=HORIZONTAL");
    iup::Ihandle* iconFrame = frame("iconinvert", iconRow, "SIZE=346x");

    // 5. Dialog opacities.
    iup::Ihandle* opacity = iup::GridBox();
    // Five cells per line: label and text, a filler, label and text again.
    iup::SetAttributes(opacity, "SIZELIN =-1,NUMDIV=5,ALIGNMENTLIN=ACENTER,ALIGNMENTCOL=ALEFT,"
                                "GAPLIN=8,GAPCOL=5,MARGIN=2x8,EXPANDCHILDREN=HORIZONTAL");
    for (std::size_t i = 0; i < std::size(kOpacities); ++i) {
        const OpacityDef& o = kOpacities[i];
        // Entries 1, 3 and 5 are the second on their line and need the filler first.
        if (i % 2 == 1) iup::Append(opacity, iup::Fill());
        iup::Ihandle* t = iup::Text();
        iup::SetAttributes(t, "SIZE=24x10,MARGIN=0x0,SPIN=YES,SPINMAX=255,SPINMIN=100");
        iup::SetAttribute(t, "NAME", o.name);
        // This one field is read-only and takes its value through SPINVALUE, so it changes by the
        // arrows alone.
        if (std::string_view(o.name) == "Color-textAutoCompleteDlg") {
            iup::SetAttribute(t, "READONLY", "YES");
            iup::SetAttribute(t, "SPINVALUE", settings.*o.setting);
        } else {
            iup::SetAttribute(t, "VALUE", settings.*o.setting);
        }
        iup::Append(opacity, label(caption(o.captionKey)));
        iup::Append(opacity, t);
    }
    iup::Ihandle* opacityFrame =
        frame("dialogopacity", opacity, "MARGIN=0x0,EXPAND=YES,EXPAND=HORIZONTAL");

    iup::Ihandle* page = iup::Vbox({templates, singleFrame, pairsFrame, iconFrame, opacityFrame});
    iup::SetAttributes(page, "ALIGNMENT=ACENTER,EXPANDCHILDREN=YES,HOMOGENEOUS=NO,GAP=0");
    return page;
}

iup::Ihandle* CPreferenceDialog::shortcutPage()
{
    iup::Ihandle* list = iup::List();
    iup::SetAttributes(list, "SIZE=150x200,MULTIPLE=NO,MARGIN=2x10,VISIBLECOLUMNS=YES,EXPAND=YES,"
                             "AUTOHIDE=YES,SHOWIMAGE=YES");
    iup::SetAttribute(list, "FONT", "Courier New,9");
    iup::SetCallback(list, "DBLCLICK_CB", CPreferenceDialog_shortCutList_cb);
    setHandleName("shortCutList", list);

    // Paired by index with kShortcutGroupStarts, which must not hold more starts than there are
    // groups here.
    const std::pair<const char*, const char*> groups[] = {
        {"file", "icon_prj_open"}, {"edit", "icon_search"}, {"parser", "icon_refresh"},
        {"build", "icon_compile"}, {"windows", "icon_gui"}, {"setcustomtool", "icon_toolitem"}};
    // Counts list positions, headings included. If a group starts at key 0, its heading is item 1
    // and the key is item 2.
    int item = 1;
    for (std::size_t p = 0; p < settings.shortKeyList.size(); ++p) {
        for (std::size_t g = 0; g < std::size(kShortcutGroupStarts); ++g) {
            // A heading goes in just before the key at which its group starts.
            if (kShortcutGroupStarts[g] != static_cast<int>(p)) continue;
            iup::SetAttributeId(list, "", item, "[" + caption(groups[g].first) + "]");
            iup::SetAttributeId(list, "IMAGE", item, groups[g].second);
            ++item;
        }
        const ShortKey& k = settings.shortKeyList[p];
        // Items are written in rising order, each one past the last, which makes the list grow by
        // one.
        iup::SetAttributeId(list, "", item++, shortcutRowText(k.keyValue, k.title));
    }
    return list;
}

iup::Ihandle* CPreferenceDialog::keywordPage()
{
    // Fetched once for all six tabs, so they show one consistent set; without a set the texts stay
    // empty.
    const auto lists = keywordLists();
    // The same index order as in step 13 of Apply, which reads the colours back from these
    // buttons.
    const std::string* colors[6] = {
        &settings.colorSettings.keyword0, &settings.colorSettings.keyword1,
        &settings.colorSettings.keyword2, &settings.colorSettings.keyword3,
        &settings.colorSettings.keyword4, &settings.colorSettings.keyword5};
    iup::Ihandle* tabs = iup::FlatTabs();
    for (int i = 0; i < 6; ++i) {
        const std::string n = std::to_string(i);
        iup::Ihandle* words = iup::MultiLine();
        iup::SetAttributes(words, "EXPAND=YES,WORDWRAP=YES,AUTOHIDE=YES,SCROLLBAR=YES,PADDING=2x2");
        iup::SetAttribute(words, "VALUE", lists ? (*lists)[static_cast<std::size_t>(i)] : "");
        // Step 1 of Apply reads the words back under this name.
        setHandleName("keyWordText" + n, words);
        const std::string name = "Color-btnKeyWord" + n + "Color";
        // Carries a NAME but has no row among the colour lines, so it gets its colour directly
        // from the settings.
        iup::Ihandle* button = colorButton(name.c_str(), *colors[i], "SIZE=36x8");
        iup::Ihandle* tab = iup::Vbox({button, words});
        iup::SetAttribute(tab, "TABTITLE", caption("keyword" + n));
        iup::SetAttribute(tab, "MARGIN", "0");
        iup::Append(tabs, tab);
    }
    iup::SetAttribute(tabs, "BGCOLOR", settings.colorSettings.dlgBack);
    iup::SetAttribute(tabs, "NAME", "keyword-tabs");
    return tabs;
}

void CPreferenceDialog::changeColor()
{
    // Reads the stored settings, not the colour buttons, so a colour picked but not yet applied
    // does not show here.
    const ColorSettings& c = settings.colorSettings;
    iup::SetAttribute(_dlg, "FGCOLOR", c.dlgFore);
    iup::SetAttribute(_dlg, "BGCOLOR", c.dlgBack);
    iup::Ihandle* list = iup::GetDialogChild(_dlg, "Color-colorTemplateList");
    iup::SetAttribute(list, "FGCOLOR", c.txtFore);
    iup::SetAttribute(list, "BGCOLOR", c.txtBack);
    // The drop-down's window theme has no counterpart here (darkModeUsable
    // only switches the whole application's palette).
    for (const char* tabs : {"keyword-tabs", "preference-tabs"})
        iup::SetAttribute(iup::GetDialogChild(_dlg, tabs), "BGCOLOR", c.dlgBack);
    // A null value takes the attribute away, and the button falls back on its default highlight
    // colour.
    for (iup::Ihandle* b : {btnOK, btnAPPLY, btnCANCEL})
        iup::SetAttribute(b, "HLCOLOR", nullptr);
    // Mostly fields that carry only a handle name or a NAME; control() tries both, so one list can
    // hold them all.
    for (const char* name : kColoredTexts) {
        iup::Ihandle* t = control(name);
        iup::SetAttribute(t, "FGCOLOR", c.txtFore);
        iup::SetAttribute(t, "BGCOLOR", c.txtBack);
    }
    iup::UpdateChildren(_dlg);
}

void CPreferenceDialog::changeIcon()
{
    // Only "ON" selects the inverted images, such as "icon_openfile_invert"; "OFF" and "ALL" both
    // use the plain ones.
    const std::string suffix = isOn(settings.IconInvert) ? "_invert" : "";
    iup::SetAttribute(btnCompilerPath, "IMAGE", "icon_openfile" + suffix);
    iup::SetAttribute(btnX64CompilerPath, "IMAGE", "icon_openfile" + suffix);
    iup::SetAttribute(btnDefaultColor, "IMAGE", "icon_refresh" + suffix);
    iup::SetAttribute(btnRemoveTemplate, "IMAGE", "icon_debug_clear" + suffix);
    iup::SetAttribute(btnSaveTemplate, "IMAGE", "icon_save" + suffix);
}

// ---- the commands -----------------------------------------------------------------------------

int preference_cb(iup::Ihandle*)
{
    try {
        // If the constructor throws, the pointer stays null and the next call tries again.
        if (!preferenceDialog) {
            preferenceDialog =
                std::make_unique<CPreferenceDialog>(-1, -1, caption("caption_preference"), false);
            // The position is given for the first showing only; later ones go through Show without
            // a place of their own.
            preferenceDialog->show(iup::RIGHTPARENT, iup::TOPPARENT);
        } else {
            iup::Show(preferenceDialog->getIhandle());
        }
    } catch (const std::exception& e) {
        iup::Message("preference_cb() Error",
                     (std::string("preference_cb() Error:\n") + e.what()).c_str());
    }
    return iup::DEFAULT;
}

int CPreferenceDialog_btnOK_cb(iup::Ihandle*)
{
    // Declared outside the try block, so the handler can still read the last step that was begun.
    StepPlace place;
    try {
        // Fills the settings, which applyToWindow then reads. An exception in either skips the
        // rest and the saving, while the settings stored up to then stay changed in memory.
        applyControls(place);
        applyToWindow(place);
        // 29.-30.
        place.at = std::source_location::current();
        // Saved last, once the earlier steps have gone through without an exception.
        saveEditorSettings();
        iup::RefreshChildren(iup::GetHandle("PreferenceHandle"));
    } catch (const std::exception& e) {
        // Names the error and the place of the failed step, as file and line of the last
        // assignment to place.at.
        const std::string text = std::string("CPreferenceDialog_btnOK_cb Error\n") + e.what() +
                                 "\n" + place.at.file_name() + " : " +
                                 std::to_string(place.at.line());
        iup::Message("CPreferenceDialog_btnOK_cb", text.c_str());
    }
    return iup::DEFAULT;
}

int CPreferenceDialog_btnOKHide_cb(iup::Ihandle* ih)
{
    // Catches its own standard exceptions and returns normally, so the window is hidden after an
    // error message too.
    CPreferenceDialog_btnOK_cb(ih);
    iup::Hide(dialogHandle());
    return iup::DEFAULT;
}

int CPreferenceDialog_btnCancel_cb(iup::Ihandle*)
{
    // Reads no control and stores nothing; the dialog stays in memory for the next showing.
    iup::Hide(dialogHandle());
    return iup::DEFAULT;
}
