// The operator closes a result window while an automated lifetime run goes
// on, every run started as the operator starts it: from the main window's
// menu, or from the menu of a stored window that the operator then closes
// too. The close comes between two decays (while another window of the run
// acquires) or while the run waits in a step (a polariser turn, the
// cryostat). The result window is the run's until the run ends: it refuses
// while its decay acquires and between its decays alike, and says that the
// measurement is to be stopped first; the run goes on to its end without a
// word. Whatever the route, no menu's slot is on the stack while the run
// measures, no window stays live, the stored window leaves with its frame
// and menus at once, the status window goes with the run, the result
// window keeps the decays it held and saves them all when the operator
// closes it after the run, and Exit ends the program.

#include "LifetimeRunSupport.h"
#include "RunSettings.h"
#include "TemperatureSupport.h"
#include "acquisition/TLTSetupScanDlg.h"
#include "acquisition/TLTStatusForm.h"
#include "core/TTimeScan.h"
#include "hardware/Devices.h"
#include "plots/MainWindowItems.h"
#include "plots/TPlot2DDlg.h"
#include "shell/TCloseQueryDlg.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace vexa::test {
namespace {

enum class Moment { BetweenDecays, DuringAMove };
enum class Route { MainMenu, WindowMenu };

// A kind of run: its menu item, short settings, the window the operator
// closes (which of the run's windows, in the order they opened) and the
// moments the emulated instrument offers. On the test's manual clock a
// monochromator or the sample holder arrives before the controller's wait
// would pump messages, so the operator meets a window that is not live
// while another window of the run acquires (between its decays), or while
// the run waits: on the cryostat, or in a polariser turn for the operator
// to put the polariser back into the beam.
struct RunKind {
    const char* name;
    vexa::MainItem item;
    std::vector<int> sampleModes; // emission mode of sample positions 1, 2, ...
    std::vector<Setting> settings;
    size_t target;
    std::vector<Moment> moments;
    // The decays the target holds at each moment.
    int decaysBetween = 1;
    int decaysDuringMove = 1;
    // The operator takes the excitation polariser out while the target's
    // last decay before the moment acquires, so that the next turn waits
    // for it to be put back.
    bool polariserOut = false;
};

// Samples 1 and 2 twice each, cycle by cycle: sample 1's window closed
// while sample 2 acquires.
const RunKind Multiple{"multiple",
                       vexa::MainItem::LTMultiple,
                       {0, 0},
                       measured("\\Multiple", {1, 2}) + multipleSample(1) + multipleSample(2)
                           + std::vector<Setting>{{"\\Multiple", "Interleave", 1}, {"\\Multiple", "DelayMins", 0, true}},
                       0,
                       {Moment::BetweenDecays},
                       1,
                       1,
                       false};

const RunKind TresOneArm{
    "TRES one arm", vexa::MainItem::LTEmScan, {0, 0}, TresSamples, 0, {Moment::BetweenDecays}, 1, 1, false};

// Sample 1 on both arms: its channel-2 map closed while sample 2 acquires.
// Sample 1's next point adds its channel-1 decay before it finds the map
// gone: that window must not stay live.
const RunKind TresTwoArms{
    "TRES two arms", vexa::MainItem::LTEmScan, {2, 0}, TresSamples + tresGrid(1, 2), 1, {Moment::BetweenDecays},
    1, 1, false};

// G from the decays, two repetitions of the split sequence (VV, VH, HH,
// HV): closed in the turn to the second decay, or in the second
// repetition's first turn, back to a decay that the closed window takes
// with it.
const RunKind AnisotropyOneArm{"anisotropy one arm", vexa::MainItem::LTAniso, {0, 0}, anisotropy(2), 0,
                               {Moment::BetweenDecays, Moment::DuringAMove}, 1, 4, true};

const RunKind AnisotropyTwoArms{"anisotropy two arms", vexa::MainItem::LTAniso, {0, 2}, anisotropy(2), 1,
                                {Moment::BetweenDecays, Moment::DuringAMove}, 1, 4, true};

// Sample 1's window closed while sample 2 acquires: sample 3 is not measured.
const RunKind Kinetic{"kinetic",
                      vexa::MainItem::KineticScan,
                      {0, 0, 0},
                      measured("", {1, 2, 3}) + kineticSample(0) + kineticSample(1) + kineticSample(2),
                      0,
                      {Moment::BetweenDecays}};

// Three temperatures: the map closed while the cryostat moves on.
const RunKind LifetimeTemperature{"lifetime temperature",
                                  vexa::MainItem::LTTemp,
                                  {0},
                                  lifetimeTemperature(),
                                  0,
                                  {Moment::BetweenDecays, Moment::DuringAMove},
                                  1,
                                  2,
                                  false};

// The program's status display, telling when the run waits: on the
// cryostat, or on the operator's answer to a question.
class MoveWatch : public TickingDisplay {
public:
    using TickingDisplay::TickingDisplay;
    void pumpMessagesFor(uint32_t ms) override
    {
        ++waiting;
        TickingDisplay::pumpMessagesFor(ms);
        --waiting;
    }
    int waiting = 0;
};

// Message boxes answered by their default button; while the run asks for
// a polariser to be put into the beam the main window's messages are
// pumped, as a modal box does, and then the operator puts it back.
class PolariserUi : public ScriptedUi {
public:
    explicit PolariserUi(MoveWatch& watch) : watch_(watch) { setAutoAnswerMessages(true); }
    int messageBox(const MessageBoxCall& call) override
    {
        if (call.text.startsWith("Please move")) {
            ++watch_.waiting;
            QCoreApplication::processEvents();
            --watch_.waiting;
            // A window closed meanwhile may be freed by any later turn of
            // the event loop: here, at once.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            for (auto& arm : devices().Arms)
                if (arm && arm->Polariser)
                    arm->Polariser->SetPolariser(true, 0);
        }
        return ScriptedUi::messageBox(call);
    }

private:
    MoveWatch& watch_;
};

bool anyLive()
{
    const auto windows = TPlot2DDlg::openWindows();
    return std::any_of(windows.begin(), windows.end(), [](TPlot2DDlg* w) { return w->live(); });
}

// The items of a menu and its sub-menus that the operator can reach.
void reachable(QMenu* menu, std::vector<QAction*>& out)
{
    for (QAction* a : menu->actions()) {
        if (a->isSeparator() || !a->isVisible() || !a->isEnabled())
            continue;
        if (QMenu* sub = a->menu())
            reachable(sub, out);
        else
            out.push_back(a);
    }
}

class RunCloseTest : public LifetimeRunTest {
protected:
    RunCloseTest()
    {
        // Short decays: a 2 s time stop.
        for (int set = 0; set < 3; ++set)
            Registry::instance().writeString(Hive::LocalMachine,
                                             "\\Software\\Qorv\\Vexa\\6.10\\Lifetime\\QAZTCSPC\\SDParamSet"
                                                 + std::to_string(set) + "\\StopValues",
                                             "StopCond1", "2");
    }

