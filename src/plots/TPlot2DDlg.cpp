#include "plots/TPlot2DDlg.h"
#include "plots/TPlot3DOptions.h"

#include "plots/PlotWindowCommands.h"
#include "plots/TFormPlotOptions.h"
#include "core/TFitScan.h"
#include "plots/TFormPrint.h"
#include "core/TMeasContainer.h"
#include "core/FilePath.h"
#include "core/MeasurementFiles.h"
#include "core/TScan.h"
#include "core/TSpectralScan.h"
#include "core/TTimeScan.h"
#include "platform/UiService.h"
#include "platform/RunScope.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPrinter>
#include <QSaveFile>
#include <QSvgGenerator>

#include <algorithm>
#include <limits>
#include <map>

namespace {

constexpr int kMinClientSide = 90;
constexpr QSize kDefaultSize(640, 480);

std::vector<TPlot2DDlg*>& windowList()
{
    static std::vector<TPlot2DDlg*> list;
    return list;
}

vexa::WindowViewFactory* installedViews = nullptr;

// The container's recovery files (its run's autosave copy, the record
// first), deleted: the operator has closed its window.
void dropRecoveryFiles(TMeasContainer& container)
{
    for (const std::string& path : container.RecoveryFiles())
        QFile::remove(vexa::pathToQString(path));
    container.ReleaseRecoveryFiles();
}

} // namespace

void vexa::installWindowViewFactory(WindowViewFactory* factory)
{
    installedViews = factory;
}

vexa::WindowViewFactory* vexa::windowViewFactory()
{
    return installedViews;
}

TPlot2DDlg::TPlot2DDlg(vexa::MainWindowPort& main, TMeasContainer& container,
                       const std::string& caption, bool live,
                       std::unique_ptr<vexa::Plot2DEngine> engine)
    : main_(main),
      commands_(std::make_unique<vexa::PlotWindowCommands>(*this)),
      container_(&container),
      engine_(engine ? std::move(engine) : std::make_unique<vexa::Plot2DEngine>())
{
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setMinimumSize(kMinClientSide, kMinClientSide);
    resize(kDefaultSize);
    engine_->plotKind = container.GetPlotKind();
    engine_->viewMode = container.HasFitSet() ? vexa::View2F : vexa::ViewPlot2D;
    engine_->SetTargetCanvas(vexa::PlotTarget::Window, 0, 0, width(), height());
    LoadPlot2dOptions(engine_->options);
    engine_->scaleModeChanged = [this] { main_.UpdateScaleButtons(); };
    SetCaption(caption);
    InitPlot();
    engine_->CalcLayout();
    AddTitleLine(GetHeaderTitle());
    askToSave_ = true;
    main_.SetAskToSave(true);
    BuildMenus();
    buildTextGrid();
    engine_->live = live;
    UpdateMenus();
    if (item(QStringLiteral("PopUpGrid"))->isChecked() != engine_->options.DrawGrid)
        setItemsChecked({"PopUpGrid", "ViewGridItem"}, engine_->options.DrawGrid);
    windowList().push_back(this);
    for (TPlot2DDlg* w : windowList())
        w->CreateChildWindowItems();
    main_.WindowListChanged();
}

TPlot2DDlg::~TPlot2DDlg()
{
    // The view works on the window: it goes first.
    view_.reset();
    auto& list = windowList();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    engine_->ClearTraces();
}

const std::vector<TPlot2DDlg*>& TPlot2DDlg::openWindows()
{
    return windowList();
}

int TPlot2DDlg::plotKind() const
{
    return engine_->plotKind;
}

void TPlot2DDlg::InitPlot()
{
    vexa::Plot2DEngine& e = *engine_;
    e.ClearTraces();
    e.setHasTraces(false);
    e.SetDefaultLayout();
    bandDragging_ = cursorDragging_ = zoomArmed_ = false;
    e.cursorShown = false;
    e.cursorX = -1;
    e.ResetZoomState();
    e.live = false;
}

