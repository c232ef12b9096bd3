// The compile, build and run workers: they run the compiler or the program
// and hand what it printed to the output pane.
#include "executer.h"

#include "compilerMessage.h"
#include "executerParts.h"
#include "layoutPanes.h"
#include "layouts/messagePanel.h"
#include "onOff.h"
#include "platform/process.h"
#include "platform/workers.h"
#include "scintilla.h"
#include "textTools.h"
#include "tools.h"
#include "windowParts.h"

#include <filesystem>
#include <optional>
#include <unistd.h>

namespace fs = std::filesystem;

using namespace executerParts;

namespace {

// A compiler's output by lines; an empty output is one empty line.
std::vector<std::string_view> outputLines(std::string_view text)
{
    return editorLines(text, text.empty());
}

// Runs a program to its end, what it prints shown in the output pane while it
// runs; its exit status, or nothing (and nothing shown) when it did not start.
std::optional<int> runShowingOutput(const std::vector<std::string>& command,
                                    const std::string& folder, const WorkerSnapshot& snapshot)
{
    platform::ChildProcess child;
    // The feed is opened only after a successful start, which is why a failed start leaves nothing
    // in the pane.
    if (!child.start(command, folder)) return std::nullopt;
    const auto feed = OutputFeed::open(snapshot.output);
    const int status = child.wait([&](platform::ChildStream stream, std::string_view bytes) {
        feed->write(stream == platform::ChildStream::Output ? 0 : 1, bytes);
    });
    // Closed once wait has returned, so callers post their exit code or Finish after the program's
    // last output.
    feed->close();
    return status;
}

} // namespace

// Gathers GUI state and settings into a value the workers can read later. The constructors call
// it, so it runs before any worker starts, and documents opened afterwards get no annotations.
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

// Only the path between pathStart and pathEnd is replaced; the rest of the line stays as it was.
// With workDir "/p" and a parsed path "src/a.d", that part becomes "/p/src/a.d". Lines that do not
// parse, already absolute paths and an empty workDir return the line unchanged.
std::string absoluteMessageLine(const std::string& line, const std::string& workDir)
{
    const auto m = parseCompilerMessage(line);
    if (!m) return line;
    if (isAbsoluteName(m->path) || workDir.empty()) return line;
    // Without a separator find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is
    // taken as the name.
    const std::string name = m->path.substr(m->path.find_last_of("/\\") + 1);
    if (!validFileName(name)) return line;
    return line.substr(0, m->pathStart) + normalizeSlashPath(workDir + "/" + m->path) +
           line.substr(m->pathEnd);
}

void addCompileAnnotations(const WorkerSnapshot& snapshot, const WorkerSnapshot::Document& doc,
                           const std::string& output, const std::string& workDir,
                           const std::string& messageFile)
{
    // Cleared before anything is parsed, so a document whose errors are gone loses its old notes
    // even when no new message names it.
    post(snapshot, outputEvent::ClearNotes{doc.control});
    std::vector<CompilerMessage> messages;
    for (std::string_view raw : outputLines(output)) {
        auto m = parseCompilerMessage(trimLine(raw));
        if (!m) continue;
        std::string named = messageFile;
        // A given messageFile overrides the path in each message, so all parsed messages go to the
        // document with that path.
        if (named.empty()) {
            named = normalizeSlashPath(m->path);
            const std::string name = named.substr(named.find_last_of('/') + 1);
            if (!isAbsoluteName(named) && validFileName(name))
                named = normalizeSlashPath(workDir + "/" + named);
        }
        // A plain string comparison: the message path must have been made absolute in the same
        // form as the document's path, or the message is passed over.
        if (named == doc.path) messages.push_back(std::move(*m));
    }
    for (const MessageNote& note : numberedNotes(messages))
        post(snapshot, outputEvent::Note{doc.control, note});
}

