/*
 * Cuts the rows of a two-dimensional measurement into windows along their x axis and builds a new
 * map with one scan per window. DetermineMode reads axis kind, start and step from the first row,
 * DefaultSliceCount and EvenSlices propose windows in units of the point index, and MakeSlices
 * reduces each row to one value per window through SliceValue. The slices therefore run along the
 * source's map axis, while the result's map axis runs along the old x axis. Windows stay in index
 * units throughout; only labels and the result's axis use physical values.
 */
#include "analysis/DataSlicing.h"

#include "core/TMapContainer.h"
#include "core/TSpectralScan.h"
#include "core/TTimeScan.h"
#include "core/TimeUnits.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

namespace vexa {

namespace {

std::string upper(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// A bound in hundredths of an index, never below 0.
int64_t hundredths(float x)
{
    // Widened to double before scaling and then rounded, so that 2.25 becomes 225. Whole numbers
    // from here on make the comparisons of window bounds exact.
    return std::max<int64_t>(0, static_cast<int64_t>(std::nearbyint(static_cast<double>(x) * 100)));
}

const TScan* firstRow(const TMeasContainer& source)
{
    for (int i = 0; i < source.ScanCount(); ++i)
        if (auto* s = dynamic_cast<const TScan*>(&source.GetScan(i)))
            return s;
    return nullptr;
}

} // namespace

// The unit has to match exactly. NaN marks an unknown one, which callers must test with isnan,
// since NaN compares unequal even to itself.
double nsToDisplayFactor(const std::string& unit)
{
    if (unit == "ps")
        return 1000;
    if (unit == "ns")
        return 1;
    if (unit == kMicroSeconds || unit == "us")
        return 0.001;
    if (unit == "ms")
        return 1e-6;
    if (unit == "s")
        return 1e-9;
    return std::numeric_limits<double>::quiet_NaN();
}

SourceScanInfo DetermineMode(const TMeasContainer& source)
{
    SourceScanInfo info;
    info.XTitle = source.GetXTitle();
    info.XUnit = source.GetXUnit();
    const TScan* row = firstRow(source);
    const float start = row ? row->GetXMin() : 0;
    const float stop = row ? row->GetXMax() : 0;
    // A missing row or a step of 0 falls back to 1, which keeps the division below defined;
    // without a row the index range is 0 to 0.
    const float step = row && row->GetStep() != 0 ? row->GetStep() : 1;
    const std::string title = upper(info.XTitle);
    info.StartIndex = 0;
    // The index of the last point, not the number of points: 0 to 100 in steps of 0.5 gives 200.
    info.StopIndex = (stop - start) / step;
    // The title is compared in upper case, and WAVE is tried before TIME, so a title holding both
    // counts as wavelength. Anything else that lacks TIME is a channel axis, which shares the Time
    // fields.
    if (title.find("WAVE") != std::string::npos) {
        info.Mode = SliceMode::Wavelength;
        info.WlStart = info.WlFrom = start;
        info.WlTo = stop;
        info.WlStep = step;
    } else {
        info.Mode = title.find("TIME") != std::string::npos ? SliceMode::Time : SliceMode::Channel;
        info.TimeStart = info.TimeFrom = start;
        info.TimeTo = stop;
        info.TimeStep = step;
    }
    return info;
}

int32_t DefaultSliceCount(const SourceScanInfo& info)
{
    // One slice per index step up to 100, with fractions cut off: a range of 200 gives 100 slices,
    // 40.6 gives 40, and an empty range still gives 1.
    const float n = std::min(100.0f, info.StopIndex - info.StartIndex);
    return std::max(1, static_cast<int32_t>(n));
}

void EvenSlices(const SourceScanInfo& info, int32_t count, TSliceSetup& setup)
{
    setup.Count = std::clamp(count, 1, 100);
    const float w = (info.StopIndex - info.StartIndex) / static_cast<float>(setup.Count);
    for (int32_t k = 0; k < setup.Count; ++k) {
        // Computed from k rather than by adding up widths, so rounding errors do not grow. A range
        // of 0 to 200 in 4 slices gives w = 50 and windows 0-50, 50-100, 100-150 and 150-200.
        const float s = info.StartIndex + static_cast<float>(k) * w;
        setup.Slices[static_cast<size_t>(k)] = {s, s + w};
    }
}

double SliceValue(const float* values, int32_t count, float start, float stop,
                  int32_t outputFormat)
{
    const int64_t end = 100 * static_cast<int64_t>(std::max(count, 0));
    const int64_t hs = std::min(hundredths(start), end);
    // Both bounds end up inside the data with the stop never before the start, so a reversed
    // window has width 0 instead of a negative one.
    const int64_t he = std::clamp(hundredths(stop), hs, end);
    const int64_t i0 = hs / 100, i1 = he / 100;
    const long double fs = static_cast<long double>(hs % 100) / 100;
    const long double fe = static_cast<long double>(he % 100) / 100;
    const long double width = static_cast<long double>(he - hs) / 100;
    long double sum = 0;
    if (i0 == i1) {
        // The start lies at or past the end of the data, or there is no data; returning here also
        // means values is not read when count is 0.
        if (i0 >= count)
            return 0;
        // An empty window has the sum 0, but its mean would divide by 0, so the value of the point
        // itself stands in.
        if (width == 0)
            return outputFormat == 2 ? values[i0] : 0.0;
        sum = width * values[i0];
    } else {
        sum = (1 - fs) * values[i0];
        for (int64_t i = i0 + 1; i < i1; ++i)
            sum += values[i];
        // A window that reaches the end has i1 == count and fe == 0; reading values[i1] would then
        // go past the last value.
        if (i1 < count)
            sum += fe * values[i1];
    }
    return static_cast<double>(outputFormat == 2 ? sum / width : sum);
}

std::unique_ptr<TMapContainer> MakeSlices(const TMeasContainer& source,
                                          const SourceScanInfo& info, const TSliceSetup& setup)
{
    const double factor = nsToDisplayFactor(info.XUnit);
    // Only time labels need the factor, so an unknown unit stops time slicing but not the other
    // modes.
    if (info.Mode == SliceMode::Time && std::isnan(factor))
        return nullptr;
    std::vector<const TScan*> rows;
    for (int i = 0; i < source.ScanCount(); ++i) {
        const auto* row = dynamic_cast<const TScan*>(&source.GetScan(i));
        // An instrument response is no point on the map axis. Kept in, it would shift the rows
        // after it by one position.
        if (row && row->GetTypeName() != "Instrument Response Time Scan")
            rows.push_back(row);
    }
    float axisStart = 0, axisStop = 0, axisStep = 0;
    std::string axisTitle, axisUnit;
    // For a source that is not a map the axis stays at zeros with empty titles, and the rows are
    // then numbered from 0 in steps of 1.
    if (const auto* map = dynamic_cast<const TMapContainer*>(&source)) {
        map->GetMapAxis(axisStart, axisStop, axisStep);
        axisTitle = map->GetMapAxisTitle();
        axisUnit = map->GetMapAxisUnit();
    }
    const int32_t count = std::clamp(setup.Count, 1, 100);
    const bool wavelength = info.Mode == SliceMode::Wavelength;
    const float from = wavelength ? info.WlFrom : info.TimeFrom;
    const float to = wavelength ? info.WlTo : info.TimeTo;
    const float step = (to - from) / static_cast<float>(count);

    auto result = std::make_unique<TMapContainer>("Sliced " + source.GetDescription(), 1300, "");
    // Each slice sits on the axis at the start of its share: 0 to 50 in 5 slices gives step 10 and
    // an axis from 0 to 40.
    result->SetMapAxis(from, from + static_cast<float>(count - 1) * step, step);
    result->SetMapAxisTitles(info.XTitle, info.XUnit);
    std::string rowType = "Time Scan";
    // Slicing spectra at fixed wavelengths leaves scans along the other axis, labelled as time
    // scans; slicing in time or channel leaves spectra, whose kind is read from the source's map
    // axis title.
    if (wavelength) {
        result->SetTypeName("Time Scan");
    } else if (axisTitle.find("Ex") != std::string::npos) {
        result->SetTypeName("Time Excitation Map");
        rowType = "Excitation Scan";
    } else {
        result->SetTypeName("Time Emission Map");
        rowType = "Emission Scan";
    }

    // Points on the source's map axis, as many as there are rows at most.
    const float rowStep = axisStep != 0 ? axisStep : 1;
    int32_t points = static_cast<int32_t>(rows.size());
    if (axisStep != 0) {
        // One more than the number of steps, rounded against float error: 400 to 420 in steps of 5
        // gives 5 points. With only 4 rows the clamp leaves 4, so rows is never indexed past its
        // end.
        const double onAxis = std::nearbyint((static_cast<double>(axisStop) - axisStart) / axisStep + 1);
        points = static_cast<int32_t>(std::clamp<double>(onAxis, 0, points));
    }
    for (int32_t k = 0; k < count; ++k) {
        const SliceWindow w = setup.Slices[static_cast<size_t>(k)];
        std::unique_ptr<TScan> scan;
        if (wavelength)
            scan = std::make_unique<TTimeScan>("", 5000, rowType);
        else
            scan = std::make_unique<TExEmSpectralScan>("", 200, rowType);
        scan->SetRange(axisStart, axisStart + rowStep * static_cast<float>(std::max(points - 1, 0)),
                       rowStep);
        scan->SetAxisTitles(axisTitle, axisUnit, "counts");
        auto& data = scan->Data();
        data.resize(static_cast<size_t>(scan->GetPointCount()));
        // Bounded by the scan's own point count as well, because data was sized by that and not by
        // points.
        for (int32_t r = 0; r < std::min(points, scan->GetPointCount()); ++r) {
            const TScan& row = *rows[static_cast<size_t>(r)];
            // The smaller of the stated and the stored number of values, so SliceValue cannot read
            // beyond the row's data.
            const int32_t n = std::min<int32_t>(row.GetPointCount(),
                                                static_cast<int32_t>(row.Data().size()));
            data[static_cast<size_t>(r)] = static_cast<float>(
                SliceValue(row.Data().data(), n, w.Start, w.Stop, setup.OutputFormat));
        }
        char text[128];
        // Labels give the window's start, turned from index to axis value. With start 0, step 0.5,
        // window start 200 and unit "us" the time is 100 * 0.001, shown as "Time = 0.100 us".
        if (info.Mode == SliceMode::Time)
            std::snprintf(text, sizeof text, "Time = %.3f %s",
                          (info.TimeStart + static_cast<double>(w.Start) * info.TimeStep) * factor,
                          info.XUnit.c_str());
        else if (info.Mode == SliceMode::Channel)
            std::snprintf(text, sizeof text, "Channel = %.2f", static_cast<double>(w.Start));
        else
            std::snprintf(text, sizeof text, "Wavelength = %.2f nm",
                          info.WlStart + static_cast<double>(w.Start) * info.WlStep);
        scan->SetDescription(text);
        scan->UpdateYRange();
        result->AddScan(std::move(scan));
    }
    // Done after the last AddScan, so that the range takes in all slices.
    result->UpdateXRange();
    result->Saved = false;
    return result;
}

} // namespace vexa
