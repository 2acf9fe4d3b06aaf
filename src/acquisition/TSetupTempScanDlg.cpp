/*
 * Runs the setup dialogs for temperature scans, one for the water bath and one for the cryostat,
 * which derives from it. Settings travel from the registry key into a per-sample record, from
 * there into the edits, and back again through checks that refuse bad input with the focus on the
 * edit at fault. RunScans then builds scans from the records of the ticked positions and measures
 * them one after another. The virtual record() and temperatureDevice() let the shared code work on
 * the derived dialog's own records and device. The cryostat overrides call the base version first
 * and then replace or add values, so that order matters.
 */
#include "acquisition/TSetupTempScanDlg.h"

#include "acquisition/SpectralRunSupport.h"
#include "acquisition/TemperatureScanRun.h"
#include "core/ScanRun.h"
#include "hardware/DeviceTexts.h"
#include "hardware/Devices.h"
#include "hardware/StoredSettings.h"
#include "platform/TRegIniQAZ.h"
#include "platform/UiService.h"
#include "plots/TPlot2dSpectralDlg.h"
#include "widgets/Named.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

using vexa::named;

namespace {

// Only tells the operator; the caller still has to set the focus and return false.
void refuse(const char* text)
{
    vexa::messageBox(QString::fromLatin1(text), QStringLiteral("Error: out of range"),
                     vexa::MsgIcon::Warning);
}

// The checks take UTF-8 and leave a refused text as it was: it goes back
// into the edit as the operator typed it.
std::string textOf(const QLineEdit* edit)
{
    return edit->text().toStdString();
}

void setText(QLineEdit* edit, const std::string& text)
{
    edit->setText(QString::fromStdString(text));
}

} // namespace

// ---- water bath

TSetupTempScanDlg::TSetupTempScanDlg(QWidget* parent) : TSetupBaseScanDlg(parent)
{
    setWindowTitle(QStringLiteral("Temperature Scan Setup (Water Bath)"));
    ScanGroup->setTitle(QStringLiteral("Temperature Scan Parameters"));
    ScanUnitLbl->setText(QString::fromUtf8("\u00b0C"));
    // RunScans measures each ticked position once, so the repeat controls are hidden.
    RepeatLbl->setVisible(false);
    RepeatVal->setVisible(false);
    Em1Correction->setText(QStringLiteral("Em1 Correction File Value"));
    Em2Correction->setText(QStringLiteral("Em2 Correction File Value"));
    setupKey_ = "\\Software\\Qorv\\Vexa\\6.10\\Spectral\\TempScanSetup";
    // Without devices the folder is empty and the help path simply starts with "/Help".
    const std::string folder = vexa::devicesCreated() ? vexa::devices().ProgramFolder : std::string();
    setHelpFile(QString::fromStdString(folder) + "/Help/Data Acquisition.hlp");
}

// The pointer stays owned by the devices object. It is null both before the devices exist and when
// there is no sensor, so callers test it once for both cases.
TTempDetector* TSetupTempScanDlg::temperatureDevice() const
{
    return vexa::devicesCreated() ? vexa::devices().TempSensor.get() : nullptr;
}

