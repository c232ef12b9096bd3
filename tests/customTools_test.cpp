// Custom tools in the real main window: the arguments a tool gets, a real
// program that records its argument vector run from the Tools menu and its
// shortcut, the console launcher's command, and plug-ins built here that are
// loaded, called, reloaded and released.
#include "findtools_fixture.h"

#include "actionManager.h"
#include "global.h"
#include "layouts/commandChannel.h"

#include <cstdlib>
#include <sstream>

namespace {

using docs::Answers;
using docs::readBytes;
namespace fs = std::filesystem;

// Follows a tool from its settings to the program or plug-in that gets started. The pure functions
// customToolArguments and customToolCommand are checked with tables; the window tests store a tool
// with tool(), fire its menu item with runItem and then read what arrived. A script leaves its
// arguments in a file, separated by zero bytes, and the plug-in writes to a log. That log,
// pluginTable and SharedLib::cached() together show when a plug-in is loaded, called and released.
std::vector<std::string> splitZero(const std::string& bytes)
{
    std::vector<std::string> out;
    for (std::size_t start = 0; start < bytes.size();) {
        std::size_t end = bytes.find('\0', start);
        // Text after the last zero byte still counts as a piece.
        if (end == std::string::npos) end = bytes.size();
        out.push_back(bytes.substr(start, end - start));
        // Steps over the zero byte. "a", zero, zero, "b", zero gives "a", "" and "b": empty
        // arguments are kept, and the closing zero adds none.
        start = end + 1;
    }
    return out;
}

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        out.push_back(l);
    return out;
}

