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
    // or 2.
    void SetupScan(TExEmSpectralScan& scan, int sample, TBaseLamp*& lamp, int arm) const;
    // The same from a record held elsewhere (the temperature map's base
    // scan, without a dialog).
    static void SetupScan(const ExScanSample& s, TExEmSpectralScan& scan, TBaseLamp*& lamp, int arm);
    int RunScans();

protected:
    // The record of a sample position this dialog shows and saves: its
    // own class's, so that a descendant with a key of its own keeps its
    // records apart from the excitation scan's.
    virtual ExScanSample& record(int sample) const { return Sample(sample); }
    void LoadSample(int sample, TRegIniQAZ& key) override;
    void SaveSample(int sample, TRegIniQAZ& key) override;
    void SampleToControls(int sample) override;
    bool ControlsToSample(int sample) override;
};
