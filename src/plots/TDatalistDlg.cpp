/*
 * Formats one scan as a text report on a painter: a header of measurement conditions, then either
 * a screen grid or a printed table of its values. SetPage and SetWindow store the inputs, and
 * Report picks the header variant, which runs Layout, CommonHead and BodyFont before it draws rows
 * by number. The variants end in DataHeading, which sets digits_ and divisor_. FillDataGrid and
 * PrintDataTable divide by that divisor_ without computing it, so a report of the same scan must
 * come first. These results stay in the one shared object until the next report.
 */
#include "plots/TDatalistDlg.h"

#include "core/TFitScan.h"
#include "core/TFixedWaveScan.h"
#include "core/TMeasContainer.h"
#include "core/TSpectralScan.h"
#include "core/TTimeScan.h"
#include "core/TimeUnits.h"
#include "core/NumberFormat.h"

#include <QDate>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLocale>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QTableWidget>

#include <algorithm>
#include <cmath>

namespace {

using vexa::Format;

// The format strings carry single bytes such as \xBA, which Latin-1 maps one to one; read as
// UTF-8, a lone \xBA would be invalid.
QString latin(const std::string& s)
{
    return QString::fromLatin1(s.data(), qsizetype(s.size()));
}

// Measures with the painter's own device, so a printer's resolution counts in the result.
int textWidth(const QPainter& p, const QString& text)
{
    return QFontMetrics(p.font(), p.device()).horizontalAdvance(text);
}

// The polariser of an arm as the spectral report writes it.
std::string polariser(const TArmSettings& arm)
{
    return arm.PolIn ? Format("%.1f  \xBA", arm.PolAngle) : std::string(" No polariser ");
}

// Values in a scan's data, bounded by its point count.
size_t pointCount(const TScan& scan)
{
    // A negative point count becomes 0 before the cast; converted directly it would wrap to a huge
    // size_t and let the whole data vector through.
    return std::min(scan.Data().size(), size_t(std::max(scan.GetPointCount(), 0)));
}

// c0 mod 10 in 0..9, also for a negative first channel.
int firstColumn(int c0)
{
    // The second step lifts negative remainders: -3 gives -3, then 7, while 23 gives 3, then 13,
    // then 3 again.
    return ((c0 % 10) + 10) % 10;
}

// The channel number of the first point: a minimum of 1.5 at step 0.5 gives 3. Rounding absorbs
// float error in the quotient, and a zero step answers 0 instead of dividing.
int firstChannel(const TScan& scan)
{
    const float step = scan.GetStep();
    return step != 0 ? int(std::lround(double(scan.GetXMin()) / step)) : 0;
}

} // namespace

void drawTextTop(QPainter& p, int x, int y, const QString& text, TextAlign align)
{
    const QFontMetrics fm(p.font(), p.device());
    int left = x;
    if (align == TextAlign::Centre)
        left = x - fm.horizontalAdvance(text) / 2;
    else if (align == TextAlign::Right)
        left = x - fm.horizontalAdvance(text);
    // QPainter takes the baseline as y, so the ascent is added to turn the top edge into a
    // baseline.
    p.drawText(left, y + fm.ascent(), text);
}

TDatalistDlg& TDatalistDlg::instance()
{
    // Built on the first call. Page, window info and divisor therefore carry over from one caller
    // to the next.
    static TDatalistDlg report;
    return report;
}

// Stores the page without computing anything; the positions follow in Layout, which the reports
// and PrintDataTable run themselves.
void TDatalistDlg::SetPage(int width, int height, int xMargin, int yMargin, bool printer)
{
    W_ = width;
    H_ = height;
    mx_ = xMargin;
    my_ = yMargin;
    printer_ = printer;
}

