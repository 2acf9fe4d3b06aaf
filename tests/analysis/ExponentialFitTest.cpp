// The exponential fit workflow without a form: decays with known parameters
// and Poisson noise from a fixed seed, laid at their own channels (not
// channel 0), fitted as tail fits and by reconvolution; the refused and
// failed fits; the response background estimate.
#include "EmulatedDecays.h"
#include "FitTestSupport.h"
#include "PhysicalDecays.h"

#include "analysis/AnalysisExceptions.h"
#include "analysis/ExponentialFit.h"
#include "analysis/ScanCombine.h"
#include "analysis/ScanTransforms.h"
#include "core/TMeasContainer.h"
#include "core/TTimeScan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace vexa;
using namespace vexa::test;

namespace {

struct Component {
    double amplitude; // counts at t0 (tail) or factor on the convolved response
    double tauCh;
};

// Means of a decay whose values start at channel `first`: the background,
// and from channel t0 on the components amplitude exp(-(n - t0) / tau).
std::vector<float> tailMeans(int first, int count, double background, const std::vector<Component>& components,
                             int t0)
{
    std::vector<float> mean(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const int n = first + i;
        double y = background;
        if (n >= t0)
            for (const Component& c : components)
                y += c.amplitude * std::exp(-(n - t0) / c.tauCh);
        mean[size_t(i)] = float(y);
    }
    return mean;
}

FitCurveData curve(const std::vector<float>& values, int first, int weighting = 0,
                   const std::vector<float>& variances = {})
{
    FitCurveData c;
    c.values = values;
    c.first = first;
    c.last = first + int(values.size()) - 1;
    c.weighting = weighting;
    c.variances = variances;
    return c;
}

// The reduced chi-square of a good fit lies within its spread around 1.
void expectChiSquareNearOne(const ExponentialFitResult& r)
{
    EXPECT_NEAR(r.chiSquare, 1.0, 0.03 + 4.0 * std::sqrt(2.0 / r.freeDegrees));
}

// The weighted residuals and their statistics by their definitions, from
// the decay's values, its weights and the fitted curve.
void expectResidualsByDefinition(const ExponentialFitResult& r, const std::vector<float>& y,
                                 const std::vector<double>& weights, int first, int lo, int hi)
{
    const FitResiduals& got = r.residuals;
    ASSERT_EQ(got.weighted.size(), size_t(hi - lo + 1));
    std::vector<double> wr;
    int within[3] = {};
    for (int n = lo; n <= hi; ++n) {
        const size_t i = size_t(n - first);
        const double v = std::sqrt(weights[i]) * (double(y[i]) - r.fitted[size_t(n - lo)]);
        wr.push_back(v);
        for (int s = 0; s < 3; ++s)
            within[s] += std::fabs(v) < s + 1 ? 1 : 0;
        ASSERT_NEAR(got.weighted[size_t(n - lo)], v, 1e-4 * (1 + std::fabs(v))) << "channel " << n;
    }
    double num = 0, den = 0;
    for (size_t i = 1; i + 1 < wr.size(); ++i)
        num += (wr[i] - wr[i - 1]) * (wr[i] - wr[i - 1]);
    for (size_t i = 0; i + 1 < wr.size(); ++i)
        den += wr[i] * wr[i];
    EXPECT_NEAR(got.durbinWatson, num / den, 1e-4);
    for (int s = 0; s < 3; ++s)
        EXPECT_NEAR(got.percent[size_t(s)], 100.0 * within[s] / double(wr.size()), 1e-3) << s + 1;
    EXPECT_NEAR(got.percent[3], 100.0 - 100.0 * within[2] / double(wr.size()), 1e-3);
}

struct TailCase {
    const char* name;
    std::vector<Component> truth;
    double background;
    std::vector<LifetimeStart> starts; // a held lifetime is held at its true value
    bool backgroundHeld;
    bool varianceWeights; // values with the variances of their counts (a processed decay), else counts
    unsigned seed;
};

TEST(ExponentialFit, TailFitsRecoverKnownParametersAtTheDecaysChannels)
{
    // Values from channel 300; the decay starts at channel 350.
    constexpr int kFirst = 300, kCount = 1000, kT0 = 350, kLo = 360, kHi = 1299;
    const TailCase cases[] = {
        {"one exponential", {{5000, 40}}, 20, {{30, false}}, false, false, 31},
        {"two, one held, variance weights", {{4000, 8}, {1000, 60}}, 30, {{8, true}, {40, false}}, false, true, 32},
        {"held background", {{5000, 40}}, 20, {{30, false}}, true, false, 33},
    };
    for (const TailCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<float> mean = tailMeans(kFirst, kCount, c.background, c.truth, kT0);
        const std::vector<float> y = withPoissonNoise(mean, c.seed);
        ExponentialFitInput in;
        in.decay = c.varianceWeights ? curve(y, kFirst, -1, y) : curve(y, kFirst);
        in.lo = kLo;
        in.hi = kHi;
        in.lifetimes = c.starts;
        in.background = float(c.background);
        in.backgroundHeld = c.backgroundHeld;
        in.shiftCh = 0.25f; // no shift in a tail fit: handed back as given

        const ExponentialFitResult r = runExponentialFit(in);
        ASSERT_EQ(r.code, FIT_CONVERGED) << r.fault;
        const size_t n = c.truth.size();
        ASSERT_EQ(r.components.size(), n);
        EXPECT_EQ(r.freeDegrees, kHi - kLo + 1 - int(2 * n + 1));
        // Counts, and values with the variances of their counts, are
        // refitted with the model's variances.
        EXPECT_GT(r.weightRefits, 0);
        expectChiSquareNearOne(r);
        for (size_t k = 0; k < n; ++k) {
            SCOPED_TRACE("exponential " + std::to_string(k));
            const FitComponent& got = r.components[k];
            const Component& truth = c.truth[k];
            EXPECT_EQ(got.held, c.starts[k].held);
            if (got.held) {
                EXPECT_EQ(got.tauCh, c.starts[k].tauCh);
                EXPECT_EQ(got.tauSdCh, 0.0f);
            } else {
                ASSERT_GT(got.tauSdCh, 0.0f);
                EXPECT_NEAR(got.tauCh, truth.tauCh, 3 * got.tauSdCh);
            }
            // The component's value at the channel before lo.
            const double atLo = truth.amplitude * std::exp(-(kLo - 1 - kT0) / truth.tauCh);
            EXPECT_NEAR(got.amplitude, atLo, 3 * got.amplitudeSd + 0.01 * atLo);
        }
        if (c.backgroundHeld) {
            EXPECT_EQ(r.background, float(c.background));
            EXPECT_EQ(r.backgroundSd, 0.0f);
        } else {
            EXPECT_NEAR(r.background, c.background, 3 * r.backgroundSd);
        }
        EXPECT_EQ(r.shiftCh, 0.25f);
        EXPECT_EQ(r.shiftSdCh, 0.0f);

        // The fitted curve from index 0 is the model of the returned
        // parameters at channels lo..hi.
        ASSERT_EQ(r.fitted.size(), size_t(kHi - kLo + 1));
        for (int ch = kLo; ch <= kHi; ch += 47) {
            double model = r.background;
            for (const FitComponent& k : r.components)
                model += k.amplitude * std::exp(-(ch - kLo + 1) / double(k.tauCh));
            EXPECT_NEAR(r.fitted[size_t(ch - kLo)], model, 1e-4 * model) << "channel " << ch;
        }

        // Weighted by the fitted curve (at least one count).
        std::vector<double> weights(y.size(), 0.0);
        for (int ch = kLo; ch <= kHi; ++ch)
            weights[size_t(ch - kFirst)] = 1.0 / std::max(1.0, double(r.fitted[size_t(ch - kLo)]));
        expectResidualsByDefinition(r, y, weights, kFirst, kLo, kHi);
        double chiSquare = 0;
        for (int ch = kLo; ch <= kHi; ++ch) {
            const size_t i = size_t(ch - kFirst);
            const double d = y[i] - double(r.fitted[size_t(ch - kLo)]);
            chiSquare += weights[i] * d * d;
        }
        EXPECT_NEAR(r.chiSquare, chiSquare / r.freeDegrees, 1e-4 * r.chiSquare);
        // The residuals dialog's way (decay and fitted curve as scans give
        // them) gives the fit's own residuals.
        const FitResiduals again = computeFitResiduals(in.decay, r.fitted, kLo, kHi);
        EXPECT_EQ(again.weighted, r.residuals.weighted);
        EXPECT_EQ(again.durbinWatson, r.residuals.durbinWatson);
        EXPECT_EQ(again.percent, r.residuals.percent);
    }
}

TEST(ExponentialFit, VariancesFourTimesLargerQuarterTheChiSquareAndDoubleTheDeviations)
{
    const std::vector<float> mean = tailMeans(0, 800, 25, {{3000, 15}, {800, 90}}, 50);
    const std::vector<float> y = withPoissonNoise(mean, 41);
    std::vector<float> quadrupled(mean.size());
    for (size_t i = 0; i < mean.size(); ++i)
        quadrupled[i] = 4 * mean[i];
    ExponentialFitInput in;
    in.lo = 55;
    in.hi = 799;
    in.lifetimes = {{10, false}, {60, false}};
    in.decay = curve(y, 0, -1, mean);
    const ExponentialFitResult one = runExponentialFit(in);
    in.decay = curve(y, 0, -1, quadrupled);
    const ExponentialFitResult four = runExponentialFit(in);
    ASSERT_EQ(one.code, FIT_CONVERGED);
    ASSERT_EQ(four.code, FIT_CONVERGED);
    EXPECT_NEAR(four.chiSquare, one.chiSquare / 4, 1e-5 * one.chiSquare);
    EXPECT_NEAR(four.background, one.background, 1e-5 * std::fabs(one.background));
    EXPECT_NEAR(four.backgroundSd, 2 * one.backgroundSd, 1e-4 * one.backgroundSd);
    for (size_t k = 0; k < 2; ++k) {
        EXPECT_NEAR(four.components[k].tauCh, one.components[k].tauCh, 1e-5 * one.components[k].tauCh);
        EXPECT_NEAR(four.components[k].tauSdCh, 2 * one.components[k].tauSdCh, 1e-4 * one.components[k].tauSdCh);
        EXPECT_NEAR(four.components[k].amplitudeSd, 2 * one.components[k].amplitudeSd,
                    1e-4 * one.components[k].amplitudeSd);
    }
}

TEST(ExponentialFit, ReconvolutionRecoversLifetimesAndTheResponsesShift)
{
    // The response lies at channels 50..549, its peak at 200; the decay,
    // channels 0..999, was excited two channels later.
    constexpr int kRespFirst = 50, kRespCount = 500;
    const std::vector<Component> truth{{1500, 20}, {1500, 100}};
    const std::vector<float> response = [] {
        const std::vector<float> all = withPoissonNoise(modelResponse(1000, 1e5, 200, 3), 99);
        return std::vector<float>(all.begin() + kRespFirst, all.begin() + kRespFirst + kRespCount);
    }();
    const std::vector<float> mean = modelDecay(1000, 5, {{1500, 20}, {1500, 100}}, 202, 3);
    const std::vector<float> y = withPoissonNoise(mean, 1234);

    struct Case {
        const char* name;
        ShiftMode mode;
        float shiftCh;
    } cases[] = {
        {"fitted", ShiftMode::Fitted, 0.001f},
        {"held", ShiftMode::Held, -2.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExponentialFitInput in;
        in.decay = curve(y, 0, -1, mean);
        in.response = curve(response, kRespFirst);
        in.lo = 150;
        in.hi = 999;
        in.lifetimes = {{16, false}, {80, false}};
        in.shift = c.mode;
        in.shiftCh = c.shiftCh;
        const ExponentialFitResult r = runExponentialFit(in);
        ASSERT_EQ(r.code, FIT_CONVERGED) << r.fault;
        EXPECT_EQ(r.freeDegrees, 999 - 150 + 1 - 6);
        expectChiSquareNearOne(r);
        for (size_t k = 0; k < 2; ++k) {
            const FitComponent& got = r.components[k];
            ASSERT_GT(got.tauSdCh, 0.0f);
            EXPECT_NEAR(got.tauCh, truth[k].tauCh, 3 * got.tauSdCh) << k;
            // The response was measured at 1e5 counts per unit of the model.
            EXPECT_NEAR(got.amplitude, truth[k].amplitude / 1e5, 3 * got.amplitudeSd + 0.01 * got.amplitude) << k;
        }
        EXPECT_NEAR(r.background, 5, 3 * r.backgroundSd);
        if (c.mode == ShiftMode::Held) {
            EXPECT_EQ(r.shiftCh, -2.0f);
            EXPECT_EQ(r.shiftSdCh, 0.0f);
        } else {
            ASSERT_GT(r.shiftSdCh, 0.0f);
            EXPECT_NEAR(r.shiftCh, -2.0, 3 * r.shiftSdCh + 0.05);
        }
    }
}

TEST(ExponentialFit, RefusedAndFailedFitsReturnNoParameters)
{
    const std::vector<float> y = withPoissonNoise(tailMeans(0, 600, 20, {{1000, 6}, {200, 40}}, 0), 7);
    const std::vector<float> noCounts(600, 0.0f);
    std::vector<float> huge = y;
    huge[500] = 1e30f;
    const std::vector<float> unitVariances(600, 1.0f);

    auto base = [&] {
        ExponentialFitInput in;
        in.decay = curve(y, 0);
        in.lo = 5;
        in.hi = 599;
        in.lifetimes = {{4, false}, {30, false}};
        return in;
    };
    // Each case's input is the base with one change.
    std::vector<std::pair<std::string, ExponentialFitInput>> inputs;
    std::vector<std::pair<int32_t, std::string>> expected;
    auto add = [&](const char* name, ExponentialFitInput in, int32_t code, const char* fault = "") {
        inputs.emplace_back(name, std::move(in));
        expected.emplace_back(code, fault);
    };
    {
        auto in = base();
        in.lifetimes.clear();
        add("no lifetime", in, FIT_BAD_SETUP);
    }
    {
        auto in = base();
        in.hi = in.lo;
        add("empty range", in, FIT_BAD_SETUP);
    }
    {
        auto in = base();
        in.response = curve(noCounts, 0);
        add("response without counts", in, FIT_SINGULAR);
    }
    {
        auto in = base();
        in.decay = curve(huge, 0, -1, unitVariances);
        add("count near the float limit", in, kFitFault, "Floating point overflow");
    }
    for (size_t i = 0; i < inputs.size(); ++i) {
        SCOPED_TRACE(inputs[i].first);
        const ExponentialFitResult r = runExponentialFit(inputs[i].second);
        EXPECT_EQ(r.code, expected[i].first);
        EXPECT_EQ(r.fault, expected[i].second);
        EXPECT_FALSE(r.converged());
        EXPECT_TRUE(r.components.empty());
        EXPECT_TRUE(r.fitted.empty());
        EXPECT_TRUE(r.residuals.weighted.empty());
    }

    // Curves the work curves cannot hold are refused before any fit.
    const std::vector<float> decay(1000, 10.0f);
    ExponentialFitInput past = base();
    past.decay = curve(decay, 9500);
    past.lo = 9600;
    past.hi = 9900;
    EXPECT_THROW(
        {
            try {
                runExponentialFit(past);
            } catch (const EInvalidParameter& e) {
                EXPECT_STREQ(e.what(), "Channels 9500 to 10499 lie outside the fitting range of channels 0 to 9999.");
                throw;
            }
        },
        EInvalidParameter);
    ExponentialFitInput responsePast = base();
    responsePast.response = curve(decay, 9001);
    EXPECT_THROW(runExponentialFit(responsePast), EInvalidParameter);
}

TEST(ExponentialFit, CurvesNoExponentialsFollowAreFailuresWithTheCurveReached)
{
    // Curves that four exponentials cannot follow, from three sets of start
    // lifetimes: whatever path a fit takes, none describes the counts, and
    // none may be reported as a fit. Each is a failure without a fault,
    // with its reason, and with the curve it reached and that curve's
    // chi-square, far above what counts allow. Only a fit that converged
    // (failing the chi-square test alone) carries parameters, for the
    // operator to keep.
    struct Case {
        const char* name;
        float (*count)(int n);
    };
    const Case cases[] = {
        {"spike every 4 channels", [](int n) { return 100.0f + (n % 4 == 0 ? 1000.0f : 0.0f); }},
        {"spike every 5 channels", [](int n) { return 100.0f + (n % 5 == 0 ? 1000.0f : 0.0f); }},
        {"spike every 8 channels", [](int n) { return 100.0f + (n % 8 == 0 ? 1000.0f : 0.0f); }},
        {"rising", [](int n) { return float(10.0 * std::exp(n / 60.0)); }},
        {"sawtooth", [](int n) { return 100.0f + 20.0f * float(n % 50); }},
        {"step", [](int n) { return n < 200 ? 100.0f : 2000.0f; }},
    };
    const float taus[4] = {2.0f, 10.0f, 40.0f, 150.0f};
    const float startScales[] = {0.6f, 1.0f, 1.5f};
    for (const Case& c : cases) {
        std::vector<float> counts(400);
        for (int n = 0; n < 400; ++n)
            counts[size_t(n)] = c.count(n);
        for (float scale : startScales) {
            SCOPED_TRACE(std::string(c.name) + ", start lifetimes x" + std::to_string(scale));
            ExponentialFitInput in;
            in.decay = curve(counts, 0);
            in.lo = 1;
            in.hi = 399;
            for (float tau : taus)
                in.lifetimes.push_back({tau * scale, false});
            const ExponentialFitResult r = runExponentialFit(in);
            EXPECT_FALSE(r.converged()) << "chi-square " << r.chiSquare;
            EXPECT_TRUE(r.code == FIT_NOT_CONVERGED || r.code == kFitRejected) << r.code;
            EXPECT_EQ(r.fault, "");
            EXPECT_FALSE(r.reason.empty());
            EXPECT_TRUE(r.components.empty() || r.keepable());
            EXPECT_EQ(r.fitted.size(), size_t(in.hi - in.lo + 1));
            EXPECT_GT(r.chiSquare, 2.0);
        }
    }
}

TEST(ExponentialFit, ResponseBackgroundIsTheLevelBeforeItsRise)
{
    // 30 channels at 7 counts from channel 100, then a peak of 1000 above
    // them at channel 160. The first channel, which the estimate leaves
    // out, holds 100.
    std::vector<float> response(200);
    for (size_t i = 0; i < response.size(); ++i)
        response[i] = float(7.0 + (i < 30 ? 0.0 : 1000.0 * std::exp(-std::pow((double(i) - 60) / 4, 2))));
    response[0] = 100;
    EXPECT_FLOAT_EQ(estimateResponseBackground(response, 100, 299), 7.0f);
    // A response that rises at once has no background before it.
    const std::vector<float> rising{0, 100, 1000, 100, 0};
    EXPECT_EQ(estimateResponseBackground(rising, 100, 104), 0.0f);
    EXPECT_THROW(estimateResponseBackground(response, 9900, 10099), EInvalidParameter);
}

} // namespace

namespace {

// A response of counts laid out by hand: value per channel from channel
// 100 on.
struct RegionCase {
    const char* name;
    std::vector<float> values;
    float background;
    std::vector<std::pair<int, int>> regions; // expected, channels
};

TEST(ExponentialFit, ResponseSignalRegionsEndWhereTheResponseReturnsToItsBackground)
{
    const RegionCase cases[] = {
        {"flat background around a peak", {7, 7, 7, 8, 20, 90, 40, 9, 7, 7, 7}, 7, {{103, 107}}},
        // One channel at the background inside the tail does not end it;
        // the region ends where three channels' mean lies within the noise
        // of the background, and a channel at the background beside the
        // rise (no light once the background is off) may join it.
        {"a dip in the tail", {7, 7, 30, 90, 20, 7, 20, 12, 7, 7, 7}, 7, {{101, 107}}},
        {"counts around a background below one", {3, 0, 0, 1, 50, 400, 60, 1, 0, 0, 2}, 0.8f, {{103, 107}}},
        {"region up to both ends", {50, 90, 60, 30, 10}, 7, {{100, 104}}},
        {"peak not above the background", {5, 6, 7, 6, 5}, 7, {{100, 104}}},
        {"background zero", {0, 0, 0, 2, 300, 40, 1, 0, 0}, 0, {{103, 106}}},
        {"a reflection after the peak", {7, 7, 30, 90, 20, 7, 7, 7, 25, 60, 20, 7, 7}, 7, {{101, 104}, {107, 110}}},
        {"a one-channel spike is no signal", {7, 7, 30, 90, 20, 7, 7, 7, 7, 300, 7, 7, 7}, 7, {{101, 104}}},
    };
    for (const RegionCase& c : cases) {
        SCOPED_TRACE(c.name);
        const int last = 100 + int(c.values.size()) - 1;
        const std::vector<ChannelRange> got = responseSignalRegions(c.values, 100, last, c.background);
        ASSERT_EQ(got.size(), c.regions.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].first, c.regions[i].first);
            EXPECT_EQ(got[i].last, c.regions[i].second);
        }
    }
    EXPECT_THROW(responseSignalRegions(cases[0].values, 9995, 10005, 7), EInvalidParameter);
}

