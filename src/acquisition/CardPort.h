#pragma once
// What the measurements ask of the TCSPC card. Each call either does what
// it says or raises EDLLException (hardware/TDynamicDLL.h) naming the card
// library, the function, the card's result code and its meaning; callers
// never see a result code. LifetimeCardPort implements it over the card
// library's binding; tests put a small fake behind it. GUI thread only.

#include "cardlib/LifetimeRecords.h"

#include <cstdint>

namespace vexa {

class CardPort {
public:
    virtual ~CardPort() = default;

    // 0 histogram, 1 histogram with the microsecond lamp, 2 time-tagged.
    virtual void SetAcquisitionMode(int32_t mode) = 0;
    // The card's histogram pages for the arms measured: 0 and 1 one page,
    // 2 (both emission arms) two pages.
    virtual void SetGeometry(int32_t geometry) = 0;
    // Loads, applies and shows parameter set `index` (0 .. 2).
    virtual void SelectParamSet(int32_t index) = 0;
    // Channel count, ns per channel, stop condition, ... as set up now.
    virtual TLifetimeSetupParams SetupParams() = 0;

    virtual void Start() = 0;
    virtual void Stop() = 0;
    // True while the card runs or is paused.
    virtual bool Acquiring() = 0;
    // The histogram of each page since Start into pages[i] (an array of
    // LIFETIME_PAGE_POINTERS buffers of the setup's channel count; pages the
    // card does not use, and null entries, are left alone).
    virtual void ReadHistograms(uint32_t** pages) = 0;
    virtual TLifetimeAcqStatus AcqStatus() = 0;

    // Counting of microsecond-lamp sweeps, offered by some card libraries
    // only: whether this card counts them, re-arming it for the next sweep,
    // and whether a sweep has ended since.
    virtual bool CountsSweeps() const = 0;
    virtual void LoadSweepOffset() = 0;
    virtual bool SweepEnded() = 0;
};

} // namespace vexa