// Tries the start height first and then shrinks pixel by pixel. The test is strict, so text
// exactly as wide as the limit is still reduced. A limit of zero or less ends at 1 pixel. On every
// return the painter holds the font of the height answered.
int TDatalistDlg::FitFontHeight(QPainter& p, const QString& text, int start, int width)
{
    QFont f = p.font();
    int height = std::max(start, 1);
    f.setPixelSize(height);
    p.setFont(f);
    int w = textWidth(p, text);
    if (w < width)
        return height;
    // The measured width lowers the restart height just when the text is narrower than it is tall;
    // with start 20 and a width of 110 the search begins at 20 again.
    height = std::max(1, std::min(height, w));
    // Stops at 1 px: a zero-height font is no font.
    while (height > 1) {
        f.setPixelSize(height);
        p.setFont(f);
        if (textWidth(p, text) < width)
            return height;
        --height;
    }
    f.setPixelSize(1);
    p.setFont(f);
    return 1;
}

// The size means points on a printer and pixels on screen. It is kept at 1 or more because Qt
// rejects sizes of zero and below.
QFont TDatalistDlg::font(int size, bool bold, bool underline) const
{
    QFont f(QString::fromStdString(win_.fontName));
    if (printer_)
        f.setPointSize(std::max(size, 1));
    else
        f.setPixelSize(std::max(size, 1));
    f.setBold(bold);
    f.setUnderline(underline);
    return f;
}

void TDatalistDlg::Layout()
{
    // Sizes come from the page set by the window, so a second layout of
    // the same page gives the same result.
    const int W = W_ - 2 * mx_, H = H_ - 2 * my_;
    // The header gets the upper two fifths of the page, shared among its lines: H 600 on screen
    // gives 240 / 11, cut to 21 pixels. The minimum of 1 keeps rows apart on a tiny page.
    lineH_ = std::max(1, int(std::trunc(2.0 * H / 5.0 / headerLineCount())));
    // The title is drawn one line above firstY_, so on screen it starts right at the margin; a
    // printer page leaves one line free above it.
    firstY_ = lineH_ + my_ + (printer_ ? lineH_ : 0);
    leftLabelX_ = mx_;
    rightLabelX_ = W / 2;
    // With W 800 and a line height of 20, left values start at 210, right labels at 400 and right
    // values at 610.
    leftValueX_ = W / 4 + lineH_ / 2;
    rightValueX_ = leftValueX_ + W / 2;
    quarter_ = W / 4;
}

// Sets a fresh font, which also clears the bold or underline a heading left on the painter. On
// screen it shrinks the font until the sample label fits the first quarter of the page; the row
// pitch stays lineH_. On a printer it is fixed at 12 points and bodyHeight_ keeps its former
// value.
void TDatalistDlg::BodyFont(QPainter& p)
{
    if (printer_) {
        p.setFont(font(12));
        return;
    }
    p.setFont(font(lineH_));
    bodyHeight_ = FitFontHeight(p, QStringLiteral("FF WAVELENGTH:"), lineH_,
                                quarter_ - mx_);
}

// Needs the positions from Layout. It returns with an underlined font on the painter, so its
// callers run BodyFont before they draw rows.
void TDatalistDlg::CommonHead(QPainter& p, const TScan& scan)
{
    const int W = W_ - 2 * mx_;
    const QString title = latin(Format("%s(%s)", scan.GetDescription().c_str(), scan.GetTypeName().c_str()));
    p.setPen(Qt::black);
    p.setFont(font(lineH_, true));
    // The title is measured in the bold font of lineH_ set just above; one wider than about half
    // the page is printed at 16 points instead of 20.
    if (printer_)
        p.setFont(font(textWidth(p, title) > W / 2 + lineH_ / 2 ? 16 : 20, true));
    drawTextTop(p, W / 2, firstY_ - lineH_, title, TextAlign::Centre);
    // Fills calib_ and calibUnit_, which TimeCommon prints and ReportFitResults uses to turn
    // channels into time.
    ScaleNsToUnit(double(scan.GetStep()), calib_, calibUnit_);
    const QString sub = QStringLiteral("Experimental Conditions");
    if (printer_) {
        p.setFont(font(12, false, true));
    } else {
        BodyFont(p);
        QFont f = p.font();
        f.setUnderline(true);
        p.setFont(f);
    }
    drawTextTop(p, W / 2, firstY_, sub, TextAlign::Centre);
}

void TDatalistDlg::leftRow(QPainter& p, int row, const std::string& label, const std::string& value)
{
    drawTextTop(p, leftLabelX_, rowY(row), latin(label));
    drawTextTop(p, leftValueX_, rowY(row), latin(value));
}

