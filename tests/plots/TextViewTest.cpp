// The text view: the report header, the data grid, the printed table and
// its pages, "Scan Select", and the view in a plot window.

#include "PlotTestSupport.h"
#include "TextRecorder.h"
#include "TypeText.h"

#include "core/TFitScan.h"
#include "core/TSpectralScan.h"
#include "core/TTimeScan.h"
#include "plots/PlotViewFactory.h"
#include "plots/TDatalistDlg.h"
#include "plots/TDatalistSelectDlg.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QProcess>
#include <QPrinter>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace vexa::test {
namespace {

// With the default start 0 and step 1 a point's index is also its channel number and its x value,
// which keeps the expected grid labels easy to work out.
std::unique_ptr<TPlotTestScan> counts(std::vector<float> data, float start = 0, float step = 1)
{
    return TPlotTestScan::make("Listed", start, step, std::move(data));
}

// Pairs a fresh recorder with the one shared report object. Declare a Page before the QPainter
// that draws on it, so that the painter ends before its device is destroyed.
struct Page {
    TextRecorder device{800, 600};
    TDatalistDlg& report = TDatalistDlg::instance();
    // The report outlives each test, so the constructor sets both the window info and the page
    // again; otherwise the scale and margins of the previous test would still apply.
    explicit Page(int xScale = 0, bool printer = false)
    {
        DatalistWindowInfo info;
        info.xScale = xScale;
        info.xUnitText = "ns";
        report.SetWindow(info);
        report.SetPage(800, 600, 27, 20, printer);
    }
};

TEST(TextReport, LayoutOfTheScreenAndThePrinterPage)
{
    // 800 x 600 with margins 27 and 20: a 746 x 560 page; 11 header lines
    // on screen, 12 on paper, each trunc(2 x 560 / 5 / n) high.
    TMeasContainer c("Decay", 1500, "Time Scan");
    // The values do not matter here, since only the header is laid out.
    auto scan = counts({1, 2, 3});
    for (bool printer : {false, true}) {
        SCOPED_TRACE(printer);
        Page page(0, printer);
        QPainter p(&page.device);
        page.report.ReportTimeHeaderOnly(p, *scan, c);
        // 2 x 560 / 5 is 224. Divided by 11 lines it gives 20.4, cut to 20; divided by 12 it gives
        // 18.7, cut to 18.
        const int line = printer ? 18 : 20;
        EXPECT_EQ(page.report.lineHeight(), line);
        // The first line sits one line below the top margin of 20, and on paper one line lower
        // still: 20 + 20 = 40 on screen, 18 + 20 + 18 = 56 on paper.
        EXPECT_EQ(page.report.firstLineY(), line + 20 + (printer ? line : 0));
        // A second report on the same page lays out the same page again.
        page.report.ReportTimeHeaderOnly(p, *scan, c);
        EXPECT_EQ(page.report.lineHeight(), line);
    }
}

// The digits are those of the largest value before the decimal point, and the heading's exponent
// is one less. 54321 has 5 digits, so the grid divides by 10^4 and lists 12340 as 1.234.
struct DigitsCase {
    float largest;
    int digits;
    const char* heading;
    float listed;        // a value of the scan
    const char* text;    // as the grid lists it
};

class TextReportDigits : public testing::TestWithParam<DigitsCase> {};

TEST_P(TextReportDigits, HeadingAndListedValues)
{
    const DigitsCase& k = GetParam();
    TMeasContainer c("Decay", 1500, "Time Scan");
    // The listed value comes first, so it lands in cell (1, 1): row 0 holds the column heads and
    // column 0 the row labels.
    auto scan = counts({k.listed, k.largest, 0});
    Page page;
    QPainter p(&page.device);
    page.report.ReportTimeConditions(p, *scan, c);
    EXPECT_EQ(page.report.dataDigits(), k.digits);
    EXPECT_TRUE(page.device.has(k.heading));
    QTableWidget grid;
    page.report.FillDataGrid(p, grid, c, scan.get());
    ASSERT_NE(grid.item(1, 1), nullptr);
    EXPECT_EQ(grid.item(1, 1)->text().toStdString(), k.text);
}

// In the last case the largest value is 0, which still counts as one digit, so the factor stays 1
// and -4 is listed unscaled.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextReportDigits,
    testing::Values(DigitsCase{54321, 5, "Data / 10e4  (Counts)", 12340, "1.234"},
                    DigitsCase{7, 1, "Data / 10e0  (Counts)", 3.25f, "3.250"},
                    // Beyond the 32-bit range of a divisor of 10^10.
                    DigitsCase{2e10f, 11, "Data / 10e10  (Counts)", 5e9f, "0.500"},
                    DigitsCase{0, 1, "Data / 10e0  (Counts)", -4, "-4.000"}));

