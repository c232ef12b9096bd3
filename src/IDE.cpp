/*
 * Turns the editor's INI-style text files into in-memory state and back: the settings, the caret
 * and fold lists of documents, the captions of a language and the colour templates. A text is cut
 * into lines and stripped; except for the document lists, parseIniLine then sorts each line into
 * section head or key and value. For the settings, the current head picks a row of kSections,
 * whose reader stores the value, and saving walks the same rows with their writers. Results go
 * straight into the global settings and documentViewStates, without a copy to roll back. Loading
 * the settings also decides whether the next save must first keep the old file as a .bak, so the
 * load has to come before the save.
 */
#include "IDE.h"

#include "global.h"
#include "platform/expect.h"
#include "platform/fileio.h"
#include "textFile.h"
#include "toolkit/iup.h"
#include "tools.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace {

// ---------------------------------------------------------------------------
// Text helpers

// Length of the line break starting at s[i], or 0. The reader treats CR LF,
// LF, CR, VT, FF, U+0085, U+2028 and U+2029 as line breaks.
size_t lineBreakAt(std::string_view s, size_t i)
{
    const auto c = static_cast<unsigned char>(s[i]);
    // The bounds test comes before the look at the next byte, so a CR that ends the text counts as
    // a break of one byte.
    if (c == '\r') return i + 1 < s.size() && s[i + 1] == '\n' ? 2 : 1;
    if (c == '\n' || c == '\v' || c == '\f') return 1;
    // The text is UTF-8, so the breaks outside ASCII are matched by their bytes: C2 85 is U+0085,
    // E2 80 A8 and E2 80 A9 are U+2028 and U+2029. A sequence cut off by the end of the text is no
    // break.
    if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x85) return 2;
    if (c == 0xE2 && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(s[i + 2]) == 0xA8 ||
         static_cast<unsigned char>(s[i + 2]) == 0xA9))
        return 3;
    return 0;
}

bool holdsLineBreak(std::string_view s)
{
    // Stepping by single bytes finds no false break inside a character of valid UTF-8: C2 and E2
    // are lead bytes, and bytes of a longer character are all 0x80 or above.
    for (size_t i = 0; i < s.size(); ++i)
        if (lineBreakAt(s, i)) return true;
    return false;
}

