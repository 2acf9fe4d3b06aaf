#pragma once
// TPlot2DDlg: the MDI child window that shows one measurement container and
// owns it. It keeps the traces (copies of the scans' data) and draws them
// with its Plot2DEngine into a back-buffer image; paint events only copy
// that image to the screen. The data cursor and the zoom band are drawn on
// the image with an inverting pen. Printing and SVG pictures run the same
// drawing routine on another painter.
//
// The measurement model reaches the window through vexa::PlotWindow; the
// main window through PlotWindowHooks. Everything runs on the GUI thread.

#include "Plot2DEngine.h"
#include "PlotWindow.h"

#include <QImage>
#include <QWidget>

#include <functional>

#include <memory>
#include <string>
#include <vector>

class QPrinter;
class TMeasContainer;

class TPlot2DDlg : public QWidget, public vexa::PlotWindow {
    Q_OBJECT
public:
    // Takes ownership of the container; caption is the caption prefix. The
    // window is not shown (the factory puts it on the MDI area).
    TPlot2DDlg(TMeasContainer& container, const std::string& caption, bool live = false);
    ~TPlot2DDlg() override;

    // Open plot windows, in creation order.
    static const std::vector<TPlot2DDlg*>& openWindows();

    // ---- the model's plot-window interface
    void SetCaption(const std::string& prefix) override;
    void InitTrace(int index, const std::string& label, int count, float step, float start) override;
    void SetTraceLabel(int index, const std::string& label) override;
    void AddTrace(int index, const float* values, const std::string& label, int count, float step,
                  float start) override;
    void InsertTrace(int position, const float* values, const std::string& label, int count,
                     float step, float start) override;
    // Traces from the container: every scan's data as stored, after the
    // container's ranges and the axes are brought up to date.
    void LoadTraces() override;
    void SetupAxes() override;
    void SetLiveMode() override;
    void EraseAnnotation() override;
    void DrawAnnotation() override;
    // Draws the whole plot into the back buffer and repaints.
    void Redraw() override;
    void PrepareScanPass(int traceIndex, int pass, int passes) override;
    void EndScanPass(int pass, int passes) override;

    // ---- traces and ranges
    TPlotData* GetTrace(int position) const { return engine_->GetTrace(position); }
    int TraceCount() const { return engine_->TraceCount(); }
    // Frees the last trace (nothing when there is none).
    void DeleteLastTrace() { engine_->DeleteLastTrace(); }
    // The visible x range, as currently zoomed.
    float visibleXMin() const { return engine_->visXMin; }
    float visibleXMax() const { return engine_->visXMax; }
    // The x-scale option of the container's plot kind (1 = channels).
    int XScaleOption() const { return engine_->kindDetails().XScale; }
    // Frees every trace and rebuilds them from the container.
    void ReloadTraces();
    void SetXRange(float max, float min) { engine_->SetXRange(max, min); }
    void SetXStep(float step) { engine_->SetXStep(step); }
    virtual void SetXAxis(const std::string& title, const std::string& unit, float max, float min);
    void SetYAxis(const std::string& title, bool logAxis, float max, float min);
    void SetYRange(float max, float min) { engine_->SetYRange(max, min); }
    virtual void ResetXRange() { engine_->ResetXRange(); }
    void SetXRangeFromChannels(int first, int last) { engine_->SetXRangeFromChannels(first, last); }
    void SetZoomed(bool on) { engine_->zoomed = on; }
    bool zoomed() const { return engine_->zoomed; }
    const std::string& GetXTitle() const { return engine_->xTitle; }
    // Linear / Logarithmic buttons: the plot kind's y scale, then the mode
    // is applied (a refused log plot stays linear) and the plot redrawn.
    void SetLogarithmic(bool on);

    // ---- window state
    void ClearLiveMode() { engine_->live = false; }
    bool live() const { return engine_->live; }
    void SuppressSavePrompt() { askToSave_ = false; }
    void AddTitleLine(const std::string& text) { engine_->AddTitleLine(text); }
    void ClearTitleLines() { engine_->ClearTitleLines(); }
    std::string GetHeaderTitle() const;
    uint8_t viewMode() const { return engine_->viewMode; }

    // ---- views
    // Builds a view other than the 2-D plots (contour 1, 3-D 3, text 4) for
    // a window; throws when the view cannot be made. The later views
    // register here; a mode without a builder is not offered.
    using ViewBuilder = std::function<void(TPlot2DDlg& window)>;
    static void RegisterViewBuilder(uint8_t mode, ViewBuilder builder);
    // True when the window can switch to the mode: 2-D always, the
    // decay-with-residuals view for a container with a fit set, the others
    // when their builder exists and the window is not live.
    bool CanShowView(uint8_t mode) const;
    // Switches the view; false (nothing changed) when the mode is not
    // offered. A builder's failure shows "Error creating 3D Plot" or
    // "Error creating Contour Plot", returns the window to the 2-D view and
    // passes the exception on.
    bool SetViewMode(uint8_t mode);

    // ---- cursor and zoom (the pop-up commands)
    void SetCursorShown(bool on);
    bool cursorShown() const { return engine_->cursorShown; }
    float cursorX() const { return engine_->cursorX; }
    void ArmZoom();
    bool zoomArmed() const { return zoomArmed_; }
    void UnZoom();
    void SetGrid(bool on);

    // "P&roperties...": the container's property dialog (see the hook).
    void PropertiesClick();

    // ---- options and output
    TPlot2dOptions& plotOptions() { return engine_->options; }
    // "&Options..." of the plot: the form on the window's copy.
    void PopUpPlotOptionsClick();
    // Takes an edited options record (the form's OK and Apply).
    void ApplyPlotOptions(const TPlot2dOptions& options);
    // Saves the container (to its file, else through Save As); true when
    // the container is saved afterwards.
    bool Save();
    bool SaveAsDialog();
    // Prints the plot with the window's print settings on the printer.
    void PrintPlot(QPrinter& printer);
    // Writes the plot as an SVG picture of width x height pixels (held to
    // 1..10000); false (with a message) when the file cannot be written.
    bool SaveMetafile(const QString& path, int width, int height);
    // The print form ("Print"), then the plot on the printer when accepted.
    void PrintWithDialog(QPrinter& printer);

    TMeasContainer& container() const { return *container_; }
    vexa::Plot2DEngine& engine() { return *engine_; }
    const QImage& backBuffer() const { return buffer_; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

    // Empty trace list and the initial view state.
    virtual void InitPlot();
    // The plot drawn into the back buffer (no repaint).
    void renderBuffer();
    // A painter on the back buffer for the cursor, band and readout.
    template <typename Fn>
    void onBuffer(Fn&& fn);
    bool FormCloseQuery();

private:
    int plotKind() const;
    void fillInfoBlock();
    void enterPlotView(uint8_t mode);

    std::unique_ptr<TMeasContainer> container_;
    std::unique_ptr<vexa::Plot2DEngine> engine_;
    QImage buffer_;
    bool bufferValid_ = false;
    bool askToSave_ = true;
    bool closeAccepted_ = false;
    bool zoomArmed_ = false;
    bool bandDragging_ = false;
    bool cursorDragging_ = false;
    int bandX0_ = 0, bandY0_ = 0, bandX1_ = 0, bandY1_ = 0;
    std::string caption_;
};