// Fills the whole record before anything is shown. The cryostat dialog calls this first and then
// overwrites temperatureKind, tolerance and stabilisationS, which are set here to the water bath's
// values.
void TSetupTempScanDlg::LoadSample(int sample, TRegIniQAZ& key)
{
    TempScanSample& s = record(sample);
    s.temperatureKind = 1;
    loadCommonHead(s, key);
    loadArmValues(key, "Ex", s.ex, &s.ex.Wavelength, false);
    loadArmValues(key, "Em1", s.em1, &s.em1.Wavelength, true);
    if (HasSecondEmissionArm())
        loadArmValues(key, "Em2", s.em2, &s.em2.Wavelength, true);
    // Both dialogs offer the sensor's range on first use.
    const TTempDetector* sensor = vexa::devicesCreated() ? vexa::devices().TempSensor.get() : nullptr;
    // Without a sensor both ends default to 0. That range is empty, and checkTemperatures refuses
    // it because start must lie below stop.
    s.start = float(vexa::ReadFloatSetting(key, "", "ScanStart", sensor ? sensor->RangeLo : 0.0));
    s.stop = float(vexa::ReadFloatSetting(key, "", "ScanStop", sensor ? sensor->RangeHi : 0.0));
    s.step = float(vexa::ReadFloatSetting(key, "", "ScanStep", 1.0));
    s.dwell = float(vexa::ReadFloatSetting(key, "", "ScanDwell", 0.1));
    s.tolerance = 0;
    s.stabilisationS = 0;
    // Comes after the arm values so that the bandwidths of loadSlitSettings are the ones that stay
    // in the record. The array starts at zero, in the order Ex, Em1, Em2.
    std::array<float, 3> bandwidth{};
    loadSlitSettings(sample, bandwidth);
    s.ex.Slit = bandwidth[0];
    s.em1.Slit = bandwidth[1];
    s.em2.Slit = bandwidth[2];
    clampWavelength(Excitation, s.ex.Wavelength);
    clampWavelength(Emission1, s.em1.Wavelength);
    clampWavelength(Emission2, s.em2.Wavelength);
}

// Writes the record, not the edits, so ControlsToSample has to run first for typed values to be
// stored. Without a second emission arm the Em2 entries are left as they are in the registry.
void TSetupTempScanDlg::SaveSample(int sample, TRegIniQAZ& key)
{
    const TempScanSample& s = record(sample);
    saveCommonHead(s, key);
    // The prefix makes the entry names, for example "Em1" gives "Em1Wavelength" and "Em1Detector".
    // Excitation passes false and gets no detector entry.
    const auto arm = [&](const std::string& prefix, const TWaveArmSettings& a, bool detector) {
        key.WriteFloat("", prefix + "Wavelength", a.Wavelength);
        key.WriteBool("", prefix + "PolIn", a.PolIn != 0);
        key.WriteFloat("", prefix + "PolAngle", a.PolAngle);
        key.WriteFloat("", prefix + "SlitGap", a.Slit);
        if (detector)
            key.WriteInteger("", prefix + "Detector", a.DetIndex);
    };
    arm("Ex", s.ex, false);
    arm("Em1", s.em1, true);
    if (HasSecondEmissionArm())
        arm("Em2", s.em2, true);
    key.WriteFloat("", "ScanStart", s.start);
    key.WriteFloat("", "ScanStop", s.stop);
    key.WriteFloat("", "ScanStep", s.step);
    key.WriteFloat("", "ScanDwell", s.dwell);
}

void TSetupTempScanDlg::SampleToControls(int sample)
{
    const TempScanSample& s = record(sample);
    showCommon(s);
    showValue(Wave[Excitation], s.ex.Wavelength);
    showArm(Excitation, s.ex);
    showValue(Wave[Emission1], s.em1.Wavelength);
    showArm(Emission1, s.em1);
    if (HasSecondEmissionArm()) {
        showValue(Wave[Emission2], s.em2.Wavelength);
        showArm(Emission2, s.em2);
    }
    showValue(StartVal, s.start, 1);
    showValue(StopVal, s.stop, 1);
    showValue(StepVal, s.step, 1);
    showValue(DwellVal, s.dwell, 1);
}

// Reads and checks in one pass and stops at the first refusal, so the operator deals with one edit
// at a time. Fields read before the refusal are already in the record by then; a caller may use
// the record only after true.
bool TSetupTempScanDlg::ControlsToSample(int sample)
{
    TempScanSample& s = record(sample);
    readCommonHead(s);
    // Taken after readCommonHead, which brings the correction flags up to date. The three arrays
    // are indexed by arm, so their order must follow Excitation, Emission1, Emission2.
    const std::array<bool, 3> corrected{s.exCorrection, s.em1Correction, s.em2Correction};
    const std::array<TWaveArmSettings*, 3> arms{&s.ex, &s.em1, &s.em2};
    const char* const labels[] = {"Ex ", "Em1 ", "Em2 "};
    for (int arm = Excitation; arm <= Emission2; ++arm) {
        if (arm == Emission2 && !HasSecondEmissionArm())
            break;
        TWaveArmSettings& a = *arms[size_t(arm)];
        a.PolIn = PolIn[size_t(arm)]->isChecked() ? 1 : 0;
        if (!CheckArmWavelength(arm, a.Wavelength))
            return false;
        // The correction range matters only when that arm's correction is on, and it needs the
        // wavelength that was checked just before.
        if (corrected[size_t(arm)]
            && !CheckCorrectionRange(arm, labels[arm], Wave[size_t(arm)], a.Wavelength))
            return false;
        if (!readArm(arm, a))
            return false;
    }
    // The virtual call lets the cryostat dialog put its own range check in front. The dwell time
    // is not looked at until the temperatures have passed.
    return CheckTemperatureRange(s.start, s.stop, s.step) && CheckDwell(s.dwell);
}