// The row count includes the head row. Of the three scales used, 0 labels the grid in the axis
// unit with three decimals, while 1 and 2 label it in whole channels under "ch".
struct GridCase {
    const char* name;
    int xScale;
    float start;
    int points;
    int rows;
    const char* unitCell;
    const char* row2Label;
    const char* column3Head;
};

class TextGridCases : public testing::TestWithParam<GridCase> {};

TEST_P(TextGridCases, RowsLabelsAndHeads)
{
    const GridCase& k = GetParam();
    SCOPED_TRACE(k.name);
    TMeasContainer c("Decay", 1500, "Time Scan");
    c.SetAxisTitles("Time", "ns", "Counts");
    auto scan = counts(std::vector<float>(size_t(k.points), 5.0f), k.start, 1);
    Page page(k.xScale);
    QPainter p(&page.device);
    page.report.ReportTimeConditions(p, *scan, c);
    QTableWidget grid;
    page.report.FillDataGrid(p, grid, c, scan.get());
    EXPECT_EQ(grid.rowCount(), k.rows);
    // One label column and ten value columns.
    EXPECT_EQ(grid.columnCount(), 11);
    EXPECT_EQ(grid.item(0, 0)->text().toStdString(), k.unitCell);
    EXPECT_EQ(grid.item(2, 0)->text().toStdString(), k.row2Label);
    EXPECT_EQ(grid.item(0, 3)->text().toStdString(), k.column3Head);
    // Values fill ten a row from column 1; the last one is the last point.
    const int last = k.points - 1;
    EXPECT_EQ(grid.item(last / 10 + 1, last % 10 + 1)->text().toStdString(), "5.000");
    EXPECT_TRUE(grid.item(last / 10 + 1, last % 10 + 1)->flags() & Qt::ItemIsEditable);
    // Only cells that hold a point may be edited; the heads are locked.
    EXPECT_FALSE(grid.item(0, 1)->flags() & Qt::ItemIsEditable);
}

// The step is 1 in each case, so row 2 is labelled start + 10: 7 gives 17, and -3 gives 7. 300
// channels from 0 need trunc(30 + 0.9) + 1 = 31 rows, above the minimum of 13.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextGridCases,
    testing::Values(
        // trunc((7 + 25) / 10 + 0.9) + 1 = 5 rows, raised to 13.
        GridCase{"channels from 7", 1, 7, 25, 13, "ch", "17", "2"},
        // A negative first channel still lands in the grid.
        GridCase{"channels from -3", 1, -3, 25, 13, "ch", "7", "2"},
        GridCase{"long channel scan", 1, 0, 300, 31, "ch", "10", "2"},
        GridCase{"time axis", 0, 0, 140, 16, "ns", "10.000", "2.000"},
        GridCase{"other axis", 2, 100, 25, 13, "ch", "110", "2"}));

