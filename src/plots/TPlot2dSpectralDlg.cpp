/*
 * Builds the Data menu of a spectral plot window, shows or hides the marks of the peak search, and
 * paints measured points as they arrive. The peak state is spread over the check on PopUpPeaks,
 * the ShowPeaks option and peaksFound_: the first switch-on runs the search, later toggles only
 * refresh the marks. A live point is first stored in its trace; then either one segment is painted
 * on the buffer, or the y range grows and the plot is rescaled.
 */
#include "plots/TPlot2dSpectralDlg.h"

#include "plots/PlotActions.h"
#include "core/TAnisoContainer.h"
#include "core/TMeasContainer.h"
#include "core/TScan.h"

#include <QAction>
#include <QMenu>

#include <algorithm>
#include <cmath>

namespace {

// GetTypeCode values that decide which anisotropy item can be shown and whether its click opens a
// dialog.
constexpr int32_t kCodeAnisoEx = 1100;
constexpr int32_t kCodeAnisoEm = 1200;

// An anisotropy emission container offers its dialog when it holds both
// polarised scans, known by their type names: the descriptions are the
// operator's ("Em1 V-V").
bool hasPolarisedPair(const TMeasContainer& c)
{
    // The cast gives null for any other container class, so the answer is then false without a
    // scan lookup.
    const auto* aniso = dynamic_cast<const TAnisoContainer*>(&c);
    return aniso && aniso->FindPolarisedScan("VV") && aniso->FindPolarisedScan("VH");
}

} // namespace

// SetupSpectralMenus finds the items by name, so it has to follow buildDataMenu. ViewPeaksItem
// drops the handlers connected so far before it gets its own: PopUpPeaksClick is a toggle, and a
// second handler would act on the same click.
TPlot2dSpectralDlg::TPlot2dSpectralDlg(vexa::MainWindowPort& main, TMeasContainer& container,
                                       bool live, const std::string& caption)
    : TPlot2DDlg(main, container, caption, false)
{
    buildDataMenu();
    item(QStringLiteral("ViewPeaksItem"))->disconnect();
    connect(item(QStringLiteral("ViewPeaksItem")), &QAction::triggered, this,
            [this] { PopUpPeaksClick(); });
    SetupSpectralMenus();
    engine().live = live;
}

void TPlot2dSpectralDlg::buildDataMenu()
{
    QMenu* data = dataMenu();
    data->menuAction()->setVisible(true);
    auto dialog = [this](vexa::AnalysisDialog which) { return dialogCommand(which); };
    addMainItem(data, vexa::MainItem::CorrectionFiles,
                [this] { mainWindow().RunItem(vexa::MainItem::CorrectionFiles); });
    QMenu* combine = addCombineAndScaleItems(data);
    addItem(combine, "CombineAppendItem", "A&ppend...", dialog(vexa::AnalysisDialog::Append));
    addItem(data, "SmoothItem", "S&mooth...", dialog(vexa::AnalysisDialog::Smooth));
    addItem(data, "IntegrateItem", "&Integrate...", dialog(vexa::AnalysisDialog::Integrate));
    addItem(data, "DifferentiateItem", "&Differentiate...", dialog(vexa::AnalysisDialog::Differentiate));
    addItem(data, "ReverseItem", "&Reverse...", dialog(vexa::AnalysisDialog::Reverse));
    addItem(data, "SlicingItem", "Data Slicing", dialog(vexa::AnalysisDialog::Slicing))->setVisible(false);
    // The separator carries a name so that UpdateDataMenu can pick it out of the menu's actions
    // and hide it together with the anisotropy items.
    QAction* div = data->addSeparator();
    div->setObjectName("AnisoDivider");
    // The type code is tested again at the click, so a trigger on a container of another type does
    // nothing.
    addItem(data, "AnisoExItem", "Anisotropy (E&x)", [this] {
        if (container().GetTypeCode() == kCodeAnisoEx)
            vexa::showAnalysisDialog(vexa::AnalysisDialog::ExAnisotropy, *this);
    });
    addItem(data, "AnisoEmItem", "Anisotropy (E&m)", [this] {
        if (container().GetTypeCode() == kCodeAnisoEm)
            vexa::showAnalysisDialog(vexa::AnalysisDialog::EmAnisotropy, *this);
    });
    data->addSeparator()->setObjectName("N10");
    addItem(data, "PeakSetUpItem", "Peak Search Set Up...", dialog(vexa::AnalysisDialog::PeakSearchSetUp));
    addItem(data, "CorrectionItem", "Correction...", dialog(vexa::AnalysisDialog::Correction));
    QAction* peaks = addItem(popupMenu(), "PopUpPeaks", "Pea&ks", [this] { PopUpPeaksClick(); });
    peaks->setCheckable(true);
}

