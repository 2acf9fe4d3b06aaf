#pragma once
// The spectral correction dialogs (SpectralCorrection.h does the work),
// both on the program's set of correction files:
// - TDataCorrectionDlg "Correction ": every scan of the source container
//   corrected at once by the "Ex", "Em1" and "Em2" boxes, in place
//   ("Overwrite existing window") or into a new window; only scans that
//   show no correction yet, unless vexa::CorrectionUpdateMode is set;
// - TDataDoCorrectionDlg "Manual Correction": one chosen scan corrected
//   with the excitation file and one emission detector's file, its data
//   divided by the corrections, delivered as a new scan named after them.
// GUI thread only; each dialog is made for one use.

#include "analysis/SpectralCorrection.h"
#include "analysis/TDataTransformDlg.h"

#include <array>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QTreeWidget;

namespace vexa {

// The names of detectors A and B of emission arm 1, then of arm 2, as the
// instrument's device objects give them (empty where there is none).
class EmissionDetectorNames {
public:
    virtual ~EmissionDetectorNames() = default;
    virtual std::array<std::string, 4> Names() const = 0;
};

} // namespace vexa

class TDataCorrectionDlg : public TDataTransformDlg {
    Q_OBJECT
public:
    explicit TDataCorrectionDlg(TPlot2DDlg& window, QWidget* parent = nullptr);

    // The list of files and the boxes' enabling from the files that are set.
    void ShowFiles();
    // Checking one emission box unchecks the other.
    void Em1CorrectionClick();
    void Em2CorrectionClick();
    // The main window's "Correction Files" form, then the files again.
    void ModiCorrClick();
    // The run of OK: nothing after a range failure or with no box checked.
    void ButtonApplyClick();

    int32_t Em1DetectorB = 0;
    int32_t Em2DetectorB = 0;

protected:
    void showEvent(QShowEvent* event) override;

private:
    vexa::CorrectionBoxes boxes() const;

    QLabel* Label1 = nullptr;
    QTreeWidget* CorrFileNames = nullptr;
    QPushButton* ModiCorr = nullptr;
    QGroupBox* CorrectionGroup = nullptr;
    QCheckBox* ExCorrection = nullptr;
    QCheckBox* Em1Correction = nullptr;
    QCheckBox* Em2Correction = nullptr;
};

class TDataDoCorrectionDlg : public TDataTransformDlg {
    Q_OBJECT
public:
    // detectorNames: see vexa::EmissionDetectorNames.
    TDataDoCorrectionDlg(TPlot2DDlg& window, QWidget* parent = nullptr,
                         std::array<std::string, 4> detectorNames = {});

    // The selected scan's group enabled (the others disabled).
    void lbScanListClick();
    void CheckBoxClick(QCheckBox* box);
    void ComboBoxChange(int index);
    // OK and Apply: nothing with no box checked; otherwise the selected scan
    // corrected and delivered, and Cancel becomes "Close".
    void OKBtnClick();

    int32_t DetectorIndex = 0;
    // Per listed scan: -1 unknown, 0 excitation, 1 emission, 2 synchronous.
    std::vector<int> ScanKinds;
    TMeasContainer* ListedContainer = nullptr;
    bool HasExFile = false;
    bool HasEmFile = false;

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Group {
        QGroupBox* box = nullptr;
        QCheckBox* ex = nullptr;
        QCheckBox* em = nullptr;
        QComboBox* detectors = nullptr;
    };
    void disableGroups();
    bool anyChecked(bool onlyEnabled, bool excitation) const;

    std::array<std::string, 4> detectorNames_;
    std::vector<vexa::TDetector> detectors_;
    std::array<Group, 3> groups_;
    QLabel* Label1 = nullptr;
    QListWidget* lbScanList = nullptr;
};