TEST(ExponentialFit, ResponseChannelsOfBackgroundAloneDoNotEnterTheFit)
{
    // A response with a background of 2 counts: its signal at 60 +- about
    // 25 channels.
    std::vector<float> mean = modelResponse(1000, 2e4, 60, 3);
    for (float& m : mean)
        m += 2;
    const std::vector<float> response = withPoissonNoise(mean, 5);
    const std::vector<ChannelRange> regions = responseSignalRegions(response, 0, 999, 2);
    ASSERT_EQ(regions.size(), 1u);
    const ChannelRange peak = regions[0];
    ASSERT_GT(peak.first, 20);
    ASSERT_LT(peak.last, 100);
    // The same response with other noise (and a one-channel spike) beyond the region
    // and the two quiet channels that close it.
    std::vector<float> other = withPoissonNoise(mean, 6);
    std::copy(response.begin() + peak.first - 2, response.begin() + peak.last + 3, other.begin() + peak.first - 2);
    other[500] = 300;
    ASSERT_NE(other, response);
    const std::vector<float> decay = withPoissonNoise(modelDecay(1000, 3, {{400, 30}}, 62, 3), 7);

    ExponentialFitResult fits[2];
    for (int i = 0; i < 2; ++i) {
        ExponentialFitInput in;
        in.decay = curve(decay, 0);
        in.response = curve(i == 0 ? response : other, 0);
        in.responseBackground = 2;
        in.lo = 1;
        in.hi = 999;
        in.lifetimes = {{20, false}};
        in.shift = ShiftMode::Fitted;
        in.shiftCh = 0.5f;
        fits[i] = runExponentialFit(in);
        ASSERT_EQ(fits[i].code, FIT_CONVERGED) << fits[i].fault;
    }
    EXPECT_EQ(fits[1].components[0].tauCh, fits[0].components[0].tauCh);
    EXPECT_EQ(fits[1].components[0].amplitude, fits[0].components[0].amplitude);
    EXPECT_EQ(fits[1].background, fits[0].background);
    EXPECT_EQ(fits[1].shiftCh, fits[0].shiftCh);
    EXPECT_EQ(fits[1].fitted, fits[0].fitted);
    EXPECT_NEAR(fits[0].components[0].tauCh, 30, 3 * fits[0].components[0].tauSdCh);
}

