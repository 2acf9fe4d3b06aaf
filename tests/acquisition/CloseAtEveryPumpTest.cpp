// A run pumps messages wherever it waits, and the operator's close of one of
// its windows may come at any of them. For each kind of run, started from
// the menus or the manual window as the operator starts it, the operator
// closes a window of the run at its first pump, then, in the next run, at
// its second, and so on until a run ends before the pump comes: a click on
// the close button in its title bar (which the pump's message handling
// delivers) or File > Close (the manual window's Close button), the save
// question answered No or Yes; for some kinds File > Close All as well. The
// windows of a run: those it opens (plot windows, the time-tagged run's
// log), and for the manual window's time-tagged run and Add the manual
// window that started it and the window Add fills. Each time nothing the run
// still uses may have been freed (the sanitizer build aborts on it), a
// window of the run refuses and says why, at every pump from the first time
// the run fills it (the window Add fills from the run's start; the manual
// window only while its card acquires) to the run's end, its waits
// included (the cryostat, the
// lamp, the controller, the pause between cycles), and the run goes on to
// its end; another window (an anisotropy result) leaves no frame and does
// not end the run, a saved window reopens with what it held, the
// time-tagged run saves its events,
// no second measurement can start before the run has returned, and the
// program answers; at the end Exit ends it. The controller's waits pump at
// their first turn here (the emulated controller answers before a real
// one's wait would pump).

#include "LifetimeRunSupport.h"
#include "OperatorCloses.h"
#include "RunSettings.h"
#include "SteadyStateSupport.h"
#include "TemperatureRunSetups.h"
#include "TemperatureSupport.h"
#include "acquisition/TFormCardOnlyControl.h"
#include "acquisition/TFormTT.h"
#include "acquisition/TLTSetupScanDlg.h"
#include "acquisition/TLTStatusForm.h"
#include "acquisition/TLTTempSetupDlg.h"
#include "acquisition/TSetupCorrScanDlg.h"
#include "acquisition/TSetupEmAnisoScanDlg.h"
#include "acquisition/TSetupEmMapDlg.h"
#include "acquisition/TSetupEmScanDlg.h"
#include "acquisition/TSetupExAnisoScanDlg.h"
#include "acquisition/TSetupExScanDlg.h"
#include "acquisition/TSetupSynMapDlg.h"
#include "acquisition/TSetupSynScanDlg.h"
#include "acquisition/TSetupTempMapDlg.h"
#include "acquisition/TSetupTempScanDlg.h"
#include "core/TScan.h"
#include "core/TTimeScan.h"
#include "hardware/Devices.h"
#include "instrument/InstrumentSettings.h"
#include "platform/RunControls.h"
#include "platform/RunScope.h"
#include "plots/MainWindowItems.h"
#include "plots/TPlot2DDlg.h"
#include "shell/TCloseQueryDlg.h"
#include "widgets/TFloSpEdit.h"

#include <QAction>
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QTextEdit>
#include <QPlainTextEdit>
#include <QLineEdit>
#include <QTabBar>
#include <QScrollBar>
#include <QApplication>
#include <QButtonGroup>
#include <QFile>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace vexa::test {
namespace {

// What a window holds: per scan its points and their sum.
struct Held {
    std::vector<std::pair<size_t, double>> scans;
    bool operator==(const Held&) const = default;
};

Held heldBy(const TMeasContainer& c)
{
    Held h;
    for (int i = 0; i < c.ScanCount(); ++i) {
        const auto* scan = dynamic_cast<const TScan*>(&c.GetScan(i));
        double sum = 0;
        size_t n = 0;
        if (scan) {
            n = scan->Data().size();
            for (float v : scan->Data())
                sum += v;
        }
        h.scans.emplace_back(n, sum);
    }
    return h;
}

// How the operator starts a run: the set-up dialog filled and started (the
// first time it shows; cancelled when it comes back), or the manual window.
using Fill = std::function<void(QWidget* setup)>;

struct Kind {
    const char* name;
    MainItem item;
    // Sample modes and stored settings of the lifetime runs, set before
    // the program starts; other instrument settings too.
    std::function<void()> prepare;
    // Fills a spectral set-up dialog (the lifetime ones start as stored).
    Fill fill;
    // Started by New in the manual window that `item` opens (a decay, or in
    // time-tag mode the time-tagged run with its log window).
    bool manual = false;
    // Add instead of New: a decay into the active lifetime window.
    bool add = false;
    // The manual window, which started the run, is among the windows the
    // operator closes (and, for Add, the window the run adds to).
    bool closeManual = false;
};

std::function<void()> storing(std::vector<int> modes, std::vector<Setting> settings)
{
    return [modes, settings] {
        for (size_t i = 0; i < modes.size(); ++i)
            setSampleMode(static_cast<int>(i) + 1, modes[i]);
        store(settings);
    };
}

void emission(QWidget* w)
{
    if (auto* d = as<TSetupBaseScanDlg>(w))
        shortScan(*d, "440", "450", "10");
}

void excitation(QWidget* w)
{
    if (auto* d = as<TSetupBaseScanDlg>(w)) {
        shortScan(*d, "300", "310", "10");
        type(d->Wave[1], "450");
    }
}

void synchronous(QWidget* w)
{
    if (auto* d = as<TSetupBaseScanDlg>(w))
        shortScan(*d, "330", "340", "10");
}

void emissionMap(QWidget* w)
{
    auto* d = as<TSetupEmMapDlg>(w);
    if (!d)
        return;
    shortScan(*d, "440", "450", "10");
    type(d->ExStartVal, "300");
    type(d->ExStopVal, "310");
    type(d->ExStepVal, "10");
}

void synchronousMap(QWidget* w)
{
    auto* d = as<TSetupSynMapDlg>(w);
    if (!d)
        return;
    shortScan(*d, "330", "340", "10");
    type(d->EmStartVal, "20");
    type(d->EmStopVal, "40");
    type(d->EmStepVal, "20");
}

void correction(QWidget* w)
{
    auto* d = as<TSetupCorrScanDlg>(w);
    if (!d)
        return;
    type(d->StartVal, "400");
    type(d->StopVal, "410");
    type(d->StepVal, "10");
    type(d->DwellVal, "0.1");
    if (auto* em = as<TSetupCorrEmScanDlg>(w)) {
        type(em->LampEdit, "Standard 3000K");
        em->DetectorB->click();
    }
    d->PolIn->setChecked(false);
}

void anisotropyScan(QWidget* w)
{
    if (auto* ex = as<TSetupExAnisoScanDlg>(w)) {
        excitation(w);
        ex->aniso.GFactor->setChecked(false);
        return;
    }
    auto* d = as<TSetupBaseScanDlg>(w);
    if (!d)
        return;
    shortScan(*d, "440", "450", "10");
    if (auto* em = as<TSetupEmAnisoScanDlg>(w))
        em->aniso.GFactor->setChecked(false);
}

void temperatureScan(QWidget* w)
{
    auto* d = as<TSetupBaseScanDlg>(w);
    if (!d)
        return;
    d->modeButtons->button(0)->click();
    shortScan(*d, "20", "21", "1");
    type(d->Wave[1], "600");
}

const std::vector<Setting> MultipleSamples =
    measured("\\Multiple", {1, 2}) + multipleSample(1) + multipleSample(2)
    + std::vector<Setting>{{"\\Multiple", "Interleave", 1}, {"\\Multiple", "DelayMins", 0, true}};

// Sample 1 alone, excitation from 300 nm over `points` points 10 nm apart,
// emission at 420 nm.
std::vector<Setting> tresExcitation(int points)
{
    const std::string key = "\\TRES\\exscan\\Sample1";
    return measured("\\TRES\\exscan", {1})
           + std::vector<Setting>{{"\\TRES\\exscan", "Interleave", 0},
                                  {key, "scanlo1", 300, true},
                                  {key, "scanhi1", 300 + 10.0 * (points - 1), true},
                                  {key, "scanstep1", 10, true},
                                  {key, "fixed1", 420, true}};
}

const Kind Kinds[] = {
    {"emission scan", MainItem::EmScan, {}, emission},
    {"excitation scan", MainItem::ExScan, {}, excitation},
    {"synchronous scan", MainItem::SynScan, {}, synchronous},
    {"emission map", MainItem::EmMap, {}, emissionMap},
    {"synchronous map", MainItem::SynMap, {}, synchronousMap},
    {"emission correction scan", MainItem::Em1CorrScan, {}, correction},
    {"emission 2 correction scan", MainItem::Em2CorrScan, {}, correction},
    {"excitation correction scan", MainItem::ExCorrScan, {}, correction},
    {"spectral anisotropy", MainItem::EmAnisoScan, {}, anisotropyScan},
    {"excitation anisotropy", MainItem::ExAnisoScan, {}, anisotropyScan},
    {"temperature scan", MainItem::TempScan, {}, temperatureScan},
    {"kinetic", MainItem::KineticScan,
     storing({0, 0}, measured("", {1, 2}) + kineticSample(0) + kineticSample(1)), {}},
    {"multiple", MainItem::LTMultiple, storing({0, 0}, MultipleSamples), {}},
    // Two cycles with a wait of 6 s between them (the dialog shows a tenth
    // of a minute at least).
    {"multiple with a wait", MainItem::LTMultiple,
     storing({0, 0}, MultipleSamples + std::vector<Setting>{{"\\Multiple", "DelayMins", 0.1, true}}), {}},
    // Two points: the third adds no kind of pump.
    {"TRES one arm", MainItem::LTEmScan, storing({0, 0}, tresSamples(2)), {}},
    {"TRES two arms", MainItem::LTEmScan, storing({2, 0}, tresSamples(2) + tresGrid(1, 2, 420)), {}},
    {"TRES excitation", MainItem::LTExScan, storing({0}, tresExcitation(2)), {}},
    {"lifetime anisotropy", MainItem::LTAniso, storing({0, 0}, anisotropy(2)), {}},
    {"manual decay", MainItem::NewMeasurement, {}, {}, true},
    {"manual add", MainItem::NewMeasurement, {}, {}, true, true, true},
    {"time-tagged", MainItem::NewTimeTagged, {}, {}, true, false, true},
    {"temperature map", MainItem::TempMap, {}, temperatureMap},
    {"lifetime temperature", MainItem::LTTemp, storing({0}, measured("\\Temperature", {1})), lifetimeTemperatureRun},
};

const Kind& kind(const char* name)
{
    for (const Kind& k : Kinds)
        if (std::string(k.name) == name)
            return k;
    throw std::runtime_error(name);
}

bool anyLive()
{
    for (TPlot2DDlg* w : TPlot2DDlg::openWindows())
        if (w->live())
            return true;
    return false;
}

class CloseAtEveryPump : public LifetimeRunTest {
protected:
    CloseAtEveryPump()
    {
        // Decays of 0.05 s: a dozen pumps each, the first block, later
        // ones and the end among them; a longer decay only repeats them.
        saveStopsAfter("0.05");
        sampleInBath();
        // The emulated controller answers at once: its waits pump as a slow
        // reply's would, so that the operator meets the run in each.
        RunScope::setEveryWaitPumps(true);
    }
    ~CloseAtEveryPump() override
    {
        RunScope::setPumpHook({});
        RunScope::setEveryWaitPumps(false);
    }

