// The exponential fit dialogs on real plot windows: a reconvolution fit of a
// modelled two-exponential decay (results, residuals, autocorrelation and
// the printed report), a tail fit into a new window, the refused set-ups,
// the entered numbers and the shift's unit, and the lifetime window's menu
// items that open the dialogs.
#include "EmulatedDecays.h"
#include "FitTestSupport.h"
#include "PhysicalDecays.h"

#include "analysis/AnalysisDialogs.h"
#include "analysis/FitValueText.h"
#include "core/NumberFormat.h"
#include "plots/PlotActions.h"
#include "plots/PlotPrinter.h"
#include "analysis/TDataFitDlg.h"
#include "analysis/TDataFitExponentialDlg.h"
#include "analysis/TDataFitReconvolDlg.h"
#include "analysis/OneOperandDialogs.h"
#include "analysis/TDataSubtractDlg.h"
#include "core/TFitScan.h"
#include "analysis/TSelResponseDlg.h"
#include "plots/TPlot2FLifetimeDlg.h"
#include "widgets/TFloSpEdit.h"
#include "TestSupport.h"
#include "TypeText.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QLineEdit>
#include <QPrinter>
#include <QRegularExpression>
#include <QPushButton>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

using namespace vexa;
using namespace vexa::test;

namespace {

constexpr int kChannels = 1000;
constexpr float kStep = 0.05f; // ns per channel

// The decimals of a number as written, and the power of ten of its last
// digit; the significant digits of a deviation.
struct Written {
    int decimals = 0;
    int lastPlace = 0; // 10^lastPlace is one unit of the last digit
    int significant = 0;
};
Written written(const QString& text)
{
    Written w;
    const QString lower = text.trimmed().toLower();
    const qsizetype e = lower.indexOf('e');
    const QString mantissa = e < 0 ? lower : lower.left(e);
    const int exponent = e < 0 ? 0 : lower.mid(e + 1).toInt();
    const qsizetype dot = mantissa.indexOf('.');
    w.decimals = dot < 0 ? 0 : int(mantissa.size() - dot - 1);
    w.lastPlace = exponent - w.decimals;
    QString digits = mantissa;
    digits.remove('.').remove('-');
    while (digits.startsWith('0'))
        digits.remove(0, 1);
    w.significant = int(digits.size());
    return w;
}

class FitDialogTest : public PlotWindowFixture {
protected:
    void TearDown() override
    {
        installAnalysisDialogFactory(nullptr);
        PlotWindowFixture::TearDown();
    }

    // A container with the modelled decay (and, when asked, its measured
    // response) in its lifetime window. The response peaks at channel 100,
    // the decay was excited at decayCentre.
    TPlot2FLifetimeDlg* openDecay(const std::vector<DecayComponent>& components, bool withResponse,
                                  float firstX = 0, double decayCentre = 100)
    {
        auto c = std::make_unique<TMeasContainer>("Sample", 1500, "Time Scan");
        auto decay = decayScan("decay", kStep,
                               withPoissonNoise(modelDecay(kChannels, 5, components, decayCentre, 3), 1234));
        decay->SetRange(firstX, firstX + kStep * (kChannels - 1), kStep);
        c->AddScan(std::move(decay));
        if (withResponse)
            c->AddScan(decayScan("irf", kStep, withPoissonNoise(modelResponse(kChannels, 1e5, 100, 3), 99),
                                 "Instrument Response Time Scan"));
        return open<TPlot2FLifetimeDlg>(std::move(c));
    }

    static void enter(TDataFitExponentialDlg& d, std::vector<const char*> lifetimes, const char* lo,
                      const char* hi)
    {
        for (size_t k = 0; k < lifetimes.size(); ++k)
            d.LifetimeEdit(int(k))->setText(QString::fromLatin1(lifetimes[k]));
        d.findChild<QLineEdit*>("LoChannel")->setText(QString::fromLatin1(lo));
        d.findChild<QLineEdit*>("HiChannel")->setText(QString::fromLatin1(hi));
    }

    // The dialog shown, its results into the source window, the entries
    // made and Apply clicked.
    static void applyInPlace(TDataFitExponentialDlg& d, std::vector<const char*> lifetimes, const char* lo,
                             const char* hi)
    {
        d.show();
        d.SetResultItemIndex(0);
        enter(d, std::move(lifetimes), lo, hi);
        d.ButtonApplyClick();
    }

    static const TFitExponentialScan* fitIn(const TMeasContainer& c)
    {
        for (int i = 0; i < c.ScanCount(); ++i)
            if (auto* f = dynamic_cast<const TFitExponentialScan*>(&c.GetScan(i)))
                return f;
        return nullptr;
    }

    static const TFitExponentialScan* lastFitIn(const TMeasContainer& c)
    {
        const TFitExponentialScan* last = nullptr;
        for (int i = 0; i < c.ScanCount(); ++i)
            if (auto* f = dynamic_cast<const TFitExponentialScan*>(&c.GetScan(i)))
                last = f;
        return last;
    }

    // A decay of 1 and 5 ns (20 and 100 channels) drawn from the physical
    // model, 2e6 photons on 20 counts of background, and its response in
    // one window.
    TPlot2FLifetimeDlg* openPhysicalDecay(unsigned seed)
    {
        const std::vector<ResponsePeak> peaks{{1.0, 100, 3}};
        auto c = std::make_unique<TMeasContainer>("Sample", 1500, "Time Scan");
        c->AddScan(decayScan("decay", kStep,
                             poissonCounts(binnedDecay(kChannels, 2e6, 20, {{0.5, 20}, {0.5, 100}}, peaks), seed)));
        c->AddScan(decayScan("irf", kStep, poissonCounts(binnedResponse(kChannels, 1e6, 0, peaks), seed + 1000),
                             "Instrument Response Time Scan"));
        return open<TPlot2FLifetimeDlg>(std::move(c));
    }

    // One decay of counts alone in its window.
    TPlot2FLifetimeDlg* openCounts(const std::string& name, std::vector<float> counts)
    {
        auto c = std::make_unique<TMeasContainer>(name, 1500, "Time Scan");
        c->AddScan(decayScan(name, kStep, std::move(counts)));
        return open<TPlot2FLifetimeDlg>(std::move(c));
    }

    // A fit of processed counts against the fit of the counts themselves:
    // reduced chi-square near 1, each lifetime within a third of its
    // deviation and each deviation within a tenth of the counts'.
    static void expectTheFitOfTheCounts(const TFitExponentialScan& fit, const TFitExponentialScan& counts)
    {
        EXPECT_NEAR(fit.GetParamB(), 1.0, 0.15);
        for (size_t k = 0; k < 2; ++k) {
            SCOPED_TRACE(k);
            const TFitParameter& t = fit.Lifetimes()[k];
            const TFitParameter& e = counts.Lifetimes()[k];
            EXPECT_NEAR(t.Value, e.Value, e.StdDev / 3);
            EXPECT_NEAR(t.StdDev / e.StdDev, 1.0, 0.1) << t.StdDev << " against " << e.StdDev;
        }
    }

    // Leaving a field, as the focus moving on does.
    static void leave(QLineEdit* edit)
    {
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(edit, &out);
    }

    // The report of the dialog as printed to a PDF file: its lines.
    QStringList printReport(TDataFitExponentialDlg& d)
    {
        plotPrinter().setOutputFormat(QPrinter::PdfFormat);
        plotPrinter().setOutputFileName(processTempDir().path() + "/fit-report.pdf");
        ui.answerPrinter(true);
        d.PrintBtnClick();
        plotPrinter().setOutputFileName(QString());
        return d.ReportLines();
    }

