#pragma once
// The exponential decay fit as a plain workflow, without a form: one to four
// exponentials and a background fitted to a decay by the fitting library's
// marquardt_fit, either to the decay's tail or by reconvolution with an
// instrument response, and the weighted residuals of a converged fit. The
// fit dialogs gather these inputs, call it and show the result.
//
// A decay of counts (Poisson weighting) is fitted first with the library's
// Poisson weights, then refitted with the fitted curve as its variances
// until the lifetimes settle: weights from the noisy counts themselves pull
// the fit under the data where counts are low and bias the lifetimes
// short. The result, its chi-square and its residuals are those of the
// refined fit, weighted by the model's variances. A processed decay that
// carries the variances of the counts it was made from (scaled, normalised,
// combined) is weighted so too: by the fitted curve at what one count is
// worth in its values, floored at one count. A response feeds the
// convolution only with the channels that carry its signal
// (responseSignalRegions): its background-only channels would carry their
// noise into every later channel of the recursion.
//
// Units: every time is in channels (lifetimes, shift, fit range); the
// caller converts from and to its display unit. Amplitudes and backgrounds
// are in counts.
//
// Curves are caller-owned values that are laid into the library's work
// curves (FIT_CURVE_CHANNELS channels) at their own channels. A curve that
// would leave channels 0..FIT_CURVE_CHANNELS-1 is refused with
// EInvalidParameter before anything is fitted. Nothing here keeps a curve
// after it returns.
//
// One fit at a time: the fitting library is not re-entrant. No widgets.

#include "fitlib/Fitvane.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vexa {

// A measured curve as the fitting library takes it (its integer data map
// and its values).
struct FitCurveData {
    std::span<const float> values; // from channel `first` on
    int32_t first = 0;             // first and last channel of the curve's data
    int32_t last = 0;
    // How its channels are weighted: -1 by the inverse of `variances`, 0 by
    // Poisson statistics (1 / counts), 1 by one constant weight estimated
    // from the curve's noise.
    int32_t weighting = 0;
    std::span<const float> variances; // weighting -1: one per value, same channels
};

// A lifetime's start value, or its value when it is held.
struct LifetimeStart {
    float tauCh = 0; // > 0
    bool held = false;
};

// The shift of the response against the decay (reconvolution only).
enum class ShiftMode {
    None,   // no shift: the result's shift is the input's, unchanged
    Fitted, // fitted from shiftCh within +-maxShiftCh
    Held,   // held at shiftCh
};

struct ExponentialFitInput {
    FitCurveData decay;
    // Set for a reconvolution fit; a tail fit has none.
    std::optional<FitCurveData> response;
    // Level of the response's background, subtracted from it (counts).
    float responseBackground = 0;
    // Fit range, both inclusive, inside the decay's channels.
    int32_t lo = 0;
    int32_t hi = 0;
    // One to four exponentials.
    std::vector<LifetimeStart> lifetimes;
    // The background: its value when held (a fitted one starts from the data).
    float background = 0;
    bool backgroundHeld = false;
    ShiftMode shift = ShiftMode::None;
    float shiftCh = 0;
    float maxShiftCh = 10;
    // The excitation's repetition period (channels), from the lamp's
    // frequency the decay was measured at; 0 when it is not known.
    float pulsePeriodCh = 0;
};

// The weighted residuals of a fit and their statistics.
struct FitResiduals {
    // sqrt(weight) (decay - fit) for the channels lo..hi, from index 0.
    std::vector<float> weighted;
    float durbinWatson = 0;
    // Percentages of the residuals below 1, 2 and 3 standard deviations, and
    // at 3 or beyond.
    std::array<float, 4> percent{};
};

struct FitComponent {
    // Reconvolution: the factor on the convolved response; tail fit: the
    // component's value at the channel before lo (at lo when lo is the
    // decay's first channel).
    float amplitude = 0;
    float amplitudeSd = 0;
    float tauCh = 0;
    float tauSdCh = 0; // 0 for a held lifetime
    bool held = false;
    // 100 amplitude tau / sum of amplitude tau; all 0 when an amplitude is
    // negative.
    float relativePercent = 0;
};