    // How the operator closes the run's window: the close button in its
    // title bar, or an item of its menus: File > Close, File > Close All
    // (which closes every window on the area), and the processing commands
    // that close their source window (with that window option on).
    enum class Route { TitleBar, FileClose, CloseAll, Join, Split, Extract };
    static const char* menuItemOf(Route route)
    {
        switch (route) {
        case Route::FileClose:
            return "CloseItem";
        case Route::CloseAll:
            return "CloseAllItem";
        case Route::Join:
            return "ItemJoinVisible";
        case Route::Split:
            return "ItemSplit";
        case Route::Extract:
            return "ItemExtract";
        case Route::TitleBar:
            break;
        }
        return nullptr;
    }

    struct Outcome {
        bool reached = false;  // the run came to the pump
        bool tried = false;    // a window of the run was there to close
        bool delivered = false; // the close reached the window
        bool accepted = false; // the close was accepted
        bool plotWindow = false; // the window closed is a plot window (it asks to be saved)
        bool blankFrame = false;
        // A command that starts a measurement was offered while the run
        // was on the stack.
        bool offeredInRun = false;
        int shows = 0;         // the set-up dialog's shows
        Held atClose;
        size_t windowsAtClose = 0;
        // The run's windows open at the close, those of them that are the
        // run's own (it fills them, they refuse), and those that stayed
        // after it (Close All closes every other one).
        int openAtClose = 0;
        int ownAtClose = 0;
        // The window closed is one of the run's own.
        bool own = false;
        int stayed = 0;
        QString savedTo;
        // After an accepted close: no window of the area was active, or the
        // main window's caption still named the window gone.
        bool noneActive = false;
        bool captionOfClosed = false;
        // Where the time-tagged run was told to save its event list.
        QString eventList;
        int pumps = 0;
        // The scans of each window of the run's own at its end.
        std::vector<int> scansAtEnd;
        // Per pump before the close: whether a window of the run was there.
        std::vector<bool> windowAt;
    };

    int stopFirstCount() const
    {
        int n = 0;
        for (const auto& m : ui.messages())
            n += m.text == RunFilledWindow::StopFirstText;
        return n;
    }

    // The windows the run opened, in order (closed ones included): plot
    // windows and the time-tagged run's log.
    std::vector<QPointer<QWidget>> opened_;
    std::set<QWidget*> before_;
    // The lifetime window that the manual window's Add measures into.
    QPointer<TPlot2DDlg> addInto_;
    std::optional<TickingDisplay> display_;
    int timeTagRuns_ = 0;
    // The windows the run has filled at a pump so far.
    std::vector<QPointer<QWidget>> filled_;

    static bool timeTagged(const Kind& k) { return k.manual && k.item == MainItem::NewTimeTagged; }

    static std::vector<QWidget*> measurementWindows(TQAZAppForm& f)
    {
        std::vector<QWidget*> out;
        for (TPlot2DDlg* w : TPlot2DDlg::openWindows())
            out.push_back(w);
        for (TFormTT* log : f.findChildren<TFormTT*>())
            out.push_back(log);
        return out;
    }

    void noteOpened(TQAZAppForm& f)
    {
        for (QWidget* w : measurementWindows(f)) {
            if (before_.count(w))
                continue;
            bool known = false;
            for (const auto& o : opened_)
                known = known || o.data() == w;
            if (!known)
                opened_.emplace_back(w);
        }
    }

    // A window the operator closed: a plot window once its close was
    // accepted (it waits, hidden, for the run's end), another once it has
    // left the screen.
    static bool closedWindow(const QWidget* w)
    {
        if (!w)
            return true;
        if (const auto* plot = dynamic_cast<const TPlot2DDlg*>(w))
            return plot->Closed();
        return !w->isVisible();
    }

    static bool filledByRun(const QWidget* w)
    {
        const auto* filled = dynamic_cast<const RunFilledWindow*>(w);
        return filled && filled->FilledByRun();
    }

    // A window that is the run's own: one it has filled at a pump (the
    // manual window only while its card acquires), and the window its Add
    // fills.
    bool ownWindow(const Kind& k, const QWidget* w) const
    {
        if (!w || dynamic_cast<const TFormCardOnlyControl*>(w))
            return false;
        if (k.add && w == addInto_.data())
            return true;
        return std::any_of(filled_.begin(), filled_.end(), [w](const QPointer<QWidget>& p) { return p == w; });
    }

    // The manual window on the screen; nullptr: none.
    static TFormCardOnlyControl* manualWindow(TQAZAppForm& f)
    {
        for (TFormCardOnlyControl* w : f.findChildren<TFormCardOnlyControl*>())
            if (w->isVisible())
                return w;
        return nullptr;
    }

    // The run's windows still open, from the first to the latest: where the
    // kind closes them, the manual window that started the run and the
    // window its Add fills; then the windows the run opened.
    std::vector<QWidget*> runWindows(TQAZAppForm& f, const Kind& k) const
    {
        std::vector<QWidget*> out;
        if (k.closeManual)
            out.push_back(manualWindow(f));
        if (k.add)
            out.push_back(addInto_);
        for (const auto& w : opened_)
            out.push_back(w);
        std::erase_if(out, [](const QWidget* w) { return closedWindow(w); });
        return out;
    }

    // The operator's close of a window by `route`: a plot window's menu
    // item, the manual window's Close button for File > Close; else the
    // close button in the frame's title bar, or the window manager's.
    static void postClose(QWidget& window, Route route)
    {
        const char* item = menuItemOf(route);
        auto* plot = dynamic_cast<TPlot2DDlg*>(&window);
        auto* manual = dynamic_cast<TFormCardOnlyControl*>(&window);
        if (plot && item)
            postTrigger(*plot->item(QString::fromLatin1(item)));
        else if (manual && item)
            postClick(*manual->CloseButton());
        else if (auto* frame = qobject_cast<QMdiSubWindow*>(window.parentWidget()))
            postTitleBarClose(*frame);
        else
            postWindowClose(window);
    }

    static void activate(TQAZAppForm& f, TPlot2DDlg* w)
    {
        if (auto* frame = w ? qobject_cast<QMdiSubWindow*>(w->parentWidget()) : nullptr)
            f.mdiArea()->setActiveSubWindow(frame);
    }

    // Before a manual run: the manual window open (the operator closed it in
    // the last run), and for Add a lifetime window to add to, active (one
    // measured by New when there is none).
    void prepareRun(TQAZAppForm& f, const Kind& k)
    {
        if (!k.manual)
            return;
        activate(f, addInto_);
        if (!manualWindow(f))
            f.Item(k.item)->trigger();
        TFormCardOnlyControl* w = manualWindow(f);
        if (!k.add || !w || (addInto_ && !addInto_->Closed()))
            return;
        const size_t before = TPlot2DDlg::openWindows().size();
        w->StartButton()->click();
        if (TPlot2DDlg::openWindows().size() == before + 1)
            addInto_ = TPlot2DDlg::openWindows().back();
        else
            ADD_FAILURE() << "New opened no window to add to";
    }

