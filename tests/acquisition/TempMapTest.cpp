// The temperature map on the shipped instrument's emulated cryostat (its
// range from 77 K, heating or cooling at 2 K/s; the sample in the water
// bath, so that its spectrum does not follow the cryostat), with the
// manual clock advanced by each 200 ms tick the temperature waits pump:
// the checks, the base scan's own set-up, the rows and their
// temperatures, and a stop in the first row's wait.

#include "SteadyStateSupport.h"
#include "TemperatureSupport.h"
#include "acquisition/TSetupEmScanDlg.h"
#include "acquisition/TSetupTempMapDlg.h"
#include "core/TMapContainer.h"
#include "hardware/DeviceTexts.h"
#include "instrument/InstrumentSettings.h"
#include "platform/TRegIniQAZ.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>

namespace vexa::test {
namespace {

class TempMapTest : public SteadyStateProgram {
protected:

    static TCryostat* cryostat() { return devices().Cryostat.get(); }

    // The emission scan set up as the base scan: the operator picks
    // "Emission Scan", whose set-up opens at once while its settings were
    // never loaded (opensAtOnce: the test made sure of that), else from its
    // set-up button; a short scan on arm 1's steady-state photomultiplier.
    void chooseEmissionBase(TSetupTempMapDlg& dlg, bool opensAtOnce = false,
                            const std::function<void(TSetupEmScanDlg&)>& more = {})
    {
        bool opened = false;
        QTimer poll;
        poll.setInterval(0);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* base = dlg.findChild<TSetupEmScanDlg*>();
            if (!base || !base->isVisible() || opened)
                return;
            opened = true;
            EXPECT_EQ(base->windowTitle(), "Temperature Map - Emission Scan Setup");
            EXPECT_EQ(base->StartBtn->text(), "OK");
            type(base->Wave[0], "350");
            type(base->StartVal, "500");
            type(base->StopVal, "540");
            type(base->StepVal, "20");
            base->Detector[1][1]->click();
            if (more)
                more(*base);
            base->StartBtn->click();
        });
        poll.start();
        dlg.EmScanBtn->click();
        if (opensAtOnce) {
            EXPECT_TRUE(opened);
        }
        EXPECT_EQ(dlg.ScanSetupBtn->text(), "Emission Scan Setup...");
        if (!opened)
            dlg.ScanSetupBtn->click();
        EXPECT_TRUE(opened);
    }

    void typeRange(TSetupTempMapDlg& dlg, const char* from, const char* to, const char* step)
    {
        type(dlg.StartVal, from);
        type(dlg.StopVal, to);
        type(dlg.StepVal, step);
    }

    // The map as the operator sets it up: the emission base scan (`more`
    // on its set-up), the temperature range typed, Start pressed.
    void setUpAndStart(TSetupTempMapDlg& dlg, const char* from, const char* to, const char* step,
                       const std::function<void(TSetupEmScanDlg&)>& more = {})
    {
        dlg.FormShow();
        chooseEmissionBase(dlg, false, more);
        typeRange(dlg, from, to, step);
        dlg.StartBtnClick();
    }

    TickingDisplay display{clock};
};

TEST_F(TempMapTest, StartsFromTheCryostatsRangeAndRefusesWithoutABaseScan)
{
    ASSERT_NE(cryostat(), nullptr);
    // No stored range, not even the shipped one.
    for (const char* name : {"ScanStart", "ScanStop", "ScanStep"})
        Registry::instance().deleteValue(Hive::CurrentUser, "\\Software\\Qorv\\Vexa\\6.10\\Spectral\\TempMapSetup", name);
    TSetupTempMapDlg dlg({true, false, false}, cryostat(), main);
    dlg.FormShow();
    EXPECT_EQ(dlg.windowTitle(), "Temperature Map Setup");
    EXPECT_EQ(dlg.StartVal->text().toStdString(), format("%.1f", double(cryostat()->RangeLo)));
    EXPECT_EQ(dlg.StopVal->text().toStdString(), format("%.1f", double(cryostat()->RangeHi)));
    EXPECT_EQ(dlg.StepVal->text(), "1.0");
    EXPECT_EQ(dlg.AccuracyVal->text(), "0.1");
    EXPECT_EQ(dlg.StabiliseVal->text(), "1");
    EXPECT_TRUE(dlg.CheckBoxAutoPID->isChecked());
    EXPECT_TRUE(dlg.EmScanBtn->isEnabled());
    EXPECT_FALSE(dlg.ExScanBtn->isEnabled());
    EXPECT_FALSE(dlg.ScanSetupBtn->isEnabled());
    ui.setAutoAnswerMessages(true);
    EXPECT_FALSE(dlg.ApplyBtnClick());
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text, "Base scan (Em/Ex/Syn) must be setup before map can be measured");
    EXPECT_EQ(ui.messages()[0].caption, "Error: no base scan");
}