// The 2 ns / 8 ns decay of the emulated card and its response, fitted as
// the reconvolution dialog sets the fit up: the lifetimes' errors are
// covered by their reported deviations, without bias. (The bench's table
// has 100 seeds; eight here, so the mean's own spread is about 0.35.)
// Every fit converged, and each lifetime's error in units of its
// deviation averages near 0 and spreads near 1.
void expectUnbiased(const BiasRow& row, const EmulatedSample& sample)
{
    EXPECT_EQ(row.failed, 0) << row.failures;
    for (size_t k = 0; k < 2; ++k) {
        SCOPED_TRACE(sample.lifetimesNs[k]);
        EXPECT_NEAR(row.meanRatio[k], 0, 0.75);
        EXPECT_GT(row.spreadRatio[k], 0.6);
        EXPECT_LT(row.spreadRatio[k], 1.5);
    }
}

TEST(ExponentialFit, EmulatedDecaysGiveLifetimesWithoutBias)
{
    const EmulatedSample sample;
    const std::vector<double> starts{1.5, 6};
    const std::vector<uint32_t> seeds{1, 2, 3, 4, 5, 6, 7, 8};
    for (double counts : {1e5, 1e6}) {
        SCOPED_TRACE(counts);
        expectUnbiased(measureBias(sample, counts, false, seeds, starts), sample);
    }
}

