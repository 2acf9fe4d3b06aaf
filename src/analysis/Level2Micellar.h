#pragma once
// The micellar quenching model on the level-2 engine: a decay law
//   h(t) = exp(-k1 t - C (1 - exp(-k2 t)))
// (t in channels from the fit range's first channel) seen as the card bins
// it, each channel the integral over the channel: A + B times the integral
// of h over the channel without a response; with an instrument response I,
// A + B times the response convolved with h, moved by the response shift.
// Within each of its channels the response's light is taken as linear in
// time, its slope that of the neighbouring channels ((I[j+1] - I[j-1]) / 2
// per channel), its integral the channel's: light spread evenly over its
// channel puts the light of a rising or falling response half a channel
// off, which biases C and Tau2 by more than the noise of 1e5 counts. The
// fraction of the shift moves the model along the cubic through its four
// nearest channels (a linear join would blur its rise as much), never
// below the two channels it lies between: the model of light is never
// negative. Parameters
// in index order: 0 A (background, counts), 1 B (amplitude), 2 C (mean
// quencher term), 3 Tau1, 4 Tau2 (lifetimes in the x unit outside a fit;
// the rates k1 = w / Tau1 and k2 = w / Tau2 per channel inside it, w the
// channel width), 5 Shift (channels of response shift).
//
// The channel integrals are closed forms after expanding h into
// exponentials, exp(-C (1 - exp(-k2 t))) = exp(-C) sum C^n / n! exp(-n k2 t),
// each convolved by a recursion: O(channels x terms) instead of
// O(channels^2). Values of C or the rates for which the expansion is not
// sound fall back to quadrature and the direct sum.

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
    // The model of B = 1 without background (conv_) and its derivatives by
    // C, k1 and k2, over the fit range and, with a response, the channels
    // up to last (past the range, where a negative shift reads), before the
    // shift.
    void ChannelSums(double c, double k1, double k2, bool withDerivatives, int32_t last);
    void DirectSums(double c, double k1, double k2, bool withDerivatives, int32_t last);
    // The response's slope per channel at a channel: half the difference of
    // its neighbours, at most twice the channel's light either way.
    double ResponseSlope(int32_t channel);

    // Work curves over all channels, zero outside the fit range.
    std::vector<double> conv_, sumC_, sumK1_, sumK2_, shiftDerivative_, model_, shifted_;
    // Per channel of the last shift of the model, the channel it was
    // floored at (see shiftByCubic).
    std::vector<int64_t> floor_;
};

} // namespace vexa