// The lines are views into text, which must outlive them. Empty lines are kept, so that callers
// can count line numbers, but a break at the very end opens no further line: "a\n\nb\n" gives "a",
// "" and "b".
std::vector<std::string_view> splitLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size();) {
        if (const size_t n = lineBreakAt(text, i)) {
            lines.push_back(text.substr(start, i - start));
            i += n;
            start = i;
        } else {
            ++i;
        }
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

// Length of a Unicode white-space character starting (or ending) at a
// position, or 0.
size_t spaceAt(std::string_view s, size_t i)
{
    const auto c = static_cast<unsigned char>(s[i]);
    if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
    // Past the end this gives 0, which equals none of the bytes compared below, so a character cut
    // short is never taken for a space.
    auto at = [&](size_t k) {
        return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0u;
    };
    if (c == 0xC2 && (at(1) == 0x85 || at(1) == 0xA0)) return 2;
    if (c == 0xE1 && at(1) == 0x9A && at(2) == 0x80) // U+1680
        return 3;
    if (c == 0xE2 && at(1) == 0x80 &&
        ((at(2) >= 0x80 && at(2) <= 0x8A) || at(2) == 0xA8 || at(2) == 0xA9 ||
         at(2) == 0xAF)) // U+2000..200A ...
        return 3;
    if (c == 0xE2 && at(1) == 0x81 && at(2) == 0x9F) // U+205F
        return 3;
    if (c == 0xE3 && at(1) == 0x80 && at(2) == 0x80) // U+3000
        return 3;
    return 0;
}

// Trims Unicode white space from both ends and returns a view into the same bytes. Text made of
// white space alone gives an empty view. Going backwards is harder than going forwards, since a
// character has to be found from its last byte: with C2 A0 at the end of five bytes, k moves from
// 4 to 3, spaceAt gives 2, 3 + 2 equals e, and e becomes 3.
std::string_view strip(std::string_view s)
{
    size_t b = 0;
    while (b < s.size()) {
        const size_t n = spaceAt(s, b);
        if (!n) break;
        b += n;
    }
    size_t e = s.size();
    while (e > b) {
        // Back to the first byte of the last character, then test it.
        size_t k = e - 1;
        // A UTF-8 character has at most four bytes, so the search for its first byte goes back
        // over three continuation bytes at most.
        while (k > b && e - k < 4 && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80)
            --k;
        const size_t n = spaceAt(s, k);
        // The space must reach exactly to e. Where stray continuation bytes follow it, as in 20
        // 80, k + n falls short of e and the trimming stops instead of cutting bytes that are no
        // space.
        if (n == 0 || k + n != e) break;
        e = k;
    }
    return s.substr(b, e - b);
}

// Decimal, optional sign, nothing else, within 32 bits.
std::optional<int32_t> toInt(std::string_view v)
{
    // from_chars takes a minus sign but no plus, so one leading plus is removed by hand; a second
    // one is refused.
    if (v.starts_with('+')) v.remove_prefix(1);
    if (v.empty() || v.starts_with('+')) return std::nullopt;
    int32_t n = 0;
    const auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
    // Both tests are needed: ec reports text without digits and numbers beyond 32 bits, while p
    // shows where the number ended, so "12px" is refused although 12 was read.
    if (ec != std::errc() || p != v.data() + v.size()) return std::nullopt;
    return n;
}

// The exception ends the whole settings reading, as readEditorSettingsText catches it outside its
// line loop. Text settings that must be numbers are checked there by isNumberKey instead, which
// costs just the one line.
int32_t strictInt(std::string_view key, std::string_view v)
{
    if (auto n = toInt(v)) return *n;
    throw SettingsReadError("the value of " + std::string(key) + " is not a whole number: \"" +
                            std::string(v) + "\"");
}

// ---------------------------------------------------------------------------
// Boxes (GUI thread only; the settings procedures never run elsewhere)

void errorBox(const std::string& text)
{
    // Off the GUI thread the message is dropped, neither queued nor logged.
    if (!iup::IsGuiThread()) return;
    iup::MessageError(iup::GetHandle("KESTRUNE_MAIN_DIALOG"), text.c_str());
}

void messageBox(const char* title, const std::string& text)
{
    if (!iup::IsGuiThread()) return;
    iup::Message(title, text.c_str());
}

// ---------------------------------------------------------------------------
// The sections. Each has a writer and a reader built on the same key lists,
// so the reader accepts exactly what the writer writes.

// Writes "key=value\n", unless the value holds a line break: such a value
// would turn into lines of its own when read back.
void put(std::string& out, std::string_view key, std::string_view value)
{
    // The key is then missing from the file, so the next reading leaves its setting at the value
    // it already holds.
    if (holdsLineBreak(value)) return;
    out += key;
    out += '=';
    out += value;
    out += '\n';
}

void putScalars(std::string& out, std::string_view section, const Settings& s)
{
    // A key points to either a text member or a number member of Settings; a null k.text means
    // that the number is the one to use.
    for (const SettingKey& k : settingKeys(section))
        put(out, k.key, k.text ? s.*k.text : std::to_string(s.*k.number));
}

// True means that the key belongs to the section, false lets the caller try something else, as
// readManual does with its list. strictInt throws before the assignment, so a bad number leaves
// the old one in place.
bool readScalar(std::string_view section, Settings& s, std::string_view key, std::string_view v)
{
    for (const SettingKey& k : settingKeys(section)) {
        if (key != k.key) continue;
        if (k.text)
            s.*k.text = v;
        else
            s.*k.number = strictInt(key, v);
        return true;
    }
    return false;
}

// The position of a key is the number of its keyword list, in keywordLists and setKeywordList
// alike. These keys are also the ones that readEditorSettingsText accepts with an empty value.
constexpr std::string_view kKeywordKeys[6] = {"keyword0", "keyword1", "keyword2",
                                              "keyword3", "keyword4", "keyword5"};
// Tools are counted from 1, and the loops below index customTools from 1 to 12, so the container
// needs at least 13 elements; element 0 is neither written nor read here.
constexpr int kCustomTools = 12;

std::string customToolKey(int n)
{
    return "customtools" + std::to_string(n);
}

// Empty parts are kept and there is at least one part: "" gives one empty part and "a,,b" gives
// three. parseShortcutText depends on this, since it finds the modifiers by position. The parts
// are views into s.
std::vector<std::string_view> splitAll(std::string_view s, char sep)
{
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (;;) {
        const size_t p = s.find(sep, start);
        if (p == std::string_view::npos) {
            parts.push_back(s.substr(start));
            return parts;
        }
        parts.push_back(s.substr(start, p - start));
        start = p + 1;
    }
}

// Each custom tool becomes one line of four fields, for example
// "customtools3=Make,/bin/make,-k,ON". Commas inside a field are not escaped; readEditor sorts
// them out again. A tool without a name is written with an empty first field, which makes the
// reader leave that tool alone.
void writeEditor(std::string& out, Settings& s)
{
    put(out, "language", s.languageName);
    const auto lists = keywordLists();
    // A list that is empty is still written, as "keyword2=" for example, so that a list the user
    // emptied does not come back with other words at the next start.
    for (int i = 0; i < 6; ++i)
        put(out, kKeywordKeys[i], strip((*lists)[i]));
    for (int n = 1; n <= kCustomTools; ++n) {
        const CustomTool& t = s.customTools[n];
        std::string v;
        v += strip(t.name);
        v += ',';
        v += strip(t.dir);
        v += ',';
        v += strip(t.args);
        v += ',';
        v += strip(t.toggle);
        put(out, customToolKey(n), v);
    }
    putScalars(out, "[editor]", s);
}

bool readEditor(Settings& s, std::string_view key, std::string_view v)
{
    if (key == "language") {
        s.languageName = v;
        // The captions are loaded at once, in the middle of the reading. saveEditorSettings puts
        // [editor] before [shortkeys], so readShortkeys already finds the captions of the chosen
        // language.
        loadLanguageFile();
        return true;
    }
    for (int i = 0; i < 6; ++i)
        if (key == kKeywordKeys[i]) {
            setKeywordList(i, std::string(v));
            return true;
        }
    for (int n = 1; n <= kCustomTools; ++n) {
        if (key != customToolKey(n)) continue;
        const auto f = splitAll(v, ',');
        // Fewer than three fields or an empty name leave the tool as it was. The key still counts
        // as known, so the function returns true below.
        if (f.size() >= 3 && !f[0].empty()) {
            CustomTool& t = s.customTools[n];
            t.name = f[0];
            // Name first, console flag last; a comma in the path or the
            // arguments makes more fields in between.
            const std::size_t last = f.size() == 3 ? 3 : f.size() - 1;
            // dirEnd is the index of the first argument field. Take "Run,/opt/a,b/run,-x,ON": five
            // fields, last is 4. If /opt/a does not exist, k = 2 tries "/opt/a,b/run"; if that
            // exists, dirEnd becomes 3. k = 3 then tries "/opt/a,b/run,-x", and if this does not
            // exist, the path stays and the arguments are "-x".
            std::size_t dirEnd = 2;
            std::string dir(f[1]);
            // With an error code, a path that cannot be examined counts as not existing. The
            // throwing form would end the whole settings reading for one tool.
            std::error_code ec;
            // A first field that exists is taken as the full path, and all further fields up to
            // last are arguments. Otherwise the loop runs to its end, so the longest joined path
            // that exists wins; if none does, the first field alone stays the path.
            if (!dir.empty() && !std::filesystem::exists(dir, ec)) {
                std::string longer = dir;
                for (std::size_t k = 2; k < last; ++k) {
                    longer += ',';
                    longer += f[k];
                    if (std::filesystem::exists(longer, ec)) {
                        dir = longer;
                        dirEnd = k + 1;
                    }
                }
            }
            // The commas at which the arguments were split are put back, so "-a,b" comes out as it
            // went in.
            std::string args;
            for (std::size_t k = dirEnd; k < last; ++k) {
                if (k > dirEnd) args += ',';
                args += f[k];
            }
            // An empty path or empty arguments do not clear what the tool held before; they leave
            // it unchanged.
            if (!dir.empty()) t.dir = dir;
            if (!args.empty()) t.args = args;
            if (f.size() > 3) t.toggle = f.back();
        }
        return true;
    }
    return readScalar("[editor]", s, key, v);
}

// A section with scalar keys alone needs no code of its own beyond this pair of functions, which
// bind the section name and give kSections the signatures it expects.
void writeToggle(std::string& out, Settings& s)
{
    putScalars(out, "[toggle]", s);
}

bool readToggle(Settings& s, std::string_view key, std::string_view v)
{
    return readScalar("[toggle]", s, key, v);
}

// The function object is created at the first call, so setLiveWindowSource may run before this
// file's other globals are ready. The reference lets the setter replace it.
std::function<LiveWindow()>& liveWindowSource()
{
    static std::function<LiveWindow()> source; // GUI thread
    return source;
}

// Copies the live split positions and Windows-menu items into [size].
void refreshSizeFromWindow(Settings& s)
{
    // Without a window to ask, [size] is written with the values that the settings already hold.
    if (!liveWindowSource()) return;
    const LiveWindow w = liveWindowSource()();
    const std::string outlineItem = iup::GetAttribute(w.outlineWindowMenuItem, "VALUE");
    const std::string messageItem = iup::GetAttribute(w.messageWindowMenuItem, "VALUE");
    const std::string left = iup::GetAttribute(w.leftSplit, "VALUE");
    const std::string bottom = iup::GetAttribute(w.bottomSplit, "VALUE");
    // While the outline is hidden, the position remembered in leftSplitSavedValue is stored
    // instead of the live one, so that showing it again finds a usable width. For a visible
    // outline, a position that is zero, negative or no number becomes 180.
    if (isOff(outlineItem))
        s.ExplorerSplit = std::to_string(leftSplitSavedValue);
    else if (toInt(left).value_or(0) > 0)
        s.ExplorerSplit = left;
    else
        s.ExplorerSplit = "180";
    // The message pane follows the same pattern with its own remembered value, but is bounded from
    // above: 1000 becomes 850, while 999 is kept as it is.
    if (isOff(messageItem))
        s.MessageSplit = std::to_string(bottomSplitSavedValue);
    else if (toInt(bottom).value_or(0) > 999)
        s.MessageSplit = "850";
    else
        s.MessageSplit = bottom;
    s.OutlineWindow = outlineItem;
    s.MessageWindow = messageItem;
}

void writeSize(std::string& out, Settings& s)
{
    // This changes the settings in memory as well as the text, unlike the replacements in the loop
    // below, which touch the written value alone.
    refreshSizeFromWindow(s);
    for (const SettingKey& k : settingKeys("[size]")) {
        // Every [size] key is taken as text, without the test for k.text that putScalars makes. A
        // key with a number member added to this section would need that test here.
        std::string_view v = s.*k.text;
        if (std::string_view(k.key) == "PLACEMENT" && v == "MINIMIZED") v = "NORMAL";
        // A BarSize that is no number would stop every later reading.
        if (std::string_view(k.key) == "BarSize" && !toInt(v)) v = "2";
        put(out, k.key, v);
    }
}

bool readSize(Settings& s, std::string_view key, std::string_view v)
{
    if (key == "BarSize") {
        // The text is stored before it is checked. If strictInt throws, the bad text stays in
        // BarSize, and writeSize puts 2 in its place in the file. Numbers are held within 2 to 5:
        // "1" becomes "2", "9" becomes "5", and "3" stays.
        s.BarSize = v;
        const int32_t n = strictInt(key, v);
        if (n < 2)
            s.BarSize = "2";
        else if (n > 5)
            s.BarSize = "5";
        return true;
    }
    return readScalar("[size]", s, key, v);
}

void writeFont(std::string& out, Settings& s)
{
    const auto defs = fontDefs();
    // Fonts are matched with their definitions by index, so both lists must keep the same order.
    // The double bound covers a fontList that is shorter than the definitions, or longer.
    for (size_t i = 0; i < defs.size() && i < s.fontList.size(); ++i)
        put(out, defs[i].iniKey, s.fontList[i].fontText);
}

bool readFont(Settings& s, std::string_view key, std::string_view v)
{
    const auto defs = fontDefs();
    for (size_t i = 0; i < defs.size() && i < s.fontList.size(); ++i)
        if (key == defs[i].iniKey) {
            // Nothing but the font text comes from the file; the rest of the entry is left as it
            // is.
            s.fontList[i].fontText = v;
            return true;
        }
    return false;
}

void writeColor(std::string& out, Settings& s)
{
    for (const ColorKey& c : colorKeys())
        put(out, c.key, s.colorSettings.*c.member);
}

bool readColor(Settings& s, std::string_view key, std::string_view v)
{
    // find gives the address of the colour's own string, or null for an unknown key. The value is
    // stored as it stands, without a check that it is a colour.
    if (std::string* c = s.colorSettings.find(key)) {
        *c = v;
        return true;
    }
    return false;
}

void writeShortkeys(std::string& out, Settings& s)
{
    const auto defs = shortKeyDefs();
    // Shortcuts are stored as text such as "C+++F5" rather than as key codes, so the file does not
    // depend on the numeric codes. parseShortcutText is the way back.
    for (size_t i = 0; i < defs.size() && i < s.shortKeyList.size(); ++i)
        put(out, defs[i].name, formatShortcutText(s.shortKeyList[i].keyValue));
}

bool readShortkeys(Settings& s, std::string_view key, std::string_view v)
{
    const auto defs = shortKeyDefs();
    for (size_t i = 0; i < defs.size() && i < s.shortKeyList.size(); ++i)
        if (key == defs[i].name) {
            // This may throw, for "Fx" as the key for instance. It runs before the entry is
            // touched, so the old shortcut stays, but the rest of the settings file is then not
            // read.
            const int32_t value = parseShortcutText(v);
            // The whole entry is rebuilt: name and title come from the definition and the caption
            // table, and the key value alone comes from the file.
            s.shortKeyList[i] = ShortKey{defs[i].name, caption(defs[i].captionKey), value};
            return true;
        }
    return false;
}

void writeBuildtools(std::string& out, Settings& s)
{
    putScalars(out, "[buildtools]", s);
}

bool readBuildtools(Settings& s, std::string_view key, std::string_view v)
{
    return readScalar("[buildtools]", s, key, v);
}

void writeParser(std::string& out, Settings& s)
{
    putScalars(out, "[parser]", s);
}

bool readParser(Settings& s, std::string_view key, std::string_view v)
{
    return readScalar("[parser]", s, key, v);
}

// All entries share the key "name", so the order of the lines is the order of the list.
void putList(std::string& out, const std::vector<std::string>& list)
{
    for (const std::string& e : list)
        put(out, "name", e); // an entry holding a line break is left out
}

bool readList(std::vector<std::string>& list, std::string_view key, std::string_view v)
{
    if (key != "name") return false;
    // Entries are appended without a look for duplicates. Reading a file twice without resetting
    // the settings in between therefore doubles the lists.
    list.emplace_back(v);
    return true;
}

void writeManual(std::string& out, Settings& s)
{
    putScalars(out, "[manual]", s);
    putList(out, s.manualList);
}

bool readManual(Settings& s, std::string_view key, std::string_view v)
{
    // The scalar keys are tried first and the list second. A scalar key called "name" in [manual]
    // would keep every entry from reaching manualList.
    return readScalar("[manual]", s, key, v) || readList(s.manualList, key, v);
}

// The list is a template argument, so that each instance is a plain function with the signature
// that the Section table stores. A new list section needs just a row there.
template <std::vector<std::string> Settings::*List> void writeList(std::string& out, Settings& s)
{
    putList(out, s.*List);
}

template <std::vector<std::string> Settings::*List>
bool readListSection(Settings& s, std::string_view key, std::string_view v)
{
    return readList(s.*List, key, v);
}

void writeCustomOptions(std::string& out, Settings& s)
{
    put(out, "current", s.currentCustomCompilerOption);
    put(out, "none", s.noCustomOptionTitle);
    putList(out, s.customCompilerOptions);
}

bool readCustomOptions(Settings& s, std::string_view key, std::string_view v)
{
    // The keys "current" and "none" differ from "name", so these two texts can share the section
    // with the list of options.
    if (key == "current") {
        s.currentCustomCompilerOption = v;
        return true;
    }
    if (key == "none") {
        s.noCustomOptionTitle = v;
        return true;
    }
    return readList(s.customCompilerOptions, key, v);
}

void writeOpacity(std::string& out, Settings& s)
{
    putScalars(out, "[opacity]", s);
}

bool readOpacity(Settings& s, std::string_view key, std::string_view v)
{
    return readScalar("[opacity]", s, key, v);
}

// One row of the settings file. The name includes its brackets, as it is compared with the head
// that parseIniLine returns and written out unchanged. write appends key lines only;
// saveEditorSettings puts the head before them.
struct Section
{
    std::string_view name;
    void (*write)(std::string&, Settings&);
    bool (*read)(Settings&, std::string_view key, std::string_view value); // false: dropped
};

// In the order they are written.
const Section kSections[] = {
    {"[editor]", writeEditor, readEditor},
    {"[toggle]", writeToggle, readToggle},
    {"[size]", writeSize, readSize},
    {"[font]", writeFont, readFont},
    {"[color]", writeColor, readColor},
    {"[shortkeys]", writeShortkeys, readShortkeys},
    {"[buildtools]", writeBuildtools, readBuildtools},
    {"[parser]", writeParser, readParser},
    {"[manual]", writeManual, readManual},
    {"[recentFiles]", writeList<&Settings::recentFiles>, readListSection<&Settings::recentFiles>},
    {"[recentProjects]", writeList<&Settings::recentProjects>,
     readListSection<&Settings::recentProjects>},
    {"[recentOptions]", writeList<&Settings::recentOptions>,
     readListSection<&Settings::recentOptions>},
    {"[recentArgs]", writeList<&Settings::recentArgs>, readListSection<&Settings::recentArgs>},
    {"[recentCompilers]", writeList<&Settings::recentCompilers>,
     readListSection<&Settings::recentCompilers>},
    {"[customCompilerOptions]", writeCustomOptions, readCustomOptions},
    {"[prevPrjs]", writeList<&Settings::prevProjects>, readListSection<&Settings::prevProjects>},
    {"[prevDocs]", writeList<&Settings::prevDocuments>, readListSection<&Settings::prevDocuments>},
    {"[opacity]", writeOpacity, readOpacity},
};

// The match is exact, including case and brackets. Null stands for an unknown section, whose lines
// the caller then passes over.
const Section* findSection(std::string_view name)
{
    for (const Section& s : kSections)
        if (s.name == name) return &s;
    return nullptr;
}

// The newest entries of a list, as many as are shown: recentFiles and
// recentProjects are oldest first, the dialog histories newest first.
void trimRecentLists(Settings& s)
{
    // Cuts from the front: with ten recent files and a limit of eight, the first two go. keepFirst
    // cuts from the back, because its lists have the newest entry at the start.
    auto keepLast = [](std::vector<std::string>& list, size_t n) {
        if (list.size() > n) list.erase(list.begin(), list.end() - static_cast<ptrdiff_t>(n));
    };
    auto keepFirst = [](std::vector<std::string>& list, size_t n) {
        if (list.size() > n) list.resize(n);
    };
    keepLast(s.recentFiles, 8);
    keepLast(s.recentProjects, 8);
    keepFirst(s.recentOptions, 15);
    keepFirst(s.recentArgs, 15);
    keepFirst(s.recentCompilers, 8);
}

// When a reading stopped early, the file as read is kept beside it before the
// first write of the run replaces it (GUI thread only).
std::optional<std::string> pendingBackup; // the file's bytes
// A file that could not be read at all is moved aside as it is instead.
bool pendingMoveAside = false;

} // namespace

