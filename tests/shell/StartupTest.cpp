/*
 * Runs the program's start against scripted services and checks the messages, the order of the
 * service calls, the state of the main window and what is left in the registry. The fixture
 * empties the registry and sets service functions that write each call into one list. A test then
 * installs the configuration if it needs one, sets results and message answers, and calls start.
 * All of that has to be ready beforehand, because the messages and service calls happen inside
 * start. The registry outlives a main window, so a second start within one test reads what the
 * first one stored.
 */
#include "platform/InstrumentMutex.h"
#include "platform/Registry.h"
#include "ScriptedUi.h"
#include "ShellFakes.h"
#include "ShellTestSupport.h"
#include "shell/TFormSplash.h"
#include "shell/TQAZAppForm.h"
#include "TestSupport.h"
#include "shell/ProgramStart.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdexcept>
#include <sys/file.h>
#include <unistd.h>

namespace {

using vexa::Hive;
using vexa::Registry;
using vexa::test::ScriptedUi;

const char* const kNoConfig =
    "No configuration data has been found in system registry.\n"
    "To update it, please insert the last installation disk\n"
    "and double click on file 'Vexa.reg'";

// The service functions hold a pointer to the fixture and read the result fields when they are
// called. A test can therefore change controllerResult, probe or the two failure flags at any time
// before the call they affect.
class StartupTest : public vexa::test::ShellFixture {
protected:
    StartupTest()
    {
        // The registry is one object for the whole process, so values from an earlier test would
        // still be there. Clearing both hives makes each test begin as on a computer where nothing
        // is installed.
        Registry& reg = Registry::instance();
        reg.deleteKey(Hive::CurrentUser, "\\Software");
        reg.deleteKey(Hive::LocalMachine, "\\Software");
        vexa::test::FakeShellServices& s = services;
        s.initialiseController = [this](QWidget* w) {
            calls.push_back("controller");
            // The controller must be given the main window itself as its owner, not just some
            // widget.
            EXPECT_NE(qobject_cast<TQAZAppForm*>(w), nullptr);
            return controllerResult;
        };
        s.initialiseAll = [this](QWidget*, int a, int b) {
            calls.push_back("all " + std::to_string(a) + "," + std::to_string(b));
            return 0;
        };
        s.initialiseDevices = [this](int mode) { calls.push_back("devices " + std::to_string(mode)); };
        s.freeDevices = [this] { calls.push_back("free devices"); };
        // The call is noted before the failure is thrown, so the list shows the attempt even when
        // opening fails. The probe below works the same way.
        s.openMeasurementFiles = [this](const std::vector<std::string>& f, bool join) {
            calls.push_back("open " + std::to_string(f.size()) + (join ? " joined" : ""));
            if (openFails)
                throw std::runtime_error("Could not read file");
        };
        s.probeCardLibrary = [this](QWidget*) {
            calls.push_back("probe");
            if (probeThrows)
                throw std::runtime_error("Could not find 'LifetimeQazPCI.DLL'");
            return probe;
        };
    }
    // Kept out of the constructor so that a test can also start with no configuration. It has to
    // run before start, and values a test wants to differ are written after it, or the import
    // would overwrite them.
    void installConfiguration()
    {
        Registry::instance().importRegFile(vexa::test::fixturePath("../../data/Vexa.reg"));
    }
    // The start on the scripted services.
    vexa::ProgramForms start(const std::vector<std::string>& files)
    {
        vexa::ProgramForms forms;
        // The forms are filled in through the reference. The call also returns when the start was
        // broken off, so a test has to ask TerminationRequested to tell the two apart.
        vexa::startProgram(forms, files, services.services());
        return forms;
    }
    // Tells only whether the call was made, not when or how often. Tests that care about the order
    // compare the whole list instead.
    bool called(const std::string& what) const
    {
        return std::find(calls.begin(), calls.end(), what) != calls.end();
    }

