/*
 * Keeps the settings, version identifiers, keyword lists and module trees that completion reads,
 * and does the plain text work around them. Lookup settings and the list under construction belong
 * to one thread; the other state is process-wide, and a reader takes a shared reference that stays
 * valid while a writer installs something new. Entries are collected in completeList as name,
 * optional "#type" and "?image", then getKeywordList or buildListText joins them into one text
 * separated by "^". The type-text helpers cut names, template arguments and parameter lists apart
 * for the D lookups.
 */
#include "autocompletion.h"

#include <algorithm>
#include <filesystem>
#include <utility>

// ---- settings --------------------------------------------------------------------------

namespace {
thread_local LookupSettings threadLookupSettings; // per thread

// Process-wide: set by the GUI thread, read by any; readers keep what they took.
platform::Slot<const VersionSet> sharedVersions(std::make_shared<const VersionSet>());
// Null until setObjectModuleTree is called, so readers have to test for it.
platform::Slot<const CASTnode> sharedObjectModule;
platform::Slot<const CompletionKeywords>
    sharedKeywords(std::make_shared<const CompletionKeywords>());
platform::Slot<ParseTreeStore> installedStore;
} // namespace

LookupSettings& lookupSettings()
{
    return threadLookupSettings;
}

void installLookupSettings(const LookupSettings& copy)
{
    threadLookupSettings = copy;
}

void setVersionIdentifiers(VersionSet identifiers)
{
    sharedVersions.set(std::make_shared<const VersionSet>(std::move(identifiers)));
}

std::shared_ptr<const VersionSet> versionIdentifiers()
{
    return sharedVersions.get();
}

const VersionSet& builtinVersionIdentifiers()
{
    static const VersionSet builtin{"linux",        "Posix",          "X86_64",     "D_LP64",
                                    "LittleEndian", "CRuntime_Glibc", "D_Version2", "all"};
    return builtin;
}

VersionSet versionIdentifiersFromOptions(std::string_view options)
{
    VersionSet result;
    for (std::string_view marker : {"-version=", "-d-version="}) {
        size_t at = 0;
        while ((at = options.find(marker, at)) != std::string_view::npos) {
            // "-d-version=" also contains "-version=": only count it once.
            const bool inner =
                marker == "-version=" && at >= 2 && options.substr(at - 2, 2) == "-d";
            // Stepping past the marker also keeps the search moving. For "-version=Foo
            // -d-version=Bar" the first pass takes Foo and skips the inner match at "-d"; the
            // second pass then takes Bar.
            at += marker.size();
            const size_t end = options.find_first_of(" \t", at);
            const auto word = options.substr(at, end == std::string_view::npos ? end : end - at);
            if (!inner && !word.empty()) result.emplace(word);
        }
    }
    return result;
}

void setObjectModuleTree(std::shared_ptr<const CASTnode> tree)
{
    sharedObjectModule.set(std::move(tree));
}

std::shared_ptr<const CASTnode> objectModuleRoot()
{
    return sharedObjectModule.get();
}

void setCompletionKeywords(std::shared_ptr<const CompletionKeywords> lists)
{
    // Null is turned into six empty lists, because addKeywordMatches dereferences the snapshot
    // without a test.
    if (!lists) lists = std::make_shared<const CompletionKeywords>();
    sharedKeywords.set(std::move(lists));
}

std::shared_ptr<const CompletionKeywords> completionKeywords()
{
    return sharedKeywords.get();
}

// ---- parse-tree store ------------------------------------------------------------------

ParseTreeStore::~ParseTreeStore() = default;

namespace {
template <typename V> auto keyPosition(V& trees, const std::string& key)
{
    // Gives the entry with the key or, when there is none, the place where it has to be inserted
    // to keep the vector sorted. Callers must therefore compare the key before they use the entry.
    // A template, so that const and writable access share it.
    return std::lower_bound(
        trees.begin(), trees.end(), key,
        [](const auto& entry, const std::string& k) { return entry.first < k; });
}
} // namespace

// Replaced and removed trees are freed outside the lock.
CASTtree ParseTreeStore::find(const std::string& key)
{
    return trees_.with([&](const Trees& trees) {
        auto it = keyPosition(trees, key);
        return it != trees.end() && it->first == key ? it->second : nullptr;
    });
}

