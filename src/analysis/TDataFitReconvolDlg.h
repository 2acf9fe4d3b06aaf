#pragma once
// TDataFitReconvolDlg: the reconvolution fit of the decay with an
// instrument response ("Instrument Response Time Scan"), the response's
// background and a shift between response and decay. The response is the
// first of the container's scans, or one chosen with "Change..." (a
// response from another window joins this container as a copy). The shift
// is entered and shown in one unit: channels on a channel axis, else the
// decay's x unit.

#include "analysis/TDataFitExponentialDlg.h"

class TDataFitReconvolDlg : public TDataFitExponentialDlg {
    Q_OBJECT
public:
    explicit TDataFitReconvolDlg(TPlot2DDlg& window, QWidget* parent = nullptr);

    // The response into the work curve P and its proposed background;
    // EInvalidParameter when its channels leave the work curves.
    void LoadResponse();
    // The response chooser; a chosen response is loaded.
    void ButtonChangeClick();
    // Takes a chosen response (what the chooser's OK hands over).
    void UseResponse(TMeasurement& response);
    TScan* Response() const { return response_; }

protected:
    void PrepareFit() override;
    void AfterApply() override;
    std::optional<vexa::FitCurveData> ResponseCurve() const override;
    bool CheckEnteredNumbers() override;
    void AddCopiesToNewContainer(TMeasContainer& container) override;
    void PrintReportProperties(QPainter& p) override;
    void PrintReportParameters(QPainter& p) override;
    void showEvent(QShowEvent* event) override;

private:
    void ReadShiftSetup();
    void ShowShift();
    // Channels per unit of the shift as it is entered and shown: 1 on a
    // channel axis, else the step.
    double shiftUnitCh() const;
    bool channelTitle() const;

    QLabel* LabelResponse = nullptr;
    QPushButton* ButtonChange = nullptr;
    QLineEdit* EditBkg = nullptr;
    QLineEdit* EditShift = nullptr;
    QCheckBox* CheckBoxFixShift = nullptr;
    QLabel* LbUnitsShift = nullptr;
    QLineEdit* SDShift = nullptr;
};
