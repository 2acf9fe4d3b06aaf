// The micellar fit workflow on synthetic decays whose truth is known: with
// and without a response, the shift held and free, each weighting; the
// model's convolution sums and derivatives against direct double sums; the
// refused set-ups and the fit that meets a non-finite model.
#include "MicellarTestSupport.h"

#include "analysis/AnalysisExceptions.h"
#include "analysis/MicellarFit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

using namespace vexa;
using namespace vexa::test;

namespace {

using P = tMicellarModel::Parameter;
constexpr int kChannels = 1024;
constexpr float kWidthNs = 0.1f;

struct SyntheticCase {
    const char* name;
    bool response;
    bool shiftHeld;
    double shiftCh;
    L2Weighting weighting;
    unsigned seed;
};

// Poisson counts weighted by the counts themselves come out about one count
// low (the weights favour channels that fell low), so the background is
// high enough for that to stay well inside its deviation.
MicellarTruth truthFor(const SyntheticCase& c)
{
    MicellarTruth t;
    t.a = 500;
    t.b = c.response ? 0.5 : 20000;
    t.shiftCh = c.response ? c.shiftCh : 0;
    return t;
}

class MicellarSynthetic : public testing::TestWithParam<SyntheticCase> {};

TEST_P(MicellarSynthetic, RecoversTheTruthWithinThreeDeviations)
{
    const SyntheticCase& c = GetParam();
    const MicellarTruth truth = truthFor(c);
    const int lo = 20, hi = 1000;
    // The constant weight of "Gaussian" is for noise of one size everywhere.
    const double sigma = c.weighting == L2Weighting::Gaussian ? 30 : 0;
    const MicellarCase data = micellarCase(kChannels, lo, truth,
                                           c.response ? std::optional(GaussianResponse{}) : std::nullopt, c.seed, sigma);
    // Appended variances: those of the counts' distribution.
    std::vector<float> variances(data.mean.begin(), data.mean.end());

    MicellarFitInput in;
    in.decay = data.counts;
    in.weighting = c.weighting;
    in.variances = variances;
    in.response = data.response;
    in.lo = lo;
    in.hi = hi;
    in.channelWidth = kWidthNs;
    in.held[P::Shift] = c.shiftHeld;
    if (c.shiftHeld)
        in.starts[P::Shift] = c.shiftCh;

    const MicellarFitResult r = runMicellarFit(in);
    ASSERT_EQ(r.code, kL2Converged) << level2ResultMessage(r.code);

    const double expected[] = {truth.a, truth.b, truth.c, truth.tau1Ch * kWidthNs, truth.tau2Ch * kWidthNs,
                               truth.shiftCh};
    for (int k = 0; k < tMicellarModel::kParameters; ++k) {
        SCOPED_TRACE("parameter " + std::to_string(k));
        if (r.held[size_t(k)]) {
            EXPECT_EQ(r.deviations[size_t(k)], 0.0);
            continue;
        }
        ASSERT_GT(r.deviations[size_t(k)], 0.0);
        EXPECT_LE(std::fabs(r.values[size_t(k)] - expected[k]), 3 * r.deviations[size_t(k)])
            << "fitted " << r.values[size_t(k)] << " +- " << r.deviations[size_t(k)] << ", truth " << expected[k];
    }
    if (c.shiftHeld || !c.response) {
        EXPECT_DOUBLE_EQ(r.values[P::Shift], in.starts[P::Shift]);
    }
    EXPECT_FALSE(r.held[P::B]);
    EXPECT_EQ(r.held[P::Shift], c.shiftHeld || !c.response);

    // Poisson counts weighted by their variance give a reduced chi-square
    // near 1; the constant weight of "Gaussian" has no such scale.
    const int freeDegrees = hi - lo + 1 - int(std::count(r.held.begin(), r.held.end(), false));
    if (c.weighting != L2Weighting::Gaussian) {
        EXPECT_NEAR(r.chiSquare, 1.0, 4 * std::sqrt(2.0 / freeDegrees));
    }

    // The curves handed to the dialog: the fit and its weighted residuals
    // over the range, whose squares sum to the chi-square.
    ASSERT_EQ(r.fitted.size(), size_t(hi - lo + 1));
    ASSERT_EQ(r.residuals.size(), r.fitted.size());
    double sum = 0;
    for (size_t i = 0; i < r.residuals.size(); ++i) {
        sum += double(r.residuals[i]) * r.residuals[i];
        ASSERT_NEAR(r.fitted[i], data.mean[lo + i], 6 * std::sqrt(data.mean[lo + i]) + sigma) << "channel " << lo + i;
    }
    EXPECT_NEAR(sum / freeDegrees, r.chiSquare, 1e-4 * r.chiSquare);
    // The impulse response has one point more than the fit and the decay's
    // sum over the range.
    ASSERT_EQ(r.impulse.size(), r.fitted.size() + 1);
    double impulse = 0, decay = 0;
    for (float v : r.impulse)
        impulse += v;
    for (int i = lo; i <= hi; ++i)
        decay += data.counts[size_t(i)];
    EXPECT_NEAR(impulse, decay, 1e-5 * decay);
}

INSTANTIATE_TEST_SUITE_P(
    Decays, MicellarSynthetic,
    testing::Values(SyntheticCase{"TailPoisson", false, false, 0, L2Weighting::Poisson, 11},
                    SyntheticCase{"TailGaussian", false, false, 0, L2Weighting::Gaussian, 12},
                    SyntheticCase{"TailVariances", false, true, 0, L2Weighting::Variances, 13},
                    SyntheticCase{"ResponseFreeShift", true, false, 2.3, L2Weighting::Poisson, 21},
                    SyntheticCase{"ResponseFreeNegativeShift", true, false, -1.6, L2Weighting::Poisson, 22},
                    SyntheticCase{"ResponseHeldShift", true, true, 2.3, L2Weighting::Poisson, 23},
                    SyntheticCase{"ResponseGaussian", true, false, 0.7, L2Weighting::Gaussian, 24},
                    SyntheticCase{"ResponseVariances", true, false, 3.4, L2Weighting::Variances, 25}),
    [](const testing::TestParamInfo<SyntheticCase>& info) { return std::string(info.param.name); });

// The fit of a measured micellar decay (MeasuredMicellar) as the dialog
// hands it over: the response with its background, the dialog's starts,
// the shift free.
MicellarFitResult fitMeasured(const MeasuredMicellar& m)
{
    MicellarFitInput in;
    in.decay = m.counts;
    in.response = m.response;
    in.responseBackground = MeasuredMicellar::kResponseBackground;
    in.lo = MeasuredMicellar::kLo;
    in.hi = MeasuredMicellar::kHi;
    in.channelWidth = MeasuredMicellar::kWidthNs;
    return runMicellarFit(in);
}

// Decays drawn from the physics of a measurement, without noise, are
// fitted back to the parameters they were made from: with a response,
// C, Tau1 and Tau2 within 0.1 %, every parameter within half of its
// deviation at 1e6 counts at the peak and the reduced chi-square far below
// 1 there (the model's own error is far below the noise).
TEST(MicellarFit, NoiseFreeDecaysGiveBackTheirParameters)
{
    {
        SCOPED_TRACE("with a response on a background");
        const MeasuredMicellar m = measuredMicellar(1e6, 0);
        const MicellarFitResult r = fitMeasured(m);
        ASSERT_EQ(r.code, kL2Converged) << level2ResultMessage(r.code) << " " << r.reason;
        for (int k : {P::C, P::Tau1, P::Tau2})
            EXPECT_NEAR(r.values[size_t(k)], m.truth[k], 1e-3 * m.truth[k]) << "parameter " << k;
        for (int k = 0; k < tMicellarModel::kParameters; ++k)
            EXPECT_LT(std::fabs(r.values[size_t(k)] - m.truth[k]), 0.5 * r.deviations[size_t(k)])
                << "parameter " << k << ": " << r.values[size_t(k)] << " +- " << r.deviations[size_t(k)]
                << ", truth " << m.truth[k];
        EXPECT_LT(r.chiSquare, 0.1);
    }
    {
        SCOPED_TRACE("without a response");
        MicellarTruth truth;
        truth.a = 2;
        truth.b = 1e4;
        const int lo = 20, hi = 900;
        const std::vector<double> mean = micellarMeans(kChannels, lo, truth, nullptr);
        MicellarFitInput in;
        in.lo = lo;
        in.hi = hi;
        in.channelWidth = kWidthNs;
        const std::vector<float> decay(mean.begin(), mean.end());
        in.decay = decay;
        const MicellarFitResult r = runMicellarFit(in);
        ASSERT_EQ(r.code, kL2Converged) << level2ResultMessage(r.code) << " " << r.reason;
        const double expected[] = {truth.a, truth.b, truth.c, truth.tau1Ch * kWidthNs, truth.tau2Ch * kWidthNs, 0};
        for (int k = 0; k < tMicellarModel::kParameters; ++k)
            EXPECT_NEAR(r.values[size_t(k)], expected[k], 2e-4 * std::fabs(expected[k]) + 2e-3) << "parameter " << k;
    }
}

#if defined(__SSE__)
// A long decay whose exponentials die out long before its end: the model's
// sums would decay through the subnormal range. The fit leaves the
// caller's flush-to-zero and denormals-are-zero modes as it found them, and
// gives the same result to the last digit with those modes forced.
TEST(MicellarFit, LongDecaysAreTheSameWithAndWithoutFlushToZero)
{
    constexpr unsigned kFlushModes = 0x8040;
    MicellarTruth truth;
    truth.a = 20;
    truth.b = 0.05;
    truth.c = 1.2;
    truth.tau1Ch = 12 / 0.025;
    truth.tau2Ch = 1.5 / 0.025;
    truth.shiftCh = 2.3;
    const int channels = 4096, lo = 20;
    const MicellarCase data = micellarCase(channels, lo, truth, GaussianResponse{5000, 200, 12}, 4096);
    MicellarFitInput in;
    in.decay = data.counts;
    in.response = data.response;
    in.lo = lo;
    in.hi = channels - 11;
    in.channelWidth = 0.025f;
    const unsigned saved = _mm_getcsr();
    auto fitUnder = [&](unsigned modes) {
        _mm_setcsr((saved & ~kFlushModes) | modes);
        const MicellarFitResult r = runMicellarFit(in);
        EXPECT_EQ(_mm_getcsr(), (saved & ~kFlushModes) | modes);
        _mm_setcsr(saved);
        return r;
    };
    const MicellarFitResult plain = fitUnder(0);
    const MicellarFitResult forced = fitUnder(kFlushModes);
    ASSERT_EQ(plain.code, kL2Converged) << level2ResultMessage(plain.code);
    EXPECT_EQ(forced.code, plain.code);
    EXPECT_EQ(forced.iterations, plain.iterations);
    EXPECT_EQ(forced.values, plain.values);
    EXPECT_EQ(forced.deviations, plain.deviations);
    EXPECT_EQ(std::memcmp(&forced.chiSquare, &plain.chiSquare, sizeof(float)), 0);
    EXPECT_EQ(forced.fitted, plain.fitted);
    // Still the decay it was made from.
    EXPECT_NEAR(plain.values[P::Tau1], 12.0, 3 * plain.deviations[P::Tau1]);
    EXPECT_NEAR(plain.values[P::C], truth.c, 3 * plain.deviations[P::C]);
}
#endif

// Weights by the fitted curve take no channel as certain: an empty
// channel, or one the curve expects below one count, weighs as one count.
// A decay of a few counts, most channels empty, still gives a fit with
// finite values; a decay without counts has no amplitude to fit.
TEST(MicellarFit, EmptyChannelsWeighAsOneCount)
{
    const MeasuredMicellar sparse = measuredMicellar(20, 3);
    ASSERT_GT(std::count(sparse.counts.begin(), sparse.counts.end(), 0.0f), 20);
    const MicellarFitResult r = fitMeasured(sparse);
    EXPECT_EQ(r.code, kL2Converged) << level2ResultMessage(r.code) << " " << r.reason;
    EXPECT_TRUE(std::isfinite(r.chiSquare));
    for (int k = 0; k < tMicellarModel::kParameters; ++k) {
        EXPECT_TRUE(std::isfinite(r.values[size_t(k)])) << "parameter " << k;
        EXPECT_TRUE(std::isfinite(r.deviations[size_t(k)])) << "parameter " << k;
    }
    // The residuals are weighted by the curve's variances, at least one
    // count (the curve of the refit before the last, which the settled
    // parameters barely moved): never larger than the channel's counts
    // less the curve.
    ASSERT_EQ(r.residuals.size(), r.fitted.size());
    for (size_t i = 0; i < r.residuals.size(); ++i) {
        const double want = (sparse.counts[MeasuredMicellar::kLo + i] - r.fitted[i]) /
                            std::sqrt(std::max(r.fitted[i], 1.0f));
        ASSERT_NEAR(r.residuals[i], want, 1e-3 * std::fabs(want) + 1e-4) << "channel " << MeasuredMicellar::kLo + i;
    }

    MeasuredMicellar empty = sparse;
    std::fill(empty.counts.begin(), empty.counts.end(), 0.0f);
    const MicellarFitResult none = fitMeasured(empty);
    EXPECT_EQ(none.code, kL2Singular) << level2ResultMessage(none.code);
    for (double v : none.values)
        EXPECT_TRUE(std::isfinite(v));
}

// Fitted parameters scatter about the truth by their reported deviations:
// over many decays drawn from the physics of a measurement (a continuous
// response, not the model's own), (fitted - true) / deviation averages near
// 0 for every free parameter at every count level (peak counts above the
// background): the model's error stays below the noise even at 1e6.
TEST(MicellarFit, ParametersAreUnbiasedAtEveryCountLevel)
{
    constexpr int kSeeds = 50;
    const char* names[] = {"A", "B", "C", "Tau1", "Tau2", "Shift"};
    for (double peak : {1e4, 1e5, 1e6}) {
        SCOPED_TRACE("peak counts " + std::to_string(peak));
        double sumZ[tMicellarModel::kParameters] = {};
        int converged = 0;
        for (unsigned seed = 1; seed <= kSeeds; ++seed) {
            const MeasuredMicellar m = measuredMicellar(peak, seed);
            const MicellarFitResult r = fitMeasured(m);
            if (r.code != kL2Converged) {
                ADD_FAILURE() << "seed " << seed << ": " << level2ResultMessage(r.code) << " " << r.reason;
                continue;
            }
            ++converged;
            for (int k = 0; k < tMicellarModel::kParameters; ++k)
                sumZ[k] += (r.values[size_t(k)] - m.truth[k]) / r.deviations[size_t(k)];
        }
        for (int k = 0; k < tMicellarModel::kParameters; ++k) {
            const double meanZ = sumZ[k] / std::max(converged, 1);
            EXPECT_LT(std::fabs(meanZ), 0.5) << names[k] << ": mean (fitted - true) / deviation " << meanZ;
        }
    }
}

// The model over a fit range, computed by the engine, against the direct
// double sums of its definition (the model and, by central differences,
// its derivatives).
class MicellarModelProbe : public tMicellarModel {
public:
    // Without a response when response is empty.
    MicellarModelProbe(int first, int last, const std::vector<float>& response)
    {
        Level2FitSetup s;
        s.responsePresent = !response.empty();
        s.fitFirst = first;
        s.fitLast = last;
        s.dataFirst = first;
        s.dataLast = last;
        SetupData(s);
        std::copy(response.begin(), response.end(), I().begin());
    }
    std::vector<float> curve(const L2Parameters& p, DerivativeCurves& dyda, bool derivatives)
    {
        std::vector<float> out(static_cast<size_t>(kL2CurveChannels));
        EXPECT_EQ(Model(out, p, dyda, derivatives), 0);
        return out;
    }
};

// The integral of f over a..b by Simpson's rule on 128 intervals.
template <typename F>
double simpson(F f, double a, double b)
{
    constexpr int n = 128;
    const double step = (b - a) / n;
    double sum = f(a) + f(b);
    for (int k = 1; k < n; ++k)
        sum += (k % 2 ? 4 : 2) * f(a + k * step);
    return sum * step / 3;
}

// The model over first..last by numerical integration of its definition
// (without a response when response is empty): each response channel's
// light linear over its channel, of the channel's sum and the slope of its
// neighbours (at most twice the channel's light either way, so that the
// light stays at or above 0), through h and over the decay's channel; then
// moved by the shift along the cubic through the four nearest channels (0
// before first), never below the lower of the two channels it lies
// between.
std::vector<double> directModel(const std::vector<float>& response, int first, int last, const L2Parameters& p)
{
    const double c = p[P::C], k1 = p[P::Tau1], k2 = p[P::Tau2];
    const auto h = [&](double t) { return t < 0 ? 0.0 : std::exp(-k1 * t - c * (1 - std::exp(-k2 * t))); };
    std::vector<double> out(static_cast<size_t>(last + 1), 0.0);
    if (response.empty()) {
        for (int i = first; i <= last; ++i)
            out[size_t(i)] = p[P::A] + p[P::B] * simpson(h, i - first, i - first + 1);
        return out;
    }
    // Light entering at s in its channel reaches the decay's channel over
    // its own u in 0..1: over both, the difference d = u - s spreads as
    // 1 - |d| on -1..1 for light even over its channel, and as
    // -d (1 - |d|) / 2 for its part s - 1/2.
    const int end = last + 12;
    std::vector<double> level(size_t(end - first + 1)), slope(level.size());
    for (size_t m = 0; m < level.size(); ++m) {
        const auto even = [&](double d) { return (1 - std::fabs(d)) * h(double(m) + d); };
        const auto tilt = [&](double d) { return -d * (1 - std::fabs(d)) / 2 * h(double(m) + d); };
        level[m] = simpson(even, 0, 1) + (m > 0 ? simpson(even, -1, 0) : 0.0);
        slope[m] = simpson(tilt, 0, 1) + (m > 0 ? simpson(tilt, -1, 0) : 0.0);
    }
    const auto at = [&](int j) { return j < 0 || j >= int(response.size()) ? 0.0 : double(response[size_t(j)]); };
    std::vector<double> unshifted(size_t(end + 1), 0.0);
    for (int i = first; i <= end; ++i)
        for (int j = first; j <= i; ++j)
            unshifted[size_t(i)] += at(j) * level[size_t(i - j)] +
                                    std::clamp((at(j + 1) - at(j - 1)) / 2, -2 * at(j), 2 * at(j)) *
                                        slope[size_t(i - j)];
    const auto model = [&](int j) { return j < first ? 0.0 : unshifted[size_t(std::min(j, end))]; };
    for (int i = first; i <= last; ++i) {
        const double x = i - p[P::Shift];
        const int k = int(std::floor(x));
        const double f = x - k;
        const double v = -f * (f - 1) * (f - 2) / 6 * model(k - 1) + (f + 1) * (f - 1) * (f - 2) / 2 * model(k) -
                         (f + 1) * f * (f - 2) / 2 * model(k + 1) + (f + 1) * f * (f - 1) / 6 * model(k + 2);
        out[size_t(i)] = p[P::A] + p[P::B] * std::max(v, std::min(model(k), model(k + 1)));
    }
    return out;
}

TEST(MicellarModel, ConvolutionAndDerivativesMatchTheDirectSums)
{
    const int first = 10, last = 400;
    const std::vector<float> gaussian = gaussianResponse(kL2CurveChannels, {5000, 40, 2.5});
    // C small, typical, large for the expansion, and beyond it (direct sum),
    // with the response and without; a shift back, which reads past the
    // range; a response that starts on a jump (kept from its rise on),
    // where a cubic through the model would dip below 0.
    struct Case {
        double c;
        bool withResponse;
        double shift;
        bool jump = false;
    };
    for (const auto& [c, withResponse, shift, jump] :
         {Case{0.05, true, 0.3}, {1.5, true, 0.3}, {9.5, true, 0.3}, {45.0, true, 0.3}, {1.5, true, -1.6},
          {45.0, true, -1.6}, {1.5, false, 0.3}, {45.0, false, 0.3}, {1.5, true, 0.6, true}, {1.5, true, -0.4, true}}) {
        SCOPED_TRACE("C = " + std::to_string(c) + (withResponse ? " with response" : " without") + ", shift " +
                     std::to_string(shift) + (jump ? ", starting on a jump" : ""));
        std::vector<float> response = withResponse ? gaussian : std::vector<float>{};
        if (jump)
            std::fill(response.begin(), response.begin() + 36, 0.0f);
        MicellarModelProbe model(first, last, response);
        DerivativeCurves dyda;
        L2Flags flags{};
        flags.fill(true);
        ASSERT_EQ(InitDYDA(6, kL2CurveChannels, flags, dyda), 0);
        const L2Parameters p{3.0, 0.4, c, 1.0 / 80, 1.0 / 9, shift};
        const std::vector<float> m = model.curve(p, dyda, false);
        const std::vector<double> direct = directModel(response, first, last, p);
        for (int i = first; i <= last; i += 7) {
            const double want = direct[size_t(i)];
            ASSERT_NEAR(m[size_t(i)], want, 2e-7 * std::fabs(want) + 1e-6) << "channel " << i;
        }
        for (int i = first; i <= last; ++i) {
            ASSERT_GE(m[size_t(i)], p[P::A]) << "channel " << i; // light is never negative
            if (jump && i >= 30 && i <= 40)
                ASSERT_NEAR(m[size_t(i)], direct[size_t(i)], 2e-7 * std::fabs(direct[size_t(i)]) + 1e-6)
                    << "channel " << i;
        }
        EXPECT_EQ(m[size_t(first - 1)], 0.0f);
        EXPECT_EQ(m[size_t(last + 1)], 0.0f);

        model.curve(p, dyda, true);
        for (int k : {P::A, P::B, P::C, P::Tau1, P::Tau2, P::Shift}) {
            const double h = 1e-4 * std::max(std::fabs(p[size_t(k)]), 1e-3);
            L2Parameters up = p, down = p;
            up[size_t(k)] += h;
            down[size_t(k)] -= h;
            const std::vector<double> above = directModel(response, first, last, up);
            const std::vector<double> below = directModel(response, first, last, down);
            for (int i = first + 20; i <= last; i += 53) {
                const double want = (above[size_t(i)] - below[size_t(i)]) / (2 * h);
                ASSERT_NEAR(dyda[size_t(k)][size_t(i)], want, 1e-5 * std::fabs(want) + 1e-6)
                    << "parameter " << k << " channel " << i;
            }
        }
    }
}

TEST(MicellarFit, RefusesSetUpsItCannotFit)
{
    const MicellarCase data = micellarCase(200, 20, MicellarTruth{}, GaussianResponse{}, 1);
    struct Refusal {
        const char* name;
        void (*change)(MicellarFitInput&);
        const char* message;
    };
    const Refusal refusals[] = {
        {"Tau1 zero", [](MicellarFitInput& in) { in.starts[P::Tau1] = 0; }, "Lifetime estimates must be greater than 0"},
        {"Tau2 negative", [](MicellarFitInput& in) { in.starts[P::Tau2] = -1; }, "Lifetime estimates must be greater than 0"},
        {"Tau1 not a number", [](MicellarFitInput& in) { in.starts[P::Tau1] = std::nan(""); },
         "Lifetime estimates must be greater than 0"},
        {"as many channels as free parameters", [](MicellarFitInput& in) { in.hi = in.lo + 5; },
         "Upper channel out of range"},
        {"range past the decay", [](MicellarFitInput& in) { in.hi = 200; }, "Upper channel out of range"},
        {"range before the decay", [](MicellarFitInput& in) { in.decayFirst = 30; in.hi = 150; },
         "Lower channel out of range"},
        {"shift reads before channel 0", [](MicellarFitInput& in) { in.lo = 0; }, "Lower channel out of range"},
        {"pad past the curves", [](MicellarFitInput& in) { in.decayFirst = 9800; in.lo = 9805; in.hi = 9990; },
         "Upper channel out of range"},
        {"held shift past the curves",
         [](MicellarFitInput& in) {
             in.decayFirst = 9800;
             in.lo = 9805;
             in.hi = 9980;
             in.held[P::Shift] = true;
             in.starts[P::Shift] = -30;
         },
         "Upper channel out of range"},
        {"response past the curves", [](MicellarFitInput& in) { in.responseFirst = 9900; }, "Upper channel out of range"},
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        MicellarFitInput in;
        in.decay = data.counts;
        in.response = data.response;
        in.lo = 20;
        in.hi = 150;
        refusal.change(in);
        try {
            runMicellarFit(in);
            ADD_FAILURE() << "not refused";
        } catch (const EInvalidParameter& e) {
            EXPECT_STREQ(e.what(), refusal.message);
        }
    }
    // The smallest fit it takes: one channel more than free parameters
    // (five without a response, whose shift is held).
    MicellarFitInput in;
    in.decay = data.counts;
    in.lo = 20;
    in.hi = 25;
    EXPECT_NO_THROW(runMicellarFit(in));
}

TEST(MicellarFit, NonFiniteModelEndsTheFitWithTheGeneralMessage)
{
    // A held quencher term so negative that exp(-C (1 - exp(-k2 t)))
    // overflows.
    const MicellarCase data = micellarCase(300, 20, MicellarTruth{}, std::nullopt, 2);
    MicellarFitInput in;
    in.decay = data.counts;
    in.lo = 20;
    in.hi = 280;
    in.starts[P::C] = -1000;
    in.held[P::C] = true;
    const MicellarFitResult r = runMicellarFit(in);
    EXPECT_EQ(r.code, kL2NonFinite);
    EXPECT_STREQ(level2ResultMessage(r.code), "Failed to fit.\r\n\r\nCheck input values.");
    EXPECT_TRUE(r.fitted.empty());
    EXPECT_TRUE(r.impulse.empty());
}

TEST(MicellarFit, ResultMessages)
{
    const std::pair<int32_t, const char*> table[] = {
        {kL2IterationLimit, "A suitable fit was not found within 50 interactions"},
        {kL2Singular, "A matrix singularity occured during fitting"},
        {kL2Stuck, "Fitting algorithm stuck in local minimum"},
        {kL2NoMemory, "Could not allocate sufficient dynamic memory"},
        {kL2Aborted, "Fit aborted by user"},
        {kL2NonFinite, "Failed to fit.\r\n\r\nCheck input values."},
        {7, "Failed to fit.\r\n\r\nCheck input values."},
    };
    for (const auto& [code, text] : table)
        EXPECT_STREQ(level2ResultMessage(code), text) << code;
}

} // namespace
