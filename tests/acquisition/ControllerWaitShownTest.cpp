// A silent controller in the middle of a run, as the operator meets it: the
// run chosen from the menu and started, the emulated controller's NoReply
// switch thrown, and once the program waits for the answer the whole wait
// text (what it waits for, and that Esc stops it) must be readable on
// screen: whole, not cut, and not under the lifetime "Current Status"
// window, which sits on the status bar's left end, wherever that window
// stands (up, or minimised by its close button). Esc, pressed in the window
// the operator reads the text in, then ends the run.

#include "ControllerSwitches.h"
#include "LifetimeRunSupport.h"
#include "SteadyStateSupport.h"
#include "acquisition/TLTStatusForm.h"
#include "acquisition/TSetupBaseScanDlg.h"
#include "acquisition/tStatusUpdate.h"
#include "hardware/StatusDisplay.h"

#include <QDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QRadioButton>
#include <QStatusBar>

namespace vexa::test {
namespace {

QRect globalRect(const QWidget& w)
{
    return QRect(w.mapToGlobal(QPoint(0, 0)), w.size());
}

// The "Current Status" windows that are up (shown, not minimised).
std::vector<TLTStatusForm*> statusWindowsUp()
{
    std::vector<TLTStatusForm*> up;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* form = qobject_cast<TLTStatusForm*>(w); form && form->isVisible() && !form->isMinimized())
            up.push_back(form);
    return up;
}

bool coveredByAStatusWindow(const QRect& r)
{
    for (TLTStatusForm* form : statusWindowsUp())
        if (form->frameGeometry().intersects(r))
            return true;
    return false;
}

// A label's text fits its geometry whole: every line of it, wrapped as the
// label wraps, within the label's contents.
bool fitsWhole(const QLabel& l)
{
    const QRect room = l.contentsRect();
    const int flags = l.wordWrap() ? int(Qt::TextWordWrap) : 0;
    const QRect needed = l.fontMetrics().boundingRect(QRect(0, 0, room.width(), 100000), flags, l.text());
    return needed.width() <= room.width() && needed.height() <= room.height();
}

// Where the operator reads `text` whole: the place's name, or empty.
std::string whereShownWhole(TQAZAppForm& f, const QString& text)
{
    for (TLTStatusForm* form : statusWindowsUp()) {
        auto* l = form->findChild<QLabel*>("WaitLbl");
        if (!l || !l->isVisible() || l->text() != text || !fitsWhole(*l) || !form->rect().contains(l->geometry()))
            continue;
        // Nothing else of the window drawn over it.
        bool overlapped = false;
        for (QWidget* other : form->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            overlapped = overlapped || (other != l && other->isVisible() && other->geometry().intersects(l->geometry()));
        if (!overlapped)
            return "status window";
    }
    auto* panel = f.findChild<QLabel*>("OperationPanel");
    if (panel->isVisible() && panel->text().trimmed() == text && fitsWhole(*panel)
        && !coveredByAStatusWindow(globalRect(*panel)))
        return "operation panel";
    QStatusBar* bar = f.statusBar();
    if (bar->isVisible() && bar->currentMessage().trimmed() == text
        && bar->fontMetrics().horizontalAdvance(bar->currentMessage()) <= bar->width()
        && !coveredByAStatusWindow(globalRect(*bar)))
        return "status bar";
    return {};
}

class ControllerWaitShownTest : public LifetimeRunTest {
protected:
    ~ControllerWaitShownTest() override { setControllerSwitches({"NoReply=0"}); }
};

TEST_F(ControllerWaitShownTest, TheWholeWaitTextIsReadableAndEscEndsTheWait)
{
    struct Case {
        const char* name;
        const char* item;          // the run's menu item
        bool lifetime;             // a lifetime run: its status window is up
        bool minimiseStatus;       // the operator closes the status window first
        const char* readIn;        // where the text is to be read
    };
    const Case cases[] = {
        {"lifetime run, status window up", "LTMultipleItem", true, false, "status window"},
        {"lifetime run, status window minimised", "LTMultipleItem", true, true, "status bar"},
        {"emission scan", "EmScanItem", false, false, "status bar"},
    };
    TQAZAppForm& f = start();
    multipleOfSampleOne(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setControllerSwitches({"NoReply=0"});
        ui.clear();
        ui.setAutoAnswerMessages(true);
        ui.answerMessage(MrYes); // "Stop measurement ?"
        uint32_t silentAtMs = 0;
        bool escPressed = false;
        std::string wait, where;
        const QWidget* answered = nullptr; // the set-up as it is shown now, once pressed
        int shows = 0;
        QTimer hand;
        hand.setInterval(0);
        QObject::connect(&hand, &QTimer::timeout, [&] {
            // Start in the set-up the first time; Cancel when it comes back.
            auto* setup = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (setup) {
                if (setup != answered && setup->isVisible()) {
                    answered = setup;
                    if (++shows == 1) {
                        if (auto* em = dynamic_cast<TSetupBaseScanDlg*>(setup)) {
                            type(em->Wave[0], "350");
                            em->Detector[1][1]->click();
                            type(em->StartVal, "400");
                            type(em->StopVal, "700");
                            type(em->StepVal, "10");
                            type(em->DwellVal, "0.1");
                        }
                    }
                    setup->findChild<QPushButton*>(shows == 1 ? "StartBtn" : "CancelBtn")->click();
                }
                return;
            }
            answered = nullptr;
            if (escPressed)
                return;
            const std::vector<TLTStatusForm*> up = statusWindowsUp();
            if (silentAtMs == 0) {
                const bool measuring = c.lifetime ? !up.empty()
                                                  : statusDisplay().text(OperationPanel).find("Scanning") != std::string::npos;
                if (!measuring)
                    return;
                if (c.minimiseStatus)
                    for (TLTStatusForm* form : up)
                        form->close(); // its close button minimises it
                setControllerSwitches({"NoReply=1"});
                silentAtMs = clock.nowMs();
                return;
            }
            const std::string now = statusDisplay().text(OperationPanel);
            const bool waiting = now.find("Waiting for") != std::string::npos;
            if (!waiting && clock.nowMs() - silentAtMs < 60000)
                return;
            if (waiting) {
                wait = now;
                where = whereShownWhole(f, QString::fromLatin1(now).trimmed());
            }
            escPressed = true;
            // Esc in the window where the operator reads the wait.
            QWidget* target = &f;
            if (where == "status window")
                target = up.front();
            QTest::keyClick(target, Qt::Key_Escape);
        });
        // The status updater reads the card (its first reading brings the
        // status window up) and the lamp, where the controller is asked, on
        // a timer of a second of real time: a decay on the test's clock can
        // end before it fires, so the hand gives the updater its first
        // reading, and its next once the controller is silent (the wait
        // keeps the hand's turns coming).
        bool firstTicked = false, ticked = false;
        QTimer updaterTick;
        updaterTick.setInterval(0);
        QObject::connect(&updaterTick, &QTimer::timeout, [&] {
            tStatusUpdate* updater = currentStatusUpdate();
            if (!updater || !updater->Enabled())
                return;
            bool& done = silentAtMs == 0 ? firstTicked : ticked;
            if (done)
                return;
            done = true;
            updater->Tick();
        });
        hand.start();
        if (c.lifetime)
            updaterTick.start();
        f.mdiArea()->setActiveSubWindow(nullptr);
        QAction* a = offered(f, QString::fromLatin1(c.item));
        ASSERT_NE(a, nullptr);
        a->trigger();
        QCoreApplication::processEvents(); // the command starts once the menu has returned
        hand.stop();
        updaterTick.stop();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_NE(silentAtMs, 0u) << "the run never measured";
        ASSERT_TRUE(escPressed);
        EXPECT_NE(wait.find("the controller's answer to "), std::string::npos) << wait;
        EXPECT_NE(wait.find("Press Esc to stop."), std::string::npos) << wait;
        EXPECT_EQ(where, c.readIn) << "not readable whole there: " << wait;
        EXPECT_LT(clock.nowMs() - silentAtMs, 100000u) << "Esc did not end the wait";
        EXPECT_FALSE(anyWindowLive()) << "Esc did not end the run";
        EXPECT_FALSE(f.Measuring());
        // The wait's text has gone from every place it was shown in.
        EXPECT_EQ(statusDisplay().text(OperationPanel).find("Waiting"), std::string::npos);
        EXPECT_EQ(f.statusBar()->currentMessage().indexOf("Waiting"), -1);
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* form = qobject_cast<TLTStatusForm*>(w)) {
                EXPECT_TRUE(form->findChild<QLabel*>("WaitLbl")->isHidden());
            }
        }
        setControllerSwitches({"NoReply=0"});
        for (TPlot2DDlg* w : TPlot2DDlg::openWindows()) {
            w->SuppressSavePrompt();
            w->parentWidget()->close();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace
} // namespace vexa::test
