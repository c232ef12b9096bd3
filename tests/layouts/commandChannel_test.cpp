// The hidden command channel as a plug-in reaches it: a plug-in built here,
// run as a custom tool, writes texts through the IDE's exported C interface,
// and the commands they name are recorded.
#include "findtools_fixture.h"

#include "actionManager.h"
#include "dialogs/preferenceDlg.h"
#include "layouts/commandChannel.h"
#include "kestrunePlugin.h"

#include <cstdlib>
#include <sstream>

namespace {

using docs::readBytes;
namespace fs = std::filesystem;

// The text a plug-in sends, then the name of the command it must run. SetUp() and TearDown() walk
// the same table, so a new pair is recorded and cleared without further changes.
const std::vector<std::pair<std::string, std::string>> kWords = {
    {"Run", "run_cb"},
    {"Build", "buildProject_cb"},
    {"SaveAs", "saveAsFile_cb"},
    {"Comment", "commentLine_cb"},
    {"Compile", "compile_cb"},
    {"NewFile", "newFile_cb"},
    {"ReBuild", "rebuildProject_cb"},
    {"OpenFile", "openFileDialog_cb"},
    {"QuickRun", "quickRun_cb"},
    {"SaveFile", "saveFile_cb"},
    {"CloseFile", "closeFile_cb"},
    {"UnComment", "uncommentLine_cb"},
    {"CompileRun", "compileRun_cb"},
    {"NewProject", "newProject_cb"},
    {"OpenProject", "openProject_cb"},
    {"SaveProject", "saveProject_cb"},
    {"CloseProject", "closeProject_cb"},
    {"SaveAllProject", "saveAllProjects_cb"},
    {"CloseAllProject", "closeAllProjects_cb"},
    {"ProjectProperties", "projectProperties_cb"},
};

// Replaces the commands with recorders, so a test sees which ones a text starts without building
// or saving anything. The texts travel in a file whose path the plug-in gets from the environment.
class CommandChannel : public findtools::Window
{
protected:
    void SetUp() override
    {
        // The base class comes first, because the paths below are built on root.
        findtools::Window::SetUp();
        log = root / "plugin.log";
        words = root / "words";
        ::setenv("KESTRUNE_PLUGIN_LOG", log.c_str(), 1);
        ::setenv("KESTRUNE_CHANNEL_FILE", words.c_str(), 1);
        ::setenv("KESTRUNE_PLUGIN_MODE", "channel", 1);
        // Each recorder keeps its own copy of the command name, so it does not depend on the loop
        // variable.
        for (const auto& [word, command] : kWords)
            setWindowCommand(command, [this, c = command](iup::Ihandle*) {
                ran.push_back(c);
                return iup::DEFAULT;
            });
    }
    void TearDown() override
    {
        // The recorders hold a pointer to this fixture, so they must be gone before it is.
        for (const auto& [word, command] : kWords)
            setWindowCommand(command, nullptr);
        preferenceDialog.reset();
        // Environment variables belong to the whole process and would reach later tests.
        for (const char* v :
             {"KESTRUNE_PLUGIN_LOG", "KESTRUNE_CHANNEL_FILE", "KESTRUNE_PLUGIN_MODE"})
            ::unsetenv(v);
        findtools::Window::TearDown();
    }
    // The plug-in, run as a custom tool, sends the texts in order.
    void send(const std::vector<std::string>& texts)
    {
        std::string bytes;
        // A zero byte ends each text, so an empty text is still sent as one: "Run" and "" make
        // five bytes.
        for (const auto& t : texts)
            bytes += t + std::string(1, '\0');
        docs::writeBytes(words, bytes);
        // Afterwards the log can hold only the lines of this run. Removing a missing file is no
        // error.
        fs::remove(log);
        runCustomTool({"channel", TOOL_PLUGIN, "", "OFF"});
    }
    std::vector<std::string> logged() const
    {
        std::vector<std::string> out;
        std::istringstream in(readBytes(log));
        for (std::string l; std::getline(in, l);)
            out.push_back(l);
        return out;
    }

    fs::path log, words;
    // Grows over several sends, so a test that checks them one by one clears it in between.
    std::vector<std::string> ran;
};

TEST_F(CommandChannel, EveryWordRunsItsCommandWhileADocumentIsActive)
{
    ASSERT_TRUE(openFile(file("a.d")));
    for (const auto& [word, command] : kWords) {
        ran.clear();
        send({word});
        EXPECT_EQ(ran, std::vector<std::string>{command}) << word;
    }
    // The log was removed before each send, so it shows the last word only.
    EXPECT_EQ(logged(), (std::vector<std::string>{TOOL_PLUGIN, "sent 0"}));
}

TEST_F(CommandChannel, TextsThatAreNoWordDoNothing)
{
    ASSERT_TRUE(openFile(file("a.d")));
    // A word must match in case and without extra blanks or line ends. Repeated words act each
    // time, and the last text acts as CompileRun.
    send({"Run", "Run", " Compile", "compile", "Compile\n", "Compile ", "Build,x", "a,b,c",
          "FBCx64,/x,y", "Unknown", "", "@raw:CompileRun"});
    EXPECT_EQ(ran, (std::vector<std::string>{"run_cb", "run_cb", "compileRun_cb"}));
    EXPECT_EQ(settings.x64compilerpath, Settings().x64compilerpath) << "three parts: nothing";
}

TEST_F(CommandChannel, CompilerPathsAreSetWithoutADocument)
{
    const std::string before = settings.compilerpath;
    // Blanks around the key and the path are dropped. FBCx33 is no known key, so compilerpath
    // keeps its old value.
    send({"Compile", "NewFile", "OpenProject", "FBCx64 , /usr/bin/ldc2 ", "FBCx33,/x"});
    EXPECT_TRUE(ran.empty()) << "no document: no word acts";
    EXPECT_EQ(settings.x64compilerpath, "/usr/bin/ldc2");
    EXPECT_EQ(settings.compilerpath, before);

    // With the preferences dialog made, its fields follow.
    preferenceDialog = std::make_unique<CPreferenceDialog>(-1, -1, "Preference", false);
    // A tab is dropped like a blank.
    send({"FBCx32,\t/opt/dmd/bin/dmd", "FBCx64,/opt/ldc2"});
    EXPECT_EQ(settings.compilerpath, "/opt/dmd/bin/dmd");
    iup::Ihandle* prefs = preferenceDialog->getIhandle();
    EXPECT_EQ(iup::GetAttribute(iup::GetDialogChild(prefs, "Compiler-compilerPath"), "VALUE"),
              "/opt/dmd/bin/dmd");
    EXPECT_EQ(iup::GetAttribute(iup::GetDialogChild(prefs, "Compiler-x64compilerPath"), "VALUE"),
              "/opt/ldc2");
}

TEST_F(CommandChannel, CallsFromAnotherThreadAreRefused)
{
    ASSERT_TRUE(openFile(file("a.d")));
    ::setenv("KESTRUNE_PLUGIN_MODE", "thread", 1);
    // In this mode the plug-in makes its call from a second thread, so no texts are needed. The
    // logged -1 is the value that the direct call with a null element returns below.
    send({});
    EXPECT_EQ(logged(), (std::vector<std::string>{TOOL_PLUGIN, "thread -1"}));
    EXPECT_TRUE(ran.empty());
    // Nor do the functions accept what is no element.
    EXPECT_EQ(kestrune_SetAttribute(nullptr, "VALUE", "Run"), -1);
    EXPECT_EQ(kestrune_GetDialogChild(nullptr, "KESTRUNE_COMMANDLINE"), nullptr);
}

} // namespace
