#pragma once
// TSetupSynScanDlg ("Synchronous Scan Setup"): the excitation
// monochromator steps over the range and an emission monochromator follows
// it at a fixed offset (0 nm or more). Mode L1 / L2 measures on emission
// arm 1 / 2 with RunSynchronousScan; mode T on both at once with
// RunSynchronousTScan. The Em1 / Em2 wavelength edits hold the offsets.
// Settings per sample below "\Software\Qorv\Vexa\6.10\Spectral\SynSetup".

#include "acquisition/TSetupBaseScanDlg.h"

class TSynSpectralScan;
class TBaseLamp;

struct SynScanSample : ScanSampleCommon {
    TArmSettings scan;                      // the excitation arm
    std::array<TWaveArmSettings, 2> offset; // emission arms 1 and 2, the offset as wavelength
};

class TSetupSynScanDlg : public TSetupBaseScanDlg, public SteadySetupState<SynScanSample> {
    Q_OBJECT
public:
    explicit TSetupSynScanDlg(QWidget* parent = nullptr);

    void SetupScan(TSynSpectralScan& scan, int sample, TBaseLamp*& lamp, int arm) const;
    // The same from a record held elsewhere (a map's row, the temperature
    // map's base scan).
    static void SetupScan(const SynScanSample& s, TSynSpectralScan& scan, TBaseLamp*& lamp, int arm);
    int RunScans();

protected:
    // The record of a sample position this dialog shows and saves (a
    // descendant with a key of its own keeps its own records).
    virtual SynScanSample& record(int sample) const { return Sample(sample); }
    void LoadSample(int sample, TRegIniQAZ& key) override;
    void SaveSample(int sample, TRegIniQAZ& key) override;
    void SampleToControls(int sample) override;
    bool ControlsToSample(int sample) override;
};