std::string TPlot2DDlg::GetHeaderTitle() const
{
    if (container_->ScanCount() == 1)
        return container_->GetScan(0).GetComment();
    return container_->GetComment();
}

// ---- the model's interface

void TPlot2DDlg::SetCaption(const std::string& prefix)
{
    caption_ = prefix + " : " + container_->GetTypeName();
    // A description taken from the file's name shows the name as the file
    // system spells it: Latin-1 text cannot hold every name.
    QString shown = QString::fromLatin1(prefix);
    if (container_->HasFile && prefix == container_->GetDescription()) {
        const std::string base = vexa::fileNameWithoutExtension(container_->GetFileName());
        if (vexa::descriptionOfPath(base) == prefix)
            shown = vexa::pathToQString(base);
    }
    const QString title = shown + " : " + QString::fromLatin1(container_->GetTypeName());
    setWindowTitle(title);
    main_.SetApplicationTitle("Vexa - " + title);
}

void TPlot2DDlg::InitTrace(int index, const std::string& label, int count, float step, float start)
{
    engine_->InitTrace(index, label, count, step, start);
    // A run draws into the picture as it stands; the annotation names the
    // new trace before the run draws it.
    bufferValid_ = false;
    update();
}

void TPlot2DDlg::SetTraceLabel(int index, const std::string& label)
{
    engine_->SetTraceLabel(index, label);
}

void TPlot2DDlg::AddTrace(int index, const float* values, const std::string& label, int count,
                          float step, float start)
{
    const bool had = engine_->hasTraces();
    engine_->AddTrace(index, values, label, count, step, start);
    if (!had && engine_->hasTraces()) {
        bufferValid_ = false;
        update();
    }
}

void TPlot2DDlg::InsertTrace(int position, const float* values, const std::string& label,
                             int count, float step, float start)
{
    const bool had = engine_->hasTraces();
    engine_->InsertTrace(position, values, label, count, step, start);
    if (!had && engine_->hasTraces()) {
        bufferValid_ = false;
        update();
    }
}

namespace {

// Whether point i of an anisotropy decay holds an anisotropy. Where VV and
// VH had no counts the anisotropy has no divisor, and the decay stores r = 1
// with a variance of 0 in its place (as its files always held it); a
// counted point at r = 1 (counts in VV only) has the variance 2 / VV.
bool hasAnisotropy(const TTimeAnisoScan& r, size_t i)
{
    const vexa::FloatArray& variances = r.SecondData();
    if (r.GetStatistics() != 2 || i >= variances.size() || i >= r.Data().size())
        return true;
    return !(r.Data()[i] == 1.0f && variances[i] == 0.0f);
}

} // namespace

std::vector<float> TPlot2DDlg::scanValues(TScan& scan)
{
    vexa::FloatArray values;
    GetCorrectedData(scan, values);
    std::vector<float> out(values.begin(), values.end());
    // A point of an anisotropy decay without an anisotropy is plotted as a
    // gap (not a number), not at the stored r = 1; the scan keeps its data.
    if (const auto* r = dynamic_cast<const TTimeAnisoScan*>(&scan))
        for (size_t i = 0; i < out.size(); ++i)
            if (!hasAnisotropy(*r, i))
                out[i] = std::numeric_limits<float>::quiet_NaN();
    return out;
}

void TPlot2DDlg::LoadTraces()
{
    // The corrected values first: computing them sets each scan's y range,
    // from which the container's range follows.
    std::vector<std::vector<float>> arrays;
    for (int i = 0; i < container_->ScanCount(); ++i) {
        auto* scan = dynamic_cast<TScan*>(&container_->GetScan(i));
        arrays.push_back(scan ? scanValues(*scan) : std::vector<float>{});
    }
    container_->UpdateYRange();
    container_->UpdateXRange();
    SetupAxes();
    for (int i = 0; i < container_->ScanCount(); ++i) {
        const auto* scan = dynamic_cast<const TScan*>(&container_->GetScan(i));
        if (!scan)
            continue;
        const std::vector<float>& values = arrays[size_t(i)];
        AddTrace(i, values.data(), scan->GetDescription(), int(values.size()), scan->GetStep(),
                 scan->GetXMin());
    }
    ResetXRange();
    tracesLoaded();
}

