// The level-2 (micellar) fit dialog on real plot windows: a synthetic
// micellar decay fitted through the form, the input the form hands to the
// fit (ranges, held rows, response, weighting), each Results choice, the
// message of each fit result, each refused entry, the response chooser and
// the advanced options, and the lifetime window's item that opens it.
#include "FitTestSupport.h"
#include "MicellarTestSupport.h"
#include "TypeText.h"
#include "TestSupport.h"

#include "analysis/AnalysisDialogs.h"
#include "analysis/Level2Utilities.h"
#include "analysis/TDataFitMicellarDlg.h"
#include "analysis/TL2AdvOptionsDlg.h"
#include "analysis/TSelResponseDlg.h"
#include "core/NumberFormat.h"
#include "core/TFitL2Scan.h"
#include "core/TFitScan.h"
#include "plots/PlotActions.h"
#include "plots/PlotPrinter.h"
#include "plots/PlotRegistry.h"
#include "plots/TPlot2FLifetimeDlg.h"
#include "widgets/TFloSpEdit.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <cmath>
#include <functional>
#include <optional>

using namespace vexa;
using namespace vexa::test;

namespace {

using P = tMicellarModel::Parameter;
constexpr int kChannels = 1024;
constexpr float kWidthNs = 0.1f;
constexpr const char* kOptionsKey = "\\Software\\Qorv\\Vexa\\6.10\\Level2Options";

// The input the form handed to the fit, copied out of the scans.
struct SeenInput {
    std::vector<float> decay, variances, response;
    int32_t decayFirst = 0, responseFirst = 0, lo = 0, hi = 0, maxShift = 0;
    float background = 0, channelWidth = 0;
    L2Weighting weighting = L2Weighting::Poisson;
    std::array<double, 6> starts{};
    std::array<bool, 6> held{};
};

// The micellar dialog with its fit replaced by a chosen result when one is
// set (otherwise the real fit runs), recording what it was asked to fit.
class ScriptedMicellarDlg : public TDataFitMicellarDlg {
public:
    using TDataFitMicellarDlg::TDataFitMicellarDlg;
    std::optional<MicellarFitResult> canned;
    std::vector<SeenInput> seen;

protected:
    MicellarFitResult Fit(const MicellarFitInput& in) override
    {
        SeenInput s;
        s.decay.assign(in.decay.begin(), in.decay.end());
        s.variances.assign(in.variances.begin(), in.variances.end());
        s.response.assign(in.response.begin(), in.response.end());
        s.decayFirst = in.decayFirst;
        s.responseFirst = in.responseFirst;
        s.lo = in.lo;
        s.hi = in.hi;
        s.maxShift = in.maxShiftCh;
        s.background = in.responseBackground;
        s.channelWidth = in.channelWidth;
        s.weighting = in.weighting;
        s.starts = in.starts;
        s.held = in.held;
        seen.push_back(s);
        return canned ? *canned : TDataFitMicellarDlg::Fit(in);
    }
};

// A converged result over lo..hi with recognisable curves: fit i + 1,
// residuals -(i + 1), impulse 10 (i + 1).
MicellarFitResult convergedResult(int lo, int hi)
{
    MicellarFitResult r;
    r.code = kL2Converged;
    r.values = {400, 0.75, 1.25, 12.5, 1.5, 0.5};
    r.deviations = {2, 0.01, 0.02, 0.1, 0.03, 0};
    r.held = {false, false, false, false, false, true};
    r.chiSquare = 1.0625f;
    for (int i = 0; i <= hi - lo; ++i) {
        r.fitted.push_back(float(i + 1));
        r.residuals.push_back(-float(i + 1));
    }
    for (int i = 0; i <= hi - lo + 1; ++i)
        r.impulse.push_back(10.0f * float(i + 1));
    return r;
}

class Level2DialogTest : public PlotWindowFixture {
protected:
    AnalysisDialogs dialogs_;

    void TearDown() override
    {
        installAnalysisDialogFactory(nullptr);
        PlotWindowFixture::TearDown();
    }

    // The synthetic micellar decay (from channel 0, the model from channel
    // 20) in its own window; with a response, the response joins the same
    // container.
    TPlot2FLifetimeDlg* openMicellar(bool withResponse, int channels = kChannels)
    {
        MicellarTruth truth;
        truth.a = 500;
        truth.b = withResponse ? 0.5 : 20000;
        const MicellarCase data = micellarCase(
            channels, 20, truth, withResponse ? std::optional(GaussianResponse{}) : std::nullopt, 4321);
        auto c = std::make_unique<TMeasContainer>("Micelles", 1500, "Time Scan");
        c->AddScan(decayScan("decay", kWidthNs, data.counts));
        if (withResponse)
            c->AddScan(decayScan("irf", kWidthNs, data.response, "Instrument Response Time Scan"));
        return open<TPlot2FLifetimeDlg>(std::move(c));
    }

    // A response of its own window: a flat 7 under a Gaussian at channel 60.
    TPlot2FLifetimeDlg* openResponse(const std::string& name, float firstX, int channels)
    {
        std::vector<float> values(static_cast<size_t>(channels));
        for (int i = 0; i < channels; ++i)
            values[size_t(i)] = float(7 + 5000 * std::exp(-0.5 * std::pow((i - 60) / 3.0, 2)));
        auto s = decayScan(name, kWidthNs, values, "Instrument Response Time Scan");
        s->SetRange(firstX, firstX + kWidthNs * float(channels - 1), kWidthNs);
        auto c = std::make_unique<TMeasContainer>(name, 1500, "Time Scan");
        c->AddScan(std::move(s));
        return open<TPlot2FLifetimeDlg>(std::move(c));
    }

    // The response chooser the next command shows gets OK on the last of so
    // many windows, the response's (a lone scan, listed as itself).
    static void answerChooserWithTheResponseWindow(int windows = 2)
    {
        QTimer::singleShot(0, [windows] {
            auto* chooser = dynamic_cast<TSelL2ResponseDlg*>(QApplication::activeModalWidget());
            ASSERT_NE(chooser, nullptr);
            const auto cancel = qScopeGuard([chooser] {
                if (chooser->isVisible())
                    chooser->reject();
            });
            QTreeWidget* list = chooser->list();
            ASSERT_EQ(list->topLevelItemCount(), windows);
            list->setCurrentItem(list->topLevelItem(windows - 1));
            chooser->OKBtnClick();
        });
    }

    // "Change..." of the dialog, then "No Response File" in the chooser.
    static void dropResponse(QWidget& d)
    {
        QTimer::singleShot(0, [] {
            auto* chooser = dynamic_cast<TSelL2ResponseDlg*>(QApplication::activeModalWidget());
            ASSERT_NE(chooser, nullptr);
            chooser->findChild<QPushButton*>("btnClear")->click();
        });
        d.findChild<QPushButton*>("btnChangeLamp")->click();
    }

    // A decay in a window of its own and its measured response ("irf") in
    // a second, with the program's dialogs behind the windows' items. With
    // a factor, the decay is scaled by it (Data > Scale...) into a window
    // between the two, and that window is the one answered.
    // Both start at time firstX.
    TPlot2FLifetimeDlg* openDecayAndResponse(std::vector<float> decay, std::vector<float> response, float widthNs,
                                             const char* scaledBy = nullptr, float firstX = 0)
    {
        const auto from = [&](std::unique_ptr<TTimeScan> scan) {
            scan->SetRange(firstX, firstX + widthNs * float(scan->GetPointCount() - 1), widthNs);
            return scan;
        };
        auto c = std::make_unique<TMeasContainer>("Micelles", 1500, "Time Scan");
        c->AddScan(from(decayScan("decay", widthNs, std::move(decay))));
        TPlot2FLifetimeDlg* w = open<TPlot2FLifetimeDlg>(std::move(c));
        if (scaledBy)
            w = dynamic_cast<TPlot2FLifetimeDlg*>(scaleIntoNewWindow(*w, scaledBy));
        auto rc = std::make_unique<TMeasContainer>("irf", 1500, "Time Scan");
        rc->AddScan(from(decayScan("irf", widthNs, std::move(response), "Instrument Response Time Scan")));
        open<TPlot2FLifetimeDlg>(std::move(rc));
        installAnalysisDialogFactory(&dialogs_);
        return w;
    }