// Shared by single compiles and both build stages. It blocks until the compiler ends, prints its
// output, annotates the open documents and announces the verdict. keepTip marks a stage that
// another follows: the window stays open and a success is announced without box or sound.
bool runCompilerProcess(const std::string& compiler, const std::vector<std::string>& args,
                        const WorkerSnapshot& snapshot, const std::string& workDir, bool keepTip,
                        iup::Ihandle*& tip, const std::string& messageFile)
{
    std::vector<std::string> command{compilerExecutable(compiler)};
    // When no executable is resolved, the compiler's name is tried as it was given.
    if (command[0].empty()) command[0] = compiler;
    appendWords(command, args);
    Process process(command, workDir, 4500);
    process.start();
    std::string failure;
    try {
        process.join();
    } catch (const std::exception& e) {
        // The exception's text is kept rather than passed on: it is appended below the output
        // gathered so far, and a non-empty text makes the result a failure.
        failure = e.what();
    }
    std::string whole = process.stdoutText();
    // Keeps the last line of stdout from running into the first line of stderr: "a" and "b" become
    // two lines, not "ab".
    if (!whole.empty()) whole += "\n";
    whole += process.stderrText();
    if (!failure.empty()) whole += (whole.empty() ? "" : "\n") + failure;

    // As for a program's output, only the last lines reach the pane.
    std::vector<std::string_view> lines = outputLines(whole);
    std::size_t dropped = process.droppedLines();
    // The lines are views into whole, which must stay unchanged while they are used. With 5 lines
    // over the limit, the first 5 are erased and 5 is added to the count the process had already
    // dropped.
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
        // Annotations read this text, not the raw output, so they see the absolute paths and only
        // the lines that were kept.
        rewritten += l + "\n";
    }
    // The compiler's exit status is the verdict: warnings and deprecations are
    // shown and annotated, and still succeed.
    const bool success = failure.empty() && process.status() == 0;
    // Closed before the verdict is announced, so the window is gone or its closing already queued
    // when the result box is asked for.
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
    // One surrounding pair of quotes is removed, then the inside is trimmed again: "\" a b.d \""
    // ends up as "a b.d".
    if (src.size() >= 2 && src.front() == '"' && src.back() == '"')
        src = src.substr(1, src.size() - 2);
    sourceFile_ = trimLine(src);

    const CompilerFlavour flavour = compilerFlavour(compiler_);
    // Without a source file the options are the whole command line, and program_ stays empty, so
    // run() starts nothing after the compile.
    if (sourceFile_.empty()) {
        args_ = std::move(options);
    } else {
        // Compile and run: the program is built first and run apart, so that
        // the compiler's verdict and messages are never mixed with what the
        // program does and prints.
        if (runAfter_)
            program_ = outputFolder_.empty() ? withoutExtension(sourceFile_)
                                             : outputFolder_ + "/" + fileStem(sourceFile_);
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
    // Gets the window drawn now; when launch runs the worker inline, the GUI thread is busy until
    // the compile ends.
    iup::Flush();
}

void CompileThread::run()
{
    result_ = runCompilerProcess(compiler_, args_, snapshot_, workDir_, false, tip_, messageFile_);
    // program_ is non-empty only when running was asked for, so this needs both that request and a
    // successful compile.
    if (result_ && !program_.empty()) {
        std::vector<std::string> command{program_};
        appendWords(command, words(runArgs_));
        runShowingOutput(command, workDir_, snapshot_);
        post(snapshot_, outputEvent::Finish{});
    }
    closeTip(snapshot_, tip_);
    // Removed last, once the built program has ended. Errors go into ec and are ignored, so a
    // failed removal does not throw or stop the others.
    for (const auto& path : removeAfter_) {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
}

void CompilerWorker::launch(std::shared_ptr<CompilerWorker> worker)
{
    // The lambda holds the shared_ptr, keeping the worker alive until run() returns. With the
    // setting off, run() blocks the caller instead.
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
    // When the build runs inline, the event loop is held up, so the text is flushed out before the
    // next blocking step.
    if (iup::IsGuiThread()) iup::Flush();
}

void BuildThread::run()
{
    // Empty compile arguments skip straight to the link stage.
    if (!compileArgs_.empty()) {
        output("\n" + commandText(shownCompiler(compiler_), compileArgs_) + "\n\n");
        result_ = runCompilerProcess(compiler_, compileArgs_, snapshot_, workDir_, true, tip_);
        if (!result_) {
            // The compile stage was told to keep the window, so this early return has to close it.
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
    // The sign is checked before the cast, as a negative id would turn into a huge index. An id
    // outside the monitor list leaves geometry_ unset.
    if (s.consoleid >= 0 && static_cast<std::size_t>(s.consoleid) < monitorList.size()) {
        const Monitor& m = monitorList[static_cast<std::size_t>(s.consoleid)];
        geometry_ = true;
        // Console positions are relative to the chosen monitor: a monitor at x 1920 with consolex
        // 100 gives "2020".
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
        // The launcher's words are positional, so four zeros fill the places when there is no
        // geometry. The order is "0", x, y, width, height, "0", then the program and its
        // arguments.
        if (geometry_)
            appendWords(command, {x_, y_, w_, h_});
        else
            appendWords(command, {"0", "0", "0", "0"});
        command.push_back("0");
    }
    // Started itself, the program's name holds a '/' (never looked up on
    // PATH); given to the launcher, it is no option.
    command.push_back(command.empty() && program_.find('/') == std::string::npos
                          ? "./" + program_
                          : platform::pathArgument(program_));
    appendWords(command, words(runArgs_));
    return command;
}

void ExecuterThread::run()
{
    const std::vector<std::string> command = commandWords();
    const std::optional<int> status = runShowingOutput(command, workDir_, snapshot_);
    // status_ keeps its earlier value here, and no Finish is posted.
    if (!status) return; // a program that cannot start is not reported
    status_ = *status;
    print(snapshot_, "\nExit Code = " + std::to_string(status_));
    post(snapshot_, outputEvent::Finish{});
}

void ExecuterThread::launch(std::shared_ptr<ExecuterThread> worker)
{
    // Runs on a worker whatever compileatbackthread says, since the program may run for as long as
    // it likes.
    platform::startWorker([worker] { worker->run(); });
}
