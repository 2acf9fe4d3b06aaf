/*
 * Runs the time-domain plot window, from its menus to its drawing. A full load goes from
 * LoadTraces through SetTraceData and SetupAxes, taking values and ranges from the container. Live
 * data bypasses that path: the live operations write into a trace already set up, then either
 * paint just the new points into the buffer or, when the y range has to grow, redraw the plot.
 * Some of them let events run, so trace pointers are fetched again afterwards. The free functions
 * at the end forward the acquisition's calls and place windows.
 */
#include "plots/TPlot2dLifetimeDlg.h"

#include "plots/PlotActions.h"
#include "core/TMeasContainer.h"
#include "core/TScan.h"
#include "platform/RunScope.h"

#include <QAction>
#include <QCoreApplication>
#include <QMdiSubWindow>
#include <QMenu>

#include <algorithm>
#include <cctype>
#include <cmath>

namespace {

// Matched against scan type codes, except the TRES code, which is compared with the container's
// own type code.
constexpr int32_t kCodeTimeAniso = 5100;
constexpr int32_t kCodeResiduals = 6000;
constexpr int32_t kCodeAutoCorr = 6010;
constexpr int32_t kCodeTRES = 1501;

std::string upper(std::string s)
{
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a plain char can hold for non-ASCII text.
    for (char& c : s)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

// Supplies the plain lifetime engine; a derived window passes its own through the protected
// constructor below.
TPlot2dLifetimeDlg::TPlot2dLifetimeDlg(vexa::MainWindowPort& main, TMeasContainer& container,
                                       bool live, const std::string& caption)
    : TPlot2dLifetimeDlg(main, container, live, caption, std::make_unique<vexa::LifetimePlotEngine>())
{
}

// The parameter type guarantees what lifetimeEngine() relies on: its static_cast is unchecked, so
// the engine handed to the base must be a LifetimePlotEngine or derived from it.
TPlot2dLifetimeDlg::TPlot2dLifetimeDlg(vexa::MainWindowPort& main, TMeasContainer& c,
                                       bool live, const std::string& caption,
                                       std::unique_ptr<vexa::LifetimePlotEngine> engine)
    : TPlot2DDlg(main, c, caption, false, std::move(engine))
{
    vexa::LifetimePlotEngine& e = lifetimeEngine();
    // The axis unit shown is the unit the container and its scans carry.
    e.xUnitChanged = [this](const std::string& unit) {
        TMeasContainer& k = container();
        k.SetXUnit(unit);
        for (int i = 0; i < k.ScanCount(); ++i)
            k.GetScan(i).SetXUnit(unit);
    };
    // The menu items have to exist before the calls below can hide, check or enable them by name.
    buildDataMenu();
    setItemsVisible({"ViewPeaksItem"}, false);

    const bool fit = c.HasFitSet();
    EnableAs2FItems();
    setItemsChecked(fit ? std::initializer_list<const char*>{"As2FPlot1", "As2FPlot2"}
                        : std::initializer_list<const char*>{"As2DPlot1", "As2DPlot2"},
                    true);
    e.live = live;
    TMeasurmentDetails& kind = e.kindDetails();
    if (c.ScanCount() > 0) {
        const int32_t code = c.GetScan(0).GetTypeCode();
        // The first scan alone decides the y scale; these three kinds get YScale 0, and for other
        // kinds the engine's setting stays.
        if (code == kCodeResiduals || code == kCodeTimeAniso || code == kCodeAutoCorr)
            kind.YScale = 0;
    }
    // The x title selects the axis: "Channels" becomes "CHANNELS", which contains "CH" and gives
    // XScale 1, while "Time" gives 0. SetupAxes and SetTraceData both follow this value.
    kind.XScale = upper(c.GetXTitle()).find("CH") != std::string::npos ? 1 : 0;
    setItemsEnabled({"AnisotropyItem"},
                    c.ScanCount() > 0 && c.GetScan(0).Family() == vexa::ScanFamily::TimeScan);
    CopyMainMenuState();
    UpdateDataMenu();
    if (live) {
        // A live window starts with its grid off.
        setItemsChecked({"PopUpGrid", "ViewGridItem"}, true);
        PopUpGridClick();
    }
}

QString TPlot2dLifetimeDlg::measurementFilter() const
{
    return QStringLiteral("QAZ Lifetime Measurement (*.fl *.FL)");
}

void TPlot2dLifetimeDlg::buildDataMenu()
{
    QMenu* data = dataMenu();
    data->menuAction()->setVisible(true);
    // Both helpers copy the dialog identifier into the command, since the command runs long after
    // this function has returned. Commands made by analysisDialog also refresh the Data menu once
    // the dialog returns, because its enabling rules depend on the container's scans.
    auto dialog = [this](vexa::AnalysisDialog which) { return dialogCommand(which); };
    auto analysisDialog = [this](vexa::AnalysisDialog which) {
        return [this, which] {
            vexa::showAnalysisDialog(which, *this);
            UpdateDataMenu();
        };
    };
    QMenu* fit = addSubMenu(data, "ExponentialFit1", "Exponential Fit");
    addItem(fit, "TailFit1", "Tail Fit...", [this] {
        // Looked up on each click rather than when the menu is built, so one menu item opens the
        // anisotropy variant as soon as a single scan of that type is present.
        bool aniso = false;
        for (int i = 0; i < container().ScanCount(); ++i)
            aniso = aniso || container().GetScan(i).GetTypeCode() == kCodeTimeAniso;
        vexa::showAnalysisDialog(aniso ? vexa::AnalysisDialog::AnisotropyTailFit
                                       : vexa::AnalysisDialog::TailFit,
                                 *this);
        UpdateDataMenu();
    });
    addItem(fit, "ReconvolutionFit1", "Reconvolution Fit...",
            analysisDialog(vexa::AnalysisDialog::ReconvolutionFit));
    addItem(data, "ItemAutoCo", "Autocorrelation...", [this] {
        vexa::showAnalysisDialog(vexa::AnalysisDialog::Autocorrelation, *this);
    });
    addItem(data, "ItemDataSlicing", "TRES Data Slicing...", dialog(vexa::AnalysisDialog::Slicing));
    addCombineAndScaleItems(data);
    addItem(data, "AnisotropyItem", "&Anisotropy...", analysisDialog(vexa::AnalysisDialog::LifetimeAnisotropy));
    data->addSeparator()->setObjectName("N10");
    QMenu* level2 = addSubMenu(data, "Level2Item", "Level 2 Kinetic Analysis");
    addItem(level2, "MicellarItem", "Micellar Model Fit ..", dialog(vexa::AnalysisDialog::MicellarFit));
    addItem(data, "MenuItemExportVug", "Export &VUG...", [this] { vexa::showExportDialog(vexa::ExportDialog::Vug, *this); });
    addItem(data, "ReverseItem", "&Reverse...", dialog(vexa::AnalysisDialog::Reverse));
}

void TPlot2dLifetimeDlg::DropFromRun()
{
    // These three steps come before the close, so that closing meets a window already out of live
    // mode, released from the run and with its save prompt suppressed.
    ClearLiveMode();
    ReleaseFromRun();
    SuppressSavePrompt();
    // Through its frame, as the operator's close goes: the frame would
    // otherwise stay, empty.
    if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget()))
        frame->close();
    else
        close();
}

