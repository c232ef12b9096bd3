// Opening, saving and closing documents in the real window, on real files.
#include "documents_fixture.h"

#include "actionManager.h"
#include "layouts/tabDocument.h"
#include "toolkit/scintillaCodes.h"

using namespace docs;

namespace {

// Adds nothing to Window. TEST_F takes the suite name from the class, so this gives the tests
// below a name of their own.
class Documents : public Window
{
};

// Every kind a document is stored in, with and without its mark: the bytes
// after an edit and a save are exactly those of the edited text in that
// encoding, and the file reopens with the same kind, mark and text.
TEST_F(Documents, EditSaveAndReopenKeepEncodingAndMarkByteForByte)
{
    // One way of storing the file. Default is listed without a mark only, the other five kinds
    // both with and without one.
    struct Case
    {
        EncodingKind kind;
        bool bom;
    };
    const Case cases[] = {
        {encoding::Default, false}, {encoding::UTF8, false},    {encoding::UTF8, true},
        {encoding::UTF16LE, false}, {encoding::UTF16LE, true},  {encoding::UTF16BE, false},
        {encoding::UTF16BE, true},  {encoding::UTF32LE, false}, {encoding::UTF32LE, true},
        {encoding::UTF32BE, false}, {encoding::UTF32BE, true}};
    // The accented letter is what separates the kinds. In plain ASCII a Default file would be
    // detected as UTF-8, while here the letter becomes the lone byte E9, which is not valid UTF-8.
    // The many ASCII letters supply the zero bytes by which the unmarked 16 and 32 bit files are
    // recognised.
    const std::string original = "module caf\xC3\xA9;\nvoid main() {}\n";
    // The edit holds a non-ASCII letter too, so the added text goes through the conversion as
    // well. The space after \xBC ends the escape; without it the "be" of "ber" would be read as
    // further hex digits.
    const std::string added = "// \xC3\xBC ber\n";
    int n = 0;
    for (auto [kind, bom] : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << kind << " mark " << bom);
        // Each row gets a fresh path (0.d, 1.d and so on), so no file, open document or view state
        // of an earlier row can influence it.
        const std::string path = (root / std::to_string(n++)).string() + ".d";
        writeFile(path, original, kind, bom);
        ASSERT_TRUE(openFile(path, -1));
        EXPECT_EQ(doc(path)->getEncoding(), kind);
        EXPECT_EQ(doc(path)->getBOM(), bom);
        EXPECT_EQ(doc(path)->getText(), original);

        edit(path, added);
        EXPECT_TRUE(doc(path)->isModified());
        // The tab is found by the editor's position among the children of the container. Its
        // caption has to follow the document's title once the edit has marked it as modified.
        EXPECT_EQ(iup::GetAttributeId(mainDocumentTabs, "TABTITLE",
                                      iup::GetChildPos(mainDocumentTabs, sci(path))),
                  doc(path)->getTitle());
        ASSERT_TRUE(saveDocument(doc(path)));
        EXPECT_FALSE(doc(path)->isModified());

        // The reference is written by writeFile from the same kind and mark, so equality means
        // that the trip through the editor neither added nor lost anything. The exact bytes of
        // each kind are pinned by the Encodings tests.
        const std::string expected = (root / "expected").string();
        writeFile(expected, added + original, kind, bom);
        EXPECT_EQ(readBytes(path), readBytes(expected));

        // The close has to come before the next openFile: opening a path that is still open only
        // brings its document forward, and the file would not be read again.
        EXPECT_EQ(closeDocument(path), iup::DEFAULT);
        ASSERT_TRUE(openFile(path, -1));
        EXPECT_EQ(doc(path)->getText(), added + original);
        EXPECT_EQ(doc(path)->getEncoding(), kind);
        EXPECT_EQ(doc(path)->getBOM(), bom);
        closeDocument(path);
    }
}

// An empty file has nothing to detect an encoding from, and readFile then leaves the caller's kind
// as it was, so the preset of the opening code decides. With the code page kind a character that
// has no byte there would be saved as a question mark.
TEST_F(Documents, AnEmptyFileOpensAsUtf8SoTypedTextSurvives)
{
    const std::string path = file("empty.d", "");
    ASSERT_TRUE(openFile(path));
    EXPECT_EQ(doc(path)->getEncoding(), encoding::UTF8);
    edit(path, "\xE2\x82\xAC \xCE\xB1");
    ASSERT_TRUE(saveDocument(doc(path)));
    EXPECT_EQ(readBytes(path), "\xE2\x82\xAC \xCE\xB1");
}

