#pragma once
// What a decay measurement asks of the lifetime plot window it draws into,
// beside the model's PlotWindow: the live decay lines, the traces it holds,
// its x axis and its menus. The lifetime plot window implements both
// interfaces; a measurement finds this one on its container's window with
// decayPlotOf. GUI thread only.

#include "core/PlotWindow.h"

class TSingleMeas;

namespace vexa {

class DecayPlot {
public:
    virtual ~DecayPlot() = default;

    virtual int TraceCount() const = 0;
    // Points trace `index` holds now; 0 for a trace without data or none.
    virtual int TracePoints(int index) const = 0;
    // Live decay of trace `index` (prepared with InitTrace or AddTrace): the
    // first block fills the trace with `count` values, the later ones
    // overwrite them. At most 16384 points are shown.
    virtual void AddLifetimeLine(int index, const float* values, int count) = 0;
    virtual void ReplaceLifetimeLine(int index, const float* values, int count) = 0;
    // Frees the last trace (nothing when there is none) and draws the plot
    // again without it.
    virtual void DeleteLastTrace() = 0;
    // The run has ended: the plot is drawn as a finished one again.
    virtual void ClearLiveMode() = 0;
    // The run made the window for decays that came to hold nothing and
    // takes it away: it closes without a save question (its recovery copy
    // with it), although the run still holds it.
    virtual void DropFromRun() = 0;
    virtual void BringToFront() = 0;
    // The whole plot is drawn again, from the traces, when the window next
    // paints.
    virtual void Invalidate() = 0;
    // Menus after the run (live state), and the Data menu after the
    // container changed.
    virtual void RefreshMenus() = 0;
    virtual void UpdateDataMenu() = 0;

    // x axis: 1 when the container's plot kind shows channels, else 0.
    virtual int XScaleOption() const = 0;
    virtual void SetXStep(float step) = 0;
    virtual void SetXRange(float max, float min) = 0;
    virtual void SetXRangeFromChannels(int first, int last) = 0;
    // Back to the x range of the data.
    virtual void ResetXRange() = 0;
};

// The trace that shows a scan in its container's window. A window holds one
// trace per scan of its container, in the container's order, so this is the
// scan's place in its container now, whatever was inserted or taken out
// since the scan was added; -1 when the scan is in no container. A run
// draws into the trace of the scan it fills found this way, never from a
// count of its own.
int TraceOf(const TSingleMeas& scan);

// The decay side of a container's plot window; nullptr for none or for a
// window that shows no decays.
inline DecayPlot* decayPlotOf(PlotWindow* window)
{
    return dynamic_cast<DecayPlot*>(window);
}

} // namespace vexa
