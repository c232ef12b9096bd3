// The editor's save-point callback comes once the engine has finished the
// change that reported it, so the callback may change the text itself.
#include "fixture.h"
#include "toolkit/scintillaElement.h"

#include <Qsci/qsciscintillabase.h>

using namespace iup;
using SB = QsciScintillaBase;

namespace {

class EditorSavePointTest : public ToolkitTest
{
protected:
    void SetUp() override
    {
        ToolkitTest::SetUp();
        sci = Scintilla();
        showDialog(sci);
        widgetOf(sci)->setFocus();
        Flush();
        auto note = [this](std::string what) {
            log.push_back(std::move(what));
            return DEFAULT;
        };
        SetCallback(sci, "ACTION", [note](Ihandle*, int insert, int, int, const char*) {
            return note(insert ? "action+" : "action-");
        });
        SetCallback(sci, "VALUECHANGED_CB", [note](Ihandle*) { return note("changed"); });
        SetCallback(sci, "LINESCHANGED_CB", [note](Ihandle*, int, int added) {
            return note("lines" + std::to_string(added));
        });
        SetCallback(sci, "SAVEPOINT_CB", [note](Ihandle*, int reached) {
            return note("save" + std::to_string(reached));
        });
    }
    Ihandle* sci = nullptr;
    std::vector<std::string> log;
};

} // namespace

TEST_F(EditorSavePointTest, SavePointFollowsTheWholeChange)
{
    QTest::keyClick(widgetOf(sci), Qt::Key_X);
    EXPECT_EQ(log, (std::vector<std::string>{"action+", "changed", "save0"}));

    log.clear();
    SetAttribute(sci, "SAVEDSTATE", "YES");
    SetAttribute(sci, "APPEND", "a\nb"); // code: no ACTION, lines still reported
    Flush();                             // once the loop's turn ends
    EXPECT_EQ(log, (std::vector<std::string>{"save1", "lines2", "save0"}));

    log.clear();
    QTest::keyClick(widgetOf(sci), Qt::Key_Z, Qt::ControlModifier);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "save1"); // undone to the save point, after the undo's own reports
}

// A command channel: the callback reads what code wrote, empties the undo
// buffer and clears the control, all before the write returns.
TEST_F(EditorSavePointTest, CallbackMayChangeTheTextItWasCalledFor)
{
    std::vector<std::string> seen;
    SetCallback(sci, "SAVEPOINT_CB", [&](Ihandle* ih, int reached) {
        if (reached) return DEFAULT;
        ScintillaSendMessage(ih, SB::SCI_EMPTYUNDOBUFFER);
        std::string text = GetAttribute(ih, "VALUE");
        seen.push_back(text);
        if (!text.empty()) SetAttribute(ih, "VALUE", "");
        return DEFAULT;
    });
    for (const char* command : {"Run", "Run", "Build"})
        SetAttribute(sci, "VALUE", command);
    EXPECT_EQ(seen, (std::vector<std::string>{"Run", "", "Run", "", "Build", ""}));
    EXPECT_EQ(GetAttribute(sci, "VALUE"), "");
    EXPECT_EQ(GetAttribute(sci, "SAVEDSTATE"), "YES");
    EXPECT_EQ(GetAttribute(sci, "UNDO"), "NO");

    // a message straight to the control's engine: delivered from the loop
    seen.clear();
    scintillaWidget(sci)->SendScintilla(SB::SCI_INSERTTEXT, 0UL, "Run");
    EXPECT_TRUE(seen.empty());
    Flush();
    EXPECT_EQ(seen, (std::vector<std::string>{"Run", ""}));
    EXPECT_EQ(GetAttribute(sci, "VALUE"), "");
}
