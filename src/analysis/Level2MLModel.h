#pragma once
// A level-2 model with free and held parameters, fitted to its data curve by
// the Marquardt-Levenberg method. A concrete model supplies the model curve
// and its derivatives (Model), its bounds and what it does before and after
// a fit; the fit runs on the caller's thread and keeps no state between
// fits except the model's own curves and parameters.

#include "analysis/CountWeights.h"
#include "analysis/Level2Models.h"

#include <cstdint>
#include <optional>
#include <random>

namespace vexa {

// How the data's channels are weighted.
enum class L2Weighting : uint8_t {
    Poisson = 0,   // 1 / counts (1 where a channel holds 0), then 1 / the fitted curve
    Gaussian = 1,  // one constant weight from the scatter of the decay's tail
    Variances = 2, // 1 / the variance the S curve holds on entry; values
                   // whose variances are those of counts (CountWeights.h),
                   // then as counts: 1 / the fitted curve's variance
};

// The fit's set-up, as the dialog gathers it. Channels index the curves.
struct Level2FitSetup {
    bool responsePresent = false;
    float responseBackground = 0; // carried for the dialog; no model uses it
    int32_t maxShift = 10;        // channels: the response shift's bound and pad
    int32_t fitFirst = 0;         // fit range, both inclusive
    int32_t fitLast = 0;
    int32_t dataFirst = 0;        // channels the weights are taken over
    int32_t dataLast = 0;
    int32_t responseFirst = 0;
    float channelWidth = 1;       // x units per channel
    L2Weighting weighting = L2Weighting::Poisson;
};

// Results of tMLModel::Fit.
inline constexpr int32_t kL2Converged = 0;
inline constexpr int32_t kL2IterationLimit = 1; // 50 iterations run
inline constexpr int32_t kL2Singular = 2;       // zero diagonal or no inverse of the normal matrix
inline constexpr int32_t kL2Stuck = 3;          // eight worse steps in a row
inline constexpr int32_t kL2NoMemory = 4;       // derivative curves not allocated
inline constexpr int32_t kL2Aborted = -1;       // the model operation refused
inline constexpr int32_t kL2NonFinite = -2;     // a model value, derivative or chi-square not finite

class tMLModel : public tModel {
public:
    static constexpr int32_t kMaxIterations = 50;
    static constexpr int32_t kMaxWorseSteps = 8;

    // n parameters (1..10), all free in index order, C and P 1.0, bounds
    // +-1e34.
    explicit tMLModel(int32_t n, std::string name = {});

    // The model curve of the parameters p over the fit range into out (0
    // elsewhere) and, with derivatives, the derivative by every free
    // parameter into its curve of dyda. Non-zero ends the fit: kL2NonFinite
    // as it stands, anything else as kL2Aborted.
    virtual int32_t Model(std::span<float> out, const L2Parameters& p, DerivativeCurves& dyda,
                          bool withDerivatives) = 0;
    virtual void SetBounds() {}
    virtual void BeforeFit() {}
    virtual void AfterFit() {}
    // Weights, the model of the P parameters into D, then noise on every
    // channel of the fit range: D += sqrt(1 / |S|) (r / 500 - 1) with r
    // uniform in 0..999 (|S| below 1e-4 counts as 1).
    virtual void Simulate();
    // The model's impulse response at a channel, after a fit.
    virtual float ImpulseResponse(int32_t channel) { return 0.0f; }

    // Copies the set-up, takes the fit range from it, allocates the curves
    // (10000 points) and sets the x axis to 0..10000.
    void SetupData(const Level2FitSetup& setup);
    void FixParameter(int32_t i);
    void FreeParameter(int32_t i);
    bool IsFixed(int32_t i) const;
    int32_t FreeCount() const { return count_; }

    // sum of S (D - M)^2 over the fit range / (channels - free parameters);
    // with residuals R := sqrt(S) (D - M) there.
    float ChiSquare(bool withResiduals);
    float CalcResiduals() { return ChiSquare(true); }
    void CalcWeights();