void TPlot2DDlg::tracesLoaded()
{
    fillInfoBlock();
    UpdateMenus();
    UpdateDataMenu();
    setItemsChecked({"PopUpZoomIn", "ZoomInItem"}, false);
    setItemsVisible({"PopUpZoomOut", "ZoomOutItem", "PopUpCropRange"}, false);
    // The contour view's cursor items carry its own switch, which new data
    // leave as they are.
    if (engine_->viewMode != vexa::ViewContour
        && item(QStringLiteral("PopUpYCursor"))->isChecked() != engine_->options.ShowCursor)
        PopUpYCursorClick();
    bufferValid_ = false;
    update();
}

void TPlot2DDlg::fillInfoBlock()
{
    vexa::InfoBlock& info = engine_->info;
    info = {};
    if (container_->ScanCount() < 1)
        return;
    const auto fitAt = [&](int index) -> const TFitExponentialScan* {
        if (index < 0 || index >= container_->ScanCount())
            return nullptr;
        return dynamic_cast<const TFitExponentialScan*>(&container_->GetScan(index));
    };
    int visibleFits = 0;
    for (int k = 0; k < TraceCount(); ++k)
        if (GetTrace(k)->Visible && fitAt(GetTrace(k)->Index))
            ++visibleFits;
    std::vector<std::string> names, values;
    if (visibleFits == 1) {
        // One fit on show: the results of every exponential fit of the
        // container, their parameter names written as Greek symbols.
        for (int i = 0; i < container_->ScanCount(); ++i)
            if (const TFitExponentialScan* fit = fitAt(i))
                fit->AddInfoRows(names, values);
        info.heading = "Fit Results";
        info.greekNames = true;
    } else {
        if (TraceCount() != 1)
            return;
        const auto* scan = dynamic_cast<const TScan*>(&container_->GetScan(0));
        if (!scan)
            return;
        scan->AddInfoRows(names, values);
        info.heading = "Conditions";
    }
    for (size_t i = 0; i < names.size() && i < values.size(); ++i)
        info.rows.emplace_back(names[i], values[i]);
}

void TPlot2DDlg::ReloadTraces()
{
    // A run that adds its points one at a time goes on where it is: a trace
    // it has begun keeps the points drawn so far, and the rest of its
    // scan's array (the points not yet measured) is room for the next ones.
    std::vector<int> drawn;
    if (engine_->live)
        for (int i = 0; i < TraceCount(); ++i)
            drawn.push_back(GetTrace(i)->FilledLive ? GetTrace(i)->Count : -1);
    engine_->ClearTraces();
    LoadTraces();
    for (int i = 0; i < int(drawn.size()) && i < TraceCount(); ++i) {
        TPlotData& t = *GetTrace(i);
        if (drawn[size_t(i)] < 0 || t.Count <= drawn[size_t(i)])
            continue;
        t.Count = drawn[size_t(i)];
        t.FilledLive = 1;
        t.XEnd = float((long double)(t.Count - 1) * t.Step + t.XStart);
    }
}

void TPlot2DDlg::SetupAxes()
{
    const TMeasContainer& c = *container_;
    SetXAxis(c.GetXTitle(), c.GetXUnit(), c.GetXMax(), c.GetXMin());
    SetXStep(c.GetMinStep());
    SetYAxis(c.GetYTitle(), engine_->kindDetails().YScale == 1, c.GetYMax(), c.GetYMin());
}

void TPlot2DDlg::SetXAxis(const std::string& title, const std::string& unit, float max, float min)
{
    engine_->SetXAxis(title, unit, max, min);
}

void TPlot2DDlg::SetYAxis(const std::string& title, bool logAxis, float max, float min)
{
    engine_->SetYAxis(title, logAxis, max, min);
}