    std::string lastMessage() const
    {
        if (ui.messages().empty())
            return "<none>";
        const MessageBoxCall& m = ui.messages().back();
        return (m.caption + QStringLiteral(": ") + m.text).toStdString();
    }
};

TEST_F(FitDialogTest, ReconvolutionFitsTwoLifetimesAndKeepsItsResults)
{
    const std::vector<DecayComponent> model{{1500, 20}, {1500, 100}};
    TPlot2FLifetimeDlg* w = openDecay(model, true);
    TMeasContainer& c = w->container();
    {
        TDataFitReconvolDlg d(*w);
        d.show();
        EXPECT_EQ(d.Response(), &c.GetScan(1));
        EXPECT_EQ(d.findChild<QLineEdit*>("LoChannel")->text(), "1");
        EXPECT_EQ(d.findChild<QLineEdit*>("HiChannel")->text(), "999");
        d.SetResultItemIndex(0);
        enter(d, {"0.8", "4"}, "1", "999");
        d.ButtonApplyClick();
        ASSERT_EQ(ui.messages().size(), 0u) << lastMessage();

        // The fit and its weighted residuals join the container.
        ASSERT_EQ(c.ScanCount(), 4);
        const TFitExponentialScan* fit = fitIn(c);
        ASSERT_NE(fit, nullptr);
        EXPECT_EQ(fit->GetDescription(), "decayF2");
        EXPECT_EQ(fit->GetPointCount(), 999);
        EXPECT_FLOAT_EQ(fit->GetXMin(), kStep * 1);
        ASSERT_EQ(fit->GetExponentialCount(), 2);
        EXPECT_TRUE(fit->HasShift());
        for (int k = 0; k < 2; ++k) {
            const TFitParameter& tau = fit->Lifetimes()[size_t(k)];
            EXPECT_EQ(tau.Fixed, 0);
            EXPECT_GT(tau.StdDev, 0);
            EXPECT_LT(std::fabs(tau.Value - model[size_t(k)].tauCh), 3 * tau.StdDev)
                << "lifetime " << k << ": " << tau.Value << " +- " << tau.StdDev;
        }
        EXPECT_GT(fit->GetParamB(), 0.8f);
        EXPECT_LT(fit->GetParamB(), 1.2f);
        const auto* residuals = dynamic_cast<const TFitResidualsScan*>(&c.GetScan(3));
        ASSERT_NE(residuals, nullptr);
        EXPECT_EQ(residuals->GetDescription(), "decayF2R");
        EXPECT_EQ(residuals->GetYTitle(), "Residuals");
        EXPECT_EQ(residuals->GetPointCount(), 999);
        EXPECT_GT(residuals->GetStatistics()[1], 60); // within one deviation
        EXPECT_GT(residuals->GetStatistics()[0], 1.5f); // Durbin-Watson near 2
        EXPECT_FALSE(c.Saved);
        EXPECT_EQ(w->viewMode(), View2F);
        EXPECT_TRUE(w->zoomed());
        EXPECT_FLOAT_EQ(w->visibleXMax(), kStep * 999);

        // The report, on the PDF printer.
        const QString pdf = processTempDir().path() + "/fit-report.pdf";
        plotPrinter().setOutputFormat(QPrinter::PdfFormat);
        plotPrinter().setOutputFileName(pdf);
        ui.answerPrinter(true);
        d.PrintBtnClick();
        plotPrinter().setOutputFileName(QString());
        QFile file(pdf);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_TRUE(file.read(4) == "%PDF");
        const QStringList& lines = d.ReportLines();
        for (const char* line : {"Instrument Response: irf", "Decay Scan: decay",
                                 "File location: File has not been saved.", "Range (ch): 0 to 999",
                                 "Fit Range (ch): 1 to 999", "Time Calibration: 0.050   ns/ch"})
            EXPECT_TRUE(lines.contains(QString::fromLatin1(line))) << line << "\n"
                                                                  << lines.join('\n').toStdString();
        // The table's cells stand under their heads: value, deviation and
        // relative percentage each in its own column.
        const auto& texts = d.ReportTexts();
        const auto columnOf = [&](const QString& head) {
            for (const TDataFitDlg::ReportText& t : texts)
                if (t.text == head)
                    return t.x;
            return -1;
        };
        const auto cellsOf = [&](const QString& label) {
            std::vector<TDataFitDlg::ReportText> cells;
            int y = -1;
            for (const TDataFitDlg::ReportText& t : texts) {
                if (y < 0 && t.text == label)
                    y = t.y;
                else if (t.y == y && t.text != QStringLiteral(":"))
                    cells.push_back(t);
            }
            return cells;
        };
        const int columns[] = {columnOf("Value"), columnOf("Std. Dev."), columnOf("Rel %")};
        ASSERT_GT(columns[0], 0);
        EXPECT_LT(columns[0], columns[1]);
        EXPECT_LT(columns[1], columns[2]);
        for (const char* label : {"\u03C41", "\u03C42", "B1", "B2", "Shift"}) {
            SCOPED_TRACE(label);
            const auto cells = cellsOf(QString::fromUtf8(label));
            ASSERT_EQ(cells.size(), label[0] == 'B' ? 3u : 2u);
            for (size_t i = 0; i < cells.size(); ++i)
                EXPECT_EQ(cells[i].x, columns[i]) << cells[i].text.toStdString();
            EXPECT_FALSE(cells[1].text.isEmpty());
        }
    }

    // The residuals' autocorrelation joins the container too.
    TDataAutoCorDlg a(*w);
    a.show();
    a.SetResultItemIndex(0);
    a.ButtonApplyClick();
    ASSERT_EQ(c.ScanCount(), 5);
    const auto* autoCorr = dynamic_cast<const TFitAutoCorrScan*>(&c.GetScan(4));
    ASSERT_NE(autoCorr, nullptr);
    EXPECT_EQ(autoCorr->GetDescription(), "decayF2RA");
    EXPECT_EQ(autoCorr->GetPointCount(), 500);
    EXPECT_FLOAT_EQ(autoCorr->Data()[0], 1.0f);
}

// The bias table fits with the input the dialog fills: the dialog's own fit
// of an emulated measurement stores and shows the very same refined fit.
TEST_F(FitDialogTest, ReconvolutionOfAnEmulatedMeasurementIsTheWorkflowsRefinedFit)
{
    const EmulatedSample sample;
    const EmulatedMeasurement m = measureOnEmulatedCard(sample, 3, 1e5, false);
    const float step = float(sample.channelNs());
    auto c = std::make_unique<TMeasContainer>("Sample", 1500, "Time Scan");
    c->AddScan(decayScan("decay", step, m.decay));
    c->AddScan(decayScan("irf", step, m.response, "Instrument Response Time Scan"));
    TPlot2FLifetimeDlg* w = open<TPlot2FLifetimeDlg>(std::move(c));

    const ExponentialFitResult expected =
        runExponentialFit(reconvolutionInputAsTheDialogFillsIt(m, sample.channelNs(), {1.5, 6}));
    ASSERT_TRUE(expected.converged()) << expected.code;
    EXPECT_GT(expected.weightRefits, 0);

    TDataFitReconvolDlg d(*w);
    applyInPlace(d, {"1.5", "6"}, "1", "1023");
    ASSERT_TRUE(ui.messages().empty()) << lastMessage();
    const TFitExponentialScan* fit = lastFitIn(w->container());
    ASSERT_NE(fit, nullptr);
    ASSERT_EQ(fit->GetExponentialCount(), 2);
    for (size_t k = 0; k < 2; ++k) {
        EXPECT_EQ(fit->Lifetimes()[k].Value, expected.components[k].tauCh) << k;
        EXPECT_EQ(fit->Lifetimes()[k].StdDev, expected.components[k].tauSdCh) << k;
        EXPECT_EQ(fit->Amplitudes()[k].Value, expected.components[k].amplitude) << k;
    }
    EXPECT_EQ(fit->Background.Value, expected.background);
    EXPECT_EQ(fit->GetShift().Value, expected.shiftCh);
    EXPECT_EQ(fit->GetParamB(), expected.chiSquare);
    EXPECT_EQ(fit->Data(), expected.fitted);
    EXPECT_EQ(d.findChild<QLabel*>("LbValueChisq")->text(),
              QString::fromLatin1(Format("%.3f", double(expected.chiSquare))));
    const auto* residuals = dynamic_cast<const TFitResidualsScan*>(&w->container().GetScan(3));
    ASSERT_NE(residuals, nullptr);
    EXPECT_EQ(residuals->Data(), expected.residuals.weighted);
}

TEST_F(FitDialogTest, TailFitOfOneDecayGoesToANewWindow)
{
    TPlot2FLifetimeDlg* w = openDecay({{2000, 40}}, false);
    TDataFitTailDlg d(*w);
    d.show();
    // Opened on the whole decay, the range starts after the peak.
    EXPECT_GT(d.findChild<QLineEdit*>("LoChannel")->text().toInt(), 100);
    enter(d, {"", "1.5"}, "150", "999");
    d.ButtonApplyClick();
    ASSERT_EQ(ui.messages().size(), 0u) << lastMessage();
    EXPECT_EQ(w->container().ScanCount(), 1);

    // The new window holds its own copy of the decay, the fit and residuals.
    const std::vector<TPlot2DDlg*>& open = TPlot2DDlg::openWindows();
    ASSERT_EQ(open.size(), 2u);
    const TMeasContainer& made = open[1]->container();
    EXPECT_EQ(made.GetDescription(), "Multi Time Scan");
    ASSERT_EQ(made.ScanCount(), 3);
    EXPECT_NE(&made.GetScan(0), &w->container().GetScan(0));
    const TFitExponentialScan* fit = fitIn(made);
    ASSERT_NE(fit, nullptr);
    EXPECT_EQ(fit->GetDescription(), "decayF1");
    ASSERT_EQ(fit->GetExponentialCount(), 1);
    EXPECT_FALSE(fit->HasShift());
    const TFitParameter& tau = fit->Lifetimes()[0];
    EXPECT_LT(std::fabs(tau.Value - 40), 3 * tau.StdDev) << tau.Value << " +- " << tau.StdDev;
    EXPECT_EQ(open[1]->viewMode(), View2F);
    // The lifetimes moved to the front, shown in ns.
    EXPECT_EQ(d.LifetimeEdit(0)->text().left(3), "2.0");
    EXPECT_TRUE(d.LifetimeEdit(1)->text().isEmpty());
}

TEST_F(FitDialogTest, RefusedSetUpsShowTheirMessagesAndChangeNothing)
{
    struct Case {
        const char* name;
        std::vector<const char*> lifetimes;
        const char* lo;
        const char* hi;
        std::string message;
    } cases[] = {
        {"no lifetime", {}, "150", "999", "Invalid Fit Setup: Lifetime parameter required"},
        {"empty low", {"2"}, "", "999", "Invalid Fit Setup: Low Boundary out of range"},
        {"low past the decay", {"2"}, "999", "999", "Invalid Fit Setup: Low Boundary out of range"},
        {"empty high", {"2"}, "150", "", "Invalid Fit Setup: High Boundary out of range"},
        {"high past the decay", {"2"}, "150", "1000", "Invalid Fit Setup: High boundary out of range."},
        {"crossed", {"2"}, "500", "400", "Invalid Fit Setup: High boundary is lower than low boundary."},
        {"19 channels", {"2"}, "150", "169", "Invalid Fit Setup: Wider (>20) channel range required."},
        {"not a number", {"2"}, "1x", "999", "Invalid Fit Setup: Fitting Range From: '1x' is not a valid integer value"},
        {"before the peak", {"2"}, "50", "999",
         "Invalid Fit Setup: Low Boundary must be greater than Peak Channel (106)  "},
    };
    TPlot2FLifetimeDlg* w = openDecay({{2000, 40}}, false);
    ui.setAutoAnswerMessages(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui.clear();
        TDataFitTailDlg d(*w);
        d.show();
        enter(d, c.lifetimes, c.lo, c.hi);
        d.ButtonApplyClick();
        EXPECT_EQ(lastMessage(), c.message);
        EXPECT_EQ(ui.messages().size(), 1u);
        EXPECT_EQ(w->container().ScanCount(), 1);
        EXPECT_EQ(TPlot2DDlg::openWindows().size(), 1u);
    }

    // Twenty channels are enough.
    ui.clear();
    TDataFitTailDlg d(*w);
    d.show();
    enter(d, {"2"}, "150", "170");
    d.ButtonApplyClick();
    EXPECT_EQ(ui.messages().size(), 0u) << lastMessage();
}

// Text typed with characters beyond ASCII is named in the refusal exactly
// as the operator typed it, with the field's label: the range edits at
// Apply, a lifetime when left.
TEST_F(FitDialogTest, RefusalsNameTheTextAsTyped)
{
    struct Case {
        const char* field;
        QString typed;
        QString message;
    };
    const Case cases[] = {
        {"LoChannel", QStringLiteral("15\u00e9"), QStringLiteral("Fitting Range From: '15\u00e9' is not a valid integer value")},
        {"HiChannel", QStringLiteral("\u86cd"), QStringLiteral("To: '\u86cd' is not a valid integer value")},
        {"EditTau1", QStringLiteral("a\u00e9"), QStringLiteral("\u03c4" "1: 'a\u00e9' is not a valid floating point value")},
        {"EditTau1", QStringLiteral("2\u03a9"), QStringLiteral("\u03c4" "1: '2\u03a9' is not a valid floating point value")},
    };
    TPlot2FLifetimeDlg* w = openDecay({{2000, 40}}, false);
    ui.setAutoAnswerMessages(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        ui.clear();
        TDataFitTailDlg d(*w);
        d.show();
        enter(d, {"2"}, "150", "999");
        auto* edit = d.findChild<QLineEdit*>(QString::fromLatin1(c.field));
        edit->clear();
        typeText(edit, c.typed);
        ASSERT_EQ(edit->text(), c.typed);
        QTest::mouseClick(d.findChild<QPushButton*>("ButtonApply"), Qt::LeftButton);
        ASSERT_EQ(ui.messages().size(), 1u);
        EXPECT_EQ(ui.messages()[0].caption, "Invalid Fit Setup");
        EXPECT_EQ(ui.messages()[0].text.toStdString(), c.message.toStdString());
        EXPECT_EQ(w->container().ScanCount(), 1);
    }
}

TEST_F(FitDialogTest, EnteredNumbersAreKeptWhileTypedAndCheckedWhenLeftAndAtApply)
{
    // The decay has one lifetime of 0.5 ns (10 channels of 0.05 ns) over a
    // background of 5 counts.
    enum class Used { HeldLifetimeCh, HeldBackground, HeldShiftCh, ResponseBackground };
    struct Case {
        const char* field;
        const char* typed;
        Used used;
        double value; // what the fit takes: channels or counts
        std::string refusal;
    } cases[] = {
        {"EditTau1", ".5", Used::HeldLifetimeCh, 10, ""},
        {"EditTau1", "5e-1", Used::HeldLifetimeCh, 10, ""},
        {"EditTau1", "-.5", Used::HeldLifetimeCh, 0, "Fit Error: \u03C4" "1: Lifetime estimates must be greater than 0"},
        {"EditTau1", "0,5", Used::HeldLifetimeCh, 0, "Invalid Fit Setup: \u03C4" "1: '0,5' is not a valid floating point value"},
        {"EditA", ".5e1", Used::HeldBackground, 5, ""},
        {"EditA", "5 counts", Used::HeldBackground, 0,
         "Invalid Fit Setup: A: '5 counts' is not a valid floating point value"},
        {"EditShift", "-.01", Used::HeldShiftCh, -0.2, ""},
        {"EditShift", "1e-3", Used::HeldShiftCh, 0.02, ""},
        {"EditShift", "-", Used::HeldShiftCh, 0, "Invalid Fit Setup: Shift: '-' is not a valid floating point value"},
        {"EditBkg", ".5", Used::ResponseBackground, 0.5, ""},
        {"EditBkg", "1e", Used::ResponseBackground, 0, "Invalid Fit Setup: Fit With Background: '1e' is not a valid floating point value"},
    };
    TPlot2FLifetimeDlg* w = openDecay({{2000, 10}}, true);
    TMeasContainer& container = w->container();
    ui.setAutoAnswerMessages(true);
    auto type = [](TDataFitReconvolDlg& d, const Case& c) {
        enter(d, {"0.5"}, "1", "999");
        auto* edit = d.findChild<QLineEdit*>(QString::fromLatin1(c.field));
        edit->clear();
        QTest::keyClicks(edit, QString::fromLatin1(c.typed));
        return edit;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " \"" + c.typed + "\"");
        {
            // Typed and left.
            ui.clear();
            TDataFitReconvolDlg d(*w);
            d.show();
            QLineEdit* edit = type(d, c);
            EXPECT_EQ(edit->text().toStdString(), c.typed) << "changed while typed";
            EXPECT_TRUE(ui.messages().empty()) << lastMessage();
            leave(edit);
            if (c.refusal.empty()) {
                EXPECT_TRUE(ui.messages().empty()) << lastMessage();
                EXPECT_EQ(edit->text().toStdString(), c.typed);
            } else {
                EXPECT_EQ(lastMessage(), c.refusal);
                EXPECT_EQ(ui.messages().size(), 1u);
                EXPECT_EQ(edit->text().toStdString(), c.typed) << "the typing is kept to mend";
            }
        }
        {
            // Typed, then Apply without leaving the field: the number held
            // is the number typed.
            ui.clear();
            const int scans = container.ScanCount();
            TDataFitReconvolDlg d(*w);
            d.show();
            d.SetResultItemIndex(0);
            type(d, c);
            const char* fix = c.used == Used::HeldLifetimeCh ? "CheckBoxtau1"
                              : c.used == Used::HeldBackground ? "CheckBoxA"
                                                               : "CheckBoxFixShift";
            d.findChild<QCheckBox*>(QString::fromLatin1(fix))->click();
            d.ButtonApplyClick();
            if (!c.refusal.empty()) {
                EXPECT_EQ(lastMessage(), c.refusal);
                EXPECT_EQ(ui.messages().size(), 1u);
                EXPECT_EQ(container.ScanCount(), scans);
                continue;
            }
            ASSERT_TRUE(ui.messages().empty()) << lastMessage();
            const TFitExponentialScan* fit = lastFitIn(container);
            ASSERT_NE(fit, nullptr);
            switch (c.used) {
            case Used::HeldLifetimeCh:
                EXPECT_EQ(fit->Lifetimes()[0].Fixed, 1);
                EXPECT_FLOAT_EQ(fit->Lifetimes()[0].Value, float(c.value));
                break;
            case Used::HeldBackground:
                EXPECT_EQ(fit->Background.Fixed, 1);
                EXPECT_FLOAT_EQ(fit->Background.Value, float(c.value));
                break;
            case Used::HeldShiftCh:
                EXPECT_EQ(fit->GetShift().Fixed, 1);
                EXPECT_FLOAT_EQ(fit->GetShift().Value, float(c.value));
                break;
            case Used::ResponseBackground:
                EXPECT_FLOAT_EQ(d.ctrl.pbkgnd, float(c.value));
                break;
            }
        }
    }
}

