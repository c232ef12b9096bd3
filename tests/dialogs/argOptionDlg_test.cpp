// The compiler option sets dialog in the real main window: the sets edited
// from the status bar's option-set menu, the label and the compile that
// follow the set chosen, and the texts asked before one build command.
#include "actionManager.h"
#include "dialogs/argOptionDlg.h"

#include "documents_fixture.h"
#include "layouts/messagePanel.h"
#include "layouts/statusBar.h"
#include "layouts/toolbar.h"
#include "menu.h"
#include "support/popupScript.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

using V = std::vector<std::string>;

class OptionSets : public docs::Window
{
protected:
    void SetUp() override
    {
        docs::Window::SetUp();
        settings.compileatbackthread = "OFF";
        settings.Bit64 = "ON";
    }
    static iup::Ihandle* label() { return mainStatusBar->customOptionHandle(); }
    // The option-set button's menu, answered with the item titled title.
    static void chooseFromStatusBar(PopupScript& script, const std::string& title)
    {
        script.menuItems.push_back(title);
        QTest::mouseClick(iup::widgetOf(mainStatusBar->customOptionButtonHandle()), Qt::LeftButton,
                          {}, QPoint(2, 2));
        iup::Flush();
    }
    static std::string output()
    {
        return iup::GetAttribute(mainMessagePanel->getOutputPanelHandle(), "VALUE");
    }
    // The command line a compile shows under its first line.
    static std::string commandLine()
    {
        const std::string text = output();
        const std::size_t a = text.find('\n');
        if (a == std::string::npos) return {};
        return text.substr(a + 1, text.find('\n', a + 1) - a - 1);
    }
    static V items(iup::Ihandle* list)
    {
        V out;
        for (int i = 1; i <= iup::GetInt(list, "COUNT"); ++i)
            out.push_back(iup::GetAttribute(list, std::to_string(i)));
        return out;
    }
};

iup::Ihandle* named(const char* handle)
{
    return iup::GetHandle(handle);
}
// The user picks a set in the list.
void pick(int item)
{
    iup::Ihandle* list = named("CArgOptionDialog_listTools_Handle");
    iup::SetInt(list, "VALUE", item);
    iup::GetCallback(list, "ACTION")
        .call<int(iup::Ihandle*, const char*, int, int)>(
            list, iup::GetAttribute(list, std::to_string(item)).c_str(), item, 1);
}
// The user types into a field of mode 0 (each key offered to its ACTION).
void typeInto(const char* handle, const std::string& text)
{
    QTest::keyClicks(iup::widgetOf(named(handle)), QString::fromStdString(text));
}
TEST_F(OptionSets, SetsAreAddedEditedMovedRemovedAndChosen)
{
    settings.customCompilerOptions = {"%::% tmp"};
    PopupScript script;
    script.buttons = {1}; // "Apply This One?" Yes
    script.dialogs.push_back([&](iup::Ihandle* dlg) {
        iup::Ihandle* list = named("CArgOptionDialog_listTools_Handle");
        EXPECT_EQ(items(list), V{"tmp"});
        EXPECT_EQ(iup::GetClassName(named("CArgOptionDialog_textOptions")), "text");
        EXPECT_EQ(named("CArgOptionDialog_listArgs"), nullptr);
        (void)dlg;
        for (const char* name : {"fast", "dbg"}) {
            script.dialogs.push_front([name](iup::Ihandle*) {
                iup::SetAttribute(named("CSingleTextDialog_text"), "VALUE", name);
            });
            pressButton(iup::GetChild(iup::GetBrother(list), 0)); // add
            EXPECT_EQ(iup::GetAttribute(list, "VALUE"), std::to_string(iup::GetInt(list, "COUNT")));
            if (std::string(name) == "fast") {
                typeInto("CArgOptionDialog_textCompiler", "/usr/bin/ldc2");
                typeInto("CArgOptionDialog_textOptions", "-O -release");
            } else {
                typeInto("CArgOptionDialog_textOptions", "-g");
            }
        }
        EXPECT_EQ(argOptionWorkingList,
                  (V{"%::% tmp", "/usr/bin/ldc2%::% -O -release%::% fast", "%::% -g%::% dbg"}));
        // Up moves dbg before fast; the first set goes; fast is chosen.
        pressButton(iup::GetChild(iup::GetBrother(list), 2));
        EXPECT_EQ(items(list), (V{"tmp", "dbg", "fast"}));
        EXPECT_EQ(iup::GetAttribute(list, "VALUE"), "2");
        pick(1);
        pressButton(iup::GetChild(iup::GetBrother(list), 1)); // remove
        EXPECT_EQ(items(list), (V{"dbg", "fast"}));
        EXPECT_EQ(iup::GetAttribute(named("CArgOptionDialog_textOptions"), "VALUE"), "-g");
        pick(2);
        EXPECT_EQ(iup::GetAttribute(named("CArgOptionDialog_textCompiler"), "VALUE"),
                  "/usr/bin/ldc2");
        EXPECT_EQ(iup::GetAttribute(named("CArgOptionDialog_textOptions"), "VALUE"), "-O -release");
        EXPECT_EQ(pressButton(named("btnOK")), iup::CLOSE);
    });
    chooseFromStatusBar(script, caption("configuration"));
    ASSERT_EQ(script.count(iup::PopupKind::Dialog), 3);
    EXPECT_EQ(script.shown[1].title, "Set Custom Compiler Options...");
    EXPECT_EQ(settings.customCompilerOptions,
              (V{"%::% -g%::% dbg", "/usr/bin/ldc2%::% -O -release%::% fast"}));
    EXPECT_EQ(script.messages().back(), "Quest: Apply This One?\nfast");
    EXPECT_EQ(settings.currentCustomCompilerOption, "fast");
    EXPECT_EQ(iup::GetAttribute(label(), "TITLE"), "fast");
    EXPECT_EQ(iup::GetAttribute(label(), "TIP"), "/usr/bin/ldc2\n-O -release");
    EXPECT_TRUE(argOptionWorkingList.empty());

    // The next compile takes the set's compiler and options.
    const std::string src = file("app.d", "void main() {}\n");
    ASSERT_TRUE(openFile(src, -1));
    compile_cb(nullptr);
    EXPECT_EQ(commandLine(), "/usr/bin/ldc2 --m64 " + src + " -O -release") << output();

    // Another set chosen from the status bar menu is used the same way.
    chooseFromStatusBar(script, "dbg");
    EXPECT_EQ(iup::GetAttribute(label(), "TITLE"), "dbg");
    compile_cb(nullptr);
    // (A set without a compiler takes the compiler of the settings.)
    const std::string line = commandLine();
    EXPECT_EQ(line.substr(line.find(src)), src + " -g") << output();
}

