/*
 * Sets up and runs an excitation-emission map on top of the emission scan dialog. The base class
 * loads, shows and checks the emission part of a record, and the overrides here call it first and
 * then handle the excitation range and start offsets of the same record. RunScans turns a record
 * into a plan whose callbacks build and measure one emission scan per row, changing the record
 * briefly while a row is set up. It relies on values that ControlsToSample has already checked.
 */
#include "acquisition/TSetupEmMapDlg.h"

#include "acquisition/ScanMapRun.h"
#include "acquisition/SpectralScanLoop.h"
#include "core/ScanRun.h"
#include "core/TSpectralScan.h"
#include "hardware/DeviceTexts.h"
#include "hardware/StoredSettings.h"
#include "hardware/TMonoDevice.h"
#include "platform/TRegIniQAZ.h"
#include "platform/UiService.h"
#include "widgets/Named.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QRadioButton>

#include <cmath>

using vexa::named;

namespace {

// Shows the message only; the caller moves the focus to the edit and returns false itself.
void outOfRange(const std::string& text)
{
    vexa::messageBox(QString::fromLatin1(text), QStringLiteral("Error: out of range"), vexa::MsgIcon::Warning);
}

} // namespace

TSetupEmMapDlg::TSetupEmMapDlg(QWidget* parent) : TSetupEmScanDlg(parent)
{
    setWindowTitle(QStringLiteral("Emission Map Setup"));
    ScanGroup->setTitle(QStringLiteral("Emission Map Parameters"));
    const auto range = addRangeRow("Em scan from", "Ex scan from", {"ExStartVal", "ExStopVal", "ExStepVal"});
    ExStartVal = range[0];
    ExStopVal = range[1];
    ExStepVal = range[2];

    // Only L1 and L2, and no handler: the emission monochromator groups
    // hold the start offsets whatever the mode.
    modeButtons->button(2)->setVisible(false);
    // The handler connected by the base constructor hides the Emission2 group whenever a mode
    // other than T is clicked, which would take the Em2 start offset off the page.
    disconnect(modeButtons, &QButtonGroup::idClicked, this, nullptr);
    // Hiding this group also makes the base ControlsToSample skip its check of a single excitation
    // wavelength, which a map takes from its rows instead.
    MonoGroup[Excitation]->setVisible(false);
    Em1Adjust = named(new QCheckBox(QStringLiteral("Em1 start > Ex"), MonoGroup[Emission1]), "Em1Adjust");
    Em2Adjust = named(new QCheckBox(QStringLiteral("Em2 start > Ex"), MonoGroup[Emission2]), "Em2Adjust");
    MonoGroup[Emission1]->layout()->addWidget(Em1Adjust);
    MonoGroup[Emission2]->layout()->addWidget(Em2Adjust);
    for (int arm = Emission1; arm <= Emission2; ++arm)
        WaveLbl[size_t(arm)]->setText(QStringLiteral("Start offset (nm)"));
    // Replaces the key set by the base constructor, so the map's settings stay apart from the
    // emission scan's.
    setupKey_ = "\\Software\\Qorv\\Vexa\\6.10\\Spectral\\ExEmMapSetup";
}

void TSetupEmMapDlg::LoadSample(int sample, TRegIniQAZ& key)
{
    // Fills the emission part of the map's own record, because the base reaches it through the
    // virtual record(). For a stored mode T it adjusts the scan range to arm 1, which agrees with
    // the fallback to mode 0 below.
    TSetupEmScanDlg::LoadSample(sample, key);
    EmMapSample& s = Sample(sample);
    // A map has no mode T.
    if (s.mode > 1)
        s.mode = 0;
    s.exStart = float(vexa::ReadFloatSetting(key, "", "ExStart", 0));
    s.exStop = float(vexa::ReadFloatSetting(key, "", "ExStop", 0));
    s.exStep = float(vexa::ReadFloatSetting(key, "", "ExStep", 1));
    s.em1Adjust = key.ReadBool("", "Em1Adjust", false);
    s.em1StartOffset = float(vexa::ReadFloatSetting(key, "", "Em1StartOffset", 0));
    s.em2Adjust = key.ReadBool("", "Em2Adjust", false);
    s.em2StartOffset = float(vexa::ReadFloatSetting(key, "", "Em2StartOffset", 0));
    adjustRange(Excitation, s.exStart, s.exStop);
}

