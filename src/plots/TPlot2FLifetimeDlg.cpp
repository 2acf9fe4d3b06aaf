/*
 * Adds residual panel data to the lifetime window. The base class builds the traces first;
 * fit-residual scans are then marked on the resulting traces, and their y titles go to the panel
 * engine.
 */
#include "plots/TPlot2FLifetimeDlg.h"

#include "core/TMeasContainer.h"
#include "core/TScan.h"

TPlot2FLifetimeDlg::TPlot2FLifetimeDlg(vexa::MainWindowPort& main, TMeasContainer& container,
                                       bool live, const std::string& caption)
    : TPlot2dLifetimeDlg(main, container, live, caption, std::make_unique<vexa::Plot2FEngine>())
{
}

void TPlot2FLifetimeDlg::SetTraceData(const std::vector<std::vector<float>>& arrays)
{
    TPlot2dLifetimeDlg::SetTraceData(arrays);
    vexa::Plot2FEngine& e = panelEngine();
    const TMeasContainer& c = container();
    // One empty title per trace clears those of an earlier load and keeps the indexing below in
    // range.
    e.residualTitles.assign(size_t(TraceCount()), std::string());
    for (int i = 0; i < c.ScanCount() && i < TraceCount(); ++i) {
        const TMeasurement& scan = c.GetScan(i);
        if (scan.Family() != vexa::ScanFamily::FitResiduals)
            continue;
        GetTrace(i)->IsResidual = 1;
        e.residualTitles[size_t(i)] = scan.GetYTitle();
    }
    if (e.viewMode == vexa::View2F)
        e.CalcResidualRange(e.fullXMax(), e.fullXMin());
}

void TPlot2FLifetimeDlg::ShowPlotMenus(bool show)
{
    TPlot2dLifetimeDlg::ShowPlotMenus(show);
    EnableAs2FItems();
}
