/*
 * Holds the editor's built-in defaults as constant tables and builds the live state from them:
 * colours, keywords, shortcuts, fonts, captions and section settings. The state comes in two
 * kinds. Settings is one object per thread, filled from the tables by its constructor, so a change
 * made on one thread reaches another only through a block that is taken on the first and installed
 * on the second. Keyword lists and captions are shared by the whole process and published as
 * snapshots, which readers hold while a newer one replaces them. The span accessors expose the
 * constant tables themselves, so they show defaults and not current values.
 */
#include "global.h"

#include "platform/guarded.h"

#include <unordered_map>

namespace {

// clang-format off
const ColorKey kColorKeys[] = {
    {"keyword0", &ColorSettings::keyword0, "5 91 35", "5 91 35"},
    {"keyword1", &ColorSettings::keyword1, "0 0 255", "0 0 255"},
    {"keyword2", &ColorSettings::keyword2, "231 144 0", "231 144 0"},
    {"keyword3", &ColorSettings::keyword3, "16 108 232", "16 108 232"},
    {"keyword4", &ColorSettings::keyword4, "255 0 0", "255 0 0"},
    {"keyword5", &ColorSettings::keyword5, "0 255 0", "0 255 0"},
    {"caretLine", &ColorSettings::caretLine, "255 255 128", "255 255 128"},
    {"cursor", &ColorSettings::cursor, "0 0 0", "0 0 0"},
    {"selectionFore", &ColorSettings::selectionFore, "255 255 255", "255 255 255"},
    {"selectionBack", &ColorSettings::selectionBack, "0 0 255", "0 0 255"},
    {"linenumFore", &ColorSettings::linenumFore, "0 0 0", "0 0 0"},
    {"linenumBack", &ColorSettings::linenumBack, "200 200 200", "200 200 200"},
    {"fold", &ColorSettings::fold, "238 238 238", "241 243 243"},
    {"selAlpha", &ColorSettings::selAlpha, "80", "64"},
    {"currentword", &ColorSettings::currentword, "0 128 0", "0 128 0"},
    {"currentwordAlpha", &ColorSettings::currentwordAlpha, "80", "80"},
    {"braceFore", &ColorSettings::braceFore, "255 0 0", "255 0 0"},
    {"braceBack", &ColorSettings::braceBack, "0 255 0", "0 255 0"},
    {"errorFore", &ColorSettings::errorFore, "102 69 3", "102 69 3"},
    {"errorBack", &ColorSettings::errorBack, "255 200 227", "255 200 227"},
    {"warningFore", &ColorSettings::warningFore, "0 0 255", "0 0 255"},
    {"warningBack", &ColorSettings::warningBack, "255 255 157", "255 255 157"},
    {"scintillaFore", &ColorSettings::scintillaFore, "0 0 0", "0 0 0"},
    {"scintillaBack", &ColorSettings::scintillaBack, "255 255 255", "255 255 255"},
    {"SCE_B_COMMENT_Fore", &ColorSettings::SCE_B_COMMENT_Fore, "0 128 0", "0 128 0"},
    {"SCE_B_COMMENT_Back", &ColorSettings::SCE_B_COMMENT_Back, "255 255 255", "255 255 255"},
    {"SCE_B_NUMBER_Fore", &ColorSettings::SCE_B_NUMBER_Fore, "128 128 64", "128 128 64"},
    {"SCE_B_NUMBER_Back", &ColorSettings::SCE_B_NUMBER_Back, "255 255 255", "255 255 255"},
    {"SCE_B_STRING_Fore", &ColorSettings::SCE_B_STRING_Fore, "128 0 0", "128 0 0"},
    {"SCE_B_STRING_Back", &ColorSettings::SCE_B_STRING_Back, "255 255 255", "255 255 255"},
    {"SCE_B_PREPROCESSOR_Fore", &ColorSettings::SCE_B_PREPROCESSOR_Fore, "0 0 255", "0 0 255"},
    {"SCE_B_PREPROCESSOR_Back", &ColorSettings::SCE_B_PREPROCESSOR_Back, "255 255 255", "255 255 255"},
    {"SCE_B_OPERATOR_Fore", &ColorSettings::SCE_B_OPERATOR_Fore, "160 20 20", "160 20 20"},
    {"SCE_B_OPERATOR_Back", &ColorSettings::SCE_B_OPERATOR_Back, "255 255 255", "255 255 255"},
    {"SCE_B_IDENTIFIER_Fore", &ColorSettings::SCE_B_IDENTIFIER_Fore, "0 0 0", "0 0 0"},
    {"SCE_B_IDENTIFIER_Back", &ColorSettings::SCE_B_IDENTIFIER_Back, "255 255 255", "255 255 255"},
    {"SCE_B_COMMENTBLOCK_Fore", &ColorSettings::SCE_B_COMMENTBLOCK_Fore, "0 128 0", "0 128 0"},
    {"SCE_B_COMMENTBLOCK_Back", &ColorSettings::SCE_B_COMMENTBLOCK_Back, "255 255 255", "255 255 255"},
    {"projectFore", &ColorSettings::projectFore, "0 0 0", "0 0 0"},
    {"projectBack", &ColorSettings::projectBack, "255 255 255", "255 255 255"},
    {"outlineFore", &ColorSettings::outlineFore, "0 0 0", "0 0 0"},
    {"outlineBack", &ColorSettings::outlineBack, "255 255 255", "255 255 255"},
    {"dlgFore", &ColorSettings::dlgFore, "0 0 0", "0 0 0"},
    {"dlgBack", &ColorSettings::dlgBack, "240 240 240", "240 240 240"},
    {"txtFore", &ColorSettings::txtFore, "0 0 0", "0 0 0"},
    {"txtBack", &ColorSettings::txtBack, "255 255 255", "255 255 255"},
    {"outputFore", &ColorSettings::outputFore, "0 0 0", "0 0 0"},
    {"outputBack", &ColorSettings::outputBack, "255 255 255", "255 255 255"},
    {"searchFore", &ColorSettings::searchFore, "0 0 0", "0 0 0"},
    {"searchBack", &ColorSettings::searchBack, "255 255 255", "255 255 255"},
    {"prjTitle", &ColorSettings::prjTitle, "128 0 0", "128 0 0"},
    {"prjSourceType", &ColorSettings::prjSourceType, "0 0 255", "0 0 255"},
    {"calltipFore", &ColorSettings::calltipFore, "0 0 255", "0 0 255"},
    {"calltipBack", &ColorSettings::calltipBack, "234 248 192", "234 248 192"},
    {"calltipHLT", &ColorSettings::calltipHLT, "202 0 0", "200 0 0"},
    {"showtypeFore", &ColorSettings::showtypeFore, "0 0 255", "0 0 255"},
    {"showtypeBack", &ColorSettings::showtypeBack, "255 255 170", "255 255 170"},
    {"showtypeHLT", &ColorSettings::showtypeHLT, "0 128 0", "0 128 0"},
    {"autoCompleteFore", &ColorSettings::autoCompleteFore, "0 0 0", "0 0 0"},
    {"autoCompleteBack", &ColorSettings::autoCompleteBack, "255 255 255", "240 240 240"},
    {"autoCompleteHLTFore", &ColorSettings::autoCompleteHLTFore, "0 0 0", "255 255 255"},
    {"autoCompleteHLTBack", &ColorSettings::autoCompleteHLTBack, "0 188 0", "0 0 200"},
    {"searchIndicator", &ColorSettings::searchIndicator, "0 0 255", "0 0 255"},
    {"searchIndicatorAlpha", &ColorSettings::searchIndicatorAlpha, "128", "128"},
    {"prjViewHLT", &ColorSettings::prjViewHLT, "0 0 128", "0 0 255"},
};

// Starting text of the keyword groups, one space-separated string per group. The position in this
// array is the index that setKeywordList() takes, so moving a string moves its words to another
// group. The size 6 is repeated as a plain number in builtinKeywordLists() and setKeywordList(),
// and all three have to change together.
const char* const kBuiltinKeywords[6] = {
    "abstract alias align asm assert auto body bool break byte case cast catch cdouble cent cfloat char class const continue creal dchar debug default delegate delete deprecated do double",
    "else enum export extern false final finally float for foreach foreach_reverse function goto idouble if ifloat immutable import in inout int interface invariant ireal is lazy long macro mixin module",
    "new nothrow null out override package pragma private protected public pure real ref return scope shared short static struct super switch synchronized template this throw true try typedef typeid typeof",
    "ubyte ucent uint ulong union unittest ushort version void volatile wchar while with __FILE__ __FILE_FULL_PATH__ __MODULE__ __LINE__ __FUNCTION__ __PRETTY_FUNCTION__ __gshared __traits __vector __parameters",
    "",
    "",
};

// Each row ends in a key value made by OR-ing modifier flags with a key code; a value of 0 has
// neither. No two non-zero values are equal, and a new row should keep it that way: 0xFFC2 alone,
// with Ctrl, with Shift and with both are four different shortcuts. The second column repeats keys
// found in kCaptions. The custom tools run in step with their number, tool N using 0xFFBD + N, so
// tool 1 has 0xFFBE and tool 12 has 0xFFC9.
const ShortKeyDef kShortKeyDefs[] = {
    {"save", "sc_save", "Save File", kShortcutCtrl | 0x53},
    {"saveall", "sc_saveall", "Save All", kShortcutCtrl | kShortcutShift | 0x53},
    {"close", "sc_close", "Close File", kShortcutCtrl | 0x57},
    {"newtab", "sc_newtab", "New Tab", kShortcutCtrl | 0x4E},
    {"nexttab", "sc_nexttab", "Next Tab", kShortcutCtrl | 0x09},
    {"prevtab", "sc_prevtab", "Previous Tab", kShortcutCtrl | kShortcutShift | 0x09},
    {"dupdown", "sc_dupdown", "Duplication Line Down", 0},
    {"dupup", "sc_dupup", "Duplication Line Up", 0},
    {"delline", "sc_delline", "Delete Line", 0},
    {"find", "sc_findreplace", "Find/Replace", kShortcutCtrl | 0x46},
    {"findinfile", "sc_findreplacefiles", "Find/Replace In Files", kShortcutCtrl | kShortcutShift | 0x46},
    {"findnext", "sc_findnext", "Find Next", 0xFFC0},
    {"findprev", "sc_findprev", "Find Previous", kShortcutCtrl | 0xFFC0},
    {"gotoline", "sc_goto", "Goto Line", kShortcutCtrl | 0x47},
    {"undo", "sc_undo", "Undo", kShortcutCtrl | 0x5A},
    {"redo", "sc_redo", "Redo", kShortcutCtrl | kShortcutShift | 0x5A},
    {"comment", "sc_comment", "Comment", kShortcutCtrl | 0x52},
    {"uncomment", "sc_uncomment", "UnComment", kShortcutCtrl | kShortcutShift | 0x52},
    {"backnav", "sc_backnav", "Backward Navigation", kShortcutCtrl | 0x48},
    {"forwardnav", "sc_forwardnav", "Forkward Navigation", kShortcutCtrl | kShortcutShift | 0x48},
    {"showtype", "sc_showtype", "Show Type", 0xFFBE},
    {"defintion", "sc_gotodef", "Goto Defintion", kShortcutAlt | 0x47},
    {"procedure", "sc_procedure", "Goto Member Procedure", kShortcutCtrl | 0x50},
    {"autocomplete", "sc_autocomplete", "Autocomplete", kShortcutCtrl | 0x51},
    {"reparse", "sc_reparse", "Reparse", 0xFFBF},
    {"compilerun", "sc_compilerun", "Compile & Run", kShortcutCtrl | 0xFFC2},
    {"quickrun", "sc_quickrun", "Quick Run", kShortcutShift | 0xFFC2},
    {"run", "sc_run", "Run", 0xFFC2},
    {"build", "sc_build", "Build", 0xFFC3},
    {"leftwindow", "sc_leftwindowswitch", "Switch Left-side Window", 0xFFC5},
    {"bottomwindow", "sc_bottomwindowswitch", "Switch Bottom-side Window", 0xFFC6},
    {"outlinewindow", "sc_leftwindow", "On/Off Left-side Window", 0xFFC8},
    {"messagewindow", "sc_bottomwindow", "On/Off Bottom-side Window", 0xFFC9},
    {"customtool1", "customtool1", "Custom Tool(1)", kShortcutCtrl | kShortcutShift | 0xFFBE},
    {"customtool2", "customtool2", "Custom Tool(2)", kShortcutCtrl | kShortcutShift | 0xFFBF},
    {"customtool3", "customtool3", "Custom Tool(3)", kShortcutCtrl | kShortcutShift | 0xFFC0},
    {"customtool4", "customtool4", "Custom Tool(4)", kShortcutCtrl | kShortcutShift | 0xFFC1},
    {"customtool5", "customtool5", "Custom Tool(5)", kShortcutCtrl | kShortcutShift | 0xFFC2},
    {"customtool6", "customtool6", "Custom Tool(6)", kShortcutCtrl | kShortcutShift | 0xFFC3},
    {"customtool7", "customtool7", "Custom Tool(7)", kShortcutCtrl | kShortcutShift | 0xFFC4},
    {"customtool8", "customtool8", "Custom Tool(8)", kShortcutCtrl | kShortcutShift | 0xFFC5},
    {"customtool9", "customtool9", "Custom Tool(9)", kShortcutCtrl | kShortcutShift | 0xFFC6},
    {"customtool10", "customtool10", "Custom Tool(10)", kShortcutCtrl | kShortcutShift | 0xFFC7},
    {"customtool11", "customtool11", "Custom Tool(11)", kShortcutCtrl | kShortcutShift | 0xFFC8},
    {"customtool12", "customtool12", "Custom Tool(12)", kShortcutCtrl | kShortcutShift | 0xFFC9},
};

// Row order is the order of the list that builtinFonts() makes, so an index into a fresh font list
// is also an index into this table. No font is given per row: they all start from the same
// kDefaultFontText.
const FontDef kFontDefs[] = {
    {"default", "Default"},
    {"document", "Document"},
    {"leftside", "Leftside"},
    {"filelist", "Filelist"},
    {"caption_prj", "Project"},
    {"outline", "Outline"},
    {"bottom", "Bottom"},
    {"output", "Output"},
    {"search", "Search"},
    {"debug", "Debugger"},
    {"annotation", "Annotation"},
    {"statusbar", "StatusBar"},
};

// The full set of caption keys. setCaption() can replace a text but cannot add a key, so a caption
// that should be translatable needs a row here first. The text cannot be worked out from its key:
// "SCE_B_COMMENT" shows "SCE_D_COMMENT", and the keys "new" and "caption_new" are separate rows
// although both read "New". Keys are matched exactly, including case and the leading dot in
// ".kestrunebroken".
const CaptionDef kCaptions[] = {
    {"file", "File"},
    {"new", "New"},
    {"open", "Open"},
    {"save", "Save"},
    {"saveas", "Save As"},
    {"savetabs", "Save Tab Files"},
    {"saveall", "Save All"},
    {"close", "Close"},
    {"closeall", "Close All"},
    {"closealltabs", "Close All Tabs"},
    {"recentfiles", "Recent Files"},
    {"recentprjs", "Recent Projects"},
    {"clearall", "Clear All"},
    {"exit", "Exit"},
    {"edit", "Edit"},
    {"redo", "Redo"},
    {"undo", "Undo"},
    {"cut", "Cut"},
    {"copy", "Copy"},
    {"paste", "Paste"},
    {"commentline", "Comment Line"},
    {"uncommentline", "UnComment Line"},
    {"selectall", "Select All"},
    {"search", "Search"},
    {"findreplace", "Find/Replace"},
    {"findnext", "Find Next"},
    {"findprev", "Find Previous"},
    {"findreplacefiles", "Find/Replace In Files"},
    {"goto", "Goto Line"},
    {"line", "Line"},
    {"windows", "Windows"},
    {"view", "View"},
    {"toolbar", "Toolbar"},
    {"message", "Message"},
    {"manual", "Manual"},
    {"fullscreen", "Fullscreen"},
    {"prj", "Project"},
    {"newprj", "New Project"},
    {"openprj", "Open Project"},
    {"importprj", "Import Fbedit Project"},
    {"saveprj", "Save Project"},
    {"saveallprj", "Save All Projects"},
    {"closeprj", "Close Project"},
    {"closeallprj", "Close All Projects"},
    {"properties", "Properties..."},
    {"importall", "Import All Files"},
    {"openinexplorer", "Open In Explorer"},
    {"removefromprj", "Remove From Project"},
    {"openinkestrune", "Open In Kestrune"},
    {"rename", "Rename File"},
    {"setmainmodule", "Set As Main Module"},
    {"newfile", "New File"},
    {"filename", "File Name"},
    {"newfolder", "New Folder"},
    {"foldername", "Folder Name"},
    {"addfile", "Add file(s)"},
    {"build", "Build"},
    {"compile", "Compile File"},
    {"compilerun", "Compile File And Run"},
    {"run", "Run"},
    {"buildprj", "Build Project"},
    {"rebuildprj", "ReBuild Project"},
    {"quickrun", "Quick Run"},
    {"debug", "Debug"},
    {"rundebug", "Run Debug"},
    {"compiledebug", "Compile With Debug"},
    {"builddebug", "Build Project With Debug"},
    {"options", "Options"},
    {"tools", "Tools"},
    {"unload", "Unload"},
    {"pluginstatus", "Plugin Status"},
    {"seteol", "Set Eol Character"},
    {"converteol", "Convert Eol Character"},
    {"convertencoding", "Convert Encoding"},
    {"convertcase", "Convert Keyword Case"},
    {"uppercase", "UPPERCASE"},
    {"lowercase", "lowercase"},
    {"mixercase", "Mixedcase"},
    {"usercase", "User Define"},
    {"setcustomtool", "Set Custom Tools..."},
    {"customtool1", "Custom Tool(1)"},
    {"customtool2", "Custom Tool(2)"},
    {"customtool3", "Custom Tool(3)"},
    {"customtool4", "Custom Tool(4)"},
    {"customtool5", "Custom Tool(5)"},
    {"customtool6", "Custom Tool(6)"},
    {"customtool7", "Custom Tool(7)"},
    {"customtool8", "Custom Tool(8)"},
    {"customtool9", "Custom Tool(9)"},
    {"customtool10", "Custom Tool(10)"},
    {"customtool11", "Custom Tool(11)"},
    {"customtool12", "Custom Tool(12)"},
    {"preference", "Preference"},
    {"compiler", "Compiler"},
    {"compilerpath", "Compiler Path"},
    {"debugpath", "Debugger Path"},
    {"debugx64path", "Debugger x64 Path"},
    {"terminalpath", "Terminal Path"},
    {"htmlapppath", "Html App Path"},
    {"x64path", "x64 Path"},
    {"compileropts", "Compiler Opts"},
    {"compilersetting", "Compiler Setting"},
    {"errorannotation", "Show Compiler Errors/Warnings Using Annotation"},
    {"showresultwindow", "Show Compiled Result Window"},
    {"usesfx", "Play Result SFX( When Result Window is OFF )"},
    {"delexistexe", "Before Compile, Delete Existed Execute File"},
    {"consoleexe", "Use Console Launcher To Run Program"},
    {"compileatbackthread", "Enable Compile At Back Thread"},
    {"parser", "Parser"},
    {"parsersetting", "Parser Settings"},
    {"enablekeyword", "Enable Keyword Autocomplete"},
    {"enableinclude", "Enable Include Autocomplete"},
    {"enableparser", "Enable Parser"},
    {"showtitle", "Show Function Title"},
    {"preloadprj", "Project Pre-Parse While Loading"},
    {"width", "Width"},
    {"showtypeparam", "Show Type With Function Parameters"},
    {"sortignorecase", "Autocomplete List Is Ignore Case"},
    {"selectcase", "Selection Of Autocomplete List Is Case Insensitive"},
    {"showlisttype", "Show Autocomplete List Type"},
    {"showallmembers", "Show All Members( public, protected, private )"},
    {"enabledwell", "Enable Mouse Dwell to Show Type"},
    {"dwelldelay", "Dwell Delay(ms):"},
    {"enableoverwrite", "Overwrite To Non Identifier Character"},
    {"completeatbackthread", "Enable Codecomplete At Back Thread"},
    {"completedelay", "Trigger Delay(ms):"},
    {"preparselevel", "Project Pre-Parse Level:"},
    {"parserlive", "ParseLive! Level"},
    {"none", "None"},
    {"light", "Light"},
    {"full", "Full"},
    {"update", "Update Outline"},
    {"trigger", "Autocompletion Trigger:"},
    {"triggertip", "Set 0 To Disable"},
    {"codecompletiononoff", "Code Completion On/Off"},
    {"includelevel", "Include Levels:"},
    {"includeleveltip", "Set -1 To Unlimited"},
    {"autocmaxheight", "Max Complete List Items:"},
    {"editor", "Editor"},
    {"lnmargin", "Show Linenumber Margin"},
    {"fixedlnmargin", "Fixed Linenumber Margin Size"},
    {"bkmargin", "Show Bookmark Margin"},
    {"fdmargin", "Show Folding Margin"},
    {"indentguide", "Show Indentation Guide"},
    {"showcaretline", "Highlight Caret Line"},
    {"wordwarp", "Word Wrap"},
    {"tabtospace", "Replace Tab With Space"},
    {"autoindent", "Automatic Indent"},
    {"showeol", "Show EOL Sign"},
    {"showspacetab", "Show Space/Tab"},
    {"autoinsertend", "Auto Insert Block End"},
    {"autoclose", "Auto Close( quotes... )"},
    {"coloroutline", "Colorize Outline Item"},
    {"boldkeyword", "Bold Keywords"},
    {"bracematchhighlight", "Show Brace Match Highlight"},
    {"bracematchdoubleside", "Use Double-Side Brace Match"},
    {"multiselection", "Enable Document Multi Selection"},
    {"loadprevdoc", "Load Previous Documents"},
    {"middlescroll", "Middle Button Scroll"},
    {"savedocstatus", "Save Document Status"},
    {"colorbarline", "Colorize Splitter BarLine"},
    {"autokblayout", "Auto en-Keyboard Layout"},
    {"controlcharsymbol", "Set Control Char Symbol"},
    {"tabwidth", "Tab Width"},
    {"columnedge", "Column Edge"},
    {"barsize", "Bar Size"},
    {"barsizetip", "Need Restart Kestrune (2~5)"},
    {"ascent", "Extra Ascent"},
    {"descent", "Extra Descent"},
    {"autoconvertkeyword", "Auto Convert Keyword Case"},
    {"qbcase", "Use QB-IDE Convert Case"},
    {"newdocbom", "Create New Doc With BOM"},
    {"saveallmodified", "Save All Documents Before Compile"},
    {"font", "Font"},
    {"default", "Default"},
    {"leftside", "Leftside"},
    {"bottom", "Bottom"},
    {"annotation", "Annotation"},
    {"statusbar", "StatusBar"},
    {"item", "Item"},
    {"face", "Face"},
    {"style", "Style"},
    {"size", "Size"},
    {"color", "Color"},
    {"colorfile", "Color Template"},
    {"caretline", "Caret Line"},
    {"cursor", "Cursor"},
    {"prjtitle", "Project Title"},
    {"sourcefolder", "Source Folder"},
    {"sel", "Selection"},
    {"ln", "Linenumber"},
    {"foldcolor", "FoldingMargin Color"},
    {"selalpha", "Selection Alpha"},
    {"alphatip", "Set 255 To Use Fore/BackColor\nSet 0 To Keep ForeColor"},
    {"hlcurrentword", "Current Word Indicator"},
    {"colorfgbg", "Color/Foreground/Background or Alpha"},
    {"bracehighlight", "Brace Highlight"},
    {"manualerrorannotation", "Error Annotation"},
    {"manualwarningannotation", "Warning Annotation"},
    {"scintilla", "Scintilla"},
    {"SCE_B_COMMENT", "SCE_D_COMMENT"},
    {"SCE_B_NUMBER", "SCE_D_NUMBER"},
    {"SCE_B_STRING", "SCE_D_STRING"},
    {"SCE_B_PREPROCESSOR", "SCE_D_PREPROCESSOR"},
    {"SCE_B_OPERATOR", "SCE_D_OPERATOR"},
    {"SCE_B_IDENTIFIER", "SCE_D_IDENTIFIER"},
    {"SCE_B_COMMENTBLOCK", "SCE_D_COMMENTBLOCK"},
    {"shortcut", "Short Cut"},
    {"sc_findreplace", "Find/Replace"},
    {"sc_findreplacefiles", "Find/Replace In Files"},
    {"sc_findnext", "Find Next"},
    {"sc_findprev", "Find Previous"},
    {"sc_dupdown", "Duplication Line Down"},
    {"sc_dupup", "Duplication Line Up"},
    {"sc_delline", "Delete Line"},
    {"sc_goto", "Goto Line"},
    {"sc_undo", "Undo"},
    {"sc_redo", "Redo"},
    {"sc_gotodef", "Goto Definition"},
    {"sc_procedure", "Goto Top Definition"},
    {"sc_quickrun", "Quick Run"},
    {"sc_run", "Run"},
    {"sc_compile", "Compile"},
    {"sc_build", "Build Project"},
    {"sc_leftwindowswitch", "Switch Left Window"},
    {"sc_bottomwindowswitch", "Sswitch Bottom Window"},
    {"sc_leftwindow", "On/Off Left Window"},
    {"sc_bottomwindow", "On/Off Bottom Window"},
    {"sc_showtype", "Show Type"},
    {"sc_reparse", "Reparse"},
    {"sc_save", "Save File"},
    {"sc_saveall", "Save All"},
    {"sc_close", "Close File"},
    {"sc_nexttab", "Next Tab"},
    {"sc_prevtab", "Previous Tab"},
    {"sc_newtab", "New Tab"},
    {"sc_autocomplete", "Auto Complete"},
    {"sc_compilerun", "Compile File And Run"},
    {"sc_comment", "Comment"},
    {"sc_uncomment", "UnComment"},
    {"sc_backnav", "Backward Navigation"},
    {"sc_forwardnav", "Forward Navigation"},
    {"sc_backdefinition", "Back Definition"},
    {"keywords", "Keywords"},
    {"keyword0", "Keyword0"},
    {"keyword1", "Keyword1"},
    {"keyword2", "Keyword2"},
    {"keyword3", "Keyword3"},
    {"keyword4", "Keyword4"},
    {"keyword5", "Keyword5"},
    {"setkeyword", "Selected Text To..."},
    {"manualpath", "Manual Path"},
    {"manualusing", "Search Help Manual"},
    {"manualnote", "Note: FB_manual need be the first item"},
    {"name", "Name"},
    {"language", "Language"},
    {"openlanguage", "Choose Language..."},
    {"about", "About"},
    {"configuration", "Configuration..."},
    {"setcustomoption", "Set Custom Compiler Options..."},
    {"bookmark", "Bookmark"},
    {"bookmarkprev", "Previous Bookmark"},
    {"bookmarknext", "Next Bookmark"},
    {"bookmarkclear", "Clear Bookmark"},
    {"outline", "Outline"},
    {"collapse", "Collapse"},
    {"showpr", "Change Outline Node Title"},
    {"showln", "Show Line Number"},
    {"refresh", "Refresh"},
    {"searchanyword", "Search Word From Head"},
    {"hide", "Hide"},
    {"hidesearch", "Click To Show/Hide Search List"},
    {"dlgcolor", "DLGCOLOR"},
    {"txtcolor", "TXTCOLOR"},
    {"leftview", "Left-View"},
    {"messageindicator", "Message Indicator"},
    {"showtype", "ShowType"},
    {"calltip", "CallTip"},
    {"autocomplete", "Autocomplete"},
    {"darkmode", "DarkMode"},
    {"usedarkmode", "Use DarkMode(if available)"},
    {"iconinvert", "Icons Color Invert(Need Restart Kestrune)"},
    {"dialogopacity", "Set Dialog Opacity"},
    {"fullpath", "FullPath"},
    {"output", "Output"},
    {"clear", "Clear"},
    {"outputsci", "Output Use Scintilla(Need Restart)"},
    {"closeothers", "Close Others"},
    {"closeright", "Close Right"},
    {"torighttabs", "Send To Secondary View"},
    {"tolefttabs", "Send to Main View"},
    {"rotatetabs", "Split Views Horizontally"},
    {"highlightmaker", "Highlight Maker..."},
    {"highlghtlines", "Highlight Line(s)"},
    {"delhighlghtlines", "Delete Highlight Line(s)"},
    {"colorhighlght", "Select Color..."},
    {"delete", "Delete"},
    {"showannotation", "Show Annotation"},
    {"hideannotation", "Hide Annotation"},
    {"removeannotation", "Remove All Annotation"},
    {"expandall", "Expand All"},
    {"contractall", "Contract All"},
    {"prjproperties", "Project Properties"},
    {"general", "General"},
    {"prjname", "Project Name"},
    {"prjtype", "Type"},
    {"console", "Console Application"},
    {"static", "Static Library"},
    {"dynamic", "Dynamic Link Library"},
    {"prjdir", "Project Dir"},
    {"prjmainfile", "Main file"},
    {"prjonefile", "Pass One File To Compiler"},
    {"prjtarget", "Target Name"},
    {"prjfocus", "Focus"},
    {"prjargs", "Execute Args:"},
    {"prjopts", "Compile Opts:"},
    {"prjcompiler", "Compiler Path"},
    {"nodirmessage", "Without Project Dir!!"},
    {"include", "Include..."},
    {"includepath", "Include Paths"},
    {"librarypath", "Libraries Paths"},
    {"findwhat", "Find What"},
    {"replacewith", "Replace With"},
    {"direction", "Direction"},
    {"forward", "Forward"},
    {"backward", "Backward"},
    {"scope", "Scope"},
    {"all", "All"},
    {"selection", "Selection"},
    {"casesensitive", "Case Sensitive"},
    {"wholeword", "Whole Word"},
    {"find", "Find"},
    {"findall", "Find All"},
    {"replacefind", "Find/Replace"},
    {"replace", "Replace"},
    {"replaceall", "Replace All"},
    {"countall", "Count All"},
    {"bookmarkall", "Mark All"},
    {"document", "Document"},
    {"alldocument", "All Document"},
    {"allproject", "All Projects"},
    {"status", "Status Bar"},
    {"shortcutname", "ShortCut Name"},
    {"shortcutkey", "Current ShortCut Keys"},
    {"runcontinue", "Run/Continue"},
    {"stop", "Stop"},
    {"step", "Step"},
    {"next", "Next"},
    {"return", "Return"},
    {"until", "Until"},
    {"terminate", "Terminate"},
    {"bp", "Breakpoints"},
    {"variable", "Variables"},
    {"watchlist", "Watch List"},
    {"add", "Add"},
    {"remove", "Remove"},
    {"removeall", "Remove All"},
    {"addtowatch", "Add To Watchlist"},
    {"locals", "Locals"},
    {"args", "Arguments"},
    {"shared", "Shared"},
    {"showvalue", "Show Value *"},
    {"showaddress", "Show Address @"},
    {"register", "Registers"},
    {"disassemble", "DisAssemble"},
    {"id", "ID"},
    {"value", "Value"},
    {"caption_new", "New"},
    {"caption_open", "Open"},
    {"caption_saveas", "Save As"},
    {"caption_cut", "Cut"},
    {"caption_copy", "Copy"},
    {"caption_paste", "Paste"},
    {"caption_selectall", "Select All"},
    {"caption_about", "About"},
    {"caption_search", "Search"},
    {"caption_prj", "Project"},
    {"caption_openprj", "Open Project"},
    {"caption_importprj", "Import Fbedit Project"},
    {"caption_prjproperties", "Project Properties"},
    {"caption_preference", "Preference"},
    {"caption_argtitle", "Compiler Options / EXE Arguments"},
    {"caption_debug", "Debug"},
    {"caption_optionhelp", "Compiler Options"},
    {"ok", "OK"},
    {"yes", "Yes"},
    {"no", "No"},
    {"cancel", "Cancel"},
    {"apply", "Apply"},
    {"go", "Go"},
    {"bechange", "has been changed, save it now?"},
    {"samekey", "The same key value with"},
    {"needrestart", "Need Restart To Change Language"},
    {"suredelete", "Are you sure to delete file?"},
    {"sureexit", "Are you sure exit kestrune?"},
    {"opened", "had already opened!"},
    {"existed", "had already existed!"},
    {"wrongext", "Wrong Ext Name!"},
    {"filelost", "isn't existed!"},
    {".kestrunebroken", "Project setup file loading error!"},
    {".kestrunelost", "The directory has lost / no project setup file!"},
    {"continueimport", "The directory has kestrune project setup file, continue import anyway?"},
    {"compilefailure", "Compile Failure!"},
    {"compilewarning", "Compile Done, But Got Warnings!"},
    {"compileok", "Compile Success!"},
    {"cantundo", "This action can't be undo! Continue anyway?"},
    {"exitdebug1", "Exit debug right now?"},
    {"exitdebug2", "No debugging symbols found!! Exit debug!"},
    {"applyfgcolor", "Apply to other scintilla foreground color settings?"},
    {"applycolor", "Apply to other scintilla background color settings?"},
    {"noselect", "No Selected!!"},
    {"nodirandcreate", "No This Dir!! Create New One?"},
    {"quest", "Quest"},
    {"alarm", "Alarm"},
    {"error", "Error"},
    {"foundword", "Found Word."},
    {"foundnothing", "Found Nothing!"},
    {"pluginrunningunload", "Plugin Is Running, Unload The Plugin?"},
    {"onlytools", "Only Support 12 Tools!"},
    {"createnewone", "Create new one?"},
    {"applythisone", "Apply This One?"},
    {"exefile", "Execute Files"},
    {"basfile", "D Sources"},
    {"bifile", "D Includes"},
    {"supportfile", "All Supported Files"},
    {"lngfile", "Language Files"},
    {"chmfile", "Microsoft Compiled HTML Help"},
    {"allfile", "All Files"},
};


// Row for a setting kept as text. #k turns the member name into the key string, so the two cannot
// drift apart, but renaming a Settings member also renames its key. TXT(TabWidth, "4") becomes
// {"TabWidth", &Settings::TabWidth, nullptr, "4"}. The number pointer stays null, and that is how
// the Settings constructor tells the two kinds of row apart.
#define TXT(k, v) {#k, &Settings::k, nullptr, v}
// Row for a setting kept as an integer; here the text pointer is the null one. The start value is
// still written as a string and goes through std::stoi, so it must begin with a number that fits
// an int. NUM(indicatorStyle, "16") ends up as the integer 16.
#define NUM(k, v) {#k, nullptr, &Settings::k, v}

// Rows for "[editor]". An array with a single row is used so that settingKeys() and the
// constructor can treat this section like the larger ones.
const SettingKey kEditorKeys[] = {
    NUM(indicatorStyle, "16"),
};

// Line ends, byte-order mark and word size start as this machine's own.
constexpr const char* kNativeBit64 = sizeof(void*) == 8 ? "ON" : "OFF";

// Rows for "[toggle]". The values are all text, also where they look like numbers: TabWidth holds
// the string "4" and ControlCharSymbol the string "32", so code that wants to calculate with them
// has to convert them first. Switches are the exact words "ON" and "OFF". Bit64 is the one row
// whose start depends on the build: 8-byte pointers give "ON", other sizes give "OFF".
const SettingKey kToggleKeys[] = {
    TXT(LineMargin, "ON"), TXT(FixedLineMargin, "ON"), TXT(BookmarkMargin, "ON"),
    TXT(FoldMargin, "ON"), TXT(IndentGuide, "ON"), TXT(CaretLine, "ON"), TXT(WordWrap, "OFF"),
    TXT(TabUseingSpace, "OFF"), TXT(AutoIndent, "ON"), TXT(ShowEOL, "OFF"),
    TXT(ShowSpace, "OFF"), TXT(AutoEnd, "OFF"), TXT(AutoClose, "OFF"), TXT(TabWidth, "4"),
    TXT(ColumnEdge, "0"), TXT(EolType, "2"), TXT(ColorOutline, "OFF"),
    TXT(BoldKeyword, "OFF"), TXT(BraceMatchHighlight, "ON"), TXT(MultiSelection, "OFF"),
    TXT(LoadPrevDoc, "OFF"), TXT(HighlightCurrentWord, "OFF"), TXT(MiddleScroll, "OFF"),
    TXT(SaveDocStatus, "OFF"), TXT(ColorBarLine, "OFF"), TXT(AutoKBLayout, "OFF"),
    TXT(ControlCharSymbol, "32"), TXT(GUI, "OFF"), TXT(Bit64, kNativeBit64), TXT(QBCase, "OFF"),
    TXT(NewDocBOM, "OFF"), TXT(SaveAllModified, "OFF"), TXT(IconInvert, "OFF"),
    TXT(DarkMode, "OFF"),
};

// Rows for "[size]", all text. RASTERSIZE shows why the kind matters: as a NUM row, std::stoi
// would stop at the "x" in "700x500" and keep just 700, losing the second figure without an error.
const SettingKey kSizeKeys[] = {
    TXT(PLACEMENT, "MAXIMIZED"), TXT(USEFULLSCREEN, "OFF"), TXT(RASTERSIZE, "700x500"),
    TXT(ExplorerSplit, "170"), TXT(MessageSplit, "800"), TXT(OutlineWindow, "ON"),
    TXT(MessageWindow, "ON"), TXT(RotateTabs, "OFF"), TXT(BarSize, "2"),
    TXT(EXTRAASCENT, "0"), TXT(EXTRADESCENT, "0"),
};

// Rows for "[buildtools]", with the paths and switches as text and the console numbers as
// integers. Apart from htmlapppath, these settings are also carried between threads by
// ThreadSettingsBlock. A row added here gets a default on every thread, but its current value
// travels only if it is added to the take and install functions too.
const SettingKey kBuildtoolKeys[] = {
    TXT(compilerpath, ""), TXT(x64compilerpath, ""), TXT(debuggerpath, ""),
    TXT(x64debuggerpath, ""), TXT(terminalpath, ""), TXT(htmlapppath, ""),
    TXT(resultwindow, "OFF"), TXT(usesfx, "ON"), TXT(annotation, "ON"),
    TXT(delexistexe, "ON"), TXT(consoleexe, "OFF"), TXT(compileatbackthread, "ON"),
    NUM(consoleid, "0"), NUM(consolex, "0"), NUM(consoley, "0"), NUM(consolew, "0"),
    NUM(consoleh, "0"),
};

// Rows for "[parser]", mixing both kinds. The two delays, dwelldelay and triggerdelay, are text,
// while levels such as includelevel and livelevel are integers, so a row's macro has to agree with
// the type of its Settings member or the table will not compile. Seven of these settings are part
// of ThreadSettingsBlock; the others keep their per-thread values.
const SettingKey kParserKeys[] = {
    TXT(enablekeywordcomplete, "ON"), TXT(enableincludecomplete, "ON"),
    TXT(enableparser, "ON"), NUM(parsertrigger, "3"), TXT(togglepreloadprj, "OFF"),
    TXT(showfunctiontitle, "OFF"), TXT(showtypewithparams, "OFF"), NUM(includelevel, "3"),
    NUM(preparselevel, "3"), TXT(ignorecase, "ON"), TXT(caseinsensitive, "ON"),
    TXT(showallmember, "ON"), TXT(enabledwell, "OFF"), TXT(enableoverwrite, "OFF"),
    TXT(completeatbackthread, "ON"), NUM(livelevel, "1"), TXT(updateoutlinelive, "ON"),
    NUM(keywordcase, "0"), TXT(dwelldelay, "1000"), TXT(triggerdelay, "100"),
    NUM(autocmaxheight, "12"), TXT(extraext, "inc"),
};

// Rows for "[manual]". Only the switch is described by a row, so a lookup through settingKeys()
// finds nothing else for this section.
const SettingKey kManualKeys[] = {
    TXT(manualusing, "OFF"),
};

// Rows for "[opacity]", one per dialog and stored as text. The auto-complete dialog is the
// exception among the starts, with "220" where the others have "255".
const SettingKey kOpacityKeys[] = {
    TXT(findfilesdlg, "255"), TXT(preferencedlg, "255"), TXT(projectdlg, "255"),
    TXT(gotodlg, "255"), TXT(newfiledlg, "255"), TXT(autocompletedlg, "220"),
};

#undef TXT
#undef NUM
// clang-format on

const char* const kNoCustomOptionTitle = "None Custom Compile Option";

// Makes a fresh set of lists on every call, so the caller may change or move it without touching
// the constants. It supplies both the first snapshot and the one that initGlobalDefaults()
// publishes.
KeywordLists builtinKeywordLists()
{
    KeywordLists lists;
    // Copies by position, which keeps group i of the table at index i of the result.
    for (int i = 0; i < 6; ++i)
        lists[i] = kBuiltinKeywords[i];
    return lists;
}

using CaptionMap = std::unordered_map<std::string, std::string>;

// Turns the caption rows into a map for lookup by key. Row order is lost here; code that needs it
// has to use builtinCaptions().
CaptionMap builtinCaptionMap()
{
    CaptionMap map;
    // Makes room for every row up front, so the map does not rehash while it is being filled.
    map.reserve(std::size(kCaptions));
    // emplace leaves an existing entry alone. Should a key be listed twice, the first row wins and
    // the later text is dropped without notice.
    for (const auto& c : kCaptions)
        map.emplace(c.key, c.english);
    return map;
}

// Process-wide tables, published as immutable snapshots: a reader keeps what it
// took while the GUI thread publishes the next one. Built on first use, so a reader
// before start-up already sees the defaults.
platform::Snapshot<KeywordLists>& keywordListsTable()
{
    // A function-local static is built by the first call, and the language makes other threads
    // wait until that is done. This also removes any dependence on the order in which globals of
    // different source files are initialised.
    static platform::Snapshot<KeywordLists> table(builtinKeywordLists());
    return table;
}

// Same scheme as keywordListsTable(), but a separate snapshot: publishing captions and publishing
// keywords are two independent steps, and a reader taking both may get an old one with a new one.
platform::Snapshot<CaptionMap>& languageTable()
{
    static platform::Snapshot<CaptionMap> table(builtinCaptionMap());
    return table;
}

// Builds the editable list from the constant rows, in the same order, so position i here belongs
// to row i of shortKeyDefs(). Only the name, start title and key value are taken over; whoever
// needs the remaining column has to go back to the definition.
std::vector<ShortKey> builtinShortKeys()
{
    std::vector<ShortKey> list;
    list.reserve(std::size(kShortKeyDefs));
    for (const auto& d : kShortKeyDefs)
        list.push_back({d.name, d.startTitle, d.keyValue});
    return list;
}

// Builds one entry per font row, in table order, each with the same starting text. A new list is
// returned every time, so changing a thread's fonts leaves later defaults as they were.
std::vector<fontUint> builtinFonts()
{
    std::vector<fontUint> list;
    list.reserve(std::size(kFontDefs));
    for (const auto& d : kFontDefs)
        list.push_back({d.name, kDefaultFontText});
    return list;
}

} // namespace