// Every spelling of one path is one document; names that differ in case are
// two files here and two documents.
TEST_F(Documents, DocumentKeysKeepCaseAndJoinSpellings)
{
    // file() without a text writes "module m;\n", which is what the text check on this document
    // expects further down.
    const std::string path = file("src/a.d");
    const std::string upper = file("src/A.d", "module A;\n");
    ASSERT_TRUE(openFile(path));
    // Parent steps, doubled slashes and "." steps must all reduce to the key of the document
    // already open. A success with the count still at 1 shows that the document was found and not
    // opened a second time.
    for (std::string spelling : {root.string() + "/src/../src/a.d", root.string() + "//src//a.d",
                                 root.string() + "/./src/./a.d"}) {
        EXPECT_TRUE(openFile(spelling)) << spelling;
        EXPECT_EQ(openDocuments.size(), 1u) << spelling;
    }
    ASSERT_TRUE(openFile(upper));
    EXPECT_EQ(openDocuments.size(), 2u);
    EXPECT_EQ(doc(upper)->getText(), "module A;\n");
    EXPECT_EQ(doc(path)->getText(), "module m;\n");

    // The same through newDocument: a spelling of an open path is refused.
    Answers answers;
    // The folder src/x is not created here, so "x/.." has to be reduced without the folder being
    // there. The refusal shows one box and adds no document.
    EXPECT_FALSE(newDocument(root.string() + "/src/x/../a.d", encoding::UTF8, false, "", false));
    ASSERT_EQ(answers.count(iup::PopupKind::Message), 1);
    EXPECT_EQ(answers.shown[0].title, "Waring!!");
    EXPECT_EQ(openDocuments.size(), 2u);
}

TEST_F(Documents, OpeningAnOpenDocumentBringsItForwardAndMovesTheCaretOnlyForALine)
{
    const std::string a = file("a.d", "1\n2\n3\n4\n5\n");
    const std::string b = file("b.d");
    ASSERT_TRUE(openFile(a, 4));
    EXPECT_EQ(iup::GetAttribute(sci(a), "CARET"), "3,0");
    ASSERT_TRUE(openFile(b));
    EXPECT_EQ(getActiveDocument(), doc(b));
    // Both -1 and 0 mean that no line was asked for: the document comes forward and the caret
    // stays on the fourth line, where the first open put it.
    for (int line : {-1, 0}) {
        ASSERT_TRUE(openFile(a, line));
        EXPECT_EQ(getActiveDocument(), doc(a));
        EXPECT_EQ(iup::GetAttribute(sci(a), "CARET"), "3,0");
    }
    ASSERT_TRUE(openFile(a, 2));
    EXPECT_EQ(iup::GetAttribute(sci(a), "CARET"), "1,0");
}

TEST_F(Documents, MissingPathsAndFoldersOpenNothingAndLeaveTheEmptyPage)
{
    Answers answers;
    EXPECT_FALSE(openFile((root / "missing.d").string()));
    EXPECT_EQ(answers.shown.size(), 0u);
    fs::create_directories(root / "folder");
    // A missing path fails without a box. The folder does exist, so the attempt gets as far as
    // reading it, and that failure is the one message counted.
    EXPECT_FALSE(openFile((root / "folder").string()));
    EXPECT_EQ(answers.count(iup::PopupKind::Message), 1); // the reader's box
    EXPECT_TRUE(openDocuments.empty());
    EXPECT_EQ(iup::GetChildCount(mainDocumentTabs), 0);
    // Page 0 of the zbox is the empty page. Page 1 holds the documents, as the next test checks
    // after its first newDocument.
    EXPECT_EQ(iup::GetInt(documentZbox, "VALUEPOS"), 0);
}