void TDatalistDlg::rightRow(QPainter& p, int row, const std::string& label, const std::string& value)
{
    drawTextTop(p, rightLabelX_, rowY(row), latin(label));
    drawTextTop(p, rightValueX_, rowY(row), latin(value));
}

void TDatalistDlg::Report(QPainter& p, const TScan& scan, const TMeasContainer& c)
{
    // The type code decides before any scan name is read, so containers up to 1499 get the
    // spectral report whatever their scan is called. Above that the names must match in full; an
    // unknown one falls through to the time conditions.
    if (c.GetTypeCode() <= 1499) {
        ReportSpectralConditions(p, scan, c);
        return;
    }
    const std::string type = scan.GetTypeName();
    if (type == "Exponential Fit Time Scan")
        ReportFitResults(p, scan, c);
    else if (type == "Weighted Residuals Time Scan")
        ReportResidualStatistics(p, scan, c);
    else if (type == "Autocorrelation Residuals Time Scan")
        ReportTimeHeaderOnly(p, scan, c);
    else
        ReportTimeConditions(p, scan, c);
}

void TDatalistDlg::ReportSpectralConditions(QPainter& p, const TScan& scan, const TMeasContainer&)
{
    Layout();
    CommonHead(p, scan);
    BodyFont(p);
    const std::string type = scan.GetTypeName();
    enum Kind { None, Ex, Em, Syn, Temp } kind = None;
    // The first match wins, so a name holding both "Ex" and "Em" counts as Ex. The search is
    // case-sensitive: "Temperature" contains "em" but not "Em" and thus reaches its own test.
    if (type.find("Ex") != std::string::npos)
        kind = Ex;
    else if (type.find("Em") != std::string::npos)
        kind = Em;
    else if (type.find("Syn") != std::string::npos)
        kind = Syn;
    else if (type.find("Temperature") != std::string::npos)
        kind = Temp;

    leftRow(p, 1, "Scan :", type + " : " + scan.GetDescription());
    leftRow(p, 2, scan.GetXTitle() + ":",
            Format("%.2f to %.2f step %.2f  %s", scan.GetXMin(), scan.GetXMax(), scan.GetStep(),
                scan.GetXUnit().c_str()));
    // A name of no known kind has no arm rows, but the heading is still needed because it sets the
    // divisor for the table.
    if (kind == None) {
        DataHeading(p, scan);
        return;
    }
    // The arm words stand over the labels' leading spaces.
    const char* left = kind == Ex || kind == Temp ? "Ex" : "Em";
    const char* right = kind == Ex || kind == Temp ? "Em" : "Ex";
    // For an Ex scan the left column describes the Ex arm, the right one the Em arm, and the
    // wavelength on row 4 belongs to Em. A temperature scan has Ex on the left and lists both
    // wavelengths on row 4.
    const char* wave = kind == Ex ? "Em" : "Ex";
    const bool correction = type.find("Correction") != std::string::npos;
    const QString ff = kind == Temp ? QStringLiteral("FF") : QStringLiteral("FF ");
    // The label starts after the width of a two-letter sample, which leaves room for the arm word
    // at whatever font size was fitted.
    const int waveX = leftLabelX_ + textWidth(p, ff);
    const auto armWord = [&](int x, int row, const char* word) {
        drawTextTop(p, x, rowY(row), QString::fromLatin1(word));
    };
    if (kind == Syn)
        armWord(leftLabelX_, 3, "Ex");
    armWord(leftLabelX_, 4, wave);
    drawTextTop(p, waveX, rowY(4), QStringLiteral("WaveLength:"));
    for (int row : {5, 6})
        armWord(leftLabelX_, row, left);
    // The values are passed empty here and drawn below, once the scan's class shows whether arm
    // settings exist.
    leftRow(p, 5, "       Slit Size:", "");
    leftRow(p, 6, "       Polariser:", "");

    const auto* spectral = dynamic_cast<const TSpectralScan*>(&scan);
    const auto* temp = dynamic_cast<const TTemperatureScan*>(&scan);
    const TArmSettings* scanArm = spectral ? &spectral->GetArmSettings()
                                           : temp ? static_cast<const TArmSettings*>(&temp->GetExArmSettings())
                                                  : nullptr;
    if (scanArm) {
        drawTextTop(p, leftValueX_, rowY(5), latin(Format("%.2f  mm", scanArm->Slit)));
        drawTextTop(p, leftValueX_, rowY(6), latin(polariser(*scanArm)));
    }
    const TArmSettings* other = nullptr;
    std::string waveValue, secondWave;
    // A correction scan leaves `other` null, so its right-hand arm rows are skipped and text
    // stands in place of the wavelength.
    if (correction) {
        waveValue = kind == Ex || kind == Em ? " NO" : " No polariser";
    } else if (const auto* exem = dynamic_cast<const TExEmSpectralScan*>(&scan)) {
        waveValue = Format("%.2f  nm", exem->GetFixedWavelength());
        other = &exem->GetFixedArmSettings();
    } else if (const auto* syn = dynamic_cast<const TSynSpectralScan*>(&scan)) {
        waveValue = Format("%.2f ", syn->GetOffset());
        other = &syn->GetOffsetArmSettings();
    } else if (temp) {
        waveValue = Format("%.2f  nm", temp->GetExWavelength());
        secondWave = Format("%.2f  nm", temp->GetEmWavelength());
        other = &temp->GetEmArmSettings();
    }
    drawTextTop(p, leftValueX_, rowY(4), latin(waveValue));
    if (kind == Syn)
        armWord(leftLabelX_, 4, "Em");
    if (!secondWave.empty()) {
        armWord(rightLabelX_, 4, "Em");
        drawTextTop(p, rightLabelX_ + textWidth(p, ff), rowY(4), QStringLiteral("WaveLength:"));
        drawTextTop(p, rightValueX_, rowY(4), latin(secondWave));
    }
    if (other) {
        for (int row : {5, 6})
            armWord(rightLabelX_, row, right);
        rightRow(p, 5, "       Slit Size:", Format("%.2f  mm", other->Slit));
        rightRow(p, 6, "       Polariser:", polariser(*other));
    }
    if (temp) {
        leftRow(p, 7, "Accuracy:", Format("%.2f", temp->GetTolerance()));
        rightRow(p, 7, "Stabilisation Time:", Format("%d S", int(temp->GetStabilisationPeriod())));
        leftRow(p, 8, "Dwell Time:", Format("%.2f  S", temp->GetDwell()));
    } else if (spectral) {
        leftRow(p, 7, "Dwell Time:", Format("%.2f  S", spectral->GetDwell()));
        float t = 0;
        std::string unit;
        // The label is printed in either case, but an empty unit leaves the value blank instead of
        // showing a temperature of 0.0.
        spectral->GetTemperature(t, unit);
        rightRow(p, 7, "Temperature:", unit.empty() ? std::string() : Format("%.1f   ", t) + unit);
    }
    DataHeading(p, scan);
}