void TPlot2dSpectralDlg::SetupSpectralMenus()
{
    CopyMainMenuState();
    const auto corrFiles = mainWindow().ItemState(vexa::MainItem::CorrectionFiles);
    setItemsVisible({"CorrFileItem"}, corrFiles && corrFiles->visible);
    UpdateDataMenu();
    if (engine().viewMode == vexa::ViewContour)
        setItemsEnabled({"PopUpPeaks"}, false);
}

// Code 1200 alone is not enough for the emission item: it also needs both the VV and the VH scan,
// so this has to run again when the scans change. The divider shows if either item does, and
// Append is offered for 0 or 1 scan.
void TPlot2dSpectralDlg::UpdateDataMenu()
{
    const TMeasContainer& c = container();
    const bool ex = c.GetTypeCode() == kCodeAnisoEx;
    const bool em = c.GetTypeCode() == kCodeAnisoEm && hasPolarisedPair(c);
    setItemsVisible({"AnisoExItem"}, ex);
    setItemsVisible({"AnisoEmItem"}, em);
    for (QAction* a : dataMenu()->actions())
        if (a->objectName() == QLatin1String("AnisoDivider"))
            a->setVisible(ex || em);
    setItemsVisible({"CombineAppendItem"}, c.ScanCount() < 2);
}

// The base class loads first because the styles are written into its traces. Plot entries repeat
// after 15 traces: trace 0 takes entry 3, trace 14 entry 17, trace 15 entry 3 again. Peaks is
// toggled only if its check disagrees with the option, so a stored ShowPeaks can start the first
// search from here.
void TPlot2dSpectralDlg::LoadTraces()
{
    TPlot2DDlg::LoadTraces();
    // Each trace draws with its plot entry's line style.
    for (int i = 0; i < TraceCount(); ++i)
        GetTrace(i)->LineStyle =
            engine().options.Colours[vexa::kEntryPlot1 + i % vexa::kPlotColours].LineStyle;
    if (item(QStringLiteral("PopUpPeaks"))->isChecked() != engine().options.ShowPeaks)
        PopUpPeaksClick();
}

void TPlot2dSpectralDlg::ShowPlotMenus(bool show)
{
    TPlot2DDlg::ShowPlotMenus(show);
    setItemsVisible({"PopUpPeaks"}, show);
}

void TPlot2dSpectralDlg::SyncToolbar()
{
    TPlot2DDlg::SyncToolbar();
    mainWindow().EnableButton(vexa::PlotButton::Peaks, true);
}

// ---- peaks

void TPlot2dSpectralDlg::PopUpPeaksClick()
{
    // The check on PopUpPeaks is the reference state; the other item, the option and the button
    // follow it. The button text names what the next click will do, hence "Peaks Off|" while the
    // marks are on.
    const bool on = !item(QStringLiteral("PopUpPeaks"))->isChecked();
    setItemsChecked({"PopUpPeaks", "ViewPeaksItem"}, on);
    engine().options.ShowPeaks = on;
    mainWindow().SetButtonDown(vexa::PlotButton::Peaks, on, on ? QStringLiteral("Peaks Off|") : QStringLiteral("Peaks On|"));
    if (peaksFound_)
        UpdatePeakMarks();
    else
        PeakSItemClick();
}

