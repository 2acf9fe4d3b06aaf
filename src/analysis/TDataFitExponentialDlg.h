#pragma once
// TDataFitExponentialDlg: fits one to four exponentials and a background to
// the decay through the fitting library's marquardt_fit, shows the results,
// stores them as a fit scan with its weighted residuals and prints a report.
// It is opened through its descendants: the tail fit TDataFitTailDlg, the
// anisotropy tail fit TDataFitAnisoDlg and the reconvolution fit
// TDataFitReconvolDlg (TDataFitReconvolDlg.h).
//
// Lifetimes are entered and shown in the display unit of the decay's step
// (ScaleNsToUnit); the fit (vexa::runExponentialFit) and the fit scan work
// in channels. A fit that fails adds nothing anywhere and leaves the dialog
// open.
//
// Entered numbers are checked when their field is left and again at Apply,
// never while they are typed: a field holds nothing or a number the
// program's number parser accepts; anything else is refused with a message
// naming the field by its label, and the typing stays to be mended.

#include "analysis/TDataFitDlg.h"

#include "platform/UiService.h"

#include <QString>
#include <QStringList>

#include <map>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPainter;
class QPrinter;
class QWidget;
class TFitExponentialScan;

class TDataFitExponentialDlg : public TDataFitDlg {
    Q_OBJECT
public:
    explicit TDataFitExponentialDlg(TPlot2DDlg& window, QWidget* parent = nullptr);
    ~TDataFitExponentialDlg() override;

    // The fit of the current set-up, its results shown; on success the fit
    // and residuals scans go to the chosen container, the dialog rolls up
    // and the window zooms to the fit range.
    void BaseApply();
    // The entered numbers, the descendant's checks, then BaseApply; an
    // invalid set-up is shown ("Invalid Fit Setup") and nothing is fitted.
    void ButtonApplyClick();
    void OKBtnClick() { ButtonApplyClick(); }
    // The lifetimes as entered (display unit) and the fit range's edits, for
    // callers that fill the form.
    QLineEdit* LifetimeEdit(int k) const { return tauEdits_[k]; }
    QCheckBox* LifetimeFix(int k) const { return tauFix_[k]; }
    void PrintBtnClick();
    // Prints the report on a printer the caller set up.
    void PrintReport(QPrinter& printer);
    void BitBtnRollUpClick();
    void BitBtnRollDownClick();

    // Channel of the first largest value above 0 among `count` values that
    // start at channel `first` (first when none is above 0); total := sum of
    // the integer parts of all values.
    static int32_t FindPeak(const float* data, int32_t first, int32_t count, int64_t& total);

    // The fit's set-up and results in the fitting library's records.
    FIT_CONTROL ctrl{};
    EQUATION eqn{};
    EQN_STATS stats{};
    int32_t lo = 0;
    int32_t hi = 0;
    // The result scan of the last successful fit (owned by its container).
    TFitExponentialScan* LastFitScan() const { return lastFit_; }

protected:
    // The descendant's part of Apply; raises EInvalidFitSetUp to refuse.
    virtual void PrepareFit() = 0;
    // After an Apply whose set-up passed (whatever the fit's result).
    virtual void AfterApply() {}
    // The entered numbers as at Apply: false once one was refused (its
    // message shown, naming the field, the typing kept).
    virtual bool CheckEnteredNumbers();
    // A field left: empty or a number the number parser accepts; otherwise
    // "<label>: 'text' is not a valid floating point value" is shown
    // ("Invalid Fit Setup") and the text kept. False when refused.
    bool CheckNumberField(QLineEdit* edit);
    // Refuses what the field holds, naming it, keeping the typing.
    bool refuseTyping(QLineEdit* edit, const QString& message, const QString& caption, vexa::MsgIcon icon);
    void FormHide();
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;

