// Find in files through its dialog in the real main window, over projects of
// copied library sources in a temporary folder, with grep and perl as the
// oracles for what is found and what a replace writes.
#include "findtools_fixture.h"

#include "actionManager.h"
#include "dialogs/searchDlg.h"
#include "toolkit/scintillaCodes.h"

#include <QComboBox>
#include <QLineEdit>

#include <map>
#include <regex>
#include <sstream>

namespace {

using docs::Answers;
using docs::readBytes;
namespace fs = std::filesystem;

const fs::path kPhobos = "/usr/lib/ldc/x86_64-linux-gnu/include/d/std";

// Works the dialog through its own lists, toggles and buttons, then reads the search pane and the
// files on disk. The pane is compared as exact text in many places, so its wording and line breaks
// are part of what is tested.
class FindInFiles : public findtools::Window
{
protected:
    CFindInFilesDialog& dlg() { return *findInFilesDialog; }
    iup::Ihandle* named(const char* name) { return iup::GetDialogChild(dlg().getIhandle(), name); }
    // Both lists are set on each call, so a replacement text left by an earlier call cannot leak
    // into the next action.
    void type(const std::string& find, const std::string& with = "")
    {
        iup::SetAttribute(dlg().findList(), "VALUE", find);
        iup::SetAttribute(dlg().replaceList(), "VALUE", with);
    }
    // 0 Find All, 1 Replace All, 2 Count All, 3 Mark All.
    void press(int action) { findtools::click(dlg().actionButton(action)); }
    void scope(const char* toggle) { findtools::click(named(toggle)); }

    // Copies of library modules as the sources of a project "lib".
    std::vector<std::string> libraryProject()
    {
        const std::vector<std::string> modules = {"stdio.d", "array.d", "conv.d", "file.d"};
        std::vector<std::string> paths;
        for (const auto& m : modules) {
            const fs::path to = root / "lib" / "src" / m;
            fs::create_directories(to.parent_path());
            fs::copy_file(kPhobos / m, to);
            paths.push_back(to.string());
        }
        // The modules are split over the project's two file lists, so a search that reads only one
        // of them misses hits.
        project("lib", {"src/stdio.d", "src/array.d", "src/conv.d"}, {"src/file.d"});
        return paths;
    }