int TPlot2dLifetimeDlg::TracePoints(int index) const
{
    const TPlotData* t = GetTrace(index);
    return t ? t->Count : 0;
}

// Sets the Data menu from the container's present state, so it has to run again whenever scans are
// added or change type. Fitting needs a non-spectral container with exactly one decay and a usable
// channel range.
void TPlot2dLifetimeDlg::UpdateDataMenu()
{
    const TMeasContainer& c = container();
    setItemsEnabled({"ItemDataSlicing"}, c.GetTypeCode() == kCodeTRES);
    bool fit = !c.IsSpectralContainer() && c.CountDecays() == 1;
    if (fit) {
        // The fits handle at most 10000 channels of decay.
        int32_t first = 0, last = 0, step = 0;
        try {
            c.GetChannelRange(first, last, step);
            // Widened to 64 bits before subtracting, because the difference of two extreme 32-bit
            // channel numbers could overflow.
            fit = int64_t(last) - int64_t(first) <= 10000;
        } catch (const vexa::Exception&) {
            // A container that can't give a channel range can't be fitted, so the failure disables
            // the items and goes no further.
            fit = false;
        }
    }
    setItemsEnabled({"ExponentialFit1", "ReconvolutionFit1"}, fit);
    bool aniso = false, residuals = false;
    for (int i = 0; i < c.ScanCount(); ++i) {
        aniso = aniso || c.GetScan(i).GetTypeCode() == kCodeTimeAniso;
        residuals = residuals || c.GetScan(i).GetTypeCode() == kCodeResiduals;
    }
    // With an anisotropy scan present only reconvolution is turned off; the submenu stays enabled
    // so that its tail fit, which switches to the anisotropy dialog, can still be reached.
    if (fit && aniso)
        setItemsEnabled({"ReconvolutionFit1"}, false);
    setItemsEnabled({"ItemAutoCo"}, residuals);
    // The level-2 fits join the other items that the menu rule hides
    // until the configuration shows them all.
    setItemsVisible({"Level2Item"}, mainWindow().ShowAllMeasurements());
}

