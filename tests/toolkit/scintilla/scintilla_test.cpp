// The editor element on a real, shown Scintilla control, headless.
#include "toolkit/element.h"
#include "toolkit/scintillaElement.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QPaintEvent>
#include <QScrollBar>
#include <QTest>
#include <QUrl>
#include <QWheelEvent>
#include <Qsci/qsciscintillabase.h>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

using namespace std::string_literals;
using SB = QsciScintillaBase;

namespace {

// The application goes before the process exits, not among the exit-time
// destructors.
class CloseToolkit : public ::testing::Environment
{
public:
    void TearDown() override { iup::Close(); }
};
// Google Test owns the environment from here on. The constant exists so that the registration runs
// during static initialisation, before the tests start.
const auto* const closeToolkit = ::testing::AddGlobalTestEnvironment(new CloseToolkit);

// Gives each test a new editor in a shown, exposed and focused dialog, so keys, clicks and paints
// reach it as on a screen. Tests use three routes to it: attributes and msg() go through the
// toolkit element, while w->SendScintilla talks to the engine directly. The first two can answer
// differently from the third, and some tests rely on that difference.
class ScintillaTest : public ::testing::Test
{
protected:
    // The order matters: the toolkit is opened before its Scintilla part, and both before the
    // element is made. The native control is fetched after the dialog is shown. A failed assertion
    // here keeps the test body from running on null pointers.
    void SetUp() override
    {
        iup::Open();
        iup::ScintillaOpen();
        sci = iup::Scintilla();
        ASSERT_NE(sci, nullptr);
        iup::SetAttribute(sci, "BORDER", "NO");
        dlg = iup::Dialog(sci);
        iup::SetAttribute(dlg, "RASTERSIZE", "500x400");
        iup::ShowXY(dlg, iup::CENTER, iup::CENTER);
        w = iup::scintillaWidget(sci);
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(iup::widgetOf(dlg)));
        QApplication::setActiveWindow(iup::widgetOf(dlg));
        // Typed keys need the focus. The flush then runs events queued by showing and focusing, so
        // they don't mix with what the test records.
        w->setFocus();
        iup::Flush();
    }
    void TearDown() override
    {
        // The editor is the dialog's child and goes with it, so it isn't destroyed on its own.
        iup::Destroy(dlg);
        iup::Flush();
    }

    // Sends a message through the element, so the answer is the toolkit's view. With wrapping set
    // but not needed, for example, SCI_GETWRAPMODE gives the mode that was asked for here and
    // SC_WRAP_NONE through w.
    long msg(unsigned m, std::uintptr_t wp = 0, std::intptr_t lp = 0)
    {
        return static_cast<long>(iup::ScintillaSendMessage(sci, m, wp, lp));
    }
    // Lets queued caret checks and painting run.
    void settle()
    {
        // The first flush runs what is queued now, the wait lets timers and paint requests come
        // due, and the second flush runs what these queued in turn.
        iup::Flush();
        QTest::qWait(20);
        iup::Flush();
    }
    std::string text() { return iup::ScintillaGetText(sci); }

    iup::Ihandle* sci = nullptr;
    iup::Ihandle* dlg = nullptr;
    // The control behind sci. Messages sent through it skip the element's own handling, so reading
    // a style here doesn't bring colouring up to date first.
    QsciScintillaBase* w = nullptr;
};

// One ACTION call as recorded: insert is 1 for an insertion and 0 for a deletion, pos and length
// are in bytes. The callbacks store "<null>" when they get no text, which keeps a deletion apart
// from an insertion of empty text.
struct Edit
{
    int insert, pos, length;
    std::string text;
    bool operator==(const Edit&) const = default;
};
// Google Test finds this by argument-dependent lookup, so it must stay in the namespace of Edit. A
// failed comparison then prints fields, not raw bytes.
void PrintTo(const Edit& e, std::ostream* os)
{
    *os << "{" << e.insert << "," << e.pos << "," << e.length << ",\"" << e.text << "\"}";
}

// ---- text ---------------------------------------------------------------------------
TEST_F(ScintillaTest, TextBytesSurviveNulAndInvalidUtf8)
{
    // The s suffix makes a std::string of all 11 bytes, where a plain literal would end at the
    // NUL. \xff, \xfe, the lone \xc3 and the final \x80 aren't valid UTF-8, so a conversion to
    // characters and back would change them.
    const std::string bytes = "a\0b\xff\xfe\xc3(\r\nz\x80"s;
    iup::ScintillaSetText(sci, bytes);
    EXPECT_EQ(text(), bytes);
    EXPECT_EQ(iup::GetAttribute(sci, "VALUE"), bytes);
    EXPECT_EQ(iup::GetAttribute(sci, "COUNT"), std::to_string(bytes.size()));
    // The end is exclusive: positions 1 to 3 hold the NUL, b and \xff.
    EXPECT_EQ(iup::ScintillaGetTextRange(sci, 1, 4), "\0b\xff"s);

    iup::SetAttribute(sci, "VALUE", "h\xc3\xa9llo \xe2\x82\xac");
    EXPECT_EQ(iup::GetAttribute(sci, "VALUE"), "h\xc3\xa9llo \xe2\x82\xac");
    // The accented e takes two bytes and the euro sign three: 1 + 2 + 3 + 1 + 3 = 10.
    EXPECT_EQ(iup::GetInt(sci, "COUNT"), 10); // bytes, not characters
    iup::SetAttribute(sci, "VALUE", "");
    EXPECT_EQ(iup::GetAttribute(sci, "VALUE"), "");
}

TEST_F(ScintillaTest, AppendAddsALineFeedUnlessEmptyOrTurnedOff)
{
    struct Case
    {
        const char* before;
        const char* newline; // null: default
        const char* expected;
    } cases[] = {
        {"", nullptr, "x"}, {"a", nullptr, "a\nx"}, {"a", "YES", "a\nx"},
        {"a", "NO", "ax"},  {"", "NO", "x"},
    };
    for (const Case& c : cases) {
        // Set for every case, null included, because the value would otherwise carry over from the
        // case before.
        iup::SetAttribute(sci, "APPENDNEWLINE", c.newline);
        iup::SetAttribute(sci, "VALUE", c.before);
        iup::SetAttribute(sci, "APPEND", "x");
        EXPECT_EQ(text(), c.expected)
            << "before '" << c.before << "' newline " << (c.newline ? c.newline : "default");
    }
}

