/*
 * Tests the helpers for sharing data between threads and for reporting failures. The sharing tests
 * run a fixed number of changes on eight threads and compare the final count, so a lost update
 * shows as a smaller number. The reporting tests capture stderr and compare what was logged.
 */
#include "platform/expect.h"
#include "platform/guarded.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Gives each thread its own copy of the body and its index. All threads are joined before it
// returns, so callers can read the results afterwards.
template <class F> void onThreads(int count, F body)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < count; ++t)
        threads.emplace_back(body, t);
    for (auto& t : threads)
        t.join();
}

} // namespace

TEST(Guarded, WritersOnManyThreadsLoseNothing)
{
    platform::Guarded<std::map<int, int>> table;
    onThreads(8, [&](int t) {
        for (int i = 0; i < 1000; ++i) {
            table.with([&](auto& m) { ++m[i % 10]; });
            // The view ends with this round of the loop, before the next call to with().
            auto view = table.lock();
            (*view)[100 + t] += 1;
        }
    });
    const int total = table.with([](const auto& m) {
        int sum = 0;
        for (const auto& [key, count] : m)
            sum += count;
        return sum;
    });
    // Each of the 8 threads adds 1000 to the shared keys 0 to 9 and 1000 to its own key, so 8 *
    // 2000 = 16000. Key 107 belongs to thread 7.
    EXPECT_EQ(total, 16000);
    EXPECT_EQ(table.lock()->at(107), 1000);
}

TEST(Snapshot, ReadersKeepWhatTheyTookAndUpdatesLoseNothing)
{
    platform::Snapshot<std::vector<int>> list(std::vector<int>{1});
    const auto before = list.get();
    // Publishes a new list; the pointer taken before still shows the old one.
    list.set(std::make_shared<const std::vector<int>>(std::vector<int>{2, 3}));
    EXPECT_EQ(*before, std::vector<int>{1});

    // Each update reads what the one before it published.
    onThreads(8, [&](int) {
        for (int i = 0; i < 200; ++i)
            list.update([](std::vector<int>& v) { v.push_back(0); });
    });
    EXPECT_EQ(list.get()->size(), 2u + 8 * 200);

    EXPECT_EQ(list.update([](std::vector<int>& v) { return v.front(); }), 2);
    // The callback empties the vector before it throws. The size of 1602 found afterwards shows
    // that it worked on an unpublished copy.
    EXPECT_THROW(list.update([](std::vector<int>& v) {
        v.clear();
        throw std::runtime_error("refused");
    }),
                 std::runtime_error);
    EXPECT_EQ(list.get()->size(), 2u + 8 * 200) << "a failed update publishes nothing";
}

TEST(DoneFlag, WaitersWakeWhenSetAndTimeOutOtherwise)
{
    platform::DoneFlag flag;
    EXPECT_FALSE(flag.waitFor(10ms));
    std::thread setter([&] { flag.set(); });
    flag.wait();
    setter.join();
    EXPECT_TRUE(flag.isSet());
    EXPECT_TRUE(flag.waitFor(0ms));
}

TEST(Expect, AFailedExpectationIsLoggedWithItsPlaceAndTheCallerGoesOn)
{
    ::unsetenv("KESTRUNE_EXPECT_ABORT"); // the whole suite may run with it set
    int evaluated = 0;
    testing::internal::CaptureStderr();
    const bool held = KESTRUNE_EXPECT(++evaluated == 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(held);

    testing::internal::CaptureStderr();
    // Must stay directly above the expectation, whose line number it works out.
    const int line = __LINE__ + 1;
    const bool broken = KESTRUNE_EXPECT(++evaluated == 5);
    const std::string logged = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(broken);
    EXPECT_EQ(evaluated, 2) << "the condition is evaluated once";
    EXPECT_NE(logged.find("guarded_test.cpp:" + std::to_string(line)), std::string::npos) << logged;
    EXPECT_NE(logged.find("++evaluated == 5"), std::string::npos) << logged;
}

TEST(Expect, ACaughtFailureIsLoggedWithWhereAndWhat)
{
    // Logs from inside the handler, while the exception is still the current one.
    auto logged = [](auto thrower) {
        testing::internal::CaptureStderr();
        try {
            thrower();
        } catch (...) {
            platform::logCaught("saving");
        }
        return testing::internal::GetCapturedStderr();
    };
    EXPECT_EQ(logged([] { throw std::runtime_error("disk full"); }),
              "kestrune: saving: disk full\n");
    EXPECT_EQ(logged([] { throw 7; }),
              "kestrune: saving: a failure that is not a standard exception\n");
}
