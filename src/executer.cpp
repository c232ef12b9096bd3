#include "executer.h"

#include "actionManager.h"
#include "compilerMessage.h"
#include "layout.h"
#include "layouts/messagePanel.h"
#include "layouts/projectPanel.h"
#include "layouts/toolbar.h"
#include "main.h"
#include "menu.h"
#include "platform/guarded.h"
#include "platform/process.h"
#include "platform/workers.h"
#include "project.h"
#include "scintilla.h"
#include "tools.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace {

std::string lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

bool contains(const std::vector<std::string>& words, std::string_view w)
{
    return std::find(words.begin(), words.end(), w) != words.end();
}

bool startsWith(std::string_view s, std::string_view p)
{
    return s.substr(0, p.size()) == p;
}

// The last component without its extension (a leading "." is no extension).
std::string stem(const std::string& path)
{
    std::string name = path.substr(path.find_last_of("/\\") + 1);
    auto dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

std::string withoutExtension(const std::string& path)
{
    auto slash = path.find_last_of("/\\");
    auto dot = path.rfind('.');
    std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    if (dot == std::string::npos || dot <= nameStart) return path;
    return path.substr(0, dot);
}

std::string extensionOf(const std::string& path)
{
    std::string s = stem(path);
    std::string name = path.substr(path.find_last_of("/\\") + 1);
    return lower(name.substr(s.size()));
}

std::string folderOf(const std::string& path)
{
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

bool isAbsoluteName(std::string_view p)
{
    if (!p.empty() && p[0] == '/') return true;
    if (p.size() >= 3 && p[1] == ':' && (p[2] == '/' || p[2] == '\\')) return true;
    return p.size() >= 3 && (p[0] == '/' || p[0] == '\\') && (p[1] == '/' || p[1] == '\\') &&
           p[2] != '/' && p[2] != '\\';
}

bool validFileName(std::string_view name)
{
    if (name.empty() || name.size() > 259) return false;
    for (unsigned char c : name)
        if (c < 32 ||
            std::string_view("\"*/:<>?\\|").find(static_cast<char>(c)) != std::string_view::npos)
            return false;
    return name.back() != ' ' && name.back() != '.';
}

bool isExecutableFile(const std::string& path)
{
    std::error_code ec;
    return fs::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0;
}

// What a compiler of ours leaves: a regular file of our own in the ELF
// format (a link, a script or a file of another user is none).
bool isCompiledProgram(const std::string& path)
{
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) return false;
    char magic[4] = {};
    const bool elf = ::read(fd, magic, 4) == 4 && std::memcmp(magic,
                                                              "\x7f"
                                                              "ELF",
                                                              4) == 0;
    ::close(fd);
    return elf;
}

// A target that stays inside its project folder: no absolute path, no "..".
bool targetInsideProject(const std::string& target)
{
    if (target.empty() || isAbsoluteName(target)) return false;
    for (const auto& part : splitByChars(target, "/\\"))
        if (part == "..") return false;
    return true;
}

void printOutput(const std::string& text, bool replace)
{
    if (mainMessagePanel) mainMessagePanel->printOutputPanel(text, replace);
}

void showOutput()
{
    if (messageWindowMenuItem && isOff(iup::GetAttribute(messageWindowMenuItem, "VALUE")))
        toggleMessageWindow(messageWindowMenuItem);
    if (bottomTabs) iup::SetInt(bottomTabs, "VALUEPOS", 0);
}

void refocus()
{
    if (CScintilla* doc = getActiveDocument()) iup::SetFocus(doc->getIupScintilla());
}

void post(const WorkerSnapshot& s, OutputEvent event)
{
    postOutput(s.output, std::move(event));
}

void print(const WorkerSnapshot& s, std::string text)
{
    post(s, outputEvent::Print{std::move(text)});
}

// A compiler's output by lines; an empty output is one empty line.
std::vector<std::string_view> outputLines(std::string_view text)
{
    return editorLines(text, text.empty());
}

// Process-wide: the open "Compiling......" windows (GUI thread only).
std::set<iup::Ihandle*>& openTips()
{
    static std::set<iup::Ihandle*> tips;
    return tips;
}

// Process-wide player seam (tests hear the sounds through it).
platform::Guarded<std::function<void(const std::string&)>> soundPlayer;

void closeTip(const WorkerSnapshot& s, iup::Ihandle*& tip)
{
    if (!tip) return;
    if (iup::IsGuiThread())
        closeCompilingTip(tip);
    else
        post(s, outputEvent::CloseTip{tip});
    tip = nullptr;
}

// The verdict line, then the result box or sound; a stage that goes on
// (the compile stage of a build) tells only a failure.
void announceCompileResult(const WorkerSnapshot& snapshot, bool success, bool last)
{
    const auto& s = snapshot.settings;
    if (!success) {
        print(snapshot, "\nCompile Error!!");
        post(snapshot, outputEvent::Finish{});
        if (isOn(s.resultwindow))
            post(snapshot, outputEvent::ResultBox{outputEvent::Verdict::error});
        else if (isOn(s.usesfx))
            playSound(snapshot.programDir, "error.wav");
    } else {
        print(snapshot, "Compile Success!!");
        post(snapshot, outputEvent::Finish{});
        if (last) {
            if (isOn(s.resultwindow))
                post(snapshot, outputEvent::ResultBox{outputEvent::Verdict::message});
            else if (isOn(s.usesfx))
                playSound(snapshot.programDir, "success.wav");
        }
    }
}

// The words of an option text.
std::vector<std::string> words(const std::string& text)
{
    return platform::splitWords(text);
}

void append(std::vector<std::string>& to, const std::vector<std::string>& from)
{
    to.insert(to.end(), from.begin(), from.end());
}

// The folder -od names among the words (ldc2's -od=DIR, -odDIR, -od DIR; the
// last one counts, as for the compiler), or empty.
std::string objectFolderOption(const std::vector<std::string>& options)
{
    std::string od;
    for (std::size_t k = 0; k < options.size(); ++k) {
        const std::string& w = options[k];
        if (startsWith(w, "-od="))
            od = w.substr(4);
        else if (w == "-od" && k + 1 < options.size())
            od = options[k + 1];
        else if (startsWith(w, "-od"))
            od = w.substr(3);
    }
    return od;
}

// Where -c puts the object of a source, as the options lay it out.
std::string objectOf(const std::string& source, const std::string& dir,
                     const std::vector<std::string>& options)
{
    if (contains(options, "-op")) return withoutExtension(source) + ".o";
    const std::string od = objectFolderOption(options);
    std::string folder = od.empty() ? dir : isAbsoluteName(od) ? od : dir + "/" + od;
    return normalizeSlashPath(folder + "/" + stem(source) + ".o");
}

// Runs a program to its end, what it prints shown in the output pane while it
// runs; its exit status, or nothing (and nothing shown) when it did not start.
std::optional<int> runShowingOutput(const std::vector<std::string>& command,
                                    const std::string& folder, const WorkerSnapshot& snapshot)
{
    platform::ChildProcess child;
    if (!child.start(command, folder)) return std::nullopt;
    const auto feed = OutputFeed::open(snapshot.output);
    const int status = child.wait([&](platform::ChildStream stream, std::string_view bytes) {
        feed->write(stream == platform::ChildStream::Output ? 0 : 1, bytes);
    });
    feed->close();
    return status;
}

bool isLinkInput(const std::string& path)
{
    static const std::set<std::string> kinds = {".o", ".a", ".so", ".obj", ".lib", ".def", ".res"};
    return kinds.count(extensionOf(path)) > 0;
}

} // namespace