// ---------------------------------------------------------------------------

ColorSettings::ColorSettings()
{
    // Every colour is set through its member pointer, from the start column. A colour member that
    // has no row in the table is not set here, cannot be found by find() and is not covered by
    // resetColorSettings().
    for (const auto& c : kColorKeys)
        this->*c.member = c.start;
}

// Finds a colour by its key with a linear, case-sensitive search and returns a pointer into this
// object, so the caller can write through it. The pointer is valid as long as the object lives.
// Assigning a whole ColorSettings over the object changes the text behind the pointer, not the
// address. An unknown key gives nullptr, which callers have to test.
std::string* ColorSettings::find(std::string_view key)
{
    // Binds the member pointer to this object, so the same row gives a different address for each
    // ColorSettings.
    for (const auto& c : kColorKeys)
        if (key == c.key) return &(this->*c.member);
    return nullptr;
}

// Lookup for read-only objects, sharing the search above so that both accept the same keys.
const std::string* ColorSettings::find(std::string_view key) const
{
    // Casting const away is acceptable here because the other overload only searches, and the
    // result becomes a pointer to const again on return.
    return const_cast<ColorSettings*>(this)->find(key);
}

// A view of the table in constant storage: nothing is copied and it stays valid for the whole run.
// The rows carry member pointers, so one pass over them can read or write any ColorSettings
// object.
std::span<const ColorKey> colorKeys()
{
    return kColorKeys;
}