    // The decay window's item opens the micellar dialog, "Change..." takes
    // the response window's measurement, then the operator's steps run;
    // the dialog is closed however they end, so that the item's modal run
    // returns. False when they never ran.
    bool inMicellarDialogWithResponse(TPlot2FLifetimeDlg* w, const std::function<void(TDataFitMicellarDlg&)>& steps,
                                      int windows = 2)
    {
        bool driven = false;
        QTimer::singleShot(0, [&] {
            auto* d = qobject_cast<TDataFitMicellarDlg*>(QApplication::activeModalWidget());
            ASSERT_NE(d, nullptr);
            const auto close = qScopeGuard([d] { d->reject(); });
            answerChooserWithTheResponseWindow(windows);
            d->findChild<QPushButton*>("btnChangeLamp")->click();
            ASSERT_EQ(d->findChild<QLabel*>("lbResponse")->text(), "irf");
            steps(*d);
            driven = true;
        });
        w->item("MicellarItem")->trigger();
        return driven;
    }

    // "Advanced..." of the dialog, its response background set to this
    // and OK.
    static void setResponseBackground(TDataFitMicellarDlg& d, double background)
    {
        QTimer::singleShot(0, [background] {
            auto* o = dynamic_cast<TL2AdvOptionsDlg*>(QApplication::activeModalWidget());
            ASSERT_NE(o, nullptr);
            o->findChild<TFloSpEdit*>("fsBkGnd")->SetValue(background);
            o->findChild<QPushButton*>("OKBtn")->click();
        });
        d.findChild<QPushButton*>("btnAdvanced")->click();
    }

    // Apply, adding to the decay's container: no message, and the fit scan
    // (nullptr without one) among the decay, the response's copy and the
    // residuals.
    const TFitL2Scan* applyAddingToTheDecay(TDataFitMicellarDlg& d, TPlot2FLifetimeDlg* w)
    {
        d.SetResults(TFitLevel2Dlg::AddToExisting);
        QTest::mouseClick(d.findChild<QPushButton*>("ButtonApply"), Qt::LeftButton);
        EXPECT_TRUE(ui.messages().empty()) << lastMessage();
        const TMeasContainer& source = w->container();
        EXPECT_EQ(source.ScanCount(), 4);
        return source.ScanCount() == 4 ? dynamic_cast<const TFitL2Scan*>(&source.GetScan(2)) : nullptr;
    }

    // Each parameter of the fit within so many of its deviations of the
    // truth (A, B, C, Tau1, Tau2, Shift).
    static void expectNearTruth(const TFitL2Scan& fit, const double* truth, double deviations)
    {
        const char* names[] = {"A", "B", "C", "Tau1", "Tau2", "Shift"};
        for (int k = 0; k < 6; ++k) {
            SCOPED_TRACE(names[k]);
            const TFitParameter p = fit.GetParameter(k);
            ASSERT_GT(p.StdDev, 0.0f);
            EXPECT_LE(std::fabs(p.Value - truth[k]), deviations * p.StdDev)
                << p.Value << " +- " << p.StdDev << ", truth " << truth[k];
        }
    }

    static QLineEdit* edit(QWidget& d, const char* name) { return d.findChild<QLineEdit*>(name); }
    static void setRange(QWidget& d, int lo, int hi)
    {
        edit(d, "ebLoChannel")->setText(QString::number(lo));
        edit(d, "ebHiChannel")->setText(QString::number(hi));
    }

    std::string lastMessage() const
    {
        if (ui.messages().empty())
            return "<none>";
        const MessageBoxCall& m = ui.messages().back();
        return (m.caption + QStringLiteral(": ") + m.text).toStdString();
    }

