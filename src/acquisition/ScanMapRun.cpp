#include "acquisition/ScanMapRun.h"

#include "acquisition/MeasurementAbort.h"
#include "core/ScanRun.h"
#include "core/TMapContainer.h"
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
                    const std::function<int(int, const std::string&)>& measureMap)
{
    int result = RunDone;
    for (int position = 0; position < 3; ++position) {
        if (!ticked(position))
            continue;
        runWindow().BeginMeasurement();
        try {
            result = measureMap(position, std::to_string(counter));
        } catch (...) {
            runWindow().EndMeasurement();
            throw;
        }
        runWindow().EndMeasurement();
        if (result != RunStopped)
            ++counter;
    }
    return result != RunDone ? 4 : 0;
}

int RunScanMap(const ScanMapPlan& plan)
{
    TMapContainer* container = plan.makeContainer ? plan.makeContainer().release()
                                                  : new TMapContainer(plan.name, 1300, plan.typeName);
    container->SetMapAxis(plan.axisStart, plan.axisStop, plan.axisStep);
    container->SetMapAxisTitles(plan.axisTitle, plan.axisUnit);
    // Until the first row opens the window nobody else owns the container.
    std::unique_ptr<TMapContainer> unshown(container);
    LivePlot plot;
    int result = RunDone;
    try {
        for (int row = 0; row < plan.rows && result == RunDone; ++row) {
            if (row > 0 && !plot) {
                // The operator closed the map's window (with its container)
                // between rows: nothing left to measure into.
                result = RunStopped;
                break;
            }
            float axisValue = 0;
            TBaseLamp* lampObject = nullptr;
            std::unique_ptr<TSpectralScan> scan = plan.makeRow(row, axisValue, lampObject);
            TSpectralScan& held = *scan;
            if (row > 0)
                plot->EraseAnnotation();
            container->AddScanAndShow(std::move(scan));
            if (row == 0) {
                unshown.release();
                plot = dynamic_cast<TPlot2dSpectralDlg*>(container->GetPlotWindow());
            } else {
                plot->DrawAnnotation();
            }
            if (plan.beforeRow) {
                const int before = plan.beforeRow(row);
                if (before != RunDone)
                    result = row == 0 ? RunStopped : ::ConfirmStopMeasurement();
                if (!plot)
                    result = RunStopped;
                if (result != RunDone)
                    break;
            }
            for (bool again = true; again;) {
                LampSwitch lamp(lampObject);
                const int measured = plan.measure(held, plot.data(), row, lamp);
                UpdateMapAxisStop(plot ? container : nullptr, axisValue);
                result = RowFailureAnswer(measured, row);
                // The operator may have closed the window (and the row's
                // scan with it) while the question was open.
                if (!plot)
                    result = RunStopped;
                again = measured > 8 && result == RunDone;
            }
            if (result == RunDone && plan.afterRow)
                plan.afterRow(held, row);
        }
    } catch (...) {
        ClosePlotWithoutQuery(plot);
        throw;
    }
    if (result == RunStopped)
        ClosePlotWithoutQuery(plot);
    return result;
}

} // namespace vexa
