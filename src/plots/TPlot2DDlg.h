#pragma once
// TPlot2DDlg: the MDI child window that shows one measurement container and
// owns it. It keeps the traces (copies of the scans' data) and draws them
// with its Plot2DEngine into a back-buffer image; paint events only copy
// that image to the screen. The data cursor and the zoom band are drawn on
// the image with an inverting pen. Printing and SVG pictures run the same
// drawing routine on another painter.
//
// The measurement model reaches the window through vexa::PlotWindow; the
// window reaches the main window through the vexa::MainWindowPort its
// factory gives it. Everything runs on the GUI thread.

#include "plots/MainWindowPort.h"
#include "plots/Plot2DEngine.h"
#include "plots/PlotActions.h"
#include "plots/WindowView.h"
#include "core/PlotWindow.h"
#include "platform/RunScope.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QWidget>

#include <functional>

#include <memory>
#include <string>
#include <vector>

class QAction;
class QMenu;
namespace vexa {
class PlotWindowCommands;
}
class QPrinter;
class QTableWidget;
class TMeasContainer;
class TMeasurement;
class TScan;
class TPlot3DOptions;

class TPlot2DDlg : public QWidget, public vexa::PlotWindow, public vexa::RunFilledWindow {
    Q_OBJECT
public:
    // Takes ownership of the container; caption is the caption prefix. The
    // window is not shown (the factory puts it on the MDI area). The
    // descendants pass their own drawing engine (nullptr: the plain one).
    // The main window outlives the window.
    TPlot2DDlg(vexa::MainWindowPort& main, TMeasContainer& container, const std::string& caption,
               bool live = false, std::unique_ptr<vexa::Plot2DEngine> engine = nullptr);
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
    // Redraws the plot after the visible y range changed while live (every
    // trace is marked redrawn).
    void RescaleLivePlot();
    void EndScanPass(int pass, int passes) override;
    bool Closed() const override { return closed_; }
    // A measurement is filling the window (it is live).
    bool FilledByRun() const override;

    // ---- traces and ranges
    TPlotData* GetTrace(int position) const { return engine_->GetTrace(position); }
    int TraceCount() const { return engine_->TraceCount(); }
    // Frees the last trace (nothing when there is none); the picture, which
    // still shows it, is drawn again.
    void DeleteLastTrace()
    {
        engine_->DeleteLastTrace();
        InvalidateView();
    }
    // The visible x range, as currently zoomed.
    float visibleXMin() const { return engine_->visibleXMin(); }
    float visibleXMax() const { return engine_->visibleXMax(); }
    // The x-scale option of the container's plot kind (1 = channels).
    int XScaleOption() const { return engine_->kindDetails().XScale; }
    // Frees every trace and rebuilds them from the container.
    void ReloadTraces() override;
    void SetXRange(float max, float min) { engine_->SetXRange(max, min); }
    void SetXStep(float step) { engine_->SetXStep(step); }
    virtual void SetXAxis(const std::string& title, const std::string& unit, float max, float min);
    void SetYAxis(const std::string& title, bool logAxis, float max, float min);
    void SetYRange(float max, float min) { engine_->SetYRange(max, min); }
    virtual void ResetXRange() { engine_->ResetXRange(); }
    void SetXRangeFromChannels(int first, int last) { engine_->SetXRangeFromChannels(first, last); }
    void SetZoomed(bool on) { engine_->SetZoomed(on); }
    bool zoomed() const { return engine_->zoomed(); }
    const std::string& GetXTitle() const { return engine_->xTitle; }
    // Linear / Logarithmic buttons: the plot kind's y scale, then the mode
    // is applied (a refused log plot stays linear) and the plot redrawn.
    void SetLogarithmic(bool on);

