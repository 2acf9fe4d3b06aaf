// The operations of TScan on its x grid and, in place, on its data.
#include "core/TScan.h"

#include "core/DataNoise.h"
#include "core/NumberFormat.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

int32_t TScan::UpdatePointCount()
{
    if (FStep == 0)
        throw vexa::EZeroDivide();
    const long double span = static_cast<long double>(FXMax) - FXMin;
    FPointCount = vexa::roundToInt(span / FStep + 1);
    FXMax = static_cast<float>(FXMin + static_cast<long double>(FStep) * (FPointCount - 1));
    return FPointCount;
}

int32_t TScan::SetRange(float start, float stop, float step)
{
    FXMin = start;
    FXMax = stop;
    FStep = step;
    return UpdatePointCount();
}

void TScan::SetStop(float stop)
{
    FXMax = stop;
    UpdatePointCount();
    FData.resize(static_cast<size_t>(std::max(FPointCount, 0)), 0.0f);
}

int32_t TScan::IndexOfX(float x) const
{
    if (FStep == 0)
        throw vexa::EZeroDivide();
    const long double q = (static_cast<long double>(x) - FXMin) / FStep;
    if (q < 0)
        return 0;
    if (q >= FPointCount)
        return std::max(FPointCount - 1, 0);
    return std::clamp(vexa::roundToInt(q), 0, std::max(FPointCount - 1, 0));
}

float TScan::ValueAtX(float x) const
{
    const size_t i = static_cast<size_t>(IndexOfX(x));
    return i < FData.size() ? FData[i] : 0.0f;
}

void TScan::Crop(float start, float stop)
{
    if (FXMax <= start || FXMin >= stop)
        return;
    if (start > FXMin) {
        const int32_t k = IndexOfX(start);
        FPointCount -= k;
        DropLeadingPoints(k, FPointCount);
        // The new ends stay on the points kept, so that XMin + i * Step is
        // still the x of point i.
        FXMin = static_cast<float>(FXMin + static_cast<long double>(FStep) * k);
    }
    if (stop < FXMax) {
        const int32_t k = IndexOfX(stop);
        FPointCount = k + 1;
        TruncatePoints(FPointCount);
    }
    FXMax = static_cast<float>(FXMin + static_cast<long double>(FStep) * (FPointCount - 1));
}

void TScan::KeepLeadingPoints(int32_t count)
{
    if (count < 0 || count > FPointCount)
        return;
    FPointCount = count;
    TruncatePoints(count);
    FXMax = static_cast<float>(FXMin + static_cast<long double>(FStep) * std::max(count - 1, 0));
}

void TScan::DropLeadingPoints(int32_t index, int32_t count)
{
    DropLeadingValues(FData, index, count);
}

void TScan::DropLeadingValues(vexa::FloatArray& values, int32_t index, int32_t count)
{
    const size_t from = std::min(static_cast<size_t>(std::max(index, 0)), values.size());
    const size_t n = std::min(static_cast<size_t>(std::max(count, 0)), values.size() - from);
    // Nothing moves when the kept values already start the array (a copy
    // onto itself is not allowed).
    if (from > 0)
        std::copy_n(values.begin() + static_cast<ptrdiff_t>(from), n, values.begin());
    values.resize(n);
}

void TScan::TruncatePoints(int32_t count)
{
    FData.resize(static_cast<size_t>(std::max(count, 0)), 0.0f);
}

std::vector<float> TScan::PointVariances() const
{
    // Read only: the non-const accessor is the one place a scan names its
    // noise fields.
    const NoiseFields noise = const_cast<TScan*>(this)->Noise();
    if (!noise.mode)
        return {};
    return vexa::noiseVariances(*noise.mode, std::span<const float>(FData.data(), pointsInData()),
                                std::span<const float>(noise.variances->data(), noise.variances->size()),
                                static_cast<size_t>(std::max(FPointCount, 0)));
}

vexa::FloatArray* TScan::VariancesToChange(bool constantStays)
{
    const NoiseFields noise = Noise();
    if (!noise.mode || (constantStays && *noise.mode == vexa::kConstantNoise))
        return nullptr;
    if (*noise.mode != vexa::kVariancesNoise) {
        const std::vector<float> v = PointVariances();
        noise.variances->assign(v.begin(), v.end());
        *noise.mode = vexa::kVariancesNoise;
    }
    return noise.variances;
}

namespace {
// The values an operation changes point by point: n of them, bounded by
// the variances held.
size_t pointsOf(const vexa::FloatArray& variances, size_t n)
{
    return std::min(variances.size(), n);
}
} // namespace

void TScan::SubtractConstant(float c)
{
    // Counts less a background are counts no longer, with the same
    // variances.
    VariancesToChange(true);
    for (size_t i = 0, n = pointsInData(); i < n; ++i)
        FData[i] = FData[i] - c;
}

