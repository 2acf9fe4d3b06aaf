#include "analysis/Level2Micellar.h"

#include <algorithm>
#include <cmath>

namespace vexa {

namespace {

// The expansion's weights exp(-C) C^n / n! are those of a Poisson
// distribution: it is used while they stay positive and few enough.
constexpr double kMaxExpansionC = 40;
constexpr int kMaxTerms = 160;
// Terms past the mean whose weight falls below this are left out (the
// weights sum to 1).
constexpr double kNegligibleWeight = 1e-18;

void zeroOutside(std::vector<double>& curve, int32_t first, int32_t last)
{
    std::fill(curve.begin(), curve.begin() + first, 0.0);
    std::fill(curve.begin() + last + 1, curve.end(), 0.0);
}

} // namespace

tMicellarModel::tMicellarModel() : tMLModel(kParameters, "Micellar")
{
    SetModelKind(kMicellarKind);
    for (std::vector<double>* c : {&conv_, &sumC_, &sumK1_, &sumK2_, &shiftDerivative_, &model_})
        c->assign(size_t(kL2CurveChannels), 0.0);
}

void tMicellarModel::ConvolutionSums(double c, double k1, double k2, bool withDerivatives)
{
    if (!(c >= 0 && c <= kMaxExpansionC && k1 >= 0 && k2 >= 0 && std::isfinite(k1) && std::isfinite(k2))) {
        DirectSums(c, k1, k2, withDerivatives);
        return;
    }
    // Weights of the exponentials with rates k1 + n k2, n = 0..terms - 1;
    // the derivative sums need one rate more than the model.
    double weight[kMaxTerms + 1], decay[kMaxTerms + 1];
    int terms = 0;
    for (double w = std::exp(-c); terms < kMaxTerms; ++terms) {
        if (terms > c && w < kNegligibleWeight)
            break;
        weight[terms] = w;
        w = w * c / (terms + 1);
    }
    if (terms == kMaxTerms) {
        DirectSums(c, k1, k2, withDerivatives);
        return;
    }
    const int rates = terms + 1;
    weight[terms] = 0;
    for (int n = 0; n < rates; ++n)
        decay[n] = std::exp(-(k1 + n * k2));

    // y_n(i) = sum_j I(j) exp(-rate_n (i - j)) and z_n(i), the same with the
    // factor (i - j), by one step per channel each.
    double y[kMaxTerms + 1] = {}, z[kMaxTerms + 1] = {};
    std::span<const float> response = I();
    const int32_t first = FitFirst(), last = FitLast();
    for (int32_t i = first; i <= last; ++i) {
        const double in = response[size_t(i)];
        if (withDerivatives)
            for (int n = 0; n < rates; ++n)
                z[n] = decay[n] * (z[n] + y[n]);
        for (int n = 0; n < rates; ++n)
            y[n] = decay[n] * y[n] + in;
        double conv = 0;
        for (int n = 0; n < terms; ++n)
            conv += weight[n] * y[n];
        conv_[size_t(i)] = conv;
        if (!withDerivatives)
            continue;
        double sc = 0, s1 = 0, s2 = 0;
        for (int n = 0; n < terms; ++n) {
            sc += weight[n] * (y[n] - y[n + 1]);
            s1 += weight[n] * z[n];
            s2 += weight[n] * z[n + 1];
        }
        sumC_[size_t(i)] = sc;
        sumK1_[size_t(i)] = s1;
        sumK2_[size_t(i)] = s2;
    }
}

void tMicellarModel::DirectSums(double c, double k1, double k2, bool withDerivatives)
{
    const int32_t first = FitFirst(), last = FitLast();
    const size_t length = size_t(last - first + 1);
    std::vector<double> h(length), e2(length);
    for (size_t t = 0; t < length; ++t) {
        e2[t] = std::exp(-k2 * double(t));
        h[t] = std::exp(-k1 * double(t) - c * (1 - e2[t]));
    }
    std::span<const float> response = I();
    for (int32_t i = first; i <= last; ++i) {
        double conv = 0, sc = 0, s1 = 0, s2 = 0;
        for (int32_t j = first; j <= i; ++j) {
            const size_t t = size_t(i - j);
            const double term = response[size_t(j)] * h[t];
            conv += term;
            if (withDerivatives) {
                sc += term * (1 - e2[t]);
                s1 += term * double(t);
                s2 += term * double(t) * e2[t];
            }
        }
        conv_[size_t(i)] = conv;
        sumC_[size_t(i)] = sc;
        sumK1_[size_t(i)] = s1;
        sumK2_[size_t(i)] = s2;
    }
}

int32_t tMicellarModel::Model(std::span<float> out, const L2Parameters& p, DerivativeCurves& dyda,
                              bool withDerivatives)
{
    const int32_t first = FitFirst(), last = FitLast();
    const double a = p[A], b = p[B], c = p[C], k1 = p[Tau1], k2 = p[Tau2];
    std::fill(out.begin(), out.end(), 0.0f);
    auto wanted = [&](int32_t k) { return withDerivatives && IsFree(k) && !dyda[size_t(k)].empty(); };

    if (!Setup().responsePresent) {
        for (int32_t i = first; i <= last; ++i) {
            const double t = i - first;
            const double e2 = std::exp(-k2 * t);
            const double g = std::exp(-k1 * t - c * (1 - e2));
            out[size_t(i)] = float(a + b * g);
            if (wanted(A))
                dyda[A][size_t(i)] = 1.0f;
            if (wanted(B))
                dyda[B][size_t(i)] = float(g);
            if (wanted(C))
                dyda[C][size_t(i)] = float(-b * g * (1 - e2));
            if (wanted(Tau1))
                dyda[Tau1][size_t(i)] = float(-b * g * t);
            if (wanted(Tau2))
                dyda[Tau2][size_t(i)] = float(-b * g * c * e2 * t);
            if (wanted(Shift))
                dyda[Shift][size_t(i)] = 0.0f;
        }
        return 0;
    }

    ConvolutionSums(c, k1, k2, withDerivatives);
    // conv_ becomes the model without its background, the sums the
    // derivatives by B (conv itself), C, k1 and k2.
    std::vector<double>& model = model_;
    std::fill(model.begin(), model.end(), 0.0);
    for (int32_t i = first; i <= last; ++i) {
        model[size_t(i)] = b * conv_[size_t(i)];
        sumC_[size_t(i)] *= -b;
        sumK1_[size_t(i)] *= -b;
        sumK2_[size_t(i)] *= -b * c;
    }
    for (std::vector<double>* curve : {&conv_, &sumC_, &sumK1_, &sumK2_})
        zeroOutside(*curve, first, last);

    // The whole current shift moves the model, held or free.
    const int32_t pad = Setup().maxShift;
    const double shift = p[Shift];
    if (wanted(Shift)) {
        ShiftDerivative(first, last, pad, PreviousShift(), shift, std::span<double>(shiftDerivative_),
                        std::span<double>(model));
    } else {
        ShiftCurve(first, last, pad, shift, std::span<double>(model));
    }
    const std::pair<int32_t, std::vector<double>*> derivatives[] = {
        {B, &conv_}, {C, &sumC_}, {Tau1, &sumK1_}, {Tau2, &sumK2_}, {Shift, &shiftDerivative_}};
    for (const auto& [k, curve] : derivatives) {
        if (!wanted(k))
            continue;
        if (k != Shift)
            ShiftCurve(first, last, pad, shift, std::span<double>(*curve));
        for (int32_t i = first; i <= last; ++i)
            dyda[size_t(k)][size_t(i)] = float((*curve)[size_t(i)]);
    }
    if (wanted(A))
        std::fill(dyda[A].begin() + first, dyda[A].begin() + last + 1, 1.0f);
    for (int32_t i = first; i <= last; ++i)
        out[size_t(i)] = float(model[size_t(i)] + a);
    return 0;
}

void tMicellarModel::SetBounds()
{
    const auto bound = [this](int32_t k, double lo, double hi) {
        if (IsFree(k)) {
            SetLowerBound(k, std::min(lo, hi));
            SetUpperBound(k, std::max(lo, hi));
        }
    };
    bound(A, -1e6, 1e6);
    bound(B, -100 * C_[B], 100 * C_[B]);
    bound(C, 0.01, 10);
    bound(Tau1, C_[Tau1] / 10, 50);
    bound(Tau2, C_[Tau2] / 10, 50);
    bound(Shift, -Setup().maxShift, Setup().maxShift);
}

void tMicellarModel::BeforeFit()
{
    const double w = Setup().channelWidth;
    C_[Tau1] = w / C_[Tau1];
    C_[Tau2] = w / C_[Tau2];
    C_[B] = 1;
    const double background = C_[A];
    const float responseBackground = Setup().responseBackground;
    C_[A] = 0;
    MutableSetup().responseBackground = 0;

    DerivativeCurves none;
    Model(M(), C_, none, false);
    std::span<const float> d = D(), m = M();
    double sumD = 0, sumM = 0;
    for (int32_t i = FitFirst(); i <= FitLast(); ++i) {
        sumD += d[size_t(i)];
        sumM += m[size_t(i)];
    }
    if (sumM != 0)
        C_[B] = sumD / sumM;
    if (Setup().responsePresent && IsFree(Shift)) {
        // The shift is searched with the model at the data's scale, so that
        // the chi-square compares shapes.
        std::vector<float> unit(m.begin(), m.end());
        for (float& v : unit)
            v = float(v * C_[B]);
        C_[Shift] = SearchShift(FitFirst(), FitLast(), unit, Setup().maxShift);
    }
    C_[A] = background;
    MutableSetup().responseBackground = responseBackground;
}

void tMicellarModel::AfterFit()
{
    const double w = Setup().channelWidth;
    for (int32_t k : {Tau1, Tau2}) {
        C_[size_t(k)] = w / C_[size_t(k)];
        U_[size_t(k)] = C_[size_t(k)] * C_[size_t(k)] * U_[size_t(k)] / w;
    }
}

float tMicellarModel::ImpulseResponse(int32_t channel)
{
    const double t = channel * double(Setup().channelWidth);
    return float(C_[B] * std::exp(-t / C_[Tau1] - C_[C] * (1 - std::exp(-t / C_[Tau2]))));
}

} // namespace vexa
