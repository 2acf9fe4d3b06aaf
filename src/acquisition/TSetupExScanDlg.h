#pragma once
// TSetupExScanDlg ("Excitation Scan Setup"): the excitation monochromator
// steps over the range while an emission monochromator stands at its fixed
// wavelength. Mode L1 / L2 detects on emission arm 1 / 2 with
// RunSpectralScan; mode T on both at once with RunExcitationTScan. The
// excitation correction file and the reference detector exclude each
// other. Settings per sample below
// "\Software\Qorv\Vexa\6.10\Spectral\ExSetup".

#include "acquisition/TSetupBaseScanDlg.h"

class TExEmSpectralScan;
class TBaseLamp;

struct ExScanSample : ScanSampleCommon {
    TArmSettings scan;                    // the excitation arm
    std::array<TWaveArmSettings, 2> fixed; // emission arms 1 and 2
};

class TSetupExScanDlg : public TSetupBaseScanDlg, public SteadySetupState<ExScanSample> {
    Q_OBJECT
public:
    explicit TSetupExScanDlg(QWidget* parent = nullptr);


    void FormShow() override;
    // Fills a new scan from a sample's record, detecting on emission arm 1
    // or 2 (also for the temperature map, without a dialog).
    static void SetupScan(TExEmSpectralScan& scan, int sample, TBaseLamp*& lamp, int arm);
    int RunScans();

protected:
    void LoadSample(int sample, TRegIniQAZ& key) override;
    void SaveSample(int sample, TRegIniQAZ& key) override;
    void SampleToControls(int sample) override;
    bool ControlsToSample(int sample) override;
};