void TScan::MultiplyBy(float c)
{
    // The factor is exact: the variances scale by its square. Constant
    // noise scaled stays constant.
    if (vexa::FloatArray* v = VariancesToChange(true))
        for (size_t i = 0, n = pointsOf(*v, pointsInData()); i < n; ++i)
            (*v)[i] = vexa::storeVariance(static_cast<long double>(c) * c * (*v)[i]);
    for (size_t i = 0, n = pointsInData(); i < n; ++i)
        FData[i] = c * FData[i];
}

void TScan::Smooth3()
{
    const size_t n = pointsInData();
    if (n < 2)
        return;
    // The weights squared on the variances (taken from the values before
    // they change). Neighbours of a smoothed curve are correlated; the
    // variances are the diagonal only, which is all a fit weighs by.
    vexa::FloatArray* var = VariancesToChange();
    if (var && pointsOf(*var, n) == n) {
        const std::vector<long double> v(var->begin(), var->begin() + static_cast<ptrdiff_t>(n));
        auto& out = *var;
        out[0] = vexa::storeVariance((9 * v[0] + v[1]) / 16);
        for (size_t i = 1; i + 1 < n; ++i)
            out[i] = vexa::storeVariance((v[i - 1] + 4 * v[i] + v[i + 1]) / 16);
        out[n - 1] = vexa::storeVariance((9 * v[n - 1] + v[n - 2]) / 16);
    }
    const std::vector<float> y(FData.begin(), FData.begin() + static_cast<ptrdiff_t>(n));
    FData[0] = (3.0f * y[0] + y[1]) / 4.0f;
    for (size_t i = 1; i + 1 < n; ++i)
        FData[i] = (y[i - 1] + 2.0f * y[i] + y[i + 1]) / 4.0f;
    FData[n - 1] = (3.0f * y[n - 1] + y[n - 2]) / 4.0f;
}

void TScan::Differentiate()
{
    const size_t n = pointsInData();
    if (n == 0)
        return;
    if (FStep == 0)
        throw vexa::EZeroDivide();
    // Variances first, from the values they belong to (diagonal only, as
    // for smoothing).
    if (vexa::FloatArray* v = VariancesToChange()) {
        const long double step2 = static_cast<long double>(FStep) * FStep;
        const size_t m = pointsOf(*v, n);
        for (size_t i = 0; i + 1 < m; ++i)
            (*v)[i] = vexa::storeVariance(((*v)[i + 1] + static_cast<long double>((*v)[i])) / step2);
        if (m == n)
            (*v)[n - 1] = 0.0f;
    }
    for (size_t i = 0; i + 1 < n; ++i)
        FData[i] = (FData[i + 1] - FData[i]) / FStep;
    FData[n - 1] = 0.0f;
}

float TScan::RunningSum()
{
    if (vexa::FloatArray* v = VariancesToChange()) {
        long double sum = 0;
        for (size_t i = 0, n = pointsOf(*v, pointsInData()); i < n; ++i) {
            const long double x = (*v)[i];
            (*v)[i] = vexa::storeVariance(sum);
            sum += x;
        }
    }
    float sum = 0.0f;
    for (size_t i = 0, n = pointsInData(); i < n; ++i) {
        const float y = FData[i];
        FData[i] = sum;
        sum += y;
    }
    return sum;
}

void TScan::Reverse()
{
    const size_t n = pointsInData();
    std::reverse(FData.begin(), FData.begin() + static_cast<ptrdiff_t>(n));
    // Counts and constant noise reversed are what they were; variances go
    // with their values.
    const NoiseFields noise = Noise();
    if (noise.mode && *noise.mode == vexa::kVariancesNoise && noise.variances->size() >= n)
        std::reverse(noise.variances->begin(), noise.variances->begin() + static_cast<ptrdiff_t>(n));
}

void TScan::SetYRangeFromData(std::span<const float> values)
{
    const size_t n = std::min(values.size(), static_cast<size_t>(std::max(FPointCount, 0)));
    if (n == 0)
        return;
    // Ordered comparisons skip NaN values (a NaN would otherwise stick as
    // the first bound, or replace a bound it follows); infinities are values
    // like any other. With no value that is a number the range is NaN.
    float lo = std::numeric_limits<float>::infinity();
    float hi = -std::numeric_limits<float>::infinity();
    bool any = false;
    for (size_t i = 0; i < n; ++i) {
        const float v = values[i];
        if (std::isnan(v))
            continue;
        any = true;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    FYMin = any ? lo : std::numeric_limits<float>::quiet_NaN();
    FYMax = any ? hi : std::numeric_limits<float>::quiet_NaN();
}

void TScan::UpdateYRange()
{
    SetYRangeFromData(std::span<const float>(FData.data(), FData.size()));
}

void TScan::AddInfoRows(std::vector<std::string>&, std::vector<std::string>&) const
{
}

void TScan::AddRangeRows(std::vector<std::string>& names, std::vector<std::string>& values) const
{
    auto row = [&](const char* name, float v) {
        char text[128];
        std::snprintf(text, sizeof text, "%.2f", static_cast<double>(v));
        names.emplace_back(name);
        values.push_back(text + FXUnit);
    };
    row("Start ", FXMin);
    row("Stop ", FXMax);
    row("Step ", FStep);
}