TEST_F(Documents, NewDocumentsAreUntitledAndNeverEmptyAnExistingFile)
{
    // With the last argument false the document exists in the editor only and no file appears.
    // With true, as for fresh.d below, a missing file is created at once.
    ASSERT_TRUE(newDocument("NONAME#1.d", encoding::UTF8, false, "", false));
    CScintilla* untitled = doc("NONAME#1.d");
    ASSERT_NE(untitled, nullptr);
    EXPECT_EQ(untitled->getTitle(), "NONAME#1.d");
    EXPECT_EQ(iup::GetInt(documentZbox, "VALUEPOS"), 1);
    EXPECT_FALSE(fs::exists("NONAME#1.d"));

    const std::string kept = file("kept.d", "module kept;\n");
    // The path exists, so the file's own text is loaded in place of the empty text passed in, and
    // the file is not cut to zero length.
    ASSERT_TRUE(newDocument(kept, encoding::UTF8, false, "", true));
    EXPECT_EQ(readBytes(kept), "module kept;\n");
    EXPECT_EQ(doc(kept)->getText(), "module kept;\n");

    const std::string fresh = (root / "fresh.d").string();
    ASSERT_TRUE(newDocument(fresh, encoding::UTF8, false, "", true));
    EXPECT_TRUE(fs::exists(fresh));
    EXPECT_EQ(readBytes(fresh), "");
}

// Yes writes and closes, No closes without writing, Cancel keeps the
// document open, modified and with its text.
TEST_F(Documents, TheSaveQuestionsThreeAnswers)
{
    // One answer and its outcome. Buttons count from 1 in the order Yes, No, Cancel; fileAfter is
    // what the disk holds afterwards, and result is what closeDocument returns, IGNORE meaning
    // that the close did not happen.
    struct Case
    {
        int answer;
        std::string fileAfter;
        bool open;
        int result;
    };
    for (const Case& c :
         {Case{1, "x\nmodule m;\n", false, iup::DEFAULT},
          Case{2, "module m;\n", false, iup::DEFAULT}, Case{3, "module m;\n", true, iup::IGNORE}}) {
        SCOPED_TRACE(c.answer);
        // file() writes q.d anew in each round, so the No and Cancel rows start from "module m;\n"
        // again and not from the text that the Yes row saved.
        const std::string path = file("q.d");
        ASSERT_TRUE(openFile(path));
        edit(path, "x\n");
        Answers answers;
        answers.buttons = {c.answer};
        EXPECT_EQ(closeDocument(path), c.result);
        ASSERT_EQ(answers.shown.size(), 1u);
        EXPECT_EQ(answers.shown[0].title, caption("quest"));
        EXPECT_EQ(answers.shown[0].text, "\"" + path + "\"\n" + caption("bechange"));
        EXPECT_EQ(answers.shown[0].buttons, "YESNOCANCEL");
        // Button 3 is Cancel, so confirming the box without choosing keeps both the document and
        // its edit.
        EXPECT_EQ(answers.shown[0].buttonDefault, 3);
        EXPECT_EQ(readBytes(path), c.fileAfter);
        EXPECT_EQ(doc(path) != nullptr, c.open);
        if (c.open) {
            EXPECT_TRUE(doc(path)->isModified());
            EXPECT_EQ(doc(path)->getText(), "x\nmodule m;\n");
            // Only the Cancel row gets here with the document still open. Answering No drops it
            // without touching the file, so that nothing is left over for the clean document
            // below.
            answers.buttons = {2};
            closeDocument(path);
        }
    }
    // A clean document closes without a question.
    const std::string clean = file("clean.d");
    ASSERT_TRUE(openFile(clean));
    Answers none;
    EXPECT_EQ(closeDocument(clean), iup::DEFAULT);
    EXPECT_TRUE(none.shown.empty());
}