    ScriptedUi ui;
    std::vector<std::string> calls;
    int controllerResult = 0;
    // By default the card is usable and its second number is not zero, which is what makes the
    // time tag command visible.
    vexa::CardProbe probe{true, 65536};
    bool probeThrows = false;
    bool openFails = false;
};

TEST_F(StartupTest, WithoutConfigurationOnlyTheInstallationErrorThenTheEnd)
{
    // The message comes up inside start, so its answer has to be queued first.
    ui.answerMessage(vexa::MrOk);
    vexa::ProgramForms forms = start({"/data/a.fl"});
    EXPECT_TRUE(forms.mainForm->TerminationRequested());
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text, kNoConfig);
    EXPECT_EQ(ui.messages()[0].caption, "Installation Error");
    EXPECT_EQ(ui.messages()[0].icon, vexa::MsgIcon::Error);
    // The list stays empty although a file was passed: the start ends before it reaches the
    // controller or the files. The front element is read only when the check fails, so an empty
    // list does no harm here.
    EXPECT_TRUE(calls.empty()) << calls.front();
    // Nothing was written below the missing configuration: the next start
    // reports it again.
    EXPECT_FALSE(Registry::instance().keyExists(Hive::CurrentUser, vexa::kConfigKey));
}

TEST_F(StartupTest, InstalledConfigurationStartsTheMainWindowWithItsMenus)
{
    installConfiguration();
    vexa::ProgramForms forms = start({"/data/a.fl", "/data/b.fl"});
    TQAZAppForm& f = *forms.mainForm;
    EXPECT_FALSE(f.TerminationRequested());
    EXPECT_TRUE(ui.messages().empty());
    // The whole list is compared, so the order counts. A controller result of 0 leads to the full
    // initialisation and to device mode 0, both files arrive in a single joined call, and the card
    // is probed last.
    EXPECT_EQ(calls, (std::vector<std::string>{"controller", "all 0,1", "devices 0", "open 2 joined", "probe"}));
    EXPECT_TRUE(f.isVisible());
    EXPECT_TRUE(f.windowState() & Qt::WindowMaximized);
    EXPECT_EQ(f.CardIndex(), 3);
    EXPECT_TRUE(f.Item("VexaNewMeasurement")->isEnabled());
    EXPECT_TRUE(f.Item("ActionNewTT")->isVisible());
    EXPECT_TRUE(f.ButtonVisible("SpeedButtonNewTimeTagged"));
    EXPECT_TRUE(f.Button("SpeedbuttonNewLifetime")->isEnabled());
    EXPECT_FALSE(f.Button("SaveBtn")->isEnabled());
    // A started controller leaves the status panels up for its readouts.
    EXPECT_TRUE(f.StatusPanel(1)->isVisible());
    EXPECT_TRUE(f.StatusPanel(2)->isVisible());
    EXPECT_TRUE(f.TimerSplash()->isActive());
    ASSERT_NE(f.Splash(), nullptr);
    EXPECT_TRUE(f.Splash()->windowFlags() & Qt::WindowStaysOnTopHint);
    // The start itself writes the program folder below the hardware key.
    const auto root = Registry::instance().readValue(Hive::LocalMachine, vexa::kHardwareKey, "RootDir");
    ASSERT_TRUE(root.has_value());
    EXPECT_EQ(QString::fromLatin1(root->data), f.ProgramFolder());

    // The splash timer's tick closes the splash.
    f.TimerSplashTimer();
    // The timer's handler was called directly, so the test does not wait for the interval. The
    // pointer must be null at once, with no event loop turn in between.
    EXPECT_EQ(f.Splash(), nullptr);
    EXPECT_FALSE(f.TimerSplash()->isActive());
}

