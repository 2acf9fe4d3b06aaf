/*
 * Sets up and runs excitation scans, where the excitation arm steps and one or both emission arms
 * stand still. Settings travel from the registry key to a sample's record, from there to the
 * controls and back, and finally through SetupScan into the scan objects that RunScans has
 * measured. The instance methods that load, save, show and read settings reach the record through
 * the virtual record(), so a descendant can reuse them on records of its own.
 */
#include "acquisition/TSetupExScanDlg.h"

#include "acquisition/SpectralScanLoop.h"
#include "acquisition/SteadyStateRuns.h"
#include "acquisition/SpectralRunSupport.h"
#include "acquisition/TwoArmScans.h"
#include "core/TSpectralScan.h"
#include "hardware/TBaseLamp.h"
#include "platform/TRegIniQAZ.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>

// Adapts the shared dialog to a scanned excitation arm: the excitation entry of MonoGroup is
// hidden, because that arm has no fixed wavelength to enter.
TSetupExScanDlg::TSetupExScanDlg(QWidget* parent) : TSetupBaseScanDlg(parent)
{
    setWindowTitle(QStringLiteral("Excitation Scan Setup"));
    ScanGroup->setTitle(QStringLiteral("Excitation Scan Parameters"));
    ExCorrection->setText(QStringLiteral("Ex Correction File Data"));
    Em1Correction->setText(QStringLiteral("Em1 Correction Value"));
    Em2Correction->setText(QStringLiteral("Em2 Correction Value"));
    MonoGroup[Excitation]->setVisible(false);
    setupKey_ = "\\Software\\Qorv\\Vexa\\6.10\\Spectral\\ExSetup";
    excludeExCorrectionAndReference();
}

// Applies the exclusion between the excitation correction file and the reference detector to the
// state the dialog opens with: a ticked ExCorrection wins, and QcCorrection is cleared and locked.
void TSetupExScanDlg::FormShow()
{
    TSetupBaseScanDlg::FormShow();
    if (ExCorrection->isChecked()) {
        QcCorrection->setEnabled(false);
        QcCorrection->setChecked(false);
        displaycorrcheckbox->setVisible(false);
        ShowNormalisation(displaycorrcheckbox->isChecked());
    }
}

// The scanned arm is loaded with a null wavelength pointer since its record has none; the emission
// arms pass the address of theirs.
void TSetupExScanDlg::LoadSample(int sample, TRegIniQAZ& key)
{
    ExScanSample& s = record(sample);
    loadCommonHead(s, key);
    loadArmValues(key, "Scan", s.scan, nullptr, false);
    // One bandwidth per arm: index 0 is the excitation arm, 1 and 2 are the emission arms, which
    // sit at 0 and 1 in fixed.
    std::array<float, 3> bandwidth{};
    loadSlitSettings(sample, bandwidth);
    s.scan.Slit = bandwidth[0];
    s.fixed[0].Slit = bandwidth[1];
    s.fixed[1].Slit = bandwidth[2];
    loadArmValues(key, "Fixed1", s.fixed[0], &s.fixed[0].Wavelength, true);
    if (HasSecondEmissionArm())
        loadArmValues(key, "Fixed2", s.fixed[1], &s.fixed[1].Wavelength, true);
    loadCommonRange(s, key);
    // Range and wavelengths are fitted to the monochromators only after they have been loaded, as
    // stored values may not suit the present arms.
    adjustRange(Excitation, s.start, s.stop);
    clampWavelength(Emission1, s.fixed[0].Wavelength);
    if (HasSecondEmissionArm())
        clampWavelength(Emission2, s.fixed[1].Wavelength);
}

// Mirrors LoadSample under the same names. Without a second emission arm "Fixed2" is left alone
// here, so values stored earlier are not overwritten.
void TSetupExScanDlg::SaveSample(int sample, TRegIniQAZ& key)
{
    const ExScanSample& s = record(sample);
    saveCommonHead(s, key);
    saveArmValues(key, "Scan", s.scan, nullptr, false);
    saveArmValues(key, "Fixed1", s.fixed[0], &s.fixed[0].Wavelength, true);
    if (HasSecondEmissionArm())
        saveArmValues(key, "Fixed2", s.fixed[1], &s.fixed[1].Wavelength, true);
    saveCommonRange(s, key);
}

