/*
 * Builds and runs the editor side of an open document: an IUP Scintilla control inside a tab, its
 * text, styling, saving and renaming, plus lookups that lead from the active document to its parse
 * tree or project. Construction puts the control into the tabs, applies the settings, loads the
 * text and then hooks up the callbacks. Paths tie the parts together: the table of open documents,
 * the stored view states, the choice of lexer and the search through projects all start from a
 * document's full path. Much of the work reads the shared settings and the active document, so it
 * belongs on the GUI thread.
 */
#include "scintilla.h"

#include "IDE.h"
#include "actionManager.h"
#include "completionEditor.h"
#include "editorEvents.h"
#include "editorKeys.h"
#include "global.h"
#include "images/imageData.h"
#include "layouts/tabDocument.h"
#include "parseTreeStore.h"
#include "toolkit/iup.h"
#include "toolkit/scintillaCodes.h"
#include "toolkit/scintillaElement.h"
#include "tools.h"
#include "upcalls.h"
#include "windowParts.h"

#include "platform/paths.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <filesystem>

// The table owns the documents: erasing an entry runs the destructor, which destroys the control
// and its tab content. The keys are the form documentKey gives, not the plain path, so look up and
// insert through that function. Loops over the table here allow for an entry whose pointer is
// null.
std::map<std::string, std::unique_ptr<CScintilla>> openDocuments;