// Each scan class adds rows of its own to the header, and the scale decides whether a fitted
// lifetime is shown in time or in channels.
TEST(TextReport, ClassSpecificRows)
{
    TMeasContainer spectral("Sample", 1000, "Emission Scan");
    auto corr = std::make_unique<TExEmSpectralScan>("Lamp", 1100, "Emission Correction Scan");
    corr->SetRange(300, 310, 1);
    // The range 300 to 310 in steps of 1 has 11 points, both ends included, so the data must have
    // 11 values.
    corr->Data() = std::vector<float>(11, 1.0f);
    TMeasContainer decays("Decay", 1500, "Time Scan");
    auto fit = std::make_unique<TFitExponentialScan>("Fit", 6100, "Exponential Fit Time Scan");
    fit->SetRange(0, 0.05f * 9, 0.05f);
    fit->Data() = std::vector<float>(10, 1.0f);
    fit->SetExponentialCount(2);
    // Lifetimes are stored in channels. At 0.05 ns per channel, 50 and 8 read 2.5000 ns and 0.4000
    // ns on the time scale, and stay 50 and 8 on the channel scale.
    fit->Lifetimes()[0].Value = 50;  // channels of 0.05 ns
    fit->Lifetimes()[1].Value = 8;
    fit->Amplitudes()[0].Value = 0.25f;
    fit->Amplitudes()[1].Value = 0.75f;
    // 1.0625 is exact in binary and lies halfway between two three-decimal texts; the expected one
    // is 1.062, with the even last digit.
    fit->SetParamB(1.0625f);
    auto decay = std::make_unique<TTimeScan>("d", 5000, "Time Scan");
    decay->SetRange(0, 0.45f, 0.05f);
    decay->Data() = std::vector<float>(10, 1.0f);
    // The cases hold references, so the containers and scans above must outlive the table.
    struct Case {
        const char* name;
        const TMeasContainer& c;
        const TScan& scan;
        int xScale;
        std::vector<std::string> texts;
    } cases[] = {
        {"correction emission", spectral, *corr, 2, {"Scan :", " NO", "Emission Correction Scan : Lamp"}},
        {"fit in time", decays, *fit, 0, {"2.5000  ns", "0.4000  ns", "B1:", "0.250", "B2:", "Chisquare:", "1.062"}},
        {"fit in channels", decays, *fit, 1, {"50  Ch", "8  Ch"}},
        {"decay", decays, *decay, 0, {"Ex Wavelength:", "Acq. Time:", "Time Calibration:", "0.050  ns/ch"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // A new Page for each case, so that a text recorded for an earlier scan cannot satisfy a
        // later check.
        Page page(k.xScale);
        QPainter p(&page.device);
        page.report.Report(p, k.scan, k.c);
        for (const std::string& t : k.texts)
            EXPECT_TRUE(page.device.has(t)) << t;
    }
    // A scan class without the decay's fields leaves those rows empty.
    Page page;
    QPainter p(&page.device);
    auto plain = counts({1, 2});
    page.report.ReportTimeConditions(p, *plain, decays);
    EXPECT_FALSE(page.device.has("Ex Wavelength:"));
    EXPECT_TRUE(page.device.has("Scan Range:"));
}

// The last argument is the width the text has to stay under. No size fits a width of 0, so the
// search must end at 1, because a QFont takes no pixel size of 0. The result is also left set as
// the painter's font, which the checks read back.
TEST(TextReport, FitFontHeightStopsAtOnePixel)
{
    QImage image(50, 50, QImage::Format_RGB32);
    QPainter p(&image);
    EXPECT_EQ(TDatalistDlg::FitFontHeight(p, QStringLiteral("588888"), 30, 0), 1);
    EXPECT_EQ(p.font().pixelSize(), 1);
    const int fitted = TDatalistDlg::FitFontHeight(p, QStringLiteral("588888"), 40, 30);
    EXPECT_GE(fitted, 1);
    EXPECT_LT(QFontMetrics(p.font()).horizontalAdvance(QStringLiteral("588888")), 30);
}

TEST(TextReport, PrintedTableBreaksAfterRow28)
{
    // 300 channels: 30 table rows; rows 1..28 on page 1, 29 and 30 on page 2
    // under repeated heads.
    TMeasContainer c("Decay", 1500, "Time Scan");
    auto scan = counts(std::vector<float>(300, 9.0f));
    // Scale 1 labels the rows by channel, so table row n starts at channel (n - 1) x 10: row 28 is
    // "270", row 29 "280" and row 30 "290".
    Page page(1, true);
    QPainter p(&page.device);
    page.report.Report(p, *scan, c);
    // The return value is the number of pages. The recorder has no pages of its own, so the texts
    // of both end up in one list with overlapping positions.
    EXPECT_EQ(page.report.PrintDataTable(p, *scan, c), 2);
    // 3 x 560 / 153 is cut to a pitch of 10, and 560 x 41 / 100 to a table top of 229.
    const int H = 560, h = 3 * H / 153;  // row pitch of the table
    const int y0 = H * 41 / 100;
    const DrawnText* row28 = page.device.find("270");
    const DrawnText* row29 = page.device.find("280");
    const DrawnText* row30 = page.device.find("290");
    ASSERT_TRUE(row28 && row29 && row30);
    // Row 28 is 28 pitches below the table top, at 229 + 280 = 509; row 29 is the first row under
    // the heads of page 2, at 20 + 10 = 30. Comparing differences, here 479, cancels the offsets
    // that both rows share.
    EXPECT_NEAR(row28->y - row29->y, (y0 + 28 * h) - (20 + h), 1);
    EXPECT_NEAR(row30->y - row29->y, h, 1);
    int heads = 0, pageNumbers = 0;
    for (const DrawnText& t : page.device.texts) {
        // "1" and "2" are column heads too, so position tells them apart: the page number is drawn
        // at 373, half the page width of 746. The values list as 9.000, so a bare "9" at the right
        // can only be the last head.
        heads += t.text == "9" && t.x > 600;  // the last column's head
        pageNumbers += (t.text == "1" || t.text == "2") && int(t.x) == 373;
    }
    EXPECT_EQ(heads, 2);
    EXPECT_EQ(pageNumbers, 2);
}

TEST(ScanSelect, ChoosesFirstThenClickedAndRefusesNone)
{
    TMeasContainer c("Sample", 1000, "Emission Scan");
    c.AddScan(counts({1}));
    c.AddScan(TPlotTestScan::make("Second", 0, 1, {2}));
    TDatalistSelectDlg form(nullptr, c);
    EXPECT_EQ(form.windowTitle(), "Scan Select");
    auto* list = form.findChild<QListWidget*>(QStringLiteral("ListMeas"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->count(), 2);
    // The first scan is chosen before the user touches the list.
    EXPECT_EQ(form.chosenScan(), &c.GetScan(0));
    list->item(1)->setSelected(true);
    EXPECT_EQ(form.chosenScan(), &c.GetScan(1));
    list->clearSelection();
    EXPECT_EQ(form.chosenScan(), nullptr);
    // With nothing selected, Button1 must not accept, or the caller would go on with a null scan.
    form.findChild<QPushButton*>(QStringLiteral("Button1"))->click();
    EXPECT_FALSE(form.accepted());
    list->item(0)->setSelected(true);
    form.findChild<QPushButton*>(QStringLiteral("Button1"))->click();
    EXPECT_TRUE(form.accepted());
    // Button2 takes back an acceptance given earlier, so the flag reflects the last button
    // pressed.
    form.findChild<QPushButton*>(QStringLiteral("Button2"))->click();
    EXPECT_FALSE(form.accepted());
}

// Opens real plot windows whose views come from the fixture's own factory.
class TextViewWindow : public PlotWindowFixture {
protected:
    void SetUp() override
    {
        PlotWindowFixture::SetUp();
        installWindowViewFactory(&views);
    }
    void TearDown() override
    {
        // Windows close while the factory is still installed. The factory is a member of this
        // fixture, so its pointer must be withdrawn before the fixture is destroyed.
        closeAll();
        installWindowViewFactory(nullptr);
        PlotWindowFixture::TearDown();
    }
    PlotViewFactory views;
};

TEST_F(TextViewWindow, OneScanNeedsNoQuestion)
{
    auto c = std::make_unique<TMeasContainer>("Decay", 1500, "Time Scan");
    c->AddScan(TPlotTestScan::make("d", 0, 0.05f, decayCounts(300, 5000)));
    TPlot2DDlg* w = open(std::move(c));
    ASSERT_TRUE(w->CanShowView(ViewText));
    w->AsText1Click();
    EXPECT_EQ(w->viewMode(), ViewText);
    // The single scan is taken directly; no message and no modal form may appear.
    EXPECT_EQ(w->textViewScan(), &w->container().GetScan(0));
    EXPECT_TRUE(ui.messages().empty());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_FALSE(w->stringGrid()->isHidden());
    EXPECT_EQ(w->LogarithmicState(), -1);
    // The grid lists channel 100's peak of 5000 as 5.000 (data / 10e3).
    const QImage shown = w->grab().toImage();
    savePicture(shown, "text-view.png");
    // Channel 100 is in row 100 / 10 + 1 = 11, column 1. The grab above is needed first, because
    // drawing the view fills the grid.
    EXPECT_EQ(w->stringGrid()->item(11, 1)->text(), "5.000");
    w->As2DPlot1Click();
    EXPECT_TRUE(w->stringGrid()->isHidden());
    EXPECT_EQ(w->view(), nullptr);
}

// The grid lists every value divided by the report's factor (10^(digits - 1)
// of the largest value, "Data / 10e<n>"); an edited cell is read in that
// factor, so that the scan keeps counts.
struct GridEditCase {
    // Used as the test name's suffix, so it may hold only letters, digits and underscores.
    const char* name;
    float level;    // every point's value
    // 54320 has five digits, so its factor is 10^4 and the cell shows 5.432; a level of 2 has one
    // digit and a factor of 1.
    double factor;  // what the report divides it by
    const char* shown;
};

class TextGridEdits : public TextViewWindow, public testing::WithParamInterface<GridEditCase> {};

TEST_P(TextGridEdits, StoreTheEditedValueOfExistingPointsInCounts)
{
    const GridEditCase& k = GetParam();
    auto c = std::make_unique<TMeasContainer>("T", 1000, "Emission Scan");
    c->AddScan(TPlotTestScan::make("T", 300, 1, std::vector<float>(15, k.level), ScanFamily::Other,
                                   "Emission Scan"));
    TPlot2DDlg* w = open(std::move(c));
    TMeasContainer& container = w->container();
    auto& scan = dynamic_cast<TScan&>(container.GetScan(0));
    w->AsText1Click();
    (void)w->grab();  // the view draws and fills the grid
    QTableWidget& grid = *w->stringGrid();
    ASSERT_EQ(grid.item(1, 3)->text().toStdString(), k.shown);
    // Set by hand so that the check after the first edit proves that editing marks the container
    // as changed.
    container.Saved = true;
    // QTableWidget signals a changed item for setText as well, so the window reacts as it does to
    // a cell edited by hand.
    const auto edit = [&](int row, int column, const char* text) { grid.item(row, column)->setText(text); };

    // Row 1, column 3 is index (1 - 1) x 10 + (3 - 1) = 2. With a factor of 10^4 the typed 0.5 is
    // stored as 5000, both in the scan and in the trace the window plots.
    edit(1, 3, "0.5");  // point 3, edited as the operator reads it
    EXPECT_DOUBLE_EQ(scan.Data()[2], 0.5 * k.factor);
    EXPECT_DOUBLE_EQ(w->GetTrace(0)->Data[2], 0.5 * k.factor);
    EXPECT_FALSE(container.Saved);
    edit(2, 5, "");  // point 15: an empty cell stores 0
    EXPECT_FLOAT_EQ(scan.Data()[14], 0);
    EXPECT_TRUE(ui.messages().empty());

    // Past the points and on the fixed row and column: nothing is stored.
    const auto before = scan.Data();
    // Column 6 of row 2 would be index 15, one past the last of the 15 points; the other two cells
    // are a row label and a column head.
    edit(2, 6, "7");
    edit(1, 0, "7");
    edit(0, 1, "7");
    EXPECT_EQ(scan.Data(), before);
    ui.setAutoAnswerMessages(true);
    // The C library's number parser accepts nan, inf and hexadecimal, so these need a refusal of
    // their own. 1e39 is a well-formed number but exceeds the largest float, about 3.4e38.
    for (const char* bad : {"abc", "nan", "inf", "0x10", "1e39"}) {
        edit(1, 1, bad);
        ASSERT_FALSE(ui.messages().empty());
        // Messages pile up over the loop, so the latest one is compared.
        EXPECT_EQ(ui.messages().back().text.toStdString(), std::string("'") + bad + "' is not a valid floating point value");
    }
    EXPECT_EQ(scan.Data(), before);
    EXPECT_TRUE(grid.item(2, 5)->flags() & Qt::ItemIsEditable);
    EXPECT_FALSE(grid.item(2, 6)->flags() & Qt::ItemIsEditable);
}

INSTANTIATE_TEST_SUITE_P(Factors, TextGridEdits,
                         testing::Values(GridEditCase{"counts", 2, 1, "2.000"},
                                         GridEditCase{"tens_of_thousands", 54320, 1e4, "5.432"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A cell typed with a text that is no number: the refusal names the text as
// it was typed, whatever its characters, and the cell shows the point's
// stored value again.
TEST_F(TextViewWindow, RefusedCellNamesTheTextAsTypedAndShowsTheStoredValue)
{
    auto c = std::make_unique<TMeasContainer>("T", 1000, "Emission Scan");
    c->AddScan(TPlotTestScan::make("T", 300, 1, std::vector<float>(15, 2), ScanFamily::Other, "Emission Scan"));
    TPlot2DDlg* w = open(std::move(c));
    auto& scan = dynamic_cast<TScan&>(w->container().GetScan(0));
    w->show();
    w->AsText1Click();
    (void)w->grab();  // the view draws and fills the grid
    QTableWidget& grid = *w->stringGrid();
    ASSERT_EQ(grid.item(1, 3)->text(), "2.000");
    const auto before = scan.Data();
    // Without automatic answers each refusal would need an answer queued beforehand.
    ui.setAutoAnswerMessages(true);
    // The three texts contain a Latin-1 letter, a dash outside Latin-1 and a CJK character, so a
    // message passed through a narrow character set would lose at least one of them.
    for (const QString& typed : {QStringLiteral("a\u00e9"), QStringLiteral("1\u2013"), QStringLiteral("\u86cd")}) {
        SCOPED_TRACE(typed.toStdString());
        // Cleared in each round so that exactly one message per refused text can be checked.
        ui.clear();
        ASSERT_TRUE(typeIntoCell(grid, 1, 3, typed));
        ASSERT_EQ(ui.messages().size(), 1u);
        EXPECT_EQ(ui.messages()[0].text.toStdString(),
                  QStringLiteral("'%1' is not a valid floating point value").arg(typed).toStdString());
        EXPECT_EQ(ui.messages()[0].caption, "Error");
        EXPECT_EQ(scan.Data(), before);
        EXPECT_EQ(grid.item(1, 3)->text().toStdString(), "2.000");
    }
    // A number typed the same way is taken.
    ASSERT_TRUE(typeIntoCell(grid, 1, 3, QStringLiteral("1.5")));
    // All values are 2, so the factor is 1 and the typed number is stored as it stands.
    EXPECT_FLOAT_EQ(scan.Data()[2], 1.5f);
}

TEST_F(TextViewWindow, SeveralScansAskWhichOne)
{
    auto c = std::make_unique<TMeasContainer>("Sample", 1000, "Emission Scan");
    c->AddScan(counts({1, 2}));
    c->AddScan(TPlotTestScan::make("Second", 0, 1, {3, 4}));
    TPlot2DDlg* w = open(std::move(c));
    // Cancelling comes first: it must leave the window in the 2-D view, from which the second
    // round then picks a scan.
    for (bool pick : {false, true}) {
        SCOPED_TRACE(pick);
        // AsText1Click does not return while the modal form is open, so the answer is queued
        // beforehand and runs in the form's own event loop.
        QTimer::singleShot(0, [pick] {
            auto* form = qobject_cast<TDatalistSelectDlg*>(QApplication::activeModalWidget());
            // A failed assertion here leaves only the lambda, not the test.
            ASSERT_NE(form, nullptr);
            if (!pick) {
                form->findChild<QPushButton*>(QStringLiteral("Button2"))->click();
                return;
            }
            form->findChild<QListWidget*>(QStringLiteral("ListMeas"))->item(1)->setSelected(true);
            form->findChild<QPushButton*>(QStringLiteral("Button1"))->click();
        });
        w->AsText1Click();
        EXPECT_EQ(w->viewMode(), pick ? ViewText : ViewPlot2D);
    }
    EXPECT_EQ(w->textViewScan(), &w->container().GetScan(1));
}

TEST_F(TextViewWindow, ThirtyRowsPrintOnTwoNumberedPages)
{
    auto c = std::make_unique<TMeasContainer>("Decay", 1500, "Time Scan");
    // 300 points fill 30 table rows, two more than the first page holds.
    c->AddScan(TPlotTestScan::make("d", 0, 0.05f, decayCounts(300, 5000)));
    TPlot2DDlg* w = open(std::move(c));
    w->AsText1Click();
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("text.pdf"));
    EXPECT_EQ(printViewToPdf(*w, pdf), 2);
    // Page 2 carries ink at the foot, where its number is.
    QProcess render;
    // Renders page 2 alone at 40 dots per inch. The tool appends the page number to the given
    // prefix, hence the wildcard when the picture is looked up.
    render.start(QStringLiteral("pdftoppm"),
                 {QStringLiteral("-f"), QStringLiteral("2"), QStringLiteral("-l"), QStringLiteral("2"),
                  QStringLiteral("-r"), QStringLiteral("40"), QStringLiteral("-png"), pdf,
                  dir.filePath(QStringLiteral("page"))});
    ASSERT_TRUE(render.waitForFinished(20000));
    QDir folder(dir.path());
    const QStringList pages = folder.entryList({QStringLiteral("page*.png")});
    ASSERT_EQ(pages.size(), 1);
    const QImage page2(folder.filePath(pages.front()));
    bool inkAtFoot = false;
    // Page 2 has just two rows under its heads, all near the top, so dark pixels in the middle
    // third of the bottom quarter can only come from the page number.
    for (int y = page2.height() * 3 / 4; y < page2.height(); ++y)
        for (int x = page2.width() / 3; x < page2.width() * 2 / 3; ++x)
            inkAtFoot |= qGray(page2.pixel(x, y)) < 128;
    EXPECT_TRUE(inkAtFoot);
}

} // namespace
} // namespace vexa::test
