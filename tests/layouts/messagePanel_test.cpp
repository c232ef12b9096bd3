// The output and search panes in the real main window: posts from a worker
// thread, message-line marks, double clicks and the popup menus.
#include "actionManager.h"
#include "documents_fixture.h"
#include "layouts/messagePanel.h"
#include "navcache.h"
#include "toolkit/scintillaCodes.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using docs::Answers;

// Drives the output and search panes as the rest of the program does: text and codes posted from a
// worker, direct prints, and a button callback called by hand. Results are read back from the
// Scintilla controls themselves: text, caret, annotations and indicator values. Posts take effect
// only when the window's thread flushes, so a test that posts must flush before it checks. Lines
// sent to the controls are 0-based, while those inside messages are 1-based.
struct MessagePanel : docs::Window
{
    iup::Ihandle* out() { return mainMessagePanel->getOutputPanelHandle(); }
    std::string outText() { return iup::ScintillaGetText(out()); }

    // Posts from a real worker and waits until they have all arrived.
    template <class F> void postFromWorker(F body)
    {
        // The join comes before the flushes, so everything the body posts is already queued when
        // the first flush runs.
        std::thread worker(body);
        worker.join();
        for (int i = 0; i < 20; ++i)
            iup::Flush();
    }
    void doubleClick(iup::Ihandle* pane, int line)
    {
        // The callback below gets 0, 0 as its mouse position whichever line is meant, so the caret
        // alone tells it which line was clicked.
        iup::SetInt(pane, "CARETPOS",
                    static_cast<int>(send(pane, Sci::SCI_POSITIONFROMLINE, line)));
        auto cb = iup::GetCallback(pane, "BUTTON_CB");
        // An IUP status string has fixed columns: '1' at index 2 is the left button and 'D' at
        // index 5 the double click. Shifting the blanks would turn this into another kind of
        // click.
        cb.call<int(iup::Ihandle*, int, int, int, int, const char*)>(pane, iup::BUTTON1, 1, 0, 0,
                                                                     "  1  D    ");
        iup::Flush();
    }
    bool marked(iup::Ihandle* pane, std::size_t pos)
    {
        // Indicator 4 has to be the number the panes mark with; the value is 0 wherever that
        // indicator does not cover the position.
        return send(pane, Sci::SCI_INDICATORVALUEAT, 4, static_cast<std::intptr_t>(pos)) != 0;
    }
};

TEST_F(MessagePanel, PostedTextCodesAndModes)
{
    iup::Ihandle* o = out();
    postFromWorker([o] {
        iup::PostMessage(o, "first", 1, 0, nullptr);    // replace
        iup::PostMessage(o, "second", 0, 0.9, nullptr); // 0.9 is code 0: append
        // The code loses its fraction, so 4.5 counts as 4. That, the -1 and the mode 7 below must
        // leave no text and no empty line behind.
        iup::PostMessage(o, "ignored", 0, 4.5, nullptr);
        iup::PostMessage(o, "ignored", 0, -1, nullptr);
        iup::PostMessage(o, "ignored", 7, 0, nullptr);
        iup::PostMessage(o, "/x/a.d(3): Error: bad", 0, 0, nullptr);
        iup::PostMessage(o, "", 2, 0, nullptr); // mark and caret to the end
    });
    const std::string text = outText();
    EXPECT_EQ(text, "first\nsecond\n/x/a.d(3): Error: bad");
    EXPECT_EQ(iup::GetInt(o, "CARETPOS"), static_cast<int>(text.size()));
    // Offsets from here follow "/x/a.d(3): Error: bad": the path fills 0 to 5, "(3)" 6 to 8, the
    // colon is 9, the blank 10 and the message starts at 11.
    const std::size_t line = text.rfind('\n') + 1;
    EXPECT_TRUE(marked(o, line));       // the path
    EXPECT_TRUE(marked(o, line + 9));   // the colon
    EXPECT_FALSE(marked(o, line + 10)); // the blank
    EXPECT_TRUE(marked(o, line + 11));  // the message
    EXPECT_FALSE(marked(o, 0));         // "first" is no message
}

