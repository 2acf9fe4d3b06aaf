// The manual measurement through the whole program: the shipped
// configuration, the card library on the emulated card and the manual
// clock. "New Measurement..." opens the window; New measures a decay with
// a 2 s time stop into a new lifetime window; Add measures into the active
// window; Stop during a run asks and, answered Yes, removes the decay Add
// was measuring; the container saves and reads back. The configuration as
// shipped measures a visible decay. In time-tag mode the card stays in the
// window's mode through Apply and Add, stops on the condition its form
// shows, and a run without events says so. Also the window's own rules:
// the pending-action replay, the window choice and a window without a card.

#include "platform/Clock.h"
#include "platform/Registry.h"
#include "platform/RunScope.h"
#include "ControllerSwitches.h"
#include "ScriptedUi.h"
#include "StubController.h"
#include "hardware/ControllerLibrary.h"
#include "hardware/Devices.h"
#include "hardware/StatusDisplay.h"
#include "acquisition/TFormCardOnlyControl.h"
#include "acquisition/RunAutosave.h"
#include "acquisition/TFormTT.h"
#include "acquisition/TTTMeas.h"
#include "acquisition/TLTStatusForm.h"
#include "acquisition/tStatusUpdate.h"
#include "hardware/TLifetimeDLL.h"
#include "core/TMeasContainer.h"
#include "plots/TPlot2DDlg.h"
#include "shell/TQAZAppForm.h"
#include "core/TTimeScan.h"
#include "TestSupport.h"
#include "PlotTestSupport.h"
#include "hardware/TnFLamp.h"
#include "hardware/TusLamp.h"
#include "instrument/World.h"
#include "shell/VexaProgram.h"
#include "widgets/TFloSpEdit.h"
#include "controllerlib/VorbRegistry.h"
#include "controllerlib/emulator/EmulatedController.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <cstdlib>
#include <functional>
#include <numeric>
#include <string_view>

namespace vexa::test {
namespace {

const std::string SetKey = "\\Software\\Qorv\\Vexa\\6.10\\Lifetime\\QAZTCSPC\\SDParamSet0";

// Parameter set 0 of the card library: the "50ns" range with `channels`
// channels (divider index: 4096 >> index) and a time stop.
void saveTimedSet(int dividerIndex, const char* seconds)
{
    Registry& r = Registry::instance();
    r.writeDWord(Hive::LocalMachine, SetKey, "TimeRangeIndex", 4);
    r.writeDWord(Hive::LocalMachine, SetKey, "NumChansDivIndex", static_cast<uint32_t>(dividerIndex));
    r.writeDWord(Hive::LocalMachine, SetKey, "StopConditionIndex", 1);
    r.writeString(Hive::LocalMachine, SetKey + "\\StopValues", "StopCond1", seconds);
}

// Parameter set 1 (the sample holder's position 2): the "50ns" range with
// 1024 channels, stopping on `condition` (0 peak counts, 1 time) with the
// given stop values of both conditions.
void saveSet1(uint32_t condition, const char* peakCounts, const char* seconds)
{
    Registry& r = Registry::instance();
    const std::string set1 = SetKey.substr(0, SetKey.size() - 1) + "1";
    r.writeDWord(Hive::LocalMachine, set1, "TimeRangeIndex", 4);
    r.writeDWord(Hive::LocalMachine, set1, "NumChansDivIndex", 2);
    r.writeDWord(Hive::LocalMachine, set1, "StopConditionIndex", condition);
    r.writeString(Hive::LocalMachine, set1 + "\\StopValues", "StopCond0", peakCounts);
    r.writeString(Hive::LocalMachine, set1 + "\\StopValues", "StopCond1", seconds);
}

const std::string CardEmulatorKey = "\\Software\\Qorv\\Vexa\\6.10\\Lifetime\\QAZTCSPC\\Emulator";

// One of the emulated card's fault switches thrown.
void throwCardSwitch(const char* name)
{
    Registry::instance().writeDWord(Hive::LocalMachine, CardEmulatorKey, name, 1);
}

std::vector<float> scanCounts(const TMeasurement& m)
{
    const auto& scan = dynamic_cast<const TTimeScan&>(m);
    return std::vector<float>(scan.Data().begin(), scan.Data().end());
}

// Photons of a time-tag histogram.
long photons(const std::vector<long>& histogram)
{
    return std::accumulate(histogram.begin(), histogram.end(), 0L);
}

// The card's histogram of page 0 now.
std::vector<float> cardHistogram(size_t channels)
{
    TLifetimeDLL* card = TLifetimeDLL::Current();
    std::vector<uint32_t> page(channels);
    uint32_t* pages[LIFETIME_PAGE_POINTERS] = {page.data()};
    EXPECT_EQ(card ? card->GetData(pages) : 99, 0);
    return std::vector<float>(page.begin(), page.end());
}

// The card library's live set-up form.
QWidget* cardForm()
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->objectName() == "FormLifetimeLive")
            return top;
    return nullptr;
}

// The emulated controller served by the test itself on a pseudo-terminal of
// its own, named as the program's controller port in place of the shipped
// one, so that the test can throw its fault switches while the program
// talks to it.
struct TestsController {
    TestsController()
    {
        Registry::instance().writeString(Hive::LocalMachine, vorb::HardwareKey, "CommPortName",
                                         far.terminalPath().substr(5));
    }
    vorb::EmulatedController far{vorb::ControllerSettings::fromRegistry()};
};

// What "View > nF Lamp Setup ..." met with the controller silent: the boxes
// shown while it opened, the controller's command count then and after Esc,
// the EHT it showed, and whether Esc closed it.
struct SilentNsLampSetup {
    std::vector<MessageBoxCall> messagesWhenOpen;
    int commandsWhenOpen = -1;
    int commandsAfterClose = -1;
    QString ehtShown;
    bool closed = false;
};

class ManualMeasurementTest : public ::testing::Test {
protected:
    ManualMeasurementTest()
    {
        Registry& reg = Registry::instance();
        reg.deleteKey(Hive::CurrentUser, "\\Software");
        reg.deleteKey(Hive::LocalMachine, "\\Software");
        reg.importRegFile(fixturePath("../../data/Vexa.reg"));
        saveTimedSet(2, "2");
    }
    ~ManualMeasurementTest() override
    {
        ui.setAutoAnswerMessages(true);
        program.Close();
    }

    TQAZAppForm& start()
    {
        // Each program start finds the instrument as it powers on, with the
        // registry's settings of the moment.
        vexa::instrument::World::instance().reset();
        TQAZAppForm& f = program.Start({});
        // The start-up leaves the flash lamp off; the operator switches it
        // on (its configured 40 kHz: about 800 photons/s at the detector).
        if (devices().nsLamp) {
            EXPECT_EQ(devices().nsLamp->SwitchOn(), 0);
        }
        return f;
    }
    // "View > nF Lamp Setup ..." opened with the controller silent from now
    // on; Esc once the dialog runs its own loop.
    SilentNsLampSetup openSilent(TestsController& controller, TQAZAppForm& f)
    {
        SilentNsLampSetup got;
        controller.far.setSetting(vorb::ControllerSetting::NoReply, 1);
        clock.setStepPerRead(10);
        ui.clear();
        ui.setAutoAnswerMessages(true);
        QTimer operatorTurns;
        operatorTurns.setInterval(0);
        QObject::connect(&operatorTurns, &QTimer::timeout, [&] {
            // The operator's keys reach the dialog once its own loop runs,
            // not while it is still being shown.
            auto* dlg = f.findChild<QDialog*>("nFLampSetupDlg");
            if (!dlg || !dlg->isVisible() || got.commandsWhenOpen >= 0 || QThread::currentThread()->loopLevel() == 0)
                return;
            got.messagesWhenOpen = ui.messages();
            got.commandsWhenOpen = controller.far.commands();
            got.ehtShown = dlg->findChild<TFloSpEdit*>("FlospeditEHT")->GetText();
            QTest::keyClick(dlg, Qt::Key_Escape);
        });
        operatorTurns.start();
        f.Item("nFlampSetup")->trigger();
        // The set-up opens once the menu has returned.
        QCoreApplication::processEvents();
        clock.setStepPerRead(1);
        got.commandsAfterClose = controller.far.commands();
        got.closed = f.findChild<QDialog*>("nFLampSetupDlg") == nullptr;
        return got;
    }
    TFormCardOnlyControl* openManualWindow(TQAZAppForm& f, const char* item = "VexaNewMeasurement")
    {
        f.Item(item)->trigger();
        return f.findChild<TFormCardOnlyControl*>();
    }
    // The time-tag window, opened with the sample holder at position 2
    // (parameter set 1).
    TFormCardOnlyControl* openTimeTagAtPosition2(TQAZAppForm& f)
    {
        devices().SampleHolder->Position = 2;
        return openManualWindow(f, "ActionNewTT");
    }
    // A program started for decays that run until they are stopped (an
    // hour's time stop), with the manual window open.
    TFormCardOnlyControl* openForLongDecays(TQAZAppForm*& form)
    {
        saveTimedSet(2, "3600");
        form = &start();
        return openManualWindow(*form);
    }
    // A program started with the emulated card's DMA transfers never
    // ending (its fault switch), with the manual window open.
    TFormCardOnlyControl* openWithStuckTransfers(TQAZAppForm*& form)
    {
        throwCardSwitch("DMAStuck");
        form = &start();
        return openManualWindow(*form);
    }
    TPlot2DDlg* activePlot(TQAZAppForm& f) const
    {
        QMdiSubWindow* sub = f.mdiArea()->activeSubWindow();
        return sub ? qobject_cast<TPlot2DDlg*>(sub->widget()) : nullptr;
    }
    // A lifetime window holding one empty decay of `channels` points, not
    // live; it is the active window on return.
    TPlot2DDlg* showDecayWindow(TQAZAppForm& f, int channels)
    {
        auto* container = new TMeasContainer("Other", 1500, "Multiple Scans");
        auto decay = std::make_unique<TTimeScan>("Decay" + std::to_string(channels), 5000, "Time Scan");
        decay->SetTimeAxis(channels, 1, 25.6f / float(channels), 1, 20);
        decay->AllocateData();
        container->AddScanAndShow(std::move(decay));
        TPlot2DDlg* window = activePlot(f);
        if (window)
            window->ClearLiveMode();
        return window;
    }

