#pragma once
// TSetupSynMapDlg ("Synchronous Map Setup"): an offset synchronous map,
// one synchronous scan per excitation-to-emission offset from "Em offset
// from" to "to" by "step", each a row of a map container ("SynMap" +
// counter, "Offset Synchronous Map") whose axis is the offset. Measured
// on emission arm 1 (mode L1) or 2 (mode L2); no mode T. Settings per
// sample below "\Software\Qorv\Vexa\6.10\Spectral\SynMapSetup", apart from
// the synchronous scan's.

#include "acquisition/TSetupSynScanDlg.h"

struct SynMapSample : SynScanSample {
    float offsetStart = 0, offsetStop = 0, offsetStep = 1; // nm
};

class TSetupSynMapDlg : public TSetupSynScanDlg, public SteadySetupState<SynMapSample> {
    Q_OBJECT
public:
    using SteadySetupState<SynMapSample>::Sample;
    using SteadySetupState<SynMapSample>::Counter;

    explicit TSetupSynMapDlg(QWidget* parent = nullptr);

    // Measures a map for every ticked position; 0 when the last one
    // measured ended with 0, else 4.
    int RunScans();

    QLineEdit* EmStartVal;
    QLineEdit* EmStopVal;
    QLineEdit* EmStepVal;

protected:
    SynScanSample& record(int sample) const override { return Sample(sample); }
    void LoadSample(int sample, TRegIniQAZ& key) override;
    void SaveSample(int sample, TRegIniQAZ& key) override;
    void SampleToControls(int sample) override;
    bool ControlsToSample(int sample) override;
};
