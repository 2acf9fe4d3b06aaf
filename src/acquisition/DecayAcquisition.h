#pragma once
// Decay acquisition through the TCSPC card: one decay by histogram polling
// (Acquire), two decays from the card's two memory pages at once
// (RunMcaAcquisition), the per-block sum into the live plot
// (AddCardCounts) and the lamp stamp of a decay (SetLampProperties).
//
// These are the time scan's acquisition operations. They live here, above
// the model, because they drive the card, the devices and the plot window,
// which the model never includes; they reach the card through CardPort, the
// plot through DecayPlot and the status window through StatusWindow.
//
// The caller configures the card (acquisition mode, geometry, parameter
// set), prepares the scan's time axis, adds the scan to a container whose
// plot window holds a trace for it, begins the measurement on the main
// window and ends it after the run. Everything runs on the GUI thread; the
// loops pump window messages and poll the main window's abort state, asking
// "Stop measurement ?" when it is set.
//
// Result codes: 0 done, 3 stopped by the operator or a card transfer error,
// 9 aborted before the card started, 10 no card, a scan without a usable
// data array, or a lamp that could not be switched on. A card that fails to
// start or stop raises EDLLException out of the run, after the plot has
// left live mode.

#include "acquisition/StatusWindow.h"

#include <cstdint>
#include <vector>

class TBaseLamp;
class TTimeScan;

namespace vexa {

class CardPort;
class DecayPlot;

inline constexpr int AcquisitionDone = 0;
inline constexpr int AcquisitionStopped = 3;
inline constexpr int AcquisitionAbortedBeforeStart = 9;
inline constexpr int AcquisitionHardwareError = 10;

// One decay into `scan`, drawn live into `window` (may be null), the plot
// window of the scan's container, as the trace of the scan (TraceOf: its
// place in the container). With keepCounts the counts already in the scan stay and the run's
// counts are added; otherwise they are cleared first. With the microsecond
// lamp and a card library that counts lamp sweeps, the sweeps are read;
// otherwise the histogram is polled until the card stops (its own stop
// condition or StopAcquisition) or the operator confirms a stop. At the
// end the scan holds its earlier counts plus the last histogram read, also
// after a transfer error, and its acquisition time is the card's elapsed
// seconds.
int Acquire(TTimeScan& scan, CardPort* card, DecayPlot* window, TBaseLamp* lamp, bool keepCounts);

// Two decays at once: card page 0 into scan A, page 1 into scan B (either
// may be null), each drawn into its window as its own trace, as Acquire
// does (the windows may be one window). The histograms are read once
// more after the card stopped, also after an operator stop, so that each
// scan ends with its earlier counts plus everything the run counted. A scan
// that received no block keeps its earlier counts (or zeros without
// keepCounts). An exception still clears the windows' live mode and passes
// on.
int RunMcaAcquisition(CardPort* card, DecayPlot* windowA, DecayPlot* windowB, TTimeScan* scanA,
                      TTimeScan* scanB, TBaseLamp* lamp, bool keepCounts);

// work[i] := page[i] + the scan's data[i] for every point, then the whole
// work array to the scan's trace in the plot: AddLifetimeLine for the
// first block, else ReplaceLifetimeLine (nothing drawn for a scan in no
// container). Both arrays hold the scan's point count.
int AddCardCounts(const TTimeScan& scan, std::vector<float>& work, const std::vector<uint32_t>& page,
                  bool firstBlock, DecayPlot* window);

// Stamps the scan with the lamp: its name, its kind (1 nanosecond, 2
// microsecond flash lamp, else 0) and that kind's settings, inside the
// controller's busy lock "SetLampProperties". 3 when the controller stayed
// occupied (the operator was told), else 0.
int SetLampProperties(TTimeScan& scan, const TBaseLamp& lamp);

} // namespace vexa