TEST_F(Documents, AFailedSaveKeepsTextAndMarkAndTheDocumentOpen)
{
    const std::string path = file("gone/a.d");
    ASSERT_TRUE(openFile(path));
    edit(path, "x\n");
    // The folder became a file: no write can succeed there, whoever runs.
    fs::remove_all(root / "gone");
    // With a plain file in the place of the folder, the system refuses gone/a.d with "Not a
    // directory", the text looked for in the box. Taking away write permission would not stop a
    // run as root.
    writeBytes(root / "gone", "not a folder");

    Answers answers;
    EXPECT_FALSE(saveDocument(doc(path)));
    ASSERT_EQ(answers.shown.size(), 1u);
    EXPECT_EQ(answers.shown[0].title, "Scintilla.saveFile");
    EXPECT_NE(answers.shown[0].text.find("Not a directory"), std::string::npos)
        << answers.shown[0].text;
    EXPECT_TRUE(doc(path)->isModified());
    EXPECT_EQ(readBytes(root / "gone"), "not a folder");

    // Yes to the question, the save fails: the document stays.
    answers.buttons = {1};
    // A failed save counts like Cancel: closing now would lose the only copy of the edit, so the
    // result is IGNORE and the text stays.
    EXPECT_EQ(closeDocument(path), iup::IGNORE);
    ASSERT_NE(doc(path), nullptr);
    EXPECT_EQ(doc(path)->getText(), "x\nmodule m;\n");
    answers.buttons = {1};
    EXPECT_EQ(closeAllDocuments(mainDocumentTabs), iup::IGNORE);
    EXPECT_NE(doc(path), nullptr);

    // Save As where nothing can be written makes no tab.
    answers.files = {{(root / "gone/b.d").string(), 3}};
    // The write has to fail before anything is changed in the window: the same single document and
    // tab remain, and the document is still marked as modified.
    EXPECT_FALSE(saveDocumentAs(doc(path), true, true, 0));
    EXPECT_EQ(openDocuments.size(), 1u);
    EXPECT_EQ(iup::GetChildCount(mainDocumentTabs), 1);
    EXPECT_TRUE(doc(path)->isModified());
}

TEST_F(Documents, SaveAsNamesByTheFilterAndAsksBeforeAnAddedExtensionOverwrites)
{
    // What is typed in the dialog, the filter chosen and the file name that results. Filter 1 adds
    // ".d", filter 2 adds ".di" and filter 3 leaves the name alone. Only the filter's own
    // extension counts as already there, so "util.di" under filter 1 becomes "util.di.d" while
    // "mod.d" stays as it is.
    struct Case
    {
        const char* typed;
        int filter;
        const char* written;
    };
    for (const Case& c :
         {Case{"util", 1, "util.d"}, Case{"util.di", 1, "util.di.d"}, Case{"lib", 2, "lib.di"},
          Case{"notes", 3, "notes"}, Case{"mod.d", 1, "mod.d"}}) {
        SCOPED_TRACE(c.typed);
        const std::string path = file("src.d", "module s;\n");
        ASSERT_TRUE(openFile(path));
        Answers answers;
        answers.files = {{(root / c.typed).string(), c.filter}};
        ASSERT_TRUE(saveDocumentAs(doc(path), true, true, 0));
        const std::string written = (root / c.written).string();
        EXPECT_EQ(readBytes(written), "module s;\n");
        ASSERT_NE(doc(written), nullptr);
        // Save As moves the document to the new name. Its old key must be gone, or one document
        // would be reachable under two paths.
        EXPECT_EQ(doc(path), nullptr);
        // The five rows write five different names and none of them exists beforehand, so no
        // overwrite question may appear.
        EXPECT_EQ(answers.count(iup::PopupKind::Message), 0);
        closeDocument(written);
    }

    // "util.d" exists: the dialog confirmed "util" only, so the IDE asks.
    const std::string existing = file("util.d", "old\n");
    const std::string path = file("src.d", "module s;\n");
    ASSERT_TRUE(openFile(path));
    {
        Answers answers;
        answers.files = {{(root / "util").string(), 1}};
        // No makes the whole Save As fail. The document stays open as src.d, and the next block
        // uses it without opening it again.
        answers.buttons = {2};
        EXPECT_FALSE(saveDocumentAs(doc(path), true, true, 0));
        EXPECT_EQ(answers.count(iup::PopupKind::Message), 1);
        EXPECT_EQ(readBytes(existing), "old\n");
        EXPECT_NE(doc(path), nullptr);
    }
    {
        Answers answers;
        answers.files = {{(root / "util").string(), 1}};
        answers.buttons = {1};
        EXPECT_TRUE(saveDocumentAs(doc(path), true, true, 0));
        EXPECT_EQ(readBytes(existing), "module s;\n");
    }
}

