#include "analysis/Level2Micellar.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

namespace vexa {

namespace {

// The expansion's weights exp(-C) C^n / n! are those of a Poisson
// distribution: it is used while they stay positive and few enough.
constexpr double kMaxExpansionC = 40;
constexpr int kMaxTerms = 160;
// Terms past the mean whose weight falls below this are left out (the
// weights sum to 1).
constexpr double kNegligibleWeight = 1e-18;

// A running sum below this fraction of the largest value it starts from is
// 0: it can no longer change a channel of the model, whose channels are
// floats, and carried on it would decay through the subnormal range, which
// some processors compute by microcode, many times slower, and a caller's
// flush-to-zero mode differently.
constexpr double kNegligibleFraction = 0x1p-80;

inline double negligible(double x, double least)
{
    return std::fabs(x) < least ? 0.0 : x;
}

void zeroOutside(std::vector<double>& curve, int32_t first, int32_t last)
{
    std::fill(curve.begin(), curve.begin() + first, 0.0);
    std::fill(curve.begin() + last + 1, curve.end(), 0.0);
}

// The moments m_k = integral over u in 0..1 of u^k exp(-r u), k = 0..3,
// r >= 0: by their series where the recursion would cancel.
std::array<double, 4> unitMoments(double r)
{
    std::array<double, 4> m{};
    if (r < 2) {
        double term = 1; // (-r)^j / j!
        for (int j = 0; j < 40; ++j) {
            for (int k = 0; k < 4; ++k)
                m[size_t(k)] += term / (j + k + 1);
            term *= -r / (j + 1);
        }
        return m;
    }
    const double e = std::exp(-r);
    m[0] = -std::expm1(-r) / r;
    for (int k = 1; k < 4; ++k)
        m[size_t(k)] = (k * m[size_t(k - 1)] - e) / r;
    return m;
}

// What one exponential exp(-r tau) adds to a channel, and its derivative by
// r. Without a response, channel t of the range integrates it over t..t+1:
// exp(-r t) m0, where `e` is exp(-r t). With one, response channel j holds
// light I(j) + s(j) (u - 1/2) at u in 0..1 of its channel (s its slope), so
// the decay's channel i holds
//   I(i) K0 + s(i) KS + m0 sum over j < i of L(j) exp(-r (i - 1 - j)),
// with K0 = integral of (1 - u) exp(-r u) = m0 - m1, KS = integral of
// -u (1 - u) / 2 exp(-r u) = (m2 - m1) / 2 (both over 0..1), and
// L(j) = I(j) m0 + s(j) (m0 / 2 - m1) what channel j's light carries into
// the next channel. y is that sum, z the same with the factor (i - 1 - j),
// and w the sum of the derivatives of L by r.
struct RateTerms {
    double decay = 0; // exp(-r), one channel
    double m0 = 0, m1 = 0;
    double k0 = 0, dk0 = 0, ks = 0, dks = 0, carry = 0, dcarry = 0, carrySlope = 0, dcarrySlope = 0;
    explicit RateTerms(double r)
    {
        const std::array<double, 4> m = unitMoments(r);
        decay = std::exp(-r);
        m0 = m[0];
        m1 = m[1];
        k0 = m[0] - m[1];
        dk0 = m[2] - m[1];
        ks = (m[2] - m[1]) / 2;
        dks = (m[2] - m[3]) / 2;
        carry = m[0];
        dcarry = -m[1];
        carrySlope = m[0] / 2 - m[1];
        dcarrySlope = m[2] - m[1] / 2;
    }
};

// The cubic through a curve's channels k - 1..k + 2 at k + f (weights) and
// its slope there (slopes), f in 0..1.
struct CubicAt {
    double weights[4], slopes[4];
    explicit CubicAt(double f)
    {
        weights[0] = -f * (f - 1) * (f - 2) / 6;
        weights[1] = (f + 1) * (f - 1) * (f - 2) / 2;
        weights[2] = -(f + 1) * f * (f - 2) / 2;
        weights[3] = (f + 1) * f * (f - 1) / 6;
        slopes[0] = -(3 * f * f - 6 * f + 2) / 6;
        slopes[1] = (3 * f * f - 4 * f - 1) / 2;
        slopes[2] = -(3 * f * f - 2 * f - 2) / 2;
        slopes[3] = (3 * f * f - 1) / 6;
    }
};

// out[j] := the curve at j - shift for j = first..last, along the cubic
// through its four nearest channels; the curve is 0 before first and keeps
// the value of `end` past it. With slope, slope[j] := its derivative by the
// shift there. A cubic overshoots below both channels it lies between
// where the curve turns sharply (a response that starts on a jump): there
// out[j] is the lower of the two, so that a curve of light is never moved
// below 0, and floor[j] names that channel (kCubic elsewhere) for the
// derivative curves to follow (shiftLikeModel).
constexpr int64_t kCubic = std::numeric_limits<int64_t>::min();

void shiftByCubic(const std::vector<double>& curve, int32_t first, int32_t end, int32_t last, double shift,
                  std::vector<double>& out, std::vector<double>* slope, std::vector<int64_t>& floor)
{
    // j - shift = (j - back) + f, f in 0..1.
    const double back = std::ceil(shift);
    const CubicAt cubic(back - shift);
    const auto at = [&](int64_t k) { return k < first ? 0.0 : curve[size_t(std::min<int64_t>(k, end))]; };
    for (int32_t j = first; j <= last; ++j) {
        const int64_t k = int64_t(j) - int64_t(back);
        double v = 0, d = 0;
        for (int i = 0; i < 4; ++i) {
            const double c = at(k - 1 + i);
            v += cubic.weights[i] * c;
            d -= cubic.slopes[i] * c;
        }
        const int64_t lower = at(k) <= at(k + 1) ? k : k + 1;
        floor[size_t(j)] = kCubic;
        if (v < at(lower)) {
            v = at(lower);
            d = 0;
            floor[size_t(j)] = lower;
        }
        out[size_t(j)] = v;
        if (slope)
            (*slope)[size_t(j)] = d;
    }
}

// A derivative curve moved as the model was: along the cubic, or the
// channel the model was floored at.
void shiftLikeModel(const std::vector<double>& curve, int32_t first, int32_t end, int32_t last, double shift,
                    const std::vector<int64_t>& floor, std::vector<double>& out)
{
    const double back = std::ceil(shift);
    const CubicAt cubic(back - shift);
    const auto at = [&](int64_t k) { return k < first ? 0.0 : curve[size_t(std::min<int64_t>(k, end))]; };
    for (int32_t j = first; j <= last; ++j) {
        if (floor[size_t(j)] != kCubic) {
            out[size_t(j)] = at(floor[size_t(j)]);
            continue;
        }
        const int64_t k = int64_t(j) - int64_t(back);
        double v = 0;
        for (int i = 0; i < 4; ++i)
            v += cubic.weights[i] * at(k - 1 + i);
        out[size_t(j)] = v;
    }
}

// Gauss-Legendre nodes and weights on -1..1, eight points.
constexpr double kNodes[4] = {0.1834346424956498, 0.5255324099163290, 0.7966664774136267, 0.9602898564975363};
constexpr double kWeights[4] = {0.3626837833783620, 0.3137066458778873, 0.2223810344533745, 0.1012285362903763};

// The integral of f over a..b in n equal pieces.
template <typename F>
double integrate(F f, double a, double b, int n)
{
    const double width = (b - a) / n;
    double sum = 0;
    for (int piece = 0; piece < n; ++piece) {
        const double mid = a + (piece + 0.5) * width;
        for (int k = 0; k < 4; ++k) {
            const double d = kNodes[k] * width / 2;
            sum += kWeights[k] * (f(mid - d) + f(mid + d));
        }
    }
    return sum * width / 2;
}

} // namespace

tMicellarModel::tMicellarModel() : tMLModel(kParameters, "Micellar")
{
    SetModelKind(kMicellarKind);
    for (std::vector<double>* c : {&conv_, &sumC_, &sumK1_, &sumK2_, &shiftDerivative_, &model_, &shifted_})
        c->assign(size_t(kL2CurveChannels), 0.0);
    floor_.assign(size_t(kL2CurveChannels), kCubic);
}

double tMicellarModel::ResponseSlope(int32_t channel)
{
    std::span<const float> in = I();
    const double before = channel > 0 ? double(in[size_t(channel - 1)]) : 0.0;
    const double after = channel + 1 < int32_t(in.size()) ? double(in[size_t(channel + 1)]) : 0.0;
    // No steeper than the channel's own light allows: light
    // I + s (u - 1/2) over u in 0..1 of the channel stays at or above 0
    // where I does, at the edge of a response that starts on a jump too.
    const double light = double(in[size_t(channel)]);
    const double slope = (after - before) / 2;
    return light >= 0 ? std::clamp(slope, -2 * light, 2 * light) : slope;
}

void tMicellarModel::ChannelSums(double c, double k1, double k2, bool withDerivatives, int32_t last)
{
    if (!(c >= 0 && c <= kMaxExpansionC && k1 >= 0 && k2 >= 0 && std::isfinite(k1) && std::isfinite(k2))) {
        DirectSums(c, k1, k2, withDerivatives, last);
        return;
    }
    // Weights of the exponentials with rates k1 + n k2, n = 0..terms - 1;
    // the derivative sums need one rate more than the model.
    double weight[kMaxTerms + 1];
    int terms = 0;
    for (double w = std::exp(-c); terms < kMaxTerms; ++terms) {
        if (terms > c && w < kNegligibleWeight)
            break;
        weight[terms] = w;
        w = w * c / (terms + 1);
    }
    if (terms == kMaxTerms) {
        DirectSums(c, k1, k2, withDerivatives, last);
        return;
    }
    const int rates = terms + 1;
    weight[terms] = 0;
    std::vector<RateTerms> rate;
    rate.reserve(size_t(rates));
    for (int n = 0; n < rates; ++n)
        rate.emplace_back(k1 + n * k2);

    // Per rate: what it adds to the channel (v) and its derivative by the
    // rate (dv); y, z, w and e carry the recursions from channel to channel.
    double y[kMaxTerms + 1] = {}, z[kMaxTerms + 1] = {}, w[kMaxTerms + 1] = {}, e[kMaxTerms + 1];
    double v[kMaxTerms + 1], dv[kMaxTerms + 1];
    std::fill(e, e + rates, 1.0);
    const bool response = Setup().responsePresent;
    std::span<const float> in = I();
    const int32_t first = FitFirst();
    // The sums start from the response's light (or from 1 without one).
    double scale = 1;
    if (response) {
        scale = 0;
        for (int32_t i = first; i <= last; ++i)
            scale = std::max(scale, std::fabs(double(in[size_t(i)])));
    }
    const double least = scale * kNegligibleFraction;
    // A decay by more than that within one channel carries nothing into
    // the next.
    for (RateTerms& r : rate)
        if (r.decay < kNegligibleFraction)
            r.decay = 0;
    for (int32_t i = first; i <= last; ++i) {
        const double t = i - first;
        if (response) {
            // Light too faint to change a channel (a response's far tail,
            // subnormal as a float) adds nothing.
            const double light = negligible(in[size_t(i)], least);
            const double slope = negligible(ResponseSlope(i), least);
            for (int n = 0; n < rates; ++n) {
                const RateTerms& r = rate[size_t(n)];
                const double carried = light * r.carry + slope * r.carrySlope;
                v[n] = light * r.k0 + slope * r.ks + r.m0 * y[n];
                dv[n] = light * r.dk0 + slope * r.dks - r.m1 * y[n] + r.m0 * (w[n] - z[n]);
                z[n] = negligible(r.decay * (z[n] + y[n]), least);
                y[n] = negligible(r.decay * y[n] + carried, least);
                w[n] = negligible(r.decay * w[n] + light * r.dcarry + slope * r.dcarrySlope, least);
            }
        } else {
            for (int n = 0; n < rates; ++n) {
                const RateTerms& r = rate[size_t(n)];
                v[n] = e[n] * r.m0;
                dv[n] = -e[n] * (t * r.m0 + r.m1);
                e[n] = negligible(e[n] * r.decay, least);
            }
        }
        double sum = 0, sc = 0, s1 = 0, s2 = 0;
        for (int n = 0; n < terms; ++n) {
            sum += weight[n] * v[n];
            sc += weight[n] * (v[n + 1] - v[n]);
            s1 += weight[n] * dv[n];
            s2 += weight[n] * dv[n + 1];
        }
        conv_[size_t(i)] = sum;
        sumC_[size_t(i)] = sc;
        sumK1_[size_t(i)] = s1;
        sumK2_[size_t(i)] = c * s2;
    }
}

void tMicellarModel::DirectSums(double c, double k1, double k2, bool withDerivatives, int32_t last)
{
    const int32_t first = FitFirst();
    const size_t length = size_t(last - first + 1);
    // h and its derivatives by C, k1 and k2 at tau >= 0 (0 before).
    const auto law = [&](double tau, int which) {
        if (tau < 0)
            return 0.0;
        const double e2 = std::exp(-k2 * tau);
        const double h = std::exp(-k1 * tau - c * (1 - e2));
        switch (which) {
        case 1: return -h * (1 - e2);
        case 2: return -h * tau;
        case 3: return -h * c * tau * e2;
        default: return h;
        }
    };
    // Enough pieces per channel for the fastest change of h.
    const double fastest = std::fabs(k1) + std::fabs(c * k2);
    const int pieces = int(std::clamp(std::ceil(2 * fastest), 1.0, 128.0));
    const int kinds = withDerivatives ? 4 : 1;
    std::vector<double>* out[4] = {&conv_, &sumC_, &sumK1_, &sumK2_};
    if (!Setup().responsePresent) {
        for (int32_t i = first; i <= last; ++i) {
            const double t = i - first;
            for (int k = 0; k < kinds; ++k)
                (*out[k])[size_t(i)] = integrate([&](double tau) { return law(tau, k); }, t, t + 1, pieces);
        }
        return;
    }
    // The kernels of a response channel m channels before, seen over the
    // decay's channel: of its light, spread over its channel, and of its
    // slope, whose light u - 1/2 at u in 0..1 of its channel spreads the
    // difference d of the two channels' times as -d (1 - |d|) / 2.
    std::vector<double> kernel[4], slopeKernel[4];
    for (int k = 0; k < kinds; ++k) {
        kernel[k].resize(length);
        slopeKernel[k].resize(length);
        for (size_t m = 0; m < length; ++m) {
            const auto f = [&](double u) { return (1 - std::fabs(u)) * law(double(m) + u, k); };
            const auto g = [&](double u) { return -u * (1 - std::fabs(u)) / 2 * law(double(m) + u, k); };
            kernel[k][m] = integrate(f, 0, 1, pieces) + (m > 0 ? integrate(f, -1, 0, pieces) : 0.0);
            slopeKernel[k][m] = integrate(g, 0, 1, pieces) + (m > 0 ? integrate(g, -1, 0, pieces) : 0.0);
        }
    }
    std::span<const float> response = I();
    std::vector<double> slope(length);
    for (size_t j = 0; j < length; ++j)
        slope[j] = ResponseSlope(first + int32_t(j));
    for (int32_t i = first; i <= last; ++i)
        for (int k = 0; k < kinds; ++k) {
            double sum = 0;
            for (int32_t j = first; j <= i; ++j)
                sum += response[size_t(j)] * kernel[k][size_t(i - j)] +
                       slope[size_t(j - first)] * slopeKernel[k][size_t(i - j)];
            (*out[k])[size_t(i)] = sum;
        }
}

int32_t tMicellarModel::Model(std::span<float> out, const L2Parameters& p, DerivativeCurves& dyda,
                              bool withDerivatives)
{
    const int32_t first = FitFirst(), last = FitLast();
    const double a = p[A], b = p[B], c = p[C], k1 = p[Tau1], k2 = p[Tau2];
    std::fill(out.begin(), out.end(), 0.0f);
    auto wanted = [&](int32_t k) { return withDerivatives && IsFree(k) && !dyda[size_t(k)].empty(); };

    // With a response the whole current shift moves the model, held or
    // free: a negative one reads past the range, as far as the pad (and
    // the cubic's two channels) reach.
    const bool response = Setup().responsePresent;
    const int32_t end =
        response ? std::min<int32_t>(last + std::max(Setup().maxShift, 0) + 2, kL2CurveChannels - 1) : last;
    ChannelSums(c, k1, k2, withDerivatives, end);
    // conv_ becomes the model without its background, the sums the
    // derivatives by B (conv itself), C, k1 and k2.
    std::vector<double>& model = model_;
    std::fill(model.begin(), model.end(), 0.0);
    for (int32_t i = first; i <= end; ++i) {
        model[size_t(i)] = b * conv_[size_t(i)];
        sumC_[size_t(i)] *= b;
        sumK1_[size_t(i)] *= b;
        sumK2_[size_t(i)] *= b;
    }
    for (std::vector<double>* curve : {&conv_, &sumC_, &sumK1_, &sumK2_})
        zeroOutside(*curve, first, end);

    const double shift = p[Shift];
    if (response) {
        shiftByCubic(model, first, end, last, shift, shifted_, wanted(Shift) ? &shiftDerivative_ : nullptr, floor_);
        std::copy(shifted_.begin() + first, shifted_.begin() + last + 1, model.begin() + first);
    } else {
        std::fill(shiftDerivative_.begin(), shiftDerivative_.end(), 0.0);
    }
    const std::pair<int32_t, std::vector<double>*> derivatives[] = {
        {B, &conv_}, {C, &sumC_}, {Tau1, &sumK1_}, {Tau2, &sumK2_}, {Shift, &shiftDerivative_}};
    for (const auto& [k, curve] : derivatives) {
        if (!wanted(k))
            continue;
        std::vector<double>* values = curve;
        if (k != Shift && response) {
            shiftLikeModel(*curve, first, end, last, shift, floor_, shifted_);
            values = &shifted_;
        }
        for (int32_t i = first; i <= last; ++i)
            dyda[size_t(k)][size_t(i)] = float((*values)[size_t(i)]);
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