    // New in time-tag mode: one run whose event list goes to `file`. A run
    // still going after 30 s of the clock (its stop never came) is stopped
    // here, so that the fault shows as a failure, not a hang.
    struct TimeTagOutcome {
        std::vector<long> histogram; // from the saved histogram file; empty: none
        bool stoppedByTest = false;
        QStringList log;
    };
    TimeTagOutcome runTimeTagged(TQAZAppForm& f, TFormCardOnlyControl& w, const QString& file)
    {
        TimeTagOutcome out;
        QTimer watchdog;
        watchdog.setInterval(0);
        const uint32_t startMs = clock.nowMs();
        QObject::connect(&watchdog, &QTimer::timeout, [&] {
            if (clock.nowMs() - startMs > 30000 && w.Acquiring()) {
                out.stoppedByTest = true;
                w.StopButton()->click();
            }
        });
        watchdog.start();
        ui.answerFile(file);
        const QList<TFormTT*> before = f.findChildren<TFormTT*>();
        w.StartButton()->click();
        for (TFormTT* tt : f.findChildren<TFormTT*>())
            if (!before.contains(tt))
                out.log = tt->MemoTT()->toPlainText().split('\n');
        QFile h(TTTMeas::HistogramFileName(file));
        if (h.open(QIODevice::ReadOnly))
            for (const QByteArray& line : h.readAll().split('\n'))
                if (!line.trimmed().isEmpty())
                    out.histogram.push_back(line.trimmed().toLong());
        return out;
    }

    ManualClock clock{0, 1};
    ScopedClock clockScope{clock};
    ScriptedUi ui;
    QTemporaryDir dir;
    VexaProgram program;
};

TEST_F(ManualMeasurementTest, NewAddStopAndSaveOnTheEmulatedCard)
{
    TQAZAppForm& f = start();
    ASSERT_TRUE(f.Item("VexaNewMeasurement")->isEnabled());
    TFormCardOnlyControl* w = openManualWindow(f);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), "Manual Measurement");
    EXPECT_FALSE(w->CardError());
    EXPECT_TRUE(f.ManualWindowFlag());
    EXPECT_FALSE(f.Item("VexaNewMeasurement")->isEnabled());
    EXPECT_FALSE(w->PauseButton()->isEnabled()); // no window to add to yet
    const int decays = TLTLiveSampleSetupDlg::DecayCounter();

    // New: a 2 s decay into a new lifetime window.
    w->StartButton()->click();
    TPlot2DDlg* plot = activePlot(f);
    ASSERT_NE(plot, nullptr);
    TMeasContainer& c = plot->container();
    EXPECT_EQ(c.GetDescription(), "Decay");
    EXPECT_EQ(c.GetTypeCode(), 1500);
    ASSERT_EQ(c.ScanCount(), 1);
    EXPECT_EQ(c.GetScan(0).GetDescription(), "Decay" + std::to_string(decays + 1));
    const std::vector<float> first = scanCounts(c.GetScan(0));
    ASSERT_EQ(first.size(), 1024u);
    EXPECT_EQ(first, cardHistogram(1024));
    EXPECT_GT(std::accumulate(first.begin(), first.end(), 0.0), 1000.0);
    const float seconds = dynamic_cast<const TTimeScan&>(c.GetScan(0)).GetAcqTime();
    EXPECT_GE(seconds, 2.0f);
    EXPECT_LT(seconds, 2.5f);
    EXPECT_FALSE(w->StartButton()->isChecked());
    EXPECT_FALSE(f.Measuring());
    EXPECT_FALSE(w->StatusForm()->isVisible());
    EXPECT_EQ(w->StatusForm()->ScansDone(), 1); // the progress counts one scan

    // Add: a second decay into the active window, which keeps its name.
    w->PauseButton()->setEnabled(true);
    w->PauseButton()->click();
    ASSERT_EQ(c.ScanCount(), 2);
    EXPECT_EQ(c.GetDescription(), "Decay");
    EXPECT_EQ(scanCounts(c.GetScan(1)), cardHistogram(1024));
    EXPECT_EQ(plot->TraceCount(), 2);
    EXPECT_EQ(f.mdiArea()->subWindowList().size(), 1);

    // Stop during an Add run: the card stops and the run ends as a completed
    // one, without a question, keeping the decay. The window refuses to
    // close meanwhile, and says why.
    bool closeRefused = false;
    auto duringRun = [&](const std::function<void()>& action) {
        auto* timer = new QTimer(w);
        timer->setInterval(0);
        QObject::connect(timer, &QTimer::timeout, [w, timer, action] {
            if (!w->Acquiring())
                return;
            timer->stop();
            action();
        });
        timer->start();
    };
    duringRun([&] {
        closeRefused = !w->close();
        w->StopButton()->click();
    });
    ui.answerMessage(MrOk);
    w->PauseButton()->click();
    EXPECT_TRUE(closeRefused);
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text, RunFilledWindow::StopFirstText);
    ui.clear();
    ASSERT_EQ(c.ScanCount(), 3);
    EXPECT_EQ(plot->TraceCount(), 3);
    EXPECT_EQ(scanCounts(c.GetScan(2)), cardHistogram(1024));
    EXPECT_LT(dynamic_cast<const TTimeScan&>(c.GetScan(2)).GetAcqTime(), 2.0f);
    EXPECT_EQ(TLTLiveSampleSetupDlg::DecayCounter(), decays + 3);

    // Esc during an Add run: the question; Yes ends it as an operator stop,
    // which takes the decay out of the window again and gives the card's
    // form its controls back.
    duringRun([&] { f.findChild<QAction*>("AbortShortcut")->trigger(); });
    ui.answerMessage(MrYes);
    w->PauseButton()->click();
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text, "Stop measurement ?");
    EXPECT_EQ(c.ScanCount(), 3);
    EXPECT_EQ(plot->TraceCount(), 3);
    EXPECT_EQ(TLTLiveSampleSetupDlg::DecayCounter(), decays + 3);
    ASSERT_NE(cardForm(), nullptr);
    EXPECT_TRUE(cardForm()->findChild<QWidget*>("ComboBoxTimeRange")->isEnabled());
    EXPECT_TRUE(cardForm()->findChild<QWidget*>("ButtonOK")->isEnabled());

    // The container saves as a lifetime file and reads back equal.
    const std::string path = (dir.path() + "/run.fl").toStdString();
    c.SaveAs(path);
    EXPECT_TRUE(c.Saved);
    TMeasContainer back("", 0, "");
    back.LoadFromFile(path);
    ASSERT_EQ(back.ScanCount(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(scanCounts(back.GetScan(i)), scanCounts(c.GetScan(i)));

    if (const char* shots = std::getenv("VEXA_SCREENSHOT_DIR"))
        f.grab().save(QString::fromLocal8Bit(shots) + "/manual-measurement.png");

    // Closing frees the window and gives the main window its items back.
    EXPECT_TRUE(w->close());
    QCoreApplication::processEvents(); // the main window frees it
    EXPECT_FALSE(f.ManualWindowFlag());
    EXPECT_TRUE(f.Item("VexaNewMeasurement")->isEnabled());
}

// Esc during an Add run, answered Yes, takes the decay Add was measuring out
// of the container again: the window draws the container as it now stands
// (the decay's curve and its label gone), and so does the file saved from
// it, opened again.
TEST_F(ManualMeasurementTest, ADecayTakenOutAfterAStoppedAddLeavesTheWindowsPicture)
{
    saveTimedSet(2, "10");
    TQAZAppForm& f = start();
    TFormCardOnlyControl* w = openManualWindow(f);
    ASSERT_NE(w, nullptr);
    w->StartButton()->click(); // New: 10 s
    TPlot2DDlg* plot = activePlot(f);
    ASSERT_NE(plot, nullptr);
    const std::vector<float> first = scanCounts(plot->container().GetScan(0));

    // Add; Esc after about 3 s; Yes.
    uint32_t addStartMs = 0;
    QTimer hand;
    hand.setInterval(0);
    QObject::connect(&hand, &QTimer::timeout, [&] {
        if (!w->Acquiring())
            return;
        if (addStartMs == 0)
            addStartMs = clock.nowMs();
        if (clock.nowMs() - addStartMs < 3000)
            return;
        hand.stop();
        QTest::keyClick(plot, Qt::Key_Escape);
    });
    hand.start();
    ui.clear();
    ui.answerMessage(MrYes);
    w->PauseButton()->setEnabled(true);
    w->PauseButton()->click();
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text, "Stop measurement ?");
    ASSERT_EQ(plot->container().ScanCount(), 1);
    EXPECT_EQ(scanCounts(plot->container().GetScan(0)), first);
    expectDrawsItsContainer(*plot);

    // Save, and the file opened again.
    const QString path = dir.filePath("one.fl");
    ui.answerFile(path);
    plot->item("SaveItem")->trigger();
    ui.answerFiles(QStringList{path});
    f.Item("OpenItem")->trigger();
    TPlot2DDlg* reopened = activePlot(f);
    ASSERT_NE(reopened, nullptr);
    ASSERT_NE(reopened, plot);
    ASSERT_EQ(reopened->TraceCount(), 1);
    EXPECT_EQ(drawnTraces(*reopened)[0].values, drawnTraces(*plot)[0].values);
}

