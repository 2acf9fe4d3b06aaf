// Runs on the shipped instrument when the emulated controller falls silent
// during them (its NoReply switch, set and cleared in the registry as
// `tools/emulator controller set NoReply=1` does): the run after the fault
// measures light again, and a long wait tells the operator what it waits
// for and that Esc stops it. And the nanosecond lamp's set-up after a
// steady-state run: it shows the lamp's flash rate.

#include "ControllerSwitches.h"
#include "SteadyStateSupport.h"
#include "acquisition/TSetupEmScanDlg.h"
#include "controllerlib/emulator/ControllerSettings.h"
#include "hardware/Devices.h"
#include "hardware/StatusDisplay.h"
#include "hardware/TnFLamp.h"
#include "hardware/TnFLampSetupDlg.h"

#include <QAction>
#include <QTest>
#include <QDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QLabel>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include <functional>

namespace vexa::test {
namespace {

void setNoReply(bool on)
{
    Registry::instance().writeDWord(Hive::LocalMachine, vorb::ControllerSettingsKey, "NoReply", on ? 1 : 0);
}

class ControllerFaultRun : public SteadyStateProgram {
protected:
    ~ControllerFaultRun() override { setNoReply(false); }

    // An emission scan of sample 1 excited at 350 nm on emission arm 1's
    // steady-state photomultiplier, set up and started through its dialog;
    // `during` runs at each turn of the program's event loop while it runs.
    // The run's answer.
    int runEmissionScan(const char* from, const char* to, const char* dwell,
                        const std::function<void()>& during = {})
    {
        TSetupEmScanDlg dlg(main);
        dlg.FormShow();
        type(dlg.Wave[0], "350");
        dlg.Detector[1][1]->click();
        type(dlg.StartVal, from);
        type(dlg.StopVal, to);
        type(dlg.StepVal, "10");
        type(dlg.DwellVal, dwell);
        dlg.StartBtnClick();
        EXPECT_EQ(dlg.result(), 1);
        QTimer script;
        script.setInterval(0);
        if (during)
            QObject::connect(&script, &QTimer::timeout, during);
        script.start();
        return dlg.RunScans();
    }

    // "View > nF Lamp Setup ...": once the dialog runs its own loop, `act`
    // (the operator's clicks), then Esc. The measured frequency shown before
    // Esc; empty when the dialog never opened.
    QString inNsLampSetup(const std::function<void(TnFLampSetupDlg&)>& act)
    {
        QString shown;
        bool opened = false;
        QTimer operatorTurns;
        operatorTurns.setInterval(0);
        QObject::connect(&operatorTurns, &QTimer::timeout, [&] {
            auto* dlg = main->findChild<TnFLampSetupDlg*>("nFLampSetupDlg");
            if (!dlg || !dlg->isVisible() || opened || QThread::currentThread()->loopLevel() == 0)
                return;
            opened = true;
            act(*dlg);
            shown = dlg->findChild<QLabel*>("FreqValue")->text();
            QTest::keyClick(dlg, Qt::Key_Escape);
        });
        operatorTurns.start();
        main->Item("nFlampSetup")->trigger();
        QCoreApplication::processEvents(); // the dialog opens once the menu has returned
        EXPECT_TRUE(opened) << "the dialog never opened";
        return shown;
    }