bool TSetupTempScanDlg::CheckTemperatureRange(float& start, float& stop, float& step)
{
    return checkTemperatures(start, stop, step);
}

// Reads the edits itself, so text changed by a caller must be put back into them first. With no
// device it returns false without a message or a change of focus.
bool TSetupTempScanDlg::checkTemperatures(float& start, float& stop, float& step)
{
    const TTempDetector* device = temperatureDevice();
    if (!device)
        return false;
    // The text goes back into the edit whatever the result, since the device's check may have
    // rewritten it. Zero means accepted.
    const auto check = [&](QLineEdit* edit, const char* prefix, float& value) {
        std::string text = textOf(edit);
        const int32_t r = device->CheckTemperatureText(text, prefix, value);
        setText(edit, text);
        if (r != 0)
            FocusOnPage(edit);
        return r == 0;
    };
    if (!check(StartVal, "Scan start", start) || !check(StopVal, "Scan stop", stop))
        return false;
    // Equal temperatures are refused too, which keeps the limit for the step above zero. A scan
    // from 20 to 60 passes 40 as the largest step; one from 20 to 20 ends here.
    if (start >= stop) {
        refuse("Scan start temperature must less than stop temperature.");
        FocusOnPage(StartVal);
        return false;
    }
    std::string text = textOf(StepVal);
    const int32_t r = device->CheckStepText(text, step, "Step temperature", stop - start);
    setText(StepVal, text);
    if (r != 0)
        FocusOnPage(StepVal);
    return r == 0;
}

// Only reads the record, so it can be called twice for one sample, as mode 2 does. Any arm other
// than Emission1 is treated as the second one. The lamp is handed back for the caller to switch,
// and may be null, in which case the source name is empty.
void TSetupTempScanDlg::SetupScan(TTemperatureScan& scan, int sample, TBaseLamp*& lamp, int arm) const
{
    const TempScanSample& s = record(sample);
    lamp = vexa::SteadyStateLamp(s.lampSource);
    scan.SetParameters(s.start, s.stop, s.step, s.tolerance, s.stabilisationS, s.dwell, s.autoPid);
    scan.SetSourceName(lamp ? lamp->Name : std::string());
    scan.SetExArmSettings(s.ex);
    const bool first = arm == Emission1;
    scan.SetEmArmSettings(first ? s.em1 : s.em2);
    scan.SetCorrectionFlags(s.exCorrection, first ? s.em1Correction : s.em2Correction, s.qcCorrection);
    scan.SetEmArm(arm);
    scan.SetDescription(first ? "Em1" : "Em2");
}