    // The item of the menu bar as it stands (the active window's menus
    // merged in) with the name that the main window or a plot window gives it.
    QAction* menuBarItem(TQAZAppForm& f, vexa::MainItem item, bool ofWindow)
    {
        const vexa::SharedMenuItem& shared = vexa::sharedMenuItem(item);
        const QString name = QString::fromLatin1(ofWindow ? shared.windowName() : shared.name);
        std::vector<QAction*> items;
        for (QAction* a : f.menuBar()->actions())
            if (a->isVisible() && a->menu())
                reachable(a->menu(), items);
        for (QAction* a : items)
            if (a->objectName() == name)
                return a;
        return nullptr;
    }

    // A stored decay opened through File > Open: the window whose menu
    // starts the run.
    TPlot2DDlg* openStoredDecay(TQAZAppForm& f)
    {
        const QString path = tmp_.path() + "/stored.fl";
        if (!QFile::exists(path)) {
            TMeasContainer c("stored", 1500, "Time Scans");
            auto scan = std::make_unique<TTimeScan>("stored", 5000, "Time Scan");
            scan->SetTimeAxis(16, 1, 0.5f, 1, 0);
            scan->AllocateData();
            scan->UpdateYRange();
            c.AddScan(std::move(scan));
            c.SaveAs(path.toStdString());
        }
        say_->answerFiles(QStringList{path});
        f.Item("OpenItem")->trigger();
        QMdiSubWindow* sub = f.mdiArea()->activeSubWindow();
        return sub ? qobject_cast<TPlot2DDlg*>(sub->widget()) : nullptr;
    }

