/*
 * Drives the jump history through the window's real commands, editors and tool bar, on two files
 * of thirty lines. The fixture puts a fresh cache into the global navigationCache before each
 * test, and jump() records a target before opening it. The tests then compare the recorded units,
 * the position among them, the caret's place and the states of the two buttons. The cache's own
 * back() and forward() only move the position, while navigateBack(), navigateForward() and the
 * tool bar commands also open the place.
 */
#include "navcache.h"

#include "actionManager.h"
#include "documents_fixture.h"
#include "layouts/commandChannel.h"
#include "layouts/toolbar.h"
#include "toolkit/scintillaCodes.h"

namespace {

using Unit = CNavCache::CacheUnit;

class NavCache : public docs::Window
{
protected:
    void SetUp() override
    {
        docs::Window::SetUp();
        std::string lines;
        for (int i = 1; i <= 30; ++i)
            lines += "int v" + std::to_string(i) + ";\n";
        a = file("a.d", lines);
        b = file("b.d", lines);
        navigationCache = std::make_unique<CNavCache>();
    }
    void TearDown() override
    {
        // Reverse order of SetUp: the cache goes first, while the base fixture's window still
        // stands.
        navigationCache.reset();
        docs::Window::TearDown();
    }

    // Where the user stands: the active document and its caret line.
    static Unit here()
    {
        CScintilla* d = getActiveDocument();
        if (!d) return {};
        iup::Ihandle* s = d->getIupScintilla();
        // Scintilla counts lines from 0 and the history from 1, hence the added 1; caretTo()
        // subtracts it again.
        return {d->getFullPath(), static_cast<int>(send(s, Sci::SCI_LINEFROMPOSITION,
                                                        send(s, Sci::SCI_GETCURRENTPOS))) +
                                      1};
    }
    static void caretTo(int line)
    {
        iup::Ihandle* s = getActiveDocument()->getIupScintilla();
        send(s, Sci::SCI_GOTOLINE, static_cast<std::uintptr_t>(line - 1));
    }
    // A jump as go to line makes it: record, then open.
    static void jump(const std::string& path, int line)
    {
        // add() also records the place the caret is leaving, so it has to run before openFile()
        // moves the caret. A failed ASSERT here leaves only this helper, not the calling test.
        ASSERT_TRUE(navigationCache->add(path, line));
        ASSERT_TRUE(openFile(path, line));
    }
    static std::string buttons()
    {
        // The result reads Back first, then Forward: "YES/NO" means that only Back can be pressed.
        auto st = [](const char* n) { return iup::GetAttribute(iup::GetHandle(n), "ACTIVE"); };
        return st("toolbar_BackNav") + "/" + st("toolbar_ForwardNav");
    }
    static void command(const char* name) { runWindowCommand(name, nullptr); }

