#pragma once
// "Multiple Lifetime Measurements": each selected sample measured a given
// number of times, with an optional wait between cycles, its decays
// collected in a multiple-measurement container ("Sample<n>", or
// "Sample<n>-EM1" and "Sample<n>-EM2" for a sample on both emission arms)
// with its own plot window. With "Save data each time" every cycle adds a
// new decay that starts from zero; without it one decay per sample and arm
// collects the counts of all cycles. The only automated set-up that accepts
// a run of instrument responses alone.
//
// The per-sample repeat counts and flags are kept for the life of the
// program and shared by every instance.

#include "acquisition/RunContainer.h"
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
    struct SampleRepeats {
        int32_t repeats = 1;
        bool saveEach = true;
        bool eraseEach = true;
    };
    static std::array<SampleRepeats, 3>& Repeats();

    explicit TLTMultiSetupScanDlg(QWidget* parent = nullptr);

    // One sample in cycle c (from 1): a per-decay result code.
    int MeasureSample(int c, int s);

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
    void PrepareStatus() override;
    int RunSequential() override;
    int RunInterleaved() override;

private:
    // A new container of sample s (suffix "" or "-EM1"/"-EM2").
    std::unique_ptr<vexa::RunContainer> newContainer(int s, const char* suffix) const;
    void resetContainers();

    TFloSpEdit* nmScansEdit_;
    QCheckBox* saveEachCheck_;
    QCheckBox* eraseEachCheck_;
    TFloSpEdit* delayTimeEdit_;

    float delayMin_ = 0;
    int largest_ = 0;
    std::array<std::unique_ptr<vexa::RunContainer>, 3> first_;
    std::array<std::unique_ptr<vexa::RunContainer>, 3> second_;
    // The decays of the latest cycle; used only while their containers
    // still hold them.
    std::array<TTimeScan*, 3> firstDecay_{};
    std::array<TTimeScan*, 3> secondDecay_{};
};