TEST_F(Documents, SaveAsOntoAnotherOpenDocumentSavesInPlace)
{
    const std::string a = file("a.d", "a\n");
    const std::string b = file("b.d", "b\n");
    ASSERT_TRUE(openFile(a));
    ASSERT_TRUE(openFile(b));
    edit(b, "x");
    Answers answers;
    answers.files = {{a, 3}};
    // a.d is open, so taking its name would give two documents one key. The edited b is written to
    // its own file instead: "x" goes in front of "b\n" and a.d keeps its bytes.
    EXPECT_TRUE(saveDocumentAs(doc(b), true, true, 1));
    EXPECT_EQ(readBytes(a), "a\n");
    EXPECT_EQ(readBytes(b), "xb\n");
    EXPECT_EQ(openDocuments.size(), 2u);
}

TEST_F(Documents, SavingAnUntitledDocumentReplacesItsTabInPlace)
{
    const std::string a = file("a.d");
    ASSERT_TRUE(openFile(a));
    ASSERT_TRUE(newDocument("NONAME#1.d", encoding::UTF8, true, "", false));
    const std::string c = file("c.d");
    ASSERT_TRUE(openFile(c));
    // Opening c.d brought that tab forward. Position 1, counted from 0, is the untitled one, which
    // must be current here because its replacement is expected to be the active document at the
    // end.
    iup::SetInt(mainDocumentTabs, "VALUEPOS", 1);
    edit("NONAME#1.d", "void f() {}\n");
    EXPECT_EQ(titles(mainDocumentTabs), (std::vector<std::string>{"a.d", "*NONAME#1.d", "c.d"}));

    Answers answers;
    const std::string named = (root / "named").string();
    answers.files = {{named, 1}};
    // An untitled name has no file behind it, so a plain save goes through the file dialog. Filter
    // 1 turns "named" into "named.d", and the mark requested in newDocument shows up as EF BB BF
    // at the start of the file.
    ASSERT_TRUE(saveDocument(doc("NONAME#1.d")));
    EXPECT_EQ(titles(mainDocumentTabs), (std::vector<std::string>{"a.d", "named.d", "c.d"}));
    EXPECT_EQ(readBytes(named + ".d"), "\xEF\xBB\xBFvoid f() {}\n");
    EXPECT_EQ(getActiveDocument(), doc(named + ".d"));
    EXPECT_FALSE(doc(named + ".d")->isModified());
    EXPECT_EQ(doc("NONAME#1.d"), nullptr);
}

// Yes, No, then Cancel: the first is written, nothing closes.
TEST_F(Documents, CloseAllAsksEachModifiedDocumentAndCancelClosesNothing)
{
    std::vector<std::string> paths;
    for (const char* name : {"a.d", "b.d", "c.d", "d.d"}) {
        paths.push_back(file(name, "0\n"));
        ASSERT_TRUE(openFile(paths.back()));
    }
    // d.d stays unmodified, so closing asks three questions for four documents, one for each
    // prepared answer.
    for (int i = 0; i < 3; ++i)
        edit(paths[i], "1");
    Answers answers;
    answers.buttons = {1, 2, 3};
    // Closing starts only when all the questions are answered. By the time of the Cancel a.d is
    // already saved as "10\n" and b.d has been given up, yet both are still open.
    EXPECT_EQ(closeAllDocuments(nullptr), iup::IGNORE);
    EXPECT_EQ(answers.count(iup::PopupKind::Message), 3);
    EXPECT_EQ(readBytes(paths[0]), "10\n");
    EXPECT_EQ(readBytes(paths[1]), "0\n");
    EXPECT_EQ(openDocuments.size(), 4u);

    // An untitled document whose file dialog is cancelled stays; the rest go.
    ASSERT_TRUE(newDocument("NONAME#2.d", encoding::UTF8, false, "", false));
    edit("NONAME#2.d", "x");
    // a.d was saved in the first round and is no longer asked about. b.d and c.d are still
    // modified and get No; the untitled document gets Yes, and its file dialog has no answer
    // prepared.
    answers.buttons = {2, 2, 1};
    // A cancelled file dialog does not stop the walk as a Cancel in the question does: the result
    // is DEFAULT and only that one document is kept.
    EXPECT_EQ(closeAllDocuments(nullptr), iup::DEFAULT);
    ASSERT_EQ(openDocuments.size(), 1u);
    EXPECT_NE(doc("NONAME#2.d"), nullptr);
    EXPECT_EQ(iup::GetChildCount(mainDocumentTabs), 1);
}