TEST_F(OptionSets, TheSeparatorIsRefusedAndRemovingTheCurrentSetResetsTheLabel)
{
    settings.customCompilerOptions = {"c:/d/dmd%::% -O%::% A", "%::% B"};
    settings.currentCustomCompilerOption = "A";
    iup::SetAttribute(label(), "TITLE", "A");
    PopupScript script;
    script.buttons = {1, 1, 1, 2}; // three refusals, then No to "Apply This One?"
    script.dialogs.push_back([&](iup::Ihandle*) {
        iup::Ihandle* list = named("CArgOptionDialog_listTools_Handle");
        pick(2);
        typeInto("CArgOptionDialog_textOptions", "-g%::% x");
        // The blank that would have made the separator did not land.
        EXPECT_EQ(iup::GetAttribute(named("CArgOptionDialog_textOptions"), "VALUE"), "-g%::%x");
        EXPECT_EQ(argOptionWorkingList[1], "%::% -g%::%x%::% B");
        // A name with it is not added.
        script.dialogs.push_front([](iup::Ihandle*) {
            iup::SetAttribute(named("CSingleTextDialog_text"), "VALUE", "a%::% b");
        });
        pressButton(iup::GetChild(iup::GetBrother(list), 0));
        EXPECT_EQ(items(list), (V{"A", "B"}));
        // Renaming A to B keeps its parts; a name with the separator is refused.
        script.dialogs.push_front([](iup::Ihandle*) {
            iup::SetAttribute(iup::GetChild(named("CSingleTextInput_dlg"), 0), "VALUE", "C%::% D");
        });
        iup::GetCallback(list, "DBLCLICK_CB")
            .call<int(iup::Ihandle*, int, const char*)>(list, 1, "A");
        EXPECT_EQ(argOptionWorkingList[0], "c:/d/dmd%::% -O%::% A");
        script.dialogs.push_front([](iup::Ihandle*) {
            iup::SetAttribute(iup::GetChild(named("CSingleTextInput_dlg"), 0), "VALUE", "Z");
        });
        iup::GetCallback(list, "DBLCLICK_CB")
            .call<int(iup::Ihandle*, int, const char*)>(list, 1, "A");
        EXPECT_EQ(argOptionWorkingList[0], "c:/d/dmd%::% -O%::% Z");
        pressButton(named("btnOK"));
    });
    chooseFromStatusBar(script, caption("configuration"));
    EXPECT_EQ(script.count(iup::PopupKind::Message), 4)
        << ::testing::PrintToString(script.messages());
    // A no longer exists: the label and the current set went back to none.
    EXPECT_EQ(settings.customCompilerOptions, (V{"c:/d/dmd%::% -O%::% Z", "%::% -g%::%x%::% B"}));
    EXPECT_EQ(settings.currentCustomCompilerOption, "");
    EXPECT_EQ(iup::GetAttribute(label(), "TITLE"), settings.noCustomOptionTitle);

    // Cancel stores nothing.
    script.dialogs.push_back([&](iup::Ihandle*) {
        pick(1);
        pressButton(iup::GetChild(iup::GetBrother(named("CArgOptionDialog_listTools_Handle")), 1));
        pressButton(named("btnCANCEL"));
    });
    chooseFromStatusBar(script, caption("configuration"));
    EXPECT_EQ(settings.customCompilerOptions.size(), 2u);
}