    // Starts the run as the operator does (from `starter`'s menu, else the
    // main menu, or the manual window's New or Add) and waits for its end:
    // the set-up filled and started the first time it shows, cancelled when
    // it comes back (counted in shows); the save questions answered with
    // `answer`.
    void drive(TQAZAppForm& f, const Kind& k, int answer, int& shows, TPlot2DDlg* starter = nullptr)
    {
        const auto answering = answerSaveQuestions(answer);
        QTimer hand;
        hand.setInterval(0);
        QObject::connect(&hand, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || qobject_cast<TCloseQueryDlg*>(modal))
                return;
            auto* start = modal->findChild<QPushButton*>(QStringLiteral("StartBtn"));
            auto* cancel = modal->findChild<QPushButton*>(QStringLiteral("CancelBtn"));
            if (!start || !cancel)
                return;
            ++shows;
            if (shows > 1) {
                cancel->click();
                return;
            }
            if (k.fill)
                k.fill(modal);
            start->click();
            // Start refused: the dialog stays.
            if (modal->isVisible())
                cancel->click();
        });
        hand.start();
        if (k.manual) {
            TFormCardOnlyControl* w = manualWindow(f);
            if (!w) {
                ADD_FAILURE() << "no manual window";
            } else if (k.add) {
                activate(f, addInto_);
                if (!w->PauseButton()->isEnabled())
                    ADD_FAILURE() << "Add is not offered";
                w->PauseButton()->click();
            } else {
                w->StartButton()->click();
            }
            // Back in the event loop: a click the operator gave at the
            // run's last pump is handled now.
            QCoreApplication::processEvents();
        } else {
            f.mdiArea()->setActiveSubWindow(nullptr);
            if (starter)
                starter->item(QString::fromLatin1(sharedMenuItem(k.item).windowName()))->trigger();
            else
                f.Item(k.item)->trigger();
            // The command runs once the menu has returned.
            QCoreApplication::processEvents();
        }
        hand.stop();
        answering->stop();
    }

    // One run, the operator closing a window at pump n (0: never): by
    // `route`, else by its title bar and File > Close.
    Outcome runOnce(TQAZAppForm& f, const Kind& k, int n, int answer, const QString& savedPath,
                    std::optional<Route> route = {})
    {
        // The first window of the run, then the latest, by turns.
        return runOnce(f, k, [n](int pump, TPlot2DDlg*) { return pump == n; }, n % 2 == 0,
                       route.value_or(n % 3 == 0 ? Route::FileClose : Route::TitleBar), answer, savedPath);
    }

    // One run, the operator closing the run's first (else latest) window
    // through File > Close (else its title bar) at the first pump where
    // `when` holds for it (given the window when it is a plot window).
    Outcome runOnce(TQAZAppForm& f, const Kind& k, const std::function<bool(int pump, TPlot2DDlg* target)>& when,
                    bool latest, Route route, int answer, const QString& savedPath)
    {
        Outcome out;
        prepareRun(f, k);
        opened_.clear();
        filled_.clear();
        before_.clear();
        for (QWidget* w : measurementWindows(f))
            before_.insert(w);
        ui.clear();
        // The time-tagged run saves its event list at its end; no plot
        // window of it asks to be saved.
        if (timeTagged(k)) {
            out.eventList = tmp_.filePath(QStringLiteral("events%1.txt").arg(++timeTagRuns_));
            ui.answerFile(out.eventList);
        } else if (answer == TCloseQueryDlg::Yes) {
            ui.answerFile(savedPath);
        }
        // The close the operator gave, until its outcome is known: the
        // window refused (and said why) or it closed.
        QPointer<QWidget> closing;
        QString closingTitle;
        bool settled = true;
        int stopFirstBefore = 0;
        auto settle = [&] {
            if (settled)
                return;
            const bool refused = stopFirstCount() > stopFirstBefore;
            const bool closed = closedWindow(closing);
            if (!refused && !closed)
                return;
            settled = true;
            out.delivered = true;
            out.accepted = closed;
            for (size_t i = 0; i < out.windowsAtClose; ++i)
                out.stayed += !closedWindow(opened_[i]);
            // Freed only after the run: where it was saved, if it was.
            auto* plot = dynamic_cast<TPlot2DDlg*>(closing.data());
            if (out.accepted && plot && plot->container().Saved)
                out.savedTo = QString::fromStdString(plot->container().GetFileName());
            for (QMdiSubWindow* sub : f.mdiArea()->subWindowList())
                if (sub->isVisible() && (!sub->widget() || sub->widget()->isHidden()))
                    out.blankFrame = true;
            if (out.accepted && qobject_cast<QMdiSubWindow*>(closing ? closing->parentWidget() : nullptr)) {
                out.noneActive = !f.mdiArea()->subWindowList().isEmpty() && !f.mdiArea()->activeSubWindow();
                out.captionOfClosed = f.windowTitle() == "Vexa - " + closingTitle;
            }
        };
        RunScope::setPumpHook([&](int pump) {
            out.pumps = pump;
            noteOpened(f);
            for (QWidget* w : runWindows(f, k))
                if (filledByRun(w) && !ownWindow(k, w) && !dynamic_cast<TFormCardOnlyControl*>(w))
                    filled_.emplace_back(w);
            settle();
            out.offeredInRun = out.offeredInRun || newMeasurementOffered(f);
            if (out.reached)
                return;
            const std::vector<QWidget*> open = runWindows(f, k);
            QWidget* target = open.empty() ? nullptr : latest ? open.back() : open.front();
            out.windowAt.push_back(target != nullptr);
            auto* plot = dynamic_cast<TPlot2DDlg*>(target);
            if (!when(pump, plot))
                return;
            out.reached = true;
            if (!target)
                return;
            out.tried = true;
            out.plotWindow = plot != nullptr;
            if (plot)
                out.atClose = heldBy(plot->container());
            out.windowsAtClose = opened_.size();
            for (const auto& w : opened_) {
                out.openAtClose += !closedWindow(w);
                out.ownAtClose += !closedWindow(w) && (ownWindow(k, w) || filledByRun(w));
            }
            out.own = ownWindow(k, target) || filledByRun(target);
            closing = target;
            closingTitle = target->windowTitle();
            settled = false;
            stopFirstBefore = stopFirstCount();
            // The operator's click, or File > Close, waits in the queue
            // for the pump's handling of the pending messages.
            postClose(*target, route);
        });
        drive(f, k, answer, out.shows);
        RunScope::setPumpHook({});
        noteOpened(f);
        settle();
        for (const auto& w : opened_)
            if (auto* plot = dynamic_cast<TPlot2DDlg*>(w.data()); plot && !closedWindow(plot) && ownWindow(k, plot))
                out.scansAtEnd.push_back(plot->container().ScanCount());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return out;
    }

    // The decays or points of a file, opened as the operator opens it.
    Held reopen(TQAZAppForm& f, const QString& path)
    {
        const QList<QMdiSubWindow*> before = f.mdiArea()->subWindowList();
        ui.answerFiles(QStringList{path});
        f.Item("OpenItem")->trigger();
        QMdiSubWindow* sub = f.mdiArea()->activeSubWindow();
        if (before.contains(sub))
            sub = nullptr;
        auto* w = sub ? qobject_cast<TPlot2DDlg*>(sub->widget()) : nullptr;
        Held h;
        if (w) {
            h = heldBy(w->container());
            sub->close();
        }
        return h;
    }

    // The run's windows that stay, closed without saving before the next run.
    void closeRunWindows()
    {
        for (const auto& w : opened_)
            if (!closedWindow(w)) {
                if (auto* plot = dynamic_cast<TPlot2DDlg*>(w.data()))
                    plot->SuppressSavePrompt();
                w->parentWidget()->close();
            }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The program started for a kind of run: its settings stored first, the
    // polarisers in the beam, the manual window open for the manual runs.
    TQAZAppForm& startFor(const Kind& k)
    {
        if (k.prepare)
            k.prepare();
        TQAZAppForm& f = start();
        for (auto& arm : devices().Arms)
            if (arm && arm->Polariser) {
                EXPECT_EQ(arm->Polariser->SetPolariser(true, 0), 0);
            }
        if (k.manual)
            f.Item(k.item)->trigger();
        return f;
    }

    // The program started for a kind of run, and the run once undisturbed:
    // how many pumps it has, and at which of them it has a window to close.
    struct Started {
        const Kind& k;
        TQAZAppForm& f;
        Outcome whole;
    };
    Started startUndisturbed(const char* name)
    {
        const Kind& k = kind(name);
        TQAZAppForm& f = startFor(k);
        display_.emplace(clock);
        if (k.manual && !manualWindow(f))
            ADD_FAILURE() << "the manual window did not open";
        return {k, f, runOnce(f, k, 0, TCloseQueryDlg::No, {})};
    }

    // The table of a kind, or its part-th of `parts` (the pumps n with
    // n % parts == part), so that a long run's table spreads over tests;
    // the close by `route`, else by the title bar and File > Close.
    void runTable(const char* name, int part = 0, int parts = 1, std::optional<Route> route = {})
    {
        const Started run = startUndisturbed(name);
        const Kind& k = run.k;
        TQAZAppForm& f = run.f;
        const Outcome& whole = run.whole;
        std::string said;
        for (const auto& m : ui.messages())
            said += m.text.toStdString() + "\n";
        if (k.add) {
            ASSERT_TRUE(addInto_);
            ASSERT_EQ(addInto_->container().ScanCount(), 2) << "Add measured nothing; it said:\n" << said;
        } else {
            ASSERT_FALSE(opened_.empty()) << "the run opened no window; it said:\n" << said;
        }
        closeRunWindows();
        ASSERT_GT(whole.pumps, 0) << "the run never pumped";
        ASSERT_LE(whole.pumps, 600) << "too long a run for a table";
        EXPECT_FALSE(whole.offeredInRun) << "a second measurement could start while the run was on the stack";
        int closes = 0;
        for (int n = 1 + (part + parts - 1) % parts;; n += parts) {
            // Where the run has no window yet the operator has nothing to
            // close: that run is the undisturbed one.
            if (n <= whole.pumps && !whole.windowAt[size_t(n - 1)])
                continue;
            // Close All asks once a window: No to each.
            const bool closeAll = route == Route::CloseAll;
            const int answer = (n / 2) % 2 == 0 || closeAll ? int(TCloseQueryDlg::No) : int(TCloseQueryDlg::Yes);
            SCOPED_TRACE(testing::Message() << k.name << ", close at pump " << n << " of " << whole.pumps
                                            << (answer == TCloseQueryDlg::Yes ? ", Yes" : ", No"));
            const QString path = tmp_.path() + QStringLiteral("/closed%1.fl").arg(n);
            const Outcome out = runOnce(f, k, n, answer, path, route);
            if (!out.reached)
                break;
            if (n > 2 * whole.pumps + 20) {
                ADD_FAILURE() << "the runs do not end";
                break;
            }
            int told = 0, stopFirst = 0;
            for (const auto& m : ui.messages()) {
                told += m.text == TLTSetupScanDlg::WindowClosedText;
                stopFirst += m.text == TPlot2DDlg::StopFirstText;
            }
            // The program answers: nothing measures, nothing is live, the
            // status window went, no second measurement could start while
            // the run was on the stack, the commands are offered again.
            EXPECT_FALSE(f.Measuring());
            EXPECT_FALSE(anyLive());
            for (TLTStatusForm* status : f.findChildren<TLTStatusForm*>())
                EXPECT_FALSE(status->isVisible()) << "the status window stayed";
            EXPECT_FALSE(out.offeredInRun) << "a second measurement could start while the run was on the stack";
            if (!k.manual) {
                EXPECT_TRUE(f.Item(k.item)->isEnabled());
            }
            // The time-tagged run keeps what it recorded, whatever closed.
            if (timeTagged(k)) {
                EXPECT_GT(photonsSavedFor(out.eventList), 0) << "the event list was not saved";
            }
            if (!out.tried) {
                EXPECT_EQ(told, 0);
                closeRunWindows();
                continue;
            }
            EXPECT_TRUE(out.delivered) << "the close never reached the window";
            // Each window of the run's own that the close meets refuses once
            // and says why, whether the run fills it now or waits to fill it
            // again; Close All closes every other window.
            if (closeAll) {
                EXPECT_EQ(stopFirst, out.ownAtClose);
                EXPECT_EQ(out.stayed, out.ownAtClose) << "Close All left another window";
            } else {
                EXPECT_EQ(out.accepted, !out.own)
                    << (out.own ? "a window of the run closed while the run went on" : "another window refused");
                EXPECT_EQ(stopFirst, out.own ? 1 : 0);
            }
            // The run goes on to its end, without a word, and measures all
            // it measures undisturbed.
            EXPECT_EQ(told, 0);
            EXPECT_LE(out.shows, 1) << "the run ended early";
            EXPECT_EQ(out.scansAtEnd, whole.scansAtEnd) << "the run did not measure all it measures undisturbed";
            if (closeAll ? out.stayed == out.openAtClose : !out.accepted) {
                closeRunWindows();
                continue;
            }
            ++closes;
            EXPECT_FALSE(out.blankFrame);
            EXPECT_FALSE(out.noneActive) << "no window became active after the close";
            EXPECT_FALSE(out.captionOfClosed) << "the caption named the window gone";
            if (answer == TCloseQueryDlg::Yes && out.plotWindow) {
                EXPECT_FALSE(out.savedTo.isEmpty()) << "Yes did not save";
                if (!out.savedTo.isEmpty()) {
                    EXPECT_EQ(reopen(f, out.savedTo), out.atClose) << "the saved file lost what the window held";
                }
            }
            closeRunWindows();
        }
        RecordProperty("pumps", whole.pumps);
        RecordProperty("closesAccepted", closes);
        exitAnsweringNoAll(f);
    }
};

