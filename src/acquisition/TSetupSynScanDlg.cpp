/*
 * Edits, stores and runs scans in which the excitation moves over a range while one or both
 * emission arms keep a fixed offset to it. Each sample has a record with the excitation arm's
 * settings and two sets of offset settings; the load, save, show and read methods reach it through
 * record(), so a derived dialog can reuse them on records of its own. SetupScan copies a record
 * into a scan object, and RunScans passes that step, the measuring functions and each sample's
 * mode to RunSteadyScans.
 */
#include "acquisition/TSetupSynScanDlg.h"

#include "acquisition/SpectralScanLoop.h"
#include "acquisition/SteadyStateRuns.h"
#include "acquisition/SpectralRunSupport.h"
#include "acquisition/TwoArmScans.h"
#include "core/TSpectralScan.h"
#include "hardware/DeviceTexts.h"
#include "hardware/TBaseLamp.h"
#include "hardware/TMonoDevice.h"
#include "platform/TRegIniQAZ.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

TSetupSynScanDlg::TSetupSynScanDlg(QWidget* parent) : TSetupBaseScanDlg(parent)
{
    setWindowTitle(QStringLiteral("Synchronous Scan Setup"));
    ScanGroup->setTitle(QStringLiteral("Excitation Scan Parameters"));
    MonoGroup[Excitation]->setVisible(false);
    WaveLbl[Emission1]->setText(QStringLiteral("Ex to Em1 offset (nm)"));
    WaveLbl[Emission2]->setText(QStringLiteral("Ex to Em2 offset (nm)"));
    setupKey_ = "\\Software\\Qorv\\Vexa\\6.10\\Spectral\\SynSetup";
    excludeExCorrectionAndReference();
}

void TSetupSynScanDlg::LoadSample(int sample, TRegIniQAZ& key)
{
    SynScanSample& s = record(sample);
    loadCommonHead(s, key);
    // The scan arm gets no wavelength pointer, as its wavelength is the range itself; the offset
    // arms below pass theirs.
    loadArmValues(key, "Scan", s.scan, nullptr, false);
    std::array<float, 3> bandwidth{};
    loadSlitSettings(sample, bandwidth);
    s.scan.Slit = bandwidth[0];
    s.offset[0].Slit = bandwidth[1];
    s.offset[1].Slit = bandwidth[2];
    const int arms = HasSecondEmissionArm() ? 2 : 1;
    for (int k = 0; k < arms; ++k)
        loadArmValues(key, "Offset" + std::to_string(k + 1), s.offset[size_t(k)],
                      &s.offset[size_t(k)].Wavelength, true);
    loadCommonRange(s, key);
    // Has to come before the loop below, which works from the adjusted stop value.
    adjustRange(Excitation, s.start, s.stop);
    // The emission end of the range stays inside the emission monochromator.
    for (int k = 0; k < arms; ++k) {
        // Clamps the sum and turns it back into an offset: with stop 700 and offset 300 the end is
        // 1000, and if that is clamped to 900 the offset becomes 200.
        float end = s.stop + s.offset[size_t(k)].Wavelength;
        clampWavelength(k + 1, end);
        s.offset[size_t(k)].Wavelength = end - s.stop;
    }
}

void TSetupSynScanDlg::SaveSample(int sample, TRegIniQAZ& key)
{
    const SynScanSample& s = record(sample);
    saveCommonHead(s, key);
    saveArmValues(key, "Scan", s.scan, nullptr, false);
    key.WriteFloat("", "ScanSlitGap", s.scan.Slit);
    // Without a second emission arm its values are not written, so those already under the key
    // stay as they are.
    const int arms = HasSecondEmissionArm() ? 2 : 1;
    for (int k = 0; k < arms; ++k) {
        const std::string prefix = "Offset" + std::to_string(k + 1);
        saveArmValues(key, prefix, s.offset[size_t(k)], &s.offset[size_t(k)].Wavelength, true);
        key.WriteFloat("", prefix + "SlitGap", s.offset[size_t(k)].Slit);
    }
    saveCommonRange(s, key);
}

void TSetupSynScanDlg::SampleToControls(int sample)
{
    const SynScanSample& s = record(sample);
    showCommon(s);
    showExcitationScanArms(s.scan, s.offset);
}