// A Save As inside the walk that lands on another open document's name goes
// on through the snapshot.
TEST_F(Documents, CloseAllSurvivesASaveAsInsideTheWalk)
{
    const std::string a = file("a.d", "a\n");
    ASSERT_TRUE(openFile(a));
    ASSERT_TRUE(newDocument("NONAME#1.d", encoding::UTF8, false, "", false));
    edit("NONAME#1.d", "n\n");
    Answers answers;
    answers.button = 1;
    // The dialog first returns a.d, which is open, so the save falls back to the document's own
    // name. That name is untitled and needs a file again, which is where the second answer, new.d,
    // is used.
    answers.files = {{a, 3}, {(root / "new.d").string(), 3}};
    EXPECT_EQ(closeAllDocuments(mainDocumentTabs), iup::DEFAULT);
    EXPECT_EQ(readBytes(root / "new.d"), "n\n");
    EXPECT_EQ(readBytes(a), "a\n");
    // The document made under the new name inside the walk was not asked
    // about, so it stays; the others close.
    ASSERT_EQ(openDocuments.size(), 1u);
    EXPECT_NE(doc((root / "new.d").string()), nullptr);
}

TEST_F(Documents, CloseOthersKeepsTheOtherContainer)
{
    std::vector<std::string> paths;
    for (const char* name : {"a.d", "b.d", "c.d"}) {
        paths.push_back(file(name));
        ASSERT_TRUE(openFile(paths.back()));
    }
    // The callback is handed no widget, so it has to work on the current tab. c.d is therefore
    // made current before it is moved to the right container.
    iup::SetAttributeHandle(mainDocumentTabs, "VALUE_HANDLE", sci(paths[2]));
    moveToRightTabs_cb(nullptr);
    ASSERT_EQ(iup::GetChildCount(subDocumentTabs), 1);
    // d.d has to land in the main container beside a.d and b.d. It then closes as one of the
    // others, while c.d in the right container stays.
    setActiveTabPane(mainDocumentTabs);
    const std::string d = file("d.d");
    ASSERT_TRUE(openFile(d));
    EXPECT_EQ(closeOtherDocuments(paths[0]), iup::DEFAULT);
    EXPECT_NE(doc(paths[0]), nullptr);
    EXPECT_EQ(doc(paths[1]), nullptr);
    EXPECT_NE(doc(paths[2]), nullptr);
    EXPECT_EQ(doc(d), nullptr);
}

