#pragma once
// The temperature map: one spectral scan (the base scan: emission,
// excitation or synchronous, set up from sample position 1 of its own
// dialog) at each cryostat temperature from start by step, each a row of a
// temperature map container (TTempMapContainer, code 1400) whose axis is
// the temperature in K. Before each row the cryostat is set to the row's
// temperature and awaited (the heater switched to automatic before the
// first); the waits have no time-out, the operator's abort ends them.
//
// A failed heater command or first wait, or a stop, ends the map and
// closes its windows without the save question (result 4); a later failed
// wait or a row that could not start asks "Stop measurement ?" (No: the row
// is measured without further waiting, or measured again). Mode T of the
// base scan measures both emission arms at once into two maps. GUI thread.

#include <cstdint>

class TCryostat;

namespace vexa {

struct TempMapSettings {
    float startK = 0, stopK = 0, stepK = 1;
    float accuracyBandK = 0.1f;
    int32_t stabilisationS = 1;
    bool autoPid = true;
    int32_t scanType = 0; // 1 emission, 2 excitation, 3 synchronous, 0 none
};

// Measures the map; 0 done, 4 stopped, 3 for a scan type or a base scan
// mode it cannot measure (nothing done). The counter names the maps and
// advances by the number of maps kept (1, or 2 in mode T). Begins and ends
// the measurement; a library exception closes the windows, ends the
// cryostat's wait and the measurement before it passes on.
int RunTempMap(const TempMapSettings& settings, TCryostat& cryostat, int& counter);

} // namespace vexa