// Builds colours from the reset column, which differs from the start column in a few rows:
// selAlpha starts as "80" but resets to "64", and prjViewHLT goes from "0 0 128" to "0 0 255". The
// result is a new object; the current thread's colours change only when the caller assigns it to
// them.
ColorSettings resetColorSettings()
{
    ColorSettings colors;
    // The constructor has already filled in the start values, and this pass replaces each of them
    // with its reset value.
    for (const auto& c : kColorKeys)
        colors.*c.member = c.reset;
    return colors;
}

// Gives the default shortcuts, not the ones in use; those are in the shortKeyList of the calling
// thread's settings. Comparing the two by position works as long as that list has kept its
// original order.
std::span<const ShortKeyDef> shortKeyDefs()
{
    return kShortKeyDefs;
}

// Gives the font rows that every new font list is built from. A font text chosen later is stored
// in settings.fontList and does not show up here.
std::span<const FontDef> fontDefs()
{
    return kFontDefs;
}

// Picks the row table for a section. The name must include its brackets and match in case:
// "[size]" gives the size rows, while "size" and "[Size]" give an empty span. The rows hold member
// pointers and start values, so the current value has to be read from a Settings object.
std::span<const SettingKey> settingKeys(std::string_view section)
{
    if (section == "[editor]") return kEditorKeys;
    if (section == "[toggle]") return kToggleKeys;
    if (section == "[size]") return kSizeKeys;
    if (section == "[buildtools]") return kBuildtoolKeys;
    if (section == "[parser]") return kParserKeys;
    if (section == "[manual]") return kManualKeys;
    if (section == "[opacity]") return kOpacityKeys;
    // None of the tables above is empty, so an empty span means the section is not known. Looping
    // over it does nothing, which lets callers skip unknown sections without a special case.
    return {};
}

