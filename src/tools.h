// Small shared operations: texts handed to the toolkit, colours, paths,
// settings-file lines, the message box, a stack of texts, opening files, and
// the compiler context of a project. They keep no state; getFocusUnit and
// messageDialog run on the GUI thread, the rest on any thread.
#pragma once

#include "platform/guarded.h"
#include "platform/process.h"
#include "platform/sharedLibrary.h"
#include "projectTable.h"
#include "textTools.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

// One zero-terminated copy of a text for toolkit calls that keep the pointer.
class IupString
{
public:
    IupString() = default;
    IupString(std::string_view text) { assign(text); }
    IupString(const char* text) { assignC(text); }
    IupString(const IupString& other) { assign(other.view()); }
    IupString& operator=(const IupString& other)
    {
        if (this != &other) assign(other.view());
        return *this;
    }
    IupString(IupString&& other) noexcept
        : buffer_(std::move(other.buffer_)), size_(std::exchange(other.size_, 0))
    {
    }
    IupString& operator=(IupString&& other) noexcept
    {
        buffer_ = std::move(other.buffer_);
        size_ = std::exchange(other.size_, 0);
        return *this;
    }
    virtual ~IupString() = default;

    // Copies first and frees the old buffer after, so assigning a text that
    // lies in this buffer is safe.
    virtual void assign(std::string_view text);
    virtual void assignC(const char* text);                         // null: the empty text
    virtual const char* toCString() const { return buffer_.get(); } // null until assigned
    virtual std::string toText() const;                             // up to the first zero

    // The bytes as assigned, zeros included (image data holds zeros).
    std::string_view view() const
    {
        return buffer_ ? std::string_view(buffer_.get(), size_) : std::string_view();
    }
    std::size_t size() const { return size_; }

private:
    std::unique_ptr<char[]> buffer_;
    std::size_t size_ = 0;
};

std::string fromCString(const char* text);

// The path less the extension of its last component (a leading dot of the
// component is no extension).
std::string pathWithoutExtension(const std::string& path);

// The key of a document path: made absolute (untitled "NONAME#" paths stay
// as they are), "." and ".." resolved, repeated separators merged, '/'
// separators. Letter case is kept: Foo.d and foo.d are two documents.
std::string documentKey(const std::string& fullPath);
bool isUntitled(const std::string& fullPath); // begins with "NONAME#"

// A colour text as the editor takes it: red | green << 8 | blue << 16. "r g b"
// decimal, or "#hex" / "0xhex" taken as the number itself. Bad texts show the
// box "convertIupColor" and give white.
std::uint32_t convertIupColor(std::string_view text);

// The application's message box under the main dialog; returns the button
// pressed (1 Yes/OK, 2 No).
int messageDialog(const std::string& title, const std::string& message,
                  const std::string& dialogType, const std::string& buttons, int x, int y);

class Stack
{
public:
    void push(std::string text) { items_.push_back(std::move(text)); }
    // The last text, removed; the empty text when the stack is empty.
    std::string pop();
    bool empty() const { return items_.empty(); }
    std::size_t size() const { return items_.size(); }

private:
    std::vector<std::string> items_;
};

// Opens a file in its program (an executable runs with the parameters) and
// waits for it: 1 done, -2 not found, -1 other failure.
int shellExecuteOpen(const std::string& file, const std::string& parameters,
                     const std::string& folder);

// The compiler a path names: an empty path means the first of ldc2, dmd,
// ldmd2 and gdc on PATH, a bare name is looked up on PATH.
std::string resolveCompilerPath(const std::string& compilerPath);

// 4 for ldc2, 2 when dub lies beside the compiler, else 1.
int getCompilerKind(const std::string& compilerPath);

// The compiler's default import folders, from its configuration file
// (sc.ini, dmd.conf, ldc2.conf) or the folders beside it. Throws
// std::runtime_error when a configuration file exists but cannot be read.
std::vector<std::string> getDefaultImportPaths(const std::string& compilerPath);

// The compiler context of a project folder (empty: the active project, or
// none). Works on copies: the project's stored record never changes.
FocusUnit getFocusUnit(const std::string& projectDir);
// getActiveProjectDir of scintilla.h, set by wireUpcalls (the core links nothing above it).
// Unset, no project is active.
inline std::string (*activeProjectDirHook)(bool fromDocument) = nullptr;

// ---------------------------------------------------------------------------
// Command runner: one command on a thread of its own, both output streams
// collected as texts. No shell: the command text is split into words by
// platform::splitWords (or given as words). The child reads /dev/null and
// runs in its own process group, which stop() kills as a whole.
//
// Two threads share an object: the runner thread writes the texts and
// status, the owner starts, stops and waits. done() is set last; the texts
// and status are read only after done() is seen.
class Process
{
public:
    // runValue above 0 lets the command run; stop() sets it to -1.
    Process(std::string command, std::string workDir, std::int64_t runValue);
    Process(std::vector<std::string> words, std::string workDir, std::int64_t runValue);
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    // Stops a command still running and joins the thread.
    virtual ~Process();

    void start();
    // Waits for the thread; rethrows the body's failure ("Process Class
    // Exception: ...") once.
    void join();
    bool isRunning() const { return thread_.joinable() && !done(); }
    // Waits until done() or the time-out; false on time-out.
    bool waitDone(std::chrono::milliseconds timeout) const;

