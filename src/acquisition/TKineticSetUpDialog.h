#pragma once
// "Kinetic Scan Setup": for each selected sample, the detector's signal at
// fixed wavelengths as a function of time, one value per time-resolution
// interval over the scan time, optionally with the excitation lamp's
// shutter opened for a set period within the run. The result is a kinetic
// scan in a multiple-decay container per sample ("Sample<n>"), or two of
// them in mode T ("Sample<n>-EM1", "Sample<n>-EM2").
//
// The point timing is a wait on the platform clock after each reading, with
// the window's messages handled meanwhile, so that every point takes the
// time resolution from its start. Shutter times are compared in quanta of
// 0.01 s.

#include "acquisition/RunContainer.h"
#include "acquisition/TLTSetupScanDlg.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

class QCheckBox;
class QLabel;
class TFloSpEdit;
class TKineticScan;
class TMeasContainer;

namespace vexa {
class PlotWindow;
}

// A refused kinetic set-up.
class EKineticScanException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TKineticScanParameters {
public:
    static constexpr float TimeQuantumS = 0.01f;

    void SetScanTime(float seconds);
    // 0 stores 1.
    void SetTimeRes(float seconds);
    void SetOpenAfter(float seconds) { openAfterS_ = seconds; }
    void SetOpenFor(float seconds) { openForS_ = seconds; }

    float ScanTime() const { return scanTimeS_; }
    float TimeRes() const { return timeResS_; }
    float OpenAfter() const { return openAfterS_; }
    float OpenFor() const { return openForS_; }
    // round(scan time / time resolution) + 1.
    int32_t Points() const { return points_; }
    bool UseShutter = false;

private:
    void updatePoints();
    float scanTimeS_ = 1.0f;
    float timeResS_ = 1.0f;
    float openAfterS_ = 0;
    float openForS_ = 0;
    int32_t points_ = 2;
};

namespace vexa {

// One arm of a kinetic run: its scan and window, the emission arm (1 or 2)
// and the detector index on it.
struct KineticArm {
    TKineticScan* scan = nullptr;
    // The scan's container while its window is open (nullptr after): the
    // run's copy is written while it measures.
    std::function<TMeasContainer*()> container;
    PlotWindow* window = nullptr;
    int arm = 1;
    int detector = 0;
};

// Seconds each detector is read for in one point: the time resolution in
// whole time quanta, or in mode T (two arms) half of it less one quantum.
double KineticDwellS(double timeResS, size_t arms);

// The shortest reading of a detector on the TCSPC card or the controller
// (channels 0-19): their rates come in whole windows of this length.
inline constexpr double RateWindowS = 0.1;

// The kinetic loop over one arm or two (mode T: each point reads arm A,
// then arm B, over half the time resolution less one quantum each): 0, or
// 3 when the operator stopped it or a reading failed (the operator is told
// which; the scans then hold the points measured before it and end at the
// last of them, no error value among them).
// With the shutter the lamp lights the sample for its period only, without
// it for the whole run; either way the run ends with the lamp switched off,
// except the operator's flash lamp, which is left lit when it was.
int RunKineticScan(const std::vector<KineticArm>& arms, TBaseLamp* lamp, const TKineticScanParameters& p);

} // namespace vexa

class TKineticSetUpDialog : public TLTSetupScanDlg {
    Q_OBJECT
public:
    static constexpr const char* KineticKey =
        "\\Software\\Qorv\\Vexa\\6.10\\LifeTime\\Measurements\\KineticScanSetUp";

    explicit TKineticSetUpDialog(QWidget* parent = nullptr);

    TKineticScanParameters& Params(int s) { return params_[static_cast<size_t>(s)]; }
    // The containers of the latest run while their windows are open.
    TMeasContainer* Container(int s, int channel) const
    {
        return vexa::usable(containers_[static_cast<size_t>(s)][static_cast<size_t>(channel)]);
    }
    int MeasureSample(int s);
    // Throws EKineticScanException with the refusal: mode T below three
    // time quanta, a detector read in rate windows given a shorter dwell,
    // no sample selected.
    bool Validate();

    void StartBtnClick() override;
    void ApplyBtnClick();
    void InstrumentBtnClick() override;
    void UseShutterCheckboxClick();
    void done(int result) override;

protected:
    void LoadSettings() override;
    void SaveSettings() override;
    void ControlsToSample(int n) override;
    void SampleToControls(int n) override;
    void PrepareStatus() override;
    int RunSequential() override;
    int RunInterleaved() override { return RunSequential(); }

private:
    int configureKineticScan(TKineticScan& scan, const TKineticScanParameters& p, int arm, int s);
    void refuseShorterThanRateWindow(int s);
    void adjustShutterEdits();
    void updatePointCount();

    TFloSpEdit* scanTimeEdit_;
    TFloSpEdit* timeResEdit_;
    TFloSpEdit* openAfterEdit_;
    TFloSpEdit* openForEdit_;
    QCheckBox* useShutterCheck_;
    QLabel* pointsLabel_;
    // "Open shutter after", "seconds for", "seconds".
    std::vector<QLabel*> shutterLabels_;
    std::array<TKineticScanParameters, 3> params_{};
    std::array<std::array<std::unique_ptr<vexa::RunContainer>, 2>, 3> containers_{};
    // The first guard of the run going on (RunContainer::Next at its start).
    unsigned long runGuards_ = 0;
};