// The windows that are not the run's and the main window, closed during a
// run of each kind: saved windows opened before the run, the first of them
// the one whose menu started the run, each closed through its title bar at
// its own pump spread over the run; at every other pump the main window,
// by its title bar and by File > Exit by turns. Every close comes through
// the event queue. The main window refuses each time and says why; each
// other window leaves the screen and the area at once, is freed only once
// the run has returned, and the run goes on undisturbed to its end. The
// next window becomes active at once: the main window's caption names it,
// never a window gone, and its menus are on the menu bar, during the run
// and after it. Then Exit ends the program.
class CloseOthersDuringRun : public CloseAtEveryPump {
protected:
    static constexpr const char* CannotExit = "Cannot exit as a measurement is in progress";

    // A saved lifetime window of its own.
    QPointer<TPlot2DDlg> openOtherWindow(int i)
    {
        auto* c = new TMeasContainer("Other" + std::to_string(i), 1500, "Multiple Scans");
        auto decay = std::make_unique<TTimeScan>("Decay" + std::to_string(i), 5000, "Time Scan");
        decay->SetTimeAxis(64, 1, 0.4f, 1, 20);
        decay->AllocateData();
        c->AddScanAndShow(std::move(decay));
        c->Saved = true;
        TPlot2DDlg* w = TPlot2DDlg::openWindows().empty() ? nullptr : TPlot2DDlg::openWindows().back();
        if (w)
            w->ClearLiveMode(); // no run fills it
        return w;
    }

    void runWithOthersClosed(const char* name)
    {
        const Started run = startUndisturbed(name);
        const Kind& k = run.k;
        TQAZAppForm& f = run.f;
        const Outcome& whole = run.whole;
        closeRunWindows();
        ASSERT_GT(whole.pumps, 0);

        constexpr int Others = 4;
        std::vector<QPointer<TPlot2DDlg>> others;
        std::vector<QPointer<QMdiSubWindow>> frames;
        for (int i = 0; i < Others; ++i) {
            others.push_back(openOtherWindow(i));
            ASSERT_TRUE(others.back());
            frames.emplace_back(qobject_cast<QMdiSubWindow*>(others.back()->parentWidget()));
        }
        // The first window's menu starts the run where it offers the
        // command (the lifetime set-ups); else the main menu does.
        QAction* own = others[0]->item(QString::fromLatin1(sharedMenuItem(k.item).windowName()));
        TPlot2DDlg* starter = !k.manual && own && own->isEnabled() ? others[0].data() : nullptr;
        RecordProperty("startedFromWindow", starter ? 1 : 0);
        const int stride = std::max(1, whole.pumps / Others);
        prepareRun(f, k);
        ui.clear();
        const QString eventList = tmp_.filePath(QStringLiteral("events-others.txt"));
        if (timeTagged(k))
            ui.answerFile(eventList);
        opened_.clear();
        before_.clear();
        for (QWidget* w : measurementWindows(f))
            before_.insert(w);
        size_t closed = 0;
        int mainCloses = 0, pumps = 0;
        bool freedInRun = false, leftShown = false;
        std::vector<QString> titles;
        for (const auto& w : others)
            titles.push_back(w->windowTitle());
        // A pump after a close where no window was active, or the caption
        // named a window gone.
        int noneActive = 0, captionOfClosed = 0;
        RunScope::setPumpHook([&](int pump) {
            pumps = pump;
            noteOpened(f);
            for (size_t i = 0; i < closed; ++i) {
                freedInRun = freedInRun || !others[i];
                leftShown = leftShown || (frames[i] && frames[i]->isVisible())
                            || (frames[i] && f.mdiArea()->subWindowList().contains(frames[i].data()));
                if (frames[i] && !f.mdiArea()->subWindowList().contains(frames[i].data()))
                    captionOfClosed += f.windowTitle() == "Vexa - " + titles[i];
            }
            if (closed > 0 && !f.mdiArea()->subWindowList().isEmpty() && !f.mdiArea()->activeSubWindow())
                ++noneActive;
            if (closed < others.size() && (pump - 1) % stride == 0) {
                if (QMdiSubWindow* frame = frames[closed])
                    postTitleBarClose(*frame);
                ++closed;
                return;
            }
            if (pump % 2 == 0)
                postWindowClose(f);
            else
                postTrigger(*f.Item(MainItem::Exit));
            ++mainCloses;
        });
        int shows = 0;
        drive(f, k, TCloseQueryDlg::No, shows, starter);
        RunScope::setPumpHook({});
        noteOpened(f);
        int cannotExit = 0, told = 0, stopFirst = 0;
        for (const auto& m : ui.messages()) {
            cannotExit += m.text == CannotExit;
            told += m.text == TLTSetupScanDlg::WindowClosedText;
            stopFirst += m.text == RunFilledWindow::StopFirstText;
        }
        EXPECT_EQ(closed, std::min<size_t>(others.size(), size_t((pumps + stride - 1) / stride)));
        EXPECT_FALSE(freedInRun) << "a closed window was freed while the run was on the stack";
        EXPECT_FALSE(leftShown) << "a closed window stayed on the screen or the area";
        EXPECT_EQ(noneActive, 0) << "no window was active after a close";
        EXPECT_EQ(captionOfClosed, 0) << "the caption named a window gone";
        // After the run: the active window's caption and menus.
        QMdiSubWindow* active = f.mdiArea()->activeSubWindow();
        ASSERT_TRUE(active) << "no window is active after the run";
        // A plot window names itself in the main caption (the run's log and
        // the manual window do not).
        if (qobject_cast<TPlot2DDlg*>(active->widget())) {
            EXPECT_EQ(f.windowTitle(), "Vexa - " + active->widget()->windowTitle());
            QStringList menus;
            for (QAction* a : f.menuBar()->actions())
                if (a->isVisible() && a->menu())
                    menus << a->menu()->objectName();
            EXPECT_TRUE(menus.contains("DataMenu") && menus.contains("WindowMenu")) << menus.join(' ').toStdString();
        }
        EXPECT_EQ(cannotExit, mainCloses) << "a close of the main window went unanswered";
        EXPECT_EQ(told, 0);
        EXPECT_EQ(stopFirst, 0);
        EXPECT_TRUE(f.isVisible());
        if (k.add) {
            EXPECT_TRUE(addInto_ && addInto_->isVisible()) << "the window Add measured into went";
        } else {
            EXPECT_FALSE(opened_.empty()) << "the run opened no window";
        }
        if (timeTagged(k)) {
            EXPECT_GT(photonsSavedFor(eventList), 0) << "the event list was not saved";
        }
        EXPECT_FALSE(f.Measuring());
        EXPECT_FALSE(anyLive());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (size_t i = 0; i < closed; ++i)
            EXPECT_FALSE(others[i]) << "closed window " << i << " was not freed";
        for (size_t i = closed; i < others.size(); ++i)
            EXPECT_TRUE(others[i] && others[i]->isVisible());
        exitAnsweringNoAll(f);
    }
};

// The processing commands that close their source window (that window
// option on), chosen from the run's window while the run fills it: the
// window refuses and says why, the run goes on to its end, the command's
// result opens, and the window still asks to be saved when the operator
// closes it after the run (Yes keeps all it holds).
class ProcessingDuringRun : public CloseOthersDuringRun {};

