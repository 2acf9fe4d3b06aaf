// The shipped configuration as a new operator meets it: the program started
// on data/Vexa.reg and nothing else, each automated set-up opened as its
// menu command opens it, and what it would then measure counted: the
// temperature scan reaches the cryostat where the sample sits, and every
// run is a matter of minutes on the emulated instrument.

#include "FastAcquisition.h"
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
#include "core/TAnisoContainer.h"
#include "core/TSpectralScan.h"
#include "core/TTimeScan.h"
#include "instrument/InstrumentSettings.h"
#include "platform/TRegIniQAZ.h"
#include "plots/TPlot2DDlg.h"
#include "widgets/TFloSpEdit.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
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
            const TRegIniQAZ position("\\Software\\Qorv\\Vexa\\6.10\\SigRate\\Sample" + std::to_string(s + 1));
            EXPECT_EQ(g[6], position.ReadFloat(excitation ? "Emission1" : "Excitation", "Wavelength", 0));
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
        // The source in front of the arm is named: no light-path question.
        EXPECT_EQ(dlg.LampEdit->text(), "Standard 3000K");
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

// The shipped emission-2 correction scan as an operator starts it (its
// menu command, Start as the set-up opens) with the standard lamp put in
// front of the arm while the program runs (tools/emulator instrument set
// StandardLamp=1), no decay measured since: no question, and the lamp's
// spectrum, far above the dark counts and rising to the red as a 3000 K lamp
// does, not dark counts and not the sample's emission.
TEST_F(ShippedConfiguration, TheEmission2CorrectionScanMeasuresTheStandardLamp)
{
    Registry::instance().writeDWord(Hive::LocalMachine, instrument::InstrumentKey, "StandardLamp", 1);
    int shows = 0;
    QTimer hand;
    hand.setInterval(0);
    const QWidget* pressed = nullptr;
    QObject::connect(&hand, &QTimer::timeout, [&] {
        auto* dlg = qobject_cast<TSetupCorrEmScanDlg*>(QApplication::activeModalWidget());
        if (!dlg || dlg == pressed)
            return;
        pressed = dlg;
        dlg->findChild<QPushButton*>(++shows == 1 ? "StartBtn" : "CancelBtn")->click();
    });
    hand.start();
    main->Item("Em2CorrScanItem")->trigger();
    QCoreApplication::processEvents(); // the command starts once the menu has returned
    hand.stop();
    EXPECT_EQ(shows, 1);
    for (const auto& m : ui.messages())
        ADD_FAILURE() << m.caption.toStdString() << ": " << m.text.toStdString();
    TPlot2dSpectralDlg* plot = activeSpectralWindow();
    ASSERT_NE(plot, nullptr);
    const auto& scan = dynamic_cast<const TSpectralScan&>(plot->container().GetScan(0));
    EXPECT_EQ(scan.GetLampSource(), "Standard 3000K");
    const std::vector<double> got = values(scan);
    ASSERT_GE(got.size(), 20u);
    const instrument::InstrumentSettings world = instrument::World::instance().settings();
    const double dark = world.get(instrument::Setting::DarkRate) * double(scan.GetDwell());
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_GT(got[i], 10 * dark) << i;
    EXPECT_GT(got.back(), 2 * got.front());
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
        int shown = -1; // the sample whose settings the dialog shows
        bool seen = false;
        QTimer poll;
        poll.setInterval(0);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dlg || !dlg->findChild<QCheckBox*>("Measure1Check") || seen)
                return;
            seen = true;
            ticked = measuredSamples(*dlg);
            for (int s = 0; s < 3; ++s)
                if (auto* b = dlg->findChild<QRadioButton*>(QStringLiteral("AutoSample%1").arg(s + 1)); b && b->isChecked())
                    shown = s;
            // Sample 2 measures both arms at once: its sequences are offered.
            if (auto* vh = dlg->findChild<QRadioButton*>("EmVHBtn")) {
                EXPECT_TRUE(vh->isEnabled() && vh->isChecked());
            }
            dlg->findChild<QPushButton*>("CancelBtn")->click();
        });
        poll.start();
        main->Item(c.item)->trigger();
        QCoreApplication::processEvents(); // the command starts once the menu has returned
        poll.stop();
        EXPECT_TRUE(seen);
        EXPECT_EQ(ticked, c.samples);
        // The dialog opens on a sample it measures.
        EXPECT_EQ(shown, c.samples.front());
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

// The shipped lifetime anisotropy's run, a suite of its own for its time.
class ShippedLifetimeAnisotropy : public ShippedConfiguration {};

// The decays of a container, by the polarisations in their names.
const TTimeScan* decay(const TAnisoTimeContainer& c, const char* polarisations)
{
    const TTimeScan* d = c.FindDecay(polarisations);
    EXPECT_NE(d, nullptr) << polarisations;
    return d;
}