    std::string a, b;
};

TEST_F(NavCache, FirstJumpThenBackAndForwardThroughTheToolBarCommands)
{
    EXPECT_EQ(buttons(), "NO/NO");
    ASSERT_TRUE(openFile(a, 5));
    jump(b, 10);
    // One add gave two units, the place left and the target, because a.d 5 had not been recorded
    // before.
    EXPECT_EQ(navigationCache->entries(), (std::vector<Unit>{{a, 5}, {b, 10}}));
    EXPECT_EQ(buttons(), "YES/NO");

    command("CNavCache.back"); // stands on b.d 10, so that one is skipped
    EXPECT_EQ(here(), (Unit{a, 5}));
    EXPECT_EQ(buttons(), "NO/YES");

    command("CNavCache.forward");
    EXPECT_EQ(here(), (Unit{b, 10}));
    EXPECT_EQ(buttons(), "YES/NO");
    EXPECT_TRUE(navigationCache->forward().empty()) << "nothing lies ahead";

    command("CNavCache.clear");
    EXPECT_TRUE(navigationCache->entries().empty());
    EXPECT_EQ(navigationCache->position(), 0);
    EXPECT_EQ(buttons(), "NO/NO");
    EXPECT_TRUE(navigationCache->back().empty());
}

TEST_F(NavCache, RecordsNoDuplicatesOfThePlaceLastRecorded)
{
    // After the first jump the caret stands on b.d 10, which is also the last unit, so the second
    // jump adds one unit instead of two.
    ASSERT_TRUE(openFile(a, 5));
    jump(b, 10);
    jump(a, 20); // started where the last jump led: only the target is new
    EXPECT_EQ(navigationCache->entries(), (std::vector<Unit>{{a, 5}, {b, 10}, {a, 20}}));

    EXPECT_FALSE(navigationCache->addCurrent()) << "a.d 20 is recorded already";
    caretTo(22);
    EXPECT_TRUE(navigationCache->addCurrent());
    EXPECT_FALSE(navigationCache->addCurrent());
    EXPECT_EQ(navigationCache->entries().back(), (Unit{a, 22}));
    EXPECT_EQ(navigationCache->entries().size(), 4u);
}

TEST_F(NavCache, BackFromAMovedCaretFirstReturnsTheJumpTarget)
{
    ASSERT_TRUE(openFile(a, 5));
    jump(b, 10);
    caretTo(12); // caret moves are not recorded
    navigateBack();
    EXPECT_EQ(here(), (Unit{b, 10}));
    navigateBack();
    EXPECT_EQ(here(), (Unit{a, 5}));
    EXPECT_EQ(buttons(), "NO/YES");
    navigateBack(); // on slot 0 Back returns that same place
    EXPECT_EQ(here(), (Unit{a, 5}));
}

TEST_F(NavCache, RecordingAfterBackDropsEverythingAhead)
{
    ASSERT_TRUE(openFile(a, 1));
    for (int i = 1; i <= 5; ++i) // a.d 1, b.d i, ... : ten units
        ASSERT_TRUE(navigationCache->add(b, i));
    ASSERT_EQ(navigationCache->entries().size(), 10u);
    // back() opens nothing, so the caret stays on a.d 1. From position 10 the calls return slots
    // 9, 7, 5 and 3, that is b.d 5, 4, 3 and 2. The add then keeps slots 0 to 3 and writes a.d 1
    // and x.d 3 behind them.
    for (int i = 0; i < 4; ++i)
        navigationCache->back();
    const std::string x = file("x.d");
    ASSERT_TRUE(navigationCache->add(x, 3));

    // Back skipped the a.d 1 units the caret stands on, so x follows b.d 2.
    EXPECT_EQ(navigationCache->entries(),
              (std::vector<Unit>{{a, 1}, {b, 1}, {a, 1}, {b, 2}, {a, 1}, {x, 3}}));
    EXPECT_TRUE(navigationCache->forward().empty()) << "old units ahead must be gone";
    EXPECT_EQ(buttons(), "YES/NO");
}

TEST_F(NavCache, TargetsThatAreNeitherOpenNorOnDisk)
{
    ASSERT_TRUE(openFile(a, 5));
    jump(b, 10);
    // Going back first leaves a unit ahead, so a refused add that still cut off the units ahead
    // would show in the comparison.
    navigationCache->back();
    const auto before = navigationCache->entries();
    const int pos = navigationCache->position();
    const std::string state = buttons();
    EXPECT_FALSE(navigationCache->add((root / "gone.d").string(), 3));
    EXPECT_EQ(navigationCache->entries(), before);
    EXPECT_EQ(navigationCache->position(), pos);
    EXPECT_EQ(buttons(), state);

    // An open document counts even when its file has gone.
    const std::string c = file("c.d");
    ASSERT_TRUE(openFile(c, 1));
    std::filesystem::remove(c);
    EXPECT_TRUE(navigationCache->add(c, 1));
}

TEST_F(NavCache, AFileThatVanishedOpensNothingButTheHistoryMoves)
{
    const std::string c = file("c.d", "int x;\nint y;\n");
    ASSERT_TRUE(openFile(c, 2));
    jump(b, 10);
    ASSERT_EQ(closeDocument(c), iup::DEFAULT);
    ASSERT_EQ(docs::Window::doc(c), nullptr);
    std::filesystem::remove(c);

    // The caret is on b.d 10, so slot 1 is skipped and slot 0, c.d 2, is the target. It can't be
    // opened, yet the position stays at 0 and Forward can lead back to slot 1.
    navigateBack();
    EXPECT_EQ(here(), (Unit{b, 10})) << "nothing opened";
    EXPECT_EQ(navigationCache->position(), 0);
    EXPECT_EQ(buttons(), "NO/YES");
    navigateForward();
    EXPECT_EQ(navigationCache->position(), 1);
}

TEST_F(NavCache, WithoutADocumentOnlyTheTargetIsRecordedAndBackStaysInactive)
{
    ASSERT_EQ(getActiveDocument(), nullptr);
    EXPECT_FALSE(navigationCache->addCurrent());
    // No caret means no place to leave from, so a single unit is stored and Back has nowhere to
    // lead.
    EXPECT_TRUE(navigationCache->add(b, 3));
    EXPECT_EQ(navigationCache->entries(), (std::vector<Unit>{{b, 3}}));
    EXPECT_EQ(buttons(), "NO/NO");
}

TEST_F(NavCache, AFullTableKeepsTheNewestUnitsAtItsFront)
{
    // Without a document every add records one unit.
    for (int i = 1; i <= 1999; ++i)
        ASSERT_TRUE(navigationCache->add(b, i));
    // The next add drops the 1000 oldest units: 999 remain, b.d 1001 to 1999, and b.d 2000 becomes
    // the thousandth.
    ASSERT_EQ(navigationCache->position(), 1999);
    ASSERT_TRUE(navigationCache->add(b, 2000));
    auto e = navigationCache->entries();
    ASSERT_EQ(e.size(), 1000u);
    EXPECT_EQ(e.front(), (Unit{b, 1001}));
    EXPECT_EQ(e[998], (Unit{b, 1999}));
    EXPECT_EQ(e[999], (Unit{b, 2000}));
    EXPECT_EQ(navigationCache->position(), 1000);
}

TEST_F(NavCache, TwoUnitsIntoTheLastTwoSlotsStayInsideTheTable)
{
    ASSERT_TRUE(openFile(a, 1));
    for (int i = 1; i <= 1000; ++i) // a.d 1 and b.d i each time
        ASSERT_TRUE(navigationCache->add(b, i));
    // The last add began at position 1998 and filled slots 1998 and 1999, so the position is now
    // one past the last slot used.
    ASSERT_EQ(navigationCache->position(), 2000);
    EXPECT_TRUE(navigationCache->forward().empty());
    EXPECT_EQ(navigationCache->back(), (Unit{b, 1000}));
    EXPECT_EQ(navigationCache->position(), 1999);

    // Back left the position on slot 1999, whose unit is kept. Dropping the 1000 oldest of 2000
    // leaves 1000, and the caret's a.d 1 and the new target make 1002.
    ASSERT_TRUE(navigationCache->add(b, 1001));
    auto e = navigationCache->entries();
    ASSERT_EQ(e.size(), 1002u);
    EXPECT_EQ(e[999], (Unit{b, 1000}));
    EXPECT_EQ(e[1000], (Unit{a, 1}));
    EXPECT_EQ(e[1001], (Unit{b, 1001}));
    EXPECT_EQ(navigationCache->position(), 1002);

    // Standing at 2000 after a fresh fill, a recording compacts first.
    navigationCache->clear();
    for (int i = 1; i <= 1000; ++i)
        ASSERT_TRUE(navigationCache->add(b, i));
    // The caret is still on a.d 1 and the last unit is b.d 1000, so this is no duplicate: 1000
    // kept units plus one give position 1001.
    ASSERT_TRUE(navigationCache->addCurrent());
    EXPECT_EQ(navigationCache->position(), 1001);
    EXPECT_EQ(navigationCache->entries().back(), (Unit{a, 1}));
}

} // namespace