TEST_F(FitDialogTest, LifetimesAndShiftAreReadAndShownInTheAxissUnit)
{
    // The decay was excited two channels after the response's peak; its
    // lifetimes are 20 and 100 channels (1 and 5 ns). On a channel axis the
    // lifetimes are typed, shown and printed in channels, as labelled.
    struct Case {
        const char* axis;
        bool channelAxis;
        double channelsPerUnit;
        std::vector<const char*> starts;
        const char* unit;
    } cases[] = {
        {"time axis", false, 1 / double(kStep), {"0.8", "4"}, "ns"},
        {"channel axis", true, 1, {"16", "80"}, "Ch"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.axis);
        TPlot2FLifetimeDlg* w = openDecay({{1500, 20}, {1500, 100}}, true, 0, 102);
        w->engine().kindDetails().XScale = c.channelAxis ? 1 : 0;
        TMeasContainer& container = w->container();
        TDataFitReconvolDlg d(*w);
        EXPECT_EQ(d.findChild<QLabel*>("LbUnitsT1")->text(), c.unit);
        EXPECT_EQ(d.findChild<QLabel*>("LbUnitsShift")->text(), c.unit);
        applyInPlace(d, c.starts, "1", "999");
        ASSERT_TRUE(ui.messages().empty()) << lastMessage();
        const TFitExponentialScan* fit = lastFitIn(container);
        for (int k = 0; k < 2; ++k) {
            SCOPED_TRACE(k);
            const float tauCh = fit->Lifetimes()[size_t(k)].Value;
            EXPECT_NEAR(tauCh, k == 0 ? 20 : 100, k == 0 ? 2 : 10);
            double shownTau = 0;
            ASSERT_TRUE(parseFloSpText(d.LifetimeEdit(k)->text(), shownTau));
            EXPECT_NEAR(shownTau * c.channelsPerUnit, tauCh, 1e-3 * tauCh);
        }
        const TFitParameter fitted = fit->GetShift();
        EXPECT_EQ(fitted.Fixed, 0);
        EXPECT_NEAR(fitted.Value, -2.0, 0.1);
        // Shown in the axis's unit...
        auto* shift = d.findChild<QLineEdit*>("EditShift");
        double shown = 0;
        ASSERT_TRUE(parseFloSpText(shift->text(), shown)) << shift->text().toStdString();
        // (to the digits its deviation needs)
        const double lastDigit = std::pow(10.0, written(shift->text()).lastPlace);
        EXPECT_NEAR(shown * c.channelsPerUnit, fitted.Value, (0.5 * lastDigit + 1e-6) * c.channelsPerUnit);

        // ...and held, as shown, at the next Apply.
        d.findChild<QCheckBox*>("CheckBoxFixShift")->click();
        d.ButtonApplyClick();
        ASSERT_TRUE(ui.messages().empty()) << lastMessage();
        const TFitParameter held = lastFitIn(container)->GetShift();
        EXPECT_EQ(held.Fixed, 1);
        EXPECT_NEAR(held.Value, shown * c.channelsPerUnit, 1e-5 * c.channelsPerUnit);
        EXPECT_EQ(shift->text(), QString::fromLatin1(Format("%.4f", held.Value / c.channelsPerUnit)));
        closeAll();
    }
}

TEST_F(FitDialogTest, FitThatDoesNotDescribeTheDecayIsShownAsAFailure)
{
    // One exponential for a decay of two (20 and 100 channels): the least
    // chi-square is far above what the counts allow. No result joins the
    // container and no chi-square is shown as a fit's; the message gives
    // the chi-square reached and why it is none.
    TPlot2FLifetimeDlg* w = openDecay({{1500, 20}, {1500, 100}}, true);
    TMeasContainer& c = w->container();
    TDataFitReconvolDlg d(*w);
    ui.setAutoAnswerMessages(true);
    applyInPlace(d, {"2"}, "1", "999");
    ASSERT_EQ(ui.messages().size(), 1u);
    const MessageBoxCall& m = ui.messages().back();
    // It converged: the operator is asked whether to keep it, and No is
    // the answer the box proposes.
    EXPECT_EQ(m.caption, "Chi-Square Too High");
    EXPECT_EQ(m.buttons, MsgButtons::YesNo);
    EXPECT_EQ(m.defaultButton, MrNo);
    EXPECT_TRUE(m.text.contains("reduced chi-square")) << m.text.toStdString();
    const QRegularExpression reached(QStringLiteral("reduced chi-square (\\d+\\.\\d{3}) lies"));
    const QRegularExpressionMatch match = reached.match(m.text);
    ASSERT_TRUE(match.hasMatch()) << m.text.toStdString();
    EXPECT_GT(match.captured(1).toDouble(), 2.0);
    EXPECT_EQ(c.ScanCount(), 2);
    EXPECT_EQ(d.findChild<QLabel*>("LbValueChisq")->text(), "");
}

TEST_F(FitDialogTest, FitThatEndsWithoutConvergingSaysWhetherItRanOutOfUpdatesOrStopped)
{
    // A decay of 20 and 100 channels drawn from the physical model, 1e6
    // photons on 5 counts of background, tail-fitted with three lifetimes
    // where the data hold two (starts 20, 20.5 and 60 channels; a step of
    // 0.25 ns keeps them exact). For one noise the fits run their 50
    // updates; for another two lifetimes merge into one and the fit stops
    // early: the box says which, with what the fit reached. No fit joins
    // the container either way.
    struct Case {
        unsigned seed;
        const char* box;
        const char* reason;
    };
    const Case cases[] = {
        {2, "A suitable fit was not found within 50 interactions", "The fit did not converge within 50 updates."},
        {1, "Fitting algorithm stuck in local minimum",
         "The fit stopped before 50 updates: two of its lifetimes merged into one exponential, which the data do "
         "not tell apart."},
    };
    const std::vector<ResponsePeak> peaks{{1.0, 100, 3}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.seed);
        auto c = std::make_unique<TMeasContainer>("Sample", 1500, "Time Scan");
        c->AddScan(decayScan("decay", 0.25f,
                             poissonCounts(binnedDecay(kChannels, 1e6, 5, {{0.5, 20}, {0.5, 100}}, peaks), k.seed)));
        TPlot2FLifetimeDlg* w = open<TPlot2FLifetimeDlg>(std::move(c));
        TDataFitTailDlg d(*w);
        ui.clear();
        ui.answerMessage(MrOk);
        applyInPlace(d, {"5", "5.125", "15"}, "115", "999");
        ASSERT_EQ(ui.messages().size(), 1u);
        const MessageBoxCall& m = ui.messages().back();
        EXPECT_EQ(m.caption, "Information");
        EXPECT_EQ(m.icon, MsgIcon::Information);
        EXPECT_TRUE(m.text.startsWith(QString::fromLatin1(k.box) + "\r\n\r\n" + k.reason +
                                      "\r\nReduced chi-square reached: "))
            << m.text.toStdString();
        EXPECT_EQ(w->container().ScanCount(), 1);
        EXPECT_EQ(fitIn(w->container()), nullptr);
        closeAll();
    }
}

