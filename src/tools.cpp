/*
 * Provides helpers for text, paths and colours, finds D compilers with their import folders, runs
 * commands on a thread and loads plug-ins. getFocusUnit builds on the compiler part: it chooses
 * compiler and options for a project and adds that compiler's import folders. A Process runs its
 * command once; its thread fills in output and status, and join() hands a failure to the caller.
 * Shared libraries are kept in one table by path with a count of users, and a plug-in holds one
 * count from its load to its unload. A plug-in whose code is still running is set aside and
 * unloaded when the run ends.
 */
#include "tools.h"

#include "global.h"
#include "platform/guarded.h"
#include "platform/paths.h"
#include "platform/shellOpen.h"
#include "toolkit/iup.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <regex>
#include <source_location>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// IupString

void IupString::assign(std::string_view text)
{
    // The extra zero byte ends the text. The copy is complete before buffer_ is replaced, so text
    // may point into the old buffer.
    auto fresh = std::make_unique<char[]>(text.size() + 1);                // zero-filled
    if (!text.empty()) std::memcpy(fresh.get(), text.data(), text.size()); // data() may be null
    buffer_ = std::move(fresh);
    size_ = text.size();
}

// A null becomes an empty text with a buffer of its own, not a null buffer.
void IupString::assignC(const char* text)
{
    assign(text ? std::string_view(text) : std::string_view());
}

// Reads up to the first zero byte, so a text with one inside comes back shorter than size_ says.
std::string IupString::toText() const
{
    return buffer_ ? std::string(buffer_.get()) : std::string();
}

std::string fromCString(const char* text)
{
    return text ? std::string(text) : std::string();
}

bool isUntitled(const std::string& fullPath)
{
    return fullPath.starts_with("NONAME#");
}

std::string documentKey(const std::string& fullPath)
{
    // An empty or untitled name stands for no file on disk, so it is not made absolute; that would
    // tie the key to the current folder.
    if (fullPath.empty() || isUntitled(fullPath)) return normalizeSlashPath(fullPath);
    return normalizeSlashPath(platform::absolutePath(normalizeSlashPath(fullPath)));
}

std::string pathWithoutExtension(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = path.find_last_of('.');
    // The dot has to lie behind the first character of the file name. "/a/x.d" gives "/a/x", while
    // "/a.b/c" and "/a/.rc" come back unchanged.
    if (dot == std::string::npos || dot <= start) return path;
    return path.substr(0, dot);
}

// ---------------------------------------------------------------------------
// Colours

namespace {

// Reads hex digits up to the first other character, so "12G" gives 0x12. It fails without a digit
// or above 32 bits, and value is then left as it was.
bool parseHex(std::string_view digits, std::uint32_t& value)
{
    std::uint64_t v = 0;
    std::size_t n = 0;
    for (; n < digits.size(); ++n) {
        char c = digits[n];
        int d = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : -1;
        if (d < 0) break;
        v = v * 16 + static_cast<unsigned>(d);
        // Checked after each digit, so the 64-bit sum cannot overflow however long the text is.
        if (v > 0xFFFFFFFFull) return false;
    }
    if (n == 0) return false;
    value = static_cast<std::uint32_t>(v);
    return true;
}

// A whole signed decimal int32: an optional sign, then digits only.
bool parseDecimal(std::string_view text, std::int32_t& value)
{
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i == text.size()) return false;
    std::int64_t v = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        v = v * 10 + (text[i] - '0');
        // The bound is one above the largest int32, because the sign is applied later:
        // "-2147483648" is valid, and the same number without the minus is refused further down.
        if (v > 2147483648ll) return false;
    }
    if (negative) v = -v;
    if (v > 2147483647ll) return false;
    value = static_cast<std::int32_t>(v);
    return true;
}

} // namespace

