#pragma once
// "nF Lamp": switches the nanosecond flash lamp on and off, sets its EHT
// (kV) and flash frequency (kHz), ramps the frequency up after an automatic
// start, shows the measured EHT, flash rate and pressure once a second and
// stores the lamp's parameters under "Lamps\ns" on Close.
//
// Every controller transaction runs under the controller's busy lock; a
// command that finds the lock held is deferred and replayed by the refresh
// timer. A transaction the controller refuses is reported once, by the
// controller's own report or else with the caption "Hardware error
// detected", and the dialog stays open; a refused switch leaves the on flag
// and the button as they were. After a failed transaction the status is
// not polled and Close does not send the set-up again, until a command of
// the operator's succeeds: a silent controller would otherwise cost a
// reply's time-out and a message each time.

#include <QDialog>

#include <array>
#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class QToolButton;
class TFloSpEdit;
class TnFLamp;

namespace vexa {
class RateBindings;
}

class TnFLampSetupDlg : public QDialog {
public:
    // Deferred commands.
    enum Action { None = 0, ApplyAction = 1, EHTStepAction = 2, FreqStepAction = 3, OnOffAction = 4,
                  CloseAction = 5 };

    // lamp: the program's nanosecond lamp (not owned, outlives the dialog).
    // Binds the counter and card libraries for the dialog's life.
    TnFLampSetupDlg(QWidget* owner, TnFLamp& lamp);
    ~TnFLampSetupDlg() override;

    // Handlers (also reached through the controls).
    void ApplyBtnClick();
    void CloseBtnClick();
    void BitBtnOnOffClick();
    void FlospeditEHTChange();
    void ComboBoxFreqChange();
    void CheckBoxAutoRampClick();
    // The refresh timer's tick: a ramp step while ramping, else the status.
    void UpdatenFLampData();

    int PendingAction() const { return pendingAction_; }
    bool Ramping() const { return ramping_; }

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void build();
    void FormShow();
    // Sends EHT and frequency from the edits; the first refused answer (0:
    // both accepted) and, in failedText, its message.
    int ApplyLampSettings(const char*& failedText);
    // The lamp's flashes reach the card's start input, whose rate the dialog
    // shows, by the excitation arm: while the lamp is on (switched on, or
    // found on when the dialog opens) the arm's mirrors face it, whatever a
    // run with another lamp left. A mirror the controller confirmed there is
    // not sent again, so that a dialog opened on mirrors that already face
    // the lamp sends only the lamp's set-up. The controller's answer;
    // failedText as above.
    int FaceLamp(const char*& failedText);
    double ClampedFrequency();
    // A gas the lamp can store (Latin-1); else told, naming the field.
    bool GasStorable();
    // The gas to store: as typed when storable, else the lamp's.
    std::string GasText() const;
    // False when the reading failed ("Error" shown).
    bool ShowLampStatus();
    void ShowOnState(bool on);
    void EnableSetup(bool on);
    void RampStep();
    void endRamp();
    // Notes how the last transaction went; the status polling runs only
    // while the controller answers.
    void noteTransaction(bool ok);
    void StoreSettings();
    void ShowHardwareError(const char* text);
    void stepHandler(const char* tag, bool frequency);

    TnFLamp& lamp_;
    std::unique_ptr<vexa::RateBindings> bindings_;
    int pendingAction_ = None;
    bool ramping_ = false;
    int rampIndex_ = 1;
    std::array<double, 5> rampFrequencies_{};
    double manualFrequency_ = 0.0;
    bool shown_ = false;
    bool controllerFailed_ = false;

    QLabel* EHTValue = nullptr;
    QLabel* FreqValue = nullptr;
    QLabel* PressValue = nullptr;
    QLabel* FreqMaxLbl = nullptr;
    QProgressBar* EHTGauge = nullptr;
    QProgressBar* FreqGauge = nullptr;
    QProgressBar* PressGauge = nullptr;
    QGroupBox* SetupGroup = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    TFloSpEdit* FlospeditEHT = nullptr;
    TFloSpEdit* FloSpFreq = nullptr;
    QComboBox* ComboBoxFreq = nullptr;
    QToolButton* SpeedButtonOnOff = nullptr;
    QCheckBox* CheckBoxAutoRamp = nullptr;
    QComboBox* ComboBoxGas = nullptr;
    TFloSpEdit* FlospeditGap = nullptr;
    QPushButton* ApplyBtn = nullptr;
    QPushButton* CloseBtn = nullptr;
    QTimer* RefreshTimer = nullptr;
};