// Fills a Settings object with built-in values: lists and title in the initialiser list, then each
// section row through its member pointer. It runs for every thread's own copy and again in
// resetSettings(). A row is written according to whichever of its two member pointers is set.
Settings::Settings()
    : fontList(builtinFonts()), shortKeyList(builtinShortKeys()),
      noCustomOptionTitle(kNoCustomOptionTitle)
{
    // The arrays have different lengths and therefore different types, so each is wrapped in a
    // span to give the loop one common element type. A new section table has to be added both here
    // and in settingKeys(): without this entry its members get no start value from the table, and
    // without the other it cannot be looked up.
    for (auto keys :
         {std::span<const SettingKey>(kEditorKeys), std::span<const SettingKey>(kToggleKeys),
          std::span<const SettingKey>(kSizeKeys), std::span<const SettingKey>(kBuildtoolKeys),
          std::span<const SettingKey>(kParserKeys), std::span<const SettingKey>(kManualKeys),
          std::span<const SettingKey>(kOpacityKeys)})
        for (const auto& k : keys) {
            // A non-null text pointer marks a TXT row, and anything else is taken as a NUM row. A
            // row with neither pointer would dereference null in the else branch. std::stoi throws
            // if the start has no leading number, and an exception while a thread's settings are
            // being initialised ends the program.
            if (k.text)
                this->*k.text = k.start;
            else
                this->*k.number = std::stoi(k.start);
        }
}

