#pragma once
// The plot windows the measurement model creates for its containers, and
// the default axis titles it takes from the stored plot options. Install
// both at program start (vexa::installPlotWindowFactory,
// vexa::installPlotAxisDefaults).

#include "core/PlotAxisDefaults.h"
#include "core/PlotWindow.h"
#include "plots/TPlot2dOptions.h"

namespace vexa {

class MainWindowPort;

class Plot2DWindowFactory : public PlotWindowFactory {
public:
    // The windows live in this main window, which outlives the factory's
    // windows.
    explicit Plot2DWindowFactory(MainWindowPort& main) : main_(main) {}

    // TPlot2dSpectralDlg for spectral containers, TPlot2FLifetimeDlg for
    // the others, put on the main window's MDI area.
    PlotWindow* CreatePlotWindow(PlotWindowKind kind, TMeasContainer& container,
                                 const std::string& caption, bool live) override;

private:
    MainWindowPort& main_;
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