TEST_F(ScintillaTest, LinesSelectionAndCaretAttributes)
{
    iup::SetAttribute(sci, "VALUE", "line one\n\tline two\r\nend");
    EXPECT_EQ(iup::GetInt(sci, "LINECOUNT"), 3);
    EXPECT_EQ(iup::GetAttribute(sci, "LINE1"), "\tline two");
    EXPECT_EQ(iup::GetAttribute(sci, "CHAR5"), "o");

    // Columns count a tab to its stop, as the status bar shows them.
    iup::SetAttribute(sci, "CARET", "1,9");
    EXPECT_EQ(iup::GetAttribute(sci, "CARET"), "1,9");
    // The tab fills columns 0 to 7, so column 8 is the l at position 10 and column 9 the i at 11.
    EXPECT_EQ(iup::GetInt(sci, "CARETPOS"), 11);
    EXPECT_EQ(iup::GetAttribute(sci, "LINEVALUE"), "\tline two");

    // The range is start and exclusive end, so 5:8 covers the three bytes of "one".
    iup::SetAttribute(sci, "SELECTIONPOS", "5:8");
    EXPECT_EQ(iup::GetAttribute(sci, "SELECTEDTEXT"), "one");
    EXPECT_EQ(iup::GetAttribute(sci, "SELECTION"), "0,5:0,8");
    iup::SetAttribute(sci, "SELECTEDTEXT", "1");
    EXPECT_EQ(iup::GetAttribute(sci, "LINE0"), "line 1");
    iup::SetAttribute(sci, "SELECTIONPOS", "NONE");
    EXPECT_EQ(iup::GetAttribute(sci, "SELECTIONPOS"), "");

    iup::SetAttribute(sci, "CARETPOS", "99999999"); // clamped to the end
    EXPECT_EQ(iup::GetInt(sci, "CARETPOS"), iup::GetInt(sci, "COUNT"));
    iup::SetAttribute(sci, "INSERT0", ">");
    iup::SetAttributeId(sci, "INSERT", -1, "<"); // at the caret
    iup::SetAttribute(sci, "DELETERANGE", "1,5");
    EXPECT_EQ(text(), ">1\n\tline two\r\nend<");

    iup::SetAttribute(sci, "TARGETSTART", "0");
    iup::SetAttribute(sci, "TARGETEND", "-1");
    // A target end of -1 stands for the end of the document and reads back as the real position.
    EXPECT_EQ(iup::GetInt(sci, "TARGETEND"), iup::GetInt(sci, "COUNT"));
    iup::SetAttribute(sci, "SEARCHFLAGS", "WHOLEWORD");
    // In ">1\n\tline two" the tab is at 3 and "line" at 4 to 7, so "two" starts at 9.
    EXPECT_EQ(msg(SB::SCI_SEARCHINTARGET, 3, reinterpret_cast<std::intptr_t>("two")), 9);
    // A successful search shrinks the target to the match. Without this reset the next search
    // would look only inside "two".
    iup::SetAttribute(sci, "TARGETWHOLEDOCUMENT", "YES");
    iup::SetAttribute(sci, "SEARCHINTARGET", "line");
    EXPECT_EQ(iup::GetInt(sci, "TARGETSTART"), 4);
    // The target is still the match at 4 to 7, so just that word is replaced.
    iup::SetAttribute(sci, "REPLACETARGET", "row");
    EXPECT_EQ(iup::GetAttribute(sci, "LINE1"), "\trow two");
}

// ---- lexer and styles ------------------------------------------------------------------
TEST_F(ScintillaTest, DLexerColoursKeywordsWithoutAPaint)
{
    iup::SetAttribute(sci, "LEXERLANGUAGE", "d");
    EXPECT_EQ(msg(SB::SCI_GETLEXER), SB::SCLEX_D);
    EXPECT_EQ(iup::GetAttribute(sci, "LEXERLANGUAGE"), "d");
    iup::SetAttribute(sci, "KEYWORDS0", "int return");
    iup::SetAttribute(sci, "PROPERTY", "fold=1");
    // Far below the visible lines, so nothing has painted it.
    std::string src(400, '\n');
    src += "int x; // note\n/+ nested +/ \"str\" return";
    iup::ScintillaSetText(sci, src);
    // The offsets below are counted from here: x is at 4, the line comment starts at 7, the nested
    // comment at 15 and the string's opening quote at 28. Each check looks inside its token, not
    // at its edge.
    long base = 400;
    // Reading a style through the element must first colour the text up to that position. The
    // engine alone colours as it paints, which hasn't happened this far down.
    EXPECT_EQ(msg(SB::SCI_GETSTYLEAT, base), 6);       // keyword set 0
    EXPECT_EQ(msg(SB::SCI_GETSTYLEAT, base + 4), 14);  // identifier
    EXPECT_EQ(msg(SB::SCI_GETSTYLEAT, base + 8), 2);   // line comment
    EXPECT_EQ(msg(SB::SCI_GETSTYLEAT, base + 16), 4);  // nested comment
    EXPECT_EQ(msg(SB::SCI_GETSTYLEAT, base + 29), 10); // string
    EXPECT_EQ(msg(SB::SCI_GETSTYLEAT, static_cast<std::uintptr_t>(src.size()) - 1), 6);

    iup::SetAttribute(sci, "LEXERLANGUAGE", "");
    EXPECT_EQ(msg(SB::SCI_GETLEXER), SB::SCLEX_NULL);
    EXPECT_EQ(iup::GetAttribute(sci, "LEXERLANGUAGE"), "");
}

