// The decay model's settings and its channel distribution against closed
// forms computed here.

#include "cardlib/emulator/EmulatorDecayModel.h"
#include "cardlib/emulator/EmulatorSettings.h"
#include "platform/Registry.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vexa::emu;

namespace {

// Checks the emulator's settings first and then the photon model built from them. The settings
// tests push bad values through set() and raw registry entries through fromRegistry(), and look at
// what the settings object holds afterwards. The model tests share singleExponential(), whose
// settings keep the expected integrals short enough to write out by hand. A model gets its
// settings at construction and its window from setWindow() before probabilities are read or
// channels drawn. The entry after the last channel holds the share of photons that falls outside
// the window.
TEST(EmulatorSettingsTest, OutOfRangeValuesAreRefusedWithTheirRange)
{
    EmulatorSettings s;
    // NAN needs its own row because it compares false with both limits, so a check written as
    // "below minimum or above maximum" would let it through. The seed of 1.5 lies on no whole
    // number, which a pure range check would miss.
    const struct {
        Setting setting;
        double value;
    } bad[] = {{Setting::Lifetime1, -1},     {Setting::IrfWidth, 0},
               {Setting::RepetitionRate, 1e9}, {Setting::Seed, 1.5},
               {Setting::MemoryCode, 8},      {Setting::CountRate, NAN}, {Setting::CountRate, 2e8}};
    for (const auto& b : bad) {
        SCOPED_TRACE(settingInfo(b.setting).name);
        // A refused value must leave the previous one in force, so it is read before the attempt
        // and compared after the throw.
        const double before = s.get(b.setting);
        EXPECT_THROW(s.set(b.setting, b.value), vexa::Exception);
        EXPECT_EQ(s.get(b.setting), before);
    }
    // Nothing here fails if set() does not throw; the table above already covers that for the same
    // value, and this block only pins the wording.
    try {
        s.set(Setting::MemoryCode, 8);
    } catch (const vexa::Exception& e) {
        EXPECT_STREQ(e.what(), "Emulator setting MemoryCode must be a whole number between 0 and 7");
    }
    // Lookup by name ignores case, and an unknown name gives an empty result instead of an
    // exception.
    EXPECT_EQ(settingByName("countrate"), Setting::CountRate);
    EXPECT_FALSE(settingByName("Nonsense"));
}

TEST(EmulatorSettingsTest, RegistryValuesAreReadWithTheirTypesAndRanges)
{
    vexa::Registry& registry = vexa::Registry::instance();
    registry.writeDWord(vexa::Hive::LocalMachine, EmulatorKey, "Seed", 77);
    // Reading the seed back shows whether the store keeps values at all; without one the test is
    // skipped, not failed.
    if (!registry.readValue(vexa::Hive::LocalMachine, EmulatorKey, "Seed"))
        GTEST_SKIP() << "registry store not available";
    const double tau = 3.5;
    // Real-valued settings are stored as the eight raw bytes of a double in the host's byte order,
    // whole-number ones as a DWORD.
    registry.writeBinary(vexa::Hive::LocalMachine, EmulatorKey, "Lifetime1",
                         std::string(reinterpret_cast<const char*>(&tau), 8));
    registry.writeDWord(vexa::Hive::LocalMachine, EmulatorKey, "MemoryCode", 9); // out of range
    registry.writeDWord(vexa::Hive::LocalMachine, EmulatorKey, "CountRate", 5);  // wrong type
    const EmulatorSettings s = EmulatorSettings::fromRegistry();
    EXPECT_EQ(s.get(Setting::Seed), 77);
    EXPECT_EQ(s.get(Setting::Lifetime1), 3.5);
    // A bad entry does not make the whole load fail: 9 and the wrongly typed 5 are ignored,
    // leaving 2 and 20000, while the good entries are taken.
    EXPECT_EQ(s.get(Setting::MemoryCode), 2);
    EXPECT_EQ(s.get(Setting::CountRate), 20000);
    registry.deleteKey(vexa::Hive::LocalMachine, EmulatorKey);
}

// With the second amplitude at zero one exponential remains, and a response 0.001 wide at 5 ns can
// be treated as a point in the closed forms.
EmulatorSettings singleExponential(double tau, double background)
{
    EmulatorSettings s;
    s.set(Setting::Lifetime1, tau);
    s.set(Setting::Amplitude1, 1);
    s.set(Setting::Amplitude2, 0);
    s.set(Setting::IrfWidth, 0.001);
    s.set(Setting::IrfPosition, 5);
    s.set(Setting::RepetitionRate, 1e7); // 100 ns period
    s.set(Setting::CountRate, 1000);
    s.set(Setting::BackgroundRate, background);
    s.set(Setting::PileUp, 0); // every photon timed on its own
    return s;
}

TEST(DecayModelTest, ChannelsHoldTheIntegralOfTheWrappedDecay)
{
    // A narrow response: each channel holds the exponential's integral over
    // it, summed over the excitation periods (the tail wraps around).
    const double tau = 40, period = 100, irf = 5;
    DecayModel model(singleExponential(tau, 0));
    model.setWindow(50, 64);
    const auto& p = model.channelProbabilities();
    ASSERT_EQ(p.size(), 65u);
    const double width = 50.0 / 64;
    // Sums the tails of all earlier periods as a geometric series, 1 + e^(-T/tau) + ...; for T =
    // 100 and tau = 40 that is 1 / (1 - e^-2.5), about 1.089.
    const double wrap = 1 / (1 - std::exp(-period / tau));
    for (int k = 0; k < 64; ++k) {
        const double lo = k * width, hi = lo + width;
        double expected;
        // Channels are 0.78125 ns wide. Channel 0 starts 95 ns after the previous response, hence
        // lo + period - irf. Channel 6 spans 4.69 to 5.47 ns and contains the response at 5 ns, so
        // neither formula applies to it.
        if (hi <= irf)        // before the response: only the wrapped tail
            expected = (std::exp(-(lo + period - irf) / tau) - std::exp(-(hi + period - irf) / tau)) * wrap;
        else if (lo >= irf)
            expected = (std::exp(-(lo - irf) / tau) - std::exp(-(hi - irf) / tau)) * wrap;
        else
            continue; // the channel holding the response itself
        SCOPED_TRACE(k);
        EXPECT_NEAR(p[k], expected, 1e-9);
    }
    // The rest of the period (50 .. 100 ns) is not recorded.
    EXPECT_NEAR(p[64], (std::exp(-45 / tau) - std::exp(-95 / tau)) * wrap, 1e-9);
    EXPECT_DOUBLE_EQ(model.meanDecayDelayNs(), tau);
}

TEST(DecayModelTest, BackgroundIsUniformOverThePeriod)
{
    EmulatorSettings s = singleExponential(2, 1000);
    // Without signal only the background is left: each 0.5 ns channel takes 0.5 / 100 = 0.005 of
    // the period, and the unrecorded half takes 0.5.
    s.set(Setting::CountRate, 0);
    DecayModel model(s);
    model.setWindow(50, 100);
    const auto& p = model.channelProbabilities();
    for (int k = 0; k < 100; ++k)
        EXPECT_NEAR(p[k], 0.005, 1e-12);
    EXPECT_NEAR(p[100], 0.5, 1e-12);
}

TEST(DecayModelTest, DrawsFollowTheDistributionAndCountsArePoisson)
{
    DecayModel model(singleExponential(8, 100));
    model.setWindow(50, 16);
    // drawChannel() can also return 16, meaning outside the window, so there is one counter more
    // than there are channels.
    std::vector<double> seen(17, 0);
    const int draws = 2000000;
    for (int i = 0; i < draws; ++i)
        ++seen[model.drawChannel()];
    const auto& p = model.channelProbabilities();
    for (int k = 0; k <= 16; ++k) {
        SCOPED_TRACE(k);
        // Five standard deviations of the count; the extra 1 keeps the tolerance usable where the
        // expected count is close to zero.
        EXPECT_NEAR(seen[k], p[k] * draws, 5 * std::sqrt(p[k] * draws) + 1);
    }
    // 1100 photons/s: 1.1 per ms on average, variance equal to the mean.
    double sum = 0, sum2 = 0;
    const int ms = 200000;
    for (int i = 0; i < ms; ++i) {
        const double n = double(model.photonsInMs());
        sum += n;
        sum2 += n * n;
    }
    const double mean = sum / ms, var = sum2 / ms - mean * mean;
    // Over 200000 draws the mean scatters by about sqrt(1.1 / 200000) = 0.0023, so 0.01 leaves
    // room for more than four standard deviations.
    EXPECT_NEAR(mean, 1.1, 0.01);
    EXPECT_NEAR(var, 1.1, 0.02);

    // Large means take the other sampler: 10^6 photons/s, 1000 per ms.
    EmulatorSettings fast = singleExponential(8, 0);
    fast.set(Setting::CountRate, 1e6);
    DecayModel busy(fast);
    sum = sum2 = 0;
    for (int i = 0; i < ms; ++i) {
        const double n = double(busy.photonsInMs());
        sum += n;
        sum2 += n * n;
    }
    EXPECT_NEAR(sum / ms, 1000, 0.5);
    // The variance estimate itself scatters by about 1000 * sqrt(2 / 200000) = 3.2, which is why
    // its tolerance is so much wider than that of the mean.
    EXPECT_NEAR(sum2 / ms - (sum / ms) * (sum / ms), 1000, 15);
}

} // namespace