// ---------------------------------------------------------------------------

std::string editorSettingsPath()
{
    return programDir + "/settings/editorSettings.ini";
}

std::string docStatusPath()
{
    return programDir + "/settings/docStatus.ini";
}

// An empty function switches the refresh off again, as refreshSizeFromWindow returns early without
// a source.
void setLiveWindowSource(std::function<LiveWindow()> source)
{
    liveWindowSource() = std::move(source);
}

// Reads a text of exactly four parts: Ctrl, Shift, Alt and the key, where an absent modifier
// leaves its part empty. "C+++F5" splits into "C", "", "" and "F5", giving the Ctrl bit and F5.
// Any other number of parts means no shortcut, 0. A key that is not known gives the modifiers
// alone, except for F followed by something that is no number, which throws.
int32_t parseShortcutText(std::string_view text)
{
    const auto parts = splitAll(text, '+');
    if (parts.size() != 4) return 0;
    int32_t value = 0;
    if (parts[0] == "C") value |= kShortcutCtrl;
    if (parts[1] == "S") value |= kShortcutShift;
    if (parts[2] == "A") value |= kShortcutAlt;
    const std::string_view key = parts[3];
    if (key.empty()) return value;
    // The letter F on its own is caught here; the function keys below need at least two
    // characters. Lower-case letters and digits fall through to the modifiers alone.
    if (key.size() == 1 && key[0] >= 'A' && key[0] <= 'Z') return value | key[0];
    if (key == "TAB") return value | iup::K_TAB;
    if (key.size() >= 2 && key[0] == 'F') {
        std::string_view digits = key.substr(1);
        // The sign is dropped for the digit check only. toInt below sees it again, so "F-3" is a
        // number outside 1 to 12 and adds no key, rather than ending the reading.
        if (digits.starts_with('+') || digits.starts_with('-')) digits.remove_prefix(1);
        if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
            throw SettingsReadError("the shortcut key \"" + std::string(key) +
                                    "\" is not F and a number");
        // Past F12 (also a number too long for 32 bits) adds no key.
        const auto n = toInt(key.substr(1));
        // The codes from F1 to F12 are taken to be consecutive: for F5 the sum is K_F1 - 1 + 5,
        // which is K_F1 + 4. formatShortcutText makes the same assumption.
        if (n && *n >= 1 && *n <= 12) return value | (iup::K_F1 - 1 + *n);
        return value;
    }
    return value;
}