CASTtree ParseTreeStore::addIfAbsent(const std::string& key, CASTtree tree)
{
    return trees_.with([&](Trees& trees) {
        auto it = keyPosition(trees, key);
        // Two threads may parse the same file at once; the later one gets the tree stored first
        // and its own is dropped, so both go on with the same nodes.
        if (it != trees.end() && it->first == key) return it->second;
        trees.insert(it, {key, tree});
        return tree;
    });
}

void ParseTreeStore::replace(const std::string& key, CASTtree tree)
{
    CASTtree old = trees_.with([&](Trees& trees) {
        auto it = keyPosition(trees, key);
        if (it != trees.end() && it->first == key) return std::exchange(it->second, tree);
        trees.insert(it, {key, std::move(tree)});
        return CASTtree();
    });
}

void ParseTreeStore::remove(const std::string& key)
{
    CASTtree old = trees_.with([&](Trees& trees) {
        auto it = keyPosition(trees, key);
        if (it == trees.end() || it->first != key) return CASTtree();
        CASTtree gone = std::move(it->second);
        trees.erase(it);
        return gone;
    });
}

CASTtree MapParseTreeStore::find(const std::string& key)
{
    return trees_.with([&](const Map& trees) {
        const auto it = trees.find(key);
        return it == trees.end() ? nullptr : it->second;
    });
}

CASTtree MapParseTreeStore::addIfAbsent(const std::string& key, CASTtree tree)
{
    // try_emplace leaves the entry alone when the key exists, so the reference it yields is to the
    // tree that was there first.
    return trees_.with(
        [&](Map& trees) { return trees.try_emplace(key, std::move(tree)).first->second; });
}

void MapParseTreeStore::replace(const std::string& key, CASTtree tree)
{
    // A missing key is created with a null tree by the index operator, so one exchange serves both
    // the new and the replaced case.
    CASTtree old =
        trees_.with([&](Map& trees) { return std::exchange(trees[key], std::move(tree)); });
}

void MapParseTreeStore::remove(const std::string& key)
{
    // extract unhooks the map node without destroying it; the tree goes when old leaves scope.
    auto old = trees_.with([&](Map& trees) { return trees.extract(key); });
}

std::shared_ptr<ParseTreeStore> parseTreeStore()
{
    // Process-wide, guarded by its own lock.
    static const auto builtin = std::make_shared<ParseTreeStore>();
    // Read once, so that a store installed or removed meanwhile cannot change between the test and
    // the return.
    auto installed = installedStore.get();
    return installed ? installed : builtin;
}

void setParseTreeStore(std::shared_ptr<ParseTreeStore> store)
{
    installedStore.set(std::move(store));
}

std::string modulePathKey(std::string_view path)
{
    if (path.empty()) return {};
    std::string text(path);
    std::replace(text.begin(), text.end(), '\\', '/');
    std::filesystem::path p(text);
    std::error_code ec;
    // The rest works on the text alone: "/p/src/../lib//a.d" becomes "/p/lib/a.d", and symbolic
    // links are not followed. Trailing slashes are cut below, except for the root "/" itself, so
    // that a folder has one spelling.
    if (p.is_relative()) p = std::filesystem::absolute(p, ec);
    std::string result = p.lexically_normal().generic_string();
    while (result.size() > 1 && result.back() == '/')
        result.pop_back();
    return result;
}

// ---- type texts ------------------------------------------------------------------------

std::string getBareTypeName(std::string_view type)
{
    size_t stars = 0;
    while (stars < type.size() && type[stars] == '*')
        ++stars;
    // The search starts behind the leading stars, which would otherwise end the name at once:
    // "**Foo!(int)" has two stars, is cut at the "!" and gives "**Foo".
    const size_t cut = type.find_first_of("!*[", stars);
    return std::string(type.substr(0, cut));
}