TEST_F(ProcessingDuringRun, TheFilledWindowRefusesAndKeepsItsSaveQuestion)
{
    struct Command {
        const char* name;
        Route route;
        const char* option;
    };
    const Command commands[] = {{"Join Visible", Route::Join, "CloseOnJoin"},
                                {"Split", Route::Split, "CloseOnSplit"},
                                {"Extract", Route::Extract, "CloseOnExtract"}};
    const Kind& k = kind("emission scan");
    TQAZAppForm& f = startFor(k);
    TickingDisplay display(clock);
    // Join takes the visible windows: one open before the run beside it.
    QPointer<TPlot2DDlg> other = openOtherWindow(0);
    ASSERT_TRUE(other);
    // Extract's dialog lists the window's scans: the first chosen, OK.
    QTimer hand;
    hand.setInterval(0);
    QObject::connect(&hand, &QTimer::timeout, [] {
        QWidget* modal = QApplication::activeModalWidget();
        auto* list = modal ? modal->findChild<QTreeWidget*>(QStringLiteral("ListViewMeas")) : nullptr;
        auto* ok = modal ? modal->findChild<QPushButton*>(QStringLiteral("OKBtn")) : nullptr;
        if (!list || !ok || list->topLevelItemCount() == 0)
            return;
        list->clearSelection();
        list->topLevelItem(0)->setSelected(true);
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    hand.start();
    int i = 0;
    for (const Command& c : commands) {
        SCOPED_TRACE(c.name);
        Registry::instance().writeDWord(Hive::CurrentUser, "\\Software\\Qorv\\Vexa\\6.10\\WindowOptions",
                                        c.option, 1);
        const Outcome out = runOnce(
            f, k, [](int, TPlot2DDlg* w) { return w && w->live(); }, false, c.route, TCloseQueryDlg::No, {});
        ASSERT_TRUE(out.tried);
        EXPECT_TRUE(out.delivered) << "the command never reached the window";
        EXPECT_FALSE(out.accepted);
        EXPECT_EQ(stopFirstCount(), 1);
        EXPECT_EQ(out.shows, 1) << "the run did not go on to its end";
        EXPECT_FALSE(f.Measuring());
        ASSERT_FALSE(opened_.empty());
        EXPECT_GE(opened_.size(), 2u) << "the command's result did not open";
        QPointer<TPlot2DDlg> run = dynamic_cast<TPlot2DDlg*>(opened_.front().data());
        ASSERT_TRUE(run && !run->Closed());
        ASSERT_FALSE(run->live());
        const Held held = heldBy(run->container());
        ui.clear();
        const QString path = tmp_.path() + QStringLiteral("/processed%1.fl").arg(i++);
        ui.answerFile(path);
        {
            const auto answering = answerSaveQuestions(TCloseQueryDlg::Yes);
            clickTitleBarClose(*qobject_cast<QMdiSubWindow*>(run->parentWidget()));
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(run) << "the window stayed";
        ASSERT_TRUE(QFile::exists(path)) << "closed without its save question: the measurement is lost";
        EXPECT_EQ(reopen(f, path), held);
        closeRunWindows();
    }
    EXPECT_TRUE(other);
    exitAnsweringNoAll(f);
}

// A multiple run whose first sample's window the operator closes through
// its title bar, No, once its first decay is in and the next sample is
// being set up: the window is the run's until the run ends. It refuses and
// says why, the run goes on without a word, every sample is measured in
// full, and the set-up does not come back.
class MultipleWindowClosed : public CloseAtEveryPump {
protected:
    Outcome closeAfterFirstDecay(TQAZAppForm& f, const Kind& k)
    {
        return runOnce(
            f, k, [](int, TPlot2DDlg* w) { return w && !w->live() && w->container().ScanCount() >= 1; }, false,
            Route::TitleBar, TCloseQueryDlg::No, {});
    }
    int said(const char* text) const
    {
        int n = 0;
        for (const auto& m : ui.messages())
            n += m.text == text;
        return n;
    }
    // The operator's close met a window of the run between its decays: it
    // refused, and the run measured everything into the windows it opened.
    void expectRefusedAndMeasured(TQAZAppForm& f, const Outcome& out, std::vector<int> decays)
    {
        ASSERT_TRUE(out.tried);
        EXPECT_TRUE(out.delivered);
        EXPECT_FALSE(out.accepted) << "the window closed while its run went on";
        EXPECT_EQ(said(RunFilledWindow::StopFirstText), 1);
        EXPECT_EQ(said(TLTSetupScanDlg::WindowClosedText), 0);
        EXPECT_EQ(out.shows, 1) << "the run ended early";
        EXPECT_FALSE(out.blankFrame);
        std::vector<int> held;
        for (const auto& w : opened_)
            if (auto* plot = dynamic_cast<TPlot2DDlg*>(w.data()); plot && !plot->Closed())
                held.push_back(plot->container().ScanCount());
        EXPECT_EQ(held, decays);
        for (TLTStatusForm* status : f.findChildren<TLTStatusForm*>())
            EXPECT_FALSE(status->isVisible());
        EXPECT_FALSE(f.Measuring());
    }
};

// Three samples, interleaved, two decays each.
TEST_F(MultipleWindowClosed, EverySampleIsMeasuredAfterTheCloseIsRefused)
{
    const Kind three{"multiple, three samples", MainItem::LTMultiple,
                     storing({0, 0, 0}, measured("\\Multiple", {1, 2, 3}) + multipleSample(1) + multipleSample(2)
                                            + multipleSample(3)
                                            + std::vector<Setting>{{"\\Multiple", "Interleave", 1},
                                                                   {"\\Multiple", "DelayMins", 0, true}}),
                     {}};
    three.prepare();
    TQAZAppForm& f = start();
    TickingDisplay display(clock);
    const Outcome out = closeAfterFirstDecay(f, three);
    expectRefusedAndMeasured(f, out, {2, 2, 2});
    exitAnsweringNoAll(f);
}

// Sample 1 alone, four times.
TEST_F(MultipleWindowClosed, ASingleSampleRunGoesOnToItsEnd)
{
    std::vector<Setting> one = multipleSample(1);
    for (Setting& s : one)
        if (s.name == "NmScans")
            s.value = 4;
    const Kind single{"multiple, one sample", MainItem::LTMultiple,
                      storing({0}, measured("\\Multiple", {1}) + one
                                       + std::vector<Setting>{{"\\Multiple", "Interleave", 0},
                                                              {"\\Multiple", "DelayMins", 0, true}}),
                      {}};
    single.prepare();
    TQAZAppForm& f = start();
    TickingDisplay display(clock);
    const Outcome out = closeAfterFirstDecay(f, single);
    expectRefusedAndMeasured(f, out, {4});
    exitAnsweringNoAll(f);
}

// The shipped multiple set-up (sample 1 alone, cycles interleaved, each
// decay kept) with "10" typed for its repeats: the operator clicks the
// close button in the window's title bar at every pump up to the second
// decay (later gaps take the same path), answering No or Yes by turns.
// During a decay and in the gap between decays alike the window refuses
// and says why, and the run goes on to its tenth decay.
class ShippedSingleSampleClose : public MultipleWindowClosed {};

TEST_F(ShippedSingleSampleClose, TheWindowRefusesAtEveryPump)
{
    const Kind shipped{"multiple, shipped", MainItem::LTMultiple, {}, [](QWidget* w) {
                           if (auto* times = w->findChild<TFloSpEdit*>(QStringLiteral("NmScansEdit")))
                               times->SetText(QStringLiteral("10"));
                       }};
    TQAZAppForm& f = start();
    TickingDisplay display(clock);
    const Outcome whole = runOnce(f, shipped, 0, TCloseQueryDlg::No, {});
    ASSERT_EQ(opened_.size(), 1u);
    auto* window = dynamic_cast<TPlot2DDlg*>(opened_[0].data());
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window->container().ScanCount(), 10);
    closeRunWindows();
    // Up to the second decay's start.
    int cycles = 0;
    bool wasLive = false;
    // Closes met between decays.
    int gaps = 0;
    for (int n = 1; n <= whole.pumps && cycles < 2; ++n) {
        const int answer = (n / 2) % 2 == 0 ? int(TCloseQueryDlg::No) : int(TCloseQueryDlg::Yes);
        SCOPED_TRACE(testing::Message() << "pump " << n << (answer == TCloseQueryDlg::Yes ? ", Yes" : ", No"));
        const QString path = tmp_.path() + QStringLiteral("/shipped%1-%2.fl").arg(n).arg(answer);
        bool live = false;
        const Outcome out = runOnce(
            f, shipped,
            [n, &live](int pump, TPlot2DDlg* w) {
                live = w && w->live();
                return pump == n;
            },
            false, Route::TitleBar, answer, path);
        cycles += live && !wasLive;
        wasLive = live;
        EXPECT_TRUE(f.Item(MainItem::LTMultiple)->isEnabled());
        if (out.tried) {
            gaps += !live;
            expectRefusedAndMeasured(f, out, {10});
        }
        closeRunWindows();
    }
    EXPECT_GT(gaps, 0) << "no close came between two decays";
    exitAnsweringNoAll(f);
}

// The menus during a run of each kind: at every pump of the run, no item
// that starts a measurement or changes the instrument (the lamp set-ups,
// Signal Rate, the hardware configuration) can be reached in the main
// window's menus, in those of the run's windows or in those of a saved
// window opened before the run; every other item of the main window and of
// that window is as it was before the run. Once the run has returned, the
// main window offers them again, and Exit ends the program.
class MenusDuringRun : public CloseOthersDuringRun {
protected:
    // The commands that change the instrument, in the main window's and in
    // the plot windows' names.
    static std::set<QString> instrumentItems()
    {
        std::set<QString> names;
        for (MainItem m :
             {MainItem::NewMeasurement, MainItem::NewTimeTagged, MainItem::NewLifetimeMenu,
              MainItem::ManualMeasurement, MainItem::XRayMicro, MainItem::LTMultiple, MainItem::TresMenu,
              MainItem::LTExScan, MainItem::LTEmScan, MainItem::LTAniso, MainItem::LTTemp,
              MainItem::NewSpectralMenu, MainItem::EmScan, MainItem::ExScan, MainItem::SynScan,
              MainItem::CorrScanMenu, MainItem::Em1CorrScan, MainItem::Em2CorrScan, MainItem::ExCorrScan,
              MainItem::AnisoScanMenu, MainItem::EmAnisoScan, MainItem::ExAnisoScan, MainItem::KineticScan,
              MainItem::TempScan, MainItem::EmMap, MainItem::SynMap, MainItem::TempMap,
              MainItem::ImportOscilloscope, MainItem::NsLampSetup, MainItem::UsLampSetup,
              MainItem::SignalRate, MainItem::HardwareConfig, MainItem::SoftwareConfig,
              MainItem::WembConfig}) {
            const SharedMenuItem& shared = sharedMenuItem(m);
            if (shared.name)
                names.insert(QString::fromLatin1(shared.name));
            names.insert(QString::fromLatin1(shared.windowName()));
        }
        names.insert(QStringLiteral("VexaMultipleMeasurement"));
        return names;
    }

    // The menus of the menu bar a window brings (the main window's own, or a
    // plot window's), walked as the operator opens them: item -> reachable.
    static void walk(QMenu* menu, bool reachable, std::map<QAction*, bool>& out)
    {
        for (QAction* a : menu->actions()) {
            if (a->isSeparator())
                continue;
            const bool here = reachable && a->isVisible() && a->isEnabled();
            if (QMenu* sub = a->menu())
                walk(sub, here, out);
            else
                out[a] = here;
        }
    }
    static std::map<QAction*, bool> menuBarItems(QWidget& window)
    {
        std::map<QAction*, bool> out;
        for (QMenu* m : window.findChildren<QMenu*>(Qt::FindDirectChildrenOnly))
            if (m->property("groupIndex").isValid())
                walk(m, m->menuAction()->isVisible() && m->menuAction()->isEnabled(), out);
        return out;
    }

    void menusDuringRun(const char* name)
    {
        const Kind& k = kind(name);
        TQAZAppForm& f = startFor(k);
        display_.emplace(clock);
        // The lamp set-ups as the shipped instrument shows them.
        ASSERT_TRUE(f.Item(MainItem::NsLampSetup)->isVisible());
        QPointer<TPlot2DDlg> other = openOtherWindow(0);
        ASSERT_TRUE(other);
        prepareRun(f, k);
        ui.clear();
        if (timeTagged(k))
            ui.answerFile(tmp_.filePath(QStringLiteral("events.txt")));
        opened_.clear();
        before_.clear();
        for (QWidget* w : measurementWindows(f))
            before_.insert(w);
        const std::set<QString> instrument = instrumentItems();
        std::map<QAction*, bool> before = menuBarItems(f);
        before.merge(menuBarItems(*other));
        std::set<std::string> offered, changed;
        int pumps = 0;
        RunScope::setPumpHook([&](int pump) {
            pumps = pump;
            noteOpened(f);
            std::vector<QWidget*> windows{&f};
            for (TPlot2DDlg* w : TPlot2DDlg::openWindows())
                windows.push_back(w);
            for (QWidget* w : windows)
                for (const auto& [a, reachable] : menuBarItems(*w))
                    if (reachable && instrument.count(a->objectName()))
                        offered.insert(w->objectName().toStdString() + " " + a->objectName().toStdString());
            std::map<QAction*, bool> now = menuBarItems(f);
            if (other)
                now.merge(menuBarItems(*other));
            for (const auto& [a, reachable] : before)
                if (!instrument.count(a->objectName()) && now.count(a) && now[a] != reachable)
                    changed.insert(a->objectName().toStdString());
        });
        int shows = 0;
        drive(f, k, TCloseQueryDlg::No, shows);
        RunScope::setPumpHook({});
        noteOpened(f);
        EXPECT_GT(pumps, 0) << "the run never pumped";
        EXPECT_FALSE(opened_.empty() && !k.add) << "the run opened no window";
        EXPECT_EQ(offered, std::set<std::string>{}) << "offered during the run";
        EXPECT_EQ(changed, std::set<std::string>{}) << "changed by the run";
        // The run has returned: the lamp set-ups and the run's own command
        // are offered again.
        EXPECT_FALSE(f.Measuring());
        EXPECT_TRUE(f.Item(MainItem::NsLampSetup)->isEnabled());
        if (!k.manual) {
            EXPECT_TRUE(offeredItem(f, k.item)) << "the run's command did not come back";
        }
        closeRunWindows();
        exitAnsweringNoAll(f);
    }

    // The main window's item, reachable through its menus.
    static bool offeredItem(TQAZAppForm& f, MainItem item)
    {
        for (const auto& [a, reachable] : menuBarItems(f))
            if (a == f.Item(item))
                return reachable;
        return false;
    }
};

#define MENUS_DURING(Suite, kindName)                                                                        \
    class Suite : public MenusDuringRun {};                                                                 \
    TEST_F(Suite, InstrumentCommandsOff)                                                                    \
    {                                                                                                       \
        menusDuringRun(kindName);                                                                           \
    }

MENUS_DURING(MenusDuringEmissionScan, "emission scan")
MENUS_DURING(MenusDuringExcitationScan, "excitation scan")
MENUS_DURING(MenusDuringSynchronousScan, "synchronous scan")
MENUS_DURING(MenusDuringEmissionMap, "emission map")
MENUS_DURING(MenusDuringSynchronousMap, "synchronous map")
MENUS_DURING(MenusDuringEmissionCorrectionScan, "emission correction scan")
MENUS_DURING(MenusDuringExcitationCorrectionScan, "excitation correction scan")
MENUS_DURING(MenusDuringSpectralAnisotropy, "spectral anisotropy")
MENUS_DURING(MenusDuringTemperatureScan, "temperature scan")
MENUS_DURING(MenusDuringKinetic, "kinetic")
MENUS_DURING(MenusDuringMultiple, "multiple")
MENUS_DURING(MenusDuringTresTwoArms, "TRES two arms")
MENUS_DURING(MenusDuringLifetimeAnisotropy, "lifetime anisotropy")
MENUS_DURING(MenusDuringManualDecay, "manual decay")
MENUS_DURING(MenusDuringManualAdd, "manual add")
MENUS_DURING(MenusDuringTimeTagged, "time-tagged")
MENUS_DURING(MenusDuringTemperatureMap, "temperature map")
MENUS_DURING(MenusDuringLifetimeTemperature, "lifetime temperature")

// A time-tagged run measures through its sample's light path whatever ran
// before: after each of these runs it records about as many photons as the
// first one of the program did, the manual window closed and opened again
// between them as the operator does.
class LightPathAfterRun : public CloseAtEveryPump {};

TEST_F(LightPathAfterRun, TimeTaggedRunAfterEachKind)
{
    const Kind& tt = kind("time-tagged");
    TQAZAppForm& f = startFor(kind("emission scan"));
    display_.emplace(clock);
    auto timeTaggedPhotons = [&] {
        const Outcome out = runOnce(f, tt, 0, TCloseQueryDlg::No, {});
        closeRunWindows();
        if (TFormCardOnlyControl* w = manualWindow(f))
            QTest::mouseClick(w->CloseButton(), Qt::LeftButton);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return photonsSavedFor(out.eventList);
    };
    const long fresh = timeTaggedPhotons();
    ASSERT_GT(fresh, 20) << "the first run recorded next to nothing";
    for (const char* before : {"emission scan", "synchronous scan", "temperature map"}) {
        SCOPED_TRACE(before);
        runOnce(f, kind(before), 0, TCloseQueryDlg::No, {});
        closeRunWindows();
        EXPECT_FALSE(f.Measuring());
        const long after = timeTaggedPhotons();
        EXPECT_GT(after, fresh / 2) << "recorded " << after << " photons where the first run recorded " << fresh;
    }
    exitAnsweringNoAll(f);
}

// The manual window measures through its sample's light path whatever ran
// before, as the time-tagged run does: after each of these runs, opened
// from the menu, the stop rate its card form shows as it opens and at its
// next reading, and the counts of a decay measured by New and of one added
// by Add, come near those of the program's first opening.
TEST_F(LightPathAfterRun, ManualWindowAfterEachKind)
{
    TQAZAppForm& f = startFor(kind("emission scan"));
    display_.emplace(clock);
    struct Measured {
        double openRate = 0, nextRate = 0, newCounts = 0, addCounts = 0;
    };
    // The stop rate the card's form shows, in its unit.
    auto stopRateShown = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QStringLiteral("FormLifetimeLive") && w->isVisible())
                if (auto* l = w->findChild<QLabel*>(QStringLiteral("PanelStopRate")))
                    return l->text().remove(QLatin1Char(',')).toDouble();
        ADD_FAILURE() << "no card form shows the rates";
        return -1.0;
    };
    auto counts = [](TPlot2DDlg* w, int scan) {
        const Held h = w ? heldBy(w->container()) : Held{};
        return scan < int(h.scans.size()) ? h.scans[size_t(scan)].second : 0.0;
    };
    auto measure = [&] {
        Measured m;
        f.Item(MainItem::NewMeasurement)->trigger();
        m.openRate = stopRateShown();
        // The form's rate timer runs out: its next reading.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* timer = w->findChild<QTimer*>(QStringLiteral("TimerUpdateRates"));
            if (timer && w->objectName() == QStringLiteral("FormLifetimeLive") && w->isVisible()) {
                EXPECT_TRUE(QMetaObject::invokeMethod(timer, "timeout"));
            }
        }
        m.nextRate = stopRateShown();
        runOnce(f, kind("manual decay"), 0, TCloseQueryDlg::No, {});
        addInto_ = opened_.empty() ? nullptr : dynamic_cast<TPlot2DDlg*>(opened_.back().data());
        m.newCounts = counts(addInto_, 0);
        runOnce(f, kind("manual add"), 0, TCloseQueryDlg::No, {});
        m.addCounts = counts(addInto_, 1);
        if (addInto_) {
            addInto_->SuppressSavePrompt();
            addInto_->parentWidget()->close();
        }
        closeRunWindows();
        if (TFormCardOnlyControl* w = manualWindow(f))
            QTest::mouseClick(w->CloseButton(), Qt::LeftButton);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return m;
    };
    const Measured fresh = measure();
    ASSERT_GT(fresh.openRate, 200) << "the first opening showed next to no stop rate";
    ASSERT_GT(fresh.newCounts, 20) << "the first decay counted next to nothing";
    ASSERT_GT(fresh.addCounts, 20) << "the first Add counted next to nothing";
    for (const char* before : {"emission scan", "synchronous scan", "temperature map"}) {
        SCOPED_TRACE(before);
        runOnce(f, kind(before), 0, TCloseQueryDlg::No, {});
        closeRunWindows();
        ASSERT_FALSE(f.Measuring());
        const Measured after = measure();
        EXPECT_GT(after.openRate, fresh.openRate / 2) << "at the opening, where the first showed " << fresh.openRate;
        EXPECT_GT(after.nextRate, fresh.nextRate / 2) << "at the next reading, where the first showed " << fresh.nextRate;
        EXPECT_GT(after.newCounts, fresh.newCounts / 2) << "New, where the first counted " << fresh.newCounts;
        EXPECT_GT(after.addCounts, fresh.addCounts / 2) << "Add, where the first counted " << fresh.addCounts;
    }
    exitAnsweringNoAll(f);
}