// The program's life-long records start afresh with each test case, so
// that a case passes whichever ran before it in the same process: the
// first case sets up the emission scan, the second needs it never loaded.
class ProgramRecordsPerCase : public TempMapTest {};

TEST_F(ProgramRecordsPerCase, AnEmissionSetUpLoadsItsRecords)
{
    TSetupEmScanDlg em(main);
    em.FormShow();
    EXPECT_TRUE(TSetupEmScanDlg::Sample(0).loaded);
}

TEST_F(ProgramRecordsPerCase, TheNextCaseFindsThemNeverLoaded)
{
    EXPECT_FALSE(TSetupEmScanDlg::Sample(0).loaded);
    TSetupTempMapDlg dlg({true, false, false}, cryostat(), main);
    dlg.FormShow();
    EXPECT_FALSE(dlg.ScanSetupBtn->isEnabled());
}

TEST_F(TempMapTest, ChecksTheTemperaturesTheBandAndThePeriod)
{
    struct Case {
        const char* from;
        const char* to;
        const char* step;
        const char* band;
        const char* period;
        const char* message;
    };
    const Case cases[] = {
        {"77", "300", "10", "0.1", "1", ""},
        {"77", "300", "10", "0.1", "0", ""},
        {"150", "150", "10", "0.1", "1", "Scan start temperature must less than stop temperature."},
        {"77", "300", "300", "0.1", "1", "Step temperature out of range 0.1 K  to 223.0 K "},
        {"77", "300", "10", "20", "1", "Accuracy band out of range 0.1 K  to 10.0 K "},
        {"77", "300", "10", "0.1", "101", "Stabilisation Period must be in the range 0 to 100 s"},
    };
    ui.setAutoAnswerMessages(true);
    // As at program start: the emission scan's set-up never shown.
    TSetupEmScanDlg::Sample(0).loaded = false;
    TSetupTempMapDlg dlg({true, true, true}, cryostat(), main);
    dlg.FormShow();
    chooseEmissionBase(dlg, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " " + c.to + " " + c.step + " " + c.band + " " + c.period);
        ui.clear();
        typeRange(dlg, c.from, c.to, c.step);
        type(dlg.AccuracyVal, c.band);
        type(dlg.StabiliseVal, c.period);
        EXPECT_EQ(dlg.ApplyBtnClick(), *c.message == 0);
        EXPECT_EQ(ui.messages().empty() ? std::string() : ui.messages()[0].text.toStdString(), c.message);
    }
    // The last passing Apply saved its values.
    TRegIniQAZ key("\\Software\\Qorv\\Vexa\\6.10\\Spectral\\TempMapSetup");
    EXPECT_EQ(key.ReadInteger("", "StabilisationPeriod", -1), 0);
    EXPECT_EQ(key.ReadInteger("", "ScanType", -1), 1);
    // Shown again, the base scan's settings exist: its button is chosen.
    TSetupTempMapDlg again({true, true, true}, cryostat(), main);
    again.FormShow();
    EXPECT_TRUE(again.EmScanBtn->isChecked());
    EXPECT_EQ(again.StabiliseVal->text(), "0");
}

