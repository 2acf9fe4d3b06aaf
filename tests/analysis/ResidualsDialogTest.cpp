// The residuals dialog on real plot windows: a fit scan chosen in the
// fit-scan chooser, its weighted residuals and statistics against the decay
// (checked against a hand calculation), where Apply puts them, the refused
// fits, and the results box with its printed rows.
#include "DialogTestSupport.h"
#include "FitTestSupport.h"

#include "analysis/AnalysisDialogs.h"
#include "analysis/TDataFitDlg.h"
#include "analysis/TFitResultsRDlg.h"
#include "analysis/TSelResponseDlg.h"
#include "core/TFitScan.h"
#include "plots/PlotPrinter.h"
#include "plots/TPlot2FLifetimeDlg.h"
#include "TestSupport.h"

#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTreeWidget>

using namespace vexa;
using namespace vexa::test;

namespace {

constexpr float kStep = 0.05f; // ns per channel

// A decay of 20 channels (0..19). Against a fit of 4 counts in each of the
// channels 10..15, weighted by the fit (1 / 4, so sqrt(w) = 1 / 2), the
// counts below give the weighted residuals
//   (4-4)/2 = 0, (5-4)/2 = 0.5, (2-4)/2 = -1, (9-4)/2 = 2.5, (4-4)/2 = 0, (12-4)/2 = 4.
// |r| < 1: 0, 0.5, 0 -> 3 of 6 = 50 %; < 2: and -1 -> 4 of 6 = 66.67 %;
// < 3: and 2.5 -> 5 of 6 = 83.33 %; beyond: 100 - 83.33 = 16.67 %.
// Durbin-Watson: the differences of channels 11..14 with their predecessors,
// 0.5^2 + 1.5^2 + 3.5^2 + 2.5^2 = 0.25 + 2.25 + 12.25 + 6.25 = 21, over the
// squares of channels 10..14, 0 + 0.25 + 1 + 6.25 + 0 = 7.5: DW = 2.8.
// (Weighted by the counts instead, channel 12 would give -2 / sqrt(2) =
// -1.41 and channel 15 8 / sqrt(12) = 2.31: other percentages.)
const std::vector<float> kDecay = {50, 48, 46, 44, 42, 40, 38, 36, 34, 32, 4, 5, 2, 9, 4, 12, 3, 3, 2, 2};
const std::vector<float> kResiduals = {0, 0.5f, -1, 2.5f, 0, 4};

std::unique_ptr<TFitExponentialScan> fitScan(int32_t firstChannel, int32_t count, float step = kStep)
{
    auto fit = std::make_unique<TFitExponentialScan>("fit", 6100, "Exponential Fit Time Scan");
    fit->SetDescription("fit");
    fit->SetRange(step * float(firstChannel), step * float(firstChannel + count - 1), step);
    fit->Data() = std::vector<float>(size_t(count), 4.0f);
    fit->UpdateYRange();
    return fit;
}

class ResidualsDialogTest : public ProcessingDialogFixture {
protected:
    void SetUp() override
    {
        ProcessingDialogFixture::SetUp();
        ui.setAutoAnswerMessages(true);
    }

    // "Sample": the decay and the fit of channels 10..15, and an earlier
    // residuals scan when it is to hold a fit set.
    TPlot2FLifetimeDlg* openSample(bool withFitSet)
    {
        auto c = std::make_unique<TMeasContainer>("Sample", 1500, "Time Scan");
        c->AddScan(decayScan("decay", kStep, kDecay));
        c->AddScan(fitScan(10, 6));
        if (withFitSet) {
            auto old = std::make_unique<TFitResidualsScan>("old", 6000, "Weighted Residuals Time Scan");
            old->SetRange(kStep * 10, kStep * 15, kStep);
            old->Data() = std::vector<float>{1, -1, 1, -1, 1, -1};
            c->AddScan(std::move(old));
        }
        return open<TPlot2FLifetimeDlg>(std::move(c));
    }

    // The change action with the item at `path` chosen in the chooser (a
    // container is opened by a double-click) and OK pressed.
    void choose(TDataResidualsDlg& d, const QStringList& path)
    {
        withModal([&] { d.ChangeFitScanClick(); },
                  [&](QDialog& shown) {
                      auto& chooser = dynamic_cast<TSelFitScanDlg&>(shown);
                      QTreeWidget* list = chooser.list();
                      for (int k = 0; k < path.size(); ++k) {
                          const auto found = list->findItems(path[k], Qt::MatchExactly);
                          ASSERT_EQ(found.size(), 1) << path[k].toStdString();
                          list->setCurrentItem(found[0]);
                          if (k + 1 < path.size())
                              chooser.ListViewMeasDblClick();
                      }
                      click(chooser, "OKBtn");
                  });
    }

