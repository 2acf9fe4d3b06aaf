// A steady-state run that the operator stops (Esc, then Yes to "Stop
// measurement ?") leaves its window as a finished one: the View menu
// offers what a finished window offers, without a save and reopen.

#include "SteadyStateSupport.h"
#include "acquisition/TSetupEmMapDlg.h"
#include "acquisition/TSetupEmScanDlg.h"
#include "core/TMapContainer.h"
#include "plots/TPlot2DDlg.h"
#include "plots/WindowView.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace vexa::test {
namespace {

class StoppedRunMenuTest : public SteadyStateProgram {
protected:
    // Starts the run from its menu item; `setUp` answers the set-up dialog
    // (true once Start was pressed), and the run is stopped by Esc, answered
    // Yes, once `far` says it has gone far enough. Returns the run's window.
    // `escape` is the operator's Esc (by default the main window's action
    // that Esc triggers).
    TPlot2DDlg* runAndStop(const char* item, const std::function<bool(QWidget*)>& setUp,
                           const std::function<bool(TPlot2DDlg&)>& far,
                           const std::function<void(TPlot2DDlg&)>& escape = {})
    {
        std::set<TPlot2DDlg*> before;
        for (TPlot2DDlg* w : TPlot2DDlg::openWindows())
            before.insert(w);
        auto runWindow = [&]() -> TPlot2DDlg* {
            for (TPlot2DDlg* w : TPlot2DDlg::openWindows())
                if (!before.count(w))
                    return w;
            return nullptr;
        };
        bool started = false, stopped = false;
        QTimer hand;
        hand.setInterval(0);
        QObject::connect(&hand, &QTimer::timeout, [&] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                if (started) {
                    // The set-up dialog comes back after the run: Cancel.
                    if (auto* b = modal->findChild<QPushButton*>(QStringLiteral("CancelBtn")))
                        b->click();
                } else {
                    started = setUp(modal);
                }
                return;
            }
            TPlot2DDlg* w = runWindow();
            if (stopped || !w || !w->live() || !far(*w))
                return;
            stopped = true;
            // The operator's Esc, answered Yes.
            ui.answerMessage(MrYes);
            if (escape)
                escape(*w);
            else
                main->findChild<QAction*>(QStringLiteral("AbortShortcut"))->trigger();
        });
        hand.start();
        EXPECT_TRUE(main->Item(item)->isVisible());
        main->Item(item)->trigger();
        QCoreApplication::processEvents(); // the command starts once the menu has returned
        hand.stop();
        EXPECT_TRUE(started);
        EXPECT_TRUE(stopped) << "the run never went far enough";
        bool asked = false;
        for (const auto& m : ui.messages())
            asked = asked || m.text == "Stop measurement ?";
        EXPECT_TRUE(asked) << "Esc did not reach the run";
        TPlot2DDlg* w = runWindow();
        if (w) {
            EXPECT_FALSE(w->live());
        }
        return w;
    }

    // The run's window as the operator finds it: active, its View menu in
    // the menu bar. The menu is opened by a click on its title.
    QMenu* openViewMenu(TPlot2DDlg& w)
    {
        QMenu* view = w.menu(QStringLiteral("ViewMenu"));
        if (!view) {
            ADD_FAILURE() << "the window has no View menu";
            return nullptr;
        }
        QMenuBar* bar = main->menuBar();
        if (!bar->actions().contains(view->menuAction())) {
            ADD_FAILURE() << "the menu bar does not show the run window's View menu";
            return nullptr;
        }
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(view->menuAction()).center());
        if (!view->isVisible()) {
            ADD_FAILURE() << "the View menu did not open";
            return nullptr;
        }
        return view;
    }

    // Each named item of the open View menu shown and on.
    static void expectOffered(QMenu& view, TPlot2DDlg& w, std::initializer_list<const char*> names)
    {
        for (const char* name : names) {
            SCOPED_TRACE(name);
            QAction* a = w.item(QString::fromLatin1(name));
            ASSERT_NE(a, nullptr);
            EXPECT_TRUE(a->isVisible());
            EXPECT_TRUE(a->isEnabled());
            EXPECT_TRUE(view.actions().contains(a));
        }
    }

    // The emission scan's set-up: its stored settings at 0.1 s a point,
    // Start pressed.
    static bool startEmScan(QWidget* modal)
    {
        auto* dlg = qobject_cast<TSetupEmScanDlg*>(modal);
        if (!dlg)
            return false;
        type(dlg->DwellVal, "0.1");
        QTest::mouseClick(dlg->StartBtn, Qt::LeftButton);
        return true;
    }

    // The run has gone far enough once its first trace has `points` points.
    static std::function<bool(TPlot2DDlg&)> hasPoints(int points)
    {
        return [points](TPlot2DDlg& run) { return run.TraceCount() > 0 && run.GetTrace(0)->points() >= points; };
    }

    // Clicks an item of the View menu, opened from the menu bar, answering
    // with Enter whatever the view asks first (a map asks which row to list).
    void choose(TPlot2DDlg& w, const char* name)
    {
        QMenu* view = openViewMenu(w);
        if (!view)
            return;
        QAction* a = w.item(QString::fromLatin1(name));
        ASSERT_NE(a, nullptr);
        QTimer chooser;
        chooser.setInterval(0);
        QObject::connect(&chooser, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                QTest::keyClick(box, Qt::Key_Return);
        });
        chooser.start();
        QTest::mouseClick(view, Qt::LeftButton, {}, view->actionGeometry(a).center());
        chooser.stop();
    }
};