// The inverse of parseShortcutText. There are always three plus signs, whether or not a modifier
// is set, so the text splits into four parts again; a value of 0 gives "+++", which reads back as
// 0.
std::string formatShortcutText(int32_t keyValue)
{
    std::string s;
    s += keyValue & kShortcutCtrl ? "C+" : "+";
    s += keyValue & kShortcutShift ? "S+" : "+";
    s += keyValue & kShortcutAlt ? "A+" : "+";
    // The key code is in the low 16 bits. A key other than TAB, A to Z and F1 to F12 is not
    // written, so just its modifiers survive a save and a reading.
    const int32_t k = keyValue & 0xFFFF;
    if (k == iup::K_TAB)
        s += "TAB";
    else if (k >= 'A' && k <= 'Z')
        s += static_cast<char>(k);
    else if (k >= iup::K_F1 && k <= iup::K_F12) {
        s += 'F';
        s += std::to_string(k - iup::K_F1 + 1);
    }
    return s;
}

// Applies each caption as its line is read and returns one message for each value over the limit.
// Captions that the text does not mention, or gives no value for, keep what they had. The caller
// decides how to show the messages.
std::vector<std::string> readLanguageText(std::string_view text)
{
    std::vector<std::string> refused;
    std::string key, value;
    size_t lineNo = 0;
    for (std::string_view raw : splitLines(text)) {
        ++lineNo;
        const std::string_view line = strip(raw);
        if (line.empty() || line.starts_with('\'')) continue;
        // parseIniLine gives 2 for a line with a key and a value. Section heads and stray text are
        // passed over, so sections have no meaning in a language file.
        if (parseIniLine(line, key, value) != 2 || key.empty() || value.empty()) continue;
        if (value.size() > kMaxIniValue)
            refused.push_back(oversizedValueText(lineNo, key, value.size()));
        else
            setCaption(key, value);
    }
    return refused;
}

