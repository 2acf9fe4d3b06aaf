#pragma once
// The runs of the temperature scans: the signal at fixed excitation and
// emission wavelengths while the sample temperature steps from the scan's
// start to its stop. At each point the temperature device is given the
// point's temperature, the light path is closed while the device waits for
// it, and the detector is read for the dwell with the light path open.
//
// Two temperature devices: the water bath's temperature sensor (a
// TTempDetector, °C) and the cryostat (a TCryostat, K; its target carries
// the scan's accuracy band, stabilisation period and automatic PID). The
// water bath first waits, with the light path open as positioning left it,
// until it has read at or below the first point's temperature on 11 ticks
// of the device's wait (not necessarily in a row); a point whose
// temperature has already reached the next point's is not measured.
//
// A failed step (a shutter, a wait ended by the operator or by a failed
// reading, a detector reading, the water bath's overshoot) asks "Stop
// measurement ?": Yes ends the measuring with 3, No measures the point
// again, the device first brought back to its temperature. Waits have no
// time-out: only a settled temperature, the operator's abort or a failed
// reading ends them.
//
// Results: 0 done; 3 stopped (positioning failed or aborted, the water
// bath's first wait or the cryostat's heater command failed, Yes to the
// question, or a library exception, which is shown). On 3 the scans end at
// the last temperature measured and the window keeps them, unsaved, or
// closes without the save question when no point was measured. Every run ends with the light path
// closed, the device's wait ended (the cryostat's heater off and back to
// local control) and the library bindings released. A library that cannot
// be bound raises the binding's exception before anything moves (the
// window is the caller's to close then). GUI thread.

#include "core/TFixedWaveScan.h"
#include "core/TMeasContainer.h"

class TPlot2dSpectralDlg;
class TTempDetector;

namespace vexa {
class SwitchableLamp;
}

// The container of a mode-T temperature run: the Emission 1 and Emission 2
// scans of one sample, stored as a plain spectral container (code 1000).
class TTemperatureTScan : public TMeasContainer {
public:
    using TMeasContainer::TMeasContainer;

    // Both scans are members of this container, shown in `plot` as traces
    // 0 and 1. The temperatures are the container's x start plus i times
    // its smallest step, for scan 1's point count; the cryostat's target
    // takes scan 1's parameters. Each point reads the Emission 1 detector,
    // then (when that succeeded) the Emission 2 detector, each for its own
    // scan's dwell. Results as RunTemperatureScan.
    int RunScan(TPlot2dSpectralDlg* plot, TTemperatureScan& em1, TTemperatureScan& em2,
                int samplePosition, vexa::SwitchableLamp& lamp, TTempDetector& device);
};

namespace vexa {

// One scan on its own emission arm (the scan's GetEmArm), shown in `plot`
// as trace 0. samplePosition 0 to 2. `device` is the temperature sensor
// or the cryostat (told apart by its class). The scan's data start from
// zero; each point holds the raw reading and the plot shows it divided by
// the correction factors whose flags are set (the factors are stored in
// the scan and the flags applied).
int RunTemperatureScan(TTemperatureScan& scan, TPlot2dSpectralDlg* plot, int samplePosition,
                       SwitchableLamp& lamp, TTempDetector& device);

} // namespace vexa
