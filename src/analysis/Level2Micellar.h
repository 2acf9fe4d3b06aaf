#pragma once
// The micellar quenching model on the level-2 engine: a decay
//   A + B exp(-k1 t - C (1 - exp(-k2 t)))
// over the fit range (t in channels from its first channel), or, with an
// instrument response I, A + B times the response convolved with the
// exponential part and moved by the response shift. Parameters in index
// order: 0 A (background, counts), 1 B (amplitude), 2 C (mean quencher
// term), 3 Tau1, 4 Tau2 (lifetimes in the x unit outside a fit; the rates
// k1 = w / Tau1 and k2 = w / Tau2 per channel inside it, w the channel
// width), 5 Shift (channels of response shift).
//
// The convolution sums are computed by expanding the exponential part into
// exponentials, exp(-C (1 - exp(-k2 t))) = exp(-C) sum C^n / n! exp(-n k2 t),
// each convolved by a recursion: O(channels x terms) instead of
// O(channels^2), equal to the direct sum in double precision. Values of C
// or k2 for which the expansion is not sound fall back to the direct sum.

#include "analysis/Level2MLModel.h"

#include <vector>

namespace vexa {

class tMicellarModel : public tMLModel {
public:
    enum Parameter : int32_t { A = 0, B = 1, C = 2, Tau1 = 3, Tau2 = 4, Shift = 5 };
    static constexpr int32_t kParameters = 6;
    static constexpr int32_t kMicellarKind = 1;

    tMicellarModel();

    int32_t Model(std::span<float> out, const L2Parameters& p, DerivativeCurves& dyda,
                  bool withDerivatives) override;
    // Free parameters only: A within +-1e6, B within +-100 B, C within
    // 0.01..10, each rate within a tenth of its start..50, the shift within
    // +-the maximum shift.
    void SetBounds() override;
    // Lifetimes become rates; B from the data's sum over the unit model's;
    // with a response and a free shift, the shift of the best unit model.
    void BeforeFit() override;
    // Rates become lifetimes again, their deviations lifetime deviations in
    // the x unit (tau^2 sigma_k / w).
    void AfterFit() override;
    // B exp(-t / Tau1 - C (1 - exp(-t / Tau2))), t = channel x w.
    float ImpulseResponse(int32_t channel) override;

private:
    // conv and the three sums of the derivatives by C, k1 and k2 (without
    // their factors -B, -B and -B C), over the fit range.
    void ConvolutionSums(double c, double k1, double k2, bool withDerivatives);
    void DirectSums(double c, double k1, double k2, bool withDerivatives);

    // Work curves over all channels, zero outside the fit range.
    std::vector<double> conv_, sumC_, sumK1_, sumK2_, shiftDerivative_, model_;
};

} // namespace vexa
