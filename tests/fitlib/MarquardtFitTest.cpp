// Fits of synthetic decays with seeded Poisson noise through the library's
// exported interface: tail fits and reconvolution with a Gaussian response,
// one to four exponentials, fitted and held lifetimes, shift and background.

#include "FitvaneAbi.h"
#include "ReferenceFit.h"
#include "SyntheticDecay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

using namespace fittest;

namespace {

struct FitCase {
    const char* name;
    bool convolve;
    std::vector<Component> truth;
    double background;
    bool fitA;
    std::vector<bool> fitT;
    std::vector<float> startTau; // the held ones are the true values
    int shiftFlag;               // 0 none, 1 fitted, 2 held
    double trueShift;            // response delay of the decay, channels (reconvolution)
    int lo;
    int hi;
    uint32_t seed;
    // Relative allowance on the lifetimes for a response moved by a
    // fraction of a channel: the fit interpolates the response linearly.
    double interpolationAllowance = 0.0;
};

void PrintTo(const FitCase& c, std::ostream* os)
{
    *os << c.name;
}

// Everything a fit needs, laid out as the program lays it out.
struct FitSetUp {
    Curve P = Curve(kChannels, 0.0f);
    Curve Y, W, F = Curve(kChannels, 0.0f);
    int32_t pIdm[8] = {};
    int32_t yIdm[8] = {};
    fvabi::FIT_CONTROL ctrl{};
    fvabi::EQUATION eqn{};
    fvabi::EQN_STATS stats{};

