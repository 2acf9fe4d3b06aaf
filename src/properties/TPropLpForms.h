#pragma once
// The laser-flash property forms: TPropLpScanForm (channel range,
// "Is instrument response", acquisition, monochromator, pump and probe),
// TPropLpTimeScanForm (adds the oscilloscope of a kinetic trace) and
// TPropLpSpectralScanForm (adds the gated camera of a spectrum). The form
// works on copies of the scan's setting blocks (LpEntries); "Edit values"
// opens the start channel, the laser texts and the acquisition lists, the
// only settings written back.

#include "properties/LpProperties.h"
#include "properties/TPropGeneralScanDlg.h"

class QComboBox;
class QTableWidget;

class TPropLpScanForm : public TPropGeneralScanDlg {
    Q_OBJECT
public:
    TPropLpScanForm(TPlot2DDlg* window, QWidget* parent = nullptr);

    void btnGenScanApplyClick() override;
    void chkGenScanEditValuesClick() override;
    void chkLpScanInstRespClick();
    vexa::LpEntries Entries() const;
    void SetEntries(const vexa::LpEntries& e);

protected:
    void FormShow() override;
    void ApplyDescription() override;
    void BuildClipboardText(std::vector<std::string>& lines) override;
    void PrintReport(std::vector<vexa::ReportRow>& rows) override;
    QLineEdit* edit(QGridLayout* grid, int row, int column, const char* label, const char* name);

    // The shown texts that no control holds (the forms' own sections).
    vexa::LpEntries FEntries;

    QLineEdit* edtLpScanChanStart;
    QLineEdit* edtLpScanChanStop;
    QCheckBox* chkLpScanInstResp;
    QComboBox* cbLpScanAcqMode;
    QComboBox* cbLpScanAcqType;
    QComboBox* cbLpScanAcqStat;
    QLineEdit* edtLpScanDet;
    QLineEdit* edtLpScanInstAvg;
    QLineEdit* edtLpScanCompAvg;
    QLineEdit* edtLpScanTotAvg;
    QLineEdit* edtLpScanMonoWave;
    QLineEdit* edtLpScanMonoBW;
    QLineEdit* edtLpScanMonoPort;
    QLineEdit* edtLpScanLasType;
    QLineEdit* edtLpScanLasWav;
    QTableWidget* sgLpScanPump;
    QTableWidget* sgLpScanProbe;
    // Where the descendants put their group, its read-only fields and the
    // texts that fill them.
    QVBoxLayout* FOwnSection;
    std::vector<QLineEdit*> FOwnEdits;
    std::vector<std::string vexa::LpEntries::*> FOwnTexts;
};

class TPropLpTimeScanForm : public TPropLpScanForm {
    Q_OBJECT
public:
    TPropLpTimeScanForm(TPlot2DDlg* window, QWidget* parent = nullptr);
};

class TPropLpSpectralScanForm : public TPropLpScanForm {
    Q_OBJECT
public:
    TPropLpSpectralScanForm(TPlot2DDlg* window, QWidget* parent = nullptr);

protected:
    void FormShow() override;
    QComboBox* cbLpSpecScanDataTrans;
};
