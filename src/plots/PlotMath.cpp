#include "plots/PlotMath.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <tuple>

namespace vexa::plotmath {

namespace {

// The ranges of a plot that has none (an empty container).
constexpr float kEmptyXMin = 0;
constexpr float kEmptyXMax = 10;
constexpr float kEmptyYMin = 0;
constexpr float kEmptyYMax = 1;

// Every loop below normally ends within a few passes; the limit only stops
// ranges that float arithmetic cannot resolve (huge offsets, NaN).
constexpr int kMaxTickPasses = 200;

bool finite(Ext v)
{
    return std::isfinite(v);
}

int toInt(Ext v)
{
    if (!finite(v))
        return 0;
    if (v > 1e9L)
        return 1000000000;
    if (v < -1e9L)
        return -1000000000;
    return static_cast<int>(v);
}

// Ticks that could not be resolved: the range itself in ten steps.
TickSet fallbackTicks(float end, float start)
{
    TickSet t;
    t.first = start;
    t.last = end;
    t.step = float((Ext(end) - start) / 10);
    t.count = kMaxTickCount;
    if (!(t.step > 0)) {
        t.step = 1;
        t.last = start;
        t.count = 1;
    }
    return t;
}

} // namespace

float ln10()
{
    static const float value = static_cast<float>(std::log(10.0L));
    return value;
}

Ext log10x(Ext v)
{
    return std::log(v) / Ext(ln10());
}

Ext pow10x(Ext n)
{
    return std::exp(n * Ext(ln10()));
}

Ext roundEven(Ext v)
{
    return std::nearbyint(v);
}

Ext trunc(Ext v)
{
    return std::trunc(v);
}

TickSet calcXTicks(float visibleMax, float visibleMin, int xScale)
{
    float d = float(Ext(visibleMax) - visibleMin);
    if (!(d > 0) || !finite(d))
        d = 1;
    const float start = xScale == 0 ? 0.0f : visibleMin;
    const float end = xScale == 0 ? d : visibleMax;

    float m = float(roundEven(pow10x(trunc(log10x(d)))));
    if (m == 0)
        m = 1;
    int o = toInt(roundEven(Ext(d) / m));
    TickSet t;
    for (int pass = 0; pass < kMaxTickPasses; ++pass) {
        const int mult = o <= 2 ? o : (o <= 5 ? 5 : 10);
        t.step = float(Ext(mult) * m / 10);
        if (t.step < 0.01f)
            t.step = 0.01f;
        t.first = float(Ext(t.step) * roundEven(Ext(start) / t.step));
        t.last = float(Ext(t.step) * trunc(Ext(end) / t.step));
        t.count = toInt(roundEven((Ext(t.last) - t.first) / t.step + 1));
        ++o;
        if (o > 10) {
            m = float(Ext(m) * 10);
            o = toInt(roundEven(Ext(d) / m));
        }
        if (t.count <= kMaxTickCount)
            return t;
    }
    return fallbackTicks(end, start);
}

void trimXTicks(TickSet& t, float visibleMax, float visibleMin, int xScale)
{
    // On a relative axis the ticks count from 0 to the span, so the last one
    // is held against the span rather than against the visible max (which
    // may be smaller than the span when the range starts below zero).
    const float end = xScale == 0 ? float(Ext(visibleMax) - visibleMin) : visibleMax;
    if (t.last > end && t.count > 0) {
        t.last = float(Ext(t.last) - t.step);
        --t.count;
    }
    if (xScale != 0 && t.first < visibleMin && t.count > 0) {
        t.first = float(Ext(t.first) + t.step);
        --t.count;
    }
    if (t.count < 0)
        t.count = 0;
}

TickSet calcYTicks(float dataMax, float dataMin)
{
    float diff = float(Ext(dataMax) - dataMin);
    if (!(diff > 0) || !finite(diff))
        return fallbackTicks(dataMax, dataMin);
    float L = float(log10x(diff));
    if (L < 1)
        L = float(Ext(L) - 0.9999999L);
    const float h = float(pow10x(trunc(L)));
    int i = toInt(roundEven(Ext(diff) / h));
    TickSet t;
    bool done = false;
    for (int pass = 0; pass < kMaxTickPasses && !done; ++pass) {
        int mult = i >= 10 ? 20 : (i >= 6 ? 10 : (i >= 3 ? 5 : i));
        if (mult < 1)
            mult = 1;
        t.step = float(Ext(mult) * h / 10);
        t.first = float(Ext(t.step) * roundEven(Ext(dataMin) / t.step));
        t.last = float(Ext(t.step) * trunc(Ext(dataMax) / t.step));
        t.count = toInt(roundEven((Ext(t.last) - t.first) / t.step + 1));
        ++i;
        done = t.count <= kMaxTickCount;
    }
    if (!done)
        return fallbackTicks(dataMax, dataMin);
    if (std::fabs(t.last) > std::fabs(dataMax) && t.count > 2) {
        t.last = float(Ext(t.last) - t.step);
        --t.count;
    }
    if (std::fabs(t.first) < std::fabs(dataMin) && t.count > 2) {
        t.first = float(Ext(t.first) + t.step);
        --t.count;
    }
    if (t.count < 0)
        t.count = 0;
    return t;
}

TickLabels formatTickLabels(int count, bool force, float step, float first, float last)
{
    TickLabels out;
    const float M = std::fabs(first) > std::fabs(last) ? std::fabs(first) : std::fabs(last);
    int decimals = 0;
    if (force || M < 0.1f || M > 9999.0f) {
        int E = 0;
        if (M > 0 && finite(M)) {
            float L = float(log10x(M));
            if (L < 1)
                L = float(Ext(L) - 0.9999999L);
            E = toInt(trunc(L));
        }
        out.divisor = float(pow10x(E));
        if (step > 0 && finite(step))
            decimals = std::abs(toInt(trunc(log10x(Ext(step) / out.divisor)))) + 1;
        out.exponent = std::to_string(E);
    } else {
        out.divisor = 1;
        if (step > 0 && finite(step))
            decimals = -toInt(trunc(log10x(step) - 0.999L));
        if (decimals < 0)
            decimals = 0;
    }
    // Beyond a handful of decimals the labels would not fit; two texts are
    // enough to read the axis.
    if (decimals > 30)
        decimals = 30;
    char format[16];
    std::snprintf(format, sizeof format, "%%.%dLf", decimals);
    out.texts.reserve(count > 0 ? count : 0);
    for (int i = 0; i < count; ++i) {
        const float value = float(Ext(first) + Ext(i) * step);
        std::string text;
        if (decimals < 4 || i == 0 || i == count - 1) {
            char buf[400];
            std::snprintf(buf, sizeof buf, format, Ext(value) / out.divisor);
            text = buf;
        }
        if (text.size() > out.longest.size())
            out.longest = text;
        out.texts.push_back(std::move(text));
    }
    return out;
}

YRange guardYRange(float max, float min, bool logAxis, bool scaleFromZero)
{
    // No range at all (an empty container's infinite ends, reversed ends,
    // ends that are not numbers): the default 0 .. 1, 0.1 .. 10 on a log
    // axis, so that an empty plot has readable ticks.
    if (!finite(max) || !finite(min) || max < min) {
        max = kEmptyYMax;
        min = kEmptyYMin;
    }
    // Judged before ScaleFromZero, which would otherwise turn a constant
    // trace into a range that ends at its value.
    std::tie(max, min) = spreadFlatYRange(max, min);
    if (scaleFromZero) {
        if (max < 0 && min < 0)
            max = 0;
        else if (max > 0 && min > 0)
            min = 0;
    }
    YRange r;
    if (!logAxis) {
        if (max == 0 && min == 0)
            max = 1e-5f;
        else if (float(Ext(max) * 1e-5L) > float(Ext(max) - min))
            max = float(Ext(max) * 1.00001L);
        if (min == max)
            max = float(Ext(max) + 1e-5L);
        r.plotMax = max;
        r.plotMin = min;
    } else {
        if (min <= 0)
            min = 1;
        if (max <= 0)
            max = 1;
        if (max <= min)
            max = float(Ext(min) * 1.00001L);
        else if (float(Ext(max) * 1e-5L) > float(Ext(max) - min))
            max = float(Ext(max) * 1.00001L);
        std::tie(max, min) = decadeYRange(max, min);
        r.plotMax = float(log10x(max));
        r.plotMin = float(log10x(min));
    }
    r.max = max;
    r.min = min;
    return r;
}

std::pair<float, float> spreadFlatYRange(float max, float min)
{
    if (!finite(max) || !finite(min) || max < min)
        return {max, min};
    const Ext size = std::max(std::fabs(Ext(max)), std::fabs(Ext(min)));
    if (Ext(max) - min > size * 1e-5L)
        return {max, min};
    const Ext centre = (Ext(max) + min) / 2;
    if (centre == 0)
        return {1.0f, -1.0f};
    const Ext tenth = std::fabs(centre) / 10;
    return {float(centre + tenth), float(centre - tenth)};
}

std::pair<float, float> decadeYRange(float max, float min)
{
    if (!(min > 0) || !(max >= min) || !finite(max))
        return {max, min};
    const Ext lmin = log10x(min);
    const Ext lmax = log10x(max);
    int labelled = 0;
    for (const LogTick& t : logTicks(float(lmin), float(lmax)))
        labelled += t.multiple == 1;
    if (labelled >= 2)
        return {max, min};
    // Data within a twentieth of a decade of the frame count as lying on it.
    constexpr Ext kOnTheLine = 0.05L;
    Ext low = std::floor(lmin);
    if (lmin - low < kOnTheLine)
        low -= 1;
    Ext high = std::ceil(lmax);
    if (high - lmax < kOnTheLine)
        high += 1;
    // A hair beyond the decades, so that both decade ticks are drawn (a
    // computed power of ten lies a little above the exact one).
    constexpr Ext kHair = 1e-4L;
    return {float(pow10x(high + kHair)), float(pow10x(low - kHair))};
}

std::pair<float, float> spreadXRange(float max, float min)
{
    // No range at all (an empty container's reversed ends, or ends that are
    // not numbers): a default span, on which the axis has readable ticks.
    if (!finite(max) || !finite(min) || max < min)
        return {kEmptyXMax, kEmptyXMin};
    if (max != min)
        return {max, min};
    if (max == 0)
        return {11.0f, -11.0f};
    const Ext tenth = std::fabs(Ext(max)) / 10;
    return {float(Ext(max) + tenth), float(Ext(max) - tenth)};
}

std::vector<LogTick> logTicks(float plotMin, float plotMax)
{
    std::vector<LogTick> out;
    if (!finite(plotMin) || !finite(plotMax))
        return out;
    const int firstDecade = toInt(trunc(Ext(plotMin) - 1));
    const int lastDecade = toInt(roundEven(plotMax));
    for (int f = firstDecade; f <= lastDecade; ++f) {
        const float power = float(pow10x(f));
        for (int i = 1; i <= 9; ++i) {
            const Ext position = log10x(Ext(i) * power);
            if (position > plotMax)
                return out;
            if (position >= plotMin)
                out.push_back({f, i, position});
        }
    }
    return out;
}

YRange zoomYRange(float topValue, float bottomValue, bool logAxis)
{
    float max = topValue;
    float min = bottomValue;
    if (logAxis) {
        max = float(pow10x(max));
        min = float(pow10x(min));
    }
    auto widen = [&] {
        if (max != 0 && float(std::fabs(Ext(max) - min)) < float(1e-5L * max))
            max = float(Ext(max) * 1.00001L);
        else if (max == 0 && std::fabs(min) < 1e-5f)
            max = 1e-5f;
    };
    widen();
    YRange r;
    if (logAxis) {
        if (min <= 0)
            min = 1e-5f;
        widen();
        if (max <= 0)
            max = float(Ext(min) + 1e-5L);
        r.plotMax = float(log10x(max));
        r.plotMin = float(log10x(min));
    } else {
        r.plotMax = max;
        r.plotMin = min;
    }
    r.max = max;
    r.min = min;
    return r;
}

} // namespace vexa::plotmath
