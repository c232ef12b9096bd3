/*
 * Checks the built-in tables of captions, colours, shortcuts, fonts and setting keys, the start
 * values in `settings`, and what a second thread sees of them. Captions and keyword lists are
 * shared by the whole process, so the tests that change them end with initGlobalDefaults();
 * `settings` has a separate instance in each thread. Expected values are literals, so a change to
 * a built-in table has to be repeated here.
 */
#include "global.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <thread>

namespace {

// Extraction with >> skips blanks, so doubled or trailing blanks add nothing and an empty string
// gives 0, as expected for keyword lists 4 and 5.
int countWords(const std::string& s)
{
    std::istringstream in(s);
    std::string w;
    int n = 0;
    while (in >> w)
        ++n;
    return n;
}

TEST(BuiltinDefaults, TablesHaveTheStatedSizes)
{
    EXPECT_EQ(builtinCaptions().size(), 428u);
    EXPECT_EQ(colorKeys().size(), 65u);
    EXPECT_EQ(shortKeyDefs().size(), 45u);
    EXPECT_EQ(fontDefs().size(), 12u);
    EXPECT_EQ(settingKeys("[toggle]").size(), 34u);
    EXPECT_EQ(settingKeys("[size]").size(), 11u);
    EXPECT_EQ(settingKeys("[buildtools]").size(), 17u);
    EXPECT_EQ(settingKeys("[parser]").size(), 22u);
    EXPECT_EQ(settingKeys("[opacity]").size(), 6u);
    EXPECT_EQ(settingKeys("[manual]").size(), 1u);

    // The set drops repeats, so it reaches the table's size only when no key occurs twice.
    std::set<std::string> keys;
    int sceb = 0, dotted = 0;
    for (const auto& c : builtinCaptions()) {
        keys.insert(c.key);
        sceb += std::string_view(c.key).starts_with("SCE_B_");
        dotted += c.key[0] == '.';
    }
    EXPECT_EQ(keys.size(), 428u) << "caption keys must be unique";
    EXPECT_EQ(sceb, 7);
    EXPECT_EQ(dotted, 2);

    auto kw = keywordLists();
    const int words[6] = {29, 30, 30, 23, 0, 0};
    // Lengths are checked besides word counts, because a misspelt word or a changed separator can
    // leave the count as it was.
    const size_t chars[6] = {182, 197, 200, 205, 0, 0};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(countWords((*kw)[i]), words[i]) << i;
        EXPECT_EQ((*kw)[i].size(), chars[i]) << i;
    }
}

TEST(BuiltinDefaults, StartValues)
{
    resetSettings();
    const Settings& s = settings;
    EXPECT_EQ(s.shortKeyList[19].title, "Forkward Navigation");
    EXPECT_EQ(s.shortKeyList[21].name, "defintion");
    // A shortcut is one number, the modifier flags or-ed with the key code, so one comparison
    // covers both.
    EXPECT_EQ(s.shortKeyList[21].keyValue, kShortcutAlt | 0x47);
    EXPECT_EQ(s.shortKeyList[5].keyValue, kShortcutCtrl | kShortcutShift | 9);
    EXPECT_EQ(s.shortKeyList[44].keyValue, kShortcutCtrl | kShortcutShift | 0xFFC9);
    for (int i : {6, 7, 8})
        EXPECT_EQ(s.shortKeyList[i].keyValue, 0);
    for (const auto& f : s.fontList)
        EXPECT_EQ(f.fontText, "Courier New,10");
    EXPECT_EQ(s.fontList[4].name, "caption_prj");
    // Without an entry, caption("filelist") would hand back the key itself.
    EXPECT_FALSE(hasCaption("filelist"));
    EXPECT_EQ(s.colorSettings.fold, "238 238 238");
    EXPECT_EQ(s.colorSettings.searchIndicatorAlpha, "128");
    EXPECT_EQ(s.noCustomOptionTitle, "None Custom Compile Option");
    EXPECT_EQ(s.indicatorStyle, 16);
    EXPECT_EQ(s.BarSize, "2");
    EXPECT_EQ(s.autocompletedlg, "220");
    EXPECT_EQ(s.autocmaxheight, 12);
    EXPECT_EQ(s.customTools[3].toggle, "OFF");
    EXPECT_EQ(caption("sc_forwardnav"), "Forward Navigation");
    EXPECT_EQ(caption("alphatip"), "Set 255 To Use Fore/BackColor\nSet 0 To Keep ForeColor");
    EXPECT_EQ(caption("filelost"), "isn't existed!");
}

TEST(BuiltinDefaults, ResetColoursDifferInSevenValues)
{
    // A default-constructed ColorSettings and resetColorSettings() are two separate sets of
    // defaults. The member pointers in colorKeys() let the loop compare them field by field; fold,
    // for one, goes from 238 238 238 to 241 243 243.
    ColorSettings start, reset = resetColorSettings();
    int differ = 0;
    for (const auto& c : colorKeys())
        differ += start.*c.member != reset.*c.member;
    EXPECT_EQ(differ, 7);
    EXPECT_EQ(reset.fold, "241 243 243");
    EXPECT_EQ(reset.autoCompleteHLTBack, "0 0 200");
}