    // The message service the operator answers through.
    ScriptedUi* say_ = &ui;

    struct Outcome {
        bool started = false;       // the command ran (once its menu returned)
        bool slotOnStack = false;   // a menu's slot was on the stack while a run measured
        bool closed = false;        // the operator closed the target
        int decaysAtClose = -1;     // the decays the target held then
        int dialogShows = 0;
        bool blankFrame = false;    // a frame without its window after the close
        bool menusBack = true;      // the menu bar offered the main window's menus at once
        QPointer<TPlot2DDlg> target;
        bool triedLive = false;     // the operator tried to close the target while it was live
        bool refusedLive = false;
    };

    // Runs one case through the menus; answers what the operator saw.
    Outcome runCase(TQAZAppForm& f, MoveWatch& watch, const RunKind& kind, Moment moment, Route route)
    {
        for (size_t i = 0; i < kind.sampleModes.size(); ++i)
            setSampleMode(static_cast<int>(i) + 1, kind.sampleModes[i]);
        store(kind.settings);
        Outcome out;
        std::set<TPlot2DDlg*> before;
        for (TPlot2DDlg* w : TPlot2DDlg::openWindows())
            before.insert(w);
        QPointer<TPlot2DDlg> starter = route == Route::WindowMenu ? openStoredDecay(f) : nullptr;
        if (route == Route::WindowMenu && !starter) {
            ADD_FAILURE() << "no stored window";
            return out;
        }
        if (starter)
            before.insert(starter.data());
        say_->clear();

        bool inMenuSlot = false;
        bool tookOut = false;
        std::vector<QPointer<TPlot2DDlg>> opened; // the run's windows as they open
        auto runWindow = [&]() -> TPlot2DDlg* {
            for (TPlot2DDlg* w : TPlot2DDlg::openWindows())
                if (!before.count(w) && std::find(opened.begin(), opened.end(), w) == opened.end())
                    opened.emplace_back(w);
            return kind.target < opened.size() ? opened[kind.target].data() : nullptr;
        };
        // The run's window asks nothing: it refuses.
        const auto answering = answerSaveQuestions(TCloseQueryDlg::No);
        QTimer operatorHand;
        operatorHand.setInterval(0);
        QObject::connect(&operatorHand, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* setup = qobject_cast<TLTSetupScanDlg*>(modal)) {
                out.started = true;
                ++out.dialogShows;
                setup->findChild<QPushButton*>(out.dialogShows == 1 ? "StartBtn" : "CancelBtn")->click();
                return;
            }
            if (modal)
                return;
            if (anyLive() && inMenuSlot)
                out.slotOnStack = true;
            TPlot2DDlg* target = runWindow();
            // While its decay acquires the window refuses to close, and says why.
            if (target && target->live() && !out.triedLive) {
                out.triedLive = true;
                target->parentWidget()->close();
                out.refusedLive = target->isVisible() && target->parentWidget()->isVisible();
            }
            const int wanted = moment == Moment::BetweenDecays ? kind.decaysBetween : kind.decaysDuringMove;
            if (kind.polariserOut && !tookOut && target && target->live()
                && target->container().ScanCount() == wanted) {
                tookOut = true;
                ASSERT_EQ(devices().Arms[0]->Polariser->SetPolariser(false, 0), 0);
            }
            if (out.closed || !target || target->live())
                return;
            const int decays = target->container().ScanCount();
            const bool waits = moment == Moment::DuringAMove || kind.polariserOut;
            if (decays < wanted || (waits && watch.waiting == 0))
                return;
            out.closed = true;
            out.decaysAtClose = decays;
            out.target = target;
            // The window whose menu started the run through its File >
            // Close (it is saved: nothing to ask); the run's window through
            // its title bar, or through File > Close on the main route.
            if (starter)
                starter->item(QStringLiteral("CloseItem"))->trigger();
            if (route == Route::WindowMenu)
                target->parentWidget()->close();
            else
                target->item(QStringLiteral("CloseItem"))->trigger();
            for (QMdiSubWindow* sub : f.mdiArea()->subWindowList())
                if (sub->isVisible() && (!sub->widget() || sub->widget()->isHidden()))
                    out.blankFrame = true;
            // The bar shows the main window's menus, or those of a window
            // still open: none of the closed window's.
            for (QAction* a : f.menuBar()->actions()) {
                QObject* owner = a->menu();
                while (owner && !qobject_cast<TPlot2DDlg*>(owner))
                    owner = owner->parent();
                if (owner && owner == starter.data())
                    out.menusBack = false;
            }
            if (f.menuBar()->actions().isEmpty())
                out.menusBack = false;
        });
        operatorHand.start();
        // The main window's own menus show while no plot window is active.
        if (route == Route::MainMenu)
            f.mdiArea()->setActiveSubWindow(nullptr);
        QAction* item = menuBarItem(f, kind.item, route == Route::WindowMenu);
        if (!item) {
            ADD_FAILURE() << "the item is not offered";
            return out;
        }
        QObject* owner = item;
        while (owner && owner != starter.data() && owner != &f)
            owner = owner->parent();
        EXPECT_EQ(owner, route == Route::WindowMenu ? static_cast<QObject*>(starter.data()) : &f);
        inMenuSlot = true;
        item->trigger();
        inMenuSlot = false;
        // The command starts once the menu has returned.
        QCoreApplication::processEvents();
        operatorHand.stop();
        answering->stop();
        // Qt frees the closed windows once their deferred deletes come round.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return out;
    }

    // The decays of a file, opened as the operator opens it.
    int decaysIn(TQAZAppForm& f, const QString& path)
    {
        const QList<QMdiSubWindow*> before = f.mdiArea()->subWindowList();
        say_->answerFiles(QStringList{path});
        f.Item("OpenItem")->trigger();
        // Only a window the Open made: a failed Open leaves another active.
        QMdiSubWindow* sub = f.mdiArea()->activeSubWindow();
        if (before.contains(sub))
            sub = nullptr;
        auto* w = sub ? qobject_cast<TPlot2DDlg*>(sub->widget()) : nullptr;
        const int n = w ? w->container().ScanCount() : -1;
        if (w)
            sub->close();
        return n;
    }

    void runTable(const RunKind& kind)
    {
        TQAZAppForm& f = start();
        // The anisotropy runs need the polarisers in the beam (they power
        // on out of it).
        for (auto& arm : devices().Arms)
            if (arm && arm->Polariser) {
                ASSERT_EQ(arm->Polariser->SetPolariser(true, 0), 0);
            }
        MoveWatch watch(clock);
        PolariserUi polariserUi(watch);
        say_ = &polariserUi;
        struct Case {
            Moment moment;
            Route route;
        };
        std::vector<Case> cases;
        for (Moment m : kind.moments)
            for (Route r : {Route::MainMenu, Route::WindowMenu})
                cases.push_back({m, r});
        int n = 0;
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << kind.name << (c.moment == Moment::BetweenDecays ? ", between decays" : ", during a move")
                         << (c.route == Route::MainMenu ? ", main menu" : ", window menu"));
            const Outcome out = runCase(f, watch, kind, c.moment, c.route);
            EXPECT_TRUE(out.started);
            EXPECT_FALSE(out.slotOnStack) << "the run measured inside the menu's slot";
            // A case that fails goes on to the next, and Exit still ends the program.
            EXPECT_TRUE(out.closed) << "the moment never came";
            if (!out.closed)
                continue;
            EXPECT_FALSE(anyLive());
            int told = 0, stopFirst = 0;
            for (const auto& m : say_->messages()) {
                told += m.text == TLTSetupScanDlg::WindowClosedText;
                stopFirst += m.text == TPlot2DDlg::StopFirstText;
            }
            EXPECT_TRUE(out.triedLive);
            EXPECT_TRUE(out.refusedLive);
            // Refused while live and again between its decays; the run
            // went on to its end.
            EXPECT_EQ(stopFirst, 2);
            EXPECT_EQ(told, 0);
            EXPECT_EQ(out.dialogShows, 1) << "the run ended early";
            EXPECT_FALSE(out.blankFrame);
            EXPECT_TRUE(out.menusBack);
            for (TLTStatusForm* status : f.findChildren<TLTStatusForm*>())
                EXPECT_FALSE(status->isVisible()) << "the status window stayed";
            ASSERT_TRUE(out.target) << "the run's window went";
            const int held = out.target->container().ScanCount();
            EXPECT_GE(held, out.decaysAtClose);
            // The operator closes it now, Yes: the file holds every decay.
            const QString path = tmp_.path() + QStringLiteral("/after%1.fl").arg(n++);
            say_->clear();
            say_->answerFile(path);
            {
                const auto answering = answerSaveQuestions(TCloseQueryDlg::Yes);
                out.target->parentWidget()->close();
            }
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_FALSE(out.target) << "the window stayed after the run";
            EXPECT_EQ(decaysIn(f, path), held);
            // The run's other windows, saved unasked.
            for (TPlot2DDlg* w : TPlot2DDlg::openWindows())
                w->SuppressSavePrompt();
            for (QMdiSubWindow* sub : f.mdiArea()->subWindowList())
                sub->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        exitAnsweringNoAll(f);
    }
};

