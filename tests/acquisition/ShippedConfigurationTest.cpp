// The shipped configuration as a new operator meets it: the program started
// on data/Vexa.reg and nothing else, each automated set-up opened as its
// menu command opens it, and what it would then measure counted: the
// temperature scan reaches the cryostat where the sample sits, and every
// run is a matter of minutes on the emulated instrument.

#include "SteadyStateSupport.h"
#include "acquisition/TKineticSetUpDialog.h"
#include "acquisition/TLTAnisoSetupScanDlg.h"
#include "acquisition/TLTTRESSetupDlg.h"
#include "acquisition/TLTTempSetupDlg.h"
#include "acquisition/TSetupCorrScanDlg.h"
#include "acquisition/TSetupEmMapDlg.h"
#include "acquisition/TSetupEmScanDlg.h"
#include "acquisition/TSetupSynMapDlg.h"
#include "acquisition/TSetupTempMapDlg.h"
#include "acquisition/TSetupTempScanDlg.h"
#include "instrument/InstrumentSettings.h"
#include "widgets/TFloSpEdit.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <cmath>

namespace vexa::test {
namespace {

// Points of a range as the set-ups step it: start, start + step, ... up to
// the stop.
int pointCount(double start, double stop, double step)
{
    return step > 0 && stop >= start ? int(std::floor((stop - start) / step + 1e-6)) + 1 : 0;
}

class ShippedConfiguration : public SteadyStateProgram {
protected:
    ShippedConfiguration() : SteadyStateProgram(false, false) { ui.setAutoAnswerMessages(true); }

    // The samples an automated set-up measures, as its check boxes show them.
    static std::vector<int> measuredSamples(const QDialog& dlg)
    {
        std::vector<int> samples;
        for (int s = 0; s < 3; ++s) {
            auto* box = dlg.findChild<QCheckBox*>(QString("Measure%1Check").arg(s + 1));
            EXPECT_NE(box, nullptr);
            if (box && box->isChecked())
                samples.push_back(s);
        }
        return samples;
    }

    static double value(const QDialog& dlg, const char* name)
    {
        auto* edit = dlg.findChild<TFloSpEdit*>(name);
        EXPECT_NE(edit, nullptr) << name;
        return edit ? edit->GetValue() : 0;
    }
};

// Each decay of the shipped parameter sets stops after 10 s: a run of this
// many decays takes five minutes.
constexpr int MaxDecays = 30;

TEST_F(ShippedConfiguration, TheTemperatureScanSteersTheCryostatTheSampleSitsIn)
{
    const instrument::InstrumentSettings world = instrument::World::instance().settings();
    ASSERT_EQ(world.integer(instrument::Setting::SampleInBath), 0u); // in the cryostat
    QString title;
    int points = 0;
    bool inRange = false;
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dlg = main->findChild<TSetupTempScanDlg*>();
        if (!dlg || !dlg->isVisible() || !title.isEmpty())
            return;
        title = dlg->windowTitle();
        const double start = dlg->StartVal->text().toDouble(), stop = dlg->StopVal->text().toDouble();
        points = pointCount(start, stop, dlg->StepVal->text().toDouble());
        inRange = start >= devices().Cryostat->RangeLo && stop <= devices().Cryostat->RangeHi;
        dlg->CancelBtn->click();
    });
    poll.start();
    main->Item("TempScanItem")->trigger();
    QCoreApplication::processEvents(); // the command starts once the menu has returned
    EXPECT_EQ(title, "Temperature Scan Setup (Cryostat)");
    EXPECT_TRUE(inRange);
    EXPECT_GE(points, 2);
    EXPECT_LE(points, 25);
    EXPECT_TRUE(ui.messages().empty()) << ui.messages().front().text.toStdString();
}