// ---------------------------------------------------------------------------
// Compiler selection

CompilerFlavour compilerFlavour(const std::string& compilerPath)
{
    std::string name = compilerExecutable(compilerPath);
    if (name.empty()) name = compilerPath;
    name = name.substr(name.find_last_of('/') + 1);
    if (name == "ldc2" || startsWith(name, "ldc2-")) return CompilerFlavour::Ldc;
    if (name == "gdc" || startsWith(name, "gdc-") || name.find("-gdc") != std::string::npos)
        return CompilerFlavour::Gdc;
    return CompilerFlavour::Dmd;
}

std::string expandEnvironment(const std::string& path)
{
    std::string out;
    std::size_t k = 0;
    while (k < path.size()) {
        auto open = path.find('%', k);
        auto close = open == std::string::npos ? open : path.find('%', open + 1);
        if (close == std::string::npos) {
            out += path.substr(k);
            break;
        }
        const std::string name = lower(path.substr(open + 1, close - open - 1));
        out += path.substr(k, open - k);
        const char* value = nullptr;
        std::string key;
        for (char** e = environ; *e && !value; ++e) {
            std::string_view entry(*e);
            auto eq = entry.find('=');
            if (eq != std::string_view::npos && lower(std::string(entry.substr(0, eq))) == name &&
                !name.empty())
                value = *e + eq + 1;
        }
        if (value) {
            out += value;
            k = close + 1;
        } else {
            out += path.substr(open, close - open);
            k = close;
        }
    }
    return out;
}

std::string chooseCompiler(const std::string& given)
{
    std::string compiler = trimLine(given);
    if (compiler.empty()) {
        std::string opts, comp;
        if (findCustomCompiler(opts, comp)) compiler = trimLine(comp);
    }
    if (compiler.empty())
        compiler = isOff(settings.Bit64) ? settings.compilerpath : settings.x64compilerpath;
    return expandEnvironment(trimLine(compiler));
}

std::string compilerExecutable(const std::string& compilerPath)
{
    std::string path = resolveCompilerPath(compilerPath);
    return isExecutableFile(path) ? path : std::string();
}

std::string shownCompiler(const std::string& compilerPath)
{
    if (!trimLine(compilerPath).empty()) return compilerPath;
    return compilerExecutable(compilerPath);
}

bool checkCompilerExists(const std::string& compilerPath)
{
    if (!compilerExecutable(compilerPath).empty()) return true;
    printOutput("Compiler isn't existed......?\n\nCompiler Path = " + compilerPath + " ?", true);
    iup::MessageError(nullptr, "Compiler isn't Existed!");
    return false;
}

std::string composeCompileOptions(const std::string& options, const std::string& extraOption)
{
    std::string result = trimLine(options);
    if (result.empty()) {
        std::string opts, comp;
        if (findCustomCompiler(opts, comp)) result = trimLine(opts);
    }
    if (!extraOption.empty()) result += (result.empty() ? "" : " ") + extraOption;
    // The GUI subsystem switch has no meaning for the linkers here.
    return result;
}

std::vector<std::string> bitnessPrefix(CompilerFlavour flavour,
                                       const std::vector<std::string>& options,
                                       const std::string& bit64)
{
    // OFF builds 32-bit even where the 32-bit libraries are missing: the
    // compiler's own message says so, rather than a silent native build.
    const bool on = isOn(bit64);
    if (flavour == CompilerFlavour::Ldc) {
        if (contains(options, "--m32") || contains(options, "--m64") || contains(options, "-m32") ||
            contains(options, "-m64"))
            return {};
        return {on ? "--m64" : "--m32"};
    }
    if (contains(options, "-m32") || contains(options, "-m64")) return {};
    return {on ? "-m64" : "-m32"};
}