// Three decimal numbers are packed with the first in the lowest byte: "255 128 0" gives 0x0080FF.
// A text that is too short, or not made of three pieces, gives white silently; a number that
// cannot be read also brings up a message.
std::uint32_t convertIupColor(std::string_view text)
{
    constexpr std::uint32_t white = 0xFFFFFF;
    if (text.size() < 2) return white;
    std::uint32_t result = 0;
    bool ok = false;
    if (text[0] == '#') {
        ok = parseHex(text.substr(1), result);
    } else if (text.substr(0, 2) == "0x") {
        ok = parseHex(text.substr(2), result);
    } else {
        std::vector<std::string_view> pieces;
        std::size_t start = 0;
        for (;;) {
            std::size_t blank = text.find(' ', start);
            // At the last piece blank is npos, and substr cuts the huge length down to the rest.
            // Two blanks in a row make an empty piece, so "1  2 3" has four and gives white.
            pieces.push_back(text.substr(start, blank - start));
            if (blank == std::string_view::npos) break;
            start = blank + 1;
        }
        if (pieces.size() != 3) return white;
        std::int32_t rgb[3];
        ok = true;
        for (int i = 0; i < 3 && ok; ++i)
            ok = parseDecimal(pieces[i], rgb[i]);
        // Unsigned, so out-of-range numbers wrap instead of being undefined.
        if (ok)
            result = static_cast<std::uint32_t>(rgb[0]) | static_cast<std::uint32_t>(rgb[1]) << 8 |
                     static_cast<std::uint32_t>(rgb[2]) << 16;
    }
    if (!ok) {
        iup::Message("convertIupColor", "ISSUE #22");
        return white;
    }
    return result;
}

// ---------------------------------------------------------------------------
// Paths and texts

int messageDialog(const std::string& title, const std::string& message,
                  const std::string& dialogType, const std::string& buttons, int x, int y)
{
    iup::Ihandle* dlg = iup::MessageDlg();
    iup::SetAttribute(dlg, "PARENTDIALOG", "KESTRUNE_MAIN_DIALOG");
    iup::SetAttribute(dlg, "DIALOGTYPE", dialogType);
    iup::SetAttribute(dlg, "TITLE", title);
    iup::SetAttribute(dlg, "BUTTONS", buttons);
    iup::SetAttribute(dlg, "VALUE", message);
    iup::Popup(dlg, x, y);
    // Popup returns once the box is closed; the answer has to be read before the element is
    // destroyed.
    int button = iup::GetInt(dlg, "BUTTONRESPONSE");
    iup::Destroy(dlg);
    return button;
}

// An empty stack gives an empty text, which a caller cannot tell from an empty item.
std::string Stack::pop()
{
    if (items_.empty()) return {};
    std::string last = std::move(items_.back());
    items_.pop_back();
    return last;
}

int shellExecuteOpen(const std::string& file, const std::string& parameters,
                     const std::string& folder)
{
    return platform::shellOpen(file, parameters, folder);
}

// ---------------------------------------------------------------------------
// Compilers