TEST_F(ScintillaTest, InstalledObjectModuleLexesAndFolds)
{
    // Binary mode keeps the bytes as they are on disk, so the later comparison with text() is
    // exact.
    std::ifstream in("/usr/lib/ldc/x86_64-linux-gnu/include/d/object.d", std::ios::binary);
    ASSERT_TRUE(in) << "the ldc package's druntime sources";
    std::string src((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    iup::SetAttribute(sci, "LEXERLANGUAGE", "d");
    iup::SetAttribute(sci, "KEYWORDS0", "module class");
    iup::SetAttribute(sci, "PROPERTY", "fold=1");
    iup::ScintillaSetText(sci, src);
    EXPECT_EQ(text(), src);
    // Searching with the leading newline matches only at the start of a line, and the + 1 steps
    // over it. If the text isn't found, npos + 1 is 0, where the style is 3, so the check for a
    // keyword fails.
    const auto module = static_cast<std::uintptr_t>(src.find("\nmodule object;") + 1);
    const auto cls = static_cast<std::uintptr_t>(src.find("\nclass Object") + 1);
    EXPECT_EQ(msg(SB::SCI_GETSTYLEAT, 0), 3); // the documentation comment at the top
    EXPECT_EQ(msg(SB::SCI_GETSTYLEAT, module), 6);
    EXPECT_EQ(msg(SB::SCI_GETSTYLEAT, cls), 6);
    // The class body's brace line is a fold point that folds away.
    const long line = msg(SB::SCI_LINEFROMPOSITION, cls) + 1;
    EXPECT_TRUE(msg(SB::SCI_GETFOLDLEVEL, static_cast<std::uintptr_t>(line)) &
                SB::SC_FOLDLEVELHEADERFLAG);
    // Toggling the open fold closes it: the header then reads as not expanded, and the line after
    // it is hidden.
    iup::SetAttribute(sci, "FOLDTOGGLE", std::to_string(line));
    EXPECT_EQ(iup::GetAttributeId(sci, "FOLDEXPANDED", static_cast<int>(line)), "NO");
    EXPECT_EQ(msg(SB::SCI_GETLINEVISIBLE, static_cast<std::uintptr_t>(line) + 1), 0);
}

TEST_F(ScintillaTest, FoldsAndBracesReadAfterColourising)
{
    iup::SetAttribute(sci, "LEXERLANGUAGE", "d");
    iup::SetAttribute(sci, "PROPERTY", "fold=1");
    std::string src(300, '\n');
    src += "void f() {\n  g(\"}\");\n}\n";
    iup::ScintillaSetText(sci, src);
    EXPECT_TRUE(iup::GetInt(sci, "FOLDLEVEL300") & SB::SC_FOLDLEVELHEADERFLAG);
    iup::SetAttribute(sci, "FOLDTOGGLE", "300");
    EXPECT_EQ(iup::GetAttribute(sci, "FOLDEXPANDED300"), "NO");
    iup::SetAttribute(sci, "FOLDALL", "EXPAND");
    EXPECT_EQ(iup::GetAttribute(sci, "FOLDEXPANDED300"), "YES");

    // "void f() " is nine bytes long, so the opening brace is at offset 9. The text ends in "}\n",
    // which puts the last brace two before the end.
    const long open = 300 + 9;                            // "{"
    const long close = static_cast<long>(src.size()) - 2; // last "}"
    // The "}" inside the string has another style and is skipped.
    EXPECT_EQ(iup::GetIntId(sci, "BRACEMATCH", static_cast<int>(open)), close);
    // Position 0 holds a line feed, not a brace, so there is no match.
    EXPECT_EQ(iup::GetIntId(sci, "BRACEMATCH", 0), -1);
}

// Keys at full speed with no paint between them, and at every key a style
// read (as brace matching does) or the key's line coloured (as completion
// does): the styles read back are those of a fresh colouring of the text.
TEST_F(ScintillaTest, TypedTextColoursAsAFreshColouring)
{
    iup::SetAttribute(sci, "LEXERLANGUAGE", "d");
    iup::SetAttribute(sci, "KEYWORDS0", "void int return");
    iup::SetAttribute(sci, "KEYWORDS1", "string");
    bool colourLine = false;
    // ACTION runs before a typed character is in the text. Asking for styles at that moment makes
    // the engine colour text that is about to change, and any style this leaves stale would show
    // in the comparison.
    iup::SetCallback(sci, "ACTION", [&](iup::Ihandle* ih, int, int pos, int, const char*) {
        const auto p = static_cast<std::uintptr_t>(pos);
        if (colourLine) {
            // The range runs from the start of the key's line to the start of the next one, so
            // just this line is coloured.
            const long line = msg(SB::SCI_LINEFROMPOSITION, p);
            iup::ScintillaSendMessage(
                ih, SB::SCI_COLOURISE,
                static_cast<std::uintptr_t>(
                    msg(SB::SCI_POSITIONFROMLINE, static_cast<std::uintptr_t>(line))),
                msg(SB::SCI_POSITIONFROMLINE, static_cast<std::uintptr_t>(line + 1)));
        } else {
            iup::ScintillaSendMessage(ih, SB::SCI_BRACEMATCH, p);
        }
        return iup::DEFAULT;
    });
    // Gives one letter per byte, 'a' plus the style number, so keyword style 6 shows as g. Two
    // colourings can then be compared as strings, and a mismatch can be read off.
    auto styles = [&] {
        std::string s;
        const long n = msg(SB::SCI_GETLENGTH);
        for (long p = 0; p < n; ++p)
            s += static_cast<char>('a' + msg(SB::SCI_GETSTYLEAT, static_cast<std::uintptr_t>(p)));
        return s;
    };
    struct Case
    {
        const char* before; // the text already there, the caret at '|'
        const char* typed;  // '\b' is a Backspace
    };
    // The cases change styles both at the caret and beyond it. "voidx" with four Backspaces leaves
    // v, so the following int becomes the identifier vint. "intx" loses two characters and gets a
    // t, which makes it a keyword again. An unclosed nested comment has to restyle all the lines
    // below it.
    const Case cases[] = {
        {"|", "void main()\n{\n    int x = 1;\n    return x;\n}\n"},
        {"int a;\n|\nreturn b;\n", "void f(string s) { voidx\b\b\b\bint y; }"},
        {"void g();\n|int h;\nvoid k();\n", "/+ open "},
        {"intx|;\n", "\b\bt"},
        {"int a;\n|\nint d;\n", "/+ a\nb"},
    };
    for (const auto& c : cases) {
        for (bool colour : {false, true}) {
            colourLine = colour;
            const std::string before = c.before;
            const auto caret = before.find('|');
            // The '|' marks the caret and isn't part of the text, so it is cut out, and its index
            // becomes the caret position.
            iup::ScintillaSetText(sci, before.substr(0, caret) + before.substr(caret + 1));
            // Colours the whole text first, so that a wrong style at the end can come only from
            // the typing.
            msg(SB::SCI_COLOURISE, 0, -1);
            msg(SB::SCI_GOTOPOS, caret);
            for (const char* k = c.typed; *k; ++k) {
                if (*k == '\b')
                    QTest::keyClick(w, Qt::Key_Backspace);
                else if (*k == '\n')
                    QTest::keyClick(w, Qt::Key_Return);
                else
                    QTest::keyClick(w, *k);
            }
            // The styles must be read before the text is set again, since setting it throws them
            // away. The second reading is the fresh colouring to compare with.
            const std::string typed = styles();
            const std::string t = text();
            iup::ScintillaSetText(sci, t);
            EXPECT_EQ(typed, styles()) << "typing " << c.typed << " into " << c.before
                                       << (colour ? ", the line coloured" : "");
        }
    }
}

// What the viewport paints, as one bounding rectangle.
class PaintedArea : public QObject
{
public:
    // Watches the view for as long as this object lives. Qt removes an event filter when the
    // filter object is destroyed.
    explicit PaintedArea(QWidget* view) { view->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override
    {
        // Adds each paint's rectangle to the total and never starts over, so a test clears area
        // before the step it measures. Returning false lets the view paint as usual.
        if (e->type() == QEvent::Paint) area |= static_cast<QPaintEvent*>(e)->rect();
        return false;
    }
    QRect area;
};

// A key with the style reads the editor makes at every key (brace matching,
// the completion's colouring of the line) repaints its line, not the view;
// a comment it opens still reaches the lines below in the next paint.
TEST_F(ScintillaTest, AKeyRepaintsItsLineOnly)
{
    iup::SetAttribute(sci, "LEXERLANGUAGE", "d");
    iup::SetAttribute(sci, "KEYWORDS0", "int");
    std::string src;
    for (int i = 0; i < 20; ++i)
        src += "int a" + std::to_string(i) + " = 1;\n";
    iup::ScintillaSetText(sci, src);
    // Right after the key, before any paint.
    iup::SetCallback(sci, "VALUECHANGED_CB", [](iup::Ihandle* ih) {
        // By the time of this callback the key is in the text, and CARETPOS is the place after it.
        // Both style reads of a normal editing session are made here, at every key.
        const auto p = static_cast<std::uintptr_t>(iup::GetInt(ih, "CARETPOS"));
        const auto line = iup::ScintillaSendMessage(ih, SB::SCI_LINEFROMPOSITION, p);
        iup::ScintillaSendMessage(ih, SB::SCI_BRACEMATCH, p);
        iup::ScintillaSendMessage(
            ih, SB::SCI_COLOURISE,
            static_cast<std::uintptr_t>(iup::ScintillaSendMessage(
                ih, SB::SCI_POSITIONFROMLINE, static_cast<std::uintptr_t>(line))),
            iup::ScintillaSendMessage(ih, SB::SCI_POSITIONFROMLINE,
                                      static_cast<std::uintptr_t>(line + 1)));
        return iup::DEFAULT;
    });
    const long line = 5;
    msg(SB::SCI_GOTOPOS, static_cast<std::uintptr_t>(msg(SB::SCI_GETLINEENDPOSITION, line)));
    // Lets the first paint and the caret move finish before the filter is installed, so they
    // aren't counted.
    settle();
    PaintedArea painted(w->viewport());
    const long height = msg(SB::SCI_TEXTHEIGHT, line);
    for (const char* keys : {"x", "yz"}) {
        painted.area = {};
        QTest::keyClicks(w, keys);
        settle();
        EXPECT_GT(painted.area.height(), 0);
        // Two line heights leave room for a paint rectangle slightly larger than the line, while a
        // repaint of the whole view would be far above the limit.
        EXPECT_LE(painted.area.height(), 2 * height) << keys;
    }

    const auto below = static_cast<std::uintptr_t>(msg(SB::SCI_POSITIONFROMLINE, line + 3));
    // Read through w on purpose. Through msg() the element would colour the text first, and the
    // check could not tell what the paint itself had done.
    EXPECT_EQ(w->SendScintilla(SB::SCI_GETSTYLEAT, below), 6); // painted as a keyword
    painted.area = {};
    QTest::keyClicks(w, "/*");
    settle();
    // QRect's bottom is top + height - 1, so the last pixel row is the height less one. The
    // painted area must reach it, as the open comment changes all the lines below.
    EXPECT_GE(painted.area.bottom(), w->viewport()->height() - 1);
    EXPECT_EQ(w->SendScintilla(SB::SCI_GETSTYLEAT, below), 1); // in the comment, by the paint
}

// WORDWRAP leaves the engine unwrapped while no line could wrap (it would
// measure every line, however far off screen); what shows is what the
// engine's wrapping shows, at every step.
TEST_F(ScintillaTest, WrappingShowsAsTheEnginesWhileItCostsOnlyLongLines)
{
    iup::SetAttribute(sci, "SCROLLBAR", "YES");
    iup::SetAttribute(sci, "WORDWRAP", "CHAR");
    // Display lines as shown, and as the engine wrapping every line shows them.
    auto displayLines = [&] {
        // The count is taken at the last line: the display lines before it plus the number it
        // takes up itself. With 200 unwrapped lines this is 199 + 1 = 200.
        const auto last = static_cast<std::uintptr_t>(msg(SB::SCI_GETLINECOUNT) - 1);
        auto count = [&] {
            w->SendScintilla(SB::SCI_ENSUREVISIBLE, last); // wraps all pending lines
            return w->SendScintilla(SB::SCI_VISIBLEFROMDOCLINE, last) +
                   w->SendScintilla(SB::SCI_WRAPCOUNT, last);
        };
        const long shown = count();
        // The engine is switched to real wrapping just for the second count, then given back its
        // own mode. Later checks read that mode to see what the element decided.
        const long engine = w->SendScintilla(SB::SCI_GETWRAPMODE);
        w->SendScintilla(SB::SCI_SETWRAPMODE, SB::SC_WRAP_CHAR);
        const long wrapped = count();
        w->SendScintilla(SB::SCI_SETWRAPMODE, engine);
        return std::pair{shown, wrapped};
    };
    // Asks the engine itself. The same message through msg() gives the mode that was set, even
    // while the engine doesn't wrap.
    auto engineWraps = [&] { return w->SendScintilla(SB::SCI_GETWRAPMODE) != SB::SC_WRAP_NONE; };
    auto append = [&](const std::string& line, int times) {
        for (int i = 0; i < times; ++i)
            iup::SetAttribute(sci, "APPEND", line);
        // Appended text reaches the engine when the event loop runs, and the choice to wrap can be
        // seen only after that.
        settle();
    };

    append("line 1 of the program's output", 200);
    EXPECT_FALSE(engineWraps());
    EXPECT_EQ(iup::GetAttribute(sci, "WORDWRAP"), "CHAR");
    // The element still answers as if the engine wrapped, so a caller that reads the mode back
    // gets what was set.
    EXPECT_EQ(msg(SB::SCI_GETWRAPMODE), SB::SC_WRAP_CHAR);
    // No horizontal scroll bar, as wrapping has none.
    auto hBar = [&] { return w->horizontalScrollBar()->isVisible(); };
    EXPECT_FALSE(hBar());
    // The setting still reads 1 although the bar is hidden: wrapping hides the bar without
    // changing the setting.
    EXPECT_EQ(msg(SB::SCI_GETHSCROLLBAR), 1);
    auto [shown, wrapped] = displayLines();
    EXPECT_EQ(shown, 200);
    EXPECT_EQ(shown, wrapped);

    append(std::string(300, 'x'), 1);
    EXPECT_TRUE(engineWraps());
    EXPECT_FALSE(hBar());
    std::tie(shown, wrapped) = displayLines();
    // There are 201 lines, and the one with 300 characters needs several display lines, so the
    // total must be above 201.
    EXPECT_GT(shown, 201);
    EXPECT_EQ(shown, wrapped);

    // Emptied, the engine is left unwrapped again; tabs and control
    // characters count wide.
    iup::SetAttribute(sci, "VALUE", "");
    append("\t\t\x01 a", 50);
    EXPECT_FALSE(engineWraps());
    std::tie(shown, wrapped) = displayLines();
    EXPECT_EQ(shown, wrapped);
    // Only 60 characters, but at eight columns a tab they are 480 columns wide. A test by
    // character count would miss that this line has to wrap.
    append(std::string(60, '\t'), 1);
    EXPECT_TRUE(engineWraps());
    std::tie(shown, wrapped) = displayLines();
    EXPECT_EQ(shown, wrapped);

    // A narrower view wraps lines that fitted.
    iup::SetAttribute(sci, "VALUE", "");
    append("line 1 of the program's output", 20);
    EXPECT_FALSE(engineWraps());
    // The text stays the same and only the width changes, so the element must decide again on a
    // resize. At 120 pixels the 30 characters of each line no longer fit.
    iup::SetAttribute(dlg, "RASTERSIZE", "120x400");
    iup::Refresh(dlg);
    settle();
    EXPECT_TRUE(engineWraps());
    std::tie(shown, wrapped) = displayLines();
    EXPECT_GT(shown, 20);
    EXPECT_EQ(shown, wrapped);

    iup::SetAttribute(sci, "WORDWRAP", "NONE");
    settle();
    EXPECT_FALSE(engineWraps());
    // With wrapping off the setting that was kept takes effect again, and the scroll bar comes
    // back.
    EXPECT_TRUE(hBar());
}

// Attributes the editor configuration sets, read back from the control.
TEST_F(ScintillaTest, AttributesReachTheControl)
{
    iup::SetAttribute(sci, "VALUE", "a\nb\nc\n");
    // Each case sets an attribute, asks the control with a message, then reads the attribute back.
    // This checks both directions of the conversion separately.
    struct Case
    {
        const char* name;
        const char* value;
        unsigned message;
        std::uintptr_t wParam;
        // The control's own number for the value. Colours have red in the lowest byte, so "255 128
        // 0" is expected as 0x0080FF and "#102030" as 0x302010.
        long expected;
        const char* readBack; // null: as set
    } cases[] = {
        {"STYLEFGCOLOR32", "255 128 0", SB::SCI_STYLEGETFORE, 32, 0x0080FF, nullptr},
        {"STYLEBGCOLOR33", "#102030", SB::SCI_STYLEGETBACK, 33, 0x302010, "16 32 48"},
        {"STYLEFONTSIZE32", "11", SB::SCI_STYLEGETSIZE, 32, 11, nullptr},
        {"STYLEFONTSIZE32", "0", SB::SCI_STYLEGETSIZE, 32, 11, "11"}, // ignored
        {"STYLEBOLD34", "YES", SB::SCI_STYLEGETBOLD, 34, 1, nullptr},
        {"STYLEITALIC6", "yes", SB::SCI_STYLEGETITALIC, 6, 1, "YES"},
        {"STYLEUNDERLINE6", "NO", SB::SCI_STYLEGETUNDERLINE, 6, 0, nullptr},
        {"MARGINWIDTH0", "40", SB::SCI_GETMARGINWIDTHN, 0, 40, nullptr},
        {"MARGINWIDTH1", "16", SB::SCI_GETMARGINWIDTHN, 1, 16, nullptr},
        {"MARGINTYPE1", "SYMBOL", SB::SCI_GETMARGINTYPEN, 1, SB::SC_MARGIN_SYMBOL, nullptr},
        {"MARGINSENSITIVE1", "YES", SB::SCI_GETMARGINSENSITIVEN, 1, 1, nullptr},
        {"MARGINSENSITIVE2", "NO", SB::SCI_GETMARGINSENSITIVEN, 2, 0, nullptr},
        {"MARGINMASKFOLDERS2", "YES", SB::SCI_GETMARGINMASKN, 2,
         static_cast<int>(SB::SC_MASK_FOLDERS), nullptr},
        {"MARKERSYMBOL5", "BACKGROUND", SB::SCI_MARKERSYMBOLDEFINED, 5, SB::SC_MARK_BACKGROUND,
         nullptr},
        {"INDICATORSTYLE4", "DOTBOX", SB::SCI_INDICGETSTYLE, 4, SB::INDIC_DOTBOX, nullptr},
        {"INDICATORALPHA4", "80", SB::SCI_INDICGETALPHA, 4, 80, nullptr},
        {"INDICATORFGCOLOR4", "0 255 0", SB::SCI_INDICGETFORE, 4, 0x00FF00, nullptr},
        {"TABSIZE", "4", SB::SCI_GETTABWIDTH, 0, 4, nullptr},
        {"TABSIZE", "x", SB::SCI_GETTABWIDTH, 0, 4, "4"}, // ignored
        {"USETABS", "NO", SB::SCI_GETUSETABS, 0, 0, nullptr},
        {"WORDWRAP", "CHAR", SB::SCI_GETWRAPMODE, 0, SB::SC_WRAP_CHAR, nullptr},
        {"INDENTATIONGUIDES", "LOOKBOTH", SB::SCI_GETINDENTATIONGUIDES, 0, SB::SC_IV_LOOKBOTH,
         nullptr},
        {"CARETLINEVISIBLE", "YES", SB::SCI_GETCARETLINEVISIBLE, 0, 1, nullptr},
        {"CARETLINEBACKCOLOR", "1 2 3", SB::SCI_GETCARETLINEBACK, 0, 0x030201, nullptr},
        {"ANNOTATIONVISIBLE", "BOXED", SB::SCI_ANNOTATIONGETVISIBLE, 0, SB::ANNOTATION_BOXED,
         nullptr},
        {"MOUSEDWELLTIME", "700", SB::SCI_GETMOUSEDWELLTIME, 0, 700, nullptr},
        {"SEARCHFLAGS", "MATCHCASE | WHOLEWORD", SB::SCI_GETSEARCHFLAGS, 0,
         SB::SCFIND_MATCHCASE | SB::SCFIND_WHOLEWORD, "MATCHCASE | WHOLEWORD"},
        {"AUTOCMAXHEIGHT", "15", SB::SCI_AUTOCGETMAXHEIGHT, 0, 15, nullptr},
        {"READONLY", "YES", SB::SCI_GETREADONLY, 0, 1, nullptr},
        {"READONLY", "NO", SB::SCI_GETREADONLY, 0, 0, nullptr},
        {"EOLMODE", "LF", SB::SCI_GETEOLMODE, 0, SB::SC_EOL_LF, nullptr},
        {"ZOOM", "3", SB::SCI_GETZOOM, 0, 3, nullptr},
    };
    // The cases share one control and run in table order. The refused size 0 must leave the 11 set
    // before it, the refused tab size x must leave 4, and READONLY is turned off again before
    // anything later changes the text.
    for (const Case& c : cases) {
        iup::SetAttribute(sci, c.name, c.value);
        EXPECT_EQ(msg(c.message, c.wParam), c.expected) << c.name << "=" << c.value;
        EXPECT_EQ(iup::GetAttribute(sci, c.name), c.readBack ? c.readBack : c.value) << c.name;
    }

    // The marker can be given by name or by number, followed by '=' and the symbol.
    iup::SetAttribute(sci, "MARKERDEFINE", "FOLDER=PLUS");
    EXPECT_EQ(msg(SB::SCI_MARKERSYMBOLDEFINED, SB::SC_MARKNUM_FOLDER), SB::SC_MARK_PLUS);
    iup::SetAttribute(sci, "MARKERDEFINE", "2=LEFTRECT");
    EXPECT_EQ(iup::GetAttribute(sci, "MARKERSYMBOL2"), "LEFTRECT");
    iup::SetAttribute(sci, "STYLEFONT32", "Courier New");
    EXPECT_EQ(iup::GetAttribute(sci, "STYLEFONT32"), "Courier New");
    iup::SetAttribute(sci, "STYLECLEARALL", "YES");
    // Clearing copies the default style 32 into the others, so style 6 takes the foreground that
    // the table gave to style 32.
    EXPECT_EQ(msg(SB::SCI_STYLEGETFORE, 6), 0x0080FF);
    iup::SetAttribute(sci, "USEPOPUP", "YES"); // the control's own menu stays off
    EXPECT_EQ(iup::GetAttribute(sci, "USEPOPUP"), "YES");
}

// A pane takes its font from FONT, keeping its colours and the fonts its
// styles were given.
TEST_F(ScintillaTest, FontReachesTheStylesThatFollowTheDefault)
{
    iup::SetAttribute(sci, "STYLEFGCOLOR5", "255 0 0");
    iup::SetAttribute(sci, "STYLEFONTSIZE40", "7");
    iup::SetAttribute(sci, "STYLEFONT41", "Monospace");
    iup::SetAttribute(sci, "FONT", "Courier New, Bold 13");
    // Style 40 was given only a size and keeps 7, style 41 only a face and keeps Monospace. What
    // wasn't set on a style follows FONT, so 40 still takes the face, 41 the size, and all five
    // the bold.
    for (int style : {0, 5, 32, 40, 41}) {
        SCOPED_TRACE(style);
        EXPECT_EQ(iup::GetIntId(sci, "STYLEFONTSIZE", style), style == 40 ? 7 : 13);
        EXPECT_EQ(iup::GetAttributeId(sci, "STYLEFONT", style),
                  style == 41 ? "Monospace" : "Courier New");
        EXPECT_EQ(iup::GetAttributeId(sci, "STYLEBOLD", style), "YES");
    }
    EXPECT_EQ(iup::GetAttribute(sci, "STYLEFGCOLOR5"), "255 0 0");
}

TEST_F(ScintillaTest, AnnotationsAndMarkers)
{
    iup::SetAttribute(sci, "VALUE", "one\ntwo\nthree\nfour\n");
    iup::SetAttribute(sci, "ANNOTATIONTEXT1", "error: x\nsecond");
    iup::SetAttribute(sci, "ANNOTATIONSTYLE1", "40");
    EXPECT_EQ(iup::GetAttribute(sci, "ANNOTATIONTEXT1"), "error: x\nsecond");
    EXPECT_EQ(iup::GetInt(sci, "ANNOTATIONSTYLE1"), 40);
    EXPECT_EQ(iup::GetAttribute(sci, "ANNOTATIONTEXT0"), "");
    iup::SetAttribute(sci, "ANNOTATIONCLEARALL", "YES");
    EXPECT_EQ(iup::GetAttribute(sci, "ANNOTATIONTEXT1"), "");

    iup::SetAttribute(sci, "MARKERADD2", "1");
    iup::SetAttribute(sci, "MARKERADD2", "2");
    iup::SetAttribute(sci, "MARKERADD3", "1");
    // The line's markers read as a bit mask: markers 1 and 2 are bits 1 and 2, so 0b010 | 0b100 =
    // 0b110.
    EXPECT_EQ(iup::GetInt(sci, "MARKERGET2"), 0b110);
    iup::SetAttribute(sci, "MARKERNEXT0", "2"); // mask of marker 1
    EXPECT_EQ(iup::GetInt(sci, "LASTMARKERFOUND"), 2);
    iup::SetAttribute(sci, "MARKERPREVIOUS4", "2");
    EXPECT_EQ(iup::GetInt(sci, "LASTMARKERFOUND"), 3);
    iup::SetAttribute(sci, "MARKERDELETE2", "1");
    EXPECT_EQ(iup::GetInt(sci, "MARKERGET2"), 0b100);
    // A marker number of -1 removes every marker from every line.
    iup::SetAttribute(sci, "MARKERDELETEALL", "-1");
    EXPECT_EQ(iup::GetInt(sci, "MARKERGET2") | iup::GetInt(sci, "MARKERGET3"), 0);
    // Marker images in the engine's usual forms: RGBA bytes and XPM text.
    std::vector<unsigned char> rgba(16 * 16 * 4, 0x80);
    // The image message carries only a pointer, so width and height have to be set before it. They
    // tell the engine to read 16 * 16 * 4 = 1024 bytes.
    iup::ScintillaSendMessage(sci, SB::SCI_RGBAIMAGESETWIDTH, 16);
    iup::ScintillaSendMessage(sci, SB::SCI_RGBAIMAGESETHEIGHT, 16);
    iup::ScintillaSendMessage(sci, SB::SCI_MARKERDEFINERGBAIMAGE, 1,
                              reinterpret_cast<std::intptr_t>(rgba.data()));
    EXPECT_EQ(msg(SB::SCI_MARKERSYMBOLDEFINED, 1), SB::SC_MARK_RGBAIMAGE);
    const char* xpm = "/* XPM */\nstatic char* m[] = {\n\"2 2 2 1\",\n\". c None\",\n"
                      "\"# c #FF0000\",\n\"#.\",\n\".#\"};\n";
    iup::ScintillaSendMessage(sci, SB::SCI_MARKERDEFINEPIXMAP, 6, xpm);
    EXPECT_EQ(msg(SB::SCI_MARKERSYMBOLDEFINED, 6), SB::SC_MARK_PIXMAP);
    iup::SetAttribute(sci, "MARKERADD0", "1");
    iup::SetAttribute(sci, "MARKERADD0", "6");
    settle(); // paints them

    iup::SetAttribute(sci, "MARKERADD99", "1"); // no such line: nothing, no crash
    EXPECT_EQ(iup::GetInt(sci, "MARKERGET99"), 0);
}

// ---- callbacks -------------------------------------------------------------------------
TEST_F(ScintillaTest, TypingRunsActionCaretAndKeyCallbacksButCodeDoesNot)
{
    std::vector<Edit> edits;
    std::vector<std::vector<int>> carets;
    std::vector<int> keys;
    int changed = 0;
    // IGNORE for x refuses it at the text stage. The key callback below refuses q earlier, so the
    // two stages can be told apart in the records.
    iup::SetCallback(sci, "ACTION", [&](iup::Ihandle*, int ins, int pos, int len, const char* t) {
        edits.push_back({ins, pos, len, t ? t : "<null>"});
        return std::string_view(t ? t : "") == "x" ? iup::IGNORE : iup::DEFAULT;
    });
    iup::SetCallback(sci, "CARET_CB", [&](iup::Ihandle*, int l, int c, int p) {
        carets.push_back({l, c, p});
        return iup::DEFAULT;
    });
    iup::SetCallback(sci, "K_ANY", [&](iup::Ihandle*, int k) {
        keys.push_back(k);
        return k == 'q' ? iup::IGNORE : iup::DEFAULT;
    });
    iup::SetCallback(sci, "VALUECHANGED_CB", [&](iup::Ihandle*) {
        ++changed;
        return iup::DEFAULT;
    });

    QTest::keyClicks(w, "abxq");
    QTest::keyClick(w, Qt::Key_Backspace);
    settle();
    EXPECT_EQ(text(), "a");
    EXPECT_EQ(keys, (std::vector<int>{'a', 'b', 'x', 'q', iup::K_BS}));
    // x was offered at position 2 and refused, so it appears here but not in the text. q is
    // missing because K_ANY stopped it before ACTION. The Backspace deletes the b at position 1
    // and has no text to give.
    EXPECT_EQ(edits, (std::vector<Edit>{
                         {1, 0, 1, "a"}, {1, 1, 1, "b"}, {1, 2, 1, "x"}, {0, 1, 1, "<null>"}}));
    EXPECT_EQ(changed, 3); // the refused "x" changed nothing
    ASSERT_FALSE(carets.empty());
    EXPECT_EQ(carets.back(), (std::vector<int>{0, 1, 1}));

    edits.clear();
    carets.clear();
    changed = 0;
    iup::SetAttribute(sci, "VALUE", "one\ntwo");
    iup::SetAttribute(sci, "CARETPOS", "5");
    iup::SetAttribute(sci, "INSERT0", "x"); // ACTION would refuse it
    // The caret was at 5 and moved to 6 with the insertion at the start, so zz goes between the t
    // and the w.
    iup::ScintillaSendMessage(sci, SB::SCI_ADDTEXT, 2, "zz");
    iup::ScintillaSendMessage(sci, SB::SCI_GOTOPOS, 2);
    settle();
    EXPECT_EQ(text(), "xone\ntzzwo"); // the insert before the caret moved it
    EXPECT_TRUE(edits.empty());
    EXPECT_TRUE(carets.empty());
    EXPECT_EQ(changed, 0);

    // A user move after code moves is reported again.
    QTest::keyClick(w, Qt::Key_End);
    settle();
    // Just one report: the code moves before it left nothing pending. The caret was on "xone"
    // after the jump to 2, so End takes it to column 4.
    ASSERT_EQ(carets.size(), 1u);
    EXPECT_EQ(carets[0], (std::vector<int>{0, 4, 4}));
}

// Bracket pairing: the key callback inserts the partner from code, the typed
// character lands before it, and only the typed one is the user's change.
TEST_F(ScintillaTest, KeyCallbackInsertsAPartnerThatActionDoesNotSee)
{
    std::vector<Edit> edits;
    std::vector<int> carets;
    iup::SetCallback(sci, "K_ANY", [](iup::Ihandle* ih, int k) {
        // The insertion goes in at the caret and leaves the caret in front of it. The typed '('
        // therefore lands before the ')'.
        if (k == '(') iup::SetAttribute(ih, "INSERT", ")");
        return iup::DEFAULT;
    });
    iup::SetCallback(sci, "ACTION", [&](iup::Ihandle*, int ins, int pos, int len, const char* t) {
        edits.push_back({ins, pos, len, t ? t : "<null>"});
        return iup::DEFAULT;
    });
    iup::SetCallback(sci, "CARET_CB", [&](iup::Ihandle*, int, int, int p) {
        carets.push_back(p);
        return iup::DEFAULT;
    });
    QTest::keyClicks(w, "f(");
    settle();
    EXPECT_EQ(text(), "f()");
    EXPECT_EQ(iup::GetInt(sci, "CARETPOS"), 2);
    // The ')' is in the text but not in this list, and '(' is reported at position 1, where it was
    // typed.
    EXPECT_EQ(edits, (std::vector<Edit>{{1, 0, 1, "f"}, {1, 1, 1, "("}}));
    ASSERT_FALSE(carets.empty());
    EXPECT_EQ(carets.back(), 2);
}

TEST_F(ScintillaTest, PastedTextReachesActionBeforeItLands)
{
    iup::SetAttribute(sci, "EOLMODE", "LF");
    iup::SetAttribute(sci, "VALUE", "[]");
    iup::SetAttribute(sci, "CARETPOS", "1");
    std::vector<Edit> edits;
    std::string seenBefore;
    bool refuse = true;
    iup::SetCallback(sci, "ACTION",
                     [&](iup::Ihandle* ih, int ins, int pos, int len, const char* t) {
                         edits.push_back({ins, pos, len, t ? t : "<null>"});
                         // Keeps what the text was during the call, to show that the callback is
                         // asked before the paste lands.
                         seenBefore = iup::ScintillaGetText(ih);
                         return refuse ? iup::IGNORE : iup::DEFAULT;
                     });
    // The clipboard has CR LF, but EOLMODE is LF, so the edit is offered with three bytes, not
    // four.
    QGuiApplication::clipboard()->setText("a\r\nb");
    QTest::keyClick(w, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(text(), "[]"); // refused
    refuse = false;
    QTest::keyClick(w, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(text(), "[a\nb]");
    // Line ends as the control converts them; the text was not in yet.
    EXPECT_EQ(edits, (std::vector<Edit>{{1, 1, 3, "a\nb"}, {1, 1, 3, "a\nb"}}));
    EXPECT_EQ(seenBefore, "[]");

    // Tab and Enter insert what the control's settings say.
    edits.clear();
    refuse = false;
    iup::SetAttribute(sci, "VALUE", "");
    iup::SetAttribute(sci, "USETABS", "NO");
    iup::SetAttribute(sci, "TABSIZE", "4");
    iup::SetAttribute(sci, "EOLMODE", "CRLF");
    // Without tabs, a Tab at column 0 becomes four spaces. Enter then goes in at position 4 as two
    // bytes, as CRLF is set.
    QTest::keyClick(w, Qt::Key_Tab);
    QTest::keyClick(w, Qt::Key_Return);
    EXPECT_EQ(text(), "    \r\n");
    EXPECT_EQ(edits, (std::vector<Edit>{{1, 0, 4, "    "}, {1, 4, 2, "\r\n"}}));

    // A key whose insertion cannot be told beforehand is reported once done.
    edits.clear();
    refuse = true;
    iup::SetAttribute(sci, "EOLMODE", "LF");
    iup::SetAttribute(sci, "VALUE", "abc");
    iup::SetAttribute(sci, "CARETPOS", "1");
    QTest::keyClick(w, Qt::Key_D, Qt::ControlModifier); // duplicates the line
    EXPECT_EQ(text(), "abc\nabc");
    // IGNORE is returned for both edits, yet the text has changed: for such a key the call comes
    // after the fact and can't refuse. The copy is made in two insertions, the line feed at 3 and
    // the line at 4.
    EXPECT_EQ(edits, (std::vector<Edit>{{1, 3, 1, "\n"}, {1, 4, 3, "abc"}}));
}

TEST_F(ScintillaTest, ZoomCallbackOnlyForTheUsersZoom)
{
    std::vector<int> zooms;
    iup::SetCallback(sci, "ZOOM_CB", [&](iup::Ihandle*, int z) {
        zooms.push_back(z);
        return iup::DEFAULT;
    });
    iup::SetAttribute(sci, "ZOOM", "2");
    // The two code changes take the zoom to 3 with no call.
    iup::SetAttribute(sci, "ZOOMIN", "YES");
    EXPECT_TRUE(zooms.empty());
    // One wheel notch towards the user with Ctrl held zooms out by one, from 3 to 2.
    QWheelEvent turn(QPointF(20, 20), w->viewport()->mapToGlobal(QPointF(20, 20)), QPoint(),
                     QPoint(0, -120), Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(w->viewport(), &turn);
    EXPECT_EQ(zooms, (std::vector<int>{2}));
    EXPECT_EQ(iup::GetInt(sci, "ZOOM"), 2);
}

TEST_F(ScintillaTest, UndoByKeyReachesActionAndSavePointFollowsEveryChange)
{
    std::vector<int> savePoints;
    std::vector<std::pair<int, int>> lines;
    std::vector<Edit> edits;
    iup::SetCallback(sci, "SAVEPOINT_CB", [&](iup::Ihandle*, int reached) {
        savePoints.push_back(reached);
        return iup::DEFAULT;
    });
    iup::SetCallback(sci, "LINESCHANGED_CB", [&](iup::Ihandle*, int line, int n) {
        lines.push_back({line, n});
        return iup::DEFAULT;
    });
    iup::SetCallback(sci, "ACTION", [&](iup::Ihandle*, int ins, int pos, int len, const char* t) {
        edits.push_back({ins, pos, len, t ? t : "<null>"});
        return iup::DEFAULT;
    });
    QTest::keyClick(w, Qt::Key_A);
    QTest::keyClick(w, Qt::Key_Return);
    EXPECT_EQ(savePoints, (std::vector<int>{0}));
    EXPECT_EQ(lines, (std::vector<std::pair<int, int>>{{0, 1}}));

    iup::ScintillaSendMessage(sci, SB::SCI_SETSAVEPOINT);
    // Unlike ACTION, this callback also runs when code causes the change, since the saved state
    // must follow every change.
    EXPECT_EQ(savePoints, (std::vector<int>{0, 1}));

    // Code changes keep the tab mark and the line numbers right too.
    lines.clear();
    iup::SetAttribute(sci, "APPEND", "b\nc");
    iup::Flush(); // appends reach the engine at the end of the loop's turn
    EXPECT_EQ(savePoints, (std::vector<int>{0, 1, 0}));
    EXPECT_FALSE(lines.empty());

    edits.clear();
    QTest::keyClick(w, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_EQ(edits.size(), 1u); // the undone append, a deletion
    EXPECT_EQ(edits[0].insert, 0);
    // The undo takes back the whole append in one step, which returns the text to the state marked
    // as saved.
    EXPECT_EQ(savePoints.back(), 1);
    EXPECT_EQ(iup::GetAttribute(sci, "SAVEDSTATE"), "YES");
}

// A hidden control that runs what code writes into it: its save-point
// callback empties the undo buffer, so every later write leaves the save
// point again.
TEST_F(ScintillaTest, SavePointCallbackRearmsItselfInsideAValueSet)
{
    std::vector<std::string> seen;
    iup::SetCallback(sci, "SAVEPOINT_CB", [&](iup::Ihandle* ih, int reached) {
        // Only leaving the save point counts as a write. The call for reaching it is let through
        // without being recorded.
        if (reached) return iup::DEFAULT;
        iup::ScintillaSendMessage(ih, SB::SCI_EMPTYUNDOBUFFER);
        seen.push_back(iup::GetAttribute(ih, "VALUE"));
        return iup::DEFAULT;
    });
    iup::SetAttribute(sci, "VALUE", "Run");
    iup::SetAttribute(sci, "VALUE", "Run");
    // Setting a value deletes the old text and then inserts the new one. The first set finds an
    // empty control and gives one call. The second gives two: after the deletion the value is
    // empty, after the insertion it is "Run" again.
    EXPECT_EQ(seen, (std::vector<std::string>{"Run", "", "Run"}));
    EXPECT_EQ(iup::GetAttribute(sci, "SAVEDSTATE"), "YES");
    EXPECT_EQ(iup::GetAttribute(sci, "UNDO"), "NO");
}

TEST_F(ScintillaTest, MarginClickAndButtonStatus)
{
    iup::SetAttribute(sci, "VALUE", "zero\none\ntwo\nthree\n");
    // With margins 0 and 2 at zero width, the pixels 0 to 15 across belong to margin 1 alone, so a
    // click at x = 6 can hit no other.
    iup::SetAttribute(sci, "MARGINWIDTH0", "0");
    iup::SetAttribute(sci, "MARGINWIDTH1", "16");
    iup::SetAttribute(sci, "MARGINTYPE1", "SYMBOL");
    iup::SetAttribute(sci, "MARGINSENSITIVE1", "YES");
    iup::SetAttribute(sci, "MARGINWIDTH2", "0");
    struct Click
    {
        int margin, line;
        std::string status;
    };
    std::vector<Click> margins;
    std::vector<std::string> buttons;
    iup::SetCallback(sci, "MARGINCLICK_CB", [&](iup::Ihandle*, int m, int l, const char* s) {
        margins.push_back({m, l, s});
        return iup::DEFAULT;
    });
    iup::SetCallback(
        sci, "BUTTON_CB", [&](iup::Ihandle*, int b, int pressed, int, int, const char* s) {
            // The record is the button character, then + or - for press or release, then the
            // status. The status therefore starts at index 2.
            buttons.push_back(std::string(1, static_cast<char>(b)) + (pressed ? "+" : "-") + s);
            return iup::DEFAULT;
        });
    const int h = static_cast<int>(msg(SB::SCI_TEXTHEIGHT, 0));
    QPoint atLine2(6, 2 * h + h / 2);
    QTest::mouseClick(w->viewport(), Qt::LeftButton, Qt::ControlModifier, atLine2);
    settle();
    ASSERT_EQ(margins.size(), 1u);
    EXPECT_EQ(margins[0].margin, 1);
    EXPECT_EQ(margins[0].line, 2);
    ASSERT_EQ(margins[0].status.size(), 10u);
    EXPECT_TRUE(iup::isControl(margins[0].status.c_str()));
    EXPECT_FALSE(iup::isShift(margins[0].status.c_str()));
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_EQ(buttons[0].substr(0, 2), "1+");
    EXPECT_EQ(buttons[1].substr(0, 2), "1-");
    EXPECT_TRUE(iup::isControl(buttons[0].c_str() + 2));

    // A middle click reaches BUTTON_CB and never pastes.
    buttons.clear();
    const std::string before = text();
    QTest::mouseClick(w->viewport(), Qt::MiddleButton, {}, QPoint(60, h / 2));
    settle();
    EXPECT_EQ(buttons.size(), 2u);
    EXPECT_EQ(text(), before);
}

TEST_F(ScintillaTest, HotspotClickGivesLineColumnAndStatus)
{
    iup::SetAttribute(sci, "VALUE", "first\n\tsecond line");
    iup::SetAttribute(sci, "MARGINWIDTH0", "0");
    iup::SetAttribute(sci, "MARGINWIDTH1", "0");
    iup::SetAttribute(sci, "STYLEHOTSPOT0", "YES"); // no lexer: all text is style 0
    std::vector<std::vector<int>> hits;
    std::string status;
    iup::SetCallback(sci, "HOTSPOTCLICK_CB",
                     [&](iup::Ihandle*, int pos, int line, int col, const char* s) {
                         hits.push_back({pos, line, col});
                         status = s;
                         return iup::DEFAULT;
                     });
    const int h = static_cast<int>(msg(SB::SCI_TEXTHEIGHT, 0));
    // Position 9 is the c of "second": six bytes for "first\n", the tab at 6, then s and e. One
    // more pixel to the right puts the point inside the character, not on its edge.
    const int x = static_cast<int>(msg(SB::SCI_POINTXFROMPOSITION, 0, 9)) + 1;
    QTest::mouseClick(w->viewport(), Qt::LeftButton, Qt::ShiftModifier, QPoint(x, h + h / 2));
    settle();
    ASSERT_EQ(hits.size(), 1u);
    // The tab takes columns 0 to 7, so s, e and c are at 8, 9 and 10.
    EXPECT_EQ(hits[0], (std::vector<int>{9, 1, 10})); // the tab counts to its stop
    EXPECT_TRUE(iup::isShift(status.c_str()));
}

TEST_F(ScintillaTest, MouseMotionAndDwellOverText)
{
    iup::SetAttribute(sci, "VALUE", "alpha beta gamma");
    iup::SetAttribute(sci, "MARGINWIDTH0", "0");
    iup::SetAttribute(sci, "MARGINWIDTH1", "0");
    iup::SetAttribute(sci, "MOUSEDWELLTIME", "30");
    std::vector<std::vector<int>> dwells;
    iup::SetCallback(sci, "DWELL_CB", [&](iup::Ihandle*, int state, int pos, int x, int y) {
        dwells.push_back({state, pos, x, y});
        return iup::DEFAULT;
    });
    std::vector<std::pair<int, int>> moves;
    iup::SetCallback(sci, "MOTION_CB", [&](iup::Ihandle*, int mx, int my, const char*) {
        moves.push_back({mx, my});
        return iup::DEFAULT;
    });
    const int h = static_cast<int>(msg(SB::SCI_TEXTHEIGHT, 0));
    // Position 7 is the e of "beta". With both margins at zero width, the x found here is also
    // what the callbacks report.
    const int x = static_cast<int>(msg(SB::SCI_POINTXFROMPOSITION, 0, 7));
    QTest::mouseMove(w->viewport(), QPoint(x, h / 2));
    ASSERT_FALSE(moves.empty()); // no button held
    EXPECT_EQ(moves.back(), (std::pair<int, int>{x, h / 2}));
    // Polls for up to 500 ms, so the test ends soon after the 30 ms dwell and still copes with a
    // slow machine.
    for (int i = 0; i < 50 && dwells.empty(); ++i)
        QTest::qWait(10);
    ASSERT_FALSE(dwells.empty());
    // State 1 means that the pointer has come to rest. The position and x are those of the last
    // move.
    EXPECT_EQ(dwells[0][0], 1);
    EXPECT_EQ(dwells[0][1], 7);
    EXPECT_EQ(dwells[0][2], x);
}

TEST_F(ScintillaTest, DroppedFilesCountDownAndStopOnIgnore)
{
    iup::SetAttribute(sci, "DROPFILESTARGET", "YES");
    std::vector<std::pair<std::string, int>> got;
    iup::SetCallback(sci, "DROPFILES_CB", [&](iup::Ihandle*, const char* f, int n, int, int) {
        got.push_back({f, n});
        // Refusing the second file stops the rest, so the third is never offered.
        return got.size() == 2 ? iup::IGNORE : iup::DEFAULT;
    });
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile("/tmp/a.d"), QUrl::fromLocalFile("/tmp/b c.d"),
                  QUrl::fromLocalFile("/tmp/c.d")});
    // Qt delivers a drop only after a drag entered.
    QDragEnterEvent enter(QPoint(30, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w->viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(30, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w->viewport(), &drop);
    // The number is how many files are still to come: 2, then 1. The space in the second name
    // arrives decoded, as a local path and not as a URL.
    EXPECT_EQ(got, (std::vector<std::pair<std::string, int>>{{"/tmp/a.d", 2}, {"/tmp/b c.d", 1}}));
    EXPECT_EQ(text(), ""); // a file drop inserts no text
}

TEST_F(ScintillaTest, CompletionSelectionAndCancelFromTheUser)
{
    iup::SetAttribute(sci, "VALUE", "wr");
    iup::SetAttribute(sci, "CARETPOS", "2");
    std::vector<std::pair<int, std::string>> chosen;
    int cancelled = 0;
    iup::SetCallback(sci, "AUTOCSELECTION_CB", [&](iup::Ihandle* ih, int pos, const char* t) {
        chosen.push_back({pos, t});
        // The list is closed first, then the anchor goes to the start of the word. With the caret
        // at 2 this selects "wr", which the full name replaces. The text after "::" is for display
        // and isn't inserted.
        iup::SetAttribute(ih, "AUTOCCANCEL", "YES"); // the callback inserts itself
        iup::ScintillaSendMessage(ih, SB::SCI_SETANCHOR, static_cast<std::uintptr_t>(pos));
        iup::SetAttribute(ih, "SELECTEDTEXT", "writeln");
        return iup::DEFAULT;
    });
    iup::SetCallback(sci, "AUTOCCANCELLED_CB", [&](iup::Ihandle*) {
        ++cancelled;
        return iup::DEFAULT;
    });
    // The entries contain spaces, so another character has to separate them.
    iup::ScintillaSendMessage(sci, SB::SCI_AUTOCSETSEPARATOR, '^');
    // The number in the name is how many characters are already typed. With the caret at 2, the
    // word starts at 2 - 2 = 0, which the callback gets as its position.
    iup::SetAttribute(sci, "AUTOCSHOW2", "write^writeln :: void");
    EXPECT_EQ(iup::GetAttribute(sci, "AUTOCACTIVE"), "YES");
    // The list opens on "write", and Down moves to the second entry before Return chooses it.
    QTest::keyClick(w, Qt::Key_Down);
    QTest::keyClick(w, Qt::Key_Return);
    settle();
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen[0], (std::pair<int, std::string>{0, "writeln :: void"}));
    EXPECT_EQ(text(), "writeln");
    // The callback closed the list itself, and closing it from code isn't reported as a cancel.
    EXPECT_EQ(cancelled, 0);

    // Entries with images registered through the message pass-through.
    std::vector<unsigned char> rgba(16 * 16 * 4, 0xFF);
    iup::ScintillaSendMessage(sci, SB::SCI_RGBAIMAGESETWIDTH, 16);
    iup::ScintillaSendMessage(sci, SB::SCI_RGBAIMAGESETHEIGHT, 16);
    // The number 37 registers the image, and an entry refers to it after a '?', as in "alpha?37"
    // below.
    iup::ScintillaSendMessage(sci, SB::SCI_REGISTERRGBAIMAGE, 37,
                              reinterpret_cast<std::intptr_t>(rgba.data()));
    iup::SetAttribute(sci, "AUTOCSHOW0", "alpha?37^beta?0");
    EXPECT_EQ(iup::GetAttribute(sci, "AUTOCACTIVE"), "YES");
    QTest::keyClick(w, Qt::Key_Escape);
    EXPECT_EQ(cancelled, 1);
    // A second cancel by key must count again, so the count goes from 1 to 2. The same list closed
    // from code afterwards leaves it at 2.
    iup::SetAttribute(sci, "AUTOCSHOW0", "alpha^beta");
    QTest::keyClick(w, Qt::Key_Escape);
    EXPECT_EQ(cancelled, 2);
    iup::SetAttribute(sci, "AUTOCSHOW0", "alpha^beta");
    iup::SetAttribute(sci, "AUTOCCANCEL", "YES"); // from code: no callback
    EXPECT_EQ(cancelled, 2);
}

} // namespace
