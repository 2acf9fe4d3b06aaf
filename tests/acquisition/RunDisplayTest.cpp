// What the operator reads during and after a run: the windows a run opens
// are in sight and at their size, a live window keeps drawing the pass when
// a Data command adds a trace to it, and the annotation names each trace a
// run draws.

#include "LifetimeRunSupport.h"
#include "RunSettings.h"
#include "acquisition/TFormCardOnlyControl.h"
#include "acquisition/TFormTT.h"
#include "acquisition/TSetupScanDlg.h"
#include "core/TScan.h"
#include "plots/Plot2DEngine.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRadioButton>
#include <QScreen>

#include <map>
#include <set>

namespace vexa::test {
namespace {

// A window as the operator sees it: its frame in the main window's area,
// or the window itself on the screen.
QWidget* frameOf(QWidget* w)
{
    if (auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget()))
        return sub;
    return w->isWindow() ? w : nullptr;
}

QRect globalRect(QWidget* w)
{
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

// The windows shown now: the main window's children and the top-level
// windows, each with the frame the operator sees.
std::set<QWidget*> shownWindows(TQAZAppForm& f)
{
    std::set<QWidget*> out;
    for (QMdiSubWindow* sub : f.mdiArea()->subWindowList())
        if (sub->isVisible() && sub->widget())
            out.insert(sub->widget());
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && top != &f)
            out.insert(top);
    return out;
}

// What is wrong with a window a run opened, as the operator meets it; empty
// when nothing is. In sight: inside the main window's area (a child) or the
// screen, and at most a quarter of it under the windows that stand on top
// (a status window may cover a plot window's edge); the splash, which
// closes itself a second after the start, is not one of them. At its size: not
// smaller than the least size it asks for.
std::string unreadable(TQAZAppForm& f, QWidget* w)
{
    QWidget* frame = frameOf(w);
    if (!frame)
        return "no frame";
    const QRect rect = globalRect(frame);
    const std::string name = w->objectName().toStdString() + " \"" + w->windowTitle().toStdString() + "\"";
    const QRect area = frame == w ? w->screen()->geometry() : globalRect(f.mdiArea()->viewport());
    if (!area.contains(rect))
        return name + " is not wholly inside its area";
    long covered = 0;
    std::string under;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top != frame && top->isVisible() && top->windowFlags().testFlag(Qt::WindowStaysOnTopHint)
            && top->windowType() != Qt::SplashScreen) {
            const QRect hidden = globalRect(top).intersected(rect);
            if (hidden.isEmpty())
                continue;
            covered += long(hidden.width()) * hidden.height();
            under += " " + top->objectName().toStdString();
        }
    if (4 * covered > long(rect.width()) * rect.height())
        return name + " lies under" + under;
    const QSize asked = w->minimumSizeHint();
    if (asked.isValid() && (w->width() < asked.width() || w->height() < asked.height()))
        return name + " is " + std::to_string(w->width()) + " x " + std::to_string(w->height()) + " for "
               + std::to_string(asked.width()) + " x " + std::to_string(asked.height());
    return {};
}

class RunDisplayTest : public LifetimeRunTest {
protected:
    RunDisplayTest() { saveShortStops(); }

    // Every window that `run` opens, checked at each turn of the event loop
    // while it runs and once it has ended: the faults found, one a window.
    std::vector<std::string> unreadableWindowsOf(TQAZAppForm& f, const std::function<void()>& run)
    {
        const std::set<QWidget*> before = shownWindows(f);
        std::map<QWidget*, std::string> faults;
        std::vector<QPointer<QWidget>> opened;
        const auto look = [&] {
            for (QWidget* w : shownWindows(f)) {
                if (before.count(w) || faults.count(w))
                    continue;
                opened.push_back(w);
                if (std::string fault = unreadable(f, w); !fault.empty())
                    faults[w] = fault;
            }
        };
        QTimer eye;
        eye.setInterval(0);
        QObject::connect(&eye, &QTimer::timeout, look);
        eye.start();
        run();
        eye.stop();
        look();
        EXPECT_FALSE(opened.empty()) << "the run opened no window";
        std::vector<std::string> out;
        for (const auto& entry : faults)
            out.push_back(entry.second);
        return out;
    }
};

// The manual window's runs, a decay and a time-tagged run, with the manual
// window and the card's form standing on top at the screen's right edge:
// every window they open (the decay's window, the time-tagged log, the
// status) is in sight and at its size; the log is 600 px wide. The splash
// stays in the middle of the screen, as on a slow start: the frames keep
// clear of the windows that stay, whatever it covers for its second.
TEST_F(RunDisplayTest, EveryWindowTheManualRunsOpenIsInSightAtItsSize)
{
    TQAZAppForm& f = start();
    auto* splashTimer = f.findChild<QTimer*>("TimerSplash");
    ASSERT_NE(splashTimer, nullptr);
    splashTimer->stop();
    ui.answerFile(tmp_.path() + "/TTData.txt");
    for (const char* item : {"VexaNewMeasurement", "ActionNewTT"}) {
        SCOPED_TRACE(item);
        f.Item(item)->trigger();
        auto* manual = f.findChild<TFormCardOnlyControl*>();
        ASSERT_NE(manual, nullptr);
        const std::vector<std::string> faults =
            unreadableWindowsOf(f, [&] { manual->StartButton()->click(); });
        for (const std::string& fault : faults)
            ADD_FAILURE() << fault;
        manual->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    const QList<TFormTT*> logs = f.findChildren<TFormTT*>();
    ASSERT_EQ(logs.size(), 1);
    EXPECT_EQ(logs[0]->width(), 600);
}

// The modal dialogs of the run's set-up and of the operator's Data command,
// answered as the operator does: Start in the set-up (after `fill`),
// Cancel when it comes back; in "Scale Data" "Add to existing window",
// factor 2, OK.
class DialogHand {
public:
    explicit DialogHand(std::function<void(QWidget&)> fill) : fill_(std::move(fill))
    {
        timer_.setInterval(0);
        QObject::connect(&timer_, &QTimer::timeout, [this] { turn(); });
        timer_.start();
    }

private:
    void turn()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == answered_)
            return;
        if (modal->objectName() == "DataScaleDlg") {
            answered_ = modal;
            for (auto* b : modal->findChildren<QRadioButton*>())
                if (b->text() == "Add to existing window")
                    b->click();
            modal->findChild<QLineEdit*>("EditFactor")->setText("2");
            modal->findChild<QPushButton*>("OKBtn")->click();
            return;
        }
        auto* button = modal->findChild<QPushButton*>(setups_ == 0 ? "StartBtn" : "CancelBtn");
        if (!button)
            return;
        answered_ = modal;
        if (setups_++ == 0 && fill_)
            fill_(*modal);
        button->click();
    }

    std::function<void(QWidget&)> fill_;
    QTimer timer_;
    const QWidget* answered_ = nullptr;
    int setups_ = 0;
};

