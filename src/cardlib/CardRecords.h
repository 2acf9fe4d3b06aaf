#pragma once
// The settings records that the parameter sets, options and time ranges
// push into the card object.

#include <cstdint>
#include <string>

// One CFD channel (start or stop).
struct TCFDRecord {
    float threshold = -12.0f;      // mV
    float thresholdOffset = 0.0f;  // mV, from the card's FRAM
    float zeroCross = 0.0f;        // mV
    int32_t dividerIndex = 0;      // 0..3 for 1, 2, 4, 8
};

// A time range as applied to the card.
struct TTimeRangeRecord {
    std::string name;
    double tacCalibration = 0.0;   // ns per channel at 1024 channels
    int32_t tacIndex = 0;          // TAC setting, 0 "2.5ns" .. 13 "50µs"
    int32_t tacDAC = 2048;         // 0..4095
    int32_t tacOffsetVar = 0;
    int32_t tacOffsetFixed = 100;
    int32_t delayIndex = 0;        // 0..11
};

// Stop-condition indices.
enum : int32_t { StopPeakCounts = 0, StopTime = 1, StopManual = 2, StopExternal = 3 };

// The stop condition of a parameter set.
struct TStopRecord {
    float stopValue = 0.0f;        // counts (Peak Counts) or seconds (Time)
    std::string stopTexts[4];      // one stop text per condition
    int32_t conditionIndex = StopTime;
    int32_t stopChan = 0;
    int32_t stopPage = 0;
    uint8_t stopAtChan = 0;
    uint8_t stopOnPage = 0;
};

// Histogram pages in card memory, set by the library from the geometry.
struct THistogramPages {
    int32_t count = 0;             // 0..256
    uint32_t addresses[256] = {};  // card-memory word address of each page
};
