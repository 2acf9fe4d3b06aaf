#pragma once
// TSetupBaseScanDlg: the set-up base of the emission, excitation and
// synchronous scans: pages General, Excitation, Emission1 and Emission2;
// per-sample settings for positions 1 to 3 kept in the registry below the
// dialog's key ("\Sample1" .. "\Sample3", "pageID" beside them); the
// measurement mode, the correction choices and per arm the wavelength,
// bandwidth, polariser, detector and lamp; the checks of those values.
//
// Descendants keep one record per sample position for the program's life
// and implement the four per-sample operations. ControlsToSample runs the
// checks in order and stops at the first that fails (its message shown,
// the focus on its control and page); it answers whether all passed, and
// the values read before the failure stay stored.

#include "acquisition/TSetupScanDlg.h"

#include "core/TArmSettings.h"
#include "platform/ProgramRecords.h"

#include <array>
#include <string>

class QButtonGroup;
class QComboBox;
class QRadioButton;
class QTabWidget;
class TRegIniQAZ;

// What every steady-state sample record holds besides its arm settings.
struct ScanSampleCommon {
    int32_t mode = 0; // 0 L1, 1 L2, 2 T
    bool exCorrection = false, em1Correction = false, em2Correction = false, qcCorrection = false;
    int32_t lampSource = 0; // 0 the shuttered lamp ("External"), 1 the microsecond flash lamp
    float start = 0, stop = 0, step = 1, dwell = 0.1f;
    int32_t repeats = 1;
    // Loaded from the registry at least once since the program started:
    // the record holds the operator's settings (the temperature map
    // measures with those of its base scan's dialog).
    bool loaded = false;
};

// The per-sample records of one dialog class (sample positions 1 to 3) and
// the number its next run names its scans with (from 1), kept for the
// program's life. Each dialog class has a record type of its own.
template <class Record>
struct SteadySetupState {
    static Record& Sample(int index)
    {
        static std::array<Record, 3> samples;
        static const bool resettable = vexa::RegisterProgramRecord([] { samples = {}; });
        (void)resettable;
        return samples.at(static_cast<size_t>(index));
    }
    static int& Counter()
    {
        static int counter = 1;
        return counter;
    }
};

class TSetupBaseScanDlg : public TSetupScanDlg {
    Q_OBJECT
public:
    enum Arm { Excitation = 0, Emission1 = 1, Emission2 = 2 };

    explicit TSetupBaseScanDlg(QWidget* parent = nullptr);

    void FormShow() override;
    // Checks the shown sample; with all passed, writes "pageID" and saves
    // every sample. Answers whether the checks passed.
    bool ApplyBtnClick();
    // Apply; when it passed, the Measure flags and the modal result 1.
    virtual void StartBtnClick();
    // The Position group chose `position`: refused (old position selected
    // again) when the shown sample fails its checks.
    void SamplePositionClick(int position);
    void UpdateCorrectionChoices();
    void ShowNormalisation(bool visible);
    int CurrentSample() const { return current_; }

    // Arm checks: the device check of the arm's monochromator, polariser or
    // slit with the arm's label; false with the focus on the control.
    bool CheckArmWavelength(int arm, float& wavelength);
    bool CheckArmPolAngle(int arm, float& angle);
    bool CheckArmBandwidth(int arm, float& bandwidth);
    // A correction file's range at a wavelength (excitation file; emission
    // arm 1 or 2: file A or B by the arm's detector buttons).
    bool CheckCorrectionRange(int arm, const std::string& label, QWidget* control, float wavelength);
    // An offset of `arm` from `base`: 0 or more, base + offset within the
    // arm monochromator's range.
    bool CheckOffsetRange(QLineEdit* edit, int arm, float& offset, float base, const std::string& label);

    static bool HasSecondEmissionArm();