int TSetupTempScanDlg::RunScans()
{
    TTempDetector* device = temperatureDevice();
    if (!device)
        return 0;
    int result = vexa::RunDone;
    // A stopped run does not leave the loop; the next ticked position is still measured. Only an
    // exception ends it early.
    for (int position = 0; position < 3; ++position) {
        if (!MeasureFlag(position))
            continue;
        // The number is used before it is advanced: a stopped run that shows no points leaves the
        // counter alone, so with the counter at 5 the next position is again "TempScan5".
        const std::string name = "TempScan" + std::to_string(Counter());
        TBaseLamp* lampObject = nullptr;
        vexa::LivePlot plot;
        // The window's copy is written while the scan measures.
        vexa::CopiedWhileMeasuring copies;
        try {
            // Mode 0 gives arm 1 and mode 1 gives arm 2; mode 2 measures both arms in the other
            // branch.
            if (record(position).mode != 2) {
                const int arm = record(position).mode + 1;
                auto scan = std::make_unique<TTemperatureScan>("", 400, "Temperature Scan");
                SetupScan(*scan, position, lampObject, arm);
                // Taken before the move: the container receives the pointer, while the scan object
                // stays where it is and the reference remains usable for the run.
                TTemperatureScan& held = *scan;
                auto* container = new TMeasContainer(name, 1000, "Temperature Scan");
                container->AddScanAndShow(std::move(scan));
                plot = dynamic_cast<TPlot2dSpectralDlg*>(container->GetPlotWindow());
                // Needs the lamp found by SetupScan, so it is created after it. It lives until the
                // end of this branch, thus for the whole measurement.
                vexa::LampSwitch lamp(lampObject);
                result = vexa::RunTemperatureScan(held, plot.data(), position, lamp, *device);
            } else {
                auto scan1 = std::make_unique<TTemperatureScan>("", 400, "Temperature Scan");
                auto scan2 = std::make_unique<TTemperatureScan>("", 400, "Temperature Scan");
                // Both calls look up the same sample's lamp, so the second one does not change
                // lampObject.
                SetupScan(*scan1, position, lampObject, Emission1);
                SetupScan(*scan2, position, lampObject, Emission2);
                TTemperatureScan& first = *scan1;
                TTemperatureScan& second = *scan2;
                auto* container = new TTemperatureTScan(name, 1000, "Temperature T Scan");
                // Adding both brings the container's x range (the run's
                // temperatures) up to date.
                container->AddScanAndShow(std::move(scan1));
                container->AddScanAndShow(std::move(scan2));
                plot = dynamic_cast<TPlot2dSpectralDlg*>(container->GetPlotWindow());
                vexa::LampSwitch lamp(lampObject);
                result = container->RunScan(plot.data(), first, second, position, lamp, *device);
            }
        } catch (...) {
            // Closes the plot of the failed run without asking, then passes the exception on. The
            // counter is not advanced.
            vexa::ClosePlotWithoutQuery(plot);
            throw;
        }
        // A stopped scan that kept its points holds its name: the next one
        // takes the next number.
        if (result != vexa::RunStopped || vexa::ShowsPoints(plot))
            ++Counter();
    }
    return result != vexa::RunDone ? 4 : 0;
}

// ---- cryostat

TSetupTempCryostatScanDlg::TSetupTempCryostatScanDlg(QWidget* parent) : TSetupTempScanDlg(parent)
{
    // The base constructor has already set the water bath's title, unit and key; these lines
    // replace them.
    setWindowTitle(QStringLiteral("Temperature Scan Setup (Cryostat)"));
    ScanUnitLbl->setText(QStringLiteral("K"));
    setupKey_ = "\\Software\\Qorv\\Vexa\\6.10\\Spectral\\CryostatTempScanSetup";
    // Relies on the base class having given ScanGroup a QGridLayout, as the cast gives null for
    // any other layout. The new widgets go into row 2 and belong to ScanGroup, which deletes them.
    auto* grid = qobject_cast<QGridLayout*>(ScanGroup->layout());
    AccuracyVal = named(new QLineEdit(QStringLiteral("00.10"), ScanGroup), "AccuracyVal");
    StabilisationVal = named(new QLineEdit(QStringLiteral("1"), ScanGroup), "StabilisationVal");
    CheckBoxAutoPID = named(new QCheckBox(QStringLiteral("Auto PID"), ScanGroup), "CheckBoxAutoPID");
    CheckBoxAutoPID->setChecked(true);
    grid->addWidget(new QLabel(QString::fromUtf8("Accuracy Band \u00b1"), ScanGroup), 2, 0);
    grid->addWidget(AccuracyVal, 2, 1);
    // Spans columns 2 and 3, which is why the edit follows in column 4.
    grid->addWidget(new QLabel(QStringLiteral("Stabilisation Time"), ScanGroup), 2, 2, 1, 2);
    grid->addWidget(StabilisationVal, 2, 4);
    grid->addWidget(new QLabel(QStringLiteral("s"), ScanGroup), 2, 5);
    grid->addWidget(CheckBoxAutoPID, 2, 6);
}

