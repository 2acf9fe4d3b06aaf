#pragma once
// "Anisotropy Lifetime Measurements": polarised decays for time-resolved
// fluorescence anisotropy. For every selected sample and measurement
// (cycle) a set of decays, each tied to an excitation and an emission
// polariser position (V 0°, H 90°, or a chosen emission-2 angle), is
// acquired a given number of times (the polariser repetitions) so that the
// polarisations alternate and their counts add up. The decays go into an
// anisotropy container ("AnisoTimeScan <s> - Measurement <c>", a second one
// "... - EM2" for the split sequence on both arms); G comes from the HH and
// HV decays, from detector signal rates or a fixed value, and r(t) goes
// into a container of its own.
//
// Polariser sequences: 0 both arms at once, Em1 V and Em2 H; 1 both arms,
// Em1 V then H, Em2 at an angle; 2 split, each used arm V then H.
// The per-sample settings are kept for the life of the program.

#include "acquisition/RunContainer.h"
#include "acquisition/TLTSetupScanDlg.h"

#include <array>
#include <memory>
#include <cstdint>
#include <stdexcept>
#include <vector>

class QComboBox;
class QLabel;
class QRadioButton;
class TAnisoTimeContainer;
class TFloSpEdit;

// A failure inside a measurement; a non-empty message is shown under
// "Anisotropy Setup Error".
class ELtAnisoSetUpError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TLTAnisoSetupScanDlg : public TLTSetupScanDlg {
    Q_OBJECT
public:
    struct AnisoSettings {
        int32_t measurements = 1;
        int32_t repetitions = 1;
        bool exVertical = true;
        bool measureG = false;
        float fixedG = 1.0f;
        int32_t sequence = 2;
        float em2AngleDeg = 0;
        int32_t accTimeS = 1;
        int32_t gMethod = 0; // 0 TCSPC decays, 1 signal rates, 2 fixed
    };
    static std::array<AnisoSettings, 3>& Settings();

    explicit TLTAnisoSetupScanDlg(QWidget* parent = nullptr);

    // One measurement c (from 1) of sample s: 0 or 4.
    int MeasureSample(int c, int s);

    // The containers of the latest measurement of a sample while their
    // windows are open, and the anisotropy decays' containers made by the
    // latest run.
    TAnisoTimeContainer* AnisoContainer(int s) const;
    TAnisoTimeContainer* SecondAnisoContainer(int s) const;
    const std::vector<TMeasContainer*>& AnisotropyContainers() const { return anisotropy_; }

    void InstrumentBtnClick() override;
    void AutoSampleSelectClick() override;
    // The countdown timer's tick (every second while G is read from signal
    // rates): one second less on the status line.
    void CountdownTimerTimer();

protected:
    void SaveSettings() override;
    void LoadSettings() override;
    void ControlsToSample(int n) override;
    void SampleToControls(int n) override;
    bool EditsAccepted() override;
    void PrepareStatus() override;
    int RunSequential() override;
    int RunInterleaved() override;

private:
    struct SetDecay {
        TTimeScan* scan = nullptr; // owned by its container once added
        int channel = 1;
        std::array<float, 3> angles{}; // excitation, emission 1, emission 2
        bool pending = false;
        bool added = false;
    };

    int BuildScanSet(int n, std::vector<std::unique_ptr<TTimeScan>>& made);
    int SetPolariser(int arm, float angle);
    int MeasureGFromSignalRate(int s);
    void MakeAnisotropyDecay(TAnisoTimeContainer* container, int s, int c);
    // After every sample of interleaved measurement c succeeded: a copy of
    // each response sample's decays of that measurement at the end of each
    // decay sample's containers.
    void AppendResponseData(int c);
    // MeasureSample, then the anisotropy decays of a decay sample.
    int measureAndDerive(int c, int s);
    int partnerOf(size_t i) const;
    void setPolarisersFor(size_t i, int j);
    void refreshGControls();
    void updateSequenceControls();
    bool bothDetectors() const;

    TFloSpEdit* delayTimeEdit_;
    QLabel* labelSampleRep_;
    TFloSpEdit* nmScansEdit_;
    TFloSpEdit* nmRepeatsEdit_;
    QRadioButton* emVHBtn_;
    QRadioButton* em2AngleBtn_;
    QComboBox* em2AngleCombo_;
    QRadioButton* emSplitBtn_;
    QLabel* labelVHEm1_;
    QLabel* labelVHEm2_;
    QRadioButton* gFromTcspc_;
    QRadioButton* gFromSigRate_;
    TFloSpEdit* sigRateTimeEdit_;
    QRadioButton* useValueBtn_;
    TFloSpEdit* gFactorEdit_;

    class QTimer* countdownTimer_;
    int countdown_ = 0;
    float delayMin_ = 0;
    int largest_ = 0;
    std::array<float, 4> sums_{}; // HH arm 1, HV arm 1, HH arm 2, HV arm 2
    std::vector<SetDecay> set_;
    bool twoContainers_ = false;
    std::array<std::unique_ptr<vexa::RunContainer>, 3> first_;
    std::array<std::unique_ptr<vexa::RunContainer>, 3> second_;
    std::vector<TMeasContainer*> anisotropy_;
};
