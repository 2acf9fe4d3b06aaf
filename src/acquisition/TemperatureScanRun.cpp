#include "acquisition/TemperatureScanRun.h"

#include "acquisition/SpectralRunSupport.h"
#include "core/ScanRun.h"
#include "core/TCorrFiles.h"
#include "hardware/TTempDetector.h"
#include "plots/TPlot2dSpectralDlg.h"

#include <array>
#include <memory>
#include <vector>

namespace vexa {

namespace {

// What one run measures: one scan (modes L1, L2) or both arms' scans
// (mode T), at count temperatures start + i x step.
struct TemperatureSeries {
    std::vector<TTemperatureScan*> scans;
    float start = 0;
    float step = 0;
    int count = 0;

    float temperature(int i) const { return start + float(i) * step; }
};

// The scan's correction factors, stored and applied as its flags say, so
// that the live points and a later redraw of the same data agree.
void takeCorrectionFactors(TTemperatureScan& scan)
{
    std::array<bool, 3> stored{}, applied{};
    scan.GetCorrectionFlags(stored, applied);
    float factor = 0;
    if (stored[1]) {
        scan.GetCorrectionFactor(0, factor);
        scan.SetExFactor(factor);
    }
    if (stored[2]) {
        scan.GetCorrectionFactor(scan.GetEmArm(), factor);
        scan.SetEmFactor(factor);
    }
    scan.SetAppliedFlags(stored);
}

// The value the operator sees for a raw sum: divided by each factor whose
// flag is set (a factor that is not above 0 is told once per run).
float displayed(const TTemperatureScan& scan, float raw, ZeroCorrectionNotice& notice)
{
    std::array<bool, 3> stored{}, applied{};
    scan.GetCorrectionFlags(stored, applied);
    if (applied[1])
        DivideByCorrection(raw, scan.GetExFactor(), scan.GetExWavelength(), notice);
    if (applied[2])
        DivideByCorrection(raw, scan.GetEmFactor(), scan.GetEmWavelength(), notice);
    return raw;
}

// The device steps of one point up to the readings: the temperature set,
// the light path closed for the wait and opened again. Non-zero when a
// step failed or the water bath is already at the next point.
int approachPoint(const TemperatureSeries& series, int i, TTempDetector& device, TCryostat* cryostat,
                  SwitchableLamp& lamp)
{
    const TTemperatureScan& first = *series.scans.front();
    const float target = series.temperature(i);
    int r = cryostat ? cryostat->SetTarget(first.GetStabilisationPeriod(), first.GetAutomaticPid(),
                                           first.GetTolerance(), target)
                     : device.SetTemperature(target);
    if (r == 0)
        r = lamp.SwitchOff();
    if (r == 0)
        r = device.WaitForTemperature();
    if (r == 0)
        r = lamp.SwitchOn();
    // A bath that ran past the next point's temperature would measure the
    // wrong point.
    if (r == 0 && !cryostat && !(device.Temperature < series.temperature(i + 1)))
        r = 1;
    return r;
}

int runSeries(const TemperatureSeries& series, TPlot2dSpectralDlg* window, int samplePosition,
              SwitchableLamp& lamp, TTempDetector& device)
{
    RunInstrument& instrument = runInstrument();
    const LivePlot plot(window);
    auto* cryostat = dynamic_cast<TCryostat*>(&device);
    TTemperatureScan& first = *series.scans.front();

    std::vector<int> channels;
    for (TTemperatureScan* scan : series.scans)
        channels.push_back(instrument.DetectorChannel(scan->GetEmArm(), scan->GetEmDetector()));
    RunBindings bindings(channels, window, first.GetDwell());

    for (TTemperatureScan* scan : series.scans) {
        scan->Data().assign(size_t(series.count), 0.0f);
        takeCorrectionFactors(*scan);
    }
    first.BeginRun();
    for (size_t k = 1; k < series.scans.size(); ++k)
        instrument.ShowCountPanel(series.scans[k]->GetEmArm());

    ZeroCorrectionNotice notice;
    int result = RunDone;
    int measured = 0;
    // What a stop keeps, for the copy written while the run measures.
    std::vector<std::unique_ptr<LeadingPoints>> kept;
    for (TTemperatureScan* scan : series.scans)
        kept.push_back(std::make_unique<LeadingPoints>(*scan));
    try {
        if (!cryostat) {
            device.SetTemperature(series.temperature(0));
            device.SettleCountdown = 10;
        }
        for (TTemperatureScan* scan : series.scans)
            if (result == RunDone && scan->PositionArms(lamp, samplePosition) != 0)
                result = RunStopped;
        if (result == RunDone) {
            const int r = cryostat ? cryostat->SetHeaterAuto() : device.WaitForTemperature();
            if (r != 0)
                result = RunStopped;
        }
        for (int i = 0; i < series.count; ++i) {
            std::vector<float> values(series.scans.size(), 0.0f);
            // A point whose steps failed is measured again when the operator
            // goes on, from its own temperature: no failed reading, and no
            // hole, enters the scan.
            bool read = false;
            while (result == RunDone && !read) {
                // An abort pressed while the detector was read would be
                // cleared when the next wait re-arms the button.
                result = PointAbortCheck();
                if (result != RunDone)
                    break;
                std::string why;
                int r = approachPoint(series, i, device, cryostat, lamp);
                for (size_t k = 0; k < series.scans.size() && r == 0; ++k) {
                    TTemperatureScan& scan = *series.scans[k];
                    r = ReadPointDetector(scan.GetEmArm(), scan.GetEmDetector(), scan.GetDwell(), values[k], why);
                }
                read = r == 0;
                if (!read)
                    result = AskStopAfterFailure(why);
            }
            // A stop ends the scan at the points measured so far.
            if (result != RunDone)
                break;
            ++measured;
            for (size_t k = 0; k < series.scans.size(); ++k) {
                TTemperatureScan& scan = *series.scans[k];
                float& sum = scan.Data()[size_t(i)];
                sum += values[k];
                const float shown = displayed(scan, sum, notice);
                instrument.ShowCount(scan.GetEmArm(), 0, shown);
                if (plot)
                    plot->AddSpectralPoint(int(k), shown);
                kept[k]->PointMeasured();
            }
            CopyWhileMeasuring(plot);
        }
    } catch (const std::exception& e) {
        ShowRunException(e);
        result = RunStopped;
    }
    if (result == RunStopped && measured < series.count) {
        // The scans end at the last temperature measured.
        for (TTemperatureScan* scan : series.scans)
            scan->KeepLeadingPoints(std::min(measured, scan->GetPointCount()));
        if (plot)
            plot->ReloadTraces();
    }
    if (result != RunStopped && plot) {
        for (size_t k = 0; k < series.scans.size(); ++k)
            plot->PrepareScanPass(int(k), 1, 1);
        plot->EndScanPass(1, 1);
    }
    try {
        lamp.SwitchOff();
    } catch (const std::exception&) {
        // The light path could not be closed: the first failure is the one told.
    }
    for (size_t k = 1; k < series.scans.size(); ++k)
        instrument.HideCountPanel(series.scans[k]->GetEmArm());
    first.EndRun();
    device.EndWait();
    bindings.release();
    notice.Show();
    EndRunWindow(plot, result, measured > 0, int(series.scans.size()));
    return result;
}

} // namespace

int RunTemperatureScan(TTemperatureScan& scan, TPlot2dSpectralDlg* plot, int samplePosition,
                       SwitchableLamp& lamp, TTempDetector& device)
{
    TemperatureSeries series;
    series.scans = {&scan};
    series.start = scan.GetXMin();
    series.step = scan.GetStep();
    series.count = std::max(scan.GetPointCount(), 0);
    return runSeries(series, plot, samplePosition, lamp, device);
}

} // namespace vexa

int TTemperatureTScan::RunScan(TPlot2dSpectralDlg* plot, TTemperatureScan& em1, TTemperatureScan& em2,
                               int samplePosition, vexa::SwitchableLamp& lamp, TTempDetector& device)
{
    vexa::TemperatureSeries series;
    series.scans = {&em1, &em2};
    series.start = GetXMin();
    series.step = GetMinStep();
    series.count = std::max(em1.GetPointCount(), 0);
    return vexa::runSeries(series, plot, samplePosition, lamp, device);
}
