#pragma once
// The correction scans: the raw spectral response of one arm over a range,
// as a plain spectral scan (type 100) that the operator saves and later
// chooses as a correction file. TSetupCorrScanDlg holds what both set-ups
// share (arm, polariser, bandwidth, range); TSetupCorrEmScanDlg measures an
// emission arm in front of a calibrated source (the light path is not
// switched), TSetupCorrExScanDlg the excitation arm with the reference
// detector looking at the lamp (the light path is opened and closed; the
// reading is divided by the reference detector's correction when that file
// is named).
//
// One set of values for the whole program, shared by both dialogs and all
// arms, loaded from the arm's key at every show and saved by Apply / Start:
// "\Software\Qorv\Vexa\6.10\Spectral\" + "QcCorrSetup" (arm 0),
// "Em1CorrSetup", "Em2CorrSetup".

#include "acquisition/TSetupScanDlg.h"

#include "core/TArmSettings.h"

class QComboBox;
class TBaseLamp;
class QRadioButton;

struct CorrScanSetup {
    TArmSettings arm;
    int32_t lampIndex = 0; // 0 the shuttered lamp, 1 the microsecond flash lamp (excitation)
    std::string lampSource; // the source's name typed by the operator (emission)
    float start = 0, stop = 0, step = 1, dwell = 0.1f;
    int32_t repeats = 1;
};

class TSetupCorrScanDlg : public TSetupScanDlg {
    Q_OBJECT
public:
    explicit TSetupCorrScanDlg(QWidget* parent = nullptr);

    static CorrScanSetup& Setup();

    // The arm (0 excitation, 1 or 2 emission) and its caption: window
    // caption, arm group, polariser and bandwidth as the arm has them.
    virtual void SetArm(int arm, const QString& caption);
    void LoadSettings();
    void SaveSettings();
    // The Measure group hidden; the values clamped to what the arm's devices
    // take, the range made non-empty; the controls filled.
    void FormShow() override;
    // Polariser, bandwidth, range, dwell and repeats into the shared values;
    // false when a check failed.
    virtual bool ApplyBtnClick();
    void StartBtnClick();
    virtual int RunScans() = 0;

    bool CheckPolAngle();
    bool CheckBandwidth();
    int Arm() const { return arm_; }

    QGroupBox* ArmGroup;
    QCheckBox* PolIn;
    QComboBox* PolAngle;
    QGroupBox* GapGroup;
    QLineEdit* CorrBandwidthValue;
    QGroupBox* SourceGroup;

protected:
    // The run both descendants share: the scan and its container, measured
    // by MeasureScan; the window of a run that ended with 3, 9 or 10 closed
    // unasked; the counter up unless the run ended with 3. 4 when the result
    // is not 0.
    int measure(const std::string& scanName, const std::string& typeName,
                const std::string& containerName, const std::string& lampSource,
                TBaseLamp* lamp, int& counter);

    int arm_ = 0;
    QString caption_;
    QVBoxLayout* sourceLayout_;
};

class TSetupCorrEmScanDlg : public TSetupCorrScanDlg {
    Q_OBJECT
public:
    explicit TSetupCorrEmScanDlg(QWidget* parent = nullptr);
    static int& Counter();

    void SetArm(int arm, const QString& caption) override;
    void FormShow() override;
    bool ApplyBtnClick() override;
    int RunScans() override;

    QLineEdit* LampEdit;
    QRadioButton* DetectorA;
    QRadioButton* DetectorB;
};

class TSetupCorrExScanDlg : public TSetupCorrScanDlg {
    Q_OBJECT
public:
    explicit TSetupCorrExScanDlg(QWidget* parent = nullptr);
    static int& Counter();

    void SetArm(int arm, const QString& caption) override;
    void FormShow() override;
    bool ApplyBtnClick() override;
    int RunScans() override;

    QRadioButton* ExtLampBtn;
    QRadioButton* uFLampBtn;
};