TEST_F(MessagePanel, PostedAnnotationsReachOnlyOpenDocuments)
{
    const std::string path = file("a.d", "module a;\n\n\n\n\nint x;\nint y;\n");
    ASSERT_TRUE(openFile(path));
    iup::Ihandle* o = out();
    iup::Ihandle* s = sci(path);
    iup::Ihandle* stale = iup::Label("no document");
    postFromWorker([o, s, stale] {
        iup::PostMessage(o, "[1] Warning: w", -5, 2, s);
        iup::PostMessage(o, "[2] Warning: v", -5, 2, s);
        iup::PostMessage(o, "[1] Error: e", 1, 2, s);
        iup::PostMessage(o, "[1] lost", 1, 2, stale);
        iup::PostMessage(o, "[1] lost", 1, 2, nullptr);
    });
    EXPECT_EQ(iup::GetAttributeId(s, "ANNOTATIONTEXT", 5), "[1] Warning: w\n[2] Warning: v");
    EXPECT_EQ(iup::GetIntId(s, "ANNOTATIONSTYLE", 5), 41);
    EXPECT_EQ(iup::GetAttributeId(s, "ANNOTATIONTEXT", 1), "[1] Error: e");
    EXPECT_EQ(iup::GetIntId(s, "ANNOTATIONSTYLE", 1), 40);
    EXPECT_EQ(iup::GetAttribute(s, "ANNOTATIONVISIBLE"), "BOXED");
    // Code 1 clears the annotations that the earlier posts left.
    postFromWorker([o, s] { iup::PostMessage(o, "", 0, 1, s); });
    EXPECT_EQ(iup::GetAttributeId(s, "ANNOTATIONTEXT", 5), "");
    // The label can go only now: the posts that carry its handle were delivered inside
    // postFromWorker.
    iup::Destroy(stale);
}

TEST_F(MessagePanel, ResultBoxes)
{
    Answers answers;
    iup::Ihandle* o = out();
    postFromWorker([o] {
        for (const char* s : {"error", "alarm", "message", "other"})
            iup::PostMessage(o, s, 0, 3, nullptr);
    });
    // Four words were posted but only three have a box; "other" must show none.
    ASSERT_EQ(answers.count(iup::PopupKind::Message), 3);
    EXPECT_EQ(answers.shown[0].text, "Compile Failure!");
    EXPECT_EQ(answers.shown[0].dialogType, "ERROR");
    EXPECT_EQ(answers.shown[1].text, "Compile Done, But Got Warnings!");
    EXPECT_EQ(answers.shown[2].text, "Compile Success!");
    EXPECT_EQ(answers.shown[2].title, "Message");
}

TEST_F(MessagePanel, DoubleClickOpensTheFileAtTheLineAndAnnotatesIt)
{
    std::string body;
    for (int i = 0; i < 20; ++i)
        body += "int v" + std::to_string(i) + ";\n";
    const std::string path = file("src/m.d", body);
    mainMessagePanel->printOutputPanel(
        "Compile......\n" + root.string() + "/src/./m.d(3): Error: one\n" + path +
            "(3): Error: two\n" + path + "(3,4): Error: three\n" + path +
            "(7): Deprecation: old\n" + path + "(12): Error: last\nwarning - " + path +
            "(12): Warning: w12\n",
        true);
    settings.annotation = "ON";
    doubleClick(out(), 1);
    CScintilla* d = doc(path);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(getActiveDocument(), d);
    iup::Ihandle* s = d->getIupScintilla();
    EXPECT_EQ(iup::GetInt(s, "CARET"), 2); // line 3, 0-based 2
    // Only the lines that name the path exactly count.
    EXPECT_EQ(iup::GetAttributeId(s, "ANNOTATIONTEXT", 2), "[1] Error: two\n[2] Error: three");
    EXPECT_EQ(iup::GetAttributeId(s, "ANNOTATIONTEXT", 6), "[1] Deprecation: old");
    EXPECT_EQ(iup::GetIntId(s, "ANNOTATIONSTYLE", 6), 41);
    // Numbering starts again at [1] for each source line and follows the pane's order, with errors
    // and warnings mixed.
    EXPECT_EQ(iup::GetAttributeId(s, "ANNOTATIONTEXT", 11), "[1] Error: last\n[2] Warning: w12");
    // the clicked line is selected
    EXPECT_EQ(iup::GetAttribute(out(), "SELECTEDTEXT"),
              root.string() + "/src/./m.d(3): Error: one");

    // Already open: the warning line brings it to line 12.
    doubleClick(out(), 6);
    EXPECT_EQ(iup::GetInt(s, "CARET"), 11);
}

TEST_F(MessagePanel, DoubleClickOnOtherLinesDoesNothing)
{
    const std::string path = file("x.d");
    // The file exists, so only the missing "(" can keep the first line from opening it.
    mainMessagePanel->printOutputPanel(path + "): Error: no open parenthesis\nplain text", true);
    doubleClick(out(), 0);
    doubleClick(out(), 1);
    EXPECT_TRUE(openDocuments.empty());
}

TEST_F(MessagePanel, SearchPaneDoubleClickAndMarks)
{
    const std::string path = file("s.d", "a\nb\nc\nd\n");
    mainMessagePanel->printSearchPanel(path + "(4): d\nnothing here", true);
    mainMessagePanel->markSearchLines();
    iup::Ihandle* sp = mainMessagePanel->getSearchPanelHandle();
    EXPECT_TRUE(marked(sp, 0));
    // After the path come "(4):" at +0 to +3, the blank at +4, "d" at +5, the line end at +6 and
    // the unmarked "nothing here" from +7.
    EXPECT_FALSE(marked(sp, path.size() + 4)); // the blank after the colon
    EXPECT_TRUE(marked(sp, path.size() + 5));
    EXPECT_FALSE(marked(sp, path.size() + 7));
    doubleClick(sp, 0);
    ASSERT_NE(doc(path), nullptr);
    EXPECT_EQ(iup::GetInt(sci(path), "CARET"), 3);
}

