// Temperature scans. On the emulated instrument (shipped configuration,
// reading noise off): a water-bath scan from its set-up to the signal
// falling with the bath's temperature as the sample's quenching says, the
// first wait's 11 ticks and the light path closed through every wait; the
// cryostat settling after 6 consecutive ticks in its band at each point;
// mode T's two traces; the menu command's choice of dialog. The set-ups'
// checks and saved values. With a scripted instrument and controller in
// the program's place: the order of light path, waits and readings, and
// every failure the operator is asked about.

#include "SteadyStateSupport.h"
#include "TemperatureSupport.h"
#include "DeviceTestSupport.h"
#include "ScanFixtures.h"
#include "acquisition/SpectralRunSupport.h"
#include "acquisition/TSetupTempScanDlg.h"
#include "acquisition/TemperatureScanRun.h"
#include "core/TCorrFiles.h"
#include "hardware/StatusDisplay.h"
#include "instrument/InstrumentSettings.h"
#include "platform/TRegIniQAZ.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>

#include <deque>
#include <stdexcept>

namespace vexa::test {
namespace {

std::string latin1(const QString& text)
{
    return text.toLatin1().toStdString();
}

class TemperatureProgram : public SteadyStateProgram {
protected:
    TemperatureProgram()
    {
        instrument::InstrumentSettings s = instrument::InstrumentSettings::fromRegistry();
        s.set(instrument::Setting::TemperatureNoise, 0);
        s.saveToRegistry();
        instrument::World::instance().reloadSettings();
    }

    // Fills a shown set-up for emission arm 2's photon counter (mode L2, or
    // T with arm 1's steady-state PMT) at 350 / 600 nm and presses Start.
    static void startScan(TSetupTempScanDlg& dlg, const char* start, const char* stop, const char* step,
                          const char* dwell, int mode = 1)
    {
        dlg.modeButtons->button(mode)->click();
        type(dlg.Wave[0], "350");
        type(dlg.Wave[1], "600");
        type(dlg.Wave[2], "600");
        dlg.Detector[1][1]->click();
        dlg.Detector[2][1]->click();
        type(dlg.StartVal, start);
        type(dlg.StopVal, stop);
        type(dlg.StepVal, step);
        type(dlg.DwellVal, dwell);
        dlg.StartBtnClick();
    }