// How the reduced chi-square of a fit that describes its data spreads.
struct ChiSquareSpread {
    double mean = 1;      // its mean (at most, for variances of the values' own)
    double deviation = 0; // its standard deviation
    // Whether the variances are the values' own (a processed decay's) rather
    // than those of the fitted curve (counts).
    bool ownVariances = false;
};
// Counts weighted by their expected variances: mean 1, deviation
// sqrt(2 / dof).
ChiSquareSpread countsChiSquareSpread(int32_t freeDegrees);
// Values weighted by variances carried from their own counts (a processed
// decay, data mode 2): a channel whose count fell low weighs more than it
// should, which raises the chi-square of a fit that describes the values,
// most for channels of about 5 counts: mean 1.65 and deviation
// sqrt(14.6 / dof) near 6.5, the most of any count.
ChiSquareSpread ownVariancesChiSquareSpread(int32_t freeDegrees);

// The fit's outcome: a library result code (FIT_CONVERGED, FIT_NOT_CONVERGED,
// FIT_STUCK, FIT_SINGULAR, FIT_BAD_SETUP, FIT_NO_MEMORY), kFitFault for an arithmetic
// fault inside the library, or kFitRejected. Only a converged or keepable
// result carries parameters; a fit that ended without standing (not converged,
// rejected) still carries the curve it reached, its chi-square and
// residuals, and its reason.
inline constexpr int32_t kFitFault = -2;
// The library ended its fit, but the fit does not stand: its chi-square is
// statistically unacceptable for counts, or its refit weighted by the
// fitted curve failed. The reason says which. A fit that converged and
// fails only the chi-square test keeps its parameters (keepable()): for
// counts the set-up is likely wrong, and the operator decides.
inline constexpr int32_t kFitRejected = -3;

struct ExponentialFitResult {
    int32_t code = kFitFault;
    // The fault's message, for kFitFault; a range without a decay's reason
    // (noDecayReason) in its place.
    std::string fault;
    // Why a fit that ended does not stand (kFitRejected, FIT_NOT_CONVERGED,
    // FIT_STUCK); for any other failure on a range without a decay, its
    // reason.
    std::string reason;
    bool converged() const { return code == FIT_CONVERGED; }
    // Converged, refused only for its chi-square: it carries its parameters.
    bool keepable() const { return code == kFitRejected && !components.empty(); }
    // Set when the decay has not died away before the next excitation
    // pulse, and the model (one pulse, a flat background) makes the
    // lifetimes short: five times the longest fitted lifetime exceeds the
    // pulse period, or the channels before the decay's rise fall
    // significantly.
    std::string warning;
    // Refits weighted by the model's variances that the result comes from
    // (0: the fit with the decay's own weights).
    int32_t weightRefits = 0;
    // How the chi-square of a fit that describes the decay spreads, when
    // its weights give the chi-square a scale (counts, variances); a
    // constant noise estimated from the decay does not.
    std::optional<ChiSquareSpread> spread;

    std::vector<FitComponent> components;
    float background = 0;
    float backgroundSd = 0; // 0 when held
    float shiftCh = 0;
    float shiftSdCh = 0; // 0 unless the shift was fitted
    float chiSquare = 0; // reduced, by the weights of the residuals
    int32_t freeDegrees = 0;
    // The fitted curve over lo..hi, from index 0.
    std::vector<float> fitted;
    FitResiduals residuals;
};

// A work curve of the fitting library: FIT_CURVE_CHANNELS values, by channel.
using FitWorkCurve = std::vector<float>;

// EInvalidParameter unless 0 <= lo <= hi < FIT_CURVE_CHANNELS.
void checkFitChannels(int64_t lo, int64_t hi);
// count values into a work curve from a channel on; EInvalidParameter when
// they would leave it (nothing is copied then).
void copyToFitCurve(FitWorkCurve& curve, int32_t firstChannel, const float* values, int64_t count);

