// Colour templates, saved from and loaded into a colour page built from the
// real toolkit controls, in a program folder of its own.
#include "IDE.h"

#include "actionManager.h"
#include "dialogs/preferenceDlg.h"
#include "global.h"
#include "support/tempDir.h"
#include "toolkit/iup.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/resource.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Runs saving, loading, listing and removing of templates against a page of controls and a
// temporary folder that programDir points to. The controls take their names from
// colorTemplateKeys(), paint gives them known values, and page() reads them back as one map, so
// two states of the page compare in a single step. A responder answers the message boxes and keeps
// their texts in boxes, which tells a silent refusal from a reported one. Files are read back as
// raw bytes, and put places hand-written ones next to those the code saves.
const char* const kIconToggles[] = {"Color-toggleIcon", "Color-toggleIconInvert",
                                    "Color-toggleIconInvertAll"};

class ColorTemplates : public ::testing::Test
{
protected:
    // The toolkit is opened once for the suite, while each test gets a dialog of its own from
    // SetUp.
    static void SetUpTestSuite() { iup::Open(); }

    void SetUp() override
    {
        // Only settings is made. The colorTemplates folder below it is left out, so the first save
        // has to make it.
        fs::create_directories(dir / "settings");
        programDir = dir.string();
        responder = std::make_unique<iup::ScopedResponder>([this](const iup::PopupRequest& r) {
            boxes.push_back(r.text);
            iup::PopupAnswer a;
            a.button = 1;
            return a;
        });
        buildPage();
    }
    void TearDown() override
    {
        // Its callback captures this and writes to boxes, so it is taken away before the page
        // goes.
        responder.reset();
        iup::Destroy(dialog);
    }

