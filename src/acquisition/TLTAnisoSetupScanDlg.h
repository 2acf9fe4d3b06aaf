#pragma once
// "Anisotropy Lifetime Measurements": the set-up of a LifetimeAnisotropyRun
// (polarised decays for time-resolved fluorescence anisotropy): per sample
// the measurements, polariser repetitions, polariser sequence and how G is
// found. The per-sample settings are kept for the life of the program.

#include "acquisition/LifetimeAnisotropyRun.h"
#include "acquisition/TLTSetupScanDlg.h"

#include <array>
#include <memory>
#include <vector>

class QComboBox;
class QLabel;
class QRadioButton;
class TAnisoTimeContainer;
class TFloSpEdit;

class TLTAnisoSetupScanDlg : public TLTSetupScanDlg {
    Q_OBJECT
public:
    using AnisoSettings = vexa::AnisoSettings;
    static std::array<AnisoSettings, 3>& Settings();

    explicit TLTAnisoSetupScanDlg(QWidget* parent = nullptr);

    // The containers of the latest measurement of a sample while their
    // windows are open, and the anisotropy decays' containers made by the
    // latest run.
    TAnisoTimeContainer* AnisoContainer(int s) const;
    TAnisoTimeContainer* SecondAnisoContainer(int s) const;
    std::vector<TMeasContainer*> AnisotropyContainers() const;

    void InstrumentBtnClick() override;
    void AutoSampleSelectClick() override;

protected:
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
    void refreshGControls();
    void updateSequenceControls();

    TFloSpEdit* delayTimeEdit_;
    QLabel* labelSampleRep_;
    TFloSpEdit* nmScansEdit_;
    TFloSpEdit* nmRepeatsEdit_;
    QRadioButton* emVHBtn_;
    QRadioButton* em2AngleBtn_;
    QComboBox* em2AngleCombo_;
    QRadioButton* emSplitBtn_;
    QLabel* labelVHEm1_;
    QLabel* labelVHEm2_;
    QRadioButton* gFromTcspc_;
    QRadioButton* gFromSigRate_;
    TFloSpEdit* sigRateTimeEdit_;
    QRadioButton* useValueBtn_;
    TFloSpEdit* gFactorEdit_;

    float delayMin_ = 0;
    std::unique_ptr<vexa::LifetimeAnisotropyRun> run_;
};
