// Compiler selection and command lines: which compiler a compile or build
// uses and every word given to it.
#include "executer.h"

#include "executerParts.h"
#include "onOff.h"
#include "platform/process.h"
#include "scintilla.h"
#include "tools.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

// The process environment: "NAME=value" strings ended by a null pointer. expandEnvironment walks
// it itself because getenv would match the letter case exactly.
extern char** environ;

namespace fs = std::filesystem;

namespace executerParts {

// The characters pass through as unsigned char, since tolower is undefined for negative values
// such as the bytes of UTF-8 text.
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

// substr cuts the length to what is there, so a text shorter than the prefix simply compares
// unequal.
bool startsWith(std::string_view s, std::string_view p)
{
    return s.substr(0, p.size()) == p;
}

// The last component without its extension (a leading "." is no extension).
std::string fileStem(const std::string& path)
{
    // Without a separator, npos + 1 wraps to 0 and the whole text is the name. "/p/a.b.d" gives
    // "a.b", and ".d" stays as it is.
    std::string name = path.substr(path.find_last_of("/\\") + 1);
    auto dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

std::string withoutExtension(const std::string& path)
{
    auto slash = path.find_last_of("/\\");
    auto dot = path.rfind('.');
    std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    // A dot counts only after the first character of the name. In "/p.x/a" the dot is at 2 and the
    // name starts at 5, so nothing is cut; the same test keeps "/p/.d" whole.
    if (dot == std::string::npos || dot <= nameStart) return path;
    return path.substr(0, dot);
}

std::string extensionOf(const std::string& path)
{
    // The extension is what remains of the name after its stem, dot included and in lower case:
    // "/p/A.D" gives ".d", and a name without an extension gives an empty text.
    std::string s = fileStem(path);
    std::string name = path.substr(path.find_last_of("/\\") + 1);
    return lower(name.substr(s.size()));
}

std::string folderOf(const std::string& path)
{
    // Splits at "/" only. Both "a.d" and "/a.d" give an empty folder.
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

bool isAbsoluteName(std::string_view p)
{
    // Besides a leading "/", it accepts a drive form such as C:/x and a doubled separator followed
    // by a name, so that such paths are not joined to a project folder as if they were relative.
    if (!p.empty() && p[0] == '/') return true;
    if (p.size() >= 3 && p[1] == ':' && (p[2] == '/' || p[2] == '\\')) return true;
    return p.size() >= 3 && (p[0] == '/' || p[0] == '\\') && (p[1] == '/' || p[1] == '\\') &&
           p[2] != '/' && p[2] != '\\';
}

bool validFileName(std::string_view name)
{
    // The length is counted in bytes. Rejecting the empty name here is also what makes back()
    // valid at the end.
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
    // A folder can carry the execute permission as well, hence the test for a regular file. Links
    // are followed here, unlike in isCompiledProgram.
    return fs::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0;
}

// What a compiler of ours leaves: a regular file of our own in the ELF
// format (a link, a script or a file of another user is none).
bool isCompiledProgram(const std::string& path)
{
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    // The path may have changed since lstat: O_NOFOLLOW refuses a link put in its place, and
    // O_NONBLOCK keeps the open from waiting on a pipe.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) return false;
    char magic[4] = {};
    // A file shorter than four bytes fails the read count. The literal is written in two parts
    // because E is a hex digit and would otherwise be read as part of the \x7f escape.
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
    // Compares whole components, so "a..b" is accepted and "a/../b" is refused. Only the text is
    // judged; links on disk are not resolved.
    for (const auto& part : splitByChars(target, "/\\"))
        if (part == "..") return false;
    return true;
}

// The words of an option text.
std::vector<std::string> words(const std::string& text)
{
    return platform::splitWords(text);
}

void appendWords(std::vector<std::string>& to, const std::vector<std::string>& from)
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
        // "-od=" has to be tested before the plain "-od" prefix, or "-od=obj" would yield "=obj".
        // A "-od" standing last has no word after it, falls to the last branch and gives an empty
        // folder.
        if (startsWith(w, "-od="))
            od = w.substr(4);
        else if (w == "-od" && k + 1 < options.size())
            od = options[k + 1];
        else if (startsWith(w, "-od"))
            od = w.substr(3);
    }
    return od;
}

} // namespace executerParts