    static std::vector<std::string> typeNames(const TMeasContainer& c)
    {
        std::vector<std::string> names;
        for (int i = 0; i < c.ScanCount(); ++i)
            names.push_back(c.GetScan(i).GetTypeName());
        return names;
    }
};

TEST_F(Level2DialogTest, FitsASyntheticMicellarDecayWithResponseWithinThreeDeviations)
{
    TPlot2FLifetimeDlg* w = openMicellar(true);
    TMeasContainer& c = w->container();
    PlotRegistryKey(kOptionsKey).writeBool("AddModel", true);
    ScriptedMicellarDlg d(*w);
    d.show();
    d.UseResponse(c.GetScan(1)); // of the same container: nothing joins it
    ASSERT_EQ(c.ScanCount(), 2);
    EXPECT_EQ(d.findChild<QLabel*>("lbResponse")->text(), "irf");
    d.SetResults(TFitLevel2Dlg::AddToExisting);
    setRange(d, 20, 1000);
    d.ButtonApplyClick();
    ASSERT_TRUE(ui.messages().empty()) << lastMessage();

    // The truth the decay was made from, lifetimes in ns.
    const double truth[] = {500, 0.5, 1.2, 120 * kWidthNs, 15 * kWidthNs, 0};
    ASSERT_EQ(c.ScanCount(), 5);
    const auto* fit = dynamic_cast<const TFitL2Scan*>(&c.GetScan(2));
    ASSERT_NE(fit, nullptr);
    ASSERT_EQ(fit->GetParameterCount(), 6);
    EXPECT_EQ(fit->GetModelKind(), TFitL2Scan::MicellarModel);
    const char* valueEdits[] = {"ebA", "ebB", "ebC", "ebTau1", "ebTau2", "ebShift"};
    const char* deviationEdits[] = {"ebSDA", "ebSDB", "ebSDC", "ebSDTau1", "ebSDTau2", "ebSDShift"};
    for (int k = 0; k < 6; ++k) {
        SCOPED_TRACE(valueEdits[k]);
        const TFitParameter p = fit->GetParameter(k);
        EXPECT_EQ(p.Fixed, 0);
        ASSERT_GT(p.StdDev, 0.0f);
        EXPECT_LE(std::fabs(p.Value - truth[k]), 3 * p.StdDev) << p.Value << " +- " << p.StdDev;
        // The form shows the same values, 5 significant digits.
        EXPECT_NEAR(edit(d, valueEdits[k])->text().toDouble(), p.Value, 1e-4 * std::fabs(p.Value) + 1e-9);
        EXPECT_NEAR(edit(d, deviationEdits[k])->text().toDouble(), p.StdDev, 1e-4 * p.StdDev);
    }
    EXPECT_EQ(d.findChild<QLabel*>("lbChiSq")->text().toStdString(),
              Format("%.3f", double(fit->GetParamB())));
    EXPECT_NEAR(fit->GetParamB(), 1.0, 0.2);
    EXPECT_EQ(fit->GetPointCount(), 981);
    EXPECT_FLOAT_EQ(fit->GetXMin(), 20 * kWidthNs);

    // The fit was given the decay over the response's channels and the
    // response's background before its rise (0: a clean Gaussian).
    ASSERT_EQ(d.seen.size(), 1u);
    EXPECT_EQ(d.seen[0].decayFirst, 0);
    EXPECT_EQ(d.seen[0].decay.size(), size_t(kChannels));
    EXPECT_EQ(d.seen[0].response.size(), size_t(kChannels));
    EXPECT_FALSE(d.seen[0].held[P::Shift]);

    const auto* residuals = dynamic_cast<const TFitResidualsScan*>(&c.GetScan(3));
    ASSERT_NE(residuals, nullptr);
    EXPECT_EQ(residuals->GetDescription(), "decay FitR");
    EXPECT_EQ(residuals->GetPointCount(), 981);
    double sum = 0;
    for (float r : residuals->Data())
        sum += double(r) * r;
    EXPECT_NEAR(sum / (981 - 6), fit->GetParamB(), 1e-3 * fit->GetParamB());

    // With a response and the option, the delta impulse joins them: one
    // point more than the fit, from x = step, the decay's counts over the
    // range.
    const auto* impulse = dynamic_cast<const TFitL2Scan*>(&c.GetScan(4));
    ASSERT_NE(impulse, nullptr);
    EXPECT_EQ(impulse->GetDescription(), "Delta Impulse");
    EXPECT_EQ(impulse->GetTypeName(), "Micellar Level2 Fit Time Scan Imp");
    EXPECT_EQ(impulse->GetPointCount(), 982);
    EXPECT_FLOAT_EQ(impulse->GetXMin(), kWidthNs);
    double counts = 0, impulseSum = 0;
    for (int i = 20; i <= 1000; ++i)
        counts += dynamic_cast<const TScan&>(c.GetScan(0)).Data()[size_t(i)];
    for (float v : impulse->Data())
        impulseSum += v;
    EXPECT_NEAR(impulseSum, counts, 1e-5 * counts);
    EXPECT_FALSE(c.Saved);
    EXPECT_EQ(w->viewMode(), View2F);
}

TEST_F(Level2DialogTest, FormDefaultsAndScreenshot)
{
    TPlot2FLifetimeDlg* w = openMicellar(false);
    TDataFitMicellarDlg d(*w);
    d.show();
    EXPECT_EQ(d.windowTitle(), "Fit Micellar Model");
    const std::pair<const char*, const char*> defaults[] = {
        {"ebA", "0.2"}, {"ebB", ""}, {"ebC", "1.5"}, {"ebTau1", "11"}, {"ebTau2", "1.3"}, {"ebShift", "0"}};
    for (const auto& [name, text] : defaults)
        EXPECT_EQ(edit(d, name)->text(), text) << name;
    EXPECT_FALSE(edit(d, "ebB")->isEnabled());
    EXPECT_EQ(d.findChild<QCheckBox*>("cbFixB"), nullptr);
    for (const char* name : {"ebSDA", "ebSDB", "ebSDC", "ebSDTau1", "ebSDTau2", "ebSDShift"})
        EXPECT_TRUE(edit(d, name)->isReadOnly()) << name;
    QStringList results;
    for (QRadioButton* b : d.findChild<QGroupBox*>("rgResult")->findChildren<QRadioButton*>())
        results << b->text();
    EXPECT_EQ(results, (QStringList{"Add to existing window", "Create new window", "Replace in existing window"}));
    EXPECT_FALSE(d.findChild<QPushButton*>("OKBtn")->isVisible());
    EXPECT_EQ(d.findChild<QPushButton*>("CancelBtn")->text(), "Close");
    EXPECT_EQ(d.findChild<QLabel*>("lbResponse")->text(), "None");
    savePicture(d.grab().toImage(), "micellar-dialog.png");
}

// The allowed range, proposed on creation and after a response change.
TEST_F(Level2DialogTest, ProposesTheAllowedFitRange)
{
    // Without a response: from the channel after the peak; the upper limit
    // keeps the shift's pad clear of the end of the decay.
    auto c = std::make_unique<TMeasContainer>("Long", 1500, "Time Scan");
    std::vector<float> counts(4096, 5.0f);
    counts[300] = 9000;
    c->AddScan(decayScan("decay", kWidthNs, counts));
    TPlot2FLifetimeDlg* w = open<TPlot2FLifetimeDlg>(std::move(c));
    TDataFitMicellarDlg d(*w);
    EXPECT_EQ(edit(d, "ebLoChannel")->text(), "301");
    EXPECT_EQ(edit(d, "ebHiChannel")->text(), "4085");

    struct Case {
        float firstX;
        int channels;
        int lo, hi;
    } cases[] = {
        {0.0f, 4096, 1, 4085},                  // the response's channel 0 is not fitted
        {50 * kWidthNs, 1000, 50, 1049},        // within the response's channels
        {3000 * kWidthNs, 2000, 3000, 4085},    // ... and the decay's
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.firstX);
        ui.setAutoAnswerMessages(true);
        TPlot2FLifetimeDlg* r = openResponse("irf" + std::to_string(k.channels), k.firstX, k.channels);
        d.UseResponse(r->container().GetScan(0));
        EXPECT_EQ(edit(d, "ebLoChannel")->text().toInt(), k.lo);
        EXPECT_EQ(edit(d, "ebHiChannel")->text().toInt(), k.hi);
        // The weights are taken over the response's channels; its
        // background is the flat level before its rise.
        EXPECT_EQ(d.Setup().dataFirst, int(std::lround(k.firstX / kWidthNs)));
        EXPECT_NEAR(d.Setup().responseBackground, 7.0, 0.05);
    }
    d.ClearResponse();
    EXPECT_EQ(edit(d, "ebLoChannel")->text(), "301");
    EXPECT_EQ(d.findChild<QLabel*>("lbResponse")->text(), "None");
    EXPECT_EQ(d.Setup().dataFirst, 0);
    EXPECT_EQ(d.Setup().dataLast, 4095);
    EXPECT_EQ(d.Setup().responseBackground, 0.0f);
}

TEST_F(Level2DialogTest, HandsTheRowsAndRangesToTheFit)
{
    TPlot2FLifetimeDlg* w = openMicellar(true);
    ScriptedMicellarDlg d(*w);
    d.canned = convergedResult(100, 900);
    d.show();
    setRange(d, 100, 900);
    // Without a response the shift is held at its entry whatever its box.
    edit(d, "ebShift")->setText("2.5");
    d.findChild<QCheckBox*>("cbFixC")->setChecked(true);
    d.ButtonApplyClick();
    ASSERT_EQ(d.seen.size(), 1u);
    SeenInput s = d.seen[0];
    EXPECT_TRUE(s.held[P::Shift]);
    EXPECT_TRUE(s.held[P::C]);
    EXPECT_FALSE(s.held[P::A] || s.held[P::B] || s.held[P::Tau1] || s.held[P::Tau2]);
    EXPECT_EQ(s.starts, (std::array<double, 6>{0.2, 0, 1.5, 11, 1.3, 2.5}));
    EXPECT_TRUE(s.response.empty());
    EXPECT_EQ(s.lo, 100);
    EXPECT_EQ(s.hi, 900);
    EXPECT_EQ(s.maxShift, 10);
    EXPECT_FLOAT_EQ(s.channelWidth, kWidthNs);
    EXPECT_EQ(s.decay.size(), size_t(kChannels));
    EXPECT_EQ(s.weighting, L2Weighting::Poisson);

    // With a response a free shift starts at 0; a held one at its entry.
    d.UseResponse(w->container().GetScan(1));
    setRange(d, 100, 900);
    d.findChild<QCheckBox*>("cbFixC")->setChecked(false);
    edit(d, "ebC")->setText("1.5");
    edit(d, "ebShift")->setText("2.5");
    d.ButtonApplyClick();
    edit(d, "ebShift")->setText("-1.5");
    d.findChild<QCheckBox*>("cbFixShift")->setChecked(true);
    d.ButtonApplyClick();
    ASSERT_EQ(d.seen.size(), 3u);
    EXPECT_FALSE(d.seen[1].held[P::Shift]);
    EXPECT_EQ(d.seen[1].starts[P::Shift], 0.0);
    EXPECT_EQ(d.seen[1].response.size(), size_t(kChannels));
    EXPECT_TRUE(d.seen[2].held[P::Shift]);
    EXPECT_EQ(d.seen[2].starts[P::Shift], -1.5);

    // Appended variances go with the decay; the advanced weighting reaches
    // the fit.
    auto& decay = dynamic_cast<TTimeScan&>(w->container().GetScan(0));
    decay.SetStatistics(2);
    decay.SecondData().assign(size_t(kChannels), 4.0f);
    ScriptedMicellarDlg v(*w);
    v.canned = convergedResult(100, 900);
    setRange(v, 100, 900);
    v.ButtonApplyClick();
    v.TakeAdvancedOptions(false, L2Weighting::Gaussian, 3.0);
    setRange(v, 100, 900);
    v.ButtonApplyClick();
    ASSERT_EQ(v.seen.size(), 2u);
    EXPECT_EQ(v.seen[0].weighting, L2Weighting::Variances);
    EXPECT_EQ(v.seen[0].variances, std::vector<float>(size_t(kChannels), 4.0f));
    EXPECT_EQ(v.seen[1].weighting, L2Weighting::Gaussian);
    // No response: the background stays 0.
    EXPECT_EQ(v.seen[1].background, 0.0f);
}