namespace {

namespace fs = std::filesystem;

std::intptr_t send(iup::Ihandle* sci, unsigned msg, std::uintptr_t w = 0, std::intptr_t l = 0)
{
    return iup::ScintillaSendMessage(sci, msg, w, l);
}

std::string lowerExtension(const std::string& path)
{
    std::string ext = fs::path(path).extension().string();
    // The lambda takes an unsigned char because std::tolower is undefined for negative values,
    // which a plain char holds for bytes above 127 where char is signed.
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

// Decides both the lexer in setGlobalSetting and whether loadParseTree does anything. The case of
// the extension does not matter: "Main.D" gives ".d" and counts as D source, "notes.txt" does not.
bool isDSource(const std::string& path)
{
    const std::string ext = lowerExtension(path);
    return ext == ".d" || ext == ".di";
}

std::string baseName(const std::string& path)
{
    return fs::path(path).filename().string();
}

// Accepts a whole decimal int with blanks around it and nothing else. " +12 " gives 12; "12px", an
// empty text and a number too large for int give nothing. Callers rely on the empty result to tell
// bad input from a real 0.
std::optional<int> strictInt(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    // std::from_chars accepts a minus sign but no plus sign, so a leading plus is removed first.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    int v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // The end test is what refuses trailing text: for "12px" from_chars succeeds with 12 but stops
    // at the 'p'.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return v;
}

// The built-in start value of a settings key or colour key.
std::string builtinValue(std::string_view key)
{
    for (const char* section : {"toggle", "size", "parser", "opacity", "buildtools", "editor"})
        for (const SettingKey& k : settingKeys(section))
            if (key == k.key) return k.start;
    for (const ColorKey& k : colorKeys())
        if (key == k.key) return k.start;
    // A key found in neither table still gives a text that parses, so numberSetting ends at 0
    // rather than failing.
    return "0";
}

// A numeric setting as an integer. A text that is no number would stop
// every document from opening; it falls back to the built-in value, which
// is reported once per key and run.
int numberSetting(const std::string& text, std::string_view key)
{
    if (auto v = strictInt(text)) return *v;
    static std::vector<std::string> reported; // GUI thread only
    if (std::find(reported.begin(), reported.end(), key) == reported.end()) {
        // The key is noted before the box opens, so a further call for the same key while the box
        // is up does not open a second one.
        reported.emplace_back(key);
        std::string message =
            std::string(key) + " = \"" + text + "\" is not a number; the built-in value is used.";
        iup::MessageError(nullptr, message.c_str());
    }
    return strictInt(builtinValue(key)).value_or(0);
}

// Counts decimal digits, leaving out any sign: 0 gives 1, 9 gives 1 and 1000 gives 4.
// lineMarginWidth uses it to size the margin for the largest line number.
int digits(long n)
{
    int d = 1;
    for (n = n < 0 ? -n : n; n >= 10; n /= 10)
        ++d;
    return d;
}

// Completion images 0 to 37, by the number the completion lists use.
constexpr const char* kCompletionImages[] = {"variable_array_private",
                                             "variable_array_protected",
                                             "variable_array",
                                             "variable_private",
                                             "variable_protected",
                                             "variable",
                                             "class_private",
                                             "class_protected",
                                             "class",
                                             "struct_private",
                                             "struct_protected",
                                             "struct",
                                             "enum_private",
                                             "enum_protected",
                                             "enum",
                                             "union_private",
                                             "union_protected",
                                             "union",
                                             "parameter",
                                             "enum_member",
                                             "alias",
                                             "normal",
                                             "import",
                                             "template",
                                             "namespace",
                                             "sub_private",
                                             "sub_protected",
                                             "sub_public",
                                             "fun_private",
                                             "fun_protected",
                                             "fun_public",
                                             "alias",
                                             "interface",
                                             "define_var",
                                             "define_fun",
                                             "d",
                                             "bi",
                                             "folder"};
// The position in the array is the image number, so inserting or removing a name shifts every
// later image. This check catches a changed count but not a changed order.
static_assert(std::size(kCompletionImages) == 38);

// Hands the completion pictures and the bookmark marker to one control. The size set first holds
// for every image message that follows, and Scintilla then takes just a pixel pointer with no
// length.
void registerImages(iup::Ihandle* sci)
{
    send(sci, Sci::SCI_RGBAIMAGESETWIDTH, 16);
    send(sci, Sci::SCI_RGBAIMAGESETHEIGHT, 16);
    auto bytes = [](const std::shared_ptr<const RgbaImage>& img) {
        return reinterpret_cast<std::intptr_t>(img->pixels.data());
    };
    // Scintilla reads 16 x 16 x 4 = 1024 bytes from the pointer on the strength of the size set
    // above. A smaller picture would be read past its end, so a missing picture or one of another
    // size is skipped and its number stays without an image.
    auto fits = [](const std::shared_ptr<const RgbaImage>& img) {
        return img && img->width == 16 && img->height == 16;
    };
    for (std::size_t n = 0; n < std::size(kCompletionImages); ++n)
        if (auto img = completionImage(kCompletionImages[n]); fits(img))
            send(sci, Sci::SCI_REGISTERRGBAIMAGE, n, bytes(img));
    if (auto img = completionImage("bookmark"); fits(img))
        send(sci, Sci::SCI_MARKERDEFINERGBAIMAGE, sciMarker::bookmark, bytes(img));
}

} // namespace

// The table is keyed by path, so finding a document from its control takes a walk over the
// entries. Null comes back for a null control and for a control whose document is not in the
// table, which is also the case while rename has the entry taken out.
CScintilla* documentOfControl(iup::Ihandle* control)
{
    if (!control) return nullptr;
    for (auto& [key, doc] : openDocuments)
        if (doc && doc->getIupScintilla() == control) return doc.get();
    return nullptr;
}

// ---- construction ---------------------------------------------------------------------------

CScintilla::CScintilla(const std::string& fullPath, const std::string& text, EncodingKind encoding,
                       bool withBOM, int insertPos)
    : CScintilla(activeDocumentTabs, fullPath, text, encoding, withBOM, insertPos)
{
}

// For text without a known encoding or position: it is treated as UTF-8 without a byte order mark,
// and -1 appends the tab at the end.
CScintilla::CScintilla(iup::Ihandle* tabs, const std::string& fullPath, const std::string& text)
    : CScintilla(tabs, fullPath, text, encoding::UTF8, false, -1)
{
}

CScintilla::CScintilla(iup::Ihandle* tabs, const std::string& fullPath, const std::string& text,
                       EncodingKind encoding, bool withBOM, int insertPos)
    : fullPath_(fullPath), encoding_(encoding), withBOM_(withBOM)
{
    // The destructor does not run for an object whose constructor throws, so the control has to be
    // destroyed here before the exception goes on to the caller.
    try {
        build(tabs, text, insertPos);
    } catch (...) {
        // No tab may stay behind without its document.
        iup::Destroy(sci_);
        sci_ = nullptr;
        throw;
    }
}

// The order of the steps matters. Attaching maps the control and applies the styles, the text
// comes next, and the line margin follows because its width depends on the line count. Callbacks
// come after the text, so loading it does not reach them as if the user had typed it.
void CScintilla::build(iup::Ihandle* tabs, const std::string& text, int insertPos)
{
    sci_ = iup::Scintilla();
    iup::SetAttribute(sci_, "EXPAND", "YES");
    iup::SetAttribute(sci_, "KEYSUNICODE", "YES");
    attachToTabs(tabs, fullPath_, insertPos);
    setText(text);

    const std::string size = iup::GetAttribute(sci_, "SIZE");
    // SIZE reads as width, 'x', height: "400x300" starts the scroll width at 400. Tracking,
    // switched on next, lets that width grow when a longer line is displayed.
    if (auto x = size.find('x'); x != std::string::npos)
        if (auto w = strictInt(size.substr(0, x))) iup::SetInt(sci_, "SCROLLWIDTH", *w);
    send(sci_, Sci::SCI_SETSCROLLWIDTHTRACKING, 1);
    iup::SetInt(sci_, "MARGINWIDTH0", lineMarginWidth(sci_));
    iup::SetAttribute(sci_, "DROPFILESTARGET", "YES");
    iup::SetAttribute(sci_, "SCROLLBAR", "YES");
    registerCallbacks();
    iup::SetInt(sci_, "MOUSEDWELLTIME", numberSetting(settings.dwelldelay, "dwelldelay"));
}

// Sets the path and title, places the control in the tabs and applies the settings. With null tabs
// the placing and mapping are left out, but the path, title, settings and line end mode are still
// set.
void CScintilla::attachToTabs(iup::Ihandle* tabs, const std::string& path, int insertPos)
{
    fullPath_ = normalizeSlashPath(path);
    title_ = baseName(fullPath_);
    if (tabs) {
        iup::SetAttribute(sci_, "BORDER", "NO");
        iup::SetAttribute(sci_, "NAME", fullPath_);
        presetDocumentTab(sci_, fullPath_, title_);
        // A negative position, or one at or past the child count, appends. With 3 tabs, 1 inserts
        // before the second tab, while 3 and -1 both append.
        if (insertPos < 0 || insertPos >= iup::GetChildCount(tabs)) {
            if (!iup::Append(tabs, sci_)) iup::Message("ERROR", "IUP IupAppend ERROR!");
        } else if (!iup::Insert(tabs, iup::GetChild(tabs, insertPos), sci_)) {
            iup::Message("ERROR", "IUP IupInsert ERROR!");
        }
        // Append and Insert can fail with just a message shown, so the parent is checked before
        // the control is mapped and its tab updated.
        if (iup::GetParent(sci_) == tabs) {
            iup::Map(sci_);
            iup::Refresh(tabs);
            updateDocumentTab(sci_);
        }
    }
    // The document's title and tab are set; a failure below leaves neither.
    setGlobalSetting(true);
    // The mode decides which line end newly typed lines get; line ends already in the text are not
    // converted. A value other than "0", "1" or "2" leaves the control's own mode.
    const std::string& eol = settings.EolType;
    if (eol == "0") send(sci_, Sci::SCI_SETEOLMODE, Sci::SC_EOL_CRLF);
    if (eol == "1") send(sci_, Sci::SCI_SETEOLMODE, Sci::SC_EOL_CR);
    if (eol == "2") send(sci_, Sci::SCI_SETEOLMODE, Sci::SC_EOL_LF);
}

// Setting a callback replaces the one before it, so a key or typing callback added after
// installCompletionCallbacks would cut out the completion wrapper. New ones belong above that
// call.
void CScintilla::registerCallbacks()
{
    // The line changes move the tree of this control's own document.
    iup::SetCallback(sci_, "LINESCHANGED_CB", upcall::outlineLinesChanged_cb);
    iup::SetCallback(sci_, "MARGINCLICK_CB", CScintilla_marginClick_cb);
    iup::SetCallback(sci_, "BUTTON_CB", CScintilla_button_cb);
    iup::SetCallback(sci_, "SAVEPOINT_CB", CScintilla_savePoint_cb);
    iup::SetCallback(sci_, "K_ANY", CScintilla_keyAny_cb);
    iup::SetCallback(sci_, "ACTION", CScintilla_action_cb);
    iup::SetCallback(sci_, "CARET_CB", CScintilla_caret_cb);
    iup::SetCallback(sci_, "CARETMOVED_CB", CScintilla_caretMoved_cb);
    iup::SetCallback(sci_, "AUTOCSELECTION_CB", CScintilla_autocSelection_cb);
    iup::SetCallback(sci_, "DROPFILES_CB", CScintilla_dropFiles_cb);
    iup::SetCallback(sci_, "ZOOM_CB", CScintilla_zoom_cb);
    iup::SetCallback(sci_, "GETFOCUS_CB", CScintilla_getFocus_cb);
    iup::SetCallback(sci_, "MOTION_CB", CScintilla_motion_cb);
    iup::SetCallback(sci_, "DWELL_CB", CScintilla_dwell_cb);
    // Completion wraps the key and typing callbacks above.
    installCompletionCallbacks(sci_);
}

// Stores the view state while the control can still answer, tells the outline, then destroys the
// control. The toolkit may have destroyed it already, for instance along with its parent, hence
// the IsAlive checks.
CScintilla::~CScintilla()
{
    if (isOn(settings.SaveDocStatus)) {
        std::vector<int32_t> state;
        state.push_back(
            iup::IsAlive(sci_) ? static_cast<int32_t>(send(sci_, Sci::SCI_GETCURRENTPOS)) : -1);
        if (iup::IsAlive(sci_)) {
            const long lines = send(sci_, Sci::SCI_GETLINECOUNT);
            for (long line = 0; line < lines; ++line)
                if (!send(sci_, Sci::SCI_GETFOLDEXPANDED, line))
                    state.push_back(static_cast<int32_t>(line));
        }
        documentViewStates[documentStateKey(fullPath_)] = std::move(state);
    }
    upcall::outlineDocumentClosed(fullPath_);
    if (iup::IsAlive(sci_)) iup::Destroy(sci_);
    sci_ = nullptr;
}

// ---- text, saving, renaming ----------------------------------------------------------------

void CScintilla::setText(const std::string& text)
{
    iup::ScintillaSetText(sci_, text);
    // The loaded text becomes the unmodified state, and dropping the undo history keeps Undo from
    // going back to the text before the load.
    send(sci_, Sci::SCI_SETSAVEPOINT);
    send(sci_, Sci::SCI_EMPTYUNDOBUFFER);
}

// A document whose control is gone counts as unmodified, since there is no text left to save.
bool CScintilla::isModified() const
{
    return iup::IsAlive(sci_) && send(sci_, Sci::SCI_GETMODIFY) != 0;
}

std::string CScintilla::getText()
{
    return iup::ScintillaGetText(sci_);
}

// Every check before a document is written stands here, in this one place.
bool CScintilla::mayWriteOverDisk()
{
    // Another program replaced or changed the file since we read or wrote it.
    const platform::FileStamp now = platform::fileStamp(fullPath_);
    // The question comes up when both stamps exist and differ. A document with no earlier stamp,
    // or one whose file has since been deleted, passes without it, as there is no foreign content
    // to overwrite.
    if (diskStamp_.exists && now.exists && !(now == diskStamp_)) {
        iup::Ihandle* box = iup::MessageDlg();
        iup::SetAttribute(box, "PARENTDIALOG", "KESTRUNE_MAIN_DIALOG");
        // The second button, No, is the default, so pressing Enter by reflex does not overwrite
        // the file. Any answer but 1 (Yes), such as closing the box, also refuses.
        iup::SetAttributes(box, "DIALOGTYPE=WARNING,BUTTONS=YESNO,BUTTONDEFAULT=2");
        iup::SetAttribute(box, "TITLE", caption("alarm"));
        iup::SetStrAttribute(box, "VALUE",
                             "\"" + fullPath_ +
                                 "\"\nhas been changed on disk by another program since it was "
                                 "opened or saved here.\nWrite this document over it?");
        iup::Popup(box, iup::CENTERPARENT, iup::CENTERPARENT);
        const int answer = iup::GetInt(box, "BUTTONRESPONSE");
        iup::Destroy(box);
        if (answer != 1) return false;
    }
    // Bytes that were read as U+FFFD: asked once, before the first save
    // writes U+FFFD in their place.
    if (!lossyBytes_.empty()) {
        const std::string question =
            fullPath_ + "\nThe file holds " + lossyBytes_ +
            ", which was read as U+FFFD. Saving writes U+FFFD there instead "
            "of the original bytes; the rest of the file stays as it was.\n"
            "Save it anyway?";
        if (messageDialog(caption("quest"), question, "QUESTION", "YESNO", iup::CENTERPARENT,
                          iup::CENTERPARENT) != 1)
            return false;
        lossyBytes_.clear();
    }
    // Typed or pasted characters the code page lacks: asked at each save
    // that would write '?' for them, as the text still holds them.
    return mayWriteLacking(fullPath_, getText(), encoding_, withBOM_);
}

// Returns true when the text was written. After a refusal or an exception the save point stays
// where it was, so a modified document still shows as modified.
bool CScintilla::saveFile()
{
    bool ok = false;
    if (!mayWriteOverDisk()) return false;
    try {
        ok = writeFile(fullPath_, getText(), encoding_, withBOM_);
        // Taken again after our own write; with the old stamp, the next save would take this write
        // for a change made by another program.
        diskStamp_ = platform::fileStamp(fullPath_);
    } catch (const std::exception& e) {
        const std::string text = std::string("ERROR\n") + fullPath_ + "\n" + e.what();
        iup::Message("Scintilla.saveFile", text.c_str());
        return false;
    }
    // Moves the save point to the present text, which turns isModified false. This is done after a
    // successful write, so a failed one cannot hide unsaved changes.
    if (ok && isModified()) send(sci_, Sci::SCI_SETSAVEPOINT);
    iup::SetFocus(sci_);
    return ok;
}

// Moves the open document to a new path: table key, title, tab, styling and outline. It touches no
// file on disk. False means that another open document holds the new key, and in that case nothing
// has been changed.
bool CScintilla::rename(const std::string& newPath)
{
    const std::string oldKey = documentKey(fullPath_);
    // Two different paths can share a key. The new path is then accepted although the key is in
    // the table, because the entry found is this document's own.
    const std::string newKey = documentKey(newPath);
    // Another document under the new key would be lost.
    if (newKey != oldKey && openDocuments.count(newKey)) return false;
    // Extracting the node moves the entry without destroying the document; an erase would delete
    // this object while it is still running. The handle is empty when the document is not in the
    // table, and then nothing is put back.
    auto node = openDocuments.extract(oldKey);
    upcall::outlineDocumentMoved(fullPath_);
    fullPath_ = normalizeSlashPath(newPath);
    std::string title = isModified() ? "*" : "";
    title += baseName(fullPath_);
    title_ = std::move(title);
    iup::SetAttribute(sci_, "NAME", fullPath_);
    updateDocumentTab(sci_);
    // fullPath_ must already hold the new path here, because the lexer follows its extension:
    // renaming notes.txt to notes.d turns D highlighting on.
    setGlobalSetting(false);
    if (!node.empty()) {
        node.key() = newKey;
        openDocuments.insert(std::move(node));
    }
    upcall::outlineDocumentCreated(fullPath_);
    return true;
}

// ---- configuration ---------------------------------------------------------------------------

std::array<std::string, 6> parseFontSetting(std::size_t index)
{
    std::array<std::string, 6> out; // face, size, bold, italic, underline, strikeout
    const auto& fonts = settings.fontList;
    // An unusable entry gives six empty strings, not defaults. Callers test each field for
    // emptiness and then leave the control's value alone. A text without a comma, or with more
    // than one, counts as unusable too.
    if (fonts.size() < 3 || index >= fonts.size()) return out;
    const std::string& text = fonts[index].fontText;
    auto comma = text.find(',');
    if (comma == std::string::npos || text.find(',', comma + 1) != std::string::npos) return out;
    auto strip = [](std::string s) {
        const char* ws = " \t";
        auto a = s.find_first_not_of(ws);
        if (a == std::string::npos) return std::string();
        return s.substr(a, s.find_last_not_of(ws) - a + 1);
    };
    out[0] = strip(text.substr(0, comma));
    const std::string rest = strip(text.substr(comma + 1));
    // From here on the entry is usable and every field after the face has a value. "Consolas, Bold
    // 11" gives "Consolas", "11", "YES", "NO", "NO", "NO"; without a number the size stays "10".
    out[1] = "10";
    out[2] = out[3] = out[4] = out[5] = "NO";
    std::size_t start = 0;
    // The words may stand in any order, unknown ones are ignored, and the last valid size wins.
    // Two blanks in a row give an empty word, which matches nothing.
    while (start <= rest.size()) {
        std::size_t blank = rest.find(' ', start);
        if (blank == std::string::npos) blank = rest.size();
        const std::string word = rest.substr(start, blank - start);
        if (word == "Bold")
            out[2] = "YES";
        else if (word == "Italic")
            out[3] = "YES";
        else if (word == "Underline")
            out[4] = "YES";
        else if (word == "Strikeout")
            out[5] = "YES";
        else if (auto n = strictInt(word); n && *n > 0)
            out[1] = word; // a size of 0 or no number would hide the text
        start = blank + 1;
    }
    return out;
}

// Gives the width of the line number margin, or 0 when the margin is switched off. It depends on
// the default style's font size and the present line count, so both must be set before the call.
int lineMarginWidth(iup::Ihandle* sci)
{
    if (!isOn(settings.LineMargin)) return 0;
    const int size = static_cast<int>(send(sci, Sci::SCI_STYLEGETSIZE, Sci::STYLE_DEFAULT));
    int d = digits(send(sci, Sci::SCI_GETLINECOUNT));
    // Keeps room for at least five digits, so the margin does not widen as a short file grows. At
    // size 10 with 200 lines, 3 digits become 5 and the width is (10 + 1) * 5 = 55; without the
    // minimum it is 33.
    if (!isOff(settings.FixedLineMargin)) d = std::max(d, 5);
    return (size + 1) * d;
}

// Applies the settings to the control. It runs again on live documents after a rename or a
// settings change, so an option that is switched on here needs its off state set as well, or the
// earlier state stays. Callers pass true for skipLineMargin while the text is not loaded yet, and
// set the margin themselves afterwards.
void CScintilla::setGlobalSetting(bool skipLineMargin)
{
    iup::Ihandle* sci = sci_;
    const ColorSettings& color = settings.colorSettings;
    auto set = [sci](std::string_view name, const std::string& value) {
        iup::SetAttribute(sci, name, value);
    };
    // A null back leaves the style's background as it is.
    auto style = [sci](int n, const std::string& fore, const std::string* back) {
        iup::SetAttributeId(sci, "STYLEFGCOLOR", n, fore);
        if (back) iup::SetAttributeId(sci, "STYLEBGCOLOR", n, *back);
    };
    auto colour = [](const std::string& text) {
        return static_cast<std::intptr_t>(convertIupColor(text));
    };

    // 1-2. Lexer and keyword sets; other documents show plain text.
    if (isDSource(fullPath_))
        set("LEXERLANGUAGE", "d");
    else
        send(sci, Sci::SCI_SETLEXER, Sci::SCLEX_NULL);
    const auto keywords = keywordLists();
    // Maps list number to lexer set: list 2 goes to set 3 and list 5 to set 6, while set 2 is not
    // written here. The colours below go by list number, not by set number.
    constexpr int kKeywordSets[6] = {0, 1, 3, 4, 5, 6};
    const std::string* kKeywordColors[6] = {&color.keyword0, &color.keyword1, &color.keyword2,
                                            &color.keyword3, &color.keyword4, &color.keyword5};
    // Without keyword lists the six sets are emptied, so words from an earlier call do not stay
    // highlighted.
    for (int i = 0; i < 6; ++i)
        iup::SetAttributeId(sci, "KEYWORDS", kKeywordSets[i], keywords ? (*keywords)[i] : "");

    // 3. The default style, which every style starts from.
    const auto doc = parseFontSetting(1);
    // STYLECLEARALL, after these lines, copies the default style into all the others. The default
    // font and colours must therefore be complete before it, and each individual style must be set
    // after it, or it would be wiped out.
    if (!doc[0].empty()) iup::SetAttributeId(sci, "STYLEFONT", sciStyle::defaultStyle, doc[0]);
    if (!doc[1].empty()) iup::SetAttributeId(sci, "STYLEFONTSIZE", sciStyle::defaultStyle, doc[1]);
    style(sciStyle::defaultStyle, color.scintillaFore, &color.scintillaBack);
    if (!doc[2].empty()) iup::SetAttributeId(sci, "STYLEBOLD", sciStyle::defaultStyle, doc[2]);
    if (!doc[3].empty()) iup::SetAttributeId(sci, "STYLEITALIC", sciStyle::defaultStyle, doc[3]);
    if (!doc[4].empty()) iup::SetAttributeId(sci, "STYLEUNDERLINE", sciStyle::defaultStyle, doc[4]);
    set("STYLECLEARALL", "YES");

    // 4. Style colours.
    for (int n : {sciStyle::comment, sciStyle::commentLine, sciStyle::commentDoc})
        style(n, color.SCE_B_COMMENT_Fore, &color.SCE_B_COMMENT_Back);
    style(sciStyle::commentNested, color.SCE_B_COMMENTBLOCK_Fore, &color.SCE_B_COMMENTBLOCK_Back);
    style(sciStyle::number, color.SCE_B_NUMBER_Fore, &color.SCE_B_NUMBER_Back);
    style(sciStyle::string, color.SCE_B_STRING_Fore, &color.SCE_B_STRING_Back);
    style(sciStyle::character, color.SCE_B_PREPROCESSOR_Fore, &color.SCE_B_PREPROCESSOR_Back);
    style(sciStyle::operatorStyle, color.SCE_B_OPERATOR_Fore, &color.SCE_B_OPERATOR_Back);
    style(sciStyle::identifier, color.SCE_B_IDENTIFIER_Fore, &color.SCE_B_IDENTIFIER_Back);
    // Keywords have no background of their own; they keep the one copied from the default style.
    for (int i = 0; i < 6; ++i)
        style(sciStyle::keywords[i], *kKeywordColors[i], nullptr);
    style(sciStyle::braceLight, color.braceFore, &color.braceBack);
    const std::string badBack = "255 0 255";
    style(sciStyle::braceBad, "255 255 0", &badBack);
    iup::SetAttributeId(sci, "STYLEBOLD", sciStyle::braceLight, "YES");

    // 5-6.
    send(sci, Sci::SCI_SETCONTROLCHARSYMBOL,
         numberSetting(settings.ControlCharSymbol, "ControlCharSymbol"));
    // There is no else branch because STYLECLEARALL has already given the keywords the default
    // style's weight again.
    if (isOn(settings.BoldKeyword))
        for (int n : sciStyle::keywords)
            iup::SetAttributeId(sci, "STYLEBOLD", n, "YES");

    // 7-8. Annotation and completion styles.
    const auto note = parseFontSetting(10);
    style(sciStyle::annotationError, color.errorFore, &color.errorBack);
    // When the annotation font does not parse, its fields are empty and the annotations keep the
    // font copied from the default style.
    if (!note[0].empty()) iup::SetAttributeId(sci, "STYLEFONT", sciStyle::annotationError, note[0]);
    if (!note[1].empty())
        iup::SetAttributeId(sci, "STYLEFONTSIZE", sciStyle::annotationError, note[1]);
    send(sci, Sci::SCI_CALLTIPSETFOREHLT, 0, colour(color.calltipHLT));
    style(sciStyle::annotationWarning, color.warningFore, &color.warningBack);
    if (!note[0].empty())
        iup::SetAttributeId(sci, "STYLEFONT", sciStyle::annotationWarning, note[0]);
    if (!note[1].empty())
        iup::SetAttributeId(sci, "STYLEFONTSIZE", sciStyle::annotationWarning, note[1]);
    style(sciStyle::completion, color.autoCompleteFore, &color.autoCompleteBack);
    style(sciStyle::completionSelected, color.autoCompleteHLTFore, &color.autoCompleteHLTBack);
    // The completion list's opacity has no message in this engine; the
    // value is still checked so that a bad one is reported.
    numberSetting(settings.autocompletedlg, "autocompletedlg");

    // 10-13. Tabs and margins.
    const int tabWidth = numberSetting(settings.TabWidth, "TabWidth");
    // A width of 0 or less is replaced by 4.
    iup::SetInt(sci, "TABSIZE", tabWidth > 0 ? tabWidth : 4);
    if (!skipLineMargin) iup::SetInt(sci, "MARGINWIDTH0", lineMarginWidth(sci));
    if (isOn(settings.BookmarkMargin)) {
        set("MARGINWIDTH1", "16");
        set("MARGINTYPE1", "SYMBOL");
        set("MARGINSENSITIVE1", "YES");
        set("MARKERDEFINE", "2=LEFTRECT");
        set("MARKERSYMBOL2", "LEFTRECT");
        set("MARKERFGCOLOR2", "0 0 255");
        set("MARKERBGCOLOR2", "255 0 0");
        set("MARKERDEFINE", "3=SHORTARROW");
        set("MARKERSYMBOL3", "SHORTARROW");
        set("MARKERFGCOLOR3", "0 0 0");
        set("MARKERBGCOLOR3", "255 0 0");
        set("MARKERDEFINE", "4=UNDERLINE");
        set("MARKERSYMBOL4", "UNDERLINE");
        set("MARKERFGCOLOR4", "255 0 0");
        set("MARKERBGCOLOR4", "255 0 0");
        set("MARKERDEFINE", "5=BACKGROUND");
        for (int n = 5; n <= 8; ++n)
            iup::SetAttributeId(sci, "MARKERSYMBOL", n, "BACKGROUND");
    } else {
        set("MARGINWIDTH1", "0");
    }
    if (isOn(settings.FoldMargin)) {
        set("PROPERTY", "fold=1");
        set("PROPERTY", "fold.compact=0");
        set("PROPERTY", "fold.comment=1");
        set("MARGINWIDTH2", "20");
        set("MARGINMASKFOLDERS2", "YES");
        // Closed folds show a plus and open ones a minus. The other five fold markers are made
        // empty, so no connecting lines are drawn between them.
        for (const char* def :
             {"FOLDER=PLUS", "FOLDEROPEN=MINUS", "FOLDEREND=EMPTY", "FOLDERMIDTAIL=EMPTY",
              "FOLDEROPENMID=EMPTY", "FOLDERSUB=EMPTY", "FOLDERTAIL=EMPTY"})
            set("MARKERDEFINE", def);
        set("FOLDFLAGS", "LINEAFTER_CONTRACTED");
        set("MARGINSENSITIVE2", "YES");
        set("FOLDMARGINCOLOR", color.fold);
        set("FOLDMARGINHICOLOR", color.fold);
    } else {
        set("MARGINWIDTH2", "0");
        set("MARGINSENSITIVE2", "NO");
    }

    // 14-19. Guides, caret line, wrapping, tabs, completion, white space.
    set("INDENTATIONGUIDES", isOn(settings.IndentGuide) ? "LOOKBOTH" : "NONE");
    send(sci, Sci::SCI_SETCARETLINEVISIBLE, isOn(settings.CaretLine) ? 1 : 0);
    send(sci, Sci::SCI_SETWRAPMODE, isOn(settings.WordWrap) ? 1 : 0);
    if (isOn(settings.TabUseingSpace)) {
        set("USETABS", "NO");
        send(sci, Sci::SCI_SETBACKSPACEUNINDENTS, 1);
    } else {
        set("USETABS", "YES");
    }
    // Completion entries are split at '^' instead of Scintilla's default blank, so an entry may
    // contain blanks. Code that builds a list must join it with the same character.
    send(sci, Sci::SCI_AUTOCSETSEPARATOR, '^');
    set("APPENDNEWLINE", "NO");
    send(sci, Sci::SCI_SETVIEWEOL, isOn(settings.ShowEOL) ? 1 : 0);
    if (isOn(settings.ShowSpace)) {
        send(sci, Sci::SCI_SETVIEWWS, 1);
        send(sci, Sci::SCI_SETWHITESPACESIZE, 2);
        send(sci, Sci::SCI_SETWHITESPACEFORE, 1, colour("177 177 177"));
    } else {
        send(sci, Sci::SCI_SETVIEWWS, 0);
    }
    send(sci, Sci::SCI_SETCARETLINEBACK, colour(color.caretLine));

    // 20. Selection: only a fully opaque 255 paints the selected text too.
    const int a = numberSetting(color.selAlpha, "selAlpha");
    // Values outside 0 to 254 all become 255. An alpha of 100 gives a translucent selection that
    // keeps the text's own colours; 255, 300 or -5 give an opaque one with its own text colour; 0
    // gives an opaque background but keeps the text colours.
    const int m = a >= 0 && a < 255 ? a : 255;
    send(sci, Sci::SCI_SETSELFORE, a != 0 && m == 255 ? 1 : 0, colour(color.selectionFore));
    send(sci, Sci::SCI_SETSELBACK, 1, colour(color.selectionBack));
    send(sci, Sci::SCI_SETSELALPHA, a == 0 || m == 255 ? Sci::SC_ALPHA_NOALPHA : m);

    // 21-25.
    style(sciStyle::lineNumber, color.linenumFore, &color.linenumBack);
    send(sci, Sci::SCI_SETCARETFORE, colour(color.cursor));
    send(sci, Sci::SCI_SETCARETLINEVISIBLEALWAYS, 1);
    send(sci, Sci::SCI_AUTOCSETIGNORECASE, isOn(settings.ignorecase) ? 1 : 0);
    send(sci, Sci::SCI_AUTOCSETCASEINSENSITIVEBEHAVIOUR, isOn(settings.caseinsensitive) ? 1 : 0);
    // The control never insists on a natural size here, so SIZE is left
    // alone: setting it would fix the layout at the size shown.
    iup::SetInt(sci, "AUTOCMAXHEIGHT", settings.autocmaxheight);
    const int edge = numberSetting(settings.ColumnEdge, "ColumnEdge");
    // Columns start at 1 here; 0 or a negative number removes the edge line, including one drawn
    // by an earlier call.
    if (edge >= 1) {
        send(sci, Sci::SCI_SETEDGEMODE, Sci::EDGE_LINE);
        send(sci, Sci::SCI_SETEDGECOLUMN, edge);
    } else {
        send(sci, Sci::SCI_SETEDGEMODE, Sci::EDGE_NONE);
    }
    set("USEPOPUP", "NO");
    iup::SetInt(sci, "MOUSEDWELLTIME", numberSetting(settings.dwelldelay, "dwelldelay"));

    // 26-29. Brace highlight, current word, multiple selection.
    if (isOff(settings.BraceMatchHighlight))
        send(sci, Sci::SCI_BRACEHIGHLIGHT, static_cast<std::uintptr_t>(-1), -1);
    if (!isOn(settings.HighlightCurrentWord)) {
        // Indicators stay in the document until they are cleared, so switching the option off has
        // to wipe the marks over the whole text. The indicator must be made current first, because
        // the clearing message acts on the current one.
        send(sci, Sci::SCI_SETINDICATORCURRENT, sciIndicator::currentWord);
        send(sci, Sci::SCI_INDICATORCLEARRANGE, 0, send(sci, Sci::SCI_GETLENGTH));
    }
    const int multi = isOn(settings.MultiSelection) ? 1 : 0;
    send(sci, Sci::SCI_SETMULTIPLESELECTION, multi);
    send(sci, Sci::SCI_SETADDITIONALSELECTIONTYPING, multi);
    send(sci, Sci::SCI_INDICSETSTYLE, sciIndicator::currentWord, settings.indicatorStyle);
    send(sci, Sci::SCI_INDICSETFORE, sciIndicator::currentWord, colour(color.currentword));
    int w = numberSetting(color.currentwordAlpha, "currentwordAlpha");
    if (w < 0 || w > 255) w = 255;
    send(sci, Sci::SCI_INDICSETALPHA, sciIndicator::currentWord, w);
    // The outline is drawn 64 stronger than the fill and held at 255: a fill of 100 gives 164, and
    // 192 or more gives 255.
    send(sci, Sci::SCI_INDICSETOUTLINEALPHA, sciIndicator::currentWord, w >= 192 ? 255 : w + 64);

    // 30-31.
    send(sci, Sci::SCI_SETEXTRAASCENT, numberSetting(settings.EXTRAASCENT, "EXTRAASCENT"));
    send(sci, Sci::SCI_SETEXTRADESCENT, numberSetting(settings.EXTRADESCENT, "EXTRADESCENT"));
    registerImages(sci);
}

void applySettingsToDocument()
{
    // False makes each document work out its line margin again, since a new font size changes its
    // width.
    for (auto& [key, doc] : openDocuments)
        if (doc) doc->setGlobalSetting(false);
}

// ---- editor callbacks ------------------------------------------------------------------------

int CScintilla_dropFiles_cb(iup::Ihandle*, const char* file, int, int, int)
{
    std::string path = file ? file : "";
    std::error_code ec;
    if (path.empty()) return iup::DEFAULT;
    // A folder stands for the project file in it. If it has none, the existence check that follows
    // ends the drop.
    if (fs::is_directory(path, ec)) path += "/D.kestrune";
    if (!fs::exists(path, ec)) return iup::DEFAULT;
    if (baseName(path) == "D.kestrune") {
        if (projectTree) projectTree->openProject(fs::path(path).parent_path().string());
        return iup::DEFAULT;
    }
    // The container under the mouse gets the file.
    int cx = 0, cy = 0, sx = 0, sy = 0, w = 0, h = 0;
    const std::string cursor = iup::GetGlobal("CURSORPOS");
    if (std::sscanf(cursor.c_str(), "%dx%d", &cx, &cy) == 2 && mainDocumentTabs) {
        const std::string at = iup::GetAttribute(mainDocumentTabs, "SCREENPOSITION");
        const std::string size = iup::GetAttribute(mainDocumentTabs, "RASTERSIZE");
        // The bounds are exclusive. With the container at 100,80 and a size of 800x600, a cursor
        // at 500x300 lies inside; one at 950x300 picks the second container if that is shown. If
        // one of the texts does not parse, the active pane stays as it is or the second container
        // is used, depending on which one.
        if (std::sscanf(at.c_str(), "%d,%d", &sx, &sy) == 2 &&
            std::sscanf(size.c_str(), "%dx%d", &w, &h) == 2 && sx < cx && cx < sx + w && sy < cy &&
            cy < sy + h)
            setActiveTabPane(mainDocumentTabs);
        else if (secondContainerShown())
            setActiveTabPane(subDocumentTabs);
    }
    if (!openFile(path, 1)) return iup::DEFAULT;
    upcall::updateRecentFiles(path); // the list and the File menu's submenu
    if (documentZbox && iup::GetInt(documentZbox, "VALUEPOS") == 0)
        iup::SetInt(documentZbox, "VALUEPOS", 1);
    return iup::DEFAULT;
}

// ---- lookups other modules use -------------------------------------------------------------

std::shared_ptr<CASTnode> getActiveDocumentTree()
{
    // Off the GUI thread the result is null, because the active document is GUI state. No parse is
    // started here: a document without a cached tree gives null too.
    if (!iup::IsGuiThread()) return nullptr;
    CScintilla* doc = getActiveDocument();
    return doc ? cachedParseTree(doc->getFullPath()) : nullptr;
}

std::shared_ptr<CASTnode> loadParseTree(const std::string& fullPath, bool store)
{
    if (!isDSource(fullPath)) return nullptr;
    // The cache is asked before the disk, so a document whose file does not exist can still give
    // its tree if one is cached.
    if (CASTtree tree = cachedParseTree(fullPath)) return tree;
    std::error_code ec;
    if (!fs::exists(fullPath, ec)) return nullptr;
    // The engine reads an open document's text through the GUI thread's
    // document source; shared ownership settles who frees an unstored tree.
    return parseModuleFile(fullPath, store);
}

// Gives the folder of a project that lists the active document among its sources or includes, or
// an empty text.
std::string getProjectOfActiveDocument()
{
    if (!iup::IsGuiThread()) return {};
    CScintilla* doc = getActiveDocument();
    if (!doc) return {};
    const std::string path = doc->getFullPath();
    // Paths are compared as exact text, so an entry written differently from the document's path
    // does not match. When two projects list the same file, the one whose folder sorts first in
    // the map wins.
    for (const auto& [dir, p] : projectTable)
        if (std::find(p.sources.begin(), p.sources.end(), path) != p.sources.end() ||
            std::find(p.includes.begin(), p.includes.end(), path) != p.includes.end())
            return dir;
    return {};
}

std::string getActiveProjectDir(bool fromDocument)
{
    if (!iup::IsGuiThread()) return {};
    // An active document settles the answer even when it belongs to no project: the result is then
    // empty and the tree's selection is not consulted.
    if (fromDocument && getActiveDocument()) return getProjectOfActiveDocument();
    if (!projectTree) return {};
    iup::Ihandle* tree = projectTree->getTreeHandle();
    // A selection that leads to no node at depth 1 gives an id below 1 and so an empty folder.
    const int id = upcall::getSelectedNodeAtDepth(tree, 1);
    return id < 1 ? std::string() : iup::GetAttributeId(tree, "USERDATA", id);
}

namespace {

// The columns a call tip may take right of the caret, or nothing.
std::optional<int> callTipRoom()
{
    if (!iup::IsGuiThread()) return std::nullopt;
    CScintilla* doc = getActiveDocument();
    iup::Ihandle* dialog = iup::GetHandle("KESTRUNE_MAIN_DIALOG");
    if (!doc || !dialog) return std::nullopt;
    const std::string raster = iup::GetAttribute(dialog, "RASTERSIZE");
    const std::size_t x = raster.find('x');
    if (x == std::string::npos) return std::nullopt;
    const auto dialogWidth = strictInt(std::string_view(raster).substr(0, x));
    // The size field of the document font; a font text that does not parse
    // gives none, and the tip stays as it is.
    const auto size = strictInt(parseFontSetting(1)[1]);
    // Sizes below 7 are refused, which also keeps the divisor below, size - 2, at 5 or more.
    if (!dialogWidth || !size || *size < 7) return std::nullopt;
    iup::Ihandle* sci = doc->getIupScintilla();
    const auto caret = send(sci, Sci::SCI_GETCURRENTPOS);
    const auto caretX = send(sci, Sci::SCI_POINTXFROMPOSITION, 0, caret);
    // Counts size - 2 pixels for each column: a dialog 1200 wide with the caret at 400 and size 10
    // leaves 800 / 8 = 100 columns.
    const auto room = static_cast<int>((*dialogWidth - caretX) / (*size - 2));
    // -1 is the value that asks wrapCallTip to measure the room itself, so it is not handed out as
    // a width.
    if (room == -1) return std::nullopt;
    return room;
}

std::string withoutLeadingBlanks(const std::string& s)
{
    const std::size_t b = s.find_first_not_of(" \t\r\n\f\v");
    return b == std::string::npos ? std::string() : s.substr(b);
}

} // namespace

// Breaks a call tip into lines by holding back the current word until the next blank shows that it
// fits. A width of -1 means the room right of the caret; when that cannot be found, the text comes
// back unchanged.
std::string wrapCallTip(const std::string& text, int width)
{
    if (width == -1) {
        auto room = callTipRoom();
        if (!room) return text;
        width = *room;
    }
    std::string result, word;
    long long column = 0;
    char previous = ' ';
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // The word held back moves to a new line. With "int add(int a)" and width 10, the tenth
        // character is the 'n' of the second "int": "add(i" starts the new line and "nt" follows
        // it. The column restarts at 6, the length of " add(i"; its dropped blank makes up for the
        // 'n' being added below.
        if (++column == width) {
            result += '\n';
            result += withoutLeadingBlanks(word);
            column = static_cast<long long>(word.size());
            word.clear();
        } else if (c == ' ' && previous != ' ') {
            result += word;
            word.clear();
        }
        word += c;
        previous = c;
        // The last word has no blank behind it to release it, so it is written out here, on the
        // same line or a new one.
        if (i + 1 == text.size()) {
            if (column + static_cast<long long>(word.size()) < width) {
                result += word;
            } else {
                result += '\n';
                result += withoutLeadingBlanks(word);
            }
        }
    }
    return result;
}
