#include "acquisition/TempMapRun.h"

#include "acquisition/ScanMapRun.h"
#include "acquisition/SpectralScanLoop.h"
#include "acquisition/TSetupEmScanDlg.h"
#include "acquisition/TSetupExScanDlg.h"
#include "acquisition/TSetupSynScanDlg.h"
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
// position 1 of its dialog.
std::unique_ptr<TSpectralScan> newBaseScan(int scanType, int arm, TBaseLamp*& lamp)
{
    if (scanType == 3) {
        auto scan = std::make_unique<TSynSpectralScan>("", 300, "Synchronous Scan");
        TSetupSynScanDlg::SetupScan(TSetupSynScanDlg::Sample(0), *scan, lamp, arm);
        return scan;
    }
    if (scanType == 2) {
        auto scan = std::make_unique<TExEmSpectralScan>("", 200, "Excitation Scan");
        TSetupExScanDlg::SetupScan(*scan, 0, lamp, arm);
        return scan;
    }
    auto scan = std::make_unique<TExEmSpectralScan>("", 200, "Emission Scan");
    TSetupEmScanDlg::SetupScan(TSetupEmScanDlg::Sample(0), *scan, lamp, false, arm);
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
    plan.makeContainer = [&] {
        auto map = std::make_unique<TTempMapContainer>(name, 1400, base.typeName);
        map->SetTemperatureBand(s.accuracyBandK);
        map->SetStabilisationPeriod(s.stabilisationS);
        return map;
    };
    auto rowTemperature = [&](int row) { return s.startK + float(row) * s.stepK; };
    plan.makeRow = [&](int row, float& temperature, TBaseLamp*& lamp) {
        temperature = rowTemperature(row);
        auto scan = newBaseScan(s.scanType, arm, lamp);
        scan->SetDescription(format("%s%d %.1fK", base.rowName, arm, double(temperature)));
        return scan;
    };
    plan.beforeRow = [&](int row) {
        if (row == 0 && cryostat.SetHeaterAuto() != 0)
            return RunStopped;
        // A set point the controller refused is not awaited: with no time-out
        // the wait would only end at the operator's abort.
        int r = cryostat.SetTarget(s.stabilisationS, s.autoPid, s.accuracyBandK, rowTemperature(row));
        if (r == 0)
            r = cryostat.WaitForTemperature();
        return r;
    };
    plan.measure = [&](TSpectralScan& scan, TPlot2dSpectralDlg* plot, int row, SwitchableLamp& lamp) {
        return measureBaseScan(s.scanType, scan, plot, row, arm, lamp);
    };
    plan.afterRow = [&](TSpectralScan& scan, int row) {
        // The temperature asked for, not the reading the run stamped.
        scan.SetTemperature("K", rowTemperature(row));
    };
    int result = RunDone;
    try {
        result = RunScanMap(plan);
    } catch (...) {
        cryostat.EndWait();
        throw;
    }
    cryostat.EndWait();
    if (result == RunStopped)
        return 4;
    ++counter;
    return 0;
}

} // namespace

int RunTempMap(const TempMapSettings& settings, TCryostat& cryostat, int& counter)
{
    const BaseScan base = baseScan(settings.scanType);
    if (!base.mapName || base.mode < 0 || base.mode > 1)
        return RunStopped;
    runWindow().BeginMeasurement();
    int result = RunStopped;
    try {
        result = singleArmMap(settings, base, base.mode + 1, cryostat, counter);
    } catch (...) {
        runWindow().EndMeasurement();
        throw;
    }
    runWindow().EndMeasurement();
    return result;
}

} // namespace vexa
