#pragma once
// The plot windows the measurement model creates for its containers, and
// the default axis titles it takes from the stored plot options. Install
// both at program start (vexa::installPlotWindowFactory,
// vexa::installPlotAxisDefaults).

#include "core/PlotAxisDefaults.h"
#include "core/PlotWindow.h"
#include "plots/TPlot2dOptions.h"

namespace vexa {

class Plot2DWindowFactory : public PlotWindowFactory {
public:
    // TPlot2dSpectralDlg for spectral containers, TPlot2FLifetimeDlg for
    // the others. The window is shown through the showWindow hook
    // (top-level without it).
    PlotWindow* CreatePlotWindow(PlotWindowKind kind, TMeasContainer& container,
                                 const std::string& caption, bool live) override;
};

// Axis titles of each plot kind from the stored options, read once and
// again after the defaults were saved.
class PlotOptionsAxisDefaults : public PlotAxisDefaults {
public:
    AxisTitles axisTitles(int plotKind) override;

private:
    TPlot2dOptions options_;
    int generation_ = -1;
};

} // namespace vexa
