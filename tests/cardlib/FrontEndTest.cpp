// The emulated card's front end against closed forms written out here:
// pile-up against the analytic first-photon distribution, the delay line
// and TAC offsets moving the decay, the CFD thresholds and ADC enables
// changing what is counted, and the light of the instrument's world at
// two emission wavelengths and on the second stop input.

#include "CardTestSupport.h"
#include "cardlib/emulator/EmulatorDecayModel.h"
#include "instrument/World.h"

#include <cmath>
#include <numeric>

using namespace cardtest;
using vexa::emu::DecayModel;

namespace {

double normalCdf(double z)
{
    return 0.5 * std::erfc(-z / std::sqrt(2.0));
}

// Share of a periodic decay's photons (single exponential tau after a
// response at irf of negligible width, period T) earlier than x, 0 <= x <= T.
double narrowDecayCdf(double x, double irf, double tau, double period)
{
    const double wrap = 1 / (1 - std::exp(-period / tau));
    const double beforeIrf = [&](double y) {
        return (std::exp(-(period - irf) / tau) - std::exp(-(y + period - irf) / tau)) * wrap;
    }(std::min(x, irf));
    if (x <= irf)
        return beforeIrf;
    return beforeIrf + (1 - std::exp(-(x - irf) / tau)) * wrap;
}

// Binned convolution of a Gaussian response (mean mu, sd sigma) with
// sum(a_i exp(-t/tau_i)), as a distribution function of one photon (no
// wrap: the period is long).
double gaussExpCdf(double t, double mu, double sigma, const std::vector<std::pair<double, double>>& c)
{
    double total = 0, f = 0;
    for (auto [a, tau] : c) {
        const double z = (t - mu) / sigma;
        const double tail = std::exp(sigma * sigma / (2 * tau * tau) - (t - mu) / tau)
                            * normalCdf(z - sigma / tau);
        f += a * tau * (normalCdf(z) - tail);
        total += a * tau;
    }
    return f / total;
}

class FrontEnd : public CardTest {
protected:
    // Runs the card for `ms` with a 50 ns window of `channels` and returns
    // page `page`.
    std::vector<uint32_t> run(int channels, int ms, int delayIndex = 0, int offsetVar = 0,
                              int page = 0)
    {
        auto card = openCard();
        card->Pages().count = 2;
        card->Pages().addresses[1] = 4096;
        TTimeRangeRecord range;
        range.tacIndex = 4;
        range.delayIndex = delayIndex;
        range.tacOffsetVar = offsetVar;
        card->ApplyTimeRange(range, 0, 0);
        int index = 0;
        while ((4096 >> index) > channels)
            ++index;
        card->SetChannelDivider(index);
        setStop(*card, StopTime, ms / 1000.0f);
        runToEnd(*card);
        std::vector<uint32_t> p0(channels), p1(channels);
        uint32_t* buffers[256] = {p0.data(), p1.data()};
        card->ReadHistogram(channels, buffers);
        probabilities_ = emulated().model(0).channelProbabilities();
        return page == 0 ? p0 : p1;
    }