// Each Results choice, with and without the delta impulse, on a container
// that already holds a fit set of every kind.
TEST_F(Level2DialogTest, DeliversTheResultsAsChosen)
{
    struct Case {
        TFitLevel2Dlg::ResultChoice choice;
        bool addModel;
    } cases[] = {
        {TFitLevel2Dlg::AddToExisting, false},
        {TFitLevel2Dlg::AddToExisting, true},
        {TFitLevel2Dlg::ReplaceInExisting, true},
        {TFitLevel2Dlg::CreateNew, true},
        {TFitLevel2Dlg::CreateNew, false},
    };
    const int lo = 30, hi = 900;
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "choice " << k.choice << " impulse " << k.addModel);
        TPlot2FLifetimeDlg* w = openMicellar(true);
        TMeasContainer& c = w->container();
        auto earlier = [&](std::unique_ptr<TScan> s) {
            s->SetRange(kWidthNs * lo, kWidthNs * hi, kWidthNs);
            s->Data().assign(size_t(hi - lo + 1), 1.0f);
            c.AddScan(std::move(s));
        };
        earlier(std::make_unique<TFitExponentialScan>("old fit", 6100, "Exponential Fit Time Scan"));
        earlier(std::make_unique<TFitResidualsScan>("old fitR", 6000, "Weighted Residuals Time Scan"));
        earlier(std::make_unique<TFitAutoCorrScan>("old fitRA", 6010, "Autocorrelation Residuals Time Scan"));
        earlier(std::make_unique<TFitL2Scan>("old l2", 6200, "Micellar Level2 Fit Time Scan"));
        c.Saved = true;
        const size_t windowsBefore = TPlot2DDlg::openWindows().size();

        ScriptedMicellarDlg d(*w);
        d.canned = convergedResult(lo, hi);
        d.show();
        d.UseResponse(c.GetScan(1));
        d.TakeAdvancedOptions(k.addModel, L2Weighting::Poisson, 0);
        d.SetResults(k.choice);
        setRange(d, lo, hi);
        d.ButtonApplyClick();
        ASSERT_TRUE(ui.messages().empty()) << lastMessage();

        std::vector<std::string> earlierNames{"Time Scan", "Instrument Response Time Scan",
                                              "Exponential Fit Time Scan", "Weighted Residuals Time Scan",
                                              "Autocorrelation Residuals Time Scan", "Micellar Level2 Fit Time Scan"};
        std::vector<std::string> added{"Micellar Level2 Fit Time Scan", "Weighted Residuals Time Scan"};
        if (k.addModel)
            added.push_back("Micellar Level2 Fit Time Scan Imp");
        const TMeasContainer* target = &c;
        std::vector<std::string> expected;
        if (k.choice == TFitLevel2Dlg::CreateNew) {
            ASSERT_EQ(TPlot2DDlg::openWindows().size(), windowsBefore + 1);
            target = &TPlot2DDlg::openWindows().back()->container();
            EXPECT_EQ(target->GetDescription(), "Multi Time Scan");
            EXPECT_EQ(target->GetTypeCode(), 1500);
            EXPECT_EQ(target->GetTypeName(), "Time Scan");
            EXPECT_EQ(typeNames(c), earlierNames); // the source keeps what it had
            EXPECT_TRUE(c.Saved);
            expected = {"Time Scan", "Instrument Response Time Scan"};
            EXPECT_NE(&target->GetScan(0), &c.GetScan(0)); // copies
        } else {
            EXPECT_EQ(TPlot2DDlg::openWindows().size(), windowsBefore);
            expected = k.choice == TFitLevel2Dlg::ReplaceInExisting
                           ? std::vector<std::string>{"Time Scan", "Instrument Response Time Scan"}
                           : earlierNames;
            EXPECT_FALSE(c.Saved);
            EXPECT_EQ(w->viewMode(), View2F);
        }
        expected.insert(expected.end(), added.begin(), added.end());
        ASSERT_EQ(typeNames(*target), expected);

        const size_t first = expected.size() - added.size();
        const auto& fit = dynamic_cast<const TFitL2Scan&>(target->GetScan(int(first)));
        EXPECT_EQ(fit.GetDescription(), "decay Fit");
        EXPECT_EQ(fit.GetTypeCode(), 6200);
        EXPECT_FLOAT_EQ(fit.GetXMin(), kWidthNs * lo);
        EXPECT_FLOAT_EQ(fit.GetXMax(), kWidthNs * hi);
        ASSERT_EQ(fit.GetPointCount(), hi - lo + 1);
        EXPECT_EQ(fit.Data().front(), 1.0f);
        EXPECT_EQ(fit.Data().back(), float(hi - lo + 1));
        EXPECT_EQ(fit.GetParamB(), 1.0625f);
        EXPECT_EQ(fit.GetParameter(P::Tau1), (TFitParameter{0, 12.5f, 0.1f}));
        EXPECT_EQ(fit.GetParameter(P::Shift), (TFitParameter{1, 0.5f, 0.0f}));
        const auto& residuals = dynamic_cast<const TFitResidualsScan&>(target->GetScan(int(first) + 1));
        EXPECT_EQ(residuals.GetDescription(), "decay FitR");
        EXPECT_EQ(residuals.GetTypeCode(), 6000);
        ASSERT_EQ(residuals.GetPointCount(), hi - lo + 1);
        EXPECT_EQ(residuals.Data().back(), -float(hi - lo + 1));
        EXPECT_EQ(residuals.GetStatistics(), TFitResidualsScan::Statistics{});
        if (k.addModel) {
            const auto& impulse = dynamic_cast<const TFitL2Scan&>(target->GetScan(int(first) + 2));
            EXPECT_EQ(impulse.GetPointCount(), hi - lo + 2);
            EXPECT_FLOAT_EQ(impulse.GetXMin(), kWidthNs);
            EXPECT_EQ(impulse.Data().back(), 10.0f * float(hi - lo + 2));
            EXPECT_EQ(impulse.GetParameter(P::Tau1), (TFitParameter{0, 12.5f, 0.1f}));
        }
        closeAll();
    }
}

TEST_F(Level2DialogTest, NoImpulseWithoutAResponse)
{
    TPlot2FLifetimeDlg* w = openMicellar(false);
    ScriptedMicellarDlg d(*w);
    d.canned = convergedResult(30, 900);
    d.TakeAdvancedOptions(true, L2Weighting::Poisson, 0);
    d.SetResults(TFitLevel2Dlg::AddToExisting);
    setRange(d, 30, 900);
    d.ButtonApplyClick();
    EXPECT_EQ(typeNames(w->container()),
              (std::vector<std::string>{"Time Scan", "Micellar Level2 Fit Time Scan", "Weighted Residuals Time Scan"}));
}

TEST_F(Level2DialogTest, ShowsTheMessageOfEachUnsuccessfulResult)
{
    const struct {
        int32_t code;
        const char* message;
    } cases[] = {
        {kL2IterationLimit, "A suitable fit was not found within 50 interactions"},
        {kL2Singular, "A matrix singularity occured during fitting"},
        {kL2Stuck, "Fitting algorithm stuck in local minimum"},
        {kL2NoMemory, "Could not allocate sufficient dynamic memory"},
        {kL2Aborted, "Fit aborted by user"},
        {kL2NonFinite, "Failed to fit.\r\n\r\nCheck input values."},
        {7, "Failed to fit.\r\n\r\nCheck input values."},
    };
    TPlot2FLifetimeDlg* w = openMicellar(false);
    for (const auto& k : cases) {
        SCOPED_TRACE(k.code);
        ui.clear();
        ScriptedMicellarDlg d(*w);
        MicellarFitResult r;
        r.code = k.code;
        r.values = {1, 2, 3, 4, 5, 6};
        r.deviations = {0.5, 0, 0, 0, 0, 0};
        r.chiSquare = 2.5f;
        d.canned = r;
        d.SetResults(TFitLevel2Dlg::AddToExisting);
        setRange(d, 30, 900);
        ui.answerMessage(MrOk);
        d.ButtonApplyClick();
        ASSERT_EQ(ui.messages().size(), 1u);
        EXPECT_EQ(ui.messages()[0].text, QString::fromLatin1(k.message));
        EXPECT_EQ(ui.messages()[0].caption, "Information");
        EXPECT_EQ(ui.messages()[0].icon, MsgIcon::Information);
        // The values reached are shown; nothing joins the container.
        EXPECT_EQ(edit(d, "ebTau1")->text(), "4");
        EXPECT_EQ(edit(d, "ebSDA")->text(), "0.5");
        EXPECT_EQ(d.findChild<QLabel*>("lbChiSq")->text(), "2.500");
        EXPECT_EQ(w->container().ScanCount(), 1);
    }
}

