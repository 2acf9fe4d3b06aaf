#pragma once
// TDatalistDlg: the text view's report. It lays out a page (the window's
// client area or a printer page), draws the scan's header (title,
// experimental conditions, fit results or residual statistics) on any
// painter, fills the window's data grid ten values a row and prints the
// paginated data table. A plain object, one for the whole program
// (instance()); GUI thread only.

#include <QFont>
#include <QImage>
#include <QString>

#include <string>

class QPainter;
class QTableWidget;
class TMeasContainer;
class TScan;

// What the report needs of the plot window it lists.
struct DatalistWindowInfo {
    std::string fontName = "Arial";  // the plot options' font
    int xScale = 0;                  // the plot kind's x-scale option (1 channels)
    float timeDivisor = 1;           // a decay window's time axis divisor
    int timeExponent = -9;           // and its exponent of ten relative to seconds
    std::string xUnitText;           // the window's x unit text
    QImage logo;                     // the printed logo (may be null)
};

class TDatalistDlg {
public:
    static TDatalistDlg& instance();

    // The page and margins of the next report, in pixels of the target;
    // `printer` selects the printer's fonts and line count.
    void SetPage(int width, int height, int xMargin, int yMargin, bool printer);
    void SetWindow(const DatalistWindowInfo& info) { win_ = info; }

    // The header the window draws for the scan: the spectral report for
    // containers with type code <= 1499, else by the scan's type name.
    void Report(QPainter& p, const TScan& scan, const TMeasContainer& c);
    void ReportSpectralConditions(QPainter& p, const TScan& scan, const TMeasContainer& c);
    void ReportTimeConditions(QPainter& p, const TScan& scan, const TMeasContainer& c);
    void ReportFitResults(QPainter& p, const TScan& scan, const TMeasContainer& c);
    void ReportResidualStatistics(QPainter& p, const TScan& scan, const TMeasContainer& c);
    void ReportTimeHeaderOnly(QPainter& p, const TScan& scan, const TMeasContainer& c);

    // Fills the grid (11 columns) with the scan's values divided by the
    // data divisor; nothing without a scan. Run after a report, which sets
    // the divisor.
    void FillDataGrid(QPainter& p, QTableWidget& grid, const TMeasContainer& c, const TScan* scan);
    // The logo block, the table and the page numbers on a printer painter
    // (whose device is a QPagedPaintDevice); starts new pages itself.
    // Answers the number of pages used.
    int PrintDataTable(QPainter& p, const TScan& scan, const TMeasContainer& c);

    // The largest pixel height (from `start`, at least 1) at which `text`
    // is narrower than `width`; sets it on the painter's font.
    static int FitFontHeight(QPainter& p, const QString& text, int start, int width);

    // The digits of the scan's largest value ("%.0f", at least 1 for data
    // that never exceed 0): the report lists the values divided by
    // 10^(digits - 1), "Data / 10e<digits - 1>".
    static int DataDigits(const TScan& scan);

    int dataDigits() const { return digits_; }
    double dataDivisor() const { return divisor_; }
    int lineHeight() const { return lineH_; }
    int firstLineY() const { return firstY_; }
    int pageWidth() const { return W_; }
    int pageHeight() const { return H_; }
    int headerLineCount() const { return printer_ ? 12 : 11; }
    // The calibration of the last report: the scan's step scaled to a unit.
    double timeCalibration() const { return calib_; }
    const std::string& timeCalibrationUnit() const { return calibUnit_; }

private:
    void Layout();
    void CommonHead(QPainter& p, const TScan& scan);
    void TimeCommon(QPainter& p, const TScan& scan, const TMeasContainer& c);
    void DataHeading(QPainter& p, const TScan& scan);
    void BodyFont(QPainter& p);
    QFont font(int pixelOrPoint, bool bold = false, bool underline = false) const;
    int rowY(int row) const { return firstY_ + row * lineH_; }
    void leftRow(QPainter& p, int row, const std::string& label, const std::string& value);
    void rightRow(QPainter& p, int row, const std::string& label, const std::string& value);
    std::string unitLabel(const TMeasContainer& c) const;

    DatalistWindowInfo win_;
    bool printer_ = false;
    int W_ = 0, H_ = 0, mx_ = 0, my_ = 0;
    int lineH_ = 1, firstY_ = 0, leftLabelX_ = 0, rightLabelX_ = 0, leftValueX_ = 0,
        rightValueX_ = 0, quarter_ = 0;
    int digits_ = 1;
    double divisor_ = 1;  // 10^(digits - 1); a double, so that 1e10 and up list right
    double calib_ = 0;
    std::string calibUnit_;
    int bodyHeight_ = 12;
};

// Text drawn with its top at y: left-aligned at x, centred on x, or
// ending at x.
enum class TextAlign { Left, Centre, Right };
void drawTextTop(QPainter& p, int x, int y, const QString& text, TextAlign align = TextAlign::Left);