    int fit()
    {
        return marquardt_fit(nullptr, P.data(), Y.data(), W.data(), F.data(), pIdm, yIdm, &ctrl,
                             &eqn, &stats);
    }
};

constexpr int kDecayFirst = 0;
constexpr int kDecayLast = 4095;
constexpr double kResponseCentre = 200.0;
constexpr double kResponseSigma = 6.0;
constexpr double kResponsePeak = 1.0e4;

FitSetUp makeSetUp(const FitCase& c)
{
    FitSetUp s;
    Curve mean;
    if (c.convolve) {
        s.P = gaussianResponse(kResponsePeak, kResponseCentre, kResponseSigma, 100, 400);
        s.pIdm[6] = 100;
        s.pIdm[7] = 400;
        mean = convolvedDecay(c.background, c.truth, kResponsePeak, kResponseCentre + c.trueShift,
                              kResponseSigma, kDecayFirst, kDecayLast);
    } else {
        mean = binnedDecay(c.background, c.truth, 100.0, kDecayFirst, kDecayLast);
    }
    s.Y = poissonNoise(mean, c.seed, kDecayFirst, kDecayLast);
    // Poisson weights from the known variances (the means): weights from
    // the counts themselves would pull every level down by about a count.
    s.yIdm[1] = -1;
    s.yIdm[6] = kDecayFirst;
    s.yIdm[7] = kDecayLast;
    s.W = mean;
    calc_weighting(s.Y.data(), s.yIdm, s.W.data());
    s.ctrl.convolve = c.convolve ? 1 : 0;
    s.ctrl.shift_flag = c.shiftFlag;
    s.ctrl.max_shift = 10.0f;
    s.ctrl.fit_A = c.fitA ? 1 : 0;
    s.ctrl.noexp = int32_t(c.truth.size());
    for (std::size_t k = 0; k < c.truth.size(); ++k) {
        s.ctrl.fit_T[k] = c.fitT[k] ? 1 : 0;
        s.eqn.tau[k] = c.startTau[k];
    }
    s.ctrl.lo = c.lo;
    s.ctrl.hi = c.hi;
    s.eqn.A = float(c.background);
    s.eqn.shift = c.shiftFlag == 2 ? float(-c.trueShift) : 0.0f;
    return s;
}

// The same model fitted in doubles by the test's own minimiser, started
// from the true values.
double referenceChiSquare(const FitCase& c, const FitSetUp& s, int nFree)
{
    ExponentialModel model;
    model.P = c.convolve ? s.P.data() : nullptr;
    model.pFirst = s.pIdm[6];
    model.lo = c.lo;
    model.hi = c.hi;
    model.noexp = int(c.truth.size());
    model.fitA = c.fitA;
    model.heldA = c.background;
    model.fitShift = c.shiftFlag == 1;
    model.heldShift = c.shiftFlag == 2 ? -c.trueShift : 0.0;
    std::vector<double> p;
    if (c.fitA)
        p.push_back(c.background);
    for (std::size_t k = 0; k < c.truth.size(); ++k) {
        const Component& t = c.truth[k];
        const double rate = 1.0 / t.tauCh;
        // Tail: the component's binned value one channel before lo.
        p.push_back(c.convolve ? t.amplitude
                               : t.amplitude * t.tauCh * (1.0 - std::exp(-rate))
                                     * std::exp(-(c.lo - 1 - 100.0) * rate));
        model.fitRate[k] = c.fitT[k];
        model.heldRate[k] = 1.0 / double(c.startTau[k]);
        if (c.fitT[k])
            p.push_back(rate);
    }
    if (c.shiftFlag == 1)
        p.push_back(-c.trueShift);
    ReferenceProblem problem;
    problem.lo = c.lo;
    problem.hi = c.hi;
    problem.nFree = nFree;
    problem.Y = s.Y.data();
    problem.W = s.W.data();
    problem.model = model;
    return referenceFit(problem, p);
}

class PoissonDecayFit : public testing::TestWithParam<FitCase> {};

TEST_P(PoissonDecayFit, RecoversLifetimesWithinTheirStatisticalError)
{
    const FitCase& c = GetParam();
    FitSetUp s = makeSetUp(c);
    const fvabi::EQUATION given = s.eqn;
    s.stats.uA = 123.0f;
    s.stats.ushift = 456.0f;
    ASSERT_EQ(s.fit(), 0);

    const int noexp = int(c.truth.size());
    const int parameters = 2 * noexp + (c.shiftFlag != 0 ? 2 : 1);
    EXPECT_EQ(s.stats.N_free, c.hi - c.lo + 1 - parameters);
    const double spread = std::sqrt(2.0 / s.stats.N_free);
    EXPECT_NEAR(s.stats.chisq, 1.0, 0.03 + 4.0 * spread);

    for (int k = 0; k < noexp; ++k) {
        SCOPED_TRACE("exponential " + std::to_string(k));
        if (c.fitT[k]) {
            ASSERT_GT(s.stats.utau[k], 0.0f);
            EXPECT_NEAR(s.eqn.tau[k], c.truth[k].tauCh,
                        3.0 * s.stats.utau[k] + c.interpolationAllowance * c.truth[k].tauCh);
        } else {
            EXPECT_EQ(std::memcmp(&s.eqn.tau[k], &given.tau[k], sizeof(float)), 0);
            EXPECT_EQ(s.stats.utau[k], -1.0f);
        }
        // Tail fit: the component's value one channel before lo, in counts;
        // reconvolution: the factor on the convolved response.
        const Component& t = c.truth[k];
        const double amplitude =
            c.convolve ? t.amplitude
                       : t.amplitude * t.tauCh * (1.0 - std::exp(-1.0 / t.tauCh))
                             * std::exp(-(c.lo - 1 - 100.0) / t.tauCh);
        ASSERT_GT(s.stats.uB[k], 0.0f);
        EXPECT_NEAR(s.eqn.B[k], amplitude,
                    3.0 * s.stats.uB[k] + (0.01 + c.interpolationAllowance) * amplitude);
    }
    if (c.fitA)
        EXPECT_NEAR(s.eqn.A, c.background, 3.0 * s.stats.uA);
    else {
        EXPECT_EQ(s.eqn.A, given.A);
        EXPECT_EQ(s.stats.uA, 123.0f);
    }
    // The trapezoidal convolution sits about 1/12 channel off the exact
    // convolution on the rise, which the shift takes up.
    if (c.shiftFlag == 1)
        EXPECT_NEAR(s.eqn.shift, -c.trueShift, 3.0 * s.stats.ushift + 0.1);
    else {
        EXPECT_EQ(s.eqn.shift, given.shift);
        EXPECT_EQ(s.stats.ushift, 456.0f);
    }

    // Relative amplitudes from the returned amplitudes and lifetimes.
    double total = 0.0;
    bool negative = false;
    for (int k = 0; k < noexp; ++k) {
        total += double(s.eqn.B[k]) * s.eqn.tau[k];
        negative = negative || s.eqn.B[k] < 0.0f;
    }
    for (int k = 0; k < 4; ++k) {
        const double expected = (k < noexp && !negative) ? 100.0 * s.eqn.B[k] * s.eqn.tau[k] / total : 0.0;
        EXPECT_NEAR(s.stats.relB[k], expected, 1e-3) << "relB " << k;
    }

    // The fitted curve is the model over lo..hi and cleared outside.
    EXPECT_EQ(s.F[c.lo - 1], 0.0f);
    EXPECT_EQ(s.F[c.hi + 1], 0.0f);
    EXPECT_GT(s.F[c.lo], 0.0f);

    // The least weighted sum of squares, found by an independent minimiser.
    const double reference = referenceChiSquare(c, s, s.stats.N_free);
    EXPECT_NEAR(s.stats.chisq / reference, 1.0, 1e-3) << "reference chi-square " << reference;
}

const FitCase kCases[] = {
    {"Tail1", false, {{2000.0, 40.0}}, 50.0, true, {true}, {30.0f}, 0, 0.0, 110, 1500, 11},
    {"Tail2", false, {{4000.0, 8.0}, {1000.0, 60.0}}, 60.0, true, {true, true}, {5.0f, 40.0f}, 0,
     0.0, 105, 1200, 12},
    {"Tail3", false, {{2.0e4, 3.0}, {5000.0, 20.0}, {1000.0, 120.0}}, 80.0, true,
     {true, true, true}, {2.0f, 15.0f, 100.0f}, 0, 0.0, 102, 2000, 13},
    {"Tail4Held", false, {{4.0e4, 2.0}, {1.0e4, 10.0}, {3000.0, 50.0}, {500.0, 300.0}}, 100.0, true,
     {false, true, true, false}, {2.0f, 8.0f, 40.0f, 300.0f}, 0, 0.0, 101, 4095, 14},
    {"Tail2HeldBackground", false, {{4000.0, 8.0}, {1000.0, 60.0}}, 60.0, false, {true, true},
     {5.0f, 40.0f}, 0, 0.0, 105, 1200, 15},
    {"Reconvolution1", true, {{0.5, 30.0}}, 50.0, true, {true}, {20.0f}, 0, 0.0, 150, 1500, 21},
    {"Reconvolution2", true, {{0.4, 10.0}, {0.1, 80.0}}, 60.0, true, {true, true}, {5.0f, 50.0f}, 0,
     0.0, 150, 2000, 22},
    {"Reconvolution2FittedShift", true, {{0.4, 10.0}, {0.1, 80.0}}, 60.0, true, {true, true},
     {5.0f, 50.0f}, 1, 2.0, 150, 2000, 23},
    {"Reconvolution2FractionalShift", true, {{0.4, 10.0}, {0.1, 80.0}}, 60.0, true, {true, true},
     {5.0f, 50.0f}, 1, -1.5, 150, 2000, 24, 0.03},
    {"Reconvolution2HeldShift", true, {{0.4, 10.0}, {0.1, 80.0}}, 60.0, true, {true, true},
     {5.0f, 50.0f}, 2, 3.0, 150, 2000, 25},
    {"Reconvolution3HeldLifetime", true, {{1.0, 4.0}, {0.3, 25.0}, {0.05, 150.0}}, 80.0, true,
     {true, false, true}, {3.5f, 25.0f, 120.0f}, 1, 1.0, 150, 3000, 26},
    {"Reconvolution1HeldBackground", true, {{0.5, 30.0}}, 50.0, false, {true}, {20.0f}, 0, 0.0, 150,
     1500, 27},
};

INSTANTIATE_TEST_SUITE_P(Fits, PoissonDecayFit, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<FitCase>& info) { return std::string(info.param.name); });