// Each thread gets its own object, built from the defaults and not from another thread's current
// values. That lets a thread read and write its settings without a lock. It also means a new
// worker knows nothing of the user's choices until installThreadSettingsBlock() has run on it.
thread_local Settings settings;

// Gathers the settings that a worker needs from the calling thread's copy. It has to be called on
// the thread that holds the wanted values, before the work is handed over; called on the worker,
// it would just return that thread's own values. Later changes to the source settings are not
// followed, so a new block is needed for them.
ThreadSettingsBlock takeThreadSettingsBlock()
{
    // Resolves the thread-local object once, so all fields below come from the same thread's
    // settings.
    const Settings& s = settings;
    ThreadSettingsBlock b;
    b.compilerpath = s.compilerpath;
    b.x64compilerpath = s.x64compilerpath;
    b.debuggerpath = s.debuggerpath;
    b.x64debuggerpath = s.x64debuggerpath;
    b.terminalpath = s.terminalpath;
    // Belongs to the "[toggle]" section, unlike the build tool settings around it, and is taken
    // along with the compiler and debugger paths.
    b.Bit64 = s.Bit64;
    b.resultwindow = s.resultwindow;
    b.usesfx = s.usesfx;
    b.annotation = s.annotation;
    b.delexistexe = s.delexistexe;
    b.consoleexe = s.consoleexe;
    b.compileatbackthread = s.compileatbackthread;
    b.consoleid = s.consoleid;
    b.consolex = s.consolex;
    b.consoley = s.consoley;
    b.consolew = s.consolew;
    b.consoleh = s.consoleh;
    // The chosen option, the title for having none and the list of options go together, so that
    // the receiver can interpret the current choice in the same way as the sender.
    b.currentCustomCompilerOption = s.currentCustomCompilerOption;
    b.noCustomOptionTitle = s.noCustomOptionTitle;
    b.customCompilerOptions = s.customCompilerOptions;
    // From here on the fields are parser settings. Only this selection is carried; others, such as
    // parsertrigger and livelevel, stay as they are on the receiving thread.
    b.enablekeywordcomplete = s.enablekeywordcomplete;
    b.enableincludecomplete = s.enableincludecomplete;
    b.showallmember = s.showallmember;
    b.completeatbackthread = s.completeatbackthread;
    b.ignorecase = s.ignorecase;
    b.caseinsensitive = s.caseinsensitive;
    b.includelevel = s.includelevel;
    return b;
}

