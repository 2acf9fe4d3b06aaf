// Result codes of marquardt_fit for bad set-ups, singular and
// non-converging fits and arithmetic faults, and what each leaves behind.

#include "FitvaneAbi.h"
#include "SyntheticDecay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

using namespace fittest;

namespace {

constexpr int kConverged = 0, kNotConverged = 1, kSingular = 2, kBadSetUp = 3, kFault = 4, kStuck = 6;

// A two-exponential tail fit with Poisson noise that converges; each test
// changes one thing. (A noise-free decay would not do: the chi-square of an
// exact fit keeps falling by large fractions towards the rounding floor.)
class FitResult : public testing::Test {
public:
    void SetUp() override
    {
        const Curve mean = binnedDecay(20.0, {{1000.0, 6.0}, {200.0, 40.0}}, 0.0, 0, 599);
        Y = poissonNoise(mean, 7, 0, 599);
        yIdm[6] = 0;
        yIdm[7] = 599;
        W = mean;
        yIdm[1] = -1;
        calc_weighting(Y.data(), yIdm, W.data());
        ctrl.noexp = 2;
        ctrl.fit_A = 1;
        ctrl.fit_T[0] = ctrl.fit_T[1] = 1;
        ctrl.lo = 5;
        ctrl.hi = 599;
        ctrl.max_shift = 5.0f;
        eqn.A = 7.0f;
        eqn.B[0] = 11.0f;
        eqn.shift = 0.25f;
        eqn.tau[0] = 4.0f;
        eqn.tau[1] = 30.0f;
        stats.chisq = 9.0f;
        stats.N_free = -7;
        stats.uB[3] = 5.0f;
        givenEqn = eqn;
        givenStats = stats;
    }

    int fit()
    {
        return marquardt_fit(nullptr, P.data(), Y.data(), W.data(), F.data(), pIdm, yIdm, &ctrl,
                             &eqn, &stats);
    }

    void expectRecordsAsGiven()
    {
        EXPECT_EQ(std::memcmp(&eqn, &givenEqn, sizeof eqn), 0);
        EXPECT_EQ(std::memcmp(&stats, &givenStats, sizeof stats), 0);
    }

