// The fit's set-up as its trace reports it: free parameters, model
// parameters, the starting Marquardt factor and the start lifetimes.

#include "fitlib/FpScope.h"
#include "fitlib/MarquardtFit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace vexa::fit;

namespace {

// One table row: the fit's inputs up to tau, then the values its trace must report. fitT, tau and
// startTau need at least noexp entries, because the loops index them without a check.
struct Set {
    const char* name;
    int noexp;
    bool fitA;
    std::vector<int> fitT;
    int shiftFlag;
    std::vector<float> tau;
    int freeCount;
    int modelParameters;
    double lambda;
    std::vector<float> startTau;
};

// Runs a whole fit on noise-free counts just to get its trace; the fit's result code is ignored,
// since only the set-up values are compared.
FitTrace traceOf(const Set& s)
{
    std::vector<float> P(kChannels, 0.0f), Y(kChannels, 0.0f), W(kChannels, 0.0f),
        F(kChannels, 0.0f);
    for (int n = 0; n < 500; ++n) {
        const double z = (n - 50.0) / 3.0;
        P[n] = float(1000.0 * std::exp(-z * z / 2.0));
        // The background of 20 keeps every count positive, so the weight 1 / Y stays finite. The
        // decay jumps in at channel 45 with 20 + 500 + 80 = 600 counts.
        Y[n] = float(20.0 + (n >= 45 ? 500.0 * std::exp(-(n - 45) / 7.0) + 80.0 * std::exp(-(n - 45) / 60.0) : 0.0));
        W[n] = 1.0f / Y[n];
    }
    int32_t pIdm[8] = {0, 0, 0, 0, 0, 0, 0, 499};
    int32_t yIdm[8] = {0, 0, 0, 0, 0, 0, 0, 499};
    FitArguments args{P.data(), Y.data(), W.data(), F.data(), pIdm, yIdm, {}};
    args.ctrl.convolve = 1;
    args.ctrl.noexp = s.noexp;
    args.ctrl.fit_A = s.fitA ? 1 : 0;
    for (int k = 0; k < s.noexp; ++k)
        args.ctrl.fit_T[k] = s.fitT[k];
    args.ctrl.shift_flag = s.shiftFlag;
    args.ctrl.max_shift = 5.0f;
    args.ctrl.lo = 40;
    args.ctrl.hi = 499;
    EQUATION eqn{};
    EQN_STATS stats{};
    for (int k = 0; k < s.noexp; ++k)
        eqn.tau[k] = s.tau[k];
    FitTrace trace;
    FpScope scope;
    MarquardtFit fit(args);
    fit.run(eqn, stats, &trace);
    std::feclearexcept(FE_ALL_EXCEPT);
    return trace;
}

TEST(FitSetUp, ParameterCountsStartLambdaAndStartLifetimes)
{
    // Model parameters are 1 + 2 * noexp, plus 1 for any nonzero shift flag; held ones drop out of
    // the free count only. The expected lambda follows the free count: 0.01 for 1 and 3, 0.001 for
    // 4 and 5, 0.0001 for 8 and 10. Of two close lifetimes a free one grows by a tenth, the second
    // if both are free: 5.05 becomes 5.555.
    const Set sets[] = {
        {"one exponential, background and lifetime free", 1, true, {1}, 0, {10.0f}, 3, 3, 0.01, {10.0f}},
        {"held background and lifetime", 1, false, {0}, 0, {10.0f}, 1, 3, 0.01, {10.0f}},
        {"two free with background", 2, true, {1, 1}, 0, {5.0f, 50.0f}, 5, 5, 0.001, {5.0f, 50.0f}},
        {"held shift counts as a model parameter", 2, true, {1, 1}, 2, {5.0f, 50.0f}, 5, 6, 0.001, {5.0f, 50.0f}},
        {"three free, fitted shift", 3, true, {1, 1, 1}, 1, {2.0f, 8.0f, 50.0f}, 8, 8, 0.0001, {2.0f, 8.0f, 50.0f}},
        {"four free, background and shift", 4, true, {1, 1, 1, 1}, 1, {1.0f, 5.0f, 20.0f, 80.0f}, 10, 10, 0.0001, {1.0f, 5.0f, 20.0f, 80.0f}},
        {"close start lifetimes move apart", 2, true, {1, 1}, 0, {5.0f, 5.05f}, 5, 5, 0.001, {5.0f, 5.555f}},
        {"a held lifetime stays, the free one moves", 2, true, {1, 0}, 0, {5.0f, 5.05f}, 4, 5, 0.001, {5.5f, 5.05f}},
        {"two held lifetimes both stay", 3, true, {0, 0, 1}, 0, {5.0f, 5.05f, 50.0f}, 5, 7, 0.001, {5.0f, 5.05f, 50.0f}},
    };
    for (const Set& s : sets) {
        SCOPED_TRACE(s.name);
        const FitTrace t = traceOf(s);
        EXPECT_EQ(t.freeCount, s.freeCount);
        EXPECT_EQ(t.modelParameters, s.modelParameters);
        EXPECT_DOUBLE_EQ(t.startLambda, s.lambda);
        for (int k = 0; k < s.noexp; ++k)
            EXPECT_FLOAT_EQ(t.startTau[k], s.startTau[k]) << "lifetime " << k;
    }
}

} // namespace
