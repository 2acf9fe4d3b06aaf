// The windows of the manual measurement closed while its run goes on, as
// the operator closes them: the time-tag log by its title bar, the manual
// window by its Close button or by the window manager (title bar, Alt+F4),
// and Stop then Close a moment apart. Every close comes through the event
// queue, so it arrives where the run handles its messages. A window the run
// writes into refuses and says why; a window the run has done with leaves
// the screen at once and is freed only once the run has returned (the
// sanitizer build aborts on anything freed earlier). The next run of the
// same window measures again.

#include "LifetimeRunSupport.h"
#include "OperatorCloses.h"
#include "acquisition/TFormCardOnlyControl.h"
#include "acquisition/TFormTT.h"
#include "core/TScan.h"
#include "plots/MainWindowItems.h"
#include "platform/RunScope.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

#include <gtest/gtest.h>

#include <functional>
#include <numeric>

namespace vexa::test {
namespace {

const char* const StopFirst = RunFilledWindow::StopFirstText;
const char* const NothingRecorded = "No events were recorded.";

class ManualWindowClose : public LifetimeRunTest {
protected:
    ManualWindowClose()
    {
        // One second a run: about 800 photons from the flash lamp.
        for (int set = 0; set < 3; ++set)
            Registry::instance().writeString(Hive::LocalMachine,
                                             "\\Software\\Qorv\\Vexa\\6.10\\Lifetime\\QAZTCSPC\\SDParamSet"
                                                 + std::to_string(set) + "\\StopValues",
                                             "StopCond1", "1");
    }
    ~ManualWindowClose() override { RunScope::setPumpHook({}); }

    TFormCardOnlyControl* openManual(TQAZAppForm& f, MainItem item)
    {
        f.Item(item)->trigger();
        return f.findChild<TFormCardOnlyControl*>();
    }

    int told(const char* text) const
    {
        int n = 0;
        for (const auto& m : ui.messages())
            n += m.text == QString::fromLatin1(text);
        return n;
    }

    static QMdiSubWindow* frameOf(QWidget* w)
    {
        return w ? qobject_cast<QMdiSubWindow*>(w->parentWidget()) : nullptr;
    }

    // New pressed, `atPump` called at every pump of the run.
    void runNew(TFormCardOnlyControl& w, std::function<void(int)> atPump)
    {
        RunScope::setPumpHook(std::move(atPump));
        w.StartButton()->click();
        RunScope::setPumpHook({});
    }
};

// The log of a time-tagged run, the close button in its title bar clicked at
// every pump of the run: it refuses each time and says why, and the run goes
// on to its files. Once the run has ended the same click closes it and
// frees it.
TEST_F(ManualWindowClose, TheTimeTagLogRefusesItsTitleBarCloseWhileItsRunWrites)
{
    TQAZAppForm& f = start();
    TFormCardOnlyControl* w = openManual(f, MainItem::NewTimeTagged);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->AcquisitionMode(), TLTLiveSampleSetupDlg::ModeTimeTagged);
    ui.clear();
    const QString file = tmp_.filePath("tt.txt");
    ui.answerFile(file);
    QPointer<TFormTT> log;
    int clicks = 0;
    bool whileAcquiring = false;
    runNew(*w, [&](int) {
        if (!log)
            log = f.findChild<TFormTT*>();
        if (QMdiSubWindow* frame = frameOf(log)) {
            postTitleBarClose(*frame);
            ++clicks;
            whileAcquiring = whileAcquiring || w->Acquiring();
        }
    });
    EXPECT_TRUE(whileAcquiring);
    EXPECT_GT(clicks, 10);
    EXPECT_EQ(told(StopFirst), clicks);
    ASSERT_TRUE(log);
    ASSERT_NE(frameOf(log), nullptr);
    EXPECT_TRUE(frameOf(log)->isVisible());
    EXPECT_TRUE(log->MemoTT()->toPlainText().contains("Acquisition Complete."));
    EXPECT_GT(photonsSavedFor(file), 400);
    EXPECT_EQ(told(NothingRecorded), 0);

