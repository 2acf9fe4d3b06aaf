/*
 * Draws random decay problems with a known truth, fits each with the library and judges the end
 * point against a reference fit on the same noisy counts. A seed becomes a SurveyCase,
 * runSurveyCase turns that into counts and a SurveyOutcome, and SurveySummary adds the outcomes
 * up. One model, built by truthOf, serves both to generate the mean and to evaluate the weighted
 * squares, so library and reference are measured by the same yardstick. The library has to run
 * first, because the reference takes its start, limits and parameter counts from the library's
 * trace.
 */
#include "FitSurvey.h"

#include "ReferenceFit.h"

#include "fitlib/FpScope.h"
#include "fitlib/MarquardtFit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <utility>
#include <vector>

using namespace vexa::fit;

namespace fittest {

namespace {

constexpr int kResponseFirst = 40;
constexpr int kResponseLast = 400;
constexpr double kResponseCentre = 100.0;
constexpr int kReconvolutionLo = 60;
constexpr int kTailStart = 30; // channel where a tail case's decay starts
// The tail model is scaled by the count at channel kTailLo - 1 = 31, which thus lies on the decay,
// one channel after its start.
constexpr int kTailLo = kTailStart + 2;

// Equal factors are equally likely: from 2 to 20, half the draws lie below sqrt(40), about 6.3.
// Both bounds must be positive.
double logUniform(std::mt19937& g, double lo, double hi)
{
    return std::exp(std::uniform_real_distribution<double>(std::log(lo), std::log(hi))(g));
}

// The fit's parameters (library layout: A, per exponential B and rate, the
// fitted shift) at the truth, and the model that reads them.
struct Truth {
    ExponentialModel model;
    std::vector<double> parameters;
};

// The model keeps the pointer P, so the response must outlive the returned Truth. seedCount
// matters only for a tail case.
Truth truthOf(const SurveyCase& c, const float* P, double seedCount)
{
    Truth t;
    ExponentialModel& m = t.model;
    m.lo = c.convolve ? kReconvolutionLo : kTailLo;
    m.hi = c.channels - 1;
    m.noexp = c.noexp;
    m.fitShift = c.shiftFlag == 1;
    m.heldShift = c.shiftFlag == 2 ? c.shift : 0.0;
    if (c.convolve) {
        m.P = P;
        m.pFirst = kResponseFirst;
        m.pLast = kResponseLast;
    } else {
        m.tailScale = seedCount;
    }
    t.parameters.push_back(c.background);
    for (int k = 0; k < c.noexp; ++k) {
        // An exponential's area is amplitude times lifetime, so dividing by tau makes the
        // fractions shares of the counts: 0.5 gives 0.1 at tau 5 and 0.05 at tau 10.
        t.parameters.push_back(c.fraction[k] / c.tau[k]); // scaled below
        t.parameters.push_back(1.0 / c.tau[k]);
    }
    if (c.shiftFlag == 1)
        t.parameters.push_back(c.shift);
    return t;
}

} // namespace

// The same seed and channel count give the same case. All draws come from one generator, so adding
// or reordering one changes everything drawn after it. channels must exceed 75: three lifetimes
// reach at least 2 * 2.5 * 2.5 = 12.5, and the loop below repeats until the longest is within
// channels / 6.
SurveyCase makeSurveyCase(uint32_t seed, int channels)
{
    std::mt19937 g(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    SurveyCase c;
    c.seed = seed;
    c.channels = channels;
    c.convolve = unit(g) < 0.5;
    // unit stays below 1, so this gives 1 to 3: a draw of 0.7 gives 1 + int(2.1) = 3.
    c.noexp = 1 + int(unit(g) * 3.0);
    c.shiftFlag = c.convolve ? int(unit(g) * 3.0) : 0;
    // Lifetimes at least 2.5 times apart, the longest within a sixth of
    // the range.
    do {
        c.tau[0] = logUniform(g, 2.0, 20.0);
        for (int k = 1; k < c.noexp; ++k)
            c.tau[k] = c.tau[k - 1] * logUniform(g, 2.5, 6.0);
    } while (c.tau[c.noexp - 1] > channels / 6.0);
    double total = 0.0;
    for (int k = 0; k < c.noexp; ++k)
        total += c.fraction[k] = 0.2 + 0.8 * unit(g);
    for (int k = 0; k < c.noexp; ++k)
        c.fraction[k] /= total;
    c.peakCounts = logUniform(g, 1e3, 1e5);
    c.background = c.peakCounts * logUniform(g, 5e-4, 5e-3);
    c.responseSigma = 1.5 + 3.0 * unit(g);
    c.responsePeak = c.peakCounts * logUniform(g, 0.3, 3.0);
    if (c.shiftFlag != 0)
        c.shift = -2.0 + 4.0 * unit(g);
    // The start is off by a factor between 1/3 and 3, evenly on a logarithmic scale.
    for (int k = 0; k < c.noexp; ++k)
        c.startTau[k] = float(c.tau[k] * std::pow(3.0, -1.0 + 2.0 * unit(g)));
    return c;
}

SurveyOutcome runSurveyCase(const SurveyCase& c, bool fromLibraryEnd)
{
    std::vector<float> P(kChannels, 0.0f), Y(kChannels, 0.0f), W(kChannels, 0.0f),
        F(kChannels, 0.0f);
    if (c.convolve)
        for (int n = kResponseFirst; n <= kResponseLast; ++n) {
            const double z = (n - kResponseCentre) / c.responseSigma;
            P[n] = float(c.responsePeak * std::exp(-z * z / 2.0));
        }

    // The mean: the model at the truth, amplitudes scaled to the peak
    // counts. A tail case's exponentials start at kTailStart, one channel
    // before the model's first.
    std::vector<double> mean(kChannels, 0.0);
    // A seed count of 1 leaves the tail amplitudes unscaled while the mean is built; the real
    // count is known only after the noise is drawn.
    Truth truth = truthOf(c, P.data(), 1.0);
    ExponentialModel whole = truth.model;
    whole.lo = c.convolve ? 0 : kTailStart + 1;
    std::vector<double> p = truth.parameters;
    double scale = 0.0;
    if (c.convolve) {
        // Without the background, the maximum is that of the decay alone, which is what peakCounts
        // means. The second evaluation puts the background back.
        p[0] = 0.0;
        whole(p, mean);
        scale = c.peakCounts / *std::max_element(mean.begin(), mean.begin() + c.channels);
    } else {
        // At kTailStart each exponential equals its amplitude, so the sum is the peak: 0.1 + 0.05
        // = 0.15 needs a scale of 10000 for 1500 counts.
        for (int k = 0; k < c.noexp; ++k)
            scale += p[1 + 2 * k];
        scale = c.peakCounts / scale;
    }
    for (int k = 0; k < c.noexp; ++k)
        truth.parameters[1 + 2 * k] *= scale;
    p = truth.parameters;
    whole(p, mean);
    if (!c.convolve) {
        for (int n = 0; n < kTailStart; ++n)
            mean[n] = c.background;
        mean[kTailStart] = c.background + c.peakCounts;
    }

    // A seed different from the one in makeSurveyCase, so the noise does not replay the numbers
    // that chose the parameters.
    std::mt19937 g(c.seed ^ 0x5eedu);
    for (int n = 0; n < c.channels; ++n) {
        Y[n] = float(std::poisson_distribution<long>(mean[n])(g));
        // The weight comes from the true mean, which is at least the positive background, so a
        // channel with zero counts still gets a finite weight.
        W[n] = float(1.0 / mean[n]);
    }

    int32_t pIdm[8] = {};
    int32_t yIdm[8] = {0, -1, 0, 0, 0, 0, 0, c.channels - 1};
    if (c.convolve) {
        pIdm[6] = kResponseFirst;
        pIdm[7] = kResponseLast;
    }
    FitArguments args{P.data(), Y.data(), W.data(), F.data(), pIdm, yIdm, {}};
    args.ctrl.convolve = c.convolve ? 1 : 0;
    args.ctrl.shift_flag = c.shiftFlag;
    args.ctrl.max_shift = 10.0f;
    args.ctrl.fit_A = 1;
    args.ctrl.noexp = c.noexp;
    args.ctrl.lo = truth.model.lo;
    args.ctrl.hi = truth.model.hi;
    EQUATION eqn{};
    EQN_STATS stats{};
    for (int k = 0; k < c.noexp; ++k) {
        args.ctrl.fit_T[k] = 1;
        eqn.tau[k] = c.startTau[k];
    }
    // Only a held shift is handed over; a fitted one starts at 0 and has to be found, up to 2
    // channels away.
    eqn.shift = c.shiftFlag == 2 ? float(c.shift) : 0.0f;
    FitTrace trace;
    SurveyOutcome o;
    {
        FpScope scope;
        MarquardtFit fit(args);
        o.result = fit.run(eqn, stats, &trace);
    }

    // The tail model scales its amplitudes by the seed count; its true
    // amplitudes are the components' values at the seed channel.
    const double seedCount = Y[kTailLo - 1];
    // Moves the amplitudes from channel 30 to the seed channel 31 and into units of its count:
    // 1000 at tau 10 with a seed count of 950 becomes 1000 * 0.905 / 950, about 0.952.
    if (!c.convolve) {
        truth.model.tailScale = seedCount;
        for (int k = 0; k < c.noexp; ++k)
            truth.parameters[1 + 2 * k] *=
                std::exp(-(kTailLo - 1 - kTailStart) / c.tau[k]) / seedCount;
    }

    ReferenceProblem problem;
    problem.lo = truth.model.lo;
    problem.hi = truth.model.hi;
    // Held parameters are subtracted too: channels 60 to 999 with two exponentials and a held
    // shift leave 940 - 6 = 934.
    problem.nFree = (problem.hi - problem.lo + 1) - trace.modelParameters;
    problem.Y = Y.data();
    problem.W = W.data();
    problem.model = truth.model;
    const int nFit = trace.freeCount;
    // Background, amplitudes and lifetimes are all free here, so the trace's free parameters match
    // truth.parameters in number and order, which the limit check below relies on.
    std::vector<double> start(trace.start, trace.start + nFit), last(trace.last, trace.last + nFit);
    problem.lower.assign(trace.lower, trace.lower + nFit);
    problem.upper.assign(trace.upper, trace.upper + nFit);

    bool refConverged = false;
    referenceFit(problem, start, &refConverged);
    o.refTotal = weightedSquares(problem, start);
    std::vector<double> fromTruth = truth.parameters;
    o.truthInside = true;
    for (int i = 0; i < nFit; ++i) {
        o.truthInside = o.truthInside && fromTruth[i] > problem.lower[i] && fromTruth[i] < problem.upper[i];
        fromTruth[i] = std::clamp(fromTruth[i], problem.lower[i], problem.upper[i]);
    }
    referenceFit(problem, fromTruth);
    const double truthTotal = weightedSquares(problem, fromTruth);
    o.libTotal = weightedSquares(problem, last);

    // The reference run from the truth helps to find the best point but is not itself rated. The
    // library's end point counts towards it only if the fit converged.
    o.bestTotal = std::min(o.refTotal, truthTotal);
    if (o.result == FIT_CONVERGED)
        o.bestTotal = std::min(o.bestTotal, o.libTotal);
    o.libSuccess = o.result == FIT_CONVERGED && o.libTotal <= o.bestTotal + 1.0;
    o.fromLibraryEndTotal = o.libTotal;
    if (fromLibraryEnd && !o.libSuccess) {
        // Enough iterations to leave a point that is no minimum by far more
        // than 1; from a minimum the reference only creeps.
        std::vector<double> fromLast = last;
        problem.maxIterations = 50;
        referenceFit(problem, fromLast);
        o.fromLibraryEndTotal = weightedSquares(problem, fromLast);
    }
    o.refSuccess = refConverged && o.refTotal <= o.bestTotal + 1.0;
    // Only where the truth lies inside the limits can the lifetimes reach
    // it. The fit may return its components in another order: the k-th
    // shortest fitted lifetime is compared with the k-th shortest true one
    // (the true ones are drawn in ascending order).
    if (o.libSuccess && o.truthInside) {
        std::pair<float, float> fitted[4];
        for (int k = 0; k < c.noexp; ++k)
            fitted[k] = {eqn.tau[k], stats.utau[k]};
        std::sort(fitted, fitted + c.noexp);
        for (int k = 0; k < c.noexp; ++k) {
            ++o.lifetimes;
            // Written as a negated comparison so that a NaN lifetime or deviation counts as off.
            if (!(std::fabs(fitted[k].first - c.tau[k]) <= 3.0 * fitted[k].second))
                ++o.lifetimesOff;
        }
    }
    return o;
}

void SurveySummary::add(const SurveyOutcome& o)
{
    ++cases;
    libSuccess += o.libSuccess;
    refSuccess += o.refSuccess;
    lifetimes += o.lifetimes;
    lifetimesOff += o.lifetimesOff;
    truthOutside += !o.truthInside;
    // A result outside 0 to 7 still counts as a case but is not tallied.
    if (o.result >= 0 && o.result < 8)
        ++results[o.result];
}

std::string SurveySummary::describe() const
{
    char text[256];
    std::snprintf(text, sizeof text,
                  "%d cases: library %.1f %% (results 0/1/2: %d/%d/%d), reference %.1f %%, "
                  "lifetimes within 3 deviations %.1f %% of %d (%d cases with the truth outside "
                  "the limits)",
                  cases, libRate(), results[0], results[1], results[2], refRate(),
                  lifetimesWithin(), lifetimes, truthOutside);
    return text;
}

// The seed rebuilds the case only together with the channel count, which the text leaves out.
std::string describeCase(const SurveyCase& c)
{
    char text[256];
    std::snprintf(text, sizeof text,
                  "seed %u: %s, %d exp (tau %.3g %.3g %.3g, start %.3g %.3g %.3g), shift flag %d "
                  "(%.2f), peak %.0f, background %.1f",
                  c.seed, c.convolve ? "reconvolution" : "tail", c.noexp, c.tau[0], c.tau[1],
                  c.tau[2], c.startTau[0], c.startTau[1], c.startTau[2], c.shiftFlag, c.shift,
                  c.peakCounts, c.background);
    return text;
}

} // namespace fittest