    Curve P = Curve(kChannels, 0.0f);
    Curve Y, W, F = Curve(kChannels, 0.0f);
    int32_t pIdm[8] = {};
    int32_t yIdm[8] = {};
    fvabi::FIT_CONTROL ctrl{};
    fvabi::EQUATION eqn{}, givenEqn{};
    fvabi::EQN_STATS stats{}, givenStats{};
};

TEST_F(FitResult, ConvergedFitReturnsItsParametersAndKeepsTheSetUp)
{
    const fvabi::FIT_CONTROL givenCtrl = ctrl;
    ASSERT_EQ(fit(), kConverged);
    EXPECT_EQ(std::memcmp(&ctrl, &givenCtrl, sizeof ctrl), 0);
    EXPECT_NEAR(eqn.tau[0], 6.0f, 3.0f * stats.utau[0]);
    EXPECT_NEAR(eqn.tau[1], 40.0f, 3.0f * stats.utau[1]);
    EXPECT_NEAR(eqn.A, 20.0f, 3.0f * stats.uA);
    EXPECT_EQ(stats.N_free, 595 - 5);
    EXPECT_EQ(eqn.shift, 0.25f);    // no shift in the model
    EXPECT_EQ(eqn.tau[2], 0.0f);     // beyond noexp: as given
    EXPECT_EQ(stats.uB[3], 5.0f);
    EXPECT_EQ(stats.relB[2], 0.0f);
}

TEST_F(FitResult, BadSetUpsAreRefusedWithoutTouchingAnything)
{
    const std::pair<const char*, std::function<void(FitResult&)>> cases[] = {
        {"no exponential", [](FitResult& t) { t.ctrl.noexp = 0; }},
        {"five exponentials", [](FitResult& t) { t.ctrl.noexp = 5; }},
        {"lo below 0", [](FitResult& t) { t.ctrl.lo = -1; }},
        {"hi beyond the curve", [](FitResult& t) { t.ctrl.hi = 10000; }},
        {"lo not below hi", [](FitResult& t) { t.ctrl.lo = t.ctrl.hi; }},
        {"range no longer than the parameters", [](FitResult& t) { t.ctrl.hi = t.ctrl.lo + 4; }},
        {"zero lifetime", [](FitResult& t) { t.eqn.tau[1] = 0.0f; }},
        {"negative lifetime", [](FitResult& t) { t.eqn.tau[0] = -3.0f; }},
        {"NaN lifetime", [](FitResult& t) { t.eqn.tau[0] = std::nanf(""); }},
        {"decay map beyond the curve", [](FitResult& t) { t.yIdm[7] = 10000; }},
        {"response map reversed", [](FitResult& t) { t.pIdm[6] = 5; }},
        {"negative shift limit", [](FitResult& t) { t.ctrl.shift_flag = 1; t.ctrl.max_shift = -1.0f; }},
        {"held shift far outside", [](FitResult& t) { t.ctrl.shift_flag = 2; t.eqn.shift = 1e9f; }},
    };
    for (const auto& [name, change] : cases) {
        SCOPED_TRACE(name);
        SetUp();
        change(*this);
        givenEqn = eqn;
        std::fill(F.begin(), F.end(), -1.0f);
        EXPECT_EQ(fit(), kBadSetUp);
        expectRecordsAsGiven();
        EXPECT_EQ(F[100], -1.0f);
    }
    EXPECT_EQ(marquardt_fit(nullptr, nullptr, Y.data(), W.data(), F.data(), pIdm, yIdm, &ctrl,
                            &eqn, &stats),
              kBadSetUp);
}

TEST_F(FitResult, ResponseWithoutCountsMakesTheAmplitudesSingular)
{
    ctrl.convolve = 1;
    pIdm[6] = 0;
    pIdm[7] = 599;
    EXPECT_EQ(fit(), kSingular);
    expectRecordsAsGiven();
    // F holds the model of the last parameters: the background alone.
    EXPECT_EQ(F[ctrl.lo], F[ctrl.hi]);
    EXPECT_EQ(F[ctrl.hi + 1], 0.0f);
}

TEST_F(FitResult, DataThatNoExponentialsFollowRunOutOfUpdates)
{
    // Curves that four exponentials cannot follow: the fit keeps throwing
    // rates to where their exponentials vanish, each such update is undone,
    // and in many of these cases the 50 updates run out. Which cases do
    // depends on rounding along long erratic paths, so the table asks that
    // some do, and that every fit either converges or ends with result 1,
    // the records as given and the last model in F.
    struct Case {
        const char* name;
        float (*count)(int n);
    };
    const Case cases[] = {
        {"spike every 8 channels", [](int n) { return 100.0f + (n % 8 == 0 ? 1000.0f : 0.0f); }},
        {"spike every 5 channels", [](int n) { return 100.0f + (n % 5 == 0 ? 1000.0f : 0.0f); }},
        {"rising", [](int n) { return float(10.0 * std::exp(n / 60.0)); }},
        {"sawtooth", [](int n) { return 100.0f + 20.0f * float(n % 50); }},
        {"sine", [](int n) { return float(1000.0 + 900.0 * std::sin(n / 7.0)); }},
        {"step", [](int n) { return n < 200 ? 100.0f : 2000.0f; }},
    };
    const float taus[4] = {2.0f, 10.0f, 40.0f, 150.0f};
    const float startScales[] = {0.6f, 1.0f, 1.5f};
    const fvabi::EQUATION start = eqn;
    int notConverged = 0;
    for (const Case& c : cases) {
        for (float scale : startScales) {
            SCOPED_TRACE(std::string(c.name) + ", start lifetimes x" + std::to_string(scale));
            for (int n = 0; n < 400; ++n)
                Y[n] = c.count(n);
            yIdm[1] = 0;
            yIdm[7] = 399;
            calc_weighting(Y.data(), yIdm, W.data());
            ctrl.noexp = 4;
            ctrl.lo = 1;
            ctrl.hi = 399;
            eqn = start;
            for (int k = 0; k < 4; ++k) {
                ctrl.fit_T[k] = 1;
                eqn.tau[k] = taus[k] * scale;
            }
            stats = givenStats;
            givenEqn = eqn;
            std::fill(F.begin(), F.end(), std::numeric_limits<float>::quiet_NaN());
            const int result = fit();
            if (result == kConverged)
                continue;
            EXPECT_EQ(result, kNotConverged);
            expectRecordsAsGiven();
            EXPECT_TRUE(std::isfinite(F[ctrl.lo]) && std::isfinite(F[ctrl.hi]));
            ++notConverged;
        }
    }
    EXPECT_GE(notConverged, 1);
}

TEST_F(FitResult, LifetimesThatMergeAgainStopTheFitWithItsOwnResult)
{
    // One exponential of 20 channels, fitted with two lifetimes started at
    // 19 and 21 channels: for this noise the two merge into one, are split
    // apart and merge again, and the fit stops there after a few updates.
    // That is no run of 50 updates (result 1) but result 6, with the
    // records as given and the model reached in F, nothing outside lo..hi.
    const Curve mean = binnedDecay(10.0, {{2500.0, 20.0}}, 0.0, 0, 599);
    Y = poissonNoise(mean, 40, 0, 599);
    yIdm[1] = 0;
    calc_weighting(Y.data(), yIdm, W.data());
    ctrl.lo = 1;
    eqn.tau[0] = 19.0f;
    eqn.tau[1] = 21.0f;
    givenEqn = eqn;
    std::fill(F.begin(), F.end(), std::numeric_limits<float>::quiet_NaN());
    ASSERT_EQ(fit(), kStuck);
    expectRecordsAsGiven();
    // The two merged lifetimes model the decay: F follows the data.
    for (int n : {ctrl.lo, 40, 200, ctrl.hi})
        EXPECT_NEAR(F[n], mean[n], 5.0 * std::sqrt(mean[n]) + 1.0) << n;
    EXPECT_EQ(F[ctrl.hi + 1], 0.0f);
}

TEST_F(FitResult, OverflowEndsTheFitAndStaysRaisedForTheCaller)
{
    // Constant-noise weights and a count near the float limit: the squared
    // residual overflows.
    Y[500] = 1e30f;
    for (float& w : W)
        w = 1.0f;
    std::feclearexcept(FE_ALL_EXCEPT);
    EXPECT_EQ(fit(), kFault);
    EXPECT_TRUE(std::fetestexcept(FE_OVERFLOW));
    std::feclearexcept(FE_ALL_EXCEPT);
    expectRecordsAsGiven();
}

TEST_F(FitResult, CleanCallHandsTheCallersFlagsBack)
{
    std::feclearexcept(FE_ALL_EXCEPT);
    std::feraiseexcept(FE_INVALID);
    ASSERT_EQ(fit(), kConverged);
    EXPECT_TRUE(std::fetestexcept(FE_INVALID));
    EXPECT_FALSE(std::fetestexcept(FE_DIVBYZERO | FE_OVERFLOW));
    std::feclearexcept(FE_ALL_EXCEPT);
}

TEST_F(FitResult, TailFitFromTheDecaysFirstChannelSeedsWithThatChannel)
{
    // lo at channel 0, the decay's first channel: nothing before it is read
    // (the sanitizer would see channel -1) and the amplitudes are the
    // components' values one channel before channel 0.
    ctrl.lo = 0;
    ASSERT_EQ(fit(), kConverged);
    EXPECT_NEAR(eqn.B[0], 1000.0 * 6.0 * (1.0 - std::exp(-1.0 / 6.0)) * std::exp(1.0 / 6.0),
                3.0 * stats.uB[0]);
    EXPECT_NEAR(eqn.B[1], 200.0 * 40.0 * (1.0 - std::exp(-1.0 / 40.0)) * std::exp(1.0 / 40.0),
                3.0 * stats.uB[1]);
}

TEST_F(FitResult, HeldLifetimesAreNeverMovedAndReportMinusOne)
{
    // Start lifetimes within 0.1 channel: only the free one makes room, and
    // the model uses the held value itself (a moved one would spoil the fit).
    // The decay's long lifetime lies within a factor 3 of the free start.
    const Curve mean = binnedDecay(20.0, {{1000.0, 6.0}, {200.0, 16.0}}, 0.0, 0, 599);
    Y = poissonNoise(mean, 7, 0, 599);
    W = mean;
    calc_weighting(Y.data(), yIdm, W.data());
    ctrl.fit_T[0] = 1;
    ctrl.fit_T[1] = 0;
    eqn.tau[1] = 6.0f;
    eqn.tau[0] = 6.05f;
    ASSERT_EQ(fit(), kConverged);
    EXPECT_EQ(eqn.tau[1], 6.0f);
    EXPECT_EQ(stats.utau[1], -1.0f);
    EXPECT_NEAR(eqn.tau[0], 16.0f, 3.0f * stats.utau[0]);
    EXPECT_GT(stats.utau[0], 0.0f);
    EXPECT_LT(stats.chisq, 1.2f);
}

TEST_F(FitResult, ResponseEndingAtTheLastChannelIsReadInsideTheArray)
{
    Curve response(kChannels, 0.0f);
    Curve decay(kChannels, 0.0f);
    for (int n = 9900; n < kChannels; ++n) {
        response[n] = n == 9905 ? 1000.0f : 1.0f;
        decay[n] = n < 9905 ? 10.0f : 10.0f + 500.0f * std::exp(-(n - 9905) / 8.0f);
    }
    P = response;
    Y = decay;
    pIdm[6] = 9900;
    pIdm[7] = 9999;
    yIdm[1] = 0;
    yIdm[6] = 9900;
    yIdm[7] = 9999;
    calc_weighting(Y.data(), yIdm, W.data());
    ctrl.convolve = 1;
    ctrl.noexp = 1;
    ctrl.shift_flag = 1;
    ctrl.lo = 9901;
    ctrl.hi = 9999;
    eqn.shift = 3.0f; // moves every response read towards the array's end
    eqn.tau[0] = 5.0f;
    const int result = fit();
    EXPECT_TRUE(result == kConverged || result == kNotConverged) << result;
}

} // namespace