void TPlot2DDlg::SetLiveMode()
{
    engine_->live = true;
}

void TPlot2DDlg::EraseAnnotation()
{
    onBuffer([&](QPainter& p) { engine_->EraseAnnotation(p); });
}

void TPlot2DDlg::DrawAnnotation()
{
    onBuffer([&](QPainter& p) { engine_->DrawAnnotation(p); });
}

void TPlot2DDlg::PrepareScanPass(int traceIndex, int pass, int passes)
{
    vexa::Plot2DEngine& e = *engine_;
    TPlotData* t = e.GetTrace(traceIndex);
    if (!t || passes <= 0 || pass < 1)
        return;
    // The first trace starts the pass's extent; the others add to it.
    if ((pass == 1 || pass == passes) && traceIndex == 0)
        e.ClearRunningMax();
    if (pass < passes)
        e.RaiseRunningMax(float((long double)(pass + 1) / pass * t->YMax * 1.1L));
    else
        e.RaiseRunningMax(t->YMax);
    t->YMin = 3.4e38f;
}

TPlotData* TPlot2DDlg::liveTrace(int n, const char* what)
{
    TPlotData* t = GetTrace(n);
    if (!t && engine_->plotError)
        engine_->plotError(std::string("Cannot add ") + what + ". Plot number " + std::to_string(n)
                           + " does not exist");
    return t;
}

void TPlot2DDlg::firstLiveData(float value, bool pump)
{
    vexa::Plot2DEngine& e = *engine_;
    if (e.hasTraces())
        return;
    e.setHasTraces(true);
    bufferValid_ = false;
    update();
    if (pump) {
        vexa::RunScope::pumping();
        QCoreApplication::processEvents();
    }
    e.StartRunningExtent(value);
}

void TPlot2DDlg::startLiveTrace(TPlotData& t)
{
    if (t.Count > 0)
        return;
    t.Count = 0;
    t.Step = engine_->xStep();
    t.Visible = 1;
    UpdateMenus();
}

void TPlot2DDlg::RescaleLivePlot()
{
    for (int i = 0; i < TraceCount(); ++i)
        GetTrace(i)->RedrawPending = 1;
    Redraw();
}

void TPlot2DDlg::EndScanPass(int pass, int passes)
{
    vexa::Plot2DEngine& e = *engine_;
    e.SetYRange(e.runYMax(), e.runYMin());
    Redraw();
    // The projected maximum stays; the next pass's sums give the minimum.
    if (pass < passes)
        e.ClearRunningMin();
    else
        e.live = false;
    for (int i = 0; i < container_->ScanCount() && i < TraceCount(); ++i)
        container_->GetScan(i).UpdateYRange();
    container_->UpdateYRange();
    UpdateMenus();
}

// ---- drawing

void TPlot2DDlg::renderBuffer()
{
    const QSize size = this->size();
    if (size.isEmpty())
        return;
    if (buffer_.size() != size)
        buffer_ = QImage(size, QImage::Format_RGB32);
    QPainter p(&buffer_);
    if (view_) {
        p.fillRect(QRect(QPoint(0, 0), size), Qt::white);
        view_->Render(p, size);
        bufferValid_ = true;
        return;
    }
    // In the contour mode without its view (its creation failed) the
    // window shows nothing until another view is chosen.
    if (engine_->viewMode != vexa::ViewPlot2D && engine_->viewMode != vexa::View2F) {
        p.fillRect(QRect(QPoint(0, 0), size), Qt::white);
        bufferValid_ = true;
        return;
    }
    engine_->SetTargetCanvas(vexa::PlotTarget::Window, 0, 0, size.width(), size.height());
    fillInfoBlock();
    engine_->DrawPlot(p);
    if (bandDragging_)
        engine_->DrawBandOutline(p, bandX0_, bandY0_, bandX1_, bandY1_);
    bufferValid_ = true;
}

void TPlot2DDlg::Redraw()
{
    renderBuffer();
    update();
}

