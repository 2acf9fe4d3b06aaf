#pragma once
// TDataFitDlg: the base of the fit dialogs. It works on one decay of the
// processed container (the last "Time Scan", "Kinetic Scan" or "Anisotropy
// Time Scan" in its list), describes its scans as the fitting library
// takes them (data map and values), computes the weighted residuals and the
// Durbin-Watson statistic of a fit (ExponentialFit.h), builds the residuals
// scan and zooms the window to the fit range.
//
// The work curves hold FIT_CURVE_CHANNELS (10000) channels: a curve whose
// channels do not lie within them is refused with EInvalidParameter and
// nothing is copied.
//
// TDataResidualsDlg and TDataAutoCorDlg: the residuals of a chosen fit scan
// against the decay, and the residual-autocorrelation dialog
// ("AutoCorrelation") built on it.

#include "analysis/ExponentialFit.h"
#include "analysis/TDataTransformDlg.h"

#include "fitlib/Fitvane.h"

#include <QStringList>

#include <array>
#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QPainter;
class QPrinter;
class TFitExponentialScan;
class TFitResidualsScan;
class TFitScan;
class TScan;
class TTimeScan;

using TFitCurve = vexa::FitWorkCurve; // FIT_CURVE_CHANNELS values, by channel

class TDataFitDlg : public TDataTransformDlg {
    Q_OBJECT
public:
    explicit TDataFitDlg(TPlot2DDlg& window, QWidget* parent = nullptr);
    ~TDataFitDlg() override;

    // idm[1] from the decay's statistics (0, 1, -1 for 0, 1, 2), idm[6] and
    // idm[7] the first and last channel; the caller clears the map first.
    static void FillDataMap(const TScan& scan, int32_t idm[IDM_SIZE]);
    // round(XMin / step), round(XMax / step).
    static void GetChannelRange(const TScan& scan, int32_t& lo, int32_t& hi);
    // The scan as the fitting library takes it: its data map
    // (FillDataMap), its values (and, for weighting -1, its variances).
    // The spans point into the scan.
    static vexa::FitCurveData CurveOf(const TScan& scan);
    // Values into a work curve from a channel on; EInvalidParameter when
    // they would leave the curve.
    static void CopyToCurve(TFitCurve& curve, int32_t firstChannel, const float* values,
                            int64_t count);
    // EInvalidParameter unless 0 <= lo <= hi < FIT_CURVE_CHANNELS.
    static void CheckChannels(int32_t lo, int32_t hi);

    // After a fit: weights, weighted residuals WRD (moved to index 0), the
    // residual statistics DW and per of the decay and FitScan.
    void CalcResiduals();
    // Takes residuals computed elsewhere (a fit's own) as CalcResiduals
    // would have computed them.
    void SetResiduals(const vexa::FitResiduals& residuals);
    // A new residuals scan of the fit scan with WRD and the statistics.
    virtual std::unique_ptr<TFitResidualsScan> MakeResidualsScan();
    // The window (a lifetime window; nothing for another) shows channels
    // lo..hi zoomed; the main window's zoom buttons follow.
    void ZoomToFitRange(TPlot2DDlg* window, int32_t lo, int32_t hi);

    TTimeScan* Decay() const { return decay_; }
    const std::string& FileName() const { return fileName_; }
    // "label: value" of each line of the last printed report.
    const QStringList& ReportLines() const { return reportLines_; }
    // Each text drawn in the last printed report and where its left end is.
    struct ReportText {
        int x = 0;
        int y = 0;
        QString text;
    };
    const std::vector<ReportText>& ReportTexts() const { return reportTexts_; }
    float DW = 0;
    std::array<float, 4> per{};

protected:
    void showEvent(QShowEvent* event) override;
    // The decay := the last "Time Scan", "Kinetic Scan" or "Anisotropy Time
    // Scan" of the source container (nullptr when there is none).
    void FindDecay();

    // The fit report: the printer dialog (Cancel prints nothing) and, for a
    // printer set to landscape, the question whether to print in portrait;
    // then printPage on it.
    void PrintFitReport(const std::function<void(QPrinter&)>& printPage);
    // Starts the report's one page: the product and the date, the title
    // "Fit Results" and "Fit :" with the equation. False (with a message)
    // when the printer cannot be painted on.
    bool BeginReport(QPainter& p, QPrinter& printer, const QString& equation);
    // A report line: label, ":" and value in the report's columns.
    void reportLine(QPainter& p, const QString& label, const QString& value, bool bold = false);
    void reportBlank(QPainter& p);
    // A failed fit in the report: "Result : The fit failed" and why, line
    // by line (the lines of `why` apart at CR LF or LF).
    void reportFailure(QPainter& p, const QString& why);
    // A text in report lines short enough for the page, the label on the
    // first.
    void reportWrapped(QPainter& p, const QString& label, const QString& text);
    // The parameter table's head, underlined in blue, in four columns.
    void reportTableHead(QPainter& p, const QStringList& heads);
    // A row of the parameter table: the label, ":" and each cell under its
    // column's head ("label: cells apart by three spaces" in ReportLines).
    void reportRow(QPainter& p, const QString& label, const QStringList& cells);
    // Text drawn at a position of the report, kept for ReportLines.
    void reportText(QPainter& p, int x, const QString& text);