std::vector<std::string> singleFileArguments(CompilerFlavour flavour, const std::string& file,
                                             const std::vector<std::string>& options,
                                             const std::string& program,
                                             const std::string& objectFolder)
{
    std::vector<std::string> args = bitnessPrefix(flavour, options, settings.Bit64);
    if (flavour == CompilerFlavour::Gdc) {
        // gdc names its output a.out: the program is named after the source,
        // never written over a source without an extension.
        std::string out = program.empty() ? withoutExtension(file) : program;
        if (out == file) out += ".out";
        append(args, {platform::pathArgument(file), "-o", platform::pathArgument(out),
                      "-fno-diagnostics-show-caret"});
        append(args, options);
        return args;
    }
    args.push_back(platform::pathArgument(file));
    append(args, options);
    if (!program.empty()) args.push_back("-of" + program);
    if (!objectFolder.empty())
        args.push_back(flavour == CompilerFlavour::Ldc ? "--od=" + objectFolder
                                                       : "-od" + objectFolder);
    return args;
}

std::string commandText(const std::string& compiler, const std::vector<std::string>& args)
{
    std::string text = compiler;
    for (const auto& a : args) {
        text += ' ';
        const bool quote = a.empty() || a.find_first_of(" \t\"") != std::string::npos;
        text += quote ? '"' + a + '"' : a;
    }
    return text;
}

std::string selectedProjectDir()
{
    if (!projectTree) return {};
    iup::Ihandle* tree = projectTree->getTreeHandle();
    const int id = getSelectedNodeAtDepth(tree, 1);
    if (id < 0) return {};
    std::string dir = iup::GetAttributeId(tree, "USERDATA", id);
    return projectTable.count(dir) ? dir : std::string();
}

namespace {

// The values a build reads: the project's own, or those of the focus unit it
// is set on.
struct BuildUnit
{
    std::string target, options, compiler;
    std::vector<std::string> includeDirs, libDirs;
};

BuildUnit buildUnitOf(const PROJECT& prj)
{
    if (!prj.focusOn.empty())
        if (auto it = prj.focusUnits.find(prj.focusOn); it != prj.focusUnits.end())
            return {it->second.target, it->second.option, it->second.compiler, it->second.incdir,
                    it->second.libdir};
    return {prj.targetName, prj.compilerOption, prj.compilerPath, prj.includeDirs, prj.libDirs};
}

// What the sources stand for on a command; none (-1) is gdc's compile stage,
// which has nothing to do.
enum class SourceWords { none = -1, sources = 0, changed = 1, objects = 2 };

SourceWords sourceWordsOf(CompilerFlavour flavour, BuildMode mode)
{
    // gdc makes one object of several sources: its builds compile in the
    // link call.
    if (flavour == CompilerFlavour::Gdc && mode != BuildMode::all)
        return mode == BuildMode::compile ? SourceWords::none : SourceWords::sources;
    return static_cast<SourceWords>(mode);
}

// The project's documents saved before a build reads them.
void saveProjectDocuments(const PROJECT& prj)
{
    if (isOn(settings.SaveAllModified)) {
        saveModifiedDocument();
        return;
    }
    for (const auto* list : {&prj.sources, &prj.includes, &prj.others})
        for (const auto& f : *list)
            if (auto it = openDocuments.find(documentKey(f));
                it != openDocuments.end() && it->second->isModified())
                it->second->saveFile();
}

} // namespace

std::string chooseBuildCompiler(const PROJECT& prj, const std::string& given)
{
    std::string chosen = trimLine(given);
    std::string setOptions, setCompiler;
    const bool haveSet = findCustomCompiler(setOptions, setCompiler);
    if (chosen.empty()) chosen = trimLine(buildUnitOf(prj).compiler);
    if (chosen.empty() && haveSet) chosen = trimLine(setCompiler);
    if (chosen.empty())
        chosen = isOff(settings.Bit64) ? settings.compilerpath : settings.x64compilerpath;
    return expandEnvironment(trimLine(chosen));
}

BuildCommand composeBuildCommand(const PROJECT& prj, const std::string& compiler,
                                 const std::string& options, BuildMode mode)
{
    BuildCommand result;
    std::vector<std::string>& command = result.arguments;
    const BuildUnit unit = buildUnitOf(prj);
    const CompilerFlavour flavour = compilerFlavour(compiler);

    std::string optText = trimLine(options);
    if (optText.empty()) optText = trimLine(unit.options);
    if (std::string setOptions, setCompiler;
        optText.empty() && prj.focusOn.empty() && findCustomCompiler(setOptions, setCompiler))
        optText = trimLine(setOptions);
    const std::vector<std::string> opts = words(optText);

    const SourceWords sourceWords = sourceWordsOf(flavour, mode);
    std::vector<std::string> files;
    if (sourceWords != SourceWords::none) {
        for (const auto& s : prj.sources) {
            if (sourceWords == SourceWords::sources) {
                files.push_back(s);
                continue;
            }
            const std::string o = objectOf(s, prj.dir, opts);
            if (sourceWords == SourceWords::changed) {
                std::error_code ec;
                // A missing source whose object exists throws here, on purpose.
                if (!fs::exists(o, ec) || !(fs::last_write_time(s) < fs::last_write_time(o)))
                    files.push_back(s);
            } else {
                files.push_back(o);
            }
        }
    }
    if (files.empty() && mode != BuildMode::compile) {
        result.failure = "Without source files......?\n\nBuild Error!";
        return result;
    }
    for (const auto& o : prj.others)
        if (isLinkInput(o)) files.push_back(o);

    std::vector<std::string> incWords, libWords;
    for (const auto& i : unit.includeDirs)
        incWords.push_back("-I" + i);
    if (mode != BuildMode::compile)
        for (const auto& l : unit.libDirs)
            if (!l.empty())
                libWords.push_back(flavour == CompilerFlavour::Gdc ? "-L" + l : "-L-L" + l);
    const std::vector<std::string> prefix = bitnessPrefix(flavour, opts, settings.Bit64);

    if (mode == BuildMode::compile) {
        if (sourceWords == SourceWords::none ||
            std::none_of(prj.sources.begin(), prj.sources.end(),
                         [&](auto& s) { return contains(files, s); }))
            return result; // nothing needs compiling
        append(command, prefix);
        command.push_back("-c");
        append(command, files);
        append(command, incWords);
        append(command, opts);
        return result;
    }

    std::string t = trimLine(unit.target.empty() ? prj.name : withoutExtension(unit.target));
    if (!targetInsideProject(t)) {
        result.failure =
            "Target \"" + t + "\" lies outside the project folder......?\n\nBuild Error!";
        return result;
    }
    std::vector<std::string> out;
    const std::string base = prj.dir + "/" + t;
    auto outFile = [&](const std::string& file) {
        if (flavour == CompilerFlavour::Gdc)
            append(out, {"-o", file});
        else
            out.push_back("-of" + file);
    };
    if (prj.type == "3") {
        out.push_back("-shared");
        if (flavour == CompilerFlavour::Gdc) out.push_back("-fPIC");
        outFile(folderOf(base) + "/lib" + stem(base) + ".so");
    } else if (prj.type == "2") {
        if (flavour == CompilerFlavour::Gdc) {
            result.failure = "gdc makes no static library......?\n\nBuild Error!";
            return result;
        }
        out.push_back("-lib");
        outFile(folderOf(base) + "/lib" + stem(base) + ".a");
    } else {
        outFile(base);
    }
    append(command, out);
    append(command, prefix);
    append(command, files);
    append(command, incWords);
    append(command, libWords);
    append(command, opts);
    result.targetFolder = folderOf(base);
    return result;
}