// The start shared by the time reports. It fills rows 1 and 2, so callers continue at row 3, and
// it leaves the body font set.
void TDatalistDlg::TimeCommon(QPainter& p, const TScan& scan, const TMeasContainer& c)
{
    Layout();
    CommonHead(p, scan);
    BodyFont(p);
    leftRow(p, 1, "Scan :", scan.GetTypeName() + " : " + scan.GetDescription());
    const float step = scan.GetStep();
    std::string range;
    // In channels, step 0.5 with a range of 0 to 50 reads "0 to 100  ch". In time, the range is
    // shifted to begin at zero: 10 to 60 with divisor 1 reads "0.0 to 50.00". A zero step takes
    // the time form, since it can't be divided by.
    if (win_.xScale != 0 && step != 0)
        range = Format("%d to %d  ch", int(std::lround(double(scan.GetXMin()) / step)),
                    int(std::lround(double(scan.GetXMax()) / step)));
    else
        range = Format("0.0 to %.2f %s", (double(scan.GetXMax()) - scan.GetXMin()) / win_.timeDivisor,
                    c.GetXUnit().c_str());
    leftRow(p, 2, "Scan Range:", range);
    rightRow(p, 2, "Time Calibration:", Format("%.3f  ", calib_) + calibUnit_ + "/ch");
}

