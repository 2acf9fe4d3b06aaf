#include "acquisition/TempMapRun.h"

#include "acquisition/ScanMapRun.h"
#include "acquisition/SpectralScanLoop.h"
#include "acquisition/TSetupEmScanDlg.h"
#include "acquisition/TSetupExScanDlg.h"
#include "acquisition/TSetupSynScanDlg.h"
#include "acquisition/TwoArmScans.h"
#include "core/ScanRun.h"
#include "core/TMapContainer.h"
#include "core/TSpectralScan.h"
#include "hardware/DeviceTexts.h"
#include "hardware/TTempDetector.h"

#include <string>

namespace vexa {

namespace {

struct BaseScan {
    const char* mapName;  // "TempEmMap"
    const char* typeName; // "Temperature Emission Map"
    const char* rowName;  // "Em"
    int mode;             // of sample position 1
};

BaseScan baseScan(int scanType)
{
    switch (scanType) {
    case 1:
        return {"TempEmMap", "Temperature Emission Map", "Em", TSetupEmScanDlg::Sample(0).mode};
    case 2:
        return {"TempExMap", "Temperature Excitation Map", "Ex", TSetupExScanDlg::Sample(0).mode};
    case 3:
        return {"TempSynMap", "Temperature Synchronous Map", "Syn", TSetupSynScanDlg::Sample(0).mode};
    default:
        return {nullptr, nullptr, nullptr, -1};
    }
}

// A new scan of the base scan for emission arm `arm`, from sample
// position 1 of its dialog; shifted: an emission scan's range moved by
// the sample's Em1-to-Em2 offset (the second scan of mode T).
std::unique_ptr<TSpectralScan> newBaseScan(int scanType, int arm, TBaseLamp*& lamp, bool shifted = false)
{
    if (scanType == 3) {
        auto scan = std::make_unique<TSynSpectralScan>("", 300, "Synchronous Scan");
        TSetupSynScanDlg::SetupScan(TSetupSynScanDlg::Sample(0), *scan, lamp, arm);
        return scan;
    }
    if (scanType == 2) {
        auto scan = std::make_unique<TExEmSpectralScan>("", 200, "Excitation Scan");
        TSetupExScanDlg::SetupScan(TSetupExScanDlg::Sample(0), *scan, lamp, arm);
        return scan;
    }
    auto scan = std::make_unique<TExEmSpectralScan>("", 200, "Emission Scan");
    TSetupEmScanDlg::SetupScan(TSetupEmScanDlg::Sample(0), *scan, lamp, shifted, arm);
    return scan;
}

int measureBaseScan(int scanType, TSpectralScan& scan, TPlot2dSpectralDlg* plot, int row, int arm,
                    SwitchableLamp& lamp)
{
    if (scanType == 3)
        return RunSynchronousScan(static_cast<TSynSpectralScan&>(scan), plot, row, arm, 0, lamp);
    const bool excitation = scanType == 2;
    return RunSpectralScan(static_cast<TExEmSpectralScan&>(scan), plot, row, 0, excitation ? 0 : arm,
                           excitation ? arm : 0, 0, lamp);
}

std::unique_ptr<TTempMapContainer> newTempMap(const TempMapSettings& s, const std::string& name,
                                              const char* typeName)
{
    auto map = std::make_unique<TTempMapContainer>(name, 1400, typeName);
    map->SetMapAxis(s.startK, s.stopK, s.stepK);
    map->SetMapAxisTitles("Temperature", "K");
    map->SetTemperatureBand(s.accuracyBandK);
    map->SetStabilisationPeriod(s.stabilisationS);
    return map;
}

float rowTemperature(const TempMapSettings& s, int row)
{
    return s.startK + float(row) * s.stepK;
}

// Before row `row`: the heater to automatic (first row), the row's
// temperature set and awaited. A set point the controller refused is not
// awaited: with no time-out the wait would only end at the operator's
// abort.
int reachRowTemperature(const TempMapSettings& s, TCryostat& cryostat, int row)
{
    if (row == 0 && cryostat.SetHeaterAuto() != 0)
        return RunStopped;
    const int r = cryostat.SetTarget(s.stabilisationS, s.autoPid, s.accuracyBandK, rowTemperature(s, row));
    return r != 0 ? r : cryostat.WaitForTemperature();
}

int measurePair(int scanType, TMeasContainer& first, TSpectralScan& scan1, TPlot2dSpectralDlg* plot1,
                TSpectralScan& scan2, TPlot2dSpectralDlg* plot2, int row, SwitchableLamp& lamp)
{
    if (scanType == 3)
        return RunSynchronousTScan(first, plot1, row, static_cast<TSynSpectralScan&>(scan1), plot2, row,
                                   static_cast<TSynSpectralScan&>(scan2), 0, lamp);
    auto& em1 = static_cast<TExEmSpectralScan&>(scan1);
    auto& em2 = static_cast<TExEmSpectralScan&>(scan2);
    if (scanType == 2)
        return RunExcitationTScan(first, plot1, row, em1, plot2, row, em2, 0, 0, lamp);
    return RunEmissionTScan(first, plot1, row, em1, plot2, row, em2, 0, 0, lamp);
}

int singleArmMap(const TempMapSettings& s, const BaseScan& base, int arm, TCryostat& cryostat, int& counter)
{
    const std::string name = base.mapName + std::to_string(counter);
    ScanMapPlan plan;
    plan.name = name;
    plan.typeName = base.typeName;
    plan.axisTitle = "Temperature";
    plan.axisUnit = "K";
    plan.axisStart = s.startK;
    plan.axisStop = s.stopK;
    plan.axisStep = s.stepK;
    plan.rows = TruncatedRowCount(s.startK, s.stopK, s.stepK);
    plan.makeContainer = [&] { return newTempMap(s, name, base.typeName); };
    plan.makeRow = [&](int row, float& temperature, TBaseLamp*& lamp) {
        temperature = rowTemperature(s, row);
        auto scan = newBaseScan(s.scanType, arm, lamp);
        scan->SetDescription(format("%s%d %.1fK", base.rowName, arm, double(temperature)));
        // Stamped before the row is measured, so that a row stopped part-way
        // (which stamps nothing) is kept at its temperature as its complete
        // siblings are.
        scan->SetTemperature("K", temperature);
        return scan;
    };
    plan.beforeRow = [&](int row) { return reachRowTemperature(s, cryostat, row); };
    plan.measure = [&](TSpectralScan& scan, TPlot2dSpectralDlg* plot, int row, SwitchableLamp& lamp) {
        return measureBaseScan(s.scanType, scan, plot, row, arm, lamp);
    };
    plan.afterRow = [&](TSpectralScan& scan, int row) {
        // The temperature asked for, not the reading a complete run stamped.
        scan.SetTemperature("K", rowTemperature(s, row));
    };
    int result = RunDone;
    bool kept = false;
    try {
        result = RunScanMap(plan, &kept);
    } catch (...) {
        cryostat.EndWait();
        throw;
    }
    cryostat.EndWait();
    // A kept map holds its name: the next one takes the next number.
    if (result != RunStopped || kept)
        ++counter;
    return result == RunStopped ? 4 : 0;
}

// Mode T: both emission arms at once, Emission 1 into the first map and
// Emission 2 into the second, numbered with the counter and the next.
int twoArmMap(const TempMapSettings& s, const BaseScan& base, TCryostat& cryostat, int& counter)
{
    std::array<std::unique_ptr<GrowingMap>, 2> maps;
    for (int k = 0; k < 2; ++k)
        maps[size_t(k)] = std::make_unique<GrowingMap>(
            newTempMap(s, base.mapName + std::to_string(counter + k), base.typeName));
    auto alive = [&] { return !maps[0]->Lost() && !maps[1]->Lost(); };
    auto closeBoth = [&] {
        for (auto& map : maps)
            map->CloseWithoutQuery();
    };
    const int rows = TruncatedRowCount(s.startK, s.stopK, s.stepK);
    // Between whole rows the maps' copies are written while a row measures.
    CopiedWhileMeasuring copies;
    int result = RunDone;
    int rowsMeasured = 0;
    try {
        for (int row = 0; row < rows && result == RunDone; ++row) {
            if (!alive()) {
                result = RunStopped;
                break;
            }
            const float temperature = rowTemperature(s, row);
            TBaseLamp* lampObject = nullptr;
            std::array<TSpectralScan*, 2> held{};
            for (int k = 0; k < 2; ++k) {
                auto scan = newBaseScan(s.scanType, k + 1, lampObject, k == 1);
                scan->SetDescription(format("%s%d %.1fK", base.rowName, k + 1, double(temperature)));
                // Before the run, so that the temperature it stamps at its
                // end is the one kept.
                scan->SetTemperature("K", temperature);
                held[size_t(k)] = scan.get();
                maps[size_t(k)]->AddRow(std::move(scan), row);
            }
            result = PrepareMapRow(row, reachRowTemperature(s, cryostat, row), alive);
            if (result != RunDone)
                break;
            result = MeasureMapRow(row, [&] {
                LampSwitch lamp(lampObject);
                const int measured = measurePair(s.scanType, *maps[0]->Container(), *held[0], maps[0]->Plot(),
                                                 *held[1], maps[1]->Plot(), row, lamp);
                for (auto& map : maps) {
                    map->UpdateAxisStop(temperature);
                    if (measured <= 8)
                        map->NoteRowRun();
                }
                return measured;
            }, alive);
            if (result == RunDone) {
                ++rowsMeasured;
                for (auto& map : maps)
                    map->RowMeasured();
            }
        }
    } catch (...) {
        cryostat.EndWait();
        closeBoth();
        throw;
    }
    cryostat.EndWait();
    bool kept = result != RunStopped;
    if (result == RunStopped)
        for (auto& map : maps)
            kept = map->EndStopped(rowsMeasured > 0) || kept;
    if (kept)
        counter += 2;
    return result == RunStopped ? 4 : 0;
}

} // namespace

int RunTempMap(const TempMapSettings& settings, TCryostat& cryostat, int& counter)
{
    const BaseScan base = baseScan(settings.scanType);
    if (!base.mapName || base.mode < 0 || base.mode > 2)
        return RunStopped;
    const unsigned long ours = RunContainer::Next();
    runWindow().BeginMeasurement();
    int result = RunStopped;
    try {
        result = base.mode == 2 ? twoArmMap(settings, base, cryostat, counter)
                                : singleArmMap(settings, base, base.mode + 1, cryostat, counter);
    } catch (...) {
        runWindow().EndMeasurement();
        throw;
    }
    runWindow().EndMeasurement();
    if (result != 0)
        RunContainer::TellLostSince(ours, QStringLiteral("Temperature Map"));
    return result;
}

} // namespace vexa