// Decays the program's processings make from counts carry the variances of
// those counts: Data > Scale... (by 0.37, by 3.7), Normalise (to the
// decay's own peak: values unchanged), Add of a second measurement and
// Subtract Base Line. Weighted as counts are, by the fitted curve at what a
// count is worth in their values, their lifetimes scatter about the truth
// by their deviations as the counts' do (weighted by their own noisy values
// they pulled both lifetimes short by 1.6 and 3.3 deviations on average).
TEST(ExponentialFit, ProcessedDecaysGiveLifetimesWithoutBias)
{
    const EmulatedSample sample;
    const auto made = [](const std::vector<float>& counts,
                         const std::function<ProcessingResult(TMeasContainer&)>& run) {
        TMeasContainer c("Sample", 1500, "Time Scan");
        c.AddScan(decayScan("decay", float(EmulatedSample().channelNs()), counts));
        const ProcessingResult r = run(c);
        EXPECT_EQ(r.scans.size(), 1u);
        const auto* t = r.scans.empty() ? nullptr : dynamic_cast<const TTimeScan*>(r.scans[0].get());
        if (!t)
            return ProcessedDecay{};
        EXPECT_EQ(t->GetStatistics(), 2);
        return ProcessedDecay{t->Data().toVector(), t->SecondData().toVector()};
    };
    struct Case {
        const char* name;
        DecayProcessing process;
    };
    const Case cases[] = {
        {"scaled by 0.37",
         [&](const std::vector<float>& n, uint32_t) {
             return made(n, [](TMeasContainer& c) { return ScaleScans(c, "0.37", {}); });
         }},
        {"scaled by 3.7",
         [&](const std::vector<float>& n, uint32_t) {
             return made(n, [](TMeasContainer& c) { return ScaleScans(c, "3.7", {}); });
         }},
        {"normalised to its peak",
         [&](const std::vector<float>& n, uint32_t) {
             return made(n, [](TMeasContainer& c) {
                 return NormaliseContainer(c, std::stod(NormaliseValueText(c.GetScan(0))));
             });
         }},
        {"added to a second measurement",
         [&](const std::vector<float>& n, uint32_t seed) {
             const EmulatedMeasurement second = measureOnEmulatedCard(sample, seed + 500, 1e5, false);
             TMeasContainer operand("Second", 1500, "Time Scan");
             operand.AddScan(decayScan("second", float(sample.channelNs()), second.decay));
             return made(n, [&](TMeasContainer& c) {
                 return CombineContainer({&c, &operand.GetScan(0), CombineOp::Add, false});
             });
         }},
        {"base line subtracted",
         [&](const std::vector<float>& n, uint32_t) {
             return made(n, [](TMeasContainer& c) { return SubtractBaseLine(c, "3", {}); });
         }},
    };
    const std::vector<uint32_t> seeds{1, 2, 3, 4, 5, 6, 7, 8};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const BiasRow row = measureBias(sample, 1e5, false, seeds, {1.5, 6}, k.process);
        expectUnbiased(row, sample);
        EXPECT_EQ(row.beyondFive, 0);
    }
}