using namespace executerParts;

namespace {

// Where -c puts the object of a source, as the options lay it out.
std::string objectOf(const std::string& source, const std::string& dir,
                     const std::vector<std::string>& options)
{
    // With -op the object lies beside its source. Otherwise it goes to the -od folder, taken
    // relative to dir, or to dir itself: /p/src/a.d with dir /p and -od=obj gives /p/obj/a.o. The
    // staged build depends on this matching where the compiler really writes.
    if (contains(options, "-op")) return withoutExtension(source) + ".o";
    const std::string od = objectFolderOption(options);
    std::string folder = od.empty() ? dir : isAbsoluteName(od) ? od : dir + "/" + od;
    return normalizeSlashPath(folder + "/" + fileStem(source) + ".o");
}

bool isLinkInput(const std::string& path)
{
    // extensionOf gives lower case, so "X.OBJ" counts too.
    static const std::set<std::string> kinds = {".o", ".a", ".so", ".obj", ".lib", ".def", ".res"};
    return kinds.count(extensionOf(path)) > 0;
}

} // namespace

CompilerFlavour compilerFlavour(const std::string& compilerPath)
{
    // The name of the executable found is judged first, so an empty path is classed by the program
    // on PATH. When none is found, the given text is judged instead.
    std::string name = compilerExecutable(compilerPath);
    if (name.empty()) name = compilerPath;
    name = name.substr(name.find_last_of('/') + 1);
    if (name == "ldc2" || startsWith(name, "ldc2-")) return CompilerFlavour::Ldc;
    // The "-gdc" search covers cross compilers such as x86_64-linux-gnu-gdc-12.
    if (name == "gdc" || startsWith(name, "gdc-") || name.find("-gdc") != std::string::npos)
        return CompilerFlavour::Gdc;
    return CompilerFlavour::Dmd;
}

std::string expandEnvironment(const std::string& path)
{
    std::string out;
    std::size_t k = 0;
    while (k < path.size()) {
        // k is the first character not yet copied. A missing "%" and an unpaired one both leave
        // close at npos, and the rest is then copied unchanged.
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
            // The test for an empty name keeps "%%" from matching an environment entry that begins
            // with "=".
            if (eq != std::string_view::npos && lower(std::string(entry.substr(0, eq))) == name &&
                !name.empty())
                value = *e + eq + 1;
        }
        if (value) {
            out += value;
            k = close + 1;
        } else {
            // Only the text before the closing "%" is copied, so that this "%" can open the next
            // name: with "a" unknown, "%a%HOME%/x" keeps "%a" and still expands %HOME%.
            out += path.substr(open, close - open);
            k = close;
        }
    }
    return out;
}

std::string chooseCompiler(const std::string& given)
{
    // The first non-empty choice wins: the caller's, the option set's, then the path setting for
    // the chosen bitness. Blanks are trimmed first, so a text of blanks counts as empty.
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
    // A given path is shown as it was written, even if it leads nowhere; the lookup serves only
    // the empty one.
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
    // The caller's options replace the option set's rather than joining them, while the extra
    // option is added in either case. With no options, "-g" in the set and "-unittest" as extra,
    // the result is "-g -unittest".
    std::string result = trimLine(options);
    if (result.empty()) {
        std::string opts, comp;
        if (findCustomCompiler(opts, comp)) result = trimLine(opts);
    }
    if (!extraOption.empty()) result += (result.empty() ? "" : " ") + extraOption;
    // The GUI subsystem switch has no meaning for the linkers here.
    return result;
}

// Gives one word, or none when the options already state a bitness, so the user's own switch is
// not contradicted.
std::vector<std::string> bitnessPrefix(CompilerFlavour flavour,
                                       const std::vector<std::string>& options,
                                       const std::string& bit64)
{
    // OFF builds 32-bit even where the 32-bit libraries are missing: the
    // compiler's own message says so, rather than a silent native build.
    const bool on = isOn(bit64);
    if (flavour == CompilerFlavour::Ldc) {
        // ldc2 takes these switches with one dash or two, so both spellings count as the user's
        // choice.
        if (contains(options, "--m32") || contains(options, "--m64") || contains(options, "-m32") ||
            contains(options, "-m64"))
            return {};
        return {on ? "--m64" : "--m32"};
    }
    if (contains(options, "-m32") || contains(options, "-m64")) return {};
    return {on ? "-m64" : "-m32"};
}