TEST_F(StartupTest, SplashClosedByTheOperatorIsLeftAloneByItsTimer)
{
    installConfiguration();
    vexa::ProgramForms forms = start({});
    TQAZAppForm& f = *forms.mainForm;
    ASSERT_NE(f.Splash(), nullptr);
    QTest::keyClick(f.Splash(), Qt::Key_Escape);
    // Qt carries out deferred deletions from an event loop, and none is running here, so they are
    // delivered by hand. After that the main window must see a null splash, and the late timer
    // tick must cope with it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(f.Splash(), nullptr);
    f.TimerSplashTimer();
    EXPECT_FALSE(f.TimerSplash()->isActive());
}

TEST_F(StartupTest, CardProbeDecidesTheTimeTagCommandAndAFailureIsTriedAgain)
{
    installConfiguration();
    struct Case {
        bool usable;
        uint32_t bank;
        bool throws;
        bool ttVisible;
    };
    // The command follows the second number and not the usable flag: a usable card with 0 hides
    // it, an unusable one with 4096 shows it. A probe that throws hides it as well and is the one
    // case with a message at the start.
    const Case cases[] = {{true, 0, false, false}, {false, 4096, false, true}, {false, 0, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.usable << " " << c.bank << " " << c.throws);
        // Messages from the case before would otherwise be counted again below.
        ui.clear();
        probe = {c.usable, c.bank};
        probeThrows = c.throws;
        if (c.throws)
            ui.answerMessage(vexa::MrOk);
        vexa::ProgramForms forms = start({});
        TQAZAppForm& f = *forms.mainForm;
        EXPECT_EQ(f.Item("ActionNewTT")->isVisible(), c.ttVisible);
        EXPECT_EQ(ui.messages().size(), c.throws ? 1u : 0u);
        EXPECT_TRUE(f.TimerSplash()->isActive());
        // A card missing at the start is tried again by the command, which
        // says when it is still missing and measures once it is back.
        ASSERT_TRUE(f.Item("VexaNewMeasurement")->isEnabled());
        EXPECT_TRUE(f.Button("SpeedbuttonNewLifetime")->isEnabled());
        bool cardError = !c.usable;
        // The card state is captured by reference, so setting it to false further down makes the
        // next window one with a working card.
        services.createManualWindow = [&](QWidget*) {
            return std::make_unique<vexa::test::FakeManualWindow>(cardError);
        };
        if (cardError) {
            ui.clear();
            ui.answerMessage(vexa::MrOk);
            f.Item("VexaNewMeasurement")->trigger();
            ASSERT_EQ(ui.messages().size(), 1u);
            EXPECT_EQ(ui.messages()[0].text, "Darvo Card not detected.");
            EXPECT_TRUE(f.Item("VexaNewMeasurement")->isEnabled());
            cardError = false;
        }
        // This is the second try for the cases with a card error and the first one for the usable
        // card. In all three the manual window must open.
        f.Item("VexaNewMeasurement")->trigger();
        EXPECT_TRUE(f.ManualWindowFlag());
        f.ManualWindowClosed();
        QCoreApplication::processEvents(); // the window is freed after its close
        // The function refers to a variable of this loop pass, so it must not stay set once the
        // pass ends.
        services.createManualWindow = nullptr;
    }
}

TEST_F(StartupTest, ControllerResultsDecideDevicesAndTheEnd)
{
    installConfiguration();
    // With -5 the start goes on without a controller: the full initialisation is skipped and the
    // devices are told -1.
    controllerResult = -5;
    {
        // The block destroys the first main window before the list is cleared, so calls made at
        // its end cannot appear in the list of the second start.
        vexa::ProgramForms forms = start({});
        EXPECT_TRUE(called("devices -1"));
        EXPECT_FALSE(called("all 0,1"));
        EXPECT_FALSE(forms.mainForm->TerminationRequested());
        // No controller, no readouts: the status panels go.
        EXPECT_FALSE(forms.mainForm->StatusPanel(1)->isVisible());
        EXPECT_FALSE(forms.mainForm->StatusPanel(2)->isVisible());
    }
    calls.clear();
    // With 3 the start breaks off right after the controller. The file is not opened and the card
    // is not probed.
    controllerResult = 3;
    vexa::ProgramForms forms = start({"/data/a.fl"});
    EXPECT_TRUE(forms.mainForm->TerminationRequested());
    EXPECT_EQ(calls, std::vector<std::string>{"controller"});
}