// Takes the name from the global settings, not from the Settings given to readEditor. This works
// there because readEditorSettingsText passes that same global object and the name is stored
// before the call. False means that there was no file or no text; refused captions still give
// true.
bool loadLanguageFile()
{
    const std::string path = programDir + "/settings/language/" + settings.languageName + ".lng";
    if (!platform::isRegularFile(path)) return false;
    EncodingKind kind = encoding::Default;
    bool bom = false;
    const auto text = readFile(path, kind, bom);
    if (!text) return false;
    const auto refused = readLanguageText(*text);
    if (!refused.empty()) {
        std::string message = "loadLanguageFile: " + path + "\n";
        for (const std::string& r : refused)
            message += r + "\n";
        errorBox(message + "The rest of the file was read.");
    }
    return true;
}

namespace {

// Text settings that the editors take as numbers.
bool isNumberKey(std::string_view key)
{
    // These settings are kept as strings, so readScalar would store any text for them. The key
    // alone is compared, whatever section it stands in.
    for (std::string_view k :
         {"TabWidth", "ColumnEdge", "ControlCharSymbol", "selAlpha", "currentwordAlpha",
          "dwelldelay", "EXTRAASCENT", "EXTRADESCENT", "autocompletedlg"})
        if (key == k) return true;
    return false;
}

} // namespace

// Applies the text to the global settings line by line, with two degrees of trouble. A refused
// value costs its own line and is listed in refused; an exception stops the reading and fills
// failure and failedLine, with the earlier lines still applied. Lists are added to, so the caller
// resets the settings first if it wants exactly what the file holds.
SettingsReading readEditorSettingsText(std::string_view text)
{
    SettingsReading r;
    size_t lineNo = 0;
    try {
        const Section* current = nullptr;
        bool sawSection = false;
        std::string key, value;
        for (std::string_view raw : splitLines(text)) {
            ++lineNo;
            const std::string_view line = strip(raw);
            // A line of one byte is skipped together with blank lines and comments, so it cannot
            // end the current section as other stray text does.
            if (line.empty() || line.starts_with('\'') || line.size() == 1) continue;
            // As used here, 0 is a line with nothing to take, 1 a section head or stray text, and
            // the remaining case a line with key and value.
            const int kindOfLine = parseIniLine(line, key, value);
            if (kindOfLine == 0) continue;
            if (kindOfLine == 1) {
                // A section head selects its section (unknown ones select none);
                // any other text selects no section.
                current = key.empty() ? nullptr : findSection(key);
                // Once set, this stays set: one known section anywhere is enough for the text to
                // count as a settings file.
                sawSection |= current != nullptr;
                continue;
            }
            bool isKeyword = false;
            for (auto k : kKeywordKeys)
                isKeyword |= key == k;
            // An empty value leaves the setting as it is. Keyword lists are the exception, since
            // an emptied list is a valid choice.
            if (value.empty() && !isKeyword) continue;
            // This test precedes the checks of the value, so lines in sections that are not ours
            // raise no messages, however long they are.
            if (!current) continue;
            if (value.size() > kMaxIniValue) {
                r.refused.push_back(oversizedValueText(lineNo, key, value.size()));
                continue;
            }
            if (isNumberKey(key) && !toInt(value)) {
                // Refused here, in the one box of the reading, rather than by
                // every editor that would use it.
                r.refused.push_back("line " + std::to_string(lineNo) + ": " + key + " = \"" +
                                    value.substr(0, 64) + (value.size() > 64 ? "..." : "") +
                                    "\" is not a number; the built-in value is used.");
                continue;
            }
            // Stored before the reader runs, so that the message can quote the line if the reader
            // throws. It is cut to 200 bytes to keep the box readable.
            r.lineText = line.substr(0, 200);
            // The result is ignored: a key that its section does not know is dropped without a
            // message, and the next save will not write it.
            current->read(settings, key, value);
        }
        // Text without one section of ours (a file in an encoding that was
        // not recognised) was not read: defaults must not replace it.
        if (!sawSection && !strip(text).empty()) {
            // No single line is at fault, and 0 makes loadEditorSettings leave the line out of its
            // message. nothingRead makes it name the path instead. The exception goes to the
            // handler just below.
            lineNo = 0;
            r.nothingRead = true;
            throw std::runtime_error("no settings could be read");
        }
    } catch (const std::exception& e) {
        r.failure = e.what();
        r.failedLine = lineNo;
    }
    // Runs after a failure too, as the lists may already have grown past their limits by then.
    trimRecentLists(settings);
    return r;
}

void loadEditorSettings()
{
    const std::string path = editorSettingsPath();
    // Both marks belong to the latest load. Without this, a good reload after a bad one would
    // still replace the .bak file at the next save.
    pendingBackup.reset();
    pendingMoveAside = false;
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        errorBox("editorSettings.ini isn't existed!\n" + path);
        return;
    }
    // Declared outside the try block, because the decoded text serves as the backup if the raw
    // bytes cannot be read a second time.
    std::optional<std::string> text;
    SettingsReading r;
    try {
        EncodingKind kind = encoding::Default;
        bool bom = false;
        text = readFile(path, kind, bom);
        if (!text) return; // readFile showed its box
        r = readEditorSettingsText(*text);
    } catch (const std::exception& e) {
        r.failure = e.what();
    }
    // Refused values need the backup as well: the next save writes the value in use, and the
    // refused text would be gone.
    if (!r.failure && r.refused.empty()) return;
    // The lines before a failure stay applied; the rest of the file is not
    // read. Keep the file as read, so that the next write cannot lose what
    // was not applied.
    try {
        // The file is read again as raw bytes, so that the backup keeps the original encoding. The
        // text in hand is already decoded and is used only if this fails.
        pendingBackup = platform::readRegularFile(path);
    } catch (...) {
        if (text) pendingBackup = *text;
    }
    // From here exactly one of the two holds: either there is content to write to the .bak file,
    // or the file itself has to be moved there.
    pendingMoveAside = !pendingBackup;
    std::string message = "loadEditorSettings: ";
    for (const std::string& refused : r.refused)
        message += refused + "\n";
    if (r.failure) {
        message += *r.failure;
        if (r.nothingRead) message += " from " + path;
        if (r.failedLine)
            message += "\nline " + std::to_string(r.failedLine) + ": " + r.lineText +
                       "\nThe rest of the file was not read.";
    } else {
        message += "The rest of the file was read.";
    }
    if (pendingBackup)
        message += "\nBefore the settings are saved again, the file as read is kept as "
                   "editorSettings.ini.bak.";
    else if (pendingMoveAside)
        message += "\nBefore the settings are saved again, the file is moved, unchanged, "
                   "to editorSettings.ini.bak.";
    errorBox(message);
}

