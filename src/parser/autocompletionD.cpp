/*
 * Resolves a dotted D word to syntax tree nodes and turns them into list entries, call tips and
 * type descriptions. The caret readers take the word from the editor, and analyseWordChain follows
 * its parts one by one, looking outwards through enclosing scopes, inherited members and imported
 * modules. Modules are located, parsed and stored on demand. The import walk uses one process-wide
 * visited set under a recursive lock, so callers work on the copy walkImports returns. Nodes are
 * passed around as raw pointers: something, such as a LookupPins scope or the document's own tree
 * reference, has to keep their trees alive meanwhile.
 */
#include "autocompletionD.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <unordered_map>
#include <utility>

#include <cctype>
#include <optional>
#include <sys/stat.h>

#include "onOff.h"
#include "parser.h"
#include "platform/expect.h"
#include "platform/guarded.h"

namespace fs = std::filesystem;

std::string lowerAscii(std::string_view text)
{
    // Bytes outside A to Z stay as they are, so multi-byte characters survive but are compared by
    // exact bytes.
    std::string result(text);
    for (char& c : result)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return result;
}

std::string joinDottedWord(const std::vector<std::string>& parts, size_t count)
{
    std::string text;
    // A count beyond the number of parts joins what there is: a, b, c with count 2 gives "a.b",
    // with count 9 "a.b.c".
    for (size_t i = 0; i < count && i < parts.size(); ++i) {
        if (i) text += '.';
        text += parts[i];
    }
    return text;
}

std::string folderOfPath(std::string_view path)
{
    const size_t slash = path.rfind('/');
    // A name without a slash has no folder and gives an empty text, as does a file directly under
    // the root.
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash));
}

namespace {

bool startsWith(std::string_view text, std::string_view prefix, bool caseSensitive)
{
    if (caseSensitive) return text.starts_with(prefix);
    return lowerAscii(text).starts_with(lowerAscii(prefix));
}

// The name a module is shown by: a module without a module declaration is named after its
// file, as the compiler names it, where its node keeps the file's path.
std::string moduleNameOf(CNode module)
{
    if (module->name != module->type) return module->name;
    return fs::path(module->type).stem().string();
}

bool nameMatches(std::string_view name, std::string_view word, bool exact, bool caseSensitive)
{
    // In prefix mode an empty word matches every name, which is how a list opens before a letter
    // is typed.
    if (exact) return caseSensitive ? name == word : lowerAscii(name) == lowerAscii(word);
    return startsWith(name, word, caseSensitive);
}

// ---- the import walk's shared state ----------------------------------------------------

// Process-wide visited set of the last walk; the recursive lock is held by a walk from its
// clearing until its trees are copied out, so lookups nested inside a walk's caller (which
// start walks of their own) never iterate a set that is being refilled.
struct WalkState
{
    std::map<std::string, CASTtree> modules; // by key, null for one that did not parse
    std::vector<CASTtree> order;             // the parsed ones, in the order reached
};
platform::Guarded<WalkState, std::recursive_mutex> walkState;

// Per thread: the trees this thread's lookups have reached inside a LookupPins scope.
thread_local std::unordered_map<const CASTnode*, CASTtree> pinnedTrees;
// Scopes may nest; the count lets the inner ones end without releasing trees the outer one still
// uses.
thread_local int pinScopes = 0;

void pin(const CASTtree& tree)
{
    // Outside a LookupPins scope nothing is kept, since nothing would ever release it. The raw
    // address is a sound key because the held tree cannot be freed and its address reused.
    if (tree && pinScopes > 0) pinnedTrees.emplace(tree.get(), tree);
}

// Counts the calls made by stampOf and findModuleFile on whatever thread, hence atomic.
std::atomic<std::uint64_t> fileSystemCalls{0};

} // namespace

// ---- imports and module loading --------------------------------------------------------

std::uint64_t resolverFileSystemCalls()
{
    return fileSystemCalls.load();
}

namespace {
// The files that module names resolved to (empty: none), by the folder they were resolved
// from and the name, for one set of import paths. Process-wide, under its own lock.
struct ResolvedModules
{
    std::vector<std::string> importPaths;
    std::unordered_map<std::string, std::string> paths;
};
platform::Guarded<ResolvedModules> resolvedModules;
constexpr size_t kMaxResolvedModules = 50000;

// What a tree read from disk was read from, by path key, so a file another program
// changes is read again. Process-wide, under its own lock.
struct FileStamp
{
    std::int64_t time = 0; // nanoseconds
    std::int64_t size = 0;
    // Weak, so that a stamp does not keep a dropped tree in memory. An expired pointer tells
    // refreshChangedModules that the stamp is of no more use.
    std::weak_ptr<CASTnode> tree; // the tree the stamp is for
};
platform::Guarded<std::unordered_map<std::string, FileStamp>> fileStamps;

// A regular file's time and size, in one call.
std::optional<FileStamp> stampOf(const std::string& path)
{
    struct stat st = {};
    ++fileSystemCalls;
    // A missing file, a folder or another special file has no stamp, and callers treat it as not
    // there.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    FileStamp stamp;
    // Seconds and nanoseconds in one number, so that two writes within the same second can still
    // differ.
    stamp.time = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    stamp.size = static_cast<std::int64_t>(st.st_size);
    return stamp;
}

std::string findModuleFile(const std::string& name, const std::string& place)
{
    // A copy, because the importing file's folder is added as the last place to look; the
    // configured import paths win over it.
    std::vector<std::string> folders = lookupSettings().importPaths;
    if (!place.empty()) folders.push_back(place);
    for (const std::string& folder : folders) {
        if (folder.empty()) continue;
        // All three forms are tried in one folder before the next folder: for "a/b" in "/imp"
        // these are "/imp/a/b.d", "/imp/a/b.di" and "/imp/a/b/package.d".
        for (const char* tail : {".d", ".di", "/package.d"}) {
            const std::string candidate = folder + "/" + name + tail;
            std::error_code ec;
            ++fileSystemCalls;
            if (fs::exists(candidate, ec)) return modulePathKey(candidate);
        }
    }
    return {};
}
} // namespace

std::string resolveModulePath(std::string_view moduleName, std::string_view location)
{
    try {
        if (moduleName.empty()) return {};
        std::string name(moduleName);
        std::replace(name.begin(), name.end(), '.', '/');
        std::string place(location);
        std::replace(place.begin(), place.end(), '\\', '/');
        const size_t slash = place.rfind('/');
        const std::string_view last =
            std::string_view(place).substr(slash == std::string::npos ? 0 : slash + 1);
        // The location may be a file or a folder. A last component with a dot in it is taken for a
        // file name and cut, so "/p/src/main.d" is searched from "/p/src".
        if (last.find('.') != std::string_view::npos) place = folderOfPath(place);

        // The folder is part of the key, because the same module name can lead to different files
        // from different places.
        std::string key = place;
        key += '\n';
        key += name;
        const auto& importPaths = lookupSettings().importPaths;
        {
            const auto cache = resolvedModules.lock();
            // The entries hold for one set of import paths. Once this thread's paths differ, they
            // could name the wrong file, so the cache starts afresh.
            if (cache->importPaths != importPaths) {
                cache->paths.clear();
                cache->importPaths = importPaths;
            } else if (const auto it = cache->paths.find(key); it != cache->paths.end()) {
                return it->second;
            }
        }
        // Looked for outside the lock; a walk on another thread finds the same file.
        std::string path = findModuleFile(name, place);
        const auto cache = resolvedModules.lock();
        // Import paths are per thread, so another thread may have switched the cache to its own
        // while the lock was free. The path found is then still right for this caller but does not
        // belong in the cache.
        if (cache->importPaths == importPaths) {
            // Misses are kept too, one per name typed: start again rather than grow for ever.
            if (cache->paths.size() >= kMaxResolvedModules) cache->paths.clear();
            cache->paths.emplace(std::move(key), path);
        }
        return path;
    } catch (...) {
        // A failure, such as an exception from a path operation, is logged and counts as a module
        // that was not found.
        platform::logCaught("resolveModulePath");
    }
    return {};
}

void forgetResolvedModules()
{
    resolvedModules.with([](ResolvedModules& cache) { cache.paths.clear(); });
}

CASTtree parseModuleFile(const std::string& path, bool store)
{
    const std::string ext = lowerAscii(fs::path(path).extension().string());
    if (ext != ".d" && ext != ".di") return nullptr;
    // Taken before parsing: if the file changes while it is being read, the stamp is older than
    // the file, and the next refresh reads it again. Taken afterwards, it would hide that change.
    std::optional<FileStamp> stamp = stampOf(path);
    if (!stamp) return nullptr;
    CASTtree tree(parseFile(path));
    if (tree && store) {
        const std::string key = modulePathKey(path);
        // Another thread or an open document may have stored a tree first. The caller then gets
        // that one, so that nodes of the same file come from the same tree.
        CASTtree stored = parseTreeStore()->addIfAbsent(key, tree);
        // A tree already there (an open document's) is not this file's reading.
        if (stored == tree) {
            stamp->tree = tree;
            fileStamps.with([&](auto& stamps) { stamps[key] = *stamp; });
        }
        tree = std::move(stored);
    }
    return tree;
}

void moduleFileOpened(const std::string& path)
{
    const std::string key = modulePathKey(path);
    std::optional<FileStamp> read;
    // The stamp is taken out, as from now on the editor and not the file on disk decides what the
    // tree should be. refreshChangedModules looks at stamped files alone.
    fileStamps.with([&](auto& all) {
        if (auto it = all.find(key); it != all.end()) {
            read = it->second;
            all.erase(it);
        }
    });
    // A tree read before another program changed the file would become the document's.
    if (read) {
        const auto store = parseTreeStore();
        const CASTtree stored = store->find(key);
        const auto now = stampOf(key);
        // The stored tree is dropped just when it is still the one read from disk and the file has
        // since changed or gone. A tree that a document has already put in place is left alone.
        if (stored && stored == read->tree.lock() &&
            !(now && now->time == read->time && now->size == read->size))
            store->remove(key);
    }
    forgetResolvedModules();
}

void moduleFileClosed(const std::string& path)
{
    const std::string key = modulePathKey(path);
    CASTtree tree = parseTreeStore()->find(key);
    if (!tree) return;
    // The tree stays; the file as it is now is what a later change is told by.
    std::optional<FileStamp> stamp = stampOf(key);
    // Without a file on disk there is nothing to compare with later; the tree then stays in the
    // store without a stamp.
    if (!stamp) return;
    stamp->tree = tree;
    fileStamps.with([&](auto& all) { all[key] = std::move(*stamp); });
}