TEST(ToolArguments, PlaceholdersFillWordsOfTheTemplate)
{
    ToolFacts doc;
    doc.document = true;
    // Holds quotes, shell syntax and even a placeholder, to show that text once filled in is
    // neither split nor expanded again.
    doc.selection = "a \"b\" ; $(touch x) `id` %f%";
    doc.fullPath = "/w/my app/main.d";
    doc.stem = "/w/my app/main";
    doc.folder = "/w/my app";
    // A copy of doc with project facts added, so the file placeholders keep their values.
    ToolFacts prj = doc;
    prj.project = true;
    prj.projectDir = "/w/my app";
    prj.projectTarget = "/w/my app/demo";
    prj.projectFiles = {"/w/my app/main.d", "/w/my app/util.d"};
    // An open document without a path, which is not the same as no document at all.
    ToolFacts untitled;
    untitled.document = true;
    ToolFacts none;
    ToolFacts dashed;
    // Paths that begin with a dash could be taken for options, so they are expected with "./" in
    // front.
    dashed.document = dashed.project = true;
    dashed.fullPath = "-Xf=keep.d";
    dashed.stem = "-Xf=keep";
    dashed.projectFiles = {"-I.d", "-Xf=keep.d"};

    using V = std::vector<std::string>;
    struct Case
    {
        const char* what;
        const char* args;
        // Only a reference, so the facts above have to live as long as the table.
        const ToolFacts& facts;
        V expected;
    };
    // A word that ends up empty is dropped unless it was quoted. In "%%f%" the first percent is
    // kept and the rest is filled in. In "-%f%" the path doesn't begin the word, so it gets no
    // "./" and the result is "--Xf=keep.d".
    const Case cases[] = {
        {"file, stem and folder",
         "-o %fn%.o %f% -I%fdir%/inc",
         doc,
         {"-o", "/w/my app/main.o", "/w/my app/main.d", "-I/w/my app/inc"}},
        {"the selection is one argument, never looked into", "%s%", doc, {doc.selection}},
        {"quotes group, and vanish",
         "\"%s% and more\" x\"y z\"",
         doc,
         {doc.selection + " and more", "xy z"}},
        {"no document: no arguments", "-v %f%", none, {}},
        {"no project: unquoted goes, quoted stays empty",
         "%pn% \"%p%\" %pdir% end",
         doc,
         {"", "end"}},
        {"project facts", "%pn% %pdir%", prj, {"/w/my app/demo", "/w/my app"}},
        {"%p% alone is one argument per file",
         "-c %p%",
         prj,
         {"-c", "/w/my app/main.d", "/w/my app/util.d"}},
        {"%p% inside a word or quoted is one argument",
         "--files=%p% \"%p%\"",
         prj,
         {"--files=/w/my app/main.d /w/my app/util.d", "/w/my app/main.d /w/my app/util.d"}},
        {"untitled documents give no file facts", "%f% \"%fn%\" %fdir% %s%", untitled, {""}},
        {"a lone percent stays", "100% %%f%", doc, {"100%", "%/w/my app/main.d"}},
        {"an empty quoted word", "\"\" x", doc, {"", "x"}},
        {"a file named like an option is a path",
         "%f% \"%fn%\" %p% -%f%",
         dashed,
         {"./-Xf=keep.d", "./-Xf=keep", "./-I.d", "./-Xf=keep.d", "--Xf=keep.d"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(customToolArguments(c.args, c.facts), c.expected) << c.what;
}

class CustomTools : public findtools::Window
{
protected:
    void SetUp() override
    {
        // Comes first, because the log and programDir are placed below the root of the base
        // fixture.
        findtools::Window::SetUp();
        log = root / "plugin.log";
        ::setenv("KESTRUNE_PLUGIN_LOG", log.c_str(), 1);
        ::unsetenv("KESTRUNE_PLUGIN_MODE");
        // A global. The console launcher's path is expected below this folder.
        programDir = (root / "app").string();
    }
    void TearDown() override
    {
        ::unsetenv("KESTRUNE_PLUGIN_LOG");
        ::unsetenv("KESTRUNE_PLUGIN_MODE");
        findtools::Window::TearDown();
    }
    std::vector<std::string> logged() const { return lines(readBytes(log)); }
    void tool(int n, const std::string& name, const std::string& dir, const std::string& args = "",
              const std::string& console = "OFF")
    {
        // n is both the index in the settings and the number in the menu title, and it also picks
        // the function key of the shortcut.
        settings.customTools[static_cast<std::size_t>(n)] = {name, dir, args, console};
        // The menu is built from the settings, so without this runItem would not find the new
        // item.
        rebuildCustomToolItems();
    }
    // The Tools menu's item of tool n.
    static void runItem(int n, const std::string& name)
    {
        iup::Ihandle* item = findtools::findItem(iup::GetHandle("toolsSubMenu"),
                                                 "#" + std::to_string(n) + ". " + name);
        // A failure here leaves only this helper. The test itself goes on and fails at its own
        // checks.
        ASSERT_NE(item, nullptr);
        findtools::trigger(item);
    }

    fs::path log;
};

TEST_F(CustomTools, HostileTextsArriveAsSingleArgumentsAndNoShellRunsThem)
{
    const fs::path out = root / "argv.out";
    const fs::path bin = root / "bin dir";
    fs::create_directories(bin);
    const std::string script = (bin / "argv.sh").string();
    // Each argument is followed by a zero byte, as it may hold blanks and quotes itself. The file
    // is renamed only after the last argument, so when the ".done" name appears the list is
    // complete.
    docs::writeBytes(script,
                     "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\" >> \"$ARGV_OUT\"; "
                     "done\nmv \"$ARGV_OUT\" \"$ARGV_OUT.done\"\n");
    fs::permissions(script, fs::perms::owner_all);
    ::setenv("ARGV_OUT", out.c_str(), 1);

    const std::string doc = file("my dir/it's \"odd\"; $(touch x).d", "call(`date`); $(touch x)\n");
    ASSERT_TRUE(openFile(doc));
    // The first 24 characters are the whole first line without its line end.
    iup::SetAttribute(sci(doc), "SELECTIONPOS", "0:24");
    const std::string selection = "call(`date`); $(touch x)";
    ASSERT_EQ(iup::GetAttribute(sci(doc), "SELECTEDTEXT"), selection);
    const std::string folder = (root / "my dir").string();
    // No project is open, so the unquoted %p% disappears and "-p" comes right after the folder.
    const std::vector<std::string> expected = {
        selection, doc, folder + "/it's \"odd\"; $(touch x)", "-x", folder, "-p"};

    tool(1, "argv", script, "%s% \"%f%\" %fn% -x %fdir% %p% -p");
    runItem(1, "argv");
    ASSERT_TRUE(findtools::waitForFile(out.string() + ".done"));
    EXPECT_EQ(splitZero(readBytes(out.string() + ".done")), expected);

    // The tool's shortcut runs it the same way.
    fs::remove(out.string() + ".done");
    // Tool 1 is on F1 with Ctrl and Shift.
    findtools::pressKey(sci(doc), Qt::Key_F1, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(findtools::waitForFile(out.string() + ".done"));
    EXPECT_EQ(splitZero(readBytes(out.string() + ".done")), expected);

    // Had a shell seen the texts, touch would have left a file x, most likely in one of these
    // folders.
    for (const fs::path& where : {fs::current_path(), root, root / "my dir", bin})
        EXPECT_FALSE(fs::exists(where / "x")) << where;
    ::unsetenv("ARGV_OUT");
}

TEST_F(CustomTools, TheConsoleLauncherComesFirstWithItsPlace)
{
    CustomTool t{"t", "/bin/t", "", "ON"};
    const std::string launcher = programDir + "/consoleLauncher";
    // The second monitor begins at x 1920, to the right of the first, which shows whether its
    // origin is added to the console's place.
    monitorList = {{0, 0, 1920, 1080, 0}, {1920, 0, 1280, 1024, 1}};
    settings.consolex = 10;
    settings.consoley = 20;
    settings.consolew = 800;
    settings.consoleh = 600;
    using V = std::vector<std::string>;
    struct Case
    {
        int id;
        V expected;
    };
    // On monitor 1 the place is 1920 + 10 = 1930 and 0 + 20 = 20, on monitor 0 it is 10 and 20.
    // The ids 5 and -1 are not in the list, so place and size are all 0. "a b" stays one argument.
    const Case cases[] = {
        {1, {launcher, "0", "1930", "20", "800", "600", "1", "/bin/t", "a b"}},
        {0, {launcher, "0", "10", "20", "800", "600", "1", "/bin/t", "a b"}},
        {5, {launcher, "0", "0", "0", "0", "0", "1", "/bin/t", "a b"}},
        {-1, {launcher, "0", "0", "0", "0", "0", "1", "/bin/t", "a b"}},
    };
    for (const Case& c : cases) {
        settings.consoleid = c.id;
        EXPECT_EQ(customToolCommand(t, "/bin/t", {"a b"}), c.expected) << c.id;
    }
    // Switched off, the program comes first and the launcher is left out.
    t.toggle = "OFF";
    EXPECT_EQ(customToolCommand(t, "/bin/t", {"a b"}), (V{"/bin/t", "a b"}));
    // The list is global and would otherwise carry over into later tests.
    monitorList.clear();
}

TEST_F(CustomTools, MissingProgramsAndEmptyShortcutsDoNothingButSaySo)
{
    Answers answers;
    tool(2, "gone", (root / "nothing").string());
    runItem(2, "gone");
    ASSERT_EQ(answers.shown.size(), 1u);
    EXPECT_EQ(answers.shown[0].text, (root / "nothing").string() + "\n" + caption("filelost"));

    // Shortcut 3 has no tool: the key is taken all the same.
    const std::string doc = file("a.d", "");
    ASSERT_TRUE(openFile(doc));
    findtools::pressKey(sci(doc), Qt::Key_F3, Qt::ControlModifier | Qt::ShiftModifier);
    // Still the one box from above: an empty shortcut shows nothing.
    EXPECT_EQ(answers.shown.size(), 1u);
    EXPECT_EQ(iup::ScintillaGetText(sci(doc)), "");
}

TEST_F(CustomTools, PluginsLoadOnceReloadOnAPathChangeAndAreReleased)
{
    const std::string first = TOOL_PLUGIN;
    // The same library under another path, with blanks in it, counts as a different plug-in.
    const std::string second = (root / "copy of plugin.so").string();
    fs::copy_file(first, second);
    ASSERT_TRUE(openFile(file("a.d")));

    tool(1, "plug", first);
    runItem(1, "plug");
    runItem(1, "plug");
    // One log line for each call, and no release between the two.
    EXPECT_EQ(logged(), (std::vector<std::string>{first, first}));
    // Stays 0 if the path is not in the cache, so the check fails for a library never loaded as
    // well as for one loaded twice.
    int count = 0;
    for (const auto& [path, n] : SharedLib::cached())
        if (path == first) count = n;
    EXPECT_EQ(count, 1) << "loaded once";

    tool(1, "plug", second);
    runItem(1, "plug");
    // The "R" stands before the second path: the old library is released before the new one is
    // called.
    EXPECT_EQ(logged(), (std::vector<std::string>{first, first, "R", second}));
    releaseAllPlugins();
    EXPECT_EQ(logged().back(), "R");
    EXPECT_TRUE(SharedLib::cached().empty());

    // A library without the entry is reported and leaves no entry behind.
    Answers answers;
    tool(2, "nogo", NOGO_PLUGIN);
    runItem(2, "nogo");
    // A load that fails halfway must not leave an entry that a later run would take for a loaded
    // plug-in.
    EXPECT_TRUE(pluginTable.empty());
    ASSERT_FALSE(answers.shown.empty());
    EXPECT_NE(answers.shown[0].text.find("Load nogo Error!"), std::string::npos);
}

TEST_F(CustomTools, AFailingPluginIsReportedAndReleased)
{
    ::setenv("KESTRUNE_PLUGIN_MODE", "throw", 1);
    Answers answers;
    tool(1, "bad", TOOL_PLUGIN);
    runItem(1, "bad");
    EXPECT_TRUE(pluginTable.empty());
    // The path shows that the entry was called, and the "R" after it that the failure still led to
    // a release.
    EXPECT_EQ(logged(), (std::vector<std::string>{TOOL_PLUGIN, "R"}));
    ASSERT_EQ(answers.shown.size(), 1u);
    EXPECT_EQ(answers.shown[0].text, "the tool failed");
}

// The plug-in's call reaches back into the IDE, which unloads it meanwhile
// (as Unload in the tools dialog would): the library goes only once its
// entry has returned.
TEST_F(CustomTools, APluginIsNotFreedWhileItsEntryRuns)
{
    const fs::path words = root / "words";
    // The length is given because a string made from the literal alone would stop at the zero
    // byte, which belongs to the message.
    docs::writeBytes(words, std::string("Run\0", 4));
    ::setenv("KESTRUNE_CHANNEL_FILE", words.c_str(), 1);
    ::setenv("KESTRUNE_PLUGIN_MODE", "channel", 1);
    ASSERT_TRUE(openFile(file("a.d")));
    bool stillLoaded = false;
    setWindowCommand("run_cb", [&](iup::Ihandle*) {
        auto it = pluginTable.find("plug");
        // Nothing to unload if the plug-in is no longer in the table.
        if (it == pluginTable.end()) return iup::DEFAULT;
        // Moved out first, because erase makes the iterator and its entry invalid.
        retirePlugin(std::move(it->second));
        pluginTable.erase(it);
        // Looked at while the plug-in's entry is still on the call stack: the library has to be in
        // the cache although its table entry is gone.
        stillLoaded = !SharedLib::cached().empty();
        return iup::DEFAULT;
    });
    tool(1, "plug", TOOL_PLUGIN);
    runItem(1, "plug");
    EXPECT_TRUE(stillLoaded);
    // "sent 0" is logged after the call back into the IDE, and "R" comes only after it, so the
    // release waited for the entry to finish.
    EXPECT_EQ(logged(), (std::vector<std::string>{TOOL_PLUGIN, "sent 0", "R"}));
    EXPECT_TRUE(SharedLib::cached().empty());
    // The handler holds a reference to stillLoaded, so it has to go before this test returns.
    setWindowCommand("run_cb", nullptr);
    ::unsetenv("KESTRUNE_CHANNEL_FILE");
}

} // namespace
