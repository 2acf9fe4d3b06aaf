#pragma once
// Data slicing without its dialogs: a map container's rows cut across
// their x axis into slices, each slice giving one point per row (the row's
// values summed, or averaged, over the slice's window of point indices),
// and one new scan per slice in a new map container.
//
// Index windows: value i covers [i, i + 1) of the index axis; slice bounds
// are rounded to hundredths before their integer and fractional parts are
// taken (float32 3 x 10.23 is 30.689999 and weighs .69). A window that
// reaches past a shorter row is clipped to the row; a row that the window
// misses gives 0.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

class TMeasContainer;
class TMapContainer;

namespace vexa {

enum class SliceMode : uint8_t { Time = 0, Channel = 1, Wavelength = 2 };

struct SourceScanInfo {
    float TimeStart = 0;
    float WlStart = 0;
    float StartIndex = 0;
    float StopIndex = 0;
    float TimeFrom = 0, TimeTo = 0, TimeStep = 1;
    float WlFrom = 0, WlTo = 0, WlStep = 1;
    std::string XTitle;
    std::string XUnit;
    SliceMode Mode = SliceMode::Channel;
};

struct SliceWindow {
    float Start = 0; // point indices of the first row
    float Stop = 0;
};

struct TSliceSetup {
    int32_t Count = 0; // 1 .. 100
    std::array<SliceWindow, 101> Slices{};
    int32_t OutputFormat = 1; // 1 added, 2 average
};

// The display factor of a time unit from ns: ps 1000, ns 1, µs / us 0.001,
// ms 1e-6, s 1e-9; NaN for any other unit (no numbers are shown then).
double nsToDisplayFactor(const std::string& unit);

// The mode and ranges from the container's x title and unit and its first
// row (wavelength when the title holds "WAVE", time when it holds "TIME",
// else channels); a step of 0 counts as 1.
SourceScanInfo DetermineMode(const TMeasContainer& source);
// The slice count a new dialog offers: min(100, StopIndex - StartIndex),
// at least 1.
int32_t DefaultSliceCount(const SourceScanInfo& info);
// Count equal slices over StartIndex .. StopIndex (Count is clamped to
// 1 .. 100).
void EvenSlices(const SourceScanInfo& info, int32_t count, TSliceSetup& setup);

// The sum (OutputFormat 1) or mean (2) of a row over an index window; an
// average of width 0 is the point's own value.
double SliceValue(const float* values, int32_t count, float start, float stop,
                  int32_t outputFormat);

// The sliced map, "Sliced " + the source's description (code 1300), with
// Count rows on a map axis of Count positions (From, From + step, ...,
// step (To - From) / Count). Rows of type "Instrument Response Time Scan"
// are left out; each slice holds min(axis points, rows) points. nullptr
// when the time unit is unknown (the dialog shows no numbers then).
std::unique_ptr<TMapContainer> MakeSlices(const TMeasContainer& source,
                                          const SourceScanInfo& info, const TSliceSetup& setup);

} // namespace vexa