void saveEditorSettings()
{
    try {
        const std::string path = editorSettingsPath();
        // The whole text is built before a file is touched, so an exception from a section's
        // writer leaves both the settings file and the .bak file as they were.
        std::string text;
        for (const Section& s : kSections) {
            text += s.name;
            text += '\n';
            s.write(text, settings);
        }
        if (pendingBackup) {
            // The backup comes before the new settings. If it cannot be written, the exception
            // skips writeFile, the old file stays, and pendingBackup is still set, so the next
            // save tries again. It is cleared after success only.
            platform::writeFileAtomic(path + ".bak", *pendingBackup);
            pendingBackup.reset();
        }
        if (pendingMoveAside) {
            // A file that no longer exists leaves nothing to keep, so ENOENT is no error. Any
            // other error stops the save before the file is replaced, and the mark stays set for
            // the next attempt.
            if (::rename(path.c_str(), (path + ".bak").c_str()) != 0 && errno != ENOENT)
                throw std::system_error(errno, std::generic_category(),
                                        "cannot keep " + path + " as editorSettings.ini.bak");
            pendingMoveAside = false;
        }
        writeFile(path, text, encoding::UTF8, true);
    } catch (const std::exception& e) {
        messageBox("Save editorSettings.ini Error!", e.what());
    }
}

// readDocStatusText puts every key through this, so a look-up in documentViewStates has to do the
// same, or another spelling of the same path would not find its entry.
std::string documentStateKey(std::string_view fullPath)
{
    return normalizeSlashPath(fullPath);
}

// Each line after the head has the form path=(caret)fold,fold, and "/src/a.d=(120)4,17," gives the
// list 120, 4, 17, caret first. Without the right head nothing is read. Entries are added to
// documentViewStates, whose lists grow if a key is there already, so an empty table is needed to
// get just what the file holds.
void readDocStatusText(std::string_view data)
{
    const auto lines = splitLines(data);
    if (lines.empty() || strip(lines[0]) != "[kestruneDocStatus]") return;
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::string_view line = strip(lines[i]);
        // The line is split at its first "=", which is why saveDocStatus leaves out paths that
        // contain one.
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        const std::string_view rest = line.substr(eq + 1);
        // Longer than any path or than the writer writes: skipped like the
        // file's other bad lines.
        if (eq > kMaxIniValue || rest.size() > kMaxIniValue) continue;
        const size_t close = rest.find(')');
        if (close == std::string_view::npos) continue;
        // The caret runs from after the "(" up to the ")".
        const std::string_view caret = close >= 1 ? rest.substr(1, close - 1) : std::string_view();
        // For "(120)4,17," the ")" is at 4, and three characters from position 1 give "120". The
        // first character is skipped without a look at what it is.
        const auto caretValue = toInt(caret);
        if (!caretValue) return; // a bad number ends the reading silently
        // The entry is created after the caret has been accepted, so a line with a bad caret
        // leaves no empty list behind.
        auto& list = documentViewStates[documentStateKey(line.substr(0, eq))];
        list.push_back(*caretValue);
        for (std::string_view foldText : splitAll(rest.substr(close + 1), ',')) {
            // The writer puts a comma after each fold, so the last part is normally empty.
            if (foldText.empty()) continue;
            const auto n = toInt(foldText);
            // A bad fold number ends the reading like a bad caret does; the caret and the folds
            // before it stay in the list.
            if (!n) return;
            list.push_back(*n);
        }
    }
}

void loadDocStatus()
{
    std::string data;
    try {
        if (!platform::isRegularFile(docStatusPath())) return;
        // The bytes are parsed without a decoding step, so the file has to be UTF-8 without a byte
        // order mark: with one, the first line would not equal the head that the reader asks for.
        data = platform::readRegularFile(docStatusPath());
    } catch (...) {
        platform::logCaught("loadDocStatus");
        return;
    }
    readDocStatusText(data);
}

// Writes the form that readDocStatusText reads, one line for each document. An empty list becomes
// the key and "=" alone; with no ")" in it, the reader skips that line.
void saveDocStatus()
{
    std::string text = "[kestruneDocStatus]\n";
    for (const auto& [key, list] : documentViewStates) {
        // Such a key could not be read back, and would stop the reading of
        // every entry after it; one that begins with white space (a relative
        // key whose first folder ".." took away) would come back stripped.
        if (key.find('=') != std::string::npos || holdsLineBreak(key) ||
            (!key.empty() && spaceAt(key, 0)))
            continue;
        text += key;
        text += '=';
        // Fold lines past what a value may hold are left out: the reader
        // would refuse the whole entry, caret included.
        const size_t valueStart = text.size();
        for (size_t i = 0; i < list.size(); ++i) {
            std::string piece =
                i == 0 ? '(' + std::to_string(list[0]) + ')' : std::to_string(list[i]) + ',';
            // The length is checked before a piece is added, and pieces are added whole, so the
            // value stays within the limit and no number is cut in the middle.
            if (text.size() - valueStart + piece.size() > kMaxIniValue) break;
            text += piece;
        }
        text += '\n';
    }
    try {
        writeFile(docStatusPath(), text, encoding::UTF8, false);
    } catch (...) {
        // The exit goes on, the previous file stays.
        platform::logCaught("saveDocStatus");
    }
}

// ---------------------------------------------------------------------------
// Colour templates

#include "dialogs/baseDlg.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace {

// Ties each key of a template file to the dialog control that shows it. Rows marked true are alpha
// values, saved from VALUE and loaded through SPINVALUE; the others are colours in FGCOLOR. The
// fourth text equals the key except in the two messageIndicator rows. The size has to follow the
// table: with fewer rows than stated it would still compile and end in blank entries.
constexpr std::array<ColorTemplateKey, 65> kColorTemplateKeys = {{
    {"caretLine", "Color-btnCaretLine", false, "caretLine"},
    {"cursor", "Color-btnCursor", false, "cursor"},
    {"fold", "Color-btnFoldingColor", false, "fold"},
    {"selAlpha", "Color-textSelAlpha", true, "selAlpha"},
    {"prjTitle", "Color-btnPrjTitle", false, "prjTitle"},
    {"prjSourceType", "Color-btnSourceTypeFolder", false, "prjSourceType"},
    {"dlgFore", "Color-btnDlg_FG", false, "dlgFore"},
    {"dlgBack", "Color-btnDlg_BG", false, "dlgBack"},
    {"txtFore", "Color-btnTxt_FG", false, "txtFore"},
    {"txtBack", "Color-btnTxt_BG", false, "txtBack"},
    {"projectFore", "Color-btnPrj_FG", false, "projectFore"},
    {"projectBack", "Color-btnPrj_BG", false, "projectBack"},
    {"outlineFore", "Color-btnOutline_FG", false, "outlineFore"},
    {"outlineBack", "Color-btnOutline_BG", false, "outlineBack"},
    {"outputFore", "Color-btnOutput_FG", false, "outputFore"},
    {"outputBack", "Color-btnOutput_BG", false, "outputBack"},
    {"searchFore", "Color-btnSearch_FG", false, "searchFore"},
    {"searchBack", "Color-btnSearch_BG", false, "searchBack"},
    {"selectionFore", "Color-btnSelectFore", false, "selectionFore"},
    {"selectionBack", "Color-btnSelectBack", false, "selectionBack"},
    {"linenumFore", "Color-btnLinenumFore", false, "linenumFore"},
    {"linenumBack", "Color-btnLinenumBack", false, "linenumBack"},
    {"currentword", "Color-btnIndicator", false, "currentword"},
    {"currentwordAlpha", "Color-textIndicatorAlpha", true, "currentwordAlpha"},
    {"messageIndicator", "Color-btnMessageIndicator", false, "searchIndicator"},
    {"messageIndicatorAlpha", "Color-textMessageIndicatorAlpha", true, "searchIndicatorAlpha"},
    {"braceFore", "Color-btnBrace_FG", false, "braceFore"},
    {"braceBack", "Color-btnBrace_BG", false, "braceBack"},
    {"errorFore", "Color-btnError_FG", false, "errorFore"},
    {"errorBack", "Color-btnError_BG", false, "errorBack"},
    {"warningFore", "Color-btnWarning_FG", false, "warningFore"},
    {"warningBack", "Color-btnWarning_BG", false, "warningBack"},
    {"prjViewHLT", "Color-btnLeftViewHLT", false, "prjViewHLT"},
    {"showtypeFore", "Color-btnShowType_FG", false, "showtypeFore"},
    {"showtypeBack", "Color-btnShowType_BG", false, "showtypeBack"},
    {"showtypeHLT", "Color-btnShowTypeHLT", false, "showtypeHLT"},
    {"calltipFore", "Color-btnCallTip_FG", false, "calltipFore"},
    {"calltipBack", "Color-btnCallTip_BG", false, "calltipBack"},
    {"calltipHLT", "Color-btnCallTipHLT", false, "calltipHLT"},
    {"autoCompleteFore", "Color-btnAutoComplete_FG", false, "autoCompleteFore"},
    {"autoCompleteBack", "Color-btnAutoComplete_BG", false, "autoCompleteBack"},
    {"autoCompleteHLTFore", "Color-btnAutoCompleteHLT_FG", false, "autoCompleteHLTFore"},
    {"autoCompleteHLTBack", "Color-btnAutoCompleteHLT_BG", false, "autoCompleteHLTBack"},
    {"scintillaFore", "Color-btn_Scintilla_FG", false, "scintillaFore"},
    {"scintillaBack", "Color-btn_Scintilla_BG", false, "scintillaBack"},
    {"SCE_B_COMMENT_Fore", "Color-btnSCE_B_COMMENT_FG", false, "SCE_B_COMMENT_Fore"},
    {"SCE_B_COMMENT_Back", "Color-btnSCE_B_COMMENT_BG", false, "SCE_B_COMMENT_Back"},
    {"SCE_B_NUMBER_Fore", "Color-btnSCE_B_NUMBER_FG", false, "SCE_B_NUMBER_Fore"},
    {"SCE_B_NUMBER_Back", "Color-btnSCE_B_NUMBER_BG", false, "SCE_B_NUMBER_Back"},
    {"SCE_B_STRING_Fore", "Color-btnSCE_B_STRING_FG", false, "SCE_B_STRING_Fore"},
    {"SCE_B_STRING_Back", "Color-btnSCE_B_STRING_BG", false, "SCE_B_STRING_Back"},
    {"SCE_B_PREPROCESSOR_Fore", "Color-btnSCE_B_PREPROCESSOR_FG", false, "SCE_B_PREPROCESSOR_Fore"},
    {"SCE_B_PREPROCESSOR_Back", "Color-btnSCE_B_PREPROCESSOR_BG", false, "SCE_B_PREPROCESSOR_Back"},
    {"SCE_B_OPERATOR_Fore", "Color-btnSCE_B_OPERATOR_FG", false, "SCE_B_OPERATOR_Fore"},
    {"SCE_B_OPERATOR_Back", "Color-btnSCE_B_OPERATOR_BG", false, "SCE_B_OPERATOR_Back"},
    {"SCE_B_IDENTIFIER_Fore", "Color-btnSCE_B_IDENTIFIER_FG", false, "SCE_B_IDENTIFIER_Fore"},
    {"SCE_B_IDENTIFIER_Back", "Color-btnSCE_B_IDENTIFIER_BG", false, "SCE_B_IDENTIFIER_Back"},
    {"SCE_B_COMMENTBLOCK_Fore", "Color-btnSCE_B_COMMENTBLOCK_FG", false, "SCE_B_COMMENTBLOCK_Fore"},
    {"SCE_B_COMMENTBLOCK_Back", "Color-btnSCE_B_COMMENTBLOCK_BG", false, "SCE_B_COMMENTBLOCK_Back"},
    {"keyword0", "Color-btnKeyWord0Color", false, "keyword0"},
    {"keyword1", "Color-btnKeyWord1Color", false, "keyword1"},
    {"keyword2", "Color-btnKeyWord2Color", false, "keyword2"},
    {"keyword3", "Color-btnKeyWord3Color", false, "keyword3"},
    {"keyword4", "Color-btnKeyWord4Color", false, "keyword4"},
    {"keyword5", "Color-btnKeyWord5Color", false, "keyword5"},
}};

// Null for an unknown key makes the loader pass over the line, so a template with additional keys
// still loads.
const ColorTemplateKey* findTemplateKey(std::string_view key)
{
    for (const ColorTemplateKey& k : kColorTemplateKeys)
        if (key == k.key) return &k;
    return nullptr;
}

// The icon radio toggles and the IconInvert value each stands for.
constexpr std::array<std::pair<const char*, const char*>, 3> kIconToggles = {{
    {"Color-toggleIcon", "OFF"},
    {"Color-toggleIconInvert", "ON"},
    {"Color-toggleIconInvertAll", "ALL"},
}};

// The toolkit dialog of the preferences, when there is one.
bool preferencePage(iup::Ihandle*& dialog)
{
    // Either the hook or the dialog behind it may be missing. The handle is set only when true is
    // returned.
    CBaseDialog* base = preferenceDialogHook ? preferenceDialogHook() : nullptr;
    if (!base) return false;
    dialog = base->getIhandle();
    return true;
}

// The name goes into the path unchecked, so callers test it with isColorTemplateName first; a "/"
// in it would lead to another folder.
std::string colorTemplatePath(const std::string& name)
{
    return colorTemplateFolder() + "/" + name + ".ini";
}