// Must keep returning the cryostat: the checks below cast the result to TCryostat without testing
// its type.
TTempDetector* TSetupTempCryostatScanDlg::temperatureDevice() const
{
    return vexa::devicesCreated() ? vexa::devices().Cryostat.get() : nullptr;
}

void TSetupTempCryostatScanDlg::LoadSample(int sample, TRegIniQAZ& key)
{
    TSetupTempScanDlg::LoadSample(sample, key);
    TempScanSample& s = record(sample);
    s.temperatureKind = 2;
    // The defaults used on first use, 0.1, 1 s and automatic PID on, agree with what the
    // constructor puts into the controls.
    s.tolerance = float(vexa::ReadFloatSetting(key, "", "AccuracyBand", 0.1));
    s.stabilisationS = key.ReadInteger("", "StabilisationPeriod", 1);
    s.autoPid = key.ReadBool("", "UseAutoPID", true);
}

void TSetupTempCryostatScanDlg::SaveSample(int sample, TRegIniQAZ& key)
{
    TSetupTempScanDlg::SaveSample(sample, key);
    const TempScanSample& s = record(sample);
    key.WriteFloat("", "AccuracyBand", s.tolerance);
    key.WriteInteger("", "StabilisationPeriod", s.stabilisationS);
    key.WriteBool("", "UseAutoPID", s.autoPid);
}

void TSetupTempCryostatScanDlg::SampleToControls(int sample)
{
    TSetupTempScanDlg::SampleToControls(sample);
    const TempScanSample& s = record(sample);
    // Replaces the four texts the base has just written, this time with showValue's default
    // format.
    showValue(StartVal, s.start);
    showValue(StopVal, s.stop);
    showValue(StepVal, s.step);
    showValue(DwellVal, s.dwell);
    showValue(AccuracyVal, s.tolerance);
    StabilisationVal->setText(QString::number(s.stabilisationS));
    CheckBoxAutoPID->setChecked(s.autoPid);
}

bool TSetupTempCryostatScanDlg::ControlsToSample(int sample)
{
    if (!TSetupTempScanDlg::ControlsToSample(sample))
        return false;
    TempScanSample& s = record(sample);
    // Not null here: the base call returns true only after CheckTemperatureRange has found the
    // device.
    auto* cryostat = static_cast<TCryostat*>(temperatureDevice());
    std::string text = textOf(AccuracyVal);
    // The step check serves for the accuracy band as well, with a fixed limit of 10 in place of
    // the scan's span.
    const int32_t r = cryostat->CheckStepText(text, s.tolerance, "Accuracy band", 10.0f);
    setText(AccuracyVal, text);
    if (r != 0) {
        FocusOnPage(AccuracyVal);
        return false;
    }
    // Parsed into a local, so a refused period does not reach the record. Typing 150 leaves 150 in
    // the edit and the former value in the record, while 0 and 100 are both accepted.
    int seconds = s.stabilisationS;
    if (!vexa::readTypedInteger(StabilisationVal->text().toStdString(), "Stabilisation Period", seconds)) {
        FocusOnPage(StabilisationVal);
        return false;
    }
    StabilisationVal->setText(QString::number(seconds));
    if (seconds < 0 || seconds > 100) {
        refuse("Stabilisation Period must be in the range 0 to 100 s");
        FocusOnPage(StabilisationVal);
        return false;
    }
    s.stabilisationS = seconds;
    s.autoPid = CheckBoxAutoPID->isChecked();
    return true;
}

// Lets the cryostat look at both ends together before the common checks. Its result is not used
// here; the verdict comes from checkTemperatures.
bool TSetupTempCryostatScanDlg::CheckTemperatureRange(float& start, float& stop, float& step)
{
    auto* cryostat = static_cast<TCryostat*>(temperatureDevice());
    if (!cryostat)
        return false;
    std::string low = textOf(StartVal), high = textOf(StopVal);
    cryostat->CheckRangeTexts(low, high, start, stop);
    // Both texts must be back in the edits before checkTemperatures, which reads them from there
    // and sets start and stop again.
    setText(StartVal, low);
    setText(StopVal, high);
    return checkTemperatures(start, stop, step);
}
