// The one gate every window of the main window passes when it closes: a
// main window of its own with an MDI area, kinds of windows that do not know
// of the gate (one that a run fills, one that asks before it goes, one that
// refuses on its own), closed by every route: the frame's title bar, the
// window's own close (its File menu, Close All), the window manager's close
// of a window the main window owns outside the area. Inside and outside a
// run scope.

#include "ScriptedUi.h"
#include "platform/RunControls.h"
#include "platform/RunScope.h"
#include "shell/WorkAreaGate.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace vexa::test {
namespace {

// A window of a kind added later: filled by a run or not, and with a close
// question of its own (nullopt: none).
class SomeWindow : public QWidget, public RunFilledWindow {
public:
    explicit SomeWindow(QWidget* parent = nullptr, Qt::WindowFlags flags = {}) : QWidget(parent, flags)
    {
        setWindowTitle("Some Window");
        setAttribute(Qt::WA_DeleteOnClose);
    }
    bool FilledByRun() const override { return filled; }
    bool FilledAgain() const override { return again; }

    bool filled = false;
    bool again = true; // the run comes back to fill it
    std::optional<bool> agrees; // its own close question's answer
    int asked = 0;

protected:
    void closeEvent(QCloseEvent* e) override
    {
        ++asked;
        e->setAccepted(agrees.value_or(true));
    }
};

class WorkAreaGateTest : public ::testing::Test {
protected:
    WorkAreaGateTest()
    {
        ui.setAutoAnswerMessages(true);
        // The program's main window, which keeps its own rule in runs.
        main.setObjectName(RunControls::ownRuleWindow());
        main.setCentralWidget(area);
        main.show();
    }