bool makeBuildCommand(const PROJECT& prj, std::string& compiler, std::vector<std::string>& command,
                      const std::string& options, BuildMode mode)
{
    command.clear();
    compiler = chooseBuildCompiler(prj, compiler);
    if (!checkCompilerExists(compiler)) {
        messageDialog("Error", "The Compiler Path isn't set!", "ERROR", "OK", iup::CENTERPARENT,
                      iup::CENTERPARENT);
        return false;
    }
    saveProjectDocuments(prj);
    BuildCommand built = composeBuildCommand(prj, compiler, options, mode);
    if (!built.failure.empty()) {
        printOutput(built.failure, true);
        return false;
    }
    if (!built.targetFolder.empty()) {
        std::error_code ec;
        fs::create_directories(built.targetFolder, ec);
    }
    command = std::move(built.arguments);
    return true;
}

void makeRelativeToProject(std::vector<std::string>& command, const std::string& projectDir)
{
    const std::string head = projectDir + "/";
    for (auto& w : command) {
        for (std::string_view flag : {"", "-of", "-I"}) {
            if (startsWith(w, std::string(flag) + head) && w.size() > flag.size() + head.size()) {
                // A file of its own is a path, never an option ("-Xf=keep.d").
                const std::string rest = w.substr(flag.size() + head.size());
                w = std::string(flag) + (flag.empty() ? platform::pathArgument(rest) : rest);
                break;
            }
        }
    }
}

std::string projectProgram(const PROJECT& prj)
{
    std::string target;
    if (auto it = prj.focusUnits.find(prj.focusOn);
        !prj.focusOn.empty() && it != prj.focusUnits.end() && !it->second.target.empty())
        target = it->second.target;
    else if (!prj.targetName.empty())
        target = prj.targetName;
    else
        target = prj.name;
    target = trimLine(withoutExtension(target));
    if (!targetInsideProject(target)) return {};
    return prj.dir + "/" + target;
}

// ---------------------------------------------------------------------------
// Workers

WorkerSnapshot WorkerSnapshot::take()
{
    WorkerSnapshot s;
    if (mainMessagePanel) s.output = iup::refOf(mainMessagePanel->getOutputPanelHandle());
    for (auto& [key, doc] : openDocuments)
        if (doc) s.documents.push_back({doc->getFullPath(), doc->getIupScintilla()});
    s.settings = takeThreadSettingsBlock();
    s.programDir = ::programDir;
    return s;
}

iup::Ihandle* showCompilingTip(const std::string& text)
{
    iup::Ihandle* label = iup::Label(text.c_str());
    iup::SetAttributes(label, "SIZE=96x12,ALIGNMENT=ACENTER:ACENTER,FGCOLOR=\"255 0 0\"");
    iup::SetAttribute(label, "FONT", "Monospace, Bold 14");
    iup::Ihandle* dlg = iup::Dialog(label);
    iup::SetAttributes(dlg, "RESIZE=NO,MAXBOX=NO,MINBOX=NO,MENUBOX=NO,BORDER=NO,OPACITY=180,"
                            "SHRINK=YES");
    iup::SetAttribute(dlg, "BGCOLOR", "219 238 243");
    if (iup::GetHandle("KESTRUNE_MAIN_DIALOG"))
        iup::SetAttribute(dlg, "PARENTDIALOG", "KESTRUNE_MAIN_DIALOG");
    iup::ShowXY(dlg, iup::RIGHT, iup::BOTTOM);
    openTips().insert(dlg);
    return dlg;
}

void closeCompilingTip(iup::Ihandle* tip)
{
    if (!tip || !openTips().erase(tip)) return;
    iup::Destroy(tip);
}

void setSoundPlayer(std::function<void(const std::string&)> player)
{
    soundPlayer.with([&](auto& current) { current = std::move(player); });
}