#if defined(__SSE__)
// The processor's floating-point modes: flush-to-zero and
// denormals-are-zero, as a caller may have set them.
constexpr unsigned kFlushModes = 0x8040;

struct FitOutcome {
    int result;
    fvabi::EQUATION eqn;
    fvabi::EQN_STATS stats;
    Curve F;
};

// One fit under the given modes; the caller's modes are back afterwards.
FitOutcome fitUnder(FitSetUp s, unsigned modes)
{
    const unsigned saved = _mm_getcsr();
    _mm_setcsr((saved & ~kFlushModes) | modes);
    const unsigned before = _mm_getcsr();
    FitOutcome o{s.fit(), s.eqn, s.stats, s.F};
    EXPECT_EQ(_mm_getcsr(), before) << "the library left other modes behind";
    _mm_setcsr(saved);
    return o;
}

// Decays whose exponentials die out long before the range ends, with no
// background: the model's tails would run through the subnormal range.
// The fit neither computes there (its curve holds no subnormal number) nor
// touches the caller's modes, and forcing flush-to-zero changes nothing.
TEST(SubnormalRange, FitsAreTheSameWithAndWithoutFlushToZero)
{
    const FitCase cases[] = {
        {"tail", false, {{4000.0, 8.0}, {1000.0, 30.0}}, 0.0, false, {true, true}, {5.0f, 20.0f}, 0, 0.0, 105,
         4095, 31},
        {"reconvolution", true, {{0.4, 6.0}, {0.1, 25.0}}, 0.0, false, {true, true}, {4.0f, 20.0f}, 1, 1.0,
         150, 4095, 32},
    };
    for (const FitCase& c : cases) {
        SCOPED_TRACE(c.name);
        FitSetUp s = makeSetUp(c);
        const FitOutcome plain = fitUnder(s, 0);
        const FitOutcome forced = fitUnder(s, kFlushModes);
        ASSERT_EQ(plain.result, 0);
        EXPECT_EQ(forced.result, plain.result);
        EXPECT_EQ(std::memcmp(&forced.eqn, &plain.eqn, sizeof plain.eqn), 0);
        EXPECT_EQ(std::memcmp(&forced.stats, &plain.stats, sizeof plain.stats), 0);
        EXPECT_EQ(forced.F, plain.F);
        int subnormal = 0;
        for (float f : plain.F)
            subnormal += std::fpclassify(f) == FP_SUBNORMAL;
        EXPECT_EQ(subnormal, 0);
        // The lifetimes are still those of the decay.
        for (std::size_t k = 0; k < c.truth.size(); ++k)
            EXPECT_NEAR(plain.eqn.tau[k], c.truth[k].tauCh, 3.0 * plain.stats.utau[k]);
    }
}
#endif

} // namespace