    TickingDisplay display{clock};
};

TEST_F(TemperatureProgram, WaterBathScanFollowsTheSampleAsItWarms)
{
    // The bath stands at 20 °C. Before the first point it must read at or
    // below 20 °C on 11 ticks; while it warms to each point the sample is
    // dark.
    int firstWaitTicks = 0, ticksInLight = 0;
    display.onPump = [&] {
        const bool first = devices().TempSensor->FirstWait;
        firstWaitTicks += first ? 1 : 0;
        ticksInLight += !first && instrument::World::instance().bench().xenonShutterOpen ? 1 : 0;
    };
    TSetupTempScanDlg dlg(main);
    dlg.FormShow();
    startScan(dlg, "20", "30", "2", "10");
    ASSERT_EQ(dlg.result(), 1);
    const int n = TSetupTempScanDlg::Counter();
    EXPECT_EQ(dlg.RunScans(), 0);
    EXPECT_TRUE(ui.messages().empty());
    EXPECT_EQ(firstWaitTicks, 11);
    EXPECT_EQ(ticksInLight, 0);
    EXPECT_EQ(TSetupTempScanDlg::Counter(), n + 1);

    TPlot2dSpectralDlg* plot = activeSpectralWindow();
    ASSERT_NE(plot, nullptr);
    EXPECT_FALSE(plot->live());
    const TMeasContainer& c = plot->container();
    EXPECT_EQ(c.GetDescription(), "TempScan" + std::to_string(n));
    EXPECT_EQ(c.GetTypeName(), "Temperature Scan");
    ASSERT_EQ(c.ScanCount(), 1);
    const auto& scan = dynamic_cast<const TTemperatureScan&>(c.GetScan(0));
    EXPECT_EQ(scan.GetTypeCode(), 400);
    EXPECT_EQ(scan.GetDescription(), "Em2");
    EXPECT_EQ(scan.GetEmArm(), 2);
    EXPECT_EQ(scan.GetSourceName(), devices().XeLamp->Name);
    ASSERT_EQ(scan.GetPointCount(), 6);
    ASSERT_EQ(plot->GetTrace(0)->points(), 6);

    // Emission at 600 nm is the 8 ns band's alone: the signal follows its
    // lifetime at each point's temperature (2 °C apart: about 2 % a point,
    // against the 1 % allowed for counting noise).
    const std::vector<double> got = values(scan);
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        const double expected = lifetimeNs(293.15 + 2.0 * double(i)) / lifetimeNs(293.15);
        EXPECT_NEAR(got[i] / got[0], expected, 4 * std::sqrt(2 / got[0]));
    }
    EXPECT_LT(got[5], 0.9 * got[0]);
    // The bath stands at the last point; the wait's panels are cleared.
    EXPECT_NEAR(devices().TempSensor->Temperature, 30.0f, 0.005f);
    EXPECT_FALSE(statusDisplay().panelVisible(PanelTemp));
    EXPECT_EQ(statusDisplay().text(OperationPanel), "");
    EXPECT_FALSE(main->Measuring());
}

// The photomultiplier's supply trips at the second point's reading (the
// controller's reply never comes; its time-out passes in a few hundred
// reads of the clock). Yes keeps the window with the point measured before,
// unsaved; No measures the point again at its temperature, so that no
// failed reading enters the scan. Either way the scan holds its name.
TEST_F(TemperatureProgram, AFailedReadingIsMeasuredAgainOrStopsKeepingThePointsBefore)
{
    struct Case {
        const char* name;
        int answer, result;
        int measured; // of 3 points
    };
    const Case cases[] = {{"Yes", MrYes, 4, 1}, {"No", MrNo, 0, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TSetupTempScanDlg dlg(main);
        dlg.FormShow();
        startScan(dlg, "20", "24", "2", "0.1", 0);
        ASSERT_EQ(dlg.result(), 1);
        ASSERT_EQ(devices().Arms[1]->Detectors[1]->MuxChan, 1);
        const int n = TSetupTempScanDlg::Counter();
        // The supply trips while the bath warms to the second point. Only
        // the wait for the reply that never comes runs on a fast clock: a
        // command the emulated controller does answer must not time out
        // because its thread was slow to run on a busy machine.
        bool tripped = false;
        display.onPump = [&] {
            if (!tripped && devices().TempSensor->Target == 22.0f) {
                tripped = true;
                instrument::World::instance().setRateReadingFault(1, 0, 1);
                clock.setStepPerRead(50);
            }
        };
        ui.whileMessageShown([&](const MessageBoxCall&) { clock.setStepPerRead(1); });
        ui.clear();
        ui.answerMessage(MrOk);
        ui.answerMessage(c.answer);
        EXPECT_EQ(dlg.RunScans(), c.result);
        clock.setStepPerRead(1);
        display.onPump = nullptr;
        ui.whileMessageShown(nullptr);
        ASSERT_TRUE(tripped);
        ASSERT_EQ(ui.messages().size(), 2u);
        EXPECT_EQ(ui.messages()[1].text, "Stop measurement ?");
        EXPECT_EQ(TSetupTempScanDlg::Counter(), n + 1);
        TPlot2dSpectralDlg* plot = activeSpectralWindow();
        ASSERT_NE(plot, nullptr);
        TMeasContainer& container = plot->container();
        EXPECT_EQ(container.GetDescription(), "TempScan" + std::to_string(n));
        EXPECT_FALSE(container.Saved);
        EXPECT_FALSE(plot->live());
        EXPECT_EQ(plot->GetTrace(0)->points(), c.measured);
        // Each point measured at its own temperature: the signal falls with
        // the 8 ns band's lifetime there. The scan ends at the last one.
        const std::vector<double> got = values(dynamic_cast<const TScan&>(container.GetScan(0)));
        ASSERT_EQ(got.size(), size_t(c.measured));
        ASSERT_GT(got[0], 0);
        for (size_t i = 0; i < got.size(); ++i) {
            SCOPED_TRACE(i);
            const double expected = lifetimeNs(293.15 + 2.0 * double(i)) / lifetimeNs(293.15);
            EXPECT_NEAR(got[i] / got[0], expected, 4 * std::sqrt(2 / got[0]));
        }
        EXPECT_FALSE(main->Measuring());
        // Saved and opened again, the scan says what it holds.
        QTemporaryDir dir;
        TPlot2dSpectralDlg* reopened = saveCloseAndReopen(plot, dir.filePath("temp.fs"));
        ASSERT_NE(reopened, nullptr);
        const auto& scan = dynamic_cast<const TTemperatureScan&>(reopened->container().GetScan(0));
        EXPECT_EQ(scan.GetPointCount(), c.measured);
        EXPECT_FLOAT_EQ(scan.GetXMin(), 20);
        EXPECT_FLOAT_EQ(scan.GetXMax(), 20 + 2.0f * float(c.measured - 1));
        EXPECT_EQ(values(scan), got);
        EXPECT_EQ(reopened->GetTrace(0)->points(), c.measured);
        reopened->close();
        windowCount();
    }
}

TEST_F(TemperatureProgram, ModeTFillsAnEm1AndAnEm2TraceInOneWindow)
{
    TSetupTempScanDlg dlg(main);
    dlg.FormShow();
    startScan(dlg, "20", "22", "1", "0.5", 2);
    ASSERT_EQ(dlg.result(), 1);
    EXPECT_EQ(dlg.RunScans(), 0);
    TPlot2dSpectralDlg* plot = activeSpectralWindow();
    ASSERT_NE(plot, nullptr);
    TMeasContainer& c = plot->container();
    EXPECT_NE(dynamic_cast<TTemperatureTScan*>(&c), nullptr);
    EXPECT_EQ(c.GetTypeName(), "Temperature T Scan");
    ASSERT_EQ(c.ScanCount(), 2);
    ASSERT_EQ(plot->TraceCount(), 2);
    const char* const names[] = {"Em1", "Em2"};
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        const auto& scan = dynamic_cast<const TTemperatureScan&>(c.GetScan(k));
        EXPECT_EQ(scan.GetDescription(), names[k]);
        EXPECT_EQ(scan.GetEmArm(), k + 1);
        EXPECT_EQ(plot->GetTrace(k)->Label, names[k]);
        ASSERT_EQ(plot->GetTrace(k)->points(), 3);
        for (float v : scan.Data())
            EXPECT_GT(v, 0.0f);
    }
    EXPECT_NEAR(devices().TempSensor->Temperature, 22.0f, 0.005f);
}

TEST_F(TemperatureProgram, CryostatSettlesAfterSixConsecutiveTicksInItsBand)
{
    TSetupTempCryostatScanDlg dlg(main);
    dlg.FormShow();
    type(dlg.AccuracyVal, "0.1");
    type(dlg.StabilisationVal, "1");
    startScan(dlg, "285", "287", "1", "0.1");
    ASSERT_EQ(dlg.result(), 1);
    EXPECT_EQ(dlg.RunScans(), 0);
    TPlot2dSpectralDlg* plot = activeSpectralWindow();
    ASSERT_NE(plot, nullptr);
    EXPECT_EQ(dynamic_cast<const TScan&>(plot->container().GetScan(0)).GetPointCount(), 3);

    // Each wait: the target text while outside 0.105 K of it, then one
    // stabilising text per tick inside, the sixth settling it. The first
    // wait cools from the room's 293 K; a later one may find its target
    // already reached while the cryostat was being set.
    std::vector<std::vector<std::string>> waits(1);
    for (const std::string& t : display.operationTexts) {
        if (t.rfind("  Waiting for", 0) == 0 || t.rfind("  Stabilising", 0) == 0)
            waits.back().push_back(t);
        else if (t == "  Reading data value..")
            waits.emplace_back();
    }
    waits.pop_back();
    ASSERT_EQ(waits.size(), 3u);
    const char* const targets[] = {"285.0", "286.0", "287.0"};
    for (size_t w = 0; w < 3; ++w) {
        SCOPED_TRACE(w);
        const std::vector<std::string>& texts = waits[w];
        ASSERT_GE(texts.size(), w == 0 ? 7u : 6u);
        for (size_t i = texts.size() - 6; i < texts.size(); ++i)
            EXPECT_EQ(texts[i], "  Stabilising 1s...");
        if (texts.size() > 6) {
            EXPECT_EQ(texts[texts.size() - 7],
                      std::string("  Waiting for ") + targets[w] + " K  (\xB1" "0.1)...");
        }
    }
    EXPECT_FALSE(statusDisplay().panelVisible(PanelTemp));
}

TEST_F(TemperatureProgram, TheMenuCommandOpensTheBathDialogElseTheCryostatOne)
{
    for (const bool sensor : {true, false}) {
        SCOPED_TRACE(sensor);
        devices().TempSensor->Present = sensor;
        QString title;
        QTimer poll;
        poll.setInterval(0);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dlg = main->findChild<TSetupTempScanDlg*>();
            if (dlg && dlg->isVisible() && title.isEmpty()) {
                title = dlg->windowTitle();
                dlg->CancelBtn->click();
            }
        });
        poll.start();
        main->Item("TempScanItem")->trigger();
        QCoreApplication::processEvents(); // the command starts once the menu has returned
        EXPECT_EQ(title, sensor ? "Temperature Scan Setup (Water Bath)" : "Temperature Scan Setup (Cryostat)");
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// ---- the set-ups

TEST_F(TemperatureProgram, FirstUseOffersTheSensorsRangeInEachUnit)
{
    // No stored settings, not even the shipped ones.
    for (const char* key : {"TempScanSetup", "CryostatTempScanSetup"})
        Registry::instance().deleteKey(Hive::CurrentUser, std::string("\\Software\\Qorv\\Vexa\\6.10\\Spectral\\") + key);
    TSetupTempScanDlg bath(main);
    bath.FormShow();
    EXPECT_EQ(bath.ScanGroup->title(), "Temperature Scan Parameters");
    EXPECT_EQ(bath.ScanUnitLbl->text(), QString::fromUtf8("\u00b0C"));
    EXPECT_TRUE(bath.RepeatVal->isHidden());
    EXPECT_EQ(bath.Em1Correction->text(), "Em1 Correction File Value");
    EXPECT_EQ(bath.StartVal->text(), "0.0");
    EXPECT_EQ(bath.StopVal->text(), "50.0");
    EXPECT_EQ(bath.StepVal->text(), "1.0");
    EXPECT_EQ(bath.DwellVal->text(), "0.1");

    TSetupTempCryostatScanDlg cryostat(main);
    cryostat.FormShow();
    EXPECT_EQ(cryostat.ScanUnitLbl->text(), "K");
    EXPECT_EQ(cryostat.StartVal->text(), "0.00");
    EXPECT_EQ(cryostat.StopVal->text(), "50.00");
    EXPECT_EQ(cryostat.AccuracyVal->text(), "0.10");
    EXPECT_EQ(cryostat.StabilisationVal->text(), "1");
    EXPECT_TRUE(cryostat.CheckBoxAutoPID->isChecked());
}

// Texts typed into a set-up, whether Apply passes and the message.
struct TempCheckCase {
    bool cryostat;
    const char* start;
    const char* stop;
    const char* step;
    const char* accuracy;
    const char* stabilisation;
    const char* message; // "" when it passes
};

TEST_F(TemperatureProgram, SetUpChecksRefuseWithTheirMessages)
{
    const TempCheckCase cases[] = {
        {false, "20", "30", "2", "", "", ""},
        {false, "30", "20", "2", "", "", "Scan start temperature must less than stop temperature."},
        {false, "-5", "30", "2", "", "", "Scan start temperature out of range 0.0\xB0" "C to 50.0\xB0" "C"},
        {false, "20", "60", "2", "", "", "Scan stop temperature out of range 0.0\xB0" "C to 50.0\xB0" "C"},
        {false, "20", "30", "11", "", "", "Step temperature out of range 0.2\xB0" "C to 10.0\xB0" "C"},
        {true, "285", "287", "1", "0.1", "100", ""},
        {true, "285", "287", "1", "0.1", "101", "Stabilisation Period must be in the range 0 to 100 s"},
        {true, "285", "287", "1", "0.1", "-1", "Stabilisation Period must be in the range 0 to 100 s"},
        {true, "285", "287", "1", "11", "1", "Accuracy band out of range 0.1 K  to 10.0 K "},
        {true, "50", "287", "1", "0.1", "1", "Scan start temperature out of range 77.0 K  to 325.0 K "},
        {true, "100", "150", "1", "0.001", "1", "Accuracy band out of range 0.01 K  to 10.00 K "},
        // Taken as typed or refused by name: never rounded, cut or
        // replaced by the value before.
        {true, "285", "287", "1", "0.1", "2.5", "Stabilisation Period: '2.5' is not a valid integer value"},
        {true, "285", "287", "1", "0.1", "1000", "Stabilisation Period must be in the range 0 to 100 s"},
        {true, "285", "287", "1", "0.1", "nan", "Stabilisation Period: 'nan' is not a valid integer value"},
        {true, "285", "287", "1", "0.1", "1e400", "Stabilisation Period: '1e400' is not a valid integer value"},
        {true, "nan", "287", "1", "0.1", "1", "Scan start temperature: 'nan' is not a valid floating point value"},
        {true, "285", "1e400", "1", "0.1", "1", "Scan stop temperature: '1e400' is not a valid floating point value"},
        {true, "285", "287", "inf", "0.1", "1", "Step temperature: 'inf' is not a valid floating point value"},
        {true, "285", "287", "1", "nan", "1", "Accuracy band: 'nan' is not a valid floating point value"},
        {false, "inf", "30", "2", "", "", "Scan start temperature: 'inf' is not a valid floating point value"},
        {false, "20", "30", "-3", "", "", "Step temperature out of range 0.2\xB0" "C to 10.0\xB0" "C"},
    };
    for (const TempCheckCase& c : cases) {
        SCOPED_TRACE(std::string(c.start) + " " + c.stop + " " + c.step + " " + c.accuracy + " " + c.stabilisation);
        ui.clear();
        ui.setAutoAnswerMessages(true);
        std::unique_ptr<TSetupTempScanDlg> dlg;
        if (c.cryostat) {
            auto cryostat = std::make_unique<TSetupTempCryostatScanDlg>(main);
            cryostat->FormShow();
            type(cryostat->AccuracyVal, c.accuracy);
            type(cryostat->StabilisationVal, c.stabilisation);
            dlg = std::move(cryostat);
        } else {
            dlg = std::make_unique<TSetupTempScanDlg>(main);
            dlg->FormShow();
        }
        type(dlg->Wave[0], "350");
        type(dlg->Wave[1], "600");
        type(dlg->Wave[2], "600");
        type(dlg->StartVal, c.start);
        type(dlg->StopVal, c.stop);
        type(dlg->StepVal, c.step);
        const bool passes = *c.message == 0;
        EXPECT_EQ(dlg->ApplyBtnClick(), passes);
        if (passes) {
            EXPECT_TRUE(ui.messages().empty());
        } else {
            ASSERT_EQ(ui.messages().size(), 1u);
            const std::string message = c.message;
            EXPECT_EQ(latin1(ui.messages()[0].text), message);
            const bool noNumber = message.find("is not a valid") != std::string::npos;
            EXPECT_EQ(ui.messages()[0].caption, noNumber ? "Fault in entering parameter" : "Error: out of range");
        }
    }
}

TEST_F(TemperatureProgram, CryostatSettingsAreSavedAndAStabilisationThatIsNoNumberIsRefused)
{
    const std::string key = "\\Software\\Qorv\\Vexa\\6.10\\Spectral\\CryostatTempScanSetup\\Sample1";
    {
        TSetupTempCryostatScanDlg dlg(main);
        dlg.FormShow();
        type(dlg.Wave[0], "350");
        type(dlg.StartVal, "80");
        type(dlg.StopVal, "250");
        type(dlg.StepVal, "10");
        type(dlg.AccuracyVal, "0.26");
        type(dlg.StabilisationVal, "7");
        dlg.CheckBoxAutoPID->setChecked(false);
        ASSERT_TRUE(dlg.ApplyBtnClick());
        // 250 K: a resolution of 0.1 K and one decimal for the whole range.
        EXPECT_EQ(dlg.StartVal->text(), "80.0");
        EXPECT_EQ(dlg.AccuracyVal->text(), "0.3");
    }
    TRegIniQAZ saved(key);
    EXPECT_NEAR(saved.ReadFloat("", "AccuracyBand", -1), 0.3, 1e-6);
    EXPECT_EQ(saved.ReadInteger("", "StabilisationPeriod", -1), 7);
    EXPECT_FALSE(saved.ReadBool("", "UseAutoPID", true));
    EXPECT_NEAR(saved.ReadFloat("", "ExWavelength", -1), 350, 1e-6);
    EXPECT_FALSE(saved.ReadBool("", "Em1PolIn", true));

    TSetupTempCryostatScanDlg again(main);
    again.FormShow();
    EXPECT_EQ(again.StartVal->text(), "80.00");
    EXPECT_EQ(again.StabilisationVal->text(), "7");
    EXPECT_FALSE(again.CheckBoxAutoPID->isChecked());
    type(again.StabilisationVal, "x");
    ui.setAutoAnswerMessages(true);
    ui.clear();
    EXPECT_FALSE(again.ApplyBtnClick());
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(latin1(ui.messages()[0].text), "Stabilisation Period: 'x' is not a valid integer value");
    EXPECT_EQ(again.StabilisationVal->text(), "x");
    EXPECT_EQ(TRegIniQAZ(key).ReadInteger("", "StabilisationPeriod", -1), 7);
}

// ---- with a scripted instrument and controller

// The program's instrument with the detector readings scripted and every
// call logged, beside the lamp's switches and the waits' ticks.
class ScriptedInstrument : public FakeInstrument {
public:
    explicit ScriptedInstrument(std::vector<std::string>& log) : log_(log) {}
    int ReadDetector(int arm, int index, float, float& value) override
    {
        log_.push_back("read" + std::to_string(arm) + " " + std::to_string(index));
        if (throwAtRead > 0 && --throwAtRead == 0)
            throw vexa::Exception("Counter lost");
        if (abortAtRead > 0 && --abortAtRead == 0)
            statusDisplay().pressAbort();
        if (readings.empty()) {
            value = 1;
            return 0;
        }
        value = readings.front().first;
        const int r = readings.front().second;
        readings.pop_front();
        return r;
    }
    std::deque<std::pair<float, int>> readings; // value and answer per reading
    int throwAtRead = 0;                          // the n-th reading raises
    int abortAtRead = 0;                          // Abort Scan pressed during the n-th reading

private:
    std::vector<std::string>& log_;
};

class LoggingLamp : public SwitchableLamp {
public:
    explicit LoggingLamp(std::vector<std::string>& log) : log_(log) {}
    int SwitchOn() override
    {
        log_.push_back("lamp on");
        return 0;
    }
    int SwitchOff() override
    {
        log_.push_back("lamp off");
        return 0;
    }

private:
    std::vector<std::string>& log_;
};

class TemperatureScripted : public SteadyStateProgram {
protected:
    TemperatureScripted() : programInstrument(&runInstrument())
    {
        display.onPump = [this] { log.push_back("tick"); };
    }
    ~TemperatureScripted() override
    {
        scripted.reset();
        installRunInstrument(programInstrument);
    }

