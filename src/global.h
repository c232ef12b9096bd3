// Module-level state of the IDE and its built-in defaults.
//
// Threads: every settings variable lives in `settings`, one copy per thread
// (thread_local). A new thread starts with the built-in values (colours,
// shortcuts, fonts and every other start value); what a worker needs of the
// GUI thread's settings reaches it in a ThreadSettingsBlock. The caption
// table and the six keyword lists are process-wide: written on the GUI
// thread, read from any thread through immutable snapshots (see below).
#pragma once

#include "onOff.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct FocusUnit; // a project's compiler context (project.h)

// ---------------------------------------------------------------------------
// Records

struct ShortKey
{
    std::string name;     // its [shortkeys] key
    std::string title;    // shown in the shortcut list
    int32_t keyValue = 0; // toolkit key code | Ctrl/Shift/Alt bits; 0 = none
};

struct fontUint
{
    std::string name;     // also the caption key of its row in the preferences
    std::string fontText; // "face,size"
};

struct CustomTool
{
    std::string name;
    std::string dir; // program or plug-in library to run
    std::string args;
    std::string toggle = "OFF"; // console: "ON"/"OFF"
};

// Modifier bits of a shortcut's key value.
inline constexpr int32_t kShortcutCtrl = 0x20000000;
inline constexpr int32_t kShortcutShift = 0x10000000;
inline constexpr int32_t kShortcutAlt = 0x40000000;

// ---------------------------------------------------------------------------
// The 65 colour settings, named after their [color] keys. A default-built
// ColorSettings holds the built-in start values.

struct ColorSettings
{
    ColorSettings();
    std::string keyword0, keyword1, keyword2, keyword3, keyword4, keyword5;
    std::string caretLine, cursor, selectionFore, selectionBack, linenumFore, linenumBack;
    std::string fold, selAlpha, currentword, currentwordAlpha, braceFore, braceBack;
    std::string errorFore, errorBack, warningFore, warningBack, scintillaFore, scintillaBack;
    std::string SCE_B_COMMENT_Fore, SCE_B_COMMENT_Back, SCE_B_NUMBER_Fore, SCE_B_NUMBER_Back;
    std::string SCE_B_STRING_Fore, SCE_B_STRING_Back, SCE_B_PREPROCESSOR_Fore,
        SCE_B_PREPROCESSOR_Back;
    std::string SCE_B_OPERATOR_Fore, SCE_B_OPERATOR_Back, SCE_B_IDENTIFIER_Fore,
        SCE_B_IDENTIFIER_Back;
    std::string SCE_B_COMMENTBLOCK_Fore, SCE_B_COMMENTBLOCK_Back;
    std::string projectFore, projectBack, outlineFore, outlineBack, dlgFore, dlgBack;
    std::string txtFore, txtBack, outputFore, outputBack, searchFore, searchBack;
    std::string prjTitle, prjSourceType, calltipFore, calltipBack, calltipHLT;
    std::string showtypeFore, showtypeBack, showtypeHLT;
    std::string autoCompleteFore, autoCompleteBack, autoCompleteHLTFore, autoCompleteHLTBack;
    std::string searchIndicator, searchIndicatorAlpha, prjViewHLT;

    // The value of a [color] key, or null for an unknown key.
    std::string* find(std::string_view key);
    const std::string* find(std::string_view key) const;
};

struct ColorKey
{
    const char* key; // the [color] key
    std::string ColorSettings::*member;
    const char* start; // built-in start value
    const char* reset; // value of the preferences' reset button
};
// In the order the settings file writes them (65 entries).
std::span<const ColorKey> colorKeys();
// The second colour set, used by the preferences' reset button.
ColorSettings resetColorSettings();

// ---------------------------------------------------------------------------
// Built-in shortcut and font tables

struct ShortKeyDef
{
    const char* name;       // [shortkeys] key
    const char* captionKey; // caption that becomes the title once the key is read
    const char* startTitle;
    int32_t keyValue;
};
std::span<const ShortKeyDef> shortKeyDefs(); // 45, by position

struct FontDef
{
    const char* name;   // fontUint.name
    const char* iniKey; // [font] key
};
std::span<const FontDef> fontDefs(); // 12, by position
inline constexpr const char* kDefaultFontText = "Courier New,10";

// ---------------------------------------------------------------------------
// Per-thread settings variables, named after their ini keys.

struct Settings
{
    Settings(); // every start value

    // [editor] (keyword0..5 are the process-wide keywordLists)
    std::string languageName;               // key `language`
    std::array<CustomTool, 13> customTools; // records 1..12 are customtools1..12
    int32_t indicatorStyle;

    // [toggle]
    std::string LineMargin, FixedLineMargin, BookmarkMargin, FoldMargin, IndentGuide, CaretLine,
        WordWrap, TabUseingSpace, AutoIndent, ShowEOL, ShowSpace, AutoEnd, AutoClose, TabWidth,
        ColumnEdge, EolType, ColorOutline, BoldKeyword, BraceMatchHighlight, MultiSelection,
        LoadPrevDoc, HighlightCurrentWord, MiddleScroll, SaveDocStatus, ColorBarLine, AutoKBLayout,
        ControlCharSymbol, GUI, Bit64, QBCase, NewDocBOM, SaveAllModified, IconInvert, DarkMode;

    // [size]
    std::string PLACEMENT, USEFULLSCREEN, RASTERSIZE, ExplorerSplit, MessageSplit, OutlineWindow,
        MessageWindow, RotateTabs, BarSize, EXTRAASCENT, EXTRADESCENT;