void TPlot2dLifetimeDlg::UpdateMenus()
{
    // The base class goes first, so that the settings made here for this kind of window have the
    // last word.
    TPlot2DDlg::UpdateMenus();
    // Not while live, nor when the program carries no text view.
    const bool text = CanShowView(vexa::ViewText);
    setItemsEnabled({"AsText1", "AsText2"}, text);
    mainWindow().EnableButton(vexa::PlotButton::ViewText, text);
    mainWindow().EnableButton(vexa::PlotButton::Peaks, false);
    setItemsEnabled({"PopUpCropRange"}, false);
}

void TPlot2dLifetimeDlg::SyncToolbar()
{
    // The base class syncs the buttons first; the peaks button is then switched off again, as in
    // UpdateMenus.
    TPlot2DDlg::SyncToolbar();
    mainWindow().EnableButton(vexa::PlotButton::Peaks, false);
}

// ---- traces and axes

void TPlot2dLifetimeDlg::LoadTraces()
{
    // One array is stored for every scan, an empty one where the scan is not a TScan, so that
    // array i belongs to scan i in SetTraceData.
    std::vector<std::vector<float>> arrays;
    for (int i = 0; i < container().ScanCount(); ++i) {
        auto* scan = dynamic_cast<TScan*>(&container().GetScan(i));
        arrays.push_back(scan ? scanValues(*scan) : std::vector<float>{});
    }
    // This call is virtual: a derived window adds its own handling of the traces here, before the
    // x range is reset.
    SetTraceData(arrays);
    ResetXRange();
    tracesLoaded();
}

void TPlot2dLifetimeDlg::SetTraceData(const std::vector<std::vector<float>>& arrays)
{
    TMeasContainer& c = container();
    // The y range is refreshed before the axes are set up, because the channel branch of SetupAxes
    // reads the container's y limits directly.
    c.UpdateYRange();
    SetupAxes();
    vexa::Plot2DEngine& e = engine();
    const int xScale = e.kindDetails().XScale;
    for (int i = 0; i < c.ScanCount() && i < int(arrays.size()); ++i) {
        const auto* scan = dynamic_cast<const TScan*>(&c.GetScan(i));
        if (!scan)
            continue;
        float start = scan->GetXMin(), step = scan->GetStep();
        // On a channel axis positions are whole channels: an x minimum of 1.0 with a step of 0.5
        // starts at channel 2 and advances by 1. A zero step would divide by zero, so it starts at
        // 0.
        if (xScale != 0 && xScale != 2) {
            start = step != 0 ? float(std::nearbyint(double(scan->GetXMin()) / step)) : 0.0f;
            step = 1;
        }
        const std::vector<float>& a = arrays[size_t(i)];
        AddTrace(i, a.data(), scan->GetDescription(), int(a.size()), step, start);
        if (scan->Family() == vexa::ScanFamily::TimeScan) {
            // The trace just added is the last one. Its line style comes from the plot colour
            // entries, which repeat from the first once kPlotColours scans have been passed.
            if (TPlotData* t = GetTrace(TraceCount() - 1))
                t->LineStyle = e.options.Colours[vexa::kEntryPlot1 + i % vexa::kPlotColours].LineStyle;
        }
    }
}

void TPlot2dLifetimeDlg::SetupAxes()
{
    TMeasContainer& c = container();
    vexa::Plot2DEngine& e = engine();
    // The channel axis is built here from the container's channel range; other scales refresh the
    // x range and leave the axes to the base class.
    if (e.kindDetails().XScale == 1) {
        int32_t first = 0, last = 0, step = 0;
        try {
            c.GetChannelRange(first, last, step);
        } catch (const vexa::Exception&) {
            first = 0, last = 0;
        }
        // An empty container has no channels: one channel's width.
        if (first > last)
            first = 0, last = 1;
        SetXAxis(e.kindDetails().XAxisLabel, "", float(last), float(first));
        SetXStep(1);
        SetYAxis(c.GetYTitle(), e.kindDetails().YScale == 1, c.GetYMax(), c.GetYMin());
        return;
    }
    c.UpdateXRange();
    TPlot2DDlg::SetupAxes();
}