namespace {
// The position of the bracket that closes the one at open (the same kind
// counted, nested), or npos.
size_t matchingClose(std::string_view text, size_t open)
{
    // open must be the position of a "(" or "["; brackets of the other kind are passed over
    // without being matched.
    const char o = text[open];
    const char c = o == '(' ? ')' : ']';
    int depth = 0;
    for (size_t i = open; i < text.size(); ++i) {
        if (text[i] == o) {
            ++depth;
        } else if (text[i] == c && --depth == 0) {
            return i;
        }
    }
    return std::string_view::npos;
}

// The "(" that opens the parameter list, or npos. Template arguments
// ("!(...)", nested ones too) come before it.
size_t paramsOpen(std::string_view type)
{
    // In "Foo!(int)(x)" the first "(" is at 4 behind a "!", its partner is at 8, and the search
    // from 9 finds the parameter list. "Foo!(int)" alone, or an unclosed argument list, gives
    // npos.
    size_t open = type.find('(');
    if (open != std::string_view::npos && open > 0 && type[open - 1] == '!') {
        const size_t close = matchingClose(type, open);
        open = close == std::string_view::npos ? close : type.find('(', close + 1);
    }
    return open;
}
} // namespace

std::string getTypeWithoutParams(std::string_view type, bool bare)
{
    const size_t open = paramsOpen(type);
    std::string result(type.substr(0, open));
    return bare ? getBareTypeName(result) : result;
}

std::string getParamsOfType(std::string_view type)
{
    const size_t open = paramsOpen(type);
    return open == std::string_view::npos ? std::string() : std::string(type.substr(open));
}

std::vector<std::string> splitMemberChain(std::string_view expression)
{
    // For "a.b(x.y)[0].c!(int)" the groups are jumped over, so the dot in "x.y" does not split,
    // and the "!" left at the end of "c!" is cut by getBareTypeName: the parts are a, b and c. An
    // empty expression gives one empty part.
    std::vector<std::string> parts;
    std::string current;
    for (size_t i = 0; i < expression.size(); ++i) {
        const char c = expression[i];
        if (c == '(' || c == '[') {
            // A group is dropped whole; an unclosed bracket alone.
            const size_t close = matchingClose(expression, i);
            if (close != std::string_view::npos) i = close;
        } else if (c == '.') {
            parts.push_back(getBareTypeName(current));
            current.clear();
        } else {
            current += c;
        }
    }
    parts.push_back(getBareTypeName(current));
    return parts;
}

std::string stripTypeGroups(std::string_view text)
{
    std::string result;
    int depth = 0;
    for (char c : text) {
        if (c == '(' || c == '[') {
            ++depth;
        } else if (c == ')' || c == ']') {
            // Both bracket kinds share one depth. A stray closing bracket is dropped without
            // taking the depth below zero, which would hide the rest of the text.
            if (depth > 0) --depth;
        } else if (depth == 0 && c != '!') {
            result += c;
        }
    }
    return result;
}

std::vector<std::string> splitDottedWord(std::string_view text)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t dot = text.find('.', start);
        parts.emplace_back(text.substr(start, dot == std::string_view::npos ? dot : dot - start));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return parts;
}

// ---- list and call-tip texts -----------------------------------------------------------

std::vector<std::string>& completeList()
{
    thread_local std::vector<std::string> entries; // per thread
    return entries;
}

std::string getArrayPropertyList(std::string_view typeText, bool indexed)
{
    if (indexed || typeText.empty()) return {};
    if (typeText.back() == ']' || typeText == "string" || typeText == "wstring" ||
        typeText == "dstring") {
        // The text returned is a finished list, so entries collected earlier must not be left to
        // be joined as well.
        completeList().clear();
        return std::string(kArrayPropertyList);
    }
    return {};
}

void addKeywordMatches(std::string_view prefix)
{
    const auto lists = completionKeywords();
    auto& entries = completeList();
    for (const std::string& list : *lists) {
        std::string_view rest(list);
        while (!rest.empty()) {
            // Words are separated by blanks; two blanks in a row give an empty word, which is
            // passed over. The prefix is compared with its letter case.
            const size_t blank = rest.find(' ');
            const auto word = rest.substr(0, blank);
            if (!word.empty() && word.starts_with(prefix))
                entries.push_back(std::string(word) + "?21");
            if (blank == std::string_view::npos) break;
            rest.remove_prefix(blank + 1);
        }
    }
}