    // ---- window state
    // A finished run is drawn otherwise than a live one (lines, range marks):
    // the next paint draws the whole plot again. The menus offer again what
    // a live window holds back (the views, Plot Options), also after a run
    // that was stopped.
    void ClearLiveMode()
    {
        engine_->live = false;
        bufferValid_ = false;
        UpdateMenus();
        update();
    }
    bool live() const { return engine_->live; }
    void SuppressSavePrompt() { askToSave_ = false; }
    // Closes the window without its save question (a command that made
    // its result from it). A window that refuses (a run fills it) keeps
    // its question for the close that comes once the run is over.
    bool CloseWithoutQuestion();
    void AddTitleLine(const std::string& text) { engine_->AddTitleLine(text); }
    void ClearTitleLines() { engine_->ClearTitleLines(); }
    std::string GetHeaderTitle() const;
    uint8_t viewMode() const { return engine_->viewMode; }

    // ---- views
    // The views other than the 2-D plots (contour 1, 3-D 3, text 4) come
    // from the installed vexa::WindowViewFactory (WindowView.h).
    // True when the window can switch to the mode: 2-D always, the
    // decay-with-residuals view for a container with a fit set, the others
    // when the installed view factory offers them and the window is not
    // live.
    bool CanShowView(uint8_t mode) const;
    // The size a new window opens with; the Window menu's Cascade gives it
    // back to every window it arranges.
    QSize sizeHint() const override;
    // Switches the view; false (nothing changed) when the mode is not
    // offered. The view factory's failure shows "Error creating 3D Plot" or
    // "Error creating Contour Plot", returns the window to the 2-D view and
    // passes the exception on.
    bool SetViewMode(uint8_t mode);
    // The view the window shows in the contour, 3-D and text modes; nullptr
    // in the 2-D modes.
    vexa::WindowView* view() const { return view_.get(); }
    // The window's 3-D options, read from the registry on first use.
    TPlot3DOptions& plot3DOptions();

    // ---- cursor and zoom (the pop-up commands)
    void SetCursorShown(bool on);
    bool cursorShown() const { return engine_->cursorShown; }
    float cursorX() const { return engine_->cursorX; }
    void ArmZoom();
    bool zoomArmed() const { return zoomArmed_; }
    void UnZoom();
    // A view's zoom drag ended: zoom disarmed, and the zoom items and
    // buttons as after a zoom band (zoomed) or a band of no size.
    void EndViewZoom(bool zoomed);
    // Cursor, grid and normalise switches on their items and the main
    // window's buttons: the contour view's own while it is shown, the
    // plot's when it is left.
    void ShowContourStates(bool cursor, bool grid, bool normalise);
    void SetGrid(bool on);

    // "P&roperties...": the container's property dialog (PlotActions.h).
    void PropertiesClick();

    // ---- menus: the window's own menus, shown in the main window's menu
    // bar while the window is active (each menu carries its merge group in
    // the int property "groupIndex"), and the pop-up menu.
    // The item (QAction) or menu with that object name; nullptr when none.
    QAction* item(const QString& objectName) const;
    QMenu* menu(const QString& objectName) const;
    QList<QMenu*> MergedMenus() const { return mergedMenus_; }
    QMenu* popupMenu() const { return popup_; }
    virtual void UpdateMenus();
    // The Data menu's items follow the container: run whenever the traces
    // are (re)loaded and when a property dialog of the window closes.
    virtual void UpdateDataMenu() {}
    virtual void ShowPlotMenus(bool show);
    // The main window's tool-bar buttons follow this window (on activation).
    virtual void SyncToolbar();
    void EnableViewCommands(bool on);
    void EnableAs2FItems();
    // The new-measurement and related items take the main menu's state.
    void CopyMainMenuState();
    void ShowLampMenuItems();
    void OnMenuPopup();
    // Rebuilds the Window menu's list of open plot windows (nothing while
    // the program-wide rebuild flag is off).
    void CreateChildWindowItems();
    static bool windowMenuRebuild();
    static void setWindowMenuRebuild(bool on);

    // ---- the main window's tool-bar buttons on the active window
    // Runs the command a button stands for (checked: a toggle button's
    // state after the click; the toggles follow the window's own state).
    void ToolbarCommand(vexa::PlotButton button, bool checked);
    // 1 logarithmic, 0 linear, -1 for the text view (scale buttons).
    int LogarithmicState() const;
    // The close question without closing (program shut-down): false keeps
    // the window.
    bool CloseQuery() { return FormCloseQuery(); }
    // The Peaks command (the spectral window's; nothing elsewhere).
    virtual void PeaksCommand() {}