// Counterpart of takeThreadSettingsBlock(), to be called on the receiving thread before it reads
// any of these settings. It overwrites the 27 fields in the block and leaves the rest alone,
// including colours, fonts and shortcuts. The two functions list the same fields, and a new one
// has to be added to both: missing here, the value arrives but is never used; missing there, a
// value that was never filled in overwrites the thread's own.
void installThreadSettingsBlock(const ThreadSettingsBlock& b)
{
    // This names the calling thread's object, so installing a block on one thread has no effect on
    // the settings of others.
    Settings& s = settings;
    s.compilerpath = b.compilerpath;
    s.x64compilerpath = b.x64compilerpath;
    s.debuggerpath = b.debuggerpath;
    s.x64debuggerpath = b.x64debuggerpath;
    s.terminalpath = b.terminalpath;
    s.Bit64 = b.Bit64;
    s.resultwindow = b.resultwindow;
    s.usesfx = b.usesfx;
    s.annotation = b.annotation;
    s.delexistexe = b.delexistexe;
    s.consoleexe = b.consoleexe;
    s.compileatbackthread = b.compileatbackthread;
    s.consoleid = b.consoleid;
    s.consolex = b.consolex;
    s.consoley = b.consoley;
    s.consolew = b.consolew;
    s.consoleh = b.consoleh;
    s.currentCustomCompilerOption = b.currentCustomCompilerOption;
    s.noCustomOptionTitle = b.noCustomOptionTitle;
    s.customCompilerOptions = b.customCompilerOptions;
    s.enablekeywordcomplete = b.enablekeywordcomplete;
    s.enableincludecomplete = b.enableincludecomplete;
    s.showallmember = b.showallmember;
    s.completeatbackthread = b.completeatbackthread;
    s.ignorecase = b.ignorecase;
    s.caseinsensitive = b.caseinsensitive;
    s.includelevel = b.includelevel;
}

