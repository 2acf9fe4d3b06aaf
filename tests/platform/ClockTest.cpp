#include "platform/Clock.h"

#include <gtest/gtest.h>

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
