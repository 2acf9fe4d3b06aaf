#pragma once
// "Automated Lifetime Measurements": the base of the dialogs that set up
// and run a series of decays (multiple, anisotropy, time-resolved spectra,
// kinetic, temperature). It owns what they share: the choice of sample
// positions 1-3, a per-sample instrument-response flag, the interleaved or
// sequential order and their registry values, a use of the card library's
// binding for the dialog's life (live flag 0), the sample set-up dialog and
// the status window, the start checks, the preparation of the card and of
// each new decay, the naming of decays, the response copies after an
// interleaved run and the autosave of each container after every
// acquisition (RunAutosave.h). It is the
// instrument side (LifetimeRunSetup) of the runs its descendants start.
//
// A descendant adds its controls and registry subkey and implements the two
// run orders, itself or by handing a plan to a LifetimeRun. The main window
// shows the dialog modally (ShowModal), runs it on OK (RunMeasurement) and
// shows it again while that returns 4. A dialog whose card library could
// not be bound reports it once, keeps ErrorFlag() set and is never shown.
//
// Results of the runs: 0 every measurement completed, 4 any failure or
// abort (the containers measured so far stay in their windows and in
// their autosave copies). Per decay: 0 done, 3 stopped, 9 aborted before the
// card started, 10 a hardware step failed (DecayAcquisition.h).

#include "acquisition/LifetimeCardPort.h"
#include "acquisition/LifetimeRun.h"
#include "acquisition/RunContainer.h"
#include "cardlib/LifetimeRecords.h"
#include "hardware/GlobalBinding.h"

#include <QDialog>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QPushButton;
class QRadioButton;
class TBaseLamp;
class TFLSample;
class TLTSampleSetupDlg;
class TLTStatusForm;
class TMeasContainer;
class TMeasurement;
class TRegIniQAZ;
class TTimeScan;

namespace vexa {
class PlotWindow;
class StatusWindow;
} // namespace vexa

class TLTSetupScanDlg : public QDialog, public vexa::LifetimeRunSetup {
    Q_OBJECT
public:
    static constexpr const char* BaseKey = "\\Software\\Qorv\\Vexa\\6.10\\LifeTime\\Measurements";

    explicit TLTSetupScanDlg(QWidget* parent = nullptr);
    ~TLTSetupScanDlg() override;

    // Modal result 1 (Start accepted) or 0.
    int ShowModal();
    // RunInterleaved when the interleave flag is set, else RunSequential:
    // 0 or 4. The status window goes when the run ends; a run that ended
    // because the operator closed one of its windows says so.
    int RunMeasurement();
    static constexpr const char* WindowClosedText = vexa::WindowClosedText;
    bool ErrorFlag() const { return errorFlag_; }

    // The decay's description: ("IR" for a response, else "Decay") + number
    // (when above 0) for an empty text, else ("IR " for a response) + text;
    // then " Em1"/" Em2" for channel 1/2 when withSuffix.
    static std::string ScanName(int channel, int number, bool response, bool withSuffix,
                                const std::string& text);
    void NameScan(TMeasurement& scan, int channel, int number, bool response, bool withSuffix,
                  const std::string& text = {}) const;
    // The number in a decay's description (the digits right after the first
    // "Decay", else after the first "IR"); 0 when none. The sample is the
    // one the scan was measured for.
    int ParseScanNumber(const TMeasurement& scan, int sample) const override;

    // At the program's start: the autosave files an earlier version of
    // the program left in its table of six entries ("TempFile1".."6" and
    // "old_TempFile1".."6") holding data are moved into `folder` as
    // "Recovered Sample<n> <time>.fl" where it takes them (else they stay
    // where they are), and the table is cleared. Only the earlier version's
    // own files are taken (its temporary names in the temporary folder):
    // any other file the table names is left where it is, and told.
    // Returns where the taken ones are.
    static std::vector<std::string> KeepEarlierVersionsAutosaves(const std::string& folder);

    TLTSampleSetupDlg* SampleDialog() const { return sampleDlg_.get(); }
    TLTStatusForm* StatusForm() const override { return status_; }

