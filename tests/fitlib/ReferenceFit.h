#pragma once
// A plain double-precision Levenberg-Marquardt fit, written for the tests
// only, to check that the library reaches the least weighted sum of squares.

#include <functional>
#include <vector>

namespace fittest {

struct ReferenceProblem {
    int lo = 0;
    int hi = 0;
    int nFree = 1;         // degrees of freedom the chi-square is divided by
    const float* Y = nullptr;
    const float* W = nullptr;
    // Box limits of the parameters (empty: none); a trial step is projected
    // onto the box.
    std::vector<double> lower;
    std::vector<double> upper;
    // Iterations before the fit gives up (converged then comes back false).
    int maxIterations = 500;
    // Writes the model for the parameters into F[lo..hi] (F has 10000 entries).
    std::function<void(const std::vector<double>&, std::vector<double>&)> model;
};

// Minimises sum W (Y - F)^2 from the start parameters (numerical
// derivatives); returns the reduced chi-square of the minimum and leaves the
// parameters there. converged (optional) is false when the iterations ran
// out before the sum stopped falling.
double referenceFit(const ReferenceProblem& problem, std::vector<double>& parameters,
                    bool* converged = nullptr);

// The weighted sum of squares sum W (Y - F)^2 of the model at the parameters.
double weightedSquares(const ReferenceProblem& problem, const std::vector<double>& parameters);

// The fit's model in doubles: background plus, per exponential, amplitude
// times the trapezoidal convolution of the response P (the cubic through
// its four nearest channels at n + shift, 0 outside pFirst..pLast) with
// exp(-rate n) from channel pFirst, corrected by the trapezoid rule's error
// on a smooth response; or for a tail fit (P null) amplitude tailScale
// exp(-rate (n - lo + 1)).
struct ExponentialModel {
    const float* P = nullptr;
    int pFirst = 0;
    int pLast = 9999;
    double tailScale = 1.0;
    int lo = 0;
    int hi = 0;
    int noexp = 1;
    bool fitA = true;
    double heldA = 0.0;
    bool fitRate[4] = {true, true, true, true};
    double heldRate[4] = {};
    bool fitShift = false;
    double heldShift = 0.0;

    // Parameter order: [A], then per exponential amplitude and [rate], then [shift].
    void operator()(const std::vector<double>& p, std::vector<double>& F) const;
};

} // namespace fittest