TEST_F(StartupTest, BadCommandLineFileIsReportedAndTheStartGoesOn)
{
    installConfiguration();
    openFails = true;
    ui.answerMessage(vexa::MrOk);
    vexa::ProgramForms forms = start({"/data/broken.fl"});
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text, "Could not read file");
    // The exception has to be caught inside the start. The probe and the splash timer come after
    // the files and must still happen.
    EXPECT_TRUE(called("probe"));
    EXPECT_TRUE(forms.mainForm->TimerSplash()->isActive());
}

TEST_F(StartupTest, SecondInstanceWarnsAndRunsWithoutHardware)
{
    installConfiguration();
    // Another program holds the instrument.
    const int fd = open(vexa::instrumentMutexPath().c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    // The lock belongs to the opened descriptor and not to the process, so a second open within
    // this same process meets it as if another program held it. The non-blocking flag makes the
    // test fail rather than hang if the lock is already taken.
    ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    ui.answerMessage(vexa::MrOk);
    vexa::ProgramForms forms = start({"/data/a.fl"});
    // Closing the descriptor gives the lock back. It has to be held for the whole start, and be
    // free again for the tests that follow.
    close(fd);
    TQAZAppForm& f = *forms.mainForm;
    EXPECT_FALSE(f.HardwareOwner());
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text, "Another QAZ program has control of the VORB hardware,\n"
                                     "all hardware control options will be disabled.");
    EXPECT_EQ(ui.messages()[0].caption, "Pryn hardware control");
    EXPECT_EQ(ui.messages()[0].icon, vexa::MsgIcon::Warning);
    // The controller is left alone and the devices get -1, but files are still opened.
    EXPECT_FALSE(called("controller"));
    EXPECT_TRUE(called("devices -1"));
    EXPECT_TRUE(called("open 1 joined"));
    // The menu command and the toolbar button differ here: the command stays enabled while the
    // button is off.
    EXPECT_TRUE(f.Item("VexaNewMeasurement")->isEnabled());
    EXPECT_FALSE(f.Button("SpeedbuttonNewLifetime")->isEnabled());
}

TEST_F(StartupTest, ShutDownStoresHistoryAndFoldersAndFreesDevices)
{
    installConfiguration();
    const std::string paths = std::string(vexa::kConfigKey) + "\\Paths";
    // Written before the start, because the main window takes its folders from the registry while
    // starting.
    Registry::instance().writeString(Hive::CurrentUser, paths, "DataDir", "/data/decays");
    {
        vexa::ProgramForms forms = start({});
        TQAZAppForm& f = *forms.mainForm;
        EXPECT_EQ(f.OpenDir(), "/data/decays");
        // Choosing this file does two things that are checked after the shut-down: its folder
        // becomes the data folder, and its name enters the history.
        ui.answerFiles(QStringList{"/data/new/x.fl"});
        f.OpenItemClick();

        // A window that refuses to close stops the shut-down.
        auto* stubborn = new QWidget;
        // The MDI area takes over the widget and its frame, so neither is deleted by the test.
        QMdiSubWindow* sw = f.mdiArea()->addSubWindow(stubborn);
        sw->show();
        struct Refuse : QObject {
            bool eventFilter(QObject*, QEvent* e) override
            {
                if (e->type() == QEvent::Close) {
                    // Ignoring the event marks the close as refused, and returning true keeps it
                    // from reaching the subwindow, which would otherwise accept it.
                    e->ignore();
                    return true;
                }
                return false;
            }
        } refuse;
        sw->installEventFilter(&refuse);
        EXPECT_FALSE(f.close());
        // After a refused shut-down the program goes on, so the closing flag must read false and
        // the devices must not have been freed.
        EXPECT_FALSE(f.Closing().applicationClosing);
        EXPECT_FALSE(called("free devices"));
        // Without the filter the same subwindow agrees to close, so the exit command below can go
        // through.
        sw->removeEventFilter(&refuse);

        f.Item("ExitItem")->trigger();
        EXPECT_FALSE(f.isVisible());
        EXPECT_TRUE(called("free devices"));
    }
    // Read after the block, when the main window is gone, so values written on closing and on
    // destruction are both covered.
    const auto dataDir = Registry::instance().readValue(Hive::CurrentUser, paths, "DataDir");
    ASSERT_TRUE(dataDir.has_value());
    EXPECT_EQ(dataDir->data, "/data/new");
    EXPECT_TRUE(Registry::instance().readValue(Hive::CurrentUser, paths, "ImportDir").has_value());
    const auto file0 = Registry::instance().readValue(Hive::CurrentUser, "\\Software\\QAZ\\Pryn\\MRUList", "File0");
    ASSERT_TRUE(file0.has_value());
    EXPECT_EQ(file0->data, "/data/new/x.fl");

    // The next start finds both.
    calls.clear();
    // The configuration is not installed again. This start reads the registry just as the first
    // one left it.
    vexa::ProgramForms again = start({});
    EXPECT_EQ(again.mainForm->OpenDir(), "/data/new");
    ASSERT_EQ(again.mainForm->HistoryList()->GetCount(), 1);
    EXPECT_EQ(again.mainForm->RecentNames(), QStringList{"/data/new/x.fl"});
}