TEST_F(FitDialogTest, FailedFitLeavesNoAmplitudesOrDeviationsOfTheFitBefore)
{
    // The reconvolution dialog as the window's item opens it: a good fit
    // of two lifetimes, then one lifetime for the decay of two, which
    // fails. Beside the new start values nothing of the first fit may
    // remain: no amplitude, deviation or relative amplitude, no shift
    // deviation.
    TPlot2FLifetimeDlg* w = openDecay({{1500, 20}, {1500, 100}}, true);
    AnalysisDialogs dialogs;
    installAnalysisDialogFactory(&dialogs);
    ui.setAutoAnswerMessages(true);
    const char* resultFields[] = {"EditB1", "SDB1", "RelB1", "SDTau1", "EditB2",
                                  "SDB2",   "RelB2", "SDTau2", "SDShift"};
    bool driven = false;
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<TDataFitReconvolDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        // Closed however the checks end, so that the item's modal run returns.
        const auto close = qScopeGuard([d] { d->reject(); });
        auto field = [d](const char* name) { return d->findChild<QLineEdit*>(QString::fromLatin1(name)); };
        auto apply = [d] { QTest::mouseClick(d->findChild<QPushButton*>("ButtonApply"), Qt::LeftButton); };
        field("EditTau1")->setText("0.8");
        field("Edittau2")->setText("4");
        apply();
        ASSERT_TRUE(ui.messages().empty()) << lastMessage();
        for (const char* name : resultFields)
            EXPECT_FALSE(field(name)->text().isEmpty()) << name;

        QTest::mouseClick(d->findChild<QPushButton*>("BitBtnRollDown"), Qt::LeftButton);
        field("EditTau1")->setText("2");
        field("Edittau2")->clear();
        apply();
        ASSERT_EQ(ui.messages().size(), 1u);
        EXPECT_EQ(ui.messages().back().caption, "Chi-Square Too High"); // and not kept
        EXPECT_EQ(field("EditTau1")->text(), "2.0000");
        EXPECT_EQ(field("Edittau2")->text(), "");
        for (const char* name : resultFields)
            EXPECT_EQ(field(name)->text().toStdString(), "") << name;
        EXPECT_EQ(d->findChild<QLabel*>("LbValueChisq")->text(), "");
        driven = true;

        // The printed report says the fit failed and why, and shows no
        // parameter at all: the lifetime, shift and background on the form
        // are start values, the first fit's.
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) {
            // The test build installs poppler-utils: without it the report goes unchecked.
            ADD_FAILURE() << "pdftotext (poppler-utils) is not installed";
            return;
        }
        const QString pdf = processTempDir().path() + "/failed-fit-report.pdf";
        QFile::remove(pdf);
        plotPrinter().setOutputFormat(QPrinter::PdfFormat);
        plotPrinter().setOutputFileName(pdf);
        ui.answerPrinter(true);
        QTest::mouseClick(d->findChild<QPushButton*>("PrintBtn"), Qt::LeftButton);
        plotPrinter().setOutputFileName(QString());
        const QString printed = pdfText(pdf);
        EXPECT_TRUE(containsLine(printed, QStringLiteral("Result : The fit failed"))) << printed.toStdString();
        EXPECT_TRUE(printed.contains(
            QRegularExpression(QStringLiteral("Reason\\s+:\\s+The fit was not kept: The reduced chi-square \\d"))))
            << printed.toStdString();
        for (const QString& label : {QStringLiteral("B1"), QStringLiteral("\u03C41"), QStringLiteral("Shift"),
                                     QStringLiteral("A"), QStringLiteral("\u03C7\u00B2"), QStringLiteral("Value")})
            EXPECT_FALSE(printed.contains(QRegularExpression(QStringLiteral("^\\s*") + label + QStringLiteral("\\s"),
                                                             QRegularExpression::MultilineOption)))
                << label.toStdString() << "\n" << printed.toStdString();
    });
    w->item("ReconvolutionFit1")->trigger();
    EXPECT_TRUE(driven);
}

TEST_F(FitDialogTest, ScaledDecayIsWeighedByItsNoiseAndFitsWithTheDeviationsOfItsCounts)
{
    // A decay of 1 and 5 ns drawn from the physical model with its
    // response, Data > Scale... by 3.7 and by 0.37 into new windows, then
    // the reconvolution fit of each through the dialog. The scaled values
    // carry their variances: no question is asked, the reduced chi-square
    // lies near 1 and the lifetimes and their deviations are those of the
    // counts, for every seed. Saved and reopened, a scaled decay keeps its
    // variances and fits the same.
    const char* factors[] = {"3.7", "0.37"};
    for (unsigned seed : {21u, 22u, 23u}) {
        SCOPED_TRACE(seed);
        TPlot2FLifetimeDlg* w = openPhysicalDecay(seed);
        std::vector<TPlot2FLifetimeDlg*> scaled;
        for (const char* factor : factors) {
            scaled.push_back(dynamic_cast<TPlot2FLifetimeDlg*>(scaleIntoNewWindow(*w, factor)));
            ASSERT_NE(scaled.back(), nullptr);
            ASSERT_NE(scaled.back(), w);
        }
        TDataFitReconvolDlg raw(*w);
        applyInPlace(raw, {"0.8", "4"}, "1", "999");
        ASSERT_TRUE(ui.messages().empty()) << lastMessage();
        const TFitExponentialScan* counts = fitIn(w->container());
        ASSERT_NE(counts, nullptr);
        EXPECT_NEAR(counts->GetParamB(), 1.0, 0.15);
        for (size_t i = 0; i < scaled.size(); ++i) {
            SCOPED_TRACE(factors[i]);
            TDataFitReconvolDlg d(*scaled[i]);
            applyInPlace(d, {"0.8", "4"}, "1", "999");
            ASSERT_TRUE(ui.messages().empty()) << lastMessage();
            const TFitExponentialScan* fit = fitIn(scaled[i]->container());
            ASSERT_NE(fit, nullptr);
            expectTheFitOfTheCounts(*fit, *counts);
            if (seed != 21u || i != 0)
                continue;
            // Save and reopen: the same variances, the same fit.
            const auto& decay = static_cast<const TTimeScan&>(scaled[i]->container().GetScan(0));
            const std::string path = (processTempDir().path() + "/scaled.fl").toStdString();
            scaled[i]->container().SaveAs(path);
            auto reopened = std::make_unique<TMeasContainer>("", 1500, "");
            reopened->LoadFromFile(path);
            const auto& back = static_cast<const TTimeScan&>(reopened->GetScan(0));
            EXPECT_EQ(back.GetStatistics(), 2);
            EXPECT_EQ(back.SecondData().toVector(), decay.SecondData().toVector());
            while (reopened->ScanCount() > 2)
                reopened->DeleteScan(2);
            auto* again = open<TPlot2FLifetimeDlg>(std::move(reopened));
            TDataFitReconvolDlg refit(*again);
            applyInPlace(refit, {"0.8", "4"}, "1", "999");
            ASSERT_TRUE(ui.messages().empty()) << lastMessage();
            const TFitExponentialScan* same = fitIn(again->container());
            ASSERT_NE(same, nullptr);
            EXPECT_EQ(same->GetParamB(), fit->GetParamB());
            for (size_t k = 0; k < 2; ++k) {
                EXPECT_EQ(same->Lifetimes()[k].Value, fit->Lifetimes()[k].Value);
                EXPECT_EQ(same->Lifetimes()[k].StdDev, fit->Lifetimes()[k].StdDev);
            }
        }
        closeAll();
    }
}

TEST_F(FitDialogTest, DecayWithVariancesIsJudgedByItsChiSquare)
{
    // Decays drawn from the physical model with their response, Data >
    // Scale... by 3.7 into a new window (values with variances), fitted by
    // reconvolution. Weighted by the fitted curve at what a count is worth
    // in them, their chi-square is judged as that of counts. With one
    // lifetime where the decay holds two (20 and 100 channels), the fit
    // converges far above it: the operator is asked, No keeps nothing. With
    // the two, on few counts (3e4 photons on 5 counts of background), no
    // question is asked and the chi-square lies near 1.
    const std::vector<ResponsePeak> peaks{{1.0, 100, 3}};
    auto scaled = [&](double photons, unsigned seed) {
        auto c = std::make_unique<TMeasContainer>("Sample", 1500, "Time Scan");
        c->AddScan(decayScan("decay", kStep,
                             poissonCounts(binnedDecay(kChannels, photons, 5, {{0.5, 20}, {0.5, 100}}, peaks), seed)));
        c->AddScan(decayScan("irf", kStep, poissonCounts(binnedResponse(kChannels, 1e6, 0, peaks), seed + 1000),
                             "Instrument Response Time Scan"));
        auto* w = dynamic_cast<TPlot2FLifetimeDlg*>(scaleIntoNewWindow(*open<TPlot2FLifetimeDlg>(std::move(c)), "3.7"));
        EXPECT_NE(w, nullptr);
        EXPECT_EQ(static_cast<const TTimeScan&>(w->container().GetScan(0)).GetStatistics(), 2);
        return w;
    };

    TPlot2FLifetimeDlg* w = scaled(2e6, 51);
    ASSERT_NE(w, nullptr);
    TDataFitReconvolDlg d(*w);
    ui.answerMessage(MrNo);
    applyInPlace(d, {"2"}, "1", "999");
    ASSERT_EQ(ui.messages().size(), 1u) << lastMessage();
    const MessageBoxCall& m = ui.messages().back();
    EXPECT_EQ(m.caption, "Chi-Square Too High");
    EXPECT_EQ(m.defaultButton, MrNo);
    const QRegularExpression far(QStringLiteral(
        "reduced chi-square (\\d+\\.\\d{3}) lies (\\d+\\.\\d) standard deviations above 1, the value counts "
        "give for a fit that describes them \\(one standard deviation is ([0-9.]+) for (\\d+) degrees of "
        "freedom\\)"));
    const QRegularExpressionMatch match = far.match(m.text);
    ASSERT_TRUE(match.hasMatch()) << m.text.toStdString();
    const double chisq = match.captured(1).toDouble();
    const int dof = match.captured(4).toInt();
    EXPECT_EQ(dof, 999 - 1 + 1 - 4);
    EXPECT_NEAR(match.captured(3).toDouble(), std::sqrt(2.0 / dof), 0.001);
    EXPECT_NEAR(match.captured(2).toDouble(), (chisq - 1) / std::sqrt(2.0 / dof), 0.1);
    EXPECT_GT(chisq, 3.0);
    EXPECT_EQ(fitIn(w->container()), nullptr);
    closeAll();

    for (unsigned seed : {52u, 53u}) {
        SCOPED_TRACE(seed);
        ui.clear();
        TPlot2FLifetimeDlg* few = scaled(3e4, seed);
        ASSERT_NE(few, nullptr);
        TDataFitReconvolDlg fit(*few);
        applyInPlace(fit, {"0.8", "4"}, "1", "999");
        ASSERT_TRUE(ui.messages().empty()) << lastMessage();
        const TFitExponentialScan* made = fitIn(few->container());
        ASSERT_NE(made, nullptr);
        EXPECT_NEAR(made->GetParamB(), 1.0, 4 * std::sqrt(2.0 / made->GetParamA()));
        closeAll();
    }
}

