#include "analysis/Level2MLModel.h"

#include <algorithm>
#include <cmath>

namespace vexa {

namespace {

constexpr double kOpenBound = 1e34;
constexpr int32_t kRunning = 1000;
// The fit has converged when a better step gains less than this much of the
// reduced chi-square.
constexpr double kChiSquareTolerance = 0.001;
// The model curves are single precision: at the minimum a step changes the
// chi-square by rounding alone, up or down. A step no worse than that is no
// worse, so a fit that reached its minimum converges there instead of
// counting rounding as worse steps until it reports itself stuck.
constexpr double kChiSquareRounding = 1e-6;
// A reduced chi-square this many of its deviations (sqrt(2 / degrees of
// freedom)) below 1, the value noise gives a fit that describes the data,
// says the model meets the data closer than any noise allows: worse steps
// from there are the rounding of single-precision curves, and the fit has
// converged where it stands, not stuck in a local minimum.
constexpr double kFarBelowDeviations = 5;

} // namespace

tMLModel::tMLModel(int32_t n, std::string name) : tModel(std::move(name))
{
    n = std::clamp(n, 1, kL2MaxParameters);
    SetParameterCount(n);
    for (int32_t i = 0; i < kL2MaxParameters; ++i) {
        freeList_[size_t(i)] = i;
        lower_[size_t(i)] = -kOpenBound;
        upper_[size_t(i)] = kOpenBound;
    }
    count_ = n;
    for (int32_t i = 0; i < n; ++i) {
        C_[size_t(i)] = 1.0;
        P_[size_t(i)] = 1.0;
        freeFlags_[size_t(i)] = true;
    }
}

void tMLModel::SetupData(const Level2FitSetup& setup)
{
    setup_ = setup;
    fitFirst_ = setup.fitFirst;
    fitLast_ = setup.fitLast;
    SetPointCount(kL2CurveChannels);
    SetXAxis(0, kL2CurveChannels);
}

void tMLModel::FixParameter(int32_t i)
{
    for (int32_t place = 0; place < count_; ++place)
        if (freeList_[size_t(place)] == i) {
            std::swap(freeList_[size_t(place)], freeList_[size_t(count_ - 1)]);
            --count_;
            return;
        }
}

void tMLModel::FreeParameter(int32_t i)
{
    for (int32_t place = count_; place < ParameterCount(); ++place)
        if (freeList_[size_t(place)] == i) {
            std::swap(freeList_[size_t(place)], freeList_[size_t(count_)]);
            ++count_;
            return;
        }
}

bool tMLModel::IsFixed(int32_t i) const
{
    for (int32_t place = 0; place < count_; ++place)
        if (freeList_[size_t(place)] == i)
            return false;
    return true;
}

float tMLModel::ChiSquare(bool withResiduals)
{
    std::span<float> d = D(), m = M(), s = S(), r = R();
    double sum = 0;
    for (int32_t i = fitFirst_; i <= fitLast_; ++i) {
        const double diff = double(d[size_t(i)]) - m[size_t(i)];
        sum += s[size_t(i)] * diff * diff;
        if (withResiduals)
            r[size_t(i)] = float(std::sqrt(double(s[size_t(i)])) * diff);
    }
    const int32_t freeDegrees = fitLast_ - fitFirst_ + 1 - count_;
    return float(sum / std::max(freeDegrees, 1));
}

void tMLModel::CalcWeights()
{
    std::span<float> d = D(), s = S();
    const int32_t first = setup_.dataFirst, last = setup_.dataLast;
    if (setup_.weighting != L2Weighting::Variances)
        std::fill(s.begin() + fitFirst_, s.begin() + fitLast_ + 1, 1.0f);
    switch (setup_.weighting) {
    case L2Weighting::Variances:
        for (int32_t i = first; i <= last; ++i)
            s[size_t(i)] = s[size_t(i)] <= 1e-20f ? 1.0f : 1.0f / s[size_t(i)];
        break;
    case L2Weighting::Gaussian: {
        // The scatter of the tail about the mean of each channel's
        // neighbours; with the peak on the last channel there is no tail
        // and the weights stay 1.
        const int32_t peak = PeakIndex(d, first, last);
        if (peak >= last)
            break;
        double e = 0;
        for (int32_t i = peak + 1; i <= last - 1; ++i) {
            const double dev = (double(d[size_t(i - 1)]) + d[size_t(i + 1)]) / 2 - d[size_t(i)];
            e += dev * dev;
        }
        e /= last - peak;
        if (e != 0)
            std::fill(s.begin() + first, s.begin() + last + 1, float(1.0 / e));
        break;
    }
    case L2Weighting::Poisson:
        for (int32_t i = first; i <= last; ++i)
            if (d[size_t(i)] != 0)
                s[size_t(i)] = std::fabs(1.0f / d[size_t(i)]);
        break;
    }
}

void tMLModel::Simulate()
{
    CalcWeights();
    DerivativeCurves none;
    Model(D(), P_, none, false);
    std::uniform_int_distribution<int> uniform(0, 999);
    std::span<float> d = D(), s = S();
    for (int32_t i = fitFirst_; i <= fitLast_; ++i) {
        const double w = std::fabs(double(s[size_t(i)])) < 1e-4 ? 1.0 : std::fabs(double(s[size_t(i)]));
        d[size_t(i)] = float(d[size_t(i)] + std::sqrt(1.0 / w) * (uniform(random_) / 500.0 - 1.0));
    }
}

double tMLModel::SearchShift(int32_t first, int32_t last, std::span<const float> unit, int32_t pad)
{
    std::span<float> m = M();
    double bestShift = 0;
    double best = 1e34;
    for (int32_t b = -2 * pad; b <= 5 * pad; ++b) {
        std::copy(unit.begin(), unit.end(), m.begin());
        ShiftCurve(first, last, pad, b / 5.0, m);
        const double chi = ChiSquare(false);
        if (chi < best) {
            best = chi;
            bestShift = b / 5.0;
        }
    }
    return bestShift;
}

void tMLModel::PrepareFit()
{
    freeFlags_.fill(false);
    for (int32_t place = 0; place < count_; ++place)
        freeFlags_[size_t(freeList_[size_t(place)])] = true;
    U_.fill(0.0);
    countLaw_.reset();
    if (setup_.weighting == L2Weighting::Poisson) {
        countLaw_ = CountLaw{};
    } else if (setup_.weighting == L2Weighting::Variances && fitLast_ >= fitFirst_) {
        const size_t n = size_t(fitLast_ - fitFirst_ + 1);
        countLaw_ = countLawOf(D().subspan(size_t(fitFirst_), n), S().subspan(size_t(fitFirst_), n));
    }
    CalcWeights();
    BeforeFit();
    shiftInteger_ = 0;
    if (setup_.responsePresent) {
        // The whole channels of the shift move the response once; the fit
        // works on the rest.
        const double shift = C_[size_t(ShiftIndex())];
        shiftInteger_ = int32_t(std::trunc(shift + 0.5));
        C_[size_t(ShiftIndex())] = shift - shiftInteger_;
        ShiftCurve(fitFirst_, fitLast_, setup_.maxShift, double(shiftInteger_), I());
    }
    SetBounds();
}

int32_t tMLModel::Evaluate(DerivativeCurves& dyda)
{
    const int32_t r = Model(M(), C_, dyda, true);
    if (r != 0)
        return r == kL2NonFinite ? r : kL2Aborted;
    std::span<const float> m = M();
    for (int32_t i = fitFirst_; i <= fitLast_; ++i)
        if (!std::isfinite(m[size_t(i)]))
            return kL2NonFinite;
    for (int32_t place = 0; place < count_; ++place) {
        const std::vector<float>& d = dyda[size_t(freeList_[size_t(place)])];
        for (int32_t i = fitFirst_; i <= fitLast_; ++i)
            if (!std::isfinite(d[size_t(i)]))
                return kL2NonFinite;
    }
    return 0;
}

int32_t tMLModel::NormalMatrix(const DerivativeCurves& dyda)
{
    std::span<const float> d = D(), m = M(), s = S();
    for (int32_t j = 0; j < count_; ++j) {
        beta_[size_t(j)] = 0;
        for (int32_t k = 0; k < count_; ++k)
            alpha_[size_t(j)][size_t(k)] = 0;
    }
    for (int32_t j = 0; j < count_; ++j) {
        const std::vector<float>& dj = dyda[size_t(freeList_[size_t(j)])];
        for (int32_t k = j; k < count_; ++k) {
            const std::vector<float>& dk = dyda[size_t(freeList_[size_t(k)])];
            double sum = 0;
            for (int32_t i = fitFirst_; i <= fitLast_; ++i)
                sum += double(s[size_t(i)]) * dj[size_t(i)] * dk[size_t(i)];
            alpha_[size_t(j)][size_t(k)] = sum;
            alpha_[size_t(k)][size_t(j)] = sum;
        }
        double b = 0;
        for (int32_t i = fitFirst_; i <= fitLast_; ++i)
            b += double(s[size_t(i)]) * dj[size_t(i)] * (double(d[size_t(i)]) - m[size_t(i)]);
        beta_[size_t(j)] = b;
    }
    for (int32_t j = 0; j < count_; ++j)
        if (alpha_[size_t(j)][size_t(j)] == 0)
            return kL2Singular;
    return 0;
}

int32_t tMLModel::SolveStep(double factor, L2Parameters& step, bool deviations)
{
    // Scaled to a unit diagonal, so the Marquardt factor means the same for
    // every parameter.
    L2Matrix m = {};
    for (int32_t j = 0; j < count_; ++j)
        for (int32_t k = 0; k < count_; ++k)
            m[size_t(j)][size_t(k)] =
                j == k ? 1.0 + factor
                       : alpha_[size_t(j)][size_t(k)] /
                             std::sqrt(alpha_[size_t(j)][size_t(j)] * alpha_[size_t(k)][size_t(k)]);
    if (InvertMatrix(m, count_) != 0)
        return kL2Singular;
    for (int32_t j = 0; j < count_; ++j) {
        const double ajj = alpha_[size_t(j)][size_t(j)];
        if (deviations) {
            U_[size_t(freeList_[size_t(j)])] = std::sqrt(std::fabs(m[size_t(j)][size_t(j)] / ajj));
            continue;
        }
        double sum = 0;
        for (int32_t k = 0; k < count_; ++k)
            sum += m[size_t(j)][size_t(k)] * beta_[size_t(k)] / std::sqrt(ajj * alpha_[size_t(k)][size_t(k)]);
        step[size_t(j)] = sum;
    }
    return 0;
}

int32_t tMLModel::Minimise(DerivativeCurves& dyda)
{
    int32_t result = kRunning;
    int32_t worse = 0;
    int32_t iterations = 0;
    L2Parameters best = C_;
    double factor = startFactor_;

    result = Evaluate(dyda);
    if (result == 0) {
        result = kRunning;
        bestChi_ = ChiSquare(false);
        if (!std::isfinite(bestChi_))
            result = kL2NonFinite;
        else if (NormalMatrix(dyda) != 0)
            result = kL2Singular;
    }

    L2Parameters step{};
    while (iterations < kMaxIterations && result == kRunning) {
        ++iterations;
        ++iterations_;
        if (SolveStep(factor, step, false) != 0) {
            result = kL2Singular;
            break;
        }
        for (int32_t place = 0; place < count_; ++place) {
            const size_t p = size_t(freeList_[size_t(place)]);
            C_[p] = std::clamp(best[p] + step[size_t(place)], lower_[p], upper_[p]);
        }
        if (const int32_t r = Evaluate(dyda); r != 0) {
            result = r;
            break;
        }
        chi_ = ChiSquare(false);
        if (!std::isfinite(chi_)) {
            result = kL2NonFinite;
            break;
        }
        if (chi_ > bestChi_ + kChiSquareRounding * bestChi_) {
            if (++worse == kMaxWorseSteps) {
                C_ = best;
                result = FarBelowNoise(bestChi_) ? ConvergeAtBest(dyda) : kL2Stuck;
            }
            factor *= 10;
            continue;
        }
        best = C_;
        // The deviations are those of the accepted parameters, from the
        // normal matrix there and without the Marquardt factor, which only
        // steers the steps.
        if (NormalMatrix(dyda) != 0 || SolveStep(0.0, step, true) != 0) {
            result = kL2Singular;
            break;
        }
        const bool converged = bestChi_ - chi_ < kChiSquareTolerance;
        bestChi_ = chi_;
        if (converged) {
            ChiSquare(true);
            result = kL2Converged;
        } else {
            factor /= 10;
            worse = 0;
        }
    }
    if (iterations == kMaxIterations)
        result = kL2IterationLimit;
    C_ = best;
    return result;
}

bool tMLModel::FarBelowNoise(double reducedChiSquare) const
{
    const int32_t freeDegrees = std::max(fitLast_ - fitFirst_ + 1 - count_, 1);
    return reducedChiSquare < 1 - kFarBelowDeviations * std::sqrt(2.0 / freeDegrees);
}

int32_t tMLModel::ConvergeAtBest(DerivativeCurves& dyda)
{
    // The curves, deviations and residuals of the best parameters, which
    // the last (worse) step's evaluation replaced.
    L2Parameters none{};
    if (const int32_t r = Evaluate(dyda); r != 0)
        return r;
    if (NormalMatrix(dyda) != 0 || SolveStep(0.0, none, true) != 0)
        return kL2Singular;
    bestChi_ = ChiSquare(true);
    return kL2Converged;
}

void tMLModel::WeightByModel()
{
    std::span<const float> m = M();
    std::span<float> s = S();
    for (int32_t i = fitFirst_; i <= fitLast_; ++i)
        s[size_t(i)] = 1.0f / modelVariance(m[size_t(i)], *countLaw_);
}

int32_t tMLModel::Fit()
{
    PrepareFit();
    iterations_ = 0;
    DerivativeCurves dyda;
    if (InitDYDA(ParameterCount(), PointCount(), freeFlags_, dyda) != 0) {
        if (setup_.responsePresent)
            C_[size_t(ShiftIndex())] += shiftInteger_;
        AfterFit();
        return kL2NoMemory;
    }
    int32_t result = Minimise(dyda);
    // Counts, and values made from counts: refitted weighted by the
    // converged curve's variances until the parameters settle. M is the
    // curve of the converged parameters.
    if (countLaw_) {
        for (int refit = 1; refit <= kMaxWeightRefits && result == kL2Converged; ++refit) {
            const L2Parameters before = C_;
            WeightByModel();
            result = Minimise(dyda);
            bool settled = true;
            for (int32_t place = 0; place < count_; ++place) {
                const size_t p = size_t(freeList_[size_t(place)]);
                if (std::fabs(C_[p] - before[p]) > kSettledShare * U_[p])
                    settled = false;
            }
            if (settled)
                break;
        }
    }

    if (setup_.responsePresent)
        C_[size_t(ShiftIndex())] += shiftInteger_;
    AfterFit();
    FreeDYDA(dyda);
    return result;
}

} // namespace vexa
