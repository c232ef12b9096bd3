// Compile, build and run: the compiler and its command lines, the workers
// that run it and report what it printed, the run worker, and the actions
// that start them.
//
// Command lines are argument vectors: no shell sees a file name. The actions
// and the constructors run on the GUI thread; run() of a worker runs on its
// own thread (or inline on the GUI thread when compileatbackthread is not
// ON) and reaches the window only through posts to the output pane.
//
// executer.cpp holds the actions and the clean; the command lines are in
// executerCommands.cpp, the workers in executerRunner.cpp, and what the user
// sees and hears of them in executerFeedback.cpp.
#pragma once

#include "global.h"
#include "toolkit/iup.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct PROJECT;

// ---------------------------------------------------------------------------
// Compiler selection and command lines

enum class CompilerFlavour { Dmd, Ldc, Gdc };
// ldc2 (also ldc2-N), gdc (gdc-N, *-gdc-N), else a DMD-like driver.
CompilerFlavour compilerFlavour(const std::string& compilerPath);

// %NAME% replaced by the environment variable, the name matched without
// regard to case; unknown names stay. The path keeps its letter case.
std::string expandEnvironment(const std::string& path);

// A single-file compile's compiler (caller's, the current option set's, or
// the 32/64-bit setting), expanded; an empty result means "first on PATH".
std::string chooseCompiler(const std::string& given);
// The executable the compiler path names ("" or a bare name: on PATH), or
// "" when there is none.
std::string compilerExecutable(const std::string& compilerPath);
// The compiler as command lines show it: the path as given, or the program
// found on PATH for an empty one.
std::string shownCompiler(const std::string& compilerPath);
// False (with the missing-compiler text and box) when no program is there.
bool checkCompilerExists(const std::string& compilerPath);

// The options of a compile (extra option added) or a quick run, as text.
std::string composeCompileOptions(const std::string& options, const std::string& extraOption);
// The bitness words put in front of the options.
std::vector<std::string> bitnessPrefix(CompilerFlavour flavour,
                                       const std::vector<std::string>& options,
                                       const std::string& bit64);

// The arguments of a single-file compile. A program name (compile and run)
// names the output, which runs afterwards on its own; objects go to the
// object folder when one is given.
std::vector<std::string> singleFileArguments(CompilerFlavour flavour, const std::string& file,
                                             const std::vector<std::string>& options,
                                             const std::string& program = {},
                                             const std::string& objectFolder = {});

// What a project command builds: everything in one call, the compile stage
// (empty when nothing needs compiling), or the link stage.
enum class BuildMode { all = 0, compile = 1, link = 2 };

// A project's command line for one stage, made from the project, the chosen
// compiler and the options alone: nothing is saved, printed or made.
struct BuildCommand
{
    std::vector<std::string> arguments; // empty for a compile stage with nothing to do
    std::string failure;                // the output pane's text when there is no command
    std::string targetFolder;           // where the target goes; made before a link
};
// A missing source whose object exists throws (compile stage).
BuildCommand composeBuildCommand(const PROJECT& project, const std::string& compiler,
                                 const std::string& options, BuildMode mode);
// The compiler of a project build: the caller's, the project's (or its focus
// unit's), the option set's, the setting; expanded.
std::string chooseBuildCompiler(const PROJECT& project, const std::string& given);

// A project command for one stage: the compiler chosen (given in, chosen out)
// and checked, the project's documents saved, the command composed, and the
// target's folder made. Failures print their text and give false; a missing
// source whose object exists throws.
bool makeBuildCommand(const PROJECT& project, std::string& compiler,
                      std::vector<std::string>& command, const std::string& options,
                      BuildMode mode);
// The arguments with the project folder's own files written relative to it.
void makeRelativeToProject(std::vector<std::string>& command, const std::string& projectDir);

// The built program of a project ("" when its target leaves the folder).
std::string projectProgram(const PROJECT& project);
// A command line as the output pane shows it.
std::string commandText(const std::string& compiler, const std::vector<std::string>& args);

// The folder of the project selected in the project tree, or "".
std::string selectedProjectDir();

// ---------------------------------------------------------------------------
// Workers

// What a worker needs of the GUI thread, taken when it is made.
struct WorkerSnapshot
{
    iup::Ref output; // the output pane
    struct Document
    {
        std::string path;
        iup::Ihandle* control; // only compared and posted, never used
    };
    std::vector<Document> documents;
    ThreadSettingsBlock settings;
    std::string programDir;
    static WorkerSnapshot take(); // GUI thread
};

// The "Compiling......" window (GUI thread); closeCompilingTip ignores a
// window already closed.
iup::Ihandle* showCompilingTip(const std::string& text);
void closeCompilingTip(iup::Ihandle* tip);

// Plays settings/sound/<name> of the program folder without waiting; silent
// without a player. Tests replace the player (any thread; guarded).
void playSound(const std::string& programDir, const std::string& name);
void setSoundPlayer(std::function<void(const std::string& wavPath)> player);