// Smoothing correlates neighbouring values, which no weighting of single
// values takes into account: a fit of a decay smoothed by Data > Smooth
// says so under its result and in its report; the fit of the decay as
// measured does not.
TEST_F(FitDialogTest, FitOfASmoothedDecaySaysSoInItsResultAndReport)
{
    const std::vector<ResponsePeak> peaks{{1.0, 100, 3}};
    TPlot2FLifetimeDlg* w =
        openCounts("decay", poissonCounts(binnedDecay(kChannels, 1e6, 15, {{0.5, 20}, {0.5, 100}}, peaks), 61));
    TDataSmoothDlg smooth(*w);
    smooth.show();
    QTest::mouseClick(smooth.findChild<QPushButton*>("ButtonApply"), Qt::LeftButton);
    ASSERT_EQ(TPlot2DDlg::openWindows().size(), 2u);
    auto* smoothed = dynamic_cast<TPlot2FLifetimeDlg*>(TPlot2DDlg::openWindows().back());
    ASSERT_NE(smoothed, nullptr);
    for (TPlot2FLifetimeDlg* window : {w, smoothed}) {
        const bool wasSmoothed = window == smoothed;
        SCOPED_TRACE(wasSmoothed ? "smoothed" : "as measured");
        ui.clear();
        TDataFitTailDlg d(*window);
        applyInPlace(d, {"0.8", "4"}, "115", "999");
        ASSERT_TRUE(ui.messages().empty()) << lastMessage();
        ASSERT_NE(fitIn(window->container()), nullptr);
        auto* note = d.findChild<QLabel*>("LbKeptFitNote");
        ASSERT_NE(note, nullptr);
        EXPECT_EQ(!note->isHidden(), wasSmoothed);
        EXPECT_EQ(note->text().startsWith("The decay was smoothed: its neighbouring values are correlated"),
                  wasSmoothed)
            << note->text().toStdString();
        const QStringList lines = printReport(d);
        EXPECT_EQ(lines.filter(QRegularExpression("^Note: The decay was smoothed")).size(), wasSmoothed ? 1 : 0)
            << lines.join('\n').toStdString();
    }
}

TEST_F(FitDialogTest, AddedAndBaseLineSubtractedDecaysFitWithTheDeviationsOfTheirCounts)
{
    // Two decays measured alike (drawn independently), each in its window:
    // Data > Add of the second to the first, and Data > Subtract Base Line
    // of the counts' sum by its background, each into a new window, tail
    // fits through the dialog. Both fit as the sum's counts do: reduced
    // chi-square near 1, the same lifetimes and deviations, no question.
    const std::vector<ResponsePeak> peaks{{1.0, 100, 3}};
    const std::vector<double> mean = binnedDecay(kChannels, 1e6, 15, {{0.5, 20}, {0.5, 100}}, peaks);
    for (unsigned seed : {31u, 32u}) {
        SCOPED_TRACE(seed);
        const std::vector<float> a = poissonCounts(mean, seed), b = poissonCounts(mean, seed + 100);
        std::vector<float> sum(a.size());
        for (size_t i = 0; i < a.size(); ++i)
            sum[i] = a[i] + b[i];
        TPlot2FLifetimeDlg* first = openCounts("first", a);
        openCounts("second", b);
        TPlot2FLifetimeDlg* counts = openCounts("sum", sum);

        TDataAddDlg add(*first);
        add.show();
        add.findChild<QTreeWidget*>("ListViewMeas")
            ->setCurrentItem(add.findChild<QTreeWidget*>("ListViewMeas")->topLevelItem(1));
        QTest::mouseClick(add.findChild<QPushButton*>("ButtonApply"), Qt::LeftButton);
        ASSERT_TRUE(ui.messages().empty()) << lastMessage();
        auto* added = dynamic_cast<TPlot2FLifetimeDlg*>(TPlot2DDlg::openWindows().back());
        ASSERT_NE(added, nullptr);
        ASSERT_EQ(static_cast<const TScan&>(added->container().GetScan(0)).Data().toVector(), sum);

        TDataSubBaseLineDlg base(*counts);
        base.show();
        base.findChild<QLineEdit*>("EditYValue")->setText("15");
        QTest::mouseClick(base.findChild<QPushButton*>("ButtonApply"), Qt::LeftButton);
        ASSERT_TRUE(ui.messages().empty()) << lastMessage();
        auto* lowered = dynamic_cast<TPlot2FLifetimeDlg*>(TPlot2DDlg::openWindows().back());
        ASSERT_NE(lowered, added);

        auto tailFit = [&](TPlot2FLifetimeDlg& window) -> const TFitExponentialScan* {
            TDataFitTailDlg d(window);
            applyInPlace(d, {"0.8", "4"}, "115", "999");
            EXPECT_TRUE(ui.messages().empty()) << lastMessage();
            return fitIn(window.container());
        };
        const TFitExponentialScan* expected = tailFit(*counts);
        ASSERT_NE(expected, nullptr);
        EXPECT_NEAR(expected->GetParamB(), 1.0, 0.15);
        for (TPlot2FLifetimeDlg* processed : {added, lowered}) {
            SCOPED_TRACE(processed == added ? "added" : "base line");
            const TFitExponentialScan* fit = tailFit(*processed);
            ASSERT_NE(fit, nullptr);
            expectTheFitOfTheCounts(*fit, *expected);
        }
        closeAll();
    }
}

TEST_F(FitDialogTest, WrongHeldShiftOnCountsIsToldAsAWrongSetUpAndAKeptFitScalesItsDeviations)
{
    // Counts whose decay starts with its response, fitted with the shift
    // held at 0.15 ns (3 channels): the fit converges far above the
    // chi-square counts allow. The question says how far, in standard
    // deviations, and that the model, the shift or the range is likely
    // wrong. Kept, the deviations are the fit's scaled by the square root
    // of its reduced chi-square, and the dialog and the report say so.
    TPlot2FLifetimeDlg* w = openPhysicalDecay(41);
    struct Probe : TDataFitReconvolDlg {
        using TDataFitReconvolDlg::TDataFitReconvolDlg;
        using TDataFitExponentialDlg::FitInput;
    } d(*w);
    auto holdShift = [&] {
        d.findChild<QCheckBox*>("CheckBoxFixShift")->setChecked(true);
        d.findChild<QLineEdit*>("EditShift")->setText("0.15");
    };
    d.show();
    holdShift();
    ui.answerMessage(MrNo);
    applyInPlace(d, {"0.8", "4"}, "1", "999");
    ASSERT_EQ(ui.messages().size(), 1u);
    const MessageBoxCall& m = ui.messages().back();
    EXPECT_EQ(m.caption, "Chi-Square Too High");
    EXPECT_EQ(m.defaultButton, MrNo);
    const QRegularExpression far(
        QStringLiteral("reduced chi-square (\\d+\\.\\d{3}) lies (\\d+\\.\\d) standard deviations above 1"));
    const QRegularExpressionMatch match = far.match(m.text);
    ASSERT_TRUE(match.hasMatch()) << m.text.toStdString();
    EXPECT_GT(match.captured(1).toDouble(), 1.5);
    EXPECT_GT(match.captured(2).toDouble(), 10.0);
    EXPECT_TRUE(m.text.contains("the model, the shift or the fit range is likely wrong")) << m.text.toStdString();
    EXPECT_FALSE(m.text.contains("whatever the fit")) << m.text.toStdString();
    EXPECT_EQ(fitIn(w->container()), nullptr);
    EXPECT_FALSE(d.findChild<QLabel*>("LbKeptFitNote")->isVisible());

    ui.clear();
    ui.answerMessage(MrYes);
    d.BitBtnRollDownClick();
    holdShift();
    applyInPlace(d, {"0.8", "4"}, "1", "999");
    ASSERT_EQ(ui.messages().size(), 1u);
    const TFitExponentialScan* kept = fitIn(w->container());
    ASSERT_NE(kept, nullptr);
    const double factor = std::sqrt(double(kept->GetParamB()));
    // The fit again from the kept values: the same minimum, its deviations
    // unscaled.
    const ExponentialFitResult again = runExponentialFit(d.FitInput());
    ASSERT_TRUE(again.keepable()) << again.reason;
    for (size_t k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        EXPECT_NEAR(kept->Lifetimes()[k].StdDev, factor * again.components[k].tauSdCh,
                    0.02 * factor * again.components[k].tauSdCh);
        EXPECT_NEAR(kept->Amplitudes()[k].StdDev, factor * again.components[k].amplitudeSd,
                    0.02 * factor * again.components[k].amplitudeSd);
    }
    // Shown: the note under the chi-square, in the rolled-up view too.
    QLabel* note = d.findChild<QLabel*>("LbKeptFitNote");
    EXPECT_TRUE(note->isVisible());
    EXPECT_TRUE(note->text().contains("deviations are scaled by the square root of the reduced chi-square (x" +
                                      QString::fromLatin1(Format("%.3f", factor)) + ")"))
        << note->text().toStdString();
    const QStringList lines = printReport(d);
    EXPECT_TRUE(lines.contains("Note: Fit kept above the chi-square its data allow; deviations scaled."))
        << lines.join('\n').toStdString();
    EXPECT_FALSE(lines.filter(QRegularExpression("standard deviations above what counts allow")).isEmpty())
        << lines.join('\n').toStdString();
}

// 8 ns at 40 MHz, 20 ps a channel (400 channels every 1250), 1024
// channels over a background of 5: every channel also holds the tails of
// the earlier pulses (the single pulse's binned decay summed one, two ...
// periods later). Its response peaks at channel 150.
const std::vector<ResponsePeak> kWrappedPeaks{{1.0, 150, 4}};
constexpr int kWrappedChannels = 1024;

