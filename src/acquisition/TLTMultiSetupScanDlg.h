#pragma once
// "Multiple Lifetime Measurements": the set-up of a MultipleDecayRun. Each
// selected sample is measured a given number of times, with an optional
// wait between cycles; "Save data each time" keeps every cycle's decay.
// The only automated set-up that accepts a run of instrument responses
// alone.
//
// The per-sample repeat counts and flags are kept for the life of the
// program and shared by every instance.

#include "acquisition/MultipleDecayRun.h"
#include "acquisition/TLTSetupScanDlg.h"

#include <array>
#include <cstdint>
#include <memory>

class QCheckBox;
class QLabel;
class TFloSpEdit;
class TMultiContainer;

class TLTMultiSetupScanDlg : public TLTSetupScanDlg {
    Q_OBJECT
public:
    using SampleRepeats = vexa::SampleRepeats;
    static std::array<SampleRepeats, 3>& Repeats();

    explicit TLTMultiSetupScanDlg(QWidget* parent = nullptr);

    // The containers of the latest run while their windows are open (the
    // windows own them).
    TMultiContainer* FirstContainer(int s) const;
    TMultiContainer* SecondContainer(int s) const;

    void SaveEachCheckClick();
    void InstrumentBtnClick() override;

protected:
    bool CheckIROnly() override { return false; }
    void SaveSettings() override;
    void LoadSettings() override;
    void ControlsToSample(int n) override;
    void SampleToControls(int n) override;
    bool EditsAccepted() override;
    int RunSequential() override;
    int RunInterleaved() override;

private:
    // A new run from the controls' plan, which replaces the latest one: 0 or 4.
    int startRun();

    TFloSpEdit* nmScansEdit_;
    QCheckBox* saveEachCheck_;
    QCheckBox* eraseEachCheck_;
    TFloSpEdit* delayTimeEdit_;

    float delayMin_ = 0;
    std::unique_ptr<vexa::MultipleDecayRun> run_;
};
