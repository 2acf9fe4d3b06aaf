#pragma once
// TFitLevel2Dlg ("Generic Level2 Dialog"): the base of the level-2 fit
// dialogs. It gathers what a level-2 fit needs from the form (one row per
// model parameter with its start, its deviation and a "Fix" box; the fit
// range; an optional instrument response; the weighting, the response
// background and the "Add to results window" option of the advanced
// options), hands it to the concrete dialog's fit, shows the fitted values
// and delivers the fit, residuals and, with a response, the delta impulse
// scans: added to the source container, replacing its earlier fits, or in a
// new window.
//
// Channels: the decay's and the response's channels are round(x / step);
// the fit range lies within the allowed range ProposeRange computes (a
// value outside it is refused with "Lower channel out of range" or "Upper
// channel out of range" and the edit is put back on the limit). The
// response is the dialog's own copy; one chosen in another window also
// joins the source container as a copy. The "Add to results window" option
// lives in HKEY_CURRENT_USER "\Software\Qorv\Vexa\6.10\Level2Options",
// "AddModel", read on creation and written on destruction.

#include "analysis/Level2MLModel.h"
#include "analysis/TDataFitDlg.h"

#include <string>
#include <vector>

class QCheckBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QRadioButton;
class TFitL2Scan;

class TFitLevel2Dlg : public TDataFitDlg {
    Q_OBJECT
public:
    // The Results choices, in the order of their items.
    enum ResultChoice { AddToExisting = 0, CreateNew = 1, ReplaceInExisting = 2 };

    // The starts and held flags of the rows, by parameter index.
    struct Entry {
        std::vector<double> starts;
        std::vector<bool> held;
    };
    // What a fit gives back, by parameter index. The curves are set only
    // for code 0: the fit and its weighted residuals over the fit range,
    // and the impulse response (one point more), scaled to the decay.
    struct Outcome {
        int32_t code = -1;
        std::vector<double> values;
        std::vector<double> deviations;
        std::vector<bool> held;
        float chiSquare = 0;
        // Why a fit that converged does not stand (vexa::kL2Rejected), or
        // why a failed fit failed when its input says.
        std::string reason;
        std::vector<float> fitted;
        std::vector<float> residuals;
        std::vector<float> impulse;
    };

    explicit TFitLevel2Dlg(TPlot2DDlg& window, QWidget* parent = nullptr);
    ~TFitLevel2Dlg() override;

    // Reads the rows and the fit range, runs the fit, shows the values and
    // either delivers the result scans (code 0) or the result's message.
    void ButtonApplyClick();
    // The response chooser: a chosen response is used, "No Response File"
    // drops the response, Cancel changes nothing.
    void btnChangeLampClick();
    // The advanced options; OK takes them back.
    void btnAdvancedClick();
    // "Print": the fit report of the rows as they are shown, as the
    // exponential fits print theirs.
    void btnPrintClick();
    // Prints the report on a printer the caller set up.
    void PrintReport(QPrinter& printer);
    // Uses a copy of the measurement as the response (what the chooser's
    // OK hands over); one of another container also joins the source
    // container, replacing same-named scans the operator agrees to
    // replace.
    void UseResponse(TMeasurement& chosen);
    void ClearResponse();
    // The advanced options as the dialog closed with OK.
    void TakeAdvancedOptions(bool addModel, vexa::L2Weighting weighting, double background);

    ResultChoice Results() const;
    void SetResults(ResultChoice choice);
    const vexa::Level2FitSetup& Setup() const { return setup_; }
    int32_t LowerLimit() const { return lower_; }
    int32_t UpperLimit() const { return upper_; }
    const TScan* Response() const { return response_.get(); }
    bool AddModel() const { return addModel_; }

    // The weighting a decay is fitted with until the operator chooses
    // another, by its statistics: counts Poisson, a constant noise
    // Gaussian, values with variances by those (as counts when they are
    // the variances of counts).
    static vexa::L2Weighting WeightingOf(const TTimeScan& decay);

    // x in the general format with 5 significant digits: fixed-point
    // unless the integer part has more than 5 digits or |x| < 1e-5, then
    // "d.ddddE<exponent>"; trailing zeros dropped.
    static QString GeneralText(double x);

protected:
    // The model's parameter rows (in index order) and its fit.
    virtual void BindParameterControls() = 0;
    virtual Outcome RunModel(const Entry& entry) = 0;
    virtual std::string ModelName() const = 0;
    virtual int32_t ModelKind() const = 0;
    // The model's equation as the report prints it.
    virtual QString ReportEquation() const { return QString::fromStdString(ModelName()); }

    // The decay's channels, peak and weighting; no response; the allowed
    // range.
    void PrepareFitData();
    // The allowed fit channels, shown in the range edits.
    void ProposeRange();
    // The rows' starts and held flags and the fit range into the set-up.
    // EConvertError for a text that is not a number, EInvalidParameter for
    // a range outside the allowed one.
    Entry SetupModel();

    std::unique_ptr<TFitL2Scan> MakeFitScan(const Outcome& outcome);
    std::unique_ptr<TFitL2Scan> MakeImpulseScan(const TFitL2Scan& fit, const Outcome& outcome);

    struct Row {
        const char* name = nullptr; // the label's literal, which refusals name
        QString label;
        QLineEdit* value = nullptr;
        QLineEdit* deviation = nullptr;
        QCheckBox* fix = nullptr; // none: always fitted
    };
    // A row of label, value, deviation and (with a fix name) "Fix" box in
    // the parameter grid.
    Row AddParameterRow(const char* label, const char* valueName, const char* deviationName,
                        const char* fixName);
    std::vector<Row> rows_;
    // Whether row i is held: its "Fix" box, and the shift without a response.
    bool RowHeld(size_t i) const;

    vexa::Level2FitSetup setup_;
    // The decay's channels as stored; the data range is these without a
    // response.
    int32_t decayFirst_ = 0;
    int32_t decayLast_ = -1;
    int32_t decayPoints_ = 0;
    int32_t peak_ = 0;
    float step_ = 1;
    int32_t lower_ = 1;
    int32_t upper_ = 0;
    std::unique_ptr<TScan> response_;
    int32_t responseFirst_ = 0;
    int32_t responseLast_ = -1;

private:
    void deliver(const Outcome& outcome);
    void showOutcome(const Outcome& outcome);
    void readDecay();

    QGridLayout* parameters_ = nullptr;
    QLabel* lbChiSq = nullptr;
    QLineEdit* ebLoChannel = nullptr;
    QLineEdit* ebHiChannel = nullptr;
    QLabel* lbResponse = nullptr;
    QPushButton* btnChangeLamp = nullptr;
    QPushButton* btnAdvanced = nullptr;
    QPushButton* btnPrint = nullptr;
    QRadioButton* replaceItem_ = nullptr;
    bool addModel_ = false;
};