void playSound(const std::string& dir, const std::string& name)
{
    const std::string wav = dir + "/settings/sound/" + name;
    const bool played = soundPlayer.with([&](auto& player) {
        if (player) player(wav);
        return static_cast<bool>(player);
    });
    if (played) return;
    std::error_code ec;
    if (!fs::exists(wav, ec)) return;
    for (const char* player : {"pw-play", "paplay", "aplay"}) {
        std::string found = resolveCompilerPath(player);
        if (found.find('/') == std::string::npos || !isExecutableFile(found)) continue;
        platform::startWorker([found, wav] { platform::runProcess({found, wav}); });
        return;
    }
}

std::string absoluteMessageLine(const std::string& line, const std::string& workDir)
{
    const auto m = parseCompilerMessage(line);
    if (!m) return line;
    if (isAbsoluteName(m->path) || workDir.empty()) return line;
    const std::string name = m->path.substr(m->path.find_last_of("/\\") + 1);
    if (!validFileName(name)) return line;
    return line.substr(0, m->pathStart) + normalizeSlashPath(workDir + "/" + m->path) +
           line.substr(m->pathEnd);
}

void addCompileAnnotations(const WorkerSnapshot& snapshot, const WorkerSnapshot::Document& doc,
                           const std::string& output, const std::string& workDir,
                           const std::string& messageFile)
{
    post(snapshot, outputEvent::ClearNotes{doc.control});
    std::vector<CompilerMessage> messages;
    for (std::string_view raw : outputLines(output)) {
        auto m = parseCompilerMessage(trimLine(raw));
        if (!m) continue;
        std::string named = messageFile;
        if (named.empty()) {
            named = normalizeSlashPath(m->path);
            const std::string name = named.substr(named.find_last_of('/') + 1);
            if (!isAbsoluteName(named) && validFileName(name))
                named = normalizeSlashPath(workDir + "/" + named);
        }
        if (named == doc.path) messages.push_back(std::move(*m));
    }
    for (const MessageNote& note : numberedNotes(messages))
        post(snapshot, outputEvent::Note{doc.control, note});
}

bool runCompilerProcess(const std::string& compiler, const std::vector<std::string>& args,
                        const WorkerSnapshot& snapshot, const std::string& workDir, bool keepTip,
                        iup::Ihandle*& tip, const std::string& messageFile)
{
    std::vector<std::string> command{compilerExecutable(compiler)};
    if (command[0].empty()) command[0] = compiler;
    append(command, args);
    Process process(command, workDir, 4500);
    process.start();
    std::string failure;
    try {
        process.join();
    } catch (const std::exception& e) {
        failure = e.what();
    }
    std::string whole = process.stdoutText();
    if (!whole.empty()) whole += "\n";
    whole += process.stderrText();
    if (!failure.empty()) whole += (whole.empty() ? "" : "\n") + failure;

    // As for a program's output, only the last lines reach the pane.
    std::vector<std::string_view> lines = outputLines(whole);
    std::size_t dropped = process.droppedLines();
    if (lines.size() > outputLimits::lines) {
        const std::size_t extra = lines.size() - outputLimits::lines;
        dropped += extra;
        lines.erase(lines.begin(), lines.begin() + static_cast<long>(extra));
    }
    if (dropped > 0) print(snapshot, droppedLinesText(dropped));
    std::string rewritten;
    for (std::string_view raw : lines) {
        // Output is UTF-8 already; trimmed before the path is read.
        std::string l = absoluteMessageLine(trimLine(raw), workDir);
        print(snapshot, l);
        rewritten += l + "\n";
    }
    // The compiler's exit status is the verdict: warnings and deprecations are
    // shown and annotated, and still succeed.
    const bool success = failure.empty() && process.status() == 0;
    if (!keepTip) closeTip(snapshot, tip);

    const auto& s = snapshot.settings;
    if (isOn(s.annotation))
        for (const auto& doc : snapshot.documents)
            addCompileAnnotations(snapshot, doc, rewritten, workDir, messageFile);
    announceCompileResult(snapshot, success, !keepTip);
    return success;
}

CompileThread::CompileThread(const std::string& compiler, const std::string& sourceFile,
                             std::vector<std::string> options, const std::string& workDir,
                             bool runAfter, const std::string& runArgs,
                             const std::string& messageFile, const std::string& outputFolder)
    : workDir_(workDir), compiler_(trimLine(compiler)), runArgs_(runArgs),
      messageFile_(messageFile), outputFolder_(outputFolder), runAfter_(runAfter)
{
    std::string src = trimLine(sourceFile);
    if (src.size() >= 2 && src.front() == '"' && src.back() == '"')
        src = src.substr(1, src.size() - 2);
    sourceFile_ = trimLine(src);

    const CompilerFlavour flavour = compilerFlavour(compiler_);
    if (sourceFile_.empty()) {
        args_ = std::move(options);
    } else {
        // Compile and run: the program is built first and run apart, so that
        // the compiler's verdict and messages are never mixed with what the
        // program does and prints.
        if (runAfter_)
            program_ = outputFolder_.empty() ? withoutExtension(sourceFile_)
                                             : outputFolder_ + "/" + stem(sourceFile_);
        if (program_ == sourceFile_) program_ += ".out"; // never built over its own source
        args_ = singleFileArguments(flavour, sourceFile_, options, program_, outputFolder_);
    }
    snapshot_ = WorkerSnapshot::take();

    // Only a program built from a D source goes: never the source itself,
    // nor a script or any other file that merely has the program's name.
    const std::string ext = extensionOf(sourceFile_);
    if (isOn(settings.delexistexe) && (ext == ".d" || ext == ".di")) {
        const std::string exe = withoutExtension(sourceFile_);
        if (exe != sourceFile_ && isCompiledProgram(exe)) ::unlink(exe.c_str());
    }
    tip_ = showCompilingTip("Compiling......");
    iup::Flush();
}