// Runs one compiler command, posts its lines, annotates, announces.
bool runCompilerProcess(const std::string& compiler, const std::vector<std::string>& args,
                        const WorkerSnapshot& snapshot, const std::string& workDir, bool keepTip,
                        iup::Ihandle*& tip, const std::string& messageFile = {});
// The annotation posts for one document.
void addCompileAnnotations(const WorkerSnapshot& snapshot, const WorkerSnapshot::Document& doc,
                           const std::string& output, const std::string& workDir,
                           const std::string& messageFile);
// A message line with its file name made absolute against the folder.
std::string absoluteMessageLine(const std::string& line, const std::string& workDir);

// A compile or a build: runs on a worker of its own when background compiles
// are ON, else on the caller's thread.
class CompilerWorker
{
public:
    virtual ~CompilerWorker() = default;
    virtual void run() = 0;
    static void launch(std::shared_ptr<CompilerWorker> worker);
};

class CompileThread : public CompilerWorker, public std::enable_shared_from_this<CompileThread>
{
public:
    // options: the words after the file (a rebuild: the whole command and
    // no source file). With runAfter the program is built (beside the source,
    // or with its objects in outputFolder when one is given) and then run on
    // its own, so that neither its output nor its exit code is taken for the
    // compiler's.
    CompileThread(const std::string& compiler, const std::string& sourceFile,
                  std::vector<std::string> options, const std::string& workDir, bool runAfter,
                  const std::string& runArgs, const std::string& messageFile,
                  const std::string& outputFolder = {});
    void run() override;
    virtual bool getResult() const { return result_; }
    // Removed (a folder with what it holds) once the compiler and the program
    // have finished: a quick run's copy and its private output folder.
    void removeAfterRun(std::string path) { removeAfter_.push_back(std::move(path)); }
    const std::vector<std::string>& arguments() const { return args_; }

private:
    std::string workDir_, compiler_, sourceFile_, runArgs_, messageFile_, outputFolder_;
    std::vector<std::string> removeAfter_;
    bool runAfter_ = false;
    std::vector<std::string> args_;
    std::string program_; // built, then run after the compile
    WorkerSnapshot snapshot_;
    iup::Ihandle* tip_ = nullptr;
    bool result_ = false;
};

class BuildThread : public CompilerWorker
{
public:
    BuildThread(const std::string& workDir, const std::string& projectName,
                const std::string& compiler, std::vector<std::string> compileArgs,
                std::vector<std::string> linkArgs, iup::Ihandle* tip);
    void run() override;
    bool getResult() const { return result_; }

private:
    void output(const std::string& text);
    std::string workDir_, name_, compiler_;
    std::vector<std::string> compileArgs_, linkArgs_;
    WorkerSnapshot snapshot_;
    iup::Ihandle* tip_ = nullptr;
    bool result_ = false;
};

// Starts a built program (through the console launcher when consoleexe is
// ON) and waits for its end; posts what it printed and its exit code.
class ExecuterThread
{
public:
    ExecuterThread(const std::string& program, const std::string& runArgs,
                   const std::string& workDir);
    virtual ~ExecuterThread() = default;
    virtual void run();
    // The program to start and its arguments.
    std::vector<std::string> commandWords() const;
    int exitStatus() const { return status_; }
    static void launch(std::shared_ptr<ExecuterThread> worker);

private:
    std::string program_, runArgs_, workDir_;
    WorkerSnapshot snapshot_;
    bool geometry_ = false;
    std::string x_, y_, w_, h_;
    int status_ = -1;
};

// ---------------------------------------------------------------------------
// Actions (GUI thread)

namespace ExecuterAction {
void compile(const std::string& options = {}, const std::string& args = {},
             const std::string& compiler = {}, const std::string& extraOption = {},
             bool runAfter = false);
bool quickRun(const std::string& options = {}, const std::string& args = {},
              const std::string& compiler = {});
bool build(const std::string& options = {}, const std::string& compiler = {});
bool rebuild(const std::string& options = {}, const std::string& compiler = {},
             const std::string& extraOption = {});
bool run(const std::string& args = {});
} // namespace ExecuterAction

// ---------------------------------------------------------------------------
// Clean

// What cleaning a project did: the files deleted, and each file that could
// not be deleted with the reason.
struct CleanReport
{
    std::vector<std::string> deleted;
    std::vector<std::string> failed;
};
// Deletes the objects and the target a build of the project leaves: the
// objects of its sources beside them and in the project folder, those of
// its target name, every object below its -od folder, and its program or
// library. Only regular files whose folder resolves inside the project
// folder go; links to folders are not followed, and no file of the
// project's lists (nor D.kestrune) is deleted.
CleanReport cleanProjectFiles(const PROJECT& project);

std::string findProjectOfFile(const std::string& path, const std::string& projectDir);
void saveModifiedDocument();
