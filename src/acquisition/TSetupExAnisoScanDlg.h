#pragma once
// TSetupExAnisoScanDlg ("Excitation Anisotropy Scan Setup"): the excitation
// scan set-up measuring polarised excitation spectra, always with the
// excitation polariser vertical (VV and VH), into an excitation anisotropy
// container ("ExAnisoMeas" + n), and the anisotropy r = (G·VV − VH) /
// (G·VV + 2·VH) with one G value into a container of its own ("ExAniso" +
// n). G is 1, a typed value, or HH / HV measured at the excitation peak
// after the scans (RunGFactorMeasurement). Each pass measures every
// polarisation once, so that they interleave.
//
// Settings per sample below
// "\Software\Qorv\Vexa\6.10\Spectral\ExAnisoSetup", in records of this
// dialog's own: the excitation scan (and the temperature map measuring with
// its settings) never sees them. GUI thread.

#include "acquisition/AnisotropySetupPage.h"
#include "acquisition/TSetupExScanDlg.h"

#include <memory>
#include <vector>

class QLineEdit;
class QRadioButton;
class TAnisoExContainer;

struct ExAnisoSample : ExScanSample, vexa::AnisotropyScheme {
    bool useGFactor = false;      // "G Factor"
    bool measuredGFactor = false; // "Measure at peak" (else "Use value")
    float userGFactor = 1.0f;     // the typed G
};

class TSetupExAnisoScanDlg : public TSetupExScanDlg, public SteadySetupState<ExAnisoSample> {
    Q_OBJECT
public:
    using SteadySetupState<ExAnisoSample>::Sample;
    // The number the next run names its containers with (from 1); it grows
    // by the containers a run filled, unless the run ended with 3.
    using SteadySetupState<ExAnisoSample>::Counter;

    explicit TSetupExAnisoScanDlg(QWidget* parent = nullptr);

    static ExAnisoSample& AnisoSample(int index) { return Sample(index); }

    void FormShow() override;

    // The typed G must be a number other than 0: a zero G closes the dialog
    // with 4 (shown again) after telling the operator.
    void StartBtnClick() override;
    void GFactorClick();
    int RunScans();
    // r of `container` with g; g is stored in the container, r goes into it
    // and a copy into a new container "ExAniso" + counter.
    void CalcResults(TAnisoExContainer& container, int counter, float g);

    vexa::AnisotropySetupPage aniso;
    QRadioButton* MeasGFactorBtn;
    QRadioButton* UseGFactorBtn;
    QLineEdit* GFactorValue;

protected:
    ExScanSample& record(int sample) const override { return Sample(sample); }
    void LoadSample(int sample, TRegIniQAZ& key) override;
    void SaveSample(int sample, TRegIniQAZ& key) override;
    void SampleToControls(int sample) override;
    bool ControlsToSample(int sample) override;

private:
    // The typed G into the record, written back with four decimals; a text
    // that is no number is refused by name (false).
    bool readGValue(ExAnisoSample& a);
    std::vector<std::unique_ptr<TExEmSpectralScan>> buildScanList(int sample, TBaseLamp*& lamp);
    int runSample(int sample, int& containers);
};