// Returns the current snapshot with shared ownership. It can be kept through a long operation and
// will not change, even if new lists are published meanwhile; call again to see those. Taking it
// once per operation keeps all groups from the same state.
std::shared_ptr<const KeywordLists> keywordLists()
{
    return keywordListsTable().get();
}

// Replaces one keyword group and keeps the others. Existing holders of a snapshot go on seeing the
// old words.
void setKeywordList(int index, std::string words)
{
    // Valid indexes are 0 to 5. Anything else, such as -1 or 6, is dropped without a report, so
    // the caller cannot tell that nothing was changed.
    if (index < 0 || index >= 6) return;
    // Edits through update() rather than get() followed by set(), which could overwrite a change
    // published between the two calls.
    keywordListsTable().update([&](KeywordLists& lists) { lists[index] = std::move(words); });
}

// Publishes all groups in one step. Calling setKeywordList() for each group instead would let
// readers see mixtures of old and new groups in between.
void setKeywordLists(KeywordLists lists)
{
    // The lists are moved into an object that is const from the start, so nobody can alter it
    // through the shared pointer once readers have it.
    keywordListsTable().set(std::make_shared<const KeywordLists>(std::move(lists)));
}

// Looks up the text for a key and falls back to the key itself, so a missing caption shows up as
// its key instead of as a blank. With the built-in table, caption("ok") gives "OK" and
// caption("nosuchkey") gives "nosuchkey". The result is the caller's own string and does not
// depend on the table staying current.
std::string caption(std::string_view key)
{
    // Keeps the snapshot alive in a local. The iterator points into it, and another thread may
    // publish a new table before the text has been copied out.
    auto table = languageTable().get();
    // The map is keyed by std::string and has no lookup by string_view, so a temporary string is
    // needed.
    auto it = table->find(std::string(key));
    return it == table->end() ? std::string(key) : it->second;
}

