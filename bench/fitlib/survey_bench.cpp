// The convergence survey at full size: seeded well-posed decays fitted by
// the library and by the reference Levenberg-Marquardt from the same
// starts. Prints the success rates, the lifetimes' coverage and the cases
// the library missed. Arguments: number of cases (default 1000), decay
// channels (default 1024), first seed (default 1000).
#include "FitSurvey.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    const int cases = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int channels = argc > 2 ? std::atoi(argv[2]) : 1024;
    const unsigned firstSeed = argc > 3 ? unsigned(std::atoi(argv[3])) : 1000u;
    fittest::SurveySummary summary;
    for (int i = 0; i < cases; ++i) {
        const fittest::SurveyCase c = fittest::makeSurveyCase(firstSeed + unsigned(i), channels);
        const fittest::SurveyOutcome o = fittest::runSurveyCase(c);
        summary.add(o);
        if (!o.libSuccess || o.lifetimesOff > 0)
            std::printf("# library %s (result %d, total %.2f, best %.2f, reference %.2f%s): %s\n",
                        o.libSuccess ? "off the truth" : "missed", o.result, o.libTotal,
                        o.bestTotal, o.refTotal, o.refSuccess ? "" : " missed",
                        fittest::describeCase(c).c_str());
    }
    std::printf("# %s\n", summary.describe().c_str());
    std::printf("fit-survey-library-success %.1f %%\n", summary.libRate());
    std::printf("fit-survey-reference-success %.1f %%\n", summary.refRate());
    std::printf("fit-survey-lifetimes-within-3-deviations %.1f %%\n", summary.lifetimesWithin());
    return 0;
}
