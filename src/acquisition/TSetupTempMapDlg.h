#pragma once
// TSetupTempMapDlg ("Temperature Map Setup"): the temperature range, the
// cryostat's accuracy band, stabilisation time and automatic PID, and the
// base scan (emission, excitation or synchronous) whose own set-up dialog,
// opened from here, holds the scan measured at each temperature (its
// sample position 1). Settings below
// "\Software\Qorv\Vexa\6.10\Spectral\TempMapSetup". Created per use, shown
// with ShowModal; RunScans on Start. GUI thread.

#include "acquisition/TempMapRun.h"

#include <QDialog>

#include <array>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TCryostat;

class TSetupTempMapDlg : public QDialog {
    Q_OBJECT
public:
    // offered: whether the main window offers the emission, excitation and
    // synchronous scans (their base-scan buttons are enabled accordingly).
    // cryostat: the instrument's, or nullptr (nothing can be measured).
    TSetupTempMapDlg(const std::array<bool, 3>& offered, TCryostat* cryostat, QWidget* parent = nullptr);

    // FormShow, then the modal loop; 1 Start, 2 Cancel.
    int ShowModal();
    void FormShow();
    // A base scan chosen (1 emission, 2 excitation, 3 synchronous): its
    // set-up button captioned and enabled; its set-up opened at once when
    // its settings were never loaded.
    void ScanTypeClick(int scanType);
    // The chosen base scan's set-up dialog, modal, its Start button "OK".
    void ScanSetupBtnClick();
    // The checks; when all pass the settings are saved. Answers whether
    // they passed.
    bool ApplyBtnClick();
    void StartBtnClick();
    // The map; 0 done, 4 stopped (show the dialog again), 3 nothing
    // measurable.
    int RunScans();

    const vexa::TempMapSettings& Settings() const { return settings_; }
    // The temperature-map run counter (1 at program start).
    static int& Counter();
    // Whether a base scan's per-sample settings were loaded since the
    // program started (its set-up dialog has been opened).
    static bool BaseScanLoaded(int scanType);

    QGroupBox* TempScanGroup;
    QLineEdit* StartVal;
    QLineEdit* StopVal;
    QLineEdit* StepVal;
    QLineEdit* AccuracyVal;
    QLineEdit* StabiliseVal;
    QCheckBox* CheckBoxAutoPID;
    QGroupBox* ScanTypeGroup;
    QButtonGroup* scanTypeButtons;
    QRadioButton* EmScanBtn;
    QRadioButton* ExScanBtn;
    QRadioButton* SynScanBtn;
    QPushButton* ScanSetupBtn;
    QPushButton* StartBtn;
    QPushButton* CancelBtn;
    QPushButton* ApplyBtn;

private:
    bool checkTemperatures();
    bool checkBandAndPeriod();
    void load();
    void save() const;

    TCryostat* cryostat_;
    vexa::TempMapSettings settings_;
};