    // ---- commands of the menus and the main window's tool bar
    void As2DPlot1Click();
    void AsContourPlot1Click();
    void As2FPlot1Click();
    void As3DPlot1Click();
    void AsText1Click();
    void PopUpYCursorClick();
    void PopUpGridClick();
    void PopUpNormaliseClick();
    void PopUpZoomInClick();
    void PopUpZoomOutClick();
    void PopUpCropRangeClick();
    void PopupInsertScansClick();
    void PopupDeleteScansClick();
    void PopUpExtractClick();
    void PopUpSplitClick();
    // Joins the scans of the visible plot windows into a new window; the
    // new container (or its map) is returned, nullptr when nothing joined.
    TMeasContainer* ItemJoinVisibleClick();
    void DataExportClick();
    void EditCopyItemClick();
    void CloseAllItemClick();
    // "&Print...": the print form (2-D and 2F views) or the printer dialog,
    // then the plot on the printer (plotPrinter() when none is given).
    void Print1Click();
    void Print1Click(QPrinter& printer);
    // The plot as an SVG picture of the given size (the metafile).
    QByteArray MakeMetafile(int height, int width);
    // "Metafile Properties", then the picture in the file on OK.
    bool SaveMetafile(const QString& path);

    // ---- the text view's data grid
    QTableWidget* stringGrid() const { return grid_; }
    // The scan the text view shows (and its container); nullptr once the
    // container no longer holds it (scans deleted or replaced).
    void SetTextViewScan(TMeasContainer* container, TMeasurement* scan);
    TMeasurement* textViewScan() const;
    void LayoutTextGrid();
    // An edited cell: column c >= 1, row r >= 1 is point (r - 1) * 10 + c of
    // the text-view scan (from 1). Cells past the scan's points are not
    // edited. Raises vexa::Exception for a text that is not a number.
    void StringGrid1SetEditText(int column, int row, const QString& text);

    // ---- options and output (the output commands run in
    // PlotWindowCommands)
    TPlot2dOptions& plotOptions() { return engine_->options; }
    // "&Options..." of the plot: the form on the window's copy.
    void PopUpPlotOptionsClick();
    // Takes an edited options record (the form's OK and Apply).
    void ApplyPlotOptions(const TPlot2dOptions& options);
    // Saves the container (to its file, else through Save As); true when
    // the container is saved afterwards.
    bool Save();
    // "Save As": a measurement file (".fl"/".fs") or an SVG picture; true
    // when something was saved.
    bool SaveAsDialog();
    // Prints the plot with the window's print settings on the printer (the
    // page placed as for the view's orientation).
    void PrintPlot(QPrinter& printer);
    // Writes the plot as an SVG picture of width x height pixels (held to
    // 1..10000); false (with a message) when the file cannot be written.
    bool SaveMetafile(const QString& path, int width, int height);

    TMeasContainer& container() const { return *container_; }
    // The main window this window lives in (the dialogs it opens reach the
    // main window's buttons and commands through it).
    vexa::MainWindowPort& mainWindow() const { return main_; }
    vexa::Plot2DEngine& engine() { return *engine_; }
    const vexa::Plot2DEngine& engine() const { return *engine_; }
    const QImage& backBuffer() const { return buffer_; }
    // Draws on the back buffer outside a full render (a view's crosshair)
    // and repaints; the buffer is rendered first when it is invalid.
    void paintOnBuffer(const std::function<void(QPainter&)>& fn) { onBuffer(fn); }
    // The buffer is drawn again on the next paint.
    void InvalidateView()
    {
        bufferValid_ = false;
        update();
    }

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
    void contextMenuEvent(QContextMenuEvent* e) override;

