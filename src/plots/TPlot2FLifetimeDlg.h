#pragma once
// TPlot2FLifetimeDlg: the lifetime window the containers create. It adds
// the decay-and-residuals view (view mode 2), the first view of a container
// that holds a fit set: the decay and its fit above, the weighted residuals
// (or their autocorrelation) in a panel below. In the other views it is a
// TPlot2dLifetimeDlg.

#include "plots/Plot2FEngine.h"
#include "plots/TPlot2dLifetimeDlg.h"

class TPlot2FLifetimeDlg : public TPlot2dLifetimeDlg {
    Q_OBJECT
public:
    TPlot2FLifetimeDlg(vexa::MainWindowPort& main, TMeasContainer& container,
                       bool live, const std::string& caption);

    // The lifetime traces; residual and autocorrelation scans become panel
    // traces; in view 2 the panel range follows the full x range.
    void SetTraceData(const std::vector<std::vector<float>>& arrays) override;
    void ShowPlotMenus(bool show) override;
    void CalcResidualRange(float xMax, float xMin) { panelEngine().CalcResidualRange(xMax, xMin); }
    vexa::Plot2FEngine& panelEngine() const
    {
        return static_cast<vexa::Plot2FEngine&>(lifetimeEngine());
    }
};