// The view state of a real druntime module: contracted folds and the caret
// go into documentViewStates at the close and come back at the next open.
TEST_F(Documents, ViewStateOfARealModuleIsKeptAndRestored)
{
    const fs::path source = "/usr/lib/ldc/x86_64-linux-gnu/include/d/core/time.d";
    if (!fs::exists(source)) GTEST_SKIP() << "druntime sources are not installed";
    const std::string path = (root / "time.d").string();
    // Works on a copy, so the installed source is only read.
    fs::copy_file(source, path);
    settings.SaveDocStatus = "ON";

    ASSERT_TRUE(openFile(path));
    iup::Ihandle* ed = sci(path);
    // Fold levels come from the lexer. Running it over the whole text (0 to -1) makes them
    // available for lines that have not been displayed yet.
    send(ed, Sci::SCI_COLOURISE, 0, -1);
    std::vector<int> headers;
    const int lines = static_cast<int>(send(ed, Sci::SCI_GETLINECOUNT));
    for (int line = 20; line < lines && headers.size() < 2; ++line)
        if ((send(ed, Sci::SCI_GETFOLDLEVEL, line) & Sci::SC_FOLDLEVELHEADERFLAG) &&
            send(ed, Sci::SCI_GETLASTCHILD, line, -1) > line + 2 &&
            (headers.empty() || line > send(ed, Sci::SCI_GETLASTCHILD, headers.back(), -1)))
            headers.push_back(line);
    ASSERT_EQ(headers.size(), 2u);
    for (int h : headers)
        iup::SetInt(ed, "FOLDTOGGLE", h);
    // The caret goes to the line after the second fold, so it does not sit in a hidden line when
    // the folds are contracted.
    const int after = static_cast<int>(send(ed, Sci::SCI_GETLASTCHILD, headers[1], -1)) + 1;
    const int caret = static_cast<int>(send(ed, Sci::SCI_POSITIONFROMLINE, after) + 3);
    iup::SetInt(ed, "CARETPOS", caret);
    ASSERT_EQ(closeDocument(path), iup::DEFAULT);

    const auto& state = documentViewStates[documentStateKey(path)];
    // The record is the caret position followed by the header lines of the contracted folds from
    // top to bottom. Had nothing been recorded, operator[] would give an empty vector and the
    // comparison would fail.
    EXPECT_EQ(state, (std::vector<int32_t>{caret, headers[0], headers[1]}));

    for (int line : {-1, 12}) {
        SCOPED_TRACE(line);
        ASSERT_TRUE(openFile(path, line));
        ed = sci(path);
        for (int h : headers)
            EXPECT_FALSE(send(ed, Sci::SCI_GETFOLDEXPANDED, h)) << h;
        const long expected = line < 0 ? caret : send(ed, Sci::SCI_POSITIONFROMLINE, line - 1);
        EXPECT_EQ(send(ed, Sci::SCI_GETCURRENTPOS), expected);
        // Closing again without changes records the same state.
        ASSERT_EQ(closeDocument(path), iup::DEFAULT);
        EXPECT_EQ(documentViewStates[documentStateKey(path)].size(), 3u);
    }

    // SaveDocStatus OFF records nothing and keeps the older record.
    settings.SaveDocStatus = "OFF";
    // A planted record that the document could not produce by itself, so that a write at the close
    // would show.
    documentViewStates[documentStateKey(path)] = {7, 1};
    ASSERT_TRUE(openFile(path));
    ASSERT_EQ(closeDocument(path), iup::DEFAULT);
    EXPECT_EQ(documentViewStates[documentStateKey(path)], (std::vector<int32_t>{7, 1}));
}

// Typing in the editor, closing the IDE with Yes to the save question, and
// starting again: the edit is in the file, and the document is remembered.
TEST_F(Documents, TypedTextReachesTheFileThroughTheExit)
{
    const std::string path = file("typed.d", "void main() {}\n");
    fs::create_directories(root / "program/settings");
    const std::string oldProgramDir = programDir;
    // Leaving the IDE writes settings/editorSettings.ini below programDir. Pointing that into the
    // temporary folder keeps the run away from the real settings.
    programDir = (root / "program").string();
    settings.LoadPrevDoc = "ON";
    ASSERT_TRUE(openFile(path));
    QWidget* editor = iup::scintillaWidget(sci(path));
    editor->setFocus();
    // Real key events are sent to the widget, and the caret of a newly opened file is at the
    // start, so the text ends up in front of "void main".
    QTest::keyClicks(editor, "int x;");
    // Lets the toolkit work off its pending events before the modified flag is checked.
    iup::Flush();
    ASSERT_TRUE(doc(path)->isModified());

    Answers answers;
    answers.buttons = {1, 1}; // sure to exit; save the document
    // The callback is called directly and its CLOSE only returned to the test, so the window lives
    // on and can open the file again below.
    EXPECT_EQ(mainDialog_CLOSE_CB(mainDialog), iup::CLOSE);
    // Put back before the next ASSERT, which would leave the function on failure and hand the
    // temporary path on to later tests.
    programDir = oldProgramDir;
    ASSERT_EQ(answers.count(iup::PopupKind::Message), 2);
    EXPECT_EQ(answers.shown[1].text, "\"" + path + "\"\n" + caption("bechange"));
    EXPECT_EQ(readBytes(path), "int x;void main() {}\n");
    EXPECT_TRUE(openDocuments.empty());
    EXPECT_NE(readBytes(root / "program/settings/editorSettings.ini").find(path),
              std::string::npos);

    ASSERT_TRUE(openFile(path));
    EXPECT_EQ(doc(path)->getText(), "int x;void main() {}\n");
}

} // namespace
