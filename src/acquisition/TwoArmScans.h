#pragma once
// The runs of measurement mode T, in which both emission arms measure at
// once into two scans (scan 1 on emission arm 1, scan 2 on arm 2), and the
// containers that hold such pairs. The passes follow scan 1's repeat count
// and both scans have its point count. Results as RunSpectralScan
// (SpectralScanLoop.h), and a run that ends inside a pass keeps in both
// scans what it measured completely, as that one does; a library that cannot be bound raises its
// exception before anything moves. GUI thread.

#include "core/TMeasContainer.h"

class TExEmSpectralScan;
class TPlot2dSpectralDlg;
class TSynSpectralScan;

// The acquisition containers of mode T (code 1000, stored as plain
// spectral containers).
class TExEmTSpectralScan : public TMeasContainer {
public:
    using TMeasContainer::TMeasContainer;
};

class TSynTSpectralScan : public TMeasContainer {
public:
    using TMeasContainer::TMeasContainer;
};

namespace vexa {

class SwitchableLamp;

// Emission: the excitation monochromator at scan 1's fixed wavelength, each
// emission monochromator stepping over its own scan's range (scan 2's may
// be shifted). Excitation: the emission monochromators at their scans'
// fixed wavelengths, the excitation monochromator stepping over scan 1's
// range. singlePass as RunSpectralScan's; traces 1 and 2 of windows 1 and
// 2 (which may be one window).
int RunEmissionTScan(TMeasContainer& container, TPlot2dSpectralDlg* plot1, int trace1,
                     TExEmSpectralScan& scan1, TPlot2dSpectralDlg* plot2, int trace2,
                     TExEmSpectralScan& scan2, int singlePass, int samplePosition,
                     SwitchableLamp& lamp);
int RunExcitationTScan(TMeasContainer& container, TPlot2dSpectralDlg* plot1, int trace1,
                       TExEmSpectralScan& scan1, TPlot2dSpectralDlg* plot2, int trace2,
                       TExEmSpectralScan& scan2, int singlePass, int samplePosition,
                       SwitchableLamp& lamp);

// Synchronous: the excitation monochromator steps over scan 1's range and
// each emission monochromator follows at its own scan's offset; all passes
// of scan 1's repeat count, from empty data; the shutter closes while the
// monochromators return.
int RunSynchronousTScan(TMeasContainer& container, TPlot2dSpectralDlg* plot1, int trace1,
                        TSynSpectralScan& scan1, TPlot2dSpectralDlg* plot2, int trace2,
                        TSynSpectralScan& scan2, int samplePosition, SwitchableLamp& lamp);

} // namespace vexa