    // The operator presses Esc in the main window.
    void pressEsc() { main->findChild<QAction*>("AbortShortcut")->trigger(); }
};

// The controller falls silent some seconds into an emission scan; the
// operator presses Esc and stops. Closing the shutter at the stop gets no
// answer, but the controller closed it all the same. Once the controller
// answers again, the next scan must open the shutter: it measures the
// sample's light, not the dark counts of a closed shutter.
TEST_F(ControllerFaultRun, TheScanAfterAShutterTimeOutMeasuresLight)
{
    uint32_t startMs = 0;
    uint32_t silentAtMs = 0;
    bool escPressed = false;
    ui.answerMessage(MrYes); // "Stop measurement ?"
    ui.answerMessage(MrOk);  // the shutter's time-out
    const int stopped = runEmissionScan("370", "450", "1", [&] {
        if (startMs == 0)
            startMs = clock.nowMs();
        if (silentAtMs == 0 && clock.nowMs() - startMs >= 7000) {
            setNoReply(true);
            silentAtMs = clock.nowMs();
        }
        // A command has met the silence and the program waits for its reply.
        if (!escPressed && silentAtMs != 0 && clock.nowMs() - silentAtMs >= 1500) {
            escPressed = true;
            pressEsc();
        }
    });
    EXPECT_EQ(stopped, 4);
    ASSERT_TRUE(escPressed);
    ASSERT_EQ(ui.messages().size(), 2u);
    EXPECT_EQ(ui.messages()[0].text, "Stop measurement ?");
    EXPECT_EQ(ui.messages()[1].caption, "Vorb Controller Error");
    EXPECT_NE(ui.messages()[1].text.indexOf("Xe Shutter (26)"), -1) << ui.messages()[1].text.toStdString();
    EXPECT_NE(ui.messages()[1].text.indexOf("time out"), -1);
    // It says what to check, as every controller report does.
    EXPECT_TRUE(ui.messages()[1].text.endsWith(QString::fromStdString(NoAnswerAdvice)))
        << ui.messages()[1].text.toStdString();
    // The controller carried the close out without answering.
    EXPECT_FALSE(instrument::World::instance().bench().xenonShutterOpen);

    setNoReply(false);
    ui.clear();
    ASSERT_EQ(runEmissionScan("370", "390", "1"), 0);
    EXPECT_TRUE(ui.messages().empty());
    TPlot2dSpectralDlg* plot = activeSpectralWindow();
    ASSERT_NE(plot, nullptr);
    const std::vector<double> got = values(dynamic_cast<const TScan&>(plot->container().GetScan(0)));
    ASSERT_EQ(got.size(), 3u);
    // Lit by the xenon lamp: a thousand counts and more a point, where a
    // closed shutter leaves a few dark counts.
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(370 + 10 * i);
        EXPECT_GT(got[i], 1000);
    }
    const double nm = 390;
    EXPECT_NEAR(got[2] / got[0], sample1Emission(nm) * detectorResponse(nm) / (sample1Emission(370) * detectorResponse(370)),
                0.15 * got[2] / got[0]);
    EXPECT_FALSE(instrument::World::instance().bench().xenonShutterOpen);
}

// A silent controller holds a monochromator move until its 100 s time-out.
// After a few seconds of it the status says what the program waits for and
// that Esc stops it; Esc does, and the status no longer says so.
TEST_F(ControllerFaultRun, ALongWaitSaysWhatItWaitsForAndThatEscStopsIt)
{
    uint32_t silentAtMs = 0;
    std::string shortly, later;
    ui.setAutoAnswerMessages(true);
    ui.answerMessage(MrYes); // "Stop measurement ?"
    // Readings too short to wait on: the program turns its messages between
    // points, and the next command is a point's move.
    const int stopped = runEmissionScan("400", "700", "0.1", [&] {
        if (silentAtMs == 0) {
            if (statusDisplay().text(OperationPanel).find("Scanning") == std::string::npos)
                return;
            setNoReply(true);
            silentAtMs = clock.nowMs();
            return;
        }
        if (!later.empty())
            return;
        const uint32_t waited = clock.nowMs() - silentAtMs;
        if (shortly.empty() && waited >= 1000)
            shortly = statusDisplay().text(OperationPanel);
        if (waited >= 5000) {
            later = statusDisplay().text(OperationPanel);
            pressEsc();
        }
    });
    EXPECT_EQ(stopped, 4);
    ASSERT_FALSE(later.empty()) << "the wait never lasted";
    EXPECT_EQ(shortly.find("Waiting"), std::string::npos) << shortly;
    EXPECT_EQ(later, "  Waiting for the controller's answer to Em1 Monochromator (2) Move... Press Esc to stop.");
    EXPECT_LT(clock.nowMs() - silentAtMs, 100000u);
    EXPECT_EQ(statusDisplay().text(OperationPanel).find("Waiting"), std::string::npos);
}

// A steady-state scan turns the excitation mirrors to the xenon lamp. Then
// "View > nF Lamp Setup ...", "Switch Lamp On": once the ramp has reached
// the lamp's 40 kHz, the measured flash rate is the lamp's, as it is right
// after the program's start, not 0.
TEST_F(ControllerFaultRun, TheNsLampSetupMeasuresTheLampAfterAXenonScan)
{
    ASSERT_EQ(runEmissionScan("400", "420", "0.1"), 0);
    ASSERT_EQ(instrument::World::instance().bench().facedPort[0], 2);
    ui.clear();
    const QString shown = inNsLampSetup([](TnFLampSetupDlg& dlg) {
        dlg.findChild<QToolButton*>("SpeedButtonOnOff")->click();
        // The ramp's five steps, its end, then a reading at 40 kHz.
        for (int tick = 0; tick < 7; ++tick)
            dlg.UpdatenFLampData();
    });
    EXPECT_TRUE(ui.messages().empty());
    EXPECT_NEAR(shown.toDouble(), 40.0, 0.5) << shown.toStdString();
    EXPECT_EQ(instrument::World::instance().bench().facedPort[0], 0);
}

// The lamp switched on in its set-up, then a steady-state scan with the
// lamp still flashing: the scan turns the mirrors to the xenon lamp. The
// set-up opened again measures the lamp as it opens and at its next
// reading, not 0.
TEST_F(ControllerFaultRun, TheNsLampSetupFoundOnMeasuresTheLampAfterAXenonScan)
{
    inNsLampSetup([](TnFLampSetupDlg& dlg) {
        dlg.findChild<QToolButton*>("SpeedButtonOnOff")->click();
        for (int tick = 0; tick < 7; ++tick)
            dlg.UpdatenFLampData();
    });
    ASSERT_TRUE(devices().nsLamp->IsOn());
    ASSERT_EQ(runEmissionScan("400", "420", "0.1"), 0);
    ASSERT_EQ(instrument::World::instance().bench().facedPort[0], 2);
    ASSERT_TRUE(devices().nsLamp->IsOn());
    ui.clear();
    QString atOpening;
    const QString atReading = inNsLampSetup([&](TnFLampSetupDlg& dlg) {
        atOpening = dlg.findChild<QLabel*>("FreqValue")->text();
        dlg.UpdatenFLampData();
    });
    EXPECT_TRUE(ui.messages().empty());
    EXPECT_NEAR(atOpening.toDouble(), 40.0, 0.5) << atOpening.toStdString();
    EXPECT_NEAR(atReading.toDouble(), 40.0, 0.5) << atReading.toStdString();
    EXPECT_EQ(instrument::World::instance().bench().facedPort[0], 0);
}

} // namespace
} // namespace vexa::test