    // Published handlers.
    virtual void StartBtnClick();
    virtual void InstrumentBtnClick();
    void LifetimeBtnClick();
    virtual void AutoSampleSelectClick();
    virtual void InstrumentResponseCheckBoxClick();

protected:
    void showEvent(QShowEvent* e) override;
    void done(int result) override;

    // The first run of digits and points in text from position from on
    // ("305.00" of "Ex=305.00nm Em1"); empty when there is none or it is a
    // lone point.
    static std::string NumberRun(const std::string& text, size_t from = 0);
    // The 1-based number of the point of a grid from start by step that a
    // run names (its value nearest that point), or of the run itself when
    // step is 0 (a whole number); 0 when the run is no number (one with two
    // points), or names no point from 1 to 100000000: no decay of ours.
    static int GridNumber(const std::string& run, double start, double step);

    // Overridable steps.
    virtual bool CheckIROnly();
    virtual void SaveSettings();
    virtual void LoadSettings();
    virtual void ControlsToSample(int n);
    virtual void SampleToControls(int n);
    // The descendant's edits hold accepted values (Start needs them to).
    virtual bool EditsAccepted() { return true; }
    virtual int SetupSample(int n);
    int ApplySample(int n) override;
    virtual void PrepareStatus();
    virtual int RunSequential() = 0;
    virtual int RunInterleaved() = 0;

    bool CheckSamples();
    // Before a run of decays: what in the measured samples' light paths
    // cannot give a decay, told in one question (vexa::ConfirmDecayLightPaths).
    // True when nothing was found or the operator chose to go on.
    bool ConfirmLightPaths() const;
    // Prepares the card for sample n and reads its settings into setup_:
    // false (error flag set) when the card refused the acquisition mode or
    // any later step (told to the operator).
    bool SelectSampleParamSet(int n) override;
    // Time axis, card settings, arm settings and lamp stamp of a new decay
    // of sample n on emission arm `channel` (1 or 2), acquired `repeats`
    // times: 0 or 3.
    int ConfigureTimeScan(TTimeScan& scan, int n, int channel, int repeats = 1) override;
    // After a successful interleaved run: each decay followed by a copy of
    // the response of the same number and channel. Containers may be null.
    void InsertResponseCopies(const std::array<TMeasContainer*, 3>& first,
                              const std::array<TMeasContainer*, 3>& second);
    void AutosaveContainer(TMeasContainer* container, vexa::LastScans last) override;
    // Two different windows into the top and bottom half of the main
    // window's client area.
    static void TileChannelWindows(vexa::PlotWindow* a, vexa::PlotWindow* b);

    // The sample's record (always present for 0 .. 2 once the dialog exists).
    TFLSample& Sample(int n) const override;
    bool HolderPresent() const { return holderPresent_; }
    TBaseLamp* Lamp() const override;
    vexa::CardPort* Port() const override { return port_.get(); }
    // Trace count of a window (the container's scans when it has none).
    static int TraceCount(vexa::PlotWindow* window, const TMeasContainer& container);

    // Controls.
    QGroupBox* setupGroup_;
    QPushButton* instrumentBtn_;
    QPushButton* lifetimeBtn_;
    QCheckBox* responseCheck_;
    QPushButton* startBtn_;
    QPushButton* cancelBtn_;
    QGroupBox* measureGroup_;
    std::array<QCheckBox*, 3> measureChecks_{};
    QGroupBox* sampleSelect_;
    QButtonGroup* sampleGroup_;
    QCheckBox* interleaveCheck_;
    // Where descendants put their own controls (above the buttons).
    class QVBoxLayout* extraLayout_;

    std::string ownKey_;
    std::unique_ptr<TRegIniQAZ> reg_;
    std::array<bool, 3> measure_{};
    std::array<bool, 3> response_{};
    bool interleave_ = true;
    int current_ = 0;
    int total_ = 0;
    TLifetimeSetupParams setup_{};
    bool errorFlag_ = false;

private:
    std::optional<vexa::LifetimeDLLUse> card_;
    std::unique_ptr<vexa::LifetimeCardPort> port_;
    std::unique_ptr<TLTSampleSetupDlg> sampleDlg_;
    TLTStatusForm* status_;
    vexa::StatusWindow* previousStatus_;
    bool holderPresent_ = false;
};