namespace {

bool isFile(const std::string& path)
{
    struct stat st
    {
    };
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool isDirectory(const std::string& path)
{
    struct stat st
    {
    };
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string findOnPath(const std::string& name)
{
    const char* path = std::getenv("PATH");
    if (!path) return {};
    for (const auto& dir : splitByChars(path, ":")) {
        std::string candidate = dir + "/" + name;
        // Folders carry the execute bit too, so the test for a regular file is needed as well. The
        // first match in the order of PATH wins.
        if (isFile(candidate) && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

// "dmd" gives ".", "/dmd" gives "/", and "/usr/bin/dmd" gives "/usr/bin".
std::string folderOf(const std::string& path)
{
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string stemOf(const std::string& path)
{
    return fs::path(path).stem().string();
}

std::string readWhole(const std::string& path)
{
    auto fail = [&] { throw std::runtime_error(path + ": " + std::strerror(errno)); };
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) fail();
    std::string text;
    char buf[8192];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        // A signal interrupted the read before any data came; it is simply tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // close() may change errno, and fail() builds its message from it.
            int e = errno;
            ::close(fd);
            errno = e;
            fail();
        }
        if (n == 0) break;
        text.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return text;
}

void replaceAll(std::string& text, std::string_view from, std::string_view to)
{
    // The search goes on behind the inserted text, so a replacement that contains the searched
    // text does not loop for ever. The searched text must not be empty.
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// The -I folders of the DFLAGS= lines of sc.ini or dmd.conf.
std::vector<std::string> dflagsImports(const std::string& text, const std::string& dir)
{
    std::vector<std::string> result;
    for (std::string_view line : editorLines(text)) {
        if (line.size() < 8 || !line.starts_with("DFLAGS=")) continue;
        std::string rest(line.substr(7));
        // With tabs turned into blanks, a blank is the one character that ends an unquoted path.
        for (char& c : rest)
            if (c == '\t') c = ' ';
        std::size_t p = 0;
        for (;;) {
            std::size_t i = rest.find("-I", p);
            if (i == std::string::npos) break;
            // The quote has to stand directly before the switch, as in "-I/my libs"; the path then
            // runs to the closing quote and may contain blanks.
            bool quoted = i > p && rest[i - 1] == '"';
            std::size_t begin = i + 2;
            if (begin >= rest.size()) break;
            std::size_t end = rest.find(quoted ? '"' : ' ', begin);
            if (end == std::string::npos) {
                if (quoted) break; // no closing quote: not taken
                end = rest.size(); // the line's end ends an unquoted path
            }
            // One switch can name several folders separated by semicolons. The placeholder in them
            // stands for the folder passed in as dir.
            for (auto piece : splitByChars(rest.substr(begin, end - begin), ";")) {
                replaceAll(piece, "%@P%", dir);
                result.push_back(normalizeSlashPath(piece));
            }
            p = end;
        }
    }
    return result;
}

// The -I switches of the sections of ldc2.conf that apply to this machine.
std::vector<std::string> ldcConfImports(const std::string& text, const std::string& dir)
{
    static const std::regex section(R"re(^\s*(default|"([^"]*)")\s*:)re");
    static const std::regex quoted(R"re("(-I[^"]*)")re");
    const std::string triple = "x86_64-unknown-linux-gnu";
    std::vector<std::string> result;
    // Switches before the first section header belong to no section and are skipped.
    bool applies = false;
    for (std::string_view raw : editorLines(text)) {
        std::string line(raw.substr(0, raw.find("//")));
        std::smatch m;
        if (std::regex_search(line, m, section)) {
            if (m[1] == "default") {
                applies = true;
            } else {
                try {
                    // The section's name is itself a pattern, searched for in the machine's
                    // triple. One that is no valid pattern makes the section not apply, instead of
                    // ending the whole search.
                    applies = std::regex_search(triple, std::regex(m[2].str()));
                } catch (const std::regex_error&) {
                    applies = false;
                }
            }
            continue;
        }
        if (!applies) continue;
        for (auto it = std::sregex_iterator(line.begin(), line.end(), quoted);
             it != std::sregex_iterator(); ++it) {
            // Drops the "-I" that the pattern captured along with the folder.
            std::string folder = (*it)[1].str().substr(2);
            replaceAll(folder, "%%ldcbinarypath%%", dir);
            result.push_back(normalizeSlashPath(folder));
        }
    }
    return result;
}

} // namespace

// An empty path takes the first of the four known compilers found on PATH. A name without a slash
// is looked up there; anything else, and a name not found, comes back as given, so the result need
// not exist.
std::string resolveCompilerPath(const std::string& compilerPath)
{
    if (compilerPath.empty()) {
        for (const char* name : {"ldc2", "dmd", "ldmd2", "gdc"})
            if (auto found = findOnPath(name); !found.empty()) return found;
        return {};
    }
    if (compilerPath.find('/') == std::string::npos) {
        if (auto found = findOnPath(compilerPath); !found.empty()) return found;
    }
    return compilerPath;
}

// Only the name ldc2 decides by itself. For the others, ldmd2 included, it matters whether dub
// lies in the same folder.
int getCompilerKind(const std::string& compilerPath)
{
    std::string path = resolveCompilerPath(compilerPath);
    if (stemOf(path) == "ldc2") return 4;
    std::string dir = folderOf(path);
    return isFile(dir + "/dub") || isFile(dir + "/dub.exe") ? 2 : 1;
}

// Tries the places where a compiler's import folders can be found, from the most to the least
// specific. A configuration file that exists but cannot be read throws out of readWhole.
std::vector<std::string> getDefaultImportPaths(const std::string& compilerPath)
{
    std::string path = resolveCompilerPath(compilerPath);
    if (path.empty()) return {};
    std::string dir = folderOf(path);
    std::string stem = stemOf(path);

    if (stem == "ldc2" || stem == "ldmd2") {
        std::string beside = normalizeSlashPath(dir + "/../import");
        // An import folder next to the compiler's own folder settles it without reading any
        // configuration.
        if (isDirectory(beside)) return {beside};
        for (const auto& conf :
             {dir + "/ldc2.conf", dir + "/../etc/ldc2.conf", std::string("/etc/ldc2.conf")}) {
            if (!isFile(conf)) continue;
            auto found = ldcConfImports(readWhole(conf), dir);
            // A file that yields no folder does not end the search; the next one is tried.
            if (!found.empty()) return found;
        }
        // ldc2 ends here even if the folder does not exist, while ldmd2 goes on with the dmd files
        // below.
        if (stem == "ldc2") return {beside};
    }

    std::vector<std::string> result;
    std::vector<std::string> configs = {dir + "/sc.ini", dir + "/dmd.conf"};
    if (stem == "dmd") configs.push_back("/etc/dmd.conf");
    for (const auto& conf : configs) {
        std::error_code ec;
        if (!fs::exists(conf, ec)) continue;
        result = dflagsImports(readWhole(conf), dir);
        // The first file that exists is the only one read, even if it names no folder.
        break;
    }
    // Falls back to a source tree above the compiler: from "/opt/dmd2/linux/bin64" the first
    // candidate becomes "/opt/dmd2/src/phobos".
    if (result.empty()) {
        for (const char* rel : {"/../../src/phobos", "/../../src/druntime/import"}) {
            std::string folder = fs::path(dir + rel).lexically_normal().string();
            if (isDirectory(folder)) result.push_back(folder);
        }
    }
    return result;
}

// Gathers compiler, options, target and folders for a build. Without a known project only compiler
// and options come from the settings; otherwise the project's values count, and gaps are filled
// from the settings.
FocusUnit getFocusUnit(const std::string& projectDir)
{
    FocusUnit unit;
    std::string setOptions, setCompiler;
    findCustomCompiler(setOptions, setCompiler);
    std::string defaultCompiler = !setCompiler.empty()    ? setCompiler
                                  : isOff(settings.Bit64) ? settings.compilerpath
                                                          : settings.x64compilerpath;
    std::string dir = !projectDir.empty()    ? projectDir
                      : activeProjectDirHook ? activeProjectDirHook(true)
                                             : std::string();
    auto project = dir.empty() ? projectTable.end() : projectTable.find(dir);
    if (project == projectTable.end()) {
        unit.compiler = defaultCompiler;
        unit.option = setOptions;
    } else {
        // Copies of the stored record: appending import paths below must not
        // grow the project's own lists.
        const PROJECT& p = project->second;
        unit.compiler = p.compilerPath;
        unit.option = p.compilerOption;
        unit.target = p.targetName;
        unit.incdir = p.includeDirs;
        unit.libdir = p.libDirs;
        if (!p.focusOn.empty()) {
            // A focus that is found replaces the whole unit, options included, and empty options
            // in it stay empty. A focus name without an entry leaves the project's own values in
            // place.
            if (auto focus = p.focusUnits.find(p.focusOn); focus != p.focusUnits.end())
                unit = focus->second;
        } else if (unit.option.empty()) {
            unit.option = setOptions;
        }
        // After the focus was taken over, since that may have no compiler either; the import
        // folders below depend on it.
        if (unit.compiler.empty()) unit.compiler = defaultCompiler;
    }
    for (auto& folder : getDefaultImportPaths(unit.compiler))
        unit.incdir.push_back(std::move(folder));
    return unit;
}

// ---------------------------------------------------------------------------
// Process

Process::Process(std::string command, std::string workDir, std::int64_t runValue)
    : command_(std::move(command)), words_(platform::splitWords(command_)),
      workDir_(std::move(workDir)), runValue_(runValue)
{
}

Process::Process(std::vector<std::string> words, std::string workDir, std::int64_t runValue)
    : words_(std::move(words)), workDir_(std::move(workDir)), runValue_(runValue)
{
    // Builds the readable command line only; run() passes words_ to the child as they are. Empty
    // words and those with blanks are put in quotes so that they can be told apart.
    for (const auto& w : words_) {
        if (!command_.empty()) command_ += ' ';
        command_ += w.find_first_of(" \t") == std::string::npos && !w.empty() ? w : '"' + w + '"';
    }
}

Process::~Process()
{
    // Destroying a std::thread that was not joined ends the program, so an unfinished command is
    // stopped and waited for.
    if (thread_.joinable()) {
        if (!done()) stop();
        thread_.join();
    }
}

void Process::start()
{
    if (thread_.joinable()) return; // one object runs one command once
    thread_ = std::thread([this] { run(); });
}

void Process::join()
{
    if (thread_.joinable()) thread_.join();
    // The exchange clears the failure, so it is thrown once; a second join returns quietly.
    if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

bool Process::waitDone(std::chrono::milliseconds timeout) const
{
    return done_.waitFor(timeout);
}

void Process::stop()
{
    // Set before the kill: if the child is not running yet, run() sees the value right after
    // starting it and kills it there.
    runValue_.store(-1);
    child_.kill();
}

// 1 stands for standard output and 2 for standard error, so 3 means both. The texts have no lock,
// so this belongs after the end of the run.
int Process::outputFlags() const
{
    return (stdoutText_.empty() ? 0 : 1) | (stderrText_.empty() ? 0 : 2);
}

void Process::run()
{
    try {
        if (words_.empty()) throw std::runtime_error("empty command");
        std::error_code ec;
        if (!workDir_.empty() && !fs::is_directory(workDir_, ec))
            throw std::runtime_error("working folder \"" + workDir_ + "\" does not exist");
        // A stop() that came before this point keeps the command from starting; the run then ends
        // normally without output.
        if (runValue_.load() > 0) {
            if (!child_.start(words_, workDir_)) {
                // What a shell would have said: the runner itself did its part.
                const int err = child_.errorNumber();
                stderrText_ = words_[0] + ": " +
                              (err == ENOENT ? std::string("command not found")
                                             : std::string(std::strerror(err))) +
                              "\n";
                // The usual shell codes: 127 for a command not found, 126 for one that could not
                // be started.
                status_ = err == ENOENT ? 127 : 126;
            } else {
                if (runValue_.load() <= 0) child_.kill(); // stopped while starting
                // A program printing without end keeps only its tail here.
                const std::size_t limit = platform::outputLimits::bytes;
                auto keepTail = [this](std::string& text, std::size_t keep) {
                    // Cuts behind the first line end in the part to be kept, so that the tail
                    // starts with a whole line; without one the cut falls inside a line. The text
                    // must be longer than keep, or the subtraction would wrap.
                    std::size_t cut = text.find('\n', text.size() - keep);
                    cut = cut == std::string::npos ? text.size() - keep : cut + 1;
                    droppedLines_ += static_cast<std::size_t>(
                        std::count(text.begin(), text.begin() + static_cast<long>(cut), '\n'));
                    text.erase(0, cut);
                };
                status_ = child_.wait([&](platform::ChildStream stream, std::string_view bytes) {
                    std::string& text =
                        stream == platform::ChildStream::Output ? stdoutText_ : stderrText_;
                    text.append(bytes);
                    // Trimming waits for twice the limit, so that the costly erase at the front
                    // happens once in a while and not at every chunk. The loop after the wait
                    // brings both texts down to the limit.
                    if (text.size() > 2 * limit) keepTail(text, limit);
                });
                for (std::string* text : {&stdoutText_, &stderrText_})
                    if (text->size() > limit) keepTail(*text, limit);
            }
        }
        terminated_.store(true, std::memory_order_release);
        // Set after output and status are complete, because waiters go on from here. The error
        // path sets it too, or they would wait for ever.
        done_.set();
    } catch (const std::exception& e) {
        failure_ = std::make_exception_ptr(
            std::runtime_error(std::string("Process Class Exception: ") + e.what()));
        done_.set();
    }
}

// ---------------------------------------------------------------------------
// Shared libraries and plug-ins

namespace {

// Carries where it was raised, for the plug-in's error box.
class SharedLibError : public std::runtime_error
{
public:
    SharedLibError(const std::string& message, std::source_location where)
        : std::runtime_error(message), where_(where)
    {
    }
    std::string describe() const
    {
        return std::string("SharedLibError@") + fs::path(where_.file_name()).filename().string() +
               "(" + std::to_string(where_.line()) + "): " + what();
    }

private:
    std::source_location where_;
};

// The default argument is evaluated at the call, so the location is that of the caller raising the
// error, not of this function.
[[noreturn]] void raise(const std::string& message,
                        std::source_location where = std::source_location::current())
{
    throw SharedLibError(message, where);
}

using SharedLibMap = std::map<std::string, std::shared_ptr<SharedLib>>;

// Process-wide; its lock guards the table and every count. Function-local so that it
// exists before any caller, whatever the start-up order.
platform::Guarded<SharedLibMap>& sharedLibTable()
{
    static platform::Guarded<SharedLibMap> table;
    return table;
}

// Removes the entry only when it is this object: a failed load must not
// drop a newer entry made for the same path meanwhile.
void forget(SharedLibMap& table, const SharedLib* lib)
{
    auto it = table.find(lib->path());
    if (it != table.end() && it->second.get() == lib) table.erase(it);
}

} // namespace

// Returns the library for a path, loading it at first use. Each successful call adds one count,
// which has to be given back with release(). On failure it throws or returns null, as asked.
std::shared_ptr<SharedLib> SharedLib::get(const std::string& path, bool throwOnError)
{
    std::shared_ptr<SharedLib> lib = sharedLibTable().with([&](SharedLibMap& table) {
        auto& slot = table[path];
        if (!slot) slot = std::make_shared<SharedLib>(path);
        // Counted before loading, under the table's lock, so that a release() elsewhere cannot
        // close the library in between.
        ++slot->refCount_;
        return slot;
    });
    std::exception_ptr failure;
    bool loaded = false;
    {
        // Loading holds only this library's lock; the table stays free for other paths. Where both
        // locks are needed, as in release(), this one is taken first, and the reverse order could
        // deadlock.
        std::lock_guard own(lib->lock_);
        if (!lib->library_.isOpen()) {
            try {
                lib->load(throwOnError);
            } catch (...) {
                failure = std::current_exception();
            }
        }
        loaded = lib->library_.isOpen();
    }
    if (!loaded) {
        sharedLibTable().with([&](SharedLibMap& table) {
            // Undoes the count and the entry, so that a later call for this path starts afresh.
            forget(table, lib.get());
            --lib->refCount_;
        });
        if (failure) std::rethrow_exception(failure);
        return nullptr;
    }
    return lib;
}

void SharedLib::load(bool throwOnError)
{
    // An empty path would hand back the program itself.
    if (!library_.open(path_) && throwOnError)
        raise("Couldn't load shared library '" + path_ + "' : " + library_.error());
}

void SharedLib::unload(bool throwOnError)
{
    library_.close();
    (void)throwOnError; // dlclose through the wrapper reports no failure
}

void* SharedLib::getSymbol(const char* name, bool throwOnError)
{
    std::lock_guard own(lock_);
    // A null name counts as a symbol not found.
    void* address = name ? library_.symbol(name) : nullptr;
    if (!address && throwOnError)
        raise("Couldn't load symbol '" + std::string(name ? name : "") + "' from shared library '" +
              path_ + "' : " + library_.error());
    return address;
}

// Gives back one count and closes the library at the last one. Nothing happens if it is not open
// or has no count left.
void SharedLib::release(bool throwOnError)
{
    std::lock_guard own(lock_);
    sharedLibTable().with([&](SharedLibMap& table) {
        if (!library_.isOpen() || refCount_ <= 0) return;
        if (--refCount_ > 0) return;
        try {
            unload(throwOnError);
        } catch (...) {
            // Closing failed, so the count is restored and the entry stays.
            ++refCount_;
            throw;
        }
        // Drops the table's reference. The caller must hold its own, or this object would vanish
        // while its lock is held.
        forget(table, this);
    });
}

int SharedLib::refCount() const
{
    return sharedLibTable().with([&](const SharedLibMap&) { return refCount_; });
}

bool SharedLib::isLoaded() const
{
    std::lock_guard own(lock_);
    return library_.isOpen();
}

// A copy made under the lock, so the caller can go through it while the table changes.
std::vector<std::pair<std::string, int>> SharedLib::cached()
{
    return sharedLibTable().with([](const SharedLibMap& table) {
        std::vector<std::pair<std::string, int>> out;
        for (const auto& [path, lib] : table)
            out.emplace_back(path, lib->refCount_);
        return out;
    });
}

CPLUGIN::CPLUGIN(std::string name, std::string path)
    : name_(std::move(name)), path_(std::move(path))
{
    try {
        lib_ = SharedLib::get(path_, true);
        // The go entry is required and its absence fails the load; the release entry further down
        // is optional.
        goEntry_ = reinterpret_cast<GoEntry>(lib_->getSymbol("kestrune_Dll_Go", true));
        loaded_ = true;
        releaseEntry_ =
            reinterpret_cast<ReleaseEntry>(lib_->getSymbol("kestrune_Dll_Release", false));
        hasRelease_ = releaseEntry_ != nullptr;
    } catch (const std::exception& e) {
        const auto* own = dynamic_cast<const SharedLibError*>(&e);
        const std::string text = "Load " + name_ + " Error!\n" +
                                 (own ? own->describe() : std::string("Exception: ") + e.what());
        try {
            // The destructor does not run for an object whose constructor throws, so the library
            // is given back by hand.
            unload();
        } catch (const std::exception&) {
            // the load error is the one worth telling
        }
        iup::Message("Error", text.c_str());
        throw std::runtime_error(text);
    }
}

CPLUGIN::~CPLUGIN()
{
    try {
        // An exception leaving a destructor would end the program.
        unload();
    } catch (const std::exception&) {
        // nothing left to tell at this point
    }
}

void CPLUGIN::go()
{
    if (!loaded_ || !goEntry_) return;
    // A count and not a flag, since the entry can lead back into go() before it returns. finishRun
    // is called on both ways out to keep it right.
    ++running_;
    try {
        goEntry_(path_.c_str());
    } catch (...) {
        finishRun();
        throw;
    }
    finishRun();
}

void CPLUGIN::finishRun()
{
    // Only the end of the outermost run carries out an unload that was put off.
    if (--running_ > 0 || !unloadPending_) return;
    unloadPending_ = false;
    unload();
}

void CPLUGIN::unload()
{
    if (!lib_) return;
    if (running_ > 0) {
        unloadPending_ = true; // its code is still on the stack
        return;
    }
    // The plug-in's own clean-up is code in the library, so it runs while that is still open.
    if (releaseEntry_) releaseEntry_();
    // The members are cleared before the release, so a second unload finds nothing to do. The
    // local pointer keeps the library object alive during its own release().
    auto lib = std::exchange(lib_, nullptr);
    goEntry_ = nullptr;
    releaseEntry_ = nullptr;
    loaded_ = false;
    hasRelease_ = false;
    lib->release(true);
}

std::map<std::string, std::unique_ptr<CPLUGIN>> pluginTable;

namespace {
// Plug-ins out of the table whose entries still run (GUI thread).
std::vector<std::unique_ptr<CPLUGIN>> retiredPlugins;
} // namespace

// Takes the plug-in over and unloads it. One that is not running is destroyed on return, while a
// running one is kept, because go() still needs its object after the entry returns.
void retirePlugin(std::unique_ptr<CPLUGIN> plugin)
{
    if (!plugin) return;
    try {
        plugin->unload();
    } catch (const std::exception&) {
        // the library stays loaded; nothing else to do about it
    }
    if (plugin->isRunning()) retiredPlugins.push_back(std::move(plugin));
}

// Destroys the set-aside plug-ins whose runs have ended since; those still running wait for a
// later call.
void collectRetiredPlugins()
{
    std::erase_if(retiredPlugins, [](const auto& p) { return !p->isRunning(); });
}

void releaseAllPlugins()
{
    // Taken out of the table first, so clean-up code of a plug-in that reaches the table finds it
    // empty and cannot disturb this loop.
    auto plugins = std::move(pluginTable);
    pluginTable.clear();
    for (auto& [name, plugin] : plugins)
        retirePlugin(std::move(plugin)); // the others still go when one fails
    collectRetiredPlugins();
}