// One suite per kind of run, so that each is a test entry of its own.
class MultipleCloseTest : public RunCloseTest {};
class TresCloseTest : public RunCloseTest {};
class AnisotropyCloseTest : public RunCloseTest {};
class KineticCloseTest : public RunCloseTest {};
class TemperatureCloseTest : public RunCloseTest {};

TEST_F(MultipleCloseTest, MultipleKeepsItsWindowToItsEnd)
{
    runTable(Multiple);
}

TEST_F(TresCloseTest, TresOneArmKeepsItsMapToItsEnd)
{
    runTable(TresOneArm);
}

TEST_F(TresCloseTest, TresTwoArmsKeepsTheSecondMapToItsEnd)
{
    runTable(TresTwoArms);
}

TEST_F(AnisotropyCloseTest, AnisotropyOneArmKeepsItsWindowToItsEnd)
{
    runTable(AnisotropyOneArm);
}

TEST_F(AnisotropyCloseTest, AnisotropyTwoArmsKeepsTheSecondWindowToItsEnd)
{
    runTable(AnisotropyTwoArms);
}

TEST_F(KineticCloseTest, KineticKeepsAFinishedSamplesWindowToItsEnd)
{
    runTable(Kinetic);
}

TEST_F(TemperatureCloseTest, LifetimeTemperatureKeepsItsMapToItsEnd)
{
    runTable(LifetimeTemperature);
}

} // namespace
} // namespace vexa::test