TEST_F(ManualMeasurementTest, NoCardIsReportedAndTheWindowCloses)
{
    // The emulated card's switch: the PCI scan finds nothing.
    throwCardSwitch("NoCard");
    ui.answerMessage(MrOk); // the start-up probe finds the card library without a card
    TQAZAppForm& f = start();
    ui.clear();
    ui.answerMessage(MrOk);
    // The command stays usable here: the test presses it regardless.
    f.LTManualTCSPCItemClick(0);
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text, "Darvo Card not detected.");
    EXPECT_EQ(ui.messages()[0].caption, "Darvo Error");
    EXPECT_FALSE(f.ManualWindowFlag());
}

// A stored stop value of the card's set-up that the card cannot take (no
// number, or no stop the set-up takes) does not cost the card: the start-up
// (set 0), or the new measurement at the sample holder's position 2
// (set 1), says which value held what and that its default is used and
// stored in its place; the program goes on, the card's set-up shows the
// default, and the value the operator types there and applies is stored.
TEST_F(ManualMeasurementTest, ADamagedStoredStopValueIsToldAndMendedInTheCardSetUp)
{
    const struct {
        int set;
        uint32_t condition; // the set's, and the damaged value's
        const char* stored;
        const char* reason;
        const char* taken; // stored in its place
        const char* shown;
        const char* typed;
        const char* kept; // stored by Apply
    } cases[] = {
        {0, 1, "abc", "'abc' is not a valid floating point value", "10", "10.000", "3", "3.000"},
        {0, 1, "1e999", "'1e999' is not a valid floating point value", "10", "10.000", "2.5", "2.500"},
        {0, 1, "16777217", "'16777217' is not a stop value from 0 to 16777216", "10", "10.000", "4", "4.000"},
        {0, 0, "-5", "'-5' is not a stop value from 0 to 16777216", "10000", "10000", "5000", "5000"},
        {1, 1, "", "'' is not a valid floating point value", "10", "10.000", "1.5", "1.500"},
        {1, 1, "nan", "'nan' is not a valid floating point value", "10", "10.000", "2", "2.000"},
        // A number where a text belongs (written by hand as a DWORD).
        {0, 1, "dword:5", "it is not stored as a text", "10", "10.000", "5", "5.000"},
        {1, 1, "dword:5", "it is not stored as a text", "10", "10.000", "2", "2.000"},
    };
    Registry& r = Registry::instance();
    for (const auto& c : cases) {
        const std::string name = "StopCond" + std::to_string(c.condition);
        SCOPED_TRACE("set " + std::to_string(c.set) + " " + name + " '" + c.stored + "'");
        const std::string set = SetKey.substr(0, SetKey.size() - 1) + std::to_string(c.set);
        if (c.set == 1)
            saveSet1(c.condition, "10000", "1");
        r.writeDWord(Hive::LocalMachine, set, "StopConditionIndex", c.condition);
        if (std::string_view(c.stored).starts_with("dword:"))
            r.writeDWord(Hive::LocalMachine, set + "\\StopValues", name, uint32_t(std::stoul(c.stored + 6)));
        else
            r.writeString(Hive::LocalMachine, set + "\\StopValues", name, c.stored);
        auto stored = [&] {
            const auto v = r.readValue(Hive::LocalMachine, set + "\\StopValues", name);
            return v ? v->data : std::string("(none)");
        };
        ui.clear();
        ui.answerMessage(MrOk);
        TQAZAppForm& f = start();
        // Set 0 is the card's at start-up: told then.
        EXPECT_EQ(ui.messages().size(), c.set == 0 ? 1u : 0u);
        TFormCardOnlyControl* w = c.set == 0 ? openManualWindow(f) : openTimeTagAtPosition2(f);
        ASSERT_EQ(ui.messages().size(), 1u);
        EXPECT_EQ(ui.messages()[0].text.toStdString(),
                  "The stored stop value \"" + name + "\" below " + set + "\\StopValues could not be taken: "
                      + c.reason + ".\nIts default, " + c.taken + ", is used and stored in its place.");
        EXPECT_EQ(ui.messages()[0].caption.toStdString(), "Darvo Warning");
        EXPECT_EQ(ui.messages()[0].icon, MsgIcon::Warning);
        EXPECT_EQ(stored(), c.taken);
        ASSERT_NE(w, nullptr);
        ASSERT_NE(cardForm(), nullptr);
        auto* value = cardForm()->findChild<QLineEdit*>("FlospeditStopValue");
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->text(), c.shown);

        // The operator types the value meant and applies it.
        QTest::mouseClick(value, Qt::LeftButton);
        value->selectAll();
        QTest::keyClicks(value, c.typed);
        QTest::mouseClick(cardForm()->findChild<QPushButton*>("ButtonOK"), Qt::LeftButton);
        EXPECT_EQ(stored(), c.kept);
        EXPECT_EQ(ui.messages().size(), 1u);
        program.Close();
    }
}

TEST_F(ManualMeasurementTest, StopPressesAbortOnlyForTheSweepsOfTheMicrosecondLamp)
{
    TQAZAppForm& f = start();
    // Sample 1 names the microsecond lamp's port: the window turns the
    // excitation mirrors to it as it opens.
    Registry::instance().writeDWord(Hive::CurrentUser, "\\Software\\Qorv\\Vexa\\6.10\\SigRate\\Sample1", "LampIndex", 1);
    TFormCardOnlyControl* w = openManualWindow(f);
    ASSERT_NE(w, nullptr);
    ASSERT_NE(dynamic_cast<TusLamp*>(w->Lamp()), nullptr);
    TLifetimeDLL* card = TLifetimeDLL::Current();
    ASSERT_NE(card, nullptr);
    // Only a card library that counts lamp sweeps runs the sweep loop, which
    // ends on the abort without asking; the histogram loop would ask.
    for (const bool sweeps : {false, true}) {
        SCOPED_TRACE(sweeps);
        card->MCSLoadOffset = sweeps ? +[]() -> uint8_t { return 0; } : nullptr;
        card->MCSCheckEndOfSweep = card->MCSLoadOffset;
        f.BeginMeasurement();
        card->StartAcquisition();
        ASSERT_TRUE(w->Acquiring());
        w->StopButton()->click();
        EXPECT_FALSE(w->Acquiring());
        EXPECT_EQ(f.AbortRequested(), sweeps);
        f.EndMeasurement();
    }
    card->MCSLoadOffset = nullptr;
    card->MCSCheckEndOfSweep = nullptr;
}

TEST_F(ManualMeasurementTest, PendingApplyIsReplayedOnceWhenTheLockIsFree)
{
    TQAZAppForm& f = start();
    TFormCardOnlyControl* w = openManualWindow(f);
    ASSERT_NE(w, nullptr);
    StubController ctl;
    ScopedController scoped(ctl);
    ctl.busyAnswer = 1;
    w->ApplyButton()->click();
    w->ApplyButton()->click();
    EXPECT_EQ(w->Pending(), TLTLiveSampleSetupDlg::PendingApply);
    w->tmrSampleSetupLiveSigUpdateExpired(); // still held: nothing
    ctl.busyAnswer = 0;
    w->tmrSampleSetupLiveSigUpdateExpired();
    w->tmrSampleSetupLiveSigUpdateExpired();
    EXPECT_EQ(w->Pending(), TLTLiveSampleSetupDlg::PendingNone);
    EXPECT_EQ(std::count(ctl.calls.begin(), ctl.calls.end(), "SetBusy ApplyBtn"), 1);
    EXPECT_EQ(std::count(ctl.calls.begin(), ctl.calls.end(), "ClearBusy ApplyBtn"), 1);
    EXPECT_EQ(w->SigUpdateTimer()->interval(), 100);
    EXPECT_TRUE(w->SigUpdateTimer()->isActive());
    EXPECT_EQ(w->HardwareError(), 0);
}

