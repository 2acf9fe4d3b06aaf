#pragma once
// "Sample Set up": the instrument settings of up to three sample positions
// for the lifetime measurements. Per sample: the measurement mode (0 "L1"
// emission arm 1, 1 "L2" emission arm 2, 2 "T" both), each arm's
// wavelength and the step of its spin edit; the arms' source, polariser,
// slit and detector are shown. The dialog owns the three TFLSample records
// (the second and third only with a sample holder; without one the current
// sample is sample 1), loads them when it is created and saves them each
// time it closes. It is the one place that moves the sample holder and the
// monochromators to a sample's settings (ApplySample).
//
// The automated lifetime set-ups show one shared instance, first fixing the
// sample and locking what their kind decides (Configure); the manual
// measurement window derives from it. Hardware refusals are shown as
// "Warning" message boxes; the controls then show what the hardware reports.

#include "acquisition/LightPath.h"
#include "hardware/TSigRateParams.h"

#include <QDialog>

#include <array>
#include <memory>

class QAbstractButton;
class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTabWidget;
class TArmDevice;
class TBaseLamp;
class TFloSpEdit;

class TLTSampleSetupDlg : public QDialog {
    Q_OBJECT
public:
    // Arms of the dialog, in the order of the device table.
    enum Arm { Excitation = 0, Emission1 = 1, Emission2 = 2 };
    enum Mode { ModeL1 = 0, ModeL2 = 1, ModeT = 2 };
    // Where the records keep their lifetime-only values.
    static constexpr const char* InstrumentKey =
        "\\Software\\Qorv\\Vexa\\6.10\\LifeTime\\Measurements\\Instrument";

    explicit TLTSampleSetupDlg(QWidget* parent = nullptr);
    ~TLTSampleSetupDlg() override;

    // Locks set by the caller before showing. With fixSample the selector
    // shows sampleIndex and is disabled.
    void Configure(bool fixSample, bool lockWavelengths, int sampleIndex, bool lockPolarisers);

    // Record to controls / controls to record.
    virtual void LoadSample(int index);
    virtual void StoreSample(int index);
    // Moves the sample holder and (unless locked) the monochromators to the
    // sample's settings, each while nothing failed and no abort is
    // requested: 0 done, 9 aborted by the operator, 10 a move failed.
    virtual int ApplySample(int index);
    // Sets the instrument up as a measurement on the sample needs it, the
    // rule of every lifetime run and of the manual window, whatever ran
    // before: the sample's light path (vexa::SetUpLightPath: lamp, mirrors,
    // ports, polarisers), then the sample holder and the monochromators as
    // this dialog's ApplySample moves them. 0 done, else the answer of the
    // step that failed (the operator has been told).
    int SetUpSample(int index, vexa::RunPolarisers polarisers = vexa::RunPolarisers::FromSample);

    // 0 at once when the holder stands at position index + 1; otherwise the
    // move's answer (a failure puts the selector back and warns).
    int MoveSampleHolder(int index);
    // The arm's monochromator to the sample's wavelength; a failure shows
    // the position read back in the edit and warns. Answers the move's answer.
    int MoveMono(Arm arm, int sample, TFloSpEdit* edit);
    // Checks the wavelength edits against their monochromators and takes the
    // accepted values into the sample. A refused value keeps the record's
    // wavelength and takes the focus to its edit (so that OK stays open).
    void CheckWavelengths(int sample);
    // Message box, caption "Warning", error icon.
    void ShowWarning(const QString& text);

    // The record of a sample, nullptr when that sample does not exist.
    TFLSample* Sample(int index) const;
    int CurrentSample() const { return current_; }
    // The lamp the excitation mirrors face now (a run turns them to its
    // sample's lamp before it measures); nullptr without one.
    TBaseLamp* Lamp() const;
    QString HelpFile() const { return helpFile_; }

    // The controls of an arm.
    TFloSpEdit* WavelengthEdit(Arm arm) const { return arms_[arm].wave; }
    QComboBox* IncrementCombo(Arm arm) const { return arms_[arm].incr; }
    QLabel* PolariserValue(Arm arm) const { return arms_[arm].polValue; }

    // Event handlers.
    void btnSampleSetupOKClick();
    void btnSampleSetupCancelClick();
    virtual void rgSampleSetupSelectClick();
    virtual void rgSampleSetupMeasModeClick();
    void cbSampleSetupIncrChange(Arm arm);

    void done(int result) override;

protected:
    void showEvent(QShowEvent* e) override;

    // The mode chosen with the radio buttons.
    int checkedMode() const;
    // Shows the emission tabs of a mode.
    void showModeTabs(int mode);
    static TArmDevice* armDevice(int arm);

    struct ArmControls {
        QWidget* page = nullptr;
        QLabel* waveLabel = nullptr;
        TFloSpEdit* wave = nullptr;
        QLabel* incrLabel = nullptr;
        QComboBox* incr = nullptr;
        QLabel* polLabel = nullptr;
        QLabel* polValue = nullptr;
        QLabel* slit = nullptr;
        QLabel* device = nullptr; // source (excitation) or detector (emission)
    };
    std::array<ArmControls, 3> arms_;
    QTabWidget* pages_;
    QWidget* modePage_;
    QGroupBox* selector_;
    QButtonGroup* selectGroup_;
    QGroupBox* modeGroup_;
    QButtonGroup* modeButtonGroup_;
    std::array<QRadioButton*, 3> modeButtons_{};
    QLabel* irisLabel_;
    QLabel* irisValue_;
    QPushButton* ok_;
    QPushButton* cancel_;

    std::array<std::unique_ptr<TFLSample>, 3> samples_;
    int current_ = 0;
    TBaseLamp* lamp_ = nullptr;
    bool fixSample_ = false;
    bool lockWavelengths_ = false;
    bool lockPolarisers_ = false;
    bool loading_ = false;
    QString helpFile_;

private:
    void buildArmPage(Arm arm, const char* prefix, const QString& title);
    void fillIncrementCombo(Arm arm, int storedIndex);
    void showArmDevices();
    // The lamp the excitation mirrors face, kept and shown.
    void showLamp();
    void applyLocks();
    void selectSampleButton(int index);
    int32_t& incrementOf(TFLSample& s, Arm arm) const;
    TWaveArmSettings& settingsOf(TFLSample& s, Arm arm) const;
};

namespace vexa {
// The sample records of the open sample set-up (the one that was created
// last), nullptr for a sample that does not exist or when none is open.
TFLSample* FLSample(int index);
} // namespace vexa