TEST_F(Level2DialogTest, RefusesEntriesItCannotFit)
{
    // A decay of the curves' full 10000 channels, so that a held shift can
    // reach past their end; peak at channel 20.
    auto c = std::make_unique<TMeasContainer>("Full", 1500, "Time Scan");
    std::vector<float> counts(10000, 5.0f);
    for (int i = 20; i < 10000; ++i)
        counts[size_t(i)] = float(5 + 1000 * std::exp(-(i - 20) / 200.0));
    c->AddScan(decayScan("decay", kWidthNs, counts));
    c->AddScan(decayScan("irf", kWidthNs, std::vector<float>(10000, 1.0f), "Instrument Response Time Scan"));
    TPlot2FLifetimeDlg* w = open<TPlot2FLifetimeDlg>(std::move(c));

    struct Case {
        const char* name;
        bool response;
        std::function<void(TDataFitMicellarDlg&)> enter;
        const char* caption;
        const char* message;
        const char* resetEdit; // the range edit put back on its limit
        const char* resetText;
    };
    const Case cases[] = {
        {"empty Tau1", false, [](TDataFitMicellarDlg& d) { edit(d, "ebTau1")->clear(); }, "Error in entered parameters",
         "Lifetime estimates must be greater than 0", nullptr, nullptr},
        {"negative Tau2", false, [](TDataFitMicellarDlg& d) { edit(d, "ebTau2")->setText("-1.3"); }, "Error in entered parameters",
         "Lifetime estimates must be greater than 0", nullptr, nullptr},
        {"zero Tau1", false, [](TDataFitMicellarDlg& d) { edit(d, "ebTau1")->setText("0"); }, "Error in entered parameters",
         "Lifetime estimates must be greater than 0", nullptr, nullptr},
        {"lower below the limit", false, [](TDataFitMicellarDlg& d) { edit(d, "ebLoChannel")->setText("20"); },
         "Error in entered parameters", "Lower channel out of range", "ebLoChannel", "21"},
        {"upper above the limit", false, [](TDataFitMicellarDlg& d) { edit(d, "ebHiChannel")->setText("9990"); },
         "Error in entered parameters", "Upper channel out of range", "ebHiChannel", "9989"},
        {"no more channels than free parameters", false, [](TDataFitMicellarDlg& d) { setRange(d, 100, 104); },
         "Error in entered parameters", "Upper channel out of range", nullptr, nullptr},
        {"held shift past the curves' end", true,
         [](TDataFitMicellarDlg& d) {
             d.findChild<QCheckBox*>("cbFixShift")->setChecked(true);
             edit(d, "ebShift")->setText("50");
         },
         "Error in entered parameters", "Upper channel out of range", nullptr, nullptr},
        {"a start that is no number", false, [](TDataFitMicellarDlg& d) { edit(d, "ebC")->setText("1.5x"); },
         "Error in parameters", "C: '1.5x' is not a valid floating point value", nullptr, nullptr},
        {"a channel that is no number", false, [](TDataFitMicellarDlg& d) { edit(d, "ebHiChannel")->setText("9e3"); },
         "Error in parameters", "Fit Range: '9e3' is not a valid integer value", nullptr, nullptr},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ui.clear();
        TDataFitMicellarDlg d(*w);
        if (k.response)
            d.UseResponse(w->container().GetScan(1));
        d.SetResults(TFitLevel2Dlg::AddToExisting);
        k.enter(d);
        ui.answerMessage(MrOk);
        d.ButtonApplyClick();
        ASSERT_EQ(ui.messages().size(), 1u);
        EXPECT_EQ(ui.messages()[0].caption, k.caption);
        EXPECT_EQ(ui.messages()[0].text, k.message);
        EXPECT_EQ(ui.messages()[0].icon, MsgIcon::Error);
        if (k.resetEdit) {
            EXPECT_EQ(edit(d, k.resetEdit)->text(), k.resetText);
        }
        EXPECT_EQ(d.findChild<QLabel*>("lbChiSq")->text(), "");
        EXPECT_EQ(w->container().ScanCount(), 2);
    }
}

// A start or channel typed with characters beyond ASCII is named in the
// refusal exactly as the operator typed it, after the field's label.
TEST_F(Level2DialogTest, RefusedEntriesNameTheTextAsTyped)
{
    TPlot2FLifetimeDlg* w = openMicellar(false);
    struct Case {
        const char* field;
        QString typed;
        QString message;
    };
    const Case cases[] = {
        {"ebC", QStringLiteral("a\u00e9"), QStringLiteral("C: 'a\u00e9' is not a valid floating point value")},
        {"ebA", QStringLiteral("0,2\u2013"), QStringLiteral("A: '0,2\u2013' is not a valid floating point value")},
        {"ebHiChannel", QStringLiteral("\u86cd9"), QStringLiteral("Fit Range: '\u86cd9' is not a valid integer value")},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.field);
        ui.clear();
        TDataFitMicellarDlg d(*w);
        d.show();
        d.SetResults(TFitLevel2Dlg::AddToExisting);
        edit(d, k.field)->clear();
        typeText(edit(d, k.field), k.typed);
        ASSERT_EQ(edit(d, k.field)->text(), k.typed);
        ui.answerMessage(MrOk);
        QTest::mouseClick(d.findChild<QPushButton*>("ButtonApply"), Qt::LeftButton);
        ASSERT_EQ(ui.messages().size(), 1u);
        EXPECT_EQ(ui.messages()[0].caption, "Error in parameters");
        EXPECT_EQ(ui.messages()[0].text.toStdString(), k.message.toStdString());
        EXPECT_EQ(w->container().ScanCount(), 1);
    }
}

TEST_F(Level2DialogTest, ResponseOfAnotherWindowJoinsAsACopy)
{
    TPlot2FLifetimeDlg* w = openMicellar(false);
    TMeasContainer& c = w->container();
    TPlot2FLifetimeDlg* r = openResponse("irf", 0, kChannels);
    TMeasurement& chosen = r->container().GetScan(0);

    // No scan of that name: a copy is added.
    {
        TDataFitMicellarDlg d(*w);
        d.UseResponse(chosen);
        ASSERT_EQ(c.ScanCount(), 2);
        EXPECT_NE(&c.GetScan(1), &chosen);
        EXPECT_EQ(c.GetScan(1).GetDescription(), "irf");
        EXPECT_NE(d.Response(), &c.GetScan(1)); // the dialog's own copy
        EXPECT_FALSE(c.Saved);
        EXPECT_TRUE(ui.messages().empty());
    }
    // A scan of that name: replaced on Yes (the old one freed); kept on No,
    // the copy then joining under a label of its own. Either way the dialog
    // fits with the chosen response.
    for (int answer : {MrNo, MrYes}) {
        SCOPED_TRACE(answer);
        ui.clear();
        const TMeasurement* before = &c.GetScan(1);
        TDataFitMicellarDlg d(*w);
        ui.answerMessage(answer);
        d.UseResponse(chosen);
        ASSERT_EQ(ui.messages().size(), 1u);
        EXPECT_EQ(ui.messages()[0].text, "Same measurement label has been found in the container. "
                                         "Overwrite it by the selected lamp profile?");
        ASSERT_EQ(c.ScanCount(), 3);
        EXPECT_EQ(&c.GetScan(1) == before, answer == MrNo);
        const QString label = answer == MrNo ? "irf (2)" : "irf";
        EXPECT_EQ(d.findChild<QLabel*>("lbResponse")->text(), label);
        EXPECT_EQ(QString::fromStdString(d.Response()->GetDescription()), label);
        EXPECT_TRUE(d.Setup().responsePresent);
    }
}