TEST_F(ManualMeasurementTest, AddNeedsALifetimeWindowWithTheCardsChannelCount)
{
    TQAZAppForm& f = start();
    TFormCardOnlyControl* w = openManualWindow(f);
    ASSERT_NE(w, nullptr);
    // Add chosen with no plot window: refused, back to New.
    ui.answerMessage(MrOk);
    w->findChild<QRadioButton*>("rbSampleSetupLiveWindowAdd")->click();
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text,
              "Container either does not exist or cannot accept lifetime measurements");
    EXPECT_EQ(w->WindowChoice(), TLTLiveSampleSetupDlg::WindowNew);

    // An active window whose decay has 512 channels, the card 1024: Add
    // warns and measures into a new window.
    TPlot2DDlg* firstWindow = showDecayWindow(f, 512);
    ASSERT_NE(firstWindow, nullptr);
    TMeasContainer* other = &firstWindow->container();
    ui.clear();
    ui.answerMessage(MrOk);
    w->PauseButton()->setEnabled(true);
    w->PauseButton()->click();
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_TRUE(ui.messages()[0].text.startsWith("Cannot acquire to a container with\na different"));
    EXPECT_EQ(f.mdiArea()->subWindowList().size(), 2);
    EXPECT_EQ(other->ScanCount(), 1);
    TPlot2DDlg* second = activePlot(f);
    ASSERT_NE(second, firstWindow);
    EXPECT_EQ(dynamic_cast<const TTimeScan&>(second->container().GetScan(0)).GetPointCount(), 1024);
    EXPECT_EQ(w->WindowChoice(), TLTLiveSampleSetupDlg::WindowNew);
}


TEST_F(ManualMeasurementTest, ShippedConfigurationMeasuresAVisibleDecay)
{
    // The configuration tools/run installs, as shipped.
    Registry& reg = Registry::instance();
    reg.deleteKey(Hive::LocalMachine, "\\Software");
    reg.importRegFile(fixturePath("../../data/Vexa.reg"));
    TQAZAppForm& f = start();
    TFormCardOnlyControl* w = openManualWindow(f);
    ASSERT_NE(w, nullptr);
    TLifetimeDLL* card = TLifetimeDLL::Current();
    ASSERT_NE(card, nullptr);
    TLifetimeSetupParams setup{};
    ASSERT_EQ(card->GetSetupParams(&setup), 0);
    EXPECT_EQ(uint32_t(setup.ChannelsPerPage), 1024u);
    EXPECT_STREQ(setup.TACSetting, "50ns");
    EXPECT_FLOAT_EQ(float(setup.TimePerChannelNs), 50.0f / 1024);
    EXPECT_STREQ(setup.StopCondition, "Time (s)");
    EXPECT_EQ(float(setup.StopValue), 10.0f);

    w->StartButton()->click();
    TPlot2DDlg* plot = activePlot(f);
    ASSERT_NE(plot, nullptr);
    ASSERT_EQ(plot->container().ScanCount(), 1);
    const auto& scan = dynamic_cast<const TTimeScan&>(plot->container().GetScan(0));
    EXPECT_GE(scan.GetAcqTime(), 10.0f);
    EXPECT_LT(scan.GetAcqTime(), 10.5f);
    const std::vector<float> counts = scanCounts(scan);
    ASSERT_EQ(counts.size(), 1024u);
    // The emulated sample: a response near 5 ns, then a decay of a few ns
    // over a background of about one count per channel.
    const auto peak = std::max_element(counts.begin(), counts.end());
    const double peakNs = double(peak - counts.begin()) * 50.0 / 1024;
    EXPECT_GT(peakNs, 4.0);
    EXPECT_LT(peakNs, 7.0);
    EXPECT_GT(*peak, 50.0f); // about 8000 photons in 10 s from the 40 kHz lamp
    const double before = std::accumulate(counts.begin(), counts.begin() + 40, 0.0) / 40;
    EXPECT_LT(before, *peak / 100.0); // no light before the response
    const size_t tenNsLater = size_t(peak - counts.begin()) + 205;
    EXPECT_LT(counts[tenNsLater], *peak / 2);
    EXPECT_GT(counts[tenNsLater], *peak / 100);
}

// A run that turned the excitation mirrors to the xenon lamp and emission
// arm 1 to its steady-state detector does not leave the next manual decay
// in the dark: the run sets up the light path its sample names.
TEST_F(ManualMeasurementTest, NewMeasuresInTheSamplesLightPathWhateverTheLastRunLeft)
{
    TQAZAppForm& f = start();
    ASSERT_EQ(devices().Arms[0]->Mirrors->SelectPort(2), 0);
    TArmDevice& em1 = *devices().Arms[1];
    ASSERT_EQ(em1.Detectors[1]->SelectPort(*em1.Mirrors), 0);
    TFormCardOnlyControl* w = openManualWindow(f);
    ASSERT_NE(w, nullptr);
    w->StartButton()->click();
    TPlot2DDlg* plot = activePlot(f);
    ASSERT_NE(plot, nullptr);
    ASSERT_EQ(plot->container().ScanCount(), 1);
    EXPECT_EQ(dynamic_cast<const TTimeScan&>(plot->container().GetScan(0)).GetSourceName(), "nF Lamp");
    const std::vector<float> counts = scanCounts(plot->container().GetScan(0));
    // About 1600 photons in 2 s from the lamp; in the dark only the
    // background of about 200.
    EXPECT_GT(std::accumulate(counts.begin(), counts.end(), 0.0), 1000.0);
}

// New with the flash lamp off, which would measure an empty decay, asks
// first: No measures nothing, Yes measures as asked.
TEST_F(ManualMeasurementTest, NewAsksBeforeMeasuringWithTheFlashLampOff)
{
    TQAZAppForm& f = start();
    ASSERT_EQ(devices().nsLamp->SwitchOff(), 0);
    TFormCardOnlyControl* w = openManualWindow(f);
    ASSERT_NE(w, nullptr);
    for (int answer : {MrNo, MrYes}) {
        SCOPED_TRACE(answer == MrYes ? "go on" : "stop");
        ui.clear();
        ui.answerMessage(answer);
        w->StartButton()->click();
        ASSERT_EQ(ui.messages().size(), 1u);
        EXPECT_EQ(ui.messages()[0].text, "The light path cannot give a decay:\n"
                                         "Sample 1: the nF Lamp is off (start rate 0 Hz)\n\nMeasure anyway?");
        EXPECT_EQ(ui.messages()[0].buttons, MsgButtons::YesNo);
        TPlot2DDlg* plot = activePlot(f);
        if (answer == MrNo) {
            EXPECT_EQ(plot, nullptr);
        } else {
            ASSERT_NE(plot, nullptr);
            EXPECT_EQ(plot->container().ScanCount(), 1);
        }
    }
}

TEST_F(ManualMeasurementTest, TimeTagModeSurvivesApplyAndAdd)
{
    saveTimedSet(2, "1");
    TQAZAppForm& f = start();
    // A lifetime window of the card's channel count to add to.
    TPlot2DDlg* target = showDecayWindow(f, 1024);
    ASSERT_NE(target, nullptr);
    TMeasContainer* other = &target->container();
    QMdiSubWindow* targetFrame = f.mdiArea()->activeSubWindow();

    TFormCardOnlyControl* w = openManualWindow(f, "ActionNewTT");
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->AcquisitionMode(), TLTLiveSampleSetupDlg::ModeTimeTagged);
    const TimeTagOutcome first = runTimeTagged(f, *w, dir.filePath("first.txt"));
    EXPECT_FALSE(first.stoppedByTest);
    EXPECT_GT(photons(first.histogram), 400); // about 800 in its 1 s

    struct Step {
        const char* what;
        std::function<void()> action;
    };
    const Step steps[] = {
        {"Apply", [&] { w->ApplyButton()->click(); }},
        {"Add", [&] {
             f.mdiArea()->setActiveSubWindow(targetFrame);
             w->PauseButton()->setEnabled(true);
             w->PauseButton()->click();
         }},
    };
    int n = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.action();
        EXPECT_EQ(w->AcquisitionMode(), TLTLiveSampleSetupDlg::ModeTimeTagged);
        ASSERT_NE(cardForm(), nullptr);
        EXPECT_EQ(cardForm()->windowTitle(), "Darvo TT Mode");
        const TimeTagOutcome next = runTimeTagged(f, *w, dir.filePath(QString("next%1.txt").arg(++n)));
        EXPECT_FALSE(next.stoppedByTest);
        EXPECT_GT(photons(next.histogram), 400);
    }
    EXPECT_EQ(other->ScanCount(), 2); // Add measured its decay
}

