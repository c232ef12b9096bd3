/*
 * Starts compiles, quick runs, project builds and program runs from the GUI thread, and deletes
 * the files a build leaves behind. An action reads the active document or the project selected in
 * the tree, turns the options into argument words and hands them to a worker. For compiles and
 * builds, edited text has to reach the disk before the worker starts, because the compiler reads
 * files and a staged build compares their times. Cleaning uses no worker: it works out the names a
 * build would have used and passes each one through a single checked delete.
 */
#include "executer.h"

#include "actionManager.h"
#include "executerParts.h"
#include "layouts/projectPanel.h"
#include "scintilla.h"
#include "tools.h"
#include "windowParts.h"

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <unistd.h>

namespace fs = std::filesystem;

using namespace executerParts;

std::string selectedProjectDir()
{
    if (!projectTree) return {};
    // The project's folder is read from the USERDATA of its tree node. It is returned only when
    // projectTable has it as a key, which is what lets selectedProjectOrSay call at() without a
    // throw.
    iup::Ihandle* tree = projectTree->getTreeHandle();
    const int id = getSelectedNodeAtDepth(tree, 1);
    if (id < 0) return {};
    std::string dir = iup::GetAttributeId(tree, "USERDATA", id);
    return projectTable.count(dir) ? dir : std::string();
}

// ---------------------------------------------------------------------------
// Actions

std::string findProjectOfFile(const std::string& path, const std::string& projectDir)
{
    auto it = projectTable.find(projectDir);
    if (it == projectTable.end()) return {};
    const PROJECT& p = it->second;
    // Paths are compared as exact texts, and a file listed under others or misc does not count, so
    // run() treats such a document as lying outside the project.
    if (std::find(p.sources.begin(), p.sources.end(), path) != p.sources.end() ||
        std::find(p.includes.begin(), p.includes.end(), path) != p.includes.end())
        return projectDir;
    return {};
}

void saveModifiedDocument()
{
    // The documents are gathered first because saving can replace a tab, as compile() notes for
    // Save As, and openDocuments must not change while it is being walked.
    std::vector<CScintilla*> docs;
    for (auto& [key, doc] : openDocuments)
        if (doc && doc->isModified()) docs.push_back(doc.get());
    for (CScintilla* doc : docs)
        saveDocument(doc, false);
}

namespace {
// A build's set-up that fails on an exception shows it in a box and has not started.
bool orShowFailure(const std::function<bool()>& setUp)
{
    // composeBuildCommand throws when a source is missing but its object exists. Caught here, that
    // becomes a message and a false result instead of an exception leaving the action.
    try {
        return setUp();
    } catch (const std::exception& e) {
        iup::Message("", e.what());
        return false;
    }
}

// The project selected in the project tree; null, said in the output pane, when none is.
const PROJECT* selectedProjectOrSay()
{
    const std::string dir = selectedProjectDir();
    if (dir.empty()) {
        printOutput("No Project has been selected......?\n\nBuild Error!", true);
        return nullptr;
    }
    // The pointer leads into projectTable, so it is good only while the project's entry stays
    // there.
    return &projectTable.at(dir);
}
} // namespace

namespace ExecuterAction {

// Compiles the active document as a single file. A missing document, a missing compiler and a
// cancelled save each end the action before a worker is made, and the compiler is checked first so
// that nobody is asked to save for a compile that cannot start.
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
    // An untitled document is saved even when unmodified, since the compiler needs a real path.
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
    // Read after the save, because Save As can give the document another path.
    const std::string path = doc->getFullPath();
    // The worker is made before the command is printed, as its arguments() are the words that will
    // really be used. They must be read before the launch moves the pointer away.
    auto worker = std::make_shared<CompileThread>(chosen, path, words(opts), folderOf(path),
                                                  runAfter, args, "");
    printOutput("Compile \"" + path + "\"......", true);
    printOutput(commandText(shownCompiler(chosen), worker->arguments()) + "\n", false);
    CompilerWorker::launch(std::move(worker));
    refocus();
}