// Stops at the first value that fails. The record is filled while the checks run, so values
// accepted before a failure remain in it.
bool TSetupSynScanDlg::ControlsToSample(int sample)
{
    SynScanSample& s = record(sample);
    readCommonHead(s);
    if (!readArm(Excitation, s.scan) || !readArm(Emission1, s.offset[0]))
        return false;
    if (HasSecondEmissionArm() && !readArm(Emission2, s.offset[1]))
        return false;
    if (!checkExcitationRange(s))
        return false;
    // Index 0 is emission arm 1: mode 0 checks the first offset, mode 1 the second and mode 2
    // both.
    const std::array<bool, 2> checked{s.mode == 0 || s.mode == 2, s.mode == 1 || s.mode == 2};
    const std::array<bool, 2> corrected{s.em1Correction, s.em2Correction};
    for (int k = 0; k < 2; ++k) {
        const int arm = k + 1;
        const std::string n = std::to_string(arm);
        QLineEdit* edit = Wave[size_t(arm)];
        float& offset = s.offset[size_t(k)].Wavelength;
        if (!checked[size_t(k)]) {
            // The offset of an arm that does not scan is kept as typed, for
            // when it does; checked against the scan then.
            if (k == 1 && !HasSecondEmissionArm())
                continue;
            // Parsed into a local, so a refused text leaves the stored offset unchanged.
            double typed = offset;
            if (!vexa::readTypedNumber(edit->text().toStdString(), "Emission" + n + " offset wavelength", typed)) {
                FocusOnPage(edit);
                return false;
            }
            offset = float(typed);
            continue;
        }
        // The offset is constant, so testing both ends covers the wavelengths between them: 300 to
        // 400 with offset 50 means emission from 350 to 450.
        if (!CheckOffsetRange(edit, arm, offset, s.start, "Scan start + Emission" + n + " offset")
            || !CheckOffsetRange(edit, arm, offset, s.stop, "Scan stop + Emission" + n + " offset"))
            return false;
        if (corrected[size_t(k)]
            && !(CheckCorrectionRange(arm, "Scan start + Emission" + n + " offset ", edit, s.start + offset)
                 && CheckCorrectionRange(arm, "Scan stop + Emission" + n + " ", edit, s.stop + offset)))
            return false;
    }
    return true;
}

void TSetupSynScanDlg::SetupScan(TSynSpectralScan& scan, int sample, TBaseLamp*& lamp, int arm) const
{
    SetupScan(record(sample), scan, lamp, arm);
}

// Needs arm to be 1 or 2, since arm - 1 indexes the offsets. The lamp chosen for the record goes
// back to the caller through the reference; when it is null, the scan gets an empty lamp name.
void TSetupSynScanDlg::SetupScan(const SynScanSample& s, TSynSpectralScan& scan, TBaseLamp*& lamp, int arm)
{
    lamp = vexa::SteadyStateLamp(s.lampSource);
    scan.SetScanParameters(s.start, s.stop, s.step, s.dwell, s.repeats);
    scan.SetLampSource(lamp ? lamp->Name : std::string());
    scan.SetArmSettings(s.scan);
    scan.SetOffsetArmSettings(s.offset[size_t(arm - 1)]);
    scan.SetCorrectionFlags(s.exCorrection, arm == Emission1 ? s.em1Correction : s.em2Correction,
                            s.qcCorrection);
    scan.SetCorrectionArm(arm);
}

int TSetupSynScanDlg::RunScans()
{
    vexa::SteadyRunKind<TSynSpectralScan> kind;
    kind.counter = &Counter();
    kind.scanCode = 300;
    kind.scanName = "SyncScan";
    kind.tName = "SyncTScan";
    kind.typeName = "Synchronous Scan";
    kind.tTypeName = "Synchronous T Scan";
    // The same set-up serves single and two-arm runs, which differ here only in the arm passed in,
    // so the last flag is ignored.
    kind.setup = [this](TSynSpectralScan& scan, int sample, TBaseLamp*& lamp, int arm, bool) {
        SetupScan(scan, sample, lamp, arm);
    };
    kind.single = [](TSynSpectralScan& scan, TPlot2dSpectralDlg* plot, int arm, int position,
                     vexa::SwitchableLamp& lamp) {
        return vexa::RunSynchronousScan(scan, plot, 0, arm, position, lamp);
    };
    // Both scans are drawn in the same plot, with index 0 for scan1 and 1 for scan2.
    kind.twoArm = [](TMeasContainer& c, TPlot2dSpectralDlg* plot, TSynSpectralScan& scan1,
                     TSynSpectralScan& scan2, int position, vexa::SwitchableLamp& lamp) {
        return vexa::RunSynchronousTScan(c, plot, 0, scan1, plot, 1, scan2, position, lamp);
    };
    return vexa::RunSteadyScans<TSynSpectralScan, TSynTSpectralScan>(
        kind, [this](int p) { return MeasureFlag(p); }, [](int p) { return Sample(p).mode; });
}