    // ---- controls
    QTabWidget* PageControl;
    std::array<QWidget*, 3> ArmPage{};
    QWidget* GeneralPage;
    QGroupBox* SamplePosition;
    QButtonGroup* positionButtons;
    QGroupBox* MeasurementMode;
    QButtonGroup* modeButtons;
    QGroupBox* CorrectionGroup;
    QCheckBox* QcCorrection;
    QCheckBox* displaycorrcheckbox;
    QLabel* NormalizeLabel;
    QLineEdit* NormalizeWvEdit;
    QLabel* NormalizeUnit;
    QCheckBox* ExCorrection;
    QCheckBox* Em1Correction;
    QCheckBox* Em2Correction;
    std::array<QGroupBox*, 3> MonoGroup{};
    std::array<QLabel*, 3> WaveLbl{};
    std::array<QLineEdit*, 3> Wave{};
    std::array<QGroupBox*, 3> SlitsGroup{};
    std::array<QLineEdit*, 3> BandwidthValue{};
    std::array<QCheckBox*, 3> PolIn{};
    std::array<QComboBox*, 3> PolAngle{};
    QRadioButton* ExtLampBtn;
    QRadioButton* uFLampBtn;
    // Detector A and B of the emission arms ([1], [2]; [0] unused).
    std::array<std::array<QRadioButton*, 2>, 3> Detector{};

protected:
    virtual void LoadSample(int sample, TRegIniQAZ& key) {}
    virtual void SaveSample(int sample, TRegIniQAZ& key) {}
    virtual void SampleToControls(int sample) = 0;
    virtual bool ControlsToSample(int sample) = 0;
    void FocusOnPage(QWidget* control) override;

    // ---- helpers of the descendants' per-sample operations
    // The common values and their registry names ("Mode", the four flags,
    // "LampSource"; "ScanStart" .. "ScanRepeats"): head first, range last.
    static void loadCommonHead(ScanSampleCommon& s, TRegIniQAZ& key);
    static void loadCommonRange(ScanSampleCommon& s, TRegIniQAZ& key);
    static void saveCommonHead(const ScanSampleCommon& s, TRegIniQAZ& key);
    static void saveCommonRange(const ScanSampleCommon& s, TRegIniQAZ& key);
    // prefix + "Wavelength" (when wavelength is given), "PolIn", "PolAngle"
    // and (with detector) "Detector".
    static void loadArmValues(TRegIniQAZ& key, const std::string& prefix, TArmSettings& s,
                              float* wavelength, bool detector);
    static void saveArmValues(TRegIniQAZ& key, const std::string& prefix, const TArmSettings& s,
                              const float* wavelength, bool detector);
    void showCommon(const ScanSampleCommon& s);
    // Mode, flags (checked and enabled) and lamp source from the controls.
    void readCommonHead(ScanSampleCommon& s) const;
    // Start, stop and step on the arm, dwell and repeats.
    bool checkRange(ScanSampleCommon& s, int arm);
    bool checkDwellAndRepeats(ScanSampleCommon& s);
    // The signal-rate bandwidths of a sample (0 for an arm whose Bandwidth
    // group is hidden or a missing value).
    void loadSlitSettings(int sample, std::array<float, 3>& bandwidth) const;
    // Start and stop clamped into the arm monochromator's range; an empty
    // range becomes start - 100 (at least the lower limit) to start + 100.
    static void adjustRange(int arm, float& start, float& stop);
    static void clampWavelength(int arm, float& wavelength);
    // One arm's polariser, bandwidth and (emission arms) detector.
    void showArm(int arm, const TArmSettings& settings);
    // Detector (emission arms), polariser in, then the checks of the angle
    // (when in) and the bandwidth (when its group shows).
    bool readArm(int arm, TArmSettings& settings);
    // The excitation arm's settings and the emission arms' wavelength
    // settings (their fixed wavelengths or offsets in the Wave edits), as
    // the excitation and synchronous dialogs show them.
    void showExcitationScanArms(const TArmSettings& scan, const std::array<TWaveArmSettings, 2>& emission);
    // The excitation range (start, stop, step), its correction-file range
    // when ExCorrection is set, dwell and repeats.
    bool checkExcitationRange(ScanSampleCommon& s);
    // The per-sample key of a sample (0 to 2).
    std::string sampleKey(int sample) const;
    bool detectorAChecked(int arm) const;
    int selectedMode() const;
    void selectMode(int mode);

    // The excitation and synchronous dialogs: the excitation correction
    // file and the reference detector exclude each other (checking one
    // clears and disables the other; clearing it offers the other again
    // where its file or detector allows).
    void excludeExCorrectionAndReference();

    int current_ = 0;

private:
    QWidget* buildArmPage(int arm);
    void buildGeneralPage();

    std::string pageName_;
};