int refreshChangedModules()
{
    // Copied out so the files are looked at outside the lock.
    std::vector<std::pair<std::string, FileStamp>> stamps;
    fileStamps.with([&](auto& all) {
        for (auto it = all.begin(); it != all.end();) {
            if (it->second.tree.expired()) {
                it = all.erase(it);
            } else {
                // Copied with its weak pointer, so a tree replaced between here and the check
                // below is noticed by comparing owners.
                stamps.emplace_back(*it);
                ++it;
            }
        }
    });
    int dropped = 0;
    const auto store = parseTreeStore();
    for (const auto& entry : stamps) {
        // Not a structured binding: clang 14, which builds the fuzz targets, cannot capture one.
        const std::string& key = entry.first;
        const auto& stamp = entry.second;
        const CASTtree stored = store->find(key);
        // A tree the documents put there is the open document's: its editor holds the text.
        if (!stored || stored != stamp.tree.lock()) {
            fileStamps.with([&](auto& all) { all.erase(key); });
            continue;
        }
        const auto now = stampOf(key);
        // The same time and size count as unchanged. A file that has disappeared yields no stamp
        // and is dropped like a changed one.
        if (now && now->time == stamp.time && now->size == stamp.size) continue;
        // The tree is just taken out; the next lookup that needs the module parses the file again.
        // Readers that hold the old tree keep it.
        store->remove(key);
        fileStamps.with([&](auto& all) { all.erase(key); });
        ++dropped;
    }
    // A file that vanished or moved may make a module name resolve elsewhere, so cached paths go
    // together with the trees.
    if (dropped) forgetResolvedModules();
    return dropped;
}

std::vector<CASTtree> importModule(std::string_view moduleName, std::string_view folder,
                                   bool noRecurse)
{
    const auto walk = walkState.lock();
    // Resolved paths are keys already.
    const std::string key = resolveModulePath(moduleName, folder);
    const std::string& path = key;
    if (key.empty()) return {};
    // Empty also for a module visited earlier in this walk: the result lists what this call newly
    // reached. The complete set is kept in walk->order.
    if (walk->modules.count(key)) return {};
    CASTtree tree = parseTreeStore()->find(key);
    if (!tree) tree = parseModuleFile(path, true);
    // Recorded before its own imports are followed, so that two modules importing each other end
    // the recursion. A null tree is recorded too, which stops a second attempt at the file in the
    // same walk.
    walk->modules[key] = tree;
    if (!tree) return {};
    walk->order.push_back(tree);
    std::vector<CASTtree> result{tree};
    if (!noRecurse) {
        // An imported module passes on just its public imports, hence all is false. The empty
        // document path makes getIncludes start from that module's own package root.
        auto more = getIncludes(tree.get(), "", false, false);
        result.insert(result.end(), more.begin(), more.end());
    }
    return result;
}

namespace {
void addImports(CNode node, std::vector<CNode>& out)
{
    for (const auto& child : node->children) {
        CNode member = child.get();
        // An active version block is looked through at whatever depth; an inactive one contributes
        // no imports.
        if (member->kind == D_VERSION) {
            if (isVersionActive(*member)) addImports(member, out);
        } else if (member->kind & D_IMPORT) {
            out.push_back(member);
        }
    }
}

// The import members of getMembersWithBases, in its order, without listing the rest: a
// big module has many members and few imports, and each request walks them.
std::vector<CNode> importMembers(CNode node)
{
    std::vector<CNode> result;
    addImports(node, result);
    for (CNode inherited : getBaseClassNodes(node)) {
        if (inherited->kind == D_VERSION) {
            if (isVersionActive(*inherited)) addImports(inherited, result);
        } else if (inherited->kind & D_IMPORT) {
            result.push_back(inherited);
        }
    }
    return result;
}
} // namespace

std::vector<CASTtree> getIncludes(CNode tree, std::string_view documentPath, bool all,
                                  bool noRecurse)
{
    if (!tree) return {};
    // Held over the whole loop. importModule and the calls nested in it take the same lock again
    // on this thread, which needs the recursive mutex.
    const auto walking = walkState.lock();
    const std::string folder =
        documentPath.empty() ? getPackageRoot(tree, true) : folderOfPath(documentPath);
    std::vector<CASTtree> result;
    for (CNode member : importMembers(tree)) {
        // For the starting tree callers can ask for private imports too; for modules reached
        // through it just public ones count.
        if (!all && member->prot != "public") continue;
        // A plain import keeps the module's name in name. An aliased or selective one has its own
        // name there and the module in type.
        const std::string& name = member->type.empty() ? member->name : member->type;
        auto trees = importModule(name, folder, noRecurse);
        result.insert(result.end(), trees.begin(), trees.end());
    }
    return result;
}

std::string getPackageRoot(CNode tree, bool toRoot)
{
    if (!tree) return {};
    if (toRoot)
        while (tree->father)
            tree = tree->father;
    if (tree->kind != D_MODULE) return {};
    // Without a module declaration the name is the file's path: no package to climb.
    const size_t dots =
        tree->name == tree->type ? 0 : std::count(tree->name.begin(), tree->name.end(), '.');
    std::string folder = folderOfPath(tree->type);
    for (size_t i = 0; i < dots; ++i)
        folder = folderOfPath(folder);
    const bool package = tree->type == "package.d" || tree->type.ends_with("/package.d");
    // A package file lies one folder deeper than its name tells. Module a.b in "/p/a/b/package.d"
    // climbs once for its dot to "/p/a", then once more to "/p". A name that ends in "package" has
    // already counted that step.
    if (package && !tree->name.ends_with("package")) folder = folderOfPath(folder);
    return folder;
}

void clearIncludedModules()
{
    const auto walk = walkState.lock();
    walk->modules.clear();
    walk->order.clear();
}

std::vector<CASTtree> includedModuleTrees()
{
    const auto walk = walkState.lock();
    // Pinned here because callers keep raw nodes of these trees after their copy of the vector is
    // gone.
    for (const auto& tree : walk->order)
        pin(tree);
    return walk->order;
}

std::vector<CASTtree> walkImports(CNode tree, std::string_view documentPath, bool all,
                                  bool noRecurse)
{
    const auto walking = walkState.lock();
    // Clearing, walking and copying happen under one hold of the lock, so another thread cannot
    // empty the set halfway or add its modules to this result.
    clearIncludedModules();
    getIncludes(tree, documentPath, all, noRecurse);
    return includedModuleTrees();
}

LookupPins::LookupPins()
{
    ++pinScopes;
}

LookupPins::~LookupPins()
{
    // The outermost scope ends the hold. Nodes found inside it may dangle afterwards unless the
    // store or another reference still has their tree.
    if (--pinScopes == 0) pinnedTrees.clear();
}

std::vector<CNode> searchIncludedModules(CNode tree, std::string_view word, bool caseSensitive,
                                         int32_t mask)
{
    std::vector<CNode> result;
    // The nodes returned are raw and the vector of trees ends with the loop, so the caller needs a
    // LookupPins scope or another holder.
    for (const auto& module : walkImports(tree, "", true, false))
        matchModulePrefix(module.get(), word, mask, caseSensitive, result);
    return result;
}

// ---- the pre-parse worker --------------------------------------------------------------