// The check is set before the search because the search ends in UpdatePeakMarks, which hides the
// marks while Peaks is unchecked. peaksFound_ records that a search was started, not that it found
// a peak.
void TPlot2dSpectralDlg::PeakSItemClick()
{
    setItemsChecked({"PopUpPeaks"}, true);
    peaksFound_ = true;
    vexa::findPeaks(*this);
}

// Trace i is paired with scan i, up to the shorter of the two lists. The flag is cleared first, so
// a scan without marks, or one that is not a TScan, ends up showing none.
void TPlot2dSpectralDlg::UpdatePeakMarks()
{
    const bool on = item(QStringLiteral("PopUpPeaks"))->isChecked();
    const TMeasContainer& c = container();
    for (int i = 0; i < c.ScanCount() && i < TraceCount(); ++i) {
        TPlotData* t = GetTrace(i);
        t->ShowPeakMarks = 0;
        if (!on)
            continue;
        const auto* scan = dynamic_cast<const TScan*>(&c.GetScan(i));
        if (scan && !scan->PeakMarks().empty()) {
            t->PeakMarks = scan->PeakMarks();
            t->ShowPeakMarks = 1;
        }
    }
    Redraw();
}

// Puts the state back to "off, not searched", so that the toggle turns Peaks on and takes the
// search branch. With the check left on, the toggle would switch the option off instead.
void TPlot2dSpectralDlg::RedoPeakSearch()
{
    setItemsChecked({"PopUpPeaks"}, false);
    engine().options.ShowPeaks = false;
    peaksFound_ = false;
    PopUpPeaksClick();
}

void TPlot2dSpectralDlg::AddCorrClick()
{
    vexa::showAnalysisDialog(vexa::AnalysisDialog::AddCorrection, *this);
}

void TPlot2dSpectralDlg::UpdateCorrClick()
{
    vexa::showAnalysisDialog(vexa::AnalysisDialog::UpdateCorrection, *this);
}

// ---- live plotting

QPen TPlot2dSpectralDlg::livePen(const TPlotData& t, const QColor& colour) const
{
    // The double modulo keeps a negative index inside the 15 plot entries: -1 gives 14 and so
    // entry 17, while 16 gives 1 and so entry 4.
    const TColourEntry& e =
        engine().options.Colours[vexa::kEntryPlot1 + ((t.Index % vexa::kPlotColours) + vexa::kPlotColours) % vexa::kPlotColours];
    QPen pen(colour);
    pen.setStyle(vexa::Plot2DEngine::livePenStyle(e.LineStyle));
    return pen;
}

void TPlot2dSpectralDlg::AddSpectralPoint(int n, float value)
{
    vexa::Plot2DEngine& e = engine();
    TPlotData* t = liveTrace(n, "point");
    if (!t)
        return;
    firstLiveData(value, false);
    startLiveTrace(*t);
    t->LineStyle = e.options.Colours[vexa::kEntryPlot1 + ((t->Index % vexa::kPlotColours) + vexa::kPlotColours) % vexa::kPlotColours].LineStyle;
    if (!e.AppendLivePoint(*t, value))
        return;
    // A value inside the range needs only the segment from the previous point, and the very first
    // point has none.
    const int i = t->Count - 1;
    if (value >= e.dataYMin() && value <= e.dataYMax()) {
        if (t->Count >= 2) {
            const float x1 = t->XEnd, x0 = float((long double)x1 - t->Step);
            const float v0 = t->Data[size_t(i - 1)];
            const QPen pen = livePen(*t, vexa::toQColor(t->Colour));
            onBuffer([&](QPainter& p) {
                p.setClipRect(e.plotClipRect());
                e.DrawLiveSegment(p, x0, v0, x1, value, pen);
            });
        }
    } else if (value > e.dataYMax()) {
        // The headroom is 40 percent of the range. With a range of 0 to 100, a value of 120 gives
        // a top of 140; 150 lies above that, so the top becomes 1.4 * 150 = 210.
        const long double lo = e.dataYMin(), hi = e.dataYMax();
        long double top = lo + 1.4L * (hi - lo);
        if (value > top)
            top = 1.4L * value;
        SetYRange(float(top), float(lo));
        RescaleLivePlot();
    } else {
        // Below the range the value itself becomes the new minimum, without headroom.
        SetYRange(float(e.dataYMax()), value);
        RescaleLivePlot();
    }
}