void TPlot2DDlg::paintEvent(QPaintEvent*)
{
    if (!bufferValid_ || buffer_.size() != size())
        renderBuffer();
    QPainter p(this);
    p.drawImage(0, 0, buffer_);
}

void TPlot2DDlg::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    if (closeAccepted_)
        return;
    if (width() < kMinClientSide || height() < kMinClientSide) {
        resize(std::max(width(), kMinClientSide), std::max(height(), kMinClientSide));
        return;
    }
    engine_->SetTargetCanvas(vexa::PlotTarget::Window, 0, 0, width(), height());
    if (view_)
        view_->Resized();
    bufferValid_ = false;
    update();
}

// ---- mouse and keys

void TPlot2DDlg::mousePressEvent(QMouseEvent* e)
{
    if (view_ && view_->MousePress(*e))
        return;
    if (e->button() == Qt::RightButton)
        return;
    int x = int(e->position().x()), y = int(e->position().y());
    engine_->ClampToPlotArea(x, y, y);
    const float snapped = engine_->columnToX(x);
    if (zoomArmed_) {
        bandDragging_ = true;
        bandX0_ = bandX1_ = x;
        bandY0_ = bandY1_ = y;
        onBuffer([&](QPainter& p) {
            engine_->DrawBandOutline(p, bandX0_, bandY0_, bandX1_, bandY1_);
            engine_->DrawCursorReadout(p, snapped, snapped);
        });
    } else if (engine_->cursorShown) {
        cursorDragging_ = true;
        onBuffer([&](QPainter& p) {
            if (engine_->cursorX == -1)
                engine_->EraseAnnotation(p);
            engine_->MoveCursor(p, snapped);
        });
    }
}

void TPlot2DDlg::mouseMoveEvent(QMouseEvent* e)
{
    if (view_ && view_->MouseMove(*e))
        return;
    int x = int(e->position().x()), y = int(e->position().y());
    engine_->ClampToPlotArea(x, y, bandY0_);
    const float snapped = engine_->columnToX(x);
    if (zoomArmed_ && bandDragging_) {
        onBuffer([&](QPainter& p) {
            engine_->DrawBandOutline(p, bandX0_, bandY0_, bandX1_, bandY1_);
            bandX1_ = x;
            bandY1_ = y;
            engine_->DrawBandOutline(p, bandX0_, bandY0_, bandX1_, bandY1_);
            engine_->DrawCursorReadout(p, snapped, engine_->columnToX(bandX0_));
        });
    } else if (zoomArmed_) {
        onBuffer([&](QPainter& p) { engine_->DrawCursorReadout(p, 0, snapped); });
    } else if (cursorDragging_) {
        onBuffer([&](QPainter& p) { engine_->MoveCursor(p, snapped); });
    }
}

void TPlot2DDlg::mouseReleaseEvent(QMouseEvent* e)
{
    if (view_ && view_->MouseRelease(*e))
        return;
    if (bandDragging_) {
        zoomArmed_ = false;
        bandDragging_ = false;
        unsetCursor();
        // The outline goes in every case, so that no inverted pixel stays.
        onBuffer([&](QPainter& p) {
            engine_->DrawBandOutline(p, bandX0_, bandY0_, bandX1_, bandY1_);
        });
        const int left = std::min(bandX0_, bandX1_), right = std::max(bandX0_, bandX1_);
        const int top = std::min(bandY0_, bandY1_), bottom = std::max(bandY0_, bandY1_);
        if (left == right || top == bottom) {
            zoomReported(engine_->zoomed());
            return;
        }
        engine_->ZoomToBand(left, right, top, bottom);
        zoomBandDone();
        zoomReported(true);
        Redraw();
    } else if (cursorDragging_) {
        cursorDragging_ = false;
    }
    QWidget::mouseReleaseEvent(e);
}