// An emission scan measures the same spectrum after View > nF Lamp Setup
// was opened and closed (which turns the excitation mirrors to the flash
// lamp) as before it: the same peak, about as high.
TEST_F(LightPathAfterRun, EmissionScanAfterTheLampSetup)
{
    const Kind wide{"wide emission scan", MainItem::EmScan, {}, [](QWidget* w) {
                        if (auto* d = as<TSetupBaseScanDlg>(w))
                            shortScan(*d, "380", "580", "10");
                    }};
    TQAZAppForm& f = startFor(wide);
    display_.emplace(clock);
    auto spectrum = [&] {
        runOnce(f, wide, 0, TCloseQueryDlg::No, {});
        std::vector<double> v;
        auto* w = opened_.empty() ? nullptr : dynamic_cast<TPlot2DDlg*>(opened_.back().data());
        const auto* scan = w && w->container().ScanCount() > 0 ? dynamic_cast<const TScan*>(&w->container().GetScan(0)) : nullptr;
        if (scan)
            v.assign(scan->Data().begin(), scan->Data().end());
        closeRunWindows();
        return v;
    };
    const std::vector<double> fresh = spectrum();
    ASSERT_EQ(fresh.size(), 21u);
    // The operator opens the lamp set-up and closes it.
    QTimer hand;
    hand.setInterval(0);
    QObject::connect(&hand, &QTimer::timeout, [] {
        if (QWidget* modal = QApplication::activeModalWidget())
            if (auto* close = modal->findChild<QPushButton*>(QStringLiteral("CloseBtn")))
                close->click();
    });
    hand.start();
    f.Item(MainItem::NsLampSetup)->trigger();
    QCoreApplication::processEvents();
    hand.stop();
    const std::vector<double> after = spectrum();
    ASSERT_EQ(after.size(), fresh.size());
    const size_t peak = peakIndex(fresh, 0, fresh.size());
    // Its top is flat over 20 nm: the noise may move the peak by a point.
    EXPECT_NEAR(double(peakIndex(after, 0, after.size())), double(peak), 1.0);
    EXPECT_NEAR(after[peak], fresh[peak], 0.1 * fresh[peak]);
    exitAnsweringNoAll(f);
}

