// The emulated counter library through the program's binding: its entry
// points, counting for the sample time on the manual clock, the world's
// light at the configured counter channel, its own rate without the world,
// MCS bins and the no-counter fault.

#include "hardware/TWembDLL.h"
#include "counterlib/CounterSettings.h"
#include "instrument/World.h"
#include "platform/Clock.h"
#include "platform/Registry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

using vexa::instrument::ScopedAttachedWorld;

class CounterLibrary : public ::testing::Test {
protected:
    CounterLibrary() : clock_(1000, 1), scope_(clock_) {}
    vexa::ManualClock clock_;
    vexa::ScopedClock scope_;
    vexa::instrument::ScopedInstrumentSettings instrument_;
};

TEST_F(CounterLibrary, CountsTheWorldsLightForTheSampleTime)
{
    ScopedAttachedWorld world;
    // Default configuration: counter channel 0 (count channel 20) is the
    // detector on port 1 of emission arm 1; the xenon lamp is on port 2.
    world.world().setFacedPort(1, 1);
    world.world().setFacedPort(0, 2);
    world.world().setXenonShutter(true);
    TWembDLL wemb(nullptr);
    ASSERT_TRUE(wemb.Usable);
    ASSERT_EQ(wemb.SetSampleTime(200000), 0); // 0.2 s
    const double rate = world.world().countRate(20);
    int32_t counts = -5;
    const uint32_t before = vexa::timeGetTime();
    ASSERT_EQ(wemb.GetSignalRates(0, &counts), 0);
    EXPECT_GE(vexa::timeGetTime() - before, 200u);
    EXPECT_NEAR(counts, rate * 0.2, 5 * std::sqrt(rate * 0.2));
    // An emission scan point by point follows the spectrum: 520 nm against
    // 420 nm as the world's rates say.
    world.world().setWavelength(1, 420);
    const double r420 = world.world().countRate(20);
    int32_t c420 = 0, c520 = 0;
    ASSERT_EQ(wemb.GetSignalRates(0, &c420), 0);
    world.world().setWavelength(1, 520);
    const double r520 = world.world().countRate(20);
    ASSERT_EQ(wemb.GetSignalRates(0, &c520), 0);
    EXPECT_NEAR(c420, r420 * 0.2, 5 * std::sqrt(r420 * 0.2));
    EXPECT_NEAR(c520, r520 * 0.2, 5 * std::sqrt(r520 * 0.2));
    // Channels outside 0..9 are refused and leave the value.
    counts = 7;
    EXPECT_EQ(wemb.GetSignalRates(10, &counts), 1);
    EXPECT_EQ(counts, 7);
}

TEST_F(CounterLibrary, WithoutTheWorldItsOwnRateHoldsAndMcsFillsBins)
{
    TWembDLL wemb(nullptr);
    ASSERT_TRUE(wemb.Usable);
    ASSERT_EQ(wemb.SetSampleTime(10000), 0); // 10 ms bins
    int32_t counts = 0;
    ASSERT_EQ(wemb.GetSignalRates(3, &counts), 0);
    EXPECT_NEAR(counts, 100, 50); // 10^4 /s for 10 ms
    clock_.setStepPerRead(0);
    ASSERT_EQ(wemb.StartMCSMeasurement(), 0);
    clock_.advance(55);
    int32_t bins = -1;
    ASSERT_EQ(wemb.MCSStatus(&bins), 0);
    EXPECT_EQ(bins, 5);
    std::vector<uint32_t> data(8, 99);
    ASSERT_EQ(wemb.GetData(data.data(), 8), 0);
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(double(data[i]), 100, 50);
    EXPECT_EQ(data[5], 0u);
    ASSERT_EQ(wemb.StopMCSMeasurement(), 0);
    clock_.advance(100);
    ASSERT_EQ(wemb.MCSStatus(&bins), 0);
    EXPECT_EQ(bins, 5);
    char version[64];
    ASSERT_EQ(wemb.GetVersion(version, sizeof version), 0);
    EXPECT_STREQ(version, "Wemb 1.00 (emulated)");
}

TEST_F(CounterLibrary, NoCounterMakesTheBindingUnusable)
{
    vexa::Registry::instance().writeDWord(vexa::Hive::LocalMachine, vexa::counter::CounterKey,
                                          "InitFails", 1);
    TWembDLL wemb(nullptr);
    EXPECT_FALSE(wemb.Usable);
    EXPECT_EQ(wemb.InitResult, 2);
    int32_t counts = 3;
    EXPECT_EQ(wemb.GetSignalRates(0, &counts), 1);
    EXPECT_EQ(counts, 3);
}

} // namespace
