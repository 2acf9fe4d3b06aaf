// The fit-result property dialogs on a real lifetime window: the clipboard
// text of a fit byte by byte, the edge cases of the value table (one
// exponential, a negative amplitude, no shift, amplitudes that sum to
// nothing), the level-2 and residuals texts, the report rows, and each kind
// reached from the container's member button.
#include "PlotTestSupport.h"

#include "core/TFitL2Scan.h"
#include "core/TFitScan.h"
#include "core/TMeasContainer.h"
#include "plots/TPlot2DDlg.h"
#include "properties/TPropFitDlgs.h"
#include "properties/TPropGeneralContDlg.h"
#include "TestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QTextDocument>
#include <QLineEdit>
#include <QPainter>
#include <QTableWidget>
#include <QTimer>

#include <cctype>
#include <functional>

using namespace vexa;
using namespace vexa::test;

namespace {

// 1000 channels of 0.05 ns from 0 ns.
template <class S>
std::unique_ptr<S> fitCurve(const std::string& name, int32_t code, const std::string& type)
{
    auto s = std::make_unique<S>(name, code, type);
    s->SetAxisTitles("Time", "ns", "Counts");
    // 999 steps of 0.05 from 0 reach 49.95, which gives the 1000 points.
    s->SetRange(0.0f, 49.95f, 0.05f);
    // Sized from the point count, so the range must be set first. The curve is flat at 1; the
    // tests look at the parameters, not at the data.
    s->Data().resize(static_cast<size_t>(s->GetPointCount()), 1.0f);
    return s;
}

// One exponential term as the tests write it: amplitude and lifetime, each followed by its
// standard deviation.
struct Exp {
    float b, bDev, tau, tauDev; // tau in channels
};

std::unique_ptr<TFitExponentialScan> expFit(const std::vector<Exp>& terms, bool shift = true)
{
    auto s = fitCurve<TFitExponentialScan>("decay Fit", 6100, "Exponential Fit Time Scan");
    // The count comes first because the loop writes into the amplitude and lifetime entries by
    // index.
    s->SetExponentialCount(static_cast<int32_t>(terms.size()));
    for (size_t i = 0; i < terms.size(); ++i) {
        s->Amplitudes()[i] = {0, terms[i].b, terms[i].bDev};
        s->Lifetimes()[i] = {0, terms[i].tau, terms[i].tauDev};
    }
    s->Background = {0, 2.5f, 0.1f};
    // 0.4 channels of 0.05 ns are 0.02 ns, shown as 2.000E-11 s. Without this call the dialog
    // shows dashes for the shift.
    if (shift)
        s->SetShift(true, {0, 0.4f, 0.02f});
    // Shown by the dialogs as chi-squared: 1.073E+0 for the exponential fit, 1.073 for the level-2
    // fit and the residuals.
    s->SetParamB(1.0734f);
    return s;
}

std::unique_ptr<TFitL2Scan> l2Fit(int32_t model)
{
    auto s = fitCurve<TFitL2Scan>("decay L2", 6200, "Level2 Fit Time Scan");
    s->SetModelKind(model);
    s->SetParameterCount(6);
    // The arguments are index, fixed flag, deviation and value, with the deviation before the
    // value. Indices 0 to 5 appear in the dialog as A, B, C, Tau1, Tau2 and Shift.
    s->SetParameter(0, false, 0.01f, 0.8f);
    // The flag makes the dialog print "Fixed" in place of a deviation.
    s->SetParameter(1, true, 0.0f, 1.5f);
    s->SetParameter(2, false, 0.002f, 0.25f);
    s->SetParameter(3, false, 0.125f, 12.5f);
    s->SetParameter(4, false, 3.0f, 150.0f);
    // A zero deviation on a parameter that is not fixed leaves the shift's deviation column empty
    // in the copied text.
    s->SetParameter(5, false, 0.0f, 0.75f);
    s->SetParamB(1.0734f);
    return s;
}

std::unique_ptr<TFitResidualsScan> residuals()
{
    auto s = fitCurve<TFitResidualsScan>("decay Residuals", 6000, "Weighted Residuals Time Scan");
    // Durbin-Watson comes first here although the dialog lists it after the shares. The shares
    // below 1, 2 and 3 are cumulative, so the last two values, 99.75 and 0.25, add up to 100.
    s->SetStatistics({1.9876f, 68.25f, 95.5f, 99.75f, 0.25f});
    s->SetParamB(1.0734f);
    return s;
}

// The lines that open each copied text, with the scan name and scan type to fill in. The comment
// is blank and the time range constant because every curve comes from fitCurve.
const char* kHeader = "\tQorv\r\n"
                      "\r\n"
                      "\t%s(Sample) :  Properties\r\n"
                      "\r\n"
                      "Scan Type\t\t:  %s\r\n"
                      "Comment  \t\t:  \r\n"
                      "Time range\t\t: 0.00 to 49.95 ns\r\n"
                      "\r\n";

std::string header(const char* scan, const char* type)
{
    char buf[512];
    // The size limit truncates rather than overruns, so a name too long for the buffer would show
    // up as a failed comparison.
    std::snprintf(buf, sizeof buf, kHeader, scan, type);
    return buf;
}

class FitResultDialogTest : public PlotWindowFixture {
protected:
    // The scan is the container's only member, so a scan dialog built on the returned window has
    // just this one to show.
    TPlot2DDlg* openWith(std::unique_ptr<TMeasurement> scan)
    {
        auto c = std::make_unique<TMeasContainer>("Sample", 1500, "Time Scan");
        c->AddScan(std::move(scan));
        c->UpdateXRange();
        return open(std::move(c));
    }
    template <class D>
    std::string clipboardOf(TPlot2DDlg* w)
    {
        // The dialog is shown without being modal and the copy handler is called directly, so no
        // timer is needed here.
        D d(w);
        d.show();
        d.btnGenScanClipboardClick();
        d.close();
        // Converted to Latin-1 bytes so that tabs, padding and CR LF are compared exactly.
        return QApplication::clipboard()->text().toLatin1().toStdString();
    }
    static std::string label(QWidget& d, const char* name)
    {
        auto* l = d.findChild<QLabel*>(name);
        // A non-void function cannot use ASSERT, so a missing label is reported by name and an
        // empty string is returned instead of dereferencing null.
        EXPECT_NE(l, nullptr) << name;
        return l ? l->text().toStdString() : std::string();
    }
};

TEST_F(FitResultDialogTest, ClipboardTextOfAnExponentialFitIsExact)
{
    // tau 40 and 80 channels of 0.05 ns: 2 ns and 4 ns; B T = 40000 and
    // 20000 of 60000.
    TPlot2DDlg* w = openWith(expFit({{1000, 10, 40, 0.5f}, {250, 5, 80, 1}}));
    // Deviations scale like the lifetimes: 0.5 channel is 0.025 ns, hence 2.500E-11. Amplitudes
    // are not scaled. The background and the shift are copied without their deviations.
    const std::string expected = header("decay Fit", "Exponential Fit Time Scan") +
                                 " \r\n"
                                 "Fit Parameters\r\n"
                                 "Fit = A + B1.exp(-t/T1) + B2.exp(-t/T2)\r\n"
                                 " \r\n"
                                 "\tValue\t  Std Dev\t\t  Value\t  Std Dev\t  Rel %\r\n"
                                 " \r\n"
                                 "T1\t2.000E-9\t  2.500E-11\t  B1\t1.000E+3\t  1.000E+1\t  66.67\r\n"
                                 "T2\t4.000E-9\t  5.000E-11\t  B2\t2.500E+2\t  5.000E+0\t  33.33\r\n"
                                 "Chisq\t1.073E+0\t\t\t  A\t2.500E+0\r\n"
                                 "Shift\t2.000E-11\r\n";
    EXPECT_EQ(clipboardOf<TPropFitExpDlg>(w), expected);
    EXPECT_TRUE(ui.messages().empty());
}

TEST_F(FitResultDialogTest, ValueTableEdgeCases)
{
    struct Case {
        const char* name;
        std::vector<Exp> terms;
        bool shift;
        std::vector<std::string> rel; // rows 1-4 as shown
        const char* shiftText;
    };
    // The text of a value label that has nothing to show, leading and trailing blanks included.
    const std::string none = "   -- ";
    // The share is B times T over the sum: amplitudes of 100 with lifetimes 20 and 60 give 2000
    // and 6000 of 8000, so 25 and 75 percent. With a negative amplitude all shares read 0.00, and
    // a zero sum gives 0.00 as well instead of a division by zero.
    const Case cases[] = {
        {"one exponential", {{100, 1, 20, 1}}, true, {"100.00", none, none, none}, "2.000E-11"},
        {"a negative amplitude", {{100, 1, 20, 1}, {-5, 1, 60, 1}}, true, {"0.00", "0.00", none, none}, "2.000E-11"},
        {"no shift", {{100, 1, 20, 1}, {100, 1, 60, 1}}, false, {"25.00", "75.00", none, none}, "   -- "},
        {"amplitudes summing to nothing", {{0, 1, 20, 1}, {0, 1, 60, 1}, {0, 1, 5, 1}}, true,
         {"0.00", "0.00", "0.00", none}, "2.000E-11"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPlot2DDlg* w = openWith(expFit(c.terms, c.shift));
        TPropFitExpDlg d(w);
        d.show();
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(label(d, ("lblFitExpBRel" + std::to_string(i + 1)).c_str()), c.rel[i]) << i;
        // No case has more than three terms, so the fourth row is blank in all of them.
        EXPECT_EQ(label(d, "lblFitExpTauValue4"), none);
        EXPECT_EQ(label(d, "lblFitExpValueShift"), c.shiftText);
        // Only the shown exponentials reach the text, and the shift line
        // carries what the label shows.
        const std::vector<std::string> lines = d.ClipboardLines();
        size_t rows = 0;
        // Counts lines that start with T and a digit. The digit test keeps "Time range" out, and
        // the size test guards the access to the second character.
        for (const std::string& l : lines)
            rows += l.size() > 1 && l[0] == 'T' && std::isdigit(static_cast<unsigned char>(l[1]));
        EXPECT_EQ(rows, c.terms.size());
        EXPECT_EQ(lines.back(), std::string("Shift\t") + c.shiftText);
        d.close();
        // Closes this case's window so that the next one starts with none open.
        closeAll();
    }
}

TEST_F(FitResultDialogTest, ReportRowsOfAnExponentialFit)
{
    TPlot2DDlg* w = openWith(expFit({{1000, 10, 40, 0.5f}}));
    TPropFitExpDlg d(w);
    d.show();
    using R = ReportRow;
    // The printed rows carry the same figures as the clipboard text, but the range has no space
    // before its unit here. A single exponential has the whole share, 100.00.
    const std::vector<R> expected{
        R::line(1, "Scan Type", "Exponential Fit Time Scan", true),
        R::line(1, "Comment", "", true),
        R::line(1, "Time range", "0.00 to 49.95ns", false),
        R::head(1, "Fit Parameters", true),
        R::text("Fit = A + B1.exp(-t/T1)"),
        R::table({"", "Value", "Std Dev", "", "Value", "Std Dev", "Rel %"}),
        R::table({"T1", "2.000E-9", "2.500E-11", "B1", "1.000E+3", "1.000E+1", "100.00"}),
        R::table({"Chisq", "1.073E+0", "", "A", "2.500E+0"}),
        R::table({"Shift", "2.000E-11"}),
    };
    // Comparing whole vectors also catches extra, missing or reordered rows.
    EXPECT_EQ(d.ReportRows(), expected);
}

TEST_F(FitResultDialogTest, LevelTwoFitShowsItsModelsParameters)
{
    TPlot2DDlg* w = openWith(l2Fit(TFitL2Scan::MicellarModel));
    {
        TPropFitL2Dlg d(w);
        d.show();
        EXPECT_EQ(label(d, "lblL2FitBStDevB"), "Fixed");
        // Level-2 lifetimes are shown as stored, without the channel width: 150 stays 150.
        EXPECT_EQ(label(d, "lblL2FitTauValue2"), "150");
        EXPECT_EQ(label(d, "lblL2FitChiValue"), "1.073");
        // Visibility is asked relative to the dialog, so the answer does not depend on whether the
        // window itself is on screen.
        const QLabel* equation = d.findChild<QLabel*>("imgL2FitMicellarEquation");
        EXPECT_TRUE(equation->isVisibleTo(&d));
        // The model the rows below it fill: background A, amplitude B,
        // quencher term C, lifetimes 1 and 2 (the printed picture is drawn
        // from this label).
        QTextDocument doc;
        // The label holds rich text; going through a document drops the markup and leaves the bare
        // formula to compare.
        doc.setHtml(equation->text());
        EXPECT_EQ(doc.toPlainText(), QStringLiteral("M = A + B exp(-t/\u03C41 - C (1 - exp(-t/\u03C42)))"));
        d.close();
    }
    // Left columns hold Tau1, Tau2 and Shift, right columns A, B and C, so the rows do not follow
    // the parameter indices.
    EXPECT_EQ(clipboardOf<TPropFitL2Dlg>(w), header("decay L2", "Level2 Fit Time Scan") +
                                                 " \r\n"
                                                 "Fit Parameters\r\n"
                                                 " \r\n"
                                                 "\tValue\t  Std Dev\t\t  Value\t  Std Dev\r\n"
                                                 " \r\n"
                                                 "Tau1\t12.5\t  0.125\t  A\t0.8\t  0.01\r\n"
                                                 "Tau2\t150\t  3\t  B\t1.5\t  Fixed\r\n"
                                                 "Shift\t0.75\t  \t  C\t0.25\t  0.002\r\n"
                                                 "Chisq\t1.073\r\n");
    closeAll();

    // Another model: the rows keep their design text; only the header and
    // chi-squared are copied and printed.
    w = openWith(l2Fit(TFitL2Scan::NoModel));
    TPropFitL2Dlg d(w);
    d.show();
    EXPECT_EQ(label(d, "lblL2FitTauValue1"), "   -- ");
    std::vector<std::string> lines = d.ClipboardLines();
    // Only the end is compared: the last six lines, from the blank line before "Fit Parameters"
    // onwards. The parameters were set just as for the other model, yet none of them is listed.
    const std::vector<std::string> tail(lines.end() - 6, lines.end());
    EXPECT_EQ(tail, (std::vector<std::string>{" ", "Fit Parameters", " ", "\tValue\t  Std Dev\t\t  Value\t  Std Dev",
                                              " ", "Chisq\t1.073"}));
    const auto rows = d.ReportRows();
    ASSERT_EQ(rows.size(), 8u);
    // The range row ends before the equation picture, which stands above
    // the parameters.
    EXPECT_EQ(rows[3], ReportRow::head(2, "", true));
    // Only the kind is compared, since the pixels depend on how the text is rendered.
    EXPECT_EQ(rows[4].kind, ReportRow::Picture);
    EXPECT_EQ(rows[5], ReportRow::head(1, "Fit Parameters", true));
    EXPECT_EQ(rows[6], ReportRow::table({"", "Value", "Std. Dev.", "", "Value", "Std. Dev."}));
    EXPECT_EQ(rows[7], ReportRow::table({"Chisq", "1.073"}));
}

TEST_F(FitResultDialogTest, LevelTwoReportPrintsTheEquationItShows)
{
    TPlot2DDlg* w = openWith(l2Fit(TFitL2Scan::MicellarModel));
    TPropFitL2Dlg d(w);
    d.show();
    const auto rows = d.ReportRows();
    const auto picture = std::find_if(rows.begin(), rows.end(), [](const ReportRow& r) { return r.kind == ReportRow::Picture; });
    ASSERT_NE(picture, rows.end());
    // A reference into rows, which therefore has to outlive the checks below.
    const QImage& image = picture->picture;
    // The whole equation: wider than high, as the one-line formula is.
    ASSERT_FALSE(image.isNull());
    EXPECT_GT(image.width(), 5 * image.height());
    int dark = 0;
    // Counts pixels darker than mid grey; a blank picture would have the right shape but fail this
    // check.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            dark += qGray(image.pixel(x, y)) < 128;
    EXPECT_GT(dark, 0);
    savePicture(image, "l2-equation.png");

    // On a page 1400 wide a 100 x 25 picture is 700 x 175 from x = 300,
    // and the print line moves on by 184.
    QImage page(1400, 2000, QImage::Format_RGB32);
    // A new QImage has undefined contents, and the checks outside the picture expect white.
    page.fill(Qt::white);
    QImage black(100, 25, QImage::Format_RGB32);
    black.fill(Qt::black);
    QPainter painter(&page);
    ReportPainter report(painter, page.width(), page.height());
    report.draw(ReportRow::image(black));
    // Painting is finished before any pixel of the page is read.
    painter.end();
    EXPECT_EQ(report.printY(), 184);
    // The picture covers x 300 to 999 and y 0 to 174. The first two probes lie just inside
    // opposite corners, the next two just outside the left and right edges, and the last one in
    // the gap between the picture and the next print line.
    EXPECT_EQ(qGray(page.pixel(301, 1)), 0);
    EXPECT_EQ(qGray(page.pixel(998, 173)), 0);
    EXPECT_EQ(qGray(page.pixel(298, 80)), 255);
    EXPECT_EQ(qGray(page.pixel(1001, 80)), 255);
    EXPECT_EQ(qGray(page.pixel(650, 177)), 255);
}

TEST_F(FitResultDialogTest, ResidualsTextAndReport)
{
    TPlot2DDlg* w = openWith(residuals());
    EXPECT_EQ(clipboardOf<TPropResidualsDlg>(w), header("decay Residuals", "Weighted Residuals Time Scan") +
                                                     "Residuals information\r\n"
                                                     "\tResiduals < 1\t\t: 68.250\r\n"
                                                     "\tResiduals < 2\t\t: 95.500\r\n"
                                                     "\tResiduals < 3\t\t: 99.750\r\n"
                                                     "\tResiduals > 3\t\t: 0.250\r\n"
                                                     "\tDurbin Watson\t: 1.988\r\n"
                                                     "\tChi-squared \t\t: 1.073\r\n");
    TPropResidualsDlg d(w);
    d.show();
    // The option to edit values is not offered for residuals.
    EXPECT_FALSE(d.findChild<QWidget*>("chkGenScanEditValues")->isVisibleTo(&d));
    EXPECT_EQ(label(d, "lblResidualsDWValue"), "1.988");
    using R = ReportRow;
    const auto rows = d.ReportRows();
    // Starts at the fourth row, after the three general ones. The trailing blank in "Chi-squared "
    // is part of the label and has to match.
    const std::vector<R> tail{R::line(1, "", "", true),
                              R::head(1, "Residuals information", true),
                              R::labelWidth(4),
                              R::line(1, "Residuals < 1", "68.250", true),
                              R::line(1, "Residuals < 2", "95.500", true),
                              R::line(1, "Residuals < 3", "99.750", true),
                              R::line(1, "Residuals > 3", "0.250", true),
                              R::line(1, "Durbin Watson", "1.988", true),
                              R::line(1, "Chi-squared ", "1.073", true)};
    // Must stop the test on a mismatch: with fewer than three rows the iterator below would point
    // past the end.
    ASSERT_EQ(rows.size(), 3 + tail.size());
    EXPECT_EQ(std::vector<R>(rows.begin() + 3, rows.end()), tail);
}

TEST_F(FitResultDialogTest, MemberButtonOpensEachFitDialogOnce)
{
    auto c = std::make_unique<TMeasContainer>("Sample", 1500, "Time Scan");
    c->AddScan(residuals());
    c->AddScan(expFit({{1000, 10, 40, 0.5f}}));
    c->AddScan(l2Fit(TFitL2Scan::MicellarModel));
    c->AddScan(fitCurve<TFitAutoCorrScan>("decay AutoCorr", 6010, "Autocorrelation Time Scan"));
    c->UpdateXRange();
    TPlot2DDlg* w = open(std::move(c));
    // In the order the members were added above, because the loop index serves both as list row
    // and as index here.
    const char* expected[] = {"TPropResidualsDlg", "TPropFitExpDlg", "TPropFitL2Dlg", "TPropAutoCorrDlg"};
    TPropTimeContDlg d(w);
    d.show();
    for (int row = 0; row < 4; ++row) {
        SCOPED_TRACE(expected[row]);
        std::vector<std::string> seen;
        // OK with a new description: shown once, the name reaches the list.
        std::function<void()> step = [&] {
            auto* m = qobject_cast<TPropGeneralScanDlg*>(QApplication::activeModalWidget());
            // Until the member's dialog is the active modal one, which includes finding the
            // container dialog itself, try again on the next pass of the event loop.
            if (!m || m == &d) {
                QTimer::singleShot(0, step);
                return;
            }
            seen.push_back(m->objectName().toStdString());
            m->findChild<QLineEdit*>("edtGenScanDesc")->setText("renamed" + QString::number(row));
            // Accepting closes the member dialog, which lets the button click below return.
            m->btnGenScanOKClick();
        };
        d.SelectRow(row);
        // Queued before the click, since the click blocks while the member dialog is open.
        QTimer::singleShot(0, step);
        d.btnPropGenContListClick();
        // Exactly one entry: the dialog that opened was of the expected kind, and it was handled
        // once.
        EXPECT_EQ(seen, std::vector<std::string>{expected[row]});
        EXPECT_EQ(d.grid()->item(row, 0)->text(), "renamed" + QString::number(row));
    }
    d.close();
}

} // namespace