// The time-tagged run stops on what the card's form shows from the moment
// the window opens: the parameter set of the sample in the beam (position
// 2: set 1), not the set the card library happened to hold (set 0, 1 s).
// Time-tag mode has no peak-count stop: a set stored with one shows, and
// stops on, its time stop. The photons counted follow the time shown.
TEST_F(ManualMeasurementTest, TimeTaggedRunTakesTheStopItsFormShows)
{
    const struct {
        const char* what;
        uint32_t condition;
        const char *peakCounts, *seconds, *shown;
    } cases[] = {
        {"set 1 stops on peak counts", 0, "1000000", "1", "1.000"},
        {"set 1 stops after 3 s", 1, "10000", "3", "3.000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        saveTimedSet(2, "1");
        saveSet1(c.condition, c.peakCounts, c.seconds);
        TQAZAppForm& f = start();
        TFormCardOnlyControl* w = openTimeTagAtPosition2(f);
        ASSERT_NE(w, nullptr);
        ASSERT_NE(cardForm(), nullptr);
        // The card library has its own copy of the spin edit: a line edit here.
        auto* stopValue = cardForm()->findChild<QLineEdit*>("FlospeditStopValue");
        ASSERT_NE(stopValue, nullptr);
        const QString shown = stopValue->text();
        EXPECT_EQ(shown, c.shown);
        const TimeTagOutcome run = runTimeTagged(f, *w, dir.filePath("tt.txt"));
        EXPECT_FALSE(run.stoppedByTest);
        // About 400 photons a second from the flash lamp, through sample
        // 2's light path (its monochromator wavelengths, where the window
        // puts them as it opens).
        const double seconds = shown.toDouble();
        EXPECT_GT(photons(run.histogram), 300 * seconds);
        EXPECT_LT(photons(run.histogram), 550 * seconds);
        EXPECT_EQ(stopValue->text(), shown);
        program.Close();
    }
}

// A time-tagged run keeps the events it has read in a copy while it
// counts: a program killed during the run loses no more than the bank the
// card is filling (the card gives a bank once it is full). The next start
// writes what was read as the run's own two files would hold it (the event
// list the leading lines of the whole run's, the histogram counting those
// lines by channel) and says where.
TEST_F(ManualMeasurementTest, ATimeTaggedRunKilledWhileItCountsIsKeptAsItsOwnFiles)
{
    saveTimedSet(2, "1");
    // Long enough for the card to fill a bank of the smallest memory at the
    // flash lamp's few hundred photons a second.
    Registry::instance().writeDWord(Hive::LocalMachine, CardEmulatorKey, "MemoryCode", 1);
    saveSet1(1, "10000", "150");
    const QString data = dir.filePath("data");
    ASSERT_TRUE(QDir().mkpath(data));
    Registry::instance().writeString(Hive::CurrentUser, "\\Software\\Qorv\\Vexa\\6.10\\Paths", "DataDir",
                                     data.toStdString());
    TQAZAppForm* f = &start();
    const QDir autosave(QString::fromStdString(AutosaveFolder()));
    TFormCardOnlyControl* w = openTimeTagAtPosition2(*f);
    ASSERT_NE(w, nullptr);
    // The autosave folder as a kill leaves it, once a copy holds events.
    std::map<QString, QByteArray> killed;
    QTimer hand;
    hand.setInterval(0);
    QObject::connect(&hand, &QTimer::timeout, [&] {
        if (!killed.empty())
            return;
        for (const QString& name : autosave.entryList({"TimeTagged*"}, QDir::Files)) {
            QFile copy(autosave.filePath(name));
            if (!copy.open(QIODevice::ReadOnly))
                continue;
            const QByteArray bytes = copy.readAll();
            const qsizetype head = bytes.indexOf("\n\n");
            if (head < 0 || bytes.size() <= head + 2)
                continue;
            for (const QString& file : autosave.entryList(QDir::Files)) {
                QFile each(autosave.filePath(file));
                if (each.open(QIODevice::ReadOnly))
                    killed[file] = each.readAll();
            }
        }
    });
    hand.start();
    const QString saved = dir.filePath("tt.txt");
    ui.answerFile(saved);
    clock.setStepPerRead(20);
    w->StartButton()->click();
    clock.setStepPerRead(1);
    hand.stop();
    ASSERT_TRUE(QFile::exists(saved));
    ASSERT_FALSE(killed.empty()) << "no copy of the events while the run counted";
    EXPECT_TRUE(autosave.entryList({"TimeTagged*"}, QDir::Files).isEmpty()) << "the copy outlived the run";

    program.Close();
    for (const auto& [name, bytes] : killed) {
        QFile file(autosave.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    ui.clear();
    ui.setAutoAnswerMessages(true);
    f = &start();
    const QStringList lists = QDir(data).entryList({"TTMeas1 recovered *.txt"}, QDir::Files);
    ASSERT_EQ(lists.size(), 2) << lists.join(", ").toStdString(); // the event list and its histogram
    const QString events = data + "/" + (lists[0].endsWith("H.txt") ? lists[1] : lists[0]);
    const auto told = std::find_if(ui.messages().begin(), ui.messages().end(),
                                   [](const auto& m) { return m.caption == "Recovered Measurement"; });
    ASSERT_NE(told, ui.messages().end());
    EXPECT_TRUE(told->text.contains(events)) << told->text.toStdString();
    EXPECT_TRUE(autosave.entryList({"TimeTagged*"}, QDir::Files).isEmpty());

    auto lines = [](const QString& path) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        QList<QByteArray> out = file.readAll().split('\n');
        if (!out.isEmpty() && out.back().isEmpty())
            out.pop_back();
        return out;
    };
    const QList<QByteArray> whole = lines(saved);
    const QList<QByteArray> kept = lines(events);
    ASSERT_FALSE(kept.isEmpty());
    EXPECT_LT(kept.size(), whole.size());
    EXPECT_EQ(kept, whole.mid(0, kept.size())) << "not the leading events of the run";
    // The histogram: one line per channel, the photons of that channel.
    std::map<long, long> perChannel;
    for (const QByteArray& line : kept)
        ++perChannel[line.split('\t').value(1).trimmed().toLong()];
    const QList<QByteArray> histogram = lines(TTTMeas::HistogramFileName(events));
    long total = 0;
    for (qsizetype channel = 0; channel < histogram.size(); ++channel) {
        const long n = histogram[channel].trimmed().toLong();
        total += n;
        EXPECT_EQ(n, perChannel.count(long(channel)) ? perChannel[long(channel)] : 0) << "channel " << channel;
    }
    EXPECT_EQ(total, long(kept.size()));
}

TEST_F(ManualMeasurementTest, TimeTaggedRunThatRecordsNothingSaysSo)
{
    saveTimedSet(2, "1");
    // The detector sees no light: the instrument's sample gives no photons
    // and the detector no dark counts (and so does the card's own light,
    // for a card without the instrument).
    const std::string instrument = "\\Software\\Qorv\\Vexa\\6.10\\Emulator\\Instrument";
    const double zero = 0;
    const std::string noRate(reinterpret_cast<const char*>(&zero), sizeof zero);
    for (const char* rate : {"CountRate", "BackgroundRate"})
        Registry::instance().writeBinary(Hive::LocalMachine, CardEmulatorKey, rate, noRate);
    for (const char* rate : {"PhotonsPerPulse", "DarkRate"})
        Registry::instance().writeBinary(Hive::LocalMachine, instrument, rate, noRate);
    TQAZAppForm& f = start();
    TFormCardOnlyControl* w = openManualWindow(f, "ActionNewTT");
    ASSERT_NE(w, nullptr);
    ui.clear();
    ui.answerMessage(MrOk);
    const TimeTagOutcome run = runTimeTagged(f, *w, dir.filePath("none.txt"));
    EXPECT_FALSE(run.stoppedByTest);
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text, "No events were recorded.");
    EXPECT_TRUE(run.log.contains("No events were recorded."));
    // The files are still offered and written: an empty list, zero counts.
    EXPECT_EQ(run.histogram, std::vector<long>(1024, 0));
}

// The events of a time-tagged run are nowhere but in the run until they are
// saved: Cancel in its Save As asks before they go, as a plot window asks
// before it closes unsaved. No and Cancel go back to the Save As; Yes
// discards them and the next run records afresh.
TEST_F(ManualMeasurementTest, CancelInTheTimeTaggedSaveAsAsksBeforeTheEventsAreDiscarded)
{
    saveTimedSet(2, "1");
    TQAZAppForm& f = start();
    TFormCardOnlyControl* w = openManualWindow(f, "ActionNewTT");
    ASSERT_NE(w, nullptr);
    const QString file = dir.filePath("kept.txt");
    ui.clear();
    for (const int answer : {MrNo, MrCancel}) {
        ui.answerFile(std::nullopt);
        ui.answerMessage(answer);
    }
    const TimeTagOutcome run = runTimeTagged(f, *w, file);
    EXPECT_FALSE(run.stoppedByTest);
    EXPECT_EQ(ui.fileDialogs().size(), 3u);
    ASSERT_EQ(ui.messages().size(), 2u);
    // The events the question names are the photons of the files saved in
    // the end: one line each in the event list, summed in the histogram.
    QFile events(file);
    ASSERT_TRUE(events.open(QIODevice::ReadOnly));
    const long lines = long(events.readAll().count('\n'));
    EXPECT_GT(lines, 400); // about 800 in its 1 s
    EXPECT_EQ(photons(run.histogram), lines);
    for (const MessageBoxCall& m : ui.messages()) {
        EXPECT_EQ(m.text, QString("Do you want to discard Time Tagged Measurement:\n'%1 events' without saving?").arg(lines));
        EXPECT_EQ(m.caption, "Time Tagged Measurement");
        EXPECT_EQ(m.icon, MsgIcon::Question);
        EXPECT_EQ(m.buttons, MsgButtons::YesNoCancel);
        EXPECT_EQ(m.defaultButton, MrNo); // Enter goes back to the Save As
    }

    // The next run: Cancel, and Yes discards its events without a file.
    ui.clear();
    ui.answerFile(std::nullopt);
    ui.answerMessage(MrYes);
    w->StartButton()->click();
    EXPECT_EQ(ui.fileDialogs().size(), 1u);
    EXPECT_EQ(ui.messages().size(), 1u);
    EXPECT_TRUE(ui.allAnswersUsed());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2); // the first run's two files
    EXPECT_FALSE(w->Acquiring());
    EXPECT_TRUE(w->StartButton()->isEnabled());
}