TEST_F(TempMapTest, MapsOneRowPerTemperatureAndEndsItsAxisAtTheLastRow)
{
    TSetupTempMapDlg dlg({true, true, true}, cryostat(), main);
    dlg.FormShow();
    chooseEmissionBase(dlg);
    typeRange(dlg, "77", "300", "10");
    type(dlg.AccuracyVal, "0.5");
    type(dlg.StabiliseVal, "1");
    dlg.StartBtnClick();
    ASSERT_EQ(dlg.result(), 1) << (ui.messages().empty() ? "" : ui.messages()[0].text.toStdString());
    const int n = TSetupTempMapDlg::Counter();
    EXPECT_EQ(dlg.RunScans(), 0);
    EXPECT_EQ(TSetupTempMapDlg::Counter(), n + 1);
    EXPECT_FALSE(main->Measuring());
    // The waits ticked on the clock: each later row climbs 10 K at the
    // plant's 2 K/s, at least 25 ticks of 200 ms. After the last wait the
    // temperature panel went.
    EXPECT_GE(display.ticks, 22 * 25);
    EXPECT_FALSE(statusDisplay().panelVisible(PanelTemp));

    TPlot2dSpectralDlg* plot = activeSpectralWindow();
    ASSERT_NE(plot, nullptr);
    auto* map = dynamic_cast<TTempMapContainer*>(&plot->container());
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->GetDescription(), "TempEmMap" + std::to_string(n));
    EXPECT_EQ(map->GetTypeName(), "Temperature Emission Map");
    EXPECT_EQ(map->GetTypeCode(), 1400);
    EXPECT_EQ(map->GetMapAxisTitle(), "Temperature");
    EXPECT_EQ(map->GetMapAxisUnit(), "K");
    EXPECT_FLOAT_EQ(map->GetTemperatureBand(), 0.5f);
    EXPECT_EQ(map->GetStabilisationPeriod(), 1);
    // (300 - 77) / 10 + 1 = 23.3: 23 rows, truncated, 77 to 297 K.
    ASSERT_EQ(map->ScanCount(), 23);
    float start = 0, stop = 0, step = 0;
    map->GetMapAxis(start, stop, step);
    EXPECT_FLOAT_EQ(start, 77);
    EXPECT_FLOAT_EQ(stop, 297);
    EXPECT_FLOAT_EQ(step, 10);
    for (int j = 0; j < 23; ++j) {
        SCOPED_TRACE(j);
        const auto& scan = dynamic_cast<const TExEmSpectralScan&>(map->GetScan(j));
        const double t = 77 + 10 * j;
        EXPECT_EQ(scan.GetDescription(), format("Em1 %.1fK", t));
        EXPECT_EQ(scan.GetTypeName(), "Emission Scan");
        float temperature = 0;
        std::string unit;
        scan.GetTemperature(temperature, unit);
        EXPECT_FLOAT_EQ(temperature, float(t));
        EXPECT_EQ(unit, "K");
        ASSERT_EQ(scan.GetPointCount(), 3);
        EXPECT_GT(scan.Data()[1], 0.0f);
    }
    // The last row was measured once the cryostat had come to 297 K.
    EXPECT_NEAR(instrument::World::instance().readCryostatK(), 297, 1.0);
}