// The fit of the input. EInvalidParameter when a curve leaves the work
// curves; every other failure is a result code. A fit with parameters
// carries the warning of a decay not died away within the pulse period
// (pulsePeriodWarning, else leftoverDecayWarning). A fit converges only when
// it stands: for a decay of counts or of values with variances, its refits
// weighted by the fitted curve converged and its chi-square by them is
// statistically acceptable (within a few sqrt(2 / dof) of 1). A decay of constant
// noise is not judged by its chi-square: the noise estimated from the
// decay's scatter gives it no certain scale. One that does not is tried again from starts
// scaled around the user's (a held shift also found fitted first, then
// held), and the lowest chi-square is kept; still not standing, it is a
// failure with its reason, which keeps its parameters when a fit converged
// and failed only the chi-square test (the lowest such one).
ExponentialFitResult runExponentialFit(const ExponentialFitInput& input);

// The weighted residuals over lo..hi of fitted values (from channel lo on)
// against the decay, weighted as the decay says: a decay of counts (or of
// values with variances) by the fitted values as variances (at least one
// count), as a fit's own residuals are. EInvalidParameter when a curve or the range leaves the work curves.
FitResiduals computeFitResiduals(const FitCurveData& decay, std::span<const float> fitted, int32_t lo,
                                 int32_t hi);

// The largest reduced chi-square of counts, weighted by their expected
// variances, that a fit describing them reaches with freeDegrees degrees
// of freedom: a few sqrt(2 / dof) above 1.
double acceptableChiSquare(int32_t freeDegrees);
// The same for a chi-square that spreads as given: a few deviations above
// its mean.
double acceptableChiSquare(const ChiSquareSpread& spread);
// Why a fit of counts with this reduced chi-square does not describe them,
// for the operator; empty when the chi-square is acceptable.
std::string chiSquareRejection(double chisq, int32_t freeDegrees);
// The same for a chi-square that spreads as given.
std::string chiSquareRejection(double chisq, const ChiSquareSpread& spread);
// Why a fit range lo..hi holds nothing to fit, in the operator's words, and
// where the decay is, for the curve of values from channel first (data up
// to channel last): no channel of it holds counts, or its counts (whole
// numbers) scatter about one level as counts do, background alone. Empty
// otherwise.
std::string noDecayReason(std::span<const float> values, int32_t first, int32_t last, int32_t lo, int32_t hi);

// The warning of a decay whose values start at channel first, over its
// channels first..last, when the channels before its rise fall
// significantly (a straight line through them falls by more than
// four deviations of its slope): the earlier pulses' tail is still
// there. Empty otherwise, and when there are too few channels before the
// rise to tell. EInvalidParameter when the values leave the work curves.
std::string leftoverDecayWarning(std::span<const float> values, int32_t first, int32_t last);

// The warning of a fit whose longest lifetime, five times, exceeds the
// pulse period (both in channels): the decay has not died away before the
// next pulse. Empty otherwise, and when the period is not known (0).
std::string pulsePeriodWarning(std::span<const FitComponent> components, float pulsePeriodCh);

// Channels first..last, both inclusive.
struct ChannelRange {
    int32_t first = 0;
    int32_t last = 0;
};

// The channels of a response whose values start at channel first, over
// its channels first..last, that carry its signal, in order: around every
// two neighbouring channels that stand clearly above the background (five
// deviations of its counts), outwards up to where it has returned to the
// background (a channel whose mean with its neighbours no longer stands
// clearly above it). The fit zeroes the
// rest. The whole range when nothing stands clearly above the background.
// EInvalidParameter when the values leave the work curves.
std::vector<ChannelRange> responseSignalRegions(std::span<const float> values, int32_t first, int32_t last,
                                                float background);

// The background level of a response whose values start at channel first,
// estimated from channels first + 1..last (the channels before its rise).
// EInvalidParameter when the values leave the work curves.
float estimateResponseBackground(std::span<const float> values, int32_t first, int32_t last);

} // namespace vexa