// A live window that the run is filling.
TPlot2DDlg* liveWindow()
{
    for (TPlot2DDlg* w : TPlot2DDlg::openWindows())
        if (w->live())
            return w;
    return nullptr;
}

// Runs the menu bar's item as the operator does; `duringRun` at every turn
// of the event loop while a window is live.
void runItem(TQAZAppForm& f, const char* item, const std::function<void(QWidget&)>& fill,
             const std::function<void(TPlot2DDlg&)>& duringRun)
{
    DialogHand hand(fill);
    QTimer eye;
    eye.setInterval(0);
    QObject::connect(&eye, &QTimer::timeout, [&] {
        if (TPlot2DDlg* w = liveWindow())
            duringRun(*w);
    });
    eye.start();
    f.mdiArea()->setActiveSubWindow(nullptr);
    QAction* a = offered(f, QString::fromLatin1(item));
    ASSERT_NE(a, nullptr) << item << " is not offered";
    a->trigger();
    // The command starts once the menu has returned.
    QCoreApplication::processEvents();
}

// An emission scan of 21 points; a few points into it the operator scales
// it by 2 into its own window (Data > Scale..., "Add to existing window").
// The window goes on drawing the pass: the scan's trace ends with the
// scan's last point, holding the scan's values, and the scaled copy is
// there beside it.
TEST_F(RunDisplayTest, ALiveScanKeepsDrawingAfterADataCommandAddsATrace)
{
    TQAZAppForm& f = start();
    bool scaled = false;
    QPointer<TPlot2DDlg> window;
    runItem(
        f, "EmScanItem",
        [](QWidget& dlg) {
            auto* scan = qobject_cast<TSetupScanDlg*>(&dlg);
            ASSERT_NE(scan, nullptr);
            scan->StartVal->setText("400");
            scan->StopVal->setText("500");
            scan->StepVal->setText("5");
            scan->DwellVal->setText("0.1");
        },
        [&](TPlot2DDlg& w) {
            if (scaled || w.TraceCount() < 1 || w.GetTrace(0)->points() < 5)
                return;
            scaled = true;
            window = &w;
            QAction* scale = w.item(QStringLiteral("ScaleItem"));
            ASSERT_TRUE(scale && scale->isEnabled());
            scale->trigger();
        });
    ASSERT_TRUE(scaled) << "the scan never drew five points";
    ASSERT_FALSE(window.isNull());
    const TMeasContainer& c = window->container();
    ASSERT_EQ(c.ScanCount(), 2);
    ASSERT_EQ(window->TraceCount(), 2);
    const auto& scan = dynamic_cast<const TScan&>(c.GetScan(0));
    ASSERT_EQ(scan.GetPointCount(), 21);
    const TPlotData& drawn = *window->GetTrace(0);
    ASSERT_EQ(drawn.points(), 21);
    EXPECT_FLOAT_EQ(drawn.XEnd, 500.0f);
    for (int i = 0; i < 21; ++i)
        EXPECT_EQ(drawn.Data[size_t(i)], scan.Data()[size_t(i)]) << "point " << i;
}

// The lifetime anisotropy of one arm measures V-V, V-H, H-H and H-V in turn
// into one window: when the run draws the H-H decay the window's
// annotation lists it, as a fresh drawing of the window does.
TEST_F(RunDisplayTest, TheAnnotationListsEachDecayTheRunDraws)
{
    store(anisotropy(2));
    setSampleMode(1, 0);
    setSampleMode(2, 0);
    TQAZAppForm& f = start();
    bool seen = false;
    QImage shown, fresh;
    runFromMenu(f, "LTAnisoItem", [&] {
        TPlot2DDlg* w = liveWindow();
        if (seen || !w || w->TraceCount() < 3 || w->GetTrace(2)->points() == 0)
            return;
        seen = true;
        const PlotBand& a = w->engine().layout().annotation;
        const QRect band(a.left, a.top, a.width, a.height);
        shown = w->grab().toImage().copy(band);
        w->Redraw();
        fresh = w->grab().toImage().copy(band);
    });
    ASSERT_TRUE(seen) << "the run never drew a third decay";
    EXPECT_TRUE(shown == fresh) << "the annotation does not list the decays drawn";
}

} // namespace
} // namespace vexa::test