// One suite per kind of run (per part of a long run's table), each a test
// of its own for ctest.
#define PUMP_CLOSE(Suite, kindName)                                                                          \
    class Suite : public CloseAtEveryPump {};                                                               \
    TEST_F(Suite, EveryPump)                                                                                \
    {                                                                                                       \
        runTable(kindName);                                                                                 \
    }
#define PUMP_CLOSE_PART(Suite, kindName, part, parts)                                                        \
    class Suite##part : public CloseAtEveryPump {};                                                         \
    TEST_F(Suite##part, EveryPump)                                                                          \
    {                                                                                                       \
        runTable(kindName, part, parts);                                                                    \
    }
#define PUMP_CLOSE_2(Suite, kindName)                                                                        \
    PUMP_CLOSE_PART(Suite, kindName, 0, 2)                                                                  \
    PUMP_CLOSE_PART(Suite, kindName, 1, 2)
#define PUMP_CLOSE_4(Suite, kindName)                                                                        \
    PUMP_CLOSE_PART(Suite, kindName, 0, 4)                                                                  \
    PUMP_CLOSE_PART(Suite, kindName, 1, 4)                                                                  \
    PUMP_CLOSE_PART(Suite, kindName, 2, 4)                                                                  \
    PUMP_CLOSE_PART(Suite, kindName, 3, 4)
#define PUMP_CLOSE_8(Suite, kindName)                                                                        \
    PUMP_CLOSE_PART(Suite, kindName, 0, 8)                                                                  \
    PUMP_CLOSE_PART(Suite, kindName, 1, 8)                                                                  \
    PUMP_CLOSE_PART(Suite, kindName, 2, 8)                                                                  \
    PUMP_CLOSE_PART(Suite, kindName, 3, 8)                                                                  \
    PUMP_CLOSE_PART(Suite, kindName, 4, 8)                                                                  \
    PUMP_CLOSE_PART(Suite, kindName, 5, 8)                                                                  \
    PUMP_CLOSE_PART(Suite, kindName, 6, 8)                                                                  \
    PUMP_CLOSE_PART(Suite, kindName, 7, 8)

PUMP_CLOSE(PumpCloseEmissionScan, "emission scan")
PUMP_CLOSE(PumpCloseExcitationScan, "excitation scan")
PUMP_CLOSE(PumpCloseSynchronousScan, "synchronous scan")
PUMP_CLOSE(PumpCloseEmissionMap, "emission map")
PUMP_CLOSE(PumpCloseSynchronousMap, "synchronous map")
PUMP_CLOSE(PumpCloseEmissionCorrectionScan, "emission correction scan")
PUMP_CLOSE(PumpCloseExcitationCorrectionScan, "excitation correction scan")
PUMP_CLOSE(PumpCloseEmission2CorrectionScan, "emission 2 correction scan")
PUMP_CLOSE(PumpCloseSpectralAnisotropy, "spectral anisotropy")
PUMP_CLOSE(PumpCloseExcitationAnisotropy, "excitation anisotropy")
PUMP_CLOSE_2(PumpCloseTemperatureScan, "temperature scan")
PUMP_CLOSE_2(PumpCloseKinetic, "kinetic")
PUMP_CLOSE_8(PumpCloseMultiple, "multiple")
PUMP_CLOSE_8(PumpCloseTresOneArm, "TRES one arm")
PUMP_CLOSE_8(PumpCloseTresTwoArms, "TRES two arms")
PUMP_CLOSE_4(PumpCloseTresExcitation, "TRES excitation")
PUMP_CLOSE_8(PumpCloseLifetimeAnisotropy, "lifetime anisotropy")
PUMP_CLOSE(PumpCloseManualDecay, "manual decay")
PUMP_CLOSE_2(PumpCloseManualAdd, "manual add")
PUMP_CLOSE_2(PumpCloseTimeTagged, "time-tagged")
PUMP_CLOSE_4(PumpCloseTemperatureMap, "temperature map")
PUMP_CLOSE_4(PumpCloseLifetimeTemperature, "lifetime temperature")

// File > Close All chosen in a window of the run at every pump, for runs
// of one window and of several.
#define CLOSE_ALL_PART(Suite, kindName, part, parts)                                                         \
    class Suite##part : public CloseAtEveryPump {};                                                         \
    TEST_F(Suite##part, CloseAllAtEveryPump)                                                                \
    {                                                                                                       \
        runTable(kindName, part, parts, Route::CloseAll);                                                   \
    }

CLOSE_ALL_PART(CloseAllEmissionScan, "emission scan", 0, 1)
CLOSE_ALL_PART(CloseAllEmissionMap, "emission map", 0, 1)
CLOSE_ALL_PART(CloseAllTresTwoArms, "TRES two arms", 0, 4)
CLOSE_ALL_PART(CloseAllTresTwoArms, "TRES two arms", 1, 4)
CLOSE_ALL_PART(CloseAllTresTwoArms, "TRES two arms", 2, 4)
CLOSE_ALL_PART(CloseAllTresTwoArms, "TRES two arms", 3, 4)
CLOSE_ALL_PART(CloseAllMultiple, "multiple", 0, 4)
CLOSE_ALL_PART(CloseAllMultiple, "multiple", 1, 4)
CLOSE_ALL_PART(CloseAllMultiple, "multiple", 2, 4)
CLOSE_ALL_PART(CloseAllMultiple, "multiple", 3, 4)

// One suite per kind of run, each a test of its own for ctest.
#define OTHERS_CLOSE(Suite, kindName)                                                                        \
    class Suite : public CloseOthersDuringRun {};                                                           \
    TEST_F(Suite, OtherWindowsAndTheMainWindow)                                                             \
    {                                                                                                       \
        runWithOthersClosed(kindName);                                                                      \
    }

OTHERS_CLOSE(OthersCloseEmissionScan, "emission scan")
OTHERS_CLOSE(OthersCloseExcitationScan, "excitation scan")
OTHERS_CLOSE(OthersCloseSynchronousScan, "synchronous scan")
OTHERS_CLOSE(OthersCloseEmissionMap, "emission map")
OTHERS_CLOSE(OthersCloseSynchronousMap, "synchronous map")
OTHERS_CLOSE(OthersCloseEmissionCorrectionScan, "emission correction scan")
OTHERS_CLOSE(OthersCloseExcitationCorrectionScan, "excitation correction scan")
OTHERS_CLOSE(OthersCloseEmission2CorrectionScan, "emission 2 correction scan")
OTHERS_CLOSE(OthersCloseSpectralAnisotropy, "spectral anisotropy")
OTHERS_CLOSE(OthersCloseExcitationAnisotropy, "excitation anisotropy")
OTHERS_CLOSE(OthersCloseTemperatureScan, "temperature scan")
OTHERS_CLOSE(OthersCloseKinetic, "kinetic")
OTHERS_CLOSE(OthersCloseMultiple, "multiple")
OTHERS_CLOSE(OthersCloseTresOneArm, "TRES one arm")
OTHERS_CLOSE(OthersCloseTresTwoArms, "TRES two arms")
OTHERS_CLOSE(OthersCloseTresExcitation, "TRES excitation")
OTHERS_CLOSE(OthersCloseLifetimeAnisotropy, "lifetime anisotropy")
OTHERS_CLOSE(OthersCloseManualDecay, "manual decay")
OTHERS_CLOSE(OthersCloseManualAdd, "manual add")
OTHERS_CLOSE(OthersCloseTimeTagged, "time-tagged")
OTHERS_CLOSE(OthersCloseTemperatureMap, "temperature map")
OTHERS_CLOSE(OthersCloseLifetimeTemperature, "lifetime temperature")

// The other windows during a run of each kind: at every pump of the run,
// in its waits as well as while it counts, no control of an open window
// but the main window (whose menus the test above walks) can be used,
// whichever window it is and whether or not it was open before the run:
// the manual window and the card library's form beside it (opened before
// the run wherever the menus still offer the run then), the status window,
// the time-tagged log. Allowed: the program's named few (the manual
// window's Close, and its Stop in its own run; the test of the run scope's
// controls holds that list to its names). Modal questions of the run are
// not walked (it waits for them). Once the run has returned the manual
// window and the card form are offered again.
class ControlsDuringRun : public CloseAtEveryPump {
public:
    // The kinds that have a test below: every command the program offers
    // to start a measurement must be one of them.
    static std::set<std::string>& rows()
    {
        static std::set<std::string> names;
        return names;
    }
    static bool row(const char* kindName)
    {
        kind(kindName);
        rows().insert(kindName);
        return true;
    }

protected:
    // What the operator acts with: a button, an edit that is not read-only,
    // a list, a slider; scroll bars and tab bars only change the view.
    static bool control(const QWidget* w)
    {
        if (qobject_cast<const QScrollBar*>(w) || qobject_cast<const QTabBar*>(w))
            return false;
        if (const auto* e = qobject_cast<const QLineEdit*>(w))
            return !e->isReadOnly();
        if (const auto* e = qobject_cast<const QPlainTextEdit*>(w))
            return !e->isReadOnly();
        if (const auto* e = qobject_cast<const QTextEdit*>(w))
            return !e->isReadOnly();
        return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QComboBox*>(w)
               || qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QAbstractSlider*>(w)
               || qobject_cast<const QAbstractItemView*>(w);
    }

    // "window control" of every control the operator can use now, but the
    // program's named few.
    static std::set<std::string> usable(bool manualRun)
    {
        std::set<std::string> allowed;
        for (const RunControls::Kept& k : RunControls::keptInRuns())
            if (!k.itsOwnRun || manualRun)
                allowed.insert(std::string(k.window) + " " + k.control);
        std::set<std::string> out;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->objectName() == QLatin1String(RunControls::ownRuleWindow()) || !window->isVisible()
                || window->isModal() || window->windowType() == Qt::Popup || window->windowType() == Qt::ToolTip)
                continue;
            const std::string name = window->objectName().toStdString();
            for (QWidget* w : window->findChildren<QWidget*>()) {
                const std::string row = name + " " + w->objectName().toStdString();
                if (w->window() == window && control(w) && w->isVisible() && w->isEnabled() && !allowed.count(row))
                    out.insert(row);
            }
            for (QAction* a : window->findChildren<QAction*>())
                if (a->isEnabled() && a->isVisible() && !a->isSeparator() && !a->associatedObjects().isEmpty())
                    out.insert(name + " " + a->objectName().toStdString() + " (action)");
        }
        return out;
    }

    static bool waiting(TQAZAppForm& f)
    {
        auto* panel = f.findChild<QLabel*>("OperationPanel");
        return panel && panel->text().contains("Waiting");
    }

    // A run's wait for the cryostat, as the status window tells it.
    static bool settling()
    {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->isVisible())
                for (QLabel* l : window->findChildren<QLabel*>())
                    if (l->isVisible() && l->text().startsWith("Waiting to settle"))
                        return true;
        return false;
    }

    void controlsDuringRun(const char* name)
    {
        const Kind& k = kind(name);
        TQAZAppForm& f = startFor(k);
        display_.emplace(clock);
        // The manual window and its card form stay open through the run
        // wherever the menus still offer the run with them.
        bool manualOpen = k.manual;
        if (!k.manual) {
            f.Item(MainItem::NewMeasurement)->trigger();
            manualOpen = offered(f, QString::fromLatin1(sharedMenuItem(k.item).name)) != nullptr;
            if (!manualOpen)
                QTest::mouseClick(manualWindow(f)->CloseButton(), Qt::LeftButton);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        prepareRun(f, k);
        ui.clear();
        if (timeTagged(k))
            ui.answerFile(tmp_.filePath(QStringLiteral("events.txt")));
        // The clock steps 10 ms a reading: the wait comes to a few hundred
        // pumps.
        if (k.item == MainItem::LTMultiple)
            clock.setStepPerRead(10);
        std::set<std::string> usedInRun;
        int pumps = 0, waits = 0, settles = 0, counting = 0;
        RunScope::setPumpHook([&](int pump) {
            pumps = pump;
            waits += waiting(f);
            settles += settling();
            counting += anyLive() || (manualWindow(f) && manualWindow(f)->Acquiring());
            for (const std::string& row : usable(k.manual))
                usedInRun.insert(row);
        });
        int shows = 0;
        drive(f, k, TCloseQueryDlg::No, shows);
        RunScope::setPumpHook({});
        EXPECT_GT(counting, 0) << "the run never counted";
        if (k.item == MainItem::LTMultiple) {
            EXPECT_GT(waits, 0) << "the run never waited between its cycles";
        }
        if (k.item == MainItem::LTTemp) {
            EXPECT_GT(settles, 0) << "the run never waited for the cryostat";
        }
        EXPECT_EQ(usedInRun, std::set<std::string>{}) << "usable during the run (" << pumps << " pumps)";
        // The run has returned: the manual window and the card form are
        // offered again.
        if (manualOpen) {
            TFormCardOnlyControl* w = manualWindow(f);
            ASSERT_NE(w, nullptr);
            EXPECT_TRUE(w->StartButton()->isEnabled());
            EXPECT_TRUE(w->ApplyButton()->isEnabled());
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->objectName() == "FormLifetimeLive" && top->isVisible()) {
                    auto* channels = top->findChild<QComboBox*>("ComboBoxChannels");
                    ASSERT_NE(channels, nullptr);
                    EXPECT_TRUE(channels->isEnabled());
                }
        }
        closeRunWindows();
        exitAnsweringNoAll(f);
    }
};