void CompileThread::run()
{
    result_ = runCompilerProcess(compiler_, args_, snapshot_, workDir_, false, tip_, messageFile_);
    if (result_ && !program_.empty()) {
        std::vector<std::string> command{program_};
        append(command, words(runArgs_));
        runShowingOutput(command, workDir_, snapshot_);
        post(snapshot_, outputEvent::Finish{});
    }
    closeTip(snapshot_, tip_);
    for (const auto& path : removeAfter_) {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
}

void CompilerWorker::launch(std::shared_ptr<CompilerWorker> worker)
{
    if (isOn(settings.compileatbackthread))
        platform::startWorker([worker] { worker->run(); });
    else
        worker->run();
}

BuildThread::BuildThread(const std::string& workDir, const std::string& projectName,
                         const std::string& compiler, std::vector<std::string> compileArgs,
                         std::vector<std::string> linkArgs, iup::Ihandle* tip)
    : workDir_(workDir), name_(projectName), compiler_(trimLine(compiler)),
      compileArgs_(std::move(compileArgs)), linkArgs_(std::move(linkArgs)),
      snapshot_(WorkerSnapshot::take()), tip_(tip)
{
}

void BuildThread::output(const std::string& text)
{
    print(snapshot_, text);
    if (iup::IsGuiThread()) iup::Flush();
}

void BuildThread::run()
{
    if (!compileArgs_.empty()) {
        output("\n" + commandText(shownCompiler(compiler_), compileArgs_) + "\n\n");
        result_ = runCompilerProcess(compiler_, compileArgs_, snapshot_, workDir_, true, tip_);
        if (!result_) {
            closeTip(snapshot_, tip_);
            return;
        }
        output("\n" + std::string(36, '*') + "\n");
    }
    output("Continue Link Project: [" + name_ + "]......\n\n" +
           commandText(shownCompiler(compiler_), linkArgs_) + "\n");
    result_ = runCompilerProcess(compiler_, linkArgs_, snapshot_, workDir_, false, tip_);
    closeTip(snapshot_, tip_);
}

ExecuterThread::ExecuterThread(const std::string& program, const std::string& runArgs,
                               const std::string& workDir)
    : program_(trimLine(program)), runArgs_(trimLine(runArgs)), workDir_(trimLine(workDir)),
      snapshot_(WorkerSnapshot::take())
{
    if (workDir_.empty()) workDir_ = folderOf(program_);
    const auto& s = snapshot_.settings;
    if (s.consoleid >= 0 && static_cast<std::size_t>(s.consoleid) < monitorList.size()) {
        const Monitor& m = monitorList[static_cast<std::size_t>(s.consoleid)];
        geometry_ = true;
        x_ = std::to_string(m.x + s.consolex);
        y_ = std::to_string(m.y + s.consoley);
        w_ = std::to_string(s.consolew);
        h_ = std::to_string(s.consoleh);
    }
}

std::vector<std::string> ExecuterThread::commandWords() const
{
    std::vector<std::string> command;
    if (isOn(snapshot_.settings.consoleexe)) {
        command = {snapshot_.programDir + "/consoleLauncher", "0"};
        if (geometry_)
            append(command, {x_, y_, w_, h_});
        else
            append(command, {"0", "0", "0", "0"});
        command.push_back("0");
    }
    // Started itself, the program's name holds a '/' (never looked up on
    // PATH); given to the launcher, it is no option.
    command.push_back(command.empty() && program_.find('/') == std::string::npos
                          ? "./" + program_
                          : platform::pathArgument(program_));
    append(command, words(runArgs_));
    return command;
}

void ExecuterThread::run()
{
    const std::vector<std::string> command = commandWords();
    const std::optional<int> status = runShowingOutput(command, workDir_, snapshot_);
    if (!status) return; // a program that cannot start is not reported
    status_ = *status;
    print(snapshot_, "\nExit Code = " + std::to_string(status_));
    post(snapshot_, outputEvent::Finish{});
}

void ExecuterThread::launch(std::shared_ptr<ExecuterThread> worker)
{
    platform::startWorker([worker] { worker->run(); });
}

// ---------------------------------------------------------------------------
// Actions

std::string findProjectOfFile(const std::string& path, const std::string& projectDir)
{
    auto it = projectTable.find(projectDir);
    if (it == projectTable.end()) return {};
    const PROJECT& p = it->second;
    if (std::find(p.sources.begin(), p.sources.end(), path) != p.sources.end() ||
        std::find(p.includes.begin(), p.includes.end(), path) != p.includes.end())
        return projectDir;
    return {};
}

void saveModifiedDocument()
{
    std::vector<CScintilla*> docs;
    for (auto& [key, doc] : openDocuments)
        if (doc && doc->isModified()) docs.push_back(doc.get());
    for (CScintilla* doc : docs)
        saveDocument(doc, false);
}

namespace ExecuterAction {

void compile(const std::string& options, const std::string& args, const std::string& compiler,
             const std::string& extraOption, bool runAfter)
{
    printOutput("", true);
    CScintilla* doc = getActiveDocument();
    showOutput();
    if (!doc) {
        printOutput("Without any source file has been selected......?\n\nCompile Error!", true);
        return;
    }
    const std::string chosen = chooseCompiler(compiler);
    if (!checkCompilerExists(chosen)) return;
    if (doc->isModified() || isUntitled(doc->getFullPath())) {
        if (!saveDocument(doc, false)) {
            printOutput("Compile Cancel By User.\n\nCompile Cancel!", true);
            return;
        }
        doc = getActiveDocument(); // Save As may have replaced the tab
        if (!doc) return;
    }
    if (isOn(settings.SaveAllModified)) saveModifiedDocument();

    const std::string opts = composeCompileOptions(options, extraOption);
    const std::string path = doc->getFullPath();
    auto worker = std::make_shared<CompileThread>(chosen, path, words(opts), folderOf(path),
                                                  runAfter, args, "");
    printOutput("Compile \"" + path + "\"......", true);
    printOutput(commandText(shownCompiler(chosen), worker->arguments()) + "\n", false);
    CompilerWorker::launch(std::move(worker));
    refocus();
}

bool quickRun(const std::string& options, const std::string& args, const std::string& compiler)
{
    printOutput("", true);
    CScintilla* doc = getActiveDocument();
    showOutput();
    if (!doc) {
        printOutput("Without any source file has been selected......?\n\nQuick Run Error!", true);
        return false;
    }
    const std::string chosen = chooseCompiler(compiler);
    const std::string opts = composeCompileOptions(options, "");

    // A fresh file of our own beside the document (an untitled one has no
    // folder: the temporary folder), never one that exists already.
    std::string folder = isUntitled(doc->getFullPath()) ? fs::temp_directory_path().string()
                                                        : folderOf(doc->getFullPath());
    std::string temp;
    const auto clock = std::chrono::steady_clock::now().time_since_epoch().count();
    for (int attempt = 0; attempt < 100 && temp.empty(); ++attempt) {
        const long digits = static_cast<long>((clock + attempt) % 10000);
        std::string name = std::to_string(digits);
        name.insert(0, 4 - std::min<std::size_t>(4, name.size()), '0');
        const std::string candidate = folder + "/kestruneTemp" + name + ".d";
        int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            temp = candidate;
        } else if (errno != EEXIST) {
            break;
        }
    }
    if (!temp.empty()) writeFile(temp, doc->getText(), encoding::UTF8, true);

    // The program and its objects go to a private folder, removed with the copy.
    std::string output = (fs::temp_directory_path() / "kestrune-run-XXXXXX").string();
    if (!::mkdtemp(output.data())) output.clear();

    printOutput("Quick Run " + doc->getFullPath() + "......\n", true);
    auto worker = std::make_shared<CompileThread>(chosen, temp, words(opts), folderOf(temp), true,
                                                  args, doc->getFullPath(), output);
    if (!temp.empty()) worker->removeAfterRun(temp);
    if (!output.empty()) worker->removeAfterRun(output);
    CompilerWorker::launch(std::move(worker));
    return true;
}

bool build(const std::string& options, const std::string& compiler)
{
    try {
        showOutput();
        const std::string dir = selectedProjectDir();
        if (dir.empty()) {
            printOutput("No Project has been selected......?\n\nBuild Error!", true);
            return false;
        }
        const PROJECT& prj = projectTable.at(dir);
        printOutput("Buinding Project: [" + prj.name + "]......", true);
        std::string chosen = compiler;
        std::vector<std::string> compileArgs, linkArgs;
        if (!makeBuildCommand(prj, chosen, compileArgs, options, BuildMode::compile) ||
            !makeBuildCommand(prj, chosen, linkArgs, options, BuildMode::link)) {
            printOutput("Building Project: " + prj.name + "......\n\n", true);
            printOutput("Project data got somethings error, build not continue, abort......",
                        false);
            return false;
        }
        makeRelativeToProject(compileArgs, prj.dir);
        makeRelativeToProject(linkArgs, prj.dir);
        iup::Ihandle* tip = showCompilingTip("Compiling......");
        iup::Flush();
        auto worker = std::make_shared<BuildThread>(
            prj.dir, prj.name, chosen, std::move(compileArgs), std::move(linkArgs), tip);
        CompilerWorker::launch(std::move(worker));
        refocus();
        return true;
    } catch (const std::exception& e) {
        iup::Message("", e.what());
        return false;
    }
}

bool rebuild(const std::string& options, const std::string& compiler,
             const std::string& extraOption)
{
    try {
        showOutput();
        printOutput("", true);
        const std::string dir = selectedProjectDir();
        if (dir.empty()) {
            printOutput("No Project has been selected......?\n\nBuild Error!", true);
            return false;
        }
        const PROJECT& prj = projectTable.at(dir);
        std::string chosen = compiler;
        std::vector<std::string> command;
        if (!makeBuildCommand(prj, chosen, command, options, BuildMode::all)) {
            printOutput("Building Project: " + prj.name + "......\n\n", true);
            printOutput("Project Data got Somethings Error, Build Not Continue, Abort......",
                        false);
            return false;
        }
        makeRelativeToProject(command, prj.dir);
        if (!extraOption.empty()) command.push_back(extraOption);
        printOutput("Building Project: " + prj.name + "......\n\n" +
                        commandText(shownCompiler(chosen), command) + "\n",
                    true);
        auto worker =
            std::make_shared<CompileThread>(chosen, "", std::move(command), prj.dir, false, "", "");
        CompilerWorker::launch(std::move(worker));
        refocus();
        return true;
    } catch (const std::exception& e) {
        iup::Message("", e.what());
        return false;
    }
}

bool run(const std::string& args)
{
    showOutput();
    const std::string dir = selectedProjectDir();
    CScintilla* doc = getActiveDocument();
    std::string program, runArgs = args;
    auto it = projectTable.find(dir);
    if (it != projectTable.end() && (!doc || findProjectOfFile(doc->getFullPath(), dir) == dir)) {
        const PROJECT& prj = it->second;
        program = projectProgram(prj);
        if (runArgs.empty()) runArgs = trimLine(prj.args);
        if (prj.type != "1") {
            printOutput("Can't Run Static / Dynamic Library............Run Error!", true);
            return false;
        }
    } else if (doc) {
        // Only the program of a D source: a file without an extension would
        // be the document itself.
        const std::string ext = extensionOf(doc->getFullPath());
        if (ext == ".d" || ext == ".di") program = withoutExtension(doc->getFullPath());
    }
    printOutput("Run " + program + "......\n", true);
    if (!program.empty() && isExecutableFile(program)) {
        ExecuterThread::launch(
            std::make_shared<ExecuterThread>(program, runArgs, folderOf(program)));
        return true;
    }
    printOutput("Execute file: " + program + "\nisn't exist......?\n\nRun Error!", true);
    return false;
}

} // namespace ExecuterAction