void TDatalistDlg::ReportTimeHeaderOnly(QPainter& p, const TScan& scan, const TMeasContainer& c)
{
    TimeCommon(p, scan, c);
    DataHeading(p, scan);
}

void TDatalistDlg::ReportTimeConditions(QPainter& p, const TScan& scan, const TMeasContainer& c)
{
    TimeCommon(p, scan, c);
    // A header field the scan's class lacks stays empty.
    if (const auto* t = dynamic_cast<const TTimeScan*>(&scan)) {
        const auto pol = [](const TArmSettings& a) {
            return a.PolIn ? Format("%.1f \xBA", a.PolAngle) : std::string("No polariser");
        };
        leftRow(p, 3, "Ex Wavelength:", Format("%.2f  nm", t->GetExWavelength()));
        rightRow(p, 3, "Em Wavelength:", Format("%.2f  nm", t->GetEmWavelength()));
        leftRow(p, 4, "Ex slit Size:", Format("%.1f mm", t->GetExArmSettings().Slit));
        rightRow(p, 4, "Em slit Size:", Format("%.1f mm", t->GetEmArmSettings().Slit));
        leftRow(p, 5, "Ex Polariser:", pol(t->GetExArmSettings()));
        rightRow(p, 5, "Em Polariser:", pol(t->GetEmArmSettings()));
        leftRow(p, 6, "Acq. Time:", Format("%.1f  S", t->GetAcqTime()));
        leftRow(p, 7, "Lamp Source:", t->GetSourceName());
        // Kinds 0 and 1 differ in the label before the same range text; kind 2 prints neither the
        // range nor the delay.
        const int kind = t->GetTcspcKind();
        if (kind == 0)
            leftRow(p, 8, "TAC:", t->GetTcspcProperties().RangeText);
        else if (kind == 1)
            leftRow(p, 8, "Time Window:", t->GetTcspcProperties().RangeText);
        if (kind != 2)
            rightRow(p, 8, "Delay:", t->GetTcspcProperties().DelayText);
    }
    DataHeading(p, scan);
}

// Lists one row per exponential from row 3, then the optional shift row, then chi-square. Two
// exponentials with a shift use rows 3 to 6. A scan of another class gets the common rows and the
// heading.
void TDatalistDlg::ReportFitResults(QPainter& p, const TScan& scan, const TMeasContainer& c)
{
    TimeCommon(p, scan, c);
    const auto* fit = dynamic_cast<const TFitExponentialScan*>(&scan);
    if (!fit) {
        DataHeading(p, scan);
        return;
    }
    const QFont body = p.font();
    int row = 3;
    for (int i = 0; i < fit->GetExponentialCount(); ++i, ++row) {
        // tau raised by a fifth of a line, its index lowered by an eighth.
        QFont greek = body;
        // On screen an even body height is reduced by one, so 12 becomes 11 while 13 stays; a
        // printer uses 16 points against the body's 12.
        if (printer_)
            greek.setPointSize(16);
        else if (bodyHeight_ % 2 == 0)
            greek.setPixelSize(std::max(1, bodyHeight_ - 1));
        p.setFont(greek);
        const QString tau = QString(QChar(0x03C4));
        drawTextTop(p, leftLabelX_, rowY(row) - lineH_ / 5, tau);
        // Measured while the Greek font is still set, so that the index starts right behind the
        // letter; the body font must be back before the index is drawn.
        const int w = textWidth(p, tau);
        p.setFont(body);
        drawTextTop(p, leftLabelX_ + w, rowY(row) + lineH_ / 8, QString::number(i + 1));
        // Lifetimes are held in channels. With an x-scale option other than 0, 12.9 is cut to 12;
        // otherwise the calibration converts it, so 200 channels at 0.05 read 10.0000. Lifetimes
        // and Amplitudes need one entry per exponential.
        const float tauCh = fit->Lifetimes()[size_t(i)].Value;
        const std::string value = win_.xScale != 0 ? Format("%d  Ch", int(std::trunc(tauCh)))
                                                   : Format("%.4f  %s", tauCh * calib_, calibUnit_.c_str());
        drawTextTop(p, leftValueX_, rowY(row), latin(value));
        rightRow(p, row, Format("B%d:", i + 1), Format("%.3f", fit->Amplitudes()[size_t(i)].Value));
    }
    if (fit->HasShift()) {
        const float shift = fit->GetShift().Value;
        // The shift's unit follows the container's x title and not the x-scale option used for the
        // lifetimes: a title such as "Channels" gives whole channels, another one gives step times
        // shift.
        std::string upper = c.GetXTitle();
        std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
        std::string value;
        if (upper.find("CH") != std::string::npos)
            value = Format("%d  Ch", int(std::trunc(shift)));
        else
            value = Format("%.4f  %s", double(scan.GetStep()) * shift, win_.xUnitText.c_str());
        leftRow(p, row, "Shift:", value);
        // The background shares the shift's row and is therefore listed just for fits that have a
        // shift.
        rightRow(p, row, "A:", Format("%.3f", fit->Background.Value));
        ++row;
    }
    leftRow(p, row, "Chisquare:", Format("%.3f", fit->GetParamB()));
    DataHeading(p, scan);
}