namespace AutoComplete {

namespace {
// A detached copy of what the walk reads of a document tree (its module node and import
// members), so the worker never reads a tree that live re-parsing edits.
CASTtree importSkeleton(const CASTtree& tree)
{
    if (!tree) return nullptr;
    auto copy = std::make_shared<CASTnode>(tree->name, tree->kind, tree->prot, tree->type,
                                           tree->base, tree->lineNumber, tree->endLineNumber);
    // getMembersWithBases has already looked into active version blocks, so the copy is flat: a
    // module node with the import nodes directly below it. Name, type, base and prot are what
    // getIncludes reads of them.
    for (CNode member : getMembersWithBases(tree.get()))
        if (member->kind & D_IMPORT)
            copy->addNewChild(member->name, member->kind, member->prot, member->type, member->base,
                              member->lineNumber);
    return copy;
}
} // namespace

// Runs on the requesting thread, where the document tree may be read and lookupSettings still
// means that thread's settings. The worker later uses just these copies.
CGetIncludes::CGetIncludes(CASTtree tree, std::string documentPath)
    : tree_(importSkeleton(tree)), documentPath_(std::move(documentPath)),
      settings_(lookupSettings()), done_(std::make_shared<std::atomic<bool>>(false))
{
    // Without a document path the module's own file path serves, so that imports are searched from
    // its folder.
    if (documentPath_.empty() && tree_) documentPath_ = tree_->type;
}

CGetIncludes::~CGetIncludes()
{
    // Destroying a joinable std::thread ends the program, so an unfinished walk is waited for
    // here.
    if (thread_.joinable()) thread_.join();
}

void CGetIncludes::start()
{
    thread_ = std::thread([this] {
        try {
            LookupPins pins;
            run();
        } catch (...) {
            // An exception leaving the thread function would end the program; it is kept for join
            // to rethrow on the waiting thread.
            failure_ = std::current_exception();
        }
        // Set last, after success and failure alike, so that isRunning turns false just when the
        // work is over.
        done_->store(true);
    });
}

bool CGetIncludes::isRunning() const
{
    return thread_.joinable() && !done_->load();
}

void CGetIncludes::join()
{
    if (thread_.joinable()) thread_.join();
    // The exchange empties failure_, so joining again does not throw the same exception twice.
    if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

void CGetIncludes::run()
{
    // Settings are thread-local and a new thread starts with the defaults; without this the import
    // paths would be empty.
    installLookupSettings(settings_);
    // The result is discarded. What counts is that importModule leaves the parsed trees in the
    // store, where later lookups find them. Just the direct imports are loaded, as noRecurse is
    // set.
    getIncludes(tree_.get(), documentPath_, true, true);
}

} // namespace AutoComplete

namespace {
thread_local std::unique_ptr<AutoComplete::CGetIncludes> getIncludesThread; // GUI thread's
}

void startGetIncludesThread(CASTtree tree, std::string documentPath)
{
    if (getIncludesThread && getIncludesThread->isRunning()) {
        // Moved out before join, which may throw: the thread slot is then already empty for the
        // next request. While a walk is running, this call waits for it and starts nothing for the
        // new tree.
        auto previous = std::move(getIncludesThread);
        previous->join();
        return;
    }
    if (getIncludesThread) {
        // A finished worker is only discarded; what it ended with no longer matters.
        auto finished = std::move(getIncludesThread);
        try {
            finished->join();
        } catch (...) {
            platform::logCaught("the import walk");
        }
    }
    getIncludesThread =
        std::make_unique<AutoComplete::CGetIncludes>(std::move(tree), std::move(documentPath));
    getIncludesThread->start();
}

void finishGetIncludesThread()
{
    if (!getIncludesThread) return;
    // Emptied first here too, so a failure rethrown by join does not leave a joined worker behind.
    auto worker = std::move(getIncludesThread);
    worker->join();
}

// ---- symbol lookup ---------------------------------------------------------------------

bool isVersionActive(const CASTnode& node)
{
    // An else block counts as active whatever the identifiers are.
    if (node.name == "-else-") return true;
    if (builtinVersionIdentifiers().count(node.name)) return true;
    return versionIdentifiers()->count(node.name) > 0;
}

namespace {
void addMembers(CNode node, std::vector<CNode>& out);

void addMember(CNode member, std::vector<CNode>& out)
{
    if (member->kind == D_VERSION) {
        // Members of an active version block are listed as if they stood in the enclosing scope,
        // and those of an unnamed enum likewise, since D code uses both without a qualifier. An
        // inactive block adds nothing.
        if (isVersionActive(*member)) addMembers(member, out);
    } else if (member->kind == D_ENUM && member->name.empty()) {
        for (const auto& child : member->children)
            out.push_back(child.get());
    } else {
        out.push_back(member);
    }
}

void addMembers(CNode node, std::vector<CNode>& out)
{
    for (const auto& child : node->children)
        addMember(child.get(), out);
}

// Bases being followed on this thread: a class that names itself (or a cycle of them)
// as its base ends the chain.
thread_local std::vector<CNode> basesInProgress;
} // namespace

std::vector<CNode> getMembersWithBases(CNode node)
{
    std::vector<CNode> result;
    if (!node) return result;
    // A node's own members come before the inherited ones. Lookups that stop at the first match
    // therefore find an override before the method it overrides.
    addMembers(node, result);
    // getBaseClassNodes returns plain children, so version blocks and unnamed enums of a base are
    // expanded here by addMember.
    for (CNode inherited : getBaseClassNodes(node))
        addMember(inherited, result);
    return result;
}

CNode eponymousMember(CNode templateNode)
{
    if (!templateNode) return nullptr;
    // In D a template's member with the template's own name stands for the template, so for a
    // class template this is the class to look into. Null when no member qualifies.
    for (const auto& child : templateNode->children)
        if ((child->kind & eponymousKinds) && child->name == templateNode->name) return child.get();
    return nullptr;
}

std::vector<CNode> getBaseClassNodes(CNode node)
{
    if (!node || !(node->kind & (D_CLASS | D_INTERFACE)) || node->base.empty() || !node->father)
        return {};
    if (std::find(basesInProgress.begin(), basesInProgress.end(), node) != basesInProgress.end())
        return {};
    // The node stays on the list until Pop's destructor runs, on early returns and exceptions too.
    // For A : B and B : A, a call on A collects B's members, then the call on B finds A in
    // progress and adds nothing.
    basesInProgress.push_back(node);
    struct Pop
    {
        ~Pop() { basesInProgress.pop_back(); }
    } pop;

    // Just the first name of a base list is followed: "Base!(int), Other" is cut to "Base!(int)"
    // and then to "Base".
    const std::string first = node->base.substr(0, node->base.find(','));
    // The search starts at the father, not at the class. Looking among the class's own members
    // would ask for its bases again, which are being resolved right now.
    CNode base = findNodeInScopeChain(node->father, getBareTypeName(first), baseKinds);
    if (!base) return {};
    if (base->kind == D_TEMPLATE)
        if (CNode inner = eponymousMember(base)) base = inner;
    if (std::find(basesInProgress.begin(), basesInProgress.end(), base) != basesInProgress.end())
        return {};
    std::vector<CNode> result;
    // Private members are not inherited. The bases of the base follow behind, nearest first.
    for (const auto& child : base->children)
        if (child->prot != "private") result.push_back(child.get());
    auto deeper = getBaseClassNodes(base);
    result.insert(result.end(), deeper.begin(), deeper.end());
    return result;
}

CNode moduleOf(CNode node)
{
    if (!node) return nullptr;
    // Climbs to the root; a tree whose root is not a module gives null, so callers have to test
    // the result.
    while (node->father)
        node = node->father;
    return node->kind == D_MODULE ? node : nullptr;
}

CNode findMemberByName(CNode node, std::string_view name, int32_t mask)
{
    // Names are compared bare, so an argument list behind "!" or an index does not hinder a match.
    // The first match wins, and a null node has no members and gives null.
    for (CNode member : getMembersWithBases(node))
        if ((member->kind & mask) && getBareTypeName(member->name) == name) return member;
    return nullptr;
}

CNode findNodeInScopeChain(CNode node, std::string_view name, int32_t mask)
{
    while (node) {
        // Every scope level is finished before the next outer one: its members first, then the
        // modules its own imports reach. A local import therefore wins over a declaration further
        // out.
        if (CNode found = findMemberByName(node, name, mask)) return found;
        std::vector<CNode> matches;
        for (const auto& module : walkImports(node, "", true, false)) {
            matchModuleExact(module.get(), name, mask, matches);
            if (!matches.empty()) return matches.front();
        }
        // At the root a search for modules also accepts the module itself, so code can name its
        // own module.
        if (!node->father)
            return (mask & D_MODULE) && node->kind == D_MODULE && node->name == name ? node
                                                                                     : nullptr;
        node = node->father;
    }
    return nullptr;
}

std::vector<CNode> searchMembersMatch(CNode node, std::string_view word, int32_t mask, int32_t line,
                                      bool exact, bool caseSensitive)
{
    std::vector<CNode> result;
    // The line limit leaves out what is declared below the given line; kNoLineLimit turns that
    // off.
    for (CNode member : getMembersWithBases(node))
        if ((member->kind & mask) && member->lineNumber <= line &&
            nameMatches(getBareTypeName(member->name), word, exact, caseSensitive))
            result.push_back(member);
    return result;
}

std::vector<CNode> searchMatchNodes(CNode node, std::string_view word, int32_t mask, int32_t line,
                                    bool exact, bool caseSensitive)
{
    std::vector<CNode> result;
    // The limit holds for the innermost scope alone. Further out, declarations may stand below the
    // place of use, so the line is lifted for them.
    for (; node; node = node->father, line = kNoLineLimit) {
        auto local = searchMembersMatch(node, word, mask, line, exact, caseSensitive);
        result.insert(result.end(), local.begin(), local.end());
        for (const auto& module : walkImports(node, "", true, false)) {
            if (exact)
                matchModuleExact(module.get(), word, mask, result);
            else
                matchModulePrefix(module.get(), word, mask, false, result);
        }
        if (!node->father && (mask & D_MODULE) && node->kind == D_MODULE &&
            nameMatches(node->name, word, exact, true))
            result.push_back(node);
    }
    return result;
}

std::vector<CNode> anonymousEnumMembers(CNode node, std::string_view prefix, bool caseSensitive)
{
    std::vector<CNode> result;
    // For a named enum the result is empty, since its members need the enum's name in front.
    if (!node || node->kind != D_ENUM || !node->name.empty()) return result;
    for (const auto& child : node->children)
        if (startsWith(child->name, prefix, caseSensitive)) result.push_back(child.get());
    return result;
}

namespace {
void matchModule(CNode module, std::string_view word, int32_t mask, bool exact, bool caseSensitive,
                 std::vector<CNode>& result)
{
    if (!module) return;
    // The module node itself is a candidate as well, but just when the mask asks for modules.
    if ((mask & D_MODULE) && (module->kind & mask) &&
        nameMatches(module->name, word, exact, caseSensitive))
        result.push_back(module);
    for (CNode member : getMembersWithBases(module)) {
        if (!(member->kind & mask)) continue;
        if (member->name.empty()) {
            auto inner = anonymousEnumMembers(member, word, exact || caseSensitive);
            result.insert(result.end(), inner.begin(), inner.end());
        } else if (nameMatches(member->name, word, exact, caseSensitive)) {
            result.push_back(member);
        }
    }
}
} // namespace

void matchModuleExact(CNode module, std::string_view word, int32_t mask, std::vector<CNode>& result)
{
    matchModule(module, word, mask, true, true, result);
}

void matchModulePrefix(CNode module, std::string_view word, int32_t mask, bool caseSensitive,
                       std::vector<CNode>& result)
{
    matchModule(module, word, mask, false, caseSensitive, result);
}

std::vector<CNode> collectExactInScopeChain(CNode node, std::string_view name, int32_t line,
                                            int32_t mask)
{
    std::vector<CNode> result;
    for (; node; node = node->father)
        for (CNode member : getMembersWithBases(node))
            if ((member->kind & mask) && member->name == name &&
                (line < 0 || member->lineNumber <= line))
                result.push_back(member);
    return result;
}

std::vector<CNode> collectPrefixInScopeChain(CNode node, std::string_view prefix, int32_t line,
                                             int32_t mask)
{
    std::vector<CNode> result;
    for (; node; node = node->father) {
        for (CNode member : getMembersWithBases(node)) {
            if (!(member->kind & mask)) continue;
            if (member->name.empty()) {
                if (member->lineNumber <= line) {
                    auto inner = anonymousEnumMembers(member, prefix, true);
                    result.insert(result.end(), inner.begin(), inner.end());
                }
            } else if (member->name.starts_with(prefix)) {
                const bool local = member->kind == D_VARIABLE || member->kind == D_PARAM;
                if (!local || !(node->kind & D_FUNCTION) || member->lineNumber <= line)
                    result.push_back(member);
            }
        }
    }
    return result;
}

std::vector<CNode> searchObjectModule(std::string_view word, int32_t mask, bool exact,
                                      bool caseSensitive)
{
    std::vector<CNode> result;
    const auto root = objectModuleRoot();
    if (!root) return result;
    // Looks at the direct children of the object module alone. The nodes returned carry no
    // ownership; the tree set at start-up has to stay installed.
    for (const auto& child : root->children)
        if ((child->kind & mask) && nameMatches(child->name, word, exact, caseSensitive))
            result.push_back(child.get());
    return result;
}

bool isBasicTypeName(std::string_view text)
{
    static constexpr std::string_view names[] = {
        "int",    "bool",   "byte",   "uint",    "long",    "char",    "real",   "void",   "ubyte",
        "short",  "ulong",  "wchar",  "dchar",   "float",   "ireal",   "creal",  "ushort", "double",
        "ifloat", "cfloat", "string", "idouble", "cdouble", "wstring", "dstring"};
    return std::find(std::begin(names), std::end(names), text) != std::end(names);
}

namespace {
std::string withoutParamStorage(std::string_view type)
{
    // The blank belongs to the word, so "inout int" is not mistaken for "in". One leading word is
    // removed: "in ref int" becomes "ref int".
    for (std::string_view lead : {"in ", "out ", "ref ", "inout "})
        if (type.starts_with(lead)) return std::string(type.substr(lead.size()));
    return std::string(type);
}

// Nodes whose type is being resolved on this thread: mutual aliases and inferred
// variables that name each other end with nothing instead of recursing without end.
thread_local std::vector<CNode> typesInProgress;
constexpr size_t kMaxTypeDepth = 64;
} // namespace

CNode getTypeNode(CNode node, int32_t line)
{
    if (!node || !(node->kind & typedKinds)) return nullptr;
    // Stops both a node whose type leads back to itself and a chain of types more than 64 steps
    // long. Callers see this as an unknown type.
    if (typesInProgress.size() >= kMaxTypeDepth ||
        std::find(typesInProgress.begin(), typesInProgress.end(), node) != typesInProgress.end())
        return nullptr;

    std::vector<std::string> parts;
    std::string type = node->type;
    if (node->kind == D_PARAM) type = withoutParamStorage(type);
    // A function pointer is followed by its return type: "int function(char)" is cut to "int".
    if (node->kind == D_FUNCTIONPTR) {
        size_t cut = type.find(" function(");
        if (cut == std::string::npos) cut = type.find(" delegate(");
        if (cut != std::string::npos) type.resize(cut);
    }
    // With a written type the chain comes from that text. Without one the initializer in base is
    // used: "Foo!(int).make(3)" loses its groups and gives the parts Foo and make.
    if (!type.empty()) {
        parts = splitMemberChain(type);
    } else {
        if (node->base.empty()) return nullptr;
        parts = splitDottedWord(stripTypeGroups(node->base));
    }
    // A part equal to the node's own name would be looked up from the node's scope and could find
    // the node again, so such a type stays unresolved.
    for (const auto& part : parts)
        if (part == node->name) return nullptr;
    // Built-in words name no declaration (the string aliases of object do).
    if (parts.size() == 1 && isBasicTypeName(parts[0]) && !parts[0].ends_with("string"))
        return nullptr;

    typesInProgress.push_back(node);
    struct Pop
    {
        ~Pop() { typesInProgress.pop_back(); }
    } pop;
    // Serves as the starting scope and is overwritten with the result. Member mode resolves the
    // chain as if a dot followed it, and with fill off no entries or call tips are produced,
    // though completeList is still emptied.
    CNode result = node;
    analyseWordChain(result, parts, line, true, false, false);
    // A result that is itself being resolved further up is part of a cycle and is not returned.
    if (std::find(typesInProgress.begin(), typesInProgress.end(), result) != typesInProgress.end())
        return nullptr;
    // A class template is answered with the class inside it, whose members are what callers want.
    if (result && result->kind == D_TEMPLATE)
        if (CNode inner = eponymousMember(result)) return inner;
    return result;
}

CNode scopeNodeAtLine(CNode tree, int32_t line, int32_t mask)
{
    if (!tree) return nullptr;
    CNode scope = tree;
    // Each round steps into the first child that encloses the line and starts over from there.
    // When no child does, the current node is the answer, so the tree itself is returned for a
    // line outside its declarations.
    for (bool deeper = true; deeper;) {
        deeper = false;
        for (const auto& child : scope->children) {
            if ((child->kind & mask) && child->lineNumber <= line && line <= child->endLineNumber) {
                scope = child.get();
                deeper = true;
                break;
            }
            // Version blocks are entered even when the mask leaves them out, as the function or
            // class around the line may lie inside one. Whether the version is active plays no
            // part.
            if (child->kind == D_VERSION && child->lineNumber <= line &&
                line <= child->endLineNumber && !(mask & D_VERSION)) {
                scope = child.get();
                deeper = true;
                break;
            }
        }
    }
    return scope;
}

// ---- list entries and call tips --------------------------------------------------------

ListRequest& currentListRequest()
{
    // Written by analyseWordChain when it fills a list and read by getListEntry, which gets no
    // position of its own for the private check.
    thread_local ListRequest request; // per thread
    return request;
}

bool isPrivateAccessible(CNode node, CNode tree, int32_t line)
{
    CNode scope = scopeNodeAtLine(tree, line);
    // Private names are offered within their own module alone; the comparison is by tree, so a
    // node of another reading of the same file does not count.
    if (!scope || !node || moduleOf(node) != tree) return false;
    CNode owner = node->father;
    // A class template keeps its class one level below a template of the same name. The template
    // is skipped, so that owner is the scope in which the two were declared.
    while (owner && owner->kind == D_TEMPLATE && owner->name == node->name && owner->father)
        owner = owner->father;
    if (!owner) return true;
    return owner->lineNumber < scope->lineNumber && owner->endLineNumber > scope->endLineNumber;
}

std::string getListEntry(CNode node)
{
    if (!node) return {};
    // An empty entry means the node is not to be listed; appendEntry drops it.
    if (isOff(lookupSettings().showallmember) && node->prot == "private" &&
        !isPrivateAccessible(node, currentListRequest().tree, currentListRequest().line))
        return {};
    // Offset within a group of three images: private 0, protected 1, everything else 2.
    const int p = node->prot == "private" ? 0 : node->prot == "protected" ? 1 : 2;
    std::string name = node->name;
    // A name that carries its parameters is listed without them: "foo(T)" becomes "foo".
    if (name.ends_with(")")) name = name.substr(0, name.find('('));
    const std::string type = getTypeWithoutParams(node->type);
    switch (node->kind) {
    case D_VARIABLE:
        // Arrays take images 0 to 2 and other variables 3 to 5: a public int x gives "x#int?5", a
        // private int[] a gives "a#int[]?0".
        return name + "#" + type + "?" + std::to_string(type.ends_with("]") ? p : p + 3);
    case D_FUNCTION:
        return name + "#" + type + "?" + std::to_string(28 + p);
    case D_PARAM:
        return name + "#" + withoutParamStorage(type) + "?18";
    case D_STRUCT:
        return name + "?" + std::to_string(9 + p);
    case D_CLASS:
        return name + "?" + std::to_string(6 + p);
    case D_ENUM:
        return name + "?" + std::to_string(12 + p);
    case D_ENUMMEMBER:
        return name + "?19";
    case D_TEMPLATE:
        return name + "?23";
    case D_INTERFACE:
        return name + "?32";
    case D_ALIAS:
        return name + "?31";
    case D_IMPORT:
        return name + "?22";
    case D_MODULE:
        return moduleNameOf(node) + "?22";
    case D_CTOR:
    case D_DTOR:
    case D_VERSION:
    case D_DEBUG:
    case D_STATICIF:
        return {};
    default:
        return name + "?21";
    }
}

std::string buildCallTipText(const std::vector<CNode>& candidates)
{
    std::vector<std::string> lines;
    auto functionLine = [](const std::string& name, const std::string& type) {
        // The stored type holds return type and parameters together, so the name is put between
        // them: name f with type "int(char c)" gives "int f(char c)".
        return getTypeWithoutParams(type) + " " + name + getParamsOfType(type) + "\n";
    };
    auto constructorLines = [&lines](CNode aggregate, const std::string& lead) {
        for (const auto& child : aggregate->children)
            if (child->kind == D_CTOR) lines.push_back(lead + child->type + "\n");
    };
    CNode previous = nullptr;
    for (CNode c : candidates) {
        if (!c) continue;
        // Skips a repeat of the candidate just handled; repeats further apart are removed by the
        // sort and unique below, which also make the text independent of the search order.
        if (previous && previous->name == c->name && previous->type == c->type) continue;
        previous = c;
        if (c->kind & (D_FUNCTION | D_FUNCTIONPTR)) {
            lines.push_back(functionLine(c->name, c->type));
        } else if (c->kind & (D_STRUCT | D_CLASS | D_UNION)) {
            constructorLines(c, c->name + "::this");
        } else if (c->kind == D_TEMPLATE) {
            for (const auto& child : c->children) {
                // The function's own type text holds its return type and parameters.
                if (child->kind == D_FUNCTION && child->name == c->name)
                    lines.push_back(functionLine(c->name, child->type));
                else if (child->kind & (D_STRUCT | D_CLASS | D_UNION))
                    constructorLines(child.get(), "this");
            }
        }
    }
    std::sort(lines.begin(), lines.end());
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    std::string text;
    for (const auto& l : lines)
        text += l;
    return text;
}

// ---- module paths ----------------------------------------------------------------------

namespace {
std::vector<CNode> gatherImports(CNode scope, std::string_view word, int32_t line, bool exact)
{
    std::vector<CNode> imports = exact ? collectExactInScopeChain(scope, word, line, D_IMPORT)
                                       : collectPrefixInScopeChain(scope, word, line, D_IMPORT);
    // Imports written in the scope chain come first. The module's tree is then taken from the
    // store to add the imports of the modules it reaches; without a stored tree the local ones
    // have to do.
    CNode module = moduleOf(scope);
    if (!module) return imports;
    const CASTtree tree = parseTreeStore()->find(modulePathKey(module->type));
    if (!tree) return imports;
    // The nodes collected below belong to trees reached from here and are returned raw.
    pin(tree);
    for (const auto& visited : walkImports(tree.get(), "", true, false)) {
        if (exact)
            matchModuleExact(visited.get(), word, D_IMPORT, imports);
        else
            matchModulePrefix(visited.get(), word, D_IMPORT, false, imports);
    }
    return imports;
}

// The three import forms as the nodes hold them. Plain: the module in name, type and base empty.
// Aliased: the new name in name, the module in type, base empty. Selective: the symbol in base,
// its visible name in name, the module or a module alias in type.
bool isPlain(CNode import)
{
    return import->type.empty();
}
bool isAliased(CNode import)
{
    return !import->type.empty() && import->base.empty();
}
bool isAliasedSelective(CNode import)
{
    // A selective import that keeps the symbol's name is not matched here; that needs name and
    // base to differ.
    return !import->base.empty() && import->base != import->name;
}

CNode moduleNamed(CNode scope, std::string_view name)
{
    // Modules are matched by the name on their own node, among those the scope chain imports, and
    // not by file name.
    return findNodeInScopeChain(scope, name, D_MODULE);
}

// Exact search, steps 2 and 3: an aliased import, or a renamed symbol of a selective one.
CNode resolveRenamedImport(CNode scope, CNode t, int32_t line)
{
    if (isAliased(t)) return moduleNamed(scope, t->type);
    // The type may itself be an alias. If it is "io" and an import called io in the scope chain
    // has the type "std.stdio", the symbol is looked for in std.stdio.
    std::string moduleName = t->type;
    for (CNode other : collectExactInScopeChain(scope, t->type, line, D_IMPORT))
        if (!other->type.empty()) {
            moduleName = other->type;
            break;
        }
    // When the module is not found, the null scope has no members and the result is null as well.
    return findMemberByName(moduleNamed(scope, moduleName), t->base, symbolKinds);
}

size_t componentCount(const std::string& name)
{
    return static_cast<size_t>(std::count(name.begin(), name.end(), '.')) + 1;
}
} // namespace

CNode searchInScopeChain(CNode scope, int32_t line, ImportSearch mode,
                         const std::vector<std::string>& parts, size_t index)
{
    if (!scope || parts.empty()) return nullptr;
    if (mode == ImportSearch::Exact) {
        // Exact mode goes through the imports until one leads to a node, so a name that does not
        // resolve in one does not end the search.
        for (CNode t : gatherImports(scope, parts[0], line, true)) {
            if (t->name != parts[0]) continue;
            CNode found = nullptr;
            if (isPlain(t))
                found = moduleNamed(scope, t->name);
            else if (isAliased(t) || isAliasedSelective(t))
                found = resolveRenamedImport(scope, t, line);
            if (found) return found;
        }
        return nullptr;
    }
    if (mode == ImportSearch::FirstPart) {
        std::vector<std::string> entries;
        CNode marker = nullptr;
        for (CNode p : gatherImports(scope, parts[0], line, false)) {
            // Imported modules are searched by prefix without regard to case, so the names are
            // compared again here in full.
            if (isPlain(p) && p->name == parts[0]) {
                if (CNode module = moduleNamed(scope, p->name)) return module;
            } else if (isPlain(p) && p->name.starts_with(parts[0] + ".")) {
                // The word is just a package so far. For "std" and an import of "std.stdio" the
                // entry is "stdio?22", and the import node is returned as a marker telling the
                // caller to go on with the module path.
                entries.push_back(splitDottedWord(p->name)[1] + "?22");
                marker = p;
            } else if ((isAliased(p) || isAliasedSelective(p)) && p->name == parts[0]) {
                // Returned even when it is null: the name does belong to this import, so other
                // imports are not tried.
                return resolveRenamedImport(scope, p, line);
            }
        }
        // Reached when no import was the word itself, so entries appear for package prefixes alone
        // and in a fixed order.
        std::sort(entries.begin(), entries.end());
        completeList().insert(completeList().end(), entries.begin(), entries.end());
        return marker;
    }
    if (index >= parts.size()) return nullptr;
    // The module path typed so far, for index 1 the first two parts joined by a dot.
    const std::string prefix = joinDottedWord(parts, index + 1);
    CNode result = nullptr;
    for (CNode v : gatherImports(scope, prefix, line, false)) {
        if (!isPlain(v)) continue;
        const size_t c = componentCount(v->name);
        if (mode == ImportSearch::MiddlePart) {
            // An import of exactly this path is the module. Longer paths keep the search going
            // with a marker, which a later exact match still overrides by returning at once.
            if (c == index + 1 && v->name == prefix) return moduleNamed(scope, v->name);
            if (c > index + 1 && v->name.starts_with(prefix + ".")) result = v;
        } else if (mode == ImportSearch::BeforeDot) {
            // The path may be a module and a package at the same time. With "std.c" typed, an
            // import of "std.c.stdio" adds "stdio?22"; if nothing is called "std.c" itself, the
            // result is null while completeList still has the entries.
            if (c == index + 1 && v->name == prefix)
                result = moduleNamed(scope, v->name);
            else if (c > index + 1 && v->name.starts_with(prefix + "."))
                completeList().push_back(splitDottedWord(v->name)[index + 1] + "?22");
        } else if (mode == ImportSearch::BeingTyped) {
            // Here the last part is unfinished: for "std.st" the import "std.stdio" adds its
            // component at index 1, "stdio?22". The count test keeps the index within the name.
            if (c > index) completeList().push_back(splitDottedWord(v->name)[index] + "?22");
        }
    }
    return mode == ImportSearch::BeingTyped ? nullptr : result;
}

// ---- word chains -----------------------------------------------------------------------

namespace {
// The last member-mode resolution of a completion request. Process-wide, guarded by its
// lock. The trees of the start scope and of the node are held, so a later reuse never
// reads a freed node; a reuse needs the same document tree and the same leading parts.
struct ResolvedChain
{
    std::vector<std::string> parts;
    CNode node = nullptr;
    int32_t line = 0;
    CNode startModule = nullptr;
    CASTtree startTree, nodeTree;
};
platform::Guarded<ResolvedChain> lastResolvedChain;

// The shared owner of the tree a node lies in, when the node's tree is held by the store
// or is the object module; null otherwise.
CASTtree ownerOf(CNode node)
{
    CNode module = moduleOf(node);
    if (!module) return nullptr;
    // The pinned trees are asked first, since they hold what this thread is working with even
    // after the store has moved on.
    const auto it = pinnedTrees.find(module);
    if (it != pinnedTrees.end()) return it->second;
    CASTtree stored = parseTreeStore()->find(modulePathKey(module->type));
    // The store may by now have a newer tree for the same file. That one does not own the node, so
    // the address has to match.
    if (stored && stored.get() == module) return stored;
    auto object = objectModuleRoot();
    if (object && object.get() == module)
        return std::const_pointer_cast<CASTnode>(std::shared_ptr<const CASTnode>(object));
    return nullptr;
}

void recordChain(const std::vector<std::string>& parts, size_t count, CNode node, int32_t line,
                 CNode origin)
{
    ResolvedChain record;
    record.parts.assign(parts.begin(), parts.begin() + static_cast<std::ptrdiff_t>(count));
    record.node = node;
    record.line = line;
    record.startModule = moduleOf(origin);
    record.startTree = ownerOf(origin);
    record.nodeTree = ownerOf(node);
    if (!record.startTree || !record.nodeTree) record = {}; // nothing holds them: no reuse
    // The former record is carried out of the lock and freed at the end of the function, since its
    // trees may be large.
    ResolvedChain old = lastResolvedChain.with(
        [&](ResolvedChain& last) { return std::exchange(last, std::move(record)); });
}

void appendEntry(CNode node)
{
    std::string entry = getListEntry(node);
    if (!entry.empty()) completeList().push_back(std::move(entry));
}

// A module's members are its own declarations and what it imports publicly: a whole
// module for a plain import (each file once, so cycles end), the named symbols of a
// selective one. Aliased imports bring only their name, which is not listed.
void appendModuleEntries(CNode module, std::set<CNode>& visited)
{
    // Keyed by node, so modules that import each other publicly are listed once and the recursion
    // ends.
    if (!visited.insert(module).second) return;
    const std::string root = getPackageRoot(module, true);
    for (CNode member : getMembersWithBases(module)) {
        if (!(member->kind & D_IMPORT)) {
            appendEntry(member);
            continue;
        }
        if (member->prot != "public") continue;
        const bool selective = !member->base.empty();
        // A type without a base is an aliased import, which brings no names of its own into the
        // list.
        if (!member->type.empty() && !selective) continue;
        const std::string path =
            resolveModulePath(member->type.empty() ? member->name : member->type, root);
        if (path.empty()) continue;
        // Taken from the store or, failing that, parsed and stored, the same way as in
        // importModule but without touching the walk's visited set.
        CASTtree tree = parseTreeStore()->find(path); // a key already
        if (!tree) tree = parseModuleFile(path, true);
        if (!tree) continue;
        pin(tree);
        if (!selective) {
            appendModuleEntries(tree.get(), visited);
            continue;
        }
        CNode symbol = findMemberByName(tree.get(), member->base, listKinds);
        std::string entry = getListEntry(symbol);
        if (entry.empty()) continue;
        // The new name replaces everything up to the first "#" or "?": "writeln#void?30" imported
        // as put becomes "put#void?30".
        if (member->name != member->base) // renamed: listed under its new name
            entry = member->name + entry.substr(std::min(entry.find_first_of("#?"), entry.size()));
        completeList().push_back(std::move(entry));
    }
}

void appendAggregateEntries(CNode node, bool withInterface)
{
    // withInterface is off for a single word and on for the last of several, so interfaces and
    // templates are expanded just in the second case.
    const int32_t aggregates =
        D_STRUCT | D_CLASS | D_UNION | D_ENUM | (withInterface ? D_INTERFACE : 0);
    if (node->kind & aggregates) {
        for (CNode member : getMembersWithBases(node))
            if (member->kind & listKinds) appendEntry(member);
    } else if (node->kind == D_TEMPLATE && withInterface) {
        if (CNode inner = eponymousMember(node))
            for (CNode member : getMembersWithBases(inner))
                if (member->kind & listKinds) appendEntry(member);
    } else if (node->kind == D_MODULE) {
        // Starts empty for each list; it lives as long as the recursion through public imports.
        std::set<CNode> visited;
        appendModuleEntries(node, visited);
    }
}

bool isArrayText(std::string_view type)
{
    return !type.empty() &&
           (type.back() == ']' || type == "string" || type == "wstring" || type == "dstring");
}

// The array test on a typed node, then the same on the node of its type. Returns the list
// text when the node is an array; otherwise replaces the node by its type's node, if any.
std::optional<std::string> arrayOrType(CNode& node, int32_t line, bool indexed)
{
    if (!(node->kind & typedKinds)) return std::nullopt;
    // An index takes an element, not the array, so "a[0]." goes on to the element's type. An alias
    // is judged by the node it resolves to, below.
    if (!indexed && node->kind != D_ALIAS && isArrayText(getTypeWithoutParams(node->type)))
        return getArrayPropertyList(getTypeWithoutParams(node->type), false);
    // When the type cannot be resolved, the node stays as it was and the caller lists what the
    // node itself offers.
    if (CNode type = getTypeNode(node, line)) {
        node = type;
        if (!indexed && isArrayText(getTypeWithoutParams(node->type)))
            return getArrayPropertyList(getTypeWithoutParams(node->type), false);
    }
    return std::nullopt;
}

std::vector<CNode> callTipCandidates(const std::vector<CNode>& found, int32_t line)
{
    std::vector<CNode> result;
    for (CNode n : found) {
        if (n->kind & (D_FUNCTION | D_STRUCT | D_CLASS | D_UNION | D_INTERFACE | D_FUNCTIONPTR)) {
            result.push_back(n);
        } else if (n->kind & (D_VARIABLE | D_ALIAS | D_PARAM)) {
            // A variable, alias or parameter followed by "(" is answered through its type; if that
            // is unknown, it gives no call tip.
            if (CNode type = getTypeNode(n, line)) result.push_back(type);
        } else if (n->kind == D_TEMPLATE) {
            if (CNode inner = eponymousMember(n)) result.push_back(inner);
        }
    }
    return result;
}

CNode firstSymbolMember(CNode node, const std::string& word)
{
    for (CNode member : getMembersWithBases(node))
        if ((member->kind & symbolKinds) && getBareTypeName(member->name) == word) return member;
    return nullptr;
}

// "this": the aggregate around the scope; "super": the class it derives from.
CNode selfOrBase(CNode scope, const std::string& word)
{
    CNode aggregate = scope;
    // Climbs out of functions and blocks to the nearest aggregate; outside one the result is null.
    while (aggregate && !(aggregate->kind & (D_CLASS | D_STRUCT | D_UNION | D_INTERFACE)))
        aggregate = aggregate->father;
    if (!aggregate || word == "this") return aggregate;
    if (!(aggregate->kind & D_CLASS) || aggregate->base.empty() || !aggregate->father)
        return nullptr;
    const std::string first = aggregate->base.substr(0, aggregate->base.find(','));
    CNode base = findNodeInScopeChain(aggregate->father, getBareTypeName(first), baseKinds);
    if (base && base->kind == D_TEMPLATE) base = eponymousMember(base);
    // Just the first base is tried, and it has to be a class. A class that names an interface
    // first therefore has no "super" here.
    return base && (base->kind & D_CLASS) ? base : nullptr;
}

bool isSelfOrBase(const std::string& word)
{
    return word == "this" || word == "super";
}

CNode findFirstPart(CNode start, const std::string& word, int32_t line,
                    const std::vector<std::string>& parts)
{
    // Order of preference: "this" and "super", then declarations in scope and in imported modules,
    // then the object module, and last the imports' own names.
    if (isSelfOrBase(word)) return selfOrBase(start, word);
    if (CNode node = findNodeInScopeChain(start, word, symbolKinds)) return node;
    auto objects = searchObjectModule(word, symbolKinds, true, true);
    if (!objects.empty()) return objects.front();
    return searchInScopeChain(start, line, ImportSearch::FirstPart, parts, 0);
}
} // namespace

void resetLastResolvedChain()
{
    // Lets go of the trees the record holds; they are freed after the lock has been released.
    ResolvedChain old =
        lastResolvedChain.with([](ResolvedChain& last) { return std::exchange(last, {}); });
}

// start is the scope on entry and the node found on return, null when a part could not be
// resolved. The text returned is a finished array list or call tip; other results are left as
// entries in completeList. memberMode means a dot follows the chain, callTipMode a bracket, and
// neither means the last part is still being typed. With fill off the chain is just resolved.
std::string analyseWordChain(CNode& start, const std::vector<std::string>& parts, int32_t line,
                             bool memberMode, bool callTipMode, bool fill)
{
    if (!start || parts.empty()) {
        start = nullptr;
        return {};
    }
    // Kept apart because node moves along the chain while module paths and imports are still
    // looked up from where the user is.
    const CNode origin = start;
    if (fill) currentListRequest() = {moduleOf(origin), line};
    CNode node = start;
    size_t begin = 0;
    if (fill) {
        const auto held = lastResolvedChain.lock();
        const ResolvedChain& last = *held;
        // A recorded chain is resumed when it is a true prefix of this one: after "a.b." the
        // request "a.b.c" starts at index 2 with b's node. Line and start module must agree, as
        // either could change what the first part means.
        if (last.node && last.line == line && last.parts.size() < parts.size() &&
            last.startModule == moduleOf(origin) &&
            std::equal(last.parts.begin(), last.parts.end(), parts.begin())) {
            node = last.node;
            // The record may be replaced as soon as the lock is gone, so the tree is pinned first.
            pin(last.nodeTree);
            begin = last.parts.size();
        }
    }
    const size_t n = parts.size();
    auto nothing = [&start]() {
        start = nullptr;
        return std::string();
    };
    // An import node in the chain stands for a package prefix such as "std", not yet for a module;
    // the next part then has to extend the path.
    auto isMarker = [](CNode x) { return x && (x->kind & D_IMPORT); };

    for (size_t i = begin; i < n; ++i) {
        const std::string word = getBareTypeName(parts[i]);
        // Read from the raw part, since the bare word has lost its brackets: "a[]" gives the word
        // a and indexed true.
        const bool indexed = parts[i].ends_with("]");
        // Cleared on each part and even with fill off, so that candidates from an earlier part do
        // not end up in the list. Callers must resolve types before they add entries.
        completeList().clear();

        if (n == 1) { // D: a single part
            if (memberMode) {
                node = findFirstPart(origin, word, line, parts);
                if (!node) return nothing();
                if (node->kind == D_TEMPLATE)
                    if (CNode inner = eponymousMember(node)) node = inner;
                if (auto list = arrayOrType(node, line, indexed)) {
                    start = node;
                    return *list;
                }
                // The node recorded is the one after its type was followed, which is what the next
                // part needs.
                if (fill) recordChain(parts, 1, node, line, origin);
                if (fill) appendAggregateEntries(node, false);
                start = node;
                return {};
            }
            if (callTipMode) {
                // Overloads may come from several scopes and modules, so all matches are gathered
                // instead of the first.
                auto found =
                    searchMatchNodes(origin, parts[i], symbolKinds | D_IMPORT, line, true, true);
                auto objects = searchObjectModule(parts[i], symbolKinds, true, true);
                found.insert(found.end(), objects.begin(), objects.end());
                std::vector<CNode> followed;
                for (CNode f : found) {
                    if (!(f->kind & D_IMPORT)) {
                        followed.push_back(f);
                    } else if (!f->type.empty() && !f->base.empty()) {
                        std::string moduleName = f->type;
                        for (CNode other :
                             collectExactInScopeChain(origin, f->type, line, D_IMPORT))
                            if (!other->type.empty()) {
                                moduleName = other->type;
                                break;
                            }
                        if (CNode member = findMemberByName(moduleNamed(origin, moduleName),
                                                            f->base, symbolKinds))
                            followed.push_back(member);
                    }
                }
                start = node;
                if (!fill) return {};
                return trimBlanks(buildCallTipText(callTipCandidates(followed, line)));
            }
            if (isOn(lookupSettings().enablekeywordcomplete)) addKeywordMatches(word);
            if (fill) {
                // The mask has every kind bit but 0x100000, so modules and imports are offered as
                // well. Matching ignores letter case.
                auto found =
                    searchMatchNodes(origin, word, 0x7FFFFFFF & ~0x100000, line, false, false);
                auto objects = searchObjectModule(word, symbolKinds, false, false);
                found.insert(found.end(), objects.begin(), objects.end());
                for (CNode f : found) {
                    if (f->kind & D_IMPORT)
                        completeList().push_back(splitDottedWord(f->name)[0] + "?22");
                    else
                        appendEntry(f);
                }
            }
            start = node;
            return {};
        }

        if (i == 0) { // A: the first of several parts
            if (isSelfOrBase(word)) {
                node = selfOrBase(origin, word);
                if (!node) return nothing();
                continue;
            }
            node = findNodeInScopeChain(origin, word, symbolKinds);
            // A line says something in the caret's own module alone. For a node from another file,
            // the limit is lifted for the following type lookup.
            const int32_t limit = node && moduleOf(node) == moduleOf(origin) ? line : kNoLineLimit;
            if (!node) {
                auto objects = searchObjectModule(word, symbolKinds, true, true);
                if (!objects.empty()) node = objects.front();
            }
            if (!node) node = searchInScopeChain(origin, limit, ImportSearch::FirstPart, parts, 0);
            if (!node) return nothing();
            if (isMarker(node)) continue;
            if (node->kind == D_TEMPLATE)
                if (CNode inner = eponymousMember(node)) node = inner;
            // A variable or function is replaced by its type at once, because the next part is a
            // member of that type.
            if (node->kind & typedKinds) {
                node = getTypeNode(node, limit);
                if (!node) return nothing();
            }
            continue;
        }

        if (i + 1 < n) { // B: a middle part
            if (isMarker(node)) {
                // Tries the longer path: either a module is reached or the marker stays for the
                // next part.
                node = searchInScopeChain(origin, line, ImportSearch::MiddlePart, parts, i);
                if (!node) return nothing();
                continue;
            }
            // From here on just members count, inherited ones included; enclosing scopes are no
            // longer searched.
            node = firstSymbolMember(node, word);
            if (!node) return nothing();
            if (node->kind & typedKinds) {
                node = getTypeNode(node, line);
                if (!node) return nothing();
            }
            continue;
        }

        // C: the last of several parts
        if (memberMode) {
            node = isMarker(node)
                       ? searchInScopeChain(origin, line, ImportSearch::BeforeDot, parts, i)
                       : firstSymbolMember(node, word);
            if (!node) return nothing();
            // A module has no type to follow and goes straight to its declarations and public
            // imports.
            if (node->kind == D_MODULE) {
                if (fill) appendAggregateEntries(node, true);
            } else {
                if (auto list = arrayOrType(node, line, indexed)) {
                    start = node;
                    return *list;
                }
                if (fill) appendAggregateEntries(node, true);
            }
            // Array results returned above are not recorded, so a later request resolves them
            // again.
            if (fill) recordChain(parts, n, node, line, origin);
            start = node;
            return {};
        }
        if (callTipMode) {
            if (!fill) return nothing();
            auto found = searchMatchNodes(node, parts[i], symbolKinds, kNoLineLimit, true, true);
            auto objects = searchObjectModule(parts[i], symbolKinds, true, true);
            found.insert(found.end(), objects.begin(), objects.end());
            start = node;
            return trimBlanks(buildCallTipText(callTipCandidates(found, line)));
        }
        if (fill) {
            if (isMarker(node)) {
                // The path is unfinished, so matching imports add their next component to
                // completeList and the returned null is of no interest.
                searchInScopeChain(origin, line, ImportSearch::BeingTyped, parts, i);
            } else {
                // What is typed last is compared without letter case, unlike the parts before it,
                // which had to match exactly.
                const std::string lowered = lowerAscii(word);
                for (CNode member : getMembersWithBases(node))
                    if (lowerAscii(member->name).starts_with(lowered)) appendEntry(member);
            }
        }
        start = node;
        return {};
    }
    start = node;
    return {};
}

// ---- show type -------------------------------------------------------------------------

std::string getShowTypeText(CNode node, bool showConstructors, int32_t maxDepth)
{
    std::string text;
    const bool withParams = isOn(lookupSettings().showtypewithparams);
    int32_t depth = 0;
    std::vector<CNode> seen;
    while (node) {
        if (node->kind == D_TEMPLATE)
            if (CNode inner = eponymousMember(node)) node = inner;
        // A base chain that comes back to a class already shown ends here.
        if (std::find(seen.begin(), seen.end(), node) != seen.end()) break;
        seen.push_back(node);
        if (node->kind == D_FUNCTION && node->father) {
            // A function is answered with its overloads, one per line, and has no base layers.
            for (CNode overload : searchMatchNodes(node->father, node->name, D_FUNCTION,
                                                   node->lineNumber, true, true)) {
                text += "\n" + getTypeWithoutParams(overload->type) + " " + overload->name;
                if (withParams) text += getParamsOfType(overload->type);
            }
            break;
        }
        // Two dashes per layer: none for the node itself, "--" for its first base.
        const std::string indent(static_cast<size_t>(depth) * 2, '-');
        if (showConstructors)
            for (const auto& child : node->children)
                if (child->kind == D_CTOR) {
                    text += "\n" + indent + "this";
                    if (withParams) text += getParamsOfType(child->type);
                }
        // Counted before the base line is written: a maxDepth of 3 gives the node and at most two
        // "Base Layer" lines.
        if (++depth >= maxDepth) break;
        if (!(node->kind & (D_CLASS | D_INTERFACE)) || node->base.empty() || !node->father) break;
        const std::string first = node->base.substr(0, node->base.find(','));
        // As in getBaseClassNodes, the first base alone is followed and it is looked up from the
        // father.
        CNode base = findNodeInScopeChain(node->father, getBareTypeName(first), baseKinds);
        if (!base) break;
        const char* label = base->kind == D_CLASS       ? "\"CLASS\""
                            : base->kind == D_TEMPLATE  ? "\"TEMPLATE\""
                            : base->kind == D_INTERFACE ? "\"INTERFACE\""
                                                        : "";
        text += "\n" + std::string(static_cast<size_t>(depth) * 2, '-') + "Base Layer = ";
        if (*label) text += std::string(label) + " ";
        text += base->name;
        if (!base->base.empty()) text += " : " + base->base;
        node = base;
    }
    return text;
}

// ---- text around the caret -------------------------------------------------------------

namespace {
bool commentOrStringStyle(int style, bool withString)
{
    return (style >= 1 && style <= 4) || (withString && style == 10);
}

// Whether a block comment starts earlier on the position's line.
bool commentShadowed(const CaretText& editor, int32_t position)
{
    const int32_t start = editor.positionFromLine(editor.lineFromPosition(position));
    // Style 1 marks a block comment. Once one has begun on the line, everything behind it counts
    // as comment, even code after its end.
    for (int32_t k = std::max(start, 0); k < position; ++k)
        if (editor.styleAt(k) == 1) return true;
    return false;
}

// Reads backwards along one line, remembering where that line's shadow begins.
class ShadowCache
{
public:
    explicit ShadowCache(const CaretText& editor) : editor_(editor) {}
    bool skipped(int32_t position, bool withString)
    {
        if (commentOrStringStyle(editor_.styleAt(position), withString)) return true;
        const int32_t line = editor_.lineFromPosition(position);
        // The line is scanned when the reader enters it, and the result serves the rest of its
        // characters. Scanning per character would make long lines slow.
        if (line != line_) {
            line_ = line;
            firstBlock_ = -1;
            const int32_t start = editor_.positionFromLine(line);
            const int32_t end = editor_.positionFromLine(line + 1);
            // The last line has no following line to bound it, so the end of the text is used.
            const int32_t stop = end > start ? end : editor_.length();
            for (int32_t k = std::max(start, 0); k < stop; ++k)
                if (editor_.styleAt(k) == 1) {
                    firstBlock_ = k;
                    break;
                }
        }
        // The start of the comment itself is already caught by its style above.
        return firstBlock_ >= 0 && position > firstBlock_;
    }

private:
    const CaretText& editor_;
    int32_t line_ = -1;
    int32_t firstBlock_ = -1;
};

bool isWordEnd(char c)
{
    return std::string_view("\t &*+,-/:;<=>").find(c) != std::string_view::npos;
}

// A "!" that negates ("!a", "(!s.x"), unlike the one of a template instance ("S!(int)",
// "to!string"), follows no name.
bool isNotOperator(const CaretText& editor, int32_t i)
{
    if (editor.charAt(i) != '!') return false;
    // At position 0 charAt gives 0 for the place before the text, which is no name character, so a
    // leading "!" negates.
    const int before = editor.charAt(i - 1);
    return !(std::isalnum(before) || before == '_' || before >= 0x80 || before == ')' ||
             before == ']');
}

// The characters come nearest the caret first. For "foo(a, b(1), " the last comma counts, "b(1)"
// is passed over by depth, the next comma counts, and the open bracket adds one more: paramNumber
// goes up by 3 and the name is foo.
CallContext scanCall(const std::vector<std::pair<int32_t, char>>& backwards, bool skipWide)
{
    CallContext context;
    int depth = 0;
    size_t i = 0;
    bool found = false;
    for (; i < backwards.size(); ++i) {
        const char c = backwards[i].second;
        if (c == ')') {
            --depth;
        } else if (c == '(') {
            // Depth goes down at ")" and up again at its "(", so a "(" met at zero has no partner
            // before the caret and is the call's own.
            if (depth == 0) {
                found = true;
                context.paramNumber += 1;
                context.openPosition = backwards[i].first;
                ++i;
                break;
            }
            ++depth;
        } else if (c == ',' && depth == 0) {
            context.paramNumber += 1;
        }
    }
    context.depth = depth;
    // Without an open bracket the commas counted belong to no call, so an untouched context is
    // returned.
    if (!found) return CallContext{};
    std::string name;
    for (; i < backwards.size(); ++i) {
        const char c = backwards[i].second;
        if (skipWide && static_cast<unsigned char>(c) >= 0x80) continue;
        // The name ends at a dot too: "a.foo(" gives foo, not the whole chain.
        if (std::string_view("\t\n\r .;").find(c) != std::string_view::npos) break;
        name += c;
    }
    context.name.assign(name.rbegin(), name.rend());
    return context;
}
} // namespace

bool isCommentOrStringPos(const CaretText& editor, int32_t position, bool withString)
{
    return commentOrStringStyle(editor.styleAt(position), withString) ||
           commentShadowed(editor, position);
}

WordBefore getWordBeforePos(const CaretText& editor, int32_t position)
{
    // For "x = a.b(1)[i]" the index leaves an empty pair, the argument list is dropped, and the
    // blank before a ends the word: the result is "a.b[]". The pair is what later marks the part
    // as indexed. The position returned is where reading stopped, -1 at the start of the text.
    ShadowCache shadow(editor);
    std::string collected;
    int p = 0, b = 0;
    int32_t i = std::min(position, editor.length()) - 1;
    for (; i >= 0; --i) {
        if (shadow.skipped(i, true)) continue;
        const char c = static_cast<char>(editor.charAt(i));
        if (c == '\n' || c == '\r') break;
        if (c == ')' && b == 0) {
            ++p;
        } else if (c == '(' && b == 0) {
            // An open bracket without a partner is the call the caret stands in, so "foo(ba" gives
            // "ba".
            if (--p < 0) break;
        } else if (c == ']' && p == 0) {
            if (b == 0) collected += ']';
            ++b;
        } else if (c == '[' && p == 0) {
            --b;
            if (b == 0) collected += '[';
            if (b < 0) break;
        } else if (isWordEnd(c) || isNotOperator(editor, i)) {
            // Blanks and operators end the word outside groups alone; "b(1 + 2)" is passed as one
            // piece.
            if (p == 0 && b == 0) break;
        } else if (c != 0 && p == 0 && b == 0) {
            collected += c;
        }
    }
    return {std::string(collected.rbegin(), collected.rend()), i};
}

CompletionContext getCompletionContext(CaretText& editor, std::string_view typedText,
                                       int32_t position)
{
    CompletionContext context;
    std::string typed(typedText);
    if (typed == "(") {
        context.callTipMode = true;
        // A list still open would lie over the call tip.
        editor.cancelList();
        typed.clear();
    } else if (typed == ".") {
        context.memberMode = true;
        typed.clear();
    }
    // The word is read before the state is checked, and the typed text goes on its end. A dot or
    // bracket has been removed from it, as it selects the mode instead.
    const std::string word = getWordBeforePos(editor, position).word + typed;
    if (!editor.isCurrentDocument()) return {};
    // A list on display goes on filtering by itself; a dot needs a new list nevertheless.
    if (!context.memberMode && editor.listActive()) return {};
    completeList().clear();
    editor.cancelList();
    // The editor counts lines from 0, the tree from 1.
    context.line = editor.lineFromPosition(position) + 1;
    // The context keeps a shared reference, so the raw scope pointer below stays valid as long as
    // the context does.
    context.tree = editor.documentTree();
    context.scope = scopeNodeAtLine(context.tree.get(), context.line);
    context.parts = splitDottedWord(word);
    return context;
}

CallContext findCallContextInText(const CaretText& editor, int32_t lineStart, std::string_view text)
{
    // A negative start stands for the beginning of the caret's line, so that the position reported
    // is one in the editor.
    if (lineStart < 0)
        lineStart = editor.positionFromLine(editor.lineFromPosition(editor.caretPosition()));
    std::vector<std::pair<int32_t, char>> backwards;
    for (size_t k = text.size(); k-- > 0;)
        backwards.emplace_back(lineStart + static_cast<int32_t>(k), text[k]);
    return scanCall(backwards, false);
}

CallContext findCallContextAtCaret(const CaretText& editor, int32_t position)
{
    const int32_t start = editor.positionFromLine(editor.lineFromPosition(position));
    std::vector<std::pair<int32_t, char>> backwards;
    // Just the caret's line is read; a call opened on an earlier line is not found.
    for (int32_t k = std::min(position, editor.length()) - 1; k >= start && k >= 0; --k) {
        const int c = editor.charAt(k);
        if (c >= 0x80) continue;
        backwards.emplace_back(k, static_cast<char>(c));
    }
    return scanCall(backwards, true);
}

bool isImportStatement(const CaretText& editor, int32_t position)
{
    ShadowCache shadow(editor);
    std::string collected;
    for (int32_t i = std::min(position, editor.length()) - 1; i >= 0; --i) {
        const int c = editor.charAt(i);
        if (shadow.skipped(i, true) || c >= 0x80) continue;
        // Reads back over line ends to the previous semicolon, so an import list broken over
        // several lines is recognised.
        if (c == ';') break;
        collected += static_cast<char>(c);
    }
    const std::string text =
        lowerAscii(trimBlanks(std::string(collected.rbegin(), collected.rend())));
    // The text has been trimmed, so something has to follow the word: "import " alone is not yet
    // an import statement.
    return text.find("import ") != std::string::npos || text.find("import\t") != std::string::npos;
}

int32_t getIdentifierEndPos(const CaretText& editor, int32_t position)
{
    const int32_t length = editor.length();
    for (; position < length; ++position) {
        const int c = editor.charAt(position);
        // Bytes of multi-byte characters belong to the identifier and are passed before the style
        // test.
        if (c >= 0x80) continue;
        if (isCommentOrStringPos(editor, position, true)) break;
        if (std::string_view("\t\n\r &()*+,-./:;<=>[\\]{}").find(static_cast<char>(c)) !=
            std::string_view::npos)
            break;
    }
    return position;
}

std::string getImportedModuleAtPos(const CaretText& editor, int32_t position)
{
    const int32_t length = editor.length();
    if (position < 0 || position > length) return {};
    // In "import a = b.c, d.e;" with position 12, end stops at the comma at 14 and steps back to
    // 13. The "=" at 9 becomes s1, start moves over the blank to 11, and the result is "b.c".
    int32_t end = position;
    while (end < length && editor.charAt(end) != ';' && editor.charAt(end) != ',')
        ++end;
    --end;
    int32_t s1 = -1, s2 = -1;
    for (int32_t k = end; k >= 0 && (s1 < 0 || s2 < 0); --k) {
        const int c = editor.charAt(k);
        // s1 is where this one import begins, s2 where its whole statement begins; a comma or "="
        // ends just the first.
        if (s1 < 0 && (c == ';' || c == '{' || c == ',' || c == '=')) s1 = k;
        if (s2 < 0 && (c == ';' || c == '{')) s2 = k;
    }
    // The word "import" backwards from the end, outside comments and strings.
    int32_t k = -1;
    // The last place where the six letters still fit before the end.
    for (int32_t at = end - 5; at >= 0; --at) {
        bool match = true;
        for (int32_t j = 0; j < 6 && match; ++j)
            match = editor.charAt(at + j) == "import"[j];
        if (!match || isCommentOrStringPos(editor, at, true)) continue;
        auto identChar = [](int c) {
            return c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
                   (c >= 'A' && c <= 'Z') || c >= 0x80;
        };
        // Must be a whole word: "important" and "my_import" do not count.
        if ((at > 0 && identChar(editor.charAt(at - 1))) || identChar(editor.charAt(at + 6)))
            continue;
        k = at;
        break;
    }
    // An "import" in front of the statement's start belongs to an earlier statement.
    if (k < 0 || k < s2) return {};
    int32_t start = std::max(s1 + 1, k + 6);
    while (start < length && (editor.charAt(start) == ' ' || editor.charAt(start) == '\t'))
        ++start;
    // A position on the keyword, an alias or the blanks before the module name is not on the
    // module.
    if (position < start || position > end) return {};
    std::string text;
    for (int32_t at = start; at <= end; ++at)
        text += static_cast<char>(editor.charAt(at));
    return trimBlanks(text);
}

// ---- show type, definition, procedure --------------------------------------------------

std::string getWordAroundPos(const CaretText& editor, int32_t position)
{
    ShadowCache shadow(editor);
    const int32_t length = editor.length();
    auto separator = [](char c) {
        return std::string_view("\t\n\r !()*+,-./:;<=>[\\]{}").find(c) != std::string_view::npos;
    };
    // First forwards to the end of the identifier under the position, then backwards from there
    // over the whole chain. A position on a separator gives an empty word.
    int32_t stop = position;
    for (; stop < length; ++stop) {
        if (shadow.skipped(stop, true)) continue;
        if (separator(static_cast<char>(editor.charAt(stop)))) break;
    }
    if (stop == position) return {};
    std::string collected, tail;
    int p = 0, b = 0;
    for (int32_t i = stop - 1; i >= 0; --i) {
        const bool hidden = shadow.skipped(i, true);
        const char c = static_cast<char>(editor.charAt(i));
        if (hidden) continue;
        if (c == '\n' || c == '\r') break;
        if (isWordEnd(c) || isNotOperator(editor, i)) {
            if (p == 0 && b == 0) break;
            continue;
        }
        if (c == ')' && b == 0) {
            const char next = static_cast<char>(editor.charAt(i + 1));
            // A ")" directly before a name, as in "cast(int)foo", closes something other than a
            // call in the chain, so the word begins behind it.
            if (std::isalpha(static_cast<unsigned char>(next)) || next == '_' || next == '*') break;
            ++p;
        } else if (c == '(' && b == 0) {
            if (--p < 0) break;
        } else if (c == ']' && p == 0) {
            ++b;
        } else if (c == '[' && p == 0) {
            if (--b < 0) break;
        } else if (c != 0 && p == 0 && b == 0) {
            // A multi-byte character keeps its byte order: its tail waits for its lead.
            if ((static_cast<unsigned char>(c) & 0xC0) == 0x80) {
                // For the bytes C3 A9, A9 is met first and waits; with C3 the pair goes in as C3
                // A9. The result is thus reversed by character, not by byte, and reverseWord turns
                // it round.
                tail.insert(tail.begin(), c);
            } else {
                collected += c;
                collected += tail;
                tail.clear();
            }
        }
    }
    return collected;
}

std::string reverseWord(std::string_view backwards)
{
    std::vector<std::string_view> characters;
    for (size_t i = 0; i < backwards.size();) {
        size_t end = i + 1;
        // A UTF-8 continuation byte has 10 as its top bits; it stays with the lead byte before it,
        // so that reversing does not tear a character apart.
        while (end < backwards.size() &&
               (static_cast<unsigned char>(backwards[end]) & 0xC0) == 0x80)
            ++end;
        characters.push_back(backwards.substr(i, end - i));
        i = end;
    }
    std::string result;
    for (auto it = characters.rbegin(); it != characters.rend(); ++it)
        result += *it;
    return result;
}

namespace {

std::string kindLabel(CNode node)
{
    switch (node->kind) {
    case D_ENUM:
        return "\"ENUM\"";
    case D_ENUMMEMBER:
        return "\"ENUMMEMBER\"";
    case D_MODULE:
        return "\"MODULE\"";
    case D_INTERFACE:
        return "\"INTERFACE\"";
    case D_TEMPLATE:
        return "\"TEMPLATE\"";
    case D_CLASS:
        return "\"CLASS\"";
    case D_STRUCT:
        return "\"STRUCT\"";
    case D_UNION:
        return "\"UNION\"";
    case D_FUNCTION:
        return "\"FUNCTION\"";
    default:
        break;
    }
    // A variable without a written type but with an initializer has its type inferred.
    if (node->kind == D_VARIABLE && node->type.empty() && !node->base.empty()) return "\"AUTO\"";
    return getTypeWithoutParams(node->type);
}

std::string labelled(const std::string& label)
{
    return label.empty() ? std::string() : label + " ";
}

std::string paramsOf(CNode node)
{
    return isOn(lookupSettings().showtypewithparams) ? getParamsOfType(node->type) : std::string();
}

} // namespace

ShowTypeResult getShowTypeResult(CNode d, CNode t)
{
    ShowTypeResult r;
    if (d) {
        const std::string label = labelled(kindLabel(d));
        if (d->kind & baseKinds) {
            r.text = "1st Layer = " + label + d->name + (d->base.empty() ? "" : " : " + d->base) +
                     getShowTypeText(d, true, 3);
        } else if (d->kind & D_FUNCTION) {
            // No name is added, because for a function getShowTypeText writes it on the overload
            // lines.
            r.text = "1st Layer = " + label + getShowTypeText(d, true, 3);
        } else if (d->kind & D_MODULE) {
            r.text = "1st Layer = " + label + d->name + paramsOf(d) + "\n";
            // Marks where the second part of the text starts, here the file path, further below
            // the top layer.
            r.highlightStart = static_cast<int32_t>(r.text.size());
            r.text += "File Path = " + d->type;
        } else {
            r.text = "1st Layer = " + label + d->name + paramsOf(d);
        }
    }
    if (t) {
        if (!r.text.empty()) {
            r.text += "\n";
            r.highlightStart = static_cast<int32_t>(r.text.size());
        }
        std::string label = kindLabel(t);
        // An enum member is described by its type here, not by its kind, and a node without a
        // label falls back on its type text.
        if (t->kind == D_ENUMMEMBER || label.empty()) label = getTypeWithoutParams(t->type);
        label = labelled(label);
        // Constructors of the top layer are shown just when the first layer is itself a type that
        // can be a base.
        const bool ctors = d && (d->kind & baseKinds);
        if (t->kind & baseKinds)
            r.text += "Top Layer = " + label + t->name + (t->base.empty() ? "" : " : " + t->base) +
                      getShowTypeText(t, ctors, 3);
        else if (t->kind & D_FUNCTION)
            r.text += "Top Layer = " + label + getShowTypeText(t, ctors, 3);
        else
            r.text += "Top Layer = " + label + t->name + paramsOf(t);
    }
    return r;
}