// The card's transfer sticks in a time-tagged run (the emulated card's
// fault switch): the card library's time-out, then the run's read error,
// in that order, and no file is offered for the words that never came.
TEST_F(ManualMeasurementTest, StuckTransferOfATimeTaggedRunIsToldInOrderWithoutASave)
{
    saveTimedSet(2, "1");
    throwCardSwitch("DMAStuck");
    TQAZAppForm& f = start();
    TFormCardOnlyControl* w = openTimeTagAtPosition2(f);
    ASSERT_NE(w, nullptr);
    ui.clear();
    ui.setAutoAnswerMessages(true);
    const QList<TFormTT*> before = f.findChildren<TFormTT*>();
    w->StartButton()->click();
    QStringList texts;
    for (const auto& m : ui.messages())
        texts << m.text;
    EXPECT_EQ(texts, QStringList({"DMA Transfer Time out.", "Error Reading TT data"}));
    EXPECT_TRUE(ui.fileDialogs().empty());
    EXPECT_FALSE(w->Acquiring());
    EXPECT_FALSE(w->StartButton()->isChecked());
    for (TFormTT* tt : f.findChildren<TFormTT*>())
        if (!before.contains(tt)) {
            EXPECT_TRUE(tt->MemoTT()->toPlainText().split('\n').contains("Error Reading TT data"));
        }
}

// The controller falls silent during a long decay: the status updater's
// lamp reading waits for a reply that never comes. The operator stops the
// run while that wait is on, with the Stop button or with Esc and Yes (and
// reads the question for a few seconds, during which a real box's own loop
// runs the updater's timer). The run ends at once, without a time-out box;
// the card stops at the stop; the decay keeps what the card counted, with
// the time the card measured it.
TEST_F(ManualMeasurementTest, AStopEndsTheRunAtOnceWhileTheControllerIsSilent)
{
    TestsController controller;
    TQAZAppForm* f = nullptr;
    TFormCardOnlyControl* w = openForLongDecays(f);
    ASSERT_NE(w, nullptr);
    for (const bool withEsc : {false, true}) {
        SCOPED_TRACE(withEsc ? "Esc, Yes" : "Stop button");
        controller.far.setSetting(vorb::ControllerSetting::NoReply, 0);
        ui.clear();
        uint32_t startMs = 0, stopMs = 0;
        bool started = false, stopped = false;
        int commandsWhenSilent = -1;
        auto* script = new QTimer(w);
        script->setInterval(0);
        QObject::connect(script, &QTimer::timeout, [&] {
            if (stopped || !w->Acquiring())
                return;
            const uint32_t now = clock.nowMs();
            if (!started) {
                started = true;
                startMs = now;
            }
            if (commandsWhenSilent < 0 && now - startMs >= 3000) {
                controller.far.setSetting(vorb::ControllerSetting::NoReply, 1);
                commandsWhenSilent = controller.far.commands();
            }
            // A command has gone to the silent controller and the program
            // waits for its reply: the operator stops now.
            if (commandsWhenSilent >= 0 && controller.far.commands() > commandsWhenSilent) {
                stopped = true;
                stopMs = clock.nowMs();
                if (withEsc) {
                    ui.answerMessage(MrYes);
                    f->findChild<QAction*>("AbortShortcut")->trigger();
                } else {
                    w->StopButton()->click();
                }
            }
        });
        script->start();
        bool inBox = false;
        ui.whileMessageShown([&](const MessageBoxCall&) {
            if (inBox)
                return;
            inBox = true;
            for (int second = 0; second < 3; ++second) {
                clock.advance(1000);
                if (tStatusUpdate* updater = currentStatusUpdate(); updater && updater->Enabled())
                    updater->Tick();
            }
            inBox = false;
        });
        clock.setStepPerRead(1);
        w->StartButton()->click();
        const uint32_t endMs = clock.nowMs();
        ui.whileMessageShown(nullptr);
        delete script;
        ASSERT_TRUE(stopped);

        if (withEsc) {
            ASSERT_EQ(ui.messages().size(), 1u);
            EXPECT_EQ(ui.messages()[0].text, "Stop measurement ?");
        } else {
            EXPECT_TRUE(ui.messages().empty());
        }
        // Not the reply's 10 s time-out: the run is over well within a
        // second of the stop (plus the time the question was up).
        EXPECT_LT(endMs - stopMs, (withEsc ? 3000u : 0u) + 1000u);
        EXPECT_FALSE(w->Acquiring());
        EXPECT_FALSE(w->StartButton()->isChecked());
        EXPECT_FALSE(f->Measuring());
        TPlot2DDlg* plot = activePlot(*f);
        ASSERT_NE(plot, nullptr);
        const auto& scan = dynamic_cast<const TTimeScan&>(
            plot->container().GetScan(plot->container().ScanCount() - 1));
        EXPECT_EQ(scanCounts(scan), cardHistogram(1024));
        // The card counted from its start to the stop (and, with Esc, on
        // while the question was up); the stored time is that time.
        const double measuredS = scan.GetAcqTime();
        EXPECT_GE(measuredS, (stopMs - startMs) / 1000.0 - 0.05);
        EXPECT_LE(measuredS, (endMs - startMs) / 1000.0 + 0.05);
    }
    clock.setStepPerRead(1);
}

// The controller garbles its replies during a long decay. The status
// updater reads the flash lamp every second; the run meets the fault with
// one message that shows what came back (the separators, which do not
// print, escaped), then goes on until the operator stops it, and keeps
// what it measured.
TEST_F(ManualMeasurementTest, GarbledRepliesDuringARunGiveOneMessage)
{
    TestsController controller;
    TQAZAppForm* f = nullptr;
    TFormCardOnlyControl* w = openForLongDecays(f);
    ASSERT_NE(w, nullptr);
    ui.clear();
    ui.setAutoAnswerMessages(true);
    int commandsWhenGarbled = -1;
    auto* script = new QTimer(w);
    script->setInterval(0);
    QObject::connect(script, &QTimer::timeout, [&] {
        if (!w->Acquiring())
            return;
        if (commandsWhenGarbled < 0) {
            controller.far.setSetting(vorb::ControllerSetting::GarbledReply, 1);
            commandsWhenGarbled = controller.far.commands();
        }
        // Three readings have met the fault: the operator stops.
        if (controller.far.commands() >= commandsWhenGarbled + 3)
            w->StopButton()->click();
    });
    script->start();
    w->StartButton()->click();
    delete script;
    controller.far.setSetting(vorb::ControllerSetting::GarbledReply, 0);

    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].caption, "Vorb Controller Error");
    EXPECT_EQ(ui.messages()[0].text.toStdString(),
              "Error: 10 \nDevice: nF EHT (21)   \n\nCommand: Read  \nParams:   "
              "\nReturned: 'Illegal response R\\x7F" "21\\x7F" "680'   \n"
                  + OtherAnswerAdvice);
    EXPECT_FALSE(w->Acquiring());
    EXPECT_FALSE(f->Measuring());
    TPlot2DDlg* plot = activePlot(*f);
    ASSERT_NE(plot, nullptr);
    const std::vector<float> counts = scanCounts(plot->container().GetScan(0));
    EXPECT_EQ(counts, cardHistogram(1024));
    EXPECT_GT(std::accumulate(counts.begin(), counts.end(), 0.0), 0.0);
}

// "View > nF Lamp Setup ..." with the controller silent: one box naming the
// command that got no answer, then the dialog opens with the lamp's set-up
// as it is known; Esc closes it without sending anything again.
TEST_F(ManualMeasurementTest, NsLampSetupWithASilentControllerOpensAfterOneMessage)
{
    TestsController controller;
    TQAZAppForm& f = start();
    const SilentNsLampSetup got = openSilent(controller, f);

    ASSERT_GE(got.commandsWhenOpen, 0) << "the dialog never opened";
    ASSERT_EQ(got.messagesWhenOpen.size(), 1u);
    EXPECT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(got.messagesWhenOpen[0].caption, "Vorb Controller Error");
    EXPECT_EQ(got.messagesWhenOpen[0].text.toStdString(),
              "Error: 16384 \nDevice: nF EHT (21)   \n\nCommand: Move  \nParams: 680  "
              "\nReturned: 'Serial read  time out'   \n"
                  + NoAnswerAdvice);
    EXPECT_EQ(got.ehtShown, "6.80");
    EXPECT_EQ(got.commandsAfterClose, got.commandsWhenOpen);
    EXPECT_TRUE(got.closed);
}

