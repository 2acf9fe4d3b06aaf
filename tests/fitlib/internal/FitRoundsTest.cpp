// The rounds of the fit as its trace records them: a worse round steps back
// once by half its step unless the step ended at a limit, a second worse
// evaluation is accepted, and the Marquardt factor grows tenfold after a
// worse round and shrinks tenfold after a better one.

#include "fitlib/FpScope.h"
#include "fitlib/MarquardtFit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using namespace vexa::fit;

namespace {

struct Problem {
    const char* name;
    int noexp;
    float startTau[2];
    int shiftFlag;
};

FitTrace runProblem(const Problem& pr, EQUATION& eqn, int& result)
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
    EQN_STATS stats{};
    FitTrace trace;
    FpScope scope;
    MarquardtFit fit(args);
    result = fit.run(eqn, stats, &trace);
    return trace;
}

TEST(FitRounds, StepBackAndMarquardtFactorFollowTheChiSquare)
{
    const Problem problems[] = {
        {"two exponentials, fitted shift", 2, {7.0f, 60.0f}, 1},
        {"two exponentials from far starts", 2, {2.0f, 400.0f}, 1},
        {"one exponential whose lifetime runs into its limit", 1, {1.0f, 0.0f}, 0},
    };
    int stepBacks = 0, clampedWorse = 0;
    for (const Problem& pr : problems) {
        SCOPED_TRACE(pr.name);
        EQUATION eqn;
        int result = -1;
        const FitTrace t = runProblem(pr, eqn, result);
        ASSERT_GE(t.evaluations, 4);
        float chisq0 = 3.4028235e38f; // the last accepted chi-square
        int update = 0;
        for (int e = 0; e < t.evaluations; ++e) {
            SCOPED_TRACE("evaluation " + std::to_string(e));
            const bool nextIsStepBack = e + 1 < t.evaluations && t.stepBack[e + 1];
            const bool worse = t.chisq[e] > chisq0;
            if (!t.stepBack[e]) {
                // A worse first evaluation steps back unless the update
                // ended at a limit.
                EXPECT_EQ(nextIsStepBack, worse && !t.afterClamp[e]);
                clampedWorse += worse && t.afterClamp[e];
            } else {
                ++stepBacks;
                EXPECT_FALSE(nextIsStepBack); // once per round
            }
            if (nextIsStepBack)
                continue;
            // Accepted, even when still worse: the next update's factor.
            // An update after which a parameter lost its influence is
            // undone instead: the next one starts from the parameters (and
            // the chi-square) before it, with a tenfold factor.
            const bool undone = update > 0 && t.failed[update - 1];
            if (update > 0 && update < t.updates) {
                EXPECT_NEAR(t.lambda[update] / t.lambda[update - 1],
                            undone || worse ? 10.0 : 0.1, 1e-9);
            }
            if (!undone)
                chisq0 = t.chisq[e];
            ++update;
        }
        if (pr.noexp == 1) {
            // The rate stops at a tenth of its start value.
            EXPECT_EQ(result, FIT_CONVERGED);
            EXPECT_FLOAT_EQ(eqn.tau[0], 1.0f / (0.1f * (1.0f / 1.0f)));
        }
    }
    EXPECT_GT(stepBacks, 0);
    EXPECT_GT(clampedWorse + stepBacks, 1);
}

} // namespace