    virtual void stop();
    // Bit 0: standard output not empty; bit 1: standard error not empty.
    virtual int outputFlags() const;

    bool done() const { return done_.isSet(); }
    bool terminated() const { return terminated_.load(std::memory_order_acquire); }
    // The exit code, 128 + signal when killed, 127 when the program was not
    // found (its message is then in stderrText, as a shell would print it).
    int status() const { return status_; }
    // Each the last platform::outputLimits::bytes of its stream, from a
    // line start once more came; droppedLines() counts the lines before.
    const std::string& stdoutText() const { return stdoutText_; }
    const std::string& stderrText() const { return stderrText_; }
    std::size_t droppedLines() const { return droppedLines_; }
    const std::string& command() const { return command_; }
    const std::vector<std::string>& words() const { return words_; }
    const std::string& workDir() const { return workDir_; }

protected:
    virtual void run();

private:
    std::string command_;
    std::vector<std::string> words_;
    std::string workDir_;
    platform::DoneFlag done_;
    std::atomic<bool> terminated_{false};
    std::atomic<std::int64_t> runValue_;
    int status_ = -1;
    std::string stdoutText_, stderrText_;
    std::size_t droppedLines_ = 0;
    std::exception_ptr failure_;
    platform::ChildProcess child_; // started by the runner, killed by stop()
    std::thread thread_;
};

// ---------------------------------------------------------------------------
// Shared libraries and plug-ins.
//
// A library is loaded once per path text (exactly as given: two spellings
// of one file are two entries) and freed when its last user releases it.
// The cache is process-wide, guarded by its own lock; loading and freeing
// also hold the library's own lock, always taken first.
class SharedLib
{
public:
    explicit SharedLib(std::string path) : path_(std::move(path)) {}
    SharedLib(const SharedLib&) = delete;
    SharedLib& operator=(const SharedLib&) = delete;

    // The cached library of the path, loaded, with its count raised by one.
    // When loading fails: throws std::runtime_error ("Couldn't load shared
    // library '<path>' : <reason>") with the flag set, null without it.
    static std::shared_ptr<SharedLib> get(const std::string& path, bool throwOnError);
    // The entry's address; null when absent, or throws ("Couldn't load
    // symbol ...") with the flag set.
    void* getSymbol(const char* name, bool throwOnError);
    // Lowers the count; at zero frees the library and leaves the cache. A
    // library not loaded, or not held by anyone, is left alone.
    void release(bool throwOnError);

    const std::string& path() const { return path_; }
    int refCount() const;
    bool isLoaded() const;

    // The cache's entries, for checks: path texts and their counts.
    static std::vector<std::pair<std::string, int>> cached();

private:
    void load(bool throwOnError);
    void unload(bool throwOnError);

    mutable std::mutex lock_;
    platform::SharedLibrary library_;
    std::string path_;
    int refCount_ = 0; // guarded by the cache's lock
};

// A custom tool whose program is a shared library. It needs the entry
// "kestrune_Dll_Go" (given the library's path as UTF-8, called on each run)
// and may have "kestrune_Dll_Release" (called once before the library is
// released). Made, run and ended on the GUI thread.
class CPLUGIN
{
public:
    // Loads the plug-in. When the library does not load or has no Go entry,
    // shows the box "Error" ("Load <name> Error!\n" and what failed) and
    // throws std::runtime_error with the same text; nothing stays cached.
    CPLUGIN(std::string name, std::string path);
    CPLUGIN(const CPLUGIN&) = delete;
    CPLUGIN& operator=(const CPLUGIN&) = delete;
    // Unloads; an error in releasing the library is dropped here.
    virtual ~CPLUGIN();

    // While the entry runs, unload waits: the library is freed once it has
    // returned.
    virtual void go();
    virtual bool isLoaded() const { return loaded_; }
    bool isRunning() const { return running_ > 0; }
    virtual const std::string& getPath() const { return path_; }
    virtual const std::string& getName() const { return name_; }
    // Calls Release when present, then releases the library (throwing on
    // error). A second call does nothing.
    virtual void unload();

    bool hasRelease() const { return hasRelease_; }

private:
    void finishRun();

    using GoEntry = void (*)(const char*);
    using ReleaseEntry = void (*)();

    GoEntry goEntry_ = nullptr;
    ReleaseEntry releaseEntry_ = nullptr;
    std::shared_ptr<SharedLib> lib_;
    std::string name_;
    std::string path_;
    bool loaded_ = false;
    bool hasRelease_ = false;
    int running_ = 0;
    bool unloadPending_ = false;
};

// The plug-ins by custom-tool name, kept by the custom-tool action. GUI
// thread only.
extern std::map<std::string, std::unique_ptr<CPLUGIN>> pluginTable;

// Ends every plug-in (Release, then the library) and empties the table, so
// a second call at shut-down does nothing.
void releaseAllPlugins();
// Ends a plug-in taken out of the table: at once, or, while its entry is
// still running (it called back into the IDE), once the entry has returned.
void retirePlugin(std::unique_ptr<CPLUGIN> plugin);
// Frees the retired plug-ins whose entries have returned.
void collectRetiredPlugins();

// The current named compiler option set's options and compiler (a set of
// one separator leaves compiler as it was); false when none is current or
// no set has its name.
bool findCustomCompiler(std::string& options, std::string& compiler);