void TPlot2DDlg::keyPressEvent(QKeyEvent* e)
{
    if (view_ && view_->KeyPress(*e))
        return;
    vexa::Plot2DEngine& en = *engine_;
    const bool arrow = e->key() == Qt::Key_Left || e->key() == Qt::Key_Right;
    // Other keys draw a placed cursor again; an unplaced one stays away
    // until an arrow or the mouse puts it in.
    if (en.cursorShown && (arrow || en.cursorX != -1)) {
        float x = en.cursorX;
        if (e->key() == Qt::Key_Left)
            x = float((long double)x - en.xStep());
        else if (e->key() == Qt::Key_Right)
            x = float((long double)x + en.xStep());
        onBuffer([&](QPainter& p) { en.MoveCursor(p, x); });
    }
    if (en.live && e->key() == Qt::Key_Escape)
        main_.AbortMeasurement();
    const bool keyView = en.viewMode == vexa::ViewPlot2D || en.viewMode == vexa::ViewContour;
    if (keyView && e->text() == QLatin1String("["))
        ArmZoom();
    else if (keyView && e->text() == QLatin1String("]"))
        UnZoom();
}

// ---- views

QSize TPlot2DDlg::sizeHint() const
{
    return kDefaultSize;
}

bool TPlot2DDlg::CanShowView(uint8_t mode) const
{
    switch (mode) {
    case vexa::ViewPlot2D:
        return true;
    case vexa::View2F:
        return container_->HasFitSet();
    default:
        return !engine_->live && installedViews && installedViews->Offers(mode);
    }
}

void TPlot2DDlg::dropView()
{
    // While the contour view was shown its items carried the contour's own
    // cursor, grid and normalise switches, and it disabled what it does not
    // offer: the other views have no normalise switch, and their items and
    // buttons take the plot's states again.
    if (engine_->viewMode == vexa::ViewContour) {
        setItemsEnabled({"Properties", "intempropt", "ViewPeaksItem", "PopUpPeaks"}, true);
        setItemsEnabled({"PopUpNormalise", "Normalise1"}, false);
        ShowContourStates(engine_->cursorShown, engine_->options.DrawGrid, false);
    }
    view_.reset();
}

void TPlot2DDlg::enterPlotView(uint8_t mode)
{
    dropView();
    vexa::Plot2DEngine& e = *engine_;
    e.viewMode = mode;
    if (mode == vexa::ViewPlot2D && e.zoomed())
        e.SetYRange(float(e.dataYMax()), float(e.dataYMin()));
    else
        ResetXRange();
    e.SetDefaultLayout();
    e.CalcLayout();
    e.InvalidateTicks();
    Redraw();
}

TPlot3DOptions& TPlot2DDlg::plot3DOptions()
{
    if (!options3D_)
        options3D_ = std::make_unique<TPlot3DOptions>();
    return *options3D_;
}

bool TPlot2DDlg::SetViewMode(uint8_t mode)
{
    if (!CanShowView(mode))
        return false;
    if (mode == vexa::ViewPlot2D || mode == vexa::View2F) {
        enterPlotView(mode);
        return true;
    }
    try {
        dropView();
        engine_->viewMode = mode;
        view_ = installedViews->CreateView(mode, *this);
    } catch (...) {
        unsetCursor();
        enterPlotView(vexa::ViewPlot2D);
        const char* text = mode == vexa::ViewContour ? "Error creating Contour Plot"
                                                      : "Error creating 3D Plot";
        vexa::messageBox(QString::fromLatin1(text), QStringLiteral("Error"), vexa::MsgIcon::Error);
        // Options that the view could not use are not offered again.
        if (mode == vexa::View3D)
            plot3DOptions().SetDefaults();
        throw;
    }
    Redraw();
    return true;
}

// ---- commands

void TPlot2DDlg::SetCursorShown(bool on)
{
    vexa::Plot2DEngine& e = *engine_;
    if (e.cursorShown == on)
        return;
    if (!on) {
        onBuffer([&](QPainter& p) {
            e.EraseCursor(p);
            e.EraseReadout(p);
        });
        e.cursorX = -1;
        e.cursorShown = false;
        e.options.ShowCursor = false;
        Redraw();
        return;
    }
    e.cursorShown = true;
    e.options.ShowCursor = true;
}