    // Input A's channel probabilities of the last run.
    std::vector<double> probabilities_;
};

TEST_F(FrontEnd, PileUpAtATwentiethOfTheRateFollowsTheFirstPhotonDistribution)
{
    // 20 % of the repetition rate: mu = 0.2 photons per cycle. Only the
    // first photon after the lamp's start is timed.
    const double period = 100, irf = 5, tau = 20, mu = 0.2;
    EmulatorSettings s;
    s.set(Setting::Lifetime1, tau);
    s.set(Setting::Amplitude1, 1);
    s.set(Setting::Amplitude2, 0);
    s.set(Setting::IrfWidth, 0.001);
    s.set(Setting::IrfPosition, irf);
    s.set(Setting::RepetitionRate, 1e7);
    s.set(Setting::CountRate, mu * 1e7);
    s.set(Setting::BackgroundRate, 0);
    s.set(Setting::DeadTimeNs, 0);
    DecayModel model(s);
    const int channels = 64;
    model.setWindow(50, channels);
    ASSERT_TRUE(model.cyclesTimed());
    const auto& p = model.channelProbabilities();
    const double width = 50.0 / channels;
    std::vector<double> expected(channels);
    for (int k = 0; k < channels; ++k)
        expected[k] = std::exp(-mu * narrowDecayCdf(k * width, irf, tau, period))
                      - std::exp(-mu * narrowDecayCdf((k + 1) * width, irf, tau, period));
    for (int k = 0; k < channels; ++k) {
        if (k * width < irf && (k + 1) * width > irf)
            continue; // the channel of the response itself
        SCOPED_TRACE(k);
        EXPECT_NEAR(p[k], expected[k], 1e-10);
    }
    // The distortion: late channels lose more than early ones against the
    // undistorted decay (mu x the photon share).
    const auto share = [&](int k) {
        return mu * (narrowDecayCdf((k + 1) * width, irf, tau, period)
                     - narrowDecayCdf(k * width, irf, tau, period));
    };
    EXPECT_LT(p[60] / share(60), p[10] / share(10) - 0.05);

    // Measured: 2 s of cycles (2 x 10^7) against the same distribution.
    std::vector<double> seen(channels, 0);
    std::vector<uint32_t> events;
    for (uint64_t ms = 0; ms < 2000; ++ms) {
        model.fillMs(ms, events, nullptr);
        for (uint32_t c : events)
            ++seen[c];
    }
    const double cycles = 2e7;
    for (int k : {8, 12, 20, 40, 63}) {
        SCOPED_TRACE(k);
        EXPECT_NEAR(seen[k], cycles * expected[k], 5 * std::sqrt(cycles * expected[k]) + 1);
    }
}

TEST_F(FrontEnd, DeadTimeLosesTheCyclesAfterEachEvent)
{
    // Every cycle holds a photon (mu large) at about 6 ns; a dead time of
    // 150 ns after it skips the next start at 100 ns but not the one at
    // 200 ns: half the cycles are timed.
    settings().set(Setting::IrfWidth, 0.001);
    settings().set(Setting::Lifetime1, 0.01);
    settings().set(Setting::Amplitude2, 0);
    settings().set(Setting::CountRate, 1e8);
    settings().set(Setting::BackgroundRate, 0);
    settings().set(Setting::DeadTimeNs, 150);
    const auto page = run(1024, 10);
    const uint64_t total = std::accumulate(page.begin() + 1, page.end(), uint64_t(0));
    EXPECT_NEAR(double(total), 1e7 * 0.01 / 2, 10); // e^-10 of the cycles hold no photon
}

TEST_F(FrontEnd, DelayLineAndTacOffsetMoveTheDecayByTheirTime)
{
    settings().set(Setting::PileUp, 0);
    const auto probabilities = [&](int delayIndex, int offsetVar) {
        run(256, 1, delayIndex, offsetVar);
        return probabilities_;
    };
    const auto base = probabilities(0, 0);
    // Delay 1 is 5 ns; the TAC offset moves by 0.149 % of the range per step
    // (10 steps of the 50 ns range: 0.745 ns). Checked through the mean time.
    const auto meanTime = [](const std::vector<double>& p) {
        double m = 0, n = 0;
        for (size_t k = 0; k + 1 < p.size(); ++k) {
            m += p[k] * (k + 0.5) * 50.0 / 256;
            n += p[k];
        }
        return m / n;
    };
    // The decay (2 and 8 ns at 5 ns) is cut by the 50 ns window; shifts that
    // keep it inside change the mean by exactly the shift up to the cut.
    EXPECT_NEAR(meanTime(probabilities(1, 0)) - meanTime(base), 5, 0.1);
    EXPECT_NEAR(meanTime(probabilities(0, 10)) - meanTime(base), 0.745, 0.02);
    EXPECT_NEAR(meanTime(probabilities(0, -10)) - meanTime(base), -0.745, 0.02);
}

TEST_F(FrontEnd, ThresholdsAndAdcEnablesChangeWhatIsCounted)
{
    auto card = openCard();
    programWindow(*card, 256);
    card->SetRateUnits(0, 0);
    clock_.setStepPerRead(0);
    clock_.set(50000);
    const double stop = card->ReadStopRate();
    EXPECT_EQ(card->ReadStartRate(), 1000000u);
    // Stop threshold 100 mV further: exp(-100 / 100) of the pulses pass.
    TCFDRecord start{-12, 0, 0, 0}, low{-112, 0, 0, 0};
    card->SetCFD(start, low);
    EXPECT_NEAR(card->ReadStopRate(), stop * std::exp(-1.0), 5 * std::sqrt(stop));
    // A start threshold above the sync pulses' 800 mV: no starts.
    TCFDRecord high{-900, 0, 0, 0};
    card->SetCFD(high, start);
    EXPECT_EQ(card->ReadStartRate(), 0u);
    setStop(*card, StopTime, 0.2f);
    clock_.setStepPerRead(1);
    runToEnd(*card);
    EXPECT_EQ(readPage0(*card, 256), std::vector<uint32_t>(256, 0));
    // ADC A off: nothing on page 0 although the light is there.
    card->SetCFD(start, start);
    card->SetADCs(false, true);
    runToEnd(*card);
    EXPECT_EQ(readPage0(*card, 256), std::vector<uint32_t>(256, 0));
    card->SetADCs(true, true);
    runToEnd(*card);
    const auto lit = readPage0(*card, 256);
    EXPECT_GT(std::accumulate(lit.begin(), lit.end(), 0ull), 1000ull);
}

class WorldCard : public FrontEnd {
protected:
    vexa::instrument::ScopedInstrumentSettings instrument_;
};

TEST_F(WorldCard, DecaysAtTwoEmissionWavelengthsAreTheirBandsBinnedThroughTheResponse)
{
    settings().set(Setting::PileUp, 0);
    vexa::instrument::ScopedAttachedWorld world;
    const double sigma = 0.5 / 2.3548200450309493, mu = 5.0, width = 50.0 / 1024;
    const auto gauss = [](double x, double c, double w) { return std::exp(-(x - c) * (x - c) / (2 * w * w)); };
    std::vector<std::vector<double>> seen;
    for (double em : {420.0, 520.0}) {
        SCOPED_TRACE(em);
        world.world().setWavelength(1, em);
        run(1024, 1);
        const std::vector<double> p = probabilities_;
        // Bands fixed at 0.7 : 0.3 at 450 nm; 50 dark counts/s uniform over
        // the flash lamp's 25 us period.
        const double a1 = 0.7 * gauss(em, 420, 25) / gauss(450, 420, 25);
        const double a2 = 0.3 * gauss(em, 520, 40) / gauss(450, 520, 40);
        const std::vector<std::pair<double, double>> c = {{a1, 2}, {a2, 8}};
        const auto light = world.world().pulsedLight(11);
        const double signal = light.photonsPerPulse * light.pulseRateHz;
        const double darkShare = 50 / (signal + 50);
        for (int k : {50, 100, 110, 150, 300, 600, 1000}) {
            SCOPED_TRACE(k);
            const double lo = k * width, hi = lo + width;
            const double expected = (1 - darkShare) * (gaussExpCdf(hi, mu, sigma, c) - gaussExpCdf(lo, mu, sigma, c))
                                    + darkShare * width / 25000;
            EXPECT_NEAR(p[k], expected, 1e-10);
        }
        seen.push_back(p);
    }
    EXPECT_GT(seen[1][600] / seen[1][110], 10 * seen[0][600] / seen[0][110]);
}

TEST_F(WorldCard, TheSecondStopInputCountsTheSecondArmsOwnPhotons)
{
    vexa::instrument::ScopedAttachedWorld world;
    world.world().setNsLamp(1000, 6.8); // 1 MHz, 50 000 photons/s per arm
    const auto page0 = run(256, 100, 0, 0, 0);
    const auto page1 = run(256, 100, 0, 0, 1);
    const uint64_t n0 = std::accumulate(page0.begin() + 1, page0.end(), 0ull);
    const uint64_t n1 = std::accumulate(page1.begin() + 1, page1.end(), 0ull);
    EXPECT_GT(n1, 3000u);
    EXPECT_NEAR(double(n1), double(n0), 5 * std::sqrt(double(n0)));
    EXPECT_NE(page0, page1);
    // The second arm's mirrors turned away from its detector: darkness.
    world.world().setFacedPort(2, 1);
    const auto dark = run(256, 100, 0, 0, 1);
    EXPECT_LT(std::accumulate(dark.begin(), dark.end(), 0ull), 10ull);
}

TEST_F(WorldCard, APeakStopWatchesOnlyTheShownPagesAndEachRunStartsCleared)
{
    vexa::instrument::ScopedAttachedWorld world;
    world.world().setNsLamp(1000, 6.8);
    // The second arm's slit is four times wider: its detector, on stop
    // input B, fills page 1 about four times faster than page 0.
    world.world().setBandpass(1, 2);
    world.world().setBandpass(2, 8);
    const uint32_t preset = 300;
    for (int shown : {1, 2}) {
        SCOPED_TRACE(testing::Message() << shown << " page(s) shown");
        auto card = openCard();
        if (shown == 2) {
            card->Pages().count = 2;
            card->Pages().addresses[1] = 4096;
        }
        programWindow(*card, 256);
        card->SetADCs(true, true); // "Use ADC B" on, whatever the geometry
        setStop(*card, StopPeakCounts, float(preset));
        // The second run shows whether the clear reached every counted page.
        for (int run = 0; run < 2; ++run) {
            SCOPED_TRACE(run);
            runToEnd(*card);
            std::vector<uint32_t> page0(256), page1(256);
            uint32_t* buffers[256] = {page0.data(), page1.data()};
            card->ReadHistogram(256, buffers);
            const uint32_t peak0 = *std::max_element(page0.begin(), page0.end());
            const uint32_t peak1 = *std::max_element(page1.begin(), page1.end());
            if (shown == 1) {
                EXPECT_EQ(peak0, preset);
            } else {
                EXPECT_EQ(peak1, preset);
                EXPECT_GT(peak0, preset / 8);
                EXPECT_LT(peak0, preset / 2);
            }
        }
    }
}

} // namespace