    // A fit of counts that converged with a chi-square far above what
    // counts allow says the set-up is wrong: the operator is told how far
    // above it lies and asked whether to keep the fit anyway (No by
    // default). Kept: the answer is the factor sqrt(chi-square) the fit's
    // deviations are to be scaled by, and the note under the chi-square and
    // in the report (chiSquareNote_) says so. Not kept: reportFailure_ says
    // why, and the answer is 0.
    // spread: how the chi-square of a fit that describes the data spreads
    // (counts when not given).
    double AskToKeepFit(double chiSquare, int32_t freeDegrees, const QString& reason,
                        const std::optional<vexa::ChiSquareSpread>& spread = std::nullopt);
    // The note of a kept fit, under the chi-square row (hidden until a fit
    // is kept); each dialog places it.
    QLabel* MakeKeptFitNote(QWidget* parent);
    // Shows chiSquareNote_ and smoothingNote_ in that note, or hides it
    // when there is none.
    void ShowKeptFitNote();
    // Why the fit of a decay the program smoothed (its label says so) is
    // not to be trusted as a fit of measured values; empty for any other.
    QString SmoothingNote() const;
    // The smoothing note of the fit shown (empty without one, or when the
    // decay was not smoothed), in the result and the report.
    QString smoothingNote_;
    // The report's notes on the fit: the kept chi-square and the smoothing.
    void reportNotes(QPainter& p);
    // A response chosen in another window joins the source container as a
    // copy: an entry of the same label, other than the decay being fitted,
    // is replaced by it when the operator answers Yes; otherwise the copy
    // is added, under a label of its own when its label is taken. The
    // window is redrawn. Returns the container's entry now holding the
    // response.
    TScan* JoinResponse(const TMeasurement& chosen);

    std::string fileName_;
    TTimeScan* decay_ = nullptr;
    // Why the last Apply gave no fit, for the report (empty after a fit
    // that stands or was kept).
    QString reportFailure_;
    // Why the chi-square of a fit the operator kept lies far above what
    // counts allow (empty for a fit that stands).
    QString chiSquareNote_;
    QLabel* keptFitNote_ = nullptr;
    // Report state
    QStringList reportLines_;
    std::vector<ReportText> reportTexts_;
    int reportLeft_ = 0, reportColon_ = 0, reportValue_ = 0, reportY_ = 0, reportPitch_ = 0;

    TFitCurve WRD;
    int32_t fitPoints_ = 0;
    // The fit whose residuals are computed (owned until it joins a
    // container).
    TFitScan* FitScan = nullptr;
};

class TDataResidualsDlg : public TDataFitDlg {
    Q_OBJECT
public:
    // Apply and OK wait for a fit scan (ChangeFitScanClick).
    explicit TDataResidualsDlg(TPlot2DDlg& window, QWidget* parent = nullptr);

    // The residuals of the chosen fit scan against the decay, as a new
    // residuals scan: into a new container ("Create new window"); else into
    // the source container when it holds a fit set or a result container
    // was made before; else into a new "Multi Time Scan" container with
    // copies of the source container's scans. Refused with a message when
    // the container has no decay or the fit's channels are not the
    // decay's (another step, or channels beyond the decay's).
    virtual void ButtonApplyClick();
    // The fit-scan chooser, modally; Apply and OK are enabled once an
    // exponential fit scan was chosen.
    void ChangeFitScanClick();
    // The results box with the statistics of the last Apply, modally.
    void ResultsClick();

    bool FitScanChosen() const { return fitChosen_; }

private:
    // The message that refuses the chosen fit, or empty when it can be
    // compared with the decay.
    QString FitRefusal() const;

    bool fitChosen_ = false;
    bool resultMade_ = false;
};

class TDataAutoCorDlg : public TDataResidualsDlg {
    Q_OBJECT
public:
    explicit TDataAutoCorDlg(TPlot2DDlg& window, QWidget* parent = nullptr);

    // For every residuals scan of the source container, in list order, the
    // autocorrelation of its residuals as a new scan: into a new container
    // ("Create new window") or the source container. A residuals scan whose
    // channels leave the work curves is reported and skipped.
    void ButtonApplyClick() override;
    void OKBtnClick() { ButtonApplyClick(); }

private:
    TFitCurve CRD;
};