// ---------------------------------------------------------------------------
// Clean

namespace {

bool insideFolder(const fs::path& path, const fs::path& root)
{
    auto p = path.begin();
    for (auto r = root.begin(); r != root.end(); ++r, ++p)
        if (p == path.end() || *p != *r) return false;
    return true;
}

bool isObjectFile(const fs::path& p)
{
    const std::string ext = lower(p.extension().string());
    return ext == ".o" || ext == ".obj";
}

class Cleaner
{
public:
    Cleaner(const PROJECT& prj, CleanReport& report) : prj_(prj), report_(report)
    {
        std::error_code ec;
        root_ = fs::canonical(prj.dir, ec);
        if (ec) root_.clear();
        for (const auto* list : {&prj.sources, &prj.includes, &prj.others, &prj.misc})
            for (const auto& f : *list)
                keep_.insert(normalizeSlashPath(f));
        keep_.insert(normalizeSlashPath(prj.dir + "/D.kestrune"));
    }

    // Deletes the file when it is a regular file (no link) whose folder
    // resolves inside the project folder and that belongs to no file list.
    void remove(const std::string& path)
    {
        if (root_.empty() || !done_.insert(normalizeSlashPath(path)).second) return;
        if (keep_.count(normalizeSlashPath(path))) return;
        std::error_code ec;
        const fs::file_status st = fs::symlink_status(path, ec);
        if (ec || !fs::is_regular_file(st)) return;
        const fs::path folder = fs::canonical(fs::path(path).parent_path(), ec);
        if (ec || !insideFolder(folder, root_)) return;
        if (fs::remove(path, ec) && !ec)
            report_.deleted.push_back(path);
        else
            report_.failed.push_back(path + " : " +
                                     (ec ? ec.message() : std::string("not deleted")));
    }