// A wrong set-up (the decay's light a channel after the response's, the
// shift left out) is refused alike on counts and on the same counts scaled
// by 0.37: judged at the fitted curve, the chi-square of values with the
// variances of counts spreads as that of counts. The right set-up stands
// on both.
TEST(ExponentialFit, ScaledDecayIsJudgedByItsChiSquareAsItsCounts)
{
    const std::vector<ResponsePeak> response{{1.0, 100, 3}}, light{{1.0, 101, 3}};
    const std::vector<float> irf = poissonCounts(binnedResponse(1000, 1e6, 0, response), 70);
    for (unsigned seed : {71u, 72u, 73u}) {
        SCOPED_TRACE(seed);
        const std::vector<float> counts =
            poissonCounts(binnedDecay(1000, 1e6, 10, {{0.7, 40}, {0.3, 160}}, light), seed);
        TMeasContainer c("Sample", 1500, "Time Scan");
        c.AddScan(decayScan("decay", 0.05f, counts));
        const ProcessingResult scaled = ScaleScans(c, "0.37", {});
        ASSERT_EQ(scaled.scans.size(), 1u);
        const auto& t = dynamic_cast<const TTimeScan&>(*scaled.scans[0]);
        const std::vector<float> values = t.Data().toVector(), variances = t.SecondData().toVector();
        for (ShiftMode shift : {ShiftMode::None, ShiftMode::Fitted}) {
            SCOPED_TRACE(shift == ShiftMode::None ? "shift left out" : "shift fitted");
            ExponentialFitInput in;
            in.response = curve(irf, 0);
            in.lo = 60;
            in.hi = 999;
            in.lifetimes = {{30, false}, {120, false}};
            in.shift = shift;
            in.decay = curve(counts, 0);
            const ExponentialFitResult raw = runExponentialFit(in);
            in.decay = curve(values, 0, -1, variances);
            const ExponentialFitResult processed = runExponentialFit(in);
            EXPECT_EQ(raw.code, shift == ShiftMode::None ? kFitRejected : FIT_CONVERGED) << raw.reason;
            EXPECT_EQ(processed.code, raw.code) << processed.reason;
            EXPECT_NEAR(processed.chiSquare, raw.chiSquare, 0.05 * raw.chiSquare);
        }
    }
}

TEST(ExponentialFit, NoiseFreeEmulatedDecaysGiveTheTrueLifetimes)
{
    const EmulatedSample sample;
    struct Case {
        double counts;
        double within[2]; // |fitted - true| / deviation, per lifetime
    } cases[] = {
        {1e5, {0.15, 0.15}},
        {1e6, {0.15, 0.15}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.counts);
        const BiasRow row = measureBias(sample, c.counts, true, {1}, {1.5, 6});
        ASSERT_EQ(row.failed, 0) << row.failures;
        for (size_t k = 0; k < 2; ++k)
            EXPECT_NEAR(row.meanRatio[k], 0, c.within[k]) << sample.lifetimesNs[k];
    }
}

} // namespace

