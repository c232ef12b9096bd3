/*
 * Builds the output and search panes and turns a double click on one of their lines into a jump to
 * the named file and line. A program's output travels from OutputFeed::write into a tail buffer,
 * then through one pending FeedReady post to the GUI thread, where OutputFeed::take empties the
 * buffer and appendProgramOutput trims the pane. Other worker messages arrive through postOutput
 * or as coded posts, and both routes end in the OutputShow visitor. Feeds are shared between
 * threads, so a registry lock guards the list of them and each feed has its own lock for its
 * contents.
 */
#include "layouts/messagePanel.h"

#include "actionManager.h"
#include "compilerMessage.h"
#include "global.h"
#include "layouts/tabDocument.h"
#include "navcache.h"
#include "platform/guarded.h"
#include "scintilla.h"
#include "toolkit/iup.h"
#include "toolkit/scintillaCodes.h"
#include "toolkit/scintillaElement.h"
#include "tools.h"
#include "windowParts.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <optional>
#include <stdexcept>
#include <vector>

namespace {

// Splits at each newline and keeps empty lines: "a\nb" gives two lines, "a\n" gives "a" and an
// empty one, and an empty text gives one empty line. The views point into the caller's text, which
// must outlive them. A '\r' before the newline stays in the line.
std::vector<std::string_view> lines(std::string_view text)
{
    std::vector<std::string_view> out;
    std::size_t start = 0;
    // The test is <= so that a text ending in a newline still yields its last, empty line. After
    // the final piece start is size + 1, which ends the loop.
    while (start <= text.size()) {
        std::size_t nl = text.find('\n', start);
        if (nl == std::string_view::npos) nl = text.size();
        out.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    return out;
}

void send(iup::Ihandle* sci, unsigned msg, std::uintptr_t w = 0, std::intptr_t l = 0)
{
    iup::ScintillaSendMessage(sci, msg, w, l);
}

std::intptr_t colour(const std::string& text)
{
    return static_cast<std::intptr_t>(convertIupColor(text));
}

// Reads the leading number, so "128x" gives 128. Text without a number, or one too large for int,
// gives 255, which selectionColours treats as opaque.
int decimalSetting(const std::string& text)
{
    try {
        return std::stoi(text);
    } catch (const std::logic_error&) { // not a number, or out of range
        return 255;
    }
}

void styleColours(iup::Ihandle* sci, int style, const std::string& fore, const std::string& back)
{
    iup::SetAttributeId(sci, "STYLEFGCOLOR", style, fore);
    iup::SetAttributeId(sci, "STYLEBGCOLOR", style, back);
}

// Only a fully opaque selection paints the selected text too.
void selectionColours(iup::Ihandle* sci, const ColorSettings& c)
{
    // The cast makes a negative setting a huge value, so -1 takes the opaque branch together with
    // 255 and above.
    const unsigned a = static_cast<unsigned>(decimalSetting(c.selAlpha));
    if (a < 255) {
        send(sci, Sci::SCI_SETSELFORE, 0, colour(c.selectionFore));
        send(sci, Sci::SCI_SETSELBACK, 1, colour(c.selectionBack));
        // A setting of 0 is not passed on as full transparency: the background is drawn without
        // alpha, while the text keeps its own colours because SCI_SETSELFORE was turned off above.
        send(sci, Sci::SCI_SETSELALPHA, a == 0 ? static_cast<unsigned>(Sci::SC_ALPHA_NOALPHA) : a);
    } else {
        send(sci, Sci::SCI_SETSELFORE, 1, colour(c.selectionFore));
        send(sci, Sci::SCI_SETSELBACK, 1, colour(c.selectionBack));
        send(sci, Sci::SCI_SETSELALPHA, Sci::SC_ALPHA_NOALPHA);
    }
}

void indicatorSetup(iup::Ihandle* sci)
{
    const ColorSettings& c = settings.colorSettings;
    iup::SetAttributeId(sci, "INDICATORSTYLE", sciIndicator::searchMark, "DOTBOX");
    iup::SetAttributeId(sci, "INDICATORFGCOLOR", sciIndicator::searchMark, c.searchIndicator);
    iup::SetAttributeId(sci, "INDICATORALPHA", sciIndicator::searchMark, c.searchIndicatorAlpha);
}

// Marks with whichever indicator is current, so startMarking must have run on the same pane first.
// The range is given as start and length, not start and end: "10,5" covers positions 10 to 14.
void fill(iup::Ihandle* sci, std::size_t start, std::size_t length)
{
    if (length == 0) return;
    iup::SetAttribute(sci, "INDICATORFILLRANGE",
                      std::to_string(start) + "," + std::to_string(length));
}

// The search-mark indicator cleared over the whole text and made current; the lines with
// the offset of each.
std::vector<std::pair<std::size_t, std::string_view>> startMarking(iup::Ihandle* sci,
                                                                   const std::string& text)
{
    // Clearing and filling both act on the current indicator, so it has to be chosen before the
    // old marks are removed.
    iup::SetInt(sci, "INDICATORCURRENT", sciIndicator::searchMark);
    iup::SetAttribute(sci, "INDICATORCLEARRANGE", "0," + std::to_string(text.size()));
    std::vector<std::pair<std::size_t, std::string_view>> out;
    std::size_t offset = 0;
    for (std::string_view l : lines(text)) {
        out.emplace_back(offset, l);
        // The extra 1 stands for the newline that lines() cut off. For "ab\ncd" the offsets are 0
        // and 3. A '\r' is still part of the line's size, so texts with CRLF endings keep correct
        // offsets too.
        offset += l.size() + 1;
    }
    return out;
}

// Removes one trailing '\r' at most, since lines() and the pane's LINEVALUE can leave it on a line
// from a text with CRLF endings.
std::string withoutCR(std::string_view line)
{
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return std::string(line);
}

void appendAnnotation(iup::Ihandle* sci, int line, const std::string& entry, bool warning)
{
    std::string old = iup::GetAttributeId(sci, "ANNOTATIONTEXT", line);
    // Setting the text replaces the line's annotation, so the old entry is read first and joined
    // with a newline. Two messages for the same line thus appear one below the other, and calling
    // this twice with the same entry shows it twice.
    iup::SetAttributeId(sci, "ANNOTATIONTEXT", line, old.empty() ? entry : old + "\n" + entry);
    iup::SetIntId(sci, "ANNOTATIONSTYLE", line,
                  warning ? sciStyle::annotationWarning : sciStyle::annotationError);
    iup::SetAttribute(sci, "ANNOTATIONVISIBLE", "BOXED");
}

// The messages of the output text that name the path exactly.
void annotateFromOutput(CScintilla* doc, const std::string& output)
{
    // All matching messages are collected before any is shown, because numberedNotes works on the
    // whole list rather than on one message at a time.
    std::vector<CompilerMessage> messages;
    for (std::string_view raw : lines(output))
        if (auto m = parseCompilerMessage(withoutCR(raw)); m && m->path == doc->getFullPath())
            messages.push_back(std::move(*m));
    for (const MessageNote& note : numberedNotes(messages))
        appendAnnotation(doc->getIupScintilla(), note.line, note.text, note.warning());
}

// The menu actions ask for the pane at the moment they run, so the entries need not carry a
// handle. The result is null while there is no tab bar.
iup::Ihandle* currentBottomPane()
{
    return bottomTabs ? iup::GetAttributeHandle(bottomTabs, "VALUE_HANDLE") : nullptr;
}

} // namespace

// ---------------------------------------------------------------------------

// ---------------------------------------------------------------------------
// A program's output on its way to the pane

std::string droppedLinesText(std::size_t dropped)
{
    // The text has no newline because appendProgramOutput compares it with the pane's first line
    // as it stands. For 12 lines it reads "[12 earlier lines dropped]".
    return "[" + std::to_string(dropped) + " earlier lines dropped]";
}

namespace {

// Process-wide: the feeds whose lines the pane has not taken yet, by number.
// Never destroyed: a worker may write to its feed while the program ends.
struct Feeds
{
    // Owns a share of each feed, so a feed survives its worker letting go of it until the last
    // lines have been taken.
    std::map<int, std::shared_ptr<OutputFeed>> open;
    // Only ever counts up, so a late post for a forgotten feed cannot reach a newer one by number.
    int next = 1;
};
platform::Guarded<Feeds>& feeds()
{
    static auto* all = new platform::Guarded<Feeds>;
    return *all;
}

} // namespace

// Choosing the number and entering the feed in the map happen under one lock, so two workers
// cannot get the same number. The post later carries this number instead of a pointer.
std::shared_ptr<OutputFeed> OutputFeed::open(iup::Ref pane)
{
    return feeds().with([&](Feeds& f) {
        const int number = f.next++;
        // The constructor is private, which rules out std::make_shared here.
        std::shared_ptr<OutputFeed> feed(new OutputFeed(pane, number));
        f.open.emplace(number, feed);
        return feed;
    });
}

// The caller must hold lock_, which guards posted_. The flag stays set until take() clears it, so
// a hundred writes before the GUI thread gets its turn lead to one post, whose take() collects
// them all.
void OutputFeed::postLocked()
{
    if (posted_) return;
    posted_ = true;
    postOutput(pane_, outputEvent::FeedReady{number_});
}

void OutputFeed::write(int stream, std::string_view bytes)
{
    std::lock_guard guard(lock_);
    // Bytes that come after close() are dropped: the final take() removes the feed from the map,
    // and nothing would collect them later.
    if (closed_) return;
    tail_.add(stream, bytes);
    if (!tail_.empty()) postLocked();
}

void OutputFeed::close()
{
    // A second close() returns at once, so the tail is finished once and no further post is sent
    // for it.
    std::lock_guard guard(lock_);
    if (closed_) return;
    // The tail is finished before the post goes out, so that the last take() also gets a line that
    // had no newline yet.
    tail_.finish();
    closed_ = true;
    postLocked(); // also when empty: the post forgets the feed
}

// Returns false, with text and dropped untouched, when the number is not in the map, as after the
// last take() of a closed feed.
bool OutputFeed::take(int number, std::string& text, std::size_t& dropped)
{
    // The shared pointer is copied out and the registry lock released before the feed's own lock
    // is taken. The two locks are never held together here, so workers and the GUI thread cannot
    // block each other through them, and the feed stays alive after it is erased below.
    auto feed = feeds().with([&](Feeds& f) {
        auto it = f.open.find(number);
        return it == f.open.end() ? nullptr : it->second;
    });
    if (!feed) return false;
    bool closed = false;
    {
        std::lock_guard guard(feed->lock_);
        text = feed->tail_.take(dropped);
        // Cleared under the same lock that empties the tail. A write that comes later therefore
        // sends a new post, and one that came earlier is already in the text just taken.
        feed->posted_ = false;
        closed = feed->closed_;
    }
    // Uses the value read together with the text. If close() comes in after the lock was released,
    // closed is still false here, and the post sent by close() brings another take() that does the
    // erasing.
    if (closed) feeds().with([&](Feeds& f) { f.open.erase(number); });
    return true;
}

// ---------------------------------------------------------------------------
// CMessageAndSearch

CMessageAndSearch::CMessageAndSearch()
{
    createLayout();
}

// Creates the controls with their callbacks, captions and icons. Lexer, keywords and colours
// follow in initScintilla. Only the output pane gets a POSTMESSAGE_CB, as the coded posts go to it
// alone.
void CMessageAndSearch::createLayout()
{
    output_ = iup::Scintilla();
    iup::SetAttributes(output_, "MULTILINE=YES,SCROLLBAR=VERTICAL,EXPAND=YES,BORDER=NO");
    iup::SetCallback(output_, "BUTTON_CB", CMessageAndSearch_output_BUTTON_CB);
    iup::SetCallback(output_, "POSTMESSAGE_CB", CMessageAndSearch_output_POSTMESSAGE_CB);
    iup::SetAttribute(output_, "TABTITLE", caption("output"));

    search_ = iup::Scintilla();
    iup::SetAttributes(search_, "MULTILINE=YES,SCROLLBAR=VERTICAL,EXPAND=YES,BORDER=NO");
    iup::SetCallback(search_, "BUTTON_CB", CMessageAndSearch_search_BUTTON_CB);
    iup::SetAttribute(search_, "TABTITLE", caption("search"));
    changeIcons();
}

void CMessageAndSearch::initScintilla()
{
    iup::SetAttribute(output_, "WORDWRAP", "CHAR");
    indicatorSetup(output_);

    iup::SetAttribute(search_, "LEXERLANGUAGE", "d");
    auto keywords = keywordLists();
    for (int n = 0; n < 6; ++n) {
        // Without keyword lists the six sets are still written, as empty text.
        std::string words = keywords ? trimLine((*keywords)[n]) : std::string();
        // The lambda takes an unsigned char because std::tolower is undefined for negative values,
        // which a plain char may hold for bytes above 127.
        std::transform(words.begin(), words.end(), words.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        iup::SetAttributeId(search_, "KEYWORDS", n, words);
    }
    iup::SetAttribute(search_, "WORDWRAP", "CHAR");
    indicatorSetup(search_);
    changeColor();
    changeIcons();
}

void CMessageAndSearch::changeIcons()
{
    const bool invert = isOn(settings.IconInvert);
    iup::SetAttribute(output_, "TABIMAGE", invert ? "icon_message_invert" : "icon_message");
    iup::SetAttribute(search_, "TABIMAGE", invert ? "icon_search_invert" : "icon_search");
}

// Can be called again after the settings change, since it writes each style from the start. The
// tab bar is coloured only if it already exists.
void CMessageAndSearch::changeColor()
{
    const ColorSettings& c = settings.colorSettings;
    if (bottomTabs)
        colourTabBar(bottomTabs, {.fore = c.outputFore,
                                  .back = c.outputBack,
                                  .tabsFore = c.outlineFore,
                                  .tabsBack = c.outlineBack,
                                  .line = c.linenumBack});
    styleColours(output_, sciStyle::defaultStyle, c.outputFore, c.outputBack);
    // STYLECLEARALL copies the default style to all the others. The default colours must be set
    // before it and the individual styles after it, or they would be overwritten.
    iup::SetAttribute(output_, "STYLECLEARALL", "Yes");
    styleColours(output_, sciStyle::character, c.SCE_B_PREPROCESSOR_Fore,
                 c.SCE_B_PREPROCESSOR_Back);
    styleColours(output_, sciStyle::number, c.SCE_B_NUMBER_Fore, c.SCE_B_NUMBER_Back);
    selectionColours(output_, c);

    styleColours(search_, sciStyle::defaultStyle, c.searchFore, c.searchBack);
    iup::SetAttribute(search_, "STYLECLEARALL", "Yes");
    // The order must match sciStyle::keywords, since both are read with the same index in the loop
    // below.
    const std::string* keys[] = {&c.keyword0, &c.keyword1, &c.keyword2,
                                 &c.keyword3, &c.keyword4, &c.keyword5};
    for (int k = 0; k < 6; ++k)
        iup::SetAttributeId(search_, "STYLEFGCOLOR", sciStyle::keywords[k], *keys[k]);
    styleColours(search_, sciStyle::commentLine, c.SCE_B_COMMENT_Fore, c.SCE_B_COMMENT_Back);
    styleColours(search_, sciStyle::number, c.SCE_B_NUMBER_Fore, c.SCE_B_NUMBER_Back);
    styleColours(search_, sciStyle::string, c.SCE_B_STRING_Fore, c.SCE_B_STRING_Back);
    styleColours(search_, sciStyle::character, c.SCE_B_PREPROCESSOR_Fore,
                 c.SCE_B_PREPROCESSOR_Back);
    styleColours(search_, sciStyle::operatorStyle, c.SCE_B_OPERATOR_Fore, c.SCE_B_OPERATOR_Back);

    for (iup::Ihandle* pane : {output_, search_}) {
        iup::SetAttribute(pane, "CARETLINEVISIBLE", settings.CaretLine);
        iup::SetAttribute(pane, "CARETLINEBACKCOLOR", c.caretLine);
    }
    selectionColours(search_, c);
}

void CMessageAndSearch::printOutputPanel(const std::string& text, bool replace)
{
    if (replace)
        iup::ScintillaSetText(output_, text);
    else
        iup::SetAttribute(output_, "APPEND", text);
}

// Appends first, then works out which line is the first to keep, cuts what lies before it and
// writes a new count line at the top. The dropped argument counts lines the feed lost before they
// reached the pane; both kinds of loss go into one total.
void CMessageAndSearch::appendProgramOutput(const std::string& text, std::size_t dropped)
{
    iup::Ihandle* pane = output_;
    if (text.empty() && dropped == 0) return;
    // The count goes on only while its line heads the pane: a new compile or
    // run has replaced the text.
    if (dropped_ > 0 && iup::GetAttributeId(pane, "LINE", 0) != dropLine_) dropped_ = 0;
    if (!text.empty()) iup::SetAttribute(pane, "APPEND", text);
    const bool headed = dropped_ > 0;
    auto sci = [pane](unsigned msg, std::uintptr_t w = 0, std::intptr_t l = 0) {
        return static_cast<long>(iup::ScintillaSendMessage(pane, msg, w, l));
    };
    const long lines = sci(Sci::SCI_GETLINECOUNT); // takes the appended text first
    const long length = sci(Sci::SCI_GETLENGTH);
    // The count line is the pane's own and not program output, so it is left out of the limit and
    // of the number of lines removed.
    const long first = headed ? 1 : 0;
    long keep = first;
    if (static_cast<std::size_t>(lines - first) > outputLimits::lines)
        keep = lines - static_cast<long>(outputLimits::lines);
    const long byteLimit = static_cast<long>(outputLimits::bytes);
    if (length - sci(Sci::SCI_POSITIONFROMLINE, static_cast<std::uintptr_t>(keep)) > byteLimit)
        keep = std::max(
            keep,
            sci(Sci::SCI_LINEFROMPOSITION, static_cast<std::uintptr_t>(length - byteLimit)) + 1);
    // The last line stays whatever its length, so one line longer than the byte limit does not
    // empty the pane.
    keep = std::min(keep, lines - 1);
    const std::size_t gone = static_cast<std::size_t>(std::max(keep - first, 0L));
    if (gone == 0 && dropped == 0) return;
    // Adds to the earlier total: 10 already told, 5 lost in the feed and 50 cut now make 65.
    dropped_ += dropped + gone;
    dropLine_ = droppedLinesText(dropped_);
    // Neither the dropped text nor what came before it stays in the undo
    // history, or the memory would grow with the output after all.
    const long cut =
        headed || gone ? sci(Sci::SCI_POSITIONFROMLINE, static_cast<std::uintptr_t>(keep)) : 0;
    sci(Sci::SCI_SETUNDOCOLLECTION, 0);
    if (cut > 0) sci(Sci::SCI_DELETERANGE, 0, cut);
    const std::string head = dropLine_ + "\n";
    sci(Sci::SCI_INSERTTEXT, 0, reinterpret_cast<std::intptr_t>(head.c_str()));
    sci(Sci::SCI_SETUNDOCOLLECTION, 1);
    // Steps recorded earlier refer to positions that the unrecorded edits have shifted, so they
    // have to be thrown away once recording is back on.
    sci(Sci::SCI_EMPTYUNDOBUFFER);
}

void CMessageAndSearch::printSearchPanel(const std::string& text, bool replace, bool caretToEnd)
{
    if (replace)
        iup::ScintillaSetText(search_, text);
    else
        iup::SetAttribute(search_, "APPEND", text);
    // The caret move is skipped for empty text, so clearing the pane does not touch it.
    if (!text.empty() && caretToEnd) setSearchCaret(-1);
}

void CMessageAndSearch::markOutputLines()
{
    const std::string text = iup::ScintillaGetText(output_);
    for (auto [start, l] : startMarking(output_, text)) {
        if (l.empty()) continue;
        const auto m = parseCompilerMessage(l);
        if (!m) continue;
        // The character just before the message text stays unmarked, which keeps the two boxes
        // apart. With textStart 8 in "a.d(3): bad", the first box takes the 7 characters "a.d(3):"
        // and the second starts at 8 with "bad".
        fill(output_, start, m->textStart - 1); // the path, the line and the colon
        fill(output_, start + m->textStart, l.size() - m->textStart);
    }
}

// Does not ask for a compiler message as markOutputLines does: any line with something other than
// white space gets one mark, and blank lines get none.
void CMessageAndSearch::markOutputLinesWhole()
{
    const std::string text = iup::ScintillaGetText(output_);
    for (auto [start, l] : startMarking(output_, text)) {
        if (l.empty()) continue;
        auto b = l.find_first_not_of(" \t\r\n");
        if (b == std::string_view::npos) continue;
        auto e = l.find_last_not_of(" \t\r\n");
        const std::size_t t = e - b + 1;
        fill(output_, start + l.size() - t, t);
    }
}

void CMessageAndSearch::markSearchLines()
{
    const std::string text = iup::ScintillaGetText(search_);
    for (auto [start, l] : startMarking(search_, text)) {
        if (l.empty()) continue;
        // Looks for "name(line): text". For "a.d(3): int x;" the bracket is at 3 and "): " at 5,
        // so the first box covers 7 characters, up to the colon, and the second covers the 6 from
        // position 8. A line that starts with the bracket has no name and is skipped.
        std::size_t o = l.find('(');
        if (o == std::string_view::npos || o == 0) continue;
        std::size_t k = l.find("): ", o);
        // k equal to o + 1 means empty brackets, as in "f(): ", which give no line number.
        if (k == std::string_view::npos || k <= o + 1) continue;
        fill(search_, start, k + 2);
        if (k + 3 < l.size()) fill(search_, start + k + 3, l.size() - k - 3);
    }
}

// COUNT is the length of the text, so a negative position puts the caret after the last character.
void CMessageAndSearch::setOutputCaret(int pos)
{
    iup::SetInt(output_, "CARETPOS", pos < 0 ? iup::GetInt(output_, "COUNT") : pos);
}

void CMessageAndSearch::setSearchCaret(int pos)
{
    iup::SetInt(search_, "CARETPOS", pos < 0 ? iup::GetInt(search_, "COUNT") : pos);
}

// ---------------------------------------------------------------------------
// Callbacks

int CMessageAndSearch_output_BUTTON_CB(iup::Ihandle* ih, int button, int pressed, int, int,
                                       const char* status)
{
    // The menu opens on the press, but press and release both return IGNORE, so the control does
    // not handle the right button itself.
    if (button == iup::BUTTON3) {
        if (pressed) messagePanelPopupMenu(true);
        return iup::IGNORE;
    }
    const std::string st = status ? status : "";
    // IUP puts 'D' at index 5 of the status text for a double click. The size test comes first so
    // that a short or missing status is not read past its end.
    if (button != iup::BUTTON1 || st.size() < 6 || st[5] != 'D') return iup::DEFAULT;

    const std::string line = withoutCR(iup::GetAttribute(ih, "LINEVALUE"));
    const auto m = parseCompilerMessage(line);
    if (!m || m->path.empty()) return iup::DEFAULT;
    const std::string path = normalizeSlashPath(m->path);

    // Has to be read before openFile, which can add the document to openDocuments and make this
    // true for a file that was closed.
    const bool wasOpen = openDocuments.count(documentKey(path)) > 0;
    // The answer counts only for a document that is already open: a refused entry then means no
    // jump. A closed document is opened either way.
    const bool accepted = navigationCache ? navigationCache->add(path, m->line) : true;
    if (wasOpen) {
        if (accepted) openFile(path, m->line);
    } else if (openFile(path, m->line) && isOn(settings.annotation)) {
        // Notes are added only to a document opened by this click. One that was already open may
        // carry them, and appendAnnotation would add the same text again.
        if (auto it = openDocuments.find(documentKey(path)); it != openDocuments.end())
            annotateFromOutput(it->second.get(), iup::ScintillaGetText(ih));
    }
    const int caretLine = iup::GetInt(ih, "CARET"); // "l,c": the line
    // Selects the clicked line from column 0 to its end, for example "12,0:12,40". Returning
    // IGNORE afterwards keeps the control's own double click handling from replacing this
    // selection.
    iup::SetAttribute(ih, "SELECTION",
                      std::to_string(caretLine) + ",0:" + std::to_string(caretLine) + "," +
                          std::to_string(line.size()));
    return iup::IGNORE;
}

int CMessageAndSearch_search_BUTTON_CB(iup::Ihandle* ih, int button, int pressed, int, int,
                                       const char* status)
{
    if (button == iup::BUTTON3) {
        if (pressed) messagePanelPopupMenu(false);
        return iup::IGNORE;
    }
    const std::string st = status ? status : "";
    if (button != iup::BUTTON1 || pressed != 1 || st.size() < 6 || st[5] != 'D')
        return iup::DEFAULT;
    const std::string line = withoutCR(iup::GetAttribute(ih, "LINEVALUE"));
    std::size_t g = line.find("):");
    if (g == std::string::npos || g < 1) return iup::DEFAULT;
    std::size_t h = line.rfind('(', g);
    if (h == std::string::npos || h < 1) return iup::DEFAULT;
    int n = 0;
    // The digits must fill the whole space between the brackets. "(12a):" stops short of g, and
    // "():" has no digits at all; both are left to the control.
    if (digitsAt(line, h + 1, &n) != g || g == h + 1) return iup::DEFAULT;
    const std::string path = line.substr(0, h);
    if (navigationCache) navigationCache->add(path, n);
    if (openFile(path, n)) {
        // Selects the line at the caret by position. SCI_GETLINEENDPOSITION stops before the line
        // ending, so the selection does not reach into the next line.
        const int l = static_cast<int>(
            iup::ScintillaSendMessage(ih, Sci::SCI_LINEFROMPOSITION, iup::GetInt(ih, "CARETPOS")));
        const auto a = iup::ScintillaSendMessage(ih, Sci::SCI_POSITIONFROMLINE, l);
        const auto b = iup::ScintillaSendMessage(ih, Sci::SCI_GETLINEENDPOSITION, l);
        iup::ScintillaSendMessage(ih, Sci::SCI_SETSEL, a, b);
    }
    return iup::DEFAULT;
}

void postOutput(iup::Ref pane, OutputEvent event)
{
    if (!pane) return;
    // The pane is looked up again on the GUI thread because it may be destroyed while the post is
    // waiting. The event is moved into the closure, so the worker's own data may go away at once.
    iup::PostToGui([pane, event = std::move(event)] {
        if (iup::Ihandle* ih = iup::resolve(pane)) showOutputEvent(ih, event);
    });
}

namespace {

// One overload for each kind of OutputEvent. A kind added to the variant without an overload here
// stops std::visit from compiling.
struct OutputShow
{
    iup::Ihandle* ih;
    // Events may name a pane other than the main panel's output. Marking lines and limiting the
    // output work on the main panel's own pane, so they apply only when the two are the same.
    bool mainOutput() const
    {
        return mainMessagePanel && mainMessagePanel->getOutputPanelHandle() == ih;
    }
    void operator()(const outputEvent::Print& e) const
    {
        if (e.replace)
            iup::ScintillaSetText(ih, e.text);
        else
            iup::SetAttribute(ih, "APPEND", e.text);
    }
    void operator()(const outputEvent::Finish&) const
    {
        if (mainOutput()) mainMessagePanel->markOutputLines();
        iup::SetInt(ih, "CARETPOS", iup::TEXT_END);
    }
    void operator()(const outputEvent::FeedReady& e) const
    {
        std::string lines;
        std::size_t dropped = 0;
        // False means that the feed has already been forgotten, so there is nothing to show.
        if (!OutputFeed::take(e.feed, lines, dropped)) return;
        if (mainOutput())
            mainMessagePanel->appendProgramOutput(lines, dropped);
        else if (!lines.empty())
            iup::SetAttribute(ih, "APPEND", lines);
    }
    // The document may have closed since the post.
    void operator()(const outputEvent::ClearNotes& e) const
    {
        if (CScintilla* doc = documentOfControl(e.document))
            iup::SetAttribute(doc->getIupScintilla(), "ANNOTATIONCLEARALL", "YES");
    }
    void operator()(const outputEvent::Note& e) const
    {
        if (CScintilla* doc = documentOfControl(e.document))
            appendAnnotation(doc->getIupScintilla(), e.note.line, e.note.text, e.note.warning());
    }
    void operator()(const outputEvent::ResultBox& e) const
    {
        using outputEvent::Verdict;
        switch (e.verdict) {
        case Verdict::error:
            messageDialog(caption("error"), caption("compilefailure"), "ERROR", "OK", iup::CENTER,
                          iup::CENTER);
            break;
        case Verdict::alarm:
            messageDialog(caption("alarm"), caption("compilewarning"), "WARNING", "OK", iup::CENTER,
                          iup::CENTER);
            break;
        case Verdict::message:
            messageDialog(caption("message"), caption("compileok"), "INFORMATION", "OK",
                          iup::CENTER, iup::CENTER);
            break;
        }
    }
    void operator()(const outputEvent::CloseTip& e) const { e.close(e.tip); }
};

// The event a coded post stands for, or nothing for a code or mode it has none.
std::optional<OutputEvent> eventOfPost(const char* s, int i, double d, void* p)
{
    // NaN and infinity stand for no code, and converting them to int would be undefined.
    if (!std::isfinite(d)) return std::nullopt;
    const int code = static_cast<int>(std::trunc(d));
    // A null string is read as empty text, since std::string must not be built from a null
    // pointer.
    std::string text = s ? s : "";
    auto* control = static_cast<iup::Ihandle*>(p);
    switch (code) {
    case outputPost::text:
        // Here i is the mode: 0 appends and 1 replaces, so i == 1 is directly the replace flag.
        if (i == 0 || i == 1) return outputEvent::Print{std::move(text), i == 1};
        if (i == 2) return outputEvent::Finish{};
        return std::nullopt;
    case outputPost::feed:
        return outputEvent::FeedReady{i};
    case outputPost::clearNotes:
        return outputEvent::ClearNotes{control};
    case outputPost::addNote:
        return outputEvent::Note{control,
                                 {i < 0 ? -i : i, std::move(text),
                                  i < 0 ? MessageSeverity::warning : MessageSeverity::error}};
    case outputPost::resultBox:
        // The verdict must match one of the three words exactly; other text shows no box.
        if (text == "error") return outputEvent::ResultBox{outputEvent::Verdict::error};
        if (text == "alarm") return outputEvent::ResultBox{outputEvent::Verdict::alarm};
        if (text == "message") return outputEvent::ResultBox{outputEvent::Verdict::message};
        return std::nullopt;
    case outputPost::closeTip:
        return outputEvent::CloseTip{control};
    default:
        return std::nullopt;
    }
}

} // namespace

void showOutputEvent(iup::Ihandle* pane, const OutputEvent& event)
{
    std::visit(OutputShow{pane}, event);
}

int CMessageAndSearch_output_POSTMESSAGE_CB(iup::Ihandle* ih, const char* s, int i, double d,
                                            void* p)
{
    // A post that stands for no event is passed over without a message.
    if (auto event = eventOfPost(s, i, d, p)) showOutputEvent(ih, *event);
    return iup::DEFAULT;
}

void messagePanelPopupMenu(bool forOutput)
{
    struct Entry
    {
        const char* key;
        const char* image;
        int (*action)(iup::Ihandle*);
    };
    // The entries are constants, so their actions capture nothing and can be stored as plain
    // function pointers. Each one finds its pane through currentBottomPane.
    static constexpr Entry undo{"sc_undo", "icon_undo", [](iup::Ihandle*) {
                                    iup::Ihandle* pane = currentBottomPane();
                                    // The attribute has two uses: reading it tells whether there
                                    // is a step to undo, and writing it performs the step.
                                    if (iup::GetAttribute(pane, "UNDO") == "YES")
                                        iup::SetAttribute(pane, "UNDO", "YES");
                                    return iup::DEFAULT;
                                }};
    static constexpr Entry redo{"sc_redo", "icon_redo", [](iup::Ihandle*) {
                                    iup::Ihandle* pane = currentBottomPane();
                                    if (iup::GetAttribute(pane, "REDO") == "YES")
                                        iup::SetAttribute(pane, "REDO", "YES");
                                    return iup::DEFAULT;
                                }};
    static constexpr Entry cut{"caption_cut", "icon_cut", [](iup::Ihandle*) {
                                   iup::SetAttribute(currentBottomPane(), "CLIPBOARD", "CUT");
                                   return iup::DEFAULT;
                               }};
    static constexpr Entry copy{"caption_copy", "icon_copy", [](iup::Ihandle*) {
                                    iup::SetAttribute(currentBottomPane(), "CLIPBOARD", "COPY");
                                    return iup::DEFAULT;
                                }};
    static constexpr Entry paste{"caption_paste", "icon_paste", [](iup::Ihandle*) {
                                     iup::SetAttribute(currentBottomPane(), "CLIPBOARD", "PASTE");
                                     return iup::DEFAULT;
                                 }};
    static constexpr Entry del{"delete", "icon_clear", [](iup::Ihandle*) {
                                   iup::SetAttribute(currentBottomPane(), "CLIPBOARD", "CLEAR");
                                   return iup::DEFAULT;
                               }};
    static constexpr Entry all{"caption_selectall", "icon_selectall", [](iup::Ihandle*) {
                                   iup::SetAttribute(currentBottomPane(), "SELECTION", "ALL");
                                   return iup::DEFAULT;
                               }};
    static constexpr Entry clear{"clearall", "icon_debug_clear", [](iup::Ihandle*) {
                                     iup::Ihandle* pane = currentBottomPane();
                                     if (mainMessagePanel &&
                                         pane == mainMessagePanel->getOutputPanelHandle())
                                         iup::ScintillaSetText(pane, "");
                                     else
                                         iup::SetAttribute(pane, "CLEARALL", "YES");
                                     return iup::DEFAULT;
                                 }};
    std::vector<const Entry*> entries;
    // A null entry stands for a separator. The output pane's menu offers no undo, cut, paste or
    // delete, only copying, selecting and clearing the whole text.
    if (forOutput)
        entries = {&copy, &all, &clear};
    else
        entries = {&undo, &redo, nullptr, &cut, &copy, &paste, &del, nullptr, &all, &clear};

    iup::Ihandle* menu = iup::Menu();
    for (const Entry* e : entries) {
        if (!e) {
            iup::Append(menu, iup::Separator());
            continue;
        }
        iup::Ihandle* item = iup::Item(caption(e->key).c_str());
        iup::SetAttribute(item, "IMAGE", e->image);
        iup::SetCallback(item, "ACTION", e->action);
        iup::Append(menu, item);
    }
    // Popup returns once the menu has been closed, so it can be destroyed right after. That frees
    // its items as well, and each right click builds a new menu.
    iup::Popup(menu, iup::MOUSEPOS, iup::MOUSEPOS);
    iup::Destroy(menu);
}
