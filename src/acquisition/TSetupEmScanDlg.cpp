/*
 * Sets up and runs emission scans at a fixed excitation wavelength, on arm 1, on arm 2, or on both
 * at once in mode T with arm 2 shifted by an offset. Settings pass between registry, record and
 * controls in the Load, Save and ToControls/ToSample methods, which reach the record through the
 * virtual record(), so derived dialogs can keep larger records of their own. SetupScan copies a
 * record into a scan object, and RunScans supplies it to the shared steady-state runner.
 */
#include "acquisition/TSetupEmScanDlg.h"

#include "acquisition/SpectralRunSupport.h"
#include "acquisition/SpectralScanLoop.h"
#include "acquisition/SteadyStateRuns.h"
#include "acquisition/TwoArmScans.h"
#include "core/TSpectralScan.h"
#include "hardware/Devices.h"
#include "hardware/StoredSettings.h"
#include "platform/TRegIniQAZ.h"
#include "plots/TPlot2dSpectralDlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

TSetupEmScanDlg::TSetupEmScanDlg(QWidget* parent) : TSetupBaseScanDlg(parent)
{
    setWindowTitle(QStringLiteral("Emission Scan Setup"));
    ScanGroup->setTitle(QStringLiteral("Emission Scan Parameters"));
    ExCorrection->setText(QStringLiteral("Ex Correction Value"));
    // The scanning arms have no single wavelength to enter; the Emission2 group comes back in mode
    // T to hold the offset.
    MonoGroup[Emission1]->setVisible(false);
    MonoGroup[Emission2]->setVisible(false);
    setupKey_ = "\\Software\\Qorv\\Vexa\\6.10\\Spectral\\EmSetup";
    // Connected with this dialog as receiver, which lets a derived dialog drop the handler by
    // disconnecting that receiver.
    connect(modeButtons, &QButtonGroup::idClicked, this, [this] { MeasurementModeClick(); });
}

// In mode T the wavelength edit of arm 2 holds the offset between the arms. It is filled from the
// stored record, so a number typed earlier but not yet taken over is replaced.
void TSetupEmScanDlg::MeasurementModeClick()
{
    const bool t = selectedMode() == 2;
    MonoGroup[Emission2]->setVisible(t);
    if (!t)
        return;
    WaveLbl[Emission2]->setText(QStringLiteral("Em1 to Em2 offset (nm)"));
    showValue(Wave[Emission2], record(current_).offset2);
}

void TSetupEmScanDlg::LoadSample(int sample, TRegIniQAZ& key)
{
    EmScanSample& s = record(sample);
    loadCommonHead(s, key);
    loadArmValues(key, "Fixed", s.fixed, &s.fixed.Wavelength, false);
    // The slits come as one set in the order excitation, emission 1, emission 2.
    std::array<float, 3> bandwidth{};
    loadSlitSettings(sample, bandwidth);
    s.fixed.Slit = bandwidth[0];
    s.em1.Slit = bandwidth[1];
    s.em2.Slit = bandwidth[2];
    loadArmValues(key, "Scan1", s.em1, nullptr, true);
    if (HasSecondEmissionArm()) {
        loadArmValues(key, "Scan2", s.em2, nullptr, true);
        s.fixedWavelength2 = float(vexa::ReadFloatSetting(key, "", "FixedWavelength2", 0));
        s.offset2 = float(vexa::ReadFloatSetting(key, "", "OffsetWavelength2", 0));
    }
    loadCommonRange(s, key);
    // Limits are applied last, once mode, wavelength and range have been read. Mode T adjusts its
    // range to arm 1, since start and stop are arm 1's wavelengths there.
    clampWavelength(Excitation, s.fixed.Wavelength);
    adjustRange(s.mode == 1 ? Emission2 : Emission1, s.start, s.stop);
}

void TSetupEmScanDlg::SaveSample(int sample, TRegIniQAZ& key)
{
    const EmScanSample& s = record(sample);
    saveCommonHead(s, key);
    saveArmValues(key, "Fixed", s.fixed, &s.fixed.Wavelength, false);
    saveArmValues(key, "Scan1", s.em1, nullptr, true);
    if (HasSecondEmissionArm()) {
        saveArmValues(key, "Scan2", s.em2, nullptr, true);
        key.WriteFloat("", "FixedWavelength2", s.fixedWavelength2);
        key.WriteFloat("", "OffsetWavelength2", s.offset2);
    }
    saveCommonRange(s, key);
}

void TSetupEmScanDlg::SampleToControls(int sample)
{
    const EmScanSample& s = record(sample);
    showCommon(s);
    showValue(Wave[Excitation], s.fixed.Wavelength);
    showArm(Excitation, s.fixed);
    showArm(Emission1, s.em1);
    if (HasSecondEmissionArm())
        showArm(Emission2, s.em2);
    // Repeats what a mode click does, for the sample being shown and not for current_.
    const bool t = selectedMode() == 2;
    MonoGroup[Emission2]->setVisible(t);
    if (t) {
        WaveLbl[Emission2]->setText(QStringLiteral("Em1 to Em2 offset (nm)"));
        showValue(Wave[Emission2], s.offset2);
    }
}