// An emission map of four rows, stopped in its third row.
TEST_F(StoppedRunMenuTest, StoppedMapOffersItsViewsAtOnce)
{
    TPlot2DDlg* w = runAndStop(
        "EmMapItem",
        [&](QWidget* modal) {
            auto* dlg = qobject_cast<TSetupEmMapDlg*>(modal);
            if (!dlg)
                return false;
            dlg->Detector[1][1]->click();
            type(dlg->StartVal, "440");
            type(dlg->StopVal, "460");
            type(dlg->StepVal, "10");
            type(dlg->ExStartVal, "300");
            type(dlg->ExStopVal, "330");
            type(dlg->ExStepVal, "10");
            type(dlg->DwellVal, "0.1");
            QTest::mouseClick(dlg->StartBtn, Qt::LeftButton);
            return true;
        },
        [](TPlot2DDlg& run) { return run.container().ScanCount() >= 3; });
    ASSERT_NE(w, nullptr);
    EXPECT_GE(w->container().ScanCount(), 2);
    QMenu* view = openViewMenu(*w);
    ASSERT_NE(view, nullptr);
    expectOffered(*view, *w, {"AsContourPlot1", "As3DPlot1", "AsText1", "PlotOptionsItem"});
    view->close();
    // And they work: the contour view, then the text view.
    choose(*w, "AsContourPlot1");
    EXPECT_EQ(w->viewMode(), vexa::ViewContour);
    choose(*w, "AsText1");
    EXPECT_EQ(w->viewMode(), vexa::ViewText);
}

// A plain emission scan, stopped after a few points.
TEST_F(StoppedRunMenuTest, StoppedScanOffersItsViewsAtOnce)
{
    TPlot2DDlg* w = runAndStop(
        "EmScanItem",
        startEmScan,
        hasPoints(3));
    ASSERT_NE(w, nullptr);
    QMenu* view = openViewMenu(*w);
    ASSERT_NE(view, nullptr);
    expectOffered(*view, *w, {"AsText1", "PlotOptionsItem"});
    view->close();
    choose(*w, "AsText1");
    EXPECT_EQ(w->viewMode(), vexa::ViewText);
}

// Esc pressed where the focus is: on the widget that has it, else on the
// active window, as a key of the keyboard arrives.
void pressEscWhereTheFocusIs()
{
    QWidget* target = QApplication::focusWidget();
    if (!target)
        target = QApplication::activeWindow();
    ASSERT_NE(target, nullptr);
    QTest::keyClick(target, Qt::Key_Escape);
}

// Esc stops a run wherever the focus is in the program, not only in a plot
// window: after a click on the empty work area, and after a menu was opened
// and closed with Esc (the menu bar then holds the keyboard).
TEST_F(StoppedRunMenuTest, EscStopsAScanAfterAClickOnTheEmptyWorkArea)
{
    TPlot2DDlg* w = runAndStop(
        "EmScanItem",
        startEmScan,
        hasPoints(2),
        [&](TPlot2DDlg& run) {
            // The work area's free corner, away from the run's window.
            QWidget* area = main->mdiArea()->viewport();
            auto* sub = qobject_cast<QWidget*>(run.parentWidget());
            run.parentWidget()->move(0, 0);
            const QPoint empty(area->width() - 5, area->height() - 5);
            ASSERT_FALSE(sub && sub->geometry().contains(empty));
            QTest::mouseClick(area, Qt::LeftButton, {}, empty);
            pressEscWhereTheFocusIs();
        });
    ASSERT_NE(w, nullptr);
}

TEST_F(StoppedRunMenuTest, EscStopsAKineticRunAfterTheViewMenuWasClosedWithEsc)
{
    bool menuClosed = false;
    TPlot2DDlg* w = runAndStop(
        "KineticScanItem",
        [&](QWidget* modal) {
            auto* start = modal->findChild<QPushButton*>(QStringLiteral("StartBtn"));
            if (!start || !modal->findChild<QCheckBox*>(QStringLiteral("Measure1Check")))
                return false;
            QTest::mouseClick(start, Qt::LeftButton);
            return true;
        },
        hasPoints(2),
        [&](TPlot2DDlg& run) {
            QMenu* view = openViewMenu(run);
            ASSERT_NE(view, nullptr);
            // The first Esc closes the menu and leaves the run going.
            QTest::keyClick(view, Qt::Key_Escape);
            menuClosed = !view->isVisible();
            EXPECT_FALSE(main->AbortRequested());
            pressEscWhereTheFocusIs();
        });
    EXPECT_TRUE(menuClosed);
    ASSERT_NE(w, nullptr);
}

} // namespace
} // namespace vexa::test