void TDatalistDlg::ReportResidualStatistics(QPainter& p, const TScan& scan, const TMeasContainer& c)
{
    TimeCommon(p, scan, c);
    if (const auto* r = dynamic_cast<const TFitResidualsScan*>(&scan)) {
        // The five statistics are read by position: Durbin-Watson first, then the four residual
        // shares in the order printed.
        const auto& s = r->GetStatistics();
        leftRow(p, 3, "Chi-squared:", Format("%.3f", r->GetParamB()));
        leftRow(p, 4, "Durbin-Watson:", Format("%.3f", s[0]));
        drawTextTop(p, leftLabelX_, rowY(5), latin(Format("Residuals < 1:      %.3f", s[1])));
        drawTextTop(p, leftLabelX_, rowY(6), latin(Format("Residuals < 2:      %.3f", s[2])));
        drawTextTop(p, leftLabelX_, rowY(7), latin(Format("Residuals < 3:      %.3f", s[3])));
        drawTextTop(p, leftLabelX_, rowY(8), latin(Format("Residuals > 3:      %.3f", s[4])));
    }
    DataHeading(p, scan);
}

int TDatalistDlg::DataDigits(const TScan& scan)
{
    // Starting at 0 makes data without positive values print as "0", which is one digit and a
    // divisor of 1. A NaN compares false and is passed over.
    float largest = 0;
    for (size_t i = 0; i < pointCount(scan); ++i)
        largest = std::max(largest, scan.Data()[i]);
    // The digits are counted after rounding: 12345.6 prints as "12346" and gives 5, and 9.6 prints
    // as "10" and gives 2.
    return int(Format("%.0f", double(largest)).size());
}

// Sets the divisor as well as drawing the line: five digits give 10^4 and the heading "Data /
// 10e4". The painter keeps the underlined font, which the table methods replace through BodyFont.
void TDatalistDlg::DataHeading(QPainter& p, const TScan& scan)
{
    BodyFont(p);
    digits_ = DataDigits(scan);
    divisor_ = std::pow(10.0, digits_ - 1);
    QFont f = p.font();
    f.setUnderline(true);
    p.setFont(f);
    const int W = W_ - 2 * mx_;
    drawTextTop(p, W / 2, firstY_ + 10 * lineH_ - lineH_ * 3 / 5,
                latin(Format("Data / 10e%d  (Counts)", digits_ - 1)), TextAlign::Centre);
}

// The channel label needs both a nonzero x-scale option and type code 1500; other cases show the
// container's unit.
std::string TDatalistDlg::unitLabel(const TMeasContainer& c) const
{
    return win_.xScale != 0 && c.GetTypeCode() == 1500 ? std::string("ch") : c.GetXUnit();
}