// The lifetime anisotropy as an operator starts it on the shipped
// configuration: its menu command, Start in its dialog as it opens. The
// decays it leaves give the emulated sample's r0 and rotational correlation
// time, fitted by scipy with a model of its own (the G the program defines,
// HH over HV, taken from the decays), within a few percent, and the run
// takes minutes. Where no python3 with scipy is found the fit is skipped.
TEST_F(ShippedLifetimeAnisotropy, GivesTheSamplesR0AndRotationTime)
{
    // The start-up switches the flash lamp off; the operator switches it on.
    ASSERT_EQ(devices().nsLamp->SwitchOn(), 0);
    FastAcquisition fast(clock);
    int shows = 0;
    QTimer hand;
    hand.setInterval(0);
    const QWidget* pressed = nullptr;
    QObject::connect(&hand, &QTimer::timeout, [&] {
        auto* dlg = qobject_cast<TLTAnisoSetupScanDlg*>(QApplication::activeModalWidget());
        if (!dlg || dlg == pressed)
            return;
        pressed = dlg;
        // Start the first time; Cancel when a failed run brings it back.
        dlg->findChild<QPushButton*>(++shows == 1 ? "StartBtn" : "CancelBtn")->click();
    });
    hand.start();
    main->Item("LTAnisoItem")->trigger();
    QCoreApplication::processEvents(); // the command starts once the menu has returned
    hand.stop();
    EXPECT_EQ(shows, 1);
    for (const auto& m : ui.messages())
        ADD_FAILURE() << m.caption.toStdString() << ": " << m.text.toStdString();

    const TAnisoTimeContainer* decays = nullptr;
    bool anisotropyShown = false;
    for (TPlot2DDlg* w : TPlot2DDlg::openWindows()) {
        if (w->container().GetDescription() == "AnisoTimeScan 2 - Measurement 1")
            decays = dynamic_cast<const TAnisoTimeContainer*>(&w->container());
        anisotropyShown = anisotropyShown || w->container().GetDescription() == "Anisotropy Measurement S2M1";
    }
    ASSERT_NE(decays, nullptr);
    EXPECT_TRUE(anisotropyShown);
    const TTimeScan* vv = decay(*decays, "VV");
    const TTimeScan* vh = decay(*decays, "VH");
    const TTimeScan* hh = decay(*decays, "HH");
    const TTimeScan* hv = decay(*decays, "HV");
    ASSERT_TRUE(vv && vh && hh && hv);
    const size_t channels = vv->Data().size();
    ASSERT_GT(channels, 100u);
    for (const TTimeScan* d : {vh, hh, hv})
        ASSERT_EQ(d->Data().size(), channels);
    // Each emission arm measures one decay of a pair at a time (VV with VH,
    // then HV with HH): the run measures for minutes, not a quarter of an
    // hour.
    EXPECT_LE(vv->GetAcqTime() + hv->GetAcqTime(), 240.0f);
    // The vertical decay peaks at over a thousand counts, not at the few
    // dozen that leave r(t) noise.
    EXPECT_GT(*std::max_element(vv->Data().begin(), vv->Data().end()), 1000.0f);

#ifndef VEXA_SCIPY_PYTHON
    GTEST_SKIP() << "no python3 with scipy for the reference fit";
#else
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("decays.txt");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Text));
        QByteArray text = QByteArray::number(vv->GetStep(), 'g', 9) + "\n";
        for (size_t i = 0; i < channels; ++i)
            text += QByteArray::number(vv->Data()[i], 'f', 0) + ' ' + QByteArray::number(vh->Data()[i], 'f', 0)
                    + ' ' + QByteArray::number(hh->Data()[i], 'f', 0) + ' '
                    + QByteArray::number(hv->Data()[i], 'f', 0) + '\n';
        f.write(text);
    }
    QProcess fit;
    fit.start(QStringLiteral(VEXA_SCIPY_PYTHON),
              {QString::fromStdString(fixturePath("../acquisition/anisotropy_fit.py")), path});
    ASSERT_TRUE(fit.waitForFinished(60000));
    ASSERT_EQ(fit.exitCode(), 0) << fit.readAllStandardError().toStdString();
    const QStringList got = QString::fromLatin1(fit.readAllStandardOutput()).simplified().split(' ');
    ASSERT_EQ(got.size(), 6);
    const double r0 = got[0].toDouble(), theta = got[1].toDouble(), g = got[3].toDouble();
    const double r0Error = got[4].toDouble(), thetaError = got[5].toDouble();
    // The program's G is the same HH over HV.
    EXPECT_NEAR(decays->GetGFactor(), g, 1e-4 * g);
    const instrument::InstrumentSettings world = instrument::World::instance().settings();
    const double trueR0 = world.get(instrument::Setting::S2Anisotropy);
    const double trueTheta = world.get(instrument::Setting::S2RotationNs);
    // The decays pin r0 and theta down to a few percent: about 100000
    // counts in the vertical decay give standard errors of about 2 % and
    // 3.5 %; the former set-up's decays, a few dozen counts at their peak,
    // gave 14 % and 20 %.
    EXPECT_LT(r0Error, 0.03 * trueR0);
    EXPECT_LT(thetaError, 0.05 * trueTheta);
    // Both lie within about two and a half standard errors of the
    // sample's own values (over other seeds of the emulated instrument),
    // theta after its bias of up to -3 % from the pile-up at 2.7 photons per
    // hundred flashes.
    EXPECT_NEAR(r0, trueR0, 0.06 * trueR0);
    EXPECT_NEAR(theta, trueTheta, 0.1 * trueTheta);
#endif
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
