#pragma once
// TPlot2dSpectralDlg: the plot window of the spectral containers (codes
// 1000 to 1400). Its Data menu opens the spectral processing dialogs (the
// typed table of PlotActions.h), "Pea&ks" shows the marks of the peak
// search, and the steady-state scans draw their points into it with the
// live operations below, also for repeated scans in which each pass adds
// to the previous ones.
//
// Live operations never write past a trace's array: a trace grows as
// points arrive, up to 16384 points. GUI thread only.

#include "plots/TPlot2DDlg.h"

class TPlot2dSpectralDlg : public TPlot2DDlg {
    Q_OBJECT
public:
    static constexpr int kMaxPoints = vexa::Plot2DEngine::kMaxLivePoints;

    TPlot2dSpectralDlg(vexa::MainWindowPort& main, TMeasContainer& container,
                       bool live, const std::string& caption);

    void LoadTraces() override;
    void ShowPlotMenus(bool show) override;
    void SyncToolbar() override;
    void SetupSpectralMenus();
    // The anisotropy items by the polarised scans the container holds, and
    // Append while it holds fewer than two scans.
    void UpdateDataMenu() override;

    // ---- peak marks
    void PopUpPeaksClick();
    void PeaksCommand() override { PopUpPeaksClick(); }
    // Runs the peak search (the "TPeakContaints.FindPeaks" plot action,
    // which ends with UpdatePeakMarks on this window).
    void PeakSItemClick();
    // Each trace takes its scan's peak marks while Peaks is checked.
    void UpdatePeakMarks();
    void RedoPeakSearch();
    bool peaksFound() const { return peaksFound_; }
    void AddCorrClick();
    void UpdateCorrClick();

    // ---- live plotting (trace n set up before with InitTrace or AddTrace)
    void AddSpectralPoint(int n, float value);
    // Replaces the value at the 1-based position p of trace n.
    void ReplaceXYPoint(int n, int p, float value);
    // Leaves live mode and closes without the save question.
    void CloseWithoutQuery();

private:
    void buildDataMenu();
    QPen livePen(const TPlotData& t, const QColor& colour) const;

    bool peaksFound_ = false;
};

void AddSpectralPoint(TPlot2dSpectralDlg* window, int n, float value);
void ReplaceXYPoint(TPlot2dSpectralDlg* window, int n, int position, float value);