std::vector<double> wrappedDecayMeans()
{
    constexpr int period = 1250, pulses = 12;
    const std::vector<double> single =
        binnedDecay(kWrappedChannels + pulses * period, 1e6, 0, {{1.0, 400}}, kWrappedPeaks);
    std::vector<double> mean(kWrappedChannels, 5.0);
    for (int i = 0; i < kWrappedChannels; ++i)
        for (int k = 0; k <= pulses; ++k)
            mean[size_t(i)] += single[size_t(i + k * period)];
    return mean;
}

// The decay and its response in a sample's container.
std::unique_ptr<TMeasContainer> wrappedSample(std::unique_ptr<TTimeScan> decay)
{
    auto c = std::make_unique<TMeasContainer>("Sample", 1500, "Time Scan");
    c->AddScan(std::move(decay));
    c->AddScan(decayScan("irf", 0.02f, poissonCounts(binnedResponse(kWrappedChannels, 2e5, 2, kWrappedPeaks), 72),
                         "Instrument Response Time Scan"));
    return c;
}

TEST_F(FitDialogTest, DecayNotDiedAwayWithinThePulsePeriodIsFittedWithAWarning)
{
    // The wrapped decay: the fit is made, and the operator is told, after
    // it and in its report, that the lifetimes may be short.
    TPlot2FLifetimeDlg* w =
        open<TPlot2FLifetimeDlg>(wrappedSample(decayScan("decay", 0.02f, poissonCounts(wrappedDecayMeans(), 71))));
    TDataFitReconvolDlg d(*w);
    ui.setAutoAnswerMessages(true);
    ui.answerMessage(MrYes); // keep the fit, should its chi-square be far above the counts'
    applyInPlace(d, {"4"}, "1", "1023");
    ASSERT_NE(fitIn(w->container()), nullptr) << lastMessage();
    ASSERT_FALSE(ui.messages().empty());
    EXPECT_EQ(ui.messages().back().caption, "Warning");
    EXPECT_TRUE(ui.messages().back().text.contains("has not died away within the pulse period")) << lastMessage();
    const QStringList lines = printReport(d);
    EXPECT_EQ(lines.filter(QRegularExpression("^Warning: The channels before the rise still fall")).size(), 1)
        << lines.join('\n').toStdString();
}

TEST_F(FitDialogTest, LampFrequencyStoredWithTheDecayWarnsOfLifetimesTooLongForItsPeriod)
{
    // The same wrapped decay, noise-free: its channels before the rise
    // fall too little to be told from noise, but the decay says its lamp
    // ran at 40 MHz (25 ns): five times the fitted lifetime exceeds that
    // period. Stored at 10 MHz (100 ns) it would not.
    const std::vector<double> means = wrappedDecayMeans();
    const std::vector<float> mean(means.begin(), means.end());
    for (const auto& [kHz, warned] : {std::pair{40000.0f, true}, {10000.0f, false}}) {
        SCOPED_TRACE(kHz);
        const size_t before = ui.messages().size();
        auto decay = decayScan("decay", 0.02f, mean);
        TLampSettingsBlock lamp;
        lamp.Frequency = kHz;
        decay->SetLampBlock(LampNanosecond, lamp);
        TPlot2FLifetimeDlg* w = open<TPlot2FLifetimeDlg>(wrappedSample(std::move(decay)));
        TDataFitReconvolDlg d(*w);
        ui.setAutoAnswerMessages(true);
        applyInPlace(d, {"4"}, "1", "1023");
        ASSERT_NE(fitIn(w->container()), nullptr) << lastMessage();
        const bool shown = ui.messages().size() > before && ui.messages().back().caption == "Warning" &&
                           ui.messages().back().text.contains("exceeds the pulse period");
        EXPECT_EQ(shown, warned) << lastMessage();
        const QStringList lines = printReport(d);
        EXPECT_EQ(lines.filter(QRegularExpression("^Warning: Five times the longest lifetime")).size(), warned ? 1 : 0)
            << lines.join('\n').toStdString();
    }
}

TEST_F(FitDialogTest, DecaysTheWorkCurvesCannotHoldAreRefused)
{
    // Channels 9500 to 10499: past the fitting library's 10000 channels.
    TPlot2FLifetimeDlg* w = openDecay({{2000, 40}}, true, kStep * 9500);
    ui.setAutoAnswerMessages(true);
    TDataFitTailDlg tail(*w);
    tail.show();
    enter(tail, {"2"}, "9700", "10400");
    tail.ButtonApplyClick();
    EXPECT_EQ(lastMessage(), "Error in entered parameters: Channels 9500 to 10499 lie outside the "
                             "fitting range of channels 0 to 9999.");
    EXPECT_EQ(w->container().ScanCount(), 2);

    // A reconvolution without a response offers no Apply and refuses one.
    TPlot2FLifetimeDlg* bare = openDecay({{2000, 40}}, false);
    ui.clear();
    TDataFitReconvolDlg r(*bare);
    r.show();
    EXPECT_FALSE(r.findChild<QPushButton*>("ButtonApply")->isEnabled());
    enter(r, {"2"}, "150", "999");
    r.ButtonApplyClick();
    EXPECT_EQ(lastMessage(), "Invalid Fit Setup: Instrument response profile is required.");
    EXPECT_EQ(bare->container().ScanCount(), 1);
}

TEST_F(FitDialogTest, ReportOnAChannelAxisAndWithoutAResponseOrDecay)
{
    // On a channel axis too a lifetime shows the digits its deviation
    // needs, the deviation two.
    TPlot2FLifetimeDlg* w = openDecay({{2000, 40}}, false);
    w->engine().kindDetails().XScale = 1;
    TDataFitTailDlg tail(*w);
    tail.show();
    enter(tail, {"2"}, "150", "999");
    tail.ButtonApplyClick();
    ASSERT_EQ(ui.messages().size(), 0u) << lastMessage();
    const QStringList lines = printReport(tail);
    const QRegularExpression tau(
        QStringLiteral("^\u03C41: \\d\\.\\d+e\\+\\d\\d Ch   \\d\\.\\de[-+]\\d\\d Ch$"));
    EXPECT_GE(lines.indexOf(tau), 0) << lines.join('\n').toStdString();

    // A reconvolution without a response reports the decay alone.
    TDataFitReconvolDlg bare(*w);
    bare.show();
    const QStringList decayOnly = printReport(bare);
    EXPECT_TRUE(decayOnly.contains("Decay Scan: decay")) << decayOnly.join('\n').toStdString();
    EXPECT_FALSE(decayOnly.filter("Instrument Response").size());

    // A window whose decay is of a kind the fits do not take prints nothing.
    auto c = std::make_unique<TMeasContainer>("Flash", 1500, "Time Scan");
    c->AddScan(decayScan("flash", kStep, std::vector<float>(100, 1.0f), "LP Time Scan"));
    TPlot2FLifetimeDlg* flash = open<TPlot2FLifetimeDlg>(std::move(c));
    TDataFitTailDlg none(*flash);
    none.show();
    EXPECT_TRUE(printReport(none).isEmpty());
}

// A fit the library's arithmetic fails gives one box, the reason in it,
// and nothing joins a container.
TEST_F(FitDialogTest, ArithmeticFaultOfTheLibraryIsOneFitError)
{
    // Counts near the float limit overflow inside the fit.
    auto c = std::make_unique<TMeasContainer>("Huge", 1500, "Time Scan");
    std::vector<float> counts(kChannels);
    for (size_t i = 0; i < counts.size(); ++i)
        counts[i] = float(3e38 * std::exp(-double(i) / 40.0));
    c->AddScan(decayScan("huge", kStep, counts));
    TPlot2FLifetimeDlg* w = open<TPlot2FLifetimeDlg>(std::move(c));
    ui.setAutoAnswerMessages(true);
    TDataFitTailDlg d(*w);
    d.show();
    enter(d, {"2"}, "1", "999");
    d.ButtonApplyClick();
    ASSERT_EQ(ui.messages().size(), 1u) << lastMessage();
    const MessageBoxCall& fault = ui.messages()[0];
    EXPECT_EQ(fault.caption, "Fit Error");
    EXPECT_EQ(fault.icon, MsgIcon::Error);
    EXPECT_TRUE(fault.text.startsWith("Error occurred during fitting procedure\n")) << fault.text.toStdString();
    EXPECT_GT(fault.text.size(), 40) << "no reason given";
    EXPECT_EQ(w->container().ScanCount(), 1);
    EXPECT_EQ(TPlot2DDlg::openWindows().size(), 1u);

    // The report's counts are held to their integer ranges.
    const QStringList lines = printReport(d);
    EXPECT_TRUE(lines.contains("Peak Count: 2147483647 in channel 0")) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.contains("Total Count: 9223372036854775807"));
}

// A fit range put past the decay's end: one box says the range holds no
// counts; the range moved onto the decay, the next Apply fits.
TEST_F(FitDialogTest, FitRangeWithoutCountsIsOneBoxWithTheReason)
{
    std::vector<float> counts = withPoissonNoise(modelDecay(kChannels, 0, {{600, 20}}, 10, 2), 5);
    std::fill(counts.begin() + 300, counts.end(), 0.0f);
    TPlot2FLifetimeDlg* w = openCounts("ended", counts);
    TDataFitTailDlg d(*w);
    d.show();
    d.SetResultItemIndex(0);
    enter(d, {"2"}, "300", "399");
    ui.answerMessage(MrOk);
    QTest::mouseClick(d.findChild<QPushButton*>("ButtonApply"), Qt::LeftButton);
    ASSERT_EQ(ui.messages().size(), 1u) << lastMessage();
    EXPECT_EQ(lastMessage(), "Fit Error: Error occurred during fitting procedure\nThe fit range (channels 300 "
                             "to 399) holds no counts: there is no decay to fit.");
    EXPECT_EQ(w->container().ScanCount(), 1);

    ui.clear();
    enter(d, {"2"}, "20", "250");
    QTest::mouseClick(d.findChild<QPushButton*>("ButtonApply"), Qt::LeftButton);
    EXPECT_TRUE(ui.messages().empty()) << lastMessage();
    EXPECT_NE(fitIn(w->container()), nullptr);
}

// A decay whose time axis starts 1 ns before 0, as a file may store it:
// the tail fit takes it from time 0 on.
TEST_F(FitDialogTest, DecayStartingBeforeTimeZeroIsFittedFromTimeZeroOn)
{
    const std::vector<DecayComponent> model{{1500, 20}, {1500, 100}};
    TPlot2FLifetimeDlg* w = openDecay(model, false, -1.0f);
    TDataFitTailDlg d(*w);
    d.show();
    d.SetResultItemIndex(0);
    enter(d, {"0.8", "4"}, "100", "979");
    QTest::mouseClick(d.findChild<QPushButton*>("ButtonApply"), Qt::LeftButton);
    ASSERT_TRUE(ui.messages().empty()) << lastMessage();
    const TFitExponentialScan* fit = fitIn(w->container());
    ASSERT_NE(fit, nullptr);
    EXPECT_FLOAT_EQ(fit->GetXMin(), kStep * 100);
    for (size_t k = 0; k < 2; ++k) {
        const TFitParameter& tau = fit->Lifetimes()[k];
        EXPECT_LT(std::fabs(tau.Value - model[k].tauCh), 3 * tau.StdDev) << tau.Value << " +- " << tau.StdDev;
    }
}