TEST(Captions, UnknownKeyGivesTheKeyAndIsNotAdded)
{
    initGlobalDefaults();
    EXPECT_EQ(caption("no_such_caption"), "no_such_caption");
    // setCaption() only replaces the text of a known key; for an unknown one it returns false and
    // the table stays as it was.
    EXPECT_FALSE(setCaption("no_such_caption", "x"));
    EXPECT_FALSE(hasCaption("no_such_caption"));
    EXPECT_TRUE(setCaption("open", "Offnen"));
    EXPECT_EQ(caption("open"), "Offnen");
    initGlobalDefaults();
    EXPECT_EQ(caption("open"), "Open");
}

// A new thread starts from the built-in per-thread values but sees the
// process-wide tables as the GUI thread left them.
TEST(BuiltinDefaults, NewThreadSeesBuiltinSettingsAndSharedTables)
{
    initGlobalDefaults();
    resetSettings();
    settings.colorSettings.fold = "1 2 3";
    settings.shortKeyList[0].keyValue = 0;
    settings.fontList[1].fontText = "Mono,12";
    settings.compilerpath = "/opt/ldc2";
    setKeywordList(2, "replaced words");
    setCaption("open", "Offnen");
    // Taken after the changes above, because the block has to carry this thread's compilerpath to
    // the other thread.
    ThreadSettingsBlock block = takeThreadSettingsBlock();

    std::string fold, font, kw2, open, compilerBefore, compilerAfter;
    // Starts at -1, which is neither the built-in shortcut nor the 0 set above, so the check shows
    // that the thread really wrote it.
    int32_t save = -1;
    // Inside the lambda `settings` means the new thread's own instance. The values are copied to
    // locals and compared after join(), when the thread has finished writing them.
    std::thread([&] {
        fold = settings.colorSettings.fold;
        font = settings.fontList[1].fontText;
        save = settings.shortKeyList[0].keyValue;
        kw2 = (*keywordLists())[2];
        open = caption("open");
        compilerBefore = settings.compilerpath;
        // compilerpath is read on both sides of this call: empty before it, "/opt/ldc2" after it.
        installThreadSettingsBlock(block);
        compilerAfter = settings.compilerpath;
    }).join();
    EXPECT_EQ(fold, "238 238 238");
    EXPECT_EQ(font, "Courier New,10");
    EXPECT_EQ(save, kShortcutCtrl | 'S');
    EXPECT_EQ(kw2, "replaced words");
    EXPECT_EQ(open, "Offnen");
    EXPECT_EQ(compilerBefore, "");
    EXPECT_EQ(compilerAfter, "/opt/ldc2");
    initGlobalDefaults();
    resetSettings();
}

// Run under ThreadSanitizer as well: completion workers read the keyword
// lists while the GUI thread replaces them.
TEST(KeywordLists, ConcurrentReadersSeeWholeSnapshots)
{
    initGlobalDefaults();
    // Replaces the built-in list 2 before a reader starts; its 30 separate words would count as a
    // mix of letters.
    setKeywordList(2, "a");
    std::atomic<bool> stop{false};
    std::atomic<long> reads{0};
    std::vector<std::thread> readers;
    std::atomic<bool> torn{false};
    for (int t = 0; t < 3; ++t)
        readers.emplace_back([&] {
            while (!stop.load()) {
                // One snapshot serves the whole check; a second call to keywordLists() could
                // return a newer list halfway through.
                auto snap = keywordLists();
                // every published list 2 is "a" or "b" repeated, never a mix
                const std::string& s = (*snap)[2];
                // The empty test comes first because s[0] is no letter to compare with then.
                // "bbba" would be reported at position 3.
                if (s.empty() || s.find_first_not_of(s[0]) != std::string::npos) torn = true;
                ++reads;
            }
        });
    // On a loaded machine the readers may not have run yet: start writing
    // only once they are reading, or nothing is tested.
    while (reads.load() == 0)
        std::this_thread::yield();
    // Neighbouring writes differ in letter and in length: i = 0 gives 100 times 'b', i = 1 gives
    // 101 times 'a', i = 49 gives 149, and i = 50 is back at 100.
    for (int i = 0; i < 2000; ++i)
        setKeywordList(2, std::string(100 + i % 50, i % 2 ? 'a' : 'b'));
    // Has to precede the joins, since the readers loop until they see it.
    stop = true;
    for (auto& r : readers)
        r.join();
    EXPECT_FALSE(torn);
    EXPECT_GT(reads.load(), 0);
    initGlobalDefaults();
}

} // namespace
