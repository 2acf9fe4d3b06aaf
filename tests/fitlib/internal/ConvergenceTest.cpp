// Convergence of the fit where a standard Levenberg-Marquardt converges: a
// seeded survey of well-posed decays against the reference fit, and
// fixtures of the ways a fit used to stop short: a rate pushed across its
// lower limit, a rate thrown towards its upper limit of 1000 (where its
// exponential vanishes and its derivative with it).

#include "FitSurvey.h"

#include "fitlib/FpScope.h"
#include "fitlib/MarquardtFit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace fittest;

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
    // reference fit from the same starts (within one case in a hundred),
    // and its lifetimes cover the truth with their reported deviations.
    SurveySummary summary;
    std::string missed;
    for (uint32_t seed = 1; seed <= 100; ++seed) {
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

TEST(Convergence, RateWhoseBestLiesBeyondItsLimitEndsOnIt)
{
    // The long lifetime is 60 channels, the start 5: its rate may not fall
    // below a tenth of 1 / 5, so the least chi-square inside the limits has
    // the rate on that limit and the other parameters fitted around it.
    for (const SurveyCase& c :
         {fixture(false, {3.0, 60.0}, {0.5, 0.5}, {2.5f, 5.0f}, 2e4, 3),
          fixture(true, {3.0, 60.0}, {0.5, 0.5}, {2.5f, 5.0f}, 2e4, 4)}) {
        SCOPED_TRACE(describeCase(c));
        const SurveyOutcome o = runSurveyCase(c);
        EXPECT_TRUE(o.libSuccess) << "result " << o.result << ", total " << o.libTotal
                                  << ", least " << o.bestTotal;
    }
}

TEST(Convergence, RateThrownTowardsItsUpperLimitComesBack)
{
    // Start lifetimes far too short next to a steep rise: the first steps
    // push a rate up by many times its value.
    for (const SurveyCase& c :
         {fixture(true, {2.0, 12.0}, {0.6, 0.4}, {0.7f, 4.0f}, 5e4, 5),
          fixture(false, {2.0, 12.0}, {0.7, 0.3}, {0.7f, 4.5f}, 5e4, 6)}) {
        SCOPED_TRACE(describeCase(c));
        const SurveyOutcome o = runSurveyCase(c);
        EXPECT_TRUE(o.libSuccess) << "result " << o.result << ", total " << o.libTotal
                                  << ", least " << o.bestTotal;
    }
}

} // namespace