// The flash lamp on, the excitation mirrors turned to the xenon lamp (as a
// steady-state run leaves them): the set-up, opening, turns them back to the
// flash lamp, whose rate it measures. With the controller silent that turn
// is the one command sent and the one box; the dialog opens and Esc closes
// it without a further command.
TEST_F(ManualMeasurementTest, NsLampSetupOnMirrorsTurnedAwayWithASilentControllerOpensAfterOneMessage)
{
    TestsController controller;
    TQAZAppForm& f = start();
    ASSERT_TRUE(devices().nsLamp->IsOn());
    ASSERT_EQ(devices().XeLamp->SwitchOn(), 0);
    ASSERT_EQ(devices().XeLamp->SwitchOff(), 0);
    ASSERT_EQ(vexa::instrument::World::instance().bench().facedPort[0], 2);
    const int commandsBefore = controller.far.commands();
    const SilentNsLampSetup got = openSilent(controller, f);

    ASSERT_GE(got.commandsWhenOpen, 0) << "the dialog never opened";
    ASSERT_EQ(got.messagesWhenOpen.size(), 1u);
    EXPECT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(got.messagesWhenOpen[0].caption, "Vorb Controller Error");
    const std::string text = got.messagesWhenOpen[0].text.toStdString();
    EXPECT_NE(text.find("Device: Ex Mirror 1 (5)"), std::string::npos) << text;
    EXPECT_NE(text.find("Command: Move"), std::string::npos) << text;
    EXPECT_NE(text.find("time out"), std::string::npos) << text;
    EXPECT_EQ(got.commandsWhenOpen - commandsBefore, 1);
    EXPECT_EQ(got.ehtShown, "6.80");
    EXPECT_EQ(got.commandsAfterClose, got.commandsWhenOpen);
    EXPECT_TRUE(got.closed);
}

// The controller is silent when the program starts and answers later. The
// start-up meets it with one message, naming the configuration read that got
// no answer, after that read's short time-out; no device is then set up or
// waited on, and the program runs with the devices offline. Once the
// controller answers, the next command sets it up again, as a start-up
// would have, and the runs work without a restart.
TEST_F(ManualMeasurementTest, AControllerSilentAtStartUpServesTheRunsOnceItAnswers)
{
    TestsController controller;
    controller.far.setSetting(vorb::ControllerSetting::NoReply, 1);
    ui.setAutoAnswerMessages(true);
    uint32_t boxShownMs = 0;
    ui.whileMessageShown([&](const MessageBoxCall&) {
        if (boxShownMs == 0)
            boxShownMs = clock.nowMs();
    });
    clock.setStepPerRead(10);
    vexa::instrument::World::instance().reset();
    const uint32_t startMs = clock.nowMs();
    TQAZAppForm& f = program.Start({});
    clock.setStepPerRead(1);
    ui.whileMessageShown(nullptr);
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].caption, "Vorb Controller Error");
    EXPECT_EQ(ui.messages()[0].icon, MsgIcon::Error);
    EXPECT_EQ(ui.messages()[0].text.toStdString(),
              "Error: 16384 \nDevice: FENK Config (55)   \n\nCommand: Read  \nParams:   "
              "\nReturned: 'Serial read  time out'   \n"
                  + NoAnswerAdvice);
    // One command reached the silent controller, and the box came after
    // its one-second time-out, not a device's ten.
    EXPECT_EQ(controller.far.commands(), 1);
    EXPECT_GE(boxShownMs - startMs, 1000u);
    EXPECT_LT(boxShownMs - startMs, 2000u);
    EXPECT_EQ(controller.far.downloads(), 0);
    EXPECT_FALSE(f.TerminationRequested());
    EXPECT_TRUE(f.isVisible());
    EXPECT_TRUE(f.Item("VexaNewMeasurement")->isEnabled());

    controller.far.setSetting(vorb::ControllerSetting::NoReply, 0);
    ui.clear();
    ASSERT_EQ(devices().nsLamp->SwitchOn(), 0);
    TFormCardOnlyControl* w = openManualWindow(f);
    ASSERT_NE(w, nullptr);
    w->StartButton()->click();
    EXPECT_TRUE(ui.messages().empty()) << ui.messages()[0].text.toStdString();
    TPlot2DDlg* plot = activePlot(f);
    ASSERT_NE(plot, nullptr);
    const std::vector<float> counts = scanCounts(plot->container().GetScan(0));
    EXPECT_GT(std::accumulate(counts.begin(), counts.end(), 0.0), 1000.0);
    EXPECT_GT(controller.far.downloads(), 0); // its steppers were set up
}

// The controller stops answering part-way through the start-up, at the
// microsecond lamp's programming, after it has set up and positioned the
// arms. The start-up meets it with one message and sends nothing more: the
// devices after the lamp stay offline rather than each wait for a reply's
// time-out. The program runs, and a command works once the controller
// answers again.
TEST_F(ManualMeasurementTest, AControllerThatStopsAnsweringDuringStartUpIsWaitedOnOnce)
{
    TestsController controller;
    controller.far.setSetting(vorb::ControllerSetting::StuckDevice, 24);
    ui.setAutoAnswerMessages(true);
    int commandsAtBox = -1;
    ui.whileMessageShown([&](const MessageBoxCall&) {
        if (commandsAtBox < 0)
            commandsAtBox = controller.far.commands();
    });
    clock.setStepPerRead(10);
    vexa::instrument::World::instance().reset();
    TQAZAppForm& f = program.Start({});
    clock.setStepPerRead(1);
    ui.whileMessageShown(nullptr);
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].caption, "Vorb Controller Error");
    EXPECT_EQ(ui.messages()[0].text.toStdString(),
              "Error: 16384 \nDevice: \xC2\xB5" "F Lamp (24)   \n\nCommand: Move  \nParams: 0  "
              "\nReturned: 'Serial read  time out'   \n"
                  + NoAnswerAdvice);
    EXPECT_GT(controller.far.downloads(), 0); // it had been set up
    EXPECT_EQ(controller.far.commands(), commandsAtBox);
    EXPECT_FALSE(f.TerminationRequested());
    EXPECT_TRUE(f.isVisible());

    controller.far.setSetting(vorb::ControllerSetting::StuckDevice, -1);
    ui.clear();
    EXPECT_EQ(devices().nsLamp->SwitchOn(), 0);
    EXPECT_TRUE(ui.messages().empty());
    EXPECT_GT(controller.far.commands(), commandsAtBox);
}

// The card's DMA transfers never end: the run meets the fault with one
// message and ends, keeping the decay as it was.
TEST_F(ManualMeasurementTest, AStuckTransferGivesOneMessage)
{
    TQAZAppForm* form = nullptr;
    TFormCardOnlyControl* w = openWithStuckTransfers(form);
    TQAZAppForm& f = *form;
    ASSERT_NE(w, nullptr);
    ui.clear();
    ui.setAutoAnswerMessages(true);
    const QDir autosave(QString::fromStdString(AutosaveFolder()));
    const QStringList copiesBefore = autosave.entryList(QDir::Files);
    w->StartButton()->click();
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text, "DMA Transfer Time out.\n\nThe decay holds no counts.");
    EXPECT_FALSE(w->Acquiring());
    EXPECT_FALSE(f.Measuring());
    // Nothing was counted: no empty decay window stays, and nothing is left
    // for the next start to offer after a crash.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(f.mdiArea()->subWindowList().isEmpty());
    EXPECT_TRUE(TPlot2DDlg::openWindows().empty());
    EXPECT_EQ(autosave.entryList(QDir::Files), copiesBefore);
    // The next run meets it again, and is told again, once.
    ui.clear();
    w->StartButton()->click();
    EXPECT_EQ(ui.messages().size(), 1u);

}

