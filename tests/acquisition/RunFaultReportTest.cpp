// A controller that falls silent during a lifetime run started from the
// menu bar, as the operator meets it: one box, which says what the operator
// was doing, that the run ends and what to check, and a status whose
// acquisition time stops where the decay stopped.

#include "LifetimeRunSupport.h"
#include "controllerlib/emulator/ControllerSettings.h"
#include "controllerlib/emulator/EmulatedController.h"

#include <QApplication>
#include <QLabel>
#include <QRegularExpression>

namespace vexa::test {
namespace {

void setNoReply(bool on)
{
    Registry::instance().writeDWord(Hive::LocalMachine, vorb::ControllerSettingsKey, "NoReply", on ? 1 : 0);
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
    const int shows = runFromMenu(f, "LTMultipleItem", [&] {
        if (!silenced && clock.nowMs() > 3000) {
            silenced = true;
            setNoReply(true);
        }
    });
    EXPECT_EQ(shows, 2);
    ASSERT_TRUE(silenced);
    const int secondsAfter = shownSeconds();
    ASSERT_EQ(ui.messages().size(), 1u) << ui.messages().back().text.toStdString();
    const MessageBoxCall& box = ui.messages()[0];
    EXPECT_EQ(box.caption, "Vorb Controller Error");
    EXPECT_NE(box.text.indexOf("time out"), -1) << box.text.toStdString();
    EXPECT_NE(box.text.indexOf("Operation: Multiple Lifetime Scan"), -1) << box.text.toStdString();
    // The one box is the run's last word: it says that the run ends at its
    // next step that needs the controller, and what to check.
    EXPECT_NE(box.text.indexOf("Operation: Multiple Lifetime Scan\nThe operation sends the controller nothing "
                               "more: a step that needs it ends the operation.\n"),
              -1)
        << box.text.toStdString();
    EXPECT_TRUE(box.text.endsWith("Check that it is switched on and connected, then try again.\n"));
    ASSERT_EQ(secondsAtBoxes.size(), 1u);
    EXPECT_LE(secondsAtBoxes[0], 11);
    EXPECT_LE(secondsAfter, 11);
}

} // namespace
} // namespace vexa::test