    ui.clear();
    clickTitleBarClose(*frameOf(log));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(log) << "the closed log stayed";
    EXPECT_TRUE(ui.messages().empty());
}

// How the operator closes the manual window.
struct WindowRoute {
    const char* name;
    std::function<void(TFormCardOnlyControl&)> post;
};
const WindowRoute WindowRoutes[] = {
    {"Close button", [](TFormCardOnlyControl& w) { postClick(*w.CloseButton()); }},
    {"title bar", [](TFormCardOnlyControl& w) { postWindowClose(w); }},
};

// The run of each mode and what it leaves: the decay in its new window,
// the time-tagged run's files.
struct Mode {
    const char* name;
    MainItem item;
};
const Mode Modes[] = {{"decay", MainItem::NewMeasurement}, {"time-tagged", MainItem::NewTimeTagged}};

// While the card acquires, the manual window stays and says why, whichever
// way the operator closes it; the run goes on to its result.
TEST_F(ManualWindowClose, TheManualWindowRefusesToCloseWhileItsCardAcquires)
{
    TQAZAppForm& f = start();
    for (const Mode& mode : Modes) {
        // The window's commands are off while it is open: one window a mode.
        QPointer<TFormCardOnlyControl> w = openManual(f, mode.item);
        ASSERT_TRUE(w);
        for (const WindowRoute& route : WindowRoutes) {
            SCOPED_TRACE(testing::Message() << mode.name << ", " << route.name);
            ui.clear();
            const QString file = tmp_.filePath(QStringLiteral("%1-%2.txt").arg(mode.name, route.name));
            if (mode.item == MainItem::NewTimeTagged)
                ui.answerFile(file);
            const size_t windowsBefore = TPlot2DDlg::openWindows().size();
            bool posted = false;
            runNew(*w, [&](int) {
                if (!posted && w && w->Acquiring()) {
                    route.post(*w);
                    posted = true;
                }
            });
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            ASSERT_TRUE(posted);
            ASSERT_TRUE(w) << "the window went";
            EXPECT_TRUE(w->isVisible());
            EXPECT_EQ(told(StopFirst), 1);
            if (mode.item == MainItem::NewTimeTagged) {
                EXPECT_GT(photonsSavedFor(file), 400);
            } else {
                ASSERT_EQ(TPlot2DDlg::openWindows().size(), windowsBefore + 1);
                const TMeasContainer& c = TPlot2DDlg::openWindows().back()->container();
                ASSERT_EQ(c.ScanCount(), 1);
                const auto* decay = dynamic_cast<const TScan*>(&c.GetScan(0));
                ASSERT_NE(decay, nullptr);
                EXPECT_GT(std::accumulate(decay->Data().begin(), decay->Data().end(), 0.0), 400);
            }
        }
        ASSERT_TRUE(w->close());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Stop and Close a moment apart: both wait in the queue for the run's next
// pump. The window leaves the screen at once, and is freed only once the
// run has returned; the commands that start a measurement stay off until
// then (the run is still on the stack) and are offered again after it.
TEST_F(ManualWindowClose, StopThenCloseFreesTheWindowOnlyAfterItsRun)
{
    TQAZAppForm& f = start();
    for (const Mode& mode : Modes) {
        for (const WindowRoute& route : WindowRoutes) {
            SCOPED_TRACE(testing::Message() << mode.name << ", " << route.name);
            QPointer<TFormCardOnlyControl> w = openManual(f, mode.item);
            ASSERT_TRUE(w);
            ui.clear();
            if (mode.item == MainItem::NewTimeTagged)
                ui.answerFile(tmp_.filePath(QStringLiteral("stopped-%1.txt").arg(route.name)));
            bool posted = false, freedInRun = false, shownAfterClose = false, offeredInRun = false;
            int pumpsAfter = 0, pumpsClosed = 0;
            runNew(*w, [&](int) {
                if (posted) {
                    ++pumpsAfter;
                    freedInRun = freedInRun || !w;
                    shownAfterClose = shownAfterClose || (w && w->isVisible());
                    if (w && !w->isVisible()) {
                        ++pumpsClosed;
                        offeredInRun = offeredInRun || newMeasurementOffered(f);
                    }
                    return;
                }
                if (w && w->Acquiring()) {
                    postClick(*w->StopButton());
                    route.post(*w);
                    posted = true;
                }
            });
            ASSERT_TRUE(posted);
            EXPECT_FALSE(freedInRun) << "freed while its run was on the stack";
            EXPECT_FALSE(shownAfterClose);
            EXPECT_GT(pumpsClosed, 0) << "the run did not go on after the close";
            EXPECT_FALSE(offeredInRun) << "a second measurement could start while the run was on the stack";
            EXPECT_EQ(told(StopFirst), 0);
            RecordProperty("pumpsAfterClose", pumpsAfter);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_FALSE(w) << "the closed window stayed";
            EXPECT_EQ(f.findChild<TFormCardOnlyControl*>(), nullptr);
            EXPECT_TRUE(f.Item(MainItem::NewMeasurement)->isEnabled());
            EXPECT_TRUE(f.Item(MainItem::NewTimeTagged)->isEnabled());
        }
    }
}

// A time-tagged run to its end whose events the operator discards (Save As
// cancelled, Yes to the question), then New again in the same window, and
// again: each run records what the card saw.
TEST_F(ManualWindowClose, EveryTimeTaggedRunOfTheSameWindowRecords)
{
    TQAZAppForm& f = start();
    TFormCardOnlyControl* w = openManual(f, MainItem::NewTimeTagged);
    ASSERT_NE(w, nullptr);
    ui.clear();
    ui.answerFile(std::nullopt);
    ui.answerMessage(MrYes); // the events discarded
    w->StartButton()->click();
    EXPECT_EQ(told(NothingRecorded), 0);
    for (int run = 2; run <= 3; ++run) {
        SCOPED_TRACE(run);
        const QString file = tmp_.filePath(QStringLiteral("run%1.txt").arg(run));
        ui.answerFile(file);
        w->StartButton()->click();
        EXPECT_EQ(told(NothingRecorded), 0);
        EXPECT_GT(photonsSavedFor(file), 400);
    }
    EXPECT_TRUE(ui.allAnswersUsed());
}

} // namespace
} // namespace vexa::test