// ---- live plotting

void TPlot2dLifetimeDlg::AddLifetimePoint(int n, float value)
{
    vexa::Plot2DEngine& e = engine();
    if (!liveTrace(n, "point"))
        return;
    // The first data may let events run, and a handler may remove traces, so no trace pointer is
    // held across this call.
    firstLiveData(value, true);
    TPlotData* t = GetTrace(n);  // again: events ran
    if (!t)
        return;
    t->LineStyle = 5;
    startLiveTrace(*t);
    if (!e.AppendLivePoint(*t, value))
        return;
    // A value within the y range costs one painted point. Outside it the scale itself changes, so
    // the whole live plot is redrawn instead.
    if (value >= e.dataYMin() && value <= e.dataYMax()) {
        const QColor colour = vexa::toQColor(t->Colour);
        const float x = t->XEnd;
        onBuffer([&](QPainter& p) {
            p.setClipRect(e.plotClipRect());
            e.PlotLivePoint(p, value, x, colour);
        });
    } else if (value > e.dataYMax()) {
        // The height of the range grows by 30 percent above a fixed bottom: 10 to 110 becomes 10
        // to 140. The headroom spares a full redraw for each slightly higher point.
        const long double lo = e.dataYMin();
        SetYRange(float(lo + 1.3L * ((long double)e.dataYMax() - lo)), float(lo));
        RescaleLivePlot();
    } else {
        // Downwards the range is extended exactly to the new value, with no headroom.
        SetYRange(float(e.dataYMax()), value);
        RescaleLivePlot();
    }
}

void TPlot2dLifetimeDlg::AddLifetimeLine(int n, const float* values, int count)
{
    vexa::Plot2DEngine& e = engine();
    // Besides rejecting empty blocks, this makes the read of values[0] below valid.
    if (!liveTrace(n, "line") || count <= 0 || !values)
        return;
    firstLiveData(values[0], true);
    TPlotData* t = GetTrace(n);
    if (!t)
        return;
    t->LineStyle = 5;
    startLiveTrace(*t);
    // The block is cut to the most points a trace may hold. The array grows when needed but is
    // never shrunk here; Count tells how many of its values are in use.
    const int k = std::min(count, kMaxPoints);
    if (t->Data.size() < size_t(k))
        t->Data.resize(size_t(k));
    t->Count = k;
    std::copy(values, values + k, t->Data.begin());
    for (int i = 0; i < k; ++i) {
        t->YMin = std::min(t->YMin, values[i]);
        t->YMax = std::max(t->YMax, values[i]);
    }
    e.SetRunningExtent(t->YMax, t->YMin);
    // The last point lies k - 1 steps from the start: 5 points from 1.0 with a step of 0.5 end at
    // 3.0.
    t->XEnd = float((long double)(k - 1) * t->Step + t->XStart);
    if (t->YMax > e.dataYMax()) {
        // The new top is 1.3 times the trace's maximum, so a maximum of 200 gives 260; the bottom
        // is kept.
        SetYRange(float(1.3L * t->YMax), float(e.dataYMin()));
        RescaleLivePlot();
    } else {
        const QColor colour = vexa::toQColor(t->Colour);
        onBuffer([&](QPainter& p) {
            p.setClipRect(e.plotClipRect());
            for (int i = 0; i < k; ++i)
                e.PlotLivePoint(p, t->Data[size_t(i)],
                                float((long double)i * t->Step + t->XStart), colour);
        });
    }
    update();
    // Events run from here on and may change the traces, so the trace pointer must not be used
    // after this point.
    vexa::RunScope::pumping();
    QCoreApplication::processEvents();
}

