/*
 * Adds a range of emission offsets to the synchronous scan dialog and measures one synchronous
 * scan for each offset, as rows of a map. Loading, saving, showing and reading a sample run the
 * base class's part first and then treat the three offset fields; both parts work on the same
 * record, because record() hands out this dialog's own samples. RunScans then builds a plan from a
 * sample's record for each ticked position, with callbacks that set up and measure a single row.
 */
#include "acquisition/TSetupSynMapDlg.h"

#include "acquisition/ScanMapRun.h"
#include "acquisition/SpectralScanLoop.h"
#include "core/ScanRun.h"
#include "core/TSpectralScan.h"
#include "hardware/DeviceTexts.h"
#include "hardware/StoredSettings.h"
#include "platform/TRegIniQAZ.h"
#include "platform/UiService.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>


TSetupSynMapDlg::TSetupSynMapDlg(QWidget* parent) : TSetupSynScanDlg(parent)
{
    setWindowTitle(QStringLiteral("Synchronous Map Setup"));
    ScanGroup->setTitle(QStringLiteral("Synchronous Map Parameters"));
    const auto range = addRangeRow("Ex scan from", "Em offset from", {"EmStartVal", "EmStopVal", "EmStepVal"});
    EmStartVal = range[0];
    EmStopVal = range[1];
    EmStepVal = range[2];
    modeButtons->button(2)->setVisible(false);
    MonoGroup[Emission1]->setVisible(false);
    MonoGroup[Emission2]->setVisible(false);
    // Set after the base constructor has stored its own key, so the map's settings stay apart from
    // those of the synchronous scan.
    setupKey_ = "\\Software\\Qorv\\Vexa\\6.10\\Spectral\\SynMapSetup";
}

void TSetupSynMapDlg::LoadSample(int sample, TRegIniQAZ& key)
{
    TSetupSynScanDlg::LoadSample(sample, key);
    SynMapSample& s = Sample(sample);
    // Mode 2, both arms at once, has its button hidden here, so a stored 2 becomes 0, emission arm
    // 1.
    if (s.mode > 1)
        s.mode = 0;
    s.offsetStart = float(vexa::ReadFloatSetting(key, "", "EmOffsetStart", 0));
    s.offsetStop = float(vexa::ReadFloatSetting(key, "", "EmOffsetStop", 0));
    s.offsetStep = float(vexa::ReadFloatSetting(key, "", "EmOffsetStep", 1));
}

void TSetupSynMapDlg::SaveSample(int sample, TRegIniQAZ& key)
{
    TSetupSynScanDlg::SaveSample(sample, key);
    const SynMapSample& s = Sample(sample);
    key.WriteFloat("", "EmOffsetStart", s.offsetStart);
    key.WriteFloat("", "EmOffsetStop", s.offsetStop);
    key.WriteFloat("", "EmOffsetStep", s.offsetStep);
}

void TSetupSynMapDlg::SampleToControls(int sample)
{
    TSetupSynScanDlg::SampleToControls(sample);
    const SynMapSample& s = Sample(sample);
    showValue(EmStartVal, s.offsetStart);
    showValue(EmStopVal, s.offsetStop);
    showValue(EmStepVal, s.offsetStep);
}

bool TSetupSynMapDlg::ControlsToSample(int sample)
{
    if (!TSetupSynScanDlg::ControlsToSample(sample))
        return false;
    SynMapSample& s = Sample(sample);
    const int arm = s.mode == 1 ? Emission2 : Emission1;
    const std::string n = std::to_string(arm);
    // The smallest offset is tested with the scan start and the largest with the scan stop, the
    // two extremes of emission over the whole map: a scan from 300 to 400 with offsets 20 to 60
    // reaches from 320 to 460.
    if (!CheckOffsetRange(EmStartVal, arm, s.offsetStart, s.start, "Scan start + Emission" + n + " Map")
        || !CheckOffsetRange(EmStopVal, arm, s.offsetStop, s.stop, "Scan stop + Emission" + n + " Map"))
        return false;
    if (s.offsetStart >= s.offsetStop) {
        vexa::messageBox(QStringLiteral("Em offset start wavelength must be less than stop wavelength."),
                         QStringLiteral("Error: out of range"), vexa::MsgIcon::Warning);
        FocusOnPage(EmStartVal);
        return false;
    }
    // Comes after the order check, so the maximum is positive; offsets 20 to 60 allow a step of up
    // to 40.
    if (!checkStepEdit(EmStepVal, arm, s.offsetStep, s.offsetStop - s.offsetStart))
        return false;
    const bool corrected = arm == Emission1 ? s.em1Correction : s.em2Correction;
    return !corrected
           || (CheckCorrectionRange(arm, "Scan start + Emission" + n + " Map ", EmStartVal, s.start + s.offsetStart)
               && CheckCorrectionRange(arm, "Scan stop + Emission" + n + " ", EmStopVal, s.stop + s.offsetStop));
}

int TSetupSynMapDlg::RunScans()
{
    return vexa::RunMapPositions([this](int p) { return MeasureFlag(p); }, Counter(),
                                 [](int position, const std::string& number, bool& kept) {
        SynMapSample& s = Sample(position);
        const int arm = s.mode == 1 ? Emission2 : Emission1;
        vexa::ScanMapPlan plan;
        plan.name = "SynMap" + number;
        plan.typeName = "Offset Synchronous Map";
        plan.axisTitle = "Em Offset";
        plan.axisUnit = "nm";
        plan.axisStart = s.offsetStart;
        plan.axisStop = s.offsetStop;
        plan.axisStep = s.offsetStep;
        plan.rows = vexa::RoundedRowCount(s.offsetStart, s.offsetStop, s.offsetStep);
        plan.makeRow = [&](int row, float& offset, TBaseLamp*& lamp) {
            auto scan = std::make_unique<TSynSpectralScan>("", 300, "Synchronous Scan");
            // Computed from the row number rather than added up row by row, so rounding errors do
            // not accumulate: start 20 and step 5 give 35 for row 3.
            offset = float(row) * s.offsetStep + s.offsetStart;
            // SetupScan takes the offset from the record, so it has to be written there before
            // that call.
            s.offset[size_t(arm - 1)].Wavelength = offset;
            scan->SetDescription(vexa::format("Em%d offset %.2fnm", arm, double(offset)));
            SetupScan(s, *scan, lamp, arm);
            return scan;
        };
        plan.measure = [&](TSpectralScan& scan, TPlot2dSpectralDlg* plot, int row, vexa::SwitchableLamp& lamp) {
            // The downcast relies on makeRow creating nothing but TSynSpectralScan objects.
            return vexa::RunSynchronousScan(static_cast<TSynSpectralScan&>(scan), plot, row, arm, position, lamp);
        };
        return vexa::RunScanMap(plan, &kept);
    });
}