// Writes into the record as it goes along and stops at the first failing check, so after false the
// record may hold a mix of new and earlier values.
bool TSetupEmScanDlg::ControlsToSample(int sample)
{
    EmScanSample& s = record(sample);
    readCommonHead(s);
    s.fixed.PolIn = PolIn[Excitation]->isChecked() ? 1 : 0;
    // isHidden() tells whether the group itself was hidden. isVisible() would also be false while
    // the dialog or a parent page is not showing, and the excitation checks would then be skipped.
    const bool exMono = !MonoGroup[Excitation]->isHidden();
    if (exMono && !CheckArmWavelength(Excitation, s.fixed.Wavelength))
        return false;
    if (s.exCorrection && exMono
        && !CheckCorrectionRange(Excitation, "Fixed Ex ", Wave[Excitation], s.fixed.Wavelength))
        return false;
    // Arm 1 is read even when arm 2 scans, and arm 2 whenever it is fitted, so the settings of an
    // idle arm are kept as well.
    if (!readArm(Excitation, s.fixed) || !readArm(Emission1, s.em1))
        return false;
    if (HasSecondEmissionArm() && !readArm(Emission2, s.em2))
        return false;
    // Mode T counts as arm 1 here; the range of its second arm is checked further down.
    const int scanArm = s.mode == 1 ? Emission2 : Emission1;
    if (!checkRange(s, scanArm))
        return false;
    const bool corrected = scanArm == Emission1 ? s.em1Correction : s.em2Correction;
    if (corrected
        && !(CheckCorrectionRange(scanArm, "Scan start ", StartVal, s.start)
             && CheckCorrectionRange(scanArm, "Scan stop ", StopVal, s.stop)))
        return false;
    if (!checkDwellAndRepeats(s))
        return false;
    // Arm 2 covers the same range moved by the offset, so both ends must lie within its limits. A
    // scan from 400 to 600 with offset 20 runs arm 2 from 420 to 620; a negative offset makes the
    // start the critical end.
    if (HasSecondEmissionArm() && s.mode == 2) {
        QLineEdit* offset = Wave[Emission2];
        if (!CheckOffsetRange(offset, Emission2, s.offset2, s.start, "Scan start + Emission2 offset")
            || !CheckOffsetRange(offset, Emission2, s.offset2, s.stop, "Scan stop + Emission2 offset"))
            return false;
        if (s.em2Correction
            && !(CheckCorrectionRange(Emission2, "Scan start + Emission2 offset ", offset, s.start + s.offset2)
                 && CheckCorrectionRange(Emission2, "Scan stop + Emission2 ", offset, s.stop + s.offset2)))
            return false;
    }
    return true;
}

// Looks the record up through record(), so a scan of a derived dialog gets that dialog's settings.
void TSetupEmScanDlg::SetupScan(TExEmSpectralScan& scan, int sample, TBaseLamp*& lamp, bool shifted,
                                int arm) const
{
    SetupScan(record(sample), scan, lamp, shifted, arm);
}

// Depends on nothing but the record passed in, so a caller may alter that record for one scan, as
// the map does for its rows. The lamp found is handed back through the reference.
void TSetupEmScanDlg::SetupScan(const EmScanSample& s, TExEmSpectralScan& scan, TBaseLamp*& lamp, bool shifted,
                                int arm)
{
    lamp = vexa::SteadyStateLamp(s.lampSource);
    // Shifted is meant for the second scan of mode T: start 400 with offset 20 becomes 420, while
    // step, dwell and repeats stay the same.
    const float shift = shifted ? s.offset2 : 0.0f;
    scan.SetScanParameters(s.start + shift, s.stop + shift, s.step, s.dwell, s.repeats);
    // The lamp may be null; the scan then gets an empty lamp name.
    scan.SetLampSource(lamp ? lamp->Name : std::string());
    scan.SetFixedArmSettings(s.fixed);
    if (arm == Emission1) {
        scan.SetArmSettings(s.em1);
        // The first flag belongs to the scanning arm, while the excitation and qcCorrection flags
        // are the same for either arm.
        scan.SetCorrectionFlags(s.em1Correction, s.exCorrection, s.qcCorrection);
    } else {
        scan.SetArmSettings(s.em2);
        scan.SetCorrectionFlags(s.em2Correction, s.exCorrection, s.qcCorrection);
    }
    scan.SetCorrectionArm(arm);
}

int TSetupEmScanDlg::RunScans()
{
    vexa::SteadyRunKind<TExEmSpectralScan> kind;
    // Passed as a pointer, so the runner works on the dialog's own counter and not on a copy.
    kind.counter = &Counter();
    kind.scanName = "EmScan";
    kind.tName = "EmTScan";
    kind.typeName = "Emission Scan";
    kind.tTypeName = "Emission T Scan";
    // The runner's flag for the second scan becomes the shift by offset2.
    kind.setup = [this](TExEmSpectralScan& scan, int sample, TBaseLamp*& lamp, int arm, bool second) {
        SetupScan(scan, sample, lamp, second, arm);
    };
    kind.single = [](TExEmSpectralScan& scan, TPlot2dSpectralDlg* plot, int arm, int position,
                     vexa::SwitchableLamp& lamp) {
        return vexa::RunSpectralScan(scan, plot, 0, 0, arm, 0, position, lamp);
    };
    kind.twoArm = [](TMeasContainer& c, TPlot2dSpectralDlg* plot, TExEmSpectralScan& scan1,
                     TExEmSpectralScan& scan2, int position, vexa::SwitchableLamp& lamp) {
        // Both arms draw into the same plot, as curves 0 and 1.
        return vexa::RunEmissionTScan(c, plot, 0, scan1, plot, 1, scan2, 0, position, lamp);
    };
    // Mode and counter come from this class's own Sample and Counter, not through record(). A
    // derived dialog with its own records therefore needs a RunScans of its own.
    return vexa::RunSteadyScans<TExEmSpectralScan, TExEmTSpectralScan>(
        kind, [this](int p) { return MeasureFlag(p); }, [](int p) { return Sample(p).mode; });
}