// Puts the bitness words first, then the file, the options and the output names. The gdc branch
// returns early and makes no use of the object folder.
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
        // withoutExtension returns a name without an extension unchanged, so for /p/tool the
        // output would be the source itself; it becomes /p/tool.out.
        if (out == file) out += ".out";
        appendWords(args, {platform::pathArgument(file), "-o", platform::pathArgument(out),
                           "-fno-diagnostics-show-caret"});
        appendWords(args, options);
        return args;
    }
    args.push_back(platform::pathArgument(file));
    appendWords(args, options);
    if (!program.empty()) args.push_back("-of" + program);
    // ldc2 gets the folder after "--od=", the DMD-like drivers joined directly to "-od".
    if (!objectFolder.empty())
        args.push_back(flavour == CompilerFlavour::Ldc ? "--od=" + objectFolder
                                                       : "-od" + objectFolder);
    return args;
}

// For display only: quotes inside an argument are not escaped, so the text cannot be reliably
// split back into words. An empty argument shows as a pair of quotes.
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

namespace {

// The values a build reads: the project's own, or those of the focus unit it
// is set on.
struct BuildUnit
{
    std::string target, options, compiler;
    std::vector<std::string> includeDirs, libDirs;
};

// The choice is all or nothing: when the focus unit exists, its empty fields are not filled from
// the project here. A focus name that matches no unit gives the project's own values.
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
    // The cast relies on both enums using the same numbers: all, compile and link are 0, 1 and 2,
    // as are sources, changed and objects. A change to one needs the same change in the other.
    return static_cast<SourceWords>(mode);
}