TEST_F(ShippedConfiguration, TresMeasuresAFewDecaysThroughTheBandsOfTheMeasuredSamples)
{
    for (const bool excitation : {false, true}) {
        SCOPED_TRACE(excitation ? "excitation" : "emission");
        std::unique_ptr<TLTTRESSetupDlg> dlg;
        if (excitation)
            dlg = std::make_unique<TLTTRESExScanSetupDlg>();
        else
            dlg = std::make_unique<TLTTRESEmScanSetupDlg>();
        dlg->show();
        const std::vector<int> samples = measuredSamples(*dlg);
        ASSERT_FALSE(samples.empty());
        int decays = 0;
        for (int s = 0; s < 3; ++s) {
            SCOPED_TRACE(s + 1);
            // Every position offers a short grid, ticked or not; the grid's
            // wavelengths lie inside the monochromators' ranges.
            const TLTTRESSetupDlg::Grid& g = TLTTRESSetupDlg::Grids()[size_t(s)];
            const int n = pointCount(g[0], g[1], g[2]);
            EXPECT_GE(n, 3);
            EXPECT_LE(n, 10);
            EXPECT_GE(g[0], 250);
            EXPECT_LE(g[1], 800);
            // The fixed arm stands at the position's own wavelength.
            EXPECT_EQ(g[6], excitation ? 450 : 350);
            if (std::find(samples.begin(), samples.end(), s) != samples.end())
                decays += n;
        }
        EXPECT_LE(decays, MaxDecays);
        dlg->close();
    }
}

TEST_F(ShippedConfiguration, LifetimeAgainstTemperatureStepsAFewKelvinsInsideTheCryostat)
{
    TLTTempSetupDlg dlg;
    dlg.show();
    const double lo = value(dlg, "ETemplo"), hi = value(dlg, "ETempHi"), step = value(dlg, "ETempStep");
    EXPECT_GE(lo, devices().Cryostat->RangeLo);
    EXPECT_LE(hi, devices().Cryostat->RangeHi);
    const int temperatures = TLTTempSetupDlg::LastPointIndex(float(lo), float(hi), float(step)) + 1;
    EXPECT_GE(temperatures, 2);
    EXPECT_LE(int(measuredSamples(dlg).size()) * temperatures, MaxDecays);
    EXPECT_FALSE(measuredSamples(dlg).empty());
    dlg.close();
}

TEST_F(ShippedConfiguration, TheTemperatureMapMeasuresAFewRowsOfTheEmissionScan)
{
    TSetupEmScanDlg em(main);
    em.FormShow();
    const int points = pointCount(em.StartVal->text().toDouble(), em.StopVal->text().toDouble(),
                                  em.StepVal->text().toDouble());
    TSetupTempMapDlg dlg({true, true, true}, devices().Cryostat.get(), main);
    dlg.FormShow();
    const TempMapSettings& s = dlg.Settings();
    const int rows = pointCount(s.startK, s.stopK, s.stepK);
    EXPECT_GE(rows, 2);
    // Each row's points at the emission scan's dwell of 0.1 s: minutes.
    EXPECT_LE(rows * points * 0.1, 300.0);
    EXPECT_GE(s.startK, devices().Cryostat->RangeLo);
    EXPECT_LE(s.stopK, devices().Cryostat->RangeHi);
}

TEST_F(ShippedConfiguration, CorrectionScansCountSteadyLightOverARange)
{
    for (int arm : {1, 2}) {
        SCOPED_TRACE(arm);
        TSetupCorrEmScanDlg dlg(main);
        dlg.SetArm(arm, arm == 1 ? "Emission1" : "Emission2");
        dlg.FormShow();
        // The second detector: the TCSPC photomultiplier sees no steady lamp.
        EXPECT_TRUE(dlg.DetectorB->isChecked());
        EXPECT_GE(pointCount(dlg.StartVal->text().toDouble(), dlg.StopVal->text().toDouble(),
                             dlg.StepVal->text().toDouble()),
                  20);
    }
    TSetupCorrExScanDlg ex(main);
    ex.SetArm(0, "Excitation (Ref.)");
    ex.FormShow();
    EXPECT_GE(pointCount(ex.StartVal->text().toDouble(), ex.StopVal->text().toDouble(),
                         ex.StepVal->text().toDouble()),
              20);
}

TEST_F(ShippedConfiguration, TheKineticScanMeasuresASample)
{
    TKineticSetUpDialog dlg(main);
    dlg.show();
    EXPECT_FALSE(measuredSamples(dlg).empty());
    dlg.close();
}

