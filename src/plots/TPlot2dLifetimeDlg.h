#pragma once
// TPlot2dLifetimeDlg: the plot window of the time-domain containers. Decays
// are shown against time (x values in ns, labelled with an engineering
// prefix) or against channel number; its Data menu opens the decay
// processing and fitting dialogs (the typed tables of PlotActions.h); the
// acquisition draws decays and kinetic traces into it while they are
// measured with the live operations below.
//
// Live operations never write past a trace's array: a trace grows as points
// arrive, up to 16384 points, and a replaced block covers at most the
// trace's points. GUI thread only; AddLifetimePoint (first data) and
// AddLifetimeLine let pending events run. The acquisition reaches these
// operations through vexa::DecayPlot.

#include "core/DecayPlot.h"
#include "plots/LifetimePlotEngine.h"
#include "plots/TPlot2DDlg.h"

#include <vector>

class TPlot2dLifetimeDlg : public TPlot2DDlg, public vexa::DecayPlot {
    Q_OBJECT
public:
    // Most points a trace holds.
    static constexpr int kMaxPoints = vexa::Plot2DEngine::kMaxLivePoints;

    TPlot2dLifetimeDlg(vexa::MainWindowPort& main, TMeasContainer& container,
                       bool live, const std::string& caption);

    void LoadTraces() override;
    void SetupAxes() override;
    void UpdateMenus() override;
    void SyncToolbar() override;
    // Traces from the arrays (one per scan): in channels on a channel axis
    // (start round(x min / step), step 1), else in x units.
    virtual void SetTraceData(const std::vector<std::vector<float>>& arrays);
    void RefreshMenus() override { UpdateMenus(); }
    void UpdateDataMenu() override;

    // The axis's time divisor (1 until labels are formed) and exponent.
    float timeDivisor() const { return lifetimeEngine().timeDivisor; }
    int timeExponent() const { return lifetimeEngine().timeExponent; }

    // ---- live plotting (trace n set up before with InitTrace or AddTrace)
    void AddLifetimePoint(int n, float value);
    // Fills trace n with the first min(count, 16384) values.
    void AddLifetimeLine(int n, const float* values, int count) override;
    // Overwrites the first min(count, point count) values of trace n and
    // redraws the points that changed; nothing before the first data.
    void ReplaceLifetimeLine(int n, const float* values, int count) override;

    // ---- the rest of vexa::DecayPlot: the plot window's own operations
    int TraceCount() const override { return TPlot2DDlg::TraceCount(); }
    int TracePoints(int index) const override;
    void DeleteLastTrace() override { TPlot2DDlg::DeleteLastTrace(); }
    void ClearLiveMode() override { TPlot2DDlg::ClearLiveMode(); }
    void DropFromRun() override;
    void BringToFront() override { raise(); }
    // The whole plot is drawn again from the traces: the caller changed
    // what they hold.
    void Invalidate() override { InvalidateView(); }
    int XScaleOption() const override { return TPlot2DDlg::XScaleOption(); }
    void SetXStep(float step) override { TPlot2DDlg::SetXStep(step); }
    void SetXRange(float max, float min) override { TPlot2DDlg::SetXRange(max, min); }
    void SetXRangeFromChannels(int first, int last) override
    {
        TPlot2DDlg::SetXRangeFromChannels(first, last);
    }
    void ResetXRange() override { TPlot2DDlg::ResetXRange(); }

protected:
    TPlot2dLifetimeDlg(vexa::MainWindowPort& main, TMeasContainer& container,
                       bool live, const std::string& caption,
                       std::unique_ptr<vexa::LifetimePlotEngine> engine);
    vexa::LifetimePlotEngine& lifetimeEngine() const
    {
        return static_cast<vexa::LifetimePlotEngine&>(const_cast<vexa::Plot2DEngine&>(engine()));
    }
    QString measurementFilter() const override;

private:
    void buildDataMenu();
};

// The live operations as the acquisition calls them (nothing for a null
// window). The line operations return 0.
void AddLifetimePoint(TPlot2dLifetimeDlg* window, int n, float value);
int AddLifetimeLine(TPlot2dLifetimeDlg* window, int n, const float* values, int count);
int ReplaceLifetimeLine(TPlot2dLifetimeDlg* window, int n, const float* values, int count);

// Places a form in one half of the main window's client area (as the main
// window's port gives it, MainWindowPort::ClientArea): 1 top, 2 bottom,
// 3 left, 4 right; any other position leaves it where it is. A window in
// an MDI frame is placed by its frame (a maximised one stays as it is).
void PlaceChildWindow(QWidget* form, int position, const QRect& clientArea);