    // The hit lines of the search pane by path: their line numbers.
    static std::map<std::string, std::vector<int>> hits(const std::string& pane)
    {
        // "/t/a.d(12): foo" adds 12 under "/t/a.d". The header and the total line do not have this
        // form and are skipped. Numbers stay in pane order and repeats are kept, so a line
        // reported twice fails the comparison with grep.
        std::map<std::string, std::vector<int>> out;
        std::istringstream in(pane);
        const std::regex line(R"(^(.*)\((\d+)\): .*$)");
        for (std::string l; std::getline(in, l);) {
            std::smatch m;
            if (std::regex_match(l, m, line)) out[m[1]].push_back(std::stoi(m[2]));
        }
        return out;
    }
    static std::vector<int> grepLines(const std::string& flags, const std::string& word,
                                      const std::string& path)
    {
        std::vector<int> out;
        // -F takes the word literally and -e lets it begin with a dash. The C locale makes grep
        // work on bytes whatever the user's language. cut keeps the number in front of the first
        // colon.
        std::istringstream in(findtools::shell("LC_ALL=C grep -n " + flags + " -F -e " +
                                               findtools::quoted(word) + " -- " +
                                               findtools::quoted(path) + " | cut -d: -f1"));
        for (std::string l; std::getline(in, l);)
            out.push_back(std::stoi(l));
        return out;
    }
};

TEST_F(FindInFiles, FindsEveryLineGrepFindsAndTotalsThem)
{
    ASSERT_TRUE(fs::exists(kPhobos));
    const auto paths = libraryProject();
    struct Case
    {
        const char* word;
        bool whole, matchCase;
        const char* grepFlags;
    };
    const Case cases[] = {{"writeln", true, true, "-w"},
                          {"size_t", true, true, "-w"},
                          {"File", false, true, ""},
                          {"range", true, false, "-w -i"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        iup::SetAttribute(named("toggle_WholeWord"), "VALUE", c.whole ? "ON" : "OFF");
        iup::SetAttribute(named("toggle_CaseSensitive"), "VALUE", c.matchCase ? "ON" : "OFF");
        type(c.word);
        press(0);
        const std::string pane = searchPane();
        const auto found = hits(pane);
        int total = 0;
        for (const auto& p : paths) {
            const auto expected = grepLines(c.grepFlags, c.word, p);
            // grep -n prints a line once however many matches it holds, so the expected total
            // counts lines and not occurrences.
            total += static_cast<int>(expected.size());
            const auto it = found.find(p);
            // A file without hits has no key in the map, which must equal an empty answer from
            // grep.
            EXPECT_EQ(it == found.end() ? std::vector<int>{} : it->second, expected) << p;
        }
        // Guards against a pass in which both sides find nothing.
        ASSERT_GT(total, 0);
        EXPECT_EQ(pane.rfind("Seraching......\n", 0), 0u) << "header first";
        const std::string tail = "\n\nTotal found " + std::to_string(total) + " Results.";
        EXPECT_TRUE(pane.ends_with(tail)) << pane.substr(pane.size() - 60);
    }
    EXPECT_EQ(iup::GetInt(bottomTabs, "VALUEPOS"), 1) << "the search pane is in front";

    // Count gives the same total with only the header and the total line.
    type("writeln");
    iup::SetAttribute(named("toggle_WholeWord"), "VALUE", "ON");
    iup::SetAttribute(named("toggle_CaseSensitive"), "VALUE", "ON");
    press(2);
    int writeln = 0;
    for (const auto& p : paths)
        writeln += static_cast<int>(grepLines("-w", "writeln", p).size());
    EXPECT_EQ(searchPane(),
              "Counting......\n\nTotal found " + std::to_string(writeln) + " Results.");
}

TEST_F(FindInFiles, ReplaceAllWritesWhatPerlWritesAndReadsBackTheSame)
{
    const auto paths = libraryProject();
    std::map<std::string, std::string> expected;
    int replacements = 0;
    for (const auto& p : paths) {
        // perl prints the whole file after the substitution, so the comparison below also covers
        // the bytes that should stay as they were.
        expected[p] = findtools::shell("LC_ALL=C perl -pe 's/\\bwriteln\\b/println/g' " +
                                       findtools::quoted(p));
        // grep -o prints each match on its own line, so this counts occurrences. A line with two
        // matches adds 2 here but only 1 to the totals of a find.
        replacements += std::stoi(findtools::shell("LC_ALL=C grep -o -w -F writeln " +
                                                   findtools::quoted(p) + " | wc -l"));
    }
    ASSERT_GT(replacements, 0);

    Answers answers; // the warning: OK
    type("writeln", "println");
    press(1);
    ASSERT_EQ(answers.count(iup::PopupKind::Message), 1);
    EXPECT_EQ(answers.shown[0].title, caption("findreplacefiles"));
    EXPECT_EQ(answers.shown[0].text, caption("cantundo"));
    EXPECT_EQ(searchPane(),
              "Replace......\n\nTotal found " + std::to_string(replacements) + " Results.");
    for (const auto& p : paths)
        EXPECT_EQ(readBytes(p), expected[p]) << p;

    // Reopened, the file reads as it was written.
    ASSERT_TRUE(openFile(paths[0]));
    // The editor has to load the new bytes from disk without altering them.
    EXPECT_EQ(iup::ScintillaGetText(sci(paths[0])), expected[paths[0]]);
    EXPECT_EQ(iup::GetAttribute(dlg().replaceList(), "1"), "println") << "the replace history";
}

TEST_F(FindInFiles, DeclinedReplaceChangesNothing)
{
    const std::string a = file("p/a.d", "a a\n");
    project("p", {"a.d"});
    // The bytes alone would not show a file rewritten with the same content; its write time does.
    const auto before = fs::last_write_time(a);
    Answers answers;
    answers.button = 2;
    type("a", "b");
    press(1);
    // Only the header is left: a declined replace gets no total line.
    EXPECT_EQ(searchPane(), "Replace......");
    EXPECT_EQ(readBytes(a), "a a\n");
    EXPECT_EQ(fs::last_write_time(a), before);
    // A declined text does not enter the replace history either.
    EXPECT_EQ(iup::GetInt(dlg().replaceList(), "COUNT"), 0);
    EXPECT_EQ(iup::GetAttribute(dlg().getIhandle(), "VISIBLE"), "YES") << "shown again";
}

// Each file once, whatever spelling lists it; a file that cannot take the
// replacement is named in the pane and the others are still replaced.
TEST_F(FindInFiles, ReplaceWritesEachFileOnceAndReportsWhatItCannotWrite)
{
    const std::string a = file("p/a.d", "x\n");
    const std::string locked = file("p/locked.d", "x\n");
    // The explicit length 8 keeps the zero bytes, at which a plain C string would end.
    const std::string lossy = file("p/lossy.d", std::string("\xFF\xFE\x00\xD8x\0\n\0", 8));
    const std::string outside = file("outside.d", "x\n");
    const std::string b = file("p/b.d", "x x\n");
    // With the link, a.d is listed four times: as a.d and ./a.d in the first list, as a.d and
    // link.d in the second.
    fs::create_symlink(a, root / "p" / "link.d");
    fs::permissions(locked, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    project("p", {"a.d", "./a.d", "locked.d", "lossy.d", "../outside.d", "b.d"}, {"a.d", "link.d"});

    Answers answers;
    // With whole words off, a second pass over the same file would show: "x" becomes "xy", and
    // "xy" would become "xyy".
    iup::SetAttribute(named("toggle_WholeWord"), "VALUE", "OFF");
    type("x", "xy");
    press(1);

    EXPECT_EQ(readBytes(a), "xy\n") << "replaced once";
    EXPECT_EQ(readBytes(b), "xy xy\n");
    EXPECT_EQ(readBytes(locked), "x\n");
    EXPECT_EQ(readBytes(lossy), std::string("\xFF\xFE\x00\xD8x\0\n\0", 8));
    EXPECT_EQ(readBytes(outside), "x\n");
    const std::string pane = searchPane();
    for (const auto& p : {locked, lossy, outside})
        EXPECT_NE(pane.find("Not replaced in " + p + ":"), std::string::npos) << pane;
    EXPECT_NE(pane.find("read-only"), std::string::npos);
    EXPECT_NE(pane.find("outside the project folder"), std::string::npos);
    // One replacement in a.d and two in b.d make 3; the files that were refused add nothing.
    EXPECT_TRUE(pane.ends_with("\nTotal found 3 Results.")) << pane;

    // Finding reads every listed file, the one outside too, each once.
    press(0);
    const auto found = hits(searchPane());
    // The five are a.d, b.d, locked.d, lossy.d and outside.d. The replaced files still match, as
    // "xy" contains "x".
    EXPECT_EQ(found.size(), 5u) << searchPane();
    EXPECT_EQ(found.count(outside), 1u);
}

TEST_F(FindInFiles, OpenDocumentIsSearchedUnderAnySpellingAndByItsExactPath)
{
    const std::string upper = file("p/App.d", "int x;\n");
    const std::string lower = file("p/app.d", "int x;\n");
    // The project knows App.d only by this link while the document is open under the real path, so
    // the two must be matched through the link.
    fs::create_symlink(upper, root / "p" / "alias.d");
    project("p", {"alias.d", "app.d"});
    ASSERT_TRUE(openFile(upper));
    // The new text goes in front of what was loaded, so the document holds "x x" and then "int
    // x;", while the file still has the second line alone.
    docs::Window::edit(upper, "x x\n"); // unsaved text of the document

    Answers answers;
    iup::SetAttribute(named("toggle_WholeWord"), "VALUE", "ON");
    type("x", "y");
    press(1);
    EXPECT_EQ(iup::ScintillaGetText(sci(upper)), "y y\nint y;\n") << "the document, not its file";
    // The replace changes the open document without saving it, so the disk keeps the old text.
    EXPECT_EQ(readBytes(upper), "int x;\n");
    EXPECT_EQ(readBytes(lower), "int y;\n") << "a name differing in case is its own file";
}

TEST_F(FindInFiles, ProjectScopesWithoutAProject)
{
    struct Case
    {
        const char* toggle;
        const char* line;
    };
    const Case cases[] = {{"toggle_Project", "No Active Project Be Selected.\n"},
                          {"toggle_AllProjects", "No Any Project Be Selected.\n"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.toggle);
        // Closes the message window first, so that the ON below can only come from the search. The
        // second round needs it again, because the first one leaves the window open.
        toggleMessageWindow(messageWindowMenuItem);
        ASSERT_EQ(iup::GetAttribute(messageWindowMenuItem, "VALUE"), "OFF");
        scope(c.toggle);
        type("x");
        press(0);
        // With no project to search, the total is followed by a line break and the reason, unlike
        // the other panes, which end at "Results.".
        EXPECT_EQ(searchPane(),
                  std::string("Seraching......\n\nTotal found 0 Results.\n") + c.line);
        EXPECT_EQ(iup::GetAttribute(messageWindowMenuItem, "VALUE"), "ON");
        EXPECT_EQ(iup::GetInt(bottomTabs, "VALUEPOS"), 1);
    }
}

TEST_F(FindInFiles, DocumentScopesAndMarks)
{
    const std::string one = file("one.d", "foo\nbar foo\n");
    const std::string two = file("two.d", "foo bar\n");
    ASSERT_TRUE(openFile(one));
    ASSERT_TRUE(openFile(two)); // the active one

    // Marks need an open document, so Mark All is off in the project scopes and comes back with
    // the document scopes.
    EXPECT_EQ(iup::GetAttribute(dlg().actionButton(3), "ACTIVE"), "NO") << "Project scope";
    scope("toggle_Document");
    EXPECT_EQ(iup::GetAttribute(dlg().actionButton(3), "ACTIVE"), "YES");
    type("foo");
    press(0);
    // one.d holds "foo" too, but only the active document is searched in this scope.
    EXPECT_EQ(searchPane(), "Seraching......\n" + two + "(1): foo bar\n\nTotal found 1 Results.");

    scope("toggle_AllDocuments");
    press(3);
    // Two marked lines in one.d and one in two.d make 3.
    EXPECT_EQ(searchPane(), "Marking......\n\nTotal found 3 Results.");
    // Scintilla counts lines from 0, so 1 is the line "bar foo". The mask leaves out other markers
    // that may sit on the same line.
    EXPECT_EQ(send(sci(one), Sci::SCI_MARKERGET, 1) & sciMarker::mask(sciMarker::bookmark),
              sciMarker::mask(sciMarker::bookmark));
    scope("toggle_AllProjects");
    EXPECT_EQ(iup::GetAttribute(dlg().actionButton(3), "ACTIVE"), "NO");
}

TEST_F(FindInFiles, EnterInTheFindListFindsAndTheMenuOpensWithTheSelection)
{
    const std::string one = file("one.d", "alpha beta\n");
    ASSERT_TRUE(openFile(one));
    // Positions count from 0 and the end is not included: in "alpha beta" 6 to 10 covers "beta".
    iup::SetAttribute(sci(one), "SELECTIONPOS", "6:10");

    findtools::trigger(findtools::menuItem(caption("findreplacefiles")));
    EXPECT_EQ(iup::GetAttribute(dlg().getIhandle(), "VISIBLE"), "YES");
    EXPECT_EQ(iup::GetAttribute(dlg().findList(), "VALUE"), "beta");

    scope("toggle_Document");
    auto* combo = qobject_cast<QComboBox*>(iup::widgetOf(dlg().findList()));
    ASSERT_NE(combo, nullptr);
    // Qt gives a widget the keyboard focus only in the active window, so this comes before
    // setFocus.
    QApplication::setActiveWindow(iup::widgetOf(dlg().getIhandle()));
    combo->lineEdit()->setFocus();
    QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
    iup::Flush();
    EXPECT_EQ(searchPane(),
              "Seraching......\n" + one + "(1): alpha beta\n\nTotal found 1 Results.");
    EXPECT_EQ(iup::GetAttribute(dlg().findList(), "1"), "beta") << "the find history";

    // An empty selection keeps the last text; Esc hides the dialog.
    iup::SetAttribute(sci(one), "SELECTIONPOS", "0:0");
    // The selection is empty now, so the text has to come from the last use of the dialog.
    findReplaceInFiles_cb(nullptr);
    EXPECT_EQ(iup::GetAttribute(dlg().findList(), "VALUE"), "beta");
    QTest::keyClick(combo->lineEdit(), Qt::Key_Escape);
    iup::Flush();
    EXPECT_EQ(iup::GetAttribute(dlg().getIhandle(), "VISIBLE"), "NO");

    // Its shortcut shows it again, from the editor or the main window.
    findtools::pressKey(sci(one), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(iup::GetAttribute(dlg().getIhandle(), "VISIBLE"), "YES");
    // Hidden again, so that the last check cannot pass on the result of the key press above.
    iup::Hide(dlg().getIhandle());
    // IGNORE tells the toolkit that the key has been used up and needs no further handling.
    EXPECT_EQ(mainDialog_K_ANY(mainDialog, kShortcutCtrl | kShortcutShift | 'F'), iup::IGNORE);
    EXPECT_EQ(iup::GetAttribute(dlg().getIhandle(), "VISIBLE"), "YES");
}

} // namespace