// The kinetic scan of each position shows the shutter's step: it opens and
// closes inside the run, with a stretch of points closed before, open, and
// closed again after.
TEST_F(ShippedConfiguration, TheKineticScanShowsTheShutterOpenAndClose)
{
    TKineticSetUpDialog dlg(main);
    dlg.show();
    for (int s = 0; s < 3; ++s) {
        SCOPED_TRACE(s + 1);
        const TKineticScanParameters& p = dlg.Params(s);
        EXPECT_TRUE(p.UseShutter);
        const double res = p.TimeRes();
        ASSERT_GT(res, 0);
        EXPECT_GE(p.OpenAfter() / res, 10.0);
        EXPECT_GE(p.OpenFor() / res, 10.0);
        EXPECT_GE((p.ScanTime() - p.OpenAfter() - p.OpenFor()) / res, 10.0);
        EXPECT_LE(p.ScanTime(), 60.0f);
    }
    dlg.close();
}

// Each automated lifetime set-up, opened through its menu command on the
// shipped configuration, ticks the samples it is shipped to measure: the
// values each dialog reads from its own key.
TEST_F(ShippedConfiguration, EachLifetimeSetUpTicksItsShippedSamples)
{
    struct Case {
        const char* item;
        std::vector<int> samples;
    };
    // Sample 2 with its rotational depolarisation; the others measure
    // sample 1.
    const Case cases[] = {
        {"LTMultipleItem", {0}}, {"LTAnisoItem", {1}}, {"LTExScanItem", {0}},
        {"LTEmScanItem", {0}},   {"LTTempItem", {0}},     {"KineticScanItem", {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        std::vector<int> ticked;
        bool seen = false;
        QTimer poll;
        poll.setInterval(0);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dlg || !dlg->findChild<QCheckBox*>("Measure1Check") || seen)
                return;
            seen = true;
            ticked = measuredSamples(*dlg);
            dlg->findChild<QPushButton*>("CancelBtn")->click();
        });
        poll.start();
        main->Item(c.item)->trigger();
        QCoreApplication::processEvents(); // the command starts once the menu has returned
        poll.stop();
        EXPECT_TRUE(seen);
        EXPECT_EQ(ticked, c.samples);
    }
    EXPECT_TRUE(ui.messages().empty()) << ui.messages().front().text.toStdString();
}

// The lifetime anisotropy measures G from its decays at every position: a G
// fixed at 1.00 gives a wrong r0 on an instrument whose G is not 1.
TEST_F(ShippedConfiguration, LifetimeAnisotropyMeasuresG)
{
    TLTAnisoSetupScanDlg dlg(main);
    dlg.show();
    for (int s = 0; s < 3; ++s) {
        SCOPED_TRACE(s + 1);
        const vexa::AnisoSettings& a = TLTAnisoSetupScanDlg::Settings()[static_cast<size_t>(s)];
        EXPECT_TRUE(a.measureG);
        EXPECT_EQ(a.gMethod, 0); // by integrating the decays
    }
    auto* fromDecays = dlg.findChild<QRadioButton*>("GfromTCSPC");
    ASSERT_NE(fromDecays, nullptr);
    EXPECT_TRUE(fromDecays->isChecked());
    dlg.reject();
}

// The emission and synchronous maps are a matter of minutes: the points of
// each position's map at its dwell add up to a minute at most (the moves
// of the monochromators between points come on top), over a few rows.
TEST_F(ShippedConfiguration, TheMapsMeasureInMinutes)
{
    TSetupEmMapDlg em(main);
    em.FormShow();
    TSetupSynMapDlg syn(main);
    syn.FormShow();
    auto expectMinutes = [](const char* map, bool loaded, int rows, int points, float dwellS) {
        SCOPED_TRACE(map);
        ASSERT_TRUE(loaded);
        EXPECT_GE(rows, 3);
        EXPECT_LE(rows * points * double(dwellS), 60.0);
    };
    for (int s = 0; s < 3; ++s) {
        SCOPED_TRACE(s + 1);
        const EmMapSample& e = em.Sample(s);
        expectMinutes("emission map", e.loaded, pointCount(e.exStart, e.exStop, e.exStep),
                      pointCount(e.start, e.stop, e.step), e.dwell);
        const SynMapSample& y = syn.Sample(s);
        expectMinutes("synchronous map", y.loaded, pointCount(y.offsetStart, y.offsetStop, y.offsetStep),
                      pointCount(y.start, y.stop, y.step), y.dwell);
    }
}

} // namespace
} // namespace vexa::test
