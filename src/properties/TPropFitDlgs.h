#pragma once
// The property dialogs of the scans that fits make: TPropFitExpDlg (a
// multi-exponential fit), TPropResidualsDlg (weighted residuals) and
// TPropFitL2Dlg (a level-2 fit). They show the fit's values and never
// change them; OK writes back description and comment only.

#include "properties/FitResultProperties.h"
#include "properties/TPropTimeScanDlg.h"

#include <array>

class QFrame;

class TPropFitExpDlg : public TPropTimeScanDlg {
    Q_OBJECT
public:
    TPropFitExpDlg(TPlot2DDlg* window, QWidget* parent = nullptr);

protected:
    void FormShow() override;
    void BuildClipboardText(std::vector<std::string>& lines) override;
    void PrintReport(std::vector<vexa::ReportRow>& rows) override;

    vexa::FitExpTexts FTexts;
    QLabel* imgFitExpFormula;
    std::array<QLabel*, 4> lblFitExpTauValue, lblFitExpTauStDev, lblFitExpBValue, lblFitExpBStDev, lblFitExpBRel;
    QLabel* lblFitExpAValue;
    QLabel* lblFitExpValueChi;
    QLabel* lblFitExpShift;
    QLabel* lblFitExpValueShift;
};

class TPropResidualsDlg : public TPropTimeScanDlg {
    Q_OBJECT
public:
    TPropResidualsDlg(TPlot2DDlg* window, QWidget* parent = nullptr);

protected:
    void FormShow() override;
    void BuildClipboardText(std::vector<std::string>& lines) override;
    void PrintReport(std::vector<vexa::ReportRow>& rows) override;

    vexa::ResidualsTexts FTexts;
    // Below 1, 2, 3, above 3, Durbin-Watson, chi-squared.
    std::array<QLabel*, 6> FValues{};
};

class TPropFitL2Dlg : public TPropTimeScanDlg {
    Q_OBJECT
public:
    TPropFitL2Dlg(TPlot2DDlg* window, QWidget* parent = nullptr);
    // The equation the panel shows (the micellar one for model 1), as the
    // report prints it.
    QImage EquationPicture() const;

protected:
    void FormShow() override;
    void BuildClipboardText(std::vector<std::string>& lines) override;
    void PrintReport(std::vector<vexa::ReportRow>& rows) override;

    vexa::FitL2Texts FTexts;
    QFrame* pnlL2FitEquation;
    QLabel* imgL2FitEquation;
    QLabel* imgL2FitMicellarEquation;
    QLabel* lblL2FitTauValue1;
    QLabel* lblL2FitTauValue2;
    QLabel* lblL2FitTauStDev1;
    QLabel* lblL2FitTauStDev2;
    QLabel* lblL2FitShiftValue;
    QLabel* lblL2FitBValueA;
    QLabel* lblL2FitBValueB;
    QLabel* lblL2FitBValueC;
    QLabel* lblL2FitBStDevA;
    QLabel* lblL2FitBStDevB;
    QLabel* lblL2FitBStDevC;
    std::array<QLabel*, 3> FAmplitudeCaptions{};
    QLabel* lblL2FitChiValue;
};