void TSetupEmMapDlg::SaveSample(int sample, TRegIniQAZ& key)
{
    TSetupEmScanDlg::SaveSample(sample, key);
    const EmMapSample& s = Sample(sample);
    key.WriteFloat("", "ExStart", s.exStart);
    key.WriteFloat("", "ExStop", s.exStop);
    key.WriteFloat("", "ExStep", s.exStep);
    key.WriteBool("", "Em1Adjust", s.em1Adjust);
    key.WriteFloat("", "Em1StartOffset", s.em1StartOffset);
    key.WriteBool("", "Em2Adjust", s.em2Adjust);
    key.WriteFloat("", "Em2StartOffset", s.em2StartOffset);
}

void TSetupEmMapDlg::SampleToControls(int sample)
{
    // Must come first: outside mode T the base hides the Emission2 group, and the lines below show
    // it again with the start offset in its wavelength edit.
    TSetupEmScanDlg::SampleToControls(sample);
    const EmMapSample& s = Sample(sample);
    showValue(ExStartVal, s.exStart);
    showValue(ExStopVal, s.exStop);
    showValue(ExStepVal, s.exStep);
    MonoGroup[Emission1]->setVisible(true);
    Em1Adjust->setChecked(s.em1Adjust);
    showValue(Wave[Emission1], s.em1StartOffset);
    MonoGroup[Emission2]->setVisible(HasSecondEmissionArm());
    WaveLbl[Emission2]->setText(QStringLiteral("Start offset (nm)"));
    if (HasSecondEmissionArm()) {
        Em2Adjust->setChecked(s.em2Adjust);
        showValue(Wave[Emission2], s.em2StartOffset);
    }
}

bool TSetupEmMapDlg::ControlsToSample(int sample)
{
    // The base call settles mode, scan range and step, which the start offset checks below divide
    // by and compare with.
    if (!TSetupEmScanDlg::ControlsToSample(sample))
        return false;
    EmMapSample& s = Sample(sample);
    if (!checkWavelength(ExStartVal, Excitation, "Ex Scan start", s.exStart)
        || !checkWavelength(ExStopVal, Excitation, "Ex Scan stop", s.exStop))
        return false;
    // Equal ends are refused too, so 300 to 300 nm is not accepted as a map of one row.
    if (s.exStart >= s.exStop) {
        outOfRange("Ex Scan start wavelength must be less than stop wavelength.");
        FocusOnPage(ExStartVal);
        return false;
    }
    if (!checkStepEdit(ExStepVal, Excitation, s.exStep, s.exStop - s.exStart))
        return false;
    if (s.exCorrection
        && !(CheckCorrectionRange(Excitation, "Ex Scan start ", ExStartVal, s.exStart)
             && CheckCorrectionRange(Excitation, "Ex Scan stop ", ExStopVal, s.exStop)))
        return false;
    s.em1Adjust = Em1Adjust->isChecked();
    // The offset has to fit the scan only when the mode selects this arm and its box is ticked.
    if (!checkStartOffset(Emission1, s, s.mode == 0 && s.em1Adjust))
        return false;
    if (HasSecondEmissionArm()) {
        s.em2Adjust = Em2Adjust->isChecked();
        if (!checkStartOffset(Emission2, s, s.mode == 1 && s.em2Adjust))
            return false;
    }
    return true;
}