void TDatalistDlg::FillDataGrid(QPainter& p, QTableWidget& grid, const TMeasContainer& c, const TScan* scan)
{
    if (!scan)
        return;
    // Without the blocker, writing the cells would emit the grid's change signals as if the user
    // had edited them.
    const QSignalBlocker quiet(&grid);
    BodyFont(p);
    const int rowH = grid.verticalHeader()->defaultSectionSize();
    const int colW = grid.horizontalHeader()->defaultSectionSize();
    int h = FitFontHeight(p, QStringLiteral("588888"), std::min(bodyHeight_, rowH), colW);
    // FitFontHeight checks the width alone. This loop goes on shrinking until the line height fits
    // the row too, and stops at 1 pixel.
    while (h > 1 && QFontMetrics(p.font()).height() > rowH)
        h = FitFontHeight(p, QStringLiteral("588888"), h - 1, colW);
    QFont gridFont = grid.font();
    gridFont.setPixelSize(h);
    grid.setFont(gridFont);

    const int n = int(pointCount(*scan));
    const int c0 = firstChannel(*scan);
    const int skip = firstColumn(c0);
    // Row 0 is the header. With channels, a skip of 3 and 25 points give 28 / 10 + 0.9 = 3.7, cut
    // to 3, plus the header: 4 rows. In the time scale 25 points also give 4.
    int rows = win_.xScale != 0 ? int(std::trunc((skip + n) / 10.0 + 0.9)) + 1 : n / 10 + 2;
    rows = std::max(rows, 13);
    grid.setColumnCount(11);
    grid.setRowCount(rows);
    const auto set = [&](int r, int col, const std::string& text) {
        // Cells are created once and reused on later fills; the table owns them after setItem.
        QTableWidgetItem* cell = grid.item(r, col);
        if (!cell) {
            cell = new QTableWidgetItem;
            grid.setItem(r, col, cell);
        }
        // Only the cells of the scan's points can be edited.
        const int index = (r - 1) * 10 + col;
        // The index counts points from 1: row 2, column 3 is 13, the value with k = 12.
        Qt::ItemFlags flags = cell->flags() | Qt::ItemIsEditable;
        if (r < 1 || col < 1 || index > n)
            flags &= ~Qt::ItemIsEditable;
        cell->setFlags(flags);
        cell->setText(latin(text));
    };
    // Clears the former text first, since a shorter scan would otherwise leave values of the last
    // one standing. It also renews the edit flags.
    for (int r = 0; r < rows; ++r)
        for (int col = 0; col < 11; ++col)
            set(r, col, "");
    set(0, 0, unitLabel(c));
    const double step = scan->GetStep();
    // Each row label names the first of its ten points. With c0 = 3 the second row reads 13; at
    // step 0.5 and divisor 1 it reads 5.000 in time; from a minimum of 400 at step 1 it reads 410.
    for (int r = 1; r < rows; ++r) {
        std::string label;
        if (win_.xScale == 0)
            label = Format("%.3f", step / win_.timeDivisor * (r - 1) * 10);
        else if (win_.xScale == 1)
            label = Format("%d", (r - 1) * 10 + c0);
        else
            label = Format("%.5g", scan->GetXMin() + step * (r - 1) * 10);
        set(r, 0, label);
    }
    // The heads are offsets to add to the row label: row 13 under head 4 is channel 17.
    for (int j = 1; j <= 10; ++j) {
        std::string head;
        if (win_.xScale == 0)
            head = Format("%.3f", step / win_.timeDivisor * (j - 1));
        else if (win_.xScale == 1)
            head = Format("%d", j - 1);
        else
            head = Format("%.3g", step * (j - 1));
        set(0, j, head);
    }
    for (int k = 0; k < n; ++k)
        set(k / 10 + 1, k % 10 + 1, Format("%0.03f", double(scan->Data()[size_t(k)]) / divisor_));
}

