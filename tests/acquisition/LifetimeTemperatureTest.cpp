// Lifetime temperature measurements through the whole program on the
// emulated instrument (shipped configuration: cryostat and temperature
// sensor present, card library on the emulated card, the manual clock
// stepping on every read). The temperature waits pump messages through a
// display that advances the manual clock by each wait's tick, so that the
// emulated cryostat ramps and settles without the test sleeping.

#include "LifetimeRunSupport.h"
#include "TemperatureSupport.h"
#include "acquisition/TLTStatusForm.h"
#include "acquisition/TLTTempSetupDlg.h"
#include "core/PlotWindow.h"
#include "core/TMapContainer.h"
#include "core/TTimeScan.h"
#include "hardware/Devices.h"
#include "instrument/World.h"
#include "platform/TRegIniQAZ.h"
#include "shell/TQAZAppForm.h"
#include "shell/VexaProgram.h"
#include "widgets/TFloSpEdit.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMdiArea>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>

namespace vexa::test {
namespace {

const std::string TempKey = "\\Software\\Qorv\\Vexa\\6.10\\LifeTime\\Measurements\\Temperature";
const std::string CryostatKey = "\\Software\\Qorv\\Vexa\\6.10\\Vorb\\6.00\\Sample\\Cryostat";
const std::string Degrees = "\xB0" "C";

struct TempRun {
    std::array<bool, 3> measure{true, false, false};
    std::array<bool, 3> response{};
    bool interleave = false;
    double start = 77, stop = 317, step = 120, band = 0.1;
    int stabilisationS = 1;
};

void setTempRun(const TempRun& run)
{
    Registry& r = Registry::instance();
    r.writeDWord(Hive::CurrentUser, TempKey, "Interleave", run.interleave ? 1 : 0);
    for (int i = 0; i < 3; ++i) {
        const std::string n = std::to_string(i + 1);
        r.writeDWord(Hive::CurrentUser, TempKey, "Measure" + n, run.measure[static_cast<size_t>(i)] ? 1 : 0);
        r.writeDWord(Hive::CurrentUser, TempKey + "\\Sample" + n, "InstResponse",
                     run.response[static_cast<size_t>(i)] ? 1 : 0);
    }
    const std::string values = TempKey + "\\Sample1";
    writeFloat(values, "templo", run.start);
    writeFloat(values, "temphi", run.stop);
    writeFloat(values, "tempstep", run.step);
    writeFloat(values, "tempaccuband", run.band);
    r.writeDWord(Hive::CurrentUser, values, "tempstabtime", static_cast<uint32_t>(run.stabilisationS));
    r.writeDWord(Hive::CurrentUser, values, "tempAutoPID", 1);
}

// The lifetime of a decay's slowest component from its tail: the mean
// arrival time over [peak + 4 ns, end of the window] is that of an
// exponential cut off at the window's end, m = tau - L / (exp(L / tau) - 1),
// solved for tau. 4 ns after the peak the response and sample 2's
// depolarising part (its lifetime and 1 ns rotation: 0.8 ns) are gone.
double tailLifetimeNs(const TTimeScan& decay)
{
    const auto& d = decay.Data();
    const double dt = decay.GetStep();
    size_t peak = 0;
    for (size_t i = 0; i < d.size(); ++i)
        if (d[i] > d[peak])
            peak = i;
    const double t0 = (double(peak) + 0.5) * dt + 4.0;
    const double end = double(d.size()) * dt;
    double sum = 0, weight = 0;
    for (size_t i = peak; i < d.size(); ++i) {
        const double t = (double(i) + 0.5) * dt;
        if (t < t0)
            continue;
        sum += (t - t0) * d[i];
        weight += d[i];
    }
    const double mean = sum / weight;
    const double length = end - t0;
    double lo = 0.05, hi = 200;
    for (int i = 0; i < 100; ++i) {
        const double tau = (lo + hi) / 2;
        const double m = tau - length / std::expm1(length / tau);
        (m < mean ? lo : hi) = tau;
    }
    return (lo + hi) / 2;
}

class LifetimeTemperatureTest : public LifetimeRunTest {
protected:
    ~LifetimeTemperatureTest() override { display_.reset(); }

    TQAZAppForm& start()
    {
        TQAZAppForm& f = LifetimeRunTest::start();
        display_ = std::make_unique<TickingDisplay>(clock);
        // An operator who gives up on a wait that never ends (4000 s).
        display_->onPump = [this] {
            if (display_->ticks == 20000)
                display_->pressAbort();
        };
        return f;
    }
    TickingDisplay& display() { return *display_; }