    // [font]
    std::vector<fontUint> fontList; // 12, by position

    // [color]
    ColorSettings colorSettings;

    // [shortkeys]
    std::vector<ShortKey> shortKeyList; // 45, by position

    // [buildtools]
    std::string compilerpath, x64compilerpath, debuggerpath, x64debuggerpath, terminalpath,
        htmlapppath, resultwindow, usesfx, annotation, delexistexe, consoleexe, compileatbackthread;
    int32_t consoleid, consolex, consoley, consolew, consoleh;

    // [parser]
    std::string enablekeywordcomplete, enableincludecomplete, enableparser;
    int32_t parsertrigger;
    std::string togglepreloadprj, showfunctiontitle, showtypewithparams;
    int32_t includelevel, preparselevel;
    std::string ignorecase, caseinsensitive, showallmember, enabledwell, enableoverwrite,
        completeatbackthread;
    int32_t livelevel;
    std::string updateoutlinelive;
    int32_t keywordcase;
    std::string dwelldelay, triggerdelay;
    int32_t autocmaxheight;
    std::string extraext;

    // [manual]
    std::string manualusing;
    std::vector<std::string> manualList;

    // recent-use lists
    std::vector<std::string> recentFiles, recentProjects, recentOptions, recentArgs,
        recentCompilers;

    // [customCompilerOptions]: keys `current` and `none`, then the sets
    std::string currentCustomCompilerOption, noCustomOptionTitle;
    std::vector<std::string> customCompilerOptions;

    // [prevPrjs], [prevDocs]
    std::vector<std::string> prevProjects, prevDocuments;

    // [opacity]
    std::string findfilesdlg, preferencedlg, projectdlg, gotodlg, newfiledlg, autocompletedlg;
};

// Scalar keys of the sections [toggle], [size], [buildtools], [parser] and
// [opacity], the toggle of [manual] and the integer key of [editor]: the one
// table that fills the start values and drives both the reader and the
// writer of the settings file.
struct SettingKey
{
    const char* key;
    std::string Settings::*text; // text value, or
    int32_t Settings::*number;   // integer value (strict decimal)
    const char* start;
};
// The keys of one of those sections in written order; empty for any other name.
std::span<const SettingKey> settingKeys(std::string_view section);

// This thread's settings. A thread's first use builds them from the start values.
extern thread_local Settings settings;

// ---------------------------------------------------------------------------
// What a worker thread needs of the GUI thread's settings, copied when the
// worker is created.

struct ThreadSettingsBlock
{
    std::string compilerpath, x64compilerpath, debuggerpath, x64debuggerpath, terminalpath;
    std::string Bit64, resultwindow, usesfx, annotation, delexistexe, consoleexe,
        compileatbackthread;
    int32_t consoleid = 0, consolex = 0, consoley = 0, consolew = 0, consoleh = 0;
    std::string currentCustomCompilerOption, noCustomOptionTitle;
    std::vector<std::string> customCompilerOptions;
    std::string enablekeywordcomplete, enableincludecomplete, showallmember, completeatbackthread,
        ignorecase, caseinsensitive;
    int32_t includelevel = 3;
    // The active project's compiler context; filled by whoever starts the
    // worker (project.h owns activeFocusUnit). May be null.
    std::shared_ptr<const FocusUnit> focusUnit;
};

// A copy of the calling thread's worker-relevant settings.
ThreadSettingsBlock takeThreadSettingsBlock();
// Puts a block into the calling thread's settings (completion workers).
void installThreadSettingsBlock(const ThreadSettingsBlock& block);

// ---------------------------------------------------------------------------
// Process-wide tables.

// The six keyword groups. Readers on any thread take a snapshot, which stays
// valid and unchanged while the GUI thread publishes a new one.
using KeywordLists = std::array<std::string, 6>;
std::shared_ptr<const KeywordLists> keywordLists();
void setKeywordList(int index, std::string words); // GUI thread
void setKeywordLists(KeywordLists lists);          // GUI thread

// Caption table: key -> text. A key that is not in the table gives the key
// itself. Safe from any thread.
std::string caption(std::string_view key);
bool hasCaption(std::string_view key);
// Replaces the text of a key already in the table; false when it is not.
bool setCaption(std::string_view key, std::string text); // GUI thread

struct CaptionDef
{
    const char* key;
    const char* english;
};
std::span<const CaptionDef> builtinCaptions(); // 428, in fill order

// ---------------------------------------------------------------------------
// Start-up state.

// The program's folder; settings/ and icons/xpm/ are found there. Set once
// by start-up before any worker exists (tests point it at a temporary folder).
extern std::string programDir;

// GUI-thread state shared between the window modules.
extern int32_t lastKeyCode;           // last key pressed, -1 once released
extern bool liveParseHold;            // see the global key hook
extern int32_t leftSplitSavedValue;   // split positions remembered while the
extern int32_t bottomSplitSavedValue; // left or bottom window is closed
extern bool darkModeUsable;

// Caret and contracted fold lines of closed documents, by path key (GUI thread).
extern std::map<std::string, std::vector<int32_t>> documentViewStates;

// ---------------------------------------------------------------------------
// Defaults.

// Per-thread part: the colours, custom-option texts, shortcuts and fonts of
// the calling thread go back to their start values. (Each thread's parser
// object is the language engine's: globalParser() in parser/parser.h.)
void initThreadDefaults();
// Both parts: the per-thread part and the process-wide keyword lists and
// caption table. Run by start-up before anything reads them.
void initGlobalDefaults();
// Every per-thread settings variable back to its start value (tests, start-up).
void resetSettings();