    void removeObjects(const std::string& withoutExt)
    {
        remove(withoutExt + ".o");
        remove(withoutExt + ".obj");
    }

    // Every object file below the folder; links to folders are not followed.
    void removeObjectsBelow(const std::string& folderText)
    {
        if (root_.empty() || folderText.empty()) return;
        const std::string folder =
            isAbsoluteName(folderText) ? folderText : prj_.dir + "/" + folderText;
        std::error_code ec;
        if (fs::is_symlink(folder, ec) || !fs::is_directory(folder, ec)) return;
        const fs::path real = fs::canonical(folder, ec);
        if (ec || !insideFolder(real, root_)) return;
        std::vector<std::string> found;
        for (fs::recursive_directory_iterator
                 it(real, fs::directory_options::skip_permission_denied, ec),
             end;
             !ec && it != end; it.increment(ec)) {
            const fs::file_status st = it->symlink_status(ec);
            if (!ec && fs::is_regular_file(st) && isObjectFile(it->path()))
                found.push_back(it->path().string());
        }
        if (ec) report_.failed.push_back(folder + " : " + ec.message());
        for (const auto& f : found)
            remove(f);
    }

private:
    const PROJECT& prj_;
    CleanReport& report_;
    fs::path root_;
    std::set<std::string> keep_, done_;
};

} // namespace

CleanReport cleanProjectFiles(const PROJECT& prj)
{
    CleanReport report;
    if (prj.dir.empty()) return report;
    Cleaner cleaner(prj, report);
    // The options a build reads: the build configuration's, else the
    // project's, else the current option set's; a single-file compile reads
    // the option set's, its folders relative to the source.
    std::string setOptions, setCompiler;
    findCustomCompiler(setOptions, setCompiler);
    auto focus = prj.focusUnits.find(prj.focusOn);
    const bool focused = !prj.focusOn.empty() && focus != prj.focusUnits.end();
    std::string options = focused ? focus->second.option : prj.compilerOption;
    if (prj.focusOn.empty() && trimLine(options).empty()) options = setOptions;
    const std::string singleFileOd = objectFolderOption(words(setOptions));

    for (const auto& s : prj.sources) {
        cleaner.removeObjects(withoutExtension(s));
        cleaner.removeObjects(prj.dir + "/" + stem(s));
        if (!singleFileOd.empty())
            cleaner.removeObjects(
                (isAbsoluteName(singleFileOd) ? singleFileOd : folderOf(s) + "/" + singleFileOd) +
                "/" + stem(s));
    }
    if (!prj.targetName.empty())
        cleaner.removeObjects(prj.dir + "/" + withoutExtension(prj.targetName));
    cleaner.removeObjectsBelow(objectFolderOption(words(options)));

    std::string target = focused ? focus->second.target : prj.targetName;
    if (trimLine(target).empty()) target = prj.name;
    target = trimLine(withoutExtension(target));
    if (!targetInsideProject(target)) return report;
    const std::string base = prj.dir + "/" + target;
    // A one-call build leaves one object named after what it links, beside it.
    cleaner.removeObjects(prj.type == "3" ? folderOf(base) + "/lib" + stem(base) : base);
    if (prj.type == "3")
        cleaner.remove(folderOf(base) + "/lib" + stem(base) + ".so");
    else if (prj.type == "2")
        cleaner.remove(folderOf(base) + "/lib" + stem(base) + ".a");
    else
        cleaner.remove(base);
    return report;
}