    // A window on the area, as the main window shows it.
    QPointer<SomeWindow> onArea()
    {
        auto* w = new SomeWindow;
        QMdiSubWindow* frame = area->addSubWindow(w);
        // A window that closes itself takes its frame with it.
        QObject::connect(w, &QObject::destroyed, frame, &QObject::deleteLater);
        frame->show();
        return w;
    }
    static QMdiSubWindow* frameOf(QWidget* w) { return qobject_cast<QMdiSubWindow*>(w->parentWidget()); }
    // The event loop comes round (twice: a window's frame goes after it).
    static void freeDeferred()
    {
        for (int i = 0; i < 2; ++i)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    int stopFirstMessages() const
    {
        int n = 0;
        for (const auto& m : ui.messages())
            n += m.text == RunFilledWindow::StopFirstText && m.caption == "Some Window";
        return n;
    }

    ScriptedUi ui;
    QMainWindow main;
    QMdiArea* area = new QMdiArea;
    WorkAreaGate gate{main};
};

// The routes by which a window closes: its frame (the title bar's button
// and Ctrl+F4 end there), its own close (its File menu, Close All, the
// commands that close their source window), the window manager's close of
// a window outside the area.
struct Route {
    const char* name;
    std::function<bool(QWidget&)> close;
};
const Route Routes[] = {
    {"frame", [](QWidget& w) { return qobject_cast<QMdiSubWindow*>(w.parentWidget())->close(); }},
    {"window", [](QWidget& w) { return w.close(); }},
};

TEST_F(WorkAreaGateTest, AWindowARunFillsRefusesEveryCloseAndSaysWhy)
{
    for (bool inRun : {false, true}) {
        for (const Route& route : Routes) {
            SCOPED_TRACE(testing::Message() << route.name << (inRun ? ", in a run" : ""));
            ui.clear();
            QPointer<SomeWindow> w = onArea();
            w->filled = true;
            std::optional<RunScope> run;
            if (inRun)
                run.emplace();
            EXPECT_FALSE(route.close(*w));
            run.reset();
            freeDeferred();
            ASSERT_TRUE(w);
            EXPECT_EQ(w->asked, 0) << "the window was asked to go";
            EXPECT_TRUE(frameOf(w)->isVisible());
            EXPECT_EQ(stopFirstMessages(), 1);
            // The run has ended: the window goes.
            w->filled = false;
            EXPECT_TRUE(route.close(*w));
            freeDeferred();
            EXPECT_FALSE(w);
            EXPECT_TRUE(area->subWindowList().empty());
        }
    }
}

TEST_F(WorkAreaGateTest, AWindowClosedDuringARunLeavesAtOnceAndIsFreedAfterTheOutermostRun)
{
    for (const Route& route : Routes) {
        SCOPED_TRACE(route.name);
        QPointer<SomeWindow> other = onArea();
        QPointer<SomeWindow> w = onArea();
        QPointer<QMdiSubWindow> frame = frameOf(w);
        {
            RunScope run;
            {
                RunScope inner;
                EXPECT_TRUE(route.close(*w));
            }
            freeDeferred();
            ASSERT_TRUE(w) << "freed inside the run";
            ASSERT_TRUE(frame);
            EXPECT_EQ(w->asked, 1);
            EXPECT_FALSE(frame->isVisible());
            EXPECT_FALSE(area->subWindowList().contains(frame.data())) << "an empty frame stayed";
            EXPECT_TRUE(area->subWindowList().contains(frameOf(other)));
        }
        freeDeferred();
        EXPECT_FALSE(w);
        EXPECT_FALSE(frame);
        EXPECT_TRUE(ui.messages().empty());
        other->close();
        freeDeferred();
    }
}

// While a run measures, the window the operator works in is often outside
// the area, which then has no active window: a window closed meanwhile
// passes activation on to the one active before it.
TEST_F(WorkAreaGateTest, AWindowClosedDuringARunLeavesTheOneBeforeItActive)
{
    for (const Route& route : Routes) {
        SCOPED_TRACE(route.name);
        QPointer<SomeWindow> first = onArea();
        QPointer<SomeWindow> second = onArea();
        QPointer<SomeWindow> third = onArea();
        for (SomeWindow* w : {first.data(), third.data(), second.data()})
            area->setActiveSubWindow(frameOf(w));
        area->setActiveSubWindow(nullptr);
        {
            RunScope run;
            EXPECT_TRUE(route.close(*second));
            EXPECT_EQ(area->activeSubWindow(), frameOf(third));
        }
        freeDeferred();
        for (SomeWindow* w : {first.data(), third.data()})
            w->close();
        freeDeferred();
    }
}

TEST_F(WorkAreaGateTest, AWindowThatDeclinesStaysAndClosesLaterAsUsual)
{
    for (const Route& route : Routes) {
        SCOPED_TRACE(route.name);
        QPointer<SomeWindow> w = onArea();
        w->agrees = false;
        {
            RunScope run;
            EXPECT_FALSE(route.close(*w));
        }
        freeDeferred();
        ASSERT_TRUE(w);
        EXPECT_TRUE(frameOf(w)->isVisible());
        EXPECT_TRUE(area->subWindowList().contains(frameOf(w)));
        // Outside a run it goes, and is freed, as any window.
        w->agrees = true;
        EXPECT_TRUE(route.close(*w));
        freeDeferred();
        EXPECT_FALSE(w);
    }
}

// A run comes back to the windows it fills: from the first pump that finds
// a window filled (or from the run's taking it) to the end of the outermost
// run the window refuses and says why, also while the run waits between two
// fills. A window that holds only while it is filled goes between fills as
// any other; after the run every window goes, in the next run too.
TEST_F(WorkAreaGateTest, AWindowARunHasFilledStaysTheRunsUntilItEnds)
{
    struct Case {
        const char* name;
        bool again;
        bool taken; // else filled at a pump
        bool held;
    };
    const Case cases[] = {{"filled at a pump", true, false, true},
                          {"taken by the run", true, true, true},
                          {"held only while filled", false, false, false}};
    for (const Route& route : Routes) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << route.name << ", " << c.name);
            ui.clear();
            QPointer<SomeWindow> w = onArea();
            w->again = c.again;
            {
                RunScope run;
                if (c.taken) {
                    w->TakeForRun();
                } else {
                    w->filled = true;
                    RunScope::pumping();
                    w->filled = false;
                }
                // A wait inside the run: the next fill is to come.
                RunScope wait;
                RunScope::pumping();
                EXPECT_EQ(route.close(*w), !c.held);
            }
            freeDeferred();
            EXPECT_EQ(stopFirstMessages(), c.held ? 1 : 0);
            if (!c.held) {
                EXPECT_FALSE(w);
                continue;
            }
            ASSERT_TRUE(w);
            EXPECT_EQ(w->asked, 0) << "the window was asked to go";
            EXPECT_TRUE(frameOf(w)->isVisible());
            {
                RunScope next;
                EXPECT_TRUE(route.close(*w));
            }
            freeDeferred();
            EXPECT_FALSE(w);
            EXPECT_TRUE(area->subWindowList().empty());
        }
    }
}

// Windows the main window owns outside the area (the manual window, a
// status window): the window manager's close passes the same gate; a modal
// dialog answers its own close.
TEST_F(WorkAreaGateTest, TheMainWindowsOwnWindowsOutsideTheAreaPassTheGateToo)
{
    auto* owned = new SomeWindow(&main, Qt::Window);
    QPointer<SomeWindow> w = owned;
    w->show();
    ASSERT_NE(w->windowHandle(), nullptr);
    w->filled = true;
    {
        RunScope run;
        w->windowHandle()->close();
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(stopFirstMessages(), 1);
        w->filled = false;
    }
    {
        RunScope run;
        w->windowHandle()->close();
        freeDeferred();
        ASSERT_TRUE(w) << "freed inside the run";
        EXPECT_FALSE(w->isVisible());
    }
    freeDeferred();
    EXPECT_FALSE(w);

    QDialog modal(&main);
    modal.setModal(true);
    modal.show();
    {
        RunScope run;
        EXPECT_TRUE(modal.close());
    }
    EXPECT_FALSE(modal.isVisible());
    EXPECT_EQ(stopFirstMessages(), 1);
}

} // namespace
} // namespace vexa::test
