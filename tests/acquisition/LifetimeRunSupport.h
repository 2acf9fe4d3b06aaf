#pragma once
// The automated lifetime measurements through the whole program on the
// emulated instrument: the shipped configuration with timed card parameter
// sets, the manual clock stepping on every read, the autosave files in a
// folder of the test's, message boxes answered by their default button.

#include "platform/Clock.h"
#include "platform/Registry.h"
#include "ScriptedUi.h"
#include "TestSupport.h"
#include "acquisition/TLTSetupScanDlg.h"
#include "acquisition/TTTMeas.h"
#include "core/TMeasContainer.h"
#include "hardware/Devices.h"
#include "hardware/TBaseLamp.h"
#include "instrument/World.h"
#include "plots/TPlot2DDlg.h"
#include "shell/TQAZAppForm.h"
#include "shell/VexaProgram.h"

#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace vexa::test {

// Parameter sets 0-2 of the card library (one per sample): the "50ns"
// range, 1024 channels, a 20 s time stop (about 16000 photons from the
// flash lamp at its configured 40 kHz).
inline void saveTimedSets()
{
    Registry& r = Registry::instance();
    for (int set = 0; set < 3; ++set) {
        const std::string key =
            "\\Software\\Qorv\\Vexa\\6.10\\Lifetime\\QAZTCSPC\\SDParamSet" + std::to_string(set);
        r.writeDWord(Hive::LocalMachine, key, "TimeRangeIndex", 4);
        r.writeDWord(Hive::LocalMachine, key, "NumChansDivIndex", 2);
        r.writeDWord(Hive::LocalMachine, key, "StopConditionIndex", 1);
        r.writeString(Hive::LocalMachine, key + "\\StopValues", "StopCond1", "20");
    }
}

// Parameter sets 0-2 stop after 2 s: short decays.
inline void saveShortStops()
{
    for (int set = 0; set < 3; ++set)
        Registry::instance().writeString(Hive::LocalMachine,
                                         "\\Software\\Qorv\\Vexa\\6.10\\Lifetime\\QAZTCSPC\\SDParamSet"
                                             + std::to_string(set) + "\\StopValues",
                                         "StopCond1", "2");
}

// The items of a menu and its sub-menus that the operator can reach.
inline void reachableItems(QMenu* menu, std::vector<QAction*>& out)
{
    for (QAction* a : menu->actions()) {
        if (a->isSeparator() || !a->isVisible() || !a->isEnabled())
            continue;
        if (QMenu* sub = a->menu())
            reachableItems(sub, out);
        else
            out.push_back(a);
    }
}

// A plot window takes a run's data now.
inline bool anyWindowLive()
{
    const auto windows = TPlot2DDlg::openWindows();
    return std::any_of(windows.begin(), windows.end(), [](TPlot2DDlg* w) { return w->live(); });
}

// A command that starts a measurement is offered in the main window's menus.
inline bool newMeasurementOffered(TQAZAppForm& f)
{
    for (const char* item : {"VexaNewMeasurement", "ActionNewTT", "FileNewSpectralItem", "SigRateItem"})
        if (f.Item(item)->isEnabled())
            return true;
    return false;
}

// Photons in the histogram file that a time-tagged run wrote beside its
// event list; -1: no file.
inline long photonsSavedFor(const QString& eventList)
{
    QFile h(TTTMeas::HistogramFileName(eventList));
    if (!h.open(QIODevice::ReadOnly))
        return -1;
    long n = 0;
    for (const QByteArray& line : h.readAll().split('\n'))
        n += line.trimmed().toLong();
    return n;
}

// Emission mode of a sample position: 0 arm 1, 1 arm 2, 2 both.
inline void setSampleMode(int sample, int mode)
{
    Registry::instance().writeDWord(Hive::CurrentUser,
                                    "\\Software\\Qorv\\Vexa\\6.10\\SigRate\\Sample" + std::to_string(sample),
                                    "Mode", static_cast<uint32_t>(mode));
}

// A float as the set-up dialogs store it (8-byte binary double).
inline void writeFloat(const std::string& key, const std::string& name, double value)
{
    Registry::instance().writeBinary(Hive::CurrentUser, key, name,
                                     std::string(reinterpret_cast<const char*>(&value), sizeof value));
}

// Clicks into an edit of a shown dialog and types over its text.
inline void clickAndType(QLineEdit* edit, const char* text)
{
    QTest::mouseClick(edit, Qt::LeftButton);
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

inline std::vector<std::string> descriptions(const TMeasContainer* c)
{
    std::vector<std::string> out;
    for (int i = 0; c && i < c->ScanCount(); ++i)
        out.push_back(c->GetScan(i).GetDescription());
    return out;
}

class LifetimeRunTest : public ::testing::Test {
protected:
    LifetimeRunTest()
    {
        // The autosave files of these runs go into a folder of the test's.
        previousTmp_ = qgetenv("TMPDIR");
        qputenv("TMPDIR", tmp_.path().toLocal8Bit());
        Registry& reg = Registry::instance();
        reg.deleteKey(Hive::CurrentUser, "\\Software");
        reg.deleteKey(Hive::LocalMachine, "\\Software");
        reg.importRegFile(fixturePath("../../data/Vexa.reg"));
        saveTimedSets();
        ui.setAutoAnswerMessages(true);
    }
    ~LifetimeRunTest() override
    {
        program.Close();
        if (previousTmp_.isEmpty())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", previousTmp_);
    }

    TQAZAppForm& start()
    {
        vexa::instrument::World::instance().reset();
        TQAZAppForm& f = program.Start({});
        // The start-up leaves the flash lamp off; the operator switches it on.
        if (devices().nsLamp) {
            EXPECT_EQ(devices().nsLamp->SwitchOn(), 0);
        }
        return f;
    }

    // Shows the dialog (settings from the registry), presses Start and runs
    // it when Start closed it; -1 when Start kept it open.
    int startAndRun(TLTSetupScanDlg& dlg)
    {
        dlg.show();
        dlg.StartBtnClick();
        if (dlg.result() != QDialog::Accepted)
            return -1;
        return dlg.RunMeasurement();
    }

    QTemporaryDir tmp_;
    QByteArray previousTmp_;
    ManualClock clock{0, 1};
    ScopedClock clockScope{clock};
    ScriptedUi ui;
    VexaProgram program;
};

} // namespace vexa::test