    // The colour page's 65 controls, the icon radio and the dark-mode toggle.
    void buildPage()
    {
        // Controls are found by their NAME later, so a flat vertical box is enough and the layout
        // doesn't matter.
        iup::Ihandle* box = iup::Vbox();
        for (const ColorTemplateKey& k : colorTemplateKeys()) {
            iup::Ihandle* c;
            if (k.alpha) {
                c = iup::Text();
                // The values from paint have to stay within this range: the highest possible is 60
                // + 65 + 100 = 225.
                iup::SetAttributes(c, "SPIN=YES,SPINMIN=50,SPINMAX=255");
            } else {
                c = iup::FlatButton("  ");
            }
            iup::SetAttribute(c, "NAME", k.control);
            iup::Append(box, c);
        }
        iup::Ihandle* icons = iup::Vbox();
        for (const char* name : kIconToggles) {
            iup::Ihandle* t = iup::Toggle(name);
            iup::SetAttribute(t, "NAME", name);
            iup::Append(icons, t);
        }
        // The radio makes the three toggles exclude each other, so the tests switch one on and
        // never switch the others off by hand.
        iup::Append(box, iup::Radio(icons));
        iup::Ihandle* dark = iup::Toggle("dark");
        iup::SetAttribute(dark, "NAME", "Color-toggleDarkMode");
        iup::Append(box, dark);
        dialog = iup::Dialog(box);
        // Mapping creates the native widgets, so that later reads and writes reach real controls.
        iup::Map(dialog);
    }
    iup::Ihandle* control(const char* name) { return iup::GetDialogChild(dialog, name); }
    // What the page shows, keyed by template key (and the toggles by name).
    std::map<std::string, std::string> page()
    {
        // Alpha controls are read by their value and colour buttons by their foreground colour,
        // the same split that paint uses for writing.
        std::map<std::string, std::string> m;
        for (const ColorTemplateKey& k : colorTemplateKeys())
            m[k.key] = iup::GetAttribute(control(k.control), k.alpha ? "VALUE" : "FGCOLOR");
        for (const char* t : kIconToggles)
            m[t] = iup::GetAttribute(control(t), "VALUE");
        m["dark"] = iup::GetAttribute(control("Color-toggleDarkMode"), "VALUE");
        return m;
    }
    // Every control its own value: colours from the row number, alphas 60+.
    void paint(int seed)
    {
        // Rows count from 1 and include the alpha rows, so a row number is the key's place in the
        // template. Row 1 with seed 2 becomes "1 2 254".
        int row = 0;
        for (const ColorTemplateKey& k : colorTemplateKeys()) {
            ++row;
            if (k.alpha)
                iup::SetAttribute(control(k.control), "SPINVALUE", std::to_string(60 + row + seed));
            else
                iup::SetAttribute(control(k.control), "FGCOLOR",
                                  std::to_string(row) + " " + std::to_string(seed) + " " +
                                      std::to_string(255 - row));
        }
    }
    std::string path(const std::string& name) const
    {
        // Puts the name together without any check, so tests can look for files that the template
        // code should not have made.
        return (dir / "settings" / "colorTemplates" / (name + ".ini")).string();
    }
    void put(const std::string& name, const std::string& bytes)
    {
        // Needed because a test may put a template before any save has made the folder.
        fs::create_directories(dir / "settings" / "colorTemplates");
        // Binary mode keeps line ends and marks as given.
        std::ofstream(path(name), std::ios::binary) << bytes;
    }
    static std::string slurp(const std::string& p)
    {
        std::ifstream in(p, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // Has to stand before dir, which is initialised from it: members are initialised in the order
    // of their declaration.
    TempDir tmp;
    fs::path dir = tmp.path;
    iup::Ihandle* dialog = nullptr;
    // Texts of the boxes shown so far, in order. It grows over a whole test unless the test clears
    // it.
    std::vector<std::string> boxes;
    std::unique_ptr<iup::ScopedResponder> responder;
};

// The page's colour keys are the settings' colour keys, two of them renamed.
TEST_F(ColorTemplates, KeysMatchTheSettings)
{
    ASSERT_EQ(colorTemplateKeys().size(), 65u);
    ASSERT_EQ(colorKeys().size(), 65u);
    // A default object is enough, as only the presence of each key is asked for.
    ColorSettings colors;
    int renamed = 0;
    for (const ColorTemplateKey& k : colorTemplateKeys()) {
        EXPECT_NE(colors.find(k.settingsKey), nullptr) << k.key;
        // Adds 1 when the two names differ. The string_view makes this a comparison of the text
        // and not of two pointers.
        renamed += std::string_view(k.key) != k.settingsKey;
    }
    EXPECT_EQ(renamed, 2);
}

TEST_F(ColorTemplates, SaveThenLoadRestoresEveryControl)
{
    // All rounds save under the same name, so later rounds also overwrite an existing template,
    // and the file looked at below is that of the last round, icon 2.
    for (int icon = 0; icon < 3; ++icon) {
        SCOPED_TRACE(icon);
        paint(icon);
        iup::SetAttribute(control(kIconToggles[icon]), "VALUE", "ON");
        iup::SetAttribute(control("Color-toggleDarkMode"), "VALUE", icon == 1 ? "ON" : "OFF");
        const auto saved = page();
        ASSERT_TRUE(saveColorTemplateINI(dialog, "my dark theme"));

        // Every colour and alpha gets another value, the next icon toggle comes on and dark mode
        // flips, so a control that load forgets shows up in the comparison.
        paint(100);
        iup::SetAttribute(control(kIconToggles[(icon + 1) % 3]), "VALUE", "ON");
        iup::SetAttribute(control("Color-toggleDarkMode"), "VALUE", icon == 1 ? "OFF" : "ON");
        // Without this difference the equality after loading would prove nothing.
        ASSERT_NE(page(), saved);
        ASSERT_TRUE(loadColorTemplateINI(dialog, "my dark theme"));
        EXPECT_EQ(page(), saved);
    }
    EXPECT_TRUE(boxes.empty());

    // The file: UTF-8 with a mark, LF only, [color] in the page's order.
    const std::string text = slurp(path("my dark theme"));
    // The last round painted with seed 2, so row 1 is "1 2 254" and row 2 is "2 2 253".
    ASSERT_TRUE(text.starts_with("\xEF\xBB\xBF[color]\ncaretLine=1 2 254\ncursor=2 2 253\n"));
    // selAlpha is row 4: 60 + 4 + 2 = 66. Likewise messageIndicatorAlpha is row 26 and gives 88.
    EXPECT_NE(text.find("\nselAlpha=66\n"), std::string::npos);
    EXPECT_NE(text.find("\nmessageIndicator=25 2 230\nmessageIndicatorAlpha=88\n"),
              std::string::npos);
    // Icon 2 is the third toggle, written as ALL. Dark mode was on only in the round of icon 1.
    EXPECT_TRUE(text.ends_with("\nkeyword5=65 2 190\n[toggle]\nIconInvert=ALL\nDarkMode=OFF\n"));
    EXPECT_EQ(text.find('\r'), std::string::npos);
    // 65 keys, two section headings and two toggle lines make 69, so there are no blank lines.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 69);
}

// No icon toggle on: no IconInvert line, and loading leaves the toggles.
TEST_F(ColorTemplates, WithoutIconChoice)
{
    iup::SetAttribute(control("Color-toggleDarkMode"), "VALUE", "ON");
    ASSERT_TRUE(saveColorTemplateINI(dialog, "plain"));
    // DarkMode follows the heading directly, which leaves no room for an IconInvert line.
    EXPECT_TRUE(slurp(path("plain")).ends_with("\n[toggle]\nDarkMode=ON\n"));
    // Switched on after saving, so a load that reset the icon toggles would be noticed.
    iup::SetAttribute(control("Color-toggleIconInvert"), "VALUE", "ON");
    ASSERT_TRUE(loadColorTemplateINI(dialog, "plain"));
    EXPECT_EQ(iup::GetAttribute(control("Color-toggleIconInvert"), "VALUE"), "ON");
}

// A hand-made template: other line ends and encodings, missing keys, keys in
// another case, empty values, stray lines and unknown sections.
TEST_F(ColorTemplates, ReaderSkipsWhatItDoesNotKnow)
{
    // Each control starts with a value that the file doesn't hold, so an untouched control can be
    // told from a loaded one.
    iup::SetAttribute(control("Color-btnCaretLine"), "FGCOLOR", "1 1 1");
    iup::SetAttribute(control("Color-btnCursor"), "FGCOLOR", "2 2 2");
    iup::SetAttribute(control("Color-btnFoldingColor"), "FGCOLOR", "3 3 3");
    iup::SetAttribute(control("Color-btnPrjTitle"), "FGCOLOR", "4 4 4");
    iup::SetAttribute(control("Color-btnDlg_FG"), "FGCOLOR", "5 5 5");
    iup::SetAttribute(control("Color-toggleIcon"), "VALUE", "ON");
    // The cursor under [other] and the CURSOR in capitals are both ignored, the empty caretLine
    // changes nothing, and the blanks around "fold = " are dropped. The stray line ends the
    // section: prjTitle after it is not taken, but dlgFore is, once [color] is opened again.
    const std::string text = "[toggle]\r\n"
                             "IconInvert=off\r\n"
                             "DarkMode=ON\r\n"
                             "[other]\r\n"
                             "cursor=9 9 9\r\n"
                             "[color]\r\n"
                             "' a comment\r\n"
                             "caretLine=\r\n"
                             "CURSOR=8 8 8\r\n"
                             "fold = 10 20 30\r\n"
                             "selAlpha=77\r\n"
                             "unknownKey=1 2 3\r\n"
                             "a stray line\r\n"
                             "prjTitle=7 7 7\r\n"
                             "[color]\r\n"
                             "dlgFore=not a colour\r\n";
    put("hand", text);
    // Gives IconInvert=off something to change: the plain toggle has to come on, and the radio
    // then puts this one out.
    iup::SetAttribute(control("Color-toggleIconInvertAll"), "VALUE", "ON");
    ASSERT_TRUE(loadColorTemplateINI(dialog, "hand"));
    EXPECT_EQ(iup::GetAttribute(control("Color-btnCaretLine"), "FGCOLOR"), "1 1 1");
    EXPECT_EQ(iup::GetAttribute(control("Color-btnCursor"), "FGCOLOR"), "2 2 2");
    EXPECT_EQ(iup::GetAttribute(control("Color-btnFoldingColor"), "FGCOLOR"), "10 20 30");
    EXPECT_EQ(iup::GetAttribute(control("Color-textSelAlpha"), "VALUE"), "77");
    EXPECT_EQ(iup::GetAttribute(control("Color-btnPrjTitle"), "FGCOLOR"), "4 4 4");
    // Loading doesn't check that a value is a colour. The text reaches the control as it stands in
    // the file.
    EXPECT_EQ(iup::GetAttribute(control("Color-btnDlg_FG"), "FGCOLOR"), "not a colour");
    EXPECT_EQ(iup::GetAttribute(control("Color-toggleIcon"), "VALUE"), "ON");
    EXPECT_EQ(iup::GetAttribute(control("Color-toggleIconInvertAll"), "VALUE"), "OFF");
    // The [toggle] section comes first here and last in saved files, so the order of the sections
    // doesn't matter.
    EXPECT_EQ(iup::GetAttribute(control("Color-toggleDarkMode"), "VALUE"), "ON");

    // The same in UTF-16 with its mark.
    iup::SetAttribute(control("Color-btnFoldingColor"), "FGCOLOR", "3 3 3");
    // This file has plain LF ends and a single key, so the encoding is what it tests.
    ASSERT_TRUE(writeFile(path("wide"), "[color]\nfold=11 22 33\n", encoding::UTF16LE, true));
    ASSERT_TRUE(loadColorTemplateINI(dialog, "wide"));
    EXPECT_EQ(iup::GetAttribute(control("Color-btnFoldingColor"), "FGCOLOR"), "11 22 33");
    EXPECT_TRUE(boxes.empty());
}

TEST_F(ColorTemplates, MissingTemplateChangesNothing)
{
    paint(1);
    // Taken before the failed load, so a page changed halfway would show.
    const auto before = page();
    EXPECT_FALSE(loadColorTemplateINI(dialog, "absent"));
    ASSERT_EQ(boxes, std::vector<std::string>{"loadColorTemplateINI() file isn't existed!"});
    EXPECT_EQ(page(), before);
    // A folder of that name is no template either.
    fs::create_directories(path("folder"));
    EXPECT_FALSE(loadColorTemplateINI(dialog, "folder"));
    // The missing template gave the first box and the folder the second.
    EXPECT_EQ(boxes.size(), 2u);
}

// Names become file names only inside the templates folder.
TEST_F(ColorTemplates, NamesThatAreNoFileNamesAreRefused)
{
    // The folder exists, so a refusal can come only from the name and not from a missing place to
    // write.
    fs::create_directories(dir / "settings" / "colorTemplates");
    // This is the file that "../editorSettings" would reach from the templates folder. Its bytes
    // are compared at the end.
    std::ofstream(dir / "settings" / "editorSettings.ini") << "[editor]\n";
    // Two dots are refused anywhere in a name, so "a..b" fails although it holds no separator.
    for (const char* name :
         {"../editorSettings", "../../outside", "a/b", "line\nbreak", "", "..", "a..b"}) {
        SCOPED_TRACE(name);
        boxes.clear();
        EXPECT_FALSE(saveColorTemplateINI(dialog, name));
        // Counted before load and remove run, so it says only that a refused save shows one box.
        EXPECT_EQ(boxes.size(), 1u);
        EXPECT_FALSE(loadColorTemplateINI(dialog, name));
        EXPECT_FALSE(removeColorTemplateINI(name));
    }
    EXPECT_EQ(slurp((dir / "settings" / "editorSettings.ini").string()), "[editor]\n");
    EXPECT_FALSE(fs::exists(dir / "outside.ini"));
    EXPECT_TRUE(listColorTemplates().empty());
    // Blanks at the ends, parentheses, a leading dot and a backslash are all allowed. On Linux a
    // backslash is an ordinary character in a file name.
    for (const char* name : {" blank ", "dark (1)", ".hidden", "back\\slash"})
        EXPECT_TRUE(isColorTemplateName(name)) << name;
}

TEST_F(ColorTemplates, SaveFailures)
{
    // Only the last folder level is made.
    fs::remove_all(dir / "settings");
    EXPECT_FALSE(saveColorTemplateINI(dialog, "x"));
    // The failure is reported in one box. The count goes on below, where the second failure makes
    // it two.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_FALSE(fs::exists(dir / "settings"));

    // A write that fails leaves the old template whole.
    fs::create_directories(dir / "settings");
    paint(1);
    ASSERT_TRUE(saveColorTemplateINI(dialog, "kept"));
    const std::string before = slurp(path("kept"));
    // Other colours than in the kept file, so even a partly replaced file would differ from
    // before.
    paint(2);
    // By default this signal ends the process. Ignored, it lets the write past the limit return an
    // error that the save can handle.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN); // a size limit works as root too
    rlimit old;
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    // 64 bytes are far less than 65 colour lines need, so the write breaks off partway. Only the
    // soft limit is lowered, which lets it be raised again.
    small.rlim_cur = 64;
    ::setrlimit(RLIMIT_FSIZE, &small);
    // The result is kept and checked after the limit is back, because test output written to a
    // file would fall under the limit too.
    const bool saved = saveColorTemplateINI(dialog, "kept");
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(saved);
    EXPECT_EQ(boxes.size(), 2u);
    EXPECT_EQ(slurp(path("kept")), before);
    EXPECT_EQ(listColorTemplates(), std::vector<std::string>{"kept"}); // no stray file
}

// Without the preferences dialog nothing is read or written.
TEST_F(ColorTemplates, NeedThePreferencesDialog)
{
    // The calls below name no dialog and depend on this one, so the test holds only while no
    // preferences dialog has been made.
    ASSERT_EQ(preferenceDialog, nullptr);
    // The template exists, so the failed load is due to the missing dialog. No box is shown
    // either.
    put("there", "[color]\ncaretLine=1 2 3\n");
    EXPECT_FALSE(saveColorTemplateINI("new"));
    EXPECT_FALSE(loadColorTemplateINI("there"));
    EXPECT_FALSE(fs::exists(path("new")));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(ColorTemplates, ListAndRemove)
{
    EXPECT_TRUE(listColorTemplates().empty()); // no folder yet
    // Made in mixed order, so the sorted result has to come from the listing itself.
    for (const char* name : {"zeta", "Alpha", "my theme", "beta"})
        put(name, "[color]\n");
    // A folder ending in .ini, another extension and .INI in capitals: none of the three may
    // appear in the list.
    fs::create_directories(dir / "settings" / "colorTemplates" / "sub.ini");
    std::ofstream(dir / "settings" / "colorTemplates" / "notes.txt") << "x";
    std::ofstream(dir / "settings" / "colorTemplates" / "upper.INI") << "x";
    EXPECT_EQ(listColorTemplates(),
              (std::vector<std::string>{"Alpha", "beta", "my theme", "zeta"}));
    EXPECT_TRUE(removeColorTemplateINI("my theme"));
    // A second removal finds no file and says so by its result.
    EXPECT_FALSE(removeColorTemplateINI("my theme"));
    // There is a sub.ini, but it is a folder, and remove leaves it alone.
    EXPECT_FALSE(removeColorTemplateINI("sub"));
    EXPECT_EQ(listColorTemplates(), (std::vector<std::string>{"Alpha", "beta", "zeta"}));
}

} // namespace
