#pragma once
// One trace of a plot window: a copy of a scan's y values with the x grid
// they lie on. Traces are made and freed only by their window; drawing reads
// traces, never scans.

#include <cstdint>
#include <string>
#include <vector>

struct TPlotData {
    int32_t Index = 0;       // the trace's number; colour entry 3 + Index mod 15
    uint32_t Colour = 0;     // 0x00BBGGRR
    std::vector<float> Data; // the y values; Data.size() is the room, Count the points in use
    float XEnd = 0;          // XStart + Step * (Count - 1)
    float XStart = 0;
    float YMax = -3.4e38f;   // largest value added live
    float YMin = 3.4e38f;    // smallest value added live
    int32_t Count = 0;       // points in use (never more than Data.size())
    float Step = 0;
    std::string Label;       // the scan's description (Latin-1)
    uint8_t LineStyle = 0;   // 0..7
    uint8_t Visible = 0;     // 0: not drawn, not annotated, not used for ranges
    uint8_t IsResidual = 0;  // drawn only in the lower panel of the residuals view
    uint8_t RedrawPending = 0;
    uint8_t FilledLive = 0;  // a run has added points to it one at a time
    uint8_t ShowPeakMarks = 0;
    // Empty, or one entry per point: 0 none, 1 peak, 2 trough; entry i
    // marks point i - 1 (entry 0 is always 0).
    std::vector<int32_t> PeakMarks;

    // Points that may be read: Count, limited to the array's size.
    int32_t points() const
    {
        const auto room = static_cast<int32_t>(Data.size());
        return Count < 0 ? 0 : (Count < room ? Count : room);
    }
};