void TPlot2DDlg::ArmZoom()
{
    zoomArmed_ = true;
    setCursor(Qt::CrossCursor);
}

void TPlot2DDlg::zoomReported(bool zoomed)
{
    // A zoom band ended: the Zoom In button is released, Zoom Out offered
    // once zoomed.
    main_.SetButtonDown(vexa::PlotButton::ZoomIn, false);
    if (zoomed)
        main_.EnableButton(vexa::PlotButton::ZoomOut, true);
}

void TPlot2DDlg::EndViewZoom(bool zoomed)
{
    zoomArmed_ = false;
    unsetCursor();
    if (zoomed)
        zoomBandDone();
    zoomReported(zoomed);
}

void TPlot2DDlg::UnZoom()
{
    if (engine_->UnZoom()) {
        zoomReported(false);
        Redraw();
    }
}

void TPlot2DDlg::SetGrid(bool on)
{
    if (engine_->options.DrawGrid == on)
        return;
    engine_->options.DrawGrid = on;
    Redraw();
}

void TPlot2DDlg::SetLogarithmic(bool on)
{
    if (view_) {
        view_->SetLogarithmic(on);
        Redraw();
        return;
    }
    engine_->kindDetails().YScale = on ? 1 : 0;
    engine_->ApplyYScaleMode();
    Redraw();
}

void TPlot2DDlg::PopUpPlotOptionsClick()
{
    if (view_ && view_->ShowOptions())
        return;
    const int kind = plotKind();
    TPlot2dOptions& o = engine_->options;
    if (kind != -1) {
        o.Kind(kind).XAxisLabel = container_->GetXTitle();
        o.Kind(kind).YAxisLabel = container_->GetYTitle();
    }
    TFormPlotOptions form(this, kind, o, [this](const TPlot2dOptions& r) { ApplyPlotOptions(r); });
    form.exec();
}

void TPlot2DDlg::ApplyPlotOptions(const TPlot2dOptions& options)
{
    engine_->options = options;
    const TMeasurmentDetails& d = engine_->kindDetails();
    container_->SetAxisTitles(d.XAxisLabel, container_->GetXUnit(), d.YAxisLabel);
    ReloadTraces();
    Redraw();
    main_.UpdateScaleButtons();
}

// ---- closing

bool TPlot2DDlg::FormCloseQuery()
{
    if (engine_->live)
        return false;
    bool answer = true;
    if (!container_->Saved && askToSave_ && main_.AskToSave()) {
        switch (main_.CloseQuery(container_->GetTypeName(), container_->GetDescription())) {
        case vexa::MrCancel:
            answer = false;
            break;
        case vexa::MrYes:
            answer = Save();
            break;
        default:  // No, No All
            break;
        }
    }
    closeAccepted_ = answer;
    closeKept_ = !answer;
    return answer;
}

bool TPlot2DDlg::CloseWithoutQuestion()
{
    const bool asked = askToSave_;
    askToSave_ = false;
    if (close())
        return true;
    askToSave_ = asked;
    return false;
}

bool TPlot2DDlg::FilledByRun() const
{
    return engine_->live;
}

// The main window's work area refuses the close of a live window, and keeps
// a window closed during a run until the run has returned.
void TPlot2DDlg::closeEvent(QCloseEvent* e)
{
    // A window whose close was accepted during a run waits, hidden, for the
    // run's end: nothing more to ask.
    if (closed_) {
        e->accept();
        return;
    }
    if (!FormCloseQuery()) {
        e->ignore();
        return;
    }
    // The copy goes with the close, not when a window closed during a run
    // is freed after it: a crash meanwhile must not offer it again.
    dropRecoveryFiles(*container_);
    auto& list = windowList();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    if (list.empty())
        main_.SetApplicationTitle(QStringLiteral("Vexa"));
    main_.WindowListChanged();
    closed_ = true;
    e->accept();
}