namespace {

// Decays drawn from the physical model (a Gaussian response convolved with
// exponentials, integrated exactly over each channel, Poisson noise) and a
// response measured with its own noise, fitted as the reconvolution dialog
// sets the fit up: whole range, Poisson weighting, the response background
// as the dialog estimates it.
struct PhysicalMeasurement {
    std::vector<float> decay;
    std::vector<float> response;
};

PhysicalMeasurement measurePhysical(int channels, double counts, double background,
                                    const std::vector<DecayShare>& shares, const std::vector<ResponsePeak>& peaks,
                                    unsigned seed)
{
    PhysicalMeasurement m;
    m.decay = poissonCounts(binnedDecay(channels, counts, background, shares, peaks), seed);
    m.response = poissonCounts(binnedResponse(channels, 2e5, 2, peaks), seed + 1000);
    return m;
}

ExponentialFitInput physicalInput(const PhysicalMeasurement& m, const std::vector<double>& startsCh, ShiftMode shift)
{
    ExponentialFitInput in;
    in.decay = curve(m.decay, 0);
    in.response = curve(m.response, 0);
    const int last = int(m.decay.size()) - 1;
    in.responseBackground = estimateResponseBackground(m.response, 0, last);
    in.lo = 1;
    in.hi = last;
    for (double s : startsCh)
        in.lifetimes.push_back({float(s), false});
    in.shift = shift;
    in.shiftCh = 0.0f;
    return in;
}

// Lifetimes in order of length against the truth, in reported deviations.
void expectLifetimesWithin(const ExponentialFitResult& r, std::vector<double> truthCh, double deviations)
{
    std::vector<FitComponent> c = r.components;
    std::sort(c.begin(), c.end(), [](const FitComponent& a, const FitComponent& b) { return a.tauCh < b.tauCh; });
    std::sort(truthCh.begin(), truthCh.end());
    ASSERT_EQ(c.size(), truthCh.size());
    for (size_t k = 0; k < c.size(); ++k)
        EXPECT_NEAR(c[k].tauCh, truthCh[k], deviations * c[k].tauSdCh) << "lifetime " << k;
}

TEST(ExponentialFit, ThreeExponentialReconvolutionsReachTheMinimumFromUsersStarts)
{
    // 0.3, 1.5 and 6 ns over 2048 channels of 25 ns, 1e6 counts: starts a
    // user types, with the shift fitted and with it held ("Fix" ticked).
    // Such fits used to end far from the minimum, some of them "converged".
    const double stepNs = 25.0 / 2048;
    const std::vector<double> truthNs{0.3, 1.5, 6.0};
    std::vector<DecayShare> shares;
    std::vector<double> truthCh;
    for (double t : truthNs) {
        shares.push_back({1.0 / 3, t / stepNs});
        truthCh.push_back(t / stepNs);
    }
    const std::vector<ResponsePeak> peaks{{1.0, 3.0 / stepNs, 0.08 / stepNs}};
    const std::vector<std::vector<double>> startsNs{{0.25, 1, 2.5}, {1, 3, 8}};
    for (unsigned seed : {7u, 8u, 10u}) {
        const PhysicalMeasurement m = measurePhysical(2048, 1e6, 5, shares, peaks, seed);
        for (ShiftMode shift : {ShiftMode::Fitted, ShiftMode::Held})
            for (const std::vector<double>& starts : startsNs) {
                SCOPED_TRACE("seed " + std::to_string(seed) + (shift == ShiftMode::Held ? ", held" : ", fitted") +
                             ", starts " + std::to_string(starts[0]) + " ns");
                std::vector<double> startsCh;
                for (double s : starts)
                    startsCh.push_back(s / stepNs);
                const ExponentialFitResult r = runExponentialFit(physicalInput(m, startsCh, shift));
                ASSERT_EQ(r.code, FIT_CONVERGED) << r.reason << " chi-square " << r.chiSquare;
                EXPECT_LT(r.chiSquare, 1.3);
                expectLifetimesWithin(r, truthCh, 5);
            }
    }
}

TEST(ExponentialFit, FitAtAnAbsurdChiSquareIsAFailureWithItsReason)
{
    // The response held 40 channels from where the decay was excited: the
    // least chi-square the model can reach is absurd. Not a result (one
    // that converged is the operator's to keep, marked as failing).
    const std::vector<ResponsePeak> peaks{{1.0, 100, 4}};
    const PhysicalMeasurement m = measurePhysical(1024, 1e6, 5, {{0.6, 40}, {0.4, 160}}, peaks, 7);
    ExponentialFitInput in = physicalInput(m, {40, 160}, ShiftMode::Held);
    in.shiftCh = 40;
    const ExponentialFitResult r = runExponentialFit(in);
    EXPECT_FALSE(r.converged());
    EXPECT_GT(r.chiSquare, 100);
    EXPECT_FALSE(r.reason.empty());
    EXPECT_TRUE(r.components.empty() || r.keepable());
    // The curve the fit reached is still there to look at.
    EXPECT_EQ(r.fitted.size(), size_t(in.hi - in.lo + 1));
}

TEST(ExponentialFit, TailFitWithTheFreeLifetimeStartedBesideAHeldOneReachesTheMinimumOrFails)
{
    // 20 and 80 channels; the long one held at its true value and the free
    // one started beside it. Two nearly equal lifetimes with huge opposite
    // amplitudes (such fits used to end "converged" there, at 24 times the
    // least chi-square) are no minimum.
    for (unsigned seed : {1u, 2u}) {
        const std::vector<float> y = withPoissonNoise(tailMeans(0, 800, 10, {{6000, 20}, {3000, 80}}, 50), seed);
        for (float start : {81.0f, 84.0f, 90.0f}) {
            SCOPED_TRACE("seed " + std::to_string(seed) + ", start " + std::to_string(start));
            ExponentialFitInput in;
            in.decay = curve(y, 0);
            in.lo = 55;
            in.hi = 799;
            in.lifetimes = {{80, true}, {start, false}};
            const ExponentialFitResult r = runExponentialFit(in);
            if (!r.converged()) {
                EXPECT_FALSE(r.reason.empty());
                continue;
            }
            expectChiSquareNearOne(r);
            EXPECT_NEAR(r.components[1].tauCh, 20, 5 * r.components[1].tauSdCh);
            EXPECT_GT(r.components[1].amplitude, 0);
        }
    }
}

TEST(ExponentialFit, ResponseWithAReflectionGivesUnbiasedLifetimes)
{
    // A reflection of a tenth of the photons 3 ns (120 channels) after the
    // main peak: every photon of the decay is excited by both.
    const std::vector<ResponsePeak> peaks{{0.9, 100, 4}, {0.1, 220, 4}};
    for (unsigned seed : {3u, 4u}) {
        SCOPED_TRACE(seed);
        const PhysicalMeasurement m = measurePhysical(1024, 1e6, 5, {{0.7, 40}, {0.3, 160}}, peaks, seed);
        const ExponentialFitResult r = runExponentialFit(physicalInput(m, {30, 120}, ShiftMode::Fitted));
        ASSERT_EQ(r.code, FIT_CONVERGED) << r.reason << " chi-square " << r.chiSquare;
        expectChiSquareNearOne(r);
        expectLifetimesWithin(r, {40, 160}, 4);
    }
}

TEST(ExponentialFit, ResponseSignalRegionsKeepAReflectionAndDropBackground)
{
    const std::vector<ResponsePeak> peaks{{0.9, 100, 4}, {0.1, 220, 4}};
    const std::vector<float> response = poissonCounts(binnedResponse(1024, 2e5, 2, peaks), 9);
    const std::vector<ChannelRange> regions = responseSignalRegions(response, 0, 1023, 2);
    ASSERT_EQ(regions.size(), 2u);
    EXPECT_LT(regions[0].first, 100 - 8);
    EXPECT_GT(regions[0].last, 100 + 8);
    EXPECT_LT(regions[0].last, 220 - 20); // the background between them is dropped
    EXPECT_LT(regions[1].first, 220 - 8);
    EXPECT_GT(regions[1].last, 220 + 8);
    EXPECT_LT(regions[1].last, 300);
}

TEST(ExponentialFit, DecayThatHasNotDiedAwayBeforeTheNextPulseCarriesAWarning)
{
    // The excitation repeats every 1250 channels (40 MHz at 20 ps a
    // channel), the response 3 ns into the window: each channel also holds
    // the tails of the earlier pulses, summed here from the single pulse's
    // binned decay one period, two periods ... later. 8 ns (400 channels)
    // has not died away within the period, alone or beside 2 ns; 0.8 ns
    // has, and a flat background before the rise gives no warning whatever
    // its level.
    constexpr int n = 1024, period = 1250, pulses = 12;
    const std::vector<ResponsePeak> peaks{{1.0, 150, 4}};
    struct Case {
        std::vector<DecayShare> shares;
        double background;
        bool warned;
    };
    const Case cases[] = {
        {{{1.0, 400}}, 5, true},
        {{{0.5, 100}, {0.5, 400}}, 5, true},
        {{{1.0, 40}}, 5, false},
        {{{1.0, 40}}, 500, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.shares.back().tauCh << " channels, background " << c.background);
        const std::vector<double> single = binnedDecay(n + pulses * period, 1e6, 0, c.shares, peaks);
        std::vector<double> mean(n, c.background);
        for (int i = 0; i < n; ++i)
            for (int k = 0; k <= pulses; ++k)
                mean[size_t(i)] += single[size_t(i + k * period)];
        for (unsigned seed : {71u, 72u, 73u}) {
            SCOPED_TRACE(seed);
            PhysicalMeasurement m;
            m.decay = poissonCounts(mean, seed);
            m.response = poissonCounts(binnedResponse(n, 2e5, 2, peaks), seed + 100);
            EXPECT_EQ(!leftoverDecayWarning(m.decay, 0, n - 1).empty(), c.warned);
            if (seed != 71u)
                continue;
            // The fit's result carries it.
            std::vector<double> starts;
            for (const DecayShare& d : c.shares)
                starts.push_back(d.tauCh / 2);
            const ExponentialFitResult r = runExponentialFit(physicalInput(m, starts, ShiftMode::Fitted));
            if (!r.converged() && !r.keepable()) {
                EXPECT_TRUE(c.warned) << r.reason; // only the leftover tail may spoil the fit
                continue;
            }
            EXPECT_EQ(r.warning.empty(), !c.warned) << r.warning;
        }
    }
}

TEST(ExponentialFit, ResponseMovedByAConstantGivesTheSameLifetimes)
{
    // 2 and 8 ns (82 and 328 channels of 24.4 ps) and a response whose
    // background is a tenth of a count, as a long measurement has; the
    // response then moved down or up by a constant (Data > Subtract
    // Baseline), its background estimated as the dialog does. The light
    // the decay saw is the same: so are the lifetimes, and they lie near
    // the truth. (A response moved below 0 used to leave its background
    // channels a pedestal of light under the whole decay.)
    const std::vector<ResponsePeak> peaks{{1.0, 100, 4}};
    const std::vector<double> truthCh{82, 328};
    for (unsigned seed : {41u, 42u}) {
        PhysicalMeasurement m;
        m.decay = poissonCounts(binnedDecay(1024, 1e6, 2, {{0.5, 82}, {0.5, 328}}, peaks), seed);
        m.response = poissonCounts(binnedResponse(1024, 2e5, 0.1, peaks), seed + 1000);
        ExponentialFitResult untouched;
        for (float offset : {0.0f, -0.5f, 0.5f, -3.0f}) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << ", response moved by " << offset);
            PhysicalMeasurement moved = m;
            for (float& v : moved.response)
                v += offset;
            const ExponentialFitInput in = physicalInput(moved, {41, 205}, ShiftMode::Fitted);
            EXPECT_NEAR(in.responseBackground, estimateResponseBackground(m.response, 0, 1023) + offset, 1e-4);
            const ExponentialFitResult r = runExponentialFit(in);
            ASSERT_EQ(r.code, FIT_CONVERGED) << r.reason << " chi-square " << r.chiSquare;
            expectChiSquareNearOne(r);
            expectLifetimesWithin(r, truthCh, 4);
            if (offset == 0.0f) {
                untouched = r;
                continue;
            }
            for (size_t k = 0; k < 2; ++k)
                EXPECT_NEAR(r.components[k].tauCh, untouched.components[k].tauCh,
                            0.01 * untouched.components[k].tauSdCh)
                    << "lifetime " << k;
            EXPECT_NEAR(r.chiSquare, untouched.chiSquare, 1e-3);
        }
    }
}

