// Convergence of the fit where a standard Levenberg-Marquardt converges: a
// seeded survey of well-posed decays against the reference fit, and
// fixtures of the ways a fit used to stop short: a rate pushed across its
// lower limit, a rate thrown towards its upper limit of 1000 (where its
// exponential vanishes and its derivative with it).

#include "FitSurvey.h"
#include "ReferenceFit.h"

#include "fitlib/FpScope.h"
#include "fitlib/MarquardtFit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <cmath>
#include <string>
#include <vector>

using namespace fittest;
using namespace vexa::fit;

namespace {

SurveyCase fixture(bool convolve, std::vector<double> tau, std::vector<double> fraction,
                   std::vector<float> startTau, double peak, uint32_t seed)
{
    SurveyCase c;
    c.seed = seed;
    c.channels = 1024;
    c.convolve = convolve;
    c.noexp = int(tau.size());
    for (int k = 0; k < c.noexp; ++k) {
        c.tau[k] = tau[k];
        c.fraction[k] = fraction[k];
        c.startTau[k] = startTau[k];
    }
    c.peakCounts = peak;
    c.background = peak * 1e-3;
    c.responseSigma = 2.5;
    c.responsePeak = peak;
    return c;
}

TEST(Convergence, SeededSurveyMatchesTheReferenceFit)
{
    // The library reaches the least chi-square at least as often as the
    // reference fit from the same starts (within one point), and its
    // lifetimes cover the truth with their reported deviations. (Two
    // hundred cases: on a hundred, one case is the whole margin.)
    SurveySummary summary;
    std::string missed;
    for (uint32_t seed = 1; seed <= 200; ++seed) {
        const SurveyCase c = makeSurveyCase(seed, 512);
        const SurveyOutcome o = runSurveyCase(c);
        summary.add(o);
        if (!o.libSuccess)
            missed += "\nmissed (result " + std::to_string(o.result) + "): " + describeCase(c);
    }
    SCOPED_TRACE(summary.describe() + missed);
    EXPECT_GE(summary.libRate(), summary.refRate() - 1.0);
    EXPECT_GE(summary.lifetimesWithin(), 99.0);
}

TEST(Convergence, RateWhoseBestLiesBeyondItsLimitStopsAtAMinimum)
{
    // The long lifetime is 60 channels, the starts 2.5 and 5: a rate may not
    // fall below a tenth of its start (a lifetime of 25 or 50 channels), so
    // the least chi-square inside the limits has the second rate on its
    // limit and the other parameters fitted around it.
    //
    // A fit that converges must have stopped at a minimum: the reference fit
    // started where the library stopped finds nothing lower. (In the
    // reconvolution of seed 2 a rate on 1000 held its amplitude on its
    // limit although the amplitude's own step pointed inward: the fit
    // stalled there, six times the least chi-square, and counted as
    // converged.) Not every fit reaches the least chi-square: in the
    // reconvolutions of seeds 1, 4, 8, 9 and 11 the components exchange
    // their roles on the way, and the first then carries the long lifetime
    // and ends on its own limit, 25 channels, at a genuine minimum ten
    // times the least; the tail fit of seed 6 runs out of updates.
    // (Reconvolutions are the slow part of the reference fits: the one seed
    // that showed the stall.)
    struct Case {
        bool convolve;
        uint32_t seed;
    };
    const Case cases[] = {{false, 1}, {false, 2}, {false, 3}, {false, 4},
                          {false, 5}, {false, 6}, {true, 2}};
    std::string missed;
    for (const Case& k : cases) {
        const SurveyCase c = fixture(k.convolve, {3.0, 60.0}, {0.5, 0.5}, {2.5f, 5.0f}, 2e4, k.seed);
        SCOPED_TRACE(describeCase(c));
        const SurveyOutcome o = runSurveyCase(c, true);
        if (!o.libSuccess)
            missed += "\nmissed (result " + std::to_string(o.result) + "): " + describeCase(c);
        if (o.result == FIT_CONVERGED) {
            EXPECT_GE(o.fromLibraryEndTotal, o.libTotal - 1.0)
                << "stopped at " << o.libTotal << ", least " << o.bestTotal;
        }
    }
    RecordProperty("missed", missed);
}

TEST(Convergence, RateThrownTowardsItsUpperLimitComesBack)
{
    // Start lifetimes far too short next to a steep rise: the first steps
    // push a rate up by many times its value (in the tail fits by 30 to 100
    // times, after the other rate went onto its lower limit). Each of these
    // comes back to the least chi-square whatever the order of rounding in
    // the sums; a tail fit started at 4.5 instead of 6 ends on either side
    // of it depending on the rounding, so it cannot show the behaviour.
    for (const SurveyCase& c :
         {fixture(true, {2.0, 12.0}, {0.6, 0.4}, {0.7f, 4.0f}, 5e4, 5),
          fixture(false, {2.0, 12.0}, {0.7, 0.3}, {0.7f, 6.0f}, 5e4, 4),
          fixture(false, {2.0, 12.0}, {0.7, 0.3}, {0.7f, 6.0f}, 5e4, 10),
          fixture(false, {2.0, 12.0}, {0.7, 0.3}, {0.7f, 6.0f}, 5e4, 19)}) {
        SCOPED_TRACE(describeCase(c));
        const SurveyOutcome o = runSurveyCase(c);
        EXPECT_TRUE(o.libSuccess) << "result " << o.result << ", total " << o.libTotal
                                  << ", least " << o.bestTotal;
    }
}

TEST(Convergence, ExactDataCountsAsConverged)
{
    // Noise-free decays computed in doubles on the fit's own model: the
    // chi-square falls to the rounding level of the float model, where its
    // relative changes are noise, and the fit must still report success
    // with the true lifetimes.
    struct Case {
        const char* name;
        bool convolve;
        int noexp;
        double tau[2];
        double shift; // fitted when not 0
        float startTau[2];
    };
    const Case cases[] = {
        {"tail, one exponential", false, 1, {12.0, 0.0}, 0.0, {8.0f, 0.0f}},
        {"tail, two exponentials", false, 2, {4.0, 30.0}, 0.0, {3.0f, 45.0f}},
        {"reconvolution, two exponentials", true, 2, {3.0, 25.0}, 0.0, {5.0f, 15.0f}},
        {"reconvolution, fitted shift", true, 2, {3.0, 25.0}, 1.3, {5.0f, 15.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> P(vexa::fit::kChannels, 0.0f), Y(vexa::fit::kChannels, 0.0f),
            W(vexa::fit::kChannels, 0.0f), F(vexa::fit::kChannels, 0.0f);
        const int lo = c.convolve ? 60 : 32;
        const int hi = 799;
        fittest::ExponentialModel model;
        model.lo = c.convolve ? 0 : lo;
        model.hi = hi;
        model.noexp = c.noexp;
        model.fitShift = c.shift != 0.0;
        std::vector<double> truth = {20.0};
        const double amplitude[2] = {3000.0, 800.0};
        for (int k = 0; k < c.noexp; ++k) {
            truth.push_back(c.convolve ? amplitude[k] / 1000.0 : 1.0);
            truth.push_back(1.0 / c.tau[k]);
        }
        if (model.fitShift)
            truth.push_back(c.shift);
        std::vector<double> mean(vexa::fit::kChannels, 0.0);
        if (c.convolve) {
            for (int n = 40; n <= 400; ++n)
                P[n] = float(1000.0 * std::exp(-(n - 100.0) * (n - 100.0) / (2.0 * 2.5 * 2.5)));
            model.P = P.data();
            model.pFirst = 40;
            model.pLast = 400;
            model(truth, mean);
        } else {
            // The tail model counts from its seed channel, lo - 1.
            for (int n = 0; n <= hi; ++n) {
                mean[n] = truth[0];
                for (int k = 0; k < c.noexp; ++k)
                    mean[n] += amplitude[k] * std::exp(-(n - lo + 1) / c.tau[k]);
            }
        }
        for (int n = 0; n <= hi; ++n) {
            Y[n] = float(mean[n]);
            W[n] = 1.0f / std::max(Y[n], 1.0f);
        }
        int32_t pIdm[8] = {};
        int32_t yIdm[8] = {0, 0, 0, 0, 0, 0, 0, hi};
        if (c.convolve) {
            pIdm[6] = 40;
            pIdm[7] = 400;
        }
        FitArguments args{P.data(), Y.data(), W.data(), F.data(), pIdm, yIdm, {}};
        args.ctrl.convolve = c.convolve ? 1 : 0;
        args.ctrl.fit_A = 1;
        args.ctrl.noexp = c.noexp;
        args.ctrl.shift_flag = model.fitShift ? 1 : 0;
        args.ctrl.max_shift = 5.0f;
        args.ctrl.lo = lo;
        args.ctrl.hi = hi;
        EQUATION eqn{};
        EQN_STATS stats{};
        for (int k = 0; k < c.noexp; ++k) {
            args.ctrl.fit_T[k] = 1;
            eqn.tau[k] = c.startTau[k];
        }
        FpScope scope;
        MarquardtFit fit(args);
        const int result = fit.run(eqn, stats);
        EXPECT_EQ(result, FIT_CONVERGED);
        if (result != FIT_CONVERGED)
            continue;
        EXPECT_LT(stats.chisq, 1e-3f);
        for (int k = 0; k < c.noexp; ++k)
            EXPECT_NEAR(eqn.tau[k], c.tau[k], 1e-3 * c.tau[k]) << "lifetime " << k;
        if (model.fitShift) {
            EXPECT_NEAR(eqn.shift, c.shift, 1e-3);
        }
    }
}

TEST(Convergence, ThreeLifetimesNeverConvergeAwayFromTheMinimum)
{
    // Well-posed three-exponential reconvolutions from starts that lead the
    // fit onto a stationary point that is no minimum: two lifetimes merged
    // (the chi-square is flat along their split at first order), or one
    // component thrown onto its rate limit, where the damped steps shrink
    // as the Marquardt factor grows though the full step is still long. A
    // fit may end there without a result, but when it reports success its
    // chi-square is the one the same fit reaches started from the truth.
    struct Case {
        const char* what;
        int channels;
        double tau[3];
        double fraction[3];
        double peak;
        double sigma;
        float start[3];
        uint32_t seed;
    };
    const Case cases[] = {
        {"a rate thrown onto its limit", 4096, {31.62, 133.44, 572.42}, {0.53, 0.96, 1.19}, 13574, 3.75,
         {73.71f, 188.07f, 299.47f}, 11},
        {"two lifetimes merged", 2048, {29.41, 125.69, 356.07}, {1.02, 1.13, 0.22}, 44116, 3.66,
         {53.77f, 54.13f, 263.90f}, 1},
        {"two lifetimes merged from close starts", 2048, {33.42, 104.56, 281.55}, {0.57, 1.19, 0.30}, 16480, 3.09,
         {48.97f, 48.23f, 205.68f}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<float> P(vexa::fit::kChannels, 0.0f), Y(vexa::fit::kChannels, 0.0f),
            W(vexa::fit::kChannels, 0.0f), F(vexa::fit::kChannels, 0.0f);
        for (int n = 40; n <= 400; ++n) {
            const double z = (n - 100.0) / c.sigma;
            P[n] = float(c.peak * std::exp(-z * z / 2.0));
        }
        ExponentialModel model;
        model.lo = 0;
        model.hi = c.channels - 1;
        model.noexp = 3;
        model.P = P.data();
        model.pFirst = 40;
        model.pLast = 400;
        std::vector<double> truth = {0.0};
        for (int k = 0; k < 3; ++k) {
            truth.push_back(c.fraction[k] / c.tau[k]);
            truth.push_back(1.0 / c.tau[k]);
        }
        std::vector<double> mean(vexa::fit::kChannels, 0.0);
        model(truth, mean);
        const double scale = c.peak / *std::max_element(mean.begin(), mean.begin() + c.channels);
        std::mt19937 g(c.seed);
        for (int n = 0; n < c.channels; ++n) {
            mean[n] = mean[n] * scale + c.peak * 1e-3;
            Y[n] = float(std::poisson_distribution<long>(mean[n])(g));
            W[n] = float(1.0 / mean[n]);
        }
        auto fit = [&](const float* start, EQUATION& eqn, EQN_STATS& stats) {
            int32_t pIdm[8] = {0, 0, 0, 0, 0, 0, 40, 400};
            int32_t yIdm[8] = {0, -1, 0, 0, 0, 0, 0, c.channels - 1};
            FitArguments args{P.data(), Y.data(), W.data(), F.data(), pIdm, yIdm, {}};
            args.ctrl.convolve = 1;
            args.ctrl.fit_A = 1;
            args.ctrl.noexp = 3;
            args.ctrl.lo = 60;
            args.ctrl.hi = c.channels - 1;
            args.ctrl.max_shift = 10.0f;
            eqn = {};
            stats = {};
            for (int k = 0; k < 3; ++k) {
                args.ctrl.fit_T[k] = 1;
                eqn.tau[k] = start[k];
            }
            FpScope scope;
            MarquardtFit f(args);
            return f.run(eqn, stats);
        };
        const float fromTruth[3] = {float(c.tau[0]), float(c.tau[1]), float(c.tau[2])};
        EQUATION best{}, eqn{};
        EQN_STATS bestStats{}, stats{};
        ASSERT_EQ(fit(fromTruth, best, bestStats), FIT_CONVERGED);
        const int result = fit(c.start, eqn, stats);
        if (result != FIT_CONVERGED)
            continue;
        EXPECT_LE(stats.chisq, bestStats.chisq + 5.0f / float(stats.N_free))
            << "converged at lifetimes " << eqn.tau[0] << ", " << eqn.tau[1] << ", " << eqn.tau[2]
            << "; from the truth " << best.tau[0] << ", " << best.tau[1] << ", " << best.tau[2] << " at "
            << bestStats.chisq;
    }
}

} // namespace
