/*
 * Serves a fit with storage for derivative curves, matrix inversion, and the peak, background and
 * shift of a curve. InitDYDA and InvertMatrix report failure through a message box and a return
 * code. PeakIndex and EstimateBackground index the curve unchecked, so first and last must lie
 * inside it, while ShiftCurve leaves the curve alone on a bad range. ShiftDerivative calls
 * ShiftCurve twice and needs the unshifted curve on entry.
 */
#include "analysis/Level2Utilities.h"

#include "fitlib/ScaledSolve.h"
#include "platform/UiService.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <string>

namespace vexa {

namespace {

void showArrayError(const std::string& text)
{
    messageBox(QString::fromLatin1(text.c_str()), QStringLiteral("Error initialising arrays"), MsgIcon::Error);
}

} // namespace

int32_t InitDYDA(int32_t seriesCount, int32_t pointCount, const L2Flags& flags, DerivativeCurves& curves)
{
    if (seriesCount < 1 || seriesCount > kL2MaxParameters) {
        showArrayError("NmSeries out of range in procedure InitDYDA: value " + std::to_string(seriesCount));
        return -1;
    }
    if (pointCount < 1 || pointCount > kL2CurveChannels) {
        showArrayError("NmPoints out of range in procedure InitDYDA: value " + std::to_string(pointCount));
        return -1;
    }
    try {
        // Only flagged series are assigned; an unflagged one keeps whatever it held before the
        // call.
        for (int32_t s = 0; s < seriesCount; ++s)
            if (flags[size_t(s)])
                curves[size_t(s)].assign(size_t(pointCount), 0.0f);
    } catch (const std::bad_alloc&) {
        FreeDYDA(curves);
        showArrayError("Out of memory");
        return -1;
    }
    return 0;
}

void FreeDYDA(DerivativeCurves& curves)
{
    for (std::vector<float>& c : curves)
        std::vector<float>().swap(c);
}

int32_t InvertMatrix(L2Matrix& m, int32_t order)
{
    // Thrown outside the try block, so this one reaches the caller instead of becoming a return
    // code.
    if (order > kL2MaxParameters)
        throw ERangeError("Matrix is too large - cannot invert matrix of order " + std::to_string(order));
    const int n = std::max(order, 0);
    try {
        // The fitting library's inversion takes a zero pivot as 1e-20; only
        // a row of zeros has no inverse at all.
        for (int i = 0; i < n; ++i)
            if (std::all_of(m[i], m[i] + n, [](double v) { return v == 0; }))
                throw ESingularMatrix("Cannot invert singlar matrix");
        fit::invertMatrix(m, n);
    } catch (const ESingularMatrix& e) {
        messageBox(QString::fromLatin1(e.what()), QStringLiteral("Error inverting matrix"), MsgIcon::Error);
        return 1;
    }
    return 0;
}

// When last is not above first, the result is first and no channel is read.
int32_t PeakIndex(std::span<const float> curve, int32_t first, int32_t last)
{
    int32_t peak = first;
    for (int32_t i = first + 1; i <= last; ++i)
        if (curve[size_t(i)] > curve[size_t(peak)])
            peak = i;
    return peak;
}

double EstimateBackground(std::span<const float> curve, int32_t first, int32_t last)
{
    const int32_t peak = PeakIndex(curve, first, last);
    float low = curve[size_t(first)];
    for (int32_t i = first + 1; i <= last; ++i)
        low = std::min(low, curve[size_t(i)]);
    // Near the floor means within 5 % of the height: a minimum of 10 and a peak of 1010 give 60.
    const double threshold = low + 0.05 * (double(curve[size_t(peak)]) - low);
    // Down from the peak to the first channel that is near the floor and no
    // higher than the channel before it: the start of the rise.
    int32_t stop = first;
    // For 10, 12, 11, 500, 1010 the walk passes 1010 and 500 and stops at 11, which is below 60
    // and not above 12; the mean of the first three channels is 11.
    for (int32_t i = peak; i > first; --i)
        if (curve[size_t(i)] < threshold && curve[size_t(i)] <= curve[size_t(i - 1)]) {
            stop = i;
            break;
        }
    // Also taken when the walk found no such channel, or the peak is at first, since stop is then
    // still first.
    if (stop <= first + 1)
        return 0.0;
    double sum = 0;
    for (int32_t i = first; i <= stop; ++i)
        sum += curve[size_t(i)];
    return sum / (stop - first + 1);
}

template <typename T>
void ShiftCurve(int32_t first, int32_t last, int32_t pad, double x, std::span<T> c)
{
    const int64_t size = int64_t(c.size());
    if (first < 0 || first > last || last >= size)
        return;
    // Saved before anything moves, because both branches overwrite channel last.
    const T tail = c[size_t(last)];
    const int64_t padEnd = std::min<int64_t>(int64_t(last) + std::max(pad, 0), size - 1);
    for (int64_t j = int64_t(last) + 1; j <= padEnd; ++j)
        c[size_t(j)] = tail;
    if (size > 2)
        c[1] = c[2];
    // Past the pad the curve goes on at the level of its last channel.
    auto at = [&](int64_t k) { return k > last ? tail : c[size_t(k)]; };

    const double whole = x >= 0 ? std::floor(x) : std::ceil(x);
    // In 0 to 1 for a shift up and in -1 to 0 for a shift down; the two blends below rely on that
    // sign.
    const T f = T(x - whole);
    const int64_t a = int64_t(whole);
    if (x >= 0) {
        const int64_t from = int64_t(first) + a;
        // Runs downward so that each source channel, a below its target, is read before it is
        // overwritten. A shift larger than the range moves nothing, as from then lies above last.
        for (int64_t j = last; j >= from; --j)
            c[size_t(j)] = c[size_t(j - a)];
        // Downward again, so the channel before is still unblended. With x = 2.25, a is 2 and f is
        // 0.25: a channel well inside the range gets 0.75 of the value two below and 0.25 of the
        // one three below.
        for (int64_t j = last; j >= from; --j) {
            const T before = j > 0 ? c[size_t(j - 1)] : c[size_t(j)];
            c[size_t(j)] = c[size_t(j)] + f * (before - c[size_t(j)]);
        }
    } else {
        // Upward here, since the sources lie above their targets.
        for (int64_t j = first; j <= last; ++j)
            c[size_t(j)] = at(j - a);
        for (int64_t j = first; j <= last; ++j) {
            const T after = j < last ? c[size_t(j + 1)] : tail;
            // f is negative, so this moves towards the next channel: x = -1.25 gives 0.75 of the
            // value one above and 0.25 of the one two above.
            c[size_t(j)] = c[size_t(j)] + f * (c[size_t(j)] - after);
        }
    }
}

template <typename T>
void ShiftDerivative(int32_t first, int32_t last, int32_t pad, double& previous, double shift,
                     std::span<T> derivative, std::span<T> curve)
{
    // Equal shifts would give 0 / 0 below. With both at 0.5, previous becomes 0.49999 and the step
    // 1e-5.
    if (std::fabs(shift - previous) < 1e-5)
        previous -= 1e-5;
    // Copied before the curve is shifted in place, so both shifts start from the same values;
    // derivative must be at least as long as curve.
    std::copy(curve.begin(), curve.end(), derivative.begin());
    ShiftCurve(first, last, pad, shift, curve);
    ShiftCurve(first, last, pad, previous, derivative);
    const T step = T(shift - previous);
    for (int32_t j = first; j <= last; ++j)
        derivative[size_t(j)] = (curve[size_t(j)] - derivative[size_t(j)]) / step;
    // The next call takes its difference against this shift, so the caller has to keep previous
    // between calls.
    previous = shift;
}

// The header only declares the templates, so other files can link just the types instantiated
// here.
template void ShiftCurve<float>(int32_t, int32_t, int32_t, double, std::span<float>);
template void ShiftCurve<double>(int32_t, int32_t, int32_t, double, std::span<double>);
template void ShiftDerivative<float>(int32_t, int32_t, int32_t, double&, double, std::span<float>,
                                     std::span<float>);
template void ShiftDerivative<double>(int32_t, int32_t, int32_t, double&, double, std::span<double>,
                                      std::span<double>);

} // namespace vexa