void TPlot2dSpectralDlg::ReplaceXYPoint(int n, int p, float value)
{
    vexa::Plot2DEngine& e = engine();
    if (!e.hasTraces())
        return;
    TPlotData* t = liveTrace(n, "point");
    if (!t)
        return;
    if (p < 1 || p > t->points()) {
        if (e.plotError)
            e.plotError("ReplaceXYPoint fails: position " + std::to_string(p) + " is invalid");
        return;
    }
    // Both helpers take 1-based positions, as p is. With XStart 400 and Step 2, x(3) is 404.
    const auto x = [&](int k) { return float((long double)(k - 1) * t->Step + t->XStart); };
    const auto v = [&](const TPlotData& d, int k) { return d.Data[size_t(k - 1)]; };
    const QColor background = vexa::toQColor(e.options.Colours[vexa::kEntryBackground].Colour);
    // Erasing paints the old segments in the background colour, so it must come before the new
    // value is stored. The segment to p + 1 stays blank until p + 1 is replaced in turn or the
    // plot is rescaled.
    onBuffer([&](QPainter& painter) {
        painter.setClipRect(e.plotClipRect());
        const QPen erase = livePen(*t, background);
        if (t->RedrawPending && p > 1) {
            e.DrawLiveSegment(painter, x(p - 1), v(*t, p - 1), x(p), v(*t, p), erase);
            t->RedrawPending = 0;
        }
        if (p < t->points())
            e.DrawLiveSegment(painter, x(p), v(*t, p), x(p + 1), v(*t, p + 1), erase);
        if (p > 2) {
            // The erased pixels may have covered other traces: their
            // segment ending before this point is drawn again.
            for (int j = 0; j < TraceCount(); ++j) {
                const TPlotData& o = *GetTrace(j);
                if (&o == t)
                    continue;
                int q = p;
                // Finds the other trace's position at the same x, taking both to have the same
                // step. With step 1, this trace starting at 400 and the other at 390, p = 5 lies
                // at 404 and gives q = 15.
                if (o.XStart != t->XStart && t->Step != 0)
                    q = int(std::nearbyint(((long double)(p - 1) * t->Step + t->XStart - o.XStart) / t->Step)) + 1;
                if (q > 2 && q - 1 <= o.points())
                    e.DrawLiveSegment(painter, x(p - 2), v(o, q - 2), x(p - 1), v(o, q - 1),
                                      livePen(o, vexa::toQColor(o.Colour)));
            }
        }
    });
    t->Data[size_t(p - 1)] = value;
    t->YMin = std::min(t->YMin, value);
    t->YMax = std::max(t->YMax, value);
    e.ExtendRunningExtent(value);
    // The rescale takes the place of the single segment drawn below.
    if (value > e.dataYMax()) {
        const long double lo = e.dataYMin(), hi = e.dataYMax();
        SetYRange(float(lo + 1.4L * (hi - lo)), float(lo));
        RescaleLivePlot();
        return;
    }
    if (p > 1) {
        const QPen pen = livePen(*t, vexa::toQColor(t->Colour));
        onBuffer([&](QPainter& painter) {
            painter.setClipRect(e.plotClipRect());
            e.DrawLiveSegment(painter, x(p - 1), v(*t, p - 1), x(p), value, pen);
        });
    }
}

// close() delivers the close event before it returns, so the save question has to be suppressed
// beforehand.
void TPlot2dSpectralDlg::CloseWithoutQuery()
{
    ClearLiveMode();
    ReleaseFromRun();
    SuppressSavePrompt();
    close();
}

// A null window is accepted and the point is dropped, so a caller need not test for a plot.
void AddSpectralPoint(TPlot2dSpectralDlg* window, int n, float value)
{
    if (window)
        window->AddSpectralPoint(n, value);
}

void ReplaceXYPoint(TPlot2dSpectralDlg* window, int n, int position, float value)
{
    if (window)
        window->ReplaceXYPoint(n, position, value);
}