// A response measured under the decay's own label (every decay of a
// Multiple run is "Decay1"), chosen through "Change...": the decay being
// fitted is not offered for replacement and stays; the response's copy
// joins under a label of its own and the fit runs with it.
TEST_F(Level2DialogTest, ResponseOfTheDecaysLabelNeverReplacesTheDecay)
{
    TPlot2FLifetimeDlg* w = openMicellar(false);
    TMeasContainer& c = w->container();
    const TMeasurement* decay = &c.GetScan(0);
    openResponse(c.GetScan(0).GetDescription(), 0, kChannels);
    TDataFitMicellarDlg d(*w);
    d.show();
    answerChooserWithTheResponseWindow();
    QTest::mouseClick(d.findChild<QPushButton*>("btnChangeLamp"), Qt::LeftButton);
    EXPECT_TRUE(ui.messages().empty()) << lastMessage();
    ASSERT_EQ(c.ScanCount(), 2);
    EXPECT_EQ(&c.GetScan(0), decay);
    EXPECT_EQ(c.GetScan(0).GetTypeName(), "Time Scan");
    EXPECT_EQ(c.GetScan(1).GetDescription(), "decay (2)");
    EXPECT_EQ(c.GetScan(1).GetTypeName(), "Instrument Response Time Scan");
    EXPECT_EQ(d.findChild<QLabel*>("lbResponse")->text(), "decay (2)");
    EXPECT_TRUE(d.Setup().responsePresent);
    EXPECT_TRUE(d.findChild<QPushButton*>("ButtonApply")->isEnabled());
}

TEST_F(Level2DialogTest, ChangeButtonRunsTheResponseChooser)
{
    TPlot2FLifetimeDlg* w = openMicellar(false);
    openResponse("irf", 0, kChannels);
    TDataFitMicellarDlg d(*w);
    d.show();
    answerChooserWithTheResponseWindow();
    d.findChild<QPushButton*>("btnChangeLamp")->click();
    EXPECT_EQ(d.findChild<QLabel*>("lbResponse")->text(), "irf");
    EXPECT_EQ(edit(d, "ebLoChannel")->text(), "1");
    // "No Response File" drops it again.
    dropResponse(d);
    EXPECT_EQ(d.findChild<QLabel*>("lbResponse")->text(), "None");
    EXPECT_EQ(d.Response(), nullptr);
    EXPECT_FALSE(d.Setup().responsePresent);
}

TEST_F(Level2DialogTest, AdvancedOptionsOpenWithTheCurrentValuesAndKeepThemOnCancel)
{
    PlotRegistryKey(kOptionsKey).writeBool("AddModel", true);
    TPlot2FLifetimeDlg* w = openMicellar(true);
    auto d = std::make_unique<TDataFitMicellarDlg>(*w);
    EXPECT_TRUE(d->AddModel()); // read on creation

    // Without a response the background cannot be entered; Cancel keeps all.
    QTimer::singleShot(0, [] {
        auto* o = dynamic_cast<TL2AdvOptionsDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->windowTitle(), "Advanced Options");
        EXPECT_FALSE(o->findChild<TFloSpEdit*>("fsBkGnd")->isEnabled());
        EXPECT_TRUE(o->findChild<QCheckBox*>("cbAddModel")->isChecked());
        EXPECT_EQ(o->Weighting(), L2Weighting::Poisson);
        o->findChild<QCheckBox*>("cbAddModel")->setChecked(false);
        o->findChild<QPushButton*>("CancelBtn")->click();
    });
    d->findChild<QPushButton*>("btnAdvanced")->click();
    EXPECT_TRUE(d->AddModel());

    // With a response: OK takes the background, weighting and option.
    d->UseResponse(w->container().GetScan(1));
    QTimer::singleShot(0, [] {
        auto* o = dynamic_cast<TL2AdvOptionsDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(o, nullptr);
        auto* background = o->findChild<TFloSpEdit*>("fsBkGnd");
        EXPECT_TRUE(background->isEnabled());
        EXPECT_EQ(background->Increment(), 0.01);
        background->SetValue(12.25);
        o->findChildren<QRadioButton*>()[2]->setChecked(true);
        o->findChild<QCheckBox*>("cbAddModel")->setChecked(false);
        o->findChild<QPushButton*>("OKBtn")->click();
    });
    d->findChild<QPushButton*>("btnAdvanced")->click();
    EXPECT_FALSE(d->AddModel());
    EXPECT_EQ(d->Setup().weighting, L2Weighting::Variances);
    EXPECT_FLOAT_EQ(d->Setup().responseBackground, 12.25f);

    // The option is written when the dialog goes.
    d.reset();
    EXPECT_FALSE(PlotRegistryKey(kOptionsKey).readBool("AddModel", true));
}

TEST_F(Level2DialogTest, ResponseBackgroundIsSubtractedAndAFitFarAboveTheCountsIsAFailure)
{
    // A micellar decay made with a clean response, and that response as
    // measured: the same Gaussian on a background of 19.9 counts, in a
    // window of its own. The dialog as the window's item opens it, the
    // response chosen with "Change...", the proposed range, Apply.
    MicellarTruth truth;
    truth.a = 500;
    truth.b = 0.5;
    const GaussianResponse gaussian;
    const std::vector<float> clean = gaussianResponse(kChannels, gaussian);
    std::vector<double> measured(clean.begin(), clean.end());
    for (double& v : measured)
        v += 19.9;
    TPlot2FLifetimeDlg* w = openDecayAndResponse(poissonCounts(micellarMeans(kChannels, 20, truth, &gaussian), 4321),
                                                 poissonCounts(measured, 99), kWidthNs);
    ui.setAutoAnswerMessages(true);
    const double expected[] = {truth.a, truth.b, truth.c, truth.tau1Ch * kWidthNs, truth.tau2Ch * kWidthNs, 0};

    EXPECT_TRUE(inMicellarDialogWithResponse(w, [&](TDataFitMicellarDlg& dialog) {
        TDataFitMicellarDlg* d = &dialog;
        EXPECT_NEAR(d->Setup().responseBackground, 19.9, 1.5);
        const TFitL2Scan* fit = applyAddingToTheDecay(*d, w);
        ASSERT_NE(fit, nullptr);
        expectNearTruth(*fit, expected, 4);
        EXPECT_NEAR(fit->GetParamB(), 1.0, 0.2);
        const TMeasContainer& source = w->container();

        // With the background put to 0 in the advanced options the
        // response's background is convolved as if it were signal: the
        // least chi-square lies far above what the counts allow: the
        // operator is asked whether to keep it, with its reason, and No
        // (what the box proposes) keeps nothing.
        setResponseBackground(*d, 0);
        QTest::mouseClick(d->findChild<QPushButton*>("ButtonApply"), Qt::LeftButton);
        ASSERT_EQ(ui.messages().size(), 1u);
        const MessageBoxCall& m = ui.messages().back();
        EXPECT_EQ(m.caption, "Chi-Square Too High");
        EXPECT_EQ(m.icon, MsgIcon::Warning);
        EXPECT_EQ(m.defaultButton, MrNo);
        EXPECT_TRUE(m.text.startsWith("The fit converged, but its reduced chi-square ")) << m.text.toStdString();
        EXPECT_TRUE(m.text.contains(QRegularExpression("lies \\d+\\.\\d standard deviations above 1")))
            << m.text.toStdString();
        EXPECT_TRUE(m.text.contains("the model, the shift or the fit range is likely wrong")) << m.text.toStdString();
        EXPECT_GT(d->findChild<QLabel*>("lbChiSq")->text().toDouble(), 2.0);
        EXPECT_EQ(source.ScanCount(), 4);
        EXPECT_FALSE(d->findChild<QLabel*>("LbKeptFitNote")->isVisible());

        // The deviations shown are the fit's own. Apply again and Yes: the
        // fit is kept with them scaled by the square root of its reduced
        // chi-square, and the dialog and its report say so.
        const char* deviations[] = {"ebSDA", "ebSDB", "ebSDC", "ebSDTau1", "ebSDTau2", "ebSDShift"};
        std::vector<double> own;
        for (const char* name : deviations)
            own.push_back(d->findChild<QLineEdit*>(name)->text().toDouble());
        ui.clear();
        ui.answerMessage(MrYes);
        QTest::mouseClick(d->findChild<QPushButton*>("ButtonApply"), Qt::LeftButton);
        ASSERT_EQ(ui.messages().size(), 1u);
        EXPECT_EQ(ui.messages().back().caption, "Chi-Square Too High");
        ASSERT_GT(source.ScanCount(), 4);
        const double factor = std::sqrt(d->findChild<QLabel*>("lbChiSq")->text().toDouble());
        const auto* kept = dynamic_cast<const TFitL2Scan*>(&source.GetScan(4));
        ASSERT_NE(kept, nullptr);
        for (size_t k = 0; k < own.size(); ++k) {
            SCOPED_TRACE(deviations[k]);
            const double shown = d->findChild<QLineEdit*>(deviations[k])->text().toDouble();
            EXPECT_NEAR(shown, factor * own[k], 0.02 * factor * own[k]);
            EXPECT_NEAR(kept->GetParameter(int(k)).StdDev, shown, 1e-4 * shown);
        }
        QLabel* note = d->findChild<QLabel*>("LbKeptFitNote");
        EXPECT_TRUE(note->isVisible());
        EXPECT_TRUE(note->text().contains("the deviations are scaled by the square root of the reduced chi-square"))
            << note->text().toStdString();
        plotPrinter().setOutputFormat(QPrinter::PdfFormat);
        plotPrinter().setOutputFileName(processTempDir().path() + "/kept-level2.pdf");
        ui.answerPrinter(true);
        d->btnPrintClick();
        plotPrinter().setOutputFileName(QString());
        const QStringList lines = d->ReportLines();
        EXPECT_TRUE(lines.contains("Note: Fit kept above the chi-square its data allow; deviations scaled."))
            << lines.join('\n').toStdString();
    }));
}