void TPlot2dLifetimeDlg::ReplaceLifetimeLine(int n, const float* values, int count)
{
    vexa::Plot2DEngine& e = engine();
    if (!e.hasTraces())
        return;
    TPlotData* t = liveTrace(n, "point");
    if (!t || !values || count <= 0)
        return;
    // Replacing never lengthens a trace: a block of 500 values for a trace of 300 points changes
    // the first 300 and drops the rest.
    const int m = std::min(count, t->points());
    for (int i = 0; i < m; ++i) {
        // The extents only widen. A replaced extreme still counts, since the old values are not
        // searched again.
        t->YMin = std::min(t->YMin, values[i]);
        t->YMax = std::max(t->YMax, values[i]);
    }
    e.SetRunningExtent(t->YMax, t->YMin);
    if (t->YMax > e.dataYMax()) {
        // The full redraw makes point-by-point erasing needless, so the values are stored at once,
        // before the new range is applied.
        std::copy(values, values + m, t->Data.begin());
        SetYRange(float(1.3L * t->YMax), float(e.dataYMin()));
        RescaleLivePlot();
        return;
    }
    const QColor colour = vexa::toQColor(t->Colour);
    const QColor background = vexa::toQColor(e.options.Colours[vexa::kEntryBackground].Colour);
    onBuffer([&](QPainter& p) {
        p.setClipRect(e.plotClipRect());
        float previousX = 0;
        for (int i = 0; i < m; ++i) {
            const float x = float((long double)i * t->Step + t->XStart);
            const float old = t->Data[size_t(i)];
            const bool moved = i == 0 || x != previousX;
            previousX = x;
            // Skipping unchanged values keeps a refresh cheap and avoids erasing points that would
            // be painted again in the same place.
            if (values[i] == old)
                continue;
            t->Data[size_t(i)] = values[i];
            // Points sharing a column with the previous one are stored
            // but drawn only once.
            if (!moved)
                continue;
            // The old point is erased in the background colour, which can also wipe points of
            // other traces at nearly the same height. Those within 2 percent are repainted: for an
            // old value of 100, a neighbour at 99 is, one at 97 is not. An old value of 0 is
            // passed over, as the ratio would divide by it.
            e.PlotLivePoint(p, old, x, background);
            for (int k = 0; k < TraceCount(); ++k) {
                const TPlotData* o = GetTrace(k);
                if (o == t || o->points() <= i || old == 0)
                    continue;
                const float v = o->Data[size_t(i)];
                if (std::fabs(1 - double(v) / old) < 0.02)
                    e.PlotLivePoint(p, v, x, vexa::toQColor(o->Colour));
            }
            e.PlotLivePoint(p, values[i], x, colour);
        }
        // Erasing may have cut into the cursor line, so it is drawn again over the full plot
        // height. Clipping is lifted first, so the cursor drawing is not confined to the plot
        // area.
        if (e.cursorShown && e.cursorX != -1) {
            p.setClipping(false);
            const int c = e.mapping().column(e.cursorX);
            p.setPen(vexa::toQColor(e.options.Colours[vexa::kEntryAxes].Colour));
            p.drawLine(c, e.layout().plotTop, c, e.layout().plotBottom);
            e.MoveCursor(p, e.cursorX);
        }
    });
}

// ---- the acquisition's calls

void AddLifetimePoint(TPlot2dLifetimeDlg* window, int n, float value)
{
    if (window)
        window->AddLifetimePoint(n, value);
}

int AddLifetimeLine(TPlot2dLifetimeDlg* window, int n, const float* values, int count)
{
    if (window)
        window->AddLifetimeLine(n, values, count);
    return 0;
}

int ReplaceLifetimeLine(TPlot2dLifetimeDlg* window, int n, const float* values, int count)
{
    if (window)
        window->ReplaceLifetimeLine(n, values, count);
    return 0;
}

void PlaceChildWindow(QWidget* form, int position, const QRect& area)
{
    if (!form || position < 1 || position > 4)
        return;
    if (area.isEmpty())
        return;
    // Only the size of the area is used, as the geometry set below is relative to the parent. The
    // second half takes the remainder, so an odd height of 601 splits into 300 and 301 with no
    // gap.
    const int h = area.height(), w = area.width();
    QRect r(0, 0, w, h);
    switch (position) {
    case 1: r = QRect(0, 0, w, h / 2); break;
    case 2: r = QRect(0, h / 2, w, h - h / 2); break;
    case 3: r = QRect(0, 0, w / 2, h); break;
    default: r = QRect(w / 2, 0, w - w / 2, h); break;
    }
    // A window on the MDI area is placed by its frame, which carries the
    // title bar and lays the window out inside it; a maximised frame keeps
    // the whole area the operator gave it.
    QWidget* placed = form;
    if (auto* frame = qobject_cast<QMdiSubWindow*>(form->parentWidget())) {
        if (frame->isMaximized())
            return;
        // A minimised frame is restored first, so that the new geometry applies to a normal
        // window.
        if (frame->isMinimized())
            frame->showNormal();
        placed = frame;
    }
    placed->setGeometry(r);
    placed->raise();
    form->update();
}
