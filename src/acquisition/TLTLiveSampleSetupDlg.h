#pragma once
// "Manual measurement": the sample set-up dialog with live controls, the
// card binding and the decay acquisition. A stay-on-top window at the right
// edge of the screen; the card library's own manual set-up form opens just
// below it. With Live set, every control change drives the hardware at
// once. Each hardware action runs inside the controller's busy lock under
// its tag; an action that finds its tag held is kept as the one pending
// action (the last one wins) and replayed by the 100 ms timer once the lock
// is free.
//
// The card binding lives exactly as long as the window. A window that
// found no card (none configured, the library missing or not initialised,
// or the card refusing the acquisition mode) sets its card-error flag and
// never calls the card; it closes normally.

#include "acquisition/ManualDecayRun.h"
#include "acquisition/ManualWindowHost.h"
#include "acquisition/TLTSampleSetupDlg.h"
#include "hardware/GlobalBinding.h"
#include "platform/RunScope.h"

#include <memory>
#include <optional>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QPushButton;
class QTimer;
class TLTStatusForm;
class TLifetimeDLL;

namespace vexa {
class CardPort;
class LifetimeCardPort;
}

class TLTLiveSampleSetupDlg : public TLTSampleSetupDlg,
                              public vexa::RunFilledWindow,
                              private vexa::ManualDecayView {
    Q_OBJECT
public:
    // Control actions kept for replay.
    enum PendingAction {
        PendingNone = 0,
        PendingPolariser = 21,
        PendingLive = 51,
        PendingApply = 52,
        PendingSample = 53,
        PendingMode = 54
    };
    // Acquisition modes.
    enum { ModeHistogram = 0, ModeSweeps = 1, ModeTimeTagged = 2 };
    // Window choice.
    enum { WindowNew = 0, WindowAdd = 1 };

    // host: the main window that opened the window (it outlives it).
    explicit TLTLiveSampleSetupDlg(vexa::ManualWindowHost& host, QWidget* parent = nullptr);
    ~TLTLiveSampleSetupDlg() override;

    // The card binding, nullptr when none could be made.
    TLifetimeDLL* Card() const { return card_ ? card_->get() : nullptr; }
    // The card port over it, nullptr without a binding.
    vexa::CardPort* Port() const;
    bool CardError() const { return cardError_; }
    // No card, and the card library has already told the operator why.
    bool CardFailureShown() const { return cardFailureShown_; }
    // Sets the acquisition mode (2 time-tagged) and tells the card: unless
    // time-tagged, 1 with the microsecond lamp, else 0. A refusal sets the
    // card-error flag.
    void SetAcquisitionMode(int mode);
    int AcquisitionMode() const { return acqMode_; }
    bool Acquiring() const;
    // While its card acquires, the window does not close (the main window's
    // work area says why); once the card has stopped it may, also while
    // the run that started it is still returning.
    bool FilledByRun() const override { return Acquiring(); }
    bool FilledAgain() const override { return false; }
    int HardwareError() const { return hardwareError_; }
    int Pending() const { return pending_; }
    bool Live() const;
    int WindowChoice() const;
    void SetWindowChoice(int choice);

    // An active plot window that takes decays: not spectral, no fit set.
    bool CanAddToActiveWindow() const;
    void EnableControls(bool on);

    void LoadSample(int index) override;
    void StoreSample(int index) override;
    // Iris and (unless locked) polarisers, then holder and monochromators:
    // 0, 9 or 10.
    int ApplySample(int index) override;
    int AlterIris(int sample);
    int AlterPolariser(Arm arm, int sample);
    // The angles typed into the shown polariser boxes are numbers; else the
    // first that is none is refused by name and takes the focus.
    bool PolAnglesTyped();

    // Busy lock around a hardware action; the replay timer and the status
    // updater pause meanwhile.
    void HardwareAction(bool begin, const char* tag);

    // Control handlers.
    void btnSampleSetupLiveApplyClick();
    void chkSampleSetupLiveLiveClick();
    void rgSampleSetupSelectClick() override;
    void rgSampleSetupMeasModeClick() override;
    void cbSampleSetupLivePolAngleClick(Arm arm);
    void WavelengthChanged(Arm arm);
    void flspSampleSetupLiveIrisChange();
    void rgSampleSetupLiveWindowClick();
    void tmrSampleSetupLiveSigUpdateExpired();
    void ReplayPendingAction();
    virtual void sbSampleSetupLiveStartClick();
    virtual void sbSampleSetupLivePauseClick();
    virtual void sbSampleSetupLiveStopClick();

    // The manual decay run (ManualDecayRun) for the current sample into a
    // new window or, with the window choice Add, the active one, with the
    // measurement begun on the main window; the run ends it. Returns the
    // acquisition result, or vexa::NothingMeasured. A failed card call
    // raises EDLLException (shown by the control handlers).
    int StartMeasurement();

    // Scans named by the manual windows of this run ("Decay" + n, "IR" + n).
    static int& DecayCounter() { return vexa::ManualDecayRun::DecayCounter(); }
    static int& IrfCounter() { return vexa::ManualDecayRun::IrfCounter(); }

    TLTStatusForm* StatusForm() const { return status_; }
    QTimer* SigUpdateTimer() const { return timer_; }
    QPushButton* StartButton() const { return start_; }
    QPushButton* PauseButton() const { return pause_; }
    QPushButton* StopButton() const { return stop_; }
    QPushButton* ApplyButton() const { return apply_; }
    QPushButton* CloseButton() const { return close_; }

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

    // The window may close: not acquiring and the lock "CloseSampleDlg" free.
    bool FormCloseQuery() const;
    // Runs a control action now, or keeps it for the replay when its tag is
    // held elsewhere.
    bool deferIfBusy(const char* tag, int code);
    void runGuarded(const std::function<void()>& action);

    QGroupBox* irfPanel_;
    QCheckBox* irf_;
    QCheckBox* live_;
    QGroupBox* windowGroup_;
    QButtonGroup* windowChoice_;
    QPushButton* start_;
    QPushButton* pause_;
    QPushButton* stop_;
    QPushButton* apply_;
    QPushButton* close_;
    std::array<QComboBox*, 3> polCombos_{};
    TFloSpEdit* iris_;
    QTimer* timer_;
    TLTStatusForm* status_;
    vexa::ManualWindowHost& host_;

private:
    void BindCard();
    bool usLamp() const;
    // The card's mode between runs: the window's (2 in time-tag mode; for
    // decays 1 with the microsecond lamp, else 0).
    int windowCardMode() const;
    // A time-tag window's card goes back to time-tag mode after a decay.
    void restoreWindowMode();
    // ManualDecayView: the window choice falls back to New; a new window
    // takes the width left of this one.
    void AddingFellBackToNew() override;
    void WindowReady(vexa::PlotWindow* window) override;

    std::optional<vexa::LifetimeDLLUse> card_;
    std::unique_ptr<vexa::LifetimeCardPort> port_; // over card_, while it exists
    bool cardError_ = false;
    bool cardFailureShown_ = false;
    int acqMode_ = ModeHistogram;
    int hardwareError_ = 0;
    int pending_ = PendingNone;
    std::array<bool, 3> irfFlags_{};
    bool changing_ = false;
};