std::string trimBlanks(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

namespace {

std::string upper(std::string_view text)
{
    std::string result(text);
    for (char& c : result)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return result;
}
} // namespace

std::string getKeywordList(std::string_view prefix, bool clearFirst)
{
    if (clearFirst) completeList().clear();
    addKeywordMatches(prefix);
    std::string text;
    const std::string* previous = nullptr;
    for (const std::string& entry : completeList()) {
        // The list is not sorted here, so just those duplicates that stand next to each other are
        // dropped.
        if (entry.empty() || (previous && *previous == entry)) continue;
        text += entry;
        text += '^';
        previous = &entry;
    }
    if (!text.empty()) text.pop_back();
    return trimBlanks(text);
}

std::string listOrderKey(std::string_view entry)
{
    // The image suffix is left out, and the name ends before anything that follows it, so
    // a name comes before the longer names it starts.
    const size_t image = entry.rfind('?');
    if (image != std::string_view::npos) entry = entry.substr(0, image);
    const size_t hash = entry.rfind('#');
    std::string key = upper(entry.substr(0, hash));
    if (hash != std::string_view::npos) {
        // The separator sorts below printable characters: "foo#int?3" gets the key "FOO", 0x01,
        // "INT" and so comes before "food?3" with the key "FOOD".
        key += '\x01';
        key += upper(entry.substr(hash + 1));
    }
    return key;
}

std::string buildListText()
{
    auto& entries = completeList();
    std::vector<std::pair<std::string, std::string>> keyed;
    keyed.reserve(entries.size());
    for (auto& entry : entries)
        keyed.emplace_back(listOrderKey(entry), entry);
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    entries.clear();
    for (auto& [key, entry] : keyed)
        entries.push_back(std::move(entry));

    // First pass: w1 is the widest name column and w2 the widest type column, image suffix
    // included. "ab#int?3" and "abcd#S?3" give w1 = 4 and w2 = 5, and the result is "ab   ::
    // int?3^abcd :: S?3".
    size_t w1 = 0, w2 = 0;
    for (const std::string& entry : entries) {
        if (entry.empty()) continue;
        const size_t h = entry.rfind('#');
        if (h == std::string::npos) {
            w1 = std::max(w1, entry.size());
        } else {
            w1 = std::max(w1, h);
            w2 = std::max(w2, entry.size() - h - 1);
        }
    }
    std::string text;
    const std::string* previous = nullptr;
    for (const std::string& entry : entries) {
        if (entry.empty() || (previous && *previous == entry)) continue;
        previous = &entry;
        const size_t h = entry.rfind('#');
        if (h == std::string::npos) {
            text += entry;
        } else {
            std::string line = entry.substr(0, h);
            line.resize(std::max(w1, line.size()), ' ');
            line += " :: ";
            std::string type = entry.substr(h + 1);
            type.resize(std::max(w2, type.size()), ' ');
            line += type;
            while (!line.empty() && line.back() == ' ')
                line.pop_back();
            text += line;
        }
        text += '^';
    }
    if (!text.empty()) text.pop_back();
    return text;
}

ParamRange getParamHighlightRange(std::string_view tip, int32_t n)
{
    // Parameters are numbered from 1 and the end is exclusive. In "void f(int a, int b)" with n =
    // 2 the comma at 12 moves start to 13, and the closing bracket at 19 ends the range: 13 to 19.
    // The first line with enough parameters wins, so a short overload is passed over.
    size_t lineStart = 0;
    while (lineStart < tip.size()) {
        size_t lineEnd = tip.find_first_of("\r\n", lineStart);
        if (lineEnd == std::string_view::npos) lineEnd = tip.size();
        const auto line = tip.substr(lineStart, lineEnd - lineStart);
        const size_t o = line.find('(');
        const size_t c = line.rfind(')');
        // A line needs a name before the "(" and something between the brackets; "f()" has nothing
        // to highlight.
        if (o != std::string_view::npos && o >= 1 && c != std::string_view::npos && c > o + 1) {
            int32_t start = static_cast<int32_t>(lineStart + o + 1);
            int depth = 0, commas = 0;
            for (size_t i = o + 1; i < c; ++i) {
                const char ch = line[i];
                if (ch == '(') {
                    ++depth;
                } else if (ch == ')') {
                    --depth;
                } else if (ch == ',' && depth == 0) {
                    ++commas;
                    if (commas == n) return {start, static_cast<int32_t>(lineStart + i)};
                    start = static_cast<int32_t>(lineStart + i + 1);
                }
            }
            if (depth == 0 && commas == n - 1) return {start, static_cast<int32_t>(lineStart + c)};
        }
        lineStart = lineEnd;
        while (lineStart < tip.size() && (tip[lineStart] == '\r' || tip[lineStart] == '\n'))
            ++lineStart;
    }
    return {};
}

CaretText::~CaretText() = default;
