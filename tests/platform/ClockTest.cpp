#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

using namespace vexa;

TEST(Clock, ManualClockStepsOnEveryReadAndWrapsAt32Bits)
{
    ManualClock clock(0xFFFFFFF0u, 8);
    ScopedClock scope(clock);
    EXPECT_EQ(timeGetTime(), 0xFFFFFFF0u);
    EXPECT_EQ(timeGetTime(), 0xFFFFFFF8u);
    EXPECT_EQ(timeGetTime(), 0u);          // wrapped
    clock.advance(100);
    EXPECT_EQ(timeGetTime(), 108u);
    // Elapsed-time arithmetic across the wrap, as the waits compute it.
    EXPECT_EQ(uint32_t(8u - 0xFFFFFFF0u), 24u);
    EXPECT_EQ(clock.reads(), 4u);
}

TEST(Clock, BusyWaitOnManualClockEnds)
{
    ManualClock clock(1000, 1);
    ScopedClock scope(clock);
    const uint32_t start = timeGetTime();
    int polls = 0;
    while (timeGetTime() - start < 500)
        ++polls;
    EXPECT_EQ(polls, 499);
}

TEST(Clock, SteadyClockRestoredAfterScope)
{
    {
        ManualClock clock(5);
        ScopedClock scope(clock);
        EXPECT_EQ(timeGetTime(), 5u);
    }
    const uint32_t a = timeGetTime();
    const uint32_t b = timeGetTime();
    EXPECT_LE(uint32_t(b - a), 1000u);
}

TEST(Clock, ManualClockReadAndAdvancedFromSeveralThreadsLosesNoStep)
{
    // An emulator's thread advances the clock while the test's thread reads
    // it: every read's step and every advance must count exactly once.
    ManualClock clock(0, 1);
    constexpr int kReads = 20000;
    std::vector<uint32_t> seenA, seenB;
    seenA.reserve(kReads);
    seenB.reserve(kReads);
    std::thread a([&] { for (int i = 0; i < kReads; ++i) seenA.push_back(clock.nowMs()); });
    std::thread b([&] { for (int i = 0; i < kReads; ++i) seenB.push_back(clock.nowMs()); });
    std::thread c([&] { for (int i = 0; i < kReads; ++i) clock.advance(1000); });
    a.join();
    b.join();
    c.join();
    EXPECT_EQ(clock.reads(), uint64_t(2 * kReads));
    clock.setStepPerRead(0);
    EXPECT_EQ(clock.nowMs(), uint32_t(2 * kReads + 1000 * kReads));
    // Readers never see the same instant twice while the clock steps.
    std::vector<uint32_t> all(seenA);
    all.insert(all.end(), seenB.begin(), seenB.end());
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
}
