#pragma once
// The temperature scan set-ups: TSetupTempScanDlg ("Temperature Scan Setup
// (Water Bath)", temperatures in °C through the temperature sensor) and
// TSetupTempCryostatScanDlg ("Temperature Scan Setup (Cryostat)", in K
// through the cryostat, with an accuracy band, a stabilisation time and
// automatic PID). The excitation and both emission arms stand at their
// wavelengths; mode L1 / L2 measures on emission arm 1 / 2, mode T on both.
//
// Settings per sample below the keys TempScanSetup (water bath) and
// CryostatTempScanSetup (cryostat) of "\Software\Qorv\Vexa\6.10\Spectral";
// bandwidths from the sample's signal-rate settings. The records live for
// the program's life, one set per dialog; both count their runs with the
// one temperature-scan counter ("TempScan" + n).

#include "acquisition/TSetupBaseScanDlg.h"

class QCheckBox;
class TBaseLamp;
class TTempDetector;
class TTemperatureScan;

struct TempScanSample : ScanSampleCommon {
    int32_t temperatureKind = 1; // 1 water bath, 2 cryostat
    TWaveArmSettings ex, em1, em2;
    float tolerance = 0;           // accuracy band, K
    int32_t stabilisationS = 0;    // s
    bool autoPid = false;
};

class TSetupTempScanDlg : public TSetupBaseScanDlg, public SteadySetupState<TempScanSample> {
    Q_OBJECT
public:
    explicit TSetupTempScanDlg(QWidget* parent = nullptr);

    // Fills a new scan from a sample's record for emission arm 1 or 2.
    // lamp: the lamp the sample names.
    void SetupScan(TTemperatureScan& scan, int sample, TBaseLamp*& lamp, int arm) const;
    // Measures every ticked position; 4 when the last one measured did not
    // end with 0, else 0.
    int RunScans();

protected:
    // The record of this dialog's class (both dialogs count their runs with
    // one counter).
    virtual TempScanSample& record(int sample) const { return Sample(sample); }
    // The device the temperatures are typed for and measured with (nullptr
    // while no devices exist).
    virtual TTempDetector* temperatureDevice() const;

    void LoadSample(int sample, TRegIniQAZ& key) override;
    void SaveSample(int sample, TRegIniQAZ& key) override;
    void SampleToControls(int sample) override;
    bool ControlsToSample(int sample) override;
    // Start, stop and step typed for the device; false with the focus on
    // the edit that failed.
    virtual bool CheckTemperatureRange(float& start, float& stop, float& step);
    // The typed start and stop against the device, start below stop, then
    // the step up to stop - start.
    bool checkTemperatures(float& start, float& stop, float& step);
};

class TSetupTempCryostatScanDlg : public TSetupTempScanDlg {
    Q_OBJECT
public:
    explicit TSetupTempCryostatScanDlg(QWidget* parent = nullptr);

    QLineEdit* AccuracyVal;
    QLineEdit* StabilisationVal;
    QCheckBox* CheckBoxAutoPID;

protected:
    TempScanSample& record(int sample) const override { return SteadySetupState<Cryostat>::Sample(sample); }
    TTempDetector* temperatureDevice() const override;

    void LoadSample(int sample, TRegIniQAZ& key) override;
    void SaveSample(int sample, TRegIniQAZ& key) override;
    void SampleToControls(int sample) override;
    bool ControlsToSample(int sample) override;
    bool CheckTemperatureRange(float& start, float& stop, float& step) override;

private:
    // The cryostat dialog's own records.
    struct Cryostat : TempScanSample {};
};
