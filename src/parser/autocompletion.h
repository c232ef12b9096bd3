// What completion needs of the rest of the system, and its language-neutral texts.
//
// The engine links neither Qt nor the IDE core; the GUI side fills these seams:
// - at start-up: setParseTreeStore (a MapParseTreeStore over the outline's cache),
//   setObjectModuleTree, setCompletionKeywords (again whenever the keyword lists change);
// - when an editor gets the focus: lookupSettings() (import paths, showallmember, ...)
//   and setVersionIdentifiers;
// - a completion worker installs the copy of lookupSettings() taken when it was created.
// initCompletionEngine and completionFocus (completionEditor.h) do the start-up and focus parts.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ast.h"
#include "platform/guarded.h"

// ---- settings --------------------------------------------------------------------------

// The settings that lookups and completion texts read. Per thread (thread_local): the GUI
// thread keeps its own up to date, a worker installs the copy it was created with.
struct LookupSettings
{
    // The active build configuration's folders: the project's include folders followed by
    // the compiler's default import paths.
    std::vector<std::string> importPaths;
    std::string showallmember = "OFF";
    std::string enablekeywordcomplete = "ON";
    std::string showtypewithparams = "ON";
};
LookupSettings& lookupSettings();
void installLookupSettings(const LookupSettings& copy);

// Version identifiers of the active compiler options. Process-wide; written on the GUI
// thread when an editor gets the focus, read by every thread through a snapshot.
using VersionSet = std::set<std::string, std::less<>>;
void setVersionIdentifiers(VersionSet identifiers);
std::shared_ptr<const VersionSet> versionIdentifiers();
// The identifiers that are always active here (the Linux target's predefined versions).
const VersionSet& builtinVersionIdentifiers();
// Every "-version=" / "-d-version=" option of a compiler option text.
VersionSet versionIdentifiersFromOptions(std::string_view options);

// The tree of the implicit module object. Process-wide, set once at start-up; may be null.
void setObjectModuleTree(std::shared_ptr<const CASTnode> tree);
std::shared_ptr<const CASTnode> objectModuleRoot();

// The six keyword groups offered by keyword completion. Process-wide snapshot, GUI thread
// writes.
using CompletionKeywords = std::array<std::string, 6>;
void setCompletionKeywords(std::shared_ptr<const CompletionKeywords> lists);
std::shared_ptr<const CompletionKeywords> completionKeywords();

// ---- parse-tree store ------------------------------------------------------------------

// Module trees by path key. Process-wide; every operation takes the store's own lock and
// trees are handed out by shared ownership, so a reader's tree stays alive while the GUI
// thread replaces it. The GUI side may install a store over its own cache.
class ParseTreeStore
{
public:
    virtual ~ParseTreeStore();
    virtual CASTtree find(const std::string& key);
    // Stores the tree unless the key already has one; returns the tree now stored.
    virtual CASTtree addIfAbsent(const std::string& key, CASTtree tree);
    // GUI-thread writers (document actions, outline).
    virtual void replace(const std::string& key, CASTtree tree);
    virtual void remove(const std::string& key);

private:
    using Trees = std::vector<std::pair<std::string, CASTtree>>; // sorted by key
    platform::Guarded<Trees> trees_;
};
// A store over a guarded map kept elsewhere (the outline's cache), so both sides share
// one set of trees. The map must outlive the store.
class MapParseTreeStore : public ParseTreeStore
{
public:
    using Map = std::map<std::string, std::shared_ptr<CASTnode>>;
    explicit MapParseTreeStore(platform::Guarded<Map>& trees) : trees_(trees) {}
    CASTtree find(const std::string& key) override;
    CASTtree addIfAbsent(const std::string& key, CASTtree tree) override;
    void replace(const std::string& key, CASTtree tree) override;
    void remove(const std::string& key) override;

private:
    platform::Guarded<Map>& trees_;
};

// The installed store; the caller's reference keeps it alive while it is replaced.
std::shared_ptr<ParseTreeStore> parseTreeStore();
// Null restores the built-in store.
void setParseTreeStore(std::shared_ptr<ParseTreeStore> store);

// The key of a module file: absolute, "." and ".." resolved, repeated separators collapsed,
// "\" turned into "/", letter case kept (file names here are case-sensitive).
std::string modulePathKey(std::string_view path);

// ---- type texts ------------------------------------------------------------------------

// Leading "*" kept, the rest cut at the first "!", "*" or "[".
std::string getBareTypeName(std::string_view type);
// The part before the parameter list ("Foo!(int)(x)" gives "Foo!(int)").
std::string getTypeWithoutParams(std::string_view type, bool bare = false);
// The parameter list from its "(" to the end; empty when there is none.
std::string getParamsOfType(std::string_view type);
// Split at "." outside "(...)" and "[...]" groups, the groups dropped, each part bare.
std::vector<std::string> splitMemberChain(std::string_view expression);
// Every "!" and every balanced "(...)" and "[...]" group removed.
std::string stripTypeGroups(std::string_view text);
// Split at every "."; empty parts stay, an empty text gives one empty part.
std::vector<std::string> splitDottedWord(std::string_view text);
// Blanks, tabs and line ends cut from both ends.
std::string trimBlanks(std::string_view text);

// ---- list and call-tip texts -----------------------------------------------------------

// The entries of the list being built. Per thread (thread_local).
std::vector<std::string>& completeList();

inline constexpr std::string_view kArrayPropertyList =
    "dup?21^idup?21^init?21^length?21^ptr?21^reverse?21^sizeof?21^sort?21";

// The array property list for an array or string type (and empties completeList), unless
// the word part was indexed; empty otherwise.
std::string getArrayPropertyList(std::string_view typeText, bool indexed);
void addKeywordMatches(std::string_view prefix);
std::string getKeywordList(std::string_view prefix, bool clearFirst);
// The text a list entry is ordered by: its name upper-cased, then its type; not its image.
std::string listOrderKey(std::string_view entry);
// Sorts completeList (by listOrderKey, stable) and joins it into the aligned list text.
std::string buildListText();

struct ParamRange
{
    int32_t start = 0;
    int32_t end = -1; // -1: nothing to highlight
};
ParamRange getParamHighlightRange(std::string_view tip, int32_t paramNumber);

// ---- the editor as the caret readers see it --------------------------------------------

// One editor control, read on the GUI thread. Positions are byte positions as the editor
// counts them; styles are the D lexer's (1-4 comments, 10 strings).
class CaretText
{
public:
    virtual ~CaretText();
    virtual int32_t length() const = 0;
    // The byte at the position (0 outside the text).
    virtual int charAt(int32_t position) const = 0;
    virtual int styleAt(int32_t position) const = 0;
    virtual int32_t lineFromPosition(int32_t position) const = 0;
    virtual int32_t positionFromLine(int32_t line) const = 0;
    virtual int32_t caretPosition() const { return length(); }

    // The document context of a completion request.
    virtual bool isCurrentDocument() const { return true; }
    virtual bool listActive() const { return false; }
    virtual void cancelList() {}
    // The cached tree of the editor's document, or null.
    virtual CASTtree documentTree() const { return nullptr; }
};