// Compiles and runs the editor's current text through a temporary copy, so the document itself is
// neither saved nor changed and needs no path of its own.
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
    // Tries up to 100 successive numbers taken from the clock, wrapping at 10000: a start of 9998
    // is followed by 9999 and then 0000.
    for (int attempt = 0; attempt < 100 && temp.empty(); ++attempt) {
        const long digits = static_cast<long>((clock + attempt) % 10000);
        std::string name = std::to_string(digits);
        // Pads to four digits: 42 has two characters, so two zeros go in front and the file is
        // kestruneTemp0042.d.
        name.insert(0, 4 - std::min<std::size_t>(4, name.size()), '0');
        const std::string candidate = folder + "/kestruneTemp" + name + ".d";
        // O_EXCL makes the open fail with EEXIST when the name is taken, so testing and creating
        // are one step and an existing file is not overwritten.
        int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            temp = candidate;
        } else if (errno != EEXIST) {
            // Another error, such as a folder that cannot be written, would come back for the next
            // number too, so the search ends.
            break;
        }
    }
    if (!temp.empty()) writeFile(temp, doc->getText(), encoding::UTF8, true);

    // The program and its objects go to a private folder, removed with the copy.
    std::string output = (fs::temp_directory_path() / "kestrune-run-XXXXXX").string();
    // mkdtemp writes the name it chose over the six X characters in place. On failure the text is
    // emptied, and the worker gets no private folder.
    if (!::mkdtemp(output.data())) output.clear();

    printOutput("Quick Run " + doc->getFullPath() + "......\n", true);
    // The compiler reads the copy, while the document's own path goes along as the message file.
    auto worker = std::make_shared<CompileThread>(chosen, temp, words(opts), folderOf(temp), true,
                                                  args, doc->getFullPath(), output);
    // Both removals are registered before the launch, which gives the worker away and may run it
    // to its end on this thread.
    if (!temp.empty()) worker->removeAfterRun(temp);
    if (!output.empty()) worker->removeAfterRun(output);
    CompilerWorker::launch(std::move(worker));
    return true;
}

// Builds the selected project in two stages, compile and link. Both commands are composed here
// before either runs, so the link command names objects that may not exist yet.
bool build(const std::string& options, const std::string& compiler)
{
    return orShowFailure([&] {
        showOutput();
        const PROJECT* selected = selectedProjectOrSay();
        if (!selected) return false;
        const PROJECT& prj = *selected;
        printOutput("Buinding Project: [" + prj.name + "]......", true);
        std::string chosen = compiler;
        std::vector<std::string> compileArgs, linkArgs;
        // The first call replaces chosen with the compiler it settled on, and the second call
        // takes that as given, so both stages use the same one. A failed compile stage skips
        // composing the link.
        if (!makeBuildCommand(prj, chosen, compileArgs, options, BuildMode::compile) ||
            !makeBuildCommand(prj, chosen, linkArgs, options, BuildMode::link)) {
            printOutput("Building Project: " + prj.name + "......\n\n", true);
            printOutput("Project data got somethings error, build not continue, abort......",
                        false);
            return false;
        }
        makeRelativeToProject(compileArgs, prj.dir);
        makeRelativeToProject(linkArgs, prj.dir);
        // The window is flushed to the screen now, because with background compiles off the launch
        // keeps this thread busy until the build ends.
        iup::Ihandle* tip = showCompilingTip("Compiling......");
        iup::Flush();
        auto worker = std::make_shared<BuildThread>(
            prj.dir, prj.name, chosen, std::move(compileArgs), std::move(linkArgs), tip);
        CompilerWorker::launch(std::move(worker));
        refocus();
        return true;
    });
}

// Builds the whole project in one compiler call, without comparing file times. It reuses
// CompileThread with an empty source file and the complete command as its options.
bool rebuild(const std::string& options, const std::string& compiler,
             const std::string& extraOption)
{
    return orShowFailure([&] {
        showOutput();
        printOutput("", true);
        const PROJECT* selected = selectedProjectOrSay();
        if (!selected) return false;
        const PROJECT& prj = *selected;
        std::string chosen = compiler;
        std::vector<std::string> command;
        if (!makeBuildCommand(prj, chosen, command, options, BuildMode::all)) {
            printOutput("Building Project: " + prj.name + "......\n\n", true);
            printOutput("Project Data got Somethings Error, Build Not Continue, Abort......",
                        false);
            return false;
        }
        makeRelativeToProject(command, prj.dir);
        // Added after the paths are shortened and as one single word, so unlike in compile() it is
        // not split at blanks.
        if (!extraOption.empty()) command.push_back(extraOption);
        printOutput("Building Project: " + prj.name + "......\n\n" +
                        commandText(shownCompiler(chosen), command) + "\n",
                    true);
        auto worker =
            std::make_shared<CompileThread>(chosen, "", std::move(command), prj.dir, false, "", "");
        CompilerWorker::launch(std::move(worker));
        refocus();
        return true;
    });
}