TEST_F(Level2DialogTest, MeasuredDecayIsFittedToItsTruthThroughTheForm)
{
    // A decay binned as the card bins it, 1e5 counts at its peak over 2 of
    // background, and its response on a background of 20 counts in a window
    // of its own. The window's item opens the dialog; "Change..." takes the
    // response, "Advanced..." its background of 20, Apply fits.
    const MeasuredMicellar m = measuredMicellar(1e5, 7);
    TPlot2FLifetimeDlg* w = openDecayAndResponse(m.counts, m.response, MeasuredMicellar::kWidthNs);
    EXPECT_TRUE(inMicellarDialogWithResponse(w, [&](TDataFitMicellarDlg& dialog) {
        TDataFitMicellarDlg* d = &dialog;
        setResponseBackground(*d, MeasuredMicellar::kResponseBackground);
        setRange(*d, MeasuredMicellar::kLo, MeasuredMicellar::kHi);
        const TFitL2Scan* fit = applyAddingToTheDecay(*d, w);
        ASSERT_NE(fit, nullptr);
        expectNearTruth(*fit, m.truth, 3);
        // Weighted by the counts' expected variances, near 1.
        EXPECT_NEAR(fit->GetParamB(), 1.0, 0.2);
    }));
}

// A decay and its response whose time axes start 2 ns before 0, as a file
// may store them: the dialog proposes its range from channel 1, and Apply
// fits it there, to the truth.
TEST_F(Level2DialogTest, DecayStartingBeforeTimeZeroFitsOverTheProposedRange)
{
    const MeasuredMicellar m = measuredMicellar(1e5, 7);
    TPlot2FLifetimeDlg* w =
        openDecayAndResponse(m.counts, m.response, MeasuredMicellar::kWidthNs, nullptr, -2.0f);
    EXPECT_TRUE(inMicellarDialogWithResponse(w, [&](TDataFitMicellarDlg& dialog) {
        TDataFitMicellarDlg* d = &dialog;
        setResponseBackground(*d, MeasuredMicellar::kResponseBackground);
        EXPECT_EQ(edit(*d, "ebLoChannel")->text(), "1");
        const TFitL2Scan* fit = applyAddingToTheDecay(*d, w);
        ASSERT_NE(fit, nullptr);
        expectNearTruth(*fit, m.truth, 3);
        EXPECT_FLOAT_EQ(fit->GetXMin(), MeasuredMicellar::kWidthNs);
    }));
}

TEST_F(Level2DialogTest, ScaledDecayIsWeighedByItsVariancesAndFitsAsItsCounts)
{
    // Data > Scale... by 3.7 into a new window, then the micellar fit of
    // both: the scaled decay carries its variances, so it is weighed by
    // them and fits as its counts do, with no question: the same C and
    // lifetimes with the same deviations, the reduced chi-square the
    // original's.
    TPlot2FLifetimeDlg* w = openMicellar(false);
    auto* scaled = dynamic_cast<TPlot2FLifetimeDlg*>(scaleIntoNewWindow(*w, "3.7"));
    ASSERT_NE(scaled, nullptr);
    ASSERT_NE(scaled, w);
    auto fitOf = [&](TPlot2FLifetimeDlg& window) -> const TFitL2Scan* {
        TDataFitMicellarDlg d(window);
        d.show();
        d.SetResults(TFitLevel2Dlg::AddToExisting);
        setRange(d, 30, 900);
        QTest::mouseClick(d.findChild<QPushButton*>("ButtonApply"), Qt::LeftButton);
        const TMeasContainer& c = window.container();
        for (int i = 0; i < c.ScanCount(); ++i)
            if (auto* f = dynamic_cast<const TFitL2Scan*>(&c.GetScan(i)))
                return f;
        return nullptr;
    };
    const TFitL2Scan* original = fitOf(*w);
    ASSERT_TRUE(ui.messages().empty()) << lastMessage();
    ASSERT_NE(original, nullptr);
    const TFitL2Scan* fit = fitOf(*scaled);
    ASSERT_TRUE(ui.messages().empty()) << lastMessage();
    ASSERT_NE(fit, nullptr);
    EXPECT_NEAR(fit->GetParamB(), original->GetParamB(), 0.1);
    EXPECT_NEAR(fit->GetParamB(), 1.0, 0.15);
    for (int k : {int(P::C), int(P::Tau1), int(P::Tau2)}) {
        SCOPED_TRACE(k);
        const TFitParameter e = original->GetParameter(k);
        EXPECT_NEAR(fit->GetParameter(k).Value, e.Value, e.StdDev / 3);
        EXPECT_NEAR(fit->GetParameter(k).StdDev / e.StdDev, 1.0, 0.1);
    }
    EXPECT_NEAR(fit->GetParameter(P::A).Value, 3.7 * original->GetParameter(P::A).Value,
                3.7 * original->GetParameter(P::A).StdDev);
}