// Runs Layout again but keeps divisor_ from the last report. Rows hold ten values, and F together
// with y0 tracks where the current page begins.
int TDatalistDlg::PrintDataTable(QPainter& p, const TScan& scan, const TMeasContainer& c)
{
    Layout();
    // Null when the device has no pages; the table is then drawn and counted the same way, without
    // a page feed.
    auto* paged = dynamic_cast<QPagedPaintDevice*>(p.device());
    const int W = W_ - 2 * mx_, H = H_ - 2 * my_;
    const int q = W / 11;
    int h = std::max(1, 3 * H / 153);

    // The logo block, top right.
    const int logoW = 2 * q, logoH = logoW / 4;
    const int logoX = W + mx_ - logoW, logoY = firstY_ - lineH_;
    if (!win_.logo.isNull())
        p.drawImage(QRect(logoX, logoY, logoW, logoH), win_.logo);
    const QString date = QLocale().toString(QDate::currentDate(), QLocale::ShortFormat);
    p.setFont(font(12));
    QFont small = p.font();
    // The name and the date share the line below the logo, so they are fitted as one string with
    // two spaces between them.
    small.setPixelSize(FitFontHeight(p, QStringLiteral("Vexa  ") + date, logoH, logoW));
    p.setFont(small);
    drawTextTop(p, logoX, logoY + logoH, QStringLiteral("Vexa"));
    drawTextTop(p, logoX + logoW, logoY + logoH, date, TextAlign::Right);

    // The table begins just below the two fifths of the page that Layout gives to the header.
    int y0 = H * 41 / 100;
    BodyFont(p);
    const QString unit = latin(unitLabel(c));
    drawTextTop(p, mx_, y0, unit);

    const int n = int(pointCount(scan));
    const int c0 = firstChannel(scan);
    const int R = win_.xScale != 0 ? int(std::trunc((firstColumn(c0) + n) / 10.0 + 0.9)) : n / 10 + 1;
    // A short table gets taller rows: a fortieth of the height instead of the usual 3/153, which
    // is one 51st.
    if (R < 20)
        h = std::max(1, H / 40);
    QFont cellFont = p.font();
    // The font takes five sixths of the row height and leaves the rest as line spacing.
    cellFont.setPixelSize(std::max(1, 5 * h / 6));
    QFont boldFont = cellFont;
    boldFont.setBold(true);

    int page = 1;
    // Switches the painter to the cell font, so the heads drawn after it must set the bold font
    // again.
    const auto pageNumber = [&] {
        p.setFont(cellFont);
        drawTextTop(p, W / 2, H - my_ - lineH_ / 2, QString::number(page));
    };
    pageNumber();
    const double step = scan.GetStep();
    // F is the count of rows on earlier pages, and i - F the row's place on this one. The first
    // page holds rows 1 to 28; the break at 29 sets F to 28, and the next falls at 77, where 77 -
    // 28 = 49. Later pages thus hold 48 rows.
    int F = 0;
    for (int i = 1; i <= R; ++i) {
        const bool breakRow = F == 0 ? i == 29 : (i - F) % 49 == 0;
        const bool headerRow = i == 1 || breakRow;
        int y = (i - F) * h + y0;
        if (breakRow) {
            if (paged)
                paged->newPage();
            ++page;
            y0 = my_;
            p.setFont(boldFont);
            drawTextTop(p, mx_, y0, unit);
            pageNumber();
        }
        if (headerRow) {
            // On a break row, y was computed with the old F and belongs to the former page, so it
            // is set anew below the heads.
            y = y0 + h;
            p.setFont(boldFont);
            for (int j = 1; j <= 10; ++j) {
                const std::string head = win_.xScale != 0 ? Format("%.3g", step * (j - 1))
                                                          : Format("%.3f", step * (j - 1) / win_.timeDivisor);
                drawTextTop(p, mx_ + j * q, y0, latin(head));
            }
            if (i == 1)
                drawTextTop(p, mx_, y0, latin(win_.xUnitText));
        }
        p.setFont(boldFont);
        const std::string label = win_.xScale != 0 ? Format("%.5g", scan.GetXMin() + step * (i - 1) * 10)
                                                   : Format("%.3f", step / win_.timeDivisor * (i - 1) * 10);
        drawTextTop(p, mx_, y, latin(label));
        p.setFont(cellFont);
        for (int j = 1; j <= 10; ++j) {
            // The last row may run past the data; its remaining places stay blank.
            const int k = (i - 1) * 10 + j - 1;
            if (k < n)
                drawTextTop(p, mx_ + j * q, y, latin(Format("%0.03f", double(scan.Data()[size_t(k)]) / divisor_)));
        }
        if (breakRow)
            F = i - 1;
    }
    return page;
}