// The card's transfer sticks, switched as the operator does with
// tools/emulator while the program runs: the wait says what it waits for,
// the operator's Stop ends it at once (not at the card library's 5 s
// time-out), and the one box says that the decay holds no counts. Cleared
// the same way, the next Start measures a decay without a restart.
TEST_F(ManualMeasurementTest, AStopEndsAStuckTransferAndTheNextRunMeasuresOnceItIsCleared)
{
    TQAZAppForm* form = nullptr;
    TFormCardOnlyControl* w = openForLongDecays(form);
    ASSERT_NE(w, nullptr);
    ui.setAutoAnswerMessages(true);
    clock.setStepPerRead(1);
    const std::string waiting = "  Waiting for the card's data transfer... Press Esc to stop.";
    for (const bool stuck : {true, false}) {
        SCOPED_TRACE(stuck ? "stuck" : "cleared");
        Registry::instance().writeDWord(Hive::LocalMachine, CardEmulatorKey, "DMAStuck", stuck ? 1 : 0);
        ui.clear();
        uint32_t startMs = 0, stopMs = 0;
        bool waitShown = false;
        QTimer operatorHand;
        operatorHand.setInterval(0);
        QObject::connect(&operatorHand, &QTimer::timeout, [&] {
            if (!w->Acquiring() || stopMs != 0)
                return;
            if (startMs == 0)
                startMs = clock.nowMs();
            // The operator stops once told what the run waits for, or after
            // a while of counting (also where no wait comes: not a hang).
            waitShown = statusDisplay().text(OperationPanel) == waiting;
            if (waitShown || clock.nowMs() - startMs >= 20000) {
                stopMs = clock.nowMs();
                w->StopButton()->click();
            }
        });
        operatorHand.start();
        w->StartButton()->click();
        operatorHand.stop();
        ASSERT_NE(stopMs, 0u);
        EXPECT_EQ(waitShown, stuck);
        EXPECT_LT(clock.nowMs() - stopMs, 500u);
        EXPECT_FALSE(w->Acquiring());
        TPlot2DDlg* plot = activePlot(*form);
        if (stuck) {
            ASSERT_EQ(ui.messages().size(), 1u);
            EXPECT_TRUE(ui.messages()[0].text.endsWith("\n\nThe decay holds no counts."))
                << ui.messages()[0].text.toStdString();
            // A decay without counts is not kept.
            EXPECT_EQ(plot, nullptr);
        } else {
            EXPECT_TRUE(ui.messages().empty()) << ui.messages()[0].text.toStdString();
            ASSERT_NE(plot, nullptr);
            const auto& decay =
                dynamic_cast<const TTimeScan&>(plot->container().GetScan(plot->container().ScanCount() - 1));
            EXPECT_GT(std::accumulate(decay.Data().begin(), decay.Data().end(), 0.0), 1000);
        }
    }
}

// The card's first DMA transfer never ends, so no count reaches the decay's
// window: while the run waits for it, the window shows its axes on the
// decay's time range, not an empty white frame; once the run gave up, the
// window goes with the decay that holds nothing.
TEST_F(ManualMeasurementTest, AWindowWithoutCountsShowsItsAxesWhileTheRunWaits)
{
    TQAZAppForm* form = nullptr;
    TFormCardOnlyControl* w = openWithStuckTransfers(form);
    TQAZAppForm& f = *form;
    ASSERT_NE(w, nullptr);
    ui.setAutoAnswerMessages(true);
    std::string during = "never seen during the run";
    bool seen = false;
    float last = -1, shownMax = -2, shownMin = -1;
    QTimer operatorEye;
    operatorEye.setInterval(0);
    QObject::connect(&operatorEye, &QTimer::timeout, [&] {
        TPlot2DDlg* plot = w->Acquiring() ? activePlot(f) : nullptr;
        if (!plot || seen || plot->container().ScanCount() != 1)
            return;
        seen = true;
        during = unreadableAxes(*plot);
        EXPECT_FALSE(plot->engine().hasTraces()); // no count came
        const auto& decay = dynamic_cast<const TTimeScan&>(plot->container().GetScan(0));
        last = plot->XScaleOption() == 1 ? float(decay.GetPointCount() - 1) : decay.GetXMax();
        shownMax = plot->engine().visibleXMax();
        shownMin = plot->engine().visibleXMin();
    });
    operatorEye.start();
    w->StartButton()->click();
    operatorEye.stop();
    EXPECT_EQ(during, "");
    EXPECT_FLOAT_EQ(shownMax, last);
    EXPECT_FLOAT_EQ(shownMin, 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(activePlot(f), nullptr);
    EXPECT_TRUE(f.mdiArea()->subWindowList().isEmpty());
}

// The controller falls silent during a decay, switched as the operator does
// with tools/emulator. The status updater's lamp reading meets it with one
// message naming the reading; the later readings of the run do not wait on
// it again. The operator stops, switches it back on and measures again
// without a restart: no message, and the lamp is read again.
TEST_F(ManualMeasurementTest, AControllerSilencedDuringARunServesTheNextRunOnceItAnswers)
{
    TestsController controller;
    TQAZAppForm* f = nullptr;
    TFormCardOnlyControl* w = openForLongDecays(f);
    ASSERT_NE(w, nullptr);
    ui.setAutoAnswerMessages(true);
    clock.setStepPerRead(10);
    for (const bool silent : {true, false}) {
        SCOPED_TRACE(silent ? "silent" : "answering again");
        if (!silent)
            setControllerSwitches({"NoReply=0"});
        ui.clear();
        std::vector<int> commandsAtTick;
        auto* script = new QTimer(w);
        script->setInterval(0);
        QObject::connect(script, &QTimer::timeout, [&] {
            tStatusUpdate* updater = currentStatusUpdate();
            if (!w->Acquiring() || !updater || !updater->Enabled())
                return;
            // Two of the updater's one-second ticks, then the operator stops.
            if (commandsAtTick.size() == 2) {
                w->StopButton()->click();
                return;
            }
            if (silent && commandsAtTick.empty())
                setControllerSwitches({"NoReply=1"});
            commandsAtTick.push_back(controller.far.commands());
            updater->Tick();
        });
        script->start();
        w->StartButton()->click();
        delete script;
        ASSERT_EQ(commandsAtTick.size(), 2u);
        if (silent) {
            ASSERT_EQ(ui.messages().size(), 1u);
            EXPECT_EQ(ui.messages()[0].text.toStdString(),
                      "Error: 16384 \nDevice: nF EHT (21)   \n\nCommand: Read  \nParams:   "
                      "\nReturned: 'Serial read  time out'   \n"
                  + NoAnswerAdvice);
            // The second reading sent nothing to the silent controller.
            EXPECT_EQ(controller.far.commands(), commandsAtTick[1]);
        } else {
            EXPECT_TRUE(ui.messages().empty()) << ui.messages()[0].text.toStdString();
            EXPECT_GT(controller.far.commands(), commandsAtTick[1]);
        }
        EXPECT_FALSE(w->Acquiring());
        EXPECT_FALSE(f->Measuring());
        TPlot2DDlg* plot = activePlot(*f);
        ASSERT_NE(plot, nullptr);
        EXPECT_EQ(scanCounts(plot->container().GetScan(plot->container().ScanCount() - 1)),
                  cardHistogram(1024));
    }
    clock.setStepPerRead(1);
}

// A controller that falls silent or garbles its replies, met on the way
// into a measurement: the manual window's New (its sample's moves, the
// light path, the lamp). Each fault gives one box, the controller's; the
// lamp, mirrors and monochromators it failed to move add none of their own.
// Once it answers again, New measures a decay with no box.
TEST_F(ManualMeasurementTest, AFailingControllerOnTheWayIntoAMeasurementGivesOneBox)
{
    TestsController controller;
    TQAZAppForm& f = start();
    TFormCardOnlyControl* w = openManualWindow(f);
    ASSERT_NE(w, nullptr);
    ui.setAutoAnswerMessages(true);
    clock.setStepPerRead(10);
    const auto texts = [&] {
        std::string all;
        for (const auto& m : ui.messages())
            all += "[" + m.caption.toStdString() + "] " + m.text.toStdString() + "\n";
        return all;
    };
    for (const char* fault : {"NoReply=1", "GarbledReply=1"}) {
        SCOPED_TRACE(fault);
        setControllerSwitches({fault});
        ui.clear();
        w->StartButton()->click();
        ASSERT_EQ(ui.messages().size(), 1u) << texts();
        EXPECT_EQ(ui.messages()[0].caption, "Vorb Controller Error");
        setControllerSwitches({"NoReply=0", "GarbledReply=0"});
    }
    ui.clear();
    w->StartButton()->click();
    EXPECT_TRUE(ui.messages().empty()) << texts();
    TPlot2DDlg* plot = activePlot(f);
    ASSERT_NE(plot, nullptr);
    const auto& decay = dynamic_cast<const TTimeScan&>(plot->container().GetScan(plot->container().ScanCount() - 1));
    EXPECT_GT(std::accumulate(decay.Data().begin(), decay.Data().end(), 0.0), 100);
    clock.setStepPerRead(1);
}

// File > Exit with a controller that is silent since the program started:
// the shut-down switches the lamps off through it, and each command would
// set it up again and wait for that in turn. It waits once, says so once,
// and the program ends.
TEST_F(ManualMeasurementTest, FileExitWithASilentControllerEndsPromptly)
{
    setControllerSwitches({"NoReply=1"});
    TestsController controller;
    ui.setAutoAnswerMessages(true);
    clock.setStepPerRead(10);
    vexa::instrument::World::instance().reset();
    TQAZAppForm& f = program.Start({});
    ASSERT_EQ(ui.messages().size(), 1u); // the start-up's
    ui.clear();
    const int sent = controller.far.commands();
    const uint32_t exitMs = clock.nowMs();
    f.Item("ExitItem")->trigger();
    const uint32_t endMs = clock.nowMs();
    clock.setStepPerRead(1);
    EXPECT_FALSE(f.isVisible());
    EXPECT_LE(controller.far.commands() - sent, 1);
    EXPECT_LT(endMs - exitMs, 1500u);
    EXPECT_LE(ui.messages().size(), 1u);
}

} // namespace
} // namespace vexa::test
