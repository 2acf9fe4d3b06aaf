/*
 * Finds peaks and troughs in the scans of a container and keeps the search settings in the
 * registry. FindPeaks runs FindScanMarks on each scan, which smooths a copy, differentiates it and
 * marks the points where the slope changes sign. The marks are integers, 0 for none, 1 for a peak
 * and 2 for a trough, in one array that the two filters then thin out in place. The filters depend
 * on each other's marks as boundaries, so their order affects the result.
 */
#include "analysis/PeakSearch.h"

#include "analysis/ProcessingResult.h"
#include "analysis/ScanTransforms.h"
#include "core/TMeasContainer.h"
#include "core/TSpectralScan.h"
#include "platform/Exceptions.h"
#include "platform/Registry.h"

#include <algorithm>
#include <cmath>

namespace vexa {

namespace {

// A value that is absent or not a DWORD leaves the variable as it was, so whatever the caller put
// there serves as the default.
void loadInt(const char* key, const char* name, int32_t& value)
{
    const auto v = Registry::instance().readValue(Hive::CurrentUser, key, name);
    if (v && v->type == RegType::DWord)
        value = static_cast<int32_t>(v->dword);
}

void loadByte(const char* key, const char* name, uint8_t& value)
{
    // Starting from the current value keeps it when the registry has none. Only the low byte of a
    // stored number is kept.
    int32_t v = value;
    loadInt(key, name, v);
    value = static_cast<uint8_t>(v);
}

void saveInt(const char* key, const char* name, int32_t value)
{
    // The cast keeps the bit pattern, so a negative setting survives: -1 is stored as 0xFFFFFFFF
    // and loadInt casts it back to -1.
    Registry::instance().writeDWord(Hive::CurrentUser, key, name, static_cast<uint32_t>(value));
}

// A whole number as typed; nullopt otherwise.
std::optional<int32_t> parseInteger(const std::string& text)
{
    const auto v = parseTypedNumber(text);
    // The text is checked as well as the value, so "3.0" and "1e3" are refused although they are
    // whole. The range check comes before the cast, which would be undefined for a number outside
    // int32_t.
    if (!v || *v != std::trunc(*v) || text.find_first_of(".eE") != std::string::npos ||
        std::fabs(*v) > 2147483647.0)
        return std::nullopt;
    return static_cast<int32_t>(*v);
}

} // namespace

PeakSearchSettings PeakSearchSettings::Defaults()
{
    PeakSearchSettings s;
    s.ShoulderYLevel = 1;
    s.SmoothPoints = 1;
    s.Sensi = 33;
    s.MinSlope = 10;
    s.ShowPeaks = 1;
    s.ShowTroughes = 0;
    s.ShowYLabel = 0;
    s.ShowXLabel = 1;
    return s;
}

// Parameters and marks lie under separate keys, so each group can be loaded without touching the
// other.
void PeakSearchSettings::LoadParams()
{
    loadInt(kPeakParamsKey, "ShoulderYLevel", ShoulderYLevel);
    loadInt(kPeakParamsKey, "SmoothPoints", SmoothPoints);
    loadInt(kPeakParamsKey, "Sensi", Sensi);
    loadInt(kPeakParamsKey, "MinSlope", MinSlope);
}

void PeakSearchSettings::LoadMarks()
{
    loadByte(kPeakMarksKey, "ShowPeaks", ShowPeaks);
    loadByte(kPeakMarksKey, "ShowTroughes", ShowTroughes);
    loadByte(kPeakMarksKey, "ShowYLabel", ShowYLabel);
    loadByte(kPeakMarksKey, "ShowXLabel", ShowXLabel);
}

void PeakSearchSettings::Save() const
{
    saveInt(kPeakParamsKey, "ShoulderYLevel", ShoulderYLevel);
    saveInt(kPeakParamsKey, "SmoothPoints", SmoothPoints);
    saveInt(kPeakParamsKey, "Sensi", Sensi);
    saveInt(kPeakParamsKey, "MinSlope", MinSlope);
    saveInt(kPeakMarksKey, "ShowPeaks", ShowPeaks);
    saveInt(kPeakMarksKey, "ShowTroughes", ShowTroughes);
    saveInt(kPeakMarksKey, "ShowYLabel", ShowYLabel);
    saveInt(kPeakMarksKey, "ShowXLabel", ShowXLabel);
}

void PeakSearchSettings::SetFromDialog(const std::string& yLevelText, int32_t pointsIndex,
                                       const std::string& sensitivityText)
{
    // Text that is no whole number falls back to a fixed value, 0 for the level and 33 for the
    // sensitivity, and not to the previous setting. A negative index, as a list without a
    // selection gives, leaves SmoothPoints unchanged.
    ShoulderYLevel = parseInteger(yLevelText).value_or(0);
    if (pointsIndex >= 0)
        SmoothPoints = pointsIndex;
    Sensi = parseInteger(sensitivityText).value_or(33);
    // The dialog's one sensitivity drives both thresholds, so after it they are equal. They can
    // differ only when they come from Defaults (33 and 10) or from the registry.
    MinSlope = Sensi;
}

TPeakContaints::TPeakContaints(const PeakSearchSettings& settings) : settings_(settings) {}

PeakSearchSettings TPeakContaints::StoredSettings()
{
    PeakSearchSettings settings;
    settings.LoadParams();
    settings.LoadMarks();
    return settings;
}

std::vector<std::vector<int32_t>> TPeakContaints::FindPeaks(TMeasContainer& container) const
{
    // The result has one entry per scan at the scan's own index; an item that is not a TScan keeps
    // an empty one.
    std::vector<std::vector<int32_t>> marks(static_cast<size_t>(container.ScanCount()));
    for (int i = 0; i < container.ScanCount(); ++i)
        if (auto* scan = dynamic_cast<TScan*>(&container.GetScan(i)))
            marks[static_cast<size_t>(i)] = FindScanMarks(*scan);
    return marks;
}

// Returns one entry more than there are points: entry 0 stays 0 and the mark of point i is at i +
// 1. A reader of the marks must allow for this shift.
std::vector<int32_t> TPeakContaints::FindScanMarks(TScan& scan) const
{
    auto copyHolder = CopyScanCorrected(scan);
    auto& copy = static_cast<TScan&>(*copyHolder);
    // The smaller of the point count and the stored data bounds every index below; a negative
    // count becomes 0.
    const size_t n = std::min(static_cast<size_t>(std::max(copy.GetPointCount(), 0)),
                              copy.Data().size());
    std::vector<int32_t> shifted(n + 1, 0);
    SmoothPasses(copy, std::clamp(settings_.SmoothPoints, 0, 3));
    // Differentiate overwrites the copy's data, so the smoothed heights are saved first; the
    // filters compare heights, not slopes.
    const std::vector<float> s(copy.Data().begin(), copy.Data().begin() + static_cast<ptrdiff_t>(n));
    try {
        copy.Differentiate();
    } catch (const EMathError&) {
        // A scan without a step has no slope to search.
        return shifted;
    }
    const std::vector<float> d(copy.Data().begin(), copy.Data().begin() + static_cast<ptrdiff_t>(n));
    std::vector<int32_t> m(n, 0);
    MarkSignChanges(d, m);
    // The switches decide only whether a kind is filtered. Marks of a kind that is switched off
    // remain in the result unfiltered.
    if (settings_.ShowPeaks)
        FilterPeaks(s, copy.GetStep(), m);
    if (settings_.ShowTroughes)
        FilterTroughs(s, m);
    std::copy(m.begin(), m.end(), shifted.begin() + 1);
    return shifted;
}

// Slopes 2 then -1 mark a peak, -1 then 3 a trough. Zero counts for both signs and the peak test
// comes first, so a flat stretch is marked 1 at each inner point. The first and last points are
// never marked.
void TPeakContaints::MarkSignChanges(const std::vector<float>& d, std::vector<int32_t>& m)
{
    std::fill(m.begin(), m.end(), 0);
    const size_t n = m.size();
    for (size_t i = 1; i + 1 < n; ++i) {
        if (d[i - 1] >= 0 && d[i] <= 0)
            m[i] = 1;
        else if (d[i - 1] <= 0 && d[i] >= 0)
            m[i] = 2;
    }
}

// Walks from peak to trough: i is the next peak, j the trough after it, b the trough before it.
// Further peaks between i and j are cleared, so the first of a group stands for it. When no
// further mark is found, the last point takes its place and the loop ends.
void TPeakContaints::FilterPeaks(const std::vector<float>& s, float step,
                                 std::vector<int32_t>& m) const
{
    const int64_t n = static_cast<int64_t>(m.size());
    if (n < 3)
        return;
    const long double shoulder = settings_.ShoulderYLevel;
    const long double sensi = settings_.Sensi;
    const long double minSlope = settings_.MinSlope;
    int64_t at = 0, b = 0;
    long double c = 0;
    bool first = true;
    for (bool end = false; !end;) {
        int64_t i = at;
        while (i < n && m[i] != 1)
            ++i;
        if (i >= n) {
            i = n - 1;
            end = true;
        }
        int64_t j = i + 1;
        while (j < n && m[j] != 2) {
            if (m[j] == 1)
                m[j] = 0;
            ++j;
        }
        if (j >= n) {
            j = n - 1;
            end = true;
        }
        const long double f = s[j];
        if (first) {
            first = false;
            if (i > 0 && m[i - 1] == 1)
                m[i - 1] = 0;
            // For the first peak the left boundary is searched backwards; without a trough there,
            // point 0 serves.
            int64_t k = i - 1;
            while (k >= 0 && m[k] != 2)
                --k;
            b = std::max<int64_t>(k, 0);
            c = s[b];
        }
        const long double top = s[i];
        // A peak must reach ShoulderYLevel and rise by at least Sensi above the mean of its two
        // troughs. With Sensi 33, a top of 100 between 20 and 40 rises 70 and stays; between 60
        // and 80 it rises 30 and goes.
        bool drop = shoulder > top || sensi > top - (c + f) / 2;
        if (!drop && i != b) {
            // The mean slope from the left trough, times 100: a rise of 5 over 10 points of step 1
            // gives 50, which passes a MinSlope of 10. The test i != b avoids dividing by zero.
            const long double l = (top - s[b]) * 100 / (static_cast<long double>(i - b) * step);
            drop = l != 0 && minSlope > l;
        }
        if (drop && m[i] == 1)
            m[i] = 0;
        // The right trough becomes the left one of the next peak. As j lies beyond i, each round
        // moves forward.
        b = j;
        c = f;
        at = j;
    }
}

// The same walk with the roles exchanged: t is the trough, q the peak after it, and p and e the
// heights of the peaks on either side. A peak already cleared by FilterPeaks no longer separates
// troughs, so those on both sides of it form one group and the first remains.
void TPeakContaints::FilterTroughs(const std::vector<float>& s, std::vector<int32_t>& m) const
{
    const int64_t n = static_cast<int64_t>(m.size());
    if (n < 3)
        return;
    const long double shoulder = settings_.ShoulderYLevel;
    const long double sensi = settings_.Sensi;
    int64_t at = 0;
    long double p = 0;
    bool first = true;
    for (bool end = false; !end;) {
        int64_t t = at;
        while (t < n && m[t] != 2)
            ++t;
        if (t >= n) {
            t = n - 1;
            end = true;
        }
        const long double c = s[t];
        int64_t q = t + 1;
        while (q < n && m[q] != 1) {
            if (m[q] == 2)
                m[q] = 0;
            ++q;
        }
        if (q >= n) {
            q = n - 1;
            end = true;
        }
        const long double e = s[q];
        if (first) {
            first = false;
            if (t > 0 && m[t - 1] == 2)
                m[t - 1] = 0;
            int64_t k = t - 1;
            while (k >= 0 && m[k] != 1)
                --k;
            p = s[std::max<int64_t>(k, 0)];
        }
        const long double x = std::fabs(p - e) / 2;
        // The sum can be 0, for example for a trough at 0 between equal peaks; the ratio is then
        // taken as 0.
        const long double y = c + x == 0 ? 0 : x / (c + x) * 100;
        if (sensi > y && shoulder > x && m[t] == 2)
            m[t] = 0;
        p = e;
        at = q;
    }
}

} // namespace vexa