void TSetupExScanDlg::SampleToControls(int sample)
{
    const ExScanSample& s = record(sample);
    showCommon(s);
    showExcitationScanArms(s.scan, s.fixed);
}

// Checks the controls in order and returns false at the first refusal. Both emission arms are
// checked whatever the mode, the second one only if it exists.
bool TSetupExScanDlg::ControlsToSample(int sample)
{
    ExScanSample& s = record(sample);
    readCommonHead(s);
    if (!readArm(Excitation, s.scan))
        return false;
    const std::array<bool, 2> corrected{s.em1Correction, s.em2Correction};
    for (int arm = Emission1; arm <= Emission2; ++arm) {
        if (arm == Emission2 && !HasSecondEmissionArm())
            break;
        TWaveArmSettings& fixed = s.fixed[size_t(arm - 1)];
        // Comes before the correction check, which needs the accepted wavelength.
        if (!CheckArmWavelength(arm, fixed.Wavelength))
            return false;
        const std::string label = arm == Emission1 ? "Fixed Em1 " : "Fixed Em2 ";
        // The correction range matters only if the correction of this arm is switched on.
        if (corrected[size_t(arm - 1)]
            && !CheckCorrectionRange(arm, label, Wave[size_t(arm)], fixed.Wavelength))
            return false;
        if (!readArm(arm, fixed))
            return false;
    }
    return checkExcitationRange(s);
}

// Goes through record(), so a descendant's scans are filled from its own records.
void TSetupExScanDlg::SetupScan(TExEmSpectralScan& scan, int sample, TBaseLamp*& lamp, int arm) const
{
    SetupScan(record(sample), scan, lamp, arm);
}

// Emission arm 1 uses fixed[0] and em1Correction, arm 2 uses fixed[1] and em2Correction. The lamp
// found is also handed back to the caller; if there is none, the scan gets an empty lamp name.
void TSetupExScanDlg::SetupScan(const ExScanSample& s, TExEmSpectralScan& scan, TBaseLamp*& lamp, int arm)
{
    lamp = vexa::SteadyStateLamp(s.lampSource);
    scan.SetScanParameters(s.start, s.stop, s.step, s.dwell, s.repeats);
    scan.SetLampSource(lamp ? lamp->Name : std::string());
    scan.SetArmSettings(s.scan);
    scan.SetFixedArmSettings(s.fixed[size_t(arm - 1)]);
    scan.SetCorrectionFlags(s.exCorrection, arm == Emission1 ? s.em1Correction : s.em2Correction,
                            s.qcCorrection);
    scan.SetCorrectionArm(arm);
}

// Describes this kind of scan to the shared loop RunSteadyScans through names and callbacks: setup
// fills a scan, single measures on one arm, and twoArm measures on both and draws into one plot.
int TSetupExScanDlg::RunScans()
{
    vexa::SteadyRunKind<TExEmSpectralScan> kind;
    kind.counter = &Counter();
    kind.scanName = "ExScan";
    kind.tName = "ExTScan";
    kind.typeName = "Excitation Scan";
    kind.tTypeName = "Excitation T Scan";
    // The last argument, a flag, is ignored, as SetupScan has no use for it here.
    kind.setup = [this](TExEmSpectralScan& scan, int sample, TBaseLamp*& lamp, int arm, bool) {
        SetupScan(scan, sample, lamp, arm);
    };
    kind.single = [](TExEmSpectralScan& scan, TPlot2dSpectralDlg* plot, int arm, int position,
                     vexa::SwitchableLamp& lamp) {
        return vexa::RunSpectralScan(scan, plot, 0, 0, 0, arm, position, lamp);
    };
    kind.twoArm = [](TMeasContainer& c, TPlot2dSpectralDlg* plot, TExEmSpectralScan& scan1,
                     TExEmSpectralScan& scan2, int position, vexa::SwitchableLamp& lamp) {
        return vexa::RunExcitationTScan(c, plot, 0, scan1, plot, 1, scan2, 0, position, lamp);
    };
    return vexa::RunSteadyScans<TExEmSpectralScan, TExEmTSpectralScan>(
        kind, [this](int p) { return MeasureFlag(p); }, [](int p) { return Sample(p).mode; });
}