TEST_F(MessagePanel, PopupMenus)
{
    Answers answers;
    messagePanelPopupMenu(true);
    messagePanelPopupMenu(false);
    ASSERT_EQ(answers.menus.size(), 2u);
    EXPECT_EQ(answers.menus[0], (std::vector<std::string>{"Copy", "Select All", "Clear All"}));
    EXPECT_EQ(answers.menus[1].size(), 10u);
    EXPECT_EQ(answers.menus[1][2], "-");

    // Clear All empties the output pane.
    mainMessagePanel->printOutputPanel("something", true);
    iup::SetInt(bottomTabs, "VALUEPOS", 0);
    // The answer is taken from the menu recorded above, where index 2 is "Clear All"; the next
    // popup then acts as if that item had been picked.
    answers.menuItem = answers.menus[0][2];
    messagePanelPopupMenu(true);
    iup::Flush();
    EXPECT_EQ(outText(), "");
}

} // namespace

// Lines appended in one turn reach the pane together; a double click in the
// same turn already finds them, with their marks and the jump.
TEST_F(MessagePanel, AppendedLinesAreThereForTheDoubleClick)
{
    std::string body;
    for (int i = 0; i < 10; ++i)
        body += "int v" + std::to_string(i) + ";\n";
    const std::string path = file("n.d", body);
    mainMessagePanel->printOutputPanel("Compile......", true);
    for (int i = 0; i < 300; ++i)
        mainMessagePanel->printOutputPanel("program line " + std::to_string(i), false);
    mainMessagePanel->printOutputPanel(path + "(7): Error: late", false);
    settings.annotation = "ON";
    doubleClick(out(), 301);
    ASSERT_NE(doc(path), nullptr);
    iup::Ihandle* s = doc(path)->getIupScintilla();
    EXPECT_EQ(iup::GetInt(s, "CARET"), 6);
    EXPECT_EQ(iup::GetAttributeId(s, "ANNOTATIONTEXT", 6), "[1] Error: late");
    const std::string text = outText();
    EXPECT_EQ(text.substr(0, 43), "Compile......\nprogram line 0\nprogram line 1");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 301);

    postFromWorker([o = out()] { iup::PostMessage(o, "", 2, 0, nullptr); });
    const std::size_t last = outText().rfind('\n') + 1;
    EXPECT_TRUE(marked(out(), last));
    EXPECT_FALSE(marked(out(), last - 2)); // "program line 299" is no message
}

namespace {

TEST_F(MessagePanel, AProgramsOutputKeepsTheLastLinesUnderOneLineSayingHowManyWent)
{
    iup::Ihandle* o = out();
    mainMessagePanel->printOutputPanel("Run prog......\n", true);
    // More than the pane keeps, in reads of every size, while the pane takes
    // what has come between them.
    const std::size_t total = outputLimits::lines + 50000;
    auto feed = OutputFeed::open(iup::refOf(o));
    std::atomic<bool> done{false};
    std::thread worker([&] {
        std::string chunk;
        for (std::size_t n = 1; n <= total; ++n) {
            chunk += std::to_string(n) + "\n";
            // The last number rarely falls on a multiple of 7919, so the rest is written
            // separately; otherwise the tail would never reach the feed.
            if (n % 7919 == 0 || n == total) {
                feed->write(0, chunk);
                chunk.clear();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        feed->close();
        // Set after the close, so once the loop below ends all output has been handed over and
        // only delivery remains for the later flushes.
        done = true;
    });
    while (!done)
        iup::Flush();
    worker.join();
    for (int i = 0; i < 20; ++i)
        iup::Flush();
    // Kept: the last lines of everything the pane was given.
    EXPECT_EQ(iup::GetInt(o, "LINECOUNT"), static_cast<int>(outputLimits::lines) + 1);
    // The 50002 are the numbers 1 to 50000, the "Run prog......" line and the empty line its own
    // line end leaves. The note is extra, hence the limit plus one in LINECOUNT.
    EXPECT_EQ(iup::GetAttributeId(o, "LINE", 0), "[50002 earlier lines dropped]");
    EXPECT_EQ(iup::GetAttributeId(o, "LINE", 1), "50001");
    EXPECT_EQ(iup::GetAttributeId(o, "LINE", static_cast<int>(outputLimits::lines)),
              std::to_string(total));
    EXPECT_EQ(iup::GetAttribute(o, "UNDO"), "NO"); // the dropped text is not kept for undo

    // A new run starts the count again.
    mainMessagePanel->printOutputPanel("Run again......", true);
    auto again = OutputFeed::open(iup::refOf(o));
    again->write(1, "only\n");
    again->close();
    iup::Flush();
    // The line end after "only" is not shown as an empty last line, and no note about dropped
    // lines survives from the first run.
    EXPECT_EQ(outText(), "Run again......\nonly");
}

} // namespace
