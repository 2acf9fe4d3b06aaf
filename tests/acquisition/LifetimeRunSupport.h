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
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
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

// Parameter sets 0-2 stop after `seconds` s.
inline void saveStopsAfter(const char* seconds)
{
    for (int set = 0; set < 3; ++set)
        Registry::instance().writeString(Hive::LocalMachine,
                                         "\\Software\\Qorv\\Vexa\\6.10\\Lifetime\\QAZTCSPC\\SDParamSet"
                                             + std::to_string(set) + "\\StopValues",
                                         "StopCond1", seconds);
}

// Parameter sets 0-2 stop after 2 s: short decays.
inline void saveShortStops()
{
    saveStopsAfter("2");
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

// The item of that name the menu bar offers as it stands; nullptr: none.
inline QAction* offered(TQAZAppForm& f, const QString& name)
{
    std::vector<QAction*> items;
    for (QAction* a : f.menuBar()->actions())
        if (a->isVisible() && a->isEnabled() && a->menu())
            reachableItems(a->menu(), items);
    for (QAction* a : items)
        if (a->objectName() == name)
            return a;
    return nullptr;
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

// Sample 1 alone in the multiple set-up: `decays` decays, no wait between.
inline void multipleOfSampleOne(uint32_t decays)
{
    Registry& r = Registry::instance();
    const std::string key = "\\Software\\Qorv\\Vexa\\6.10\\LifeTime\\Measurements\\Multiple";
    for (int i = 1; i <= 3; ++i)
        r.writeDWord(Hive::CurrentUser, key, "Measure" + std::to_string(i), i == 1 ? 1 : 0);
    r.writeDWord(Hive::CurrentUser, key, "Interleave", 1);
    writeFloat(key, "DelayMins", 0);
    r.writeDWord(Hive::CurrentUser, key + "\\Sample1", "NmScans", decays);
    r.writeDWord(Hive::CurrentUser, key + "\\Sample1", "SaveEach", 1);
    r.writeDWord(Hive::CurrentUser, key + "\\Sample1", "InstResponse", 0);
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

    // Runs the set-up of the menu bar's item as the operator does: the item
    // chosen, Start pressed in its dialog, Cancel when the dialog comes
    // back. `duringRun` is called at every turn of the event loop while a
    // window of the run is live. Returns how often the dialog was shown.
    int runFromMenu(TQAZAppForm& f, const char* item, const std::function<void()>& duringRun = {})
    {
        int shows = 0;
        const QWidget* answered = nullptr; // the dialog as it is shown now, once pressed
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
            if (duringRun && anyWindowLive())
                duringRun();
        });
        hand.start();
        f.mdiArea()->setActiveSubWindow(nullptr);
        QAction* a = offered(f, QString::fromLatin1(item));
        EXPECT_NE(a, nullptr) << item << " is not offered";
        if (a)
            a->trigger();
        // The command starts once the menu has returned.
        QCoreApplication::processEvents();
        hand.stop();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return shows;
    }

    QTemporaryDir tmp_;
    QByteArray previousTmp_;
    ManualClock clock{0, 1};
    ScopedClock clockScope{clock};
    ScriptedUi ui;
    VexaProgram program;
};

} // namespace vexa::test