// The project's documents saved before a build reads them.
void saveProjectDocuments(const PROJECT& prj)
{
    // With this setting on, modified documents outside the project are saved as well; otherwise
    // just those in the three lists below, which leave out misc.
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

// Follows the same order as chooseCompiler, with the project's or focus unit's compiler placed
// between the caller's and the option set's.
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

// Settles the options first, because they decide where the objects lie, then the files for the
// stage, and last the output name. Failures come back as text for the caller to print. The disk is
// only read, for file times.
BuildCommand composeBuildCommand(const PROJECT& prj, const std::string& compiler,
                                 const std::string& options, BuildMode mode)
{
    BuildCommand result;
    std::vector<std::string>& command = result.arguments;
    const BuildUnit unit = buildUnitOf(prj);
    const CompilerFlavour flavour = compilerFlavour(compiler);

    // The caller's options, the unit's and the option set's replace one another and are not
    // merged. The option set is asked only when the project has no focus name.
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
            // A source is compiled when its object is missing or the source is not older. Equal
            // times count as changed: with both at 10:00 it is compiled, with the source at 9:59
            // it is left out.
            if (sourceWords == SourceWords::changed) {
                std::error_code ec;
                // A missing source whose object exists throws here, on purpose.
                if (!fs::exists(o, ec) || !(fs::last_write_time(s) < fs::last_write_time(o)))
                    files.push_back(s);
            } else {
                // The object is named whether or not it exists yet, as the compile stage may still
                // have to make it.
                files.push_back(o);
            }
        }
    }
    // An empty list is an error only outside the compile stage, where it means that nothing
    // changed. The test comes before the link inputs are added, so libraries alone do not make a
    // project buildable.
    if (files.empty() && mode != BuildMode::compile) {
        result.failure = "Without source files......?\n\nBuild Error!";
        return result;
    }
    for (const auto& o : prj.others)
        if (isLinkInput(o)) files.push_back(o);

    std::vector<std::string> incWords, libWords;
    for (const auto& i : unit.includeDirs)
        incWords.push_back("-I" + i);
    // For dmd and ldc2 the first -L hands the rest to the linker, so /x becomes -L-L/x; gdc takes
    // -L/x directly. Empty entries are skipped, since a bare flag would name no folder.
    if (mode != BuildMode::compile)
        for (const auto& l : unit.libDirs)
            if (!l.empty())
                libWords.push_back(flavour == CompilerFlavour::Gdc ? "-L" + l : "-L-L" + l);
    const std::vector<std::string> prefix = bitnessPrefix(flavour, opts, settings.Bit64);

    if (mode == BuildMode::compile) {
        // files can hold link inputs even when no source changed, so the test looks for a source
        // among them instead of asking whether the list is empty.
        if (sourceWords == SourceWords::none ||
            std::none_of(prj.sources.begin(), prj.sources.end(),
                         [&](auto& s) { return contains(files, s); }))
            return result; // nothing needs compiling
        appendWords(command, prefix);
        command.push_back("-c");
        appendWords(command, files);
        appendWords(command, incWords);
        appendWords(command, opts);
        return result;
    }

    std::string t = trimLine(unit.target.empty() ? prj.name : withoutExtension(unit.target));
    // Tested before the output path is formed, so that a target such as ../x gives a failure text
    // instead of a file beside the project.
    if (!targetInsideProject(t)) {
        result.failure =
            "Target \"" + t + "\" lies outside the project folder......?\n\nBuild Error!";
        return result;
    }
    std::vector<std::string> out;
    const std::string base = prj.dir + "/" + t;
    // gdc wants the output as two words, the others as one joined word. makeRelativeToProject
    // recognises both forms.
    auto outFile = [&](const std::string& file) {
        if (flavour == CompilerFlavour::Gdc)
            appendWords(out, {"-o", file});
        else
            out.push_back("-of" + file);
    };
    if (prj.type == "3") {
        out.push_back("-shared");
        // gdc compiles the sources in this same call, so the position-independent code a shared
        // library needs has to be asked for here.
        if (flavour == CompilerFlavour::Gdc) out.push_back("-fPIC");
        outFile(folderOf(base) + "/lib" + fileStem(base) + ".so");
    } else if (prj.type == "2") {
        if (flavour == CompilerFlavour::Gdc) {
            result.failure = "gdc makes no static library......?\n\nBuild Error!";
            return result;
        }
        out.push_back("-lib");
        outFile(folderOf(base) + "/lib" + fileStem(base) + ".a");
    } else {
        outFile(base);
    }
    appendWords(command, out);
    appendWords(command, prefix);
    appendWords(command, files);
    appendWords(command, incWords);
    appendWords(command, libWords);
    appendWords(command, opts);
    // Handed back rather than created, so that composing a command leaves the disk as it was;
    // makeBuildCommand makes the folder.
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
    // Saving must come before composing: with its edits still unsaved, a source could look older
    // than its object and be left out of the compile stage.
    saveProjectDocuments(prj);
    BuildCommand built = composeBuildCommand(prj, compiler, options, mode);
    // command was cleared at the start, so a caller does not find old words in it after a failure.
    if (!built.failure.empty()) {
        printOutput(built.failure, true);
        return false;
    }
    // The compile stage leaves this empty. A folder that already exists is no error.
    if (!built.targetFolder.empty()) {
        std::error_code ec;
        fs::create_directories(built.targetFolder, ec);
    }
    command = std::move(built.arguments);
    return true;
}

// Shortens plain paths and those behind -of or -I: with project /p, "/p/src/a.d" becomes "src/a.d"
// and "-of/p/foo" becomes "-offoo". The result is right only when the command runs in projectDir,
// which build and rebuild pass as the work folder.
void makeRelativeToProject(std::vector<std::string>& command, const std::string& projectDir)
{
    const std::string head = projectDir + "/";
    for (auto& w : command) {
        for (std::string_view flag : {"", "-of", "-I"}) {
            // head ends in "/", so /p2/a.d is not taken for a file of /p. The size test leaves a
            // word naming just the folder alone, as nothing would remain of it.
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
    // The focus unit's target comes first, then the project's target name, then its name:
    // targetName bin/foo.exe in /p gives /p/bin/foo. The project type is not looked at, so run()
    // turns libraries away itself.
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
