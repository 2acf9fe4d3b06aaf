#pragma once
// Levenberg-Marquardt fit of one to four exponentials and a background to a
// decay, on the scaled normal equations, with a step-back rule, a
// relative-step limit, box limits on every parameter and a convergence test
// on the reduced chi-square. Curves and the parameter state are 32-bit
// floats; only the linear solve runs in doubles.
//
// One object is one fit: the constructor allocates every work curve, so
// nothing is allocated while the fit iterates.

#include "fitlib/FitDecayModel.h"
#include "fitlib/Fitvane.h"
#include "fitlib/ScaledSolve.h"

#include <memory>
#include <optional>

namespace vexa::fit {

inline constexpr int kWorkCurves = 9;
inline constexpr int kMaxUpdates = 50;
// A weighted sum of squares at most this fraction of the data's own
// (sum of W Y^2) is an exact fit: residuals of about 1e-4 of the data.
inline constexpr double kExactFit = 1e-8;
// Convergence: the last accepted update lowered the chi-square by less than
// this share (or none was found lower), and a full Gauss-Newton step would
// move no free parameter by more than kSettledStep of its deviation (scaled
// by the square root of the reduced chi-square).
inline constexpr double kCalmFall = 0.005;
inline constexpr double kSettledStep = 0.05;
// A fit that stalls at its minimum also converges: kStallTrials updates in
// a row changed the chi-square by no more than kFlatChange of it (rounding),
// and a full Gauss-Newton step would move no free parameter by more than
// kStallStep of its deviation. Where the chi-square has a kink at its
// minimum (the shift on a whole channel, where the shifted response's slope
// changes), the full step crosses the kink and never settles to
// kSettledStep, but stays a small part of a deviation; away from a minimum
// it is long, however small the damped steps have become.
inline constexpr int kStallTrials = 3;
inline constexpr double kStallStep = 0.5;
// Two rates within this share of each other coincide: the pair models one
// exponential. Such a pair is split kSplitFactor apart (in the rate) and
// the fit goes on, at most kMaxSplits times.
inline constexpr float kCoincident = 0.02f;
inline constexpr float kSplitFactor = 2.0f;
inline constexpr int kMaxSplits = 2;
inline constexpr double kFlatChange = 1e-6;

// The caller's arguments, already checked (see marquardt_fit).
struct FitArguments {
    const float* P;
    const float* Y;
    const float* W;
    float* F;
    const int32_t* pIdm;
    const int32_t* yIdm;
    FIT_CONTROL ctrl;
};

// What a fit did, for tests and diagnostics.
struct FitTrace {
    static constexpr int kMaxEvaluations = 2 * (kMaxUpdates + 1);

    int freeCount = 0;       // N_fit
    int modelParameters = 0; // N_parms
    double startLambda = 0.0;
    float startTau[kMaxExp] = {}; // after close lifetimes were moved apart
    // The free parameters (a[0..freeCount-1]) at the start, their limits,
    // and where the fit left them.
    float start[kMaxParams] = {};
    float upper[kMaxParams] = {};
    float lower[kMaxParams] = {};
    float last[kMaxParams] = {};
    int updates = 0;
    int rejections = 0; // updates that did not lower the chi-square
    int failedUpdates = 0; // updates undone because a parameter lost its influence

    // Every evaluation of the model in order (the start, then one per
    // update): its chi-square, whether the update was rejected, and whether
    // the update ended at a limit.
    int evaluations = 0;
    float chisq[kMaxEvaluations] = {};
    bool rejected[kMaxEvaluations] = {};
    bool afterClamp[kMaxEvaluations] = {};
    // The Marquardt factor of each update, and whether the update was
    // undone because a parameter lost its influence with it.
    double lambda[kMaxUpdates] = {};
    bool failed[kMaxUpdates] = {};
};

class MarquardtFit {
public:
    explicit MarquardtFit(const FitArguments& args);
    ~MarquardtFit();
    MarquardtFit(const MarquardtFit&) = delete;
    MarquardtFit& operator=(const MarquardtFit&) = delete;

    // False when the work memory could not be obtained.
    bool allocated() const { return memory_ != nullptr; }

    // Runs the fit from the start and held values of eqn. Only a converged
    // fit writes eqn and stats; returns a FIT_* result code. An arithmetic
    // fault ends the fit at the first step that raised it.
    int run(EQUATION& eqn, EQN_STATS& stats, FitTrace* trace = nullptr);

private:
    bool startValues(const EQUATION& eqn);
    bool linearStart();
    double fullStep(float chisq);
    bool settled(float chisq);
    bool stalled(float chisq, int flatTrials);
    bool ratesClose(int i, int j, float share) const;
    bool degenerate() const;
    bool coincident(int& first, int& second) const;
    bool split(int first, int second);
    double predictedFall() const;
    void setupParameters(const EQUATION& eqn);
    void evaluate();
    float chiSquare() const;
    void normalSums(const float* const* d, int count, const float* target, int lo, int hi,
                    NormalMatrix& alpha, float* beta);
    bool normalEquations();
    float* curve(int index) { return memory_.get() + std::size_t(index) * kChannels; }
    void limitStep(const bool* held);
    void solveStep(bool* held);
    int crossing(int i) const;
    bool takeStep();
    // Writes the results unless forming them raised an arithmetic fault.
    bool writeResults(float chisq, EQUATION& eqn, EQN_STATS& stats) const;

    FitArguments args_;
    const FIT_CONTROL& ctrl_;
    int noexp_;
    std::unique_ptr<float[]> memory_;
    float* trial_[kMaxExp] = {};
    float* weighted_[kMaxParams] = {}; // W times each derivative
    float* residual_ = nullptr;        // W times the residual
    float* ones_ = nullptr;
    std::optional<DecayModel> model_;
    ModelCurves curves_;

    // Parameter state: free parameters in a[0..nFit-1], held values from the
    // top down.
    float a_[kMaxParams] = {};
    float up_[kMaxParams] = {};
    float low_[kMaxParams] = {};
    float da_[kMaxParams] = {};
    float sigma_[kMaxParams] = {};
    int pushed_[kMaxParams] = {}; // +1 / -1: the last update was shortened at the upper / lower limit
    NormalMatrix alpha_ = {};
    float beta_[kMaxParams] = {};
    int nFit_ = 0;
    int nParms_ = 0;
    int nFree_ = 0;
    double lambda_ = 0.0;
    const float* derivative_[kMaxParams] = {}; // null: the constant background

    float startTau_[kMaxExp] = {};
    float startA_ = 0.0f;
    float startB_[kMaxExp] = {};
    int slotB_[kMaxExp] = {};
    int slotRate_[kMaxExp] = {};
    bool rateFree_[kMaxExp] = {};
    int slotA_ = 0;
    int slotShift_ = -1; // fitted shift, or -1
};

} // namespace vexa::fit