TEST(ExponentialFit, EveryFitLongerThanAFifthOfThePulsePeriodCarriesAWarning)
{
    // 20 ps a channel. Wrapped: 8 ns (400 channels) excited every 25 ns
    // (1250 channels, 40 MHz), alone or beside 2 ns, each channel also
    // holding the tails of the earlier pulses; noisy and noise-free (whose
    // channels before the rise fall too little for the test of their
    // slope). Ordinary: the same lifetimes excited every 100 ns, whose
    // tails have died away, and lifetimes whose fifth-fold stays inside
    // 25 ns. Every wrapped fit carries the warning, no ordinary one does.
    constexpr int n = 1024, pulses = 12;
    const std::vector<ResponsePeak> peaks{{1.0, 150, 4}};
    struct Case {
        std::vector<DecayShare> shares;
        int periodCh;
        unsigned seed; // 0: noise-free
        bool warned;
    };
    const std::vector<DecayShare> eight{{1.0, 400}}, twoAndEight{{0.5, 100}, {0.5, 400}};
    const Case cases[] = {
        {eight, 1250, 81, true},        {eight, 1250, 82, true},       {eight, 1250, 0, true},
        {twoAndEight, 1250, 83, true},  {twoAndEight, 1250, 0, true},  {eight, 5000, 84, false},
        {twoAndEight, 5000, 85, false}, {twoAndEight, 5000, 0, false}, {{{1.0, 100}}, 1250, 86, false},
        {{{0.5, 20}, {0.5, 100}}, 1250, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.shares.back().tauCh << " channels every " << c.periodCh << ", seed "
                                        << c.seed);
        const std::vector<double> single = binnedDecay(n + pulses * c.periodCh, 1e6, 0, c.shares, peaks);
        std::vector<double> mean(n, 5.0);
        for (int i = 0; i < n; ++i)
            for (int k = 0; k <= pulses; ++k)
                mean[size_t(i)] += single[size_t(i + k * c.periodCh)];
        PhysicalMeasurement m;
        m.decay = c.seed ? poissonCounts(mean, c.seed) : std::vector<float>(mean.begin(), mean.end());
        m.response = poissonCounts(binnedResponse(n, 2e5, 2, peaks), c.seed + 100);
        std::vector<double> starts;
        for (const DecayShare& d : c.shares)
            starts.push_back(d.tauCh / 2);
        ExponentialFitInput in = physicalInput(m, starts, ShiftMode::Fitted);
        in.pulsePeriodCh = float(c.periodCh);
        const ExponentialFitResult r = runExponentialFit(in);
        ASSERT_TRUE(r.converged() || r.keepable()) << r.reason;
        EXPECT_EQ(!r.warning.empty(), c.warned) << r.warning;
        if (c.warned) {
            EXPECT_EQ(r.warning, pulsePeriodWarning(r.components, in.pulsePeriodCh));
        }
    }
    // The rule alone: five times the longest fitted lifetime against the
    // period; no period known, no warning.
    const std::vector<FitComponent> fitted{{1, 0, 80, 1, false, 50}, {1, 0, 250.5f, 1, false, 50}};
    EXPECT_FALSE(pulsePeriodWarning(fitted, 1250).empty());
    EXPECT_TRUE(pulsePeriodWarning(fitted, 1253).empty());
    EXPECT_TRUE(pulsePeriodWarning(fitted, 0).empty());
}