    // Runs the fit from C; the result is one of kL2...; C and U then hold
    // the best parameters and their deviations (U of held ones 0). Counts
    // (Poisson weighting), and values whose variances follow those of the
    // counts they were made from (Variances weighting), once converged, are
    // refitted weighted by the fitted curve's variances (CountWeights.h)
    // until the parameters settle: the result, chi-square, deviations and
    // residuals are those of the last refit.
    int32_t Fit();
    // The law of counts the last fit's weights followed: counts for Poisson
    // weighting, the variances' law for values made from counts; none when
    // the weights were the data's own.
    const std::optional<CountLaw>& CountLawOfFit() const { return countLaw_; }
    // The shift b / 5 (b = -2 pad .. 5 pad) of unit over first..last that
    // gives the smallest chi-square against D (the first of equals).
    double SearchShift(int32_t first, int32_t last, std::span<const float> unit, int32_t pad);

    void SetLowerBound(int32_t i, double v) { lower_[size_t(i)] = v; }
    void SetUpperBound(int32_t i, double v) { upper_[size_t(i)] = v; }
    double LowerBound(int32_t i) const { return lower_[size_t(i)]; }
    double UpperBound(int32_t i) const { return upper_[size_t(i)]; }
    // Iterations of the last fit, its refits included.
    int32_t Iterations() const { return iterations_; }
    float BestChiSquare() const { return bestChi_; }
    const Level2FitSetup& Setup() const { return setup_; }
    int32_t FitFirst() const { return fitFirst_; }
    int32_t FitLast() const { return fitLast_; }
    int32_t ModelKind() const { return modelKind_; }
    void SetSeed(uint32_t seed) { random_.seed(seed); }

protected:
    void SetModelKind(int32_t kind) { modelKind_ = kind; }
    Level2FitSetup& MutableSetup() { return setup_; }
    // The shift is the last parameter.
    int32_t ShiftIndex() const { return ParameterCount() - 1; }
    bool IsFree(int32_t i) const { return freeFlags_[size_t(i)]; }
    double& PreviousShift() { return previousShift_; }

private:
    void PrepareFit();
    // The model with derivatives (or without) at C, checked for finite
    // values; the result as Fit reports it.
    int32_t Evaluate(DerivativeCurves& dyda);
    // The Marquardt-Levenberg iterations from C by the weights in S: at
    // most kMaxIterations; C then holds the best parameters.
    int32_t Minimise(DerivativeCurves& dyda);
    // Whether a reduced chi-square lies so far below what noise gives that
    // the model meets the data closer than noise allows.
    bool FarBelowNoise(double reducedChiSquare) const;
    // With C at the best parameters: their curves, deviations and
    // residuals, and kL2Converged (or the evaluation's failure).
    int32_t ConvergeAtBest(DerivativeCurves& dyda);
    // S := 1 / the variance of the counts M expects (at what a count is
    // worth in D), over the fit range.
    void WeightByModel();
    int32_t NormalMatrix(const DerivativeCurves& dyda);
    // The step at this Marquardt factor into step; with deviations, U of
    // the free parameters instead. 0, or kL2Singular.
    int32_t SolveStep(double factor, L2Parameters& step, bool deviations);

    std::array<int32_t, kL2MaxParameters> freeList_{};
    int32_t count_ = 0;
    L2Flags freeFlags_{};
    L2Parameters lower_{};
    L2Parameters upper_{};
    int32_t iterations_ = 0;
    float bestChi_ = 0;
    std::optional<CountLaw> countLaw_;
    float chi_ = 0;
    Level2FitSetup setup_;
    int32_t fitFirst_ = 0;
    int32_t fitLast_ = 0;
    double startFactor_ = 0.01;
    int32_t modelKind_ = 0;
    int32_t shiftInteger_ = 0;
    double previousShift_ = 0;
    L2Matrix alpha_ = {};
    L2Parameters beta_{};
    std::mt19937 random_{1u};
};

} // namespace vexa
