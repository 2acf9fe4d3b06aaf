#include "acquisition/ScanMapRun.h"

#include "acquisition/MeasurementAbort.h"
#include "acquisition/RunAutosave.h"
#include "core/ScanRun.h"
#include "core/TMapContainer.h"
#include "core/TScan.h"
#include "core/TSpectralScan.h"
#include "plots/TPlot2dSpectralDlg.h"

#include <cmath>

namespace vexa {

namespace {

int checkedRowCount(float rows, float step)
{
    // A record that never passed the checks (a position loaded but not
    // shown) may hold no usable step.
    if (!(step > 0) || !std::isfinite(rows) || rows < 1)
        return 0;
    return rows > 1e6f ? 1000000 : int(rows);
}

} // namespace

int RoundedRowCount(float start, float stop, float step)
{
    return checkedRowCount(std::nearbyint((stop - start) / step + 1), step);
}

int TruncatedRowCount(float start, float stop, float step)
{
    // The quotient of a range that holds a whole number of steps may come
    // out just below it in single precision (77 to 78 by 0.1 gives 9.99998).
    return checkedRowCount(std::trunc((stop - start) / step + 1 + 1e-4f), step);
}

int RowFailureAnswer(int result, int row)
{
    if (result <= 8)
        return result;
    if (row == 0)
        return RunStopped;
    return ::ConfirmStopMeasurement();
}

int RunMapPositions(const std::function<bool(int)>& ticked, int& counter,
                    const std::function<int(int, const std::string&, bool&)>& measureMap)
{
    const unsigned long ours = RunContainer::Next();
    int result = RunDone;
    for (int position = 0; position < 3; ++position) {
        if (!ticked(position))
            continue;
        // A map window the operator closed ends the run.
        if (RunContainer::LostSince(ours))
            break;
        runWindow().BeginMeasurement();
        bool kept = false;
        try {
            result = measureMap(position, std::to_string(counter), kept);
        } catch (...) {
            runWindow().EndMeasurement();
            throw;
        }
        runWindow().EndMeasurement();
        if (result != RunStopped || kept)
            ++counter;
    }
    if (result != RunDone)
        RunContainer::TellLostSince(ours, QStringLiteral("Map"));
    return result != RunDone ? 4 : 0;
}

GrowingMap::GrowingMap(std::unique_ptr<TMapContainer> container) : guard_(std::move(container)) {}

GrowingMap::~GrowingMap() = default;

bool GrowingMap::Lost() const
{
    return guard_.Lost();
}

TPlot2dSpectralDlg* GrowingMap::Plot() const
{
    return plot_.data();
}

void GrowingMap::AddRow(std::unique_ptr<TSpectralScan> scan, int row)
{
    if (row > 0 && plot_)
        plot_->EraseAnnotation();
    const bool first = guard_.Window() == nullptr && !guard_.Lost();
    guard_.Add(std::move(scan));
    lastRowRun_ = false;
    if (first)
        plot_ = dynamic_cast<TPlot2dSpectralDlg*>(guard_.Window());
    else if (plot_)
        plot_->DrawAnnotation();
}

int PrepareMapRow(int row, int before, const std::function<bool()>& alive)
{
    int result = RunDone;
    if (before != RunDone)
        result = row == 0 ? RunStopped : ::ConfirmStopMeasurement();
    return alive() ? result : RunStopped;
}

int MeasureMapRow(int row, const std::function<int()>& measureOnce, const std::function<bool()>& alive)
{
    for (;;) {
        const int measured = measureOnce();
        int result = RowFailureAnswer(measured, row);
        // The operator may have closed a window (and the row's scan with
        // it) while the question was open.
        if (!alive())
            result = RunStopped;
        if (measured <= 8 || result != RunDone)
            return result;
    }
}

int RunScanMap(const ScanMapPlan& plan, bool* kept)
{
    auto container = plan.makeContainer ? plan.makeContainer()
                                        : std::make_unique<TMapContainer>(plan.name, 1300, plan.typeName);
    container->SetMapAxis(plan.axisStart, plan.axisStop, plan.axisStep);
    container->SetMapAxisTitles(plan.axisTitle, plan.axisUnit);
    GrowingMap map(std::move(container));
    // Between whole rows the map's copy is written while a row measures,
    // the row marked partial.
    CopiedWhileMeasuring copies;
    auto alive = [&] { return !map.Lost(); };
    int result = RunDone;
    int rowsMeasured = 0;
    try {
        for (int row = 0; row < plan.rows && result == RunDone; ++row) {
            // The operator closed the map's window (with its container)
            // between rows: nothing left to measure into.
            if (map.Lost()) {
                result = RunStopped;
                break;
            }
            float axisValue = 0;
            TBaseLamp* lampObject = nullptr;
            std::unique_ptr<TSpectralScan> scan = plan.makeRow(row, axisValue, lampObject);
            TSpectralScan& held = *scan;
            map.AddRow(std::move(scan), row);
            if (plan.beforeRow) {
                result = PrepareMapRow(row, plan.beforeRow(row), alive);
                if (result != RunDone)
                    break;
            }
            result = MeasureMapRow(row, [&] {
                LampSwitch lamp(lampObject);
                const int measured = plan.measure(held, map.Plot(), row, lamp);
                map.UpdateAxisStop(axisValue);
                if (measured <= 8)
                    map.NoteRowRun();
                return measured;
            }, alive);
            if (result == RunDone && plan.afterRow)
                plan.afterRow(held, row);
            if (result == RunDone) {
                ++rowsMeasured;
                map.RowMeasured();
            }
        }
    } catch (...) {
        map.CloseWithoutQuery();
        throw;
    }
    const bool stays = result == RunStopped ? map.EndStopped(rowsMeasured > 0) : !map.Lost();
    if (kept)
        *kept = stays;
    return result;
}

void GrowingMap::RowMeasured()
{
    if (TMapContainer* map = Container())
        AutosaveRunContainer(*map, false);
}

bool GrowingMap::EndStopped(bool rowsMeasured)
{
    // A row that was dropped leaves only whole rows: none is partial.
    const bool dropped = dropUnmeasuredRows();
    const bool measured = rowsMeasured || ShowsPoints(plot_);
    if (!measured)
        guard_.NoteClosedByRun();
    return EndRunWindow(plot_, RunStopped, measured, dropped ? 0 : 1);
}

bool GrowingMap::dropUnmeasuredRows()
{
    TMapContainer* map = Container();
    if (!map)
        return false;
    // Rows are added before they are measured: the last may hold no point
    // (stopped while its temperature was awaited, when its positioning
    // failed, or before its first point), and only the last can.
    const int rows = map->ScanCount();
    if (rows == 0)
        return false;
    const auto* last = dynamic_cast<const TScan*>(&map->GetScan(rows - 1));
    if (!last || (lastRowRun_ && last->GetPointCount() > 0))
        return false;
    map->DeleteScan(rows - 1);
    float start = 0, stop = 0, step = 0;
    map->GetMapAxis(start, stop, step);
    if (rows > 1)
        map->SetMapAxis(start, float(rows - 2) * step + start, step);
    if (plot_)
        plot_->ReloadTraces();
    return true;
}

} // namespace vexa