// Tells a real caption from the fallback of caption(), whose return value alone cannot show
// whether the key was found.
bool hasCaption(std::string_view key)
{
    // The temporary snapshot lives until the end of this expression, which is long enough for the
    // count.
    return languageTable().get()->count(std::string(key)) != 0;
}

// Changes the text of an existing caption and returns false for an unknown key, leaving the table
// as it was. An empty text is accepted and is then what caption() returns, since the fallback
// applies to missing keys and not to empty texts.
bool setCaption(std::string_view key, std::string text)
{
    if (!hasCaption(key)) return false; // keys are never added: no copy for an unknown one
    return languageTable().update([&](CaptionMap& table) {
        // Searches again in the table being edited. The check above looked at a separate snapshot,
        // and an iterator or result from that one says nothing certain about this one.
        auto it = table.find(std::string(key));
        if (it == table.end()) return false;
        it->second = std::move(text);
        return true;
    });
}

// Gives the English rows in their written order, whatever setCaption() has changed since. This
// suits listing every key or comparing a translation with its original text.
std::span<const CaptionDef> builtinCaptions()
{
    return kCaptions;
}

// The variables from here to documentViewStates are single objects for the whole process, unlike
// the per-thread settings. They have no lock or snapshot of their own, so using one from several
// threads needs protection by the caller. Neither the init functions nor resetSettings() set them
// back.
std::string programDir;
int32_t lastKeyCode = 0;
// Starts as true, so the hold is in force until other code clears it.
bool liveParseHold = true;
int32_t leftSplitSavedValue = 300;
int32_t bottomSplitSavedValue = 800;
// Separate from the DarkMode setting, which is a per-thread "ON" or "OFF" text. It starts as false
// and has to be set by code elsewhere before it can allow anything.
bool darkModeUsable = false;
// Looking up a key with operator[] adds an empty vector when the key is absent; use find() to ask
// without adding.
std::map<std::string, std::vector<int32_t>> documentViewStates;

// Puts part of the calling thread's settings back to built-in values: colours, shortcuts, fonts,
// the current compiler option and its title. Section settings such as paths and toggles are kept,
// and so is the customCompilerOptions list. For everything at once there is resetSettings().
void initThreadDefaults()
{
    Settings& s = settings;
    // Uses the start column of the colour table; resetColorSettings() would give the reset values
    // instead.
    s.colorSettings = ColorSettings();
    s.currentCustomCompilerOption.clear();
    s.noCustomOptionTitle = kNoCustomOptionTitle;
    // Replaces the whole list, so references or iterators into the old one must not be used
    // afterwards.
    s.shortKeyList = builtinShortKeys();
    s.fontList = builtinFonts();
}

// Restores the thread defaults of the caller and the two shared tables. Readers do not have to
// wait for this call, because the tables build themselves on first use. Called later on, it
// discards every keyword list and caption set so far, so translated captions have to be applied
// after it. Other threads see the new tables but keep their own settings.
void initGlobalDefaults()
{
    initThreadDefaults();
    // Publishes a new object and does not edit the old one, so threads still holding the previous
    // lists are not disturbed.
    keywordListsTable().set(std::make_shared<const KeywordLists>(builtinKeywordLists()));
    languageTable().set(std::make_shared<const CaptionMap>(builtinCaptionMap()));
}

// Replaces all of the calling thread's settings, including the section values that
// initThreadDefaults() leaves alone. Shared keyword lists and captions are not affected.
void resetSettings()
{
    // The new object is complete before the assignment starts, so an exception in the constructor
    // would leave the old settings in place. The address of settings stays the same, but iterators
    // into its lists do not survive.
    settings = Settings();
}
