#pragma once
// TSetupEmAnisoScanDlg ("Emission Anisotropy Scan Setup"): the emission
// scan set-up measuring polarised emission spectra (VV and VH with the
// excitation polariser vertical, HH and HV for the G-factor curve) into an
// emission anisotropy container ("EmAnisoMeas" + n), then the G-factor
// curve G(λ) = HH / HV and the anisotropy r = (G·VV − VH) / (G·VV + 2·VH)
// into a container of its own ("EmAniso" + n). Each pass measures every
// polarisation once, so that they interleave.
//
// The polarised scans are set up from the sample's own record with the
// polarisers written into it first (they stay there after the run). Settings
// per sample below "\Software\Qorv\Vexa\6.10\Spectral\EmAnisoSetup", in
// records of this dialog's own: the emission scan (and the temperature map
// measuring with its settings) never sees them. GUI thread.

#include "acquisition/AnisotropySetupPage.h"
#include "acquisition/TSetupEmScanDlg.h"

#include <memory>
#include <vector>

class QRadioButton;
class TAnisoEmContainer;

struct EmAnisoSample : EmScanSample, vexa::AnisotropyScheme {
    bool exPol = true;           // "Ex Vertical"
    bool useGFactor = false;     // "G Factor"
    bool measuredGFactor = true; // "Measure curves HH and HV and ratio" (else prompt for a curve)
};

class TSetupEmAnisoScanDlg : public TSetupEmScanDlg, public SteadySetupState<EmAnisoSample> {
    Q_OBJECT
public:
    using SteadySetupState<EmAnisoSample>::Sample;
    // The number the next run names its containers with (from 1); it grows
    // by the containers a run filled, unless the run ended with 3.
    using SteadySetupState<EmAnisoSample>::Counter;

    explicit TSetupEmAnisoScanDlg(QWidget* parent = nullptr);

    static EmAnisoSample& AnisoSample(int index) { return Sample(index); }

    void FormShow() override;
    // 3 ExPol + UseGFactor + MeasuredGFactor; MeasuredGFactor counts only
    // with UseGFactor. 2 G curve, 3 r with G = 1, 4 the processing dialog
    // with a G curve the operator picks, 5 G curve and r.
    static int ResultKind(const EmAnisoSample& s);

    // Apply, then every ticked position must have scans to measure.
    void StartBtnClick() override;
    void ExVerticalClick();
    void GFactorClick();
    // For every ticked position in order; 4 when the last measured one did
    // not end with 0, else 0.
    int RunScans();
    // The results of a finished run of `container` (its window open): as
    // ResultKind says; r goes into the container and a copy into a new
    // container "EmAniso" + counter with its own window.
    void CalcResults(TAnisoEmContainer& container, int kind, int counter);

    vexa::AnisotropySetupPage aniso;
    QRadioButton* MeasureG;
    QRadioButton* UseGFile;

protected:
    EmScanSample& record(int sample) const override { return Sample(sample); }
    void LoadSample(int sample, TRegIniQAZ& key) override;
    void SaveSample(int sample, TRegIniQAZ& key) override;
    void SampleToControls(int sample) override;
    bool ControlsToSample(int sample) override;

private:
    // The polarised scans of a sample in measuring order; empty when its
    // settings give none.
    std::vector<std::unique_ptr<TExEmSpectralScan>> buildScanList(int sample, TBaseLamp*& lamp);
    // One sample's run; containers: how many it filled.
    int runSample(int sample, int& containers);
};