std::string badNameText(const std::string& name)
{
    return "The color template name \"" + name + "\" cannot be a file name.";
}

} // namespace

std::span<const ColorTemplateKey> colorTemplateKeys()
{
    return kColorTemplateKeys;
}

std::string colorTemplateFolder()
{
    return programDir + "/settings/colorTemplates";
}

// Refuses names that would leave the template folder or hold control characters. Two dots in a row
// are refused anywhere, so "a..b" is no valid name either, while "a.b" is.
bool isColorTemplateName(std::string_view name)
{
    if (name.empty() || name.find("..") != std::string_view::npos) return false;
    return std::none_of(name.begin(), name.end(), [](char ch) {
        // Bytes of non-ASCII characters are 0x80 and above. As a signed char they would be
        // negative and fall under the test for less than 0x20, which would refuse every accented
        // name.
        const auto c = static_cast<unsigned char>(ch);
        return c == '/' || c < 0x20 || c == 0x7F;
    });
}

std::vector<std::string> listColorTemplates()
{
    std::vector<std::string> names;
    std::error_code ec;
    // Errors go to ec instead of being thrown: a missing folder gives an empty list, and an error
    // on the way ends the loop with the names found so far.
    for (std::filesystem::directory_iterator it(colorTemplateFolder(), ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string file = it->path().filename().string();
        // Only what loading finds again: the extension as it is written.
        if (file.size() <= 4 || !file.ends_with(".ini")) continue;
        if (!platform::isRegularFile(it->path().string())) continue;
        names.push_back(file.substr(0, file.size() - 4));
    }
    auto lower = [](std::string s) {
        for (char& c : s)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    std::sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
        const std::string la = lower(a), lb = lower(b);
        // Names that differ in case alone, such as "Dark" and "dark", are equal once lowered;
        // comparing the original bytes then gives them a fixed order, with "Dark" first.
        return la != lb ? la < lb : a < b;
    });
    return names;
}

// Without an open preferences dialog there are no controls to take the colours from, so this
// returns false without a box.
bool saveColorTemplateINI(const std::string& name)
{
    iup::Ihandle* dialog = nullptr;
    return preferencePage(dialog) && saveColorTemplateINI(dialog, name);
}

bool loadColorTemplateINI(const std::string& name)
{
    iup::Ihandle* dialog = nullptr;
    return preferencePage(dialog) && loadColorTemplateINI(dialog, name);
}

// Saves what the dialog's controls show at this moment, not what the settings hold. Failures
// inside the try block, a bad name included, are thrown and end in one box and false; a null
// dialog gives false without a box.
bool saveColorTemplateINI(iup::Ihandle* dialog, const std::string& name)
{
    if (!dialog) return false;
    try {
        if (!isColorTemplateName(name)) throw std::runtime_error(badNameText(name));
        // One level only: without settings/ the save fails.
        std::filesystem::create_directory(colorTemplateFolder());

        std::string text = "[color]\n";
        for (const ColorTemplateKey& k : kColorTemplateKeys) {
            iup::Ihandle* control = iup::GetDialogChild(dialog, k.control);
            text += k.key;
            text += '=';
            // If the control has no value, the line ends after "=", and loading skips it, leaving
            // the control as it is.
            text += iup::GetAttribute(control, k.alpha ? "VALUE" : "FGCOLOR");
            text += '\n';
        }
        text += "[toggle]\n";
        for (const auto& [toggle, value] : kIconToggles) {
            // The first toggle that is on decides, and the loop ends there. If none is on, no
            // IconInvert line is written, and loading leaves the toggles alone.
            if (isOn(iup::GetAttribute(iup::GetDialogChild(dialog, toggle), "VALUE"))) {
                text += "IconInvert=";
                text += value;
                text += '\n';
                break;
            }
        }
        text += "DarkMode=";
        text += iup::GetAttribute(iup::GetDialogChild(dialog, "Color-toggleDarkMode"), "VALUE");
        text += '\n';

        // The failure is thrown so that it reaches the same handler and box as the other errors.
        if (!writeFile(colorTemplatePath(name), text, encoding::UTF8, true))
            throw std::runtime_error("Save File Error");
        return true;
    } catch (const std::exception& e) {
        errorBox(e.what());
        return false;
    }
}

// Puts the template's values into the dialog's controls; the settings themselves are not changed
// here. Lines with unknown keys, unknown sections or empty values are passed over, so a partial
// template changes just the controls that it names.
bool loadColorTemplateINI(iup::Ihandle* dialog, const std::string& name)
{
    if (!isColorTemplateName(name)) {
        errorBox(badNameText(name));
        return false;
    }
    const std::string path = colorTemplatePath(name);
    if (!platform::isRegularFile(path)) {
        errorBox("loadColorTemplateINI() file isn't existed!");
        return false;
    }
    try {
        EncodingKind kind = encoding::Default;
        bool bom = false;
        const auto text = readFile(path, kind, bom);
        if (!text) return false;
        std::string section, key, value;
        for (std::string_view raw : splitLines(*text)) {
            const int kindOfLine = parseIniLine(strip(raw), key, value);
            if (kindOfLine == 0) continue;
            if (kindOfLine == 1) {
                // Any line that is not a key line ends the section, so the
                // keys after a stray line wait for the next section head.
                section = key;
                continue;
            }
            if (value.empty()) continue;
            if (section == "[color]") {
                if (const ColorTemplateKey* k = findTemplateKey(key))
                    iup::SetStrAttribute(iup::GetDialogChild(dialog, k->control),
                                         k->alpha ? "SPINVALUE" : "FGCOLOR", value);
            } else if (section == "[toggle]") {
                if (key == "DarkMode") {
                    iup::SetStrAttribute(iup::GetDialogChild(dialog, "Color-toggleDarkMode"),
                                         "VALUE", value);
                } else if (key == "IconInvert") {
                    // "ALL" is tested first, then whatever isOn accepts; every other value, "OFF"
                    // included, selects the plain icons.
                    const char* toggle = value == "ALL" ? "Color-toggleIconInvertAll"
                                         : isOn(value)  ? "Color-toggleIconInvert"
                                                        : "Color-toggleIcon";
                    // The toggles form a radio group, so switching one on switches the others off.
                    iup::SetAttribute(iup::GetDialogChild(dialog, toggle), "VALUE", "ON");
                }
            }
        }
    } catch (...) {
        // Controls set so far keep their values; the dialog is not refreshed.
        platform::logCaught("the colour template");
        return false;
    }
    // The controls are redrawn once, after all values are set.
    if (dialog) iup::UpdateChildren(dialog);
    return true;
}

// Unlike loading, this shows no box: a bad name, a missing file and a failed removal all just give
// false. True means that the file was really removed.
bool removeColorTemplateINI(const std::string& name)
{
    if (!isColorTemplateName(name)) return false;
    const std::string path = colorTemplatePath(name);
    if (!platform::isRegularFile(path)) return false;
    std::error_code ec;
    return std::filesystem::remove(path, ec);
}