TEST_F(StartupTest, LampItemsFollowTheirPresentFlags)
{
    installConfiguration();
    Registry& reg = Registry::instance();
    reg.writeDWord(Hive::LocalMachine, std::string(vexa::kHardwareKey) + "\\Lamps\\ns", "Present", 1);
    reg.writeDWord(Hive::LocalMachine, std::string(vexa::kHardwareKey) + "\\Lamps\\us", "Present", 0);
    // The plain rule (the shipped configuration's switch off).
    reg.writeDWord(Hive::CurrentUser, vexa::kConfigKey, "ShowAllMeasurements", 0);
    vexa::ProgramForms forms = start({});
    TQAZAppForm& f = *forms.mainForm;
    EXPECT_FALSE(f.Item("nFlampSetup")->isVisible()); // the start keeps them hidden
    // The call asks for both lamp items, but only the lamp whose Present value is 1 gets its item.
    f.ShowLampMenuItems(true);
    EXPECT_TRUE(f.Item("nFlampSetup")->isVisible());
    EXPECT_FALSE(f.Item("uFLampSetUp")->isVisible());
    // An absent lamp is marked by a Present value of 0, and its key must survive the start and the
    // call above.
    EXPECT_TRUE(reg.keyExists(Hive::LocalMachine, std::string(vexa::kHardwareKey) + "\\Lamps\\us"));
    bool switchedOff = false;
    // Set after the start, so the main window must still use the same service object when it
    // closes.
    services.nsLampFrequencyOff = [&] { switchedOff = true; };
    f.close();
    EXPECT_TRUE(switchedOff);
}

TEST_F(StartupTest, AnInstrumentWithEveryDeviceShowsTheLampItemOfItsPresentLamp)
{
    installConfiguration(); // the switch on, the nanosecond and microsecond lamps present
    Registry& reg = Registry::instance();
    reg.writeDWord(Hive::LocalMachine, std::string(vexa::kHardwareKey) + "\\Lamps\\us", "Present", 0);
    vexa::ProgramForms forms = start({});
    TQAZAppForm& f = *forms.mainForm;
    // Unlike in the test before, the switch stays on, and the item is visible straight after the
    // start without a call to ShowLampMenuItems. The lamp with a Present value of 0 stays hidden
    // even so.
    EXPECT_TRUE(f.Item("nFlampSetup")->isVisible());
    EXPECT_FALSE(f.Item("uFLampSetUp")->isVisible());
}

} // namespace