    // A water-bath scan (emission arm 2, detector B) in a new live window.
    TTemperatureScan& newScan(float start, float stop, float step, TPlot2dSpectralDlg*& plot)
    {
        auto scan = std::make_unique<TTemperatureScan>("", 400, "Temperature Scan");
        scan->SetParameters(start, stop, step, 0.1f, 1, 0.1f, true);
        TWaveArmSettings em;
        em.Wavelength = 600;
        em.DetIndex = 1;
        scan->SetEmArmSettings(em);
        scan->SetEmArm(2);
        scan->SetDescription("Em2");
        TTemperatureScan& held = *scan;
        auto* container = new TMeasContainer("TempScan", 1000, "Temperature Scan");
        container->AddScanAndShow(std::move(scan));
        plot = dynamic_cast<TPlot2dSpectralDlg*>(container->GetPlotWindow());
        return held;
    }
    // The controller's readings: n times the same value.
    void readTemperatures(int n, float value)
    {
        for (int i = 0; i < n; ++i)
            ctl.temperatures.push_back(value);
    }

    RunInstrument* programInstrument;
    std::vector<std::string> log;
    std::unique_ptr<ScriptedInstrument> scripted = std::make_unique<ScriptedInstrument>(log);
    DeviceController ctl;
    ScopedController controllerScope{ctl};
    TickingDisplay display{clock};
    LoggingLamp lamp{log};
};

TEST_F(TemperatureScripted, TheBathCoolsSettlesThenEachPointIsReadInTheLight)
{
    TPlot2dSpectralDlg* plot = nullptr;
    TTemperatureScan& scan = newScan(20, 22, 2, plot);
    scan.Data().assign(2, 55.0f); // earlier data is dropped
    // Cooling from 21 °C: 11 ticks at or below 20 °C, one above among them.
    readTemperatures(3, 21.0f);
    readTemperatures(5, 20.0f);
    readTemperatures(1, 20.2f);
    readTemperatures(6, 19.8f);
    // Point 20 °C is there at once; 22 °C after two ticks.
    readTemperatures(1, 20.0f);
    readTemperatures(1, 21.0f);
    readTemperatures(1, 22.0f);
    scripted->readings = {{100, 0}, {200, 0}};
    EXPECT_EQ(RunTemperatureScan(scan, plot, 1, lamp, *devices().TempSensor), RunDone);
    std::vector<std::string> expected{"lamp on"};
    expected.insert(expected.end(), 15, "tick");
    for (int ticks : {1, 2}) {
        expected.emplace_back("lamp off");
        expected.insert(expected.end(), size_t(ticks), "tick");
        expected.emplace_back("lamp on");
        expected.emplace_back("read2 1");
    }
    expected.emplace_back("lamp off");
    EXPECT_EQ(log, expected);
    EXPECT_EQ(values(scan), (std::vector<double>{100, 200}));
    EXPECT_EQ(plot->GetTrace(0)->points(), 2);
    EXPECT_FALSE(plot->live());
    EXPECT_TRUE(ui.messages().empty());
    // The bath was set to each point, the first before positioning.
    EXPECT_EQ(ctl.calls.front(), "SetTemperature 20");
    EXPECT_EQ(std::count(ctl.calls.begin(), ctl.calls.end(), "SetTemperature 22"), 1);
    EXPECT_EQ(scripted->calls.front(), "show count2");
    EXPECT_EQ(scripted->calls[1], "sample 2");
    EXPECT_FALSE(devices().TempSensor->HasWaitTimer);
}

// A 20-24 °C by 2 bath scan whose points read 100, 200, 300 unless the
// case changes something at the middle point (22 °C).
struct FailureCase {
    const char* name;
    std::vector<float> temperatures;             // the bath's readings after the first wait
    std::vector<std::pair<float, int>> readings; // the detector's (value, answer)
    bool abortInMiddleWait;
    int abortAtRead;
    int throwAtRead;
    MsgResult answer;            // to "Stop measurement ?"
    int result;
    std::vector<double> data;
    int questions;
    int reads;
    int middleTargets;           // times the bath was set to 22 °C
};

// Yes stops the scan at the points before; No measures the middle point
// again, the bath brought back to 22 °C first: no failed reading, and no
// hole, enters the scan.
TEST_F(TemperatureScripted, FailuresAskAndANoMeasuresThePointAgain)
{
    const std::vector<std::pair<float, int>> good{{100, 0}, {200, 0}, {300, 0}};
    const FailureCase cases[] = {
        {"failed reading, No", {20, 21, 22, 22, 24}, {{100, 0}, {777, 1}, {200, 0}, {300, 0}}, false, 0, 0, MrNo,
         RunDone, {100, 200, 300}, 1, 4, 2},
        // Back down from 24 °C to 22 °C before the point is read.
        {"bath past the next point, No", {20, 21, 24, 24, 22, 24}, good, false, 0, 0, MrNo, RunDone,
         {100, 200, 300}, 1, 3, 2},
        {"abort in the wait, No", {20, 21, 22, 24}, good, true, 0, 0, MrNo, RunDone, {100, 200, 300}, 1, 3, 2},
        // The next wait re-arms the button: the press must be seen before.
        {"abort while reading, Yes", {20, 21, 22, 24}, good, false, 1, 0, MrYes, RunStopped, {100}, 1, 1, 0},
        {"failed reading, Yes", {20, 21, 22, 24}, {{100, 0}, {777, 1}, {300, 0}}, false, 0, 0, MrYes, RunStopped,
         {100}, 1, 2, 1},
        {"library exception", {20, 21, 22, 24}, good, false, 0, 2, MrOk, RunStopped, {100}, 1, 2, 1},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        ui.clear();
        log.clear();
        ctl.calls.clear();
        ctl.temperatures.clear();
        TPlot2dSpectralDlg* plot = nullptr;
        TTemperatureScan& scan = newScan(20, 24, 2, plot);
        const LivePlot window(plot);
        readTemperatures(11, 20.0f); // the first wait
        for (float t : c.temperatures)
            readTemperatures(1, t);
        scripted->readings.assign(c.readings.begin(), c.readings.end());
        scripted->throwAtRead = c.throwAtRead;
        scripted->abortAtRead = c.abortAtRead;
        bool pressed = false;
        display.onPump = [&] {
            if (c.abortInMiddleWait && !pressed && devices().TempSensor->Target == 22.0f) {
                pressed = true;
                statusDisplay().pressAbort();
            }
        };
        ui.answerMessage(c.answer);
        const int result = RunTemperatureScan(scan, plot, 0, lamp, *devices().TempSensor);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(int(ui.messages().size()), c.questions);
        EXPECT_EQ(values(scan), c.data);
        if (c.result == RunStopped) {
            // The window stays with the point measured before the stop; the
            // scan ends at its temperature.
            ASSERT_FALSE(window.isNull());
            EXPECT_FALSE(window->live());
            EXPECT_EQ(window->GetTrace(0)->points(), 1);
            EXPECT_EQ(scan.GetPointCount(), 1);
            EXPECT_FLOAT_EQ(scan.GetXMax(), 20);
        } else {
            EXPECT_EQ(ui.messages()[0].text, "Stop measurement ?");
        }
        EXPECT_EQ(std::count(log.begin(), log.end(), "read2 1"), c.reads);
        EXPECT_EQ(std::count(ctl.calls.begin(), ctl.calls.end(), "SetTemperature 22"), c.middleTargets);
        EXPECT_EQ(log.back(), "lamp off");
        EXPECT_FALSE(devices().TempSensor->HasWaitTimer);
        EXPECT_FALSE(statusDisplay().panelVisible(PanelTemp));
        EXPECT_FALSE(main->Measuring());
        ClosePlotWithoutQuery(window);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(TemperatureScripted, ARunThatCannotStartEndsTheWaitAndClosesTheWindow)
{
    struct Case {
        const char* name;
        bool cryostat;
        const char* failingStep; // FakeInstrument step, or "" for the heater
    } const cases[] = {
        {"positioning fails", false, "mono2"},
        {"heater refused", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        ctl.calls.clear();
        scripted->failures.clear();
        ctl.answers.clear();
        if (*c.failingStep)
            scripted->failures[c.failingStep] = 10;
        else
            ctl.answers["CryostatSetHeaterAuto"] = 1;
        TPlot2dSpectralDlg* plot = nullptr;
        TTemperatureScan& scan = newScan(280, 282, 1, plot);
        const LivePlot window(plot);
        TTempDetector& device = c.cryostat ? static_cast<TTempDetector&>(*devices().Cryostat)
                                           : *devices().TempSensor;
        EXPECT_EQ(RunTemperatureScan(scan, plot, 0, lamp, device), RunStopped);
        EXPECT_TRUE(window.isNull() || !window->isVisible());
        EXPECT_EQ(std::count(log.begin(), log.end(), "tick"), 0);
        EXPECT_EQ(std::count(log.begin(), log.end(), "read2 1"), 0);
        EXPECT_EQ(log.back(), "lamp off");
        if (c.cryostat) {
            // The heater is switched off again and the cryostat left to its
            // own controls.
            const std::vector<std::string> tail(ctl.calls.end() - 3, ctl.calls.end());
            EXPECT_EQ(tail, (std::vector<std::string>{"CryostatRemote", "CryostatSetHeaterAuto 0", "CryostatLocal"}));
        }
        EXPECT_FALSE(main->Measuring());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(TemperatureScripted, CryostatTargetsCarryTheScansBandAndPeriod)
{
    TPlot2dSpectralDlg* plot = nullptr;
    TTemperatureScan& scan = newScan(280, 281, 1, plot);
    scan.SetParameters(280, 281, 1, 0.2f, 0, 0.1f, false);
    readTemperatures(1, 280.0f);
    readTemperatures(1, 281.0f);
    ASSERT_EQ(RunTemperatureScan(scan, plot, 0, lamp, *devices().Cryostat), RunDone);
    std::vector<std::string> set;
    for (const std::string& call : ctl.calls)
        if (call.rfind("CryostatSet", 0) == 0)
            set.push_back(call);
    EXPECT_EQ(set, (std::vector<std::string>{"CryostatSetHeaterAuto 1", "CryostatSetPIDAuto 0", "CryostatSet 280",
                                             "CryostatSetPIDAuto 0", "CryostatSet 281", "CryostatSetHeaterAuto 0"}));
    // Stabilisation 0 s: the first tick in the band settles each point.
    EXPECT_EQ(std::count(log.begin(), log.end(), "tick"), 2);
    EXPECT_FLOAT_EQ(devices().Cryostat->Tolerance, 0.2f);
}

TEST_F(TemperatureScripted, CorrectedPointsAreShownWhileTheScanKeepsTheRawSum)
{
    // The emission-2 B correction file rises linearly: its normalised value
    // at 600 nm is 600 / 850.
    QTemporaryDir dir;
    const std::string path = (dir.path() + "/em2b.cor").toStdString();
    writeCorrectionFile(path, 250, 850, 10, [](float nm) { return nm; });
    ASSERT_TRUE(CorrFiles().ChoosePath(TCorrFiles::Em2B, path));
    TPlot2dSpectralDlg* plot = nullptr;
    TTemperatureScan& scan = newScan(20, 22, 2, plot);
    scan.SetCorrectionFlags(false, true, false);
    readTemperatures(12, 20.0f);
    readTemperatures(1, 22.0f);
    scripted->readings = {{100, 0}, {60, 0}};
    ASSERT_EQ(RunTemperatureScan(scan, plot, 0, lamp, *devices().TempSensor), RunDone);
    EXPECT_EQ(values(scan), (std::vector<double>{100, 60}));
    EXPECT_NEAR(scan.GetEmFactor(), 600.0 / 850, 1e-5);
    ASSERT_EQ(plot->GetTrace(0)->points(), 2);
    EXPECT_NEAR(plot->GetTrace(0)->Data[1], 60 * 850.0 / 600, 1e-3);
    // Drawn again from the scan, the points are the same.
    vexa::FloatArray corrected;
    scan.ApplyCorrections(corrected);
    EXPECT_NEAR(corrected[0], 100 * 850.0 / 600, 1e-3);
}

} // namespace
} // namespace vexa::test
