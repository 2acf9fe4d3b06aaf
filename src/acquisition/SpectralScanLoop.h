#pragma once
// The point loops of the steady-state spectra on one arm: RunSpectralScan
// for an emission or excitation scan (one arm scans, another stands at the
// fixed wavelength; sample position, reference detector, corrections) and
// MeasureScan for a plain spectral scan of one arm (the correction scans).
//
// At each point the scanning monochromator moves, the detector is read for
// the dwell, the value is corrected, added to the scan's data (so that the
// passes sum) and drawn live. Results: 0 done, 3 stopped during the passes
// (the operator's "Stop measurement ?" answered Yes, or an exception; No
// measures the failed point again, so that no error value is stored), 9 the
// Abort Scan button was down when positioning ended, 10 a positioning step
// failed (or an exception while positioning). A run that ends inside a
// pass (3, or a declined zero point) keeps what it measured completely
// (MeasuredPasses): the passes completed over the whole range, or the points
// of the first pass up to the last one measured; its window shows that.
//
// Devices and the main window are reached through the installed
// RunInstrument and RunWindow (core/ScanRun.h). A library that cannot be
// bound raises the binding's exception before anything moves. GUI thread.

class TBaseLamp;
class TExEmSpectralScan;
class TMeasContainer;
class TPlot2dSpectralDlg;
class TSpectralScan;
class TSynSpectralScan;

namespace vexa {

class SwitchableLamp;

// scanArm / fixedArm: an emission scan passes 1 or 2 and 0, an excitation
// scan 0 and 1 or 2. singlePass 0 runs passes 1 to the scan's repeat count
// with the repeat counter shown; p > 0 runs pass p only, adding to the data
// the scan already holds, without end-of-pass calls. position: sample
// position 0 to 2. The scan is in its container, whose window is `plot`
// (drawn into as trace `trace`). Does not begin or end the measurement.
int RunSpectralScan(TExEmSpectralScan& scan, TPlot2dSpectralDlg* plot, int trace, int singlePass,
                    int scanArm, int fixedArm, int samplePosition, SwitchableLamp& lamp);

// A synchronous scan on emission arm 1 or 2: the excitation monochromator
// steps over the scan's range and the arm's monochromator follows at the
// scan's offset. Always all passes, from empty data (earlier data of the
// scan is dropped); the excitation correction is taken at each excitation
// wavelength, the emission correction at each emission wavelength.
int RunSynchronousScan(TSynSpectralScan& scan, TPlot2dSpectralDlg* plot, int trace, int arm,
                       int samplePosition, SwitchableLamp& lamp);
// The scan's offset correction array: emission arm `arm`'s correction file
// (A or B by the offset detector) normalised at each point's emission
// wavelength (x + offset); zeros without a file.
void FillOffsetCorrection(TSynSpectralScan& scan, int arm);

// The scan is held by `container`, which has no plot window yet: the run
// opens it (live, captioned with the container's description followed by
// windowNumber), binds, begins the measurement, positions the arm's
// monochromator, polariser and slit (and opens the light path for arm 0
// only), runs every pass and ends the measurement. For arm 0 each reading
// is divided by the reference-detector correction when that file is named.
// The window owns the container from the start: after a library exception
// the window is closed again (container and all) before it passes on.
int MeasureScan(TSpectralScan& scan, TMeasContainer& container, int windowNumber, int arm,
                SwitchableLamp& lamp);

} // namespace vexa