// A noise-free micellar decay, binned as the card bins it from the physics
// of a measurement (not from the fit's model), fitted through the form as
// the operator does: the window's item opens the dialog, "Change..." takes
// the response of its own window, "Advanced..." its background, the truth
// (or starts near it) is typed into the rows, Apply. Raw counts and a copy
// scaled by Data > Scale... (weighed by its variances), 1e3 to 1e6 counts
// at the peak. The model meets such data far closer than noise would, so
// the fit ends converged, with no box, at the truth: never "stuck in a
// local minimum" for want of a better step.
TEST_F(Level2DialogTest, NoiseFreeDecayStartedAtOrNearItsTruthConvergesToIt)
{
    const char* rows[] = {"ebA", "ebB", "ebC", "ebTau1", "ebTau2", "ebShift"};
    // Near: A and the lifetimes 10 % off, C 5 %, the shift a third of a
    // channel (a free shift is searched from the response whatever its
    // row holds; B is estimated from the decay).
    const double nearBy[] = {1.1, 1, 0.95, 1.1, 0.9, 1};
    // Besides half a deviation: the size B within 0.1 %, the shape (C and
    // the lifetimes) within 0.2 %, the shift within 0.005 channels; A, the
    // background, is as good as its deviation.
    const double relative[] = {0, 1e-3, 2e-3, 2e-3, 2e-3, 0};
    for (const double peak : {1e3, 1e4, 1e5, 1e6})
        for (const bool scaled : {false, true})
            for (const bool nearTruth : {false, true}) {
                SCOPED_TRACE(Format("peak %g, %s, started %s", peak, scaled ? "scaled by 3.7" : "counts",
                                    nearTruth ? "near the truth" : "at the truth"));
                closeAll();
                ui.clear();
                const MeasuredMicellar m = measuredMicellar(peak, 0);
                TPlot2FLifetimeDlg* w =
                    openDecayAndResponse(m.counts, m.response, MeasuredMicellar::kWidthNs, scaled ? "3.7" : nullptr);
                ASSERT_NE(w, nullptr);
                double truth[6];
                std::copy(std::begin(m.truth), std::end(m.truth), truth);
                if (scaled) {
                    truth[P::A] *= 3.7;
                    truth[P::B] *= 3.7;
                }
                EXPECT_TRUE(inMicellarDialogWithResponse(
                    w,
                    [&](TDataFitMicellarDlg& d) {
                        setResponseBackground(d, MeasuredMicellar::kResponseBackground);
                        setRange(d, MeasuredMicellar::kLo, MeasuredMicellar::kHi);
                        for (int k : {P::A, P::C, P::Tau1, P::Tau2, P::Shift}) {
                            const double start = !nearTruth      ? truth[k]
                                                 : k == P::Shift ? truth[k] - 0.3
                                                                 : truth[k] * nearBy[k];
                            edit(d, rows[k])->clear();
                            typeText(edit(d, rows[k]), QString::number(start, 'g', 8));
                        }
                        const TFitL2Scan* fit = applyAddingToTheDecay(d, w);
                        ASSERT_NE(fit, nullptr);
                        const double chi = d.findChild<QLabel*>("lbChiSq")->text().toDouble();
                        EXPECT_LT(chi, 0.1);
                        for (int k = 0; k < 6; ++k) {
                            SCOPED_TRACE(rows[k]);
                            const TFitParameter p = fit->GetParameter(k);
                            const double shown = edit(d, rows[k])->text().toDouble();
                            EXPECT_NEAR(shown, p.Value, 1e-4 * std::fabs(p.Value));
                            EXPECT_LT(std::fabs(p.Value - truth[k]), 0.5 * p.StdDev)
                                << p.Value << " +- " << p.StdDev << ", truth " << truth[k] << ", chi " << chi;
                            if (k == P::Shift)
                                EXPECT_NEAR(p.Value, truth[k], 0.005);
                            else if (k != P::A)
                                EXPECT_NEAR(p.Value, truth[k], relative[k] * truth[k]);
                        }
                    },
                    scaled ? 3 : 2));
            }
}

// A fit range put past the decay's end, over channels that hold no counts,
// with a response and without: one box, with the reason, and nothing joins
// the container; the range moved onto the decay, the next Apply fits.
TEST_F(Level2DialogTest, FitRangeWithoutCountsIsOneBoxWithTheReason)
{
    for (const bool withResponse : {true, false}) {
        SCOPED_TRACE(withResponse ? "with a response" : "without a response");
        closeAll();
        ui.clear();
        MeasuredMicellar m = measuredMicellar(1e4, 5);
        std::fill(m.counts.begin() + 300, m.counts.end(), 0.0f);
        TPlot2FLifetimeDlg* w = openDecayAndResponse(m.counts, m.response, MeasuredMicellar::kWidthNs);
        EXPECT_TRUE(inMicellarDialogWithResponse(w, [&](TDataFitMicellarDlg& d) {
            if (withResponse) {
                setResponseBackground(d, MeasuredMicellar::kResponseBackground);
            } else {
                dropResponse(d);
                ASSERT_EQ(d.findChild<QLabel*>("lbResponse")->text(), "None");
            }
            const int sources = w->container().ScanCount();
            d.SetResults(TFitLevel2Dlg::AddToExisting);
            setRange(d, 300, 399);
            ui.answerMessage(MrOk);
            QTest::mouseClick(d.findChild<QPushButton*>("ButtonApply"), Qt::LeftButton);
            ASSERT_EQ(ui.messages().size(), 1u) << lastMessage();
            EXPECT_EQ(lastMessage(), "Information: A matrix singularity occured during fitting\r\n\r\nThe fit range "
                                     "(channels 300 to 399) holds no counts: there is no decay to fit.");
            EXPECT_EQ(w->container().ScanCount(), sources);

            ui.clear();
            setRange(d, MeasuredMicellar::kLo + (withResponse ? 0 : 40), 290);
            QTest::mouseClick(d.findChild<QPushButton*>("ButtonApply"), Qt::LeftButton);
            EXPECT_TRUE(ui.messages().empty()) << lastMessage();
            EXPECT_EQ(w->container().ScanCount(), sources + 2);
        }));
    }
}

TEST_F(Level2DialogTest, PrintButtonPrintsTheFitAsShown)
{
    // The dialog as the window's item opens it, a fit without a response,
    // then "Print": one page with the decay, the fit range and every row
    // as the form shows it (the shift held, as it is without a response).
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    TPlot2FLifetimeDlg* w = openMicellar(false);
    AnalysisDialogs dialogs;
    installAnalysisDialogFactory(&dialogs);
    const QString pdf = processTempDir().path() + "/level2-report.pdf";
    QFile::remove(pdf);
    QStringList expected;
    bool driven = false;
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<TDataFitMicellarDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        const auto close = qScopeGuard([d] { d->reject(); });
        setRange(*d, 30, 900);
        QTest::mouseClick(d->findChild<QPushButton*>("ButtonApply"), Qt::LeftButton);
        ASSERT_TRUE(ui.messages().empty()) << lastMessage();
        for (const char* row : {"A", "B", "C", "Tau1", "Tau2"}) {
            const QString name = QString::fromLatin1(row);
            expected << name + " : " + edit(*d, ("eb" + name).toLatin1())->text() + "   " +
                            edit(*d, ("ebSD" + name).toLatin1())->text();
        }
        expected << "Shift (ch) : 0   Fixed" << "Decay Scan : decay" << "Instrument Response : None"
                 << "Fit Range (ch) : 30 to 900" << "Fit Results"
                 << QStringLiteral("\u03C7\u00B2 : ") + d->findChild<QLabel*>("lbChiSq")->text();
        plotPrinter().setOutputFormat(QPrinter::PdfFormat);
        plotPrinter().setOutputFileName(pdf);
        ui.answerPrinter(true);
        QTest::mouseClick(d->findChild<QPushButton*>("btnPrint"), Qt::LeftButton);
        plotPrinter().setOutputFileName(QString());
        driven = true;
    });
    w->item("MicellarItem")->trigger();
    ASSERT_TRUE(driven);
    EXPECT_EQ(ui.printerDialogs(), 1);

    const QString printed = pdfText(pdf);
    for (const QString& row : expected)
        EXPECT_TRUE(containsLine(printed, row)) << row.toStdString() << "\n" << printed.toStdString();
}

TEST(Level2GeneralText, FiveSignificantDigits)
{
    const struct {
        double x;
        const char* text;
    } cases[] = {
        {0, "0"},           {1.5, "1.5"},         {-2.5, "-2.5"},         {1.0 / 3, "0.33333"},
        {12345.4, "12345"}, {123456, "1.2346E5"}, {99999.6, "1E5"},       {0.000012345, "0.000012345"},
        {1.2345e-6, "1.2345E-6"}, {-4.5e-9, "-4.5E-9"}, {11, "11"},       {0.1, "0.1"},
    };
    for (const auto& k : cases)
        EXPECT_EQ(TFitLevel2Dlg::GeneralText(k.x), k.text) << k.x;
}

TEST_F(Level2DialogTest, LifetimeWindowItemOpensTheMicellarDialog)
{
    TPlot2FLifetimeDlg* w = openMicellar(false);
    AnalysisDialogs dialogs;
    const std::unique_ptr<QDialog> made = dialogs.CreateAnalysisDialog(AnalysisDialog::MicellarFit, *w, nullptr);
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->metaObject()->className(), "TDataFitMicellarDlg");

    installAnalysisDialogFactory(&dialogs);
    EXPECT_EQ(withModal([&] { w->item("MicellarItem")->trigger(); }), "TDataFitMicellarDlg");
}

} // namespace
