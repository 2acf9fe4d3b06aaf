// A controller that falls silent during a lifetime run started from the
// menu bar, as the operator meets it: one box, which says what the operator
// was doing, and a status whose acquisition time stops where the decay
// stopped.

#include "LifetimeRunSupport.h"
#include "controllerlib/emulator/ControllerSettings.h"
#include "controllerlib/emulator/EmulatedController.h"

#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>

#include <functional>

namespace vexa::test {
namespace {

const std::string Measurements = "\\Software\\Qorv\\Vexa\\6.10\\LifeTime\\Measurements";

void setNoReply(bool on)
{
    Registry::instance().writeDWord(Hive::LocalMachine, vorb::ControllerSettingsKey, "NoReply", on ? 1 : 0);
}

// Sample 1 alone in the multiple set-up: `decays` decays, no wait between.
void multipleOfSampleOne(uint32_t decays)
{
    Registry& r = Registry::instance();
    const std::string key = Measurements + "\\Multiple";
    for (int i = 1; i <= 3; ++i)
        r.writeDWord(Hive::CurrentUser, key, "Measure" + std::to_string(i), i == 1 ? 1 : 0);
    r.writeDWord(Hive::CurrentUser, key, "Interleave", 1);
    writeFloat(key, "DelayMins", 0);
    r.writeDWord(Hive::CurrentUser, key + "\\Sample1", "NmScans", decays);
    r.writeDWord(Hive::CurrentUser, key + "\\Sample1", "SaveEach", 1);
    r.writeDWord(Hive::CurrentUser, key + "\\Sample1", "InstResponse", 0);
}

// The acquisition time the status window shows ("Time (s): 12/10"), -1
// when it shows none.
int shownSeconds()
{
    for (QWidget* w : QApplication::allWidgets())
        if (auto* l = qobject_cast<QLabel*>(w); l && l->objectName() == "MCAStatusLbl") {
            const auto m = QRegularExpression("^Time \\(s\\): (\\d+)/").match(l->text());
            if (m.hasMatch())
                return m.captured(1).toInt();
        }
    return -1;
}

class RunFaultReport : public LifetimeRunTest {
protected:
    ~RunFaultReport() override { setNoReply(false); }

    // Lifetime > Multiple as the operator runs it: Start in its dialog,
    // Cancel when it comes back. `duringRun` at every turn of the event
    // loop while the run's window is live.
    void runMultipleFromMenu(TQAZAppForm& f, const std::function<void()>& duringRun)
    {
        int shows = 0;
        const QWidget* answered = nullptr;
        QTimer hand;
        hand.setInterval(0);
        QObject::connect(&hand, &QTimer::timeout, [&] {
            auto* setup = qobject_cast<TLTSetupScanDlg*>(QApplication::activeModalWidget());
            if (setup && setup != answered) {
                answered = setup;
                ++shows;
                setup->findChild<QPushButton*>(shows == 1 ? "StartBtn" : "CancelBtn")->click();
                return;
            }
            if (!setup)
                answered = nullptr;
            if (anyWindowLive())
                duringRun();
        });
        hand.start();
        f.Item("LTMultipleItem")->trigger();
        QCoreApplication::processEvents(); // the command starts once the menu has returned
        hand.stop();
        EXPECT_EQ(shows, 2);
    }
};

// The controller falls silent in the first of three 10 s decays lit by the
// flash lamp: the lamp's reading gets no answer. The run stops there with
// one box, the controller's, that names the run; nothing else (turning the
// mirrors for the next decay, changing the lamp) is reported after it. The
// time the status shows stops at the decay's stop.
TEST_F(RunFaultReport, ASilentControllerInAMultipleRunGivesOneBoxNamingTheRun)
{
    for (int set = 0; set < 3; ++set)
        Registry::instance().writeString(Hive::LocalMachine,
                                         "\\Software\\Qorv\\Vexa\\6.10\\Lifetime\\QAZTCSPC\\SDParamSet"
                                             + std::to_string(set) + "\\StopValues",
                                         "StopCond1", "10");
    multipleOfSampleOne(3);
    TQAZAppForm& f = start();
    ui.clear();
    std::vector<int> secondsAtBoxes;
    ui.whileMessageShown([&](const MessageBoxCall&) { secondsAtBoxes.push_back(shownSeconds()); });
    bool silenced = false;
    runMultipleFromMenu(f, [&] {
        if (!silenced && clock.nowMs() > 3000) {
            silenced = true;
            setNoReply(true);
        }
    });
    ASSERT_TRUE(silenced);
    const int secondsAfter = shownSeconds();
    ASSERT_EQ(ui.messages().size(), 1u) << ui.messages().back().text.toStdString();
    const MessageBoxCall& box = ui.messages()[0];
    EXPECT_EQ(box.caption, "Vorb Controller Error");
    EXPECT_NE(box.text.indexOf("time out"), -1) << box.text.toStdString();
    EXPECT_NE(box.text.indexOf("Operation: Multiple Lifetime Scan"), -1) << box.text.toStdString();
    ASSERT_EQ(secondsAtBoxes.size(), 1u);
    EXPECT_LE(secondsAtBoxes[0], 11);
    EXPECT_LE(secondsAfter, 11);
}

} // namespace
} // namespace vexa::test