    std::unique_ptr<TickingDisplay> display_;
};

TEST(LifetimeTemperaturePoints, LastIndexKeepsAStopTheStepsReachUpToRounding)
{
    struct Case {
        float start, stop, step;
        int last;
    };
    const Case cases[] = {
        {77, 300, 10, 22},   // 77 .. 297
        {77, 78, 0.1f, 10},  // 77.0 .. 78.0
        {280, 320, 10, 4},
        {0, 2.9995f, 1, 2},  // not rounded up to a fourth point
        {77, 300, 0, 0},     // one point at the start
        {300, 77, 10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " to " << c.stop << " by " << c.step);
        EXPECT_EQ(TLTTempSetupDlg::LastPointIndex(c.start, c.stop, c.step), c.last);
    }
}

TEST_F(LifetimeTemperatureTest, DecayNumbersAreTemperaturePoints)
{
    start();
    TempRun run;
    run.start = 77;
    run.stop = 297;
    run.step = 10;
    setTempRun(run);
    TLTTempSetupDlg dlg;
    dlg.show();
    struct Case {
        std::string name;
        int number;
    };
    const Case cases[] = {
        {"T=77.00K", 1}, {"IR T=97.00K Em2", 3}, {"T=297.00K Em1", 23}, {"T=102.50K", 4}, {"IR", 0},
        {"T=72.5K", 1}, {"T=82.00K", 2},
        // Names no run of ours gives: no number, rather than one that
        // overflows or is made of part of the text.
        {"T=99999999999999999999999999.00K", 0}, {"T=1e308K", 0}, {"T=1.2.3K", 0}, {"T=2.00K", 0},
        {"T=1000000077.00K", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TLifetimeTempScan scan(c.name, 7000, "Time Scan");
        EXPECT_EQ(dlg.ParseScanNumber(scan, 0), c.number);
    }
    dlg.reject();
}

TEST_F(LifetimeTemperatureTest, StartRefusesARangeWithoutAStep)
{
    start();
    struct Case {
        double start, stop, step;
        std::string text, caption;
    };
    const Case cases[] = {
        {300, 200, 10, "Scan start temperature must be less than stop temperature.", "Error: Out of range"},
        {200, 200, 10, "Scan start temperature must be less than stop temperature.", "Error: Out of range"},
        {77, 80, 5, "Scan temperature step must be less than temperature range.", "Error: out of range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TempRun run;
        run.start = c.start;
        run.stop = c.stop;
        run.step = c.step;
        setTempRun(run);
        ui.clear();
        TLTTempSetupDlg dlg;
        EXPECT_EQ(startAndRun(dlg), -1);
        ASSERT_FALSE(ui.messages().empty());
        EXPECT_EQ(ui.messages().back().text, QString::fromStdString(c.text));
        EXPECT_EQ(ui.messages().back().caption, QString::fromStdString(c.caption));
        dlg.reject();
    }
}

TEST_F(LifetimeTemperatureTest, TwoSamplesInSequenceSettleAndTheLifetimeFollowsTheQuenching)
{
    setSampleMode(1, 0);
    setSampleMode(2, 0);
    TQAZAppForm& f = start();
    TempRun run;
    run.measure = {true, true, false};
    setTempRun(run);
    TLTTempSetupDlg dlg(&f);
    ASSERT_EQ(startAndRun(dlg), 0);

    const std::vector<std::string> names{"T=77.00K", "T=197.00K", "T=317.00K"};
    const std::array<double, 3> kelvin{77, 197, 317};
    for (int s = 0; s < 2; ++s) {
        SCOPED_TRACE(s + 1);
        TTempTimeContainer* map = dlg.MapContainer(s, 1);
        ASSERT_NE(map, nullptr);
        EXPECT_EQ(dlg.MapContainer(s, 2), nullptr);
        EXPECT_EQ(map->GetDescription(), "Sample" + std::to_string(s + 1) + ", Em1");
        EXPECT_EQ(map->GetTypeName(), "Temperature Time Map");
        EXPECT_EQ(map->GetTypeCode(), 1502);
        EXPECT_EQ(descriptions(map), names);
        float start = 0, stop = 0, step = 0;
        map->GetMapAxis(start, stop, step);
        EXPECT_EQ(start, 77.0f);
        EXPECT_EQ(stop, 317.0f);
        EXPECT_EQ(step, 120.0f);
        EXPECT_EQ(map->GetMapAxisTitle(), "Temperature");
        EXPECT_EQ(map->GetMapAxisUnit(), "K");
        EXPECT_FLOAT_EQ(map->GetTemperatureBand(), 0.1f);
        EXPECT_EQ(map->GetStabilisationPeriod(), 1);
        for (int i = 0; i < map->ScanCount(); ++i) {
            const auto& decay = dynamic_cast<const TLifetimeTempScan&>(map->GetScan(i));
            EXPECT_EQ(decay.GetTypeCode(), 7000);
            EXPECT_EQ(decay.GetTemperatureUnit(), " K ");
            EXPECT_FLOAT_EQ(decay.GetTemperature(), float(kelvin[static_cast<size_t>(i)]));
        }
    }
    // Sample 2 decays with one lifetime: flat while the quenching is
    // frozen out, then shortened as the model says.
    const TTempTimeContainer& sample2 = *dlg.MapContainer(1, 1);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(names[static_cast<size_t>(i)]);
        const double expected = lifetimeNs(kelvin[static_cast<size_t>(i)], 4); // one emitter of 4 ns
        EXPECT_NEAR(tailLifetimeNs(dynamic_cast<const TTimeScan&>(sample2.GetScan(i))), expected,
                    0.04 * expected);
    }
    EXPECT_EQ(dlg.StatusForm()->TotalScans(), 6);
    // The run ended the cryostat's wait: heater out of automatic mode, panel
    // hidden.
    EXPECT_FALSE(statusDisplay().panelVisible(PanelTemp));
}

TEST_F(LifetimeTemperatureTest, InterleavedResponsesFollowTheDecayOfTheirTemperatureAndChannel)
{
    setSampleMode(1, 2);
    setSampleMode(3, 2);
    TQAZAppForm& f = start();
    TempRun run;
    run.measure = {true, false, true};
    run.response = {false, false, true};
    run.interleave = true;
    run.stop = 97;
    run.step = 20;
    setTempRun(run);
    TLTTempSetupDlg dlg(&f);
    ASSERT_EQ(startAndRun(dlg), 0);
    for (int channel = 1; channel <= 2; ++channel) {
        SCOPED_TRACE(channel);
        const std::string em = " Em" + std::to_string(channel);
        TTempTimeContainer* map = dlg.MapContainer(0, channel);
        ASSERT_NE(map, nullptr);
        EXPECT_EQ(map->GetDescription(), "Sample1," + em);
        EXPECT_EQ(map->GetTypeName(), "Temperature Time T Map");
        EXPECT_EQ(descriptions(map), (std::vector<std::string>{"T=77.00K" + em, "IR T=77.00K" + em,
                                                               "T=97.00K" + em, "IR T=97.00K" + em}));
        EXPECT_EQ(descriptions(dlg.MapContainer(2, channel)),
                  (std::vector<std::string>{"IR T=77.00K" + em, "IR T=97.00K" + em}));
        // A copy is a decay of the map's kind: saved and read back whole.
        const QString file = tmp_.filePath(QString("map%1.fl").arg(channel));
        map->SaveAs(file.toStdString());
        TTempTimeContainer saved("", 1502, "");
        saved.LoadFromFile(file.toStdString());
        ASSERT_EQ(saved.ScanCount(), 4);
        const auto& copy = dynamic_cast<const TTimeScan&>(saved.GetScan(3));
        const auto& response = dynamic_cast<const TTimeScan&>(dlg.MapContainer(2, channel)->GetScan(1));
        EXPECT_EQ(copy.GetTypeName(), "Instrument Response Time Scan");
        ASSERT_EQ(copy.Data().size(), response.Data().size());
        EXPECT_TRUE(std::equal(copy.Data().begin(), copy.Data().end(), response.Data().begin()));
    }
}

TEST_F(LifetimeTemperatureTest, StopDuringAWait)
{
    struct Case {
        bool firstWait; // else the wait for the second temperature
        MsgResult answer;
        int result;
        std::vector<std::string> decays;
        float axisStop;
    };
    const Case cases[] = {
        // Yes: nothing measured, and the map that got no decay is gone.
        {true, MrYes, 4, {}, 0},
        // No: the first decay at once, the second after its wait.
        {true, MrNo, 0, {"T=77.00K", "T=97.00K"}, 97},
        // The axis ends with the last decay the map holds.
        {false, MrYes, 4, {"T=77.00K"}, 77},
    };
    TQAZAppForm& f = start();
    TempRun run;
    run.stop = 97;
    run.step = 20;
    setTempRun(run);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.firstWait << " " << c.answer);
        ui.clear();
        ui.answerMessage(c.answer);
        TLTTempSetupDlg dlg(&f);
        bool pressed = false;
        int ticksBeforeFirstDecay = 0;
        display().onPump = [&] {
            // The operator stops on the wait's first tick; the first wait
            // starts far from 77 K.
            TTempTimeContainer* map = dlg.MapContainer(0, 1);
            if (!map)
                ++ticksBeforeFirstDecay;
            const bool inWait = c.firstWait ? map == nullptr : map && map->ScanCount() == 1;
            if (inWait && !pressed) {
                pressed = true;
                display().pressAbort();
            }
        };
        EXPECT_EQ(startAndRun(dlg), c.result);
        ASSERT_FALSE(ui.messages().empty());
        EXPECT_EQ(ui.messages().front().text, "Stop measurement ?");
        if (c.firstWait) {
            EXPECT_EQ(ticksBeforeFirstDecay, 1);
        }
        TTempTimeContainer* map = dlg.MapContainer(0, 1);
        EXPECT_EQ(descriptions(map), c.decays);
        if (map) {
            float start = 0, stop = 0, step = 0;
            map->GetMapAxis(start, stop, step);
            EXPECT_EQ(stop, c.axisStop);
        }
    }
}

TEST_F(LifetimeTemperatureTest, AMapWindowClosedDuringTheRunEndsItWithoutTouchingTheMap)
{
    TQAZAppForm& f = start();
    TempRun run;
    run.stop = 117;
    run.step = 20;
    setTempRun(run);
    TLTTempSetupDlg dlg(&f);
    // The operator closes the map's window while the cryostat moves to the
    // second temperature.
    display().onPump = [&] {
        TTempTimeContainer* map = dlg.MapContainer(0, 1);
        if (map && map->ScanCount() == 1) {
            map->Saved = true; // nothing to ask
            if (auto* w = dynamic_cast<QWidget*>(map->GetPlotWindow()))
                w->parentWidget()->close(); // its frame in the main window
        }
    };
    EXPECT_EQ(startAndRun(dlg), 4);
    EXPECT_EQ(dlg.MapContainer(0, 1), nullptr);
}

TEST_F(LifetimeTemperatureTest, WithoutCryostatTheSensorSetsDegreesCelsius)
{
    // The bath's sensor fitted in place of the cryostat.
    Registry::instance().writeDWord(Hive::LocalMachine, CryostatKey, "Present", 0);
    Registry::instance().writeDWord(Hive::LocalMachine, "\\Software\\Qorv\\Vexa\\6.10\\Vorb\\6.00\\Sample\\TempSensor",
                                    "Present", 1);
    TQAZAppForm& f = start();
    struct Case {
        double step;
        std::vector<std::string> decays;
        float lastT;
    };
    const Case cases[] = {
        {2, {"T=20.00" + Degrees, "T=22.00" + Degrees}, 22},
        {0, {"T=20.00" + Degrees}, 20}, // one decay at the start
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        TempRun run;
        run.start = 20;
        run.stop = 22;
        run.step = c.step;
        setTempRun(run);
        TLTTempSetupDlg dlg(&f);
        dlg.show();
        EXPECT_EQ(dlg.findChild<QLabel*>("Tempunit")->text(), QString::fromLatin1("(\xB0" "C)"));
        auto* interleave = dlg.findChild<QCheckBox*>("InterleaveCheck");
        EXPECT_TRUE(interleave->isChecked());
        EXPECT_FALSE(interleave->isEnabled());
        EXPECT_FALSE(dlg.TempTimer()->isActive());
        ASSERT_EQ(startAndRun(dlg), 0);
        EXPECT_EQ(dlg.StatusForm()->TotalScans(), static_cast<int>(c.decays.size()));
        TTempTimeContainer* map = dlg.MapContainer(0, 1);
        ASSERT_NE(map, nullptr);
        EXPECT_EQ(descriptions(map), c.decays);
        EXPECT_EQ(map->GetMapAxisUnit(), Degrees);
        const auto& decay = dynamic_cast<const TTimeScan&>(map->GetScan(map->ScanCount() - 1));
        EXPECT_EQ(decay.GetTemperatureUnit(), " " + Degrees + " ");
        EXPECT_FLOAT_EQ(decay.GetTemperature(), c.lastT);
        // The bath went where the sensor was sent.
        EXPECT_NEAR(instrument::World::instance().readBathC(), c.lastT, 0.1);
    }
}

TEST_F(LifetimeTemperatureTest, ClosingKeepsTheTemperaturesTyped)
{
    TQAZAppForm& f = start();
    setTempRun(TempRun{});
    TLTTempSetupDlg dlg(&f);
    dlg.show();
    const std::vector<std::pair<const char*, const char*>> typed{
        {"ETemplo", "80.5"}, {"ETempHi", "250"}, {"ETempStep", "12.25"}, {"EAccuBand", "0.3"}, {"EStabTime", "3"}};
    for (const auto& [edit, text] : typed)
        dlg.findChild<TFloSpEdit*>(edit)->SetText(text);
    dlg.findChild<QCheckBox*>("CheckBoxAutoPID")->setChecked(false);
    dlg.CancelBtnClick();
    TRegIniQAZ reg(TempKey);
    EXPECT_DOUBLE_EQ(reg.ReadFloat("Sample1", "templo", 0), 80.5);
    EXPECT_DOUBLE_EQ(reg.ReadFloat("Sample1", "temphi", 0), 250);
    EXPECT_DOUBLE_EQ(reg.ReadFloat("Sample1", "tempstep", 0), 12.25);
    EXPECT_NEAR(reg.ReadFloat("Sample1", "tempaccuband", 0), 0.3, 1e-6);
    EXPECT_EQ(reg.ReadInteger("Sample1", "tempstabtime", -1), 3);
    EXPECT_FALSE(reg.ReadBool("Sample1", "tempAutoPID", true));
}

TEST_F(LifetimeTemperatureTest, ShownDialogHoldsTheCryostatAtTheStartAndShowsItsReading)
{
    TQAZAppForm& f = start();
    TempRun run;
    setTempRun(run);
    TLTTempSetupDlg dlg(&f);
    dlg.show();
    EXPECT_EQ(dlg.findChild<QLabel*>("Tempunit")->text(), "(K)");
    EXPECT_TRUE(dlg.findChild<QCheckBox*>("InterleaveCheck")->isEnabled());
    ASSERT_TRUE(dlg.TempTimer()->isActive());
    EXPECT_EQ(dlg.TempTimer()->interval(), 1000);
    // The set point put the coolant in: with the heater still off since
    // the program's start, the cryostat drifts down from the room's
    // 293.15 K at 0.5 K/s.
    clock.advance(30000);
    dlg.TimerTempTimer();
    EXPECT_TRUE(statusDisplay().panelVisible(PanelTemp));
    EXPECT_NEAR(std::atof(statusDisplay().text(ValueTemp).c_str()), 293.15 - 15, 0.1);
    dlg.CancelBtnClick();
    EXPECT_FALSE(dlg.TempTimer()->isActive());
    EXPECT_FALSE(statusDisplay().panelVisible(PanelTemp));
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
}

// The first opening after start-up has no stored range: the dialog starts
// at the cryostat's low end and holds the cryostat there, with no error.
TEST_F(LifetimeTemperatureTest, FirstOpeningFromTheMenuStartsAtTheCryostatsRange)
{
    TQAZAppForm& f = start();
    // No stored range, not even the shipped one.
    Registry::instance().deleteKey(Hive::CurrentUser, "\\Software\\Qorv\\Vexa\\6.10\\LifeTime\\Measurements\\Temperature");
    const TCryostat& cryostat = *devices().Cryostat;
    ui.clear();
    QTimer cancel;
    cancel.setInterval(0);
    double shownLo = -1, shownHi = -1;
    QObject::connect(&cancel, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<TLTTempSetupDlg*>(w); d && d->isVisible()) {
                shownLo = d->findChild<TFloSpEdit*>("ETemplo")->GetValue();
                shownHi = d->findChild<TFloSpEdit*>("ETempHi")->GetValue();
                d->findChild<QPushButton*>("CancelBtn")->click();
            }
    });
    cancel.start();
    f.LTTempItemClick();
    EXPECT_DOUBLE_EQ(shownLo, cryostat.RangeLo);
    EXPECT_DOUBLE_EQ(shownHi, cryostat.RangeHi);
    EXPECT_FLOAT_EQ(cryostat.Target, cryostat.RangeLo);
    EXPECT_TRUE(ui.messages().empty()) << ui.messages().front().text.toStdString();
}

TEST_F(LifetimeTemperatureTest, MainWindowRunsTheDialogFromItsMenu)
{
    TQAZAppForm& f = start();
    TempRun run;
    run.stop = 97;
    run.step = 20;
    setTempRun(run);
    QTimer press;
    press.setInterval(0);
    int shown = 0;
    QObject::connect(&press, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<TLTTempSetupDlg*>(w); d && d->isVisible()) {
                ++shown;
                d->StartBtnClick();
            }
    });
    press.start();
    const auto windowsBefore = f.mdiArea()->subWindowList().size();
    f.LTTempItemClick();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(f.mdiArea()->subWindowList().size(), windowsBefore + 1);
}

} // namespace
} // namespace vexa::test