    static bool applyEnabled(TDataResidualsDlg& d)
    {
        return child<QPushButton>(d, "ButtonApply")->isEnabled() && child<QPushButton>(d, "OKBtn")->isEnabled();
    }
};

TEST_F(ResidualsDialogTest, ResidualsOfTheChosenFitAreWeightedByTheFit)
{
    TPlot2FLifetimeDlg* w = openSample(false);
    TDataResidualsDlg d(*w);
    d.show();
    d.SetResultItemIndex(1);
    choose(d, {"Sample", "fit"});
    ASSERT_TRUE(d.FitScanChosen());
    click(d, "ButtonApply");
    ASSERT_TRUE(ui.messages().empty()) << lastMessage();

    ASSERT_EQ(windowCount(), 2u);
    const auto& r = dynamic_cast<const TFitResidualsScan&>(newest().GetScan(0));
    EXPECT_EQ(r.GetDescription(), "fitR");
    EXPECT_EQ(r.GetYTitle(), "Residuals");
    EXPECT_FLOAT_EQ(r.GetXMin(), kStep * 10);
    EXPECT_FLOAT_EQ(r.GetXMax(), kStep * 15);
    const std::vector<float> got = values(r);
    ASSERT_EQ(got.size(), kResiduals.size());
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_FLOAT_EQ(got[i], kResiduals[i]) << i;
    const std::array<float, 5> expected = {2.8f, 50.0f, 200.0f / 3, 500.0f / 6, 100.0f / 6};
    for (size_t k = 0; k < expected.size(); ++k)
        EXPECT_NEAR(r.GetStatistics()[k], expected[k], 1e-4) << k;

    // The results box shows them as the dialog holds them.
    withModal([&] { d.ResultsClick(); },
              [&](QDialog& box) {
                  EXPECT_EQ(box.windowTitle(), "Results");
                  EXPECT_EQ(text(box, "lblDW"), " 2.80");
                  EXPECT_EQ(text(box, "lblLT1"), " 50.00");
                  EXPECT_EQ(text(box, "lblLT2"), " 66.67");
                  EXPECT_EQ(text(box, "lblLT3"), " 83.33");
                  EXPECT_EQ(text(box, "lblGT3"), " 16.67");
              });
}

// Apply puts the residuals into a new window, into the source container
// when it holds a fit set or a result window was made before, else into a
// new set with copies of the source's scans.
TEST_F(ResidualsDialogTest, ApplyPutsTheResidualsWhereTheResultsChoiceSays)
{
    struct Case {
        const char* name;
        bool withFitSet;
        bool newWindowFirst; // one Apply into a new window before
        int resultItem;
        // The container that receives the residuals: a new one with these
        // names and scans, or the source (nullptr).
        const char* madeDescription;
        int32_t madeCode;
        const char* madeType;
        std::vector<std::string> madeScans;
    } cases[] = {
        {"new window", false, false, 1, "Time Scan", 6000, "Time Scan (Residual)", {"fitR"}},
        {"no fit set", false, false, 0, "Multi Time Scan", 1500, "Time Scan", {"decay", "fit", "fitR"}},
        {"fit set", true, false, 0, nullptr, 0, nullptr, {}},
        {"after a new window", false, true, 0, nullptr, 0, nullptr, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        closeAll();
        TPlot2FLifetimeDlg* w = openSample(c.withFitSet);
        TMeasContainer& source = w->container();
        const int before = source.ScanCount();
        TDataResidualsDlg d(*w);
        d.show();
        choose(d, {"Sample", "fit"});
        if (c.newWindowFirst) {
            d.SetResultItemIndex(1);
            click(d, "ButtonApply");
        }
        const size_t windows = windowCount();
        d.SetResultItemIndex(c.resultItem);
        click(d, "ButtonApply");
        ASSERT_TRUE(ui.messages().empty()) << lastMessage();

        if (c.madeDescription) {
            ASSERT_EQ(windowCount(), windows + 1);
            EXPECT_EQ(source.ScanCount(), before);
            const TMeasContainer& made = newest();
            EXPECT_EQ(made.GetDescription(), c.madeDescription);
            EXPECT_EQ(made.GetTypeCode(), c.madeCode);
            EXPECT_EQ(made.GetTypeName(), c.madeType);
            std::vector<std::string> scans;
            for (int i = 0; i < made.ScanCount(); ++i) {
                scans.push_back(made.GetScan(i).GetDescription());
                // Each container owns its scans.
                for (int j = 0; j < source.ScanCount(); ++j)
                    EXPECT_NE(&made.GetScan(i), &source.GetScan(j));
            }
            EXPECT_EQ(scans, c.madeScans);
        } else {
            EXPECT_EQ(windowCount(), windows);
            ASSERT_EQ(source.ScanCount(), before + 1);
            EXPECT_EQ(source.GetScan(before).GetDescription(), "fitR");
            EXPECT_FALSE(source.Saved);
        }
    }
}

TEST_F(ResidualsDialogTest, RefusesAFitItCannotCompareWithTheDecay)
{
    const char* const mismatch = "The fit scan does not match the decay's channels.";
    struct Case {
        const char* name;
        const char* decayType;
        int32_t fitFirstChannel; // of six
        float fitStep;
        const char* message;
    } cases[] = {
        {"no decay", "Instrument Response Time Scan", 10, kStep, "There is no decay to compare the fit with."},
        {"beyond the decay's channels", "Time Scan", 17, kStep, mismatch},
        {"another step", "Time Scan", 5, 2 * kStep, mismatch},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        closeAll();
        ui.clear();
        auto sample = std::make_unique<TMeasContainer>("Sample", 1500, "Time Scan");
        sample->AddScan(decayScan("decay", kStep, kDecay, c.decayType));
        sample->AddScan(fitScan(c.fitFirstChannel, 6, c.fitStep));
        TPlot2FLifetimeDlg* w = open<TPlot2FLifetimeDlg>(std::move(sample));
        TDataResidualsDlg d(*w);
        d.show();
        choose(d, {"Sample", "fit"});
        for (int mode : {0, 1}) {
            d.SetResultItemIndex(mode);
            click(d, "ButtonApply");
            EXPECT_EQ(lastMessage(), std::string("Error: ") + c.message);
        }
        EXPECT_EQ(w->container().ScanCount(), 2);
        EXPECT_EQ(windowCount(), 1u);
    }
}

// Apply and OK wait for a fit scan: anything else chosen leaves them off.
TEST_F(ResidualsDialogTest, ApplyWaitsForAChosenFitScan)
{
    TPlot2FLifetimeDlg* w = openSample(true);
    TDataResidualsDlg d(*w);
    d.show();
    EXPECT_FALSE(applyEnabled(d));
    choose(d, {"Sample", "decay"});
    EXPECT_EQ(lastMessage(), "Error: This is not a fit scan.");
    EXPECT_FALSE(applyEnabled(d));
    choose(d, {"Sample", "old"}); // residuals are no fit to compare
    EXPECT_FALSE(applyEnabled(d));
    choose(d, {"Sample", "fit"});
    EXPECT_TRUE(applyEnabled(d));
    EXPECT_TRUE(d.FitScanChosen());
}

// The autocorrelation dialog, a residuals dialog too, takes every residuals
// scan without a chosen one: opened from its item, Apply works at once.
TEST_F(ResidualsDialogTest, AutocorrelationFromItsItemAppliesWithoutAChoice)
{
    TPlot2FLifetimeDlg* w = openSample(true);
    AnalysisDialogs dialogs;
    installAnalysisDialogFactory(&dialogs);
    const QString shown = withModal([&] { w->item("ItemAutoCo")->trigger(); },
                                    [&](QDialog& d) {
                                        EXPECT_TRUE(child<QPushButton>(d, "ButtonApply")->isEnabled());
                                        click(d, "ButtonApply");
                                    });
    EXPECT_EQ(shown, "TDataAutoCorDlg");
    ASSERT_EQ(windowCount(), 2u);
    EXPECT_EQ(newest().GetScan(0).GetDescription(), "oldA");
}

// "Print..." prints the rows as they are shown.
TEST_F(ResidualsDialogTest, ResultsBoxPrintsItsRows)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    TFitResultsRDlg box(2.8f, {50.0f, 200.0f / 3, 500.0f / 6, 100.0f / 6});
    box.show();
    const QString pdf = processTempDir().path() + "/residual-results.pdf";
    QFile::remove(pdf);
    plotPrinter().setOutputFormat(QPrinter::PdfFormat);
    plotPrinter().setOutputFileName(pdf);
    ui.answerPrinter(true);
    click(box, "PrintBtn");
    plotPrinter().setOutputFileName(QString());
    EXPECT_EQ(ui.printerDialogs(), 1);

    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(20000));
    const QString printed = QString::fromUtf8(text.readAllStandardOutput());
    for (const char* row : {"Durbin Watson Parameter : 2\\.80", "Residuals < 1 Std\\. Deviation : 50\\.00",
                            "Residuals < 2 Std\\. Deviations : 66\\.67", "Residuals < 3 Std\\. Deviations : 83\\.33",
                            "Residuals > 3 Std\\. Deviations : 16\\.67"}) {
        QString pattern = QString::fromLatin1(row);
        pattern.replace(QLatin1Char(' '), QStringLiteral("\\s+"));
        EXPECT_TRUE(printed.contains(QRegularExpression(pattern))) << row << "\n" << printed.toStdString();
    }

    // A cancelled printer dialog prints nothing.
    QFile::remove(pdf);
    plotPrinter().setOutputFileName(pdf);
    ui.answerPrinter(false);
    click(box, "PrintBtn");
    plotPrinter().setOutputFileName(QString());
    EXPECT_FALSE(QFile::exists(pdf));
}

} // namespace