// Runs the selected project's program when no document is open or the active one is among the
// project's sources or includes. Otherwise it runs the program that a compile leaves beside the
// active D source.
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
        // Arguments from the caller win; the project's own are used only when there are none.
        if (runArgs.empty()) runArgs = trimLine(prj.args);
        // Type "1" is a program; composeBuildCommand makes a static library of "2" and a shared
        // one of "3".
        if (prj.type != "1") {
            printOutput("Can't Run Static / Dynamic Library............Run Error!", true);
            return false;
        }
    } else if (doc) {
        // Only the program of a D source: a file without an extension would
        // be the document itself.
        const std::string ext = extensionOf(doc->getFullPath());
        // For example, /w/a.d gives /w/a. Another extension leaves program empty, which ends in
        // the error text below.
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

// Compares whole path components, so /a/proj2 is not inside /a/proj although the texts begin
// alike. The root counts as inside itself. Both paths must be canonical, since ".." and links are
// not resolved here.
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

// Carries out the deletions for one project. Each deletion goes through remove(), which holds the
// checks; the other methods only propose names. It refers to the project and the report, so both
// must outlive it.
class Cleaner
{
public:
    Cleaner(const PROJECT& prj, CleanReport& report) : prj_(prj), report_(report)
    {
        std::error_code ec;
        // If the project folder cannot be resolved, root_ stays empty, and remove() and
        // removeObjectsBelow() then do nothing.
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
        // The same name can be proposed twice: for /p/a.d, the object beside the source and the
        // one in the project folder are both /p/a.o. The done_ set keeps a failed deletion from
        // being reported twice.
        if (root_.empty() || !done_.insert(normalizeSlashPath(path)).second) return;
        if (keep_.count(normalizeSlashPath(path))) return;
        std::error_code ec;
        // The link itself is examined, not what it points to. A name that does not exist also ends
        // here silently, as many proposed names will.
        const fs::file_status st = fs::symlink_status(path, ec);
        if (ec || !fs::is_regular_file(st)) return;
        // Resolving the parent catches a linked folder on the way: if /p/ext points to /other,
        // then /p/ext/a.o is left alone.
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
        // Without an -od option there is no folder to scan; an empty text would otherwise turn
        // into the project folder itself.
        if (root_.empty() || folderText.empty()) return;
        const std::string folder =
            isAbsoluteName(folderText) ? folderText : prj_.dir + "/" + folderText;
        std::error_code ec;
        if (fs::is_symlink(folder, ec) || !fs::is_directory(folder, ec)) return;
        const fs::path real = fs::canonical(folder, ec);
        if (ec || !insideFolder(real, root_)) return;
        // Files are collected first and deleted after the walk, so the iterator does not run over
        // folders that are changing.
        std::vector<std::string> found;
        for (fs::recursive_directory_iterator
                 it(real, fs::directory_options::skip_permission_denied, ec),
             end;
             !ec && it != end; it.increment(ec)) {
            const fs::file_status st = it->symlink_status(ec);
            if (!ec && fs::is_regular_file(st) && isObjectFile(it->path()))
                found.push_back(it->path().string());
        }
        // An error in advancing ends the walk and is reported, but the objects found up to then
        // are still removed.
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
    // As in buildUnitOf, a focus name without a matching unit falls back to the project's own
    // values.
    const bool focused = !prj.focusOn.empty() && focus != prj.focusUnits.end();
    std::string options = focused ? focus->second.option : prj.compilerOption;
    if (prj.focusOn.empty() && trimLine(options).empty()) options = setOptions;
    const std::string singleFileOd = objectFolderOption(words(setOptions));

    // With source /p/src/a.d and -od=obj in the option set, this tries a.o and a.obj in /p/src, /p
    // and /p/src/obj.
    for (const auto& s : prj.sources) {
        cleaner.removeObjects(withoutExtension(s));
        cleaner.removeObjects(prj.dir + "/" + fileStem(s));
        if (!singleFileOd.empty())
            cleaner.removeObjects(
                (isAbsoluteName(singleFileOd) ? singleFileOd : folderOf(s) + "/" + singleFileOd) +
                "/" + fileStem(s));
    }
    if (!prj.targetName.empty())
        cleaner.removeObjects(prj.dir + "/" + withoutExtension(prj.targetName));
    // The whole folder is scanned rather than the known stems, so objects of sources since taken
    // out of the project go too.
    cleaner.removeObjectsBelow(objectFolderOption(words(options)));

    std::string target = focused ? focus->second.target : prj.targetName;
    if (trimLine(target).empty()) target = prj.name;
    target = trimLine(withoutExtension(target));
    // A target outside the folder stops only the removal of the target and its object; the objects
    // above are already gone.
    if (!targetInsideProject(target)) return report;
    const std::string base = prj.dir + "/" + target;
    // A one-call build leaves one object named after what it links, beside it.
    cleaner.removeObjects(prj.type == "3" ? folderOf(base) + "/lib" + fileStem(base) : base);
    // These names must match those composeBuildCommand gives the linker: in /p, type "3" with
    // target bin/foo is /p/bin/libfoo.so, type "2" is /p/bin/libfoo.a, and a program is
    // /p/bin/foo.
    if (prj.type == "3")
        cleaner.remove(folderOf(base) + "/lib" + fileStem(base) + ".so");
    else if (prj.type == "2")
        cleaner.remove(folderOf(base) + "/lib" + fileStem(base) + ".a");
    else
        cleaner.remove(base);
    return report;
}