TEST_F(TempMapTest, BaseScanInModeTMapsBothArmsIntoTwoWindows)
{
    TSetupTempMapDlg dlg({true, true, true}, cryostat(), main);
    dlg.FormShow();
    chooseEmissionBase(dlg, false, [](TSetupEmScanDlg& base) {
        base.modeButtons->button(2)->click();
        base.Detector[2][1]->click();
        type(base.Wave[2], "20");
    });
    ASSERT_EQ(TSetupEmScanDlg::Sample(0).mode, 2);
    typeRange(dlg, "100", "120", "10");
    dlg.StartBtnClick();
    ASSERT_EQ(dlg.result(), 1);
    const int n = TSetupTempMapDlg::Counter();
    const int windows = windowCount();
    EXPECT_EQ(dlg.RunScans(), 0);
    EXPECT_EQ(TSetupTempMapDlg::Counter(), n + 2);
    ASSERT_EQ(windowCount(), windows + 2);
    const QList<QMdiSubWindow*> subs = main->mdiArea()->subWindowList();
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        auto* plot = qobject_cast<TPlot2dSpectralDlg*>(subs[windows + k]->widget());
        ASSERT_NE(plot, nullptr);
        auto& map = dynamic_cast<TTempMapContainer&>(plot->container());
        EXPECT_EQ(map.GetDescription(), "TempEmMap" + std::to_string(n + k));
        ASSERT_EQ(map.ScanCount(), 3);
        float start = 0, stop = 0, step = 0;
        map.GetMapAxis(start, stop, step);
        EXPECT_FLOAT_EQ(stop, 120);
        for (int j = 0; j < 3; ++j) {
            const auto& scan = dynamic_cast<const TExEmSpectralScan&>(map.GetScan(j));
            EXPECT_EQ(scan.GetDescription(), format("Em%d %.1fK", k + 1, 100.0 + 10 * j));
            // Emission 2 scans 20 nm above Emission 1.
            EXPECT_FLOAT_EQ(scan.GetXMin(), k == 0 ? 500 : 520);
            EXPECT_GT(scan.Data()[1], 0.0f);
            // The pair's run stamps the cryostat's reading at its end:
            // within the accuracy band of the row's temperature.
            float temperature = 0;
            std::string unit;
            scan.GetTemperature(temperature, unit);
            EXPECT_NEAR(temperature, 100.0 + 10.0 * j, 0.1 + 0.02);
        }
    }
}

TEST_F(TempMapTest, AbortDuringTheFirstWaitStopsTheMapWithoutAQuestion)
{
    TSetupTempMapDlg dlg({true, true, true}, cryostat(), main);
    setUpAndStart(dlg, "100", "120", "10");
    ASSERT_EQ(dlg.result(), 1);
    const int n = TSetupTempMapDlg::Counter();
    const int windows = windowCount();
    display.onPump = [this] {
        if (display.ticks == 5)
            display.pressAbort();
    };
    EXPECT_EQ(dlg.RunScans(), 4);
    EXPECT_TRUE(ui.messages().empty());
    EXPECT_EQ(windowCount(), windows);
    EXPECT_EQ(TSetupTempMapDlg::Counter(), n);
    EXPECT_FALSE(statusDisplay().panelVisible(PanelTemp));
    EXPECT_FALSE(main->Measuring());
}

