#pragma once
// "Signal Rate": the operator sets the instrument up by hand for up to three
// sample positions (wavelengths, slits, polarisers, source, emission
// detectors, iris) and watches the count rates of the reference detector
// (or the nanosecond lamp's flash rate) and of the emission detectors, read
// every 500 ms with a 0.1 s dwell, with the sample temperature. Each
// position's settings are kept in the operator's registry between uses.
//
// Every hardware action runs under the controller's busy lock; a command
// that finds it held is remembered and replayed by the refresh timer, a
// spin step is taken back. A hardware failure shows its message (caption
// "Error") and closes the window; closing still switches the lamp off and
// stores the settings. The card and counter libraries are bound while the
// window is open, for detectors whose rate channel lies on those cards.
//
// Needs the device objects (vexa::devicesCreated()).

#include "hardware/TSampleInfo.h"

#include <QDialog>

#include <array>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTabBar;
class QTimer;
class TArmDevice;
class TBaseLamp;
class TFloSpEdit;
class TMonoDevice;
class TMuxDetector;
class TPolariserDevice;
class TSigRateParams;

namespace vexa {
class RateBindings;
}

class TSignalRate : public QDialog {
public:
    // Codes of the commands deferred while the controller is busy.
    enum Action {
        NoAction = 0, SampleChangeAction = 1, Em1DetectorAction = 2, Em2DetectorAction = 3, ApplyAction = 4,
        LampAction0 = 8, DisplayQcAction = 11, CloseAction = 14, PolInAction0 = 15, PolAngleAction0 = 16,
    };
    enum RowIndex { RefRow = 0, Em1Row = 1, Em2Row = 2 };
    static constexpr int RowPitch = 39;   // pixels between rate rows
    static constexpr int IrisShift = 25;  // the iris controls without a second arm
    static constexpr int RefreshIntervalMs = 500;
    static constexpr float DwellSeconds = 0.1f;

    explicit TSignalRate(QWidget* owner);
    ~TSignalRate() override;

    // Handlers (also reached through the controls).
    void RefreshTimerExpired();
    void ApplyBtnClick();
    void CloseBtnClick();
    void TabControlSamplesChange();
    void cbExLampsChange();
    void cbEm1DetectorChange();
    void cbEm2DetectorChange();
    void PolInChange(int arm);
    void PolAngleDropDown(int arm);
    void PolAngleChange(int arm);
    void StepChange(int arm);
    void WaveChange(int arm);
    void SlitChange(int arm);
    void IrisSizeEditChange();
    void DisplayQcClick();
    void FormActivate();

    // Published operations: the wavelength steps of an arm (0 Ex, 1 Em1,
    // 2 Em2) and the slits' ranges and steps.
    void SetMonoSteps(int arm);
    void SetSlitStepSize();

    int PendingAction() const { return pendingAction_; }
    bool Ready() const { return ready_; }
    bool nFLampMode() const { return nFLampMode_; }
    int CurrentSample() const;
    const TSampleInfo& Sample(int n) const { return *samples_[static_cast<size_t>(n - 1)]; }

    void done(int r) override;

    // Ctrl+Alt+O: the main window's "Import from Osc" command (may be empty).
    std::function<void()> ImportFromOscilloscope;

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    struct RateRowControls {
        QLabel* Min = nullptr;
        QLabel* Name = nullptr;
        QLabel* Rate = nullptr;
        QLabel* Cps = nullptr;
        QLabel* Max = nullptr;
        QProgressBar* Gauge = nullptr;
        bool Shown = true;
        std::array<QWidget*, 6> widgets() const;
    };
    struct ArmControls {
        QGroupBox* MonoGroup = nullptr;
        QComboBox* Step = nullptr;
        TFloSpEdit* Wave = nullptr;
        QLabel* BWLbl = nullptr;
        TFloSpEdit* SlitSize = nullptr;
        QGroupBox* PolGroup = nullptr;
        QCheckBox* PolIn = nullptr;
        QLabel* AngleLbl = nullptr;
        QComboBox* Angle = nullptr;
        QGroupBox* DetGroup = nullptr; // emission arms
        QComboBox* Detector = nullptr;
    };

    void build();
    void buildArm(int arm, QWidget* panel, int x);
    void FormCreate();
    void FormShow();
    void FormClose();
    void LoadSampleParams();
    void FillLampList();
    void FillDetectorList(int arm);
    TArmDevice& arm(int i) const;
    bool armConfigured(int i) const;
    TSampleInfo& current() const;
    // The sample position the holder stands at (1 without a holder).
    int sampleUnderHolder() const;
    TWaveArmSettings& armSettings(TSampleInfo& s, int arm) const;

    void UpdateRates(bool withRef);
    void ShowDetectorRate(const TMuxDetector* detector, int row);
    void ShowLampRate(TBaseLamp* lamp);
    void ShowRate(int row, double rate);
    void ShowTemperature();
    void ConfigureForLamp(TBaseLamp* lamp);
    void showRow(int row, bool shown);
    void polariserNow(int arm, const char* tag, int action);
    void ShowRefRow();
    void HideRefRow();
    void HideEm2Row();
    void layoutRates();
    void setRefTexts(const QString& name, const QString& unit);
    void EnableControls(bool enable);
    // The polariser angles typed, by the polarisers' check: an angle is
    // taken moved to the polariser's resolution and shown so; a text that
    // is no number or an angle out of range is refused naming the arm,
    // and the focus goes to it. Applying moves nothing before they pass.
    bool PolariserAnglesTyped();
    bool ApplySettings();
    int32_t MoveMono(TMonoDevice& mono, TFloSpEdit& edit);
    int32_t ApplyPolariser(TPolariserDevice& pol, QCheckBox& in, QComboBox& angle);
    int32_t SwitchLamp(TBaseLamp* lamp, bool on);
    void SelectSample(int n);
    void StoreSampleSettings(TSampleInfo& s);
    void SelectLamp(int index);
    void SelectDetector(int arm, const TMuxDetector* detector);
    void ShowError(const char* text);
    void replay(int action);
    void setBusyCursor(bool busy);
    bool closing() const { return closed_ || errorShown_; }

    std::array<std::unique_ptr<TSampleInfo>, 3> samples_;
    std::array<std::unique_ptr<TSigRateParams>, 3> params_;
    std::unique_ptr<vexa::RateBindings> bindings_;
    int pendingAction_ = NoAction;
    bool ready_ = false;
    bool nFLampMode_ = false;
    bool angleListOpened_ = false;
    bool filling_ = false;
    bool shown_ = false;
    bool closed_ = false;
    bool errorShown_ = false;
    bool irisMovedUp_ = false;
    bool busyCursor_ = false;

    QLabel* LabelTemp = nullptr;
    QLineEdit* EditTemperature = nullptr;
    QCheckBox* CheckBoxTempUpdate = nullptr;
    QGroupBox* SigRateGroup = nullptr;
    std::array<RateRowControls, 3> rows_;
    QPushButton* ApplyBtn = nullptr;
    QPushButton* CloseBtn = nullptr;
    QTabBar* TabControlSamples = nullptr;
    QFrame* SamplePanel = nullptr;
    QLabel* IrisSettingLbl = nullptr;
    TFloSpEdit* IrisSizeEdit = nullptr;
    std::array<ArmControls, 3> arms_;
    QGroupBox* GroupExLamp = nullptr;
    QComboBox* cbExLamps = nullptr;
    QCheckBox* DisplayQc = nullptr;
    QTimer* RefreshTimer = nullptr;
};