    void InitFitSetup();
    void ReadLifetimeEstimates();
    void CompactLifetimes();
    void CheckFitRange();
    int RunFit();
    // The fit's input from the records and the curves.
    vexa::ExponentialFitInput FitInput() const;
    void ShowResults();
    std::unique_ptr<TFitExponentialScan> MakeFitScan();
    // The response of a reconvolution fit; none for a tail fit.
    virtual std::optional<vexa::FitCurveData> ResponseCurve() const { return std::nullopt; }
    // The two report blocks: the properties, then the parameter table.
    virtual void PrintReportProperties(QPainter& p);
    virtual void PrintReportParameters(QPainter& p);
    // Receives the new scans (after the fit and residuals scans).
    virtual void AddCopiesToNewContainer(TMeasContainer& container);
    // "Peak Count" and "Total Count" rows of a curve from a channel on.
    void reportCounts(QPainter& p, const TScan& scan, int32_t first);
    // A lifetime or shift in the report: channels on a channel axis, else
    // seconds.
    // A time of the report in the x unit's seconds (channels on a channel
    // axis) with its unit: a value with the digits its deviation needs
    // (none: 0), or the deviation itself.
    QString reportTime(double channels, double deviationCh, bool isDeviation) const;

    int lifetimeCount() const { return ctrl.noexp; }
    // Channels per unit the lifetimes are typed and shown in: the axis's
    // own unit, channels on a channel axis (as the report prints them).
    double lifetimeUnitCh() const { return channelAxis_ ? 1.0 : scaledStep_; }
    QString numberText(double v, const char* format) const;

    // Controls
    QLineEdit* tauEdits_[4] = {};
    QCheckBox* tauFix_[4] = {};
    QLineEdit* EditA = nullptr;
    QCheckBox* CheckBoxA = nullptr;
    QLineEdit* bEdits_[4] = {};
    QLineEdit* sdB_[4] = {};
    QLineEdit* relB_[4] = {};
    QLineEdit* sdTau_[4] = {};
    QLabel* LbValueChisq = nullptr;
    QGroupBox* fitRange_ = nullptr;
    QLineEdit* LoChannel = nullptr;
    QLineEdit* HiChannel = nullptr;
    QPushButton* PrintBtn = nullptr;
    QPushButton* BitBtnRollUp = nullptr;
    QPushButton* BitBtnRollDown = nullptr;
    QWidget* tauPanel = nullptr;
    QLabel* tauPanelLabels_[5] = {};
    QWidget* details_ = nullptr;
    QVBoxLayout* extra_ = nullptr; // descendants' controls, above the fit range

    float step_ = 0;
    double scaledStep_ = 1;
    std::string unit_;
    int unitPower_ = 9;
    bool channelAxis_ = false;
    int64_t totalCount_ = 0;
    TScan* response_ = nullptr;
    bool responsePresent_ = false;
    TFitExponentialScan* lastFit_ = nullptr;
    // The last fit converged: its amplitudes, deviations and relative
    // amplitudes are in the records and on screen.
    bool haveResults_ = false;
    // The last converged fit's curve over lo..hi and its residuals.
    std::vector<float> fitted_;
    vexa::FitResiduals residuals_;
    // Why the last fit failed and the reduced chi-square of the curve it
    // reached, for its message; empty after a converged fit.
    QString failure_;
    // The last fit that converged but fails the chi-square test of counts,
    // for the operator to keep.
    std::optional<vexa::ExponentialFitResult> keepable_;
    // The last fit's warning on the decay (empty for none).
    QString fitWarning_;

private:
    bool checkLifetimeField(int k);
    // A fit range field: empty (told by the range check) or a whole number.
    bool checkRangeField(QLineEdit* edit);
    // The text last told refused, per field.
    std::map<const QLineEdit*, QString> toldText_;
    void takeResults(const vexa::ExponentialFitResult& result);
    void scaleDeviations(float factor);
    void clearResults();
    void fixClicked();
    // The whole number in a range field; `field` names it in a refusal.
    int32_t rangeEdit(QLineEdit* edit, const char* field, const char* emptyMessage) const;
};

class TDataFitTailDlg : public TDataFitExponentialDlg {
    Q_OBJECT
public:
    explicit TDataFitTailDlg(TPlot2DDlg& window, QWidget* parent = nullptr);

protected:
    // A lifetime, a valid range, and a range not before the decay's peak.
    void PrepareFit() override;
};

class TDataFitAnisoDlg : public TDataFitExponentialDlg {
    Q_OBJECT
public:
    explicit TDataFitAnisoDlg(TPlot2DDlg& window, QWidget* parent = nullptr);

protected:
    void PrepareFit() override;
};