// A stop in a later row's wait keeps each map with the row it measured,
// unsaved; the kept maps hold their names, so the counter moves past them.
TEST_F(TempMapTest, AStopInALaterWaitKeepsTheMapsAndMovesTheCounterOn)
{
    for (const int mode : {0, 2}) {
        SCOPED_TRACE(mode);
        const int maps = mode == 2 ? 2 : 1;
        TSetupTempMapDlg dlg({true, true, true}, cryostat(), main);
        setUpAndStart(dlg, "100", "120", "10", [mode](TSetupEmScanDlg& base) {
            base.modeButtons->button(mode)->click();
            base.Detector[2][1]->click();
        });
        ASSERT_EQ(dlg.result(), 1);
        const int n = TSetupTempMapDlg::Counter();
        const int windows = windowCount();
        bool pressed = false;
        display.onPump = [&] {
            if (!pressed && cryostat()->Target == 110.0f) {
                pressed = true;
                display.pressAbort();
            }
        };
        ui.clear();
        ui.answerMessage(MrYes);
        EXPECT_EQ(dlg.RunScans(), 4);
        display.onPump = nullptr;
        ASSERT_TRUE(pressed);
        ASSERT_EQ(ui.messages().size(), 1u);
        EXPECT_EQ(ui.messages()[0].text, "Stop measurement ?");
        ASSERT_EQ(windowCount(), windows + maps);
        const QList<QMdiSubWindow*> subs = main->mdiArea()->subWindowList();
        std::vector<TPlot2dSpectralDlg*> plots;
        for (int k = 0; k < maps; ++k) {
            auto* plot = qobject_cast<TPlot2dSpectralDlg*>(subs[windows + k]->widget());
            ASSERT_NE(plot, nullptr);
            plots.push_back(plot);
            EXPECT_EQ(plot->container().GetDescription(), "TempEmMap" + std::to_string(n + k));
            EXPECT_FALSE(plot->container().Saved);
            EXPECT_FALSE(plot->live());
            // The 110 K row was never measured: the map holds the 100 K
            // row, and its axis ends there.
            ASSERT_EQ(plot->container().ScanCount(), 1);
            EXPECT_EQ(plot->TraceCount(), 1);
            EXPECT_GT(dynamic_cast<const TScan&>(plot->container().GetScan(0)).Data()[1], 0.0f);
            float start = 0, stop = 0, step = 0;
            dynamic_cast<const TMapContainer&>(plot->container()).GetMapAxis(start, stop, step);
            EXPECT_FLOAT_EQ(stop, 100);
        }
        EXPECT_EQ(TSetupTempMapDlg::Counter(), n + maps);
        EXPECT_FALSE(main->Measuring());
        // Saved and opened again, each map holds the row it measured.
        QTemporaryDir dir;
        for (int k = 0; k < maps; ++k) {
            SCOPED_TRACE(k);
            const auto row = values(dynamic_cast<const TScan&>(plots[size_t(k)]->container().GetScan(0)));
            TPlot2dSpectralDlg* reopened =
                saveCloseAndReopen(plots[size_t(k)], dir.filePath(QStringLiteral("map%1.fs").arg(k)));
            ASSERT_NE(reopened, nullptr);
            ASSERT_EQ(reopened->container().ScanCount(), 1);
            EXPECT_EQ(values(dynamic_cast<const TScan&>(reopened->container().GetScan(0))), row);
            reopened->close();
            windowCount();
        }
    }
}

// Esc in the map's window part-way through the second row, "Stop
// measurement ?" answered Yes: the map keeps the row as far as it was
// measured, and the file it is saved to holds that row at its temperature
// in K, as the complete row before it.
TEST_F(TempMapTest, ARowStoppedPartWayKeepsItsTemperatureInTheSavedFile)
{
    TSetupTempMapDlg dlg({true, true, true}, cryostat(), main);
    setUpAndStart(dlg, "100", "120", "10");
    ASSERT_EQ(dlg.result(), 1);
    bool pressed = false;
    QTimer hand;
    hand.setInterval(0);
    QObject::connect(&hand, &QTimer::timeout, [&] {
        TPlot2dSpectralDlg* live = activeSpectralWindow();
        if (pressed || !live || live->TraceCount() < 2 || live->GetTrace(1)->points() < 1)
            return;
        pressed = true;
        ui.answerMessage(MrYes);
        QTest::keyClick(live, Qt::Key_Escape);
    });
    hand.start();
    ui.clear();
    EXPECT_EQ(dlg.RunScans(), 4);
    hand.stop();
    ASSERT_TRUE(pressed);
    ASSERT_FALSE(ui.messages().empty());
    EXPECT_EQ(ui.messages().back().text, "Stop measurement ?");
    TPlot2dSpectralDlg* plot = activeSpectralWindow();
    ASSERT_NE(plot, nullptr);
    ASSERT_EQ(plot->container().ScanCount(), 2);

    QTemporaryDir dir;
    TPlot2dSpectralDlg* reopened = saveCloseAndReopen(plot, dir.filePath(QStringLiteral("stopped.fs")));
    ASSERT_NE(reopened, nullptr);
    const TMeasContainer& map = reopened->container();
    ASSERT_EQ(map.ScanCount(), 2);
    for (int j = 0; j < 2; ++j) {
        SCOPED_TRACE(j);
        const auto& scan = dynamic_cast<const TExEmSpectralScan&>(map.GetScan(j));
        // The row the stop cut off is marked so in the file.
        EXPECT_EQ(scan.GetDescription(), format("Em1 %.1fK", 100.0 + 10 * j) + (j == 1 ? " (partial)" : ""));
        float temperature = 0;
        std::string unit;
        scan.GetTemperature(temperature, unit);
        EXPECT_FLOAT_EQ(temperature, 100.0f + 10.0f * float(j));
        EXPECT_EQ(unit, "K");
        EXPECT_GT(scan.Data()[0], 0.0f);
    }
    reopened->close();
    windowCount();
}