#define CONTROLS_DURING(Suite, kindName)                                                                     \
    class Suite : public ControlsDuringRun {};                                                              \
    [[maybe_unused]] const bool Suite##Row = ControlsDuringRun::row(kindName);                              \
    TEST_F(Suite, OtherWindowsControlsOff)                                                                  \
    {                                                                                                       \
        controlsDuringRun(kindName);                                                                        \
    }

CONTROLS_DURING(ControlsDuringEmissionScan, "emission scan")
CONTROLS_DURING(ControlsDuringExcitationScan, "excitation scan")
CONTROLS_DURING(ControlsDuringSynchronousScan, "synchronous scan")
CONTROLS_DURING(ControlsDuringEmissionMap, "emission map")
CONTROLS_DURING(ControlsDuringSynchronousMap, "synchronous map")
CONTROLS_DURING(ControlsDuringEmissionCorrectionScan, "emission correction scan")
CONTROLS_DURING(ControlsDuringEmission2CorrectionScan, "emission 2 correction scan")
CONTROLS_DURING(ControlsDuringExcitationCorrectionScan, "excitation correction scan")
CONTROLS_DURING(ControlsDuringSpectralAnisotropy, "spectral anisotropy")
CONTROLS_DURING(ControlsDuringExcitationAnisotropy, "excitation anisotropy")
CONTROLS_DURING(ControlsDuringTemperatureScan, "temperature scan")
CONTROLS_DURING(ControlsDuringKinetic, "kinetic")
CONTROLS_DURING(ControlsDuringMultiple, "multiple with a wait")
CONTROLS_DURING(ControlsDuringTresOneArm, "TRES one arm")
CONTROLS_DURING(ControlsDuringTresTwoArms, "TRES two arms")
CONTROLS_DURING(ControlsDuringTresExcitation, "TRES excitation")
CONTROLS_DURING(ControlsDuringLifetimeAnisotropy, "lifetime anisotropy")
CONTROLS_DURING(ControlsDuringManualDecay, "manual decay")
CONTROLS_DURING(ControlsDuringManualAdd, "manual add")
CONTROLS_DURING(ControlsDuringTimeTagged, "time-tagged")
CONTROLS_DURING(ControlsDuringTemperatureMap, "temperature map")
CONTROLS_DURING(ControlsDuringLifetimeTemperature, "lifetime temperature")

// The rows above are the program's own: every command of the main window's
// File menu that starts a measurement (its items above the first
// separator, with their submenus, as the shipped instrument offers them)
// has a run of its kind above; a command that opens the manual window has
// a run for each of that window's New and Add in the window's mode.
class ControlsDuringRunRows : public ControlsDuringRun {};

TEST_F(ControlsDuringRunRows, EveryMeasurementCommandHasARun)
{
    TQAZAppForm& f = start();
    QMenu* file = f.findChild<QMenu*>(QStringLiteral("FileMenu"));
    ASSERT_NE(file, nullptr);
    std::vector<QAction*> commands;
    for (QAction* a : file->actions()) {
        if (a->isSeparator())
            break;
        if (!a->isVisible() || !a->isEnabled())
            continue;
        if (a->menu())
            reachableItems(a->menu(), commands);
        else
            commands.push_back(a);
    }
    // The main window's rows, and the manual window's (time-tag mode, Add).
    std::set<std::string> missing;
    std::set<MainItem> items;
    std::set<std::pair<bool, bool>> manualButtons;
    for (QAction* a : commands) {
        const MainItem* item = nullptr;
        for (const Kind& k : Kinds)
            if (!k.manual && a->objectName() == QLatin1String(sharedMenuItem(k.item).name))
                item = &k.item;
        if (item) {
            items.insert(*item);
            continue;
        }
        a->trigger();
        QCoreApplication::processEvents();
        TFormCardOnlyControl* w = manualWindow(f);
        if (!w) {
            missing.insert(a->objectName().toStdString() + " (no run of its kind)");
            continue;
        }
        const bool tt = w->AcquisitionMode() == TLTLiveSampleSetupDlg::ModeTimeTagged;
        manualButtons.insert({tt, false});
        manualButtons.insert({tt, true});
        QTest::mouseClick(w->CloseButton(), Qt::LeftButton);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_EQ(manualWindow(f), nullptr);
    }
    EXPECT_FALSE(items.empty());
    EXPECT_EQ(manualButtons.size(), 4u) << "the manual window in decay and time-tag mode";
    for (MainItem item : items)
        if (std::none_of(rows().begin(), rows().end(), [&](const std::string& r) {
                const Kind& k = kind(r.c_str());
                return !k.manual && k.item == item;
            }))
            missing.insert(sharedMenuItem(item).name);
    for (const auto& [tt, add] : manualButtons)
        if (std::none_of(rows().begin(), rows().end(), [&](const std::string& r) {
                const Kind& k = kind(r.c_str());
                return k.manual && k.add == add && (add || timeTagged(k) == tt);
            }))
            missing.insert(std::string(tt ? "time-tag" : "decay") + (add ? " Add" : " New"));
    EXPECT_EQ(missing, std::set<std::string>{}) << "measurement commands without a run above";
    exitAnsweringNoAll(f);
}

} // namespace
} // namespace vexa::test
