// The rounds of the fit as its trace records them: an update that raises the
// chi-square is rejected (the parameters go back, the Marquardt factor grows
// tenfold) and never becomes the reference the next update is judged by; a
// better one is kept and the factor comes down as far as the step did what
// the linear model predicted. A fit that ends without converging says why:
// result 1 only when its 50 updates ran, FIT_STUCK when it stopped before.

#include "fitlib/FpScope.h"
#include "fitlib/MarquardtFit.h"
#include "SyntheticDecay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

using namespace vexa::fit;

namespace {

struct Problem {
    const char* name;
    int noexp;
    float startTau[2];
    int shiftFlag;
};

FitTrace runProblem(const Problem& pr, EQUATION& eqn, EQN_STATS& stats, int& result)
{
    std::vector<float> P(kChannels, 0.0f), Y(kChannels, 0.0f), W(kChannels, 0.0f),
        F(kChannels, 0.0f);
    std::mt19937 generator(5);
    for (int n = 0; n < 2000; ++n) {
        const double z = (n - 200.0) / 8.0;
        P[n] = float(2.0e4 * std::exp(-z * z / 2.0));
        // a decay excited 1.5 channels after the response, by a crude sum
        double mean = 30.0;
        for (int j = std::max(0, n - 60); j <= n; ++j) {
            const double zj = (j - 201.5) / 8.0;
            const double g = 2.0e4 * std::exp(-zj * zj / 2.0);
            mean += g * (0.5 * std::exp(-(n - j) / 15.0) + 0.1 * std::exp(-(n - j) / 120.0)) * 0.2;
        }
        Y[n] = float(std::poisson_distribution<long>(mean)(generator));
        W[n] = 1.0f / std::max(Y[n], 1.0f);
    }
    int32_t pIdm[8] = {0, 0, 0, 0, 0, 0, 100, 400};
    int32_t yIdm[8] = {0, 0, 0, 0, 0, 0, 0, 1999};
    FitArguments args{P.data(), Y.data(), W.data(), F.data(), pIdm, yIdm, {}};
    args.ctrl.convolve = 1;
    args.ctrl.noexp = pr.noexp;
    args.ctrl.fit_A = 1;
    args.ctrl.fit_T[0] = args.ctrl.fit_T[1] = 1;
    args.ctrl.shift_flag = pr.shiftFlag;
    args.ctrl.max_shift = 5.0f;
    args.ctrl.lo = 150;
    args.ctrl.hi = 1999;
    eqn = EQUATION{};
    eqn.tau[0] = pr.startTau[0];
    eqn.tau[1] = pr.startTau[1];
    stats = EQN_STATS{};
    FitTrace trace;
    FpScope scope;
    MarquardtFit fit(args);
    result = fit.run(eqn, stats, &trace);
    return trace;
}

TEST(FitRounds, WorseUpdatesAreRejectedAndRaiseTheMarquardtFactor)
{
    const Problem problems[] = {
        {"two exponentials, fitted shift", 2, {7.0f, 60.0f}, 1},
        {"two exponentials from far starts", 2, {2.0f, 400.0f}, 1},
        {"one exponential whose lifetime runs into its limit", 1, {1.0f, 0.0f}, 0},
    };
    int rejections = 0;
    for (const Problem& pr : problems) {
        SCOPED_TRACE(pr.name);
        EQUATION eqn;
        int result = -1;
        EQN_STATS stats{};
        const FitTrace t = runProblem(pr, eqn, stats, result);
        ASSERT_GE(t.evaluations, 4);
        ASSERT_EQ(t.evaluations, t.updates + 1);
        ASSERT_FALSE(t.rejected[0]);
        float reference = t.chisq[0];
        for (int e = 1; e < t.evaluations; ++e) {
            SCOPED_TRACE("evaluation " + std::to_string(e));
            const int update = e - 1;
            if (t.chisq[e] > reference) {
                // Worse: never the new reference.
                EXPECT_TRUE(t.rejected[e]);
            }
            if (t.rejected[e]) {
                ++rejections;
            } else {
                EXPECT_LE(t.chisq[e], reference);
                reference = t.chisq[e];
            }
            if (update + 1 < t.updates) {
                // Up at least twofold after a rejection; after a success
                // down at most threefold (up to twofold for a step that did
                // far less than the linear model predicted).
                const double factor = t.lambda[update + 1] / t.lambda[update];
                if (t.rejected[e])
                    EXPECT_GE(factor, 2.0 - 1e-12);
                else
                    EXPECT_TRUE(factor >= 1.0 / 3.0 - 1e-12 && factor <= 2.0 + 1e-12) << factor;
            }
        }
        // The crude decay is no exact sum of the model's exponentials: a fit
        // may run out of updates in its long valley. One that converged
        // returns the best point it reached.
        ASSERT_TRUE(result == FIT_CONVERGED || result == FIT_NOT_CONVERGED) << result;
        if (result == FIT_CONVERGED) {
            EXPECT_EQ(stats.chisq, reference);
        }
        if (pr.noexp == 1) {
            ASSERT_EQ(result, FIT_CONVERGED);
            // The rate stops at a tenth of its start value.
            EXPECT_FLOAT_EQ(eqn.tau[0], 1.0f / (0.1f * (1.0f / 1.0f)));
        }
    }
    EXPECT_GT(rejections, 0);
}

TEST(FitRounds, ResultOneOnlyAfterFiftyUpdatesAndAStuckFitStopsBefore)
{
    // One exponential of 20 channels with Poisson noise (drawn in closed
    // form, not by the library's model), fitted with two lifetimes started
    // at 19 and 21 channels: the second has nothing of its own to describe.
    // Depending on the noise a fit converges, runs its 50 updates along the
    // flat valley, or merges the two lifetimes again after they were split
    // apart and stops there, well before its 50 updates.
    const fittest::Curve mean = fittest::binnedDecay(10.0, {{2500.0, 20.0}}, 0.0, 0, 599);
    int ranOut = 0, stuck = 0;
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        fittest::Curve Y = fittest::poissonNoise(mean, seed, 0, 599);
        fittest::Curve W = fittest::poissonWeights(Y, 0, 599);
        std::vector<float> P(kChannels, 0.0f), F(kChannels, 0.0f);
        int32_t pIdm[8] = {};
        int32_t yIdm[8] = {0, 0, 0, 0, 0, 0, 0, 599};
        FitArguments args{P.data(), Y.data(), W.data(), F.data(), pIdm, yIdm, {}};
        args.ctrl.noexp = 2;
        args.ctrl.fit_A = 1;
        args.ctrl.fit_T[0] = args.ctrl.fit_T[1] = 1;
        args.ctrl.lo = 1;
        args.ctrl.hi = 599;
        EQUATION eqn{};
        eqn.tau[0] = 19.0f;
        eqn.tau[1] = 21.0f;
        EQN_STATS stats{};
        FitTrace trace;
        FpScope scope;
        MarquardtFit fit(args);
        const int result = fit.run(eqn, stats, &trace);
        switch (result) {
        case FIT_CONVERGED: break;
        case FIT_NOT_CONVERGED:
            EXPECT_EQ(trace.updates, kMaxUpdates);
            ++ranOut;
            break;
        case FIT_STUCK:
            EXPECT_LT(trace.updates, kMaxUpdates);
            ++stuck;
            break;
        default: ADD_FAILURE() << "result " << result;
        }
    }
    // Both ends occur in the table (the noise decides which fit takes which).
    EXPECT_GE(ranOut, 1);
    EXPECT_GE(stuck, 1);
}

} // namespace
