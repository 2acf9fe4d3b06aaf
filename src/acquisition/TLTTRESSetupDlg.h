#pragma once
// The set-ups of the time-resolved spectra (TresRun): over excitation
// wavelengths with the emission arms fixed (TLTTRESExScanSetupDlg, "TRES
// Excitation Measurements") or over emission wavelengths with the
// excitation fixed (TLTTRESEmScanSetupDlg, "TRES Emission Measurements").
// The grid table (per sample: start, stop, step of grid 0 and grid 1, two
// fixed wavelengths) is kept for the life of the program and shared by
// both dialogs.

#include "acquisition/TresRun.h"
#include "acquisition/TLTSetupScanDlg.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QLabel;
class TFloSpEdit;
class TMonoDevice;
class TTRESContainer;

class TLTTRESSetupDlg : public TLTSetupScanDlg {
    Q_OBJECT
public:
    // Positions 0-2 grid 0, 3-5 grid 1, 6 and 7 the fixed wavelengths.
    using Grid = vexa::TresGrid;
    static std::array<Grid, 3>& Grids();
    // K of a grid: the index of its last point (TresRun::LastIndex).
    static int LastIndex(float start, float stop, float step);

    // The decay number: a response's counter, a decay's grid index + 1.
    int ParseScanNumber(const TMeasurement& scan, int sample) const override;

    // The map of the latest run while its window is open.
    TTRESContainer* MapContainer(int s, int channel) const;
    void InstrumentBtnClick() override;
    // Also shows or hides the range edits of the shown sample at once.
    void InstrumentResponseCheckBoxClick() override;

protected:
    TLTTRESSetupDlg(bool excitation, QWidget* parent);

    void SaveSettings() override;
    void LoadSettings() override;
    void ControlsToSample(int n) override;
    void SampleToControls(int n) override;
    bool EditsAccepted() override;
    int RunSequential() override;
    int RunInterleaved() override;

private:
    // The edits' limits on a scanned arm's row (0 Ex, 1 Em1, 2 Em2), also
    // when its start or stop edit is left: the stop from the start up to
    // the monochromator's maximum; the step up to stop - start (a larger
    // step lowered to it; 1 when the range is empty). Nothing changes for
    // a response sample.
    void applyEditLimits(int a);
    bool scanned(int a) const { return excitation_ ? a == 0 : a != 0; }
    // Shows the rows sample n uses, each with its label: an arm's row by
    // the emission mode, a scanned row's range (to, stop, step) only for a
    // decay sample.
    void showRows(int n);
    // An edit's wavelength into `wavelength` when the arm's monochromator
    // accepts it (snapped to its resolution; a refusal is told and keeps
    // the old value); a step likewise, up to `maximum`.
    void readWavelength(TFloSpEdit* edit, int a, const char* label, float& wavelength);
    void readStep(TFloSpEdit* edit, int a, float maximum, float& step);
    void readChecked(TFloSpEdit* edit, int a, float& value,
                     const std::function<int32_t(const TMonoDevice&, std::string&)>& check);
    // A new run from the controls' plan, which replaces the latest one: 0 or 4.
    int startRun();

    bool excitation_;
    TFloSpEdit* start_[3];
    TFloSpEdit* stop_[3];
    TFloSpEdit* step_[3];
    QLabel* armLabel_[3];
    QLabel* toLabel_[3];
    QLabel* stepLabel_[3];
    std::unique_ptr<vexa::TresRun> run_;
};

class TLTTRESExScanSetupDlg : public TLTTRESSetupDlg {
    Q_OBJECT
public:
    explicit TLTTRESExScanSetupDlg(QWidget* parent = nullptr);
};

class TLTTRESEmScanSetupDlg : public TLTTRESSetupDlg {
    Q_OBJECT
public:
    explicit TLTTRESEmScanSetupDlg(QWidget* parent = nullptr);
};
