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

#include "acquisition/ManualWindowHost.h"
#include "hardware/GlobalBinding.h"
#include "acquisition/TLTSampleSetupDlg.h"

#include <memory>
#include <optional>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QPushButton;
class QTimer;
class TLTStatusForm;
class TLifetimeDLL;
class TMeasContainer;
class TPlot2dLifetimeDlg;
class TTimeScan;
struct TLifetimeSetupParams;

class TLTLiveSampleSetupDlg : public TLTSampleSetupDlg {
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
    bool CardError() const { return cardError_; }
    // Sets the acquisition mode (2 time-tagged) and tells the card: unless
    // time-tagged, 1 with the microsecond lamp, else 0. A refusal sets the
    // card-error flag.
    void SetAcquisitionMode(int mode);
    int AcquisitionMode() const { return acqMode_; }
    bool Acquiring() const;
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

    // One decay (two in mode T) into a new container or the active window,
    // with the measurement begun on the main window; ends it. Returns the
    // acquisition result, or -1 when nothing was measured.
    int StartMeasurement();
    // Time axis, card settings, arm settings and lamp of a new decay: 0, or
    // 1 after any failure.
    int PrepareTimeScan(TTimeScan& scan, const TFLSample& sample, const TLifetimeSetupParams& setup,
                        TBaseLamp* lamp, int emArm);
    void SetupPlotForScan(TMeasContainer& container, TTimeScan& scan);

    // Scans named by the manual windows of this run ("Decay" + n, "IR" + n).
    static int& DecayCounter();
    static int& IrfCounter();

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
    int runNumber(bool irf) const;

    std::optional<vexa::LifetimeDLLUse> card_;
    bool cardError_ = false;
    int acqMode_ = ModeHistogram;
    int hardwareError_ = 0;
    int pending_ = PendingNone;
    std::array<bool, 3> irfFlags_{};
    bool changing_ = false;
};
