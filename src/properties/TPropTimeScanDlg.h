#pragma once
// The decay property dialogs: TPropTimeScanDlg (the time-range base that the
// decay and fit-result dialogs share), TPropTimeScanDecayDlg (every decay:
// calibration, channels, repeats, acquisition time, temperature, TCSPC
// settings, arms, lamp and "Is Instrument Response"), and its variants
// TPropTimeScanAnisoDlg and TPropKineticScanDlg. The values are kept as
// DecayEntries (DecayProperties.h), which the logic checks and writes back.

#include "properties/DecayProperties.h"
#include "properties/TPropGeneralScanDlg.h"

class QComboBox;
class TTimeScan;

class TPropTimeScanDlg : public TPropGeneralScanDlg {
    Q_OBJECT
public:
    TPropTimeScanDlg(TPlot2DDlg* window, QWidget* parent = nullptr);
    void btnGenScanApplyClick() override;

protected:
    void BuildClipboardText(std::vector<std::string>& lines) override;
    void PrintReport(std::vector<vexa::ReportRow>& rows) override;
};

class TPropTimeScanDecayDlg : public TPropTimeScanDlg {
    Q_OBJECT
public:
    TPropTimeScanDecayDlg(TPlot2DDlg* window, QWidget* parent = nullptr);

    void btnGenScanApplyClick() override;
    void chkGenScanEditValuesClick() override;
    void chkTimeScanDecayResponseClick();
    void cbTimeScanDecayLampNameChange();
    void cbTimeScanDecayModeChange();
    // The fields as entries (what Apply checks) and back.
    vexa::DecayEntries Entries() const;
    void SetEntries(const vexa::DecayEntries& e);

protected:
    void FormShow() override;
    void ApplyDescription() override;
    void BuildClipboardText(std::vector<std::string>& lines) override;
    void PrintReport(std::vector<vexa::ReportRow>& rows) override;
    TTimeScan* timeScan() const;
    virtual bool kinetic() const { return false; }
    // The G factor text of the anisotropy variant (empty elsewhere).
    virtual std::string gFactorText() const { return {}; }
    void showLampRows(int item);
    void showModeRows(int mode);

    QLineEdit* edtTimeScanDecayCal;
    QLabel* lblTimeScanDecayCal;
    QLineEdit* edtTimeScanDecayChanStart;
    QLineEdit* edtTimeScanDecayChanStop;
    QLineEdit* edtTimeScanDecayRepeats;
    QLineEdit* edtTimeScanDecayAcqTime;
    QLabel* lblTimeScanDecayAcqTime;
    QLineEdit* edtTimeScanDecayTemp;
    QLabel* lblTimeScanDecayTempUnits;
    QGroupBox* gbTimeScanDecayLifeParams;
    QComboBox* cbTimeScanDecayMode;
    QLabel* lblTimeScanDecayTAC;
    QLineEdit* edtTimeScanDecayTAC;
    QLabel* lblTimeScanDecayDelay;
    QLineEdit* edtTimeScanDecayDelay;
    QGroupBox* gbTimeScanDecayExArm;
    QLineEdit* edtTimeScanDecayExWave;
    QLineEdit* edtTimeScanDecayExSlit;
    QLineEdit* edtTimeScanDecayExPolAngle;
    QGroupBox* gbTimeScanDecayEmArm;
    QLineEdit* edtTimeScanDecayEmWave;
    QLineEdit* edtTimeScanDecayEmSlit;
    QLineEdit* edtTimeScanDecayEmPolAngle;
    QGroupBox* gbTimeScanDecayLamp;
    QComboBox* cbTimeScanDecayLampName;
    QLineEdit* edtTimeScanDecayEHT;
    QLineEdit* edtTimeScanDecayPressure;
    QLineEdit* edtTimeScanDecayFreq;
    QLabel* lblTimeScanDecayFreq;
    QLineEdit* edtTimeScanDecayGap;
    QLineEdit* edtTimeScanDecayGas;
    QLineEdit* edtTimeScanDecayIris;
    QCheckBox* chkTimeScanDecayResponse;
    // The scan's own texts while FormShow fills the fields: the handlers
    // then keep TAC and delay.
    bool FFilling = false;
    bool FKeepSourceName = false;
};

class TPropTimeScanAnisoDlg : public TPropTimeScanDecayDlg {
    Q_OBJECT
public:
    TPropTimeScanAnisoDlg(TPlot2DDlg* window, QWidget* parent = nullptr);

protected:
    void FormShow() override;
    std::string gFactorText() const override;
    QLineEdit* edtTimeScanAnisoGFactor;
};

class TPropKineticScanDlg : public TPropTimeScanDecayDlg {
    Q_OBJECT
public:
    TPropKineticScanDlg(TPlot2DDlg* window, QWidget* parent = nullptr);

protected:
    bool kinetic() const override { return true; }
};