// A reconvolution fit over the channels before the decay's rise, dark
// counts alone: one box says that the range holds no decay and where the
// decay is; the range moved onto the decay, the next Apply fits.
TEST_F(FitDialogTest, FitRangeOfDarkCountsAloneIsOneBoxWithTheReason)
{
    TPlot2FLifetimeDlg* w = openDecay({{1500, 20}, {1500, 100}}, true);
    const auto& counts = static_cast<const TTimeScan&>(w->container().GetScan(0)).Data();
    const auto peak = std::max_element(counts.begin(), counts.end()) - counts.begin();
    TDataFitReconvolDlg d(*w);
    d.show();
    d.SetResultItemIndex(0);
    enter(d, {"0.8", "4"}, "1", "80");
    ui.answerMessage(MrOk);
    QTest::mouseClick(d.findChild<QPushButton*>("ButtonApply"), Qt::LeftButton);
    ASSERT_EQ(ui.messages().size(), 1u) << lastMessage();
    const std::string text = lastMessage();
    EXPECT_NE(text.find("The fit range (channels 1 to 80) holds no decay"), std::string::npos) << text;
    EXPECT_NE(text.find("peak lies in channel " + std::to_string(peak) + "."), std::string::npos) << text;
    EXPECT_EQ(text.find("Invalid floating point operation"), std::string::npos) << text;
    EXPECT_EQ(w->container().ScanCount(), 2);

    ui.clear();
    enter(d, {"0.8", "4"}, "1", "999");
    QTest::mouseClick(d.findChild<QPushButton*>("ButtonApply"), Qt::LeftButton);
    EXPECT_TRUE(ui.messages().empty()) << lastMessage();
    EXPECT_NE(fitIn(w->container()), nullptr);
}

// A decay scaled to a hundred-thousandth, fitted through the dialog: each
// amplitude, lifetime and the shift carries the digits its deviation
// needs (two significant digits of the deviation), in the dialog and in
// the printed report, and stands for the fitted value to within half its
// last digit.
TEST_F(FitDialogTest, FitValuesCarryTheDigitsOfTheirDeviations)
{
    TPlot2FLifetimeDlg* w = openPhysicalDecay(41);
    auto* scaled = dynamic_cast<TPlot2FLifetimeDlg*>(scaleIntoNewWindow(*w, "0.00001"));
    ASSERT_NE(scaled, nullptr);
    TDataFitReconvolDlg d(*scaled);
    applyInPlace(d, {"0.8", "4"}, "1", "999");
    ASSERT_TRUE(ui.messages().empty()) << lastMessage();
    const TFitExponentialScan* fit = fitIn(scaled->container());
    ASSERT_NE(fit, nullptr);

    const auto field = [&](const QString& name) { return d.findChild<QLineEdit*>(name)->text(); };
    for (int k = 0; k < 2; ++k) {
        const QString n = QString::number(k + 1);
        const QString tau = k == 0 ? QStringLiteral("EditTau1") : QStringLiteral("Edittau2");
        const std::pair<QString, QString> pairs[] = {
            {"EditB" + n, "SDB" + n}, {tau, "SDTau" + n}, {QStringLiteral("EditShift"), QStringLiteral("SDShift")}};
        for (const auto& [value, deviation] : pairs) {
            const QString v = field(value), sd = field(deviation);
            SCOPED_TRACE((value + " " + v + " +- " + sd).toStdString());
            EXPECT_EQ(written(sd).significant, 2);
            EXPECT_EQ(written(v).decimals, written(sd).decimals);
            EXPECT_FALSE(v.startsWith("-0") && v.toDouble() == 0);
        }
        // The amplitude stands for the stored value.
        const TFitParameter& b = fit->Amplitudes()[size_t(k)];
        const QString text = field("EditB" + n);
        EXPECT_NEAR(text.toDouble(), b.Value, 0.5 * std::pow(10.0, written(text).lastPlace) + 1e-6 * b.StdDev)
            << text.toStdString();
        EXPECT_NEAR(field("SDB" + n).toDouble(), b.StdDev, 0.05 * b.StdDev);
        EXPECT_LT(b.Value, 0.1f); // three decimals would show nearly nothing of it
    }

    // The report: the value's last digit where the deviation's second is.
    const QStringList lines = printReport(d);
    const auto& texts = d.ReportTexts();
    for (const char* label : {"\u03C41", "\u03C42", "B1", "B2", "Shift"}) {
        SCOPED_TRACE(label);
        std::vector<QString> cells;
        int y = -1;
        for (const TDataFitDlg::ReportText& t : texts) {
            if (y < 0 && t.text == QString::fromUtf8(label))
                y = t.y;
            else if (t.y == y && t.text != QStringLiteral(":"))
                cells.push_back(t.text);
        }
        ASSERT_GE(cells.size(), 2u) << lines.join('\n').toStdString();
        // Cut the unit off the times.
        const QString value = cells[0].section(' ', 0, 0), sd = cells[1].section(' ', 0, 0);
        SCOPED_TRACE((value + " +- " + sd).toStdString());
        EXPECT_EQ(written(sd).significant, 2);
        EXPECT_EQ(written(value).lastPlace, written(sd).lastPlace);
    }
}

TEST(FitValueText, DecimalsFollowTheDeviationAndZeroHasNoSign)
{
    const double nan = std::nan("");
    struct Case {
        double value, deviation;
        const char *fixed, *fixedDeviation, *scientific, *scientificDeviation;
    } cases[] = {
        {0.00312, 0.000114, "0.00312", "0.00011", "3.12e-03", "1.1e-04"},
        {-0.000001, 0.0005, "0.00000", "0.00050", "-1e-06", "5.0e-04"}, // rounds to zero
        {1234.567, 12.3, "1235", "12", "1.235e+03", "1.2e+01"},
        {2.5, 0.0996, "2.50", "0.10", "2.50e+00", "1.0e-01"}, // the deviation rounds up a place
        {2.12345e-9, 1.23e-11, "0.000000002123", "0.000000000012", "2.123e-09", "1.2e-11"},
        {-0.0004, 0, "0.000", "", "-4.0000e-04", ""}, // no deviation: the caller's decimals
        {5, nan, "5.000", "", "5.0000e+00", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixed);
        EXPECT_EQ(fixedValueText(c.value, c.deviation, 3), c.fixed);
        EXPECT_EQ(fixedDeviationText(c.deviation), c.fixedDeviation);
        EXPECT_EQ(scientificValueText(c.value, c.deviation, 4), c.scientific);
        EXPECT_EQ(scientificDeviationText(c.deviation), c.scientificDeviation);
    }
}

TEST(FitPeak, FirstLargestChannelAndTheSumOfIntegerParts)
{
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        std::vector<float> data;
        int32_t peak;
        int64_t total;
    } cases[] = {
        {{1.9f, 2.5f, 2.5f}, 11, 5},
        {{0, -1.5f}, 10, -1},
        {{inf, 1, std::nanf("")}, 10, 1},
        {{3e38f, 3e38f}, 10, std::numeric_limits<int64_t>::max()},
        {{-3e38f, 1}, 11, std::numeric_limits<int64_t>::min()},
    };
    for (const Case& c : cases) {
        int64_t total = 0;
        EXPECT_EQ(TDataFitExponentialDlg::FindPeak(c.data.data(), 10, int32_t(c.data.size()), total), c.peak);
        EXPECT_EQ(total, c.total);
    }
}

TEST_F(FitDialogTest, AutocorrelationOfResidualsOverAHundredChannels)
{
    auto c = std::make_unique<TMeasContainer>("Residuals", 1500, "Time Scan");
    auto r = std::make_unique<TFitResidualsScan>("resR", 6000, "Weighted Residuals Time Scan");
    std::vector<float> values(101);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = float(std::sin(double(i)));
    r->SetRange(kStep * 100, kStep * 200, kStep);
    r->Data() = values;
    c->AddScan(std::move(r));
    TPlot2FLifetimeDlg* w = open<TPlot2FLifetimeDlg>(std::move(c));
    TDataAutoCorDlg a(*w);
    a.show();
    a.ButtonApplyClick(); // into a new window
    ASSERT_EQ(TPlot2DDlg::openWindows().size(), 2u);
    const TMeasContainer& made = TPlot2DDlg::openWindows()[1]->container();
    EXPECT_EQ(made.GetTypeName(), "Residual Autocorrelation");
    ASSERT_EQ(made.ScanCount(), 1);
    const auto& s = dynamic_cast<const TFitAutoCorrScan&>(made.GetScan(0));
    EXPECT_EQ(s.GetPointCount(), 51);
    EXPECT_FLOAT_EQ(s.GetXMin(), kStep * 100);
    EXPECT_FLOAT_EQ(s.GetXMax(), kStep * 150);
    EXPECT_FLOAT_EQ(s.Data()[0], 1.0f);
    EXPECT_EQ(s.GetYTitle(), "Correlation");
}

TEST_F(FitDialogTest, AutocorrelationScansAreNamedAsTheirOwnKind)
{
    // The autocorrelation dialog as the window's item opens it, Apply into a
    // new window: the scan made from a residuals scan is an autocorrelation
    // scan by its type name too, as the chooser lists it, not a second
    // residuals scan.
    auto c = std::make_unique<TMeasContainer>("Residuals", 1500, "Time Scan");
    auto r = std::make_unique<TFitResidualsScan>("resR", 6000, "Weighted Residuals Time Scan");
    r->SetRange(kStep * 100, kStep * 200, kStep);
    r->Data() = std::vector<float>(101, 0.5f);
    r->Data()[3] = -0.5f;
    c->AddScan(std::move(r));
    TPlot2FLifetimeDlg* w = open<TPlot2FLifetimeDlg>(std::move(c));
    AnalysisDialogs dialogs;
    installAnalysisDialogFactory(&dialogs);
    QTimer::singleShot(0, [] {
        auto* d = qobject_cast<TDataAutoCorDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        const auto close = qScopeGuard([d] { d->reject(); });
        QTest::mouseClick(d->findChild<QPushButton*>("ButtonApply"), Qt::LeftButton);
    });
    w->item("ItemAutoCo")->trigger();
    ASSERT_EQ(TPlot2DDlg::openWindows().size(), 2u);
    const TMeasContainer& made = TPlot2DDlg::openWindows()[1]->container();
    ASSERT_EQ(made.ScanCount(), 1);
    EXPECT_EQ(made.GetScan(0).GetTypeName(), "Autocorrelation Residuals Time Scan");
    EXPECT_EQ(made.GetScan(0).GetDescription(), "resRA");

    TSelResponseDlg chooser(main);
    chooser.show();
    QTreeWidget* list = chooser.list();
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->topLevelItem(0)->text(1), "Weighted Residuals Time Scan");
    EXPECT_EQ(list->topLevelItem(1)->text(1), "Autocorrelation Residuals Time Scan");
}

