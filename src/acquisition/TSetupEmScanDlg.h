#pragma once
// TSetupEmScanDlg ("Emission Scan Setup"): an emission monochromator steps
// over the range while the excitation monochromator stands at the fixed
// wavelength. Mode L1 / L2 measures on emission arm 1 / 2 with
// RunSpectralScan; mode T measures on both at once (emission 2 shifted by
// the Em1-to-Em2 offset) with RunEmissionTScan. Settings per sample below
// "\Software\Qorv\Vexa\6.10\Spectral\EmSetup"; bandwidths from the sample's
// signal-rate settings.

#include "acquisition/TSetupBaseScanDlg.h"

class TExEmSpectralScan;
class TBaseLamp;

struct EmScanSample : ScanSampleCommon {
    TWaveArmSettings fixed; // the excitation arm
    TArmSettings em1, em2;
    float fixedWavelength2 = 0; // read and written, used nowhere else
    float offset2 = 0;          // Em1 to Em2, nm
};

class TSetupEmScanDlg : public TSetupBaseScanDlg, public SteadySetupState<EmScanSample> {
    Q_OBJECT
public:
    explicit TSetupEmScanDlg(QWidget* parent = nullptr);


    void MeasurementModeClick();
    // Fills a new scan from a sample's record for emission arm 1 or 2;
    // shifted moves the range by the Em1-to-Em2 offset. lamp: the lamp the
    // sample names.
    void SetupScan(TExEmSpectralScan& scan, int sample, TBaseLamp*& lamp, bool shifted, int arm) const;
    // The same from a record held elsewhere (a map's row, the temperature
    // map's base scan).
    static void SetupScan(const EmScanSample& s, TExEmSpectralScan& scan, TBaseLamp*& lamp, bool shifted,
                          int arm);
    // Measures every ticked position; 4 when the last one measured did not
    // end with 0, else 0.
    int RunScans();

protected:
    // The record of a sample position this dialog shows and saves: its
    // own class's, so that a descendant with a key of its own keeps its
    // records apart from the emission scan's.
    virtual EmScanSample& record(int sample) const { return Sample(sample); }
    void LoadSample(int sample, TRegIniQAZ& key) override;
    void SaveSample(int sample, TRegIniQAZ& key) override;
    void SampleToControls(int sample) override;
    bool ControlsToSample(int sample) override;
};