// Reads, snaps and checks in that order, so the tests see the value the monochromator resolution
// allows and not the one typed.
bool TSetupEmMapDlg::checkStartOffset(int arm, EmMapSample& s, bool used)
{
    QLineEdit* edit = Wave[size_t(arm)];
    float& stored = arm == Emission1 ? s.em1StartOffset : s.em2StartOffset;
    double typed = stored;
    if (!vexa::readTypedNumber(edit->text().toStdString(), vexa::format("Em%d start offset", arm), typed)) {
        FocusOnPage(edit);
        return false;
    }
    float offset = float(typed);
    if (!used) {
        // Kept as typed for when the arm scans; checked against the scan then.
        stored = offset;
        return true;
    }
    if (TMonoDevice* m = mono(arm))
        m->SnapToResolution(offset);
    // Shows the snapped value before the tests, so a message refers to the number the operator
    // sees.
    showValue(edit, offset);
    const float steps = offset / s.step;
    // The tolerance of a hundredth of a step absorbs float rounding in the division. With a step
    // of 0.5, an offset of 5 gives 10 steps and passes, while 5.3 gives 10.6 and is refused. Zero
    // is a whole number of steps but fails the first condition.
    if (!(offset >= s.step && std::fabs(steps - std::nearbyint(steps)) <= 0.01f)) {
        outOfRange(vexa::format("Em%d start offset value must be a multiple of the emission scan step size.", arm));
        FocusOnPage(edit);
        return false;
    }
    stored = offset;
    // The row at the excitation stop starts furthest up. With Ex stop 400, offset 10 and emission
    // stop 405 it would start at 410, past the end of the scan.
    if (offset + s.exStop > s.stop) {
        outOfRange(vexa::format("Em%d start offset value + Ex stop value is greater than emission scan stop.", arm));
        FocusOnPage(edit);
        return false;
    }
    return true;
}

int TSetupEmMapDlg::RunScans()
{
    return vexa::RunMapPositions([this](int p) { return MeasureFlag(p); }, Counter(),
                                 [this](int position, const std::string& number, bool& kept) {
        EmMapSample& s = Sample(position);
        // makeRow changes s.start in the live record, so the value from the dialog is kept here
        // both as the origin of the grid and for putting it back.
        const float dialogStart = s.start;
        const int arm = s.mode == 1 ? Emission2 : Emission1;
        const bool adjust = arm == Emission1 ? s.em1Adjust : s.em2Adjust;
        const float startOffset = arm == Emission1 ? s.em1StartOffset : s.em2StartOffset;
        vexa::ScanMapPlan plan;
        plan.name = "EmMap" + number;
        plan.typeName = "Excitation Emission Map";
        plan.axisTitle = "Ex Wavelength";
        plan.axisUnit = "nm";
        plan.axisStart = s.exStart;
        plan.axisStop = s.exStop;
        plan.axisStep = s.exStep;
        plan.rows = vexa::RoundedRowCount(s.exStart, s.exStop, s.exStep);
        // The callbacks capture locals of this lambda by reference, so the plan must not be used
        // after it returns.
        plan.makeRow = [&](int row, float& excitation, TBaseLamp*& lamp) {
            auto scan = std::make_unique<TExEmSpectralScan>("", 200, "Emission Scan");
            // Computed from the row number and not by adding steps up, so rounding errors do not
            // accumulate over the rows.
            excitation = float(row) * s.exStep + s.exStart;
            // SetupScan hands s.fixed to the scan, so the row's excitation has to be in the record
            // before that call.
            s.fixed.Wavelength = excitation;
            scan->SetDescription(vexa::format("Ex%d %.2fnm", arm, double(excitation)));
            // With a step of zero the search below could never reach its target.
            if (adjust && s.step > 0) {
                // Whole emission steps from the dialog's start, so that the
                // row's points lie on the same grid as the other rows'.
                int k = 0;
                // Stops at the first grid point not below the target. With start 310, step 2 and
                // offset 10, excitation 320 gives exactly 330 (k = 10), and 321 gives 332 (k =
                // 11). A target below the dialog's start leaves k at 0, so a row never starts
                // earlier than the dialog says.
                while (excitation + startOffset > dialogStart + float(k) * s.step)
                    ++k;
                s.start = dialogStart + float(k) * s.step;
            }
            SetupScan(s, *scan, lamp, false, arm);
            // Without this the shifted start of one row would remain in the sample's settings
            // after the run.
            s.start = dialogStart;
            return scan;
        };
        plan.measure = [&](TSpectralScan& scan, TPlot2dSpectralDlg* plot, int row, vexa::SwitchableLamp& lamp) {
            // The cast holds because makeRow creates no other kind of scan.
            return vexa::RunSpectralScan(static_cast<TExEmSpectralScan&>(scan), plot, row, 0, arm, Excitation,
                                         position, lamp);
        };
        return vexa::RunScanMap(plan, &kept);
    });
}
