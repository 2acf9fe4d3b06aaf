// Weights, weighted residuals, Durbin-Watson, autocorrelation, response
// background and the rebuilt impulse response, against values worked out
// by hand or in doubles here.

#include "FitvaneAbi.h"
#include "SyntheticDecay.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>

using namespace fittest;

namespace {

// Marks elements that a call must leave alone. None of the expected results equals it, and float
// holds it exactly, so EXPECT_EQ can tell an unwritten element from a written 0.
constexpr float kUntouched = -777.0f;

Curve sentinelCurve()
{
    return Curve(kChannels, kUntouched);
}

// idm[6] and idm[7] give the first and last channel, both included, and idm[1] = 0 selects this
// mode. The weight uses the magnitude of the count, so -8 gives 0.125, and the sentinels in
// channels 9 and 14 catch a range that is off by one.
TEST(Weighting, PoissonModeWeighsByTheInverseCountAndKeepsOneForZeroCounts)
{
    Curve y(kChannels, 0.0f);
    y[10] = 4.0f;
    y[11] = 0.0f;
    y[12] = -8.0f;
    y[13] = 250.0f;
    int32_t idm[8] = {0, 0, 0, 0, 0, 0, 10, 13};
    Curve w = sentinelCurve();
    calc_weighting(y.data(), idm, w.data());
    EXPECT_FLOAT_EQ(w[10], 0.25f);
    EXPECT_FLOAT_EQ(w[11], 1.0f);
    EXPECT_FLOAT_EQ(w[12], 0.125f);
    EXPECT_FLOAT_EQ(w[13], 0.004f);
    EXPECT_EQ(w[9], kUntouched);
    EXPECT_EQ(w[14], kUntouched);
}

// With idm[1] = -1 the weight curve is input and output at once: variances go in and their
// inverses come out. The cases sit on both sides of the threshold: 1e-20 still gives 1, while
// 2e-20 is inverted to 5e19. Negative and zero variances also give 1.
TEST(Weighting, VarianceModeInvertsAndKeepsOneForTinyVariances)
{
    Curve y(kChannels, 1.0f);
    Curve w = sentinelCurve();
    w[0] = 4.0f;
    w[1] = 1e-20f;
    w[2] = 2e-20f;
    w[3] = -3.0f;
    w[4] = 0.0f;
    int32_t idm[8] = {0, -1, 0, 0, 0, 0, 0, 4};
    calc_weighting(y.data(), idm, w.data());
    EXPECT_FLOAT_EQ(w[0], 0.25f);
    EXPECT_FLOAT_EQ(w[1], 1.0f);
    EXPECT_FLOAT_EQ(w[2], 5e19f);
    EXPECT_FLOAT_EQ(w[3], 1.0f);
    EXPECT_FLOAT_EQ(w[4], 1.0f);
    EXPECT_EQ(w[5], kUntouched);
}

// With idm[1] = 1 each channel gets one common weight, the inverse of a variance estimated after
// the peak. The second differences are halved: at channel 2 of the worked example, (10 - 2 * 4 +
// 6) / 2 = 4. When they are all zero, or no channel follows the peak, the weight is 1.
TEST(Weighting, ConstantNoiseModeUsesTheSecondDifferencesAfterThePeak)
{
    struct Case {
        const char* name;
        std::vector<float> y; // channels 0..
        float weight;
    };
    const Case cases[] = {
        // peak at 1; second differences 4, -3, 2.5 over channels 2..4:
        // (16 + 9 + 6.25) / (5 - 1) = 7.8125
        {"worked example", {0, 10, 4, 6, 2, 3}, 1.0f / 7.8125f},
        {"straight line after the peak", {1, 9, 7, 5, 3, 1}, 1.0f},
        {"peak at the last channel", {1, 2, 3, 4, 5, 6}, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Curve y(kChannels, 0.0f);
        std::copy(c.y.begin(), c.y.end(), y.begin());
        int32_t idm[8] = {0, 1, 0, 0, 0, 0, 0, int32_t(c.y.size()) - 1};
        Curve w = sentinelCurve();
        // The flags are sticky, so they are cleared first. A division by zero inside the call
        // would then show up even if its result were replaced by 1 afterwards.
        std::feclearexcept(FE_ALL_EXCEPT);
        calc_weighting(y.data(), idm, w.data());
        EXPECT_FALSE(std::fetestexcept(FE_INVALID | FE_DIVBYZERO));
        for (std::size_t n = 0; n < c.y.size(); ++n)
            EXPECT_FLOAT_EQ(w[n], c.weight) << "channel " << n;
        EXPECT_EQ(w[c.y.size()], kUntouched);
    }
}

// A residual is (y - f) times the root of the weight's magnitude: 5 * sqrt(0.25) = 2.5, and the
// weight -9 gives 1 * 3 = 3. The first three percentages are cumulative, for residuals within 1, 2
// and 3. The residual of exactly 3 is counted in the fourth, not the third.
TEST(WeightedResiduals, ScaleByTheRootWeightAndCountTheBands)
{
    Curve y(kChannels, 0.0f), f(kChannels, 0.0f), w(kChannels, 0.0f);
    const float diff[4] = {0.25f, 1.5f, 5.0f, 1.0f};
    const float weight[4] = {4.0f, 1.0f, 0.25f, -9.0f};
    for (int i = 0; i < 4; ++i) {
        y[10 + i] = 100.0f + diff[i];
        f[10 + i] = 100.0f;
        w[10 + i] = weight[i];
    }
    Curve wrd = sentinelCurve();
    float per[4] = {};
    calc_wresids(10, 13, per, y.data(), f.data(), wrd.data(), w.data());
    EXPECT_FLOAT_EQ(wrd[10], 0.5f);
    EXPECT_FLOAT_EQ(wrd[11], 1.5f);
    EXPECT_FLOAT_EQ(wrd[12], 2.5f);
    EXPECT_FLOAT_EQ(wrd[13], 3.0f);
    EXPECT_EQ(wrd[9], kUntouched);
    EXPECT_EQ(wrd[14], kUntouched);
    EXPECT_FLOAT_EQ(per[0], 25.0f);
    EXPECT_FLOAT_EQ(per[1], 50.0f);
    EXPECT_FLOAT_EQ(per[2], 75.0f);
    EXPECT_FLOAT_EQ(per[3], 25.0f);

    // The residuals are now 0 and -0.4 * 0.5 = -0.2 in turn, so negative ones must count by
    // magnitude. per still holds the earlier percentages, so a call that added to them instead of
    // starting afresh would fail here.
    for (int i = 0; i < 4; ++i) {
        y[10 + i] = 100.0f - 0.4f * float(i % 2);
        w[10 + i] = 0.25f;
    }
    calc_wresids(10, 13, per, y.data(), f.data(), wrd.data(), w.data());
    EXPECT_FLOAT_EQ(per[0], 100.0f);
    EXPECT_FLOAT_EQ(per[1], 100.0f);
    EXPECT_FLOAT_EQ(per[2], 100.0f);
    EXPECT_FLOAT_EQ(per[3], 0.0f);
}

// The 5 sits in channel 7, the last of the range. Counting it would give (17 + 25) / (6 + 25) = 42
// / 31 instead of 17 / 6.
TEST(DurbinWatson, WorkedSeriesLeavesTheLastChannelOut)
{
    Curve wrd(kChannels, 0.0f);
    const float r[5] = {1, -1, 2, 0, 5};
    std::copy(r, r + 5, wrd.begin() + 3);
    float dw = kUntouched;
    // differences over 4..6: 4 + 9 + 4 = 17; squares over 3..6: 1 + 1 + 4 + 0 = 6
    calc_DW(3, 7, &dw, wrd.data());
    EXPECT_FLOAT_EQ(dw, 17.0f / 6.0f);

    // A perfect fit: 0, not a division by zero.
    std::fill(wrd.begin(), wrd.end(), 0.0f);
    std::feclearexcept(FE_ALL_EXCEPT);
    calc_DW(3, 7, &dw, wrd.data());
    EXPECT_EQ(dw, 0.0f);
    EXPECT_FALSE(std::fetestexcept(FE_INVALID | FE_DIVBYZERO));
}

// The output is indexed by lag, not by channel, so the range 20..22 fills crd from 0. Each lag is
// averaged over its own number of pairs, three at lag 0 and two at lag 1, before the division by
// m0.
TEST(Autocorrelation, WorkedSeriesByLagFromZero)
{
    Curve wrd(kChannels, 0.0f);
    wrd[20] = 1.0f;
    wrd[21] = 2.0f;
    wrd[22] = 3.0f;
    Curve crd = sentinelCurve();
    calc_cresids(20, 22, wrd.data(), crd.data());
    // m0 = 14 / 3; lag 1: (2 + 6) / 2 / m0 = 6 / 7
    EXPECT_FLOAT_EQ(crd[0], 1.0f);
    EXPECT_FLOAT_EQ(crd[1], 6.0f / 7.0f);
    EXPECT_EQ(crd[2], kUntouched);
}

TEST(Autocorrelation, WritesHalfTheChannelCountPlusOneLags)
{
    // Half the count is rounded down, so 10 and 11 channels both end at lag 5.
    for (int count : {10, 11}) {
        SCOPED_TRACE(count);
        Curve wrd(kChannels, 0.0f);
        for (int j = 0; j < count; ++j)
            wrd[100 + j] = float((j * 7) % 5) - 2.0f;
        Curve crd = sentinelCurve();
        calc_cresids(100, 100 + count - 1, wrd.data(), crd.data());
        EXPECT_FLOAT_EQ(crd[0], 1.0f);
        EXPECT_NE(crd[5], kUntouched);
        EXPECT_EQ(crd[6], kUntouched);
    }
    // With all residuals zero m0 is 0 and each ratio would be 0 / 0. The expected result is 0 at
    // each lag, even at lag 0, which is 1 for other data.
    Curve zeros(kChannels, 0.0f);
    Curve crd = sentinelCurve();
    std::feclearexcept(FE_ALL_EXCEPT);
    calc_cresids(0, 10, zeros.data(), crd.data());
    EXPECT_FALSE(std::fetestexcept(FE_INVALID | FE_DIVBYZERO));
    for (int d = 0; d <= 5; ++d)
        EXPECT_EQ(crd[d], 0.0f);
}

// The flat part up to channel 49 holds ten full cycles of 90 to 94. Channel 50 is back at 90 and
// must stay out: with it the mean would be 4690 / 51, about 91.96.
TEST(ResponseBackground, MeanOfTheChannelsBeforeTheRise)
{
    // 90 + n mod 5 up to channel 50 (mean 92 over 0..49), then a rise.
    Curve p(kChannels, 0.0f);
    for (int n = 0; n <= 50; ++n)
        p[n] = 90.0f + float(n % 5);
    const float rise[] = {95, 200, 1000, 600, 300, 150};
    std::copy(std::begin(rise), std::end(rise), p.begin() + 51);
    EXPECT_FLOAT_EQ(get_bkgnd(p.data(), 0, 56), 92.0f);
}

TEST(ResponseBackground, ZeroWhenTheResponseRisesAtOnce)
{
    for (int start : {0, 1}) {
        SCOPED_TRACE(start);
        Curve p(kChannels, 0.0f);
        for (int n = start; n < 40; ++n)
            p[n] = 5.0f + 100.0f * float(n - start); // rises to the last channel
        // Channel 0 is the curve's first channel: nothing before it is read.
        EXPECT_EQ(get_bkgnd(p.data(), 0, 39), 0.0f);
    }
}

// The rebuilt curve starts with the full amplitude at channel 1 and runs to idm[7], while the
// decay's area is summed from idm[6]: 95 channels of 3 make 285. The exponential's own area is
// about 21.02, so the scale is about 13.56.
TEST(DeltaImpulse, ExponentialScaledToTheDecaysArea)
{
    fvabi::EQUATION eqn{};
    fvabi::EQN_STATS stats{};
    eqn.B[0] = 2.0f;
    eqn.tau[0] = 10.0f;
    stats.uB[0] = 0.2f;
    stats.utau[0] = 1.0f;
    Curve y(kChannels, 0.0f);
    for (int n = 5; n <= 99; ++n)
        y[n] = 3.0f;
    int32_t idm[8] = {0, 0, 0, 0, 0, 0, 5, 99};
    Curve d(kChannels, 0.0f), dw(kChannels, 0.0f);
    d[0] = dw[0] = kUntouched;

    const double c = std::exp(-0.1);
    double area = 0.0;
    for (int j = 1; j <= 99; ++j)
        area += 2.0 * std::pow(c, j - 1);
    const double scale = 95.0 * 3.0 / area;
    EXPECT_NEAR(calc_delta_impulse(1, &eqn, &stats, idm, y.data(), d.data(), dw.data()), scale,
                1e-5 * scale);
    for (int j : {1, 2, 50, 99}) {
        const double term = 2.0 * std::pow(c, j - 1);
        EXPECT_NEAR(d[j], scale * term, 1e-5 * scale * term) << j;
        // The relative variances of amplitude and lifetime add up: (0.2 / 2)^2 = 0.01 and (j * 1 /
        // 10^2)^2 = j * j * 1e-4. At channel 10 the two are equal.
        const double variance = scale * scale * term * term * (j * j * 1e-4 + 0.01);
        EXPECT_NEAR(dw[j], variance, 1e-5 * variance) << j;
    }
    EXPECT_EQ(d[0], kUntouched);
    EXPECT_EQ(d[100], 0.0f);
}

// eqn is zeroed and only tau is set, so the amplitude is 0. The call must return 0 and raise the
// divide-by-zero flag, with both curves left as they were.
TEST(DeltaImpulse, ZeroAmplitudeIsAnArithmeticFaultThatLeavesTheCurvesAlone)
{
    fvabi::EQUATION eqn{};
    fvabi::EQN_STATS stats{};
    eqn.tau[0] = 10.0f;
    stats.uB[0] = 0.2f;
    Curve y(kChannels, 1.0f), d(kChannels, 0.0f), dw(kChannels, 0.0f);
    int32_t idm[8] = {0, 0, 0, 0, 0, 0, 0, 50};
    std::feclearexcept(FE_ALL_EXCEPT);
    EXPECT_EQ(calc_delta_impulse(1, &eqn, &stats, idm, y.data(), d.data(), dw.data()), 0.0f);
    EXPECT_TRUE(std::fetestexcept(FE_DIVBYZERO));
    // The flag just raised would otherwise outlive this test in the thread's floating-point state.
    std::feclearexcept(FE_ALL_EXCEPT);
    EXPECT_EQ(d[1], 0.0f);
    EXPECT_EQ(dw[1], 0.0f);
}

// Each call breaks its range in one way: a first channel of -1, a last channel of 10000 where 9999
// is the highest index, or a last channel before the first. The input is all ones, so a background
// of 0 cannot be a computed mean.
TEST(Statistics, RangesOutsideTheCurveWriteNothing)
{
    Curve a(kChannels, 1.0f), out = sentinelCurve();
    float per[4] = {kUntouched, kUntouched, kUntouched, kUntouched};
    float dw = kUntouched;
    calc_wresids(-1, 10, per, a.data(), a.data(), out.data(), a.data());
    calc_DW(5, 10000, &dw, a.data());
    calc_cresids(10, 9, a.data(), out.data());
    int32_t idm[8] = {0, 0, 0, 0, 0, 0, 0, 10000};
    calc_weighting(a.data(), idm, out.data());
    EXPECT_EQ(per[0], kUntouched);
    EXPECT_EQ(dw, kUntouched);
    EXPECT_EQ(out[0], kUntouched);
    EXPECT_EQ(out[10], kUntouched);
    EXPECT_EQ(get_bkgnd(a.data(), 10, 10000), 0.0f);
}

} // namespace