TEST_F(OptionSets, BuildButtonsAskForOneCallAndRememberTheTexts)
{
    settings.customCompilerOptions = {"%::% -g%::% dbg"};
    settings.recentOptions = {"-w", "-O"};
    settings.recentCompilers = {};
    for (int i = 0; i < 8; ++i)
        settings.recentCompilers.push_back("/opt/c" + std::to_string(i));
    const std::string src = file("app.d", "void main() {}\n");
    ASSERT_TRUE(openFile(src, -1));
    iup::Ihandle* compileButton = mainToolbar->button("Compile");

    PopupScript script;
    script.dialogs.push_back([&](iup::Ihandle*) {
        iup::Ihandle* options = named("CArgOptionDialog_textOptions");
        EXPECT_EQ(items(options), (V{"-w", "-O"}));
        EXPECT_EQ(iup::GetAttribute(options, "VALUE"), "-w");
        EXPECT_EQ(named("CArgOptionDialog_listArgs"), nullptr);
        EXPECT_EQ(iup::GetAttribute(named("btnOK"), "TITLE"), "Go");
        pick(1); // the set's options fill the field
        EXPECT_EQ(iup::GetAttribute(options, "VALUE"), "-g");
        iup::SetAttribute(options, "VALUE", "-g -d-debug");
        iup::SetAttribute(named("CArgOptionDialog_textCompiler"), "VALUE", "/usr/bin/ldc2");
        pressButton(named("btnOK"));
    });
    CToolBar_Compile_BUTTON_CB(compileButton, iup::BUTTON3, 0, 0, 0, "");
    EXPECT_EQ(commandLine(), "/usr/bin/ldc2 --m64 " + src + " -g -d-debug") << output();
    EXPECT_EQ(settings.recentOptions, (V{"-g -d-debug", "-w", "-O"}));
    // A ninth compiler pushes the oldest out.
    ASSERT_EQ(settings.recentCompilers.size(), 8u);
    EXPECT_EQ(settings.recentCompilers.front(), "/usr/bin/ldc2");
    EXPECT_EQ(settings.recentCompilers.back(), "/opt/c6");

    // An empty choice is remembered as one blank and shown empty next time;
    // Cancel runs nothing.
    script.dialogs.push_back([&](iup::Ihandle*) {
        iup::SetAttribute(named("CArgOptionDialog_textOptions"), "VALUE", "  ");
        pressButton(named("btnOK"));
    });
    script.dialogs.push_back([&](iup::Ihandle*) {
        EXPECT_EQ(iup::GetAttribute(named("CArgOptionDialog_textOptions"), "VALUE"), "");
        pressButton(named("btnCANCEL"));
    });
    CToolBar_Compile_BUTTON_CB(compileButton, iup::BUTTON3, 0, 0, 0, "");
    EXPECT_EQ(settings.recentOptions.front(), " ");
    iup::Flush(); // the compile's last posts
    mainMessagePanel->printOutputPanel("", true);
    CToolBar_Compile_BUTTON_CB(compileButton, iup::BUTTON3, 0, 0, 0, "");
    EXPECT_EQ(output(), "");
    EXPECT_EQ(settings.recentOptions.front(), " ");
}

TEST(OptionSetEntries, PartsOfAnEntry)
{
    struct Case
    {
        const char* entry;
        OptionSetEntry parts;
    };
    const Case cases[] = {
        {"c:/d/dmd.exe%::% -O%::% A", {"c:/d/dmd.exe", "-O", "A"}},
        {" /x/ldc2 %::%  -g -w %::%  my set ", {"/x/ldc2", "-g -w", "my set"}},
        {"-O%::% fast", {"", "-O", "fast"}},
        {"%::% new", {"", "", "new"}},
        {"a%::% b%::% c%::% d", {"a", "b%::% c", "d"}},
        {"nosep", {"", "", "nosep"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        const OptionSetEntry e = parseOptionSetEntry(c.entry);
        EXPECT_EQ(e.compiler, c.parts.compiler);
        EXPECT_EQ(e.options, c.parts.options);
        EXPECT_EQ(e.name, c.parts.name);
    }
}

} // namespace
