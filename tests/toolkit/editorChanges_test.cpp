// The editor reports every change from the engine's before-change events:
// the lines a change added, the text of an undone insertion, the order of
// the reports; appends are taken in one insertion per turn of the loop; the
// accessible text counts in UTF-16 units.
#include "fixture.h"
#include "toolkit/scintillaElement.h"

#include <QAccessible>
#include <Qsci/qsciscintillabase.h>

using namespace iup;
using SB = QsciScintillaBase;

namespace {

class EditorChanges : public ToolkitTest
{
protected:
    void SetUp() override
    {
        ToolkitTest::SetUp();
        sci = Scintilla();
        showDialog(sci);
        widgetOf(sci)->setFocus();
        Flush();
        SetCallback(sci, "LINESCHANGED_CB", [this](Ihandle*, int line, int added) {
            log.push_back("lines " + std::to_string(line) + " " + std::to_string(added));
            return DEFAULT;
        });
        SetCallback(sci, "ACTION", [this](Ihandle*, int insert, int pos, int len, const char* t) {
            log.push_back(std::string(insert ? "ins " : "del ") + std::to_string(pos) + " " +
                          std::to_string(len) + (t ? " " + std::string(t) : ""));
            return DEFAULT;
        });
    }
    long send(unsigned msg, std::uintptr_t w = 0, std::intptr_t l = 0)
    {
        return static_cast<long>(ScintillaSendMessage(sci, msg, w, l));
    }
    void setText(const char* text)
    {
        ScintillaSetText(sci, text);
        send(SB::SCI_EMPTYUNDOBUFFER);
        log.clear();
    }
    Ihandle* sci = nullptr;
    std::vector<std::string> log;
};

} // namespace

// The lines a code change adds, counted as the engine counts them: a CR LF
// pair is one line end, also when its halves meet or part.
TEST_F(EditorChanges, LinesAddedByEachChange)
{
    struct Case
    {
        const char* text;
        const char* change; // "i<pos>:<text>" inserts, "d<pos>:<length>" deletes
        const char* want;
    };
    for (const Case& c : {
             Case{"a\nb\nc", "i2:x\ny\nz", "lines 1 2"},
             Case{"a\nb\nc\nd", "d1:4", "lines 0 -2"},
             Case{"a\rb", "i2:\n", ""},           // "\r" + "\n" become one line end
             Case{"a\r\nb", "i2:x", "lines 0 1"}, // splits the pair
             Case{"a\r\nb", "d2:1", ""},          // "\r" alone still ends the line
             Case{"abc", "i1:q", ""},
         }) {
        setText(c.text);
        const std::string change = c.change;
        const long at = std::stol(change.substr(1));
        const std::string rest = change.substr(change.find(':') + 1);
        if (change[0] == 'i')
            SetAttributeId(sci, "INSERT", static_cast<int>(at), rest.c_str());
        else
            SetAttribute(sci, "DELETERANGE", (std::to_string(at) + "," + rest).c_str());
        const std::string got = log.empty() ? "" : log.back();
        EXPECT_EQ(got, c.want) << c.text << " " << c.change;
        EXPECT_LE(log.size(), 1u) << c.change; // code changes report no ACTION
    }
}

// Undo and redo steps, and a replacement made of a deletion and an insertion,
// report each step with its own text and lines, in order.
TEST_F(EditorChanges, UndoStepsReportTheirTextAndLines)
{
    setText("one\ntwo\nthree");
    send(SB::SCI_SETSEL, 0, 8); // "one\ntwo\n"
    QTest::keyClick(widgetOf(sci), Qt::Key_Delete);
    EXPECT_EQ(log, (std::vector<std::string>{"del 0 8", "lines 0 -2"}));
    log.clear();
    QTest::keyClick(widgetOf(sci), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(log, (std::vector<std::string>{"ins 0 8 one\ntwo\n", "lines 0 2"}));

    log.clear();
    send(SB::SCI_SETTARGETRANGE, 4, 7); // "two"
    SetAttribute(sci, "REPLACETARGET", "2\n2");
    EXPECT_EQ(log, (std::vector<std::string>{"lines 1 1"}));
    EXPECT_EQ(GetAttribute(sci, "VALUE"), "one\n2\n2\nthree");
}

// Appends of one turn reach the engine as one insertion; whatever reads or
// changes the control first takes what is pending.
TEST_F(EditorChanges, AppendsOfOneTurnAreOneInsertion)
{
    setText("");
    for (const char* line : {"first", "second", "third"})
        SetAttribute(sci, "APPEND", line);
    EXPECT_EQ(GetInt(sci, "LINECOUNT"), 3); // a reader sees every append
    EXPECT_EQ(log, (std::vector<std::string>{"lines 0 2"}));

    log.clear();
    SetAttribute(sci, "APPEND", "fourth");
    SetAttribute(sci, "APPENDNEWLINE", "NO");
    SetAttribute(sci, "APPEND", "!");
    SetAttributeId(sci, "INSERT", 0, ">"); // a change takes the pending text first
    EXPECT_EQ(ScintillaGetText(sci), ">first\nsecond\nthird\nfourth!");

    SetAttribute(sci, "APPENDNEWLINE", "YES");
    SetAttribute(sci, "APPEND", "fifth");
    Flush(); // or the end of the turn
    EXPECT_EQ(send(SB::SCI_GETLINECOUNT), 5);
}

// Offsets of the accessible text are UTF-16 units, whatever the bytes.
TEST_F(EditorChanges, AccessibleTextCountsUtf16Units)
{
    setText("a\xc3\xa9\n\xf0\x9f\x98\x80z\nend"); // a é \n 😀 z \n end
    QAccessibleInterface* acc = QAccessible::queryAccessibleInterface(widgetOf(sci));
    ASSERT_TRUE(acc);
    QAccessibleTextInterface* text = acc->textInterface();
    ASSERT_TRUE(text);
    EXPECT_EQ(text->characterCount(), 10);
    EXPECT_EQ(text->text(3, 6), QString::fromUtf8("\xf0\x9f\x98\x80z"));
    send(SB::SCI_GOTOPOS, 10); // before "end"
    EXPECT_EQ(text->cursorPosition(), 7);
    int start = 0, end = 0;
    for (int inLine : {5, 4}) { // "z", and the middle of the pair before it
        EXPECT_EQ(text->textAtOffset(inLine, QAccessible::LineBoundary, &start, &end),
                  QString::fromUtf8("\xf0\x9f\x98\x80z\n"));
        EXPECT_EQ(start, 3);
        EXPECT_EQ(end, 7);
    }
    text->setSelection(0, 1, 2);
    EXPECT_EQ(GetAttribute(sci, "SELECTIONPOS"), "1:3");
}