TEST_F(FitDialogTest, ResponseChooserDrawsContainerAndMeasurementIcons)
{
    // The chooser as the reconvolution dialog's "Change..." shows it: the
    // window of one scan is listed as that scan with the single-measurement
    // icon, the window of two as its container with the container icon;
    // inside the container every scan has the single-measurement icon.
    openDecay({{2000, 40}}, false);
    TPlot2FLifetimeDlg* withResponse = openDecay({{2000, 40}}, true);
    TDataFitReconvolDlg d(*withResponse);
    d.show();
    const auto image = [](const QIcon& icon) { return icon.pixmap(16, 16).toImage(); };
    bool driven = false;
    QTimer::singleShot(0, [&] {
        auto* chooser = qobject_cast<TSelResponseDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(chooser, nullptr);
        const auto close = qScopeGuard([chooser] { chooser->reject(); });
        const QImage container = image(chooser->style()->standardIcon(QStyle::SP_DirIcon));
        const QImage single = image(chooser->style()->standardIcon(QStyle::SP_FileIcon));
        ASSERT_NE(container, single);
        QTreeWidget* list = chooser->list();
        ASSERT_EQ(list->topLevelItemCount(), 2);
        EXPECT_EQ(image(list->topLevelItem(0)->icon(0)), single);
        EXPECT_EQ(image(list->topLevelItem(1)->icon(0)), container);
        list->setCurrentItem(list->topLevelItem(1));
        chooser->ListViewMeasDblClick();
        ASSERT_EQ(list->topLevelItemCount(), 2);
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(image(list->topLevelItem(i)->icon(0)), single) << i;
        driven = true;
    });
    QTest::mouseClick(d.findChild<QPushButton*>("ButtonChange"), Qt::LeftButton);
    EXPECT_TRUE(driven);
}

TEST_F(FitDialogTest, ResponseChooserTakesOnlyLampProfiles)
{
    TPlot2FLifetimeDlg* bare = openDecay({{2000, 40}}, false);
    TPlot2FLifetimeDlg* withResponse = openDecay({{2000, 40}}, true);
    ui.setAutoAnswerMessages(true);
    TSelResponseDlg chooser(main);
    chooser.show();
    // One item per window: a lone scan, or the container of two.
    QTreeWidget* list = chooser.list();
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->topLevelItem(0)->text(0), "decay");
    EXPECT_EQ(list->topLevelItem(1)->text(0), "Sample");
    chooser.OKBtnClick(); // the decay
    EXPECT_EQ(lastMessage(), "Error: This is not a lamp profile.");
    EXPECT_EQ(chooser.Response(), nullptr);
    list->setCurrentItem(list->topLevelItem(1));
    chooser.ListViewMeasDblClick();
    ASSERT_EQ(list->topLevelItemCount(), 2);
    list->setCurrentItem(list->topLevelItem(1));
    chooser.OKBtnClick();
    TMeasurement* irf = &withResponse->container().GetScan(1);
    EXPECT_EQ(chooser.Response(), irf);

    // Taken by a fit of the other window, the response joins as a copy.
    TDataFitReconvolDlg d(*bare);
    d.show();
    d.UseResponse(*irf);
    ASSERT_EQ(bare->container().ScanCount(), 2);
    EXPECT_EQ(d.Response(), &bare->container().GetScan(1));
    EXPECT_NE(d.Response(), irf);
    EXPECT_TRUE(d.findChild<QPushButton*>("ButtonApply")->isEnabled());
    EXPECT_EQ(d.findChild<QLabel*>("LabelResponse")->text(), "irf");
}

// Every decay of a Multiple run is named "Decay1": a response measured so
// and chosen in its window bears the label of the decay being fitted. The
// decay is never offered for replacement; another entry of that label is
// replaced on Yes; whatever the answer, the fit goes on with the chosen
// response, whose copy joins under a label of its own when its label stays
// taken.
TEST_F(FitDialogTest, ChosenResponseOfTheDecaysLabelNeverReplacesTheDecay)
{
    const std::vector<ResponsePeak> peaks{{1.0, 100, 3}};
    const std::vector<float> response = poissonCounts(binnedResponse(kChannels, 1e6, 0, peaks), 7);
    struct Case {
        const char* name;
        bool olderResponse; // the window holds an earlier "Decay1" response too
        int answer;         // to the question, when it is asked
        const char* joinedAs;
        int scans;          // after the change
    };
    const Case cases[] = {
        {"only the decay bears the label", false, -1, "Decay1 (2)", 2},
        {"an older response replaced", true, MrYes, "Decay1", 2},
        {"an older response kept", true, MrNo, "Decay1 (2)", 3},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ui.clear();
        closeAll();
        auto rc = std::make_unique<TMeasContainer>("Sample 3", 1500, "Time Scan");
        rc->AddScan(decayScan("Decay1", kStep, response, "Instrument Response Time Scan"));
        TPlot2FLifetimeDlg* responseWindow = open<TPlot2FLifetimeDlg>(std::move(rc));
        auto c = std::make_unique<TMeasContainer>("Sample 1", 1500, "Time Scan");
        if (k.olderResponse)
            c->AddScan(decayScan("Decay1", kStep, std::vector<float>(kChannels, 3.0f), "Instrument Response Time Scan"));
        c->AddScan(decayScan("Decay1", kStep,
                             poissonCounts(binnedDecay(kChannels, 2e6, 20, {{0.5, 20}, {0.5, 100}}, peaks), 8)));
        TPlot2FLifetimeDlg* w = open<TPlot2FLifetimeDlg>(std::move(c));
        TMeasContainer& sample = w->container();
        const TMeasurement* decay = &sample.GetScan(sample.ScanCount() - 1);

        TDataFitReconvolDlg d(*w);
        d.show();
        QTimer::singleShot(0, [responseWindow] {
            auto* chooser = qobject_cast<TSelResponseDlg*>(QApplication::activeModalWidget());
            ASSERT_NE(chooser, nullptr);
            // The response's window, opened first, lists its lone scan.
            chooser->list()->setCurrentItem(chooser->list()->topLevelItem(0));
            ASSERT_EQ(chooser->SelectedMeasurement(), &responseWindow->container().GetScan(0));
            QTest::mouseClick(chooser->findChild<QPushButton*>("OKBtn"), Qt::LeftButton);
        });
        if (k.answer >= 0)
            ui.answerMessage(k.answer);
        QTest::mouseClick(d.findChild<QPushButton*>("ButtonChange"), Qt::LeftButton);
        ASSERT_EQ(ui.messages().size(), k.answer >= 0 ? 1u : 0u) << lastMessage();

        // The decay stays, and the fit runs with the chosen response.
        ASSERT_EQ(sample.ScanCount(), k.scans);
        EXPECT_EQ(d.Decay(), decay);
        EXPECT_EQ(&sample.GetScan(k.olderResponse ? 1 : 0), decay);
        ASSERT_NE(d.Response(), nullptr);
        EXPECT_EQ(d.Response()->GetDescription(), k.joinedAs);
        EXPECT_EQ(d.Response()->Data(), response);
        EXPECT_EQ(d.findChild<QLabel*>("LabelResponse")->text(), k.joinedAs);
        EXPECT_TRUE(d.findChild<QPushButton*>("ButtonApply")->isEnabled());
        ui.clear();
        d.SetResultItemIndex(0);
        enter(d, {"0.8", "4"}, "1", "999");
        QTest::mouseClick(d.findChild<QPushButton*>("ButtonApply"), Qt::LeftButton);
        EXPECT_TRUE(ui.messages().empty()) << lastMessage();
        EXPECT_NE(lastFitIn(sample), nullptr);
    }
}

// The window asks for its dialog by kind; what it gets is shown modally.
class RecordingDialogs : public AnalysisDialogFactory {
public:
    std::unique_ptr<QDialog> CreateAnalysisDialog(AnalysisDialog dialog, TPlot2DDlg&, QWidget*) override
    {
        asked.push_back(dialog);
        return nullptr;
    }
    std::vector<AnalysisDialog> asked;
};

TEST_F(FitDialogTest, LifetimeWindowItemsAskForTheirAnalysisDialog)
{
    TPlot2FLifetimeDlg* plain = openDecay({{2000, 40}}, true);
    auto residuals = std::make_unique<TFitResidualsScan>("resR", 6000, "Weighted Residuals Time Scan");
    residuals->SetRange(kStep * 100, kStep * 200, kStep);
    residuals->Data() = std::vector<float>(101, 0.5f);
    plain->container().AddScan(std::move(residuals));
    plain->UpdateDataMenu();
    auto c = std::make_unique<TMeasContainer>("Aniso", 1500, "Time Scan");
    auto anisoDecay = decayScan("aniso", kStep, std::vector<float>(200, 1.0f), "Anisotropy Time Scan");
    anisoDecay->SetTypeCode(5100);
    c->AddScan(std::move(anisoDecay));
    TPlot2FLifetimeDlg* aniso = open<TPlot2FLifetimeDlg>(std::move(c));

    // No factory: the items do nothing.
    plain->item("TailFit1")->trigger();

    RecordingDialogs dialogs;
    installAnalysisDialogFactory(&dialogs);
    plain->item("TailFit1")->trigger();
    aniso->item("TailFit1")->trigger();
    plain->item("ReconvolutionFit1")->trigger();
    plain->item("ItemAutoCo")->trigger();
    EXPECT_EQ(dialogs.asked, (std::vector<AnalysisDialog>{AnalysisDialog::TailFit, AnalysisDialog::AnisotropyTailFit,
                                                          AnalysisDialog::ReconvolutionFit,
                                                          AnalysisDialog::Autocorrelation}));
}

TEST_F(FitDialogTest, AnalysisDialogsMakeTheDocumentedDialogs)
{
    TPlot2FLifetimeDlg* w = openDecay({{2000, 40}}, true);
    AnalysisDialogs dialogs;
    struct Case {
        AnalysisDialog dialog;
        const char* className;
    } cases[] = {
        {AnalysisDialog::TailFit, "TDataFitTailDlg"},
        {AnalysisDialog::AnisotropyTailFit, "TDataFitAnisoDlg"},
        {AnalysisDialog::ReconvolutionFit, "TDataFitReconvolDlg"},
        {AnalysisDialog::Autocorrelation, "TDataAutoCorDlg"},
    };
    for (const Case& c : cases) {
        const std::unique_ptr<QDialog> d = dialogs.CreateAnalysisDialog(c.dialog, *w, nullptr);
        ASSERT_NE(d, nullptr) << c.className;
        EXPECT_STREQ(d->metaObject()->className(), c.className);
    }

    // Installed, they are what the window's items show, modally.
    installAnalysisDialogFactory(&dialogs);
    EXPECT_EQ(withModal([&] { w->item("ReconvolutionFit1")->trigger(); }), "TDataFitReconvolDlg");
}

} // namespace
