#pragma once
// The spectral property dialogs: TPropertiesSpectralDlg (spectral and
// correction scans: dwell, repeats, lamp source, temperature, correction
// status and the scan arm), TPropertiesExEmDlg (adds the fixed arm of an
// excitation or emission scan), TPropertiesSynDlg (shows the offset arm of
// a synchronous scan, read-only: it is never written back) and
// TPropertiesTempDlg (a temperature scan: band, stabilisation and both
// arms with their wavelengths). The values are kept as SpectralEntries
// (SpectralProperties.h), which the logic checks and writes back.

#include "properties/SpectralProperties.h"
#include "properties/TPropGeneralScanDlg.h"

class QCheckBox;
class TSpectralScan;

class TPropertiesSpectralDlg : public TPropGeneralScanDlg {
    Q_OBJECT
public:
    TPropertiesSpectralDlg(TPlot2DDlg* window, QWidget* parent = nullptr);

    void btnGenScanApplyClick() override;
    void chkGenScanEditValuesClick() override;
    // The fields as entries (what Apply checks) and back.
    vexa::SpectralEntries Entries() const;
    void SetEntries(const vexa::SpectralEntries& e);

protected:
    void FormShow() override;
    void ApplyDescription() override;
    void BuildClipboardText(std::vector<std::string>& lines) override;
    void PrintReport(std::vector<vexa::ReportRow>& rows) override;
    // The entries of the class's scan kind; false when the scan is not one.
    virtual bool EntriesFromScan(vexa::SpectralEntries& e) const;
    // The class's write-back after the base one.
    virtual void WriteBack(const vexa::SpectralEntries& e);
    TSpectralScan* spectralScan() const;

    // Which rows show, and the flags no control holds.
    vexa::SpectralEntries FLayout;

    QLineEdit* edtSpecScanCorr;
    QLineEdit* edtSpecScanDwell;
    QLabel* lblSpecScanDwell2;
    QLineEdit* edtSpecScanRepeats;
    QLineEdit* edtSpecScanLampSource;
    QLineEdit* edtSpecScanTemp;
    QLabel* lblSpecScanTempUnit;
    QLineEdit* edtSpecScanFixedWave;
    QLabel* lblSpecScanFixedWave;
    QLabel* lblSpecScanExWaveUnits;
    QGroupBox* gbSpecScanScanParams;
    QLineEdit* edtSpecScanScanPolar;
    QLineEdit* edtSpecScanScanSlit;
    QLineEdit* edtSpecScanScanDet;
    QGroupBox* gbSpecScanFixedParams;
    QLineEdit* edtSpecScanFixedPolar;
    QLineEdit* edtSpecScanFixedSlit;
    QLineEdit* edtSpecScanFixedDet;
    QGridLayout* FFieldGrid;
    // The temperature dialog's own fields (none here).
    QLineEdit* edtTempAccBand = nullptr;
    QLineEdit* edtTempStabTime = nullptr;
};

class TPropertiesExEmDlg : public TPropertiesSpectralDlg {
    Q_OBJECT
public:
    TPropertiesExEmDlg(TPlot2DDlg* window, QWidget* parent = nullptr);

protected:
    bool EntriesFromScan(vexa::SpectralEntries& e) const override;
    void WriteBack(const vexa::SpectralEntries& e) override;
};

class TPropertiesSynDlg : public TPropertiesSpectralDlg {
    Q_OBJECT
public:
    TPropertiesSynDlg(TPlot2DDlg* window, QWidget* parent = nullptr);

protected:
    bool EntriesFromScan(vexa::SpectralEntries& e) const override;
};

class TPropertiesTempDlg : public TPropertiesSpectralDlg {
    Q_OBJECT
public:
    TPropertiesTempDlg(TPlot2DDlg* window, QWidget* parent = nullptr);

    // The spectral checks first; valid only when they and the dialog's own
    // pass.
    void btnGenScanApplyClick() override;

protected:
    // Not the base showing: "Edit values" takes effect only when clicked.
    void FormShow() override;
    bool EntriesFromScan(vexa::SpectralEntries& e) const override;
    void WriteBack(const vexa::SpectralEntries& e) override;

    QCheckBox* chkTempAutoPID;
};
