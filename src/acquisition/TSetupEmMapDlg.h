#pragma once
// TSetupEmMapDlg ("Emission Map Setup"): an excitation-emission map, one
// emission scan per excitation wavelength from "Ex scan from" to "to" by
// "step", each a row of a map container ("EmMap" + counter, "Excitation
// Emission Map") whose axis is the excitation wavelength. Measured on
// emission arm 1 (mode L1) or 2 (mode L2); no mode T. With "Em1 start >
// Ex" ("Em2 start > Ex") ticked, each row's emission scan starts the
// first whole emission step above the row's excitation wavelength plus
// the arm's start offset, which the arm's wavelength edit holds.
// Settings per sample below "\Software\Qorv\Vexa\6.10\Spectral\ExEmMapSetup",
// apart from the emission scan's.

#include "acquisition/TSetupEmScanDlg.h"

struct EmMapSample : EmScanSample {
    float exStart = 0, exStop = 0, exStep = 1; // nm
    bool em1Adjust = false, em2Adjust = false;
    float em1StartOffset = 0, em2StartOffset = 0; // nm
};

class TSetupEmMapDlg : public TSetupEmScanDlg, public SteadySetupState<EmMapSample> {
    Q_OBJECT
public:
    using SteadySetupState<EmMapSample>::Sample;
    using SteadySetupState<EmMapSample>::Counter;

    explicit TSetupEmMapDlg(QWidget* parent = nullptr);

    // Measures a map for every ticked position; 0 when the last one
    // measured ended with 0, else 4.
    int RunScans();

    QLineEdit* ExStartVal;
    QLineEdit* ExStopVal;
    QLineEdit* ExStepVal;
    QCheckBox* Em1Adjust;
    QCheckBox* Em2Adjust;

protected:
    EmScanSample& record(int sample) const override { return Sample(sample); }
    void LoadSample(int sample, TRegIniQAZ& key) override;
    void SaveSample(int sample, TRegIniQAZ& key) override;
    void SampleToControls(int sample) override;
    bool ControlsToSample(int sample) override;

private:
    // The start offset of emission arm `arm` from its edit: snapped, a
    // whole number (at least one) of emission steps, and the excitation
    // stop plus it within the emission scan.
    // An arm not `used` keeps the number typed, unchecked against the scan.
    bool checkStartOffset(int arm, EmMapSample& s, bool used);
};