    // Menu building: an item with its object name and caption in a menu,
    // calling fn when triggered.
    QAction* addItem(QMenu* menu, const char* name, const QString& caption,
                     std::function<void()> fn = {});
    QMenu* addMenu(const char* name, const QString& caption, int groupIndex);
    QMenu* addSubMenu(QMenu* parent, const char* name, const QString& caption);
    void setItemsVisible(std::initializer_list<const char*> names, bool on);
    void setItemsEnabled(std::initializer_list<const char*> names, bool on);
    void setItemsChecked(std::initializer_list<const char*> names, bool on);
    // A command of the main menu's item, built from the shared menu table.
    QAction* addMainItem(QMenu* menu, vexa::MainItem item, std::function<void()> fn);
    QMenu* addMainSubMenu(QMenu* parent, vexa::MainItem item);
    QAction* mainItem(vexa::MainItem item) const;
    // A command that shows an analysis dialog for the window (PlotActions.h).
    std::function<void()> dialogCommand(vexa::AnalysisDialog dialog);
    // The Data-menu items both descendants have: the "C&ombine" sub-menu
    // (add, subtract, multiply, divide; returned) and scale, normalise,
    // subtract baseline and crop range.
    QMenu* addCombineAndScaleItems(QMenu* data);
    // The data menu, filled by the descendants.
    QMenu* dataMenu() const { return menu(QStringLiteral("DataMenu")); }
    // The save dialog's filter: the measurement file's pair.
    virtual QString measurementFilter() const;
    // The values a scan is plotted with: its corrected data
    // (GetCorrectedData), which also sets the scan's y range; an anisotropy
    // decay's points without counts are gaps (not a number).
    static std::vector<float> scanValues(TScan& scan);
    // After the traces were (re)built: menus, zoom items and the cursor.
    void tracesLoaded();
    int plotKind() const;
    // Live plotting: trace n, or nullptr after "Cannot add <what>. Plot
    // number n does not exist".
    TPlotData* liveTrace(int n, const char* what);
    // The window's first live value: the plot appears and the running
    // extent starts at the value (pending events run when pump is set).
    void firstLiveData(float value, bool pump);
    // A trace without points takes the live x step and becomes visible.
    void startLiveTrace(TPlotData& t);

    bool bufferValid_ = false;

private:
    bool closed_ = false;
    void BuildMenus();
    void buildTextGrid();
    void zoomBandDone();
    void zoomReported(bool zoomed);
    void fillInfoBlock();
    void enterPlotView(uint8_t mode);
    // Frees the shown view (leaving its mode).
    void dropView();
    // Entering the 3-D or text view: the plot's cursor off, remembered for
    // the 2-D view.
    void hidePlotCursor();

    // The commands on the measurement as a whole work on the window's
    // container, engine and back buffer.
    friend class vexa::PlotWindowCommands;

    vexa::MainWindowPort& main_;
    std::unique_ptr<vexa::PlotWindowCommands> commands_;
    std::unique_ptr<TMeasContainer> container_;
    std::unique_ptr<vexa::Plot2DEngine> engine_;
    QImage buffer_;
    bool askToSave_ = true;
    bool closeAccepted_ = false;
    // The operator kept the window at its last close question: Cancel, or
    // Yes with a save that did not happen (Save As cancelled, a failed
    // write). Close All ends there.
    bool closeKept_ = false;
    bool zoomArmed_ = false;
    bool bandDragging_ = false;
    bool cursorDragging_ = false;
    int bandX0_ = 0, bandY0_ = 0, bandX1_ = 0, bandY1_ = 0;
    std::string caption_;
    QHash<QString, QAction*> items_;
    QHash<QString, QMenu*> menus_;
    QList<QMenu*> mergedMenus_;
    QMenu* popup_ = nullptr;
    QTableWidget* grid_ = nullptr;
    TMeasContainer* textContainer_ = nullptr;
    TMeasurement* textScan_ = nullptr;
    bool cursorWasOn_ = false;
    bool fillingGrid_ = false;
    std::unique_ptr<TPlot3DOptions> options3D_;
    // Last, so that it goes before the rest of the window.
    std::unique_ptr<vexa::WindowView> view_;
};

template <typename Fn>
inline void TPlot2DDlg::onBuffer(Fn&& fn)
{
    if (!bufferValid_)
        renderBuffer();
    if (buffer_.isNull())
        return;
    {
        QPainter p(&buffer_);
        fn(p);
    }
    update();
}
