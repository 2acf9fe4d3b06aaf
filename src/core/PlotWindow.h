#pragma once
// What the model needs of a container's plot window (TPlot2DDlg and its
// spectral and lifetime descendants implement it), and the factory through
// which a container creates its window. Both live above the model; the
// model never includes a widget.
//
// Ownership: a plot window owns its container from the moment the factory
// returns it and frees the container when the window is destroyed. The
// container keeps a plain pointer to its window.

#include <string>

class TMeasContainer;

namespace vexa {

class PlotWindow {
public:
    virtual ~PlotWindow() = default;

    // caption := prefix + " : " + the container's type name.
    virtual void SetCaption(const std::string& prefix) = 0;
    // Prepares trace `index` for `count` points that a live measurement will
    // fill (start and step in x units).
    virtual void InitTrace(int index, const std::string& label, int count, float step,
                           float start) = 0;
    virtual void SetTraceLabel(int index, const std::string& label) = 0;
    // Appends / inserts a trace holding a copy of `count` values.
    virtual void AddTrace(int index, const float* values, const std::string& label, int count,
                          float step, float start) = 0;
    virtual void InsertTrace(int position, const float* values, const std::string& label,
                             int count, float step, float start) = 0;
    // Rebuilds the traces from the container's scans.
    virtual void LoadTraces() = 0;
    // Clears the traces and loads them again: after scans left the
    // container. A window whose LoadTraces starts afresh needs no more.
    virtual void ReloadTraces() { LoadTraces(); }
    // Axes from the container's titles and ranges.
    virtual void SetupAxes() = 0;
    // Puts the window into live mode (a measurement writes into its traces).
    virtual void SetLiveMode() = 0;
    virtual void EraseAnnotation() = 0;
    virtual void DrawAnnotation() = 0;
    virtual void Redraw() = 0;
    // Repeated live spectral scans: after pass `pass` of `passes`, each trace
    // is prepared, then the pass is ended.
    virtual void PrepareScanPass(int traceIndex, int pass, int passes) = 0;
    virtual void EndScanPass(int pass, int passes) = 0;
    // The operator's close was accepted: the window is going and will be
    // freed, with its container, at a later turn of the event loop. Nothing
    // may be measured into it from then on.
    virtual bool Closed() const = 0;
};

enum class PlotWindowKind {
    Spectral, // TPlot2dSpectralDlg
    Lifetime, // TPlot2FLifetimeDlg
};

class PlotWindowFactory {
public:
    virtual ~PlotWindowFactory() = default;
    // Creates and shows a window of the given kind for the container, with
    // `caption` as caption prefix and the live flag as given. On return the
    // window owns the container; on an exception it does not.
    virtual PlotWindow* CreatePlotWindow(PlotWindowKind kind, TMeasContainer& container,
                                         const std::string& caption, bool live) = 0;
};

// The installed factory (the caller keeps ownership); nullptr uninstalls.
void installPlotWindowFactory(PlotWindowFactory* factory);
// The installed factory; raises vexa::Exception when none is installed.
PlotWindowFactory& plotWindowFactory();

} // namespace vexa