// The sample in the cryostat: thermal quenching shortens its lifetimes
// (lifetimeNs); a steady emission is amplitude x lifetime of each band.
class QuenchedTempMapTest : public TempMapTest {
protected:
    QuenchedTempMapTest()
    {
        instrument::InstrumentSettings s = instrument::InstrumentSettings::fromRegistry();
        s.set(instrument::Setting::SampleInBath, 0);
        s.saveToRegistry();
        instrument::World::instance().reloadSettings();
    }

    static double emission(double nm, double kelvin)
    {
        return 0.7 * gauss(nm, 420, 25) / gauss(450, 420, 25) * lifetimeNs(kelvin, 2)
               + 0.3 * gauss(nm, 520, 40) / gauss(450, 520, 40) * lifetimeNs(kelvin, 8);
    }
};

TEST_F(QuenchedTempMapTest, EachRowSeesTheSampleAtItsTemperature)
{
    TSetupTempMapDlg dlg({true, true, true}, cryostat(), main);
    // 500 to 540 nm with a long dwell: the ratios hold to a few per cent.
    setUpAndStart(dlg, "245", "325", "20", [](TSetupEmScanDlg& base) { type(base.DwellVal, "2"); });
    ASSERT_EQ(dlg.result(), 1);
    EXPECT_EQ(dlg.RunScans(), 0);
    TPlot2dSpectralDlg* plot = activeSpectralWindow();
    ASSERT_NE(plot, nullptr);
    const TMeasContainer& map = plot->container();
    ASSERT_EQ(map.ScanCount(), 5);
    const auto at520 = [&](int row) { return double(dynamic_cast<const TScan&>(map.GetScan(row)).Data()[1]); };
    for (int j = 0; j < 5; ++j) {
        SCOPED_TRACE(245 + 20 * j);
        EXPECT_NEAR(at520(j) / at520(2), emission(520, 245 + 20 * j) / emission(520, 285), 0.03);
    }
}

TEST_F(TempMapTest, MenuCommandOpensTheDialogWithTheOfferedBaseScans)
{
    bool seen = false;
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dlg = main->findChild<TSetupTempMapDlg*>();
        if (!dlg || !dlg->isVisible() || seen)
            return;
        seen = true;
        // The shipped configuration offers every spectral scan.
        EXPECT_TRUE(dlg->EmScanBtn->isEnabled());
        EXPECT_TRUE(dlg->ExScanBtn->isEnabled());
        EXPECT_TRUE(dlg->SynScanBtn->isEnabled());
        dlg->CancelBtn->click();
    });
    poll.start();
    ASSERT_TRUE(main->Item("TempMapItem")->isVisible());
    main->Item("TempMapItem")->trigger();
    QCoreApplication::processEvents(); // the command starts once the menu has returned
    EXPECT_TRUE(seen);
}

// The set-up names the unit of every value typed: the stabilisation time
// in s.
TEST_F(TempMapTest, TheSetUpNamesTheStabilisationTimesUnit)
{
    TSetupTempMapDlg dlg({true, true, true}, cryostat(), main);
    dlg.show();
    auto* grid = qobject_cast<QGridLayout*>(dlg.TempScanGroup->layout());
    ASSERT_NE(grid, nullptr);
    int row = 0, column = 0, rows = 0, columns = 0;
    grid->getItemPosition(grid->indexOf(dlg.StabiliseVal), &row, &column, &rows, &columns);
    QLayoutItem* after = grid->itemAtPosition(row, column + 1);
    auto* unit = after ? qobject_cast<QLabel*>(after->widget()) : nullptr;
    ASSERT_NE(unit, nullptr) << "nothing after the stabilisation time";
    EXPECT_EQ(unit->text(), "s");
}

} // namespace
} // namespace vexa::test