TEST(ExponentialFit, TailFitOfARangeWithoutCountsNamesWhatIsMissing)
{
    // A decay whose fit range was put past its end, where the channels
    // hold no counts: the library's arithmetic fails on it, and the
    // operator is told why, not of an invalid floating point operation.
    std::vector<float> counts = tailMeans(0, 400, 10, {{6000, 20}}, 0);
    std::fill(counts.begin() + 300, counts.end(), 0.0f);
    ExponentialFitInput in;
    in.decay = curve(counts, 0);
    in.lo = 300;
    in.hi = 399;
    in.lifetimes = {{20, false}};
    const ExponentialFitResult r = runExponentialFit(in);
    EXPECT_EQ(r.code, kFitFault);
    EXPECT_EQ(r.fault, "The fit range (channels 300 to 399) holds no counts: there is no decay to fit.");
    EXPECT_TRUE(r.components.empty());
}

TEST(ExponentialFit, NarrowResponseFitsConvergeWithTheShiftOnAWholeChannel)
{
    // A response of 4 channels FWHM and the decay excited 0 or 1 channel
    // after it: the refits weighted by the fitted curve end with the shift
    // on a whole channel, where the shifted response's slope changes and
    // the chi-square has a kink at its minimum. They converge there, and
    // every parameter lies within its deviations of the truth. (Seed 33 of
    // the 1-channel shift used to stall and be rejected.)
    const double sigma = 4 / (2 * std::sqrt(2 * std::log(2.0)));
    for (double shift : {0.0, 1.0})
        for (unsigned seed : {31u, 32u, 33u, 34u}) {
            SCOPED_TRACE(testing::Message() << "shift " << shift << ", seed " << seed);
            PhysicalMeasurement m;
            m.decay = poissonCounts(binnedDecay(1024, 1e6, 5, {{0.7, 40}, {0.3, 160}}, {{1.0, 100 + shift, sigma}}),
                                    seed);
            m.response = poissonCounts(binnedResponse(1024, 2e5, 2, {{1.0, 100, sigma}}), seed + 1000);
            const ExponentialFitResult r = runExponentialFit(physicalInput(m, {30, 120}, ShiftMode::Fitted));
            ASSERT_EQ(r.code, FIT_CONVERGED) << r.reason << " chi-square " << r.chiSquare;
            expectChiSquareNearOne(r);
            expectLifetimesWithin(r, {40, 160}, 5);
            ASSERT_GT(r.shiftSdCh, 0.0f);
            EXPECT_NEAR(r.shiftCh, -shift, 5 * r.shiftSdCh);
        }
}

} // namespace
