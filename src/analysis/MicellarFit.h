#pragma once
// The micellar model fit as a plain workflow, without a form: the decay (and
// optionally an instrument response) laid into the level-2 engine's curves
// at their own channels, the starts and held flags set as the micellar
// dialog's rows give them, the fit run, and its parameters, deviations and
// curves returned. The dialog gathers these inputs, calls it and shows the
// outcome. No widgets; one fit per call, nothing kept after it returns.
//
// Units: lifetimes and their deviations in the decay's x unit (the channel
// width converts them), the shift and every range in channels, A and B in
// counts.

#include "analysis/Level2Micellar.h"

#include <array>
#include <span>
#include <string>
#include <vector>

namespace vexa {

struct MicellarFitInput {
    // The decay's values from channel decayFirst on; its channels are the
    // data range the weights are taken over.
    std::span<const float> decay;
    int32_t decayFirst = 0;
    L2Weighting weighting = L2Weighting::Poisson;
    // Variances weighting: one variance per decay value (channels without
    // one are weighted 1). Variances that are those of the counts the
    // values were made from (a scaled or normalised decay) weigh them by
    // the fitted curve, as counts are (CountWeights.h).
    std::span<const float> variances;
    // The response's values from channel responseFirst on; empty for none.
    std::span<const float> response;
    int32_t responseFirst = 0;
    // Level of the response's background (counts): subtracted from it, and
    // its channels of background alone left out, as in the exponential
    // fits.
    float responseBackground = 0;
    // Fit range, both inclusive.
    int32_t lo = 0;
    int32_t hi = 0;
    float channelWidth = 1; // x units per channel
    // Start values by tMicellarModel::Parameter (the micellar dialog's
    // defaults). B's start is not used: the fit estimates it from the data.
    // A free shift starts from the best shift of the unit model.
    std::array<double, tMicellarModel::kParameters> starts{0.2, 0.0, 1.5, 11.0, 1.3, 0.0};
    // Held parameters keep their start. B is always fitted; without a
    // response the shift is always held.
    std::array<bool, tMicellarModel::kParameters> held{};
    int32_t maxShiftCh = 10;
};

// The engine converged, but the fit does not describe the decay: for
// counts (Poisson weighting), or values whose variances are those of the
// counts they were made from, its reduced chi-square lies far above 1. It
// carries its values and curves: values that are not raw counts (a scaled
// or smoothed decay) fail the test whatever the fit, and the operator may
// keep it.
inline constexpr int32_t kL2Rejected = -3;

struct MicellarFitResult {
    // kL2Converged, kL2IterationLimit, kL2Singular, kL2Stuck, kL2NoMemory,
    // kL2Aborted, kL2NonFinite or kL2Rejected.
    int32_t code = kL2Aborted;
    bool converged() const { return code == kL2Converged; }
    // Why a rejected fit does not stand; for a fit that failed, why when
    // its input says (a fit range without counts, or with background
    // alone), else empty.
    std::string reason;
    // By tMicellarModel::Parameter; deviations 0 for held parameters.
    std::array<double, tMicellarModel::kParameters> values{};
    std::array<double, tMicellarModel::kParameters> deviations{};
    std::array<bool, tMicellarModel::kParameters> held{};
    float chiSquare = 0; // reduced, of the best parameters
    int32_t iterations = 0;
    // Set when converged or rejected: the model and the weighted residuals over lo..hi
    // (from index 0), and the impulse response at channels 0..hi - lo + 1,
    // scaled to the decay's sum over the fit range.
    std::vector<float> fitted;
    std::vector<float> residuals;
    std::vector<float> impulse;
};

// The fit of the input. EInvalidParameter ("Lifetime estimates must be
// greater than 0", "Lower channel out of range", "Upper channel out of
// range") before anything is fitted when a lifetime start is not above 0,
// the fit range has no more channels than free parameters or lies outside
// the decay, or a curve, the range, the shift's pad or a held shift would
// reach a channel past 9999. A decay or response whose channels start
// before 0 (a time axis that starts before time 0) is fitted from channel
// 0 on.
MicellarFitResult runMicellarFit(const MicellarFitInput& input);

// The operator's message for a fit result other than kL2Converged.
const char* level2ResultMessage(int32_t code);

} // namespace vexa
