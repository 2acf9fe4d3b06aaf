#pragma once
// A seeded survey of well-posed synthetic decays, each fitted by the
// library and by the tests' own double-precision Levenberg-Marquardt
// (ReferenceFit) on the same model, weights, limits and start values.
//
// A case: one to three exponentials, tail fit or reconvolution with a
// Gaussian response (shift fitted, held or absent), peak counts 1e3 to
// 1e5, start lifetimes within a factor 3 of the truth. The decay's mean is
// the model itself at the true parameters, so that the truth is a point of
// the model; the counts are Poisson about it and the weights are the
// inverse means, so that the fits are judged on convergence, not on the
// weighting.
//
// A fit succeeds when it converged and its total chi-square (sum of
// W (Y - F)^2, evaluated in doubles on the same model) lies within 1 of the
// case's minimum: the least of the library's fit, the reference fit from
// the same start and a reference fit started from the truth. Its lifetimes
// are compared with the truth when the truth lies inside the limits (the
// amplitudes' limits come from start values that can be far off).

#include <cstdint>
#include <string>

namespace fittest {

struct SurveyCase {
    uint32_t seed = 0;
    int channels = 1024; // the decay's channels 0..channels-1
    bool convolve = false;
    int noexp = 1;
    int shiftFlag = 0; // 0 none, 1 fitted, 2 held
    double tau[4] = {};
    double fraction[4] = {}; // share of the decay's counts
    double peakCounts = 0.0;
    double background = 0.0; // counts per channel
    double shift = 0.0;      // channels; 0 unless shiftFlag is 1 or 2
    double responseSigma = 0.0;
    double responsePeak = 0.0; // counts, of the order of the decay's
    float startTau[4] = {};
};

// The case of one seed.
SurveyCase makeSurveyCase(uint32_t seed, int channels);

struct SurveyOutcome {
    int result = -1;         // the library's result code
    bool libSuccess = false;
    bool refSuccess = false; // the reference from the same start
    double libTotal = 0.0;
    double refTotal = 0.0;
    double bestTotal = 0.0;
    // The reference fit's total started from the library's last parameters
    // when asked for and the library missed the least chi-square, else
    // libTotal: well below libTotal, the library stopped at a point that is
    // no minimum.
    double fromLibraryEndTotal = 0.0;
    bool truthInside = false; // the true parameters lie inside the fit's limits
    int lifetimes = 0;    // lifetimes of a successful library fit, truth inside
    int lifetimesOff = 0; // of them, more than 3 reported deviations off the truth
};

// fromLibraryEnd: also run the reference fit from where the library left
// its parameters (fromLibraryEndTotal).
SurveyOutcome runSurveyCase(const SurveyCase& c, bool fromLibraryEnd = false);

struct SurveySummary {
    int cases = 0;
    int libSuccess = 0;
    int refSuccess = 0;
    int lifetimes = 0;
    int lifetimesOff = 0;
    int truthOutside = 0;
    int results[8] = {}; // library result codes 0..7

    void add(const SurveyOutcome& o);
    double libRate() const { return cases ? 100.0 * libSuccess / cases : 0.0; }
    double refRate() const { return cases ? 100.0 * refSuccess / cases : 0.0; }
    double lifetimesWithin() const
    {
        return lifetimes ? 100.0 * (lifetimes - lifetimesOff) / lifetimes : 100.0;
    }
    std::string describe() const;
};

std::string describeCase(const SurveyCase& c);

} // namespace fittest
